/*
 * Holds the curves of one body model together with a positioner, and offers them as one unit:
 * bones and joints, control points, constraints, validity and stored forms. The order of the
 * curves is the backbone of it all: point lists, the positioner's mean and the stored records are
 * the curves' parts laid end to end in that order. The set deletes its curves and its positioner,
 * while bones, joints and the body model are only pointed to. Changes made to splines reach the
 * positioner through update_curves_from_splines. The readers fill copies of the set's curves,
 * check each against its original, and hand them to commit_read only when all have passed, so a
 * refused record leaves the curves as they were.
 */
#include "BodySculpting/Curves/BodyCurveSet.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// False if either coordinate is infinite or not a number.
bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

using CurveList = std::vector<std::unique_ptr<BodyCurve>>;

}  // namespace

// --- Construction -------------------------------------------------------------------

BodyCurveSet::BodyCurveSet(BodyModel* model) : body_model(model), positioner(new BodyCurveSetPositioner(this)) {}

BodyCurveSet::BodyCurveSet(const VXmlNode& node, BodyModel* model) : positioner(new BodyCurveSetPositioner(this))
{
    read_from_xml(node, false);
    body_model = model;
}

// A plain copy belongs to no body model, unlike an assigned set, which takes over the model of the
// other.
BodyCurveSet::BodyCurveSet(const BodyCurveSet& other) : BodyCurveSet(other, nullptr) {}

// The positioner is made first because the assignment deletes the one it finds. The assignment
// also copies the other's model, so the model given here has to be stored after it.
BodyCurveSet::BodyCurveSet(const BodyCurveSet& other, BodyModel* model)
    : positioner(new BodyCurveSetPositioner(this))
{
    *this = other;
    body_model = model;
}

// Makes deep copies: each new curve has this set as its owner, and the positioner is rebuilt for
// this set from the other's.
BodyCurveSet& BodyCurveSet::operator=(const BodyCurveSet& other)
{
    // Without this test a self-assignment would needlessly replace all curves and leave pointers
    // to the old ones dangling.
    if (this == &other)
        return *this;
    // The copies are made before the old curves go, so a set that shares
    // curve pointers with other (after set_curves) copies live curves.
    std::vector<BodyCurve*> copies;
    copies.reserve(other.curves.size());
    for (const BodyCurve* c : other.curves)
        copies.push_back(new BodyCurve(*c, this));
    auto* copied = new BodyCurveSetPositioner(this, other.positioner);
    delete_curves();
    curves = copies;
    delete positioner;
    positioner = copied;
    body_model = other.body_model;
    return *this;
}

BodyCurveSet::~BodyCurveSet()
{
    delete_curves();
    delete positioner;
}

// Pointers handed out earlier by inq_curve or inq_curves are dangling after this.
void BodyCurveSet::delete_curves()
{
    for (BodyCurve* c : curves)
        delete c;
    curves.clear();
}

// Only the curves go; the positioner and the body model pointer stay.
void BodyCurveSet::clear_up()
{
    delete_curves();
}

// The new curve goes to the end, so the indices of the earlier curves, and their places in the
// joined point lists, do not move.
void BodyCurveSet::add_curve(SkeletonEdge* bone, const BodyCurveParams& params)
{
    auto* curve = new BodyCurve(this);
    curve->initialise(bone, params);
    curves.push_back(curve);
}

// Takes over the pointers, which the set will later delete. The curves held before are dropped
// without being deleted, so a caller that still needs them must fetch them first.
void BodyCurveSet::set_curves(std::vector<BodyCurve*> new_curves)
{
    curves = std::move(new_curves);
}

// The index is unsigned, so a negative number passed in turns into a huge one and is refused as
// well.
BodyCurve* BodyCurveSet::inq_curve(unsigned int i) const
{
    if (i >= curves.size()) {
        VWarn("BodyCurveSet::inq_curve -- curve set index out of range\n");
        return nullptr;
    }
    return curves[i];
}

BodyModelProject* BodyCurveSet::inq_project() const
{
    return body_model != nullptr ? body_model->inq_project() : nullptr;
}

// Finds the set by its address in the model's list. Gives -1 without a model or when the model
// does not list this set.
int BodyCurveSet::inq_curve_set_index() const
{
    if (body_model == nullptr)
        return -1;
    const std::vector<BodyCurveSet*> sets = body_model->inq_curve_sets();
    const auto it = std::find(sets.begin(), sets.end(), this);
    return it == sets.end() ? -1 : static_cast<int>(it - sets.begin());
}

// Counts knots, one more than the segments of each curve. Two curves of 15 segments give 16 + 16 =
// 32, the length of the mean passed to the positioner.
int BodyCurveSet::inq_no_spline_positions() const
{
    int n = 0;
    for (const BodyCurve* c : curves)
        n += c->params.no_splines + 1;
    return n;
}

// --- Bones and joints --------------------------------------------------------------------

std::vector<SkeletonEdge*> BodyCurveSet::inq_bones() const
{
    // Collects each bone once, in the order in which the curves first use it; two curves on the
    // left and right of one bone give one entry. Curves without a bone are passed over. The joint
    // queries and inq_angle_between_bones build on this order.
    std::vector<SkeletonEdge*> bones;
    for (const BodyCurve* c : curves)
        if (c->inq_bone() != nullptr && std::find(bones.begin(), bones.end(), c->inq_bone()) == bones.end())
            bones.push_back(c->inq_bone());
    return bones;
}

// Takes the names from the parameters, so a curve whose bone pointer is null still contributes its
// name, unlike in inq_bones.
std::vector<VString> BodyCurveSet::inq_bone_names() const
{
    std::vector<VString> names;
    for (const BodyCurve* c : curves)
        names.push_back(c->params.bone_name);
    return VString::unique(names);
}

// Compares pointers; a null bone matches a curve that has no bone.
bool BodyCurveSet::inq_bone_used(const SkeletonEdge* bone) const
{
    return std::any_of(curves.begin(), curves.end(), [bone](const BodyCurve* c) { return c->inq_bone() == bone; });
}

// Asks the bone itself for its name, not the curve's parameters, so a curve without a bone never
// matches.
bool BodyCurveSet::inq_bone_used(const VString& name) const
{
    return std::any_of(curves.begin(), curves.end(), [&name](const BodyCurve* c) {
        return c->inq_bone() != nullptr && c->inq_bone()->inq_name() == name;
    });
}

// Keeps the order of the set. A null bone gives the curves that have none.
std::vector<BodyCurve*> BodyCurveSet::inq_curves(const SkeletonEdge* bone) const
{
    std::vector<BodyCurve*> on;
    for (BodyCurve* c : curves)
        if (c->inq_bone() == bone)
            on.push_back(c);
    return on;
}

std::vector<BodyCurve*> BodyCurveSet::inq_curves_valid(const SkeletonEdge* bone) const
{
    std::vector<BodyCurve*> on;
    for (BodyCurve* c : curves)
        if (c->inq_bone() == bone && c->curve_valid)
            on.push_back(c);
    return on;
}

std::vector<SkeletonVertex*> BodyCurveSet::inq_bone_vertices() const
{
    return SkeletonEdge::inq_vertices(inq_bones());
}

// The index is the joint's own index field, not its place in inq_bone_vertices.
bool BodyCurveSet::inq_contains_skeleton_vertex(int index) const
{
    for (const SkeletonVertex* v : inq_bone_vertices())
        if (static_cast<int>(v->index) == index)
            return true;
    return false;
}

// The points follow the order of inq_bone_vertices, the same order set_skeleton_points expects
// back.
VPoint2DVec BodyCurveSet::inq_skeleton_points() const
{
    VPoint2DVec points;
    for (const SkeletonVertex* v : inq_bone_vertices())
        points.push_back(v->position);
    return points;
}

unsigned int BodyCurveSet::inq_no_skeleton_points() const
{
    return static_cast<unsigned int>(inq_bone_vertices().size());
}

// On a wrong count no joint is moved. Otherwise the positions are written straight into the
// skeleton's joints, so whatever else uses those joints sees the move; the curves themselves are
// not updated here.
bool BodyCurveSet::set_skeleton_points(const VPoint2DVec& points)
{
    const std::vector<SkeletonVertex*> joints = inq_bone_vertices();
    if (points.inq_no_points() != joints.size()) {
        VWarn("BodyCurveSet::set_skeleton_points -- wrong number of skeleton points\n");
        return false;
    }
    for (size_t i = 0; i < joints.size(); ++i)
        joints[i]->position = points[static_cast<unsigned int>(i)];
    return true;
}

// Looks at the first two bones in the order of inq_bones and ignores further ones. With fewer than
// two bones the answer is pi, as for a straight limb.
double BodyCurveSet::inq_angle_between_bones() const
{
    const std::vector<SkeletonEdge*> bones = inq_bones();
    if (bones.size() < 2)
        return M_PI;
    // The flag selects one of two ways to measure the angle; the smaller result is taken.
    return std::min(bones[0]->inq_angle(bones[1], true), bones[0]->inq_angle(bones[1], false));
}

// --- Bezier control points ----------------------------------------------------------------

VPoint2DVec BodyCurveSet::inq_bezier_curve_points() const
{
    VPoint2DVec points;
    for (BodyCurve* c : curves) {
        const VPoint2DVec own = c->inq_bezier_curve_points();
        for (unsigned int k = 0; k < own.inq_no_points(); ++k)
            points.push_back(own[k]);
    }
    return points;
}

// A chain of n cubic Bezier pieces shares its inner end points, which leaves 3n + 1 control
// points: 46 for a curve of 15 segments.
int BodyCurveSet::inq_no_bezier_curve_points_for_transform() const
{
    int n = 0;
    for (const BodyCurve* c : curves)
        n += 3 * c->params.no_splines + 1;
    return n;
}

// The total is checked before any curve is touched, so a list of the wrong length changes nothing.
bool BodyCurveSet::set_bezier_curve_points(const VPoint2DVec& points)
{
    if (static_cast<int>(points.inq_no_points()) != inq_no_bezier_curve_points_for_transform()) {
        VWarn("BodyCurveSet::set_bezier_curve_points -- %u points given, %d expected\n", points.inq_no_points(),
              inq_no_bezier_curve_points_for_transform());
        return false;
    }
    unsigned int k = 0;
    for (BodyCurve* c : curves) {
        const unsigned int count = 3 * static_cast<unsigned int>(c->params.no_splines) + 1;
        // The range includes both its ends. With two curves of 15 segments the first takes points
        // 0 to 45 and the second 46 to 91.
        c->set_bezier_curve_points(points.inq(k, k + count - 1));
        k += count;
    }
    return true;
}

// --- Constraints -----------------------------------------------------------------------

std::vector<VPoint2DVec> BodyCurveSet::inq_constrained_positions() const
{
    std::vector<VPoint2DVec> all;
    for (const BodyCurve* c : curves)
        all.push_back(c->constrained_points);
    return all;
}

int BodyCurveSet::inq_no_constrained_positions() const
{
    int n = 0;
    for (const BodyCurve* c : curves)
        n += static_cast<int>(c->constrained_points.inq_no_points());
    return n;
}

void BodyCurveSet::clear_constraints()
{
    for (BodyCurve* c : curves)
        c->reset_constraints();
}

// The order matters: the constraints may be reset only after the positioner has been asked to
// incorporate them. The second update then shows the positioner the curves in their reset state.
void BodyCurveSet::incorporate_curve_constraints()
{
    positioner->update_curve_set();
    positioner->incorporate_curve_constraints();
    clear_constraints();
    positioner->update_curve_set();
}

// Picks the curve with the smallest positive distance coordinate in its own bone coordinates, so a
// point on the far side of a bone (uv.y not above zero) does not count for that curve. Null when
// no curve qualifies.
BodyCurve* BodyCurveSet::inq_curve(const VPoint2D& p) const
{
    BodyCurve* best = nullptr;
    double best_key = std::numeric_limits<double>::max();
    for (BodyCurve* c : curves) {
        const VPoint2D uv = c->inq_bone_coords(p);
        double key = std::numeric_limits<double>::max();
        // The third bound compares the distance, not the place along the
        // curve, with the segment count.
        if (uv.y > 0 && uv.x > -3 && uv.y < c->params.no_splines + 3)
            key = uv.y;
        // With <= the later curve wins a tie. It also lets a curve that did not qualify become
        // best while best_key is still at its maximum, which is why the return tests the key and
        // not the pointer.
        if (key <= best_key) {
            best_key = key;
            best = c;
        }
    }
    return best_key < std::numeric_limits<double>::max() ? best : nullptr;
}

// --- Splines and knot values --------------------------------------------------------------

void BodyCurveSet::update_curves_from_splines()
{
    // One column for the whole set, in which each curve fills its no_splines + 1 values behind
    // those of the curve before it.
    VArray mean(static_cast<unsigned int>(inq_no_spline_positions()), 1);
    unsigned int k = 0;
    for (BodyCurve* c : curves) {
        c->update_offsets_from_spline();
        const VArray values = c->inq_bone_y_array_from_spline();
        const unsigned int count = static_cast<unsigned int>(c->params.no_splines) + 1;
        // Guards the copy below, which would otherwise run past the end of an array. The return
        // comes before set_mean, so the positioner is never given a partly filled mean.
        if (values.inq_no_elements() != count) {
            VWarn("BodyCurveSet::update_curves_from_splines -- a curve's spline does not fit its segment count\n");
            return;
        }
        std::copy(values.inq_data_ptr(), values.inq_data_ptr() + count, mean.inq_data_ptr() + k);
        k += count;
    }
    positioner->set_mean(mean);
}

// Local form of the update: only curves whose spline overlaps the circle are read again from their
// splines. The others supply the values the positioner already has, because set_mean takes the
// values of the whole set at once.
void BodyCurveSet::update_curves_from_splines(const VCircle& circle)
{
    VArray mean(static_cast<unsigned int>(inq_no_spline_positions()), 1);
    unsigned int k = 0;
    for (unsigned int i = 0; i < curves.size(); ++i) {
        BodyCurve* c = curves[i];
        VArray values;
        if (c->spline.inq_overlaps_circle(circle)) {
            c->update_offsets_from_spline();
            values = c->inq_bone_y_array_from_spline();
        } else {
            // The positioner is asked by curve index, so its order of curves has to agree with
            // that of the set.
            values = positioner->inq_gaussian_mean(static_cast<int>(i));
        }
        const unsigned int count = static_cast<unsigned int>(c->params.no_splines) + 1;
        if (values.inq_no_elements() != count) {
            VWarn("BodyCurveSet::update_curves_from_splines -- curve %u does not fit its segment count\n", i);
            return;
        }
        std::copy(values.inq_data_ptr(), values.inq_data_ptr() + count, mean.inq_data_ptr() + k);
        k += count;
    }
    positioner->set_mean(mean);
}

// --- Validity ------------------------------------------------------------------------

void BodyCurveSet::update_curve_validity()
{
    for (BodyCurve* c : curves)
        c->update_curve_validity();
}

// True for a set without curves.
bool BodyCurveSet::inq_all_curves_valid() const
{
    return std::all_of(curves.begin(), curves.end(), [](const BodyCurve* c) { return c->curve_valid; });
}

// True when no curve has a bone, whereas inq_at_least_one_bone_valid is false in that case.
bool BodyCurveSet::inq_all_bones_valid() const
{
    const std::vector<SkeletonEdge*> bones = inq_bones();
    return std::all_of(bones.begin(), bones.end(), [](const SkeletonEdge* b) { return b->valid; });
}

bool BodyCurveSet::inq_at_least_one_bone_valid() const
{
    const std::vector<SkeletonEdge*> bones = inq_bones();
    return std::any_of(bones.begin(), bones.end(), [](const SkeletonEdge* b) { return b->valid; });
}

// Goes by position alone; the valid flag of the bones plays no part.
bool BodyCurveSet::inq_at_least_one_bone_in_image(const VRect& rect) const
{
    const std::vector<SkeletonEdge*> bones = inq_bones();
    return std::any_of(bones.begin(), bones.end(), [&rect](const SkeletonEdge* b) { return b->inq_in_image(rect); });
}

// Only ever turns bones invalid; a bone that is already invalid is skipped and has to be made
// valid elsewhere before it can pass again.
void BodyCurveSet::update_bone_validity(const VRect& rect, double threshold)
{
    for (SkeletonEdge* bone : inq_bones()) {
        if (!bone->valid)
            continue;
        // One joint inside the rectangle is enough to keep the bone.
        if (!bone->inq_vertex1_position().inq_in_rect(rect) && !bone->inq_vertex2_position().inq_in_rect(rect)) {
            bone->valid = false;
            continue;
        }
        // A threshold of zero or less switches the visibility test off, leaving only the test
        // against the rectangle.
        if (threshold <= 0)
            continue;
        bool visible = false;
        for (const BodyCurve* c : inq_curves(bone)) {
            const double n = c->params.no_splines;
            // Visibility is measured along the curve in segments, from 0 to n. With 15 segments
            // and a threshold of 0.2, more than 3 segments' length must be visible; exactly 3 is
            // not enough. One such curve saves the bone.
            if (c->visibility.inq_total_positive(0.0, n) > n * threshold)
                visible = true;
        }
        if (!visible)
            bone->valid = false;
    }
}

// Prints three blocks: the curves' own constrained points, the positioner's constraints, and the
// transform offsets of each curve. The first two are both in bone coordinates, so they can be
// compared directly.
void BodyCurveSet::print_constraint_info() const
{
    std::printf("==========================================\n");
    for (size_t i = 0; i < curves.size(); ++i) {
        std::printf("Curve %d:\n", static_cast<int>(i));
        const VPoint2DVec& points = curves[i]->constrained_points;
        for (unsigned int k = 0; k < points.inq_no_points(); ++k) {
            const VPoint2D uv = curves[i]->inq_bone_coords(points[k]);
            std::printf("(%2.2f, %2.2f) ", uv.x, uv.y);
        }
        std::printf("\n");
    }
    const VPoint2DVec constraints = positioner->inq_constraints_bone_coords();
    std::printf("Curve Positioner: %d constraints\n", positioner->inq_no_constraints());
    for (unsigned int k = 0; k < constraints.inq_no_points(); ++k)
        std::printf("(%2.2f, %2.2f) ", constraints[k].x, constraints[k].y);
    std::printf("\n");
    for (size_t i = 0; i < curves.size(); ++i) {
        std::printf("Curve %d:\n", static_cast<int>(i));
        const VArray offsets = curves[i]->transform.inq_offsets();
        for (unsigned int k = 0; k < offsets.inq_no_elements(); ++k)
            std::printf("%2.2f ", offsets.inq_data_ptr()[k]);
        std::printf("\n");
    }
}

// --- Stored forms ---------------------------------------------------------------------

bool BodyCurveSet::check_count(int count, const char* reader) const
{
    if (count < 0 || count > static_cast<int>(curves.size())) {
        VWarn("BodyCurveSet::%s -- %d curves stored, the set has %u\n", reader, count,
              static_cast<unsigned int>(curves.size()));
        return false;
    }
    return true;
}

// Compares a curve just read with the set's own curve at the same index. Both with_table and
// reader depend on the form: the vision file reader passes false, and so skips the knot table.
bool BodyCurveSet::read_curve_fits(const BodyCurve& stored, const BodyCurve& built, bool with_table,
                                   const char* reader) const
{
    auto refuse = [reader](const char* why) {
        VWarn("BodyCurveSet::%s -- %s\n", reader, why);
        return false;
    };
    // The expected count comes from the set's curve, not from the record, so a record cannot
    // change how many values the curve contributes to the joined arrays.
    const int n = built.params.no_splines;
    if (!(stored.params.bone_name == built.params.bone_name) || stored.params.left_of_bone != built.params.left_of_bone
        || stored.params.no_splines != n)
        return refuse("a stored curve lies on another bone, side or segment count than the set's curve");
    // A curve that was never positioned has no spline yet. Whether a plane
    // spline is closed is read from its ends meeting, so a curve squeezed to
    // one point (a body whose bones have no length) counts as closed: only
    // the segment count tells a stored curve from a foreign one.
    const unsigned int segments = stored.spline.inq_no_segments();
    if (segments != 0 && segments != static_cast<unsigned int>(n))
        return refuse("a stored spline does not have the curve's segment count");
    // A spline of n segments has knots 0 to n, hence the <=. The test on segments skips a curve
    // without a spline, which would otherwise be asked for knot 0.
    for (unsigned int k = 0; segments > 0 && k <= segments; ++k)
        if (!finite_point(stored.spline.inq_position(k)))
            return refuse("a stored spline has a knot that is not finite");
    if (with_table) {
        const VArray& positions = stored.transform.inq_positions();
        // 15 segments need 16 table entries.
        if (positions.inq_no_elements() != static_cast<unsigned int>(n + 1))
            return refuse("a stored knot table does not have the curve's segment count");
        for (unsigned int k = 0; k < positions.inq_no_elements(); ++k)
            if (!std::isfinite(positions.inq_data_ptr()[k]))
                return refuse("a stored knot table holds a value that is not finite");
    }
    for (double t : stored.visibility.inq_change_points())
        if (!(t >= 0.0 && t <= n))
            return refuse("a stored visibility changes outside the curve");
    if (!std::isfinite(stored.inq_unit_distance_from_bone()) || stored.inq_unit_distance_from_bone() < 0.0)
        return refuse("a stored unit distance is not a finite distance");
    const VPoint2DVec& points = stored.constrained_points;
    for (unsigned int k = 0; k < points.inq_no_points(); ++k)
        if (!finite_point(points[k]))
            return refuse("a stored constrained point is not finite");
    return true;
}

// Copies the values into the existing curves instead of swapping the objects, so pointers to the
// set's curves remain good. The caller must have checked that read is no longer than curves. The
// list may be shorter; the remaining curves keep their state.
void BodyCurveSet::commit_read(std::vector<BodyCurve*>& read)
{
    for (size_t i = 0; i < read.size(); ++i) {
        BodyCurve* target = curves[i];
        const BodyCurve* stored = read[i];
        target->constrained_points = stored->constrained_points;
        target->spline = stored->spline;
        target->params = stored->params;
        target->curve_valid = stored->curve_valid;
        target->visibility = stored->visibility;
        target->transform = stored->transform;
        target->set_unit_distance_from_bone(stored->inq_unit_distance_from_bone());
    }
}

// Children are written in set order, and the reader matches them by position.
VXmlNode BodyCurveSet::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "body_curve_set");
    node.add_property("number_of_curves", static_cast<int>(curves.size()));
    for (const BodyCurve* c : curves)
        node.add_child(c->write_to_xml(doc));
    return node;
}

bool BodyCurveSet::read_from_xml(const VXmlNode& node, bool from_splines)
{
    std::vector<VXmlNode> children;
    // An empty node gives no children, which counts as a success with no curve changed. Children
    // of other names are skipped, and number_of_curves is not consulted: the body_curve children
    // themselves are counted.
    for (VXmlNode c = node.is_empty() ? VXmlNode() : node.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling())
        if (c.inq_name() == VString("body_curve")) {
            // Stops before a child that would have no curve to go with: a set of two curves
            // refuses the record at its third body_curve.
            if (children.size() >= curves.size()) {
                VWarn("BodyCurveSet::read_from_xml -- more curves stored than the set has (%u)\n",
                      static_cast<unsigned int>(curves.size()));
                return false;
            }
            children.push_back(c);
        }
    // Owns the copies, so they are deleted on every way out. The list raw only lends their
    // pointers to commit_read.
    CurveList read;
    std::vector<BodyCurve*> raw;
    for (size_t i = 0; i < children.size(); ++i) {
        // Starting from a copy of the set's curve means that what the record does not mention,
        // such as max_dist, keeps its present value through the commit.
        read.push_back(std::make_unique<BodyCurve>(*curves[i], this));
        VXmlNode child = children[i];
        if (!read.back()->read_from_xml(child)) {
            VWarn("BodyCurveSet::read_from_xml -- curve %u cannot be read\n", static_cast<unsigned int>(i));
            return false;
        }
        if (!read_curve_fits(*read.back(), *curves[i], true, "read_from_xml"))
            return false;
        raw.push_back(read.back().get());
    }
    commit_read(raw);
    if (from_splines) {
        // Has to follow the commit, since it works on the splines of the set's own curves.
        update_curves_from_splines();
        clear_constraints();
    }
    positioner->initialise(1, false);
    return true;
}

bool BodyCurveSet::write_binary(VFile& file) const
{
    bool ok = file.write(static_cast<int>(curves.size()));
    for (const BodyCurve* c : curves)
        ok = c->write_binary(file) && ok;
    return ok;
}

bool BodyCurveSet::read_binary(VFile& file, bool from_splines)
{
    int count = 0;
    if (!file.read(&count)) {
        VWarn("BodyCurveSet::read_binary -- the curve count cannot be read\n");
        return false;
    }
    // The count is checked before the loop because it decides which of the set's curves are
    // copied.
    if (!check_count(count, "read_binary"))
        return false;
    CurveList read;
    std::vector<BodyCurve*> raw;
    for (int i = 0; i < count; ++i) {
        read.push_back(std::make_unique<BodyCurve>(*curves[static_cast<size_t>(i)], this));
        if (!read.back()->read_binary(file)) {
            VWarn("BodyCurveSet::read_binary -- curve %d cannot be read\n", i);
            return false;
        }
        if (!read_curve_fits(*read.back(), *curves[static_cast<size_t>(i)], false, "read_binary"))
            return false;
        raw.push_back(read.back().get());
    }
    commit_read(raw);
    if (from_splines)
        update_curves_from_splines();
    positioner->initialise(1, false);
    return true;
}

void BodyCurveSet::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<int>(curves.size()));
    for (const BodyCurve* c : curves)
        c->write_to_stream(stream);
}

bool BodyCurveSet::read_from_stream(ZRStream& stream)
{
    int count = 0;
    if (!stream.get(&count))
        return false;
    if (!check_count(count, "read_from_stream")) {
        // A record that was read in full but does not fit also puts the stream into a failed
        // state, so code further up that tests only the stream stops as well.
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    CurveList read;
    std::vector<BodyCurve*> raw;
    for (int i = 0; i < count; ++i) {
        read.push_back(std::make_unique<BodyCurve>(*curves[static_cast<size_t>(i)], this));
        read.back()->read_from_stream(stream);
        // Success is judged by the stream's state, so a curve reader has to mark the stream as
        // failed when it refuses a value.
        if (!stream.is_good())
            return false;
        if (!read_curve_fits(*read.back(), *curves[static_cast<size_t>(i)], true, "read_from_stream")) {
            stream.set_state(rstreamerr_bad_int);
            return false;
        }
        raw.push_back(read.back().get());
    }
    // Reached only with all curves read and checked; an earlier return leaves the set's curves
    // unchanged.
    commit_read(raw);
    return true;
}

// --- The curve's queries of its owner --------------------------------------------

BodyModel* BodyCurve::inq_body_model() const
{
    return curve_set != nullptr ? curve_set->inq_body_model() : nullptr;
}

// Searches by address, so a copy made for reading, which names the set as its owner but is not in
// its list, gets -1.
int BodyCurve::inq_curve_index_in_set() const
{
    if (curve_set == nullptr)
        return -1;
    const std::vector<BodyCurve*> all = curve_set->inq_curves();
    const auto it = std::find(all.begin(), all.end(), this);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

}  // namespace BodySculpting
