/*
 * Calls the JPEG library through function pointers and turns its codes into HRESULTs.
 * QZIJLLib::Create goes through LoadLib before the first use of a pointer, so it has to precede
 * Free, Read and Write. IJLProperties ties a record to the library that initialised it and frees
 * it in its destructor.
 */
#include "Utility/ImageCodecs/IJLLib.h"

#include "Utility/Log.h"

namespace {

constexpr char kTraceSource[] = "QZIJLImageCodec";

template <class Entry, class... Arguments>
HRESULT Call(Entry* pfnEntry, Arguments... arguments)
{
    // A null entry answers E_UNEXPECTED instead of being called.
    return pfnEntry ? IJLErrorToHResult(pfnEntry(arguments...)) : E_UNEXPECTED;
}

} // namespace

HRESULT IJLErrorToHResult(IJLERR eError)
{
    switch (eError) {
    case IJL_OK:
    case IJL_INTERRUPT_OK:
    case IJL_ROI_OK:
        return S_OK;
    case IJL_MEMORY_ERROR:
        return E_OUTOFMEMORY;
    case IJL_INVALID_JPEG_PROPERTIES:
        return E_INVALIDARG;
    case IJL_INVALID_FILENAME:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // QZIJLImageEncoder::Encode waits for exactly this code to try again with a larger buffer.
    case IJL_BUFFER_TOO_SMALL:
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    default:
        // IJL_FILE_ERROR is the lower end of this range and IJL_ERR_NOT_JPEG the upper one, both
        // included.
        return eError <= IJL_ERR_NOT_JPEG && eError >= IJL_FILE_ERROR ? HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE)
                                                                      : E_UNEXPECTED;
    }
}

namespace QZImageLib {

void QZIJLLib::BindExports(HMODULE hModule)
{
    ijlInit = platform::GetExport<IJLRecordFunction>(hModule, "ijlInit");
    ijlFree = platform::GetExport<IJLRecordFunction>(hModule, "ijlFree");
    ijlRead = platform::GetExport<IJLTransferFunction>(hModule, "ijlRead");
    ijlWrite = platform::GetExport<IJLTransferFunction>(hModule, "ijlWrite");
}

HRESULT QZIJLLib::Create(JPEG_CORE_PROPERTIES* pProperties)
{
    RETURN_IF_FAILED(LoadLib());
    return Call(ijlInit, pProperties);
}

HRESULT QZIJLLib::Free(JPEG_CORE_PROPERTIES* pProperties)
{
    return Call(ijlFree, pProperties);
}

HRESULT QZIJLLib::Read(JPEG_CORE_PROPERTIES* pProperties, IJLIOTYPE eType)
{
    return Call(ijlRead, pProperties, eType);
}

HRESULT QZIJLLib::Write(JPEG_CORE_PROPERTIES* pProperties, IJLIOTYPE eType)
{
    return Call(ijlWrite, pProperties, eType);
}

} // namespace QZImageLib

IJLProperties::~IJLProperties()
{
    // The pointer is empty unless ijlInit succeeded, so a record that was not initialised is not
    // freed.
    if (m_spIJLLib)
        m_spIJLLib->Free(&jcprops);
}

HRESULT IJLProperties::Init(const LibPtr& spJILLib)
{
    if (!spJILLib)
        return E_UNEXPECTED;
    RETURN_IF_FAILED_AS(Create(spJILLib), kIJLCreateExpression);
    return S_OK;
}

HRESULT IJLProperties::Create(const LibPtr& spJILLib)
{
    PROPAGATE_FAILURE(spJILLib->Create(&jcprops));
    // Set only after success, because the destructor takes it as the sign that there is something
    // to free.
    m_spIJLLib = spJILLib;
    return S_OK;
}

void IJLProperties::SetPixels(BYTE* pBits, int nWidth, int nHeight, UINT nStride)
{
    jcprops.DIBBytes = pBits;
    jcprops.DIBWidth = nWidth;
    jcprops.DIBHeight = nHeight;
    // The bytes after the last pixel of a row: 101 pixels take 303 bytes, so a stride of 304
    // leaves 1.
    jcprops.DIBPadBytes = static_cast<int>(nStride) - nWidth * 3;
    jcprops.DIBChannels = 3;
    jcprops.DIBColor = IJL_BGR;
}
