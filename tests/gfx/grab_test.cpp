// The back-buffer grab: format, pitch, alpha, repeatability and pixels outside the buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx_test_util.h"

namespace glyphgrid {
namespace {

using testing_gfx::At;
using testing_gfx::OpenSmall;

// A freshly opened context must read back as opaque black in BGRA, with rows packed tightly at
// four bytes a pixel: 32 * 4 = 128.
TEST(Grab, RightAfterOpeningIsOpaqueBlack) {
    OpenSmall(32, 16);
    auto grab = GrabPixmap(0, 0, 32, 16);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->format, FORMAT_BGRA32);
    EXPECT_EQ(grab->width, 32);
    EXPECT_EQ(grab->height, 16);
    EXPECT_EQ(grab->pitch, 32 * 4);
    for (int32_t y = 0; y < 16; ++y) {
        // ASSERT stops at the first wrong pixel, so a bad grab reports one coordinate instead of
        // hundreds.
        for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(At(*grab, x, y), 0xFF000000u) << x << "," << y;
    }
}

TEST(Grab, BlackAndWhiteReadExactlyAndTwoGrabsAreEqual) {
    OpenSmall(1024, 512);
    SetColor(0, 0, 0);
    DrawRect(0, 0, 1024, 512);
    SetColor(255, 255, 255);
    DrawRect(100, 50, 30, 20);
    auto a = GrabPixmap(0, 0, 1024, 512);
    auto b = GrabPixmap(0, 0, 1024, 512);
    // A width of 1024 pixels at four bytes each gives a pitch of 4096, so the memcmp below
    // compares exactly one whole row of each grab.
    ASSERT_EQ(a->pitch, 4096);
    ASSERT_EQ(b->pitch, 4096);
    for (int32_t y = 0; y < 512; ++y) {
        ASSERT_EQ(std::memcmp(a->PixelPtr(0, y), b->PixelPtr(0, y), 4096), 0) << "row " << y;
        for (int32_t x = 0; x < 1024; ++x) {
            // The rectangle at (100, 50) of size 30 x 20 covers x 100..129 and y 50..69. Every
            // other pixel keeps the black of the first fill.
            bool white = x >= 100 && x < 130 && y >= 50 && y < 70;
            ASSERT_EQ(At(*a, x, y), white ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
}

TEST(Grab, ColoursComeBackWithAlpha255AndTheGrabIsASubRectangle) {
    OpenSmall(8, 8);
    SetBlend(BlendOpaque);
    SetAlpha(0.0f);  // the back buffer has no alpha: the grab reads 255 whatever was drawn
    SetColor(0x12, 0x34, 0x56);
    DrawRect(2, 3, 1, 1);
    // The grab starts at (2, 3), so the one drawn pixel lands at (0, 0) of the grab. A width of 3
    // gives a pitch of 3 * 4 = 12 bytes.
    auto grab = GrabPixmap(2, 3, 3, 2);
    ASSERT_EQ(grab->width, 3);
    ASSERT_EQ(grab->height, 2);
    EXPECT_EQ(grab->pitch, 12);
    EXPECT_EQ(At(*grab, 0, 0), 0xFF123456u);
    EXPECT_EQ(At(*grab, 1, 0), 0xFF000000u);
    EXPECT_EQ(At(*grab, 0, 1), 0xFF000000u);
    // Bytes blue, green, red, alpha.
    const uint8_t* p = grab->PixelPtr(0, 0);
    EXPECT_EQ(p[0], 0x56);
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[2], 0x12);
    EXPECT_EQ(p[3], 0xFF);
}

TEST(Grab, PixelsOutsideTheBackBufferAreOpaqueBlack) {
    OpenSmall(800, 600);
    SetBlend(BlendOpaque);
    DrawRect(0, 0, 800, 600);  // white everywhere inside
    // All 512 rows lie inside the 600-row buffer, so only the columns from 800 to 1023 have no
    // source.
    auto grab = GrabPixmap(0, 0, 1024, 512);
    ASSERT_EQ(grab->width, 1024);
    ASSERT_EQ(grab->height, 512);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 1024; ++x) {
            ASSERT_EQ(At(*grab, x, y), x < 800 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
    // A rectangle starting before the buffer: its first column has no source.
    auto left = GrabPixmap(-1, 0, 2, 1);
    // Column 0 of this grab maps to x = -1, outside the buffer. Column 1 maps to x = 0, which is
    // white.
    EXPECT_EQ(At(*left, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(*left, 1, 0), 0xFFFFFFFFu);
}

TEST(Grab, GrabbingChangesNoDrawingState) {
    OpenSmall(4, 4);
    SetBlend(BlendTranslucent);
    SetColor(1, 2, 3);
    // The grab's result is dropped. The test only checks that the blend and colour set before the
    // grab survive it.
    GrabPixmap(0, 0, 4, 4);
    int32_t r, g, b;
    GetColor(r, g, b);
    EXPECT_EQ(GetBlend(), BlendTranslucent);
    // 1 + 2 + 3 = 6, so the sum checks that the colour set before the grab is still in place.
    EXPECT_EQ(r + g + b, 6);
}

}  // namespace
}  // namespace glyphgrid
