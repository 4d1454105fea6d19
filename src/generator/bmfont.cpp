#include "generator/bmfont.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "generator/sheet_options.h"

namespace glyphgrid {

namespace {

// One field of a record; a string field is quoted in the text format.
struct Field {
    const char* name;
    std::string value;
    bool text = false;
};

std::string Num(int32_t n) {
    return std::to_string(n);
}

std::string Flag(bool b) {
    return b ? "1" : "0";
}

Field Quoted(const char* name, std::string value) {
    return {name, std::move(value), true};
}

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || (n == 2 && b < 0xC2) || i + n > s.size()) return 0;
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// An XML attribute value: markup characters as entities, control characters XML cannot carry
// dropped, and bytes that are not UTF-8 taken as Latin-1 characters.
std::string XmlAttribute(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size();) {
        const unsigned char b = static_cast<unsigned char>(value[i]);
        const size_t n = Utf8Length(value, i);
        if (n > 1) {
            out.append(value, i, n);
            i += n;
            continue;
        }
        ++i;
        if (n == 0) {
            out += "&#" + std::to_string(b) + ";";
        } else if (b == '&') {
            out += "&amp;";
        } else if (b == '<') {
            out += "&lt;";
        } else if (b == '>') {
            out += "&gt;";
        } else if (b == '"') {
            out += "&quot;";
        } else if (b == '\'') {
            out += "&apos;";
        } else if (b == '\t' || b == '\n' || b == '\r') {
            out += "&#" + std::to_string(b) + ";";
        } else if (b >= 0x20) {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// The records in order, each with its name and its fields; the text format quotes the fields
// that hold strings.
template <typename Emit>
void ForEachRecord(const BmfontDescriptor& font, Emit&& emit) {
    emit("info", {Quoted("face", font.face),
                  {"size", Num(font.size)},
                  {"bold", Flag(font.bold)},
                  {"italic", Flag(font.italic)},
                  Quoted("charset", ""),
                  {"unicode", "1"},
                  {"stretchH", "100"},
                  {"smooth", Flag(font.smooth)},
                  {"aa", "1"},
                  {"padding", Num(font.paddingUp) + "," + Num(font.paddingRight) + "," +
                                  Num(font.paddingDown) + "," + Num(font.paddingLeft)},
                  {"spacing", Num(font.spacingH) + "," + Num(font.spacingV)}});
    emit("common", {{"lineHeight", Num(font.lineHeight)},
                    {"base", Num(font.base)},
                    {"scaleW", Num(font.scaleW)},
                    {"scaleH", Num(font.scaleH)},
                    {"pages", Num(static_cast<int32_t>(font.pageFiles.size()))},
                    {"packed", "0"}});
    for (size_t i = 0; i < font.pageFiles.size(); ++i) {
        emit("page", {{"id", Num(static_cast<int32_t>(i))}, Quoted("file", font.pageFiles[i])});
    }
    emit("chars", {{"count", Num(static_cast<int32_t>(font.chars.size()))}});
    for (const BmfontChar& c : font.chars) {
        emit("char", {{"id", Num(c.id)},
                      {"x", Num(c.x)},
                      {"y", Num(c.y)},
                      {"width", Num(c.width)},
                      {"height", Num(c.height)},
                      {"xoffset", Num(c.xoffset)},
                      {"yoffset", Num(c.yoffset)},
                      {"xadvance", Num(c.xadvance)},
                      {"page", Num(c.page)},
                      {"chnl", "15"}});
    }
    emit("kernings", {{"count", Num(static_cast<int32_t>(font.kernings.size()))}});
    for (const BmfontKerning& k : font.kernings) {
        emit("kerning",
             {{"first", Num(k.first)}, {"second", Num(k.second)}, {"amount", Num(k.amount)}});
    }
}

}  // namespace

std::string FormatBmfontText(const BmfontDescriptor& font) {
    std::string out;
    ForEachRecord(font, [&](const char* name, std::initializer_list<Field> fields) {
        out += name;
        for (const Field& field : fields) {
            out += ' ';
            out += field.name;
            out += '=';
            if (field.text) {
                std::string value = field.value;
                std::replace(value.begin(), value.end(), '"', '\'');
                out += '"' + value + '"';
            } else {
                out += field.value;
            }
        }
        out += '\n';
    });
    return out;
}

std::string FormatBmfontXml(const BmfontDescriptor& font) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<font>\n";
    // Records of one kind sit inside a parent element named for the kind ("pages", "chars",
    // "kernings"); "chars" and "kernings" carry the count.
    std::string open;  // the parent element now open, if any
    ForEachRecord(font, [&](const char* name, std::initializer_list<Field> fields) {
        const std::string record = name;
        if (record == "chars" || record == "kernings") {
            if (!open.empty()) out += "  </" + open + ">\n";
            open = record;
            out += "  <" + record + " count=\"" + XmlAttribute(fields.begin()->value) + "\">\n";
            return;
        }
        std::string indent = "  ";
        if (record == "page") {
            if (open != "pages") {
                if (!open.empty()) out += "  </" + open + ">\n";
                open = "pages";
                out += "  <pages>\n";
            }
            indent = "    ";
        } else if (record == "char" || record == "kerning") {
            indent = "    ";
        } else if (!open.empty()) {
            out += "  </" + open + ">\n";
            open.clear();
        }
        out += indent + "<" + record;
        for (const Field& field : fields) {
            out += " ";
            out += field.name;
            out += "=\"" + XmlAttribute(field.value) + "\"";
        }
        out += "/>\n";
    });
    if (!open.empty()) out += "  </" + open + ">\n";
    out += "</font>\n";
    return out;
}

std::string FormatBmfont(const BmfontDescriptor& font, BmfontFormat format) {
    return format == BmfontFormat::Xml ? FormatBmfontXml(font) : FormatBmfontText(font);
}

const char* BmfontFileEnding(BmfontFormat /*format*/) {
    return ".fnt";
}

}  // namespace glyphgrid
