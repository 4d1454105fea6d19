// Presenting a finished sheet on the drawing surface.
#pragma once

#include "gfx/graphics.h"
#include "gfx/window.h"

namespace glyphgrid {

/// Presents the back buffer once a sheet's files are written. In a window the sheets are paced
/// to at most 60 a second, so that each can be seen; without a display the back buffer lives in
/// memory and presenting shows nothing, so a wait for the next frame time would only make the
/// run slower: it presents at once.
inline void PresentSheet() {
    Flip(DisplayAvailable() ? -1 : 0);
}

}  // namespace glyphgrid
