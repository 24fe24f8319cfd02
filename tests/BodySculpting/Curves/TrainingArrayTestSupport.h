// Training arrays for the curve-statistics tests: columns laid out as shape
// vectors of the standard curve table (648 rows), with skeletons near the
// standing person and magnitudes chosen per body and row.
#pragma once

#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <functional>
#include <random>
#include <vector>

namespace bodytest {

// The magnitude rows of the standard layout, in order, and the first and
// last row of each set's magnitude block.
inline std::vector<int> magnitude_rows()
{
    static const int first[5] = {32, 160, 288, 392, 520};
    static const int count[5] = {64, 64, 52, 64, 64};
    std::vector<int> rows;
    for (int s = 0; s < 5; ++s)
        for (int i = 0; i < count[s]; ++i)
            rows.push_back(first[s] + i);
    return rows;
}

inline int set_magnitude_first(int set)
{
    static const int first[5] = {32, 160, 288, 392, 520};
    return first[set];
}

inline int set_positions(int set)
{
    return set == 2 ? 52 : 64;
}

// n bodies: body j's skeleton is skeleton(j) (its 32 coordinates), its
// magnitude row r holds magnitude(j, r), its offsets are 0.
inline HLXVisionLib::VArray training_array(unsigned int n, const std::function<Skeleton(unsigned int)>& skeleton,
                                           const std::function<double(unsigned int, int)>& magnitude)
{
    HLXVisionLib::VArray a(648u, n);
    const std::vector<int> rows = magnitude_rows();
    for (unsigned int j = 0; j < n; ++j) {
        const HLXVisionLib::VArray xy = skeleton(j).inq_vertex_position_xy_vector();
        for (unsigned int r = 0; r < 32; ++r)
            a.inq_data_ptr()[r * n + j] = xy.inq_data_ptr()[r];
        for (int r : rows)
            a.inq_data_ptr()[static_cast<size_t>(r) * n + j] = magnitude(j, r);
    }
    return a;
}

// n bodies with jittered standing skeletons (seeded) and magnitudes base +
// uniform noise of the given spread.
inline HLXVisionLib::VArray noisy_training_array(unsigned int n, unsigned int seed, double base, double spread)
{
    std::mt19937 skel_rng(seed), mag_rng(seed + 1000);
    std::uniform_real_distribution<double> d(-spread, spread);
    return training_array(
        n, [&](unsigned int) { return jittered_skeleton(skel_rng, 8.0); },
        [&](unsigned int, int) { return base + d(mag_rng); });
}

}  // namespace bodytest
