// KYBodyModeEditShape: the body-shape section ("EDIT_SHAPE", right canvas):
// the shape sliders drive the warp of the subject. A QML slider change
// becomes one CommandShapeMoveSlider on the main undo stack, whose redo
// moves the shape vector, sets every slider from it, moves the warped
// body's curves and repaints the warped picture. The outlines and the
// skeleton show only while the pointer is over the right canvas.
//
// QML calls (the context property "shape_mode") arriving while the mode is
// busy are dropped: a change already being processed, or the native side
// itself setting the QML sliders (every helper that sets sliders holds the
// busy guard, so the sliders' echoes never push commands).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "Source/EditModes/KYBodyModeEditBase.h"

#include <memory>

class KYBodySliderControl;

class KYBodyModeEditShape : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditShape(KYBodyMain* main);
    ~KYBodyModeEditShape() override;

    QString inq_handle() const override { return QStringLiteral("EDIT_SHAPE"); }
    // The QML section's name on the signal hub.
    QString inq_section_handle() const override { return QStringLiteral("shape sliders"); }
    // Hides the skeleton and every outline.
    void leave_event(QEvent* event) override;
    // Shows the skeleton and every outline again, in the edit look.
    void enter_event(QEvent* event) override;
    // The body's bounds on the canvas.
    HLXVisionLib::VRect inq_default_view_rect() const override;
    // Forgets the tree (it is built again on the next init) and the view.
    void reset() override;
    // Builds the tree when there is none (or the one there does not fit the
    // person's shape vector), then sets every slider from the warped body.
    bool init() override;
    bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                   bool curves_changed, bool occlusions_changed) override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;

    Q_INVOKABLE void slider_changed(QString slider_name, double slider_value);
    Q_INVOKABLE void preview_slider(QString slider_name);
    Q_INVOKABLE void reset_slider(QString slider_name);

    // The warped body follows current_shape_vector; the canvas repaints.
    void update_curves_warp_and_draw();
    // Every slider from the shape (the masked form when mask is not empty),
    // busy meanwhile.
    void update_sliders_from_shape_vector(const HLXVisionLib::VArray& shape, const HLXVisionLib::VArray& mask);
    // current_shape_vector and every slider from the warped body, busy
    // meanwhile.
    void update_sliders_from_warped_model();
    void update_skeleton_curves_sliders_and_draw();

    KYBodySliderControl* inq_slider_control() const { return slider_control.get(); }
    const HLXVisionLib::VArray& inq_current_shape_vector() const { return current_shape_vector; }
    void set_current_shape_vector(const HLXVisionLib::VArray& shape) { current_shape_vector = shape; }

private:
    // The tree's masks have the length of the person's shape vector.
    bool tree_fits_person() const;

    std::unique_ptr<KYBodySliderControl> slider_control;
    HLXVisionLib::VArray current_shape_vector;
};
