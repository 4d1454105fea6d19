#include "gfx/backends.h"

namespace glyphgrid {

// The OpenGL and Direct3D 7 back ends do not exist on this platform yet; until they do, their
// accessors answer as an unusable back end would, and the Direct3D 9 back end is used.

std::shared_ptr<TGraphicsDriver> GetGLGraphicsDriver() {
    return nullptr;
}

std::shared_ptr<TDrawDriver> GetGLDrawDriver() {
    return nullptr;
}

std::shared_ptr<TGraphicsDriver> GetD3D7GraphicsDriver() {
    return nullptr;
}

std::shared_ptr<TDrawDriver> GetD3D7DrawDriver() {
    return nullptr;
}

}  // namespace glyphgrid
