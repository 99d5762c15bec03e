// Process-wide locks that a forked child finds free, and the one fork handler that goes through them all.
#pragma once

#include <pthread.h>

#include <atomic>

namespace platform {

/// Where a lock stands among the fork-safe locks of the process. A fork takes them from the first order to the last,
/// so a thread that holds one may take only locks of a later order, and never two of one order at once.
enum class ForkOrder : unsigned char
{
    AcrossLoads,        ///< held while a library is loaded and its exports are looked up
    Loader,             ///< the loader's own, held across dlopen and the static objects of what it loads
    AcrossLibraryCalls, ///< held across calls into an outside library, so that a fork finds the library's locks free
    Brief,              ///< held for a few steps of our own, under which no other lock is taken
};

/// The state that the two kinds of lock below share: how a fork finds, takes and renews them.
///
/// A lock joins the fork handler's list of its order on its first use, which allocates nothing; a lock never used
/// needs no handling, as a child finds it as it was made. A fork, whichever thread makes it, waits until no other
/// thread holds any listed lock and holds them all across, so that the child sees what they guard whole; the child
/// then makes each anew rather than unlock it, since its one thread is not the thread that locked it. A lock that
/// joins its list after a running fork has read that list is neither waited for nor held by that fork, so no thread
/// takes it until that fork has ended. The handler is registered when the platform library loads, before any lock can
/// be used, so that no lock's handling can be missed by a fork that began while a library registered its own.
///
/// Make one `constinit` at namespace scope, or in an object that is never destroyed: the list keeps it. Neither kind
/// has a destructor, so that both still serve the threads that outlive the exit handlers.
class ForkSafeLock
{
public:
    ForkSafeLock(const ForkSafeLock&) = delete;
    ForkSafeLock& operator=(const ForkSafeLock&) = delete;

protected:
    enum class Kind : unsigned char
    {
        Plain,
        Recursive,
        Shared,
    };

    constexpr ForkSafeLock(ForkOrder order, Kind kind) noexcept : m_lock(Initial(kind)), m_order(order), m_kind(kind) {}
    ~ForkSafeLock() = default;

    /// Puts the lock on its order's list before its first use, and keeps a thread out of a lock that a running fork
    /// does not hold. Once the lock is listed and no such fork runs, this is one load.
    void Enlist() noexcept
    {
        if (m_state.load(std::memory_order_acquire) != kListed)
            EnlistSlowly();
    }

    union Lock
    {
        pthread_mutex_t mutex;
        pthread_rwlock_t rwlock;
    };

    Lock m_lock;

private:
    friend struct ForkHandler;

    /// The states of `m_state`. A lock that a thread is putting on its list holds ListingIn() of the process's
    /// forks; one that got on its list after the running fork of a serial number had read the list, LateFor() it.
    static constexpr unsigned kUnlisted = 0, kListed = 1;
    static unsigned ListingIn(unsigned forks) noexcept { return forks << 2 | 2; }
    static unsigned LateFor(unsigned serial) noexcept { return serial << 2 | 3; }
    static bool IsLate(unsigned state) noexcept { return (state & 3) == 3; }
    bool OnList() const noexcept;

    static constexpr Lock Initial(Kind kind) noexcept
    {
        if (kind == Kind::Shared) {
            // A waiting writer, which a fork is, keeps new readers out, so that a fork does not wait for ever while
            // threads take turns to read.
            return Lock{.rwlock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP};
        }
        if (kind == Kind::Recursive)
            return Lock{.mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};
        return Lock{.mutex = PTHREAD_MUTEX_INITIALIZER};
    }

    void EnlistSlowly() noexcept;
    void TakeForFork() noexcept;
    void ReleaseAfterFork() noexcept;
    void Renew() noexcept { m_lock = Initial(m_kind); }

    const ForkOrder m_order;
    const Kind m_kind;
    std::atomic<unsigned> m_state = kUnlisted;
    ForkSafeLock* m_next = nullptr; ///< the next lock of the same order; set before the lock is on the list
};

/// A mutex for process-wide state, plain or recursive.
class ForkSafeMutex final : public ForkSafeLock
{
public:
    enum Kind
    {
        Plain,
        Recursive
    };

    constexpr explicit ForkSafeMutex(ForkOrder order, Kind kind = Plain) noexcept
        : ForkSafeLock(order, kind == Recursive ? ForkSafeLock::Kind::Recursive : ForkSafeLock::Kind::Plain)
    {}

    void lock() noexcept
    {
        Enlist();
        pthread_mutex_lock(&m_lock.mutex);
    }
    void unlock() noexcept { pthread_mutex_unlock(&m_lock.mutex); }
};

/// A lock that many threads hold at once, and a fork alone. A thread takes it shared once at most, since a fork that
/// waits for it keeps a second turn waiting too.
class ForkSafeSharedMutex final : public ForkSafeLock
{
public:
    constexpr explicit ForkSafeSharedMutex(ForkOrder order) noexcept : ForkSafeLock(order, Kind::Shared) {}

    void lock() noexcept
    {
        Enlist();
        pthread_rwlock_wrlock(&m_lock.rwlock);
    }
    void unlock() noexcept { pthread_rwlock_unlock(&m_lock.rwlock); }
    void lock_shared() noexcept
    {
        Enlist();
        pthread_rwlock_rdlock(&m_lock.rwlock);
    }
    void unlock_shared() noexcept { pthread_rwlock_unlock(&m_lock.rwlock); }
};

} // namespace platform
