// The outline model every distance field is made from: points, edge segments (lines, quadratic
// and cubic Bézier curves) with the channels they are coloured into, contours and shapes, and
// the signed distance from a point to a segment.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyphgrid::field {

/// A point or a direction in the plane, y up.
struct Vec2 {
    double x = 0.0, y = 0.0;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

/// The dot product.
inline double Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
/// The z of the cross product: positive when b turns left of a.
inline double Cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
/// The length.
inline double Length(Vec2 a) {
    return std::sqrt(Dot(a, a));
}
/// The unit vector along a; (0, 1) for the zero vector, so that a degenerate direction still
/// has one.
inline Vec2 Normalized(Vec2 a) {
    const double length = Length(a);
    return length == 0.0 ? Vec2{0.0, 1.0} : Vec2{a.x / length, a.y / length};
}

/// The channels an edge is coloured into: any sum of red (1), green (2) and blue (4).
enum EdgeColour : uint8_t {
    kBlack = 0,
    kRed = 1,
    kGreen = 2,
    kYellow = 3,
    kBlue = 4,
    kMagenta = 5,
    kCyan = 6,
    kWhite = 7,
};

/// A distance with its sign (positive on the side the shape is filled) and, to choose between
/// segments equally far, how squarely the point faces the segment's nearest end (0 when the
/// nearest point lies inside the segment; closer to 1 is worse).
struct SignedDistance {
    double distance = -1e240;
    double dot = 1.0;
};

/// True when a is the nearer of the two: smaller in magnitude, or as near and more squarely
/// faced.
inline bool Nearer(const SignedDistance& a, const SignedDistance& b) {
    const double da = std::fabs(a.distance), db = std::fabs(b.distance);
    return da < db || (da == db && a.dot < b.dot);
}

/// The kinds of edge segment, by degree.
enum class EdgeKind : uint8_t { Line, Quadratic, Cubic };

/// One edge of a contour: a line (p[0], p[1]), a quadratic curve (p[0..2]) or a cubic curve
/// (p[0..3]), running from p[0] to its last point.
struct EdgeSegment {
    EdgeKind kind = EdgeKind::Line;
    uint8_t colour = kWhite;
    Vec2 p[4];

    static EdgeSegment Line(Vec2 a, Vec2 b);
    static EdgeSegment Quadratic(Vec2 a, Vec2 control, Vec2 b);
    static EdgeSegment Cubic(Vec2 a, Vec2 c1, Vec2 c2, Vec2 b);

    /// The point at parameter t in 0..1.
    Vec2 Point(double t) const;
    /// The direction of travel at t (a derivative, not normalised); never zero for a segment
    /// whose points are not all equal.
    Vec2 Direction(double t) const;
    /// The first and last point.
    Vec2 Start() const { return p[0]; }
    Vec2 End() const;
    /// The signed distance from origin to the segment: positive on its right (the side a
    /// clockwise contour, y up, is filled on). param receives the parameter of the nearest
    /// point, below 0 or above 1 when that is an end and the origin lies beyond it.
    SignedDistance Distance(Vec2 origin, double& param) const;
    /// Turns the distance to this segment's nearest end into the distance to the segment's
    /// tangent line there, when the origin lies beyond that end and the line is nearer: the
    /// pseudo-distance, which keeps the edges of a corner apart in different channels.
    void ToPseudoDistance(SignedDistance& distance, Vec2 origin, double param) const;
    /// The three thirds of the segment, each of the same kind.
    void SplitInThirds(EdgeSegment& first, EdgeSegment& second, EdgeSegment& third) const;
    /// The smallest box holding the segment's points (the curve lies within them).
    void Bounds(double& left, double& bottom, double& right, double& top) const;
};

/// A closed run of edges, each starting where the previous one ends.
struct Contour {
    std::vector<EdgeSegment> edges;

    /// The same contour run the other way round, which fills the other side.
    void Reverse();
};

/// A glyph's outline: its contours, filled on the right of each edge (the TrueType
/// orientation, y up), so that a point inside the glyph has a positive distance.
struct Shape {
    std::vector<Contour> contours;

    /// The number of edges of every contour.
    size_t EdgeCount() const;
};

/// The real roots of a x^3 + b x^2 + c x + d = 0 written into x; their number, or -1 when
/// every x is a root. Falls back to the quadratic (and linear) equation when a is negligible
/// against b.
int SolveCubic(double x[3], double a, double b, double c, double d);

}  // namespace glyphgrid::field
