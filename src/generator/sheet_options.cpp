/*
 * Parses the five sheet-option keys into SheetOptions and builds the code-page table that maps
 * bytes to characters. Each byte from 32 to 255 is converted separately through iconv to UTF-32LE,
 * and only a single character of at most 16 bits is kept. Any other result gives kNoCharacter for
 * that byte alone. A value that cannot be used sets a fixed fallback and gives a notice naming the
 * file and line, and IconvHandle closes the descriptor when its scope ends.
 */
#include "generator/sheet_options.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "generator/run_problems.h"

namespace glyphgrid {

namespace {

// An iconv conversion descriptor, closed with its owner.
class IconvHandle {
  public:
    // iconv_open signals failure with (iconv_t)-1, and Valid tests for that value.
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Valid()) iconv_close(cd_);
    }
    // Copying is deleted so that the descriptor is closed exactly once.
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
    // Resets the shift state, so that a byte held back from the previous call cannot change this
    // result.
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
    // Exactly one UTF-32 unit is 4 bytes. Zero bytes (a held lead byte) or 8 or more (several
    // characters) are rejected.
    if (sizeof(out) - outLeft != 4) return kNoCharacter;
    // The bytes are little-endian, so "A" gives 41 00 00 00, which is 0x41.
    const uint32_t c =
        out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    return c <= 0xFFFF ? static_cast<int32_t>(c) : kNoCharacter;
}

}  // namespace

std::array<int32_t, kSheetCodeCount> SheetOptions::IdentityCharacters() {
    std::array<int32_t, kSheetCodeCount> characters{};
    // Index i stands for code 32 + i, and each code is its own character: index 0 gives 32 and
    // index 223 gives 255.
    for (int32_t i = 0; i < kSheetCodeCount; ++i) characters[static_cast<size_t>(i)] = 32 + i;
    return characters;
}

std::string CodePageIconvName(const std::string& value) {
    // For example, "1252" becomes "CP1252", and "UTF-8" is left unchanged.
    const bool number = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    return number ? "CP" + value : value;
}

bool CodePageCharacters(const std::string& name, std::array<int32_t, kSheetCodeCount>& characters) {
    // An empty name never reaches iconv, so "CODEPAGE=" falls back to ISO-8859-1 with a notice.
    if (name.empty()) return false;
    const IconvHandle cd("UTF-32LE", CodePageIconvName(name).c_str());
    if (!cd.Valid()) return false;
    // The table is written only after the descriptor is valid. A byte that cannot be converted
    // gives kNoCharacter for that entry and does not fail the whole page.
    for (int32_t i = 0; i < kSheetCodeCount; ++i) {
        characters[static_cast<size_t>(i)] =
            ConvertByte(cd.Get(), static_cast<unsigned char>(32 + i));
    }
    return true;
}

bool ReadSheetOption(const Text& key, const Text& value, const Text& file, int32_t line,
                     SheetOptions& options) {
    // The value is already upper case, so "text" in the file matches "TEXT".
    const std::string v = value.ToLatin1();
    if (TextIs(key, "BMFONT")) {
        if (v == "TEXT" || v == "1") {
            options.bmfont = BmfontFormat::Text;
        } else if (v == "XML") {
            options.bmfont = BmfontFormat::Xml;
        } else if (v == "0") {
            options.bmfont = BmfontFormat::None;
        } else {
            options.bmfont = BmfontFormat::None;
            ReportRunNotice(file, line,
                            "BMFONT=" + v + " is not TEXT, XML or 1; no descriptor is written");
        }
        return true;
    }
    if (TextIs(key, "CODEPAGE")) {
        // Converting into a local array sets the name and the table together.
        std::array<int32_t, kSheetCodeCount> characters{};
        if (CodePageCharacters(v, characters)) {
            // The iconv form of the name is stored, for example "CP1252" for "1252".
            options.code_page = CodePageIconvName(v);
            options.characters = characters;
        } else {
            // A failed CODEPAGE line also undoes an earlier successful one, so the last CODEPAGE
            // line decides.
            options.code_page.clear();
            options.characters = SheetOptions::IdentityCharacters();
            ReportRunNotice(file, line, "unknown code page \"" + v + "\"; using ISO-8859-1");
        }
        return true;
    }
    if (TextIs(key, "RENDER")) {
        if (v == "THRESHOLD") {
            options.render = RenderMode::Threshold;
        } else if (v == "MONO") {
            options.render = RenderMode::Mono;
        } else if (v == "SMOOTH") {
            options.render = RenderMode::Smooth;
        } else {
            options.render = RenderMode::Threshold;
            ReportRunNotice(file, line,
                            "RENDER=" + v + " is not THRESHOLD, MONO or SMOOTH; using THRESHOLD");
        }
        return true;
    }
    const bool width = TextIs(key, "SHEET WIDTH");
    if (width || TextIs(key, "SHEET HEIGHT")) {
        // For example, "SHEET WIDTH=-64" gives 64 without a notice, while 20000 is clamped to 8192
        // with one.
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
    // False lets the caller go on to test the key against its own keys.
    return false;
}

}  // namespace glyphgrid
