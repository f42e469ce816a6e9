#include "loopback_bench.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace bench {

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

std::map<QString, QString> readState(const QString &path)
{
    std::map<QString, QString> state;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return state;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const int eq = line.indexOf('=');
        if (eq > 0)
            state[line.left(eq)] = line.mid(eq + 1);
    }
    return state;
}

QByteArray conexionIni(int firebirdPort, const QString &dataFolder, const QString &sysdbaPassword)
{
    return QStringLiteral("[CONEXION]\r\nLR=L\r\nPUERTO_BD=%1\r\nDATOS=%2/\r\nEMPRESA=EMPRESA.FDB\r\n"
                          "USUARIO=SYSDBA\r\nPASSWD=%3\r\n")
        .arg(firebirdPort)
        .arg(dataFolder, sysdbaPassword)
        .toUtf8();
}

std::unique_ptr<server::TfmPrincipal> startServer(const QString &folder)
{
    server::StartupOptions options;
    options.folder = folder;
    options.listener.host = "127.0.0.1";
    auto form = std::make_unique<server::TfmPrincipal>(options);
    if (!form->started()) {
        std::fprintf(stderr, "%s\n", form->Memo1.join('\n').toLocal8Bit().constData());
        return nullptr;
    }
    return form;
}

SessionClient::SessionClient(int port, int readTimeoutSeconds)
    : m_client("127.0.0.1", port)
{
    m_client.set_keep_alive(true);
    m_client.set_url_encode(false);
    m_client.set_tcp_nodelay(true);
    m_client.set_read_timeout(readTimeoutSeconds, 0);
}

bool SessionClient::post(const std::string &target,
                         const std::function<bool(const std::string &)> &accepted, std::string *failure)
{
    auto r = m_client.Post(target.c_str(), m_headers, std::string(), "text/plain");
    if (!r || r->status != 200 || !accepted(r->body)) {
        if (failure)
            *failure = r ? r->body : std::string("no answer");
        return false;
    }
    if (m_headers.empty() && r->has_header("Pragma")) {
        const std::string pragma = r->get_header_value("Pragma");
        m_headers.emplace("Pragma", pragma.substr(0, pragma.find(',')));
    }
    return true;
}

double runTogether(int threads, const std::function<void(int)> &prepare,
                   const std::function<void(int, Clock::time_point)> &work)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point released;
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&, i] {
            if (prepare)
                prepare(i);
            ++ready;
            while (!go)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            work(i, released);
        });
    while (ready < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    released = Clock::now();
    go = true;
    for (auto &t : running)
        t.join();
    return std::chrono::duration<double>(Clock::now() - released).count();
}

Percentiles percentiles(const std::vector<std::vector<double>> &perThread)
{
    std::vector<double> all;
    for (const auto &v : perThread)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    Percentiles p;
    p.count = (long long)all.size();
    if (!all.empty()) {
        p.p50 = all[all.size() / 2];
        p.p99 = all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))];
        p.max = all.back();
    }
    return p;
}

} // namespace bench
