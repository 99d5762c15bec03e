/*
 * Forwards free functions to the one factory of the process. Most go through a single helper that
 * fetches the factory, checks it and calls the given member with the arguments unchanged. The
 * buffer creator does the same by hand, because it returns a pointer and not an HRESULT. The last
 * function builds on the file creator and adds the picture's size.
 */
#include "ZuRedar/Factory/FactoryCalls.h"

namespace {

// The arguments must match the member's parameters in number and order, since the helper supplies
// no defaults. They are taken by reference to const, which leaves an output pointer such as pOut
// able to receive the result.
template <class Operation, class... Arguments>
HRESULT CallFactory(Operation pfnOperation, const Arguments&... arguments)
{
    // This copy of the pointer keeps the factory alive until the call returns, even when
    // ReleaseImageFactory runs on another thread in between.
    const auto spFactory = GetImageFactory();
    return spFactory ? (*spFactory.*pfnOperation)(arguments...) : E_OUTOFMEMORY;
}

} // namespace

HRESULT FactoryCreateFileDecoder(const wchar_t* wszPath, BOOL bParseExif, DecoderPtr* pOut)
{
    // FALSE is b2DImage, so a ".mpo" file is offered to the stereo decoder first.
    return CallFactory(&QZImageFactory::CreateImageDecoder, wszPath, bParseExif, pOut, FALSE);
}

HRESULT FactoryCreateFileDecoderEx(const wchar_t* wszPath, QZIMG_STEREO eStereoType, BOOL bLeftFirst, BOOL bParseExif,
                                   DecoderPtr* pOut)
{
    return CallFactory(&QZImageFactory::CreateImageDecoder3D, wszPath, eStereoType, bLeftFirst, bParseExif, pOut);
}

HRESULT FactoryCreateFileDecoderOfType(QZIMG_DECODER eKind, const wchar_t* wszPath, DecoderPtr* pOut)
{
    return CallFactory(&QZImageFactory::CreateDecoderByType, eKind, wszPath, pOut, TRUE);
}

HRESULT FactoryCreateBufferDecoder(const BYTE* pData, UINT nSize, BOOL bParseExif, DecoderPtr* pOut)
{
    return CallFactory(&QZImageFactory::CreateImageDecoderFromBuffer, pData, nSize, bParseExif, pOut);
}

HRESULT FactoryCreateBufferDecoderOfType(QZIMG_DECODER eKind, const BYTE* pData, UINT nSize, DecoderPtr* pOut)
{
    return CallFactory(&QZImageFactory::CreateDecoderFromBufferByType, eKind, pData, nSize, pOut);
}

HRESULT FactoryCreateURLDecoder(const wchar_t* wszUrl, BOOL bDisableProxy, DecoderPtr* pOut, BOOL bCloseHeader)
{
    return CallFactory(&QZImageFactory::CreateURLDecoder, wszUrl, bDisableProxy, pOut, bCloseHeader);
}

HRESULT FactoryCreatePixelBufferDecoder(QZIMG_PIXF eFormat, const void* pPixels, UINT nWidth, UINT nHeight,
                                        DecoderPtr* pOut)
{
    return CallFactory(&QZImageFactory::CreateFakeDecoder, eFormat, pPixels, nWidth, nHeight, pOut);
}

HRESULT FactoryCreateImageEncoder(QZIMG_ENGINE eEngine, QZIMG_ENCTYPE eEncType,
                                  const std::shared_ptr<QZImageLib::IQZImageBuffer>& spSource, EncoderPtr* pOut)
{
    return CallFactory(&QZImageFactory::CreateImageEncoder, eEngine, eEncType, spSource, pOut);
}

std::shared_ptr<IQZImageBuffer> FactoryCreateImageBuffer(QZIMG_PIXF eFormat, UINT nWidth, UINT nHeight,
                                                         UINT nExtraBytes, HRESULT* phr)
{
    const auto spFactory = GetImageFactory();
    return spFactory ? spFactory->CreateImageBuffer(eFormat, nWidth, nHeight, nExtraBytes, phr) : nullptr;
}

DecoderPtr OpenAndMeasure(const wchar_t* wszPath, Size& size)
{
    DecoderPtr spDecoder;
    UINT nWidth = 0;
    UINT nHeight = 0;
    // The order matters: when no decoder was made, the || stops before GetSize is called through
    // an empty pointer.
    if (FAILED(FactoryCreateFileDecoder(wszPath, FALSE, &spDecoder)) || FAILED(spDecoder->GetSize(&nWidth, &nHeight)))
        return nullptr;
    // Written only here, so the caller's size keeps its old value when the result is empty.
    size = ToSize(nWidth, nHeight);
    return spDecoder;
}
