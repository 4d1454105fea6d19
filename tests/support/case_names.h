// Names of the cases of parameterised tests, made from the case's own text: GoogleTest takes
// only letters, digits and underscores in a name, so every other character becomes a word
// ("Tab", "Minus", "U00E9") and a space an underscore. A table whose case has no name of its
// own names each case by its input with these.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace glyphgrid::testing {

/// The word for one character of a case's text.
inline std::string CharacterWord(char32_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return std::string(1, static_cast<char>(c));
    }
    switch (c) {
        case ' ':
            return "_";
        case '\t':
            return "Tab";
        case '\n':
            return "Lf";
        case '\r':
            return "Cr";
        case '\v':
            return "Vt";
        case '\f':
            return "Ff";
        case '-':
            return "Minus";
        case '+':
            return "Plus";
        case '$':
            return "Dollar";
        case '%':
            return "Percent";
        case ',':
            return "Comma";
        case '.':
            return "Dot";
        case '=':
            return "Equals";
        case '/':
            return "Slash";
        case '\\':
            return "Backslash";
        case ':':
            return "Colon";
        case '"':
            return "Quote";
        case '_':
            return "Underscore";
    }
    char word[16];
    std::snprintf(word, sizeof word, "U%04X", static_cast<unsigned>(c));
    return word;
}

/// A name for a text of 16-bit units (or bytes, each a unit): its characters' words, "Empty"
/// for an empty text.
inline std::string CaseName(const std::u16string& units) {
    std::string name;
    for (const char16_t unit : units) name += CharacterWord(unit);
    return name.empty() ? "Empty" : name;
}

inline std::string CaseName(const std::string& bytes) {
    std::u16string units;
    for (const char byte : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return CaseName(units);
}

/// A name for a number: its decimal digits, "Minus" before a negative one.
inline std::string CaseName(int64_t n) {
    return n < 0 ? "Minus" + std::to_string(-(n + 1) + 1ull) : std::to_string(n);
}

}  // namespace glyphgrid::testing
