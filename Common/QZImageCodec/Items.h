// From each container of metadata to the items of a list. What takes Exiv2's objects runs inside WithExiv2.
#pragma once

#include "Common/QZImageCodec/MetadataList.h"
#include "platform/formats/TiffDirectory.h"

namespace Exiv2 {
class ExifData;
class IptcData;
class XmpData;
} // namespace Exiv2

namespace codec {

void AddExifItems(formats::TiffReader& reader, const formats::TiffDirectory& directory, MetadataCatalog catalog,
                  MetadataList& list);
void AddExifItems(const Exiv2::ExifData& exif, MetadataList& list);

void AddMakerNoteItems(const Exiv2::ExifData& exif, MetadataList& list);
void AddIptcItems(const Exiv2::IptcData& iptc, MetadataList& list);
void AddXmpItems(const Exiv2::XmpData& xmp, MetadataList& list);

} // namespace codec
