/*
 * Holds a number as sign, whole digits and fraction digits so that rounding works on decimal text,
 * not binary doubles. shortestDigits and scanDigits produce the digits, roundedDigits fixes the
 * decimals half to even, and toPlainText writes them back with '.'. Each producer clears the sign
 * when every digit is zero.
 */
#include "decimal_digits.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace text {
namespace {

bool isOdd(char digit)
{
    return (digit - '0') % 2 != 0;
}

// Adds one to the last digit of `whole` + `fraction`, carrying to the left.
void incrementLast(DecimalDigits &d)
{
    // Carry runs through the fraction, then the whole part; when all digits were 9 a leading 1 is
    // added, so "9.99" becomes "10.00".
    for (auto it = d.fraction.rbegin(); it != d.fraction.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    for (auto it = d.whole.rbegin(); it != d.whole.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    d.whole.insert(d.whole.begin(), '1');
}

// True when the dropped digits are more than half a unit of the last kept one, or exactly
// half and the kept digit is odd.
bool roundsUp(const DecimalDigits &d, int decimals)
{
    // Requires more than `decimals` fraction digits. The first dropped digit decides unless it is
    // '5'; then any nonzero digit after it means more than half.
    const char first = d.fraction[size_t(decimals)];
    if (first != '5')
        return first > '5';
    if (d.fraction.find_first_not_of('0', size_t(decimals) + 1) != std::string::npos)
        return true;
    // An exact half goes to the even neighbour: 2.675 at two decimals keeps odd '7', so 2.68;
    // 0.125 keeps '2', so 0.12. With no decimals kept the last whole digit decides.
    const char kept = decimals > 0 ? d.fraction[size_t(decimals) - 1] : d.whole.back();
    return isOdd(kept);
}

bool isZero(const DecimalDigits &d)
{
    auto zero = [](char c) { return c == '0'; };
    return std::all_of(d.whole.begin(), d.whole.end(), zero)
        && std::all_of(d.fraction.begin(), d.fraction.end(), zero);
}

} // namespace

DecimalDigits shortestDigits(double v)
{
    // Fixed notation of the shortest round-trip text: at most 309 whole digits or
    // 324 fraction digits, plus sign and point.
    char buf[400];
    // Without a precision, fixed to_chars writes the shortest text that reads back as the same
    // double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc())
        throw std::invalid_argument("number has no decimal text");
    std::string_view s(buf, size_t(end - buf));
    DecimalDigits d;
    if (!s.empty() && s.front() == '-') {
        d.negative = true;
        s.remove_prefix(1);
    }
    const auto point = s.find('.');
    d.whole = std::string(s.substr(0, point));
    if (point != std::string_view::npos)
        d.fraction = std::string(s.substr(point + 1));
    if (isZero(d))
        d.negative = false;
    return d;
}

DecimalDigits roundedDigits(DecimalDigits d, int decimals)
{
    if (decimals < 0)
        throw std::invalid_argument("negative number of decimals");
    if (d.fraction.size() > size_t(decimals)) {
        const bool up = roundsUp(d, decimals);
        d.fraction.resize(size_t(decimals));
        if (up)
            incrementLast(d);
    } else {
        d.fraction.append(size_t(decimals) - d.fraction.size(), '0');
    }
    // Rounding can reach zero, as -0.004 at two decimals does, and the sign is dropped then.
    if (isZero(d))
        d.negative = false;
    return d;
}

std::optional<DecimalDigits> scanDigits(QStringView s, QChar decimal)
{
    if (decimal.isDigit() || decimal == u'+' || decimal == u'-')
        return std::nullopt;
    DecimalDigits d;
    // Emptied so the default "0" is not added to, and a text with no whole digits shows up below.
    d.whole.clear();
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        d.negative = s.front() == u'-';
        s = s.mid(1);
    }
    std::string *part = &d.whole;
    for (QChar c : s) {
        if (c >= u'0' && c <= u'9')
            part->push_back(char(c.unicode()));
        else if (c == decimal && part == &d.whole)
            part = &d.fraction;
        else
            return std::nullopt;
    }
    if (d.whole.empty() && d.fraction.empty())
        return std::nullopt;
    const auto significant = d.whole.find_first_not_of('0');
    // Leading zeros go ("007" to "7") and an empty or all-zero whole part becomes "0" (".5" to
    // "0.5"); trailing fraction zeros stay.
    d.whole = significant == std::string::npos ? std::string(1, '0') : d.whole.substr(significant);
    if (isZero(d))
        d.negative = false;
    return d;
}

std::string toPlainText(const DecimalDigits &d)
{
    std::string s = d.negative ? "-" : "";
    s += d.whole;
    if (!d.fraction.empty())
        s += '.' + d.fraction;
    return s;
}

} // namespace text
