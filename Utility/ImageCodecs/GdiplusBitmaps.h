// The things that are done with GDI+ bitmaps all over the module: making, locking, drawing and saving them.
#pragma once

#include "Utility/ImageCodecs/GdiplusLib.h"
#include "Utility/ImageCodecs/Geometry.h"

#include <optional>

using BitmapPtr = std::shared_ptr<Gdiplus::Bitmap>;

/// Takes a bitmap object over; empty for null, and when memory is short.
BitmapPtr AdoptBitmap(Gdiplus::Bitmap* pBitmap) noexcept;

/// A new bitmap object, whatever its last status; empty only when the object itself cannot be allocated.
template <class... Arguments>
BitmapPtr MakeBitmap(Arguments... arguments) noexcept
{
    return AdoptBitmap(new Gdiplus::Bitmap(arguments...));
}

/// A transparent bitmap in PixelFormat32bppARGB. In a size that GDI+ refuses, every use of it fails.
BitmapPtr MakeArgbBitmap(Size size) noexcept;

/// 0 x 0 for a bitmap without pixels.
Size GetBitmapSize(Gdiplus::Image& image);

/// Keeps a bitmap alive and its bits locked for a scope. The fields count only after a successful lock.
class BitmapLock : public Gdiplus::BitmapData
{
public:
    /// A null `pRect` locks the whole bitmap.
    BitmapLock(BitmapPtr spBitmap, const Rect* pRect, UINT nLockFlags, Gdiplus::PixelFormat eFormat,
               Gdiplus::Status* pStatus);
    /// Locks the whole bitmap for reading into the caller's own rows.
    BitmapLock(BitmapPtr spBitmap, Gdiplus::PixelFormat eFormat, BYTE* pRows, int nStride, Gdiplus::Status* pStatus);
    BitmapLock(const BitmapLock&) = delete;
    BitmapLock& operator=(const BitmapLock&) = delete;
    ~BitmapLock();

    bool IsLocked() const { return m_eStatus == Gdiplus::Ok; }
    BYTE* Bits() const { return static_cast<BYTE*>(Scan0); }
    BYTE* Row(UINT y) const { return Bits() + static_cast<std::ptrdiff_t>(y) * Stride; }
    UINT ByteCount() const { return Stride * Height; }

private:
    void Lock(const Rect* pRect, UINT nLockFlags, Gdiplus::PixelFormat eFormat, Gdiplus::Status* pStatus);

    BitmapPtr m_spBitmap;
    Gdiplus::Status m_eStatus = Gdiplus::InvalidParameter;
};

/// Locks a whole bitmap as B, G, R, A pixels.
BitmapLock LockArgb(const BitmapPtr& spBitmap, UINT nLockFlags, Gdiplus::Status* pStatus = nullptr);

inline constexpr UINT kLockReadWrite = Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite;

/// Makes a GDI+ call, and once more when it fails.
template <class Call>
Gdiplus::Status TryTwice(Call call)
{
    return call() == Gdiplus::Ok ? Gdiplus::Ok : call();
}

struct DrawStyle
{
    Gdiplus::SmoothingMode eSmoothing = Gdiplus::SmoothingModeHighQuality;
    Gdiplus::InterpolationMode eInterpolation = Gdiplus::InterpolationModeDefault;
};

/// Stretches the source over a rectangle of the target. Alpha is copied, not blended. Fails for a null bitmap.
Gdiplus::Status DrawBitmap(Gdiplus::Bitmap* pTarget, Gdiplus::Bitmap* pSource, const Rect& area, DrawStyle style = {});

/// The same over the whole target.
Gdiplus::Status FillBitmap(Gdiplus::Bitmap* pTarget, Gdiplus::Bitmap* pSource, DrawStyle style = {});

/// A GDI+ encoder, with a quality for JPEG where the default is not wanted.
struct BitmapEncoding
{
    const wchar_t* wszMimeType;
    std::optional<ULONG> nQuality;
};

inline constexpr wchar_t kMimeJpeg[] = L"image/jpeg";
inline constexpr wchar_t kMimePng[] = L"image/png";
inline constexpr wchar_t kMimeBmp[] = L"image/bmp";
inline constexpr wchar_t kMimeTiff[] = L"image/tiff";

Gdiplus::Status SaveBitmap(Gdiplus::Bitmap& bitmap, const wchar_t* wszFile, const BitmapEncoding& encoding);
Gdiplus::Status SaveBitmap(Gdiplus::Bitmap& bitmap, IStream* pStream, const BitmapEncoding& encoding);

/// A new bitmap over a copy of encoded bytes, which the caller deletes; null when they are no picture.
/// Releases the interpreter lock meanwhile.
Gdiplus::Bitmap* LoadGdipBitmapFromMemory(const BYTE* pData, UINT nSize);
