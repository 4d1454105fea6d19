// The software device's pixel blocks: every pixel holds the fill value and keeps what is
// written to it, whether the block comes from operator new or from a mapping of its own
// aligned to 2 MiB (the sizes around that threshold are the ones whose slack is given back).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "gfx/softdevice/surface.h"

namespace glyphgrid::softdevice {
namespace {

struct BlockCase {
    const char* name;
    size_t count;  // pixels
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name << " (" << c.count << " pixels)";
}

constexpr size_t kMiB = size_t{1} << 20;

const BlockCase kBlockCases[] = {
    {"Empty", 0},
    {"OnePixel", 1},
    {"JustBelowTwoMiB", 2 * kMiB / 4 - 1},
    {"ExactlyTwoMiB", 2 * kMiB / 4},
    {"OnePixelOverTwoMiB", 2 * kMiB / 4 + 1},
    {"SheetOf2048By2048", 2048 * 2048},
};

class PixelBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(PixelBlocks, HoldTheFillAndWhatIsWritten) {
    const BlockCase& c = GetParam();
    const uint32_t fill = 0xFF000000u;
    PixelBlock block(c.count, fill);
    uint32_t* pixels = block.data();
    ASSERT_NE(pixels, nullptr);
    size_t unfilled = 0;
    for (size_t i = 0; i < c.count; ++i) unfilled += pixels[i] != fill;
    EXPECT_EQ(unfilled, 0u);
    // Each pixel takes a value of its own (its index), and every one reads back: a block
    // shorter than asked for, or given back in part, would fault or read wrong here.
    for (size_t i = 0; i < c.count; ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    size_t wrong = 0;
    const PixelBlock& readOnly = block;
    for (size_t i = 0; i < c.count; ++i) {
        wrong += readOnly.data()[i] != static_cast<uint32_t>(i * 2654435761u);
    }
    EXPECT_EQ(wrong, 0u);
    // Blocks of 2 MiB and more start on a 2 MiB boundary, where a huge page can hold them.
    if (c.count * sizeof(uint32_t) >= 2 * kMiB) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels) % (2 * kMiB), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid::softdevice
