// KYBodyModeEditShape: the body-shape section ("EDIT_SHAPE", right canvas):
// the shape sliders drive the warp of the subject. The outlines and the
// skeleton show only while the pointer is over the right canvas.
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditShape : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditShape(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_SHAPE"); }
    // The QML section's name on the signal hub.
    QString inq_section_handle() const override { return QStringLiteral("shape sliders"); }
    // Hides the skeleton and every outline.
    void leave_event(QEvent* event) override;
    // Shows the skeleton and every outline again, in the edit look.
    void enter_event(QEvent* event) override;
    // The body's bounds on the canvas.
    HLXVisionLib::VRect inq_default_view_rect() const override;
};
