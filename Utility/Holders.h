// Holders that undo a library load or an apartment start when their last owner lets go.
#pragma once

#include "platform/win32/Com.h"
#include "platform/win32/Loader.h"

#include <memory>

struct freelibrary_t
{
    explicit freelibrary_t(HMODULE hLoaded) : hModule(hLoaded) {}
    freelibrary_t(const freelibrary_t&) = delete;
    ~freelibrary_t();

    HMODULE hModule;
};

struct couninit_t
{
    /// Takes the result of CoInitialize; only a success added an apartment reference.
    explicit couninit_t(HRESULT hr) : _hr(hr) {}
    couninit_t(const couninit_t&) = delete;
    ~couninit_t();

    /// The failure that the start stands for, if any. An apartment of the other kind serves as well.
    HRESULT Failure() const { return FAILED(_hr) && _hr != RPC_E_CHANGED_MODE ? _hr : S_OK; }

    const HRESULT _hr;
};

/// The HRESULT of a load that failed with LoadLibraryW's last error: E_OUTOFMEMORY when it ran out of memory,
/// HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED) for a library given up for the process, which the log says once for each
/// library, and E_FAIL otherwise.
HRESULT LoadFailure(DWORD dwError);

/// Puts a handle that was just loaded into `spModule`. For a null handle LoadFailure of the last error; E_OUTOFMEMORY
/// without a holder.
HRESULT HoldLibrary(HMODULE hModule, std::shared_ptr<freelibrary_t>& spModule);

/// Calls CoInitialize and holds its result; empty when no holder can be had.
std::shared_ptr<couninit_t> StartApartment();
