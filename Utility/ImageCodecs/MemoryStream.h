// COM streams over a growable byte vector. The two classes differ in how they are made, in that only
// QZImageUtils::MemoryStream traces its failures, and in that the other takes sizes as signed 32-bit numbers.
#pragma once

#include "platform/win32/ComObject.h"
#include "platform/win32/Stream.h"

#include <vector>

class BasicMemoryStream : public platform::ComObject<IStream>
{
public:
    /// E_FAIL at the end; a short read before it is a success.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    /// Takes the low 32 bits of the move, and reaches no further than the end.
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    /// Leaves the position where it is, even past the new end.
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

protected:
    explicit BasicMemoryStream(bool bTraces) : m_bTraces(bTraces) {}

    template <class Stream>
    static HRESULT CreateCopy(const void* pData, ULONG nSize, IStream** ppStream);

private:
    HRESULT Resize(UINT64 nSize, const char* szExpression);

    std::vector<BYTE> m_voBuffer;
    LONG m_lbufPtr = 0;
    const bool m_bTraces;
};

namespace QZImageUtils {

class MemoryStream final : public BasicMemoryStream
{
public:
    MemoryStream() : BasicMemoryStream(true) {}

    /// An empty stream.
    static HRESULT CreateInstance(IStream** ppStream);
    /// A stream over a copy of the bytes; E_INVALIDARG for none.
    static HRESULT CreateInstance(const void* pData, ULONG nSize, IStream** ppStream);
};

} // namespace QZImageUtils

class MemoryStream final : public BasicMemoryStream
{
public:
    MemoryStream() : BasicMemoryStream(false) {}

    /// A stream over a copy of the bytes; E_FAIL for a size that is below 1 as a signed number.
    static HRESULT CreateInstance(const void* pData, ULONG nSize, IStream** ppStream);
};
