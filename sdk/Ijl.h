// The JPEG library "ijl20.dll": its four entry points, and the record that they work on.
#pragma once

#include "platform/win32/Types.h"

/// 0 to 2 are successes.
enum IJLERR : int
{
    IJL_OK = 0,
    IJL_INTERRUPT_OK = 1,
    IJL_ROI_OK = 2,
    IJL_MEMORY_ERROR = -5,
    IJL_INVALID_JPEG_PROPERTIES = -8,
    IJL_INVALID_FILENAME = -10,
    IJL_ERR_NOT_JPEG = -13, ///< the first of the errors of the stream
    IJL_ERR_DATA = -21,
    IJL_FILE_ERROR = -23, ///< the last of them
    IJL_BUFFER_TOO_SMALL = -28,
};

/// Each operation on a file has its twin on memory at the next number.
enum IJLIOTYPE : int
{
    IJL_JFILE_READPARAMS = 0,
    IJL_JBUFF_READPARAMS = 1,
    IJL_JFILE_READWHOLEIMAGE = 2,
    IJL_JBUFF_READWHOLEIMAGE = 3,
    IJL_JFILE_WRITEWHOLEIMAGE = 8,
    IJL_JBUFF_WRITEWHOLEIMAGE = 9,
    IJL_JFILE_READONEHALF = 14,
    IJL_JBUFF_READONEHALF = 15,
    IJL_JFILE_READONEQUARTER = 16,
    IJL_JBUFF_READONEQUARTER = 17,
    IJL_JFILE_READONEEIGHTH = 18,
    IJL_JBUFF_READONEEIGHTH = 19,
};

/// The file operation that reads a picture at 1/nDivisor of its size.
struct IJLReduction
{
    int nDivisor;
    IJLIOTYPE eFileType;
};

inline constexpr IJLReduction kIJLReductions[] = {
    {1, IJL_JFILE_READWHOLEIMAGE},
    {2, IJL_JFILE_READONEHALF},
    {4, IJL_JFILE_READONEQUARTER},
    {8, IJL_JFILE_READONEEIGHTH},
};

enum IJL_COLOR : int
{
    IJL_BGR = 2,
    IJL_YCBCR = 3,
    IJL_G = 4,
};

enum IJL_JPGSUBSAMPLING : int
{
    IJL_411 = 1, ///< colour planes of half the width and half the height
};

struct JPEG_CORE_PROPERTIES
{
    // The pixels: three channels in IJL_BGR, top row first. A reduced read writes exactly DIBWidth x DIBHeight,
    // which may be the JPEG's sides divided and rounded either way.
    BYTE* DIBBytes;
    int DIBWidth;
    int DIBHeight;
    int DIBPadBytes; ///< after each row
    int DIBChannels;
    IJL_COLOR DIBColor;

    // The JPEG, in a file or in memory.
    const wchar_t* JPGFile;
    BYTE* JPGBytes;
    UINT JPGSizeBytes; ///< a write leaves the JPEG's size here, also when the block was too small for it
    int JPGWidth;
    int JPGHeight;
    int JPGChannels; ///< 1 or 3; the library converts four-channel files itself
    IJL_COLOR JPGColor;
    IJL_JPGSUBSAMPLING JPGSubsampling;
    int jquality;
};

/// ijlInit and ijlFree.
using IJLRecordFunction = IJLERR(JPEG_CORE_PROPERTIES*);
/// ijlRead and ijlWrite.
using IJLTransferFunction = IJLERR(JPEG_CORE_PROPERTIES*, IJLIOTYPE);
