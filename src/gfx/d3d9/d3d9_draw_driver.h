// The Direct3D 9 2D driver: the drawing state applied to the shared device, untextured
// primitives, the back-buffer grab and the flip sequence with lost-device recovery.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/softdevice/device.h"
#include "gfx/draw_driver.h"
#include "gfx/draw_graphics.h"

namespace glyphgrid {

class TD3D9Graphics;

/// One vertex as the back end draws it: position, packed ARGB colour, texture coordinates.
struct D3D9Vertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t color = 0;
    float u = 0.0f, v = 0.0f;
};

/// The vertex format of D3D9Vertex: position, diffuse colour, one pair of coordinates.
constexpr uint32_t D3D9VertexFormat = 0x142;

/// Writes a driver message: "D3DERR: ", the text and two line breaks, on standard output.
void D3D9DriverMessage(const char* text);

/// The Direct3D 9 2D driver.
class TD3D9DrawDriver : public TDrawDriver {
  public:
    // TGraphicsDriver
    std::vector<TGraphicsMode> GraphicsModes() override;
    std::shared_ptr<TGraphics> AttachGraphics(void* window, int32_t flags) override;
    std::shared_ptr<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth,
                                              int32_t hertz, int32_t flags) override;
    void SetGraphics(const std::shared_ptr<TGraphics>& context) override;
    /// Ends the scene, presents and begins the next scene (or recovers the device); 0.
    int32_t Flip(int32_t sync) override;

    // TDrawDriver
    std::shared_ptr<TImageFrame> CreateFrameFromPixmap(const std::shared_ptr<TPixmap>& pixmap,
                                                       int32_t flags) override;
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
    std::shared_ptr<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width,
                                        int32_t height) override;
    void SetResolution(float width, float height) override;

    /// Applies the whole device state after a context is made current or the device reset,
    /// then begins a scene.
    void ResetDevice();

    /// The device in use, or null.
    const std::shared_ptr<softdevice::IDirect3DDevice9>& Device() const { return _device; }
    /// The drawing colour as packed ARGB.
    uint32_t DrawColour() const { return _drawColour; }
    /// Maps a local point through the drawing matrix and translates it.
    void Map(float cx, float cy, float tx, float ty, float& x, float& y) const {
        x = cx * _ix + cy * _iy + tx;
        y = cx * _jx + cy * _jy + ty;
    }
    /// Binds a texture on stage 0 with its filters unless it is bound already.
    void BindTexture(const std::shared_ptr<softdevice::IDirect3DTexture9>& texture, uint32_t magFilter,
                     uint32_t minFilter, uint32_t mipFilter);
    /// Unbinds the texture if it is the bound one.
    void UnbindTexture(const std::shared_ptr<softdevice::IDirect3DTexture9>& texture);
    /// Switches stage 0 to modulate by the texture (textured) or to pass the vertex colour.
    void SetTextured(bool textured);

  private:
    void SetTemplateColour();

    std::shared_ptr<softdevice::IDirect3DDevice9> _device;
    std::shared_ptr<TDrawGraphics> _drawGraphics;
    std::shared_ptr<TD3D9Graphics> _graphics;
    uint32_t _drawColour = 0;
    uint32_t _clsColour = 0xFF000000u;
    float _ix = 1.0f, _iy = 0.0f, _jx = 0.0f, _jy = 1.0f;
    float _lineWidth = 1.0f;
    int32_t _blendMode = 0;
    std::shared_ptr<softdevice::IDirect3DTexture9> _boundTexture;
    int32_t _textureStage = 0;
    std::array<D3D9Vertex, 4> _template{};
    std::vector<D3D9Vertex> _scratch;  // vertices of ovals, polygons and pixmaps
    int32_t _width = 0, _height = 0, _depth = 0, _hertz = 0, _flags = 0;
};

/// The Direct3D 9 2D driver, or null when Direct3D 9 is unusable; tried once.
std::shared_ptr<TD3D9DrawDriver> GetD3D9DrawDriver();

}  // namespace glyphgrid
