#pragma once
// The item model of the administration grid (dbPrincipal).
#include "desktop/inventory/count_grid.h"

#include "db/row.h"
#include "text/numbers.h"

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <optional>
#include <vector>

namespace desktopui {

// The grid's model: the rows of one refresh, the fixed column list, counts shown with the
// format "0000#0.00", and one editable column while the grid is in editing mode.
class CountGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CountGridModel(QObject *parent = nullptr);

    void setRows(std::vector<db::Row> rows);
    const std::vector<db::Row> &rows() const { return m_rows; }
    const db::Row &rowAt(int row) const { return m_rows.at(size_t(row)); }
    void replaceRow(int row, db::Row value);
    // ARVELO_ID of a row (0 outside the rows); the row showing an id (-1 when none).
    int rowId(int row) const;
    int rowOfId(int rowId) const;
    std::vector<int> rowIds() const;
    void sortBy(inventory::CountColumn column, bool ascending);

    void setNumberFormat(const text::NumberFormat &format);
    // The column that accepts edits; none makes the grid read-only.
    void setEditableColumn(std::optional<inventory::CountColumn> column);
    std::optional<inventory::CountColumn> editableColumn() const { return m_editable; }
    // Writes a typed count (row, column, text); true when it was written.
    std::function<bool(int row, inventory::CountColumn column, const QString &text)> writeCount;
    // Background of the cells of a column (by its field, "CONTEO1"...); invalid: none.
    std::function<QColor(const QString &field)> cellColour;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    QString text(const db::Value &value, inventory::CountColumn column) const;

    std::vector<db::Row> m_rows;
    text::NumberFormat m_numbers = text::NumberFormat::system();
    std::optional<inventory::CountColumn> m_editable;
};

} // namespace desktopui
