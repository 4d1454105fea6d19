/*
 * Emulates the Direct3D 9 interface in memory. SoftwareDirect3D offers one default HAL adapter
 * with fixed X8R8G8B8 modes and makes SoftwareDevice objects once the present parameters pass the
 * shared check. The device keeps render, texture-stage and sampler state in plain arrays reset to
 * Direct3D defaults on creation and Reset. It draws into a MemorySurface back buffer by combining
 * world, view and projection into one matrix and passing vertices through GeometryPipeline to a
 * Rasterizer feeding a PixelPipeline built from stage 0 and sampler 0. Device loss is set only
 * through SimulateDeviceLoss: lost for a given number of TestCooperativeLevel calls, then waiting
 * for Reset.
 */
#include "gfx/softdevice/device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "gfx/softdevice/geometry.h"
#include "gfx/softdevice/pixel_pipeline.h"
#include "gfx/softdevice/rasterizer.h"
#include "gfx/softdevice/surface.h"
#include "gfx/softdevice/texture.h"

namespace glyphgrid::softdevice {

namespace {

// Sizes of the state arrays below; the Set calls reject any index at or past them with
// D3DERR_INVALIDCALL.
constexpr uint32_t kRenderStateCount = 256;
constexpr uint32_t kStageCount = 8;
constexpr uint32_t kStageStateCount = 33;
constexpr uint32_t kSamplerCount = 16;
constexpr uint32_t kSamplerStateCount = 14;
constexpr uint32_t kTextureFactorState = 60;  // D3DRS_TEXTUREFACTOR
constexpr uint32_t kTexCoordIndexState = 11;  // D3DTSS_TEXCOORDINDEX
constexpr uint32_t kAddressW = 3;             // D3DSAMP_ADDRESSW
constexpr uint32_t kCurrentArg = 1;           // D3DTA_CURRENT

// The only modes GetAdapterModeCount and EnumAdapterModes report; device creation does not require
// the back buffer to match one of them.
constexpr D3DDISPLAYMODE kModes[] = {
    {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},
    {1024, 768, 60, D3DFMT_X8R8G8B8},  {1280, 720, 60, D3DFMT_X8R8G8B8},
    {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
};

// The starting and reset value of the world, view and projection transforms.
constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Checks present parameters the way device creation and Reset do and returns the back
// buffer format they mean (a windowed D3DFMT_UNKNOWN takes the display's X8R8G8B8).
HRESULT CheckPresentParameters(const D3DPRESENT_PARAMETERS& p, D3DFORMAT* format) {
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > kMaxSurfaceSize ||
        p.BackBufferHeight > kMaxSurfaceSize) {
        return D3DERR_INVALIDCALL;
    }
    D3DFORMAT f = p.BackBufferFormat;
    if (f == D3DFMT_UNKNOWN && p.Windowed) f = D3DFMT_X8R8G8B8;
    if (f != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    // The copy swap effect allows at most one back buffer; every effect allows at most three.
    if (p.BackBufferCount > 1 && p.SwapEffect == D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount > 3) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) {
        return D3DERR_INVALIDCALL;
    }
    if (p.MultiSampleType != 0) return D3DERR_INVALIDCALL;
    // There are no depth buffers.
    if (p.EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;
    const uint32_t interval = p.PresentationInterval;
    const bool basic = interval == D3DPRESENT_INTERVAL_DEFAULT ||
                       interval == D3DPRESENT_INTERVAL_ONE ||
                       interval == D3DPRESENT_INTERVAL_IMMEDIATE;
    // Intervals of two to four vertical retraces exist only in full screen.
    if (!basic && (p.Windowed || interval > 4)) return D3DERR_INVALIDCALL;
    *format = f;
    return D3D_OK;
}

// Every sheet paints its area of the back buffer before reading it back, so a worker process
// forked to draw sheets need not share the run's back buffer page by page.
constexpr bool kZeroInForks = true;

// Drawing is accepted only between BeginScene and EndScene, while Clear and Present work outside a
// scene; every drawing call works on the one back buffer.
class SoftwareDevice final : public IDirect3DDevice9 {
  public:
    SoftwareDevice(PresentTarget* focusWindow, const D3DPRESENT_PARAMETERS& params,
                   D3DFORMAT format)
        : focusWindow_(focusWindow), params_(params) {
        // The back buffer starts opaque black. It is made before ResetState, which sizes the
        // viewport and scissor from it.
        backBuffer_ = std::make_shared<MemorySurface>(
            params.BackBufferWidth, params.BackBufferHeight, format,
            (params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, 0xFF000000u, kZeroInForks);
        ResetState();
    }

    // SimulateLoss(2) gives DEVICELOST twice, the second call moving to kNotReset; every call
    // after gives DEVICENOTRESET until a Reset succeeds. SimulateLoss(0) goes straight to
    // kNotReset.
    HRESULT TestCooperativeLevel() override {
        switch (loss_) {
            case Loss::kNone:
                return D3D_OK;
            case Loss::kLost:
                if (lostChecks_ > 0) --lostChecks_;
                if (lostChecks_ == 0) loss_ = Loss::kNotReset;
                return D3DERR_DEVICELOST;
            case Loss::kNotReset:
                return D3DERR_DEVICENOTRESET;
        }
        return D3D_OK;
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
        if (params == nullptr) return D3DERR_INVALIDCALL;
        // A caller must poll TestCooperativeLevel until DEVICENOTRESET before Reset can succeed.
        if (loss_ == Loss::kLost) return D3DERR_DEVICELOST;
        D3DFORMAT format;
        if (const HRESULT hr = CheckPresentParameters(*params, &format); FAILED(hr)) return hr;
        const bool lockable = (params->Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
        // The surface is rebuilt only when the size or lockability changes; a reset keeping both
        // keeps the back buffer and its pixels.
        if (params->BackBufferWidth != backBuffer_->Width() ||
            params->BackBufferHeight != backBuffer_->Height() ||
            lockable != ((params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0)) {
            // A new swap chain; the back buffer's pixels carry over where the two overlap,
            // the rest starts opaque black.
            std::shared_ptr<MemorySurface> made;
            try {
                made = std::make_shared<MemorySurface>(params->BackBufferWidth,
                                                       params->BackBufferHeight, format, lockable,
                                                       0xFF000000u, kZeroInForks);
            } catch (const std::bad_alloc&) {
                // Running out of memory leaves the old back buffer, parameters and state
                // untouched.
                return D3DERR_OUTOFVIDEOMEMORY;
            }
            // Shrinking 800 x 600 to 640 x 480 copies the top-left 640 x 480; growing copies all
            // 800 x 600 and leaves the rest black. Each row steps by its own surface's pitch,
            // since the two may differ.
            const uint32_t w = std::min(made->Width(), backBuffer_->Width());
            const uint32_t h = std::min(made->Height(), backBuffer_->Height());
            for (uint32_t y = 0; y < h; ++y) {
                std::memcpy(
                    made->Bits() + static_cast<size_t>(y) * made->PitchWords(),
                    backBuffer_->Bits() + static_cast<size_t>(y) * backBuffer_->PitchWords(),
                    w * sizeof(uint32_t));
            }
            backBuffer_ = std::move(made);
        }
        // Stored only after the comparison above, which needs the old flags.
        params_ = *params;
        loss_ = Loss::kNone;
        ResetState();
        return D3D_OK;
    }

    HRESULT Present(const RECT* source, const RECT* /*dest*/, PresentTarget* window,
                    const void* /*dirtyRegion*/) override {
        if (loss_ != Loss::kNone) return D3DERR_DEVICELOST;
        RECT r{0, 0, static_cast<int32_t>(backBuffer_->Width()),
               static_cast<int32_t>(backBuffer_->Height())};
        // The source is clipped to the back buffer: (700, 0, 900, 100) on a 640-wide buffer
        // becomes left 700, right 640 and is rejected. The destination rectangle and dirty region
        // are ignored.
        if (source != nullptr) {
            r.left = std::max(r.left, source->left);
            r.top = std::max(r.top, source->top);
            r.right = std::min(r.right, source->right);
            r.bottom = std::min(r.bottom, source->bottom);
            if (r.left >= r.right || r.top >= r.bottom) return D3DERR_INVALIDCALL;
        }
        // There is no vertical retrace to wait for, so every interval presents at once; the
        // copy swap effect leaves the back buffer as it was, and the other effects, whose
        // back buffer contents are undefined afterwards, do the same.
        PresentTarget* target = window != nullptr ? window : DeviceWindow();
        // An explicit window comes before hDeviceWindow, which comes before the focus window; with
        // none of them, Present shows nothing and still succeeds.
        if (target != nullptr) {
            // A target that shows nothing gets no pixels: reading the back buffer for it would
            // write a fill still pending (see PixelBlock) for nothing.
            const uint32_t* first =
                target->ShowsPixels()
                    ? backBuffer_->Bits() +
                          static_cast<size_t>(r.top) * backBuffer_->PitchWords() + r.left
                    : nullptr;
            // The pitch is passed in bytes, four per pixel word.
            target->ShowFrame(first, backBuffer_->PitchWords() * 4, r.right - r.left,
                              r.bottom - r.top);
        }
        return D3D_OK;
    }

    HRESULT BeginScene() override {
        if (inScene_) return D3DERR_INVALIDCALL;
        inScene_ = true;
        return D3D_OK;
    }

    HRESULT EndScene() override {
        if (!inScene_) return D3DERR_INVALIDCALL;
        inScene_ = false;
        return D3D_OK;
    }

    HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t color, float /*z*/,
                  uint32_t /*stencil*/) override {
        if ((flags & ~D3DCLEAR_TARGET) != 0) return D3DERR_INVALIDCALL;  // no depth, stencil
        if (count > 0 && rects == nullptr) return D3DERR_INVALIDCALL;
        // Argument checks run first, so a bad call fails even while lost; a lost device, or flags
        // of 0, then succeed without drawing.
        if (loss_ != Loss::kNone || flags == 0) return D3D_OK;
        // The colour's alpha is dropped and forced to opaque: 0x00112233 clears to 0xFF112233.
        const uint32_t value = 0xFF000000u | (color & 0xFFFFFFu);
        const RenderTarget bounds = ClipBounds();
        // Only a whole-area clear whose clip area is the entire surface takes the deferred SetAll
        // path; any rectangle list, scissor or smaller viewport writes pixels now.
        if (count == 0 && bounds.clipLeft == 0 && bounds.clipTop == 0 &&
            bounds.clipRight == static_cast<int32_t>(backBuffer_->Width()) &&
            bounds.clipBottom == static_cast<int32_t>(backBuffer_->Height())) {
            // The whole surface: written when it is next drawn on or read.
            backBuffer_->SetAll(value);
            return D3D_OK;
        }
        const RenderTarget area = ClipArea();
        // Each rectangle is cut to the clip area, so one lying outside it writes nothing; the left
        // < right test skips rows of an empty width.
        const auto fill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
            left = std::max(left, area.clipLeft);
            top = std::max(top, area.clipTop);
            right = std::min(right, area.clipRight);
            bottom = std::min(bottom, area.clipBottom);
            for (int32_t y = top; y < bottom && left < right; ++y) {
                uint32_t* row = area.pixels + static_cast<ptrdiff_t>(y) * area.pitchWords;
                std::fill(row + left, row + right, value);
            }
        };
        if (count == 0) {
            fill(area.clipLeft, area.clipTop, area.clipRight, area.clipBottom);
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                fill(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
            }
        }
        return D3D_OK;
    }

    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
        if (viewport == nullptr) return D3DERR_INVALIDCALL;
        // The sums are formed in 64 bits so that X plus Width cannot wrap past 2^32 and slip
        // through the check.
        const uint64_t right = uint64_t{viewport->X} + viewport->Width;
        const uint64_t bottom = uint64_t{viewport->Y} + viewport->Height;
        if (right > backBuffer_->Width() || bottom > backBuffer_->Height()) {
            return D3DERR_INVALIDCALL;
        }
        viewport_ = *viewport;
        return D3D_OK;
    }

    HRESULT SetScissorRect(const RECT* rect) override {
        if (rect == nullptr) return D3DERR_INVALIDCALL;
        // Stored as given; ClipBounds clamps it to the buffer when the scissor test is on.
        scissor_ = *rect;
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override {
        if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
        // Any value is stored; it takes effect only for the states ClipBounds and DrawVertices
        // read.
        renderStates_[state] = value;
        return D3D_OK;
    }

    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                 uint32_t value) override {
        if (stage >= kStageCount || type >= kStageStateCount) return D3DERR_INVALIDCALL;
        stageStates_[stage][type] = value;
        return D3D_OK;
    }

    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override {
        if (sampler >= kSamplerCount || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
        samplerStates_[sampler][type] = value;
        return D3D_OK;
    }

    HRESULT SetTexture(uint32_t stage, const std::shared_ptr<IDirect3DTexture9>& tex) override {
        if (stage >= kStageCount) return D3DERR_INVALIDCALL;
        if (tex == nullptr) {
            textures_[stage].reset();
            return D3D_OK;
        }
        // Only this module's MemoryTexture is accepted; any other implementation of the interface
        // gives INVALIDCALL. Drawing samples only stage 0's texture.
        auto texture = std::dynamic_pointer_cast<MemoryTexture>(tex);
        if (texture == nullptr) return D3DERR_INVALIDCALL;
        textures_[stage] = std::move(texture);
        return D3D_OK;
    }

    HRESULT SetFVF(uint32_t fvf) override {
        // Unchecked here; DrawPrimitiveUP rejects a format DescribeVertexFormat cannot describe.
        fvf_ = fvf;
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const float* matrix) override {
        if (matrix == nullptr) return D3DERR_INVALIDCALL;
        std::array<float, 16>* target = nullptr;
        switch (state) {
            case D3DTS_WORLD:
                target = &world_;
                break;
            case D3DTS_VIEW:
                target = &view_;
                break;
            case D3DTS_PROJECTION:
                target = &projection_;
                break;
            default:
                return D3DERR_INVALIDCALL;
        }
        // Sixteen floats in the order the product in DrawVertices indexes them, row by row;
        // transform types other than world, view and projection are rejected.
        std::copy(matrix, matrix + 16, target->begin());
        return D3D_OK;
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override {
        if (!inScene_ || vertices == nullptr) return D3DERR_INVALIDCALL;
        if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
        VertexLayout layout;
        // A stride larger than the vertex is allowed, so vertices may carry extra trailing data.
        if (!DescribeVertexFormat(fvf_, &layout) || stride < layout.size) {
            return D3DERR_INVALIDCALL;
        }
        // Texture coordinates other than the first set are not offered.
        if (stageStates_[0][kTexCoordIndexState] != 0) return D3DERR_INVALIDCALL;
        // A lost device accepts drawing and draws nothing.
        if (loss_ != Loss::kNone || primitiveCount == 0) return D3D_OK;
        try {
            DrawVertices(type, primitiveCount, vertices, stride, layout);
        } catch (const std::bad_alloc&) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return D3D_OK;
    }

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool,
                          std::shared_ptr<IDirect3DTexture9>* texture) override {
        // Only managed A8R8G8B8 textures without usage flags; sizes and level counts are checked
        // by MemoryTexture::Create.
        if (usage != 0 || format != D3DFMT_A8R8G8B8 || pool != D3DPOOL_MANAGED) {
            return D3DERR_INVALIDCALL;
        }
        return MemoryTexture::Create(width, height, levels, texture);
    }

    HRESULT GetRenderTarget(uint32_t index, std::shared_ptr<IDirect3DSurface9>* surface) override {
        if (index != 0 || surface == nullptr) return D3DERR_INVALIDCALL;
        *surface = backBuffer_;
        return D3D_OK;
    }

    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                        D3DPOOL pool,
                                        std::shared_ptr<IDirect3DSurface9>* surface) override {
        if (surface == nullptr || width == 0 || height == 0 || width > kMaxSurfaceSize ||
            height > kMaxSurfaceSize) {
            return D3DERR_INVALIDCALL;
        }
        if ((format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8) ||
            (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_DEFAULT)) {
            return D3DERR_INVALIDCALL;
        }
        try {
            // Hardware leaves a new surface undefined; opaque black makes it deterministic.
            *surface = std::make_shared<MemorySurface>(width, height, format, true, 0xFF000000u);
        } catch (const std::bad_alloc&) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return D3D_OK;
    }

    void SimulateLoss(uint32_t lostChecks) {
        loss_ = lostChecks == 0 ? Loss::kNotReset : Loss::kLost;
        lostChecks_ = lostChecks;
    }

    void UseGeneralPath(bool general) { generalPathOnly_ = general; }

  private:
    enum class Loss { kNone, kLost, kNotReset };

    // hDeviceWindow from the last accepted parameters, else the focus window given at creation.
    PresentTarget* DeviceWindow() const {
        return params_.hDeviceWindow != nullptr ? params_.hDeviceWindow : focusWindow_;
    }

    // Direct3D returns every state to its default when the device is made or reset.
    void ResetState() {
        renderStates_.fill(0);
        renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
        renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
        renderStates_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
        renderStates_[D3DRS_LIGHTING] = 1;
        renderStates_[kTextureFactorState] = 0xFFFFFFFFu;
        for (uint32_t stage = 0; stage < kStageCount; ++stage) {
            auto& s = stageStates_[stage];
            s.fill(0);
            // Stage 0 modulates the texture by the current colour and takes alpha from the
            // texture; stages 1 to 7 are disabled. Each stage's coordinate index starts as its own
            // number, so stage 0 uses set 0.
            s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            s[D3DTSS_COLORARG2] = kCurrentArg;
            s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            s[D3DTSS_ALPHAARG2] = kCurrentArg;
            s[kTexCoordIndexState] = stage;
        }
        for (auto& s : samplerStates_) {
            s.fill(0);
            s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
            s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
            s[kAddressW] = D3DTADDRESS_WRAP;
            s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
            s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
            s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        }
        for (auto& t : textures_) t.reset();
        fvf_ = 0;
        world_ = view_ = projection_ = kIdentity;
        // Viewport and scissor cover the whole back buffer, so after creation or Reset the clip
        // area is the full surface.
        viewport_ = {0, 0, backBuffer_->Width(), backBuffer_->Height(), 0.0f, 1.0f};
        scissor_ = {0, 0, static_cast<int32_t>(backBuffer_->Width()),
                    static_cast<int32_t>(backBuffer_->Height())};
        inScene_ = false;
    }

    // The pixels drawing may touch: the viewport, cut by the scissor rectangle when the
    // scissor test is on.
    RenderTarget ClipArea() const {
        RenderTarget t = ClipBounds();
        // Asking for Bits() writes any pending SetAll fill, so only code about to touch pixels
        // should use this instead of ClipBounds.
        t.pixels = backBuffer_->Bits();
        t.pitchWords = backBuffer_->PitchWords();
        return t;
    }

    // The clip rectangle of ClipArea, without the pixels (which asking for would write a
    // pending fill).
    RenderTarget ClipBounds() const {
        RenderTarget t;
        // Viewport (100, 50, 200, 100) with scissor (0, 0, 150, 400) enabled gives columns 100 to
        // 150 and rows 50 to 150; the final clamps keep a scissor reaching past the buffer inside
        // it.
        t.clipLeft = static_cast<int32_t>(viewport_.X);
        t.clipTop = static_cast<int32_t>(viewport_.Y);
        t.clipRight = static_cast<int32_t>(viewport_.X + viewport_.Width);
        t.clipBottom = static_cast<int32_t>(viewport_.Y + viewport_.Height);
        if (renderStates_[D3DRS_SCISSORTESTENABLE] != 0) {
            t.clipLeft = std::max(t.clipLeft, scissor_.left);
            t.clipTop = std::max(t.clipTop, scissor_.top);
            t.clipRight = std::min(t.clipRight, scissor_.right);
            t.clipBottom = std::min(t.clipBottom, scissor_.bottom);
        }
        t.clipLeft = std::max(t.clipLeft, 0);
        t.clipTop = std::max(t.clipTop, 0);
        t.clipRight = std::min(t.clipRight, static_cast<int32_t>(backBuffer_->Width()));
        t.clipBottom = std::min(t.clipBottom, static_cast<int32_t>(backBuffer_->Height()));
        return t;
    }

    void DrawVertices(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices, uint32_t stride,
                      const VertexLayout& layout) {
        const RenderTarget target = ClipArea();
        // An empty clip area draws nothing, before any state is gathered or matrix multiplied.
        if (target.clipLeft >= target.clipRight || target.clipTop >= target.clipBottom) return;

        // Only stage 0 and sampler 0 feed the pixel pipeline; state set on other stages and
        // samplers is stored but not drawn with.
        const auto& stage = stageStates_[0];
        const auto& sampler = samplerStates_[0];
        PixelState ps;
        ps.colorOp = stage[D3DTSS_COLOROP];
        ps.colorArg1 = stage[D3DTSS_COLORARG1];
        ps.colorArg2 = stage[D3DTSS_COLORARG2];
        ps.alphaOp = stage[D3DTSS_ALPHAOP];
        ps.alphaArg1 = stage[D3DTSS_ALPHAARG1];
        ps.alphaArg2 = stage[D3DTSS_ALPHAARG2];
        ps.textureFactor = renderStates_[kTextureFactorState];
        ps.texture = textures_[0].get();
        ps.magFilter = sampler[D3DSAMP_MAGFILTER];
        ps.minFilter = sampler[D3DSAMP_MINFILTER];
        ps.mipFilter = sampler[D3DSAMP_MIPFILTER];
        ps.addressU = sampler[D3DSAMP_ADDRESSU];
        ps.addressV = sampler[D3DSAMP_ADDRESSV];
        ps.alphaTest = renderStates_[D3DRS_ALPHATESTENABLE] != 0;
        ps.alphaFunc = renderStates_[D3DRS_ALPHAFUNC];
        ps.alphaRef = renderStates_[D3DRS_ALPHAREF];
        ps.blend = renderStates_[D3DRS_ALPHABLENDENABLE] != 0;
        ps.srcBlend = renderStates_[D3DRS_SRCBLEND];
        ps.destBlend = renderStates_[D3DRS_DESTBLEND];
        ps.generalPathOnly = generalPathOnly_;

        GeometryState gs;
        // world x view x projection, in double so that the product adds no error of its own.
        double wv[16];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                // Entry (r, c) is row r of world times column c of view; the next loop multiplies
                // that by projection the same way.
                for (int k = 0; k < 4; ++k) s += double{world_[r * 4 + k]} * view_[k * 4 + c];
                wv[r * 4 + c] = s;
            }
        }
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += wv[r * 4 + k] * projection_[k * 4 + c];
                gs.matrix[r * 4 + c] = s;
            }
        }
        gs.viewport = viewport_;
        gs.lighting = renderStates_[D3DRS_LIGHTING] != 0;

        PixelPipeline pixels(ps);
        // A fresh pipeline and rasterizer per call hold this call's state; cull mode is the only
        // render state passed to the rasterizer directly.
        Rasterizer rasterizer(target, pixels, renderStates_[D3DRS_CULLMODE]);
        geometry_.Draw(type, count, vertices, stride, layout, gs, rasterizer);
    }

    PresentTarget* focusWindow_;
    D3DPRESENT_PARAMETERS params_;
    std::shared_ptr<MemorySurface> backBuffer_;
    // Indexed by the raw state number, so enum values and the named constants above serve directly
    // as indices.
    std::array<uint32_t, kRenderStateCount> renderStates_{};
    std::array<std::array<uint32_t, kStageStateCount>, kStageCount> stageStates_{};
    std::array<std::array<uint32_t, kSamplerStateCount>, kSamplerCount> samplerStates_{};
    std::array<std::shared_ptr<MemoryTexture>, kStageCount> textures_;
    uint32_t fvf_ = 0;
    std::array<float, 16> world_ = kIdentity;
    std::array<float, 16> view_ = kIdentity;
    std::array<float, 16> projection_ = kIdentity;
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    bool inScene_ = false;
    Loss loss_ = Loss::kNone;
    // TestCooperativeLevel calls left while kLost.
    uint32_t lostChecks_ = 0;
    bool generalPathOnly_ = false;
    GeometryPipeline geometry_;
};

class SoftwareDirect3D final : public IDirect3D9 {
  public:
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        // Only the default adapter exists, and only as a HAL device.
        if (adapter != D3DADAPTER_DEFAULT || caps == nullptr) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        *caps = {D3DDEVTYPE_HAL, 0, kMaxTextureSize, kMaxTextureSize};
        return D3D_OK;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override {
        // Modes exist only for X8R8G8B8; any other format counts 0, which also makes
        // EnumAdapterModes reject it.
        if (adapter != D3DADAPTER_DEFAULT || format != D3DFMT_X8R8G8B8) return 0;
        return static_cast<uint32_t>(std::size(kModes));
    }

    HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode,
                             D3DDISPLAYMODE* result) override {
        if (result == nullptr || mode >= GetAdapterModeCount(adapter, format)) {
            return D3DERR_INVALIDCALL;
        }
        *result = kModes[mode];
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                              uint32_t usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override {
        if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL || adapterFormat != D3DFMT_X8R8G8B8 || usage != 0) {
            return D3DERR_NOTAVAILABLE;
        }
        // Textures only as A8R8G8B8, surfaces as X8R8G8B8 or A8R8G8B8, matching what CreateTexture
        // and CreateOffscreenPlainSurface accept.
        const bool texture = resourceType == D3DRTYPE_TEXTURE && checkFormat == D3DFMT_A8R8G8B8;
        const bool surface = resourceType == D3DRTYPE_SURFACE &&
                             (checkFormat == D3DFMT_X8R8G8B8 || checkFormat == D3DFMT_A8R8G8B8);
        return texture || surface ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, PresentTarget* focusWindow,
                         uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                         std::shared_ptr<IDirect3DDevice9>* device) override {
        if (adapter != D3DADAPTER_DEFAULT || params == nullptr || device == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        // Exactly one kind of vertex processing, and a pure device only with hardware
        // vertex processing, as Direct3D demands.
        const uint32_t processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                     D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                     D3DCREATE_MIXED_VERTEXPROCESSING);
        // SOFTWARE | HARDWARE masks to two bits, matches none of the three single values and is
        // rejected, as is no bit at all.
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
            return D3DERR_INVALIDCALL;
        }
        if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
            processing != D3DCREATE_HARDWARE_VERTEXPROCESSING) {
            return D3DERR_INVALIDCALL;
        }
        D3DFORMAT format;
        // The same check Reset makes, so creation and reset accept the same parameters.
        if (const HRESULT hr = CheckPresentParameters(*params, &format); FAILED(hr)) return hr;
        try {
            *device = std::make_shared<SoftwareDevice>(focusWindow, *params, format);
        } catch (const std::bad_alloc&) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return D3D_OK;
    }
};

}  // namespace

std::shared_ptr<IDirect3D9> Direct3DCreate9(uint32_t sdkVersion) {
    // Any other SDK version gives null.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return std::make_shared<SoftwareDirect3D>();
}

bool SimulateDeviceLoss(IDirect3DDevice9* device, uint32_t lostChecks) {
    auto* software = dynamic_cast<SoftwareDevice*>(device);
    // A device not made here gives false and is left unchanged.
    if (software == nullptr) return false;
    software->SimulateLoss(lostChecks);
    return true;
}

bool UseGeneralPixelPath(IDirect3DDevice9* device, bool general) {
    auto* software = dynamic_cast<SoftwareDevice*>(device);
    if (software == nullptr) return false;
    // Every later draw on this device builds its PixelPipeline with generalPathOnly set to this
    // value.
    software->UseGeneralPath(general);
    return true;
}

}  // namespace glyphgrid::softdevice
