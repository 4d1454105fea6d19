#include "text/escape.h"

namespace glyphgrid {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    switch (byte) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
    }
}

// The code point of a bidirectional formatting character in UTF-8 at text[i] (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069), and its length in bytes; 0 for any other.
char32_t BidiControlAt(std::string_view text, size_t i, size_t& length) {
    const auto at = [&](size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    if (at(0) == 0xD8 && at(1) == 0x9C) {
        length = 2;
        return 0x061C;
    }
    if (at(0) != 0xE2 || (at(1) != 0x80 && at(1) != 0x81)) return 0;
    const char32_t c = 0x2000 + ((at(1) & 0x3F) << 6) + (at(2) & 0x3F);
    if (at(2) < 0x80 || at(2) > 0xBF) return 0;
    if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
        length = 3;
        return c;
    }
    return 0;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 32 || byte == 127) {
            AppendEscaped(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control character in UTF-8: shown as the code it stands for.
            AppendEscaped(out, static_cast<unsigned char>(text[++i]));
        } else if (size_t length = 0; const char32_t bidi = BidiControlAt(text, i, length)) {
            // A bidirectional control would reorder the rest of the line on a terminal, so
            // that a name could pass for another: shown as its code, like a control.
            static const char kHex[] = "0123456789abcdef";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(bidi >> shift) & 15];
            i += length - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string CutForMessage(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t end = limit;
    // Continuation bytes belong to the character before them.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "\u2026";
}

}  // namespace glyphgrid
