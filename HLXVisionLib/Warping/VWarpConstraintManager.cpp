/*
 * Keeps the constraint regions of a warp together with the weight settings and hands the work to
 * two helpers: a container that holds the region list and a solver that computes weights, vertex
 * maps and the constrained mesh. Both helpers are built with a pointer to this manager, so they
 * belong to one manager and are rebuilt or rebound on copying. The settings live here, and
 * changing one through its setter tells the solver to drop what was derived from it. Two record
 * formats store the regions and settings: a file form, regions first, and a versioned stream form,
 * settings first.
 */
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionNonLinear.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerContainer.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

bool usable_parameter(double a)
{
    return std::isfinite(a) && a >= 0.0;
}

// Infinity passes, unlike in the other two checks, so a weighting without a cut-off can be stored
// and read back; NaN and negative distances fail.
bool usable_cut_off(double c)
{
    return !std::isnan(c) && c >= 0.0;
}

// Zero is refused here, while usable_parameter accepts it.
bool usable_positive(double v)
{
    return std::isfinite(v) && v > 0.0;
}

}  // namespace

VWarpConstraintManager::VWarpConstraintManager()
    : solver(std::make_unique<VWarpConstraintManagerSolver>(this)),
      container(std::make_unique<VWarpConstraintManagerContainer>(this))
{
}

// The helpers hold a pointer to their manager, so they cannot be shared: the container is copied
// with this manager as its new owner, and the solver starts fresh instead of taking over cached
// results of the other one.
VWarpConstraintManager::VWarpConstraintManager(const VWarpConstraintManager& other)
    : solver(std::make_unique<VWarpConstraintManagerSolver>(this)),
      container(std::make_unique<VWarpConstraintManagerContainer>(*other.container, this))
{
    copy_settings(other);
}

// Self-assignment leaves at once, which keeps the solver and its results. Otherwise the regions
// are replaced first and the solver is then built anew, so that nothing computed for the previous
// regions survives.
VWarpConstraintManager& VWarpConstraintManager::operator=(const VWarpConstraintManager& other)
{
    if (this == &other)
        return *this;
    *container = *other.container;
    solver = std::make_unique<VWarpConstraintManagerSolver>(this);
    copy_settings(other);
    return *this;
}

// Defined here because destroying the solver and the container needs their complete types, which
// the includes above provide.
VWarpConstraintManager::~VWarpConstraintManager() = default;

void VWarpConstraintManager::copy_settings(const VWarpConstraintManager& other)
{
    weight_function = other.weight_function;
    weight_function_parameter = other.weight_function_parameter;
    weight_function_scale = other.weight_function_scale;
    weight_cut_off_distance = other.weight_cut_off_distance;
}

// With three regions the indices 0 to 2 pass; -1 and 3 warn under the caller's method name. A
// valid index does not promise a region: list entries may be null, so callers still test the
// pointer.
bool VWarpConstraintManager::valid_index(int index, const char* method) const
{
    if (index >= 0 && index < container->inq_no_constraints())
        return true;
    VWarn("VWarpConstraintManager::%s -- region index %d is out of range\n", method, index);
    return false;
}

// --- Weight settings ---------------------------------------------------------------

void VWarpConstraintManager::set_weight_function(CONSTRAINED_MLS_WEIGHT_FUNCTIONS function)
{
    // The weights from mesh vertices to control points depend on this setting, so the solver has
    // to drop them. A transform preprocessed with the old weights notices this and redoes its
    // preprocessing.
    weight_function = function;
    solver->reset_mesh_to_cp_weights();
}

void VWarpConstraintManager::set_weight_function_parameter(double a)
{
    weight_function_parameter = a;
    solver->reset_mesh_to_cp_weights();
}

void VWarpConstraintManager::set_weight_cut_off_distance(double distance)
{
    weight_cut_off_distance = distance;
    solver->reset_mesh_to_cp_weights();
}

// Beyond the control-point weights, the results for the linear regions are invalidated too, since
// the flag selects how those regions are handled.
void VWarpConstraintManager::set_linear_region_path_flag(bool flag)
{
    linear_region_path_flag = flag;
    solver->linear_regions_changed();
    solver->reset_mesh_to_cp_weights();
}

// The cap concerns the weights of regions, so the results for both kinds of region are invalidated
// while the vertex to control-point weights are kept.
void VWarpConstraintManager::set_max_cp_to_constraint_weight(double w)
{
    max_cp_to_constraint_weight = w;
    solver->nonlinear_regions_changed();
    solver->linear_regions_changed();
}

void VWarpConstraintManager::set_default_constraint_parameters_unless_edited()
{
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : container->inq_constraints())
        if (r)
            r->set_default_parameters_unless_edited();
}

// --- Regions -----------------------------------------------------------------------

const VWarpConstraintManager::RegionList& VWarpConstraintManager::inq_constraints() const
{
    return container->inq_constraints();
}

std::shared_ptr<VConstrainedWarpRegionBase> VWarpConstraintManager::inq_constraint(int index) const
{
    // Null has two meanings here: an index out of range, which warns, or an empty entry in the
    // list, which does not.
    if (!valid_index(index, "inq_constraint"))
        return nullptr;
    return container->inq_constraints()[static_cast<size_t>(index)];
}

int VWarpConstraintManager::inq_no_constraints() const
{
    return container->inq_no_constraints();
}

// This and the following edits go straight to the container, which knows its manager. The pointer
// is taken by value and moved on, so the region stays shared with a caller that kept its own
// pointer.
void VWarpConstraintManager::add_new_constraint(std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    container->add_new_constraint(std::move(region));
}

void VWarpConstraintManager::insert_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    container->insert_constraint(index, std::move(region));
}

void VWarpConstraintManager::replace_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    container->replace_constraint(index, std::move(region));
}

void VWarpConstraintManager::remove_constraint(int index)
{
    container->remove_constraint(index);
}

void VWarpConstraintManager::remove_all_constraints()
{
    container->remove_all_constraints();
}

void VWarpConstraintManager::remove_all_automatic_constraints()
{
    container->remove_all_automatic_constraints();
}

void VWarpConstraintManager::merge_constraints(const RegionList& regions)
{
    container->merge_constraints(regions);
}

void VWarpConstraintManager::merge_overlapping_constraints()
{
    container->merge_overlapping_constraints();
}

void VWarpConstraintManager::add_border_constraint(int width, int height, const VPoint2DVec& mesh_points)
{
    container->add_border_constraint(width, height, mesh_points);
}

void VWarpConstraintManager::remove_border_constraint()
{
    container->remove_border_constraint();
}

int VWarpConstraintManager::inq_borders_constraint_index() const
{
    return container->inq_border_constraint_index();
}

std::shared_ptr<VConstrainedWarpRegionBorders> VWarpConstraintManager::inq_borders_constraint()
{
    // A negative index means there is no border region and gives null without a warning. The cast
    // also gives null if the entry is not of the border class.
    const int i = container->inq_border_constraint_index();
    if (i < 0)
        return nullptr;
    return std::dynamic_pointer_cast<VConstrainedWarpRegionBorders>(container->inq_constraints()[static_cast<size_t>(i)]);
}

std::shared_ptr<const VConstrainedWarpRegionBorders> VWarpConstraintManager::inq_borders_constraint() const
{
    const int i = container->inq_border_constraint_index();
    if (i < 0)
        return nullptr;
    return std::dynamic_pointer_cast<const VConstrainedWarpRegionBorders>(
        container->inq_constraints()[static_cast<size_t>(i)]);
}

VArray VWarpConstraintManager::inq_linear_constraint_indices() const
{
    return container->inq_linear_constraint_indices();
}

VArray VWarpConstraintManager::inq_nonlinear_constraint_indices() const
{
    return container->inq_nonlinear_constraint_indices();
}

VArray VWarpConstraintManager::inq_unmergable_constraint_indices() const
{
    return container->inq_unmergable_constraint_indices();
}

VArray VWarpConstraintManager::inq_automatic_constraint_indices() const
{
    return container->inq_automatic_constraint_indices();
}

VPoint2DVec VWarpConstraintManager::inq_linear_constraint_translations() const
{
    return container->inq_linear_constraint_translations();
}

std::vector<VArray> VWarpConstraintManager::inq_linear_transformation_matrices() const
{
    return container->inq_linear_transformation_matrices();
}

// --- Region queries ----------------------------------------------------------------

bool VWarpConstraintManager::inq_constraint_is_linear(int index) const
{
    if (!valid_index(index, "inq_constraint_is_linear"))
        return false;
    const std::shared_ptr<VConstrainedWarpRegionBase>& r = container->inq_constraints()[static_cast<size_t>(index)];
    // Type 0 is the linear kind. An empty entry counts as not linear, so a false answer alone does
    // not prove that a non-linear region is there.
    return r && r->inq_warp_constraint_type() == 0;
}

// One row per list entry, empty entries included with strength 0, so row k matches region index k.
VArray VWarpConstraintManager::inq_constraints_overall_strength() const
{
    const RegionList& regions = container->inq_constraints();
    VArray s(static_cast<unsigned int>(regions.size()), 1);
    for (size_t k = 0; k < regions.size(); ++k)
        s.inq_data_ptr()[k] = regions[k] ? regions[k]->inq_overall_constraint_strength() : 0.0;
    return s;
}

std::shared_ptr<VConstrainedWarpRegionBase> VWarpConstraintManager::create_merged_constraint(const VArray& indices) const
{
    const RegionList& regions = container->inq_constraints();
    RegionList chosen;
    for (unsigned int i = 0; i < indices.inq_no_elements(); ++i) {
        const double v = indices.inq_data_ptr()[i];
        // Indices arrive as doubles and must be whole numbers within the list. The negated
        // comparison also catches NaN, which would pass a plain v < 0 test. With three regions 2
        // is accepted, while 3, -1 and 1.5 each end the call with null and no partial merge.
        if (!(v >= 0.0) || v >= static_cast<double>(regions.size()) || v != std::floor(v)) {
            VWarn("VWarpConstraintManager::create_merged_constraint -- region index %g is out of range\n", v);
            return nullptr;
        }
        chosen.push_back(regions[static_cast<size_t>(v)]);
    }
    return VConstrainedWarpRegionBase::merge_constraints(chosen);
}

void VWarpConstraintManager::calculate_nonlinear_constraint_transformation_at_mesh_index(int vertex, int region,
                                                                                         VArray* matrix,
                                                                                         VArray* translation) const
{
    if (!valid_index(region, "calculate_nonlinear_constraint_transformation_at_mesh_index"))
        return;
    const auto* nl = dynamic_cast<const VConstrainedWarpRegionNonLinear*>(
        container->inq_constraints()[static_cast<size_t>(region)].get());
    // Both outputs stay untouched for a bad index, for a region of another class and for one that
    // currently reports itself linear, so the caller should set them beforehand. Just the bad
    // index warns.
    if (!nl || nl->inq_is_linear())
        return;
    nl->calculate_constrained_transformation_at_mesh_index(vertex, matrix, translation);
}

// --- Solver ------------------------------------------------------------------------

void VWarpConstraintManager::solve_constrained_mesh_points(const VPoint2DVec& input_cps, const VPoint2DVec& output_cps,
                                                           const VPoint2DVec& input_mesh, VPoint2DVec& output_mesh)
{
    solver->solve_constrained_mesh_points(input_cps, output_cps, input_mesh, output_mesh);
}

const VArray& VWarpConstraintManager::inq_mesh_vertex_to_cp_weights(const VPoint2DVec& cps, const VPoint2DVec& mesh,
                                                                    bool extended)
{
    return solver->inq_mesh_vertex_to_cp_weights(cps, mesh, extended);
}

const VArray& VWarpConstraintManager::inq_unconstrained_mesh_vertex_mask(const VPoint2DVec& mesh)
{
    return solver->inq_unconstrained_mesh_vertex_mask(mesh);
}

// No mesh is passed, so the answer rests on what the solver already holds for the vertices; the
// same goes for inq_constraint_index_at_vertex.
double VWarpConstraintManager::inq_constraint_strength_at_vertex(int vertex) const
{
    return solver->inq_constraint_strength_at_vertex(vertex);
}

int VWarpConstraintManager::inq_constraint_index_at_vertex(int vertex) const
{
    return solver->inq_constraint_index_at_vertex(vertex);
}

const VArray& VWarpConstraintManager::inq_constraint_index_map()
{
    return solver->inq_constraint_index_map();
}

// The shared pointer keeps the map alive for its holder even if the solver later replaces its own.
std::shared_ptr<const VArray> VWarpConstraintManager::inq_shared_constraint_index_map()
{
    return solver->inq_shared_constraint_index_map();
}

VArray VWarpConstraintManager::calculate_weight(const VArray& distances) const
{
    return solver->calculate_weight(distances);
}

// Works in place: the n distances are overwritten by their weights.
void VWarpConstraintManager::calculate_weight(double* distances, long long n) const
{
    solver->calculate_weight(distances, n);
}

// Region weights use the same weight function as the control points, applied to the distances from
// each vertex to the regions.
VArray VWarpConstraintManager::inq_mesh_vertex_to_constraint_weight(const VPoint2DVec& mesh)
{
    return solver->calculate_weight(solver->inq_mesh_vertex_to_constraint_distance(mesh));
}

// This and the next three calls reach the solver alone; the region list is not altered by them.
void VWarpConstraintManager::input_control_points_changed()
{
    solver->input_control_points_changed();
}

void VWarpConstraintManager::input_mesh_points_changed()
{
    solver->input_mesh_points_changed();
}

void VWarpConstraintManager::linear_regions_changed()
{
    solver->linear_regions_changed();
}

void VWarpConstraintManager::nonlinear_regions_changed()
{
    solver->nonlinear_regions_changed();
}

// --- Persistence -------------------------------------------------------------------

bool VWarpConstraintManager::write(VFile* file) const
{
    // The order is the region count, the regions, then the function, its parameter, the cut-off,
    // the path flag and a reserved zero; read depends on it. An empty list entry makes the write
    // fail, and whatever was written before a failure stays in the file.
    if (!file)
        return false;
    const RegionList& regions = container->inq_constraints();
    if (!file->write(static_cast<int>(regions.size())))
        return false;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions)
        if (!r || !r->write(file))
            return false;
    return file->write(static_cast<int>(weight_function)) && file->write(weight_function_parameter)
           && file->write(weight_cut_off_distance) && file->write(linear_region_path_flag) && file->write(0.0);
}

bool VWarpConstraintManager::read(VFile* file)
{
    // The solver is replaced before anything is read, so even a failed read leaves no results
    // computed from the former regions.
    solver = std::make_unique<VWarpConstraintManagerSolver>(this);
    if (!file) {
        VWarn("VWarpConstraintManager::read -- no file\n");
        return false;
    }
    if (!container->read(file))
        return false;
    // The values go into locals first and reach the members after all checks pass. A failure here
    // therefore keeps the former weight settings, although the regions have already been read by
    // then.
    int function = static_cast<int>(weight_function);
    double a = weight_function_parameter, cut_off = weight_cut_off_distance, reserved = 0.0;
    bool path = linear_region_path_flag;
    const bool ok = file->read(&function) && file->read(&a) && file->read(&cut_off) && file->read(&path)
                    && file->read(&reserved);
    if (!ok) {
        VWarn("VWarpConstraintManager::read -- the weight settings are incomplete\n");
        return false;
    }
    if (!usable_parameter(a) || !usable_cut_off(cut_off)) {
        VWarn("VWarpConstraintManager::read -- the weight settings are not valid\n");
        return false;
    }
    weight_function = static_cast<CONSTRAINED_MLS_WEIGHT_FUNCTIONS>(function);
    weight_function_parameter = a;
    weight_cut_off_distance = cut_off;
    linear_region_path_flag = path;
    return true;
}

void VWarpConstraintManager::write_to_stream(ZWStream& stream) const
{
    // The settings are narrowed to float, so a value such as 0.1 comes back as about 0.1000000015.
    stream.put(static_cast<float>(max_cp_to_constraint_weight));
    stream.put(static_cast<int>(weight_function));
    stream.put(static_cast<float>(weight_function_parameter));
    stream.put(static_cast<float>(weight_function_scale));
    stream.put(static_cast<float>(weight_cut_off_distance));
    stream.put(linear_region_path_flag);
    const RegionList& regions = container->inq_constraints();
    // Empty entries are left out, and the count must agree with the records that follow: a list of
    // three with one empty entry writes 2 and then two regions.
    unsigned int n = 0;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions)
        n += r ? 1u : 0u;
    stream.put(n);
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions)
        if (r)
            r->write_to_stream(stream);
}

bool VWarpConstraintManager::read_from_stream(ZRStream& stream, const VPoint2DVec& mesh_points, unsigned short version)
{
    // Refused before anything is taken from the stream, with the manager unchanged.
    if (version > STREAM_VERSION) {
        VWarn("VWarpConstraintManager::read_from_stream -- record version 0x%x is not known\n",
              static_cast<unsigned int>(version));
        return false;
    }
    const bool old_layout = version <= VConstrainedWarpRegionBase::STREAM_VERSION_2101;
    float f0 = 0.0f, max_weight = 0.0f, f2 = 0.0f, f3 = 0.0f, f4 = 0.0f;
    // The old layout starts with five floats, of which the second is the weight cap; the newer one
    // has the cap alone. The && chain fixes the reading order and stops at the first failure.
    bool ok = old_layout ? stream.get(&f0) && stream.get(&max_weight) && stream.get(&f2) && stream.get(&f3)
                               && stream.get(&f4)
                         : stream.get(&max_weight);
    int function = 0;
    float a = 0.0f, s = 0.0f, cut_off = 0.0f;
    bool path = false;
    ok = ok && stream.get(&function) && stream.get(&a) && stream.get(&s) && stream.get(&cut_off) && stream.get(&path);
    if (!ok) {
        VWarn("VWarpConstraintManager::read_from_stream -- the weight settings are incomplete\n");
        return false;
    }
    // All values are checked before the first member is set, so a bad record leaves the settings
    // as they were. The four extra floats are checked for the old layout alone, as the newer one
    // does not read them.
    if (!usable_positive(max_weight) || !usable_parameter(a) || !usable_positive(s) || !usable_cut_off(cut_off)
        || (old_layout && !(std::isfinite(f0) && std::isfinite(f2) && std::isfinite(f3) && std::isfinite(f4)))) {
        VWarn("VWarpConstraintManager::read_from_stream -- the weight settings are not valid\n");
        return false;
    }
    max_cp_to_constraint_weight = max_weight;
    weight_function = static_cast<CONSTRAINED_MLS_WEIGHT_FUNCTIONS>(function);
    weight_function_parameter = a;
    weight_function_scale = s;
    weight_cut_off_distance = cut_off;
    linear_region_path_flag = path;
    // Weights made with the former settings are dropped before the regions are read, whether or
    // not that reading succeeds. If it fails, the new settings stay in place and the result is
    // false.
    solver->reset_mesh_to_cp_weights();
    ok = container->read_from_stream(stream, mesh_points, version);
    if (old_layout) {
        // The former global region parameters.
        for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : container->inq_constraints()) {
            if (!r)
                continue;
            // Old records kept spacing and stickiness once for all regions, so they are spread
            // over the regions here: a border region (type 2) takes f2 and f3, every other region
            // f0 and f4. This must follow the container's reading, which supplies the regions.
            const bool border = r->inq_warp_constraint_type() == 2;
            r->set_control_spacing(border ? f2 : f0);
            r->set_stickiness_factor(border ? f3 : f4);
        }
    }
    return ok;
}

}  // namespace HLXVisionLib
