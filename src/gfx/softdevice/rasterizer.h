// The software device's rasteriser: triangles, lines and points in screen space, cut to the
// render target's clip rectangle and handed to the pixel pipeline span by span.
#pragma once

#include <cstdint>

#include "gfx/softdevice/pixel_pipeline.h"

namespace glyphgrid::softdevice {

/// A vertex after the viewport transform: position in screen pixels (pixel (i, j) is sampled
/// at (i, j)), colour components on the 0..255 scale and texture coordinates.
struct ScreenVertex {
    double x, y;
    double r, g, b, a;
    double u, v;
};

/// Turns primitives into pixels. Positions are snapped to 1/256 pixel; triangles cover the
/// pixels whose sample points lie inside them, points on an edge going to the triangle whose
/// top or left edge it is, so triangles sharing an edge neither overlap nor leave gaps.
class Rasterizer {
  public:
    /// Draws into `target` through `pipeline`; `cullMode` is a D3DCULL value.
    Rasterizer(const RenderTarget& target, PixelPipeline& pipeline, uint32_t cullMode);

    /// Fills a triangle, culled by the winding of its vertices on screen.
    void DrawTriangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2);
    /// Draws a one-pixel line that lights its start pixel but not its end pixel, stepping
    /// one pixel per column (or row, for steep lines).
    void DrawLine(const ScreenVertex& from, const ScreenVertex& to);
    /// Lights the pixel that contains the point.
    void DrawPoint(const ScreenVertex& point);

  private:
    void FillTriangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2);
    void ShadePixel(int32_t x, int32_t y, const ScreenVertex& attributes);

    RenderTarget target_;
    PixelPipeline& pipeline_;
    uint32_t cullMode_;
};

}  // namespace glyphgrid::softdevice
