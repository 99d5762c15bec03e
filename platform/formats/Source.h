// Where the bytes of an encoded picture are, and random access to them.
#pragma once

#include "platform/formats/Status.h"
#include "platform/win32/Stream.h"

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace formats {

/// An opened source.
class Input
{
public:
    virtual ~Input() = default;

    virtual UINT64 Size() const = 0;

    /// Answers the number of bytes read. That may be fewer than Size promises: files can shrink.
    virtual std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept = 0;
};

/// The `size` bytes from `offset` on of an input that outlives the slice, as far as there are any.
class InputSlice : public Input
{
public:
    InputSlice(const Input& whole, UINT64 offset, UINT64 size);

    UINT64 Size() const override { return m_size; }
    std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept override;

private:
    const Input& m_whole;
    UINT64 m_offset;
    UINT64 m_size;
};

/// A cheap, copyable description of encoded bytes. A file is opened anew for each use and held by no descriptor in
/// between, so a program can keep a whole photo library loaded.
class Source
{
public:
    /// Makes the input for each use: it answers Ok and sets the input, or answers why there is none.
    using Opener = std::function<Status(std::unique_ptr<Input>&)>;

    static Source FromFile(std::wstring_view path);
    /// The caller keeps the bytes alive for as long as the source is used.
    static Source FromMemory(std::span<const BYTE> bytes);
    /// The whole stream, wherever its position is. The source holds a reference to it.
    static Source FromStream(IStream* stream);
    /// Inputs of the caller's making, such as one that stands for a file which changes while it is read.
    static Source FromOpener(Opener open) { return Source(std::move(open)); }

    /// The `size` bytes from `offset` on, as far as there are any.
    Source Slice(UINT64 offset, UINT64 size) const;

    Status Open(std::unique_ptr<Input>& input) const noexcept;

private:
    explicit Source(Opener open) : m_open(std::move(open)) {}

    Opener m_open;
};

} // namespace formats
