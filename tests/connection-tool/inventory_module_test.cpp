// The inventory module of erp/ installed, granted and removed with the tool, on a company of
// the ERP stand-in that has never had it.
#include "main_window.h"
#include "module_files.h"
#include "password_dialog.h"
#include "settings_cipher.h"
#include "tool_fixture.h"

#include "db/db.h"
#include "erp/module_metadata.h"
#include "erp_fixture.h"
#include "firebird_env.h"
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace conexion;

namespace {

// Queues the answer to the password dialog on a zero-delay timer, which fires only at the next
// event-loop pass, after the following button click has opened the dialog. So it must be called
// just before the click that asks for the password: it types the password into the dialog's field
// and presses its accept button.
void answerPassword(TfmPrincipal &window, const QString &password)
{
    QTimer::singleShot(0, &window, [&window, password] {
        TfmContrasena *dialog = window.passwordDialog();
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("eContrasena")), password);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnAceptar")), Qt::LeftButton);
    });
}

// Clicks a button of the window found by its object name, so the button's own handler runs as it
// would for a user.
void click(TfmPrincipal &window, const char *button)
{
    QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

// Lists every relation, procedure and trigger whose name starts with the module's prefix, gathered
// from the three system tables in one query, so an empty list means no object of the module is
// left. TRIM strips the padding of the fixed-width system name columns, so the names come back as
// plain strings.
QStringList moduleObjects(const db::Attachment &company)
{
    QStringList names;
    db::Transaction t = company.startTransaction();
    for (const db::Row &r : t.query(QStringLiteral(
             "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'QDARVELO_' "
             "UNION ALL SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME STARTING WITH 'QDARVELO_' "
             "UNION ALL SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'QDARVELO_'")))
        names << r[0].toString();
    t.commit();
    return names;
}

} // namespace

// Follows the tool through the whole life of the module on one company: save and connect, upgrade,
// a second upgrade that finds nothing to do, grants, a read as an ordinary user, and removal.
TEST(InventoryModule, TheToolInstallsGrantsAndRemovesTheModule)
{
    tooltest::application();
    if (!testenv::PrivateServer::available())
        GTEST_SKIP() << "no private Firebird server in this run";
    testenv::ErpFixtureOptions fixtureOptions;
    fixtureOptions.companyName = QStringLiteral("DEMO");
    // A module version of zero builds the company without any module objects, so the upgrade has
    // to create all of them.
    fixtureOptions.moduleVersion = 0;
    fixtureOptions.privateServer = true;
    testenv::ErpFixture erpData = testenv::makeErpFixture(fixtureOptions);
    // The user is needed later to check that the granted role lets an ordinary ERP user read the
    // module's tables.
    const int userId = erpData.addUser(QStringLiteral("CAPTURA"), QStringLiteral("clave"));
    ASSERT_GT(userId, 0);
    // The fixture's attachments are released here because the maintenance actions refuse to run
    // while another attachment to the company is open.
    erpData.company.detach();
    erpData.config.detach();

    // The tool's folder as the module ships it, and a connection stored for the company.
    const QString toolFolder = testenv::scratchFolder();
    ModuleFilesOptions files;
    files.folder = toolFolder;
    files.keyText = tooltest::keyText;
    // The module files are written through a sysdba attachment on the private server, the same
    // server the tool will use.
    files.connect = [](const QString &path) { return testenv::PrivateServer::sysdba(path); };
    writeInventoryModuleFiles(files);
    const ToolEnvironment environment{toolFolder, tooltest::keyText, toolFolder + QStringLiteral("/registry.json")};
    platform::RegistryStore registry(environment.registryFile);
    const QString key = QStringLiteral("\\Software\\Brindlex\\InventarioFisico");
    // Storing the private server's port under the module's key makes the tool connect to that
    // server rather than to a default port.
    registry.setString(key, QStringLiteral("Puerto"), QString::number(testenv::PrivateServer::port()));

    tooltest::MessagesScope messages;
    TfmPrincipal window(environment);
    ASSERT_TRUE(window.startUp());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Conexión Inventario Fisico Ventrago"));
    window.findChild<QLineEdit *>(QStringLiteral("eUsuario"))->setText(QStringLiteral("CAPTURA"));
    window.findChild<QLineEdit *>(QStringLiteral("eContrasena"))->setText(QStringLiteral("clave"));
    window.findChild<QLineEdit *>(QStringLiteral("eCarpetaDatos"))->setText(erpData.folder);
    window.findChild<QLineEdit *>(QStringLiteral("eEmpresa1"))->setText(QStringLiteral("DEMO"));
    // Start-up messages are dropped, so only the save and connect messages are compared.
    messages.clear();
    click(window, "btnGuardaryConectar");
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Los datos se han guardado correctamente."),
                                             QStringLiteral("Conexión exitosa.")}));
    // The company name typed without an ending is stored with ".fdb" added.
    EXPECT_EQ(registry.readString(key, QStringLiteral("Empresa")), QStringLiteral("DEMO.fdb"));

    const QString sysdba = testenv::PrivateServer::sysdbaPassword();
    messages.clear();
    answerPassword(window, sysdba);
    click(window, "btnConvertirVersiones");
    // The success message carries the module's current version, so that version is read before the
    // messages are compared.
    const int moduleVersion = erp::moduleCurrentVersion();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("La base de datos se actualizó correctamente.\nVersión : ")
                                            + QString::number(moduleVersion)});
    // The desktop program needs at least the required version; an older current version would make
    // the checks below meaningless, so the test stops there.
    ASSERT_GE(moduleVersion, erp::kRequiredModuleVersion);

    messages.clear();
    answerPassword(window, sysdba);
    // Run again, the upgrade finds every version already recorded and only reports that the
    // database is up to date.
    click(window, "btnConvertirVersiones");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("La base de datos está actualizada.")});

    messages.clear();
    answerPassword(window, sysdba);
    // Only the last message is checked, because the grant reports its end as the final message.
    click(window, "Button1");
    EXPECT_EQ(messages.texts().last(), QStringLiteral("El proceso a finalizado correctamente. "));

    // What the desktop program checks at its start, as an ERP user with the ERP's role.
    {
        // Attaching as the ordinary user rather than sysdba checks that the grants let the user's
        // role read the version table and both module tables.
        db::Attachment user = db::Attachment::attach(erpData.userParams(erpData.companyPath, QStringLiteral("CAPTURA")));
        db::Transaction t = user.startTransaction();
        EXPECT_GE(t.queryOne(QStringLiteral("SELECT MAX(VERSION) FROM QDARVELO_VERSION_DB"))[0].toInt(),
                  erp::kRequiredModuleVersion);
        EXPECT_EQ(t.queryOne(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC"))[0].toInt(), 0);
        EXPECT_EQ(t.queryOne(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_PARAMETROS"))[0].toInt(), 0);
        t.commit();
        user.detach();
    }

    messages.clear();
    answerPassword(window, sysdba);
    // The removal follows the module's drop list, and moduleObjects then confirms that no prefixed
    // object is left.
    click(window, "btnEliminarM");
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Se ha borrado el Metadatos correctamente."));
    db::Attachment company = db::Attachment::attach(erpData.companyParams);
    EXPECT_EQ(moduleObjects(company), QStringList());
    company.detach();
}
