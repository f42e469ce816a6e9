#include "service_module.h"

#include "platform/file_write.h"
#include "text/cp1252.h"
#include "text/dates.h"

#include <QFile>

namespace server {
namespace {

constexpr int kHeartbeatMs = 300000;
constexpr qsizetype kHeartbeatLines = 8640;

} // namespace

TAPI_Norva_VTS::TAPI_Norva_VTS(QString folder, std::function<QDateTime()> now)
    : m_folder(std::move(folder)), m_now(std::move(now)),
      m_host(serviceName(), serviceDisplayName())
{
    temporizador.setInterval(kHeartbeatMs);
    temporizador.setSingleShot(false);
    QObject::connect(&temporizador, &QTimer::timeout, [this] { temporizadorTimer(); });
}

QString TAPI_Norva_VTS::heartbeatPath() const
{
    return m_folder + QStringLiteral("/Servicio_Ejecucion.txt");
}

int TAPI_Norva_VTS::ServiceExecute()
{
    return m_host.run([this] { temporizador.start(); }, [this] { temporizador.stop(); });
}

void TAPI_Norva_VTS::temporizadorTimer()
{
    const QString path = heartbeatPath();
    QList<QByteArray> lines;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        QByteArray bytes = existing.readAll();
        existing.close();
        if (bytes.endsWith("\r\n"))
            bytes.chop(2);
        if (!bytes.isEmpty())
            lines = bytes.split('\n');
        for (QByteArray &line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
    }
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    lines << text::toCp1252(text::formatDateTime(now) + QStringLiteral(" Ejecutado servicio"));
    if (lines.size() > kHeartbeatLines)
        lines = lines.mid(lines.size() - kHeartbeatLines);
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    platform::writeFileWhole(path, bytes, platform::kSharedFileMode, nullptr);
}

} // namespace server
