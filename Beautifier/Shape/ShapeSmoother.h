// ShapeSmoother: repairs a warped landmark shape whose mesh has folded
// over. Where edges of the template mesh cross in the shape, the points on
// the crossing edges are pulled towards positions that keep the template's
// local geometry; points on no crossing edge keep their place. The shape
// keeps its position, size and rotation (it is smoothed in the template's
// frame and mapped back).
//
// The candidate edge pairs (edges whose widened boxes meet) are chosen once
// per template object, from the shape of the call that brings it; later
// calls with the same template test only those pairs.
#pragma once

#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <utility>
#include <vector>

class ZIntVector;
class ZVector;
class ZVector2;

class ShapeSmoother
{
public:
    using Edge = std::pair<int, int>;

    ShapeSmoother();
    ~ShapeSmoother();

    // shape: 2P doubles; template: 2P integers; triangles: index triples.
    // True when at least one point lay on a crossing edge (and was moved).
    // A template of another size, or no shape, warns and changes nothing.
    bool smooth_shape(ZVector* shape, const ZIntVector& templ, const ZIntVector& triangles, bool mirrored,
                      double strength);
    // Whether segment a-b crosses segment c-d (strictly inside both; nearly
    // parallel segments do not cross).
    static bool inq_crossed(const ZVector2& a, const ZVector2& b, const ZVector2& c, const ZVector2& d);

    int inq_no_cache_builds() const { return cache_builds; }
    const std::vector<std::pair<Edge, Edge>>& inq_candidate_pairs() const { return pairs; }
    const ZShortVectorN& inq_edge_counts() const { return edge_counts; }

private:
    const ZIntVector* cached_template = nullptr;
    ZShortVectorN edge_counts;
    std::vector<std::pair<Edge, Edge>> pairs;
    int cache_builds = 0;
};
