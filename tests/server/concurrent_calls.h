#pragma once
// Helpers of the tests that make calls meet in the database: waiting until other
// connections' statements are held by a lock, and a second server program on the same
// company (a process of its own, so that nothing of the first server's memory is shared).
#include "count_app_fixture.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace servertest {

// POST of a target to the server on `port` through a client of its own (for calls made
// from several threads at once); the body.
QString postTo(int port, const std::string &target);

// Waits (30 s at most) until `count` statements of other connections whose text starts with
// `sqlStart` are running on the company (held by a lock). False when they never are.
bool waitForRunningStatements(const CountAppCompany &company, const QString &sqlStart, int count);

// The server program copied into a folder of its own with the Conexion.ini of `company`,
// started, and answering on its port.
class ServerProcess {
public:
    explicit ServerProcess(const CountAppCompany &company);
    ~ServerProcess();
    bool started() const { return m_started; }
    int port() const { return m_port; }

private:
    QString m_folder;
    int m_port = 0;
    QProcess m_process;
    bool m_started = false;
};

} // namespace servertest
