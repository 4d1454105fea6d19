// The font chain of a sheet by itself: which font draws a character, the pen drop that puts a
// fallback on the sheet font's baseline, and fallbacks opened only once a character needs them.
#include "sheet/font_chain.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "font/freetype_font.h"
#include "font/image_font.h"
#include "io/filesystem.h"
#include "report/run_problems.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::TempFolder;

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kEthiopic = "/usr/share/fonts/truetype/noto/NotoSansEthiopic-Regular.ttf";
const std::string kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";

// FreeType's ascender of a font at a size, read here directly.
int Ascender(const std::string& path, int size) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)), 0);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ascender;
}

class FontChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StartFreeTypeFonts();
        ResetRunProblems();
    }
    void TearDown() override {
        SetCurrentFont(nullptr);
        ResetRunProblems();
    }
};

TEST_F(FontChainTest, TheFirstFontThatHasACharacterDrawsItOnTheSharedBaseline) {
    const int size = 22;
    SheetOptions options;
    options.layout = LayoutKind::Pack;
    options.fallbacks = {SystemPathToText(kEthiopic), SystemPathToText(kThai),
                         SystemPathToText(kEthiopic)};
    SetCurrentFont(TImageFont::Load(SystemPathToText(kSans), size, SheetFontStyle(options)));
    SheetFontChain chain(size, options);
    EXPECT_TRUE(chain.HasFallbacks());

    const SheetCharacter a = chain.Find('A');
    EXPECT_EQ(a.font, 0);
    EXPECT_EQ(a.glyph, chain.Font(0)->CharToGlyph('A'));
    const SheetCharacter ha = chain.Find(0x1200);
    EXPECT_EQ(ha.font, 1) << "the first Ethiopic font, not the third";
    EXPECT_EQ(ha.glyph, chain.Font(1)->CharToGlyph(0x1200));
    EXPECT_GE(ha.glyph, 0);
    const SheetCharacter ko = chain.Find(0xE01);
    EXPECT_EQ(ko.font, 2);
    EXPECT_GE(ko.glyph, 0);
    const SheetCharacter none = chain.Find(0x4E00);
    EXPECT_EQ(none.glyph, -1);
    EXPECT_EQ(none.font, 0);

    EXPECT_EQ(chain.PenDrop(0), 0);
    EXPECT_EQ(chain.PenDrop(1), Ascender(kSans, size) - Ascender(kEthiopic, size));
    EXPECT_EQ(chain.PenDrop(2), Ascender(kSans, size) - Ascender(kThai, size));
    EXPECT_NE(chain.PenDrop(1), 0) << "the fonts' ascents differ, or the test proves little";
    EXPECT_FALSE(RunHadProblem());
}

// A fallback is not opened while the sheet's font has every character looked up: a file taken
// away before then is only missed once a character needs it, and that is a problem of the run.
TEST_F(FontChainTest, AFallbackIsOpenedOnlyWhenACharacterNeedsIt) {
    TempFolder folder;
    const std::string copy = folder / "Fallback.ttf";
    std::filesystem::copy_file(kEthiopic, copy);
    SheetOptions options;
    options.layout = LayoutKind::Pack;
    options.fallbacks = {SystemPathToText(copy)};
    SetCurrentFont(TImageFont::Load(SystemPathToText(kSans), 16, SheetFontStyle(options)));
    SheetFontChain chain(16, options);
    for (int32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(chain.Find(c).font, 0);
    std::filesystem::remove(copy);
    EXPECT_FALSE(RunHadProblem());

    ::testing::internal::CaptureStderr();
    const SheetCharacter ha = chain.Find(0x1200);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ha.glyph, -1);
    EXPECT_TRUE(RunHadProblem());
    EXPECT_NE(err.find("Fallback.ttf: cannot be loaded as a fallback font at size 16; no "
                       "character is drawn from it"),
              std::string::npos)
        << err;
    // Reported once for the sheet, however many characters would need it.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(chain.Find(0x1201).glyph, -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace glyphgrid
