/*
 * Serves image decoding as a chain of COM objects in which each stage pulls pixels from the one
 * before it. The factory reads a file's or stream's header and creates a decoder, whose frame
 * starts the chain; scalers and converters attach to it through Initialize, which must succeed
 * before they deliver anything. CopyPixels on the last stage wraps the caller's buffer in a view
 * and passes it back through Render, so a stage that has nothing to change lets the previous one
 * write straight into that buffer. Size and alpha travel the other way, copied from stage to stage
 * when they are connected.
 */
#include "platform/wic/Wic.h"

#include "platform/formats/Formats.h"
#include "platform/primitives/Draw.h"
#include "platform/win32/BuiltInClasses.h"
#include "platform/win32/ComObject.h"

namespace {

using platform::ComObject;
using platform::CreateComObject;
using primitives::Layout;
using primitives::PixelView;

HRESULT ToWicResult(formats::Status status)
{
    switch (status) {
    case formats::Status::Ok:
        return S_OK;
    case formats::Status::FileNotFound:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case formats::Status::AccessDenied:
        return E_ACCESSDENIED;
    case formats::Status::UnknownFormat:
        return WINCODEC_ERR_COMPONENTNOTFOUND;
    case formats::Status::OutOfMemory:
        return E_OUTOFMEMORY;
    // Any status not listed above is reported as a damaged image.
    default:
        return WINCODEC_ERR_BADIMAGE;
    }
}

struct Shape
{
    primitives::Size size; ///< 0 x 0 until the stage is initialised
    bool hasAlpha = false;
};

/// How the stages of a chain talk to each other: in any layout, so that pixels are written once, where they are wanted.
struct IStage : IUnknown
{
    // Connect asks a source for this identifier, so an IWICBitmapSource that does not implement
    // IStage cannot join a chain.
    static constexpr IID kIid = MakeWicGuid(0x1F);

    virtual Shape GetShape() const = 0;
    // The destination must have the size that GetShape reports; its layout is the caller's choice.
    virtual HRESULT Render(const PixelView& destination) = 0;
};

// Holds what the stages share: the link to the previous stage, the shape and the checks on the
// caller's buffer. A derived class only has to fill in the shape and implement Render.
template <class Interface>
class Stage : public ComObject<Interface, IStage>
{
public:
    Shape GetShape() const override { return m_shape; }

    HRESULT GetSize(UINT* width, UINT* height) override
    {
        if (!width || !height)
            return E_INVALIDARG;
        *width = m_shape.size.width;
        *height = m_shape.size.height;
        // A width of zero marks a stage that is not initialised. The zeros are still written to
        // the caller's variables.
        return *width != 0 ? S_OK : WINCODEC_ERR_NOTINITIALIZED;
    }

    HRESULT CopyPixels(const void* area, UINT stride, UINT size, BYTE* buffer) override
    {
        // Building the view touches no pixels, so it can be made before the buffer is checked.
        const PixelView destination{buffer, m_shape.size.width, m_shape.size.height, stride, m_layout};
        if (destination.width == 0)
            return WINCODEC_ERR_NOTINITIALIZED;
        if (area || !destination.IsValid())
            return E_INVALIDARG;
        if (!platform::RowsFit(stride, destination.height, size))
            return WINCODEC_ERR_INSUFFICIENTBUFFER;
        // `this->` is needed because Render is declared in a base class that depends on the
        // template parameter.
        return this->Render(destination);
    }

protected:
    /// Makes `source` the stage that this one draws from, and takes its shape.
    HRESULT Connect(IWICBitmapSource* source)
    {
        const auto previous = QueryAs<IStage>(source);
        // Refuses a source that is not a stage or is not initialised itself. Members change only
        // after this test, so a failed call leaves an earlier connection in place.
        if (!previous || previous->GetShape().size.width == 0)
            return E_INVALIDARG;
        m_previous = previous;
        m_shape = previous->GetShape();
        return S_OK;
    }

    ComPtr<IStage> m_previous;
    Shape m_shape;
    // The layout that CopyPixels writes. Only FormatConverter changes it; Render ignores it and
    // follows the view it is given.
    Layout m_layout = Layout::Bgra32;
};

class Frame final : public Stage<IWICBitmapFrameDecode>
{
public:
    // The shape comes from the header that was already read, so a frame is ready without an
    // Initialize.
    Frame(formats::Source source, const Shape& shape) : m_source(std::move(source)) { m_shape = shape; }

    HRESULT Render(const PixelView& destination) override
    {
        return ToWicResult(formats::ReadPixels(m_source, destination));
    }

private:
    formats::Source m_source;
};

class Scaler final : public Stage<IWICBitmapScaler>
{
public:
    HRESULT Initialize(IWICBitmapSource* source, UINT width, UINT height, WICBitmapInterpolationMode) override
    {
        // Catches both a missing value and a size of zero, before the dimensions are cast to int.
        if (platform::BlockSize(width, height).value_or(0) == 0)
            return E_INVALIDARG;
        PROPAGATE_FAILURE(Connect(source));
        // Must follow Connect, which sets m_shape to the size of the source. The alpha flag taken
        // over there stays.
        m_shape.size = {static_cast<int>(width), static_cast<int>(height)};
        return S_OK;
    }

    HRESULT Render(const PixelView& destination) override
    {
        const primitives::Size sourceSize = m_previous->GetShape().size;
        // Without a change of size, the previous stage writes into the destination itself and no
        // intermediate picture is allocated.
        if (sourceSize == m_shape.size)
            return m_previous->Render(destination);

        // Scaling needs the whole source picture in memory at its own size. Bgrx32 is chosen when
        // there is no alpha to carry.
        const auto source =
            primitives::Picture::Allocate(sourceSize, m_shape.hasAlpha ? Layout::Bgra32 : Layout::Bgrx32);
        if (!source)
            return E_OUTOFMEMORY;
        PROPAGATE_FAILURE(m_previous->Render(source.View()));
        const primitives::Rect whole = {0, 0, destination.width, destination.height};
        // Filters linearly whatever interpolation mode Initialize was given. A false result from
        // Draw is reported as lack of memory.
        return primitives::Draw(source.View(), destination, whole, primitives::Filter::Linear) ? S_OK : E_OUTOFMEMORY;
    }
};

// Converts nothing itself. It only picks the layout of the view that CopyPixels builds, and the
// previous stage writes its pixels in that layout.
class FormatConverter final : public Stage<IWICFormatConverter>
{
public:
    HRESULT Initialize(IWICBitmapSource* source, const GUID& format, WICBitmapDitherType, IUnknown*, double,
                       WICBitmapPaletteType) override
    {
        // Three formats are accepted. The dither, palette and threshold arguments are ignored.
        if (format == GUID_WICPixelFormat24bppBGR)
            m_layout = Layout::Bgr24;
        else if (format == GUID_WICPixelFormat32bppBGR)
            m_layout = Layout::Bgrx32;
        else if (format == GUID_WICPixelFormat32bppBGRA)
            m_layout = Layout::Bgra32;
        else
            return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        return Connect(source);
    }

    HRESULT Render(const PixelView& destination) override { return m_previous->Render(destination); }
};

class Decoder final : public ComObject<IWICBitmapDecoder>
{
public:
    Decoder(formats::Source source, const Shape& shape) : m_source(std::move(source)), m_shape(shape) {}

    HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) override
    {
        // m_source is passed without a move, so the decoder keeps its own and can create further
        // frames.
        return index == 0 ? CreateComObject<Frame>(frame, m_source, m_shape) : WINCODEC_ERR_FRAMEMISSING;
    }

private:
    formats::Source m_source;
    Shape m_shape;
};

class ImagingFactory final : public ComObject<IWICImagingFactory>
{
public:
    HRESULT CreateDecoderFromFilename(const wchar_t* path, const GUID*, DWORD, WICDecodeOptions,
                                      IWICBitmapDecoder** decoder) override
    {
        // The source is opened inside the lambda, so that CatchAsHResult covers that step as well
        // as Open.
        return path ? CatchAsHResult([&] { return Open(formats::Source::FromFile(path), decoder); }) : E_INVALIDARG;
    }

    HRESULT CreateDecoderFromStream(IStream* stream, const GUID*, WICDecodeOptions,
                                    IWICBitmapDecoder** decoder) override
    {
        return stream ? CatchAsHResult([&] { return Open(formats::Source::FromStream(stream), decoder); })
                      : E_INVALIDARG;
    }

    HRESULT CreateFormatConverter(IWICFormatConverter** converter) override
    {
        return CreateComObject<FormatConverter>(converter);
    }

    HRESULT CreateBitmapScaler(IWICBitmapScaler** scaler) override { return CreateComObject<Scaler>(scaler); }

private:
    // Reads the header at once, so a missing file or unknown format is reported by the call that
    // creates the decoder, not by a later CopyPixels.
    static HRESULT Open(formats::Source source, IWICBitmapDecoder** decoder)
    {
        formats::Header header;
        PROPAGATE_FAILURE(ToWicResult(formats::ReadHeader(source, header)));
        // The source may be moved only now, after ReadHeader has used it.
        return CreateComObject<Decoder>(decoder, std::move(source), Shape{header.size, header.hasAlpha});
    }
};

// The lambda captures nothing, which lets it convert to the plain function pointer that
// BuiltInClass takes.
const platform::BuiltInClass g_imagingFactory(CLSID_WICImagingFactory, [](REFCLSID rclsid, REFIID riid, void** ppv) {
    return platform::GetClassObject<ImagingFactory>(CLSID_WICImagingFactory, rclsid, riid, ppv);
});

} // namespace
