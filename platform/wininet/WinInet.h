// The Internet API, for HTTP and HTTPS. Every call works on the calling thread, and tells a failure through its last
// error. Certificates are checked against the system's store, or the file that SSL_CERT_FILE names. Nothing is cached,
// and no cookie is kept.
#pragma once

#include "platform/win32/Types.h"

using HINTERNET = struct InternetHandle*;
using HWND = struct Window*;
using INTERNET_PORT = WORD;

inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_INTERNET_DISCONNECTED = 12163;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0; ///< the usual proxy variables of the environment
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

inline constexpr DWORD INTERNET_FLAG_RESYNCHRONIZE = 0x800;
inline constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x80000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x800000;

// The time-outs are a request's, in milliseconds, and bound each wait rather than the whole transfer.
inline constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD INTERNET_OPTION_PROXY = 38; ///< a session's, as an INTERNET_PROXY_INFO

inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_ETAG = 54;
inline constexpr DWORD HTTP_QUERY_CUSTOM = 0xFFFF; ///< the buffer holds the header's name on entry
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD FLAGS_ERROR_UI_FILTER_FOR_ERRORS = 1;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS = 2;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_GENERATE_DATA = 4;

struct INTERNET_PROXY_INFO
{
    DWORD dwAccessType;
    const wchar_t* lpszProxy; ///< "host:port", with or without a scheme
    const wchar_t* lpszProxyBypass;
};

struct INTERNET_BUFFERS
{
    DWORD dwStructSize;
    const char* lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwBufferTotal; ///< the length of the body that InternetWriteFile will send
};

// Parameters without a name are accepted and have no effect.

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char*, const char*, DWORD);
/// Port 0 is the scheme's own.
HINTERNET InternetConnectA(HINTERNET session, const char* host, INTERNET_PORT port, const char*, const char*,
                           DWORD service, DWORD, ULONG_PTR);
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* path, const char*, const char*,
                           const char**, DWORD flags, ULONG_PTR);
BOOL InternetCloseHandle(HINTERNET handle);

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* value, DWORD size);

/// Sends a request, and waits for the headers of the response. Up to 10 redirects are followed, never
/// from HTTPS to HTTP; the caller's Host, Authorization and Cookie headers go to the first host only.
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, const void* optional,
                      DWORD optionalLength);

// The same in three steps, for a body that comes in pieces.
BOOL HttpSendRequestExA(HINTERNET request, const INTERNET_BUFFERS* buffers, INTERNET_BUFFERS*, DWORD, ULONG_PTR);
BOOL InternetWriteFile(HINTERNET request, const void* bytes, DWORD count, DWORD* written);
BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERS*, DWORD, ULONG_PTR);

/// `*size` is the buffer's size on entry; afterwards the text's length or, with ERROR_INSUFFICIENT_BUFFER, the size
/// that it needs.
BOOL HttpQueryInfoA(HINTERNET request, DWORD query, void* buffer, DWORD* size, DWORD*);

/// Reads what has arrived, waiting only when nothing has. 0 bytes are the end; a body that is cut short fails.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD size, DWORD* bytesRead);

/// There is no user to ask, so nothing is shown and the answer is ERROR_SUCCESS.
DWORD InternetErrorDlg(HWND, HINTERNET request, DWORD, DWORD, void**);
