#include "simulator_process.h"

#include <QDeadlineTimer>
#include <QFile>

namespace testterminal {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

SimulatorProcess::SimulatorProcess(const QString &folder, const QStringList &options)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VI_TERMINAL_SIMULATOR), QStringList{QStringLiteral("--carpeta"), folder} + options);
    const QString first = waitFor(QStringLiteral("PTY "));
    if (!first.isEmpty())
        m_device = first.mid(4);
}

SimulatorProcess::~SimulatorProcess()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void SimulatorProcess::take()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromLocal8Bit(m_partial.left(nl));
        m_partial.remove(0, nl + 1);
    }
}

QString SimulatorProcess::waitFor(const QString &prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        take();
        while (m_seen < m_lines.size()) {
            const QString line = m_lines[m_seen++];
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

QStringList SimulatorProcess::events()
{
    take();
    return m_lines;
}

} // namespace testterminal
