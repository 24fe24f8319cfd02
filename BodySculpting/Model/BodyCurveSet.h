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

#include "BodySculpting/Model/BodyCurveParams.h"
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
