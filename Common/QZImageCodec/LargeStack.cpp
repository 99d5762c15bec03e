#include "Common/QZImageCodec/LargeStack.h"

#include "platform/formats/Failure.h"
#include "platform/win32/ForkSafeMutex.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_ADDRESS_SANITIZER 1
#elif defined(__SANITIZE_THREAD__)
#define QZ_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ADDRESS_SANITIZER 1
#elif __has_feature(thread_sanitizer)
#define QZ_THREAD_SANITIZER 1
#endif
#endif

#if defined(QZ_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#elif defined(QZ_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace codec {
namespace {

using formats::Require;
using formats::Status;

/// Below each stack of ours, so that a frame larger than a page cannot step over it; LibRaw's reach 28 KB.
constexpr std::size_t kGuardBytes = 64 << 10;
constexpr std::size_t kPageBytes = 4096;

/// A stack of ours, with what a switch to it and back needs, which lies in the mapping above the stack.
struct Stack
{
    Stack* next = nullptr; ///< on the free list
    BYTE* low = nullptr;   ///< the stack's lowest byte, above the guard
    void (*run)(void*) = nullptr;
    void* context = nullptr;
    std::exception_ptr failure;
#if defined(QZ_ADDRESS_SANITIZER)
    const void* callerBottom = nullptr;
    std::size_t callerBytes = 0;
#elif defined(QZ_THREAD_SANITIZER)
    void* fiber = nullptr;
#endif
};

constexpr std::size_t kHeaderBytes = (sizeof(Stack) + kPageBytes - 1) / kPageBytes * kPageBytes;
constexpr std::size_t kMappingBytes = kGuardBytes + kLargeStackBytes + kHeaderBytes;

/// The stacks not in use. They are made on first need and kept for the process, one for each caller that needed one
/// at the same time as the others. Neither has a destructor, so both still serve the threads that outlive the exit
/// handlers.
constinit platform::ForkSafeMutex g_lock{platform::ForkOrder::Brief};
constinit Stack* g_free = nullptr;

/// Maps a stack, or answers null.
Stack* MakeStack()
{
    void* mapping =
        mmap(nullptr, kMappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    auto* bytes = static_cast<BYTE*>(mapping);
    if (mprotect(bytes, kGuardBytes, PROT_NONE) != 0) {
        munmap(mapping, kMappingBytes);
        return nullptr;
    }
    auto* stack = new (bytes + kGuardBytes + kLargeStackBytes) Stack;
    stack->low = bytes + kGuardBytes;
#if defined(QZ_THREAD_SANITIZER)
    stack->fiber = __tsan_create_fiber(0);
#endif
    return stack;
}

Stack* TakeStack()
{
    {
        const std::lock_guard lock(g_lock);
        if (Stack* stack = g_free) {
            g_free = stack->next;
            return stack;
        }
    }
    Stack* stack = MakeStack();
    Require(stack != nullptr, Status::OutOfMemory);
    return stack;
}

void GiveStack(Stack* stack)
{
    const std::lock_guard lock(g_lock);
    stack->next = g_free;
    g_free = stack;
}

/// Runs the stack's work, and keeps what it throws, which cannot be thrown across the switch.
[[gnu::noinline]] void Run(Stack& stack) noexcept
{
    try {
        stack.run(stack.context);
    } catch (...) {
        stack.failure = std::current_exception();
    }
}

/// What runs on the stack; the sanitizer is told when the stack is entered and when it is left for good.
void Enter(void* context) noexcept
{
    Stack& stack = *static_cast<Stack*>(context);
#if defined(QZ_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(nullptr, &stack.callerBottom, &stack.callerBytes);
#endif
    Run(stack);
#if defined(QZ_ADDRESS_SANITIZER)
    __sanitizer_start_switch_fiber(nullptr, stack.callerBottom, stack.callerBytes);
#endif
}

} // namespace
} // namespace codec

#if !defined(__x86_64__)
#error "The switch to a stack of our own is written for x86-64 alone."
#endif

// Calls `entry(context)` with the stack pointer at `top`, which is aligned to 16 bytes, and returns on the caller's
// stack. The frame pointer keeps the caller's, so that the frame unwinds to the caller.
extern "C" void QZCallOnStack(void* context, void (*entry)(void*) noexcept, void* top);
asm(R"(
    .text
    .p2align 4
    .globl QZCallOnStack
    .hidden QZCallOnStack
    .type QZCallOnStack, @function
QZCallOnStack:
    .cfi_startproc
    endbr64
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdx, %rsp
    callq *%rsi
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size QZCallOnStack, .-QZCallOnStack
)");

namespace codec {
namespace {

struct Bounds
{
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;

    bool Hold(std::uintptr_t address) const { return low < address && address <= high; }
};

void* AsPointer(std::uintptr_t address)
{
    return reinterpret_cast<void*>(address);
}

/// The bounds of each thread's stack, kept once asked. The main thread's stack stays where it is, and its bounds are
/// two words; every other thread's are two keys of its thread-specific data, which hold numbers: they allocate nothing
/// after a thread's first call, and end with the thread. Where no key can be had, a thread asks at every call.
class KeptBounds
{
public:
    KeptBounds() noexcept
        : m_keyed(pthread_key_create(&m_low, nullptr) == 0 && pthread_key_create(&m_high, nullptr) == 0)
    {}

    Bounds Of(bool main) const noexcept
    {
        if (main)
            return {m_mainLow.load(std::memory_order_relaxed), m_mainHigh.load(std::memory_order_relaxed)};
        if (!m_keyed)
            return {};
        return {reinterpret_cast<std::uintptr_t>(pthread_getspecific(m_low)),
                reinterpret_cast<std::uintptr_t>(pthread_getspecific(m_high))};
    }

    void Keep(bool main, Bounds bounds) noexcept
    {
        if (main) {
            m_mainLow.store(bounds.low, std::memory_order_relaxed);
            m_mainHigh.store(bounds.high, std::memory_order_relaxed);
        } else if (m_keyed) {
            // Setting a key may allocate, and fail. In this order, whichever fails leaves no bounds or bounds of one
            // stack, never a span between two.
            if (pthread_setspecific(m_high, nullptr) == 0 && pthread_setspecific(m_low, AsPointer(bounds.low)) == 0)
                pthread_setspecific(m_high, AsPointer(bounds.high));
        }
    }

private:
    std::atomic<std::uintptr_t> m_mainLow{0};
    std::atomic<std::uintptr_t> m_mainHigh{0};
    pthread_key_t m_low{};
    pthread_key_t m_high{};
    bool m_keyed;
};

KeptBounds g_keptBounds;

/// Runs the work on a stack of ours, on the calling thread.
void OnOwnStack(void (*run)(void*), void* context, bool main)
{
    Stack* stack = TakeStack();
    stack->run = run;
    stack->context = context;
    stack->failure = nullptr;
#if defined(QZ_ADDRESS_SANITIZER)
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, stack->low, kLargeStackBytes);
#elif defined(QZ_THREAD_SANITIZER)
    void* callerFiber = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(stack->fiber, 0);
#endif
    // While the work runs, this stack's bounds are the thread's, so that a call inside it need not ask.
    const Bounds callers = g_keptBounds.Of(main);
    const auto low = reinterpret_cast<std::uintptr_t>(stack->low);
    g_keptBounds.Keep(main, {low, low + kLargeStackBytes});
    QZCallOnStack(stack, Enter, stack->low + kLargeStackBytes);
    g_keptBounds.Keep(main, callers);
#if defined(QZ_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#elif defined(QZ_THREAD_SANITIZER)
    __tsan_switch_to_fiber(callerFiber, 0);
#endif
    const std::exception_ptr failure = std::move(stack->failure);
    stack->failure = nullptr;
    GiveStack(stack);
    if (failure)
        std::rethrow_exception(failure);
}

/// The calling thread's stack as the thread library tells it, or empty bounds.
Bounds AskBounds()
{
    pthread_attr_t attributes;
    // It allocates, and on the main thread reads the process's mappings.
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return {};
    void* low = nullptr;
    std::size_t bytes = 0;
    const int got = pthread_attr_getstack(&attributes, &low, &bytes);
    pthread_attr_destroy(&attributes);
    if (got != 0)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(low);
    return {start, start + bytes};
}

/// Whether the main thread's stack, which the kernel maps as it grows, is mapped down to `lowest` already. Below that
/// it may not grow, under a limit of address space, and a stack that cannot grow ends the process; asking the kernel
/// for that much memory and giving it back would cost more than a switch to a stack of ours.
bool IsMapped(std::uintptr_t lowest)
{
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(lowest / kPageBytes * kPageBytes), kPageBytes, &resident) == 0;
}

/// Whether the calling thread's stack has kLargeStackBytes left below `frame`.
bool HasRoom(std::uintptr_t frame, bool main)
{
    // The kept bounds hold only for a frame inside them, which a forked child's thread, or a thread that has moved to
    // a stack of its host's making, need not be.
    Bounds bounds = g_keptBounds.Of(main);
    if (!bounds.Hold(frame)) {
        bounds = AskBounds();
        if (bounds.Hold(frame))
            g_keptBounds.Keep(main, bounds);
    }
    const bool room = bounds.Hold(frame) && frame - bounds.low > kLargeStackBytes;
    return room && (!main || IsMapped(frame - kLargeStackBytes));
}

} // namespace

void OnLargeStack(void (*run)(void* context), void* context)
{
    const bool main = getpid() == gettid();
    if (HasRoom(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)), main))
        run(context);
    else
        OnOwnStack(run, context, main);
}

} // namespace codec
