/*
 * Keeps one Direct3D 9 device in a process-wide slot and lets every context share it, by counting
 * opens and closes and releasing the device and its registered textures on the last close. A
 * context either makes its own window (Create) or draws into a given one (Attach). Either way it
 * opens or joins the device through OpenD3D9Device and gives its use back in Close. Flip presents
 * through the slot's device and resets the device when it reports it needs one or when the
 * vertical-sync choice changes. The driver object is built once, enumerates the adapter's display
 * modes and records the current context weakly.
 */
#include "gfx/d3d9/d3d9_graphics.h"

#include <algorithm>
#include <stdexcept>

#include "gfx/backend_choice.h"
#include "gfx/window.h"

namespace glyphgrid {

using namespace softdevice;

namespace {

// Holds a strong reference so a texture stays alive until the device closes or ReleaseNow drops
// it.
struct TD3D9AutoRelease {
    std::shared_ptr<IDirect3DTexture9> resource;
};

// The process-wide device state shared by every context: the device is opened by the first context
// and kept until the use count returns to zero.
struct DeviceSlot {
    std::shared_ptr<IDirect3D9> d3d;
    std::shared_ptr<IDirect3DDevice9> device;
    D3DPRESENT_PARAMETERS params;
    // Number of contexts sharing the device; 0 means no device is open.
    int32_t useCount = 0;
    std::vector<TD3D9AutoRelease> autoRelease;
    // Weak so that recording a context as current never keeps it alive; lock() yields null once
    // the context is gone.
    std::weak_ptr<TD3D9Graphics> current;
    // Set by Flip when the present interval changes; the next Flip resets instead of presenting.
    bool resetNeeded = false;
};

// Never destroyed: frames released during static destruction still look at the slot.
DeviceSlot& Slot() {
    // Heap-allocated and never deleted, so the slot outlives every static destructor.
    static DeviceSlot* slot = new DeviceSlot();
    return *slot;
}

}  // namespace

TD3D9Graphics::~TD3D9Graphics() {
    // A context dropped without Close still gives back its use of the device.
    if (_hwnd) Close();
}

std::shared_ptr<TGraphicsDriver> TD3D9Graphics::Driver() {
    return GetD3D9GraphicsDriver();
}

void TD3D9Graphics::GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                                int32_t& flags) {
    // Refreshes an attached context's size from its window first, so the reported width and height
    // match the current client area.
    ValidateSize();
    width = _width;
    height = _height;
    depth = _depth;
    hertz = _hertz;
    flags = _flags;
}

void TD3D9Graphics::Close() {
    // A second Close, or the destructor after an explicit Close, finds _hwnd null and gives back
    // no second use of the device.
    if (!_hwnd) return;
    CloseD3D9Device();
    // An attached window belongs to the caller and is left alone; only a window this context made
    // is destroyed.
    if (!_attached) _ownedWindow.reset();
    _hwnd = nullptr;
}

bool TD3D9Graphics::Attach(TWindow* window, int32_t flags) {
    if (!window) return false;
    int32_t width = window->ClientWidth();
    int32_t height = window->ClientHeight();
    // Depth 0 asks for a windowed device, so attaching can join a device that is already open in
    // windowed mode.
    if (!OpenD3D9Device(window, width, height, 0, 0)) return false;
    _hwnd = window;
    _width = width;
    _height = height;
    _depth = 0;
    _hertz = 0;
    _flags = flags;
    _attached = 1;
    return true;
}

bool TD3D9Graphics::Create(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                           int32_t flags) {
    // The window layer centres the client area on the desktop for a windowed context and
    // leaves a fullscreen one at the top-left corner.
    auto window = TWindow::Create(width, height, depth != 0);
    if (!window) return false;
    // A windowed context takes its size from the window's actual client area; a fullscreen one
    // keeps the requested mode size.
    if (depth == 0) {
        width = window->ClientWidth();
        height = window->ClientHeight();
    }
    // On failure the new window is destroyed when it goes out of scope, and the context stays
    // closed.
    if (!OpenD3D9Device(window.get(), width, height, depth, hertz)) return false;
    _ownedWindow = std::move(window);
    _hwnd = _ownedWindow.get();
    _width = width;
    _height = height;
    _depth = depth;
    _hertz = hertz;
    _flags = flags;
    _attached = 0;
    return true;
}

std::shared_ptr<IDirect3DDevice9> TD3D9Graphics::GetDirect3DDevice() {
    return Slot().device;
}

void TD3D9Graphics::ValidateSize() {
    // Made windows keep the back buffer size they opened with; only attached windows follow their
    // client size.
    if (!_attached || !_hwnd) return;
    auto& s = Slot();
    int32_t w = _hwnd->ClientWidth();
    int32_t h = _hwnd->ClientHeight();
    _width = w;
    _height = h;
    auto bw = static_cast<int32_t>(s.params.BackBufferWidth);
    auto bh = static_cast<int32_t>(s.params.BackBufferHeight);
    // The back buffer only grows, per axis: for an 800x600 buffer and a 1024x500 window it becomes
    // 1024x600 and the device is reset. A smaller window keeps the larger buffer, and Flip
    // presents just the used part.
    if (w > bw || h > bh) {
        s.params.BackBufferWidth = static_cast<uint32_t>(std::max(w, bw));
        s.params.BackBufferHeight = static_cast<uint32_t>(std::max(h, bh));
        ResetD3D9Device();
    }
}

int32_t TD3D9Graphics::Flip(int32_t sync) {
    auto& s = Slot();
    if (!s.device) return 0;
    // The tool never reads window events; pumping them here keeps the window responsive.
    if (_hwnd) _hwnd->PumpEvents();
    // The interval is stored in the present parameters, so changing it takes a device reset, which
    // is deferred to the check below.
    uint32_t interval = sync != 0 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    if (interval != s.params.PresentationInterval) {
        s.params.PresentationInterval = interval;
        s.resetNeeded = true;
    }
    // The cooperative level is tested before any reset, since a reset only helps once the device
    // reports it is ready to be reset; any other failure, such as a lost device, skips this frame.
    HRESULT hr = s.device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET) {
        ResetD3D9Device();
        return 0;
    }
    if (FAILED(hr)) return 0;
    // A frame that triggers a reset is not presented and reports 0, because the reset discards the
    // back buffer's contents.
    if (s.resetNeeded) {
        ResetD3D9Device();
        return 0;
    }
    if (_attached) {
        // The back buffer can be larger than the attached window, so only the top-left region of
        // the current client size is copied, to the same region of the window.
        RECT rect{0, 0, _width, _height};
        hr = s.device->Present(&rect, &rect, _hwnd, nullptr);
    } else {
        hr = s.device->Present(nullptr, nullptr, _hwnd, nullptr);
    }
    return SUCCEEDED(hr) ? 1 : 0;
}

void TD3D9Graphics::AutoRelease(const std::shared_ptr<IDirect3DTexture9>& resource) {
    Slot().autoRelease.push_back({resource});
}

void TD3D9Graphics::ReleaseNow(const std::shared_ptr<IDirect3DTexture9>& resource) {
    auto& list = Slot().autoRelease;
    // Removes only the first entry holding this texture; any duplicate registrations keep it
    // alive.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const TD3D9AutoRelease& e) { return e.resource == resource; });
    if (it != list.end()) list.erase(it);
}

std::vector<TGraphicsMode> TD3D9GraphicsDriver::GraphicsModes() {
    return _modes;
}

std::shared_ptr<TGraphics> TD3D9GraphicsDriver::AttachGraphics(void* window, int32_t flags) {
    auto g = std::make_shared<TD3D9Graphics>();
    if (!g->Attach(static_cast<TWindow*>(window), flags)) return nullptr;
    return g;
}

std::shared_ptr<TGraphics> TD3D9GraphicsDriver::CreateGraphics(int32_t width, int32_t height,
                                                               int32_t depth, int32_t hertz,
                                                               int32_t flags) {
    auto g = std::make_shared<TD3D9Graphics>();
    if (!g->Create(width, height, depth, hertz, flags)) return nullptr;
    return g;
}

void TD3D9GraphicsDriver::SetGraphics(const std::shared_ptr<TGraphics>& context) {
    // A context of another back end casts to null and so clears the current context.
    Slot().current = std::dynamic_pointer_cast<TD3D9Graphics>(context);
}

int32_t TD3D9GraphicsDriver::Flip(int32_t sync) {
    auto g = Slot().current.lock();
    return g ? g->Flip(sync) : 0;
}

std::shared_ptr<IDirect3D9> TD3D9GraphicsDriver::GetDirect3D() {
    return Slot().d3d;
}

std::shared_ptr<TD3D9Graphics> TD3D9GraphicsDriver::CurrentGraphics() {
    return Slot().current.lock();
}

std::shared_ptr<TD3D9GraphicsDriver> GetD3D9GraphicsDriver() {
    // The lambda runs once, and the result is heap-allocated and never freed, so a failed start is
    // not retried and stays null.
    static std::shared_ptr<TD3D9GraphicsDriver>* driver = [] {
        auto* result = new std::shared_ptr<TD3D9GraphicsDriver>();
        // GLYPHGRID_BACKEND naming another back end counts as a missing library.
        if (!BackEndAllowed(BackEndName::D3D9)) return result;
        auto& s = Slot();
        auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return result;
        D3DCAPS9 caps{};
        // The Direct3D object is stored in the slot only after the hardware device caps can be
        // read, so OpenD3D9Device fails without it.
        if (FAILED(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) return result;
        s.d3d = d3d;
        auto made = std::make_shared<TD3D9GraphicsDriver>();
        uint32_t count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
        for (uint32_t i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            if (FAILED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode))) {
                continue;
            }
            // Every enumerated X8R8G8B8 mode is reported with depth 32; modes that fail to
            // enumerate are skipped.
            made->_modes.push_back({static_cast<int32_t>(mode.Width),
                                    static_cast<int32_t>(mode.Height), 32,
                                    static_cast<int32_t>(mode.RefreshRate)});
        }
        *result = made;
        return result;
    }();
    return *driver;
}

bool OpenD3D9Device(TWindow* window, int32_t width, int32_t height, int32_t depth, int32_t hertz) {
    auto& s = Slot();
    // A later open joins the existing device only when both it and the request are windowed; a
    // fullscreen device cannot be shared, and a fullscreen request cannot join. Width, height and
    // window of the joining context are not applied to the device.
    if (s.useCount != 0) {
        if (!s.params.Windowed || depth != 0) return false;
        ++s.useCount;
        return true;
    }
    if (!s.d3d) return false;
    bool windowed = depth == 0;
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = static_cast<uint32_t>(width);
    pp.BackBufferHeight = static_cast<uint32_t>(height);
    // A windowed back buffer takes the desktop format (UNKNOWN), and its COPY swap effect keeps
    // the buffer across presents, which the attached-window partial present relies on.
    pp.BackBufferFormat = windowed ? D3DFMT_UNKNOWN : D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = 0;
    pp.MultiSampleQuality = 0;
    pp.SwapEffect = windowed ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = windowed ? 1 : 0;
    pp.EnableAutoDepthStencil = 0;
    pp.AutoDepthStencilFormat = 0;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.FullScreen_RefreshRateInHz = windowed ? 0 : static_cast<uint32_t>(hertz);
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;

    // Tried in order, from fully hardware to software vertex processing, and the first device made
    // wins; each keeps the floating-point precision of the caller.
    const uint32_t behaviours[] = {
        D3DCREATE_FPU_PRESERVE | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
        D3DCREATE_FPU_PRESERVE | D3DCREATE_MIXED_VERTEXPROCESSING,
        D3DCREATE_FPU_PRESERVE | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
    };
    std::shared_ptr<IDirect3DDevice9> device;
    for (uint32_t behaviour : behaviours) {
        // Device creation may adjust the parameters it is given; each try starts afresh.
        D3DPRESENT_PARAMETERS attempt = pp;
        if (SUCCEEDED(s.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviour,
                                          &attempt, &device)) &&
            device) {
            break;
        }
        device = nullptr;
    }
    if (!device) return false;
    s.device = device;
    // The unmodified parameters are stored, and these are what later resets and back-buffer growth
    // work from.
    s.params = pp;
    s.useCount = 1;
    // A fresh device starts with an empty release list and no pending reset.
    s.autoRelease.clear();
    s.resetNeeded = false;
    return true;
}

void CloseD3D9Device() {
    auto& s = Slot();
    // Unmatched closes are ignored, so the count never goes below zero.
    if (s.useCount <= 0) return;
    if (--s.useCount != 0) return;
    // Registered textures are released before the device itself.
    s.autoRelease.clear();
    s.device = nullptr;
    s.params = D3DPRESENT_PARAMETERS{};
    s.resetNeeded = false;
}

void ResetD3D9Device() {
    auto& s = Slot();
    // The flag is cleared before trying, so a failed reset is not retried automatically by the
    // next Flip.
    s.resetNeeded = false;
    if (!s.device || FAILED(s.device->Reset(&s.params))) {
        throw std::runtime_error("_d3dDev.Reset failed");
    }
}

const D3DPRESENT_PARAMETERS& D3D9PresentParameters() {
    return Slot().params;
}

int32_t D3D9DeviceUseCount() {
    return Slot().useCount;
}

size_t D3D9AutoReleaseCount() {
    return Slot().autoRelease.size();
}

}  // namespace glyphgrid
