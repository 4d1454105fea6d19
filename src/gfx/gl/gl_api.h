// The OpenGL functions the OpenGL back end calls, looked up at run time from the context's
// library (EGL's or SDL's), and the headless EGL context. Nothing here is linked: the OpenGL
// libraries are opened only when the back end opens a context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

namespace glyphgrid::gl {

// The functions of OpenGL 1.1 the back end uses, then those of frame-buffer objects.
#define GLYPHGRID_GL_FUNCTIONS(X)                                  \
    X(glAlphaFunc, decltype(&::glAlphaFunc))                       \
    X(glBegin, decltype(&::glBegin))                               \
    X(glBindTexture, decltype(&::glBindTexture))                   \
    X(glBlendFunc, decltype(&::glBlendFunc))                       \
    X(glClear, decltype(&::glClear))                               \
    X(glClearColor, decltype(&::glClearColor))                     \
    X(glColor4ub, decltype(&::glColor4ub))                         \
    X(glDeleteTextures, decltype(&::glDeleteTextures))             \
    X(glDisable, decltype(&::glDisable))                           \
    X(glEnable, decltype(&::glEnable))                             \
    X(glEnd, decltype(&::glEnd))                                   \
    X(glFinish, decltype(&::glFinish))                             \
    X(glFlush, decltype(&::glFlush))                               \
    X(glGenTextures, decltype(&::glGenTextures))                   \
    X(glGetError, decltype(&::glGetError))                         \
    X(glGetIntegerv, decltype(&::glGetIntegerv))                   \
    X(glGetString, decltype(&::glGetString))                       \
    X(glLoadIdentity, decltype(&::glLoadIdentity))                 \
    X(glMatrixMode, decltype(&::glMatrixMode))                     \
    X(glOrtho, decltype(&::glOrtho))                               \
    X(glPixelStorei, decltype(&::glPixelStorei))                   \
    X(glReadPixels, decltype(&::glReadPixels))                     \
    X(glScissor, decltype(&::glScissor))                           \
    X(glTexCoord2f, decltype(&::glTexCoord2f))                     \
    X(glTexEnvi, decltype(&::glTexEnvi))                           \
    X(glTexImage2D, decltype(&::glTexImage2D))                     \
    X(glTexParameteri, decltype(&::glTexParameteri))               \
    X(glVertex2f, decltype(&::glVertex2f))                         \
    X(glViewport, decltype(&::glViewport))                         \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                 \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)               \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                 \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)   \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)           \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)         \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                 \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)               \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)

/// The OpenGL functions of a context.
struct Api {
#define GLYPHGRID_GL_POINTER(name, type) type name = nullptr;
    GLYPHGRID_GL_FUNCTIONS(GLYPHGRID_GL_POINTER)
#undef GLYPHGRID_GL_POINTER

    /// Looks every function up with `lookup`; false when one is missing.
    bool Load(void* (*lookup)(const char* name, const void* user), const void* user);
};

/// A headless OpenGL compatibility context on EGL's surfaceless platform, current on this
/// thread while it lives. Releases the context and the display when destroyed.
class EglContext {
  public:
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    /// Opens libEGL, the surfaceless display and a compatibility context, and makes it
    /// current; null (with the reason in `why`) when any step fails.
    static std::unique_ptr<EglContext> Open(std::string& why);
    /// An OpenGL function of the context, or null.
    void* ProcAddress(const char* name) const;
    /// Makes the context current again (another context may have been made current).
    bool MakeCurrent() const;

  private:
    struct Impl;
    explicit EglContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace glyphgrid::gl
