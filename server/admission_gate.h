#pragma once
// At most `limit` calls do their database work at once; the others wait their turn in the
// order they came. Beyond about two calls per processor the database server only switches
// between them (and their locks wait longer), so more at once is slower for every phone.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
        return std::size_t(m_nextTicket - m_serving);
    }

private:
    void enter()
    {
        std::unique_lock lock(m_lock);
        const std::uint64_t ticket = m_nextTicket++;
        m_turn.wait(lock, [&] { return ticket == m_serving && m_inside < m_limit; });
        ++m_inside;
        ++m_serving;
        m_turn.notify_all();   // the next ticket may enter as well when a place is free
    }
    void leave()
    {
        std::lock_guard lock(m_lock);
        --m_inside;
        m_turn.notify_all();
    }

    const std::size_t m_limit;
    mutable std::mutex m_lock;
    std::condition_variable m_turn;
    std::size_t m_inside = 0;
    std::uint64_t m_nextTicket = 0;
    std::uint64_t m_serving = 0;
};

// The calls let in at once: two per processor of the machine.
std::size_t databaseCallLimit();

} // namespace server
