/*
 * Creates COM objects by class identifier inside the calling process. CoCreateInstance checks the
 * calling thread's apartment count, then FindServer looks for the class's entry point in a table
 * shared by the threads; on a miss it reads the registry, loads the library and records the entry
 * point for later calls. A class announced by constructing a BuiltInClass is already in the table,
 * so it needs no registry entry. The entry point delivers a class factory, and the factory makes
 * the object.
 */
#include "platform/win32/Com.h"

#include "platform/win32/BuiltInClasses.h"
#include "platform/win32/CodePages.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/ForkSafeMutex.h"
#include "platform/win32/Loader.h"
#include "platform/win32/Registry.h"

#include <cwchar>
#include <mutex>
#include <vector>

namespace {

thread_local unsigned t_apartmentCount = 0;

/// The classes whose servers are loaded.
class ClassTable
{
public:
    /// Never destroyed: other threads may still create objects while the process exits.
    static ClassTable& Instance()
    {
        // Made on first use, so a BuiltInClass constructed during static initialization finds the
        // table whatever the order of the source files.
        static auto* const s_table = new ClassTable;
        return *s_table;
    }

    void Add(REFCLSID classId, DllGetClassObjectFunction* getClassObject)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back({classId, getClassObject});
    }

    DllGetClassObjectFunction* Find(REFCLSID classId)
    {
        const std::lock_guard lock(m_mutex);
        for (const Entry& entry : m_entries) {
            if (entry.classId == classId)
                return entry.getClassObject;
        }
        return nullptr;
    }

private:
    struct Entry
    {
        CLSID classId;
        DllGetClassObjectFunction* getClassObject;
    };

    // A fork takes the locks of this order last, so code that holds this one must not take a lock
    // of an earlier order.
    platform::ForkSafeMutex m_mutex{platform::ForkOrder::Brief};
    std::vector<Entry> m_entries;
};

std::wstring ServerKey(REFCLSID id)
{
    // The text needs 38 characters and a terminator; IID_IUnknown would give
    // {00000000-0000-0000-C000-000000000046}.
    wchar_t text[40];
    std::swprintf(text, std::size(text), L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2,
                  id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return L"Software\\Classes\\CLSID\\" + std::wstring(text) + L"\\InprocServer32";
}

HRESULT FindServer(REFCLSID classId, DllGetClassObjectFunction*& getClassObject)
{
    getClassObject = ClassTable::Instance().Find(classId);
    if (getClassObject)
        return S_OK;

    const auto registered = platform::ReadMachineDefaultValue(ServerKey(classId));
    if (!registered)
        return REGDB_E_CLASSNOTREG;
    // A registered absolute path replaces the library folder here, while a relative one is taken
    // from it.
    const std::filesystem::path path = platform::LibraryFolder() / platform::ToUtf8(*registered);
    HMODULE server = LoadLibraryW(platform::FromUtf8(path.native()).c_str());
    if (!server) {
        const DWORD error = GetLastError();
        return error == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY
               : error == ERROR_DLL_INIT_FAILED ? HRESULT_FROM_WIN32(error)
                                                : CO_E_DLLNOTFOUND;
    }
    getClassObject = platform::GetExport<DllGetClassObjectFunction>(server, "DllGetClassObject");
    if (!getClassObject) {
        FreeLibrary(server);
        return CO_E_ERRORINDLL;
    }
    // The library must stay loaded from here on, because the table keeps a pointer into it. Two
    // threads that miss together may both add the class; Find then answers the earlier entry.
    ClassTable::Instance().Add(classId, getClassObject);
    return S_OK;
}

} // namespace

platform::BuiltInClass::BuiltInClass(REFCLSID classId, DllGetClassObjectFunction* getClassObject)
{
    ClassTable::Instance().Add(classId, getClassObject);
}

HRESULT CoInitialize(void*)
{
    return t_apartmentCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_apartmentCount > 0)
        --t_apartmentCount;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (t_apartmentCount == 0)
        return CO_E_NOTINITIALIZED;
    // Other context bits are ignored, since in-process servers are the one kind offered here.
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;

    // Building the key or growing the table can throw, and this turns that into an HRESULT.
    return CatchAsHResult([&] {
        DllGetClassObjectFunction* getClassObject = nullptr;
        PROPAGATE_FAILURE(FindServer(rclsid, getClassObject));
        ComPtr<IClassFactory> factory;
        PROPAGATE_FAILURE(getClassObject(rclsid, IID_IClassFactory, factory.PutVoid()));
        return factory->CreateInstance(outer, riid, ppv);
    });
}
