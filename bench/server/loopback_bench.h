#pragma once
// What the server benchmarks share: a program folder served on a free loopback port, the state
// of the private Firebird server that the run script starts, phones as keep-alive clients that
// keep their REST session, threads released together, and latency percentiles.
#include "startup_form.h"

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// A free TCP port on 127.0.0.1 (bound once by the kernel's choice, then released).
int freePort();

void writeFile(const QString &path, const QByteArray &bytes);

// The KEY=value lines of the state file of scripts/firebird-private-server.sh (empty when
// there is none).
std::map<QString, QString> readState(const QString &path);

// Conexion.ini for a local company file EMPRESA.FDB in `dataFolder` on the Firebird server of
// `firebirdPort`, as SYSDBA.
QByteArray conexionIni(int firebirdPort, const QString &dataFolder, const QString &sysdbaPassword);

// The server started from `folder` (puerto.txt already written) on 127.0.0.1; null, after
// printing its log, when it did not start.
std::unique_ptr<server::TfmPrincipal> startServer(const QString &folder);

// One phone's connection to the server on loopback: kept alive, targets sent as written, and
// the REST session (the Pragma of the first accepted answer) sent with every later call, as
// the apps do.
class SessionClient {
public:
    SessionClient(int port, int readTimeoutSeconds);

    // POSTs `target` with an empty body. True when the answer has status 200 and
    // `accepted(body)`; otherwise `failure`, when given, gets the body or "no answer".
    bool post(const std::string &target, const std::function<bool(const std::string &)> &accepted,
              std::string *failure = nullptr);

private:
    httplib::Client m_client;
    httplib::Headers m_headers;
};

// Runs `work(i, released)` on `threads` threads: each first runs `prepare(i)` (when given),
// then all are released together, `released` being that moment. The wall time in seconds
// from the release until the last one ended.
double runTogether(int threads, const std::function<void(int)> &prepare,
                   const std::function<void(int, Clock::time_point)> &work);

inline double microsecondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// The latencies of all threads together.
struct Percentiles {
    long long count = 0;
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};
Percentiles percentiles(const std::vector<std::vector<double>> &perThread);

} // namespace bench
