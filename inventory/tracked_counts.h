#pragma once
// The lots and serials check of a count row, one rule for the count close and the ERP
// document: a serial-tracked row must count a whole number of units, as many as its serial
// rows of that count; a lot-tracked row must count what its lots of that count hold. Only
// the serial and lot rows still to be applied (ESTATUS "N") of the row's own ARVELO_ID and
// article, in the scope, take part.
#include "inventory/scope.h"

#include "db/statement.h"
#include "db/transaction.h"
#include "text/decimal.h"

#include <cstdint>

namespace inventory {

// How far a serial-tracked quantity may be from a whole number (0.0000001).
extern const text::Decimal kSerialWholeTolerance;
// How far a lot-tracked quantity may be from the sum of its lots (0.001).
extern const text::Decimal kLotTolerance;

// The comparison of a serial-tracked row.
struct SerialCheck {
    text::Decimal whole;        // the quantity rounded to a whole number, halves to the even neighbour
    bool isWhole = true;        // the quantity is within kSerialWholeTolerance of `whole`
    std::int64_t serials = 0;   // serial rows of the count
    bool agrees() const { return serials == whole.units(); }
};

// The comparison of a lot-tracked row.
struct LotCheck {
    text::Decimal sum{0, 5};          // the lots' quantities (five decimals), 0 without lots
    text::Decimal difference{0, 5};   // quantity - sum
    bool agrees = true;               // |difference| within kLotTolerance
};

// The quantity compared with `serials` serial rows / a sum of lots, without the database.
SerialCheck compareSerials(const text::Decimal &quantity, std::int64_t serials);
LotCheck compareLots(const text::Decimal &quantity, const text::Decimal &lotSum);

// Reads the serial rows and the lots of count rows of one scope in the caller's transaction,
// with its statements prepared once.
class TrackedCounts {
public:
    TrackedCounts(const db::Transaction &tr, const Scope &scope);

    // Count row `rowId` of article `articleId` with `quantity` in count `count` (1..3).
    SerialCheck checkSerials(int rowId, int articleId, int count, const text::Decimal &quantity);
    LotCheck checkLots(int rowId, int articleId, int count, const text::Decimal &quantity);

private:
    void bind(db::Statement &st, int rowId, int articleId, int count);

    Scope m_scope;
    db::Statement m_serials;
    db::Statement m_lots;
};

} // namespace inventory
