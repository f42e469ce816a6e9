#include "reports/data_set.h"

#include <QAbstractItemModel>

namespace reports {

int DataSet::fieldIndex(const QString &name) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (int i = 0; i < fieldCount(); ++i)
        out << fieldName(i);
    return out;
}

void TableDataSet::addRow(QVector<QVariant> values)
{
    values.resize(m_fields.size());
    m_rows.push_back(std::move(values));
}

QVariant TableDataSet::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return {};
    return m_rows[size_t(row)][field];
}

std::shared_ptr<TableDataSet> dataSetFromModel(const QAbstractItemModel &model)
{
    QStringList fields;
    const int columns = model.columnCount();
    for (int c = 0; c < columns; ++c)
        fields << model.headerData(c, Qt::Horizontal, Qt::EditRole).toString();
    auto ds = std::make_shared<TableDataSet>(fields);
    const int rows = model.rowCount();
    ds->reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values << model.data(model.index(r, c), Qt::EditRole);
        ds->addRow(std::move(values));
    }
    return ds;
}

} // namespace reports
