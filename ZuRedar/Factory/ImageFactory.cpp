/*
 * Makes decoders, encoders and pixel buffers, and keeps the factory that does so. A request for a
 * file or for bytes takes its list of kinds from the extension table and tries them in order until
 * one constructor reports success. Decoders and encoders that need a library object are built by
 * one helper, which hands the object to the constructor and passes the result on. The stereo and
 * IJL library objects are shared and guarded by a mutex; the others are made anew for each object
 * built.
 */
#include "ZuRedar/Factory/ImageFactory.h"

#include "Utility/ImageCodecs/GDIPlusImageEncoder.h"
#include "Utility/ImageCodecs/ICImageEncoder.h"
#include "Utility/ImageCodecs/IJLImageEncoder.h"
#include "Utility/LibWrapper.h"
#include "Utility/WebAddress.h"
#include "ZuRedar/Decoders/FakeImageDecoder.h"
#include "ZuRedar/Decoders/GDIPlusImageDecoder.h"
#include "ZuRedar/Decoders/IJLImageDecoder.h"
#include "ZuRedar/Decoders/ImageCodec/ImageCodecDecoder.h"
#include "ZuRedar/Decoders/QZ3DPhotoImageDecoder.h"
#include "ZuRedar/Decoders/WICImageDecoder.h"
#include "ZuRedar/Factory/ExtensionDecoderTable.h"
#include "net/URLImageDecoder.h"
#include "platform/win32/Paths.h"

#include <cwchar>

using QZImageLib::QZGDIPlusLib;
using QZImageLib::QZICLib;
using QZImageLib::QZWICLib;

namespace {

constexpr char kTraceSource[] = "QZImageFactory";

constinit ProcessWide<std::shared_ptr<QZImageFactory>> g_factory;

/// Guards the library objects of the factory, of which there is one for the process.
constinit platform::ForkSafeMutex g_libraries{platform::ForkOrder::Brief};

/// Stands among the arguments of Construct for the HRESULT* through which a constructor reports.
constexpr struct ResultPlace
{
} kResult;

// Swaps the kResult marker for the address of the local HRESULT and lets other arguments through
// by reference. The choice is made at compile time by type, so the marker may stand at whatever
// position the constructor expects its HRESULT*.
template <class Argument>
decltype(auto) OrResult(const Argument& argument, HRESULT* phr)
{
    if constexpr (std::is_same_v<Argument, ResultPlace>)
        return phr;
    else
        return argument;
}

/// Constructs a decoder or an encoder over its library object, and stores it when its constructor reports success.
template <class Class, class Interface, class Library, class... Arguments>
HRESULT Construct(std::shared_ptr<Interface>* pOut, const std::shared_ptr<Library>& spLib,
                  const Arguments&... arguments)
{
    if (!pOut)
        return E_POINTER;
    // The library object was made by the caller while it put the arguments together, so a failure
    // to make it first shows here.
    if (!spLib)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    // For the image codec, the arguments (wszPath, kResult, bShrink, bParseExif) reach the
    // constructor as (spLib, wszPath, &hr, bShrink, bParseExif).
    auto spObject = MakeShared<Class>(spLib, OrResult(arguments, &hr)...);
    // Without an object no constructor has reported, and hr may still be S_OK, so the code must be
    // chosen here. Decoders answer E_FAIL and encoders E_OUTOFMEMORY.
    if (!spObject)
        return std::is_same_v<Interface, IQZImageDecoder> ? E_FAIL : E_OUTOFMEMORY;
    // After a reported failure the half-opened object dies with spObject, and *pOut keeps what it
    // held. The loops over several kinds rely on that.
    if (SUCCEEDED(hr))
        *pOut = std::move(spObject);
    return hr;
}

std::shared_ptr<QZImageFactory> MakeFactory()
{
    wchar_t wszFolder[MAX_PATH] = {};
    // When the host's folder cannot be found, "Common" is taken relative to the current directory.
    if (!GetHostFolder(wszFolder))
        std::wcscpy(wszFolder, L".");
    PathAppendW(wszFolder, L"Common");
    return MakeShared<QZImageFactory>(wszFolder);
}

} // namespace

std::shared_ptr<QZImageFactory> GetImageFactory()
{
    return g_factory.With([](std::shared_ptr<QZImageFactory>& spFactory) {
        // Test and creation run inside With, on the stored pointer itself. A failed creation
        // leaves that pointer empty, so the next call tries again.
        if (!spFactory)
            spFactory = CatchAs(spFactory, MakeFactory);
        return spFactory;
    });
}

void ReleaseImageFactory()
{
    // Drops only the stored reference; a caller that still holds the factory keeps it alive. A
    // later GetImageFactory would make a new one.
    g_factory.Take();
}

// The lock covers both the test and the creation, so two threads cannot each make a library
// object. When creation fails the member stays empty, and the next caller tries again. The
// returned copy lets a decoder keep the library after the factory is gone.
template <class Library>
std::shared_ptr<Library> QZImageFactory::Shared(std::shared_ptr<Library>& spLib)
{
    const std::lock_guard lock(g_libraries);
    if (!spLib)
        spLib = MakeShared<Library>(m_strFolder.c_str());
    return spLib;
}

bool QZImageFactory::GetDecoderTypeList(const wchar_t* wszPath, BOOL bParseExif, const QZIMG_DECODER** ppList,
                                        UINT* pCount, BOOL b2DImage)
{
    if (!wszPath || !ppList || !pCount)
        return false;
    const auto kinds = ExtensionDecoderTable::ForFile(wszPath, bParseExif, b2DImage);
    *ppList = kinds.data();
    *pCount = static_cast<UINT>(kinds.size());
    return true;
}

HRESULT QZImageFactory::CreateImageDecoder(const wchar_t* wszPath, BOOL bParseExif, DecoderPtr* pOut, BOOL b2DImage)
{
    if (!pOut)
        return E_POINTER;
    // The path may be a web address, so the log lines below use only the masked form. If building
    // that text fails, the log shows an empty name and the decoder is still created.
    const std::wstring strShown = CatchAs(std::wstring(), [&] { return MaskAddress(wszPath); });
    const wchar_t* wszShown = strShown.c_str();
    LogW(5, L"[QZImageFactory] QZImageFactory::CreateImageDecoder %s with bParseExif=%d, b2DImage=%d", wszShown,
         bParseExif, b2DImage);

    if (wszPath && std::wstring_view(wszPath).starts_with(L"http://")) {
        const HRESULT hr = CreateDecoderByType(QZIMG_DECODER_URL, wszPath, pOut, TRUE);
        LogW(5, L"[QZImageFactory] Create decoder type: %d for %s. hr=0x%08X", QZIMG_DECODER_URL, wszShown, hr);
        return hr;
    }

    const QZIMG_DECODER* pKinds = nullptr;
    UINT nCount = 0;
    // For a null path this writes nothing; nCount stays 0, the loop does not run, and the answer
    // is E_FAIL.
    GetDecoderTypeList(wszPath, bParseExif, &pKinds, &nCount, b2DImage);
    HRESULT hr = E_FAIL;
    // For "a.nef" the order is image codec, WIC, GDI+, stereo. If WIC opens the file, the last two
    // are not constructed; if all four fail, the caller sees the code of the stereo decoder.
    for (const QZIMG_DECODER eKind : std::span(pKinds, nCount)) {
        hr = CreateDecoderByType(eKind, wszPath, pOut, bParseExif);
        if (SUCCEEDED(hr)) {
            LogW(3, L"[QZImageFactory] Create decoder type: %d for %s", eKind, wszShown);
            break;
        }
        LogW(5, L"[QZImageFactory] Create decoder %d for %s failed. hr: 0x%08X", eKind, wszShown, hr);
    }
    return hr;
}

HRESULT QZImageFactory::CreateImageDecoder3D(const wchar_t* wszPath, QZIMG_STEREO eStereoType, BOOL bLeftFirst,
                                             BOOL bParseExif, DecoderPtr* pOut)
{
    if (!pOut)
        return E_POINTER;
    // NONE turns into b2DImage, so a ".jps" file is read as a plain JPEG; DETECT leaves the flag
    // off, and the stereo decoder comes first.
    if (eStereoType == QZIMG_STEREO_NONE || eStereoType == QZIMG_STEREO_DETECT)
        return CreateImageDecoder(wszPath, bParseExif, pOut, eStereoType == QZIMG_STEREO_NONE);
    return TRACED_AS(
        Construct<QZ3DPhotoImageDecoder>(pOut, Shared(m_spQZ3DPhotoLib), wszPath, eStereoType, bLeftFirst, kResult),
        "hr");
}

// Only the image codec kinds look at bParseExif. For the other kinds the flag changes nothing
// here, though it may already have decided which kinds were listed.
HRESULT QZImageFactory::CreateDecoderByType(QZIMG_DECODER eKind, const wchar_t* wszPath, DecoderPtr* pOut,
                                            BOOL bParseExif)
{
    if (!pOut)
        return E_POINTER;
    switch (eKind) {
    case QZIMG_DECODER_WIC:
        return Construct<QZWICImageDecoder>(pOut, MakeShared<QZWICLib>(), wszPath, kResult);
    case QZIMG_DECODER_3DPHOTO:
        return Construct<QZ3DPhotoImageDecoder>(pOut, Shared(m_spQZ3DPhotoLib), wszPath, QZIMG_STEREO_DETECT, FALSE,
                                                kResult);
    case QZIMG_DECODER_GDIPLUS:
        return Construct<QZGDIPlusImageDecoder>(pOut, MakeShared<QZGDIPlusLib>(), wszPath, kResult);
    case QZIMG_DECODER_URL:
        return Construct<QZURLImageDecoder>(pOut, MakeShared<QZGDIPlusLib>(), wszPath, kResult);
    // Both kinds build the same class; the comparison below tells it whether to shrink.
    case QZIMG_DECODER_IMAGECODEC:
    case QZIMG_DECODER_IMAGECODEC_SHRINK:
        return Construct<QZImageCodecDecoder>(pOut, MakeShared<QZICLib>(), wszPath, kResult,
                                              eKind == QZIMG_DECODER_IMAGECODEC_SHRINK, bParseExif);
    case QZIMG_DECODER_IJL:
        return Construct<QZIJLImageDecoder>(pOut, Shared(m_spIJLLib), wszPath, kResult);
    default:
        return E_FAIL;
    }
}

HRESULT QZImageFactory::CreateImageDecoderFromBuffer(const BYTE* pData, UINT nSize, BOOL bParseExif, DecoderPtr* pOut)
{
    HRESULT hr = E_FAIL;
    for (const QZIMG_DECODER eKind : ExtensionDecoderTable::ForBytes(bParseExif)) {
        // This call checks pOut itself. With a null pOut every round answers E_POINTER, which is
        // then also the final result.
        hr = CreateDecoderFromBufferByType(eKind, pData, nSize, pOut);
        if (SUCCEEDED(hr)) {
            LogW(5, L"[QZImageFactory] Create decoder type: %d for raw buffer", eKind);
            break;
        }
    }
    return hr;
}

HRESULT QZImageFactory::CreateDecoderFromBufferByType(QZIMG_DECODER eKind, const BYTE* pData, UINT nSize,
                                                      DecoderPtr* pOut)
{
    return pOut ? TRACED_AS(ConstructFromBuffer(eKind, pData, nSize, pOut), "hr") : E_POINTER;
}

HRESULT QZImageFactory::ConstructFromBuffer(QZIMG_DECODER eKind, const BYTE* pData, UINT nSize, DecoderPtr* pOut)
{
    switch (eKind) {
    case QZIMG_DECODER_WIC:
        return Construct<QZWICImageDecoder>(pOut, MakeShared<QZWICLib>(), pData, nSize, kResult);
    case QZIMG_DECODER_GDIPLUS:
        return Construct<QZGDIPlusImageDecoder>(pOut, MakeShared<QZGDIPlusLib>(), pData, nSize, kResult);
    case QZIMG_DECODER_IJL:
        return Construct<QZIJLImageDecoder>(pOut, Shared(m_spIJLLib), pData, nSize, kResult);
    // The stereo, web and image codec kinds have no case for bytes in memory, so they end here.
    default:
        return E_FAIL;
    }
}

HRESULT QZImageFactory::CreateURLDecoder(const wchar_t* wszUrl, BOOL bDisableProxy, DecoderPtr* pOut, BOOL bCloseHeader)
{
    return Construct<QZURLImageDecoder>(pOut, MakeShared<QZGDIPlusLib>(), wszUrl, bDisableProxy, kResult, bCloseHeader);
}

HRESULT QZImageFactory::CreateFakeDecoder(QZIMG_PIXF eFormat, const void* pPixels, UINT nWidth, UINT nHeight,
                                          DecoderPtr* pOut)
{
    if (!pOut)
        return E_POINTER;
    // Starts as a failure, so that the call also fails when no object could be made and the
    // constructor never wrote a result.
    HRESULT hr = E_FAIL;
    auto spDecoder = MakeShared<QZFakeImageDecoder>(eFormat, pPixels, nWidth, nHeight, &hr);
    if (SUCCEEDED(hr))
        *pOut = std::move(spDecoder);
    return hr;
}

std::shared_ptr<IQZImageBuffer> QZImageFactory::CreateImageBuffer(QZIMG_PIXF eFormat, UINT nWidth, UINT nHeight,
                                                                  UINT nExtraBytes, HRESULT* phr)
{
    std::shared_ptr<IQZImageBuffer> spBuffer;
    ReportResult(phr, MakeImageBuffer<QZImageBuffer>(spBuffer, eFormat, nWidth, nHeight, nExtraBytes));
    return spBuffer;
}

HRESULT QZImageFactory::CreateImageEncoder(QZIMG_ENGINE eEngine, QZIMG_ENCTYPE eEncType,
                                           const std::shared_ptr<QZImageLib::IQZImageBuffer>& spSource,
                                           EncoderPtr* pOut)
{
    if (!pOut)
        return E_POINTER;
    // Held locally until the encoding type is accepted, so *pOut is untouched when the engine is
    // made but refuses the type.
    EncoderPtr spEncoder;
    PROPAGATE_FAILURE(ConstructEncoder(eEngine, spSource, &spEncoder));
    // Compared with S_OK and not tested with FAILED, because S_FALSE counts as a success code and
    // would let an unsupported type through.
    if (spEncoder->IsEncodeTypeSupported(eEncType) != S_OK)
        return E_INVALIDARG;
    *pOut = std::move(spEncoder);
    return S_OK;
}

HRESULT QZImageFactory::ConstructEncoder(QZIMG_ENGINE eEngine,
                                         const std::shared_ptr<QZImageLib::IQZImageBuffer>& spSource, EncoderPtr* pOut)
{
    switch (eEngine) {
    case QZIMG_ENGINE_GDIPLUS:
        return Construct<QZImageLib::QZGDIPlusImageEncoder>(pOut, MakeShared<QZGDIPlusLib>(), spSource, nullptr,
                                                            kResult);
    case QZIMG_ENGINE_IJL:
        // The encoder uses the same library object as the IJL decoders, made by whichever asks
        // first.
        return Construct<QZImageLib::QZIJLImageEncoder>(pOut, Shared(m_spIJLLib), spSource, kResult);
    case QZIMG_ENGINE_IMAGECODEC:
        return Construct<QZImageLib::QZICImageEncoder>(pOut, MakeShared<QZICLib>(), spSource, kResult);
    default:
        return E_INVALIDARG;
    }
}
