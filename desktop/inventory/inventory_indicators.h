#pragma once
// The indicators of an inventory: the sums of counts 1 to 3 registered from the counting app
// (rows whose article exists) and in the general count table of a scope, held as fixed point
// in ten-thousandths, and their differences.
#include "inventory/scope.h"

#include "db/row.h"
#include "db/transaction.h"

#include <array>
#include <cstdint>

namespace inventory {

// Sums of counts 1..3 in ten-thousandths (the value times 10,000).
struct CountSums {
    std::array<std::int64_t, 3> counts{};
    std::int64_t total() const { return counts[0] + counts[1] + counts[2]; }
    CountSums operator-(const CountSums &o) const;
};

CountSums appCountSums(const db::Transaction &tr, const Scope &scope);
CountSums generalCountSums(const db::Transaction &tr, const Scope &scope);

namespace indicator_texts {
inline const QString failed = QStringLiteral("Ocurrió un error al generar los indicadores.");
}

} // namespace inventory
