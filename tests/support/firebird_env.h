#pragma once
// Where tests get their Firebird databases: the embedded engine for tests whose subject is
// not a login, and the private server that the test command starts on loopback for logins,
// roles, remote paths and several processes.
#include "db/connect_params.h"

#include <QString>

namespace testenv {

// A fresh folder under the build's scratch area, removed at process exit.
QString scratchFolder();

// Embedded-engine parameters for a database file (SYSDBA, no password needed).
db::ConnectParams embedded(const QString &path);

// The private server started for this test run; available() is false when the run has
// none (tests that need it skip).
struct PrivateServer {
    static bool available();
    static int port();
    static QString sysdbaPassword();
    // "localhost/<port>:<path>"
    static QString connectionString(const QString &path);
    static db::ConnectParams sysdba(const QString &path);
    // Creates or updates a login on the server's security database.
    static void addUser(const QString &user, const QString &password);
};

} // namespace testenv
