// The descriptors the tool writes, loaded in a real engine: LÖVE 11 (`love`) draws strings with
// each .fnt on an X server of the test's own, and what it draws must match, within rounding, the
// same strings composed here from the decoded pages and the descriptor as an engine is meant to
// draw them (box at pen + offset, pen moved by xadvance plus kerning, blended "over").
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx/x_probe.h"
#include "support/bmfont_compose.h"
#include "support/love_render.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using glyphgrid::testing::BlackImage;
using glyphgrid::testing::CompareImages;
using glyphgrid::testing::ComposeText;
using glyphgrid::testing::Extent;
using glyphgrid::testing::FntChar;
using glyphgrid::testing::FntFont;
using glyphgrid::testing::Image;
using glyphgrid::testing::InkExtent;
using glyphgrid::testing::LayOut;
using glyphgrid::testing::LoveResult;
using glyphgrid::testing::ParseFntText;
using glyphgrid::testing::PlacedText;
using glyphgrid::testing::ReadFile;
using glyphgrid::testing::ReadPng;
using glyphgrid::testing::TempFolder;
using glyphgrid::testing::Utf8;
using glyphgrid::testing_gfx::XServer;

const std::string kLiberationSerifItalic =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";

// Rounding of the engine's blending may differ from ours by one step per channel.
constexpr int kTolerance = 1;

// ---- The composition itself, on a small descriptor made by hand. ----

// Page 0 is 4 x 2: a white pixel of alpha 255 at (0,0), alpha 128 at (1,0); page 1 has alpha
// 255 at (3,1).
const char kTinyFnt[] =
    "info face=\"Tiny Face\" size=2 bold=0\n"
    "common lineHeight=5 base=4 scaleW=4 scaleH=2 pages=2 packed=0\n"
    "page id=0 file=\"tiny_0.png\"\n"
    "page id=1 file=\"tiny 1.png\"\n"
    "chars count=3\n"
    "char id=65 x=0 y=0 width=2 height=1 xoffset=-1 yoffset=2 xadvance=3 page=0 chnl=15\n"
    "char id=66 x=3 y=1 width=1 height=1 xoffset=1 yoffset=0 xadvance=2 page=1 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=66 amount=-2\n";

std::map<int, Image> TinyPages() {
    Image page0;
    page0.width = 4;
    page0.height = 2;
    page0.rgba.assign(4 * 2 * 4, 0);
    const unsigned char full[4] = {255, 255, 255, 255}, half[4] = {255, 255, 255, 128};
    std::copy_n(full, 4, &page0.rgba[0]);
    std::copy_n(half, 4, &page0.rgba[4]);
    Image page1 = page0;
    page1.rgba.assign(4 * 2 * 4, 0);
    std::copy_n(full, 4, &page1.rgba[(1 * 4 + 3) * 4]);
    return {{0, page0}, {1, page1}};
}

TEST(BmfontCompose, ReadsTheRecordsOfATextDescriptor) {
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(kTinyFnt, font, error)) << error;
    EXPECT_EQ(font.face, "Tiny Face");
    EXPECT_EQ(font.lineHeight, 5);
    EXPECT_EQ(font.base, 4);
    ASSERT_EQ(font.pageFiles.size(), 2u);
    EXPECT_EQ(font.pageFiles[1], "tiny 1.png");
    ASSERT_EQ(font.chars.size(), 3u);
    EXPECT_EQ(font.chars[65].xoffset, -1);
    EXPECT_EQ(font.chars[66].page, 1);
    EXPECT_EQ((font.kernings[{65, 66}]), -2);
}

TEST(BmfontCompose, RejectsDescriptorsItCannotDrawFrom) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"info size=2\n", "no common record"},
        {"common lineHeight=5 base=4 scaleW=4 scaleH=2\npage id=0 file=\"a.png\"\n"
         "char id=65 x=0 y=0 width=2 height=1 xoffset=0 yoffset=0 xadvance=3 page=1\n",
         "page 1"},
        {"common lineHeight=5 base=4 scaleW=4 scaleH=2\npage id=0 file=\"a.png\"\n"
         "char id=65 x=0 y=0 width=2 height=one xoffset=0 yoffset=0 xadvance=3\n",
         "line 3"},
        {"common lineHeight=5 base=4 scaleW=4 scaleH=2\npage id=0 file=\"a.png\n", "line 2"},
    };
    for (const auto& c : cases) {
        FntFont font;
        std::string error;
        EXPECT_FALSE(ParseFntText(c.text, font, error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(BmfontCompose, PlacesBoxesAtPenPlusOffsetWithKerningAndLineFeeds) {
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(kTinyFnt, font, error)) << error;
    // "AB": A at (0-1, 2); the pen moves 3, kerning -2, B at (1+1, 0). "\n" goes down by
    // lineHeight and back to the left; "☃" is not in the descriptor and is passed over; the
    // kerning does not reach across the space.
    const auto boxes = LayOut(font, "AB\n\xE2\x98\x83 A B");
    const struct {
        int id, left, top;
    } want[] = {{65, -1, 2}, {66, 2, 0}, {32, 0, 5}, {65, 3, 7}, {32, 7, 5}, {66, 12, 5}};
    ASSERT_EQ(boxes.size(), std::size(want));
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].glyph->id, want[i].id) << i;
        EXPECT_EQ(boxes[i].left, want[i].left) << i;
        EXPECT_EQ(boxes[i].top, want[i].top) << i;
    }
    const Extent e = InkExtent(font, "AB");
    EXPECT_EQ(e.left, -1);
    EXPECT_EQ(e.top, 0);
    EXPECT_EQ(e.right, 3);
    EXPECT_EQ(e.bottom, 3);
}

TEST(BmfontCompose, BlendsBoxesOverTheCanvasFromTheirPages) {
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(kTinyFnt, font, error)) << error;
    Image canvas = BlackImage(6, 4);
    ComposeText(font, TinyPages(), "AB", 2, 1, canvas);
    auto at = [&](int x, int y, int ch) { return int(canvas.rgba[(y * 6 + x) * 4 + ch]); };
    // A's two pixels at (1,3) and (2,3): white, then half white over black; B's at (4,1).
    EXPECT_EQ(at(1, 3, 0), 255);
    EXPECT_EQ(at(2, 3, 0), 128);
    EXPECT_EQ(at(2, 3, 3), 255);
    EXPECT_EQ(at(4, 1, 1), 255);
    int lit = 0;
    for (size_t i = 0; i < canvas.rgba.size(); i += 4) lit += canvas.rgba[i] != 0;
    EXPECT_EQ(lit, 3);
    // Drawn again over itself: the half-covered pixel becomes 128 + 128 * (1 - 128 / 255).
    ComposeText(font, TinyPages(), "AB", 2, 1, canvas);
    EXPECT_EQ(at(2, 3, 0), 192);
}

TEST(BmfontCompose, ComparesWithinTheToleranceAndNamesTheFirstDifference) {
    const Image a = BlackImage(3, 2);
    Image b = a;
    b.rgba[(1 * 3 + 2) * 4 + 1] = 1;
    EXPECT_EQ(CompareImages(a, b, 1).mismatches, 0);
    b.rgba[(1 * 3 + 1) * 4 + 2] = 2;
    b.rgba[(1 * 3 + 2) * 4 + 0] = 9;
    const auto diff = CompareImages(a, b, 1);
    EXPECT_EQ(diff.mismatches, 2);
    EXPECT_EQ(diff.firstX, 1);
    EXPECT_EQ(diff.firstY, 1);
    EXPECT_NE(diff.Describe().find("got 0,0,2,255"), std::string::npos) << diff.Describe();
    EXPECT_FALSE(CompareImages(a, BlackImage(2, 3), 1).sameSize);
}

// ---- The tool's descriptors in LÖVE. ----

// One run of the tool and what LÖVE draws with its descriptor. A new layout or render mode is
// one more row: its settings lines go in `settings`.
struct EngineRun {
    const char* name;
    std::string font;
    int size;
    std::string settings;  // besides SIZE and BMFONT=TEXT, lines ending in CR LF
};

void PrintTo(const EngineRun& c, std::ostream* out) {
    *out << c.name;
}

const EngineRun kEngineRuns[] = {
    {"SansSmooth16", glyphgrid::testing::kDejaVuSans, 16, "RENDER=SMOOTH\r\n"},
    {"SansSmooth32", glyphgrid::testing::kDejaVuSans, 32, "RENDER=SMOOTH\r\n"},
    {"SansThreshold16", glyphgrid::testing::kDejaVuSans, 16, "RENDER=THRESHOLD\r\n"},
    {"SansThreshold32", glyphgrid::testing::kDejaVuSans, 32, "RENDER=THRESHOLD\r\n"},
    {"SerifItalicSmooth16", kLiberationSerifItalic, 16, "RENDER=SMOOTH\r\n"},
    {"SerifItalicSmooth32", kLiberationSerifItalic, 32, "RENDER=SMOOTH\r\n"},
    {"SerifItalicThreshold16", kLiberationSerifItalic, 16, "RENDER=THRESHOLD\r\n"},
    {"SerifItalicThreshold32", kLiberationSerifItalic, 32, "RENDER=THRESHOLD\r\n"},
    // The engine layouts: boxes cut to the ink with padding and spacing, on several pages.
    {"SansFitSmoothPadded", glyphgrid::testing::kDejaVuSans, 24,
     "LAYOUT=FIT\r\nRENDER=SMOOTH\r\nPADDING=1,2,3,4\r\nSHEET WIDTH=256\r\n"
     "SHEET HEIGHT=128\r\n"},
    {"SansPackThresholdPages", glyphgrid::testing::kDejaVuSans, 20,
     "LAYOUT=PACK\r\nRENDER=THRESHOLD\r\nPADDING=1\r\nSPACING=2\r\nSHEET WIDTH=128\r\n"
     "SHEET HEIGHT=128\r\n"},
    {"SerifItalicPackSmoothPages", kLiberationSerifItalic, 32,
     "LAYOUT=PACK\r\nRENDER=SMOOTH\r\nPADDING=2\r\nSPACING=1,3\r\nSHEET WIDTH=256\r\n"
     "SHEET HEIGHT=256\r\n"},
    {"SerifItalicFitThresholdAuto", kLiberationSerifItalic, 16,
     "LAYOUT=FIT\r\nRENDER=THRESHOLD\r\nSHEET SIZE=AUTO\r\nPADDING=1\r\n"},
    // Glyph effects: coloured, outlined and shadowed glyphs on RGBA pages, whose boxes overlap
    // their neighbours' when drawn as text.
    {"SansPackOutlinedShadowedColoured", glyphgrid::testing::kDejaVuSans, 24,
     "LAYOUT=PACK\r\nRENDER=SMOOTH\r\nCOLOR=#ffd700\r\nOUTLINE=2\r\n"
     "OUTLINE COLOR=160,0,0\r\nSHADOW=2,3,1\r\nSHADOW COLOR=0,0,255,160\r\nPADDING=1\r\n"
     "SPACING=1\r\nSHEET WIDTH=256\r\nSHEET HEIGHT=256\r\n"},
    {"SerifItalicFitThresholdOutlineBackground", kLiberationSerifItalic, 20,
     "LAYOUT=FIT\r\nRENDER=THRESHOLD\r\nCOLOR=20,220,90\r\nOUTLINE=1.5\r\n"
     "BACKGROUND=0,0,0,0\r\n"},
};

// Strings anyone would try, a line break, a character no descriptor here has (U+2603), and a
// few of the kerned pairs.
const char* const kPhrases[] = {
    "Hello, World!",
    "AVATAR Tokyo",
    "jump quickly",
    "Two lines,\nthe second lower",
    "na\xC3\xAFve caf\xC3\xA9 \xC3\x86gir \xC3\xB8re",  // naïve café Ægir øre
    "snow\xE2\x98\x83man",
};

// What one descriptor gives to draw: the phrases, every character it has in groups, and the
// pairs it kerns.
std::vector<std::string> TextsFor(const FntFont& font) {
    std::vector<std::string> texts(std::begin(kPhrases), std::end(kPhrases));
    std::string group;
    int inGroup = 0;
    for (const auto& [id, c] : font.chars) {
        if (id == '\n' || id == '\r' || id == '\t') continue;
        group += Utf8(id);
        if (++inGroup == 16) {
            texts.push_back(group);
            group.clear();
            inGroup = 0;
        }
    }
    if (!group.empty()) texts.push_back(group);
    std::string pairs;
    int count = 0;
    for (const auto& [pair, amount] : font.kernings) {
        if (pair.first == '\n' || pair.second == '\n' || amount == 0) continue;
        pairs += Utf8(pair.first) + Utf8(pair.second) + "|";
        if (++count % 12 == 0) {
            texts.push_back(pairs);
            pairs.clear();
        }
        if (count == 48) break;
    }
    if (!pairs.empty()) texts.push_back(pairs);
    return texts;
}

// The texts stacked down a canvas, apart from each other, with the canvas's size.
struct Scene {
    std::vector<PlacedText> texts;
    std::vector<Extent> bands;  // each text's rows on the canvas (left/right unused)
    int width = 0, height = 0;
};

Scene Arrange(const FntFont& font, const std::vector<std::string>& texts) {
    constexpr int kMargin = 4;
    Scene scene;
    int top = kMargin, right = 0;
    for (const std::string& text : texts) {
        const Extent e = InkExtent(font, text);
        const int x = kMargin - std::min(e.left, 0);
        const int y = top - std::min(e.top, 0);
        scene.texts.push_back({text, x, y});
        scene.bands.push_back(
            {0, y + std::min(e.top, 0), 0, y + std::max(e.bottom, font.lineHeight)});
        right = std::max(right, x + e.right);
        top = scene.bands.back().bottom + kMargin;
    }
    scene.width = std::max(right + kMargin, 16);
    scene.height = top;
    return scene;
}

Image Compose(const FntFont& font, const std::map<int, Image>& pages, const Scene& scene) {
    Image canvas = BlackImage(scene.width, scene.height);
    for (const PlacedText& t : scene.texts) ComposeText(font, pages, t.text, t.x, t.y, canvas);
    return canvas;
}

// The rows [top, bottom) of an image.
Image Rows(const Image& image, int top, int bottom) {
    Image out;
    out.width = image.width;
    out.height = bottom - top;
    const size_t stride = static_cast<size_t>(image.width) * 4;
    out.rgba.assign(image.rgba.begin() + static_cast<ptrdiff_t>(top * stride),
                    image.rgba.begin() + static_cast<ptrdiff_t>(bottom * stride));
    return out;
}

// Printable form of a text for messages.
std::string Shown(std::string text) {
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;) text.replace(i, 1, "\\n");
    return text;
}

bool WritePng(const fs::path& path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

// One X server for all the engine's starts; love is looked for once.
class LoveEngine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!glyphgrid::testing::ProgramOnPath("love") ||
            !glyphgrid::testing::ProgramOnPath("Xvfb")) {
            return;
        }
        server_ = new XServer(640, 480);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!glyphgrid::testing::ProgramOnPath("love")) {
            GTEST_SKIP() << "love (LÖVE 11) is not installed: bash scripts/setup.sh --test";
        }
        ASSERT_TRUE(glyphgrid::testing::ProgramOnPath("Xvfb"))
            << "Xvfb is not installed, and love needs an X server here: bash scripts/setup.sh "
               "--test installs it";
        ASSERT_TRUE(server_ && !server_->Display().empty())
            << "Xvfb did not start (Xvfb -displayfd gave no display)";
    }

    // Runs the tool on one font at one size with the settings; the descriptor it wrote.
    fs::path MakeDescriptor(const TempFolder& folder, const EngineRun& run) {
        const fs::path dir = folder.Path() / "tool";
        fs::create_directories(dir / "fonts");
        fs::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
        fs::copy_file(run.font, dir / "fonts" / fs::path(run.font).filename());
        glyphgrid::testing::WriteFile(
            (dir / "settings.ini").string(),
            "SIZE=" + std::to_string(run.size) + "\r\nBMFONT=TEXT\r\n" + run.settings);
        const auto result = glyphgrid::testing::RunToolIn(dir);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<fs::path> found;
        const fs::path out = dir / ("output_" + std::to_string(run.size));
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(out, ignored)) {
            if (entry.path().extension() == ".fnt") found.push_back(entry.path());
        }
        EXPECT_EQ(found.size(), 1u)
            << "descriptors in " << out << "; the tool said: " << result.err;
        return found.empty() ? fs::path() : found.front();
    }

    // Draws the texts with LÖVE and compares with the composition, naming every text whose
    // rows differ; fails when nothing is drawn at all.
    void ExpectLoveDrawsAsComposed(const fs::path& work, const fs::path& fnt, const FntFont& font,
                                   const std::map<int, Image>& pages,
                                   const std::vector<std::string>& texts) {
        const Scene scene = Arrange(font, texts);
        const Image expected = Compose(font, pages, scene);
        int lit = 0;
        for (size_t i = 0; i < expected.rgba.size(); i += 4) lit += expected.rgba[i] > 0;
        ASSERT_GT(lit, 100) << "the composed strings draw almost nothing: an empty descriptor?";

        fs::create_directories(work);
        const LoveResult love = glyphgrid::testing::RenderWithLove(
            work, server_->Display(), fnt, scene.width, scene.height, scene.texts);
        ASSERT_TRUE(love.ok) << love.problem;
        const auto whole = CompareImages(expected, love.image, kTolerance);
        if (whole.mismatches == 0) return;
        for (size_t i = 0; i < scene.texts.size(); ++i) {
            const auto diff = CompareImages(
                Rows(expected, scene.bands[i].top, scene.bands[i].bottom),
                Rows(love.image, scene.bands[i].top, scene.bands[i].bottom), kTolerance);
            if (diff.mismatches != 0) {
                ADD_FAILURE() << "\"" << Shown(scene.texts[i].text) << "\" at (" << scene.texts[i].x
                              << ", " << scene.texts[i].y << "): " << diff.Describe()
                              << " (y relative to the text's rows, "
                              << "which start at " << scene.bands[i].top << ")";
            }
        }
        // Both images outlive the test's folder, for a look at what went wrong.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        const fs::path kept = fs::temp_directory_path() / ("glyphgrid-love-" + name);
        WritePng(kept.string() + "-expected.png", expected);
        WritePng(kept.string() + "-love.png", love.image);
        ADD_FAILURE() << "LÖVE's canvas against the composition: " << whole.Describe()
                      << "; both are kept in " << kept.string() << "-{expected,love}.png";
    }

    static XServer* server_;
};

XServer* LoveEngine::server_ = nullptr;

class LoveDrawsDescriptor : public LoveEngine, public ::testing::WithParamInterface<EngineRun> {};

TEST_P(LoveDrawsDescriptor, AsComposedFromItsPages) {
    const EngineRun& run = GetParam();
    TempFolder folder;
    const fs::path fnt = MakeDescriptor(folder, run);
    ASSERT_FALSE(fnt.empty());
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile(fnt.string()), font, error)) << fnt << ": " << error;
    std::map<int, Image> pages;
    for (const auto& [id, file] : font.pageFiles) {
        ASSERT_TRUE(ReadPng(fnt.parent_path() / file, pages[id])) << file;
    }
    ExpectLoveDrawsAsComposed(folder.Path() / "engine", fnt, font, pages, TextsFor(font));
}

INSTANTIATE_TEST_SUITE_P(Runs, LoveDrawsDescriptor, ::testing::ValuesIn(kEngineRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// The one command of a game build: engine mode on a font file, straight into an output folder.
// It makes exactly the descriptor and its pages, and LÖVE draws the font as composed from them.
TEST_F(LoveEngine, LoadsTheFontOfOneEngineModeCommand) {
    TempFolder folder;
    const fs::path dir = folder.Path() / "tool";
    fs::create_directories(dir);
    fs::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    const auto result =
        glyphgrid::testing::RunToolIn(dir, "",
                                      "-e -f '" + glyphgrid::testing::kDejaVuSans + "' -s 32 -o '" +
                                          (folder.Path() / "out").string() + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path fnt = folder.Path() / "out" / "DejaVuSans_32.fnt";
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile(fnt.string()), font, error)) << fnt << ": " << error;
    std::set<std::string> expected = {"DejaVuSans_32.fnt"};
    std::map<int, Image> pages;
    for (const auto& [id, file] : font.pageFiles) {
        EXPECT_EQ(file, "DejaVuSans_32_" + std::to_string(id) + ".png");
        expected.insert(file);
        ASSERT_TRUE(ReadPng(fnt.parent_path() / file, pages[id])) << file;
    }
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(folder.Path() / "out")) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, expected);
    ExpectLoveDrawsAsComposed(folder.Path() / "engine", fnt, font, pages, TextsFor(font));
}

// A descriptor derived from the tool's with what its layouts do not give yet: negative offsets
// (every box moved 3 left and 2 up) and a second page holding the lower part of the sheet,
// shifted up. LÖVE must follow both; and the composition of the derived descriptor must be the
// original's moved by the offsets.
TEST_F(LoveEngine, FollowsNegativeOffsetsAndASecondPage) {
    TempFolder folder;
    const fs::path fnt =
        MakeDescriptor(folder, {"", glyphgrid::testing::kDejaVuSans, 24, "RENDER=SMOOTH\r\n"});
    ASSERT_FALSE(fnt.empty());
    FntFont original;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile(fnt.string()), original, error)) << error;
    ASSERT_EQ(original.pageFiles.size(), 1u);
    Image sheet;
    ASSERT_TRUE(ReadPng(fnt.parent_path() / original.pageFiles[0], sheet));

    // The split runs through the middle of the drawn boxes, so that each page holds many.
    std::vector<int> tops;
    for (const auto& [id, c] : original.chars) {
        if (c.width > 0) tops.push_back(c.y);
    }
    ASSERT_FALSE(tops.empty());
    std::sort(tops.begin(), tops.end());
    const int split = tops[tops.size() / 2];
    Image lower = BlackImage(sheet.width, sheet.height);
    std::fill(lower.rgba.begin(), lower.rgba.end(), 0);
    std::copy(sheet.rgba.begin() + static_cast<ptrdiff_t>(split) * sheet.width * 4,
              sheet.rgba.end(), lower.rgba.begin());
    FntFont derived = original;
    derived.pageFiles[1] = "derived_1.png";
    int moved = 0, staying = 0;
    for (auto& [id, c] : derived.chars) {
        c.xoffset -= 3;
        c.yoffset -= 2;
        if (c.y >= split) {
            c.y -= split;
            c.page = 1;
            moved += c.width > 0;
        } else {
            staying += c.width > 0;
        }
    }
    ASSERT_GT(moved, 20);
    ASSERT_GT(staying, 20);
    const fs::path dir = folder.Path() / "derived";
    fs::create_directories(dir);
    fs::copy_file(fnt.parent_path() / original.pageFiles[0], dir / original.pageFiles[0]);
    ASSERT_TRUE(WritePng(dir / "derived_1.png", lower));
    glyphgrid::testing::WriteFile((dir / "derived.fnt").string(),
                                  glyphgrid::testing::FormatFntText(derived));
    const std::map<int, Image> pages = {{0, sheet}, {1, lower}};

    const std::vector<std::string> texts = TextsFor(derived);
    const Scene scene = Arrange(derived, texts);
    Image shifted = BlackImage(scene.width, scene.height);
    for (const PlacedText& t : scene.texts) {
        ComposeText(original, {{0, sheet}}, t.text, t.x - 3, t.y - 2, shifted);
    }
    EXPECT_EQ(CompareImages(shifted, Compose(derived, pages, scene), 0).mismatches, 0);

    ExpectLoveDrawsAsComposed(folder.Path() / "engine", dir / "derived.fnt", derived, pages, texts);
}

// A descriptor LÖVE cannot load (its page is not an image) ends love at once with the error on
// its log, instead of leaving it showing the error in its window until the guard stops it.
TEST_F(LoveEngine, ReportsWhatLoveCouldNotLoadWithoutWaiting) {
    TempFolder folder;
    const fs::path dir = folder.Path() / "broken";
    fs::create_directories(dir);
    glyphgrid::testing::WriteFile((dir / "broken.fnt").string(), kTinyFnt);
    glyphgrid::testing::WriteFile((dir / "tiny_0.png").string(), "not a PNG at all");
    glyphgrid::testing::WriteFile((dir / "tiny 1.png").string(), "nor this");
    const LoveResult love =
        glyphgrid::testing::RenderWithLove(folder.Path() / "engine", server_->Display(),
                                           dir / "broken.fnt", 16, 16, {{"AB", 2, 2}}, 120);
    EXPECT_FALSE(love.ok);
    EXPECT_NE(love.problem.find("love ended with status 3"), std::string::npos) << love.problem;
    EXPECT_NE(love.log.find("Lua error"), std::string::npos) << love.log;
    EXPECT_EQ(love.problem.find("did not finish"), std::string::npos) << love.problem;
}

}  // namespace
