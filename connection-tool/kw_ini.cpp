#include "kw_ini.h"

#include "platform/file_write.h"
#include "settings_cipher.h"

#include <QFile>
#include <QList>
#include <stdexcept>

namespace conexion {
namespace {

// Lines end with CR LF, LF or a lone CR.
QList<QByteArray> splitLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.append(line);
            line.clear();
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QString *field(ModuleValues &v, int index)
{
    QString *fields[] = {&v.moduleName,    &v.titleText,     &v.captionSuffix,
                         &v.scriptsTable,  &v.dropListTable, &v.versionTable,
                         &v.modeFlag,      &v.registryKey};
    return fields[index];
}

constexpr int valueCount = 8;

} // namespace

QString objectPrefixOf(const QString &scriptsTable)
{
    const qsizetype at = scriptsTable.indexOf(u'_');
    return at < 0 ? QString() : scriptsTable.left(at + 1);
}

bool offersFirebirdVersionChoice(const QString &moduleName)
{
    return moduleName == QLatin1String("Inventario Fisico")
           || moduleName == QLatin1String("Requisiciones");
}

KwIniResult readKwIni(const QString &path, const QString &keyText)
{
    KwIniResult result;
    result.path = path;
    QFile file(path);
    if (!file.exists()) {
        result.status = KwIniStatus::Missing;
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = KwIniStatus::Unreadable;
        return result;
    }
    const QList<QByteArray> lines = splitLines(file.readAll());
    file.close();
    result.status = KwIniStatus::Invalid;
    ModuleValues values;
    for (int i = 0; i < valueCount; ++i) {
        const int line = 2 * i;   // 0-based: lines 1, 3, ..., 15
        if (line >= lines.size() || lines[line].trimmed().isEmpty())
            return result;
        try {
            *field(values, i) = DecryptText(QString::fromLatin1(lines[line]), keyText);
        } catch (const CipherError &) {
            return result;
        }
    }
    values.objectPrefix = objectPrefixOf(values.scriptsTable);
    result.values = values;
    result.status = KwIniStatus::Ok;
    return result;
}

void writeKwIni(const QString &path, const ModuleValues &values, const QString &keyText)
{
    QByteArray data;
    ModuleValues copy = values;
    for (int i = 0; i < valueCount; ++i) {
        const QString &value = *field(copy, i);
        if (value.size() > 32)
            throw std::invalid_argument("a KwIni value holds at most 32 characters");
        data.append(EncryptText(value, keyText).toLatin1());   // one line, CR LF included
        if (i + 1 < valueCount)
            data.append("\r\n");                                // the even line
    }
    QString error;
    if (!platform::writeFileWhole(path, data, platform::kSharedFileMode, &error))
        throw std::runtime_error(error.toStdString());
}

} // namespace conexion
