/*
 * Opens libtiff handles over a TiffStream. libtiff hands the stream back to the callbacks as
 * client data, and they turn its sequential reads, writes and seeks into calls at explicit offsets
 * on the virtual functions. The position lives in the stream, not in the handle, so two handles on
 * one stream would share it.
 */
#include "platform/formats/TiffLibrary.h"

#include <cstdio>

namespace formats {
namespace {

/// Answering 1 keeps a message from the process's handlers, which print.
int Ignore(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

template <auto Transfer>
tmsize_t TiffStream::Move(thandle_t stream, void* bytes, tmsize_t count)
{
    auto& self = *static_cast<TiffStream*>(stream);
    const std::size_t moved = (self.*Transfer)(self.m_position, std::span(static_cast<BYTE*>(bytes), count));
    // Advances by what was moved, not by what was asked, so a short transfer leaves the position
    // just after the last byte.
    self.m_position += moved;
    return static_cast<tmsize_t>(moved);
}

toff_t TiffStream::Seek(thandle_t stream, toff_t distance, int origin)
{
    auto& self = *static_cast<TiffStream*>(stream);
    // Origins other than SEEK_CUR and SEEK_END count from the start. Offsets are unsigned, so
    // moving backwards relies on wrap-around.
    self.m_position = distance + (origin == SEEK_CUR ? self.m_position : origin == SEEK_END ? self.Size() : 0);
    return self.m_position;
}

TiffStream::Handle TiffStream::Open(const char* mode, UINT64 memoryLimit)
{
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    Require(options != nullptr, Status::OutOfMemory);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Ignore, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Ignore, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(memoryLimit));
    // Closing a handle leaves the stream alone, as the handle does not own it.
    const auto close = [](thandle_t) { return 0; };
    const auto size = [](thandle_t stream) { return static_cast<TiffStream*>(stream)->Size(); };
    return {TIFFClientOpenExt("", mode, this, Move<&TiffStream::ReadAt>, Move<&TiffStream::WriteAt>, Seek, close, size,
                              nullptr, nullptr, options.get()),
            TIFFClose};
}

} // namespace formats
