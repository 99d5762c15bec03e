// The two ways in which a JPEG file says that it holds a stereo pair.
#pragma once

#include "platform/formats/Source.h"

#include <vector>

namespace formats {

/// One JPEG picture of a multi-picture file.
struct MpoView
{
    UINT64 offset = 0; ///< from the start of the file
    UINT64 size = 0;
    DWORD typeCode = 0; ///< such as 0x020002 for a view of a stereo set
};

/// The pictures that the file's multi-picture index lists, in its order; none when there is no index, or no JPEG.
/// Each lies inside the file: one that begins outside is left out, and one that ends outside is cut.
Status ReadMpoIndex(const Source& source, std::vector<MpoView>& views) noexcept;

/// How the two views share the one picture of a JPS file.
struct JpsDescriptor
{
    enum class Layout
    {
        None, ///< no descriptor, or that of a single view
        SideBySide,
        OverUnder,
        Other,
    };

    Layout layout = Layout::None;
    bool leftFirst = false; ///< whether the left eye's view is the left or upper one
};

Status ReadJpsDescriptor(const Source& source, JpsDescriptor& descriptor) noexcept;

} // namespace formats
