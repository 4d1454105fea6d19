/*
 * Draws 2D graphics with fixed-function OpenGL on top of the OpenGL graphics driver, whose
 * graphics it wraps in TDrawGraphics so that SetGraphics can recognise its own. Drawing state
 * (colour, blend mode, transform, scissor, bound texture, texturing) is cached in fields and
 * pushed to OpenGL only when it changes, so the cache must match the context; ResetState enforces
 * that each time SetGraphics switches graphics. Primitives go out in immediate mode, with the 2x2
 * transform applied on the CPU in Vertex and DrawLine. TGLImageFrame turns a pixmap into a
 * texture, optionally mipmapped, and draws it through DrawTexturedQuad.
 */
#include "gfx/gl/gl_draw_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "gfx/backend_choice.h"
#include "gfx/draw_colour.h"
#include "gfx/graphics.h"
#include "gfx/texture_pixmap.h"

namespace glyphgrid {

// GetGLDrawDriver makes this driver only when GetGLGraphicsDriver returns one, so that driver is
// not checked for null here.
std::vector<TGraphicsMode> TGLDrawDriver::GraphicsModes() {
    return GetGLGraphicsDriver()->GraphicsModes();
}

std::shared_ptr<TGraphics> TGLDrawDriver::AttachGraphics(void* window, int32_t flags) {
    auto g = GetGLGraphicsDriver()->AttachGraphics(window, flags);
    if (!g) return nullptr;
    // shared_from_this requires the driver to be owned by a shared_ptr, as GetGLDrawDriver does.
    return TDrawGraphics::Create(g, std::static_pointer_cast<TDrawDriver>(shared_from_this()));
}

std::shared_ptr<TGraphics> TGLDrawDriver::CreateGraphics(int32_t width, int32_t height,
                                                         int32_t depth, int32_t hertz,
                                                         int32_t flags) {
    auto g = GetGLGraphicsDriver()->CreateGraphics(width, height, depth, hertz, flags);
    if (!g) return nullptr;
    // Only CreateGraphics announces the back end; the static cast relies on the OpenGL graphics
    // driver making TGLGraphics.
    AnnounceBackEnd("OpenGL (" + std::static_pointer_cast<TGLGraphics>(g)->Renderer() + ")");
    return TDrawGraphics::Create(g, std::static_pointer_cast<TDrawDriver>(shared_from_this()));
}

void TGLDrawDriver::SetGraphics(const std::shared_ptr<TGraphics>& context) {
    // Detaching clears both pointers, so every draw call below returns early until graphics are
    // set again.
    if (!context) {
        _drawGraphics = nullptr;
        _graphics = nullptr;
        TDrawGraphics::ClearCurrent();
        GetGLGraphicsDriver()->SetGraphics(nullptr);
        return;
    }
    auto drawGraphics = std::dynamic_pointer_cast<TDrawGraphics>(context);
    auto graphics =
        drawGraphics ? std::dynamic_pointer_cast<TGLGraphics>(drawGraphics->_graphics) : nullptr;
    // A context not made by this driver, meaning not a TDrawGraphics around TGLGraphics, is
    // ignored and the previous one stays in use.
    if (!graphics) return;
    _drawGraphics = drawGraphics;
    _graphics = graphics;
    // The graphics driver switches first so that ResetState's OpenGL calls reach the new context,
    // whose state the cached fields cannot know.
    GetGLGraphicsDriver()->SetGraphics(graphics);
    ResetState();
    drawGraphics->MakeCurrent();
}

int32_t TGLDrawDriver::Flip(int32_t sync) {
    if (!_graphics) return 0;
    GetGLGraphicsDriver()->Flip(sync);
    // The cached scissor is applied again after every flip.
    ApplyScissor();
    return 0;
}

// Puts OpenGL into the state the cached fields describe, with the viewport covering the whole
// graphics and the modelview at identity.
void TGLDrawDriver::ResetState() {
    const auto& gl = _graphics->GL();
    int32_t depth = 0, hertz = 0, flags = 0, width = 0, height = 0;
    _graphics->GetSettings(width, height, depth, hertz, flags);
    gl.glViewport(0, 0, width, height);
    // The reference that BlendMasked's alpha test uses: fragments with alpha below 0.5 are
    // discarded.
    gl.glAlphaFunc(GL_GEQUAL, 0.5f);
    gl.glDisable(GL_ALPHA_TEST);
    gl.glDisable(GL_BLEND);
    _blendMode = BlendOpaque;
    gl.glDisable(GL_LIGHTING);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_DITHER);
    gl.glDisable(GL_TEXTURE_2D);
    // GL_MODULATE multiplies texels by the colour from glColor4ub, so the draw colour and alpha
    // tint textured quads.
    gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    _boundTexture = 0;
    _textured = false;
    _scissor = false;
    gl.glDisable(GL_SCISSOR_TEST);
    // The transform is applied on the CPU, so the modelview stays at identity and only
    // SetResolution's projection positions vertices.
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
}

std::shared_ptr<TImageFrame> TGLDrawDriver::CreateFrameFromPixmap(
    const std::shared_ptr<TPixmap>& pixmap, int32_t flags) {
    return TGLImageFrame::Create(pixmap, flags);
}

void TGLDrawDriver::SetBlend(int32_t mode) {
    // A mode set while no graphics are attached is recorded but replaced by BlendOpaque when
    // SetGraphics calls ResetState.
    if (mode == _blendMode) return;
    _blendMode = mode;
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    switch (mode) {
        // With the alpha test at GL_GEQUAL 0.5, each pixel is either drawn fully or not at all.
        case BlendMasked:
            gl.glEnable(GL_ALPHA_TEST);
            gl.glDisable(GL_BLEND);
            break;
        case BlendTranslucent:
            gl.glDisable(GL_ALPHA_TEST);
            gl.glEnable(GL_BLEND);
            gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendAdditive:
            gl.glDisable(GL_ALPHA_TEST);
            gl.glEnable(GL_BLEND);
            // The source, scaled by its alpha, is added to what is there.
            gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        case BlendMultiply:
            gl.glDisable(GL_ALPHA_TEST);
            gl.glEnable(GL_BLEND);
            // Each destination channel is multiplied by the source colour; source alpha has no
            // effect.
            gl.glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        default:  // BlendOpaque, and every mode outside 1 to 5
            gl.glDisable(GL_ALPHA_TEST);
            gl.glDisable(GL_BLEND);
            break;
    }
}

void TGLDrawDriver::SetAlpha(float alpha) {
    // The colour is only stored; each primitive sends it with ApplyDrawColour.
    _drawColour = WithAlpha(_drawColour, alpha);
}

void TGLDrawDriver::SetColor(int32_t red, int32_t green, int32_t blue) {
    _drawColour = WithColour(_drawColour, red, green, blue);
}

void TGLDrawDriver::SetClsColor(int32_t red, int32_t green, int32_t blue) {
    // Cls reads red, green and blue from bits 16, 8 and 0 and ignores the top byte.
    _clsColour = ClearColour(red, green, blue);
}

void TGLDrawDriver::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!_graphics) return;
    int32_t w = _graphics->_width;
    int32_t h = _graphics->_height;
    // Only a viewport other than the full graphics enables scissoring. Example on 640 x 480: x 10,
    // y 20, 100 x 50 gives the rectangle (10, 410, 100, 50), since 480 - 20 - 50 = 410; negative
    // sizes become 0.
    _scissor = !(x == 0 && y == 0 && width == w && height == h);
    // OpenGL counts rows from the bottom.
    _scissorRect[0] = x;
    _scissorRect[1] = h - y - height;
    _scissorRect[2] = std::max(width, 0);
    _scissorRect[3] = std::max(height, 0);
    ApplyScissor();
}

void TGLDrawDriver::ApplyScissor() {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    if (!_scissor) {
        gl.glDisable(GL_SCISSOR_TEST);
        return;
    }
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(_scissorRect[0], _scissorRect[1], _scissorRect[2], _scissorRect[3]);
}

// Plot and DrawPixmap ignore this transform; the other primitives apply it.
void TGLDrawDriver::SetTransform(float ix, float iy, float jx, float jy) {
    _ix = ix;
    _iy = iy;
    _jx = jx;
    _jy = jy;
}

void TGLDrawDriver::SetLineWidth(float width) {
    _lineWidth = width;
}

void TGLDrawDriver::Cls() {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    // Example: 0x00FF8000 clears to (1.0, 0.502, 0.0) with alpha always 1; glClear is limited by
    // an active scissor.
    gl.glClearColor(static_cast<float>((_clsColour >> 16) & 255) / 255.0f,
                    static_cast<float>((_clsColour >> 8) & 255) / 255.0f,
                    static_cast<float>(_clsColour & 255) / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

void TGLDrawDriver::SetTextured(bool textured) {
    // No graphics check here: every caller has already returned when _graphics is null.
    if (textured == _textured) return;
    const auto& gl = _graphics->GL();
    if (textured) {
        gl.glEnable(GL_TEXTURE_2D);
    } else {
        gl.glDisable(GL_TEXTURE_2D);
    }
    _textured = textured;
}

void TGLDrawDriver::Vertex(float cx, float cy, float tx, float ty) const {
    // (cx, cy) goes through the matrix [ix iy; jx jy] and is then shifted by (tx, ty). Example: ix
    // 0, iy -1, jx 1, jy 0 turns (2, 0) into (0, 2) before the shift.
    _graphics->GL().glVertex2f(cx * _ix + cy * _iy + tx, cx * _jx + cy * _jy + ty);
}

void TGLDrawDriver::ApplyDrawColour() const {
    // glColor4ub takes bytes, so each shift keeps its low 8 bits: 0x80FF0000 gives red 255, green
    // 0, blue 0, alpha 128.
    _graphics->GL().glColor4ub(_drawColour >> 16, _drawColour >> 8, _drawColour, _drawColour >> 24);
}

void TGLDrawDriver::Plot(float x, float y) {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    SetTextured(false);
    ApplyDrawColour();
    gl.glBegin(GL_POINTS);
    // The half-pixel offset puts the point at the centre of pixel (x, y) under SetResolution's
    // projection.
    gl.glVertex2f(x + 0.5f, y + 0.5f);
    gl.glEnd();
}

void TGLDrawDriver::DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    SetTextured(false);
    ApplyDrawColour();
    float ax = x0 * _ix + y0 * _iy + tx, ay = x0 * _jx + y0 * _jy + ty;
    float bx = x1 * _ix + y1 * _iy + tx, by = x1 * _jx + y1 * _jy + ty;
    // Widths up to 1 use GL_LINES; wider lines become quads without the half-pixel offset.
    if (_lineWidth <= 1.0f) {
        gl.glBegin(GL_LINES);
        gl.glVertex2f(ax + 0.5f, ay + 0.5f);
        gl.glVertex2f(bx + 0.5f, by + 0.5f);
        gl.glEnd();
        return;
    }
    // A wide line is the quad of the line width centred on the line.
    float dx = bx - ax, dy = by - ay;
    float len = std::sqrt(dx * dx + dy * dy);
    // A zero-length wide line has no direction for its sides and draws nothing.
    if (len == 0.0f) return;
    // The offset is half the width along the line's normal. Example: (0, 0) to (10, 0) at width 4
    // gives (0, 2), so the quad spans y -2 to 2.
    float nx = -dy / len * _lineWidth * 0.5f, ny = dx / len * _lineWidth * 0.5f;
    gl.glBegin(GL_QUADS);
    gl.glVertex2f(ax + nx, ay + ny);
    gl.glVertex2f(bx + nx, by + ny);
    gl.glVertex2f(bx - nx, by - ny);
    gl.glVertex2f(ax - nx, ay - ny);
    gl.glEnd();
}

void TGLDrawDriver::DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    SetTextured(false);
    ApplyDrawColour();
    gl.glBegin(GL_QUADS);
    Vertex(x0, y0, tx, ty);
    Vertex(x1, y0, tx, ty);
    Vertex(x1, y1, tx, ty);
    Vertex(x0, y1, tx, ty);
    gl.glEnd();
}

void TGLDrawDriver::DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float rx = (x1 - x0) * 0.5f, ry = (y1 - y0) * 0.5f;
    float r = std::max(std::fabs(rx), std::fabs(ry));
    // More segments for larger radii, 12 to 1024. Example: a 100 x 60 oval has r 50, so 100 + 8 =
    // 108; r 1 gives 10, raised to 12.
    int32_t segments = std::clamp(static_cast<int32_t>(std::ceil(r * 2.0f)) + 8, 12, 1024);
    SetTextured(false);
    ApplyDrawColour();
    gl.glBegin(GL_TRIANGLE_FAN);
    Vertex(cx, cy, tx, ty);
    // Running i up to segments repeats the angle-0 point at 2 pi, which closes the fan.
    for (int32_t i = 0; i <= segments; ++i) {
        double a = 2.0 * std::numbers::pi * i / segments;
        Vertex(cx + rx * static_cast<float>(std::cos(a)), cy + ry * static_cast<float>(std::sin(a)),
               tx, ty);
    }
    gl.glEnd();
}

void TGLDrawDriver::DrawPoly(const std::vector<float>& xy, float handleX, float handleY, float tx,
                             float ty) {
    // At least three points (six floats); a trailing odd float is ignored.
    if (!_graphics || xy.size() < 6) return;
    const auto& gl = _graphics->GL();
    SetTextured(false);
    ApplyDrawColour();
    // A fan around the first point covers the polygon when every point is visible from the first,
    // as in a convex polygon.
    gl.glBegin(GL_TRIANGLE_FAN);
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        Vertex(xy[i] + handleX, xy[i + 1] + handleY, tx, ty);
    gl.glEnd();
}

void TGLDrawDriver::DrawPixmap(const std::shared_ptr<TPixmap>& pixmap, float x, float y) {
    if (!_graphics || !pixmap || pixmap->width <= 0 || pixmap->height <= 0) return;
    const auto& gl = _graphics->GL();
    // One point per pixel in its own colour and alpha, unrotated, through the blend mode.
    SetTextured(false);
    // The draw colour is not applied: each pixel sets its own colour, and the next primitive sets
    // the draw colour again.
    gl.glBegin(GL_POINTS);
    for (int32_t j = 0; j < pixmap->height; ++j) {
        for (int32_t i = 0; i < pixmap->width; ++i) {
            // A pixel's top byte is its alpha and the lower three bytes are red, green and blue.
            auto c = static_cast<uint32_t>(pixmap->ReadPixel(i, j));
            gl.glColor4ub(c >> 16, c >> 8, c, c >> 24);
            gl.glVertex2f(x + static_cast<float>(i) + 0.5f, y + static_cast<float>(j) + 0.5f);
        }
    }
    gl.glEnd();
}

std::shared_ptr<TPixmap> TGLDrawDriver::GrabPixmap(int32_t x, int32_t y, int32_t width,
                                                   int32_t height) {
    // A pixmap is returned even when nothing can be read, sized with negative sizes clamped to 0.
    auto result = TPixmap::Create(std::max(width, 0), std::max(height, 0), FORMAT_RGBA32, 4);
    // Pixels without a source in the back buffer are left as opaque black.
    result->ClearPixels(static_cast<int32_t>(0xFF000000u));
    if (!_graphics || width <= 0 || height <= 0) return result;
    const auto& gl = _graphics->GL();
    int32_t saved = _blendMode;
    SetBlend(BlendOpaque);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The top-down y becomes OpenGL's bottom row: on 480 rows, y 10 and height 100 read from row
    // 370.
    gl.glReadPixels(x, _graphics->_height - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    result->PixelPtr(0, 0));
    SetBlend(saved);
    // OpenGL's rows run bottom-up.
    std::vector<uint8_t> row(static_cast<size_t>(result->pitch));
    // Rows swap pairwise toward the middle, and with an odd height the middle row stays; each copy
    // moves one pitch of bytes.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), result->PixelPtr(0, top), row.size());
        std::memcpy(result->PixelPtr(0, top), result->PixelPtr(0, bottom), row.size());
        std::memcpy(result->PixelPtr(0, bottom), row.data(), row.size());
    }
    return result;
}

void TGLDrawDriver::SetResolution(float width, float height) {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    // Passing height as bottom and 0 as top puts (0, 0) at the top left, matching the pixmap's
    // top-down y.
    gl.glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    gl.glMatrixMode(GL_MODELVIEW);
}

void TGLDrawDriver::DrawTexturedQuad(GLuint texture, float x0, float y0, float x1, float y1,
                                     float tx, float ty, float u0, float v0, float u1, float v1) {
    if (!_graphics) return;
    const auto& gl = _graphics->GL();
    // Binding only on change depends on _boundTexture matching OpenGL, which ResetState and
    // UnbindTexture keep true.
    if (texture != _boundTexture) {
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        _boundTexture = texture;
    }
    SetTextured(true);
    ApplyDrawColour();
    gl.glBegin(GL_QUADS);
    // Each corner gets its texture coordinate before its vertex: (u0, v0) for (x0, y0), through
    // (u0, v1) for (x0, y1).
    gl.glTexCoord2f(u0, v0);
    Vertex(x0, y0, tx, ty);
    gl.glTexCoord2f(u1, v0);
    Vertex(x1, y0, tx, ty);
    gl.glTexCoord2f(u1, v1);
    Vertex(x1, y1, tx, ty);
    gl.glTexCoord2f(u0, v1);
    Vertex(x0, y1, tx, ty);
    gl.glEnd();
}

// Deleting a bound texture leaves OpenGL with texture 0 bound; clearing the cache makes a new
// texture that reuses the name be bound again.
void TGLDrawDriver::UnbindTexture(GLuint texture) {
    if (texture == 0 || texture != _boundTexture || !_graphics) return;
    _graphics->GL().glBindTexture(GL_TEXTURE_2D, 0);
    _boundTexture = 0;
}

// Example: 8192 x 2048 with maxSize 4096 halves once to 4096 x 1024 and returns 1. A side at 1
// stays at 1; the throw is reached only when maxSize is below 1.
int32_t FitTextureSize(int32_t& w2, int32_t& h2, int32_t maxSize) {
    int32_t halvings = 0;
    while (w2 > maxSize || h2 > maxSize) {
        if (w2 <= 1 && h2 <= 1) throw std::runtime_error("Unable to calculate tex size");
        w2 = std::max(w2 / 2, 1);
        h2 = std::max(h2 / 2, 1);
        ++halvings;
    }
    return halvings;
}

namespace {

// Textures of this many texels or more are let go of as soon as they are deleted.
constexpr int64_t kFlushedTexturePixels = 256 * 256;

}  // namespace

TGLImageFrame::~TGLImageFrame() {
    // A frame from another GraphicsSeq, or without a texture, is left alone.
    if (_name == 0 || _seq != GraphicsSeq()) return;
    // The graphics are held weakly, so a frame does not keep its context alive; once they are gone
    // nothing is deleted.
    auto graphics = _graphics.lock();
    if (!graphics) return;
    // Unbinding before deleting keeps the driver's bound-texture cache in step with OpenGL.
    if (auto driver = GetGLDrawDriver()) driver->UnbindTexture(_name);
    graphics->GL().glDeleteTextures(1, &_name);
    // A deleted texture's memory goes only once the drawing queued with it is done: a large
    // one is let go now, so that a sheet of large glyphs holds one texture at a time.
    if (int64_t{_width} * _height >= kFlushedTexturePixels) graphics->GL().glFlush();
}

std::shared_ptr<TGLImageFrame> TGLImageFrame::Create(const std::shared_ptr<TPixmap>& pixmap,
                                                     int32_t flags) {
    auto driver = GetGLDrawDriver();
    auto graphics = driver ? driver->Graphics() : nullptr;
    if (!pixmap || !graphics) return nullptr;
    const auto& gl = graphics->GL();

    // The texture starts at PowerOfTwoAtLeast of the pixmap's sides and the pixmap is halved once
    // per halving of the texture, so both shrink together.
    int32_t w2 = PowerOfTwoAtLeast(pixmap->width);
    int32_t h2 = PowerOfTwoAtLeast(pixmap->height);
    GLint largest = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    auto source = pixmap;
    for (int32_t n = FitTextureSize(w2, h2, largest); n > 0; --n) {
        source =
            ScalePixmap(source, std::max(source->width / 2, 1), std::max(source->height / 2, 1));
    }
    auto level = TexturePixmap(source, w2, h2, FORMAT_RGBA32);

    auto frame = std::make_shared<TGLImageFrame>();
    gl.glGenTextures(1, &frame->_name);
    gl.glBindTexture(GL_TEXTURE_2D, frame->_name);
    bool mipmapped = (flags & ImageMipmapped) != 0;
    bool filtered = (flags & ImageFiltered) != 0;
    // Filtered and mipmapped gives GL_LINEAR_MIPMAP_LINEAR, filtered only GL_LINEAR, mipmapped
    // only GL_NEAREST_MIPMAP_NEAREST, neither GL_NEAREST.
    GLint minFilter = filtered ? (mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                               : (mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtered ? GL_LINEAR : GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    // Clamping keeps linear filtering at one edge from mixing in texels from the opposite edge.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Levels are halved down to 1 x 1, and GL_TEXTURE_MAX_LEVEL is the last one uploaded. Example:
    // 64 x 16 uploads seven levels, ending at 1 x 1 as level 6; without mipmaps it is 0.
    for (GLint l = 0;; ++l) {
        gl.glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, level->width, level->height, 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, level->PixelPtr(0, 0));
        if (!mipmapped || (level->width == 1 && level->height == 1)) {
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, l);
            break;
        }
        level = ScalePixmap(level, std::max(level->width / 2, 1), std::max(level->height / 2, 1));
    }
    // Making the texture bound it; the driver's bound texture is bound again.
    gl.glBindTexture(GL_TEXTURE_2D, driver->BoundTexture());

    frame->_graphics = graphics;
    // These texture sizes also decide whether the destructor flushes.
    frame->_width = w2;
    frame->_height = h2;
    // Image pixels map to texels through the pixmap's scale when it was halved.
    frame->_uscale = static_cast<float>(source->width) /
                     static_cast<float>(std::max(pixmap->width, 1)) / static_cast<float>(w2);
    frame->_vscale = static_cast<float>(source->height) /
                     static_cast<float>(std::max(pixmap->height, 1)) / static_cast<float>(h2);
    // The destructor deletes the texture only while GraphicsSeq() still equals this value.
    frame->_seq = GraphicsSeq();
    return frame;
}

void TGLImageFrame::Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx,
                         float sy, float sw, float sh) {
    auto driver = GetGLDrawDriver();
    if (!driver) return;
    // The source rectangle (sx, sy, sw, sh) in image pixels becomes texture coordinates; the draw
    // colour and blend mode still apply.
    driver->DrawTexturedQuad(_name, x0, y0, x1, y1, tx, ty, sx * _uscale, sy * _vscale,
                             (sx + sw) * _uscale, (sy + sh) * _vscale);
}

std::shared_ptr<TGLDrawDriver> GetGLDrawDriver() {
    // The shared_ptr is created once and never destroyed, so the driver is still returned during
    // static destruction; whether it is null is fixed at the first call.
    static auto* driver = new std::shared_ptr<TGLDrawDriver>(
        GetGLGraphicsDriver() ? std::make_shared<TGLDrawDriver>() : nullptr);
    return *driver;
}

}  // namespace glyphgrid
