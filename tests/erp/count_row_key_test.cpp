// The database's own guarantee that one article, location and responsible of a scope has one
// count row, whichever process writes it: the key of the count rows, and the merge of rows
// made twice before the key existed.
#include "erp_fixture.h"

#include "db/db.h"
#include "erp/erp.h"

#include <gtest/gtest.h>

namespace {

using testenv::ErpFixture;
using testenv::makeErpFixture;

void insertRow(const db::Transaction &tx, int id, int article, const db::Value &location,
               const db::Value &responsible, double count1, int warehouse = 10)
{
    tx.execute(QStringLiteral(
                   "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CONTEO1, LOCALIZACION, "
                   "RESPONSABLE, ALMACEN_ID, SUCURSAL_ID, CALCULADO) VALUES (:ID, :A, :C, :L, :R, :W, 1, 'S')"),
               {{"ID", id}, {"A", article}, {"C", count1}, {"L", location}, {"R", responsible}, {"W", warehouse}});
}

constexpr int kKeyVersion = 1163;

TEST(CountRowKey, SecondRowOfOneIdentityIsRefusedNullAndEmptyLocationAlike)
{
    ErpFixture f = makeErpFixture();
    ASSERT_GE(erp::installedModuleVersion(f.company), kKeyVersion);
    struct Case {
        const char *what;
        db::Value location, responsible;
        db::Value otherLocation, otherResponsible;
        int otherWarehouse;
        bool refused;
    };
    const Case cases[] = {
        {"same identity", QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("A1"), QStringLiteral("R1"), 10, true},
        {"null and empty location", db::Value(), QStringLiteral("R1"), QStringLiteral(""), QStringLiteral("R1"), 10, true},
        {"null and empty responsible", QStringLiteral("A1"), db::Value(), QStringLiteral("A1"), QStringLiteral(""), 10, true},
        {"another responsible", QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("A1"), QStringLiteral("R2"), 10, false},
        {"another location", QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("A2"), QStringLiteral("R1"), 10, false},
        {"another scope", QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("A1"), QStringLiteral("R1"), 11, false},
    };
    for (const Case &c : cases) {
        db::Transaction tx = f.company.startTransaction();
        insertRow(tx, 1, 5, c.location, c.responsible, 1);
        bool refused = false;
        try {
            insertRow(tx, 2, 5, c.otherLocation, c.otherResponsible, 1, c.otherWarehouse);
        } catch (const db::Error &e) {
            EXPECT_TRUE(db::isUniqueViolation(e)) << c.what << ": " << e.what();
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.what;
        tx.rollback();
    }
}

TEST(CountRowKey, RowsWithoutArticleAreNotKeyed)
{
    ErpFixture f = makeErpFixture();
    db::Transaction tx = f.company.startTransaction();
    tx.execute(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, LOCALIZACION, ALMACEN_ID, SUCURSAL_ID) "
                              "VALUES (1, 'A1', 10, 1)"));
    EXPECT_NO_THROW(tx.execute(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, LOCALIZACION, ALMACEN_ID, SUCURSAL_ID) VALUES (2, 'A1', 10, 1)")));
    tx.rollback();
}

TEST(CountRowKey, AnotherConnectionsUncommittedRowMakesTheSecondInsertFailOnceItCommits)
{
    ErpFixture f = makeErpFixture();
    db::Attachment second = db::Attachment::attach(f.companyParams);
    db::Transaction first = f.company.startTransaction();
    insertRow(first, 1, 5, QStringLiteral("A1"), QStringLiteral("R1"), 2);
    // Without waiting, the second connection meets the first one's row at once.
    db::TransactionOptions noWait;
    noWait.wait = false;
    db::Transaction other = second.startTransaction(noWait);
    EXPECT_THROW(insertRow(other, 2, 5, QStringLiteral("A1"), QStringLiteral("R1"), 3), db::Error);
    other.rollback();
    first.commit();
    other = second.startTransaction();
    try {
        insertRow(other, 2, 5, QStringLiteral("A1"), QStringLiteral("R1"), 3);
        ADD_FAILURE() << "a second count row was made";
    } catch (const db::Error &e) {
        EXPECT_TRUE(db::isUniqueViolation(e)) << e.what();
    }
    other.rollback();
}

TEST(CountRowKey, RowsMadeTwiceBeforeTheKeyAreMergedIntoTheLowestId)
{
    ErpFixture f = makeErpFixture({.moduleVersion = kKeyVersion - 2});
    {
        db::Transaction tx = f.company.startTransaction();
        insertRow(tx, 7, 5, QStringLiteral("A1"), QStringLiteral("R1"), 2);
        insertRow(tx, 9, 5, QStringLiteral("A1"), QStringLiteral("R1"), 3);
        insertRow(tx, 8, 5, db::Value(), QStringLiteral("R1"), 4);
        insertRow(tx, 6, 5, QStringLiteral(""), QStringLiteral("R1"), 1);
        insertRow(tx, 10, 5, QStringLiteral("A1"), QStringLiteral("R2"), 5);
        tx.execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO2 = 1 WHERE ARVELO_ID = 9"));
        tx.execute(QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, SERIE, TIPO, ALMACEN_ID, SUCURSAL_ID, "
            "ARVELO_ID, CONTEO) VALUES (1, 5, 'S-1', 'S', 10, 1, 9, 1)"));
        tx.commit();
    }
    erp::installModule(f.company);
    EXPECT_GE(erp::installedModuleVersion(f.company), kKeyVersion);
    db::Transaction tx = f.company.startTransaction();
    const auto rows = tx.query(QStringLiteral(
        "SELECT ARVELO_ID, CONTEO1, CONTEO2, CALCULADO FROM QDARVELO_INVENTARIO ORDER BY ARVELO_ID"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["ARVELO_ID"].toInt(), 6);   // null and empty location: one row
    EXPECT_EQ(rows[0]["CONTEO1"].toDecimal(2).toString(), QStringLiteral("5.00"));
    EXPECT_EQ(rows[0]["CALCULADO"].toString(), QStringLiteral("N"));
    EXPECT_EQ(rows[1]["ARVELO_ID"].toInt(), 7);
    EXPECT_EQ(rows[1]["CONTEO1"].toDecimal(2).toString(), QStringLiteral("5.00"));
    EXPECT_EQ(rows[1]["CONTEO2"].toDecimal(2).toString(), QStringLiteral("1.00"));
    EXPECT_EQ(rows[2]["ARVELO_ID"].toInt(), 10);
    EXPECT_EQ(rows[2]["CALCULADO"].toString(), QStringLiteral("S"));
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT ARVELO_ID FROM QDARVELO_INVENTARIO_DISC"))[0].toInt(), 7);
}

} // namespace
