// The one place where decoders, encoders and decoder-side pixel buffers are made.
#pragma once

#include "Utility/ImageCodecs/ImageEncoder.h"
#include "ZuRedar/Decoders/ImageDecoder.h"

#include <string>

namespace QZImageLib {
class QZ3DPhotoLib;
class QZIJLLib;
} // namespace QZImageLib

using EncoderPtr = std::shared_ptr<QZImageLib::IQZImageEncoder>;

/// Safe to use from several threads. Every creator answers E_POINTER for a null `pOut`, sets it only on success, and
/// lets no exception out.
class QZImageFactory
{
public:
    /// `wszFolder` is where the stereo photo library and the JPEG library are loaded from.
    explicit QZImageFactory(const wchar_t* wszFolder) : m_strFolder(wszFolder ? wszFolder : L"") {}

    /// The web decoder for a name that begins with "http://"; otherwise the first decoder for the extension that opens
    /// the file, or the failure of the last one.
    HRESULT CreateImageDecoder(const wchar_t* wszPath, BOOL bParseExif, DecoderPtr* pOut, BOOL b2DImage);
    /// The stereo photo decoder when a layout is named; otherwise as CreateImageDecoder.
    HRESULT CreateImageDecoder3D(const wchar_t* wszPath, QZIMG_STEREO eStereoType, BOOL bLeftFirst, BOOL bParseExif,
                                 DecoderPtr* pOut);
    HRESULT CreateDecoderByType(QZIMG_DECODER eKind, const wchar_t* wszPath, DecoderPtr* pOut, BOOL bParseExif);

    HRESULT CreateImageDecoderFromBuffer(const BYTE* pData, UINT nSize, BOOL bParseExif, DecoderPtr* pOut);
    HRESULT CreateDecoderFromBufferByType(QZIMG_DECODER eKind, const BYTE* pData, UINT nSize, DecoderPtr* pOut);

    /// Downloads the picture.
    HRESULT CreateURLDecoder(const wchar_t* wszUrl, BOOL bDisableProxy, DecoderPtr* pOut, BOOL bCloseHeader);

    HRESULT CreateFakeDecoder(QZIMG_PIXF eFormat, const void* pPixels, UINT nWidth, UINT nHeight, DecoderPtr* pOut);

    std::shared_ptr<IQZImageBuffer> CreateImageBuffer(QZIMG_PIXF eFormat, UINT nWidth, UINT nHeight, UINT nExtraBytes,
                                                      HRESULT* phr);

    /// E_INVALIDARG for an unknown engine, and for one that cannot write `eEncType`.
    HRESULT CreateImageEncoder(QZIMG_ENGINE eEngine, QZIMG_ENCTYPE eEncType,
                               const std::shared_ptr<QZImageLib::IQZImageBuffer>& spSource, EncoderPtr* pOut);

    /// The kinds that are tried for a file; false only for a null argument.
    static bool GetDecoderTypeList(const wchar_t* wszPath, BOOL bParseExif, const QZIMG_DECODER** ppList, UINT* pCount,
                                   BOOL b2DImage);

private:
    HRESULT ConstructFromBuffer(QZIMG_DECODER eKind, const BYTE* pData, UINT nSize, DecoderPtr* pOut);
    HRESULT ConstructEncoder(QZIMG_ENGINE eEngine, const std::shared_ptr<QZImageLib::IQZImageBuffer>& spSource,
                             EncoderPtr* pOut);

    /// One of the two library objects that all decoders and encoders share, made by the first caller.
    template <class Library>
    std::shared_ptr<Library> Shared(std::shared_ptr<Library>& spLib);

    const std::wstring m_strFolder;
    std::shared_ptr<QZImageLib::QZ3DPhotoLib> m_spQZ3DPhotoLib;
    std::shared_ptr<QZImageLib::QZIJLLib> m_spIJLLib;
};

/// The process-wide factory, made on first use with the folder "Common" beside the host executable.
/// Empty only when it cannot be allocated.
std::shared_ptr<QZImageFactory> GetImageFactory();

/// For the module's unload. Decoders and encoders hold what they need, and may outlive the factory.
void ReleaseImageFactory();
