#pragma once
#include "db/attachment.h"
#include "db/transaction.h"

#include <exception>
#include <type_traits>

namespace db {

// Runs `work(tr)` on a new transaction of `company` and commits it; on any exception the
// transaction is rolled back and the exception goes on. Gives back what `work` returns.
template <class F>
auto inTransaction(const Attachment &company, F &&work)
{
    Transaction tr = company.startTransaction();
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

} // namespace db
