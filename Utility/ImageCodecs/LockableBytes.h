// The lock rule that pixel buffers and raw buffers share.
#pragma once

#include "platform/win32/Errors.h"

/// Bytes that admit one lock at a time. Not a lock between threads: it only catches a second user.
struct LockableBytes
{
    HRESULT Lock(void** ppData, DWORD* pSize)
    {
        if (!ppData || !pData)
            return E_POINTER;
        if (bLocked)
            return E_ACCESSDENIED;
        *ppData = pData;
        if (pSize)
            *pSize = nSize;
        bLocked = true;
        return S_OK;
    }

    HRESULT Unlock(const void* pLocked)
    {
        if (!pLocked)
            return E_POINTER;
        if (pLocked != pData || !bLocked)
            return E_INVALIDARG;
        bLocked = false;
        return S_OK;
    }

    BYTE* pData = nullptr;
    DWORD nSize = 0;
    bool bLocked = false;
};
