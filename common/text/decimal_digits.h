#pragma once
// A number as its decimal digits: the working form behind formatting and rounding, so that
// every number text of the library rounds by one rule (see numbers.h).
#include <QChar>
#include <QStringView>
#include <optional>
#include <string>

namespace text {

struct DecimalDigits {
    bool negative = false;
    std::string whole = "0"; // ASCII digits, no leading zeros except a lone "0"
    std::string fraction;    // ASCII digits after the point
};

// The shortest decimal text that reads back as the same double ("0.1" for 0.1, "2.675" for
// the double nearest 2.675). `v` must be finite.
DecimalDigits shortestDigits(double v);

// `d` with exactly `decimals` fraction digits, ties to even. A result of zero is not negative.
DecimalDigits roundedDigits(DecimalDigits d, int decimals);

// The strict number text: an optional sign, ASCII digits and at most one `decimal`
// separator, with a digit on at least one side of it ("5", "-0.5", "+.5", "5."). Nothing
// else: no blanks, thousands separators, exponents, hex, "nan" or "inf". A `decimal` that
// is a digit or a sign refuses everything.
std::optional<DecimalDigits> scanDigits(QStringView s, QChar decimal);

// "-12.5" form with '.'; "12" when there is no fraction.
std::string toPlainText(const DecimalDigits &d);

} // namespace text
