/*
 * Measures how far points and other regions lie from a constraint region, and which points lie
 * within it. Brushed regions work from lazily built data: a strength map, a distance map derived
 * from it and a traced outline; line-only regions are mostly measured straight from their
 * segments. update_constraint_strength_map and inq_traced_contour_lines fill these caches, and the
 * distance methods call them first. delete_strength_and_distance_maps empties the caches, which is
 * needed after the lines or the brushed map change. Some const methods read the caches as they
 * stand, so the maps or outline must exist before them.
 */
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculator.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Graphs/VAlgorithms.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VDistanceTransform.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace HLXVisionLib {

const double VConstrainedWarpRegionMetricCalculator::MAX_REGION_DISTANCE = 100000000.0;
const double VConstrainedWarpRegionMetricCalculator::UNREACHABLE_DISTANCE = 1000000.0;

namespace {

// Shared by all calculators. A new value affects outlines traced afterwards; one already cached
// keeps its segments until it is dropped.
std::atomic<double> max_contour_segment_length{200.0};

// The union of two aligned boxes; a box of zero area adds nothing.
VRect union_aligned(const VRect& a, const VRect& b)
{
    // An empty box such as VRect(0, 0) serves as the start value of a union; without this test it
    // would stretch the result to include the origin.
    if (b.width * b.height == 0)
        return a;
    return VCharCompressedArray::aligned_union(a, b);
}

// (1 / w)^(1 / (2 a)), the square root when a is exactly 1.
double weight_to_distance(double w, double exponent)
{
    // A weight is 1 / d^(2a), and this solves it for d. For a = 1, a weight of 0.04 gives 5; for a
    // = 2, a weight of 0.0625 gives 2.
    return exponent == 1.0 ? std::sqrt(1.0 / w) : std::pow(1.0 / w, 1.0 / (2.0 * exponent));
}

// d^(2 a), the square when a is exactly 1.
double distance_power(double d, double exponent)
{
    // The inverse step of weight_to_distance without the reciprocal: for a = 1, d = 5 gives 25,
    // the reciprocal of the weight 0.04.
    return exponent == 1.0 ? d * d : std::pow(d, 2.0 * exponent);
}

VLineSegment2DVec rect_sides(const VRect& r)
{
    // Corners are joined in the order 1, 2, 4, 3, which follows the outline; joining 2 to 3 would
    // cut across the rectangle.
    const VPoint2D c1 = r.inq_corner1(), c2 = r.inq_corner2(), c3 = r.inq_corner3(), c4 = r.inq_corner4();
    VLineSegment2DVec sides;
    sides.add(VLineSegment2D(c1, c2));
    sides.add(VLineSegment2D(c2, c4));
    sides.add(VLineSegment2D(c4, c3));
    sides.add(VLineSegment2D(c3, c1));
    return sides;
}

}  // namespace

// The region is read here, so it must not be null, and it is not owned: it has to outlive the
// calculator.
VConstrainedWarpRegionMetricCalculator::VConstrainedWarpRegionMetricCalculator(const VConstrainedWarpRegionBase* r)
    : region(r), height(r->inq_height_ref()), width(r->inq_width_ref())
{
}

VConstrainedWarpRegionMetricCalculator::~VConstrainedWarpRegionMetricCalculator() = default;

void VConstrainedWarpRegionMetricCalculator::set_max_contour_segment_length(double length)
{
    max_contour_segment_length = length;
}

double VConstrainedWarpRegionMetricCalculator::inq_max_contour_segment_length()
{
    return max_contour_segment_length;
}

std::unique_ptr<VConstrainedWarpRegionMetricCalculator> VConstrainedWarpRegionMetricCalculator::create_same(
    const VConstrainedWarpRegionBase* r) const
{
    // Yields an empty calculator; clone fills it through copy_variables.
    return std::make_unique<VConstrainedWarpRegionMetricCalculator>(r);
}

std::unique_ptr<VConstrainedWarpRegionMetricCalculator> VConstrainedWarpRegionMetricCalculator::clone(
    const VConstrainedWarpRegionBase* r) const
{
    // A null region keeps the copy bound to the same region as the original.
    std::unique_ptr<VConstrainedWarpRegionMetricCalculator> copy = create_same(r ? r : region);
    copy->copy_variables(*this);
    return copy;
}

void VConstrainedWarpRegionMetricCalculator::copy_variables(const VConstrainedWarpRegionMetricCalculator& other)
{
    // Without this test, copying onto itself would drop both maps before they could be copied.
    if (&other == this)
        return;
    strength_map.reset();
    distance_map.reset();
    // The maps are copied in depth, since the strength map is a shared pointer and two calculators
    // would otherwise work on the same pixels. A map missing in the other calculator stays missing
    // here.
    if (other.strength_map)
        strength_map = std::make_shared<VCharCompressedArray>(*other.strength_map);
    if (other.distance_map)
        distance_map = std::make_unique<VCompressedArray>(*other.distance_map);
    traced_contour_lines = other.traced_contour_lines;
    // The flag is copied with the outline, so an outline that was traced and came out empty is not
    // traced again.
    traced = other.traced;
}

void VConstrainedWarpRegionMetricCalculator::delete_strength_and_distance_maps()
{
    // All four members go together, because they derive from the same lines and brushed map.
    // References obtained from inq_traced_contour_lines then refer to an emptied list.
    strength_map.reset();
    distance_map.reset();
    traced_contour_lines.clear();
    traced = false;
}

// Builds the strength map once: it finds an aligned box around the parts of the lines and the
// brush that matter, rasterises the lines into it, and adds the brush. A brushed region also gets
// a distance map. Later calls return at once while the strength map exists, even if the region has
// changed since.
void VConstrainedWarpRegionMetricCalculator::update_constraint_strength_map()
{
    if (strength_map)
        return;
    // The traced outline depends on the same lines and mask as the maps and
    // stays valid; dropping it here would pull it from under a caller that
    // traced first.
    distance_map.reset();
    const VRect image_rect(width, height);
    const VLineSegment2DVec& lines = region->inq_constraint_lines();

    // Lines reaching far beyond the image set no pixel out there: their
    // raster keeps to the image and a margin around it, their box to the
    // image (the map's region never leaves its picture, also for a line
    // that touches the picture's edge).
    const double margin = 32.0;
    const double reach_min = -margin, reach_max_x = width + margin, reach_max_y = height + margin;
    const VRect reach(VPoint2D(reach_min, reach_min), VPoint2D(reach_max_x, reach_max_y));
    // A line longer than this starts or ends so far out that its steps are
    // not whole pixels any more: it sets nothing.
    const double longest = 1099511627776.0;
    VRect box(0, 0);
    for (const VLineSegment2D& s : lines) {
        // Written as a negated comparison so that a NaN length is skipped too.
        if (!(s.inq_length() <= longest))
            continue;
        const VPoint2D p = s.inq_point_at_prop_along(0.0), q = s.inq_point_at_prop_along(1.0);
        // One pixel around the line: an axis-parallel line still has a box,
        // and the raster's last point, up to a unit past the end, lies in it.
        const VRect around(VPoint2D(std::floor(std::min(p.x, q.x)) - 1, std::floor(std::min(p.y, q.y)) - 1),
                           VPoint2D(std::ceil(std::max(p.x, q.x)) + 2, std::ceil(std::max(p.y, q.y)) + 2));
        // Infinite ends make the box infinite, so this test comes before the box is used for any
        // intersection.
        if (!std::isfinite(around.width) || !std::isfinite(around.height) || !around.inq_intersects(reach))
            continue;
        const VRect kept = around.inq_is_inside(reach) ? around : around.inq_intersection(reach);
        box = union_aligned(box, VCharCompressedArray::aligned_intersection(kept, image_rect));
    }
    const bool brushed = region->inq_has_brushmap();
    const VCharCompressedArray& brush = region->inq_char_compressed_brush_constraint_map();
    // The box takes in the whole brushed area, so adding the brush below finds room for its
    // pixels.
    if (brushed)
        box = union_aligned(box, brush.inq_roi_bounding_box());
    // A region with neither lines nor a brushed map holds nothing: it keeps
    // no strength map, and every distance from it is unreachable.
    if (box.width * box.height == 0 && lines.inq_size() == 0 && !brushed)
        return;

    // A negative size cannot be cast to unsigned, so it is raised to 0 first.
    const VImage zeros(static_cast<unsigned int>(std::max(0.0, box.height)),
                       static_cast<unsigned int>(std::max(0.0, box.width)));
    strength_map = std::make_shared<VCharCompressedArray>(zeros, box, image_rect);

    for (const VLineSegment2D& s : lines) {
        const double L = s.inq_length();
        // A line of zero length has no direction and marks nothing; NaN fails the first test.
        if (!(L > 0.0) || !(L <= longest))
            continue;
        const VPoint2D p1 = s.inq_point_at_prop_along(0.0), p2 = s.inq_point_at_prop_along(1.0);
        // (vx, vy) has length 1, so step k lies k pixels along the line. From (0, 0) to (3, 4), L
        // is 5 and the step is (0.6, 0.8); k = 2 reaches (1.2, 1.6) and marks pixel (1, 1).
        const double vx = (p2.x - p1.x) / L, vy = (p2.y - p1.y) / L;
        // The steps k = 1 ... ceil(L) whose points can lie in the image.
        double t0 = 1.0, t1 = std::ceil(L);
        // Narrows the range of steps to those whose coordinate lies between lo and hi. With c0 =
        // -100, v = 1, lo = -32 and hi = 232, the range becomes 68 to 332. It is run once for x
        // and once for y, and both limits hold together.
        auto clip = [&](double c0, double v, double lo, double hi) {
            if (v == 0.0) {
                // A coordinate that does not change is either inside for the whole line or outside
                // for all of it. Setting t1 to -1 empties the range, because t0 starts at 1.
                if (c0 < lo || c0 > hi)
                    t1 = -1.0;
                return;
            }
            const double ta = (lo - c0) / v, tb = (hi - c0) / v;
            t0 = std::max(t0, std::min(ta, tb));
            t1 = std::min(t1, std::max(ta, tb));
        };
        clip(p1.x, vx, reach_min, reach_max_x);
        clip(p1.y, vy, reach_min, reach_max_y);
        if (!(t0 <= t1))
            continue;
        // One step is added at each end, so that rounding in the clip cannot lose a pixel, and the
        // range is then held to the steps the line really has.
        const double first = std::max(1.0, std::floor(t0) - 1.0), last = std::min(std::ceil(L), std::ceil(t1) + 1.0);
        auto mark = [&](double x, double y) {
            // Truncation goes toward zero, so a coordinate of -0.5 lands in pixel 0 and not
            // outside the picture.
            const double px = std::trunc(x), py = std::trunc(y);
            // Only the picture's own pixels: column width and row height,
            // on the image rectangle's closed edge, lie outside it.
            if (px < 0 || py < 0 || px >= width || py >= height)
                return;
            strength_map->set(static_cast<unsigned int>(py), static_cast<unsigned int>(px), 255, true);
        };
        const long long k0 = static_cast<long long>(first), k1 = static_cast<long long>(last);
        // Repeated addition and multiplication by k round differently, so merging the two branches
        // could shift single pixels of a line. The branch below jumps straight to step k0 and does
        // not walk the part far outside the image.
        if (first == 1.0 && last == std::ceil(L)) {
            // The whole line: step by step from its start.
            double x = p1.x, y = p1.y;
            for (long long k = 1; k <= k1; ++k) {
                x += vx;
                y += vy;
                mark(x, y);
            }
        } else {
            for (long long k = k0; k <= k1; ++k)
                mark(p1.x + static_cast<double>(k) * vx, p1.y + static_cast<double>(k) * vy);
        }
    }

    if (brushed) {
        const VRect& roi = brush.inq_roi_bounding_box();
        // A brushed box of one pixel or less adds no brush and leaves no distance map. Callers
        // therefore have to test distance_map even for a brushed region.
        if (roi.width * roi.height > 1.0) {
            *strength_map += brush;
            // Free pixels are those with no strength. The transform gives each the distance to the
            // nearest marked pixel, whether it came from the brush or from a line.
            const VImage free_pixels = strength_map->inq_image_roi() <= 0.0;
            VDistanceTransform dt;
            dt.calculate_distance_transform(free_pixels);
            // The distance map covers just the box of the strength map, which is why points
            // outside it go through calculate_distance_compressed_map.
            distance_map = std::make_unique<VCompressedArray>(dt.inq_distance_transform(),
                                                              strength_map->inq_roi_bounding_box(), image_rect);
        }
    }
}

std::shared_ptr<VCharCompressedArray> VConstrainedWarpRegionMetricCalculator::inq_constraint_map()
{
    update_constraint_strength_map();
    // Without any constraint the caller gets an empty map of the image size, so the result is not
    // null.
    if (!strength_map)
        return std::make_shared<VCharCompressedArray>(VRect(width, height));
    // This second pointer keeps the map alive when the caches are dropped below. A line-only
    // region thus holds no map between calls and rasterises its lines anew each time.
    std::shared_ptr<VCharCompressedArray> map = strength_map;
    if (!region->inq_has_brushmap())
        delete_strength_and_distance_maps();
    return map;
}

// Traces the brushed map once and returns a reference to the cached outlines, which stay in place
// until the caches are dropped or overwritten by a copy.
const std::vector<VLineSegment2DVec>& VConstrainedWarpRegionMetricCalculator::inq_traced_contour_lines()
{
    // The flag covers outlines that came out empty; the second test accepts outlines that are
    // present although the flag was not set.
    if (traced || !traced_contour_lines.empty())
        return traced_contour_lines;
    traced = true;
    if (!region->inq_has_brushmap())
        return traced_contour_lines;
    VContourVec outer;
    std::vector<VContourVec> holes;
    VAlgorithms::trace_contour(region->inq_char_compressed_brush_constraint_map(), &outer, &holes, nullptr);
    const double max_length = inq_max_contour_segment_length();
    auto add = [&](const VContour& c) {
        // Simplifying comes first, since it could remove the points that the subdivision inserts
        // on straight runs. With a limit of 200, a side of 500 ends up as at least three segments.
        const VLineSegment2DVec segments =
            c.inq_simplify_contour(1.414).inq_subdivide_max_length(max_length).inq_line_segments();
        // Fewer than three segments enclose no area, so such an outline is left out.
        if (segments.inq_size() >= 3)
            traced_contour_lines.push_back(segments);
    };
    for (unsigned int i = 0; i < outer.size(); ++i) {
        add(outer[i]);
        // The list of holes can be shorter than the list of outer contours, hence the test before
        // indexing. Holes join the same flat list, so later code treats them like any other
        // outline.
        if (i < holes.size())
            for (const VContour& h : holes[i])
                add(h);
    }
    return traced_contour_lines;
}

VLineSegment2DVec VConstrainedWarpRegionMetricCalculator::inq_distance_map_border() const
{
    if (!distance_map)
        return VLineSegment2DVec();
    return rect_sides(distance_map->inq_valid_indices_roi_bounding_box());
}

// Inside the valid box the map answers directly. Outside, each side offers its point nearest to
// the query, with the map value there plus the straight way to it, and the smallest sum wins: a
// value of 4 at a border point 30 away gives 34. This is an estimate by way of the border and can
// exceed the direct distance. With no border segments the result is MAX_REGION_DISTANCE and
// nearest is left untouched.
double VConstrainedWarpRegionMetricCalculator::calculate_distance_compressed_map(const VCompressedArray& map,
                                                                                 const VLineSegment2DVec& border,
                                                                                 const VPoint2D& point,
                                                                                 VPoint2D* nearest)
{
    const VRect valid = map.inq_valid_indices_roi_bounding_box();
    if (valid.inq_contains_point(point)) {
        if (nearest)
            *nearest = point;
        return map.inq(static_cast<unsigned int>(std::trunc(point.y)), static_cast<unsigned int>(std::trunc(point.x)),
                       0);
    }
    double best = MAX_REGION_DISTANCE;
    for (const VLineSegment2D& side : border) {
        const VPoint2D q = side.inq_nearest_point(point);
        // The border point can fall slightly below zero, and a negative value must not be cast to
        // an unsigned index.
        const double qx = std::max(0.0, std::trunc(q.x)), qy = std::max(0.0, std::trunc(q.y));
        const double candidate = map.inq(static_cast<unsigned int>(qy), static_cast<unsigned int>(qx), 0)
                                 + std::hypot(q.x - point.x, q.y - point.y);
        if (candidate < best) {
            best = candidate;
            if (nearest)
                *nearest = q;
        }
    }
    return best;
}

VArray VConstrainedWarpRegionMetricCalculator::calculate_minimum_distance(const VPoint2DVec& points)
{
    const unsigned int n = points.inq_no_points();
    VArray result(1, n);
    double* out = result.inq_data_ptr();
    // Points that nothing below reaches, such as those of a region without lines or map, keep this
    // value.
    std::fill(out, out + n, UNREACHABLE_DISTANCE);
    const VLineSegment2DVec& lines = region->inq_constraint_lines();
    // Line-only regions need no map: the distance is the smallest one to any segment.
    if (!region->inq_has_brushmap()) {
        for (const VLineSegment2D& s : lines) {
            const VArray d = s.inq_dist(points, false, false);
            for (unsigned int i = 0; i < n && i < d.inq_no_elements(); ++i)
                out[i] = std::min(out[i], d.inq_data_ptr()[i]);
        }
        return result;
    }
    // The map and its border are prepared before the parallel loop, which then just reads them.
    update_constraint_strength_map();
    if (!distance_map)
        return result;
    const VCompressedArray& map = *distance_map;
    const VLineSegment2DVec border = inq_distance_map_border();
    const VRect full = map.inq_original_bounding_box();
    const double W = full.width, H = full.height;
    const VPoint2D* p = points.inq_p_points()->data();
    // A look-up in the distance map and a walk along the border.
    const int team = VParallelTeam(static_cast<long long>(n) * (100 + 10LL * border.inq_size()));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    // Each pass writes its own element of out, so the threads need no lock.
    for (long long i = 0; i < static_cast<long long>(n); ++i) {
        const VPoint2D& q = p[i];
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            continue;
        // The point is rounded and pulled into the picture, and the way back to the real position
        // is added at the end. With W = 100, x = 130 is looked up at 99 and adds 31; x = 10.4 is
        // looked up at 10 and adds 0.4.
        double x = std::min(static_cast<double>(VRound(q.x)), W - 1);
        double y = std::min(static_cast<double>(VRound(q.y)), H - 1);
        x = std::max(0.0, x);
        y = std::max(0.0, y);
        out[i] = calculate_distance_compressed_map(map, border, VPoint2D(x, y), nullptr)
                 + std::hypot(q.x - x, q.y - y);
    }
    return result;
}

// Picks the method by what each region holds. A brushed map takes precedence, so a region with
// both a map and lines counts as brushed. In the brushed case the own outline is measured against
// the other region, so swapping the two can change the result.
double VConstrainedWarpRegionMetricCalculator::calculate_distance(std::shared_ptr<VConstrainedWarpRegionBase> other,
                                                                  double exponent, double max_weight)
{
    if (!other || !other->inq_metric_calculator())
        return MAX_REGION_DISTANCE;
    const bool this_lines = !region->inq_has_brushmap() && region->inq_constraint_lines().inq_size() > 0;
    const bool other_lines = !other->inq_has_brushmap() && other->inq_constraint_lines().inq_size() > 0;
    if (this_lines && other_lines)
        return calculate_distance_between_line_only_regions(other);
    if (this_lines || other_lines)
        return calculate_distance_between_one_line_only_region(other);
    return calculate_distance_between_brush_map_regions(other, region->inq_control_spacing(), exponent, max_weight);
}

double VConstrainedWarpRegionMetricCalculator::calculate_distance_between_line_only_regions(
    std::shared_ptr<VConstrainedWarpRegionBase> other) const
{
    double best = MAX_REGION_DISTANCE;
    if (!other)
        return best;
    // Compares each segment with each of the other region, so the cost grows with the product of
    // the two counts.
    for (const VLineSegment2D& a : region->inq_constraint_lines())
        for (const VLineSegment2D& b : other->inq_constraint_lines())
            best = std::min(best, a.inq_dist(b));
    return best;
}

double VConstrainedWarpRegionMetricCalculator::calculate_distance_between_one_line_only_region(
    std::shared_ptr<VConstrainedWarpRegionBase> other)
{
    if (!other || !other->inq_metric_calculator())
        return MAX_REGION_DISTANCE;
    // Finds out which of the two holds the lines; the other one supplies the distance map. A
    // region with neither has no map and ends in MAX_REGION_DISTANCE below.
    const bool this_lines = !region->inq_has_brushmap() && region->inq_constraint_lines().inq_size() > 0;
    VConstrainedWarpRegionMetricCalculator* brushed = this_lines ? other->inq_metric_calculator() : this;
    const VLineSegment2DVec& lines = this_lines ? region->inq_constraint_lines() : other->inq_constraint_lines();
    // May build and cache maps in the other region's calculator, so this call can change that
    // region's state too.
    brushed->update_constraint_strength_map();
    if (!brushed->distance_map)
        return MAX_REGION_DISTANCE;
    const VCompressedArray& map = *brushed->distance_map;
    const VLineSegment2DVec border = brushed->inq_distance_map_border();
    const VRect image_rect(width, height);
    double best = MAX_REGION_DISTANCE;
    for (const VLineSegment2D& s : lines) {
        const double L = s.inq_length();
        if (!std::isfinite(L))
            continue;
        const VPoint2D p1 = s.inq_point_at_prop_along(0.0), p2 = s.inq_point_at_prop_along(1.0);
        const double vx = L > 0 ? (p2.x - p1.x) / L : 0.0, vy = L > 0 ? (p2.y - p1.y) / L : 0.0;
        // Samples are one pixel apart, starting at p1: a length of 2.5 gives N = 3 and the steps
        // 0, 1 and 2. Samples outside the image are skipped.
        const long long N = static_cast<long long>(std::ceil(L));
        for (long long k = 0; k < N; ++k) {
            const VPoint2D sample(VRound(p1.x + k * vx), VRound(p1.y + k * vy));
            if (image_rect.inq_contains_point(sample))
                best = std::min(best, calculate_distance_compressed_map(map, border, sample, nullptr));
        }
    }
    return best;
}

// Sums weights of the own outline and turns the sum back into a distance. Each segment counts as
// length / spacing control points placed at its midpoint. With spacing 10, exponent 1 and two
// segments of length 20, both 10 away, S = 2 * 2 / 100 = 0.04 and the result is 5. A longer
// stretch of nearby outline therefore brings the regions closer than their plain distance.
double VConstrainedWarpRegionMetricCalculator::calculate_distance_between_brush_map_regions(
    std::shared_ptr<VConstrainedWarpRegionBase> other, double spacing, double exponent, double max_weight)
{
    if (!other || !other->inq_metric_calculator())
        return MAX_REGION_DISTANCE;
    const std::vector<VLineSegment2DVec>& lines = inq_traced_contour_lines();
    VPoint2DVec midpoints;
    std::vector<double> u;
    for (const VLineSegment2DVec& contour : lines)
        for (const VLineSegment2D& s : contour) {
            midpoints.push_back(s.inq_midpoint());
            u.push_back(s.inq_length() / spacing);
        }
    if (u.empty())
        return MAX_REGION_DISTANCE;
    const VArray d = other->inq_metric_calculator()->calculate_minimum_distance(midpoints);
    double S = 0.0;
    for (size_t j = 0; j < u.size(); ++j)
        S += u[j] / distance_power(d.inq_data_ptr()[j], exponent);
    // Also catches NaN, which would otherwise fall through to the zero distance at the end.
    if (!(S > 0.0))
        return MAX_REGION_DISTANCE;
    if (S < max_weight)
        return weight_to_distance(S, exponent);
    // Reached when the sum is at or above max_weight, which includes the infinite sum from a
    // midpoint at distance 0: the regions count as touching.
    return 0.0;
}

// Integrates 1 / (squared distance to the point) along the segment from t0 to t1 in closed form,
// with the squared distance written as a*t*t + b*t + c. For the segment (0, 0) to (1, 0) and the
// point (0, 1) over the full range, a = 1, b = 0, c = 1 and the result is atan(1), about 0.785.
// The integral runs over the proportion t, so a caller has to multiply by the length.
double VConstrainedWarpRegionMetricCalculator::inq_integrated_mls_weight(const VLineSegment2D& segment,
                                                                         const VPoint2D& point, double t0,
                                                                         double t1) const
{
    const VPoint2D A = segment.inq_point_at_prop_along(0.0), B = segment.inq_point_at_prop_along(1.0);
    const double ex = B.x - A.x, ey = B.y - A.y;
    const double fx = A.x - point.x, fy = A.y - point.y;
    const double a = ex * ex + ey * ey;
    const double b = 2.0 * (fx * ex + fy * ey);
    const double c = fx * fx + fy * fy;
    const double D = 4.0 * a * c - b * b;
    auto F = [&](double t) {
        // D is zero in exact arithmetic when the point lies on the line through the segment, and
        // rounding can push it below zero. The three cases are the antiderivatives for positive,
        // zero and negative D.
        const double u = 2.0 * a * t + b;
        if (D > 0.0) {
            const double r = std::sqrt(D);
            return 2.0 / r * std::atan(u / r);
        }
        if (D == 0.0)
            return -2.0 / u;
        const double r = std::sqrt(-D);
        return std::log((u - r) / (u + r)) / r;
    };
    const double w = F(t1) - F(t0);
    // A range that runs through the point itself gives no finite value and adds nothing.
    return std::isfinite(w) ? w : 0.0;
}

// Weight of one outline segment at point P, where to_point runs from the nearest point Q on the
// segment to P. Q counts as a full control point with 1 / d^2. The parts of the segment more than
// one spacing away from Q on either side are added through the integral.
double VConstrainedWarpRegionMetricCalculator::inq_integrated_mls_weight(const VLineSegment2D& segment,
                                                                         const VLineSegment2D& to_point,
                                                                         double spacing) const
{
    const VPoint2D Q = to_point.inq_point_at_prop_along(0.0);
    const VPoint2D P = to_point.inq_point_at_prop_along(1.0);
    const double d = to_point.inq_length();
    const double L = segment.inq_length();
    // A zero or NaN distance, length or spacing yields infinity, which calculate_distance cuts
    // down to max_weight. For a zero distance this means the point lies on the outline.
    if (!(d > 0.0) || !(L > 0.0) || !(spacing > 0.0))
        return std::numeric_limits<double>::infinity();
    const VPoint2D A = segment.inq_point_at_prop_along(0.0), B = segment.inq_point_at_prop_along(1.0);
    // a is the position of Q along the segment and b is the spacing, both as proportions of the
    // length. For length 100, spacing 10 and Q in the middle, a = 0.5 and b = 0.1, so the
    // integrals cover 0 to 0.4 and 0.6 to 1.
    const double a = ((Q.x - A.x) * (B.x - A.x) + (Q.y - A.y) * (B.y - A.y)) / (L * L);
    const double b = spacing / L;
    const double lo = a - b, hi = a + b;
    // A segment no longer than the spacing counts as a fraction of one control point: length 10,
    // spacing 20 and distance 5 give 0.5 / 25 = 0.02.
    if (b >= 1.0)
        return (L / spacing) / (d * d);
    double w = 1.0 / (d * d);
    if (lo > 0.0) {
        // When the stretch around Q sticks out past the far end, the overhang is taken off this
        // side's factor. For a = 0.95 and b = 0.1, hi is 1.05 and the factor falls from 0.85 to
        // 0.8. The other side below mirrors this.
        const double m_lo = hi > 1.0 ? lo - (hi - 1.0) : lo;
        w += inq_integrated_mls_weight(segment, P, 0.0, lo) * L * m_lo / spacing;
    }
    if (hi < 1.0) {
        const double m_hi = lo < 0.0 ? (1.0 - hi) + lo : 1.0 - hi;
        w += inq_integrated_mls_weight(segment, P, hi, 1.0) * L * m_hi / spacing;
    }
    return w;
}

void VConstrainedWarpRegionMetricCalculator::convert_mls_weight_to_distance(double* value, double max_weight,
                                                                            double exponent)
{
    if (!value)
        return;
    // Both ends are handled apart from the formula: a full weight means distance 0, and a zero
    // weight would divide by zero.
    if (*value >= max_weight)
        *value = 0.0;
    else if (*value == 0.0)
        *value = UNREACHABLE_DISTANCE;
    else
        *value = weight_to_distance(*value, exponent);
}

// Adds up the weight of the whole outline at each point, capped at max_weight, and returns it as a
// weight or, when weights is false, as a distance. Zero weight thus means far away, and max_weight
// means on or inside the region.
VArray VConstrainedWarpRegionMetricCalculator::calculate_distance(const VPoint2DVec& points, double spacing,
                                                                  double exponent, double max_weight, bool weights)
{
    const unsigned int n = points.inq_no_points();
    VArray result(1, n);
    double* out = result.inq_data_ptr();
    if (!distance_map)
        update_constraint_strength_map();
    // Tracing fills a shared cache, so it has to happen before the parallel loops start.
    const std::vector<VLineSegment2DVec>& lines = inq_traced_contour_lines();
    if (lines.empty()) {
        if (!weights)
            std::fill(out, out + n, UNREACHABLE_DISTANCE);
        return result;
    }
    const VPoint2D* p = points.inq_p_points()->data();
    if (region->inq_has_brushmap()) {
        const VCharCompressedArray& brush = region->inq_char_compressed_brush_constraint_map();
        const int brush_team = VParallelTeam(static_cast<long long>(n) * 20);
#pragma omp parallel for schedule(static) num_threads(brush_team) if (brush_team > 1)
        for (long long i = 0; i < static_cast<long long>(n); ++i)
            if (inq_point_within_constraint(brush, p[i]))
                out[i] = max_weight;
    }
    const int team = VParallelTeam(static_cast<long long>(n) * 20);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long i = 0; i < static_cast<long long>(n); ++i) {
        double value = out[i];
        if (!(value < max_weight))
            continue;
        for (const VLineSegment2DVec& contour : lines) {
            for (const VLineSegment2D& s : contour) {
                // The sum cannot count for more than max_weight, so the remaining segments are
                // skipped once it is reached; the same test after the inner loop leaves the outer
                // one.
                if (!(value < max_weight))
                    break;
                const VPoint2D q = s.inq_nearest_point(p[i]);
                // The segment from nearest point to query point carries both the position along
                // the outline and the distance, in the direction the weight method expects.
                value += inq_integrated_mls_weight(s, VLineSegment2D(q, p[i]), spacing);
            }
            if (!(value < max_weight))
                break;
        }
        out[i] = std::min(value, max_weight);
    }
    if (!weights)
        for (unsigned int i = 0; i < n; ++i)
            convert_mls_weight_to_distance(out + i, max_weight, exponent);
    return result;
}

VArray VConstrainedWarpRegionMetricCalculator::calculate_distance_mesh_points(const VPoint2DVec& points,
                                                                              double spacing, double exponent,
                                                                              double max_weight, bool weights)
{
    return calculate_distance(points, spacing, exponent, max_weight, weights);
}

// Marks each point within the region with 1 and the others with 0. When strengths is given, it
// raises each entry to this region's strength where that is larger, so one array can be passed
// through several regions and collect their maximum.
VArray VConstrainedWarpRegionMetricCalculator::calculate_mesh_indices_within_region(const VPoint2DVec& points,
                                                                                    VArray* strengths)
{
    const unsigned int n = points.inq_no_points();
    VArray result(1, n);
    double* out = result.inq_data_ptr();
    // An array with fewer elements than points is ignored as if none had been given.
    double* str = strengths && strengths->inq_no_elements() >= n ? strengths->inq_data_ptr() : nullptr;
    double s = region->inq_overall_constraint_strength();
    const VLineSegment2DVec& lines = region->inq_constraint_lines();
    if (!region->inq_has_brushmap()) {
        if (lines.inq_size() == 0)
            return result;
        // A line counts for points closer than the diagonal of one pixel. The loop counts the
        // lines hit, and the minimum below reduces the count to 0 or 1.
        for (const VLineSegment2D& line : lines) {
            const VArray d = line.inq_dist(points, false, false);
            for (unsigned int i = 0; i < n && i < d.inq_no_elements(); ++i)
                if (d.inq_data_ptr()[i] < 1.4142135623730951)
                    out[i] += 1.0;
        }
        for (unsigned int i = 0; i < n; ++i) {
            out[i] = std::min(out[i], 1.0);
            if (str)
                str[i] = std::max(str[i], out[i] * s);
        }
        return result;
    }
    update_constraint_strength_map();
    if (!strength_map)
        return result;
    // Map values run from 0 to 255, so this scales them to the overall strength: a pixel of 128
    // with strength 0.5 gives about 0.25.
    s /= 255.0;
    const VRect full = strength_map->inq_original_bounding_box();
    const double max_x = full.inq_max_x() - 1, max_y = full.inq_max_y() - 1;
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& p = points.inq(i);
        // Negated comparisons, so that NaN is skipped together with negative coordinates.
        if (!(p.x >= 0.0) || !(p.y >= 0.0))
            continue;
        // Points on or past the far edge use the last column or row: with a width of 100, x = 100
        // reads column 99. An image without pixels gives a limit of -1, which the next test turns
        // away.
        const double x = std::min(std::trunc(p.x), max_x), y = std::min(std::trunc(p.y), max_y);
        if (x < 0 || y < 0)
            continue;
        const double r = strength_map->inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0) * s;
        if (r > 0) {
            out[i] = 1.0;
            if (str)
                str[i] = std::max(str[i], r);
        }
    }
    return result;
}

// Places a control point at the start of each outline segment, weighted by half the length of the
// two segments that meet there. With lengths 10 and 30, stickiness 0.001 and spacing 1, the weight
// is 20 * 0.001 = 0.02. Points and weights share the same order.
VPoint2DVec VConstrainedWarpRegionMetricCalculator::inq_contour_control_points_and_weights(VArray* weights)
{
    const std::vector<VLineSegment2DVec>& lines = inq_traced_contour_lines();
    VPoint2DVec points;
    std::vector<double> w;
    const double factor = region->inq_stickiness_factor() / region->inq_control_spacing();
    for (const VLineSegment2DVec& contour : lines) {
        const unsigned int m = contour.inq_size();
        for (unsigned int j = 0; j < m; ++j) {
            const VLineSegment2D& s = contour[j];
            // The outline is closed, so the segment before the first one is the last.
            const VLineSegment2D& previous = contour[j == 0 ? m - 1 : j - 1];
            points.push_back(s.inq_point_at_prop_along(0.0));
            w.push_back(0.5 * (previous.inq_length() + s.inq_length()) * factor);
        }
    }
    if (weights) {
        *weights = VArray(1, static_cast<unsigned int>(w.size()));
        std::copy(w.begin(), w.end(), weights->inq_data_ptr());
    }
    return points;
}

bool VConstrainedWarpRegionMetricCalculator::inq_point_within_constraint(const VCharCompressedArray& map,
                                                                         const VPoint2D& point) const
{
    // The box is tested first, so the look-up stays within the stored area; the other two tests
    // keep negative values and NaN out of the unsigned casts. Partly brushed pixels, below 255, do
    // not count as inside.
    if (!map.inq_roi_bounding_box().inq_contains_point(point) || !(point.x >= 0.0) || !(point.y >= 0.0))
        return false;
    return map.inq(static_cast<unsigned int>(std::trunc(point.y)), static_cast<unsigned int>(std::trunc(point.x)), 0)
           == 255;
}

// Cuts a segment with one end in the rectangle at the border and keeps its direction. With both
// ends inside it comes back unchanged, and with both outside the result is a default segment.
VLineSegment2D VConstrainedWarpRegionMetricCalculator::inq_segment_within_rect(
    const VLineSegment2D& segment, const VRect& rect, const std::vector<VLine2D>& border_lines) const
{
    const VPoint2D p1 = segment.inq_point_at_prop_along(0.0), p2 = segment.inq_point_at_prop_along(1.0);
    const bool in1 = rect.inq_contains_point(p1), in2 = rect.inq_contains_point(p2);
    if (in1 && in2)
        return segment;
    if (!in1 && !in2)
        return VLineSegment2D();
    const VLine2D line(segment);
    VPoint2D outer(0, 0, false);
    for (size_t k = 0; k < border_lines.size() && k < 4; ++k) {
        const VPoint2D x = line.inq_intersection(border_lines[k]);
        if (!x.inq_is_set() || !std::isfinite(x.x) || !std::isfinite(x.y))
            continue;
        // Rounding comes before the containment test, because an intersection computed on the
        // border can lie a hair outside it.
        const VPoint2D r(VRound(x.x), VRound(x.y));
        if (rect.inq_contains_point(r)) {
            outer = r;
            break;
        }
    }
    return in1 ? VLineSegment2D(p1, outer) : VLineSegment2D(outer, p2);
}

std::vector<VLine2D> VConstrainedWarpRegionMetricCalculator::inq_brushmap_rect_lines() const
{
    // Without a distance map the image itself is used, reduced by one so that its far sides run
    // through the last column and row.
    const VRect r = distance_map ? distance_map->inq_valid_indices_roi_bounding_box() : VRect(width - 1, height - 1);
    const VPoint2D c1 = r.inq_corner1(), c2 = r.inq_corner2(), c3 = r.inq_corner3(), c4 = r.inq_corner4();
    return {VLine2D(c1, c2), VLine2D(c2, c4), VLine2D(c4, c3), VLine2D(c3, c1)};
}

// Walks from p1 to p2 in steps of one pixel and reports the first fully set pixel. It builds
// nothing itself: without a strength map the answer is false, so update_constraint_strength_map
// has to run before.
bool VConstrainedWarpRegionMetricCalculator::inq_line_crosses_constraint(const VPoint2D& p1, const VPoint2D& p2,
                                                                         const std::vector<VLine2D>& border_lines,
                                                                         const VRect& rect) const
{
    if (!strength_map)
        return false;
    VLineSegment2D s = inq_segment_within_rect(VLineSegment2D(p1, p2), rect, border_lines);
    const VPoint2D offset = strength_map->inq_offset();
    // Subtracting the offset turns image coordinates into those of the stored crop, which is what
    // the pixel look-up below expects.
    const VPoint2D a = s.inq_point_at_prop_along(0.0) - offset, b = s.inq_point_at_prop_along(1.0) - offset;
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (!std::isfinite(L))
        return false;
    const long long n = static_cast<long long>(std::floor(L));
    // The first two steps and the last ones are left out, so that an end resting on the constraint
    // does not count as a crossing. A length of 4.7 gives n = 4 and tests k = 2 alone.
    if (n <= 3)
        return false;
    const double vx = (b.x - a.x) / L, vy = (b.y - a.y) / L;
    const VImage& crop = strength_map->inq_image_roi();
    for (long long k = 2; k <= n - 2; ++k) {
        const double x = std::trunc(a.x + k * vx), y = std::trunc(a.y + k * vy);
        if (x < 0 || y < 0 || x >= crop.inq_no_cols() || y >= crop.inq_no_rows())
            continue;
        if (crop.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) == 255)
            return true;
    }
    return false;
}

// Prepares the boxes that inq_intersects_traced_contour_lines uses for quick rejection, with the
// same indexes as the cached outlines. It does not trace, so inq_traced_contour_lines has to be
// called first, and the boxes go stale when the outline changes.
void VConstrainedWarpRegionMetricCalculator::calculate_traced_contour_lines_bboxs(
    std::vector<VRect>* boxes, std::vector<std::vector<VRect>>* segment_boxes) const
{
    if (!boxes || !segment_boxes)
        return;
    boxes->assign(traced_contour_lines.size(), VRect(0, 0));
    for (size_t i = 0; i < traced_contour_lines.size(); ++i) {
        std::vector<VRect> list;
        VRect box(0, 0);
        for (const VLineSegment2D& s : traced_contour_lines[i]) {
            list.push_back(s.inq_rect());
            box = union_aligned(box, list.back());
        }
        (*boxes)[i] = box;
        // boxes is replaced as a whole but segment_boxes is appended to, so it must come in empty
        // for the two to line up.
        segment_boxes->push_back(list);
    }
}

// Tells whether a segment meets the cached outlines, going from the box of an outline to the box
// of a segment and then to the exact test. The excluded segment, such as the one a query starts
// from, is left out.
bool VConstrainedWarpRegionMetricCalculator::inq_intersects_traced_contour_lines(
    const std::vector<VRect>& boxes, const std::vector<std::vector<VRect>>& segment_boxes,
    const VLineSegment2D& excluded, const VLineSegment2D& segment) const
{
    const VRect own = segment.inq_rect();
    auto meet = [](const VRect& a, const VRect& b) {
        // Boxes that merely touch count as meeting: x ranges 0 to 10 and 10 to 20 pass, so a
        // contact at the border still reaches the exact test.
        return a.inq_min_x() <= b.inq_max_x() && b.inq_min_x() <= a.inq_max_x() && a.inq_min_y() <= b.inq_max_y()
               && b.inq_min_y() <= a.inq_max_y();
    };
    // The extra bounds keep the loop within the shortest list when the boxes do not match the
    // outlines.
    for (size_t i = 0; i < traced_contour_lines.size() && i < boxes.size() && i < segment_boxes.size(); ++i) {
        if (!meet(boxes[i], own))
            continue;
        const VLineSegment2DVec& contour = traced_contour_lines[i];
        for (unsigned int j = 0; j < contour.inq_size() && j < segment_boxes[i].size(); ++j) {
            if (!meet(segment_boxes[i][j], own) || contour[j] == excluded)
                continue;
            if (contour[j].inq_intersects(segment))
                return true;
        }
    }
    return false;
}

}  // namespace HLXVisionLib
