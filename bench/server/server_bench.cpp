// server_bench: requests per second and latency of updateVerificaRed, updateValidaUsuario
// and the labels app's article query (updateEtiqGetArticulos, with its picture from the
// image cache) and label picture (updateEtiqGetTicket, the demo's shelf label rendered)
// under 1, 8 and 64 concurrent keep-alive clients on loopback, beside a bare cpp-httplib
// server answering a constant "Ok" (the HTTP floor) in the same run.
//
//   server_bench [--seconds=S] [--rounds=R] [--clients=1,8,64]
//                [--only=floor|VerificaRed|ValidaUsuario|EtiqGetArticulos|EtiqGetTicket]
//                [--firebird-state=<state.env>]
//
// The scenarios with a database need a Firebird server: --firebird-state names the state file
// that scripts/firebird-private-server.sh writes (run_with_firebird.sh <build dir>
// server_bench does all of it). The labels company is the ERP demo generator's.
#include "loopback_bench.h"

#include "db/db.h"
#include "erp/erp.h"
#include "erp/label_templates.h"

#include <QGuiApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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
Result run(int port, const std::string &target, const std::string &expected, int clients,
           double seconds)
{
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<std::unique_ptr<bench::SessionClient>> connections(static_cast<size_t>(clients));
    std::atomic<long long> failures{0};
    const auto accepted = [&](const std::string &body) {
        return body.compare(0, expected.size(), expected) == 0;
    };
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

// The median of several rounds: requests per second, latencies, and the ratio to the floor
// measured in the round just before (rounds alternate, so that the load of the machine
// weighs on both alike).
struct Summary {
    std::vector<Result> rounds;
    std::vector<double> ratios;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char *name, int clients, const Summary &s)
{
    std::vector<double> rps, p50, p99;
    long long failures = 0;
    for (const Result &r : s.rounds) {
        rps.push_back(r.perSecond);
        p50.push_back(r.p50us);
        p99.push_back(r.p99us);
        failures += r.failures;
    }
    std::printf("%-16s %7d %10.0f %9.0f %9.0f %8lld", name, clients, median(rps), median(p50),
                median(p99), failures);
    if (s.ratios.empty())
        std::printf("        -\n");
    else
        std::printf(" %7.2fx\n", median(s.ratios));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // The labels are painted with Qt's fonts: a GUI application on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    double seconds = 5;   // per scenario and client count, split into rounds
    int rounds = 5;
    std::vector<int> clientCounts = {1, 8, 64};
    QString statePath;
    QString only;   // "floor", "VerificaRed" or "ValidaUsuario": that scenario alone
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

    // The floor: the library's own server, the same keep-alive settings, a constant answer.
    httplib::Server floorServer;
    const size_t maxClients = size_t(*std::max_element(clientCounts.begin(), clientCounts.end()));
    floorServer.new_task_queue = [maxClients] { return new httplib::ThreadPool(maxClients + 8); };
    floorServer.set_keep_alive_max_count(1000);
    floorServer.set_keep_alive_timeout(5);
    floorServer.set_tcp_nodelay(true);
    floorServer.Post(".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("Ok", "text/plain; charset=UTF-8");
    });
    const int floorPort = bench::freePort();
    floorServer.bind_to_port("127.0.0.1", floorPort);
    std::thread floorThread([&] { floorServer.listen_after_bind(); });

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
    if (!form) {
        floorServer.stop();
        floorThread.join();
        return 1;
    }

    std::printf("loopback; %d alternating rounds of %g s per row, medians; latency in microseconds;\n"
                "vs = requests/s over the floor's in the same round\n",
                rounds, seconds / rounds);
    std::printf("%-16s %7s %10s %9s %9s %8s %8s\n", "scenario", "clients", "req/s", "p50", "p99",
                "failed", "vs");
    const std::string verifica = "/Norva/VTS/Metodo/VerificaRed/1002/Arvelo";
    const std::string valida = "/Norva/VTS/Metodo/ValidaUsuario/EMPRESA.FDB/BENCH_MOVIL/Bench.2026";
    const auto labelsTarget = [&](const char *method, const std::string &rest) {
        return "/Norva/VTS/Metodo/" + std::string(method) + "/ETIQUETAS.FDB/SYSDBA/" +
               QUrl::toPercentEncoding(fbPassword).toStdString() + rest;
    };
    const std::string articulos =
        labels ? labelsTarget("EtiqGetArticulos", "/" + labels->key + "/") : std::string();
    const std::string ticket =
        labels ? labelsTarget("EtiqGetTicket", "/" + labels->key + "/" + std::to_string(labels->shelfFormat))
               : std::string();
    auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    const double perRound = seconds / rounds;
    for (int clients : clientCounts) {
        Summary floor, verificaRed, validaUsuario, etiqArticulos, etiqTicket;
        for (int round = 0; round < rounds; ++round) {
            double floorRate = 0;
            if (wanted("floor")) {
                floor.rounds.push_back(run(floorPort, verifica, "Ok", clients, perRound));
                floorRate = floor.rounds.back().perSecond;
            }
            // One round of a scenario of our server, with its ratio to this round's floor.
            const auto scenario = [&](bool enabled, const char *name, Summary &summary,
                                      const std::string &target, const std::string &expected) {
                if (!enabled || !wanted(name))
                    return;
                summary.rounds.push_back(run(port, target, expected, clients, perRound));
                if (floorRate > 0)
                    summary.ratios.push_back(summary.rounds.back().perSecond / floorRate);
            };
            scenario(true, "VerificaRed", verificaRed, verifica, "Ok");
            scenario(withLogin, "ValidaUsuario", validaUsuario, valida, "Conectado");
            scenario(labels.has_value(), "EtiqGetArticulos", etiqArticulos, articulos, "<Articulos>");
            scenario(labels.has_value(), "EtiqGetTicket", etiqTicket, ticket, "Ok_XSPX_/9j/");
        }
        if (!floor.rounds.empty())
            print("httplib floor", clients, floor);
        if (!verificaRed.rounds.empty())
            print("VerificaRed", clients, verificaRed);
        if (!validaUsuario.rounds.empty())
            print("ValidaUsuario", clients, validaUsuario);
        if (!etiqArticulos.rounds.empty())
            print("EtiqGetArticulos", clients, etiqArticulos);
        if (!etiqTicket.rounds.empty())
            print("EtiqGetTicket", clients, etiqTicket);
    }
    if (!withLogin)
        std::printf("(ValidaUsuario skipped: no --firebird-state)\n");

    floorServer.stop();
    floorThread.join();
    return 0;
}
