// The result calculation (closed and open door) and the ERP document, each from a fresh copy
// of one company at the same attach path, in pairs whose order rotates (bench/support/
// paired_runs.h):
//   - closed door: its one statement, in count rows per second (no floor: it is the floor);
//   - open door: the calculation, its floor (the same reads and writes, serial rows included,
//     as plain prepared statements in one transaction) and the engine's one-block limit (the
//     same reads and writes as one EXECUTE BLOCK);
//   - the ERP document: the same three.
// Embedded engine, databases under /tmp.
//
//   bench_inventory_result [count rows] [folder] [pairs]     (100000, <temp>/vi-result-bench, 3)
//
// The count rows are made set-wise (a few INSERT ... SELECT), so that 1,000,000 take minutes,
// not hours. After each run the sides' figures of the work done are compared: every side must
// leave the same results, serial rows and document rows.
#include "bench_company.h"
#include "db/db.h"
#include "db/statement.h"
#include "desktop/inventory/erp_document.h"
#include "desktop/inventory/result_calculation.h"
#include "erp/erp.h"
#include "inventory/last_count.h"
#include "paired_runs.h"
#include "scripted_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

using text::Decimal;

// Runs one statement in a transaction of its own and commits it, so each call's change is visible
// to the next call.
void exec(const db::Attachment &company, const QString &sql, const db::Params &params = {})
{
    db::Transaction tr = company.startTransaction();
    tr.execute(sql, params);
    tr.commit();
}

// Drops the fraction of a second by rebuilding the moment from its date, hour, minute and second,
// e.g. 10:15:30.250 becomes 10:15:30. An invalid moment is returned unchanged, so callers can
// still test it with isValid. The open-door floor sorts and compares only these trimmed moments.
QDateTime wholeSeconds(const QDateTime &t)
{
    return t.isValid() ? QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second())) : t;
}

const QString kStamp[] = {QStringLiteral("FECHA_HORA_CAPTURA"), QStringLiteral("FECHA_HORA_CAPTURA2"),
                          QStringLiteral("FECHA_HORA_CAPTURA3")};

// The count rows of the scope: one per counted article (nine in ten of the storable, active
// ones) at location A1, and the rest a second location A2 of the first articles, so that the
// document also writes zero rows; quantities and capture moments are fixed functions of the
// row's number. A serial article's row has two serial rows, a lot article's one lot with its
// quantity. Set-wise: the engine makes every row without a round trip per row.
void makeCountRows(const db::Attachment &company, const inventory::Scope &scope, int countRows, const QDateTime &now)
{
    // One transaction holds the count rows, serial rows, lot quantities and the parameter change,
    // and nothing is committed until the end.
    db::Transaction tr = company.startTransaction();
    // Only storable, active articles get a count row, and each gets at most one at A1, so their
    // number caps the A1 rows.
    const int articles =
        tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE ES_ALMACENABLE = 'S' AND ESTATUS = 'A'"))[0]
            .toInt();
    // Takes nine tenths of the requested rows, rounded down, but never more than there are
    // articles. For 100,000 rows and 95,000 articles it gives 90,000, which leaves 10,000 for A2;
    // for 15 rows it gives 13.
    const int counted = std::min(articles, countRows * 9 / 10);
    // Rows 1 to `counted` are the counted articles at A1; the rest, numbered on, the first
    // articles again at A2.
    db::Statement rows = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, LOCALIZACION, RESPONSABLE, "
        "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, CALCULADO) "
        "SELECT N, ARTICULO_ID, CLAVE, IIF(SEGUIMIENTO = 'S', 2, MOD(N * 7919, 39) + 1), :LOC, 'R1', :ALMACEN_ID, "
        ":SUCURSAL_ID, CAST(TS AS DATE), CAST(TS AS TIME), TS, 'N' FROM (SELECT N, ARTICULO_ID, SEGUIMIENTO, CLAVE, "
        "DATEADD(SECOND, -MOD(N * 104729, 172800), CAST(:AHORA AS TIMESTAMP)) AS TS FROM ("
        "SELECT CAST(:BASE AS INTEGER) + ROW_NUMBER() OVER (ORDER BY A.ARTICULO_ID) AS N, A.ARTICULO_ID, "
        "A.SEGUIMIENTO, "
        "(SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C WHERE C.ARTICULO_ID = A.ARTICULO_ID "
        "ORDER BY C.ARTICULO_ID, C.CLAVE_ARTICULO_ID) AS CLAVE FROM ARTICULOS A "
        "WHERE A.ES_ALMACENABLE = 'S' AND A.ESTATUS = 'A') WHERE N <= CAST(:BASE AS INTEGER) + CAST(:CUANTAS AS "
        "INTEGER))"));
    // The scope's warehouse and branch and the fixed capture end are set once. Only the numbering
    // base, the row count and the location change between the two passes.
    rows.setParams(inventory::scopeParams(scope));
    rows.set(QStringLiteral("AHORA"), now);
    // In each pass, ROW_NUMBER over the articles by id plus BASE gives N, which becomes ARVELO_ID,
    // and only N up to BASE + CUANTAS is kept, so the pass takes the first CUANTAS articles. With
    // 90,000 counted, A1 gets ids 1 to 90,000 and A2 gets 90,001 onward for the first articles
    // again, so ids never collide. A serial article counts 2 and any other MOD(N * 7919, 39) + 1,
    // which lies in 1 to 39. The capture moment is AHORA minus MOD(N * 104729, 172800) seconds,
    // within the two days before it.
    for (const auto &[base, howMany, location] : {std::tuple{0, counted, "A1"}, {counted, countRows - counted, "A2"}}) {
        rows.set(QStringLiteral("BASE"), base);
        rows.set(QStringLiteral("CUANTAS"), howMany);
        rows.set(QStringLiteral("LOC"), location);
        rows.execute();
    }
    // The scope's parameters alone, for the statements below that need nothing else.
    const db::Params scopeOnly = inventory::scopeParams(scope);
    // Writes serial and lot rows for the scope's count rows. Joining the two-row set D on X <= 2
    // for serial and X <= 1 for lot articles gives two rows per serial article and one per lot
    // article. K numbers them over the whole set by count row and X, so each id is 5000000 + K and
    // each SERIE, 'B' followed by that id, is distinct. Each is tied to count 1, the only count
    // these rows have; a lot gets a fixed expiry date and a serial none.
    tr.execute(
        QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, TIPO, FECHA, "
            "ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) "
            "SELECT 5000000 + P.K, P.ARTICULO_ID, P.CLAVE, 'B' || (5000000 + P.K), 'N', P.SEGUIMIENTO, "
            "IIF(P.SEGUIMIENTO = 'L', DATE '2028-01-01', NULL), P.ARVELO_ID, 1, :ALMACEN_ID, :SUCURSAL_ID FROM ("
            "SELECT I.ARTICULO_ID, I.CLAVE, I.ARVELO_ID, A.SEGUIMIENTO, "
            "ROW_NUMBER() OVER (ORDER BY I.ARVELO_ID, D.X) AS K FROM QDARVELO_INVENTARIO I "
            "JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
            "JOIN (SELECT 1 AS X FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) D "
            "ON D.X <= IIF(A.SEGUIMIENTO = 'S', 2, 1) "
            "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID AND A.SEGUIMIENTO IN ('S', 'L')) P"),
        scopeOnly);
    // Writes one quantity per lot row, equal to its count row's CONTEO1, so the single lot of a
    // count row holds its whole count. It reads the lot rows the insert above wrote, which this
    // transaction already sees, so the two inserts must stay in this order.
    tr.execute(
        QStringLiteral(
            "INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, ALMACEN_ID, SUCURSAL_ID) "
            "SELECT -1, D.ARVELO_DIS_ID, I.CONTEO1, D.ALMACEN_ID, D.SUCURSAL_ID FROM QDARVELO_INVENTARIO_DISC D "
            "JOIN QDARVELO_INVENTARIO I ON I.ARVELO_ID = D.ARVELO_ID WHERE D.TIPO = 'L' "
            "AND D.ALMACEN_ID = :ALMACEN_ID AND D.SUCURSAL_ID = :SUCURSAL_ID"),
        scopeOnly);
    // Sets DISCRETOS, POR_LINEA and ENVIAR_A_CERO on the scope's parameter row in the same
    // transaction, so every copy made from this company carries them.
    tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET DISCRETOS = 'S', POR_LINEA = 'N', ENVIAR_A_CERO = 'S' "
                              "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
               scopeOnly);
    tr.commit();
}

// The scope's start event, closed door ("N") or open ("S").
void startEvent(const db::Attachment &db, const inventory::Scope &scope, const QDateTime &at, const char *mode)
{
    // The scope's ids plus the start moment T and the mode M, all bound into the insert below.
    db::Params p = inventory::scopeParams(scope);
    p.push_back({QStringLiteral("T"), at});
    p.push_back({QStringLiteral("M"), mode});
    // Clears the events of every scope, so the one inserted next is the only event left. The
    // delete commits on its own before the insert runs.
    exec(db, QStringLiteral("DELETE FROM QDARVELO_EVENTOS"));
    exec(db,
         QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, ES_PUERTA_ABIERTA, "
                        "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', :T, :M, :ALMACEN_ID, :SUCURSAL_ID)"),
         p);
}

// The closed-door result of each of the scope's rows with an article is the latest count that is
// not null, the third before the second before the first. It is 0 when all are null, and it is
// raised to 0 when negative: CONTEO1 5, CONTEO2 null and CONTEO3 -2 give -2 and then 0. CALCULADO
// = 'S' is what kResultsDone counts.
const QString kClosedDoor = QStringLiteral(
    "UPDATE QDARVELO_INVENTARIO SET RESULTADO = MAXVALUE(COALESCE(CONTEO3, CONTEO2, CONTEO1, 0), 0), "
    "CALCULADO = 'S' WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID AND ARTICULO_ID IS NOT NULL");

// Selects an article's lines in the window: lines whose document was last modified between DESDE
// and HASTA, both ends included, and is not cancelled with 'S' or 'C' (a null CANCELADO passes).
// An entry line counts if its document is an entry of this warehouse and branch, or an exit whose
// destination warehouse is this one. An exit line counts only if its document is an exit of this
// warehouse and branch. The trailing space lets the serial query append its ORDER BY.
const QString kMovementLines = QStringLiteral(
    "L.ARTICULO_ID = :ARTICULO_ID AND EXISTS (SELECT 1 FROM DOCTOS_IN D WHERE D.DOCTO_IN_ID = L.DOCTO_IN_ID "
    "AND D.FECHA_HORA_ULT_MODIF BETWEEN :DESDE AND :HASTA AND COALESCE(D.CANCELADO, 'N') NOT IN ('S', 'C') "
    "AND ((L.TIPO_MOVTO = 'E' AND ((D.NATURALEZA_CONCEPTO = 'E' AND D.ALMACEN_ID = :ALMACEN_ID "
    "AND D.SUCURSAL_ID = :SUCURSAL_ID) OR (D.NATURALEZA_CONCEPTO = 'S' AND D.ALMACEN_DESTINO_ID = :ALMACEN_ID))) "
    "OR (L.TIPO_MOVTO = 'S' AND D.NATURALEZA_CONCEPTO = 'S' AND D.ALMACEN_ID = :ALMACEN_ID "
    "AND D.SUCURSAL_ID = :SUCURSAL_ID))) ");
// Gives the window's entries and exits as two sums. An aggregate query returns one row even with
// no lines, and COALESCE makes that row 0 and 0.
const QString kMovementSums =
    QStringLiteral(
        "SELECT CAST(COALESCE(SUM(IIF(L.TIPO_MOVTO = 'E', L.UNIDADES, 0)), 0) AS NUMERIC(18,5)), "
        "CAST(COALESCE(SUM(IIF(L.TIPO_MOVTO = 'S', L.UNIDADES, 0)), 0) AS NUMERIC(18,5)) FROM DOCTOS_IN_DET L WHERE ") +
    kMovementLines;
// Lists the serial keys moved in the window, one row per breakdown of a line; lines without a
// breakdown have a null key and are dropped. Ordering by the document's modification moment, then
// line id, then key applies an entry and a later exit of the same serial in the order they
// happened.
const QString kSerialLines =
    QStringLiteral(
        "SELECT L.TIPO_MOVTO, AD.CLAVE, (SELECT D.FECHA_HORA_ULT_MODIF FROM DOCTOS_IN D WHERE D.DOCTO_IN_ID = "
        "L.DOCTO_IN_ID), L.DOCTO_IN_DET_ID FROM DOCTOS_IN_DET L LEFT JOIN DESGLOSE_EN_DISCRETOS G "
        "ON G.DOCTO_IN_DET_ID = L.DOCTO_IN_DET_ID LEFT JOIN ARTICULOS_DISCRETOS AD ON AD.ART_DISCRETO_ID = "
        "G.ART_DISCRETO_ID WHERE AD.CLAVE IS NOT NULL AND ") +
    kMovementLines + QStringLiteral("ORDER BY 3, 4, 2");
// Matches the serial rows of one count row and count number in the scope. It begins with a space
// and WHERE so it can follow a table name, and find and remove append the key test.
const QString kSerialRow =
    QStringLiteral(" WHERE ARVELO_ID = :ARVELO_ID AND ARTICULO_ID = :ARTICULO_ID AND TIPO = 'S' AND CONTEO = :CONTEO "
                   "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID");

// The floor of the open-door calculation: the rows; per row its window (to the next capture
// of its article and count), the movement sums; for a serial article the serial lines of the
// window, each entry found or written (with the article's name and key) and each exit
// deleted, and the count of its serial rows; the update of the row.
void openFloor(const db::Transaction &tr, const inventory::Scope &scope, const QDateTime &now)
{
    // Columns by position: 0 is the row id, 1 the article, 2 to 4 the three counts, 5 to 7 their
    // capture moments, and 8 the article's tracking, which is null when the article is missing
    // because of the LEFT JOIN.
    const std::vector<db::Row> rows = tr.query(
        QStringLiteral("SELECT I.ARVELO_ID, I.ARTICULO_ID, I.CONTEO1, I.CONTEO2, I.CONTEO3, I.FECHA_HORA_CAPTURA, "
                       "I.FECHA_HORA_CAPTURA2, I.FECHA_HORA_CAPTURA3, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I "
                       "LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID WHERE I.ALMACEN_ID = :ALMACEN_ID "
                       "AND I.SUCURSAL_ID = :SUCURSAL_ID AND I.ARTICULO_ID IS NOT NULL ORDER BY I.ARVELO_ID"),
        inventory::scopeParams(scope));
    // Holds capture moments per article and count number, keyed article * 4 + n with n from 1 to
    // 3, so keys never clash; article 12's second count is key 50. Every row of an article adds to
    // its list, so its A1 and A2 rows share one.
    std::unordered_map<qint64, std::vector<QDateTime>> stamps;
    for (const db::Row &r : rows)
        for (int n = 1; n <= 3; ++n)
            if (const QDateTime t = wholeSeconds(r[4 + n].toDateTime()); t.isValid())
                stamps[qint64(r[1].toInt()) * 4 + n].push_back(t);
    // Sorted so that upper_bound can find the next capture below.
    for (auto &[k, v] : stamps)
        std::sort(v.begin(), v.end());
    // These statements are prepared once before the loop, so each row only rebinds values and runs
    // them.
    db::Statement sums = tr.prepare(kMovementSums);
    db::Statement serials = tr.prepare(kSerialLines);
    db::Statement find = tr.prepare(QStringLiteral("SELECT FIRST 1 ARVELO_DIS_ID FROM QDARVELO_INVENTARIO_DISC") +
                                    kSerialRow + QStringLiteral(" AND SERIE = :SERIE"));
    // Reads the article's name and its first key with ROL_CLAVE_ART_ID 17, both written into a
    // serial row the floor adds.
    db::Statement name = tr.prepare(QStringLiteral(
        "SELECT A.NOMBRE, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C WHERE C.ARTICULO_ID = A.ARTICULO_ID "
        "AND C.ROL_CLAVE_ART_ID = 17 ORDER BY C.ARTICULO_ID, C.CLAVE_ARTICULO_ID) FROM ARTICULOS A "
        "WHERE A.ARTICULO_ID = :ARTICULO_ID"));
    // Each execution returns a new id in column 0, used for a new serial row.
    db::Statement gen = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID"));
    db::Statement insert = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, DESCR, ESTATUS, TIPO, "
        "ALMACEN_ID, SUCURSAL_ID, ARVELO_ID, CONTEO) VALUES (:ID, :ARTICULO_ID, :CLAVE, :SERIE, :DESCR, 'N', 'S', "
        ":ALMACEN_ID, :SUCURSAL_ID, :ARVELO_ID, :CONTEO)"));
    db::Statement remove = tr.prepare(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_DISC") + kSerialRow +
                                      QStringLiteral(" AND SERIE = :SERIE"));
    db::Statement count = tr.prepare(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC") + kSerialRow);
    db::Statement update = tr.prepare(
        QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = :R, CALCULADO = 'S' WHERE ARVELO_ID = :ARVELO_ID "
                       "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
    db::Statement updateSerials =
        tr.prepare(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = :R, CALCULADO = 'S', UNIDADES_SERIES = "
                                  ":U WHERE ARVELO_ID = :ARVELO_ID "
                                  "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
    // The scope's ids are bound once to every statement that filters or writes by them; name and
    // gen take none.
    for (db::Statement *st : {&sums, &serials, &find, &insert, &remove, &count, &update, &updateSerials}) {
        st->set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
        st->set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
    }
    for (const db::Row &r : rows) {
        const int rowId = r[0].toInt();
        const int article = r[1].toInt();
        // Serial handling applies only to tracking exactly "S". Lot and untracked articles, and
        // rows whose article is missing, take the plain update.
        const bool serial = r[8].toString() == u"S";
        // The count number and value of the row's last count. The block finds the same number as
        // the highest count that is not null.
        const inventory::LastCount last = inventory::lastCount(r[2], r[3], r[4]);
        // Starts from the count alone, floored at 0 with two decimals; this stays the result when
        // the last count has no capture moment.
        Decimal value = std::max(last.value, Decimal(0, 2));
        // The window starts at the last count's capture moment. A row without one skips movements
        // and serials and is only updated.
        if (const QDateTime from = wholeSeconds(r[4 + last.number].toDateTime()); from.isValid()) {
            const auto &list = stamps[qint64(article) * 4 + last.number];
            // Finds the first capture strictly later than this one, so equal moments are skipped.
            // With captures at 10:00, 12:00 and 15:00, a window from 12:00 ends at 15:00 and one
            // from 15:00 ends at now. The block finds the same end with MIN over later captures.
            const auto next = std::upper_bound(list.begin(), list.end(), from);
            const QDateTime to = next == list.end() ? now : *next;
            // Both statements take the same article and window.
            for (db::Statement *st : {&sums, &serials}) {
                st->set(QStringLiteral("ARTICULO_ID"), article);
                st->set(QStringLiteral("DESDE"), from);
                st->set(QStringLiteral("HASTA"), to);
            }
            sums.open();
            // Entries are added and exits subtracted, again floored at 0: a count of 5 with 3 in
            // and 10 out gives -2 and so 0.
            if (sums.fetch())
                value = std::max(value + sums.row()[0].toDecimal(5) - sums.row()[1].toDecimal(5), Decimal(0, 2));
            sums.close();
            if (serial) {
                serials.open();
                // All lines are read before any serial row is written or deleted.
                for (const db::Row &line : serials.fetchAll()) {
                    // A trimmed 'E' is an entry and is looked up; any other movement type deletes
                    // the key.
                    db::Statement &st = line[0].toString().trimmed() == u"E" ? find : remove;
                    st.set(QStringLiteral("ARVELO_ID"), rowId);
                    st.set(QStringLiteral("ARTICULO_ID"), article);
                    st.set(QStringLiteral("CONTEO"), last.number);
                    st.set(QStringLiteral("SERIE"), line[1]);
                    // An exit deletes the key's rows for this row and count; if none exist,
                    // nothing changes.
                    if (&st == &remove) {
                        remove.execute();
                        continue;
                    }
                    find.open();
                    const bool found = find.fetch();
                    find.close();
                    // An entry already present is skipped, so a serial entered twice leaves one
                    // row.
                    if (found)
                        continue;
                    name.set(QStringLiteral("ARTICULO_ID"), article);
                    name.open();
                    // With no such article the row is empty, and the key and name are written as
                    // null.
                    const db::Row n = name.fetch() ? name.row() : db::Row();
                    name.close();
                    // The id comes from gen, a new one on each call.
                    insert.setParams({{QStringLiteral("ID"), gen.execute()[0]},
                                      {QStringLiteral("ARTICULO_ID"), article},
                                      {QStringLiteral("CLAVE"), n.isValid() ? n[1] : db::Value()},
                                      {QStringLiteral("SERIE"), line[1]},
                                      {QStringLiteral("DESCR"), n.isValid() ? n[0] : db::Value()},
                                      {QStringLiteral("ARVELO_ID"), rowId},
                                      {QStringLiteral("CONTEO"), last.number}});
                    insert.execute();
                }
            }
        }
        // Serial rows also store UNIDADES_SERIES, counted after all of this row's entries and
        // exits.
        db::Statement &st = serial ? updateSerials : update;
        if (serial) {
            count.set(QStringLiteral("ARVELO_ID"), rowId);
            count.set(QStringLiteral("ARTICULO_ID"), article);
            count.set(QStringLiteral("CONTEO"), last.number);
            count.open();
            // Writes 0 when the count returns no row.
            st.set(QStringLiteral("U"), count.fetch() ? count.row()[0].toInt() : 0);
            count.close();
        }
        // The result is stored with two decimals, the scale both floors start from.
        st.set(QStringLiteral("R"), value.rescaled(2));
        st.set(QStringLiteral("ARVELO_ID"), rowId);
        st.execute();
    }
}

// The engine's limit of the open-door calculation: the floor's reads and writes as one
// EXECUTE BLOCK (the capture stamps of the bench's rows are whole seconds already).
const char *const kOpenDoorBlock = R"SQL(
EXECUTE BLOCK (ALM INTEGER = ?, SUC INTEGER = ?, AHORA TIMESTAMP = ?)
AS
DECLARE ROWID INTEGER;
DECLARE ART INTEGER;
DECLARE C1 NUMERIC(18,2);
DECLARE C2 NUMERIC(18,2);
DECLARE C3 NUMERIC(18,2);
DECLARE T1 TIMESTAMP;
DECLARE T2 TIMESTAMP;
DECLARE T3 TIMESTAMP;
DECLARE SEG VARCHAR(1);
DECLARE N INTEGER;
DECLARE V NUMERIC(18,5);
DECLARE ENT NUMERIC(18,5);
DECLARE SAL NUMERIC(18,5);
DECLARE DESDE TIMESTAMP;
DECLARE HASTA TIMESTAMP;
DECLARE MOVTO VARCHAR(1);
DECLARE SERIE VARCHAR(30);
DECLARE MODIF TIMESTAMP;
DECLARE DET INTEGER;
DECLARE DID INTEGER;
DECLARE NOMBRE VARCHAR(200);
DECLARE CLAVE VARCHAR(20);
BEGIN
  FOR SELECT I.ARVELO_ID, I.ARTICULO_ID, I.CONTEO1, I.CONTEO2, I.CONTEO3, I.FECHA_HORA_CAPTURA,
        I.FECHA_HORA_CAPTURA2, I.FECHA_HORA_CAPTURA3, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I
      LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID
      WHERE I.ALMACEN_ID = :ALM AND I.SUCURSAL_ID = :SUC AND I.ARTICULO_ID IS NOT NULL ORDER BY I.ARVELO_ID
      INTO :ROWID, :ART, :C1, :C2, :C3, :T1, :T2, :T3, :SEG
  DO BEGIN
    N = CASE WHEN C3 IS NOT NULL THEN 3 WHEN C2 IS NOT NULL THEN 2 ELSE 1 END;
    V = MAXVALUE(COALESCE(DECODE(N, 1, C1, 2, C2, C3), 0), 0);
    DESDE = DECODE(N, 1, T1, 2, T2, T3);
    IF (DESDE IS NOT NULL) THEN
    BEGIN
      HASTA = NULL;
      SELECT MIN(DECODE(:N, 1, FECHA_HORA_CAPTURA, 2, FECHA_HORA_CAPTURA2, FECHA_HORA_CAPTURA3))
        FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :ART AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC
        AND DECODE(:N, 1, FECHA_HORA_CAPTURA, 2, FECHA_HORA_CAPTURA2, FECHA_HORA_CAPTURA3) > :DESDE INTO :HASTA;
      HASTA = COALESCE(HASTA, AHORA);
      SELECT COALESCE(SUM(IIF(L.TIPO_MOVTO = 'E', L.UNIDADES, 0)), 0), COALESCE(SUM(IIF(L.TIPO_MOVTO = 'S', L.UNIDADES, 0)), 0)
        FROM DOCTOS_IN_DET L WHERE %MOVEMENTS% INTO :ENT, :SAL;
      V = MAXVALUE(V + ENT - SAL, 0);
      IF (SEG = 'S') THEN
        FOR SELECT L.TIPO_MOVTO, AD.CLAVE, (SELECT D.FECHA_HORA_ULT_MODIF FROM DOCTOS_IN D WHERE D.DOCTO_IN_ID =
              L.DOCTO_IN_ID), L.DOCTO_IN_DET_ID FROM DOCTOS_IN_DET L LEFT JOIN DESGLOSE_EN_DISCRETOS G
              ON G.DOCTO_IN_DET_ID = L.DOCTO_IN_DET_ID LEFT JOIN ARTICULOS_DISCRETOS AD
              ON AD.ART_DISCRETO_ID = G.ART_DISCRETO_ID WHERE AD.CLAVE IS NOT NULL AND %MOVEMENTS%
              ORDER BY 3, 4, 2 INTO :MOVTO, :SERIE, :MODIF, :DET
        DO BEGIN
          IF (TRIM(MOVTO) = 'E') THEN
          BEGIN
            IF (NOT EXISTS (SELECT FIRST 1 ARVELO_DIS_ID FROM QDARVELO_INVENTARIO_DISC WHERE %SERIALROW%
                AND SERIE = :SERIE)) THEN
            BEGIN
              NOMBRE = NULL;
              CLAVE = NULL;
              SELECT A.NOMBRE, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C WHERE C.ARTICULO_ID =
                A.ARTICULO_ID AND C.ROL_CLAVE_ART_ID = 17 ORDER BY C.ARTICULO_ID, C.CLAVE_ARTICULO_ID)
                FROM ARTICULOS A WHERE A.ARTICULO_ID = :ART INTO :NOMBRE, :CLAVE;
              EXECUTE PROCEDURE GEN_DOCTO_ID RETURNING_VALUES :DID;
              INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, DESCR, ESTATUS, TIPO,
                ALMACEN_ID, SUCURSAL_ID, ARVELO_ID, CONTEO) VALUES (:DID, :ART, :CLAVE, :SERIE, :NOMBRE, 'N', 'S',
                :ALM, :SUC, :ROWID, :N);
            END
          END
          ELSE
            DELETE FROM QDARVELO_INVENTARIO_DISC WHERE %SERIALROW% AND SERIE = :SERIE;
        END
    END
    IF (SEG = 'S') THEN
      UPDATE QDARVELO_INVENTARIO SET RESULTADO = :V, CALCULADO = 'S', UNIDADES_SERIES =
        (SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE %SERIALROW%)
        WHERE ARVELO_ID = :ROWID AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC;
    ELSE
      UPDATE QDARVELO_INVENTARIO SET RESULTADO = :V, CALCULADO = 'S'
        WHERE ARVELO_ID = :ROWID AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC;
  END
END
)SQL";

// The block's text: the movement and serial-row conditions are the floor's, on the block's
// variables.
QString openDoorBlock()
{
    // The movement condition is the floor's, with its parameters renamed to the block's ART, ALM
    // and SUC. DESDE and HASTA keep their names because the block's variables share them.
    QString movements = kMovementLines;
    movements.replace(QStringLiteral(":ARTICULO_ID"), QStringLiteral(":ART"))
        .replace(QStringLiteral(":ALMACEN_ID"), QStringLiteral(":ALM"))
        .replace(QStringLiteral(":SUCURSAL_ID"), QStringLiteral(":SUC"));
    // The serial-row condition of kSerialRow, with the row id and count number taken from ROWID
    // and N.
    const QString serialRow =
        QStringLiteral("ARVELO_ID = :ROWID AND ARTICULO_ID = :ART AND TIPO = 'S' AND CONTEO = :N AND ALMACEN_ID = :ALM "
                       "AND SUCURSAL_ID = :SUC");
    // Each placeholder appears twice in the block, and QString::replace changes every occurrence.
    return QString::fromLatin1(kOpenDoorBlock)
        .replace(QStringLiteral("%MOVEMENTS%"), movements)
        .replace(QStringLiteral("%SERIALROW%"), serialRow);
}

// The floor of the document: the rows by article, a header, per article an id and its row,
// the lots and serials of tracked articles with their records and breakdown, the zero rows and
// the line selection, with the series read and advanced.
void documentFloor(const db::Transaction &tr, const inventory::Scope &scope, const QString &folio)
{
    // Both calls of the folio procedure are run and their results discarded, as the block also
    // does; the folio itself comes from the caller.
    tr.query(QStringLiteral("SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', '@', 0)"));
    tr.query(QStringLiteral("SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', '@', 100)"));
    // The header is inserted with id -1, and the id actually stored is read back through RETURNING
    // for every line below.
    db::Statement header = tr.prepare(QStringLiteral(
        "INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, SUCURSAL_ID, FOLIO, FECHA, CANCELADO, APLICADO, "
        "DESCRIPCION, USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) VALUES (-1, "
        ":ALMACEN_ID, :SUCURSAL_ID, :F, CURRENT_DATE, 'N', 'N', 'piso', 'SYSDBA', CURRENT_TIMESTAMP, 'SYSDBA', "
        "CURRENT_TIMESTAMP) RETURNING DOCTO_ARVELO_ID"));
    header.setParams(inventory::scopeParams(scope));
    header.set(QStringLiteral("F"), folio);
    const int doc = header.execute()[0].toInt();
    db::Statement gen = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID"));
    db::Statement line = tr.prepare(QStringLiteral(
        "INSERT INTO DOCTOS_ARVELO_DET (DOCTO_ARVELO_DET_ID, DOCTO_ARVELO_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES) "
        "VALUES (:ID, :D, :C, :A, :U)"));
    // The SQL expression of the last count number, spliced after D.CONTEO = so that only lots and
    // serials of the row's last count are read.
    const QString last = inventory::kLastCountSql;
    // Reads the article's lots over all its rows, one per key, with the latest date and the summed
    // quantity.
    db::Statement lots = tr.prepare(
        QStringLiteral(
            "SELECT D.SERIE, MAX(D.FECHA), CAST(SUM(E.EXISTENCIA) AS NUMERIC(18,5)) FROM QDARVELO_INVENTARIO I "
            "JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID AND D.ARTICULO_ID = I.ARTICULO_ID "
            "AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID "
            "JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID AND E.ALMACEN_ID = D.ALMACEN_ID "
            "AND E.SUCURSAL_ID = D.SUCURSAL_ID WHERE I.ARTICULO_ID = :ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID "
            "AND I.SUCURSAL_ID = :SUCURSAL_ID AND D.TIPO = 'L' AND D.ESTATUS = 'N' AND D.CONTEO = ") +
        last + QStringLiteral(" GROUP BY D.SERIE ORDER BY D.SERIE"));
    // Reads the article's serials, one per serial row, in count-row and id order.
    db::Statement serials = tr.prepare(
        QStringLiteral(
            "SELECT D.SERIE FROM QDARVELO_INVENTARIO I JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID "
            "AND D.ARTICULO_ID = I.ARTICULO_ID AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID "
            "WHERE I.ARTICULO_ID = :ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID "
            "AND D.TIPO = 'S' AND D.ESTATUS = 'N' AND D.CONTEO = ") +
        last + QStringLiteral(" ORDER BY I.ARVELO_ID, D.ARVELO_DIS_ID"));
    db::Statement find = tr.prepare(
        QStringLiteral("SELECT ART_DISCRETO_ID FROM ARTICULOS_DISCRETOS WHERE ARTICULO_ID = :A AND CLAVE = :C"));
    db::Statement insertDiscrete = tr.prepare(QStringLiteral("INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, "
                                                             "ARTICULO_ID, TIPO, FECHA) VALUES (:ID, :C, :A, :T, :F)"));
    db::Statement expiry =
        tr.prepare(QStringLiteral("UPDATE ARTICULOS_DISCRETOS SET FECHA = :F WHERE ART_DISCRETO_ID = :ID"));
    db::Statement breakdown = tr.prepare(QStringLiteral(
        "INSERT INTO DESGLOSE_EN_DISCRETOS_ARVELO (DESGL_DISCRETO_ARVELO_ID, DOCTO_ARVELO_DET_ID, ART_DISCRETO_ID, "
        "UNIDADES) VALUES (-1, :L, :D, :U)"));
    db::Statement firstKey = tr.prepare(QStringLiteral("SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE "
                                                       "ARTICULO_ID = :A ORDER BY ARTICULO_ID, CLAVE_ARTICULO_ID"));
    for (db::Statement *st : {&lots, &serials}) {
        st->set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
        st->set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
    }
    // Returns the ERP's record of a lot or serial, found by article and code. A found record with
    // a date given gets that date written, and one without a date keeps its own. If none is found,
    // one is made with a new id. It returns the id either way, as the block's DISCRETE does.
    auto discrete = [&](int article, const QString &code, const char *type, const db::Value &date) {
        find.set(QStringLiteral("A"), article);
        find.set(QStringLiteral("C"), code);
        find.open();
        int id = find.fetch() ? find.row()[0].toInt() : 0;
        find.close();
        if (id && !date.isNull()) {
            expiry.setParams({{QStringLiteral("F"), date}, {QStringLiteral("ID"), id}});
            expiry.execute();
        } else if (!id) {
            id = gen.execute()[0].toInt();
            insertDiscrete.setParams({{QStringLiteral("ID"), id},
                                      {QStringLiteral("C"), code},
                                      {QStringLiteral("A"), article},
                                      {QStringLiteral("T"), type},
                                      {QStringLiteral("F"), date}});
            insertDiscrete.execute();
        }
        return id;
    };

    // Ordered by article and then by row, so each article's rows come together and the first of
    // them gives its key. The inner join drops rows whose article is missing.
    db::Statement rows = tr.prepare(
        QStringLiteral("SELECT I.ARTICULO_ID, I.CLAVE, I.RESULTADO, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I "
                       "JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID WHERE I.ALMACEN_ID = :ALMACEN_ID "
                       "AND I.SUCURSAL_ID = :SUCURSAL_ID ORDER BY I.ARTICULO_ID, I.ARVELO_ID"));
    rows.setParams(inventory::scopeParams(scope));
    // Holds one document line's worth of data: the article, its key, its tracking and its summed
    // results.
    struct Article {
        int id;
        QString key;
        QString tracking;
        Decimal units;
    };
    std::vector<Article> articles;
    rows.open();
    while (rows.fetch()) {
        const db::Row &r = rows.row();
        // A new entry starts whenever the article changes, so rows of article 7 with results 4.00
        // and 2.50 make one entry of 6.50 units.
        if (articles.empty() || articles.back().id != r[0].toInt())
            articles.push_back({r[0].toInt(), r[1].toString(), r[3].toString(), Decimal(0, 2)});
        articles.back().units += r[2].toDecimal(2);
    }
    rows.close();
    for (const Article &a : articles) {
        // This line's id comes from gen because the breakdown rows below refer to it, unlike the
        // zero lines written with -1.
        const int id = gen.execute()[0].toInt();
        line.setParams({{QStringLiteral("ID"), id},
                        {QStringLiteral("D"), doc},
                        {QStringLiteral("C"), a.key},
                        {QStringLiteral("A"), a.id},
                        {QStringLiteral("U"), a.units}});
        line.execute();
        if (a.tracking == u"L" || a.tracking == u"S") {
            // Lots and serials share one loop over the rows read.
            db::Statement &st = a.tracking == u"L" ? lots : serials;
            st.set(QStringLiteral("ARTICULO_ID"), a.id);
            st.open();
            for (const db::Row &r : st.fetchAll()) {
                const bool lot = a.tracking == u"L";
                // A lot carries its latest date and summed quantity; a serial carries no date and
                // one unit.
                const int d = discrete(a.id, r[0].toString(), lot ? "L" : "S", lot ? r[1] : db::Value());
                breakdown.setParams({{QStringLiteral("L"), id},
                                     {QStringLiteral("D"), d},
                                     {QStringLiteral("U"), lot ? r[2].toDecimal(5).toDouble() : 1.0}});
                breakdown.execute();
            }
        }
    }
    // Selects storable articles of any status with no count row in this scope; each gets a line
    // with zero units.
    const std::vector<db::Row> zero =
        tr.query(QStringLiteral(
                     "SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE A.ES_ALMACENABLE = 'S' AND NOT EXISTS (SELECT 1 FROM "
                     "QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = A.ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID "
                     "AND I.SUCURSAL_ID = :SUCURSAL_ID) ORDER BY A.ARTICULO_ID"),
                 inventory::scopeParams(scope));
    for (const db::Row &z : zero) {
        firstKey.set(QStringLiteral("A"), z[0].toInt());
        firstKey.open();
        // Uses the article's first key, or an empty key if it has none.
        const QString key = firstKey.fetch() ? firstKey.row()[0].toString() : QString();
        firstKey.close();
        line.setParams({{QStringLiteral("ID"), -1},
                        {QStringLiteral("D"), doc},
                        {QStringLiteral("C"), key},
                        {QStringLiteral("A"), z[0].toInt()},
                        {QStringLiteral("U"), Decimal(0, 2)}});
        line.execute();
    }
    // Clears the scope's line selection inside the same transaction.
    tr.execute(QStringLiteral("UPDATE QDARVELO_LINEAS SET SELECCIONADO = 'N' WHERE ALMACEN_ID = :ALMACEN_ID "
                              "AND SUCURSAL_ID = :SUCURSAL_ID"),
               inventory::scopeParams(scope));
}

// The engine's limit of the document: the floor's reads and writes as one EXECUTE BLOCK (the
// rows read once in article order, each article's row written where the next one begins).
const char *const kDocumentBlock = R"SQL(
EXECUTE BLOCK (ALM INTEGER = ?, SUC INTEGER = ?, FOLIO VARCHAR(9) = ?)
AS
DECLARE DOC INTEGER;
DECLARE CONSEC INTEGER;
DECLARE ART INTEGER;
DECLARE CLAVE VARCHAR(20);
DECLARE R NUMERIC(18,2);
DECLARE SEG VARCHAR(1);
DECLARE LAST_ART INTEGER;
DECLARE LAST_CLAVE VARCHAR(20);
DECLARE LAST_SEG VARCHAR(1);
DECLARE U NUMERIC(18,2) = 0;
DECLARE LID INTEGER;
DECLARE DID INTEGER;
DECLARE SERIE VARCHAR(30);
DECLARE CADUCA DATE;
DECLARE Q NUMERIC(18,5);
-- The ERP's record of a lot or serial of the article: found by code (a lot takes the expiry
-- date given), or made.
DECLARE PROCEDURE DISCRETE (ART INTEGER, SERIE VARCHAR(30), TIPO VARCHAR(1), CADUCA DATE) RETURNS (DID INTEGER)
AS
BEGIN
  DID = NULL;
  SELECT ART_DISCRETO_ID FROM ARTICULOS_DISCRETOS WHERE ARTICULO_ID = :ART AND CLAVE = :SERIE INTO :DID;
  IF (DID IS NULL) THEN
  BEGIN
    EXECUTE PROCEDURE GEN_DOCTO_ID RETURNING_VALUES :DID;
    INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO, FECHA)
      VALUES (:DID, :SERIE, :ART, :TIPO, :CADUCA);
  END
  ELSE IF (CADUCA IS NOT NULL) THEN
    UPDATE ARTICULOS_DISCRETOS SET FECHA = :CADUCA WHERE ART_DISCRETO_ID = :DID;
END
BEGIN
  SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', '@', 0) INTO :CONSEC;
  SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', '@', 100) INTO :CONSEC;
  INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, SUCURSAL_ID, FOLIO, FECHA, CANCELADO, APLICADO,
    DESCRIPCION, USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) VALUES (-1,
    :ALM, :SUC, :FOLIO, CURRENT_DATE, 'N', 'N', 'piso', 'SYSDBA', CURRENT_TIMESTAMP, 'SYSDBA', CURRENT_TIMESTAMP)
    RETURNING DOCTO_ARVELO_ID INTO :DOC;
  -- The rows in article order and one more past the last, so that every article's row is
  -- written where the next article begins.
  FOR SELECT ARTICULO_ID, CLAVE, RESULTADO, SEGUIMIENTO FROM (
      SELECT I.ARTICULO_ID, I.ARVELO_ID, I.CLAVE, I.RESULTADO, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I
      JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID WHERE I.ALMACEN_ID = :ALM AND I.SUCURSAL_ID = :SUC
      UNION ALL SELECT NULL, NULL, NULL, NULL, NULL FROM RDB$DATABASE)
      ORDER BY ARTICULO_ID NULLS LAST, ARVELO_ID INTO :ART, :CLAVE, :R, :SEG
  DO BEGIN
    IF (LAST_ART IS DISTINCT FROM ART) THEN
    BEGIN
      IF (LAST_ART IS NOT NULL) THEN
      BEGIN
        EXECUTE PROCEDURE GEN_DOCTO_ID RETURNING_VALUES :LID;
        INSERT INTO DOCTOS_ARVELO_DET (DOCTO_ARVELO_DET_ID, DOCTO_ARVELO_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES)
          VALUES (:LID, :DOC, :LAST_CLAVE, :LAST_ART, :U);
        IF (LAST_SEG = 'L') THEN
          FOR SELECT D.SERIE, MAX(D.FECHA), CAST(SUM(E.EXISTENCIA) AS NUMERIC(18,5)) FROM QDARVELO_INVENTARIO I
              JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID AND D.ARTICULO_ID = I.ARTICULO_ID
              AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID
              JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID
              AND E.ALMACEN_ID = D.ALMACEN_ID AND E.SUCURSAL_ID = D.SUCURSAL_ID
              WHERE I.ARTICULO_ID = :LAST_ART AND I.ALMACEN_ID = :ALM AND I.SUCURSAL_ID = :SUC
              AND D.TIPO = 'L' AND D.ESTATUS = 'N' AND D.CONTEO = %LASTCOUNT%
              GROUP BY D.SERIE ORDER BY D.SERIE INTO :SERIE, :CADUCA, :Q
          DO BEGIN
            EXECUTE PROCEDURE DISCRETE (LAST_ART, SERIE, 'L', CADUCA) RETURNING_VALUES :DID;
            INSERT INTO DESGLOSE_EN_DISCRETOS_ARVELO (DESGL_DISCRETO_ARVELO_ID, DOCTO_ARVELO_DET_ID,
              ART_DISCRETO_ID, UNIDADES) VALUES (-1, :LID, :DID, :Q);
          END
        ELSE IF (LAST_SEG = 'S') THEN
          FOR SELECT D.SERIE FROM QDARVELO_INVENTARIO I
              JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID AND D.ARTICULO_ID = I.ARTICULO_ID
              AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID
              WHERE I.ARTICULO_ID = :LAST_ART AND I.ALMACEN_ID = :ALM AND I.SUCURSAL_ID = :SUC
              AND D.TIPO = 'S' AND D.ESTATUS = 'N' AND D.CONTEO = %LASTCOUNT%
              ORDER BY I.ARVELO_ID, D.ARVELO_DIS_ID INTO :SERIE
          DO BEGIN
            EXECUTE PROCEDURE DISCRETE (LAST_ART, SERIE, 'S', NULL) RETURNING_VALUES :DID;
            INSERT INTO DESGLOSE_EN_DISCRETOS_ARVELO (DESGL_DISCRETO_ARVELO_ID, DOCTO_ARVELO_DET_ID,
              ART_DISCRETO_ID, UNIDADES) VALUES (-1, :LID, :DID, 1);
          END
      END
      LAST_ART = ART;
      LAST_CLAVE = CLAVE;
      LAST_SEG = SEG;
      U = 0;
    END
    U = U + COALESCE(R, 0);
  END
  INSERT INTO DOCTOS_ARVELO_DET (DOCTO_ARVELO_DET_ID, DOCTO_ARVELO_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES)
    SELECT -1, :DOC, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C WHERE C.ARTICULO_ID = A.ARTICULO_ID
      ORDER BY C.ARTICULO_ID, C.CLAVE_ARTICULO_ID), A.ARTICULO_ID, 0 FROM ARTICULOS A WHERE A.ES_ALMACENABLE = 'S'
      AND NOT EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = A.ARTICULO_ID
      AND I.ALMACEN_ID = :ALM AND I.SUCURSAL_ID = :SUC) ORDER BY A.ARTICULO_ID;
  UPDATE QDARVELO_LINEAS SET SELECCIONADO = 'N' WHERE ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC;
END
)SQL";

// One EXECUTE BLOCK with its values by position.
void runBlock(const db::Transaction &tr, const QString &sql, const std::vector<db::Value> &values)
{
    // The block's ? markers are bound by position, from 0, in the order of its input parameters:
    // warehouse, branch, then the moment or the folio.
    db::Statement st = tr.prepare(sql, true);
    for (int i = 0; i < int(values.size()); ++i)
        st.set(i, values[size_t(i)]);
    st.execute();
}

// What a side left behind, to compare the sides by: the same work leaves the same figures.
QString workDone(const db::Attachment &db, const QString &sql)
{
    // The figures are read in a transaction of their own after the side's work has been committed.
    db::Transaction tr = db.startTransaction();
    const db::Row r = tr.queryOne(sql);
    QStringList parts;
    // Every column is turned to text and joined with " / ", and the sides are compared by this
    // string.
    for (int i = 0; i < r.size(); ++i)
        parts << r[i].toString();
    tr.commit();
    return parts.join(QStringLiteral(" / "));
}

// Counts calculated rows, sums their results and serial units, and counts all serial rows in the
// database, so a side that writes or loses serials differently shows up.
const QString kResultsDone = QStringLiteral(
    "SELECT COUNT(*), SUM(RESULTADO), SUM(UNIDADES_SERIES), (SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC "
    "WHERE TIPO = 'S') FROM QDARVELO_INVENTARIO WHERE CALCULADO = 'S'");
// Covers the lines of all documents, their units, the zero lines, the breakdown rows and their
// units, and the ERP's lot and serial records.
const QString kDocumentDone = QStringLiteral(
    "SELECT COUNT(*), SUM(UNIDADES), SUM(IIF(UNIDADES = 0, 1, 0)), (SELECT COUNT(*) FROM "
    "DESGLOSE_EN_DISCRETOS_ARVELO), "
    "(SELECT SUM(UNIDADES) FROM DESGLOSE_EN_DISCRETOS_ARVELO), (SELECT COUNT(*) FROM ARTICULOS_DISCRETOS) "
    "FROM DOCTOS_ARVELO_DET");

// One step measured: the sides in pairs, each from a fresh copy of `master` at `work`; each
// side's run returns the seconds of its work and the figures of what it left.
struct StepSide {
    std::string name;
    // The side's work on a fresh attachment; it returns the seconds taken, and what it left is
    // read afterwards.
    std::function<double(const db::Attachment &)> run;
};

void measureStep(const char *title, const QString &master, const QString &work, int pairs, int rows,
                 const QString &doneSql, const std::vector<StepSide> &sides)
{
    std::printf("\n%s, %d count rows\n", title, rows);
    // Holds, per side, the figures each pair left, keyed by pair index.
    std::vector<std::map<int, QString>> done(sides.size());
    std::vector<bench::Side> measured;
    for (std::size_t s = 0; s < sides.size(); ++s)
        measured.push_back({sides[s].name, [&, s](int pair) {
                                bench::freshCopy(master, work);
                                db::Attachment db = db::Attachment::attach(bench::embedded(work));
                                const double seconds = sides[s].run(db);
                                // The figures are read before detaching, through the same
                                // attachment.
                                done[s][pair] = workDone(db, doneSql);
                                db.detach();
                                // The rate is in count rows per second, whatever rows the side
                                // actually touched.
                                return rows / seconds;
                            }});
    const bench::PairedRuns runs(pairs, measured);
    runs.print("rows/s");
    for (std::size_t s = 0; s < sides.size(); ++s) {
        // Finds the side's lowest and highest rates. As microseconds per row the highest rate is
        // the smallest figure, so hi is printed first; 50,000 rows/s is 20 us/row.
        const auto [lo, hi] = std::minmax_element(runs.figures(s).begin(), runs.figures(s).end());
        // Only pair 0's figures are shown, and they are compared with the first side's.
        std::printf("  %-34s %8.2f us/row (%.2f to %.2f)   left: %s%s\n", sides[s].name.c_str(), 1e6 / runs.median(s),
                    1e6 / *hi, 1e6 / *lo, qPrintable(done[s][0]),
                    done[s][0] == done[0][0] ? "" : "   DIFFERENT from the first side");
    }
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    // Seconds from the elapsed nanoseconds.
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // Created first; argc and argv are also handed to makeCompany.
    QCoreApplication app(argc, argv);
    // Line-buffered so that each result line appears as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A non-numeric argument reads as 0.
    const int countRows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString folder =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/vi-result-bench");
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 3;
    QDir().mkpath(folder);
    const QString counted = folder + QStringLiteral("/company.fdb");       // counts, nothing calculated
    const QString calculated = folder + QStringLiteral("/calculated.fdb"); // and the closed door's results
    const QString work = folder + QStringLiteral("/work.fdb");             // every side's copy
    // Files left by an earlier run are removed before anything is made.
    for (const QString &f : {counted, calculated, work})
        QFile::remove(f);

    // A company with as many articles as count rows, made by the ERP's demo generator.
    const QDateTime now(QDate(2026, 12, 15), QTime(18, 0));
    // The company and its count rows are made once, and the fixed now keeps every capture moment
    // the same from run to run.
    const inventory::Scope scope = [&] {
        erp::DemoOptions options;
        options.warehousesPerBranch = 1;
        options.days = 4;
        options.now = now;
        options.pictures = 0;
        bench::BenchCompany made = bench::makeCompany(argc, argv, QStringLiteral("vi-result-bench"), options);
        std::printf("company of %d articles (%d stock lines) made in %.1f s\n", made.summary.articles,
                    made.summary.stockLines, made.seconds);
        QElapsedTimer t;
        t.start();
        // Capture moments lie within the two days before now and the start event is three days
        // back, so every capture falls after the event.
        makeCountRows(made.company, made.scope, countRows, now);
        startEvent(made.company, made.scope, now.addDays(-3), "N");
        std::printf("%d count rows made in %.1f s\n", countRows, t.nsecsElapsed() / 1e9);
        // Detached so that the file can be copied for each side.
        made.company.detach();
        return made.scope;
    }();
    {
        // The closed-door results are computed once into a copy, which the document steps start
        // from because the document reads RESULTADO.
        bench::freshCopy(counted, calculated);
        db::Attachment db = db::Attachment::attach(bench::embedded(calculated));
        exec(db, kClosedDoor, inventory::scopeParams(scope));
        db.detach();
    }

    // Collects messages instead of showing them; failed prints the last one.
    ui::ScriptedMessages quiet;
    auto context = [&](const db::Attachment &db) {
        inventory::ResultContext c;
        c.company = db;
        c.scope = scope;
        c.userName = QStringLiteral("SYSDBA");
        c.messages = &quiet;
        // The clock is pinned to now, the same window end the floor and the block are given.
        c.clock = [now] { return now; };
        return c;
    };
    auto failed = [&](bool ok) {
        if (!ok)
            std::fprintf(stderr, "failed: %s\n", quiet.shown.empty() ? "" : qPrintable(quiet.shown.back().text));
    };
    // The timing covers the transaction's start, the work and the commit.
    auto inOneTransaction = [](const db::Attachment &db, const std::function<void(const db::Transaction &)> &work) {
        return timed([&] {
            db::Transaction tr = db.startTransaction();
            work(tr);
            tr.commit();
        });
    };

    // The closed door's one statement is its own floor: its rate, no ratio.
    measureStep("closed-door calculation (one statement)", counted, work, pairs, countRows, kResultsDone,
                {{"calculation", [&](const db::Attachment &db) {
                      // This step has only one side, so only its rate is printed.
                      return timed([&] { failed(inventory::CalculateResult(context(db))); });
                  }}});

    measureStep("open-door calculation", counted, work, pairs, countRows, kResultsDone,
                {{"calculation",
                  [&](const db::Attachment &db) {
                      // Each open-door side switches the event to open door before its timing
                      // starts, so the switch is not measured.
                      startEvent(db, scope, now.addDays(-3), "S");
                      return timed([&] { failed(inventory::CalculateResult(context(db))); });
                  }},
                 {"floor: prepared statements",
                  [&](const db::Attachment &db) {
                      startEvent(db, scope, now.addDays(-3), "S");
                      return inOneTransaction(db, [&](const db::Transaction &tr) { openFloor(tr, scope, now); });
                  }},
                 {"limit: one EXECUTE BLOCK", [&](const db::Attachment &db) {
                      startEvent(db, scope, now.addDays(-3), "S");
                      // The block's text is built outside the timed part.
                      const QString block = openDoorBlock();
                      return inOneTransaction(db, [&](const db::Transaction &tr) {
                          runBlock(tr, block, {scope.warehouseId, scope.branchId, now});
                      });
                  }}});

    inventory::DocumentRequest request;
    request.automaticFolio = true;
    request.date = now.date();
    // Uses the same last-count expression as the floor, at both places in the block.
    const QString documentBlock =
        QString::fromLatin1(kDocumentBlock).replace(QStringLiteral("%LASTCOUNT%"), inventory::kLastCountSql);
    // The document steps start from the calculated copy.
    measureStep("ERP document", calculated, work, pairs, countRows, kDocumentDone,
                {{"document",
                  [&](const db::Attachment &db) {
                      return timed([&] { failed(inventory::GenerateErpDocument(context(db), request).created); });
                  }},
                 {"floor: prepared statements",
                  [&](const db::Attachment &db) {
                      return inOneTransaction(db, [&](const db::Transaction &tr) {
                          // Uses the same fixed nine-character folio as the block, where it fits
                          // the VARCHAR(9) parameter.
                          documentFloor(tr, scope, QStringLiteral("000000001"));
                      });
                  }},
                 {"limit: one EXECUTE BLOCK", [&](const db::Attachment &db) {
                      return inOneTransaction(db, [&](const db::Transaction &tr) {
                          runBlock(tr, documentBlock, {scope.warehouseId, scope.branchId, QStringLiteral("000000001")});
                      });
                  }}});
    // Removes the three database files before exiting.
    for (const QString &f : {counted, calculated, work})
        QFile::remove(f);
    return 0;
}
