// BodyCurveSet: the outline curves of one body region (both sides of an upper
// and a lower limb bone, or of the spine) with the positioner that places
// them under one joint Gaussian. The set owns its curves and its positioner;
// a body model holds five sets built from the curve table, which also fixes
// the number, order, bones, sides and segment counts of the curves that a
// stored set must match.
//
// Spline positions: curve i has no_splines + 1 knots; the set's positions are
// the knots of all curves in curve order. Bezier control points: 3 n + 1 per
// curve, in curve order.
//
// Stored forms (XML, vision file, core stream) are read into the curves the
// set already has. A stored count above the number of curves, or a curve
// record whose bone name, side or segment count differs from the curve it is
// read into, or whose spline, knot table or visibility does not fit that
// segment count, fails the read with a warning and leaves every curve as it
// was. A smaller count reads that many curves and keeps the others as built.
//
// Used from one thread at a time.
#pragma once

#include "BodySculpting/Curves/BodyCurveParams.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VCircle;
class VFile;
class VRect;
class VString;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyCurve;
class BodyCurveSetPositioner;
class BodyModel;
class BodyModelProject;
class SkeletonEdge;
class SkeletonVertex;

// The place of each set in a body model.
enum BodyCurveSetIndex {
    right_arm_curve_set = 0,
    left_arm_curve_set = 1,
    spine_curve_set = 2,
    right_leg_curve_set = 3,
    left_leg_curve_set = 4
};

class BodyCurveSet
{
public:
    explicit BodyCurveSet(BodyModel* model = nullptr);
    // A new positioner, then read_from_xml(node, false), then the model. A new
    // set has no curves to read into, so a node holding curves is refused
    // with a warning and the set stays empty.
    BodyCurveSet(const HLXVisionLib::VXmlNode& node, BodyModel* model);
    // Copies of the curves and of the positioner, with no body model (or with
    // model).
    BodyCurveSet(const BodyCurveSet& other);
    BodyCurveSet(const BodyCurveSet& other, BodyModel* model);
    // Copies other's curves (each belonging to this set), a positioner for
    // this set copied from other's, and other's body model. Assigning a set
    // to itself changes nothing.
    BodyCurveSet& operator=(const BodyCurveSet& other);
    ~BodyCurveSet();

    // Deletes the curves; the positioner stays.
    void clear_up();
    // A new curve of this set on bone, initialised with params, appended.
    void add_curve(SkeletonEdge* bone, const BodyCurveParams& params);
    // Replaces the list of curve pointers; nothing is deleted or copied.
    void set_curves(std::vector<BodyCurve*> new_curves);

    unsigned int inq_no_curves() const { return static_cast<unsigned int>(curves.size()); }
    // The curve, or null with a warning.
    BodyCurve* inq_curve(unsigned int i) const;
    std::vector<BodyCurve*> inq_curves() const { return curves; }
    BodyModel* inq_body_model() const { return body_model; }
    // The body model's project; null without a model.
    BodyModelProject* inq_project() const;
    // The place of this set in its body model's list of sets; -1 without a
    // model or when the model does not hold this set.
    int inq_curve_set_index() const;
    void set_body_model(BodyModel* model) { body_model = model; }
    BodyCurveSetPositioner* inq_curve_positioner() const { return positioner; }
    // Sum over the curves of no_splines + 1.
    int inq_no_spline_positions() const;

    // --- Bones and joints -------------------------------------------------------
    // The distinct bones of the curves in order of first use.
    std::vector<SkeletonEdge*> inq_bones() const;
    // The distinct bone names, sorted.
    std::vector<HLXVisionLib::VString> inq_bone_names() const;
    bool inq_bone_used(const SkeletonEdge* bone) const;
    bool inq_bone_used(const HLXVisionLib::VString& name) const;
    std::vector<BodyCurve*> inq_curves(const SkeletonEdge* bone) const;
    std::vector<BodyCurve*> inq_curves_valid(const SkeletonEdge* bone) const;
    // The joints of inq_bones(), each bone's first joint before its second.
    std::vector<SkeletonVertex*> inq_bone_vertices() const;
    bool inq_contains_skeleton_vertex(int index) const;
    HLXVisionLib::VPoint2DVec inq_skeleton_points() const;
    unsigned int inq_no_skeleton_points() const;
    // Writes the points into the joints of inq_bone_vertices(), in order;
    // a wrong count warns and changes nothing (false).
    bool set_skeleton_points(const HLXVisionLib::VPoint2DVec& points);
    // The angle at the shared joint of the first two bones on the narrower
    // side; pi with fewer than two bones.
    double inq_angle_between_bones() const;

    // --- Bezier control points ----------------------------------------------------
    HLXVisionLib::VPoint2DVec inq_bezier_curve_points() const;
    int inq_no_bezier_curve_points_for_transform() const;
    // Curve i takes the next 3 n_i + 1 points. A list of another length warns
    // and changes nothing (false).
    bool set_bezier_curve_points(const HLXVisionLib::VPoint2DVec& points);

    // --- Constraints -------------------------------------------------------------
    std::vector<HLXVisionLib::VPoint2DVec> inq_constrained_positions() const;
    int inq_no_constrained_positions() const;
    void clear_constraints();
    // The constrained shape becomes the positioner's prior mean.
    void incorporate_curve_constraints();
    // The curve nearest to p from outside its bone: the smallest distance V
    // among the curves with V > 0, U > -3 and V < no_splines + 3 (later
    // curves win ties); null when none qualifies.
    BodyCurve* inq_curve(const HLXVisionLib::VPoint2D& p) const;

    // --- Splines and knot values ---------------------------------------------------
    // Every curve's knot table from its spline; the knot values of all curves
    // become the positioner's mean.
    void update_curves_from_splines();
    // The same for the curves whose spline reaches into circle; the others
    // keep their table and contribute the positioner's current mean.
    void update_curves_from_splines(const HLXVisionLib::VCircle& circle);

    // --- Validity ----------------------------------------------------------------
    void update_curve_validity();
    bool inq_all_curves_valid() const;
    bool inq_all_bones_valid() const;
    bool inq_at_least_one_bone_valid() const;
    bool inq_at_least_one_bone_in_image(const HLXVisionLib::VRect& rect) const;
    // A bone with neither joint inside rect becomes invalid; with threshold
    // above 0 a bone stays valid only when one of its curves is visible over
    // more than no_splines * threshold; invalid bones stay invalid.
    void update_bone_validity(const HLXVisionLib::VRect& rect, double threshold);

    // Constraints and knot offsets on standard output, for developers.
    void print_constraint_info() const;
    // The rectangle around every point of inq_body_contours().
    HLXVisionLib::VRect inq_bounding_box() const;

    // --- Outlines and polygons (BodyCurveSet_outlines.cpp) ---------------------------
    // A curve's contour is its knots (empty for an invalid curve). In a limb
    // set curves 0 and 1 lie on the lower bone (left, right), 2 and 3 on the
    // upper bone; the upper curves end at the middle joint (elbow or knee)
    // where the lower ones start. A complete limb set has exactly four
    // curves, all valid, on valid bones.
    //
    // count points bridging the end of a to the start of b: the open cubic
    // spline through a's last two points, middle and b's first two points,
    // at parameters 1 + (2 k + 1) / count for k = 0 .. count - 1. An unset
    // middle lies 1.5 times beyond the midpoint of the gap's outer pair from
    // that of its inner pair. Fewer than two points in a or b, or count < 1,
    // warn and give an empty contour.
    HLXVisionLib::VContour inq_intervening_points(const HLXVisionLib::VContour& a, const HLXVisionLib::VContour& b,
                                                  HLXVisionLib::VPoint2D middle, int count) const;
    // One contour per curve, in curve order, empty ones included.
    HLXVisionLib::VContourVec inq_body_contours() const;
    // inq_body_contours(), then for a complete limb set the bridges from
    // curve 3 to 1 and from curve 2 to 0.
    HLXVisionLib::VContourVec inq_body_contours_intervening() const;
    // The visible pieces of the curves on one side (left: left_of_bone), read
    // from the body outward: the upper curve's pieces, a 10-point bridge over
    // the middle joint when the lower curve's start and the upper curve's end
    // are both visible, then the lower curve's pieces.
    HLXVisionLib::VContourVec inq_body_contours_for_warp(bool left) const;
    // The left side's list followed by the right side's.
    HLXVisionLib::VContourVec inq_body_contours_for_warp() const;
    // The valid curves whose contours make up the bone's polygon: none for
    // the lower bone of a limb folded below 50 degrees, the lower bone's
    // then the upper bone's for its upper bone, else the bone's own.
    std::vector<BodyCurve*> inq_curves_associated(const SkeletonEdge* bone) const;
    // The closed polygon around the bone: two curves, the second reversed;
    // for the upper bone of a folded limb the lower bone's outer curve, a
    // bridge and the upper bone's outer curve, or one curve closed through
    // the bone's joints. An empty open contour when no curve is associated
    // or no curve of the set lies on a valid bone; an empty closed one in
    // the other cases.
    HLXVisionLib::VContour inq_bone_polygon(const SkeletonEdge* bone) const;
    // inq_bone_polygon of every bone of inq_bones(), in that order.
    HLXVisionLib::VContourVec inq_bone_polygons() const;
    // The closed polygon over the middle joint of a complete limb set (the
    // curves' ends at the joint and the two bridges); empty and open for any
    // other set.
    HLXVisionLib::VContour inq_intervening_polygon() const;
    // inq_bone_polygons(), then the intervening polygon when it has points.
    HLXVisionLib::VContourVec inq_bone_and_intervening_polygons() const;
    // The bone's polygon as the occlusion estimate sees it: the curves'
    // validity is recomputed with the bone taken as valid (and kept so);
    // the two bones of a folded limb each get the side of the folded
    // polygon on their side of their own line, closed through the bone's
    // joints. The bone's own validity flag is left as it was on every path.
    HLXVisionLib::VContour inq_bone_polygon_for_occlusion_est(SkeletonEdge* bone);
    // The polygon drawn for the bone: its two curves joined by end caps that
    // bulge a tenth of their width beyond where the caps' lines cross the
    // bone's line. Where a cap's line runs about parallel to the bone's (it
    // crosses it nowhere, or farther from the cap than the cap is long), the
    // caps bridge without middle points of their own.
    HLXVisionLib::VContour inq_bone_polygon_for_display(const SkeletonEdge* bone) const;
    // The bone polygons with every curve extended at its start and its end
    // by the fractions given (VContour::extrapolate). A bone with no
    // associated curve, or a set with no curve on a valid bone, gives a list
    // of one empty contour. A bone with one associated curve gets its plain
    // bone polygon.
    HLXVisionLib::VContourVec inq_bone_polygons_extended(double start_extension, double end_extension) const;

    // --- Stored forms ------------------------------------------------------------
    // Element "body_curve_set" with "number_of_curves" and one "body_curve"
    // child per curve.
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // With from_splines the tables and the positioner's mean come from the
    // splines and the constrained points are emptied; the positioner then
    // rebuilds its constraints from the curves.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node, bool from_splines);
    // Count (int32), then every curve.
    bool write_binary(HLXVisionLib::VFile& file) const;
    // The file holds no knot tables: with from_splines they come back from
    // the splines. The positioner then rebuilds its constraints.
    bool read_binary(HLXVisionLib::VFile& file, bool from_splines);
    // Count (int32, big-endian), then every curve. The reader leaves the
    // positioner alone; a refused input puts the stream into a failed state.
    void write_to_stream(ZWStream& stream) const;
    bool read_from_stream(ZRStream& stream);

private:
    // Exactly four curves, all valid, on valid bones.
    bool inq_complete_limb() const;
    bool inq_no_curve_on_valid_bone() const;
    // The lower bone's curve, a bridge, the upper bone's curve; closed. An
    // empty side leaves the other closed on its own.
    HLXVisionLib::VContour folded_polygon(const HLXVisionLib::VContour& lower,
                                          const HLXVisionLib::VContour& upper) const;
    void delete_curves();
    // The curves read, in a scratch copy, fit the curves they replace.
    bool read_curve_fits(const BodyCurve& stored, const BodyCurve& built, bool with_table,
                         const char* reader) const;
    bool check_count(int count, const char* reader) const;
    // Copies the values of the curves read into the first curves of the set.
    void commit_read(std::vector<BodyCurve*>& read);

    BodyModel* body_model = nullptr;
    BodyCurveSetPositioner* positioner = nullptr;
    std::vector<BodyCurve*> curves;
};

}  // namespace BodySculpting
