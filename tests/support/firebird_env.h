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

// A Firebird server of the test's own, for a test that stops and starts its server (the
// run's private server is shared by the test processes running at the same time): its own
// folder, free loopback port and SYSDBA password, started like the run's private server and
// stopped with the object.
class OwnServer {
public:
    OwnServer();                  // starts it; available() tells whether it did
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    bool available() const { return m_port > 0; }
    // Stops the server; start() brings it back on the same port with the same logins.
    bool stop();
    bool start();
    db::ConnectParams sysdba(const QString &path) const;

private:
    bool run(const QStringList &arguments);
    QString m_folder;
    int m_port = 0;
    QString m_password;
};

} // namespace testenv
