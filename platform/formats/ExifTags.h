// What the reader and the writer of metadata know about single tags.
#pragma once

#include "platform/win32/Types.h"

#include <array>

namespace formats {

inline constexpr WORD kTagXResolution = 0x011A;
inline constexpr WORD kTagYResolution = 0x011B;
inline constexpr WORD kTagResolutionUnit = 0x0128;
inline constexpr WORD kTagSubDirectories = 0x014A;
inline constexpr WORD kTagThumbnailOffset = 0x0201;
inline constexpr WORD kTagThumbnailLength = 0x0202;
inline constexpr WORD kTagXmpPacket = 0x02BC;
inline constexpr WORD kTagThumbnailData = 0x501B;
inline constexpr WORD kTagExifDirectory = 0x8769;
inline constexpr WORD kTagProfile = 0x8773;
inline constexpr WORD kTagGpsDirectory = 0x8825;
inline constexpr WORD kTagMakerNote = 0x927C;
inline constexpr WORD kTagInteropDirectory = 0xA005;

inline constexpr std::array kDirectoryPointers{kTagSubDirectories, kTagExifDirectory, kTagGpsDirectory,
                                               kTagInteropDirectory};

/// The tags of the thumbnail's directory that have an id, in the order of those ids.
inline constexpr DWORD kFirstThumbnailId = 0x5020;
inline constexpr std::array<WORD, 28> kThumbnailTags{
    0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x010E, 0x010F, 0x0110, 0x0111, 0x0112, 0x0115, 0x0116, 0x0117, 0x011A,
    0x011B, 0x011C, 0x0128, 0x012D, 0x0131, 0x0132, 0x013B, 0x013E, 0x013F, 0x0211, 0x0212, 0x0213, 0x0214, 0x8298};

} // namespace formats
