#include "export/preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

namespace glyphgrid {

namespace {

// The pangram that opens the sample, drawn only when the font has every one of its characters.
constexpr std::u32string_view kPangram = U"The quick brown fox jumps over the lazy dog";

// The char records and kerning pairs of a descriptor, found by character. The first record of
// a character or pair counts when the descriptor repeats one.
class FontMetrics {
  public:
    explicit FontMetrics(const BmfontDescriptor& font) {
        chars_.reserve(font.chars.size());
        for (const BmfontChar& c : font.chars) {
            chars_.emplace(static_cast<uint32_t>(c.id), &c);
        }
        kernings_.reserve(font.kernings.size());
        for (const BmfontKerning& k : font.kernings) {
            kernings_.emplace(
                PairKey(static_cast<uint32_t>(k.first), static_cast<uint32_t>(k.second)), k.amount);
        }
    }

    const BmfontChar* Find(char32_t c) const {
        const auto it = chars_.find(static_cast<uint32_t>(c));
        return it == chars_.end() ? nullptr : it->second;
    }
    int32_t Kerning(char32_t first, char32_t second) const {
        if (kernings_.empty()) return 0;
        const auto it = kernings_.find(PairKey(first, second));
        return it == kernings_.end() ? 0 : it->second;
    }

  private:
    static uint64_t PairKey(uint32_t first, uint32_t second) {
        return static_cast<uint64_t>(first) << 32 | second;
    }

    std::unordered_map<uint32_t, const BmfontChar*> chars_;
    std::unordered_map<uint64_t, int32_t> kernings_;
};

// A character's box placed relative to its line's pen start.
struct PlacedChar {
    const BmfontChar* record;
    int64_t x;
    int64_t y;
};

struct PreviewLine {
    std::vector<PlacedChar> chars;
    int64_t right = 0;  // the furthest the line reaches: advances and boxes
};

// How far right a character at pen x reaches: its advance, or its box when that goes further.
int64_t RightEdge(const BmfontChar& c, int64_t pen) {
    int64_t right = pen + c.xadvance;
    if (c.width > 0 && c.height > 0) right = std::max(right, pen + c.xoffset + c.width);
    return right;
}

// Places codes[begin, end) as one line: the pen moves by each character's advance and the
// kerning of it and the next code; characters without a record take no room.
PreviewLine PlaceLine(const FontMetrics& metrics, std::u32string_view codes) {
    PreviewLine line;
    int64_t pen = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const BmfontChar* c = metrics.Find(codes[i]);
        if (c == nullptr) continue;
        line.chars.push_back({c, pen + c->xoffset, c->yoffset});
        line.right = std::max(line.right, RightEdge(*c, pen));
        pen += c->xadvance;
        if (i + 1 < codes.size()) pen += metrics.Kerning(codes[i], codes[i + 1]);
    }
    return line;
}

// Breaks codes into lines no wider than width, at the last space that keeps the line within
// it, or (without such a space, or when atSpaces is false) before the code that would not
// fit; a line holds at least one code. The spaces where a line breaks are dropped.
void WrapLines(const FontMetrics& metrics, std::u32string_view codes, bool atSpaces, int64_t width,
               std::vector<PreviewLine>& lines) {
    size_t start = 0;
    while (true) {
        int64_t pen = 0;
        size_t lastSpace = 0;
        size_t i = start;
        for (; i < codes.size(); ++i) {
            const BmfontChar* c = metrics.Find(codes[i]);
            if (c == nullptr) continue;
            // A space that does not fit is where the line breaks.
            if (atSpaces && codes[i] == U' ') lastSpace = i;
            if (i > start && RightEdge(*c, pen) > width) break;
            pen += c->xadvance;
            if (i + 1 < codes.size()) pen += metrics.Kerning(codes[i], codes[i + 1]);
        }
        if (i == codes.size()) {
            lines.push_back(PlaceLine(metrics, codes.substr(start)));
            return;
        }
        size_t end = lastSpace > start ? lastSpace : i;
        while (end > start + 1 && codes[end - 1] == U' ') --end;
        lines.push_back(PlaceLine(metrics, codes.substr(start, end - start)));
        start = end;
        while (start < codes.size() && codes[start] == U' ') ++start;
        if (start == codes.size()) return;
    }
}

// What the preview says when the caller gives no text: the pangram when the font has all its
// characters, then every described character in id order.
void SampleLines(const BmfontDescriptor& font, const FontMetrics& metrics, int64_t width,
                 std::vector<PreviewLine>& lines) {
    if (std::all_of(kPangram.begin(), kPangram.end(),
                    [&](char32_t c) { return metrics.Find(c) != nullptr; })) {
        WrapLines(metrics, kPangram, true, width, lines);
    }
    std::u32string ids;
    ids.reserve(font.chars.size());
    for (const BmfontChar& c : font.chars) {
        if (c.id >= 0) ids.push_back(static_cast<char32_t>(c.id));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!ids.empty()) WrapLines(metrics, ids, false, width, lines);
}

// The coverage of each source byte: the byte itself, or for a distance field a smoothstep
// across one pixel centred on the outline (128). FreeType maps a distance d pixels to
// 128 + d * 128 / spread, and the range is twice the spread.
std::array<uint8_t, 256> CoverageTable(int32_t distanceRange) {
    std::array<uint8_t, 256> table{};
    for (int32_t v = 0; v < 256; ++v) {
        if (distanceRange <= 0) {
            table[v] = static_cast<uint8_t>(v);
            continue;
        }
        const double pixels = (v - 128) * static_cast<double>(distanceRange) / 256.0;
        const double t = std::clamp(pixels + 0.5, 0.0, 1.0);
        table[v] = static_cast<uint8_t>(std::lround(255.0 * t * t * (3.0 - 2.0 * t)));
    }
    return table;
}

// Where a page keeps its coverage byte within a pixel; false for a format without one.
bool CoverageLayout(const TPixmap& page, int32_t& offset, int32_t& step) {
    switch (page.format) {
        case FORMAT_ALPHA8:
        case FORMAT_GREY8:
            offset = 0, step = 1;
            return true;
        case FORMAT_BGRA32:
        case FORMAT_RGBA32:
            offset = 3, step = 4;
            return true;
        default:
            return false;
    }
}

// The preview's coverage so far, one byte a pixel, blended "over" box by box.
class CoverageCanvas {
  public:
    CoverageCanvas(int32_t width, int32_t height)
        : width_(width),
          height_(height),
          cover_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

    // Blends a character's box from its page with its top-left at (x, y), clipped to the page
    // and to the canvas.
    void Blend(const BmfontChar& c, const TPixmap& page, int64_t x, int64_t y,
               const std::array<uint8_t, 256>& table) {
        int32_t offset = 0, step = 0;
        if (!CoverageLayout(page, offset, step)) return;
        const int64_t left = std::max<int64_t>({0, -int64_t{c.x}, -x});
        const int64_t right = std::min<int64_t>({c.width, int64_t{page.width} - c.x, width_ - x});
        const int64_t top = std::max<int64_t>({0, -int64_t{c.y}, -y});
        const int64_t bottom =
            std::min<int64_t>({c.height, int64_t{page.height} - c.y, height_ - y});
        if (left >= right || top >= bottom) return;
        for (int64_t row = top; row < bottom; ++row) {
            const uint8_t* src =
                page.PixelPtr(static_cast<int32_t>(c.x + left), static_cast<int32_t>(c.y + row)) +
                offset;
            uint8_t* dst = &cover_[static_cast<size_t>((y + row) * width_ + x + left)];
            for (int64_t n = right - left; n > 0; --n, src += step, ++dst) {
                const uint32_t a = table[*src];
                *dst = static_cast<uint8_t>(*dst + (a * (255u - *dst) + 127u) / 255u);
            }
        }
    }

    const uint8_t* Row(int32_t y) const {
        return &cover_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
    }

  private:
    int64_t width_;
    int64_t height_;
    std::vector<uint8_t> cover_;
};

// Paper with a baseline under each line, as the coverage preview has it, with the colour
// pages' boxes laid "over" it as they are: a page of glyph effects or colour glyphs shows its
// colours, its outline and shadow, and its background inside each box.
std::shared_ptr<TPixmap> ColourPreview(const BmfontDescriptor& font,
                                       const std::vector<std::shared_ptr<TPixmap>>& pages,
                                       const std::vector<PreviewLine>& lines, int32_t width,
                                       int32_t height, int64_t lineStep) {
    auto image = TPixmap::Create(width, height, FORMAT_RGB24, 4);
    const int32_t lineEnd = std::max(width - kPreviewMargin, kPreviewMargin);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = image->PixelPtr(0, y);
        std::fill(out, out + 3 * static_cast<size_t>(width), static_cast<uint8_t>(kPreviewPaper));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t y = kPreviewMargin + static_cast<int64_t>(i) * lineStep + font.base;
        if (y < 0 || y >= height) continue;
        uint8_t* out = image->PixelPtr(0, static_cast<int32_t>(y));
        std::fill(out + 3 * kPreviewMargin, out + 3 * static_cast<size_t>(lineEnd),
                  static_cast<uint8_t>(kPreviewBaseline));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t lineTop = kPreviewMargin + static_cast<int64_t>(i) * lineStep;
        for (const PlacedChar& p : lines[i].chars) {
            const BmfontChar& c = *p.record;
            if (c.page < 0 || static_cast<size_t>(c.page) >= pages.size()) continue;
            const TPixmap* page = pages[c.page].get();
            if (!page || (page->format != FORMAT_RGBA32 && page->format != FORMAT_BGRA32)) continue;
            const int64_t x = kPreviewMargin + p.x, y = lineTop + p.y;
            for (int64_t row = 0; row < c.height; ++row) {
                const int64_t sy = c.y + row, dy = y + row;
                if (sy < 0 || sy >= page->height || dy < 0 || dy >= height) continue;
                for (int64_t col = 0; col < c.width; ++col) {
                    const int64_t sx = c.x + col, dx = x + col;
                    if (sx < 0 || sx >= page->width || dx < 0 || dx >= width) continue;
                    const uint32_t v = static_cast<uint32_t>(
                        page->ReadPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
                    const uint32_t a = v >> 24;
                    uint8_t* o = image->PixelPtr(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
                    const uint32_t rgb[3] = {(v >> 16) & 255u, (v >> 8) & 255u, v & 255u};
                    for (int k = 0; k < 3; ++k) {
                        o[k] = static_cast<uint8_t>((rgb[k] * a + o[k] * (255u - a) + 127u) / 255u);
                    }
                }
            }
        }
    }
    return image;
}

int32_t ImageSide(int64_t side) {
    if (side > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    return static_cast<int32_t>(std::max<int64_t>(side, 1));
}

}  // namespace

std::shared_ptr<TPixmap> ComposePreview(const BmfontDescriptor& font,
                                        const std::vector<std::shared_ptr<TPixmap>>& pageCoverage,
                                        const std::u32string& text, int32_t maxWidth,
                                        size_t* linesLeftOut) {
    if (maxWidth <= 0) maxWidth = std::max(kPreviewWidth, font.scaleW);
    const int64_t textWidth = std::max<int64_t>(int64_t{maxWidth} - 2 * kPreviewMargin, 1);
    const FontMetrics metrics(font);

    std::vector<PreviewLine> lines;
    if (text.empty()) {
        SampleLines(font, metrics, textWidth, lines);
    } else {
        std::u32string_view rest = text;
        while (true) {
            const size_t br = rest.find(U'\n');
            WrapLines(metrics, rest.substr(0, br), true, textWidth, lines);
            if (br == std::u32string_view::npos) break;
            rest.remove_prefix(br + 1);
        }
    }
    if (lines.empty()) lines.emplace_back();

    // The image holds every line's advances and boxes; boxes reaching above the first line or
    // left of the pen's start use the margin and are cut at the edge.
    const int64_t lineStep = std::max(font.lineHeight, 1);
    // Lines beyond the height limit are left out.
    const auto fitting = static_cast<size_t>(
        std::max<int64_t>((int64_t{kPreviewMaxHeight} - 2 * kPreviewMargin) / lineStep, 1));
    if (linesLeftOut) *linesLeftOut = lines.size() > fitting ? lines.size() - fitting : 0;
    if (lines.size() > fitting) lines.resize(fitting);
    int64_t right = 0;
    int64_t bottom = static_cast<int64_t>(lines.size()) * lineStep;
    for (size_t i = 0; i < lines.size(); ++i) {
        right = std::max(right, lines[i].right);
        for (const PlacedChar& p : lines[i].chars) {
            bottom = std::max(bottom, static_cast<int64_t>(i) * lineStep + p.y + p.record->height);
        }
    }
    const int32_t width = ImageSide(right + 2 * kPreviewMargin);
    const int32_t height = ImageSide(bottom + 2 * kPreviewMargin);

    if (font.colourPages) return ColourPreview(font, pageCoverage, lines, width, height, lineStep);
    CoverageCanvas canvas(width, height);
    const std::array<uint8_t, 256> table = CoverageTable(font.distanceRange);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t lineTop = kPreviewMargin + static_cast<int64_t>(i) * lineStep;
        for (const PlacedChar& p : lines[i].chars) {
            const int32_t page = p.record->page;
            if (page < 0 || static_cast<size_t>(page) >= pageCoverage.size()) continue;
            if (!pageCoverage[page]) continue;
            canvas.Blend(*p.record, *pageCoverage[page], kPreviewMargin + p.x, lineTop + p.y,
                         table);
        }
    }

    // Paper with a baseline under each line, darkened towards the ink by the coverage: one
    // table of greys per background.
    std::array<uint8_t, 256> onPaper{}, onBaseline{};
    for (int32_t a = 0; a < 256; ++a) {
        onPaper[a] =
            static_cast<uint8_t>(kPreviewPaper - ((kPreviewPaper - kPreviewInk) * a + 127) / 255);
        onBaseline[a] = static_cast<uint8_t>(kPreviewBaseline -
                                             ((kPreviewBaseline - kPreviewInk) * a + 127) / 255);
    }
    std::vector<uint8_t> isBaseline(static_cast<size_t>(height), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t y = kPreviewMargin + static_cast<int64_t>(i) * lineStep + font.base;
        if (y >= 0 && y < height) isBaseline[static_cast<size_t>(y)] = 1;
    }
    const int32_t lineEnd = std::max(width - kPreviewMargin, kPreviewMargin);
    auto image = TPixmap::Create(width, height, FORMAT_RGB24, 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* cover = canvas.Row(y);
        uint8_t* out = image->PixelPtr(0, y);
        const auto fill = [&](int32_t from, int32_t to, const std::array<uint8_t, 256>& grey) {
            for (int32_t x = from; x < to; ++x) {
                const uint8_t g = grey[cover[x]];
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = g;
            }
        };
        if (isBaseline[y] != 0) {
            fill(0, kPreviewMargin, onPaper);
            fill(kPreviewMargin, lineEnd, onBaseline);
            fill(lineEnd, width, onPaper);
        } else {
            fill(0, width, onPaper);
        }
    }
    return image;
}

}  // namespace glyphgrid
