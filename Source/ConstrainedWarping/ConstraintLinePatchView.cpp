/*
 * Keeps one edge polygon and one fill polygon per piece of the line, at the same index in two
 * parallel vectors. update() matches them to the patch and serves both the first build and every
 * later change. Add and remove only put the drawables on the canvas or take them off; zeroing
 * forgets them all, and the next add builds them anew.
 */
#include "Source/ConstrainedWarping/ConstraintLinePatchView.h"

#include "Source/Canvas/VQContourDraw.h"
#include "Source/Canvas/VQPolygonDraw.h"

#include <algorithm>

ConstraintLinePatchView::ConstraintLinePatchView(ConstrainedWarpingInterface* i, ConstraintLinePatch* p)
    : ConstraintPatchListeningView<ConstraintLinePatch>(i, p)
{
    create_outline();
}

ConstraintLinePatchView::~ConstraintLinePatchView()
{
    destroy(outline);
    for (VQPolygonDraw*& d : segment_outlines)
        destroy(d);
    for (VQPolygonDraw*& d : segment_fills)
        destroy(d);
}

void ConstraintLinePatchView::create_outline()
{
    outline = new VQContourDraw(QColor(127, 0, 0, 255));
    outline->m_hit_enabled = false;
    outline->set_layer(3);
    update();
}

void ConstraintLinePatchView::update()
{
    if (outline)
        outline->set_contour(patch->inq_overall_contour());
    const size_t n = static_cast<size_t>(patch->inq_line_segment_contour_count());
    // m pairs exist and n are needed. From 2 to 3 pieces, pairs 0 and 1 are reshaped and pair 2 is
    // created; from 3 to 1, pair 0 is reshaped and pairs 1 and 2 are destroyed.
    const size_t m = segment_outlines.size();
    for (size_t i = 0; i < std::min(m, n); ++i) {
        const HLXVisionLib::VContour c = patch->inq_line_segment_contour(static_cast<int>(i));
        segment_outlines[i]->set_contour(c);
        segment_fills[i]->set_contour(c);
    }
    // Used for new pairs only; existing ones get their colour from patch_selected_changed().
    const QColor colour = inq_color(patch->is_selected());
    for (size_t i = m; i < n; ++i) {
        const HLXVisionLib::VContour c = patch->inq_line_segment_contour(static_cast<int>(i));
        auto* edge = new VQPolygonDraw(colour);
        edge->m_hit_enabled = false;
        edge->set_contour(c);
        // Without a brush this polygon is just the edge, leaving the inside to the fill polygon,
        // which in turn has no outline.
        edge->set_brush_pattern(Qt::NoBrush);
        edge->set_layer(2);
        auto* fill = new VQPolygonDraw(colour);
        fill->m_hit_enabled = false;
        fill->set_contour(c);
        fill->outline = false;
        fill->set_layer(1);
        segment_outlines.push_back(edge);
        segment_fills.push_back(fill);
        // Pairs made while the view is shown must join the canvas here, since no further add call
        // follows a change of the line.
        put_on(canvas, edge);
        put_on(canvas, fill);
    }
    for (size_t i = n; i < m; ++i) {
        destroy(segment_outlines[i]);
        destroy(segment_fills[i]);
    }
    // The vectors are cut to n so that later loops do not meet the destroyed entries.
    if (m > n) {
        segment_outlines.resize(n);
        segment_fills.resize(n);
    }
}

void ConstraintLinePatchView::add_patch_draw_items(VQCanvas* c)
{
    // After zeroing the vectors are empty, so the update() inside create_outline() rebuilds every
    // pair before the loop below runs.
    if (!outline)
        create_outline();
    put_on(c, outline);
    for (size_t i = 0; i < segment_outlines.size(); ++i) {
        put_on(c, segment_outlines[i]);
        put_on(c, segment_fills[i]);
    }
}

void ConstraintLinePatchView::remove_patch_draw_items()
{
    take_off(outline);
    for (size_t i = 0; i < segment_outlines.size(); ++i) {
        take_off(segment_outlines[i]);
        take_off(segment_fills[i]);
    }
}

void ConstraintLinePatchView::zero_patch_draw_items()
{
    outline = nullptr;
    segment_outlines.clear();
    segment_fills.clear();
}

void ConstraintLinePatchView::patch_changed(ConstraintPatchBase* p)
{
    (void)p;
    update();
}

void ConstraintLinePatchView::patch_selected_changed(ConstraintPatchBase* p)
{
    (void)p;
    const QColor colour = inq_color(patch->is_selected());
    for (VQPolygonDraw* d : segment_outlines)
        d->set_color(colour);
    for (VQPolygonDraw* d : segment_fills)
        d->set_color(colour);
}
