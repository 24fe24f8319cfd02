// VWarpConstraintManager: the one object through which the program handles
// warp constraints. It owns the ordered list of constraint regions (its
// container) and the solver with its per-vertex tables, holds the settings
// of the distance weight function, routes every change of regions, points
// and settings to the solver as a change notification, and reads and
// writes the whole set in the project stream form and the older file form.
//
// Weight of a distance d (the solver applies it element by element):
//   d >= cut-off                0 for both functions;
//   CONSTRAINED_MLS_INVERSE_POWER  min(1 / (d/s)^(2a), maximum weight);
//   CONSTRAINED_MLS_GAUSSIAN       with k = 2a^2,
//                                  max(exp(-d^2/k), min(k/(e d^2), 1), min(1/d^2, 1e6));
//   any other function          the distance itself.
//
// Held by shared pointer and used from one thread at a time; the solver's
// parallel loops run inside single calls. Region indices are the list
// positions; an index outside the list warns and changes nothing.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>
#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VConstrainedWarpRegionBorders;
class VFile;
class VWarpConstraintManagerContainer;
class VWarpConstraintManagerSolver;

enum CONSTRAINED_MLS_WEIGHT_FUNCTIONS : int { CONSTRAINED_MLS_INVERSE_POWER = 0, CONSTRAINED_MLS_GAUSSIAN = 1 };

class VWarpConstraintManager
{
public:
    using RegionList = std::vector<std::shared_ptr<VConstrainedWarpRegionBase>>;

    // The project record's identifier; older records up to 0x2102 still read.
    static constexpr unsigned short STREAM_VERSION = 0x2103;
    // The most regions a stored form may hold.
    static constexpr unsigned int MAX_STORED_REGIONS = 100000;

    VWarpConstraintManager();
    // Regions cloned one by one, a new solver, the weight function, a, s and
    // the cut-off copied; the path flag and the maximum weight start at
    // their defaults.
    VWarpConstraintManager(const VWarpConstraintManager& other);
    // As the copy, but the path flag and the maximum weight stay.
    VWarpConstraintManager& operator=(const VWarpConstraintManager& other);
    ~VWarpConstraintManager();

    // --- Weight settings ----------------------------------------------------
    // Each drops the mesh-to-control-point weights.
    void set_weight_function(CONSTRAINED_MLS_WEIGHT_FUNCTIONS function);
    CONSTRAINED_MLS_WEIGHT_FUNCTIONS inq_weight_function() const { return weight_function; }
    void set_weight_function_parameter(double a);
    double inq_weight_function_parameter() const { return weight_function_parameter; }
    void set_weight_cut_off_distance(double distance);
    double inq_weight_cut_off_distance() const { return weight_cut_off_distance; }
    // The distance unit s of the inverse power; drops nothing.
    void set_weight_function_scale(double s) { weight_function_scale = s; }
    double inq_weight_function_scale() const { return weight_function_scale; }
    // Drops every region table and the mesh-to-control-point weights.
    void set_linear_region_path_flag(bool flag);
    bool inq_linear_region_path_flag() const { return linear_region_path_flag; }
    // Both kinds of region count as changed.
    void set_max_cp_to_constraint_weight(double w);
    double inq_max_cp_to_constraint_weight() const { return max_cp_to_constraint_weight; }
    // Every region's own defaults unless the user edited them.
    void set_default_constraint_parameters_unless_edited();

    // --- Regions (the container sends the change notifications) -------------
    const RegionList& inq_constraints() const;
    // Empty (with a warning) for an index outside the list.
    std::shared_ptr<VConstrainedWarpRegionBase> inq_constraint(int index) const;
    int inq_no_constraints() const;
    void add_new_constraint(std::shared_ptr<VConstrainedWarpRegionBase> region);
    void insert_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region);
    void replace_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region);
    void remove_constraint(int index);
    void remove_all_constraints();
    void remove_all_automatic_constraints();
    void merge_constraints(const RegionList& regions);
    void merge_overlapping_constraints();
    void add_border_constraint(int width, int height, const VPoint2DVec& mesh_points);
    void remove_border_constraint();
    int inq_borders_constraint_index() const;
    std::shared_ptr<VConstrainedWarpRegionBorders> inq_borders_constraint();
    std::shared_ptr<const VConstrainedWarpRegionBorders> inq_borders_constraint() const;
    VArray inq_linear_constraint_indices() const;
    VArray inq_nonlinear_constraint_indices() const;
    VArray inq_unmergable_constraint_indices() const;
    VArray inq_automatic_constraint_indices() const;
    VPoint2DVec inq_linear_constraint_translations() const;
    std::vector<VArray> inq_linear_transformation_matrices() const;

    // --- Region queries -----------------------------------------------------
    // False (with a warning) for an index outside the list.
    bool inq_constraint_is_linear(int index) const;
    // n x 1, the regions' overall strengths in list order.
    VArray inq_constraints_overall_strength() const;
    // The region merged from the regions at the indices (a column), empty
    // when an index is outside the list or nothing merges.
    std::shared_ptr<VConstrainedWarpRegionBase> create_merged_constraint(const VArray& indices) const;
    // The non-linear region's 2 x 2 log matrix and 2 x 1 translation at the
    // mesh vertex; a linear region or a bad index writes nothing.
    void calculate_nonlinear_constraint_transformation_at_mesh_index(int vertex, int region, VArray* matrix,
                                                                     VArray* translation) const;

    // --- Solver -------------------------------------------------------------
    void solve_constrained_mesh_points(const VPoint2DVec& input_cps, const VPoint2DVec& output_cps,
                                       const VPoint2DVec& input_mesh, VPoint2DVec& output_mesh);
    const VArray& inq_mesh_vertex_to_cp_weights(const VPoint2DVec& cps, const VPoint2DVec& mesh, bool extended);
    const VArray& inq_unconstrained_mesh_vertex_mask(const VPoint2DVec& mesh);
    double inq_constraint_strength_at_vertex(int vertex) const;
    int inq_constraint_index_at_vertex(int vertex) const;
    const VArray& inq_constraint_index_map();
    // The map above shared with the caller, null for the shared empty array.
    std::shared_ptr<const VArray> inq_shared_constraint_index_map();
    VArray calculate_weight(const VArray& distances) const;
    // The same in place over n distances (no allocation).
    void calculate_weight(double* distances, long long n) const;
    // n x V: the weights of every region at every mesh vertex.
    VArray inq_mesh_vertex_to_constraint_weight(const VPoint2DVec& mesh);
    void input_control_points_changed();
    void input_mesh_points_changed();
    void linear_regions_changed();
    void nonlinear_regions_changed();

    VWarpConstraintManagerSolver& inq_solver() { return *solver; }
    const VWarpConstraintManagerSolver& inq_solver() const { return *solver; }
    VWarpConstraintManagerContainer& inq_container() { return *container; }
    const VWarpConstraintManagerContainer& inq_container() const { return *container; }

    // --- Persistence ----------------------------------------------------------
    // The older file form: count, regions, weight function, a, cut-off, path
    // flag, a reserved double. s and the maximum weight are not stored; a
    // border region is stored but not read back.
    bool write(VFile* file) const;
    // A new solver; false (with a warning) at the first damaged region or
    // setting.
    bool read(VFile* file);
    // The project record: maximum weight, weight function, a, s, cut-off,
    // path flag, count, regions.
    void write_to_stream(ZWStream& stream) const;
    // The record of the given version (0x2101 and older start with five
    // floats); false (with a warning) at the first damaged field or region.
    // The regions read before a failure stay; both kinds count as changed.
    bool read_from_stream(ZRStream& stream, const VPoint2DVec& mesh_points, unsigned short version);

private:
    void copy_settings(const VWarpConstraintManager& other);
    bool valid_index(int index, const char* method) const;

    std::unique_ptr<VWarpConstraintManagerSolver> solver;
    std::unique_ptr<VWarpConstraintManagerContainer> container;
    CONSTRAINED_MLS_WEIGHT_FUNCTIONS weight_function = CONSTRAINED_MLS_INVERSE_POWER;
    double weight_function_parameter = 1.0;
    double weight_function_scale = 1.0;
    double weight_cut_off_distance = 1000000.0;
    bool linear_region_path_flag = false;
    double max_cp_to_constraint_weight = 10.0;
};

}  // namespace HLXVisionLib
