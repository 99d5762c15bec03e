#include "Utility/ImageCodecs/RawBuffer.h"

#include "Utility/ImageCodecs/AllocImageBuffer.h"
#include "Utility/Log.h"
#include "Utility/Objects.h"

namespace {
constexpr char kTraceSource[] = "QZImageLibHelper";
}

QZImageRawBuffer::QZImageRawBuffer(std::vector<BYTE>* pExternal, HRESULT* phr) : m_pTarget(pExternal)
{
    ReportResult(phr, m_pTarget ? FollowTarget() : E_POINTER);
}

HRESULT QZImageRawBuffer::Create(DWORD nRawSize)
{
    PROPAGATE_FAILURE(CheckResizable());
    RETURN_IF_FAILED_AS(QZImageUtils::AllocImageBuffer(*m_pTarget, nRawSize),
                        "QZImageUtils::AllocImageBuffer(*pImageRawBuffer, nRawSize)");
    return FollowTarget();
}

HRESULT QZImageRawBuffer::Resize(DWORD nRawSize)
{
    PROPAGATE_FAILURE(CheckResizable());
    RETURN_IF_FAILED_AS(QZImageUtils::ReallocImageBuffer(*m_pTarget, nRawSize),
                        "QZImageUtils::ReallocImageBuffer(*pImageRawBuffer, nRawSize)");
    return FollowTarget();
}

HRESULT QZImageRawBuffer::GetSize(DWORD* pSize)
{
    return StoreResult(pSize, m_bytes.nSize);
}

HRESULT QZImageRawBuffer::CheckResizable() const
{
    return m_bytes.bLocked ? E_ACCESSDENIED : m_pTarget ? S_OK : E_OUTOFMEMORY;
}

HRESULT QZImageRawBuffer::FollowTarget()
{
    const auto nSize = platform::BlockSize(m_pTarget->size());
    if (!nSize)
        return E_OUTOFMEMORY;
    m_bytes = {m_pTarget->empty() ? nullptr : m_pTarget->data(), *nSize};
    return S_OK;
}
