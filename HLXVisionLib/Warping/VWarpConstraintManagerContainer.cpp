/*
 * Keeps the ordered list of warp regions and tells the manager which kind of region changed, so
 * that the manager can pass it on to the solver. Adding and removing work on the list first and
 * notify afterwards, with linear and non-linear regions reported separately. Merging measures
 * distances between regions, gathers touching ones into groups, has the manager build one region
 * per group, and then swaps it in through the ordinary removal path. The two readers refill the
 * list from a stored form and report both kinds once at the end. Positions in the list serve as
 * region indices, so an insertion or removal shifts the indices behind it.
 */
#include "HLXVisionLib/Warping/VWarpConstraintManagerContainer.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "ZLibrary/Core/ZRStream.h"

#include <algorithm>

namespace HLXVisionLib {

namespace {

// The fewest bytes a stored region record can take: a stream record's tag,
// line count, flags, strength, size and kind value; a file record's kind
// word, flags, line count, strength and size.
const long long kMinStreamRegionBytes = 27;
// Both minimums serve to refuse an impossible region count before the loop starts. They must stay
// at or below the smallest real record, or short but valid data would be refused.
const long long kMinFileRegionBytes = 30;

// Type 0 counts as linear; vector regions (1) and border regions (2) fall to the non-linear side.
// inq_nonlinear_constraint_indices asks inq_is_linear instead, so a region class has to answer
// both calls consistently.
bool is_linear_kind(const VConstrainedWarpRegionBase& r)
{
    return r.inq_warp_constraint_type() == 0;
}

}  // namespace

// The manager pointer is a plain back reference and may be null; each use tests it, and without a
// manager the list still works but nothing is notified or merged.
VWarpConstraintManagerContainer::VWarpConstraintManagerContainer(VWarpConstraintManager* m) : manager(m) {}

// Takes the regions from the other container but the manager from the argument, so that a copied
// manager's container reports to the copy and not to the source.
VWarpConstraintManagerContainer::VWarpConstraintManagerContainer(const VWarpConstraintManagerContainer& other,
                                                                 VWarpConstraintManager* m)
    : manager(m)
{
    *this = other;
}

// Deep copy: each region is cloned, so later edits on one side do not reach the other. The manager
// pointer stays as it was and no notification is sent, which leaves telling the solver to the
// caller.
VWarpConstraintManagerContainer& VWarpConstraintManagerContainer::operator=(const VWarpConstraintManagerContainer& other)
{
    if (this == &other)
        return *this;
    // The clones are gathered aside first, so the old list survives if cloning throws. A region
    // whose clone comes back empty is dropped, and those behind it move up by one.
    RegionList copies;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : other.regions)
        if (r)
            if (std::shared_ptr<VConstrainedWarpRegionBase> c = r->clone())
                copies.push_back(std::move(c));
    regions = std::move(copies);
    return *this;
}

void VWarpConstraintManagerContainer::notify_by_kind(const VConstrainedWarpRegionBase& region)
{
    if (!manager)
        return;
    if (is_linear_kind(region))
        manager->linear_regions_changed();
    else
        manager->nonlinear_regions_changed();
}

// The third flag means that the call had nothing to remove. The non-linear notification goes out
// even then, so a call without effect on the list still reports a change.
void VWarpConstraintManagerContainer::notify_removed(bool any_linear, bool any_nonlinear, bool was_empty)
{
    if (!manager)
        return;
    if (any_linear)
        manager->linear_regions_changed();
    if (any_nonlinear || was_empty)
        manager->nonlinear_regions_changed();
}

void VWarpConstraintManagerContainer::notify_all()
{
    if (!manager)
        return;
    manager->linear_regions_changed();
    manager->nonlinear_regions_changed();
}

void VWarpConstraintManagerContainer::add_new_constraint(std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    // The loops in this file dereference list entries without a test, so an empty pointer has to
    // be stopped here.
    if (!region) {
        VWarn("VWarpConstraintManagerContainer::add_new_constraint -- no region\n");
        return;
    }
    // The pointer is copied in, not moved, because the notification below still needs the region.
    regions.push_back(region);
    notify_by_kind(*region);
}

void VWarpConstraintManagerContainer::add_new_constraint_to_front(std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    if (!region) {
        VWarn("VWarpConstraintManagerContainer::add_new_constraint_to_front -- no region\n");
        return;
    }
    regions.insert(regions.begin(), region);
    notify_by_kind(*region);
}

void VWarpConstraintManagerContainer::insert_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    if (!region) {
        VWarn("VWarpConstraintManagerContainer::insert_constraint -- no region\n");
        return;
    }
    // An index equal to the count is accepted and appends: with 3 regions, 0 to 3 are valid.
    if (index < 0 || index > inq_no_constraints()) {
        VWarn("VWarpConstraintManagerContainer::insert_constraint -- index %d is out of range\n", index);
        return;
    }
    regions.insert(regions.begin() + index, region);
    notify_by_kind(*region);
}

void VWarpConstraintManagerContainer::replace_constraint(int index, std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    if (!region) {
        VWarn("VWarpConstraintManagerContainer::replace_constraint -- no region\n");
        return;
    }
    if (index < 0) {
        VWarn("VWarpConstraintManagerContainer::replace_constraint -- index %d is out of range\n", index);
        return;
    }
    if (index < inq_no_constraints()) {
        regions[static_cast<size_t>(index)] = region;
        return;
    }
    regions.push_back(region);
    VWarn("VWarpConstraintManagerContainer::replace_constraint: index exceeds size of vector");
}

void VWarpConstraintManagerContainer::remove_constraint(int index)
{
    if (index < 0 || index >= inq_no_constraints()) {
        VWarn("VWarpConstraintManagerContainer::remove_constraint -- index %d is out of range\n", index);
        return;
    }
    // This extra reference keeps the region alive past the erase, since its kind is read
    // afterwards for the notification.
    const std::shared_ptr<VConstrainedWarpRegionBase> removed = regions[static_cast<size_t>(index)];
    regions.erase(regions.begin() + index);
    notify_by_kind(*removed);
}

void VWarpConstraintManagerContainer::remove_all_constraints()
{
    bool any_linear = false, any_nonlinear = false;
    // The kinds must be collected before the list is cleared. The conditional picks which of the
    // two flags receives the value true.
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions)
        (is_linear_kind(*r) ? any_linear : any_nonlinear) = true;
    const bool was_empty = regions.empty();
    regions.clear();
    notify_removed(any_linear, any_nonlinear, was_empty);
}

// Keeps the regions with the manual flag in their old order and drops the rest. The kept ones are
// the same objects, not clones, but their indices can change.
void VWarpConstraintManagerContainer::remove_all_automatic_constraints()
{
    bool any_linear = false, any_nonlinear = false;
    RegionList kept;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions) {
        if (r->inq_manual_constraint_flag())
            kept.push_back(r);
        else
            (is_linear_kind(*r) ? any_linear : any_nonlinear) = true;
    }
    const bool none_removed = kept.size() == regions.size();
    regions = std::move(kept);
    notify_removed(any_linear, any_nonlinear, none_removed);
}

// At most one border region is added this way: if one is already in the list it stays as it is,
// and the size and mesh given here are ignored. The non-linear notification is sent in each case,
// even when the size is refused.
void VWarpConstraintManagerContainer::add_border_constraint(int width, int height, const VPoint2DVec& mesh_points)
{
    if (inq_border_constraint_index() < 0) {
        if (width < 0 || height < 0) {
            VWarn("VWarpConstraintManagerContainer::add_border_constraint -- image size %d x %d is not valid\n", width,
                  height);
        } else {
            regions.push_back(std::make_shared<VConstrainedWarpRegionBorders>(width, height, mesh_points));
        }
    }
    if (manager)
        manager->nonlinear_regions_changed();
}

// Returns the position of the first region of type 2, or -1 when there is none; adding and
// removing the border both rely on that -1.
int VWarpConstraintManagerContainer::inq_border_constraint_index() const
{
    for (size_t k = 0; k < regions.size(); ++k)
        if (regions[k]->inq_warp_constraint_type() == 2)
            return static_cast<int>(k);
    return -1;
}

void VWarpConstraintManagerContainer::remove_border_constraint()
{
    const int k = inq_border_constraint_index();
    if (k >= 0)
        regions.erase(regions.begin() + k);
    if (manager)
        manager->nonlinear_regions_changed();
}

// --- Merging -----------------------------------------------------------------------

void VWarpConstraintManagerContainer::merge_overlapping_constraints()
{
    const unsigned int n = static_cast<unsigned int>(regions.size());
    if (n < 2)
        return;
    // The fallbacks equal the manager's own initial settings. They matter only for the distances,
    // because merge_constraints does nothing without a manager.
    const double a = manager ? manager->inq_weight_function_parameter() : 1.0;
    const double max_weight = manager ? manager->inq_max_cp_to_constraint_weight() : 10.0;
    VArray D(n, n);
    double* d = D.inq_data_ptr();
    // Each pair is measured once, by the region with the lower index, and mirrored, so 4 regions
    // need 6 measurements. The diagonal is not written; the search skips it.
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i + 1; j < n; ++j) {
            VConstrainedWarpRegionMetricCalculator* calc = regions[i]->inq_metric_calculator();
            const double v = calc ? calc->calculate_distance(regions[j], a, max_weight)
                                  : VConstrainedWarpRegionMetricCalculator::MAX_REGION_DISTANCE;
            d[static_cast<size_t>(i) * n + j] = d[static_cast<size_t>(j) * n + i] = v;
        }
    // One visited table is shared by all searches, so a region lands in at most one group. A
    // region already taken yields an empty group here, and one without touching neighbours a group
    // of one; neither is merged.
    VArray visited(1, n);
    std::vector<RegionList> groups;
    for (unsigned int i = 0; i < n; ++i) {
        RegionList group;
        add_nearby_constraints(static_cast<int>(i), D, &group, &visited);
        if (group.size() > 1)
            groups.push_back(std::move(group));
    }
    // Groups hold pointers and not indices because each merge removes entries and appends one,
    // which would make indices noted earlier point at other regions.
    for (const RegionList& group : groups)
        merge_constraints(group);
}

// Collects everything reachable from region i over touching pairs, not just its direct neighbours.
// If 0 touches 1 and 1 touches 2, starting at 0 gives {0, 1, 2} even when 0 and 2 are far apart.
// Invalid arguments or tables that are too small leave the group unchanged.
void VWarpConstraintManagerContainer::add_nearby_constraints(int i, const VArray& distances, RegionList* group,
                                                             VArray* visited) const
{
    const unsigned int n = static_cast<unsigned int>(regions.size());
    if (!group || !visited || i < 0 || static_cast<unsigned int>(i) >= n || visited->inq_no_elements() < n
        || distances.inq_no_rows() < n || distances.inq_no_cols() < n)
        return;
    // An explicit stack in place of recursion: long chains of touching
    // regions must not run out of call stack.
    std::vector<int> stack{i};
    while (!stack.empty()) {
        const int k = stack.back();
        stack.pop_back();
        double& seen = visited->inq_data_ptr()[k];
        // A region can be pushed by several neighbours before its turn comes, so the visited test
        // is repeated here. A region that may not be merged is passed over before its row is read,
        // so it cannot link two others: if 1 is not mergable, 0 and 2 join only by touching each
        // other.
        if (seen != 0.0 || !regions[static_cast<size_t>(k)]->inq_mergable_flag())
            continue;
        seen = 1.0;
        group->push_back(regions[static_cast<size_t>(k)]);
        const double* row = distances.inq_data_ptr(static_cast<unsigned int>(k), 0);
        // Pushed in reverse so that they are taken in index order.
        for (int j = static_cast<int>(n) - 1; j >= 0; --j)
            if (j != k && row[j] < TOUCHING_DISTANCE && visited->inq_data_ptr()[j] == 0.0)
                stack.push_back(j);
    }
}

void VWarpConstraintManagerContainer::merge_constraints(const RegionList& group)
{
    // Pointers are turned into current list positions; a group member that is no longer in the
    // list is left out.
    std::vector<double> found;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : group)
        for (size_t k = 0; k < regions.size(); ++k)
            if (regions[k] == r) {
                found.push_back(static_cast<double>(k));
                break;
            }
    if (found.empty() || !manager)
        return;
    const VArray indices(found.data(), static_cast<unsigned int>(found.size()));
    // The merged region is built while the indices still match the list and the sources are still
    // in it. If nothing comes back, the list is untouched.
    std::shared_ptr<VConstrainedWarpRegionBase> merged = manager->create_merged_constraint(indices);
    if (!merged)
        return;
    // Removal runs from the highest index down so that the remaining ones stay right: for {1, 3},
    // taking out 1 first would move region 3 to position 2. Duplicates are dropped, or a second
    // removal would hit a neighbour.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        remove_constraint(static_cast<int>(*it));
    // The result goes to the end and not to the place of its sources: merging B and D in A, B, C,
    // D gives A, C, BD.
    regions.push_back(merged);
    notify_by_kind(*merged);
}

// --- Index lists -------------------------------------------------------------------

template <typename Predicate>
VArray VWarpConstraintManagerContainer::indices_where(Predicate keep) const
{
    // Positions are stored as doubles because the result is a VArray. They hold only until the
    // list next changes.
    std::vector<double> found;
    for (size_t k = 0; k < regions.size(); ++k)
        if (keep(*regions[k]))
            found.push_back(static_cast<double>(k));
    // An empty result keeps its one-column shape with 0 rows, and the data pointer of an empty
    // vector, which may be null, is not passed on.
    if (found.empty())
        return VArray(0u, 1u);
    return VArray(found.data(), static_cast<unsigned int>(found.size()));
}

VArray VWarpConstraintManagerContainer::inq_linear_constraint_indices() const
{
    return indices_where([](const VConstrainedWarpRegionBase& r) { return r.inq_warp_constraint_type() == 0; });
}

VArray VWarpConstraintManagerContainer::inq_nonlinear_constraint_indices() const
{
    return indices_where([](const VConstrainedWarpRegionBase& r) { return !r.inq_is_linear(); });
}

VArray VWarpConstraintManagerContainer::inq_unmergable_constraint_indices() const
{
    return indices_where([](const VConstrainedWarpRegionBase& r) { return !r.inq_mergable_flag(); });
}

VArray VWarpConstraintManagerContainer::inq_automatic_constraint_indices() const
{
    return indices_where([](const VConstrainedWarpRegionBase& r) { return !r.inq_manual_constraint_flag(); });
}

// Follows list order, so entry k belongs to entry k of inq_linear_constraint_indices as long as
// each type 0 region really is a VConstrainedWarpRegionLinear; one that is not would be skipped
// here but counted there.
VPoint2DVec VWarpConstraintManagerContainer::inq_linear_constraint_translations() const
{
    VPoint2DVec out;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions)
        if (r->inq_warp_constraint_type() == 0)
            if (const auto* linear = dynamic_cast<const VConstrainedWarpRegionLinear*>(r.get()))
                out.push_back(linear->inq_translation());
    return out;
}

std::vector<VArray> VWarpConstraintManagerContainer::inq_linear_transformation_matrices() const
{
    std::vector<VArray> out;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions)
        if (r->inq_warp_constraint_type() == 0)
            if (const auto* linear = dynamic_cast<const VConstrainedWarpRegionLinear*>(r.get()))
                out.push_back(linear->inq_M());
    return out;
}

VPoint2DVec VWarpConstraintManagerContainer::inq_vector_constraint_global_translations() const
{
    VPoint2DVec out;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& r : regions)
        if (r->inq_warp_constraint_type() == 1)
            if (const auto* vector = dynamic_cast<const VConstrainedWarpRegionVector*>(r.get()))
                out.push_back(vector->inq_global_translation());
    return out;
}

// --- Stored forms ------------------------------------------------------------------

bool VWarpConstraintManagerContainer::read(VFile* file)
{
    // The old regions are gone from here on, whatever the file holds, which is why the failure
    // path below also notifies.
    regions.clear();
    int n = 0;
    bool ok = file && file->read(&n);
    // The test of ok has to come first: it also covers a null file, which the last condition would
    // dereference.
    if (!ok || n < 0 || static_cast<unsigned int>(n) > VWarpConstraintManager::MAX_STORED_REGIONS
        || !file->inq_count_fits(n, kMinFileRegionBytes)) {
        VWarn("VWarpConstraintManagerContainer::read -- the region count is not valid\n");
        notify_all();
        return false;
    }
    for (int i = 0; i < n && ok; ++i) {
        // The kind word is only peeked at. The position is put back because the region's own
        // reader starts from the beginning of its record.
        const long start = file->inq_pos();
        VString word;
        const bool have_word = file->read(&word);
        file->seek(start);
        if (!have_word) {
            VWarn("VWarpConstraintManagerContainer::read -- region %d of %d is missing\n", i, n);
            ok = false;
        } else if (word == VString("LINEAR") || word == VString("VECTOR")) {
            std::shared_ptr<VConstrainedWarpRegionBase> r = VConstrainedWarpRegionBase::read_constraint(file);
            if (r) {
                regions.push_back(std::move(r));
            } else {
                VWarn("VWarpConstraintManagerContainer::read -- region %d could not be read\n", i);
                ok = false;
            }
        } else if (word == VString("Borders")) {
            // The border region is made again from the mesh by its owner:
            // its record is read past so that what follows it is not lost.
            VConstrainedWarpRegionBorders skipped(0, 0, VPoint2DVec());
            // The skipped record still counts towards n, so a successful read can leave fewer
            // regions than the count says: 3 records with one border give 2 regions.
            if (!skipped.read(file)) {
                VWarn("VWarpConstraintManagerContainer::read -- the border record %d could not be read\n", i);
                ok = false;
            }
        } else {
            VWarn("VWarpConstraintManagerContainer::read -- region %d has an unknown kind\n", i);
            ok = false;
        }
    }
    notify_all();
    return ok;
}

bool VWarpConstraintManagerContainer::read_from_stream(ZRStream& stream, const VPoint2DVec& mesh_points,
                                                       unsigned short version)
{
    unsigned int n = 0;
    // Unlike the file reader, a missing count returns before the list is cleared, so the old
    // regions stay and no notification is needed.
    if (!stream.get(&n)) {
        VWarn("VWarpConstraintManagerContainer::read_from_stream -- the region count is missing\n");
        return false;
    }
    regions.clear();
    // A negative value means that the remaining size is not known, and then only the fixed maximum
    // applies. Otherwise 10 regions need at least 270 bytes, and a stream with 200 left is
    // refused. The product is formed in long long so that a huge count cannot wrap around.
    const long long left = stream.inq_known_nbytes_left();
    if (n > VWarpConstraintManager::MAX_STORED_REGIONS
        || (left >= 0 && static_cast<long long>(n) * kMinStreamRegionBytes > left)) {
        VWarn("VWarpConstraintManagerContainer::read_from_stream -- region count %u is not valid\n", n);
        notify_all();
        return false;
    }
    bool ok = true;
    for (unsigned int i = 0; i < n; ++i) {
        std::shared_ptr<VConstrainedWarpRegionBase> r =
            VConstrainedWarpRegionBase::create_constraint_from_stream(stream, mesh_points, version);
        if (!r) {
            VWarn("VWarpConstraintManagerContainer::read_from_stream -- region %u of %u could not be read\n", i, n);
            ok = false;
            // Nothing here can find the start of the next record after a failed one, so reading
            // stops. The regions already read stay in the list, and the notification below covers
            // them.
            break;
        }
        regions.push_back(std::move(r));
    }
    notify_all();
    return ok;
}

}  // namespace HLXVisionLib
