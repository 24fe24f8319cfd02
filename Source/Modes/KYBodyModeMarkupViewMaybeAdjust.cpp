/*
 * Fits a body model to the subject, draws its curves and skeleton over the picture and leads out
 * of markup. initialise_mode calls fit_body_model, which alternates between the calling thread and
 * blocks handed to run_on_gui_thread: run_fit produces a model, install_fitted_model puts it into
 * the project and finish_fit settles the flags and asks for the dialog. The overlays made by
 * add_display_objects are refreshed from the session's current model by draw. go_to_next_mode
 * leaves by way of the pause in KYBodyModeMarkupView, while move_to_edit goes straight to
 * EDIT_SHAPE.
 */
#include "Source/Modes/KYBodyModeMarkupViewMaybeAdjust.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeInitialiser.h"
#include "Source/Modes/KYBodyModeMarkupView.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaObject>
#include <QQuickWindow>
#include <QThread>
#include <QUndoStack>

#include <cstdio>
#include <exception>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelEstimator;
using BodySculpting::BodyModelProject;
using BodySculpting::Skeleton;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Bone (edge index) of each curve overlay, in the body model's curve order.
constexpr int k_overlay_bones[18] = {7, 7, 5, 5, 6, 6, 4, 4, 8, 8, 14, 14, 12, 12, 13, 13, 11, 11};

// The project's picture rectangle, or an empty one.
VRect original_rect(const BodyModelProject* project)
{
    return project && project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
}

}  // namespace

KYBodyModeMarkupViewMaybeAdjust::KYBodyModeMarkupViewMaybeAdjust(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

int KYBodyModeMarkupViewMaybeAdjust::inq_overlay_bone(int overlay)
{
    // Overlays come in pairs that share a bone: 2 and 3 both give 5, 10 and 11 both give 14. An
    // index outside 0 to 17 gives -1 instead of reading past the table.
    return overlay >= 0 && overlay < 18 ? k_overlay_bones[overlay] : -1;
}

void KYBodyModeMarkupViewMaybeAdjust::run_on_gui_thread(const std::function<void()>& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread one is already on would deadlock, so f runs directly
    // there, and also when no application object exists. From another thread the call returns only
    // after f has finished, which is what lets callers capture their own locals by reference.
    if (!app || QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

KYBodyModeInitialiser* KYBodyModeMarkupViewMaybeAdjust::create_initialiser()
{
    return new KYBodyModeInitialiser(this, true);
}

// --- Initialisation -------------------------------------------------------------------

void KYBodyModeMarkupViewMaybeAdjust::initialise_mode(const VString& handle)
{
    // The display flags return to their defaults and the undo history is emptied before the fit,
    // so no undo step from before can be applied to the model that the fit installs.
    run_on_gui_thread([this] {
        show_curves = true;
        show_skeleton = true;
        if (main && main->inq_undo_stack())
            main->inq_undo_stack()->clear();
    });
    KYBodyModeBase::initialise_mode(handle);
    fit_body_model();
    run_on_gui_thread([this] {
        BodyModelProject* project = inq_project();
        if (!project)
            return;
        // This block comes after fit_body_model has returned, so the warped models are initialised
        // from a project that already holds the fitted person, or the kept one if there was no
        // fit.
        project->initialise_warped_body_models(true);
        KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
        if (views) {
            VRect bounds = views->inq_picture_bounds();
            bounds.add_border(0.01);
            views->animate_to_canvas_view(bounds, true, 250);
        }
        if (drawing_canvas) {
            drawing_canvas->m_draw_hit_last = true;
            // Without a canvas or a window the pixel ratio falls back to 1.0. The resize is
            // skipped while the drawing canvas has no width or height, as happens before it is
            // laid out.
            const double ratio = canvas && canvas->window() ? canvas->window()->devicePixelRatio() : 1.0;
            if (project->inq_image_data() && drawing_canvas->width() > 0 && drawing_canvas->height() > 0)
                project->inq_image_data()->resize_displayed_images(
                    VRect(QRectF(0, 0, drawing_canvas->width(), drawing_canvas->height())), ratio);
        }
        draw_warped = false;
        project->update_curve_visibility(0.3, 0.0);
        project->update_bone_validity(original_rect(project), 0.0);
    });
}

void KYBodyModeMarkupViewMaybeAdjust::fit_body_model()
{
    // Cleared first so that a skipped or failed fit does not leave the result of an earlier
    // initialisation standing; only install_fitted_model can set it again.
    fitted = false;
    bool fit = false;
    run_on_gui_thread([this, &fit] {
        if (main && main->inq_signals())
            emit main->inq_signals()->setStage2ControlsBeenOn();
        const KYBodyModeProgress* progress = session ? session->inq_mode_progress() : nullptr;
        // All conditions must hold for a fit. A session without a progress object counts as one
        // where the skeleton stage has not been visited. The result is written to the caller's
        // local, which is valid because run_on_gui_thread waits.
        fit = session && session->inq_using_body_model_estimator() && inq_project() &&
              session->inq_current_body_model() && !(progress && progress->inq_been_in_skeleton_mode());
        if (fit && main && main->inq_signals()) {
            emit main->inq_signals()->showMaleFemaleDialog(false);
            draw();
        }
    });
    if (fit) {
        std::unique_ptr<BodyModel> model = run_fit();
        if (model) {
            // The project is given a plain pointer while the unique_ptr keeps ownership, so this
            // model object is deleted at the end of the enclosing block, after the curve fit.
            run_on_gui_thread([this, &model] { install_fitted_model(model.get()); });
            // The outline curves of the installed person, fitted to the
            // photograph while the GUI thread waits.
            if (fitted) {
                // The curve fit works on the installed person, so it runs only when the
                // installation succeeded. A standard exception ends here with a warning: the
                // fitted body stays in place and finish_fit below still runs.
                try {
                    session->inq_body_model_estimator()->fit_curves_to_photograph(inq_project());
                } catch (const std::exception& e) {
                    VWarn(VString("KYBodyModeMarkupViewMaybeAdjust::fit_body_model -- the curve fit failed: ") +
                          e.what() + "\n");
                }
            }
        }
    }
    // Placed outside the condition, so the pins, the validity flags and the dialog are dealt with
    // whether or not a fit was made.
    run_on_gui_thread([this] { finish_fit(); });
}

std::unique_ptr<BodyModel> KYBodyModeMarkupViewMaybeAdjust::run_fit()
{
    // The inputs, read where the project lives.
    HLXVisionLib::VImage image;
    VRect face;
    int factor = 1;
    bool female = true;
    std::shared_ptr<BodyModelEstimator> estimator;
    // The lambda fills the locals above by reference while this thread waits; afterwards the
    // estimator works from these locals and does not have to go back to the project for them.
    run_on_gui_thread([&] {
        BodyModelProject* project = inq_project();
        const BodyModel* current = session->inq_current_body_model();
        estimator = session->inq_body_model_estimator();
        if (!project || !current || !project->inq_image_data())
            return;
        image = project->inq_image_data()->inq_image_for_vision();
        // The face rectangle is brought to the scale of the vision image by dividing by this
        // factor. With a factor of 2, a face centred at (800, 600) and 300 wide becomes one
        // centred at (400, 300) and 150 wide. The lower bound of 1 rules out a division by zero.
        factor = std::max(1, project->inq_image_data()->inq_scale_factor_vision_to_original());
        face = current->inq_face()->inq_face_rect();
        face.center.x /= factor;
        face.center.y /= factor;
        face.width /= factor;
        face.height /= factor;
        female = current->inq_face()->inq_female();
    });
    if (!estimator)
        return nullptr;
    // preprocess has to precede find_body, since it supplies the image and the face. Whatever is
    // thrown in this block is turned into a warning and a null result, so the caller has just one
    // failure case to handle.
    try {
        estimator->preprocess(image, face, factor);
        std::shared_ptr<BodyModel> model = estimator->find_body(female, false);
        if (!model) {
            VWarn("KYBodyModeMarkupViewMaybeAdjust::fit_body_model -- the estimator found no body; the current "
                  "model is kept\n");
            return nullptr;
        }
        // The tutorial file is read into the found model before the copy below is made, so the
        // returned model carries the override.
        handle_tutorial_override_model(model);
        return std::make_unique<BodyModel>(*model);
    } catch (const std::exception& e) {
        VWarn(VString("KYBodyModeMarkupViewMaybeAdjust::fit_body_model -- the body fit failed (") + e.what() +
              "); the current model is kept\n");
    } catch (...) {
        VWarn("KYBodyModeMarkupViewMaybeAdjust::fit_body_model -- the body fit failed; the current model is "
              "kept\n");
    }
    return nullptr;
}

void KYBodyModeMarkupViewMaybeAdjust::install_fitted_model(BodyModel* model)
{
    BodyModelProject* project = inq_project();
    BodyModel* current = session ? session->inq_current_body_model() : nullptr;
    if (!project || !current || !model)
        return;
    // Checked before anything is changed: a model without curve sets is turned down while the
    // project still holds its current person untouched.
    if (model->inq_no_curve_sets() == 0) {
        VWarn("KYBodyModeMarkupViewMaybeAdjust::fit_body_model -- the fitted body has no curves; the current "
              "model is kept\n");
        return;
    }
    // The face is set first because the next line computes skeleton vertex positions from the
    // model's own face; in the other order they would come from the face the estimator left there.
    model->inq_face()->set_face(current->inq_face());
    model->inq_skeleton()->set_vertex_positions_from_face(*model->inq_face());
    model->set_skin_map(current->inq_has_skin_map() ? current->inq_skin_map() : nullptr);
    // The project's answer decides whether fit_body_model goes on to the curve fit.
    fitted = project->initialize_body_model(model);
}

void KYBodyModeMarkupViewMaybeAdjust::finish_fit()
{
    BodyModelProject* project = inq_project();
    Skeleton* skeleton = session ? session->inq_current_skeleton() : nullptr;
    if (project && skeleton) {
        const int joints = static_cast<int>(skeleton->inq_vertices().size());
        // Joints 2 and 9 are passed over: their pinned flag is left as it was, not cleared. With
        // 14 joints, for example, 12 are pinned here.
        for (int j = 0; j < joints; ++j)
            if (j != 2 && j != 9)
                skeleton->set_vertex_pinned_flag(j, true);
        BodySculpting::BodyModels* persons = project->inq_body_models();
        for (unsigned int i = 0; persons && i < persons->inq_no_body_models(); ++i)
            if (BodyModel* person = persons->inq_body_model(i))
                person->incorporate_curve_constraints();
        project->update_bone_validity(original_rect(project), 0.0);
        // Bone 8 is marked valid after update_bone_validity, so that pass cannot overwrite the
        // flag, and before update_curve_validity, so the curve pass runs with it set. The size
        // test keeps the index within shorter skeletons.
        if (skeleton->inq_edges().size() > 8)
            skeleton->inq_edge(8u)->valid = true;
        project->update_curve_validity();
        // The project's bone order is taken from its first person, whichever person is current.
        if (project->inq_bone_priorities() && project->inq_no_body_models() > 0)
            if (BodyModel* first = project->inq_body_model(0))
                project->inq_bone_priorities()->set(first->inq_bone_priorities(), true);
    }
    // Sent even when there is no project or skeleton, since the user needs the dialog to move on
    // from this stage.
    if (main && main->inq_signals())
        emit main->inq_signals()->showFinishMarkupDialog(true);
}

void KYBodyModeMarkupViewMaybeAdjust::handle_tutorial_override_model(std::shared_ptr<BodyModel> model)
{
    // Runs on the thread of run_fit. The model is changed in place through the shared pointer, so
    // the caller sees the override without a return value.
    if (!model || !session || !session->using_tutorial())
        return;
    QString path;
    // Only the path is looked up on the GUI thread; the file test and the read stay on the calling
    // thread. The path remains empty without a tutorial manager, a tutorial or the matching
    // session type, and the fit is then kept.
    run_on_gui_thread([this, &path] {
        KYBodyTutorialManager* tutorials = main ? main->inq_tutorial_manager() : nullptr;
        const KYBodyTutorial* tutorial = tutorials ? tutorials->inq_tutorial(session->inq_tutorial_id()) : nullptr;
        if (tutorial && tutorial->inq_session_type() == 1)
            path = tutorial->get_override_model_filepath();
    });
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // A file that cannot be read warns and leaves the fit as it is.
    model->read(ZFileLocation(path, false));
}

// --- Display --------------------------------------------------------------------------

void KYBodyModeMarkupViewMaybeAdjust::add_curves(KYBodyCanvasController*)
{
    // With no drawing canvas the overlay list stays empty, and draw_curves then has nothing to
    // loop over.
    if (!drawing_canvas)
        return;
    const KYBodyColorDefs colours;
    for (int i = 0; i < 18; ++i) {
        auto* overlay = new KYBodyDrawCurveSpline(colours.inq_edge_color(k_overlay_bones[i]), nullptr, nullptr);
        overlay->set_line_width(10.0);
        overlay->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        overlay->set_editable(false);
        // The drawing canvas receives the overlay, and curve_overlays keeps a second, plain
        // pointer for later updates. Nothing in this class deletes it. The order of the list
        // matters, because draw_curves pairs overlay i with curve i of the model.
        drawing_canvas->add(overlay);
        curve_overlays.push_back(overlay);
    }
}

void KYBodyModeMarkupViewMaybeAdjust::add_display_objects(KYBodyCanvasController* controller)
{
    // Drops the pointers of an earlier call first; otherwise add_curves would append 18 more to
    // the old ones and draw_curves would update the stale front of the list.
    clear_display_objects();
    add_curves(controller);
    if (drawing_canvas) {
        skeleton_overlay = new KYBodyDrawSkeletonEdit();
        drawing_canvas->add(skeleton_overlay);
    }
    // Must be set before draw, which does nothing until it is true.
    ready_to_draw = true;
    update_canvas_image();
    draw();
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (views) {
        views->animate_to_canvas_view(views->moderate_bounds(views->inq_body_bounds().inq_rescale_height_width(1.25)),
                                      false, 250);
        draw();
    }
}

void KYBodyModeMarkupViewMaybeAdjust::clear_display_objects()
{
    // Only the pointers are forgotten here, the drawables themselves are not deleted. draw copes
    // with the empty state: no curves to loop over and no skeleton overlay to fill.
    curve_overlays.clear();
    skeleton_overlay = nullptr;
}

bool KYBodyModeMarkupViewMaybeAdjust::end_mode(const VString& next_mode)
{
    clear_display_objects();
    return KYBodyModeBase::end_mode(next_mode);
}

void KYBodyModeMarkupViewMaybeAdjust::draw()
{
    if (!ready_to_draw || !canvas)
        return;
    draw_curves();
    if (skeleton_overlay) {
        const Skeleton* skeleton = session ? session->inq_current_skeleton() : nullptr;
        if (show_skeleton && skeleton) {
            // The overlay is given the current skeleton anew at each draw, so joint changes show
            // up without further notice. When the skeleton is switched off or absent, the overlay
            // is hidden and stays on the canvas.
            skeleton_overlay->set_skeleton(*skeleton);
            skeleton_overlay->m_visible = true;
        } else {
            skeleton_overlay->m_visible = false;
        }
    }
    canvas->update();
}

void KYBodyModeMarkupViewMaybeAdjust::draw_curves()
{
    if (!show_curves) {
        for (KYBodyDrawCurveSpline* overlay : curve_overlays)
            overlay->m_visible = false;
        return;
    }
    // Without a model or project the overlays keep the splines and visibility of the previous
    // draw.
    const BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    const BodyModelProject* project = inq_project();
    if (!model || !project)
        return;
    const VRect picture = original_rect(project);
    const std::vector<BodyCurve*> curves = model->inq_curves();
    // The current person's curves follow those of the persons before it in
    // the collection's curve numbering.
    int first_curve = 0;
    const BodySculpting::BodyModels* persons = project->inq_body_models();
    for (int p = 0; persons && p < session->inq_current_body_index(); ++p)
        if (const BodyModel* other = persons->inq_body_model(static_cast<unsigned int>(p)))
            first_curve += static_cast<int>(other->inq_curves().size());
    const BodySculpting::BodyModelsBonePriorities* priorities = project->inq_bone_priorities();
    // The shorter list sets the limit, so a model with more or fewer than 18 curves cannot cause
    // an index past either end; surplus overlays are left unchanged.
    const size_t n = std::min(curves.size(), curve_overlays.size());
    for (size_t i = 0; i < n; ++i) {
        KYBodyDrawCurveSpline* overlay = curve_overlays[i];
        const BodyCurve* curve = curves[i];
        overlay->set_spline(curve->spline, curve->visibility, curve->constrained_points);
        const BodySculpting::SkeletonEdge* bone = curve->inq_bone();
        // This can only turn the flag off, never on: an overlay that is hidden after set_spline
        // stays hidden. The bone pointer is tested before it is used, so a curve without a bone is
        // not drawn.
        overlay->m_visible = overlay->m_visible && bone && bone->inq_in_image(picture) && curve->curve_valid &&
                             bone->valid;
        if (priorities && persons) {
            const int bone_index = persons->inq_bone_index(first_curve + static_cast<int>(i));
            // A negative bone index means there is no priority to look up, and the overlay keeps
            // its layer.
            if (bone_index >= 0)
                overlay->set_layer(priorities->inq_order().inq_priority(bone_index));
        }
    }
}

// --- Input ----------------------------------------------------------------------------

void KYBodyModeMarkupViewMaybeAdjust::mouse_press(QMouseEvent*)
{
    std::printf("Mouse pressed \n");
    std::fflush(stdout);
}

void KYBodyModeMarkupViewMaybeAdjust::mouse_move(QMouseEvent*) {}
void KYBodyModeMarkupViewMaybeAdjust::mouse_release(QMouseEvent*) {}
void KYBodyModeMarkupViewMaybeAdjust::mouse_double_click(QMouseEvent*) {}

void KYBodyModeMarkupViewMaybeAdjust::key_press(QKeyEvent* event)
{
    if (!event)
        return;
    // Both the main and the keypad Enter key count. This way out skips the MARKUP_VIEW pause that
    // go_to_next_mode makes. Handled keys return early and do not reach the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        move_to_edit();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (main)
            main->goto_right_mode(QStringLiteral("MARKUP_ADJUST_CURVE"), true);
        return;
    }
    KYBodyModeBase::key_press(event);
}

// --- Leaving markup -------------------------------------------------------------------

bool KYBodyModeMarkupViewMaybeAdjust::draw_session_record()
{
    // A sampling rate of one in four. The record itself is written and sent
    // only with the user's consent, by the session-data collector.
    return HLXVisionLib::VRandUniform() < 0.25;
}

void KYBodyModeMarkupViewMaybeAdjust::reset_edits_if_markup_changed(KYBodySession* session)
{
    const KYBodyModeProgress* progress = session ? session->inq_mode_progress() : nullptr;
    const BodyModelProject* project = session ? session->inq_project() : nullptr;
    // Both conditions are needed: changed markup with no editing yet leaves nothing to reset, and
    // edits over unchanged markup are kept. Any missing object means no reset.
    if (project && progress && progress->inq_been_in_editing_mode() && progress->inq_markup_changed())
        session->reset_all_shape_changes();
}

void KYBodyModeMarkupViewMaybeAdjust::go_to_next_mode()
{
    if (!main)
        return;
    // The notice is requested before the project updates and the mode switch below, which are the
    // work it covers.
    if (main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(VString(tr("processing")), 5.0);
    if (main->inq_signals()) {
        emit main->inq_signals()->hideHelpPanel();
        emit main->inq_signals()->gotoQMLMarkupStage(6);
    }
    draw();
    if (BodyModelProject* project = inq_project()) {
        project->update_curve_visibility(0.3, 0.0);
        project->update_bone_validity(original_rect(project), 0.3);
        // Curve visibility is computed a second time because the bone validity has just been
        // updated with a different argument.
        project->update_curve_visibility(0.3, 0.0);
        // Existing warped models have their shape changes reset; only a project that has none gets
        // them initialised here.
        if (project->inq_no_warped_body_models() > 0)
            session->reset_all_shape_changes();
        else
            project->initialise_warped_body_models(false);
    }
    // The pause view is armed before the switch because its first draw starts the timeline only
    // when armed. Should the cast find no such view, the switch is still requested but nothing is
    // armed here.
    if (auto* view = qobject_cast<KYBodyModeMarkupView*>(main->find_mode(QStringLiteral("MARKUP_VIEW"), RIGHT_IMAGE)))
        view->set_timeline(1100, QStringLiteral("EDIT_SHAPE"));
    main->goto_right_mode(QStringLiteral("MARKUP_VIEW"), true);
    // Cleared last, so that steps pushed during the updates or the switch are dropped as well.
    if (main->inq_undo_stack())
        main->inq_undo_stack()->clear();
}

void KYBodyModeMarkupViewMaybeAdjust::move_to_edit()
{
    if (!main)
        return;
    if (draw_session_record()) {
        ++session_records_requested;
        if (main->inq_session_info())
            main->inq_session_info()->maybe_write_info(main, false);
    }
    // The reset comes before init_modes, so the edit modes are set up on the shapes that remain
    // after it. The session record is requested earlier still, ahead of both.
    reset_edits_if_markup_changed(session);
    main->init_modes();
    main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    if (main->inq_view_manager())
        main->inq_view_manager()->zoom_to_body();
}
