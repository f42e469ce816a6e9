// registration_bench: phones registering counts (updateTInvSetRegistrar) into a company made by
// the ERP's demo generator, three ways, each from a fresh copy of the same database at the same
// attach path:
//   - the path: phones over keep-alive HTTP to the server;
//   - the floor: the server's method called in-process on as many threads (gate, pool, locks,
//     rule and journal, without the HTTP front);
//   - the engine's limit: the same reads and writes of each call sent as one EXECUTE BLOCK in
//     one transaction, on connections kept open.
//
//   registration_bench --firebird-state=<state.env> [--articles=100000] [--counts=100000]
//                      [--phones=64] [--pairs=3] [--repeats=0.02] [--seed=11] [--forced-writes=0]
//
// Each phone has its own token, keep-alive connection and REST session, and sends its share
// of the counts one after the other; a share `--repeats` of its calls is sent twice (a phone
// that lost the answer). Every side runs all the counts `--pairs` times, the sides taking
// turns at going first; the figures are medians and the ratios the median of each pair's
// ratio with its minimum and maximum. After each run the sums are checked against the
// quantities sent: no count lost, none doubled, no count row made twice (the limit takes no
// locks, so its rows made twice are shown, not failed). `--forced-writes=1` makes every
// commit wait for the disk, as a production database does.
//
// run_with_firebird.sh <build dir> registration_bench starts a private Firebird server for it.
#include "loopback_bench.h"
#include "metodo.h"
#include "paired_runs.h"
#include "server_context.h"

#include "db/db.h"
#include "erp/erp.h"
#include "db/statement.h"

#include <QCoreApplication>
#include <QFile>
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

// The sums of a scope after a phase, and what they should be.
bool check(const db::Attachment &company, const char *phase, int warehouse, int branch,
           long long expectedCents, long long expectedCounts, bool withLocks)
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
    // The server registers one article at one location at a time; the one-block limit does
    // not, so two of its threads may both make a count row (shown, not failed).
    bool ok = counted == expectedCents && (twice == 0 || !withLocks);
    std::printf("  %-6s counted %lld.%02lld of %lld.%02lld sent, count rows made twice: %lld",
                phase, counted / 100, counted % 100, expectedCents / 100, expectedCents % 100, twice);
    {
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

// One call's reads and writes as one statement: the journal check, the scope's start event,
// the key's article, name and storable flag, its presentation, ERP location and count row
// (or unmatched-key row), the count written and the journal row, as the server's method does
// them for a closed-door count 1 without a lots list.
const char *const kOneBlock = R"SQL(
EXECUTE BLOCK (TOKEN VARCHAR(100) = ?, APP_ID INTEGER = ?, ALM INTEGER = ?, SUC INTEGER = ?,
  ART_APP INTEGER = ?, RESP VARCHAR(3) = ?, LOC VARCHAR(3) = ?, CLAVE VARCHAR(20) = ?,
  Q NUMERIC(18,2) = ?, USR VARCHAR(31) = ?, FD DATE = ?, HD TIME = ?, TS TIMESTAMP = ?)
AS
DECLARE ART INTEGER;
DECLARE NOMBRE VARCHAR(200);
DECLARE ALMAC VARCHAR(1);
DECLARE PUERTA VARCHAR(1);
DECLARE PRES INTEGER;
DECLARE LOCVTG VARCHAR(15);
DECLARE ROWID INTEGER;
DECLARE EXISTE VARCHAR(1);
BEGIN
  IF (EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO_APP WHERE TOKEN_APP = :TOKEN AND REGISTRO_APP_ID = :APP_ID
      AND ALMACEN_ID = :ALM AND ARTICULO_ID = :ART_APP AND SUCURSAL_ID = :SUC AND RESPONSABLE = :RESP
      AND LOCALIZACION = :LOC)) THEN
    EXIT;
  SELECT FIRST 1 ES_PUERTA_ABIERTA FROM QDARVELO_EVENTOS WHERE EVENTO = 'Inicializa'
    AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC INTO :PUERTA;
  ART = (SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE);
  SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ART INTO :NOMBRE, :ALMAC;
  PRES = (SELECT FIRST 1 P.PRESENTACION_ID FROM QDARVELO_PRESENTACIONES P
          JOIN CLAVES_ARTICULOS C ON C.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID
          WHERE C.CLAVE_ARTICULO = :CLAVE AND P.ALMACEN_ID = :ALM AND P.SUCURSAL_ID = :SUC);
  IF (COALESCE(NOMBRE, '') <> '' AND COALESCE(ALMAC, '') <> 'N') THEN
  BEGIN
    EXISTE = 'S';
    LOCVTG = (SELECT FIRST 1 LOCALIZACION FROM NIVELES_ARTICULOS WHERE ARTICULO_ID = :ART AND ALMACEN_ID = :ALM);
    ROWID = (SELECT MIN(ARVELO_ID + 0) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :ART
             AND COALESCE(LOCALIZACION, '') = :LOC AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC);
    IF (ROWID IS NULL) THEN
    BEGIN
      EXECUTE PROCEDURE GEN_DOCTO_ID RETURNING_VALUES :ROWID;
      INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CONTEO1, CLAVE, LOCALIZACION, RESPONSABLE,
        DESCR, ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, LOCAL_VTG,
        CALCULADO, USUARIO_CONTEO1)
      VALUES (:ROWID, :ART, :Q, :CLAVE, :LOC, :RESP, :NOMBRE, :ALM, :SUC, :FD, :HD, :TS, :LOCVTG, 'N', :USR);
    END
    ELSE
      UPDATE QDARVELO_INVENTARIO SET CONTEO1 = COALESCE(CONTEO1, 0) + :Q, LOCAL_VTG = :LOCVTG,
        CALCULADO = 'N', USUARIO_CONTEO1 = :USR
      WHERE ARVELO_ID = :ROWID AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC;
  END
  ELSE
  BEGIN
    EXISTE = 'N';
    ROWID = (SELECT FIRST 1 INEX_ID FROM QDARVELO_INEXISTENTES WHERE CLAVE = :CLAVE
             AND COALESCE(LOCALIZACION, '') = :LOC AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC);
    IF (ROWID IS NULL) THEN
      INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, CONTEO1, LOCALIZACION, RESPONSABLE, DESCR,
        ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, USUARIO_CONTEO1)
      VALUES (-1, :CLAVE, :Q, :LOC, :RESP, IIF(:NOMBRE IS NULL, 'No registrado', 'No almacenable'),
        :ALM, :SUC, :FD, :HD, :TS, :USR);
    ELSE
      UPDATE QDARVELO_INEXISTENTES SET CONTEO1 = COALESCE(CONTEO1, 0) + :Q, USUARIO_CONTEO1 = :USR
      WHERE INEX_ID = :ROWID;
  END
  INSERT INTO QDARVELO_INVENTARIO_APP (ARVELO_ID, TOKEN_APP, REGISTRO_APP_ID, ARTICULO_ID, CLAVE,
    LOCALIZACION, RESPONSABLE, CONTEO1, CONTEO2, CONTEO3, RESULTADO, ALMACEN_ID, SUCURSAL_ID,
    FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, EXISTE_ARTICULO, USUARIO_CONTEO1)
  VALUES (-1, :TOKEN, :APP_ID, :ART_APP, :CLAVE, :LOC, :RESP, :Q, 0, 0, 0, :ALM, :SUC, :FD, :HD, :TS,
    :EXISTE, :USR);
END
)SQL";

// The latencies of a side over all its runs, and the failures.
struct SideFigures {
    std::vector<std::vector<double>> latencies;
    std::atomic<long long> failures{0};
    std::atomic<long long> retries{0};
    void reserve(int phones)
    {
        if (latencies.empty())
            latencies.resize(size_t(phones));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int articles = 100000;
    int counts = 100000;
    int phones = 64;
    int pairs = 3;
    int forcedWrites = 0;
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
        else if (arg.startsWith("--pairs="))
            pairs = std::max(1, arg.mid(8).toInt());
        else if (arg.startsWith("--forced-writes="))
            forcedWrites = arg.mid(16).toInt() != 0 ? 1 : 0;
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

    // The company: the demo generator's, made by the embedded engine, then served. Every run
    // works on a fresh copy of it at `file`.
    QTemporaryDir folder(QDir::tempPath() + "/vi-regbench-XXXXXX");
    const QString data = folder.path() + "/datos";
    QDir().mkpath(data);
    const QString file = data + "/EMPRESA.FDB";
    const QString master = folder.path() + "/EMPRESA.master.fdb";
    erp::DemoSummary demo;
    {
        const auto t0 = Clock::now();
        db::ConnectParams made = db::embeddedSysdba(file);
        made.forcedWrites = forcedWrites;
        db::Attachment att = erp::createCompanyDatabase(made);
        erp::installModule(att);
        erp::DemoOptions options;
        options.articles = articles;
        options.branches = 0;
        options.warehousesPerBranch = 2;
        options.days = 5;
        options.seed = seed;
        demo = erp::DemoGenerator(options).fill(att);
        att.detach();
        std::printf("company: %d articles, %d keys, %lld rows, made in %.1f s; forced writes %s\n", demo.articles,
                    demo.keys, (long long)demo.rows, seconds(t0), forcedWrites ? "on" : "off");
    }
    db::ConnectParams sysdba;
    sysdba.database = db::connectionString("localhost", file, fbPort);
    sysdba.user = QStringLiteral("SYSDBA");
    sysdba.password = sysdbaPassword;
    const int branch = erp::kHeadOfficeBranchId;
    const int warehouse = demo.warehouseIds.value(0);
    std::vector<Capture> captures;
    {
        db::Attachment company = db::Attachment::attach(sysdba);
        db::Transaction tr = company.startTransaction();
        tr.executeRaw(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(kUser, kPassword));
        tr.commit();
        tr = company.startTransaction();
        erp::grantUserRole(tr, kUser);
        // The scope starts empty, closed door, without presentations (each quantity counts as sent).
        const db::Params scope = {{QStringLiteral("A"), warehouse}, {QStringLiteral("S"), branch}};
        for (const char *table : {"QDARVELO_PRESENTACIONES", "QDARVELO_EVENTOS", "QDARVELO_INVENTARIO",
                                  "QDARVELO_INEXISTENTES", "QDARVELO_INVENTARIO_APP"})
            tr.execute(QStringLiteral("DELETE FROM %1 WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S")
                           .arg(QLatin1String(table)), scope);
        tr.execute(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, ES_PUERTA_ABIERTA, "
                                  "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', CURRENT_TIMESTAMP, 'N', :A, :S)"),
                   scope);
        std::vector<std::pair<QString, int>> keys;
        for (const db::Row &r : tr.query(QStringLiteral("SELECT CLAVE_ARTICULO, ARTICULO_ID FROM CLAVES_ARTICULOS")))
            keys.emplace_back(r[0].toString(), r[1].toInt());
        tr.commit();
        company.detach();
        if (!QFile::rename(file, master)) {
            std::fprintf(stderr, "cannot keep the company as %s\n", master.toLocal8Bit().constData());
            return 1;
        }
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
    bench::writeFile(folder.path() + "/Conexion.ini", bench::conexionIni(fbPort, data, sysdbaPassword));

    // The captures sent by one phone (or thread): its share, in order.
    auto share = [&](int phone) {
        std::vector<const Capture *> mine;
        for (size_t i = size_t(phone); i < captures.size(); i += size_t(phones))
            mine.push_back(&captures[i]);
        return mine;
    };
    auto together = [&](const std::function<void(int)> &work) {
        return bench::runTogether(phones, {}, [&](int p, Clock::time_point) { work(p); });
    };
    bool allChecked = true;
    const int engine = state.count("FB_PID") ? state.at("FB_PID").toInt() : 0;
    // A side's run on a fresh copy; its figure is counts per second, its sums checked after,
    // with the processor time it took here and in the database server, per count.
    auto onFreshCopy = [&](const char *name, bool withLocks, const std::function<double()> &run) {
        bench::freshCopy(master, file);
        const double ownBefore = bench::processorSeconds(0), engineBefore = bench::processorSeconds(engine);
        const double wall = run();
        const double own = bench::processorSeconds(0) - ownBefore;
        const double inEngine = bench::processorSeconds(engine) - engineBefore;
        db::Attachment company = db::Attachment::attach(sysdba);
        allChecked = check(company, name, warehouse, branch, sentCents, counts, withLocks) && allChecked;
        company.detach();
        std::printf("  %-6s %.0f counts/s; processor per count: %.0f us here, %.0f us in the database server\n",
                    name, double(counts) / wall, own * 1e6 / counts, inEngine * 1e6 / counts);
        return double(counts) / wall;
    };
    const QString capturedAt = QStringLiteral("16-12-2026 10:00:00");

    // The path: phones over HTTP, a keep-alive connection and a REST session each.
    SideFigures http;
    http.reserve(phones);
    auto httpRun = [&](int) {
        return onFreshCopy("HTTP", true, [&] {
            const int port = bench::freePort();
            bench::writeFile(folder.path() + "/puerto.txt", QByteArray::number(port));
            const std::unique_ptr<server::TfmPrincipal> form = bench::startServer(folder.path());
            if (!form)
                std::exit(1);
            return together([&](int p) {
                bench::SessionClient c(port, 120);
                const auto registered = [](const std::string &body) { return body == "Registrado"; };
                const std::string prefix = "/Norva/VTS/Metodo/TInvSetRegistrar/EMPRESA.FDB/" + kUser.toStdString() +
                                           "/" + kPassword.toStdString() + "/PHONE-" + std::to_string(p) + "/";
                for (const Capture *cap : share(p)) {
                    const std::string target =
                        prefix + cap->location.toStdString() + "/" + cap->responsible.toStdString() + "/N/1/" +
                        QUrl::toPercentEncoding(cap->key).toStdString() + "/" + quantityText(cap->cents).toStdString() +
                        "//16-12-2026%2010:00:00/" + std::to_string(warehouse) + "/" + std::to_string(cap->appId) +
                        "/" + std::to_string(cap->articleId) + "/N/SIN_LOTE";
                    for (int send = 0; send < (cap->repeated ? 2 : 1); ++send) {
                        const auto t0 = Clock::now();
                        std::string failure;
                        const bool ok = c.post(target, registered, &failure);
                        http.latencies[size_t(p)].push_back(bench::microsecondsSince(t0));
                        if (!ok && http.failures++ < 5)
                            std::fprintf(stderr, "phone %d: %s\n", p, failure.c_str());
                    }
                }
            });
        });
    };

    // The floor: the server's method in-process, one REST method object per phone.
    SideFigures method;
    method.reserve(phones);
    auto methodRun = [&](int) {
        return onFreshCopy("method", true, [&] {
            server::ServerContext context(folder.path());
            return together([&](int p) {
                server::Metodo m(context);
                const QString token = QStringLiteral("PHONE-%1").arg(p);
                for (const Capture *cap : share(p)) {
                    for (int send = 0; send < (cap->repeated ? 2 : 1); ++send) {
                        const auto t0 = Clock::now();
                        QString answer;
                        try {
                            answer = m.updateTInvSetRegistrar(
                                QStringLiteral("EMPRESA.FDB"), kUser, kPassword, token, cap->location,
                                cap->responsible, QStringLiteral("N"), QStringLiteral("1"), cap->key,
                                quantityText(cap->cents), QString(), capturedAt, warehouse, cap->appId,
                                cap->articleId, QStringLiteral("N"), QStringLiteral("SIN_LOTE"));
                        } catch (const std::exception &e) {
                            answer = QString::fromLocal8Bit(e.what());
                        }
                        method.latencies[size_t(p)].push_back(bench::microsecondsSince(t0));
                        if (answer != u"Registrado" && method.failures++ < 5)
                            std::fprintf(stderr, "method %d: %s\n", p, answer.toLocal8Bit().constData());
                    }
                }
            });
        });
    };

    // The limit: each call as one EXECUTE BLOCK in a transaction of its own, on kept connections.
    db::ConnectParams user = sysdba;
    user.user = kUser;
    user.password = kPassword;
    user.role = QString::fromLatin1(erp::kUserRole);
    user.charset = QStringLiteral("ISO8859_1");
    SideFigures block;
    block.reserve(phones);
    auto blockRun = [&](int) {
        return onFreshCopy("block", false, [&] {
            std::vector<db::Attachment> connections(static_cast<size_t>(phones));
            for (db::Attachment &a : connections) {
                a = db::Attachment::attach(user);
                a.keepPreparedStatements(8);
            }
            const double wall = together([&](int p) {
                db::Attachment &att = connections[size_t(p)];
                const QString token = QStringLiteral("PHONE-%1").arg(p);
                const QDate day(2026, 12, 16);
                const QTime time(10, 0);
                for (const Capture *cap : share(p)) {
                    for (int send = 0; send < (cap->repeated ? 2 : 1); ++send) {
                        const auto t0 = Clock::now();
                        for (int attempt = 1;; ++attempt) {
                            db::TransactionOptions options;
                            options.lockTimeout = 10;
                            db::Transaction tr = att.startTransaction(options);
                            try {
                                db::Statement st = tr.prepare(QString::fromLatin1(kOneBlock), true);
                                const db::Value values[] = {token, cap->appId, warehouse, branch, cap->articleId,
                                                            cap->responsible, cap->location, cap->key,
                                                            text::Decimal(cap->cents, 2), kUser, day, time,
                                                            QDateTime(day, time)};
                                for (int i = 0; i < int(std::size(values)); ++i)
                                    st.set(i, values[i]);
                                st.execute();
                                tr.commit();
                                break;
                            } catch (const db::Error &e) {
                                tr.rollbackIfActive();
                                if ((db::isUpdateConflict(e) || db::isUniqueViolation(e)) && attempt < 8) {
                                    ++block.retries;
                                    continue;
                                }
                                if (block.failures++ < 5)
                                    std::fprintf(stderr, "block: %s\n", e.text().toLocal8Bit().constData());
                                break;
                            }
                        }
                        block.latencies[size_t(p)].push_back(bench::microsecondsSince(t0));
                    }
                }
            });
            for (db::Attachment &a : connections)
                a.detach();
            return wall;
        });
    };

    const bench::PairedRuns runs(pairs, {{"HTTP TInvSetRegistrar", httpRun},
                                         {"floor: method in-process", methodRun},
                                         {"limit: one EXECUTE BLOCK per call", blockRun}});
    std::printf("%d phones, %d counts (%.0f%% sent twice), %d articles, forced writes %s; counts per second\n",
                phones, counts, repeats * 100, demo.articles, forcedWrites ? "on" : "off");
    runs.print("counts/s");
    std::printf("%-34s %10s %10s %10s %8s\n", "latency (microseconds)", "p50", "p99", "max", "failed");
    for (const auto &[name, f] : {std::pair<const char *, SideFigures *>{"HTTP TInvSetRegistrar", &http},
                                  {"floor: method in-process", &method},
                                  {"limit: one EXECUTE BLOCK per call", &block}}) {
        const bench::Percentiles p = bench::percentiles(f->latencies);
        std::printf("%-34s %10.0f %10.0f %10.0f %8lld\n", name, p.p50, p.p99, p.max, f->failures.load());
    }
    std::printf("limit retries after conflicts: %lld\n", block.retries.load());
    return allChecked && http.failures == 0 && method.failures == 0 && block.failures == 0 ? 0 : 1;
}
