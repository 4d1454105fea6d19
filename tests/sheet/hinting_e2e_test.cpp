// End-to-end runs of HINTING: each value gives the glyphs FreeType itself renders with its load
// flags (no hinting, light, full, the auto-hinter), decoded from the pages the tool writes and
// compared pixel by pixel; DEFAULT is FreeType's default load, as the sheets always had it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/bmfont_compose.h"
#include "support/freetype_reference.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

struct HintingRun {
    const char* name;
    const char* hinting;
    const char* render;  // SMOOTH or MONO
    const char* layout;
    std::string font;
    int size;
    FT_Int32 flags;  // FreeType's load flags for the value
    std::optional<FT_Render_Mode> renderAfter = std::nullopt;
};

void PrintTo(const HintingRun& run, std::ostream* out) {
    *out << run.name;
}

std::vector<HintingRun> Runs() {
    return {
        {"DefaultSmooth", "DEFAULT", "SMOOTH", "PACK", kLiberationSerif, 11, FT_LOAD_DEFAULT},
        {"NoneSmooth", "NONE", "SMOOTH", "PACK", kLiberationSerif, 11, FT_LOAD_NO_HINTING},
        {"LightSmooth", "LIGHT", "SMOOTH", "PACK", kLiberationSerif, 11, FT_LOAD_TARGET_LIGHT},
        {"FullSmooth", "FULL", "SMOOTH", "FIT", kLiberationSerif, 11, FT_LOAD_TARGET_NORMAL},
        {"AutoSmooth", "AUTO", "SMOOTH", "PACK", kLiberationSerif, 11, FT_LOAD_FORCE_AUTOHINT},
        {"NoneMono", "NONE", "MONO", "FIT", kDejaVuSans, 12,
         FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO},
        // The light hinter's target is anti-aliased; the one-bit renderer still draws its outline.
        {"LightMono", "LIGHT", "MONO", "PACK", kDejaVuSans, 12, FT_LOAD_TARGET_LIGHT,
         FT_RENDER_MODE_MONO},
        {"AutoMono", "AUTO", "MONO", "PACK", kDejaVuSans, 12,
         FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_MONO},
    };
}

// The printable ASCII characters.
std::vector<int> Printable() {
    std::vector<int> codes;
    for (int c = 0x21; c <= 0x7E; ++c) codes.push_back(c);
    return codes;
}

class HintingValueRun : public ::testing::TestWithParam<HintingRun> {};

TEST_P(HintingValueRun, PagesHoldFreeTypesGlyphsWithThoseLoadFlags) {
    const HintingRun& run = GetParam();
    const bool mono = std::string(run.render) == "MONO";
    FreeTypeReference reference(run.font, run.size);
    const auto glyphOf = [&](int code) {
        return reference.Render(code, run.flags, reference.Ascender(), false, run.renderAfter);
    };
    // A value other than FreeType's default must change some glyph, or the run proves nothing.
    if (std::string(run.hinting) != "DEFAULT" && std::string(run.hinting) != "FULL") {
        int changed = 0;
        for (const int code : Printable()) {
            const ReferenceGlyph hinted = glyphOf(code);
            const ReferenceGlyph plain =
                reference.Render(code, mono ? FT_LOAD_TARGET_MONO : 0, reference.Ascender());
            changed += hinted.values != plain.values || hinted.left != plain.left ||
                               hinted.top != plain.top || hinted.advance != plain.advance
                           ? 1
                           : 0;
        }
        ASSERT_GT(changed, 0) << "the value renders as the default does at this size";
    }

    TempFolder folder;
    LayOutFace(folder.Path(), run.font,
               "SIZE=" + std::to_string(run.size) + "\nLAYOUT=" + run.layout +
                   "\nRENDER=" + run.render + "\nHINTING=" + run.hinting + "\nCHARS=0x21-0x7E\n");
    const RunResult result = RunToolIn(folder.Path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const fs::path out = folder.Path() / ("output_" + std::to_string(run.size));
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile((out / "Face.fnt").string()), font, error)) << error;
    EXPECT_EQ(font.chars.size(), Printable().size());
    const auto pages =
        ComposePages(font, static_cast<int>(font.pageFiles.size()), 0, 0, 0, 0, glyphOf);
    for (size_t page = 0; page < pages.size(); ++page) {
        const int p = static_cast<int>(page);
        ExpectPageValues(out / EnginePageName("Face", "White", p),
                         out / EnginePageName("Face", "Aliased", p), font.scaleW, font.scaleH,
                         pages[page]);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, HintingValueRun, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<HintingRun>& info) {
                             return std::string(info.param.name);
                         });

// In the GRID layout HINTING is ignored with a warning, and the classic sheet keeps its bytes.
TEST(HintingKey, TheGridIgnoresItWithAWarning) {
    TempFolder plain, hinted;
    LayOutFace(plain.Path(), kLiberationSerif, "SIZE=11\n");
    LayOutFace(hinted.Path(), kLiberationSerif, "SIZE=11\nHINTING=NONE\n");
    const RunResult a = RunToolIn(plain.Path());
    const RunResult b = RunToolIn(hinted.Path());
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_NE(b.err.find("settings.ini:2: HINTING is ignored in the GRID layout"),
              std::string::npos)
        << b.err;
    for (const char* name : {"Face_White.png", "Face_Aliased.png", "Face - Settings.txt"}) {
        const std::string bytes = ReadFile((plain.Path() / "output_11" / name).string());
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, ReadFile((hinted.Path() / "output_11" / name).string())) << name;
    }
}

}  // namespace
