/*
 * Builds the software device's textures as a vector of memory surfaces, one per mip level, each
 * half the size of the one above but never below 1. Create checks the size and level count and
 * turns an allocation failure into D3DERR_OUTOFVIDEOMEMORY. The lock, unlock and surface methods
 * forward to the level's surface after a range check; Level does no check.
 */
#include "gfx/softdevice/texture.h"

#include <algorithm>
#include <new>

namespace glyphgrid::softdevice {

// One plus the number of halvings of the longer side down to 1: 256 x 64 gives 9. An odd side
// rounds down as it halves, so 100 gives 7 (100, 50, 25, 12, 6, 3, 1).
uint32_t FullMipLevelCount(uint32_t width, uint32_t height) {
    uint32_t side = std::max(width, height);
    uint32_t count = 1;
    while (side > 1) {
        side >>= 1;
        ++count;
    }
    return count;
}

HRESULT MemoryTexture::Create(uint32_t width, uint32_t height, uint32_t levels,
                              std::shared_ptr<IDirect3DTexture9>* texture) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t full = FullMipLevelCount(width, height);
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    try {
        auto made = std::make_shared<MemoryTexture>();
        made->levels_.reserve(levels);
        for (uint32_t i = 0; i < levels; ++i) {
            // For example, level 7 of 256 x 64 is 2 x 1, because the height stops at 1.
            const uint32_t w = std::max<uint32_t>(1, width >> i);
            const uint32_t h = std::max<uint32_t>(1, height >> i);
            // Managed textures start with undefined contents on hardware; transparent black
            // makes every run draw the same pixels.
            made->levels_.push_back(
                std::make_shared<MemorySurface>(w, h, D3DFMT_A8R8G8B8, true, 0u));
        }
        *texture = std::move(made);
    } catch (const std::bad_alloc&) {
        // The levels made so far go with `made`, and *texture is left as it was.
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

HRESULT MemoryTexture::GetSurfaceLevel(uint32_t level,
                                       std::shared_ptr<IDirect3DSurface9>* surface) {
    if (surface == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *surface = levels_[level];
    return D3D_OK;
}

HRESULT MemoryTexture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                                uint32_t flags) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT MemoryTexture::UnlockRect(uint32_t level) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

TextureLevel MemoryTexture::Level(uint32_t level) const {
    const MemorySurface& s = *levels_[level];
    return {s.Bits(), s.PitchWords(), static_cast<int32_t>(s.Width()),
            static_cast<int32_t>(s.Height())};
}

}  // namespace glyphgrid::softdevice
