// The basic Windows types, at their Windows widths.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using LONG = std::int32_t;
using INT32 = std::int32_t;
using INT64 = std::int64_t;
using ULONG_PTR = std::uintptr_t;
using BOOL = int;
using HRESULT = std::int32_t;
using WCHAR = wchar_t;
using HANDLE = void*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

inline constexpr DWORD MAX_PATH = 260;

struct LARGE_INTEGER
{
    INT64 QuadPart;
};

struct ULARGE_INTEGER
{
    UINT64 QuadPart;
};

struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

/// Marks a function that a shared object exports under its plain C name.
#define DLL_EXPORT extern "C" __attribute__((visibility("default")))
