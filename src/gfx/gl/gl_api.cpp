#include "gfx/gl/gl_api.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <string>

namespace glyphgrid::gl {

bool Api::Load(void* (*lookup)(const char* name, const void* user), const void* user) {
    bool complete = true;
#define GLYPHGRID_GL_LOOKUP(name, type)                 \
    name = reinterpret_cast<type>(lookup(#name, user)); \
    complete = complete && name != nullptr;
    GLYPHGRID_GL_FUNCTIONS(GLYPHGRID_GL_LOOKUP)
#undef GLYPHGRID_GL_LOOKUP
    return complete;
}

namespace {

#define GLYPHGRID_EGL_FUNCTIONS(X) \
    X(eglBindAPI)                  \
    X(eglChooseConfig)             \
    X(eglCreateContext)            \
    X(eglDestroyContext)           \
    X(eglGetError)                 \
    X(eglGetProcAddress)           \
    X(eglInitialize)               \
    X(eglMakeCurrent)              \
    X(eglQueryString)

struct EglApi {
#define GLYPHGRID_EGL_POINTER(name) decltype(&::name) name = nullptr;
    GLYPHGRID_EGL_FUNCTIONS(GLYPHGRID_EGL_POINTER)
#undef GLYPHGRID_EGL_POINTER
    PFNEGLGETPLATFORMDISPLAYEXTPROC eglGetPlatformDisplayEXT = nullptr;
};

// The EGL functions, or null when libEGL or one of its functions cannot be found. The
// library stays loaded for the rest of the process once opened.
const EglApi* LoadEgl() {
    static const EglApi* const api = []() -> const EglApi* {
        void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static EglApi loaded;
        bool complete = true;
#define GLYPHGRID_EGL_LOOKUP(name)                                            \
    loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && loaded.name != nullptr;
        GLYPHGRID_EGL_FUNCTIONS(GLYPHGRID_EGL_LOOKUP)
#undef GLYPHGRID_EGL_LOOKUP
        if (!complete) return nullptr;
        loaded.eglGetPlatformDisplayEXT = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            loaded.eglGetProcAddress("eglGetPlatformDisplayEXT"));
        return loaded.eglGetPlatformDisplayEXT ? &loaded : nullptr;
    }();
    return api;
}

}  // namespace

// The surfaceless display, initialised on first use and kept for the rest of the process,
// as the window layer keeps SDL's video: terminating it unloads Mesa's driver, which then
// leaves behind what it allocated, and the next context would load the driver again. Null
// (with the reason in `why`) when it cannot be initialised.
static EGLDisplay SurfacelessDisplay(const EglApi& egl, std::string& why) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    static bool tried = false;
    if (!tried) {
        tried = true;
        EGLDisplay made = egl.eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA,
                                                       EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (made != EGL_NO_DISPLAY && egl.eglInitialize(made, &major, &minor)) display = made;
    }
    if (display == EGL_NO_DISPLAY) why = "no EGL display on the surfaceless platform";
    return display;
}

struct EglContext::Impl {
    const EglApi* egl = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    ~Impl() {
        if (context == EGL_NO_CONTEXT) return;
        egl->eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl->eglDestroyContext(display, context);
    }
};

EglContext::EglContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

EglContext::~EglContext() = default;

std::unique_ptr<EglContext> EglContext::Open(std::string& why) {
    auto impl = std::make_unique<Impl>();
    impl->egl = LoadEgl();
    const EglApi* egl = impl->egl;
    if (!egl) {
        why = "libEGL.so.1 cannot be loaded";
        return nullptr;
    }
    impl->display = SurfacelessDisplay(*egl, why);
    if (impl->display == EGL_NO_DISPLAY) return nullptr;
    if (!egl->eglBindAPI(EGL_OPENGL_API)) {
        why = "EGL offers no OpenGL";
        return nullptr;
    }
    // No surface is ever made, so any surface type will do (the default asks for windows).
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!egl->eglChooseConfig(impl->display, configAttributes, &config, 1, &count) || count < 1) {
        why = "no EGL configuration for OpenGL";
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    impl->context = egl->eglCreateContext(impl->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (impl->context == EGL_NO_CONTEXT) {
        why = "no OpenGL compatibility context";
        return nullptr;
    }
    auto made = std::unique_ptr<EglContext>(new EglContext(std::move(impl)));
    if (!made->MakeCurrent()) {
        why = "the OpenGL context cannot be made current without a surface";
        return nullptr;
    }
    return made;
}

void* EglContext::ProcAddress(const char* name) const {
    return reinterpret_cast<void*>(impl_->egl->eglGetProcAddress(name));
}

bool EglContext::MakeCurrent() const {
    return impl_->egl->eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                                      impl_->context) == EGL_TRUE;
}

}  // namespace glyphgrid::gl
