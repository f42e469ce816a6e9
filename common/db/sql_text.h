#pragma once
// Pieces of SQL text that several rules share.
#include <QString>

namespace db {

// `expression` (a text of the ERP: character set NONE or ISO8859_1 holding Windows-1252
// bytes) in upper case letter by letter, accented letters included, as text of at most
// `length` characters. The engine's UPPER on a text of character set NONE changes only the
// letters a to z, so "almacén" would never meet "ALMACÉN".
inline QString upperWin1252(const QString &expression, int length)
{
    return QStringLiteral("UPPER(CAST(%1 AS VARCHAR(%2) CHARACTER SET WIN1252))").arg(expression).arg(length);
}

} // namespace db
