// A blend mode set for the length of a scope.
#pragma once

#include <cstdint>

#include "gfx/draw.h"

namespace glyphgrid {

/// Sets a blend mode for the length of a scope and puts the previous one back, also when the
/// drawing raises (a sheet that runs out of memory leaves the next sheet the usual blend).
class BlendScope {
  public:
    explicit BlendScope(int32_t mode) : saved_(GetBlend()) { SetBlend(mode); }
    ~BlendScope() { SetBlend(saved_); }
    BlendScope(const BlendScope&) = delete;
    BlendScope& operator=(const BlendScope&) = delete;

  private:
    int32_t saved_;
};

}  // namespace glyphgrid
