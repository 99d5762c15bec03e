#include "platform/win32/ForkSafeMutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

using platform::ForkOrder;
using platform::ForkSafeMutex;
using platform::ForkSafeSharedMutex;
using namespace std::chrono_literals;

/// Forks; the child answers whether `check` holds, or is ended by an alarm if it hangs, and the parent runs `forked`.
/// Answers the child's status.
int InChild(
    const std::function<bool()>& check, const std::function<void()>& forked = [] {})
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        _exit(check() ? 0 : 1);
    }
    forked();
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

/// Sets a flag when it is told to, and waits for it.
class Signal
{
public:
    void Raise() { m_raised = true; }
    void Wait() const
    {
        while (!m_raised)
            std::this_thread::sleep_for(1ms);
    }
    bool Raised() const { return m_raised; }

private:
    std::atomic<bool> m_raised = false;
};

constinit ForkSafeMutex g_plain{ForkOrder::Brief};
constinit ForkSafeMutex g_recursive{ForkOrder::Loader, ForkSafeMutex::Recursive};
constinit ForkSafeSharedMutex g_shared{ForkOrder::AcrossLibraryCalls};

TEST(ForkSafeMutex, AForkWaitsForAHeldLockOfEveryKindAndTheChildFindsItFree)
{
    const auto check = [](auto& lock, auto hold) {
        Signal held, released;
        std::thread holder([&] {
            hold([&] {
                held.Raise();
                std::this_thread::sleep_for(200ms);
                released.Raise();
            });
        });
        held.Wait();
        const int status = InChild([&] {
            const std::lock_guard taken(lock);
            return released.Raised();
        });
        holder.join();
        return status;
    };
    EXPECT_EQ(check(g_plain,
                    [](auto work) {
                        const std::lock_guard lock(g_plain);
                        work();
                    }),
              0);
    EXPECT_EQ(check(g_recursive,
                    [](auto work) {
                        const std::lock_guard outer(g_recursive);
                        const std::lock_guard inner(g_recursive);
                        work();
                    }),
              0);
    EXPECT_EQ(check(g_shared,
                    [](auto work) {
                        const std::shared_lock lock(g_shared);
                        work();
                    }),
              0);
}

constinit ForkSafeMutex g_outer{ForkOrder::AcrossLoads};
constinit ForkSafeMutex g_inner{ForkOrder::Brief};

TEST(ForkSafeMutex, AThreadThatHoldsAnEarlierLockTakesALaterOneWhileAForkWaits)
{
    // Were the later one taken first by the fork, the fork and the thread would wait for each other for ever.
    g_inner.lock();
    g_inner.unlock();
    Signal held;
    std::thread holder([&] {
        const std::lock_guard outer(g_outer);
        held.Raise();
        std::this_thread::sleep_for(100ms);
        const std::lock_guard inner(g_inner);
    });
    held.Wait();
    EXPECT_EQ(InChild([] {
                  const std::lock_guard outer(g_outer);
                  const std::lock_guard inner(g_inner);
                  return true;
              }),
              0);
    holder.join();
}

constinit ForkSafeMutex g_stalling{ForkOrder::Brief};
constinit ForkSafeMutex g_firstUsedDuringTheFork{ForkOrder::AcrossLoads};

TEST(ForkSafeMutex, ALockFirstUsedWhileAForkRunsWaitsForItAndSoDoItsLaterUsers)
{
    // One thread keeps the fork waiting at a lock of the last order, after it has gone past the first order. Another
    // then takes a lock of the first order for the first time, which puts it on its list, and a third takes it once it
    // is listed. Each would be in the middle of its work in the child, had it not waited for the fork.
    Signal stalling, forked;
    std::atomic<int> inTheMiddle = 0;
    std::thread staller([&] {
        const std::lock_guard lock(g_stalling);
        stalling.Raise();
        std::this_thread::sleep_for(400ms);
    });
    stalling.Wait();
    const auto latecomer = [&](std::chrono::milliseconds after) {
        return std::thread([&, after] {
            std::this_thread::sleep_for(after);
            const std::lock_guard lock(g_firstUsedDuringTheFork);
            ++inTheMiddle;
            forked.Wait();
            --inTheMiddle;
        });
    };
    std::thread first = latecomer(100ms), later = latecomer(250ms);
    const int status = InChild(
        [&] {
            const std::lock_guard lock(g_firstUsedDuringTheFork);
            return inTheMiddle == 0;
        },
        [&] { forked.Raise(); });
    first.join();
    later.join();
    staller.join();
    EXPECT_EQ(status, 0);
}

} // namespace
