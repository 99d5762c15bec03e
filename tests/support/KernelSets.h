// A fixture that runs a test on every instruction set of the imaging primitives.
#pragma once

#include "platform/primitives/kernels/Kernels.h"

#include <gtest/gtest.h>

namespace test {

// Suites derive from this and use TEST_P. The selection outlives the fixture, so the destructor
// puts back the last supported set for the tests that follow.
class OnEveryKernelSet : public testing::TestWithParam<const primitives::kernels::Kernels*>
{
protected:
    OnEveryKernelSet() { primitives::kernels::Select(*GetParam()); }
    ~OnEveryKernelSet() override { primitives::kernels::Select(*primitives::kernels::Supported().back()); }
};

} // namespace test

// The set's name becomes the test's suffix, so names must be unique and hold only characters that
// GoogleTest accepts.
#define RUN_ON_EVERY_KERNEL_SET(Suite)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        , Suite, testing::ValuesIn(primitives::kernels::Supported().begin(), primitives::kernels::Supported().end()),  \
        [](const auto& set) { return std::string(set.param->name); })
