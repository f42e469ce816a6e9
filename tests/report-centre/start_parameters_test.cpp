// The command line, the passwords on standard input and the reports folder.
#include "start_parameters.h"
#include "sql_server.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace reportcentre;

TEST(CommandLine, PositionsAsGiven)
{
    struct Case {
        QStringList args;
        StartParameters expected;
    };
    const Case cases[] = {
        {{QStringLiteral("Reporteador")}, {}},
        {{QStringLiteral("Reporteador"), QStringLiteral("SYSDBA"), QString(), QStringLiteral("srv:/datos/empresa.fdb")},
         {QStringLiteral("SYSDBA"), QStringLiteral("srv:/datos/empresa.fdb"), {}, {}, {}, {}, {}, {}}},
        {{QStringLiteral("Reporteador"), QStringLiteral("u"), QStringLiteral("clave-ignorada"), QStringLiteral("db"),
          QStringLiteral("sa"), QStringLiteral("otra"), QStringLiteral("sql01\\INST"), QStringLiteral("Ventas"), QStringLiteral("/rep")},
         {QStringLiteral("u"), QStringLiteral("db"), QStringLiteral("sa"), QStringLiteral("sql01\\INST"), QStringLiteral("Ventas"),
          QStringLiteral("/rep"), {}, {}}},
    };
    for (const Case &c : cases) {
        const StartParameters p = parseArguments(c.args);
        EXPECT_EQ(p.firebirdUser, c.expected.firebirdUser);
        EXPECT_EQ(p.firebirdDatabase, c.expected.firebirdDatabase);
        EXPECT_EQ(p.sqlServerUser, c.expected.sqlServerUser);
        EXPECT_EQ(p.sqlServerServer, c.expected.sqlServerServer);
        EXPECT_EQ(p.sqlServerCatalog, c.expected.sqlServerCatalog);
        EXPECT_EQ(p.reportsFolder, c.expected.reportsFolder);
        EXPECT_TRUE(p.firebirdPassword.isEmpty());
        EXPECT_TRUE(p.sqlServerPassword.isEmpty());
    }
}

TEST(CommandLine, PasswordsComeFromTheFirstTwoLinesOfStandardInput)
{
    struct Case {
        QByteArray input;
        const char *firebird;
        const char *sqlServer;
    };
    const Case cases[] = {
        {"masterkey\nsecreto\n", "masterkey", "secreto"},
        {"masterkey\r\nsecreto\r\n", "masterkey", "secreto"},
        {"solo-firebird\n", "solo-firebird", ""},
        {"sin-salto", "sin-salto", ""},
        {"", "", ""},
        {"\nsql\n", "", "sql"},
        {"uno\ndos\ntres\n", "uno", "dos"},
        {"contraseña ñ;{}\n", "contraseña ñ;{}", ""},
    };
    for (const Case &c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.input.constData(), size_t(c.input.size())), c.input.size());
        close(fds[1]);
        const Passwords p = readPasswords(fds[0]);
        close(fds[0]);
        EXPECT_EQ(p.firebird, QString::fromUtf8(c.firebird)) << c.input.constData();
        EXPECT_EQ(p.sqlServer, QString::fromUtf8(c.sqlServer)) << c.input.constData();
    }
}

TEST(CommandLine, OpenButSilentInputDoesNotHoldTheStart)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const Passwords p = readPasswords(fds[0], 100);
    EXPECT_TRUE(p.firebird.isEmpty());
    close(fds[0]);
    close(fds[1]);
}

TEST(CommandLine, ATerminalIsNotRead)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(write(master, "tecleado\n", 9), 9);
    const Passwords p = readPasswords(slave, 100);
    EXPECT_TRUE(p.firebird.isEmpty());
    close(master);
    close(slave);
}

TEST(CommandLine, ReportsFolder)
{
    EXPECT_EQ(reportsFolderFor(QStringLiteral("/srv/reportes"), QStringLiteral("/opt/prog")), QStringLiteral("/srv/reportes/"));
    // A separator is always added, so a folder given with one ends in two.
    EXPECT_EQ(reportsFolderFor(QStringLiteral("/srv/reportes/"), QStringLiteral("/opt/prog")), QStringLiteral("/srv/reportes//"));
    EXPECT_EQ(reportsFolderFor(QString(), QStringLiteral("/opt/prog")), QStringLiteral("/opt/prog/Reportes/"));
}

TEST(SqlServer, ConnectionStringEscapesEveryValue)
{
    struct Case {
        const char *user, *password, *server, *catalog, *expected;
    };
    const Case cases[] = {
        {"sa", "secreto", "sql01", "Ventas",
         "DRIVER={FreeTDS};SERVER=sql01;DATABASE=Ventas;UID=sa;PWD=secreto;TDS_Version=7.4;ClientCharset=UTF-8"},
        {"sa", "a;b=c", "sql01\\INST", "Ventas 2024",
         "DRIVER={FreeTDS};SERVER=sql01\\INST;DATABASE=Ventas 2024;UID=sa;PWD={a;b=c};TDS_Version=7.4;ClientCharset=UTF-8"},
        {"x;DATABASE=master", "}{", "10.0.0.5,1433", " cat ",
         "DRIVER={FreeTDS};SERVER=10.0.0.5;PORT=1433;DATABASE={ cat };UID={x;DATABASE=master};PWD={}}{};TDS_Version=7.4;ClientCharset=UTF-8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbcConnectionString(QString::fromUtf8(c.user), QString::fromUtf8(c.password), QString::fromUtf8(c.server),
                                       QString::fromUtf8(c.catalog)),
                  QString::fromUtf8(c.expected));
}
