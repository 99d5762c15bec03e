// HRESULTs, system error codes and the thread's last error.
#pragma once

#include "platform/win32/Types.h"

#include <new>

// Carries failures in two forms: plain error codes, kept per thread through SetLastError, and
// HRESULTs, whose sign tells failure from success. HRESULT_FROM_WIN32 leads from the first form to
// the second. PROPAGATE_FAILURE hands a failed HRESULT up to the caller, while CatchAsHResult and
// CatchAs stop exceptions where only a value may leave.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_BAD_FILE_TYPE = 222;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

// Bits with the top one set, such as 0x80004005, come out negative, which is what FAILED tests.
constexpr HRESULT MakeHResult(DWORD bits)
{
    return static_cast<HRESULT>(bits);
}

// Puts the low 16 bits of the code under 0x8007, so 5 becomes 0x80070005, the same as
// E_ACCESSDENIED. Zero is kept apart, or success would turn into a failure.
// ERROR_NOT_ENOUGH_MEMORY gives 0x80070008, which is not E_OUTOFMEMORY, so FindServer maps that
// case by hand.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    return error == ERROR_SUCCESS ? 0 : MakeHResult(0x80070000 | (error & 0xFFFF));
}

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}

constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

inline constexpr HRESULT S_OK = 0;
// Counts as success: PROPAGATE_FAILURE lets it pass, and only a comparison with S_OK tells the two
// apart.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);

DWORD GetLastError();
void SetLastError(DWORD error);

/// Returns from the calling function with the HRESULT of `call` when that is a failure.
#define PROPAGATE_FAILURE(call)                                                                                        \
    do {                                                                                                               \
        if (const HRESULT hrPropagated = (call); FAILED(hrPropagated))                                                 \
            return hrPropagated;                                                                                       \
    } while (false)

/// Runs `step`, which answers an HRESULT, and turns an exception that escapes it into one.
template <class Step>
HRESULT CatchAsHResult(Step&& step) noexcept
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        // This handler has to come before the catch-all, which would report short memory as
        // E_UNEXPECTED.
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

/// Runs `step` and answers `failure` when an exception escapes it.
template <class Result, class Step>
Result CatchAs(Result failure, Step&& step) noexcept
{
    try {
        return step();
    } catch (...) {
        // The kind of exception is lost, so `failure` must say enough by itself; MakeComObject
        // passes an empty pointer.
        return failure;
    }
}
