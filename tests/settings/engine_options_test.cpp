// The engine layouts' settings keys, and what they settle together: layouts, characters,
// pages, boxes, distance fields, engine mode, names, hinting, fallback fonts, effects and jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "options_reading.h"
#include "settings/sheet_options.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::ExpectSameOptions;
using testing::LineWarnings;
using testing::ReadOptions;
using testing::TempFolder;
using B = BmfontFormat;
using R = RenderMode;

using EngineCase = testing::OptionsCase;

// These cases have the same shape as the engine mode ones: name, settings text, expected change
// and expected warnings.
class EngineOptionsFileTest : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineOptionsFileTest, ReadsTheKeysAndSettlesWhatDependsOnSeveral) {
    testing::ExpectOptionsOfCase(GetParam());
}

// Shorthands for the expected changes.
auto Layout(LayoutKind layout, BmfontFormat bmfont = BmfontFormat::Text) {
    // Choosing FIT or PACK also sets the descriptor. It defaults to Text because these layouts
    // always write one, as the BMFONT=0 cases show.
    return [=](SheetOptions& o) {
        o.layout = layout;
        o.bmfont = bmfont;
    };
}
// b runs after a, so where both set a field, b's value is the one expected.
auto Then(std::function<void(SheetOptions&)> a, std::function<void(SheetOptions&)> b) {
    return [=](SheetOptions& o) {
        a(o);
        b(o);
    };
}
// Giving CHARS also marks the characters as given and turns on the Text descriptor, since a
// descriptor is always written with CHARS.
auto Chars(std::vector<char32_t> chars) {
    return [=](SheetOptions& o) {
        o.chars = chars;
        o.chars_given = true;
        o.bmfont = BmfontFormat::Text;
    };
}

using L = LayoutKind;
// The constants are built once and shared by every case that only sets the layout.
const auto kFit = Layout(L::Fit);
const auto kPack = Layout(L::Pack);
// This warning is placed on the line of the last CHARS key, not the last line of the file.
// "CHARS=\nSIZE=12" reports it at ":1:".
const std::string kNoCharacterGiven = "CHARS gave no character; the codes 32 to 255 are used";

// Several cases check that a later key replaces an earlier one. The warnings keep the line of the
// key they concern. Keys are matched without regard to case and outer blanks, but inner blanks
// count, so a doubled space inside a key makes it unknown. For JOBS, 0 and AUTO both leave the
// default, 500 is capped at 64, and a negative or non-number value means AUTO. In the GRID layout,
// PAGES, PADDING, SPACING and SHEET SIZE each draw their own warning. The lambda returns the case
// name directly.
INSTANTIATE_TEST_SUITE_P(
    Files, EngineOptionsFileTest,
    ::testing::Values(EngineCase{"NoNewKeys",
                                 "SIZE=12\nBMFONT=XML\n",
                                 [](SheetOptions& o) { o.bmfont = B::Xml; },
                                 {}},
                      EngineCase{"LayoutFit", "LAYOUT=FIT", kFit, {}},
                      EngineCase{"LayoutPack", " layout = pack ", kPack, {}},
                      EngineCase{"LayoutGrid", "LAYOUT=FIT\nLAYOUT=GRID", nullptr, {}},
                      EngineCase{"LayoutUnknown",
                                 "SIZE=12\nLAYOUT=ROWS",
                                 nullptr,
                                 {":2: LAYOUT=ROWS is not GRID, FIT or PACK; using GRID"}},
                      EngineCase{"LayoutKeepsAskedDescriptor",
                                 "BMFONT=XML\nLAYOUT=PACK",
                                 Layout(L::Pack, B::Xml),
                                 {}},
                      EngineCase{"BmfontBin",
                                 "BMFONT=BIN",
                                 [](SheetOptions& o) { o.bmfont = B::Binary; },
                                 {}},
                      EngineCase{
                          "BmfontJson", "LAYOUT=FIT\nbmfont=json", Layout(L::Fit, B::Json), {}},
                      EngineCase{"BmfontOffWithLayout",
                                 "BMFONT=0\nLAYOUT=FIT",
                                 kFit,
                                 {":1: the descriptor is always written with "
                                  "LAYOUT=FIT or PACK; "
                                  "using BMFONT=TEXT"}},
                      EngineCase{"BmfontUnknownWithLayout",
                                 "LAYOUT=PACK\nBMFONT=YAML",
                                 kPack,
                                 {":2: BMFONT=YAML is not TEXT, XML, BIN, JSON or 1; no "
                                  "descriptor is written",
                                  ":2: the descriptor is always written with LAYOUT=FIT or "
                                  "PACK; "
                                  "using BMFONT=TEXT"}},
                      EngineCase{"BmfontOffWithChars",
                                 "CHARS=65\nBMFONT=0",
                                 Chars({65}),
                                 {":2: the descriptor is always written with CHARS; "
                                  "using BMFONT=TEXT"}},
                      EngineCase{"CharsLinesAddUp",
                                 "CHARS=65-67\nSIZE=12\nchars=u+20ac, 0x42",
                                 Chars({65, 66, 67, 0x20AC}),
                                 {}},
                      EngineCase{"CharsBadEntry",
                                 "CHARS=65,zz",
                                 Chars({65}),
                                 {":1: CHARS entry \"zz\" is not a code point or a "
                                  "range of "
                                  "them; it is left out"}},
                      EngineCase{"CharsEmpty",
                                 "CHARS=\nSIZE=12",
                                 nullptr,
                                 {":1: CHARS has an empty entry; it is left out",
                                  ":1: " + kNoCharacterGiven}},
                      EngineCase{"CharsAllBad",
                                 "CHARS=0x110000\nCHARS=126-32",
                                 nullptr,
                                 {":1: CHARS entry \"0x110000\" is beyond U+10FFFF; "
                                  "it is left out",
                                  ":2: CHARS entry \"126-32\" is a reversed range; "
                                  "it is left out",
                                  ":2: " + kNoCharacterGiven}},
                      EngineCase{"CharsEmptyKeepsTheCodePage",
                                 "CODEPAGE=1252\nCHARS=",
                                 [](SheetOptions& o) {
                                     // CODEPAGE=1252 is stored as "CP1252". Because CHARS gave
                                     // nothing, the code page's characters stay in use and
                                     // chars_given stays false.
                                     o.code_page = "CP1252";
                                     // Inside this lambda, a failing ASSERT_TRUE leaves only the
                                     // lambda, but gtest still records the failure and fails the
                                     // test.
                                     ASSERT_TRUE(CodePageCharacters("1252", o.characters));
                                 },
                                 {":2: CHARS has an empty entry; it is left out",
                                  ":2: " + kNoCharacterGiven}},
                      EngineCase{"CharsReplaceTheCodePage",
                                 "CODEPAGE=1252\nCHARS=65",
                                 Chars({65}),
                                 {":1: CODEPAGE does not apply with CHARS; it is ignored"}},
                      EngineCase{
                          "CharsWithLayout", "LAYOUT=PACK\nCHARS=66", Then(kPack, Chars({66})), {}},
                      EngineCase{"Pages",
                                 "LAYOUT=PACK\nPAGES=3",
                                 Then(kPack, [](SheetOptions& o) { o.max_pages = 3; }),
                                 {}},
                      EngineCase{"PagesZero",
                                 "LAYOUT=PACK\nPAGES=4\nPAGES=0",
                                 kPack,
                                 {":3: PAGES=0 is not a number of 1 or more; the "
                                  "pages are not "
                                  "limited"}},
                      EngineCase{"PagesJunk",
                                 "LAYOUT=FIT\nPAGES=two",
                                 kFit,
                                 {":2: PAGES=two is not a number of 1 or more; the "
                                  "pages are not "
                                  "limited"}},
                      EngineCase{"PagesNegative",
                                 "LAYOUT=FIT\nPAGES=-2",
                                 kFit,
                                 {":2: PAGES=-2 is not a number of 1 or more; the "
                                  "pages are not "
                                  "limited"}},
                      EngineCase{"SheetSizeAuto",
                                 "LAYOUT=FIT\nSheet Size=auto",
                                 Then(kFit, [](SheetOptions& o) { o.auto_size = true; }),
                                 {}},
                      EngineCase{"SheetSizeOther",
                                 "LAYOUT=FIT\nSHEET SIZE=AUTO\nSHEET SIZE=512",
                                 kFit,
                                 {":3: SHEET SIZE=512 is not AUTO, CROP, WxH (each "
                                  "32 to 8192), AUTO,CROP or WxH,CROP; the sheet "
                                  "has SHEET WIDTH x "
                                  "SHEET HEIGHT"}},
                      EngineCase{"PaddingOne",
                                 "LAYOUT=PACK\nPADDING=2",
                                 Then(kPack,
                                      [](SheetOptions& o) {
                                          // One number applies to all four sides.
                                          o.padding = {2, 2, 2, 2};
                                      }),
                                 {}},
                      EngineCase{"PaddingFour",
                                 "LAYOUT=PACK\nPADDING=1, 2,3 ,4",
                                 Then(kPack,
                                      [](SheetOptions& o) {
                                          // Four numbers go up, right, down, left in that order.
                                          // Blanks around the commas are allowed.
                                          o.padding = {1, 2, 3, 4};
                                      }),
                                 {}},
                      EngineCase{"PaddingClamped",
                                 "LAYOUT=PACK\nPADDING=70,-1,0,64",
                                 Then(kPack,
                                      [](SheetOptions& o) {
                                          // Each side is clamped on its own: 70 becomes 64 and -1
                                          // becomes 0. The warning shows the clamped list.
                                          o.padding = {64, 0, 0, 64};
                                      }),
                                 {":2: PADDING=70,-1,0,64 is outside 0 to 64; using "
                                  "64,0,0,64"}},
                      EngineCase{"PaddingOneClamped",
                                 "LAYOUT=PACK\nPADDING=100",
                                 Then(kPack,
                                      [](SheetOptions& o) {
                                          // One number out of range is clamped once and shown as
                                          // one number. After this, two numbers are refused with
                                          // padding 0, and the junk case shows that the warning
                                          // repeats the value upper-cased.
                                          o.padding = {64, 64, 64, 64};
                                      }),
                                 {":2: PADDING=100 is outside 0 to 64; using 64"}},
                      EngineCase{
                          "PaddingTwoNumbers",
                          "LAYOUT=PACK\nPADDING=5\nPADDING=1,2",
                          kPack,
                          {":3: PADDING=1,2 is not n or up,right,down,left "
                           "(each 0 to "
                           "64); using 0"}},
                      EngineCase{"PaddingJunk",
                                 "LAYOUT=PACK\nPADDING=1,2,x,4",
                                 kPack,
                                 {":2: PADDING=1,2,X,4 is not n or "
                                  "up,right,down,left (each 0 to 64); "
                                  "using 0"}},
                      EngineCase{"PaddingEmpty",
                                 "LAYOUT=PACK\nPADDING=",
                                 kPack,
                                 {":2: PADDING= is not n or up,right,down,left "
                                  "(each 0 to 64); using 0"}},
                      EngineCase{"SpacingOne",
                                 "LAYOUT=FIT\nSPACING=3",
                                 Then(kFit,
                                      [](SheetOptions& o) {
                                          // One number serves both the horizontal and the vertical
                                          // spacing.
                                          o.spacing = {3, 3};
                                      }),
                                 {}},
                      EngineCase{"SpacingTwo",
                                 "LAYOUT=FIT\nSPACING=1,2",
                                 Then(kFit,
                                      [](SheetOptions& o) {
                                          // Two numbers are read as horizontal, then vertical.
                                          o.spacing = {1, 2};
                                      }),
                                 {}},
                      EngineCase{"SpacingClamped",
                                 "LAYOUT=FIT\nSPACING=65,0",
                                 Then(kFit,
                                      [](SheetOptions& o) {
                                          // 65 is clamped to 64 while 0 stays, and three numbers
                                          // are refused with spacing 0.
                                          o.spacing = {64, 0};
                                      }),
                                 {":2: SPACING=65,0 is outside 0 to 64; using 64,0"}},
                      EngineCase{"SpacingThree",
                                 "LAYOUT=FIT\nSPACING=1,2,3",
                                 kFit,
                                 {":2: SPACING=1,2,3 is not n or h,v (each 0 to "
                                  "64); using 0"}},
                      EngineCase{
                          "Strict", "STRICT=1", [](SheetOptions& o) { o.strict = true; }, {}},
                      EngineCase{"StrictOffAgain", "STRICT=1\nSTRICT=0", nullptr, {}},
                      EngineCase{"StrictUnknown",
                                 "STRICT=1\nSTRICT=yes",
                                 nullptr,
                                 {":2: STRICT=yes is not 1 or 0; using 0"}},
                      EngineCase{"SdfWithFit",
                                 "LAYOUT=FIT\nRENDER=SDF",
                                 Then(kFit, [](SheetOptions& o) { o.render = R::Sdf; }),
                                 {}},
                      EngineCase{"SdfWithPack",
                                 "render=sdf\nLAYOUT=PACK",
                                 Then(kPack, [](SheetOptions& o) { o.render = R::Sdf; }),
                                 {}},
                      EngineCase{
                          "SdfMovesGridToFit",
                          "SIZE=12\nRENDER=SDF",
                          Then(kFit, [](SheetOptions& o) { o.render = R::Sdf; }),
                          {":2: RENDER=SDF needs room around each glyph, "
                           "which the GRID "
                           "layout does not give; using LAYOUT=FIT"}},
                      EngineCase{"SdfMovesAskedGridToFitAndKeepsItsPadding",
                                 "LAYOUT=GRID\nPADDING=2\nRENDER=SDF",
                                 Then(kFit,
                                      [](SheetOptions& o) {
                                          // When SDF pushes the GRID layout to FIT, the padding
                                          // given earlier stays in force with FIT.
                                          o.render = R::Sdf;
                                          // The single padding number 2 applies to all four sides
                                          // here, as with PADDING=2 elsewhere.
                                          o.padding = {2, 2, 2, 2};
                                      }),
                                 {":3: RENDER=SDF needs room around each glyph, "
                                  "which the GRID "
                                  "layout does not give; using LAYOUT=FIT"}},
                      EngineCase{"MsdfWithPack",
                                 "render=msdf\nLAYOUT=PACK\nSDF SPREAD=2",
                                 Then(kPack,
                                      [](SheetOptions& o) {
                                          // MSDF with PACK needs no warning. Which of the two keys
                                          // comes first does not matter.
                                          o.render = R::Msdf;
                                          // A spread of 2 is the lowest value accepted as it
                                          // stands.
                                          o.sdf_spread = 2;
                                      }),
                                 {}},
                      EngineCase{"MtsdfMovesGridToFit",
                                 "RENDER=MTSDF",
                                 Then(kFit, [](SheetOptions& o) { o.render = R::Mtsdf; }),
                                 {":1: RENDER=MTSDF needs room around each glyph, which the GRID "
                                  "layout does "
                                  "not give; using LAYOUT=FIT"}},
                      EngineCase{"SdfSpread",
                                 "LAYOUT=FIT\nRENDER=SDF\nSDF SPREAD=16",
                                 Then(kFit,
                                      [](SheetOptions& o) {
                                          // The spread is taken without a warning when it lies
                                          // within 2 to 32.
                                          o.render = R::Sdf;
                                          // The next cases show that the spread is read even
                                          // without a distance-field render. Values below 2 or
                                          // above 32 are clamped with a warning, and a non-number
                                          // warns with "using 8" and drops the 12 given earlier.
                                          o.sdf_spread = 16;
                                      }),
                                 {}},
                      EngineCase{"SdfSpreadBounds",
                                 "SDF SPREAD=2",
                                 [](SheetOptions& o) { o.sdf_spread = 2; },
                                 {}},
                      EngineCase{"SdfSpreadLow",
                                 "SDF SPREAD=1",
                                 [](SheetOptions& o) { o.sdf_spread = 2; },
                                 {":1: SDF SPREAD=1 is outside 2 to 32; using 2"}},
                      EngineCase{
                          "SdfSpreadHigh",
                          "SDF SPREAD=40",
                          [](SheetOptions& o) { o.sdf_spread = 32; },
                          {":1: SDF SPREAD=40 is outside 2 to 32; using 32"}},
                      EngineCase{
                          "SdfSpreadJunk",
                          "SDF SPREAD=12\nSDF SPREAD=wide",
                          nullptr,
                          {":2: SDF SPREAD=wide is not a number; using 8"}},
                      EngineCase{"JobsCount", "JOBS=3", [](SheetOptions& o) { o.jobs = 3; }, {}},
                      EngineCase{"JobsAutoAfterACount", "JOBS=3\njobs=auto", nullptr, {}},
                      EngineCase{"JobsZeroIsAuto", "JOBS=2\nJOBS=0", nullptr, {}},
                      EngineCase{"JobsAboveTheMost",
                                 "JOBS=500",
                                 [](SheetOptions& o) { o.jobs = 64; },
                                 {":1: JOBS=500 is more than 64; using 64"}},
                      EngineCase{"JobsNegative",
                                 "JOBS=4\nJOBS=-2",
                                 nullptr,
                                 {":2: JOBS=-2 is not a number of 1 or more or "
                                  "AUTO; using AUTO"}},
                      EngineCase{"JobsJunk",
                                 "JOBS=many",
                                 nullptr,
                                 {":1: JOBS=many is not a number of 1 or more or "
                                  "AUTO; using AUTO"}},
                      EngineCase{
                          "PreviewSample",
                          "PREVIEW=1",
                          [](SheetOptions& o) { o.preview = true; },
                          {}},
                      EngineCase{"PreviewOff", "PREVIEW=Hi\nPREVIEW=0", nullptr, {}},
                      EngineCase{"PreviewTextKeepsCase",
                                 "PREVIEW= Hello, World=1 ",
                                 [](SheetOptions& o) {
                                     // The value is trimmed of outer blanks but keeps its case.
                                     // The "=" inside stays part of the text, since only the first
                                     // "=" on the line separates key from value.
                                     o.preview = true;
                                     // Giving text turns the preview on and sets the text it
                                     // shows.
                                     o.preview_text = U"Hello, World=1";
                                 },
                                 {}},
                      EngineCase{"PreviewTextIsUtf8",
                                 "PREVIEW=Gr\xC3\xBC\xC3\x9F"
                                 "e \xE2\x82\xAC",
                                 [](SheetOptions& o) {
                                     // The value is decoded from UTF-8 into code points.
                                     o.preview = true;
                                     // When the text is not valid UTF-8, the preview stays on with
                                     // no text and shows a sample, and the offset of 3 counts the
                                     // bytes of "caf". An empty PREVIEW then turns the preview
                                     // off.
                                     o.preview_text = U"Gr\u00FC\u00DFe \u20AC";
                                 },
                                 {}},
                      EngineCase{"PreviewTextNotUtf8",
                                 "PREVIEW=caf\xE9",
                                 [](SheetOptions& o) { o.preview = true; },
                                 {":1: PREVIEW text is not valid UTF-8 (at byte "
                                  "offset 3); the "
                                  "preview shows a "
                                  "sample of the characters"}},
                      EngineCase{"PreviewEmpty",
                                 "PREVIEW=1\nPREVIEW=",
                                 nullptr,
                                 {":2: PREVIEW has no value; no preview is made"}},
                      EngineCase{"GridIgnoresBoxesAndPages",
                                 "PAGES=2\nPADDING=1\nSPACING=1\nSHEET "
                                 "SIZE=AUTO\nLAYOUT=GRID",
                                 nullptr,
                                 {":1: PAGES is ignored in the GRID layout",
                                  ":2: PADDING is ignored in the GRID layout",
                                  ":3: SPACING is ignored in the GRID layout",
                                  ":4: SHEET SIZE is ignored in the GRID layout"}},
                      EngineCase{"GridWithCharsIgnoresPadding",
                                 "CHARS=65\nPADDING=1",
                                 Chars({65}),
                                 {":2: PADDING is ignored in the GRID layout"}},
                      EngineCase{"NearKeysAreUnknown",
                                 "CHARSFILE=a.txt\nSDF  SPREAD=4",
                                 nullptr,
                                 {":1: unknown key \"CHARSFILE\"; the line is ignored",
                                  ":2: unknown key \"SDF  SPREAD\"; the line is ignored"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace glyphgrid
