#include "concurrent_calls.h"

#include "firebird_env.h"

#include <QFile>

#include <chrono>
#include <thread>

namespace servertest {

bool waitForRunningStatements(const CountAppCompany &company, const QString &sqlStart, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each look is a transaction of its own: a new snapshot of the monitoring tables.
        const db::Row r = company.one(
            QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS S WHERE S.MON$STATE = 1 "
                           "AND S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                           "AND S.MON$SQL_TEXT STARTING WITH :SQL"),
            {{QStringLiteral("SQL"), sqlStart}});
        if (r[0].toInt() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

ServerProcess::ServerProcess(const CountAppCompany &company) : m_folder(testenv::scratchFolder())
{
    const QString program = m_folder + QStringLiteral("/API_VTS_NORVA");
    if (!QFile::copy(QStringLiteral(VI_SERVER_PROGRAM), program))
        return;
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(VI_SERVER_PROGRAM)));
    writeFile(m_folder + QStringLiteral("/Conexion.ini"),
              readFile(company.server->folder + QStringLiteral("/Conexion.ini")));
    m_port = freePort();
    writeFile(m_folder + QStringLiteral("/puerto.txt"), QByteArray::number(m_port) + "\r\n");
    m_process.setWorkingDirectory(m_folder);
    m_process.start(program, {});
    if (!m_process.waitForStarted())
        return;
    httplib::Client client("127.0.0.1", m_port);
    for (int i = 0; i < 1500 && !m_started; ++i) {
        if (client.Get("/"))
            m_started = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ServerProcess::~ServerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished();
    }
}

QString postTo(int port, const std::string &target)
{
    httplib::Client client("127.0.0.1", port);
    client.set_url_encode(false);
    client.set_read_timeout(60, 0);
    const Answer a = send(client, "POST", target);
    if (a.status != 200)
        return QStringLiteral("<HTTP %1>").arg(a.status);
    return QString::fromStdString(a.body);
}

} // namespace servertest
