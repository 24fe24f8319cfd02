/*
 * Lets the user pick a subject by clicking on a face in the picture, drag the resulting face box,
 * and then choose the gender that leads on to fitting or skeleton markup. The session's current
 * body index steers it: an index equal to the number of bodies means a new subject, a lower one
 * means an existing face is being adjusted. Pointer events end either in a face search or in a
 * move of the box, and both change the project through commands on the undo stack. The search runs
 * on an enlarged vision image, so points and boxes are converted between search and picture
 * coordinates on the way in and out.
 */
#include "Source/Modes/KYBodyModeMarkupFace.h"

#include "BodySculpting/Curves/BodyCurveEstimator.h"
#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyHTML.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Modes/CommandMarkupFaceMove.h"
#include "Source/Modes/CommandMarkupFaceNew.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <QMouseEvent>
#include <QUndoStack>
#include <QVariant>

#include <algorithm>
#include <cmath>

using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using HLXFaceLib::VFaceResult;
using HLXFaceLib::VMultiViewFaceDLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The result's rectangle and face width taken from search-image to
// picture coordinates.
VFaceResult scaled(VFaceResult r, double s)
{
    // r is a copy, so the detector's own result keeps its search coordinates. With s = 2 a face 50
    // wide at x = 30 becomes 100 wide at x = 60.
    r.rect = r.rect * s;
    r.face_width *= s;
    return r;
}

}  // namespace

KYBodyModeMarkupFace::KYBodyModeMarkupFace(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

// Defined here, where VMultiViewFaceDLib is a complete type, as the smart pointer that owns the
// detector needs in order to delete it.
KYBodyModeMarkupFace::~KYBodyModeMarkupFace() = default;

// --- Detector ----------------------------------------------------------------------

void KYBodyModeMarkupFace::init_face_detector()
{
    // Loading is tried once: a detector that exists is reused, and a failed load is remembered so
    // that later clicks don't repeat it and its warning.
    if (face_detector || face_detector_failed)
        return;
    const VString folder = ZDataPath::inq_app_folder_path().inq_path();
    VPrint("Application folder: %s\n", folder.to_q_string().toUtf8().constData());
    try {
        face_detector = std::make_unique<VMultiViewFaceDLib>(folder);
    } catch (const std::exception& e) {
        // face_detector stays null after a throw. The stage goes on without it, and add_face_at()
        // then relies on the estimator's head finder or on the fallback box.
        face_detector_failed = true;
        VWarn("KYBodyModeMarkupFace::init_face_detector -- no face detector: %s\n", e.what());
    }
}

// Loads the detector on first use; returns null when loading failed, so callers must check. The
// object keeps ownership.
VMultiViewFaceDLib* KYBodyModeMarkupFace::inq_face_detector()
{
    init_face_detector();
    return face_detector.get();
}

// Bodies are numbered from 0, so an index equal to the count points one past the last. With two
// bodies, indices 0 and 1 are existing subjects and 2 asks for a new one.
bool KYBodyModeMarkupFace::inq_can_add_face() const
{
    const BodyModelProject* project = inq_project();
    if (!project || !session)
        return false;
    return session->inq_current_body_index() == static_cast<int>(project->inq_no_body_models());
}

// Gives an empty rectangle for a bad index, a missing body or a body without a face, so callers
// can test for emptiness instead of checking each case.
VRect KYBodyModeMarkupFace::inq_body_face_rect(int i) const
{
    const BodyModelProject* project = inq_project();
    if (!project || i < 0 || i >= static_cast<int>(project->inq_no_body_models()))
        return VRect();
    const BodyModel* b = project->inq_body_model(static_cast<unsigned int>(i));
    return b && b->inq_face() ? b->inq_face()->inq_face_rect() : VRect();
}

bool KYBodyModeMarkupFace::inq_overlaps_a_subject(const VRect& rect) const
{
    const BodyModelProject* project = inq_project();
    if (!project)
        return false;
    // Face boxes may be rotated, so both are replaced by their upright enclosing boxes before they
    // are compared. An overlap measure of exactly 0.2 is still accepted.
    const VRect box = rect.inq_external_aligned_rect();
    for (int i = 0; i < static_cast<int>(project->inq_no_body_models()); ++i) {
        const VRect other = inq_body_face_rect(i);
        if (other.inq_is_empty())
            continue;
        if (box.inq_overlap_measure(other.inq_external_aligned_rect()) > 0.2)
            return true;
    }
    return false;
}

// The chin fixes both size and tilt: the side is twice the distance from centre to chin, and the
// angle is zero when the chin is straight below, as y grows downwards. A chin offset of (0, 50)
// gives a side of 100 and angle 0; (-50, 0) gives the same side and a quarter turn.
VRect KYBodyModeMarkupFace::inq_rect_from_center_and_chin(const VPoint2D& centre, const VPoint2D& chin) const
{
    const VPoint2D d = chin - centre;
    const double side = 2.0 * std::hypot(d.x, d.y);
    return VRect(centre, side, side, std::atan2(-d.x, d.y));
}

// Picture units per search-image pixel. The search image is the vision image doubled by
// add_face_at(), hence the factor 0.5, and the two must change together. If one vision pixel
// covers 4 picture pixels, the scale is 2, and picture point (200, 100) is searched at (100, 50).
double KYBodyModeMarkupFace::inq_search_scale() const
{
    const BodyModelProject* project = inq_project();
    if (!project || !project->inq_image_data())
        return 0.5;
    return project->inq_image_data()->inq_scale_factor_vision_to_original() * 0.5;
}

// --- Mode life ---------------------------------------------------------------------

void KYBodyModeMarkupFace::initialise_mode(const VString& handle)
{
    KYBodyModeBase::initialise_mode(handle);
    // Steps recorded before this stage can't be undone from within it.
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->clear();
    init_face_detector();
    if (drawing_canvas)
        drawing_canvas->m_draw_hit_last = true;
    const BodyModelProject* project = inq_project();
    const int n = project ? static_cast<int>(project->inq_no_body_models()) : 0;
    const int c = session ? session->inq_current_body_index() : 0;
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub)
        emit hub->enableZoomToFace(c < n);
    // A new subject starts the markup from its first QML stage; an existing one only gets the
    // adjusting help.
    if (c == n) {
        if (hub) {
            emit hub->gotoQMLMarkupStage(1);
            emit hub->setAlreadyEditedFlag(false);
            hub->set_help_panel("markup_face");
        }
        greyscale = false;
    } else {
        if (hub)
            hub->set_help_panel("markup_face_adjust");
        greyscale = true;
    }
}

bool KYBodyModeMarkupFace::end_mode(const VString& next_mode)
{
    BodyModelProject* project = inq_project();
    if (project) {
        // The waiting dialog appears only when the user returns from editing to the markup view
        // with changed markup; other exits go on without it.
        KYBodyModeProgress* progress = session ? session->inq_mode_progress() : nullptr;
        if (progress && progress->inq_been_in_editing_mode() && progress->inq_markup_changed() &&
            next_mode == VString("MARKUP_VIEW") && main && main->inq_modal_dlg())
            main->inq_modal_dlg()->show_dialog(VString(tr("recalculating")), 5.0);
        project->update_curve_visibility(0.3, 0.0);
        if (project->inq_body_models() && project->inq_body_models()->inq_curves_initialised() && main &&
            project->inq_no_body_models() > 0) {
            if (BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator())
                if (BodySculpting::ImageWarper* warper = manipulator->inq_image_warper()) {
                    // The warper's mesh and curves are marked stale, since the face or the curve
                    // visibility may differ from what they were built with. This applies only once
                    // curves have been initialised.
                    warper->set_mesh_dirty();
                    warper->set_curves_dirty();
                }
        }
    }
    if (main && main->inq_signals())
        emit main->inq_signals()->showMaleFemaleDialog(false);
    // The next mode clears the canvas, and the overlays with it.
    clear_display_objects();
    return true;
}

void KYBodyModeMarkupFace::add_display_objects(KYBodyCanvasController*)
{
    if (!drawing_canvas)
        return;
    update_canvas_image();
    face_box = new KYBodyDrawFace(QColor(255, 255, 255, 255), false);
    face_box->m_visible = false;
    drawing_canvas->add(face_box);
    const QColor bg = KYBodyColorDefs().inq_background_color();
    hint_label = new VQLabelHTMLDraw(false, 128, HLXVisionLib::VRgb(bg.red(), bg.green(), bg.blue()));
    hint_label->m_visible = false;
    hint_label->set_layer(1000);
    drawing_canvas->add(hint_label);
    // Must be set before draw(), which returns at once while it is false.
    ready_to_draw = true;
    draw();
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (!views)
        return;
    if (inq_can_add_face()) {
        views->set_to_picture();
    } else {
        // For an existing subject the view frames the skeleton together with the face box enlarged
        // by 3, clipped to the picture. An empty intersection leaves the view alone.
        const BodyModelProject* project = inq_project();
        const int c = session ? session->inq_current_body_index() : 0;
        const BodyModel* b = project ? project->inq_body_model(static_cast<unsigned int>(c)) : nullptr;
        if (b && project->inq_image_data()) {
            const VRect face = inq_body_face_rect(c).inq_rescale_height_width(3.0);
            VRect view = b->inq_skeleton()->inq_bounds(false).inq_union_aligned(face);
            view = view.inq_intersection(project->inq_image_data()->inq_original_image_rect());
            if (!view.inq_is_empty())
                views->animate_to_canvas_view(view, false, 250);
        }
    }
}

// Only forgets the pointers and deletes nothing, as the overlays go with the canvas. The other
// methods test for null, so events that arrive afterwards do no harm to them.
void KYBodyModeMarkupFace::clear_display_objects()
{
    face_box = nullptr;
    hint_label = nullptr;
}

void KYBodyModeMarkupFace::draw()
{
    if (!ready_to_draw)
        return;
    greyscale = false;
    const BodyModelProject* project = inq_project();
    const int n = project ? static_cast<int>(project->inq_no_body_models()) : 0;
    const int c = session ? session->inq_current_body_index() : 0;
    if (n > 0) {
        if (face_box) {
            // While a new subject is awaited the index equals n, so the last existing face is
            // shown: with n = 2 and index 2, the box of body 1. update_face() clamps in the same
            // way, so that a drag edits the body whose box is on screen.
            face_box->set_rect(inq_body_face_rect(std::min(c, n - 1)));
            face_box->m_visible = true;
            face_box->set_editable(face_editable);
        }
        if (hint_label)
            hint_label->m_visible = false;
    } else {
        if (face_box)
            face_box->m_visible = false;
        // The text is set only before the first body exists. Once there is one, the branch above
        // hides the hint at each draw.
        if (c == n && hint_label) {
            hint_label->set_align(Qt::AlignCenter);
            hint_label->set_text(KYBodyHTML::white(tr("click on nose<br/>to choose subject"), 0));
        }
    }
    if (canvas)
        canvas->update();
}

// --- Pointer -----------------------------------------------------------------------

void KYBodyModeMarkupFace::enter_event(QEvent*)
{
    if (hint_label)
        hint_label->m_visible = inq_can_add_face();
    draw();
}

void KYBodyModeMarkupFace::leave_event(QEvent* event)
{
    if (hint_label)
        hint_label->m_visible = false;
    draw();
    KYBodyModeBase::leave_event(event);
}

void KYBodyModeMarkupFace::mouse_move(QMouseEvent* event)
{
    if (!ready_to_draw)
        return;
    if (hint_label && drawing_canvas && event) {
        hint_label->set_position(VPoint2D(drawing_canvas->inq_canvas_position(event)));
        // Shown provisionally: the draw() below hides it again when the project already has a
        // body.
        hint_label->m_visible = true;
    }
    update_face(false);
    draw();
}

// A press on the highlighted box starts a move; a press elsewhere is taken as a click on a new
// face, which add_face_at() ignores unless a new subject is awaited.
void KYBodyModeMarkupFace::mouse_press(QMouseEvent* event)
{
    if (face_box && face_box->highlit)
        update_face(false);
    else
        add_face(event);
}

void KYBodyModeMarkupFace::mouse_double_click(QMouseEvent* event)
{
    add_face(event);
}

void KYBodyModeMarkupFace::mouse_release(QMouseEvent*)
{
    update_face(true);
}

// Records the box's present rectangle as a move of the body it belongs to. It runs on every
// pointer move as well as on release, and the highlight decides whether the box is being worked
// on. final marks the release, which ends the undo step.
void KYBodyModeMarkupFace::update_face(bool final)
{
    if (!face_box || !face_box->highlit)
        return;
    BodyModelProject* project = inq_project();
    if (!project || project->inq_no_body_models() == 0 || !main || !main->inq_undo_stack())
        return;
    const int c = std::min(session->inq_current_body_index(), static_cast<int>(project->inq_no_body_models()) - 1);
    // An unchanged rectangle pushes nothing, so merely hovering over the box leaves no undo step.
    if (face_box->rect == inq_body_face_rect(c)) {
        // The moves already recorded the box where it was released: the
        // release still closes their step, so that the next drag is a step
        // of its own.
        if (final)
            close_face_move();
        return;
    }
    main->inq_undo_stack()->push(new CommandMarkupFaceMove(this, project, face_box->rect, c, final));
    if (main->inq_signals())
        emit main->inq_signals()->updateTitleBarModified(true);
}

// The last executed command sits at index - 1; an index of 0 means there is none. The id is
// checked before the cast because another kind of command may be on top.
void KYBodyModeMarkupFace::close_face_move()
{
    QUndoStack* stack = main ? main->inq_undo_stack() : nullptr;
    if (!stack || stack->index() == 0)
        return;
    const QUndoCommand* top = stack->command(stack->index() - 1);
    // QUndoStack hands out its commands as const, so the flag can be set only by casting that
    // away.
    if (top && top->id() == CommandMarkupFaceMove::s_id)
        const_cast<CommandMarkupFaceMove*>(static_cast<const CommandMarkupFaceMove*>(top))->final = true;
}

// --- The face search ---------------------------------------------------------------

void KYBodyModeMarkupFace::add_face(QMouseEvent* event)
{
    if (!event || !drawing_canvas)
        return;
    add_face_at(VPoint2D(drawing_canvas->inq_canvas_position(event)));
}

// Tries progressively looser ways to find a face: the detector near the click, a thorough search
// of the whole image, then the estimator's head finder. The first non-empty result wins and is
// turned into picture coordinates; if all fail, the user is asked about the fallback box. Does
// nothing unless a new subject is awaited.
void KYBodyModeMarkupFace::add_face_at(const VPoint2D& picture_point)
{
    if (!inq_can_add_face())
        return;
    BodyModelProject* project = inq_project();
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    if (!data)
        return;
    KYBodyModalDlg* modal = main ? main->inq_modal_dlg() : nullptr;
    if (modal)
        modal->show_dialog(VString(tr("analyzing image")), -1.0);
    // The estimator's fit follows only when the session has an estimator.
    session->set_using_body_model_estimator(session->inq_body_model_estimator() != nullptr);
    click_point = picture_point;

    const double s = inq_search_scale();
    const VImage search = data->inq_image_for_vision().inq_resize(2.0);
    const VPoint2D at = click_point / s;
    const int search_w = static_cast<int>(search.inq_no_cols()), search_h = static_cast<int>(search.inq_no_rows());
    // The fallback is centred on the click whatever the detector proposes.
    fallback_face_rect = VRect(at, 0.0, 0.0, 0.0);
    VFaceResult result;
    if (VMultiViewFaceDLib* detector = inq_face_detector()) {
        result = scaled(detector->find_face_from_click(search, at, 0, &fallback_face_rect), s);
        if (result.inq_is_empty()) {
            // The thorough search can return large false boxes, so a face must contain the click
            // and be narrower than a quarter of the image's shorter side. In a 1200 by 800 search
            // image the limit is 200 pixels.
            const double limit = 0.25 * std::min(search_w, search_h);
            for (const VFaceResult& f : detector->find_faces_thorough(search, -0.5, -1000.0))
                if (f.rect.inq_contains_point(at) && f.rect.width < limit) {
                    result = scaled(f, s);
                    break;
                }
        }
    }
    // The fallback is a square a tenth of the search image's width, by integer division: 1204
    // gives 120. It stays in search coordinates until missed_face_and_confirmed() converts it.
    fallback_face_rect.width = search_w / 10;
    fallback_face_rect.height = search_w / 10;
    // The head finder only when the session has an estimator.
    const auto& estimator = session->inq_body_model_estimator();
    if (result.inq_is_empty() && estimator) {
        const VFaceResult head = estimator->find_head_from_click(search, at);
        if (!head.rect.inq_is_empty() && head.rect.inq_contains_point(at)) {
            // Only the rectangle is taken from the head finder; the other fields keep their
            // defaults.
            VFaceResult r;
            r.rect = head.rect;
            result = scaled(r, s);
        }
    }
    // Closed before any outcome is handled, so neither the missed-face question nor an early
    // return leaves the waiting dialog open.
    if (modal)
        modal->hide_dialog();
    if (result.inq_is_empty()) {
        if (!session->using_tutorial() && main && main->inq_signals())
            emit main->inq_signals()->showMissedFaceBox();
        return;
    }
    // A click on a face that already belongs to a subject ends here without a message, so no
    // subject is added twice.
    if (inq_overlaps_a_subject(result.rect))
        return;
    // Sent before the command is pushed, so directly connected receivers run while the project
    // still lacks the new body.
    emit faceFound();
    push_new_face(result);
}

void KYBodyModeMarkupFace::push_new_face(const VFaceResult& face)
{
    BodyModelProject* project = inq_project();
    if (!project || !main || !main->inq_undo_stack())
        return;
    main->inq_undo_stack()->push(new CommandMarkupFaceNew(this, project, face));
}

// Accepts the fallback box of the last failed search as the face. The estimator is switched off
// for this subject, which makes set_gender_and_goto_model_fitting() take the manual skeleton
// route.
void KYBodyModeMarkupFace::missed_face_and_confirmed()
{
    if (!session || !inq_project())
        return;
    const double s = inq_search_scale();
    session->set_using_body_model_estimator(false);
    fallback_face_rect = fallback_face_rect * s;
    if (inq_overlaps_a_subject(fallback_face_rect))
        return;
    VFaceResult face;
    face.rect = fallback_face_rect;
    push_new_face(face);
}

// --- The gender choice -------------------------------------------------------------

void KYBodyModeMarkupFace::set_gender_and_goto_model_fitting()
{
    BodyModelProject* project = inq_project();
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!project || !body || !main)
        return;
    KYBodyModeProgress* progress = session->inq_mode_progress();
    QObject* dialog = main->find_qml_object("maleFemaleDialog");
    // Without the dialog the choice counts as female.
    const bool is_male = dialog ? dialog->property("is_male").toBool() : false;
    if (body->inq_face()) {
        // The change is noted before the new value is stored, as afterwards the two could no
        // longer be compared.
        const bool female = !is_male;
        if (female != body->inq_face()->inq_female() && progress)
            progress->set_gender_changed(true);
        body->inq_face()->set_female(female);
    }
    const int c = session->inq_current_body_index();
    if (body->inq_no_curve_sets() > 0)
        project->init_curve_stats(true, c, false);
    // Automatic fitting is used only with the estimator switched on and before the user has been
    // in editing mode. Otherwise the curves are prepared below and the skeleton is marked up by
    // hand.
    if (session->inq_using_body_model_estimator() && !(progress && progress->inq_been_in_editing_mode())) {
        main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true);
        return;
    }
    if (main->inq_signals())
        emit main->inq_signals()->showFinishMarkupDialog(false);
    BodySculpting::BodyModels* models = project->inq_body_models();
    const BodySculpting::BodyCurveEstimator estimator(project, 100.0, 200.0, 0.8);
    // Curve sets are initialised once for all bodies; a later subject finds them ready and skips
    // this.
    if (models && !models->inq_curves_initialised())
        models->init_curve_sets(&estimator, project->inq_male_stats(), project->inq_female_stats());
    body->update_after_init_curve_stats(false);
    project->update_curve_validity();
    body->init_bone_priorities();
    // All joints but 2 and 9 are pinned before the curve constraints are worked in.
    BodySculpting::Skeleton* skeleton = body->inq_skeleton();
    for (int j = 0; j < static_cast<int>(skeleton->inq_no_vertices()); ++j)
        if (j != 2 && j != 9)
            skeleton->set_vertex_pinned_flag(j, true);
    if (models)
        models->incorporate_curve_constraints();
    if (BodySculpting::SkeletonEdge* spine = skeleton->inq_edge(8))
        spine->valid = true;
    // Repeated because the constraints and the spine flag set above came after the first pass.
    project->update_curve_validity();
    // The project's priorities come from body 0, whichever body is current.
    if (project->inq_bone_priorities() && project->inq_no_body_models() > 0)
        project->inq_bone_priorities()->set(project->inq_body_model(0)->inq_bone_priorities(), true);
    main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true);
}

// Without a current body or face the pointer stays where it is, but the box and the hint are still
// shown if they exist.
void KYBodyModeMarkupFace::update_and_show_mouse()
{
    if (main && main->inq_cursor())
        main->inq_cursor()->pop_cursor();
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (body && body->inq_face())
        move_mouse(body->inq_face()->inq_face_rect().inq_point_in_image_coord(VPoint2D(0.5, 1.0)));
    if (face_box) {
        face_box->m_visible = true;
        face_box->set_editable(false);
    }
    if (hint_label)
        hint_label->m_visible = true;
}
