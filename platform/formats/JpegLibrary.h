// What the users of libjpeg-turbo share.
#pragma once

#include "platform/formats/Failure.h"
#include "platform/primitives/Pixels.h"

#include <cstdio>

#define XMD_H // tells the library that INT32 is defined already
#include <jpeglib.h>
// After jpeglib.h, whose configuration it depends on.
#include <jerror.h>

namespace formats {

/// Keeps the library silent and leads its errors into the trap.
struct JpegErrors : jpeg_error_mgr
{
    JpegErrors()
    {
        jpeg_std_error(this);
        emit_message = [](j_common_ptr, int) {};
        error_exit = [](j_common_ptr info) {
            const int code = info->err->msg_code;
            const bool memory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
            static_cast<JpegErrors*>(info->err)->trap.Leave(memory ? Status::OutOfMemory : Status::Corrupt);
        };
    }

    ErrorTrap trap;
};

/// A compression or decompression object that is destroyed by scope, whether or not it was ever created.
template <class Info>
struct JpegObject : Info
{
    explicit JpegObject(JpegErrors& errors) : Info{} { this->err = &errors; }
    JpegObject(const JpegObject&) = delete;
    ~JpegObject() { jpeg_destroy(reinterpret_cast<j_common_ptr>(this)); }
};

/// The fourth byte is written as 255 and never read.
constexpr J_COLOR_SPACE ColourSpaceOf(primitives::Layout layout)
{
    return layout == primitives::Layout::Bgr24 ? JCS_EXT_BGR : JCS_EXT_BGRA;
}

} // namespace formats
