// Conversion between texts and the byte strings the system takes as paths. Paths are UTF-8;
// a name that is not valid UTF-8 keeps its stray bytes as the code units U+DC80..U+DCFF, which
// never occur in well-formed UTF-16 text, so every name read from the system converts back
// to exactly the bytes it came from. The same kind of unit, U+DC5C, stands for a "\" that is a
// character of a name: the path layer turns every plain "\" into "/", but not this one.
#include <algorithm>

#include "io/filesystem.h"
#include "text/utf8.h"

namespace glyphgrid {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kLiteralBackslash = kEscapeBase + u'\\';

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string TextToSystemPath(const Text& path) {
    const std::u16string& units = path.Units();
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if ((c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) || c == kLiteralBackslash) {
            out.push_back(static_cast<char>(c - kEscapeBase));
        } else if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
                                (static_cast<uint32_t>(units[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else {
            // Any other lone surrogate is written in the three-byte form it would have as a
            // code point; such names cannot come from the system, only from made-up text.
            AppendUtf8(out, c);
        }
    }
    return out;
}

Text SystemPathToLiteralText(std::string_view bytes) {
    std::u16string units = SystemPathToText(bytes).Units();
    std::replace(units.begin(), units.end(), u'\\', kLiteralBackslash);
    return Text(std::move(units));
}

Text SystemPathToText(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    while (!bytes.empty()) {
        uint32_t cp = 0;
        const size_t length = DecodeUtf8(bytes, cp);
        if (length == 0) {
            units.push_back(static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(bytes[0])));
            bytes.remove_prefix(1);
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        bytes.remove_prefix(length);
    }
    return Text(std::move(units));
}

}  // namespace glyphgrid
