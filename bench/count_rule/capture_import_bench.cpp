// Importing a capture file of 10,000 and of 100,000 lines into a company of 100,000 articles,
// three ways, each run from a fresh copy of the same database at the same attach path, the
// ways taking turns at going first:
//   - the path: the capture text import (file read, every line through the count rule, one
//     transaction);
//   - the floor: the same reads and writes as plain prepared statements in one transaction,
//     per line one look-up (article, name, storable flag, presentation, ERP location, count
//     row and unmatched-key row) and one write (insert or update of the count row or of the
//     unmatched key's row);
//   - the engine's limit: the same work per line as a sub-procedure of an EXECUTE BLOCK that
//     carries a batch of lines, in one transaction.
// The figures are lines per second (medians), the ratios the median of each pair's ratio with
// its minimum and maximum. After each run the count rows and their sum are checked.
// Embedded engine, databases under /tmp.
//
//   bench_capture_import [articles] [folder] [pairs]
#include "bench_company.h"
#include "desktop/inventory/capture_import.h"
#include "paired_runs.h"
#include "scripted_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// One line of the file, as the floor and the limit take it.
struct Line {
    // The key, location and responsible of one line. The floor binds them per statement and the
    // limit by position.
    QString key;
    QString location;
    QString responsible;
};

// A fixed stamp for the floor and the limit, which bind it once. The import takes its stamp from
// the text written in each file line.
const QDateTime kCapturedAt(QDate(2026, 12, 16), QTime(10, 0));
// One unit with two decimals (1.00): every line counts one, so a full run sums to n × 100
// hundredths, which onFreshCopy checks.
const db::Decimal kQuantity(100, 2);

// The floor's look-up of one line.
const char *const kLookUp = R"SQL(
SELECT FIRST 1 K.ID, A.NOMBRE, A.ES_ALMACENABLE, P.PRESENTACION_ID, P.DP_CANTIDAD,
  (SELECT FIRST 1 N.LOCALIZACION FROM NIVELES_ARTICULOS N WHERE N.ARTICULO_ID = K.ID AND N.ALMACEN_ID = :A),
  (SELECT MIN(I.ARVELO_ID + 0) FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = K.ID
     AND COALESCE(I.LOCALIZACION, '') = :L AND I.ALMACEN_ID = :A AND I.SUCURSAL_ID = :S),
  (SELECT FIRST 1 X.INEX_ID FROM QDARVELO_INEXISTENTES X WHERE X.CLAVE = :C
     AND COALESCE(X.LOCALIZACION, '') = :L AND X.ALMACEN_ID = :A AND X.SUCURSAL_ID = :S)
FROM (SELECT COALESCE((SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :C), 0) AS ID
      FROM RDB$DATABASE) K
LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = K.ID
LEFT JOIN (QDARVELO_PRESENTACIONES P JOIN CLAVES_ARTICULOS C ON C.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID)
  ON C.CLAVE_ARTICULO = :C AND P.ALMACEN_ID = :A AND P.SUCURSAL_ID = :S
)SQL";

// The limit's work for one line: the floor's reads and writes in PSQL (closed door, count 1,
// storable articles and unmatched keys).
const char *const kOneLine = R"SQL(
  DECLARE PROCEDURE ONE_LINE (CLAVE VARCHAR(20), LOC VARCHAR(3), RESP VARCHAR(3), Q NUMERIC(18,2),
    ALM INTEGER, SUC INTEGER, FD DATE, HD TIME, TS TIMESTAMP)
  AS
  DECLARE ART INTEGER;
  DECLARE NOMBRE VARCHAR(200);
  DECLARE ALMAC VARCHAR(1);
  DECLARE PRES INTEGER;
  DECLARE LOCVTG VARCHAR(15);
  DECLARE ROWID INTEGER;
  BEGIN
    ART = COALESCE((SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE), 0);
    SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ART INTO :NOMBRE, :ALMAC;
    PRES = (SELECT FIRST 1 P.PRESENTACION_ID FROM QDARVELO_PRESENTACIONES P
            JOIN CLAVES_ARTICULOS C ON C.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID
            WHERE C.CLAVE_ARTICULO = :CLAVE AND P.ALMACEN_ID = :ALM AND P.SUCURSAL_ID = :SUC);
    IF (COALESCE(NOMBRE, '') <> '' AND COALESCE(ALMAC, '') <> 'N') THEN
    BEGIN
      LOCVTG = (SELECT FIRST 1 LOCALIZACION FROM NIVELES_ARTICULOS WHERE ARTICULO_ID = :ART AND ALMACEN_ID = :ALM);
      ROWID = (SELECT MIN(ARVELO_ID + 0) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :ART
               AND COALESCE(LOCALIZACION, '') = :LOC AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC);
      IF (ROWID IS NULL) THEN
        INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CONTEO1, CLAVE, LOCALIZACION, RESPONSABLE,
          DESCR, ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, LOCAL_VTG, CALCULADO)
        VALUES (-1, :ART, :Q, :CLAVE, :LOC, :RESP, :NOMBRE, :ALM, :SUC, :FD, :HD, :TS, :LOCVTG, 'N');
      ELSE
        UPDATE QDARVELO_INVENTARIO SET CONTEO1 = COALESCE(CONTEO1, 0) + :Q, LOCAL_VTG = :LOCVTG, CALCULADO = 'N'
        WHERE ARVELO_ID = :ROWID AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC;
    END
    ELSE
    BEGIN
      ROWID = (SELECT FIRST 1 INEX_ID FROM QDARVELO_INEXISTENTES WHERE CLAVE = :CLAVE
               AND COALESCE(LOCALIZACION, '') = :LOC AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC);
      IF (ROWID IS NULL) THEN
        INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, CONTEO1, LOCALIZACION, RESPONSABLE, DESCR,
          ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA)
        VALUES (-1, :CLAVE, :Q, :LOC, :RESP, IIF(:NOMBRE IS NULL, 'No registrado', 'No almacenable'),
          :ALM, :SUC, :FD, :HD, :TS);
      ELSE
        UPDATE QDARVELO_INEXISTENTES SET CONTEO1 = COALESCE(CONTEO1, 0) + :Q WHERE INEX_ID = :ROWID;
    END
  END
)SQL";

// Each block carries six shared parameters plus three per line, so a full block of 100 lines has
// 306 parameters.
constexpr int kBlockLines = 100;

// An EXECUTE BLOCK of `lines` lines: three parameters each (key, location, responsible) and
// the scope and stamps once.
QString blockOf(int lines)
{
    // The shared values take positions 0 to 5, matching block.set(0..5) in limitRun. Line i then
    // takes 6+3i, 7+3i and 8+3i.
    QString params = QStringLiteral("ALM INTEGER = ?, SUC INTEGER = ?, Q NUMERIC(18,2) = ?, FD DATE = ?, "
                                    "HD TIME = ?, TS TIMESTAMP = ?");
    QString calls;
    for (int i = 0; i < lines; ++i) {
        params += QStringLiteral(", K%1 VARCHAR(20) = ?, L%1 VARCHAR(3) = ?, R%1 VARCHAR(3) = ?").arg(i);
        calls += QStringLiteral("  EXECUTE PROCEDURE ONE_LINE (:K%1, :L%1, :R%1, :Q, :ALM, :SUC, :FD, :HD, :TS);\n").arg(i);
    }
    // The block is its parameter list, the ONE_LINE sub-procedure declared inside it, then a body
    // of one EXECUTE PROCEDURE per line.
    return QStringLiteral("EXECUTE BLOCK (") + params + QStringLiteral(") AS\n") + QString::fromLatin1(kOneLine) +
           QStringLiteral("BEGIN\n") + calls + QStringLiteral("END");
}

double floorRun(const db::Attachment &company, const inventory::Scope &scope, const std::vector<Line> &lines)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    // The five statements are prepared once, before the loop, and reused for every line.
    auto look = tr.prepare(QString::fromLatin1(kLookUp));
    auto ins = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CONTEO1, CLAVE, LOCALIZACION, RESPONSABLE, DESCR, "
        "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, LOCAL_VTG, CALCULADO) VALUES "
        "(-1, :AR, :Q, :C, :L, :R, :D, :A, :S, :FD, :HD, :TS, :LV, 'N') RETURNING ARVELO_ID"));
    auto upd = tr.prepare(QStringLiteral(
        "UPDATE QDARVELO_INVENTARIO SET CONTEO1 = COALESCE(CONTEO1, 0) + :Q, LOCAL_VTG = :LV, CALCULADO = 'N' "
        "WHERE ARVELO_ID = :ID AND ALMACEN_ID = :A AND SUCURSAL_ID = :S"));
    auto insUnmatched = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, CONTEO1, LOCALIZACION, RESPONSABLE, DESCR, ALMACEN_ID, "
        "SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA) VALUES "
        "(-1, :C, :Q, :L, :R, :D, :A, :S, :FD, :HD, :TS)"));
    auto updUnmatched = tr.prepare(QStringLiteral(
        "UPDATE QDARVELO_INEXISTENTES SET CONTEO1 = COALESCE(CONTEO1, 0) + :Q WHERE INEX_ID = :ID"));
    // The scope is bound once; only key and location change per line.
    look.setParams({{"A", scope.warehouseId}, {"S", scope.branchId}});
    const db::Params stamps = {{"Q", kQuantity}, {"A", scope.warehouseId}, {"S", scope.branchId},
                               {"FD", kCapturedAt.date()}, {"HD", kCapturedAt.time()}, {"TS", kCapturedAt}};
    for (const Line &line : lines) {
        look.set("C", line.key);
        look.set("L", line.location);
        look.open();
        // The look-up always yields a row: K comes from RDB$DATABASE with ID 0 for an unknown key,
        // and the LEFT JOINs leave the article and presentation columns null.
        look.fetch();
        const db::Row r = look.row();
        look.close();
        // Same test as ONE_LINE's IF: a non-empty name and a storable flag other than N. An
        // unknown key has no name and goes to the unmatched table.
        const bool storable = !r[1].toString().isEmpty() && r[2].toString() != u"N";
        // Column 6 is the lowest count row for article and location, column 7 the unmatched row
        // for key and location; 0 is taken as "no row yet", which picks an insert.
        const int row = storable ? r[6].toInt() : r[7].toInt();
        if (storable && row == 0) {
            // The shared stamps and the line's own values are both set before the insert runs.
            ins.setParams(stamps);
            ins.setParams({{"AR", r[0].toInt()}, {"C", line.key}, {"L", line.location}, {"R", line.responsible},
                           {"D", r[1].toString()}, {"LV", r[5].toString()}});
            ins.execute();
        } else if (storable) {
            upd.setParams({{"Q", kQuantity}, {"LV", r[5].toString()}, {"ID", row}, {"A", scope.warehouseId},
                           {"S", scope.branchId}});
            upd.execute();
        } else if (row == 0) {
            insUnmatched.setParams(stamps);
            insUnmatched.setParams({{"C", line.key}, {"L", line.location}, {"R", line.responsible},
                                    {"D", inventory::kNotRegistered}});
            insUnmatched.execute();
        } else {
            updUnmatched.setParams({{"Q", kQuantity}, {"ID", row}});
            updUnmatched.execute();
        }
    }
    tr.commit();
    return t.nsecsElapsed() / 1e9;
}

double limitRun(const db::Attachment &company, const inventory::Scope &scope, const std::vector<Line> &lines)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    db::Statement full = tr.prepare(blockOf(kBlockLines), true);
    // With 10,050 lines, rest is 50: 100 full blocks and one block of 50. With 10,000 or 100,000
    // lines, rest is 0 and no short block is prepared.
    const int rest = int(lines.size() % kBlockLines);
    std::optional<db::Statement> last;
    if (rest > 0)
        last = tr.prepare(blockOf(rest), true);
    for (size_t first = 0; first < lines.size(); first += kBlockLines) {
        const int count = int(std::min<size_t>(kBlockLines, lines.size() - first));
        // Only the final chunk can be shorter than kBlockLines, and then its size equals `rest`,
        // so `last` has been prepared whenever it is chosen.
        db::Statement &block = count == kBlockLines ? full : *last;
        block.set(0, scope.warehouseId);
        block.set(1, scope.branchId);
        block.set(2, kQuantity);
        block.set(3, kCapturedAt.date());
        block.set(4, kCapturedAt.time());
        block.set(5, kCapturedAt);
        for (int i = 0; i < count; ++i) {
            const Line &line = lines[first + size_t(i)];
            block.set(6 + 3 * i, line.key);
            block.set(7 + 3 * i, line.location);
            block.set(8 + 3 * i, line.responsible);
        }
        block.execute();
    }
    tr.commit();
    return t.nsecsElapsed() / 1e9;
}

// The count rows a run left and the sum of their counts; false (with a word) when they are
// not what the file holds.
struct Counted {
    // The rows left in both tables and their summed counts in hundredths.
    long long rows = 0;
    long long cents = 0;
};

Counted counted(const db::Attachment &company)
{
    db::Transaction tr = company.startTransaction();
    // The rows of both tables are added together, and each SUM is wrapped in COALESCE, so an empty
    // table adds 0 rather than null.
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM QDARVELO_INVENTARIO) + (SELECT COUNT(*) FROM QDARVELO_INEXISTENTES), "
        "COALESCE((SELECT SUM(CONTEO1) FROM QDARVELO_INVENTARIO), 0) + "
        "COALESCE((SELECT SUM(CONTEO1) FROM QDARVELO_INEXISTENTES), 0) FROM RDB$DATABASE"));
    tr.commit();
    // The sum is read with two decimals and its integer units taken, e.g. 10,000 lines of 1.00
    // give 1,000,000.
    return Counted{r[0].toInt64(), r[1].toDecimal(2).units()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each figure as it comes, also into a file
    // makeCompany is passed at most the first two arguments (articles and folder); the third,
    // pairs, is read here.
    bench::BenchCompany made = bench::makeCompany(std::min(argc, 3), argv, QStringLiteral("vi-import-bench"));
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf("company of %d articles made in %.1f s\n", made.summary.articles, made.seconds);
    const QString &folder = made.folder;
    const inventory::Scope scope = made.scope;

    QStringList storable;
    {
        db::Transaction tr = made.company.startTransaction();
        // The storable keys lines are drawn from: keys of role 17 belonging to storable articles.
        for (const db::Row &r : tr.query(QStringLiteral(
                 "SELECT C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                 "WHERE A.ES_ALMACENABLE = 'S' AND C.ROL_CLAVE_ART_ID = 17")))
            storable << r[0].toString();
        tr.commit();
    }
    // The master's connection parameters are kept so each copy can be attached with them, only the
    // database path changed.
    const db::ConnectParams masterParams = made.company.params();
    made.company.detach();
    const QString master = folder + QStringLiteral("/company.fdb");
    const QString work = folder + QStringLiteral("/work.fdb");

    inventory::RegistrationPolicy policy;
    policy.numbers = text::NumberFormat::invariant();
    const int sizes[2] = {10000, 100000};
    // Seconds per line for each size (row) and side (column).
    double perLine[2][3] = {};
    bool allChecked = true;
    for (int s = 0; s < 2; ++s) {
        const int n = sizes[s];
        // Both sizes use the same seed and the same pattern of calls, so the first 10,000 lines of
        // the 100,000-line file are the 10,000-line file.
        QRandomGenerator rng(42);
        std::vector<Line> lines;
        QByteArray file;
        for (int i = 0; i < n; ++i) {
            // One line in fifty names no article.
            const QString key = rng.bounded(50) == 0 ? QStringLiteral("SIN%1").arg(rng.bounded(500))
                                                     : storable[int(rng.bounded(quint32(storable.size())))];
            // With 20 locations, key and location pairs repeat, so updates of existing count rows
            // are exercised as well as inserts.
            lines.push_back({key, QStringLiteral("L%1").arg(rng.bounded(20)), QStringLiteral("R1")});
            // Each file line carries the same key, location and responsible as its Line and ends
            // in CR LF.
            file += inventory::captureLine(key, QStringLiteral("1"), QStringLiteral("1"), lines.back().location,
                                           lines.back().responsible, QStringLiteral("16/12/2026 10:00:00"))
                        .toLatin1() +
                    "\r\n";
        }
        const QString capture = folder + QStringLiteral("/captura.txt");
        QFile f(capture);
        f.open(QIODevice::WriteOnly);
        f.write(file);
        f.close();

        // A side's run on a fresh copy; its figure is lines per second, its rows checked after.
        std::optional<Counted> expected;
        // The first run of a size sets the expected row count; every later run must leave as many
        // rows, and every run must sum to n × 1.00. Each run works on a fresh copy of the master,
        // attached at the same path.
        auto onFreshCopy = [&](const char *name, const std::function<double(const db::Attachment &)> &run) {
            bench::freshCopy(master, work);
            db::ConnectParams params = masterParams;
            params.database = work;
            db::Attachment company = db::Attachment::attach(params);
            const double seconds = run(company);
            const Counted c = counted(company);
            company.detach();
            if (!expected)
                expected = c;
            const bool ok = c.rows == expected->rows && c.cents == n * kQuantity.units();
            allChecked = allChecked && ok;
            std::printf("    %-8s %6d lines in %6.2f s: %lld rows, sum %lld.%02lld -> %s\n", name, n, seconds, c.rows,
                        c.cents / 100, c.cents % 100, ok ? "ok" : "FAILED");
            // The side's figure is lines per second.
            return n / seconds;
        };
        auto importRun = [&](int) {
            return onFreshCopy("import", [&](const db::Attachment &company) {
                ui::ScriptedMessages quiet;
                QElapsedTimer t;
                t.start();
                const auto result = inventory::CaptureImporter(company, scope, policy, quiet).importCaptureText(capture);
                const double seconds = t.nsecsElapsed() / 1e9;
                // An import that did not commit, or registered fewer than n lines, ends the
                // program, with the last message it would have shown as the reason.
                if (!result.committed || result.registered != n) {
                    std::fprintf(stderr, "import failed: %s\n",
                                 quiet.shown.empty() ? "" : qPrintable(quiet.shown.back().text));
                    std::exit(1);
                }
                return seconds;
            });
        };
        auto floorSide = [&](int) {
            return onFreshCopy("floor", [&](const db::Attachment &company) { return floorRun(company, scope, lines); });
        };
        auto limitSide = [&](int) {
            return onFreshCopy("limit", [&](const db::Attachment &company) { return limitRun(company, scope, lines); });
        };
        std::printf("%d lines (%d per EXECUTE BLOCK of the limit):\n", n, kBlockLines);
        const bench::PairedRuns runs(pairs, {{"import", importRun},
                                             {"floor: plain prepared statements", floorSide},
                                             {"limit: one EXECUTE BLOCK per batch", limitSide}});
        runs.print("lines/s");
        for (std::size_t side = 0; side < 3; ++side)
            perLine[s][side] = 1.0 / runs.median(side);
        // Ratio between side 2 (the limit) and side 0 (the import), printed as the import's time
        // over the limit's.
        const bench::PairedRuns::Ratio toLimit = runs.ratio(2, 0);
        std::printf("  distance to the one-block limit: the import takes %.2fx the limit's time (%.2fx to %.2fx)\n",
                    toLimit.median, toLimit.min, toLimit.max);
    }
    // Seconds per line at 100,000 over seconds per line at 10,000: 1.00 means the per-line cost
    // did not grow with the file, and above 1 means each line cost more in the larger file.
    std::printf("per-line cost at 100,000 lines / at 10,000 lines: import %.2fx, floor %.2fx, limit %.2fx\n",
                perLine[1][0] / perLine[0][0], perLine[1][1] / perLine[0][1], perLine[1][2] / perLine[0][2]);
    // The exit status is 1 if any run left the wrong rows or sum.
    return allChecked ? 0 : 1;
}
