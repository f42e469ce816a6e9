#include "rows_model.h"

namespace db {
namespace {

bool isNumber(const Value &v)
{
    const Value::Storage &s = v.storage();
    return std::holds_alternative<std::int64_t>(s) || std::holds_alternative<Decimal>(s) ||
           std::holds_alternative<double>(s);
}

} // namespace

RowsModel::RowsModel(QObject *parent) : QAbstractTableModel(parent) {}

void RowsModel::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    if (m_names.isEmpty() && !m_rows.empty())
        m_names = m_rows.front().names();
    endResetModel();
}

void RowsModel::setColumns(const QStringList &names, const QStringList &titles)
{
    beginResetModel();
    m_names = names;
    m_titles = titles;
    endResetModel();
}

void RowsModel::setFormatter(std::function<QString(const QString &, const Value &)> formatter)
{
    beginResetModel();
    m_formatter = std::move(formatter);
    endResetModel();
}

QString RowsModel::columnName(int column) const
{
    return m_names.value(column);
}

int RowsModel::columnOf(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int RowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant RowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &r = m_rows[size_t(index.row())];
    const QString &name = m_names[index.column()];
    if (!r.has(name))
        return {};
    const Value &v = r[name];
    if (role == Qt::DisplayRole)
        return m_formatter ? m_formatter(name, v) : v.toString();
    if (role == Qt::EditRole)
        return v.toVariant();
    // Numbers are right-aligned, as in every grid of the programs.
    if (role == Qt::TextAlignmentRole && isNumber(v))
        return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    if (section < m_titles.size() && !m_titles[section].isEmpty())
        return m_titles[section];
    return m_names.value(section);
}

} // namespace db
