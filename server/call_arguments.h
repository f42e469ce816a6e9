#pragma once
// The text parameters of the verification desk and picking list calls read as numbers and
// dates. A text that is no such value fails the call (MethodFailure) before anything of it
// is written.
#include "text/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace server {

// A whole number, optional sign and digits only.
int integerArgument(const QString &value);
// A number with "." as decimal separator.
text::Decimal numberArgument(const QString &value);
// "dd/mm/yyyy".
QDate dateArgument(const QString &value);
// "dd/mm/yyyy", optionally followed by a blank and "hh:nn" or "hh:nn:ss".
QDateTime dateTimeArgument(const QString &value);

} // namespace server
