// Accessors of the back ends that are not built on this platform yet; each reports its back
// end as unusable (null), so driver selection skips it.
#pragma once

#include <memory>

#include "gfx/draw_driver.h"
#include "gfx/graphics.h"

namespace glyphgrid {

/// The OpenGL graphics driver, or null when the back end is unusable.
std::shared_ptr<TGraphicsDriver> GetGLGraphicsDriver();
/// The OpenGL 2D driver, or null when the back end is unusable.
std::shared_ptr<TDrawDriver> GetGLDrawDriver();

}  // namespace glyphgrid
