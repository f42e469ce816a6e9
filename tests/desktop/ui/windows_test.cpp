// The windows on the offscreen platform: the start sequence, the login window with its
// choosers and connection editor, the main window's start-up, menus and end. Dialogs are
// answered through the Messages interface or driven as real widgets.
#include "desktop/ui/comparison_tab.h"
#include "desktop/ui/branch_chooser.h"
#include "desktop/ui/company_chooser.h"
#include "desktop/ui/connection_editor.h"
#include "desktop/ui/lines_dialog.h"
#include "desktop/ui/login_window.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/preferences_dialog.h"
#include "desktop/ui/program.h"
#include "desktop/ui/warehouse_switch_dialog.h"

#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"

#include "ui_comparison_tab.h"
#include "ui_connection_editor.h"
#include "ui_login_window.h"
#include "desktop/ui/administration_tab.h"
#include "desktop/ui/device_export_actions.h"
#include "desktop/ui/terminal_dialogs.h"
#include "ui_keys_upload_dialog.h"
#include "ui_terminal_download_dialog.h"
#include "desktop/ui/result_tab.h"
#include "ui_administration_tab.h"
#include "ui_main_window.h"
#include "ui_result_tab.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "erp_folder.h"
#include "firebird_env.h"

#include "db/db.h"
#include "platform/virtual_ui.h"
#include "desktop/terminal/online_dll.h"
#include "scripted_messages.h"

#include <QApplication>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

using namespace desktopui;
using namespace desktoptest;
using namespace testenv;
using inventory::SettingsStore;
namespace keys = inventory::keys;
namespace names = inventory::names;

namespace {

// Runs the event loop until `done` holds or the time is up.
bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}

QString sysdbaPassword()
{
    return testenv::PrivateServer::sysdbaPassword();
}

// Companies made on first use, for the tests of this process.
class World {
public:
    ErpFolder erp;
    std::map<QString, int> warehouse;   // the working warehouse of each company

    void require(const QString &name)
    {
        if (warehouse.count(name))
            return;
        db::Attachment c = erp.addCompany(name);
        const int w = addWarehouse(c, QStringLiteral("Almacén General"));
        int branch = 1;
        if (name == u"RAMAS") {
            branch = ErpFolder::addBranch(c, QStringLiteral("Norte"));
            ErpFolder::addBranch(c, QStringLiteral("Sur"));
        }
        addToWarehouseCatalogue(c, branch, {w});
        addParameters(c, w, branch, QStringLiteral("S"), QStringLiteral("S"));
        if (name == u"VIEJA")
            exec(c, QStringLiteral("UPDATE VERSIONES_DB SET VERSION_DB = 1256"));
        if (name == u"DEMO")
            addCounts(c, w, branch);
        if (!usersMade) {
            erp.addUser(QStringLiteral("INVENTARIADOR"), QStringLiteral("inventario"), true);
            usersMade = true;
        }
        erp.grantRole(c, QStringLiteral("INVENTARIADOR"));
        ErpFolder::setUserBranches(c, QStringLiteral("INVENTARIADOR"), true);
        warehouse[name] = w;
    }

private:
    static void addCounts(db::Attachment &c, int w, int branch)
    {
        const char *articles[][3] = {{"TOR-001", "Tornillo hexagonal 1/4\"", "12.00"},
                                     {"TUE-010", "Tuerca de seguridad", "40.50"},
                                     {"ARA-200", "Arandela plana ñ 3/8\"", "7.00"}};
        int id = 100;
        for (const auto &a : articles) {
            ++id;
            exec(c, QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA) VALUES (:I, :N, 'PZA')"),
                 {{QStringLiteral("I"), id}, {QStringLiteral("N"), QString::fromUtf8(a[1])}});
            exec(c, QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, DESCR, "
                                   "LOCALIZACION, RESPONSABLE, ALMACEN_ID, SUCURSAL_ID, FECHA_HORA_CAPTURA) "
                                   "VALUES (-1, :I, :C, :Q, :N, 'A01', 'JL', :W, :S, CURRENT_TIMESTAMP)"),
                 {{QStringLiteral("I"), id}, {QStringLiteral("C"), QString::fromUtf8(a[0])},
                  {QStringLiteral("Q"), db::Decimal::parse(QString::fromLatin1(a[2])).value()},
                  {QStringLiteral("N"), QString::fromUtf8(a[1])}, {QStringLiteral("W"), w},
                  {QStringLiteral("S"), branch}});
        }
    }
    bool usersMade = false;
};

World *world()
{
    static World *w = testenv::PrivateServer::available() ? new World : nullptr;
    return w;
}

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        QStandardPaths::setTestModeEnabled(true);
        platform::virtualui::testing::reset();
        terminal::testing::setCreateGivesNoHandle(false);
    }
    void TearDown() override
    {
        modals.clear();
    }

    // Runs `act` on the modal dialog of type T as soon as it is shown.
    template <class T>
    void whenShown(std::function<void(T *)> act)
    {
        modals.whenShown<T>(std::move(act));
    }
    void chooseCompany(const QString &name)
    {
        whenShown<TfmEmpresas>([name](TfmEmpresas *d) {
            d->select(name);
            d->accept();
        });
    }

    void writeConnections()
    {
        SettingsStore s(settingsFolder);
        s.WriteSetting(keys::ProgramWrite, testenv::PrivateServer::port(), inventory::LocalServerPortName);
        const QString key = keys::ConnectionsWrite + u"Local"_qs;
        s.WriteSetting(key, 1, names::AccessKind);
        s.WriteSetting(key, world()->erp.folder(), names::DataFolder);
    }

    // Starts the program and logs in through the window.
    bool logIn(ArveloProgram &program, const QString &user, const QString &password, const QString &company)
    {
        if (!program.loginWindow() && !program.start())
            return false;
        TfmConfigConexion *login = program.loginWindow();
        login->form().EditUsuario->setText(user);
        login->form().EditContrasenia->setText(password);
        chooseCompany(company);
        QTest::mouseClick(login->form().btnAceptar, Qt::LeftButton);
        return program.mainWindow()->isVisible();
    }

    bool needsServer()
    {
        if (world())
            return true;
        return false;
    }

    ScriptedMessagesScope scripted;
    QString settingsFolder = testenv::scratchFolder();
    ModalDialogs modals;
};

#define REQUIRE_SERVER()                                                                          \
    if (!needsServer())                                                                           \
    GTEST_SKIP() << "the private Firebird server is not running"

TEST_F(WindowsTest, WithoutATerminalHandleNoWindowIsShown)
{
    terminal::testing::setCreateGivesNoHandle(true);
    {
        ArveloProgram program(settingsFolder);
        EXPECT_FALSE(program.start());
        EXPECT_EQ(program.loginWindow(), nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        program.finish();
    }
    const QStringList calls = platform::virtualui::testing::calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), u"Init");
    EXPECT_EQ(calls.last(), u"Shutdown");
    EXPECT_EQ(calls.count(u"Shutdown"_qs), 1);
    EXPECT_TRUE(scripted.messages().shown.empty());
    EXPECT_FALSE(QFile::exists(settingsFolder + u"/ConfigQD.ini"_qs));
}

TEST_F(WindowsTest, TheStartShowsTheLoginWindowAndTheEndReleasesTheHandle)
{
    {
        ArveloProgram program(settingsFolder);
        ASSERT_TRUE(program.start());
        EXPECT_NE(terminal::OnlineHandle::handle, 0);
        EXPECT_FALSE(terminal::OnlineHandle::connected);
        TfmConfigConexion *login = program.loginWindow();
        EXPECT_TRUE(login->isVisible());
        EXPECT_FALSE(program.mainWindow()->isVisible());
        EXPECT_EQ(login->windowTitle(), u"Bienvenido a Toma de Inventarios Físicos");
        EXPECT_EQ(login->form().EditUsuario->text(), u"SYSDBA");
        EXPECT_EQ(login->form().EditContrasenia->echoMode(), QLineEdit::Password);
        // No settings file: the message, an empty list, and ConfigQD.ini written.
        EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("No existen Conexiones!")});
        EXPECT_EQ(login->form().ComBoxConexion->count(), 0);
        EXPECT_EQ(fileBytes(settingsFolder + u"/ConfigQD.ini"_qs),
                  QByteArray("[CONEXION]\r\nUSUARIO=SYSDBA\r\nCONEXION=0\r\n"));
        // Not virtualised: nothing is queued when the window is shown.
        QCoreApplication::processEvents();
        EXPECT_TRUE(login->isVisible());
        program.finish();
    }
    EXPECT_EQ(terminal::testing::liveHandles(), 0);
    EXPECT_EQ(platform::virtualui::testing::calls().last(), u"Shutdown");
}

TEST_F(WindowsTest, TheLastLoginSelectsUserAndConnection)
{
    SettingsStore s(settingsFolder);
    for (const char *name : {"Uno", "Dos", "Tres"})
        s.WriteSetting(keys::ConnectionsWrite + QString::fromLatin1(name), 1, names::AccessKind);
    struct Case {
        int stored;
        int selected;
    };
    for (const Case &c : {Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{7, 0}, Case{-1, -1}}) {
        SCOPED_TRACE(c.stored);
        writeFile(settingsFolder + u"/ConfigQD.ini"_qs,
                  QStringLiteral("[CONEXION]\r\nUSUARIO=Almacenista\r\nCONEXION=%1\r\n").arg(c.stored).toLatin1());
        ArveloProgram program(settingsFolder);
        ASSERT_TRUE(program.start());
        EXPECT_EQ(program.loginWindow()->form().EditUsuario->text(), u"Almacenista");
        EXPECT_EQ(program.loginWindow()->form().ComBoxConexion->currentIndex(), c.selected);
        EXPECT_EQ(program.loginWindow()->form().ComBoxConexion->count(), 3);
    }
}

TEST_F(WindowsTest, EnterMovesThroughTheLoginFields)
{
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(program.start());
    Ui::TfmConfigConexion &f = program.loginWindow()->form();
    program.loginWindow()->activateWindow();
    f.EditUsuario->setFocus();
    QTest::keyClick(f.EditUsuario, Qt::Key_Return);
    EXPECT_EQ(f.ComBoxConexion->window()->focusWidget(), f.ComBoxConexion);
    QTest::keyClick(f.ComBoxConexion, Qt::Key_Return);
    EXPECT_EQ(f.EditContrasenia->window()->focusWidget(), f.EditContrasenia);
    QTest::keyClick(f.EditContrasenia, Qt::Key_Return);
    EXPECT_EQ(f.btnAceptar->window()->focusWidget(), f.btnAceptar);
    // Aceptar without a password.
    QTest::mouseClick(f.btnAceptar, Qt::LeftButton);
    EXPECT_EQ(scripted.texts().last(), u"Especifique un usuario y una contraseña.");
    EXPECT_FALSE(program.mainWindow()->isVisible());
}

TEST_F(WindowsTest, EnterPressesTheFocusedButtonOfTheLoginAndTheConnectionEditor)
{
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(program.start());
    TfmConfigConexion *login = program.loginWindow();
    Ui::TfmConfigConexion &f = login->form();
    // Each window shows its own caption, with no program name appended by Qt.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());

    // The connection editor: Enter on the last field moves to "Aceptar", Enter there saves.
    Ui::TfmConexion &e = program.connectionEditor()->form();
    whenShown<TfmConexion>([&](TfmConexion *) {
        EXPECT_TRUE(e.btnAceptar->isDefault());
        e.edNombre->setText(QStringLiteral("Taller"));
        e.edCarpeta->setFocus();
        QTest::keyClick(e.edCarpeta, Qt::Key_Return);
        EXPECT_EQ(e.edCarpeta->window()->focusWidget(), e.btnAceptar);
        QTest::keyClick(e.btnAceptar, Qt::Key_Return);
    });
    login->newConnection();
    EXPECT_FALSE(program.connectionEditor()->isVisible());
    EXPECT_EQ(f.ComBoxConexion->currentText(), u"Taller");

    // The login window: Enter on "Aceptar" checks the fields as a click does.
    login->activateWindow();
    scripted.messages().shown.clear();
    f.btnAceptar->setFocus();
    QTest::keyClick(f.btnAceptar, Qt::Key_Return);
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("Especifique un usuario y una contraseña.")});
    EXPECT_FALSE(program.mainWindow()->isVisible());
    // Enter on "Cancelar" closes the window.
    f.btnCancelar->setFocus();
    QTest::keyClick(f.btnCancelar, Qt::Key_Enter);
    EXPECT_FALSE(login->isVisible());
    program.finish();
}

TEST_F(WindowsTest, TheConnectionEditorCreatesOpensAndDeletesConnections)
{
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(program.start());
    TfmConfigConexion *login = program.loginWindow();
    TfmConexion *editor = program.connectionEditor();
    Ui::TfmConexion &e = editor->form();

    // "Nueva conexión" with its defaults, changed to a remote connection.
    whenShown<TfmConexion>([&](TfmConexion *d) {
        EXPECT_EQ(d->windowTitle(), u"Nueva conexión");
        EXPECT_EQ(e.edNombre->text(), u"Local");
        EXPECT_EQ(e.edCarpeta->text(), u"C:\\Ventrago datos\\");
        EXPECT_FALSE(e.edServidor->isEnabled());
        e.cbTipo->setCurrentIndex(1);
        EXPECT_TRUE(e.edServidor->isEnabled());
        e.edNombre->setText(QStringLiteral("Oficina"));
        e.edServidor->setText(QStringLiteral("srv01/3051"));
        e.cbProtocolo->setCurrentIndex(2);
        e.edCarpeta->setText(QStringLiteral("/srv/ventrago/"));
        QTest::mouseClick(e.btnAceptar, Qt::LeftButton);
    });
    login->newConnection();
    EXPECT_EQ(login->form().ComBoxConexion->count(), 1);
    EXPECT_EQ(login->form().ComBoxConexion->currentText(), u"Oficina");
    SettingsStore s(settingsFolder);
    const QString key = keys::ConnectionsRead + u"Oficina"_qs;
    EXPECT_EQ(s.ReadSetting(key, names::AccessKind), u"0");
    EXPECT_EQ(s.ReadSetting(key, names::Protocol), u"2");
    EXPECT_EQ(s.ReadSetting(key, names::DataFolder), u"/srv/ventrago/");
    EXPECT_EQ(s.ReadSetting(key, names::ServerName), u"srv01/3051");

    // "Abrir conexión" fills the editor from the store.
    whenShown<TfmConexion>([&](TfmConexion *d) {
        EXPECT_EQ(d->windowTitle(), u"Abrir conexión");
        EXPECT_FALSE(e.edNombre->isEnabled());
        EXPECT_EQ(e.edNombre->text(), u"Oficina");
        EXPECT_EQ(e.cbTipo->currentIndex(), 1);
        EXPECT_EQ(e.edServidor->text(), u"srv01/3051");
        EXPECT_EQ(e.cbProtocolo->currentIndex(), 2);
        EXPECT_EQ(e.edCarpeta->text(), u"/srv/ventrago/");
        // Enter: kind -> server (remote) -> protocol -> folder -> Aceptar.
        e.cbTipo->setFocus();
        QTest::keyClick(e.cbTipo, Qt::Key_Return);
        EXPECT_EQ(e.edServidor->window()->focusWidget(), e.edServidor);
        QTest::keyClick(e.edServidor, Qt::Key_Return);
        EXPECT_EQ(e.cbProtocolo->window()->focusWidget(), e.cbProtocolo);
        QTest::keyClick(e.cbProtocolo, Qt::Key_Return);
        EXPECT_EQ(e.edCarpeta->window()->focusWidget(), e.edCarpeta);
        QTest::keyClick(e.edCarpeta, Qt::Key_Return);
        EXPECT_EQ(e.btnAceptar->window()->focusWidget(), e.btnAceptar);
        QTest::mouseClick(e.btnEliminar, Qt::LeftButton);
    });
    login->openConnection();
    EXPECT_EQ(login->form().ComBoxConexion->count(), 0);
    EXPECT_TRUE(s.LoadConnectionList().isEmpty());

    // A new connection needs a name.
    scripted.messages().shown.clear();
    whenShown<TfmConexion>([&](TfmConexion *d) {
        e.edNombre->clear();
        QTest::mouseClick(e.btnAceptar, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    login->newConnection();
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("Escriba el nombre de la conexión.")});
}

TEST_F(WindowsTest, SysdbaLogsInAndSeesTheWorkingWarehouse)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    writeConnections();
    SettingsStore(settingsFolder).WriteSetting(keys::ProgramWrite, world()->warehouse[u"DEMO"_qs], names::Warehouse);

    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(logIn(program, QStringLiteral("SYSDBA"), sysdbaPassword(), QStringLiteral("DEMO")))
        << scripted.texts().join(u'|').toStdString();
    TfmPrincipal *main = program.mainWindow();
    Ui::TfmPrincipal &f = main->form();
    EXPECT_FALSE(program.loginWindow()->isVisible());
    EXPECT_EQ(main->windowTitle(), u"Toma de Inventario Físico   V6.01.01");
    EXPECT_EQ(f.lbAplicacion->text(), u"Toma de Inventario Físico de: Almacén General");
    // The connection's panel gives way to the grid's filters once the grid is open.
    EXPECT_TRUE(main->statusPanel(0)->text().startsWith(u"Filtros del visor:")) << main->statusPanel(0)->text().toStdString();
    EXPECT_EQ(main->statusPanel(1)->text(), u"SYSDBA");
    EXPECT_TRUE(main->statusBar()->toolTip().endsWith(u"DEMO.fdb"));
    EXPECT_EQ(f.lsucursal->text(), QString());
    EXPECT_EQ(f.tabs->count(), 4);
    EXPECT_EQ(f.tabs->currentIndex(), 0);
    EXPECT_EQ(f.tabs->tabText(3), u"Resultado del Inventario Físico y Generar en Ventrago");
    EXPECT_EQ(main->context().WorkingWarehouseId, world()->warehouse[u"DEMO"_qs]);
    EXPECT_EQ(main->context().WorkingBranchId, 1);
    EXPECT_FALSE(f.actAsignarSucursal->isVisible());
    EXPECT_FALSE(f.menuAndroid->menuAction()->isVisible());
    EXPECT_TRUE(main->administration().form().BitBtn12->isEnabled());
    EXPECT_TRUE(main->results().form().dbACero->isChecked());
    EXPECT_TRUE(main->results().form().dbPorLinea->isChecked());
    EXPECT_EQ(f.lInvPuertaAbie->text(), u"No se ha iniciado el Inventario");
    EXPECT_EQ(main->comparison().form().cbMetodoCosteo->itemText(0), u"Costo promedio");
    EXPECT_EQ(main->countModel().rowCount(), 3);
    EXPECT_EQ(main->inventoryLife().Timer1().interval(), 500);
    EXPECT_TRUE(scripted.messages().shown.empty()) << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(fileBytes(settingsFolder + u"/ConfigQD.ini"_qs),
              QByteArray("[CONEXION]\r\nUSUARIO=SYSDBA\r\nCONEXION=0\r\n"));

    // "Salir" ends the program.
    QSignalSpy end(main, &TfmPrincipal::endRequested);
    f.actSalir->trigger();
    EXPECT_EQ(end.count(), 1);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(WindowsTest, AnErpUserChoosesCompanyAndBranch)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    world()->require(QStringLiteral("RAMAS"));
    writeConnections();
    SettingsStore(settingsFolder).WriteSetting(keys::ProgramWrite, QStringLiteral("S"), names::AndroidMenu);

    ArveloProgram program(settingsFolder);
    QStringList companies;
    QStringList branches;
    whenShown<TfmSucursales>([&](TfmSucursales *d) {
        branches = d->entries();
        EXPECT_EQ(d->windowTitle(), u"Asignar sucursal");
        // Typing a letter moves to the first name that begins with it.
        d->activateWindow();
        QTest::keyClick(d->findChild<QTreeWidget *>(), Qt::Key_N);
        EXPECT_EQ(d->selected(), u"Norte");
        QTest::keyClick(d->findChild<QTreeWidget *>(), Qt::Key_Return);
    });
    ASSERT_TRUE(program.start());
    TfmConfigConexion *login = program.loginWindow();
    login->form().EditUsuario->setText(QStringLiteral("inventariador"));
    login->form().EditContrasenia->setText(QStringLiteral("inventario"));
    whenShown<TfmEmpresas>([&](TfmEmpresas *d) {
        companies = d->entries();
        d->select(QStringLiteral("RAMAS"));
        QTest::mouseClick(d->findChild<QPushButton *>(u"btnAceptar"_qs), Qt::LeftButton);
    });
    QTest::mouseClick(login->form().btnAceptar, Qt::LeftButton);
    ASSERT_TRUE(program.mainWindow()->isVisible()) << scripted.texts().join(u'|').toStdString();
    EXPECT_TRUE(companies.contains(u"DEMO"_qs));
    EXPECT_TRUE(companies.contains(u"RAMAS"_qs));
    EXPECT_TRUE(branches.contains(u"Norte"_qs));

    TfmPrincipal *main = program.mainWindow();
    Ui::TfmPrincipal &f = main->form();
    EXPECT_EQ(program.results().LoggedUserName, u"INVENTARIADOR");
    EXPECT_NE(program.results().UserId, 0);
    EXPECT_EQ(f.lsucursal->text(), u"Norte - ");
    EXPECT_TRUE(f.actAsignarSucursal->isVisible());
    EXPECT_TRUE(f.menuAndroid->menuAction()->isVisible());
    EXPECT_EQ(main->statusPanel(1)->text(), u"INVENTARIADOR");
    // The stored warehouse (none) was replaced by the branch's warehouse with parameters.
    EXPECT_EQ(main->context().WorkingWarehouseId, world()->warehouse[u"RAMAS"_qs]);
    EXPECT_EQ(SettingsStore(settingsFolder).ReadSetting(keys::ProgramRead, names::Warehouse),
              QString::number(world()->warehouse[u"RAMAS"_qs]));
    EXPECT_EQ(fileBytes(settingsFolder + u"/ConfigQD.ini"_qs),
              QByteArray("[CONEXION]\r\nUSUARIO=inventariador\r\nCONEXION=0\r\n"));

    // The branch menu runs the choice again; a cancelled choice keeps the branch.
    scripted.messages().shown.clear();
    whenShown<TfmSucursales>([](TfmSucursales *d) { d->reject(); });
    // The warehouse switch follows the choice; cancelled, the warehouse stays.
    whenShown<TformCambiarAlmacen>([](TformCambiarAlmacen *d) { d->reject(); });
    f.actAsignarSucursal->trigger();
    EXPECT_EQ(f.lsucursal->text(), u"Norte - ");
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(main->context().WorkingWarehouseId, world()->warehouse[u"RAMAS"_qs]);
    whenShown<TfmSucursales>([](TfmSucursales *d) {
        d->select(QStringLiteral("Sur"));
        d->accept();
    });
    whenShown<TformCambiarAlmacen>([](TformCambiarAlmacen *d) { d->reject(); });
    f.actAsignarSucursal->trigger();
    EXPECT_EQ(f.lsucursal->text(), u"Sur - ");
    EXPECT_NE(main->context().WorkingBranchId, 1);
}

TEST_F(WindowsTest, ACancelledOrFailedLoginNeverOpensTheMainWindow)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    writeConnections();
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(program.start());
    TfmConfigConexion *login = program.loginWindow();
    login->form().EditUsuario->setText(QStringLiteral("SYSDBA"));

    // Cancelled company chooser.
    login->form().EditContrasenia->setText(sysdbaPassword());
    whenShown<TfmEmpresas>([](TfmEmpresas *d) { d->reject(); });
    QTest::mouseClick(login->form().btnAceptar, Qt::LeftButton);
    EXPECT_FALSE(program.mainWindow()->isVisible());
    EXPECT_TRUE(login->isVisible());

    // Wrong password: the message, the focus back on the user box.
    login->form().EditContrasenia->setText(QStringLiteral("mala"));
    login->activateWindow();
    QTest::mouseClick(login->form().btnAceptar, Qt::LeftButton);
    EXPECT_FALSE(program.mainWindow()->isVisible());
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("El usuario o la contraseña no son válidos.")});
    EXPECT_EQ(login->form().EditUsuario->window()->focusWidget(), login->form().EditUsuario);

    // "Cancelar" ends the program.
    QSignalSpy end(login, &TfmConfigConexion::endRequested);
    QTest::mouseClick(login->form().btnCancelar, Qt::LeftButton);
    EXPECT_EQ(end.count(), 1);
}

TEST_F(WindowsTest, AFailedStartUpCheckEndsTheProgram)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("VIEJA"));
    writeConnections();
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(program.start());
    QSignalSpy ended(program.mainWindow(), &TfmPrincipal::endRequested);
    logIn(program, QStringLiteral("SYSDBA"), sysdbaPassword(), QStringLiteral("VIEJA"));
    EXPECT_EQ(scripted.texts(),
              QStringList{QStringLiteral("La aplicación no es compatible con la versión de Ventrago. Actualice su "
                                         "Sistema Ventrago a la Versión 2026 o superior. ")});
    // As soon as control returns to the message loop.
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(ended.wait(1000));
    // Nothing of the scope was opened.
    EXPECT_EQ(program.mainWindow()->context().WorkingWarehouseId, 0);
}

TEST_F(WindowsTest, NoEntryAnswersWithTheMessageOfLaterWork)
{
    // What an entry without its work used to answer; every entry does its work now.
    auto laterWork = [](QString entry) {
        return QStringLiteral("La función \"%1\" todavía no está disponible en esta versión del programa.")
            .arg(entry.remove(u'&'));
    };
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    writeConnections();
    SettingsStore(settingsFolder).WriteSetting(keys::ProgramWrite, world()->warehouse[u"DEMO"_qs], names::Warehouse);
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(logIn(program, QStringLiteral("SYSDBA"), sysdbaPassword(), QStringLiteral("DEMO")));
    Ui::TfmPrincipal &f = program.mainWindow()->form();
    scripted.messages().shown.clear();
    // "Cambiar líneas" and "Eliminar" of the unmatched keys do their own work (questions
    // declined here): neither answers with the message of later work.
    whenShown<TfmLineas>([](TfmLineas *d) { d->reject(); });
    scripted.messages().defaultAnswer = ui::MessageAnswer::No;
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{f.btnCambiarLineas, f.btnEliminarInexistente}) {
        b->click();
        EXPECT_FALSE(scripted.texts().contains(laterWork(b->text())));
    }
    scripted.messages().defaultAnswer = ui::MessageAnswer::Ok;
    // "Cuadrar resultado contra series" does its work now: without a result row, nothing.
    const qsizetype textsBefore = scripted.texts().size();
    QTest::mouseClick(program.mainWindow()->results().form().btnCuadrarSeries, Qt::LeftButton);
    EXPECT_EQ(scripted.texts().size(), textsBefore) << scripted.texts().join(u'|').toStdString();
    // Preferences: the supervisor password is not asked for (not enabled on this scope); the
    // dialog opens.
    bool preferencesShown = false;
    whenShown<TfmPreferencias>([&](TfmPreferencias *d) {
        preferencesShown = true;
        d->reject();
    });
    const size_t shownBefore = scripted.messages().shown.size();
    f.actPreferencias->trigger();
    EXPECT_TRUE(preferencesShown);
    EXPECT_EQ(scripted.messages().shown.size(), shownBefore);
    EXPECT_FALSE(f.actReporteador->isVisible());
}

TEST_F(WindowsTest, TerminalAndDeviceEntriesRunTheirWork)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    writeConnections();
    SettingsStore(settingsFolder).WriteSetting(keys::ProgramWrite, world()->warehouse[u"DEMO"_qs], names::Warehouse);
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(logIn(program, QStringLiteral("SYSDBA"), sysdbaPassword(), QStringLiteral("DEMO")));
    TfmPrincipal &window = *program.mainWindow();
    Ui::TfmPrincipal &f = window.form();
    const QString programFolder = testenv::scratchFolder();
    window.deviceExports().setProgramFolder(programFolder);
    window.administration().imports().setProgramFolder(programFolder);
    ModalDialogs dialogs;
    struct Entry {
        QAction *action;
        QString firstText;
    } entries[] = {
        {f.actExportarInventario, "Se exportará solamente la información que se muestra en el visor.  Desea continuar?"},
        {f.actGenerarArticulos, "¿Desea agregar SOLO los artículos con existencia en Ventrago?"},
        {f.actExportarArticulosAlmacen, "Se exportará solamente los artículos del almacén seleccionado. ¿Desea continuar?"},
    };
    for (const Entry &e : entries) {
        scripted.messages().shown.clear();
        scripted.messages().answerNext(ui::MessageAnswer::No);
        scripted.messages().answerNext(ui::MessageAnswer::No);
        e.action->trigger();
        ASSERT_FALSE(scripted.texts().isEmpty()) << e.action->text().toStdString();
        EXPECT_EQ(scripted.texts().first(), e.firstText);
    }
    scripted.messages().shown.clear();
    f.actExportarAlmacenes->trigger();
    EXPECT_EQ(scripted.texts(), QStringList{"Los almacenes se han exportado correctamente."});
    EXPECT_TRUE(fileBytes(QDir(programFolder).filePath("ImportarAlmacenes.txt")).startsWith("<Almacenes>"));
    // Claves.txt, then the upload dialog (cancelled here when it comes).
    dialogs.whenShown<TfmCargaClaves>([&](TfmCargaClaves *d) { d->form().btnCancelar->click(); });
    scripted.messages().shown.clear();
    f.actGenerarTxtCatalogo->trigger();
    ASSERT_FALSE(scripted.texts().isEmpty());
    EXPECT_TRUE(scripted.texts().last().startsWith("Se ha generado el archivo Claves.txt exitosamente.") ||
                scripted.texts().last() ==
                    "No existen Claves declaradas en el Catalogo Ventrago. El archivo no se generó.")
        << scripted.texts().last().toStdString();
    // The download dialog from the administration tab (cancelled here: no terminal).
    bool downloadShown = false;
    dialogs.whenShown<TfmDescargaUnitech>([&](TfmDescargaUnitech *d) {
        downloadShown = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Descargando archivo..."));
        d->form().btnCancelar->click();
    });
    scripted.messages().shown.clear();
    window.administration().form().btnDescargarUnitech->click();
    EXPECT_TRUE(downloadShown);
    for (const QString &t : scripted.texts())
        EXPECT_FALSE(t.contains("todavía no está disponible")) << t.toStdString();
}

TEST_F(WindowsTest, TheVirtualisedLoginRunsWhenTheWindowIsShown)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    platform::virtualui::testing::activate(QStringLiteral("INVENTARIADOR"), QStringLiteral("inventario"),
                                           world()->erp.folder());
    SettingsStore(settingsFolder)
        .WriteSetting(keys::ProgramWrite, testenv::PrivateServer::port(), inventory::LocalServerPortName);
    ArveloProgram program(settingsFolder);
    chooseCompany(QStringLiteral("DEMO"));
    ASSERT_TRUE(program.start());
    const QStringList calls = platform::virtualui::testing::calls();
    EXPECT_TRUE(calls.contains(u"DescargaAutomaticaSaveDialog"_qs));
    EXPECT_TRUE(calls.contains(u"PermitirEjecutarOtrasApps"_qs));
    ASSERT_TRUE(waitUntil([&] { return program.mainWindow()->isVisible(); }, 5000))
        << scripted.texts().join(u'|').toStdString();
    EXPECT_TRUE(waitUntil([&] { return !program.loginWindow()->isVisible(); }, 1000));
    EXPECT_EQ(program.loginWindow()->form().EditUsuario->text(), u"INVENTARIADOR");
    EXPECT_EQ(program.results().UsesBranches, QString());
    EXPECT_FALSE(program.mainWindow()->form().actAsignarSucursal->isVisible());
    EXPECT_EQ(program.mainWindow()->context().WorkingBranchId, 1);
}

TEST_F(WindowsTest, AFailedVirtualisedLoginLeavesTheLoginWindow)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    platform::virtualui::testing::activate(QStringLiteral("INVENTARIADOR"), QStringLiteral("mala"),
                                           world()->erp.folder());
    SettingsStore(settingsFolder)
        .WriteSetting(keys::ProgramWrite, testenv::PrivateServer::port(), inventory::LocalServerPortName);
    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(waitUntil([&] { return scripted.messages().shown.size() >= 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(scripted.texts().last(), u"El usuario o la contraseña no son válidos.");
    EXPECT_FALSE(program.mainWindow()->isVisible());
    EXPECT_TRUE(program.loginWindow()->isVisible());
}

// Renders the login window and the main window to PNG files under the build folder, for a
// reader to look at.
TEST_F(WindowsTest, Screenshots)
{
    REQUIRE_SERVER();
    world()->require(QStringLiteral("DEMO"));
    writeConnections();
    SettingsStore(settingsFolder).WriteSetting(keys::ProgramWrite, world()->warehouse[u"DEMO"_qs], names::Warehouse);
    const QString folder = QStringLiteral(VI_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));

    ArveloProgram program(settingsFolder);
    ASSERT_TRUE(program.start());
    TfmConfigConexion *login = program.loginWindow();
    login->form().EditContrasenia->setText(QStringLiteral("secreto"));
    login->adjustSize();
    const QString loginPng = folder + u"/arvelo_login.png"_qs;
    ASSERT_TRUE(login->grab().save(loginPng));

    login->form().EditContrasenia->setText(sysdbaPassword());
    chooseCompany(QStringLiteral("DEMO"));
    QTest::mouseClick(login->form().btnAceptar, Qt::LeftButton);
    TfmPrincipal *main = program.mainWindow();
    ASSERT_TRUE(main->isVisible()) << scripted.texts().join(u'|').toStdString();
    main->resize(1100, 720);
    QCoreApplication::processEvents();
    const QString mainPng = folder + u"/arvelo_principal.png"_qs;
    ASSERT_TRUE(main->grab().save(mainPng));
    for (const QString &png : {loginPng, mainPng}) {
        const QImage image(png);
        EXPECT_FALSE(image.isNull()) << png.toStdString();
        EXPECT_GT(image.width(), 200);
    }
    std::printf("Capturas: %s %s\n", qPrintable(loginPng), qPrintable(mainPng));
}

} // namespace
