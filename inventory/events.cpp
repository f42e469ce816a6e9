#include "inventory/events.h"

#include "db/error.h"
#include "db/in_transaction.h"
#include "db/row.h"
#include "db/statement.h"

namespace inventory {

namespace events {
QString closeCount(int count)
{
    return QStringLiteral("CerrarC%1").arg(count);
}
QString closeCountDescription(int count)
{
    return QStringLiteral("Se cerró el conteo %1.").arg(count);
}
} // namespace events

EventWrite recordEventIn(const db::Transaction &tr, const Scope &scope, const QString &userName,
                         const QString &name, const QString &description, const QDateTime &at)
{
    db::Params params{{QStringLiteral("ALMACEN_ID"), scope.warehouseId},
                      {QStringLiteral("SUCURSAL_ID"), scope.branchId},
                      {QStringLiteral("EVENTO"), name}};
    const db::Row existing = tr.queryOne(QStringLiteral(
        "SELECT FIRST 1 EVENTO_ID FROM QDARVELO_EVENTOS WHERE EVENTO = :EVENTO "
        "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"), params);
    if (existing.isValid())
        return EventWrite::AlreadyRecorded;
    const int id = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID")).execute()[0].toInt();
    QDateTime when = at.isValid() ? at : QDateTime::currentDateTime();
    when.setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
    params.push_back({QStringLiteral("ID"), id});
    params.push_back({QStringLiteral("DESCRIPCION"), description});
    params.push_back({QStringLiteral("FECHA_HORA"), when});
    params.push_back({QStringLiteral("USUARIO"), userName});
    try {
        tr.execute(QStringLiteral(
            "INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, USUARIO_ID, "
            "ALMACEN_ID, SUCURSAL_ID) VALUES (:ID, :EVENTO, :DESCRIPCION, :FECHA_HORA, :USUARIO, 0, "
            ":ALMACEN_ID, :SUCURSAL_ID)"), params);
    } catch (const db::Error &e) {
        // Written meanwhile by another workstation: the unique rule on scope and name.
        if (db::isUniqueViolation(e))
            return EventWrite::AlreadyRecorded;
        throw;
    }
    return EventWrite::Written;
}

EventWrite RecordEvent(const db::Attachment &company, const Scope &scope, const QString &userName,
                       const QString &name, const QString &description, const QDateTime &at)
{
    try {
        return db::inTransaction(company, [&](db::Transaction &tr) {
            return recordEventIn(tr, scope, userName, name, description, at);
        });
    } catch (const std::exception &) {
        return EventWrite::Failed;
    }
}

} // namespace inventory
