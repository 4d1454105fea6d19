// Drawable images: TImage keeps pixmaps and makes one driver frame (texture) per pixmap on
// first draw under each graphics sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/pixmap.h"

namespace glyphgrid {

constexpr int32_t ImageMasked = 1;     ///< pixels of the mask colour become transparent
constexpr int32_t ImageFiltered = 2;   ///< linear filtering instead of nearest
constexpr int32_t ImageMipmapped = 4;  ///< the texture carries a full mip chain

/// A driver-side frame of an image: a texture drawn as a quad.
class TImageFrame {
  public:
    virtual ~TImageFrame() = default;
    /// Draws the quad (x0, y0)-(x1, y1) through the current matrix, translated by (tx, ty),
    /// textured with the source rectangle (sx, sy, sw, sh) in image pixels.
    virtual void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx,
                      float sy, float sw, float sh) = 0;
};

/// A drawable image of one or more frames.
class TImage {
  public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t flags = 0;
    int32_t mask_r = 0;
    int32_t mask_g = 0;
    int32_t mask_b = 0;
    float handle_x = 0;
    float handle_y = 0;
    std::vector<std::shared_ptr<TPixmap>> pixmaps;
    std::vector<std::shared_ptr<TImageFrame>> frames;
    std::vector<int32_t> seqs;

    /// An image of count empty frames.
    static std::shared_ptr<TImage> Create(int32_t width, int32_t height, int32_t count,
                                          int32_t flags, int32_t maskRed, int32_t maskGreen,
                                          int32_t maskBlue);
    /// A one-frame image of the pixmap (kept by reference, not copied); null without one.
    static std::shared_ptr<TImage> Load(const std::shared_ptr<TPixmap>& source, int32_t flags,
                                        int32_t maskRed, int32_t maskGreen, int32_t maskBlue);
    /// The drivable frame of index, made under the current graphics sequence; null when none.
    std::shared_ptr<TImageFrame> Frame(int32_t index);
    /// The pixmap of index (made when empty); writing drops the frame.
    std::shared_ptr<TPixmap> Lock(int32_t index, int32_t read, int32_t write);
    /// Replaces the pixmap of index (masked first when the image is masked).
    void SetPixmap(int32_t index, const std::shared_ptr<TPixmap>& pixmap);
};

}  // namespace glyphgrid
