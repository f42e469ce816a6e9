/*
 * Reads and writes the one-letter S/N flags; isYes and isNo both defer to parseFlag, so whatever
 * it refuses is neither.
 */
#include "flags.h"

namespace text {

bool isYes(QStringView value)
{
    // An empty optional compared with a bool is false.
    return parseFlag(value) == true;
}

bool isNo(QStringView value)
{
    return parseFlag(value) == false;
}

QString flag(bool value)
{
    return value ? QStringLiteral("S") : QStringLiteral("N");
}

std::optional<bool> parseFlag(QStringView value)
{
    value = value.trimmed();
    if (value.size() != 1)
        return std::nullopt;
    const char16_t c = value.front().unicode();
    if (c == u'S' || c == u's')
        return true;
    if (c == u'N' || c == u'n')
        return false;
    return std::nullopt;
}

} // namespace text
