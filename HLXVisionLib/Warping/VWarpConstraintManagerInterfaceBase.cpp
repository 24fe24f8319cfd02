/*
 * Edits the constraint regions of a warp constraint manager by index and maintains
 * mesh_line_segments, one flat list of the regions' traced contour lines. The manager is fetched
 * anew in each method and may be null, so it is tested before a region is touched. An edit changes
 * the manager's list or a region, then raises hooks such as constraint_map_modified,
 * constraints_changed and mesh_line_segments_changed. Masks, contours and points are reduced step
 * by step to a linear region, which the region form of add_constraint appends. When a region is
 * removed its lines go first, because they are read from the region itself.
 */
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintParameterInterface.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace HLXVisionLib {

namespace {

const char* const kClass = "VWarpConstraintManagerInterfaceBase";

}  // namespace

// An editor starts with a parameter interface of its own, and set_parameter_interface refuses
// null, so neither of the two leaves the pointer empty.
VWarpConstraintManagerInterfaceBase::VWarpConstraintManagerInterfaceBase()
    : parameter_interface(std::make_shared<VWarpConstraintParameterInterface>(this))
{
}

VWarpConstraintManagerInterfaceBase::~VWarpConstraintManagerInterfaceBase()
{
    // The interface is shared and can outlive this editor, so its back pointer must not be left
    // aimed here. It is cleared only while it still names this editor: after a hand-over to
    // another one, clearing it would cut off the new owner.
    if (parameter_interface && parameter_interface->editing == this)
        parameter_interface->editing = nullptr;
}

// The index is not used here. Callers that raise both this hook and constraints_changed, such as
// reprocess_region, therefore cause constraints_changed to run twice with this implementation.
void VWarpConstraintManagerInterfaceBase::constraint_map_modified(int)
{
    constraints_changed();
}

void VWarpConstraintManagerInterfaceBase::set_parameter_interface(
    std::shared_ptr<VWarpConstraintParameterInterface> parameters)
{
    if (!parameters) {
        VWarn("%s::set_parameter_interface -- no parameter interface\n", kClass);
        return;
    }
    // The interface works through the editor it was last given to: an
    // interface handed on from an editor that is being replaced follows.
    parameters->editing = this;
    // The move comes last because it leaves parameters empty, so editing has to be set before it.
    parameter_interface = std::move(parameters);
}

// --- Helpers ---------------------------------------------------------------------------

std::shared_ptr<VWarpConstraintManager> VWarpConstraintManagerInterfaceBase::manager_for(const char* method) const
{
    std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    if (!manager)
        VWarn("%s::%s -- there is no warp constraint manager\n", kClass, method);
    return manager;
}

// The common gate for index-based methods. It fails with a warning under the caller's method name
// when there is no manager, when the index is not in 0..count-1, or when the slot holds a null
// pointer. The manager output is written even on failure, so callers may rely on both outputs only
// after true. The region handed out is the shared one from the list, not a copy.
bool VWarpConstraintManagerInterfaceBase::region_at(int index, const char* method,
                                                    std::shared_ptr<VWarpConstraintManager>* manager,
                                                    RegionPtr* region) const
{
    *manager = manager_for(method);
    if (!*manager)
        return false;
    // This test has to precede the cast to size_t below, which would turn -1 into a huge position.
    // With 3 regions, 0 to 2 pass and 3 is refused.
    if (index < 0 || index >= (*manager)->inq_no_constraints()) {
        VWarn("%s::%s -- constraint index %d outside valid range\n", kClass, method, index);
        return false;
    }
    *region = (*manager)->inq_constraints()[static_cast<size_t>(index)];
    if (!*region) {
        VWarn("%s::%s -- constraint %d is missing\n", kClass, method, index);
        return false;
    }
    return true;
}

// The rectangle stores doubles, and the fraction is cut off: 640.9 gives 640. Negative and NaN
// widths fail the comparisons and give 0, as do widths of 2147483647 or more, since converting a
// double that does not fit an int is undefined.
int VWarpConstraintManagerInterfaceBase::image_width() const
{
    const double w = image_rect.width;
    return w >= 0.0 && w < 2147483647.0 ? static_cast<int>(w) : 0;
}

int VWarpConstraintManagerInterfaceBase::image_height() const
{
    const double h = image_rect.height;
    return h >= 0.0 && h < 2147483647.0 ? static_cast<int>(h) : 0;
}

// Guards the methods that build a mask of the image's size. A width of 0.5 counts as not set,
// because it is the truncated value that is tested.
bool VWarpConstraintManagerInterfaceBase::image_rect_usable(const char* method) const
{
    if (image_width() > 0 && image_height() > 0)
        return true;
    VWarn("%s::%s -- the image rectangle is not set\n", kClass, method);
    return false;
}

// --- Queries -------------------------------------------------------------------------------

int VWarpConstraintManagerInterfaceBase::inq_no_constraints() const
{
    // Goes to the manager directly rather than through manager_for, so having no manager is an
    // ordinary answer of 0 and gives no warning here.
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    return manager ? manager->inq_no_constraints() : 0;
}

// Returns the region the manager itself holds. Whoever changes it directly bypasses the
// notifications, which constraint_changed can then send for that index.
VWarpConstraintManagerInterfaceBase::RegionPtr VWarpConstraintManagerInterfaceBase::inq_constraint(int index) const
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    return region_at(index, "inq_constraint", &manager, &region) ? region : nullptr;
}

// The clone is detached from the list: changing it has no effect on the manager until it is put
// back, for instance with set_constraint.
VWarpConstraintManagerInterfaceBase::RegionPtr VWarpConstraintManagerInterfaceBase::inq_constraint_copy(int index) const
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    return region_at(index, "inq_constraint_copy", &manager, &region) ? region->clone() : nullptr;
}

// Null slots and regions of type 2 are left out, so a position in the result is not a constraint
// index. For types 0, 2, 1 the result has two entries, and its entry 1 is the region with index 2.
std::vector<VWarpConstraintManagerInterfaceBase::RegionPtr> VWarpConstraintManagerInterfaceBase::inq_all_constraints()
    const
{
    std::vector<RegionPtr> out;
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    if (!manager)
        return out;
    for (const RegionPtr& r : manager->inq_constraints())
        if (r && r->inq_warp_constraint_type() != 2)
            out.push_back(r);
    return out;
}

VString VWarpConstraintManagerInterfaceBase::inq_constraint_transformation_type(int index) const
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    return region_at(index, "inq_constraint_transformation_type", &manager, &region) ? region->inq_transformation_type()
                                                                                      : VString();
}

VStringVector VWarpConstraintManagerInterfaceBase::inq_all_constraint_transformation_types()
{
    return VConstrainedWarpRegionBase::inq_all_constraint_transformation_types();
}

VCharCompressedArray VWarpConstraintManagerInterfaceBase::inq_constraint_brush_map(int index) const
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "inq_constraint_brush_map", &manager, &region))
        return VCharCompressedArray();
    return region->inq_char_compressed_brush_constraint_map();
}

VLineSegment2DVec VWarpConstraintManagerInterfaceBase::inq_constraint_lines(int index) const
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "inq_constraint_lines", &manager, &region))
        return VLineSegment2DVec();
    return region->inq_constraint_lines();
}

// Answers false without a warning for a missing manager, a bad index or an empty slot, unlike the
// queries that go through region_at.
bool VWarpConstraintManagerInterfaceBase::inq_constraint_mergable(int index) const
{
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    if (!manager || index < 0 || index >= manager->inq_no_constraints())
        return false;
    const RegionPtr& region = manager->inq_constraints()[static_cast<size_t>(index)];
    return region && region->inq_mergable_flag();
}

VArray VWarpConstraintManagerInterfaceBase::inq_constraint_index_map() const
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("inq_constraint_index_map");
    return manager ? manager->inq_constraint_index_map() : VArray();
}

// Passes on the manager's shared pointer instead of an array by value. Without a manager the
// result is null, not an empty array, so callers must test it before use.
std::shared_ptr<const VArray> VWarpConstraintManagerInterfaceBase::inq_shared_constraint_index_map() const
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("inq_constraint_index_map");
    return manager ? manager->inq_shared_constraint_index_map() : nullptr;
}

VArray VWarpConstraintManagerInterfaceBase::inq_unmergable_indices() const
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("inq_unmergable_indices");
    return manager ? manager->inq_unmergable_constraint_indices() : VArray();
}

VArray VWarpConstraintManagerInterfaceBase::inq_automatic_indices() const
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("inq_automatic_indices");
    return manager ? manager->inq_automatic_constraint_indices() : VArray();
}

bool VWarpConstraintManagerInterfaceBase::inq_border_constraint() const
{
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    // A negative index is the manager's answer for having no border region.
    return manager && manager->inq_borders_constraint_index() >= 0;
}

double VWarpConstraintManagerInterfaceBase::inq_constrained_vector_angle(int index) const
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "inq_constrained_vector_angle", &manager, &region))
        return 0.0;
    const auto* vector = dynamic_cast<const VConstrainedWarpRegionVector*>(region.get());
    if (!vector)
        return 0.0;
    const VArray v = vector->inq_constrained_vector();
    if (v.inq_no_elements() != 2)
        return 0.0;
    const double x = v.inq_data_ptr()[0], y = v.inq_data_ptr()[1];
    if (!(std::isfinite(x) && std::isfinite(y)))
        return 0.0;
    // The y component is negated so that angles grow counter-clockwise while y points down;
    // set_constrained_vector_angle negates it the same way. The vector (0, -1) gives atan2(1, 0),
    // which is pi/2.
    const double a = std::atan2(-y, x);
    // atan2 answers -pi for (-1, +0); the dial's range is (-pi, pi].
    return a <= -M_PI ? M_PI : a;
}

// Only builds and returns the merged region. Nothing is added to or removed from the list here,
// and no hook is raised.
VWarpConstraintManagerInterfaceBase::RegionPtr VWarpConstraintManagerInterfaceBase::create_merged_constraint(
    const VArray& indices) const
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("create_merged_constraint");
    return manager ? manager->create_merged_constraint(indices) : nullptr;
}

VWarpConstraintManagerInterfaceBase::RegionPtr VWarpConstraintManagerInterfaceBase::create_merged_constraint(
    const VArray& indices, const VCharCompressedArray& extra) const
{
    RegionPtr merged = create_merged_constraint(indices);
    if (!merged)
        return merged;
    // A region whose patch already holds a brushed map would not take a
    // new one: the extra map joins the patch's brush instead.
    ConstraintCompositePatch* patch = merged->inq_composite_patch();
    // Both conditions must hold for the patch route: the region already has a brushed map, and
    // there is a patch with content to join. In all other cases the extra map is set as the
    // region's brushed map directly.
    if (merged->inq_char_compressed_brush_constraint_map().inq_size() != 0 && patch && !patch->is_empty()) {
        patch->add_brushed_region(extra);
        merged->process_composite_patch(false);
    } else {
        merged->set_brushed_constraint_map(extra, false);
    }
    return merged;
}

// --- Adding, inserting, replacing, removing ---------------------------------------------------

int VWarpConstraintManagerInterfaceBase::add_constraint(RegionPtr region)
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("add_constraint");
    if (!manager)
        return -1;
    if (!region) {
        VWarn("%s::add_constraint -- no region\n", kClass);
        return -1;
    }
    // The hook runs before the list changes, so an override still sees the old set of regions. The
    // mask and contour forms also call it before they end up here, so one added contour raises it
    // three times and an override has to tolerate that.
    process_constraint_added();
    manager->add_new_constraint(std::move(region));
    // The new region is the last one, so its index is the new count minus one: adding to 3 regions
    // gives 3. The index is taken after the append, and the lines are then read through it.
    const int index = manager->inq_no_constraints() - 1;
    constraint_map_modified(index);
    add_constraint_lines(index);
    return index;
}

// Makes a linear region of the image's size with the translation type, gives it the mask and
// passes it on. Returns -1 if there is no manager or the image rectangle is unusable; otherwise
// the new index.
int VWarpConstraintManagerInterfaceBase::add_constraint(const VCharCompressedArray& mask)
{
    if (!manager_for("add_constraint") || !image_rect_usable("add_constraint"))
        return -1;
    process_constraint_added();
    auto region = std::make_shared<VConstrainedWarpRegionLinear>(image_width(), image_height(),
                                                                 CONSTRAINT_LINEAR_TRANSLATION);
    region->set_brushed_constraint_map(mask, true);
    // The conversion to RegionPtr names the overload that takes a region, out of the several forms
    // of add_constraint.
    return add_constraint(RegionPtr(std::move(region)));
}

int VWarpConstraintManagerInterfaceBase::add_constraint(const VImage& mask)
{
    return add_constraint(VCharCompressedArray(mask));
}

int VWarpConstraintManagerInterfaceBase::add_constraint(const VContour& contour)
{
    if (!manager_for("add_constraint") || !image_rect_usable("add_constraint"))
        return -1;
    process_constraint_added();
    const int w = image_width(), h = image_height();
    VImage inside = contour.inq_inside_map_image(h, w, 255);
    // The map is requested as rows by columns, height first. Its size is checked before any pixel
    // is written, because the loops below address the last row and column and need a map of
    // exactly h by w.
    if (inside.inq_no_rows() != static_cast<unsigned int>(h) || inside.inq_no_cols() != static_cast<unsigned int>(w)) {
        VWarn("%s::add_constraint -- the contour's inside map could not be made\n", kClass);
        return -1;
    }
    // User masks never cover the photograph's outermost pixel frame.
    for (int c = 0; c < w; ++c) {
        inside.set(0, static_cast<unsigned int>(c), 0);
        inside.set(static_cast<unsigned int>(h - 1), static_cast<unsigned int>(c), 0);
    }
    // Together with the loop above this clears a frame one pixel wide. A map 4 wide and 3 high
    // keeps only columns 1 and 2 of row 1, and an image of 2 pixels or fewer in either direction
    // keeps nothing.
    for (int r = 0; r < h; ++r) {
        inside.set(static_cast<unsigned int>(r), 0, 0);
        inside.set(static_cast<unsigned int>(r), static_cast<unsigned int>(w - 1), 0);
    }
    return add_constraint(VCharCompressedArray(inside));
}

// Reduces the points to their convex hull and takes the contour route, so the hull's mask also
// loses the outermost pixel frame. Points inside the hull do not affect the result.
int VWarpConstraintManagerInterfaceBase::add_constraint(const VPoint2DVec& points)
{
    VContour hull = points.inq_convex_hull();
    hull.set(hull.inq_points(), true);
    return add_constraint(hull);
}

int VWarpConstraintManagerInterfaceBase::add_constraint(const VContourVec& contours)
{
    if (!manager_for("add_constraint"))
        return -1;
    const VPoint2DVec all = contours.inq_all_points();
    // An empty set, or one with no point inside the image rectangle, is turned down with -1 and no
    // warning. One point inside is enough to go on.
    if (all.inq_no_points() == 0 || image_rect.inq_contains_points(all).inq_sum_all() == 0.0)
        return -1;
    if (!image_rect_usable("add_constraint"))
        return -1;
    const VImage inside = contours.inq_inside_map_image(image_height(), image_width(), 255);
    if (inside.inq_no_rows() != static_cast<unsigned int>(image_height()) ||
        inside.inq_no_cols() != static_cast<unsigned int>(image_width())) {
        VWarn("%s::add_constraint -- the contours' inside map could not be made\n", kClass);
        return -1;
    }
    return add_constraint(VCharCompressedArray(inside));
}

void VWarpConstraintManagerInterfaceBase::insert_constraint(int index, RegionPtr region)
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("insert_constraint");
    if (!manager)
        return;
    if (!region) {
        VWarn("%s::insert_constraint -- no region\n", kClass);
        return;
    }
    // An index equal to the count is valid and appends. With 3 regions, 0 to 3 are accepted;
    // inserting at 1 moves the former regions 1 and 2 to 2 and 3, so indices kept by callers from
    // there on are out of date.
    if (index < 0 || index > manager->inq_no_constraints()) {
        VWarn("%s::insert_constraint -- constraint index %d outside valid range\n", kClass, index);
        return;
    }
    process_constraint_added();
    manager->insert_constraint(index, std::move(region));
    constraint_map_modified(index);
    add_constraint_lines(index);
}

void VWarpConstraintManagerInterfaceBase::set_constraint(int index, RegionPtr region)
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr old;
    if (!region_at(index, "set_constraint", &manager, &old))
        return;
    if (!region) {
        VWarn("%s::set_constraint -- no region\n", kClass);
        return;
    }
    manager->replace_constraint(index, std::move(region));
}

void VWarpConstraintManagerInterfaceBase::remove_constraint(int index)
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "remove_constraint", &manager, &region))
        return;
    // The lines must go before the region: they are looked up through its index, which afterwards
    // belongs to the next region or to none.
    remove_constraint_lines(index);
    manager->remove_constraint(index);
    constraints_changed();
}

// --- Mesh line segments -------------------------------------------------------------------------

void VWarpConstraintManagerInterfaceBase::add_constraint_lines(int index)
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "add_constraint_lines", &manager, &region))
        return;
    // The region's lists are appended one after another, each as an unbroken run. erase_lines
    // depends on this, since it finds a run by its first segment and removes the following ones by
    // count.
    for (const VLineSegment2DVec& list : region->inq_traced_contour_lines())
        mesh_line_segments.add(list);
    mesh_line_segments_changed();
}

// Removes each list's run from mesh_line_segments, matched by value because no record is kept of
// where a region's lines lie. Empty lists and lists whose first segment is not found are skipped,
// even when warn is set. Only the first segment is compared; the rest of the run is taken on
// trust, and if equal first segments occur twice the earlier one is used.
void VWarpConstraintManagerInterfaceBase::erase_lines(const std::vector<VLineSegment2DVec>& lists, bool warn)
{
    std::vector<VLineSegment2D>& segments = mesh_line_segments.inq_vec();
    for (const VLineSegment2DVec& list : lists) {
        if (list.inq_size() == 0)
            continue;
        const auto first = std::find(segments.begin(), segments.end(), list[0]);
        if (first == segments.end())
            continue;
        const size_t from = static_cast<size_t>(first - segments.begin());
        size_t n = list.inq_size();
        // Limits the run to what is left so that erase cannot go past the end. With 10 segments, a
        // match at position 8 and a list of 4, only 2 are erased.
        if (segments.size() - from < n) {
            if (warn)
                VWarn("VWarpConstraintManagerInterfaceBase::remove_constraint_lines - trying to remove more line "
                      "segments than are stored in the vector");
            n = segments.size() - from;
        }
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(from),
                       segments.begin() + static_cast<std::ptrdiff_t>(from + n));
    }
}

void VWarpConstraintManagerInterfaceBase::remove_constraint_lines(int index)
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "remove_constraint_lines", &manager, &region))
        return;
    // Without a traced list the loop does nothing, but the change hook below is still raised.
    const std::vector<VLineSegment2DVec> lists = region->inq_traced_contour_lines();
    erase_lines(lists, true);
    mesh_line_segments_changed();
}

// --- Re-processing one region ---------------------------------------------------------------------

template <typename Change>
void VWarpConstraintManagerInterfaceBase::reprocess_region(int index, const char* method, Change change)
{
    // Runs change on the region and brings the line list and the manager up to date only if the
    // traced lines differ afterwards.
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, method, &manager, &region))
        return;
    // Has to be a copy taken before the change: it is both the yardstick for the comparison and
    // the key by which the old runs are found for erasing.
    const std::vector<VLineSegment2DVec> old_lines = region->inq_traced_contour_lines();
    change(*region);
    const std::vector<VLineSegment2DVec> new_lines = region->inq_traced_contour_lines();
    if (old_lines == new_lines)
        return;
    // The old runs are erased without a warning if fewer segments remain than expected. The new
    // ones go to the end, so the order of runs need not follow the order of the regions.
    erase_lines(old_lines, false);
    for (const VLineSegment2DVec& list : new_lines)
        mesh_line_segments.add(list);
    // Tells the manager which kind of region changed before the hooks run, so that listeners
    // asking for results do not meet tables built for the old shape.
    if (region->inq_is_linear())
        manager->linear_regions_changed();
    else
        manager->nonlinear_regions_changed();
    constraint_map_modified(index);
    constraints_changed();
    mesh_line_segments_changed();
}

void VWarpConstraintManagerInterfaceBase::process_composite_patch(int index)
{
    reprocess_region(index, "process_composite_patch",
                     [](VConstrainedWarpRegionBase& r) { r.process_composite_patch(true); });
}

void VWarpConstraintManagerInterfaceBase::set_constraint_brush_map(int index, const VCharCompressedArray& map)
{
    reprocess_region(index, "set_constraint_brush_map",
                     [&map](VConstrainedWarpRegionBase& r) { r.set_brushed_constraint_map(map, true); });
}

// --- Types, directions, lines ------------------------------------------------------------------------

void VWarpConstraintManagerInterfaceBase::set_transformation_type(int index, const VString& type)
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "set_transformation_type", &manager, &region))
        return;
    // The border region keeps its type, whatever type is asked for; the call returns without a
    // warning.
    if (region->inq_transformation_type() == VString("Borders"))
        return;
    const bool to_vector = VConstrainedWarpRegionBase::inq_vector_transformation_type(type);
    // A type change within the same kind only sets a value on the region. Crossing between vector
    // and linear needs an object of another class, so the region is converted and the list entry
    // replaced at the same index.
    if (to_vector != VConstrainedWarpRegionBase::inq_vector_transformation_type(region->inq_transformation_type())) {
        RegionPtr converted = region->clone_convert_type();
        if (!converted) {
            VWarn("%s::set_transformation_type -- constraint %d could not be converted\n", kClass, index);
            return;
        }
        manager->replace_constraint(index, converted);
        // Both kinds are reported, because one has lost a region and the other has gained it.
        manager->linear_regions_changed();
        manager->nonlinear_regions_changed();
        // From here on the setter must reach the region now in the list; the old one would take
        // the new type without effect.
        region = std::move(converted);
    }
    if (to_vector) {
        if (auto* vector = dynamic_cast<VConstrainedWarpRegionVector*>(region.get()))
            vector->set_vector_transformation_type(type);
        manager->nonlinear_regions_changed();
    } else {
        if (auto* linear = dynamic_cast<VConstrainedWarpRegionLinear*>(region.get()))
            linear->set_linear_transformation_type(type);
        manager->linear_regions_changed();
    }
    const std::shared_ptr<VCharCompressedArray> map = region->inq_constraint_map();
    // The map hook is raised only if the region covers something; constraints_changed follows in
    // either case.
    if (map && map->inq_size() != 0)
        constraint_map_modified(index);
    constraints_changed();
}

void VWarpConstraintManagerInterfaceBase::set_constrained_vector_angle(int index, double angle)
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("set_constrained_vector_angle");
    if (!manager)
        return;
    if (index < 0 || index >= manager->inq_no_constraints()) {
        VWarn("VWarpConstraintManagerInterfaceBase::set_constrained_vector_angle Constraint index outside valid range");
        return;
    }
    const RegionPtr& region = manager->inq_constraints()[static_cast<size_t>(index)];
    // A region that is not of type 1 is left alone without a warning, while a bad index and a
    // non-finite angle do warn.
    if (!region || region->inq_warp_constraint_type() != 1)
        return;
    auto* vector = dynamic_cast<VConstrainedWarpRegionVector*>(region.get());
    if (!vector)
        return;
    if (!std::isfinite(angle)) {
        VWarn("%s::set_constrained_vector_angle -- the angle is not a number\n", kClass);
        return;
    }
    // Unit vector with y pointing down, the inverse of inq_constrained_vector_angle: pi/2 gives
    // about (0, -1), and reading that back gives pi/2 again. Any earlier length of the vector is
    // lost.
    const double v[2] = {std::cos(angle), -std::sin(angle)};
    vector->set_constrained_vector(VArray(v, 2u));
    constraints_changed();
}

void VWarpConstraintManagerInterfaceBase::set_constrained_lines(int index, VLineSegment2DVec lines)
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "set_constrained_lines", &manager, &region))
        return;
    region->set_constraint_lines(lines);
    constraint_map_modified(index);
    mesh_line_segments_changed();
}

// For callers that have altered a region themselves. With notify false the manager is still told,
// but constraints_changed is held back, so a series of edits can end in a single signal.
void VWarpConstraintManagerInterfaceBase::constraint_changed(int index, bool notify)
{
    std::shared_ptr<VWarpConstraintManager> manager;
    RegionPtr region;
    if (!region_at(index, "constraint_changed", &manager, &region))
        return;
    if (manager->inq_constraint_is_linear(index))
        manager->linear_regions_changed();
    else
        manager->nonlinear_regions_changed();
    if (notify)
        constraints_changed();
}

// A new mesh concerns both kinds of region as well as the mesh points, so the manager is told all
// three. None of this editor's own hooks is raised here.
void VWarpConstraintManagerInterfaceBase::mesh_changed()
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("mesh_changed");
    if (!manager)
        return;
    manager->linear_regions_changed();
    manager->nonlinear_regions_changed();
    manager->input_mesh_points_changed();
}

// --- The border region ------------------------------------------------------------------------------------

void VWarpConstraintManagerInterfaceBase::add_border_constraint(const VPoint2DVec& points)
{
    const std::shared_ptr<VWarpConstraintManager> manager = manager_for("add_border_constraint");
    // There is at most one border region by this route: a second request returns without a change
    // or a signal.
    if (!manager || manager->inq_borders_constraint_index() >= 0)
        return;
    manager->add_border_constraint(image_width(), image_height(), points);
    // Asks again, because the manager may not have made a region; without this check the lines of
    // some other, last region would be added a second time.
    if (manager->inq_borders_constraint_index() < 0)
        return;
    add_constraint_lines(manager->inq_no_constraints() - 1);
    constraints_changed();
}

// Returns the index the border region had, or -1 if there was none, so that callers can correct
// the indices they hold. With the border at 2 of 5 regions it returns 2, and the former 3 and 4
// become 2 and 3.
int VWarpConstraintManagerInterfaceBase::remove_border_constraint()
{
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    if (!manager)
        return -1;
    const int index = manager->inq_borders_constraint_index();
    if (index < 0)
        return -1;
    // Runs while the index still leads to the border region, for the same reason as in
    // remove_constraint.
    remove_constraint_lines(index);
    manager->remove_border_constraint();
    constraints_changed();
    return index;
}

}  // namespace HLXVisionLib
