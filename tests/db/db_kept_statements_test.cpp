// Prepared statements an attachment keeps for their next use, on the embedded engine: the
// server's own list of this attachment's statements (MON$STATEMENTS) shows what is kept.
#include "db/db.h"
#include "firebird_env.h"

#include <gtest/gtest.h>


namespace {

const QString kInsert = QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
const QString kSelect = QStringLiteral("SELECT ID, NAME FROM T WHERE ID >= :FROM ORDER BY ID");

class KeptStatements : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = testenv::scratchFolder() + QStringLiteral("/kept.fdb");
        att = db::Attachment::create(testenv::embedded(path));
        db::runScript(att, QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)); COMMIT;"));
        baseline = statementsHere();
    }

    // Statements of this attachment at the server, besides the one that counts them.
    int statementsHere()
    {
        db::Transaction tr = att.startTransaction();
        const int n = tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS "
                                                 "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))[0].toInt();
        tr.commit();
        return n;
    }
    void insert(int id, const QString &name)
    {
        db::Transaction tr = att.startTransaction();
        tr.execute(kInsert, {{"ID", id}, {"NAME", name}});
        tr.commit();
    }
    QStringList namesFrom(int from)
    {
        db::Transaction tr = att.startTransaction();
        QStringList names;
        for (const db::Row &r : tr.query(kSelect, {{"FROM", from}}))
            names << r["NAME"].toString();
        tr.commit();
        return names;
    }

    QString path;
    db::Attachment att;
    int baseline = 0;
};

TEST_F(KeptStatements, NoneAreKeptUnlessAsked)
{
    insert(1, QStringLiteral("uno"));
    EXPECT_EQ(namesFrom(0), QStringList{QStringLiteral("uno")});
    EXPECT_EQ(statementsHere(), baseline);
}

TEST_F(KeptStatements, AKeptStatementServesTheNextTransactionsWithTheirOwnValues)
{
    att.keepPreparedStatements(8);
    // The counting query itself is kept from now on.
    baseline = statementsHere();
    for (int id = 1; id <= 5; ++id)
        insert(id, QStringLiteral("n%1").arg(id));
    EXPECT_EQ(namesFrom(4), (QStringList{QStringLiteral("n4"), QStringLiteral("n5")}));
    EXPECT_EQ(namesFrom(2), (QStringList{QStringLiteral("n2"), QStringLiteral("n3"), QStringLiteral("n4"),
                                         QStringLiteral("n5")}));
    // One statement per text, whatever the number of uses.
    EXPECT_EQ(statementsHere(), baseline + 2);

    // A rolled-back change does not stay in the kept statement.
    {
        db::Transaction tr = att.startTransaction();
        tr.execute(kInsert, {{"ID", 6}, {"NAME", QStringLiteral("n6")}});
        tr.rollback();
    }
    EXPECT_EQ(namesFrom(6), QStringList());
    EXPECT_EQ(statementsHere(), baseline + 2);
}

TEST_F(KeptStatements, CopiesInUseAtOnceEachHaveTheirOwnAndTheLimitHolds)
{
    att.keepPreparedStatements(2);
    baseline = statementsHere();   // the counting query is kept: one of the two places
    insert(1, QStringLiteral("uno"));
    insert(2, QStringLiteral("dos"));
    {
        db::Transaction tr = att.startTransaction();
        db::Statement a = tr.prepare(kSelect);
        db::Statement b = tr.prepare(kSelect);
        a.set("FROM", 1);
        b.set("FROM", 2);
        a.open();
        b.open();
        ASSERT_TRUE(a.fetch());
        ASSERT_TRUE(b.fetch());
        EXPECT_EQ(a.row()["NAME"].toString(), u"uno");
        EXPECT_EQ(b.row()["NAME"].toString(), u"dos");
        // Both go with their cursors still open.
    }
    // The counting query and the insert took the two places; the selects were freed.
    EXPECT_EQ(statementsHere(), baseline + 1);
    EXPECT_EQ(namesFrom(1), (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));

    att.keepPreparedStatements(0);
    EXPECT_EQ(statementsHere(), baseline);
}

TEST_F(KeptStatements, ACursorLeftOpenIsClosedBeforeItsStatementServesAgain)
{
    att.keepPreparedStatements(8);
    for (int id = 1; id <= 3; ++id)
        insert(id, QStringLiteral("n%1").arg(id));
    {
        db::Transaction tr = att.startTransaction();
        db::Statement st = tr.prepare(kSelect);
        st.set("FROM", 1);
        st.open();
        ASSERT_TRUE(st.fetch());
    }
    EXPECT_EQ(namesFrom(1), (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")}));
}

TEST_F(KeptStatements, DefinitionsAreNeverKeptAndDetachingFreesTheKeptOnes)
{
    att.keepPreparedStatements(8);
    baseline = statementsHere();
    {
        db::Transaction tr = att.startTransaction();
        tr.executeRaw(QStringLiteral("CREATE TABLE U (ID INTEGER)"));
        tr.commit();
    }
    EXPECT_EQ(statementsHere(), baseline);
    insert(1, QStringLiteral("uno"));
    EXPECT_EQ(statementsHere(), baseline + 1);

    att.detach();
    EXPECT_FALSE(att.isAttached());
    att = db::Attachment::attach(testenv::embedded(path));
    EXPECT_EQ(namesFrom(1), QStringList{QStringLiteral("uno")});
}

// A query of one row answered with its execution: its values, its parameters from run to run,
// and a query of more rows (or a change) refused rather than cut to its first row.
TEST_F(KeptStatements, ASingleRowQueryGivesItsRowAndRefusesMore)
{
    att.keepPreparedStatements(8);
    for (int id = 1; id <= 3; ++id)
        insert(id, QStringLiteral("n%1").arg(id));
    db::Transaction tr = att.startTransaction();
    db::Statement one = tr.prepare(QStringLiteral(
        "SELECT (SELECT NAME FROM T WHERE ID = :ID), (SELECT COUNT(*) FROM T WHERE ID >= :ID) FROM RDB$DATABASE"));
    const struct {
        int id;
        QString name;   // empty: null
        int from;
    } cases[] = {{1, QStringLiteral("n1"), 3}, {3, QStringLiteral("n3"), 1}, {7, QString(), 0}};
    for (const auto &c : cases) {
        one.set("ID", c.id);
        const db::Row row = one.single();
        ASSERT_TRUE(row.isValid()) << c.id;
        EXPECT_EQ(row[0].isNull(), c.name.isEmpty()) << c.id;
        EXPECT_EQ(row[0].toString(), c.name) << c.id;
        EXPECT_EQ(row[1].toInt(), c.from) << c.id;
    }
    // The statement stays usable as a cursor.
    one.set("ID", 2);
    one.open();
    ASSERT_TRUE(one.fetch());
    EXPECT_EQ(one.row()[0].toString(), QStringLiteral("n2"));
    one.close();

    db::Statement many = tr.prepare(kSelect);
    many.set("FROM", 1);
    EXPECT_THROW(many.single(), db::Error);
    db::Statement change = tr.prepare(kInsert);
    change.set("ID", 9);
    EXPECT_THROW(change.single(), db::Error);
    tr.rollback();
    EXPECT_EQ(namesFrom(0), (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")}));
}

} // namespace
