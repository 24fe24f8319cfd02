/*
 * Carries what the editing modes share on the canvas: entry and exit, the overlays, the animation
 * and the basic keys and mouse moves. initialise_mode prepares the warped persons and fetches the
 * warper and manipulator; add_display_objects then builds the overlays and lets draw through,
 * which refreshes them from the session's current warped person. A running animation holds back
 * both draw and canvas image updates, so mouse presses, most keys, moves of the undo stack and
 * leaving the mode stop it. end_mode drops the overlay pointers, and the next entry needs new
 * ones.
 */
#include "Source/EditModes/KYBodyModeEditBase.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VDisplay.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/KYBodyDrawWarpAndPhotometricAnimation.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQMeshDraw.h"
#include "Source/EditModes/KYBodyModeEditView.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QUndoStack>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::BodyModels;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Edge colours of the outline pairs: slots 2k and 2k + 1 share one.
constexpr int curve_colours[KYBodyModeEditBase::no_curve_overlays / 2] = {7, 5, 6, 4, 8, 14, 12, 13, 11};

// The session's current person in the project's warped models, or null.
BodyModel* current_warped_model(const BodyModelProject* project, const KYBodySession* session)
{
    BodyModels* models = project ? project->inq_warped_body_models() : nullptr;
    const int person = session ? session->inq_current_body_index() : -1;
    // The negative test comes before the cast, since -1 as an unsigned number would be a huge
    // index. With two persons, 0 and 1 pass and 2 gives null.
    if (!models || person < 0 || static_cast<unsigned int>(person) >= models->inq_no_body_models())
        return nullptr;
    return models->inq_body_model(static_cast<unsigned int>(person));
}

}  // namespace

KYBodyModeEditBase::KYBodyModeEditBase(KYBodyMain* main)
    : KYBodyModeBase(main), animation(new KYBodyDrawWarpAndPhotometricAnimation(this))
{
    image_type = RIGHT_IMAGE;
    // A change of the undo stack's index ends a running animation. Qt removes the connection
    // itself when this mode is destroyed.
    if (main && main->inq_undo_stack())
        connect(main->inq_undo_stack(), &QUndoStack::indexChanged, this, &KYBodyModeEditBase::stop_animation);
}

KYBodyModeEditBase::~KYBodyModeEditBase()
{
    delete animation;
}

int KYBodyModeEditBase::curve_overlay_colour_index(int overlay)
{
    if (overlay < 0 || overlay >= no_curve_overlays)
        return -1;
    // Integer division pairs the slots: overlays 4 and 5 both read entry 2, which is colour 6.
    return curve_colours[overlay / 2];
}

bool KYBodyModeEditBase::inq_animation_running() const
{
    return animation->animation_running;
}

void KYBodyModeEditBase::update_canvas_image()
{
    // Held back during an animation, so a normal update does not replace the picture being
    // animated.
    if (!animation->animation_running)
        KYBodyModeBase::update_canvas_image();
}

void KYBodyModeEditBase::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditView>();
}

void KYBodyModeEditBase::start_animation()
{
    animation->start_animation();
    if (main && main->inq_signals())
        emit main->inq_signals()->setAnimating(true);
}

void KYBodyModeEditBase::stop_animation()
{
    // Runs in full even when nothing is animating, so callers need not ask first;
    // setAnimating(false) is then simply sent again.
    animation->stop_animation();
    if (main && main->inq_signals())
        emit main->inq_signals()->setAnimating(false);
}

void KYBodyModeEditBase::set_section_on(bool section_on)
{
    {
        // The guard covers the signal alone, so handlers called directly by it find the mode busy.
        // They also still see the old section_on_flag, which changes only after the emit.
        BusyGuard busy(this);
        if (main && main->inq_signals())
            emit main->inq_signals()->setSectionOn(inq_section_handle(), section_on);
    }
    section_on_flag = section_on;
}

// --- Entering and leaving --------------------------------------------------------

void KYBodyModeEditBase::initialise_mode(const VString& handle)
{
    BusyGuard busy(this);
    KYBodyModeBase::initialise_mode(handle);
    BodyModelProject* project = inq_project();
    if (main && main->inq_body_model_warper())
        main->inq_body_model_warper()->reset_warp();
    if (session && session->inq_mode_progress())
        session->inq_mode_progress()->set_been_in_editing_mode(true);
    objects_added_flag = false;
    if (main && main->inq_signals())
        emit main->inq_signals()->setAlreadyEditedFlag(true);
    body_model_warper = main ? main->inq_body_model_warper() : nullptr;
    // Stays null without a project, and draw_mesh then finds no warper and adds no mesh.
    image_manipulator = main && project ? main->inq_image_manipulator() : nullptr;
    if (project) {
        project->initialise_warped_body_models(false);
        BodySculpting::ImageWarper* warper = image_manipulator ? image_manipulator->inq_image_warper() : nullptr;
        // The body model warper takes over the image warper's weight parameter, so that bodies and
        // picture are warped with the same weighting.
        if (warper && warper->inq_warp_parameter_interface() && body_model_warper)
            body_model_warper->set_mls_weight_function_parameter(
                warper->inq_warp_parameter_interface()->inq_mls_weight_function_parameter());
        if (canvas && project->inq_image_data()) {
            // The canvas size is in device-independent pixels, so the screen's ratio is passed
            // with it; a canvas that is not in a window yet counts as 1.
            const double ratio = canvas->window() ? canvas->window()->effectiveDevicePixelRatio() : 1.0;
            project->inq_image_data()->resize_displayed_images(VRect(canvas->width(), canvas->height()),
                                                               ratio);
        }
    }
    draw_warped = true;
    if (project) {
        project->update_curve_visibility(0.3, 0.0);
        if (project->inq_image_data())
            project->update_bone_validity(project->inq_image_data()->inq_original_image_rect(), 0.0);
    }
    cursor_pushed_flag = false;
    // The construction's busy state ends with the first entry.
    if (entered_once)
        return;
    entered_once = true;
    // Lowered once in the object's life; doing it on each entry would leave the count too low for
    // the guards that rely on it. The guard at the top of this method still holds until the
    // return.
    --busy_depth;
}

void KYBodyModeEditBase::post_initialise()
{
    if (session)
        session->autosave_project_if_necessary();
}

bool KYBodyModeEditBase::end_mode(const VString& next_mode)
{
    // The animation is stopped while the overlays are still known. The base class gives the
    // result, and the overlays are dropped whatever it answers.
    stop_animation();
    clear_display_objects();
    return KYBodyModeBase::end_mode(next_mode);
}

// --- Overlays ---------------------------------------------------------------------

void KYBodyModeEditBase::add_curves(KYBodyCanvasController*)
{
    const KYBodyColorDefs colours;
    // Clearing drops plain pointers and deletes nothing. The order of refilling matters, because
    // draw_curves gives slot i the person's curve i.
    curve_overlays.clear();
    for (int i = 0; i < no_curve_overlays; ++i) {
        const QColor c = colours.inq_edge_color(curve_overlay_colour_index(i));
        // Red, green and blue come from the colour table, while the alpha is forced to 255, so the
        // table's own alpha plays no part.
        auto* overlay = new KYBodyDrawCurveSpline(QColor(c.red(), c.green(), c.blue(), 255), nullptr, nullptr);
        overlay->set_line_width(6.0);
        overlay->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        overlay->set_editable(false);
        curve_overlays.push_back(overlay);
        if (drawing_canvas)
            drawing_canvas->add(overlay);
    }
}

void KYBodyModeEditBase::add_skeleton(KYBodyCanvasController*)
{
    skeleton_overlay = new KYBodyDrawSkeletonEdit();
    if (drawing_canvas)
        drawing_canvas->add(skeleton_overlay);
}

void KYBodyModeEditBase::add_face(KYBodyCanvasController*)
{
    face_overlay = new KYBodyDrawFace(QColor(255, 255, 255, 255), false);
    face_overlay->line_width = 12.0;
    face_overlay->opacity = 0.5;
    if (drawing_canvas)
        drawing_canvas->add(face_overlay);
}

void KYBodyModeEditBase::add_display_objects(KYBodyCanvasController* controller)
{
    add_curves(controller);
    add_skeleton(controller);
    add_face(controller);
    update_canvas_image();
    // Set after the overlays exist: draw returns at once until the mode is ready, and it fills
    // overlays only when objects_added_flag is true.
    objects_added_flag = true;
    set_ready_to_draw_flag(true);
}

void KYBodyModeEditBase::clear_display_objects()
{
    // The overlays are forgotten here, not deleted. Null pointers make the single draw methods
    // return early, and the cleared flag keeps draw away from the overlays until
    // add_display_objects has run again.
    curve_overlays.clear();
    skeleton_overlay = nullptr;
    face_overlay = nullptr;
    mesh_overlay = nullptr;
    objects_added_flag = false;
}

// --- Drawing ----------------------------------------------------------------------

void KYBodyModeEditBase::draw()
{
    if (!ready_to_draw)
        return;
    if (animation->animation_running)
        return;
    // Only the warped picture gets its overlays refreshed; the repaint below is requested in
    // either case.
    if (canvas && objects_added_flag && draw_warped) {
        draw_curves();
        draw_skeleton();
        draw_face();
        draw_mesh();
    }
    if (canvas)
        canvas->update();
}

void KYBodyModeEditBase::draw_skeleton()
{
    if (!skeleton_overlay)
        return;
    BodySculpting::Skeleton* skeleton = session ? session->inq_current_skeleton_warped() : nullptr;
    // Visible only with both the toggle on and a skeleton present, so the dereference below cannot
    // meet a null pointer.
    skeleton_overlay->m_visible = show_skeleton_flag && skeleton;
    if (skeleton_overlay->m_visible)
        skeleton_overlay->set_skeleton(*skeleton);
}

void KYBodyModeEditBase::draw_face()
{
    if (!face_overlay)
        return;
    BodySculpting::Skeleton* skeleton = session ? session->inq_current_skeleton_warped() : nullptr;
    // Without a skeleton the overlay keeps its last rectangle, which does no harm because it is
    // hidden below.
    if (skeleton)
        face_overlay->set_rect(skeleton->inq_face_rect());
    face_overlay->set_editable(false);
    face_overlay->m_visible = show_face_flag && skeleton;
}

void KYBodyModeEditBase::draw_curves()
{
    if (!show_curves_flag) {
        for (KYBodyDrawCurveSpline* overlay : curve_overlays)
            overlay->m_visible = false;
        return;
    }
    BodyModelProject* project = inq_project();
    BodyModel* model = current_warped_model(project, session);
    if (!model) {
        // No person: nothing to outline.
        for (KYBodyDrawCurveSpline* overlay : curve_overlays)
            overlay->m_visible = false;
        return;
    }
    const VRect picture =
        project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
    const BodyModels* models = project->inq_warped_body_models();
    HLXVisionLib::VPriority priorities;
    // The project may have no bone priorities; the overlays then keep the layers they already
    // have.
    const bool have_priorities = project->inq_bone_priorities() != nullptr;
    if (have_priorities)
        priorities = project->inq_bone_priorities()->inq();
    const std::vector<BodyCurve*> curves = model->inq_curves();
    for (size_t i = 0; i < curve_overlays.size(); ++i) {
        KYBodyDrawCurveSpline* overlay = curve_overlays[i];
        // Overlays and curves are paired by index. Slots beyond the last curve, or with a null
        // curve, are hidden, and curves beyond the last slot are not drawn.
        const BodyCurve* curve = i < curves.size() ? curves[i] : nullptr;
        if (!curve) {
            overlay->m_visible = false;
            continue;
        }
        overlay->set_spline(curve->spline, curve->visibility, curve->constrained_points);
        const BodySculpting::SkeletonEdge* bone = curve->inq_bone();
        // This can turn an overlay off but never on: the visibility it has after set_spline
        // survives only if the curve is valid and its bone exists, is valid and lies in the
        // picture. The null test must stay ahead of the bone's other tests.
        overlay->m_visible = overlay->m_visible && bone && bone->inq_in_image(picture) && curve->curve_valid &&
                             bone->valid;
        if (have_priorities && models) {
            const int bone_index = models->inq_bone_index(static_cast<int>(i));
            // The layer follows the bone's priority, so both outlines of one bone are stacked
            // alike; a negative index leaves the layer unchanged.
            if (bone_index >= 0)
                overlay->set_layer(priorities.inq_priority(bone_index));
        }
    }
}

void KYBodyModeEditBase::draw_one_curve_set(int curve_set)
{
    // Everything is drawn first and the unwanted curves are hidden afterwards; the other way
    // round, draw_curves would work out their visibility again.
    draw_curves();
    BodyModelProject* project = inq_project();
    BodyModel* model = current_warped_model(project, session);
    if (!model)
        return;
    const std::vector<BodyCurve*> curves = model->inq_curves();
    // A negative curve_set makes this null, and then only curves that belong to no set stay
    // visible.
    const BodySculpting::BodyCurveSet* wanted =
        curve_set >= 0 ? model->inq_curve_set(static_cast<unsigned int>(curve_set)) : nullptr;
    for (size_t i = 0; i < curve_overlays.size(); ++i) {
        // The size test comes first, so slots without a curve are hidden without reading past the
        // end of curves.
        if (i >= curves.size() || curves[i]->inq_curve_set() != wanted)
            curve_overlays[i]->m_visible = false;
    }
}

void KYBodyModeEditBase::draw_mesh()
{
    if (!show_mesh_flag) {
        if (mesh_overlay)
            mesh_overlay->m_visible = false;
        return;
    }
    BodySculpting::ImageWarper* warper = image_manipulator ? image_manipulator->inq_image_warper() : nullptr;
    if (!warper)
        return;
    // Built on the first draw with the mesh switched on. clear_display_objects resets the pointer,
    // so a later entry builds a new one for its canvas.
    if (!mesh_overlay) {
        mesh_overlay = new VQMeshDraw();
        if (drawing_canvas)
            drawing_canvas->add(mesh_overlay);
    }
    // The overlay is given the address of the warper's own mesh, which therefore has to outlive
    // its use; each draw passes it afresh.
    mesh_overlay->set_mesh(&warper->inq_image_meshes().inq_mesh_after());
    mesh_overlay->m_visible = true;
}

// --- The full-resolution warp --------------------------------------------------------

HLXVisionLib::VImage KYBodyModeEditBase::inq_high_res_warped_image()
{
    BodyModelProject* project = inq_project();
    BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    ZMipMap* original = data ? data->inq_p_original_mipmap() : nullptr;
    const ZGeneralPixelMap* level_0 = original ? original->inq_pixmap(0) : nullptr;
    if (!level_0 || level_0->inq_width() <= 0 || level_0->inq_height() <= 0) {
        VWarn("KYBodyModeEditBase::inq_high_res_warped_image -- the project has no picture\n");
        return HLXVisionLib::VImage();
    }
    // Falls back to the controller's manipulator, so the picture can also be made when the mode
    // holds none of its own.
    BodySculpting::ImageManipulator* manipulator =
        image_manipulator ? image_manipulator : (main ? main->inq_image_manipulator() : nullptr);
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    if (!warper) {
        VWarn("KYBodyModeEditBase::inq_high_res_warped_image -- there is no image warper\n");
        return HLXVisionLib::VImage();
    }
    // Starting from a copy of level 0 gives the target the picture's full size: a 4000 by 3000
    // picture is warped into a 4000 by 3000 rectangle. The mipmap is the source and the copy
    // receives the result.
    ZGeneralPixelMap copy(*level_0);
    warper->warp_image(original, &copy, VRect::image_rect(copy.inq_width(), copy.inq_height()));
    return HLXVisionLib::VImage(copy);
}

void KYBodyModeEditBase::show_high_res_warped_image()
{
    // Checked before the warp is computed, so the full-resolution work is done only when debug
    // display is on.
    if (!HLXVisionLib::VDisplay::inq_debug_on())
        return;
    const HLXVisionLib::VImage warped = inq_high_res_warped_image();
    if (warped.inq_no_elements() == 0)
        return;
    HLXVisionLib::VDisplay(warped, 1.0).show(VString("high_res_warped"));
}

// --- Input ------------------------------------------------------------------------

void KYBodyModeEditBase::key_press(QKeyEvent* event)
{
    const int key = event->key();
    // S, C and M flip a flag that draw reads, hence the redraw; W changes no overlay and leaves
    // this false. Outside developer mode M and W match no branch but still go on to the steps
    // below.
    bool toggled = false;
    if (key == Qt::Key_S) {
        show_skeleton_flag = !show_skeleton_flag;
        toggled = true;
    } else if (key == Qt::Key_C) {
        show_curves_flag = !show_curves_flag;
        toggled = true;
    } else if (key == Qt::Key_M && main && main->inq_settings() && main->inq_settings()->inq_developer_mode()) {
        show_mesh_flag = !show_mesh_flag;
        toggled = true;
    } else if (key == Qt::Key_W && main && main->inq_settings() && main->inq_settings()->inq_developer_mode()) {
        show_high_res_warped_image();
    }
    if (toggled)
        draw();
    // Pairs with key_release: the enhanced picture is switched off while Return or Enter is held
    // and comes back when the key is let go.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && main && main->inq_signals())
        emit main->inq_signals()->setShowEnhanced(false);
    // Control is also the macOS Command key as Qt reports it.
    if (key != Qt::Key_A && key != Qt::Key_Control && key != Qt::Key_Meta)
        stop_animation();
    KYBodyModeBase::key_press(event);
}

void KYBodyModeEditBase::key_release(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && main && main->inq_signals())
        emit main->inq_signals()->setShowEnhanced(true);
    KYBodyModeBase::key_release(event);
}

void KYBodyModeEditBase::mouse_press(QMouseEvent*)
{
    stop_animation();
}

void KYBodyModeEditBase::mouse_move(QMouseEvent*)
{
    if (!ready_to_draw || !skeleton_overlay || !main || !main->inq_cursor())
        return;
    // One highlighted overlay is enough, be it the skeleton or a single curve.
    bool highlit = skeleton_overlay->inq_highlit();
    for (const KYBodyDrawCurveSpline* overlay : curve_overlays)
        highlit = highlit || overlay->inq_highlit();
    // The flag makes push and restore alternate: the cursor is pushed once when a highlight
    // begins, however many moves follow, and restored once when it ends.
    if (highlit && !cursor_pushed_flag) {
        main->inq_cursor()->push_cursor(Qt::SizeAllCursor);
        cursor_pushed_flag = true;
    } else if (!highlit && cursor_pushed_flag) {
        main->inq_cursor()->restore_original_cursor();
        cursor_pushed_flag = false;
    }
}

void KYBodyModeEditBase::leave_event(QEvent*) {}

void KYBodyModeEditBase::enter_event(QEvent*) {}
