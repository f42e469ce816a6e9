#pragma once
// The check that a template's SQL Server query only reads: one SELECT statement (a WITH
// before it may name its common tables), read token by token so that words inside strings,
// quoted names and comments count for nothing.
#include <QString>

namespace reports {

inline const QString kOnlySelectRefusal =
    QStringLiteral("La consulta de SQL Server debe ser una sola instrucción SELECT que solo lea datos.");

// True for one statement that starts with SELECT or WITH, with no ';' before its end and
// no word that writes, runs code, changes the session or starts another statement.
bool isSingleSelect(const QString &sql);

} // namespace reports
