// ConstrainedWarpingInterface: the controller of the warp fixer, in which
// the user paints brush patches and draws line patches that hold parts of
// the photograph in place while the body is warped. It owns the regions
// model and its canvas view, the four patch tools ("line", "select",
// "brush", "subtract"), the brush and eraser radii and the pointer hint
// label; it routes the warp-fixer canvas's pointer and key events to the
// current tool and turns finished patch edits into undo commands, which a
// subclass pushes (push_command) wrapped as it likes
// (create_wrapping_command). The constraints themselves live in the warp
// constraint manager, reached through its editing interface.
//
// Order of use: set_warp_constraint_manager_interface, initialise_interface,
// (the canvas is set) add_display_objects, events and edits,
// clear_display_objects, finalise_interface.
//
// Commands that name regions or patches by index are built so that each
// index still names its target when the command first runs: where one
// command of a compound removes what later ones count past, the compound
// runs from the highest index down.
//
// GUI thread only; every listener call and signal is synchronous.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Canvas/VQCanvas.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class ConstrainedRegionsModel;
class ConstrainedRegionsView;
class ConstrainedWarpingInterfaceConfig;
class ConstraintCompositePatch;
class ConstraintLinePatch;
class ConstraintMode;
class DrawConstraintRegion;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QUndoCommand;
class VQBrushDraw;
class VQLabelHTMLDraw;

namespace HLXVisionLib {
class VWarpConstraintManagerInterfaceBase;
}

class ConstrainedWarpingInterface : public QObject
{
    Q_OBJECT

public:
    ConstrainedWarpingInterface(QObject* parent, ConstrainedWarpingInterfaceConfig* config);
    ~ConstrainedWarpingInterface() override;

    virtual QColor inq_constraint_color(const QString& type) const;
    // Here only the constraint index map is refreshed.
    virtual void reset_exclusion_mask();
    virtual void update_exclusion_mask(QPointF point);
    virtual void test_additional_mouse_move_interactions(QMouseEvent* event);
    virtual void test_additional_mouse_release_interactions(QMouseEvent* event);
    virtual void push_command(QUndoCommand* command) = 0;
    // A new ConstrainedWarpingInterfaceWrappingCommand owning the command.
    virtual QUndoCommand* create_wrapping_command(QUndoCommand* command);

    // --- QML --------------------------------------------------------------------------
    // Clamped into the configuration's brush limits; signalled only on change.
    Q_INVOKABLE double inq_brush_radius() const { return brush_radius; }
    Q_INVOKABLE void set_brush_radius(double radius);
    Q_INVOKABLE double inq_eraser_radius() const { return eraser_radius; }
    Q_INVOKABLE void set_eraser_radius(double radius);
    Q_INVOKABLE ConstrainedWarpingInterfaceConfig* inq_config() const { return config; }
    Q_INVOKABLE void set_mouse_text_enabled(bool enabled) { mouse_text_enabled_flag = enabled; }
    Q_INVOKABLE bool inq_mouse_text_enabled() const { return mouse_text_enabled_flag; }
    Q_INVOKABLE QStringList inq_constraint_colors() const;
    Q_INVOKABLE QStringList inq_constraint_names() const;
    Q_INVOKABLE QStringList inq_constraint_types() const;
    Q_INVOKABLE int inq_constraint_type_count() const;
    Q_INVOKABLE QString inq_constraint_type_string(int index) const;
    Q_INVOKABLE void set_constraint_mode(QString mode_name);
    Q_INVOKABLE QList<int> inq_selected_region_indices() const;
    Q_INVOKABLE void delete_selected_patches();
    Q_INVOKABLE void group_selected_composite_patches();
    // The ungroup button splits; this does nothing.
    Q_INVOKABLE void ungroup_selected_regions() {}
    Q_INVOKABLE void split_selected_composite_patches();
    Q_INVOKABLE void set_direction(int index, double direction);
    Q_INVOKABLE double inq_direction(int index) const;
    Q_INVOKABLE double inq_constraint_strength(int index) const;
    Q_INVOKABLE void set_constraint_strength(int index, double value);
    Q_INVOKABLE double inq_constraint_stickiness(int index) const;
    Q_INVOKABLE void set_constraint_stickiness(int index, double value);

    // --- Native callers -------------------------------------------------------------------
    void set_warp_constraint_manager_interface(HLXVisionLib::VWarpConstraintManagerInterfaceBase* manager_interface)
    {
        warp_constraint_manager_interface = manager_interface;
    }
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* inq_warp_constraint_manager_interface() const
    {
        return warp_constraint_manager_interface;
    }
    ConstrainedRegionsModel* inq_regions_model() const { return regions_model; }
    ConstrainedRegionsView* inq_regions_view() const { return regions_view; }
    ConstraintMode* inq_constraint_mode(const QString& name) const { return tools.value(name, nullptr); }
    QStringList inq_constraint_mode_names() const { return tools.keys(); }
    ConstraintMode* inq_current_constraint_mode() const { return current_tool; }
    void set_canvas(VQCanvas* value)
    {
        canvas = value;
        canvas_given_flag = canvas_given_flag || value;
    }
    VQCanvas* inq_canvas() const { return canvas; }
    // The map as of the last refresh (shared with the manager, never copied:
    // the manager makes a new map after a change); empty before one.
    const HLXVisionLib::VArray& inq_constraint_index_map() const;
    // Height rows by width columns; brush strokes leave its set pixels alone
    // when it has the photograph's size.
    void set_exclusion_mask(const HLXVisionLib::VImage& mask) { exclusion_mask = mask; }
    const HLXVisionLib::VImage& inq_exclusion_mask() const { return exclusion_mask; }
    bool inq_use_exclusion_mask() const { return use_exclusion_mask_flag; }
    void set_use_exclusion_mask(bool use) { use_exclusion_mask_flag = use; }
    double inq_brush_softness() const { return brush_softness; }
    VQLabelHTMLDraw* inq_mouse_text_label() const { return mouse_text_label; }
    bool inq_mouse_text_shown() const { return mouse_text_shown_flag; }

    void initialise_interface();
    void finalise_interface();
    void add_display_objects();
    void clear_display_objects();

    void mouse_press(QMouseEvent* event);
    void mouse_move(QMouseEvent* event);
    void mouse_release(QMouseEvent* event);
    void enter_event(QEvent* event);
    void leave_event(QEvent* event);
    void key_press(QKeyEvent* event);

    void update_model();
    void show_mouse_text(const HLXVisionLib::VString& text);
    void hide_mouse_text();
    // The caller owns the drawing.
    VQBrushDraw* create_new_brush(const HLXVisionLib::VString& type, bool use_exclusion_mask) const;
    HLXVisionLib::VString inq_default_constraint_type() const;
    int inq_constraint_count() const;
    void update_constraint_index_map();
    // A new drawing of region index (a child of this object), or null with a
    // warning for an index the manager does not have.
    DrawConstraintRegion* create_draw_region(int index);
    void push_wrapped_command(QUndoCommand* command);
    void add_line_patch(ConstraintLinePatch* line);
    void update_line_patch(ConstraintCompositePatch* composite, ConstraintLinePatch* old_line,
                           ConstraintLinePatch* edited_line);
    void update_brush_patches(const std::vector<int>& indices,
                              const std::vector<HLXVisionLib::VCharCompressedArray>& masks);

    // Operations the warp fixer's section calls that change nothing here.
    void create_add_constraint_draw_region(int index, bool select)
    {
        (void)index;
        (void)select;
    }
    void clear_override_constraint_types() {}
    void unselect_all_constraints() {}
    void set_markup_visible(bool visible) { (void)visible; }
    void remove_constraint_and_draw_object(int index) { (void)index; }
    void set_current_constraint(int index) { (void)index; }
    int inq_region_index(QPointF point) const
    {
        (void)point;
        return -1;
    }
    QList<int> inq_region_indices(const HLXVisionLib::VContour& contour) const
    {
        (void)contour;
        return {};
    }

signals:
    void constraints_changed();
    void constraints_calculation_started();
    void constraint_count_changed(int constraint_count);
    void constraint_mode_changed(QString mode_name);
    void region_selection_changed();
    void constraint_selected_count_changed();
    void brush_radius_changed(double radius);
    void eraser_radius_changed(double radius);
    void next_tool();
    void linePatchStarted();
    void linePatchPaused();
    void linePatchCreated();
    void brushPatchCreated();

public slots:
    void update_canvas();
    void resync();

private slots:
    void handle_region_selected();
    void handle_region_unselected();

private:
    // Each radius clamped into the brush limits; signalled on change.
    void set_radius(double* field, double radius, void (ConstrainedWarpingInterface::*changed)(double));
    void create_regions_view();
    void delete_regions_view(bool zero_first);

    std::shared_ptr<const HLXVisionLib::VArray> constraint_index_map;
    // The canvas owns the drawings the tools, the view and the label hand it;
    // when it goes first they are only forgotten.
    QPointer<VQCanvas> canvas;
    bool canvas_given_flag = false;
    ConstraintMode* current_tool = nullptr;
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* warp_constraint_manager_interface = nullptr;
    HLXVisionLib::VImage exclusion_mask;
    double brush_softness = 100.0;
    bool use_exclusion_mask_flag = true;
    QHash<QString, ConstraintMode*> tools;
    double brush_radius = 0.0;
    double eraser_radius = 0.0;
    ConstrainedRegionsModel* regions_model = nullptr;
    ConstrainedRegionsView* regions_view = nullptr;
    ConstrainedWarpingInterfaceConfig* config = nullptr;
    VQLabelHTMLDraw* mouse_text_label = nullptr;
    bool mouse_text_shown_flag = false;
    bool mouse_text_enabled_flag = true;
};
