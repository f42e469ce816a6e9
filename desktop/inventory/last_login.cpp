#include "desktop/inventory/last_login.h"

#include "desktop/inventory/file_write.h"
#include "desktop/inventory/settings_store.h"
#include "text/cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace inventory {

LastLoginFile::LastLoginFile(QString folder) : m_folder(std::move(folder)) {}

QString LastLoginFile::filePath() const
{
    return QDir(m_folder).absoluteFilePath(FileName);
}

bool LastLoginFile::exists() const
{
    return QFileInfo::exists(filePath());
}

LastLogin LastLoginFile::read() const
{
    LastLogin out;
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = text::fromCp1252(f.readAll()).split(u'\n');
    QString section;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        if (section.compare(u"CONEXION", Qt::CaseInsensitive) != 0)
            continue;
        const int eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key.compare(u"USUARIO", Qt::CaseInsensitive) == 0)
            out.user = value;
        else if (key.compare(u"CONEXION", Qt::CaseInsensitive) == 0)
            out.connection = settingAsInt(value).value_or(0);
    }
    return out;
}

bool LastLoginFile::SaveLastLogin(const LastLogin &values) const
{
    QString user = values.user;
    user.remove(u'\r').remove(u'\n');
    const QString body = QStringLiteral("[CONEXION]\r\nUSUARIO=%1\r\nCONEXION=%2\r\n")
                             .arg(user)
                             .arg(values.connection);
    QDir().mkpath(m_folder);
    return writeFileWhole(filePath(), text::toCp1252(body), nullptr);
}

} // namespace inventory
