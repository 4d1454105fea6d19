// Pixmaps: in-memory raster images in six pixel formats, exchanged pixel by pixel as 32-bit
// ARGB pixel values (alpha in bits 31..24, red 23..16, green 15..8, blue 7..0).
#pragma once

#include <cstdint>
#include <memory>

namespace glyphgrid {

constexpr int32_t FORMAT_GREY8 = 1;   ///< grey level
constexpr int32_t FORMAT_ALPHA8 = 2;  ///< alpha; reads as white with that alpha
constexpr int32_t FORMAT_BGR24 = 3;   ///< bytes blue, green, red
constexpr int32_t FORMAT_RGB24 = 4;   ///< bytes red, green, blue
constexpr int32_t FORMAT_BGRA32 = 5;  ///< bytes blue, green, red, alpha
constexpr int32_t FORMAT_RGBA32 = 6;  ///< bytes red, green, blue, alpha

/// Bytes per pixel of each format code 0..6 (code 0: no format).
extern const int32_t BytesPerPixel[7];
/// Alpha bits per pixel of each format code 0..6.
extern const int32_t AlphaBitsPerPixel[7];

/// A block of pixel bytes with width, height, row pitch and format. Shared by reference;
/// a window keeps its parent alive through `_source`. No operation checks coordinates.
class TPixmap {
  public:
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t format = 0;
    int32_t capacity = 0;  ///< bytes owned; -1 when the memory belongs to someone else
    std::shared_ptr<TPixmap> _source;

    TPixmap() = default;
    TPixmap(const TPixmap&) = delete;
    TPixmap& operator=(const TPixmap&) = delete;
    ~TPixmap();

    /// A new pixmap owning fresh, 16-byte aligned, uninitialised memory; pitch rounded up to
    /// a multiple of align.
    static std::shared_ptr<TPixmap> Create(int32_t width, int32_t height, int32_t format,
                                           int32_t align);
    /// A pixmap over memory the caller owns and keeps alive (capacity -1).
    static std::shared_ptr<TPixmap> CreateStatic(uint8_t* pixels, int32_t width, int32_t height,
                                                 int32_t pitch, int32_t format);

    /// Address of pixel (x, y).
    uint8_t* PixelPtr(int32_t x, int32_t y) const {
        return pixels + static_cast<intptr_t>(y) * pitch +
               static_cast<intptr_t>(x) * BytesPerPixel[format];
    }
    /// A w x h view onto this pixmap's memory at (x, y), sharing it and keeping `self` alive.
    static std::shared_ptr<TPixmap> Window(const std::shared_ptr<TPixmap>& self, int32_t x,
                                           int32_t y, int32_t w, int32_t h);
    /// An independent copy with alignment 4.
    std::shared_ptr<TPixmap> Copy() const;
    /// Converts every row of source into this pixmap's format at (x, y); returns 0.
    int32_t Paste(const TPixmap& source, int32_t x, int32_t y);
    /// A copy in another format with alignment 4.
    std::shared_ptr<TPixmap> Convert(int32_t format) const;
    /// The pixel value at (x, y); 0 for an unknown format.
    int32_t ReadPixel(int32_t x, int32_t y) const {
        const uint8_t* row = pixels + static_cast<intptr_t>(y) * pitch;
        const intptr_t col = x;
        const uint8_t* p;
        // Each case uses its own pixel size, so an unknown format never indexes the table.
        switch (format) {
            case FORMAT_GREY8:
                p = row + col;
                return PackValue(255, p[0], p[0], p[0]);
            case FORMAT_ALPHA8:
                p = row + col;
                return PackValue(p[0], 255, 255, 255);
            case FORMAT_BGR24:
                p = row + col * 3;
                return PackValue(255, p[2], p[1], p[0]);
            case FORMAT_RGB24:
                p = row + col * 3;
                return PackValue(255, p[0], p[1], p[2]);
            case FORMAT_BGRA32:
                p = row + col * 4;
                return PackValue(p[3], p[2], p[1], p[0]);
            case FORMAT_RGBA32:
                p = row + col * 4;
                return PackValue(p[3], p[0], p[1], p[2]);
            default:
                return 0;
        }
    }
    /// Stores a pixel value at (x, y) in this pixmap's format; returns 0.
    int32_t WritePixel(int32_t x, int32_t y, int32_t value) {
        uint8_t* row = pixels + static_cast<intptr_t>(y) * pitch;
        const intptr_t col = x;
        const auto v = static_cast<uint32_t>(value);
        const auto a = static_cast<uint8_t>(v >> 24);
        const auto r = static_cast<uint8_t>(v >> 16);
        const auto g = static_cast<uint8_t>(v >> 8);
        const auto b = static_cast<uint8_t>(v);
        uint8_t* p;
        switch (format) {
            case FORMAT_GREY8:
                row[col] = static_cast<uint8_t>((r + g + b) / 3);
                break;
            case FORMAT_ALPHA8:
                row[col] = a;
                break;
            case FORMAT_BGR24:
                p = row + col * 3;
                p[0] = b, p[1] = g, p[2] = r;
                break;
            case FORMAT_RGB24:
                p = row + col * 3;
                p[0] = r, p[1] = g, p[2] = b;
                break;
            case FORMAT_BGRA32:
                p = row + col * 4;
                p[0] = b, p[1] = g, p[2] = r, p[3] = a;
                break;
            case FORMAT_RGBA32:
                p = row + col * 4;
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
                break;
            default:
                break;
        }
        return 0;
    }
    /// Sets every pixel to value; returns 0.
    int32_t ClearPixels(int32_t value);

  private:
    static int32_t PackValue(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
    }

    void* block_ = nullptr;  // owned allocation, freed by the destructor
};

/// Converts count pixels from one format to another (RGBA32 is the intermediate).
void ConvertPixelRun(const uint8_t* src, int32_t srcFormat, uint8_t* dst, int32_t dstFormat,
                     int32_t count);
/// A bilinearly resampled copy in the source's format (mip levels of mipmapped images).
std::shared_ptr<TPixmap> ScalePixmap(const std::shared_ptr<TPixmap>& source, int32_t width,
                                     int32_t height);
/// The bilinear resampling rule applied to every pixel, without the shortcut ScalePixmap takes
/// when a side is exactly halved; both give the same bytes.
std::shared_ptr<TPixmap> ScalePixmapBilinear(const std::shared_ptr<TPixmap>& source, int32_t width,
                                             int32_t height);
/// An RGBA32 copy in which pixels of the given colour are transparent, their colour the mean
/// of their unmasked 3 x 3 neighbours.
std::shared_ptr<TPixmap> MaskPixmapColour(const std::shared_ptr<TPixmap>& source, int32_t red,
                                          int32_t green, int32_t blue);

}  // namespace glyphgrid
