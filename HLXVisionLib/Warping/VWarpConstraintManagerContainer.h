// VWarpConstraintManagerContainer: the ordered list of constraint regions
// of one warp constraint manager and every structural change of it. A
// region's index in the list is its identity everywhere (index maps, index
// lists, stored forms, the editing interface). After a change the manager
// is told which kind of region changed (linear for type 0, non-linear for
// the others) so that the solver drops only the tables depending on it.
//
// Index lists are k x 1 columns of indices in ascending order (0 rows when
// nothing matches). Indices outside the list warn and change nothing.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>
#include <vector>

class ZRStream;

namespace HLXVisionLib {

class VFile;
class VWarpConstraintManager;

class VWarpConstraintManagerContainer
{
public:
    using RegionList = std::vector<std::shared_ptr<VConstrainedWarpRegionBase>>;

    // Regions closer than this touch and merge.
    static constexpr double TOUCHING_DISTANCE = 1.4142135623730951;

    explicit VWarpConstraintManagerContainer(VWarpConstraintManager* manager);
    // Clones of the other's regions, owned by manager.
    VWarpConstraintManagerContainer(const VWarpConstraintManagerContainer& other, VWarpConstraintManager* manager);
    VWarpConstraintManagerContainer(const VWarpConstraintManagerContainer&) = delete;
    // Clones of the other's regions; the owning manager stays.
    VWarpConstraintManagerContainer& operator=(const VWarpConstraintManagerContainer& other);

    const RegionList& inq_constraints() const { return regions; }
    int inq_no_constraints() const { return static_cast<int>(regions.size()); }

    void add_new_constraint(std::shared_ptr<VConstrainedWarpRegionBase> region);
    void add_new_constraint_to_front(std::shared_ptr<VConstrainedWarpRegionBase> region);
    // Before index, 0 <= index <= count.
    void insert_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region);
    // Beyond the list the region is appended with a warning; no
    // notification (the caller sends it).
    void replace_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region);
    void remove_constraint(int index);
    void remove_all_constraints();
    void remove_all_automatic_constraints();
    // Appends a border region when there is none; the non-linear
    // notification always.
    void add_border_constraint(int width, int height, const VPoint2DVec& mesh_points);
    int inq_border_constraint_index() const;
    void remove_border_constraint();

    // Every group of mergable regions linked by distances below sqrt(2)
    // becomes one region appended after the others.
    void merge_overlapping_constraints();
    // Depth-first flood from region i over the distance table.
    void add_nearby_constraints(int i, const VArray& distances, RegionList* group, VArray* visited) const;
    // The listed regions (matched by identity) replaced by their merge.
    void merge_constraints(const RegionList& group);

    VArray inq_linear_constraint_indices() const;
    VArray inq_nonlinear_constraint_indices() const;
    VArray inq_unmergable_constraint_indices() const;
    VArray inq_automatic_constraint_indices() const;
    VPoint2DVec inq_linear_constraint_translations() const;
    std::vector<VArray> inq_linear_transformation_matrices() const;
    VPoint2DVec inq_vector_constraint_global_translations() const;

    // The older file form: the count, then the region records. A border
    // record is read past and its region dropped. False (with a warning) at
    // the first damaged or unknown record; the regions before it stay.
    bool read(VFile* file);
    // The project stream form: the count, then the region records of the
    // version. False (with a warning) at the first damaged record, an
    // unknown tag among them; the regions before it stay.
    bool read_from_stream(ZRStream& stream, const VPoint2DVec& mesh_points, unsigned short version);

private:
    void notify_by_kind(const VConstrainedWarpRegionBase& region);
    void notify_removed(bool any_linear, bool any_nonlinear, bool was_empty);
    void notify_all();
    template <typename Predicate>
    VArray indices_where(Predicate keep) const;

    VWarpConstraintManager* manager;
    RegionList regions;
};

}  // namespace HLXVisionLib
