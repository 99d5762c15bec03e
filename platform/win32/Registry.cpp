/*
 * Serves registry calls from two ini files, one for the machine and one for the user. Opening a
 * key reads through the file and gathers the values under its heading into a heap object, which
 * the caller owns until RegCloseKey. Queries look only at that object, so a change to the file
 * shows once the key is opened again. Creating a key appends a heading when none is found, and
 * then opens it the usual way.
 */
#include "platform/win32/Registry.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Errors.h"
#include "platform/win32/Loader.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <vector>

/// An open key: its values as they were when it was opened.
struct RegistryKey
{
    struct Value
    {
        std::wstring name;
        std::wstring text;
    };

    const std::wstring* Find(const wchar_t* name) const
    {
        for (const Value& value : values) {
            if (_wcsicmp(value.name.c_str(), name) == 0)
                return &value.text;
        }
        return nullptr;
    }

    std::vector<Value> values;
};

namespace {

namespace fs = std::filesystem;

constexpr DWORD REG_DWORD = 4;

fs::path EnvironmentPath(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? value : "";
}

/// The file of a root; empty when the user has no configuration folder.
fs::path HivePath(HKEY root)
{
    const bool machine = root == HKEY_LOCAL_MACHINE;
    const char* name = machine ? "machine.ini" : "user.ini";
    // This variable redirects both roots, and is asked first. A variable set to nothing counts as
    // unset, here and below.
    if (const fs::path folder = EnvironmentPath("QZIMAGE_REGISTRY"); !folder.empty())
        return folder / name;
    if (machine)
        return platform::LibraryFolder() / name;
    if (const fs::path folder = EnvironmentPath("XDG_CONFIG_HOME"); !folder.empty())
        return folder / "qzimage" / name;
    if (const fs::path home = EnvironmentPath("HOME"); !home.empty())
        return home / ".config" / "qzimage" / name;
    return {};
}

std::wstring Trimmed(std::wstring_view text)
{
    // The carriage return is among the blanks so that lines ending in CR LF read like the others.
    constexpr std::wstring_view kBlanks = L" \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return {};
    return std::wstring(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::optional<RegistryKey> ReadKey(HKEY root, const std::wstring& path)
{
    const std::wstring heading = L'[' + path + L']';
    std::optional<RegistryKey> key;
    bool inKey = false;
    std::ifstream hive(HivePath(root));
    for (std::string bytes; std::getline(hive, bytes);) {
        const std::wstring line = Trimmed(platform::FromUtf8(bytes));
        // The cut is at the first '=', so "a=b=c" is the name "a" with the text "b=c".
        const std::size_t equals = line.find(L'=');
        if (line.starts_with(L'[')) {
            inKey = _wcsicmp(line.c_str(), heading.c_str()) == 0;
            // A heading that occurs again adds to the same key. Find answers the first match, so
            // the earlier of two equal names wins.
            if (inKey && !key)
                key.emplace();
        } else if (inKey && !line.starts_with(L';') && equals != std::wstring::npos) {
            key->values.push_back({Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1))});
        }
    }
    return key;
}

bool AppendKey(HKEY root, const wchar_t* path)
{
    const fs::path file = HivePath(root);
    // The error can be ignored: without its folder the file does not open, and good() answers
    // false.
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream hive(file, std::ios::app);
    // The leading line break gives the heading its own line even if the file's last line was not
    // ended. The flush brings out a failed write before good() is asked.
    hive << "\n[" + platform::ToUtf8(path) + "]\n" << std::flush;
    return hive.good();
}

bool IsRoot(HKEY key)
{
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

} // namespace

LONG RegOpenKeyExW(HKEY root, const wchar_t* path, DWORD, REGSAM, HKEY* key) noexcept
{
    if (!IsRoot(root) || !path || !key)
        return ERROR_INVALID_PARAMETER;
    *key = nullptr;
    return CatchAs<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&] {
        auto found = ReadKey(root, path);
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        *key = new RegistryKey(std::move(*found));
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExW(HKEY root, const wchar_t* path, DWORD, wchar_t*, DWORD, REGSAM access, void*, HKEY* key,
                     DWORD*) noexcept
{
    if (const LONG result = RegOpenKeyExW(root, path, 0, access, key); result != ERROR_FILE_NOT_FOUND)
        return result;
    if (!CatchAs(false, [&] { return AppendKey(root, path); }))
        return ERROR_ACCESS_DENIED;
    return RegOpenKeyExW(root, path, 0, access, key);
}

LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) noexcept
{
    if (!key || IsRoot(key) || !name || !data || !size)
        return ERROR_INVALID_PARAMETER;
    const std::wstring* text = key->Find(name);
    if (!text)
        return ERROR_FILE_NOT_FOUND;

    wchar_t* end = nullptr;
    // The base is 10 unless "0x" leads, so "010" gives 10 and "0x10" gives 16. Empty text needs
    // its own test below, since there too the end pointer stands at a terminator.
    const auto number = static_cast<DWORD>(std::wcstoul(text->c_str(), &end, text->starts_with(L"0x") ? 16 : 10));
    if (text->empty() || *end != 0 || *size < sizeof number)
        return ERROR_MORE_DATA;
    std::memcpy(data, &number, sizeof number);
    *size = sizeof number;
    if (type)
        *type = REG_DWORD;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) noexcept
{
    // The roots are fixed handle values, not objects made by RegOpenKeyExW, so they must not be
    // deleted.
    if (!IsRoot(key))
        delete key;
    return ERROR_SUCCESS;
}

std::optional<std::wstring> platform::ReadMachineDefaultValue(const std::wstring& path)
{
    const auto key = ReadKey(HKEY_LOCAL_MACHINE, path);
    const std::wstring* text = key ? key->Find(L"@") : nullptr;
    // The text is copied out because it belongs to the local key, which ends here.
    return text ? std::optional(*text) : std::nullopt;
}
