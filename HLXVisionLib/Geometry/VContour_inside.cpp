// Inside maps of closed contours: the array mask that tests every pixel of
// the bounding box, the row-parallel scanline rasteriser that paints bytes
// into images and region-cropped masks, and the vertical distance map.
//
// Every inside decision is Boost.Geometry's covered-by test of the pixel's
// integer position. Its default Cartesian strategy counts windings segment
// by segment, and a segment whose x range (within the library's tolerance)
// misses the point adds nothing and cannot touch it. PolygonCover therefore
// files the ring's segments by the columns they span and hands the strategy
// only the segments of the point's column: the same answer as the full test,
// without walking the whole ring for every pixel. The rasteriser tests one
// pixel per run between crossings and each pixel that lies on a crossing;
// the runs before a row's first and after its last crossing are outside
// unless crossings beyond the window (a contour past the image's edge)
// were left out on their side.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"

#include <boost/geometry.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace HLXVisionLib {

namespace {

using BoostPoint = boost::geometry::model::d2::point_xy<double>;
using Winding = boost::geometry::strategy::within::cartesian_winding<>;

// Slots of more entries than this are not filed: the tests then walk the
// whole ring or segment list, as slowly as that is.
constexpr size_t kMaxSlotEntries = size_t(1) << 24;
// The largest array mask or distance map made, in elements.
constexpr long long kMaxMapElements = INT_MAX;

// A margin far wider than the relative tolerances of the segment and
// covered-by tests, so that no segment they would take is left out.
double slot_margin(double v)
{
    return 1e-7 * (1.0 + std::fabs(v));
}

// A segment's two ends, as the slots hold them.
struct Segment {
    double x1, y1, x2, y2;
};

// Segments filed by integer slot (a row or a column): each segment is in
// every slot of [first, last] that its range meets, in segment order.
class SlotIndex
{
public:
    // ranges[k] = the first and last slot of segments[k], already cut to
    // [first, last]; an empty range (first > last) files nothing. False, and
    // nothing held, when the entries would exceed the limit.
    bool build(const std::vector<Segment>& segments, const std::vector<std::pair<long long, long long>>& ranges,
               long long first_slot, long long last_slot)
    {
        first = first_slot;
        last = last_slot;
        if (last < first)
            return false;
        const size_t n = static_cast<size_t>(last - first + 1);
        size_t total = 0;
        for (const auto& r : ranges) {
            if (r.first > r.second)
                continue;
            total += static_cast<size_t>(r.second - r.first + 1);
            if (total > kMaxSlotEntries)
                return false;
        }
        starts.assign(n + 1, 0);
        for (const auto& r : ranges)
            for (long long s = r.first; s <= r.second; ++s)
                ++starts[static_cast<size_t>(s - first) + 1];
        for (size_t s = 0; s < n; ++s)
            starts[s + 1] += starts[s];
        entries.resize(total);
        std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
        for (size_t k = 0; k < ranges.size(); ++k)
            for (long long s = ranges[k].first; s <= ranges[k].second; ++s)
                entries[fill[static_cast<size_t>(s - first)]++] = segments[k];
        ready = true;
        return true;
    }

    bool holds(long long slot) const { return ready && slot >= first && slot <= last; }
    const Segment* begin(long long slot) const { return entries.data() + starts[static_cast<size_t>(slot - first)]; }
    const Segment* end(long long slot) const { return entries.data() + starts[static_cast<size_t>(slot - first) + 1]; }

private:
    long long first = 0, last = -1;
    bool ready = false;
    std::vector<uint32_t> starts;
    std::vector<Segment> entries;
};

// The slots [floor(lo - m), floor(hi + m)] (columns, where slot k holds
// k <= x < k + 1) or [ceil(lo - m), floor(hi + m)] (rows, integral y), cut
// to [first, last]; empty when they miss it.
std::pair<long long, long long> slot_range(double lo, double hi, bool integral, long long first, long long last)
{
    const double a = integral ? std::ceil(lo - slot_margin(lo)) : std::floor(lo - slot_margin(lo));
    const double b = std::floor(hi + slot_margin(hi));
    if (!(a <= static_cast<double>(last)) || !(b >= static_cast<double>(first)))
        return {1, 0};
    return {a < static_cast<double>(first) ? first : static_cast<long long>(a),
            b > static_cast<double>(last) ? last : static_cast<long long>(b)};
}

// Boost.Geometry's covered-by test of points against one polygon, with the
// ring's segments filed by column over [first_col, last_col].
class PolygonCover
{
public:
    PolygonCover(const VContour::boost_polygon& p, long long first_col, long long last_col) : polygon(p)
    {
        const auto& ring = polygon.outer();
        if (ring.size() < 4)
            return;
        std::vector<Segment> segments(ring.size() - 1);
        std::vector<std::pair<long long, long long>> ranges(ring.size() - 1);
        for (size_t k = 0; k + 1 < ring.size(); ++k) {
            const double x1 = ring[k].x(), x2 = ring[k + 1].x();
            segments[k] = {x1, ring[k].y(), x2, ring[k + 1].y()};
            ranges[k] = slot_range(std::min(x1, x2), std::max(x1, x2), false, first_col, last_col);
        }
        columns.build(segments, ranges, first_col, last_col);
    }

    bool covered(double x, double y) const
    {
        if (polygon.outer().size() < 4)
            return false;
        const BoostPoint p(x, y);
        const double slot = std::floor(x);
        if (!(slot >= static_cast<double>(LLONG_MIN / 2) && slot <= static_cast<double>(LLONG_MAX / 2)) ||
            !columns.holds(static_cast<long long>(slot)))
            return boost::geometry::covered_by(p, polygon);
        const long long s = static_cast<long long>(slot);
        Winding::state_type state;
        for (const Segment* k = columns.begin(s); k != columns.end(s); ++k)
            if (!Winding::apply(p, BoostPoint(k->x1, k->y1), BoostPoint(k->x2, k->y2), state))
                break;
        return Winding::result(state) >= 0;
    }

private:
    const VContour::boost_polygon& polygon;
    SlotIndex columns;
};

bool all_finite(const VPoint2DVec& points)
{
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
    return true;
}

// max(lo, trunc(v)) and min(hi, v) for doubles that may lie far outside the
// int range.
long long floor_at_least(double v, long long lo)
{
    return v < static_cast<double>(lo) ? lo : static_cast<long long>(v);
}

long long at_most(double v, long long hi)
{
    return v > static_cast<double>(hi) ? hi : static_cast<long long>(v);
}

// VRound in double, without the int saturation, for bounds that are cut to
// an image anyway.
double round_half_away(double v)
{
    return v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// One row of the scanline rasteriser.
//
// The crossings of the row with the contour's segments split the window's
// row into runs that meet no boundary, so every pixel of a run has the same
// answer: one test decides a run (at its middle, the pixel farthest from
// the crossings), and a pixel that lies on a crossing is tested by itself.
// The crossings are taken generously (ends within a small margin of the
// row count, a segment along the row gives both ends): a crossing too many
// only splits a run, one too few would join two runs.
struct RowPainter {
    const SlotIndex& rows;
    const std::vector<Segment>& segments;
    const PolygonCover& cover;
    long long col_lo, col_hi, cols;
    unsigned char value;

    // The crossings of row y within the window's columns (half a pixel
    // more on either side); *cut_left and *cut_right tell whether some
    // crossing lay beyond them.
    void crossings(long long y, std::vector<double>& xs, bool* cut_left, bool* cut_right) const
    {
        xs.clear();
        *cut_left = *cut_right = false;
        const double yd = static_cast<double>(y), m = 1e-9 * (1.0 + std::fabs(yd));
        const double keep_lo = static_cast<double>(col_lo) - 0.5, keep_hi = static_cast<double>(col_hi) + 0.5;
        auto keep = [&](double x) {
            if (x >= keep_lo && x <= keep_hi)
                xs.push_back(x);
            else if (x < keep_lo)
                *cut_left = true;
            else
                *cut_right = true;
        };
        auto take = [&](const Segment& s) {
            const double lo = std::min(s.y1, s.y2), hi = std::max(s.y1, s.y2);
            if (yd < lo - m || yd > hi + m)
                return;
            if (hi - lo <= m) {
                keep(s.x1);
                keep(s.x2);
                return;
            }
            if (std::fabs(s.y1 - yd) <= m)
                keep(s.x1);
            if (std::fabs(s.y2 - yd) <= m)
                keep(s.x2);
            const double t = std::min(1.0, std::max(0.0, (yd - s.y1) / (s.y2 - s.y1)));
            keep(s.x1 + t * (s.x2 - s.x1));
        };
        if (rows.holds(y)) {
            for (const Segment* k = rows.begin(y); k != rows.end(y); ++k)
                take(*k);
        } else {
            for (const Segment& s : segments)
                take(s);
        }
        for (double& x : xs) {
            const double r = round_half_away(x);
            if (VNearEnough(x, r, 1e-5))
                x = r;
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    }

    void paint(long long y, unsigned char* row, std::vector<double>& xs) const
    {
        bool cut_left = false, cut_right = false;
        crossings(y, xs, &cut_left, &cut_right);
        const double yd = static_cast<double>(y);
        // The run of whole columns strictly between the crossings lo and hi.
        auto run = [&](double lo, double hi) {
            const long long first = std::max(col_lo, static_cast<long long>(std::floor(lo)) + 1);
            const long long last = std::min(col_hi, static_cast<long long>(std::ceil(hi)) - 1);
            if (first > last)
                return;
            const long long mid = first + (last - first) / 2;
            if (cover.covered(static_cast<double>(mid), yd))
                std::memset(row + first, value, static_cast<size_t>(last - first + 1));
        };
        // The runs before the first crossing and after the last one need no
        // test when no crossing lies beyond the window on their side: the
        // row from them to the far side meets no boundary, so they lie
        // outside (the test answers so for a point off the boundary).
        const size_t n = xs.size();
        double prev = static_cast<double>(col_lo) - 1;
        for (size_t k = 0; k < n; ++k) {
            const double x = xs[k];
            if (k > 0 || cut_left)
                run(prev, x);
            if (x == std::floor(x) && x >= static_cast<double>(col_lo) && x <= static_cast<double>(col_hi) &&
                cover.covered(x, yd))
                row[static_cast<long long>(x)] = value;
            prev = x;
        }
        if ((n > 0 && cut_right) || (n == 0 && (cut_left || cut_right)))
            run(prev, static_cast<double>(col_hi) + 1);
    }
};

}  // namespace

VArray VContour::inq_inside_map(int rows, int cols) const
{
    if (rows < 0 || cols < 0 || static_cast<long long>(rows) * cols > kMaxMapElements) {
        VWarn("VContour::inq_inside_map -- %d x %d is not a size of a map\n", rows, cols);
        return VArray();
    }
    VArray out(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    if (!closed)
        return out;
    if (!all_finite(points)) {
        VWarn("VContour::inq_inside_map -- the contour has a point that is not finite\n");
        return out;
    }
    const boost_polygon polygon = to_boost_polygon();
    if (polygon.outer().size() < 4)
        return out;
    const VRect box(points, true);
    const long long r0 = floor_at_least(std::trunc(box.inq_min_y()), 0);
    const long long r1 = at_most(round_half_away(box.inq_max_y()), rows);
    const long long c0 = floor_at_least(std::trunc(box.inq_min_x()), 0);
    const long long c1 = at_most(round_half_away(box.inq_max_x()), cols);
    if (r0 >= r1 || c0 >= c1)
        return out;
    const PolygonCover cover(polygon, c0, c1 - 1);
    double* d = out.inq_data_ptr();
    for (long long r = r0; r < r1; ++r)
        for (long long c = c0; c < c1; ++c)
            if (cover.covered(static_cast<double>(c), static_cast<double>(r)))
                d[r * cols + c] = 1.0;
    return out;
}

VArray VContour::inq_inside_map(const VArray& a) const
{
    return inq_inside_map(static_cast<int>(a.inq_no_rows()), static_cast<int>(a.inq_no_cols()));
}

VArray VContour::inq_inside_map(const VImage& im) const
{
    return inq_inside_map(static_cast<int>(im.inq_no_rows()), static_cast<int>(im.inq_no_cols()));
}

VImage VContour::inq_inside_map_image(int rows, int cols, unsigned char value) const
{
    if (rows < 0 || cols < 0) {
        VWarn("VContour::inq_inside_map_image -- %d x %d is not a size of an image\n", rows, cols);
        return VImage();
    }
    VImage image(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 1);
    if (closed && points.inq_no_points() > 2)
        update_inside_map(&image, value);
    return image;
}

void VContour::update_inside_map(VImage* image, unsigned char value) const
{
    if (image == nullptr || !closed || points.inq_no_points() < 2)
        return;
    if (!all_finite(points)) {
        VWarn("VContour::update_inside_map -- the contour has a point that is not finite\n");
        return;
    }
    const long long rows = image->inq_no_rows(), cols = image->inq_no_cols();
    if (rows == 0 || cols == 0 || image->inq_no_layers() == 0 || image->inq_data_ptr() == nullptr)
        return;
    const boost_polygon polygon = to_boost_polygon();
    if (polygon.outer().size() < 4)
        return;
    const VRect box(points, true);
    const long long row_lo = floor_at_least(std::trunc(box.inq_min_y()) - 1, 0);
    const long long row_hi = at_most(round_half_away(box.inq_max_y() + 1), rows);
    const long long col_lo = floor_at_least(std::trunc(box.inq_min_x()) - 1, 0);
    const long long col_hi = at_most(round_half_away(box.inq_max_x() + 1), cols - 1);
    if (row_lo >= row_hi || col_lo > col_hi)
        return;

    // The segments of the contour (its closing one included), filed by the
    // rows they span.
    const unsigned int n = points.inq_no_points();
    std::vector<Segment> segments;
    segments.reserve(n);
    for (unsigned int k = 0; k + 1 < n; ++k)
        segments.push_back({points[k].x, points[k].y, points[k + 1].x, points[k + 1].y});
    if (n >= 3)
        segments.push_back({points[n - 1].x, points[n - 1].y, points[0].x, points[0].y});
    std::vector<std::pair<long long, long long>> ranges(segments.size());
    for (size_t k = 0; k < segments.size(); ++k) {
        const double y1 = segments[k].y1, y2 = segments[k].y2;
        ranges[k] = slot_range(std::min(y1, y2), std::max(y1, y2), true, row_lo, row_hi - 1);
    }
    SlotIndex row_index;
    row_index.build(segments, ranges, row_lo, row_hi - 1);
    const PolygonCover cover(polygon, col_lo, col_hi);
    const RowPainter painter{row_index, segments, cover, col_lo, col_hi, cols, value};
    unsigned char* data = image->inq_data_ptr();
    const int first = static_cast<int>(row_lo), last = static_cast<int>(row_hi);

    // A small window is painted on the caller's thread alone: waking the
    // team would cost more than its rows. A row is filled span by span
    // (sixteen pixels a unit) after finding its crossings in the row index
    // (some fifty units); the index holds about twenty units a segment.
    const long long window = static_cast<long long>(last - first) * (col_hi - col_lo + 1);
    const int team = VParallelTeam(window / 16 + 50LL * (last - first) + 20LL * static_cast<long long>(segments.size()));
#pragma omp parallel num_threads(team) if (team > 1)
    {
        std::vector<double> xs;
#pragma omp for schedule(static)
        for (int y = first; y < last; ++y)
            painter.paint(y, data + static_cast<size_t>(y) * static_cast<size_t>(cols), xs);
    }
}

void VContour::update_inside_map(VCharCompressedArray* mask, unsigned int value) const
{
    if (mask == nullptr || !closed || points.inq_no_points() < 2)
        return;
    if (!all_finite(points)) {
        VWarn("VContour::update_inside_map -- the contour has a point that is not finite\n");
        return;
    }
    const VRect r = VRect(inq_round()).inq_dilate(1).inq_align_to_pixel_grid();
    mask->update_bbox_union(r);
    VContour moved(*this);
    moved -= mask->inq_offset();
    moved.update_inside_map(mask->inq_p_image_roi(), static_cast<unsigned char>(value & 0xFFu));
}

bool VContour::update_inside_map_close_intersections(const VArray& xs, unsigned int i, const boost_polygon& polygon,
                                                     boost::geometry::model::d2::point_xy<double>& probe,
                                                     VImage* image, unsigned char value) const
{
    const unsigned int n = xs.inq_no_elements();
    if (n == 0 || i >= n - 1)
        return false;
    const double* x = xs.inq_data_ptr();
    if (!(x[i + 1] - x[i] < 1))
        return false;
    auto test_set = [&](double px) {
        probe.x(px);
        if (polygon.outer().size() < 4 || !boost::geometry::covered_by(probe, polygon))
            return;
        if (image == nullptr || !(px >= 0) || !(probe.y() >= 0) ||
            !(px < static_cast<double>(image->inq_no_cols())) || !(probe.y() < static_cast<double>(image->inq_no_rows())) ||
            image->inq_no_layers() == 0)
            return;
        image->inq_data_ptr()[static_cast<size_t>(probe.y()) * image->inq_no_cols() + static_cast<size_t>(px)] = value;
    };
    const double a = std::floor(x[i]), b = std::ceil(x[i + 1]);
    test_set(a);
    test_set(b);
    if (b - a == 2)
        test_set(b - 1);
    return true;
}

namespace {

// The y of segment k's crossing of the probe when it is the first point
// VLineSegment2DVec::inq_intersections reports for it (snapped to an end
// point that it nearly meets); false when the two do not meet.
bool segment_crossing(const VLineSegment2D& seg, size_t k, const VLineSegment2D& probe, double* y)
{
    if (!seg.inq_intersects(probe))
        return false;
    VPoint2D x = seg.inq_intersection(probe);
    if (k == 0 && x.inq_is_close(seg.point_1, 1e-10))
        x = seg.point_1;
    if (x.inq_is_close(seg.point_2, 1e-10))
        x = seg.point_2;
    *y = x.y;
    return true;
}

}  // namespace

VArray VContour::inq_signed_vertical_distance_image(const unsigned int& width, const unsigned int& height) const
{
    if (static_cast<long long>(width) * height > kMaxMapElements) {
        VWarn("VContour::inq_signed_vertical_distance_image -- %u x %u is not a size of a map\n", width, height);
        return VArray();
    }
    VArray out;
    out.create(height, width, 1);
    write_signed_vertical_distances(width, height, out.inq_data_ptr(), width);
    return out;
}

bool VContour::write_signed_vertical_distances(const unsigned int& width, const unsigned int& height, double* out,
                                               size_t row_stride) const
{
    if (static_cast<long long>(width) * height > kMaxMapElements || out == nullptr || row_stride < width) {
        VWarn("VContour::inq_signed_vertical_distance_image -- %u x %u is not a size of a map\n", width, height);
        return false;
    }
    if (width == 0 || height == 0)
        return true;
    // The row each column's line first meets the contour at, where it does.
    std::vector<double> crossing(width, 0.0);
    std::vector<char> met(width, 0);
    const bool usable = points.inq_no_points() > 0 && all_finite(points);
    if (points.inq_no_points() > 0 && !usable)
        VWarn("VContour::inq_signed_vertical_distance_image -- the contour has a point that is not finite\n");
    if (usable) {
        double y_min = points[0].y, y_max = points[0].y;
        for (unsigned int k = 1; k < points.inq_no_points(); ++k) {
            y_min = std::min(y_min, points[k].y);
            y_max = std::max(y_max, points[k].y);
        }
        const VLineSegment2DVec segments = inq_line_segments();
        const size_t n = segments.inq_size();
        auto probe = [&](double x) { return VLineSegment2D(VPoint2D(x, y_min - 1), VPoint2D(x, y_max + 1)); };
        // Segments in order, each tried only on the columns its bounding box
        // (with a column's margin) covers and that no earlier segment met:
        // every column gets the first segment that meets its line.
        for (size_t k = 0; k < n; ++k) {
            const VLineSegment2D& seg = segments[static_cast<unsigned int>(k)];
            const double lo = std::max(std::floor(std::min(seg.point_1.x, seg.point_2.x)) - 1.0, 0.0);
            const double hi = std::min(std::ceil(std::max(seg.point_1.x, seg.point_2.x)) + 1.0, width - 1.0);
            for (double x = lo; x <= hi; x += 1.0) {
                const size_t i = static_cast<size_t>(x);
                if (!met[i] && segment_crossing(seg, k, probe(x), &crossing[i]))
                    met[i] = 1;
            }
        }
        // The first and last columns, when they meet nothing, take their
        // neighbours' lines (the column 1 and width - 2, whatever the width).
        auto first_at = [&](double x, double* y) {
            const VLineSegment2D line = probe(x);
            for (size_t k = 0; k < n; ++k)
                if (segment_crossing(segments[static_cast<unsigned int>(k)], k, line, y))
                    return true;
            return false;
        };
        if (!met[0])
            met[0] = first_at(1.0, &crossing[0]) ? 1 : 0;
        if (!met[width - 1])
            met[width - 1] = first_at(static_cast<double>(width) - 2, &crossing[width - 1]) ? 1 : 0;
    }
    // A column whose line meets the contour nowhere stays 0.
    for (unsigned int j = 0; j < height; ++j) {
        double* row = out + static_cast<size_t>(j) * row_stride;
        for (unsigned int i = 0; i < width; ++i)
            row[i] = met[i] ? crossing[i] - j : 0.0;
    }
    return true;
}

}  // namespace HLXVisionLib
