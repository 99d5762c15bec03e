// The kernels, compiled for AVX2.
#include "platform/primitives/kernels/KernelSet.h"

constinit const primitives::kernels::Kernels primitives::kernels::kAvx2 = MakeKernelSet("Avx2");
