#include "HLXVisionLib/Processing/VMeanShift.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Run ends closer than this (squared) belong to one mode.
const double kSameMode = 1e-6;
// Runs stop once an update moves the estimate by no more than this (squared).
const double kConverged = 1e-8;
// Below this many point coordinates visited by one update of every run
// (runs x points x rows) the runs of one gathering or check go one after
// another on the calling thread: a region of the whole team can cost tens
// of milliseconds on a loaded machine, more than such runs take.
const double kParallelWork = 262144.0;

}  // namespace

VMeanShift::VMeanShift(double b) : bandwidth(b) {}

bool VMeanShift::usable(const VArray& points, const char* who) const
{
    if (!std::isfinite(bandwidth) || !(bandwidth > 0.0)) {
        VWarn("VMeanShift::%s -- the bandwidth %g is not a positive number\n", who, bandwidth);
        return false;
    }
    if (points.inq_no_dims() > 2) {
        VWarn("VMeanShift::%s -- the points must be a matrix of one point per column\n", who);
        return false;
    }
    const double* p = points.inq_data_ptr();
    for (unsigned int i = 0; i < points.inq_no_elements(); ++i)
        if (!std::isfinite(p[i])) {
            VWarn("VMeanShift::%s -- the points are not all finite\n", who);
            return false;
        }
    return true;
}

VArray VMeanShift::run(const VArray& start, const VArray& points, const VArray* weights, bool circular) const
{
    const int D = static_cast<int>(points.inq_no_rows());
    const int N = static_cast<int>(points.inq_no_cols());
    if (start.inq_no_elements() != static_cast<unsigned int>(D) || !start.inq_is_column_vector() || N == 0) {
        VWarn("VMeanShift::run_mean_shift -- the start must be a column of the points' rows\n");
        return VArray();
    }
    VArray m(start);
    if (max_iterations <= 0)
        return m;
    const double* x = points.inq_data_ptr();
    const double* pw = weights ? weights->inq_data_ptr() : nullptr;
    const double r = 1.0 / bandwidth;
    std::vector<double> s(N), w(N);
    int updates = 0;
    double change;
    do {
        const double* mp = m.inq_data_ptr();
        // Squared distances (or dot products) point by point.
        for (int k = 0; k < N; ++k) {
            double v = 0.0;
            for (int j = 0; j < D; ++j) {
                const double xj = x[static_cast<size_t>(j) * N + k];
                v += circular ? xj * mp[j] : (xj - mp[j]) * (xj - mp[j]);
            }
            s[k] = circular ? v : v / bandwidth;
        }
        for (int k = 0; k < N; ++k) {
            if (circular)
                w[k] = s[k] > 0.5 ? std::exp(-(1.0 - s[k]) * r) : 0.0;
            else
                w[k] = s[k] < kernel_cutoff ? std::exp(-s[k]) * pw[k] : 0.0;
        }
        VArray next(D, 1);
        double* np = next.inq_data_ptr();
        double total = 0.0;
        for (int k = 0; k < N; ++k) {
            total += w[k];
            for (int j = 0; j < D; ++j)
                np[j] += w[k] * x[static_cast<size_t>(j) * N + k];
        }
        if (!(total != 0.0) || !std::isfinite(total))
            return VArray();
        for (int j = 0; j < D; ++j)
            np[j] /= total;
        if (circular) {
            next.normalise_columns_euclidean();
            if (next.inq_no_elements() != static_cast<unsigned int>(D) || !next.inq_is_finite())
                return VArray();
        }
        change = next.inq_dist_squared(m);
        m = next;
        ++updates;
    } while (change > kConverged && updates < max_iterations);
    return m;
}

VArray VMeanShift::run_mean_shift(const VArray& start, const VArray& points, const VArray& weights) const
{
    if (!usable(points, "run_mean_shift"))
        return VArray();
    if (weights.inq_no_elements() != points.inq_no_cols() || !weights.inq_is_vector()) {
        VWarn("VMeanShift::run_mean_shift -- there must be one weight per point\n");
        return VArray();
    }
    return run(start, points, &weights, false);
}

VArray VMeanShift::run_mean_shift_circular(const VArray& start, const VArray& points) const
{
    if (!usable(points, "run_mean_shift_circular"))
        return VArray();
    return run(start, points, nullptr, true);
}

std::vector<VArray> VMeanShift::run_all(const std::vector<VArray>& starts, const VArray& points,
                                        const VArray* weights, bool circular) const
{
    std::vector<VArray> ends(starts.size());
    const int n = static_cast<int>(starts.size());
    const double work = static_cast<double>(n) * points.inq_no_cols() * points.inq_no_rows();
    // Every run is computed the same on whichever thread: the ends do not
    // depend on the number of threads.
#pragma omp parallel for schedule(dynamic) if (n > 1 && work >= kParallelWork)
    for (int i = 0; i < n; ++i)
        ends[static_cast<size_t>(i)] = run(starts[static_cast<size_t>(i)], points, weights, circular);
    return ends;
}

std::vector<VMeanShiftMode> VMeanShift::find_modes_all(const VArray& points, const VArray& weights,
                                                       bool circular) const
{
    std::vector<VMeanShiftMode> modes;
    if (points.inq_is_empty() || points.inq_no_cols() == 0)
        return modes;
    if (!usable(points, "find_modes"))
        return modes;
    if (!circular && (weights.inq_no_elements() != points.inq_no_cols() || !weights.inq_is_vector())) {
        VWarn("VMeanShift::find_modes -- there must be one weight per point\n");
        return modes;
    }
    const VArray* w = circular ? nullptr : &weights;
    // The count is taken unsigned: a negative count starts from every column.
    const VArray start_cols = points.inq_cols_random(static_cast<unsigned int>(no_start_points));
    const unsigned int D = points.inq_no_rows();
    std::vector<VArray> starts(start_cols.inq_no_cols());
    for (unsigned int i = 0; i < start_cols.inq_no_cols(); ++i)
        starts[i] = start_cols.inq_col(i);
    for (const VArray& end : run_all(starts, points, w, circular)) {
        if (end.inq_is_empty())
            continue;
        bool merged = false;
        for (VMeanShiftMode& mode : modes)
            if (mode.position.inq_dist_squared(end) < kSameMode) {
                ++mode.count;
                merged = true;
                break;
            }
        if (!merged)
            modes.emplace_back(end);
    }
    // A mode stays when a run from a copy moved by at most 0.005 per
    // coordinate comes back to it. The moves are drawn in mode order on the
    // calling thread before any run.
    std::vector<VArray> moved(modes.size());
    for (size_t m = 0; m < modes.size(); ++m) {
        moved[m] = modes[m].position + (VArray::rand_array(D, 1) - 0.5) * 0.01;
        if (circular)
            moved[m].normalise_columns_euclidean();
    }
    const std::vector<VArray> again = run_all(moved, points, w, circular);
    std::vector<VMeanShiftMode> kept;
    for (size_t m = 0; m < modes.size(); ++m)
        if (!again[m].inq_is_empty() && again[m].inq_dist_squared(modes[m].position) < kSameMode)
            kept.push_back(modes[m]);
    std::stable_sort(kept.begin(), kept.end(), VMeanShiftMode::compare_descend);
    return kept;
}

std::vector<VMeanShiftMode> VMeanShift::find_modes(const VArray& points, const VArray& weights) const
{
    return find_modes_all(points, weights, false);
}

std::vector<VMeanShiftMode> VMeanShift::find_modes(const VArray& points) const
{
    return find_modes_all(points, VArray::ones_array(1, points.inq_no_cols()), false);
}

std::vector<VMeanShiftMode> VMeanShift::find_modes_circular(const VArray& points) const
{
    return find_modes_all(points, VArray(), true);
}

}  // namespace HLXVisionLib
