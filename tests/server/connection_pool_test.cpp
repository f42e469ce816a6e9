// The company connections that finished calls leave for the next call with the same login,
// against the private Firebird server.
#include "count_app_fixture.h"

#include "connection_pool.h"
#include "firebird_env.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace servertest;

namespace {

class ConnectionReuse : public CountAppTest {
protected:
    int loginsOfTheUser() const
    {
        return int(company->erp.company.attachedUsers().count(company->user));
    }
    QString iniciado(const QString &password) const
    {
        return company->call(QStringLiteral("ValidaInventarioIniciado"),
                             {company->databaseName, company->user, password, QString::number(kWarehouse)});
    }
};

TEST_F(ConnectionReuse, CallsOneAfterTheOtherShareOneLogin)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(iniciado(company->password), QStringLiteral("0"));
    EXPECT_EQ(loginsOfTheUser(), 1);
    // The password is part of what a kept login is matched by.
    EXPECT_TRUE(iniciado(QStringLiteral("otra"))
                    .startsWith(QStringLiteral("Conectando a la base de datos: Your user name and password")));
    EXPECT_EQ(iniciado(QStringLiteral("Buscar-") + company->password), QStringLiteral("0"));
    EXPECT_EQ(loginsOfTheUser(), 1);
    // The login test always logs in.
    EXPECT_EQ(company->callAs(QStringLiteral("ValidaUsuario"), {}), QStringLiteral("Conectado"));
    EXPECT_EQ(loginsOfTheUser(), 2);
}

TEST_F(ConnectionReuse, ALoginTheServerEndedIsMadeAgain)
{
    ASSERT_EQ(iniciado(company->password), QStringLiteral("0"));
    ASSERT_EQ(loginsOfTheUser(), 1);
    company->execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = :U"), {{"U", company->user}});
    EXPECT_EQ(iniciado(company->password), QStringLiteral("0"));
    Registration r;
    EXPECT_EQ(company->registrar(r), QStringLiteral("Registrado"));
    EXPECT_EQ(loginsOfTheUser(), 1);
}

TEST_F(ConnectionReuse, KeptLoginsAgeOut)
{
    server::ConnectionPool::Options options;
    options.idleTimeout = std::chrono::milliseconds(300);
    options.maxAge = std::chrono::seconds(60);
    server::ConnectionPool pool(options);
    const db::ConnectParams params = company->erp.userParams(company->erp.companyPath, company->user,
                                                             company->password);
    db::ConnectParams otherPassword = params;
    otherPassword.password += u'x';

    pool.give(params, {db::Attachment::attach(params), server::ConnectionPool::Clock::now()});
    EXPECT_FALSE(pool.take(otherPassword).has_value());
    std::optional<server::ConnectionPool::Pooled> again = pool.take(params);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->attachment.isAttached());
    EXPECT_FALSE(pool.take(params).has_value());   // one call at a time uses it

    pool.give(params, std::move(*again));
    EXPECT_EQ(pool.idleCount(), 1u);
    // The pruner closes it once it has been idle past the timeout: it leaves the idle list
    // first, then the pruner detaches it outside the pool's lock.
    const QDeadlineTimer bound(30'000);
    while ((pool.idleCount() != 0 || loginsOfTheUser() != 0) && !bound.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(loginsOfTheUser(), 0);

    // Beyond its age a login is not kept at all.
    pool.give(params, {db::Attachment::attach(params),
                       server::ConnectionPool::Clock::now() - std::chrono::minutes(2)});
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(loginsOfTheUser(), 0);
}

} // namespace
