// The binary form of a descriptor, version 3.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "export/bmfont.h"
#include "export/bmfont_records.h"

namespace glyphgrid {

using namespace bmfont_records;

namespace {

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
    const PageChannels channels = ChannelsOf(font);
    v.Number(Width::U8, channels.alpha, "alphaChnl");
    v.Number(Width::U8, channels.red, "redChnl");
    v.Number(Width::U8, channels.green, "greenChnl");
    v.Number(Width::U8, channels.blue, "blueChnl");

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

}  // namespace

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

}  // namespace glyphgrid
