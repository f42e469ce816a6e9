// The main window's reads on the company database while phones and other workstations
// write it: each refresh or look-up in a short read-only transaction of its own, that sees
// what others committed and leaves nothing open in read-write from one action to the next.
#include "company_fixture.h"
#include "desktop/inventory/company_database.h"

#include "db/db.h"
#include "firebird_env.h"
#include "second_connection.h"

#include <gtest/gtest.h>

namespace {

TEST(CompanyTransactions, EachReadIsAShortReadOnlyTransactionThatSeesTheLatestCommits)
{
    const QString path = testenv::scratchFolder() + QStringLiteral("/company.fdb");
    db::Attachment other = testenv::createEmbeddedCompany(path);
    const int warehouse = testenv::addWarehouse(other, QStringLiteral("General"));
    inventory::CompanyDatabase desk;
    desk.connect(testenv::embedded(path));

    for (db::Transaction &(inventory::CompanyDatabase::*kind)() :
         {&inventory::CompanyDatabase::gridTransaction, &inventory::CompanyDatabase::workTransaction}) {
        const auto readName = [&] {
            return (desk.*kind)().queryOne(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE ALMACEN_ID = :ID"),
                                           {{QStringLiteral("ID"), warehouse}})[0].toString();
        };
        const auto transactionId = [&] {
            return (desk.*kind)().queryOne(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"))[0].toInt64();
        };
        testenv::exec(other, QStringLiteral("UPDATE ALMACENES SET NOMBRE = 'General' WHERE ALMACEN_ID = :ID"),
                          {{QStringLiteral("ID"), warehouse}});
        EXPECT_EQ(readName(), QStringLiteral("General"));
        testenv::exec(other, QStringLiteral("UPDATE ALMACENES SET NOMBRE = 'Central' WHERE ALMACEN_ID = :ID"),
                          {{QStringLiteral("ID"), warehouse}});
        EXPECT_EQ(readName(), QStringLiteral("Central"));
        // One transaction per read, never one kept from login to logout.
        EXPECT_NE(transactionId(), transactionId());
        // Read-only: it can hold no row another connection waits for.
        EXPECT_THROW((desk.*kind)().execute(QStringLiteral("UPDATE ALMACENES SET NOMBRE = 'X' WHERE ALMACEN_ID = :ID"),
                                            {{QStringLiteral("ID"), warehouse}}),
                     db::Error);
    }
    // No read-write transaction of the desk stays open between actions.
    db::Transaction look = other.startTransaction();
    const int deskId = testenv::connectionId(desk.attachment());
    EXPECT_EQ(look.queryOne(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = :A "
                                           "AND MON$READ_ONLY = 0 AND MON$STATE = 1"),
                            {{QStringLiteral("A"), deskId}})[0].toInt(),
              0);
    look.commit();
}

} // namespace
