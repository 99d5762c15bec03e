// A source of metadata values that the GDI+ encoder can copy into a picture. Callers bring their own implementation.
#pragma once

#include "platform/win32/Errors.h"

enum QZIMG_METADATA_TYPE : DWORD
{
    QZIMG_METADATA_INT32 = 1,
    QZIMG_METADATA_UINT32 = 2,
    QZIMG_METADATA_INT64 = 3,  ///< a signed rational: the numerator in the low half, the denominator in the high
    QZIMG_METADATA_UINT64 = 4, ///< an unsigned rational, likewise
    QZIMG_METADATA_ASCII = 5,
    QZIMG_METADATA_BLOB = 7,
};

/// The Unused operations only keep the others in their slots.
class IQZImageMetadata
{
public:
    virtual HRESULT GetCount(UINT* pCount) = 0;
    virtual HRESULT Unused2() { return E_NOTIMPL; }
    virtual HRESULT GetItemType(DWORD srcKeyId, DWORD* pType) = 0;
    /// S_OK when the source holds the key.
    virtual HRESULT HasItem(DWORD srcKeyId) = 0;
    virtual HRESULT GetINT32(DWORD srcKeyId, INT32* pValue) = 0;
    virtual HRESULT GetINT64(DWORD srcKeyId, INT64* pValue) = 0;
    virtual HRESULT GetUINT32(DWORD srcKeyId, UINT32* pValue) = 0;
    virtual HRESULT GetUINT64(DWORD srcKeyId, UINT64* pValue) = 0;
    virtual HRESULT Unused9() { return E_NOTIMPL; }
    virtual HRESULT Unused10() { return E_NOTIMPL; }
    virtual HRESULT GetASCIIString(DWORD srcKeyId, char* szBuffer, UINT nBufferLength, UINT* pReturnedLength) = 0;
    /// Without the terminator.
    virtual HRESULT GetASCIIStringLength(DWORD srcKeyId, UINT* pLength) = 0;
    virtual HRESULT Unused13() { return E_NOTIMPL; }
    virtual HRESULT Unused14() { return E_NOTIMPL; }
    virtual HRESULT GetBlob(DWORD srcKeyId, BYTE* pBuffer, UINT nBufferLength, UINT* pReturnedLength) = 0;
    virtual HRESULT GetBlobSize(DWORD srcKeyId, UINT* pLength) = 0;

    virtual ~IQZImageMetadata() = default;
};
