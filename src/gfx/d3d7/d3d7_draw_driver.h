// The Direct3D 7 2D driver and image frames: the shared 2D driver of the software device on
// the Direct3D 7 graphics driver, whose grab gives FORMAT_BGR24 pixmaps.
#pragma once

#include <memory>

#include "gfx/softdevice/soft_draw_driver.h"

namespace glyphgrid {

/// The Direct3D 7 2D driver.
class TD3D7DrawDriver : public TSoftDrawDriver {
  public:
    std::shared_ptr<TImageFrame> CreateFrameFromPixmap(const std::shared_ptr<TPixmap>& pixmap,
                                                       int32_t flags) override;

  protected:
    std::shared_ptr<TGraphicsDriver> BackEnd() override;
    const char* BackEndDescription() const override { return "Direct3D 7"; }
    /// The grab copies into a 24-bit surface: FORMAT_BGR24, read with alpha 255.
    int32_t GrabFormat() const override { return FORMAT_BGR24; }
};

/// A texture of the Direct3D 7 device holding one image frame.
class TD3D7ImageFrame : public TSoftImageFrame {
  public:
    /// A frame of the pixmap on the current Direct3D 7 device; null when the texture cannot
    /// be made.
    static std::shared_ptr<TD3D7ImageFrame> Create(const std::shared_ptr<TPixmap>& pixmap,
                                                   int32_t flags);
};

/// The Direct3D 7 2D driver, or null while the Direct3D 7 graphics driver is unusable; once
/// made it is kept.
std::shared_ptr<TD3D7DrawDriver> GetD3D7DrawDriver();

}  // namespace glyphgrid
