#include "platform/win32/ForkSafeMutex.h"

#include <time.h>

#include <array>

namespace platform {
namespace {

constexpr int kOrders = static_cast<int>(ForkOrder::Brief) + 1;

/// The listed locks of each order, the last listed first. Locks are only ever added, at the front.
constinit std::array<std::atomic<ForkSafeLock*>, kOrders> g_lists{};

/// The last order whose list the running fork has read or is reading; -1 while no fork runs.
constinit std::atomic<int> g_forkReached = -1;

/// One fork at a time: a second thread that forks meanwhile waits here, holding none of the locks.
constinit pthread_mutex_t g_forking = PTHREAD_MUTEX_INITIALIZER;

/// The first lock of each list that the running fork took; it took that one and all after it.
constinit std::array<ForkSafeLock*, kOrders> g_taken{};

/// The children that this process has been, each counted in its own child.
constinit std::atomic<unsigned> g_forks = 0;

/// Counts each fork of this process as it begins and as it ends, so that it is odd while a fork runs and tells which.
constinit std::atomic<unsigned> g_forkSerial = 0;

} // namespace

/// What a fork does to the listed locks, in its three steps.
struct ForkHandler
{
    static void Prepare() noexcept
    {
        pthread_mutex_lock(&g_forking);
        ++g_forkSerial;
        for (int order = 0; order < kOrders; ++order) {
            // Said before the list is read: a lock listed after the read then sees it, and waits for this fork.
            g_forkReached.store(order);
            g_taken[order] = g_lists[order].load();
            for (ForkSafeLock* lock = g_taken[order]; lock; lock = lock->m_next)
                lock->TakeForFork();
        }
    }

    static void Parent() noexcept
    {
        for (int order = kOrders - 1; order >= 0; --order) {
            for (ForkSafeLock* lock = g_taken[order]; lock; lock = lock->m_next)
                lock->ReleaseAfterFork();
        }
        g_forkReached.store(-1);
        ++g_forkSerial;
        pthread_mutex_unlock(&g_forking);
    }

    static void Child() noexcept
    {
        for (auto& list : g_lists) {
            for (ForkSafeLock* lock = list.load(); lock; lock = lock->m_next)
                lock->Renew();
        }
        g_forkReached.store(-1);
        g_forking = PTHREAD_MUTEX_INITIALIZER;
        ++g_forkSerial;
        ++g_forks;
    }
};

namespace {

enum class Registration
{
    None,
    Registering,
    Done,
};

constinit std::atomic<Registration> g_registration = Registration::None;

/// Registers the handler once. One that found no memory is tried again as each lock is first used.
void RegisterForkHandler() noexcept
{
    Registration none = Registration::None;
    if (!g_registration.compare_exchange_strong(none, Registration::Registering))
        return;
    const bool registered = pthread_atfork(ForkHandler::Prepare, ForkHandler::Parent, ForkHandler::Child) == 0;
    g_registration.store(registered ? Registration::Done : Registration::None);
}

/// Registers it as the platform library loads, before any of its users can take a lock.
const struct ForkHandlerRegistration
{
    ForkHandlerRegistration() noexcept { RegisterForkHandler(); }
} g_forkHandlerRegistration;

} // namespace

bool ForkSafeLock::OnList() const noexcept
{
    for (const ForkSafeLock* lock = g_lists[static_cast<int>(m_order)].load(); lock; lock = lock->m_next) {
        if (lock == this)
            return true;
    }
    return false;
}

void ForkSafeLock::EnlistSlowly() noexcept
{
    if (g_registration.load() != Registration::Done)
        RegisterForkHandler();
    constexpr timespec kPause{0, 100'000};
    for (unsigned state = m_state.load(std::memory_order_acquire); state != kListed;
         state = m_state.load(std::memory_order_acquire)) {
        if (IsLate(state)) {
            // The running fork that read this order's list before the lock was on it neither waits for the lock nor
            // holds it, and its child must not find it held: every thread waits for that fork to end. Such a thread
            // holds only locks of earlier orders, which the fork has taken already, so the fork does not wait for it.
            // In a child, that fork has ended.
            while (LateFor(g_forkSerial.load()) == state)
                nanosleep(&kPause, nullptr);
            m_state.compare_exchange_strong(state, kListed);
            continue;
        }
        // One thread puts the lock on its list, and others wait for it; in a child forked meanwhile, where that
        // thread is not, one of its own does it, unless the lock had got on the list already.
        const unsigned listing = ListingIn(g_forks.load());
        if (state == listing) {
            sched_yield();
        } else if (m_state.compare_exchange_strong(state, listing)) {
            std::atomic<ForkSafeLock*>& list = g_lists[static_cast<int>(m_order)];
            if (!OnList()) {
                ForkSafeLock* first = list.load();
                do
                    m_next = first;
                while (!list.compare_exchange_weak(first, this));
            }
            // Read once the lock is on the list: a fork that begins or reaches this order later reads the list after
            // that, and takes the lock; one that had reached it is running still when its serial is read.
            const unsigned serial = g_forkSerial.load();
            const bool late = serial % 2 == 1 && g_forkReached.load() >= static_cast<int>(m_order);
            m_state.store(late ? LateFor(serial) : kListed, std::memory_order_release);
        }
    }
}

void ForkSafeLock::TakeForFork() noexcept
{
    if (m_kind == Kind::Shared)
        pthread_rwlock_wrlock(&m_lock.rwlock);
    else
        pthread_mutex_lock(&m_lock.mutex);
}

void ForkSafeLock::ReleaseAfterFork() noexcept
{
    if (m_kind == Kind::Shared)
        pthread_rwlock_unlock(&m_lock.rwlock);
    else
        pthread_mutex_unlock(&m_lock.mutex);
}

} // namespace platform
