// PairwiseIntersection: one overlap found by the overlap resolution
// (BodyModelsPrioritiesSetter): two bones of one person, or two persons, and
// which of the two lies in front once decided.
//
// For bones, first and second are bone indices (0-14) with first < second,
// the graph index is the person's index plus one and the overlap is the
// intersection area over the smaller polygon area. For persons, first and
// second are person indices (first < second), the graph index is 0 and the
// overlap is 1.0.
#pragma once

namespace BodySculpting {

class PairwiseIntersection
{
public:
    PairwiseIntersection() = default;
    // Undecided (priority 0).
    PairwiseIntersection(int graph, int first, int second, double overlap)
        : first_index(first), second_index(second), graph_index(graph), overlap(overlap)
    {}

    // Whether a sorts before b: a smaller graph index first; within one
    // graph the larger overlap first. Equal keys compare false both ways.
    static bool compare(const PairwiseIntersection& a, const PairwiseIntersection& b);

    bool inq_is_person_intersection() const { return graph_index == 0; }
    bool inq_is_decided() const { return priority != 0; }

    int first_index = 0;
    int second_index = 0;
    int graph_index = 0;
    double overlap = 0.0;
    // 0 undecided, -1 the first part in front, +1 the second part in front.
    int priority = 0;
};

}  // namespace BodySculpting
