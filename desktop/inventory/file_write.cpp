#include "desktop/inventory/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace inventory {

bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error, bool ownerOnly)
{
    const QFileInfo target(path);
    QTemporaryFile temp(target.absolutePath() + u'/' + target.fileName() + QStringLiteral(".XXXXXX"));
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, reason);
        temp.remove();
        return false;
    };
    if (!temp.open())
        return fail(temp.errorString());
    // QTemporaryFile makes the file readable by its owner alone.
    const qint64 written = temp.write(bytes);
    if (written != bytes.size() || !temp.flush())
        return fail(temp.errorString());
    if (::fsync(temp.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (QFileInfo(temp.fileName()).size() != bytes.size())
        return fail(QStringLiteral("el disco no aceptó el archivo completo."));
    if (ownerOnly)
        temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    else if (QFileInfo::exists(path))
        temp.setPermissions(QFile(path).permissions());
    else
        temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    temp.close();
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}

} // namespace inventory
