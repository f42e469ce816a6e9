#pragma once
// Flag columns and parameters hold "S" (sí) or "N" (no).
#include <QString>
#include <QStringView>
#include <optional>

namespace text {

// True only for "S"; the database holds upper case, a lower-case "s" typed or sent by a
// device is taken as well. Empty, null, "N", "SI", " S" and anything else are false.
bool isYes(QStringView value);

// "S" for true, "N" for false.
QString flag(bool value);

// "S"/"s" -> true, "N"/"n" -> false, anything else nothing.
std::optional<bool> parseFlag(QStringView value);

} // namespace text
