// The encoder that writes JPEG, PNG and BMP through GDI+.
#pragma once

#include "Utility/ImageCodecs/GdiplusBitmaps.h"
#include "Utility/ImageCodecs/ImageEncoder.h"
#include "Utility/ImageCodecs/ImageMetadata.h"

namespace QZImageLib {

// Shares ownership of the library, the source and the optional metadata, so they live at least as
// long as the encoder. A call's settings travel in a Request and are not stored, and each call
// that reaches the source locks it anew.
class QZGDIPlusImageEncoder final : public QZImageEncoderBase
{
public:
    using MetadataPtr = std::shared_ptr<IQZImageMetadata>;

    /// `spMetadata` may be empty.
    QZGDIPlusImageEncoder(std::shared_ptr<QZGDIPlusLib> spLib, std::shared_ptr<IQZImageBuffer> spSource,
                          MetadataPtr spMetadata, HRESULT* phr);

    // The rotation is an EXIF orientation value, not an angle in degrees. The pixel format must be
    // one that the chosen file type supports, or the result is E_INVALIDARG.
    HRESULT Encode(IQZImageRawBuffer* pRawBuffer, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                   double nScalingFactor) override;
    HRESULT EncodeToFile(const wchar_t* wszDestFile, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                         double nScalingFactor) override;

    /// Which key of a metadata source becomes which EXIF tag.
    struct PropertyMapping
    {
        DWORD srcKeyId;
        // The source must report exactly this type for the key; otherwise the item is left out,
        // without conversion.
        DWORD srcType;
        // Nonzero switches the row off while it stays in the table.
        DWORD bSkip;
        Gdiplus::PropertyItem item; ///< without a value; a length of 0 is taken from the value
    };

private:
    static constexpr char kTraceSource[] = "QZGDIPlusImageCodec";
    // The bound is part of the declaration because PrepareBitmap takes std::size of a table that
    // is defined in another source file. A change in the number of rows has to be made here too.
    static const PropertyMapping m_stEncPropMap[10];

    struct Request
    {
        QZIMG_PIXF eFormat;
        QZIMG_ENCTYPE eEncType;
        DWORD eRotatation;
        double nScalingFactor;
    };

    // Defined in the encoder's source file, so it can be instantiated just there. The step gets a
    // bitmap that is valid until it returns.
    template <class EncodeStep>
    HRESULT WithSourceBitmap(const Request& request, EncodeStep encode);
    static BitmapPtr CreateBitmapFromImageBuffer(IQZImageBuffer& source, BYTE* pLockedData);

    static HRESULT EncodeBitmap(const BitmapPtr& spSrcBitmap, const MetadataPtr& spSrcMetadata,
                                IQZImageRawBuffer* pRawBuffer, const Request& request);
    // Differs from the overload above in its destination: a path is written by GDI+ directly, with
    // no stream in between.
    static HRESULT EncodeBitmap(const BitmapPtr& spSrcBitmap, const MetadataPtr& spSrcMetadata,
                                const wchar_t* wszDestFile, const Request& request);
    static HRESULT PrepareBitmap(const BitmapPtr& spSrcBitmap, const MetadataPtr& spSrcMetadata, const Request& request,
                                 Gdiplus::InterpolationMode eInterpolation, BitmapPtr& spDestBitmap);
    static HRESULT CopyStream(IStream* pStream, IQZImageRawBuffer* pRawBuffer);

    static HRESULT EncodeMetadata(const MetadataPtr& spSrcMetadata, const PropertyMapping* pTable, UINT nRows,
                                  const BitmapPtr& spDestBitmap);
    static HRESULT EncodeMetadataItem(const PropertyMapping& info, IQZImageMetadata* pMetadata,
                                      Gdiplus::Bitmap* pDestBitmap);
    // ReadNumber and ReadBytes fill the buffer with the exact bytes of the property; the buffer's
    // size becomes the property's length.
    static HRESULT ReadNumber(const PropertyMapping& info, IQZImageMetadata* pMetadata, std::vector<BYTE>& buffer);
    static HRESULT ReadBytes(const PropertyMapping& info, IQZImageMetadata* pMetadata, std::vector<BYTE>& buffer);

    // Declared first of the three, so it is released after the source and the metadata.
    std::shared_ptr<QZGDIPlusLib> m_spQZGDIPlusLib;
    std::shared_ptr<IQZImageBuffer> m_spSource;
    MetadataPtr m_spMetadata;
};

} // namespace QZImageLib
