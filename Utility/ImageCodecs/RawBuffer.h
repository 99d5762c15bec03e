// The byte buffer into which encoders write.
#pragma once

#include "Utility/ImageCodecs/LockableBytes.h"

#include <vector>

namespace QZImageLib {

class IQZImageRawBuffer
{
public:
    // Both size the buffer, keeping its bytes; refused while it is locked.
    virtual HRESULT Create(DWORD nRawSize) = 0;
    virtual HRESULT Resize(DWORD nRawSize) = 0;

    virtual HRESULT LockBuffer(void** ppBuffer, DWORD* pSize) = 0;
    virtual HRESULT UnlockBuffer(void* pBuffer) = 0;
    virtual ~IQZImageRawBuffer() = default;
};

} // namespace QZImageLib

/// Lies over a vector of the caller's, who keeps it alive and does not resize it meanwhile.
class QZImageRawBuffer : public QZImageLib::IQZImageRawBuffer
{
public:
    QZImageRawBuffer(std::vector<BYTE>* pExternal, HRESULT* phr);

    HRESULT Create(DWORD nRawSize) override;
    HRESULT Resize(DWORD nRawSize) override;
    HRESULT LockBuffer(void** ppBuffer, DWORD* pSize) override { return m_bytes.Lock(ppBuffer, pSize); }
    HRESULT UnlockBuffer(void* pBuffer) override { return m_bytes.Unlock(pBuffer); }
    virtual HRESULT GetSize(DWORD* pSize);

private:
    HRESULT CheckResizable() const;
    HRESULT FollowTarget();

    std::vector<BYTE>* m_pTarget;
    LockableBytes m_bytes;
};
