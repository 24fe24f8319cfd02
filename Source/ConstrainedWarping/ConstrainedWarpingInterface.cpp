/*
 * Connects the drawing tools, the regions model, the canvas view and the undo commands of the warp
 * fixer. Canvas events go to the current tool; edit methods turn their arguments or the selection
 * into commands carrying region indices, wrapped before they are pushed, and the model's signals
 * then bring the view up to date. Two life cycles run side by side: initialise_interface and
 * finalise_interface attach and detach the manager, while add_display_objects and
 * clear_display_objects follow the canvas. Methods that read or set manager values, and
 * create_new_brush, need a manager in place.
 */
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "Source/Canvas/VQBrushDraw.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/ConstrainedWarping/CommandAddLinePatch.h"
#include "Source/ConstrainedWarping/CommandMergeRegions.h"
#include "Source/ConstrainedWarping/CommandRemoveBrushPatch.h"
#include "Source/ConstrainedWarping/CommandRemoveLinePatch.h"
#include "Source/ConstrainedWarping/CommandRemoveRegion.h"
#include "Source/ConstrainedWarping/CommandSplitRegion.h"
#include "Source/ConstrainedWarping/CommandUpdateBrushPatch.h"
#include "Source/ConstrainedWarping/CommandUpdateLinePatch.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsView.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceWrappingCommand.h"
#include "Source/ConstrainedWarping/ConstraintModeBrush.h"
#include "Source/ConstrainedWarping/ConstraintModeLine.h"
#include "Source/ConstrainedWarping/ConstraintModeSelect.h"
#include "Source/ConstrainedWarping/ConstraintModeSubtract.h"
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "Source/Services/ZQCompoundUndoCommand.h"

#include "HLXVisionLib/Image/VRgb.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintParameterInterface.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VString;

// Takes over the config by becoming its parent. A null config is accepted here, but the radius,
// type and mouse text methods read it without asking.
ConstrainedWarpingInterface::ConstrainedWarpingInterface(QObject* parent, ConstrainedWarpingInterfaceConfig* cfg)
    : QObject(parent), config(cfg)
{
    if (config)
        config->setParent(this);
    regions_model = new ConstrainedRegionsModel(this);
    connect(regions_model, &ConstrainedRegionsModel::region_selection_changed, this,
            &ConstrainedWarpingInterface::region_selection_changed);

    auto* line = new ConstraintModeLine(this);
    auto* select = new ConstraintModeSelect(this, line);
    auto* brush = new ConstraintModeBrush(this);
    auto* subtract = new ConstraintModeSubtract(this);
    // The key is the name the tool itself reports, and set_constraint_mode finds tools by exactly
    // that string.
    for (ConstraintMode* tool : std::initializer_list<ConstraintMode*>{line, select, brush, subtract})
        tools.insert(tool->inq_name(), tool);

    connect(line, &ConstraintModeLine::linePatchStarted, this, &ConstrainedWarpingInterface::linePatchStarted);
    connect(line, &ConstraintModeLine::linePatchPaused, this, &ConstrainedWarpingInterface::linePatchPaused);
    connect(line, &ConstraintModeLine::linePatchCreated, this, &ConstrainedWarpingInterface::linePatchCreated);
    connect(brush, &ConstraintModeBrush::brushPatchCreated, this, &ConstrainedWarpingInterface::brushPatchCreated);
}

ConstrainedWarpingInterface::~ConstrainedWarpingInterface()
{
    // The tools and the view hold drawings and listen to patches: they go
    // before the model, which unhooks itself from the patches last. A canvas
    // destroyed before this object took their drawings with it.
    if (canvas_given_flag && !canvas)
        clear_display_objects();
    // The tool ends its mode while the view, the model and the other tools still exist.
    if (current_tool)
        current_tool->mode_ended();
    current_tool = nullptr;
    // Does nothing if clear_display_objects has already dropped the view above; otherwise the
    // drawings are taken off the living canvas.
    delete_regions_view(false);
    qDeleteAll(tools);
    tools.clear();
    // The model is also a QObject child; deleting it here removes it from the child list, so it is
    // not deleted a second time, and its destructor can still signal to this object.
    delete regions_model;
    regions_model = nullptr;
}

// Names are compared exactly, including case: "Rigid" gives its green, while "rigid" falls through
// to the opaque blue used for unknown types.
QColor ConstrainedWarpingInterface::inq_constraint_color(const QString& type) const
{
    if (type == QLatin1String("Vector"))
        return QColor(QStringLiteral("#ff7f00"));
    if (type == QLatin1String("Rigid"))
        return QColor(QStringLiteral("#056300"));
    if (type == QLatin1String("Affine"))
        return QColor(QStringLiteral("#c91172"));
    if (type == QLatin1String("Translation"))
        return QColor(QStringLiteral("#153dbc"));
    if (type == QLatin1String("Fixed") || type == QLatin1String("VectorGlobal"))
        return QColor(QStringLiteral("#ffffff"));
    if (type == QLatin1String("constrained"))
        return QColor(100, 100, 100, 255);
    return QColor(0, 0, 255, 255);
}

// Refreshes the constraint index map; exclusion_mask itself is not touched here.
void ConstrainedWarpingInterface::reset_exclusion_mask()
{
    update_constraint_index_map();
}

void ConstrainedWarpingInterface::update_exclusion_mask(QPointF point)
{
    (void)point;
}

void ConstrainedWarpingInterface::test_additional_mouse_move_interactions(QMouseEvent* event)
{
    (void)event;
}

void ConstrainedWarpingInterface::test_additional_mouse_release_interactions(QMouseEvent* event)
{
    (void)event;
}

QUndoCommand* ConstrainedWarpingInterface::create_wrapping_command(QUndoCommand* command)
{
    return new ConstrainedWarpingInterfaceWrappingCommand(this, command);
}

// --- Radii ----------------------------------------------------------------------------------------

void ConstrainedWarpingInterface::set_radius(double* field, double radius,
                                             void (ConstrainedWarpingInterface::*changed)(double))
{
    const double lo = config->inq_minimum_brush_radius();
    const double hi = config->inq_maximum_brush_radius();
    // A value that is no number takes the minimum, like one below it.
    const double r = (radius < lo || radius != radius) ? lo : std::min(radius, hi);
    // Compared after clamping, so a request that changes nothing stays silent. With limits 2 and
    // 50 and a field at 50, asking for 80 gives 50 again and no signal.
    if (r == *field)
        return;
    *field = r;
    // The caller passes the signal as a member pointer, which lets brush and eraser share the
    // clamping and still announce themselves separately.
    emit(this->*changed)(r);
}

void ConstrainedWarpingInterface::set_brush_radius(double radius)
{
    set_radius(&brush_radius, radius, &ConstrainedWarpingInterface::brush_radius_changed);
}

void ConstrainedWarpingInterface::set_eraser_radius(double radius)
{
    set_radius(&eraser_radius, radius, &ConstrainedWarpingInterface::eraser_radius_changed);
}

// --- Types ------------------------------------------------------------------------------------------

QStringList ConstrainedWarpingInterface::inq_constraint_colors() const
{
    QStringList out;
    // Follows the order of inq_constraint_types, so colour k belongs to type k. name() drops the
    // alpha: "constrained" with 100, 100, 100 comes out as "#646464".
    for (const QString& type : inq_constraint_types())
        out << inq_constraint_color(type).name();
    return out;
}

QStringList ConstrainedWarpingInterface::inq_constraint_names() const
{
    return config->inq_constraint_names();
}

QStringList ConstrainedWarpingInterface::inq_constraint_types() const
{
    return config->inq_constraint_types();
}

int ConstrainedWarpingInterface::inq_constraint_type_count() const
{
    return inq_constraint_types().size();
}

QString ConstrainedWarpingInterface::inq_constraint_type_string(int index) const
{
    const QStringList types = inq_constraint_types();
    // An index outside the list, negative ones included, gives a null string instead of an
    // assertion in at().
    return index < 0 || index >= types.size() ? QString() : types.at(index);
}

VString ConstrainedWarpingInterface::inq_default_constraint_type() const
{
    const QStringList types = inq_constraint_types();
    // The first configured type is the default, so the order in the config matters;
    // CommandSplitRegion creates its pieces with it.
    return types.isEmpty() ? VString() : VString(types.first().toStdString());
}

// --- Tools --------------------------------------------------------------------------------------------

void ConstrainedWarpingInterface::set_constraint_mode(QString mode_name)
{
    // An unknown name gives null, which acts as "no tool": the current tool ends and an empty name
    // is announced.
    ConstraintMode* tool = tools.value(mode_name, nullptr);
    // Choosing the active tool again resets it without a mode change signal. An unknown name while
    // no tool is active also ends here, with nothing to reset.
    if (tool == current_tool) {
        if (tool)
            tool->reset();
        return;
    }
    if (current_tool)
        current_tool->mode_ended();
    // Set before mode_started, so anything the starting tool calls back into already finds it as
    // the current one.
    current_tool = tool;
    // The old tool's text goes with it; clearing the flag as well keeps enter_event from showing
    // it again.
    if (mouse_text_label)
        mouse_text_label->m_visible = false;
    mouse_text_shown_flag = false;
    if (current_tool) {
        current_tool->mode_started();
        emit constraint_mode_changed(current_tool->inq_name());
    } else {
        emit constraint_mode_changed(QString());
    }
}

QList<int> ConstrainedWarpingInterface::inq_selected_region_indices() const
{
    QList<int> out;
    // The destructor sets the model to null after deleting it, and the check covers a call after
    // that point.
    if (!regions_model)
        return out;
    for (int i : regions_model->inq_selected_indices())
        out << i;
    return out;
}

// --- Manager values ---------------------------------------------------------------------------------

void ConstrainedWarpingInterface::set_direction(int index, double direction)
{
    // The index goes to the manager unchecked, and the signal is sent even when the direction is
    // the same as before.
    warp_constraint_manager_interface->set_constrained_vector_angle(index, direction);
    emit constraints_changed();
}

double ConstrainedWarpingInterface::inq_direction(int index) const
{
    return warp_constraint_manager_interface->inq_constrained_vector_angle(index);
}

double ConstrainedWarpingInterface::inq_constraint_strength(int index) const
{
    // What this class calls strength is the manager's control spacing parameter, and stickiness
    // below is its inertia parameter.
    return warp_constraint_manager_interface->inq_parameter_interface()->inq_constraint_control_spacing_prop(index);
}

void ConstrainedWarpingInterface::set_constraint_strength(int index, double value)
{
    warp_constraint_manager_interface->inq_parameter_interface()->set_constraint_control_spacing_prop(index, value);
    emit constraints_changed();
}

double ConstrainedWarpingInterface::inq_constraint_stickiness(int index) const
{
    return warp_constraint_manager_interface->inq_parameter_interface()->inq_constraint_inertia_prop(index);
}

void ConstrainedWarpingInterface::set_constraint_stickiness(int index, double value)
{
    warp_constraint_manager_interface->inq_parameter_interface()->set_constraint_inertia_prop(index, value);
    emit constraints_changed();
}

int ConstrainedWarpingInterface::inq_constraint_count() const
{
    if (!warp_constraint_manager_interface)
        return 0;
    // The border constraint sits in the manager's list but is not counted here: five constraints
    // including a border give 4, five without one give 5.
    const int n = warp_constraint_manager_interface->inq_no_constraints();
    return warp_constraint_manager_interface->inq_border_constraint() ? n - 1 : n;
}

DrawConstraintRegion* ConstrainedWarpingInterface::create_draw_region(int index)
{
    // Checked against the manager's full count, not inq_constraint_count, so the index of the
    // border constraint is accepted too.
    if (!warp_constraint_manager_interface || index < 0 ||
        index >= warp_constraint_manager_interface->inq_no_constraints()) {
        qWarning("ConstrainedWarpingInterface::create_draw_region -- no region %d", index);
        return nullptr;
    }
    return new DrawConstraintRegion(warp_constraint_manager_interface->inq_constraint(index), this);
}

void ConstrainedWarpingInterface::update_constraint_index_map()
{
    // Without a manager the previous map is kept, not cleared.
    if (warp_constraint_manager_interface)
        constraint_index_map = warp_constraint_manager_interface->inq_shared_constraint_index_map();
}

const HLXVisionLib::VArray& ConstrainedWarpingInterface::inq_constraint_index_map() const
{
    // The result is a reference, so the fallback has to outlive the call; one static empty array
    // serves every caller that comes before a map exists.
    static const HLXVisionLib::VArray empty;
    return constraint_index_map ? *constraint_index_map : empty;
}

// --- Lifecycle ------------------------------------------------------------------------------------------

void ConstrainedWarpingInterface::initialise_interface()
{
    use_exclusion_mask_flag = true;
    // Assigned directly, past set_radius, so neither radius signal is sent; a control showing the
    // radius has to read it afresh.
    brush_radius = eraser_radius = config->inq_minimum_brush_radius();
    // Installing announces the manager's existing regions one by one, so a view that is already
    // connected receives them here.
    regions_model->set_warp_constraint_manager_interface(warp_constraint_manager_interface);
    emit constraint_selected_count_changed();
}

void ConstrainedWarpingInterface::finalise_interface()
{
    // Unhooks the model while the manager can still list its regions. The tool then ends against a
    // model that is already empty. The tools themselves are kept for the next
    // initialise_interface, and no mode change is signalled.
    regions_model->set_warp_constraint_manager_interface(nullptr);
    if (current_tool)
        current_tool->mode_ended();
    current_tool = nullptr;
}

void ConstrainedWarpingInterface::create_regions_view()
{
    // Overwrites the pointer, so an earlier view must go through delete_regions_view first, as
    // both callers do.
    regions_view = new ConstrainedRegionsView(this, regions_model);
    if (canvas)
        regions_view->add_draw_items(canvas);
}

void ConstrainedWarpingInterface::delete_regions_view(bool zero_first)
{
    if (!regions_view)
        return;
    // Zeroing is for a canvas that has already taken the drawings with it: the view forgets them.
    // Removing is for drawings that are still on a canvas and have to be taken off.
    if (zero_first)
        regions_view->zero_draw_items();
    else
        regions_view->remove_draw_items();
    delete regions_view;
    regions_view = nullptr;
}

void ConstrainedWarpingInterface::add_display_objects()
{
    mouse_text_label = new VQLabelHTMLDraw(false, 128, HLXVisionLib::VRgb(config->inq_mouse_text_background_color()));
    mouse_text_label->set_layer(100);
    mouse_text_label->m_visible = false;
    // From here the label is left to the canvas: clear_display_objects drops the pointer without
    // deleting it.
    if (canvas)
        canvas->add(mouse_text_label);
    delete_regions_view(false);
    create_regions_view();
    // If the line tool is already current this amounts to a reset, and constraint_mode_changed is
    // not emitted.
    set_constraint_mode(QStringLiteral("line"));
    update_model();
    update_canvas();
}

void ConstrainedWarpingInterface::resync()
{
    // Rebuilds the view from the regions the model has now; the current tool and the mouse text
    // label stay as they are.
    delete_regions_view(false);
    create_regions_view();
    update_model();
    update_canvas();
}

void ConstrainedWarpingInterface::clear_display_objects()
{
    // The canvas has already destroyed the label and the tools' drawings, so the pointers are
    // forgotten and nothing is deleted or removed through them.
    mouse_text_label = nullptr;
    for (ConstraintMode* tool : tools)
        tool->zero_draw_items();
    delete_regions_view(true);
}

// --- Events ------------------------------------------------------------------------------------------------

void ConstrainedWarpingInterface::mouse_press(QMouseEvent* event)
{
    if (current_tool)
        current_tool->mouse_press(event);
}

void ConstrainedWarpingInterface::mouse_move(QMouseEvent* event)
{
    if (!current_tool)
        return;
    if (mouse_text_label && canvas) {
        // The label moves before the redraw and before the tool sees the event, so it follows the
        // pointer even when the tool ignores the move.
        const QPointF p = canvas->inq_canvas_position(event);
        mouse_text_label->set_position(HLXVisionLib::VPoint2D(p.x(), p.y()));
    }
    update_canvas();
    current_tool->mouse_move(event);
}

void ConstrainedWarpingInterface::mouse_release(QMouseEvent* event)
{
    if (current_tool)
        current_tool->mouse_release(event);
}

void ConstrainedWarpingInterface::enter_event(QEvent* event)
{
    if (current_tool)
        current_tool->enter_event(event);
    // leave_event hides the label but leaves the flag set, so text that was showing when the
    // pointer left comes back here.
    if (mouse_text_label && mouse_text_shown_flag)
        mouse_text_label->m_visible = true;
}

void ConstrainedWarpingInterface::leave_event(QEvent* event)
{
    if (current_tool)
        current_tool->leave_event(event);
    if (mouse_text_label)
        mouse_text_label->m_visible = false;
}

void ConstrainedWarpingInterface::key_press(QKeyEvent* event)
{
    // Qt hands events over accepted; the tools mark what they take.
    event->ignore();
    if (current_tool)
        current_tool->key_press(event);
    // The tool has first claim on Tab; next_tool goes out only when the tool left the event
    // ignored or no tool is active.
    if (!event->isAccepted() && event->key() == Qt::Key_Tab) {
        event->accept();
        emit next_tool();
    }
}

void ConstrainedWarpingInterface::update_model()
{
    // The map is refreshed between the two signals, so a slot of constraints_changed reads the new
    // one.
    emit constraints_calculation_started();
    reset_exclusion_mask();
    emit constraints_changed();
}

void ConstrainedWarpingInterface::update_canvas()
{
    if (!canvas)
        return;
    canvas->update();
    canvas->redraw();
}

void ConstrainedWarpingInterface::show_mouse_text(const VString& text)
{
    if (!mouse_text_enabled_flag)
        return;
    if (mouse_text_label) {
        // Both values go into a single arg call, which substitutes in one pass; chained calls
        // would also replace a "%2" that came in with an earlier value.
        const QString html = QStringLiteral("<font color=\"%1\">%2</font>")
                                 .arg(config->inq_mouse_text_foreground_color().name(),
                                      QString::fromStdString(text.to_std_string()));
        mouse_text_label->set_text(VString(html.toStdString()));
        mouse_text_label->m_visible = true;
    }
    // Recorded even when there is no label, so the flag means that text was requested, not that it
    // is visible.
    mouse_text_shown_flag = true;
    update_canvas();
}

void ConstrainedWarpingInterface::hide_mouse_text()
{
    if (mouse_text_label)
        mouse_text_label->m_visible = false;
    mouse_text_shown_flag = false;
}

VQBrushDraw* ConstrainedWarpingInterface::create_new_brush(const VString& type, bool use_exclusion_mask) const
{
    // Only the hue follows the constraint type: alpha is set to 120 here, and the same value caps
    // the brush's alpha below.
    QColor colour = inq_constraint_color(QString::fromStdString(type.to_std_string()));
    colour.setAlpha(120);
    const HLXVisionLib::VRect& rect = warp_constraint_manager_interface->inq_image_rect();
    const int w = static_cast<int>(rect.width);
    const int h = static_cast<int>(rect.height);
    // The exclusion mask is passed on only if it matches the image size exactly, after the sizes
    // are cut to whole numbers. For a 640 by 480 image a 640 by 480 mask is used, while an empty
    // one gives the brush no mask.
    const bool mask_fits = static_cast<int>(exclusion_mask.inq_no_cols()) == w &&
                           static_cast<int>(exclusion_mask.inq_no_rows()) == h && w > 0 && h > 0;
    auto* brush = new VQBrushDraw(w, h, colour, (mask_fits && use_exclusion_mask) ? &exclusion_mask : nullptr);
    brush->m_visible = true;
    // Starts from brush_radius whatever the brush is for; eraser_radius is not consulted here.
    brush->set_brush_radius(brush_radius);
    brush->set_brush_softness(brush_softness);
    brush->set_maximum_alpha_value(120);
    return brush;
}

// --- Commands -----------------------------------------------------------------------------------------------

void ConstrainedWarpingInterface::push_wrapped_command(QUndoCommand* command)
{
    // Edits reach the undo stack inside a wrapping command, which is given this interface along
    // with the edit.
    push_command(create_wrapping_command(command));
}

void ConstrainedWarpingInterface::add_line_patch(ConstraintLinePatch* line)
{
    // The regions are looked up before the command exists, so it is told which ones the new line
    // overlaps; the list is empty for a line on free ground.
    push_wrapped_command(new CommandAddLinePatch(this, regions_model->inq_indices(line), line));
}

void ConstrainedWarpingInterface::update_line_patch(ConstraintCompositePatch* composite, ConstraintLinePatch* old_line,
                                                    ConstraintLinePatch* edited_line)
{
    // Gives -1 for a composite the model does not hold. The line index is taken from old_line,
    // because edited_line need not be part of the composite.
    const int index = regions_model->inq_composite_patch_index(composite);
    qDebug().nospace() << "Composite patch index: " << index;
    const int line_index = composite->inq_line_patch_index(old_line);
    std::vector<int> indices = regions_model->inq_indices(edited_line->inq_overall_contour());
    const auto own = std::find(indices.begin(), indices.end(), index);
    // The line's own region usually overlaps the edited contour and must not count as a merge
    // partner. If region 2 owns the line and {2, 4} overlap, {4} is left; if only {2} overlaps,
    // the list is empty and the plain update is enough.
    if (own != indices.end())
        indices.erase(own);
    qDebug() << "Filtered Indices start";
    for (int i : indices)
        qDebug().nospace() << "merge index: " << i;
    qDebug() << "Filtered Indices end";
    QUndoCommand* update = new CommandUpdateLinePatch(this, index, line_index, edited_line);
    QUndoCommand* command = update;
    if (!indices.empty()) {
        // The own region rejoins the list at its end, so {4} becomes {4, 2} and the merge covers
        // both regions.
        indices.push_back(index);
        qDebug() << "Indices start";
        for (int i : indices)
            qDebug().nospace() << "merge index: " << i;
        qDebug() << "Indices end";
        // The update comes first, while index and line_index still name the edited line. As one
        // compound, the edit and the merge are undone in a single step.
        command = new ZQCompoundUndoCommand({update, new CommandMergeRegions(this, indices)});
    }
    push_command(create_wrapping_command(command));
}

void ConstrainedWarpingInterface::update_brush_patches(const std::vector<int>& indices,
                                                       const std::vector<VCharCompressedArray>& masks)
{
    // A removal shifts every later region down, so the steps run from the
    // highest region index to the lowest.
    std::vector<size_t> order(std::min(indices.size(), masks.size()));
    // Positions are sorted instead of the indices themselves, so each index keeps its mask:
    // indices {1, 4, 2} give the order {1, 2, 0}, which visits regions 4, 2 and 1.
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&indices](size_t a, size_t b) { return indices[a] > indices[b]; });
    std::vector<QUndoCommand*> commands;
    for (size_t k : order) {
        // The masks arrive const and compress changes its object, so the work is done on a copy.
        VCharCompressedArray m = masks[k];
        m.compress();
        const HLXVisionLib::VRect& roi = m.inq_roi_bounding_box();
        // A bounding box of at least one pixel, say 3 by 2, keeps the patch with its new mask. An
        // area below 1, such as 0 by 0 after everything was erased, removes the patch.
        if (roi.width * roi.height >= 1.0)
            commands.push_back(new CommandUpdateBrushPatch(this, indices[k], m));
        else
            commands.push_back(new CommandRemoveBrushPatch(this, indices[k]));
    }
    push_wrapped_command(new ZQCompoundUndoCommand(commands));
}

void ConstrainedWarpingInterface::delete_selected_patches()
{
    std::vector<QUndoCommand*> commands;
    // Runs from the highest region down, because a command may remove a whole region and shift the
    // ones after it.
    for (int i = regions_model->inq_region_count() - 1; i >= 0; --i) {
        ConstraintCompositePatch* composite = regions_model->inq_composite_patch(i);
        if (!composite)
            continue;
        // Removing the region takes its lines and brush patch along, so no separate commands are
        // made for them; their indices would name a different region by then.
        if (composite->is_selected()) {
            commands.push_back(new CommandRemoveRegion(this, i));
            continue;
        }
        // Each removal shifts the later lines down: the highest goes first.
        for (int j = composite->inq_line_patch_count() - 1; j >= 0; --j)
            if (composite->inq_line_patch(j)->is_selected())
                commands.push_back(new CommandRemoveLinePatch(this, i, j));
        // Comes after the lines on purpose. With one line and a brush patch both selected, the
        // line goes alone because the brush patch remains; the brush patch is then all that is
        // left, and its command removes the whole region.
        if (composite->has_brush_patch() && composite->inq_brush_patch()->is_selected())
            commands.push_back(new CommandRemoveBrushPatch(this, i));
    }
    push_wrapped_command(new ZQCompoundUndoCommand(commands));
}

void ConstrainedWarpingInterface::group_selected_composite_patches()
{
    const std::vector<int> indices = regions_model->inq_selected_indices();
    // Merging needs a partner, so with fewer than two selected regions nothing is pushed.
    if (indices.size() >= 2)
        push_wrapped_command(new CommandMergeRegions(this, indices));
}

void ConstrainedWarpingInterface::split_selected_composite_patches()
{
    // Each split removes its region and appends the pieces: from the
    // highest region down every index still names its region.
    std::vector<int> indices = regions_model->inq_selected_indices();
    std::vector<QUndoCommand*> commands;
    // The indices are ascending, so the reverse walk starts at the top. With 1 and 3 selected,
    // splitting 3 first leaves region 1 in place; splitting 1 first would move region 3 down to 2.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        commands.push_back(new CommandSplitRegion(this, *it));
    push_wrapped_command(new ZQCompoundUndoCommand(commands));
}

void ConstrainedWarpingInterface::handle_region_selected()
{
    // sender() is null when this is called directly and not through a signal, so such a call does
    // nothing. The type is tested by class name, which keeps other senders from triggering a
    // recount.
    if (sender() && sender()->inherits("DrawConstraintRegion"))
        emit constraint_selected_count_changed();
}

void ConstrainedWarpingInterface::handle_region_unselected()
{
    if (sender() && sender()->inherits("DrawConstraintRegion"))
        emit constraint_selected_count_changed();
}
