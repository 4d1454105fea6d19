// The kerning pairs of FreeType fonts against HarfBuzz's shaping of each pair of characters as
// text, done independently in the test (and, for a few pairs, by the hb-shape tool).
#include "font/harfbuzz_kerning.h"

#include <gtest/gtest.h>
#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "font/freetype_font.h"
#include "reference_face.h"
#include "support/font_files.h"
#include "support/reference_kerning.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::ReferenceKerning;

const std::string kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const std::string kLiberationSerif =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
const Ranges kSheetCodes = {{32, 255}};
const Ranges kPrintableAscii = {{32, 126}};
const Ranges kLatinGreekCyrillic = {{0x20, 0x24F}, {0x370, 0x3FF}, {0x400, 0x4FF}};

struct KerningCase {
    std::string name;
    std::string path;
    int32_t size;
    Ranges ranges;
    size_t leastKerned;  // the shaping's own count is at least this: the case means something
    std::vector<std::pair<char, char>> kerned;  // pairs the font is known to kern
};

void PrintTo(const KerningCase& c, std::ostream* os) {
    *os << c.name;
}

// The font's distinct glyphs of the ranges' characters, in code order, each with the first
// character that maps to it.
struct GlyphList {
    std::vector<int32_t> glyphs;
    std::vector<uint32_t> characters;
};

GlyphList GlyphsOf(TFreeTypeFont& font, const Ranges& ranges) {
    GlyphList list;
    std::set<int32_t> seen;
    for (const auto& [first, last] : ranges) {
        for (uint32_t c = first; c <= last; ++c) {
            const int32_t glyph = font.CharToGlyph(static_cast<int32_t>(c));
            if (glyph < 0 || !seen.insert(glyph).second) continue;
            list.glyphs.push_back(glyph);
            list.characters.push_back(c);
        }
    }
    return list;
}

// Every ordered pair of the list with a nonzero amount, as the reference shapes the
// characters.
std::vector<KerningPair> ReferencePairs(ReferenceKerning& reference, const GlyphList& list) {
    std::vector<KerningPair> pairs;
    for (size_t i = 0; i < list.glyphs.size(); ++i) {
        for (size_t j = 0; j < list.glyphs.size(); ++j) {
            const int amount = reference.Amount(list.characters[i], list.characters[j]);
            if (amount != 0) pairs.push_back({list.glyphs[i], list.glyphs[j], amount});
        }
    }
    return pairs;
}

class KerningPairsTest : public ::testing::TestWithParam<KerningCase> {};

TEST_P(KerningPairsTest, EqualShapingEachPairOfCharacters) {
    const KerningCase& c = GetParam();
    const auto font = TFreeTypeFont::Load(Text::FromLatin1(c.path), c.size, FontStyleSmooth);
    ASSERT_TRUE(font);
    ReferenceKerning reference(c.path, c.size);
    ASSERT_EQ(reference.FeatureCount(), 23u);
    const GlyphList list = GlyphsOf(*font, c.ranges);
    ASSERT_GT(list.glyphs.size(), 90u);

    const std::vector<KerningPair> expected = ReferencePairs(reference, list);
    const std::vector<KerningPair> pairs = font->KerningPairs(list.glyphs);
    EXPECT_GE(expected.size(), c.leastKerned);
    ASSERT_EQ(pairs.size(), expected.size());
    for (size_t k = 0; k < pairs.size(); ++k) {
        ASSERT_EQ(pairs[k], expected[k])
            << "pair " << k << ": " << pairs[k].left << " " << pairs[k].right << " "
            << pairs[k].amount << " against " << expected[k].left << " " << expected[k].right << " "
            << expected[k].amount;
    }
    for (const auto& [a, b] : c.kerned) {
        const int32_t left = font->CharToGlyph(a), right = font->CharToGlyph(b);
        const bool found = std::any_of(pairs.begin(), pairs.end(), [&](const KerningPair& p) {
            return p.left == left && p.right == right && p.amount != 0;
        });
        EXPECT_TRUE(found) << a << " " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, KerningPairsTest,
    ::testing::Values(
        KerningCase{"NotoSans24", kNotoSans, 24, kSheetCodes, 200, {{'T', 'o'}, {'A', 'T'}}},
        KerningCase{
            "DejaVuSans16", testing::kDejaVuSans, 16, kSheetCodes, 200, {{'A', 'V'}, {'T', 'o'}}},
        KerningCase{
            "LiberationSerif16", kLiberationSerif, 16, kSheetCodes, 50, {{'A', 'V'}, {'T', 'o'}}},
        KerningCase{"LiberationSans12", testing::kLiberationSans, 12, kPrintableAscii, 10, {}},
        KerningCase{"LiberationSans24", testing::kLiberationSans, 24, kPrintableAscii, 10, {}},
        KerningCase{"DejaVuSansMonoHasNone", testing::kDejaVuMono, 16, kSheetCodes, 0, {}},
        KerningCase{"DejaVuSansThreeScripts16",
                    testing::kDejaVuSans,
                    16,
                    kLatinGreekCyrillic,
                    500,
                    {{'A', 'V'}}}),
    [](const ::testing::TestParamInfo<KerningCase>& info) { return info.param.name; });

// Renames a font file's GPOS table (to "GPOR", which keeps the table directory sorted), so
// that the font kerns only with its legacy kern table. False when the file has no GPOS.
bool HideGpos(std::vector<uint8_t>& font) {
    if (font.size() < 12) return false;
    const size_t tables = (size_t{font[4]} << 8) | font[5];
    for (size_t i = 0; i < tables && 12 + 16 * i + 4 <= font.size(); ++i) {
        uint8_t* tag = font.data() + 12 + 16 * i;
        if (std::string(reinterpret_cast<char*>(tag), 4) == "GPOS") {
            tag[3] = 'R';
            return true;
        }
    }
    return false;
}

bool HasGposKern(const std::vector<uint8_t>& bytes) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_tag_t tags[256];
    unsigned count = 256;
    hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GPOS, 0, &count, tags);
    hb_face_destroy(face);
    return std::find(tags, tags + count, HB_TAG('k', 'e', 'r', 'n')) != tags + count;
}

// A font that kerns only in its legacy kern table (every installed font with one has GPOS
// kerning too, which HarfBuzz prefers: Liberation Serif without its GPOS) keeps its pairs
// through HarfBuzz's use of that table.
TEST(KerningPairsTest, LegacyKernTableAlone) {
    std::vector<uint8_t> bytes = testing::FileBytes(kLiberationSerif);
    ASSERT_TRUE(HasGposKern(bytes));
    ASSERT_TRUE(HideGpos(bytes));
    ASSERT_FALSE(HasGposKern(bytes));
    testing::ReferenceFace face(kLiberationSerif, 16);
    ASSERT_TRUE(FT_HAS_KERNING(face.Face()));
    for (const int32_t size : {12, 16, 24}) {
        SCOPED_TRACE(size);
        const auto font = TFreeTypeFont::LoadFromMemory(bytes, size, FontStyleSmooth);
        ASSERT_TRUE(font);
        ReferenceKerning reference(bytes, size);
        const GlyphList list = GlyphsOf(*font, kSheetCodes);
        const std::vector<KerningPair> expected = ReferencePairs(reference, list);
        EXPECT_GE(expected.size(), 50u);
        EXPECT_EQ(font->KerningPairs(list.glyphs), expected);
    }
}

TEST(KerningPairsTest, MonospacedFaceKernsNothing) {
    const auto mono = TFreeTypeFont::Load(Text::FromLatin1(testing::kDejaVuMono), 16, 0);
    ASSERT_TRUE(mono);
    EXPECT_TRUE(mono->KerningPairs(GlyphsOf(*mono, kSheetCodes).glyphs).empty());
}

// The pairs follow the list's order (i, j), a glyph listed twice kerns at each place, and
// negative indices (no glyph) are passed over.
TEST(KerningPairsTest, FollowTheListOrderWithRepeatsAndNoGlyphs) {
    const auto font = TFreeTypeFont::Load(Text::FromLatin1(kLiberationSerif), 16, FontStyleSmooth);
    ASSERT_TRUE(font);
    ReferenceKerning reference(kLiberationSerif, 16);
    const std::vector<uint32_t> characters = {'T', 'o', 0, 'A', 'T', 'V', 'y'};
    std::vector<int32_t> glyphs;
    for (const uint32_t c : characters) {
        glyphs.push_back(c == 0 ? -1 : font->CharToGlyph(static_cast<int32_t>(c)));
    }
    std::vector<KerningPair> expected;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        for (size_t j = 0; j < glyphs.size(); ++j) {
            if (glyphs[i] < 0 || glyphs[j] < 0) continue;
            const int amount = reference.Amount(characters[i], characters[j]);
            if (amount != 0) expected.push_back({glyphs[i], glyphs[j], amount});
        }
    }
    EXPECT_GE(expected.size(), 6u);
    EXPECT_EQ(font->KerningPairs(glyphs), expected);
}

// The glyphs HarfBuzz's own collection over the GPOS kern lookups names, among the HarfBuzz
// glyph ids of the characters: every glyph a kerning pair can involve on either side.
std::set<hb_codepoint_t> GposKernGlyphs(const std::vector<uint8_t>& bytes,
                                        const std::vector<hb_codepoint_t>& glyphs) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_set_t* lookups = hb_set_create();
    const hb_tag_t features[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG_NONE};
    hb_ot_layout_collect_lookups(face, HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups);
    hb_set_t* named = hb_set_create();
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);) {
        hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GPOS, lookup, named, named, named,
                                           named);
    }
    std::set<hb_codepoint_t> kernable;
    for (const hb_codepoint_t g : glyphs) {
        if (hb_set_has(named, g)) kernable.insert(g);
    }
    hb_set_destroy(named);
    hb_set_destroy(lookups);
    hb_face_destroy(face);
    return kernable;
}

// A font whose kern lookups all adjust pairs names the pairs it can move: only those are
// shaped, not every glyph against every other. The amounts stay those of shaping every pair
// (the cases above); here the number of pairs shaped shows that at least every pair that
// kerns was shaped, and far fewer than the rows of the glyphs that kern on the left.
TEST(KerningPairsTest, ShapeOnlyPairsASubtableNames) {
    const std::vector<uint8_t> bytes = testing::FileBytes(testing::kDejaVuSans);
    ReferenceKerning reference(bytes, 16);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hbFont = hb_font_create(face);
    // Distinct HarfBuzz glyphs of the characters, each with its smallest character.
    std::vector<hb_codepoint_t> glyphs;
    std::vector<uint32_t> characters;
    for (const auto& [first, last] : kLatinGreekCyrillic) {
        for (uint32_t c = first; c <= last; ++c) {
            hb_codepoint_t g = 0;
            if (hb_font_get_nominal_glyph(hbFont, c, &g) && g != 0 &&
                std::find(glyphs.begin(), glyphs.end(), g) == glyphs.end()) {
                glyphs.push_back(g);
                characters.push_back(c);
            }
        }
    }
    hb_font_destroy(hbFont);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    const std::set<hb_codepoint_t> kernable = GposKernGlyphs(bytes, glyphs);
    ASSERT_GT(kernable.size(), 100u);

    std::set<hb_codepoint_t> kerningLeft;
    size_t kerningPairs = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        for (size_t j = 0; j < glyphs.size(); ++j) {
            if (reference.Amount(characters[i], characters[j]) == 0) continue;
            kerningLeft.insert(glyphs[i]);
            ++kerningPairs;
        }
    }
    ASSERT_GT(kerningLeft.size(), 20u);

    std::vector<int32_t> indices;
    for (const hb_codepoint_t g : glyphs) indices.push_back(static_cast<int32_t>(g) - 1);
    HarfBuzzKerning kerning(nullptr, bytes, 16);
    EXPECT_FALSE(kerning.Pairs(indices).empty());
    const size_t shaped = kerning.ShapedPairs();
    const size_t n = kernable.size();
    EXPECT_GE(shaped, kerningPairs);
    EXPECT_LT(shaped, kerningLeft.size() * n / 2) << kerningPairs << " pairs kern";
}

// A font whose kern feature covers thousands of glyphs through a class pair that moves
// nothing, and one glyph pair that does: only the pair a subtable can move is shaped, not the
// millions of pairs of the covered glyphs, and it keeps its amount.
TEST(KerningPairsTest, CoveredGlyphsThatNoPairMovesAreNotShaped) {
    testing::TempFolder folder;
    const std::string path = folder / "wide.ttf";
    ASSERT_TRUE(testing::MakeWideKerningFont(path, 3000));
    const std::vector<uint8_t> bytes = testing::FileBytes(path);
    std::vector<int32_t> indices;
    for (int32_t g = 0; g < 3000; ++g) indices.push_back(g);  // FreeType's glyph 1 is "g0"
    HarfBuzzKerning kerning(nullptr, bytes, 10);
    // -200 of 1000 units at 10 pixels: -2 pixels.
    EXPECT_EQ(kerning.Pairs(indices), (std::vector<KerningPair>{{0, 1, -2}}));
    EXPECT_EQ(kerning.ShapedPairs(), 1u);
}

// Runs hb-shape on a text and returns the first glyph's advance and the second's x offset, in
// 26.6 units of the size (scale = size * 64, ppem = size).
bool ShapeWithTool(const std::string& path, int size, const std::string& text,
                   const std::string& features, int& advance, int& offset, int& glyphs) {
    const std::string command =
        "LC_ALL=C hb-shape --direction=ltr --no-glyph-names --no-clusters"
        " --font-size=" +
        std::to_string(size * 64) + " --font-ppem=" + std::to_string(size) +
        " --features=" + features + " '" + path + "' '" + text + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    // "[g1@dx,dy+ax|g2@dx,dy+ax]": offsets are left out when zero.
    int g1 = 0, g2 = 0, dx = 0, ax = 0;
    if (!read || std::sscanf(line, "[%d", &g1) != 1) return false;
    const std::string s = line;
    const size_t plus = s.find('+'), bar = s.find('|');
    if (plus == std::string::npos || bar == std::string::npos) return false;
    ax = std::stoi(s.substr(plus + 1));
    const std::string second = s.substr(bar + 1);
    g2 = std::stoi(second);
    const size_t at = second.find('@');
    if (at != std::string::npos) dx = std::stoi(second.substr(at + 1));
    advance = ax;
    offset = dx;
    glyphs = g1 * 65536 + g2;
    return true;
}

// A few pairs through the hb-shape tool: kerning on against everything off.
TEST(KerningPairsTest, AgreeWithTheShapingTool) {
    struct ToolCase {
        std::string path;
        int size;
        std::string text;
    };
    for (const ToolCase& c :
         {ToolCase{kNotoSans, 24, "To"}, ToolCase{kNotoSans, 24, "AT"},
          ToolCase{testing::kDejaVuSans, 16, "AV"}, ToolCase{kLiberationSerif, 16, "AV"}}) {
        SCOPED_TRACE(c.path + " " + c.text);
        const std::string off = std::string(testing::kKerningOnlyFeatures).replace(0, 4, "-kern");
        int kernedAdvance = 0, kernedOffset = 0, kernedGlyphs = 0;
        int plainAdvance = 0, plainOffset = 0, plainGlyphs = 0;
        ASSERT_TRUE(ShapeWithTool(c.path, c.size, c.text, testing::kKerningOnlyFeatures,
                                  kernedAdvance, kernedOffset, kernedGlyphs));
        ASSERT_TRUE(
            ShapeWithTool(c.path, c.size, c.text, off, plainAdvance, plainOffset, plainGlyphs));
        ASSERT_EQ(kernedGlyphs, plainGlyphs);
        const double moved = kernedAdvance + kernedOffset - plainAdvance;
        const int amount = static_cast<int>(std::lround(moved / 64.0));
        EXPECT_NE(amount, 0);

        const auto font = TFreeTypeFont::Load(Text::FromLatin1(c.path), c.size, FontStyleSmooth);
        ASSERT_TRUE(font);
        const std::vector<int32_t> glyphs = {font->CharToGlyph(c.text[0]),
                                             font->CharToGlyph(c.text[1])};
        const std::vector<KerningPair> expected = {{glyphs[0], glyphs[1], amount}};
        const std::vector<KerningPair> pairs = font->KerningPairs(glyphs);
        std::vector<KerningPair> across;
        for (const KerningPair& p : pairs) {
            if (p.left == glyphs[0] && p.right == glyphs[1]) across.push_back(p);
        }
        EXPECT_EQ(across, expected);
    }
}

}  // namespace
}  // namespace glyphgrid
