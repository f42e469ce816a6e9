#include "conexion_ini.h"

#include "db/connect_params.h"
#include "text/cp1252.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <map>
#include <mutex>

namespace server {
namespace {

QString decodeFile(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return text::fromCp1252(bytes);
}

QString profileValue(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString ConexionIniData::databasePath(const QString &fileName) const
{
    if (DATOS.isEmpty() || DATOS.endsWith(u'/') || DATOS.endsWith(u'\\'))
        return DATOS + fileName;
    // A Windows data folder (drive letter or backslashes) keeps its own separator.
    const bool windows = DATOS.contains(u'\\') || (DATOS.size() >= 2 && DATOS[1] == u':');
    return DATOS + (windows ? u'\\' : u'/') + fileName;
}

QString ConexionIniData::connectionString(const QString &fileName) const
{
    const QString path = databasePath(fileName);
    const QString host = remote() ? SERVIDOR.trimmed() : QStringLiteral("localhost");
    const int port = host.contains(u'/') ? 0 : PUERTO_BD;
    return db::connectionString(host, path, port);
}

QString conexionIniPath(const QString &programFolder)
{
    return programFolder + QStringLiteral("/Conexion.ini");
}

QString conexionIniMissingMessage(const QString &iniPath)
{
    return QStringLiteral("Verifique que exista el archivo Conexion.ini en la siguiente ruta: ") +
           iniPath + u'\\';
}

std::optional<ConexionIniData> readConexionIni(const QString &iniPath)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = decodeFile(file.readAll());

    ConexionIniData data;
    QSet<QString> seen;
    bool inSection = false;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const int end = line.indexOf(u']');
            const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
            inSection = name.compare(QLatin1String("CONEXION"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toUpper();
        // The first occurrence of a key wins, as with the profile functions.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString value = profileValue(line.mid(eq + 1));
        if (key == QLatin1String("LR")) {
            data.LR = value;
        } else if (key == QLatin1String("SERVIDOR")) {
            data.SERVIDOR = value;
        } else if (key == QLatin1String("DATOS")) {
            data.DATOS = value;
        } else if (key == QLatin1String("EMPRESA")) {
            data.EMPRESA = value;
        } else if (key == QLatin1String("USUARIO")) {
            data.USUARIO = value;
        } else if (key == QLatin1String("PASSWD")) {
            data.PASSWD = value;
        } else if (key == QLatin1String("PUERTO_BD")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (ok && port > 0 && port <= 65535)
                data.PUERTO_BD = port;
        }
    }
    return data;
}

std::optional<ConexionIniData> cachedConexionIni(const QString &iniPath)
{
    struct Reading {
        QDateTime changed;
        qint64 size = -1;
        ConexionIniData data;
    };
    static std::mutex lock;
    static std::map<QString, Reading> readings;

    const QFileInfo info(iniPath);
    if (!info.exists()) {
        std::lock_guard guard(lock);
        readings.erase(iniPath);
        return std::nullopt;
    }
    const QDateTime changed = info.lastModified();
    const qint64 size = info.size();
    {
        std::lock_guard guard(lock);
        const auto it = readings.find(iniPath);
        if (it != readings.end() && it->second.changed == changed && it->second.size == size)
            return it->second.data;
    }
    std::optional<ConexionIniData> data = readConexionIni(iniPath);
    std::lock_guard guard(lock);
    if (data)
        readings[iniPath] = Reading{changed, size, *data};
    else
        readings.erase(iniPath);
    return data;
}

} // namespace server
