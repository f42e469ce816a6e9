#pragma once
// What a test needs to play a second workstation, phone or server process on the same
// database: the id of a connection, and a wait until another connection's statement is
// running (it holds, or waits for, the rows the test means it to), read from the engine's
// monitoring tables instead of a clock.
#include "db/attachment.h"
#include "db/transaction.h"

#include <QString>

namespace testenv {

// CURRENT_CONNECTION of an attachment.
int connectionId(const db::Attachment &attachment);

// Returns once connection `connection` runs a statement whose text begins with `sqlStart`
// (compared upper-cased, blanks at the start ignored), as `observer` sees it; fails the test
// (and returns false) when that never happens within a generous bound.
bool waitForStatement(const db::Attachment &observer, int connection, const QString &sqlStart);

// Rolls back, when it goes, the transaction another thread of the test waits on, unless the
// test ended it. Declared after that thread's future, it goes first when a failed assertion
// leaves the test early: the thread gets the lock and ends, and the future's wait ends too.
// (Take the waiting connection's id before that thread starts: the engine serves one call of
// an attachment at a time, and a call of it waiting on the lock would keep the id's query
// waiting behind it.)
class ReleaseOnExit {
public:
    explicit ReleaseOnExit(db::Transaction &transaction) : m_transaction(transaction) {}
    ~ReleaseOnExit();
    ReleaseOnExit(const ReleaseOnExit &) = delete;
    ReleaseOnExit &operator=(const ReleaseOnExit &) = delete;

private:
    db::Transaction &m_transaction;
};

} // namespace testenv
