// COM: the base interfaces, per-thread apartments, and in-process servers found through the machine registry.
#pragma once

#include "platform/win32/Errors.h"

inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);

inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;

inline constexpr IID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Every interface names its identifier as kIid. One that extends another than IUnknown also names that as Extends.
// None has a virtual destructor, which would shift the slots; an object ends in its Release.

struct IUnknown
{
    static constexpr IID kIid = IID_IUnknown;

    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown
{
    static constexpr IID kIid = IID_IClassFactory;

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
};

/// The two exports of an in-process server.
using DllGetClassObjectFunction = HRESULT(REFCLSID rclsid, REFIID riid, void** ppv);
using DllCanUnloadNowFunction = HRESULT();

/// Counts the calling thread into its apartment: S_OK the first time, S_FALSE after that.
HRESULT CoInitialize(void* reserved);
/// Undoes one CoInitialize of the calling thread; does nothing when there is none.
void CoUninitialize();

/// Needs an apartment on the calling thread. A server that was loaded stays loaded; one whose load ran out of memory
/// gives E_OUTOFMEMORY, and one given up for the process HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED) (LoadLibraryW).
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
