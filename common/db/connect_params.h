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
    // Page cache of this attachment (isc_dpb_num_buffers), 0 = the database's. When creating a
    // database it is stored in its header instead (isc_dpb_set_page_buffers), as the cache
    // of every later attachment; a server with a shared cache (SuperServer) heeds only that.
    int pageBuffers = 0;
    // Synchronous writes of the database file (a stored property; owner or SYSDBA only):
    // -1 leaves it as it is, 0 turns it off (scratch databases of tests and benchmarks), 1 on.
    int forcedWrites = -1;
};

// The embedded engine on a local file as SYSDBA (no login: the tools, the demo, the tests
// and the benchmarks that work on files of their own).
ConnectParams embeddedSysdba(const QString &path);

// "server:path" for a server name, "server/port:path" with a port; used by callers that
// hold server, port and path apart.
QString connectionString(const QString &server, const QString &path, int port = 0);

// True when `database` names a server (and so goes through its login check).
bool namesServer(const QString &database);

} // namespace db
