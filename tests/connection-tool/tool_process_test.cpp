// The program itself: a stop signal ends it through its own way out, as the server's.
#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

// True once the process handles SIGTERM itself (its mask of caught signals says so).
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ull << (SIGTERM - 1)));
        }
    }
    return false;
}

TEST(ToolProcess, SigtermEndsTheToolCleanlyEvenInAModalMessage)
{
    // A copy of the program in a folder without KwIni: it waits in its message box.
    const QString folder = testenv::scratchFolder();
    const QString program = folder + QStringLiteral("/Conexion");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CONEXION_PROGRAM), program));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.start(program, {});
    ASSERT_TRUE(tool.waitForStarted(10000));
    const QDeadlineTimer deadline(20000);
    while (!catchesSigterm(tool.processId()) && !deadline.hasExpired() && tool.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(catchesSigterm(tool.processId()));
    ::kill(pid_t(tool.processId()), SIGTERM);
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}

} // namespace
