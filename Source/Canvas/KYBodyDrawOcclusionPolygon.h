// KYBodyDrawOcclusionPolygon: two overlapping body parts, the one in front
// painted whole and of the one behind only what the front part leaves
// uncovered, each in its own colour. The overlap stage keeps one on each of
// its canvases and swaps the outlines between them to show both readings.
// Outlines are in canvas coordinates; the pen is in screen pixels and not
// scaled by the screen resolution. GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QColor>
#include <QRect>

class KYBodyDrawOcclusionPolygon : public VQDraw
{
public:
    KYBodyDrawOcclusionPolygon() = default;
    KYBodyDrawOcclusionPolygon(const QColor& front, const QColor& back) : front_color(front), back_color(back) {}

    // Copies both outlines, sets the bounds and shows the overlay; no repaint.
    void set_contours(const HLXVisionLib::VContour& front, const HLXVisionLib::VContour& back);
    // No repaint.
    void set_colors(const QColor& front, const QColor& back);

    // The union of the two outlines' boxes, canvas coordinates.
    QRect inq_bounds() const;
    // The screen box of the mapped bounds (without the pen).
    QRect inq_bounds(const QTransform& transform) const;

    void paint(QPainter& painter, const QTransform& transform) override;
    // -1 while empty; else the distance to the bounds box (0 inside).
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void start_drag(const QTransform&) override {}
    void end_drag(const QTransform&) override {}
    void abort_drag(const QTransform&) override {}
    int inq_type() override { return 20; }

    int inq_style() const { return style; }
    int inq_pen_width() const { return pen_width; }
    bool inq_emphasised() const { return emphasised; }
    const HLXVisionLib::VContour& inq_front_contour() const { return front_contour; }
    const HLXVisionLib::VContour& inq_back_contour() const { return back_contour; }
    const QColor& inq_front_color() const { return front_color; }
    const QColor& inq_back_color() const { return back_color; }

    // Set by the owner to hide the overlay while keeping its outlines.
    bool empty = true;

private:
    void paint_cut_out(QPainter& painter, const QTransform& transform);
    void paint_overlay(QPainter& painter, const QTransform& transform);

    QColor front_color;
    QColor back_color;
    HLXVisionLib::VContour front_contour;
    HLXVisionLib::VContour back_contour;
    // 1: cut-out, 0: overlay.
    int style = 1;
    HLXVisionLib::VRect bounds;
    bool emphasised = false;
    int pen_width = 5;
};
