#include "Utility/ImageCodecs/MemoryStream.h"

#include "Utility/ImageCodecs/AllocImageBuffer.h"
#include "Utility/Log.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr char kTraceSource[] = "QZImageUtils";
}

HRESULT BasicMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (std::cmp_greater_equal(m_lbufPtr, m_voBuffer.size()))
        return E_FAIL;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    const ULONG nCount = std::min(cb, static_cast<ULONG>(m_voBuffer.size() - m_lbufPtr));
    std::memcpy(pv, &m_voBuffer[m_lbufPtr], nCount);
    m_lbufPtr += static_cast<LONG>(nCount);
    if (pcbRead)
        *pcbRead = nCount;
    return S_OK;
}

HRESULT BasicMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (cb != 0) {
        if (!pv)
            return E_INVALIDARG;
        const UINT64 nEnd = UINT64{cb} + m_lbufPtr;
        if (nEnd > m_voBuffer.size())
            PROPAGATE_FAILURE(Resize(nEnd, "AllocImageBuffer(m_voBuffer, m_lbufPtr + cb)"));
        std::memcpy(&m_voBuffer[m_lbufPtr], pv, cb);
        m_lbufPtr = static_cast<LONG>(nEnd);
    }
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT BasicMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    if (dwOrigin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    const INT64 nSize = std::ssize(m_voBuffer);
    const INT64 nBase = dwOrigin == STREAM_SEEK_SET ? 0 : dwOrigin == STREAM_SEEK_CUR ? m_lbufPtr : nSize;
    const INT64 nPosition = nBase + static_cast<LONG>(dlibMove.QuadPart);
    if (nPosition < 0 || nPosition > nSize)
        return STG_E_SEEKERROR;
    m_lbufPtr = static_cast<LONG>(nPosition);
    if (plibNewPosition)
        plibNewPosition->QuadPart = nPosition;
    return S_OK;
}

HRESULT BasicMemoryStream::SetSize(ULARGE_INTEGER libNewSize)
{
    const UINT64 nSize = libNewSize.QuadPart;
    // The stream that does not trace reads the size as a signed number, as its creation does.
    if (nSize == 0 || (!m_bTraces && nSize > static_cast<UINT64>(std::numeric_limits<LONG>::max())))
        return E_INVALIDARG;
    return Resize(nSize, "AllocImageBuffer(m_voBuffer, size)");
}

HRESULT BasicMemoryStream::Stat(STATSTG* pstatstg, DWORD)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    *pstatstg = {nullptr, STGTY_STREAM, {m_voBuffer.size()}};
    return S_OK;
}

HRESULT BasicMemoryStream::Resize(UINT64 nSize, const char* szExpression)
{
    const HRESULT hr = QZImageUtils::AllocImageBuffer(m_voBuffer, nSize);
    return m_bTraces ? TRACED_AS(hr, szExpression) : hr;
}

template <class Stream>
HRESULT BasicMemoryStream::CreateCopy(const void* pData, ULONG nSize, IStream** ppStream)
{
    if (!ppStream || (!pData && nSize != 0))
        return E_POINTER;
    auto spStream = platform::MakeComObject<Stream>();
    if (!spStream)
        return E_OUTOFMEMORY;
    PROPAGATE_FAILURE(spStream->Resize(nSize, "hr"));
    std::copy_n(static_cast<const BYTE*>(pData), nSize, spStream->m_voBuffer.data());
    *ppStream = spStream.Detach();
    return S_OK;
}

HRESULT QZImageUtils::MemoryStream::CreateInstance(IStream** ppStream)
{
    return platform::CreateComObject<MemoryStream>(ppStream);
}

HRESULT QZImageUtils::MemoryStream::CreateInstance(const void* pData, ULONG nSize, IStream** ppStream)
{
    return CreateCopy<MemoryStream>(pData, nSize, ppStream);
}

HRESULT MemoryStream::CreateInstance(const void* pData, ULONG nSize, IStream** ppStream)
{
    if (static_cast<LONG>(nSize) < 1)
        return E_FAIL;
    return ppStream ? CreateCopy<MemoryStream>(pData, nSize, ppStream) : E_INVALIDARG;
}
