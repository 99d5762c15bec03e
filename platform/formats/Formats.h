// Reading and writing pictures. The format is told by the content, never by a name. Nothing here throws, prints or
// ends the process, and all of it may be called from several threads.
#pragma once

#include "platform/formats/Metadata.h"
#include "platform/formats/Source.h"
#include "platform/primitives/Pixels.h"

namespace formats {

enum class Format
{
    Jpeg,
    Png,
    Bmp,
    Gif,
    Tiff,
    Ico,
    WebP,
};

inline constexpr float kDefaultDpi = 96.0F;

/// Dots per inch.
struct Resolution
{
    float x = kDefaultDpi;
    float y = kDefaultDpi;
};

struct Header
{
    Format format = Format::Jpeg;
    primitives::Size size; ///< as stored; at least 1 x 1, and at 4 bytes a pixel within one block
    int channels = 0;      ///< colour channels as stored: 1 for grey, 4 for CMYK and YCCK, else 3
    bool hasAlpha = false;
    Resolution resolution;
};

/// Reads no more than the header needs.
Status ReadHeader(const Source& source, Header& header) noexcept;

/// Decodes the picture (the first frame, as stored, whatever its orientation tag) straight into `destination`, which
/// must have its size. Bgra32 receives straight alpha, 255 where the picture has none; Bgrx32 receives 255; Bgr24 and
/// Bgrx32 receive the colours without regard to alpha. Success has written every pixel and no row padding.
Status ReadPixels(const Source& source, primitives::PixelView destination) noexcept;

/// Decodes a JPEG at 1/divisor (1, 2, 4 or 8) of its size, straight from the compressed data. Each side of the
/// destination is the picture's divided by `divisor` and rounded up or down.
Status ReadJpegReduced(const Source& source, int divisor, primitives::PixelView destination) noexcept;

/// The fields of a JPEG or TIFF file; none for other formats. Damage costs fields and is no failure.
Status ReadMetadata(const Source& source, Metadata& metadata) noexcept;

struct WriteOptions
{
    int quality = 75; ///< of a JPEG, 0 to 100; its colour planes have half the width and half the height
    Resolution resolution;
    const Metadata* metadata = nullptr; ///< written into a JPEG only
};

/// Replaces `encoded` by the picture as JPEG, PNG, BMP or TIFF. PNG and TIFF keep the alpha of Bgra32 pixels.
Status WritePicture(Format format, primitives::ConstPixelView pixels, const WriteOptions& options,
                    std::vector<BYTE>& encoded) noexcept;

} // namespace formats
