#include "desktop/ui/count_grid_model.h"

namespace desktopui {

using inventory::CountColumn;

namespace {

bool isCount(CountColumn c)
{
    return c == CountColumn::Count1 || c == CountColumn::Count2 || c == CountColumn::Count3;
}

bool isNumeric(CountColumn c)
{
    return isCount(c) || c == CountColumn::DiffC1C2 || c == CountColumn::DiffC2C3;
}

} // namespace

CountGridModel::CountGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void CountGridModel::setRows(std::vector<db::Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CountGridModel::replaceRow(int row, db::Row value)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows[size_t(row)] = std::move(value);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int CountGridModel::rowId(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return m_rows[size_t(row)]["ARVELO_ID"].toInt();
}

int CountGridModel::rowOfId(int id) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (rowId(i) == id)
            return i;
    return -1;
}

std::vector<int> CountGridModel::rowIds() const
{
    std::vector<int> ids;
    ids.reserve(m_rows.size());
    for (int i = 0; i < rowCount(); ++i)
        ids.push_back(rowId(i));
    return ids;
}

void CountGridModel::sortBy(CountColumn column, bool ascending)
{
    emit layoutAboutToBeChanged();
    inventory::sortCountRows(m_rows, column, ascending);
    emit layoutChanged();
}

void CountGridModel::setNumberFormat(const text::NumberFormat &format)
{
    beginResetModel();
    m_numbers = format;
    endResetModel();
}

void CountGridModel::setEditableColumn(std::optional<CountColumn> column)
{
    m_editable = column;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

int CountGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CountGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : inventory::kCountColumnCount;
}

QString CountGridModel::text(const db::Value &value, CountColumn column) const
{
    if (value.isNull())
        return {};
    if (isCount(column))
        return text::formatFloat(value.toDecimal(), inventory::kCountFormat, m_numbers);
    if (isNumeric(column))
        return text::formatFloat(value.toDecimal(), u"0.00", m_numbers);
    return value.toString();
}

QVariant CountGridModel::data(const QModelIndex &index, int role) const
{
    const auto column = inventory::countColumnAt(index.column());
    if (!index.isValid() || !column || index.row() >= rowCount())
        return {};
    const db::Row &row = m_rows[size_t(index.row())];
    const db::Value &value = row[inventory::countGridColumn(*column).field];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(value, *column);
    case Qt::TextAlignmentRole:
        return isNumeric(*column) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::BackgroundRole: {
        const QColor colour = cellColour ? cellColour(inventory::countGridColumn(*column).field) : QColor();
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    default:
        return {};
    }
}

QVariant CountGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    const auto column = inventory::countColumnAt(section);
    return column ? QVariant(inventory::countGridColumn(*column).title) : QVariant();
}

Qt::ItemFlags CountGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_editable && inventory::countColumnAt(index.column()) == m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool CountGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !writeCount)
        return false;
    const QString typed = value.toString();
    // Leaving the cell without a change writes nothing.
    if (typed == data(index, Qt::EditRole).toString())
        return false;
    return writeCount(index.row(), *inventory::countColumnAt(index.column()), typed);
}

} // namespace desktopui
