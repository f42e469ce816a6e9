#include "static_files.h"

#include "rest_dispatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace server {
namespace {

bool isTemplates(const QString &segment)
{
    return segment.compare(QLatin1String("templates"), Qt::CaseInsensitive) == 0;
}

bool hasEncodedSeparator(std::string_view path)
{
    for (size_t i = 0; i + 2 < path.size(); ++i) {
        if (path[i] != '%')
            continue;
        const char a = path[i + 1];
        const char b = char(path[i + 2] | 0x20);
        if ((a == '2' && b == 'f') || (a == '5' && b == 'c') || (a == '0' && b == '0'))
            return true;
    }
    return false;
}

} // namespace

StaticFiles::StaticFiles(QString rootFolder)
{
    const QFileInfo info(rootFolder);
    m_root = info.canonicalFilePath();
    if (m_root.isEmpty())
        m_root = info.absoluteFilePath();
}

QByteArray StaticFiles::contentTypeFor(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("css"))
        return "text/css";
    if (e == QLatin1String("js"))
        return "text/javascript";
    if (e == QLatin1String("png"))
        return "image/x-png";
    if (e == QLatin1String("htm") || e == QLatin1String("html"))
        return "text/html";
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("jpe"))
        return "image/jpeg";
    if (e == QLatin1String("gif"))
        return "image/gif";
    return {};
}

std::optional<QString> StaticFiles::localPath(std::string_view target, QString *fileName) const
{
    const size_t query = target.find('?');
    if (query != std::string_view::npos)
        target = target.substr(0, query);
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    if (target.find('\\') != std::string_view::npos || target.find('\0') != std::string_view::npos ||
        hasEncodedSeparator(target))
        return std::nullopt;

    QStringList parts;
    for (const QString &segment : RestDispatcher::splitTarget(target)) {
        if (segment.isEmpty())
            continue;
        if (segment == QLatin1String(".") || segment == QLatin1String("..") ||
            segment.contains(u'/') || segment.contains(u'\\') || segment.contains(QChar(0)))
            return std::nullopt;
        parts << segment;
    }
    if (parts.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (isTemplates(parts[i]))
            return std::nullopt;
    if (fileName)
        *fileName = parts.back();
    return m_root + u'/' + parts.join(u'/');
}

bool StaticFiles::inside(const QString &path) const
{
    // The real location: the file's own when it exists, else its folder's.
    QFileInfo info(path);
    QString real = info.canonicalFilePath();
    if (real.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (folder.isEmpty())
            return false;
        real = folder + u'/' + info.fileName();
    }
    if (!real.startsWith(m_root + u'/'))
        return false;
    const QStringList relative = real.mid(m_root.size() + 1).split(u'/');
    for (qsizetype i = 0; i + 1 < relative.size(); ++i)
        if (isTemplates(relative[i]))
            return false;
    return true;
}

std::optional<StaticFiles::File> StaticFiles::resolve(std::string_view target) const
{
    QString name;
    const std::optional<QString> path = localPath(target, &name);
    if (!path)
        return std::nullopt;
    const QByteArray type = contentTypeFor(QFileInfo(name).suffix());
    if (type.isEmpty())
        return std::nullopt;
    const QFileInfo info(*path);
    if (!info.exists() || !inside(*path))
        return std::nullopt;
    const QFileInfo real(info.canonicalFilePath());
    if (!real.isFile() || !real.isReadable())
        return std::nullopt;
    // The extension of the real file counts too: a link "a.css" to "Conexion.ini" is refused.
    if (contentTypeFor(real.suffix()).isEmpty())
        return std::nullopt;
    return File{real.filePath(), type};
}

} // namespace server
