#pragma once
// A call's work that meets a concurrent change of the same rows (another call, the desktop
// module) is made again from the start in a new transaction: the statements that add to a
// stored value or overwrite it then see the other transaction's committed result. A row held
// past the call's lock timeout is not waited for again.
#include "data_module.h"

#include "db/error.h"

#include <chrono>
#include <thread>

namespace server {

// Firebird 3 answers a row that another transaction still holds when the call's lock timeout
// ends with the same update conflict as a change committed meanwhile; an attempt that lasted
// the timeout tells them apart (the engine counts it in whole seconds, so the wait may end up
// to a second early). Such a call is not made again (it would wait as long again): the app
// sends it again.
inline bool heldPastLockTimeout(const db::Error &e, std::chrono::steady_clock::duration attemptTook)
{
    return db::isLockTimeout(e) ||
           (db::isUpdateConflict(e) &&
            attemptTook >= std::chrono::seconds(TfrmDataModule::kLockTimeoutSeconds - 1));
}

// Starts the call's transaction and runs `work()`; on an update conflict rolls back and runs
// it again, a few times at most. `work` commits what it writes.
template <typename Work>
auto retryingOnConflict(TfrmDataModule &dm, Work &&work)
{
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        dm.iniciarTransaccion();
        try {
            return work();
        } catch (const db::Error &e) {
            try {
                dm.trTrans.rollbackIfActive();
            } catch (...) {
            }
            if (!db::isUpdateConflict(e) || attempt == kAttempts ||
                heldPastLockTimeout(e, std::chrono::steady_clock::now() - started))
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
        }
    }
}

} // namespace server
