#include "desktop/inventory/serial_reconciliation.h"

#include "inventory/last_count.h"

#include "db/error.h"
#include "db/statement.h"
#include "text/flags.h"

#include <exception>

namespace inventory {

using text::Decimal;

namespace {

// SERIE holds 20 characters.
constexpr int kSerialLength = 20;

// A blocked count row gives up after this many seconds with the engine's lock message.
constexpr int kLockTimeoutSeconds = 15;
constexpr int kLockAttempts = 5;

// The serials that count for the article's count rows in the scope: D the serial rows, I the
// count row each belongs to. (Built when used: the last-count expression is another unit's
// constant.)
QString countedSerialsSql()
{
    return QStringLiteral(
    " FROM QDARVELO_INVENTARIO_DISC D JOIN QDARVELO_INVENTARIO I ON I.ARVELO_ID = D.ARVELO_ID "
    "AND I.ARTICULO_ID = D.ARTICULO_ID AND I.ALMACEN_ID = D.ALMACEN_ID AND I.SUCURSAL_ID = D.SUCURSAL_ID "
    "AND D.CONTEO = %1 WHERE D.TIPO = 'S' AND D.ESTATUS = 'N' AND D.ARTICULO_ID = :ARTICULO_ID "
    "AND D.ALMACEN_ID = :ALMACEN_ID AND D.SUCURSAL_ID = :SUCURSAL_ID").arg(kLastCountSql);
}

// The number of serials that count for count row I.
QString serialsOfRowSql()
{
    return QStringLiteral(
    "(SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC D WHERE D.ARVELO_ID = I.ARVELO_ID "
    "AND D.ARTICULO_ID = I.ARTICULO_ID AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID "
    "AND D.TIPO = 'S' AND D.ESTATUS = 'N' AND D.CONTEO = %1)").arg(kLastCountSql);
}

db::TransactionOptions reconciliationOptions()
{
    db::TransactionOptions options;
    options.isolation = db::Isolation::ReadCommitted;
    options.wait = true;
    options.lockTimeout = kLockTimeoutSeconds;
    return options;
}

} // namespace

SerialReconciliation::SerialReconciliation(db::Attachment company, Scope scope, const db::Row &resultRow)
    : m_scope(scope), m_articleId(resultRow["ARTICULO_ID"].toInt()),
      m_resultRowId(resultRow.has(QStringLiteral("ARVELO_ID")) ? resultRow["ARVELO_ID"].toInt() : 0),
      m_key(resultRow["CLAVE"].toString().trimmed()), m_tr(company.startTransaction(reconciliationOptions()))
{
}

SerialReconciliation::~SerialReconciliation()
{
    try {
        m_tr.rollbackIfActive();
    } catch (const std::exception &) {
    }
}

db::Params SerialReconciliation::articleParams() const
{
    db::Params params = scopeParams(m_scope);
    params.push_back({QStringLiteral("ARTICULO_ID"), m_articleId});
    return params;
}

std::vector<ReconciledSerial> SerialReconciliation::serials()
{
    std::vector<ReconciledSerial> list;
    for (const db::Row &r : m_tr.query(QStringLiteral("SELECT D.ARVELO_DIS_ID, D.SERIE") + countedSerialsSql() +
                                           QStringLiteral(" ORDER BY D.ARVELO_DIS_ID"),
                                       articleParams()))
        list.push_back({r[0].toInt(), r[1].toString()});
    return list;
}

Decimal SerialReconciliation::summedResult()
{
    const db::Row r = m_tr.queryOne(QStringLiteral("SELECT CAST(COALESCE(SUM(I.RESULTADO), 0) AS NUMERIC(18,2)) "
                                                   "FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = :ARTICULO_ID "
                                                   "AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID"),
                                    articleParams());
    return r[0].toDecimal(2);
}

int SerialReconciliation::countedSerials()
{
    return m_tr.queryOne(QStringLiteral("SELECT COUNT(*)") + countedSerialsSql(), articleParams())[0].toInt();
}

// The article's count rows stay as they are until the reconciliation ends: another
// reconciliation of the article, or a change of their counts, waits for this transaction.
void SerialReconciliation::lockCountRows()
{
    if (m_locked)
        return;
    // A row that another transaction changed and committed while this one waited for it is
    // locked again as committed now.
    for (int attempt = 1;; ++attempt) {
        try {
            m_tr.query(QStringLiteral("SELECT I.ARVELO_ID FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = :ARTICULO_ID "
                                      "AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID "
                                      "FOR UPDATE WITH LOCK"),
                       articleParams());
            break;
        } catch (const db::Error &e) {
            if (!db::isUpdateConflict(e) || db::isLockTimeout(e) || attempt == kLockAttempts)
                throw;
        }
    }
    m_locked = true;
}

bool SerialReconciliation::repeated(const ReconciledSerial &entry)
{
    db::Params params = articleParams();
    params.push_back({QStringLiteral("SERIE"), entry.serial});
    params.push_back({QStringLiteral("ARVELO_DIS_ID"), entry.id});
    return m_tr.queryOne(QStringLiteral("SELECT COUNT(*)") + countedSerialsSql() +
                             QStringLiteral(" AND D.SERIE = :SERIE AND D.ARVELO_DIS_ID <> :ARVELO_DIS_ID"),
                         params)[0]
               .toInt() > 0;
}

QString SerialReconciliation::post(ReconciledSerial &entry)
{
    entry.serial = entry.serial.trimmed().left(kSerialLength);
    lockCountRows();
    if (entry.id == 0)
        return insert(entry);
    if (entry.serial.isEmpty())
        return reconciliation_texts::withoutSerial;
    if (repeated(entry))
        return reconciliation_texts::repeated;
    db::Params params = scopeParams(m_scope);
    params.push_back({QStringLiteral("ARVELO_DIS_ID"), entry.id});
    params.push_back({QStringLiteral("SERIE"), entry.serial});
    try {
        m_tr.execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO_DISC SET SERIE = :SERIE WHERE ARVELO_DIS_ID = "
                                    ":ARVELO_DIS_ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                     params);
    } catch (const db::Error &e) {
        if (db::isUniqueViolation(e))
            return reconciliation_texts::repeated;
        throw;
    }
    return {};
}

QString SerialReconciliation::insert(ReconciledSerial &entry)
{
    // The first count row, by ARVELO_ID, with fewer serials than its result takes the serial.
    const std::vector<db::Row> rows = m_tr.query(
        QStringLiteral("SELECT I.ARVELO_ID, CAST(COALESCE(I.RESULTADO, 0) AS NUMERIC(18,2)), ") + kLastCountSql +
            QStringLiteral(", ") + serialsOfRowSql() +
            QStringLiteral(" FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = :ARTICULO_ID AND I.ALMACEN_ID = "
                           ":ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID ORDER BY I.ARVELO_ID"),
        articleParams());
    const db::Row *target = nullptr;
    for (const db::Row &r : rows)
        if (Decimal::fromInt(r[3].toInt64()) < r[1].toDecimal(2)) {
            target = &r;
            break;
        }
    if (!target)
        return reconciliation_texts::complete;
    if (entry.serial.isEmpty())
        return reconciliation_texts::withoutSerial;
    if (repeated(entry))
        return reconciliation_texts::repeated;

    const db::Row name = m_tr.queryOne(QStringLiteral("SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID"),
                                       {{QStringLiteral("ARTICULO_ID"), m_articleId}});
    const int id = m_tr.queryOne(QStringLiteral("SELECT DOCTO_ID FROM GEN_DOCTO_ID"))[0].toInt();
    db::Params params = articleParams();
    params.push_back({QStringLiteral("ARVELO_DIS_ID"), id});
    params.push_back({QStringLiteral("CLAVE"), m_key});
    params.push_back({QStringLiteral("DESCR"), name.isValid() ? name[0] : db::Value()});
    params.push_back({QStringLiteral("SERIE"), entry.serial});
    params.push_back({QStringLiteral("ARVELO_ID"), (*target)[0].toInt()});
    params.push_back({QStringLiteral("CONTEO"), (*target)[2].toInt()});
    try {
        m_tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, CLAVE, DESCR, SERIE, "
                                    "ARTICULO_ID, ALMACEN_ID, SUCURSAL_ID, ESTATUS, TIPO, ARVELO_ID, CONTEO) VALUES "
                                    "(:ARVELO_DIS_ID, :CLAVE, :DESCR, :SERIE, :ARTICULO_ID, :ALMACEN_ID, "
                                    ":SUCURSAL_ID, 'N', 'S', :ARVELO_ID, :CONTEO)"),
                     params);
    } catch (const db::Error &e) {
        if (db::isUniqueViolation(e))
            return reconciliation_texts::repeated;
        throw;
    }
    entry.id = id;
    return {};
}

void SerialReconciliation::remove(int id)
{
    lockCountRows();
    db::Params params = scopeParams(m_scope);
    params.push_back({QStringLiteral("ARVELO_DIS_ID"), id});
    m_tr.execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_DIS_ID = :ARVELO_DIS_ID "
                                "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                 params);
}

QString SerialReconciliation::accept()
{
    lockCountRows();
    if (Decimal::fromInt(countedSerials()) != summedResult())
        return reconciliation_texts::mismatch;
    m_tr.commit();
    return {};
}

void SerialReconciliation::cancel()
{
    m_tr.rollbackIfActive();
}

QSet<int> unreconciledResultRows(const db::Transaction &tr, const Scope &scope, const QString &discretos)
{
    QSet<int> rows;
    if (!text::isYes(discretos))
        return rows;
    const QString sql =
        QStringLiteral("SELECT I.ARVELO_ID FROM QDARVELO_INVENTARIO I JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
                       "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID AND A.SEGUIMIENTO = 'S' "
                       "AND COALESCE(I.RESULTADO, 0) <> 0 AND COALESCE(I.RESULTADO, 0) <> ") +
        serialsOfRowSql();
    for (const db::Row &r : tr.query(sql, scopeParams(scope)))
        rows.insert(r[0].toInt());
    return rows;
}

} // namespace inventory
