// Lets GoogleTest print text values readably in failure messages.
#pragma once

#include <cstdio>
#include <ostream>

#include "text/text.h"

namespace glyphgrid {

/// Prints a text in quotes; code units outside printable ASCII as \uXXXX.
inline void PrintTo(const Text& text, std::ostream* out) {
    *out << '"';
    for (char16_t c : text.Units()) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            *out << static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            *out << escaped;
        }
    }
    *out << '"';
}

}  // namespace glyphgrid
