#include "desktop/inventory/unknown_keys.h"

#include "db/in_transaction.h"
#include "text/dates.h"

#include "db/row.h"
#include "db/transaction.h"

#include <exception>

namespace inventory {

QString captureStampText(const QDateTime &stamp)
{
    return text::formatCaptureStamp(stamp);
}

QString deleteUnknownKey(const db::Attachment &company, const Scope &scope, int inexId)
{
    // An assignment at another workstation deletes the row first and holds it: this delete
    // waits for it and, run again, finds nothing left.
    const auto again = db::retry::conflicts();
    const int deleted = db::inTransaction(company, db::Isolation::Snapshot, again, [&](db::Transaction &tr) {
        db::Params params = scopeParams(scope);
        params.push_back({QStringLiteral("INEX_ID"), inexId});
        return tr.execute(QStringLiteral("DELETE FROM QDARVELO_INEXISTENTES WHERE INEX_ID = :INEX_ID "
                                         "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                          params);
    });
    return deleted > 0 ? QString() : unknownTexts::rowGone;
}

UnknownKeyAssigner::UnknownKeyAssigner(db::Attachment company, Scope scope, RegistrationPolicy policy)
    : m_company(std::move(company)), m_scope(scope), m_policy(std::move(policy))
{
}

AssignmentResult UnknownKeyAssigner::assign(int inexId, const QString &key)
{
    AssignmentResult result;
    db::Transaction tr = m_company.startTransaction();
    try {
        db::Params params = scopeParams(m_scope);
        params.push_back({QStringLiteral("INEX_ID"), inexId});
        const db::Row row = tr.queryOne(QStringLiteral(
            "SELECT LOCALIZACION, RESPONSABLE, CONTEO1, CONTEO2, CONTEO3, "
            "FECHA_HORA_CAPTURA, FECHA_HORA_CAPTURA2, FECHA_HORA_CAPTURA3 FROM QDARVELO_INEXISTENTES "
            "WHERE INEX_ID = :INEX_ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
            params);
        // Deleting first holds the row: a second workstation assigning it meanwhile waits,
        // then finds nothing to delete.
        if (!row.isValid() ||
            tr.execute(QStringLiteral("DELETE FROM QDARVELO_INEXISTENTES WHERE INEX_ID = :INEX_ID "
                                      "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                       params) == 0) {
            tr.rollback();
            result.refusal = unknownTexts::rowGone;
            return result;
        }
        QDateTime first = row[5].toDateTime();
        if (!first.isValid())
            first = tr.queryOne(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"))[0].toDateTime();
        CountRegistrar registrar(tr, m_scope, m_policy);
        for (int n = 1; n <= 3; ++n) {
            const db::Value &count = row[1 + n];
            if (count.isNull())
                continue;
            QString quantity = count.toDecimal(2).toString();
            quantity.replace(u'.', m_policy.numbers.decimal);
            const QDateTime own = row[4 + n].isNull() ? first : row[4 + n].toDateTime();
            Capture c;
            c.key = key;
            c.quantity = quantity;
            c.count = QString::number(n);
            c.location = row[0].toString();
            c.responsible = row[1].toString();
            c.capturedAt = captureStampText(own.isValid() ? own : first);
            const RegistrationResult r = registrar.registerCount(c);
            if (!r.registered()) {
                tr.rollback();
                result.refusal = r.message;
                result.registered = 0;
                return result;
            }
            ++result.registered;
        }
        tr.commit();
        result.assigned = true;
        return result;
    } catch (...) {
        try {
            tr.rollbackIfActive();
        } catch (const std::exception &) {
        }
        throw;
    }
}

} // namespace inventory
