/*
 * Turns a pixmap into a managed A8R8G8B8 texture on the driver's current device and draws
 * rectangles of it as a textured quad. Make pads the pixmap to power-of-two sides and fills the
 * base level. For a mipmapped frame it also fills each smaller level from a halved copy of the
 * previous pixmap, then registers the texture with the graphics for release. Draw maps the quad's
 * corners through the driver's matrix, turns source pixels into texture coordinates by the stored
 * scales, binds the texture with the frame's filters and draws a fan of two triangles. The
 * destructor releases the texture only while the graphics sequence it was made in is still
 * current.
 */
#include <algorithm>
#include <cstring>

#include "gfx/graphics.h"
#include "gfx/softdevice/soft_draw_driver.h"
#include "gfx/texture_pixmap.h"

namespace glyphgrid {

using namespace softdevice;

namespace {

// Copies the overlap of pixmap and level row by row, 4 bytes a pixel, stepping Pitch bytes in the
// level, so a level smaller than the pixmap takes only its top-left part.
void CopyLevel(const TPixmap& from, const D3DLOCKED_RECT& to, uint32_t levelWidth,
               uint32_t levelHeight) {
    int32_t rows = std::min(from.height, static_cast<int32_t>(levelHeight));
    size_t bytes = static_cast<size_t>(std::min(from.width, static_cast<int32_t>(levelWidth))) * 4;
    for (int32_t r = 0; r < rows; ++r) {
        std::memcpy(static_cast<uint8_t*>(to.pBits) + static_cast<intptr_t>(r) * to.Pitch,
                    from.PixelPtr(0, r), bytes);
    }
}

}  // namespace

TSoftImageFrame::~TSoftImageFrame() {
    // A frame of an older sequence has nothing to release: its device already let go of all
    // its textures when it was closed.
    if (!_texture || _seq != GraphicsSeq()) return;
    // Unbinding before the release keeps the driver's binding from outliving the texture.
    if (auto driver = _driver.lock()) driver->UnbindTexture(_texture);
    if (auto graphics = _graphics.lock()) graphics->ReleaseNow(_texture);
}

bool TSoftImageFrame::Make(const std::shared_ptr<TSoftDrawDriver>& driver,
                           const std::shared_ptr<TPixmap>& pixmap, int32_t flags) {
    auto graphics = driver ? driver->Graphics() : nullptr;
    auto device = driver ? driver->Device() : nullptr;
    if (!pixmap || !device || !graphics) {
        DriverMessage("Unable to create texture");
        return false;
    }

    // For example, a 100 x 30 pixmap gives a 128 x 32 texture, and TexturePixmap repeats its last
    // column and row into the padding.
    int32_t w2 = PowerOfTwoAtLeast(pixmap->width);
    int32_t h2 = PowerOfTwoAtLeast(pixmap->height);
    auto level = TexturePixmap(pixmap, w2, h2, FORMAT_BGRA32);

    bool mipmapped = (flags & ImageMipmapped) != 0;
    std::shared_ptr<IDirect3DTexture9> texture;
    // A level count of 0 asks for the full chain down to 1 x 1; 1 asks for the base level only.
    if (FAILED(device->CreateTexture(static_cast<uint32_t>(w2), static_cast<uint32_t>(h2),
                                     mipmapped ? 0 : 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture)) ||
        !texture) {
        DriverMessage("Unable to create texture");
        return false;
    }

    uint32_t levels = texture->GetLevelCount();
    for (uint32_t l = 0; l < levels; ++l) {
        std::shared_ptr<IDirect3DSurface9> surface;
        if (FAILED(texture->GetSurfaceLevel(l, &surface)) || !surface) {
            if (l == 0) DriverMessage("_texture.GetSurfaceLevel failed");
            break;
        }
        D3DLOCKED_RECT locked{};
        // A level that cannot be locked stays as made and the loop goes on; only a missing surface
        // ends it early.
        if (FAILED(surface->LockRect(&locked, nullptr, 0))) {
            DriverMessage("dstsurf.LockRect failed");
        } else {
            CopyLevel(*level, locked, surface->Width(), surface->Height());
            surface->UnlockRect();
        }
        if (!mipmapped) break;
        // Each level's pixmap halves the previous one, never below 1: 128 x 32 gives 64 x 16, then
        // down through 4 x 1 and 2 x 1 to 1 x 1.
        if (level->width > 1 || level->height > 1) {
            level =
                ScalePixmap(level, std::max(level->width / 2, 1), std::max(level->height / 2, 1));
        }
    }

    // Registered only once filled: should filling run out of memory, the texture goes with
    // this function instead of staying with the graphics to the end of the run.
    graphics->AutoRelease(texture);
    _driver = driver;
    _graphics = graphics;
    _texture = texture;
    // Draw multiplies source pixel positions by these, so pixel 128 of a 128-wide texture lands on
    // u = 1.
    _uscale = 1.0f / static_cast<float>(w2);
    _vscale = 1.0f / static_cast<float>(h2);
    int32_t filter = (flags & ImageFiltered) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    _magfilter = filter;
    _minfilter = filter;
    _mipfilter = filter;
    _seq = GraphicsSeq();
    return true;
}

void TSoftImageFrame::Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx,
                           float sy, float sw, float sh) {
    auto driver = _driver.lock();
    if (!driver || !driver->Device()) return;
    // Source pixels to texture coordinates: sx 32 and sw 64 on a 128-wide texture give u from 0.25
    // to 0.75.
    float lu = sx * _uscale;
    float tv = sy * _vscale;
    float ru = (sx + sw) * _uscale;
    float bv = (sy + sh) * _vscale;
    uint32_t colour = driver->DrawColour();
    auto& v = _verts;
    // Corners go top-left, top-right, bottom-right, bottom-left, the order the two-triangle fan
    // needs to cover the quad.
    driver->Map(x0, y0, tx, ty, v[0].x, v[0].y);
    driver->Map(x1, y0, tx, ty, v[1].x, v[1].y);
    driver->Map(x1, y1, tx, ty, v[2].x, v[2].y);
    driver->Map(x0, y1, tx, ty, v[3].x, v[3].y);
    v[0].u = lu, v[0].v = tv;
    v[1].u = ru, v[1].v = tv;
    v[2].u = ru, v[2].v = bv;
    v[3].u = lu, v[3].v = bv;
    for (auto& vertex : v) vertex.color = colour;
    driver->BindTexture(_texture, static_cast<uint32_t>(_magfilter),
                        static_cast<uint32_t>(_minfilter), static_cast<uint32_t>(_mipfilter));
    driver->SetTextured(true);
    driver->Device()->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v.data(), sizeof(SoftVertex));
}

}  // namespace glyphgrid
