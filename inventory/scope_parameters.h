#pragma once
// What the database says about one inventory scope (warehouse of a branch) that several rules
// read: its parameters row in QDARVELO_PARAMETROS (one per warehouse and branch) and the door
// mode of its "Inicializa" event. One reader each, on the caller's transaction; the inventory
// life, the working context, the preferences and the result rules all go through them.
#include "inventory/scope.h"

#include "db/row.h"
#include "db/transaction.h"

#include <QString>
#include <QStringList>

namespace inventory {

// The scope's parameters row, read whole, with the table's column names (known also when the
// scope has no row).
class ScopeParametersRow {
public:
    ScopeParametersRow() = default;

    // Reads the row of `scope` in `tr`. Throws db::Error.
    static ScopeParametersRow read(const db::Transaction &tr, const Scope &scope);

    bool exists() const { return m_row.isValid(); }
    // The row as read (an invalid Row when the scope has none).
    const db::Row &row() const { return m_row; }
    // The columns of QDARVELO_PARAMETROS, upper case.
    const QStringList &columns() const { return m_columns; }

    // One column as stored: "" without a row or for null. `column` is taken in any case and
    // without surrounding blanks, and must be one of the table's columns (db::Error else), so
    // a name coming from elsewhere never reaches the SQL.
    QString text(const QString &column) const;
    // The same, trimmed: the "S"/"N" settings.
    QString flag(const QString &column) const { return text(column).trimmed(); }

private:
    QStringList m_columns;
    db::Row m_row;
};

// The door mode of the scope: ES_PUERTA_ABIERTA of its "Inicializa" event, trimmed ("S" open
// door, "N" closed door), "" when the scope has not been started.
QString ReadInventoryMode(const db::Transaction &tr, const Scope &scope);

} // namespace inventory
