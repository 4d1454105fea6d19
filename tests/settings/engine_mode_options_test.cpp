// The keys of engine mode and of the outputs' names, read from settings.ini: what engine mode
// fills in, that keys given win over it, SHEET SIZE=WxH, and NAME templates that cannot be used.
#include <gtest/gtest.h>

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

using ModeCase = testing::OptionsCase;

// Each case gives a name, the settings.ini text, a change to the expected options (nullptr where
// it lists none) and the expected warnings without their "glyphgrid: path" start.
class EngineModeOptionsTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EngineModeOptionsTest, AreReadAndSettled) {
    // The whole check lives in the shared helper, so these cases only supply data.
    testing::ExpectOptionsOfCase(GetParam());
}

// A later MODE line replaces an earlier one, so ENGINE followed by classic leaves the options
// unchanged. A NAME template with a ".." part or an unknown field is refused with a warning and
// the outputs keep the mode's names. An unknown MODE falls back to CLASSIC with a warning.
const ModeCase kModeCases[] = {
    {"SheetSizeWxH",
     "LAYOUT=FIT\nSHEET SIZE=512x256",
     [](SheetOptions& o) {
         o.layout = LayoutKind::Fit;
         o.bmfont = BmfontFormat::Text;
         // WxH sets both sides at once: 512x256 gives width 512 and height 256.
         o.sheet_width = 512;
         o.sheet_height = 256;
     },
     {}},
    {"EngineModeFillsInWhatIsNotGiven",
     "MODE=engine",
     [](SheetOptions& o) {
         o.engine_mode = true;
         o.layout = LayoutKind::Pack;
         o.bmfont = BmfontFormat::Text;
         o.render = RenderMode::Smooth;
         o.auto_size = true;
         // Engine mode gives both sheet sides kEngineModePageSide when no size key is given.
         o.sheet_width = o.sheet_height = kEngineModePageSide;
         o.page_names = PageNames::Aligned;
         o.aliased_pages = false;
     },
     {}},
    {"KeysGivenWinOverEngineMode",
     "LAYOUT=FIT\nRENDER=MONO\nSHEET WIDTH=512\nPAGE NAMES=INDEX\nBMFONT=XML\nMODE=ENGINE\n"
     "NAME=ui/{font}",
     [](SheetOptions& o) {
         // These keys come before MODE=ENGINE in the text and still win, so the order of lines
         // does not decide between a given key and what engine mode fills in.
         o.engine_mode = true;
         o.layout = LayoutKind::Fit;
         o.bmfont = BmfontFormat::Xml;
         o.render = RenderMode::Mono;
         o.auto_size = true;
         // Only the width is set here, because SHEET WIDTH was the only size key given.
         o.sheet_width = 512;
         o.page_names = PageNames::Index;
         o.aliased_pages = false;
         // A template using only an accepted field is kept as written.
         o.name_template = "ui/{font}";
     },
     {}},
    {"ClassicModeByName", "MODE=ENGINE\nMODE=classic", nullptr, {}},
    {"NameLeavingTheOutputFolder",
     "NAME=../{font}",
     nullptr,
     {":1: NAME=../{font} has a folder \"..\"; each part between \"/\" must be a name; the "
      "outputs keep the mode's own names"}},
    {"NameWithAnUnknownField",
     "NAME={font}_{px}",
     nullptr,
     {":1: NAME={font}_{px} has \"{px}\", which is not {font}, {size} or {face}; the outputs "
      "keep the mode's own names"}},
    {"UnknownMode",
     "MODE=GAME",
     nullptr,
     {":1: MODE=GAME is not CLASSIC or ENGINE; using CLASSIC"}},
};

// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Keys, EngineModeOptionsTest, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid
