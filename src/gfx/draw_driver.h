// The 2D driver interface every back end implements on top of its graphics driver.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/graphics.h"
#include "gfx/image.h"
#include "image/pixmap.h"

namespace glyphgrid {

constexpr int32_t BlendMasked = 1;       ///< written where alpha >= 128, no blending
constexpr int32_t BlendOpaque = 2;       ///< always written
constexpr int32_t BlendTranslucent = 3;  ///< src * a + dst * (1 - a)
constexpr int32_t BlendAdditive = 4;     ///< src * a + dst
constexpr int32_t BlendMultiply = 5;     ///< dst * src colour

/// Drawing operations of a back end; coordinates are drawing-space floats.
class TDrawDriver : public TGraphicsDriver {
  public:
    /// A frame (texture) for a pixmap; null when it cannot be made.
    virtual std::shared_ptr<TImageFrame> CreateFrameFromPixmap(
        const std::shared_ptr<TPixmap>& pixmap, int32_t flags) = 0;
    virtual void SetBlend(int32_t mode) = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual void SetColor(int32_t red, int32_t green, int32_t blue) = 0;
    virtual void SetClsColor(int32_t red, int32_t green, int32_t blue) = 0;
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetTransform(float ix, float iy, float jx, float jy) = 0;
    virtual void SetLineWidth(float width) = 0;
    virtual void Cls() = 0;
    virtual void Plot(float x, float y) = 0;
    virtual void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) = 0;
    virtual void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) = 0;
    virtual void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) = 0;
    /// Draws the polygon of (x, y) pairs, offset by the handle, then translated.
    virtual void DrawPoly(const std::vector<float>& xy, float handleX, float handleY, float tx,
                          float ty) = 0;
    virtual void DrawPixmap(const std::shared_ptr<TPixmap>& pixmap, float x, float y) = 0;
    /// A copy of a back-buffer rectangle (see the grab).
    virtual std::shared_ptr<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width,
                                                int32_t height) = 0;
    virtual void SetResolution(float width, float height) = 0;
};

}  // namespace glyphgrid
