// VWarpConstraintManagerSolver: the numerical work behind a warp constraint
// manager. It measures distances between mesh vertices, control points and
// regions, turns them into weights with the manager's weight function,
// decides which mesh vertices each region owns and how strongly, and places
// the owned vertices by letting each region solve them from the weighted
// control points and its own outline points.
//
// Every table is built on first request and kept until a change
// notification drops it; the tables do not record the points they were
// built from, so a caller passing other points sends the matching
// notification first. K control points, V mesh vertices, n regions, L and
// N the linear and non-linear ones in the order of the manager's lists.
//
// The distance fill, the weight application and the inter-region distances
// run as OpenMP static loops in which each iteration writes its own
// entries; the solve visits the regions one after the other. One caller at
// a time.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <memory>

namespace HLXVisionLib {

class VWarpConstraintManager;

class VWarpConstraintManagerSolver
{
public:
    explicit VWarpConstraintManagerSolver(VWarpConstraintManager* manager);
    VWarpConstraintManagerSolver(const VWarpConstraintManagerSolver&) = delete;
    VWarpConstraintManagerSolver& operator=(const VWarpConstraintManagerSolver&) = delete;
    ~VWarpConstraintManagerSolver();

    // W, V x K (V x (K + n) extended, the regions' weights after the
    // control points); a cached table of the other form is rebuilt.
    const VArray& inq_mesh_vertex_to_cp_weights(const VPoint2DVec& cps, const VPoint2DVec& mesh, bool extended);
    // The vertex index map (1 x V, -1 for none; the last region claiming a
    // vertex owns it), the strength map and the unconstrained mask (1
    // where the strength is not exactly 1).
    void calculate_mesh_vertex_constraint(const VPoint2DVec& mesh);
    const VArray& inq_unconstrained_mesh_vertex_mask(const VPoint2DVec& mesh);
    // -1.0 before the strength map exists or for a vertex outside it.
    double inq_constraint_strength_at_vertex(int vertex) const;
    // -1 before the index map exists or for a vertex outside it.
    int inq_constraint_index_at_vertex(int vertex) const;
    // Per pixel of region 0's image the first region covering it, -1 for
    // none; a shared empty array without regions.
    const VArray& inq_constraint_index_map();
    // The same map shared: a holder keeps the map it was given (the solver
    // builds a new one after a region change and never writes into one it
    // handed out); null where the map above is the shared empty array.
    std::shared_ptr<const VArray> inq_shared_constraint_index_map();
    const VArray& inq_control_point_to_linear_region_distance_matrix(const VPoint2DVec& cps);
    const VArray& inq_control_point_to_nonlinear_region_weight_matrix(const VPoint2DVec& cps);
    const VArray& inq_inter_linear_region_distance_matrix();
    // n x V.
    const VArray& inq_mesh_vertex_to_constraint_distance(const VPoint2DVec& mesh);
    // The weight of every entry, same shape; a plain copy for a weight
    // function other than the two known ones.
    VArray calculate_weight(const VArray& distances) const;
    // The same in place over n distances.
    void calculate_weight(double* distances, long long n) const { apply_weight(distances, n); }
    // Writes the positions of the region-owned vertices into out, which
    // holds one point per mesh vertex; other entries stay.
    void solve_constrained_mesh_points(const VPoint2DVec& input_cps, const VPoint2DVec& output_cps,
                                       const VPoint2DVec& input_mesh, VPoint2DVec& out);

    // The tables as they are, null when absent.
    const VArray* inq_vertex_index_map() const { return vertex_index_map.get(); }
    const VArray* inq_vertex_strength_map() const { return vertex_strength_map.get(); }
    const VArray* inq_cached_mesh_to_cp_weights() const { return mesh_to_cp_weights.get(); }
    // A new number at every drop and every rebuild of the mesh-to-control-
    // point weights (unique among all solvers): a table made from them is
    // current while the number stays.
    unsigned long long inq_mesh_to_cp_weights_version() const { return mesh_to_cp_weights_version; }
    const VArray* inq_cached_pixel_index_map() const { return pixel_index_map.get(); }
    const VArray* inq_cached_inter_linear_region_distances() const { return inter_linear_region_distances.get(); }
    const VArray* inq_cached_cp_to_linear_region_distances() const { return cp_to_linear_region_distances.get(); }
    const VArray* inq_cached_cp_to_nonlinear_region_weights() const { return cp_to_nonlinear_region_weights.get(); }
    const VArray* inq_cached_vertex_to_region_distances() const { return vertex_to_region_distances.get(); }

    void input_control_points_changed();
    void input_mesh_points_changed();
    void linear_regions_changed();
    void nonlinear_regions_changed();
    void reset_mesh_to_cp_weights();
    void delete_null_mesh_vertex_constraint_index();

private:
    void drop_vertex_tables();
    // Drops the mesh-to-control-point weights (a new version).
    void drop_mesh_to_cp_weights();
    // The weight function applied to n values in place.
    void apply_weight(double* values, long long n) const;

    VWarpConstraintManager* manager;
    std::shared_ptr<const VArray> pixel_index_map;
    std::unique_ptr<VArray> inter_linear_region_distances;
    std::unique_ptr<VArray> cp_to_linear_region_distances;
    std::unique_ptr<VArray> cp_to_nonlinear_region_weights;
    std::unique_ptr<VArray> vertex_index_map;
    std::unique_ptr<VArray> vertex_strength_map;
    std::unique_ptr<VArray> unconstrained_mask;
    std::unique_ptr<VArray> mesh_to_cp_weights;
    bool mesh_to_cp_weights_extended = false;
    unsigned long long mesh_to_cp_weights_version = 0;
    std::unique_ptr<VArray> vertex_to_region_distances;
};

}  // namespace HLXVisionLib
