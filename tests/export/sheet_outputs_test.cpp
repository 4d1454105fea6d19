// The two images of a sheet encoded from the back buffer: every pixel of both, whether the
// grab is one band or many, for the grid's RGBA images and the engine pages' grey-and-alpha
// ones.
#include "export/sheet_outputs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx/draw.h"
#include "gfx/draw_driver.h"
#include "gfx/graphics.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::Image;
using testing::ReadPng;
using testing::TempFolder;

constexpr int32_t kBlock = 512;

// The intensity drawn at (x, y): it changes from row to row and from one block of columns to
// the next, so a row taken from the wrong band or the wrong place shows.
int Drawn(int32_t x, int32_t y) {
    return (y * 7 + (x / kBlock) * 29) & 255;
}

// The pixels of an image that are not (white ? 255 : v, same, same, v) for the drawn v.
int64_t Mismatches(const Image& image, int32_t width, int32_t height, bool white) {
    if (image.width != width || image.height != height) return -1;
    int64_t wrong = 0;
    const unsigned char* p = image.rgba.data();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const int v = Drawn(x, y);
            const int colour = white ? 255 : v;
            wrong += p[0] != colour || p[1] != colour || p[2] != colour || p[3] != v;
        }
    }
    return wrong;
}

TEST(SheetImages, EveryPixelOfBothImagesComesFromItsPixelOfTheBackBuffer) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    StartGraphicsModules();
    struct Case {
        int32_t width, height;
        bool page;        // EncodePageImages, else EncodeSheetImages
        bool sideBySide;  // the two images on two threads, else one after the other
    };
    // 8192 x 2600 is six bands of the grab, more than are ever held at once; a page of
    // 256 x 128 is too small for a second thread, asked for or not.
    const Case cases[] = {{1024, 512, false, true},   {8192, 2600, false, true},
                          {8192, 2600, true, true},   {1024, 512, false, false},
                          {8192, 2600, false, false}, {8192, 2600, true, false},
                          {256, 128, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.page ? " page" : " sheet") + (c.sideBySide ? " side by side" : " in turn"));
        ASSERT_NE(OpenGraphics(c.width, c.height, 0, 0, 0), nullptr);
        SetBlend(BlendOpaque);
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; x += kBlock) {
                const int v = Drawn(x, y);
                SetColor(v, v, v);
                DrawRect(static_cast<float>(x), static_cast<float>(y), kBlock, 1);
            }
        }
        TempFolder folder;
        const std::string base = (folder.Path() / "Sheet").string();
        PendingOutput white(Text::FromLatin1(base + "_White.png"));
        PendingOutput aliased(Text::FromLatin1(base + "_Aliased.png"));
        if (c.page) {
            EncodePageImages(c.width, c.height, white, &aliased, -1, nullptr, c.sideBySide);
        } else {
            EncodeSheetImages(c.width, c.height, white, aliased, {}, nullptr, -1, c.sideBySide);
        }
        ASSERT_TRUE(CommitSheetOutputs({&white, &aliased}));
        Image whiteImage, aliasedImage;
        ASSERT_TRUE(ReadPng(base + "_White.png", whiteImage));
        ASSERT_TRUE(ReadPng(base + "_Aliased.png", aliasedImage));
        EXPECT_EQ(Mismatches(whiteImage, c.width, c.height, true), 0);
        EXPECT_EQ(Mismatches(aliasedImage, c.width, c.height, false), 0);
        CloseOpenedGraphics();
    }
}

}  // namespace
}  // namespace glyphgrid
