/*
 * Builds an image frame for a pixmap through the Direct3D 9 2D driver and returns null when the
 * frame cannot be made.
 */
#include "gfx/d3d9/d3d9_image_frame.h"

#include "gfx/d3d9/d3d9_draw_driver.h"

namespace glyphgrid {

std::shared_ptr<TD3D9ImageFrame> TD3D9ImageFrame::Create(const std::shared_ptr<TPixmap>& pixmap,
                                                         int32_t flags) {
    auto frame = std::make_shared<TD3D9ImageFrame>();
    if (!frame->Make(GetD3D9DrawDriver(), pixmap, flags)) return nullptr;
    return frame;
}

}  // namespace glyphgrid
