#include "generator/bmfont.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "text/utf8.h"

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
    uint32_t c = 0;
    return DecodeUtf8(std::string_view(s).substr(i), c);
}

// Passes each well-formed UTF-8 sequence of more than one byte of value to out as it is, and
// hands every other byte to escape: an ASCII byte with latin1 false, a byte that begins no
// well-formed sequence with latin1 true (to be taken as a Latin-1 character).
template <typename Escape>
void ForEachByteOrCharacter(const std::string& value, std::string& out, Escape&& escape) {
    for (size_t i = 0; i < value.size();) {
        const unsigned char b = static_cast<unsigned char>(value[i]);
        const size_t n = Utf8Length(value, i);
        if (n > 1) {
            out.append(value, i, n);
            i += n;
            continue;
        }
        ++i;
        escape(b, n == 0);
    }
}

// An XML attribute value: markup characters as entities, control characters XML cannot carry
// dropped, and bytes that are not UTF-8 taken as Latin-1 characters.
std::string XmlAttribute(const std::string& value) {
    std::string out;
    ForEachByteOrCharacter(value, out, [&](unsigned char b, bool latin1) {
        if (latin1) {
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
    });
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

// ---- The binary form ----

// The width and signedness of a binary field.
enum class Width { U8, U16, I16, U32 };

int64_t Lowest(Width w) {
    return w == Width::I16 ? std::numeric_limits<int16_t>::min() : 0;
}

int64_t Highest(Width w) {
    switch (w) {
        case Width::U8:
            return std::numeric_limits<uint8_t>::max();
        case Width::U16:
            return std::numeric_limits<uint16_t>::max();
        case Width::I16:
            return std::numeric_limits<int16_t>::max();
        case Width::U32:
            return std::numeric_limits<uint32_t>::max();
    }
    return 0;
}

int Bytes(Width w) {
    return w == Width::U8 ? 1 : w == Width::U32 ? 4 : 2;
}

// The pages are the white sheets: their colour is white throughout and their alpha carries the
// glyphs. In the channel codes of the common block 0 is "the glyph" and 4 is "one"; every char
// lies in all four channels (chnl 15, nothing is packed per channel).
constexpr int32_t kGlyphChannel = 0;
constexpr int32_t kOneChannel = 4;
constexpr int32_t kAllChannels = 15;

// The info block's flags. The binary form's documentation counts the bits of this byte from
// its high end ("bit 0" is 0x80), and readers take "smooth" from 0x80.
constexpr int32_t kSmoothBit = 0x80;
constexpr int32_t kUnicodeBit = 0x40;
constexpr int32_t kItalicBit = 0x20;
constexpr int32_t kBoldBit = 0x10;

// A NUL-terminated name: a NUL inside it would end it early and is left out.
std::string Terminated(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c != '\0') out += c;
    }
    return out;
}

// The binary form's blocks and fields in file order. The visitor hears of each block
// (Block(type)), each record in a block (Record(kind), or Record(kind, id) for a char or a
// kerning pair), each number with its field's width and name (Number), and each
// NUL-terminated string (Name).
template <typename Visitor>
void VisitBinary(const BmfontDescriptor& font, Visitor& v) {
    v.Block(1);
    v.Record("info");
    v.Number(Width::I16, font.size, "size");
    v.Number(Width::U8,
             (font.smooth ? kSmoothBit : 0) | kUnicodeBit | (font.italic ? kItalicBit : 0) |
                 (font.bold ? kBoldBit : 0),
             "flags");
    v.Number(Width::U8, 0, "charSet");  // none: the ids are Unicode values
    v.Number(Width::U16, 100, "stretchH");
    v.Number(Width::U8, 1, "aa");
    v.Number(Width::U8, font.paddingUp, "padding up");
    v.Number(Width::U8, font.paddingRight, "padding right");
    v.Number(Width::U8, font.paddingDown, "padding down");
    v.Number(Width::U8, font.paddingLeft, "padding left");
    v.Number(Width::U8, font.spacingH, "spacing across");
    v.Number(Width::U8, font.spacingV, "spacing down");
    v.Number(Width::U8, 0, "outline");
    v.Name(Terminated(font.face));

    v.Block(2);
    v.Record("common");
    v.Number(Width::U16, font.lineHeight, "lineHeight");
    v.Number(Width::U16, font.base, "base");
    v.Number(Width::U16, font.scaleW, "scaleW");
    v.Number(Width::U16, font.scaleH, "scaleH");
    v.Number(Width::U16, static_cast<int64_t>(font.pageFiles.size()), "pages");
    v.Number(Width::U8, 0, "packed");
    v.Number(Width::U8, kGlyphChannel, "alphaChnl");
    v.Number(Width::U8, kOneChannel, "redChnl");
    v.Number(Width::U8, kOneChannel, "greenChnl");
    v.Number(Width::U8, kOneChannel, "blueChnl");

    v.Block(3);
    for (const std::string& file : font.pageFiles) v.Name(Terminated(file));

    v.Block(4);
    for (const BmfontChar& c : font.chars) {
        v.Record("char", c.id);
        v.Number(Width::U32, c.id, "id");
        v.Number(Width::U16, c.x, "x");
        v.Number(Width::U16, c.y, "y");
        v.Number(Width::U16, c.width, "width");
        v.Number(Width::U16, c.height, "height");
        v.Number(Width::I16, c.xoffset, "xoffset");
        v.Number(Width::I16, c.yoffset, "yoffset");
        v.Number(Width::I16, c.xadvance, "xadvance");
        v.Number(Width::U8, c.page, "page");
        v.Number(Width::U8, kAllChannels, "chnl");
    }

    if (font.kernings.empty()) return;
    v.Block(5);
    for (const BmfontKerning& k : font.kernings) {
        v.Record("kerning pair from", k.first);
        v.Number(Width::U32, k.first, "first");
        v.Number(Width::U32, k.second, "second");
        v.Number(Width::I16, k.amount, "amount");
    }
}

// Writes the blocks; each block's length is known once its content is.
class BinaryWriter {
  public:
    void Block(char type) {
        Flush();
        type_ = type;
    }
    void Record(const char*) {}
    void Record(const char*, int64_t) {}
    void Number(Width w, int64_t value, const char*) {
        const auto bits = static_cast<uint64_t>(std::clamp(value, Lowest(w), Highest(w)));
        for (int i = 0; i < Bytes(w); ++i) block_ += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    void Name(const std::string& name) {
        block_ += name;
        block_ += '\0';
    }
    std::string Finish() {
        Flush();
        return std::move(out_);
    }

  private:
    void Flush() {
        if (type_ == 0) return;
        out_ += type_;
        const auto size = static_cast<uint32_t>(block_.size());
        for (int i = 0; i < 4; ++i) out_ += static_cast<char>((size >> (8 * i)) & 0xFF);
        out_ += block_;
        block_.clear();
    }

    std::string out_ = std::string("BMF\x03", 4);
    std::string block_;
    char type_ = 0;
};

// Finds the first number that does not fit its field.
class BinaryFitCheck {
  public:
    void Block(char) {}
    void Record(const char* kind) {
        kind_ = kind;
        numbered_ = false;
    }
    void Record(const char* kind, int64_t id) {
        kind_ = kind;
        id_ = id;
        numbered_ = true;
    }
    void Number(Width w, int64_t value, const char* field) {
        if (!problem.empty() || (value >= Lowest(w) && value <= Highest(w))) return;
        problem = kind_;
        if (numbered_) {
            problem += ' ';
            problem += std::to_string(id_);
        }
        problem += ": ";
        problem += field;
        problem += '=';
        problem += std::to_string(value);
        problem += " lies outside ";
        problem += std::to_string(Lowest(w));
        problem += "..";
        problem += std::to_string(Highest(w));
    }
    void Name(const std::string&) {}

    std::string problem;

  private:
    const char* kind_ = "";
    int64_t id_ = 0;
    bool numbered_ = false;
};

// ---- JSON ----

void AppendUnicodeEscape(std::string& out, unsigned value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", value);
    out += hex;
}

// A JSON string: quote, backslash and control characters escaped, UTF-8 passed as it is and
// any other byte taken as a Latin-1 character.
std::string JsonString(const std::string& value) {
    std::string out = "\"";
    ForEachByteOrCharacter(value, out, [&](unsigned char b, bool latin1) {
        if (latin1) {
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
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + close;
}

// An array of already written items, one per line, indented below its member.
std::string Lines(const std::vector<std::string>& items) {
    if (items.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        out += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    }
    return out + "  ]";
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

std::string FormatBmfontBinary(const BmfontDescriptor& font) {
    BinaryWriter writer;
    VisitBinary(font, writer);
    return writer.Finish();
}

std::string BmfontBinaryProblem(const BmfontDescriptor& font) {
    BinaryFitCheck check;
    VisitBinary(font, check);
    if (!check.problem.empty()) return check.problem;
    // Readers may find page k at k times the first name's length (and its NUL) into the block.
    for (const std::string& file : font.pageFiles) {
        if (Terminated(file).size() != Terminated(font.pageFiles.front()).size()) {
            return "the page names \"" + font.pageFiles.front() + "\" and \"" + file +
                   "\" differ in length";
        }
    }
    return {};
}

namespace {

// Why a page name cannot be written exactly in the format; empty when it can.
std::string PageNameProblem(const std::string& name, BmfontFormat format) {
    if (format == BmfontFormat::Text) {
        if (name.find('"') != std::string::npos) return "holds a double quote";
        if (name.find_first_of("\r\n") != std::string::npos) return "holds a line break";
        return {};
    }
    if (format != BmfontFormat::Xml && format != BmfontFormat::Json) return {};
    for (size_t i = 0; i < name.size();) {
        uint32_t c = 0;
        const size_t n = DecodeUtf8(std::string_view(name).substr(i), c);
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

std::string FormatBmfontJson(const BmfontDescriptor& font) {
    std::vector<std::string> pages;
    for (const std::string& file : font.pageFiles) pages.push_back(JsonString(file));
    std::vector<std::string> chars;
    for (const BmfontChar& c : font.chars) {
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
    const std::string common = Joined(
        {Member("lineHeight", Num(font.lineHeight)), Member("base", Num(font.base)),
         Member("scaleW", Num(font.scaleW)), Member("scaleH", Num(font.scaleH)),
         Member("pages", Num(static_cast<int32_t>(font.pageFiles.size()))), Member("packed", "0"),
         Member("alphaChnl", Num(kGlyphChannel)), Member("redChnl", Num(kOneChannel)),
         Member("greenChnl", Num(kOneChannel)), Member("blueChnl", Num(kOneChannel))},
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
    if (font.distanceRange > 0) {
        out += "  " +
               Member("distanceField", Joined({Member("fieldType", "\"sdf\""),
                                               Member("distanceRange", Num(font.distanceRange))},
                                              "{", "}")) +
               ",\n";
    }
    out += "  " + Member("kernings", Lines(kernings)) + "\n";
    return out + "}\n";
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
    return {};
}

const char* BmfontFileEnding(BmfontFormat format) {
    return format == BmfontFormat::Json ? ".json" : ".fnt";
}

}  // namespace glyphgrid
