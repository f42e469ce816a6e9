#include "connect_params.h"

#include <QRegularExpression>

namespace db {

ConnectParams embeddedSysdba(const QString &path)
{
    ConnectParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    p.embedded = true;
    return p;
}

QString connectionString(const QString &server, const QString &path, int port)
{
    if (server.isEmpty())
        return path;
    QString host = server;
    if (port > 0)
        host += u'/' + QString::number(port);
    return host + u':' + path;
}

bool namesServer(const QString &database)
{
    static const QRegularExpression protocol(QStringLiteral("^(inet[46]?|xnet|wnet)://"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    if (protocol.match(database).hasMatch())
        return true;
    if (database.startsWith(u'/') || drive.match(database).hasMatch())
        return false;
    int colon = database.indexOf(u':');
    return colon > 0;
}

} // namespace db
