// "Guardar y Conectar" against the private server, and the window's maintenance buttons.
#include "main_window.h"
#include "maintenance_fixture.h"
#include "password_dialog.h"
#include "settings_cipher.h"

#include "platform/registry_store.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace conexion;
using tooltest::keyText;

namespace {

const QString moduleKey = QStringLiteral("\\Software\\Brindlex\\Prueba");

class ToolOnServer : public tooltest::ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (IsSkipped())
            return;
        writeKwIni(folder + QStringLiteral("/KwIni"), tooltest::testModule(), keyText);
        environment = {folder, keyText, folder + QStringLiteral("/registry.json")};
        testenv::PrivateServer::addUser(QStringLiteral("CONEXION_PRUEBA"), QStringLiteral("clave1"));
        platform::RegistryStore store(environment.registryFile);
        const QList<std::pair<QString, QString>> values = {
            {QStringLiteral("Passwd"), EncryptText(QStringLiteral("clave1"), keyText)},
            {QStringLiteral("Usuario"), QStringLiteral("CONEXION_PRUEBA")},
            {QStringLiteral("Servidor"), QStringLiteral("LOCALHOST")},
            {QStringLiteral("Datos"), folder + u'/'},
            {QStringLiteral("TipoConexion"), QStringLiteral("TCP")},
            {QStringLiteral("Empresa"), QStringLiteral("EMPRESA.fdb")},
            {QStringLiteral("Empresa2"), QStringLiteral("EMPRESA.fdb")},
            {QStringLiteral("LR"), QStringLiteral("L")},
            {QStringLiteral("Puerto"), QString::number(testenv::PrivateServer::port())}};
        for (const auto &[name, text] : values)
            store.setString(moduleKey, name, text);
    }

    std::unique_ptr<TfmPrincipal> start()
    {
        auto window = std::make_unique<TfmPrincipal>(environment);
        EXPECT_TRUE(window->startUp());
        messages.clear();
        return window;
    }
    template <typename T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    static void click(QWidget *w, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }
    // Types `password` into the SYSDBA dialog when it comes up and accepts it.
    static void answerPassword(TfmPrincipal &window, const QString &password)
    {
        QTimer::singleShot(0, &window, [&window, password] {
            TfmContrasena *dialog = window.passwordDialog();
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("eContrasena"));
            QTest::keyClicks(edit, password);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnAceptar")), Qt::LeftButton);
        });
    }
    // The company database file with the on-disk structure of an older Firebird.
    QString oldFormatCopy()
    {
        const QString path = folder + QStringLiteral("/VIEJA.fdb");
        db::Attachment::create(testenv::PrivateServer::sysdba(path)).detach();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0x12);   // the header page's ODS version: 0x800C for Firebird 3
        const char ods11[] = {0x0B, char(0x80)};
        f.write(ods11, 2);
        f.close();
        return QStringLiteral("VIEJA.fdb");
    }

    ToolEnvironment environment;
};

} // namespace

TEST_F(ToolOnServer, TestConnectionMessages)
{
    auto window = start();
    QWidget *w = window.get();
    const QString oldFile = oldFormatCopy();
    // A password beyond ASCII, as an administrator sets it with isql in UTF8.
    testenv::PrivateServer::addUser(QStringLiteral("CONEXION_UTF8"), QStringLiteral("año2024"));
    const struct {
        const char *what;
        QString company;
        QString user;
        QString password;
        QString port;
        QString message;
    } cases[] = {
        {"right", QStringLiteral("EMPRESA.fdb"), QStringLiteral("CONEXION_PRUEBA"), QStringLiteral("clave1"), {},
         QStringLiteral("Conexión exitosa.")},
        {"wrong password", QStringLiteral("EMPRESA.fdb"), QStringLiteral("CONEXION_PRUEBA"), QStringLiteral("otra"), {},
         QStringLiteral("El usuario o la contraseña no son válidos.")},
        {"a password beyond ASCII", QStringLiteral("EMPRESA.fdb"), QStringLiteral("CONEXION_UTF8"),
         QStringLiteral("año2024"), {}, QStringLiteral("Conexión exitosa.")},
        {"a wrong password beyond ASCII", QStringLiteral("EMPRESA.fdb"), QStringLiteral("CONEXION_UTF8"),
         QStringLiteral("año2025"), {}, QStringLiteral("El usuario o la contraseña no son válidos.")},
        {"a user of 40 characters", QStringLiteral("EMPRESA.fdb"), QString(40, u'C'), QStringLiteral("clave1"), {},
         QStringLiteral("El usuario o la contraseña no son válidos.")},
        {"missing file", QStringLiteral("NOEXISTE.fdb"), QStringLiteral("CONEXION_PRUEBA"), QStringLiteral("clave1"), {},
         QStringLiteral("No se puede accesar la base de datos \"NOEXISTE.fdb\" de la carpeta \"LOCALHOST:") + folder
             + QStringLiteral("/\".")},
        {"no server", QStringLiteral("EMPRESA.fdb"), QStringLiteral("CONEXION_PRUEBA"), QStringLiteral("clave1"),
         QStringLiteral("1"), QStringLiteral("No se puede hacer contacto con el servidor.")},
        {"old format", oldFile, QStringLiteral("SYSDBA"), password(), {},
         QStringLiteral("La base de datos Ventrago no está convertida a Firebird 3.0.\r"
                        "Convierta base de datos e intente nuevamente.")},
    };
    for (const auto &c : cases) {
        messages.clear();
        child<QLineEdit>(w, "eEmpresa1")->setText(c.company);
        child<QLineEdit>(w, "eUsuario")->setText(c.user);
        child<QLineEdit>(w, "eContrasena")->setText(c.password);
        child<QLineEdit>(w, "ePuerto")->setText(c.port.isEmpty() ? QString::number(testenv::PrivateServer::port()) : c.port);
        click(w, "btnGuardaryConectar");
        EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Los datos se han guardado correctamente."), c.message}))
            << c.what;
    }
    // The test leaves nothing attached.
    db::Attachment check = db::Attachment::attach(testenv::PrivateServer::sysdba(companyPath));
    EXPECT_EQ(check.attachedUsers().size(), 1);
}

TEST_F(ToolOnServer, ConvertirVersionesRunsTheScriptThenTheVersions)
{
    QFile script(folder + QStringLiteral("/Metadatos.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("CREATE TABLE QDPRUEBA_BASE (ID INTEGER);\n");
    script.close();
    addScript(1, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    addScript(2, QStringLiteral("INSERT INTO QDPRUEBA_BASE (ID) VALUES (7)"));
    auto window = start();

    answerPassword(*window, password());
    click(window.get(), "btnConvertirVersiones");
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("La base de datos se actualizó correctamente.\nVersión : 2")});
    EXPECT_EQ(recordedVersions(), (QList<int>{1, 2}));
    EXPECT_FALSE(window->maintenance().companyConnected());
    EXPECT_FALSE(window->maintenance().metadataConnected());

    // With a user attached the gate refuses, and the second pass finds no connection.
    messages.clear();
    db::Attachment user = db::Attachment::attach(testenv::PrivateServer::sysdba(companyPath));
    answerPassword(*window, password());
    click(window.get(), "btnConvertirVersiones");
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Para actualizar la base de datos es necesario que ningun usuario "
                                          "este conectado. Usuarios extras conectados: 1"),
                           QStringLiteral("Error al conectarse. Verifíque su conexión.")}));
    user.detach();

    // A script that fails is reported, rolled back, and the versions still run after it.
    messages.clear();
    addScript(3, QStringLiteral("CREATE TABLE QDPRUEBA_C (ID INTEGER)"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("CREATE TABLE QDPRUEBA_D (ID INTEGER);\nCOMMIT;\nINSERT INTO QDPRUEBA_D VALUES (1);\n"
                 "CREATE TABLE QDPRUEBA_BASE (ID INTEGER);\n");
    script.close();
    answerPassword(*window, password());
    click(window.get(), "btnConvertirVersiones");
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("No se pudo ejecutar el archivo Metadatos.txt.")));
    EXPECT_EQ(messages.texts()[1], QStringLiteral("La base de datos se actualizó correctamente.\nVersión : 3"));
    EXPECT_EQ(recordedVersions(), (QList<int>{1, 2, 3}));
    db::Attachment check = db::Attachment::attach(testenv::PrivateServer::sysdba(companyPath));
    EXPECT_EQ(check.startTransaction().queryOne(QStringLiteral("SELECT COUNT(*) FROM QDPRUEBA_D"))[0].toInt(), 0);
    EXPECT_FALSE(window->maintenance().companyConnected());
}

TEST_F(ToolOnServer, ConfirmationsAndAnEmptyPasswordStopTheActions)
{
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    addDrop(1, "T", QStringLiteral("QDPRUEBA_A"));
    auto window = start();

    messages->answerNext(ui::MessageAnswer::No);
    click(window.get(), "btnEliminarM");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral(
                                    "Se borrará toda la configuración ya registrada del Sistema.  ¿Desea continuar?")});
    EXPECT_EQ(messages->shown[0].buttons, ui::MessageButtons::YesNo);

    messages.clear();
    QTimer::singleShot(0, window.get(), [&] {
        QTest::mouseClick(window->passwordDialog()->findChild<QPushButton *>(QStringLiteral("btnCancelar")),
                          Qt::LeftButton);
    });
    click(window.get(), "btnEliminarM");
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(relationExists(QStringLiteral("QDPRUEBA_A")));

    messages.clear();
    answerPassword(*window, password());
    click(window.get(), "btnEliminarM");
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Se ha borrado el Metadatos correctamente."));
    EXPECT_FALSE(relationExists(QStringLiteral("QDPRUEBA_A")));

    messages.clear();
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_B (ID INTEGER)"));
    answerPassword(*window, password());
    click(window.get(), "Button1");
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Se aplicarán los permisos a los usuarios ventrago.  ¿Desea continuar?"),
                           QStringLiteral("El proceso a finalizado correctamente. ")}));
    EXPECT_FALSE(query(companyPath, QStringLiteral("SELECT 1 FROM RDB$USER_PRIVILEGES WHERE RDB$USER = "
                                                   "'USUARIO_VENTRAGO' AND RDB$RELATION_NAME = 'QDPRUEBA_B'"))
                     .empty());
}
