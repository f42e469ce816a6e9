#include "desktop/inventory/tracked_editing.h"

#include "desktop/inventory/count_grid.h"
#include "inventory/scope_parameters.h"
#include "inventory/tracked_counts.h"

#include "db/error.h"
#include "text/numbers.h"

#include <exception>

namespace inventory {

using text::Decimal;

namespace {

const QString kCountColumns[] = {QStringLiteral("CONTEO1"), QStringLiteral("CONTEO2"), QStringLiteral("CONTEO3")};

} // namespace

TrackedCountEditor::TrackedCountEditor(db::Attachment company, Scope scope, TrackedKind kind, const db::Row &countRow)
    : m_scope(scope), m_kind(kind), m_rowId(countRow["ARVELO_ID"].toInt()),
      m_articleId(countRow["ARTICULO_ID"].toInt()), m_key(countRow["CLAVE"].toString()),
      m_tr(company.startTransaction())
{
    const ScopeParametersRow params = ScopeParametersRow::read(m_tr, m_scope);
    m_active = ClosedCounts::fromParameters(params.row()).openCount();
    const db::Row name = m_tr.queryOne(QStringLiteral("SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID"),
                                       {{QStringLiteral("ARTICULO_ID"), m_articleId}});
    m_name = name.isValid() ? name[0].toString() : QString();
}

TrackedCountEditor::~TrackedCountEditor()
{
    try {
        m_tr.rollbackIfActive();
    } catch (const std::exception &) {
    }
}

Decimal TrackedCountEditor::countToMatch()
{
    if (m_active == 0)
        return Decimal(0, 2);
    // The column comes from the fixed list.
    const db::Row r = m_tr.queryOne(
        QStringLiteral("SELECT %1 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ARVELO_ID").arg(kCountColumns[m_active - 1]),
        {{QStringLiteral("ARVELO_ID"), m_rowId}});
    return r.isValid() && !r[0].isNull() ? r[0].toDecimal(2) : Decimal(0, 2);
}

std::vector<TrackedEntry> TrackedCountEditor::entries()
{
    std::vector<TrackedEntry> list;
    db::Params params = scopeParams(m_scope);
    params.push_back({QStringLiteral("ARTICULO_ID"), m_articleId});
    params.push_back({QStringLiteral("ARVELO_ID"), m_rowId});
    params.push_back({QStringLiteral("CONTEO"), m_active == 0 ? 3 : m_active});
    const QString sql = m_kind == TrackedKind::Lots
        ? QStringLiteral("SELECT A.ARVELO_DIS_ID, A.SERIE, A.FECHA, B.EXISTENCIA FROM QDARVELO_INVENTARIO_DISC A "
                         "LEFT JOIN QDARVELO_INVENT_DISC_EXIST B ON (A.ARVELO_DIS_ID = B.ARVELO_DIS_ID "
                         "AND B.ALMACEN_ID = A.ALMACEN_ID AND B.SUCURSAL_ID = A.SUCURSAL_ID) "
                         "WHERE A.ARTICULO_ID = :ARTICULO_ID AND A.TIPO = 'L' AND A.ESTATUS = 'N' "
                         "AND A.ALMACEN_ID = :ALMACEN_ID AND A.SUCURSAL_ID = :SUCURSAL_ID "
                         "AND A.ARVELO_ID = :ARVELO_ID AND A.CONTEO = :CONTEO ORDER BY A.ARVELO_DIS_ID")
        : QStringLiteral("SELECT A.ARVELO_DIS_ID, A.SERIE, A.FECHA, NULL FROM QDARVELO_INVENTARIO_DISC A "
                         "WHERE A.ARTICULO_ID = :ARTICULO_ID AND A.TIPO = 'S' AND A.ESTATUS = 'N' "
                         "AND A.ALMACEN_ID = :ALMACEN_ID AND A.SUCURSAL_ID = :SUCURSAL_ID "
                         "AND A.ARVELO_ID = :ARVELO_ID AND A.CONTEO = :CONTEO ORDER BY A.ARVELO_DIS_ID");
    for (const db::Row &r : m_tr.query(sql, params)) {
        TrackedEntry e;
        e.id = r[0].toInt();
        e.code = r[1].toString();
        e.date = r[2].isNull() ? QDate() : r[2].toDate();
        if (!r[3].isNull())
            e.quantity = r[3].toDouble();
        list.push_back(e);
    }
    return list;
}

int TrackedCountEditor::newId()
{
    return m_tr.queryOne(QStringLiteral("SELECT DOCTO_ID FROM GEN_DOCTO_ID"))[0].toInt();
}

bool TrackedCountEditor::repeated(const TrackedEntry &entry)
{
    db::Params params = scopeParams(m_scope);
    params.push_back({QStringLiteral("ARTICULO_ID"), m_articleId});
    params.push_back({QStringLiteral("SERIE"), entry.code});
    params.push_back({QStringLiteral("ARVELO_DIS_ID"), entry.id});
    params.push_back({QStringLiteral("CONTEO"), m_active});
    const QString sql = m_kind == TrackedKind::Lots
        ? QStringLiteral("SELECT COUNT(A.ARVELO_DIS_ID) TOTAL FROM QDARVELO_INVENTARIO_DISC A "
                         "INNER JOIN QDARVELO_INVENT_DISC_EXIST B ON (A.ARVELO_DIS_ID = B.ARVELO_DIS_ID) "
                         "WHERE A.ALMACEN_ID = :ALMACEN_ID AND A.SUCURSAL_ID = :SUCURSAL_ID "
                         "AND A.ARTICULO_ID = :ARTICULO_ID AND A.SERIE = :SERIE AND A.ARVELO_DIS_ID <> :ARVELO_DIS_ID "
                         "AND A.CONTEO = :CONTEO AND A.TIPO = 'L'")
        : QStringLiteral("SELECT COUNT(A.ARVELO_DIS_ID) TOTAL FROM QDARVELO_INVENTARIO_DISC A "
                         "WHERE A.ALMACEN_ID = :ALMACEN_ID AND A.SUCURSAL_ID = :SUCURSAL_ID "
                         "AND A.ARTICULO_ID = :ARTICULO_ID AND A.SERIE = :SERIE AND A.ARVELO_DIS_ID <> :ARVELO_DIS_ID "
                         "AND A.CONTEO = :CONTEO AND A.TIPO = 'S'");
    return m_tr.queryOne(sql, params)[0].toInt() > 0;
}

QString TrackedCountEditor::post(TrackedEntry &entry)
{
    if (m_active == 0)
        return trackedTexts::countClosed;
    return m_kind == TrackedKind::Lots ? postLot(entry) : postSerial(entry);
}

QString TrackedCountEditor::postLot(TrackedEntry &entry)
{
    if (entry.code.isEmpty())
        return trackedTexts::lotWithoutCode;
    if (!entry.date.isValid())
        return trackedTexts::lotWithoutDate;
    if (!entry.quantity || text::roundHalfEven(*entry.quantity, 0) <= 0)
        return trackedTexts::lotWithoutQuantity;
    if (repeated(entry))
        return trackedTexts::lotRepeated;
    const bool inserting = entry.id == 0;
    const int id = inserting ? newId() : entry.id;
    db::Params row = scopeParams(m_scope);
    row.push_back({QStringLiteral("ARVELO_DIS_ID"), id});
    row.push_back({QStringLiteral("CLAVE"), m_key});
    row.push_back({QStringLiteral("DESCR"), m_name});
    row.push_back({QStringLiteral("SERIE"), entry.code});
    row.push_back({QStringLiteral("FECHA"), entry.date});
    row.push_back({QStringLiteral("ARTICULO_ID"), m_articleId});
    row.push_back({QStringLiteral("ARVELO_ID"), m_rowId});
    row.push_back({QStringLiteral("CONTEO"), m_active});
    try {
        if (inserting)
            m_tr.execute(QStringLiteral(
                "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, CLAVE, DESCR, SERIE, FECHA, ARTICULO_ID, "
                "ALMACEN_ID, ESTATUS, TIPO, ARVELO_ID, CONTEO, SUCURSAL_ID) VALUES (:ARVELO_DIS_ID, :CLAVE, :DESCR, "
                "SUBSTRING(:SERIE FROM 1 FOR 20), :FECHA, :ARTICULO_ID, :ALMACEN_ID, 'N', 'L', :ARVELO_ID, :CONTEO, :SUCURSAL_ID)"),
                row);
        else
            m_tr.execute(QStringLiteral(
                "UPDATE QDARVELO_INVENTARIO_DISC SET SERIE = SUBSTRING(:SERIE FROM 1 FOR 20), FECHA = :FECHA "
                "WHERE ARVELO_DIS_ID = :ARVELO_DIS_ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                db::Params{row[0], row[1], row[2], row[5], row[6]});
    } catch (const db::Error &e) {
        if (db::isUniqueViolation(e))
            return trackedTexts::lotRepeated;
        throw;
    }
    db::Params quantity = scopeParams(m_scope);
    quantity.push_back({QStringLiteral("ARVELO_DIS_ID"), id});
    quantity.push_back({QStringLiteral("EXISTENCIA"), *entry.quantity});
    if (m_tr.execute(QStringLiteral("UPDATE QDARVELO_INVENT_DISC_EXIST SET EXISTENCIA = :EXISTENCIA "
                                    "WHERE ARVELO_DIS_ID = :ARVELO_DIS_ID AND ALMACEN_ID = :ALMACEN_ID "
                                    "AND SUCURSAL_ID = :SUCURSAL_ID"),
                     quantity) == 0) {
        quantity.push_back({QStringLiteral("DISC_EXIS_ID"), newId()});
        m_tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, "
                                    "ALMACEN_ID, SUCURSAL_ID) VALUES (:DISC_EXIS_ID, :ARVELO_DIS_ID, :EXISTENCIA, "
                                    ":ALMACEN_ID, :SUCURSAL_ID)"),
                     quantity);
    }
    entry.id = id;
    return {};
}

QString TrackedCountEditor::postSerial(TrackedEntry &entry)
{
    if (entry.code.isEmpty())
        return trackedTexts::serialWithoutNumber;
    if (repeated(entry))
        return trackedTexts::serialRepeated;
    const bool inserting = entry.id == 0;
    const int id = inserting ? newId() : entry.id;
    db::Params row = scopeParams(m_scope);
    row.push_back({QStringLiteral("ARVELO_DIS_ID"), id});
    row.push_back({QStringLiteral("SERIE"), entry.code});
    try {
        if (inserting) {
            row.push_back({QStringLiteral("CLAVE"), m_key});
            row.push_back({QStringLiteral("DESCR"), m_name});
            row.push_back({QStringLiteral("ARTICULO_ID"), m_articleId});
            row.push_back({QStringLiteral("ARVELO_ID"), m_rowId});
            row.push_back({QStringLiteral("CONTEO"), m_active});
            m_tr.execute(QStringLiteral(
                "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, CLAVE, DESCR, SERIE, ARTICULO_ID, ALMACEN_ID, "
                "ESTATUS, TIPO, ARVELO_ID, CONTEO, SUCURSAL_ID) VALUES (:ARVELO_DIS_ID, :CLAVE, :DESCR, "
                "SUBSTRING(:SERIE FROM 1 FOR 20), :ARTICULO_ID, :ALMACEN_ID, 'N', 'S', :ARVELO_ID, :CONTEO, :SUCURSAL_ID)"),
                row);
        } else {
            m_tr.execute(QStringLiteral(
                "UPDATE QDARVELO_INVENTARIO_DISC SET SERIE = SUBSTRING(:SERIE FROM 1 FOR 20) "
                "WHERE ARVELO_DIS_ID = :ARVELO_DIS_ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                row);
        }
    } catch (const db::Error &e) {
        if (db::isUniqueViolation(e))
            return trackedTexts::serialRepeated;
        throw;
    }
    entry.id = id;
    return {};
}

void TrackedCountEditor::remove(int id)
{
    if (m_active == 0)
        return;
    db::Params params = scopeParams(m_scope);
    params.push_back({QStringLiteral("ARVELO_DIS_ID"), id});
    m_tr.execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_DIS_ID = :ARVELO_DIS_ID "
                                "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                 params);
}

QString TrackedCountEditor::accept()
{
    if (m_active == 0) {
        m_tr.rollbackIfActive();
        return {};
    }
    const Decimal count = countToMatch();
    TrackedCounts check(m_tr, m_scope);
    const bool agrees = m_kind == TrackedKind::Lots
        ? check.checkLots(m_rowId, m_articleId, m_active, count).agrees
        : check.checkSerials(m_rowId, m_articleId, m_active, count).agrees();
    if (!agrees)
        return m_kind == TrackedKind::Lots ? trackedTexts::lotsDoNotMatch : trackedTexts::serialsDoNotMatch;
    m_tr.commit();
    return {};
}

void TrackedCountEditor::cancel()
{
    m_tr.rollbackIfActive();
}

} // namespace inventory
