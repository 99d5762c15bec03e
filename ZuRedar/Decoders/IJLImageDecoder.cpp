/*
 * Reads a JPEG through the library, from a copy of its bytes or from a file path, at full size or
 * at one of the library's reductions. A constructor stores the source and checks that its header
 * can be read; later operations fill a fresh record through ReadParameters and take the size and
 * channel count from there. The three decode methods put a read operation and an output size into
 * a ReadPlan, which ReadPixels carries out. An empty m_strFile means that the JPEG is in memory,
 * and this decides which operation ForSource picks.
 */
#include "ZuRedar/Decoders/IJLImageDecoder.h"

#include "Utility/ImageCodecs/PixelUtils.h"

namespace {

constexpr char kTraceSource[] = "QZIJLImageDecoder";

// This text and the next are plain strings for the trace. They are not built from the call in
// ReadPixels, so a change to that call leaves them as they are.
constexpr char kWidenIntoCallers[] = "QZImageUtils::RGBColorSpace24To32(prop.jcprops.DIBWidth, prop.jcprops.DIBHeight, "
                                     "prop.jcprops.DIBBytes, imageSize, srcStride, pbyBuffer, nSize, destStride)";
constexpr char kWidenIntoOwn[] = "QZImageUtils::RGBColorSpace24To32(prop.jcprops.DIBWidth, prop.jcprops.DIBHeight, "
                                 "prop.jcprops.DIBBytes, imageSize, srcStride, pDstBuffer, destStride * nOutHeight, "
                                 "destStride)";

Size JpegSize(const IJLProperties& prop)
{
    return {prop.jcprops.JPGWidth, prop.jcprops.JPGHeight};
}

} // namespace

QZIJLImageDecoder::QZIJLImageDecoder(LibPtr spIJLLib, const BYTE* pData, UINT nSize, HRESULT* phr)
    : m_spIJLLib(std::move(spIJLLib))
{
    ReportResult(phr, LoadFromBuffer(pData, nSize));
}

QZIJLImageDecoder::QZIJLImageDecoder(LibPtr spIJLLib, const wchar_t* wszPath, HRESULT* phr)
    : m_spIJLLib(std::move(spIJLLib))
{
    ReportResult(phr, LoadFromFile(wszPath));
}

HRESULT QZIJLImageDecoder::LoadFromBuffer(const BYTE* pData, UINT nRawSize)
{
    if (!m_spIJLLib || !pData)
        return E_POINTER;
    if (nRawSize == 0)
        return E_INVALIDARG;
    RETURN_IF_FAILED(QZImageUtils::AllocImageBuffer(m_srcRawData, nRawSize));
    // The bytes are copied because later operations read the JPEG again, when the caller's buffer
    // may be gone.
    std::copy_n(pData, nRawSize, m_srcRawData.data());
    return CheckJpeg();
}

HRESULT QZIJLImageDecoder::LoadFromFile(const wchar_t* wszPath)
{
    if (!m_spIJLLib || !wszPath)
        return E_POINTER;
    m_strFile = wszPath;
    return CheckJpeg();
}

/// Not being a JPEG is an ordinary answer while the factory tries decoders, so it is not traced.
HRESULT QZIJLImageDecoder::CheckJpeg()
{
    // The record ends with this check and nothing from the header is kept, so GetSize and the
    // decode methods have to read it again.
    IJLProperties prop;
    RETURN_IF_FAILED_AS(InitRecord(prop), "hr");
    PROPAGATE_FAILURE(SetupImage(&prop.jcprops));
    return m_spIJLLib->Read(&prop.jcprops, GetReadParamsType());
}

/// The decoder's own start of a record, which answers E_POINTER without a library.
HRESULT QZIJLImageDecoder::InitRecord(IJLProperties& prop)
{
    if (!m_spIJLLib)
        return E_POINTER;
    RETURN_IF_FAILED_AS(prop.Create(m_spIJLLib), kIJLCreateExpression);
    return S_OK;
}

HRESULT QZIJLImageDecoder::SetupImage(JPEG_CORE_PROPERTIES* pProperties)
{
    // An empty path given to the file constructor ends here too: it leaves m_strFile empty and no
    // bytes were stored.
    if (m_strFile.empty() && !m_srcRawData)
        return E_UNEXPECTED;
    // The record borrows the path and the bytes from the decoder's members, so these must stay
    // unchanged while it is in use.
    pProperties->JPGFile = m_strFile.empty() ? nullptr : m_strFile.c_str();
    pProperties->JPGBytes = m_srcRawData.data();
    pProperties->JPGSizeBytes = m_srcRawData.size();
    return S_OK;
}

HRESULT QZIJLImageDecoder::ReadParameters(IJLProperties& prop)
{
    if (!m_spIJLLib)
        return E_POINTER;
    RETURN_IF_FAILED_AS(InitRecord(prop), "hr");
    RETURN_IF_FAILED(SetupImage(&prop.jcprops));
    RETURN_IF_FAILED(m_spIJLLib->Read(&prop.jcprops, GetReadParamsType()));
    return S_OK;
}

// Expects a record that ReadParameters has filled, since the channel count comes from it, and a
// plan whose size is the one that its operation delivers.
HRESULT QZIJLImageDecoder::ReadPixels(IJLProperties& prop, const ReadPlan& plan, QZIMG_PIXF eFormat, BYTE* pDstBuffer,
                                      UINT dstBufferSize)
{
    const auto [nWidth, nHeight] = plan.size;
    const UINT srcStride = GetStride(QZIMG_PIXF_24BPP_RGB, nWidth);
    const UINT destStride = GetStride(eFormat, nWidth);
    const int nChannels = prop.jcprops.JPGChannels;
    // This comes before the first write. For 24-bit output both strides are the same, so the one
    // test also covers the case where the library writes straight into the destination.
    if ((nChannels != 1 && nChannels != 3) || destStride == 0 || nHeight == 0 ||
        !platform::RowsFit(destStride, nHeight, dstBufferSize))
        return E_INVALIDARG;

    // The library delivers 24-bit pixels only.
    const UINT imageSize = srcStride * nHeight;
    // Stays empty for 24-bit output, which the lines below take as the sign that the library
    // writes into the destination itself.
    platform::PixelBlock voImgBuff;
    if (eFormat != QZIMG_PIXF_24BPP_RGB)
        RETURN_IF_FAILED(QZImageUtils::AllocImageBuffer(voImgBuff, imageSize));

    // The colour space is inferred from the channel count alone: one channel is read as grey,
    // three as YCbCr.
    prop.jcprops.JPGColor = nChannels == 1 ? IJL_G : IJL_YCBCR;
    prop.SetPixels(voImgBuff ? voImgBuff.data() : pDstBuffer, nWidth, nHeight, srcStride);
    RETURN_IF_FAILED_AS(m_spIJLLib->Read(&prop.jcprops, plan.eType), plan.szRead);
    if (!voImgBuff)
        return S_OK;
    return TRACED_AS(QZImageUtils::RGBColorSpace24To32(nWidth, nHeight, voImgBuff.data(), imageSize, srcStride,
                                                       pDstBuffer, dstBufferSize, destStride),
                     plan.szWiden);
}

HRESULT QZIJLImageDecoder::GetSize(UINT* pnWidth, UINT* pnHeight)
{
    if (!pnWidth || !pnHeight)
        return E_POINTER;
    IJLProperties prop;
    PROPAGATE_FAILURE(ReadParameters(prop));
    *pnWidth = prop.jcprops.JPGWidth;
    *pnHeight = prop.jcprops.JPGHeight;
    return S_OK;
}

HRESULT QZIJLImageDecoder::Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    if (!pDstBuffer)
        return E_POINTER;
    IJLProperties prop;
    PROPAGATE_FAILURE(ReadParameters(prop));
    const ReadPlan plan = {GetReadWholeImageType(), JpegSize(prop),
                           "m_spIJLLib->Read(&prop.jcprops, GetReadWholeImageType())", kWidenIntoCallers};
    return ReadPixels(prop, plan, eFormat, pDstBuffer, dstBufferSize);
}

HRESULT QZIJLImageDecoder::DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                                        UINT dstBufferSize)
{
    if (!pDstBuffer)
        return E_POINTER;
    // Answered here to give E_UNEXPECTED; the same check in ReadParameters would give E_POINTER.
    if (!m_spIJLLib)
        return E_UNEXPECTED;
    IJLProperties prop;
    PROPAGATE_FAILURE(ReadParameters(prop));
    ReadPlan plan = {{}, ToSize(nOutWidth, nOutHeight), "m_spIJLLib->Read(&prop.jcprops, ioType)", kWidenIntoCallers};
    // The wanted size selects the operation, so a size that matches no reduction ends here with
    // E_NOTIMPL, before the destination is touched.
    RETURN_IF_FAILED_AS(GetReadScaleImageType(JpegSize(prop), plan.size, &plan.eType),
                        "GetReadScaleImageType((ULONG)prop.jcprops.JPGWidth, (ULONG)prop.jcprops.JPGHeight, nWidth, "
                        "nHeight, &ioType)");
    return ReadPixels(prop, plan, eFormat, pDstBuffer, dstBufferSize);
}

HRESULT QZIJLImageDecoder::DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut)
{
    if (!pOut)
        return E_POINTER;
    IJLProperties prop;
    PROPAGATE_FAILURE(ReadParameters(prop));
    ReadPlan plan = {{}, {}, "m_spIJLLib->Read(&prop.jcprops, decodingMethod)", kWidenIntoOwn};
    plan.eType = GetTargetSizeReadType(JpegSize(prop), nTargetDim, &plan.size);

    const UINT64 imageSize = GetImageBytes(QZIMG_PIXF_24BPP_RGB, plan.size.width, plan.size.height);
    // The maximum keeps the unsigned subtraction below from wrapping when eFormat needs less than
    // the 24-bit rows. A 100x50 colour picture at 4 bytes per pixel needs 20000 bytes against
    // 15000, so 5000 are asked for as extra room.
    const UINT64 nRequired = std::max(GetRequiredBufferSize(eFormat, prop.jcprops, plan.size), imageSize);
    return DecodeIntoNewBuffer(kTraceSource, eFormat, plan.size, static_cast<DWORD>(nRequired - imageSize), *pOut,
                               [&](BYTE* pDstBuffer, UINT dstBufferSize) {
                                   return ReadPixels(prop, plan, eFormat, pDstBuffer, dstBufferSize);
                               });
}

IJLIOTYPE QZIJLImageDecoder::ForSource(IJLIOTYPE eFileType) const
{
    // The library numbers an in-memory operation one above its file twin, so callers must pass the
    // file variant.
    return m_strFile.empty() ? static_cast<IJLIOTYPE>(eFileType + 1) : eFileType;
}

HRESULT QZIJLImageDecoder::GetReadScaleImageType(Size whole, Size wanted, IJLIOTYPE* peType) const
{
    for (const auto& [nDivisor, eFileType] : kIJLReductions) {
        // Both sides are rounded down and must match exactly: for a 1001x750 picture, 500x375 is
        // the half size and 501x375 is refused.
        if (wanted == Size{whole.width / nDivisor, whole.height / nDivisor})
            return StoreResult(peType, ForSource(eFileType));
    }
    return E_NOTIMPL;
}

IJLIOTYPE QZIJLImageDecoder::GetTargetSizeReadType(Size whole, UINT nTargetDim, Size* pSize) const
{
    // How many whole times the target fits into the longer side. With 4000x3000 and a target of
    // 600 it is 6, so the loop settles on divisor 4 and the result is 1000x750; divisor 8 would
    // leave 500, below the target. A target of 0 gives 0, which keeps the first reduction.
    const UINT nRatio = nTargetDim != 0 ? std::max(whole.width, whole.height) / nTargetDim : 0;
    IJLReduction chosen = kIJLReductions[0];
    // The last match wins, so the table has to list its divisors in rising order.
    for (const IJLReduction& reduction : kIJLReductions) {
        if (std::cmp_greater_equal(nRatio, reduction.nDivisor))
            chosen = reduction;
    }
    // Rounded up, unlike the sizes that DecodeScaled accepts: 1001 divided by 4 gives (1001 + 3) /
    // 4 = 251.
    const auto reduced = [&](int nSide) { return std::max(1, (nSide + chosen.nDivisor - 1) / chosen.nDivisor); };
    *pSize = {reduced(whole.width), reduced(whole.height)};
    return ForSource(chosen.eFileType);
}

/// A grey picture is given room to spare, which JPEG libraries of this kind may use while they expand it.
UINT64 QZIJLImageDecoder::GetRequiredBufferSize(QZIMG_PIXF eFormat, const JPEG_CORE_PROPERTIES& properties, Size size)
{
    const UINT64 nBytes = GetImageBytes(eFormat, size.width, size.height);
    if (properties.JPGChannels != 1)
        return nBytes;
    // Twice the reduced picture, but no more than the full one. Grey 800x600 halved to 400x300 at
    // 4 bytes per pixel takes 480000 bytes and is given 960000; at full size the cap equals the
    // plain need and nothing is added.
    return std::min(2 * nBytes, GetImageBytes(eFormat, properties.JPGWidth, properties.JPGHeight));
}
