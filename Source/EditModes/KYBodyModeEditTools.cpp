#include "Source/EditModes/KYBodyModeEditTools.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawBulgeBusterPreview.h"
#include "Source/Canvas/KYBodyDrawCircleCursor.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/KYBodyDrawSquareCursor.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/CommandToolsApplyBulgeBuster.h"
#include "Source/EditModes/CommandToolsMoveCurve.h"
#include "Source/EditModes/CommandToolsMoveSkeleton.h"
#include "Source/EditModes/CommandToolsWarp.h"
#include "Source/EditModes/CommandWarpingModesSectionOnOff.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionInfo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimeLine>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::BodyModels;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

constexpr int press_timeline_ms = 100000;
// Set after every release.
constexpr int press_timeline_after_release_ms = 100001;
// How long drag rigid waits, holding still, before it adds steps.
constexpr int drag_rigid_hold_ms = 200;

struct ToolNames
{
    const char* identifier;
    const char* analytics;
};

constexpr ToolNames tool_names[KYBodyModeEditTools::no_tools] = {
    {"bulge_buster", "bulge_buster"}, {"drag", "drag"},       {"expand", "expand"},
    {"edit body", ""},                {"repair", "repair"},   {"drag rigid", "drag_rigid"},
    {"edit body local", ""},          {"contract", "contract"}, {"revert", "revert"}};

double face_width_of(const BodyModel* model)
{
    if (!model || !model->inq_face())
        return 0.0;
    return model->inq_face()->inq_face_rect().width;
}

double distance(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

KYBodyModeEditTools::KYBodyModeEditTools(KYBodyMain* main)
    : KYBodyModeEditBase(main),
      circle_cursor(new KYBodyDrawCircleCursor(this)),
      square_cursor(new KYBodyDrawSquareCursor(this)),
      bulge_preview(new KYBodyDrawBulgeBusterPreview(this)),
      press_timeline(new QTimeLine(press_timeline_ms, this))
{
    tool_radius.fill(0.5);
    tool_strength.fill(0.5);
    press_timeline->setEasingCurve(QEasingCurve::Linear);
    press_timeline->setUpdateInterval(20);
    connect(press_timeline, &QTimeLine::valueChanged, this, &KYBodyModeEditTools::mouse_pressed_update);
    bulge_preview->set_bulges_estimator(&bulge_estimator);
    bulge_preview->set_search_radius_source([this]() { return inq_bulge_search_radius(); });
}

KYBodyModeEditTools::~KYBodyModeEditTools()
{
    delete bulge_preview;
    delete square_cursor;
    delete circle_cursor;
}

// --- Tools ----------------------------------------------------------------------------

QString KYBodyModeEditTools::inq_tool_name(int tool)
{
    return tool >= 0 && tool < no_tools ? QString::fromLatin1(tool_names[tool].identifier) : QString();
}

QString KYBodyModeEditTools::inq_tool_analytics_name(int tool)
{
    return tool >= 0 && tool < no_tools ? QString::fromLatin1(tool_names[tool].analytics) : QString();
}

int KYBodyModeEditTools::inq_opposite_tool(int tool)
{
    switch (tool) {
    case TOOL_DRAG:
        return TOOL_DRAG_RIGID;
    case TOOL_EXPAND:
        return TOOL_CONTRACT;
    case TOOL_CURVES:
        return TOOL_CURVES_LOCAL;
    case TOOL_REPAIR:
        return TOOL_REVERT;
    case TOOL_DRAG_RIGID:
        return TOOL_DRAG;
    case TOOL_CURVES_LOCAL:
        return TOOL_CURVES;
    case TOOL_CONTRACT:
        return TOOL_EXPAND;
    case TOOL_REVERT:
        return TOOL_REPAIR;
    default:
        return tool;
    }
}

bool KYBodyModeEditTools::inq_is_brush_tool(int tool)
{
    return tool == TOOL_DRAG || tool == TOOL_EXPAND || tool == TOOL_REPAIR || tool == TOOL_DRAG_RIGID ||
           tool == TOOL_CONTRACT || tool == TOOL_REVERT;
}

double KYBodyModeEditTools::inq_tool_radius(int tool) const
{
    return tool >= 0 && tool < no_tools ? tool_radius[static_cast<size_t>(tool)] : 0.0;
}

double KYBodyModeEditTools::inq_tool_strength(int tool) const
{
    return tool >= 0 && tool < no_tools ? tool_strength[static_cast<size_t>(tool)] : 0.0;
}

double KYBodyModeEditTools::inq_brush_size() const
{
    return inq_tool_radius(current_tool);
}

double KYBodyModeEditTools::inq_current_tool_strength() const
{
    return inq_tool_strength(current_tool);
}

double KYBodyModeEditTools::current_face_width() const
{
    return face_width_of(session ? session->inq_current_body_model() : nullptr);
}

double KYBodyModeEditTools::inq_bulge_search_radius() const
{
    return (0.15 + 0.03 * tool_radius[TOOL_BULGE_BUSTER]) * current_face_width();
}

double KYBodyModeEditTools::inq_local_curve_brush_size_in_pixels()
{
    const BodyModelProject* project = inq_project();
    if (!project || project->inq_no_body_models() < 1)
        return 50.0;
    return square_cursor->inq_brush_size_in_pixels();
}

double KYBodyModeEditTools::inq_brush_radius_in_pixels()
{
    return circle_cursor->inq_brush_size_in_pixels();
}

VPoint2D KYBodyModeEditTools::inq_brush_centre() const
{
    if (circle_cursor->cursor_draw) {
        const VPoint2D p = circle_cursor->inq_cursor_position();
        if (p.inq_is_set())
            return p;
    }
    return pointer_point;
}

BodySculpting::BulgesEstimator* KYBodyModeEditTools::inq_bulge_estimator()
{
    if (bulge_estimator.inq_project() != inq_project())
        bulge_estimator.set_project(inq_project());
    return &bulge_estimator;
}

void KYBodyModeEditTools::show_overlays(bool curves, bool skeleton)
{
    show_curves_flag = curves;
    show_skeleton_flag = skeleton;
    for (KYBodyDrawCurveSpline* overlay : curve_overlays)
        overlay->m_visible = curves;
}

void KYBodyModeEditTools::show_tool_overlays(int tool)
{
    // The curve tools show the outlines to drag (the global one the
    // skeleton too), the bulge buster its curves, the brushes nothing.
    if (tool == TOOL_CURVES)
        show_overlays(stored_show_curves, stored_show_skeleton);
    else if (tool == TOOL_CURVES_LOCAL)
        show_overlays(stored_show_curves, false);
    else
        show_overlays(tool == TOOL_BULGE_BUSTER, false);
}

void KYBodyModeEditTools::hide_brush_cursors()
{
    if (circle_cursor->cursor_draw)
        circle_cursor->set_visible(false);
    if (square_cursor->cursor_draw)
        square_cursor->set_visible(false);
    bulge_preview->set_visible(false);
}

void KYBodyModeEditTools::draw_with_curves_dirty()
{
    if (BodySculpting::ImageWarper* warper = image_manipulator ? image_manipulator->inq_image_warper() : nullptr)
        warper->set_curves_dirty();
    draw();
}

void KYBodyModeEditTools::choose_brush_tool(int tool)
{
    show_tool_overlays(tool);
    hide_brush_cursors();
    current_tool = tool;
    BodyModelProject* project = inq_project();
    if (project && project->inq_warped_body_models())
        project->inq_warped_body_models()->incorporate_curve_constraints();
    draw_with_curves_dirty();
}

void KYBodyModeEditTools::set_curves_tool()
{
    current_tool = TOOL_CURVES;
    show_tool_overlays(current_tool);
    draw_with_curves_dirty();
}

void KYBodyModeEditTools::set_curves_local_tool()
{
    current_tool = TOOL_CURVES_LOCAL;
    show_tool_overlays(current_tool);
    hide_brush_cursors();
    draw_with_curves_dirty();
}

void KYBodyModeEditTools::set_drag_tool()
{
    choose_brush_tool(TOOL_DRAG);
}

void KYBodyModeEditTools::set_expand_tool()
{
    choose_brush_tool(TOOL_EXPAND);
}

void KYBodyModeEditTools::set_contract_tool()
{
    choose_brush_tool(TOOL_CONTRACT);
}

void KYBodyModeEditTools::set_repair_tool()
{
    choose_brush_tool(TOOL_REPAIR);
}

void KYBodyModeEditTools::set_revert_tool()
{
    choose_brush_tool(TOOL_REVERT);
}

void KYBodyModeEditTools::set_bulge_buster_tool()
{
    choose_brush_tool(TOOL_BULGE_BUSTER);
}

void KYBodyModeEditTools::set_drag_rigid_tool()
{
    choose_brush_tool(TOOL_DRAG_RIGID);
}

void KYBodyModeEditTools::change_to_opposite_tool()
{
    const int opposite = inq_opposite_tool(current_tool);
    if (opposite == current_tool)
        return;
    if (opposite == TOOL_CURVES_LOCAL)
        set_curves_local_tool();
    else if (opposite == TOOL_CURVES)
        set_curves_tool();
    // The interface selects the tool, which calls its set_..._tool and
    // gives its size.
    if (main && main->inq_signals())
        emit main->inq_signals()->setToolsModeTool(inq_tool_name(opposite));
}

// --- Section, size and strength ----------------------------------------------------------

void KYBodyModeEditTools::set_section_on_from_qml(bool section_on)
{
    // The warping sections switch together: the shape mode's command, by the
    // shape mode's rules.
    if (inq_busy() || !shape_mode || section_on == section_on_flag)
        return;
    if (session && session->inq_file_is_open() && main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandWarpingModesSectionOnOff(shape_mode, section_on));
    section_on_flag = section_on;
}

void KYBodyModeEditTools::set_brush_size_from_qml(double brush_size)
{
    // The echo of the native side setting the slider.
    if (inq_busy())
        return;
    if (current_tool < 0 || current_tool >= no_tools)
        return;
    const double radius = std::pow(10.0, brush_size);
    tool_radius[static_cast<size_t>(current_tool)] = radius;
    auto partner = [&](int other, const char* name) {
        tool_radius[static_cast<size_t>(other)] = radius;
        emit setToolRadius(QString::fromLatin1(name), brush_size);
    };
    switch (current_tool) {
    case TOOL_BULGE_BUSTER:
        bulge_preview->set_cursor_size(inq_bulge_search_radius());
        break;
    case TOOL_DRAG:
    case TOOL_DRAG_RIGID:
        circle_cursor->set_cursor_size(radius, pointer_in_canvas);
        break;
    case TOOL_EXPAND:
        partner(TOOL_CONTRACT, "contract");
        circle_cursor->set_cursor_size(radius, pointer_in_canvas);
        break;
    case TOOL_CONTRACT:
        partner(TOOL_EXPAND, "expand");
        circle_cursor->set_cursor_size(radius, pointer_in_canvas);
        break;
    case TOOL_REPAIR:
        partner(TOOL_REVERT, "revert");
        circle_cursor->set_cursor_size(radius, pointer_in_canvas);
        break;
    case TOOL_REVERT:
        partner(TOOL_REPAIR, "repair");
        circle_cursor->set_cursor_size(radius, pointer_in_canvas);
        break;
    case TOOL_CURVES_LOCAL:
        square_cursor->set_cursor_size(radius, pointer_in_canvas);
        break;
    default:
        break;
    }
    draw();
}

void KYBodyModeEditTools::set_tool_strength_from_qml(double tool_strength_value)
{
    if (inq_busy())
        return;
    const double s = tool_strength_value + 0.001;
    const QString name = [&]() {
        switch (current_tool) {
        case TOOL_EXPAND:
            return QStringLiteral("contract");
        case TOOL_CONTRACT:
            return QStringLiteral("expand");
        case TOOL_REPAIR:
            return QStringLiteral("revert");
        case TOOL_REVERT:
            return QStringLiteral("repair");
        case TOOL_DRAG_RIGID:
            return QStringLiteral("drag");
        default:
            return QStringLiteral("drag rigid");
        }
    }();
    switch (current_tool) {
    case TOOL_BULGE_BUSTER:
        tool_strength[TOOL_BULGE_BUSTER] = s;
        break;
    case TOOL_EXPAND:
    case TOOL_CONTRACT:
        tool_strength[TOOL_EXPAND] = tool_strength[TOOL_CONTRACT] = s;
        break;
    case TOOL_REPAIR:
    case TOOL_REVERT:
        tool_strength[TOOL_REPAIR] = tool_strength[TOOL_REVERT] = s;
        break;
    default:
        tool_strength[TOOL_DRAG] = tool_strength[TOOL_DRAG_RIGID] = s;
        break;
    }
    emit setToolStrength(name, tool_strength_value);
}

// --- Entering and leaving ---------------------------------------------------------------

void KYBodyModeEditTools::initialise_mode(const VString& handle)
{
    BusyGuard busy(this);
    show_skeleton_flag = true;
    show_curves_flag = true;
    KYBodyModeEditBase::initialise_mode(handle);
    BodyModelProject* project = inq_project();
    if (project && project->inq_warped_body_models())
        project->inq_warped_body_models()->incorporate_curve_constraints();
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub)
        emit hub->gotoQMLEditMode(inq_handle());
    shape_mode = main ? qobject_cast<KYBodyModeEditShape*>(main->inq_mode(QStringLiteral("EDIT_SHAPE"))) : nullptr;
    emit setCurrentToolStrength(tool_strength[TOOL_BULGE_BUSTER]);
    keep_drag_start_models();
    BodyModel* first = project && project->inq_no_warped_body_models() > 0 ? project->inq_warped_body_model(0)
                                                                            : nullptr;
    if (first && (!first->inq_has_bulges() || first->inq_bulges()->inq_size() == 0))
        inq_bulge_estimator()->trace_all_contours();
}

bool KYBodyModeEditTools::init()
{
    return KYBodyModeEditBase::init();
}

bool KYBodyModeEditTools::reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                                    bool curves_changed, bool occlusions_changed)
{
    return KYBodyModeEditBase::reinitialise_if_necessary(face_changed, gender_changed, skeleton_changed,
                                                         curves_changed, occlusions_changed);
}

VRect KYBodyModeEditTools::inq_default_view_rect() const
{
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (!views || !session || !session->inq_current_body_model())
        return VRect();
    return views->inq_body_bounds();
}

bool KYBodyModeEditTools::end_mode(const VString& next_mode)
{
    bulge_preview->stop_animation();
    stop_press_timeline();
    BodyModelProject* project = inq_project();
    if (project) {
        if (project->inq_warped_body_models())
            project->inq_warped_body_models()->incorporate_curve_constraints();
        if (BodySculpting::ImageWarper* warper = image_manipulator ? image_manipulator->inq_image_warper() : nullptr)
            warper->set_curves_dirty();
    }
    // The other sections follow this section's canvas layout. The shape
    // section keeps the view it was left with: a mode change and its undo
    // give each section back its own view.
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (views && canvas) {
        canvas_visibility = views->inq_canvas_visibility();
        std::vector<QString> followers = {QStringLiteral("EDIT_SHAPE"), QStringLiteral("EDIT_PICTURE")};
        if (canvas_visibility == VString("BOTH_CANVASES")) {
            followers.push_back(QStringLiteral("EDIT_SKIN"));
            followers.push_back(QStringLiteral("EDIT_CONSTRAINTS"));
        }
        for (const QString& name : followers)
            if (auto* follower = qobject_cast<KYBodyModeBase*>(main->inq_mode(name)))
                follower->set_canvas_visibility(canvas_visibility);
    }
    return KYBodyModeEditBase::end_mode(next_mode);
}

void KYBodyModeEditTools::add_display_objects(KYBodyCanvasController* controller)
{
    circle_cursor->add_display_object();
    square_cursor->add_display_object();
    bulge_preview->add_display_objects();
    KYBodyModeEditBase::add_display_objects(controller);
    for (KYBodyDrawCurveSpline* overlay : curve_overlays) {
        overlay->set_editable(false);
        overlay->m_visible = false;
    }
    if (skeleton_overlay)
        skeleton_overlay->m_visible = false;
    show_skeleton_flag = false;
    show_curves_flag = false;
    show_current_tool_overlays();
    emit updateLiteMode();
}

void KYBodyModeEditTools::show_current_tool_overlays()
{
    // The tool stays chosen while the section is closed (the section chooses
    // "edit body" before any picture is open), so the new overlays take that
    // tool's look, with no brush outline. The brush tools keep everything
    // hidden.
    if (current_tool == TOOL_CURVES || current_tool == TOOL_CURVES_LOCAL || current_tool == TOOL_BULGE_BUSTER) {
        show_tool_overlays(current_tool);
        hide_brush_cursors();
    }
}

void KYBodyModeEditTools::clear_display_objects()
{
    circle_cursor->clear_display_object();
    square_cursor->clear_display_object();
    KYBodyModeEditBase::clear_display_objects();
}

void KYBodyModeEditTools::change_bounds(const VRect& rect)
{
    KYBodyModeEditBase::change_bounds(rect);
    draw();
}

void KYBodyModeEditTools::draw()
{
    KYBodyModeEditBase::draw();
}

void KYBodyModeEditTools::draw_curves()
{
    KYBodyModeEditBase::draw_curves();
    // The bulge buster's magnified picture lies over the outlines: they
    // leave its square free.
    if (current_tool != TOOL_BULGE_BUSTER || !bulge_preview->visible || !show_curves_flag)
        return;
    const VRect square = bulge_preview->inq_preview_rect();
    if (!(square.width > 0.0) || !(square.height > 0.0))
        return;
    const HLXVisionLib::VContour outline = square.inq_contour();
    for (KYBodyDrawCurveSpline* overlay : curve_overlays) {
        if (!overlay->m_visible || overlay->spline.inq_no_segments() == 0)
            continue;
        const HLXVisionLib::VPartition outside = overlay->spline.inq_visibility_partition(outline);
        overlay->set_spline(overlay->spline, overlay->visibility.inq_and(outside), overlay->marker_points);
    }
}

// --- Pointer ------------------------------------------------------------------------------

VPoint2D KYBodyModeEditTools::pointer_position(QMouseEvent* event) const
{
    if (!drawing_canvas || !event)
        return VPoint2D();
    return VPoint2D(drawing_canvas->inq_canvas_position(event));
}

void KYBodyModeEditTools::mouse_press(QMouseEvent* event)
{
    const VPoint2D p = pointer_position(event);
    if (p.inq_is_set())
        pointer_point = p;
    // A press before any move: the outline starts at the pointer.
    if (circle_cursor->cursor_draw && !circle_cursor->inq_cursor_position().inq_is_set() && p.inq_is_set())
        circle_cursor->set_position(p);
    if (event->button() == Qt::RightButton) {
        right_button_down = true;
        change_to_opposite_tool();
    }
    stroke_steps = 0;
    if (current_tool == TOOL_BULGE_BUSTER) {
        bulge_press_point = circle_cursor->cursor_draw ? circle_cursor->inq_cursor_position() : pointer_point;
        if (event->buttons() == Qt::LeftButton)
            bulge_preview->mouse_press(event);
    } else if (current_tool == TOOL_CURVES || current_tool == TOOL_CURVES_LOCAL) {
        const bool local = current_tool == TOOL_CURVES_LOCAL;
        if (local)
            press_point = square_cursor->cursor_draw ? square_cursor->inq_cursor_position() : pointer_point;
        bool changed = constrain_curve_position(STAGE_PRESS, local);
        if (!changed)
            changed = constrain_skeleton_position(STAGE_PRESS);
        if (changed)
            draw();
    } else if (inq_is_brush_tool(current_tool)) {
        previous_brush_point = inq_brush_centre();
        push_warp_step(true);
        if (current_tool == TOOL_CONTRACT || current_tool == TOOL_EXPAND || current_tool == TOOL_REPAIR ||
            current_tool == TOOL_REVERT || current_tool == TOOL_DRAG_RIGID) {
            press_timeline->stop();
            press_timeline->setCurrentTime(0);
            press_timeline->start();
        }
    }
    if (event->buttons() == Qt::RightButton)
        right_button_down = true;
    else if (event->buttons() == Qt::LeftButton)
        left_button_down = true;
    KYBodyModeEditBase::mouse_press(event);
}

void KYBodyModeEditTools::mouse_pressed_update(qreal)
{
    if (!inq_is_brush_tool(current_tool) || (!left_button_down && !right_button_down))
        return;
    if (current_tool != TOOL_DRAG_RIGID) {
        push_warp_step(false);
        return;
    }
    if (press_timeline->currentTime() > drag_rigid_hold_ms)
        push_warp_step(false);
}

void KYBodyModeEditTools::push_warp_step(bool first)
{
    if (!main || !main->inq_undo_stack() || !inq_project())
        return;
    ++stroke_steps;
    main->inq_undo_stack()->push(new CommandToolsWarp(this, first, previous_brush_point));
}

void KYBodyModeEditTools::mouse_move(QMouseEvent* event)
{
    const VPoint2D p = pointer_position(event);
    if (p.inq_is_set())
        pointer_point = p;
    if (current_tool == TOOL_BULGE_BUSTER) {
        if (circle_cursor->cursor_draw)
            circle_cursor->set_visible(false);
        bulge_preview->mouse_move(event);
    } else if (current_tool == TOOL_CURVES) {
        bool changed = constrain_curve_position(STAGE_MOVE, false);
        if (!changed)
            changed = constrain_skeleton_position(STAGE_MOVE);
        if (changed)
            draw();
    } else if (current_tool == TOOL_CURVES_LOCAL) {
        bool changed = constrain_curve_position(STAGE_MOVE, true);
        if (!changed)
            changed = constrain_skeleton_position(STAGE_MOVE);
        if (changed)
            draw();
        if (circle_cursor->cursor_draw)
            circle_cursor->set_visible(false);
        if (square_cursor->cursor_draw) {
            square_cursor->mouse_move(event);
            if (left_button_down)
                press_point = square_cursor->inq_cursor_position();
        }
    } else if (inq_is_brush_tool(current_tool)) {
        if (circle_cursor->cursor_draw)
            circle_cursor->mouse_move(event);
        if (left_button_down || right_button_down) {
            if (current_tool == TOOL_DRAG || current_tool == TOOL_DRAG_RIGID) {
                press_timeline->stop();
                push_warp_step(false);
                if (current_tool == TOOL_DRAG_RIGID) {
                    press_timeline->setCurrentTime(0);
                    press_timeline->start();
                }
            }
            previous_brush_point = inq_brush_centre();
        }
    }
    moved = true;
    KYBodyModeEditBase::mouse_move(event);
    draw();
}

void KYBodyModeEditTools::mouse_double_click(QMouseEvent*) {}

void KYBodyModeEditTools::stop_press_timeline()
{
    press_timeline->stop();
    press_timeline->setDuration(press_timeline_after_release_ms);
}

void KYBodyModeEditTools::report_tool_used()
{
    switch (current_tool) {
    case TOOL_BULGE_BUSTER:
        emit bulgeBusterToolUsed();
        break;
    case TOOL_DRAG:
        emit dragToolUsed();
        break;
    case TOOL_EXPAND:
        emit expandToolUsed();
        break;
    case TOOL_REPAIR:
        emit repairToolUsed();
        break;
    case TOOL_DRAG_RIGID:
        emit dragRigidToolUsed();
        break;
    case TOOL_CONTRACT:
        emit contractToolused();
        break;
    case TOOL_REVERT:
        emit revertToolUsed();
        break;
    default:
        return;
    }
    if (main && main->inq_analytics())
        main->inq_analytics()->tool_used(VString(inq_tool_analytics_name(current_tool)));
}

void KYBodyModeEditTools::mouse_release(QMouseEvent* event)
{
    left_button_down = false;
    stop_press_timeline();
    if (current_tool == TOOL_CURVES || current_tool == TOOL_CURVES_LOCAL) {
        bool changed = constrain_curve_position(STAGE_RELEASE, current_tool == TOOL_CURVES_LOCAL);
        if (!changed)
            changed = constrain_skeleton_position(STAGE_RELEASE);
        if (changed) {
            mark_modified();
            emit curveMoved();
        }
    } else if (current_tool == TOOL_BULGE_BUSTER) {
        bulge_preview->mouse_release(event);
        if (bulge_preview->preview_centre.inq_is_set() && main && main->inq_undo_stack() && inq_project())
            main->inq_undo_stack()->push(
                new CommandToolsApplyBulgeBuster(this, bulge_preview->preview_centre, bulge_preview->inq_warp_prop()));
    }
    if (current_tool == TOOL_BULGE_BUSTER || inq_is_brush_tool(current_tool))
        report_tool_used();
    if (circle_cursor->cursor_draw)
        circle_cursor->mouse_release(event);
}

void KYBodyModeEditTools::mouse_release_right(QMouseEvent*)
{
    const bool was_local = current_tool == TOOL_CURVES_LOCAL;
    if (was_local && square_cursor->cursor_draw)
        square_cursor->set_position(VPoint2D(-100000.0, -100000.0));
    change_to_opposite_tool();
    right_button_down = false;
    left_button_down = false;
    stop_press_timeline();
    bool changed = false;
    if (current_tool == TOOL_CURVES || current_tool == TOOL_CURVES_LOCAL)
        changed = constrain_curve_position(STAGE_RELEASE, was_local);
    if (!changed)
        changed = constrain_skeleton_position(STAGE_RELEASE);
    if (changed)
        mark_modified();
}

// --- Keys and the pointer entering ---------------------------------------------------------

void KYBodyModeEditTools::key_press(QKeyEvent* event)
{
    circle_cursor->key_press(event);
    square_cursor->key_press(event);
    const int key = event->key();
    const double strength = inq_current_tool_strength();
    if (key == Qt::Key_ParenLeft || key == Qt::Key_9) {
        emit setCurrentToolStrength(std::max(0.0, strength - 0.05));
    } else if (key == Qt::Key_0 || key == Qt::Key_ParenRight) {
        emit setCurrentToolStrength(std::min(1.0, strength + 0.05));
    } else if (key == Qt::Key_BracketLeft || key == Qt::Key_BraceLeft) {
        if (inq_brush_size() > 0.0)
            emit setCurrentToolRadius(std::log10(inq_brush_size()) - 0.1);
    } else if (key == Qt::Key_BracketRight || key == Qt::Key_BraceRight) {
        if (inq_brush_size() > 0.0)
            emit setCurrentToolRadius(std::log10(inq_brush_size()) + 0.1);
    } else if (key == Qt::Key_Tab) {
        emit nextTool();
    } else if (key == Qt::Key_Shift) {
        // A held key repeats its press: one switch per press.
        if (!event->isAutoRepeat() && !shift_down) {
            shift_down = true;
            change_to_opposite_tool();
        }
    } else if (key == Qt::Key_C) {
        stored_show_curves = !stored_show_curves;
    }
    KYBodyModeEditBase::key_press(event);
}

void KYBodyModeEditTools::key_release(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift && !event->isAutoRepeat() && shift_down) {
        shift_down = false;
        change_to_opposite_tool();
    }
    KYBodyModeEditBase::key_release(event);
}

void KYBodyModeEditTools::leave_event(QEvent* event)
{
    pointer_in_canvas = false;
    if (circle_cursor->cursor_draw)
        circle_cursor->leave_event();
    if (square_cursor->cursor_draw)
        square_cursor->leave_event();
    bulge_preview->leave_event();
    draw();
    KYBodyModeEditBase::leave_event(event);
}

void KYBodyModeEditTools::enter_event(QEvent* event)
{
    pointer_in_canvas = true;
    if (current_tool == TOOL_BULGE_BUSTER)
        bulge_preview->enter_event();
    else if (current_tool == TOOL_CURVES_LOCAL && square_cursor->cursor_draw)
        square_cursor->enter_event();
    else if (inq_is_brush_tool(current_tool) && circle_cursor->cursor_draw)
        circle_cursor->enter_event();
    draw();
    KYBodyModeEditBase::enter_event(event);
}

// --- Curve and joint drags -------------------------------------------------------------------

void KYBodyModeEditTools::keep_drag_start_models()
{
    BodyModelProject* project = inq_project();
    if (project && project->inq_warped_body_models())
        drag_start_models.reset(project->inq_warped_body_models()->clone_to_new_without_skin_map());
}

void KYBodyModeEditTools::mark_modified() const
{
    if (session)
        session->set_modified(true);
}

void KYBodyModeEditTools::refresh_and_draw()
{
    update_canvas_image();
    draw();
}

void KYBodyModeEditTools::report(const char* record, const std::vector<std::pair<const char*, double>>& values) const
{
    KYBodySessionInfo* info = main ? main->inq_session_info() : nullptr;
    if (!info)
        return;
    HLXVisionLib::VStringVector names;
    std::vector<double> numbers;
    for (const auto& v : values) {
        names.push_back(VString(v.first));
        numbers.push_back(v.second);
    }
    info->add_command(VString(record), names, numbers);
}

bool KYBodyModeEditTools::constrain_curve_position(int stage, bool local)
{
    if (curve_overlays.empty())
        return false;
    BodyModelProject* project = inq_project();
    BodyModels* models = project ? project->inq_warped_body_models() : nullptr;
    BodyModel* person = session ? session->inq_current_body_model_warped() : nullptr;
    if (!models || !person)
        return false;
    // The overlays show the current person's curves, slot by slot.
    const std::vector<BodyCurve*> curves = person->inq_curves();
    const size_t n = std::min(curves.size(), curve_overlays.size());
    if (stage == STAGE_PRESS) {
        for (size_t i = 0; i < n; ++i) {
            if (curve_overlays[i]->m_visible && curve_overlays[i]->inq_highlit()) {
                if (body_model_warper)
                    body_model_warper->reset_warp();
                keep_drag_start_models();
                previous_brush_point = VPoint2D();
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        KYBodyDrawCurveSpline* overlay = curve_overlays[i];
        if (!overlay->m_visible || !overlay->inq_dragging())
            continue;
        BodyCurve* curve = curves[i];
        BodySculpting::BodyCurveSet* set = curve->inq_curve_set();
        BodySculpting::BodyCurveSetPositioner* positioner = set ? set->inq_curve_positioner() : nullptr;
        const VPoint2D point = overlay->drag_position;
        if (positioner && point.inq_is_set()) {
            if (!local) {
                if (previous_brush_point.inq_is_set())
                    positioner->remove_image_point(previous_brush_point, curve);
                positioner->set_image_point(point, curve, 1, 2, nullptr, 0.0);
                previous_brush_point = point;
                report("ToolsCurveSet", {{"CurveNo", static_cast<double>(i)}, {"x", point.x}, {"y", point.y}});
            } else {
                if (local_curve_mean.inq_no_elements() == 0)
                    local_curve_mean = positioner->inq_gaussian().inq_mean();
                else
                    positioner->set_mean(local_curve_mean);
                const double radius = inq_local_curve_brush_size_in_pixels();
                positioner->set_image_point(point, curve, 1, 2, nullptr, radius);
                report("ToolsLocalCurveSet",
                       {{"CurveNo", static_cast<double>(i)}, {"x", point.x}, {"y", point.y}, {"radius", radius}});
            }
            const VRect picture =
                project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
            if (body_model_warper)
                body_model_warper->warp_curves(picture, models, set);
        }
        if (stage == STAGE_RELEASE) {
            local_curve_mean = VArray();
            if (body_model_warper)
                body_model_warper->reset_warp();
            if (main && main->inq_undo_stack())
                main->inq_undo_stack()->push(new CommandToolsMoveCurve(this));
        } else {
            refresh_and_draw();
        }
        mark_modified();
        return true;
    }
    return false;
}

bool KYBodyModeEditTools::constrain_skeleton_position(int stage)
{
    if (!skeleton_overlay)
        return false;
    if (stage == STAGE_PRESS && skeleton_overlay->inq_highlit()) {
        keep_drag_start_models();
        if (body_model_warper)
            body_model_warper->reset_warp();
        joint_moved = false;
        return false;
    }
    BodySculpting::Skeleton* warped = session ? session->inq_current_skeleton_warped() : nullptr;
    const int joint = skeleton_overlay->hit_vertex;
    if (!skeleton_overlay->dragging || !warped || joint < 0 ||
        static_cast<unsigned int>(joint) >= skeleton_overlay->skeleton.inq_no_vertices() ||
        static_cast<unsigned int>(joint) >= warped->inq_no_vertices())
        return false;
    const VPoint2D p = skeleton_overlay->skeleton.inq_vertex_position(static_cast<unsigned int>(joint));
    const bool far = distance(p, warped->inq_vertex_position(static_cast<unsigned int>(joint))) > 1.0;
    if (far) {
        warp_curves_from_skeleton_movement(joint, p);
        joint_moved = true;
    }
    if (stage != STAGE_RELEASE) {
        if (!far)
            return false;
        refresh_and_draw();
        mark_modified();
        return true;
    }
    // The release: the step is the whole drag, measured from where the joint
    // was when it began (the overlay lags one pointer event behind, so the
    // last move alone may be under a pixel).
    VPoint2D start = p;
    const BodyModel* start_person =
        drag_start_models && session && session->inq_current_body_index() >= 0 &&
                static_cast<unsigned int>(session->inq_current_body_index()) < drag_start_models->inq_no_body_models()
            ? drag_start_models->inq_body_model(static_cast<unsigned int>(session->inq_current_body_index()))
            : nullptr;
    if (start_person && start_person->inq_skeleton())
        start = start_person->inq_skeleton()->inq_vertex_position(static_cast<unsigned int>(joint));
    if (distance(p, start) <= 1.0) {
        // A joint moved by a pixel or less is no change: the body goes back.
        if (joint_moved && drag_start_models) {
            inq_project()->set_warped_body_models(*drag_start_models);
            refresh_and_draw();
        }
        joint_moved = false;
        return false;
    }
    joint_moved = false;
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandToolsMoveSkeleton(this, joint, p));
    mark_modified();
    return true;
}

void KYBodyModeEditTools::warp_curves_from_skeleton_movement(int vertex, VPoint2D position)
{
    BodyModelProject* project = inq_project();
    BodyModel* person = session ? session->inq_current_body_model_warped() : nullptr;
    if (!project || !person || !person->inq_skeleton() || vertex < 0)
        return;
    person->inq_skeleton()->set_vertex_position_pinned(vertex, position);
    for (unsigned int i = 0; i < person->inq_no_curve_sets(); ++i) {
        BodySculpting::BodyCurveSet* set = person->inq_curve_set(i);
        if (set && set->inq_curve_positioner())
            set->inq_curve_positioner()->update_curve_set();
    }
    BodySculpting::BodyCurveSet* set = person->inq_curve_set_from_vertex(vertex);
    if (set && body_model_warper && project->inq_warped_body_models()) {
        const VRect picture =
            project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
        body_model_warper->warp_curves(picture, project->inq_warped_body_models(), set);
    }
}
