// The Imaging Component: a decoder's frame, a scaler and a format converter, which chain as pixel sources.
// Nothing is decoded before CopyPixels is called on the end of the chain.
#pragma once

#include "platform/win32/Stream.h"

// These six codes have the top bit set, which marks an HRESULT as a failure. Written as literals,
// they are too large for a signed 32-bit integer, so they go through MakeHResult.
inline constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = MakeHResult(0x88982F0C);
inline constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = MakeHResult(0x88982F50);
inline constexpr HRESULT WINCODEC_ERR_BADIMAGE = MakeHResult(0x88982F60);
inline constexpr HRESULT WINCODEC_ERR_FRAMEMISSING = MakeHResult(0x88982F62);
inline constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = MakeHResult(0x88982F80);
inline constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = MakeHResult(0x88982F8C);

/// The identifiers of this component differ in their first word only.
constexpr GUID MakeWicGuid(DWORD number)
{
    // MakeWicGuid(0x12) starts with 0x71C00012. Every number must be used once only, as two
    // interfaces with the same one could not be told apart; 0x1F is taken by IStage in Wic.cpp.
    return {0x71C00000 + number, 0x5A1D, 0x4E0B, {0x9B, 0x37, 0x62, 0xD4, 0x0C, 0x8E, 0xA1, 0x55}};
}

inline constexpr CLSID CLSID_WICImagingFactory = MakeWicGuid(0x01);
inline constexpr IID IID_IWICImagingFactory = MakeWicGuid(0x10);

// Not a format that FormatConverter accepts: Initialize answers it with
// WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT.
inline constexpr GUID GUID_WICPixelFormatDontCare = MakeWicGuid(0x20);
inline constexpr GUID GUID_WICPixelFormat24bppBGR = MakeWicGuid(0x21);
inline constexpr GUID GUID_WICPixelFormat32bppBGR = MakeWicGuid(0x22);
inline constexpr GUID GUID_WICPixelFormat32bppBGRA = MakeWicGuid(0x23); ///< straight alpha

// The factory accepts these options but does not look at them.
enum WICDecodeOptions
{
    WICDecodeMetadataCacheOnDemand = 0,
};

enum WICBitmapDitherType
{
    WICBitmapDitherTypeNone = 0,
};

enum WICBitmapPaletteType
{
    WICBitmapPaletteTypeCustom = 0,
};

// Scaler ignores the mode and filters linearly.
enum WICBitmapInterpolationMode
{
    WICBitmapInterpolationModeLinear = 1,
};

struct IWICBitmapSource : IUnknown
{
    static constexpr IID kIid = MakeWicGuid(0x11);

    // Both pointers are required. On a stage that is not initialised, this writes zeros and
    // returns WINCODEC_ERR_NOTINITIALIZED.
    virtual HRESULT GetSize(UINT* width, UINT* height) = 0;
    /// Copies the whole picture, so `area` must be null. Frames and scalers deliver 32bppBGRA.
    virtual HRESULT CopyPixels(const void* area, UINT stride, UINT size, BYTE* buffer) = 0;
};

struct IWICBitmapFrameDecode : IWICBitmapSource
{
    static constexpr IID kIid = MakeWicGuid(0x12);
    using Extends = IWICBitmapSource;
};

struct IWICBitmapScaler : IWICBitmapSource
{
    static constexpr IID kIid = MakeWicGuid(0x13);
    using Extends = IWICBitmapSource;

    // Must succeed before GetSize or CopyPixels does. The source has to be initialised first, so a
    // chain is built from the frame onwards.
    virtual HRESULT Initialize(IWICBitmapSource* source, UINT width, UINT height, WICBitmapInterpolationMode mode) = 0;
};

struct IWICFormatConverter : IWICBitmapSource
{
    static constexpr IID kIid = MakeWicGuid(0x14);
    using Extends = IWICBitmapSource;

    // Takes the size of the source and sets the format in which CopyPixels delivers. The last four
    // arguments have no effect.
    virtual HRESULT Initialize(IWICBitmapSource* source, const GUID& format, WICBitmapDitherType dither,
                               IUnknown* palette, double alphaThreshold, WICBitmapPaletteType paletteType) = 0;
};

struct IWICBitmapDecoder : IUnknown
{
    static constexpr IID kIid = MakeWicGuid(0x15);

    /// Only frame 0 is served.
    virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) = 0;
};

struct IWICImagingFactory : IUnknown
{
    static constexpr IID kIid = IID_IWICImagingFactory;

    // Fails with E_INVALIDARG if the path is null. The vendor, access and options are ignored, and
    // the header is read before the call returns.
    virtual HRESULT CreateDecoderFromFilename(const wchar_t* path, const GUID* vendor, DWORD access,
                                              WICDecodeOptions options, IWICBitmapDecoder** decoder) = 0;
    virtual HRESULT CreateDecoderFromStream(IStream* stream, const GUID* vendor, WICDecodeOptions options,
                                            IWICBitmapDecoder** decoder) = 0;
    // The new converter is not connected to anything: until its Initialize succeeds, it has no
    // size and delivers no pixels. The same holds for a new scaler.
    virtual HRESULT CreateFormatConverter(IWICFormatConverter** converter) = 0;
    virtual HRESULT CreateBitmapScaler(IWICBitmapScaler** scaler) = 0;
};
