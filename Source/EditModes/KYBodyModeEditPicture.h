// KYBodyModeEditPicture: the whole-picture section ("EDIT_PICTURE", right
// canvas, context property "picture_mode"): twelve sliders set the image
// manipulator's global adjustments. While the mode is active the retextured
// picture holds no adjustments and every canvas update adds them to the
// visible part only; leaving the mode (and the before/after animation)
// bakes them into the retextured picture that the other modes show.
//
// A slider change is one CommandPictureMoveSlider (a drag merges into one
// undo step), a switch of the section one CommandPictureSectionOnOff. The
// adjustments in force when the section was last switched off are kept in
// the mode for the next switch-on; they outlive a closed project. The mode
// draws no overlays. QML calls arriving while the mode is busy are dropped,
// so the native side's own slider and section echoes push nothing.
#pragma once

#include "BodySculpting/Manipulation/ImageGlobalEffectsParameters.h"
#include "Source/EditModes/KYBodyModeEditBase.h"

#include <QString>

namespace BodySculpting {
class ImageGlobalEffects;
class ImageManipulator;
}

class KYBodyModeEditPicture : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    using AdjustmentType = BodySculpting::AdjustmentType;

    explicit KYBodyModeEditPicture(KYBodyMain* main);
    ~KYBodyModeEditPicture() override;

    QString inq_handle() const override { return QStringLiteral("EDIT_PICTURE"); }
    QString inq_section_handle() const override { return QStringLiteral("picture"); }
    // Hands the canvas layout to the other edit sections and bakes the
    // adjustments into the retextured picture.
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    // No overlays: ready to draw, then the canvas picture.
    void add_display_objects(KYBodyCanvasController* controller) override;
    void key_press(QKeyEvent* event) override;
    // The view's picture with the adjustments over the visible part.
    void update_canvas_image() override;
    // The global effects over the original (false without a picture).
    bool init() override;
    // The whole picture.
    HLXVisionLib::VRect inq_default_view_rect() const override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    // The animation shows the picture with the adjustments baked in; the
    // next canvas update takes them out again.
    void start_animation() override;

    Q_INVOKABLE void slider_changed(QString slider_name, double value);
    Q_INVOKABLE void set_section_on_from_qml(bool section_on);

    // The commands' steps: one adjustment, or all twelve, into the global
    // effects, then the canvas and the QML sliders follow (busy meanwhile).
    void update_parameter_value(AdjustmentType type, double position);
    void update_parameters_values(const BodySculpting::ImageGlobalEffectsParameters& parameters);
    // The twelve positions to QML in code order.
    void set_sliders_to_parameters_values();

    // The manipulator's adjustments once the mode has been entered; null
    // before.
    BodySculpting::ImageGlobalEffects* inq_global_effects() const;

    const BodySculpting::ImageGlobalEffectsParameters& inq_kept_parameters() const { return kept_parameters; }
    void set_kept_parameters(const BodySculpting::ImageGlobalEffectsParameters& p) { kept_parameters = p; }
    bool inq_effects_baked() const { return effects_baked_flag; }

    // The section's names of the adjustments, both ways: an unknown name
    // is auto levels, a code above 11 has no name.
    static AdjustmentType inq_adjustment_type(const QString& name);
    static QString inq_slider_name(AdjustmentType type);

signals:
    void setSlider(QString slider_name_from_core, double slider_value_from_core);

private:
    // The controller's manipulator while a project is open, else null.
    BodySculpting::ImageManipulator* project_manipulator() const;

    BodySculpting::ImageGlobalEffectsParameters kept_parameters;
    bool effects_baked_flag = false;
};
