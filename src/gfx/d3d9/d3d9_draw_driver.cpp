/*
 * Ties the Direct3D 9 2D driver to its graphics driver and decides once whether it is usable: it
 * exists only when the graphics driver exists and its Direct3D object accepts A8R8G8B8 textures on
 * an X8R8G8B8 adapter format.
 */
#include "gfx/d3d9/d3d9_draw_driver.h"

#include "gfx/d3d9/d3d9_graphics.h"
#include "gfx/d3d9/d3d9_image_frame.h"

namespace glyphgrid {

using namespace softdevice;

std::shared_ptr<TImageFrame> TD3D9DrawDriver::CreateFrameFromPixmap(
    const std::shared_ptr<TPixmap>& pixmap, int32_t flags) {
    return TD3D9ImageFrame::Create(pixmap, flags);
}

std::shared_ptr<TGraphicsDriver> TD3D9DrawDriver::BackEnd() {
    return GetD3D9GraphicsDriver();
}

std::shared_ptr<TD3D9DrawDriver> GetD3D9DrawDriver() {
    // The lambda runs on the first call only, so a failure is kept: later calls keep returning
    // null without checking again.
    static std::shared_ptr<TD3D9DrawDriver>* driver = [] {
        auto* result = new std::shared_ptr<TD3D9DrawDriver>();
        auto graphics = GetD3D9GraphicsDriver();
        if (!graphics) return result;
        auto d3d = graphics->GetDirect3D();
        if (!d3d ||
            FAILED(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                          D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8))) {
            return result;
        }
        *result = std::make_shared<TD3D9DrawDriver>();
        return result;
    }();
    return *driver;
}

}  // namespace glyphgrid
