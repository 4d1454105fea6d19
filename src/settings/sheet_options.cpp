#include "settings/sheet_options.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "io/filesystem.h"
#include "report/run_problems.h"
#include "settings/char_set.h"

namespace glyphgrid {

namespace {

// An iconv conversion descriptor, closed with its owner.
class IconvHandle {
  public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Valid()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

  private:
    iconv_t cd_;
};

// The one character a byte stands for, or kNoCharacter when iconv gives none (an unassigned
// byte, the lead byte of a longer sequence) or more than one, or one beyond 16 bits.
int32_t ConvertByte(iconv_t cd, unsigned char byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char in = static_cast<char>(byte);
    unsigned char out[16] = {};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return kNoCharacter;
    }
    // Some converters hold a character back to see whether a combining mark follows.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return kNoCharacter;
    }
    if (sizeof(out) - outLeft != 4) return kNoCharacter;
    const uint32_t c =
        out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    return c <= 0xFFFF ? static_cast<int32_t>(c) : kNoCharacter;
}

// The bytes iconv gives for one character in the code page of cd (from UTF-32LE), with the
// bytes that end the conversion's state; -1 when it has none.
int64_t EncodedLength(iconv_t cd, int32_t character) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const uint32_t c = static_cast<uint32_t>(character);
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16),
                           static_cast<unsigned char>(c >> 24)};
    char out[64];
    char* inPtr = reinterpret_cast<char*>(in);
    size_t inLeft = sizeof in;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<int64_t>(sizeof out - outLeft);
}

// A whole value as a decimal integer with an optional sign and blanks around it; nullopt for
// anything else. Long numbers saturate, which keeps them outside every range asked for.
std::optional<int64_t> ParseInteger(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    int64_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{1} << 40);
    }
    return negative ? -n : n;
}

// The comma-separated integers of a value; nullopt when any part is not one.
std::optional<std::vector<int64_t>> ParseIntegerList(std::string_view s) {
    std::vector<int64_t> numbers;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        const std::optional<int64_t> n = ParseInteger(s.substr(start, comma - start));
        if (!n) return std::nullopt;
        numbers.push_back(*n);
        if (comma == std::string_view::npos) return numbers;
        start = comma + 1;
    }
}

constexpr int32_t kMaxBoxGap = 64;
constexpr int32_t kMinSdfSpread = 2;
constexpr int32_t kMaxSdfSpread = 32;

// The numbers of a PADDING or SPACING value: one for every side, or one per side (count).
// A wrong count or a part that is no number gives all 0; numbers outside 0 to 64 are clamped.
// Either gives one warning.
std::vector<int32_t> ReadBoxGaps(const std::string& key, const std::string& v, size_t count,
                                 const char* form, const Text& file, int32_t line) {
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

}  // namespace

std::array<int32_t, kSheetCodeCount> SheetOptions::IdentityCharacters() {
    std::array<int32_t, kSheetCodeCount> characters{};
    for (int32_t i = 0; i < kSheetCodeCount; ++i) characters[static_cast<size_t>(i)] = 32 + i;
    return characters;
}

std::string CodePageIconvName(const std::string& value) {
    const bool number = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    return number ? "CP" + value : value;
}

bool CodePageCharacters(const std::string& name, std::array<int32_t, kSheetCodeCount>& characters) {
    if (name.empty()) return false;
    const IconvHandle cd("UTF-32LE", CodePageIconvName(name).c_str());
    if (!cd.Valid()) return false;
    for (int32_t i = 0; i < kSheetCodeCount; ++i) {
        characters[static_cast<size_t>(i)] =
            ConvertByte(cd.Get(), static_cast<unsigned char>(32 + i));
    }
    return true;
}

bool SingleByteCodePage(const std::string& name) {
    const std::string iconvName = CodePageIconvName(name);
    const IconvHandle decode("UTF-32LE", iconvName.c_str());
    const IconvHandle encode(iconvName.c_str(), "UTF-32LE");
    if (!decode.Valid() || !encode.Valid()) return true;
    for (int byte = 0; byte < 256; ++byte) {
        iconv(decode.Get(), nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        char* inPtr = &in;
        size_t inLeft = 1;
        char out[64];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(decode.Get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            // The start of a longer sequence (UTF-8, Shift JIS, UTF-16, an escape of
            // ISO-2022-JP); an unassigned byte is fine.
            if (errno == EINVAL) return false;
            continue;
        }
        if (iconv(decode.Get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            return false;
        }
        // A byte that gives no character only shifts the state (SO and SI of the EBCDIC code
        // pages of Japanese and Korean).
        if (outLeft == sizeof out) return false;
        // Back again, a character takes one byte; more come from an encoding that starts
        // with a byte-order mark or a designation (UTF-16, ISO-2022-KR).
        if (sizeof out - outLeft == 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(out);
            const int32_t c = static_cast<int32_t>(u[0] | (u[1] << 8) | (u[2] << 16) |
                                                   (static_cast<uint32_t>(u[3]) << 24));
            const int64_t length = EncodedLength(encode.Get(), c);
            if (length > 1) return false;
        }
    }
    return true;
}

bool ReadSheetOption(const Text& key, const Text& value, const Text& original, const Text& file,
                     int32_t line, SheetOptions& options, SheetOptionLines& lines) {
    const std::string v = value.ToLatin1();
    if (TextIs(key, "BMFONT")) {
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
            options.bmfont = BmfontFormat::None;
            ReportRunNotice(
                file, line,
                "BMFONT=" + v + " is not TEXT, XML, BIN, JSON or 1; no descriptor is written");
        }
        return true;
    }
    if (TextIs(key, "CODEPAGE")) {
        lines.code_page = line;
        std::array<int32_t, kSheetCodeCount> characters{};
        if (!SingleByteCodePage(v)) {
            options.code_page.clear();
            options.characters = SheetOptions::IdentityCharacters();
            ReportRunNotice(file, line,
                            "code page \"" + v +
                                "\" is a multi-byte or stateful encoding, but each tile stands for "
                                "one byte (CHARS asks for any characters); using ISO-8859-1");
        } else if (CodePageCharacters(v, characters)) {
            options.code_page = CodePageIconvName(v);
            options.characters = characters;
        } else {
            options.code_page.clear();
            options.characters = SheetOptions::IdentityCharacters();
            ReportRunNotice(file, line, "unknown code page \"" + v + "\"; using ISO-8859-1");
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
        } else {
            options.render = RenderMode::Threshold;
            ReportRunNotice(
                file, line,
                "RENDER=" + v + " is not THRESHOLD, MONO, SMOOTH or SDF; using THRESHOLD");
        }
        return true;
    }
    const bool width = TextIs(key, "SHEET WIDTH");
    if (width || TextIs(key, "SHEET HEIGHT")) {
        const int32_t asked = Abs(TextToInt(value));
        // Abs leaves the most negative number negative.
        const int32_t side = asked < kMinSheetSide || asked < 0 ? kMinSheetSide
                             : asked > kMaxSheetSide            ? kMaxSheetSide
                                                                : asked;
        if (side != asked) {
            ReportRunNotice(file, line,
                            (width ? "SHEET WIDTH=" : "SHEET HEIGHT=") + v +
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
            ReportRunNotice(file, line, "LAYOUT=" + v + " is not GRID, FIT or PACK; using GRID");
        }
        return true;
    }
    if (TextIs(key, "CHARS")) {
        lines.chars = line;
        options.chars_given = true;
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
        if (pages && *pages >= 1 && *pages <= INT32_MAX) {
            options.max_pages = static_cast<int32_t>(*pages);
        } else {
            options.max_pages = 0;
            ReportRunNotice(
                file, line,
                "PAGES=" + v + " is not a number of 1 or more; the pages are not limited");
        }
        return true;
    }
    if (TextIs(key, "SHEET SIZE")) {
        lines.sheet_size = line;
        options.auto_size = v == "AUTO";
        if (!options.auto_size) {
            ReportRunNotice(
                file, line,
                "SHEET SIZE=" + v + " is not AUTO; the sheet has SHEET WIDTH x SHEET HEIGHT");
        }
        return true;
    }
    if (TextIs(key, "PADDING")) {
        lines.padding = line;
        const std::vector<int32_t> gaps =
            ReadBoxGaps("PADDING", v, 4, "up,right,down,left", file, line);
        options.padding = BoxPadding{gaps[0], gaps[1], gaps[2], gaps[3]};
        return true;
    }
    if (TextIs(key, "SPACING")) {
        lines.spacing = line;
        const std::vector<int32_t> gaps = ReadBoxGaps("SPACING", v, 2, "h,v", file, line);
        options.spacing = BoxSpacing{gaps[0], gaps[1]};
        return true;
    }
    if (TextIs(key, "JOBS")) {
        // AUTO and 0 both leave the count to the machine; a count above what a run can use
        // is lowered rather than refused.
        const std::optional<int64_t> jobs = ParseInteger(v);
        if (v == "AUTO" || (jobs && *jobs == 0)) {
            options.jobs = 0;
        } else if (jobs && *jobs >= 1) {
            options.jobs = static_cast<int32_t>(std::min<int64_t>(*jobs, kMostJobs));
            if (*jobs > kMostJobs) {
                ReportRunNotice(file, line,
                                "JOBS=" + v + " is more than " + std::to_string(kMostJobs) +
                                    "; using " + std::to_string(kMostJobs));
            }
        } else {
            options.jobs = 0;
            ReportRunNotice(file, line,
                            "JOBS=" + v + " is not a number of 1 or more or AUTO; using AUTO");
        }
        return true;
    }
    if (TextIs(key, "STRICT")) {
        options.strict = v == "1";
        if (v != "1" && v != "0") {
            ReportRunNotice(file, line, "STRICT=" + v + " is not 1 or 0; using 0");
        }
        return true;
    }
    if (TextIs(key, "SDF SPREAD")) {
        const std::optional<int64_t> spread = ParseInteger(v);
        if (!spread) {
            options.sdf_spread = kDefaultSdfSpread;
            ReportRunNotice(
                file, line,
                "SDF SPREAD=" + v + " is not a number; using " + std::to_string(kDefaultSdfSpread));
        } else {
            options.sdf_spread =
                static_cast<int32_t>(std::clamp<int64_t>(*spread, kMinSdfSpread, kMaxSdfSpread));
            if (options.sdf_spread != *spread) {
                ReportRunNotice(file, line,
                                "SDF SPREAD=" + v + " is outside 2 to 32; using " +
                                    std::to_string(options.sdf_spread));
            }
        }
        return true;
    }
    if (TextIs(key, "PREVIEW")) {
        options.preview_text.clear();
        options.preview = v != "0" && !v.empty();
        if (v.empty()) {
            ReportRunNotice(file, line, "PREVIEW has no value; no preview is made");
        } else if (v != "1" && v != "0") {
            // The text is the line's own bytes, read as UTF-8.
            const std::string bytes = original.ToLatin1();
            std::u32string text;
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
    return false;
}

void FinishSheetOptions(const SheetOptionLines& lines, const Text& file, SheetOptions& options) {
    if (options.chars_given && options.chars.empty()) {
        options.chars_given = false;
        ReportRunNotice(file, lines.chars, "CHARS gave no character; the codes 32 to 255 are used");
    }
    if (options.chars_given && lines.code_page != 0) {
        options.code_page.clear();
        options.characters = SheetOptions::IdentityCharacters();
        ReportRunNotice(file, lines.code_page, "CODEPAGE does not apply with CHARS; it is ignored");
    }
    if (options.render == RenderMode::Sdf && options.layout == LayoutKind::Grid) {
        options.layout = LayoutKind::Fit;
        ReportRunNotice(file, lines.render,
                        "RENDER=SDF needs room around each glyph, which the GRID layout does "
                        "not give; using LAYOUT=FIT");
    }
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
    if (options.layout == LayoutKind::Grid) {
        // In the order of the file's lines, as every other warning comes.
        std::vector<std::pair<int32_t, const char*>> given = {{lines.padding, "PADDING"},
                                                              {lines.spacing, "SPACING"},
                                                              {lines.sheet_size, "SHEET SIZE"},
                                                              {lines.pages, "PAGES"}};
        std::sort(given.begin(), given.end());
        for (const auto& [line, key] : given) {
            if (line != 0) {
                ReportRunNotice(file, line, std::string(key) + " is ignored in the GRID layout");
            }
        }
        options.padding = BoxPadding{};
        options.spacing = BoxSpacing{};
        options.auto_size = false;
        options.max_pages = 0;
    }
}

}  // namespace glyphgrid
