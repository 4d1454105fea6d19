// The software device's textures: A8R8G8B8 mip chains in memory, one surface per level.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/softdevice/device.h"
#include "gfx/softdevice/surface.h"

namespace glyphgrid::softdevice {

/// One mip level as the sampler reads it.
struct TextureLevel {
    const uint32_t* texels;
    int32_t pitchWords;
    int32_t width;
    int32_t height;
};

/// The largest texture side the device accepts; larger requests fail like on hardware.
constexpr uint32_t kMaxTextureSize = 8192;

/// An A8R8G8B8 texture whose levels halve in size (never below 1) from the top level down.
class MemoryTexture final : public IDirect3DTexture9 {
  public:
    /// Makes a width x height texture with `levels` levels (0 = the full chain down to 1 x 1),
    /// every texel transparent black. Fails with D3DERR_INVALIDCALL for sizes or level counts
    /// the device does not support and D3DERR_OUTOFVIDEOMEMORY when memory runs out.
    static HRESULT Create(uint32_t width, uint32_t height, uint32_t levels,
                          std::shared_ptr<IDirect3DTexture9>* texture);

    uint32_t GetLevelCount() const override { return static_cast<uint32_t>(levels_.size()); }
    HRESULT GetSurfaceLevel(uint32_t level, std::shared_ptr<IDirect3DSurface9>* surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;

    /// The texels of level `level`, which must exist.
    TextureLevel Level(uint32_t level) const;

  private:
    std::vector<std::shared_ptr<MemorySurface>> levels_;
};

/// The number of levels of a full mip chain for a width x height texture.
uint32_t FullMipLevelCount(uint32_t width, uint32_t height);

}  // namespace glyphgrid::softdevice
