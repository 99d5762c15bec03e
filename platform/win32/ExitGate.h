// Keeping other threads out of a library while the process exits.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

/// A host may exit while its other threads still work, and exit destroys the static objects of the libraries that they
/// are in. So calls into such a library pass through a gate, which is closed before that happens.
class ExitGate
{
public:
    /// Counts a call in for its scope. False when the gate is closed, and the library must not be touched.
    class Pass
    {
    public:
        explicit Pass(ExitGate& gate) : m_gate(gate)
        {
            ++m_gate.m_inside;
            m_admitted = !m_gate.m_closed;
        }
        Pass(const Pass&) = delete;
        ~Pass() { --m_gate.m_inside; }

        explicit operator bool() const { return m_admitted; }

    private:
        ExitGate& m_gate;
        bool m_admitted;
    };

    /// Closes a gate when it is destroyed. Make it a static object once the library has made its own.
    struct Closer
    {
        ~Closer()
        {
            // The wait has an end because in a forked child the threads that were inside no longer exist.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            gate.m_closed = true;
            while (gate.m_inside > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        ExitGate& gate;
    };

private:
    std::atomic<int> m_inside = 0;
    std::atomic<bool> m_closed = false;
};

} // namespace platform
