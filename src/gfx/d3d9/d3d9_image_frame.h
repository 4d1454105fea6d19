// Image frames of the Direct3D 9 back end: a power-of-two texture made from a pixmap, drawn
// as a textured quad.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gfx/d3d9/d3d9_draw_driver.h"
#include "gfx/softdevice/device.h"
#include "gfx/image.h"
#include "image/pixmap.h"

namespace glyphgrid {

/// A texture holding one image frame, with its filters and vertex template.
class TD3D9ImageFrame : public TImageFrame {
  public:
    std::shared_ptr<softdevice::IDirect3DTexture9> _texture;
    int32_t _seq = 0;
    int32_t _magfilter = 1;
    int32_t _minfilter = 1;
    int32_t _mipfilter = 1;
    float _uscale = 1.0f;
    float _vscale = 1.0f;
    std::array<D3D9Vertex, 4> _verts{};  ///< the quad's four vertices, reused by every draw

    /// Releases the texture at once when the frame belongs to the current sequence.
    ~TD3D9ImageFrame() override;

    void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy,
              float sw, float sh) override;

    /// A frame of the pixmap: its texture made on the current device; null when the texture
    /// cannot be made.
    static std::shared_ptr<TD3D9ImageFrame> Create(const std::shared_ptr<TPixmap>& pixmap,
                                                   int32_t flags);
};

}  // namespace glyphgrid
