/*
 * Turns the 2D drawing calls (plot, line, rect, oval, polygon, pixmap) into primitive calls on the
 * software device's Direct3D-style interface, and copies render-target pixels back into pixmaps.
 * Graphics contexts come from BackEnd() and are wrapped in TDrawGraphics. SetGraphics picks the
 * device, and ResetDevice applies a fixed base state, then begins a scene that stays open until
 * Flip or the next SetGraphics ends it. The driver shares some state across calls: _drawColour is
 * copied into the four-vertex _template, the caches _blendMode, _boundTexture and _textureStage
 * let repeated settings skip device calls, and _scratch is reused for primitives with a variable
 * vertex count.
 */
#include "gfx/softdevice/soft_draw_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "gfx/backend_choice.h"
#include "gfx/draw_colour.h"

namespace glyphgrid {

using namespace softdevice;

namespace {

// Every DrawPrimitiveUP gets this as its vertex stride; the assert makes a change to SoftVertex's
// size fail to compile instead of misreading vertex arrays.
constexpr uint32_t kStride = sizeof(SoftVertex);
static_assert(kStride == 24, "a vertex is six 32-bit words");

}  // namespace

// The output is flushed at once, so the message shows even if the process stops soon after.
void DriverMessage(const char* text) {
    std::fputs("D3DERR: ", stdout);
    std::fputs(text, stdout);
    std::fputs("\n\n", stdout);
    std::fflush(stdout);
}

std::vector<TGraphicsMode> TSoftDrawDriver::GraphicsModes() {
    return BackEnd()->GraphicsModes();
}

// A null from the back end is passed on as null; otherwise the back end's graphics are wrapped so
// that this driver serves them.
std::shared_ptr<TGraphics> TSoftDrawDriver::AttachGraphics(void* window, int32_t flags) {
    auto g = BackEnd()->AttachGraphics(window, flags);
    if (!g) return nullptr;
    return TDrawGraphics::Create(g, std::static_pointer_cast<TDrawDriver>(shared_from_this()));
}

// The back end is announced only when creation succeeded.
std::shared_ptr<TGraphics> TSoftDrawDriver::CreateGraphics(int32_t width, int32_t height,
                                                           int32_t depth, int32_t hertz,
                                                           int32_t flags) {
    auto g = BackEnd()->CreateGraphics(width, height, depth, hertz, flags);
    if (!g) return nullptr;
    AnnounceBackEnd(BackEndDescription());
    return TDrawGraphics::Create(g, std::static_pointer_cast<TDrawDriver>(shared_from_this()));
}

void TSoftDrawDriver::SetGraphics(const std::shared_ptr<TGraphics>& context) {
    // One device serves every context and a scene stays open between flips, so the scene
    // of the context given up is ended before anything else.
    if (_device) _device->EndScene();
    // With no context the device and both context pointers are dropped, so every draw call returns
    // early on the null _device.
    if (!context) {
        _device = nullptr;
        _drawGraphics = nullptr;
        _graphics = nullptr;
        TDrawGraphics::ClearCurrent();
        BackEnd()->SetGraphics(nullptr);
        return;
    }
    auto drawGraphics = std::dynamic_pointer_cast<TDrawGraphics>(context);
    auto graphics =
        drawGraphics ? std::dynamic_pointer_cast<TSoftGraphics>(drawGraphics->_graphics) : nullptr;
    // A context that does not wrap a TSoftGraphics is ignored, and the driver's pointers stay as
    // they were.
    if (!graphics) return;
    _drawGraphics = drawGraphics;
    _graphics = graphics;
    _device = graphics->GetDirect3DDevice();
    BackEnd()->SetGraphics(graphics);
    // A missing or lost device gets no state and the context is not made current; Flip applies
    // both once TestCooperativeLevel reports D3D_OK.
    if (!_device || _device->TestCooperativeLevel() != D3D_OK) return;
    ResetDevice();
    drawGraphics->MakeCurrent();
}

int32_t TSoftDrawDriver::Flip(int32_t sync) {
    if (!_device) return 0;
    auto device = _device;
    device->EndScene();
    // A nonzero result reopens the scene at once. On zero, state is re-applied only if the device
    // is usable; otherwise the scene stays ended until a later Flip finds it usable.
    int32_t r = BackEnd()->Flip(sync);
    if (r != 0) {
        device->BeginScene();
    } else if (device->TestCooperativeLevel() == D3D_OK) {
        // The device was reset (or came back): its state is gone, so apply it again and let
        // the context re-apply the drawing state.
        ResetDevice();
        if (auto g = _drawGraphics) g->MakeCurrent();
    }
    return 0;
}

// Masked relies on ResetDevice's reference 0x80 with GREATEREQUAL, so fragments with alpha below
// 128 are dropped. Multiply gives dest * source colour, e.g. dest 200 under source 128 becomes
// (200 * 128 + 127) / 255 = 100. Unknown modes change no device state but are still cached.
void TSoftDrawDriver::SetBlend(int32_t mode) {
    if (mode == _blendMode) return;
    if (_device) {
        auto& d = *_device;
        switch (mode) {
            case BlendMasked:
                d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
                d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
                break;
            case BlendOpaque:
                d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
                d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
                break;
            case BlendTranslucent:
                d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
                d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
                d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                break;
            case BlendAdditive:
                d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
                d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
                d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
                break;
            case BlendMultiply:
                d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
                d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
                d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
                d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
                break;
            default:
                break;
        }
    }
    _blendMode = mode;
}

// The new colour is copied into _template, so rectangles and wide lines drawn afterwards carry it.
void TSoftDrawDriver::SetAlpha(float alpha) {
    _drawColour = WithAlpha(_drawColour, alpha);
    SetTemplateColour();
}

void TSoftDrawDriver::SetColor(int32_t red, int32_t green, int32_t blue) {
    _drawColour = WithColour(_drawColour, red, green, blue);
    SetTemplateColour();
}

// Only stored here; Cls sends it to the device.
void TSoftDrawDriver::SetClsColor(int32_t red, int32_t green, int32_t blue) {
    _clsColour = ClearColour(red, green, blue);
}

// A viewport equal to the whole target turns scissoring off. Any other viewport becomes a scissor
// rectangle with right x + width and bottom y + height, unclamped.
void TSoftDrawDriver::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!_device) return;
    if (x == 0 && y == 0 && width == _width && height == _height) {
        _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        return;
    }
    _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    RECT rect{x, y, x + width, y + height};
    _device->SetScissorRect(&rect);
}

// The four factors are only stored; Map reads them when positions are converted.
void TSoftDrawDriver::SetTransform(float ix, float iy, float jx, float jy) {
    _ix = ix;
    _iy = iy;
    _jx = jx;
    _jy = jy;
}

// Widths up to 1 draw one-pixel device lines; wider ones become quads in DrawLine.
void TSoftDrawDriver::SetLineWidth(float width) {
    _lineWidth = width;
}

// Only D3DCLEAR_TARGET is set, so the depth and stencil values passed are unused.
void TSoftDrawDriver::Cls() {
    if (_device) _device->Clear(0, nullptr, D3DCLEAR_TARGET, _clsColour, 0.0f, 0);
}

void TSoftDrawDriver::Plot(float x, float y) {
    if (!_device) return;
    SoftVertex v;
    // With SetResolution's half-pixel shift, drawing x + 0.5 lands on device sample x. So Plot(3,
    // 4) lights pixel (3, 4). The position does not go through Map.
    v.x = x + 0.5f;
    v.y = y + 0.5f;
    v.color = _drawColour;
    SetTextured(false);
    _device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, kStride);
}

void TSoftDrawDriver::DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!_device) return;
    float ax, ay, bx, by;
    Map(x0, y0, tx, ty, ax, ay);
    Map(x1, y1, tx, ty, bx, by);
    SetTextured(false);
    // Thin lines use the same +0.5 shift; the device line lights its start pixel but not its end
    // pixel.
    if (_lineWidth <= 1.0f) {
        SoftVertex v[2];
        v[0].x = ax + 0.5f;
        v[0].y = ay + 0.5f;
        v[1].x = bx + 0.5f;
        v[1].y = by + 0.5f;
        v[0].color = v[1].color = _drawColour;
        _device->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, kStride);
        return;
    }
    // A wide line is the quad of the line width centred on the line.
    float dx = bx - ax;
    float dy = by - ay;
    float len = std::sqrt(dx * dx + dy * dy);
    // A zero-length wide line draws nothing, which also keeps the division by len from being by
    // zero.
    if (len == 0.0f) return;
    float nx = -dy / len * _lineWidth * 0.5f;
    float ny = dx / len * _lineWidth * 0.5f;
    auto& t = _template;
    t[0].x = ax + nx, t[0].y = ay + ny;
    t[1].x = bx + nx, t[1].y = by + ny;
    t[2].x = ax - nx, t[2].y = ay - ny;
    t[3].x = bx - nx, t[3].y = by - ny;
    _device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, t.data(), kStride);
}

// With an identity Map, DrawRect(0, 0, 10, 10) spans device -0.5 .. 9.5, which covers the pixel
// samples 0 .. 9: exactly 10 by 10 pixels. The strip's two triangles share the diagonal from (x1,
// y0) to (x0, y1).
void TSoftDrawDriver::DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!_device) return;
    auto& t = _template;
    Map(x0, y0, tx, ty, t[0].x, t[0].y);
    Map(x1, y0, tx, ty, t[1].x, t[1].y);
    Map(x0, y1, tx, ty, t[2].x, t[2].y);
    Map(x1, y1, tx, ty, t[3].x, t[3].y);
    SetTextured(false);
    _device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, t.data(), kStride);
}

void TSoftDrawDriver::DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!_device) return;
    float cx = (x0 + x1) * 0.5f;
    float cy = (y0 + y1) * 0.5f;
    float rx = (x1 - x0) * 0.5f;
    float ry = (y1 - y0) * 0.5f;
    // Enough segments that no chord strays more than about a quarter pixel from the curve.
    float r = std::max(std::fabs(rx), std::fabs(ry));
    // For example, a radius of 100 gives ceil(200) + 8 = 208 segments; small ovals get at least 12
    // and huge ones at most 1024.
    int32_t segments = std::clamp(static_cast<int32_t>(std::ceil(r * 2.0f)) + 8, 12, 1024);
    // Slot 0 holds the centre and slots 1 .. segments + 1 the rim. The last rim point is at angle
    // 2 pi, which repeats the first and closes the fan.
    _scratch.resize(static_cast<size_t>(segments) + 2);
    SoftVertex& centre = _scratch[0];
    Map(cx, cy, tx, ty, centre.x, centre.y);
    centre.color = _drawColour;
    for (int32_t i = 0; i <= segments; ++i) {
        double a = 2.0 * std::numbers::pi * i / segments;
        auto& v = _scratch[static_cast<size_t>(i) + 1];
        Map(cx + rx * static_cast<float>(std::cos(a)), cy + ry * static_cast<float>(std::sin(a)),
            tx, ty, v.x, v.y);
        v.color = _drawColour;
    }
    SetTextured(false);
    // A fan of segments + 2 vertices draws segments triangles.
    _device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, static_cast<uint32_t>(segments), _scratch.data(),
                             kStride);
}

void TSoftDrawDriver::DrawPoly(const std::vector<float>& xy, float handleX, float handleY, float tx,
                               float ty) {
    if (!_device) return;
    // A trailing unpaired value in xy is ignored, and fewer than three points draw nothing.
    size_t n = xy.size() / 2;
    if (n < 3) return;
    // Drawn as a fan from the first point, which fills convex polygons exactly.
    _scratch.resize(n);
    for (size_t i = 0; i < n; ++i) {
        auto& v = _scratch[i];
        // The handle offset is added before Map, so it is transformed along with the points.
        Map(xy[2 * i] + handleX, xy[2 * i + 1] + handleY, tx, ty, v.x, v.y);
        v.color = _drawColour;
    }
    SetTextured(false);
    // n fan vertices give n - 2 triangles.
    _device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, static_cast<uint32_t>(n - 2), _scratch.data(),
                             kStride);
}

void TSoftDrawDriver::DrawPixmap(const std::shared_ptr<TPixmap>& pixmap, float x, float y) {
    if (!_device || !pixmap || pixmap->width <= 0 || pixmap->height <= 0) return;
    // One point per pixel, each in its own colour and alpha, placed unrotated with the
    // pixmap's top-left pixel at (x, y); the points go through the blend mode like any
    // other primitive.
    size_t count = static_cast<size_t>(pixmap->width) * static_cast<size_t>(pixmap->height);
    _scratch.resize(count);
    size_t k = 0;
    for (int32_t j = 0; j < pixmap->height; ++j) {
        for (int32_t i = 0; i < pixmap->width; ++i, ++k) {
            auto& v = _scratch[k];
            v.x = x + static_cast<float>(i) + 0.5f;
            v.y = y + static_cast<float>(j) + 0.5f;
            v.color = static_cast<uint32_t>(pixmap->ReadPixel(i, j));
        }
    }
    SetTextured(false);
    _device->DrawPrimitiveUP(D3DPT_POINTLIST, static_cast<uint32_t>(count), _scratch.data(),
                             kStride);
}

std::shared_ptr<TPixmap> TSoftDrawDriver::GrabPixmap(int32_t x, int32_t y, int32_t width,
                                                     int32_t height) {
    // Whatever step fails, the caller gets a pixmap of the requested size, opaque black where
    // nothing could be copied.
    auto black = [&] {
        // Negative sizes are clamped to 0, so the fallback pixmap always has a valid size.
        auto p = TPixmap::Create(std::max(width, 0), std::max(height, 0), GrabFormat(), 4);
        p->ClearPixels(static_cast<int32_t>(0xFF000000u));
        return p;
    };
    if (!_device) return black();

    std::shared_ptr<IDirect3DSurface9> target;
    if (FAILED(_device->GetRenderTarget(0, &target)) || !target) {
        DriverMessage("GetRenderTarget failed");
        return black();
    }
    std::shared_ptr<IDirect3DSurface9> copy;
    // A zero or negative size is treated as a failed surface creation and returns the empty
    // fallback.
    if (width <= 0 || height <= 0 ||
        FAILED(_device->CreateOffscreenPlainSurface(static_cast<uint32_t>(width),
                                                    static_cast<uint32_t>(height), D3DFMT_X8R8G8B8,
                                                    D3DPOOL_SYSTEMMEM, &copy)) ||
        !copy) {
        DriverMessage("CreateOffscreenPlainSurface failed");
        return black();
    }

    // The block copy leaves pixels without a source untouched; clearing the surface first
    // makes them read as opaque black.
    bool inside = x >= 0 && y >= 0 && static_cast<int64_t>(x) + width <= target->Width() &&
                  static_cast<int64_t>(y) + height <= target->Height();
    D3DLOCKED_RECT locked{};
    // The clear is needed only when the region reaches outside the target; if the lock fails, the
    // clear is skipped.
    if (!inside && SUCCEEDED(copy->LockRect(&locked, nullptr, 0))) {
        for (int32_t r = 0; r < height; ++r) {
            std::memset(
                static_cast<uint8_t*>(locked.pBits) + static_cast<intptr_t>(r) * locked.Pitch, 0,
                static_cast<size_t>(width) * 4);
        }
        copy->UnlockRect();
    }

    // If either GetDC fails, no copy happens, but the pixmap is still read from the surface. The
    // device contexts are released in the reverse order of acquisition.
    HDC src = nullptr;
    HDC dst = nullptr;
    if (FAILED(target->GetDC(&src))) {
        DriverMessage("srcsurf.GetDC failed");
        src = nullptr;
    } else if (FAILED(copy->GetDC(&dst))) {
        DriverMessage("dstsurf.GetDC failed");
        dst = nullptr;
    }
    if (src && dst) BitBlt(dst, 0, 0, width, height, src, x, y);
    if (dst) copy->ReleaseDC(dst);
    if (src) target->ReleaseDC(src);

    // A failed lock here returns the black fallback instead of the copy.
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        DriverMessage("dstsurf.LockRect failed");
        return black();
    }
    const int32_t format = GrabFormat();
    auto result = TPixmap::Create(width, height, format, 4);
    for (int32_t r = 0; r < height; ++r) {
        auto* from = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                       static_cast<intptr_t>(r) * locked.Pitch);
        // The pixmap format decides the row layout: three bytes per pixel for FORMAT_BGR24, 32-bit
        // words for any other format.
        if (format == FORMAT_BGR24) {
            // Blue, green, red: the surface word's three low bytes; the format has no alpha,
            // so its pixels read as opaque.
            auto* to = result->PixelPtr(0, r);
            for (int32_t c = 0; c < width; ++c, to += 3) std::memcpy(to, &from[c], 3);
        } else {
            auto* to = reinterpret_cast<uint32_t*>(result->PixelPtr(0, r));
            // The surface's X8 byte is forced to 0xFF so every pixel reads as opaque.
            for (int32_t c = 0; c < width; ++c) to[c] = from[c] | 0xFF000000u;
        }
    }
    copy->UnlockRect();
    return result;
}

void TSoftDrawDriver::SetResolution(float width, float height) {
    if (!_device) return;
    // Row-vector projection onto the viewport, shifted by half a pixel so that the device's
    // integer pixel centres fall on the half-integers of drawing space.
    float m[16] = {};
    // For width 640, x' = x * 2 / 640 - 1 - 1 / 640, so drawing x = 0.5 maps to -1, the left edge
    // of device pixel 0's sample. The negative m[5] flips y so that drawing y grows downwards.
    m[0] = 2.0f / width;
    m[5] = -2.0f / height;
    m[10] = 1.0f;
    m[12] = -1.0f - 1.0f / width;
    m[13] = 1.0f + 1.0f / height;
    m[14] = 1.0f;
    m[15] = 1.0f;
    _device->SetTransform(D3DTS_PROJECTION, m);
}

void TSoftDrawDriver::ResetDevice() {
    if (!_device || !_graphics) return;
    auto& d = *_device;
    // The size is validated before the settings are read, so the viewport below uses the current
    // size.
    _graphics->ValidateSize();
    _graphics->GetSettings(_width, _height, _depth, _hertz, _flags);

    D3DVIEWPORT9 viewport{0,
                          0,
                          static_cast<uint32_t>(std::max(_width, 0)),
                          static_cast<uint32_t>(std::max(_height, 0)),
                          0.0f,
                          1.0f};
    d.SetViewport(&viewport);

    d.SetRenderState(D3DRS_ALPHAREF, 0x80);
    d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // Each cache (_blendMode, _boundTexture, _textureStage) is reset to match the device state set
    // here; otherwise later SetBlend, BindTexture or SetTextured calls could be skipped wrongly.
    _blendMode = BlendOpaque;
    d.SetRenderState(D3DRS_LIGHTING, 0);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    d.SetTexture(0, nullptr);
    _boundTexture = nullptr;

    d.SetFVF(SoftVertexFormat);

    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // SELECTARG2 takes the diffuse colour and alpha only, which is the untextured state that
    // _textureStage = 0 records.
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    _textureStage = 0;
    d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    // This opens the scene that Flip and SetGraphics end.
    d.BeginScene();
}

void TSoftDrawDriver::BindTexture(const std::shared_ptr<IDirect3DTexture9>& texture,
                                  uint32_t magFilter, uint32_t minFilter, uint32_t mipFilter) {
    // The filters are sent only when the texture differs from the bound one.
    if (texture == _boundTexture) return;
    _device->SetTexture(0, texture);
    _device->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
    _device->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    _device->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
    _boundTexture = texture;
}

void TSoftDrawDriver::UnbindTexture(const std::shared_ptr<IDirect3DTexture9>& texture) {
    // Only the bound texture is unbound; passing any other texture leaves the binding alone.
    if (!texture || texture != _boundTexture) return;
    if (_device) _device->SetTexture(0, nullptr);
    _boundTexture = nullptr;
}

void TSoftDrawDriver::SetTextured(bool textured) {
    int32_t want = textured ? 1 : 0;
    if (_textureStage == want) return;
    // MODULATE multiplies texel by diffuse in both colour and alpha: texel alpha 255 with colour
    // alpha 128 gives (255 * 128 + 127) / 255 = 128. SELECTARG2 uses the diffuse value alone.
    uint32_t op = textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
    _device->SetTextureStageState(0, D3DTSS_COLOROP, op);
    _device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    _textureStage = want;
}

void TSoftDrawDriver::SetTemplateColour() {
    // Only the four _template vertices change; _scratch vertices take the colour when they are
    // filled.
    for (auto& v : _template) v.color = _drawColour;
}

}  // namespace glyphgrid
