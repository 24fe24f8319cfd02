#include "Source/EditModes/KYBodyModeEditShape.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "BodySculpting/Model/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelProject.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/EditModes/CommandShapeMoveSlider.h"
#include "Source/EditModes/CommandShapeResetMaskSliders.h"
#include "Source/EditModes/CommandWarpingModesSectionOnOff.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QUndoStack>

using HLXVisionLib::VArray;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

KYBodyModeEditShape::KYBodyModeEditShape(KYBodyMain* main)
    : KYBodyModeEditBase(main), slider_control(std::make_unique<KYBodySliderControl>(main))
{}

KYBodyModeEditShape::~KYBodyModeEditShape() = default;

void KYBodyModeEditShape::leave_event(QEvent* event)
{
    show_skeleton_flag = false;
    show_curves_flag = false;
    draw();
    KYBodyModeEditBase::leave_event(event);
}

void KYBodyModeEditShape::enter_event(QEvent* event)
{
    if (skeleton_overlay)
        show_skeleton_flag = true;
    show_curves_flag = true;
    for (KYBodyDrawCurveSpline* overlay : curve_overlays) {
        overlay->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        overlay->m_visible = true;
    }
    draw();
    KYBodyModeEditBase::enter_event(event);
}

VRect KYBodyModeEditShape::inq_default_view_rect() const
{
    // Without a person there is no body to frame: no default view.
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (!views || !session || !session->inq_current_body_model())
        return VRect();
    return views->inq_body_bounds();
}

void KYBodyModeEditShape::reset()
{
    slider_control->initialised_flag = false;
    previous_view_rect = VRect();
    KYBodyModeEditBase::reset();
}

void KYBodyModeEditShape::initialise_mode(const VString& handle)
{
    BusyGuard busy(this);
    show_curves_flag = true;
    show_skeleton_flag = true;
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub)
        emit hub->gotoQMLEditMode(QStringLiteral("EDIT_SHAPE"));
    KYBodyModeEditBase::initialise_mode(handle);
    BodySculpting::BodyModelProject* project = inq_project();
    if (project && project->inq_warped_body_models())
        project->inq_warped_body_models()->incorporate_curve_constraints();
    if (hub && session && session->inq_current_body_model())
        hub->set_shape_mode_gender();
    init();
}

bool KYBodyModeEditShape::tree_fits_person() const
{
    const KYBodySliderBase* root = slider_control->inq_root();
    BodySculpting::BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    if (!root || !model || !slider_control->vectoriser)
        return false;
    const int length = slider_control->vectoriser->inq_body_model_vector_length(model);
    if (!slider_tree_arrays_agree(root))
        return false;
    for (const KYBodySliderBase* child : root->inq_children())
        if (child->element_mask.inq_no_elements() != 0 &&
            static_cast<int>(child->element_mask.inq_no_elements()) != length)
            return false;
    return true;
}

bool KYBodyModeEditShape::init()
{
    BodySculpting::BodyModelProject* project = inq_project();
    BodySculpting::BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (!project || !model || !warped)
        return false;
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    if (warper && warper->inq_warp_parameter_interface())
        slider_control->mls_weight_parameter =
            warper->inq_warp_parameter_interface()->inq_mls_weight_function_parameter();
    // A tree read from a project that does not fit this person (another
    // curve table, a damaged file) would break every move: build anew.
    if (slider_control->inq_initialised() && !tree_fits_person()) {
        VWarn("KYBodyModeEditShape::init -- the stored sliders do not fit the person; building them again\n");
        slider_control->initialised_flag = false;
    }
    if (!slider_control->inq_initialised()) {
        KYBodyModalDlg* dialog = main ? main->inq_modal_dlg() : nullptr;
        if (dialog)
            dialog->show_dialog(VString(QCoreApplication::translate("KYBodyModeEditShape", "analyzing shape")), 50.0);
        const VRect picture =
            project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
        // The initialisation's parallel loops read both persons' curve
        // frames, which are computed on first use: compute them here, on
        // one thread, so the loops only read.
        for (BodySculpting::BodyModel* person : {model, warped})
            for (BodySculpting::BodyCurve* curve : person->inq_curves())
                curve->inq_bone_y(0.0);
        slider_control->init(model, warped, picture, warper);
        if (dialog)
            dialog->hide_dialog();
    }
    {
        BusyGuard busy(this);
        current_shape_vector = slider_control->update_sliders_from_model(warped);
    }
    return slider_control->inq_initialised();
}

bool KYBodyModeEditShape::reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                                    bool curves_changed, bool occlusions_changed)
{
    if (face_changed || gender_changed || skeleton_changed || curves_changed || occlusions_changed)
        reset();
    return init();
}

void KYBodyModeEditShape::slider_changed(QString slider_name, double slider_value)
{
    if (slider_name == QLatin1String("default") || !slider_control->inq_initialised())
        return;
    // A value arriving while a change is processed, or while the native
    // side sets the sliders, makes no command.
    if (inq_busy())
        return;
    BusyGuard busy(this);
    QCoreApplication::processEvents();
    KYBodySliderBase* slider = slider_control->inq_slider(VString(slider_name));
    if (slider && main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandShapeMoveSlider(this, slider, slider_value));
}

void KYBodyModeEditShape::reset_slider(QString slider_name)
{
    if (!slider_control->inq_initialised() || inq_busy())
        return;
    KYBodySliderBase* slider = slider_control->inq_slider(VString(slider_name));
    if (!slider)
        return;
    if (!slider->inq_children().empty() && slider->element_mask.inq_no_elements() != 0) {
        if (main && main->inq_undo_stack())
            main->inq_undo_stack()->push(new CommandShapeResetMaskSliders(this, slider->element_mask));
        return;
    }
    slider_changed(slider_name, 0.5);
}

void KYBodyModeEditShape::preview_slider(QString slider_name)
{
    if (slider_name == QLatin1String("exited")) {
        show_curves_flag = false;
        for (KYBodyDrawCurveSpline* overlay : curve_overlays) {
            overlay->m_visible = false;
            overlay->reset_opacity();
            overlay->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        }
        show_face_flag = false;
    } else if (slider_name == QLatin1String("stretch neck") || slider_name == QLatin1String("translate face")) {
        show_face_flag = true;
    } else if (slider_control->inq_initialised()) {
        show_curves_flag = true;
        BodySculpting::BodyModel* model = session ? session->inq_current_body_model() : nullptr;
        const std::vector<VArray> opacities =
            model ? slider_control->inq_curve_opacity(VString(slider_name), model) : std::vector<VArray>();
        for (size_t i = 0; i < curve_overlays.size(); ++i) {
            curve_overlays[i]->m_visible = true;
            curve_overlays[i]->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_PREVIEW_SLIDER);
            if (i < opacities.size())
                curve_overlays[i]->set_opacity(opacities[i]);
        }
    }
    draw();
}

void KYBodyModeEditShape::update_curves_warp_and_draw()
{
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (draw_warped && warped)
        slider_control->set_model_curves(warped, VArray(current_shape_vector));
    update_canvas_image();
    draw();
}

void KYBodyModeEditShape::update_sliders_from_shape_vector(const VArray& shape, const VArray& mask)
{
    BusyGuard busy(this);
    slider_control->update_sliders_from_shape_vector(shape, mask);
}

void KYBodyModeEditShape::update_sliders_from_warped_model()
{
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (!warped)
        return;
    BusyGuard busy(this);
    current_shape_vector = slider_control->update_sliders_from_model(warped);
}

void KYBodyModeEditShape::update_skeleton_curves_sliders_and_draw()
{
    update_sliders_from_warped_model();
    update_canvas_image();
    draw();
}

void KYBodyModeEditShape::set_section_on_from_qml(bool section_on)
{
    if (inq_busy())
        return;
    if (section_on == section_on_flag)
        return;
    if (session && session->inq_file_is_open() && main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandWarpingModesSectionOnOff(this, section_on));
    section_on_flag = section_on;
}

void KYBodyModeEditShape::key_press(QKeyEvent* event)
{
    if (event->key() == Qt::Key_R && section_on_flag && !inq_busy() && session && session->inq_file_is_open() &&
        main && main->inq_undo_stack()) {
        main->inq_undo_stack()->push(new CommandWarpingModesSectionOnOff(this, false));
        draw();
    }
    KYBodyModeEditBase::key_press(event);
}
