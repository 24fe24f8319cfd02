/*
 * Runs the skin section of the editor: it warps four layers (skin probability, skin brushing,
 * brushed picture, smoothed picture) with the body mesh, blends them over the warped photograph
 * and shows the result on the right canvas, while a paired mode on the left canvas shows the skin
 * selection. init() prepares the maps and one brush controller that both modes share. Slider and
 * brush input becomes commands on the undo stack, and the value setters store a setting and
 * redraw. A changed weight or threshold needs just a new blend; changed pixels in a layer need
 * that layer warped again first.
 */
#include "Source/EditModes/KYBodyModeEditSkin.h"

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Processing/VLayeredMeshWarp.h"
#include "Source/Application/KYBodyHTML.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawCircleCursor.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQImageDraw.h"
#include "Source/EditModes/CommandSkinApplyRetextureBrush.h"
#include "Source/EditModes/CommandSkinChooseBellyButtonReplacement.h"
#include "Source/EditModes/CommandSkinMarkupApplyBrush.h"
#include "Source/EditModes/CommandSkinMoveSelectSkinSlider.h"
#include "Source/EditModes/CommandSkinMoveSmoothSkinSlider.h"
#include "Source/EditModes/CommandSkinMoveTuckBellySlider.h"
#include "Source/EditModes/CommandSkinRevertSkinBrushes.h"
#include "Source/EditModes/CommandSkinSectionOnOff.h"
#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"
#include "Source/EditModes/SkinBrushController.h"
#include "Source/EditModes/SkinSectionSnapshot.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::ImageRetexturer;
using BodySculpting::SkinMap;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

// The circle cursor is created here and deleted in the destructor, so it exists for the whole life
// of the mode. The methods below rely on that and use circle_cursor without a null test, unlike
// the overlays, which come and go with the display objects.
KYBodyModeEditSkin::KYBodyModeEditSkin(KYBodyMain* main)
    : KYBodyModeEditBase(main), circle_cursor(new KYBodyDrawCircleCursor(this))
{
}

KYBodyModeEditSkin::~KYBodyModeEditSkin()
{
    delete circle_cursor;
}

// --- Parts ---------------------------------------------------------------------------

BodyModel* KYBodyModeEditSkin::inq_current_model() const
{
    // Null stands for "no session" as well as "no project". The other methods take null as a
    // normal state and return early, so the section can be entered before a picture is loaded.
    return session && session->inq_project() ? session->inq_current_body_model() : nullptr;
}

SkinMap* KYBodyModeEditSkin::inq_current_skin_map() const
{
    BodyModel* model = inq_current_model();
    // The inq_has_skin_map() test comes before the getter, so a model whose skin map has not been
    // made yet gives null here. Callers pass that null on as a missing layer or skip their work.
    return model && model->inq_has_skin_map() ? model->inq_skin_map() : nullptr;
}

ImageRetexturer* KYBodyModeEditSkin::inq_image_retexturer() const
{
    if (!main || !inq_project())
        return nullptr;
    BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator();
    // Like the skin map, the retexturer is reported as null until the manipulator has one; init()
    // is the place that asks for it to be made.
    return manipulator && manipulator->inq_has_image_retexturer() ? manipulator->inq_image_retexturer() : nullptr;
}

KYBodyModeEditSkinMarkup* KYBodyModeEditSkin::inq_skin_markup_mode() const
{
    // qobject_cast gives null both when left_mode is not set and when it is a mode of another
    // class, so one null test at the caller covers both cases.
    return qobject_cast<KYBodyModeEditSkinMarkup*>(left_mode);
}

void KYBodyModeEditSkin::set_section_off_snapshot(std::shared_ptr<SkinSectionSnapshot> snapshot)
{
    // Ownership is shared with whoever else holds the pointer. Passing null drops this mode's
    // share, and reset() does the same, so a snapshot does not outlive the state it was taken from
    // here.
    section_off_snapshot = std::move(snapshot);
}

void KYBodyModeEditSkin::keep_untucked_belly()
{
    ImageRetexturer* retexturer = inq_image_retexturer();
    BodyModel* model = inq_current_model();
    // Without an original belly picture in the retexturer there is nothing to work from, so the
    // call is skipped instead of being made with a missing source.
    if (retexturer && model && retexturer->inq_p_belly_original())
        retexturer->precompute_tuck_belly(model);
}

bool KYBodyModeEditSkin::inq_is_section_on() const
{
    // The left mode's answer wins when there is one; the own flag is the fallback.
    // set_section_on() writes to both so that the two agree.
    const KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode();
    return left ? left->inq_section_on() : section_on_flag;
}

VString KYBodyModeEditSkin::inq_default_canvas_visibility() const
{
    return VString("BOTH_CANVASES");
}

VRect KYBodyModeEditSkin::inq_default_view_rect() const
{
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    // An empty rectangle is returned when there is no view manager or no current model, since the
    // body bounds have no meaning then.
    if (!views || !inq_current_model())
        return VRect();
    return views->inq_body_bounds();
}

void KYBodyModeEditSkin::set_left_right_canvas_titles()
{
    if (!main || !main->inq_signals())
        return;
    emit main->inq_signals()->setLeftRightCanvasTitleText(tr("Skin selection"), tr("After"));
    emit main->inq_signals()->setLeftRightCanvasTitleBackgroundColor(
        KYBodyColorDefs().inq_section_color(VString("EDIT_SKIN")).name());
}

// --- The left mode ------------------------------------------------------------------

void KYBodyModeEditSkin::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditSkinMarkup>();
    KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode();
    // init() runs this on each entry and after each reset, so the flag keeps the connections from
    // being made again. Qt::UniqueConnection is a second guard: a repeated connect of the same
    // pair would otherwise make a slot run twice for one signal, for example ending one brush
    // stroke twice.
    if (!left || left_connected_flag)
        return;
    left_connected_flag = true;
    const auto unique = Qt::UniqueConnection;
    connect(left, &KYBodyModeEditSkinMarkup::skin_brush_used, this, &KYBodyModeEditSkin::update_after_skin_brush,
            unique);
    connect(left, &KYBodyModeEditSkinMarkup::set_section_on, this, &KYBodyModeEditSkin::set_section_on, unique);
    connect(left, &KYBodyModeEditSkinMarkup::update_tuck_belly_slider_state, this,
            &KYBodyModeEditSkin::update_tuck_belly_slider_state, unique);
    connect(left, &KYBodyModeEditSkinMarkup::touchup_brush_used, this,
            &KYBodyModeEditSkin::update_after_retexture_brush, unique);
    connect(left, &KYBodyModeEditSkinMarkup::setCurrentToolRadius, this, &KYBodyModeEditSkin::setCurrentToolRadius,
            unique);
    // setCurrentTool is a signal of this mode too, emitted in init(), so this connection relays
    // the left mode's signal instead of calling code here.
    connect(left, &KYBodyModeEditSkinMarkup::setCurrentTool, this, &KYBodyModeEditSkin::setCurrentTool, unique);
    connect(left, &KYBodyModeEditSkinMarkup::setCurrentToolStrength, this,
            &KYBodyModeEditSkin::setCurrentToolStrength, unique);
    connect(left, &KYBodyModeEditSkinMarkup::nextTool, this, &KYBodyModeEditSkin::nextTool, unique);
    connect(left, &KYBodyModeEditSkinMarkup::end_brush_right_canvas, this, &KYBodyModeEditSkin::end_brush, unique);
    // This connection runs the other way: a change made here, such as a new threshold, makes the
    // left canvas redraw its selection. The empty qOverload picks the version without arguments on
    // both sides.
    connect(this, qOverload<>(&KYBodyModeEditSkin::update_skin_map_display), left,
            qOverload<>(&KYBodyModeEditSkinMarkup::update_thresholded_skin_map_display), unique);
}

// --- Preparation ------------------------------------------------------------------

bool KYBodyModeEditSkin::init()
{
    // The left mode is set up before the early return below, so it exists even when there is no
    // project. A missing project, model or picture counts as success: there is nothing to prepare
    // yet, and a later call does the work because initialised_flag is still false.
    initialise_associated_left_mode();
    BodyModelProject* project = inq_project();
    BodyModel* model = inq_current_model();
    BodySculpting::ImageManipulator* manipulator = main && project ? main->inq_image_manipulator() : nullptr;
    if (!project || !model || !manipulator || !project->inq_image_data())
        return true;
    // The slow part runs once until reset() clears the flag. The order matters: the skin maps and
    // the retexturer are made first, then the belly exemplar is computed, and update_tuck_belly()
    // comes last because it applies the model's current belly settings to what was precomputed.
    if (!initialised_flag) {
        KYBodyModalDlg* dialog = main->inq_modal_dlg();
        if (dialog)
            dialog->show_dialog(VString(QCoreApplication::translate("KYBodyModeEditSkin", "finding skin")), 65.0);
        project->initialise_skin_maps(false);
        manipulator->init_image_retexturer(session->inq_current_body_index(), false);
        ImageRetexturer* retexturer = inq_image_retexturer();
        // A retexturer without its brushed mip map has no picture to brush on or to warp as a
        // layer, so it is initialised here before the belly steps use it.
        if (retexturer && !retexturer->inq_p_brushed_mipmap()) {
            retexturer->init(true);
            VWarn("KYBodyModeEditSkin::init -- image retexturer wasn't properly initialised, initialising now.\n");
        }
        if (retexturer) {
            retexturer->precompute_tuck_belly_exemplar(model);
            retexturer->update_tuck_belly(model);
        }
        initialised_flag = true;
        if (dialog)
            dialog->hide_dialog();
    }
    SkinMap* skin = inq_current_skin_map();
    // This has its own condition outside the block above: the controller needs the skin map's face
    // ellipse, so if the map was missing on an earlier call, the controller is still made on a
    // later one. An existing controller is kept, along with its tool settings.
    if (!skin_brush_controller && skin) {
        skin_brush_controller = std::make_unique<SkinBrushController>(
            project->inq_image_data()->inq_p_8bit_mipmap(), circle_cursor->inq_brush_size_in_pixels(),
            skin->inq_extended_face_ellipse());
        circle_cursor->set_cursor_size_in_pixels(skin_brush_controller->inq_cursor_size_edit_canvas(), false);
        // While the guard lives, slots that test inq_busy(), such as set_tool(), ignore what the
        // interface sends back in answer to this signal.
        BusyGuard busy(this);
        emit setCurrentTool(inq_default_tool_name());
    }
    // The left mode gets a plain pointer and does not own the controller. It is handed over on
    // each call, also when the controller already existed, because reset() takes it away from the
    // left mode.
    if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
        left->set_skin_brush_controller(skin_brush_controller.get());
    return true;
}

bool KYBodyModeEditSkin::reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                                   bool curves_changed, bool occlusions_changed)
{
    // With no change reported, the prepared state is kept and the costly rebuild is avoided.
    if (!(face_changed || gender_changed || skeleton_changed || curves_changed || occlusions_changed))
        return true;
    // reset() clears this mode's own state; the skin map and the retexturer belong to the model
    // and the manipulator, which is why they can still be fetched and adjusted afterwards. init()
    // at the end then builds on the adjusted data.
    reset();
    BodyModel* model = inq_current_model();
    if (model)
        model->inq_photometric_parameters()->reset();
    ImageRetexturer* retexturer = inq_image_retexturer();
    SkinMap* skin = inq_current_skin_map();
    if (retexturer) {
        retexturer->reset_tuck_belly(false);
        if (skin) {
            const ZIntRect brushed = skin->find_brushed_rect();
            // A null rectangle means that no brushing was found on the skin map, so there is no
            // area of the brushed picture to put back.
            if (!brushed.inq_is_null())
                retexturer->reset_brushed(brushed);
        }
        // The cases are tested in order, so the last branch is reached just when the face alone
        // changed. A change of skeleton, curves or occlusions discards the precomputed bellies; a
        // face change keeps them and restores the blurred belly from its reset copy.
        if (gender_changed) {
            if (model && model->inq_face())
                retexturer->set_gender(model->inq_face()->inq_female());
        } else if (skeleton_changed || curves_changed || occlusions_changed) {
            retexturer->delete_all_precomputed_belly();
        } else if (const BodyModelProject* project = inq_project()) {
            const BodySculpting::ImageData* data = project->inq_image_data();
            const ZIntRect picture = data && data->inq_p_original_image_z()
                                         ? data->inq_p_original_image_z()->inq_irect()
                                         : ZIntRect();
            // The belly area is cut to the picture. With no original image the picture rectangle
            // is the default one, and the null and empty tests below stop a copy from a missing
            // area or a missing source.
            const ZIntRect belly = retexturer->inq_intersection_with_belly(picture, true);
            ZGeneralPixelMap reset_belly = retexturer->inq_reset_blurred_belly();
            if (!belly.inq_is_null() && !reset_belly.inq_is_empty()) {
                ZGeneralPixelMap part(reset_belly, belly);
                retexturer->set_blurred_belly_rect(&part, belly, model);
            }
        }
    }
    return init();
}

void KYBodyModeEditSkin::reset()
{
    initialised_flag = false;
    // The left mode must let go of its pointer before the controller is destroyed in the next
    // step; in the other order it would hold a dangling pointer between the two.
    if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
        left->set_skin_brush_controller(nullptr);
    skin_brush_controller.reset();
    face_hint_overlay = nullptr;
    previous_view_rect = VRect();
    section_off_snapshot.reset();
    // Dropping the warped buffers makes the blend treat the layers as missing until the next full
    // update_canvas_image() has warped them again, so pixels of the old state are not shown.
    warped_skin_probability.reset();
    warped_skin_brushed.reset();
    warped_smoothed_image.reset();
    warped_brushed_image.reset();
    retextured_display_map.reset();
    // The slider state goes back to "enabled, nothing saved"; the next
    // update_tuck_belly_slider_state() judges the belly afresh from there.
    tuck_belly_enabled_flag = true;
    saved_tuck_belly_value = 0.0;
    KYBodyModeEditBase::reset();
}

// --- Entering and leaving ---------------------------------------------------------

void KYBodyModeEditSkin::initialise_mode(const VString& handle)
{
    // The guard covers the whole entry, including the slider and combobox signals at the end.
    // Without it, the interface's echo of those values could reach slider_changed() and push undo
    // steps the user never made.
    BusyGuard busy(this);
    init();
    set_ready_to_draw_flag(true);
    // The flag is raised before the base class runs, so that a redraw during its entry work
    // applies the photometric step for this section. The explicit call further down then clears
    // it, so the next redraw does not repeat the step.
    photometric_dirty_flag = true;
    KYBodyModeEditBase::initialise_mode(handle);
    if (main && main->inq_signals())
        emit main->inq_signals()->gotoQMLEditMode(inq_handle());
    // The skin section shows the retouched picture without the skeleton
    // and the outlines.
    show_skeleton_flag = false;
    show_curves_flag = false;
    BodySculpting::ImageManipulator* manipulator =
        main && inq_project() ? main->inq_image_manipulator() : nullptr;
    if (manipulator) {
        manipulator->apply_photometric_pipeline_to_original_image(false, true, false, 0);
        photometric_dirty_flag = false;
    }
    BodyModel* model = inq_current_model();
    SkinMap* skin = inq_current_skin_map();
    if (model) {
        update_tuck_belly_slider_state();
        const BodySculpting::PhotometricParameters* p = model->inq_photometric_parameters();
        emit setSlider(QStringLiteral("smooth_skin"), p->skin_smooth_weight);
        // The slider runs against the threshold: threshold 0 puts it at 1.0, 51 at 0.8 and 255 at
        // 0.0. slider_changed() applies the reverse mapping.
        if (skin)
            emit setSlider(QStringLiteral("skin_select_slider"), 1.0 - skin->threshold / 255.0);
        emit setSlider(QStringLiteral("tuck_belly"), p->replace_belly_opacity);
        emit setCombobox(p->belly_button_choice);
        emit update_skin_map_display();
    }
    create_brush_map_for_display();
}

bool KYBodyModeEditSkin::end_mode(const VString& next_mode)
{
    if (brush_map_overlay)
        brush_map_overlay->m_visible = false;
    // A stroke still under way is dropped here without an undo step, since end_brush() pushes a
    // command just while this flag is set.
    brushing_flag = false;
    if (main && inq_project() && canvas)
        if (BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator())
            manipulator->apply_photometric_pipeline_to_original_image(true, true, true, 0);
    return KYBodyModeEditBase::end_mode(next_mode);
}

void KYBodyModeEditSkin::start_animation()
{
    if (main && inq_project())
        if (BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator())
            manipulator->apply_photometric_pipeline_to_original_image(true, true, true, 0);
    // The animation needs the picture prepared with all three switches on, which differs from what
    // this section draws with. Marking it dirty makes the first update_canvas_image() after the
    // animation prepare it again; calls during the animation return before they look at the flag.
    photometric_dirty_flag = true;
    KYBodyModeEditBase::start_animation();
}

void KYBodyModeEditSkin::create_brush_map_for_display()
{
    // The colours follow the tool when a stroke starts.
    brush_map_image = KYBodyModeEditSkinMarkup::new_red_display_image(inq_project());
}

// --- Overlays -----------------------------------------------------------------------

void KYBodyModeEditSkin::add_display_objects(KYBodyCanvasController*)
{
    circle_cursor->add_display_object();
    circle_cursor->set_visible(false);
    face_hint_overlay = new KYBodyDrawFace(QColor(255, 0, 0, 255), false);
    face_hint_overlay->set_layer(20);
    face_hint_overlay->label = VString(KYBodyHTML::white(tr("to edit the face,<br/>use the face section"), 0));
    update_face_hint();
    // The overlay is given the address of the member image, not a copy. That is why
    // create_brush_map_for_display() may assign a new image and strokes may paint into it without
    // the overlay being made again.
    brush_map_overlay = new VQImageDraw(&brush_map_image, QColor(0, 0, 0, 0), false);
    brush_map_overlay->set_layer(10);
    brush_map_overlay->m_visible = false;
    brush_map_overlay->m_hit_enabled = false;
    if (drawing_canvas) {
        drawing_canvas->add(face_hint_overlay);
        drawing_canvas->add(brush_map_overlay);
    }
    if (skin_brush_controller && skin_brush_controller->inq_is_current_tool_edit())
        circle_cursor->set_cursor_size_in_pixels(skin_brush_controller->inq_cursor_size_edit_canvas(), true);
    circle_cursor->set_visible(false);
    set_ready_to_draw_flag(true);
    update_canvas_image();
    draw();
}

void KYBodyModeEditSkin::clear_display_objects()
{
    circle_cursor->clear_display_object();
    // The pointers are cleared so that the null tests in update_face_hint(), mouse_move() and
    // end_brush() hold after the base class has cleared the canvas. add_display_objects() makes
    // new overlays.
    face_hint_overlay = nullptr;
    brush_map_overlay = nullptr;
    KYBodyModeEditBase::clear_display_objects();
}

void KYBodyModeEditSkin::update_face_hint()
{
    // Places the face hint over the face as it appears in the warped picture. Without a skin map
    // there is no face ellipse, so the hint is hidden.
    SkinMap* skin = inq_current_skin_map();
    if (!face_hint_overlay)
        return;
    if (!skin) {
        face_hint_overlay->m_visible = false;
        return;
    }
    VRect box = HLXVisionLib::VEllipse(skin->inq_extended_face_ellipse()).inq_bounding_box();
    BodySculpting::ImageManipulator* manipulator =
        main && inq_project() ? main->inq_image_manipulator() : nullptr;
    // Just the centre goes through the warp; the size stays. A box of 80 by 120 centred at (100,
    // 200) whose centre moves to (104, 198) is still 80 by 120. Without a warper the box stays
    // where the ellipse is.
    if (manipulator && manipulator->inq_has_image_warper())
        box.set_by_center(manipulator->inq_image_warper()->inq_image_meshes().calculate_transformed_point(box.center),
                          box.width, box.height, 0.0);
    face_hint_overlay->set_rect(box);
    face_hint_overlay->m_visible = true;
}

void KYBodyModeEditSkin::draw()
{
    KYBodyModeEditBase::draw();
}

// --- Display ------------------------------------------------------------------------

std::vector<HLXVisionLib::VLayeredMeshWarp::Layer> KYBodyModeEditSkin::sized_warp_layers(
    const std::vector<WarpedLayer>& layers)
{
    // Makes sure that the layers have output buffers of the photograph's size and returns the ones
    // that can be warped. The returned entries point into buffers owned by this mode's members, so
    // they hold good until one of those members is reset or replaced.
    BodyModelProject* project = inq_project();
    const ZGeneralPixelMap* warped =
        project && project->inq_image_data() ? project->inq_image_data()->inq_p_warped_image() : nullptr;
    BodySculpting::ImageManipulator* manipulator =
        main && inq_project() ? main->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    const VQCanvas* view = main && main->inq_right_canvas() ? main->inq_right_canvas()->inq_canvas() : nullptr;
    std::vector<HLXVisionLib::VLayeredMeshWarp::Layer> pass;
    for (const WarpedLayer& layer : layers) {
        std::unique_ptr<ZGeneralPixelMap>& previous = *layer.warped;
        // A layer that cannot be warped loses its old buffer as well. Keeping it would let the
        // blend mix stale pixels with a newer photograph; the callers recognise a missing layer by
        // the null buffer.
        if (!layer.mip_map || !warped || warped->inq_is_empty() || !warper || !view) {
            previous.reset();
            continue;
        }
        const zpixelformat_t format = layer.mip_map->inq_pixmap_non_const(0)->inq_pixelformat();
        // The buffer is reused while size and pixel format still match, which spares an allocation
        // on each brush or slider redraw. The format is taken from the layer's own base level, as
        // it need not be the photograph's.
        if (!previous || previous->inq_width() != warped->inq_width() ||
            previous->inq_height() != warped->inq_height() || previous->inq_pixelformat() != format)
            previous = std::make_unique<ZGeneralPixelMap>(warped->inq_width(), warped->inq_height(), format);
        pass.push_back({layer.mip_map, previous.get()});
    }
    return pass;
}

void KYBodyModeEditSkin::draw_warp_pass(const std::vector<HLXVisionLib::VLayeredMeshWarp::Layer>& pass,
                                        const HLXVisionLib::VLayeredMeshWarp::RowsDrawn& rows_drawn)
{
    BodySculpting::ImageManipulator* manipulator =
        main && inq_project() ? main->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    const VQCanvas* view = main && main->inq_right_canvas() ? main->inq_right_canvas()->inq_canvas() : nullptr;
    // An empty pass ends here, and rows_drawn is not called at all. A caller that composes its
    // display in that callback therefore has to handle the empty pass itself, as
    // update_warped_and_retextured() does.
    if (pass.empty() || !warper || !view)
        return;
    // The layers share the mesh: it is brought up to date once and walked
    // once for all of them.
    warper->apply_curve_transformation();
    const BodySculpting::ImageMeshes& meshes = warper->inq_image_meshes();
    // The warp goes from the mesh before the edits to the mesh at 1.0, the full deformation, and
    // is given the visible rectangle of the right canvas.
    HLXVisionLib::VLayeredMeshWarp::warp_images(pass, view->inq_view_rect(), meshes.inq_mesh_before(),
                                                meshes.calculate_partially_warped_mesh_points(1.0), rows_drawn);
}

void KYBodyModeEditSkin::update_warped(const std::vector<WarpedLayer>& layers)
{
    draw_warp_pass(sized_warp_layers(layers), HLXVisionLib::VLayeredMeshWarp::RowsDrawn());
}

void KYBodyModeEditSkin::update_warped_and_retextured(const std::vector<WarpedLayer>& layers,
                                                      bool base_without_probability)
{
    // The buffers have to be sized first: this step resets warped_skin_probability when its source
    // is missing, and the test after it reads that result.
    const std::vector<HLXVisionLib::VLayeredMeshWarp::Layer> pass = sized_warp_layers(layers);
    if (base_without_probability && !warped_skin_probability) {
        // Nothing to compose (no warper, no skin map): the picture as the
        // base renders it.
        draw_warp_pass(pass, HLXVisionLib::VLayeredMeshWarp::RowsDrawn());
        KYBodyModeEditBase::update_canvas_image();
        return;
    }
    ZGeneralPixelMap* warped = nullptr;
    BodyModel* model = nullptr;
    // No display is prepared for an empty pass, since the row callback that would fill it would
    // not run. The branch below then composes the whole picture from the layers already at hand.
    ZGeneralPixelMap* display = pass.empty() ? nullptr : prepared_display_map(&warped, &model);
    // A pass may hold just one or two layers, for example after a brush stroke; the others must
    // still be there from an earlier full pass. If one of the four is missing, the layers are
    // warped without composing and update_warped_retextured() shows what it can.
    if (!display || !warped_skin_probability || !warped_skin_brushed || !warped_brushed_image ||
        !warped_smoothed_image) {
        draw_warp_pass(pass, HLXVisionLib::VLayeredMeshWarp::RowsDrawn());
        update_warped_retextured();
        return;
    }
    // Each band of the display is the photograph's rows with the layers'
    // same rows blended over them, made while they are still in the cache
    // (maps that do not go together: the photograph alone, as the blend
    // leaves it).
    const ImageRetexturer::DisplayBlend blend(model, warped_skin_probability.get(), warped_skin_brushed.get(), warped,
                                              warped_brushed_image.get(), warped_smoothed_image.get(), display);
    const int width = warped->inq_width();
    draw_warp_pass(pass, [&](int y0, int y1) {
        if (blend.inq_ready())
            blend.compose_rows(y0, y1);
        else
            display->copy_rect(warped, ZIntRect(ZIntVector2(0, y0), ZIntVector2(width, y1)), ZIntVector2(0, y0));
    });
    show_retextured_display();
}

void KYBodyModeEditSkin::rewarp_retexture_layers()
{
    ImageRetexturer* retexturer = inq_image_retexturer();
    // A missing retexturer is passed on as null layers, which makes sized_warp_layers() drop the
    // two buffers. Nothing is shown from here; the caller follows with update_warped_retextured().
    update_warped({{retexturer ? retexturer->inq_p_brushed_mipmap() : nullptr, &warped_brushed_image},
                   {retexturer ? retexturer->inq_p_smoothed_mipmap() : nullptr, &warped_smoothed_image}});
}

ZGeneralPixelMap* KYBodyModeEditSkin::prepared_display_map(ZGeneralPixelMap** warped_out, BodyModel** model_out)
{
    // Only the section on screen renders; the next entry re-warps every
    // layer anyway.
    if (!canvas || !ready_to_draw || inq_animation_running())
        return nullptr;
    BodyModelProject* project = inq_project();
    BodyModel* model = inq_current_model();
    ZGeneralPixelMap* warped = project && project->inq_image_data() ? project->inq_image_data()->inq_p_warped_image()
                                                                    : nullptr;
    if (!warped || warped->inq_is_empty() || !model)
        return nullptr;
    // When the map is made, it starts as a copy of the warped photograph to get its size and
    // format. A reused map still holds the previous display, so the caller has to overwrite its
    // rows before blending or showing it.
    if (!retextured_display_map || retextured_display_map->inq_width() != warped->inq_width() ||
        retextured_display_map->inq_height() != warped->inq_height() ||
        retextured_display_map->inq_pixelformat() != warped->inq_pixelformat())
        retextured_display_map = std::make_unique<ZGeneralPixelMap>(*warped);
    *warped_out = warped;
    *model_out = model;
    return retextured_display_map.get();
}

// Expects that prepared_display_map() has just returned a map: that call has checked the canvas,
// the project and its image data, which are used here without further tests.
void KYBodyModeEditSkin::show_retextured_display()
{
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    const VQCanvas* view = main && main->inq_right_canvas() ? main->inq_right_canvas()->inq_canvas() : nullptr;
    if (manipulator && view)
        manipulator->apply_image_global_effects_for_display(retextured_display_map.get(), view->inq_view_rect());
    set_pixmap(retextured_display_map.get(), inq_project()->inq_image_data()->inq_device_pixel_ratio());
    canvas->update();
}

void KYBodyModeEditSkin::update_warped_retextured()
{
    ZGeneralPixelMap* warped = nullptr;
    BodyModel* model = nullptr;
    ZGeneralPixelMap* display = prepared_display_map(&warped, &model);
    if (!display)
        return;
    // The display is rebuilt from the photograph each time, because blending over the previous
    // result would add the skin work twice. No layer is warped here, which makes this the cheap
    // path for a new threshold or smoothing weight. With a layer missing, the plain photograph is
    // shown.
    display->copy(warped);
    if (warped_skin_probability && warped_skin_brushed && warped_brushed_image && warped_smoothed_image)
        ImageRetexturer::update_retextured(model, warped_skin_probability.get(), warped_skin_brushed.get(), warped,
                                           warped_brushed_image.get(), warped_smoothed_image.get(), display);
    show_retextured_display();
}

void KYBodyModeEditSkin::update_canvas_image()
{
    if (!canvas || inq_animation_running())
        return;
    if (!ready_to_draw) {
        KYBodyModeEditBase::update_canvas_image();
        return;
    }
    // Held for the original (the flip tab, Return): the photograph as it
    // is, without the warp and the skin work over it, as every other
    // section shows it then.
    if (!draw_warped) {
        KYBodyModeEditBase::update_canvas_image();
        return;
    }
    // The photometric step is put off until a redraw needs it and then done once. It has to come
    // before render_canvas_image(), which draws from the picture it prepares.
    if (photometric_dirty_flag && main && inq_project()) {
        if (BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator())
            manipulator->apply_photometric_pipeline_to_original_image(false, true, false, 0);
        photometric_dirty_flag = false;
    }
    // The warped photograph must be up to date before the layers are blended over it; if it could
    // not be rendered, the previous display stays on screen.
    if (!render_canvas_image())
        return;
    SkinMap* skin = inq_current_skin_map();
    ImageRetexturer* retexturer = inq_image_retexturer();
    const std::vector<WarpedLayer> layers = {
        {skin ? skin->inq_p_skin_probability_mip_map() : nullptr, &warped_skin_probability},
        {skin ? skin->inq_p_skin_brushed_mip_map() : nullptr, &warped_skin_brushed},
        {retexturer ? retexturer->inq_p_brushed_mipmap() : nullptr, &warped_brushed_image},
        {retexturer ? retexturer->inq_p_smoothed_mipmap() : nullptr, &warped_smoothed_image}};
    // This is the full pass over the four layers, and it leaves the buffers that the brush updates
    // build on. With true, a missing skin map leads to the base class's own rendering.
    update_warped_and_retextured(layers, true);
}

void KYBodyModeEditSkin::update_after_skin_brush()
{
    if (!canvas || !ready_to_draw)
        return;
    SkinMap* skin = inq_current_skin_map();
    // A skin stroke changes just the brushed skin map, so that one layer is warped and the other
    // three are reused from the last full pass.
    update_warped_and_retextured({{skin ? skin->inq_p_skin_brushed_mip_map() : nullptr, &warped_skin_brushed}});
}

void KYBodyModeEditSkin::update_after_retexture_brush()
{
    if (!canvas || !ready_to_draw)
        return;
    SkinMap* skin = inq_current_skin_map();
    ImageRetexturer* retexturer = inq_image_retexturer();
    // A retouching stroke can change the pictures as well as the brushed skin map, so three layers
    // are warped; the skin probability is not touched by it and is reused.
    update_warped_and_retextured({{skin ? skin->inq_p_skin_brushed_mip_map() : nullptr, &warped_skin_brushed},
                                  {retexturer ? retexturer->inq_p_brushed_mipmap() : nullptr, &warped_brushed_image},
                                  {retexturer ? retexturer->inq_p_smoothed_mipmap() : nullptr,
                                   &warped_smoothed_image}});
}

// --- The section's values -----------------------------------------------------------

void KYBodyModeEditSkin::set_skin_value(int threshold)
{
    SkinMap* skin = inq_current_skin_map();
    if (!skin)
        return;
    // The threshold is kept within 0 to 255, the range of a skin map value, whatever the caller
    // passes.
    skin->threshold = std::max(0, std::min(255, threshold));
    update_warped_retextured();
    {
        // The guard lasts for this signal alone, so that the interface's echo does not come back
        // through slider_changed() as a new undo step. It ends before the left canvas is told to
        // redraw.
        BusyGuard busy(this);
        emit setSlider(QStringLiteral("skin_select_slider"),
                       std::max(0.0, std::min(1.0, (255 - skin->threshold) / 255.0)));
    }
    emit update_skin_map_display();
}

void KYBodyModeEditSkin::set_smoothness_value(double value)
{
    BodyModel* model = inq_current_model();
    // A value that is not finite is refused before it reaches the model, where it would spoil
    // later blends. There is no clamping here; slider_changed() has already limited what comes
    // from the interface.
    if (!model || !std::isfinite(value))
        return;
    model->inq_photometric_parameters()->skin_smooth_weight = value;
    update_warped_retextured();
    BusyGuard busy(this);
    emit setSlider(QStringLiteral("smooth_skin"), value);
}

void KYBodyModeEditSkin::set_tuck_belly_value(double value)
{
    BodyModel* model = inq_current_model();
    if (!model || !std::isfinite(value))
        return;
    model->inq_photometric_parameters()->set_replace_belly_opacity(value);
    // The order matters: the opacity is stored, the retexturer changes its pictures from it, those
    // two layers are warped again, and then the display is blended. Blending without the second
    // warp would show the old belly.
    if (ImageRetexturer* retexturer = inq_image_retexturer())
        retexturer->update_tuck_belly(model);
    if (canvas && ready_to_draw)
        rewarp_retexture_layers();
    update_warped_retextured();
    BusyGuard busy(this);
    // The slider is set to the opacity read back from the model, so it shows what was stored even
    // if the setter adjusted the value.
    emit setSlider(QStringLiteral("tuck_belly"), model->inq_photometric_parameters()->replace_belly_opacity);
}

void KYBodyModeEditSkin::set_belly_button_value(int choice)
{
    BodyModel* model = inq_current_model();
    if (!model)
        return;
    model->inq_photometric_parameters()->belly_button_choice = choice;
    if (ImageRetexturer* retexturer = inq_image_retexturer()) {
        // Another belly button makes the precomputed belly out of date, so it is reset and
        // computed again before update_tuck_belly() applies it. A change of opacity alone, in
        // set_tuck_belly_value(), does without the first two steps.
        retexturer->reset_tuck_belly(false);
        retexturer->precompute_tuck_belly(model);
        retexturer->update_tuck_belly(model);
    }
    if (canvas && ready_to_draw)
        rewarp_retexture_layers();
    update_warped_retextured();
    emit setCombobox(choice);
}

void KYBodyModeEditSkin::set_section_on(bool section_on)
{
    // The base class and the left mode each keep a flag; both are set so that inq_is_section_on()
    // gives the same answer with or without a left mode.
    KYBodyModeEditBase::set_section_on(section_on);
    if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
        left->set_section_on_flag(section_on);
}

// Turns the tuck-belly slider off when too little of the belly is selected as skin, and on again
// when enough is. The enabled flag makes this act once per crossing of the limit, so repeated
// calls on the same side do not overwrite the saved opacity.
void KYBodyModeEditSkin::update_tuck_belly_slider_state()
{
    SkinMap* skin = inq_current_skin_map();
    ImageRetexturer* retexturer = inq_image_retexturer();
    BodyModel* model = inq_current_model();
    if (!skin || !retexturer || !model || !skin->inq_p_skin_brushed_map())
        return;
    const ZIntRect belly = retexturer->inq_intersection_with_belly(skin->inq_p_skin_brushed_map()->inq_irect(), false);
    // No belly known yet: nothing to judge the slider by.
    if (belly.inq_is_null() || belly.inq_is_empty())
        return;
    VRect shrunk(belly);
    // The average is taken over the middle of the belly, 70% of its width and 50% of its height,
    // so the edges do not weigh in: a belly of 200 by 300 is judged by 140 by 150 pixels about the
    // same centre.
    shrunk.set_by_center(shrunk.center, shrunk.width * 0.7, shrunk.height * 0.5, 0.0);
    const ZIntRect r = shrunk.to_z_int_rect_without_flipping();
    // The sampling step grows with the area: a height of 450 gives 4, while 60 would give 0 and is
    // raised to 1, since a step of 0 would make no progress.
    const unsigned int step = static_cast<unsigned int>(std::max(1, static_cast<int>(r.inq_height() / 100)));
    const double average = r.inq_is_empty() ? 0.0 : skin->inq_average_skin_value(r, step);
    const double opacity = model->inq_photometric_parameters()->replace_belly_opacity;
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (average < 100.0 && tuck_belly_enabled_flag) {
        tuck_belly_enabled_flag = false;
        if (hub)
            emit hub->setSliderEnabled(QStringLiteral("tuck_belly"), false);
        // The opacity is saved before it is set to 0. With 0.6 in use, an average of 80 saves 0.6
        // and sets 0; when the average later reaches 120, the other branch enables the slider and
        // brings 0.6 back.
        saved_tuck_belly_value = opacity;
        if (opacity > 0.0)
            set_tuck_belly_value(0.0);
    } else if (average >= 100.0 && !tuck_belly_enabled_flag) {
        tuck_belly_enabled_flag = true;
        if (hub)
            emit hub->setSliderEnabled(QStringLiteral("tuck_belly"), true);
        if (opacity != saved_tuck_belly_value)
            set_tuck_belly_value(saved_tuck_belly_value);
    }
}

// --- QML ------------------------------------------------------------------------------

void KYBodyModeEditSkin::slider_changed(QString slider_name, double value)
{
    BodyModel* model = inq_current_model();
    QUndoStack* stack = main ? main->inq_undo_stack() : nullptr;
    // A busy mode means the change is an echo of a value this mode has just sent, so it is
    // ignored. The finite test must come before the clamp: with NaN, std::min(1.0, value) yields
    // 1.0, and the slider would jump to its end.
    if (!model || !stack || inq_busy() || !std::isfinite(value))
        return;
    value = std::max(0.0, std::min(1.0, value));
    if (slider_name == QLatin1String("skin_select_slider")) {
        SkinMap* skin = inq_current_skin_map();
        if (skin)
            stack->push(
                new CommandSkinMoveSelectSkinSlider(this, skin->threshold, static_cast<int>((1.0 - value) * 255)));
    } else if (slider_name == QLatin1String("smooth_skin")) {
        stack->push(new CommandSkinMoveSmoothSkinSlider(this, model->inq_photometric_parameters()->skin_smooth_weight,
                                                        value));
    } else if (slider_name == QLatin1String("tuck_belly")) {
        stack->push(new CommandSkinMoveTuckBellySlider(this, model->inq_photometric_parameters()->replace_belly_opacity,
                                                       value));
    }
}

void KYBodyModeEditSkin::set_belly_button_combobox(int index)
{
    BodyModel* model = inq_current_model();
    QUndoStack* stack = main ? main->inq_undo_stack() : nullptr;
    if (!model || !stack || inq_busy())
        return;
    // Valid choices are 0 to 5. Others are logged and dropped before a command is made, so that
    // undo and redo do not carry an invalid choice.
    if (index < 0 || index > 5) {
        VWarn(VString("KYBodyModeEditSkin::set_belly_button_combobox -- no belly-button choice ") +
              VString(QString::number(index)) + "\n");
        return;
    }
    const int choice = model->inq_photometric_parameters()->belly_button_choice;
    stack->push(new CommandSkinChooseBellyButtonReplacement(this, choice, index));
}

void KYBodyModeEditSkin::set_section_on_from_qml(bool section_on)
{
    if (inq_busy() || !main || !inq_project() || !main->inq_undo_stack())
        return;
    // Only a change is a step: an "on" while on would bring back an older
    // switch-off's snapshot over the user's newer edits.
    if (section_on == inq_is_section_on())
        return;
    main->inq_undo_stack()->push(new CommandSkinSectionOnOff(this, section_on));
}

void KYBodyModeEditSkin::revert_skin_brushes()
{
    if (!inq_current_model() || !main || !main->inq_undo_stack())
        return;
    main->inq_undo_stack()->push(new CommandSkinRevertSkinBrushes(this));
}

double KYBodyModeEditSkin::inq_pixel_radius(double size) const
{
    // Maps a slider position from 0 to 1 to half up to full size, then scales by half the face
    // width. With a face 200 pixels wide, 0 gives 50 and 1 gives 100. The face is that of the
    // first body model, whichever is current, and the result is at least 2 pixels. Without a face,
    // the unscaled 0.5 to 1 is returned.
    double r = (size + 1.0) * 0.5;
    const BodyModelProject* project = inq_project();
    if (project && project->inq_no_body_models() >= 1 && project->inq_body_model(0)->inq_face())
        r = std::max(2.0, project->inq_body_model(0)->inq_face()->inq_face_rect().width * 0.5 * r);
    return r;
}

void KYBodyModeEditSkin::set_tool(QString tool_name)
{
    if (inq_busy() || !skin_brush_controller)
        return;
    skin_brush_controller->set_tool(tool_name);
    if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
        left->set_circle_cursor_radius(skin_brush_controller->inq_cursor_size_markup_canvas(), true);
    // Both cursors get their size from the controller after the tool has changed, since it keeps
    // the radius per tool. The cursor on this canvas is shown just for tools that edit the
    // picture.
    circle_cursor->set_cursor_size_in_pixels(skin_brush_controller->inq_cursor_size_edit_canvas(), false);
    circle_cursor->set_visible(skin_brush_controller->inq_is_current_tool_edit());
}

void KYBodyModeEditSkin::set_tool_radius(QString tool_name, double radius)
{
    if (!skin_brush_controller || !std::isfinite(radius))
        return;
    const QString opposite = skin_brush_controller->inq_opposite_tool_name();
    // The partner tool's slider gets the raw slider value, while the controller and the cursors
    // get pixels from inq_pixel_radius(). The two units must not be mixed up.
    if (!opposite.isEmpty())
        emit setToolRadius(opposite, radius);
    const double r = inq_pixel_radius(radius);
    skin_brush_controller->set_tool_radius(tool_name, r);
    if (skin_brush_controller->inq_is_current_tool_markup()) {
        if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
            left->set_circle_cursor_radius(r, true);
    } else if (skin_brush_controller->inq_is_current_tool_edit()) {
        circle_cursor->set_cursor_size_in_pixels(r, false);
    }
}

void KYBodyModeEditSkin::set_tool_strength(QString tool_name, double strength)
{
    // The finite test is needed ahead of the clamp further down, which would turn NaN into 1.0,
    // full strength.
    if (!skin_brush_controller || !std::isfinite(strength))
        return;
    const QString opposite = skin_brush_controller->inq_opposite_tool_name();
    if (!opposite.isEmpty())
        emit setToolStrength(opposite, strength);
    skin_brush_controller->set_tool_strength(tool_name, std::max(0.0, std::min(1.0, strength)));
}

void KYBodyModeEditSkin::set_tool_detector_size(QString tool_name, double detector_size)
{
    if (!skin_brush_controller || !std::isfinite(detector_size))
        return;
    const QString opposite = skin_brush_controller->inq_opposite_tool_name();
    if (!opposite.isEmpty())
        emit setToolStrength(opposite, detector_size);
    const double d = std::max(0.0, std::min(1.0, detector_size));
    skin_brush_controller->set_detector_size(tool_name, d);
    // The detector size is drawn as the inner circle of the left cursor, as a value from 0 to 1,
    // so there is nothing to update while an edit tool is current.
    if (skin_brush_controller->inq_is_current_tool_markup())
        if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
            left->set_circle_cursor_inner_radius(d);
}

// --- Brushing on the right canvas ---------------------------------------------------

void KYBodyModeEditSkin::update_brush_map_for_display_color()
{
    if (!brush_map_overlay || brush_map_image.isNull() || !skin_brush_controller)
        return;
    const int tool = skin_brush_controller->inq_current_tool();
    const double s = skin_brush_controller->inq_current_strength();
    QVector<QRgb> table(256);
    // The stroke image stores a strength per pixel, and this table turns it into a colour whose
    // alpha grows with it. Entry 0 is transparent for each tool, which is why end_brush() can
    // clear the display by filling with 0. Dodge and burn also scale by their opacity and the
    // current strength.
    for (int i = 0; i < 256; ++i) {
        switch (tool) {
        case SKIN_TOOL_SMOOTH_SKIN:
        case SKIN_TOOL_REMOVE_BLEMISH:
            table[i] = qRgba(255, 0, 0, i);
            break;
        case SKIN_TOOL_RESTORE:
            table[i] = qRgba(255, 255, 255, i);
            break;
        case SKIN_TOOL_DODGE:
            table[i] = qRgba(255, 255, 255,
                             static_cast<int>(i * CommandSkinApplyRetextureBrush::inq_dodge_burn_opacity(true) * s));
            break;
        case SKIN_TOOL_BURN:
            table[i] = qRgba(0, 0, 0,
                             static_cast<int>(i * CommandSkinApplyRetextureBrush::inq_dodge_burn_opacity(false) * s));
            break;
        default:
            table[i] = qRgba(0, 0, 0, 0);
            break;
        }
    }
    brush_map_image.setColorTable(table);
    // The range test relies on the order of the tool constants: the tools with a colour above lie
    // between SKIN_TOOL_SMOOTH_SKIN and SKIN_TOOL_BURN. For the selection tools the overlay stays
    // hidden, as the left canvas shows their effect.
    brush_map_overlay->m_visible = tool >= SKIN_TOOL_SMOOTH_SKIN && tool <= SKIN_TOOL_BURN;
}

void KYBodyModeEditSkin::draw_brush_at_point(const VPoint2D& p)
{
    BodyModelProject* project = inq_project();
    if (!skin_brush_controller || !project || !project->inq_image_data())
        return;
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    // The pointer is over the warped picture, but strokes are stored in the unwarped one, so the
    // point is taken back through the warp first. Without a warper the two are the same.
    const VPoint2D q = manipulator && manipulator->inq_has_image_warper()
                           ? manipulator->inq_image_warper()->inq_image_meshes().calculate_inverse_transformed_point(p)
                           : p;
    const int h = project->inq_image_data()->inq_original_image_height();
    // Canvas rows and brush image rows count in opposite directions: with a height of 1000, q.y =
    // 10 becomes row 989.
    const ZIntRect rect = skin_brush_controller->draw_at_point(static_cast<int>(q.x), static_cast<int>(h - 1 - q.y));
    if (skin_brush_controller->inq_is_current_tool_markup()) {
        if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode()) {
            // A selection tool shows its stroke on the left canvas, which is not warped, so the
            // cursor there is moved to q and not to the pointer position p.
            left->update_thresholded_skin_map_display_temporary(rect);
            left->move_circle_cursor(q);
            left->draw();
        }
        return;
    }
    if (rect.inq_is_null() || brush_map_image.isNull())
        return;
    // The stroke display is drawn over the warped picture: the dab moves by
    // the warp's offset at the pointer.
    const ZGeneralPixelMap* brush = skin_brush_controller->inq_current_brush_image();
    const int dx = static_cast<int>(std::lround(p.x - q.x)), dy = static_cast<int>(std::lround(p.y - q.y));
    const int w = brush_map_image.width(), rows = brush_map_image.height();
    // The dab is cut to the brush image here, and the target row and column are tested in the
    // loop, because the warp offset can push a dab that lies inside the source past the edge of
    // the display.
    const int x0 = std::max(0, rect.x0), x1 = std::min(brush->inq_width(), rect.x1);
    const int y0 = std::max(0, rect.y0), y1 = std::min(brush->inq_height(), rect.y1);
#pragma omp parallel for schedule(static)
    for (int y = y0; y < y1; ++y) {
        // Turns the brush row back into a display row and adds the offset. With 1000 rows, row 989
        // gives 10, and with dy = 4 it lands on row 14, under a pointer at p.y = 14. As dy is
        // fixed for the dab, no two values of y share a target row, so the threads do not write to
        // the same pixels.
        const int iy = rows - 1 - y + dy;
        if (iy < 0 || iy >= rows)
            continue;
        const unsigned char* src = brush->inq_row(y);
        uchar* dst = brush_map_image.scanLine(iy);
        for (int x = x0; x < x1; ++x) {
            const int ix = x + dx;
            // The larger value is kept instead of a sum, so overlapping dabs of one stroke do not
            // build up and cannot overflow a byte.
            if (ix >= 0 && ix < w)
                dst[ix] = std::max(dst[ix], src[x]);
        }
    }
}

void KYBodyModeEditSkin::mouse_press(QMouseEvent* event)
{
    KYBodyModeEditBase::mouse_press(event);
    if (!skin_brush_controller || !drawing_canvas)
        return;
    const int tool = skin_brush_controller->inq_current_tool();
    // Tools outside this range do not paint, so no stroke is started. The test depends on the
    // order of the tool constants.
    if (tool < SKIN_TOOL_ADD_SKIN || tool > SKIN_TOOL_BURN)
        return;
    // The right button paints with the opposite tool, and mouse_release_right() swaps back. The
    // swap has to come before the steps below, since the colours, the cursor size and the stroke
    // itself follow the controller's current tool.
    if (event->button() == Qt::RightButton)
        if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
            left->change_to_opposite_tool();
    brushing_flag = true;
    update_brush_map_for_display_color();
    if (skin_brush_controller->inq_is_current_tool_edit())
        circle_cursor->set_cursor_size_in_pixels(skin_brush_controller->inq_current_radius(), true);
    // The stroke is started before the first dab is drawn, so a click without any movement still
    // paints and leaves an undo step.
    skin_brush_controller->start_brush();
    draw_brush_at_point(VPoint2D(drawing_canvas->inq_canvas_position(event)));
    draw();
}

void KYBodyModeEditSkin::mouse_move(QMouseEvent* event)
{
    circle_cursor->mouse_move(event);
    // The cursor follows the pointer at all times, but dabs are drawn just between a press that
    // started a stroke and its end.
    if (brushing_flag && drawing_canvas) {
        const VPoint2D p(drawing_canvas->inq_canvas_position(event));
        draw_brush_at_point(p);
        if (face_hint_overlay)
            face_hint_overlay->mouse_move(p);
    }
    draw();
}

void KYBodyModeEditSkin::end_brush()
{
    // This can be reached from the mouse release and from the left mode's signal. The flag is
    // cleared below, so a second call for the same stroke pushes no second command.
    if (brushing_flag && skin_brush_controller) {
        BodyModel* model = inq_current_model();
        QUndoStack* stack = main ? main->inq_undo_stack() : nullptr;
        const int tool = skin_brush_controller->inq_current_tool();
        // Read before the brush image is reset at the end of the method. A stroke that touched no
        // pixel gives an empty region and adds no undo step.
        const bool painted = !skin_brush_controller->inq_total_brush_roi().inq_is_empty();
        KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode();
        // The tools from SKIN_TOOL_ADD_SKIN to SKIN_TOOL_SMOOTH_SKIN change the skin map, so their
        // command goes through the left mode; the remaining ones change the picture and use the
        // retexture command.
        if (tool >= SKIN_TOOL_ADD_SKIN && tool <= SKIN_TOOL_SMOOTH_SKIN) {
            if (model && stack && left && painted)
                stack->push(new CommandSkinMarkupApplyBrush(left, model));
            if (tool != SKIN_TOOL_SMOOTH_SKIN) {
                if (left)
                    left->set_circle_cursor_visible(false);
                circle_cursor->set_visible(false);
            }
        } else if (model && stack && painted) {
            stack->push(new CommandSkinApplyRetextureBrush(this, model));
        }
    }
    brushing_flag = false;
    // The clean-up runs whether or not a command was pushed, so the next stroke starts from an
    // empty brush image and an empty display.
    if (skin_brush_controller)
        skin_brush_controller->reset_brush_image();
    if (!brush_map_image.isNull())
        brush_map_image.fill(0);
    if (brush_map_overlay)
        brush_map_overlay->m_visible = false;
}

void KYBodyModeEditSkin::mouse_release(QMouseEvent* event)
{
    circle_cursor->mouse_release(event);
    end_brush();
    draw();
}

void KYBodyModeEditSkin::mouse_release_right(QMouseEvent* event)
{
    // The flag is saved first because mouse_release() clears it through end_brush(). The swap back
    // must wait until then too: end_brush() picks the command by the current tool, which still has
    // to be the one the stroke was painted with.
    const bool was_brushing = brushing_flag;
    mouse_release(event);
    if (was_brushing)
        if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
            left->change_to_opposite_tool();
}

void KYBodyModeEditSkin::key_press(QKeyEvent* event)
{
    // The left mode sees the key first, so the brush keys work while the pointer is over the right
    // canvas; the base class still gets the same event afterwards. key_release() mirrors this.
    if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
        left->brush_key_press(event);
    KYBodyModeEditBase::key_press(event);
}

void KYBodyModeEditSkin::key_release(QKeyEvent* event)
{
    if (KYBodyModeEditSkinMarkup* left = inq_skin_markup_mode())
        left->brush_key_release(event);
    KYBodyModeEditBase::key_release(event);
}

void KYBodyModeEditSkin::leave_event(QEvent* event)
{
    if (canvas) {
        circle_cursor->leave_event();
        draw();
    }
    KYBodyModeEditBase::leave_event(event);
}

void KYBodyModeEditSkin::enter_event(QEvent* event)
{
    if (canvas) {
        circle_cursor->enter_event();
        // This comes after the cursor's own enter_event(), so that hiding has the last word: with
        // a selection tool or no controller, the circle does not appear on this canvas.
        if (!skin_brush_controller || !skin_brush_controller->inq_is_current_tool_edit())
            circle_cursor->set_visible(false);
        draw();
    }
    KYBodyModeEditBase::enter_event(event);
}
