// KYBodyConstrainedWarpingInterfaceConfig: the application's values for the
// warp fixer's controller. One constraint type, "Translation" (the default);
// the display names are paired with the types by index, so "uniform" names
// it and the other two names go unused. Brush radii and line widths scale
// with the width of the first person's face box: a face 200 pixels wide
// gives radii 10 to 50 and line widths 50 to 150; without a project or a
// person the fixed fallbacks 10 to 100 apply to both.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"

class KYBodyMain;

class KYBodyConstrainedWarpingInterfaceConfig : public ConstrainedWarpingInterfaceConfig
{
    Q_OBJECT

public:
    explicit KYBodyConstrainedWarpingInterfaceConfig(KYBodyMain* main, QObject* parent = nullptr);

    QStringList inq_constraint_types() const override;
    QStringList inq_constraint_names() const override;
    double inq_brush_multiplier() const override;
    double inq_minimum_brush_radius() const override;
    double inq_maximum_brush_radius() const override;
    double inq_minimum_line_width() const override;
    double inq_maximum_line_width() const override;
    QColor inq_mouse_text_background_color() const override;
    QColor inq_mouse_text_foreground_color() const override;

    // The width of body model 0's face box in the session's project; 0 with
    // no project, no person or a box that is not a finite positive width.
    double inq_face_width() const;
    // multiple times the face width, or fallback while that width is 0.
    double inq_face_width_multiple(double multiple, double fallback) const;

private:
    KYBodyMain* main;
};
