#pragma once
// The rules of a price change from the labels app (`updateEtiqGetArticulosPrecios`): how the
// `Precios` text is read, and whether one new price may be written against the minimum
// price list. No database here: the method reads the values and applies what these decide.
#include "text/decimal.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace server {

// The ERP's minimum price list.
inline constexpr int kMinimumPriceList = 43;

// "name1,name2|price1,price2": the names and the prices, in the same order. Each part is
// trimmed and split at ","; an item in double quotes may hold a comma ("" is a quote inside
// it). Items are kept as written (the caller trims them). A text without "|" gives nothing.
struct PriceChangeLists {
    QStringList names;
    QStringList prices;
};
std::optional<PriceChangeLists> splitPriceChange(const QString &Precios);
QStringList splitCommaItems(const QString &text);

// A price text of the app: "." as decimal separator, optional sign, no blanks inside. Throws
// MethodFailure "El precio \"<text>\" no es un número válido." otherwise.
text::Decimal priceFromText(const QString &text);

// Prices compared with the minimum before the change are compared in units of 1/10000.
qint64 tenThousandths(const text::Decimal &price);

enum class PriceDecision {
    Write,          // the price is written
    Leave,          // the list stays as it is, without error
    BelowMinimum,   // the call fails: the user may not go below the minimum
};

struct PriceCheck {
    bool minimumList = false;        // the list is the minimum price list
    bool hasRight = false;           // the user holds the right "104" (below the minimum)
    bool grantable = false;          // the right "104" can be granted (AUTORIZABLE "S")
    text::Decimal price;             // the new price as sent
    text::Decimal minimumBefore;     // the minimum price before the change
    // The minimum price now (after the minimum list of this call was written), with its
    // decimals; nothing when the article has no minimum price row.
    std::optional<text::Decimal> currentMinimum;
};

// The second pass of a price change, for one list:
//  - minimum list: below the minimum before the change only with the right;
//  - another list, right not grantable: written only when strictly above the current minimum;
//  - another list, grantable right not held: not below the minimum before the change;
//  - another list, right held: written.
PriceDecision decidePrice(const PriceCheck &check);

// "No tiene permisos para modificar un precio por debajo del precio mínimo.  "
QString belowMinimumMessage();

} // namespace server
