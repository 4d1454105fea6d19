// The effect keys of settings.ini: colours in their two spellings, the outline's width in
// 1/64 pixel, the shadow's offsets and blur, the warnings for values that cannot be used, and
// the keys ignored with a warning where they cannot apply (GRID, SDF).
#include "settings/glyph_effects.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/options_reading.h"
#include "settings/sheet_options.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::LineWarnings;
using testing::ReadOptions;
using testing::TempFolder;

// One colour text to parse. withAlpha asks for the stricter BACKGROUND form, and a nullopt colour
// means the text is rejected.
struct ColourCase {
    const char* name;
    const char* value;
    bool withAlpha;
    std::optional<GlyphColour> colour;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << c.name;
}

class GlyphColourValue : public ::testing::TestWithParam<ColourCase> {};

TEST_P(GlyphColourValue, ReadsAsTheColourOrNothing) {
    const ColourCase& c = GetParam();
    // The value is streamed with the failure so a failing row shows the text it parsed.
    EXPECT_EQ(ParseGlyphColour(c.value, c.withAlpha), c.colour) << c.value;
}

// Three decimal parts or six hex digits give an alpha of 255; "#FFD700" reads as 255, 215, 0, 255.
// With withAlpha, only four parts or eight digits are accepted. Parts outside 0 to 255, a wrong
// count of parts or digits, a non-hex digit and colour words are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Values, GlyphColourValue,
    ::testing::Values(
        ColourCase{"DecimalThree", "255,128,0", false, GlyphColour{255, 128, 0, 255}},
        ColourCase{"DecimalFourWithBlanks", " 1, 2 ,3,4 ", false, GlyphColour{1, 2, 3, 4}},
        ColourCase{"HexSix", "#FFD700", false, GlyphColour{255, 215, 0, 255}},
        ColourCase{"HexEightLowerCase", "#0a0b0c80", false, GlyphColour{10, 11, 12, 128}},
        ColourCase{"BackgroundNeedsAlpha", "1,2,3", true, std::nullopt},
        ColourCase{"BackgroundHexSix", "#010203", true, std::nullopt},
        ColourCase{"BackgroundFour", "1,2,3,0", true, GlyphColour{1, 2, 3, 0}},
        ColourCase{"Above255", "256,0,0", false, std::nullopt},
        ColourCase{"Negative", "-1,0,0", false, std::nullopt},
        ColourCase{"TwoParts", "1,2", false, std::nullopt},
        ColourCase{"FiveParts", "1,2,3,4,5", false, std::nullopt},
        ColourCase{"HexBadDigit", "#12345G", false, std::nullopt},
        ColourCase{"HexSeven", "#1234567", false, std::nullopt},
        ColourCase{"Word", "RED", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphEffectKeys, GiveTheirValuesInAnEngineLayout) {
    TempFolder folder;
    std::string err;
    // LAYOUT=PACK is needed because every effect key is ignored in the GRID layout.
    const SheetOptions options = ReadOptions(
        folder,
        "LAYOUT=PACK\nCOLOR=#ff000080\nBACKGROUND=1,2,3,4\nOUTLINE=1.25\nOUTLINE COLOR=9,8,7\n"
        "SHADOW=-3, 4, 5\nSHADOW COLOR=#00ff00\n",
        err);
    EXPECT_EQ(err, "");
    const GlyphEffects& e = options.effects;
    // Composed is true once any effect differs from the defaults.
    EXPECT_TRUE(e.Composed());
    EXPECT_EQ(e.fill, (GlyphColour{255, 0, 0, 128}));
    EXPECT_EQ(e.background, (GlyphColour{1, 2, 3, 4}));
    // The width is kept in 1/64 pixel: 1.25 × 64 = 80.
    EXPECT_EQ(e.outline64, 80);
    EXPECT_EQ(e.outlineColour, (GlyphColour{9, 8, 7, 255}));
    EXPECT_TRUE(e.shadow);
    // Negative shadow offsets are allowed; the range is -64 to 64.
    EXPECT_EQ(e.shadowX, -3);
    EXPECT_EQ(e.shadowY, 4);
    EXPECT_EQ(e.shadowBlur, 5);
    // Six hex digits give an alpha of 255.
    EXPECT_EQ(e.shadowColour, (GlyphColour{0, 255, 0, 255}));
}

TEST(GlyphEffectKeys, DefaultsAreWhiteFillTransparentBackgroundBlackOutlineAndShadow) {
    const GlyphEffects e;
    // A default GlyphEffects reports nothing to compose.
    EXPECT_FALSE(e.Composed());
    EXPECT_EQ(e.fill, (GlyphColour{255, 255, 255, 255}));
    EXPECT_EQ(e.background, (GlyphColour{0, 0, 0, 0}));
    EXPECT_EQ(e.outlineColour, (GlyphColour{0, 0, 0, 255}));
    EXPECT_EQ(e.shadowColour, (GlyphColour{0, 0, 0, 160}));
    EXPECT_EQ(e.outline64, 0);
    EXPECT_FALSE(e.shadow);
}

TEST(GlyphEffectKeys, ValuesThatCannotBeUsedWarnOnceEachAndKeepTheDefault) {
    TempFolder folder;
    std::string err;
    const SheetOptions options = ReadOptions(
        folder,
        "LAYOUT=FIT\nCOLOR=red\nOUTLINE=40\nSHADOW=100,-2,30\nBACKGROUND=1,2,3\nOUTLINE=0.2\n"
        "SHADOW=1\n",
        err);
    // Each bad value gives one warning. Ranges are clamped: OUTLINE 40 becomes 32, and shadow 100
    // and 30 become 64 and 16. Bad forms keep the default, and the warning shows the value
    // upper-cased ("red" is printed as RED).
    EXPECT_EQ(err, LineWarnings(folder, {":2: COLOR=RED is not r,g,b[,a] (each 0 to 255) or "
                                         "#rrggbb[aa]; using 255,255,255,255",
                                         ":3: OUTLINE=40 is outside 0.5 to 32; using 32",
                                         ":4: SHADOW=100,-2,30 is outside -64 to 64 (offsets) or "
                                         "0 to 16 (blur); using 64,-2,16",
                                         ":5: BACKGROUND=1,2,3 is not r,g,b,a (each 0 to 255) or "
                                         "#rrggbbaa; using 0,0,0,0",
                                         ":6: OUTLINE=0.2 is outside 0.5 to 32; using 0.5",
                                         ":7: SHADOW=1 is not dx,dy or dx,dy,blur; no shadow is "
                                         "drawn"}));
    EXPECT_EQ(options.effects.fill, (GlyphColour{255, 255, 255, 255}));
    EXPECT_EQ(options.effects.outline64, 32);
    EXPECT_FALSE(options.effects.shadow);
}

TEST(GlyphEffectKeys, AreIgnoredWithAWarningInTheGridLayoutAndWithDistanceFields) {
    TempFolder folder;
    std::string err;
    // With no LAYOUT key the layout is GRID, so every effect key and PADDING are warned about and
    // ignored.
    SheetOptions options = ReadOptions(folder, "OUTLINE=2\nPADDING=1\nCOLOR=1,2,3\n", err);
    EXPECT_EQ(err, LineWarnings(folder, {":1: OUTLINE is ignored in the GRID layout",
                                         ":2: PADDING is ignored in the GRID layout",
                                         ":3: COLOR is ignored in the GRID layout"}));
    EXPECT_FALSE(options.effects.Composed());
    EXPECT_EQ(options.effects.outline64, 0);
    // The same folder is used again; ReadOptions overwrites settings.ini and replaces err.
    options = ReadOptions(folder, "RENDER=SDF\nLAYOUT=PACK\nSHADOW=1,1\n", err);
    // With RENDER=SDF, SHADOW is ignored even in the PACK layout.
    EXPECT_EQ(err, LineWarnings(folder, {":3: SHADOW is ignored with RENDER=SDF"}));
    EXPECT_FALSE(options.effects.Composed());
}

}  // namespace
}  // namespace glyphgrid
