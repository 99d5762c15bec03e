// A picture's EXIF, TIFF and GPS fields as one flat list, under the ids that GDI+ gives them.
#pragma once

#include "platform/win32/Types.h"

#include <vector>

namespace formats {

/// One field. The elements of the value are little-endian, whatever the file's byte order was.
struct Property
{
    DWORD id = 0;
    WORD type = 0; ///< a TIFF field type
    std::vector<BYTE> value;
};

/// The bytes of one element of a TIFF field type (a rational is one element); 0 for what is no field type.
unsigned ElementSize(unsigned type);

/// The fields of the main, EXIF and GPS directories have their tag for an id, and those of the thumbnail's
/// directory GDI+'s thumbnail ids. The thumbnail itself and the colour profile are fields too.
struct Metadata
{
    std::vector<Property> properties; ///< no id occurs twice

    // Many maker notes hold offsets from the start of the EXIF block, in the block's byte order. The reader records
    // both here, and the writer keeps them where it can, so that such a note survives a save.
    bool bigEndian = false;
    DWORD makerNoteOffset = 0;
};

} // namespace formats
