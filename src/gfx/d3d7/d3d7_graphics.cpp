#include "gfx/d3d7/d3d7_graphics.h"

#include <algorithm>

#include "gfx/backend_choice.h"
#include "gfx/window.h"

namespace glyphgrid {

using namespace softdevice;

TD3D7Graphics::~TD3D7Graphics() {
    if (_hwnd) Close();
}

std::shared_ptr<TGraphicsDriver> TD3D7Graphics::Driver() {
    return GetD3D7GraphicsDriver();
}

void TD3D7Graphics::GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                                int32_t& flags) {
    width = _width;
    height = _height;
    depth = _depth;
    hertz = _hertz;
    flags = _flags;
}

void TD3D7Graphics::Close() {
    if (!_hwnd) return;
    _textures.clear();
    _device = nullptr;
    _window.reset();
    _hwnd = nullptr;
}

bool TD3D7Graphics::Create(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                           int32_t flags) {
    auto driver = GetD3D7GraphicsDriver();
    if (!driver || !driver->_d3d) return false;
    auto window = TWindow::Create(width, height, depth != 0);
    if (!window) return false;
    if (depth == 0) {
        width = window->ClientWidth();
        height = window->ClientHeight();
    }
    // The render surface is off-screen memory of the client size; the flip copies it to the
    // window, so it keeps its contents from frame to frame and never waits on the device.
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = static_cast<uint32_t>(width);
    pp.BackBufferHeight = static_cast<uint32_t>(height);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = window.get();
    pp.Windowed = 1;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    std::shared_ptr<IDirect3DDevice9> device;
    if (FAILED(driver->_d3d->CreateDevice(
            D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window.get(),
            D3DCREATE_FPU_PRESERVE | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device)) ||
        !device) {
        return false;
    }
    _window = std::move(window);
    _hwnd = _window.get();
    _device = device;
    _width = width;
    _height = height;
    _depth = depth;
    _hertz = hertz;
    _flags = flags;
    return true;
}

std::shared_ptr<IDirect3DDevice9> TD3D7Graphics::GetDirect3DDevice() {
    return _device;
}

int32_t TD3D7Graphics::Flip(int32_t sync) {
    if (!_device || !_hwnd) return 0;
    _hwnd->PumpEvents();
    // Neither a headless run nor a window surface has a vertical blank to wait for, so the
    // wait returns at once; it is counted so that the order of the flip stays visible.
    if (sync != 0) ++_blankWaits;
    RECT client{0, 0, _width, _height};
    return SUCCEEDED(_device->Present(&client, &client, _hwnd, nullptr)) ? 1 : 0;
}

void TD3D7Graphics::AutoRelease(const std::shared_ptr<IDirect3DTexture9>& resource) {
    _textures.push_back(resource);
}

void TD3D7Graphics::ReleaseNow(const std::shared_ptr<IDirect3DTexture9>& resource) {
    auto it = std::find(_textures.begin(), _textures.end(), resource);
    if (it != _textures.end()) _textures.erase(it);
}

std::vector<TGraphicsMode> TD3D7GraphicsDriver::GraphicsModes() {
    return {};
}

std::shared_ptr<TGraphics> TD3D7GraphicsDriver::AttachGraphics(void*, int32_t) {
    return nullptr;
}

std::shared_ptr<TGraphics> TD3D7GraphicsDriver::CreateGraphics(int32_t width, int32_t height,
                                                               int32_t depth, int32_t hertz,
                                                               int32_t flags) {
    auto g = std::make_shared<TD3D7Graphics>();
    if (!g->Create(width, height, depth, hertz, flags)) return nullptr;
    return g;
}

void TD3D7GraphicsDriver::SetGraphics(const std::shared_ptr<TGraphics>& context) {
    _current = std::dynamic_pointer_cast<TD3D7Graphics>(context);
}

int32_t TD3D7GraphicsDriver::Flip(int32_t sync) {
    auto g = _current.lock();
    return g ? g->Flip(sync) : 0;
}

std::shared_ptr<TD3D7GraphicsDriver> GetD3D7GraphicsDriver() {
    // Never destroyed: frames released during static destruction still ask for the driver.
    static auto* driver = new std::shared_ptr<TD3D7GraphicsDriver>();
    if (*driver) return *driver;
    // GLYPHGRID_BACKEND naming another back end counts as a missing library.
    if (!BackEndAllowed(BackEndName::D3D7)) return nullptr;
    auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DCAPS9 caps{};
    // A device that draws in hardware: the software device reports itself as one.
    if (!d3d || FAILED(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) {
        return nullptr;
    }
    auto made = std::make_shared<TD3D7GraphicsDriver>();
    made->_d3d = d3d;
    *driver = made;
    return made;
}

}  // namespace glyphgrid
