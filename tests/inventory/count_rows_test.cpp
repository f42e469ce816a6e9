// The deletion of count rows with their serials, lots and lot quantities, on a real company
// database.
#include "inventory/count_rows.h"

#include "life_fixture.h"

#include <gtest/gtest.h>

using inventory::Scope;

namespace {

TEST(CountRowDeleter, ARowGoesWithItsSerialsLotsAndLotQuantitiesOnly)
{
    testenv::LifeCompany erp;
    const Scope scope = erp.addScope(QStringLiteral("Central"));
    const Scope otherBranch{scope.warehouseId, 2};
    erp.addParametersRow(otherBranch);
    const int paint = erp.addArticle(QStringLiteral("Pintura"), QStringLiteral("L"));
    const int drill = erp.addArticle(QStringLiteral("Taladro"), QStringLiteral("S"));
    const int gone = erp.addCountRow(scope, paint, QStringLiteral("PIN"), QStringLiteral("5"));
    const int kept = erp.addCountRow(scope, drill, QStringLiteral("TAL"), QStringLiteral("1"));
    const int elsewhere = erp.addCountRow(otherBranch, paint, QStringLiteral("PIN"), QStringLiteral("5"));
    erp.addLot(scope, gone, paint, QStringLiteral("L-1"), 1, 2);
    erp.addLot(scope, gone, paint, QStringLiteral("L-2"), 2, 3);
    erp.addSerial(scope, gone, paint, QStringLiteral("S-1"), 1);
    erp.addSerial(scope, kept, drill, QStringLiteral("S-2"), 1);
    erp.addLot(otherBranch, gone, paint, QStringLiteral("L-3"), 1, 4);   // same ARVELO_ID, other scope
    erp.addLot(otherBranch, elsewhere, paint, QStringLiteral("L-4"), 1, 5);

    db::Transaction tr = erp.company().startTransaction();
    inventory::CountRowDeleter deleter(tr, scope);
    EXPECT_TRUE(deleter.deleteRow(gone));
    EXPECT_FALSE(deleter.deleteRow(gone));         // gone already
    EXPECT_FALSE(deleter.deleteRow(elsewhere));    // a row of another scope stays
    tr.commit();

    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO"), scope), 1);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO_DISC"), scope), 1);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENT_DISC_EXIST"), scope), 0);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO"), otherBranch), 1);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO_DISC"), otherBranch), 2);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENT_DISC_EXIST"), otherBranch), 2);
}

} // namespace
