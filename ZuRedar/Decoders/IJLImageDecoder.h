// The decoder that reads JPEG through the JPEG library, also at a half, a quarter or an eighth of the size straight
// from the compressed data. Every operation opens the JPEG afresh.
#pragma once

#include "Utility/ImageCodecs/IJLLib.h"
#include "ZuRedar/Decoders/ImageDecoder.h"

class QZIJLImageDecoder final : public IQZImageDecoder
{
public:
    using LibPtr = IJLProperties::LibPtr;

    QZIJLImageDecoder(LibPtr spIJLLib, const BYTE* pData, UINT nSize, HRESULT* phr);
    QZIJLImageDecoder(LibPtr spIJLLib, const wchar_t* wszPath, HRESULT* phr);

    HRESULT GetDecoderType(int* pType) override { return StoreResult(pType, QZIMG_DECODER_IJL); }
    HRESULT GetSize(UINT* pnWidth, UINT* pnHeight) override;
    HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) override;
    /// Only to the size divided by 1, 2, 4 or 8 and rounded down.
    HRESULT DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                         UINT dstBufferSize) override;
    /// The strongest reduction that leaves the longer side at `nTargetDim` or more.
    HRESULT DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut) override;

private:
    /// One read of pixels, with the texts under which its two steps are traced.
    struct ReadPlan
    {
        IJLIOTYPE eType;
        Size size;
        const char* szRead;
        const char* szWiden;
    };

    HRESULT LoadFromBuffer(const BYTE* pData, UINT nRawSize);
    HRESULT LoadFromFile(const wchar_t* wszPath);
    HRESULT CheckJpeg();
    HRESULT InitRecord(IJLProperties& prop);

    HRESULT SetupImage(JPEG_CORE_PROPERTIES* pProperties);
    HRESULT ReadParameters(IJLProperties& prop);
    HRESULT ReadPixels(IJLProperties& prop, const ReadPlan& plan, QZIMG_PIXF eFormat, BYTE* pDstBuffer,
                       UINT dstBufferSize);

    /// The given operation on a file, or its twin when the JPEG is in memory.
    IJLIOTYPE ForSource(IJLIOTYPE eFileType) const;
    IJLIOTYPE GetReadParamsType() const { return ForSource(IJL_JFILE_READPARAMS); }
    IJLIOTYPE GetReadWholeImageType() const { return ForSource(IJL_JFILE_READWHOLEIMAGE); }
    HRESULT GetReadScaleImageType(Size whole, Size wanted, IJLIOTYPE* peType) const;
    IJLIOTYPE GetTargetSizeReadType(Size whole, UINT nTargetDim, Size* pSize) const;
    static UINT64 GetRequiredBufferSize(QZIMG_PIXF eFormat, const JPEG_CORE_PROPERTIES& properties, Size size);

    std::wstring m_strFile;            ///< empty when the JPEG is in memory
    platform::PixelBlock m_srcRawData; ///< empty when it is in a file
    LibPtr m_spIJLLib;
};
