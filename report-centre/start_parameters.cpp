#include "start_parameters.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace reportcentre {

StartParameters parseArguments(const QStringList &arguments)
{
    auto at = [&](int position) { return position < arguments.size() ? arguments[position] : QString(); };
    StartParameters p;
    p.firebirdUser = at(1);
    p.firebirdDatabase = at(3);
    p.sqlServerUser = at(4);
    p.sqlServerServer = at(6);
    p.sqlServerCatalog = at(7);
    p.reportsFolder = at(8);
    return p;
}

Passwords readPasswords(int fd, int timeoutMs)
{
    Passwords out;
    if (fd < 0 || isatty(fd))
        return out;
    QByteArray data;
    char buf[512];
    int lines = 0;
    while (lines < 2) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buf, int(n));
        lines = int(data.count('\n'));
        if (data.size() > 64 * 1024)
            break;
    }
    QList<QByteArray> parts = data.split('\n');
    auto line = [&](int i) {
        if (i >= parts.size())
            return QString();
        QByteArray l = parts[i];
        if (l.endsWith('\r'))
            l.chop(1);
        return QString::fromUtf8(l);
    };
    out.firebird = line(0);
    out.sqlServer = parts.size() > 1 ? line(1) : QString();
    return out;
}

QString reportsFolderFor(const QString &position8, const QString &programFolder)
{
    if (!position8.isEmpty())
        return position8 + u'/';
    return QDir(programFolder).absolutePath() + QStringLiteral("/Reportes/");
}

} // namespace reportcentre
