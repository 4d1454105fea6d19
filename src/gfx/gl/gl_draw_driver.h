// The OpenGL 2D driver and image frames: the drawing state as fixed-function OpenGL state,
// primitives in immediate mode, textures of FORMAT_RGBA32 pixmaps and the grab.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/draw_driver.h"
#include "gfx/draw_graphics.h"
#include "gfx/gl/gl_graphics.h"

namespace glyphgrid {

/// The OpenGL 2D driver.
class TGLDrawDriver : public TDrawDriver {
  public:
    // TGraphicsDriver
    std::vector<TGraphicsMode> GraphicsModes() override;
    std::shared_ptr<TGraphics> AttachGraphics(void* window, int32_t flags) override;
    std::shared_ptr<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth,
                                              int32_t hertz, int32_t flags) override;
    void SetGraphics(const std::shared_ptr<TGraphics>& context) override;
    int32_t Flip(int32_t sync) override;

    // TDrawDriver
    std::shared_ptr<TImageFrame> CreateFrameFromPixmap(const std::shared_ptr<TPixmap>& pixmap,
                                                       int32_t flags) override;
    /// Modes 1 to 5 as the table gives them; any other mode acts as BlendOpaque.
    void SetBlend(int32_t mode) override;
    void SetAlpha(float alpha) override;
    void SetColor(int32_t red, int32_t green, int32_t blue) override;
    void SetClsColor(int32_t red, int32_t green, int32_t blue) override;
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetTransform(float ix, float iy, float jx, float jy) override;
    void SetLineWidth(float width) override;
    void Cls() override;
    void Plot(float x, float y) override;
    void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawPoly(const std::vector<float>& xy, float handleX, float handleY, float tx,
                  float ty) override;
    void DrawPixmap(const std::shared_ptr<TPixmap>& pixmap, float x, float y) override;
    /// FORMAT_RGBA32, rows read bottom-up and flipped so that row 0 is the top; read with
    /// BlendOpaque in force, the blend mode restored after.
    std::shared_ptr<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width,
                                        int32_t height) override;
    /// The orthographic projection (0, width) x (height, 0).
    void SetResolution(float width, float height) override;

    /// The context in use, or null.
    const std::shared_ptr<TGLGraphics>& Graphics() const { return _graphics; }
    /// The blend mode last set.
    int32_t BlendMode() const { return _blendMode; }
    /// Draws a textured quad of the texture with the drawing colour: corners (x0, y0) and
    /// (x1, y1) with texture coordinates (u0, v0) and (u1, v1).
    void DrawTexturedQuad(GLuint texture, float x0, float y0, float x1, float y1, float tx,
                          float ty, float u0, float v0, float u1, float v1);
    /// The texture bound for drawing (0 for none).
    GLuint BoundTexture() const { return _boundTexture; }
    /// Forgets the texture if it is the bound one.
    void UnbindTexture(GLuint texture);

  private:
    void ResetState();
    void SetTextured(bool textured);
    /// Gives the vertices that follow the draw colour.
    void ApplyDrawColour() const;
    void Vertex(float cx, float cy, float tx, float ty) const;
    void ApplyScissor();

    std::shared_ptr<TDrawGraphics> _drawGraphics;
    std::shared_ptr<TGLGraphics> _graphics;
    uint32_t _drawColour = 0;
    uint32_t _clsColour = 0xFF000000u;
    float _ix = 1.0f, _iy = 0.0f, _jx = 0.0f, _jy = 1.0f;
    float _lineWidth = 1.0f;
    int32_t _blendMode = 0;
    GLuint _boundTexture = 0;
    bool _textured = false;
    bool _scissor = false;
    GLint _scissorRect[4] = {0, 0, 0, 0};
};

/// The texture size a frame uses: w2 x h2 halved until neither side exceeds maxSize.
/// Returns how many halvings that took; throws "Unable to calculate tex size" when even
/// 1 x 1 does not fit.
int32_t FitTextureSize(int32_t& w2, int32_t& h2, int32_t maxSize);

/// A texture of the OpenGL context holding one image frame.
class TGLImageFrame : public TImageFrame {
  public:
    GLuint _name = 0;
    int32_t _seq = 0;
    int32_t _width = 0;   ///< texture width
    int32_t _height = 0;  ///< texture height
    float _uscale = 1.0f;
    float _vscale = 1.0f;

    /// Deletes the texture at once when the frame belongs to the current sequence.
    ~TGLImageFrame() override;

    void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy,
              float sw, float sh) override;

    /// A frame of the pixmap in the current context; null without one. A texture too large
    /// for the implementation is halved, with its pixmap, until it fits.
    static std::shared_ptr<TGLImageFrame> Create(const std::shared_ptr<TPixmap>& pixmap,
                                                 int32_t flags);

  private:
    std::weak_ptr<TGLGraphics> _graphics;
};

/// The OpenGL 2D driver; null only when GLYPHGRID_BACKEND names another back end.
std::shared_ptr<TGLDrawDriver> GetGLDrawDriver();

}  // namespace glyphgrid
