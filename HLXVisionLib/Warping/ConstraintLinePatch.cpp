/*
 * Keeps a straight band as two ends, a width and an ascending gap list, and derives the piece
 * contours and the pixel region from them. The setters work in a fixed order: change the value,
 * fit the gaps to the new length, then update_contours, then update_region, which draws from those
 * contours. They notify last, so listeners see the rebuilt state. inq_segment_specs turns gaps
 * into solid pieces, on which both the contours and split rest.
 */
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

ConstraintLinePatch::ConstraintLinePatch(VPoint2D start_point, VPoint2D end_point, double band_width,
                                         const std::vector<std::pair<double, double>>& initial_gaps)
    : start(start_point), end(end_point), width(band_width)
{
    // Gaps must come in ascending order: given (50, 60) then (10, 20), the second starts before
    // the first ends and is refused. Passing false for update leaves a single rebuild for after
    // the loop.
    for (const std::pair<double, double>& g : initial_gaps)
        add_gap(g.first, g.second, true, false);
    update_contours();
    update_region();
}

void ConstraintLinePatch::add_gaps(std::vector<std::pair<double, double>> new_gaps)
{
    for (const std::pair<double, double>& g : new_gaps)
        add_gap(g.first, g.second, true, false);
    update_contours();
    update_region();
}

double ConstraintLinePatch::inq_length() const
{
    return std::hypot(end.x - start.x, end.y - start.y);
}

void ConstraintLinePatch::set_start(const VPoint2D& p, bool keep_anchored)
{
    if (p == start)
        return;
    // Taken before start is overwritten, as the shift below needs both lengths.
    const double old_length = inq_length();
    start = p;
    const double d = inq_length() - old_length;
    // With the end at 100, moving the start from 0 to -20 gives d = 20: gap (40, 60) becomes (60,
    // 80) and covers the same pixels. An anchored gap (0, 10) becomes (0, 30).
    for (std::pair<double, double>& g : gaps) {
        const bool anchored = keep_anchored && g.first == 0.0;
        if (!anchored)
            g.first += d;
        g.second += d;
    }
    // A shorter line can push gaps below 0: with d = -50, (40, 60) becomes (-10, 10) and is cut to
    // (0, 10).
    sanitise_gaps();
    update_contours();
    update_region();
    notify_patch_changed();
}

void ConstraintLinePatch::set_end(const VPoint2D& p, bool keep_anchored)
{
    if (p == end)
        return;
    const double old_length = inq_length();
    end = p;
    // Exact equality finds a gap clamped to the end, because the clamp used the same inq_length().
    // When the length goes from 100 to 120, (80, 100) becomes (80, 120), while (80, 90) stays.
    if (keep_anchored && !gaps.empty() && gaps.back().second == old_length)
        gaps.back().second = inq_length();
    sanitise_gaps();
    update_contours();
    update_region();
    notify_patch_changed();
}

void ConstraintLinePatch::set_width(double w)
{
    if (w == width)
        return;
    width = w;
    update_contours();
    update_region();
    notify_patch_changed();
}

namespace {

// Places the gap (a, b) on a line of length L as add_gap does; false when it
// is refused and the list is left alone.
bool place_gap(std::vector<std::pair<double, double>>& gaps, double L, double a, double b, bool at_end)
{
    const double lo = std::max(a, 0.0);
    const double hi = std::min(b, L);
    // Also refuses NaN bounds.
    if (!(lo < hi))
        return false;
    if (gaps.empty()) {
        gaps.emplace_back(lo, hi);
    } else if (at_end) {
        // With L = 100 and a last gap (40, 60), adding (60, 120) is clamped to (60, 100) and
        // merges into (40, 100); (50, 70) is refused and (70, 80) is appended.
        if (lo == gaps.back().second)
            gaps.back().second = hi;
        else if (lo < gaps.back().second)
            return false;
        else
            gaps.emplace_back(lo, hi);
    } else {
        // The mirror case compares the new gap's end with the first gap's start: (20, 40) before
        // (40, 60) gives (20, 60).
        if (hi == gaps.front().first)
            gaps.front().first = lo;
        else if (hi > gaps.front().first)
            return false;
        else
            gaps.insert(gaps.begin(), std::make_pair(lo, hi));
    }
    return true;
}

}  // namespace

void ConstraintLinePatch::add_gap(double a, double b, bool at_end, bool update)
{
    if (place_gap(gaps, inq_length(), a, b, at_end) && update) {
        update_contours();
        update_region();
    }
}

std::vector<std::pair<float, float>> ConstraintLinePatch::inq_float_gaps() const
{
    const VPoint2D s(static_cast<float>(start.x), static_cast<float>(start.y));
    const VPoint2D e(static_cast<float>(end.x), static_cast<float>(end.y));
    // The length exactly as inq_length() finds it on the float ends.
    const double L = std::hypot(e.x - s.x, e.y - s.y);
    std::vector<std::pair<float, float>> stored;
    for (const std::pair<double, double>& g : gaps)
        stored.emplace_back(static_cast<float>(g.first), static_cast<float>(g.second));
    // Once taken, every bound is a float but the last gap's end, which may be
    // the length itself; its float may then empty that gap. So the list holds
    // after at most three passes.
    for (;;) {
        std::vector<std::pair<double, double>> taken;
        // Uses the same at-end placement as the constructor. Rounding can make gaps touch: (10,
        // 20) and (20.0000000001, 30) both meet at float 20 and merge into (10, 30).
        for (const std::pair<float, float>& g : stored)
            place_gap(taken, L, g.first, g.second, true);
        std::vector<std::pair<float, float>> again;
        for (const std::pair<double, double>& g : taken)
            again.emplace_back(static_cast<float>(g.first), static_cast<float>(g.second));
        if (again == stored)
            return again;
        stored = again;
    }
}

void ConstraintLinePatch::sanitise_gaps()
{
    const double L = inq_length();
    std::vector<std::pair<double, double>> kept;
    for (const std::pair<double, double>& g : gaps) {
        const double lo = std::max(g.first, 0.0);
        const double hi = std::min(g.second, L);
        // A gap pushed wholly off the line ends up with lo >= hi and is dropped, as is one with a
        // NaN bound.
        if (lo < hi)
            kept.emplace_back(lo, hi);
    }
    gaps = kept;
}

VContour ConstraintLinePatch::create_line_segment_contour(VPoint2D a, VPoint2D b) const
{
    return create_line_segment_contour(VLineSegment2D(a, b));
}

VContour ConstraintLinePatch::create_line_segment_contour(VLineSegment2D s) const
{
    const VPoint2D p = s.inq_point_at_prop_along(0.0);
    const VPoint2D q = s.inq_point_at_prop_along(1.0);
    const VPoint2D centre((p.x + q.x) / 2.0, (p.y + q.y) / 2.0);
    return VRect(centre, s.inq_length(), width, s.inq_angle()).inq_contour();
}

std::vector<std::pair<double, double>> ConstraintLinePatch::inq_segment_specs() const
{
    std::vector<std::pair<double, double>> specs;
    const double L = inq_length();
    // c is where the solid part resumes after the last gap seen. With L = 100 and gaps (0, 10) and
    // (40, 60), the first gap yields no piece, then come (10, 40) and (60, 100).
    double c = 0.0;
    for (const std::pair<double, double>& g : gaps) {
        if (g.first >= L)
            break;
        if (c < g.first)
            specs.emplace_back(c, g.first);
        c = std::min(L, g.second);
    }
    if (c < L)
        specs.emplace_back(c, L);
    return specs;
}

void ConstraintLinePatch::update_contours()
{
    const VLineSegment2D whole(start, end);
    overall_contour = create_line_segment_contour(whole);
    segment_contours.clear();
    const double L = inq_length();
    // A line of length 0 has no specs, so the divisions by L never see zero.
    for (const std::pair<double, double>& s : inq_segment_specs())
        segment_contours.push_back(create_line_segment_contour(whole.inq_point_at_prop_along(s.first / L),
                                                               whole.inq_point_at_prop_along(s.second / L)));
}

void ConstraintLinePatch::update_region()
{
    // The bounding box comes from overall_contour, so the array spans the whole band, gaps
    // included, and stale contours would give it the wrong extent. Only the solid pieces are then
    // filled.
    region = VCharCompressedArray(inq_bounding_box());
    for (const VContour& c : segment_contours)
        c.update_inside_map(&region, 255);
}

void ConstraintLinePatch::update_geometry()
{
    update_contours();
    update_region();
}

VRect ConstraintLinePatch::inq_bounding_box() const
{
    return VRect(overall_contour);
}

void ConstraintLinePatch::update(ConstraintLinePatch* other)
{
    if (!other || other == this)
        return;
    // Selection and listeners are not copied; this patch keeps its own.
    start = other->start;
    end = other->end;
    width = other->width;
    gaps = other->gaps;
    update_contours();
    update_region();
    notify_patch_changed();
}

ConstraintLinePatch* ConstraintLinePatch::create_copy() const
{
    ConstraintLinePatch* copy = new ConstraintLinePatch(start, end, width, gaps);
    // The new patch has no listeners yet, so selecting it here notifies nobody.
    if (is_selected())
        copy->set_selected(true);
    return copy;
}

std::vector<ConstraintLinePatch*> ConstraintLinePatch::split() const
{
    std::vector<ConstraintLinePatch*> pieces;
    const VLineSegment2D whole(start, end);
    const double L = inq_length();
    // Pieces keep the width and image position but start unselected. A line wholly covered by a
    // gap gives an empty list.
    for (const std::pair<double, double>& s : inq_segment_specs())
        pieces.push_back(new ConstraintLinePatch(whole.inq_point_at_prop_along(s.first / L),
                                                 whole.inq_point_at_prop_along(s.second / L), width, {}));
    return pieces;
}

bool ConstraintLinePatch::operator==(const ConstraintLinePatch& other) const
{
    // Compares the defining values exactly and leaves out selection, listeners and derived shapes.
    // A NaN width makes a patch unequal even to itself.
    if (!(start == other.start) || !(end == other.end) || !(width == other.width) || gaps.size() != other.gaps.size())
        return false;
    for (size_t i = 0; i < gaps.size(); ++i)
        if (!(gaps[i].first == other.gaps[i].first) || !(gaps[i].second == other.gaps[i].second))
            return false;
    return true;
}
