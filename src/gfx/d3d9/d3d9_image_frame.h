// Image frames of the Direct3D 9 back end: a power-of-two texture made from a pixmap, drawn
// as a textured quad.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/softdevice/soft_draw_driver.h"
#include "image/pixmap.h"

namespace glyphgrid {

/// A texture of the Direct3D 9 device holding one image frame.
class TD3D9ImageFrame : public TSoftImageFrame {
  public:
    /// A frame of the pixmap: its texture made on the current Direct3D 9 device; null when the
    /// texture cannot be made.
    static std::shared_ptr<TD3D9ImageFrame> Create(const std::shared_ptr<TPixmap>& pixmap,
                                                   int32_t flags);
};

}  // namespace glyphgrid
