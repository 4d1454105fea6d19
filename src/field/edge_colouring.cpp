// Edge colouring by corners, the simple strategy of the multi-channel method: colours change
// only at corners, and two neighbouring colours always share exactly one channel.
#include "field/edge_colouring.h"

#include <cmath>
#include <vector>

namespace glyphgrid::field {

namespace {

// Where two edges meet at an angle sharper than the threshold: their unit directions point
// apart, or turn by more than the threshold's sine.
bool IsCorner(Vec2 a, Vec2 b, double crossThreshold) {
    return Dot(a, b) <= 0.0 || std::fabs(Cross(a, b)) > crossThreshold;
}

// The next colour of a contour's runs. From white it starts at cyan, magenta or yellow (the
// seed's choice); otherwise it rotates one or two channels on, so it always keeps exactly
// one channel of the colour before. A colour sharing a single channel with banned becomes the
// complement of that channel, which differs from both.
void SwitchColour(uint8_t& colour, uint64_t& seed, uint8_t banned = kBlack) {
    const uint8_t combined = colour & banned;
    if (combined == kRed || combined == kGreen || combined == kBlue) {
        colour = static_cast<uint8_t>(combined ^ kWhite);
        return;
    }
    if (colour == kBlack || colour == kWhite) {
        static constexpr uint8_t kStarts[3] = {kCyan, kMagenta, kYellow};
        colour = kStarts[seed % 3];
        seed /= 3;
        return;
    }
    const unsigned shifted = static_cast<unsigned>(colour) << (1 + (seed & 1));
    colour = static_cast<uint8_t>((shifted | shifted >> 3) & kWhite);
    seed >>= 1;
}

// Which third (-1, 0, 1) of n edges the position falls in, symmetric about the middle: the
// runs of a contour with one corner.
int SymmetricalThird(int position, int n) {
    return static_cast<int>(3.0 + 2.875 * position / (n - 1) - 1.4375 + 0.5) - 3;
}

// A contour with one corner: three runs of colour, the first and last differing, starting at
// the corner. With fewer than three edges, the edges are split in thirds first.
void ColourTeardrop(Contour& contour, int corner, uint64_t& seed) {
    uint8_t colours[3] = {kWhite, kWhite, kBlack};
    SwitchColour(colours[0], seed);
    colours[2] = colours[0];
    SwitchColour(colours[2], seed);
    std::vector<EdgeSegment>& edges = contour.edges;
    const int m = static_cast<int>(edges.size());
    if (m >= 3) {
        for (int i = 0; i < m; ++i) {
            edges[(corner + i) % m].colour = colours[1 + SymmetricalThird(i, m)];
        }
        return;
    }
    // One or two edges: the thirds of each, in order from the corner.
    std::vector<EdgeSegment> parts;
    for (int i = 0; i < m; ++i) {
        EdgeSegment a, b, c;
        edges[(corner + i) % m].SplitInThirds(a, b, c);
        parts.insert(parts.end(), {a, b, c});
    }
    const int n = static_cast<int>(parts.size());
    for (int i = 0; i < n; ++i) parts[i].colour = colours[i * 3 / n];
    edges = std::move(parts);
}

}  // namespace

void ColourEdges(Shape& shape, double cornerAngle, uint64_t seed) {
    const double crossThreshold = std::sin(cornerAngle);
    for (Contour& contour : shape.contours) {
        std::vector<EdgeSegment>& edges = contour.edges;
        if (edges.empty()) continue;
        std::vector<int> corners;
        Vec2 before = Normalized(edges.back().Direction(1.0));
        for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
            if (IsCorner(before, Normalized(edges[i].Direction(0.0)), crossThreshold)) {
                corners.push_back(i);
            }
            before = Normalized(edges[i].Direction(1.0));
        }
        if (corners.empty()) {
            // A smooth contour keeps every channel: each one is the true distance.
            for (EdgeSegment& e : edges) e.colour = kWhite;
        } else if (corners.size() == 1) {
            ColourTeardrop(contour, corners[0], seed);
        } else {
            const int cornerCount = static_cast<int>(corners.size());
            const int m = static_cast<int>(edges.size());
            const int start = corners[0];
            int spline = 0;
            uint8_t colour = kWhite;
            SwitchColour(colour, seed);
            const uint8_t initial = colour;
            for (int i = 0; i < m; ++i) {
                const int index = (start + i) % m;
                if (spline + 1 < cornerCount && corners[spline + 1] == index) {
                    ++spline;
                    // The last run must differ from the first, which it meets at corner 0.
                    SwitchColour(colour, seed,
                                 spline == cornerCount - 1 ? initial : uint8_t{kBlack});
                }
                edges[index].colour = colour;
            }
        }
    }
}

}  // namespace glyphgrid::field
