// Edge segments: points, directions, signed distances and pseudo-distances of lines and of
// quadratic and cubic curves, and the equations their nearest points solve.
#include "field/shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace glyphgrid::field {

namespace {

// Cubic curves have no closed form for their nearest point: Newton's method runs from this
// many starting parameters spread over the curve, this many steps each.
constexpr int kCubicSearchStarts = 4;
constexpr int kCubicSearchSteps = 4;

// The sign of a cross product, with 0 counted as positive: a point exactly on a segment's
// line still belongs to one side.
double NonZeroSign(double value) {
    return value < 0.0 ? -1.0 : 1.0;
}

Vec2 Mix(Vec2 a, Vec2 b, double t) {
    return a + t * (b - a);
}

int SolveQuadratic(double x[2], double a, double b, double c) {
    if (a == 0.0 || std::fabs(b) > 1e12 * std::fabs(a)) {
        if (b == 0.0) return c == 0.0 ? -1 : 0;
        x[0] = -c / b;
        return 1;
    }
    double discriminant = b * b - 4.0 * a * c;
    if (discriminant > 0.0) {
        discriminant = std::sqrt(discriminant);
        x[0] = (-b + discriminant) / (2.0 * a);
        x[1] = (-b - discriminant) / (2.0 * a);
        return 2;
    }
    if (discriminant == 0.0) {
        x[0] = -b / (2.0 * a);
        return 1;
    }
    return 0;
}

// x^3 + a x^2 + b x + c = 0 by the trigonometric method when there are three real roots, and
// Cardano's formula when there is one.
int SolveCubicNormed(double x[3], double a, double b, double c) {
    const double a2 = a * a;
    double q = (a2 - 3.0 * b) / 9.0;
    const double r = (a * (2.0 * a2 - 9.0 * b) + 27.0 * c) / 54.0;
    const double r2 = r * r;
    const double q3 = q * q * q;
    a /= 3.0;
    if (r2 < q3) {
        const double t = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
        q = -2.0 * std::sqrt(q);
        x[0] = q * std::cos(t / 3.0) - a;
        x[1] = q * std::cos((t + 2.0 * std::numbers::pi) / 3.0) - a;
        x[2] = q * std::cos((t - 2.0 * std::numbers::pi) / 3.0) - a;
        return 3;
    }
    double u = -std::cbrt(std::fabs(r) + std::sqrt(r2 - q3));
    if (r < 0.0) u = -u;
    const double v = u == 0.0 ? 0.0 : q / u;
    x[0] = (u + v) - a;
    x[1] = -0.5 * (u + v) - a;
    // The imaginary part of the other two roots; when it vanishes they are one real root.
    const double imaginary = 0.5 * std::sqrt(3.0) * (u - v);
    return std::fabs(imaginary) < 1e-14 ? 2 : 1;
}

}  // namespace

int SolveCubic(double x[3], double a, double b, double c, double d) {
    if (a != 0.0) {
        const double bn = b / a;
        // A leading coefficient this small against the next makes the normed equation's
        // coefficients huge and its roots inaccurate; the quadratic is then the better model.
        if (std::fabs(bn) < 1e6) return SolveCubicNormed(x, bn, c / a, d / a);
    }
    return SolveQuadratic(x, b, c, d);
}

EdgeSegment EdgeSegment::Line(Vec2 a, Vec2 b) {
    EdgeSegment e;
    e.kind = EdgeKind::Line;
    e.p[0] = a;
    e.p[1] = b;
    return e;
}

EdgeSegment EdgeSegment::Quadratic(Vec2 a, Vec2 control, Vec2 b) {
    EdgeSegment e;
    e.kind = EdgeKind::Quadratic;
    e.p[0] = a;
    e.p[1] = control;
    e.p[2] = b;
    return e;
}

EdgeSegment EdgeSegment::Cubic(Vec2 a, Vec2 c1, Vec2 c2, Vec2 b) {
    EdgeSegment e;
    e.kind = EdgeKind::Cubic;
    e.p[0] = a;
    e.p[1] = c1;
    e.p[2] = c2;
    e.p[3] = b;
    return e;
}

Vec2 EdgeSegment::End() const {
    return p[static_cast<int>(kind) + 1];
}

Vec2 EdgeSegment::Point(double t) const {
    switch (kind) {
        case EdgeKind::Line:
            return Mix(p[0], p[1], t);
        case EdgeKind::Quadratic:
            return Mix(Mix(p[0], p[1], t), Mix(p[1], p[2], t), t);
        case EdgeKind::Cubic: {
            const Vec2 mid = Mix(p[1], p[2], t);
            return Mix(Mix(Mix(p[0], p[1], t), mid, t), Mix(mid, Mix(p[2], p[3], t), t), t);
        }
    }
    return p[0];
}

Vec2 EdgeSegment::Direction(double t) const {
    switch (kind) {
        case EdgeKind::Line:
            return p[1] - p[0];
        case EdgeKind::Quadratic: {
            const Vec2 d = Mix(p[1] - p[0], p[2] - p[1], t);
            // A control point on an end gives no direction there: the chord does.
            return d == Vec2{} ? p[2] - p[0] : d;
        }
        case EdgeKind::Cubic: {
            const Vec2 d =
                Mix(Mix(p[1] - p[0], p[2] - p[1], t), Mix(p[2] - p[1], p[3] - p[2], t), t);
            if (d == Vec2{}) {
                if (t == 0.0) return p[2] - p[0];
                if (t == 1.0) return p[3] - p[1];
            }
            return d;
        }
    }
    return {};
}

SignedDistance EdgeSegment::Distance(Vec2 origin, double& param) const {
    if (kind == EdgeKind::Line) {
        const Vec2 aq = origin - p[0];
        const Vec2 ab = p[1] - p[0];
        param = Dot(aq, ab) / Dot(ab, ab);
        const Vec2 eq = (param > 0.5 ? p[1] : p[0]) - origin;
        const double endDistance = Length(eq);
        if (param > 0.0 && param < 1.0) {
            const double ortho = Cross(aq, ab) / Length(ab);
            if (std::fabs(ortho) < endDistance) return {ortho, 0.0};
        }
        return {NonZeroSign(Cross(aq, ab)) * endDistance,
                std::fabs(Dot(Normalized(ab), Normalized(eq)))};
    }
    const Vec2 qa = p[0] - origin;
    const Vec2 ab = p[1] - p[0];
    const Vec2 br = p[2] - p[1] - ab;
    const Vec2 last = End();
    // The ends first: each is a candidate, and a parameter beyond 0..1 marks the origin as
    // lying past it.
    Vec2 dir = Direction(0.0);
    double best = NonZeroSign(Cross(dir, qa)) * Length(qa);
    param = -Dot(qa, dir) / Dot(dir, dir);
    {
        dir = Direction(1.0);
        const Vec2 eq = last - origin;
        const double distance = Length(eq);
        if (distance < std::fabs(best)) {
            best = NonZeroSign(Cross(dir, eq)) * distance;
            param = 1.0 + Dot(origin - last, dir) / Dot(dir, dir);
        }
    }
    if (kind == EdgeKind::Quadratic) {
        // The nearest inner point makes (point - origin) square to the curve: a cubic in t.
        double t[3];
        const int roots = SolveCubic(t, Dot(br, br), 3.0 * Dot(ab, br),
                                     2.0 * Dot(ab, ab) + Dot(qa, br), Dot(qa, ab));
        for (int i = 0; i < roots; ++i) {
            if (t[i] <= 0.0 || t[i] >= 1.0) continue;
            const Vec2 qe = qa + 2.0 * t[i] * ab + t[i] * t[i] * br;
            const double distance = Length(qe);
            if (distance <= std::fabs(best)) {
                best = NonZeroSign(Cross(ab + t[i] * br, qe)) * distance;
                param = t[i];
            }
        }
    } else {
        const Vec2 as = (p[3] - p[2]) - (p[2] - p[1]) - br;
        for (int start = 0; start <= kCubicSearchStarts; ++start) {
            double t = static_cast<double>(start) / kCubicSearchStarts;
            Vec2 qe = qa + 3.0 * t * ab + 3.0 * t * t * br + t * t * t * as;
            for (int step = 0; step < kCubicSearchSteps; ++step) {
                // A Newton step on the derivative of the squared distance.
                const Vec2 d1 = 3.0 * ab + 6.0 * t * br + 3.0 * t * t * as;
                const Vec2 d2 = 6.0 * br + 6.0 * t * as;
                const double denominator = Dot(d1, d1) + Dot(qe, d2);
                if (denominator == 0.0) break;
                t -= Dot(qe, d1) / denominator;
                if (t <= 0.0 || t >= 1.0) break;
                qe = qa + 3.0 * t * ab + 3.0 * t * t * br + t * t * t * as;
                const double distance = Length(qe);
                if (distance < std::fabs(best)) {
                    best = NonZeroSign(Cross(Direction(t), qe)) * distance;
                    param = t;
                }
            }
        }
    }
    if (param >= 0.0 && param <= 1.0) return {best, 0.0};
    if (param < 0.5) return {best, std::fabs(Dot(Normalized(Direction(0.0)), Normalized(qa)))};
    return {best, std::fabs(Dot(Normalized(Direction(1.0)), Normalized(last - origin)))};
}

void EdgeSegment::ToPseudoDistance(SignedDistance& distance, Vec2 origin, double param) const {
    if (param < 0.0) {
        const Vec2 dir = Normalized(Direction(0.0));
        const Vec2 aq = origin - p[0];
        if (Dot(aq, dir) < 0.0) {
            const double pseudo = Cross(aq, dir);
            if (std::fabs(pseudo) <= std::fabs(distance.distance)) distance = {pseudo, 0.0};
        }
    } else if (param > 1.0) {
        const Vec2 dir = Normalized(Direction(1.0));
        const Vec2 bq = origin - End();
        if (Dot(bq, dir) > 0.0) {
            const double pseudo = Cross(bq, dir);
            if (std::fabs(pseudo) <= std::fabs(distance.distance)) distance = {pseudo, 0.0};
        }
    }
}

void EdgeSegment::SplitInThirds(EdgeSegment& first, EdgeSegment& second, EdgeSegment& third) const {
    switch (kind) {
        case EdgeKind::Line: {
            const Vec2 a = Point(1.0 / 3.0), b = Point(2.0 / 3.0);
            first = Line(p[0], a);
            second = Line(a, b);
            third = Line(b, p[1]);
            break;
        }
        case EdgeKind::Quadratic: {
            // A quadratic restricted to [t0, t1]: its ends, and its control along the
            // derivative (twice Direction) scaled to the part.
            const auto part = [this](double t0, double t1) {
                const Vec2 s = Point(t0);
                return Quadratic(s, s + (t1 - t0) * Direction(t0), Point(t1));
            };
            first = part(0.0, 1.0 / 3.0);
            second = part(1.0 / 3.0, 2.0 / 3.0);
            third = part(2.0 / 3.0, 1.0);
            break;
        }
        case EdgeKind::Cubic: {
            const auto part = [this](double t0, double t1) {
                // A cubic restricted to [t0, t1]: its ends, and its controls a third of the
                // way along the derivative (three times Direction) scaled to the part.
                const double h = t1 - t0;
                const Vec2 s = Point(t0), e = Point(t1);
                return Cubic(s, s + h * Direction(t0), e - h * Direction(t1), e);
            };
            first = part(0.0, 1.0 / 3.0);
            second = part(1.0 / 3.0, 2.0 / 3.0);
            third = part(2.0 / 3.0, 1.0);
            break;
        }
    }
    first.colour = second.colour = third.colour = colour;
}

void EdgeSegment::Bounds(double& left, double& bottom, double& right, double& top) const {
    left = right = p[0].x;
    bottom = top = p[0].y;
    for (int i = 1; i <= static_cast<int>(kind) + 1; ++i) {
        left = std::min(left, p[i].x);
        right = std::max(right, p[i].x);
        bottom = std::min(bottom, p[i].y);
        top = std::max(top, p[i].y);
    }
}

void Contour::Reverse() {
    std::reverse(edges.begin(), edges.end());
    for (EdgeSegment& e : edges) std::reverse(e.p, e.p + static_cast<int>(e.kind) + 2);
}

size_t Shape::EdgeCount() const {
    size_t count = 0;
    for (const Contour& c : contours) count += c.edges.size();
    return count;
}

}  // namespace glyphgrid::field
