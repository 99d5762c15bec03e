// Diagnostics: levelled logs and traces to the debugger output, switched by the registry values "log" and "trace".
// Formats are in the dialect of platform/win32/Format.h.
#pragma once

#include "platform/win32/Errors.h"

#include <cstdarg>

// Print when nLevel is at most the log level: 3 errors and main events, 4 details, 5 verbose, 6 transfer detail.
void LogA(int nLevel, const char* szFormat, ...);
void LogW(int nLevel, const wchar_t* wszFormat, ...);

// Print when tracing is on or the log level is at least 3.
void TraceA(const char* szFormat, ...);
void TraceW(const wchar_t* wszFormat, ...);

// Print in any case: at most 1022 characters, and a line feed.
void DebugPrintA(const char* szFormat, va_list arguments);
void DebugPrintW(const wchar_t* wszFormat, va_list arguments);

// Read from the registry once per process.
int GetLogLevel();
BOOL IsTraceEnabled();

int ReadLogRegistryDword(const wchar_t* wszValueName, int nDefaultValue);

/// Writes the "FAILED:" trace line of a step when `hr` is a failure, and answers `hr`.
HRESULT TraceIfFailed(HRESULT hr, const char* szSource, int nLine, const char* szExpression);

// A file that uses these macros defines `kTraceSource`, the name under which its failures are traced.

/// Traces a failing `call` under the given text, and has its HRESULT for a value.
#define TRACED_AS(call, szExpression) TraceIfFailed((call), kTraceSource, __LINE__, szExpression)

/// Traces a failing `call` under the given text and returns its HRESULT from the calling function.
#define RETURN_IF_FAILED_AS(call, szExpression) PROPAGATE_FAILURE(TRACED_AS(call, szExpression))

// The same two, under the call's own text.
#define TRACED(call) TRACED_AS(call, #call)
#define RETURN_IF_FAILED(call) RETURN_IF_FAILED_AS(call, #call)
