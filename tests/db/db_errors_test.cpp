// Errors are classified by the engine's codes, on the engine's real texts.
#include "db/db.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

db::ErrorKind kindOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::Error &e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return db::ErrorKind::Other;
}

class DbErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = testenv::scratchFolder() + QStringLiteral("/errors.fdb");
        att = db::Attachment::create(testenv::embedded(path));
        db::runScript(att, QStringLiteral(
            "CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY, K VARCHAR(10), CONSTRAINT UQ_K UNIQUE (K));"
            "CREATE TABLE I (K VARCHAR(10));"
            "CREATE UNIQUE INDEX IX_I ON I (K); COMMIT;"
            "INSERT INTO U VALUES (1, 'a'); INSERT INTO I VALUES ('a'); COMMIT;"));
    }
    QString path;
    db::Attachment att;
};

TEST_F(DbErrors, DuplicatesOfKeysAndUniqueIndexesAreUniqueViolations)
{
    db::Transaction tr = att.startTransaction();
    EXPECT_EQ(kindOf([&] { tr.execute(QStringLiteral("INSERT INTO U VALUES (1, 'b')")); }), db::ErrorKind::UniqueViolation);
    EXPECT_EQ(kindOf([&] { tr.execute(QStringLiteral("INSERT INTO U VALUES (2, 'a')")); }), db::ErrorKind::UniqueViolation);
    try {
        tr.execute(QStringLiteral("INSERT INTO I VALUES (:K)"), {{"K", "a"}});
        FAIL();
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind(), db::ErrorKind::UniqueViolation);
        EXPECT_TRUE(e.text().contains(QStringLiteral("IX_I"))) << e.text().toStdString();
        EXPECT_EQ(e.sqlState(), QStringLiteral("23000"));
        EXPECT_FALSE(e.gdsCodes().empty());
    }
}

TEST_F(DbErrors, ConcurrentUpdateOfOneRowIsAnUpdateConflict)
{
    db::Transaction a = att.startTransaction();
    db::TransactionOptions nowait;
    nowait.wait = false;
    db::Transaction b = att.startTransaction(nowait);
    a.execute(QStringLiteral("UPDATE U SET K = 'x' WHERE ID = 1"));
    EXPECT_EQ(kindOf([&] { b.execute(QStringLiteral("UPDATE U SET K = 'y' WHERE ID = 1")); }),
              db::ErrorKind::UpdateConflict);
}

TEST_F(DbErrors, MissingFileBarePathAndBadSqlAreTold)
{
    QString missing = testenv::scratchFolder() + QStringLiteral("/nothere.fdb");
    EXPECT_EQ(kindOf([&] { db::Attachment::attach(testenv::embedded(missing)); }), db::ErrorKind::MissingFile);
    db::ConnectParams bare = testenv::embedded(path);
    bare.embedded = false;  // programs never open a bare path
    EXPECT_EQ(kindOf([&] { db::Attachment::attach(bare); }), db::ErrorKind::Usage);
    db::Transaction tr = att.startTransaction();
    EXPECT_EQ(kindOf([&] { tr.execute(QStringLiteral("SELEC 1 FROM RDB$DATABASE")); }), db::ErrorKind::Other);
}

TEST(DbConnectString, ServerNamesAndPaths)
{
    EXPECT_EQ(db::connectionString(QStringLiteral("localhost"), QStringLiteral("/d/a.fdb"), 3051),
              QStringLiteral("localhost/3051:/d/a.fdb"));
    EXPECT_EQ(db::connectionString(QStringLiteral("srv"), QStringLiteral("C:\\Datos\\a.fdb")),
              QStringLiteral("srv:C:\\Datos\\a.fdb"));
    EXPECT_TRUE(db::namesServer(QStringLiteral("srv:C:\\Datos\\a.fdb")));
    EXPECT_TRUE(db::namesServer(QStringLiteral("inet://srv/a.fdb")));
    EXPECT_FALSE(db::namesServer(QStringLiteral("/d/a.fdb")));
    EXPECT_FALSE(db::namesServer(QStringLiteral("C:\\Datos\\a.fdb")));
}

// Logins are checked only by a server: the private one of this test run.
class DbServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testenv::PrivateServer::available())
            GTEST_SKIP() << "no private Firebird server in this run";
        path = testenv::scratchFolder() + QStringLiteral("/server.fdb");
        db::Attachment::create(testenv::PrivateServer::sysdba(path)).detach();
    }
    QString path;
};

TEST_F(DbServer, WrongPasswordIsRefusedAndUnreachableServerIsNetwork)
{
    db::ConnectParams p = testenv::PrivateServer::sysdba(path);
    EXPECT_NO_THROW(db::Attachment::attach(p));
    p.password = QStringLiteral("wrong") + p.password;
    try {
        db::Attachment::attach(p);
        FAIL() << "a wrong password was let in";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind(), db::ErrorKind::LoginRefused) << e.text().toStdString();
        EXPECT_EQ(e.sqlState(), QStringLiteral("28000"));
        EXPECT_TRUE(e.text().contains(QStringLiteral("Your user name and password are not defined")));
    }
    db::ConnectParams closed = testenv::PrivateServer::sysdba(path);
    closed.database = db::connectionString(QStringLiteral("127.0.0.1"), path, 1);
    EXPECT_EQ(kindOf([&] { db::Attachment::attach(closed); }), db::ErrorKind::Network);
    db::ConnectParams missing = testenv::PrivateServer::sysdba(path + QStringLiteral(".none"));
    EXPECT_EQ(kindOf([&] { db::Attachment::attach(missing); }), db::ErrorKind::MissingFile);
}

TEST_F(DbServer, RoleIsSentAndAttachedUsersAreListed)
{
    testenv::PrivateServer::addUser(QStringLiteral("CONTADOR"), QStringLiteral("s3cr3t"));
    {
        db::Attachment admin = db::Attachment::attach(testenv::PrivateServer::sysdba(path));
        db::runScript(admin, QStringLiteral("CREATE ROLE USUARIO_VENTRAGO; CREATE TABLE R (X INTEGER); COMMIT;"
                                            "GRANT SELECT ON R TO ROLE USUARIO_VENTRAGO; GRANT USUARIO_VENTRAGO TO CONTADOR; COMMIT;"));
    }
    db::ConnectParams user = testenv::PrivateServer::sysdba(path);
    user.user = QStringLiteral("CONTADOR");
    user.password = QStringLiteral("s3cr3t");
    {
        db::Attachment noRole = db::Attachment::attach(user);
        EXPECT_EQ(kindOf([&] { noRole.startTransaction().query(QStringLiteral("SELECT * FROM R")); }),
                  db::ErrorKind::NoPrivilege);
    }
    user.role = QStringLiteral("USUARIO_VENTRAGO");
    db::Attachment withRole = db::Attachment::attach(user);
    db::Transaction tr = withRole.startTransaction();
    EXPECT_EQ(tr.queryOne(QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE"))[0].toString(),
              QStringLiteral("USUARIO_VENTRAGO"));
    EXPECT_NO_THROW(tr.query(QStringLiteral("SELECT * FROM R")));
    db::Attachment admin = db::Attachment::attach(testenv::PrivateServer::sysdba(path));
    QStringList users = admin.attachedUsers();
    EXPECT_TRUE(users.contains(QStringLiteral("CONTADOR"))) << users.join(u',').toStdString();
    EXPECT_TRUE(users.contains(QStringLiteral("SYSDBA")));
}

TEST_F(DbServer, NamesTheEngineCannotHoldAreRefusedAsALoginAndTheServerStaysUp)
{
    // 31 bytes is the engine's limit: such a login works.
    const QString longest = QStringLiteral("CONTADOR_DE_BODEGA_CENTRAL_0031");
    ASSERT_EQ(longest.size(), 31);
    testenv::PrivateServer::addUser(longest, QStringLiteral("s3cr3t"));
    db::ConnectParams ok = testenv::PrivateServer::sysdba(path);
    ok.user = longest;
    ok.password = QStringLiteral("s3cr3t");
    EXPECT_NO_THROW(db::Attachment::attach(ok).detach());

    const struct {
        const char *what;
        QString user;
        QString role;
    } cases[] = {
        {"32 characters", longest + u'X', {}},
        {"64 characters", QString(64, u'A'), {}},
        {"31 characters but 32 bytes", QString(30, u'A') + QStringLiteral("Ñ"), {}},
        {"a control character", QStringLiteral("SYS\nDBA"), {}},
        {"a role of 32 characters", QStringLiteral("SYSDBA"), QString(32, u'R')},
    };
    for (const auto &c : cases) {
        db::ConnectParams p = testenv::PrivateServer::sysdba(path);
        p.user = c.user;
        p.role = c.role;
        try {
            db::Attachment::attach(p);
            ADD_FAILURE() << c.what << ": let in";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind(), db::ErrorKind::LoginRefused) << c.what << ": " << e.text().toStdString();
            EXPECT_EQ(e.sqlState(), QStringLiteral("28000")) << c.what;
        }
        // The server is still there and takes the next login.
        EXPECT_NO_THROW(db::Attachment::attach(testenv::PrivateServer::sysdba(path)).detach()) << c.what;
    }
}

TEST_F(DbServer, APasswordBeyondAsciiLogsIn)
{
    testenv::PrivateServer::addUser(QStringLiteral("BODEGUERA"), QStringLiteral("año2024"));
    db::ConnectParams p = testenv::PrivateServer::sysdba(path);
    p.user = QStringLiteral("BODEGUERA");
    for (const QString &charset : {QString(), QStringLiteral("ISO8859_1"), QStringLiteral("UTF8")}) {
        p.charset = charset;
        p.password = QStringLiteral("año2024");
        EXPECT_NO_THROW(db::Attachment::attach(p).detach()) << charset.toStdString();
        p.password = QStringLiteral("ano2024");
        EXPECT_EQ(kindOf([&] { db::Attachment::attach(p); }), db::ErrorKind::LoginRefused) << charset.toStdString();
    }
}

} // namespace
