#include "Utility/Log.h"

#include "Utility/Reg.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/Format.h"

#include <atomic>
#include <climits>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr std::size_t kMessageCapacity = 1024;
constexpr int kTraceLevel = 3;

bool IsTracing()
{
    return IsTraceEnabled() || GetLogLevel() >= kTraceLevel;
}

template <class Char, class Formatter, class Output>
void Print(Formatter format, Output output, const Char* szFormat, va_list arguments)
{
    // On the heap, since a line of wide characters takes more than a thread of a small stack can spare.
    const std::unique_ptr<Char[]> szMessage(new (std::nothrow) Char[kMessageCapacity]());
    if (!szMessage)
        return; // the line is lost when memory has run out
    format(szMessage.get(), kMessageCapacity - 1, szFormat, arguments);
    szMessage[std::char_traits<Char>::length(szMessage.get())] = '\n';
    output(szMessage.get());
}

} // namespace

/// The body of a variadic front end, which only a macro can share.
#define PRINT_ARGUMENTS(print, szFormat)                                                                               \
    do {                                                                                                               \
        va_list arguments;                                                                                             \
        va_start(arguments, szFormat);                                                                                 \
        print(szFormat, arguments);                                                                                    \
        va_end(arguments);                                                                                             \
    } while (false)

void LogA(int nLevel, const char* szFormat, ...)
{
    if (nLevel <= GetLogLevel())
        PRINT_ARGUMENTS(DebugPrintA, szFormat);
}

void LogW(int nLevel, const wchar_t* wszFormat, ...)
{
    if (nLevel <= GetLogLevel())
        PRINT_ARGUMENTS(DebugPrintW, wszFormat);
}

void TraceA(const char* szFormat, ...)
{
    if (IsTracing())
        PRINT_ARGUMENTS(DebugPrintA, szFormat);
}

void TraceW(const wchar_t* wszFormat, ...)
{
    if (IsTracing())
        PRINT_ARGUMENTS(DebugPrintW, wszFormat);
}

void DebugPrintA(const char* szFormat, va_list arguments)
{
    Print(_vsnprintf_s, OutputDebugStringA, szFormat, arguments);
}

void DebugPrintW(const wchar_t* wszFormat, va_list arguments)
{
    Print(_vsnwprintf_s, OutputDebugStringW, wszFormat, arguments);
}

namespace {

constexpr int kUnread = INT_MIN;
constinit std::atomic<int> g_nLevel = kUnread;
constinit std::atomic<int> g_nTrace = kUnread;

/// A setting, read on first need. Not a static local: its guard would be held across the read of the file, and a child
/// forked meanwhile would wait for that guard for ever. Two first calls at once read the same value.
int ReadOnce(std::atomic<int>& value, const wchar_t* wszValueName)
{
    int nValue = value.load(std::memory_order_relaxed);
    if (nValue == kUnread) {
        nValue = ReadLogRegistryDword(wszValueName, 0);
        value.store(nValue, std::memory_order_relaxed);
    }
    return nValue;
}

} // namespace

int GetLogLevel()
{
    return ReadOnce(g_nLevel, L"log");
}

BOOL IsTraceEnabled()
{
    return ReadOnce(g_nTrace, L"trace") != 0;
}

int ReadLogRegistryDword(const wchar_t* wszValueName, int nDefaultValue)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CReg::kDefaultSettingPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return nDefaultValue;
    int nValue = 0;
    DWORD nSize = sizeof nValue;
    RegQueryValueExW(hKey, wszValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&nValue), &nSize);
    RegCloseKey(hKey);
    return nValue;
}

HRESULT TraceIfFailed(HRESULT hr, const char* szSource, int nLine, const char* szExpression)
{
    if (FAILED(hr))
        TraceA("FAILED: 0x%08x @ %s:%d %s\n", hr, szSource, nLine, szExpression);
    return hr;
}
