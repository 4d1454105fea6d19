// The Direct3D 7 graphics driver: a window with an off-screen render surface on a device of
// its own, copied onto the window's client area at each flip.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/graphics.h"
#include "gfx/softdevice/device.h"
#include "gfx/softdevice/soft_draw_driver.h"

namespace glyphgrid {

class TWindow;

/// A Direct3D 7 context: its window, and the device whose render surface it draws into.
class TD3D7Graphics : public TSoftGraphics {
  public:
    TWindow* _hwnd = nullptr;
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _depth = 0;
    int32_t _hertz = 0;
    int32_t _flags = 0;

    ~TD3D7Graphics() override;

    std::shared_ptr<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                     int32_t& flags) override;
    void Close() override;

    /// Makes the window and the device with its render surface; false on failure.
    bool Create(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags);
    std::shared_ptr<softdevice::IDirect3DDevice9> GetDirect3DDevice() override;
    /// The render surface has the size of the window the context made: nothing to do.
    void ValidateSize() override {}
    /// Waits for the vertical blank when sync is not 0, then copies the render surface onto
    /// the window's client area; 1 when it was copied.
    int32_t Flip(int32_t sync) override;
    void AutoRelease(const std::shared_ptr<softdevice::IDirect3DTexture9>& resource) override;
    void ReleaseNow(const std::shared_ptr<softdevice::IDirect3DTexture9>& resource) override;

    /// The number of vertical-blank waits so far (each flip with sync not 0 makes one).
    int32_t VerticalBlankWaits() const { return _blankWaits; }

  private:
    std::unique_ptr<TWindow> _window;
    std::shared_ptr<softdevice::IDirect3DDevice9> _device;
    std::vector<std::shared_ptr<softdevice::IDirect3DTexture9>> _textures;
    int32_t _blankWaits = 0;
};

/// The Direct3D 7 graphics driver.
class TD3D7GraphicsDriver : public TGraphicsDriver {
  public:
    /// The fullscreen path is not offered: no display modes.
    std::vector<TGraphicsMode> GraphicsModes() override;
    /// Drawing into a window the context did not make is not offered: null.
    std::shared_ptr<TGraphics> AttachGraphics(void* window, int32_t flags) override;
    std::shared_ptr<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth,
                                              int32_t hertz, int32_t flags) override;
    /// Records the current context (a TD3D7Graphics, or null).
    void SetGraphics(const std::shared_ptr<TGraphics>& context) override;
    /// Presents through the current context; 0 when there is none.
    int32_t Flip(int32_t sync) override;

    std::shared_ptr<softdevice::IDirect3D9> _d3d;
    std::weak_ptr<TD3D7Graphics> _current;
};

/// The Direct3D 7 graphics driver, or null when Direct3D 7 is unusable. Only a success is
/// kept: after a failure the next call tries again.
std::shared_ptr<TD3D7GraphicsDriver> GetD3D7GraphicsDriver();

}  // namespace glyphgrid
