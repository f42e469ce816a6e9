#pragma once
// One unit of database work: a transaction, the work done in it, its commit, its roll-back when
// the work fails and, by a retry policy, its attempts again when another connection's change got
// in the way. Every unit of the programs runs through here; the named policies below (in
// in_transaction.cpp) are the one place where attempts, waits and what is worth another attempt
// are chosen.
//
// What Firebird 3 reports, and how a unit tells the cases apart:
// - an update conflict: a row this transaction waited for was changed by another one that then
//   committed (or, in a snapshot, was changed after this transaction began); a new attempt sees
//   the committed row;
// - a deadlock: two transactions waiting for each other; the engine ends one of them;
// - a lock timeout: a row held by another transaction longer than this one waits. The engine
//   reports it with the codes of an update conflict; an attempt that failed after waiting about
//   the transaction's lock timeout met one. A new attempt would wait as long again.
// - a unique key violation: another transaction inserted and committed a row of the same key.
#include "db/attachment.h"
#include "db/error.h"
#include "db/transaction.h"

#include <chrono>
#include <exception>
#include <type_traits>
#include <utility>

namespace db {

// What makes a failed attempt worth another one.
enum class Retry : unsigned {
    Conflict = 1,   // an update conflict or a deadlock
    HeldLock = 2,   // a row held by another transaction past the lock timeout
    UniqueKey = 4,  // a row of the same key committed meanwhile by another transaction
};

struct RetryPolicy {
    int attempts = 1;                        // in all: 1 runs the work once
    std::chrono::milliseconds budget{0};     // no attempt starts once this has gone by (0: no bound)
    std::chrono::milliseconds firstWait{0};  // before the second attempt; doubled for each later one,
    std::chrono::milliseconds longestWait{0};  // up to this; each wait drawn between half and all of it
    unsigned retryOn = 0;                    // Retry values
    int lockTimeout = 0;                     // seconds the unit's transactions wait for a row (0: no limit)

    bool retries(Retry r) const { return (retryOn & unsigned(r)) != 0; }
};

// The policies of the programs.
namespace retry {
// The work runs once.
RetryPolicy once();
// Work that rewrites rows other connections write at the same time (phones, workstations,
// server processes): run again after an update conflict or a deadlock, with short waits, for as
// long as the other writers' short transactions may take (up to the phones' lock timeout).
RetryPolicy conflicts(int lockTimeout = 0);
// The same, and run again when another connection inserted a row of the same key meanwhile
// (the work looks the key up first: the next attempt finds that row).
RetryPolicy conflictsAndNewKeys(int lockTimeout = 0);
// A step prepared beforehand to take milliseconds (a capture file applied by one procedure):
// a bounded wait for the rows it meets, and a few attempts after a conflict or deadlock.
RetryPolicy preparedStep();
} // namespace retry

// Why a failed attempt failed, for a policy whose transactions wait `lockTimeout` seconds; 0
// when it is none of the Retry cases.
unsigned retryReason(const std::exception &e, std::chrono::steady_clock::duration attemptTook, int lockTimeout);

namespace detail {

// The attempts of one unit: their count, the budget, the waits between them.
class Attempts {
public:
    explicit Attempts(const RetryPolicy &policy);
    void starting();
    // Called in the handler of an attempt's exception: returns after the wait when another
    // attempt is due, else rethrows it (a row held past the lock timeout as db::LockTimeout).
    void failed(const std::exception &e);
    int made() const { return m_made; }

private:
    const RetryPolicy &m_policy;
    std::chrono::steady_clock::time_point m_first, m_current;
    int m_made = 0;
};

} // namespace detail

// Runs `work()` again by `policy` while it fails as the policy allows (work that manages its
// own transaction, or one statement of a read-committed transaction: run again, it sees the
// row as committed now). Gives back what `work` returns.
template <class Work>
auto retrying(const RetryPolicy &policy, Work &&work)
{
    detail::Attempts attempts(policy);
    for (;;) {
        attempts.starting();
        try {
            return work();
        } catch (const std::exception &e) {
            attempts.failed(e);
        }
    }
}

// The unit itself: each attempt takes the transaction that `begin()` starts, runs `work(tr)`,
// and commits what is still active; on any exception the transaction is rolled back, then the
// policy decides whether another attempt follows. Gives back what `work` returns.
template <class Begin, class Work>
auto runUnit(Begin &&begin, const RetryPolicy &policy, Work &&work)
{
    return retrying(policy, [&] {
        Transaction tr = begin();
        try {
            if constexpr (std::is_void_v<decltype(work(tr))>) {
                work(tr);
                tr.commitIfActive();
            } else {
                auto result = work(tr);
                tr.commitIfActive();
                return result;
            }
        } catch (...) {
            try {
                tr.rollbackIfActive();
            } catch (const std::exception &) {
            }
            throw;
        }
    });
}

// A unit on a new transaction of `company` of the given isolation, waiting the policy's lock
// timeout for locked rows.
template <class Work>
auto inTransaction(const Attachment &company, Isolation isolation, const RetryPolicy &policy, Work &&work)
{
    TransactionOptions options;
    options.isolation = isolation;
    options.lockTimeout = policy.lockTimeout;
    return runUnit([&] { return company.startTransaction(options); }, policy, std::forward<Work>(work));
}

template <class Work>
auto inTransaction(const Attachment &company, const RetryPolicy &policy, Work &&work)
{
    return inTransaction(company, Isolation::ReadCommitted, policy, std::forward<Work>(work));
}

template <class Work>
auto inTransaction(const Attachment &company, Work &&work)
{
    return inTransaction(company, retry::once(), std::forward<Work>(work));
}

} // namespace db
