#pragma once
// A call's work that meets a concurrent change of the same rows (another call, the desktop
// module) is made again from the start in a new transaction: the statements that add to a
// stored value or overwrite it then see the other transaction's committed result.
#include "data_module.h"

#include "db/error.h"

#include <chrono>
#include <thread>

namespace server {

// Starts the call's transaction and runs `work()`; on an update conflict rolls back and runs
// it again, a few times at most. `work` commits what it writes.
template <typename Work>
auto retryingOnConflict(TfrmDataModule &dm, Work &&work)
{
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        dm.iniciarTransaccion();
        try {
            return work();
        } catch (const db::Error &e) {
            try {
                dm.trTrans.rollbackIfActive();
            } catch (...) {
            }
            if (!db::isUpdateConflict(e) || attempt == kAttempts)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
        }
    }
}

} // namespace server
