// The portable kernels, and the choice among the sets.
#include "platform/primitives/kernels/KernelSet.h"

#include <atomic>

namespace primitives::kernels {
namespace {

constexpr Kernels kPortable = MakeKernelSet("Portable");

// While this is null, Active takes the last set of Supported.
std::atomic<const Kernels*> g_selected;

} // namespace

std::span<const Kernels* const> Supported() noexcept
{
#ifdef __x86_64__
    static constexpr const Kernels* kSets[] = {&kPortable, &kAvx2};
    // Without AVX2 the span ends after the first set, so its last entry is still one that the
    // processor runs.
    return {kSets, __builtin_cpu_supports("avx2") ? 2U : 1U};
#else
    static constexpr const Kernels* kSets[] = {&kPortable};
    return kSets;
#endif
}

const Kernels& Active() noexcept
{
    const Kernels* selected = g_selected;
    return selected ? *selected : *Supported().back();
}

void Select(const Kernels& kernels) noexcept
{
    // Only the address is kept, so the set must outlive its use.
    g_selected = &kernels;
}

} // namespace primitives::kernels
