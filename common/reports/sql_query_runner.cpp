#include "reports/sql_query_runner.h"

#include "db/statement.h"
#include "reports/error.h"
#include "reports/select_check.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace reports {

DataSetPtr SqlQueryRunner::run(const QString &sql, const ParameterLookup &parameters)
{
    // The query may only read: anything but one SELECT is refused before it reaches the
    // server (the rollback below stays, for what a SELECT might still set off there).
    if (!isSingleSelect(sql))
        throw Error(kOnlySelectRefusal);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isValid() || !db.isOpen())
        throw Error(QStringLiteral("no hay conexión con SQL Server"));
    // ":NAME" parameters become positional marks, bound in order.
    QStringList names;
    const QString text = db::mapNamedParameters(sql, &names);
    const bool inTransaction = db.transaction();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto fail = [&](const QString &why) {
        q.finish();
        if (inTransaction) db.rollback();
        throw Error(why);
    };
    if (!q.prepare(text))
        fail(q.lastError().text());
    for (const QString &name : names) {
        const std::optional<QVariant> value = parameters ? parameters(name) : std::nullopt;
        if (!value)
            fail(QStringLiteral("falta el valor del parámetro :%1").arg(name));
        q.addBindValue(*value);
    }
    if (!q.exec())
        fail(q.lastError().text());
    const QSqlRecord rec = q.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    auto ds = std::make_shared<TableDataSet>(fields);
    while (q.next()) {
        QVector<QVariant> values;
        values.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            values << q.value(i);
        ds->addRow(std::move(values));
    }
    q.finish();
    if (inTransaction)
        db.rollback();
    return ds;
}

} // namespace reports
