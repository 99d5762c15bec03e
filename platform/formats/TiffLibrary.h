// What the TIFF reader and writer share in their use of libtiff. For those two only.
#pragma once

#include "platform/formats/Failure.h"

#include <tiffio.h>

namespace formats {

/// The bytes under a TIFF handle.
class TiffStream
{
public:
    TiffStream() = default;
    TiffStream(const TiffStream&) = delete;
    virtual ~TiffStream() = default;

    using Handle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

    /// A silent handle that maps nothing and makes no single allocation above `memoryLimit`; null on failure.
    /// It must not outlive the stream.
    Handle Open(const char* mode, UINT64 memoryLimit);

private:
    virtual UINT64 Size() const = 0;
    /// These answer the number of bytes moved.
    virtual std::size_t ReadAt(UINT64 /*offset*/, std::span<BYTE> /*bytes*/) noexcept { return 0; }
    virtual std::size_t WriteAt(UINT64 /*offset*/, std::span<const BYTE> /*bytes*/) noexcept { return 0; }

    template <auto Transfer>
    static tmsize_t Move(thandle_t stream, void* bytes, tmsize_t count);
    static toff_t Seek(thandle_t stream, toff_t distance, int origin);

    UINT64 m_position = 0;
};

} // namespace formats
