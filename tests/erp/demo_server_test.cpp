// The demo's logins through the test run's private loopback server: the ERP users log in with
// their password and the ERP role; a wrong password is refused.
#include "erp_fixture.h"
#include "firebird_env.h"

#include "db/db.h"
#include "erp/erp.h"

#include <gtest/gtest.h>

namespace {

void expectRefused(const db::ConnectParams &p)
{
    try {
        db::Attachment::attach(p);
        ADD_FAILURE() << "the login was accepted";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind(), db::ErrorKind::LoginRefused) << e.text().toStdString();
    }
}

TEST(DemoOnServer, ErpUsersLogInWithTheirPasswordAndTheRole)
{
    if (!testenv::PrivateServer::available())
        GTEST_SKIP() << "the test run has no private Firebird server";
    erp::DemoFolderOptions o;
    o.folder = testenv::scratchFolder();
    o.articles = 30;
    o.userPassword = QStringLiteral("Demo.2024");
    o.createLogins = true;
    o.connect = [](const QString &path) { return testenv::PrivateServer::sysdba(path); };
    const erp::DemoFolderResult r = erp::createDemoFolder(o);

    for (const QString &path : {r.configPath, r.companyPaths[0]}) {
        db::ConnectParams p = testenv::PrivateServer::sysdba(path);
        p.user = QLatin1String(erp::kDemoClerk);
        p.password = o.userPassword;
        p.role = QLatin1String(erp::kUserRole);
        db::Attachment att = db::Attachment::attach(p);
        db::Transaction tx = att.startTransaction();
        EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT CURRENT_ROLE AS R FROM RDB$DATABASE"))["R"].toString(),
                  QLatin1String(erp::kUserRole));
        tx.rollback();
        p.password = QStringLiteral("otra");
        expectRefused(p);
    }
    // The clerk reads the module's tables of the company it may open.
    db::ConnectParams p = testenv::PrivateServer::sysdba(r.companyPaths[0]);
    p.user = QLatin1String(erp::kDemoClerk);
    p.password = o.userPassword;
    p.role = QLatin1String(erp::kUserRole);
    db::Attachment att = db::Attachment::attach(p);
    db::Transaction tx = att.startTransaction();
    EXPECT_GT(tx.queryOne(QStringLiteral("SELECT COUNT(*) AS N FROM QDARVELO_PARAMETROS"))["N"].toInt(), 0);
}

TEST(ErpFixtureOnServer, AddedUserLogsInThroughTheServer)
{
    if (!testenv::PrivateServer::available())
        GTEST_SKIP() << "the test run has no private Firebird server";
    testenv::ErpFixture f = testenv::makeErpFixture({.privateServer = true});
    f.addUser(QStringLiteral("PRUEBA_ERP"), QStringLiteral("clave1"));
    db::Attachment att = db::Attachment::attach(f.userParams(f.companyPath, QStringLiteral("PRUEBA_ERP"), QStringLiteral("clave1")));
    db::Transaction tx = att.startTransaction();
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT MAX(VERSION) AS V FROM QDARVELO_VERSION_DB"))["V"].toInt(),
              erp::moduleCurrentVersion());
    expectRefused(f.userParams(f.companyPath, QStringLiteral("PRUEBA_ERP"), QStringLiteral("mala")));
}

} // namespace
