// Reading a BMFont text descriptor and drawing strings from it the way a game engine does:
// the pen starts at the line's top-left, each character's box is copied from its page to
// pen + (xoffset, yoffset) and blended "over" what is there, and the pen moves by xadvance plus
// the pair's kerning. The engine tests compare what an engine really draws with this.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/sheet_run.h"

namespace glyphgrid::testing {

/// One `char` record.
struct FntChar {
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int xoffset = 0, yoffset = 0, xadvance = 0;
    int page = 0;
};

/// The records of a text descriptor that drawing needs.
struct FntFont {
    std::string face;
    int size = 0;
    int lineHeight = 0;
    int base = 0;
    int scaleW = 0, scaleH = 0;
    std::map<int, std::string> pageFiles;  ///< page id -> file name beside the descriptor
    std::map<int, FntChar> chars;          ///< by id
    std::map<std::pair<int, int>, int> kernings;
};

namespace bmfont_detail {

// The fields of one line: the tag, then key=value pairs separated by blanks; a value in double
// quotes may hold blanks. False when a pair is malformed.
inline bool SplitRecord(const std::string& line, std::string& tag,
                        std::map<std::string, std::string>& fields) {
    size_t i = line.find(' ');
    tag = line.substr(0, i);
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        const size_t eq = line.find('=', i);
        if (eq == std::string::npos || eq + 1 > line.size()) return false;
        const std::string key = line.substr(i, eq - i);
        if (eq + 1 < line.size() && line[eq + 1] == '"') {
            const size_t close = line.find('"', eq + 2);
            if (close == std::string::npos) return false;
            fields[key] = line.substr(eq + 2, close - eq - 2);
            i = close + 1;
        } else {
            const size_t end = line.find(' ', eq + 1);
            fields[key] = line.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
            i = end;
        }
    }
    return true;
}

// A whole decimal integer field; false when it is missing or not a number.
inline bool IntField(const std::map<std::string, std::string>& fields, const std::string& key,
                     int& value) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.empty()) return false;
    char* end = nullptr;
    const long n = std::strtol(it->second.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = static_cast<int>(n);
    return true;
}

}  // namespace bmfont_detail

/// Parses the text form of a descriptor; on failure returns false with `error` naming the line.
inline bool ParseFntText(const std::string& text, FntFont& font, std::string& error) {
    using bmfont_detail::IntField;
    font = FntFont{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool sawCommon = false;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string tag;
        std::map<std::string, std::string> f;
        const std::string where = "line " + std::to_string(number) + " (" + line + ")";
        if (!bmfont_detail::SplitRecord(line, tag, f)) {
            error = where + ": malformed field";
            return false;
        }
        bool ok = true;
        if (tag == "info") {
            font.face = f["face"];
            ok = IntField(f, "size", font.size);
        } else if (tag == "common") {
            sawCommon = true;
            ok = IntField(f, "lineHeight", font.lineHeight) && IntField(f, "base", font.base) &&
                 IntField(f, "scaleW", font.scaleW) && IntField(f, "scaleH", font.scaleH);
        } else if (tag == "page") {
            int id = 0;
            ok = IntField(f, "id", id) && f.count("file") != 0;
            if (ok) font.pageFiles[id] = f["file"];
        } else if (tag == "char") {
            FntChar c;
            ok = IntField(f, "id", c.id) && IntField(f, "x", c.x) && IntField(f, "y", c.y) &&
                 IntField(f, "width", c.width) && IntField(f, "height", c.height) &&
                 IntField(f, "xoffset", c.xoffset) && IntField(f, "yoffset", c.yoffset) &&
                 IntField(f, "xadvance", c.xadvance);
            // A descriptor of one page may leave the page out.
            if (ok && f.count("page") != 0) ok = IntField(f, "page", c.page);
            if (ok) font.chars[c.id] = c;
        } else if (tag == "kerning") {
            int first = 0, second = 0, amount = 0;
            ok = IntField(f, "first", first) && IntField(f, "second", second) &&
                 IntField(f, "amount", amount);
            if (ok) font.kernings[{first, second}] = amount;
        }
        if (!ok) {
            error = where + ": a field is missing or not a whole number";
            return false;
        }
    }
    if (!sawCommon) {
        error = "no common record";
        return false;
    }
    for (const auto& [id, c] : font.chars) {
        if (font.pageFiles.count(c.page) == 0) {
            error = "char " + std::to_string(id) + " is on page " + std::to_string(c.page) +
                    ", which has no page record";
            return false;
        }
    }
    return true;
}

/// The text form of a descriptor with the records drawing needs, for descriptors a test
/// derives from another one.
inline std::string FormatFntText(const FntFont& font) {
    std::ostringstream out;
    out << "info face=\"" << font.face << "\" size=" << font.size
        << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 aa=1"
        << " padding=0,0,0,0 spacing=0,0\n";
    out << "common lineHeight=" << font.lineHeight << " base=" << font.base
        << " scaleW=" << font.scaleW << " scaleH=" << font.scaleH
        << " pages=" << font.pageFiles.size() << " packed=0\n";
    for (const auto& [id, file] : font.pageFiles) {
        out << "page id=" << id << " file=\"" << file << "\"\n";
    }
    out << "chars count=" << font.chars.size() << "\n";
    for (const auto& [id, c] : font.chars) {
        out << "char id=" << id << " x=" << c.x << " y=" << c.y << " width=" << c.width
            << " height=" << c.height << " xoffset=" << c.xoffset << " yoffset=" << c.yoffset
            << " xadvance=" << c.xadvance << " page=" << c.page << " chnl=15\n";
    }
    out << "kernings count=" << font.kernings.size() << "\n";
    for (const auto& [pair, amount] : font.kernings) {
        out << "kerning first=" << pair.first << " second=" << pair.second << " amount=" << amount
            << "\n";
    }
    return out.str();
}

/// The code points of UTF-8 text; a malformed byte stands for itself.
inline std::vector<int> CodePoints(std::string_view text) {
    std::vector<int> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t n = b < 0x80         ? 1
                         : (b >> 5) == 6  ? 2
                         : (b >> 4) == 14 ? 3
                         : (b >> 3) == 30 ? 4
                                          : 0;
        if (n <= 1 || i + n > text.size()) {
            out.push_back(b);
            ++i;
            continue;
        }
        int c = b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

/// UTF-8 of one code point.
inline std::string Utf8(int c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

/// Where a glyph box of a string lands, relative to the string's origin.
struct PlacedBox {
    const FntChar* glyph;
    int left, top;
};

/// Lays a string out as an engine does: a line feed brings the pen back to the left and down by
/// lineHeight and forgets the previous character; kerning applies between neighbours on a line;
/// a character the descriptor lacks draws nothing and does not move the pen.
inline std::vector<PlacedBox> LayOut(const FntFont& font, std::string_view text) {
    std::vector<PlacedBox> boxes;
    int penX = 0, penY = 0;
    int previous = -1;
    for (const int c : CodePoints(text)) {
        if (c == '\n') {
            penX = 0;
            penY += font.lineHeight;
            previous = -1;
            continue;
        }
        const auto it = font.chars.find(c);
        if (it == font.chars.end()) continue;
        if (previous >= 0) {
            const auto k = font.kernings.find({previous, c});
            if (k != font.kernings.end()) penX += k->second;
        }
        boxes.push_back({&it->second, penX + it->second.xoffset, penY + it->second.yoffset});
        penX += it->second.xadvance;
        previous = c;
    }
    return boxes;
}

/// The smallest rectangle around the boxes a string draws (empty: right <= left).
struct Extent {
    int left = 0, top = 0, right = 0, bottom = 0;
};

inline Extent InkExtent(const FntFont& font, std::string_view text) {
    Extent e;
    bool any = false;
    for (const PlacedBox& b : LayOut(font, text)) {
        if (b.glyph->width <= 0 || b.glyph->height <= 0) continue;
        const Extent box{b.left, b.top, b.left + b.glyph->width, b.top + b.glyph->height};
        if (!any) {
            e = box;
            any = true;
        } else {
            e = {std::min(e.left, box.left), std::min(e.top, box.top), std::max(e.right, box.right),
                 std::max(e.bottom, box.bottom)};
        }
    }
    return e;
}

/// An opaque black RGBA image.
inline Image BlackImage(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

/// Draws a string with its origin at (x, y) onto `canvas`, each box blended in its colours "over"
/// the canvas (source alpha, one minus source alpha; the destination's alpha becomes
/// a + d * (1 - a)); pages[k] is page k decoded. Pixels off the canvas or off the page are
/// skipped.
inline void ComposeText(const FntFont& font, const std::map<int, Image>& pages,
                        std::string_view text, int x, int y, Image& canvas) {
    for (const PlacedBox& b : LayOut(font, text)) {
        const auto page = pages.find(b.glyph->page);
        if (page == pages.end()) continue;
        const Image& src = page->second;
        for (int row = 0; row < b.glyph->height; ++row) {
            for (int col = 0; col < b.glyph->width; ++col) {
                const int sx = b.glyph->x + col, sy = b.glyph->y + row;
                const int dx = x + b.left + col, dy = y + b.top + row;
                if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
                if (dx < 0 || dy < 0 || dx >= canvas.width || dy >= canvas.height) continue;
                const unsigned char* s =
                    &src.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(src.width) +
                               static_cast<size_t>(sx)) *
                              4];
                unsigned char* d =
                    &canvas.rgba[(static_cast<size_t>(dy) * static_cast<size_t>(canvas.width) +
                                  static_cast<size_t>(dx)) *
                                 4];
                const double a = s[3] / 255.0;
                for (int ch = 0; ch < 3; ++ch) {
                    d[ch] = static_cast<unsigned char>(std::lround(s[ch] * a + d[ch] * (1 - a)));
                }
                d[3] = static_cast<unsigned char>(std::lround(s[3] + d[3] * (1 - a)));
            }
        }
    }
}

/// How two images of the same size differ beyond a tolerance per channel.
struct ImageDifference {
    bool sameSize = true;
    int mismatches = 0;  ///< pixels with a channel further apart than the tolerance
    int firstX = -1, firstY = -1;
    unsigned char expected[4] = {}, actual[4] = {};

    /// One line for a failure message.
    std::string Describe() const {
        if (!sameSize) return "the images differ in size";
        if (mismatches == 0) return "no difference";
        std::ostringstream out;
        out << mismatches << " pixels differ; the first (top row first) at (" << firstX << ", "
            << firstY << "): expected RGBA " << int(expected[0]) << "," << int(expected[1]) << ","
            << int(expected[2]) << "," << int(expected[3]) << ", got " << int(actual[0]) << ","
            << int(actual[1]) << "," << int(actual[2]) << "," << int(actual[3]);
        return out.str();
    }
};

inline ImageDifference CompareImages(const Image& expected, const Image& actual, int tolerance) {
    ImageDifference diff;
    if (expected.width != actual.width || expected.height != actual.height ||
        expected.rgba.size() != actual.rgba.size()) {
        diff.sameSize = false;
        return diff;
    }
    for (size_t i = 0; i < expected.rgba.size(); i += 4) {
        bool differs = false;
        for (size_t ch = 0; ch < 4; ++ch) {
            differs |= std::abs(int(expected.rgba[i + ch]) - int(actual.rgba[i + ch])) > tolerance;
        }
        if (!differs) continue;
        if (diff.mismatches++ == 0) {
            const size_t pixel = i / 4;
            diff.firstX = static_cast<int>(pixel % static_cast<size_t>(expected.width));
            diff.firstY = static_cast<int>(pixel / static_cast<size_t>(expected.width));
            std::copy_n(&expected.rgba[i], 4, diff.expected);
            std::copy_n(&actual.rgba[i], 4, diff.actual);
        }
    }
    return diff;
}

}  // namespace glyphgrid::testing
