/*
 * Both public warps copy the source and work through the bones of the given order on that copy.
 * For a bone, curve_lists matches the curves of the three models, and transform_model turns them
 * into paired control points, moves the mesh and writes it back. The source and target lists stay
 * fixed while "current" is fetched from the growing result, so a later bone starts from what
 * earlier bones have already moved. The knot offsets are limited once at the end. The transform
 * member is shared by these steps and gets new control points and a new mesh for each bone that
 * reaches apply_transform.
 */
#include "BodySculpting/Model/BodyModelWarperByPriority.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <algorithm>
#include <cmath>

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPriority;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;
using HLXVisionLib::VTransform2DConstrainedMLSAff;
using HLXVisionLib::VTransform2DConstrainedMLSBase;
using HLXVisionLib::VTransform2DMLSAff;
using HLXVisionLib::VTransform2DMLSBase;

namespace BodySculpting {

namespace {

// The comparison is exact, without a tolerance: the smallest shift counts as a change, and a NaN
// coordinate never equals itself.
bool same_point(const VPoint2D& a, const VPoint2D& b)
{
    return a.x == b.x && a.y == b.y;
}

// The bone's name of the first curve; empty without curves or bone.
VString first_bone_name(const std::vector<BodyCurve*>& curves)
{
    if (curves.empty() || curves[0] == nullptr || curves[0]->inq_bone() == nullptr)
        return VString();
    return curves[0]->inq_bone()->inq_name();
}

// The curve's knot count as its table and its layout agree on it; -1 when
// they do not.
int knots(const BodyCurve* c)
{
    // A curve of n segments has n + 1 knots: 4 splines need a table of 5 entries and give 5. Fewer
    // than one segment, or a table of another length, gives -1.
    const int n = c->inq_no_splines();
    if (n < 1 || c->transform.inq_no_entries() != static_cast<unsigned int>(n + 1))
        return -1;
    return n + 1;
}

// The three lists can be walked together.
bool lists_match(const std::vector<BodyCurve*>& current, const std::vector<BodyCurve*>& before,
                 const std::vector<BodyCurve*>& after)
{
    if (current.size() != before.size() || after.size() != before.size())
        return false;
    for (size_t i = 0; i < before.size(); ++i) {
        // The null test has to come before knots(), which dereferences the curve.
        if (!current[i] || !before[i] || !after[i])
            return false;
        // Testing n < 0 separately matters: without it, three curves that each give -1 would pass
        // as equal. A match also guarantees that the knot loops in inq_points_after stay within
        // all three tables.
        const int n = knots(before[i]);
        if (n < 0 || knots(current[i]) != n || knots(after[i]) != n)
            return false;
        if (!current[i]->inq_bone() || !before[i]->inq_bone() || !after[i]->inq_bone())
            return false;
    }
    // Empty lists are no match, so a caller that gets true may use element 0 and its bone without
    // further tests.
    return !before.empty();
}

}  // namespace

BodyModelWarperByPriority::BodyModelWarperByPriority(double alpha)
{
    // The exponent is set through the concrete type before the object moves into the member, which
    // is a pointer to the base class.
    auto mls = std::make_unique<VTransform2DMLSAff>();
    mls->set_alpha(alpha);
    transform = std::move(mls);
}

BodyModelWarperByPriority::BodyModelWarperByPriority(HLXVisionLib::VWarpConstraintManager*)
    : transform(std::make_unique<VTransform2DMLSAff>()), external_manager(true)
{
}

// Defined here and not in the header because deleting the transform and the manager needs their
// complete types, which the header only forward-declares.
BodyModelWarperByPriority::~BodyModelWarperByPriority()
{
    if (!external_manager)
        delete manager;
}

// --- Steps -----------------------------------------------------------------------

bool BodyModelWarperByPriority::inq_curves_have_changed(const std::vector<BodyCurve*>& before,
                                                        const std::vector<BodyCurve*>& after)
{
    if (before.empty() || after.empty())
        return false;
    if (before.size() != after.size()) {
        VWarn("BodyModelWarperByPriority::inq_curves_have_changed -- the lists differ in length\n");
        return true;
    }
    // Only the first curve's bone is compared, as the curves of one list lie on the same bone. A
    // bone missing on either side skips the joint test and leaves the decision to the knots.
    const SkeletonEdge* b = before[0] ? before[0]->inq_bone() : nullptr;
    const SkeletonEdge* a = after[0] ? after[0]->inq_bone() : nullptr;
    if (a && b &&
        (!same_point(b->inq_vertex1_position(), a->inq_vertex1_position()) ||
         !same_point(b->inq_vertex2_position(), a->inq_vertex2_position())))
        return true;
    for (size_t i = 0; i < before.size(); ++i) {
        if (!before[i] || !after[i])
            continue;
        // Parameters run from 0 to n inclusive, so 4 splines give 5 positions. The before curve
        // alone decides which of them count.
        const int n = before[i]->inq_no_splines();
        for (int j = 0; j <= n; ++j)
            if (before[i]->inq_visible(j) &&
                !same_point(before[i]->inq_curve_posn_in_image(j), after[i]->inq_curve_posn_in_image(j)))
                return true;
    }
    return false;
}

// The order of these points is a contract with inq_points_after, because the warp pairs input and
// output by index. Two curves with 5 and 3 visible knots give 2 + 5 + 3 = 10 points, joints first.
// An empty result tells transform_model that there is nothing to do.
VPoint2DVec BodyModelWarperByPriority::inq_points_before(const std::vector<BodyCurve*>& before)
{
    VPoint2DVec points;
    if (before.empty() || !before[0] || !before[0]->inq_bone())
        return points;
    points.push_back(before[0]->inq_bone()->inq_vertex1_position());
    points.push_back(before[0]->inq_bone()->inq_vertex2_position());
    for (const BodyCurve* c : before) {
        if (!c)
            continue;
        for (int j = 0; j <= c->inq_no_splines(); ++j)
            if (c->inq_visible(j))
                points.push_back(c->inq_curve_posn_in_image(j));
    }
    return points;
}

VPoint2DVec BodyModelWarperByPriority::inq_points_after(const std::vector<BodyCurve*>& current,
                                                        const std::vector<BodyCurve*>& before,
                                                        const std::vector<BodyCurve*>& after)
{
    VPoint2DVec points;
    if (!lists_match(current, before, after)) {
        if (!before.empty())
            VWarn("BodyModelWarperByPriority::inq_points_after -- the curve lists do not match\n");
        return points;
    }
    const SkeletonEdge* c0 = current[0]->inq_bone();
    const SkeletonEdge* b0 = before[0]->inq_bone();
    const SkeletonEdge* a0 = after[0]->inq_bone();
    // The target's change is added to where the joint stands now. With current at 12, after at 15
    // and before at 10, the joint goes to 17, so shifts from earlier bones are kept.
    points.push_back(c0->inq_vertex1_position() + a0->inq_vertex1_position() - b0->inq_vertex1_position());
    points.push_back(c0->inq_vertex2_position() + a0->inq_vertex2_position() - b0->inq_vertex2_position());
    for (size_t i = 0; i < before.size(); ++i) {
        BodyCurve* cur = current[i];
        const int n = before[i]->inq_no_splines();
        std::vector<double> y(static_cast<size_t>(n + 1));
        // All distances are read before the knot table below is written, so they come from the
        // unchanged table even when cur and before[i] are the same curve.
        for (int j = 0; j <= n; ++j)
            y[static_cast<size_t>(j)] = after[i]->inq_bone_y(j) + cur->inq_bone_y(j) - before[i]->inq_bone_y(j);
        // The knot table moves by after's minus before's, entry by entry (cur
        // may be before itself).
        VArray positions = cur->transform.inq_positions();
        const double* pa = after[i]->transform.inq_positions().inq_data_ptr();
        const double* pb = before[i]->transform.inq_positions().inq_data_ptr();
        double* pc = positions.inq_data_ptr();
        // With current 2.2, after 1.5 and before 2.0 the entry becomes 1.7. When cur is before
        // itself, as in the spine step, 2.0 + (1.5 - 2.0) gives 1.5, which is after's own value.
        for (int j = 0; j <= n; ++j)
            pc[j] += pa[j] - pb[j];
        cur->transform.set(positions);
        // Visibility is asked of the before curve, as in inq_points_before, to keep the two point
        // lists in step.
        for (int j = 0; j <= n; ++j)
            if (before[i]->inq_visible(j))
                points.push_back(cur->inq_image_coords(VPoint2D(j, y[static_cast<size_t>(j)])));
    }
    return points;
}

VPoint2DVec BodyModelWarperByPriority::inq_stationary_points(const VPoint2DVec& points)
{
    if (points.inq_no_points() < 2 || points.inq_nan())
        return VPoint2DVec();
    // Infinite coordinates are refused here, since a rectangle around them would have no usable
    // size.
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return VPoint2DVec();
    VRect frame(points, true);
    frame.rescale_height_width(2.0);
    // Making the rectangle square also rescues points in a straight line. A level row 100 wide and
    // 0 high is still 0 high after doubling, and inq_frame_points refuses a side of zero; as a
    // square of 200 it gets frame points 10 apart.
    frame.square_max();
    VPoint2DVec fixed;
    if (!BodyModelWarper::inq_frame_points(frame, &fixed, "BodyModelWarperByPriority::inq_stationary_points"))
        return VPoint2DVec();
    return fixed;
}

// update_model reads the points back in this same order, so a change to one must be made in the
// other. Example: set A, off the bone, has 3 skeleton and 12 Bezier points, and set B, on the
// bone, has 8 Bezier points. The face takes 0 and 1, A takes 2 to 4 and 5 to 16, B takes 17 to 24.
VPoint2DVec BodyModelWarperByPriority::extract_mesh_points(const BodyModel* model, const VString& bone_name)
{
    VPoint2DVec mesh = BodyModelWarper::inq_face_points(*model);
    for (const BodyCurveSet* set : model->inq_curve_sets()) {
        if (!set->inq_bone_used(bone_name))
            mesh += set->inq_skeleton_points();
        mesh += set->inq_bezier_curve_points();
    }
    return mesh;
}

// The result has as many points as the mesh on every path, because a failed warp hands back the
// mesh itself. update_model then writes the old positions again.
VPoint2DVec BodyModelWarperByPriority::apply_transform(const VPoint2DVec& input_control, const VPoint2DVec& mesh,
                                                       const VPoint2DVec& output_control)
{
    if (transform->inq_type() == VTransform2DConstrainedMLSAff::TRANSFORM_TYPE) {
        auto* constrained = dynamic_cast<VTransform2DConstrainedMLSBase*>(transform.get());
        if (constrained) {
            constrained->set_input_control_points(input_control);
            constrained->set_input_mesh_points(mesh);
            constrained->set_output_control_points(output_control);
            const VPoint2DVec& moved = constrained->inq_output_mesh_points();
            // A failed cast and a wrong point count both end in the warning below.
            if (moved.inq_no_points() == mesh.inq_no_points())
                return moved;
        }
        VWarn("BodyModelWarperByPriority::apply_transform -- the constrained warp did not move the mesh\n");
        return mesh;
    }
    auto* mls = dynamic_cast<VTransform2DMLSBase*>(transform.get());
    if (!mls) {
        VWarn("BodyModelWarperByPriority::apply_transform -- the transform is no moving-least-squares warp\n");
        return mesh;
    }
    // Moving-least-squares weights depend on the input control points and the mesh but not on the
    // output points, so the outputs are set last.
    mls->set_input_control_points(*input_control.inq_p_points());
    mls->set_input_mesh_points(*mesh.inq_p_points(), VRect());
    mls->set_output_control_points(*output_control.inq_p_points());
    VPoint2DVec moved(mls->inq_output_mesh_points());
    if (moved.inq_no_points() != mesh.inq_no_points()) {
        VWarn("BodyModelWarperByPriority::apply_transform -- the warp did not move the mesh\n");
        return mesh;
    }
    return moved;
}

bool BodyModelWarperByPriority::update_model(BodyModel* model, const VPoint2DVec& points, const VString& bone_name)
{
    // The layout is counted afresh and compared before the first write, so a mismatch leaves the
    // model as it was.
    if (extract_mesh_points(model, bone_name).inq_no_points() != points.inq_no_points()) {
        VWarn("BodyModelWarperByPriority::update_model -- the points do not fit the body model\n");
        return false;
    }
    BodyModelWarper::set_face_joints(model, points[0], points[1]);
    unsigned int at = 2;
    for (BodyCurveSet* set : model->inq_curve_sets()) {
        // This must be the same test as in extract_mesh_points. Sets that use the bone have no
        // skeleton points in the mesh, and theirs are not written.
        const unsigned int joints = set->inq_bone_used(bone_name) ? 0u : set->inq_no_skeleton_points();
        if (joints > 0) {
            // The range includes both ends: at = 2 with 3 joints reads points 2 to 4. With a count
            // of zero the end would fall before the start, hence the tests for more than zero here
            // and for the Bezier points.
            set->set_skeleton_points(points.inq(at, at + joints - 1));
            at += joints;
        }
        const unsigned int n = static_cast<unsigned int>(set->inq_no_bezier_curve_points_for_transform());
        if (n > 0) {
            set->set_bezier_curve_points(points.inq(at, at + n - 1));
            at += n;
        }
        // The curves are laid out again only after the set has both its new skeleton points and
        // its new control points.
        set->update_curves_from_splines();
        set->inq_curve_positioner()->update_curve_set();
    }
    return true;
}

// --- Building the new model ------------------------------------------------------------

void BodyModelWarperByPriority::transform_model(BodyModel* model, const std::vector<BodyCurve*>& current,
                                                const std::vector<BodyCurve*>& before,
                                                const std::vector<BodyCurve*>& after,
                                                const VStringVector& bone_names)
{
    if (!model)
        return;
    VPoint2DVec in = inq_points_before(before);
    if (in.inq_no_points() == 0)
        return;
    // This call also writes the new shape into current's knot tables; the rest of the function
    // carries the other parts of the body along.
    VPoint2DVec out = inq_points_after(current, before, after);
    if (out.inq_no_points() != in.inq_no_points())
        return;
    if (bone_names.inq_no_strings() > 0) {
        // The same joints are added to both lists, so their displacement is zero and they hold
        // their surroundings in place. They are read from the model being built, at their present
        // positions.
        const VPoint2DVec fixed = model->inq_skeleton()->inq_vertex_position_vector_not_attached(bone_names);
        in += fixed;
        out += fixed;
    }
    // The frame is measured after the fixed joints have joined the list, so it encloses them too,
    // and before its own points are added to both lists.
    const VPoint2DVec frame = inq_stationary_points(in);
    if (frame.inq_no_points() == 0) {
        VWarn("BodyModelWarperByPriority::transform_model -- the bone's points span no frame\n");
        return;
    }
    in += frame;
    out += frame;
    const VString bone = first_bone_name(current);
    const VPoint2DVec moved = apply_transform(in, extract_mesh_points(model, bone), out);
    update_model(model, moved, bone);
}

bool BodyModelWarperByPriority::curve_lists(const BodyModel* source, const BodyModel* target, BodyModel* result,
                                            int bone, std::vector<BodyCurve*>* before,
                                            std::vector<BodyCurve*>* after, std::vector<BodyCurve*>* current)
{
    // A negative item would turn into a huge index in the cast to unsigned.
    if (bone < 0)
        return false;
    const unsigned int b = static_cast<unsigned int>(bone);
    *before = source->inq_curves(b, true);
    *after = target->inq_curves(b, true);
    *current = result->inq_curves(b, true);
    // A bone without curves is ordinary and is skipped silently; only lists that cannot be matched
    // give a warning.
    if (before->empty())
        return false;
    if (!lists_match(*current, *before, *after)) {
        VWarn("BodyModelWarperByPriority -- the curves of bone %d differ between the body models; it is not warped\n",
              bone);
        return false;
    }
    return true;
}

void BodyModelWarperByPriority::moderate(BodyModel* model)
{
    for (BodyCurve* c : model->inq_curves())
        c->transform.moderate();
}

double BodyModelWarperByPriority::inq_largest_offset(const BodyModel& model)
{
    double largest = 0.0;
    for (const BodyCurve* c : model.inq_curves()) {
        const VArray offsets = c->transform.inq_offsets();
        for (unsigned int i = 0; i < offsets.inq_no_elements(); ++i) {
            // NaN needs its own test because std::max(largest, d) returns largest when d is NaN,
            // and the bad offset would go unnoticed.
            const double d = std::fabs(offsets.inq_data_ptr()[i]);
            // A NaN offset counts as beyond every bound.
            largest = std::isnan(d) ? d : std::max(largest, d);
            if (std::isnan(largest))
                return largest;
        }
    }
    return largest;
}

BodyModel BodyModelWarperByPriority::warp_curves(const BodyModel* target, const BodyModel* source,
                                                 const VPriority& order, const VStringVector& bone_names)
{
    if (!source) {
        VWarn("BodyModelWarperByPriority::warp_curves -- no source body model\n");
        return BodyModel();
    }
    BodyModel result = source->clone_without_skin_map();
    if (!target) {
        VWarn("BodyModelWarperByPriority::warp_curves -- no target body model\n");
        return result;
    }
    for (int i = 0; i < order.inq_no_items(); ++i) {
        std::vector<BodyCurve*> before, after, current;
        if (!curve_lists(source, target, &result, order.inq_item(i), &before, &after, &current))
            continue;
        // Bones that are the same in source and target cause no warp, so with equal models only
        // the limiting of offsets touches the copy.
        if (inq_curves_have_changed(before, after))
            transform_model(&result, current, before, after, bone_names);
    }
    moderate(&result);
    return result;
}

BodyModel BodyModelWarperByPriority::warp_curves_const_torso(const BodyModel* target, const BodyModel* source,
                                                             const VPriority& order, const VStringVector& bone_names)
{
    if (!source) {
        VWarn("BodyModelWarperByPriority::warp_curves_const_torso -- no source body model\n");
        return BodyModel();
    }
    BodyModel result = source->clone_without_skin_map();
    if (!target) {
        VWarn("BodyModelWarperByPriority::warp_curves_const_torso -- no target body model\n");
        return result;
    }
    const bool named = bone_names.inq_no_strings() > 0;
    // Runs from the last item to the first, the reverse of warp_curves. Overlapping changes build
    // on each other, so the direction affects the result.
    for (int i = order.inq_no_items() - 1; i >= 0; --i) {
        const int b = order.inq_item(i);
        if (b < 0)
            continue;
        const SkeletonEdge* edge = target->inq_skeleton()->inq_edge(static_cast<unsigned int>(b));
        if (named && (!edge || !bone_names.inq_contains(edge->inq_name())))
            continue;
        std::vector<BodyCurve*> before, after, current;
        // There is no test for change here. An unchanged bone still warps, from its place in the
        // source to where the earlier bones have left it in the result.
        if (curve_lists(source, target, &result, b, &before, &after, &current))
            transform_model(&result, current, before, after, bone_names);
    }

    // The copy has to be taken before the spine step, which rewrites result's knot tables, joints
    // and control points.
    BodyModel kept = result;
    const int spine = target->inq_skeleton()->inq_edge_index(VString("spine"));
    if (spine >= 0) {
        const unsigned int s = static_cast<unsigned int>(spine);
        const std::vector<BodyCurve*> own = result.inq_curves(s, true);
        const std::vector<BodyCurve*> original = source->inq_curves(s, true);
        // The result's own spine serves as both current and before, with the source's spine as
        // after. The terms cancel to own + original - own = original, so the spine returns to its
        // source position. The joints that are not on the spine are held fixed.
        if (lists_match(own, own, original))
            transform_model(&result, own, own, original, VStringVector(VString("spine")));
    }
    // The negated form also rejects NaN, for which any comparison is false; 10.0 passes and 12.0
    // does not. The test must come before moderate, which limits offsets to 3 positions and would
    // hide a spine step that went too far.
    if (!(inq_largest_offset(result) <= largest_torso_offset)) {
        VPrint("Not warping with torso\n");
        result = kept;
    }
    moderate(&result);
    return result;
}

}  // namespace BodySculpting
