#pragma once
// A read-only table model over rows of a result, for the grids.
#include "db/row.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace db {

class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowsModel(QObject *parent = nullptr);

    void setRows(std::vector<Row> rows);
    // Columns to show, by result column name, with their titles; all columns when empty.
    void setColumns(const QStringList &names, const QStringList &titles = {});
    // Text shown for a value of a column; Value::toString() by default.
    void setFormatter(std::function<QString(const QString &column, const Value &)> formatter);

    const Row &rowAt(int row) const { return m_rows.at(size_t(row)); }
    const std::vector<Row> &rows() const { return m_rows; }
    QString columnName(int column) const;
    int columnOf(const QString &name) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Row> m_rows;
    QStringList m_names;
    QStringList m_titles;
    std::function<QString(const QString &, const Value &)> m_formatter;
};

} // namespace db
