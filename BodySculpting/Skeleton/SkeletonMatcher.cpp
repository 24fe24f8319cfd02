/*
 * Fits one skeleton onto another through pairs of joints with the same index, and reduces the
 * remaining joint distances to one weighted mean. fit_points collects the two point lists, a
 * library transform is computed from them, and the const align functions apply it to a copy.
 * Distance queries all end in measure, which fills graph_distances when it is empty and reuses
 * work_skeleton from call to call, so they change the matcher. measure_symmetric runs measure in
 * both directions, and inq_distances and inq_closest loop over it. Failure travels in a separate
 * measured flag because 0 is also the distance of a perfect match.
 */
#include "BodySculpting/Skeleton/SkeletonMatcher.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>
#include <limits>

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VTransform2DEuc;
using HLXVisionLib::VTransform2DSim;

namespace BodySculpting {

SkeletonMatcher::SkeletonMatcher() = default;

// The unique_ptr member rules out a default copy. The work skeleton is copied deeply, so two
// matchers never write into the same scratch skeleton.
SkeletonMatcher::SkeletonMatcher(const SkeletonMatcher& other)
    : graph_distance_decay(other.graph_distance_decay), graph_distances(other.graph_distances)
{
    if (other.work_skeleton)
        work_skeleton = std::make_unique<Skeleton>(*other.work_skeleton);
}

SkeletonMatcher& SkeletonMatcher::operator=(const SkeletonMatcher& other)
{
    if (this == &other)
        return *this;
    graph_distance_decay = other.graph_distance_decay;
    graph_distances = other.graph_distances;
    // The new skeleton is built before reset deletes the old one. A source that has measured
    // nothing yet leaves this matcher without one too.
    work_skeleton.reset(other.work_skeleton ? new Skeleton(*other.work_skeleton) : nullptr);
    return *this;
}

SkeletonMatcher::~SkeletonMatcher() = default;

// Entry i is later read as a row, inq_new(0, j), for the bones between joints i and j. The table's
// length also serves measure as the expected joint count.
void SkeletonMatcher::init_graph_distances(const Skeleton& skeleton)
{
    graph_distances.clear();
    const unsigned int n = skeleton.inq_no_vertices();
    graph_distances.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        graph_distances.push_back(skeleton.inq_distance_array(i));
}

// Entry i of from and to belongs to joints[i], so the order of the list is free but shared by
// both. The outputs are written only on success, and an index listed twice enters the fit twice.
bool SkeletonMatcher::fit_points(const Skeleton* target, const Skeleton* other, const std::vector<int>& joints,
                                 VArray* from, VArray* to)
{
    const int nt = static_cast<int>(target->inq_no_vertices());
    const int no = static_cast<int>(other->inq_no_vertices());
    std::vector<VPoint2D> p, q;
    p.reserve(joints.size());
    q.reserve(joints.size());
    for (int k : joints) {
        // The two skeletons may differ in size here, so an index has to exist in both: with 16 and
        // 14 joints, index 15 is refused.
        if (k < 0 || k >= nt || k >= no) {
            VWarn("SkeletonMatcher::align -- joint index %d is not in both skeletons\n", k);
            return false;
        }
        const VPoint2D a = other->inq_vertex(static_cast<unsigned int>(k))->position;
        const VPoint2D b = target->inq_vertex(static_cast<unsigned int>(k))->position;
        p.emplace_back(a.x, a.y);
        q.emplace_back(b.x, b.y);
    }
    // A similarity has four unknowns (angle, scale and two shifts) and each pair of points gives
    // two equations, so two pairs are the minimum.
    if (p.size() < 2) {
        VWarn("SkeletonMatcher::align -- at least two joints are needed to fit the skeletons onto each other\n");
        return false;
    }
    *from = VArray(p);
    *to = VArray(q);
    return true;
}

// Neither skeleton may be null. When no fit is found the caller gets the unmoved copy, with
// nothing in the return value to tell it apart.
Skeleton SkeletonMatcher::align_similarity(const Skeleton* target, const Skeleton* other,
                                           const std::vector<int>& joints) const
{
    Skeleton moved(*other);
    VArray from, to;
    if (!fit_points(target, other, joints, &from, &to))
        return moved;
    VTransform2DSim sim;
    // The fit runs from other to target and uses the chosen joints only, but the transform then
    // moves the whole skeleton.
    if (sim.compute(from, to))
        moved.transform(sim);
    return moved;
}

Skeleton SkeletonMatcher::align_euclidean(const Skeleton* target, const Skeleton* other,
                                          const std::vector<int>& joints) const
{
    Skeleton moved(*other);
    VArray from, to;
    if (!fit_points(target, other, joints, &from, &to))
        return moved;
    VTransform2DEuc euc;
    // The rotation and translation are wrapped as a similarity for transform, so bone lengths are
    // kept.
    if (euc.compute(from, to))
        moved.transform(VTransform2DSim(euc));
    return moved;
}

Skeleton SkeletonMatcher::align(const Skeleton* target, const Skeleton* other,
                                const std::vector<SkeletonEdge*>& bones, bool similarity) const
{
    const std::vector<int> joints = SkeletonEdge::inq_vertex_indices(bones);
    return similarity ? align_similarity(target, other, joints) : align_euclidean(target, other, joints);
}

Skeleton SkeletonMatcher::align(const Skeleton* target, const Skeleton* other, const BodyCurveSet* curve_set,
                                bool similarity) const
{
    // A null curve set becomes an empty bone list, so fit_points warns and the copy comes back
    // unmoved.
    return align(target, other, curve_set ? curve_set->inq_bones() : std::vector<SkeletonEdge*>(), similarity);
}

// The flag is cleared first and set only just before the final return, so every early return
// counts as not measured.
double SkeletonMatcher::measure(const Skeleton* query, const Skeleton* other, const std::vector<int>& joints,
                                bool* measured)
{
    *measured = false;
    if (!query || !other) {
        VWarn("SkeletonMatcher::inq_distance_asymmetric -- needs two skeletons\n");
        return 0.0;
    }
    // In a symmetric query both directions use this one table, although the second has the
    // skeletons swapped.
    if (graph_distances.empty())
        init_graph_distances(*query);
    const unsigned int n = static_cast<unsigned int>(graph_distances.size());
    if (query->inq_no_vertices() != n || other->inq_no_vertices() != n) {
        VWarn("SkeletonMatcher::inq_distance_asymmetric -- the skeletons do not have the %u joints of the first "
              "one matched\n",
              n);
        return 0.0;
    }
    // Tested here because a failed fit_points further down would only leave the other skeleton
    // unmoved and still produce a number.
    if (joints.size() < 2) {
        VWarn("SkeletonMatcher::inq_distance_asymmetric -- at least two joints are needed to fit the skeletons onto "
              "each other\n");
        return 0.0;
    }
    for (int k : joints) {
        if (k < 0 || static_cast<unsigned int>(k) >= n) {
            VWarn("SkeletonMatcher::inq_distance_asymmetric -- joint index %d is out of range\n", k);
            return 0.0;
        }
    }

    // Positions only: the work skeleton keeps the bones and their validity
    // of the first query.
    if (work_skeleton)
        work_skeleton->set_vertex_position_vector(query->inq_vertex_position_vector());
    else
        work_skeleton = std::make_unique<Skeleton>(*query);

    // The unit is taken from the query as passed in. With a mean bone of 50 pixels the scale is
    // 0.02, so a joint 5 pixels off counts 0.1. The negated comparison also refuses NaN.
    const double unit = query->inq_average_bone_length();
    if (!std::isfinite(unit) || !(unit > 0.0)) {
        VWarn("SkeletonMatcher::inq_distance_asymmetric -- the query skeleton has no valid bone of non-zero "
              "length\n");
        return 0.0;
    }
    work_skeleton->rescale(1.0 / unit);
    // The other skeleton's joints carried onto the query as align_similarity
    // carries them (unmoved when the fit fails), without copying the
    // skeleton: this runs once per training body of the curve statistics.
    VTransform2DSim onto;
    {
        VArray from, to;
        // Computed into a separate transform and taken over only on success, so a failed
        // computation cannot leave a partial result in onto.
        VTransform2DSim fitted;
        if (fit_points(work_skeleton.get(), other, joints, &from, &to) && fitted.compute(from, to))
            onto = fitted;
    }

    double weighted = 0.0, weights = 0.0;
    for (unsigned int j = 0; j < n; ++j) {
        const SkeletonVertex* a = work_skeleton->inq_vertex(j);
        const SkeletonVertex* b = other->inq_vertex(j);
        if (!a->inq_at_least_one_edge_valid() || !b->inq_at_least_one_edge_valid())
            continue;
        double d = std::numeric_limits<double>::infinity();
        for (int k : joints) {
            // Unreachable joints are stored as -1, which would win the minimum if it were not
            // excluded.
            const double g = graph_distances[static_cast<size_t>(k)].inq_new(0, j);
            if (g >= 0.0 && g < d)
                d = g;
        }
        if (!std::isfinite(d))
            continue;  // no path to any chosen joint
        // With the default decay of 1.25 a chosen joint weighs 1, a joint one bone away about 0.29
        // and one two bones away about 0.08.
        const double w = std::exp(-graph_distance_decay * d);
        weights += w;
        const VPoint2D moved = onto.apply(b->position);
        weighted += w * std::hypot(a->position.x - moved.x, a->position.y - moved.y);
    }
    if (!(weights > 0.0)) {
        VWarn("SkeletonMatcher::inq_distance_asymmetric -- no joint has a valid bone in both skeletons\n");
        return 0.0;
    }
    const double result = weighted / weights;
    // One NaN or infinite position spreads through the sum, so a single test at the end covers
    // every joint.
    if (!std::isfinite(result)) {
        VWarn("SkeletonMatcher::inq_distance_asymmetric -- a joint position is not finite\n");
        return 0.0;
    }
    *measured = true;
    return result;
}

// Each direction is scaled by its own query's bones, so the two results differ in general; 0.2 and
// 0.4 give 0.3. Afterwards the work skeleton holds the positions of other.
double SkeletonMatcher::measure_symmetric(const Skeleton* query, const Skeleton* other,
                                          const std::vector<int>& joints, bool* measured)
{
    bool m1 = false, m2 = false;
    const double a = measure(query, other, joints, &m1);
    const double b = measure(other, query, joints, &m2);
    *measured = m1 && m2;
    return *measured ? 0.5 * (a + b) : 0.0;
}

double SkeletonMatcher::inq_distance_asymmetric(const Skeleton* query, const Skeleton* other,
                                                const std::vector<int>& joints)
{
    bool measured = false;
    return measure(query, other, joints, &measured);
}

double SkeletonMatcher::inq_distance(const Skeleton* query, const Skeleton* other, const std::vector<int>& joints)
{
    bool measured = false;
    return measure_symmetric(query, other, joints, &measured);
}

std::vector<int> SkeletonMatcher::curve_set_joints(const BodyCurveSet* curve_set)
{
    if (!curve_set)
        return {};
    return SkeletonEdge::inq_vertex_indices(curve_set->inq_bones());
}

VArray SkeletonMatcher::inq_distances(const Skeleton* query, const std::vector<const Skeleton*>& skeletons,
                                      const BodyCurveSet* curve_set)
{
    const std::vector<int> joints = curve_set_joints(curve_set);
    // An unmeasured skeleton leaves a 0 in its column, which the array alone cannot tell from a
    // perfect match.
    VArray result(1, static_cast<unsigned int>(skeletons.size()));
    for (size_t j = 0; j < skeletons.size(); ++j) {
        bool measured = false;
        *result.inq_data_ptr(0, static_cast<unsigned int>(j)) = measure_symmetric(query, skeletons[j], joints,
                                                                                  &measured);
    }
    return result;
}

unsigned int SkeletonMatcher::inq_closest(const Skeleton* query, const std::vector<const Skeleton*>& skeletons,
                                          const BodyCurveSet* curve_set)
{
    const std::vector<int> joints = curve_set_joints(curve_set);
    unsigned int best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    bool found = false;
    for (size_t j = 0; j < skeletons.size(); ++j) {
        bool measured = false;
        const double d = measure_symmetric(query, skeletons[j], joints, &measured);
        // Without the measured test the 0 of a failed candidate would win. The strict comparison
        // keeps the first of equals: failed, 0.4, 0.4 gives index 1.
        if (measured && d < best_distance) {
            best_distance = d;
            best = static_cast<unsigned int>(j);
            found = true;
        }
    }
    // An empty list ends here as well, and the returned 0 is then no valid index.
    if (!found)
        VWarn("SkeletonMatcher::inq_closest -- no candidate skeleton could be matched\n");
    return best;
}

}  // namespace BodySculpting
