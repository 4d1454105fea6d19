// End-to-end runs of fallback fonts: DejaVu Sans, which has no Ethiopic, Devanagari or Thai,
// with Noto fonts that have them. Every page is decoded and compared, pixel by pixel, with each
// glyph as its own font renders it when FreeType is called here directly, on the sheet font's
// baseline; the characters no font of the chain has are the only ones reported missing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/bmfont_compose.h"
#include "support/code_page_reference.h"
#include "support/freetype_reference.h"
#include "support/reference_kerning.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kEthiopic = kNoto + "NotoSansEthiopic-Regular.ttf";
const std::string kDevanagari = kNoto + "NotoSansDevanagari-Regular.ttf";
const std::string kSerifDevanagari = kNoto + "NotoSerifDevanagari-Regular.ttf";
const std::string kThai = kNoto + "NotoSansThai-Regular.ttf";

std::vector<int> Range(int first, int last) {
    std::vector<int> codes;
    for (int c = first; c <= last; ++c) codes.push_back(c);
    return codes;
}

std::vector<int> Join(std::vector<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string CharsLine(const std::vector<int>& codes) {
    std::string line = "CHARS=";
    for (size_t i = 0; i < codes.size(); ++i) line += (i ? "," : "") + std::to_string(codes[i]);
    return line + "\n";
}

// One run of the table: the sheet font is DejaVu Sans; each fallback is put where the run names
// it from (see Fallback).
struct Fallback {
    std::string font;
    enum class Given { FontsFolder, AbsolutePath, CommandLine } given;
};

struct ChainRun {
    const char* name;
    const char* layout;
    const char* render;
    int size;
    std::vector<Fallback> chain;
    std::vector<int> chars;
    std::string settings;  // further settings lines
    int pad = 0;
    bool shadowed = false;           // a fallback's characters are all in an earlier one too
    const char* codePage = nullptr;  // without CHARS: the codes 32 to 255 in this code page
};

void PrintTo(const ChainRun& run, std::ostream* out) {
    *out << run.name;
}

std::vector<ChainRun> Runs() {
    using G = Fallback::Given;
    return {
        {"PackSmoothEthiopicFromTheFontsFolder",
         "PACK",
         "SMOOTH",
         20,
         {{kEthiopic, G::FontsFolder}},
         Join({Range(0x41, 0x5A), Range(0x1200, 0x1230), {0x4E00}}),
         "SPACING=1\n"},
        // Both Devanagari fonts have every Devanagari letter: the first of the chain draws them;
        // Thai comes from the third, and CJK from none.
        {"FitThresholdChainOfThreeFirstWins",
         "FIT",
         "THRESHOLD",
         18,
         {{kDevanagari, G::AbsolutePath},
          {kSerifDevanagari, G::AbsolutePath},
          {kThai, G::FontsFolder}},
         Join({Range(0x30, 0x39), Range(0x905, 0x915), Range(0xE01, 0xE05), {0x4E00, 0x4E01}}),
         "SHEET SIZE=AUTO\n",
         0,
         true},
        {"PackMonoThaiOnTheCommandLine",
         "PACK",
         "MONO",
         15,
         {{kThai, G::CommandLine}},
         Join({Range(0x20, 0x7E), Range(0xE01, 0xE30)}),
         "PADDING=1\nSPACING=1\nSHEET WIDTH=128\nSHEET HEIGHT=64\n",
         1},
        // The codes 32 to 255 of the Thai code page: its letters come from the fallback.
        {"PackSmoothThaiCodePage",
         "PACK",
         "SMOOTH",
         16,
         {{kThai, G::FontsFolder}},
         {},
         "CODEPAGE=874\n",
         0,
         false,
         "CP874"},
    };
}

class FallbackChainRun : public ::testing::TestWithParam<ChainRun> {};

TEST_P(FallbackChainRun, EachGlyphIsItsOwnFontsRenderingOnTheSharedBaseline) {
    const ChainRun& run = GetParam();
    TempFolder folder;
    LayOutFace(folder.Path(), kDejaVuSans, "");
    std::vector<int> asked = run.chars;
    if (run.codePage) {
        std::set<int> seen;
        for (const int c : CodePage(run.codePage)) {
            if (c >= 0 && seen.insert(c).second) asked.push_back(c);
        }
    }
    std::string settings = "SIZE=" + std::to_string(run.size) + "\nLAYOUT=" + run.layout +
                           "\nRENDER=" + run.render + "\n" + run.settings +
                           (run.codePage ? "" : CharsLine(run.chars));
    std::string arguments;
    fs::create_directories(folder.Path() / "fonts" / "chain");
    for (size_t i = 0; i < run.chain.size(); ++i) {
        const Fallback& fallback = run.chain[i];
        // Inside the fonts folder, but in a folder of its own, so it is no sheet font itself.
        const std::string name = "chain/Fallback" + std::to_string(i) + ".ttf";
        switch (fallback.given) {
            case Fallback::Given::FontsFolder:
                fs::copy_file(fallback.font, folder.Path() / "fonts" / name);
                settings += "FALLBACK=" + name + "\n";
                break;
            case Fallback::Given::AbsolutePath:
                settings += "FALLBACK=" + fallback.font + "\n";
                break;
            case Fallback::Given::CommandLine:
                arguments += " --fallback '" + fallback.font + "'";
                break;
        }
    }
    WriteFile(folder / "settings.ini", settings);
    const RunResult result = RunToolIn(folder.Path(), "", arguments);
    ASSERT_EQ(result.status, 0) << result.err;

    const fs::path out = folder.Path() / ("output_" + std::to_string(run.size));
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile((out / "Face.fnt").string()), font, error)) << error;

    // The chain as FreeType reads it here: which font of it has each character first.
    std::vector<std::unique_ptr<FreeTypeReference>> fonts;
    std::vector<std::string> paths = {kDejaVuSans};
    for (const Fallback& fallback : run.chain) paths.push_back(fallback.font);
    for (const std::string& path : paths) {
        fonts.push_back(std::make_unique<FreeTypeReference>(path, run.size));
    }
    std::map<int, size_t> fontOf;
    std::vector<int> lacking;
    for (const int code : asked) {
        size_t k = 0;
        while (k < fonts.size() && !fonts[k]->Has(code)) ++k;
        if (k == fonts.size()) {
            lacking.push_back(code);
        } else {
            fontOf[code] = k;
        }
    }
    // The run draws from the fallbacks, and (where the table says so) some of their characters
    // are also in a later fallback, which must not draw them.
    std::set<size_t> used;
    int shadowed = 0;
    for (const auto& [code, k] : fontOf) {
        used.insert(k);
        for (size_t later = k + 1; k > 0 && later < fonts.size(); ++later) {
            shadowed += fonts[later]->Has(code) ? 1 : 0;
        }
    }
    ASSERT_EQ(used.size(), fonts.size() - (run.shadowed ? 1 : 0));
    EXPECT_EQ(shadowed > 0, run.shadowed);

    // The descriptor holds exactly the characters some font has; the sheet font's line.
    std::set<int> described;
    for (const auto& [id, c] : font.chars) described.insert(id);
    std::set<int> present;
    for (const auto& [code, k] : fontOf) present.insert(code);
    EXPECT_EQ(described, present);
    EXPECT_EQ(font.lineHeight, fonts[0]->LineHeight());
    EXPECT_EQ(font.base, fonts[0]->Ascender());
    // Characters of CHARS no font has are reported; the code page's are skipped without a word.
    const bool reported = !lacking.empty() && !run.codePage;
    const std::string lacks = "lacks " + std::to_string(lacking.size()) + " of the " +
                              std::to_string(asked.size()) + " asked-for characters at size " +
                              std::to_string(run.size) + ", and so do its fallback fonts";
    EXPECT_EQ(result.err.find(lacks) != std::string::npos, reported) << result.err;
    EXPECT_EQ(result.err.find("lacks") != std::string::npos, reported) << result.err;

    // Every page against the glyphs of their own fonts, all on the sheet font's baseline.
    const bool mono = std::string(run.render) == "MONO";
    const bool threshold = std::string(run.render) == "THRESHOLD";
    const int baseline = fonts[0]->Ascender();
    const auto pages =
        ComposePages(font, static_cast<int>(font.pageFiles.size()), run.pad, run.pad, run.pad,
                     run.pad, [&](int code) {
                         return fonts[fontOf.at(code)]->Render(code, mono ? FT_LOAD_TARGET_MONO : 0,
                                                               baseline, threshold);
                     });
    for (size_t page = 0; page < pages.size(); ++page) {
        const int p = static_cast<int>(page);
        ExpectPageValues(out / EnginePageName("Face", "White", p),
                         out / EnginePageName("Face", "Aliased", p), font.scaleW, font.scaleH,
                         pages[page]);
    }

    // Kerning: HarfBuzz's pairs within each font; none between characters of two fonts.
    std::vector<std::unique_ptr<ReferenceKerning>> kerning;
    for (const std::string& path : paths) {
        kerning.push_back(std::make_unique<ReferenceKerning>(path, run.size));
    }
    int withinFallbacks = 0;
    for (const auto& [first, k1] : fontOf) {
        for (const auto& [second, k2] : fontOf) {
            const auto found = font.kernings.find({first, second});
            const int amount = found == font.kernings.end() ? 0 : found->second;
            if (k1 != k2) {
                EXPECT_EQ(found, font.kernings.end()) << first << " " << second;
                continue;
            }
            const int want =
                kerning[k1]->Amount(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
            EXPECT_EQ(amount, want) << first << " " << second;
            if (k1 > 0 && want != 0) ++withinFallbacks;
        }
    }
    RecordProperty("FallbackKerningPairs", withinFallbacks);
}

INSTANTIATE_TEST_SUITE_P(Runs, FallbackChainRun, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<ChainRun>& info) {
                             return std::string(info.param.name);
                         });

// A --fallback that is no font ends the run as a usage error before anything is written.
TEST(FallbackOption, AFileThatIsNoFontIsAUsageError) {
    TempFolder folder;
    LayOutFace(folder.Path(), kDejaVuSans, "SIZE=12\nLAYOUT=PACK\n");
    WriteFile(folder / "not-a-font.ttf", "plain text");
    const RunResult result =
        RunToolIn(folder.Path(), "", "--fallback '" + (folder / "not-a-font.ttf") + "'");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("not-a-font.ttf: cannot be used as a --fallback: not a font file"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(folder.Path() / "output_12"));
}

// In the GRID layout the fallback fonts are ignored, each way of naming them with one warning,
// and the sheet is byte for byte the sheet made without them.
TEST(FallbackOption, TheGridIgnoresTheChainWithOneWarningEach) {
    TempFolder plain, chained;
    const std::string settings = "SIZE=14\nCHARS=0x41-0x44,0x1200\nBMFONT=TEXT\n";
    LayOutFace(plain.Path(), kDejaVuSans, settings);
    LayOutFace(chained.Path(), kDejaVuSans,
               settings + "FALLBACK=" + kEthiopic + "\nFALLBACK=" + kThai + "\n");
    const RunResult a = RunToolIn(plain.Path());
    const RunResult b = RunToolIn(chained.Path(), "", "--fallback '" + kEthiopic + "'");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_NE(b.err.find("settings.ini:4: FALLBACK is ignored in the GRID layout"),
              std::string::npos)
        << b.err;
    EXPECT_EQ(b.err.find("settings.ini:5:"), std::string::npos) << b.err;
    EXPECT_NE(b.err.find("--fallback: is ignored in the GRID layout"), std::string::npos) << b.err;
    for (const char* name : {"Face_White.png", "Face_Aliased.png", "Face.fnt"}) {
        EXPECT_EQ(ReadFile((plain.Path() / "output_14" / name).string()),
                  ReadFile((chained.Path() / "output_14" / name).string()))
            << name;
    }
}

}  // namespace
