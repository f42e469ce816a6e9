// server_bench: requests per second and latency of updateVerificaRed, updateValidaUsuario
// and the labels app's article query (updateEtiqGetArticulos, with its picture from the
// image cache) and label picture (updateEtiqGetTicket, the demo's shelf label rendered)
// under 1, 8 and 64 concurrent keep-alive clients on loopback, beside two servers answering a
// constant "Ok" in the same run: our own listener (server::HttpListener, the front's floor:
// what is left is the web module and the method) and a plain HTTP server on raw sockets, one
// thread per connection (the limit of HTTP on loopback). The sides take turns at going first
// (bench/support/paired_runs.h); each ratio is the median of the per-round ratios, with their
// minimum and maximum.
//
//   server_bench [--seconds=S] [--rounds=R] [--clients=1,8,64]
//                [--only=floor|VerificaRed|ValidaUsuario|EtiqGetArticulos|EtiqGetTicket]
//                [--firebird-state=<state.env>]
//
// The scenarios with a database need a Firebird server: --firebird-state names the state file
// that scripts/firebird-private-server.sh writes (run_with_firebird.sh <build dir>
// server_bench does all of it). The labels company is the ERP demo generator's.
#include "http_listener.h"
#include "loopback_bench.h"
#include "paired_runs.h"

#include "db/db.h"
#include "erp/erp.h"
#include "erp/label_templates.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using bench::Clock;

struct Result {
    double perSecond = 0;
    double p50us = 0;
    double p99us = 0;
    long long requests = 0;
    long long failures = 0;
};

// `clients` threads, each with its own kept-alive connection, sending `target` with POST
// for `seconds`; a client keeps its REST session as the apps do.
Result run(int port, const std::string &target, const std::string &expected, int clients, double seconds)
{
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<std::unique_ptr<bench::SessionClient>> connections(static_cast<size_t>(clients));
    std::atomic<long long> failures{0};
    const auto accepted = [&](const std::string &body) { return body.compare(0, expected.size(), expected) == 0; };
    const double elapsed = bench::runTogether(
        clients,
        [&](int i) {
            connections[size_t(i)] = std::make_unique<bench::SessionClient>(port, 60);
            for (int w = 0; w < 3; ++w)
                connections[size_t(i)]->post(target, accepted);
        },
        [&](int i, Clock::time_point released) {
            const auto deadline =
                released + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            bench::SessionClient &c = *connections[size_t(i)];
            auto &mine = latencies[size_t(i)];
            mine.reserve(200000);
            while (Clock::now() < deadline) {
                const auto t0 = Clock::now();
                if (!c.post(target, accepted))
                    ++failures;
                mine.push_back(bench::microsecondsSince(t0));
            }
        });

    const bench::Percentiles p = bench::percentiles(latencies);
    Result r;
    r.requests = p.count;
    r.failures = failures;
    r.perSecond = double(p.count) / elapsed;
    r.p50us = p.p50;
    r.p99us = p.p99;
    return r;
}

// A company database on the Firebird server with the ERP's role granted to an app user.
bool prepareCompany(const QString &data, int fbPort, const QString &sysdbaPassword)
{
    try {
        db::ConnectParams p;
        p.database = db::connectionString("localhost", data + "/EMPRESA.FDB", fbPort);
        p.user = "SYSDBA";
        p.password = sysdbaPassword;
        db::Attachment att = db::Attachment::create(p);
        db::Transaction tr = att.startTransaction();
        tr.executeRaw("CREATE OR ALTER USER BENCH_MOVIL PASSWORD 'Bench.2026' USING PLUGIN Srp");
        tr.commit();
        tr = att.startTransaction();
        tr.executeRaw("CREATE ROLE USUARIO_VENTRAGO");
        tr.commit();
        tr = att.startTransaction();
        tr.executeRaw("GRANT USUARIO_VENTRAGO TO BENCH_MOVIL");
        tr.commit();
        att.detach();
        return true;
    } catch (const db::Error &e) {
        std::fprintf(stderr, "Firebird: %s\n", e.text().toLocal8Bit().constData());
        return false;
    }
}

// The labels company: the demo generator's data with the labels module's rows and the demo's
// label templates, an article with a picture and the shelf label's format.
struct LabelsCompany {
    std::string key;
    int shelfFormat = 0;
};

std::optional<LabelsCompany> prepareLabelsCompany(const QString &data)
{
    try {
        db::Attachment att = erp::createCompanyDatabase(db::embeddedSysdba(data + "/ETIQUETAS.FDB"));
        erp::DemoOptions options;
        options.articles = 2000;
        options.branches = 0;
        options.days = 5;
        options.pictures = 20;
        options.labelTemplatesFolder = data + "/Etiquetas";
        erp::DemoGenerator(options).fill(att);
        erp::writeLabelTemplates(options.labelTemplatesFolder);
        db::Transaction tr = att.startTransaction();
        LabelsCompany c;
        c.key = tr.queryOne("SELECT FIRST 1 C.CLAVE_ARTICULO FROM IMAGENES_ARTICULOS I "
                            "JOIN CLAVES_ARTICULOS C ON C.ARTICULO_ID = I.ARTICULO_ID "
                            "AND C.ROL_CLAVE_ART_ID = 17 ORDER BY I.ARTICULO_ID")[0]
                    .toString()
                    .toStdString();
        c.shelfFormat = tr.queryOne(QStringLiteral("SELECT FORMA_NO_ALPASO_ID FROM QDETIQ_FORMA_NO_ALPASO "
                                                   "WHERE FORMA = :F"),
                                    {{QStringLiteral("F"), QString::fromLatin1(erp::kShelfLabelTemplate)}})[0]
                            .toInt();
        tr.commit();
        att.detach();
        return c;
    } catch (const db::Error &e) {
        std::fprintf(stderr, "labels company: %s\n", e.text().toLocal8Bit().constData());
        return std::nullopt;
    }
}

// The limit: HTTP/1.1 on raw sockets, a thread per connection, every request (its head and
// any body by Content-Length) answered with the same constant bytes.
class RawServer {
public:
    explicit RawServer(int port)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, SOMAXCONN) != 0)
            std::fprintf(stderr, "raw server: cannot listen on %d\n", port);
        m_accept = std::thread([this] { acceptLoop(); });
    }
    ~RawServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accept.join();
        {
            const std::lock_guard lock(m_mutex);
            for (int fd : m_connections)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &t : m_threads)
            t.join();
    }
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

private:
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            const std::lock_guard lock(m_mutex);
            m_connections.push_back(fd);
            m_threads.emplace_back([fd] { serve(fd); });
        }
    }

    static void serve(int fd)
    {
        static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                                          "Content-Length: 2\r\nKeep-Alive: timeout=5, max=1000\r\n\r\nOk";
        std::string in;
        char buffer[16384];
        for (;;) {
            const std::size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                in.append(buffer, std::size_t(n));
                continue;
            }
            std::size_t body = 0;
            for (const char *name : {"\r\nContent-Length:", "\r\ncontent-length:"})
                if (const std::size_t at = in.find(name); at != std::string::npos && at < end)
                    body = std::strtoul(in.c_str() + at + std::strlen(name), nullptr, 10);
            if (in.size() < end + 4 + body) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                in.append(buffer, std::size_t(n));
                continue;
            }
            in.erase(0, end + 4 + body);
            if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
                break;
        }
        ::close(fd);
    }

    int m_listen = -1;
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
};

// The medians of a side's rounds (requests per second come from the paired runs).
void printLatencies(const char *name, int clients, const std::vector<Result> &rounds)
{
    std::vector<double> p50, p99;
    long long failures = 0;
    for (const Result &r : rounds) {
        p50.push_back(r.p50us);
        p99.push_back(r.p99us);
        failures += r.failures;
    }
    std::printf("  %-34s %7d clients: p50 %7.0f us, p99 %7.0f us, %lld failed\n", name, clients, bench::median(p50),
                bench::median(p99), failures);
}

} // namespace

int main(int argc, char *argv[])
{
    // The labels are painted with Qt's fonts: a GUI application on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    double seconds = 5; // per scenario and client count, split into rounds
    int rounds = 5;
    std::vector<int> clientCounts = {1, 8, 64};
    QString statePath;
    QString only; // a scenario of our server alone beside the floor and the limit ("floor": none)
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg.startsWith("--seconds="))
            seconds = arg.mid(10).toDouble();
        else if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith("--clients=")) {
            clientCounts.clear();
            for (const QString &n : arg.mid(10).split(','))
                clientCounts.push_back(n.toInt());
        } else if (arg.startsWith("--only="))
            only = arg.mid(7);
        else if (arg.startsWith("--firebird-state="))
            statePath = arg.mid(17);
    }

    // The floor: our listener, with its options as the server sets them, answering a constant;
    // the limit: raw sockets.
    server::ListenerOptions listenerOptions;
    listenerOptions.host = "127.0.0.1";
    server::HttpListener floorServer(
        [](const server::WebRequest &) {
            server::WebResponse r;
            r.contentType = "text/plain; charset=UTF-8";
            r.body = "Ok";
            return r;
        },
        listenerOptions);
    const int floorPort = bench::freePort();
    QString listenError;
    if (!floorServer.start(floorPort, &listenError)) {
        std::fprintf(stderr, "floor: %s\n", qPrintable(listenError));
        return 1;
    }
    const int limitPort = bench::freePort();
    const RawServer limitServer(limitPort);

    // Our server from a folder of its own.
    QTemporaryDir folder;
    const int port = bench::freePort();
    bench::writeFile(folder.path() + "/puerto.txt", QByteArray::number(port));
    bool withLogin = false;
    std::optional<LabelsCompany> labels;
    QString fbPassword;
    if (!statePath.isEmpty()) {
        const auto state = bench::readState(statePath);
        const int fbPort = state.count("FB_PORT") ? state.at("FB_PORT").toInt() : 0;
        const QString password = state.count("FB_PASSWORD") ? state.at("FB_PASSWORD") : QString();
        const QString data = folder.path() + "/datos";
        QDir().mkpath(data);
        if (fbPort > 0 && prepareCompany(data, fbPort, password)) {
            bench::writeFile(folder.path() + "/Conexion.ini", bench::conexionIni(fbPort, data, password));
            withLogin = true;
            fbPassword = password;
            labels = prepareLabelsCompany(data);
        }
    }
    const std::unique_ptr<server::TfmPrincipal> form = bench::startServer(folder.path());
    if (!form)
        return 1;

    std::printf("loopback; %d rounds of %g s per side, the order rotating; requests per second,\n"
                "medians; latency in microseconds\n",
                rounds, seconds / rounds);
    const std::string verifica = "/Norva/VTS/Metodo/VerificaRed/1002/Arvelo";
    const std::string valida = "/Norva/VTS/Metodo/ValidaUsuario/EMPRESA.FDB/BENCH_MOVIL/Bench.2026";
    const auto labelsTarget = [&](const char *method, const std::string &rest) {
        return "/Norva/VTS/Metodo/" + std::string(method) + "/ETIQUETAS.FDB/SYSDBA/" +
               QUrl::toPercentEncoding(fbPassword).toStdString() + rest;
    };
    const std::string articulos = labels ? labelsTarget("EtiqGetArticulos", "/" + labels->key + "/") : std::string();
    const std::string ticket =
        labels ? labelsTarget("EtiqGetTicket", "/" + labels->key + "/" + std::to_string(labels->shelfFormat))
               : std::string();
    auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    struct Scenario {
        const char *name;
        int port;
        std::string target;
        std::string expected;
    };
    // The limit and the floor first: every scenario is compared with both.
    std::vector<Scenario> scenarios = {{"limit: raw sockets", limitPort, verifica, "Ok"},
                                       {"floor: our listener, constant", floorPort, verifica, "Ok"}};
    for (const Scenario &s :
         std::initializer_list<Scenario>{{"VerificaRed", port, verifica, "Ok"},
                                         {"ValidaUsuario", withLogin ? port : 0, valida, "Conectado"},
                                         {"EtiqGetArticulos", labels ? port : 0, articulos, "<Articulos>"},
                                         {"EtiqGetTicket", labels ? port : 0, ticket, "Ok_XSPX_/9j/"}})
        if (s.port != 0 && wanted(s.name))
            scenarios.push_back(s);
    const double perRound = seconds / rounds;
    for (int clients : clientCounts) {
        std::vector<std::vector<Result>> results(scenarios.size());
        std::vector<bench::Side> sides;
        for (std::size_t i = 0; i < scenarios.size(); ++i)
            sides.push_back({scenarios[i].name, [&, i](int) {
                                 const Scenario &s = scenarios[i];
                                 results[i].push_back(run(s.port, s.target, s.expected, clients, perRound));
                                 return results[i].back().perSecond;
                             }});
        std::printf("\n%d clients\n", clients);
        const bench::PairedRuns runs(rounds, sides);
        for (std::size_t i = 0; i < scenarios.size(); ++i)
            std::printf("  %-34s %12.0f req/s (median of %d)\n", scenarios[i].name, runs.median(i), rounds);
        runs.printRatio(1, 0);
        for (std::size_t i = 2; i < scenarios.size(); ++i) {
            runs.printRatio(i, 1);
            runs.printRatio(i, 0);
        }
        for (std::size_t i = 0; i < scenarios.size(); ++i)
            printLatencies(scenarios[i].name, clients, results[i]);
    }
    if (!withLogin)
        std::printf("(ValidaUsuario skipped: no --firebird-state)\n");

    return 0;
}
