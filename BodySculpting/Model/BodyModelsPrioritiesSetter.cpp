/*
 * Works out which of two overlapping bones, or two overlapping persons, lies in front, and turns
 * those decisions into a back-to-front order. Overlaps are collected into one sorted list, where
 * graph index 0 marks a pair of persons and p + 1 a pair of bones of person p. Each decision is
 * stored twice, as the pair's priority and as a directed edge from front to behind in the matching
 * graph, so both must change together. A cursor walks the undecided pairs, which are settled by
 * the caller, by paths through earlier decisions or by image gradients. The order queries then
 * read the graphs alone.
 */
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Graphs/VGraph.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"


#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Serves as the vertex count of each bone graph and as the stride of the global item numbers, so
// the two cannot drift apart.
const int k_bones = static_cast<int>(SkeletonInitialiser::inq_no_bones());

// An infinity or NaN in either coordinate fails the whole contour. A contour without points
// passes.
bool all_finite(const VContour& c)
{
    const VPoint2DVec& p = c.inq_point_vec();
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y))
            return false;
    return true;
}

// An index beyond the end of the array counts as not valid, so a short or empty validity array is
// never read out of bounds.
bool valid_at(const VArray& validity, unsigned int i)
{
    return i < validity.inq_no_elements() && validity.inq_data_ptr()[i] != 0.0;
}

// The valid polygons prepared; the others stay empty.
std::vector<VPreparedPolygon> prepare_valid(const std::vector<VContour>& polygons, const VArray& validity)
{
    // Sized for all polygons up front so that index i still means polygon i after the invalid ones
    // are skipped.
    std::vector<VPreparedPolygon> out(polygons.size());
    for (unsigned int i = 0; i < polygons.size(); ++i)
        if (valid_at(validity, i))
            out[i] = VPreparedPolygon(polygons[i]);
    return out;
}

// The overlaps of every pair i < j of valid polygons, in index order.
void append_body_intersections(const std::vector<VPreparedPolygon>& prepared, const VArray& validity, int graph,
                               std::vector<PairwiseIntersection>* out)
{
    const unsigned int n = static_cast<unsigned int>(prepared.size());
    for (unsigned int i = 0; i < n; ++i) {
        if (!valid_at(validity, i))
            continue;
        // Starting at i + 1 gives each pair once, with the lower index first. Code that looks for
        // a given pair, such as 4 and 5, relies on that order.
        for (unsigned int j = i + 1; j < n; ++j) {
            if (!valid_at(validity, j) || !prepared[i].inq_polygons_overlap(prepared[j]))
                continue;
            const double smaller = std::min(prepared[i].inq_area(), prepared[j].inq_area());
            // The overlap is measured against the smaller polygon: areas 40 and 10 sharing 5 give
            // 5 / 10 = 0.5. A small bone lying wholly on a large one therefore scores about 1.
            double proportion = prepared[i].inq_intersection_area(prepared[j]) / smaller;
            // Tested after the division, because a zero area gives NaN or infinity there rather
            // than a trap. Writing it as !(smaller > 0.0) also catches an area that is NaN.
            if (!(smaller > 0.0) || !std::isfinite(proportion)) {
                // Touching outlines without area: nothing covers anything.
                VWarn("BodyModelsPrioritiesSetter::find_body_intersections -- polygons %u and %u overlap without "
                      "area; their overlap counts as 0\n",
                      i, j);
                proportion = 0.0;
            }
            out->push_back(PairwiseIntersection(graph, static_cast<int>(i), static_cast<int>(j), proportion));
        }
    }
}

// Any valid polygon of a overlaps any valid polygon of b.
bool bodies_intersect(const std::vector<VPreparedPolygon>& a, const VArray& validity_a,
                      const std::vector<VPreparedPolygon>& b, const VArray& validity_b)
{
    // Stops at the first overlapping pair and computes no area, since person pairs carry no
    // measured proportion.
    for (unsigned int i = 0; i < a.size(); ++i) {
        if (!valid_at(validity_a, i))
            continue;
        for (unsigned int j = 0; j < b.size(); ++j)
            if (valid_at(validity_b, j) && a[i].inq_polygons_overlap(b[j]))
                return true;
    }
    return false;
}

// Bone sides of the side-view rule: 2 left limbs, 1 spine, 0 right limbs
// when the left side faces the camera; -1 for the other bones.
int side_rank(int bone, bool left_in_front)
{
    static const int left[] = {4, 6, 11, 13};
    static const int right[] = {5, 7, 12, 14};
    if (bone == 8)
        return 1;
    for (int b : left)
        if (b == bone)
            return left_in_front ? 2 : 0;
    for (int b : right)
        if (b == bone)
            return left_in_front ? 0 : 2;
    return -1;
}

}  // namespace

// The order of the steps matters. The list must be sorted before any decision, because pairs are
// addressed by their index in it, and the graphs must exist before seeding or the side-view rule
// can add edges. Stored priorities are used only when asked for and initialised; otherwise the
// side-view rule runs.
BodyModelsPrioritiesSetter::BodyModelsPrioritiesSetter(BodyModelProject* p, bool use_stored_priorities)
    : small_intersections_th(0.1), project(p)
{
    if (project == nullptr) {
        VWarn("BodyModelsPrioritiesSetter::BodyModelsPrioritiesSetter -- no project\n");
    } else {
        body_models = project->inq_body_models();
        image_data = project->inq_image_data();
    }
    initialise_pairwise_intersections();
    sort_pairwise_intersections();
    initialise_graphs();
    BodyModelsBonePriorities* stored = project ? project->inq_bone_priorities() : nullptr;
    if (use_stored_priorities && stored != nullptr && stored->inq_is_initialised())
        seed_from_bone_priorities();
    else
        resolve_side_views_automatically();
    // Just before the first pair, so the first increment_occlusion starts its search at index 0.
    current_intersection = -1;
}

BodyModelsPrioritiesSetter::~BodyModelsPrioritiesSetter() = default;

// --- Set-up ---------------------------------------------------------------------------------

BodyModel* BodyModelsPrioritiesSetter::inq_person(int p) const
{
    // Index -1 is a normal input here: callers pass graph_index - 1, which is -1 for a pair of
    // persons, and take the null result as "not a bone pair".
    if (body_models == nullptr || p < 0 || p >= static_cast<int>(body_models->inq_no_body_models()))
        return nullptr;
    return body_models->inq_body_model(static_cast<unsigned int>(p));
}

VRect BodyModelsPrioritiesSetter::inq_image_rect() const
{
    return image_data ? image_data->inq_original_image_rect() : VRect();
}

// Rebuilds the list from nothing, so earlier decisions held in it are lost and the graphs must be
// rebuilt with it. Polygons are prepared once per person and used again for the comparison between
// persons.
void BodyModelsPrioritiesSetter::initialise_pairwise_intersections()
{
    intersections.clear();
    const int persons = body_models ? static_cast<int>(body_models->inq_no_body_models()) : 0;
    const VRect rect = inq_image_rect();
    std::vector<std::vector<VContour>> polygons(persons);
    std::vector<VArray> validity(persons);
    std::vector<std::vector<VPreparedPolygon>> prepared(persons);
    for (int p = 0; p < persons; ++p) {
        validity[p] = inq_polygons_validity(inq_person(p), rect, &polygons[p]);
        prepared[p] = prepare_valid(polygons[p], validity[p]);
        // The tag p + 1 is the index of this person's graph, since graph 0 belongs to the persons.
        append_body_intersections(prepared[p], validity[p], p + 1, &intersections);
    }
    // Person pairs get overlap 1.0, which keeps them above the small-overlap threshold, so they
    // always count as manual.
    for (int c = 0; c < persons; ++c)
        for (int d = c + 1; d < persons; ++d)
            if (bodies_intersect(prepared[c], validity[c], prepared[d], validity[d]))
                intersections.push_back(PairwiseIntersection(0, c, d, 1.0));
}

void BodyModelsPrioritiesSetter::sort_pairwise_intersections()
{
    // A stable sort keeps pairs that compare as equal in the order they were found, so the indices
    // are the same from one run to the next.
    std::stable_sort(intersections.begin(), intersections.end(), PairwiseIntersection::compare);
}

void BodyModelsPrioritiesSetter::initialise_graphs()
{
    graphs.clear();
    const int persons = body_models ? static_cast<int>(body_models->inq_no_body_models()) : 0;
    // Graph 0 has one vertex per person and has to be pushed first, so that person p lands at
    // index p + 1, the value stored in the pairs.
    graphs.push_back(std::make_unique<VGraph>());
    graphs.back()->add_vertices(static_cast<unsigned int>(persons));
    for (int p = 0; p < persons; ++p) {
        graphs.push_back(std::make_unique<VGraph>());
        graphs.back()->add_vertices(static_cast<unsigned int>(k_bones));
    }
}

// Marks a bone 1 when its skeleton edge is valid and its polygon is finite and overlaps the image
// frame, and 0 otherwise. With a null model every bone stays 0, but the list still receives one
// empty polygon per bone.
VArray BodyModelsPrioritiesSetter::inq_polygons_validity(BodyModel* model, const VRect& image_rect,
                                                         std::vector<VContour>* polygons) const
{
    VArray validity = VArray::zeros_array(k_bones, 1, 1);
    if (polygons == nullptr) {
        VWarn("BodyModelsPrioritiesSetter::inq_polygons_validity -- no polygon list\n");
        return validity;
    }
    const VContour frame(image_rect);
    const VPreparedPolygon frame_prepared(frame);
    for (int b = 0; b < k_bones; ++b) {
        VContour polygon;
        if (model != nullptr)
            polygon = model->inq_bone_polygon(static_cast<unsigned int>(b), false, false);
        const SkeletonEdge* edge =
            model ? model->inq_skeleton()->inq_edge(static_cast<unsigned int>(b)) : nullptr;
        // Checked before the overlap test, so that a polygon with a NaN or infinite point is never
        // prepared.
        if (!all_finite(polygon)) {
            VWarn("BodyModelsPrioritiesSetter::inq_polygons_validity -- the polygon of bone %d has a point that "
                  "is not finite\n",
                  b);
        } else if (edge != nullptr && edge->valid && VPreparedPolygon(polygon).inq_polygons_overlap(frame_prepared)) {
            validity.inq_data_ptr()[b] = 1.0;
        }
        // Appended even when the bone is not valid, so that position equals bone number. This
        // holds only if the caller's list was empty on entry.
        polygons->push_back(polygon);
    }
    return validity;
}

// Appends to the end of the list without sorting it, so the indices of existing pairs, and with
// them the cursor, stay good.
void BodyModelsPrioritiesSetter::find_body_intersections(const std::vector<VContour>& polygons,
                                                         const VArray& validity, int graph)
{
    append_body_intersections(prepare_valid(polygons, validity), validity, graph, &intersections);
}

bool BodyModelsPrioritiesSetter::inq_bodies_intersect(const std::vector<VContour>& polygons_a,
                                                      const VArray& validity_a,
                                                      const std::vector<VContour>& polygons_b,
                                                      const VArray& validity_b) const
{
    return bodies_intersect(prepare_valid(polygons_a, validity_a), validity_a, prepare_valid(polygons_b, validity_b),
                            validity_b);
}

// Decides the bone pairs of each person from the stored orders and leaves the pairs of persons
// undecided. The project is not checked for null; the constructor calls this only after getting
// stored priorities from it.
void BodyModelsPrioritiesSetter::seed_from_bone_priorities()
{
    BodyModelsBonePriorities* stored = project->inq_bone_priorities();
    const int persons = body_models ? static_cast<int>(body_models->inq_no_body_models()) : 0;
    for (int p = 0; p < persons; ++p) {
        const VPriority order = stored->inq(p);
        for (int k = 0; k < static_cast<int>(intersections.size()); ++k) {
            const PairwiseIntersection& x = intersections[k];
            if (x.graph_index != p + 1)
                continue;
            // A bone the order lacks stands at -1, so the second goes in
            // front when both are missing.
            decide(k, order.inq_priority(x.first_index) > order.inq_priority(x.second_index));
        }
    }
}

// Looks for persons seen from the side, recognised by an overlap of bones 4 and 5, and orders
// their left limbs, spine and right limbs in one go. The sides are ordered only when two
// independent tests, the belly button's side of the spine and the nearer spine curve, give the
// same answer.
void BodyModelsPrioritiesSetter::resolve_side_views_automatically()
{
    for (int k = 0; k < static_cast<int>(intersections.size()); ++k) {
        const PairwiseIntersection x = intersections[k];
        if (x.graph_index <= 0 || x.first_index != 4 || x.second_index != 5)
            continue;
        const BodyModel* model = inq_person(x.graph_index - 1);
        if (model == nullptr)
            continue;
        const Skeleton* skeleton = model->inq_skeleton();
        const SkeletonEdge* spine = skeleton->inq_edge(VString("spine"));
        const SkeletonVertex* left_shoulder = skeleton->inq_vertex(VString("left_shoulder"));
        const SkeletonVertex* right_shoulder = skeleton->inq_vertex(VString("right_shoulder"));
        if (spine == nullptr || left_shoulder == nullptr || right_shoulder == nullptr)
            return;
        // Which side of the spine the belly button lies on (its set flag is
        // not consulted).
        const VPoint2D c = spine->inq_vertex1_position(), e = spine->inq_vertex2_position();
        // The sign of the cross product gives the side. With c = (0, 0), e = (0, 10) and b = (-3,
        // 5) it is 5 * 0 - 10 * (-3) = 30, so the left side counts as in front. A belly button
        // exactly on the line gives 0 and counts as the right side.
        const VPoint2D b = model->inq_belly_button();
        const double cross = (b.y - c.y) * (e.x - c.x) - (e.y - c.y) * (b.x - c.x);
        // Which spine curve lies nearer the shoulders' midpoint.
        const VPoint2D m = (left_shoulder->position + right_shoulder->position) * 0.5;
        // A missing curve keeps the largest double as its distance, so it cannot be the nearer
        // one. With both missing, d0 < d1 is false, which agrees only with the right side being in
        // front.
        double d0 = std::numeric_limits<double>::max(), d1 = d0;
        if (model->inq_no_curve_sets() > 2) {
            const BodyCurveSet* set = model->inq_curve_set(2);
            if (set->inq_no_curves() > 0)
                d0 = set->inq_curve(0)->inq_contour().inq_dist(m, false);
            if (set->inq_no_curves() > 1)
                d1 = set->inq_curve(1)->inq_contour().inq_dist(m, false);
        }
        const bool left_in_front = cross > 0.0;
        if ((d0 < d1) != left_in_front)
            return;
        // Goes over the whole list because the person's pairs need not be next to each other after
        // sorting.
        for (int j = 0; j < static_cast<int>(intersections.size()); ++j) {
            const PairwiseIntersection& y = intersections[j];
            if (y.graph_index != x.graph_index)
                continue;
            const int ra = side_rank(y.first_index, left_in_front), rb = side_rank(y.second_index, left_in_front);
            // Left-right, spine-left and spine-right pairs.
            if (ra < 0 || rb < 0 || ra == rb)
                continue;
            // The higher rank is in front. With the left side in front, pair (5, 8) has ranks 0
            // and 1, so the second bone, 8, goes in front; pair (4, 6) has rank 2 twice and was
            // skipped above.
            set_intersection_priority(j, ra > rb);
        }
    }
}

// --- Decisions and the cursor -------------------------------------------------------------

bool BodyModelsPrioritiesSetter::index_in_list(int index) const
{
    return index >= 0 && index < static_cast<int>(intersections.size());
}

// Guards the operations that work at the cursor. It fails before the first increment_occlusion and
// again once the cursor has run past the end; the operation's name goes into the warning.
bool BodyModelsPrioritiesSetter::has_current(const char* operation) const
{
    if (index_in_list(current_intersection))
        return true;
    VWarn("BodyModelsPrioritiesSetter::%s -- there is no current intersection\n", operation);
    return false;
}

VGraph* BodyModelsPrioritiesSetter::inq_graph(int graph) const
{
    if (graph < 0 || graph >= static_cast<int>(graphs.size()))
        return nullptr;
    return graphs[graph].get();
}

// The single place where a decision is written to both the pair and its graph. The index must
// already have been checked. If the graph does not exist the pair stays as it was, so a nonzero
// priority always comes with an attempt to add an edge.
void BodyModelsPrioritiesSetter::decide(int index, bool first_in_front)
{
    PairwiseIntersection& x = intersections[index];
    VGraph* graph = inq_graph(x.graph_index);
    if (graph == nullptr)
        return;
    const int first = x.first_index, second = x.second_index;
    if (x.priority != 0) {
        VWarn("BodyModelsPrioritiesSetter::set_intersection_priority - setting the priority for an intersection "
              "that has been set before");
        // The earlier edge goes, so the pair keeps a single edge.
        graph->erase_edge(static_cast<unsigned int>(first), static_cast<unsigned int>(second));
    }
    // -1 means the first of the pair is in front, 1 the second, and 0 is kept for undecided. The
    // edge runs from the one in front to the one behind, the direction exists_path and
    // inq_priority follow.
    x.priority = first_in_front ? -1 : 1;
    if (first_in_front)
        graph->add_directed_edge(static_cast<unsigned int>(first), static_cast<unsigned int>(second));
    else
        graph->add_directed_edge(static_cast<unsigned int>(second), static_cast<unsigned int>(first));
}

// Moves the cursor forward to the next undecided pair. It never looks back, so an undecided pair
// that the cursor has passed is reached again only through set_current_intersection_index.
bool BodyModelsPrioritiesSetter::increment_occlusion()
{
    const int n = static_cast<int>(intersections.size());
    for (int k = std::max(current_intersection + 1, 0); k < n; ++k)
        if (intersections[k].priority == 0) {
            current_intersection = k;
            return true;
        }
    // Leaves the cursor outside the list, so that has_current fails until an index is set again.
    current_intersection = std::max(n, current_intersection + 1);
    return false;
}

// Tries to settle the current pair without the user and returns whether it did. Order already
// implied by other decisions comes first, because going against it would close a cycle: if A is
// over B and B over C, then pair (A, C) is decided as A in front.
bool BodyModelsPrioritiesSetter::resolve_automatically()
{
    if (!has_current("resolve_automatically"))
        return false;
    const PairwiseIntersection& x = intersections[current_intersection];
    VGraph* graph = inq_graph(x.graph_index);
    if (exists_path(graph, x.first_index, x.second_index)) {
        decide(current_intersection, true);
        return true;
    }
    if (exists_path(graph, x.second_index, x.first_index)) {
        decide(current_intersection, false);
        return true;
    }
    // Only bone pairs with a small overlap are left to the image. With the threshold of 0.1, an
    // overlap of 0.04 is resolved here, while 0.1 itself returns false and waits for the user.
    if (x.graph_index > 0 && small_intersections_th > x.overlap)
        return resolve_current_intersection();
    return false;
}

// Samples the curves of one bone at their knots and keeps the points lying both in the image and
// in the other bone's polygon. The result is empty when the bone has no edge or no curve set.
std::vector<VPoint2D> BodyModelsPrioritiesSetter::inq_points_inside(const BodyModel* model, int bone,
                                                                    const VContour& polygon,
                                                                    const VRect& image_rect) const
{
    std::vector<VPoint2D> kept;
    const SkeletonEdge* edge = model->inq_skeleton()->inq_edge(static_cast<unsigned int>(bone));
    const BodyCurveSet* set = model->inq_curve_set_from_edge(bone);
    if (edge == nullptr || set == nullptr)
        return kept;
    for (const BodyCurve* curve : set->inq_curves_associated(edge)) {
        const int n = curve->inq_no_splines();
        for (int j = 0; j <= n; ++j) {
            // Pulls the two end samples slightly inwards, so the curve is not evaluated at its
            // very ends: four splines give 0.01, 1, 2, 3 and 3.99.
            const double t = VClipDouble(static_cast<double>(j), 0.01, n - 0.01);
            const VPoint2D p = curve->inq_curve_posn_in_image(t);
            if (p.inq_in_rect(image_rect) && polygon.inq_contains_point(p))
                kept.push_back(p);
        }
    }
    return kept;
}

// Averages the grey-level gradient magnitude under two sets of points. Both are read from a single
// crop, so the two means are comparable. A set with no readable point gives NaN, which the caller
// has to handle.
void BodyModelsPrioritiesSetter::inq_mean_gradients(const std::vector<VPoint2D>& a, const std::vector<VPoint2D>& b,
                                                    const VRect& image_rect, double* mean_a, double* mean_b) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    *mean_a = *mean_b = nan;
    std::vector<VPoint2D> all(a);
    all.insert(all.end(), b.begin(), b.end());
    VRect crop(all, true);
    // The border puts real pixels around the outermost points, so their gradients are not taken at
    // the edge of the crop. The intersection afterwards cuts it back to what the image holds.
    crop.add_border(20.0);
    crop.align_to_pixel_grid();
    crop = crop.inq_intersection(image_rect);
    const VImage region = image_data->inq_cropped_region(VQuad(crop), crop);
    VArray grey(region);
    grey.rgb_to_gray();
    VArray orientation;
    const VArray magnitude = VPreProcGradient::inq_gradient_mag_or(grey, &orientation, false);
    const VPoint2D origin = crop.inq_corner1();
    const unsigned int rows = magnitude.inq_no_rows(), cols = magnitude.inq_no_cols();
    auto mean_under = [&](const std::vector<VPoint2D>& points) {
        double sum = 0.0;
        unsigned int count = 0;
        for (const VPoint2D& p : points) {
            // Image positions become crop pixels: with the origin at (80, 35), point (100.7, 60.2)
            // reads column 20, row 25. The matrix is indexed by row first, hence y before x below.
            const double x = std::trunc(p.x - origin.x), y = std::trunc(p.y - origin.y);
            // A point the crop lost to rounding is not read.
            if (!(x >= 0.0 && y >= 0.0 && x < cols && y < rows))
                continue;
            sum += magnitude.inq_new(static_cast<unsigned int>(y), static_cast<unsigned int>(x));
            ++count;
        }
        return count ? sum / count : nan;
    };
    *mean_a = mean_under(a);
    *mean_b = mean_under(b);
}

// Decides the current bone pair from the image. The bone whose outline shows more strongly inside
// the other's polygon is taken as the one in front, since a hidden outline leaves no edge in the
// picture. Pairs of persons are refused with a warning.
bool BodyModelsPrioritiesSetter::resolve_current_intersection()
{
    if (!has_current("resolve_current_intersection"))
        return false;
    const PairwiseIntersection& x = intersections[current_intersection];
    const BodyModel* model = inq_person(x.graph_index - 1);
    if (model == nullptr) {
        VWarn("BodyModelsPrioritiesSetter::resolve_current_intersection -- the current intersection is not "
              "between bones\n");
        return false;
    }
    const VRect rect = inq_image_rect();
    const int a = x.first_index, b = x.second_index;
    const VContour polygon_a = model->inq_bone_polygon(static_cast<unsigned int>(a), false, false);
    const VContour polygon_b = model->inq_bone_polygon(static_cast<unsigned int>(b), false, false);
    // Named after the polygon the points lie in: in_b holds points on the curves of bone a inside
    // polygon b, so it speaks for a being in front.
    const std::vector<VPoint2D> in_b = inq_points_inside(model, a, polygon_b, rect);
    const std::vector<VPoint2D> in_a = inq_points_inside(model, b, polygon_a, rect);
    bool first_in_front;
    if (!in_b.empty() && !in_a.empty()) {
        double mean_a, mean_b;
        inq_mean_gradients(in_b, in_a, rect, &mean_a, &mean_b);
        // Equal means put the first bone in front, but a NaN on either side puts the second in
        // front.
        first_in_front = !(mean_a < mean_b || std::isnan(mean_a) || std::isnan(mean_b));
    } else {
        // With points on one side only, the bone that has them wins: 3 against 0 puts the first in
        // front. With none on either side the test 0 < 0 fails, and the first goes in front as
        // well.
        first_in_front = !(in_b.size() < in_a.size());
    }
    decide(current_intersection, first_in_front);
    return true;
}

void BodyModelsPrioritiesSetter::set_current_intersection_priority(bool first_in_front)
{
    if (has_current("set_current_intersection_priority"))
        decide(current_intersection, first_in_front);
}

// Decides any pair by its index and leaves the cursor where it is. Deciding a pair that already
// has a priority replaces it, with a warning from decide.
void BodyModelsPrioritiesSetter::set_intersection_priority(int index, bool first_in_front)
{
    if (!index_in_list(index)) {
        VWarn("BodyModelsPrioritiesSetter::set_intersection_priority -- index %d is out of range\n", index);
        return;
    }
    decide(index, first_in_front);
}

// Moving the cursor here also undoes the pair's decision: its edge is erased and its priority
// returns to 0. The next decision then meets an undecided pair, and the old one no longer affects
// paths or the order. An index out of range is ignored without a warning.
void BodyModelsPrioritiesSetter::set_current_intersection_index(int index)
{
    if (!index_in_list(index))
        return;
    current_intersection = index;
    PairwiseIntersection& x = intersections[index];
    if (VGraph* graph = inq_graph(x.graph_index))
        graph->erase_edge(static_cast<unsigned int>(x.first_index), static_cast<unsigned int>(x.second_index));
    x.priority = 0;
}

// Breadth-first search for a path of at least two edges. Leaving out the direct edge means a
// pair's own decision is not taken as evidence for itself; only what follows through other
// vertices counts. A null graph or an index out of range gives false.
bool BodyModelsPrioritiesSetter::exists_path(VGraph* graph, int from, int to) const
{
    if (graph == nullptr)
        return false;
    const int n = static_cast<int>(graph->inq_no_vertices());
    if (from < 0 || from >= n || to < 0 || to >= n)
        return false;
    std::vector<bool> marked(n, false);
    std::deque<int> queue;
    queue.push_back(from);
    bool start = true;
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        // A vertex can be queued several times before it is first visited; this check handles it
        // once and also ends the search on graphs with cycles.
        if (marked[v])
            continue;
        marked[v] = true;
        for (const VGraphVertex* child : graph->vertices[v]->inq_children()) {
            const int c = static_cast<int>(child->index);
            if (c == to) {
                // A direct edge from the start does not count.
                if (start)
                    continue;
                return true;
            }
            if (!marked[c])
                queue.push_back(c);
        }
        // Cleared after the first vertex is expanded, so from then on any edge into the target
        // completes a path.
        start = false;
    }
    return false;
}

bool BodyModelsPrioritiesSetter::inq_is_intersection_valid(int index) const
{
    if (!index_in_list(index))
        return false;
    const PairwiseIntersection& x = intersections[index];
    VGraph* graph = inq_graph(x.graph_index);
    const bool first_over = exists_path(graph, x.first_index, x.second_index);
    const bool second_over = exists_path(graph, x.second_index, x.first_index);
    if (x.priority == 1)
        return !second_over;
    if (x.priority == -1)
        return !first_over;
    return !first_over && !second_over;
}

// --- Queries ----------------------------------------------------------------------------------

int BodyModelsPrioritiesSetter::inq_no_manual_pairwise_intersections() const
{
    int n = 0;
    // Counts the pairs that resolve_automatically does not pass to the image: pairs of persons and
    // overlaps at or above the threshold. The two comparisons must stay exact opposites, or a pair
    // would be missed or counted wrongly.
    for (const PairwiseIntersection& x : intersections)
        if (x.graph_index == 0 || x.overlap >= small_intersections_th)
            ++n;
    // With intersections but none of them manual the count stays at one.
    if (n == 0 && !intersections.empty())
        n = 1;
    return n;
}

std::vector<int> BodyModelsPrioritiesSetter::inq_pairwise_intersections_indices(int person) const
{
    std::vector<int> out;
    for (int k = 0; k < static_cast<int>(intersections.size()); ++k)
        if (intersections[k].graph_index == person + 1)
            out.push_back(k);
    return out;
}

// Gives -1 for both bones when the pair is one of persons or the index is out of range; only the
// second case warns. Either output may be null.
void BodyModelsPrioritiesSetter::inq_intersection_bone_indices(int index, int* first, int* second) const
{
    int a = -1, b = -1;
    if (!index_in_list(index))
        VWarn("BodyModelsPrioritiesSetter::inq_intersection_bone_indices -- index %d is out of range\n", index);
    else if (intersections[index].graph_index > 0) {
        a = intersections[index].first_index;
        b = intersections[index].second_index;
    }
    if (first)
        *first = a;
    if (second)
        *second = b;
}

void BodyModelsPrioritiesSetter::inq_current_intersection_bone_indices(int* first, int* second) const
{
    inq_intersection_bone_indices(current_intersection, first, second);
}

// An index out of range returns 0, the same value as an undecided pair, so the warning is the only
// sign of the difference.
int BodyModelsPrioritiesSetter::inq_intersection_priority(int index) const
{
    if (!index_in_list(index)) {
        VWarn("BodyModelsPrioritiesSetter::inq_intersection_priority -- index %d is out of range\n", index);
        return 0;
    }
    return intersections[index].priority;
}

int BodyModelsPrioritiesSetter::inq_current_intersection_priority() const
{
    return inq_intersection_priority(current_intersection);
}

// Gives whole-body outlines for a pair of persons and display polygons for a pair of bones; the
// latter come from a different call than the polygons used to measure overlap. An index out of
// range leaves both outputs untouched, while a person or curve set that is not found gives an
// empty contour.
void BodyModelsPrioritiesSetter::inq_intersection_polygons(int index, VContour* first, VContour* second) const
{
    if (!index_in_list(index))
        return;
    const PairwiseIntersection& x = intersections[index];
    VContour a, b;
    if (x.graph_index == 0) {
        if (const BodyModel* m = inq_person(x.first_index))
            a = m->inq_full_body_polygon();
        if (const BodyModel* m = inq_person(x.second_index))
            b = m->inq_full_body_polygon();
    } else if (const BodyModel* m = inq_person(x.graph_index - 1)) {
        auto display = [m](int bone) {
            const SkeletonEdge* edge = m->inq_skeleton()->inq_edge(static_cast<unsigned int>(bone));
            const BodyCurveSet* set = m->inq_curve_set_from_edge(bone);
            return edge && set ? set->inq_bone_polygon_for_display(edge) : VContour();
        };
        a = display(x.first_index);
        b = display(x.second_index);
    }
    if (first)
        *first = a;
    if (second)
        *second = b;
}

void BodyModelsPrioritiesSetter::inq_current_intersection_polygons(VContour* first, VContour* second) const
{
    inq_intersection_polygons(current_intersection, first, second);
}

// Sorts one graph topologically into an array from back to front: element 0 is the item furthest
// back, the last element the one in front. Since edges run from front to behind, a vertex may be
// placed once all its parents are, and places are filled from the front end down.
VArray BodyModelsPrioritiesSetter::inq_priority(int graph_index) const
{
    const VGraph* graph = inq_graph(graph_index);
    if (graph == nullptr) {
        VWarn("BodyModelsPrioritiesSetter::inq_priority -- graph %d does not exist\n", graph_index);
        return VArray();
    }
    const int n = static_cast<int>(graph->inq_no_vertices());
    std::vector<int> order(n, -1);
    std::vector<bool> placed(n, false);
    int back = 0, front = n - 1;
    if (graph_index > 0) {
        // The bones without a valid edge go to the back, in index order.
        const BodyModel* model = inq_person(graph_index - 1);
        for (int v = 0; v < n; ++v) {
            const SkeletonEdge* edge =
                model ? model->inq_skeleton()->inq_edge(static_cast<unsigned int>(v)) : nullptr;
            if (edge == nullptr || !edge->valid) {
                // Placing these first also frees their children, because a placed parent no longer
                // holds anything back.
                order[back++] = v;
                placed[v] = true;
            }
        }
    }
    while (back <= front) {
        bool progress = false;
        for (int v = 0; v < n; ++v) {
            if (placed[v])
                continue;
            bool ready = true;
            for (unsigned int parent : graph->vertices[v]->inq_parent_indices())
                if (parent < placed.size() && !placed[parent]) {
                    ready = false;
                    break;
                }
            if (ready) {
                // Placed at once, so children with a higher index can follow in the same sweep.
                // For edges 0 to 1 and 1 to 2, a single sweep fills the array as 2, 1, 0. Among
                // vertices free at the same time, the lower index ends up nearer the front.
                order[front--] = v;
                placed[v] = true;
                progress = true;
            }
        }
        // Without this step a cycle of decisions would keep the loop running for ever. Each outer
        // pass now places at least one vertex.
        if (!progress) {
            // The remaining vertices wait on each other round a cycle: the
            // lowest of them is taken as it stands.
            for (int v = 0; v < n; ++v)
                if (!placed[v]) {
                    order[front--] = v;
                    placed[v] = true;
                    break;
                }
        }
    }
    if (n == 0)
        return VArray();
    VArray out(static_cast<unsigned int>(n), 1u);
    for (int i = 0; i < n; ++i)
        out.inq_data_ptr()[i] = order[i];
    return out;
}

// Joins the person order and the bone orders into one list from back to front. All bones of a
// person stay together, so bones of two persons never interleave, whatever the decisions inside
// each body.
VPriority BodyModelsPrioritiesSetter::inq_priority() const
{
    const VArray persons = inq_priority(0);
    const VPriority person_order(persons);
    std::vector<double> items;
    for (int i = 0; i < person_order.inq_no_items(); ++i) {
        const int d = person_order.inq_item(i);
        // Bone k of person d becomes item k + k_bones * d. With 15 bones, bone 4 of person 1 is
        // item 19.
        const VArray bones = inq_priority(d + 1);
        for (unsigned int k = 0; k < bones.inq_no_elements(); ++k)
            items.push_back(bones.inq_data_ptr()[k] + k_bones * d);
    }
    if (items.empty())
        return VPriority();
    return VPriority(VArray(items));
}

}  // namespace BodySculpting
