/*
 * Keeps a brushed mask and its traced outlines in step. The editing methods change the mask, trace
 * it again and only then notify, so a listener reads outlines that match the new mask. The
 * outlines also drive split, which rebuilds a separate mask from each of them.
 */
#include "HLXVisionLib/Warping/ConstraintBrushPatch.h"

#include "HLXVisionLib/Graphs/VAlgorithms.h"

#include <algorithm>

using namespace HLXVisionLib;

ConstraintBrushPatch::ConstraintBrushPatch(const VCharCompressedArray& mask) : region(mask)
{
    process_region_updated();
}

void ConstraintBrushPatch::add_region(const VCharCompressedArray& mask)
{
    region += mask;
    process_region_updated();
    notify_patch_changed();
}

void ConstraintBrushPatch::clear_region(const VCharCompressedArray& mask)
{
    region -= mask;
    process_region_updated();
    notify_patch_changed();
}

void ConstraintBrushPatch::set_region(const VCharCompressedArray& mask)
{
    region = mask;
    process_region_updated();
    notify_patch_changed();
}

void ConstraintBrushPatch::process_region_updated()
{
    // The old outlines are dropped first so that the list describes the present mask alone.
    // Listeners are not told here; the editing methods do that.
    contours.clear();
    VAlgorithms::trace_contour(region, &contours, nullptr, nullptr);
}

// The new patch traces its own outlines and starts without listeners; the caller owns it.
ConstraintBrushPatch* ConstraintBrushPatch::create_copy() const
{
    ConstraintBrushPatch* copy = new ConstraintBrushPatch(region);
    if (is_selected())
        copy->set_selected(true);
    return copy;
}

std::vector<ConstraintBrushPatch*> ConstraintBrushPatch::split() const
{
    std::vector<ConstraintBrushPatch*> pieces;
    for (const VContour& outline : contours) {
        // The outline runs through the centres of the part's border pixels:
        // the piece's box ends one pixel past its largest coordinates.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (unsigned int i = 0; i < outline.inq_no_points(); ++i) {
            const VPoint2D& p = outline.inq_point(i);
            // The first point seeds the extremes; starting from zero would stretch the box to the
            // origin. Pixels 2 to 5 across in row 3 give a box from (2, 3) to (6, 4).
            x0 = i == 0 ? p.x : std::min(x0, p.x);
            y0 = i == 0 ? p.y : std::min(y0, p.y);
            x1 = i == 0 ? p.x : std::max(x1, p.x);
            y1 = i == 0 ? p.y : std::max(y1, p.y);
        }
        const VRect box(VPoint2D(x0, y0), VPoint2D(x1 + 1, y1 + 1));
        VCharCompressedArray piece(VCharCompressedArray::aligned_intersection(box, region.inq_original_bounding_box()));
        // The box is widened before any writing because set skips pixels outside it.
        piece.update_bbox_union(box);
        outline.update_inside_map(&piece, 255);
        // The outline's own pixels belong to the part; thin parts, whose
        // outline encloses no area, keep them this way.
        for (unsigned int i = 0; i < outline.inq_no_points(); ++i) {
            const VPoint2D& p = outline.inq_point(i);
            piece.set(static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.x), 255, false);
        }
        pieces.push_back(new ConstraintBrushPatch(piece));
    }
    return pieces;
}
