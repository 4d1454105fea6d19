// The preview image: glyph boxes from synthetic pages placed at pen + offset, kerning, "over"
// blending, wrapping, skipped characters, several pages and distance fields.
#include "export/preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glyphgrid {
namespace {

constexpr int32_t M = kPreviewMargin;
constexpr int32_t kLineHeight = 12;
constexpr int32_t kBase = 9;

// Glyph shapes: '#' is full coverage.
using Mask = std::vector<std::string>;
const Mask kMaskA = {"#.#", "###", "#.#", ".#."};
const Mask kMaskB = {"##", "#.", "##"};
const Mask kMaskD = {"###", "..#", "#.#", "###"};
const Mask kDot = {"#"};

// The records of page 0: 'A' from (1, 1), 'B' from (8, 2), and a blank space.
constexpr BmfontChar kA{65, 1, 1, 3, 4, 1, 2, 5};
constexpr BmfontChar kB{66, 8, 2, 2, 3, 0, 4, 4};
constexpr BmfontChar kSpace{32, 0, 0, 0, 0, 0, 0, 3};

int32_t PixelValue(int32_t format, int32_t coverage) {
    // A grey page's level is its coverage; a 32-bit page's colour bytes must not matter.
    const uint32_t colour =
        format == FORMAT_GREY8 ? static_cast<uint32_t>(coverage) * 0x010101u : 0x3366AAu;
    return static_cast<int32_t>(static_cast<uint32_t>(coverage) << 24 | colour);
}

std::shared_ptr<TPixmap> BlankPage(int32_t format, int32_t w = 16, int32_t h = 8) {
    auto page = TPixmap::Create(w, h, format, 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) page->WritePixel(x, y, PixelValue(format, 0));
    }
    return page;
}

void DrawMask(TPixmap& page, const Mask& mask, int32_t x, int32_t y) {
    for (size_t r = 0; r < mask.size(); ++r) {
        for (size_t c = 0; c < mask[r].size(); ++c) {
            if (mask[r][c] == '#') {
                page.WritePixel(x + static_cast<int32_t>(c), y + static_cast<int32_t>(r),
                                PixelValue(page.format, 255));
            }
        }
    }
}

std::shared_ptr<TPixmap> PageAB() {
    auto page = BlankPage(FORMAT_ALPHA8);
    DrawMask(*page, kMaskA, kA.x, kA.y);
    DrawMask(*page, kMaskB, kB.x, kB.y);
    return page;
}

BmfontDescriptor FontAB() {
    BmfontDescriptor font;
    font.lineHeight = kLineHeight;
    font.base = kBase;
    font.scaleW = 16;
    font.scaleH = 8;
    font.pageFiles = {"page0.png"};
    font.chars = {kSpace, kA, kB};
    return font;
}

// A glyph's shape where the pen at x on the given line puts it, in image pixels.
struct Stamp {
    const Mask* mask;
    int32_t left;
    int32_t top;
};

Stamp At(const BmfontChar& c, const Mask& mask, int32_t pen, int32_t line) {
    return {&mask, M + pen + c.xoffset, M + line * kLineHeight + c.yoffset};
}

int32_t Grey(const TPixmap& image, int32_t x, int32_t y) {
    return image.ReadPixel(x, y) & 0xFF;
}

// Every pixel of the image is ink where a stamp has '#', otherwise the baseline grey on the
// baseline rows of the lines (within the margins) and the paper elsewhere.
::testing::AssertionResult ShowsExactly(const TPixmap& image, int32_t lines,
                                        const std::vector<Stamp>& stamps) {
    if (image.format != FORMAT_RGB24) return ::testing::AssertionFailure() << "not RGB24";
    int32_t wrong = 0;
    ::testing::Message first;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            bool ink = false;
            for (const Stamp& s : stamps) {
                const int32_t r = y - s.top;
                const int32_t c = x - s.left;
                if (r >= 0 && r < static_cast<int32_t>(s.mask->size()) && c >= 0 &&
                    c < static_cast<int32_t>((*s.mask)[r].size()) && (*s.mask)[r][c] == '#') {
                    ink = true;
                }
            }
            const bool baseline = (y - M - kBase) % kLineHeight == 0 && y >= M + kBase &&
                                  (y - M - kBase) / kLineHeight < lines && x >= M &&
                                  x < image.width - M;
            const int32_t want = ink ? kPreviewInk : baseline ? kPreviewBaseline : kPreviewPaper;
            const auto v = static_cast<uint32_t>(image.ReadPixel(x, y));
            const uint32_t wantValue = 0xFF000000u | static_cast<uint32_t>(want) * 0x010101u;
            if (v != wantValue) {
                if (wrong++ == 0) {
                    first << "(" << x << ", " << y << ") is " << (v & 0xFF) << ", not " << want;
                }
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; first " << first;
}

TEST(ComposePreviewTest, GlyphsSitAtThePenPlusTheirOffsets) {
    const auto image = ComposePreview(FontAB(), {PageAB()}, U"AB", 200);
    // B's pen follows A's advance; the line reaches B's advance, 5 + 4.
    EXPECT_EQ(image->width, 2 * M + 9);
    EXPECT_EQ(image->height, 2 * M + kLineHeight);
    EXPECT_TRUE(ShowsExactly(*image, 1, {At(kA, kMaskA, 0, 0), At(kB, kMaskB, 5, 0)}));
}

TEST(ComposePreviewTest, KerningOfThePairMovesTheNextGlyph) {
    for (const int32_t amount : {-3, 0, 2}) {
        SCOPED_TRACE(amount);
        BmfontDescriptor font = FontAB();
        // The reversed pair must not apply to "AB".
        font.kernings = {{66, 65, 7}, {65, 66, amount}};
        const auto image = ComposePreview(font, {PageAB()}, U"AB", 200);
        EXPECT_TRUE(ShowsExactly(*image, 1, {At(kA, kMaskA, 0, 0), At(kB, kMaskB, 5 + amount, 0)}));
    }
}

TEST(ComposePreviewTest, OverlappingBoxesBlendOver) {
    // A 4 x 4 box of coverage 128 advancing by 2: "OO" covers columns 2 and 3 twice. The
    // baseline runs through the boxes' third row.
    auto page = TPixmap::Create(4, 4, FORMAT_ALPHA8, 4);
    page->ClearPixels(static_cast<int32_t>(128u << 24));
    BmfontDescriptor font;
    font.lineHeight = 10;
    font.base = 2;
    font.chars = {{79, 0, 0, 4, 4, 0, 0, 2}};
    const auto image = ComposePreview(font, {page}, U"OO", 200);
    ASSERT_EQ(image->width, 2 * M + 6);

    const double a = 128.0 / 255.0;
    const auto over = [&](int32_t under, double coverage) {
        return under - (under - kPreviewInk) * coverage;
    };
    for (const int32_t row : {0, 2}) {
        const int32_t under = row == 2 ? kPreviewBaseline : kPreviewPaper;
        const int32_t y = M + row;
        SCOPED_TRACE(row);
        EXPECT_NEAR(Grey(*image, M + 1, y), over(under, a), 1.0);
        EXPECT_NEAR(Grey(*image, M + 2, y), over(under, 1 - (1 - a) * (1 - a)), 2.0);
        EXPECT_NEAR(Grey(*image, M + 3, y), over(under, 1 - (1 - a) * (1 - a)), 2.0);
        EXPECT_NEAR(Grey(*image, M + 5, y), over(under, a), 1.0);
    }
    EXPECT_EQ(Grey(*image, M + 1, M + 4), kPreviewPaper) << "below the boxes";
}

// The pens of a line's glyphs, in order; 'A' and 'B' only.
struct WrapCase {
    std::u32string text;
    int32_t maxWidth;
    std::vector<std::vector<std::pair<char32_t, int32_t>>> lines;
};

std::vector<Stamp> StampsOf(const WrapCase& test) {
    std::vector<Stamp> stamps;
    for (size_t line = 0; line < test.lines.size(); ++line) {
        for (const auto& [c, pen] : test.lines[line]) {
            stamps.push_back(c == U'A' ? At(kA, kMaskA, pen, static_cast<int32_t>(line))
                                       : At(kB, kMaskB, pen, static_cast<int32_t>(line)));
        }
    }
    return stamps;
}

TEST(ComposePreviewTest, TextWrapsToTheWidth) {
    // "AB AB" reaches 21 pixels, "AB" 9, "ABA" 14.
    const std::vector<WrapCase> cases = {
        {U"AB AB AB",
         2 * M + 21,
         {{{'A', 0}, {'B', 5}, {'A', 12}, {'B', 17}}, {{'A', 0}, {'B', 5}}}},
        {U"AB AB AB",
         2 * M + 20,
         {{{'A', 0}, {'B', 5}}, {{'A', 0}, {'B', 5}}, {{'A', 0}, {'B', 5}}}},
        {U"AB  AB", 2 * M + 12, {{{'A', 0}, {'B', 5}}, {{'A', 0}, {'B', 5}}}},
        {U"ABABAB", 2 * M + 14, {{{'A', 0}, {'B', 5}, {'A', 9}}, {{'B', 0}, {'A', 4}, {'B', 9}}}},
        {U"AB ABAB",
         2 * M + 12,
         {{{'A', 0}, {'B', 5}}, {{'A', 0}, {'B', 5}}, {{'A', 0}, {'B', 5}}}},
    };
    for (const WrapCase& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.maxWidth << " " << test.lines.size());
        const auto image = ComposePreview(FontAB(), {PageAB()}, test.text, test.maxWidth);
        EXPECT_LE(image->width, test.maxWidth);
        EXPECT_EQ(image->height, 2 * M + static_cast<int32_t>(test.lines.size()) * kLineHeight);
        EXPECT_TRUE(ShowsExactly(*image, static_cast<int32_t>(test.lines.size()), StampsOf(test)));
    }
}

TEST(ComposePreviewTest, GlyphWiderThanTheWidthStandsAlone) {
    const auto image = ComposePreview(FontAB(), {PageAB()}, U"AB", 2 * M + 1);
    EXPECT_EQ(image->width, 2 * M + 5);
    EXPECT_TRUE(ShowsExactly(*image, 2, {At(kA, kMaskA, 0, 0), At(kB, kMaskB, 0, 1)}));
}

TEST(ComposePreviewTest, LineBreaksAndCharactersWithoutRecordsOrPages) {
    BmfontDescriptor font = FontAB();
    // 'C' has a record on a page that was not given, 'E' on a null page; 'x' has none.
    font.chars.push_back({67, 1, 1, 3, 4, 0, 0, 6, 7});
    font.chars.push_back({69, 1, 1, 3, 4, 0, 0, 2, 1});
    const auto image = ComposePreview(font, {PageAB(), nullptr}, U"AxB\nCAE\n\nB", 200);
    EXPECT_EQ(image->height, 2 * M + 4 * kLineHeight);
    EXPECT_TRUE(ShowsExactly(
        *image, 4,
        {At(kA, kMaskA, 0, 0), At(kB, kMaskB, 5, 0), At(kA, kMaskA, 6, 1), At(kB, kMaskB, 0, 3)}));
}

TEST(ComposePreviewTest, BoxesPastThePageOrTheImageAreCut) {
    auto page = PageAB();
    const Mask square = {"##", "##"};
    DrawMask(*page, square, 14, 0);
    DrawMask(*page, kDot, 0, 6);
    BmfontDescriptor font = FontAB();
    // 'I' reaches one pixel left of the image, 'G' two columns past the page's right edge,
    // 'H' lies wholly above and left of the image, 'J' starts two columns left of the page.
    const BmfontChar i{73, kA.x, kA.y, 3, 4, -M - 1, 0, 5};
    font.chars.push_back(i);
    font.chars.push_back({71, 14, 0, 5, 2, 0, 0, 6});
    font.chars.push_back({72, kA.x, kA.y, 3, 4, -20, -20, 5});
    font.chars.push_back({74, -2, 6, 3, 1, 0, 0, 3});
    const auto image = ComposePreview(font, {page}, U"IGHJ", 200);
    EXPECT_TRUE(
        ShowsExactly(*image, 1, {At(i, kMaskA, 0, 0), {&square, M + 5, M}, {&kDot, M + 18, M}}));
}

TEST(ComposePreviewTest, GlyphsComeFromTheirOwnPage) {
    // 'D' takes the same box as 'A', on page 1; what it shows is page 1's shape there.
    const BmfontChar d{68, kA.x, kA.y, 3, 4, 0, 1, 4, 1};
    for (const int32_t format : {FORMAT_ALPHA8, FORMAT_GREY8, FORMAT_BGRA32, FORMAT_RGBA32}) {
        SCOPED_TRACE(format);
        auto page1 = BlankPage(format);
        DrawMask(*page1, kMaskD, d.x, d.y);
        BmfontDescriptor font = FontAB();
        font.chars.push_back(d);
        const auto image = ComposePreview(font, {PageAB(), page1}, U"ADB", 200);
        EXPECT_TRUE(ShowsExactly(
            *image, 1, {At(kA, kMaskA, 0, 0), At(d, kMaskD, 5, 0), At(kB, kMaskB, 9, 0)}));
    }
    // A page without coverage draws nothing; the pen still moves.
    BmfontDescriptor font = FontAB();
    font.chars.push_back(d);
    const auto image = ComposePreview(font, {PageAB(), BlankPage(FORMAT_RGB24)}, U"DA", 200);
    EXPECT_TRUE(ShowsExactly(*image, 1, {At(kA, kMaskA, 4, 0)}));
}

TEST(ComposePreviewTest, DistanceFieldsShowTheOutline) {
    // One row of distances; with a range of 16, 16 steps of the byte are one pixel.
    const std::vector<int32_t> row = {0, 112, 120, 128, 132, 136, 144, 192, 255};
    auto page = TPixmap::Create(static_cast<int32_t>(row.size()), 1, FORMAT_ALPHA8, 4);
    for (size_t i = 0; i < row.size(); ++i) {
        page->WritePixel(static_cast<int32_t>(i), 0,
                         static_cast<int32_t>(static_cast<uint32_t>(row[i]) << 24));
    }
    BmfontDescriptor font;
    font.lineHeight = 4;
    font.base = 3;
    font.chars = {{70, 0, 0, static_cast<int32_t>(row.size()), 1, 0, 0, 9}};
    const auto grey = [&](int32_t range, int32_t i) {
        font.distanceRange = range;
        return Grey(*ComposePreview(font, {page}, U"F", 200), M + i, M);
    };

    // Half a pixel or more outside is paper, half a pixel or more inside is ink, the outline
    // is half way, and the shade darkens inwards.
    for (const int32_t i : {0, 1, 2}) EXPECT_EQ(grey(16, i), kPreviewPaper) << row[i];
    for (const int32_t i : {5, 6, 7, 8}) EXPECT_EQ(grey(16, i), kPreviewInk) << row[i];
    EXPECT_NEAR(grey(16, 3), (kPreviewPaper + kPreviewInk) / 2.0, 1.0);
    EXPECT_LT(grey(16, 4), grey(16, 3));
    EXPECT_GT(grey(16, 4), kPreviewInk);
    // A smaller range makes a byte step a shorter distance: 144 is only a quarter pixel in.
    EXPECT_GT(grey(4, 6), kPreviewInk);
    EXPECT_EQ(grey(4, 7), kPreviewInk);
    // Without a range the byte is coverage.
    EXPECT_NEAR(grey(0, 6), kPreviewPaper - (kPreviewPaper - kPreviewInk) * 144 / 255.0, 1.0);
    EXPECT_NEAR(grey(0, 1), kPreviewPaper - (kPreviewPaper - kPreviewInk) * 112 / 255.0, 1.0);
}

TEST(ComposePreviewTest, SampleShowsEveryCharacterInIdOrder) {
    BmfontDescriptor font = FontAB();
    font.chars = {kB, kA};
    const auto one = ComposePreview(font, {PageAB()}, U"", 200);
    EXPECT_TRUE(ShowsExactly(*one, 1, {At(kA, kMaskA, 0, 0), At(kB, kMaskB, 5, 0)}));
    // The sample breaks between characters.
    const auto two = ComposePreview(font, {PageAB()}, U"", 2 * M + 6);
    EXPECT_TRUE(ShowsExactly(*two, 2, {At(kA, kMaskA, 0, 0), At(kB, kMaskB, 0, 1)}));
}

TEST(ComposePreviewTest, SampleOpensWithAPangramOnlyWhenTheFontHasItsLetters) {
    // Every printable ASCII character as a 1 x 1 box advancing by 2, from pixel (id - 32, 0),
    // where only 'T' is lit.
    auto page = BlankPage(FORMAT_ALPHA8, 96, 1);
    page->WritePixel('T' - 32, 0, static_cast<int32_t>(255u << 24));
    BmfontDescriptor font;
    font.lineHeight = kLineHeight;
    font.base = kBase;
    for (int32_t id = 32; id < 127; ++id) font.chars.push_back({id, id - 32, 0, 1, 1, 0, 0, 2});
    const int32_t tInIds = ('T' - 32) * 2;

    const auto full = ComposePreview(font, {page}, U"", 400);
    ASSERT_EQ(full->height, 2 * M + 2 * kLineHeight);
    EXPECT_EQ(Grey(*full, M, M), kPreviewInk) << "the pangram starts with T";
    EXPECT_EQ(Grey(*full, M + tInIds, M + kLineHeight), kPreviewInk);
    EXPECT_EQ(Grey(*full, M, M + kLineHeight), kPreviewPaper) << "the ids start at the space";

    font.chars.erase(font.chars.begin() + ('z' - 32));
    const auto idsOnly = ComposePreview(font, {page}, U"", 400);
    EXPECT_TRUE(ShowsExactly(*idsOnly, 1, {{&kDot, M + tInIds, M}}));
}

}  // namespace
}  // namespace glyphgrid
