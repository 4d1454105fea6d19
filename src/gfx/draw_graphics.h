// The 2D drawing context: the whole drawing state of one context, re-applied to the driver
// whenever the context is made current.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/draw_driver.h"
#include "gfx/graphics.h"

namespace glyphgrid {

class TImageFont;

// The font layer above keeps the default and the current font; the context only holds a
// reference to its font and hands it back when it is made current. Declared here (and defined
// by the font layer) so that the drawing layer needs none of the font layer's headers.
std::shared_ptr<TImageFont> DefaultImageFont();
void SetCurrentFont(const std::shared_ptr<TImageFont>& font);

/// A drawing context around a back end's context and its 2D driver.
class TDrawGraphics : public TGraphics {
  public:
    int32_t color_red = 255, color_green = 255, color_blue = 255;
    float color_alpha = 1.0f;
    int32_t clscolor_red = 0, clscolor_green = 0, clscolor_blue = 0;
    float line_width = 1.0f;
    float tform_rot = 0.0f;
    float tform_scale_x = 1.0f, tform_scale_y = 1.0f;
    float tform_ix = 0.0f, tform_iy = 0.0f, tform_jx = 0.0f, tform_jy = 0.0f;
    int32_t viewport_x = 0, viewport_y = 0, viewport_w = 0, viewport_h = 0;
    float origin_x = 0.0f, origin_y = 0.0f;
    float handle_x = 0.0f, handle_y = 0.0f;  ///< stored negated
    std::shared_ptr<TImageFont> image_font;
    int32_t blend_mode = BlendMasked;
    float vres_width = 0.0f, vres_height = 0.0f;
    float vres_mousexscale = 1.0f, vres_mouseyscale = 1.0f;
    int32_t g_width = 0, g_height = 0;
    std::shared_ptr<TGraphics> _graphics;
    std::shared_ptr<TDrawDriver> _driver;
    int32_t _setup = 0;

    std::shared_ptr<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                     int32_t& flags) override;
    void Close() override;

    /// Re-reads the back end's size and re-applies the whole drawing state.
    void Validate();
    /// Makes this the current drawing context; the first time, clears both buffers.
    void MakeCurrent();

    /// Forgets the current drawing context and 2D driver.
    static void ClearCurrent();
    /// The current drawing context, or null.
    static std::shared_ptr<TDrawGraphics> Current();
    /// A drawing context around a back-end context, in its initial state.
    static std::shared_ptr<TDrawGraphics> Create(const std::shared_ptr<TGraphics>& graphics,
                                                 const std::shared_ptr<TDrawDriver>& driver);
};

/// The current 2D driver, or null.
std::shared_ptr<TDrawDriver> CurrentDrawDriver();

}  // namespace glyphgrid
