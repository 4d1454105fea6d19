// The 2D driver, image frames and context interface shared by the back ends that draw on the
// software device (Direct3D 9 and Direct3D 7): the drawing state applied to the device,
// untextured primitives, textured image frames and the back-buffer grab. Each back end adds
// its graphics driver (window, device, presenting) and the pixel format of its grab.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/draw_driver.h"
#include "gfx/draw_graphics.h"
#include "gfx/softdevice/device.h"

namespace glyphgrid {

/// One vertex as the back ends draw it: position, packed ARGB colour, texture coordinates.
struct SoftVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t color = 0;
    float u = 0.0f, v = 0.0f;
};

/// The vertex format of SoftVertex: position, diffuse colour, one pair of coordinates.
constexpr uint32_t SoftVertexFormat = 0x142;

/// Writes a driver message: "D3DERR: ", the text and two line breaks, on standard output.
void DriverMessage(const char* text);

/// What a back end's context offers the shared 2D driver: its device and its presenting.
class TSoftGraphics : public TGraphics {
  public:
    /// The device the context draws with, or null when none is open.
    virtual std::shared_ptr<softdevice::IDirect3DDevice9> GetDirect3DDevice() = 0;
    /// For an attached window: grows the back buffer to the window's client size.
    virtual void ValidateSize() = 0;
    /// Presents the back buffer; 1 when a frame was presented, 0 otherwise.
    virtual int32_t Flip(int32_t sync) = 0;
    /// Registers a device resource to release with the device.
    virtual void AutoRelease(const std::shared_ptr<softdevice::IDirect3DTexture9>& resource) = 0;
    /// Releases a registered resource at once.
    virtual void ReleaseNow(const std::shared_ptr<softdevice::IDirect3DTexture9>& resource) = 0;
};

/// The 2D driver of a back end on the software device.
class TSoftDrawDriver : public TDrawDriver {
  public:
    // TGraphicsDriver, forwarded to the back end's graphics driver
    std::vector<TGraphicsMode> GraphicsModes() override;
    std::shared_ptr<TGraphics> AttachGraphics(void* window, int32_t flags) override;
    /// A context made by the back end's graphics driver, named on standard error when
    /// GLYPHGRID_BACKEND is set.
    std::shared_ptr<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth,
                                              int32_t hertz, int32_t flags) override;
    void SetGraphics(const std::shared_ptr<TGraphics>& context) override;
    /// Ends the scene, presents and begins the next scene (or recovers the device); 0.
    int32_t Flip(int32_t sync) override;

    // TDrawDriver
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
    /// A copy of a back-buffer rectangle in the back end's grab format, every pixel opaque.
    std::shared_ptr<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width,
                                        int32_t height) override;
    void SetResolution(float width, float height) override;

    /// Applies the whole device state after a context is made current or the device reset,
    /// then begins a scene.
    void ResetDevice();

    /// The device in use, or null.
    const std::shared_ptr<softdevice::IDirect3DDevice9>& Device() const { return _device; }
    /// The context in use, or null.
    const std::shared_ptr<TSoftGraphics>& Graphics() const { return _graphics; }
    /// The drawing colour as packed ARGB.
    uint32_t DrawColour() const { return _drawColour; }
    /// Maps a local point through the drawing matrix and translates it.
    void Map(float cx, float cy, float tx, float ty, float& x, float& y) const {
        x = cx * _ix + cy * _iy + tx;
        y = cx * _jx + cy * _jy + ty;
    }
    /// Binds a texture on stage 0 with its filters unless it is bound already.
    void BindTexture(const std::shared_ptr<softdevice::IDirect3DTexture9>& texture,
                     uint32_t magFilter, uint32_t minFilter, uint32_t mipFilter);
    /// Unbinds the texture if it is the bound one.
    void UnbindTexture(const std::shared_ptr<softdevice::IDirect3DTexture9>& texture);
    /// Switches stage 0 to modulate by the texture (textured) or to pass the vertex colour.
    void SetTextured(bool textured);

  protected:
    /// The back end's graphics driver, which makes and presents its contexts.
    virtual std::shared_ptr<TGraphicsDriver> BackEnd() = 0;
    /// The back end's name as the tool announces it ("Direct3D 9").
    virtual const char* BackEndDescription() const = 0;
    /// The pixel format of the grab's result.
    virtual int32_t GrabFormat() const { return FORMAT_BGRA32; }

  private:
    void SetTemplateColour();

    std::shared_ptr<softdevice::IDirect3DDevice9> _device;
    std::shared_ptr<TDrawGraphics> _drawGraphics;
    std::shared_ptr<TSoftGraphics> _graphics;
    uint32_t _drawColour = 0;
    uint32_t _clsColour = 0xFF000000u;
    float _ix = 1.0f, _iy = 0.0f, _jx = 0.0f, _jy = 1.0f;
    float _lineWidth = 1.0f;
    int32_t _blendMode = 0;
    std::shared_ptr<softdevice::IDirect3DTexture9> _boundTexture;
    int32_t _textureStage = 0;
    std::array<SoftVertex, 4> _template{};
    std::vector<SoftVertex> _scratch;  // vertices of ovals, polygons and pixmaps
    int32_t _width = 0, _height = 0, _depth = 0, _hertz = 0, _flags = 0;
};

/// A texture holding one image frame, with its filters and vertex template, drawn by the 2D
/// driver that made it.
class TSoftImageFrame : public TImageFrame {
  public:
    std::shared_ptr<softdevice::IDirect3DTexture9> _texture;
    int32_t _seq = 0;
    int32_t _magfilter = 1;
    int32_t _minfilter = 1;
    int32_t _mipfilter = 1;
    float _uscale = 1.0f;
    float _vscale = 1.0f;
    std::array<SoftVertex, 4> _verts{};  ///< the quad's four vertices, reused by every draw

    /// Releases the texture at once when the frame belongs to the current sequence.
    ~TSoftImageFrame() override;

    void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy,
              float sw, float sh) override;

  protected:
    /// Makes the texture of the pixmap on the driver's device and fills in the frame; false
    /// (after a driver message) when the texture cannot be made.
    bool Make(const std::shared_ptr<TSoftDrawDriver>& driver,
              const std::shared_ptr<TPixmap>& pixmap, int32_t flags);

  private:
    std::weak_ptr<TSoftDrawDriver> _driver;
    std::weak_ptr<TSoftGraphics> _graphics;
};

}  // namespace glyphgrid
