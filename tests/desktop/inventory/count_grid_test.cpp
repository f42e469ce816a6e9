// The administration grid's rules on a real company database: the filters, what a refresh
// shows and enables, the two deletions, the in-place edit of a count and the title sort.
#include "desktop/inventory/count_grid.h"

#include "grid_company.h"

#include "db/db.h"

#include <gtest/gtest.h>

#include <set>

using admingrid::CountRow;
using admingrid::Desk;
using inventory::CountColumn;
using inventory::CountGrid;
using inventory::CountGridFilters;

namespace {

std::set<int> idsOf(const std::vector<db::Row> &rows)
{
    std::set<int> ids;
    for (const db::Row &r : rows)
        ids.insert(r["ARVELO_ID"].toInt());
    return ids;
}

QStringList column(const std::vector<db::Row> &rows, const char *name)
{
    QStringList out;
    for (const db::Row &r : rows)
        out << r[name].toString();
    return out;
}

class CountGridRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // key / location / responsible / ERP location
        t100a1 = desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, "Pasillo-1"});
        t100b2 = desk.addCount({1001, "T100", "B2", "R2", "1", {}, {}, "a1x"});
        pin = desk.addCount({1002, "PIN", "A1", "R2", "3", {}, {}, "A1-02"});
        tal = desk.addCount({1003, "TAL", "a1", "R1", "1", {}, {}, "BÓVEDA-A1"});
        caja = desk.addCount({1004, "CAJA", "A1 ", "R1", "9", {}, {}, "A_1%"});
        // Not shown: another scope, and a row without an article.
        otherWarehouse = desk.addCount({1001, "T100", "A1", "R1", "2", {}, {}, "A1", 11, 1});
        otherBranch = desk.addCount({1001, "T100", "A1", "R1", "2", {}, {}, "A1", 10, 2});
        desk.exec(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, CLAVE, CONTEO1, ALMACEN_ID, SUCURSAL_ID) "
                                 "VALUES (-1, 'SINART', 1, 10, 1)"));
    }

    std::set<int> shown(const CountGridFilters &filters) { return idsOf(grid.refresh(filters).rows); }
    // The count of a row as a refresh would show it now.
    db::Value stored(int rowId, CountColumn column)
    {
        const db::Row r = desk.one(QStringLiteral("SELECT CONTEO1, CONTEO2, CONTEO3 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                                   {{QStringLiteral("I"), rowId}});
        const int i = column == CountColumn::Count1 ? 0 : column == CountColumn::Count2 ? 1 : 2;
        return r.isValid() ? r[i] : db::Value();
    }

    Desk desk;
    CountGrid grid{desk.context};
    int t100a1 = 0, t100b2 = 0, pin = 0, tal = 0, caja = 0, otherWarehouse = 0, otherBranch = 0;
};

TEST_F(CountGridRules, EachFilterKeepsTheRowsItNamesAndAnEmptyFilterKeepsAll)
{
    using F = CountGridFilters;
    const struct {
        const char *name;
        F filters;
        std::vector<int> expected;
    } cases[] = {
        {"none", F{}, {t100a1, t100b2, pin, tal, caja}},
        {"location exact, case and leading blanks count", F{"A1", "", "", "", "", ""}, {t100a1, pin, caja}},
        {"location lower case", F{"a1", "", "", "", "", ""}, {tal}},
        {"responsible", F{"", "R2", "", "", "", ""}, {t100b2, pin}},
        {"location and responsible", F{"A1", "R1", "", "", "", ""}, {t100a1, caja}},
        {"ABC", F{"", "", "A", "", "", ""}, {t100a1, t100b2}},
        {"ABC outside the mask", F{"", "", "X", "", "", ""}, {}},
        {"key", F{"", "", "", "PIN", "", ""}, {pin}},
        {"line", F{"", "", "", "", "Ferretería", ""}, {t100a1, t100b2, tal}},
        {"ERP location prefix in any case", F{"", "", "", "", "", " a1 "}, {t100b2, pin}},
        {"ERP location wildcards are literal", F{"", "", "", "", "", "A_"}, {caja}},
        {"ERP location percent is literal", F{"", "", "", "", "", "%"}, {}},
        {"ERP location with an accent typed in lower case", F{"", "", "", "", "", "bóveda"}, {tal}},
        {"ERP location with an accent typed as stored", F{"", "", "", "", "", "BÓV"}, {tal}},
        {"key and line disagree", F{"", "", "", "PIN", "Ferretería", ""}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.filters), std::set<int>(c.expected.begin(), c.expected.end()));
    }
}

TEST_F(CountGridRules, RowsCarryTheArticleLineAndDifferences)
{
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO2 = 2, CONTEO3 = 2.5 WHERE ARVELO_ID = :ID"),
              {{QStringLiteral("ID"), t100a1}});
    const db::Row r = grid.readRow(t100a1);
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r["ABC"].toString(), QStringLiteral("A"));
    EXPECT_EQ(r["NOMBRE"].toString(), QStringLiteral("Tornillo 3/8"));
    EXPECT_EQ(r["LINEA"].toString(), QStringLiteral("Ferretería"));
    EXPECT_EQ(r["LOCALIZACION_VTG"].toString(), QStringLiteral("Pasillo-1"));
    EXPECT_EQ(r["DIFC1C2"].toDecimal(), db::Decimal(300, 2));
    EXPECT_EQ(r["DIFC2C3"].toDecimal(), db::Decimal(-50, 2));
    // An article without a line or free fields still shows.
    const db::Row t = grid.readRow(tal);
    ASSERT_TRUE(t.isValid());
    EXPECT_TRUE(t["ABC"].isNull());
    EXPECT_FALSE(grid.readRow(otherWarehouse).isValid());
}

TEST_F(CountGridRules, RefreshingWithTheErpLocationFilterGivesTheSameRowsEachTime)
{
    const CountGridFilters filters{"", "", "", "", "", "A1"};
    const std::set<int> first = shown(filters);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown(filters), first);
    EXPECT_EQ(first, (std::set<int>{t100b2, pin}));
}

TEST_F(CountGridRules, TheStatusTextNamesTheFourTextFilters)
{
    EXPECT_EQ(grid.refresh(CountGridFilters{"A1", "", "B", "", "Pinturas", "x"}).statusText,
              QStringLiteral("Filtros del visor:         -  Localizacion: A1    -  Responsable: Todos"
                             "    -  ABC: B    -  Clave: Todos"));
}

TEST_F(CountGridRules, ClosedCountsDecideColumnsAndCloseBoxesAtEveryRefresh)
{
    struct Case {
        bool c1, c2, c3;
        std::vector<CountColumn> shown;   // of the five count and difference columns
        bool box1, box2, box3;
    } cases[] = {
        {false, false, false, {CountColumn::Count1}, true, false, false},
        {true, false, false, {CountColumn::Count1, CountColumn::Count2, CountColumn::DiffC1C2}, true, true, false},
        {true, true, false,
         {CountColumn::Count1, CountColumn::Count2, CountColumn::Count3, CountColumn::DiffC2C3},
         false, true, true},
        {true, true, true,
         {CountColumn::Count1, CountColumn::Count2, CountColumn::Count3, CountColumn::DiffC2C3},
         false, false, true},
    };
    const CountColumn counted[] = {CountColumn::Count1, CountColumn::Count2, CountColumn::Count3,
                                   CountColumn::DiffC1C2, CountColumn::DiffC2C3};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.c1 << c.c2 << c.c3);
        desk.setClosed(c.c1, c.c2, c.c3);
        const inventory::CountGridView view = grid.refresh({});
        for (CountColumn col : counted) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), col) != c.shown.end();
            EXPECT_EQ(view.columns.shown(col), expected) << inventory::countGridColumn(col).title.toStdString();
        }
        EXPECT_TRUE(view.columns.shown(CountColumn::Name));
        EXPECT_EQ(view.closeBoxes.count1, c.box1);
        EXPECT_EQ(view.closeBoxes.count2, c.box2);
        EXPECT_EQ(view.closeBoxes.count3, c.box3);
    }
}

TEST_F(CountGridRules, TheScopeFlagsEnableTheLinesAndLotsButtons)
{
    inventory::CountGridView view = grid.refresh({});
    EXPECT_FALSE(view.changeLinesEnabled);
    EXPECT_TRUE(view.lotsSerialsEnabled);
    desk.setParameters(QStringLiteral("POR_LINEA"), QStringLiteral("S"));
    desk.setParameters(QStringLiteral("DISCRETOS"), QStringLiteral("N"));
    view = grid.refresh({});
    EXPECT_TRUE(view.changeLinesEnabled);
    EXPECT_FALSE(view.lotsSerialsEnabled);
}

TEST_F(CountGridRules, DeletingARowTakesItsLotsAndSerialsAndNothingElse)
{
    desk.addTracked(pin, QStringLiteral("L"), QStringLiteral("LOTE-1"));
    desk.addTracked(tal, QStringLiteral("S"), QStringLiteral("SER-1"));
    EXPECT_TRUE(grid.deleteCountRow(pin));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                          {{QStringLiteral("I"), pin}}), 0);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :I"),
                          {{QStringLiteral("I"), pin}}), 0);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :I"),
                          {{QStringLiteral("I"), tal}}), 1);
    // The lot's quantity row goes with its lot, as in the list dialog's "Eliminar partidas".
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENT_DISC_EXIST")), 0);
    // A row of another scope is not deleted through this one.
    EXPECT_FALSE(grid.deleteCountRow(otherWarehouse));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                          {{QStringLiteral("I"), otherWarehouse}}), 1);
}

TEST_F(CountGridRules, DeleteShownDeletesExactlyTheRowsShown)
{
    desk.addTracked(t100a1, QStringLiteral("S"), QStringLiteral("SER-9"));
    const std::vector<db::Row> rows = grid.refresh(CountGridFilters{"", "", "", "", "Ferretería", ""}).rows;
    std::vector<int> ids;
    for (const db::Row &r : rows)
        ids.push_back(r["ARVELO_ID"].toInt());
    // A capture of the same line arrives after the refresh: it was not shown, it stays.
    const int late = desk.addCount({1003, "TAL", "Z9", "R9", "1", {}, {}, ""});

    EXPECT_EQ(grid.deleteCountRows(ids), 3);
    EXPECT_EQ(shown({}), (std::set<int>{pin, caja, late}));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC")), 0);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = 11")), 1);
}

TEST_F(CountGridRules, TheInPlaceEditWritesOnlyTheOpenCountAndNeverANegativeOne)
{
    grid.setNumberFormat({u',', u'.'});
    struct Case {
        const char *typed;
        bool written;
        QString refusal;
        const char *stored;   // CONTEO1 afterwards
    } cases[] = {
        {"2,5", true, {}, "2.50"},
        {" 7 ", true, {}, "7.00"},
        {"1,005", true, {}, "1.00"},   // two decimals, half to even
        {"0", true, {}, "0.00"},
        {"-1", false, inventory::editRefusals::negative, "0.00"},
        {"2.5", false, inventory::editRefusals::notANumber(QStringLiteral("2.5")), "0.00"},
        {"1.000,5", false, inventory::editRefusals::notANumber(QStringLiteral("1.000,5")), "0.00"},
        {"abc", false, inventory::editRefusals::notANumber(QStringLiteral("abc")), "0.00"},
        {"", false, inventory::editRefusals::empty, "0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const inventory::CountEditResult r = grid.editCount(t100a1, CountColumn::Count1, QString::fromUtf8(c.typed), stored(t100a1, CountColumn::Count1));
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(desk.one(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                           {{QStringLiteral("I"), t100a1}})[0].toDecimal().toString(),
                  QString::fromLatin1(c.stored));
    }
}

TEST_F(CountGridRules, AnEditKeepsTheOtherColumnsAsTheyAreNowAndMarksTheRowNotCalculated)
{
    desk.setClosed(true, false, false);
    // Another workstation adds to the row after the grid read it.
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = 11, LOCAL_VTG = 'NUEVA' WHERE ARVELO_ID = :I"),
              {{QStringLiteral("I"), t100a1}});
    const inventory::CountEditResult r = grid.editCount(t100a1, CountColumn::Count2, QStringLiteral("4"), stored(t100a1, CountColumn::Count2));
    ASSERT_TRUE(r.written) << r.refusal.toStdString();
    const db::Row row = desk.one(
        QStringLiteral("SELECT CONTEO1, CONTEO2, CONTEO3, LOCAL_VTG, CALCULADO FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
        {{QStringLiteral("I"), t100a1}});
    EXPECT_EQ(row[0].toDecimal(), db::Decimal(1100, 2));
    EXPECT_EQ(row[1].toDecimal(), db::Decimal(400, 2));
    EXPECT_TRUE(row[2].isNull());
    EXPECT_EQ(row[3].toString(), QStringLiteral("NUEVA"));
    EXPECT_EQ(row[4].toString(), QStringLiteral("N"));
}

TEST_F(CountGridRules, AnEditOfACountThatChangedSinceItWasShownIsRefusedAndKeepsTheNewCount)
{
    struct Case {
        const char *what;
        db::Value shown;
        bool written;
    } cases[] = {
        {"shown as stored", db::Decimal(500, 2), true},
        {"a phone added 2 since", db::Decimal(300, 2), false},
        {"shown empty, stored 5", db::Value(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = 5, CALCULADO = 'S' WHERE ARVELO_ID = :I"),
                  {{QStringLiteral("I"), t100a1}});
        const inventory::CountEditResult r = grid.editCount(t100a1, CountColumn::Count1, QStringLiteral("8"), c.shown);
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(r.refusal, c.written ? QString() : inventory::editRefusals::changedMeanwhile);
        const db::Row row = desk.one(QStringLiteral("SELECT CONTEO1, CALCULADO FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                                     {{QStringLiteral("I"), t100a1}});
        EXPECT_EQ(row[0].toDecimal(), db::Decimal(c.written ? 800 : 500, 2));
        EXPECT_EQ(row[1].toString(), QString::fromLatin1(c.written ? "N" : "S"));
    }
    // A count never registered is edited when the grid shows it empty.
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = NULL WHERE ARVELO_ID = :I"),
              {{QStringLiteral("I"), t100a1}});
    EXPECT_TRUE(grid.editCount(t100a1, CountColumn::Count1, QStringLiteral("4"), db::Value()).written);
}

TEST_F(CountGridRules, AnEditOfACountThatIsNotOpenOrOfAGoneRowIsRefused)
{
    desk.setClosed(true, false, false);
    EXPECT_EQ(grid.editCount(t100a1, CountColumn::Count1, QStringLiteral("3"), stored(t100a1, CountColumn::Count1)).refusal,
              inventory::editRefusals::closedCount(1));
    EXPECT_EQ(grid.editCount(t100a1, CountColumn::Count3, QStringLiteral("3"), stored(t100a1, CountColumn::Count3)).refusal,
              inventory::editRefusals::closedCount(3));
    EXPECT_EQ(grid.editCount(t100a1, CountColumn::Key, QStringLiteral("3"), stored(t100a1, CountColumn::Key)).refusal,
              inventory::editRefusals::notACount);
    EXPECT_EQ(grid.editCount(otherWarehouse, CountColumn::Count2, QStringLiteral("3"), stored(otherWarehouse, CountColumn::Count2)).refusal,
              inventory::editRefusals::rowGone);
    desk.setClosed(true, true, true);
    EXPECT_EQ(grid.editCount(t100a1, CountColumn::Count3, QStringLiteral("3"), stored(t100a1, CountColumn::Count3)).refusal,
              inventory::editRefusals::closedCount(3));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE CALCULADO = 'N'")), 0);
}

TEST_F(CountGridRules, TitleSortsAlternateStartingDescendingAndCompareByValue)
{
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = 10 WHERE ARVELO_ID = :I"),
              {{QStringLiteral("I"), pin}});
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = NULL WHERE ARVELO_ID = :I"),
              {{QStringLiteral("I"), tal}});
    std::vector<db::Row> rows = grid.refresh({}).rows;
    inventory::TitleSortFlag flag;

    inventory::sortCountRows(rows, CountColumn::Count1, flag.next());
    EXPECT_EQ(column(rows, "CONTEO1"),
              (QStringList{"10.00", "9.00", "5.00", "1.00", ""}));
    inventory::sortCountRows(rows, CountColumn::Key, flag.next());
    EXPECT_EQ(column(rows, "CLAVE"), (QStringList{"CAJA", "PIN", "T100", "T100", "TAL"}));
    inventory::sortCountRows(rows, CountColumn::Name, flag.next());
    EXPECT_EQ(column(rows, "NOMBRE").first(), QStringLiteral("Tornillo 3/8"));
}

} // namespace
