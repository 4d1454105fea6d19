// The Direct3D 9 graphics driver: windows with a back buffer on the one shared device, the
// device slot with its use count and auto-release list, and presenting.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/graphics.h"
#include "gfx/softdevice/device.h"
#include "gfx/softdevice/soft_draw_driver.h"

namespace glyphgrid {

class TWindow;

/// A Direct3D 9 context: a window (made or attached) presenting the shared device's back
/// buffer.
class TD3D9Graphics : public TSoftGraphics {
  public:
    TWindow* _hwnd = nullptr;
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _depth = 0;
    int32_t _hertz = 0;
    int32_t _flags = 0;
    int32_t _attached = 0;

    ~TD3D9Graphics() override;

    std::shared_ptr<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                     int32_t& flags) override;
    void Close() override;

    /// Draws into an existing window the context does not own; false when no device.
    bool Attach(TWindow* window, int32_t flags);
    /// Makes its own window and opens the device on it; false on failure.
    bool Create(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags);
    /// The shared device, or null when none is open.
    std::shared_ptr<softdevice::IDirect3DDevice9> GetDirect3DDevice() override;
    /// For an attached window: grows the back buffer to the window's client size.
    void ValidateSize() override;
    /// Presents the back buffer; 1 when a frame was presented, 0 otherwise.
    int32_t Flip(int32_t sync) override;
    /// Registers a device resource to release with the device.
    void AutoRelease(const std::shared_ptr<softdevice::IDirect3DTexture9>& resource) override;
    /// Releases a registered resource at once.
    void ReleaseNow(const std::shared_ptr<softdevice::IDirect3DTexture9>& resource) override;

  private:
    std::unique_ptr<TWindow> _ownedWindow;  // the window this context made, if any
};

/// The Direct3D 9 graphics driver.
class TD3D9GraphicsDriver : public TGraphicsDriver {
  public:
    std::vector<TGraphicsMode> GraphicsModes() override;
    /// A context on a window of the window layer (a TWindow*); null when it cannot be made.
    std::shared_ptr<TGraphics> AttachGraphics(void* window, int32_t flags) override;
    std::shared_ptr<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth,
                                              int32_t hertz, int32_t flags) override;
    /// Records the current context (a TD3D9Graphics, or null).
    void SetGraphics(const std::shared_ptr<TGraphics>& context) override;
    /// Presents through the current context; 0 when there is none.
    int32_t Flip(int32_t sync) override;
    /// The Direct3D object.
    std::shared_ptr<softdevice::IDirect3D9> GetDirect3D();
    /// The current context, or null.
    std::shared_ptr<TD3D9Graphics> CurrentGraphics();

    std::vector<TGraphicsMode> _modes;
};

/// The Direct3D 9 graphics driver, or null when Direct3D 9 is unusable; tried once.
std::shared_ptr<TD3D9GraphicsDriver> GetD3D9GraphicsDriver();

/// Opens the shared device for a window, or takes one more use of it; false on failure.
bool OpenD3D9Device(TWindow* window, int32_t width, int32_t height, int32_t depth, int32_t hertz);
/// Gives back one use of the device; the last releases its resources and the device.
void CloseD3D9Device();
/// Resets the device with its stored present parameters; throws on failure.
void ResetD3D9Device();
/// The stored present parameters of the open device.
const softdevice::D3DPRESENT_PARAMETERS& D3D9PresentParameters();
/// The number of contexts using the device.
int32_t D3D9DeviceUseCount();
/// The number of resources waiting in the auto-release list.
size_t D3D9AutoReleaseCount();

}  // namespace glyphgrid
