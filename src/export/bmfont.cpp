/*
 * Picks the formatter and the file ending for a descriptor's format, and checks whether each page
 * name can be written exactly as it is on disk. Text refuses double quotes and line breaks, XML
 * and JSON need well-formed UTF-8, and XML also refuses control characters other than tab, line
 * feed and carriage return, as well as U+FFFE and U+FFFF. BmfontPageNameProblem reports only the
 * first failing name, in pageFiles order.
 */
#include "export/bmfont.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace glyphgrid {

namespace {

// Why a page name cannot be written exactly in the format; empty when it can.
std::string PageNameProblem(const std::string& name, BmfontFormat format) {
    if (format == BmfontFormat::Text) {
        if (name.find('"') != std::string::npos) return "holds a double quote";
        // A vertical tab and a form feed end a line too.
        if (name.find_first_of("\r\n\v\f") != std::string::npos) return "holds a line break";
        return {};
    }
    // Binary and None return no problem here: binary names end at a NUL, which no file name holds.
    if (format != BmfontFormat::Xml && format != BmfontFormat::Json) return {};
    for (size_t i = 0; i < name.size();) {
        uint32_t c = 0;
        const size_t n = DecodeUtf8(std::string_view(name).substr(i), c);
        // A zero length means no valid sequence starts at i, and the report names that byte and
        // its offset.
        if (n == 0) {
            char byte[64];
            std::snprintf(byte, sizeof byte, "is not UTF-8 (byte 0x%02X at offset %zu)",
                          static_cast<unsigned>(static_cast<unsigned char>(name[i])), i);
            return byte;
        }
        if (format == BmfontFormat::Xml &&
            ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)) {
            char character[48];
            std::snprintf(character, sizeof character, "holds U+%04X, which XML cannot carry",
                          static_cast<unsigned>(c));
            return character;
        }
        // Advances by the decoded sequence's length, so a multi-byte character is checked once.
        i += n;
    }
    return {};
}

}  // namespace

std::string BmfontPageNameProblem(const BmfontDescriptor& font, BmfontFormat format) {
    for (const std::string& file : font.pageFiles) {
        const std::string problem = PageNameProblem(file, format);
        if (!problem.empty()) return "the page name \"" + file + "\" " + problem;
    }
    return {};
}

std::string FormatBmfont(const BmfontDescriptor& font, BmfontFormat format) {
    switch (format) {
        case BmfontFormat::None:
            return {};
        case BmfontFormat::Text:
            return FormatBmfontText(font);
        case BmfontFormat::Xml:
            return FormatBmfontXml(font);
        case BmfontFormat::Binary:
            return FormatBmfontBinary(font);
        case BmfontFormat::Json:
            return FormatBmfontJson(font);
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return {};
}

const char* BmfontFileEnding(BmfontFormat format) {
    return format == BmfontFormat::Json ? ".json" : ".fnt";
}

}  // namespace glyphgrid
