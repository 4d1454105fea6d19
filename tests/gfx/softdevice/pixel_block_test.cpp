// The software device's pixel blocks: every pixel holds the fill value and keeps what is
// written to it, whether the block comes from the heap or from a mapping of its own aligned to
// 2 MiB (the sizes around the thresholds are the ones whose slack is given back).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "gfx/softdevice/surface.h"

namespace glyphgrid::softdevice {
namespace {

struct BlockCase {
    const char* name;
    size_t count;              // pixels
    bool zeroInForks = false;  // a back buffer
    bool mapped = false;       // expected on a mapping of its own, on a 2 MiB boundary
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name << " (" << c.count << " pixels" << (c.zeroInForks ? ", zeroed in forks" : "")
        << ")";
}

constexpr size_t kMiB = size_t{1} << 20;

// Blocks from 2 MiB up to just under 4 MiB come from the heap unless forks must see them
// zeroed; from 4 MiB on, and a back buffer of 2 MiB or more, they are mapped on their own.
const BlockCase kBlockCases[] = {
    {"Empty", 0},
    {"OnePixel", 1},
    {"JustBelowTwoMiB", 2 * kMiB / 4 - 1},
    {"ExactlyTwoMiB", 2 * kMiB / 4},
    {"OnePixelOverTwoMiB", 2 * kMiB / 4 + 1},
    {"BackBufferJustBelowTwoMiB", 2 * kMiB / 4 - 1, true, false},
    {"BackBufferOfTwoMiB", 2 * kMiB / 4, true, true},
    {"BackBufferOnePixelOverTwoMiB", 2 * kMiB / 4 + 1, true, true},
    {"JustBelowFourMiB", 3 * kMiB / 4, false, false},
    {"FourMiB", 4 * kMiB / 4, false, true},
    {"SheetOf2048By2048", 2048 * 2048, false, true},
};

class PixelBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(PixelBlocks, HoldTheFillAndWhatIsWritten) {
    const BlockCase& c = GetParam();
    const uint32_t fill = 0xFF000000u;
    PixelBlock block(c.count, fill, c.zeroInForks);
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
    // Setting every pixel at once replaces all that was written.
    block.SetAll(0xFF102030u);
    size_t notSet = 0;
    for (size_t i = 0; i < c.count; ++i) notSet += readOnly.data()[i] != 0xFF102030u;
    EXPECT_EQ(notSet, 0u);
    // A block mapped on its own starts on a 2 MiB boundary, where a huge page can hold it.
    if (c.mapped) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels) % (2 * kMiB), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a forked copy of the process reads in a block of 2 MiB: a copy of the block, or zeros
// for a block made with zeroInForks; the process itself keeps its pixels either way. The child
// reports by its exit status: 0 all as expected, 1 a pixel differs.
void ExpectForkedCopyReads(bool zeroInForks) {
    const size_t count = 2 * kMiB / 4;
    const uint32_t fill = 0xFF000000u;
    PixelBlock block(count, fill, zeroInForks);
    block.data()[count - 1] = 0x12345678u;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint32_t* pixels = block.data();
        bool expected = true;
        for (size_t i = 0; i + 1 < count; ++i) expected &= pixels[i] == (zeroInForks ? 0 : fill);
        expected &= pixels[count - 1] == (zeroInForks ? 0 : 0x12345678u);
        // Writing in the copy must not show in this process.
        block.data()[0] = 7;
        _exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the forked copy read other pixels";
    EXPECT_EQ(block.data()[0], fill);
    EXPECT_EQ(block.data()[count - 1], 0x12345678u);
}

// This process's resident memory in bytes (the second field of /proc/self/statm, in pages).
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A block of 2 MiB whose pixels are not asked for takes no memory, however often it is set
// whole; a forked copy made before they are asked for reads the value set, even in a block
// whose pixels read as zeros in forks.
TEST(PixelBlockFork, AFillIsWrittenOnlyWhenThePixelsAreAskedFor) {
    const size_t count = 2 * kMiB / 4;
    const size_t before = ResidentBytes();
    PixelBlock block(count, 0xFF000000u, true);
    block.SetAll(0xFF445566u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool expected = true;
        for (size_t i = 0; i < count; ++i) expected &= block.data()[i] == 0xFF445566u;
        _exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the forked copy read other pixels";
    EXPECT_LT(ResidentBytes(), before + kMiB) << "the fill was written before it was needed";
    EXPECT_EQ(block.data()[count - 1], 0xFF445566u);
    EXPECT_GE(ResidentBytes(), before + 2 * kMiB - kMiB / 4);
}

TEST(PixelBlockFork, AForkedCopySharesTheBlock) {
    ExpectForkedCopyReads(false);
}

TEST(PixelBlockFork, AForkedCopyReadsZerosInABlockMadeSo) {
    ExpectForkedCopyReads(true);
}

}  // namespace
}  // namespace glyphgrid::softdevice
