/*
 * Gives random access to the bytes of a file, a memory block or a stream, each behind an Input
 * that clips reads to its size through Available. A Source holds only a function that makes such
 * an Input: nothing is opened before Open runs it, and each call makes a new one. Slice wraps the
 * function of another source, so slices can nest.
 */
#include "platform/formats/Source.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/Files.h"

#include <algorithm>
#include <filesystem>

namespace formats {
namespace {

/// How many of `wanted` bytes from `offset` on lie inside `size` bytes.
UINT64 Available(UINT64 size, UINT64 offset, UINT64 wanted)
{
    // The comparison comes first because `size - offset` would wrap round for an offset past the
    // end. Of 100 bytes, 20 wanted from 90 on give 10, and from 100 on give 0.
    return offset < size ? std::min(wanted, size - offset) : 0;
}

class FileInput final : public Input
{
public:
    explicit FileInput(platform::File file) : m_file(std::move(file)) {}

    UINT64 Size() const override { return m_file.Size(); }

    std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept override
    {
        return m_file.ReadAt(offset, bytes.first(Available(Size(), offset, bytes.size())));
    }

private:
    platform::File m_file;
};

class MemoryInput final : public Input
{
public:
    explicit MemoryInput(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    UINT64 Size() const override { return m_bytes.size(); }

    std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept override
    {
        const std::size_t count = Available(Size(), offset, bytes.size());
        // With nothing to copy, the offset may lie past the end, where not even a pointer may be
        // formed.
        if (count != 0)
            std::copy_n(m_bytes.data() + offset, count, bytes.data());
        return count;
    }

private:
    std::span<const BYTE> m_bytes;
};

class StreamInput final : public Input
{
public:
    StreamInput(ComPtr<IStream> stream, UINT64 size) : m_stream(std::move(stream)), m_size(size) {}

    UINT64 Size() const override { return m_size; }

    std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept override
    {
        const auto wanted = static_cast<ULONG>(Available(m_size, offset, bytes.size()));
        ULONG count = 0;
        // Seeks before each read, because the inputs of one source share the stream and its
        // position, which others may move as well.
        if (wanted == 0 || FAILED(m_stream->Seek({static_cast<INT64>(offset)}, STREAM_SEEK_SET, nullptr)) ||
            FAILED(m_stream->Read(bytes.data(), wanted, &count)))
            return 0;
        return count;
    }

private:
    ComPtr<IStream> m_stream;
    UINT64 m_size;
};

class OwningSlice final : public InputSlice
{
public:
    // The base is initialised before the member, so `*whole` is still valid when it is used.
    // Moving the pointer leaves the input itself where it is, and the base's reference to it
    // holds.
    OwningSlice(std::unique_ptr<Input> whole, UINT64 offset, UINT64 size)
        : InputSlice(*whole, offset, size), m_owned(std::move(whole))
    {}

private:
    std::unique_ptr<Input> m_owned;
};

/// The same file whatever the working folder is later.
std::wstring AbsolutePath(std::wstring_view path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(platform::ToUtf8(path), error);
    // A path that cannot be resolved is kept as given, and opening it decides the outcome.
    return error ? std::wstring(path) : platform::FromUtf8(absolute.native());
}

} // namespace

Status StatusOfLastError()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Status::FileNotFound;
    case ERROR_ACCESS_DENIED:
        return Status::AccessDenied;
    default:
        return Status::IoError;
    }
}

InputSlice::InputSlice(const Input& whole, UINT64 offset, UINT64 size)
    : m_whole(whole), m_offset(offset), m_size(Available(whole.Size(), offset, size))
{}

std::size_t InputSlice::ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept
{
    // The count is clipped to the slice, whose size was already clipped to the whole. In a slice
    // of 50 bytes from 100 on, 20 bytes wanted at 40 become 10 bytes at 140.
    return m_whole.ReadAt(m_offset + offset, bytes.first(Available(m_size, offset, bytes.size())));
}

Source Source::FromFile(std::wstring_view path)
{
    return Source([absolute = AbsolutePath(path)](std::unique_ptr<Input>& input) {
        auto file = platform::File::OpenForReading(absolute);
        if (!file)
            return StatusOfLastError();
        input = std::make_unique<FileInput>(std::move(*file));
        return Status::Ok;
    });
}

Source Source::FromMemory(std::span<const BYTE> bytes)
{
    return Source([bytes](std::unique_ptr<Input>& input) {
        input = std::make_unique<MemoryInput>(bytes);
        return Status::Ok;
    });
}

Source Source::FromStream(IStream* stream)
{
    return Source([held = ComPtr<IStream>(stream)](std::unique_ptr<Input>& input) {
        STATSTG status{};
        // A null stream is accepted by FromStream and only reported here, at each opening.
        if (!held || FAILED(held->Stat(&status, 0)))
            return Status::IoError;
        input = std::make_unique<StreamInput>(held, status.cbSize.QuadPart);
        return Status::Ok;
    });
}

Source Source::Slice(UINT64 offset, UINT64 size) const
{
    // Captures a copy of this source, so the slice does not depend on the original object's
    // lifetime.
    return Source([whole = *this, offset, size](std::unique_ptr<Input>& input) {
        const Status status = whole.Open(input);
        if (status == Status::Ok)
            input = std::make_unique<OwningSlice>(std::move(input), offset, size);
        return status;
    });
}

Status Source::Open(std::unique_ptr<Input>& input) const noexcept
{
    return CatchAs(Status::OutOfMemory, [&] { return m_open(input); });
}

} // namespace formats
