// ConstrainedMLSTempParams: the per-solve copies of the warp constraint
// manager's tables that the constrained moving-least-squares warp reads in
// its per-vertex step, refreshed before every output computation, and the
// per-thread scratch of that step.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <vector>

namespace HLXVisionLib {

struct ConstrainedMLSTempParams {
    // n x 1: each region's overall strength.
    VArray constraint_strengths;
    // n x V: the weight of region k at mesh vertex i.
    VArray constraint_weights;
    VArray linear_constraint_weights;
    VArray nonlinear_constraint_weights;
    VArray linear_strengths;
    VArray nonlinear_strengths;
    VArray linear_indices;
    VArray nonlinear_indices;
    // The manager's tables, not copied.
    const VArray* mesh_to_cp_weights = nullptr;
    const VArray* unconstrained_mask = nullptr;
    int no_output_control_points = 0;
    int no_output_mesh_points = 0;
    // Per linear region: the logarithm of its linear part (2 x 2, row by
    // row) and its translation.
    std::vector<VArray> linear_matrix_logs;
    VPoint2DVec linear_translations;
    // Per non-linear region: its outline transforms as rows of six values
    // (the log matrix row by row, then the translation) and the shares of
    // the mesh vertices among them (the region's own table, not copied);
    // without shares the region moves as a whole by its one row.
    std::vector<VArray> nonlinear_outline_transforms;
    std::vector<const VArray*> nonlinear_shares;
    // One entry per worker thread.
    std::vector<VArray> thread_matrices;
    std::vector<VArray> thread_region_matrices;
    std::vector<VArray> thread_region_translations;
};

}  // namespace HLXVisionLib
