// Pixmap memory, format conversion, resampling and colour masking.
#include "image/pixmap.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace glyphgrid {

const int32_t BytesPerPixel[7] = {0, 1, 1, 3, 3, 4, 4};
const int32_t AlphaBitsPerPixel[7] = {0, 0, 8, 0, 0, 8, 8};

namespace {

constexpr std::align_val_t kPixelAlignment{16};

// Pixel size of a format code, 0 for codes outside the table, so that code paths which must
// tolerate unknown formats never index past it.
int32_t FormatBytes(int32_t format) {
    return format >= 0 && format <= FORMAT_RGBA32 ? BytesPerPixel[format] : 0;
}

// Widens count pixels to R, G, B, A bytes exactly as ReadPixel reads them; an unknown format
// reads as the value 0.
void ExpandToRgba(const uint8_t* src, int32_t format, uint8_t* dst, int32_t count) {
    switch (format) {
        case FORMAT_GREY8:
            for (int32_t i = 0; i < count; ++i, src += 1, dst += 4) {
                dst[0] = dst[1] = dst[2] = src[0];
                dst[3] = 255;
            }
            break;
        case FORMAT_ALPHA8:
            for (int32_t i = 0; i < count; ++i, src += 1, dst += 4) {
                dst[0] = dst[1] = dst[2] = 255;
                dst[3] = src[0];
            }
            break;
        case FORMAT_BGR24:
            for (int32_t i = 0; i < count; ++i, src += 3, dst += 4) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = 255;
            }
            break;
        case FORMAT_RGB24:
            for (int32_t i = 0; i < count; ++i, src += 3, dst += 4) {
                dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
            }
            break;
        case FORMAT_BGRA32:
            for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
            }
            break;
        case FORMAT_RGBA32:
            std::memcpy(dst, src, static_cast<size_t>(count) * 4);
            break;
        default:
            std::memset(dst, 0, static_cast<size_t>(count) * 4);
            break;
    }
}

// Narrows R, G, B, A bytes into a format exactly as WritePixel stores them; an unknown format
// stores nothing.
void PackFromRgba(const uint8_t* src, uint8_t* dst, int32_t format, int32_t count) {
    switch (format) {
        case FORMAT_GREY8:
            for (int32_t i = 0; i < count; ++i, src += 4, dst += 1) {
                dst[0] = static_cast<uint8_t>((src[0] + src[1] + src[2]) / 3);
            }
            break;
        case FORMAT_ALPHA8:
            for (int32_t i = 0; i < count; ++i, src += 4, dst += 1) dst[0] = src[3];
            break;
        case FORMAT_BGR24:
            for (int32_t i = 0; i < count; ++i, src += 4, dst += 3) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
            }
            break;
        case FORMAT_RGB24:
            for (int32_t i = 0; i < count; ++i, src += 4, dst += 3) {
                dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
            }
            break;
        case FORMAT_BGRA32:
            for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
            }
            break;
        case FORMAT_RGBA32:
            std::memcpy(dst, src, static_cast<size_t>(count) * 4);
            break;
        default:
            break;
    }
}

std::shared_ptr<TPixmap> AsRgba(const std::shared_ptr<TPixmap>& source) {
    return source->format == FORMAT_RGBA32 ? source : source->Convert(FORMAT_RGBA32);
}

// Where one output row or column samples the source: the first source index, the weight of
// the next one and the byte step to it (0 at either edge, where the sample is clamped).
struct SamplePoint {
    int32_t index;
    float t;
    int32_t step;
};

SamplePoint Sample(int32_t i, float ratio, int32_t size, int32_t step) {
    const auto f = static_cast<float>((i + 0.5) * static_cast<double>(ratio) - 0.5);
    const auto n = static_cast<int32_t>(std::floor(f));
    if (n < 0) return {0, 0.0f, 0};
    if (n >= size - 1) return {size - 1, 0.0f, 0};
    return {n, f - static_cast<float>(n), step};
}

// Sides above this keep every sample position exact in float, which the shortcut relies on.
constexpr int32_t kExactSide = 1 << 22;

enum class SideScale { kSame, kHalf, kOther };

SideScale ClassifySide(int32_t from, int32_t to) {
    if (to <= 0 || from >= kExactSide) return SideScale::kOther;
    if (from == to) return SideScale::kSame;
    if (from == 2 * to) return SideScale::kHalf;
    return SideScale::kOther;
}

// With a ratio of exactly 2 every sample lands half-way between pixels 2i and 2i + 1 and is
// never clamped, and with a ratio of 1 it lands on pixel i with weight 0. The double blend is
// then exact, so the rule reduces to the truncated mean of 1, 2 or 4 bytes. Expansion to
// RGBA and packing back are byte permutations plus constant 255 channels for every format
// (grey packs (v + v + v) / 3 = v), so averaging the source's own bytes gives the same result
// without converting.
std::shared_ptr<TPixmap> ScaleBySimpleRatio(const TPixmap& src, int32_t w, int32_t h, SideScale xs,
                                            SideScale ys) {
    auto result = TPixmap::Create(w, h, src.format, 4);
    const int32_t bpp = BytesPerPixel[src.format];
    const int32_t rowBytes = w * bpp;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t sy = ys == SideScale::kHalf ? 2 * y : y;
        const uint8_t* r0 = src.PixelPtr(0, sy);
        const uint8_t* r1 = ys == SideScale::kHalf ? r0 + src.pitch : r0;
        uint8_t* out = result->PixelPtr(0, y);
        if (xs == SideScale::kHalf && ys == SideScale::kHalf) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t s = 2 * x * bpp;
                for (int32_t c = 0; c < bpp; ++c) {
                    out[x * bpp + c] = static_cast<uint8_t>(
                        (r0[s + c] + r0[s + bpp + c] + r1[s + c] + r1[s + bpp + c]) >> 2);
                }
            }
        } else if (xs == SideScale::kHalf) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t s = 2 * x * bpp;
                for (int32_t c = 0; c < bpp; ++c) {
                    out[x * bpp + c] = static_cast<uint8_t>((r0[s + c] + r0[s + bpp + c]) >> 1);
                }
            }
        } else if (ys == SideScale::kHalf) {
            for (int32_t i = 0; i < rowBytes; ++i) {
                out[i] = static_cast<uint8_t>((r0[i] + r1[i]) >> 1);
            }
        } else {
            std::memcpy(out, r0, static_cast<size_t>(rowBytes));
        }
    }
    return result;
}

}  // namespace

TPixmap::~TPixmap() {
    if (block_ != nullptr) ::operator delete(block_, kPixelAlignment);
}

std::shared_ptr<TPixmap> TPixmap::Create(int32_t width, int32_t height, int32_t format,
                                         int32_t align) {
    const int64_t rowBytes = static_cast<int64_t>(width) * FormatBytes(format);
    const int64_t pitch = (rowBytes + align - 1) / align * align;
    const int64_t capacity = pitch * height;
    // capacity is a 32-bit field; a size that does not fit would leave the block smaller than
    // the pixels addressed through it.
    if (pitch > std::numeric_limits<int32_t>::max() ||
        capacity > std::numeric_limits<int32_t>::max()) {
        throw std::bad_alloc();
    }
    auto pixmap = std::make_shared<TPixmap>();
    // A zero-sized request still yields a distinct block, so pixels is never null.
    pixmap->block_ =
        ::operator new(static_cast<size_t>(capacity > 0 ? capacity : 1), kPixelAlignment);
    pixmap->pixels = static_cast<uint8_t*>(pixmap->block_);
    pixmap->width = width;
    pixmap->height = height;
    pixmap->pitch = static_cast<int32_t>(pitch);
    pixmap->format = format;
    pixmap->capacity = static_cast<int32_t>(capacity);
    return pixmap;
}

std::shared_ptr<TPixmap> TPixmap::CreateStatic(uint8_t* pixels, int32_t width, int32_t height,
                                               int32_t pitch, int32_t format) {
    auto pixmap = std::make_shared<TPixmap>();
    pixmap->pixels = pixels;
    pixmap->width = width;
    pixmap->height = height;
    pixmap->pitch = pitch;
    pixmap->format = format;
    pixmap->capacity = -1;
    return pixmap;
}

std::shared_ptr<TPixmap> TPixmap::Window(const std::shared_ptr<TPixmap>& self, int32_t x, int32_t y,
                                         int32_t w, int32_t h) {
    auto window = std::make_shared<TPixmap>();
    window->pixels = self->PixelPtr(x, y);
    window->width = w;
    window->height = h;
    window->pitch = self->pitch;
    window->format = self->format;
    window->capacity = -1;
    window->_source = self;
    return window;
}

std::shared_ptr<TPixmap> TPixmap::Copy() const {
    auto copy = Create(width, height, format, 4);
    const auto rowBytes = static_cast<size_t>(width) * FormatBytes(format);
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(copy->PixelPtr(0, y), PixelPtr(0, y), rowBytes);
    }
    return copy;
}

int32_t TPixmap::Paste(const TPixmap& source, int32_t x, int32_t y) {
    for (int32_t i = 0; i < source.height; ++i) {
        ConvertPixelRun(source.PixelPtr(0, i), source.format, PixelPtr(x, y + i), format,
                        source.width);
    }
    return 0;
}

std::shared_ptr<TPixmap> TPixmap::Convert(int32_t newFormat) const {
    auto converted = Create(width, height, newFormat, 4);
    for (int32_t y = 0; y < height; ++y) {
        ConvertPixelRun(PixelPtr(0, y), format, converted->PixelPtr(0, y), newFormat, width);
    }
    return converted;
}

int32_t TPixmap::ClearPixels(int32_t value) {
    const int32_t bpp = FormatBytes(format);
    if (value == 0 && pitch == width * bpp) {
        std::memset(pixels, 0, static_cast<size_t>(pitch) * static_cast<size_t>(height));
        return 0;
    }
    for (int32_t y = 0; y < height; ++y) {
        if (value == 0) {
            std::memset(pixels + static_cast<intptr_t>(y) * pitch, 0,
                        static_cast<size_t>(width) * bpp);
        } else {
            for (int32_t x = 0; x < width; ++x) WritePixel(x, y, value);
        }
    }
    return 0;
}

void ConvertPixelRun(const uint8_t* src, int32_t srcFormat, uint8_t* dst, int32_t dstFormat,
                     int32_t count) {
    if (count <= 0) return;
    if (srcFormat == dstFormat) {
        std::memcpy(dst, src, static_cast<size_t>(count) * FormatBytes(srcFormat));
    } else if (srcFormat == FORMAT_RGBA32) {
        PackFromRgba(src, dst, dstFormat, count);
    } else if (dstFormat == FORMAT_RGBA32) {
        ExpandToRgba(src, srcFormat, dst, count);
    } else {
        // A fixed stack run, reused chunk by chunk, gives the same bytes as one temporary run
        // of count pixels without allocating in the middle of a row loop.
        constexpr int32_t kChunk = 256;
        uint8_t rgba[kChunk * 4];
        const int32_t srcBpp = FormatBytes(srcFormat);
        const int32_t dstBpp = FormatBytes(dstFormat);
        for (int32_t done = 0; done < count; done += kChunk) {
            const int32_t n = count - done < kChunk ? count - done : kChunk;
            ExpandToRgba(src + static_cast<intptr_t>(done) * srcBpp, srcFormat, rgba, n);
            PackFromRgba(rgba, dst + static_cast<intptr_t>(done) * dstBpp, dstFormat, n);
        }
    }
}

std::shared_ptr<TPixmap> ScalePixmapBilinear(const std::shared_ptr<TPixmap>& source, int32_t width,
                                             int32_t height) {
    const auto rgba = AsRgba(source);
    const int32_t sw = rgba->width;
    const int32_t sh = rgba->height;
    const float xRatio = static_cast<float>(sw) / static_cast<float>(width);
    const float yRatio = static_cast<float>(sh) / static_cast<float>(height);
    auto result = TPixmap::Create(width, height, source->format, 4);

    // The column samples are the same for every row.
    std::vector<SamplePoint> columns(static_cast<size_t>(width > 0 ? width : 0));
    for (int32_t x = 0; x < width; ++x) columns[x] = Sample(x, xRatio, sw, 4);
    std::vector<uint8_t> row(columns.size() * 4);

    for (int32_t y = 0; y < height; ++y) {
        const SamplePoint sy = Sample(y, yRatio, sh, rgba->pitch);
        const double ty = sy.t;
        for (int32_t x = 0; x < width; ++x) {
            const SamplePoint& sx = columns[x];
            const double tx = sx.t;
            const uint8_t* p = rgba->PixelPtr(sx.index, sy.index);
            for (int32_t c = 0; c < 4; ++c) {
                const int32_t a = p[c];
                const int32_t b = p[c + sx.step];
                const int32_t d1 = p[c + sy.step];
                const int32_t d2 = p[c + sy.step + sx.step];
                const double top = a + (b - a) * tx;
                const double bottom = d1 + (d2 - d1) * tx;
                const double value = top + (bottom - top) * ty;
                row[static_cast<size_t>(x) * 4 + c] =
                    static_cast<uint8_t>(static_cast<int32_t>(value));
            }
        }
        ConvertPixelRun(row.data(), FORMAT_RGBA32, result->PixelPtr(0, y), result->format, width);
    }
    return result;
}

std::shared_ptr<TPixmap> ScalePixmap(const std::shared_ptr<TPixmap>& source, int32_t width,
                                     int32_t height) {
    const SideScale xs = ClassifySide(source->width, width);
    const SideScale ys = ClassifySide(source->height, height);
    const bool knownFormat = source->format >= FORMAT_GREY8 && source->format <= FORMAT_RGBA32;
    if (knownFormat && xs != SideScale::kOther && ys != SideScale::kOther) {
        return ScaleBySimpleRatio(*source, width, height, xs, ys);
    }
    return ScalePixmapBilinear(source, width, height);
}

std::shared_ptr<TPixmap> MaskPixmapColour(const std::shared_ptr<TPixmap>& source, int32_t red,
                                          int32_t green, int32_t blue) {
    const auto rgba = AsRgba(source);
    const int32_t w = rgba->width;
    const int32_t h = rgba->height;
    auto result = TPixmap::Create(w, h, FORMAT_RGBA32, 4);
    const auto isMask = [&](const uint8_t* p) {
        return p[0] == red && p[1] == green && p[2] == blue;
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = rgba->PixelPtr(x, y);
            uint8_t* out = result->PixelPtr(x, y);
            if (!isMask(p)) {
                out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
                continue;
            }
            // A transparent pixel still shows through filtering, so it takes the colour of
            // its visible neighbours rather than the mask colour.
            int32_t sum[3] = {0, 0, 0};
            int32_t count = 0;
            for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
                if (ny < 0 || ny >= h) continue;
                for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || nx >= w) continue;
                    const uint8_t* q = rgba->PixelPtr(nx, ny);
                    if (isMask(q)) continue;
                    sum[0] += q[0], sum[1] += q[1], sum[2] += q[2];
                    ++count;
                }
            }
            for (int32_t c = 0; c < 3; ++c) {
                out[c] = static_cast<uint8_t>(count > 0 ? sum[c] / count : 0);
            }
            out[3] = 0;
        }
    }
    return result;
}

}  // namespace glyphgrid
