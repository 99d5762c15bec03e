// All kernels, for the instruction set of the file that includes this one.
#pragma once

#include "platform/primitives/kernels/BlurKernels.h"
#include "platform/primitives/kernels/MoveKernels.h"
#include "platform/primitives/kernels/ResampleKernels.h"

namespace primitives::kernels {

extern const Kernels kAvx2;

static constexpr Kernels MakeKernelSet(const char* name)
{
    return {name,       CopyRow,  ReverseRow, Transpose,   PremultiplyRow, SumRows,
            SumColumns, SumLines, StoreSums,  ClearHidden, BlurRow};
}

} // namespace primitives::kernels
