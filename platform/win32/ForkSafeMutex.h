// A process-wide lock that a forked child finds free.
#pragma once

#include <pthread.h>

namespace platform {

/// A mutex for process-wide state, to be made `constinit` at namespace scope, with a `HeldAcrossFork` beside it. A fork
/// waits until no other thread holds it and holds it across, so that the child sees the state whole; the child then
/// makes it anew rather than unlock it, since its one thread is not the thread that locked it, and a recursive mutex
/// answers its owner alone. No destructor, so that it still serves the threads that outlive the exit handlers.
class ForkSafeMutex
{
public:
    enum Kind
    {
        Plain,
        Recursive
    };

    constexpr explicit ForkSafeMutex(Kind kind = Plain) noexcept : m_kind(kind), m_mutex(Initial(kind)) {}
    ForkSafeMutex(const ForkSafeMutex&) = delete;
    ForkSafeMutex& operator=(const ForkSafeMutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&m_mutex); }
    void unlock() noexcept { pthread_mutex_unlock(&m_mutex); }

private:
    template <ForkSafeMutex& mutex>
    friend struct HeldAcrossFork;

    static constexpr pthread_mutex_t Initial(Kind kind) noexcept
    {
        if (kind == Recursive) {
            pthread_mutex_t recursive = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
            return recursive;
        }
        pthread_mutex_t plain = PTHREAD_MUTEX_INITIALIZER;
        return plain;
    }

    void Renew() noexcept { m_mutex = Initial(m_kind); }

    const Kind m_kind;
    pthread_mutex_t m_mutex;
};

/// A static object that holds `mutex` across every fork of the process, from its construction on.
template <ForkSafeMutex& mutex>
struct HeldAcrossFork
{
    HeldAcrossFork() noexcept
    {
        pthread_atfork([] { mutex.lock(); }, [] { mutex.unlock(); }, [] { mutex.Renew(); });
    }
};

} // namespace platform
