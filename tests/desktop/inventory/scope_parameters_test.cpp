// The scope's parameters row and door mode on the embedded engine: the one reader of each,
// and the rules of the inventory's life and the working context that go through them.
#include "desktop/inventory/inventory_life.h"
#include "inventory/scope_parameters.h"
#include "desktop/inventory/warehouse_context.h"

#include "firebird_env.h"
#include "life_fixture.h"

#include "db/db.h"

#include <gtest/gtest.h>

using namespace inventory;
using namespace testenv;

namespace {

class ScopeParametersTest : public ::testing::Test {
protected:
    ScopeParametersRow read(const Scope &s)
    {
        db::Transaction tr = erp.company().startTransaction();
        ScopeParametersRow row = ScopeParametersRow::read(tr, s);
        tr.commit();
        return row;
    }
    QString mode(const Scope &s)
    {
        db::Transaction tr = erp.company().startTransaction();
        const QString m = inventory::ReadInventoryMode(tr, s);
        tr.commit();
        return m;
    }
    InventoryLife life(const Scope &s) { return InventoryLife(erp.company(), s, QStringLiteral("SUPERVISOR")); }

    LifeCompany erp;
    Scope scope = erp.addScope(QStringLiteral("Central"));
};

TEST_F(ScopeParametersTest, AColumnReadsAsStoredOrTrimmedAndEmptyForNull)
{
    erp.setParameter(scope, QStringLiteral("PASS"), QStringLiteral(" Clave 1 "));
    erp.setParameter(scope, QStringLiteral("TIEMPO_ALERTA_APP"), 12);
    const ScopeParametersRow row = read(scope);
    ASSERT_TRUE(row.exists());
    const struct {
        const char *column, *text, *flag;
    } cases[] = {
        {"PASS", " Clave 1 ", "Clave 1"},
        {" discretos ", "S", "S"},         // any case, blanks around the name ignored
        {"POR_LINEA", "N", "N"},
        {"SCONTEO1", "", ""},              // null
        {"TIEMPO_ALERTA_APP", "12", "12"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(row.text(QString::fromLatin1(c.column)), QString::fromLatin1(c.text)) << c.column;
        EXPECT_EQ(row.flag(QString::fromLatin1(c.column)), QString::fromLatin1(c.flag)) << c.column;
    }
    // What the inventory's life reads goes through the same row.
    EXPECT_EQ(life(scope).parameter(QStringLiteral("pass")), u" Clave 1 ");
    EXPECT_TRUE(life(scope).passwordMatches(QStringLiteral(" Clave 1 ")));
    EXPECT_FALSE(life(scope).passwordMatches(QStringLiteral("Clave 1")));
}

TEST_F(ScopeParametersTest, WithoutARowEveryColumnIsEmptyAndNamesAreStillChecked)
{
    const Scope bare{scope.warehouseId, 2};
    const ScopeParametersRow none = read(bare);
    EXPECT_FALSE(none.exists());
    EXPECT_FALSE(none.row().isValid());
    EXPECT_TRUE(none.columns().contains(QStringLiteral("CONTEO3_CERRADO")));
    EXPECT_EQ(none.text(QStringLiteral("DISCRETOS")), QString());
    EXPECT_FALSE(life(bare).readClosedFlags());
    const ScopeParametersRow some = read(scope);
    for (const char *bad : {"NO_EXISTE", "DISCRETOS FROM RDB$DATABASE --", "\"DISCRETOS\"", "1", "*", ""}) {
        EXPECT_THROW(none.text(QString::fromLatin1(bad)), db::Error) << bad;
        EXPECT_THROW(some.text(QString::fromLatin1(bad)), db::Error) << bad;
        EXPECT_THROW(life(bare).parameter(QString::fromLatin1(bad)), db::Error) << bad;
    }
}

// The three ways in to the door mode (on a transaction, the inventory's life, the working
// context of the main window) give the same answer for every state of the start event.
TEST_F(ScopeParametersTest, EveryDoorModeReaderAgrees)
{
    const Scope open{scope.warehouseId, 2};
    const Scope closed = erp.addScope(QStringLiteral("Norte"));
    erp.addEvent(scope, QStringLiteral("CalcInv"), QStringLiteral("S"));   // not the start: ignored
    erp.addEvent(open, QStringLiteral("Inicializa"), QStringLiteral("S"));
    erp.addEvent(closed, QStringLiteral("Inicializa"), QStringLiteral("N"));

    QString settingsFolder = testenv::scratchFolder();
    SettingsStore settings{settingsFolder, testenv::scratchFolder()};
    CompanyDatabase company;
    company.connect(erp.fixture.companyParams);
    LoginResults login;
    WarehouseContext context{company, settings, login};

    for (const auto &[s, expected] : {std::pair{scope, ""}, std::pair{open, "S"}, std::pair{closed, "N"}}) {
        context.WorkingWarehouseId = s.warehouseId;
        context.WorkingBranchId = s.branchId;
        const QString want = QString::fromLatin1(expected);
        EXPECT_EQ(mode(s), want) << s.warehouseId << "/" << s.branchId;
        EXPECT_EQ(life(s).ReadInventoryMode(), want) << s.warehouseId << "/" << s.branchId;
        EXPECT_EQ(context.ReadInventoryMode(), want) << s.warehouseId << "/" << s.branchId;
    }
    // The context's parameters row is the same whole row.
    context.WorkingWarehouseId = scope.warehouseId;
    context.WorkingBranchId = scope.branchId;
    EXPECT_EQ(context.parametersRow().names(), read(scope).columns());
    context.WorkingBranchId = 2;
    EXPECT_FALSE(context.parametersRow().isValid());
}

} // namespace
