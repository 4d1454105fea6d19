/*
 * These tests check the FreeType-backed font against a ReferenceFace, which loads the same file at
 * the same size directly through FreeType, for each shown font. They cover metrics, glyph rasters
 * with a one-pixel border, advances measured without rendering, the sizes at which FreeType
 * refuses to render, strike choice in bitmap-only fonts, glyph indices out of range, glyph caching
 * and lifetime, rendering clipped to a visible area, and the chain of font loaders. The font's
 * glyph indices are zero-based, while the reference's are one-based with 0 meaning no glyph, so
 * indices cross between them by one. The loader-chain tests register loaders in a chain shared by
 * all the tests in the process.
 */
#include "font/freetype_font.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "font/freetype_font_checks.h"
#include "font/reference_face.h"
#include "io/filesystem.h"
#include "io/stream.h"
#include "support/font_files.h"
#include "support/temp_folder.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::ExpectGlyphMatches;
using testing::FileBytes;
using testing::Floor64;
using testing::GlyphOf;
using testing::LargestAcceptedSize;
using testing::Open;
using testing::Rect;
using testing::RectOf;
using testing::ReferenceFace;
using testing::ReferenceGlyph;
using testing::TempFolder;
using testing::WriteFile;

// Parameterised by a font file path; each test opens that file itself, both as the font under test
// and as the reference.
class FreeTypeFontTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FreeTypeFontTest, MetricsAreFreeTypesInWholePixels) {
    // The sizes run from tiny to large so that rounding to whole pixels is checked both where it
    // matters most and where it matters least.
    for (const int32_t size : {6, 11, 16, 27, 48, 131}) {
        SCOPED_TRACE(size);
        ReferenceFace ref(GetParam(), size);
        ASSERT_TRUE(ref.Sized());
        const auto font = Open(GetParam(), size, 4);
        ASSERT_NE(font, nullptr);
        // The reference metrics are passed through Floor64 before the comparison, so the font must
        // report whole pixels rounded the same way rather than FreeType's fractional values.
        EXPECT_EQ(font->Height(), Floor64(ref.Metrics().height));
        EXPECT_EQ(font->Ascend(), Floor64(ref.Metrics().ascender));
        EXPECT_EQ(font->Descend(), Floor64(ref.Metrics().descender));
        EXPECT_EQ(font->CountGlyphs(), ref.Face()->num_glyphs);
        EXPECT_EQ(font->Style(), 4);
    }
}

// Styles 4 and 3 are opened side by side, and ExpectGlyphMatches is told which of the two is the
// smooth one. The codes mix ascenders, descenders, punctuation, two non-ASCII letters and a space.
TEST_P(FreeTypeFontTest, GlyphsAreFreeTypesRenderingWithTheBorder) {
    const std::u16string codes = u"AgW.j@|\u00e9\u00bf ";
    for (const int32_t size : {6, 11, 16, 27, 48}) {
        SCOPED_TRACE(size);
        ReferenceFace ref(GetParam(), size);
        const auto smooth = Open(GetParam(), size, 4);
        const auto plain = Open(GetParam(), size, 3);
        ASSERT_NE(smooth, nullptr);
        ASSERT_NE(plain, nullptr);
        for (const char16_t code : codes) {
            ExpectGlyphMatches(*smooth, ref, code, true);
            ExpectGlyphMatches(*plain, ref, code, false);
        }
    }
}

// Advances are measured with a load that does not render; they must be the ones rendering
// gives, hinted advances included, and measuring must leave the glyph unrasterised.
TEST_P(FreeTypeFontTest, AdvancesWithoutRenderingAreTheRenderedOnes) {
    for (const int32_t size : {5, 8, 9, 13, 17, 24, 31, 48, 96}) {
        SCOPED_TRACE(size);
        ReferenceFace ref(GetParam(), size);
        const auto font = Open(GetParam(), size, 4);
        ASSERT_NE(font, nullptr);
        std::vector<int32_t> indices;
        // The reference returns one-based glyph numbers, with 0 for no glyph, so each hit is
        // shifted down by one into the font's index space.
        for (uint32_t code = 32; code < 256; ++code) {
            if (const uint32_t number = ref.GlyphOf(code)) indices.push_back(number - 1);
        }
        // Every 13th index adds glyphs that no code below 256 reaches. For example, a face with
        // 1300 glyphs adds 100 indices.
        for (int32_t index = 0; index < font->CountGlyphs(); index += 13) indices.push_back(index);
        for (const int32_t index : indices) {
            const auto glyph = GlyphOf(*font, index);
            const float advance = glyph->Advance();
            // The advance is read first, so the glyph must still be unrendered after measuring.
            EXPECT_FALSE(glyph->Rendered()) << "index " << index;
            const ReferenceGlyph want = ref.Load(static_cast<uint32_t>(index) + 1, FT_LOAD_RENDER);
            // A glyph the reference fails to render must measure as advance 0.
            const float expected =
                want.error != 0 ? 0.0f : static_cast<float>(Floor64(want.advance));
            ASSERT_EQ(advance, expected) << "index " << index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, FreeTypeFontTest,
                         ::testing::Values(testing::kDejaVuSans, testing::kDejaVuSerifBold,
                                           testing::kDejaVuMono, testing::kLiberationSans,
                                           testing::kLiberationSerifItalic,
                                           testing::kLiberationMono, testing::kNotoSansMono),
                         [](const auto& info) {
                             // The test name is the file's base name with no extension and no
                             // dashes, since gtest names allow only letters, digits and
                             // underscores. For example, ".../Foo-Bar.ttf" becomes "FooBar". With
                             // no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole
                             // string is kept.
                             std::string name = info.param.substr(info.param.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '-');
                             return name;
                         });

TEST(FreeTypeFont, SpaceHasAnAdvanceButNoPixelsAndNoBorder) {
    ReferenceFace ref(testing::kDejaVuSans, 20);
    const auto font = Open(testing::kDejaVuSans, 20, 4);
    ASSERT_NE(font, nullptr);
    // The space is looked up through the font's own character map rather than by a reference
    // index.
    const auto glyph = font->LoadGlyph(font->CharToGlyph(' '));
    const ReferenceGlyph want = ref.Load(ref.GlyphOf(' '), FT_LOAD_RENDER);
    EXPECT_GT(glyph->Advance(), 0.0f);
    EXPECT_EQ(glyph->Pixels(), nullptr);
    const Rect rect = RectOf(*glyph);
    EXPECT_EQ(rect.x, want.left);
    // The rectangle's y counts down from the top of the line, so it is the ascent minus the
    // bitmap's top bearing.
    EXPECT_EQ(rect.y, font->Ascend() - want.top);
    // Without pixels no border is added, so the width stays 0, unlike the width + 2 of rendered
    // glyphs.
    EXPECT_EQ(rect.w, 0);
    EXPECT_EQ(rect.h, want.rows);
}

// Rendering refuses outlines that FreeType cannot rasterise: boxes beyond 16-bit coordinates,
// and overlapping outlines wider than 8191 pixels. Measuring must foresee exactly these, since a
// refused glyph counts as empty with advance 0.
struct RefusalCase {
    // Shown as the case name in test names and in failure output.
    const char* name;
    // When true, the em dash is flagged as overlapping in a patched copy of the font before the
    // test runs.
    bool overlapping;
    // Sizes chosen so that some render and some are refused.
    std::vector<int32_t> sizes;
};

// gtest uses this to print the parameter in failure messages instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RenderRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RenderRefusalTest, MeasuringForeseesTheRefusal) {
    const RefusalCase& c = GetParam();
    TempFolder folder;
    std::string path = testing::kDejaVuSans;
    // A size-0 reference is used only to look up the glyph number of U+2014.
    ReferenceFace plain(path, 0);
    const uint32_t emDash = plain.GlyphOf(0x2014);
    ASSERT_NE(emDash, 0u);
    if (c.overlapping) {
        std::vector<uint8_t> bytes = FileBytes(path);
        // MarkGlyphOverlapping edits the font bytes in memory, and the copy is written into the
        // temp folder, which lasts for the whole test.
        ASSERT_TRUE(testing::MarkGlyphOverlapping(bytes, emDash));
        path = folder / "overlapping.ttf";
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }
    int refused = 0, rendered = 0;
    for (const int32_t size : c.sizes) {
        SCOPED_TRACE(size);
        ReferenceFace ref(path, size);
        const auto font = Open(path, size, 4);
        ASSERT_NE(font, nullptr);
        // The one-based reference number is shifted by one to the font's index.
        const auto glyph = GlyphOf(*font, static_cast<int32_t>(emDash) - 1);
        const float advance = glyph->Advance();
        const ReferenceGlyph want = ref.Load(emDash, FT_LOAD_RENDER);
        // The reference's own render outcome decides which branch applies, so the test does not
        // hard-code where the limit lies.
        if (want.error != 0) {
            ++refused;
            EXPECT_EQ(advance, 0.0f);
            EXPECT_EQ(glyph->Pixels(), nullptr);
            const Rect rect = RectOf(*glyph);
            EXPECT_EQ(rect.w, 0);
            EXPECT_EQ(rect.h, 0);
        } else {
            ++rendered;
            EXPECT_EQ(advance, static_cast<float>(Floor64(want.advance)));
            // A glyph that will render must be measured without being rasterised.
            EXPECT_FALSE(glyph->Rendered());
        }
    }
    // The sizes straddle the limit, so both outcomes are checked.
    EXPECT_GT(refused, 0);
    EXPECT_GT(rendered, 0);
}

// Each list of sizes brackets the limit named by its case, and the check at the end of the test
// demands at least one size on each side.
INSTANTIATE_TEST_SUITE_P(
    Limits, RenderRefusalTest,
    ::testing::Values(RefusalCase{"BoxBeyond16Bits", false, {33000, 34400, 34500, 34600, 40000}},
                      RefusalCase{"OverlapWiderThan8191", true, {9000, 9070, 9080, 9100, 9500}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeTypeFont, BitmapOnlyFontOpensAtTheLargestSizeBelow) {
    // The reference finds the sizes the face accepts on its own.
    ReferenceFace ref(testing::kMisc9x15, 0);
    const int32_t accepted = LargestAcceptedSize(ref, 20);
    ASSERT_GT(accepted, 0);
    ASSERT_LT(accepted, 20);
    // The reference is set to the strike the font is expected to fall back to, so the later
    // comparisons apply to that strike.
    ASSERT_TRUE(ref.SetSize(accepted));

    const auto font = Open(testing::kMisc9x15, 20, 4);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Height(), Floor64(ref.Metrics().height));
    EXPECT_EQ(font->Ascend(), Floor64(ref.Metrics().ascender));

    // Both flags must end up set, so that a glyph rendered blank or fully solid cannot pass the
    // 0-or-255 check.
    bool sawClear = false, sawSet = false;
    for (const char16_t code : std::u16string(u"AMg@#")) {
        SCOPED_TRACE(static_cast<int>(code));
        const ReferenceGlyph want = ref.Load(ref.GlyphOf(code), FT_LOAD_RENDER);
        // This confirms the source glyphs are one bit deep, so the font has to expand them to 0
        // and 255.
        ASSERT_EQ(want.pixelMode, FT_PIXEL_MODE_MONO);
        ExpectGlyphMatches(*font, ref, code, true);
        const auto pixmap = font->LoadGlyph(font->CharToGlyph(code))->Pixels();
        ASSERT_NE(pixmap, nullptr);
        for (int32_t y = 0; y < pixmap->height; ++y) {
            for (int32_t x = 0; x < pixmap->width; ++x) {
                const uint8_t v = *pixmap->PixelPtr(x, y);
                ASSERT_TRUE(v == 0 || v == 255) << x << ", " << y << ": " << int{v};
                sawClear |= v == 0;
                sawSet |= v == 255;
            }
        }
    }
    EXPECT_TRUE(sawClear);
    EXPECT_TRUE(sawSet);
}

TEST(FreeTypeFont, NoAcceptedSizeGivesNull) {
    ReferenceFace ref(testing::kMisc9x15, 0);
    int32_t smallest = 0;
    // The loop stops at the first size the face accepts, searching only 1 to 99.
    for (int32_t n = 1; n < 100 && smallest == 0; ++n) {
        if (ref.SetSize(n)) smallest = n;
    }
    // A smallest size above 1 keeps smallest - 1 at least 1, so the null result comes from the
    // missing strike and not from the separate rule that sizes below one give null.
    ASSERT_GT(smallest, 1);
    EXPECT_EQ(Open(testing::kMisc9x15, smallest - 1, 4), nullptr);
    EXPECT_NE(Open(testing::kMisc9x15, smallest, 4), nullptr);
}

// A BDF font of one strike of `pixels` pixels holding one glyph, "A", as a solid block of
// width x height with its foot on the baseline.
std::string SolidBlockBdf(int32_t pixels, int32_t width, int32_t height) {
    const std::string n = std::to_string(pixels);
    // FONT_ASCENT of pixels - 1 plus FONT_DESCENT of 1 adds up to the strike's pixel size. DWIDTH
    // of width + 1 gives the glyph an advance one pixel past the block.
    std::string bdf = "STARTFONT 2.1\nFONT -glyphgrid-Strikes-Medium-R-Normal--" + n + "-" + n +
                      "0-75-75-C-80-ISO10646-1\nSIZE " + n + " 75 75\nFONTBOUNDINGBOX " +
                      std::to_string(width) + " " + std::to_string(height) +
                      " 0 0\nSTARTPROPERTIES 6\nFAMILY_NAME \"Strikes\"\nFONT_ASCENT " +
                      std::to_string(pixels - 1) + "\nFONT_DESCENT 1\nPIXEL_SIZE " + n +
                      "\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
                      "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH " +
                      std::to_string(width + 1) + " 0\nBBX " + std::to_string(width) + " " +
                      std::to_string(height) + " 0 0\nBITMAP\n";
    // One byte a row (at most 8 wide), the block's bits from the left.
    char row[4];
    // The shift leaves `width` set bits at the top of the byte. For width 3, 0xFF00 >> 3 is
    // 0x1FE0, and masking gives 0xE0, binary 11100000. Width 7 gives 0xFE. The buffer holds two
    // hex digits, a newline and the terminator.
    std::snprintf(row, sizeof row, "%02X\n", (0xFF00 >> width) & 0xFF);
    for (int32_t y = 0; y < height; ++y) bdf += row;
    return bdf + "ENDCHAR\nENDFONT\n";
}

struct StrikeCase {
    int32_t size;
    // When 0, the font is expected to fail to open at all.
    int32_t strike;  ///< 0: no strike fits
};

// A bitmap-only font with strikes of 7 and 13 pixels, made here from two BDF fonts: each size
// opens at the largest strike not above it, whose glyphs (3 x 5 and 7 x 11 blocks) tell them
// apart.
TEST(FreeTypeFont, BitmapFontWithTwoStrikesOpensAtTheLargestNotAboveTheSize) {
    TempFolder folder;
    WriteFile(folder / "small.bdf", SolidBlockBdf(7, 3, 5));
    WriteFile(folder / "large.bdf", SolidBlockBdf(13, 7, 11));
    const std::string path = folder / "strikes.ttf";
    // The paths are single-quoted for the shell, and stderr is merged so that the tool's messages
    // go to the same output. -b makes the output bitmap-only.
    const std::string command = "fonttosfnt -b -o '" + path + "' '" + (folder / "small.bdf") +
                                "' '" + (folder / "large.bdf") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "fonttosfnt (xfonts-utils) is needed";
    {
        ReferenceFace ref(path, 0);
        // Sanity checks run in their own scope, so this reference face is released before the
        // loop. The generated file must hold exactly the two strikes and no outlines.
        ASSERT_EQ(ref.Face()->num_fixed_sizes, 2);
        ASSERT_FALSE(FT_IS_SCALABLE(ref.Face()));
    }
    // Sizes 16 and 14 fall back to 13, size 12 falls to 7, exact sizes keep their own strike, and
    // 6 lies below every strike.
    for (const StrikeCase c :
         {StrikeCase{16, 13}, StrikeCase{13, 13}, StrikeCase{14, 13}, StrikeCase{12, 7},
          StrikeCase{8, 7}, StrikeCase{7, 7}, StrikeCase{6, 0}}) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        const auto font = Open(path, c.size, 4);
        if (c.strike == 0) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        ReferenceFace ref(path, c.strike);
        ASSERT_TRUE(ref.Sized());
        EXPECT_EQ(font->Height(), Floor64(ref.Metrics().height));
        // Both strikes hold only an 'A', and its block size (3 x 5 or 7 x 11) shows which strike
        // was used.
        ExpectGlyphMatches(*font, ref, 'A', true);
    }
}

TEST(FreeTypeFont, SizesBelowOneGiveNull) {
    EXPECT_EQ(Open(testing::kDejaVuSans, 0, 4), nullptr);
    EXPECT_EQ(Open(testing::kDejaVuSans, -12, 4), nullptr);
    // For a scalable face, size 1 is already accepted.
    EXPECT_NE(Open(testing::kDejaVuSans, 1, 4), nullptr);
}

TEST(FreeTypeFont, CodesWithoutGlyphGiveMinusOne) {
    ReferenceFace ref(testing::kDejaVuSans, 16);
    const auto font = Open(testing::kDejaVuSans, 16, 4);
    ASSERT_NE(font, nullptr);
    for (const int32_t code : {0x0378, 0xFFFF, 0xE000, 0}) {
        // The reference first confirms that none of these codes maps to a glyph, so the -1 comes
        // from a real miss.
        ASSERT_EQ(ref.GlyphOf(static_cast<uint32_t>(code)), 0u) << code;
        EXPECT_EQ(font->CharToGlyph(code), -1) << code;
    }
    // A negative code must also give -1 rather than a lookup.
    EXPECT_EQ(font->CharToGlyph(-1), -1);
    // A hit is the reference's one-based number minus one.
    EXPECT_EQ(font->CharToGlyph('A'), static_cast<int32_t>(ref.GlyphOf('A')) - 1);
}

TEST(FreeTypeFont, LastIndexIsAnEmptyGlyph) {
    const auto font = Open(testing::kDejaVuSans, 16, 4);
    ASSERT_NE(font, nullptr);
    // In this face the last index fails to load, and a failed load becomes an empty glyph with a
    // zero rectangle.
    const auto glyph = font->LoadGlyph(font->CountGlyphs() - 1);
    EXPECT_EQ(glyph->Advance(), 0.0f);
    EXPECT_EQ(glyph->Pixels(), nullptr);
    const Rect rect = RectOf(*glyph);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.w, 0);
    EXPECT_EQ(rect.h, 0);
    // The failure is kept: the same empty glyph comes back.
    EXPECT_EQ(font->LoadGlyph(font->CountGlyphs() - 1), glyph);
}

TEST(FreeTypeFont, IndicesOutsideTheTableGiveEmptyGlyphs) {
    const auto font = Open(testing::kDejaVuSans, 16, 4);
    ASSERT_NE(font, nullptr);
    // Indices below 0, at the count and far past it all give a non-null empty glyph, never null.
    for (const int32_t index : {-1, font->CountGlyphs(), font->CountGlyphs() + 1000}) {
        const auto glyph = font->LoadGlyph(index);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->Advance(), 0.0f);
        EXPECT_EQ(glyph->Pixels(), nullptr);
    }
}

TEST(FreeTypeFont, LoadingAnIndexTwiceGivesTheSameGlyph) {
    const auto font = Open(testing::kDejaVuSans, 16, 4);
    ASSERT_NE(font, nullptr);
    const int32_t index = font->CharToGlyph('Q');
    const auto first = font->LoadGlyph(index);
    const float advance = first->Advance();
    // A cached glyph is returned as the same object both before and after its pixels exist.
    EXPECT_EQ(font->LoadGlyph(index), first);
    const auto pixmap = first->Pixels();
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(font->LoadGlyph(index), first);
    // The pixmap is made once and returned again, and rendering does not change the advance
    // measured before it.
    EXPECT_EQ(first->Pixels(), pixmap);
    EXPECT_EQ(first->Advance(), advance);
}

TEST(FreeTypeFont, GlyphsOutliveTheirFont) {
    std::shared_ptr<TGlyph> measured, untouched;
    {
        // The font lives only in this scope. 'R' is measured while the font is alive, and 'S' is
        // never touched.
        const auto font = Open(testing::kDejaVuSans, 24, 4);
        ASSERT_NE(font, nullptr);
        measured = font->LoadGlyph(font->CharToGlyph('R'));
        EXPECT_GT(measured->Advance(), 0.0f);
        untouched = font->LoadGlyph(font->CharToGlyph('S'));
    }
    ReferenceFace ref(testing::kDejaVuSans, 24);
    const ReferenceGlyph r = ref.Load(ref.GlyphOf('R'), FT_LOAD_RENDER);
    const ReferenceGlyph s = ref.Load(ref.GlyphOf('S'), FT_LOAD_RENDER);
    ASSERT_NE(measured->Pixels(), nullptr);
    // Both glyphs must still render after their font is gone. The + 2 is the one-pixel border on
    // each side.
    EXPECT_EQ(measured->Pixels()->width, r.width + 2);
    ASSERT_NE(untouched->Pixels(), nullptr);
    EXPECT_EQ(untouched->Pixels()->height, s.rows + 2);
    EXPECT_EQ(untouched->Advance(), static_cast<float>(Floor64(s.advance)));
}

struct VisibleAreaCase {
    const char* name;
    // The area runs from x0, y0 inclusive to x1, y1 exclusive, judging by the comparison loop
    // below.
    int32_t x0, y0, x1, y1;
};

void PrintTo(const VisibleAreaCase& c, std::ostream* out) {
    *out << c.name;
}

class VisibleAreaTest : public ::testing::TestWithParam<VisibleAreaCase> {};

// A glyph rasterised only within a visible area has exactly the pixels of the whole glyph
// there, at the same place from the pen, and nothing outside the area but its border.
TEST_P(VisibleAreaTest, KeepsThePixelsInsideExactly) {
    const VisibleAreaCase area = GetParam();
    // DejaVu Sans, and a font whose outlines are flagged as overlapping (rendered oversampled).
    const std::string overlapping =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/overlap.ttf";
    const std::string huge =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/huge_glyphs.ttf";
    struct Source {
        std::string path;
        std::u16string codes;
        int32_t size;
    };
    // Each source is checked both smooth and with the mono flag added.
    for (const int32_t style : {FontStyleSmooth, FontStyleSmooth | FontStyleMono}) {
        for (const auto& [path, codes, size] :
             {Source{testing::kDejaVuSans, u"@gW&j", 300}, Source{overlapping, u"ABQZ", 300},
              Source{huge, u"AQ", 2}}) {
            SCOPED_TRACE(path + (style & FontStyleMono ? " mono" : " smooth"));
            const auto whole = Open(path, size, style);
            // Two separate fonts are opened, so the area set on one cannot affect the other's
            // cache.
            const auto limited = Open(path, size, style);
            ASSERT_NE(whole, nullptr);
            ASSERT_NE(limited, nullptr);
            limited->SetVisibleArea(area.x0, area.y0, area.x1, area.y1);
            for (const char16_t code : codes) {
                SCOPED_TRACE(static_cast<int>(code));
                const int32_t index = whole->CharToGlyph(code);
                const auto full = whole->LoadGlyph(index);
                const auto part = limited->LoadGlyph(index);
                // Clipping must not change the advance.
                EXPECT_EQ(part->Advance(), full->Advance());
                const Rect f = RectOf(*full);
                const Rect p = RectOf(*part);
                const auto fullPixels = full->Pixels();
                const auto partPixels = part->Pixels();
                ASSERT_NE(fullPixels, nullptr);
                // The part lies within the area, widened by the one-pixel border.
                if (partPixels) {
                    // The clipped rectangle may reach one pixel past the area on each side, but
                    // only by its border.
                    EXPECT_GE(p.x, area.x0 - 1);
                    EXPECT_GE(p.y, area.y0 - 1);
                    EXPECT_LE(p.x + p.w, area.x1 + 1);
                    EXPECT_LE(p.y + p.h, area.y1 + 1);
                }
                int32_t compared = 0;
                // Only pixels inside the full glyph's border and inside the area are compared. For
                // example, if f.x is 10 and f.w is 100 in the Window case, x runs from max(11, 33)
                // = 33 up to min(109, 97) = 97, exclusive.
                for (int32_t y = std::max(f.y + 1, area.y0); y < std::min(f.y + f.h - 1, area.y1);
                     ++y) {
                    for (int32_t x = std::max(f.x + 1, area.x0);
                         x < std::min(f.x + f.w - 1, area.x1); ++x) {
                        const uint8_t want = *fullPixels->PixelPtr(x - f.x, y - f.y);
                        ASSERT_NE(partPixels, nullptr);
                        // Each compared point must land strictly inside the clipped glyph's
                        // border, not on it.
                        ASSERT_GE(x - p.x, 1);
                        ASSERT_GE(y - p.y, 1);
                        ASSERT_LT(x - p.x, p.w - 1);
                        ASSERT_LT(y - p.y, p.h - 1);
                        ASSERT_EQ(*partPixels->PixelPtr(x - p.x, y - p.y), want) << x << ", " << y;
                        ++compared;
                    }
                }
                // A clipped glyph with no pixels is accepted only if it overlapped nothing that
                // could be compared.
                if (!partPixels) {
                    EXPECT_EQ(compared, 0);
                }
            }
        }
    }
}

// The cases run from no clipping at all, through half-planes and bands, to a single pixel and an
// area far from the pen.
INSTANTIATE_TEST_SUITE_P(Areas, VisibleAreaTest,
                         ::testing::Values(VisibleAreaCase{"Everything", -10000, -10000, 10000,
                                                           10000},
                                           VisibleAreaCase{"LeftPart", -10000, -10000, 60, 10000},
                                           VisibleAreaCase{"RightPart", 70, -10000, 10000, 10000},
                                           VisibleAreaCase{"MiddleRows", -10000, 120, 10000, 190},
                                           VisibleAreaCase{"Window", 33, 101, 97, 254},
                                           VisibleAreaCase{"OnePixel", 80, 150, 81, 151},
                                           VisibleAreaCase{"Outside", 5000, 5000, 5100, 5100}),
                         [](const auto& info) { return std::string(info.param.name); });

// A loader that answers one url only, remembering how often it was asked.
class FakeLoader : public TFontLoader {
  public:
    explicit FakeLoader(std::string url) : url_(std::move(url)) {}
    // Every call is counted, including declines. A match on the Latin-1 url always loads DejaVu
    // Sans, whatever the url names.
    std::shared_ptr<TFont> LoadFont(const Text& url, int32_t size, int32_t style) override {
        ++asked;
        if (url.ToLatin1() != url_) return nullptr;
        return TFreeTypeFont::Load(SystemPathToText(testing::kDejaVuSans), size, style);
    }
    int asked = 0;

  private:
    std::string url_;
};

TEST(FontLoaderChain, AsksTheNewestLoaderFirstAndFallsThrough) {
    // The FreeType loaders are started twice before the fake is linked in.
    StartFreeTypeFonts();
    StartFreeTypeFonts();
    auto fake = std::make_shared<FakeLoader>("fake font");
    AddFontLoader(fake);
    // A non-null successor shows that the fake was put in front of the chain that already existed.
    ASSERT_NE(fake->_succ, nullptr);

    const auto own = LoadFont("fake font", 16, 4);
    EXPECT_NE(own, nullptr);
    EXPECT_EQ(fake->asked, 1);
    // Not the fake's url: it declines and the FreeType loader further down answers.
    const auto real = LoadFont(SystemPathToText(testing::kLiberationSans), 16, 7);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(fake->asked, 2);
    EXPECT_EQ(real->Style(), 7);
    // A missing file and an empty url also pass through the fake first, and they bring its count
    // to 4.
    EXPECT_EQ(LoadFont(SystemPathToText("/no/such/font.ttf"), 16, 4), nullptr);
    EXPECT_EQ(LoadFont(Text(), 16, 4), nullptr);

    // Registering a linked loader again changes nothing (and makes no loop).
    const auto succ = fake->_succ;
    AddFontLoader(fake);
    EXPECT_EQ(fake->_succ, succ);
    EXPECT_EQ(LoadFont("unknown", 16, 4), nullptr);
    // The count is 5: one for each of the five LoadFont calls above, since the fake is the head.
    // Re-adding it did not make it appear twice, or a decline would have been counted twice.
    EXPECT_EQ(fake->asked, 5);
}

TEST(FontLoaderChain, ALoaderWithASuccessorIsLeftAlone) {
    auto first = std::make_shared<FakeLoader>("first");
    auto detached = std::make_shared<FakeLoader>("detached");
    // The detached loader already has a successor, so AddFontLoader must not link it in.
    detached->_succ = std::make_shared<FakeLoader>("elsewhere");
    AddFontLoader(detached);
    AddFontLoader(first);
    EXPECT_NE(first->_succ, detached);
    EXPECT_EQ(LoadFont("detached", 16, 4), nullptr);
    // A count of 0 proves the detached loader was never consulted.
    EXPECT_EQ(detached->asked, 0);
    EXPECT_NE(LoadFont("first", 16, 4), nullptr);
    // The head linked again, even when it is the last loader too, makes no loop.
    AddFontLoader(first);
    EXPECT_EQ(LoadFont("unknown", 16, 4), nullptr);
    // The three calls are the ones with "detached", "first" and "unknown". If first had been
    // linked again, making a loop, "unknown" would have asked it again.
    EXPECT_EQ(first->asked, 3);
}

}  // namespace
}  // namespace glyphgrid
