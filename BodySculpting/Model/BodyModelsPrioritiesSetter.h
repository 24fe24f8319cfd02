// BodyModelsPrioritiesSetter: decides which body part lies in front wherever
// two parts of the photograph overlap, and turns the decisions into one
// depth order over every bone of every person (back-most first, items
// person x 15 + bone, as BodyModelsBonePriorities holds it).
//
// It finds the overlaps between two bone polygons of one person and between
// two persons (at most one per pair of persons), sorts them (person-to-
// person overlaps first, then person 0's, person 1's, ..., each group from
// the largest overlap to the smallest; equal keys keep the order in which
// they were found) and decides them from the stored bone priorities, the
// side-view rule, the implications of earlier decisions, an image test for
// small overlaps, or the user. Graph 0 has a vertex per person, graph p + 1
// a vertex per bone of person p; a decision is an edge from the part in
// front to the part behind, and between the two parts of an overlap there
// is at most one edge, present exactly while the overlap is decided.
//
// The occlusion markup drives it through a cursor: increment_occlusion
// moves to the next undecided overlap, resolve_automatically settles it
// when it can, and the user's answer goes to
// set_current_intersection_priority. set_current_intersection_index
// reopens an overlap (removing its decision).
//
//   BodyModelsPrioritiesSetter setter(&project, true);
//   while (setter.increment_occlusion())
//       if (!setter.resolve_automatically())
//           setter.set_current_intersection_priority(ask_user());
//   project.inq_bone_priorities()->set(setter.inq_priority(), true);
//
// The setter refers to the project's original body models and image data
// (not owned) and is made for one pass of decisions; the persons must not
// change while it lives. A polygon with a coordinate that is not finite
// counts as invalid (with a warning), so no overlap involves it. Used by one
// thread at a time.
#pragma once

#include "BodySculpting/Model/PairwiseIntersection.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VPriority.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VGraph;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyModel;
class BodyModelProject;
class BodyModels;
class ImageData;

class BodyModelsPrioritiesSetter
{
public:
    // Finds and sorts the overlaps and builds the graphs; then, when
    // use_stored_priorities is set and the project's bone priorities are
    // initialised, decides every bone overlap from them (person-to-person
    // overlaps stay open), otherwise runs the side-view rule. The cursor
    // starts at -1. A null project gives a setter without persons (with a
    // warning).
    BodyModelsPrioritiesSetter(BodyModelProject* project, bool use_stored_priorities);
    BodyModelsPrioritiesSetter(const BodyModelsPrioritiesSetter&) = delete;
    BodyModelsPrioritiesSetter& operator=(const BodyModelsPrioritiesSetter&) = delete;
    // Deletes the graphs.
    ~BodyModelsPrioritiesSetter();

    // --- Set-up -----------------------------------------------------------------------
    void initialise_pairwise_intersections();
    // std::stable_sort with PairwiseIntersection::compare.
    void sort_pairwise_intersections();
    // Graph 0 with a vertex per person, then a graph of 15 vertices per
    // person; any graphs held before are deleted.
    void initialise_graphs();
    // Appends the model's 15 bone polygons (BodyModel::inq_bone_polygon(b,
    // false, false)) to polygons and returns 15 x 1 values: 1.0 where the
    // bone is valid and its polygon overlaps image_rect, else 0.0.
    HLXVisionLib::VArray inq_polygons_validity(BodyModel* model, const HLXVisionLib::VRect& image_rect,
                                               std::vector<HLXVisionLib::VContour>* polygons) const;
    // Appends an intersection for every overlapping pair i < j of valid
    // polygons, in index order.
    void find_body_intersections(const std::vector<HLXVisionLib::VContour>& polygons,
                                 const HLXVisionLib::VArray& validity, int graph);
    // Any valid polygon of the first set overlaps any valid polygon of the
    // second.
    bool inq_bodies_intersect(const std::vector<HLXVisionLib::VContour>& polygons_a,
                              const HLXVisionLib::VArray& validity_a,
                              const std::vector<HLXVisionLib::VContour>& polygons_b,
                              const HLXVisionLib::VArray& validity_b) const;
    // Where the upper arms of a person overlap and the belly button and the
    // spine curves agree on which side faces the camera, decides that
    // person's left-right and spine-limb overlaps: the near side's limbs in
    // front of the spine, the spine in front of the far side's limbs. The
    // first person whose cues disagree stops the rule for it and every
    // later person.
    void resolve_side_views_automatically();
    void set_small_intersections_th(double threshold) { small_intersections_th = threshold; }
    double inq_small_intersections_th() const { return small_intersections_th; }

    // --- Decisions and the cursor ---------------------------------------------------
    // The cursor moves to the next undecided intersection after it (true);
    // without one it goes past the last intersection (false).
    bool increment_occlusion();
    // Decides the current intersection when the other decisions imply it,
    // or by the image test when it is a bone overlap smaller than the
    // threshold; false when the user must decide (or there is no current
    // intersection, with a warning).
    bool resolve_automatically();
    // The image test of the current bone overlap: the bone whose outline
    // points inside the other's polygon lie on stronger image edges goes in
    // front; when one bone has no such points, the bone with more of them.
    // False, with a warning, without a current bone overlap.
    bool resolve_current_intersection();
    // first_in_front: the first part lies in front. Deciding an overlap
    // that is decided already warns and replaces the earlier decision.
    void set_current_intersection_priority(bool first_in_front);
    void set_intersection_priority(int index, bool first_in_front);
    // Makes the intersection current and removes its decision; an index
    // outside the list is ignored.
    void set_current_intersection_index(int index);
    int inq_current_intersection_index() const { return current_intersection; }
    // True when from lies in front of to through at least one other part
    // (a direct edge between the two does not count).
    bool exists_path(HLXVisionLib::VGraph* graph, int from, int to) const;
    // Whether the intersection may be decided or reversed without
    // contradicting the other decisions; false outside the list.
    bool inq_is_intersection_valid(int index) const;

    // --- Queries ------------------------------------------------------------------------
    int inq_no_pairwise_intersections() const { return static_cast<int>(intersections.size()); }
    // Person-to-person overlaps and bone overlaps of at least the threshold;
    // 1 when there are intersections but none of these.
    int inq_no_manual_pairwise_intersections() const;
    // List indices of the intersections inside the person.
    std::vector<int> inq_pairwise_intersections_indices(int person) const;
    // The two bone indices; -1 and -1 for a person-to-person overlap or an
    // index outside the list (with a warning).
    void inq_intersection_bone_indices(int index, int* first, int* second) const;
    void inq_current_intersection_bone_indices(int* first, int* second) const;
    // 0, -1 or +1; 0 with a warning outside the list.
    int inq_intersection_priority(int index) const;
    int inq_current_intersection_priority() const;
    // The polygons to show: the two persons' full body polygons, or each
    // bone's display polygon. Untouched outside the list.
    void inq_intersection_polygons(int index, HLXVisionLib::VContour* first, HLXVisionLib::VContour* second) const;
    void inq_current_intersection_polygons(HLXVisionLib::VContour* first, HLXVisionLib::VContour* second) const;
    const std::vector<PairwiseIntersection>& inq_pairwise_intersections() const { return intersections; }
    int inq_no_graphs() const { return static_cast<int>(graphs.size()); }
    HLXVisionLib::VGraph* inq_graph(int graph) const;

    // The completed order of one graph's vertices, back-most first: the
    // invalid bones at the back (bone graphs), then repeated passes in
    // index order place every vertex whose parents are all placed at the
    // highest free position. A pass that places nothing (a cycle) places
    // the lowest unplaced vertex, so the order always ends. An unknown
    // graph warns and gives an empty array.
    HLXVisionLib::VArray inq_priority(int graph) const;
    // The persons' order with each person's bones as one block, every bone
    // of a person further back behind every bone of one further forward.
    HLXVisionLib::VPriority inq_priority() const;

private:
    // The intersection's priority and its edge from the part in front.
    void decide(int index, bool first_in_front);
    // The current index lies in the list; otherwise the warning names the
    // operation.
    bool has_current(const char* operation) const;
    bool index_in_list(int index) const;
    // The model of person p, or null.
    BodyModel* inq_person(int p) const;
    HLXVisionLib::VRect inq_image_rect() const;
    // Seeds every bone overlap from the stored order.
    void seed_from_bone_priorities();
    // Outline points of bone a's curves that lie in the image and inside
    // polygon (the other bone's).
    std::vector<HLXVisionLib::VPoint2D> inq_points_inside(const BodyModel* model, int bone,
                                                          const HLXVisionLib::VContour& polygon,
                                                          const HLXVisionLib::VRect& image_rect) const;
    // The mean gradient magnitude under the points of each bone; NaN for a
    // bone none of whose points could be read.
    void inq_mean_gradients(const std::vector<HLXVisionLib::VPoint2D>& a, const std::vector<HLXVisionLib::VPoint2D>& b,
                            const HLXVisionLib::VRect& image_rect, double* mean_a, double* mean_b) const;

    std::vector<std::unique_ptr<HLXVisionLib::VGraph>> graphs;
    std::vector<PairwiseIntersection> intersections;
    BodyModels* body_models = nullptr;
    int current_intersection = -1;
    ImageData* image_data = nullptr;
    double small_intersections_th = 0.1;
    BodyModelProject* project = nullptr;
};

}  // namespace BodySculpting
