// The JSON form of a descriptor, as web loaders read it.
#include <cstdio>
#include <string>
#include <vector>

#include "export/bmfont.h"
#include "export/bmfont_records.h"

namespace glyphgrid {

using namespace bmfont_records;

namespace {

void AppendUnicodeEscape(std::string& out, unsigned value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", value);
    out += hex;
}

// A JSON string: quote, backslash and control characters escaped, UTF-8 passed as it is and
// any other byte taken as a Latin-1 character.
std::string JsonString(const std::string& value) {
    std::string out = "\"";
    // Multi-byte UTF-8 sequences are copied by ForEachByteOrCharacter itself, so this callback
    // only ever sees one byte at a time.
    ForEachByteOrCharacter(value, out, [&](unsigned char b, bool latin1) {
        if (latin1) {
            // A byte that starts no valid sequence has a Latin-1 value equal to its code point, so
            // it is escaped as that code point.
            AppendUnicodeEscape(out, b);
        } else if (b == '"') {
            out += "\\\"";
        } else if (b == '\\') {
            out += "\\\\";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20) {
            AppendUnicodeEscape(out, b);
        } else {
            out += static_cast<char>(b);
        }
    });
    return out + "\"";
}

// A Unicode value as UTF-8; empty for a value that is no character (a surrogate, a negative
// value or one beyond U+10FFFF).
std::string Utf8Character(int32_t c) {
    std::string out;
    // Surrogates and out-of-range values have no UTF-8 form. The caller then writes "char": ""
    // (for example, for id -1).
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out;
    AppendUtf8(out, static_cast<uint32_t>(c));
    return out;
}

// One JSON member, "name": value, the value already written.
std::string Member(const char* name, const std::string& value) {
    return std::string("\"") + name + "\": " + value;
}

// An object or array of already written items on one line.
std::string Joined(const std::vector<std::string>& items, const char* open, const char* close) {
    std::string out = open;
    // The separator goes before every item except the first. An empty list gives just open and
    // close, such as "[]".
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + close;
}

// An array of already written items, one per line, indented below its member.
std::string Lines(const std::vector<std::string>& items) {
    // An empty array stays on the member's line instead of opening an empty block.
    if (items.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        // Only the last item goes without a trailing comma. The four-space indent puts items one
        // level below the two-space member.
        out += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    }
    // The closing bracket lines up with the two-space member indent.
    return out + "  ]";
}

}  // namespace

std::string FormatBmfontJson(const BmfontDescriptor& font) {
    std::vector<std::string> pages;
    for (const std::string& file : font.pageFiles) pages.push_back(JsonString(file));
    std::vector<std::string> chars;
    for (const BmfontChar& c : font.chars) {
        // Each char object is kept on one line. Lines then puts one object per line inside the
        // array.
        chars.push_back(
            Joined({Member("id", Num(c.id)), Member("char", JsonString(Utf8Character(c.id))),
                    Member("width", Num(c.width)), Member("height", Num(c.height)),
                    Member("xoffset", Num(c.xoffset)), Member("yoffset", Num(c.yoffset)),
                    Member("xadvance", Num(c.xadvance)), Member("chnl", Num(kAllChannels)),
                    Member("x", Num(c.x)), Member("y", Num(c.y)), Member("page", Num(c.page))},
                   "{", "}"));
    }
    const std::string info =
        Joined({Member("face", JsonString(font.face)), Member("size", Num(font.size)),
                Member("bold", Flag(font.bold)), Member("italic", Flag(font.italic)),
                Member("charset", "\"\""), Member("unicode", "1"), Member("stretchH", "100"),
                Member("smooth", Flag(font.smooth)), Member("aa", "1"),
                Member("padding", Joined({Num(font.paddingUp), Num(font.paddingRight),
                                          Num(font.paddingDown), Num(font.paddingLeft)},
                                         "[", "]")),
                Member("spacing", Joined({Num(font.spacingH), Num(font.spacingV)}, "[", "]"))},
               "{", "}");
    // The channel codes follow the field type and colour pages. For example, msdf gives alpha 4
    // and red, green and blue 0.
    const PageChannels channels = ChannelsOf(font);
    const std::string common = Joined(
        {Member("lineHeight", Num(font.lineHeight)), Member("base", Num(font.base)),
         Member("scaleW", Num(font.scaleW)), Member("scaleH", Num(font.scaleH)),
         Member("pages", Num(static_cast<int32_t>(font.pageFiles.size()))), Member("packed", "0"),
         Member("alphaChnl", Num(channels.alpha)), Member("redChnl", Num(channels.red)),
         Member("greenChnl", Num(channels.green)), Member("blueChnl", Num(channels.blue))},
        "{", "}");
    std::vector<std::string> kernings;
    for (const BmfontKerning& k : font.kernings) {
        kernings.push_back(Joined({Member("first", Num(k.first)), Member("second", Num(k.second)),
                                   Member("amount", Num(k.amount))},
                                  "{", "}"));
    }

    std::string out = "{\n";
    out += "  " + Member("pages", Joined(pages, "[", "]")) + ",\n";
    out += "  " + Member("chars", Lines(chars)) + ",\n";
    out += "  " + Member("info", info) + ",\n";
    out += "  " + Member("common", common) + ",\n";
    // The distanceField member is present only when there is a range. Each member before kernings
    // ends with a comma, so inserting it here keeps the object valid.
    if (font.distanceRange > 0) {
        out += "  " +
               Member("distanceField",
                      Joined({Member("fieldType", "\"" + font.fieldType + "\""),
                              Member("distanceRange", Num(font.distanceRange))},
                             "{", "}")) +
               ",\n";
    }
    // Kernings come last and carry no trailing comma, which is why every earlier member ends with
    // ",\n".
    out += "  " + Member("kernings", Lines(kernings)) + "\n";
    return out + "}\n";
}

}  // namespace glyphgrid
