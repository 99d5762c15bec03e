// Further libtiff handles on a picture that a first handle has opened, for reading its planes side by side.
#pragma once

#include "platform/formats/TiffLibrary.h"

namespace formats {

/// A handle that reads the strips of `first`'s picture from `input`. Its directory is made from the fields that
/// `first` holds now, instead of being read from the file again: so it describes the same picture, however the file
/// has changed since, and holds none of the picture's large fields (profiles, previews, notes).
class TiffCopy
{
public:
    TiffCopy(const Input& input, TIFF* first, UINT64 memoryLimit);
    TiffCopy(const TiffCopy&) = delete;
    ~TiffCopy();

    TIFF* get() const { return m_tiff.get(); }

private:
    class Stream;

    std::unique_ptr<Stream> m_stream;
    TiffStream::Handle m_tiff{nullptr, TIFFClose};
};

} // namespace formats
