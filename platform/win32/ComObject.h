// IUnknown and the class factory, written once for every COM class and in-process server.
#pragma once

#include "platform/win32/ComPtr.h"

#include <atomic>

namespace platform {

/// The COM objects that are alive in this shared object; each has a count of its own.
__attribute__((visibility("hidden"))) inline std::atomic<long> g_liveComObjects;

/// The base of a class that implements `Interfaces`. Objects are made by MakeComObject.
template <class... Interfaces>
class ComObject : public Interfaces...
{
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!(Offer<Interfaces>(this, riid, ppv) || ...))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++m_references; }

    ULONG Release() override
    {
        const ULONG remaining = --m_references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

protected:
    ComObject() { ++g_liveComObjects; }
    virtual ~ComObject() { --g_liveComObjects; }

private:
    template <class Interface>
    static bool Offer(Interface* self, REFIID riid, void** ppv)
    {
        if (riid == Interface::kIid || riid == IID_IUnknown) {
            *ppv = self;
            return true;
        }
        if constexpr (requires { typename Interface::Extends; })
            return Offer<typename Interface::Extends>(self, riid, ppv);
        else
            return false;
    }

    std::atomic<ULONG> m_references = 0;
};

/// A new object with one reference; empty when memory is short.
template <class Class, class... Arguments>
ComPtr<Class> MakeComObject(Arguments&&... arguments) noexcept
{
    return CatchAs(ComPtr<Class>(), [&] { return ComPtr<Class>(new Class(std::forward<Arguments>(arguments)...)); });
}

/// Makes an object and hands one reference to it out through `result`.
template <class Class, class Interface, class... Arguments>
HRESULT CreateComObject(Interface** result, Arguments&&... arguments) noexcept
{
    if (!result)
        return E_POINTER;
    *result = MakeComObject<Class>(std::forward<Arguments>(arguments)...).Detach();
    return *result ? S_OK : E_OUTOFMEMORY;
}

/// Makes an object and hands out the interface `riid` of it.
template <class Class>
HRESULT CreateComObjectAs(REFIID riid, void** ppv) noexcept
{
    const auto object = MakeComObject<Class>();
    return object ? object->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

template <class Class>
class ClassFactory final : public ComObject<IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        return outer ? CLASS_E_NOAGGREGATION : CreateComObjectAs<Class>(riid, ppv);
    }
};

/// The body of DllGetClassObject, for a server of one class.
template <class Class>
HRESULT GetClassObject(REFCLSID served, REFCLSID rclsid, REFIID riid, void** ppv) noexcept
{
    return rclsid == served ? CreateComObjectAs<ClassFactory<Class>>(riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace platform

/// Defines the two exports of an in-process server that serves `Class` as `classId`.
#define DEFINE_COM_SERVER(classId, Class)                                                                              \
    DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)                                     \
    {                                                                                                                  \
        return platform::GetClassObject<Class>(classId, rclsid, riid, ppv);                                            \
    }                                                                                                                  \
    DLL_EXPORT HRESULT DllCanUnloadNow()                                                                               \
    {                                                                                                                  \
        return platform::g_liveComObjects == 0 ? S_OK : S_FALSE;                                                       \
    }
