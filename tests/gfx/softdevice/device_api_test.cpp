// API tests of the software device: the Direct3D object, device creation, scenes,
// presenting, Reset, device loss, textures, surfaces and the block copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/softdevice/device.h"
#include "device_test_support.h"

namespace glyphgrid::softdevice::testing {
namespace {

// A window stand-in that keeps every frame shown to it.
class RecordingTarget : public PresentTarget {
  public:
    // One presented frame, copied out of the device's buffer so that later presents cannot change
    // it.
    struct Frame {
        int32_t width, height;
        std::vector<uint32_t> pixels;  // RGB, row by row
    };
    // Rows are stepped by the byte pitch rather than by the width, since a row may be longer than
    // width * 4. The top byte of each pixel is dropped, so frames compare on RGB alone.
    void ShowFrame(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
        Frame f{width, height, {}};
        for (int32_t y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                reinterpret_cast<const unsigned char*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
            for (int32_t x = 0; x < width; ++x) f.pixels.push_back(row[x] & 0xFFFFFFu);
        }
        frames.push_back(std::move(f));
    }
    // Frames in the order they were presented. The tests index this vector to check each Present.
    std::vector<Frame> frames;
};

// A window without a screen: it only counts the frames, and must be handed no pixels.
class BlindTarget : public PresentTarget {
  public:
    // Every call is counted, and any call that passes a non-null pixel pointer is recorded.
    // ClearsShowInTheirOrder expects none, because ShowsPixels returns false.
    void ShowFrame(const uint32_t* pixels, int32_t, int32_t, int32_t) override {
        ++frames;
        handedPixels = handedPixels || pixels != nullptr;
    }
    bool ShowsPixels() const override { return false; }
    // The frame count and the flag for passed pixels stay zero and false until ShowFrame is
    // called.
    int32_t frames = 0;
    bool handedPixels = false;
};

// The object exists only for D3D_SDK_VERSION. The default adapter answers caps for the HAL device
// type only: the reference type and adapter index 1 are refused.
TEST(DeviceApi, Direct3DObjectReportsItsAdapter) {
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DCAPS9 caps{};
    EXPECT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_NE(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_NE(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);

    // Every enumerated X8R8G8B8 mode must report that format at 60 Hz and at least 640 pixels
    // wide. Index modes, one past the last, must fail.
    const uint32_t modes = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    ASSERT_GT(modes, 0u);
    for (uint32_t i = 0; i < modes; ++i) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(mode.RefreshRate, 60u);
        EXPECT_GE(mode.Width, 640u);
    }
    D3DDISPLAYMODE mode{};
    EXPECT_NE(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, modes, &mode), D3D_OK);
    // A8R8G8B8 is offered as a texture format but not as a display format, so it has no modes.
    EXPECT_EQ(d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_A8R8G8B8), 0u);

    // Textures must carry alpha (A8R8G8B8), while plain surfaces take X8R8G8B8. A nonzero usage
    // argument is refused even for the accepted texture format.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE,
                                     D3DFMT_X8R8G8B8),
              D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_X8R8G8B8),
              D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
}

// Each flag value is tried on a fresh windowed 8 x 4 device. The returned code and a non-null
// device must both match the expected outcome.
TEST(DeviceApi, CreateDeviceAcceptsTheBackEndsBehaviourFlags) {
    auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
    struct Case {
        uint32_t flags;
        bool ok;
    };
    // Four of the flag values are accepted and four are refused.
    for (const Case& k :
         {Case{0x52, true}, Case{0x82, true}, Case{0x22, true}, Case{0x40, true}, Case{0x12, false},
          Case{0x92, false}, Case{0x2, false}, Case{0x62, false}}) {
        D3DPRESENT_PARAMETERS p = WindowedParameters(8, 4);
        std::shared_ptr<IDirect3DDevice9> device;
        const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, k.flags, &p, &device);
        // std::hex prints the failing value in the same form as the table above.
        EXPECT_EQ(SUCCEEDED(hr), k.ok) << std::hex << k.flags;
        EXPECT_EQ(device != nullptr, k.ok) << std::hex << k.flags;
    }
    // Full screen needs an explicit X8R8G8B8 format; zero sizes and depth buffers are refused.
    D3DPRESENT_PARAMETERS p = WindowedParameters(8, 4);
    std::shared_ptr<IDirect3DDevice9> device;
    p.Windowed = 0;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // This attempt fails because Windowed is 0 while the back-buffer format is still the one
    // WindowedParameters gave. The next attempt succeeds once the format is set.
    EXPECT_NE(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &p, &device), D3D_OK);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &p, &device), D3D_OK);
    p = WindowedParameters(0, 4);
    // A zero width is refused, and so is an automatic depth-stencil buffer.
    EXPECT_NE(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &p, &device), D3D_OK);
    p = WindowedParameters(8, 4);
    p.EnableAutoDepthStencil = 1;
    EXPECT_NE(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &p, &device), D3D_OK);
}

// Without the lockable flag, LockRect and GetDC on the back buffer are refused. The device has
// only render target 0.
TEST(DeviceApi, ANewBackBufferIsOpaqueBlackAndLockableOnlyWhenAskedFor) {
    Canvas c(5, 3);
    // Every pixel of a new 5 x 3 canvas must read 0.
    for (uint32_t v : c.Pixels()) EXPECT_EQ(v, 0u);

    auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = WindowedParameters(5, 3);
    // Flags is zeroed so that the lockable back-buffer flag is certainly absent.
    p.Flags = 0;
    std::shared_ptr<IDirect3DDevice9> device;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &p, &device), D3D_OK);
    std::shared_ptr<IDirect3DSurface9> rt;
    ASSERT_EQ(device->GetRenderTarget(0, &rt), D3D_OK);
    D3DLOCKED_RECT locked{};
    HDC dc = nullptr;
    EXPECT_EQ(rt->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(rt->GetDC(&dc), D3DERR_INVALIDCALL);
    // Index 1 fails because the device has a single render target.
    EXPECT_EQ(device->GetRenderTarget(1, &rt), D3DERR_INVALIDCALL);
}

TEST(DeviceApi, DrawingNeedsAnOpenScene) {
    Canvas c(4, 4);
    ASSERT_EQ(c.Device().BeginScene(), D3DERR_INVALIDCALL);  // the canvas opened one
    // This closes the scene the canvas opened. A second EndScene, with no scene open, fails.
    ASSERT_EQ(c.Device().EndScene(), D3D_OK);
    EXPECT_EQ(c.Device().EndScene(), D3DERR_INVALIDCALL);
    // Three vertices with colour ~0u, every channel 255, span (0,0), (4,0) and (0,4), so pixel
    // (0,0) lies inside the triangle.
    const Vertex v[3] = {{0, 0, 0, ~0u, 0, 0}, {4, 0, 0, ~0u, 0, 0}, {0, 4, 0, ~0u, 0, 0}};
    // The draw is refused outside a scene, and pixel (0,0) must still read 0 afterwards.
    EXPECT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(c.Pixel(0, 0), 0u);
    ASSERT_EQ(c.Device().BeginScene(), D3D_OK);
    EXPECT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(c.Pixel(0, 0), 0xFFFFFFu);
    // A null vertex pointer is refused. So is a stride of 20, while sizeof(Vertex) is accepted
    // with the same data.
    EXPECT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 20), D3DERR_INVALIDCALL);
    c.Device().SetFVF(D3DFVF_DIFFUSE);  // no position
    EXPECT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)),
              D3DERR_INVALIDCALL);
}

// The XYZ-only format has no diffuse colour, so pixels come out white. The two-triangle strip over
// 0..2 fills (1,1) and leaves (2,1) at 0.
TEST(DeviceApi, VertexFormatsWithoutColourOrTextureDrawWhite) {
    Canvas c(4, 2);
    c.Device().SetFVF(D3DFVF_XYZ);
    const float v[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    // sizeof v[0] is three floats, matching the XYZ format exactly.
    ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    EXPECT_EQ(c.Pixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(c.Pixel(2, 1), 0u);
    // A stride larger than the format leaves room the device must skip.
    c.Device().SetFVF(kVertexFormat);
    // Each vertex is followed by two words of 9. If the device stepped by sizeof(Vertex) instead
    // of the given stride, it would read those words as positions and the red square would land
    // elsewhere.
    struct Padded {
        Vertex v;
        uint32_t pad[2];
    };
    const Padded p[4] = {{{2, 0, 0, 0xFF0000, 0, 0}, {9, 9}},
                         {{4, 0, 0, 0xFF0000, 0, 0}, {9, 9}},
                         {{2, 2, 0, 0xFF0000, 0, 0}, {9, 9}},
                         {{4, 2, 0, 0xFF0000, 0, 0}, {9, 9}}};
    ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, p, sizeof(Padded)), D3D_OK);
    // Pixel (3,1) lies inside the red square spanning 2..4 by 0..2.
    EXPECT_EQ(c.Pixel(3, 1), 0xFF0000u);
}

TEST(DeviceApi, WorldAndViewTransformsApplyBeforeTheProjection) {
    Canvas c(8, 8);
    // World: scale by 2; view: move by (1, 3). The unit square lands on (1..3, 3..5).
    const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The translation (1, 3) sits in elements 12 and 13, the fourth row. Corner (1,1) becomes
    // (2,2) under world and (3,5) under view, which gives the exclusive bounds tested below.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 3, 0, 1};
    c.Device().SetTransform(D3DTS_WORLD, world);
    c.Device().SetTransform(D3DTS_VIEW, view);
    // The unit square at the origin is drawn in blue (0xFF) through both transforms.
    c.Rect(0, 0, 1, 1, 0xFF);
    const std::vector<uint32_t> px = c.Pixels();
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(px[y * 8 + x], x >= 1 && x < 3 && y >= 3 && y < 5 ? 0xFFu : 0u);
        }
    }
}

TEST(DeviceApi, PresentShowsTheBackBufferAndKeepsIt) {
    RecordingTarget window, other;
    auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = WindowedParameters(3, 2);
    p.hDeviceWindow = &window;
    std::shared_ptr<IDirect3DDevice9> device;
    // The recording target is also the device window, so Present with no window argument shows
    // there.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x52, &p, &device), D3D_OK);
    // RECT right and bottom are exclusive, so {1,0,2,1} is the single pixel (1,0).
    const RECT one{1, 0, 2, 1};
    // The colour's top byte is 0, yet the frame shows AABBCC, because the recording target keeps
    // RGB only.
    ASSERT_EQ(device->Clear(1, &one, D3DCLEAR_TARGET, 0x00AABBCC, 1, 0), D3D_OK);

    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(window.frames.size(), 1u);
    EXPECT_EQ(window.frames[0].width, 3);
    EXPECT_EQ(window.frames[0].height, 2);
    // In a row-major 3 x 2 frame, index 1 is pixel (1,0), the only cleared one.
    EXPECT_EQ(window.frames[0].pixels, (std::vector<uint32_t>{0, 0xAABBCC, 0, 0, 0, 0}));

    // The window argument wins over the device window; a source rectangle shows a part.
    const RECT source{1, 0, 3, 2};
    // Source {1,0,3,2} covers columns 1 and 2 of both rows. The frame is therefore 2 wide and
    // starts with the cleared pixel.
    ASSERT_EQ(device->Present(&source, nullptr, &other, nullptr), D3D_OK);
    ASSERT_EQ(other.frames.size(), 1u);
    EXPECT_EQ(other.frames[0].width, 2);
    EXPECT_EQ(other.frames[0].pixels, (std::vector<uint32_t>{0xAABBCC, 0, 0, 0}));
    // The device window received no frame from this Present.
    EXPECT_EQ(window.frames.size(), 1u);

    // Immediate presentation shows at once too, and the back buffer keeps its pixels.
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Reset with the same size must leave the back buffer unchanged, so the next frame equals the
    // first.
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(window.frames.size(), 2u);
    EXPECT_EQ(window.frames[1].pixels, window.frames[0].pixels);

    // Without any window there is nothing to show, which is no failure.
    D3DPRESENT_PARAMETERS q = WindowedParameters(3, 2);
    // q has no device window and no window argument is passed, so Present has no target and still
    // returns D3D_OK.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &q, &device), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// A clear of the whole surface is written when the pixels are next read or drawn on; a clear
// cut by the scissor rectangle and a later whole clear still come out in their order.
TEST(DeviceApi, ClearsShowInTheirOrder) {
    RecordingTarget window;
    auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = WindowedParameters(3, 2);
    p.hDeviceWindow = &window;
    std::shared_ptr<IDirect3DDevice9> device;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x52, &p, &device), D3D_OK);
    // A whole clear to 112233, followed by a clear that the scissor limits to pixel (0,0).
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00112233, 1, 0), D3D_OK);
    const RECT corner{0, 0, 1, 1};
    ASSERT_EQ(device->SetScissorRect(&corner), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00445566, 1, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // With the scissor off, this clear covers all six pixels, so the second frame is uniform.
    ASSERT_EQ(device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00778899, 1, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(window.frames.size(), 2u);
    // Only (0,0) shows the scissored colour. The other five keep the earlier whole clear, so the
    // deferred whole clear did not overwrite the later scissored one.
    EXPECT_EQ(window.frames[0].pixels,
              (std::vector<uint32_t>{0x445566, 0x112233, 0x112233, 0x112233, 0x112233, 0x112233}));
    EXPECT_EQ(window.frames[1].pixels, std::vector<uint32_t>(6, 0x778899));

    // A whole clear while the back buffer is locked comes before what is written through the
    // lock afterwards.
    p.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // The lockable flag lets the following LockRect on the back buffer succeed.
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    std::shared_ptr<IDirect3DSurface9> back;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    // The clear issued while the lock is held must come before the write through pBits and must
    // not overwrite it at unlock.
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00ABCDEF, 1, 0), D3D_OK);
    // Index 1 is pixel (1,0). The written FF alpha is dropped by the recording target, so the
    // frame shows 010203.
    static_cast<uint32_t*>(locked.pBits)[1] = 0xFF010203u;
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(window.frames.size(), 3u);
    EXPECT_EQ(window.frames[2].pixels,
              (std::vector<uint32_t>{0xABCDEF, 0x010203, 0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF}));

    // A target that shows nothing counts the frame and is handed no pixels.
    BlindTarget blind;
    // The blind target is passed as the window argument, so it replaces the device window for this
    // frame.
    ASSERT_EQ(device->Present(nullptr, nullptr, &blind, nullptr), D3D_OK);
    EXPECT_EQ(blind.frames, 1);
    EXPECT_FALSE(blind.handedPixels);
}

TEST(DeviceApi, ResetKeepsTheBackBufferAndTextures) {
    Canvas c(6, 4);
    // Red is x * 40, green y * 60 and blue 7, so all 24 pixels differ. For example, (5,3) gives
    // C8B407.
    auto pattern = [](uint32_t x, uint32_t y) { return (x * 40) << 16 | (y * 60) << 8 | 7; };
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 6; ++x) c.Rect(x, y, x + 1.0f, y + 1.0f, pattern(x, y));
    }
    std::shared_ptr<IDirect3DTexture9> texture;
    ASSERT_EQ(c.Device().CreateTexture(2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    // Texel values are x + 2y + 1: (0,0) is 1, (1,0) is 2, (0,1) is 3 and (1,1) is 4, each with
    // opaque alpha.
    FillLevel(*texture, 0, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x + 2 * y + 1); });
    c.BindTexture(texture, D3DTEXF_POINT, D3DTEXF_NONE);
    const std::vector<uint32_t> before = c.Pixels();

    // Same size: every pixel stays; the scene and device state are gone.
    c.Parameters().PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // The canvas's own parameters are reused, so the size does not change.
    ASSERT_EQ(c.Device().Reset(&c.Parameters()), D3D_OK);
    EXPECT_EQ(c.Pixels(), before);
    // EndScene fails because Reset ended the scene the canvas had open.
    EXPECT_EQ(c.Device().EndScene(), D3DERR_INVALIDCALL);

    // The managed texture survives and draws as before.
    c.ApplyBackEndState();
    c.BindTexture(texture, D3DTEXF_POINT, D3DTEXF_NONE);
    c.SetStage(D3DTOP_SELECTARG1);
    // The whole texture is drawn as a 2 x 2 image at unit scale, so pixel (0,0) gets texel 1 and
    // pixel (1,1) gets texel 4.
    c.Image(0, 0, 2, 2, 0, 0, 1, 1);
    EXPECT_EQ(c.Pixel(0, 0), 1u);
    EXPECT_EQ(c.Pixel(1, 1), 4u);

    // Other sizes keep the overlapping part; new pixels are black.
    D3DPRESENT_PARAMETERS bigger = WindowedParameters(8, 5);
    // When growing to 8 x 5, the old 6 x 4 area keeps its pixels and the new column and row read
    // 0.
    ASSERT_EQ(c.Device().Reset(&bigger), D3D_OK);
    std::shared_ptr<IDirect3DSurface9> rt;
    ASSERT_EQ(c.Device().GetRenderTarget(0, &rt), D3D_OK);
    ASSERT_EQ(rt->Width(), 8u);
    ASSERT_EQ(rt->Height(), 5u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(rt->LockRect(&locked, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < 5; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch);
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t want = x < 6 && y < 4 ? before[y * 6 + x] : 0;
            // The 2 x 2 image drawn after the first Reset replaced the pattern in that corner.
            if (x < 2 && y < 2) want = x + 2 * y + 1;  // the texture drawn after the first reset
            EXPECT_EQ(row[x] & 0xFFFFFFu, want) << x << "," << y;
        }
    }
    ASSERT_EQ(rt->UnlockRect(), D3D_OK);
    D3DPRESENT_PARAMETERS smaller = WindowedParameters(3, 2);
    // Shrinking to 3 x 2 keeps the top-left part. Pixel (2,0) lies outside the image, so it still
    // holds before[2], the pattern 500007.
    ASSERT_EQ(c.Device().Reset(&smaller), D3D_OK);
    ASSERT_EQ(c.Device().GetRenderTarget(0, &rt), D3D_OK);
    ASSERT_EQ(rt->LockRect(&locked, nullptr, 0), D3D_OK);
    const auto* row = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(row[2] & 0xFFFFFFu, before[2]);
    ASSERT_EQ(rt->UnlockRect(), D3D_OK);
    D3DPRESENT_PARAMETERS bad = WindowedParameters(3, 2);
    // A multisample setting is refused by Reset.
    bad.MultiSampleType = 4;
    EXPECT_EQ(c.Device().Reset(&bad), D3DERR_INVALIDCALL);
}

TEST(DeviceApi, ALostDeviceRecoversThroughReset) {
    RecordingTarget window;
    Canvas c(4, 4);
    // Reset installs the recording window as the device window so that Present has a target.
    c.Parameters().hDeviceWindow = &window;
    ASSERT_EQ(c.Device().Reset(&c.Parameters()), D3D_OK);
    c.ApplyBackEndState();
    c.Rect(0, 0, 2, 2, 0xFF);
    // With 2, the first two TestCooperativeLevel calls report DEVICELOST and the third reports
    // DEVICENOTRESET. The Reset and Present calls in between do not use up that count.
    ASSERT_TRUE(SimulateDeviceLoss(&c.Device(), 2));

    EXPECT_EQ(c.Device().TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(c.Device().Reset(&c.Parameters()), D3DERR_DEVICELOST);  // not ready yet
    EXPECT_EQ(c.Device().Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_TRUE(window.frames.empty());
    // Drawing and clearing are accepted and change nothing.
    c.Rect(0, 0, 4, 4, 0xFF0000);
    c.Clear(0x00FF00);
    EXPECT_EQ(c.Device().TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(c.Device().TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(c.Device().TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // Once the device reports DEVICENOTRESET, Reset succeeds. The blue 2 x 2 rectangle from before
    // the loss is still there, and the red draw during the loss left nothing.
    ASSERT_EQ(c.Device().Reset(&c.Parameters()), D3D_OK);
    EXPECT_EQ(c.Device().TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(c.Pixel(1, 1), 0xFFu);
    EXPECT_EQ(c.Pixel(3, 3), 0u);
    EXPECT_EQ(c.Device().Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // This is the window's first frame, since the Present during the loss showed nothing.
    EXPECT_EQ(window.frames.size(), 1u);

    // With no lost checks the device is at once ready to be reset.
    ASSERT_TRUE(SimulateDeviceLoss(&c.Device(), 0));
    EXPECT_EQ(c.Device().TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A null device cannot be put into loss, so the call returns false.
    EXPECT_FALSE(SimulateDeviceLoss(nullptr, 1));
}

TEST(DeviceApi, TexturesHaveTheirMipChainAndLockableLevels) {
    Canvas c(2, 2);
    struct Case {
        uint32_t w, h, levels, count;
    };
    // Level 0 asks for the full chain. 32x8 gives 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1, which is 6
    // levels. 5x3 gives 5x3, 2x1 and 1x1, and 16x1 gives 5 levels. An explicit 3 is kept as it is.
    for (const Case& k : {Case{32, 8, 0, 6}, Case{1, 1, 0, 1}, Case{5, 3, 0, 3}, Case{64, 64, 3, 3},
                          Case{16, 1, 0, 5}}) {
        std::shared_ptr<IDirect3DTexture9> t;
        ASSERT_EQ(
            c.Device().CreateTexture(k.w, k.h, k.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
            D3D_OK);
        ASSERT_EQ(t->GetLevelCount(), k.count);
        for (uint32_t level = 0; level < k.count; ++level) {
            std::shared_ptr<IDirect3DSurface9> s;
            ASSERT_EQ(t->GetSurfaceLevel(level, &s), D3D_OK);
            // Each level halves the previous size and never drops below 1.
            EXPECT_EQ(s->Width(), std::max(1u, k.w >> level));
            EXPECT_EQ(s->Height(), std::max(1u, k.h >> level));
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // The pitch is at least four bytes a texel and may be larger.
            EXPECT_GE(locked.Pitch, static_cast<int32_t>(s->Width() * 4));
            // A level locked through the texture cannot also be locked through its surface.
            EXPECT_EQ(s->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
            ASSERT_EQ(t->UnlockRect(level), D3D_OK);
            // A second unlock fails because the level is no longer locked.
            EXPECT_EQ(t->UnlockRect(level), D3DERR_INVALIDCALL);
        }
        std::shared_ptr<IDirect3DSurface9> s;
        // Index count is one past the last level.
        EXPECT_EQ(t->GetSurfaceLevel(k.count, &s), D3DERR_INVALIDCALL);
    }
    // A level's surface and the texture's lock see the same texels; a lock of a rectangle
    // starts at its corner.
    std::shared_ptr<IDirect3DTexture9> t;
    ASSERT_EQ(c.Device().CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    std::shared_ptr<IDirect3DSurface9> s;
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    D3DLOCKED_RECT locked{};
    // The rectangle {2,1,4,3} starts at texel (2,1), so pBits points at that texel.
    const RECT corner{2, 1, 4, 3};
    ASSERT_EQ(s->LockRect(&locked, &corner, 0), D3D_OK);
    *static_cast<uint32_t*>(locked.pBits) = 0x12345678u;
    ASSERT_EQ(s->UnlockRect(), D3D_OK);
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch / 4 converts bytes to words, so index 1 * Pitch / 4 + 2 is row 1, column 2, where the
    // surface lock wrote.
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[1 * locked.Pitch / 4 + 2], 0x12345678u);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], 0u);  // new textures are zero
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // Right edge 5 exceeds the width of 4, so the lock is refused.
    const RECT outside{2, 1, 5, 3};
    EXPECT_EQ(s->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);

    // Each of these is refused: a zero width, 4 levels for a 4x4 texture whose chain has only 3, a
    // width of 16384, the X8R8G8B8 format, and the system-memory pool.
    for (const auto& [w, h, levels, format, pool] :
         {std::tuple{0u, 4u, 1u, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
          std::tuple{4u, 4u, 4u, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
          std::tuple{16384u, 4u, 1u, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
          std::tuple{4u, 4u, 1u, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED},
          std::tuple{4u, 4u, 1u, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM}}) {
        EXPECT_EQ(c.Device().CreateTexture(w, h, levels, 0, format, pool, &t), D3DERR_INVALIDCALL)
            << w << "x" << h << " levels " << levels;
    }
}

// --- Off-screen surfaces and the block copy --------------------------------------------

uint32_t Pattern(uint32_t x, uint32_t y) {
    // Red is x + 1, green y + 1 and blue 5A, so no pixel is black and a copied pixel never looks
    // like an uncopied one. For example, (5,4) is FF06055A.
    return 0xFF000000u | (x + 1) << 16 | (y + 1) << 8 | 0x5A;
}

TEST(DeviceApi, BlockCopyIsClippedToBothSurfaces) {
    Canvas c(6, 5);
    for (uint32_t y = 0; y < 5; ++y) {
        // Each pixel of the 6 x 5 back buffer is drawn as its own 1 x 1 rectangle.
        for (uint32_t x = 0; x < 6; ++x) c.Rect(x, y, x + 1.0f, y + 1.0f, Pattern(x, y));
    }
    std::shared_ptr<IDirect3DSurface9> rt;
    ASSERT_EQ(c.Device().GetRenderTarget(0, &rt), D3D_OK);
    struct Case {
        int32_t dx, dy, w, h, sx, sy;
    };
    // Destinations and sources run off every side. {0,0,4,3,-2,-1} leaves columns 0..1 and row 0
    // black. {0,0,0,3,...} copies nothing. {0,0,2147483647,3,1,0} uses a width at the int32 limit.
    const Case cases[] = {
        {0, 0, 4, 3, 0, 0},  {0, 0, 4, 3, 4, 3},          {0, 0, 4, 3, -2, -1},
        {1, 1, 4, 3, 0, 0},  {-1, -2, 4, 5, 1, 1},        {0, 0, 100, 100, 2, 2},
        {0, 0, 0, 3, 0, 0},  {2, 0, 4, 3, 5, 0},          {0, 0, 4, 3, 6, 0},
        {0, 0, 4, 3, -4, 0}, {0, 0, 2147483647, 3, 1, 0},
    };
    for (const Case& k : cases) {
        std::shared_ptr<IDirect3DSurface9> off;
        ASSERT_EQ(
            c.Device().CreateOffscreenPlainSurface(4, 3, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &off),
            D3D_OK);
        HDC from = nullptr, to = nullptr;
        // Both surfaces hand out device contexts for BitBlt. These are released before the
        // off-screen surface is locked, because a surface with its context out refuses LockRect.
        ASSERT_EQ(rt->GetDC(&from), D3D_OK);
        ASSERT_EQ(off->GetDC(&to), D3D_OK);
        // BitBlt returns true even when clipping leaves nothing to copy, as in the zero-width and
        // far-out cases.
        EXPECT_TRUE(BitBlt(to, k.dx, k.dy, k.w, k.h, from, k.sx, k.sy));
        ASSERT_EQ(off->ReleaseDC(to), D3D_OK);
        ASSERT_EQ(rt->ReleaseDC(from), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(off->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        ASSERT_GE(locked.Pitch, 16);
        for (int32_t y = 0; y < 3; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch);
            for (int32_t x = 0; x < 4; ++x) {
                // The pixel came from the back buffer when it lies in the copied block and
                // its source lies in the back buffer; else it keeps the surface's opaque black.
                const int64_t bx = int64_t{x} - k.dx, by = int64_t{y} - k.dy;
                const int64_t srcX = k.sx + bx, srcY = k.sy + by;
                const bool copied = bx >= 0 && bx < k.w && by >= 0 && by < k.h && srcX >= 0 &&
                                    srcX < 6 && srcY >= 0 && srcY < 5;
                const uint32_t want =
                    copied ? Pattern(static_cast<uint32_t>(srcX), static_cast<uint32_t>(srcY))
                           : 0xFF000000u;
                // The top byte is forced to FF before comparing, so the result does not depend on
                // the alpha the copy writes.
                EXPECT_EQ(row[x] | 0xFF000000u, want)
                    << "case " << k.dx << "," << k.dy << "," << k.w << "," << k.h << "," << k.sx
                    << "," << k.sy << " at " << x << "," << y;
            }
        }
        ASSERT_EQ(off->UnlockRect(), D3D_OK);
    }
}

TEST(DeviceApi, DeviceContextsFollowTheirRules) {
    Canvas c(4, 4);
    std::shared_ptr<IDirect3DSurface9> off;
    ASSERT_EQ(
        c.Device().CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &off),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(off->LockRect(&locked, nullptr, 0), D3D_OK);
    // A new plain surface starts as opaque black, whereas textures start at zero.
    EXPECT_EQ(*static_cast<const uint32_t*>(locked.pBits), 0xFF000000u);
    HDC dc = nullptr;
    EXPECT_EQ(off->GetDC(&dc), D3DERR_INVALIDCALL);  // locked
    ASSERT_EQ(off->UnlockRect(), D3D_OK);
    ASSERT_EQ(off->GetDC(&dc), D3D_OK);
    HDC second = nullptr;
    // Only one device context can be out at a time, and locking while it is out fails too.
    EXPECT_EQ(off->GetDC(&second), D3DERR_INVALIDCALL);
    EXPECT_EQ(off->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    // A null source context makes the copy fail.
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0));
    ASSERT_EQ(off->ReleaseDC(dc), D3D_OK);
    // Once released, the handle is no longer valid, so both BitBlt and a second ReleaseDC fail.
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0));  // released
    EXPECT_EQ(off->ReleaseDC(dc), D3DERR_INVALIDCALL);
    // Plain surfaces take the system-memory pool, and the managed pool is refused.
    EXPECT_EQ(c.Device().CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &off),
              D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace glyphgrid::softdevice::testing
