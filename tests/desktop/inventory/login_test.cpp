// The login paths against the private Firebird server: SYSDBA and ERP users, the role line,
// the company and branch lists, the error texts and the virtualised login.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"

#include "desktop_test_support.h"
#include "erp_folder.h"
#include "firebird_env.h"
#include "scripted_choices.h"

#include "db/db.h"
#include "platform/virtual_ui.h"
#include "scripted_messages.h"

#include <gtest/gtest.h>

using namespace inventory;
using desktoptest::ErpFolder;
using desktoptest::ScriptedChoices;
using desktoptest::ScriptedMessagesScope;

namespace {

const QString kLoginRefused = QStringLiteral("El usuario o la contraseña no son válidos.");
const QString kNoContact = QStringLiteral("No se puede hacer contacto con el servidor.");
const QString kBadFolder = QStringLiteral("La carpeta de datos Ventrago no es válida.");

// One ERP data folder for the tests of this process.
struct World {
    ErpFolder erp;
    QString settingsFolder = testenv::scratchFolder();
    int contadoraId = 0;

    World()
    {
        db::Attachment alfa = erp.addCompany(QStringLiteral("ALFA"), false);
        db::Attachment beta = erp.addCompany(QStringLiteral("BETA"), false);
        erp.addCompanyRow(QStringLiteral("GAMMA"));   // no file

        const int norte = ErpFolder::addBranch(alfa, QStringLiteral("Norte"));
        const int sur = ErpFolder::addBranch(alfa, QStringLiteral("Sur"));
        const int cerrada = ErpFolder::addBranch(alfa, QStringLiteral("Cerrada"), false);
        ErpFolder::addBranch(alfa, QStringLiteral("Bodega externa"), true, QStringLiteral("X"));

        contadoraId = erp.addUser(QStringLiteral("CONTADORA"), QStringLiteral("clave1"), false,
                                 {QStringLiteral("ALFA"), QStringLiteral("BETA")});
        erp.addUser(QStringLiteral("AUDITORA"), QStringLiteral("clave2"), true);
        erp.addUser(QStringLiteral("SINEMPRESA"), QStringLiteral("clave3"), false);
        erp.addUser(QStringLiteral("SUCUNO"), QStringLiteral("clave4"), false, {QStringLiteral("ALFA")});
        // A password beyond ASCII, as an administrator sets it with isql in UTF8.
        erp.addUser(QStringLiteral("BODEGUERA"), QStringLiteral("año2024"), false, {QStringLiteral("BETA")});
        erp.addUser(QStringLiteral("SUCCERO"), QStringLiteral("clave5"), false, {QStringLiteral("ALFA")});
        erp.addUser(QStringLiteral("SUCDOS"), QStringLiteral("clave6"), false, {QStringLiteral("ALFA")});
        // A server login whose ERP row has the id 0.
        erp.addUser(QStringLiteral("SINFICHA"), QStringLiteral("clave7"), true, {}, false);
        {
            db::Transaction tr = erp.config().startTransaction();
            tr.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO_ID, NOMBRE, ACCESO_EMPRESAS) "
                                      "VALUES (0, 'SINFICHA', 'T')"));
            tr.commit();
        }
        for (db::Attachment *company : {&alfa, &beta})
            for (const char *u : {"CONTADORA", "AUDITORA", "SUCUNO", "SUCCERO", "SUCDOS", "SINFICHA", "BODEGUERA"})
                erp.grantRole(*company, QString::fromLatin1(u));
        ErpFolder::setUserBranches(alfa, QStringLiteral("AUDITORA"), true);
        ErpFolder::setUserBranches(alfa, QStringLiteral("SUCUNO"), false, {norte});
        ErpFolder::setUserBranches(alfa, QStringLiteral("SUCCERO"), false, {cerrada});
        ErpFolder::setUserBranches(alfa, QStringLiteral("SUCDOS"), false, {norte, sur});

        SettingsStore settings(settingsFolder, testenv::scratchFolder());
        const QString port = QString::number(testenv::PrivateServer::port());
        settings.WriteSetting(keys::ProgramWrite, port, LocalServerPortName);
        auto connection = [&](const QString &name, int kind, const QString &server, const QString &folder) {
            const QString key = keys::ConnectionsWrite + name;
            settings.WriteSetting(key, kind, names::AccessKind);
            settings.WriteSetting(key, 0, names::Protocol);
            settings.WriteSetting(key, folder, names::DataFolder);
            settings.WriteSetting(key, server, names::ServerName);
        };
        connection(QStringLiteral("Local"), 1, QString(), erp.folder());
        connection(QStringLiteral("Remota"), 0, QStringLiteral("localhost/") + port, erp.folder());
        connection(QStringLiteral("SinCarpeta"), 1, QString(), erp.folder() + QStringLiteral("no-existe/"));
        connection(QStringLiteral("SinServidor"), 0, QStringLiteral("localhost/1"), erp.folder());
    }
};

class LoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!testenv::PrivateServer::available())
            return;
        try {
            world = new World;
        } catch (const std::exception &e) {
            setupFailure = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete world;
        world = nullptr;
    }
    void SetUp() override
    {
        if (!testenv::PrivateServer::available())
            GTEST_SKIP() << "the private Firebird server is not running";
        ASSERT_NE(world, nullptr) << setupFailure;
        platform::virtualui::testing::reset();
    }

    static QString sysdbaPassword() { return testenv::PrivateServer::sysdbaPassword(); }
    db::Row ask(const QString &sql)
    {
        db::Transaction tr = company.IBDatabase1.startTransaction();
        db::Row r = tr.queryOne(sql);
        tr.commit();
        return r;
    }

    static inline World *world = nullptr;
    static inline std::string setupFailure;
    ScriptedMessagesScope scripted;
    SettingsStore settings{world ? world->settingsFolder : QString(), testenv::scratchFolder()};
    CompanyDatabase company;
    LoginResults results;
    ScriptedChoices choices;
    Login login{settings, company, results, choices};
};

TEST_F(LoginTest, SysdbaLogsInWithoutTheRoleAndSeesEveryCompany)
{
    choices.pickCompany(QStringLiteral("BETA"));
    ASSERT_EQ(login.manualLogin(QStringLiteral("sysdba"), sysdbaPassword(), QStringLiteral("Local")),
              LoginOutcome::Accepted)
        << scripted.texts().join(u'|').toStdString();
    ASSERT_EQ(choices.companiesOffered.size(), 1u);
    EXPECT_EQ(choices.companiesOffered[0],
              (QStringList{QStringLiteral("ALFA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}));
    EXPECT_TRUE(choices.branchesOffered.empty());
    EXPECT_EQ(ask(QStringLiteral("SELECT CURRENT_ROLE, CURRENT_USER FROM RDB$DATABASE"))[0].toString(), u"NONE");
    EXPECT_EQ(results.user, u"sysdba");
    EXPECT_EQ(results.UserId, 0);
    EXPECT_EQ(results.LoggedUserName, u"SYSDBA");
    EXPECT_EQ(results.CompanyShortName, u"BETA");
    EXPECT_EQ(results.BranchName, u"Matriz");
    EXPECT_EQ(results.UsesBranches, u"N");
    EXPECT_EQ(login.status().connection, u"Conectado a << BETA >>");
    EXPECT_EQ(login.status().user, u"SYSDBA");
    EXPECT_EQ(login.status().hint, testenv::PrivateServer::connectionString(world->erp.folder() + u"BETA.fdb"_qs));
    EXPECT_TRUE(login.configConnected());
    EXPECT_TRUE(scripted.messages().shown.empty());
}

TEST_F(LoginTest, AnErpUserLogsInWithTheRoleToItsCompanies)
{
    choices.pickCompany(QStringLiteral("BETA"));
    ASSERT_EQ(login.manualLogin(QStringLiteral("Contadora"), QStringLiteral("clave1"), QStringLiteral("Remota")),
              LoginOutcome::Accepted)
        << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(choices.companiesOffered.at(0), (QStringList{QStringLiteral("ALFA"), QStringLiteral("BETA")}));
    const db::Row who = ask(QStringLiteral("SELECT CURRENT_ROLE, CURRENT_USER FROM RDB$DATABASE"));
    EXPECT_EQ(who[0].toString(), u"USUARIO_VENTRAGO");
    EXPECT_EQ(who[1].toString(), u"CONTADORA");
    EXPECT_EQ(results.user, u"Contadora");
    EXPECT_EQ(results.UserId, world->contadoraId);
    EXPECT_EQ(results.LoggedUserName, u"CONTADORA");
    EXPECT_EQ(login.status().user, u"CONTADORA");
}

TEST_F(LoginTest, CompanyListsFollowTheUsersAccess)
{
    struct Case {
        const char *user;
        const char *password;
        QStringList offered;   // empty: the chooser is not shown
        QString message;
    };
    const Case cases[] = {
        {"AUDITORA", "clave2", {QStringLiteral("ALFA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}, {}},
        {"CONTADORA", "clave1", {QStringLiteral("ALFA"), QStringLiteral("BETA")}, {}},
        {"SINEMPRESA", "clave3", {}, QStringLiteral("No existen empresas declaradas.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        choices.companiesOffered.clear();
        scripted.messages().shown.clear();
        choices.pickCompany(QString());   // cancel: only the list matters here
        const LoginOutcome outcome = login.manualLogin(QString::fromLatin1(c.user),
                                                       QString::fromLatin1(c.password), QStringLiteral("Local"));
        EXPECT_EQ(outcome, LoginOutcome::Stopped);
        if (c.offered.isEmpty()) {
            EXPECT_TRUE(choices.companiesOffered.empty());
            EXPECT_EQ(scripted.texts(), QStringList{c.message});
            EXPECT_FALSE(login.configConnected());
        } else {
            ASSERT_EQ(choices.companiesOffered.size(), 1u);
            EXPECT_EQ(choices.companiesOffered[0], c.offered);
            // A cancelled chooser leaves the configuration database connected.
            EXPECT_TRUE(login.configConnected());
            EXPECT_EQ(results.CompanyShortName, NoChoice);
            EXPECT_FALSE(company.isConnected());
        }
    }
}

TEST_F(LoginTest, BranchChoiceByUser)
{
    struct Case {
        const char *user;
        const char *password;
        std::optional<QStringList> offered;   // std::nullopt: no chooser
        QString answer;                       // empty: cancel
        QString branch;
        LoginOutcome outcome;
    };
    const QString matriz = QStringLiteral("Matriz");
    const QString transito = QStringLiteral("Mercancía en tránsito");
    const QString norte = QStringLiteral("Norte");
    const QString sur = QStringLiteral("Sur");
    const QString bodega = QStringLiteral("Bodega externa");
    const Case cases[] = {
        {"SYSDBA", nullptr, QStringList{matriz, transito, norte, sur}, sur, sur, LoginOutcome::Accepted},
        {"AUDITORA", "clave2", QStringList{bodega, matriz, transito, norte, sur}, bodega, bodega,
         LoginOutcome::Accepted},
        {"SUCUNO", "clave4", std::nullopt, {}, norte, LoginOutcome::Accepted},
        {"SUCCERO", "clave5", std::nullopt, {}, {}, LoginOutcome::Stopped},
        {"SUCDOS", "clave6", QStringList{norte, sur}, {}, {}, LoginOutcome::Stopped},
        {"CONTADORA", "clave1", std::nullopt, {}, {}, LoginOutcome::Stopped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        choices.branchesOffered.clear();
        choices.pickCompany(QStringLiteral("ALFA"));
        choices.pickBranch(c.answer);
        const QString password = c.password ? QString::fromLatin1(c.password) : sysdbaPassword();
        EXPECT_EQ(login.manualLogin(QString::fromLatin1(c.user), password, QStringLiteral("Local")), c.outcome);
        if (c.offered) {
            ASSERT_EQ(choices.branchesOffered.size(), 1u);
            EXPECT_EQ(choices.branchesOffered[0], *c.offered);
        } else {
            EXPECT_TRUE(choices.branchesOffered.empty());
        }
        EXPECT_EQ(results.BranchName, c.branch);
        EXPECT_EQ(results.UsesBranches, u"S");
    }
    EXPECT_TRUE(scripted.messages().shown.empty()) << scripted.texts().join(u'|').toStdString();
}

TEST_F(LoginTest, ACancelledBranchChoiceKeepsNoBranchOfAnEarlierAttempt)
{
    choices.pickCompany(QStringLiteral("ALFA"));
    choices.pickBranch(QStringLiteral("Norte"));
    ASSERT_EQ(login.manualLogin(QStringLiteral("SUCDOS"), QStringLiteral("clave6"), QStringLiteral("Local")),
              LoginOutcome::Accepted);
    EXPECT_EQ(results.BranchName, u"Norte");
    choices.pickBranch(QString());
    EXPECT_EQ(login.manualLogin(QStringLiteral("SUCDOS"), QStringLiteral("clave6"), QStringLiteral("Local")),
              LoginOutcome::Stopped);
    EXPECT_EQ(results.BranchName, QString());
}

TEST_F(LoginTest, FailedConnectionsGiveTheirMessages)
{
    struct Case {
        const char *user;
        QString password;
        const char *connection;
        const char *companyChoice;
        QStringList messages;
        bool configConnected;
    };
    const Case cases[] = {
        {"SYSDBA", QStringLiteral("mala"), "Local", "ALFA", {kLoginRefused}, false},
        {"CONTADORA", QStringLiteral("mala"), "Remota", "ALFA", {kLoginRefused}, false},
        {"SYSDBA", sysdbaPassword(), "SinCarpeta", "ALFA", {kBadFolder}, false},
        {"SYSDBA", sysdbaPassword(), "SinServidor", "ALFA", {kNoContact}, false},
        // The configuration database connects; the company file is missing.
        {"SYSDBA", sysdbaPassword(), "Local", "GAMMA", {kBadFolder}, true},
        // A connection name that is not stored: no data folder.
        {"SYSDBA", sysdbaPassword(), "Ninguna", "ALFA", {kBadFolder}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.connection);
        scripted.messages().shown.clear();
        choices.pickCompany(QString::fromLatin1(c.companyChoice));
        EXPECT_EQ(login.manualLogin(QString::fromLatin1(c.user), c.password, QString::fromLatin1(c.connection)),
                  LoginOutcome::ConnectionFailed);
        const QStringList shown = scripted.texts();
        ASSERT_EQ(shown.size(), c.messages.size()) << shown.join(u'|').toStdString();
        for (int i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i].startsWith(c.messages[i])) << shown[i].toStdString();
        for (const ui::Message &m : scripted.messages().shown)
            EXPECT_EQ(m.kind, ui::MessageKind::Error);
        EXPECT_EQ(login.configConnected(), c.configConnected);
        EXPECT_FALSE(company.isConnected());
    }
}

TEST_F(LoginTest, APasswordBeyondAsciiLogsInAndAWrongOneOrAnOverlongUserGetsTheLoginMessage)
{
    choices.pickCompany(QStringLiteral("BETA"));
    for (const char *connection : {"Local", "Remota"}) {
        SCOPED_TRACE(connection);
        ASSERT_EQ(login.manualLogin(QStringLiteral("Bodeguera"), QStringLiteral("año2024"), QString::fromLatin1(connection)),
                  LoginOutcome::Accepted)
            << scripted.texts().join(u'|').toStdString();
        EXPECT_EQ(ask(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE"))[0].toString(), u"BODEGUERA");
        EXPECT_EQ(results.CompanyShortName, u"BETA");
    }
    for (const QString &user : {QStringLiteral("BODEGUERA"), QString(40, u'B')}) {
        scripted.messages().shown.clear();
        EXPECT_EQ(login.manualLogin(user, QStringLiteral("ano2024"), QStringLiteral("Remota")),
                  LoginOutcome::ConnectionFailed);
        EXPECT_EQ(scripted.texts(), QStringList{kLoginRefused}) << user.toStdString();
    }
    // The server is still up: the next login works.
    EXPECT_EQ(login.manualLogin(QStringLiteral("Bodeguera"), QStringLiteral("año2024"), QStringLiteral("Remota")),
              LoginOutcome::Accepted);
}

TEST_F(LoginTest, AUserWithoutItsErpRowIsRefused)
{
    choices.pickCompany(QStringLiteral("BETA"));
    EXPECT_EQ(login.manualLogin(QStringLiteral("Sinficha"), QStringLiteral("clave7"), QStringLiteral("Local")),
              LoginOutcome::Stopped);
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("El usuario Sinficha no existe en la base de datos Ventrago.")});
}

TEST_F(LoginTest, UserAndPasswordAreRequired)
{
    EXPECT_EQ(login.manualLogin(QStringLiteral("SYSDBA"), QString(), QStringLiteral("Local")), LoginOutcome::Stopped);
    EXPECT_EQ(login.manualLogin(QString(), QStringLiteral("x"), QStringLiteral("Local")), LoginOutcome::Stopped);
    EXPECT_EQ(scripted.texts(), QStringList(2, QStringLiteral("Especifique un usuario y una contraseña.")));
    EXPECT_FALSE(login.configConnected());
    EXPECT_TRUE(choices.companiesOffered.empty());
}

TEST_F(LoginTest, TheVirtualisedLoginSendsTheRoleAndChoosesNoBranch)
{
    choices.pickCompany(QStringLiteral("ALFA"));
    ASSERT_EQ(login.virtualLogin(QStringLiteral("AUDITORA"), QStringLiteral("clave2"), world->erp.folder()),
              LoginOutcome::Accepted)
        << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(ask(QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE"))[0].toString(), u"USUARIO_VENTRAGO");
    EXPECT_TRUE(choices.branchesOffered.empty());
    EXPECT_EQ(results.UsesBranches, QString());
    EXPECT_EQ(results.BranchName, QString());
    EXPECT_EQ(results.LoggedUserName, u"AUDITORA");
    EXPECT_TRUE(company.IBTransaction1.isActive());
    EXPECT_TRUE(company.IBTransaction2.isActive());

    // Here only the links count, not ACCESO_EMPRESAS.
    choices.companiesOffered.clear();
    choices.pickCompany(QString());
    EXPECT_EQ(login.virtualLogin(QStringLiteral("CONTADORA"), QStringLiteral("clave1"), world->erp.folder()),
              LoginOutcome::Stopped);
    EXPECT_EQ(choices.companiesOffered.at(0), (QStringList{QStringLiteral("ALFA"), QStringLiteral("BETA")}));

    scripted.messages().shown.clear();
    EXPECT_EQ(login.virtualLogin(QStringLiteral("AUDITORA"), QStringLiteral("mala"), world->erp.folder()),
              LoginOutcome::ConnectionFailed);
    EXPECT_EQ(scripted.texts(), QStringList{kLoginRefused});
    EXPECT_FALSE(company.isConnected());
}

TEST_F(LoginTest, AVirtualisedRunReachesTheConfigurationLocallyAndTheCompanyAsStored)
{
    platform::virtualui::testing::activate(QStringLiteral("SYSDBA"), sysdbaPassword(), world->erp.folder());
    choices.pickCompany(QStringLiteral("BETA"));
    // "SinServidor" names an unreachable server: the configuration database is reached
    // locally all the same, the company database is not.
    EXPECT_EQ(login.manualLogin(QStringLiteral("SYSDBA"), sysdbaPassword(), QStringLiteral("SinServidor")),
              LoginOutcome::ConnectionFailed);
    EXPECT_EQ(choices.companiesOffered.size(), 1u);
    EXPECT_TRUE(login.configConnected());
    EXPECT_EQ(scripted.texts(), QStringList{kNoContact});
}

TEST(ConnectionTargetTest, LocalConnectionsGoThroughTheServerOfThisMachine)
{
    ConnectionTarget local;
    local.dataFolder = QStringLiteral("/datos/ventrago");
    EXPECT_EQ(local.databasePath(QStringLiteral("System/Config.fdb")), u"localhost:/datos/ventrago/System/Config.fdb");
    local.localPort = 3051;
    EXPECT_EQ(local.databasePath(QStringLiteral("ALFA.fdb")), u"localhost/3051:/datos/ventrago/ALFA.fdb");
    EXPECT_TRUE(db::namesServer(local.databasePath(QStringLiteral("ALFA.fdb"))));

    ConnectionTarget remote;
    remote.remote = true;
    remote.server = QStringLiteral("srv01");
    remote.localPort = 3051;
    remote.dataFolder = QStringLiteral("C:\\Ventrago datos\\");
    EXPECT_EQ(remote.databasePath(QStringLiteral("ALFA.fdb")), u"srv01:C:\\Ventrago datos\\ALFA.fdb");

    const db::ConnectParams sysdba = loginParams(QStringLiteral("x:y"), QStringLiteral("sysdba"), QStringLiteral("p"));
    EXPECT_EQ(sysdba.role, QString());
    EXPECT_EQ(sysdba.user, u"sysdba");
    EXPECT_EQ(loginParams(QStringLiteral("x:y"), QStringLiteral("sysdba"), QStringLiteral("p"), true).role, ErpRole);
    EXPECT_EQ(loginParams(QStringLiteral("x:y"), QStringLiteral("ana"), QStringLiteral("p")).role, ErpRole);
    EXPECT_TRUE(loginParams(QStringLiteral("x:y"), QStringLiteral("ana"), QStringLiteral("p")).charset.isEmpty());
    EXPECT_FALSE(loginParams(QStringLiteral("x:y"), QStringLiteral("ana"), QStringLiteral("p")).embedded);
}

} // namespace
