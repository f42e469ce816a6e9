// The tool's window on the offscreen platform: start-up, stored values, saving.
#include "main_window.h"
#include "settings_cipher.h"
#include "tool_fixture.h"

#include "firebird_env.h"
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace conexion;
using tooltest::keyText;

namespace {

// The registry key under which the tests read and write the test module's values, which the window
// is expected to use.
const QString moduleKey = QStringLiteral("\\Software\\Brindlex\\Prueba");

// Gives each test a fresh scratch folder holding a valid KwIni and a registry file path that has
// not been created yet.
class ToolWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        tooltest::application();
        folder = testenv::scratchFolder();
        // The registry file sits in a subfolder, so a test can put a plain file where that
        // subfolder should be and make writing fail.
        environment = {folder, keyText, folder + QStringLiteral("/registro/registry.json")};
        // KwIni must exist before start(), because start-up reads it first and ends without it.
        writeKwIni(folder + QStringLiteral("/KwIni"), tooltest::testModule(), keyText);
    }

    // Keeps the result of startUp in `started` and returns the window even when start-up failed,
    // so a test can still inspect the window and the messages.
    std::unique_ptr<TfmPrincipal> start()
    {
        auto window = std::make_unique<TfmPrincipal>(environment);
        started = window->startUp();
        return window;
    }

    // Each call opens a store on the same file the window writes, so values the window saved can
    // be read back.
    platform::RegistryStore registry() const { return platform::RegistryStore(environment.registryFile); }
    QString stored(const char *name) const
    {
        return registry().readString(moduleKey, QString::fromLatin1(name));
    }
    void store(const char *name, const QString &text)
    {
        registry().setString(moduleKey, QString::fromLatin1(name), text);
    }
    // Stores all nine values the window reads. The password is stored in the window's encrypted
    // form, so it decrypts with the same key.
    void storeAll(const QString &kind, const QString &server)
    {
        store("Passwd", EncryptText(QStringLiteral("masterkey"), keyText));
        store("Usuario", QStringLiteral("SYSDBA"));
        store("Servidor", server);
        store("Datos", QStringLiteral("/srv/datos/"));
        store("TipoConexion", QStringLiteral("TCP"));
        store("Empresa", QStringLiteral("DEMO.FDB"));
        store("Empresa2", QStringLiteral("OTRA.fdb"));
        store("LR", kind);
        store("Puerto", QStringLiteral("1"));   // nothing listens there: connecting fails at once
    }

    template <typename T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    QString folder;
    ToolEnvironment environment;
    // Captures the message boxes for the whole test; tests clear it when only later messages
    // matter.
    tooltest::MessagesScope messages;
    bool started = false;
};

} // namespace

// On an empty registry the window saves its initial values and then asks for a connection with OK
// and Cancel buttons.
TEST_F(ToolWindow, FirstStartWritesAllNineValuesAndAsksForAConnection)
{
    auto window = start();
    EXPECT_TRUE(started);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Los datos se han guardado correctamente."),
                                             QStringLiteral("Configure una conexión.")}));
    EXPECT_EQ(messages->shown[1].buttons, ui::MessageButtons::OkCancel);

    // The stored password is the encrypted form of an empty password. Reading the same value under
    // "PASSWD" shows that value names match regardless of case.
    EXPECT_EQ(stored("Passwd"), QStringLiteral("AAAAAA==\r\n"));
    EXPECT_EQ(DecryptText(stored("PASSWD"), keyText), QString());
    const struct {
        const char *name;
        const char *text;
    } expected[] = {{"Usuario", ""},        {"Servidor", ""},        {"Datos", "C:\\VENTRAGO DATOS\\"},
                    {"TipoConexion", "TCP"}, {"Empresa", "EMPRESA"}, {"Empresa2", "EMPRESA"},
                    {"LR", "L"},            {"Puerto", ""}};
    for (const auto &e : expected)
        EXPECT_EQ(stored(e.name), QString::fromLatin1(e.text)) << e.name;
    // Nine values in all: the eight listed here plus the password.
    EXPECT_EQ(registry().valueNames(moduleKey).size(), 9);

    // Local: the server field reads LOCALHOST and cannot be changed.
    EXPECT_EQ(child<QLineEdit>(window.get(), "eServidor")->text(), QStringLiteral("LOCALHOST"));
    EXPECT_FALSE(child<QLineEdit>(window.get(), "eServidor")->isEnabled());
}

TEST_F(ToolWindow, TitleCaptionAndFirebirdChoiceComeFromKwIni)
{
    const struct {
        const char *module;
        bool choice;
    } cases[] = {{"Inventario Fisico", true}, {"Requisiciones", true}, {"Etiquetas", false}};
    // The Firebird choice shows for two module names and stays hidden for the third. The title is
    // built from the module name, while the label text comes from the test module's title value.
    for (const auto &c : cases) {
        writeKwIni(folder + QStringLiteral("/KwIni"), tooltest::testModule(QLatin1String(c.module)), keyText);
        auto window = start();
        ASSERT_TRUE(started);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Conexión ") + QLatin1String(c.module)
                                             + QStringLiteral(" Ventrago"));
        EXPECT_EQ(child<QLabel>(window.get(), "lblTitulo")->text(), QStringLiteral("Módulo de prueba"));
        // isVisibleTo is used because the window is never shown on screen, so isVisible would
        // always be false.
        EXPECT_EQ(child<QComboBox>(window.get(), "ComboBox2")->isVisibleTo(window.get()), c.choice) << c.module;
        EXPECT_FALSE(child<QLineEdit>(window.get(), "ePuerto")->isVisibleTo(window.get()));
        EXPECT_FALSE(child<QLineEdit>(window.get(), "eEmpresa2")->isVisibleTo(window.get()));
    }
}

TEST_F(ToolWindow, StoredValuesFillTheFields)
{
    storeAll(QStringLiteral("R"), QStringLiteral("servidor-erp"));
    auto window = start();
    ASSERT_TRUE(started);
    // With all nine values present and readable, nothing needs saving, so no message appears.
    EXPECT_TRUE(messages.texts().isEmpty());
    QWidget *w = window.get();
    EXPECT_EQ(child<QLineEdit>(w, "eContrasena")->text(), QStringLiteral("masterkey"));
    EXPECT_EQ(child<QLineEdit>(w, "eContrasena")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(w, "eUsuario")->text(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(child<QLineEdit>(w, "eServidor")->text(), QStringLiteral("servidor-erp"));
    EXPECT_TRUE(child<QLineEdit>(w, "eServidor")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(w, "eCarpetaDatos")->text(), QStringLiteral("/srv/datos/"));
    EXPECT_EQ(child<QLineEdit>(w, "eEmpresa1")->text(), QStringLiteral("DEMO.FDB"));
    EXPECT_EQ(child<QLineEdit>(w, "eEmpresa2")->text(), QStringLiteral("OTRA.fdb"));
    EXPECT_EQ(child<QLineEdit>(w, "ePuerto")->text(), QStringLiteral("1"));
    EXPECT_EQ(child<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("R (REMOTA)"));
    EXPECT_FALSE(child<QLineEdit>(w, "Edit5")->isEnabled());
}

// Switching to remote enables the server field but keeps its text. Switching back to local
// replaces any typed server with LOCALHOST, and that is also the value saved.
TEST_F(ToolWindow, LocalConnectionStoresLocalhost)
{
    storeAll(QStringLiteral("L"), QStringLiteral("servidor-erp"));
    auto window = start();
    ASSERT_TRUE(started);
    auto *server = child<QLineEdit>(window.get(), "eServidor");
    auto *kind = child<QComboBox>(window.get(), "ComboBox1");
    EXPECT_EQ(server->text(), QStringLiteral("LOCALHOST"));
    EXPECT_FALSE(server->isEnabled());

    kind->setCurrentText(QStringLiteral("R (REMOTA)"));
    EXPECT_TRUE(server->isEnabled());
    EXPECT_EQ(server->text(), QStringLiteral("LOCALHOST"));
    server->setText(QStringLiteral("otro"));
    kind->setCurrentText(QStringLiteral("L (LOCAL)"));
    EXPECT_EQ(server->text(), QStringLiteral("LOCALHOST"));

    // Saving comes before connecting, so the values are stored even though the connection to port
    // 1 then fails.
    QTest::mouseClick(child<QPushButton>(window.get(), "btnGuardaryConectar"), Qt::LeftButton);
    EXPECT_EQ(stored("Servidor"), QStringLiteral("LOCALHOST"));
    EXPECT_EQ(stored("LR"), QStringLiteral("L"));
    ASSERT_GE(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Los datos se han guardado correctamente."));
    EXPECT_EQ(messages.texts()[1], QStringLiteral("No se puede hacer contacto con el servidor."));
}

TEST_F(ToolWindow, SavingAddsTheFdbEnding)
{
    const struct {
        const char *typed;
        const char *saved;
    } cases[] = {{"DEMO", "DEMO.fdb"},         {"demo.Fdb", "demo.Fdb"}, {"DEMOFDB", "DEMOFDB"},
                 {"demo.fd", "demo.fd.fdb"},   {"db", "db.fdb"},         {"", ".fdb"},
                 {"empresa.gdb", "empresa.gdb.fdb"}};
    storeAll(QStringLiteral("L"), QString());
    auto window = start();
    ASSERT_TRUE(started);
    for (const auto &c : cases) {
        child<QLineEdit>(window.get(), "eEmpresa1")->setText(QString::fromLatin1(c.typed));
        child<QLineEdit>(window.get(), "eEmpresa2")->setText(QString::fromLatin1(c.typed));
        QTest::mouseClick(child<QPushButton>(window.get(), "btnGuardaryConectar"), Qt::LeftButton);
        EXPECT_EQ(stored("Empresa"), QString::fromLatin1(c.saved)) << c.typed;
        EXPECT_EQ(stored("Empresa2"), QString::fromLatin1(c.saved)) << c.typed;
        // The field itself is rewritten with the saved form, so the next round starts from the
        // text the user now sees.
        EXPECT_EQ(child<QLineEdit>(window.get(), "eEmpresa1")->text(), QString::fromLatin1(c.saved));
    }
}

// A value that cannot be decrypted and two deleted values fall back to their initial text in the
// fields. Because the folder value was missing, the window saves and then asks for a connection.
TEST_F(ToolWindow, MissingOrUnreadableValuesTakeTheirInitialTextAndOnlyMissingOnesAreWritten)
{
    storeAll(QStringLiteral("R"), QStringLiteral("servidor-erp"));
    store("Passwd", QStringLiteral("no es un valor cifrado"));
    registry().deleteValue(moduleKey, QStringLiteral("Datos"));
    registry().deleteValue(moduleKey, QStringLiteral("Puerto"));

    auto window = start();
    ASSERT_TRUE(started);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Los datos se han guardado correctamente."),
                                             QStringLiteral("Configure una conexión.")}));
    // The undecryptable password shows as an empty field, but the stored text is left as it was.
    EXPECT_EQ(child<QLineEdit>(window.get(), "eContrasena")->text(), QString());
    EXPECT_EQ(child<QLineEdit>(window.get(), "eCarpetaDatos")->text(), QStringLiteral("C:\\VENTRAGO DATOS\\"));
    EXPECT_EQ(child<QLineEdit>(window.get(), "eUsuario")->text(), QStringLiteral("SYSDBA"));
    // The values read stay as stored, the undecryptable password too.
    EXPECT_EQ(stored("Passwd"), QStringLiteral("no es un valor cifrado"));
    EXPECT_EQ(stored("Servidor"), QStringLiteral("servidor-erp"));
    // The missing data folder value is written back with its initial text.
    EXPECT_EQ(stored("Datos"), QStringLiteral("C:\\VENTRAGO DATOS\\"));
    EXPECT_EQ(stored("Puerto"), QString());
}

// A missing port alone does not cause a save: no message appears and the value stays absent.
TEST_F(ToolWindow, APortThatWasNeverStoredIsNoReasonToSave)
{
    storeAll(QStringLiteral("R"), QStringLiteral("servidor-erp"));
    registry().deleteValue(moduleKey, QStringLiteral("Puerto"));
    auto window = start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(registry().value(moduleKey, QStringLiteral("Puerto")).has_value());
    EXPECT_EQ(child<QLineEdit>(window.get(), "ePuerto")->text(), QString());
}

TEST_F(ToolWindow, KwIniProblemsAtStart)
{
    // Without KwIni, start-up fails with a message saying the program will close.
    QFile::remove(folder + QStringLiteral("/KwIni"));
    start();
    EXPECT_FALSE(started);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("No se encontró el archivo (KwIni).\nEl programa se cerrará")});

    messages.clear();
    QFile bad(folder + QStringLiteral("/KwIni"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A file with a single value line and an empty even line has far fewer lines than eight values
    // need, so it reads as damaged.
    bad.write("AAAAAA==\r\n\r\n");
    bad.close();
    start();
    EXPECT_FALSE(started);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral(
                                    "El archivo KwIni tiene un error. Reinstale el programa\npara solucionar el problema")});
    // Start-up stops before any registry write, so the registry file is never created.
    EXPECT_FALSE(QFile::exists(environment.registryFile));

    // A KwIni that cannot be opened: a warning, and the window stays without its actions.
    messages.clear();
    QFile::remove(folder + QStringLiteral("/KwIni"));
    QDir(folder).mkdir(QStringLiteral("KwIni"));
    auto window = start();
    EXPECT_TRUE(started);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Error al accesar al archivo, ") + folder
                                            + QStringLiteral("/KwIni")});
    EXPECT_EQ(messages->shown[0].kind, ui::MessageKind::Warning);
    EXPECT_FALSE(child<QPushButton>(window.get(), "btnGuardaryConectar")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window.get(), "btnConvertirVersiones")->isEnabled());
}

TEST_F(ToolWindow, RegistryThatCannotBeWrittenEndsTheStartWithItsReason)
{
    // A plain file named like the registry's subfolder makes the registry impossible to create,
    // and start-up fails with an error that names the path.
    QFile blocker(folder + QStringLiteral("/registro"));   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    EXPECT_FALSE(started);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("registro"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(messages->shown[0].kind, ui::MessageKind::Error);
}

// Values are written with an explicit type, or with no type when the value already exists. Names
// match regardless of case. Writing a new name without a type, reading a missing name, and reading
// under a missing key all throw.
TEST_F(ToolWindow, RegistryDataByType)
{
    auto window = start();
    platform::RegistryStore root = registry();
    const QString key = QStringLiteral("\\Software\\Brindlex\\Tipos");
    window->SetRegistryData(root, key, 42, platform::RegistryType::DWord, QStringLiteral("Numero"));
    window->SetRegistryData(root, key, QStringLiteral("abc"), platform::RegistryType::Binary, QStringLiteral("Bytes"));
    // "NUMERO" matches the existing "Numero", so 7 replaces 42 even though no type is given.
    window->SetRegistryData(root, key, 7, std::nullopt, QStringLiteral("NUMERO"));
    EXPECT_EQ(window->GetRegistryData(root, key, QStringLiteral("numero")).toUInt(), 7u);
    EXPECT_EQ(window->GetRegistryData(root, key, QStringLiteral("Bytes")).toString(), QStringLiteral("abc"));
    EXPECT_THROW(window->SetRegistryData(root, key, 1, std::nullopt, QStringLiteral("Nuevo")),
                 platform::RegistryError);
    EXPECT_THROW(window->GetRegistryData(root, key, QStringLiteral("Nuevo")), platform::RegistryError);
    EXPECT_THROW(window->GetRegistryData(root, key + QStringLiteral("\\X"), QStringLiteral("Numero")),
                 platform::RegistryError);
}

// A port that is not a number is refused before any connection is tried, and the message quotes
// the port as typed.
TEST_F(ToolWindow, BadPortIsRefusedBeforeConnecting)
{
    storeAll(QStringLiteral("L"), QString());
    store("Puerto", QStringLiteral("30x0"));
    auto window = start();
    QTest::mouseClick(child<QPushButton>(window.get(), "btnGuardaryConectar"), Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("El puerto \"30x0\" no es válido."));
}
