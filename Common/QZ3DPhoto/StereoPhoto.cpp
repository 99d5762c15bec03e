// The stereo photo library, over the platform's picture readers.
#include "platform/formats/Formats.h"
#include "platform/formats/Stereo.h"
#include "platform/primitives/Convert.h"
#include "platform/win32/CodePages.h"
#include "platform/win32/ComObject.h"
#include "platform/win32/Paths.h"
#include "sdk/QZ3DPhoto.h"

#include <algorithm>
#include <optional>

namespace {

using formats::JpsDescriptor;
using primitives::PixelView;

constexpr int kBytesPerPixel = 4;

// Type codes of the multi-picture index.
constexpr DWORD kDisparityView = 0x020002;
constexpr DWORD kPrimaryPicture = 0x030000;

// Only running out of memory keeps a code of its own; every other failing status becomes E_FAIL.
HRESULT ToResult(formats::Status status)
{
    return status == formats::Status::Ok ? S_OK : status == formats::Status::OutOfMemory ? E_OUTOFMEMORY : E_FAIL;
}

/// Not a valid view when the record has no buffer, or describes pixels of another kind.
PixelView PixelsOf(const QZ3DPHOTO_IMAGE& image)
{
    if (image.nBytesPerPixel != kBytesPerPixel)
        return {};
    return {image.pBuffer, image.nWidth, image.nHeight, image.nStride, primitives::Layout::Bgra32};
}

/// Decodes into the record's buffer or, when it has none, describes the picture in it.
HRESULT Deliver(const formats::Source& source, QZ3DPHOTO_IMAGE& image)
{
    // With a buffer, the record's own size, stride and pixel size must describe a valid view, and
    // its other fields stay as the caller set them.
    if (image.pBuffer)
        return PixelsOf(image).IsValid() ? ToResult(formats::ReadPixels(source, PixelsOf(image))) : E_INVALIDARG;

    formats::Header header;
    PROPAGATE_FAILURE(ToResult(formats::ReadHeader(source, header)));
    // Replaces the whole record, so fields not listed here, such as the layout, are reset too. A
    // picture 4000 pixels wide gets a stride of 16000 bytes.
    image = {header.size.width, header.size.height, header.size.width * kBytesPerPixel, kBytesPerPixel,
             QZ3DPHOTO_COLOR_BGRA};
    return S_OK;
}

/// The stereo views of a multi-picture index. Many plain photos have an index too, for their previews, and no views.
std::vector<formats::MpoView> StereoViews(std::vector<formats::MpoView> views)
{
    // Counted before any code is changed. Codes {0x030000, 0x020002} give one, so the primary
    // picture becomes the other eye and two views remain; {0x030000, 0x020002, 0x020002} give two,
    // so the primary is dropped as a separate picture. A count of one also ensures that `front()`
    // has an element.
    const auto disparityViews = std::ranges::count(views, kDisparityView, &formats::MpoView::typeCode);
    // Some cameras list the first eye as the file's primary picture.
    if (disparityViews == 1 && views.front().typeCode == kPrimaryPicture)
        views.front().typeCode = kDisparityView;
    std::erase_if(views, [](const formats::MpoView& view) { return view.typeCode != kDisparityView; });
    return views;
}

// Holds at most one opened file, which `Open` replaces and the other methods read. Callers can ask
// for a picture twice: first without a buffer to learn its size, then with one to receive the
// pixels.
class StereoPhoto final : public platform::ComObject<IQZ3DPhoto, IQZ3DPhoto2>
{
public:
    HRESULT Open(const wchar_t* path) override
    {
        // Dropped before the path is looked at, so a failed or null open leaves no file open
        // rather than the previous one.
        m_file.reset();
        return path ? CatchAsHResult([&] { return OpenFile(path); }) : E_POINTER;
    }

    HRESULT GetImageType(DWORD* type) override
    {
        if (!type)
            return E_POINTER;
        *type = m_file ? m_file->type : QZ3DPHOTO_TYPE_NONE;
        return S_OK;
    }

    HRESULT DecompressImage(QZ3DPHOTO_IMAGE& image) override
    {
        if (!m_file)
            return E_UNEXPECTED;
        PROPAGATE_FAILURE(Deliver(m_file->source, image));
        // Set after `Deliver`, which overwrites the whole record when it only describes the
        // picture. A file taken for JPS by its extension alone has no layout in its descriptor and
        // counts as side by side.
        if (m_file->type == QZ3DPHOTO_TYPE_JPS) {
            const bool topDown = m_file->descriptor.layout == JpsDescriptor::Layout::OverUnder;
            image.nLayout = topDown ? QZ3DPHOTO_LAYOUT_TOP_DOWN : QZ3DPHOTO_LAYOUT_SIDE_BY_SIDE;
            image.bLeftFirst = m_file->descriptor.leftFirst;
        }
        return S_OK;
    }

    HRESULT GetRawImage(QZ3DPHOTO_IMAGE& image) override { return DecompressImage(image); }

    HRESULT SplitNative3DImage(const QZ3DPHOTO_IMAGE& stereo, QZ3DPHOTO_IMAGE& left, QZ3DPHOTO_IMAGE& right) override
    {
        const bool sideBySide = stereo.nLayout == QZ3DPHOTO_LAYOUT_SIDE_BY_SIDE;
        const PixelView frame = PixelsOf(stereo);
        // Odd sizes round down: a side-by-side frame 2001 pixels wide gives eyes of 1000, and its
        // last column is not copied.
        const primitives::Size eye = {sideBySide ? frame.width / 2 : frame.width,
                                      sideBySide ? frame.height : frame.height / 2};
        const auto isEye = [&](const PixelView& pixels) { return pixels.IsValid() && pixels.GetSize() == eye; };
        // Any layout other than side by side was measured as top-down above, so unknown ones are
        // turned away here, before anything is written.
        if ((!sideBySide && stereo.nLayout != QZ3DPHOTO_LAYOUT_TOP_DOWN) || !frame.IsValid() ||
            !isEye(PixelsOf(left)) || !isEye(PixelsOf(right)))
            return E_INVALIDARG;

        // The second half goes to the left eye and the first to the right, whatever `bLeftFirst`
        // says. For a side-by-side frame of 4000 x 1500 this is {2000, 0, 2000, 1500}.
        const primitives::Rect secondHalf = {sideBySide ? eye.width : 0, sideBySide ? 0 : eye.height, eye.width,
                                             eye.height};
        primitives::Convert(frame.Crop(secondHalf), PixelsOf(left));
        primitives::Convert(frame.Crop({0, 0, eye.width, eye.height}), PixelsOf(right));
        return S_OK;
    }

    HRESULT SetBackdoor(DWORD id, void* argument, void*) override
    {
        if (id == QZ3DPHOTO_BKID_SET_SIZE_HINT)
            return S_FALSE; // pictures always come whole
        if (id != QZ3DPHOTO_BKID_GET_DECOMPRESS_IMAGE_INFO || !argument)
            return E_INVALIDARG;
        auto& image = *static_cast<QZ3DPHOTO_IMAGE*>(argument);
        // Without a buffer, `Deliver` describes the picture instead of decoding it.
        image.pBuffer = nullptr;
        return DecompressImage(image);
    }

    HRESULT GetMPOImageCount(DWORD type, int* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_file && type == MPO_TYPE_DISPARITY ? static_cast<int>(m_file->views.size()) : 0;
        return m_file ? S_OK : E_UNEXPECTED;
    }

    HRESULT GetMPOImage(DWORD type, DWORD channel, QZ3DPHOTO_IMAGE& image) override
    {
        // The bound also covers files without stereo views, whose list is empty.
        if (!m_file || type != MPO_TYPE_DISPARITY || channel >= m_file->views.size())
            return E_INVALIDARG;
        // Each view is a byte range of the file, read as a picture of its own.
        const formats::MpoView& view = m_file->views[channel];
        return CatchAsHResult([&] { return Deliver(m_file->source.Slice(view.offset, view.size), image); });
    }

private:
    struct OpenedFile
    {
        formats::Source source;
        // Stays for every format but JPEG.
        DWORD type = QZ3DPHOTO_TYPE_RAW;
        std::vector<formats::MpoView> views;
        JpsDescriptor descriptor;
    };

    HRESULT OpenFile(const wchar_t* path)
    {
        // Filled locally and moved into the member only at the end, so a failure at any step
        // leaves the object without a file.
        OpenedFile file{formats::Source::FromFile(path)};
        formats::Header header;
        PROPAGATE_FAILURE(ToResult(formats::ReadHeader(file.source, header)));
        if (header.format == formats::Format::Jpeg) {
            PROPAGATE_FAILURE(ToResult(formats::ReadMpoIndex(file.source, file.views)));
            PROPAGATE_FAILURE(ToResult(formats::ReadJpsDescriptor(file.source, file.descriptor)));
            file.views = StereoViews(std::move(file.views));

            // The descriptor outranks the file name: the extension decides only when there is no
            // layout, and a layout of `Other` rules JPS out even for a .jps file.
            const JpsDescriptor::Layout layout = file.descriptor.layout;
            const bool isJps = layout == JpsDescriptor::Layout::None ? _wcsicmp(PathFindExtensionW(path), L".jps") == 0
                                                                     : layout != JpsDescriptor::Layout::Other;
            // Stereo views outrank both, so a .jps file that has them opens as MPO.
            file.type = !file.views.empty() ? QZ3DPHOTO_TYPE_MPO : isJps ? QZ3DPHOTO_TYPE_JPS : QZ3DPHOTO_TYPE_JPEG;
        }
        m_file = std::move(file);
        return S_OK;
    }

    // Empty until `Open` succeeds, which is how the other methods tell that there is nothing to
    // read.
    std::optional<OpenedFile> m_file;
};

} // namespace

DLL_EXPORT HRESULT CreateQZ3DPhoto(IQZ3DPhoto** photo)
{
    return platform::CreateComObject<StereoPhoto>(photo);
}
