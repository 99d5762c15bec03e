#include "Utility/ImageCodecs/ImageEncoder.h"

#include "Utility/Log.h"

namespace QZImageLib {

const EncodeTypeSupport* QZImageEncoderBase::Find(QZIMG_ENCTYPE eEncType) const
{
    const auto itRow = std::ranges::find(m_support, eEncType, &EncodeTypeSupport::eEncType);
    return itRow != m_support.end() ? &*itRow : nullptr;
}

HRESULT QZImageEncoderBase::GetEngineId(DWORD* pId)
{
    return StoreResult(pId, m_eEngine);
}

HRESULT QZImageEncoderBase::IsEncodeTypeSupported(QZIMG_ENCTYPE eEncType)
{
    return Find(eEncType) ? S_OK : S_FALSE;
}

HRESULT QZImageEncoderBase::GetSupportedEncodeTypes(DWORD* pTypes, DWORD* pCount)
{
    PROPAGATE_FAILURE(StoreResult(pCount, static_cast<DWORD>(m_support.size())));
    if (pTypes)
        std::ranges::transform(m_support, pTypes, &EncodeTypeSupport::eEncType);
    return S_OK;
}

HRESULT QZImageEncoderBase::GetPixelFormatSupportList(QZIMG_ENCTYPE eEncType, DWORD* pFormats, DWORD* pCount)
{
    if (!pCount)
        return E_POINTER;
    const EncodeTypeSupport* pRow = Find(eEncType);
    if (!pRow)
        return E_INVALIDARG;
    if (pFormats)
        std::ranges::copy(pRow->formats, pFormats);
    *pCount = static_cast<DWORD>(pRow->formats.size());
    return S_OK;
}

HRESULT QZImageEncoderBase::IsPixelFormatSupported(QZIMG_ENCTYPE eEncType, QZIMG_PIXF eFormat)
{
    const char* const kTraceSource = m_szTraceSource;
    return CatchAsHResult([&] {
        DWORD nNumOfEntries = 0;
        RETURN_IF_FAILED_AS(GetPixelFormatSupportList(eEncType, nullptr, &nNumOfEntries),
                            "GetPixelFormatSupportList(eEncType, NULL, &nNumOfEntries)");
        std::vector<DWORD> vePixelFormat(nNumOfEntries);
        RETURN_IF_FAILED_AS(GetPixelFormatSupportList(eEncType, vePixelFormat.data(), &nNumOfEntries),
                            "GetPixelFormatSupportList(eEncType, &vePixelFormat[0], &nNumOfEntries)");
        return std::ranges::count(vePixelFormat, eFormat) != 0 ? S_OK : S_FALSE;
    });
}

} // namespace QZImageLib
