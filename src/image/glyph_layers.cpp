/*
 * Builds and composites glyph layers from 8-bit coverage masks, each a w x h block placed at (x,
 * y). Each mask operation (threshold, disc dilation, shift, per-pixel max, three-pass box blur)
 * returns a new mask whose block grows as far as the operation reaches, so nothing is clipped.
 * Over blends one straight-alpha colour over another. LayCoverage and LayColours use it to paint a
 * mask in one colour, or a block of colours, into the part of an RGBA page region that the mask
 * overlaps.
 */
#include "image/glyph_layers.h"

#include <algorithm>
#include <cstddef>

namespace glyphgrid {

namespace {

// Negative sizes become 0, giving an empty mask; every value starts at zero.
Coverage Blank(int32_t x, int32_t y, int32_t w, int32_t h) {
    Coverage c;
    c.x = x;
    c.y = y;
    c.w = std::max(w, 0);
    c.h = std::max(h, 0);
    c.pixels.assign(static_cast<size_t>(c.w) * static_cast<size_t>(c.h), 0);
    return c;
}

// One box pass along rows (step 1, count w) or columns (step w, count h) of a grown block:
// the values are read from `in` and written into `out`, both of the same size.
void BoxPass(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int32_t w, int32_t h,
             int32_t r, bool rows) {
    const int32_t n = 2 * r + 1;
    const int32_t lines = rows ? h : w;
    const int32_t length = rows ? w : h;
    const size_t step = rows ? 1 : static_cast<size_t>(w);
    for (int32_t line = 0; line < lines; ++line) {
        const size_t start =
            rows ? static_cast<size_t>(line) * static_cast<size_t>(w) : static_cast<size_t>(line);
        // A running sum of the window [i - r, i + r].
        uint32_t sum = 0;
        // The first window covers only [0, r], as everything left of 0 is zero.
        for (int32_t i = 0; i <= r && i < length; ++i) sum += in[start + i * step];
        for (int32_t i = 0; i < length; ++i) {
            out[start + i * step] = static_cast<uint8_t>((sum + static_cast<uint32_t>(n / 2)) / n);
            const int32_t enter = i + r + 1, leave = i - r;
            if (enter < length) sum += in[start + enter * step];
            if (leave >= 0) sum -= in[start + leave * step];
        }
    }
}

}  // namespace

// Block and position are kept; values at or above minimum become 255, the rest 0.
Coverage ThresholdCoverage(const Coverage& c, int32_t minimum) {
    Coverage out = c;
    for (uint8_t& v : out.pixels) v = v >= minimum ? 255 : 0;
    return out;
}

// radius64 is in 1/64 pixel. The block grows by its whole pixels, reach, on each side, and each
// value spreads as a maximum over the disc. For row offset dy, half is the largest span with (64 *
// half)^2 + (64 * dy)^2 within radius64^2: 64 gives a five-pixel plus, 96 a 3 x 3 square.
Coverage DilateCoverage(const Coverage& c, int32_t radius64) {
    if (c.Empty() || radius64 <= 0) return c;
    const int32_t reach = radius64 / 64;
    Coverage out = Blank(c.x - reach, c.y - reach, c.w + 2 * reach, c.h + 2 * reach);
    // The disc's offsets, each row of it one span [-half, half].
    const int64_t r2 = int64_t{radius64} * radius64;
    for (int32_t dy = -reach; dy <= reach; ++dy) {
        int32_t half = 0;
        while (int64_t{64 * (half + 1)} * (64 * (half + 1)) + int64_t{64 * dy} * (64 * dy) <= r2) {
            ++half;
        }
        if (int64_t{64 * dy} * (64 * dy) > r2) continue;
        for (int32_t y = 0; y < c.h; ++y) {
            const uint8_t* in = &c.pixels[static_cast<size_t>(y) * c.w];
            uint8_t* row = &out.pixels[static_cast<size_t>(y + reach + dy) * out.w + reach];
            for (int32_t x = 0; x < c.w; ++x) {
                const uint8_t v = in[x];
                if (v == 0) continue;
                for (int32_t dx = -half; dx <= half; ++dx) row[x + dx] = std::max(row[x + dx], v);
            }
        }
    }
    return out;
}

Coverage ShiftCoverage(Coverage c, int32_t dx, int32_t dy) {
    c.x += dx;
    c.y += dy;
    return c;
}

// The result spans both blocks, with zeros where neither reaches; an empty mask gives back the
// other unchanged.
Coverage MaxCoverage(const Coverage& a, const Coverage& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    Coverage out = Blank(x0, y0, x1 - x0, y1 - y0);
    for (const Coverage* c : {&a, &b}) {
        for (int32_t y = 0; y < c->h; ++y) {
            const uint8_t* in = &c->pixels[static_cast<size_t>(y) * c->w];
            uint8_t* row = &out.pixels[static_cast<size_t>(y + c->y - y0) * out.w + (c->x - x0)];
            for (int32_t x = 0; x < c->w; ++x) row[x] = std::max(row[x], in[x]);
        }
    }
    return out;
}

Coverage BoxBlur3(const Coverage& c, int32_t r) {
    if (c.Empty() || r <= 0) return c;
    // Each box pass spreads values by r, so three reach 3r, and growing the block that far keeps
    // the whole blur. Rows and columns alternate through scratch, ending in out.pixels.
    const int32_t grow = 3 * r;
    Coverage out = Blank(c.x - grow, c.y - grow, c.w + 2 * grow, c.h + 2 * grow);
    for (int32_t y = 0; y < c.h; ++y) {
        std::copy_n(&c.pixels[static_cast<size_t>(y) * c.w], c.w,
                    &out.pixels[static_cast<size_t>(y + grow) * out.w + grow]);
    }
    std::vector<uint8_t> scratch(out.pixels.size());
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(out.pixels, scratch, out.w, out.h, r, true);
        BoxPass(scratch, out.pixels, out.w, out.h, r, false);
    }
    return out;
}

// Colours are straight, not premultiplied. The early return makes alpha at least 255 wherever it
// divides. Red 255 at alpha 128 over opaque blue gives red 128, blue 127, alpha 255.
RgbaColour Over(RgbaColour top, RgbaColour bottom) {
    // A transparent layer leaves what is below as it is, its colour too.
    if (top.a == 0) return bottom;
    // Everything in units of 1/255^2: the result's alpha times 255 ...
    const uint32_t alpha = uint32_t{top.a} * 255u + uint32_t{bottom.a} * (255u - top.a);
    const uint32_t below = uint32_t{bottom.a} * (255u - top.a);
    const auto channel = [&](uint8_t t, uint8_t b) {
        // ... and each channel's premultiplied value times 255, divided by it.
        const uint64_t sum = uint64_t{t} * top.a * 255u + uint64_t{b} * below;
        return static_cast<uint8_t>((sum + alpha / 2) / alpha);
    };
    return {channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b),
            static_cast<uint8_t>((alpha + 127u) / 255u)};
}

// page holds the region left, top, w x h in page coordinates, rows pitch bytes apart, 4 bytes per
// pixel in r, g, b, a order. Only the part the layer also covers is painted, each pixel in colour
// with its alpha combined with the coverage by LayerAlpha.
void LayCoverage(uint8_t* page, int32_t pitch, int32_t left, int32_t top, int32_t w, int32_t h,
                 const Coverage& layer, RgbaColour colour) {
    if (colour.a == 0) return;
    const int32_t x0 = std::max(left, layer.x), y0 = std::max(top, layer.y);
    const int32_t x1 = std::min(left + w, layer.x + layer.w);
    const int32_t y1 = std::min(top + h, layer.y + layer.h);
    for (int32_t py = y0; py < y1; ++py) {
        uint8_t* p = page + static_cast<ptrdiff_t>(py - top) * pitch + (x0 - left) * 4;
        const uint8_t* in = &layer.pixels[static_cast<size_t>(py - layer.y) * layer.w +
                                          static_cast<size_t>(x0 - layer.x)];
        for (int32_t px = x0; px < x1; ++px, p += 4, ++in) {
            RgbaColour c = colour;
            c.a = LayerAlpha(*in, colour.a);
            const RgbaColour o = Over(c, {p[0], p[1], p[2], p[3]});
            p[0] = o.r, p[1] = o.g, p[2] = o.b, p[3] = o.a;
        }
    }
}

// colours is laid out like place's block, row by row; each colour's own alpha is combined with
// alpha by LayerAlpha before it goes over the page.
void LayColours(uint8_t* page, int32_t pitch, int32_t left, int32_t top, int32_t w, int32_t h,
                const Coverage& place, const std::vector<RgbaColour>& colours, uint8_t alpha) {
    const int32_t x0 = std::max(left, place.x), y0 = std::max(top, place.y);
    const int32_t x1 = std::min(left + w, place.x + place.w);
    const int32_t y1 = std::min(top + h, place.y + place.h);
    for (int32_t py = y0; py < y1; ++py) {
        uint8_t* p = page + static_cast<ptrdiff_t>(py - top) * pitch + (x0 - left) * 4;
        const RgbaColour* in = &colours[static_cast<size_t>(py - place.y) * place.w +
                                        static_cast<size_t>(x0 - place.x)];
        for (int32_t px = x0; px < x1; ++px, p += 4, ++in) {
            RgbaColour c = *in;
            c.a = LayerAlpha(c.a, alpha);
            const RgbaColour o = Over(c, {p[0], p[1], p[2], p[3]});
            p[0] = o.r, p[1] = o.g, p[2] = o.b, p[3] = o.a;
        }
    }
}

}  // namespace glyphgrid
