// The Direct3D 9 2D driver: the shared 2D driver of the software device on the Direct3D 9
// graphics driver, with its usability test.
#pragma once

#include <memory>

#include "gfx/softdevice/soft_draw_driver.h"

namespace glyphgrid {

/// The vertex the Direct3D 9 back end draws with.
using D3D9Vertex = SoftVertex;
/// The vertex format of D3D9Vertex.
constexpr uint32_t D3D9VertexFormat = SoftVertexFormat;

/// Writes a driver message: "D3DERR: ", the text and two line breaks, on standard output.
inline void D3D9DriverMessage(const char* text) {
    DriverMessage(text);
}

/// The Direct3D 9 2D driver.
class TD3D9DrawDriver : public TSoftDrawDriver {
  public:
    std::shared_ptr<TImageFrame> CreateFrameFromPixmap(const std::shared_ptr<TPixmap>& pixmap,
                                                       int32_t flags) override;

  protected:
    std::shared_ptr<TGraphicsDriver> BackEnd() override;
    const char* BackEndDescription() const override { return "Direct3D 9"; }
};

/// The Direct3D 9 2D driver, or null when Direct3D 9 is unusable; tried once.
std::shared_ptr<TD3D9DrawDriver> GetD3D9DrawDriver();

}  // namespace glyphgrid
