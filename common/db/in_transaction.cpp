#include "db/in_transaction.h"

#include <algorithm>
#include <random>
#include <thread>

namespace db {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The longest a phone's call waits for a row another transaction holds (its lock timeout): work
// that meets the other writers keeps trying that long.
constexpr milliseconds kOtherWritersWait{5000};

// The engine counts a lock timeout in whole seconds and may end the wait up to a second early.
Clock::duration heldPastAfter(int lockTimeout)
{
    return std::max(milliseconds(lockTimeout * 1000 - 1000), milliseconds(lockTimeout * 500));
}

// A wait between half and all of `base`, so that units that failed together do not meet again.
milliseconds jittered(milliseconds base)
{
    if (base.count() <= 1)
        return base;
    thread_local std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<long long> pick(base.count() / 2, base.count());
    return milliseconds(pick(random));
}

} // namespace

namespace retry {

RetryPolicy once()
{
    return RetryPolicy{};
}

RetryPolicy conflicts(int lockTimeout)
{
    RetryPolicy p;
    p.attempts = 100;
    p.budget = kOtherWritersWait;
    p.firstWait = milliseconds(2);
    p.longestWait = milliseconds(100);
    p.retryOn = unsigned(Retry::Conflict);
    p.lockTimeout = lockTimeout;
    return p;
}

RetryPolicy conflictsAndNewKeys(int lockTimeout)
{
    RetryPolicy p = conflicts(lockTimeout);
    p.retryOn |= unsigned(Retry::UniqueKey);
    return p;
}

RetryPolicy preparedStep()
{
    RetryPolicy p;
    p.attempts = 3;
    p.firstWait = milliseconds(50);
    p.longestWait = milliseconds(200);
    p.retryOn = unsigned(Retry::Conflict);
    p.lockTimeout = 2;
    return p;
}

} // namespace retry

unsigned retryReason(const std::exception &e, Clock::duration attemptTook, int lockTimeout)
{
    const auto *error = dynamic_cast<const Error *>(&e);
    if (!error)
        return 0;
    if (isUniqueViolation(*error))
        return unsigned(Retry::UniqueKey);
    if (!isUpdateConflict(*error))
        return 0;
    if (isLockTimeout(*error) || (lockTimeout > 0 && attemptTook >= heldPastAfter(lockTimeout)))
        return unsigned(Retry::HeldLock);
    return unsigned(Retry::Conflict);
}

namespace detail {

Attempts::Attempts(const RetryPolicy &policy) : m_policy(policy)
{
}

void Attempts::starting()
{
    m_current = Clock::now();
    if (m_made == 0)
        m_first = m_current;
    ++m_made;
}

void Attempts::failed(const std::exception &e)
{
    const Clock::time_point now = Clock::now();
    const unsigned reason = retryReason(e, now - m_current, m_policy.lockTimeout);
    auto giveUp = [&] {
        const auto *error = dynamic_cast<const Error *>(&e);
        if (reason == unsigned(Retry::HeldLock) && error && !dynamic_cast<const LockTimeout *>(error))
            throw LockTimeout(*error);
        throw;
    };
    if (reason == 0 || (m_policy.retryOn & reason) == 0 || m_made >= m_policy.attempts)
        giveUp();
    const milliseconds doubled(m_policy.firstWait.count() << std::min(m_made - 1, 20));
    const milliseconds base = std::min(m_policy.longestWait, doubled);
    const milliseconds wait = jittered(base);
    if (m_policy.budget.count() > 0 && now - m_first + wait >= m_policy.budget)
        giveUp();
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);
}

} // namespace detail

} // namespace db
