// The loader as a host short of memory meets it, under libqzfaults.so (preloaded): what a load that runs out of memory
// leaves, and what the loader makes of it.
#include "platform/win32/Loader.h"
#include "platform/win32/Errors.h"
#include "tests/support/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

struct Faults
{
    void (*arm)(long from, long at, int threads);
    void (*disarm)();
    int (*loads)(long (*ranges)[2], int capacity);
};

template <class Function>
Function* Find(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

/// Null when libqzfaults.so is not preloaded.
const Faults* TheFaults()
{
    static const Faults s_faults{Find<void(long, long, int)>("qzfaults_arm"), Find<void()>("qzfaults_disarm"),
                                 Find<int(long(*)[2], int)>("qzfaults_loads")};
    return s_faults.arm && s_faults.disarm && s_faults.loads ? &s_faults : nullptr;
}

class LoaderShortOfMemory : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!TheFaults())
            GTEST_SKIP() << "libqzfaults.so is not preloaded";
    }

    /// The folder of the whole suite: the loader knows files by their inodes, which a file removed would give back.
    static void SetUpTestSuite() { s_folder = new test::TempFolder; }
    static void TearDownTestSuite() { delete s_folder; }

    /// A copy of the small server in the suite's folder.
    static fs::path Server(const std::string& name)
    {
        const fs::path path = *s_folder / (name + ".so");
        fs::copy(test::FixtureFolder() / "TinyServer.so", path);
        return path;
    }

    /// LoadLibraryW of the file, with the allocations of its dlopen failing: every one of them (`at` 0), or only the
    /// at-th. Answers the last error of a load that failed, and frees one that succeeded.
    static DWORD LoadShortOfMemory(const fs::path& path, long at = 0)
    {
        const Faults& faults = *TheFaults();
        // Where the dlopen begins, counted on a file that is missing and whose path is as long.
        std::string name = path.filename().string();
        name[0] = '#';
        const fs::path missing = path.parent_path() / name;
        long ranges[1][2]{};
        faults.arm(0, 0, 0);
        LoadLibraryW(Dll(missing).c_str());
        const int loads = faults.loads(ranges, 1);
        faults.disarm();
        if (loads != 1)
            return ERROR_GEN_FAILURE;
        const long first = ranges[0][0] + 1;
        faults.arm(at ? 0 : first, at ? first + at - 1 : 0, 0);
        const HMODULE module = LoadLibraryW(Dll(path).c_str());
        const DWORD error = GetLastError();
        faults.disarm();
        if (!module)
            return error;
        FreeLibrary(module);
        return ERROR_SUCCESS;
    }

    /// LoadLibraryW with memory to spare: its last error, or ERROR_SUCCESS after freeing what it loaded.
    static DWORD Load(const fs::path& path)
    {
        const HMODULE module = LoadLibraryW(Dll(path).c_str());
        const DWORD error = module ? ERROR_SUCCESS : GetLastError();
        FreeLibrary(module);
        return error;
    }

    static bool IsLoaded(const fs::path& path)
    {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return module && dlclose(module) == 0;
    }

    static std::wstring Dll(const fs::path& path) { return test::Wide(fs::path(path).replace_extension(".dll")); }

    static inline test::TempFolder* s_folder = nullptr;
};

// The loader keeps what it knows of failed loads in a table of a few places, which cannot grow when nothing can be
// allocated: a file that loads again gives its place back, so that any number of files may run out of memory once.
TEST_F(LoaderShortOfMemory, AFileThatLoadsAgainIsForgotten)
{
    for (int i = 0; i < 40; ++i) {
        const fs::path server = Server("Server" + std::to_string(100 + i));
        ASSERT_EQ(LoadShortOfMemory(server), ERROR_NOT_ENOUGH_MEMORY) << i;
        ASSERT_EQ(Load(server), ERROR_SUCCESS) << i;
    }
    EXPECT_EQ(Load(Server("Untouched")), ERROR_SUCCESS);
}

// A file that is still there after its load failed is given up; the look that found it there takes no reference of
// its own, so that the file goes when its last user lets go.
TEST_F(LoaderShortOfMemory, TheLookForWhatAFailedLoadLeftKeepsNothing)
{
    const fs::path server = Server("Held");
    // Held by another name, which the failing load does not find.
    void* held = dlopen((s_folder->Path() / "." / "Held.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(held);
    ASSERT_EQ(LoadShortOfMemory(server), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Load(server), ERROR_DLL_INIT_FAILED);
    EXPECT_EQ(Load(server), ERROR_DLL_INIT_FAILED);
    ASSERT_EQ(dlclose(held), 0);
    EXPECT_FALSE(IsLoaded(server));
}

// Wherever a single allocation of a load fails, a load that fails does so for memory, and the next one loads. Among
// them is the descriptor of a library, whose message carries no error text. Where glibc opens the file it says that
// the file cannot be opened, with no cause or as if it were missing, which the loader cannot tell from a missing file:
// that point is left aside.
TEST_F(LoaderShortOfMemory, ASingleFailingAllocationFailsTheLoadForMemoryAndTheNextLoadSucceeds)
{
    const fs::path server = Server("Single");
    int failed = 0;
    for (long at = 1; at <= 400; ++at) {
        const Faults& faults = *TheFaults();
        faults.arm(0, at, 0);
        void* raw = dlopen(server.c_str(), RTLD_NOW | RTLD_LOCAL);
        const std::string message = raw ? "" : dlerror();
        faults.disarm();
        if (raw)
            dlclose(raw);
        const DWORD error = LoadShortOfMemory(server, at);
        if (error == ERROR_SUCCESS || message.find("cannot open shared object file") != std::string::npos)
            continue;
        ++failed;
        EXPECT_EQ(error, ERROR_NOT_ENOUGH_MEMORY) << "the allocation " << at << " failing: " << message;
        ASSERT_EQ(Load(server), ERROR_SUCCESS) << "the allocation " << at << " failing: " << message;
    }
    EXPECT_GT(failed, 0);
}

} // namespace
