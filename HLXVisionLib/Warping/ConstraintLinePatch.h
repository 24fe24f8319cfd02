// ConstraintLinePatch: a straight constraint band of a given full width
// from start to end, interrupted by gaps. Gaps are distance ranges (a, b)
// from the start; after every public update they satisfy 0 <= a < b <= L,
// in ascending order without overlaps (update copies another patch's gaps
// as they are).
//
//   ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {});
//   line.add_gap(40, 60, true);                  // pieces (0, 40), (60, 100)
//   line.set_end(VPoint2D(120, 0), true);        // a gap touching the end follows it
#pragma once

#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Warping/ConstraintPatch.h"

#include <utility>
#include <vector>

class ConstraintLinePatch : public ConstraintPatch<ConstraintLinePatch>
{
public:
    // Adds each gap in order at the end, then rebuilds; no notification.
    ConstraintLinePatch(HLXVisionLib::VPoint2D start, HLXVisionLib::VPoint2D end, double width,
                        const std::vector<std::pair<double, double>>& gaps);

    // The same gap additions, then a rebuild; no notification.
    void add_gaps(std::vector<std::pair<double, double>> gaps);

    HLXVisionLib::VPoint2D inq_start() const { return start; }
    HLXVisionLib::VPoint2D inq_end() const { return end; }
    double inq_length() const;
    double inq_width() const { return width; }
    int inq_gap_count() const { return static_cast<int>(gaps.size()); }
    std::pair<double, double> inq_gap(int i) const { return gaps[static_cast<size_t>(i)]; }

    // Moving the start shifts the gaps by the change of length, so they keep
    // their image positions; with keep_anchored a gap starting at 0 stays
    // attached to the start and stretches. Moving the end keeps the gaps;
    // with keep_anchored a gap ending at the old length follows the end.
    // Both sanitise the gaps, rebuild and notify; an unchanged point does
    // nothing.
    void set_start(const HLXVisionLib::VPoint2D& p, bool keep_anchored);
    void set_end(const HLXVisionLib::VPoint2D& p, bool keep_anchored);
    // A different width (NaN always differs) rebuilds and notifies.
    void set_width(double w);
    // The gap clamped to [0, L]; at the end it merges with the last gap when
    // it starts exactly where that ends and is ignored when it starts
    // before; at the front likewise with the first gap. Rebuilds when update
    // is set; never notifies.
    void add_gap(double a, double b, bool at_end, bool update);
    void add_gap(double a, double b, bool at_end) { add_gap(a, b, at_end, true); }
    // Clamps every gap to [0, L] and drops the empty ones.
    void sanitise_gaps();
    // The gaps as a record of floats keeps them: each bound converted to
    // float, then taken as the patch between the float-converted ends would
    // take them with add_gap (clamped to its length, empty ones dropped,
    // touching ones merged), until the floats hold. A patch built from the
    // float ends and these gaps gives back the same floats.
    std::vector<std::pair<float, float>> inq_float_gaps() const;

    void update_contours();
    void update_region();
    void update_geometry();

    HLXVisionLib::VContour inq_overall_contour() const { return overall_contour; }
    int inq_line_segment_contour_count() const { return static_cast<int>(segment_contours.size()); }
    HLXVisionLib::VContour inq_line_segment_contour(int i) const { return segment_contours[static_cast<size_t>(i)]; }
    // The solid pieces as distance ranges from the start, in order.
    std::vector<std::pair<double, double>> inq_segment_specs() const;
    // The band rectangle of this patch's width around the segment.
    HLXVisionLib::VContour create_line_segment_contour(HLXVisionLib::VPoint2D a, HLXVisionLib::VPoint2D b) const;
    HLXVisionLib::VContour create_line_segment_contour(HLXVisionLib::VLineSegment2D s) const;

    const HLXVisionLib::VCharCompressedArray& inq_region() const override { return region; }
    HLXVisionLib::VRect inq_bounding_box() const override;
    std::vector<HLXVisionLib::VContour> inq_contours() const override { return segment_contours; }

    // Copies the other patch's values (gaps unsanitised), rebuilds and
    // notifies; the patch itself is left alone.
    void update(ConstraintLinePatch* other);

    ConstraintLinePatch* create_copy() const override;
    // One gap-free patch per solid piece.
    std::vector<ConstraintLinePatch*> split() const override;

    bool operator==(const ConstraintLinePatch& other) const;
    bool operator!=(const ConstraintLinePatch& other) const { return !(*this == other); }

private:
    HLXVisionLib::VPoint2D start;
    HLXVisionLib::VPoint2D end;
    double width;
    std::vector<std::pair<double, double>> gaps;
    std::vector<HLXVisionLib::VContour> segment_contours;
    HLXVisionLib::VContour overall_contour;
    HLXVisionLib::VCharCompressedArray region;
};
