// The records every descriptor form writes, in order, and the pieces of their fields: shared by
// the sources of the forms.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "export/bmfont.h"
#include "text/utf8.h"

namespace glyphgrid::bmfont_records {

// One field of a record; a string field is quoted in the text format.
struct Field {
    const char* name;
    std::string value;
    bool text = false;
};

inline std::string Num(int32_t n) {
    return std::to_string(n);
}

inline std::string Flag(bool b) {
    return b ? "1" : "0";
}

inline Field Quoted(const char* name, std::string value) {
    return {name, std::move(value), true};
}

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
inline size_t Utf8Length(const std::string& s, size_t i) {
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

// The pages are the white sheets: their colour is white throughout and their alpha carries the
// glyphs. In the channel codes of the common block 0 is "the glyph" and 4 is "one"; every char
// lies in all four channels (chnl 15, nothing is packed per channel).
constexpr int32_t kGlyphChannel = 0;
constexpr int32_t kOneChannel = 4;
constexpr int32_t kAllChannels = 15;

// What each channel of the pages holds, in the common block's channel codes.
struct PageChannels {
    int32_t alpha = kGlyphChannel;
    int32_t red = kOneChannel;
    int32_t green = kOneChannel;
    int32_t blue = kOneChannel;
};

// A multi-channel field keeps the glyph in its colour channels; its alpha is one, or the true
// distance of a field with four channels.
inline PageChannels ChannelsOf(const BmfontDescriptor& font) {
    if (font.distanceRange > 0 && font.fieldType == "msdf") {
        return {kOneChannel, kGlyphChannel, kGlyphChannel, kGlyphChannel};
    }
    if (font.distanceRange > 0 && font.fieldType == "mtsdf") {
        return {kGlyphChannel, kGlyphChannel, kGlyphChannel, kGlyphChannel};
    }
    // Colour pages (glyph effects, colour glyphs) hold the glyphs' own colours: every channel
    // is glyph data.
    if (font.colourPages) return {kGlyphChannel, kGlyphChannel, kGlyphChannel, kGlyphChannel};
    return {};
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
    if (font.colourPages) {
        // Colour pages say so; white pages keep the common record they always had.
        emit("common", {{"lineHeight", Num(font.lineHeight)},
                        {"base", Num(font.base)},
                        {"scaleW", Num(font.scaleW)},
                        {"scaleH", Num(font.scaleH)},
                        {"pages", Num(static_cast<int32_t>(font.pageFiles.size()))},
                        {"packed", "0"},
                        {"alphaChnl", Num(kGlyphChannel)},
                        {"redChnl", Num(kGlyphChannel)},
                        {"greenChnl", Num(kGlyphChannel)},
                        {"blueChnl", Num(kGlyphChannel)}});
    } else {
        emit("common", {{"lineHeight", Num(font.lineHeight)},
                        {"base", Num(font.base)},
                        {"scaleW", Num(font.scaleW)},
                        {"scaleH", Num(font.scaleH)},
                        {"pages", Num(static_cast<int32_t>(font.pageFiles.size()))},
                        {"packed", "0"}});
    }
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
    // Engines that draw fields switch to their distance-field shader on this record; it comes
    // last, where readers that do not know it lose nothing by skipping it.
    if (font.distanceRange > 0) {
        emit("distanceField",
             {{"fieldType", font.fieldType}, {"distanceRange", Num(font.distanceRange)}});
    }
}

}  // namespace glyphgrid::bmfont_records
