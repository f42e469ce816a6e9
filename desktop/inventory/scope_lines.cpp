#include "desktop/inventory/scope_lines.h"

#include "db/error.h"
#include "db/in_transaction.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace inventory {

namespace {

db::Params rowParams(const Scope &scope, int qdarveloLineId)
{
    db::Params params = scopeParams(scope);
    params.push_back({QStringLiteral("ID"), qdarveloLineId});
    return params;
}

int scopeLineCount(const db::Transaction &tr, const Scope &scope)
{
    return tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_LINEAS "
                                      "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                       scopeParams(scope))[0]
        .toInt();
}

} // namespace

ScopeLines::ScopeLines(db::Attachment company, Scope scope) : m_company(std::move(company)), m_scope(scope) {}

std::vector<db::Row> ScopeLines::catalogue() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return tr.query(QStringLiteral("SELECT LINEA_ARTICULO_ID, NOMBRE FROM LINEAS_ARTICULOS ORDER BY NOMBRE"));
    });
}

std::vector<db::Row> ScopeLines::lines() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return tr.query(
            QStringLiteral("SELECT L.QDARVELO_LINEA_ID, L.LINEA_ID, L.ALMACEN_ID, LA.NOMBRE, "
                           "(SELECT COUNT(*) FROM ARTICULOS A WHERE A.LINEA_ARTICULO_ID = L.LINEA_ID) AS NO_ARTICULOS "
                           "FROM QDARVELO_LINEAS L LEFT JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = L.LINEA_ID "
                           "WHERE L.ALMACEN_ID = :ALMACEN_ID AND L.SUCURSAL_ID = :SUCURSAL_ID "
                           "ORDER BY LA.NOMBRE, L.QDARVELO_LINEA_ID"),
            scopeParams(m_scope));
    });
}

int ScopeLines::footer() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_LINEAS L "
                                          "JOIN ARTICULOS A ON A.LINEA_ARTICULO_ID = L.LINEA_ID "
                                          "WHERE L.ALMACEN_ID = :ALMACEN_ID AND L.SUCURSAL_ID = :SUCURSAL_ID"),
                           scopeParams(m_scope))[0]
            .toInt();
    });
}

LineWrite ScopeLines::add(std::optional<int> lineId) const
{
    LineWrite result;
    if (!lineId) {
        const int present = db::inTransaction(m_company, [&](db::Transaction &tr) { return scopeLineCount(tr, m_scope); });
        result.refusal = present == 0 ? lines_texts::noLines : lines_texts::noLine;
        return result;
    }
    try {
        result.qdarveloLineId = db::inTransaction(m_company, [&](db::Transaction &tr) {
            const int id = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_CATALOGO_ID")).execute()[0].toInt();
            db::Params params = rowParams(m_scope, id);
            params.push_back({QStringLiteral("LINEA_ID"), *lineId});
            tr.execute(QStringLiteral("INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, "
                                      "ALMACEN_ID, SUCURSAL_ID) VALUES (:ID, :LINEA_ID, 'N', :ALMACEN_ID, :SUCURSAL_ID)"),
                       params);
            return id;
        });
    } catch (const db::Error &e) {
        // Another workstation's insert of the same line, committed or still open, holds the
        // key: the engine waits for it and then refuses this one.
        if (!db::isUniqueViolation(e))
            throw;
        result.refusal = lines_texts::lineRegistered;
    }
    return result;
}

LineWrite ScopeLines::change(int qdarveloLineId, int shownLineId, std::optional<int> lineId) const
{
    LineWrite result;
    result.qdarveloLineId = qdarveloLineId;
    if (!lineId) {
        result.refusal = lines_texts::noLine;
        return result;
    }
    if (*lineId == shownLineId)
        return result;
    try {
        const auto again = db::retry::conflicts();
        const int changed = db::inTransaction(m_company, db::Isolation::Snapshot, again, [&](db::Transaction &tr) {
            db::Params params = rowParams(m_scope, qdarveloLineId);
            params.push_back({QStringLiteral("LINEA_ID"), *lineId});
            params.push_back({QStringLiteral("SHOWN"), shownLineId});
            // By the line shown too: a row deleted or changed elsewhere is not written over
            // (nor written again).
            return tr.execute(QStringLiteral("UPDATE QDARVELO_LINEAS SET LINEA_ID = :LINEA_ID "
                                             "WHERE QDARVELO_LINEA_ID = :ID AND LINEA_ID = :SHOWN "
                                             "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                              params);
        });
        if (changed == 0)
            result.refusal = lines_texts::lineChanged;
    } catch (const db::Error &e) {
        if (!db::isUniqueViolation(e))
            throw;
        result.refusal = lines_texts::lineRegistered;
    }
    return result;
}

bool ScopeLines::remove(int qdarveloLineId, int shownLineId) const
{
    const auto again = db::retry::conflicts();
    return db::inTransaction(m_company, db::Isolation::Snapshot, again, [&](db::Transaction &tr) {
        db::Params params = rowParams(m_scope, qdarveloLineId);
        params.push_back({QStringLiteral("SHOWN"), shownLineId});
        if (tr.execute(QStringLiteral("DELETE FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :ID AND LINEA_ID = :SHOWN "
                                      "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                       params) > 0)
            return true;
        // Nothing deleted: gone already, or it holds another line by now.
        return !tr.queryOne(QStringLiteral("SELECT 1 FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :ID "
                                           "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                            rowParams(m_scope, qdarveloLineId))
                    .isValid();
    });
}

} // namespace inventory
