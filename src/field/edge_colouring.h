// Edge colouring: which of the three channels each edge of a shape is drawn into, so that the
// two edges of every sharp corner share exactly one channel and the corner survives as the
// median of the channels.
#pragma once

#include <cstdint>

#include "field/shape.h"

namespace glyphgrid::field {

/// The angle (radians) below which two edges meeting at a point count as a smooth join
/// rather than a corner: the meeting directions turning by more than pi minus this is a corner.
constexpr double kDefaultCornerAngle = 3.0;

/// Colours every edge of the shape. A contour without corners is white (every channel); one
/// with a single corner is split into three runs of colours around it (edges split in thirds
/// when it has fewer than three); one with several corners switches colour at each corner,
/// cycling through cyan, magenta and yellow so that neighbours always share one channel and
/// the last run differs from the first. seed varies the colour choice; 0 is the default.
void ColourEdges(Shape& shape, double cornerAngle = kDefaultCornerAngle, uint64_t seed = 0);

}  // namespace glyphgrid::field
