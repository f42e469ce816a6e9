// registration_bench: phones registering counts over keep-alive HTTP (updateTInvSetRegistrar)
// into a company made by the ERP's demo generator, beside the floor of the same registrations
// made in-process through the count registration rule (inventory::CountRegistrar, one
// transaction each, on connections kept open), in the same database and the same run.
//
//   registration_bench --firebird-state=<state.env> [--articles=100000] [--counts=100000]
//                      [--phones=64] [--rounds=4] [--repeats=0.02] [--seed=11]
//
// Each phone has its own token, keep-alive connection and REST session, and sends its share
// of the counts one after the other; a share `--repeats` of its calls is sent twice (a phone
// that lost the answer). The floor runs the same captures on as many threads into another
// warehouse of the company. Afterwards the sums of both warehouses are checked against the
// quantities sent: no count lost, none doubled, no count row made twice. The counts are sent
// in `--rounds` parts, each first over HTTP and then through the floor, so that other load
// on the machine weighs on both alike; the figures add the rounds up.
//
// run_with_firebird.sh <build dir> registration_bench starts a private Firebird server for it.
#include "loopback_bench.h"
#include "phone_registration.h"

#include "db/db.h"
#include "erp/erp.h"
#include "inventory/count_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::Clock;

const QString kUser = QStringLiteral("BENCH_CONTADOR");
const QString kPassword = QStringLiteral("Conteo.2026");

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Capture {
    QString key;
    int articleId = 0;
    QString location;
    QString responsible;
    int cents = 0;          // the quantity in hundredths
    int appId = 0;
    bool repeated = false;  // sent twice
};

QString quantityText(int cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

struct Figures {
    double wall = 0;
    long long registrations = 0;
    long long requests = 0;
    long long failures = 0;
    long long retries = 0;
    double p50 = 0, p99 = 0, max = 0;
};

Figures summarise(const std::vector<std::vector<double>> &latencies, double wall)
{
    const bench::Percentiles p = bench::percentiles(latencies);
    Figures f;
    f.wall = wall;
    f.requests = p.count;
    f.p50 = p.p50;
    f.p99 = p.p99;
    f.max = p.max;
    return f;
}

// The sums of a scope after a phase, and what they should be.
bool check(const db::Attachment &company, const char *phase, int warehouse, int branch,
           long long expectedCents, long long expectedCounts, bool withJournal)
{
    db::Transaction tr = company.startTransaction();
    const db::Params scope = {{QStringLiteral("A"), warehouse}, {QStringLiteral("S"), branch}};
    const auto cents = [&](const char *table) {
        return tr.queryOne(QStringLiteral("SELECT COALESCE(SUM(CONTEO1), 0) FROM %1 WHERE ALMACEN_ID = :A "
                                          "AND SUCURSAL_ID = :S").arg(QLatin1String(table)),
                           scope)[0].toDecimal(2).units();
    };
    const long long counted = cents("QDARVELO_INVENTARIO") + cents("QDARVELO_INEXISTENTES");
    const long long twice = tr.queryOne(QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT ARTICULO_ID, LOCALIZACION FROM QDARVELO_INVENTARIO "
        "WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S GROUP BY 1, 2 HAVING COUNT(*) > 1)"), scope)[0].toInt64();
    // The server registers one article at one location at a time; the bare rule of the
    // floor does not, so two of its threads may both make a count row (shown, not failed).
    bool ok = counted == expectedCents && (twice == 0 || !withJournal);
    std::printf("  %-8s counted %lld.%02lld of %lld.%02lld sent, count rows made twice: %lld",
                phase, counted / 100, counted % 100, expectedCents / 100, expectedCents % 100, twice);
    if (withJournal) {
        const long long journal = cents("QDARVELO_INVENTARIO_APP");
        const long long rows = tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_APP "
                                                          "WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S"),
                                           scope)[0].toInt64();
        ok = ok && journal == expectedCents && rows == expectedCounts;
        std::printf(", journal rows %lld of %lld", rows, expectedCounts);
    }
    std::printf(" -> %s\n", ok ? "ok" : "FAILED");
    tr.commit();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int articles = 100000;
    int counts = 100000;
    int phones = 64;
    int rounds = 4;
    double repeats = 0.02;
    unsigned seed = 11;
    QString statePath;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg.startsWith("--articles="))
            articles = arg.mid(11).toInt();
        else if (arg.startsWith("--counts="))
            counts = arg.mid(9).toInt();
        else if (arg.startsWith("--phones="))
            phones = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith("--repeats="))
            repeats = arg.mid(10).toDouble();
        else if (arg.startsWith("--seed="))
            seed = arg.mid(7).toUInt();
        else if (arg.startsWith("--firebird-state="))
            statePath = arg.mid(17);
    }
    const auto state = bench::readState(statePath);
    if (!state.count("FB_PORT") || !state.count("FB_PASSWORD")) {
        std::fprintf(stderr, "registration_bench needs --firebird-state (see run_with_firebird.sh)\n");
        return 2;
    }
    const int fbPort = state.at("FB_PORT").toInt();
    const QString sysdbaPassword = state.at("FB_PASSWORD");

    // The company: the demo generator's, made by the embedded engine, then served.
    QTemporaryDir folder(QDir::tempPath() + "/vi-regbench-XXXXXX");
    const QString data = folder.path() + "/datos";
    QDir().mkpath(data);
    const QString file = data + "/EMPRESA.FDB";
    erp::DemoSummary demo;
    {
        const auto t0 = Clock::now();
        db::Attachment att = erp::createCompanyDatabase(db::embeddedSysdba(file));
        erp::installModule(att);
        erp::DemoOptions options;
        options.articles = articles;
        options.branches = 0;
        options.warehousesPerBranch = 2;
        options.days = 5;
        options.seed = seed;
        demo = erp::DemoGenerator(options).fill(att);
        att.detach();
        std::printf("company: %d articles, %d keys, %lld rows, made in %.1f s\n", demo.articles, demo.keys,
                    (long long)demo.rows, seconds(t0));
    }
    db::ConnectParams sysdba;
    sysdba.database = db::connectionString("localhost", file, fbPort);
    sysdba.user = QStringLiteral("SYSDBA");
    sysdba.password = sysdbaPassword;
    db::Attachment company = db::Attachment::attach(sysdba);
    const int branch = erp::kHeadOfficeBranchId;
    const int httpWarehouse = demo.warehouseIds.value(0);
    const int floorWarehouse = demo.warehouseIds.value(1);
    std::vector<Capture> captures;
    {
        db::Transaction tr = company.startTransaction();
        tr.executeRaw(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(kUser, kPassword));
        tr.commit();
        tr = company.startTransaction();
        erp::grantUserRole(tr, kUser);
        // Both scopes start empty, closed door, without presentations (each quantity counts as sent).
        for (int w : {httpWarehouse, floorWarehouse}) {
            const db::Params scope = {{QStringLiteral("A"), w}, {QStringLiteral("S"), branch}};
            for (const char *table : {"QDARVELO_PRESENTACIONES", "QDARVELO_EVENTOS", "QDARVELO_INVENTARIO",
                                      "QDARVELO_INEXISTENTES", "QDARVELO_INVENTARIO_APP"})
                tr.execute(QStringLiteral("DELETE FROM %1 WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S")
                               .arg(QLatin1String(table)), scope);
            tr.execute(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, ES_PUERTA_ABIERTA, "
                                      "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', CURRENT_TIMESTAMP, 'N', :A, :S)"),
                       scope);
        }
        std::vector<std::pair<QString, int>> keys;
        for (const db::Row &r : tr.query(QStringLiteral("SELECT CLAVE_ARTICULO, ARTICULO_ID FROM CLAVES_ARTICULOS")))
            keys.emplace_back(r[0].toString(), r[1].toInt());
        tr.commit();
        // The captures: any key of the company (3 in 100 unknown), nine locations.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> anyKey(0, keys.size() - 1);
        std::uniform_int_distribution<int> loc(1, 9), cents(1, 2000), unknown(0, 99);
        std::bernoulli_distribution twice(repeats);
        captures.resize(size_t(counts));
        for (int i = 0; i < counts; ++i) {
            Capture &c = captures[size_t(i)];
            if (unknown(rng) < 3) {
                c.key = QStringLiteral("NX-%1").arg(rng() % 5000);
            } else {
                const auto &k = keys[anyKey(rng)];
                c.key = k.first;
                c.articleId = k.second;
            }
            c.location = QStringLiteral("A%1").arg(loc(rng));
            c.responsible = QStringLiteral("R%1").arg(i % phones % 100, 2, 10, QLatin1Char('0'));
            c.cents = cents(rng) * 5;   // up to 100.00, in steps of 0.05
            c.appId = i / phones + 1;
            c.repeated = twice(rng);
        }
    }
    long long sentCents = 0;
    for (const Capture &c : captures)
        sentCents += c.cents;

    // The server from a folder of its own.
    const int port = bench::freePort();
    bench::writeFile(folder.path() + "/puerto.txt", QByteArray::number(port));
    bench::writeFile(folder.path() + "/Conexion.ini", bench::conexionIni(fbPort, data, sysdbaPassword));
    const std::unique_ptr<server::TfmPrincipal> form = bench::startServer(folder.path());
    if (!form)
        return 1;

    // The captures of one round sent by one phone (or floor thread): its share, in order.
    auto slice = [&](int round, int phone) {
        const size_t from = captures.size() * size_t(round) / size_t(rounds);
        const size_t to = captures.size() * size_t(round + 1) / size_t(rounds);
        std::vector<const Capture *> mine;
        for (size_t i = from + size_t(phone); i < to; i += size_t(phones))
            mine.push_back(&captures[i]);
        return mine;
    };
    // Runs `work(thread)` on `phones` threads started together; the wall time.
    auto together = [&](const std::function<void(int)> &work) {
        return bench::runTogether(phones, {}, [&](int p, Clock::time_point) { work(p); });
    };

    std::vector<std::vector<double>> httpLatencies(static_cast<size_t>(phones));
    std::vector<std::vector<double>> floorLatencies(static_cast<size_t>(phones));
    std::atomic<long long> httpFailures{0}, floorFailures{0}, floorRetries{0};
    double httpWall = 0, floorWall = 0;

    // The phones over HTTP: a keep-alive connection and a REST session each.
    auto httpRound = [&](int round) {
        return together([&](int p) {
            bench::SessionClient c(port, 120);
            const auto registered = [](const std::string &body) { return body == "Registrado"; };
            const std::string prefix = "/Norva/VTS/Metodo/TInvSetRegistrar/EMPRESA.FDB/" + kUser.toStdString() +
                                       "/" + kPassword.toStdString() + "/PHONE-" + std::to_string(p) + "/";
            for (const Capture *cap : slice(round, p)) {
                const std::string target =
                    prefix + cap->location.toStdString() + "/" + cap->responsible.toStdString() + "/N/1/" +
                    QUrl::toPercentEncoding(cap->key).toStdString() + "/" + quantityText(cap->cents).toStdString() +
                    "//16-12-2026%2010:00:00/" + std::to_string(httpWarehouse) + "/" + std::to_string(cap->appId) +
                    "/" + std::to_string(cap->articleId) + "/N/SIN_LOTE";
                for (int send = 0; send < (cap->repeated ? 2 : 1); ++send) {
                    const auto t0 = Clock::now();
                    std::string failure;
                    const bool ok = c.post(target, registered, &failure);
                    httpLatencies[size_t(p)].push_back(bench::microsecondsSince(t0));
                    if (!ok && httpFailures++ < 5)
                        std::fprintf(stderr, "phone %d: %s\n", p, failure.c_str());
                }
            }
        });
    };

    // The floor: the same captures through the rule core, on connections kept open that keep
    // their prepared statements, one transaction each, into the other warehouse.
    db::ConnectParams user = sysdba;
    user.user = kUser;
    user.password = kPassword;
    user.role = QString::fromLatin1(erp::kUserRole);
    user.charset = QStringLiteral("ISO8859_1");
    std::vector<db::Attachment> floorConnections(static_cast<size_t>(phones));
    for (db::Attachment &a : floorConnections) {
        a = db::Attachment::attach(user);
        a.keepPreparedStatements(64);   // as the server's kept connections do
    }
    auto floorRound = [&](int round) {
        return together([&](int p) {
            db::Attachment &att = floorConnections[size_t(p)];
            for (const Capture *cap : slice(round, p)) {
                const inventory::Capture capture{cap->key, quantityText(cap->cents), QStringLiteral("1"),
                                                 cap->location, cap->responsible, QString(), QString(),
                                                 QString(), QStringLiteral("16/12/2026 10:00:00")};
                const auto t0 = Clock::now();
                for (int attempt = 1;; ++attempt) {
                    db::Transaction tr = att.startTransaction();
                    try {
                        inventory::CountRegistrar rule(tr, inventory::Scope{floorWarehouse, branch},
                                                       inventory::phonePolicy(kUser));
                        if (!rule.registerCount(capture).registered())
                            ++floorFailures;
                        tr.commit();
                        break;
                    } catch (const db::Error &e) {
                        tr.rollbackIfActive();
                        if ((db::isUpdateConflict(e) || db::isUniqueViolation(e)) && attempt < 5) {
                            ++floorRetries;
                            continue;
                        }
                        if (floorFailures++ < 5)
                            std::fprintf(stderr, "floor: %s\n", e.text().toLocal8Bit().constData());
                        break;
                    }
                }
                floorLatencies[size_t(p)].push_back(bench::microsecondsSince(t0));
            }
        });
    };

    // Rounds alternate, so that whatever else loads the machine weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        httpWall += httpRound(round);
        floorWall += floorRound(round);
        std::printf("round %d of %d done\n", round + 1, rounds);
    }
    for (db::Attachment &a : floorConnections)
        a.detach();
    Figures http = summarise(httpLatencies, httpWall);
    http.failures = httpFailures;
    http.registrations = counts;
    Figures floor = summarise(floorLatencies, floorWall);
    floor.failures = floorFailures;
    floor.retries = floorRetries;
    floor.registrations = counts;

    std::printf("%d phones, %d counts (%lld requests with the repeats), %d articles; latency in microseconds\n",
                phones, counts, http.requests, demo.articles);
    std::printf("%-22s %10s %10s %9s %9s %9s %8s\n", "scenario", "counts/s", "requests/s", "p50", "p99", "max",
                "failed");
    auto row = [](const char *name, const Figures &f) {
        std::printf("%-22s %10.0f %10.0f %9.0f %9.0f %9.0f %8lld\n", name, double(f.registrations) / f.wall,
                    double(f.requests) / f.wall, f.p50, f.p99, f.max, f.failures);
    };
    row("HTTP TInvSetRegistrar", http);
    row("floor: rule in-process", floor);
    std::printf("HTTP / floor: %.2fx (counts per second); floor retries after conflicts: %lld\n",
                (double(http.registrations) / http.wall) / (double(floor.registrations) / floor.wall), floor.retries);
    const bool ok = check(company, "HTTP", httpWarehouse, branch, sentCents, counts, true) &&
                    check(company, "floor", floorWarehouse, branch, sentCents, counts, false);
    company.detach();
    return ok && http.failures == 0 && floor.failures == 0 ? 0 : 1;
}
