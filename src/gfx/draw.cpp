/*
 * Gives the module-level drawing calls, each of which works on the current drawing context and the
 * current 2D driver. Setters store their arguments in the context and then pass them on to the
 * driver, so that TDrawGraphics::Validate can apply them again later. Getters read only the
 * context and ignore the driver. The origin and handle never reach the driver as state; each draw
 * call folds them into the coordinates it passes. Rotation and scale are turned into a 2x2 matrix
 * that is sent with SetTransform.
 */
#include "gfx/draw.h"

#include <cmath>
#include <numbers>

#include "gfx/draw_graphics.h"
#include "gfx/graphics.h"

namespace glyphgrid {

namespace {

// Every operation needs a current drawing context and 2D driver; without them (no context was
// opened) setters and drawing do nothing and getters read zeros.
struct Current {
    std::shared_ptr<TDrawGraphics> g;
    std::shared_ptr<TDrawDriver> d;
    // True only when both a context and a driver are current; the setters and drawing calls need
    // both.
    explicit operator bool() const { return g && d; }
};

Current Get() {
    return {TDrawGraphics::Current(), CurrentDrawDriver()};
}

void UpdateDrawMatrix(TDrawGraphics& g, TDrawDriver& d) {
    // Builds the matrix from degrees, with the scale applied per axis. At 90 degrees with scale
    // (2, 3), c is about 0 and s is 1, giving ix about 0, iy -3, jx 2 and jy about 0.
    double rad = static_cast<double>(g.tform_rot) * std::numbers::pi / 180.0;
    auto c = static_cast<float>(std::cos(rad));
    auto s = static_cast<float>(std::sin(rad));
    g.tform_ix = c * g.tform_scale_x;
    g.tform_iy = -s * g.tform_scale_y;
    g.tform_jx = s * g.tform_scale_x;
    g.tform_jy = c * g.tform_scale_y;
    d.SetTransform(g.tform_ix, g.tform_iy, g.tform_jx, g.tform_jy);
}

}  // namespace

void SetColor(int32_t red, int32_t green, int32_t blue) {
    auto c = Get();
    if (!c) return;
    c.g->color_red = red;
    c.g->color_green = green;
    c.g->color_blue = blue;
    c.d->SetColor(red, green, blue);
}

void GetColor(int32_t& red, int32_t& green, int32_t& blue) {
    auto g = TDrawGraphics::Current();
    red = g ? g->color_red : 0;
    green = g ? g->color_green : 0;
    blue = g ? g->color_blue : 0;
}

void SetAlpha(float alpha) {
    auto c = Get();
    if (!c) return;
    c.g->color_alpha = alpha;
    c.d->SetAlpha(alpha);
}

float GetAlpha() {
    auto g = TDrawGraphics::Current();
    return g ? g->color_alpha : 0.0f;
}

void SetBlend(int32_t mode) {
    auto c = Get();
    if (!c) return;
    c.g->blend_mode = mode;
    c.d->SetBlend(mode);
}

int32_t GetBlend() {
    auto g = TDrawGraphics::Current();
    return g ? g->blend_mode : 0;
}

void SetClsColor(int32_t red, int32_t green, int32_t blue) {
    auto c = Get();
    if (!c) return;
    c.g->clscolor_red = red;
    c.g->clscolor_green = green;
    c.g->clscolor_blue = blue;
    c.d->SetClsColor(red, green, blue);
}

void GetClsColor(int32_t& red, int32_t& green, int32_t& blue) {
    auto g = TDrawGraphics::Current();
    red = g ? g->clscolor_red : 0;
    green = g ? g->clscolor_green : 0;
    blue = g ? g->clscolor_blue : 0;
}

void SetLineWidth(float width) {
    auto c = Get();
    if (!c) return;
    c.g->line_width = width;
    c.d->SetLineWidth(width);
}

float GetLineWidth() {
    auto g = TDrawGraphics::Current();
    return g ? g->line_width : 0.0f;
}

void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    auto c = Get();
    if (!c) return;
    c.g->viewport_x = x;
    c.g->viewport_y = y;
    c.g->viewport_w = width;
    c.g->viewport_h = height;
    // Virtual pixels to device pixels through the mouse scales (virtual per device pixel).
    float xs = c.g->vres_mousexscale;
    float ys = c.g->vres_mouseyscale;
    // Example: virtual 400x300 on an 800x600 back end gives scale 0.5. A viewport (10, 10, 100,
    // 100) becomes dx 20, dw floor(110/0.5) - 20 = 200. The width is taken from the rounded far
    // edge so that adjacent viewports do not leave gaps.
    auto dx = static_cast<int32_t>(std::floor(static_cast<float>(x) / xs));
    auto dy = static_cast<int32_t>(std::floor(static_cast<float>(y) / ys));
    auto dw = static_cast<int32_t>(std::floor(static_cast<float>(x + width) / xs)) - dx;
    auto dh = static_cast<int32_t>(std::floor(static_cast<float>(y + height) / ys)) - dy;
    c.d->SetViewport(dx, dy, dw, dh);
}

void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    auto g = TDrawGraphics::Current();
    x = g ? g->viewport_x : 0;
    y = g ? g->viewport_y : 0;
    width = g ? g->viewport_w : 0;
    height = g ? g->viewport_h : 0;
}

void SetVirtualSize(float width, float height) {
    auto c = Get();
    if (!c) return;
    int32_t w = 0, h = 0, depth = 0, hertz = 0, flags = 0;
    // The scales are relative to the back end's current size, read through the current graphics
    // settings.
    CurrentGraphicsSettings(w, h, depth, hertz, flags);
    c.g->vres_width = width;
    c.g->vres_height = height;
    c.g->vres_mousexscale = width / static_cast<float>(w);
    c.g->vres_mouseyscale = height / static_cast<float>(h);
    // Both scales are recomputed, and SetViewport uses them, so the viewport has to be set again
    // after the virtual size changes, as Validate does.
    c.d->SetResolution(width, height);
}

void GetVirtualSize(float& width, float& height) {
    auto g = TDrawGraphics::Current();
    width = g ? g->vres_width : 0.0f;
    height = g ? g->vres_height : 0.0f;
}

void SetDrawOrigin(float x, float y) {
    // Stored only; it needs no driver, since each draw call adds it to its coordinates.
    auto g = TDrawGraphics::Current();
    if (!g) return;
    g->origin_x = x;
    g->origin_y = y;
}

void GetDrawOrigin(float& x, float& y) {
    auto g = TDrawGraphics::Current();
    x = g ? g->origin_x : 0.0f;
    y = g ? g->origin_y : 0.0f;
}

void SetDrawHandle(float x, float y) {
    auto g = TDrawGraphics::Current();
    if (!g) return;
    // Stored negated so that draw calls can use it directly as the shape's top-left offset: a
    // handle of (5, 5) draws a rectangle from (-5, -5) relative to its translation.
    g->handle_x = -x;
    g->handle_y = -y;
}

void GetDrawHandle(float& x, float& y) {
    auto g = TDrawGraphics::Current();
    x = g ? -g->handle_x : 0.0f;
    y = g ? -g->handle_y : 0.0f;
}

void SetDrawRotation(float degrees) {
    auto c = Get();
    if (!c) return;
    c.g->tform_rot = degrees;
    UpdateDrawMatrix(*c.g, *c.d);
}

float GetDrawRotation() {
    auto g = TDrawGraphics::Current();
    return g ? g->tform_rot : 0.0f;
}

void SetDrawScale(float x, float y) {
    auto c = Get();
    if (!c) return;
    c.g->tform_scale_x = x;
    c.g->tform_scale_y = y;
    UpdateDrawMatrix(*c.g, *c.d);
}

void GetDrawScale(float& x, float& y) {
    auto g = TDrawGraphics::Current();
    x = g ? g->tform_scale_x : 0.0f;
    y = g ? g->tform_scale_y : 0.0f;
}

void Cls() {
    auto c = Get();
    if (c) c.d->Cls();
}

void DrawRect(float x, float y, float width, float height) {
    auto c = Get();
    if (!c) return;
    auto& g = *c.g;
    // The rectangle is given in local coordinates starting at the handle offset, and x plus the
    // origin is passed as the translation, so rotation and scale turn the shape about the drawing
    // position.
    c.d->DrawRect(g.handle_x, g.handle_y, g.handle_x + width, g.handle_y + height, x + g.origin_x,
                  y + g.origin_y);
}

void Plot(float x, float y) {
    auto c = Get();
    if (!c) return;
    // A point takes the origin but not the handle.
    c.d->Plot(x + c.g->origin_x, y + c.g->origin_y);
}

void DrawLine(float x0, float y0, float x1, float y1) {
    auto c = Get();
    if (!c) return;
    auto& g = *c.g;
    // Like the rectangle: the shape is local to its first point, offset by the handle, and
    // the first point plus the origin is the translation.
    c.d->DrawLine(g.handle_x, g.handle_y, g.handle_x + x1 - x0, g.handle_y + y1 - y0,
                  x0 + g.origin_x, y0 + g.origin_y);
}

void DrawOval(float x, float y, float width, float height) {
    auto c = Get();
    if (!c) return;
    auto& g = *c.g;
    c.d->DrawOval(g.handle_x, g.handle_y, g.handle_x + width, g.handle_y + height, x + g.origin_x,
                  y + g.origin_y);
}

void DrawPoly(const std::vector<float>& xy) {
    auto c = Get();
    if (!c) return;
    auto& g = *c.g;
    // The points stay as given; the handle offset and the origin go to the driver separately.
    c.d->DrawPoly(xy, g.handle_x, g.handle_y, g.origin_x, g.origin_y);
}

void DrawPixmap(const std::shared_ptr<TPixmap>& pixmap, float x, float y) {
    auto c = Get();
    if (!c) return;
    // The pixmap takes the origin, but neither the handle nor any transform is passed for it here.
    c.d->DrawPixmap(pixmap, x + c.g->origin_x, y + c.g->origin_y);
}

std::shared_ptr<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    auto c = Get();
    if (!c) return nullptr;
    // The rectangle is passed unchanged, with no origin or virtual-size conversion applied.
    return c.d->GrabPixmap(x, y, width, height);
}

}  // namespace glyphgrid
