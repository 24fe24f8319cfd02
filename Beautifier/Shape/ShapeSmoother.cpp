#include "Beautifier/Shape/ShapeSmoother.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZShapeAligner.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

struct Box {
    double x0, y0, x1, y1;
};

// The edge's bounding box widened on every side by half its width and
// half its height.
Box widened_box(const ZVector& s, const ShapeSmoother::Edge& e)
{
    const ZVector2 a = s.inq_point(e.first), b = s.inq_point(e.second);
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const double hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
    return Box{x0 - hw, y0 - hh, x1 + hw, y1 + hh};
}

bool meet(const Box& a, const Box& b)
{
    return b.x1 > a.x0 && a.x1 > b.x0 && b.y1 > a.y0 && a.y1 > b.y0;
}

}  // namespace

ShapeSmoother::ShapeSmoother() = default;
ShapeSmoother::~ShapeSmoother() = default;

bool ShapeSmoother::inq_crossed(const ZVector2& a, const ZVector2& b, const ZVector2& c, const ZVector2& d)
{
    const ZVector2 u = b - a, e = c - d, f = a - c;
    const double den = u.y * e.x - u.x * e.y;
    if (!(std::fabs(den) > 0.0001))
        return false;
    const double t = (e.y * f.x - e.x * f.y) / den;
    const double s = (u.x * f.y - u.y * f.x) / den;
    return t > 0.0 && t < 1.0 && s > 0.0 && s < 1.0;
}

bool ShapeSmoother::smooth_shape(ZVector* shape, const ZIntVector& templ, const ZIntVector& triangles, bool mirrored,
                                 double strength)
{
    if (shape == nullptr || shape->inq_size() < 2) {
        VWarn("ShapeSmoother::smooth_shape -- no shape\n");
        return false;
    }
    ZVector& s = *shape;
    const int p = s.inq_size() / 2;
    if (templ.inq_size() != 2 * p) {
        VWarn("ShapeSmoother::smooth_shape -- a template of %d points for a shape of %d\n", templ.inq_size() / 2, p);
        return false;
    }
    for (int k = 0; k < s.inq_size(); ++k)
        if (!std::isfinite(s[k])) {
            VWarn("ShapeSmoother::smooth_shape -- a shape value that is not finite\n");
            return false;
        }
    if (mirrored)
        for (int i = 0; i < p; ++i)
            s[2 * i] = -s[2 * i];

    if (cached_template != &templ || edge_counts.inq_size() != p) {
        ++cache_builds;
        cached_template = &templ;
        edge_counts = ZShortVectorN(p);
        edge_counts.set_zero();
        pairs.clear();
        std::vector<Edge> edges;
        std::set<Edge> seen;
        auto add = [&](int a, int b) {
            if (a == b || seen.count(Edge(a, b)) || seen.count(Edge(b, a)))
                return;
            seen.insert(Edge(a, b));
            edges.emplace_back(a, b);
            ++edge_counts[a];
            ++edge_counts[b];
        };
        for (int k = 0; k + 2 < triangles.inq_size(); k += 3) {
            const int a = triangles[k], b = triangles[k + 1], c = triangles[k + 2];
            if (a < 0 || b < 0 || c < 0 || a >= p || b >= p || c >= p)
                continue;
            add(a, b);
            add(a, c);
            add(b, c);
        }
        std::vector<Box> boxes;
        boxes.reserve(edges.size());
        for (const Edge& e : edges)
            boxes.push_back(widened_box(s, e));
        for (size_t i = 0; i < edges.size(); ++i)
            for (size_t j = i + 1; j < edges.size(); ++j) {
                const Edge& a = edges[i];
                const Edge& b = edges[j];
                if (a.first == b.first || a.first == b.second || a.second == b.first || a.second == b.second)
                    continue;
                if (meet(boxes[i], boxes[j]))
                    pairs.emplace_back(a, b);
            }
    }

    std::vector<int> crossings(static_cast<size_t>(p), 0);
    for (const auto& pr : pairs) {
        const Edge& a = pr.first;
        const Edge& b = pr.second;
        if (inq_crossed(s.inq_point(a.first), s.inq_point(a.second), s.inq_point(b.first), s.inq_point(b.second)))
            for (int i : {a.first, a.second, b.first, b.second})
                ++crossings[static_cast<size_t>(i)];
    }

    const ZVector q(templ, 0);
    ZVector t;
    double cx = 0, cy = 0;
    bool aligned = false;
    {
        t = ZVector{0.0, 0.0, 1.0, 0.0};
        // A fit that shrinks the shape to a point (a shape mirrored against
        // its template) cannot be undone: the shape is then smoothed where
        // it is.
        aligned = ZShapeAligner::find_transform(q, s, 7, t, cx, cy) && std::hypot(t[2], t[3]) > 1e-9;
        if (aligned)
            ZShapeAligner::apply_transform(s, t, cx, cy);
    }

    const double v = 150000.0 * strength + 1.0;
    ZVector out(s);
    bool moved = false;
    for (int j = 0; j < p; ++j) {
        const int c = crossings[static_cast<size_t>(j)];
        if (c == 0)
            continue;
        moved = true;
        const ZVector2 qj = q.inq_point(j);
        const double ratio = static_cast<double>(edge_counts[j]) / c;
        double sw = 0.0;
        ZVector2 acc;
        for (int k = 0; k < p; ++k) {
            const ZVector2 qk = q.inq_point(k);
            const double w = k == j ? 1.0 : v / (qj.inq_distance2(qk) * ratio + v);
            acc += w * (s.inq_point(k) + qj - qk);
            sw += w;
        }
        if (sw > 0.0 && std::isfinite(acc.x) && std::isfinite(acc.y))
            out.set_point(j, acc / sw);
    }
    s = out;
    if (aligned) {
        ZVector inv;
        ZShapeAligner::invert(t, inv);
        ZShapeAligner::apply_transform(s, inv, cx + t[0], cy + t[1]);
    }
    if (mirrored)
        for (int i = 0; i < p; ++i)
            s[2 * i] = -s[2 * i];
    return moved;
}
