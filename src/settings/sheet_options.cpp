/*
 * Turns the sheet's settings lines into SheetOptions. ReadSheetOption takes one key and value at a
 * time and stores the parsed result. On a bad value it stores a fallback and reports one notice at
 * the file and line. For most keys it also records the line in SheetOptionLines. After every line
 * has been read, FinishSheetOptions uses those recorded lines to tell given keys from defaults,
 * fills in engine-mode defaults and settles conflicts between keys, with each notice placed at the
 * line that caused it. A recorded line of 0 stands for a key that was not given.
 */
#include "settings/sheet_options.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "font/freetype_font.h"
#include "io/filesystem.h"
#include "report/run_problems.h"
#include "settings/char_set.h"
#include "settings/value_numbers.h"

namespace glyphgrid {

namespace {

// This is the largest PADDING or SPACING number in pixels. The notice texts write 64 out
// themselves rather than using this constant.
constexpr int32_t kMaxBoxGap = 64;
// SDF SPREAD is kept within FreeType's range of spreads, kMinSdfSpread to kMaxSdfSpread.

// The numbers of a PADDING or SPACING value: one for every side, or one per side (count).
// A wrong count or a part that is no number gives all 0; numbers outside 0 to 64 are clamped.
// Either gives one warning.
std::vector<int32_t> ReadBoxGaps(const std::string& key, const std::string& v, size_t count,
                                 const char* form, const Text& file, int32_t line) {
    // Any count other than 1 or count is refused outright. PADDING=1,2 therefore gives four zeros
    // rather than a partial value.
    const std::optional<std::vector<int64_t>> numbers = ParseIntegerList(v);
    if (!numbers || (numbers->size() != 1 && numbers->size() != count)) {
        ReportRunNotice(file, line,
                        key + "=" + v + " is not n or " + form + " (each 0 to 64); using 0");
        return std::vector<int32_t>(count, 0);
    }
    std::vector<int32_t> gaps;
    bool clamped = false;
    std::string used;
    for (size_t i = 0; i < count; ++i) {
        // A single number is reused for every side; otherwise side i takes the i-th number.
        // PADDING=2,70,-1,3 gives 2,64,0,3 with one notice listing all four, while PADDING=100
        // gives 64 on each side and a notice naming just 64.
        const int64_t asked = (*numbers)[numbers->size() == 1 ? 0 : i];
        const int64_t gap = std::clamp<int64_t>(asked, 0, kMaxBoxGap);
        clamped = clamped || gap != asked;
        gaps.push_back(static_cast<int32_t>(gap));
        if (i > 0) used += ',';
        used += std::to_string(gap);
    }
    if (clamped) {
        ReportRunNotice(file, line,
                        key + "=" + v + " is outside 0 to 64; using " +
                            (numbers->size() == 1 ? std::to_string(gaps[0]) : used));
    }
    return gaps;
}

// A SHEET SIZE value: AUTO, CROP or both, separated by a comma; false for anything else.
bool ReadSheetSize(const std::string& v, SheetOptions& options) {
    // Results are gathered in locals and written to options only once the whole value is valid. A
    // refused value therefore leaves the sheet's width and height as they were.
    bool autoSize = false, crop = false, fixed = false;
    int64_t width = 0, height = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = v.find(',', start);
        // With no comma left, comma - start is huge and substr stops at the end. An empty part, as
        // in "AUTO,", has no X and so refuses the value.
        std::string_view part = std::string_view(v).substr(start, comma - start);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
            part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (part == "AUTO" || part == "CROP") {
            bool& flag = part == "AUTO" ? autoSize : crop;
            // A word given twice refuses the value.
            if (flag) return false;
            flag = true;
        } else {
            // WxH sets both sides at once, each within the sheet's limits.
            const size_t x = part.find('X');
            // Only one WxH is allowed per value, split at the first upper-case X, so "640x480"
            // matches only if the value was raised to capitals first.
            if (fixed || x == std::string_view::npos) return false;
            const std::optional<int64_t> w = ParseInteger(part.substr(0, x));
            const std::optional<int64_t> h = ParseInteger(part.substr(x + 1));
            if (!w || !h || *w < kMinSheetSide || *w > kMaxSheetSide || *h < kMinSheetSide ||
                *h > kMaxSheetSide) {
                return false;
            }
            fixed = true;
            width = *w;
            height = *h;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // AUTO chooses the size itself, so it cannot stand with a fixed WxH. "640X480,CROP" gives
    // width 640, height 480, crop on and auto off.
    if (autoSize && fixed) return false;
    // auto_size and crop are always overwritten, so "CROP" alone also clears an earlier AUTO.
    // Width and height change only with WxH.
    options.auto_size = autoSize;
    options.crop = crop;
    if (fixed) {
        options.sheet_width = static_cast<int32_t>(width);
        options.sheet_height = static_cast<int32_t>(height);
    }
    return true;
}

bool ReadHinting(const std::string& v, HintingKind& hinting) {
    static const std::pair<const char*, HintingKind> kNames[] = {{"DEFAULT", HintingKind::Default},
                                                                 {"NONE", HintingKind::None},
                                                                 {"LIGHT", HintingKind::Light},
                                                                 {"FULL", HintingKind::Full},
                                                                 {"AUTO", HintingKind::Auto}};
    // Only an exact match counts. With no match, hinting is left untouched and the caller stores
    // DEFAULT.
    for (const auto& [name, kind] : kNames) {
        if (v == name) {
            hinting = kind;
            return true;
        }
    }
    return false;
}

// A FALLBACK line's font: a path of its own when it starts with "/", else a name in the fonts
// folder (the working folder's "fonts/"). A file FreeType cannot read as a font is left out
// of the chain now, with one warning, rather than once for every sheet.
void AddFallbackFont(const std::string& bytes, std::vector<Text>& fallbacks, const Text& file,
                     int32_t line) {
    // Spaces and tabs around the name are dropped; a name that is then empty adds nothing to the
    // chain.
    std::string_view name = bytes;
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name.empty()) {
        ReportRunNotice(file, line, "FALLBACK has no font file; it adds no font");
        return;
    }
    // The line holds the path's bytes one per code unit; the system path is those bytes.
    const Text given = SystemPathToText(name);
    // Only a leading "/" marks a path of its own; any other name is looked up under fonts/ in the
    // working folder.
    const Text path = name.front() == '/' ? given : CurrentFolder() + "/fonts/" + given;
    // The file is checked here, once, so a bad font is dropped with its reason. The reason is the
    // system error when there is one, and otherwise that it is not a font file.
    const FontFileFaces faces = CountFontFaces(path);
    if (faces.count == 0) {
        ReportRunNotice(
            file, line,
            "FALLBACK \"" + ShownPath(path) + "\" cannot be used as a font" +
                (faces.error != 0 ? SystemReason(faces.error) : std::string(": not a font file")) +
                "; it is left out of the chain");
        return;
    }
    // Fonts are appended, so the chain follows the order of the FALLBACK lines.
    fallbacks.push_back(path);
}

}  // namespace

// Tile i stands for code point 32+i, so tile 0 is the space and tile 1 is "!". This is the
// ISO-8859-1 mapping that the CODEPAGE notices fall back to.
std::array<int32_t, kSheetCodeCount> SheetOptions::IdentityCharacters() {
    std::array<int32_t, kSheetCodeCount> characters{};
    for (int32_t i = 0; i < kSheetCodeCount; ++i) characters[static_cast<size_t>(i)] = 32 + i;
    return characters;
}

const char* RenderModeName(RenderMode mode) {
    switch (mode) {
        case RenderMode::Threshold:
            return "THRESHOLD";
        case RenderMode::Mono:
            return "MONO";
        case RenderMode::Smooth:
            return "SMOOTH";
        case RenderMode::Sdf:
            return "SDF";
        case RenderMode::Msdf:
            return "MSDF";
        case RenderMode::Mtsdf:
            return "MTSDF";
    }
    // This is reached only for a value that is none of the enumerators.
    return "THRESHOLD";
}

bool ReadSheetOption(const Text& key, const Text& value, const Text& original, const Text& file,
                     int32_t line, SheetOptions& options, SheetOptionLines& lines) {
    // v is the value as compared. The typed value keeps the user's spelling, both for notices and
    // for values whose case matters, such as CHARS, NAME, FALLBACK and the PREVIEW text.
    const std::string v = value.ToLatin1();
    // Messages echo the value as it was typed, not in the capitals it is compared in.
    const std::string typed = original.ToLatin1();
    // Effect keys are tried first. Any key that no branch below takes makes the function return
    // false.
    if (ReadEffectOption(key, v, file, line, options.effects, lines.effects)) return true;
    if (TextIs(key, "BMFONT")) {
        // The line is kept so that FinishSheetOptions can tell an explicit BMFONT=0 from no BMFONT
        // line at all.
        lines.bmfont = line;
        if (v == "TEXT" || v == "1") {
            options.bmfont = BmfontFormat::Text;
        } else if (v == "XML") {
            options.bmfont = BmfontFormat::Xml;
        } else if (v == "BIN") {
            options.bmfont = BmfontFormat::Binary;
        } else if (v == "JSON") {
            options.bmfont = BmfontFormat::Json;
        } else if (v == "0") {
            options.bmfont = BmfontFormat::None;
        } else {
            // An unknown format writes no descriptor, though FinishSheetOptions may still turn it
            // back to TEXT.
            options.bmfont = BmfontFormat::None;
            ReportRunNotice(
                file, line,
                "BMFONT=" + typed + " is not TEXT, XML, BIN, JSON or 1; no descriptor is written");
        }
        return true;
    }
    if (TextIs(key, "CODEPAGE")) {
        lines.code_page = line;
        // The array is filled by CodePageCharacters only when the name is known. The other two
        // cases clear the code page name and fall back to the identity tiles.
        std::array<int32_t, kSheetCodeCount> characters{};
        if (!SingleByteCodePage(v)) {
            options.code_page.clear();
            options.characters = SheetOptions::IdentityCharacters();
            ReportRunNotice(file, line,
                            "code page \"" + typed +
                                "\" is a multi-byte or stateful encoding, but each tile stands for "
                                "one byte (CHARS asks for any characters); using ISO-8859-1");
        } else if (CodePageCharacters(v, characters)) {
            options.code_page = CodePageIconvName(v);
            options.characters = characters;
        } else {
            options.code_page.clear();
            options.characters = SheetOptions::IdentityCharacters();
            ReportRunNotice(file, line, "unknown code page \"" + typed + "\"; using ISO-8859-1");
        }
        return true;
    }
    if (TextIs(key, "RENDER")) {
        lines.render = line;
        if (v == "THRESHOLD") {
            options.render = RenderMode::Threshold;
        } else if (v == "MONO") {
            options.render = RenderMode::Mono;
        } else if (v == "SMOOTH") {
            options.render = RenderMode::Smooth;
        } else if (v == "SDF") {
            options.render = RenderMode::Sdf;
        } else if (v == "MSDF") {
            options.render = RenderMode::Msdf;
        } else if (v == "MTSDF") {
            options.render = RenderMode::Mtsdf;
        } else {
            options.render = RenderMode::Threshold;
            ReportRunNotice(
                file, line,
                "RENDER=" + typed +
                    " is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF; using THRESHOLD");
        }
        return true;
    }
    const bool width = TextIs(key, "SHEET WIDTH");
    if (width || TextIs(key, "SHEET HEIGHT")) {
        (width ? lines.sheet_width : lines.sheet_height) = line;
        // Abs drops a minus sign, so "-640" reads as 640 with no notice. "10" becomes 32 and
        // "9000" becomes 8192, each with a notice.
        const int32_t asked = Abs(TextToInt(value));
        // Abs leaves the most negative number negative.
        const int32_t side = asked < kMinSheetSide || asked < 0 ? kMinSheetSide
                             : asked > kMaxSheetSide            ? kMaxSheetSide
                                                                : asked;
        if (side != asked) {
            ReportRunNotice(file, line,
                            (width ? "SHEET WIDTH=" : "SHEET HEIGHT=") + typed +
                                " is outside 32 to 8192; using " + std::to_string(side));
        }
        (width ? options.sheet_width : options.sheet_height) = side;
        return true;
    }
    if (TextIs(key, "LAYOUT")) {
        lines.layout = line;
        if (v == "GRID") {
            options.layout = LayoutKind::Grid;
        } else if (v == "FIT") {
            options.layout = LayoutKind::Fit;
        } else if (v == "PACK") {
            options.layout = LayoutKind::Pack;
        } else {
            options.layout = LayoutKind::Grid;
            ReportRunNotice(file, line, "LAYOUT=" + typed + " is not GRID, FIT or PACK; using GRID");
        }
        return true;
    }
    if (TextIs(key, "CHARS")) {
        lines.chars = line;
        options.chars_given = true;
        // CHARS is read from the typed value, so letters keep their case. CHARS and CHARS FILE
        // share one recorded line and one character set.
        AddCharsValue(original.ToLatin1(), options.chars, file, line);
        return true;
    }
    if (TextIs(key, "CHARS FILE")) {
        lines.chars = line;
        options.chars_given = true;
        // The line holds the path's bytes one per code unit; the system path is those bytes.
        AddCharsFile(SystemPathToText(original.ToLatin1()), options.chars, file, line);
        return true;
    }
    if (TextIs(key, "PAGES")) {
        lines.pages = line;
        const std::optional<int64_t> pages = ParseInteger(v);
        // A max_pages of 0 means no limit, so a limit must be 1 or more.
        if (pages && *pages >= 1 && *pages <= INT32_MAX) {
            options.max_pages = static_cast<int32_t>(*pages);
        } else {
            options.max_pages = 0;
            ReportRunNotice(
                file, line,
                "PAGES=" + typed + " is not a number of 1 or more; the pages are not limited");
        }
        return true;
    }
    if (TextIs(key, "SHEET SIZE")) {
        lines.sheet_size = line;
        if (!ReadSheetSize(v, options)) {
            // ReadSheetSize changed nothing, so only these two flags are reset. Width and height
            // keep what SHEET WIDTH, SHEET HEIGHT or the defaults gave.
            options.auto_size = false;
            options.crop = false;
            ReportRunNotice(file, line,
                            "SHEET SIZE=" + original.ToLatin1() +
                                " is not AUTO, CROP, WxH (each 32 to 8192), AUTO,CROP or "
                                "WxH,CROP; the sheet has SHEET WIDTH x SHEET HEIGHT");
            return true;
        }
        // A value that succeeded without AUTO and holds an X came from WxH. Marking both sides as
        // given keeps engine mode from replacing them with its own page side.
        if (!options.auto_size && v.find('X') != std::string::npos) {
            lines.sheet_width = lines.sheet_height = line;
        }
        return true;
    }
    if (TextIs(key, "MODE")) {
        // Only ENGINE turns engine mode on; any other word, valid or not, gives CLASSIC.
        options.engine_mode = v == "ENGINE";
        if (v != "ENGINE" && v != "CLASSIC") {
            ReportRunNotice(
                file, line,
                "MODE=" + original.ToLatin1() + " is not CLASSIC or ENGINE; using CLASSIC");
        }
        return true;
    }
    if (TextIs(key, "NAME")) {
        // The template is checked as typed. A refused template is stored empty, which keeps the
        // mode's own names.
        const std::string problem = NameTemplateProblem(original.ToLatin1());
        options.name_template = problem.empty() ? original.ToLatin1() : std::string();
        if (!problem.empty()) {
            ReportRunNotice(file, line,
                            "NAME=" + original.ToLatin1() + " " + problem +
                                "; the outputs keep the mode's own names");
        }
        return true;
    }
    if (TextIs(key, "PAGE NAMES")) {
        lines.page_names = line;
        if (v == "ALIGNED") {
            options.page_names = PageNames::Aligned;
        } else if (v == "INDEX") {
            options.page_names = PageNames::Index;
        } else if (v == "NONE") {
            options.page_names = PageNames::None;
        } else {
            // Forgetting the line lets engine mode still choose ALIGNED, as if PAGE NAMES had not
            // been given.
            lines.page_names = 0;
            options.page_names = PageNames::Classic;
            ReportRunNotice(
                file, line,
                "PAGE NAMES=" + original.ToLatin1() +
                    " is not ALIGNED, INDEX or NONE; the pages keep their classic names");
        }
        return true;
    }
    if (TextIs(key, "HINTING")) {
        lines.hinting = line;
        if (!ReadHinting(v, options.hinting)) {
            options.hinting = HintingKind::Default;
            ReportRunNotice(
                file, line,
                "HINTING=" + original.ToLatin1() +
                    " is not DEFAULT, NONE, LIGHT, FULL or AUTO; using DEFAULT");
        }
        return true;
    }
    if (TextIs(key, "FALLBACK")) {
        // Only the first FALLBACK line is recorded, and it is where the GRID notice points. Every
        // line still adds its font.
        if (lines.fallback == 0) lines.fallback = line;
        AddFallbackFont(original.ToLatin1(), options.fallbacks, file, line);
        return true;
    }
    if (TextIs(key, "PADDING")) {
        lines.padding = line;
        const std::vector<int32_t> gaps =
            ReadBoxGaps("PADDING", v, 4, "up,right,down,left", file, line);
        // PADDING's numbers run up, right, down, left, and are stored in BoxPadding in that order.
        options.padding = BoxPadding{gaps[0], gaps[1], gaps[2], gaps[3]};
        return true;
    }
    if (TextIs(key, "SPACING")) {
        lines.spacing = line;
        // SPACING takes the horizontal gap first, then the vertical.
        const std::vector<int32_t> gaps = ReadBoxGaps("SPACING", v, 2, "h,v", file, line);
        options.spacing = BoxSpacing{gaps[0], gaps[1]};
        return true;
    }
    if (TextIs(key, "JOBS")) {
        // AUTO and 0 both leave the count to the machine; a count above what a run can use
        // is lowered rather than refused.
        const std::optional<int64_t> jobs = ParseInteger(v);
        // The zero test comes first, so 0 means AUTO rather than failing the 1-or-more test.
        // Negative numbers and words other than AUTO fall to the last branch. JOBS=100 stores
        // kMostJobs with a notice.
        if (v == "AUTO" || (jobs && *jobs == 0)) {
            options.jobs = 0;
        } else if (jobs && *jobs >= 1) {
            options.jobs = static_cast<int32_t>(std::min<int64_t>(*jobs, kMostJobs));
            if (*jobs > kMostJobs) {
                ReportRunNotice(file, line,
                                "JOBS=" + typed + " is more than " + std::to_string(kMostJobs) +
                                    "; using " + std::to_string(kMostJobs));
            }
        } else {
            options.jobs = 0;
            ReportRunNotice(file, line,
                            "JOBS=" + typed + " is not a number of 1 or more or AUTO; using AUTO");
        }
        return true;
    }
    if (TextIs(key, "STRICT")) {
        // Only "1" turns it on; any other value, valid or not, leaves it off.
        options.strict = v == "1";
        if (v != "1" && v != "0") {
            ReportRunNotice(file, line, "STRICT=" + typed + " is not 1 or 0; using 0");
        }
        return true;
    }
    if (TextIs(key, "SDF SPREAD")) {
        const std::optional<int64_t> spread = ParseInteger(v);
        if (!spread) {
            options.sdf_spread = kDefaultSdfSpread;
            ReportRunNotice(
                file, line,
                "SDF SPREAD=" + typed + " is not a number; using " + std::to_string(kDefaultSdfSpread));
        } else {
            // An out-of-range spread is clamped rather than refused. Comparing the stored value
            // with the asked one decides whether a notice is due.
            options.sdf_spread =
                static_cast<int32_t>(std::clamp<int64_t>(*spread, kMinSdfSpread, kMaxSdfSpread));
            if (options.sdf_spread != *spread) {
                ReportRunNotice(file, line,
                                "SDF SPREAD=" + typed + " is outside 2 to 32; using " +
                                    std::to_string(options.sdf_spread));
            }
        }
        return true;
    }
    if (TextIs(key, "PREVIEW")) {
        // The text is cleared first, so a later PREVIEW line replaces an earlier one's text rather
        // than keeping it.
        options.preview_text.clear();
        // An empty value and "0" turn the preview off. "1" turns it on with no text of its own,
        // and so does a text that is not valid UTF-8.
        options.preview = v != "0" && !v.empty();
        if (v.empty()) {
            ReportRunNotice(file, line, "PREVIEW has no value; no preview is made");
        } else if (v != "1" && v != "0") {
            // The text is the line's own bytes, read as UTF-8.
            const std::string bytes = original.ToLatin1();
            std::u32string text;
            // DecodeUtf8 returns npos on success, and otherwise the offset of the first bad byte,
            // which the notice reports.
            const size_t bad = DecodeUtf8(bytes, text);
            if (bad == std::string_view::npos) {
                options.preview_text = std::move(text);
            } else {
                ReportRunNotice(file, line,
                                "PREVIEW text is not valid UTF-8 (at byte offset " +
                                    std::to_string(bad) +
                                    "); the preview shows a sample of the characters");
            }
        }
        return true;
    }
    // The key is not one of the sheet's keys.
    return false;
}

// Returns an empty string for a usable template, otherwise the reason that follows "NAME=<value> "
// in the notice. The checks run in order: empty, leading or trailing "/", each part between "/",
// then the braces. "out/{font}_{size}" passes, while "a//b" fails on its empty part.
std::string NameTemplateProblem(const std::string& name) {
    if (name.empty()) return "is empty";
    if (name.front() == '/') return "starts with \"/\"; names stay inside the output folder";
    if (name.back() == '/') return "ends with \"/\"; it names no file";
    // Each folder of the name must be a name of its own: "." and ".." would lead elsewhere.
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        // When slash is npos, slash - start runs to the end, so the last part is checked too.
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") {
            return "has a folder \"" + part + "\"; each part between \"/\" must be a name";
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    for (size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open + 1)) {
        // A "{" with no "}" takes the rest of the name as its field, so "{font" is refused.
        const size_t close = name.find('}', open);
        const std::string field =
            name.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
        if (field != "{font}" && field != "{size}" && field != "{face}") {
            return "has \"" + field + "\", which is not {font}, {size} or {face}";
        }
    }
    if (name.find('}') != std::string::npos && name.find('{') == std::string::npos) {
        return "has a \"}\" without its \"{\"";
    }
    return std::string();
}

// Must run once, after every settings line has been read, since it tells given keys by their
// recorded lines and overrides values they set. The steps run in a fixed order: engine defaults,
// then CHARS against CODEPAGE, the distance-field layout, the descriptor, the SDF effects, and
// last the GRID reset. A distance field moved to FIT therefore also escapes the GRID reset and
// gets a descriptor.
void FinishSheetOptions(const SheetOptionLines& lines, const Text& file, SheetOptions& options) {
    // Engine mode fills in what an engine font needs for every key the settings leave out.
    if (options.engine_mode) {
        if (lines.layout == 0) options.layout = LayoutKind::Pack;
        if (lines.render == 0) options.render = RenderMode::Smooth;
        if (lines.sheet_size == 0) options.auto_size = true;
        // The page side is replaced only when no line gave either side. With SHEET WIDTH, SHEET
        // HEIGHT or a WxH given, both sides stay as read.
        if (lines.sheet_width == 0 && lines.sheet_height == 0) {
            options.sheet_width = options.sheet_height = kEngineModePageSide;
        }
        if (lines.page_names == 0) options.page_names = PageNames::Aligned;
        // Engine mode turns this off whatever any line said.
        options.aliased_pages = false;
    }
    // A CHARS that gave no characters counts as no CHARS at all. The default codes are then used
    // and CODEPAGE still applies.
    if (options.chars_given && options.chars.empty()) {
        options.chars_given = false;
        ReportRunNotice(file, lines.chars, "CHARS gave no character; the codes 32 to 255 are used");
    }
    if (options.chars_given && lines.code_page != 0) {
        options.code_page.clear();
        options.characters = SheetOptions::IdentityCharacters();
        ReportRunNotice(file, lines.code_page, "CODEPAGE does not apply with CHARS; it is ignored");
    }
    if (options.DistanceField() && options.layout == LayoutKind::Grid) {
        options.layout = LayoutKind::Fit;
        ReportRunNotice(file, lines.render,
                        std::string("RENDER=") + RenderModeName(options.render) +
                            " needs room around each glyph, which the GRID layout does not give; "
                            "using LAYOUT=FIT");
    }
    // An unset BMFONT silently becomes TEXT. An explicit BMFONT=0, or an unknown format already
    // turned into none, becomes TEXT with a notice. A chosen XML, BIN or JSON is kept.
    if (options.EngineLayout() || options.chars_given) {
        if (lines.bmfont == 0) {
            options.bmfont = BmfontFormat::Text;
        } else if (options.bmfont == BmfontFormat::None) {
            options.bmfont = BmfontFormat::Text;
            ReportRunNotice(
                file, lines.bmfont,
                std::string("the descriptor is always written ") +
                    (options.EngineLayout() ? "with LAYOUT=FIT or PACK" : "with CHARS") +
                    "; using BMFONT=TEXT");
        }
    }
    // Only SDF clears the effects; MSDF and MTSDF keep them. Each given effect key gets its own
    // notice at its line.
    if (options.render == RenderMode::Sdf && options.effects.given) {
        // A distance field is a value per pixel, not a picture: there is nothing to colour.
        for (size_t i = 0; i < std::size(kEffectKeys); ++i) {
            if (lines.effects.lines[i] != 0) {
                ReportRunNotice(file, lines.effects.lines[i],
                                std::string(kEffectKeys[i]) + " is ignored with RENDER=SDF");
            }
        }
        options.effects = GlyphEffects{};
    }
    if (options.layout == LayoutKind::Grid) {
        // In the order of the file's lines, as every other warning comes.
        std::vector<std::pair<int32_t, const char*>> given = {
            {lines.padding, "PADDING"},       {lines.spacing, "SPACING"},
            {lines.sheet_size, "SHEET SIZE"}, {lines.pages, "PAGES"},
            {lines.hinting, "HINTING"},       {lines.fallback, "FALLBACK"}};
        for (size_t i = 0; i < std::size(kEffectKeys); ++i) {
            given.emplace_back(lines.effects.lines[i], kEffectKeys[i]);
        }
        std::sort(given.begin(), given.end());
        for (const auto& [line, key] : given) {
            if (line != 0) {
                ReportRunNotice(file, line, std::string(key) + " is ignored in the GRID layout");
            }
        }
        // Every option that GRID ignores goes back to its default, whether it was given or not.
        options.padding = BoxPadding{};
        options.spacing = BoxSpacing{};
        options.auto_size = false;
        options.max_pages = 0;
        options.hinting = HintingKind::Default;
        options.fallbacks.clear();
        options.crop = false;
        options.effects = GlyphEffects{};
    }
}

}  // namespace glyphgrid
