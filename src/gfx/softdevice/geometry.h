// The software device's fixed-function vertex processing: vertex fetch from user memory,
// the world, view and projection transforms, clipping to the depth range, the viewport
// transform and primitive assembly.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/softdevice/device.h"
#include "gfx/softdevice/rasterizer.h"

namespace glyphgrid::softdevice {

/// Where a flexible vertex format keeps its parts inside one vertex.
struct VertexLayout {
    uint32_t size = 0;       ///< bytes the format needs; the stride may be larger
    int32_t diffuse = -1;    ///< offset of the ARGB colour word, -1 when absent (white)
    int32_t texCoords = -1;  ///< offset of the first (u, v) pair, -1 when absent (0, 0)
};

/// Reads a vertex format code; false for formats the device cannot draw (no untransformed
/// position, or parts it does not know).
bool DescribeVertexFormat(uint32_t fvf, VertexLayout* layout);

/// The transform state of one draw call.
struct GeometryState {
    /// world x view x projection, row-vector convention, m[row * 4 + column].
    double matrix[16];
    D3DVIEWPORT9 viewport;
    /// Fixed-function lighting with no lights and no ambient light: colours become black,
    /// alpha is kept.
    bool lighting;
};

/// Runs vertices through the transforms and hands the primitives to the rasteriser.
class GeometryPipeline {
  public:
    /// Draws `count` primitives of `type` from `vertices`, `stride` bytes apart.
    void Draw(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices, uint32_t stride,
              const VertexLayout& layout, const GeometryState& state, Rasterizer& rasterizer);

    /// The number of vertices `count` primitives of `type` use; 0 for an unknown type.
    static uint64_t VertexCount(D3DPRIMITIVETYPE type, uint32_t count);

  private:
    struct ClipVertex {
        double x, y, z, w;
        double r, g, b, a;
        double u, v;
    };

    void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                  Rasterizer& rasterizer);
    void Line(const ClipVertex& a, const ClipVertex& b, Rasterizer& rasterizer);
    ScreenVertex ToScreen(const ClipVertex& v) const;

    // Reused between draws so that drawing allocates only when a call needs more vertices.
    std::vector<ClipVertex> transformed_;
    D3DVIEWPORT9 viewport_{};
};

}  // namespace glyphgrid::softdevice
