#include "BodySculpting/Model/PairwiseIntersection.h"

namespace BodySculpting {

bool PairwiseIntersection::compare(const PairwiseIntersection& a, const PairwiseIntersection& b)
{
    if (a.graph_index != b.graph_index)
        return a.graph_index < b.graph_index;
    return a.overlap > b.overlap;
}

}  // namespace BodySculpting
