#pragma once
#include "db/attachment.h"
#include "db/error.h"
#include "db/transaction.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace db {

// Runs `work(tr)` on a new transaction of `company` and commits it; on any exception the
// transaction is rolled back and the exception goes on. Gives back what `work` returns.
template <class F>
auto inTransaction(const Attachment &company, const TransactionOptions &options, F &&work)
{
    Transaction tr = company.startTransaction(options);
    try {
        if constexpr (std::is_void_v<decltype(work(tr))>) {
            work(tr);
            tr.commit();
        } else {
            auto result = work(tr);
            tr.commit();
            return result;
        }
    } catch (...) {
        try {
            tr.rollbackIfActive();
        } catch (const std::exception &) {
        }
        throw;
    }
}

template <class F>
auto inTransaction(const Attachment &company, F &&work)
{
    return inTransaction(company, TransactionOptions{}, std::forward<F>(work));
}

// inTransaction on a snapshot, run again from the start in a new one when it meets another
// transaction's change or deletion of the same rows (an update conflict; a snapshot reports
// a row deleted meanwhile as one too), a few times at most: the statements then see what
// the other one committed.
template <class F>
auto inTransactionRetryingConflicts(const Attachment &company, F &&work)
{
    constexpr int kAttempts = 3;
    TransactionOptions options;
    options.isolation = Isolation::Snapshot;
    for (int attempt = 1;; ++attempt) {
        try {
            return inTransaction(company, options, work);
        } catch (const Error &e) {
            if (!isUpdateConflict(e) || attempt == kAttempts)
                throw;
        }
    }
}

} // namespace db
