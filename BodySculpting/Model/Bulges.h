// Bulges: the bulge record of one body model. Bulge i belongs to contour i
// of the model's warp outline and holds, point for point:
//   - the estimated contour, the outline traced in the photograph;
//   - the markup contour, the point of the body contour each estimated
//     point was traced from;
//   - the warp target contour, where each estimated point goes when its
//     bulge is flattened completely;
//   - the warp proportion, a column of values in [0, 1] saying how much of
//     that move is applied (0 untouched, 1 flattened).
// The four lists always have the bulge count of entries and entry i of each
// has the estimated contour's point count: the image warp pairs the active
// estimated runs with the active target runs point for point and would go
// out of bounds otherwise. The setters refuse data that would break this,
// and the readers refuse a stored record that breaks it (or holds
// proportions outside [0, 1] or coordinates that are not finite) and leave
// the record empty.
//
// Runs of positive proportion: a point whose proportion is above 0 opens a
// run; the first later point whose proportion is exactly 0 closes it (the
// run ends at the point before); a run still open at the last point ends
// there. Each run becomes one open contour, a single point included; runs
// are listed bulge by bulge, in point order.
//
// Where a signed distance is exactly 0 the markup and estimated points
// coincide; the warp target there is the markup point.
//
// Index arguments beyond the bulge count warn and give an empty result (or
// change nothing). One thread at a time.
#pragma once

#include "BodySculpting/Model/BulgeInfo.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <utility>
#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

// exp(-d / 4).
double distance_weighting(double d);

class Bulges
{
public:
    Bulges() = default;

    // --- Queries ----------------------------------------------------------
    unsigned int inq_size() const { return estimated_contours.inq_size(); }
    HLXVisionLib::VContourVec inq_estimated_contours() const { return estimated_contours; }
    HLXVisionLib::VContourVec inq_markup_contours() const { return markup_contours; }
    HLXVisionLib::VContour inq_estimated_contour(unsigned int i) const;
    HLXVisionLib::VContour inq_markup_contour(unsigned int i) const;
    std::vector<HLXVisionLib::VArray>& inq_warp_proportions() { return warp_proportions; }
    // Proportion i inside the record; null (with a warning) beyond the
    // bulge count.
    HLXVisionLib::VArray* inq_wap_proportion(unsigned int i);
    // Bulge index i, pointers into this record, body model index -1.
    BulgeInfo inq_bulge_info(unsigned int i);
    std::vector<BulgeInfo> inq_bulges_info();

    // The runs of positive proportion cut from the estimated contours, from
    // the markup contours (all bulges or bulge i), and the same runs with
    // their partially applied targets (1 - p) estimated + p target. The
    // estimated and target runs correspond one to one, point for point.
    HLXVisionLib::VContourVec inq_active_estimated_contours() const;
    HLXVisionLib::VContourVec inq_active_markup_contours() const;
    HLXVisionLib::VContourVec inq_active_markup_contours(unsigned int i) const;
    HLXVisionLib::VContourVec inq_active_warp_target_contours() const;
    HLXVisionLib::VContourVec inq_active_warp_target_contour(unsigned int i) const;
    // The partially applied targets of bulge i from point first to point
    // last, both included.
    HLXVisionLib::VContour calculate_warp_target_subcontour(unsigned int i, unsigned int first,
                                                            unsigned int last) const;
    // Estimated contour i followed by warp target contour i reversed,
    // closed: the outline of the whole bulge region.
    HLXVisionLib::VContour inq_closed_bulge_contour(unsigned int i) const;
    HLXVisionLib::VContourVec inq_closed_bulge_contours() const;
    // For every bulge with some non-zero proportion: each estimated point
    // moved by d away from its warp target, cut into the runs of positive
    // proportion.
    HLXVisionLib::VContourVec inq_active_estimated_external_contours(double d) const;

    // Same proportions (count, shapes and values), estimated and markup
    // contours; the warp targets follow from those and are not compared.
    bool operator==(const Bulges& other) const;
    bool operator!=(const Bulges& other) const { return !(*this == other); }

    // --- Changes ----------------------------------------------------------
    // Stores both lists, zero proportions, and computes the warp targets.
    // One signed distance and one position along the body contour (segment
    // index plus fraction) per estimated point, one array per bulge; the
    // distance is negative left of the body contour's direction. Lists or
    // arrays whose counts disagree, or values that are not finite, warn and
    // change nothing (false).
    bool set_bulge_data(const HLXVisionLib::VContourVec& markup, const HLXVisionLib::VContourVec& estimated,
                        const std::vector<HLXVisionLib::VArray>& signed_distances,
                        const std::vector<HLXVisionLib::VArray>& positions);
    // Recomputes every warp target contour; data that do not fit the
    // record warn and change nothing (false).
    bool calculate_warp_target_contours(const std::vector<HLXVisionLib::VArray>& signed_distances,
                                        const std::vector<HLXVisionLib::VArray>& positions);
    // An index beyond the bulge count or an array of another length than
    // the bulge's contour warns and changes nothing (false).
    bool set_warp_proportion(unsigned int i, const HLXVisionLib::VArray& proportion);
    // Nothing happens when given the record's own vector; a vector that does
    // not fit the bulges warns and changes nothing (false).
    bool set_warp_proportions(const std::vector<HLXVisionLib::VArray>& proportions);
    void clear();

    // --- Warp targets -----------------------------------------------------
    // The runs of positive proportion of one bulge with their partially
    // applied targets.
    static HLXVisionLib::VContourVec calculate_warp_target_contour(const HLXVisionLib::VContour& warp_target,
                                                                   const HLXVisionLib::VContour& estimated,
                                                                   const HLXVisionLib::VArray& proportion);
    // One such run, points first to last; bounds outside the contours warn
    // and give an empty contour.
    static HLXVisionLib::VContour calculate_warp_target_subcontour(const HLXVisionLib::VContour& warp_target,
                                                                   const HLXVisionLib::VContour& estimated,
                                                                   const HLXVisionLib::VArray& proportion,
                                                                   unsigned int first, unsigned int last);
    // Per point i: the mean of the distances weighted by exp(-0.5 |P_i -
    // P_j|) with 10 % of the weight trimmed from each end, where it has
    // the sign of the point's own distance (0 counting as positive), else
    // 0. Arrays of different lengths warn and give an empty array.
    HLXVisionLib::VArray calculate_warp_target_signed_distances(const HLXVisionLib::VArray& signed_distances,
                                                                const HLXVisionLib::VArray& positions) const;
    // Bulge i's warp targets: point k at S_k / D_k of the way from markup
    // point k to estimated point k (the markup point where D_k is 0).
    HLXVisionLib::VContour calculate_warp_target_contour(unsigned int i, const HLXVisionLib::VArray& signed_distances,
                                                         const HLXVisionLib::VArray& smoothed_distances) const;

    // A new proportion for the bulge info describes: nothing when the
    // nearest estimated point is r or farther from the point; otherwise that
    // point gains a and its neighbours, walking both ways while within r,
    // a exp(-L / 5r) with L the length walked; all clamped to [0, 1]. An
    // info that is not valid, or whose proportion does not fit its contour,
    // warns and gives the proportion unchanged (empty without one).
    static HLXVisionLib::VArray inq_modified_point_warp_proportion(const HLXVisionLib::VPoint2D& point, double radius,
                                                                   double amount, const BulgeInfo& info);

    // --- Encodings --------------------------------------------------------
    // The three contour lists, the proportion count (unsigned 32-bit) and
    // each proportion array, in the core stream forms.
    void write_to_stream(ZWStream& stream) const;
    // Reads the arrays one by one. A record cut short, a proportion count
    // other than the bulge count, or a record breaking the invariant warns,
    // leaves the stream failed and the record empty (false).
    bool read_from_stream(ZRStream& stream);
    // Node "bulges": "estimated_contours", "markup_contours",
    // "warp_target_contours", "no_contours" and "warp_proportions%d".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // False, with the record empty, when a property is missing or the
    // record read breaks the invariant.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

private:
    // Index pairs (first, last) of the runs of positive proportion over n
    // points.
    static std::vector<std::pair<unsigned int, unsigned int>> positive_runs(const HLXVisionLib::VArray& proportion,
                                                                           unsigned int n);
    // What breaks the invariant, or an empty text.
    HLXVisionLib::VString inq_invariant_fault() const;
    bool in_range(const char* operation, unsigned int i) const;
    // True when the distances and positions fit the estimated contours.
    bool distances_fit(const char* operation, const HLXVisionLib::VContourVec& estimated,
                       const std::vector<HLXVisionLib::VArray>& signed_distances,
                       const std::vector<HLXVisionLib::VArray>& positions) const;

    HLXVisionLib::VContourVec estimated_contours;
    HLXVisionLib::VContourVec markup_contours;
    HLXVisionLib::VContourVec warp_target_contours;
    std::vector<HLXVisionLib::VArray> warp_proportions;
};

}  // namespace BodySculpting
