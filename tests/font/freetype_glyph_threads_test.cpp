// Glyphs rendered ahead on threads, each with a face of its own, come out exactly as the same
// glyphs rendered one by one when asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "font/freetype_face.h"
#include "font/freetype_font.h"
#include "image/pixmap.h"
#include "io/filesystem.h"
#include "support/sheet_run.h"

namespace glyphgrid {
namespace {

constexpr int32_t kSmoothSdf = FontStyleSmooth | FontStyleSdf;

struct ThreadCase {
    const char* name;
    std::string path;
    int32_t size;
    int32_t spread;
    int32_t threads;
    int32_t visible;  // the side of the visible area around the pen; 0 for none
};

void PrintTo(const ThreadCase& c, std::ostream* out) {
    *out << c.name;
}

// What a sheet reads of a glyph: its advance, its rectangle, whether its pixels were withheld,
// and its pixels row by row.
struct GlyphFacts {
    float advance = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool withheld = false;
    std::vector<uint8_t> bytes;
    friend bool operator==(const GlyphFacts&, const GlyphFacts&) = default;
};

GlyphFacts FactsOf(TGlyph& glyph) {
    GlyphFacts facts;
    facts.advance = glyph.Advance();
    glyph.GetRect(facts.x, facts.y, facts.w, facts.h);
    facts.withheld = glyph.PixelsWithheld();
    if (const std::shared_ptr<TPixmap> pixmap = glyph.Pixels()) {
        for (int32_t row = 0; row < pixmap->height; ++row) {
            const uint8_t* line = pixmap->PixelPtr(0, row);
            facts.bytes.insert(facts.bytes.end(), line, line + pixmap->width);
        }
    }
    return facts;
}

std::shared_ptr<TFreeTypeFont> Open(const ThreadCase& c) {
    auto font = TFreeTypeFont::Load(SystemPathToText(c.path), c.size, kSmoothSdf, c.spread);
    if (font && c.visible > 0) font->SetVisibleArea(-c.visible, -c.visible, c.visible, c.visible);
    return font;
}

class GlyphThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(GlyphThreads, RenderEveryGlyphAsOneByOne) {
    const ThreadCase& c = GetParam();
    if (!std::filesystem::exists(c.path)) GTEST_SKIP() << c.path << " is not installed";
    const std::shared_ptr<TFreeTypeFont> alone = Open(c);
    const std::shared_ptr<TFreeTypeFont> ahead = Open(c);
    ASSERT_TRUE(alone && ahead);
    std::vector<int32_t> indices;
    for (int32_t code = 32; code < 0x180; ++code) {
        const int32_t index = ahead->CharToGlyph(code);
        if (index >= 0) indices.push_back(index);
    }
    // Asked twice: a glyph is rendered once, by one thread.
    indices.push_back(indices.front());
    ASSERT_GT(indices.size(), 90u);
    ahead->RenderGlyphs(indices, c.threads);
    int32_t withheld = 0;
    for (const int32_t index : indices) {
        const std::shared_ptr<TGlyph> glyph = ahead->LoadGlyph(index);
        EXPECT_TRUE(static_cast<TFreeTypeGlyph&>(*glyph).Rendered()) << "glyph " << index;
        const GlyphFacts threaded = FactsOf(*glyph);
        EXPECT_EQ(threaded, FactsOf(*alone->LoadGlyph(index))) << "glyph " << index;
        if (threaded.withheld) ++withheld;
        // Let go and made again, the glyph is rendered from the font's own face.
        glyph->ReleasePixels();
        EXPECT_EQ(FactsOf(*glyph), threaded) << "glyph " << index << " made again";
    }
    if (c.visible > 0) {
        EXPECT_GT(withheld, 0) << "the small area withholds large fields";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, GlyphThreads,
    ::testing::Values(ThreadCase{"SansTwoThreads", testing::kDejaVuSans, 20, 4, 2, 0},
                      ThreadCase{"SerifFourThreads", testing::kLiberationSerif, 20, 4, 4, 0},
                      ThreadCase{"MonoWithheldFields", testing::kDejaVuMono, 48, 16, 3, 40},
                      ThreadCase{"BitmapStrike", "/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz",
                                 20, 4, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Coverage glyphs cost too little to gain from threads: they are left to render when asked.
TEST(GlyphThreads, LeaveCoverageGlyphsToBeRenderedWhenAskedFor) {
    const auto font =
        TFreeTypeFont::Load(SystemPathToText(testing::kDejaVuSans), 24, FontStyleSmooth);
    ASSERT_TRUE(font);
    const int32_t index = font->CharToGlyph('A');
    font->RenderGlyphs({index}, 4);
    EXPECT_FALSE(static_cast<TFreeTypeGlyph&>(*font->LoadGlyph(index)).Rendered());
}

// Every item is worked on once, and a thread's exception reaches the caller.
TEST(ForEachOnOwnFaces, WorksOnEveryItemOnceAndPassesOnAnException) {
    const auto font = TFreeTypeFont::Load(SystemPathToText(testing::kDejaVuSans), 16, kSmoothSdf);
    ASSERT_TRUE(font);
    std::vector<std::atomic<int>> visits(200);
    const auto count = [&visits](const std::shared_ptr<TFreeTypeFace>& face, size_t i) {
        ASSERT_NE(face->face, nullptr);
        ++visits[i];
    };
    const std::shared_ptr<TFreeTypeFace> face = font->FaceSource();
    ForEachOnOwnFaces(face, visits.size(), 3, count);
    for (size_t i = 0; i < visits.size(); ++i) EXPECT_EQ(visits[i].load(), 1) << "item " << i;

    const auto fail = [](const std::shared_ptr<TFreeTypeFace>&, size_t i) {
        if (i == 57) throw std::runtime_error("item 57");
    };
    EXPECT_THROW(ForEachOnOwnFaces(face, 100, 3, fail), std::runtime_error);
}

}  // namespace
}  // namespace glyphgrid
