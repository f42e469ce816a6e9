#include "reports/file_write.h"

#include "reports/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>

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
    try {
        write(temp);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        throw Error(QStringLiteral("No se pudo escribir el archivo \"%1\"").arg(path));
    }
}

} // namespace reports
