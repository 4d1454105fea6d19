#include "gfx/backends.h"

namespace glyphgrid {

// The OpenGL back end does not exist on this platform yet; until it does, its accessors
// answer as an unusable back end would.

std::shared_ptr<TGraphicsDriver> GetGLGraphicsDriver() {
    return nullptr;
}

std::shared_ptr<TDrawDriver> GetGLDrawDriver() {
    return nullptr;
}

}  // namespace glyphgrid
