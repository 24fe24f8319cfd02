// VWarpConstraintManagerInterfaceBase: the editing interface through which
// the application changes the warp constraints of a photograph. It makes
// regions from masks, images, contours and point sets, inserts, replaces,
// retypes and removes them, turns directional regions, hands brushed maps
// to regions, keeps the single image-border region, and maintains the mesh
// line segments: the traced outline lines of every region, which the mesh
// builder uses as lines of the warp mesh.
//
// The base owns no manager: a subclass owns the shared warp constraint
// manager, answers it from inq_warp_constraint_manager() and hears every
// change through the hooks (slots 1 to 4). Hook order of an addition:
//   process_constraint_added()      (may come more than once; idempotent)
//   constraint_map_modified(index)  (the base calls constraints_changed())
//   mesh_line_segments_changed()
//
// Regions are named by their index in the manager's list, the border
// region included. An index outside the list (or a missing manager) warns
// and changes nothing; queries then answer empty, 0 or false.
//
// Direction angles: set_constrained_vector_angle(i, a) stores the vector
// (cos a, -sin a) (a turns anticlockwise on the photograph, whose y runs
// down); inq_constrained_vector_angle answers atan2(-v_y, v_x) in
// (-pi, pi], so that a dial value written back leaves the region as it was.
//
// Mask size: every mask and region this interface makes has the width and
// height of image_rect (truncated to integers), which the subclass sets
// before it adds anything. Masks made from contours leave the outermost
// one-pixel frame of the photograph free; a contour list keeps it.
//
// All calls come from the thread that edits the constraints; no locks.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VWarpConstraintManager;
class VWarpConstraintParameterInterface;

class VWarpConstraintManagerInterfaceBase
{
public:
    using RegionPtr = std::shared_ptr<VConstrainedWarpRegionBase>;

    // No mesh line segments, a zero image rectangle, and a parameter
    // interface bound to this object.
    VWarpConstraintManagerInterfaceBase();
    VWarpConstraintManagerInterfaceBase(const VWarpConstraintManagerInterfaceBase&) = delete;
    VWarpConstraintManagerInterfaceBase& operator=(const VWarpConstraintManagerInterfaceBase&) = delete;
    // A parameter interface still bound to this object is unbound (it may
    // be shared beyond this object's life).
    virtual ~VWarpConstraintManagerInterfaceBase();

    // --- Hooks ---------------------------------------------------------------
    virtual std::shared_ptr<VWarpConstraintManager> inq_warp_constraint_manager() const = 0;
    virtual void constraints_changed() = 0;
    // The region's map changed; the base reports constraints_changed().
    virtual void constraint_map_modified(int index);
    virtual void mesh_line_segments_changed() = 0;
    virtual void process_constraint_added() = 0;

    // --- Parameters ------------------------------------------------------------
    // The interface is bound to this object from now on.
    void set_parameter_interface(std::shared_ptr<VWarpConstraintParameterInterface> parameters);
    VWarpConstraintParameterInterface* inq_parameter_interface() { return parameter_interface.get(); }
    const VWarpConstraintParameterInterface* inq_parameter_interface() const { return parameter_interface.get(); }

    const VRect& inq_image_rect() const { return image_rect; }

    // --- Queries (no hook is called) --------------------------------------------
    int inq_no_constraints() const;
    // The manager's own region (not a copy).
    RegionPtr inq_constraint(int index) const;
    RegionPtr inq_constraint_copy(int index) const;
    // Every region in list order but the border region.
    std::vector<RegionPtr> inq_all_constraints() const;
    VString inq_constraint_transformation_type(int index) const;
    static VStringVector inq_all_constraint_transformation_types();
    VCharCompressedArray inq_constraint_brush_map(int index) const;
    VLineSegment2DVec inq_constraint_lines(int index) const;
    bool inq_constraint_mergable(int index) const;
    VArray inq_constraint_index_map() const;
    // The manager's map without a copy; null without a manager or regions.
    std::shared_ptr<const VArray> inq_shared_constraint_index_map() const;
    VArray inq_unmergable_indices() const;
    VArray inq_automatic_indices() const;
    // Whether the manager holds a border region.
    bool inq_border_constraint() const;
    const VLineSegment2DVec& inq_mesh_line_segments() const { return mesh_line_segments; }
    // 0.0 for a region that is not directional.
    double inq_constrained_vector_angle(int index) const;
    // The manager's merged region of the regions at the indices; the list
    // is not changed.
    RegionPtr create_merged_constraint(const VArray& indices) const;
    // The same with extra added to the merged region's brushed map (to
    // its patch's brush when it has one).
    RegionPtr create_merged_constraint(const VArray& indices, const VCharCompressedArray& extra) const;

    // --- Edits -------------------------------------------------------------------
    // The index of the new region; -1 (with a warning) for a missing region
    // or manager, or, for the mask forms, an unset image rectangle.
    int add_constraint(RegionPtr region);
    // A "Translation" region of the image's size brushed with the mask.
    int add_constraint(const VCharCompressedArray& mask);
    int add_constraint(const VImage& mask);
    // The contour's inside (255) without the photograph's outer frame.
    int add_constraint(const VContour& contour);
    // The convex hull of the points, as a contour.
    int add_constraint(const VPoint2DVec& points);
    // The insides of all contours, frame kept; -1 when no contour point lies
    // in the image.
    int add_constraint(const VContourVec& contours);
    // index may equal the count (an append).
    void insert_constraint(int index, RegionPtr region);
    // Only the manager's replacement: no hook, the mesh line segments stay.
    void set_constraint(int index, RegionPtr region);
    void remove_constraint(int index);
    // "Borders" regions keep their type; a change between the directional
    // and the linear family replaces the region object in the manager.
    void set_transformation_type(int index, const VString& type);
    void set_constrained_vector_angle(int index, double angle);
    void set_constraint_brush_map(int index, const VCharCompressedArray& map);
    // After the region's composite patch was edited: its map, the mesh line
    // segments and the solver follow. An unchanged outline calls no hook.
    void process_composite_patch(int index);
    // The region's constraint lines (the mesh line segments stay).
    void set_constrained_lines(int index, VLineSegment2DVec lines);
    // After a region's stickiness or control spacing changed.
    void constraint_changed(int index, bool notify);
    // The mesh points changed: every table of the solver is dropped.
    void mesh_changed();
    // Nothing when a border region exists.
    void add_border_constraint(const VPoint2DVec& points);
    // The removed region's index, or -1 when there was none.
    int remove_border_constraint();
    // Append or remove the region's traced outline lines.
    void add_constraint_lines(int index);
    void remove_constraint_lines(int index);

protected:
    // For a subclass that rebuilds the mesh line segments as a whole (after
    // reading a stored set); no hook is called.
    void set_mesh_line_segments(const VLineSegment2DVec& lines) { mesh_line_segments = lines; }

    // Set by the subclass before any mask is made.
    VRect image_rect;

private:
    // The manager and the region at a valid index, or false with a warning
    // naming the method.
    bool region_at(int index, const char* method, std::shared_ptr<VWarpConstraintManager>* manager,
                   RegionPtr* region) const;
    std::shared_ptr<VWarpConstraintManager> manager_for(const char* method) const;
    int image_width() const;
    int image_height() const;
    bool image_rect_usable(const char* method) const;
    // Erases each list's run of segments from the mesh line segments
    // (warning, with warn, when a run goes past the end).
    void erase_lines(const std::vector<VLineSegment2DVec>& lists, bool warn);
    // Steps 1, 3 to 6 of re-processing one region around the change.
    template <typename Change>
    void reprocess_region(int index, const char* method, Change change);

    std::shared_ptr<VWarpConstraintParameterInterface> parameter_interface;
    VLineSegment2DVec mesh_line_segments;
};

}  // namespace HLXVisionLib
