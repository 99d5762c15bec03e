// libqzfaults.so: loaded ahead of everything (LD_PRELOAD), it makes allocations fail and threads impossible on demand,
// and names the modules of the frames of any thread that dies of a signal.
//
// A process armed from its environment, when the library loads:
//   QZ_FAULTS_ALLOC_FROM=k   every allocation from the k-th on fails
//   QZ_FAULTS_ALLOC_AT=k     only the k-th allocation fails
//   QZ_FAULTS_THREADS=1      pthread_create answers EAGAIN
// A running process arms it through the C functions below (from Python, ctypes.CDLL(None)). 0 means off. The count
// runs from the library's load until the first arming, and from each arming on. qzfaults_loads() tells where in that
// count the libraries loaded since then began and ended, so that a test can fail every allocation of a library's load.
//
// The first allocation that fails on a thread started since the library loaded writes to standard error
//   qzfaults: an allocation fails on a started thread
// so that a death that leaves no trace (glibc ends a process with 127 when a thread cannot have its share of a loaded
// library's thread-local data) can be told from one on the process's own threads.
//
// A death writes one line to standard error and ends the process by the same signal:
//   qzfaults: signal 11 in libqzfaults.so libc.so.6 libraw_r.so.20 QZImageCodec.so ...
// naming the module of each frame of the crashing thread, innermost first (this library's handler and the signal
// return come before the culprit), "?" for a frame in no module.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using Reallocarray = void* (*)(void*, size_t, size_t);
using Free = void (*)(void*);
using AlignedAlloc = void* (*)(size_t, size_t);
using PosixMemalign = int (*)(void**, size_t, size_t);
using Valloc = void* (*)(size_t);
using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using Dlopen = void* (*)(const char*, int);

struct Real
{
    Malloc malloc;
    Calloc calloc;
    Realloc realloc;
    Reallocarray reallocarray;
    Free free;
    AlignedAlloc aligned_alloc;
    PosixMemalign posix_memalign;
    AlignedAlloc memalign;
    Valloc valloc;
    Valloc pvalloc;
    PthreadCreate pthread_create;
    Dlopen dlopen;
};

Real real;
std::atomic<bool> resolved{false};
std::atomic<bool> resolving{false};

std::atomic<long> seen{0};

// The first and the last count of the latest outermost dlopen calls, in a ring.
constexpr int kLoadCapacity = 64;
long loads[kLoadCapacity][2];
std::atomic<int> loadCount{0};
std::atomic<int> loadDepth{0};
std::atomic<long> failFrom{0};
std::atomic<long> failAt{0};
std::atomic<int> noThreads{0};
std::atomic<bool> toldOfStartedThread{false};
// Of the static block, which a thread has from its start: this library is loaded before the program runs.
__attribute__((tls_model("initial-exec"))) thread_local bool startedThread = false;

// What dlsym allocates while it finds the real functions: never freed, and never counted.
alignas(64) char arena[1 << 16];
std::atomic<size_t> arenaUsed{0};

bool InArena(const void* pointer)
{
    const auto* byte = static_cast<const char*>(pointer);
    return byte >= arena && byte < arena + sizeof arena;
}

void* FromArena(size_t size, size_t alignment = 16)
{
    size_t start = arenaUsed.load();
    size_t aligned;
    do {
        aligned = (start + alignment - 1) & ~(alignment - 1);
        if (aligned + size > sizeof arena)
            return nullptr;
    } while (!arenaUsed.compare_exchange_weak(start, aligned + size));
    return arena + aligned;
}

template <class T>
void Find(T& function, const char* name)
{
    function = reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

// False while the real functions are being found, when the caller takes from the arena.
bool Resolve()
{
    if (resolved.load(std::memory_order_acquire))
        return true;
    if (resolving.exchange(true))
        return false;
    Find(real.malloc, "malloc");
    Find(real.calloc, "calloc");
    Find(real.realloc, "realloc");
    Find(real.reallocarray, "reallocarray");
    Find(real.free, "free");
    Find(real.aligned_alloc, "aligned_alloc");
    Find(real.posix_memalign, "posix_memalign");
    Find(real.memalign, "memalign");
    Find(real.valloc, "valloc");
    Find(real.pvalloc, "pvalloc");
    Find(real.pthread_create, "pthread_create");
    Find(real.dlopen, "dlopen");
    resolved.store(true, std::memory_order_release);
    return true;
}

// Counts one allocation, and answers whether it is to fail.
bool Fails()
{
    const long n = seen.fetch_add(1, std::memory_order_relaxed) + 1;
    const long from = failFrom.load(std::memory_order_relaxed);
    const long at = failAt.load(std::memory_order_relaxed);
    if ((from > 0 && n >= from) || (at > 0 && n == at)) {
        if (startedThread && !toldOfStartedThread.exchange(true)) {
            static const char kTold[] = "qzfaults: an allocation fails on a started thread\n";
            [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kTold, sizeof kTold - 1);
        }
        errno = ENOMEM;
        return true;
    }
    return false;
}

struct ThreadStart
{
    void* (*routine)(void*);
    void* argument;
};

void* StartThread(void* argument)
{
    const ThreadStart start = *static_cast<ThreadStart*>(argument);
    real.free(argument);
    startedThread = true;
    return start.routine(start.argument);
}

long Number(const char* text)
{
    long value = 0;
    for (; text && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

// The death line, written with nothing but write(2).
class Line
{
public:
    void Add(const char* text) { Add(text, strlen(text)); }
    void Add(const char* text, size_t length)
    {
        length = length < sizeof m_text - m_length - 1 ? length : sizeof m_text - m_length - 1;
        memcpy(m_text + m_length, text, length);
        m_length += length;
    }
    void AddNumber(long value)
    {
        char digits[24];
        size_t count = 0;
        do {
            digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < sizeof digits);
        Add(digits + sizeof digits - count, count);
    }
    void Write()
    {
        m_text[m_length++] = '\n';
        for (size_t done = 0; done < m_length;) {
            const ssize_t written = write(STDERR_FILENO, m_text + done, m_length - done);
            if (written <= 0)
                break;
            done += static_cast<size_t>(written);
        }
    }

private:
    char m_text[4096];
    size_t m_length = 0;
};

constexpr int kDeathSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};
alignas(64) char signalStack[1 << 16];

void OnDeath(int number)
{
    void* frames[128];
    const int count = backtrace(frames, 128);
    Line line;
    line.Add("qzfaults: signal ");
    line.AddNumber(number);
    line.Add(" in");
    for (int i = 0; i < count; ++i) {
        Dl_info info;
        const char* name = "?";
        if (dladdr(frames[i], &info) && info.dli_fname && *info.dli_fname) {
            name = info.dli_fname;
            if (const char* slash = strrchr(name, '/'))
                name = slash + 1;
        }
        line.Add(" ");
        line.Add(name);
    }
    line.Write();
    signal(number, SIG_DFL);
    raise(number);
}

__attribute__((constructor)) void Start()
{
    Resolve();
    // The first backtrace loads the unwinder, which a signal handler must not have to do, so that comes before the
    // arming.
    void* frame;
    backtrace(&frame, 1);
    failFrom.store(Number(getenv("QZ_FAULTS_ALLOC_FROM")));
    failAt.store(Number(getenv("QZ_FAULTS_ALLOC_AT")));
    noThreads.store(Number(getenv("QZ_FAULTS_THREADS")) != 0);

    stack_t alternate{};
    alternate.ss_sp = signalStack;
    alternate.ss_size = sizeof signalStack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action
    {};
    action.sa_handler = OnDeath;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int number : kDeathSignals)
        sigaction(number, &action, nullptr);
}

} // namespace

EXPORT void qzfaults_arm(long from, long at, int threads)
{
    failFrom.store(0);
    failAt.store(0);
    seen.store(0);
    loadCount.store(0);
    noThreads.store(threads != 0);
    failAt.store(at);
    failFrom.store(from);
}

EXPORT void qzfaults_disarm(void)
{
    failFrom.store(0);
    failAt.store(0);
    noThreads.store(0);
}

EXPORT long qzfaults_count(void)
{
    return seen.load();
}

// Copies the pairs (the count before its first allocation, the count after its last) of up to `capacity` of the latest
// library loads, earliest first, and answers how many it copied.
EXPORT int qzfaults_loads(long (*ranges)[2], int capacity)
{
    const int total = loadCount.load();
    int count = total < kLoadCapacity ? total : kLoadCapacity;
    count = count < capacity ? count : capacity;
    for (int i = 0; i < count; ++i) {
        const int index = (total - count + i) % kLoadCapacity;
        ranges[i][0] = loads[index][0];
        ranges[i][1] = loads[index][1];
    }
    return count;
}

// The loader takes the caller's address for the libraries that it searches by name, which is this library now: it has
// no run path, and the module names its libraries by their paths.
EXPORT void* dlopen(const char* file, int mode)
{
    if (!Resolve())
        return nullptr;
    const bool outermost = loadDepth.fetch_add(1) == 0;
    const long first = seen.load();
    void* handle = real.dlopen(file, mode);
    if (outermost) {
        const int total = loadCount.load();
        loads[total % kLoadCapacity][0] = first;
        loads[total % kLoadCapacity][1] = seen.load();
        loadCount.store(total + 1);
    }
    loadDepth.fetch_sub(1);
    return handle;
}

EXPORT void* malloc(size_t size) noexcept
{
    if (!Resolve())
        return FromArena(size);
    return Fails() ? nullptr : real.malloc(size);
}

EXPORT void* calloc(size_t count, size_t size) noexcept
{
    if (!Resolve()) {
        // The arena is zero, and never reused.
        return size && count > SIZE_MAX / size ? nullptr : FromArena(count * size);
    }
    return Fails() ? nullptr : real.calloc(count, size);
}

EXPORT void* realloc(void* pointer, size_t size) noexcept
{
    if (!Resolve() || InArena(pointer)) {
        void* moved = Resolve() ? real.malloc(size) : FromArena(size);
        if (moved && pointer) {
            const size_t left = static_cast<size_t>(arena + sizeof arena - static_cast<char*>(pointer));
            memcpy(moved, pointer, size < left ? size : left);
        }
        return moved;
    }
    return Fails() ? nullptr : real.realloc(pointer, size);
}

EXPORT void* reallocarray(void* pointer, size_t count, size_t size) noexcept
{
    if (!Resolve() || InArena(pointer)) {
        if (size && count > SIZE_MAX / size) {
            errno = ENOMEM;
            return nullptr;
        }
        return realloc(pointer, count * size);
    }
    return Fails() ? nullptr : real.reallocarray(pointer, count, size);
}

EXPORT void free(void* pointer) noexcept
{
    if (!pointer || InArena(pointer))
        return;
    if (Resolve())
        real.free(pointer);
}

EXPORT void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    if (!Resolve())
        return FromArena(size, alignment);
    return Fails() ? nullptr : real.aligned_alloc(alignment, size);
}

EXPORT void* memalign(size_t alignment, size_t size) noexcept
{
    if (!Resolve())
        return FromArena(size, alignment);
    return Fails() ? nullptr : real.memalign(alignment, size);
}

EXPORT int posix_memalign(void** pointer, size_t alignment, size_t size) noexcept
{
    if (!Resolve()) {
        *pointer = FromArena(size, alignment);
        return *pointer ? 0 : ENOMEM;
    }
    return Fails() ? ENOMEM : real.posix_memalign(pointer, alignment, size);
}

EXPORT void* valloc(size_t size) noexcept
{
    if (!Resolve())
        return FromArena(size, 4096);
    return Fails() ? nullptr : real.valloc(size);
}

EXPORT void* pvalloc(size_t size) noexcept
{
    if (!Resolve())
        return FromArena((size + 4095) & ~size_t{4095}, 4096);
    return Fails() ? nullptr : real.pvalloc(size);
}

EXPORT int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    if (noThreads.load() || !Resolve())
        return EAGAIN;
    // Uncounted, as the thread's own allocations are what a test is after.
    auto* started = static_cast<ThreadStart*>(real.malloc(sizeof(ThreadStart)));
    if (!started)
        return EAGAIN;
    *started = {start, argument};
    const int status = real.pthread_create(thread, attributes, StartThread, started);
    if (status != 0)
        real.free(started);
    return status;
}
