// updateValidaUsuario and the connection of the data module, against the private Firebird
// server of the test run, over real HTTP.
#include "server_test_support.h"

#include "data_module.h"
#include "method_failure.h"

#include "db/db.h"
#include "erp_fixture.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

using namespace servertest;

namespace {

// One login per test process: ctest runs the cases of this file as processes side by side
// on the one server of the run.
const QString kUser = QStringLiteral("VTS_MOVIL_%1").arg(QCoreApplication::applicationPid());
const QString kPassword = QStringLiteral("Mov.2026+x");
const QString kErpUser = QStringLiteral("MOVIL_ERP_%1").arg(QCoreApplication::applicationPid());

// A data folder with a company database that grants the ERP's role to an app user, and a
// database beside (not inside) the data folder.
struct Databases {
    QString root;
    QString data;
    Databases()
    {
        root = testenv::scratchFolder();
        data = root + "/datos";
        QDir().mkpath(data);
        testenv::PrivateServer::addUser(kUser, kPassword);
        db::Attachment att = db::Attachment::create(testenv::PrivateServer::sysdba(data + "/EMPRESA.FDB"));
        db::Transaction tr = att.startTransaction();
        tr.executeRaw("CREATE ROLE USUARIO_VENTRAGO");
        tr.commit();
        tr = att.startTransaction();
        tr.executeRaw("GRANT USUARIO_VENTRAGO TO " + kUser);
        tr.commit();
        att.detach();
        db::Attachment::create(testenv::PrivateServer::sysdba(root + "/FUERA.FDB")).detach();
    }
};

class Login : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!testenv::PrivateServer::available())
            return;
        try {
            databases = new Databases;
        } catch (const std::exception &e) {
            setupError = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete databases;
        databases = nullptr;
    }
    void SetUp() override
    {
        if (!testenv::PrivateServer::available())
            GTEST_SKIP() << "no private Firebird server in this run";
        ASSERT_NE(databases, nullptr) << setupError;
        folder = testenv::scratchFolder();
        writeFile(folder + "/Conexion.ini", conexionIniText(databases->data, "EMPRESA.FDB", "SYSDBA",
                                                            testenv::PrivateServer::sysdbaPassword()));
    }

    static Databases *databases;
    static std::string setupError;
    QString folder;
};

Databases *Login::databases = nullptr;
std::string Login::setupError;

TEST_F(Login, ValidaUsuarioAnswers)
{
    RunningServer running(folder);
    ASSERT_TRUE(running.form->started());
    auto client = running.client();
    const std::string good = kPassword.toStdString();
    const std::string user = kUser.toStdString();
    const std::string wrongName = "Error general: Conectando a la base de datos: El nombre de la base de datos es incorrecto.";
    struct Case {
        std::string args;
        std::string expected;     // whole answer, or its start when `prefix`
        bool prefix = false;
    } cases[] = {
        {"EMPRESA.FDB/" + user + "/" + good, "Conectado"},
        // "+" travels as itself; "Buscar-" in any letter case is removed from the password.
        {"EMPRESA.FDB/" + user + "/Buscar-" + good, "Conectado"},
        {"EMPRESA.FDB/" + user + "/bUSCAR-" + good, "Conectado"},
        // Blanks around the name, user and password; the file name in another letter case.
        {"%20EMPRESA.FDB%20/%20" + user + "%20/" + good + "%20", "Conectado"},
        {"empresa.fdb/" + user + "/" + good, "Conectado"},
        {"EMPRESA.FDB/" + user + "/mala",
         "Error general: Conectando a la base de datos: Your user name and password are not defined", true},
        // A user name longer than the engine holds is refused as a login; the server stays up.
        {"EMPRESA.FDB/" + std::string(40, 'U') + "/" + good,
         "Error general: Conectando a la base de datos: Your user name and password are not defined", true},
        {"EMPRESA.FDB/" + user + "/" + good, "Conectado"},
        {"NOEXISTE.FDB/" + user + "/" + good, "Error general: El nombre de la base de datos es incorrecto."},
        {"/" + user + "/" + good, wrongName},
        {"%20/" + user + "/" + good, wrongName},
        // Only a bare file name of the data folder: nothing else reaches a database.
        {"..%2FFUERA.FDB/SYSDBA/" + testenv::PrivateServer::sysdbaPassword().toStdString(), wrongName},
        {"%2E%2E%2FFUERA.FDB/SYSDBA/" + testenv::PrivateServer::sysdbaPassword().toStdString(), wrongName},
        {"%2F" + QUrl::toPercentEncoding(databases->root + "/FUERA.FDB").toStdString() + "/SYSDBA/" +
             testenv::PrivateServer::sysdbaPassword().toStdString(),
         wrongName},
        {"..%5CFUERA.FDB/SYSDBA/x", wrongName},
        {"localhost%3AFUERA.FDB/SYSDBA/x", wrongName},
        {"..", wrongName},
    };
    for (const Case &c : cases) {
        const Answer a = send(*client, "POST", "/Norva/VTS/Metodo/ValidaUsuario/" + c.args);
        EXPECT_EQ(a.status, 200) << c.args;
        if (c.prefix)
            EXPECT_EQ(a.body.rfind(c.expected, 0), 0u) << c.args << " -> " << a.body;
        else
            EXPECT_EQ(a.body, c.expected) << c.args;
    }
}

TEST_F(Login, WithoutConexionIniTheConnectingMethodsSayWhere)
{
    const QString bare = testenv::scratchFolder();
    RunningServer running(bare);
    ASSERT_TRUE(running.form->started());
    auto client = running.client();
    const Answer a = send(*client, "POST",
                          "/Norva/VTS/Metodo/ValidaUsuario/EMPRESA.FDB/" + kUser.toStdString() + "/x");
    EXPECT_EQ(QString::fromStdString(a.body),
              "Error general: Conectando a la base de datos: Verifique que exista el archivo "
              "Conexion.ini en la siguiente ruta: " + bare + "/Conexion.ini\\");
}

TEST_F(Login, CompanyConnectionGoesThroughTheServerWithRoleAndCharacterSet)
{
    server::TfrmDataModule dm(folder);
    QString error;
    ASSERT_TRUE(dm.Conexion(" EMPRESA.FDB ", kUser, kPassword, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    dm.iniciarTransaccion();
    const db::Row row = dm.trTrans.queryOne(
        "SELECT CURRENT_ROLE AS ROL, A.MON$REMOTE_PROTOCOL AS PROTOCOLO, C.RDB$CHARACTER_SET_NAME AS JUEGO "
        "FROM MON$ATTACHMENTS A "
        "JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID "
        "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row["ROL"].toString().trimmed(), "USUARIO_VENTRAGO");
    EXPECT_FALSE(row["PROTOCOLO"].toString().trimmed().isEmpty());   // not the embedded engine
    EXPECT_EQ(row["JUEGO"].toString().trimmed(), "ISO8859_1");
}

TEST_F(Login, SettingsFileConnectionUsesTheUserOfConexionIni)
{
    server::TfrmDataModule dm(folder);
    QString error;
    // The caller's user and password are not used.
    EXPECT_TRUE(dm.ConexionIni("EMPRESA.FDB", "NADIE", "nada", error)) << error.toStdString();
    dm.iniciarTransaccion();
    EXPECT_EQ(dm.trTrans.queryOne("SELECT CURRENT_USER FROM RDB$DATABASE")[0].toString().trimmed(), "SYSDBA");
    // A missing database throws the message that reaches the method's error form.
    EXPECT_THROW(dm.ConexionIni("NOEXISTE.FDB", {}, {}, error), server::MethodFailure);
}

// The data module on ERP databases made by erp/: the branch of a warehouse and the ERP
// user id from the configuration database.
class DataModuleOnErp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!testenv::PrivateServer::available())
            return;
        testenv::ErpFixtureOptions options;
        options.privateServer = true;
        options.demoData = true;
        options.demo.articles = 20;
        options.demo.days = 1;
        options.demo.branches = 2;
        options.demo.warehousesPerBranch = 2;
        try {
            fixture = new testenv::ErpFixture(testenv::makeErpFixture(options));
            userId = fixture->addUser(kErpUser, "Clave.Erp");
        } catch (const std::exception &e) {
            setupError = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override
    {
        if (!testenv::PrivateServer::available())
            GTEST_SKIP() << "no private Firebird server in this run";
        ASSERT_NE(fixture, nullptr) << setupError;
        folder = testenv::scratchFolder();
        QString datos = fixture->folder;
        datos.chop(1);
        writeFile(folder + "/Conexion.ini", conexionIniText(datos, "EMPRESA.fdb", "SYSDBA",
                                                            testenv::PrivateServer::sysdbaPassword()));
    }

    static testenv::ErpFixture *fixture;
    static int userId;
    static std::string setupError;
    QString folder;
};

testenv::ErpFixture *DataModuleOnErp::fixture = nullptr;
int DataModuleOnErp::userId = 0;
std::string DataModuleOnErp::setupError;

TEST_F(DataModuleOnErp, BranchOfAWarehouse)
{
    server::TfrmDataModule dm(folder);
    dm.conectar(QString(fixture->companyName + ".fdb"), kErpUser, "Clave.Erp");
    dm.iniciarTransaccion();
    EXPECT_EQ(dm.usaSucursales(), "S");
    const QList<int> &branches = fixture->demo.branchIds;
    const QList<int> &warehouses = fixture->demo.warehouseIds;
    ASSERT_EQ(branches.size(), 3);
    ASSERT_EQ(warehouses.size(), 6);
    // With branches: the branch whose warehouse catalogue holds it.
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(warehouses[0], "S"), branches[0]);
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(warehouses[3], "S"), branches[1]);
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(warehouses[5], "S"), branches[2]);
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(-5, "S"), 0);
    // Without: the head office, whatever the warehouse.
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(warehouses[5], "N"), branches[0]);
}

TEST_F(DataModuleOnErp, UserIdFromTheConfigurationDatabase)
{
    server::TfrmDataModule dm(folder);
    QString error;
    ASSERT_TRUE(dm.Conexion("EMPRESA.fdb", kErpUser, "Clave.Erp", error)) << error.toStdString();
    int id = -1;
    // The ERP keeps the user upper-cased; the app may send it in any case.
    ASSERT_TRUE(dm.ConexionConfig(kErpUser.toLower(), "Clave.Erp", id, error)) << error.toStdString();
    EXPECT_EQ(id, userId);
    EXPECT_TRUE(error.isEmpty());
    // A login the ERP does not list has no id.
    ASSERT_TRUE(dm.ConexionConfig("SYSDBA", testenv::PrivateServer::sysdbaPassword(), id, error));
    EXPECT_EQ(id, 0);
    // A wrong password: Firebird's message.
    EXPECT_FALSE(dm.ConexionConfig(kErpUser, "mala", id, error));
    EXPECT_TRUE(error.contains("Your user name and password are not defined")) << error.toStdString();
}

} // namespace
