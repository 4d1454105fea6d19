// End-to-end runs of the distance field sheets: the real executable with a real font, every
// descriptor form checked for the field's record, and the pages of the multi-channel fields
// decoded and compared byte for byte with the fields the font gives when asked here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "font/freetype_font.h"
#include "io/filesystem.h"
#include "support/bmfont_records.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

constexpr int32_t kSize = 32;
constexpr int32_t kSpread = 3;

struct FieldCase {
    const char* name;
    const char* render;     // RENDER=
    const char* bmfont;     // BMFONT=
    const char* fieldType;  // what the descriptor must say
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// The descriptor's distanceField record, as the form's reader gives it; the JSON form is read
// by Python's json module. Empty fields when there is none.
std::map<std::string, std::string> FieldRecord(const fs::path& out, const std::string& form) {
    if (form == "JSON") {
        const std::string script =
            "import json,sys\nd=json.load(open(sys.argv[1]))\n"
            "f=d.get('distanceField')\n"
            "print(f['fieldType'], f['distanceRange']) if f else None\n";
        TempFolder folder;
        WriteFile(folder / "read.py", script);
        const std::string command = "/usr/bin/python3 '" + (folder / "read.py") + "' '" +
                                    (out / "Face.json").string() + "' > '" + (folder / "read.txt") +
                                    "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string line = ReadFile(folder / "read.txt");
        const size_t space = line.find(' ');
        if (space == std::string::npos) return {};
        return {{"fieldType", line.substr(0, space)},
                {"distanceRange", line.substr(space + 1, line.find('\n') - space - 1)}};
    }
    const std::string file = ReadFile((out / "Face.fnt").string());
    const auto records = form == "XML" ? ParseBmfontXml(file) : ParseBmfontText(file);
    const auto fields = Only(records, "distanceField");
    EXPECT_LE(fields.size(), 1u);
    return fields.empty() ? std::map<std::string, std::string>{} : fields.front().fields;
}

class FieldSheetTest : public ::testing::TestWithParam<FieldCase> {};

// Every form that can carry the field says its type and range (twice the spread); the binary
// form cannot, and says in its channel codes where the glyph lies.
TEST_P(FieldSheetTest, DescriptorSaysTheFieldTypeAndRange) {
    const FieldCase& c = GetParam();
    TempFolder dir;
    LayOutFace(dir.Path(), kDejaVuSans,
               std::string("RENDER=") + c.render +
                   "\nLAYOUT=PACK\nSDF SPREAD=" + std::to_string(kSpread) +
                   "\nCHARS=0x41-0x46,0x61-0x66\nBMFONT=" + c.bmfont + "\n");
    const RunResult run = RunToolIn(dir.Path(), "", "--size " + std::to_string(kSize));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const fs::path out = dir.Path() / ("output_" + std::to_string(kSize));
    const std::string form = c.bmfont;
    if (form == "BIN") {
        const std::string file = ReadFile((out / "Face.fnt").string());
        // The common block (type 2) follows the info block; its last four bytes are the alpha,
        // red, green and blue channel codes (0 the glyph, 4 one).
        ASSERT_GT(file.size(), 10u);
        const size_t info = 4 + 5 + static_cast<uint8_t>(file[5]) + (uint8_t(file[6]) << 8);
        ASSERT_EQ(file[info], 2);
        const std::string channels = file.substr(info + 5 + 11, 4);
        const std::string expected = std::string(c.fieldType) == "msdf" ? std::string("\4\0\0\0", 4)
                                     : std::string(c.fieldType) == "mtsdf"
                                         ? std::string(4, '\0')
                                         : std::string("\0\4\4\4", 4);
        EXPECT_EQ(channels, expected);
        return;
    }
    const std::map<std::string, std::string> expected = {
        {"fieldType", c.fieldType}, {"distanceRange", std::to_string(2 * kSpread)}};
    EXPECT_EQ(FieldRecord(out, form), expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldSheetTest,
                         ::testing::Values(FieldCase{"SdfText", "SDF", "TEXT", "sdf"},
                                           FieldCase{"SdfXml", "SDF", "XML", "sdf"},
                                           FieldCase{"SdfJson", "SDF", "JSON", "sdf"},
                                           FieldCase{"SdfBinary", "SDF", "BIN", "sdf"},
                                           FieldCase{"MsdfText", "MSDF", "TEXT", "msdf"},
                                           FieldCase{"MsdfXml", "MSDF", "XML", "msdf"},
                                           FieldCase{"MsdfJson", "MSDF", "JSON", "msdf"},
                                           FieldCase{"MsdfBinary", "MSDF", "BIN", "msdf"},
                                           FieldCase{"MtsdfXml", "MTSDF", "XML", "mtsdf"},
                                           FieldCase{"MtsdfBinary", "MTSDF", "BIN", "mtsdf"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PageCase {
    const char* name;
    const char* render;
    int32_t style;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldPagesTest : public ::testing::TestWithParam<PageCase> {};

// Each char's box on the white page holds exactly the glyph's field, and nothing else is on
// the page: the multi-channel page is RGB (alpha 255 throughout) or RGBA with the true
// distance in alpha.
TEST_P(FieldPagesTest, BoxesHoldTheGlyphFields) {
    const PageCase& c = GetParam();
    TempFolder dir;
    LayOutFace(dir.Path(), kDejaVuSans,
               std::string("RENDER=") + c.render + "\nLAYOUT=PACK\nSDF SPREAD=" +
                   std::to_string(kSpread) + "\nCHARS=0x21-0x7E\nSPACING=1\nPADDING=1\n");
    const RunResult run = RunToolIn(dir.Path(), "", "--size " + std::to_string(kSize));
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path out = dir.Path() / ("output_" + std::to_string(kSize));
    const auto records = ParseBmfontText(ReadFile((out / "Face.fnt").string()));
    Image white, aliased;
    ASSERT_TRUE(ReadPng(out / "Face_White.png", white));
    ASSERT_TRUE(ReadPng(out / "Face_Aliased.png", aliased));
    EXPECT_EQ(white.rgba, aliased.rgba);
    const auto font = TFreeTypeFont::Load(SystemPathToText(kDejaVuSans), kSize, c.style, kSpread);
    ASSERT_TRUE(font);
    const bool alpha = (c.style & FontStyleMtsdf) != 0;
    std::vector<bool> covered(white.rgba.size() / 4, false);
    int32_t checked = 0;
    for (const BmfontRecord& r : Only(records, "char")) {
        if (r.Int("width") == 0) continue;
        const auto glyph = font->LoadGlyph(font->CharToGlyph(r.Int("id")));
        const std::shared_ptr<TPixmap> field = glyph->Pixels();
        ASSERT_TRUE(field);
        int32_t gx = 0, gy = 0, gw = 0, gh = 0;
        glyph->GetRect(gx, gy, gw, gh);
        // Padding 1 on every side: the field lies one pixel inside the box.
        ASSERT_EQ(r.Int("width"), gw + 2);
        ASSERT_EQ(r.Int("height"), gh + 2);
        EXPECT_EQ(r.Int("xoffset"), gx - 1);
        EXPECT_EQ(r.Int("yoffset"), gy - 1);
        for (int32_t y = 0; y < r.Int("height"); ++y) {
            for (int32_t x = 0; x < r.Int("width"); ++x) {
                const int32_t px = r.Int("x") + x, py = r.Int("y") + y;
                const size_t at = static_cast<size_t>(py) * white.width + px;
                covered[at] = true;
                const unsigned char* page = &white.rgba[at * 4];
                const bool inner = x > 0 && y > 0 && x <= gw && y <= gh;
                for (int32_t ch = 0; ch < 4; ++ch) {
                    int expected = ch == 3 && !alpha ? 255 : 0;
                    if (inner && (ch < 3 || alpha)) {
                        expected = field->PixelPtr(x - 1, y - 1)[ch];
                    }
                    ASSERT_EQ(page[ch], expected)
                        << "char " << r.Int("id") << " at " << x << "," << y << " channel " << ch;
                }
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 94);
    for (size_t i = 0; i < covered.size(); ++i) {
        if (covered[i]) continue;
        const unsigned char* page = &white.rgba[i * 4];
        ASSERT_EQ(page[0] | page[1] | page[2], 0) << "pixel " << i << " outside every box";
        ASSERT_EQ(page[3], alpha ? 0 : 255);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FieldPagesTest,
    ::testing::Values(PageCase{"Msdf", "MSDF", FontStyleSmooth | FontStyleSdf | FontStyleMsdf},
                      PageCase{"Mtsdf", "MTSDF", FontStyleSmooth | FontStyleSdf | FontStyleMtsdf}),
    [](const auto& info) { return std::string(info.param.name); });

// A font of stored bitmaps has no outlines to measure: the multi-channel field is refused with
// one warning naming the font, and the sheet is the single-channel field.
TEST(FieldSheetFallbackTest, BitmapFontIsDrawnAsSdfWithAWarning) {
    TempFolder dir;
    LayOutFace(dir.Path(), "/usr/share/fonts/X11/misc/9x15.pcf.gz",
               "RENDER=MTSDF\nLAYOUT=PACK\nCHARS=0x41-0x44\nBMFONT=XML\n");
    const RunResult run = RunToolIn(dir.Path(), "", "--size 15");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "glyphgrid: " + (dir.Path() / "fonts" / "Face.ttf").string() +
                           ": has no outlines (only stored bitmaps) for RENDER=MTSDF; its sheet "
                           "at size 15 is drawn with RENDER=SDF\n");
    const fs::path out = dir.Path() / "output_15";
    const std::map<std::string, std::string> expected = {{"fieldType", "sdf"},
                                                         {"distanceRange", "16"}};
    EXPECT_EQ(FieldRecord(out, "XML"), expected);
    Image white;
    ASSERT_TRUE(ReadPng(out / "Face_White.png", white));
    // The single-channel white page: white throughout, the field in alpha.
    bool field = false;
    for (size_t i = 0; i < white.rgba.size(); i += 4) {
        ASSERT_EQ(white.rgba[i] & white.rgba[i + 1] & white.rgba[i + 2], 255);
        field = field || (white.rgba[i + 3] > 0 && white.rgba[i + 3] < 255);
    }
    EXPECT_TRUE(field);
}

}  // namespace
}  // namespace glyphgrid
