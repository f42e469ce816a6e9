// The unit of database work and its retry policies, on two connections of the embedded engine:
// the second one holds a row, or inserts a key, while the unit runs, and commits, rolls back or
// keeps holding it at the moment the test chooses.
#include "db/db.h"
#include "db/in_transaction.h"
#include "company_fixture.h"
#include "firebird_env.h"
#include "second_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace {

using std::chrono::milliseconds;

class UnitOfWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = testenv::scratchFolder() + QStringLiteral("/unit.fdb");
        unit = db::Attachment::create(testenv::embedded(path));
        db::runScript(unit, QStringLiteral(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER, K VARCHAR(10), CONSTRAINT UQ_T_K UNIQUE (K));"
            "COMMIT; INSERT INTO T VALUES (1, 0, NULL); COMMIT;"));
        other = db::Attachment::attach(unit.params());
        unitConnection = testenv::connectionId(unit);
    }

    int value(const QString &sql = QStringLiteral("SELECT N FROM T WHERE ID = 1")) const
    {
        db::Transaction tr = other.startTransaction();
        const db::Row r = tr.queryOne(sql);
        tr.commit();
        return r.isValid() ? r[0].toInt() : -1;
    }

    // A real update conflict of the engine, to be thrown again by a unit's work.
    db::Error realConflict()
    {
        db::Transaction holder = other.startTransaction();
        holder.execute(QStringLiteral("UPDATE T SET N = N WHERE ID = 1"));
        db::TransactionOptions noWait;
        noWait.wait = false;
        db::Transaction tr = unit.startTransaction(noWait);
        try {
            tr.execute(QStringLiteral("UPDATE T SET N = N WHERE ID = 1"));
        } catch (const db::Error &e) {
            tr.rollback();
            holder.rollback();
            return e;
        }
        ADD_FAILURE() << "no conflict";
        return db::Error(QStringLiteral("no conflict"));
    }

    db::Attachment unit, other;
    int unitConnection = 0;
};

// The unit adds 10 to the row while the other connection holds it with its own change.
TEST_F(UnitOfWork, AnAttemptThatMeetsACommitMeanwhileIsMadeAgainWhenThePolicyRetriesConflicts)
{
    struct Case {
        const char *what;
        db::RetryPolicy policy;
        bool otherCommits;
        int expectedAttempts;
        int expectedValue;     // -1: the unit fails
    };
    const Case cases[] = {
        {"conflicts: the other commits", db::retry::conflicts(), true, 2, 15},
        {"conflicts: the other rolls back", db::retry::conflicts(), false, 1, 10},
        {"new keys too: the other commits", db::retry::conflictsAndNewKeys(), true, 2, 15},
        {"once: the other commits", db::retry::once(), true, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db::Transaction holder = other.startTransaction();
        holder.execute(QStringLiteral("UPDATE T SET N = 5 WHERE ID = 1"));
        int attempts = 0;
        auto run = std::async(std::launch::async, [&] {
            db::inTransaction(unit, c.policy, [&](db::Transaction &tr) {
                ++attempts;
                tr.execute(QStringLiteral("UPDATE T SET N = N + 10 WHERE ID = 1"));
            });
        });
        const testenv::ReleaseOnExit release(holder);
        ASSERT_TRUE(testenv::waitForStatement(other, unitConnection, QStringLiteral("UPDATE T SET N = N + 10")));
        if (c.otherCommits)
            holder.commit();
        else
            holder.rollback();
        if (c.expectedValue < 0) {
            EXPECT_THROW(run.get(), db::Error);
            EXPECT_EQ(value(), 5);   // the unit's change was rolled back
        } else {
            EXPECT_NO_THROW(run.get());
            EXPECT_EQ(value(), c.expectedValue);
        }
        EXPECT_EQ(attempts, c.expectedAttempts);
        testenv::exec(unit, QStringLiteral("UPDATE T SET N = 0 WHERE ID = 1"));
    }
}

TEST_F(UnitOfWork, ARowHeldPastTheLockTimeoutEndsTheUnitAfterOneWaitAsALockTimeout)
{
    db::Transaction holder = other.startTransaction();
    holder.execute(QStringLiteral("UPDATE T SET N = 5 WHERE ID = 1"));
    const testenv::ReleaseOnExit release(holder);
    int attempts = 0;
    const auto started = std::chrono::steady_clock::now();
    try {
        db::inTransaction(unit, db::retry::conflicts(2), [&](db::Transaction &tr) {
            ++attempts;
            tr.execute(QStringLiteral("UPDATE T SET N = N + 10 WHERE ID = 1"));
        });
        FAIL() << "the held row was written";
    } catch (const db::LockTimeout &e) {
        EXPECT_TRUE(db::isLockTimeout(e));
        EXPECT_TRUE(db::isUpdateConflict(e));
    }
    EXPECT_EQ(attempts, 1);
    // One wait of the lock timeout (2 s), not one per attempt of the budget.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    holder.commit();
    EXPECT_EQ(value(), 5);
}

// The unit inserts key "k" unless it is there (then it counts it); the other connection inserts
// the same key first and commits while the unit waits for it.
TEST_F(UnitOfWork, AKeyInsertedMeanwhileIsLookedUpAgainOnlyByAPolicyThatRetriesNewKeys)
{
    struct Case {
        const char *what;
        db::RetryPolicy policy;
        bool unitSucceeds;
        int expectedAttempts;
    };
    const Case cases[] = {
        {"new keys", db::retry::conflictsAndNewKeys(), true, 2},
        {"conflicts only", db::retry::conflicts(), false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testenv::exec(unit, QStringLiteral("DELETE FROM T WHERE K = 'k'"));
        db::Transaction holder = other.startTransaction();
        holder.execute(QStringLiteral("INSERT INTO T VALUES (2, 1, 'k')"));
        int attempts = 0;
        auto run = std::async(std::launch::async, [&] {
            db::inTransaction(unit, c.policy, [&](db::Transaction &tr) {
                ++attempts;
                if (tr.execute(QStringLiteral("UPDATE T SET N = N + 1 WHERE K = 'k'")) == 0)
                    tr.execute(QStringLiteral("INSERT INTO T VALUES (3, 1, 'k')"));
            });
        });
        const testenv::ReleaseOnExit release(holder);
        ASSERT_TRUE(testenv::waitForStatement(other, unitConnection, QStringLiteral("INSERT INTO T VALUES (3")));
        holder.commit();
        if (c.unitSucceeds) {
            EXPECT_NO_THROW(run.get());
            EXPECT_EQ(value(QStringLiteral("SELECT N FROM T WHERE K = 'k'")), 2);
        } else {
            try {
                run.get();
                ADD_FAILURE() << "the duplicate went through";
            } catch (const db::Error &e) {
                EXPECT_TRUE(db::isUniqueViolation(e));
            }
            EXPECT_EQ(value(QStringLiteral("SELECT N FROM T WHERE K = 'k'")), 1);
        }
        EXPECT_EQ(attempts, c.expectedAttempts);
    }
}

TEST_F(UnitOfWork, FailedWorkIsRolledBackAndAnErrorThatIsNoConflictIsNotRetried)
{
    int attempts = 0;
    EXPECT_THROW(db::inTransaction(unit, db::retry::conflictsAndNewKeys(),
                                   [&](db::Transaction &tr) {
                                       ++attempts;
                                       tr.execute(QStringLiteral("UPDATE T SET N = 99 WHERE ID = 1"));
                                       throw std::runtime_error("refused");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(value(), 0);
    // A result is given back; the work's own commit is not made twice.
    EXPECT_EQ(db::inTransaction(unit, [&](db::Transaction &tr) {
                  tr.execute(QStringLiteral("UPDATE T SET N = 7 WHERE ID = 1"));
                  tr.commit();
                  return 42;
              }),
              42);
    EXPECT_EQ(value(), 7);
}

TEST_F(UnitOfWork, AttemptsAndBudgetBoundTheRetries)
{
    const db::Error conflict = realConflict();
    ASSERT_TRUE(db::isUpdateConflict(conflict));
    struct Case {
        const char *what;
        int attempts;
        milliseconds budget, firstWait, longestWait;
        int expected;
    };
    const Case cases[] = {
        {"four attempts", 4, milliseconds(0), milliseconds(0), milliseconds(0), 4},
        {"budget of three waits", 100, milliseconds(250), milliseconds(100), milliseconds(100), 3},
        {"one attempt", 1, milliseconds(0), milliseconds(0), milliseconds(0), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db::RetryPolicy policy;
        policy.attempts = c.attempts;
        policy.budget = c.budget;
        policy.firstWait = c.firstWait;
        policy.longestWait = c.longestWait;
        policy.retryOn = unsigned(db::Retry::Conflict);
        int attempts = 0;
        EXPECT_THROW(db::retrying(policy,
                                  [&] {
                                      ++attempts;
                                      throw conflict;
                                  }),
                     db::Error);
        // 100 ms waits drawn between 50 and 100 ms: two or three of them fit a budget of 250 ms.
        if (c.budget.count() > 0) {
            EXPECT_GE(attempts, c.expected);
            EXPECT_LE(attempts, c.expected + 2);
        } else {
            EXPECT_EQ(attempts, c.expected);
        }
    }
}

TEST_F(UnitOfWork, AStatementOfAReadCommittedTransactionRunAgainSeesTheRowAsCommitted)
{
    db::Transaction holder = other.startTransaction();
    holder.execute(QStringLiteral("UPDATE T SET N = 5 WHERE ID = 1"));
    db::Transaction tr = unit.startTransaction();
    tr.execute(QStringLiteral("UPDATE T SET K = 'mine' WHERE ID = 1 AND 1 = 0"));
    int runs = 0;
    auto run = std::async(std::launch::async, [&] {
        db::retrying(db::retry::conflicts(), [&] {
            ++runs;
            tr.execute(QStringLiteral("UPDATE T SET N = N + 10 WHERE ID = 1"));
        });
        tr.commit();
    });
    const testenv::ReleaseOnExit release(holder);
    ASSERT_TRUE(testenv::waitForStatement(other, unitConnection, QStringLiteral("UPDATE T SET N = N + 10")));
    holder.commit();
    EXPECT_NO_THROW(run.get());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(value(), 15);
}

} // namespace
