#pragma once
// At most `limit` calls do their database work at once; the others wait their turn in the
// order they came. Beyond about two calls per processor the database server only switches
// between them (and their locks wait longer), so more at once is slower for every phone.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace server {

class AdmissionGate {
public:
    explicit AdmissionGate(std::size_t limit) : m_limit(limit < 1 ? 1 : limit) {}
    AdmissionGate(const AdmissionGate &) = delete;
    AdmissionGate &operator=(const AdmissionGate &) = delete;

    // Holds one place from its making until its end.
    class Pass {
    public:
        explicit Pass(AdmissionGate &gate) : m_gate(gate) { m_gate.enter(); }
        ~Pass() { m_gate.leave(); }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        AdmissionGate &m_gate;
    };

    std::size_t limit() const { return m_limit; }
    // Calls inside and calls waiting, at this moment.
    std::size_t inside() const
    {
        std::lock_guard lock(m_lock);
        return m_inside;
    }
    std::size_t waiting() const
    {
        std::lock_guard lock(m_lock);
        return m_waiting.size();
    }

private:
    // A waiting call: woken alone when a leaving call hands it its place, so a leave wakes
    // one thread however many wait (hundreds of phones waking at every leave to find it was
    // not their turn cost more processor time than the calls themselves).
    struct Waiter {
        std::condition_variable turn;
        bool admitted = false;
    };

    void enter()
    {
        std::unique_lock lock(m_lock);
        if (m_waiting.empty() && m_inside < m_limit) {
            ++m_inside;
            return;
        }
        Waiter me;
        m_waiting.push_back(&me);
        me.turn.wait(lock, [&] { return me.admitted; });
        // Waiting until it runs: the calls handed a place are the first of the line.
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
    }
    void leave()
    {
        std::lock_guard lock(m_lock);
        const auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                                       [](const Waiter *w) { return !w->admitted; });
        if (next == m_waiting.end()) {
            --m_inside;
            return;
        }
        // The place goes to the call that came first; the count inside stays as it is.
        (*next)->admitted = true;
        (*next)->turn.notify_one();
    }

    const std::size_t m_limit;
    mutable std::mutex m_lock;
    std::size_t m_inside = 0;
    std::deque<Waiter *> m_waiting;   // in the order they came, until each runs
};

// The calls let in at once: two per processor of the machine.
std::size_t databaseCallLimit();

} // namespace server
