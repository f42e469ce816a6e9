#include "desktop/inventory/result_calculation.h"
#include "desktop/inventory/connection_errors.h"

#include "desktop/inventory/inventory_life.h"

#include "db/error.h"
#include "db/statement.h"
#include "messages/progress.h"
#include "text/flags.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace inventory {
namespace {

using text::Decimal;

QDateTime wholeSeconds(const QDateTime &t)
{
    if (!t.isValid())
        return {};
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// The ERP's stock movement lines of one article in one window, as seen from the scope's
// warehouse: entries (documents of nature "E" of the warehouse and branch, lines "E"),
// incoming transfers (documents of nature "S" whose destination is the warehouse, lines "E";
// they carry the origin's branch, so the branch is not compared) and exits (documents of
// nature "S" of the warehouse and branch, lines "S"). One predicate leaves out cancelled
// documents: the ERP marks them "S", older data "C". The lines are reached by the article and
// their document by its key (the document's date index would make every row read the whole
// window's documents).
const QString kMovementLines = QStringLiteral(
    "L.ARTICULO_ID = :ARTICULO_ID AND EXISTS (SELECT 1 FROM DOCTOS_IN D WHERE D.DOCTO_IN_ID = L.DOCTO_IN_ID "
    "AND D.FECHA_HORA_ULT_MODIF BETWEEN :DESDE AND :HASTA "
    "AND COALESCE(D.CANCELADO, 'N') NOT IN ('S', 'C') "
    "AND ((L.TIPO_MOVTO = 'E' AND ((D.NATURALEZA_CONCEPTO = 'E' AND D.ALMACEN_ID = :ALMACEN_ID "
    "AND D.SUCURSAL_ID = :SUCURSAL_ID) OR (D.NATURALEZA_CONCEPTO = 'S' AND D.ALMACEN_DESTINO_ID = :ALMACEN_ID))) "
    "OR (L.TIPO_MOVTO = 'S' AND D.NATURALEZA_CONCEPTO = 'S' AND D.ALMACEN_ID = :ALMACEN_ID "
    "AND D.SUCURSAL_ID = :SUCURSAL_ID))) ");

// Serial rows of one count row and count: adding an entered serial, deleting one that left,
// counting them. Statements are prepared once per transaction.
class SerialRows {
public:
    SerialRows(const db::Transaction &tr, const Scope &scope)
        : m_scope(scope),
          m_find(tr.prepare(QStringLiteral(
              "SELECT FIRST 1 ARVELO_DIS_ID FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ARVELO_ID "
              "AND ARTICULO_ID = :ARTICULO_ID AND SERIE = :SERIE AND TIPO = 'S' AND CONTEO = :CONTEO "
              "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"))),
          m_name(tr.prepare(QStringLiteral(
              "SELECT A.NOMBRE, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C "
              "WHERE C.ARTICULO_ID = A.ARTICULO_ID AND C.ROL_CLAVE_ART_ID = 17 ORDER BY C.ARTICULO_ID, C.CLAVE_ARTICULO_ID) "
              "FROM ARTICULOS A WHERE A.ARTICULO_ID = :ARTICULO_ID"))),
          m_gen(tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID"))),
          m_insert(tr.prepare(QStringLiteral(
              "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, DESCR, ESTATUS, TIPO, "
              "ALMACEN_ID, SUCURSAL_ID, ARVELO_ID, CONTEO) VALUES (:ID, :ARTICULO_ID, :CLAVE, :SERIE, :DESCR, 'N', "
              "'S', :ALMACEN_ID, :SUCURSAL_ID, :ARVELO_ID, :CONTEO)"))),
          m_delete(tr.prepare(QStringLiteral(
              "DELETE FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ARVELO_ID AND ARTICULO_ID = :ARTICULO_ID "
              "AND SERIE = :SERIE AND TIPO = 'S' AND CONTEO = :CONTEO "
              "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"))),
          m_count(tr.prepare(QStringLiteral(
              "SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ARVELO_ID "
              "AND ARTICULO_ID = :ARTICULO_ID AND TIPO = 'S' AND CONTEO = :CONTEO "
              "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID")))
    {
    }

    void enter(int rowId, int articleId, const QString &serial, int count)
    {
        bindRow(m_find, rowId, articleId, count);
        m_find.set(QStringLiteral("SERIE"), serial);
        m_find.open();
        const bool exists = m_find.fetch();
        m_find.close();
        if (exists)
            return;
        m_name.set(QStringLiteral("ARTICULO_ID"), articleId);
        m_name.open();
        db::Value articleName, key;
        if (m_name.fetch()) {
            articleName = m_name.row()[0];
            key = m_name.row()[1];
        }
        m_name.close();
        const int id = m_gen.execute()[0].toInt();
        bindRow(m_insert, rowId, articleId, count);
        m_insert.set(QStringLiteral("ID"), id);
        m_insert.set(QStringLiteral("CLAVE"), key);
        m_insert.set(QStringLiteral("SERIE"), serial);
        m_insert.set(QStringLiteral("DESCR"), articleName);
        m_insert.execute();
    }

    void leave(int rowId, int articleId, const QString &serial, int count)
    {
        bindRow(m_delete, rowId, articleId, count);
        m_delete.set(QStringLiteral("SERIE"), serial);
        m_delete.execute();
    }

    int count(int rowId, int articleId, int count)
    {
        bindRow(m_count, rowId, articleId, count);
        m_count.open();
        const int n = m_count.fetch() ? m_count.row()[0].toInt() : 0;
        m_count.close();
        return n;
    }

private:
    void bindRow(db::Statement &st, int rowId, int articleId, int count)
    {
        st.set(QStringLiteral("ARVELO_ID"), rowId);
        st.set(QStringLiteral("ARTICULO_ID"), articleId);
        st.set(QStringLiteral("CONTEO"), count);
        st.set(QStringLiteral("ALMACEN_ID"), m_scope.warehouseId);
        st.set(QStringLiteral("SUCURSAL_ID"), m_scope.branchId);
    }

    Scope m_scope;
    db::Statement m_find, m_name, m_gen, m_insert, m_delete, m_count;
};

// A serial adjustment that failed: which serial, which direction, the database's text.
struct SerialError {
    bool entry = true;
    QString serial;
    QString text;
};

const QString &stampColumn(int count)
{
    static const QString c[] = {QStringLiteral("FECHA_HORA_CAPTURA"), QStringLiteral("FECHA_HORA_CAPTURA2"),
                                QStringLiteral("FECHA_HORA_CAPTURA3")};
    return c[count - 1];
}

// The open-door calculation of every count row of the scope, in the caller's transaction.
class OpenDoorCalculation {
public:
    OpenDoorCalculation(const db::Transaction &tr, const Scope &scope, const QDateTime &now)
        : m_tr(tr), m_scope(scope), m_now(now), m_serials(tr, scope)
    {
    }

    // False when a serial adjustment failed (`error` says which); db::Error for anything else.
    bool run(SerialError *error)
    {
        const QString read = QStringLiteral(
            "SELECT I.ARVELO_ID, I.ARTICULO_ID, I.CONTEO1, I.CONTEO2, I.CONTEO3, I.FECHA_HORA_CAPTURA, "
            "I.FECHA_HORA_CAPTURA2, I.FECHA_HORA_CAPTURA3, A.SEGUIMIENTO "
            "FROM QDARVELO_INVENTARIO I LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
            "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID AND I.ARTICULO_ID IS NOT NULL ");
        const std::vector<db::Row> rows =
            m_tr.query(read + QStringLiteral("ORDER BY I.ARVELO_ID"), scopeParams(m_scope));
        m_reread = m_tr.prepare(read + QStringLiteral("AND I.ARVELO_ID = :ID"));
        m_reread.set(QStringLiteral("ALMACEN_ID"), m_scope.warehouseId);
        m_reread.set(QStringLiteral("SUCURSAL_ID"), m_scope.branchId);

        // The capture stamps of every article and count, for the end of each row's window.
        std::unordered_map<qint64, std::vector<QDateTime>> stamps;
        for (const db::Row &r : rows)
            for (int n = 1; n <= 3; ++n) {
                const QDateTime t = wholeSeconds(r[stampColumn(n)].toDateTime());
                if (t.isValid())
                    stamps[key(r[1].toInt(), n)].push_back(t);
            }
        for (auto &[k, v] : stamps)
            std::sort(v.begin(), v.end());

        m_movements = m_tr.prepare(QStringLiteral(
            "SELECT CAST(COALESCE(SUM(IIF(L.TIPO_MOVTO = 'E', L.UNIDADES, 0)), 0) AS NUMERIC(18,5)), "
            "CAST(COALESCE(SUM(IIF(L.TIPO_MOVTO = 'S', L.UNIDADES, 0)), 0) AS NUMERIC(18,5)) "
            "FROM DOCTOS_IN_DET L WHERE ") + kMovementLines);
        // The serials of those lines through their breakdown, without repetition (EXIS_DISCRETOS
        // would repeat a serial once per warehouse that holds it), in the order they happened.
        m_serialLines = m_tr.prepare(QStringLiteral(
            "SELECT L.TIPO_MOVTO, AD.CLAVE, (SELECT D.FECHA_HORA_ULT_MODIF FROM DOCTOS_IN D "
            "WHERE D.DOCTO_IN_ID = L.DOCTO_IN_ID) AS MODIFICADO, L.DOCTO_IN_DET_ID FROM DOCTOS_IN_DET L "
            "LEFT JOIN DESGLOSE_EN_DISCRETOS G ON G.DOCTO_IN_DET_ID = L.DOCTO_IN_DET_ID "
            "LEFT JOIN ARTICULOS_DISCRETOS AD ON AD.ART_DISCRETO_ID = G.ART_DISCRETO_ID "
            "WHERE AD.CLAVE IS NOT NULL AND ") + kMovementLines + QStringLiteral("ORDER BY 3, 4, 2"));
        for (db::Statement *st : {&m_movements, &m_serialLines}) {
            st->set(QStringLiteral("ALMACEN_ID"), m_scope.warehouseId);
            st->set(QStringLiteral("SUCURSAL_ID"), m_scope.branchId);
        }
        // A row is written only while its counts are the ones the result was made from: a
        // capture added meanwhile (a phone, another workstation) makes it calculated again.
        const QString sameCounts = QStringLiteral(
            " WHERE ARVELO_ID = :ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
            "AND CONTEO1 IS NOT DISTINCT FROM :C1 AND CONTEO2 IS NOT DISTINCT FROM :C2 "
            "AND CONTEO3 IS NOT DISTINCT FROM :C3");
        m_update = m_tr.prepare(
            QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = :RESULTADO, CALCULADO = 'S'") + sameCounts);
        m_updateSerials = m_tr.prepare(QStringLiteral(
            "UPDATE QDARVELO_INVENTARIO SET RESULTADO = :RESULTADO, CALCULADO = 'S', UNIDADES_SERIES = :UNIDADES") +
            sameCounts);
        for (db::Statement *st : {&m_update, &m_updateSerials}) {
            st->set(QStringLiteral("ALMACEN_ID"), m_scope.warehouseId);
            st->set(QStringLiteral("SUCURSAL_ID"), m_scope.branchId);
        }

        ui::ProgressWork work(ui::progress_texts::calculating, int(rows.size()));
        int done = 0;
        for (const db::Row &read : rows) {
            work.step(done++);
            db::Row r = read;
            for (int attempt = 1;; ++attempt) {
                bool calculated = false;
                if (!calculateRow(r, stamps, &calculated, error))
                    return false;
                if (calculated)
                    break;
                const std::optional<db::Row> fresh = reread(r[0].toInt());
                if (!fresh)
                    break;   // deleted meanwhile
                if (attempt == kAttempts) {
                    ++m_changed;
                    break;
                }
                r = *fresh;
            }
        }
        return true;
    }

    // Rows whose counts kept changing while they were calculated: left not calculated.
    int changedRows() const { return m_changed; }

private:
    static constexpr int kAttempts = 3;

    std::optional<db::Row> reread(int rowId)
    {
        m_reread.set(QStringLiteral("ID"), rowId);
        m_reread.open();
        std::optional<db::Row> row;
        if (m_reread.fetch())
            row = m_reread.row();
        m_reread.close();
        return row;
    }

    // The result of one count row, written unless its counts changed since `r` was read
    // (`*calculated` false then). False when a serial adjustment failed.
    bool calculateRow(const db::Row &r, std::unordered_map<qint64, std::vector<QDateTime>> &stamps,
                      bool *calculated, SerialError *error)
    {
        const Decimal zero(0, 2);
        {
            const int rowId = r[0].toInt();
            const int articleId = r[1].toInt();
            const LastCount last = lastCount(r[2], r[3], r[4]);
            const bool serialTracked = text::isYes(r[8].toString());
            Decimal value = std::max(last.value, zero);

            const QDateTime from = wholeSeconds(r[stampColumn(last.number)].toDateTime());
            if (from.isValid()) {
                QDateTime to = m_now;
                const auto &list = stamps[key(articleId, last.number)];
                const auto next = std::upper_bound(list.begin(), list.end(), from);
                if (next != list.end())
                    to = *next;
                m_movements.set(QStringLiteral("ARTICULO_ID"), articleId);
                m_movements.set(QStringLiteral("DESDE"), from);
                m_movements.set(QStringLiteral("HASTA"), to);
                m_movements.open();
                Decimal entries(0, 5), exits(0, 5);
                if (m_movements.fetch()) {
                    entries = m_movements.row()[0].toDecimal(5);
                    exits = m_movements.row()[1].toDecimal(5);
                }
                m_movements.close();
                value = std::max(value + entries - exits, zero);
                if (serialTracked && !applySerials(rowId, articleId, last.number, from, to, error))
                    return false;
            }

            db::Statement &update = serialTracked ? m_updateSerials : m_update;
            update.set(QStringLiteral("RESULTADO"), value.rescaled(2));
            update.set(QStringLiteral("ID"), rowId);
            if (serialTracked)
                update.set(QStringLiteral("UNIDADES"), m_serials.count(rowId, articleId, last.number));
            update.set(QStringLiteral("C1"), r[2]);
            update.set(QStringLiteral("C2"), r[3]);
            update.set(QStringLiteral("C3"), r[4]);
            try {
                update.execute();
                *calculated = update.affectedRows() > 0;
            } catch (const db::Error &e) {
                // Changed by a transaction that committed while this write waited for it.
                if (!db::isUpdateConflict(e))
                    throw;
                *calculated = false;
            }
        }
        return true;
    }

    static qint64 key(int articleId, int count) { return qint64(articleId) * 4 + count; }

    // The serials of the window's movement lines, in the order they happened.
    bool applySerials(int rowId, int articleId, int count, const QDateTime &from, const QDateTime &to,
                      SerialError *error)
    {
        m_serialLines.set(QStringLiteral("ARTICULO_ID"), articleId);
        m_serialLines.set(QStringLiteral("DESDE"), from);
        m_serialLines.set(QStringLiteral("HASTA"), to);
        const std::vector<db::Row> lines = [&] {
            m_serialLines.open();
            return m_serialLines.fetchAll();
        }();
        for (const db::Row &line : lines) {
            const bool entry = line[0].toString().trimmed() == u"E";
            const QString serial = line[1].toString();
            try {
                if (entry)
                    m_serials.enter(rowId, articleId, serial, count);
                else
                    m_serials.leave(rowId, articleId, serial, count);
            } catch (const db::Error &e) {
                *error = {entry, serial, e.text()};
                return false;
            }
        }
        return true;
    }

    db::Transaction m_tr;
    Scope m_scope;
    QDateTime m_now;
    SerialRows m_serials;
    db::Statement m_movements, m_serialLines, m_update, m_updateSerials, m_reread;
    int m_changed = 0;
};

} // namespace

QDateTime ResultContext::now() const
{
    return wholeSeconds(clock ? clock() : QDateTime::currentDateTime());
}

ui::Messages &ResultContext::show() const
{
    return messages ? *messages : ui::Messages::current();
}

void recordInventoryEvent(const ResultContext &context, const QString &name, const QString &description)
{
    // The program's event writer, with the context's clock.
    RecordEvent(context.company, context.scope, context.userName, name, description, context.now());
}

int CountUncalculatedRows(const db::Transaction &tr, const Scope &scope)
{
    return tr.queryOne(QStringLiteral(
        "SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
        "AND ARTICULO_ID IS NOT NULL AND CALCULADO IS DISTINCT FROM 'S'"), scopeParams(scope))[0].toInt();
}

int countCalculatedRows(const db::Transaction &tr, const Scope &scope)
{
    return tr.queryOne(QStringLiteral(
        "SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
        "AND ARTICULO_ID IS NOT NULL AND CALCULADO = 'S'"), scopeParams(scope))[0].toInt();
}

void ClearLineSelection(const db::Transaction &tr, const Scope &scope)
{
    tr.execute(QStringLiteral(
        "UPDATE QDARVELO_LINEAS SET SELECCIONADO = 'N' WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
        scopeParams(scope));
}

ScopeParameters readScopeParameters(const db::Transaction &tr, const Scope &scope)
{
    const ScopeParametersRow row = ScopeParametersRow::read(tr, scope);
    ScopeParameters p;
    p.discretos = row.flag(QStringLiteral("DISCRETOS"));
    p.byLine = row.flag(QStringLiteral("POR_LINEA"));
    p.sendToZero = row.flag(QStringLiteral("ENVIAR_A_CERO"));
    return p;
}

std::vector<db::Row> ResultRows(const db::Transaction &tr, const Scope &scope)
{
    db::Params params = scopeParams(scope);
    params.push_back({QStringLiteral("POR_LINEA"), text::flag(text::isYes(readScopeParameters(tr, scope).byLine))});
    return tr.query(QStringLiteral(
        "SELECT CLAVE, NOMBRE, CONTEO1, CONTEO2, CONTEO3, RESULTADO, LINEA, UNIDAD_VENTA, FECHA_CAPTURA, "
        "HORA_CAPTURA, SALIDAS, ENTRADAS, ARVELO_ID, ARTICULO_ID, SEGUIMIENTO, UNIDADES_SERIES, LOCALIZACION_VTG "
        "FROM QDARVELO_RESULTADO_INVENTARIO(:ALMACEN_ID, :POR_LINEA, :SUCURSAL_ID)"), params);
}

ResultTabData TabSheet2Show(const db::Transaction &tr, const Scope &scope)
{
    ResultTabData data;
    data.discretos = readScopeParameters(tr, scope).discretos;
    data.mode = ReadInventoryMode(tr, scope);
    data.rows = ResultRows(tr, scope);
    return data;
}

void AdjustSerialEntry(const db::Transaction &tr, const Scope &scope, int rowId, int articleId,
                       const QString &serial, int count)
{
    SerialRows(tr, scope).enter(rowId, articleId, serial, count);
}

bool CalculateResult(const ResultContext &context)
{
    ui::Messages &messages = context.show();
    if (!messages.confirmYesNo(result_texts::mayTakeMinutes))
        return false;
    db::Transaction tr;
    int changed = 0;
    // The wait cursor for the whole calculation; the open door's rows show how far it is.
    ui::ProgressWork work(ui::progress_texts::calculating);
    try {
        tr = context.company.startTransaction();
        if (text::isYes(ReadInventoryMode(tr, context.scope))) {
            OpenDoorCalculation calculation(tr, context.scope, context.now());
            SerialError error;
            if (!calculation.run(&error)) {
                tr.rollback();
                messages.info((error.entry ? result_texts::serialEntryError : result_texts::serialExitError)
                                  .arg(error.serial, error.text));
                return false;
            }
            changed = calculation.changedRows();
        } else {
            // Closed door: the last count registered, never below zero, in one statement that
            // reads each row as it writes it; a row another transaction changed while the
            // statement waited for it makes the statement run again.
            for (int attempt = 1;; ++attempt) {
                try {
                    tr.execute(QStringLiteral(
                        "UPDATE QDARVELO_INVENTARIO SET RESULTADO = MAXVALUE(COALESCE(CONTEO3, CONTEO2, CONTEO1, 0), 0), "
                        "CALCULADO = 'S' WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
                        "AND ARTICULO_ID IS NOT NULL"), scopeParams(context.scope));
                    break;
                } catch (const db::Error &e) {
                    if (!db::isUpdateConflict(e) || attempt == 3)
                        throw;
                }
            }
        }
        tr.commit();
        if (changed > 0) {
            messages.info(result_texts::changedMeanwhile.arg(changed));
            return false;
        }
        return true;
    } catch (const db::Error &e) {
        try {
            tr.rollbackIfActive();
        } catch (const db::Error &) {
            // The server went away with the transaction.
        }
        inventory::reportDatabaseError(e, messages, QStringLiteral("No se pudo calcular el resultado del inventario."));
    } catch (const std::exception &e) {
        tr.rollbackIfActive();
        messages.error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

bool RunCalculation(const ResultContext &context)
{
    ui::Messages &messages = context.show();
    int calculated = 0;
    try {
        db::Transaction tr = context.company.startTransaction();
        calculated = countCalculatedRows(tr, context.scope);
        tr.commit();
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, messages, QStringLiteral("No se pudo calcular el resultado del inventario."));
        return false;
    }
    if (calculated > 0
        && messages.show({ui::MessageKind::Information, ui::MessageButtons::OkCancel, result_texts::recalculate, {}})
               != ui::MessageAnswer::Ok)
        return false;
    if (!CalculateResult(context))
        return false;
    recordInventoryEvent(context, result_texts::calcInvEvent, result_texts::calcInvDescription);
    return true;
}

} // namespace inventory
