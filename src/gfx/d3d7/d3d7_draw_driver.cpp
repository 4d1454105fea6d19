/*
 * Ties the Direct3D 7 2D driver to its graphics driver: frames are made through
 * TD3D7ImageFrame::Create, and the 2D driver is made only once GetD3D7GraphicsDriver returns a
 * driver.
 */
#include "gfx/d3d7/d3d7_draw_driver.h"

#include "gfx/d3d7/d3d7_graphics.h"

namespace glyphgrid {

std::shared_ptr<TImageFrame> TD3D7DrawDriver::CreateFrameFromPixmap(
    const std::shared_ptr<TPixmap>& pixmap, int32_t flags) {
    return TD3D7ImageFrame::Create(pixmap, flags);
}

std::shared_ptr<TGraphicsDriver> TD3D7DrawDriver::BackEnd() {
    return GetD3D7GraphicsDriver();
}

std::shared_ptr<TD3D7ImageFrame> TD3D7ImageFrame::Create(const std::shared_ptr<TPixmap>& pixmap,
                                                         int32_t flags) {
    auto frame = std::make_shared<TD3D7ImageFrame>();
    if (!frame->Make(GetD3D7DrawDriver(), pixmap, flags)) return nullptr;
    return frame;
}

std::shared_ptr<TD3D7DrawDriver> GetD3D7DrawDriver() {
    // The pointer is never deleted, and a null driver is not kept: each call retries until the
    // graphics driver is usable, after which the made driver is returned.
    static auto* driver = new std::shared_ptr<TD3D7DrawDriver>();
    if (!*driver && GetD3D7GraphicsDriver()) *driver = std::make_shared<TD3D7DrawDriver>();
    return *driver;
}

}  // namespace glyphgrid
