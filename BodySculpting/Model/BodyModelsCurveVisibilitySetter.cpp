/*
 * Works out which stretches of each body curve can be seen, by cutting away what lies inside
 * polygons in front of it. Each curve holds a partition of its parameter range; it is reset once
 * and then only intersected with further tests, so an occluder can hide a stretch but never bring
 * one back. A Scene gathers the persons, bone polygons, boxes and depth positions that the steps
 * in run share. For a depth-based update, the polygons must be loaded before place, and place,
 * reset and measure must be done before the first comparison. The entry points for a curve set or
 * for the image border alone skip the depth order.
 */
#include "BodySculpting/Model/BodyModelsCurveVisibilitySetter.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VCircle;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPartition;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPriority;
using HLXVisionLib::VRect;

namespace BodySculpting {

namespace {

// cos(pi / 2) in double precision: a tangent whose dot product with the
// edge direction is no larger crosses the edge at a right angle.
constexpr double right_angle_cosine = 6.123233995736766e-17;

// The axis-aligned box of a contour's points; empty without points.
struct Box {
    // The inverted infinite bounds let the first point set all four sides. Left without points,
    // the box holds no point and meets no box, so an empty contour drops out of the tests by
    // itself.
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    explicit Box(const VContour& c)
    {
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            add(c.inq_point(i));
    }
    void add(const VPoint2D& p)
    {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // The sides belong to the box, so a point on the border still goes on to the exact contour
    // test.
    bool holds(const VPoint2D& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    // Touching counts as meeting: x ranges 0 to 2 and 2 to 5 meet when the y ranges do too. A
    // false result rules out an overlap; a true one still needs the polygon test.
    bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

bool finite(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite(const VContour& c)
{
    // A contour without points passes, so callers must cope with an empty one.
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        if (!finite(c.inq_point(i)))
            return false;
    return true;
}

// Every knot of the spline is a number.
bool finite_spline(const BodyCurve* curve)
{
    // The bound is inclusive because n segments have n + 1 knots.
    for (unsigned int k = 0; k <= curve->spline.inq_no_segments(); ++k)
        if (!finite(curve->spline.inq_position(k)))
            return false;
    return true;
}

// The curve's spline has the segments of its parameters.
bool spline_fits(const BodyCurve* curve)
{
    // The masks hold one value per knot, counted from the parameters. A spline with another number
    // of segments would not match them, so the curve is left as it is.
    const int n = curve->params.no_splines;
    if (n >= 1 && static_cast<int>(curve->spline.inq_no_segments()) == n)
        return true;
    VWarn("BodyModelsCurveVisibilitySetter -- a curve of %d segments has a spline of %u; its visibility is kept\n", n,
          curve->spline.inq_no_segments());
    return false;
}

// Mask entry of a point: inside the occluder (the box first).
double inside(const VContour& occluder, const Box& box, const VPoint2D& p)
{
    // The cheap box test spares the contour test for points far away. The result is exactly 1.0 or
    // 0.0, which lets narrow compare with equality.
    return box.holds(p) && occluder.inq_contains_point(p) ? 1.0 : 0.0;
}

// Narrows by the mask; a mask without a marked knot needs no spline test:
// the curve stays visible on [0, n] (and hidden beyond it, as after any
// test).
void narrow(BodyCurve* curve, const VArray& mask, const VContour& occluder)
{
    const unsigned int count = mask.inq_no_elements();
    const double* m = mask.inq_data_ptr();
    if (std::none_of(m, m + count, [](double v) { return v == 1.0; })) {
        // Built from hidden everywhere plus a visible region from 0 to n, so the intersection
        // leaves the curve unchanged within its own range.
        VPartition open(false);
        open.set_positive_region(0.0, curve->params.no_splines);
        curve->visibility.set_and(open);
        return;
    }
    curve->visibility.set_and(curve->spline.inq_visibility_partition(mask, occluder));
}

// The persons, their bone polygons (15 per person, item order) and the
// position of every polygon's item in the order.
struct Scene {
    // Borrowed pointers; the person of item k is entry k / bones.
    std::vector<BodyModel*> persons;
    VContourVec polygons;
    // Runs parallel to polygons; measure fills it, and overlaps must not be called before that.
    std::vector<Box> boxes;
    // Indexed by item; a higher value is nearer to the viewer, and -1 stands for an item the order
    // lacks.
    std::vector<int> positions;

    int bones() const { return static_cast<int>(SkeletonInitialiser::inq_no_bones()); }

    // The collection's persons and their bone polygons; false for no
    // collection, and with a warning when a person lacks polygons.
    bool take_persons(BodyModels* models)
    {
        if (models == nullptr)
            return false;
        for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
            persons.push_back(models->inq_body_model(i));
        polygons = models->inq_bone_polygons();
        // The item arithmetic elsewhere relies on this exact size: two persons of 15 bones need 30
        // polygons, and a shorter list would shift the later persons' items.
        if (polygons.inq_size() != persons.size() * static_cast<size_t>(bones())) {
            VWarn("BodyModelsCurveVisibilitySetter::update_curve_visibility -- the persons do not have %d bone "
                  "polygons each; the visibility is kept\n",
                  bones());
            return false;
        }
        return true;
    }

    // Curves that cannot be tested: hidden once, then left alone.
    std::set<const BodyCurve*> untestable;

    void hide(int k, const VContour& occluder, double dilation) const
    {
        // The quotient gives the person and the remainder the bone: with 15 bones, item 19 is bone
        // 4 of person 1.
        BodyModel* m = persons[static_cast<size_t>(k / bones())];
        for (BodyCurve* c : m->inq_curves(static_cast<unsigned int>(k % bones()), false))
            if (untestable.count(c) == 0)
                update_curve_visibility_one(c, occluder, dilation);
    }

    // Resets the curves' partitions; those whose splines do not have their
    // segments or are not numbers are hidden and set aside, with one
    // warning.
    void reset(const std::vector<BodyCurve*>& curves)
    {
        untestable.clear();
        for (BodyCurve* c : curves) {
            // The reset must come before any occluder, because the later steps can only take
            // visibility away.
            c->reset_visibility_partition();
            const int n = c->params.no_splines;
            if (n < 1 || static_cast<int>(c->spline.inq_no_segments()) != n || !finite_spline(c)) {
                // Hidden here once and skipped by hide afterwards, so a misfitting spline does not
                // raise a warning again for each occluder it would meet.
                c->visibility = VPartition(false);
                untestable.insert(c);
            }
        }
        if (!untestable.empty())
            VWarn("BodyModelsCurveVisibilitySetter::update_curve_visibility -- %d curves have splines that do not "
                  "fit or are not numbers; they are hidden\n",
                  static_cast<int>(untestable.size()));
    }

    bool overlaps(int k, const VContour& occluder, const Box& box) const
    {
        // The stored box settles most distant pairs cheaply; the exact polygon test runs when the
        // boxes meet.
        return boxes[static_cast<size_t>(k)].meets(box) && polygons[static_cast<size_t>(k)].inq_polygons_overlap(occluder);
    }

    // Positions from the order; items it lacks are back-most.
    void place(const VPriority& order)
    {
        const int n = static_cast<int>(polygons.size());
        // Starting at -1 puts an unlisted bone behind every listed one, as listed positions begin
        // at 0.
        positions.assign(static_cast<size_t>(n), -1);
        const std::vector<int>& items = order.inq_order();
        // Walking from front to back lets the last write win, so a repeated item keeps its
        // back-most place: in 3, 7, 3 item 3 ends at position 0. Items outside the scene are
        // ignored.
        for (size_t p = items.size(); p-- > 0;)
            if (items[p] >= 0 && items[p] < n)
                positions[static_cast<size_t>(items[p])] = static_cast<int>(p);
        const long missing = std::count(positions.begin(), positions.end(), -1);
        if (missing > 0)
            VWarn("BodyModelsCurveVisibilitySetter::update_curve_visibility -- the order lacks %ld of %d bones; "
                  "they count as back-most\n",
                  missing, n);
    }

    // Polygons with points that are not numbers meet nothing: they are
    // left empty.
    void measure()
    {
        boxes.clear();
        for (unsigned int k = 0; k < polygons.inq_size(); ++k) {
            // An emptied polygon gets an empty box, which then fails each meets test. The polygon
            // is replaced before its box is built so that the two agree.
            if (!finite(polygons[k]))
                polygons[k] = VContour();
            boxes.emplace_back(polygons[k]);
        }
    }
};


// The four rectangles around the image: the image rectangle doubled in
// width and height, moved by three quarters of its doubled size up, down,
// left and right, so that each lies against one edge and reaches twice the
// image's size beyond it.
VContourVec outside_image(const VRect& image_rect)
{
    // For an image of 100 by 80 centred at (50, 40) this is 200 by 160. The upper rectangle is
    // then centred at y = 40 - 120 = -80 and spans y from -160 to 0, ending at the image's edge.
    const VRect big = image_rect.inq_rescale_height_width(2.0);
    const double w = big.width, h = big.height;
    VContourVec out;
    for (const VPoint2D& d : {VPoint2D(0.0, -0.75 * h), VPoint2D(0.0, 0.75 * h), VPoint2D(-0.75 * w, 0.0),
                              VPoint2D(0.75 * w, 0.0)}) {
        VRect r = big;
        r.center = VPoint2D(big.center.x + d.x, big.center.y + d.y);
        out.push_back(VContour(r));
    }
    return out;
}

void hide_outside_image(const Scene& scene, const VRect& image_rect)
{
    // The sides act as ordinary occluders without dilation. A bone whose polygon overlaps none of
    // them is passed over, and its curves are not tested.
    for (const VContour& side : outside_image(image_rect)) {
        const Box box(side);
        for (int k = 0; k < static_cast<int>(scene.polygons.size()); ++k)
            if (scene.overlaps(k, side, box))
                scene.hide(k, side, 0.0);
    }
}

// The seven steps over the scene's persons.
void run(Scene& scene, const VRect& image_rect, double min_fraction, double dilation)
{
    const int bones = scene.bones();
    const int count = static_cast<int>(scene.polygons.size());
    std::vector<BodyCurve*> curves;
    for (BodyModel* p : scene.persons)
        for (BodyCurve* c : p->inq_curves())
            curves.push_back(c);
    // Resetting comes first, since it also fills the set of untestable curves that hide consults.
    scene.reset(curves);
    scene.measure();
    // Must have been filled by place beforehand; here the positions are only read.
    const std::vector<int>& pos = scene.positions;

    // Nearer bones.
    for (int k = 0; k < count; ++k)
        for (int l = k + 1; l < count; ++l) {
            // Each pair is visited once, and bones that do not overlap cannot hide each other
            // whatever their depths.
            if (!scene.boxes[static_cast<size_t>(k)].meets(scene.boxes[static_cast<size_t>(l)]) ||
                !scene.polygons[static_cast<size_t>(k)].inq_polygons_overlap(scene.polygons[static_cast<size_t>(l)]))
                continue;
            // The bone with the lower position lies behind and loses visibility to the other's
            // polygon. Positions 3 and 7 hide the curves of the bone at 3. Two unlisted bones tie
            // at -1, and then the lower item is the one hidden.
            if (pos[static_cast<size_t>(l)] < pos[static_cast<size_t>(k)])
                scene.hide(l, scene.polygons[static_cast<size_t>(k)], dilation);
            else
                scene.hide(k, scene.polygons[static_cast<size_t>(l)], dilation);
        }

    // Arms behind a torso: the spine set's polygon, extended a tenth beyond
    // the pelvis. A person without curve sets has none.
    if (count >= 2) {
        std::vector<VContour> torso(scene.persons.size());
        // Kept apart from the polygons so that a person without a spine set or an extended polygon
        // is skipped below.
        std::vector<bool> has_torso(scene.persons.size(), false);
        for (size_t p = 0; p < scene.persons.size(); ++p) {
            const BodyModel* m = scene.persons[p];
            if (m->inq_no_curve_sets() <= static_cast<unsigned int>(spine_curve_set))
                continue;
            const VContourVec extended = m->inq_curve_set(spine_curve_set)->inq_bone_polygons_extended(0.0, 0.1);
            if (extended.inq_size() == 0)
                continue;
            // The extended spine polygon replaces the plain bone polygon for this step alone; the
            // one in the scene stays as it is.
            torso[p] = extended[0];
            has_torso[p] = true;
        }
        for (int k = 0; k < count; ++k) {
            const int b = k % bones;
            // Bones 4 to 7 of each person are the arm bones; others are not tested against the
            // torso here.
            if (b < 4 || b > 7)
                continue;
            // Item 8 is the first person's spine and each further step of bones reaches the next
            // person's. An arm is compared with every torso in the scene, so one person's torso
            // can hide another person's arm.
            for (int s = 8; s < count; s += bones)
                if (has_torso[static_cast<size_t>(s / bones)] && pos[static_cast<size_t>(k)] < pos[static_cast<size_t>(s)])
                    scene.hide(k, torso[static_cast<size_t>(s / bones)], dilation);
        }
    }

    // Middle-joint polygons of the sets that reach further forward.
    struct Joint {
        VContour polygon;
        // Position of the set's front-most bone, which stands for the depth of the whole joint
        // polygon.
        int front = 0;
    };
    std::vector<Joint> joints;
    for (size_t p = 0; p < scene.persons.size(); ++p) {
        const BodyModel* m = scene.persons[p];
        for (const BodyCurveSet* set : m->inq_curve_sets()) {
            Joint j;
            bool any = false;
            for (const SkeletonEdge* e : set->inq_bones()) {
                const int index = m->inq_skeleton()->inq_edge_index(e->name);
                const int item = static_cast<int>(p) * bones + index;
                // A bone unknown to the skeleton counts as -1, like one the order lacks.
                const int at = index >= 0 && item < count ? pos[static_cast<size_t>(item)] : -1;
                // The first bone sets the value outright and later ones can only raise it:
                // positions 3 and 9 give 9. If all are -1 the result stays -1, and no bone lies
                // behind that joint.
                j.front = any ? std::max(j.front, at) : at;
                any = true;
            }
            if (!any)
                j.front = 0;
            j.polygon = set->inq_intervening_polygon();
            joints.push_back(j);
        }
    }
    for (int k = 0; k < count; ++k)
        for (const Joint& j : joints)
            if (pos[static_cast<size_t>(k)] < j.front)
                scene.hide(k, j.polygon, 0.0);

    // Faces lie in front of every curve.
    for (const BodyModel* m : scene.persons) {
        if (m->inq_face() == nullptr)
            continue;
        const VContour face = m->inq_face()->inq_face_boundary();
        const Box box(face);
        // No positions are compared: a face covers the overlapping bones of all persons, whatever
        // the order says.
        for (int k = 0; k < count; ++k)
            if (scene.overlaps(k, face, box))
                scene.hide(k, face, 0.0);
    }

    // Short remnants.
    for (BodyCurve* c : curves) {
        // The limit is in curve parameter units, where one segment has length 1. With 8 segments
        // and a fraction of 0.1 it is 0.8; for a curve that uses the spine it drops to 0.2.
        double shortest = c->params.no_splines * min_fraction;
        if (c->inq_bone_used("spine"))
            shortest *= 0.25;
        c->set_smallest_visible_curve_size(shortest);
    }

    // Runs after the remnant limits are set and needs no depth, as the surroundings of the image
    // hide whatever reaches into them.
    hide_outside_image(scene, image_rect);
}

}  // namespace

void add_occlusions(BodyCurve* curve, const VArray& mask, const VContour& occluder)
{
    if (curve == nullptr)
        return;
    // One value per knot, ends included: a curve of 4 segments needs 5. With any other length the
    // curve keeps its visibility.
    if (static_cast<int>(mask.inq_no_elements()) != curve->params.no_splines + 1) {
        VWarn("add_occlusions -- the mask has %u values for %d knots\n", mask.inq_no_elements(),
              curve->params.no_splines + 1);
        return;
    }
    if (!spline_fits(curve))
        return;
    // The caller's mask goes to the spline as given, without the shortcut that narrow takes for an
    // unmarked one.
    curve->visibility.set_and(curve->spline.inq_visibility_partition(mask, occluder));
}

void update_curve_visibility_one(BodyCurve* curve, const VContour& occluder, double dilation)
{
    if (curve == nullptr)
        return;
    const SkeletonEdge* bone = curve->inq_bone();
    // Checked before the spline, so a curve without a valid bone is hidden even when its spline
    // does not fit.
    if (bone == nullptr || !bone->valid) {
        curve->visibility = VPartition(false);
        return;
    }
    if (!spline_fits(curve))
        return;
    if (!finite_spline(curve)) {
        curve->visibility = VPartition(false);
        return;
    }
    // An occluder with a point that is not a finite number hides nothing; the curve itself is not
    // at fault and stays as it was.
    if (!finite(occluder))
        return;
    const int n = curve->params.no_splines;
    const Box box(occluder);
    VArray mask(1u, static_cast<unsigned int>(n + 1));
    for (int j = 0; j <= n; ++j) {
        // The two ends are sampled slightly inside the curve: with 4 segments the parameters are
        // 0.01, 1, 2, 3 and 3.99. An end that lies exactly on the occluder's outline is thus
        // judged by the stretch next to it.
        const double t = std::min(std::max(static_cast<double>(j), 0.01), n - 0.01);
        mask.inq_data_ptr()[j] = inside(occluder, box, curve->spline.inq_position(t));
    }
    narrow(curve, mask, occluder);

    // Written as a negation so that a dilation that is not a number ends here as well as zero or a
    // negative one.
    if (!(dilation > 0.0))
        return;
    // The second pass tests against a widened outline, to catch curves that run just outside the
    // occluder. Its result is intersected with that of the first pass, so it can only hide more.
    const VContour dilated = occluder.inq_dilate(dilation);
    const Box wide(dilated);
    for (int j = 0; j <= n; ++j) {
        const VPoint2D p = curve->spline.inq_position(static_cast<double>(j));
        double v = inside(dilated, wide, p);
        if (v == 1.0) {
            // The edge comes from the occluder as given, not from the dilated contour, so the
            // direction compared is that of the real outline.
            const VLineSegment2D edge = occluder.inq_closest_segment(p);
            const VPoint2D along = edge.inq_vector_along();
            const VPoint2D w = curve->spline.inq_vector_along(static_cast<double>(j));
            // A knot keeps its mark unless the curve crosses the nearest edge at a right angle.
            // For an edge along (1, 0), a curve direction of (0, 1) gives 0 and clears the mark,
            // while (1, 1) gives 1 and keeps it. The negated test also clears it when the product
            // is not a number.
            if (!(std::fabs(along.x * w.x + along.y * w.y) > right_angle_cosine))
                v = 0.0;
        }
        mask.inq_data_ptr()[j] = v;
    }
    narrow(curve, mask, dilated);
}

void update_model_curve_visibility(BodyModel* model, int bone, const VContour& occluder, double dilation)
{
    if (model == nullptr || bone < 0)
        return;
    // The bone index is local to this model, not a global item. Each curve goes through the full
    // single-curve test, including its check for a valid bone.
    for (BodyCurve* c : model->inq_curves(static_cast<unsigned int>(bone), false))
        update_curve_visibility_one(c, occluder, dilation);
}

void BodyModelsCurveVisibilitySetter::update_curve_visibility(BodyModels* models, const VPriority& order,
                                                              VRect image_rect, double min_fraction, double dilation)
{
    Scene scene;
    if (!scene.take_persons(models))
        return;
    // Needs the polygons that take_persons loaded, because their number decides which items of the
    // order count.
    scene.place(order);
    run(scene, image_rect, min_fraction, dilation);
}

void BodyModelsCurveVisibilitySetter::update_curve_visibility(BodyModel* model, VRect image_rect, double min_fraction,
                                                              double dilation)
{
    if (model == nullptr)
        return;
    Scene scene;
    // A scene of one person, so global items and local bone numbers coincide and the model's own
    // bone order can be used directly.
    scene.persons.push_back(model);
    scene.polygons = model->inq_bone_polygons(false);
    // Checked here because this path fills the scene itself and does not go through take_persons.
    if (static_cast<int>(scene.polygons.inq_size()) != scene.bones()) {
        VWarn("BodyModelsCurveVisibilitySetter::update_curve_visibility -- the person does not have %d bone "
              "polygons; the visibility is kept\n",
              scene.bones());
        return;
    }
    scene.place(model->inq_bone_priorities());
    run(scene, image_rect, min_fraction, dilation);
}

void BodyModelsCurveVisibilitySetter::update_curve_visibility(BodyModels* models, VRect image_rect)
{
    Scene scene;
    if (!scene.take_persons(models))
        return;
    // The reset discards whatever earlier occlusion tests had hidden; afterwards only the image
    // border limits the curves. No order is placed, since this step reads no positions.
    scene.reset(models->inq_curves());
    scene.measure();
    hide_outside_image(scene, image_rect);
}

void BodyModelsCurveVisibilitySetter::update_curve_visibility(BodyCurveSet* set, VRect image_rect)
{
    if (set == nullptr)
        return;
    // Serves here just for the reset and its set of untestable curves. It holds no persons, so its
    // hide method cannot be used and the loop below tests the curves directly.
    Scene scene;
    scene.reset(set->inq_curves());
    const std::vector<SkeletonEdge*> bones = set->inq_bones();
    VContourVec polygons = set->inq_bone_polygons();
    for (unsigned int k = 0; k < polygons.inq_size(); ++k)
        if (!finite(polygons[k]))
            polygons[k] = VContour();
    for (const VContour& side : outside_image(image_rect)) {
        const Box box(side);
        // Polygon k belongs to bone k of the set; stopping at the shorter list keeps the pairs
        // aligned when the lengths differ.
        for (size_t k = 0; k < bones.size() && k < polygons.inq_size(); ++k) {
            if (!Box(polygons[k]).meets(box) || !polygons[k].inq_polygons_overlap(side))
                continue;
            for (BodyCurve* c : set->inq_curves(bones[k]))
                if (scene.untestable.count(c) == 0)
                    update_curve_visibility_one(c, side, 0.0);
        }
    }
}

VPartition BodyModelsCurveVisibilitySetter::set_invisible_in_circle(BodyCurve* curve, const VPoint2D& centre,
                                                                    double radius)
{
    if (curve == nullptr)
        return VPartition(false);
    // The negated comparison also refuses a radius that is not a number. The current visibility is
    // returned and the curve is not touched.
    if (!(radius > 0.0) || !std::isfinite(radius)) {
        VWarn("BodyModelsCurveVisibilitySetter::set_invisible_in_circle -- the radius must be a positive number\n");
        return curve->visibility;
    }
    // Despite the method's name the curve ends up unchanged: the test runs on the curve itself,
    // its result is copied and the saved partition is put back. The returned partition is the
    // current visibility less the part inside the circle.
    const VPartition saved = curve->visibility;
    update_curve_visibility_one(curve, VCircle(centre, radius).inq_contour(36), 0.0);
    const VPartition trial = curve->visibility;
    curve->visibility = saved;
    return trial;
}

VPartition BodyModelsCurveVisibilitySetter::set_invisible_in_rect(BodyCurve* curve, VRect rect)
{
    if (curve == nullptr)
        return VPartition(false);
    // The same trial as for the circle. It starts from the present visibility, so stretches hidden
    // before stay hidden in the result.
    const VPartition saved = curve->visibility;
    update_curve_visibility_one(curve, VContour(rect), 0.0);
    const VPartition trial = curve->visibility;
    curve->visibility = saved;
    return trial;
}

}  // namespace BodySculpting
