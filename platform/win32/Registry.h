// The registry, kept in two text files: "machine.ini" beside this library and "user.ini" in the folder "qzimage" of
// the XDG configuration folder. The environment variable QZIMAGE_REGISTRY names another folder for both.
//
// A line "[path]" opens a key, and lines "name=value" below it are its values; "@" names the key's default value.
// A value that reads as a decimal or 0x-hexadecimal number is a DWORD, any other is text. Names ignore case.
#pragma once

#include "platform/win32/Types.h"

#include <optional>
#include <string>

using HKEY = struct RegistryKey*;
using REGSAM = DWORD;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(1);
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(2);

inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// All answer a system error code. Keys are opened directly below one of the two roots.

LONG RegOpenKeyExW(HKEY root, const wchar_t* path, DWORD options, REGSAM access, HKEY* key) noexcept;
LONG RegCreateKeyExW(HKEY root, const wchar_t* path, DWORD reserved, wchar_t* keyClass, DWORD options, REGSAM access,
                     void* security, HKEY* key, DWORD* disposition) noexcept;
/// Reads a DWORD value; a text value answers ERROR_MORE_DATA.
LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) noexcept;
LONG RegCloseKey(HKEY key) noexcept;

namespace platform {

/// The default value of a key of the machine registry.
std::optional<std::wstring> ReadMachineDefaultValue(const std::wstring& path);

} // namespace platform
