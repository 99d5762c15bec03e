// Loading DLLs and COM servers, with and without the registry.
#include "Utility/COMLoader.h"
#include "Utility/ImageCodecs/QZ3DPhotoLib.h"
#include "Utility/SharedLibrary.h"
#include "platform/win32/ComPtr.h"
#include "tests/Utility/TinyServer.h"
#include "tests/support/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <atomic>
#include <chrono>

namespace {

std::wstring DllPath(const std::string& name)
{
    // The name ends in .dll although the fixture on disk ends in .so, as IsLoaded shows. The
    // loaders under test have to translate it.
    return test::Wide(test::FixtureFolder() / (name + ".dll"));
}

bool IsLoaded(const std::string& name)
{
    // RTLD_NOLOAD never loads anything, but it does add a reference when the library is already
    // there. The dlclose gives that reference back, so asking does not itself keep the library
    // loaded.
    void* module = dlopen((test::FixtureFolder() / (name + ".so")).c_str(), RTLD_NOW | RTLD_NOLOAD);
    return module && dlclose(module) == 0;
}

TEST(ComLoader, AServerGoesWithItsLoaderUnlessItHasObjects)
{
    // Declared outside the block so that it can outlive the loaders below, which is what the
    // second half depends on.
    ComPtr<IUnknown> object;
    {
        // Starts as a failure, so S_OK can only have come from the constructor.
        HRESULT hr = E_FAIL;
        CCOMLoader loader(DllPath("TinyServer").c_str(), &hr);
        EXPECT_EQ(hr, S_OK);
        // S_FALSE means that there was nothing left to do: the constructor had already loaded the
        // library.
        EXPECT_EQ(loader.LoadLib(), S_FALSE);
        // An unknown class and a known class without the requested interface are told apart by
        // their codes. Neither call makes an object, so the library can go with its loader at the
        // end of the block.
        EXPECT_EQ(loader.CreateInstance(IID_IUnknown, nullptr, IID_IUnknown, object.PutVoid()),
                  CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(loader.CreateInstance(CLSID_TinyServer, nullptr, IID_IClassFactory, object.PutVoid()), E_NOINTERFACE);
    }
    EXPECT_FALSE(IsLoaded("TinyServer"));

    // The temporary loader is destroyed at the end of this statement while the object lives on.
    // Unloading then would take away the code behind the object's methods, so the library has to
    // remain.
    EXPECT_EQ(CCOMLoader(DllPath("TinyServer").c_str(), nullptr)
                  .CreateInstance(CLSID_TinyServer, nullptr, IID_IUnknown, object.PutVoid()),
              S_OK);
    ASSERT_TRUE(IsLoaded("TinyServer"));
    // The object goes first, since its Release runs code from the library. ReleaseKeptModules then
    // lets go of what the loader's destructor left loaded.
    object.Reset();
    CCOMLoader::ReleaseKeptModules();
    EXPECT_FALSE(IsLoaded("TinyServer"));
}

TEST(ComLoader, AServerThatCannotBeAskedIsKeptFromAnyThread)
{
    // Eight loaders for one library come and go at the same time, so keeping a module has to work
    // from several threads at once.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [] { EXPECT_EQ(CCOMLoader(DllPath("StickyServer").c_str(), nullptr).DllCanUnloadNow(), E_UNEXPECTED); });
    // Destroying a jthread joins it, so the loaders are gone before the library is looked for.
    threads.clear();
    EXPECT_TRUE(IsLoaded("StickyServer"));
    CCOMLoader::ReleaseKeptModules();
    // One leftover reference from the eight threads would be enough to keep the library loaded, so
    // this also checks that the references balance.
    EXPECT_FALSE(IsLoaded("StickyServer"));
}

TEST(ComLoader, AFailedLoadIsTriedAgain)
{
    const test::TempFolder folder;
    // Starts as S_OK, so the failure below has to have been written by the constructor.
    HRESULT hr = S_OK;
    CCOMLoader loader(test::Wide(folder / "Late.dll").c_str(), &hr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(loader.DllCanUnloadNow(), E_UNEXPECTED);
    // The loader was told Late.dll and the file arrives as Late.so. The next call has to try the
    // load again instead of remembering the first failure, and a server without objects then
    // answers that it can be unloaded.
    std::filesystem::copy(test::FixtureFolder() / "TinyServer.so", folder / "Late.so");
    EXPECT_EQ(loader.DllCanUnloadNow(), S_OK);
}

/// The small server as a library of the folder, whose exports take as long to look up as it is told.
class SlowToBind final : public SharedLibrary
{
public:
    // A null flag means that nobody waits for the binding, as in the forked child.
    SlowToBind(std::chrono::milliseconds binding, std::atomic<bool>* binds = nullptr)
        : SharedLibrary(test::Wide(test::FixtureFolder()).c_str(), L"TinyServer.dll"),
          m_binding(binding),
          m_binds(binds)
    {}

private:
    void BindExports(HMODULE) override
    {
        // The flag goes up before the sleep, so whoever sees it knows that the load is under way
        // and its exports are not yet bound.
        if (m_binds)
            *m_binds = true;
        std::this_thread::sleep_for(m_binding);
    }

    const std::chrono::milliseconds m_binding;
    std::atomic<bool>* const m_binds;
};

TEST(SharedLibrary, AForkWaitsForALoadAndItsExportsAndTheChildLoadsToo)
{
    using namespace std::chrono_literals;
    std::atomic<bool> binds = false;
    // The load runs on a second thread because fork copies only the calling one. A lock that this
    // thread held at that moment would stay locked in the child for good.
    std::thread loading([&] { EXPECT_EQ(SlowToBind(300ms, &binds).LoadLib(), S_OK); });
    // Waits until BindExports has begun, so the fork falls inside the 300 ms in which the load is
    // unfinished.
    while (!binds)
        std::this_thread::sleep_for(1ms);
    const pid_t child = fork();
    if (child == 0) {
        // If the child's load hangs on such a lock, SIGALRM ends it after ten seconds and the
        // status is not 0, so the parent does not wait forever.
        alarm(10);
        // _exit skips the exit handlers and stream flushing that the child inherited from the test
        // program.
        _exit(SlowToBind(0ms).LoadLib() == S_OK ? 0 : 1);
    }
    // Neither a clean exit nor left untouched by waitpid, so a wait that fails also fails the
    // test.
    int status = -1;
    waitpid(child, &status, 0);
    loading.join();
    EXPECT_EQ(status, 0);
}

TEST(LibraryFolder, IsTheHostsWhenNoneIsNamedAndIsNeverCut)
{
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(BuildLibraryPath(L"", L"a.dll", path));
    // An empty folder name stands for the host's own folder. The expected path is made canonical
    // because the comparison is of text, and two spellings of one folder would differ.
    EXPECT_EQ(path, test::Wide(std::filesystem::canonical(test::DistFolder()) / "a.dll"));
    // MAX_PATH - 6 characters, a separator and the five of "a.dll" make exactly MAX_PATH, which
    // leaves no room for the terminating zero. The path is refused, not shortened.
    EXPECT_FALSE(BuildLibraryPath(std::wstring(MAX_PATH - 6, L'x').c_str(), L"a.dll", path));
    EXPECT_EQ(LoadLibraryInFolder(L"/", nullptr), nullptr);
    // The extension is recognised in capitals too. FreeLibrary succeeds only with a real module,
    // and it also gives back the reference taken here.
    EXPECT_TRUE(FreeLibrary(LoadLibraryInFolder(test::Wide(test::FixtureFolder()).c_str(), L"TinyServer.DLL")));
}

TEST(Com, RegisteredServersNeedAnApartmentOnTheCallingThread)
{
    const test::TempFolder folder;
    std::filesystem::copy(test::FixtureFolder() / "TinyServer.so", folder / "Registered.so");
    // The class id is that of CLSID_TinyServer in lower case, and "@" holds the key's default
    // value, the server's path. It names a .dll although the copied file is a .so.
    folder.Write("machine.ini", "[software\\classes\\clsid\\{0123abcd-00ef-4567-890a-0102030405f6}\\inprocserver32]\r\n"
                                " @ = " +
                                    (folder / "Registered.dll").string() + "\r\n");
    setenv("QZIMAGE_REGISTRY", folder.Path().c_str(), 1);
    // The object is released when the lambda returns, so each call leaves just its code to
    // compare.
    const auto create = [](REFCLSID classId) {
        ComPtr<IUnknown> object;
        return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
    };
    {
        const auto outer = StartApartment();
        // A second start on the same thread answers S_FALSE and still has to be balanced. The
        // temporary does so at once, and the outer apartment must survive it.
        EXPECT_EQ(StartApartment()->_hr, S_FALSE);
        // Stands for a start that failed, so destroying it must not uninitialise COM. If it did,
        // the outer apartment would be gone and the next line would get CO_E_NOTINITIALIZED.
        couninit_t{RPC_E_CHANGED_MODE};
        EXPECT_EQ(create(CLSID_TinyServer), S_OK);
        // An interface id used as a class id, which the registry file does not list.
        EXPECT_EQ(create(IID_IUnknown), REGDB_E_CLASSNOTREG);
        // The new thread has no apartment of its own, and the one on this thread does not count
        // for it. The temporary jthread is joined within the statement, while the outer apartment
        // still exists.
        std::jthread([&] { EXPECT_EQ(create(CLSID_TinyServer), CO_E_NOTINITIALIZED); });
    }
    EXPECT_EQ(create(CLSID_TinyServer), CO_E_NOTINITIALIZED);
    // Later tests in this process must not be pointed at a folder that belongs to this one.
    unsetenv("QZIMAGE_REGISTRY");
}

// A library whose static initialisation throws is given up for the process, by whichever road it is loaded: the first
// load answers E_OUTOFMEMORY when it ran out of memory, and from then on, or at once for another cause, the load
// answers that it is given up. The log says why once, under the library's own file name.
TEST(GivenUpLibraries, AnswerOneCodeForOneCauseAndTheLogSaysWhyOnce)
{
    // This style starts the test program afresh for each death test instead of only forking, so no
    // loader state from earlier tests reaches the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string kMemory = "ran out of memory as it loaded, and stays unloaded in this process";
    const std::string kThrew = "failed in its initialisation as it loaded, and stays unloaded in this process";
    const HRESULT kGivenUp = HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED);
    // The two messages are held by reference, so the strings above have to outlive the table. Each
    // cause is looked for under its own message and must not appear under the other.
    const struct
    {
        const char* fixture;
        HRESULT first;
        const std::string& said;
        const std::string& unsaid;
    } causes[] = {{"ThrowsBadAlloc", E_OUTOFMEMORY, kMemory, kThrew}, {"ThrowsOther", kGivenUp, kThrew, kMemory}};
    // Each road loads the file by the name that the module gives it.
    const struct
    {
        const char* name;
        const char* file;
        HRESULT (*load)(const std::filesystem::path& folder);
    } roads[] = {
        {"SharedLibrary", "QZ3DPhoto",
         [](const std::filesystem::path& folder) {
             return QZImageLib::QZ3DPhotoLib(test::Wide(folder).c_str()).LoadLib();
         }},
        {"CCOMLoader", "QZImageCodec",
         [](const std::filesystem::path& folder) {
             HRESULT hr = S_OK;
             CCOMLoader(test::Wide(folder / "QZImageCodec.dll").c_str(), &hr);
             return hr;
         }},
        {"CoCreateInstance", "QZImageRetouch",
         [](const std::filesystem::path&) {
             // Without an apartment this road would end in CO_E_NOTINITIALIZED before it came to
             // the library.
             const auto apartment = StartApartment();
             ComPtr<IUnknown> object;
             return CoCreateInstance(CLSID_TinyServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
         }},
    };
    for (const auto& cause : causes) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(cause.fixture) + " by " + road.name);
            const auto child = [&] {
                const test::TempFolder folder;
                const std::string file = std::string(road.file) + ".dll";
                // The throwing fixture takes on the file name that the road asks for, which is
                // also the name the log has to use.
                std::filesystem::copy(test::FixtureFolder() / (std::string(cause.fixture) + ".so"),
                                      folder / (std::string(road.file) + ".so"));
                folder.Write("machine.ini", "[Software\\Veltrix\\Mediora17]\r\nlog=3\r\n"
                                            "[software\\classes\\clsid\\{0123abcd-00ef-4567-890a-0102030405f6}"
                                            "\\inprocserver32]\r\n@ = " +
                                                (folder / file).string() + "\r\n");
                // Set before the first load, so that the registry folder is in place when the
                // library and the log are first needed.
                setenv("QZIMAGE_REGISTRY", folder.Path().c_str(), 1);
                testing::internal::CaptureStderr();
                // Elements of a braced list are evaluated from left to right, so results[0] is
                // certain to be the first load.
                const HRESULT results[] = {road.load(folder.Path()), road.load(folder.Path()),
                                           road.load(folder.Path())};
                const std::string log = testing::internal::GetCapturedStderr();
                std::size_t said = 0;
                // Searching again from one character past each hit counts the repeats. A message
                // logged on each of the three loads would give 3, where 1 is required.
                for (std::size_t at = log.find(file + " " + cause.said); at != std::string::npos;
                     at = log.find(file + " " + cause.said, at + 1))
                    ++said;
                // For ThrowsBadAlloc the codes have to be E_OUTOFMEMORY and then twice the
                // given-up code; for ThrowsOther it is the given-up code three times.
                const bool sound = results[0] == cause.first && results[1] == kGivenUp && results[2] == kGivenUp &&
                                   said == 1 && log.find(cause.unsaid) == std::string::npos;
                // Capturing has ended by now, so this reaches the child's real stderr, where a
                // failed death test can show it.
                std::fprintf(stderr, "answered 0x%08X 0x%08X 0x%08X; the log said:\n%s", results[0], results[1],
                             results[2], log.c_str());
                std::fflush(stderr);
                std::_Exit(sound ? 0 : 1);
            };
            // A process of its own: a throw leaves the process's loader half done.
            EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
        }
    }
}

} // namespace
