#pragma once
// The rows a report reads: a named data set is a table of column names and rows of values.
// The program gives its main data set under the name "frxDBDataset1"; the template's own
// queries give theirs under the query's user name. Data sets are read only while a report is
// prepared and are not changed afterwards, so one may be shared by reports on several
// threads.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

class QAbstractItemModel;

namespace reports {

class DataSet {
public:
    virtual ~DataSet() = default;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual int rowCount() const = 0;
    // Null values are an invalid QVariant. Numbers are qlonglong or double, texts QString,
    // dates QDate/QDateTime/QTime, binary data (pictures) QByteArray.
    virtual QVariant value(int row, int field) const = 0;

    // Case-insensitive; -1 when the data set has no such field.
    int fieldIndex(const QString &name) const;
    QStringList fieldNames() const;
};

// A data set held in memory.
class TableDataSet : public DataSet {
public:
    explicit TableDataSet(QStringList fields) : m_fields(std::move(fields)) {}
    void addRow(QVector<QVariant> values);
    void reserve(int rows) { m_rows.reserve(size_t(rows)); }

    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.value(field); }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override;

private:
    QStringList m_fields;
    std::vector<QVector<QVariant>> m_rows;
};

// The rows of a Qt model (a grid's model as it is filtered and sorted now): field names from
// the horizontal header, values of Qt::EditRole.
std::shared_ptr<TableDataSet> dataSetFromModel(const QAbstractItemModel &model);

using DataSetPtr = std::shared_ptr<const DataSet>;

} // namespace reports
