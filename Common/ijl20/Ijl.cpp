// The JPEG library, over the platform's JPEG reader and writer. It keeps nothing between calls.
#include "sdk/Ijl.h"

#include "platform/formats/Formats.h"
#include "platform/win32/Files.h"

#include <algorithm>

namespace {

// Folds the platform's statuses into the library's error codes. Several statuses share one code,
// so a caller cannot tell denied access from a failed read.
IJLERR ToIjlError(formats::Status status)
{
    switch (status) {
    case formats::Status::Ok:
        return IJL_OK;
    case formats::Status::FileNotFound:
        return IJL_INVALID_FILENAME;
    case formats::Status::AccessDenied:
    case formats::Status::IoError:
        return IJL_FILE_ERROR;
    case formats::Status::UnknownFormat:
        return IJL_ERR_NOT_JPEG;
    case formats::Status::Corrupt:
        return IJL_ERR_DATA;
    case formats::Status::OutOfMemory:
        return IJL_MEMORY_ERROR;
    // Any status without a case of its own is reported as bad properties, so a new status needs a
    // case here if callers are to tell it apart.
    default:
        return IJL_INVALID_JPEG_PROPERTIES;
    }
}

// Odd I/O types work on memory and even ones on files. Read and Write rely on this pairing when
// they turn a memory type into its file type.
bool UsesMemory(IJLIOTYPE type)
{
    return type % 2 != 0;
}

// Checks just the pointer that the type will use; the other one may be null.
bool HasJpeg(const JPEG_CORE_PROPERTIES& record, IJLIOTYPE type)
{
    return UsesMemory(type) ? record.JPGBytes != nullptr : record.JPGFile != nullptr;
}

/// Not a valid view when the record describes pixels of another kind.
primitives::PixelView PixelsOf(const JPEG_CORE_PROPERTIES& record)
{
    if (record.DIBChannels != 3 || record.DIBColor != IJL_BGR)
        return {};
    // The row step counts the padding: a width of 5 with 1 pad byte gives 5 * 3 + 1 = 16 bytes.
    // The width is widened before it is multiplied.
    return {record.DIBBytes, record.DIBWidth, record.DIBHeight,
            std::ptrdiff_t{record.DIBWidth} * 3 + record.DIBPadBytes, primitives::Layout::Bgr24};
}

IJLERR ReadParameters(const formats::Source& source, JPEG_CORE_PROPERTIES& record)
{
    formats::Header header;
    // On a failure, or for a picture that is not a JPEG, the record's JPG fields keep their old
    // values.
    if (const formats::Status status = formats::ReadHeader(source, header); status != formats::Status::Ok)
        return ToIjlError(status);
    if (header.format != formats::Format::Jpeg)
        return IJL_ERR_NOT_JPEG;
    record.JPGWidth = header.size.width;
    record.JPGHeight = header.size.height;
    // One channel is reported as grey; every other count is reported as three channels of YCbCr.
    record.JPGChannels = header.channels == 1 ? 1 : 3;
    record.JPGColor = header.channels == 1 ? IJL_G : IJL_YCBCR;
    return IJL_OK;
}

IJLERR Read(JPEG_CORE_PROPERTIES& record, IJLIOTYPE type)
{
    const formats::Source source = UsesMemory(type)
                                       ? formats::Source::FromMemory({record.JPGBytes, record.JPGSizeBytes})
                                       : formats::Source::FromFile(record.JPGFile);
    // The bool counts as 1 or 0, so an odd memory type drops to the even file type just below it,
    // and one comparison serves both.
    const int fileType = type - UsesMemory(type);
    // Handled ahead of the pixel check, because a caller who asks for the size has no pixel buffer
    // yet.
    if (fileType == IJL_JFILE_READPARAMS)
        return ReadParameters(source, record);

    const IJLReduction* reduction = std::ranges::find(kIJLReductions, fileType, &IJLReduction::eFileType);
    if (reduction == std::end(kIJLReductions) || !PixelsOf(record).IsValid())
        return IJL_INVALID_JPEG_PROPERTIES;
    return ToIjlError(formats::ReadJpegReduced(source, reduction->nDivisor, PixelsOf(record)));
}

IJLERR Write(JPEG_CORE_PROPERTIES& record, IJLIOTYPE type)
{
    const primitives::PixelView pixels = PixelsOf(record);
    // The picture is written as it is: the pixel size must equal the JPG size, and one combination
    // of channels, colour and subsampling is accepted.
    if (type - UsesMemory(type) != IJL_JFILE_WRITEWHOLEIMAGE || !pixels.IsValid() ||
        pixels.GetSize() != primitives::Size{record.JPGWidth, record.JPGHeight} || record.JPGChannels != 3 ||
        record.JPGColor != IJL_YCBCR || record.JPGSubsampling != IJL_411)
        return IJL_INVALID_JPEG_PROPERTIES;

    // The picture is encoded in full before the destination is touched, so a failed encode leaves
    // the file or the caller's buffer alone.
    std::vector<BYTE> jpeg;
    const formats::Status status = formats::WritePicture(formats::Format::Jpeg, pixels, {record.jquality}, jpeg);
    if (status != formats::Status::Ok)
        return ToIjlError(status);
    if (!UsesMemory(type))
        return platform::WriteWholeFile(record.JPGFile, jpeg) ? IJL_OK : IJL_FILE_ERROR;

    // JPGSizeBytes is the capacity on entry and the length on return, so it is compared before it
    // is overwritten. With room for 1000 bytes and a picture of 1500, nothing is copied, the field
    // becomes 1500 and the caller can retry with a larger buffer.
    const bool fits = jpeg.size() <= record.JPGSizeBytes;
    if (fits)
        std::ranges::copy(jpeg, record.JPGBytes);
    record.JPGSizeBytes = static_cast<UINT>(jpeg.size());
    return fits ? IJL_OK : IJL_BUFFER_TOO_SMALL;
}

// The shared entry for reading and writing: both get a record that is not null and whose chosen
// JPEG pointer is set.
IJLERR Transfer(IJLERR (*transfer)(JPEG_CORE_PROPERTIES&, IJLIOTYPE), JPEG_CORE_PROPERTIES* record, IJLIOTYPE type)
{
    if (!record || !HasJpeg(*record, type))
        return IJL_INVALID_JPEG_PROPERTIES;
    return CatchAs(IJL_MEMORY_ERROR, [&] { return transfer(*record, type); });
}

} // namespace

// Has to come before the caller fills in the record, since it overwrites the whole of it, and
// fields not named here are cleared.
DLL_EXPORT IJLERR ijlInit(JPEG_CORE_PROPERTIES* record)
{
    if (!record)
        return IJL_INVALID_JPEG_PROPERTIES;
    *record = {.DIBChannels = 3,
               .DIBColor = IJL_BGR,
               .JPGChannels = 3,
               .JPGColor = IJL_YCBCR,
               .JPGSubsampling = IJL_411,
               .jquality = formats::WriteOptions().quality};
    return IJL_OK;
}

// There is nothing to release, so the record is left as it is and just the pointer is checked.
DLL_EXPORT IJLERR ijlFree(JPEG_CORE_PROPERTIES* record)
{
    return record ? IJL_OK : IJL_INVALID_JPEG_PROPERTIES;
}

DLL_EXPORT IJLERR ijlRead(JPEG_CORE_PROPERTIES* record, IJLIOTYPE type)
{
    return Transfer(Read, record, type);
}

DLL_EXPORT IJLERR ijlWrite(JPEG_CORE_PROPERTIES* record, IJLIOTYPE type)
{
    return Transfer(Write, record, type);
}
