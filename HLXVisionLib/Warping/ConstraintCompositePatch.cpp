/*
 * Merges at most one brush patch and an ordered list of line patches into one mask and one list of
 * outlines. It owns these sub-patches and listens to them: an edit of a sub-patch arrives at
 * patch_changed, which rebuilds mask and outlines before passing the news on. Adding and removing
 * follow the same order, with the composite listeners told before the general change notice.
 * Selection changes take their own route and rebuild nothing. split and create_copy build new
 * composites through these same adding methods.
 */
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatchListener.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace HLXVisionLib;

namespace {

// The axis-aligned union of two boxes; a box of zero area adds nothing.
VRect union_aligned(const VRect& a, const VRect& b)
{
    if (b.width * b.height == 0)
        return a;
    return VCharCompressedArray::aligned_union(a, b);
}

}  // namespace

// Building the still empty mask here gives it the size of the image before the first sub-patch
// arrives.
ConstraintCompositePatch::ConstraintCompositePatch(const VRect& rect) : image_rect(rect)
{
    update_region();
    update_contours();
}

// The sub-patches go with the composite, and no removal is announced to the composite listeners.
ConstraintCompositePatch::~ConstraintCompositePatch()
{
    delete brush_patch;
    for (ConstraintLinePatch* line : line_patches)
        delete line;
}

void ConstraintCompositePatch::add_line_patch(ConstraintLinePatch* line)
{
    insert_line_patch(line, inq_line_patch_count());
}

// Ownership of the line passes to the composite, so it must not be in the list already or belong
// to another owner; it would be deleted twice. A null line is ignored.
void ConstraintCompositePatch::insert_line_patch(ConstraintLinePatch* line, int index)
{
    if (!line)
        return;
    // The index is clamped, not refused: with three lines, -2 inserts at 0 and 7 appends at 3.
    const int at = std::max(0, std::min(index, inq_line_patch_count()));
    line_patches.insert(line_patches.begin() + at, line);
    // Registering is what makes later edits of the line reach patch_changed; without it the mask
    // would go stale.
    line->add_patch_change_listener(this);
    update_region();
    update_contours();
    notify_line_patch_added(line);
    notify_patch_changed();
}

void ConstraintCompositePatch::remove_line_patch(int index)
{
    if (index < 0 || index >= inq_line_patch_count())
        return;
    ConstraintLinePatch* line = line_patches[static_cast<size_t>(index)];
    // The line leaves the list before the rebuild so that the mask and outlines no longer contain
    // it. It is deleted last because the listeners are still handed its pointer, which they must
    // not keep.
    line_patches.erase(line_patches.begin() + index);
    line->remove_patch_change_listener(this);
    update_region();
    update_contours();
    notify_line_patch_removed(line);
    notify_patch_changed();
    delete line;
}

ConstraintLinePatch* ConstraintCompositePatch::inq_line_patch(int index)
{
    // A negative index would turn into a huge one in the cast. An index past the end throws the
    // same exception type from at(), whereas remove_line_patch ignores both.
    if (index < 0)
        throw std::out_of_range("ConstraintCompositePatch::inq_line_patch");
    return line_patches.at(static_cast<size_t>(index));
}

int ConstraintCompositePatch::inq_line_patch_index(ConstraintLinePatch* line) const
{
    const auto it = std::find(line_patches.begin(), line_patches.end(), line);
    return it == line_patches.end() ? -1 : static_cast<int>(it - line_patches.begin());
}

// With a brush patch present nothing is rebuilt here: its own change notice comes back through
// patch_changed. The first stroke instead creates the patch and announces it.
void ConstraintCompositePatch::add_brushed_region(const VCharCompressedArray& mask)
{
    if (brush_patch)
        brush_patch->add_region(mask);
    else
        initialise_brush_patch(mask);
}

void ConstraintCompositePatch::set_brushed_region(const VCharCompressedArray& mask)
{
    if (brush_patch)
        brush_patch->set_region(mask);
    else
        initialise_brush_patch(mask);
}

void ConstraintCompositePatch::initialise_brush_patch(const VCharCompressedArray& mask)
{
    if (brush_patch) {
        // A second brush patch would be lost; the mask replaces the one held.
        brush_patch->set_region(mask);
        return;
    }
    brush_patch = new ConstraintBrushPatch(mask);
    // Later strokes go straight to the brush patch, so this registration is the only way the
    // composite learns of them.
    brush_patch->add_patch_change_listener(this);
    update_region();
    update_contours();
    notify_brush_patch_added(brush_patch);
    notify_patch_changed();
}

void ConstraintCompositePatch::remove_brush_patch()
{
    if (!brush_patch)
        return;
    ConstraintBrushPatch* brush = brush_patch;
    // The member is cleared before the rebuild and the notices, so both the mask and a listener
    // asking the composite find no brush. The object itself lives until the listeners have seen
    // it.
    brush_patch = nullptr;
    brush->remove_patch_change_listener(this);
    update_region();
    update_contours();
    notify_brush_patch_removed(brush);
    notify_patch_changed();
    delete brush;
}

// The mask is built anew at each change, since parts merged into one mask cannot be taken out
// again one by one. The frame is cleared after the last part is added, or a later part could fill
// it again, and compression follows the last write.
void ConstraintCompositePatch::update_region()
{
    // The mask covers the image; its region of interest is only the box of
    // its non-zero pixels, so a small constraint keeps small maps.
    region = VCharCompressedArray(image_rect);
    if (brush_patch)
        region.add(brush_patch->inq_region(), false);
    for (ConstraintLinePatch* line : line_patches)
        region.add(line->inq_region(), false);
    clear_border_pixels();
    region.compress();
}

// Zeroes the outermost rows and columns of the image in the merged mask; the masks of the
// sub-patches keep theirs.
void ConstraintCompositePatch::clear_border_pixels()
{
    const double w = std::trunc(image_rect.width);
    const double h = std::trunc(image_rect.height);
    // Written as a negated test so that a NaN size also returns. It also guarantees that H - 1 and
    // W - 1 below do not wrap round.
    if (!(w >= 1.0 && h >= 1.0))
        return;
    const VRect& roi = region.inq_roi_bounding_box();
    if (roi.width * roi.height == 0)
        return;
    const unsigned int W = static_cast<unsigned int>(w);
    const unsigned int H = static_cast<unsigned int>(h);
    // Only the frame pixels inside the region of interest exist; set() skips
    // the others without a word.
    const unsigned int c0 = static_cast<unsigned int>(std::max(0.0, std::trunc(roi.inq_min_x())));
    // The limits are clamped as doubles because converting a negative one to unsigned is
    // undefined. The end is exclusive and rounded up: a box ending at 9.2 gives 10, so column 9 is
    // still cleared.
    const unsigned int c1 = static_cast<unsigned int>(std::min(w, std::max(0.0, std::ceil(roi.inq_max_x()))));
    const unsigned int r0 = static_cast<unsigned int>(std::max(0.0, std::trunc(roi.inq_min_y())));
    const unsigned int r1 = static_cast<unsigned int>(std::min(h, std::max(0.0, std::ceil(roi.inq_max_y()))));
    for (unsigned int c = c0; c < c1; ++c) {
        region.set(0, c, 0, false);
        region.set(H - 1, c, 0, false);
    }
    // The corners were done with the top and bottom rows, so this runs from row 1 to H - 2. For an
    // 8 x 6 image fully covered, the first loop writes 16 pixels and this one 8, together the 24
    // of the frame. A height of one leaves nothing to do here.
    for (unsigned int r = std::max(1u, r0); r < std::min(H - 1, r1); ++r) {
        region.set(r, 0, 0, false);
        region.set(r, W - 1, 0, false);
    }
}

// Outlines come from the sub-patches, not from the merged mask, so overlapping parts keep separate
// outlines and the cleared frame does not cut them. Those of the brush come first, then those of
// the lines in list order.
void ConstraintCompositePatch::update_contours()
{
    contours.clear();
    if (brush_patch)
        contours = brush_patch->inq_contours();
    for (ConstraintLinePatch* line : line_patches)
        for (int i = 0; i < line->inq_line_segment_contour_count(); ++i)
            contours.push_back(line->inq_line_segment_contour(i));
}

// The boxes of the sub-patches are joined, so pixels that the frame clearing removed from the mask
// still count.
VRect ConstraintCompositePatch::inq_bounding_box() const
{
    VRect box(0, 0);
    if (brush_patch)
        box = union_aligned(box, brush_patch->inq_bounding_box());
    for (ConstraintLinePatch* line : line_patches)
        box = union_aligned(box, line->inq_bounding_box());
    return box;
}

void ConstraintCompositePatch::deselect_subpatches()
{
    if (brush_patch)
        brush_patch->set_selected(false);
    for (ConstraintLinePatch* line : line_patches)
        line->set_selected(false);
}

// Listeners are not owned. One added twice is called twice, and remove_composite_patch_listener
// takes out one entry per call.
void ConstraintCompositePatch::add_composite_patch_listener(ConstraintCompositePatchListener* listener)
{
    composite_listeners.push_back(listener);
}

void ConstraintCompositePatch::remove_composite_patch_listener(ConstraintCompositePatchListener* listener)
{
    const auto it = std::find(composite_listeners.begin(), composite_listeners.end(), listener);
    if (it != composite_listeners.end())
        composite_listeners.erase(it);
}

void ConstraintCompositePatch::notify_line_patch_added(ConstraintLinePatch* line)
{
    // The loop runs over a copy so that a listener may add or remove listeners during the call
    // without invalidating the iteration. One removed meanwhile is still called in this round, so
    // it must stay alive until the round ends. The other notify methods work alike.
    const std::vector<ConstraintCompositePatchListener*> listeners = composite_listeners;
    for (ConstraintCompositePatchListener* l : listeners)
        l->line_patch_added(this, line);
}

void ConstraintCompositePatch::notify_line_patch_removed(ConstraintLinePatch* line)
{
    const std::vector<ConstraintCompositePatchListener*> listeners = composite_listeners;
    for (ConstraintCompositePatchListener* l : listeners)
        l->line_patch_removed(this, line);
}

void ConstraintCompositePatch::notify_brush_patch_added(ConstraintBrushPatch* brush)
{
    const std::vector<ConstraintCompositePatchListener*> listeners = composite_listeners;
    for (ConstraintCompositePatchListener* l : listeners)
        l->brush_patch_added(this, brush);
}

void ConstraintCompositePatch::notify_brush_patch_removed(ConstraintBrushPatch* brush)
{
    const std::vector<ConstraintCompositePatchListener*> listeners = composite_listeners;
    for (ConstraintCompositePatchListener* l : listeners)
        l->brush_patch_removed(this, brush);
}

void ConstraintCompositePatch::notify_patch_selected_changed(ConstraintPatchBase* patch)
{
    const std::vector<ConstraintCompositePatchListener*> listeners = composite_listeners;
    for (ConstraintCompositePatchListener* l : listeners)
        l->patch_selected_changed(this, patch);
}

// Which sub-patch changed does not matter, as the whole mask and outline list are rebuilt.
void ConstraintCompositePatch::patch_changed(ConstraintPatchBase* patch)
{
    (void)patch;
    update_region();
    update_contours();
    notify_patch_changed();
}

// Selection does not touch the mask or the outlines, so the news is only passed on.
void ConstraintCompositePatch::patch_selected_changed(ConstraintPatchBase* patch)
{
    notify_patch_selected_changed(patch);
}

// A deep copy: the brush mask and the lines are duplicated, while the composite listeners stay
// with the original. The caller owns the result.
ConstraintCompositePatch* ConstraintCompositePatch::create_copy() const
{
    ConstraintCompositePatch* copy = new ConstraintCompositePatch(image_rect);
    if (is_selected())
        copy->set_selected(true);
    if (brush_patch)
        copy->initialise_brush_patch(brush_patch->inq_region());
    for (ConstraintLinePatch* line : line_patches)
        copy->add_line_patch(line->create_copy());
    return copy;
}

// Cuts the sub-patches into their connected pieces and gives one new composite per group of pieces
// that overlap, directly or through others. The caller owns the composites; with no pieces the
// list is empty.
std::vector<ConstraintCompositePatch*> ConstraintCompositePatch::split() const
{
    std::vector<ConstraintPatchBase*> pieces;
    int brush_piece_count = 0;
    if (brush_patch) {
        for (ConstraintBrushPatch* p : brush_patch->split())
            pieces.push_back(p);
        // Brush pieces fill the front of the list. This count is the only record of which type a
        // piece has, so brush pieces must stay ahead of the line pieces.
        brush_piece_count = static_cast<int>(pieces.size());
    }
    for (ConstraintLinePatch* line : line_patches)
        for (ConstraintLinePatch* p : line->split())
            pieces.push_back(p);

    const size_t P = pieces.size();
    std::vector<std::vector<int>> neighbours(P);
    for (size_t i = 0; i < P; ++i)
        for (size_t j = i + 1; j < P; ++j)
            if (pieces[i]->overlaps(pieces[j])) {
                // Overlap is recorded both ways so that a group can be walked from whichever of
                // its pieces comes first.
                neighbours[i].push_back(static_cast<int>(j));
                neighbours[j].push_back(static_cast<int>(i));
            }

    std::vector<ConstraintCompositePatch*> result;
    std::vector<bool> visited(P, false);
    for (size_t first = 0; first < P; ++first) {
        if (visited[first])
            continue;
        std::vector<int> group;
        std::vector<int> stack{static_cast<int>(first)};
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            // A piece can be stacked more than once before its turn. With 0, 1 and 2 all
            // overlapping, 0 stacks 1 and 2, then 2 stacks 1 again, and the second 1 is skipped
            // here. Each piece so lands in exactly one group, which matters because
            // create_composite_patch consumes it.
            if (visited[static_cast<size_t>(k)])
                continue;
            group.push_back(k);
            visited[static_cast<size_t>(k)] = true;
            for (int n : neighbours[static_cast<size_t>(k)])
                if (!visited[static_cast<size_t>(n)])
                    stack.push_back(n);
        }
        result.push_back(create_composite_patch(pieces, group, brush_piece_count));
    }
    return result;
}

// Takes over the pieces named by indices, so their pointers in the list must not be used for
// another composite. Indices out of range and null entries are passed over.
ConstraintCompositePatch* ConstraintCompositePatch::create_composite_patch(const std::vector<ConstraintPatchBase*>& pieces,
                                                                           const std::vector<int>& indices,
                                                                           int brush_piece_count) const
{
    ConstraintCompositePatch* composite = new ConstraintCompositePatch(image_rect);
    std::vector<ConstraintLinePatch*> lines;
    for (int index : indices) {
        if (index < 0 || static_cast<size_t>(index) >= pieces.size() || !pieces[static_cast<size_t>(index)])
            continue;
        ConstraintPatchBase* piece = pieces[static_cast<size_t>(index)];
        // The cast relies on the order set up in split: with a count of 2, pieces 0 and 1 are
        // brushes and the rest are lines.
        if (index < brush_piece_count) {
            ConstraintBrushPatch* brush = static_cast<ConstraintBrushPatch*>(piece);
            if (composite->brush_patch)
                composite->brush_patch->add_region(brush->inq_region());
            else
                composite->initialise_brush_patch(brush->inq_region());
            // The brush mask has been copied into the composite's single brush patch, so the piece
            // is no longer needed. Line pieces are handed over themselves and must not be deleted
            // here.
            delete brush;
        } else {
            lines.push_back(static_cast<ConstraintLinePatch*>(piece));
        }
    }
    for (ConstraintLinePatch* line : lines)
        composite->add_line_patch(line);
    return composite;
}
