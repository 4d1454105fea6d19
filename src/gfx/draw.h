// Module-level drawing operations on the current drawing context and 2D driver. Each setter
// stores its arguments in the context (unclamped) before calling the driver, so the context
// can re-apply them; each getter reads them back as set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/pixmap.h"

namespace glyphgrid {

void SetColor(int32_t red, int32_t green, int32_t blue);
void GetColor(int32_t& red, int32_t& green, int32_t& blue);
void SetAlpha(float alpha);
float GetAlpha();
void SetBlend(int32_t mode);
int32_t GetBlend();
void SetClsColor(int32_t red, int32_t green, int32_t blue);
void GetClsColor(int32_t& red, int32_t& green, int32_t& blue);
void SetLineWidth(float width);
float GetLineWidth();
void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
void SetVirtualSize(float width, float height);
void GetVirtualSize(float& width, float& height);
void SetDrawOrigin(float x, float y);
void GetDrawOrigin(float& x, float& y);
/// Stores the handle negated; GetDrawHandle reads it back as set.
void SetDrawHandle(float x, float y);
void GetDrawHandle(float& x, float& y);
void SetDrawRotation(float degrees);
float GetDrawRotation();
void SetDrawScale(float x, float y);
void GetDrawScale(float& x, float& y);
/// Clears the back buffer to the clear colour.
void Cls();
/// Fills the rectangle (x, y, width, height) in the current colour through the blend mode.
void DrawRect(float x, float y, float width, float height);
void Plot(float x, float y);
void DrawLine(float x0, float y0, float x1, float y1);
void DrawOval(float x, float y, float width, float height);
void DrawPoly(const std::vector<float>& xy);
void DrawPixmap(const std::shared_ptr<TPixmap>& pixmap, float x, float y);
/// A FORMAT_BGRA32 copy of a back-buffer rectangle, alpha 255, outside pixels opaque black.
std::shared_ptr<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace glyphgrid
