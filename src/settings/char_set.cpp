/*
 * Turns CHARS values and CHARS FILE contents into one ascending, duplicate-free set of code
 * points. AddCharsValue splits a value at commas and passes each entry to AddEntry. AddEntry
 * parses one number or two with ParseNumber, gives a notice for an entry it cannot use, and
 * collects ranges with the surrogates cut out. ExpandRanges sorts and merges those ranges and
 * lists each character once, and MergeChars folds the result into the set. AddCharsFile reads a
 * size-limited file, skips a leading byte-order mark, decodes strict UTF-8, drops LF and CR, and
 * merges the rest the same way.
 */
#include "settings/char_set.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "io/regular_file.h"
#include "report/run_problems.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace glyphgrid {

namespace {

constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Starting at base makes any character that is not a digit fail the last test, and so does a digit
// too high for the base: 'a' in base 10 gives 10, which is not below 10, so -1.
int DigitValue(char c, int base) {
    int digit = base;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    return digit < base ? digit : -1;
}

// One number of an entry: decimal, "0x" hex or "U+" hex. Values beyond U+10FFFF come out as
// kMaxCodePoint + 1 however long they are; nullopt when it is not a number at all.
std::optional<char32_t> ParseNumber(std::string_view s) {
    s = TrimBlanks(s);
    int base = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && (s[0] == 'U' || s[0] == 'u') && s[1] == '+') {
        base = 16;
        s.remove_prefix(2);
    }
    // A bare "0x" or "U+", or an entry of blanks only, is no number.
    if (s.empty()) return std::nullopt;
    char32_t value = 0;
    for (const char c : s) {
        const int digit = DigitValue(c, base);
        if (digit < 0) return std::nullopt;
        // The value is held at kMaxCodePoint + 1 before each step, so value * 16 + 15 stays well
        // inside 32 bits: "U+FFFFFFFFFF" comes out as 0x110000, which AddEntry then reports as
        // beyond U+10FFFF.
        value = std::min<char32_t>(
            value * static_cast<char32_t>(base) + static_cast<char32_t>(digit), kMaxCodePoint + 1);
    }
    return value;
}

// The most bytes of an entry quoted in a notice about it.
constexpr size_t kEntryShownLimit = 64;

// A run of code points, first to last inclusive.
struct CodeRange {
    char32_t first = 0;
    char32_t last = 0;
};

// Adds one entry's ranges (its surrogates left out) to added; false after a warning about it.
bool AddEntry(std::string_view entry, std::vector<CodeRange>& added, const Text& file,
              int32_t line) {
    const std::string shown = "CHARS entry \"" + CutForMessage(entry, kEntryShownLimit) + "\"";
    if (entry.empty()) {
        ReportRunNotice(file, line, "CHARS has an empty entry; it is left out");
        return false;
    }
    // The first "-" after the first character splits a range; a leading one makes junk.
    const size_t dash = entry.find('-', 1);
    const std::optional<char32_t> first = ParseNumber(entry.substr(0, dash));
    const std::optional<char32_t> last =
        dash == std::string_view::npos ? first : ParseNumber(entry.substr(dash + 1));
    if (!first || !last) {
        ReportRunNotice(file, line,
                        shown + " is not a code point or a range of them; it is left out");
        return false;
    }
    if (*first > kMaxCodePoint || *last > kMaxCodePoint) {
        ReportRunNotice(file, line, shown + " is beyond U+10FFFF; it is left out");
        return false;
    }
    if (*first > *last) {
        ReportRunNotice(file, line, shown + " is a reversed range; it is left out");
        return false;
    }
    // Only a range lying wholly inside the surrogates is dropped here; one that only overlaps them
    // is cut below.
    if (*first >= kFirstSurrogate && *last <= kLastSurrogate) {
        ReportRunNotice(file, line,
                        shown + " is in the surrogates U+D800 to U+DFFF; it is left out");
        return false;
    }
    // Entries stay ranges until the line's are merged: a line repeating a wide range many
    // times then costs no more than the range once.
    if (*first < kFirstSurrogate) added.push_back({*first, std::min<char32_t>(*last, kFirstSurrogate - 1)});
    if (*last > kLastSurrogate) added.push_back({std::max<char32_t>(*first, kLastSurrogate + 1), *last});
    if (*first <= kLastSurrogate && *last >= kFirstSurrogate) {
        ReportRunNotice(file, line,
                        shown + " includes surrogates (U+D800 to U+DFFF); they are left out");
        return false;
    }
    return true;
}

// The distinct characters of the ranges, in code order.
std::vector<char32_t> ExpandRanges(std::vector<CodeRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
    std::vector<CodeRange> merged;
    for (const CodeRange& range : ranges) {
        // Ranges that touch are joined as well as ranges that overlap: {0x41-0x43} and {0x44-0x50}
        // become 0x41-0x50. last + 1 cannot wrap, since last is at most U+10FFFF.
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    size_t count = 0;
    for (const CodeRange& range : merged) count += range.last - range.first + 1;
    std::vector<char32_t> chars;
    chars.reserve(count);
    for (const CodeRange& range : merged) {
        // The end is tested after the push, so a one-character range still gives its character and
        // the loop stops at last without stepping past it.
        for (char32_t c = range.first;; ++c) {
            chars.push_back(c);
            if (c == range.last) break;
        }
    }
    return chars;
}

}  // namespace

// chars must already be ascending with each value once; only added is sorted here. unique then
// removes repeats, both inside added and between the two parts.
void MergeChars(std::vector<char32_t>& chars, std::vector<char32_t> added) {
    std::sort(added.begin(), added.end());
    // The old end is taken before the insert, which may move the elements.
    const auto middle = static_cast<std::ptrdiff_t>(chars.size());
    chars.insert(chars.end(), added.begin(), added.end());
    std::inplace_merge(chars.begin(), chars.begin() + middle, chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
}

bool AddCharsValue(std::string_view value, std::vector<char32_t>& chars, const Text& file,
                   int32_t line) {
    std::vector<CodeRange> added;
    bool good = true;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        // With no comma left, substr clamps the length, so the last entry runs to the end.
        // "65,0x42-0x44," yields "65", "0x42-0x44" and an empty entry, which gets its own notice.
        const std::string_view entry = TrimBlanks(value.substr(start, comma - start));
        // AddEntry is called before good is tested, so every bad entry is reported, not only the
        // first.
        good = AddEntry(entry, added, file, line) && good;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Ranges from the good entries are added even when another entry failed.
    MergeChars(chars, ExpandRanges(std::move(added)));
    return good;
}

size_t DecodeUtf8(std::string_view bytes, std::u32string& out) {
    for (size_t i = 0; i < bytes.size();) {
        uint32_t c = 0;
        const size_t length = DecodeUtf8(bytes.substr(i), c);
        // A length of 0 from the one-character decoder marks a bad sequence at i; the characters
        // before it stay in out.
        if (length == 0) return i;
        out.push_back(c);
        i += length;
    }
    return std::string_view::npos;
}

bool AddCharsFile(const Text& path, std::vector<char32_t>& chars, const Text& file, int32_t line) {
    if (path.Empty()) {
        ReportRunNotice(file, line, "CHARS FILE names no file; it adds nothing");
        return false;
    }
    const std::string shown = "CHARS FILE \"" + ShownPath(path) + "\"";
    std::vector<uint8_t> bytes;
    // errno is cleared before the read and saved right after it, so the reason shown belongs to
    // this read.
    errno = 0;
    const RegularFileResult result = ReadRegularFile(path, kCharsFileLimit, bytes);
    const int error = errno;
    switch (result) {
        case RegularFileResult::Ok:
            break;
        case RegularFileResult::NotRegular:
            ReportRunNotice(file, line, shown + " is not a regular file; it adds nothing");
            return false;
        case RegularFileResult::TooLarge:
            ReportRunNotice(file, line, shown + " is larger than 16 MiB; it adds nothing");
            return false;
        case RegularFileResult::CannotOpen:
        case RegularFileResult::ReadError:
            ReportRunNotice(file, line,
                            shown + " cannot be read" + SystemReason(error) + "; it adds nothing");
            return false;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Editors may save a byte-order mark; it is no character of the text.
    size_t skipped = 0;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
        // skipped keeps the reported offset counted from the start of the file: a bad byte 5 bytes
        // into the text after a mark is reported at offset 8.
        skipped = 3;
    }
    std::u32string decoded;
    const size_t bad = DecodeUtf8(text, decoded);
    if (bad != std::string_view::npos) {
        ReportRunNotice(file, line,
                        shown + " is not valid UTF-8 (at byte offset " +
                            std::to_string(bad + skipped) + "); it adds nothing");
        return false;
    }
    std::vector<char32_t> added;
    added.reserve(decoded.size());
    for (const char32_t c : decoded) {
        // Only LF and CR are dropped; tabs and other control characters in the file become part of
        // the set.
        if (c != U'\n' && c != U'\r') added.push_back(c);
    }
    MergeChars(chars, std::move(added));
    return true;
}

}  // namespace glyphgrid
