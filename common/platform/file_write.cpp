#include "platform/file_write.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

mode_t posixMode(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner) m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner) m |= S_IWUSR;
    if (p & QFileDevice::ExeOwner) m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup) m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup) m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup) m |= S_IXGRP;
    if (p & QFileDevice::ReadOther) m |= S_IROTH;
    if (p & QFileDevice::WriteOther) m |= S_IWOTH;
    if (p & QFileDevice::ExeOther) m |= S_IXOTH;
    return m;
}

QString reasonOf(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("el disco está lleno");
    case EFBIG:
        return QStringLiteral("el archivo excede el tamaño que el sistema permite");
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso para escribir en la carpeta");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("la carpeta no existe");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

bool fail(QString *error, const QString &path, const QString &reason)
{
    if (error)
        *error = QStringLiteral("No se puede escribir el archivo %1: %2.").arg(path, reason);
    return false;
}

// Empty when `target` may be replaced: it does not exist or is a file of its own.
QString targetRefusal(const QByteArray &target)
{
    struct stat st {};
    if (::lstat(target.constData(), &st) != 0)
        return errno == ENOENT ? QString() : reasonOf(errno);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("es un enlace simbólico");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("no es un archivo");
    return QString();
}

// A new file beside `target`, for its owner alone until its mode is set.
int makeTemporary(const QByteArray &target, QByteArray *temp)
{
    const qsizetype slash = target.lastIndexOf('/');
    *temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    return ::mkstemp(temp->data());
}

int writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

void syncFolder(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The temporary file, complete and on disk, takes the target's place.
bool replaceTarget(const QByteArray &temp, const QByteArray &target, const QString &path, QString *error)
{
    // Checked again: a link made meanwhile is replaced by the file, never written through.
    const QString refusal = targetRefusal(target);
    if (!refusal.isEmpty()) {
        ::unlink(temp.constData());
        return fail(error, path, refusal);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return fail(error, path, reasonOf(err));
    }
    syncFolder(target);
    return true;
}

// The target's encoded name and a new temporary file beside it (its descriptor), once the
// target is known to be replaceable; -1 with `error` set otherwise.
int startWrite(const QString &path, QByteArray *target, QByteArray *temp, QString *error)
{
    *target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (const QString refusal = targetRefusal(*target); !refusal.isEmpty())
        return fail(error, path, refusal), -1;
    const int fd = makeTemporary(*target, temp);
    if (fd < 0)
        fail(error, path, reasonOf(errno));
    return fd;
}

} // namespace

bool writeFileWhole(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode,
                    QString *error)
{
    QByteArray target, temp;
    const int fd = startWrite(path, &target, &temp, error);
    if (fd < 0)
        return false;
    int err = ::fchmod(fd, posixMode(mode)) != 0 ? errno : 0;
    if (!err)
        err = writeAll(fd, bytes);
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        return fail(error, path, reasonOf(err));
    }
    return replaceTarget(temp, target, path, error);
}

bool writeFileWholeVia(const QString &path, const std::function<bool(const QString &, QString *)> &write,
                       QFileDevice::Permissions mode, QString *error)
{
    QByteArray target, temp;
    const int created = startWrite(path, &target, &temp, error);
    if (created < 0)
        return false;
    ::close(created);
    QString why;
    bool written = false;
    try {
        written = write(QFile::decodeName(temp), &why);
    } catch (...) {
        ::unlink(temp.constData());
        throw;
    }
    if (!written) {
        ::unlink(temp.constData());
        if (error)
            *error = why.isEmpty() ? QStringLiteral("No se puede escribir el archivo %1.").arg(path) : why;
        return false;
    }
    // The writer may have made a file of its own under the name: it must be a plain file.
    const int fd = ::open(temp.constData(), O_RDONLY | O_NOFOLLOW);
    int err = fd < 0 ? errno : 0;
    if (!err && ::fchmod(fd, posixMode(mode)) != 0)
        err = errno;
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (fd >= 0)
        ::close(fd);
    if (err) {
        ::unlink(temp.constData());
        return fail(error, path, reasonOf(err));
    }
    return replaceTarget(temp, target, path, error);
}

} // namespace platform
