// The enumerations and records of GDI+.
#pragma once

#include "platform/primitives/Pixels.h"

namespace Gdiplus {

enum Status : int
{
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

/// Bitmaps exist in the first three formats only; pictures stored in others are converted when they are read.
enum PixelFormat : int
{
    PixelFormat24bppRGB = 0x21808,
    PixelFormat32bppRGB = 0x22009,
    PixelFormat32bppARGB = 0x26200A,
    PixelFormatUndefined = 0,
    PixelFormat16bppARGB1555 = 0x61007,
    PixelFormat32bppPARGB = 0xE200B,
    PixelFormat48bppRGB = 0x10300C,
    PixelFormat64bppARGB = 0x34400D,
    PixelFormat64bppPARGB = 0x1C400E,
};

/// The two low bits count clockwise quarter turns; bit 2 adds a mirror from left to right after the turn.
enum RotateFlipType : int
{
    RotateNoneFlipNone = 0,
    Rotate90FlipNone = 1,
    Rotate180FlipNone = 2,
    Rotate270FlipNone = 3,
    RotateNoneFlipX = 4,
    Rotate90FlipX = 5,
    Rotate180FlipX = 6,
    Rotate270FlipX = 7,
};

enum ImageType
{
    ImageTypeUnknown = 0,
    ImageTypeBitmap = 1,
};

enum SmoothingMode
{
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
};

enum InterpolationMode
{
    InterpolationModeDefault = 0,
    InterpolationModeHighQuality = 2,
    InterpolationModeHighQualityBicubic = 7,
};

enum CompositingMode
{
    CompositingModeSourceOver = 0,
    CompositingModeSourceCopy = 1,
};

inline constexpr UINT ImageLockModeRead = 1;
inline constexpr UINT ImageLockModeWrite = 2;
/// The lock uses the Scan0 and Stride that the caller put into the BitmapData.
inline constexpr UINT ImageLockModeUserInputBuf = 4;

using Rect = primitives::Rect;

/// Alpha in bits 24 to 31, then red, green and blue.
using ARGB = DWORD;

struct BitmapData
{
    UINT Width;
    UINT Height;
    int Stride;
    Gdiplus::PixelFormat PixelFormat;
    void* Scan0;
    ULONG_PTR Reserved;
};

using PROPID = ULONG;

inline constexpr WORD PropertyTagTypeByte = 1;
inline constexpr WORD PropertyTagTypeASCII = 2;
inline constexpr WORD PropertyTagTypeShort = 3;
inline constexpr WORD PropertyTagTypeLong = 4;
inline constexpr WORD PropertyTagTypeRational = 5;
inline constexpr WORD PropertyTagTypeUndefined = 7;
inline constexpr WORD PropertyTagTypeSLONG = 9;
inline constexpr WORD PropertyTagTypeSRational = 10;

struct PropertyItem
{
    PROPID id;
    ULONG length; ///< of the value, in bytes
    WORD type;
    const void* value;
};

struct ImageCodecInfo
{
    CLSID Clsid;
    const wchar_t* MimeType;
};

/// JPEG quality, one long from 0 to 100; without it the quality is 75.
inline constexpr GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
inline constexpr ULONG EncoderParameterValueTypeLong = 4;

struct EncoderParameter
{
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    const void* Value;
};

struct EncoderParameters
{
    UINT Count;
    EncoderParameter Parameter[1];
};

struct GdiplusStartupInput
{
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

} // namespace Gdiplus
