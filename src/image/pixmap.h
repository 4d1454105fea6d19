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
    int32_t ReadPixel(int32_t x, int32_t y) const;
    /// Stores a pixel value at (x, y) in this pixmap's format; returns 0.
    int32_t WritePixel(int32_t x, int32_t y, int32_t value);
    /// Sets every pixel to value; returns 0.
    int32_t ClearPixels(int32_t value);

private:
    void* block_ = nullptr;  // owned allocation, freed by the destructor
};

/// Converts count pixels from one format to another (RGBA32 is the intermediate).
void ConvertPixelRun(const uint8_t* src, int32_t srcFormat, uint8_t* dst, int32_t dstFormat,
                     int32_t count);
/// A bilinearly resampled copy in the source's format (mip levels of mipmapped images).
std::shared_ptr<TPixmap> ScalePixmap(const std::shared_ptr<TPixmap>& source, int32_t width,
                                     int32_t height);
/// An RGBA32 copy in which pixels of the given colour are transparent, their colour the mean
/// of their unmasked 3 x 3 neighbours.
std::shared_ptr<TPixmap> MaskPixmapColour(const std::shared_ptr<TPixmap>& source, int32_t red,
                                          int32_t green, int32_t blue);

}  // namespace glyphgrid
