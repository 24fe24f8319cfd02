/*
 * Turns a grey hair mask into a 2-D point mesh and shifts that mesh to make the hair fuller or
 * flatter. calc_hair_mesh runs first and fills the shared members: outline points, a unit
 * direction into the hair for each, the hair's thickness along it, neighbour lists and, on
 * request, triangles. The arrays run parallel by point index, with outline points first, then face
 * points, then the four corners. calc_transformed_hair reads those members without changing them,
 * so it gives an empty result until a mesh exists.
 */
#include "Beautifier/Shape/HairShape.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The sample templates read rows as 8-bit or 16-bit values, so each method that touches the mask
// passes this gate before choosing one.
bool usable_mask(const ZGeneralPixelMap* mask, const char* where)
{
    if (mask == nullptr) {
        VWarn("HairShape::%s -- no mask\n", where);
        return false;
    }
    const auto format = mask->inq_pixelformat();
    if (format != zpf_y8 && format != zpf_y16) {
        VWarn("HairShape::%s -- the mask is neither an 8-bit nor a 16-bit grey map\n", where);
        return false;
    }
    return true;
}

// Sample access of the two mask widths; hair from half scale up.
template <class T>
struct MaskSamples
{
    // Held by reference, so the map has to outlive this object.
    const ZGeneralPixelMap& map;
    static constexpr unsigned half = (sizeof(T) == 1) ? 128u : 32768u;
    double at(int x, int y) const { return static_cast<double>(map.inq_row_as<T>(y)[x]); }
    bool hair(int x, int y) const { return map.inq_row_as<T>(y)[x] >= half; }
    bool zero(int x, int y) const { return map.inq_row_as<T>(y)[x] == 0; }
};

// Rows taken every step lines find left and right edges, columns taken every step find top and
// bottom ones. The inner loops leave out the first and last pixel so that both neighbours exist. A
// pixel can be recorded by both scans; calc_hair_shape thins such pairs. The step must be at least
// 1 or the loops would not advance.
template <class T>
std::vector<ZIntVector2> outline_records(const ZGeneralPixelMap& map, int step)
{
    const MaskSamples<T> s{map};
    const int w = map.inq_width();
    const int h = map.inq_height();
    std::vector<ZIntVector2> records;
    for (int y = 0; y < h; y += step)
        for (int x = 1; x <= w - 2; ++x)
            if (s.hair(x, y) && (!s.hair(x + 1, y) || !s.hair(x - 1, y)))
                records.emplace_back(x, y);
    for (int x = 0; x < w; x += step)
        for (int y = 1; y <= h - 2; ++y)
            if (s.hair(x, y) && (!s.hair(x, y + 1) || !s.hair(x, y - 1)))
                records.emplace_back(x, y);
    return records;
}

// Sampling window around p: p enlarged by border, clipped to the map, then
// shrunk by 2 (all bounds inclusive).
template <class T>
ZVector2 mean_gradient(const ZGeneralPixelMap& map, int px, int py)
{
    const MaskSamples<T> s{map};
    const int w = map.inq_width();
    const int h = map.inq_height();
    // For a mask 1000 rows high and px = 300, border is 20, x runs from 282 up to but not
    // including 318, and sub is 2, which makes 18 samples a row.
    const int border = h / 50;
    const int x0 = std::max(px - border, 0) + 2;
    const int y0 = std::max(py - border, 0) + 2;
    const int x1 = std::min(px + border, w) - 2;
    const int y1 = std::min(py + border, h) - 2;
    const int sub = std::max(1, h / 500);
    double gx = 0.0;
    double gy = 0.0;
    // The extra tests on x + 1 and y + 1 keep the forward differences inside the map. Summed
    // differences point from low to high mask values, that is, into the hair.
    for (int y = y0; y < y1 && y + 1 < h; y += sub)
        for (int x = x0; x < x1 && x + 1 < w; x += sub) {
            const double here = s.at(x, y);
            gx += s.at(x + 1, y) - here;
            gy += s.at(x, y + 1) - here;
        }
    const double len = std::sqrt(gx * gx + gy * gy);
    // Written as a negated comparison so that NaN is caught too. An empty or flat window ends
    // here, and the zero vector then means "no direction" to calc_min_shrinkage and
    // calc_transformed_hair.
    if (!(len > 0.0) || !std::isfinite(len))
        return ZVector2(0.0, 0.0);
    return ZVector2(gx / len, gy / len);
}

// Walks from p along d in steps of sub pixels and returns the distance at which it stopped: at a
// sample of exactly zero, not merely below half scale, or at the map's edge. With 1000 rows sub is
// 5, so a first zero sample seen at 35 gives 35. The result is never less than one step.
template <class T>
double thickness(const ZGeneralPixelMap& map, const ZVector2& p, const ZVector2& d)
{
    const MaskSamples<T> s{map};
    const int w = map.inq_width();
    const int h = map.inq_height();
    const int sub = std::max(1, h / 200);
    // The walk leaves the map within (w + h) / sub steps; the bound only
    // guards against a direction that is not a unit vector.
    const long long limit = 2LL * (w + h) / sub + 4;
    double t = 0.0;
    for (long long k = 0; k < limit; ++k) {
        t += sub;
        const double fx = p.x + t * d.x;
        const double fy = p.y + t * d.y;
        // Tested before the rounding to int, which could not hold a huge or NaN coordinate.
        if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
            break;
        const int x = zroundoff(fx);
        const int y = zroundoff(fy);
        if (x < 1 || y < 1 || x > w - 1 || y > h - 1 || x >= w || y >= h || s.zero(x, y))
            break;
    }
    return t;
}

// False means 8-bit only because usable_mask has already refused the other formats.
bool is_16bit(const ZGeneralPixelMap* mask) { return mask->inq_pixelformat() == zpf_y16; }

}  // namespace

HairShape::HairShape() = default;
HairShape::~HairShape() = default;

// All results are cleared before the checks, so a refused mask or count leaves an empty mesh
// rather than the previous one.
void HairShape::calc_hair_mesh(ZGeneralPixelMap* mask, ZIntRect face_rect, ZVector face_points, bool add_corners,
                               bool make_triangles, bool add_face_points, int count)
{
    points = ZVector();
    directions = ZVector();
    min_shrinkage = ZVector();
    triangles = ZIntVector();
    near_points.clear();
    spacing = 0.0;
    width = 0;
    height = 0;
    rect = face_rect;
    if (!usable_mask(mask, "calc_hair_mesh"))
        return;
    if (count < 1) {
        VWarn("HairShape::calc_hair_mesh -- sampling count %d below 1\n", count);
        return;
    }
    width = mask->inq_width();
    height = mask->inq_height();
    // Corners are not requested here because they must follow the face points: calc_triangles
    // takes the last four points as corners.
    points = calc_hair_shape(mask, face_rect, face_points, false, count);
    // Kept as a fraction, unlike the whole-pixel step in calc_hair_shape: a face 250 high with
    // count 40 gives 6.25 here and a step of 6 there.
    spacing = static_cast<double>(face_rect.y1 - face_rect.y0) / count;
    // Done before face points and corners are appended, so the length of near_points also records
    // how many points belong to the outline.
    near_points = calc_near_points(points, spacing);
    directions = calc_hair_directions(mask, points);
    if (add_face_points) {
        points.append(face_points);
        // Keeps directions as long as points. The 8 covers x and y of the four corners, which is
        // why the corner branch below adds them only when this one did not run.
        directions.append(ZVector(face_points.inq_size() + (add_corners ? 8 : 0)));
    }
    if (add_corners) {
        points.append(ZIntRect(ZIntVector2(0, 0), ZIntVector2(width, height)).to_xy_zvector());
        if (!add_face_points)
            directions.append(ZVector(8));
    }
    if (make_triangles)
        triangles = calc_triangles(points, 0, 0, nullptr);
    // Comes last because it needs the complete point list and a direction for each entry in it.
    min_shrinkage = calc_min_shrinkage(mask, points, directions);
}

// Collects outline pixels, thins those lying close together, drops those near the face and returns
// the rest as x, y pairs. Both kinds of rejection only set a mark, so the record indices stay
// stable until the output loop.
ZVector HairShape::calc_hair_shape(ZGeneralPixelMap* mask, ZIntRect face_rect, const ZVector& face_points,
                                   bool add_corners, int count)
{
    if (!usable_mask(mask, "calc_hair_shape") || count < 1)
        return ZVector();
    const int step = std::max(1, (face_rect.y1 - face_rect.y0) / count);
    std::vector<ZIntVector2> records =
        is_16bit(mask) ? outline_records<uint16_t>(*mask, step) : outline_records<uint8_t>(*mask, step);

    // Face clearance: the largest nearest-neighbour distance of the face
    // points (each search starting from the mask height).
    const int nf = face_points.inq_size() / 2;
    // Face points in a row at x = 0, 10 and 30 have nearest distances 10, 10 and 20, so the
    // clearance is 20. A single face point has no neighbour and keeps the mask height as its
    // clearance.
    double clearance = 0.0;
    for (int i = 0; i < nf; ++i) {
        double nearest = mask->inq_height();
        for (int j = 0; j < nf; ++j)
            if (j != i)
                nearest = std::min(nearest, face_points.inq_point(i).inq_distance(face_points.inq_point(j)));
        clearance = std::max(clearance, nearest);
    }

    const int manhattan = step / 2;
    std::vector<char> marked(records.size(), 0);
    for (size_t k = 0; k < records.size(); ++k) {
        // A record gives way to any later one within the Manhattan distance, even one that is
        // itself dropped. With step 10 the limit is 5: records at x = 0, 4 and 8 in one row leave
        // only 8.
        for (size_t j = k + 1; j < records.size() && !marked[k]; ++j)
            if (std::abs(records[j].x - records[k].x) + std::abs(records[j].y - records[k].y) < manhattan)
                marked[k] = 1;
        if (marked[k])
            continue;
        const ZVector2 r(records[k].x, records[k].y);
        for (int i = 0; i < nf; ++i)
            if (r.inq_distance(face_points.inq_point(i)) <= clearance) {
                marked[k] = 1;
                break;
            }
    }
    ZVector out;
    for (size_t k = 0; k < records.size(); ++k)
        if (!marked[k]) {
            out.insert_element_at_end(records[k].x);
            out.insert_element_at_end(records[k].y);
        }
    if (add_corners) {
        const double w1 = mask->inq_width() - 1;
        const double h1 = mask->inq_height() - 1;
        out.append(ZVector{0.0, 0.0, w1, 0.0, w1, h1, 0.0, h1});
    }
    return out;
}

// Compares all pairs and lists those strictly closer than twice the spacing. A point is not its
// own neighbour, since the smoothing in calc_transformed_hair already counts it with weight 1.
QList<QList<int>> HairShape::calc_near_points(const ZVector& points, double spacing)
{
    const int n = points.inq_size() / 2;
    const double limit = 2.0 * spacing;
    QList<QList<int>> out;
    out.reserve(n);
    for (int a = 0; a < n; ++a) {
        QList<int> near;
        const ZVector2 pa = points.inq_point(a);
        for (int c = 0; c < n; ++c)
            if (c != a && pa.inq_distance(points.inq_point(c)) < limit)
                near.append(c);
        out.append(near);
    }
    return out;
}

ZVector HairShape::calc_hair_directions(ZGeneralPixelMap* mask, const ZVector& points)
{
    const int n = points.inq_size() / 2;
    ZVector out(2 * n);
    if (!usable_mask(mask, "calc_hair_directions"))
        return out;
    for (int k = 0; k < n; ++k) {
        const double x = points[2 * k];
        const double y = points[2 * k + 1];
        // Guards the int conversion below against huge or NaN coordinates; such a point is skipped
        // and the later ones keep their index.
        if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9))
            continue;
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        out.set_point(k, is_16bit(mask) ? mean_gradient<uint16_t>(*mask, px, py)
                                        : mean_gradient<uint8_t>(*mask, px, py));
    }
    return out;
}

// Gives one length in pixels per point, measured into the hair. calc_transformed_hair lets a point
// move inwards by at most a third of it. Points without a direction are not measured.
ZVector HairShape::calc_min_shrinkage(ZGeneralPixelMap* mask, const ZVector& points, const ZVector& directions)
{
    const int n = points.inq_size() / 2;
    ZVector out(n);
    if (!usable_mask(mask, "calc_min_shrinkage"))
        return out;
    if (directions.inq_size() < 2 * n) {
        VWarn("HairShape::calc_min_shrinkage -- %d directions for %d points\n", directions.inq_size() / 2, n);
        return out;
    }
    for (int k = 0; k < n; ++k) {
        const ZVector2 d = directions.inq_point(k);
        if (d.x == 0.0 && d.y == 0.0)
            continue;
        const ZVector2 p = points.inq_point(k);
        out[k] = is_16bit(mask) ? thickness<uint16_t>(*mask, p, d) : thickness<uint8_t>(*mask, p, d);
    }
    return out;
}

// Returns index triples into points. The last four points must be the corners, as they set up the
// triangulation before the others are added; the two unnamed arguments have no effect.
ZIntVector HairShape::calc_triangles(const ZVector& points, int, int, const ZIntVector* constraint_triangles)
{
    using HLXVisionLib::VPoint2D;
    const int n = points.inq_size() / 2;
    if (n < 4) {
        VWarn("HairShape::calc_triangles -- %d points, the four corners needed\n", n);
        return ZIntVector();
    }
    auto vp = [&](int k) { return VPoint2D(points[2 * k], points[2 * k + 1]); };
    HLXVisionLib::VConstrainedDelaunay cd(vp(n - 4), vp(n - 3), vp(n - 2), vp(n - 1));
    for (int k = 0; k < n - 4; ++k)
        cd.add_point(vp(k));
    if (constraint_triangles != nullptr) {
        const ZIntVector& t = *constraint_triangles;
        auto valid = [&](int i) { return i >= 0 && i < n; };
        // An incomplete triple at the end is ignored, and a triangle with one index out of range
        // adds none of its edges.
        for (int k = 0; k + 2 < t.inq_size(); k += 3) {
            const int i0 = t[k], i1 = t[k + 1], i2 = t[k + 2];
            if (!valid(i0) || !valid(i1) || !valid(i2))
                continue;
            cd.add_edge(HLXVisionLib::VLineSegment2D(vp(i0), vp(i1)));
            cd.add_edge(HLXVisionLib::VLineSegment2D(vp(i1), vp(i2)));
            cd.add_edge(HLXVisionLib::VLineSegment2D(vp(i2), vp(i0)));
        }
    }
    const HLXVisionLib::VPoint2DVec tp = cd.inq_points();
    const int m = static_cast<int>(tp.inq_no_points());
    std::vector<int> map(static_cast<size_t>(m));
    // Corners went in first, so the triangulation's order is rotated against ours. With n = 10,
    // its points 0 to 3 are our 6 to 9 and its 4 to 9 are our 0 to 5. With constraint edges or a
    // different count this order is not relied on and coordinates are matched.
    if (constraint_triangles == nullptr && m == n) {
        for (int i = 0; i < m; ++i)
            map[static_cast<size_t>(i)] = i < 4 ? n - 4 + i : i - 4;
    } else {
        map = s_match_points(tp, points);
    }
    return s_mapped_triangles(cd.inq_triangles(), map);
}

// Coordinates agree when both differ by less than 1e-5. The lowest matching index wins, so
// coinciding points share one, and a point without a match keeps its own position as index.
std::vector<int> HairShape::s_match_points(const HLXVisionLib::VPoint2DVec& found, const ZVector& points)
{
    const int m = static_cast<int>(found.inq_no_points());
    const int n = points.inq_size() / 2;
    std::vector<int> map(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const HLXVisionLib::VPoint2D& q = found[static_cast<unsigned>(i)];
        int match = i;
        for (int j = 0; j < n; ++j)
            if (std::fabs(q.x - points[2 * j]) < 1e-5 && std::fabs(q.y - points[2 * j + 1]) < 1e-5) {
                match = j;
                break;
            }
        map[static_cast<size_t>(i)] = match;
    }
    return map;
}

ZIntVector HairShape::s_mapped_triangles(const std::vector<HLXVisionLib::VMeshTriangle>& triangles,
                                         const std::vector<int>& map)
{
    const int m = static_cast<int>(map.size());
    auto mapped = [&](int i) { return i >= 0 && i < m ? map[static_cast<size_t>(i)] : i; };
    ZIntVector out(3 * static_cast<int>(triangles.size()));
    int k = 0;
    for (const auto& t : triangles) {
        out[k++] = mapped(t.i0);
        out[k++] = mapped(t.i1);
        out[k++] = mapped(t.i2);
    }
    return out;
}

// Works in two passes: each point with a direction is shifted along it, then the outline's shifts
// are smoothed over neighbours. Positive amounts move against the direction, out of the hair, and
// negative ones into it. The amount is the largest first-pass shift in pixels. It starts from the
// stored points, so repeated calls do not add up.
ZVector HairShape::calc_transformed_hair(double amount) const
{
    const int n = points.inq_size() / 2;
    if (n == 0)
        return ZVector();
    ZVector moved(points);
    const int cx = (rect.x0 + rect.x1) / 2;
    const int y0 = rect.y0;
    const int h = rect.y1 - rect.y0;
    // A face rectangle under 4 pixels high has no height band; one pixel
    // stands in so that the band test stays finite.
    const int band = std::max(1, h / 4);
    const ZVector2 top(cx, y0);
    for (int i = 0; i < n && 2 * i + 1 < directions.inq_size(); ++i) {
        const ZVector2 d = directions.inq_point(i);
        if (d.x == 0.0 && d.y == 0.0)
            continue;
        const ZVector2 p = points.inq_point(i);
        ZVector2 v = top - p;
        const double len = v.inq_length();
        v = len > 0.0 ? v / len : ZVector2(0.0, 0.0);
        // The weight is the larger of two measures: how well the inward direction points at the
        // face's top centre, and how far the point lies above the face. With y0 = 100 and h = 200
        // the band is 50 and the height term starts at y = 90; y = 80 gives 0.2, hence 0.8 of the
        // amount. From 0.25 on, the full amount applies.
        const double w = std::max(v.inq_dot_product(d), ((y0 - h / 20) - p.y) / band);
        if (w > 0.0) {
            double m = std::min(1.0, 4.0 * w) * amount;
            // Limits only inward shifts: with amount -30 and thickness 45, a full shift of -30
            // becomes -15.
            if (i < min_shrinkage.inq_size())
                m = std::max(m, -min_shrinkage[i] / 3.0);
            moved.set_point(i, p - m * d);
        }
    }
    // Written to a copy so that every average reads first-pass shifts, not ones already smoothed.
    // Points beyond the outline keep their first-pass position.
    ZVector out(moved);
    const double s2 = spacing * spacing;
    const int outline = std::min(n, static_cast<int>(near_points.size()));
    for (int i = 0; i < outline; ++i) {
        const ZVector2 pi = points.inq_point(i);
        ZVector2 delta = moved.inq_point(i) - pi;
        // Starts at 1 for the point's own shift, so the division holds without neighbours. A
        // neighbour one spacing away weighs exp(-1), about 0.37: an own shift of 10 beside an
        // unmoved neighbour becomes about 7.3.
        double sum = 1.0;
        for (int j : near_points[i]) {
            if (j < 0 || j >= n)
                continue;
            const ZVector2 pj = points.inq_point(j);
            const double g = s2 > 0.0 ? std::exp(-pj.inq_distance2(pi) / s2) : 0.0;
            delta += g * (moved.inq_point(j) - pj);
            sum += g;
        }
        out.set_point(i, pi + delta / sum);
    }
    return out;
}
