// Measuring a font at a huge size must stay within bounded memory: glyphs that are only
// measured are never rasterised.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "font/freetype_font.h"
#include "font/image_font.h"
#include "font/reference_face.h"
#include "io/filesystem.h"

namespace glyphgrid {
namespace {

using testing::Floor64;
using testing::ReferenceFace;

constexpr rlim_t kAddressSpaceLimit = rlim_t{4} << 30;

// What the measuring child reports to the test.
struct ChildReport {
    int32_t height = 0;
    int32_t periodWidth = 0;
    int32_t spaceWidth = 0;
    int64_t widthSum = 0;
    int64_t peakKiB = 0;  // VmHWM: the child's peak resident size
};

// The peak resident size of this process in KiB, 0 when it cannot be read.
int64_t PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    }
    return 0;
}

ChildReport MeasureInChild(int32_t size) {
    int fds[2];
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork";
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
#ifndef __SANITIZE_ADDRESS__
        // Should measuring ever rasterise again, the child fails at a few gigabytes instead of
        // exhausting the machine. (The address sanitizer reserves terabytes of address space,
        // so the limit is left off under it.)
        const rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
#endif
        // Nothing may leave the child but _exit: an exception would run the remaining tests
        // in it.
        ChildReport report;
        try {
            StartFreeTypeFonts();
            const auto font = TImageFont::Load(SystemPathToText(testing::kDejaVuSans), size, 4);
            if (!font) _exit(2);
            SetCurrentFont(font);
            for (int32_t code = 32; code < 256; ++code) {
                report.widthSum += MeasureTextWidth(CharToText(code));
                report.height = MeasureTextHeight(CharToText(code));
            }
            report.periodWidth = MeasureTextWidth(".");
            report.spaceWidth = MeasureTextWidth(" ");
        } catch (...) {
            _exit(4);
        }
        report.peakKiB = PeakResidentKiB();
        const bool written = write(fds[1], &report, sizeof report) == sizeof report;
        _exit(written ? 0 : 3);
    }
    close(fds[1]);
    ChildReport report;
    const bool read_ok = read(fds[0], &report, sizeof report) == sizeof report;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_TRUE(read_ok);
    return report;
}

TEST(FontMemory, MeasuringAllCodesAtSize20000StaysUnderOneGigabyte) {
    const ChildReport report = MeasureInChild(20000);
    EXPECT_GT(report.peakKiB, 0);
    EXPECT_LT(report.peakKiB, 1024 * 1024) << "peak resident size " << report.peakKiB << " KiB";

    // The measures are the real ones: FreeType's line height, and the advances of two glyphs
    // small enough to render here (a period's bitmap at this size is a few megabytes).
    ReferenceFace ref(testing::kDejaVuSans, 20000);
    EXPECT_EQ(report.height, Floor64(ref.Metrics().height));
    const auto period = ref.Load(ref.GlyphOf('.'), FT_LOAD_RENDER);
    const auto space = ref.Load(ref.GlyphOf(' '), FT_LOAD_RENDER);
    ASSERT_EQ(period.error, 0);
    ASSERT_EQ(space.error, 0);
    EXPECT_EQ(report.periodWidth, Floor64(period.advance));
    EXPECT_EQ(report.spaceWidth, Floor64(space.advance));
    EXPECT_GT(report.widthSum, int64_t{200} * 5000);
}

}  // namespace
}  // namespace glyphgrid
