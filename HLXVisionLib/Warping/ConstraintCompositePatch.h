// ConstraintCompositePatch: the user-drawn shape of one constraint region,
// at most one brush patch and an ordered list of line patches over the
// image rectangle. Its mask is the union of the sub-patches' masks inside
// the image with the outermost pixel frame cleared; its contours are the
// brush outlines followed by every line's segment rectangles.
//
// The composite owns its sub-patches and listens to them: a sub-patch
// change rebuilds the composite and reaches its change listeners as a
// change of the composite; selection changes reach the composite listeners
// naming the sub-patch.
#pragma once

#include "HLXVisionLib/Warping/ConstraintBrushPatch.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "HLXVisionLib/Warping/ConstraintPatch.h"
#include "HLXVisionLib/Warping/ConstraintPatchChangeListener.h"

#include <vector>

class ConstraintCompositePatchListener;

class ConstraintCompositePatch : public ConstraintPatch<ConstraintCompositePatch>, public ConstraintPatchChangeListener
{
public:
    explicit ConstraintCompositePatch(const HLXVisionLib::VRect& image_rect);
    ~ConstraintCompositePatch() override;
    ConstraintCompositePatch(const ConstraintCompositePatch&) = delete;
    ConstraintCompositePatch& operator=(const ConstraintCompositePatch&) = delete;

    bool is_empty() const { return !brush_patch && line_patches.empty(); }
    const HLXVisionLib::VRect& inq_image_rect() const { return image_rect; }

    // The composite takes ownership of the lines it is given.
    void add_line_patch(ConstraintLinePatch* line);
    // Before index; 0 <= index <= count.
    void insert_line_patch(ConstraintLinePatch* line, int index);
    // Tells the listeners, then destroys the line; a valid index.
    void remove_line_patch(int index);
    int inq_line_patch_count() const { return static_cast<int>(line_patches.size()); }
    // Out of range raises std::out_of_range.
    ConstraintLinePatch* inq_line_patch(int index);
    // The position of the pointer, or -1.
    int inq_line_patch_index(ConstraintLinePatch* line) const;

    void add_brushed_region(const HLXVisionLib::VCharCompressedArray& mask);
    void set_brushed_region(const HLXVisionLib::VCharCompressedArray& mask);
    void initialise_brush_patch(const HLXVisionLib::VCharCompressedArray& mask);
    void remove_brush_patch();
    bool has_brush_patch() const { return brush_patch != nullptr; }
    ConstraintBrushPatch* inq_brush_patch() const { return brush_patch; }

    void update_region();
    void update_contours();
    void clear_border_pixels();
    const HLXVisionLib::VCharCompressedArray& inq_region() const override { return region; }
    HLXVisionLib::VRect inq_bounding_box() const override;
    std::vector<HLXVisionLib::VContour> inq_contours() const override { return contours; }

    void deselect_subpatches();

    void add_composite_patch_listener(ConstraintCompositePatchListener* listener);
    void remove_composite_patch_listener(ConstraintCompositePatchListener* listener);
    void notify_line_patch_added(ConstraintLinePatch* line);
    void notify_line_patch_removed(ConstraintLinePatch* line);
    void notify_brush_patch_added(ConstraintBrushPatch* brush);
    void notify_brush_patch_removed(ConstraintBrushPatch* brush);
    using ConstraintPatchBase::notify_patch_selected_changed;
    void notify_patch_selected_changed(ConstraintPatchBase* patch);

    ConstraintCompositePatch* create_copy() const override;
    // One new composite per group of pieces whose outlines touch, ordered by
    // the group's first piece; this composite is unchanged.
    std::vector<ConstraintCompositePatch*> split() const override;
    // The composite of the named pieces (brush pieces first in the list,
    // brush_piece_count of them); the named pieces are consumed.
    ConstraintCompositePatch* create_composite_patch(const std::vector<ConstraintPatchBase*>& pieces,
                                                     const std::vector<int>& indices, int brush_piece_count) const;

    void patch_changed(ConstraintPatchBase* patch) override;
    void patch_selected_changed(ConstraintPatchBase* patch) override;

private:
    HLXVisionLib::VRect image_rect;
    HLXVisionLib::VCharCompressedArray region;
    ConstraintBrushPatch* brush_patch = nullptr;
    std::vector<ConstraintLinePatch*> line_patches;
    std::vector<ConstraintCompositePatchListener*> composite_listeners;
    std::vector<HLXVisionLib::VContour> contours;
};
