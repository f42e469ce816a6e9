// The lots and serials check of a count row: the comparisons and their tolerances, then the
// serial and lot rows it reads on a real company database.
#include "inventory/tracked_counts.h"

#include "life_fixture.h"

#include <gtest/gtest.h>

using inventory::Scope;
using text::Decimal;

namespace {

Decimal number(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

TEST(TrackedCountsCompare, SerialQuantityWithinATenMillionthOfAWholeNumber)
{
    struct Case {
        const char *quantity;
        std::int64_t serials;
        bool whole;
        bool agrees;
        std::int64_t rounded;
    };
    const Case cases[] = {
        {"3", 3, true, true, 3},
        {"3.00", 2, true, false, 3},
        {"2.50", 2, false, true, 2},            // halves go to the even neighbour
        {"3.50", 4, false, true, 4},
        {"3.0000001", 3, true, true, 3},        // the tolerance itself
        {"2.9999999", 3, true, true, 3},
        {"3.00000011", 3, false, true, 3},      // just beyond it
        {"2.99999989", 3, false, true, 3},
        {"0", 0, true, true, 0},
        {"-1", 0, true, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quantity);
        const inventory::SerialCheck check = inventory::compareSerials(number(c.quantity), c.serials);
        EXPECT_EQ(check.isWhole, c.whole);
        EXPECT_EQ(check.agrees(), c.agrees);
        EXPECT_EQ(check.whole.units(), c.rounded);
    }
    EXPECT_EQ(inventory::kSerialWholeTolerance, number("0.0000001"));
}

TEST(TrackedCountsCompare, LotQuantityWithinAThousandthOfTheLots)
{
    struct Case {
        const char *quantity;
        const char *lots;
        bool agrees;
        const char *difference;
    };
    const Case cases[] = {
        {"10.00", "10.00000", true, "0"},
        {"10.00", "10.00050", true, "-0.0005"},
        {"10.00", "10.00100", true, "-0.001"},   // the tolerance itself
        {"10.00", "9.99900", true, "0.001"},
        {"10.00", "10.00101", false, "-0.00101"},
        {"10.00", "9.99899", false, "0.00101"},
        {"1.00", "0.00000", false, "1"},         // no lots sum to 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " / " + c.lots);
        const inventory::LotCheck check = inventory::compareLots(number(c.quantity), number(c.lots));
        EXPECT_EQ(check.agrees, c.agrees);
        EXPECT_EQ(check.difference, number(c.difference));
    }
    EXPECT_EQ(inventory::kLotTolerance, number("0.001"));
}

// The rows a count row's check reads: its own serials and lots of the count asked for, still
// to be applied (ESTATUS "N"), of its scope.
TEST(TrackedCounts, ReadsTheRowsOwnSerialsAndLotsOfTheCount)
{
    testenv::LifeCompany erp;
    const Scope scope = erp.addScope(QStringLiteral("Central"));
    const Scope otherBranch{scope.warehouseId, 2};
    const int drill = erp.addArticle(QStringLiteral("Taladro"), QStringLiteral("S"));
    const int paint = erp.addArticle(QStringLiteral("Pintura"), QStringLiteral("L"));
    const int drills = erp.addCountRow(scope, drill, QStringLiteral("TAL"), QStringLiteral("2"));
    const int paints = erp.addCountRow(scope, paint, QStringLiteral("PIN"), QStringLiteral("5"));
    erp.addSerial(scope, drills, drill, QStringLiteral("S-1"), 1);
    erp.addSerial(scope, drills, drill, QStringLiteral("S-2"), 1);
    erp.addSerial(scope, drills, drill, QStringLiteral("S-3"), 2);                        // other count
    erp.addSerial(scope, drills, drill, QStringLiteral("S-4"), 1, QStringLiteral("A"));   // applied
    erp.addSerial(otherBranch, drills, drill, QStringLiteral("S-5"), 1);                  // other scope
    erp.addLot(scope, paints, paint, QStringLiteral("L-1"), 1, 2);
    erp.addLot(scope, paints, paint, QStringLiteral("L-2"), 1, 3);
    erp.addLot(scope, paints, paint, QStringLiteral("L-3"), 2, 7);
    erp.addLot(otherBranch, paints, paint, QStringLiteral("L-4"), 1, 11);

    db::Transaction tr = erp.company().startTransaction();
    inventory::TrackedCounts tracked(tr, scope);
    const inventory::SerialCheck serials = tracked.checkSerials(drills, drill, 1, number("2.00"));
    EXPECT_EQ(serials.serials, 2);
    EXPECT_TRUE(serials.agrees());
    EXPECT_EQ(tracked.checkSerials(drills, drill, 2, number("2.00")).serials, 1);
    EXPECT_EQ(tracked.checkSerials(paints, drill, 1, number("2.00")).serials, 0);   // another row
    const inventory::LotCheck lots = tracked.checkLots(paints, paint, 1, number("5.00"));
    EXPECT_EQ(lots.sum, number("5.00000"));
    EXPECT_TRUE(lots.agrees);
    EXPECT_EQ(tracked.checkLots(paints, paint, 2, number("5.00")).sum, number("7"));
    EXPECT_EQ(tracked.checkLots(paints, paint, 3, number("5.00")).sum, number("0"));
}

} // namespace
