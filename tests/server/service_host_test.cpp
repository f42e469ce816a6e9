// The service host (switches, the systemd unit, the foreground run and its stop) and the
// program itself: install and uninstall, a refused start, and a clean stop on SIGTERM.
#include "server_test_support.h"

#include "platform/service_host.h"
#include "root_page.h"
#include "service_module.h"

#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <thread>

using namespace servertest;
using platform::ServiceHost;

namespace {

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "server_service_host_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return *instance;
}

TEST(ServiceSwitches, FrameworkSwitchesInAnyCase)
{
    struct Case {
        QStringList args;
        bool install, uninstall, silent;
        QString unitFolder;
        QStringList others;
    } cases[] = {
        {{"/INSTALL"}, true, false, false, {}, {}},
        {{"-install", "/Silent"}, true, false, true, {}, {}},
        {{"/uninstall", "-SILENT", "--unit-dir=/tmp/u"}, false, true, true, "/tmp/u", {}},
        {{"install", "/otro"}, false, false, false, {}, {"install", "/otro"}},
        {{}, false, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        const platform::ServiceSwitches s = platform::parseServiceSwitches(c.args);
        EXPECT_EQ(s.install, c.install) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.uninstall, c.uninstall) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.silent, c.silent) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.unitFolder, c.unitFolder);
        EXPECT_EQ(s.others, c.others);
    }
}

TEST(ServiceUnit, InstallWritesTheUnitAndUninstallRemovesIt)
{
    const QString units = testenv::scratchFolder();
    ServiceHost host(server::TAPI_Norva_VTS::serviceName(), server::TAPI_Norva_VTS::serviceDisplayName());
    const QString program = testenv::scratchFolder() + "/Mi 100% servidor/API_VTS_NORVA";
    writeFile(program, "x");
    QString error;
    ASSERT_TRUE(host.install(units, program, &error)) << error.toStdString();
    const QString unit = QString::fromUtf8(readFile(units + "/API_Norva_VTS.service"));
    EXPECT_TRUE(unit.contains("\nDescription=API Norva VTS\n"));
    // Quoted for systemd: '%' doubled, blanks inside the quotes.
    QString quoted = program;
    quoted.replace("%", "%%");
    EXPECT_TRUE(unit.contains("\nExecStart=\"" + quoted + "\"\n")) << unit.toStdString();
    EXPECT_TRUE(unit.contains("\nWantedBy=multi-user.target\n"));

    ASSERT_TRUE(host.uninstall(units, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(units + "/API_Norva_VTS.service"));
    EXPECT_FALSE(host.uninstall(units, &error));
    EXPECT_TRUE(error.contains("no está instalado"));
    EXPECT_FALSE(host.install(units + "/no-existe", program, &error));
}

TEST(ServiceRun, SigtermEndsTheRunAfterItsStartAndStop)
{
    app();
    ServiceHost host("prueba", "Prueba");
    QStringList steps;
    QTimer::singleShot(0, [&] {
        steps << "timer";
        std::raise(SIGTERM);
    });
    const int code = host.run([&] { steps << "start"; }, [&] { steps << "stop"; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(steps, (QStringList{"start", "timer", "stop"}));
    // The handler is gone afterwards: SIGTERM's disposition is back to what it was.
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(ServiceRun, StopAskedFromAnotherThreadGivesItsExitCode)
{
    app();
    ServiceHost host("prueba", "Prueba");
    std::thread other;
    const int code = host.run([&] { other = std::thread([] { ServiceHost::requestStop(3); }); }, {});
    other.join();
    EXPECT_EQ(code, 3);
}

// The program copied into a folder of its own, as it is installed.
struct Program {
    QString folder = testenv::scratchFolder();
    QString path = folder + "/API_VTS_NORVA";
    Program() { EXPECT_TRUE(QFile::copy(VI_SERVER_PROGRAM, path)); QFile::setPermissions(path, QFile::permissions(VI_SERVER_PROGRAM)); }
};

TEST(Program, InstallAndUninstallSwitches)
{
    Program program;
    const QString units = testenv::scratchFolder();
    EXPECT_EQ(QProcess::execute(program.path, {"/INSTALL", "/SILENT", "--unit-dir=" + units}), 0);
    EXPECT_TRUE(readFile(units + "/API_Norva_VTS.service").contains("ExecStart=\"" + program.path.toUtf8() + "\""));
    EXPECT_EQ(QProcess::execute(program.path, {"-uninstall", "-silent", "--unit-dir=" + units}), 0);
    EXPECT_FALSE(QFileInfo::exists(units + "/API_Norva_VTS.service"));
    EXPECT_NE(QProcess::execute(program.path, {"/UNINSTALL", "/SILENT", "--unit-dir=" + units}), 0);
}

TEST(Program, BadPortEndsWithNonZeroExitAndTheLogLine)
{
    Program program;
    writeFile(program.folder + "/puerto.txt", "70000\r\n");
    QProcess p;
    p.start(program.path, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    const QStringList logs = QDir(program.folder).entryList({"Log_Fecha_*_Hora_*.txt"});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(readFile(program.folder + "/" + logs[0]).contains("El puerto 70000 no es v\xE1lido"));
}

TEST(Program, ServesUntilSigtermThenEndsCleanly)
{
    Program program;
    const int port = freePort();
    writeFile(program.folder + "/puerto.txt", QByteArray::number(port));
    QProcess p;
    p.start(program.path, {});
    ASSERT_TRUE(p.waitForStarted());
    // Wait for the listener (the program writes its log once it listens).
    httplib::Client client("127.0.0.1", port);
    std::string body;
    for (int i = 0; i < 300 && body.empty(); ++i) {
        if (auto r = client.Get("/"))
            body = r->body;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(body, server::rootPage().toUtf8().toStdString());
    p.terminate();   // SIGTERM
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(client.Get("/"));
}

} // namespace
