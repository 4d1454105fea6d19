/*
 * Builds multi-channel distance field pages in memory. BlankFieldPage makes a page of zeros,
 * PasteFieldGlyph copies each glyph's field onto it at that glyph's pen and then releases the
 * glyph's image, and EncodeFieldPage passes the finished page to its outputs. EncodeFieldPage can
 * also derive a one-channel coverage pixmap from the page. The order is fixed: a page is made
 * blank, filled glyph by glyph, then encoded once.
 */
#include "sheet/field_pages.h"

#include <algorithm>
#include <cstring>

#include "export/sheet_outputs.h"
#include "font/image_font.h"
#include "image/pixmap.h"

namespace glyphgrid {

namespace {

// Returns the median of three values: c clamped between min(a, b) and max(a, b). For (10, 200, 90)
// this is max(10, min(200, 90)) = 90.
uint8_t Median(uint8_t a, uint8_t b, uint8_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

std::shared_ptr<TPixmap> BlankFieldPage(int32_t width, int32_t height, RenderMode mode) {
    const int32_t format = mode == RenderMode::Mtsdf ? FORMAT_RGBA32 : FORMAT_RGB24;
    std::shared_ptr<TPixmap> page = TPixmap::Create(width, height, format, 4);
    for (int32_t y = 0; y < height; ++y) {
        // Rows are cleared one at a time through PixelPtr, so only the pixel bytes of each row are
        // written.
        std::memset(page->PixelPtr(0, y), 0, static_cast<size_t>(width) * BytesPerPixel[format]);
    }
    return page;
}

void PasteFieldGlyph(TPixmap& page, TImageGlyph& glyph, int32_t x, int32_t y) {
    int32_t gx = 0, gy = 0, gw = 0, gh = 0;
    glyph.GetRect(gx, gy, gw, gh);
    const std::shared_ptr<TImage> image = glyph.Pixels();
    if (image && !image->pixmaps.empty() && image->pixmaps[0]) {
        const TPixmap& field = *image->pixmaps[0];
        // The pen and the glyph's rect offset are added in 64 bits, so a pen near the int32 limits
        // cannot overflow before the page bounds are checked.
        const int64_t left = int64_t{x} + gx;
        const int64_t top = int64_t{y} + gy;
        const int32_t channels = BytesPerPixel[page.format];
        const int32_t from = BytesPerPixel[field.format];
        for (int32_t row = 0; row < field.height; ++row) {
            const int64_t py = top + row;
            if (py < 0 || py >= page.height) continue;
            // Columns are clipped once per row. x0 skips the columns left of the page, and x1
            // stops at its right edge. For left = -3, a 10-wide field and a 100-wide page, columns
            // 3 to 9 are copied.
            const int64_t x0 = std::max<int64_t>(0, -left);
            const int64_t x1 = std::min<int64_t>(field.width, int64_t{page.width} - left);
            for (int64_t col = x0; col < x1; ++col) {
                const uint8_t* in = field.PixelPtr(static_cast<int32_t>(col), row);
                uint8_t* out =
                    page.PixelPtr(static_cast<int32_t>(left + col), static_cast<int32_t>(py));
                // A field of the page's own kind is copied; a single channel fills them all.
                for (int32_t c = 0; c < channels; ++c) out[c] = in[from == 1 ? 0 : c];
            }
        }
    }
    // The image is released even when it had no pixmap to copy, so the glyph's pixels never
    // outlive its paste.
    glyph.Release();
}

void EncodeFieldPage(const std::shared_ptr<TPixmap>& page, PendingOutput& white,
                     PendingOutput* aliased, int32_t filters, std::shared_ptr<TPixmap>* coverage) {
    white.Encode(page, filters);
    if (aliased) aliased->Encode(page, filters);
    if (!coverage) return;
    *coverage = TPixmap::Create(page->width, page->height, FORMAT_ALPHA8, 1);
    const int32_t channels = BytesPerPixel[page->format];
    for (int32_t y = 0; y < page->height; ++y) {
        const uint8_t* in = page->PixelPtr(0, y);
        uint8_t* out = (*coverage)->PixelPtr(0, y);
        for (int32_t x = 0; x < page->width; ++x, in += channels) {
            // Only the first three channels enter the median, so the fourth channel of an MTSDF
            // page plays no part in the coverage.
            out[x] = Median(in[0], in[1], in[2]);
        }
    }
}

}  // namespace glyphgrid
