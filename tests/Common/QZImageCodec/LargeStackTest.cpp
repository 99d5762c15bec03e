// Work that needs a large stack, from threads of every size of stack.
#include "Common/QZImageCodec/LargeStack.h"

#include "platform/formats/Failure.h"

#include <gmock/gmock.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

using codec::kLargeStackBytes;
using codec::OnLargeStack;

namespace {

// The sanitizers' frames are several times the size of the shipped ones.
#if defined(QZ_SANITIZED)
constexpr std::size_t kSmallStack = 256 << 10;
#else
constexpr std::size_t kSmallStack = 64 << 10;
#endif

std::uintptr_t Frame()
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

/// Runs `work` on a thread of a stack of `bytes`, and answers whether the stack held the frame of `work`.
bool OnThread(std::size_t bytes, const std::function<void()>& work)
{
    struct Job
    {
        const std::function<void()>& work;
        bool inside = false;
    } job{work};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread{};
    const auto run = [](void* context) -> void* {
        auto& running = *static_cast<Job*>(context);
        pthread_attr_t own;
        pthread_getattr_np(pthread_self(), &own);
        void* low = nullptr;
        std::size_t size = 0;
        pthread_attr_getstack(&own, &low, &size);
        pthread_attr_destroy(&own);
        const auto bottom = reinterpret_cast<std::uintptr_t>(low);
        std::uintptr_t frame = 0;
        OnLargeStack([&] {
            frame = Frame();
            running.work();
        });
        running.inside = bottom < frame && frame < bottom + size;
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    return job.inside;
}

/// Takes `bytes` of stack, a frame of 16 KiB at a time, and answers how many frames that was.
[[gnu::noinline]] int TakeStack(std::size_t bytes)
{
    volatile char frame[16 << 10];
    frame[0] = 1;
    frame[sizeof frame - 1] = 1;
    return bytes <= sizeof frame ? frame[0] : frame[sizeof frame - 1] + TakeStack(bytes - sizeof frame);
}

int CountOf(const std::string& path)
{
    std::ifstream listing(path);
    int lines = 0;
    for (std::string line; std::getline(listing, line);)
        ++lines;
    return lines;
}

#if !defined(QZ_SANITIZED)
// The C library's allocator, which this executable's own functions stand before, for the library's callers too.
extern "C" void* __libc_malloc(std::size_t bytes);
extern "C" void* __libc_calloc(std::size_t count, std::size_t bytes);
extern "C" void* __libc_realloc(void* block, std::size_t bytes);

thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};

void CountIfCounting()
{
    if (t_counting)
        g_allocations.fetch_add(1);
}

extern "C" [[gnu::visibility("default")]] void* malloc(std::size_t bytes)
{
    CountIfCounting();
    return __libc_malloc(bytes);
}

extern "C" [[gnu::visibility("default")]] void* calloc(std::size_t count, std::size_t bytes)
{
    CountIfCounting();
    return __libc_calloc(count, bytes);
}

extern "C" [[gnu::visibility("default")]] void* realloc(void* block, std::size_t bytes)
{
    CountIfCounting();
    return __libc_realloc(block, bytes);
}

/// How many times `work` allocates on the calling thread; nothing under the sanitizers, which own the allocator.
std::optional<int> AllocationsOf(const std::function<void()>& work)
{
    g_allocations = 0;
    t_counting = true;
    work();
    t_counting = false;
    return g_allocations.load();
}
#else
std::optional<int> AllocationsOf(const std::function<void()>& work)
{
    work();
    return std::nullopt;
}
#endif

int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return 0;
}

TEST(LargeStack, TheWorkRunsOnTheCallersStackWhereItHasRoomAndOtherwiseOnOneOfAMebibyte)
{
    const std::size_t needed = kLargeStackBytes * 3 / 4;
    EXPECT_TRUE(OnThread(8 << 20, [&] { TakeStack(needed); }));
    EXPECT_FALSE(OnThread(kSmallStack, [&] { TakeStack(needed); }));
    EXPECT_FALSE(OnThread(kLargeStackBytes, [] {}));
}

TEST(LargeStack, WhatTheWorkThrowsIsThrownToTheCaller)
{
    for (const std::size_t stack : {kSmallStack, std::size_t{8} << 20}) {
        OnThread(stack, [] {
            EXPECT_THROW(OnLargeStack([] { throw std::runtime_error("thrown"); }), std::runtime_error);
            try {
                OnLargeStack([] { throw formats::Failure{formats::Status::UnknownFormat}; });
                ADD_FAILURE();
            } catch (const formats::Failure& failure) {
                EXPECT_EQ(failure.status, formats::Status::UnknownFormat);
            }
            // And the stack is ready for the next call.
            int answer = 0;
            OnLargeStack([&] { answer = TakeStack(kLargeStackBytes / 2); });
            EXPECT_EQ(answer, 32);
        });
    }
}

TEST(LargeStack, CallsInsideCallsAndCallersAtOnceEachHaveAStack)
{
    std::atomic<int> inside{0};
    const auto meet = [&] {
        // Both callers are on their stacks at once, and use them.
        inside.fetch_add(1);
        while (inside.load() < 2)
            sched_yield();
        TakeStack(kLargeStackBytes / 2);
        OnLargeStack([] { TakeStack(kLargeStackBytes / 2); });
    };
    pthread_t other{};
    struct Job
    {
        const std::function<void()> work;
    } job{[&] { OnThread(kSmallStack, meet); }};
    ASSERT_EQ(pthread_create(
                  &other, nullptr,
                  [](void* context) -> void* {
                      static_cast<Job*>(context)->work();
                      return nullptr;
                  },
                  &job),
              0);
    OnThread(kSmallStack, meet);
    pthread_join(other, nullptr);
    EXPECT_EQ(inside.load(), 2);
}

TEST(LargeStack, SteadyUseMapsNothingAllocatesNothingAndStartsNoThread)
{
    const auto steadily = [] {
        OnLargeStack([] {});
        const int mappings = CountOf("/proc/self/maps");
        const int threads = ThreadCount();
        const std::optional<int> allocations = AllocationsOf([] {
            for (int i = 0; i < 100; ++i)
                OnLargeStack([] { TakeStack(64 << 10); });
        });
        EXPECT_EQ(CountOf("/proc/self/maps"), mappings);
        EXPECT_EQ(ThreadCount(), threads);
        if (allocations) {
            EXPECT_EQ(*allocations, 0);
        }
    };
    // On a stack of ours, on the caller's, and on the main thread's, which grows as it is used.
    OnThread(kSmallStack, steadily);
    EXPECT_TRUE(OnThread(8 << 20, steadily));
    steadily();
}

} // namespace
