/*
 * Supplies the request headers of a picture's download and passes received data on to the COM
 * stream, answering FALSE when a write fails.
 */
#include "net/URLImageDownloadStream.h"

#include "Utility/Log.h"

std::string URLImageDownloadStream::GetRequestHeaders(std::string strHost, std::string /*strPath*/)
{
    // For host h with the flag set: "Host: h", "Connection: close" and the blank line that ends
    // the block.
    return "Host: " + strHost + "\r\n" + (m_bCloseHeader ? "Connection: close\r\n" : "") + "\r\n";
}

BOOL URLImageDownloadStream::WriteInputStream(const void* pData, DWORD nLength)
{
    ULONG nWritten = 0;
    const HRESULT hr = m_spStream->Write(pData, nLength, &nWritten);
    if (FAILED(hr)) {
        LogW(3,
             L"[Error][URLImageDownloadStream] URLImageDownloadStream::WriteInputStream Write buffer to stream failed. "
             L"Write %d bytes result: 0x%08X.",
             nWritten, hr);
    }
    return SUCCEEDED(hr);
}

BOOL URLImageDownloadStream::OnWriteComplete()
{
    LogW(4, L"[URLImageDownloadStream] URLImageDownloadStream::OnWriteComplete Write complete");
    return TRUE;
}
