// The encoder interface, and the part of it that every engine answers from a table.
#pragma once

#include "Utility/ImageCodecs/Geometry.h"
#include "Utility/ImageCodecs/ImageBuffer.h"
#include "Utility/ImageCodecs/RawBuffer.h"

#include <span>

/// Small thumbnails show every artefact and cost few bytes, so they get a higher quality than the usual one.
constexpr ULONG JpegQualityFor(Size size, ULONG nUsualQuality)
{
    return std::max(size.width, size.height) <= 128 ? 92 : nUsualQuality;
}

namespace QZImageLib {

class IQZImageEncoder
{
public:
    virtual HRESULT GetEngineId(DWORD* pId) = 0;
    /// S_OK or S_FALSE.
    virtual HRESULT IsEncodeTypeSupported(QZIMG_ENCTYPE eEncType) = 0;
    /// `pTypes` may be null, to ask for the count alone.
    virtual HRESULT GetSupportedEncodeTypes(DWORD* pTypes, DWORD* pCount) = 0;
    /// S_OK or S_FALSE; E_INVALIDARG for an encode type that is not supported.
    virtual HRESULT IsPixelFormatSupported(QZIMG_ENCTYPE eEncType, QZIMG_PIXF eFormat) = 0;
    virtual HRESULT GetPixelFormatSupportList(QZIMG_ENCTYPE eEncType, DWORD* pFormats, DWORD* pCount) = 0;

    // Both scale the source to `nScalingFactor` percent, make it upright from the EXIF orientation `eRotatation`, and
    // hand it to the engine in `eFormat`. The source is locked meanwhile, and never changed.
    virtual HRESULT Encode(IQZImageRawBuffer* pRawBuffer, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                           double nScalingFactor) = 0;
    virtual HRESULT EncodeToFile(const wchar_t* wszDestFile, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType,
                                 DWORD eRotatation, double nScalingFactor) = 0;

    virtual ~IQZImageEncoder() = default;
};

struct EncodeTypeSupport
{
    QZIMG_ENCTYPE eEncType;
    std::span<const QZIMG_PIXF> formats;
};

inline constexpr QZIMG_PIXF kOnly24Bit[] = {QZIMG_PIXF_24BPP_RGB};
inline constexpr EncodeTypeSupport kOnlyJpeg[] = {{QZIMG_ENCTYPE_JPEG, kOnly24Bit}};

class QZImageEncoderBase : public IQZImageEncoder
{
public:
    HRESULT GetEngineId(DWORD* pId) override;
    HRESULT IsEncodeTypeSupported(QZIMG_ENCTYPE eEncType) override;
    HRESULT GetSupportedEncodeTypes(DWORD* pTypes, DWORD* pCount) override;
    HRESULT IsPixelFormatSupported(QZIMG_ENCTYPE eEncType, QZIMG_PIXF eFormat) override;
    HRESULT GetPixelFormatSupportList(QZIMG_ENCTYPE eEncType, DWORD* pFormats, DWORD* pCount) override;

protected:
    /// `szTraceSource` is the name under which the engine's failures are traced.
    QZImageEncoderBase(QZIMG_ENGINE eEngine, std::span<const EncodeTypeSupport> support, const char* szTraceSource)
        : m_eEngine(eEngine), m_support(support), m_szTraceSource(szTraceSource)
    {}

private:
    const EncodeTypeSupport* Find(QZIMG_ENCTYPE eEncType) const;

    QZIMG_ENGINE m_eEngine;
    std::span<const EncodeTypeSupport> m_support;
    const char* m_szTraceSource;
};

} // namespace QZImageLib
