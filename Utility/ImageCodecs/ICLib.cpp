/*
 * Makes objects of the image codec server and translates its result codes. Create goes through
 * LoadLib, which starts the apartment and, when a folder was given, loads the server from there.
 * The library object holds on to both, so it has to outlive the server objects made from it.
 */
#include "Utility/ImageCodecs/ICLib.h"

#include "Utility/Log.h"
#include "Utility/Objects.h"

namespace QZImageLib {
namespace {
constexpr char kTraceSource[] = "QZICImageCodec";
}

HRESULT LoadQZICLib(const wchar_t* modulePath, std::shared_ptr<CCOMLoader>* spOut)
{
    if (!spOut)
        return E_POINTER;
    wchar_t wszPath[MAX_PATH];
    if (!BuildLibraryPath(modulePath, L"QZImageCodec.dll", wszPath))
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    // Two failures are told apart: an empty pointer means no memory, while the loader's own
    // failure arrives in `hr`.
    auto spLoader = MakeShared<CCOMLoader>(wszPath, &hr);
    if (!spLoader)
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED(hr);
    return StoreResult(spOut, std::move(spLoader));
}

HRESULT QZICLib::LoadLib()
{
    // With the registered server `m_spQZICLib` stays empty, so each call starts the apartment
    // anew. The assignment below drops the old one only after the new one exists.
    if (m_spQZICLib && m_spCoinit)
        return S_FALSE;
    m_spCoinit = StartApartment();
    if (!m_spCoinit)
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED_AS(m_spCoinit->Failure(), "m_spCoinit->_hr");
    if (!m_modulePath.empty())
        RETURN_IF_FAILED(LoadQZICLib(m_modulePath.c_str(), &m_spQZICLib));
    return S_OK;
}

HRESULT QZICLib::Create(IImageCodec** ppImageCodec)
{
    RETURN_IF_FAILED(LoadLib());
    void** ppv = reinterpret_cast<void**>(ppImageCodec);
    if (m_spQZICLib) {
        RETURN_IF_FAILED_AS(
            m_spQZICLib->CreateInstance(CLSID_ImageCodec, nullptr, IID_IImageCodec, ppv),
            "m_spQZICLib->CreateInstance( CLSID_ImageCodec, NULL, IID_IImageCodec, (void**)ppImageCodec)");
    } else {
        RETURN_IF_FAILED_AS(CoCreateInstance(CLSID_ImageCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IImageCodec, ppv),
                            "::CoCreateInstance( CLSID_ImageCodec, NULL, CLSCTX_INPROC_SERVER, IID_IImageCodec, "
                            "(void**)ppImageCodec)");
    }
    return S_OK;
}

HRESULT QZICLib::ReleaseInterface(IImageCodec* pImageCodec)
{
    if (!pImageCodec)
        return E_UNEXPECTED;
    pImageCodec->Release();
    return S_OK;
}

} // namespace QZImageLib

HRESULT CodecResultToHResult(CodecResult nCode)
{
    // A positive HRESULT counts as success, so these codes would slip through failure checks if
    // left untranslated.
    switch (nCode) {
    case CODEC_FILE_NOT_FOUND:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case CODEC_ACCESS_DENIED:
        return E_ACCESSDENIED;
    case CODEC_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    default:
        return nCode;
    }
}

HRESULT DecodeResultToHResult(CodecResult nCode)
{
    // The two decoding codes are tested first; the rest mean the same as elsewhere.
    return nCode == CODEC_DECODE_FAILED        ? E_FAIL
           : nCode == CODEC_DECODE_UNSUPPORTED ? E_NOTIMPL
                                               : CodecResultToHResult(nCode);
}
