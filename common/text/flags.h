#pragma once
// Flag columns and parameters hold "S" (sí) or "N" (no). The one reading of a flag: the
// value trimmed (a CHAR(1) column or a padded parameter), in either case; nothing else counts.
#include <QString>
#include <QStringView>
#include <optional>

namespace text {

// True for "S" (also "s", " S", "S "). Empty, null, "N", "SI" and anything else are false.
bool isYes(QStringView value);

// True for "N" (also "n", " N", "N "). Empty, null, "S", "NO" and anything else are false.
bool isNo(QStringView value);

// "S" for true, "N" for false.
QString flag(bool value);

// "S" -> true, "N" -> false (trimmed, either case), anything else nothing.
std::optional<bool> parseFlag(QStringView value);

} // namespace text
