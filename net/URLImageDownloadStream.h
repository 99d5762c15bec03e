// The content stream of a picture's download: a plain GET whose body is poured into a COM stream.
#pragma once

#include "net/NetKernelInterfaces.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/Stream.h"

class URLImageDownloadStream final : public INetKernelContentStream
{
public:
    /// `bCloseHeader` asks the server to close the connection afterwards.
    URLImageDownloadStream(IStream* pStream, BOOL bCloseHeader) : m_spStream(pStream), m_bCloseHeader(bCloseHeader) {}

    BOOL UseCustomHeaders() override { return TRUE; }
    std::string GetRequestHeaders(std::string strHost, std::string strPath) override;
    BOOL WantsResponseHeaders() override { return TRUE; }
    BOOL IsStreamTarget() override { return TRUE; }
    BOOL WriteInputStream(const void* pData, DWORD nLength) override;
    BOOL OnWriteComplete() override;

private:
    ComPtr<IStream> m_spStream;
    BOOL m_bCloseHeader;
};
