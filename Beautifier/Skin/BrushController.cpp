/*
 * Turns mouse actions on a grey mask into renderer calls and keeps what is needed to preview,
 * commit and undo them. Calls that paint or search attach the mask and then pass ensure_original,
 * which makes the kept copy and the renderer on demand; set_brush and dab rely on its success. A
 * stroke runs start_brushing, drag_mouse, finish_brushing, with its area gathering in the renderer
 * until the finish. Preview dabs and fills have a flag each and are taken back before a stroke
 * paints.
 */
#include "Beautifier/Skin/BrushController.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/BrushMethodRenderer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool grey_mask(const ZGeneralPixelMap* map)
{
    return map && !map->inq_is_empty() &&
           (map->inq_pixelformat() == zpf_y8 || map->inq_pixelformat() == zpf_y16);
}

// Rounds halves up, also below zero: 2.5 gives 3 and -2.5 gives -2. The clamp comes before the
// cast because converting a double outside int's range is undefined.
int nearest(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::floor(v + 0.5), -1e9, 1e9));
}

}  // namespace

BrushController::BrushController() = default;

BrushController::~BrushController() = default;

void BrushController::set_mask(ZGeneralPixelMap* new_mask)
{
    // Only the pointer is compared: the same map with pixels changed elsewhere keeps its old copy
    // until reset_original_mask drops it.
    if (new_mask == mask)
        return;
    mask = new_mask;
    original.reset();
    has_preview = false;
    has_fill_preview = false;
    brushing = false;
    if (renderer) {
        renderer->set_mask(mask);
        renderer->set_original_mask(nullptr);
    }
}

void BrushController::set_wrt(const ZGeneralPixelMap* image)
{
    // The pyramid was built from the colour map's pointer, so it is dropped before the map it may
    // still refer to.
    colour_pyramid.reset();
    colour.reset();
    if (image && !image->inq_is_empty()) {
        colour = std::make_unique<ZGeneralPixelMap>(*image, zpf_bgra8);
        colour_pyramid = std::make_unique<ZMipMap>(colour.get(), true, false);
    }
    if (renderer)
        renderer->set_yrgb_image(colour_pyramid.get());
}

void BrushController::init_brush(ZGeneralPixelMap* new_mask, double one_cm_in_pixels)
{
    set_mask(new_mask);
    reset_original_mask();
    one_cm = one_cm_in_pixels;
}

void BrushController::clear_cache()
{
    original.reset();
    if (renderer)
        renderer->set_original_mask(nullptr);
    undo_saved.reset();
    undo_area.set_null();
    has_preview = false;
    has_fill_preview = false;
}

void BrushController::reset_original_mask()
{
    original.reset();
    if (renderer)
        renderer->set_original_mask(nullptr);
    has_preview = false;
    has_fill_preview = false;
}

// Answers false when the mask is missing or not grey. The copy is taken only when there is none or
// its format or size differs from the mask's, so repeated calls within a stroke keep the state
// from before the first dab.
bool BrushController::ensure_original()
{
    if (!grey_mask(mask))
        return false;
    if (!original || original->inq_pixelformat() != mask->inq_pixelformat() ||
        original->inq_width() != mask->inq_width() || original->inq_height() != mask->inq_height())
        original = std::make_unique<ZGeneralPixelMap>(*mask);
    // The renderer's tables are large: made at the first dab.
    if (!renderer)
        renderer = std::make_unique<BrushMethodRenderer>(nullptr, nullptr, colour_pyramid.get());
    // Repeated on each call, since the reset methods clear the renderer's original pointer and a
    // new copy has a new address.
    renderer->set_mask(mask);
    renderer->set_original_mask(original.get());
    return true;
}

// Needs an existing renderer, so callers go through ensure_original first. Radius, softness and
// value are stored because drag_mouse passes them back for later dabs; a value of exactly 0.5, or
// NaN, counts as lowering the mask.
void BrushController::set_brush(double new_radius, double new_softness, double opacity, double new_value, bool smart,
                                bool graph_cut, double smartness)
{
    radius = std::isfinite(new_radius) ? std::clamp(new_radius, 0.0, 2000.0) : 0.0;
    softness = std::isfinite(new_softness) ? std::clamp(new_softness, 0.0, 10.0) : 0.0;
    value = new_value;
    const double o = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
    ZIntRect unused;
    renderer->set_params(radius, softness, o, smart, graph_cut, unused);
    renderer->set_value(value > 0.5 ? 255 : 0);
    renderer->set_smartness(std::isfinite(smartness) && smartness > 0 ? smartness : 1.0);
}

// Joins the painted square to three areas with different lives: the renderer's total, from which
// finish_brushing takes the undo area; total_changed, kept until it is asked for; and the caller's
// changed. A null square leaves all three alone.
void BrushController::dab(const ZVector2& pos, ZIntRect& changed, bool renew)
{
    ZIntRect square;
    renderer->draw_brush_stroke(nearest(pos.x), nearest(pos.y), square, renew, nullptr);
    if (square.inq_is_null())
        return;
    renderer->add_to_total_dirty(square);
    total_changed.set_union(square);
    changed.set_union(square);
}

void BrushController::start_brushing(ZGeneralPixelMap* new_mask, const ZVector2& pos, double new_radius,
                                     double new_softness, double opacity, double new_value, ZIntRect& changed,
                                     bool smart, bool graph_cut, double smartness, bool renew)
{
    set_mask(new_mask);
    if (!ensure_original())
        return;
    // A preview must go before the first dab. Its square is still reported, because those pixels
    // change back even where the stroke does not reach.
    if (has_preview) {
        ZIntRect taken_back;
        remove_last_brush_stroke(mask, taken_back);
        changed.set_union(taken_back);
    }
    remove_last_fill(changed);
    brushing = true;
    // Emptied before the first dab so that finish_brushing reads the area of this stroke alone.
    renderer->set_total_dirty_area(ZIntRect());
    set_brush(new_radius, new_softness, opacity, new_value, smart, graph_cut, smartness);
    dab(pos, changed, renew);
}

void BrushController::drag_mouse(const ZVector2& pos, double opacity, ZIntRect& changed, bool smart, bool graph_cut,
                                 double smartness)
{
    if (!brushing || !ensure_original())
        return;
    set_brush(radius, softness, opacity, value, smart, graph_cut, smartness);
    dab(pos, changed, false);
}

void BrushController::hover_mouse(ZGeneralPixelMap* new_mask, const ZVector2& pos, double new_radius,
                                  double new_softness, double opacity, double new_value, ZIntRect& changed,
                                  bool smart, bool graph_cut, double smartness)
{
    set_mask(new_mask);
    if (brushing || !ensure_original())
        return;
    if (has_preview) {
        ZIntRect taken_back;
        remove_last_brush_stroke(mask, taken_back);
        changed.set_union(taken_back);
    }
    set_brush(new_radius, new_softness, opacity, new_value, smart, graph_cut, smartness);
    ZIntRect square;
    preview_x = nearest(pos.x);
    preview_y = nearest(pos.y);
    // Painted directly and not through dab, so the square stays out of the renderer's total and
    // does not count as part of a stroke. The rounded centre is kept for the take-back.
    renderer->draw_brush_stroke(preview_x, preview_y, square, true, nullptr);
    has_preview = true;
    if (!square.inq_is_null()) {
        total_changed.set_union(square);
        changed.set_union(square);
    }
}

void BrushController::remove_last_brush_stroke(ZGeneralPixelMap* brushed, ZIntRect& changed)
{
    if (!has_preview || brushed != mask || !ensure_original())
        return;
    has_preview = false;
    ZIntRect square;
    renderer->remove_last_brush_stroke(square, preview_x, preview_y);
    if (!square.inq_is_null()) {
        total_changed.set_union(square);
        changed.set_union(square);
    }
}

void BrushController::finish_brushing()
{
    if (!brushing)
        return;
    brushing = false;
    if (!ensure_original())
        return;
    ZIntRect area = renderer->inq_total_dirty_area();
    if (!area.inq_is_null()) {
        // The area is cut to the mask because the copy below reads it from the kept state: on a
        // mask 100 wide, columns -5 to 20 become 0 to 20.
        area.x0 = std::max(area.x0, 0);
        area.y0 = std::max(area.y0, 0);
        area.x1 = std::min(area.x1, mask->inq_width());
        area.y1 = std::min(area.y1, mask->inq_height());
    }
    if (area.inq_is_null() || area.x1 <= area.x0 || area.y1 <= area.y0)
        return;
    // The stroke's pixels before it, from the kept state.
    undo_saved = std::make_unique<ZGeneralPixelMap>(*original, area);
    undo_area = area;
    // Must follow the undo copy: once the stroke is in original, the pixels from before it are
    // gone there.
    renderer->copy_brush_stroke_to_original_mask();
    renderer->set_total_dirty_area(ZIntRect());
}

void BrushController::inq_total_area_changed_and_reset(ZIntRect& area)
{
    area = total_changed;
    total_changed.set_null();
}

void BrushController::save_whole_mask_for_undo(ZGeneralPixelMap* whole)
{
    if (!whole || whole->inq_is_empty()) {
        undo_saved.reset();
        undo_area.set_null();
        return;
    }
    undo_saved = std::make_unique<ZGeneralPixelMap>(*whole);
    undo_area = whole->inq_irect();
}

void BrushController::get_undo_data(ZGeneralPixelMap** saved, ZIntRect* area)
{
    if (saved)
        *saved = undo_saved.release();
    else
        undo_saved.reset();
    if (area)
        *area = undo_area;
    undo_area.set_null();
}

void BrushController::perform_undo(ZGeneralPixelMap* saved, ZGeneralPixelMap* target, ZIntRect& area)
{
    if (!saved || !target || area.inq_is_null() || saved->inq_pixelformat() != target->inq_pixelformat() ||
        area.x0 < 0 || area.y0 < 0 || area.x1 > target->inq_width() || area.y1 > target->inq_height() ||
        area.inq_width() > saved->inq_width() || area.inq_height() > saved->inq_height() || area.x1 <= area.x0 ||
        area.y1 <= area.y0) {
        VWarn("BrushController::perform_undo -- the saved pixels do not fit the mask's area\n");
        return;
    }
    const std::size_t bytes = std::size_t(area.inq_width()) * std::size_t(target->inq_bytes_per_pixel());
    std::unique_ptr<unsigned char[]> row(new unsigned char[bytes]);
    for (int y = area.y0; y < area.y1; ++y) {
        unsigned char* t = target->inq_pixel(area.x0, y);
        // Mask row y pairs with saved row y - area.y0: with y0 = 10, mask row 12 is exchanged with
        // saved row 2.
        unsigned char* s = saved->inq_pixel(0, y - area.y0);
        std::memcpy(row.get(), t, bytes);
        std::memcpy(t, s, bytes);
        std::memcpy(s, row.get(), bytes);
    }
}

int BrushController::find_fill_regions(ZGeneralPixelMap* new_mask, double fill_value)
{
    set_mask(new_mask);
    if (!ensure_original())
        return 0;
    // The earlier preview must not take part in the search. Its area is not returned here, but
    // remove_last_fill joins it to total_changed.
    ZIntRect taken_back;
    remove_last_fill(taken_back);
    renderer->set_value(fill_value > 0.5 ? 255 : 0);
    renderer->calc_partitions();
    return renderer->inq_no_partitions();
}

bool BrushController::inq_fill_point(int index, ZVector2* point) const
{
    int x = 0, y = 0;
    if (!renderer || !point || !renderer->inq_nice_fill_point(index, x, y))
        return false;
    *point = ZVector2(x, y);
    return true;
}

void BrushController::fill_region(ZGeneralPixelMap* new_mask, int index, bool commit, ZIntRect& changed)
{
    // Another map forgets the regions found on the previous one.
    if (new_mask != mask || !renderer || index < 0 || index >= renderer->inq_no_partitions()) {
        VWarn("BrushController::fill_region -- no fill region %d on this mask\n", index);
        return;
    }
    if (!ensure_original())
        return;
    // Comes before the undo copy, so that a previewed fill is not saved as part of the earlier
    // mask.
    remove_last_fill(changed);
    if (commit)
        save_whole_mask_for_undo(mask);
    renderer->fill_region(index, commit);
    has_fill_preview = !commit;
    changed.set_union(mask->inq_irect());
    total_changed.set_union(mask->inq_irect());
}

void BrushController::remove_last_fill(ZIntRect& changed)
{
    if (!has_fill_preview)
        return;
    // Cleared first, so one preview is taken back at most once, even when the check below fails.
    has_fill_preview = false;
    if (!renderer || !ensure_original())
        return;
    renderer->remove_last_fill();
    changed.set_union(mask->inq_irect());
    total_changed.set_union(mask->inq_irect());
}
