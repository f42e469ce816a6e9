#pragma once
#include "db/value.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace db {

// Column names and types of a result, shared by all its rows.
struct Columns {
    QStringList names;     // alias or field name, as the engine gives it (upper case)
    int indexOf(const QString &name) const;   // case-insensitive; -1 when missing
};

class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const Columns> columns, std::vector<Value> values)
        : m_columns(std::move(columns)), m_values(std::move(values)) {}

    bool isValid() const { return m_columns != nullptr; }
    int size() const { return int(m_values.size()); }
    const Value &operator[](int i) const { return m_values.at(size_t(i)); }
    // Throws db::Error for a column the result does not have.
    const Value &operator[](const QString &name) const;
    const Value &operator[](const char *name) const { return (*this)[QString::fromUtf8(name)]; }
    bool has(const QString &name) const;
    const QStringList &names() const;
    const std::vector<Value> &values() const { return m_values; }

private:
    std::shared_ptr<const Columns> m_columns;
    std::vector<Value> m_values;
};

} // namespace db
