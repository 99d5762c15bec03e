/*
 * Turns files, byte strings, solid colours and shell icons into new pixel buffers, and copies
 * files and raw pixels into Python strings. The loaders release the interpreter lock, open the
 * picture, choose between its own size and the requested one, and pass a fill callback to
 * CreateFilledImageBuffer, which drops the buffer when the callback answers false. The functions
 * that answer Python objects release the lock only around waiting, file access and copying, and
 * hold it whenever they create or free such an object.
 */
#include "ZuRedar/Bitmap/ModuleFunctions.h"

#include "Utility/Holders.h"
#include "Utility/ImageCodecs/GdiplusBitmaps.h"
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Bitmap/PyStrings.h"
#include "ZuRedar/Bitmap/Transforms.h"
#include "ZuRedar/Factory/FactoryCalls.h"
#include "platform/win32/Files.h"

#include <cstring>

using binding::PyRef;
using namespace Gdiplus;

namespace {

/// The requested size, unless one of its sides is below `nSmallestSide`.
Size ChooseSize(Size own, Size requested, int nSmallestSide)
{
    // One side below the limit discards both. With a limit of 1, a request of 200 x 0 yields the
    // picture's own size; with a limit of 0 it is taken as it stands, and only a negative side
    // falls back.
    return std::min(requested.width, requested.height) >= nSmallestSide ? requested : own;
}

IImageBuffer* DrawIntoNewBuffer(Bitmap* pPicture, Size requested, int nSmallestSide)
{
    // A GDI+ constructor cannot report failure by its result, so a picture that did not load is
    // recognised by its unknown type.
    if (!pPicture || pPicture->GetType() == ImageTypeUnknown)
        return nullptr;
    const Size size = ChooseSize(GetBitmapSize(*pPicture), requested, nSmallestSide);
    return CreateFilledImageBuffer(size.width, size.height, [&](const PixelBufferLock& lock) {
        // With a side of 0 there is nothing to draw, and this counts as success: the caller gets
        // an empty buffer, not null.
        return size.width == 0 || size.height == 0 ||
               TryTwice([&] { return DrawIntoPixelBuffer(lock, *pPicture); }) == Ok;
    });
}

IImageBuffer* LoadImageBufferScaledByGdiplus(const wchar_t* szFileName, int nNewWidth, int nNewHeight)
{
    // Declared first and so destroyed last: the picture is opened, drawn and freed without the
    // interpreter lock, and nothing in this scope may touch a Python object.
    const CPyAllowThreads allowThreads;
    Bitmap picture(szFileName);
    return DrawIntoNewBuffer(&picture, {nNewWidth, nNewHeight}, 1);
}

IImageBuffer* LoadImageBufferScaledByDecoder(const wchar_t* szFileName, int nNewWidth, int nNewHeight)
{
    const CPyAllowThreads allowThreads;
    Size own;
    const DecoderPtr spDecoder = OpenAndMeasure(szFileName, own);
    if (!spDecoder)
        return nullptr;
    const Size size = ChooseSize(own, {nNewWidth, nNewHeight}, 0);
    return CreateFilledImageBuffer(size.width, size.height, [&](const PixelBufferLock& lock) {
        const UINT nPixels = lock.nWidth * lock.nHeight;
        // Rows have no padding, so the size in bytes is simply four times the pixel count.
        if (FAILED(spDecoder->DecodeScaled(QZIMG_PIXF_32BPP_RGB, lock.nWidth, lock.nHeight, lock.Bits(), nPixels * 4)))
            return false;
        // The decoder was asked for a format without alpha, so the fourth byte of each pixel has
        // to be set here.
        SetAlphaOpaque(lock.Bits(), nPixels);
        return true;
    });
}

/// Not every shell has the function, so it is looked up at run time.
HRESULT CallSHGetStockIconInfo(int nIconId, UINT nFlags, SHSTOCKICONINFO* pInfo)
{
    // The holder keeps the library loaded until the return, so the function pointer stays valid
    // during the call.
    const freelibrary_t shell(LoadLibraryW(L"shell32.dll"));
    if (!shell.hModule)
        return E_FAIL;
    auto* pfnGetInfo = platform::GetExport<decltype(SHGetStockIconInfo)>(shell.hModule, "SHGetStockIconInfo");
    return pfnGetInfo ? pfnGetInfo(nIconId, nFlags, pInfo) : E_NOTIMPL;
}

} // namespace

Status DrawIntoPixelBuffer(const PixelBufferLock& lock, Bitmap& picture)
{
    const Size size = ToSize(lock.nWidth, lock.nHeight);
    // The overlay owns no pixels: it wraps the buffer's memory with a stride of width * 4, so
    // drawing on it writes straight into the buffer. It must not outlive the lock.
    Bitmap overlay(size.width, size.height, size.width * 4, PixelFormat32bppARGB, lock.Bits());
    return FillBitmap(&overlay, &picture,
                      {size != GetBitmapSize(picture) ? SmoothingModeHighSpeed : SmoothingModeDefault});
}

IImageBuffer* LoadImageBufferFromString(std::string_view buffer)
{
    // Sides of -1 are below the limit of 0, which selects the picture's own size.
    return LoadImageBufferFromStringScaled(buffer, -1, -1);
}

IImageBuffer* LoadImageBufferFromStringScaled(std::string_view buffer, int nNewWidth, int nNewHeight)
{
    // The bytes are read without the interpreter lock, so the caller has to keep the string that
    // owns them alive until the return.
    const CPyAllowThreads allowThreads;
    const auto [pData, nSize] = AsBlock(buffer);
    const std::unique_ptr<Bitmap> spPicture(LoadGdipBitmapFromMemory(pData, nSize));
    return DrawIntoNewBuffer(spPicture.get(), {nNewWidth, nNewHeight}, 0);
}

IImageBuffer* LoadImageBufferScaled(const wchar_t* szFileName, int nNewWidth, int nNewHeight)
{
    return LoadImageBufferScaledByGdiplus(szFileName, nNewWidth, nNewHeight);
}

IImageBuffer* LoadImageBufferScaledGDIFirst(const wchar_t* szFileName, int nNewWidth, int nNewHeight)
{
    // Each attempt releases and retakes the interpreter lock by itself. The second one opens the
    // file anew, and runs after any null from the first, including a buffer that could not be
    // allocated.
    IImageBuffer* pBuffer = LoadImageBufferScaledByGdiplus(szFileName, nNewWidth, nNewHeight);
    return pBuffer ? pBuffer : LoadImageBufferScaledByDecoder(szFileName, nNewWidth, nNewHeight);
}

IImageBuffer* CreateColoredImageBuffer(int nWidth, int nHeight, BYTE a, BYTE r, BYTE g, BYTE b)
{
    return CreateFilledImageBuffer(nWidth, nHeight, [&](const PixelBufferLock& lock) {
        // Widening to ARGB before the shift keeps a high alpha out of the sign bit of an int. For
        // a = 255, r = 255, g = 128, b = 0 the value is 0xFFFF8000, which lies in memory as 00 80
        // FF FF, the B, G, R, A order of the buffers.
        const ARGB nColour = ARGB{a} << 24 | ARGB{r} << 16 | ARGB{g} << 8 | b;
        std::fill_n(static_cast<ARGB*>(lock.pBits), lock.nWidth * lock.nHeight, nColour);
        return true;
    });
}

IImageBuffer* GetVistaShieldIcon(int nIconType)
{
    // The shell requires the structure's own size in its first member.
    SHSTOCKICONINFO info = {sizeof info};
    if (FAILED(CallSHGetStockIconInfo(nIconType, SHGSI_ICON | SHGSI_SHELLICONSIZE, &info)))
        return nullptr;
    Bitmap icon(info.hIcon);
    // SHGSI_ICON makes the caller the owner of the icon handle. It is destroyed before the first
    // return below, so no path leaks it.
    DestroyIcon(info.hIcon);

    const CPyAllowThreads allowThreads;
    if (icon.GetType() == ImageTypeUnknown)
        return nullptr;
    const Size size = GetBitmapSize(icon);
    return CreateFilledImageBuffer(size.width, size.height,
                                   [&](const PixelBufferLock& lock) { return DrawIntoPixelBuffer(lock, icon) == Ok; });
}

PyObject* QueryImageBufferSize(IImageBuffer* pImageBuffer)
{
    if (!pImageBuffer)
        return binding::NewNone();
    // The thread that holds the buffer may need the interpreter lock before it can let go.
    const auto size = WithoutInterpreterLock([&] {
        const PixelBufferLock lock(*pImageBuffer);
        return lock.bLocked ? std::optional(ToSize(lock.nWidth, lock.nHeight)) : std::nullopt;
    });
    // The optional carries a failed lock out of the block above, because the Python answer may be
    // built only with the interpreter lock held again.
    return size ? Py_BuildValue("ii", size->width, size->height) : binding::NewNone();
}

PyObject* LoadFileDataAsString(const wchar_t* wszFilename)
{
    HANDLE hFile = WithoutInterpreterLock([&] {
        return CreateFileW(wszFilename, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    });
    if (hFile == INVALID_HANDLE_VALUE)
        return binding::NewNone();
    // The handle is wrapped only after the check above, since INVALID_HANDLE_VALUE is not null and
    // the holder would try to close it.
    const std::unique_ptr<void, decltype(&CloseHandle)> spFile(hFile, CloseHandle);

    DWORD nSizeHigh = 0;
    const DWORD nSize = GetFileSize(hFile, &nSizeHigh);
    // A file of 4 GiB or more has a non-zero high part and answers None, like an empty one.
    PyRef spContent = nSize != 0 && nSizeHigh == 0 ? NewUnwrittenString(nSize) : nullptr;
    const bool bRead = spContent && WithoutInterpreterLock([&] {
                           DWORD nRead = 0;
                           // The string is still unknown to other code, so it can be filled
                           // without the interpreter lock. A short read counts as failure, and the
                           // partly written string is dropped.
                           return ReadFile(hFile, BytesOf(spContent), nSize, &nRead, nullptr) && nRead == nSize;
                       });
    return bRead ? spContent.release() : binding::NewNone();
}

PyObject* LoadImageFromByteString(std::byte* pBuffer, int nWidth, int nHeight, const char* szMode)
{
    constexpr char kMode[] = "ARGB";
    if (!pBuffer || !szMode || nWidth == 0 || nHeight == 0 || std::strcmp(szMode, kMode) != 0)
        return binding::NewNone();

    const auto nStride = static_cast<int>(platform::BlockSize(nWidth, 4).value_or(0));
    // The bitmap wraps the caller's memory and copies nothing. Only a pointer arrives, so the
    // caller must guarantee the length: 2 x 3 pixels need 24 bytes.
    const BitmapLock lock =
        LockArgb(MakeBitmap(nWidth, nHeight, nStride, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pBuffer)),
                 ImageLockModeRead);
    PyRef spPixels = lock.IsLocked() ? NewUnwrittenString(lock.ByteCount()) : nullptr;
    // Unlike bad arguments, which answer plain None, a failure from here on answers a tuple of the
    // usual shape with None and zeros.
    if (!spPixels)
        return Py_BuildValue("Oiis", Py_None, 0, 0, "");
    WithoutInterpreterLock([&] { std::copy_n(lock.Bits(), lock.ByteCount(), BytesOf(spPixels)); });
    // "N" hands over the reference that release() gives up, while "O" above adds one to None.
    return Py_BuildValue("Niis", spPixels.release(), nWidth, nHeight, kMode);
}
