#include "reports/file_write.h"

#include "reports/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace reports {

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(path, f.errorString()));
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw Error(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(path, f.errorString()));
}

void writeWholeVia(const QString &path, const std::function<void(const QString &)> &write)
{
    const QFileInfo target(path);
    QString temp;
    {
        QTemporaryFile t(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        t.setAutoRemove(false);
        if (!t.open())
            throw Error(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(path, t.errorString()));
        temp = t.fileName();
    }
    QByteArray bytes;
    try {
        write(temp);
        QFile written(temp);
        if (!written.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(path, written.errorString()));
        bytes = written.readAll();
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    QFile::remove(temp);
    // The file itself is written as every other: same mode, same whole-file replacement.
    writeWhole(path, bytes);
}

} // namespace reports
