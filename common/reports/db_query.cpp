#include "reports/db_query.h"

#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "reports/error.h"

namespace reports {

namespace {

db::Value toDbValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return db::Null{};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return static_cast<long long>(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float: return v.toDouble();
    case QMetaType::QDate: return v.toDate();
    case QMetaType::QTime: return v.toTime();
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QByteArray: return db::Blob{v.toByteArray()};
    default: return v.toString();
    }
}

} // namespace

std::shared_ptr<TableDataSet> dataSetFromRows(const std::vector<db::Row> &rows, const QStringList &columns)
{
    const QStringList names = rows.empty() ? columns : rows.front().names();
    auto ds = std::make_shared<TableDataSet>(names);
    ds->reserve(int(rows.size()));
    for (const db::Row &r : rows) {
        QVector<QVariant> values;
        values.reserve(r.size());
        for (const db::Value &v : r.values())
            values << v.toVariant();
        ds->addRow(std::move(values));
    }
    return ds;
}

DataSetPtr FirebirdQueryRunner::run(const QString &sql, const ParameterLookup &parameters)
{
    if (!m_program.isAttached())
        throw Error(QStringLiteral("no hay conexión con la base de datos"));
    db::TransactionOptions options;
    options.readOnly = true;
    db::Transaction tr;
    try {
        if (!m_own.isAttached())
            m_own = db::Attachment::attach(m_program.params());
        tr = m_own.startTransaction(options);
        db::Statement st = tr.prepare(sql);
        QStringList done;
        for (const QString &name : st.parameterNames()) {
            if (done.contains(name, Qt::CaseInsensitive))
                continue;
            done << name;
            const std::optional<QVariant> value = parameters ? parameters(name) : std::nullopt;
            if (!value)
                throw Error(QStringLiteral("falta el valor del parámetro :%1").arg(name));
            st.set(name, toDbValue(*value));
        }
        const QStringList columns = st.columnNames();
        st.open();
        auto ds = std::make_shared<TableDataSet>(columns);
        while (st.fetch()) {
            const db::Row &r = st.row();
            QVector<QVariant> values;
            values.reserve(r.size());
            for (const db::Value &v : r.values())
                values << v.toVariant();
            ds->addRow(std::move(values));
        }
        st.close();
        tr.rollback();
        return ds;
    } catch (const db::Error &e) {
        tr.rollbackIfActive();
        throw Error(e.text());
    } catch (...) {
        tr.rollbackIfActive();
        throw;
    }
}

} // namespace reports
