// Fuzz target: the FreeType glyph source. The input is a pixel size, a few character codes
// and the bytes of a font file; the font is opened from memory at that size and the
// characters are measured and rasterised, then released and rasterised again, and their
// kerning is read through HarfBuzz (which parses the font's GPOS and kern tables itself and
// through our own reader of their pair coverage). Nothing above the glyph source is involved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "font/freetype_font.h"

namespace {

// Size (2 bytes, whose top three bits choose the visible area, the monochrome and the
// distance field render modes), four character codes (1 byte each; the first also chooses a
// distance field's spread).
constexpr size_t kHeader = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyphgrid;
    if (size < kHeader) return 0;
    // Sizes up to 255 pixels keep each input fast; larger glyphs only cost more time.
    const int32_t pixel_size = 1 + (data[0] | ((data[1] & 0x7F) << 8)) % 255;
    std::vector<uint8_t> bytes(data + kHeader, data + size);
    const int32_t style = FontStyleSmooth | ((data[1] & 0x40) != 0 ? FontStyleMono : 0) |
                          ((data[1] & 0x20) != 0 ? FontStyleSdf : 0);
    const std::shared_ptr<TFreeTypeFont> font =
        TFreeTypeFont::LoadFromMemory(std::move(bytes), pixel_size, style);
    if (!font) return 0;
    font->SetSdfSpread(kMinSdfSpread + data[2] % (kMaxSdfSpread - kMinSdfSpread + 1));
    // Rasterisation is limited to what a sheet can show, as the sheet generator does: the top
    // bit of the second byte chooses a 128 x 64 sheet on a back buffer of that size, otherwise
    // the smallest sheet and back buffer (32 x 32). Glyphs that fit are rendered whole and
    // larger ones (any glyph beyond 128 pixels, reached well within the size range) only in
    // part, on every side, so every way of rendering is taken; the small areas keep each input
    // to a fraction of a millisecond, where the default sheet's area made glyph blocks of up to
    // 2047 x 1023 pixels and a glyph rendered whole, unlimited, could take seconds and a
    // gigabyte.
    if ((data[1] & 0x80) != 0) {
        font->SetVisibleArea(-127, -63, 128, 64);
    } else {
        font->SetVisibleArea(-31, -31, 32, 32);
    }
    (void)font->Height();
    std::vector<int32_t> kerned;
    for (size_t i = 2; i < kHeader; ++i) {
        // Codes 32 to 255 as the sheets use them, and the raw byte for the rest.
        const int32_t code = data[i];
        const int32_t index = font->CharToGlyph(code);
        if (index < -1 || index >= font->CountGlyphs()) std::abort();
        if (index < 0) continue;
        kerned.push_back(index);
        const std::shared_ptr<TGlyph> glyph = font->LoadGlyph(index);
        (void)glyph->Advance();
        int32_t x = 0, y = 0, w = 0, h = 0;
        glyph->GetRect(x, y, w, h);
        const std::shared_ptr<TPixmap> pixels = glyph->Pixels();
        // A withheld glyph (a distance field beyond the visible area, an outline too large for
        // the rasteriser) has no pixels.
        const bool withheld = glyph->PixelsWithheld();
        if (withheld && pixels) std::abort();
        if (pixels) {
            if (pixels->width != w || pixels->height != h) std::abort();
            // Touch the first and last pixel of every row, so that a short buffer shows up
            // under the sanitizers without a pass over every pixel of a large glyph.
            uint32_t sum = 0;
            for (int32_t row = 0; row < h; ++row) {
                sum += *pixels->PixelPtr(0, row) + *pixels->PixelPtr(w - 1, row);
            }
            if (sum == 0xFFFFFFFFu) std::abort();
        }
        // Released pixels are made again exactly as before.
        glyph->ReleasePixels();
        int32_t x2 = 0, y2 = 0, w2 = 0, h2 = 0;
        glyph->GetRect(x2, y2, w2, h2);
        const std::shared_ptr<TPixmap> again = glyph->Pixels();
        if (x2 != x || y2 != y || w2 != w || h2 != h || !again != !pixels) std::abort();
        if (glyph->PixelsWithheld() != withheld) std::abort();
        for (int32_t row = 0; again && row < h; ++row) {
            if (std::memcmp(again->PixelPtr(0, row), pixels->PixelPtr(0, row),
                            static_cast<size_t>(w) * BytesPerPixel[pixels->format]) != 0) {
                std::abort();
            }
        }
    }
    // Every pair is of two of the given glyphs.
    for (const KerningPair& pair : font->KerningPairs(kerned)) {
        if (std::find(kerned.begin(), kerned.end(), pair.left) == kerned.end() ||
            std::find(kerned.begin(), kerned.end(), pair.right) == kerned.end() ||
            pair.amount == 0) {
            std::abort();
        }
    }
    return 0;
}
