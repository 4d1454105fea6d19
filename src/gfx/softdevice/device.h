// A software Direct3D device: the subset of Direct3D 9 that the Direct3D back ends call,
// with Direct3D 9's numbers, conventions and results, rendering into memory. Pixel (i, j)
// covers [i, i+1) x [j, j+1) and is sampled at its centre; triangles follow the top-left fill
// rule; colours and texture coordinates are interpolated linearly in screen space.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace glyphgrid::softdevice {

using HRESULT = int32_t;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086C);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017C);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

constexpr uint32_t D3D_SDK_VERSION = 32;
/// The largest back buffer or off-screen surface side the device makes.
constexpr uint32_t kMaxSurfaceSize = 16384;
constexpr uint32_t D3DADAPTER_DEFAULT = 0;

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DFORMAT : uint32_t { D3DFMT_UNKNOWN = 0, D3DFMT_A8R8G8B8 = 21, D3DFMT_X8R8G8B8 = 22 };
enum D3DRESOURCETYPE : uint32_t { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3 };
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;

constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr uint32_t D3DCLEAR_TARGET = 1;
constexpr uint32_t D3DLOCK_READONLY = 0x10;

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LIGHTING = 137,
    D3DRS_SCISSORTESTENABLE = 174,
};
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
};
enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
};
constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_TEXTURE = 2;

enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
};
enum D3DTEXTUREADDRESS : uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREFILTERTYPE : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
enum D3DTRANSFORMSTATETYPE : uint32_t { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };

constexpr uint32_t D3DFVF_XYZ = 0x2;
constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
constexpr uint32_t D3DFVF_TEX1 = 0x100;

struct RECT {
    int32_t left, top, right, bottom;
};

/// Where a device presents its back buffer: the window layer implements it. A device made
/// for a null target presents into nothing.
class PresentTarget {
public:
    virtual ~PresentTarget() = default;
    /// Shows width x height X8R8G8B8 pixels, rows pitch bytes apart (the low 24 bits count).
    virtual void ShowFrame(const uint32_t* pixels, int32_t pitch, int32_t width,
                           int32_t height) = 0;
    /// False for a target that shows nothing (a window without a screen): it is handed null
    /// pixels, and the back buffer is not read for it.
    virtual bool ShowsPixels() const { return true; }
};

struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    uint32_t BackBufferCount = 0;
    uint32_t MultiSampleType = 0;
    uint32_t MultiSampleQuality = 0;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
    PresentTarget* hDeviceWindow = nullptr;
    int32_t Windowed = 0;
    int32_t EnableAutoDepthStencil = 0;
    uint32_t AutoDepthStencilFormat = 0;
    uint32_t Flags = 0;
    uint32_t FullScreen_RefreshRateInHz = 0;
    uint32_t PresentationInterval = 0;
};

struct D3DVIEWPORT9 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DLOCKED_RECT {
    int32_t Pitch;
    void* pBits;
};

struct D3DDISPLAYMODE {
    uint32_t Width, Height, RefreshRate;
    D3DFORMAT Format;
};

struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t MaxTextureWidth, MaxTextureHeight;
};

/// A GDI-style device context on a surface, for the grab's block copy.
struct HDC__;
using HDC = HDC__*;

/// A 2D array of 32-bit pixels (A8R8G8B8 or X8R8G8B8: blue in the lowest byte).
class IDirect3DSurface9 {
public:
    virtual ~IDirect3DSurface9() = default;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
};

/// GDI's block copy with SRCCOPY: width x height pixels from (sx, sy) of src's surface to
/// (dx, dy) of dst's surface, clipped to both surfaces. Returns false when a context is
/// invalid.
bool BitBlt(HDC dst, int32_t dx, int32_t dy, int32_t width, int32_t height, HDC src, int32_t sx,
            int32_t sy);

/// A texture of A8R8G8B8 with one or more mip levels.
class IDirect3DTexture9 {
public:
    virtual ~IDirect3DTexture9() = default;
    virtual uint32_t GetLevelCount() const = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t level,
                                    std::shared_ptr<IDirect3DSurface9>* surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
};

/// The device: render states, texture stages, samplers, primitives, scenes, presentation.
class IDirect3DDevice9 {
public:
    virtual ~IDirect3DDevice9() = default;
    virtual HRESULT TestCooperativeLevel() = 0;
    /// Re-creates the swap chain from params; the back buffer keeps its contents where the
    /// size is unchanged (a reset of the same size loses no pixels).
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, PresentTarget* window,
                            const void* dirtyRegion) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t color,
                          float z, uint32_t stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type,
                                    uint32_t value) = 0;
    virtual HRESULT SetTexture(uint32_t stage, const std::shared_ptr<IDirect3DTexture9>& tex) = 0;
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    /// A row-vector 4 x 4 matrix, m[row * 4 + column].
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const float* matrix) = 0;
    /// Draws from user memory; vertices of the current FVF, stride bytes apart.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                                    const void* vertices, uint32_t stride) = 0;
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                  uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                  std::shared_ptr<IDirect3DTexture9>* texture) = 0;
    virtual HRESULT GetRenderTarget(uint32_t index,
                                    std::shared_ptr<IDirect3DSurface9>* surface) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                D3DFORMAT format, D3DPOOL pool,
                                                std::shared_ptr<IDirect3DSurface9>* surface) = 0;
};

/// The Direct3D object: capabilities, modes, format checks and device creation.
class IDirect3D9 {
public:
    virtual ~IDirect3D9() = default;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode,
                                     D3DDISPLAYMODE* result) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type,
                                      D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, PresentTarget* focusWindow,
                                 uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                                 std::shared_ptr<IDirect3DDevice9>* device) = 0;
};

/// Makes the software Direct3D object; null when sdkVersion is not D3D_SDK_VERSION.
std::shared_ptr<IDirect3D9> Direct3DCreate9(uint32_t sdkVersion);

/// Test hook: makes a device of this module lost. Its TestCooperativeLevel then reports
/// D3DERR_DEVICELOST for the next `lostChecks` calls and D3DERR_DEVICENOTRESET after them
/// until a Reset succeeds (Reset fails with D3DERR_DEVICELOST before that); meanwhile drawing
/// and clearing change no pixels and Present fails with D3DERR_DEVICELOST. Returns false for
/// a device made elsewhere.
bool SimulateDeviceLoss(IDirect3DDevice9* device, uint32_t lostChecks);

/// Test hook: with `general` set, a device of this module shades every pixel through its
/// general pixel path instead of its shortcuts, so tests can check that both agree. Returns
/// false for a device made elsewhere.
bool UseGeneralPixelPath(IDirect3DDevice9* device, bool general);

}  // namespace glyphgrid::softdevice
