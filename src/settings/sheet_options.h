// The opt-in sheet options of settings.ini: a BMFont descriptor beside each sheet, the code
// page the tiles stand for, how glyphs are rendered, the sheet's size, and the engine layouts
// with their characters, pages and boxes. Without their keys every option keeps the sheet as
// it always was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/glyph_effects.h"
#include "text/text.h"

namespace glyphgrid {

constexpr int32_t kDefaultSheetWidth = 1024;
constexpr int32_t kDefaultSheetHeight = 512;
constexpr int32_t kMinSheetSide = 32;
constexpr int32_t kMaxSheetSide = 8192;
/// Tiles of the codes 32 to 255.
constexpr int32_t kSheetCodeCount = 224;

/// The BMFont descriptor written beside a sheet's images.
enum class BmfontFormat : int32_t { None, Text, Xml, Binary, Json };

/// How glyphs reach the sheet: coverage 128 and above lit (what the sheet always did), the
/// monochrome rasteriser with its own hinting, the coverage itself, FreeType's signed
/// distance field (128 on the outline), or a multi-channel signed distance field (three
/// channels whose median is the shape; with the true distance in alpha for Mtsdf).
enum class RenderMode : int32_t { Threshold, Mono, Smooth, Sdf, Msdf, Mtsdf };

/// The RENDER value that names a mode ("THRESHOLD" ... "MTSDF").
const char* RenderModeName(RenderMode mode);

/// How FreeType hints outlines before they are rendered: its default load (what the sheet always
/// did), no hinting, the light hinter (vertical only), full hinting for the render mode's target,
/// or the auto-hinter in place of the font's own instructions.
enum class HintingKind : int32_t { Default, None, Light, Full, Auto };

/// How the characters are placed: the classic grid of equal tiles at the pen, a uniform grid
/// of cells that hold every glyph's whole ink, or each glyph's own box packed densely.
enum class LayoutKind : int32_t { Grid, Fit, Pack };

/// Blank pixels on the four sides of a glyph inside its box.
struct BoxPadding {
    int32_t up = 0, right = 0, down = 0, left = 0;
    friend bool operator==(const BoxPadding&, const BoxPadding&) = default;
};

/// Blank pixels between neighbouring boxes, across and down.
struct BoxSpacing {
    int32_t h = 0, v = 0;
    friend bool operator==(const BoxSpacing&, const BoxSpacing&) = default;
};

constexpr int32_t kDefaultSdfSpread = 8;

/// How an engine sheet's pages are named: as the classic sheets' images ("<base>_White.png",
/// "<base>_White_<k>.png"), "<name>_<k>.png" with k zero-padded to the widest page number,
/// unpadded, or "<name>.png" for a sheet of one page only.
enum class PageNames : int32_t { Classic, Aligned, Index, None };

/// The largest page of engine mode's automatic size.
constexpr int32_t kEngineModePageSide = 2048;

/// The character of a byte without one in the code page.
constexpr int32_t kNoCharacter = -1;

struct SheetOptions {
    BmfontFormat bmfont = BmfontFormat::None;
    RenderMode render = RenderMode::Threshold;
    int32_t sheet_width = kDefaultSheetWidth;
    int32_t sheet_height = kDefaultSheetHeight;
    /// The code page's name as iconv knows it; empty for ISO-8859-1, where code = character.
    std::string code_page;
    /// The character (a Unicode value) of each code from 32 to 255, kNoCharacter for none.
    std::array<int32_t, kSheetCodeCount> characters = IdentityCharacters();

    /// The character of a code from 32 to 255.
    int32_t Character(int32_t code) const { return characters[static_cast<size_t>(code - 32)]; }
    /// True when the sheet has its default size.
    bool DefaultSize() const {
        return sheet_width == kDefaultSheetWidth && sheet_height == kDefaultSheetHeight;
    }
    static std::array<int32_t, kSheetCodeCount> IdentityCharacters();

    /// The placement of the characters. Fit and Pack are the engine layouts: one or more
    /// pages, a descriptor always, no settings text.
    LayoutKind layout = LayoutKind::Grid;
    /// The characters asked for with CHARS / CHARS FILE: Unicode values, ascending, each once.
    /// When chars_given, they replace the codes 32 to 255 and their code page.
    std::vector<char32_t> chars;
    bool chars_given = false;
    /// The most pages an engine layout may use; 0 for no limit.
    int32_t max_pages = 0;
    /// Engine layouts: the smallest power-of-two page (up to sheet_width x sheet_height) that
    /// holds the characters on as few pages as the largest one needs.
    bool auto_size = false;
    BoxPadding padding;
    BoxSpacing spacing;
    /// A dropped, cut or missing character, or a font drawn with the built-in font, makes the
    /// run end with status 1.
    bool strict = false;
    /// Distance in pixels at which a signed distance field saturates (RENDER=SDF, MSDF or
    /// MTSDF): the field's range is twice this.
    int32_t sdf_spread = kDefaultSdfSpread;
    /// A preview image beside the sheet: of preview_text, or of a sample of the sheet's
    /// characters when that is empty.
    bool preview = false;
    std::u32string preview_text;
    /// MODE=ENGINE: packed smooth pages named for engines, no aliased pages or settings text,
    /// no window; every key given explicitly still wins.
    bool engine_mode = false;
    /// NAME: the outputs' name under the output folder, of {font}, {size} and {face} ("/" makes
    /// folders); empty for the mode's own.
    std::string name_template;
    PageNames page_names = PageNames::Classic;
    /// The aliased image beside each white one.
    bool aliased_pages = true;
    /// Engine layouts: the hinting of every font of the sheet.
    HintingKind hinting = HintingKind::Default;
    /// Engine layouts: the fallback fonts, in order, as paths the run opens: a character the
    /// sheet's font lacks is drawn from the first of them that has it.
    std::vector<Text> fallbacks;
    /// Engine layouts: every page is cut to the rightmost and lowest pixel any page uses.
    bool crop = false;
    /// Colours, outline and shadow of the engine layouts' glyphs (glyph_effects.h).
    GlyphEffects effects;

    /// True for the distance fields (SDF, MSDF, MTSDF), whose glyphs need room around them.
    bool DistanceField() const {
        return render == RenderMode::Sdf || render == RenderMode::Msdf ||
               render == RenderMode::Mtsdf;
    }
    /// True for the multi-channel fields (MSDF, MTSDF).
    bool MultiChannelField() const {
        return render == RenderMode::Msdf || render == RenderMode::Mtsdf;
    }
    /// JOBS: how many sheets of a headless run are drawn at once, and how many threads
    /// render the glyphs of one distance-field sheet; 0 for as many as the CPUs the process
    /// may use.
    int32_t jobs = 0;
    /// True unless the sheet is to use one CPU (JOBS=1, or a sheet drawn beside others that
    /// take the rest): its images may then be encoded on threads side by side.
    bool SeveralCpus() const { return jobs != 1; }

    /// True for the engine layouts.
    bool EngineLayout() const { return layout != LayoutKind::Grid; }
    /// True when the classic settings text describes the sheet (the grid of the codes 32 to
    /// 255); otherwise a descriptor does.
    bool ClassicText() const { return layout == LayoutKind::Grid && !chars_given; }
};

/// The settings keys of the sheet options, as matched (upper case, one space inside).
constexpr std::array<const char*, 27> kSheetOptionKeys = {
    "BMFONT",  "CODEPAGE",   "RENDER",     "SHEET WIDTH",   "SHEET HEIGHT", "LAYOUT",
    "CHARS",   "CHARS FILE", "PAGES",      "SHEET SIZE",    "PADDING",      "SPACING",
    "STRICT",  "SDF SPREAD", "PREVIEW",    "MODE",          "NAME",         "PAGE NAMES",
    "HINTING", "FALLBACK",   "COLOR",      "BACKGROUND",    "OUTLINE",      "OUTLINE COLOR",
    "SHADOW",  "SHADOW COLOR", "JOBS"};

/// The most jobs JOBS and -j may ask for.
constexpr int32_t kMostJobs = 64;

/// The line of settings.ini on which each key that depends on others was last given, 0 when it
/// was not; FinishSheetOptions names these lines in its warnings.
struct SheetOptionLines {
    int32_t bmfont = 0;
    int32_t code_page = 0;
    int32_t render = 0;
    int32_t layout = 0;
    int32_t chars = 0;  ///< CHARS or CHARS FILE
    int32_t pages = 0;
    int32_t sheet_size = 0;
    int32_t padding = 0;
    int32_t spacing = 0;
    int32_t sheet_width = 0;   ///< SHEET WIDTH, or SHEET SIZE=WxH
    int32_t sheet_height = 0;  ///< SHEET HEIGHT, or SHEET SIZE=WxH
    int32_t page_names = 0;
    int32_t hinting = 0;
    int32_t fallback = 0;  ///< the first FALLBACK line
    GlyphEffectLines effects;
};

/// Reads one settings line into the options when its key (upper case, trimmed) is one of
/// kSheetOptionKeys; value is the line's upper-case trimmed value and original the same with
/// its case kept (one code unit per byte of the line, as the stream reads it). A value that
/// cannot be used gives a warning naming the file and the line, and the option keeps its
/// default. The line is noted in lines. False when the key is none of these.
bool ReadSheetOption(const Text& key, const Text& value, const Text& original, const Text& file,
                     int32_t line, SheetOptions& options, SheetOptionLines& lines);

/// Settles, once the whole file is read, what depends on several keys: engine mode's defaults
/// for the keys not given, CHARS replaces the code
/// page, an empty CHARS falls back to the codes 32 to 255, the signed distance field needs an
/// engine layout, the engine layouts and CHARS always write a descriptor, and the grid has no
/// padding, spacing, page limit or automatic size. Each change to what the file says gives one
/// warning naming the line concerned.
void FinishSheetOptions(const SheetOptionLines& lines, const Text& file, SheetOptions& options);

/// Why a NAME template cannot be used (one phrase after the value), empty when it can: it is
/// empty, leaves the output folder ("/" first, "." or ".." as a folder), ends in "/", or has a
/// field other than {font}, {size} and {face}.
std::string NameTemplateProblem(const std::string& name);

/// Fills characters with what the bytes 32 to 255 stand for in the named code page (through
/// iconv; a name of digits alone means "CP" and the digits). False when iconv does not know
/// the name; characters is then left alone.
bool CodePageCharacters(const std::string& name, std::array<int32_t, kSheetCodeCount>& characters);

/// False for a code page iconv knows whose bytes are not one character each: a multi-byte
/// encoding (a single byte can start a longer sequence: UTF-8, UTF-16, Shift JIS, EUC, GB18030,
/// Big5), or a stateful one (a byte only shifts the state, or a character takes more than one
/// byte on its own: ISO-2022, UTF-7, the shifting EBCDIC code pages). Asked of iconv itself,
/// byte by byte, so every alias of such an encoding is found. True for a name iconv does not
/// know.
bool SingleByteCodePage(const std::string& name);

/// The name iconv is given for a CODEPAGE value: "CP" before a number alone, else the value.
std::string CodePageIconvName(const std::string& value);

}  // namespace glyphgrid
