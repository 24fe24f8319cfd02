// BrushController: the engine's mask brush, a front end of ImagingCore's
// BrushMethodRenderer. It holds the map being brushed (an 8- or 16-bit grey
// mask), its state before the stroke (the renderer paints each dab from
// it, so a stroke never adds up over itself), an 8-bit colour copy of the
// image the smart brush follows, the area changed since it was last asked,
// and the undo data of the last finished stroke.
//
// Positions are in the mask's pixels (photograph coordinates, row 0 at the
// bottom), rounded to the nearest pixel. A dab without a usable mask, or a
// smart dab without an image of the mask's size, paints nothing. Only the
// controlling thread uses the controller (the renderer's loops run their
// rows in parallel).
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <memory>

class BrushMethodRenderer;
class ZGeneralPixelMap;
class ZMipMap;

class BrushController
{
public:
    BrushController();
    ~BrushController();
    BrushController(const BrushController&) = delete;
    BrushController& operator=(const BrushController&) = delete;

    // The map to paint on; null detaches. Another map drops the state kept
    // from the previous one.
    void set_mask(ZGeneralPixelMap* mask);
    ZGeneralPixelMap* inq_mask() const { return mask; }
    // The image the smart brush follows (copied as 8-bit colour; null or
    // empty: none).
    void set_wrt(const ZGeneralPixelMap* image);
    // Attaches the mask, forgets its earlier state and keeps the scale.
    void init_brush(ZGeneralPixelMap* mask, double one_cm_in_pixels);
    double inq_one_cm_in_pixels() const { return one_cm; }
    // Drops the copies (image, earlier mask state, undo data).
    void clear_cache();

    // The first dab of a stroke: radius in pixels, softness, opacity (0-1),
    // value (above 0.5 raises the mask, otherwise lowers it); smart brush,
    // graph cut, smartness; renew (learn the brush colours again). The dab's
    // square is joined to changed.
    void start_brushing(ZGeneralPixelMap* mask, const ZVector2& pos, double radius, double softness, double opacity,
                        double value, ZIntRect& changed, bool smart, bool graph_cut, double smartness, bool renew);
    // A further dab of the stroke, with the stroke's settings and the given
    // opacity (0-1).
    void drag_mouse(const ZVector2& pos, double opacity, ZIntRect& changed, bool smart, bool graph_cut,
                    double smartness);
    // A preview dab, taken back by remove_last_brush_stroke.
    void hover_mouse(ZGeneralPixelMap* mask, const ZVector2& pos, double radius, double softness, double opacity,
                     double value, ZIntRect& changed, bool smart, bool graph_cut, double smartness);
    // Commits the stroke: its pixels become the mask's state before the next
    // stroke, and the pixels it covered before become the undo data.
    void finish_brushing();
    bool inq_brushing() const { return brushing; }
    // Takes back the last preview dab (the mask must be the one brushed).
    void remove_last_brush_stroke(ZGeneralPixelMap* mask, ZIntRect& changed);
    // Forgets the mask's state before the stroke; the next stroke copies it
    // again (after the mask was changed by other means).
    void reset_original_mask();
    // The union of the dab squares since the last call; then null.
    void inq_total_area_changed_and_reset(ZIntRect& area);

    // Region fills. find_fill_regions looks for up to four large regions of
    // the mask (its state before the next stroke) that a fill of value would
    // change, unselected ones for a value above 0.5, selected ones (to clear)
    // otherwise, and answers how many it found; inq_fill_point gives a place
    // inside region index to offer its fill (false for an index that names
    // none). fill_region fills one with the value of the search: a preview
    // (taken back by remove_last_fill or by the next stroke, fill or search)
    // or, with commit, into the mask's state too, the whole mask before it
    // kept as the undo data. changed is joined with the area that changed.
    int find_fill_regions(ZGeneralPixelMap* mask, double value);
    bool inq_fill_point(int index, ZVector2* point) const;
    void fill_region(ZGeneralPixelMap* mask, int index, bool commit, ZIntRect& changed);
    void remove_last_fill(ZIntRect& changed);

    // Keeps a copy of the whole mask as the undo data.
    void save_whole_mask_for_undo(ZGeneralPixelMap* mask);
    // Hands over the undo data (the caller owns *saved, whose pixel (0, 0)
    // lies at the area's bottom-left corner) and forgets it; null and a null
    // area when there is none.
    void get_undo_data(ZGeneralPixelMap** saved, ZIntRect* area);
    // Exchanges saved's pixels with the mask's pixels in area, so a second
    // call redoes. Maps of different formats, or an area that saved or the
    // mask do not cover, change nothing (a warning).
    static void perform_undo(ZGeneralPixelMap* saved, ZGeneralPixelMap* mask, ZIntRect& area);

private:
    bool ensure_original();
    void set_brush(double radius, double softness, double opacity, double value, bool smart, bool graph_cut,
                   double smartness);
    void dab(const ZVector2& pos, ZIntRect& changed, bool renew);

    ZGeneralPixelMap* mask = nullptr;
    std::unique_ptr<ZGeneralPixelMap> original;
    std::unique_ptr<ZGeneralPixelMap> colour;
    std::unique_ptr<ZMipMap> colour_pyramid;
    std::unique_ptr<BrushMethodRenderer> renderer;
    std::unique_ptr<ZGeneralPixelMap> undo_saved;
    ZIntRect undo_area;
    ZIntRect total_changed;
    double one_cm = 0.0;
    double radius = 0.0, softness = 0.0, value = 1.0;
    bool brushing = false;
    bool has_preview = false;
    bool has_fill_preview = false;
    int preview_x = 0, preview_y = 0;
};
