#pragma once
#include <QString>

namespace db {

// What an attachment is opened with. `database` is a full Firebird connection string:
// "server:/path/file.fdb", "server/port:/path/file.fdb", "inet://...".
// A bare path (no server) is refused unless `embedded` is set: the embedded engine lets
// any user and password in, so only tests and tools that need no login may use it.
struct ConnectParams {
    QString database;
    QString user;
    QString password;
    QString role;        // sql_role_name, empty for none
    QString charset;     // lc_ctype, empty for none (bytes pass as stored)
    bool embedded = false;
};

// "server:path" for a server name, "server/port:path" with a port; used by callers that
// hold server, port and path apart.
QString connectionString(const QString &server, const QString &path, int port = 0);

// True when `database` names a server (and so goes through its login check).
bool namesServer(const QString &database);

} // namespace db
