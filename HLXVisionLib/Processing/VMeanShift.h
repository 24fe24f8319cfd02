// VMeanShift: the modes (local maxima of a kernel density) of a set of
// points by mean shift, one point per column of a D x N array. The
// Euclidean variant weighs point k by exp(-s_k) times its own weight, with
// s_k its squared distance from the estimate divided by the bandwidth (the
// bandwidth itself, no factor one half), and by 0 where s_k reaches
// kernel_cutoff. The directional variant, for unit columns, weighs by
// exp(-(1 - c_k) / bandwidth) where the dot product c_k exceeds 0.5 and by
// 0 elsewhere, and keeps the estimate at unit length.
//
//   VMeanShift shift(4.0);
//   shift.no_start_points = 50;
//   std::vector<VMeanShiftMode> modes = shift.find_modes(distances, weights);
//
// Mode finding runs from no_start_points random columns (every column, in
// order, when there are no more columns than that), merges run ends closer
// than a squared distance of 1e-6 into the mode first created, keeps the
// modes to which a run from a slightly moved copy returns, and orders them
// by count, largest first (equal counts in the order they were found).
// Start points and the moves come from the calling thread's generator. The
// runs of one gathering (and those of one check) go on the OpenMP team when
// there is enough work for it, each run on one thread: the modes are the
// same on any number of threads.
//
// A bandwidth that is not a positive finite number, points that are not
// finite, weights that are not one per point and a start column of another
// size warn and give no mode (the runs: an empty array). A run whose kernel
// weights sum to zero has no estimate: an empty array, and no mode.
#pragma once

#include "HLXVisionLib/Processing/VMeanShiftMode.h"

#include <vector>

namespace HLXVisionLib {

class VArray;

class VMeanShift
{
public:
    // Iteration limit and start points 100 each, kernel cutoff 100.
    explicit VMeanShift(double bandwidth);

    std::vector<VMeanShiftMode> find_modes(const VArray& points, const VArray& weights) const;
    // Every weight 1.
    std::vector<VMeanShiftMode> find_modes(const VArray& points) const;
    // Unit columns, the directional kernel.
    std::vector<VMeanShiftMode> find_modes_circular(const VArray& points) const;
    // The body of the three; the directional variant ignores the weights.
    std::vector<VMeanShiftMode> find_modes_all(const VArray& points, const VArray& weights, bool circular) const;

    // Where one Euclidean run from the start column ends: at most
    // max_iterations mean updates, stopping once an update moves the
    // estimate by a squared distance of 1e-8 or less.
    VArray run_mean_shift(const VArray& start, const VArray& points, const VArray& weights) const;
    // The same with the directional kernel; the result has unit length.
    VArray run_mean_shift_circular(const VArray& start, const VArray& points) const;

    double bandwidth;
    int max_iterations = 100;
    int no_start_points = 100;
    double kernel_cutoff = 100.0;

private:
    bool usable(const VArray& points, const char* who) const;
    // One run: the directional kernel when circular; empty when the kernel
    // weights of an update sum to zero.
    VArray run(const VArray& start, const VArray& points, const VArray* weights, bool circular) const;
    // The runs from every start, on the OpenMP team when there is enough
    // work for it; the ends in the starts' order.
    std::vector<VArray> run_all(const std::vector<VArray>& starts, const VArray& points, const VArray* weights,
                                bool circular) const;
};

}  // namespace HLXVisionLib
