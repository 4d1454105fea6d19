/*
 * Holds the 2D drawing context, which keeps the whole drawing state around a back-end context, and
 * the process-wide record of the current context and driver. MakeCurrent records the context and
 * driver first, and then Validate applies every stored setting again through the module-level
 * setters. Those setters act on whatever is current, so the order matters. On a context's first
 * MakeCurrent, both buffers are also cleared.
 */
#include "gfx/draw_graphics.h"

#include "gfx/draw.h"

namespace glyphgrid {

namespace {

struct DrawState {
    std::shared_ptr<TDrawGraphics> current;
    std::shared_ptr<TDrawDriver> driver;
};

// Never destroyed, for the same reason as the graphics module's state: objects released
// during static destruction may still ask for the current context.
DrawState& State() {
    // Heap-allocated and never deleted, so it survives static destruction.
    static DrawState* state = new DrawState();
    return *state;
}

}  // namespace

std::shared_ptr<TGraphicsDriver> TDrawGraphics::Driver() {
    return _driver;
}

void TDrawGraphics::GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                                int32_t& flags) {
    // With no back-end context every setting reads as 0.
    if (!_graphics) {
        width = height = depth = hertz = flags = 0;
        return;
    }
    _graphics->GetSettings(width, height, depth, hertz, flags);
}

void TDrawGraphics::Close() {
    // Drops both references after closing, so a second Close does nothing.
    if (_graphics) _graphics->Close();
    _graphics = nullptr;
    _driver = nullptr;
}

void TDrawGraphics::Validate() {
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    GetSettings(width, height, depth, hertz, flags);
    // A changed back-end size resets the virtual size to match it with scale 1; an unchanged size
    // keeps any virtual resolution the caller set.
    if (width != g_width || height != g_height) {
        g_width = width;
        g_height = height;
        vres_width = static_cast<float>(width);
        vres_height = static_cast<float>(height);
        vres_mousexscale = 1.0f;
        vres_mouseyscale = 1.0f;
    }
    // The virtual size goes first, because it recomputes the mouse scales that SetViewport below
    // uses.
    SetVirtualSize(vres_width, vres_height);
    SetBlend(blend_mode);
    SetColor(color_red, color_green, color_blue);
    SetAlpha(color_alpha);
    SetClsColor(clscolor_red, clscolor_green, clscolor_blue);
    SetLineWidth(line_width);
    SetDrawRotation(tform_rot);
    SetDrawScale(tform_scale_x, tform_scale_y);
    SetViewport(viewport_x, viewport_y, viewport_w, viewport_h);
    SetDrawOrigin(origin_x, origin_y);
    // Negating the stored handle gives back the value as set, which SetDrawHandle negates again,
    // so the stored handle is unchanged.
    SetDrawHandle(-handle_x, -handle_y);
    SetCurrentFont(image_font);
}

void TDrawGraphics::MakeCurrent() {
    auto& s = State();
    auto self = std::static_pointer_cast<TDrawGraphics>(shared_from_this());
    // The context and driver are recorded before Validate, so that the setters it calls act on
    // this context.
    s.current = self;
    s.driver = _driver;
    Validate();
    if (_setup == 0) {
        // Clearing and flipping twice leaves both buffers cleared to the clear colour.
        glyphgrid::Cls();
        glyphgrid::Flip(0);
        glyphgrid::Cls();
        glyphgrid::Flip(0);
        _setup = 1;
    }
}

void TDrawGraphics::ClearCurrent() {
    auto& s = State();
    s.current = nullptr;
    s.driver = nullptr;
}

std::shared_ptr<TDrawGraphics> TDrawGraphics::Current() {
    return State().current;
}

std::shared_ptr<TDrawGraphics> TDrawGraphics::Create(const std::shared_ptr<TGraphics>& graphics,
                                                     const std::shared_ptr<TDrawDriver>& driver) {
    auto g = std::make_shared<TDrawGraphics>();
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    if (graphics) graphics->GetSettings(width, height, depth, hertz, flags);
    // The viewport and virtual size start as the whole back-end size; a null back end leaves them
    // at 0.
    g->viewport_x = 0;
    g->viewport_y = 0;
    g->viewport_w = width;
    g->viewport_h = height;
    g->image_font = DefaultImageFont();
    g->vres_width = static_cast<float>(width);
    g->vres_height = static_cast<float>(height);
    g->g_width = width;
    g->g_height = height;
    g->_graphics = graphics;
    g->_driver = driver;
    return g;
}

std::shared_ptr<TDrawDriver> CurrentDrawDriver() {
    return State().driver;
}

}  // namespace glyphgrid
