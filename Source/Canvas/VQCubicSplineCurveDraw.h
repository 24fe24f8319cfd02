// VQCubicSplineCurveDraw: a plane cubic spline of its owner drawn as chains
// of cubic Bezier pieces (exact at every zoom), split by a visibility
// partition of the curve parameter [0, n] into drawn and hidden stretches.
// With handles it shows a picture at every control point and drags one of
// them, refitting the owner's spline through the moved points.
//
// The spline and the pixmaps are not owned: the owner keeps them alive
// while the drawable is on a canvas. The Bezier pieces are rebuilt from the
// spline at every paint, so changes made to the spline in place show at the
// next paint; the control points shown as handles are those copied at the
// last set_spline.
#pragma once

#include "Source/Canvas/VQSplineCurveDrawBase.h"

#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Graphs/VPartition.h"

#include <QColor>

class QPixmap;

class VQCubicSplineCurveDraw : public VQSplineCurveDrawBase
{
public:
    VQCubicSplineCurveDraw(const QPixmap* handle_pixmap, const QPixmap* highlit_handle_pixmap);
    VQCubicSplineCurveDraw(const QColor& color, const QPixmap* handle_pixmap, const QPixmap* highlit_handle_pixmap);

    void set_spline(HLXVisionLib::VCubicSplineCurve2D* spline);
    void set_spline(HLXVisionLib::VCubicSplineCurve2D* spline, const HLXVisionLib::VPartition& visibility);
    // Taken at the next paint.
    void set_visibility(const HLXVisionLib::VPartition& partition) { visibility = partition; }
    QRect inq_bounds(const QTransform& view) const override;
    void update_beziers() override;

    void paint(QPainter& painter, const QTransform& view) override;
    // Without handles, to the nearest drawn stretch; with handles, to the
    // nearest control point (hit_index). 1e10 when there is nothing.
    double inq_distance(const QPointF& point) override;
    // Also drops the highlight.
    void abort_drag(const QTransform& view) override;

    QColor highlight_color{0, 255, 0};
    bool show_handles = false;
    HLXVisionLib::VCubicSplineCurve2D* spline = nullptr;
    bool show_curve = true;
    int alpha = 128;
    bool outline = true;

protected:
    bool inq_drags_handles() const override { return show_handles; }
    HLXVisionLib::VCubicSplineCurve2D* inq_fitted_spline() override { return spline; }
};
