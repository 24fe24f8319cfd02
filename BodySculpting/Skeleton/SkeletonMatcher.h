// SkeletonMatcher: how different two poses are around a chosen part of the
// body. The query is brought to a unit of its own bone length, the other
// skeleton is fitted onto it by the least-squares similarity over the
// chosen joints, and the joint-to-joint distances are averaged with weights
// exp(-decay k) that fall off with the number k of bones between a joint
// and the nearest chosen joint.
//
// The graph-distance table and the work skeleton are made from the first
// query skeleton and kept: every later call copies only the query's joint
// positions into the work skeleton, so bone validity on the query side is
// that of the first query. All skeletons matched must share the standard
// joint order.
//
// A distance that cannot be measured (no joint with a valid bone on both
// sides, a query whose bone-length unit is 0 or undefined, fewer than two
// chosen joints, joint counts that differ from the table) warns and is 0:
// the curve statistics push any distance below 0.1 to the far end of their
// weighting, which is where such a body belongs, and a 0 never turns their
// Gaussian into NaN. inq_closest passes over candidates it cannot measure.
//
// Threads: the skeletons passed in are only read (the walk that builds the
// table keeps its marks to itself), so matchers on several threads may
// measure the same skeletons at once, and the const alignments may run on
// one matcher from any number of threads. A matcher's distance queries
// fill its table and work skeleton: one thread at a time per matcher (give
// each thread its own copy).
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Arrays/VArray.h"

#include <memory>
#include <vector>

namespace BodySculpting {

class BodyCurveSet;
class SkeletonEdge;

class SkeletonMatcher
{
public:
    // Decay 1.25, empty table, no work skeleton.
    SkeletonMatcher();
    SkeletonMatcher(const SkeletonMatcher& other);
    SkeletonMatcher& operator=(const SkeletonMatcher& other);
    ~SkeletonMatcher();

    // Empties the table and appends, per joint in joint order, the number
    // of bones on the shortest path to every joint (-1 where none leads).
    void init_graph_distances(const Skeleton& skeleton);

    // The distance of other from query over the joint indices; not
    // symmetric. 0 with a warning when it cannot be measured.
    double inq_distance_asymmetric(const Skeleton* query, const Skeleton* other, const std::vector<int>& joints);
    // The mean of both asymmetric distances.
    double inq_distance(const Skeleton* query, const Skeleton* other, const std::vector<int>& joints);

    // A copy of other moved by the similarity fitted from its joints at the
    // indices onto target's joints at the same indices.
    Skeleton align_similarity(const Skeleton* target, const Skeleton* other, const std::vector<int>& joints) const;
    // The same with a rotation and translation only.
    Skeleton align_euclidean(const Skeleton* target, const Skeleton* other, const std::vector<int>& joints) const;
    // Over the joints of the bones (each bone's from joint before its to
    // joint, each joint once).
    Skeleton align(const Skeleton* target, const Skeleton* other, const std::vector<SkeletonEdge*>& bones,
                   bool similarity) const;
    Skeleton align(const Skeleton* target, const Skeleton* other, const BodyCurveSet* curve_set,
                   bool similarity) const;

    // 1 x n: the symmetric distance of query to each skeleton over the
    // joints of the curve set's bones.
    HLXVisionLib::VArray inq_distances(const Skeleton* query, const std::vector<const Skeleton*>& skeletons,
                                       const BodyCurveSet* curve_set);
    // The index of the smallest of those distances, the first on ties,
    // among the skeletons whose distance could be measured; 0 with a
    // warning when none could.
    unsigned int inq_closest(const Skeleton* query, const std::vector<const Skeleton*>& skeletons,
                             const BodyCurveSet* curve_set);

    double inq_graph_distance_decay() const { return graph_distance_decay; }
    const std::vector<HLXVisionLib::VArray>& inq_graph_distances() const { return graph_distances; }
    const Skeleton* inq_work_skeleton() const { return work_skeleton.get(); }

private:
    // The distance, with measured set false (and a warning) when there is
    // none to give.
    double measure(const Skeleton* query, const Skeleton* other, const std::vector<int>& joints, bool* measured);
    double measure_symmetric(const Skeleton* query, const Skeleton* other, const std::vector<int>& joints,
                             bool* measured);
    static bool fit_points(const Skeleton* target, const Skeleton* other, const std::vector<int>& joints,
                           HLXVisionLib::VArray* from, HLXVisionLib::VArray* to);
    static std::vector<int> curve_set_joints(const BodyCurveSet* curve_set);

    double graph_distance_decay = 1.25;
    std::vector<HLXVisionLib::VArray> graph_distances;
    std::unique_ptr<Skeleton> work_skeleton;
};

}  // namespace BodySculpting
