// ConstraintModeLine ("line"): draws new line patches and edits the one
// selected in the regions model. While editing, a working copy of the line
// is shown with its view and four handles (end, start, both widths): a
// press on empty canvas starts a new line from the (clamped) press point
// whose end handle is dragged at once; the release adds a selected copy
// through the interface (or, for a model line, hands the edit to the
// interface's update_line_patch). Points are clamped into the image grown
// by half the largest line width.
#pragma once

#include "Source/ConstrainedWarping/ConstraintMode.h"

#include "HLXVisionLib/Warping/ConstraintPatchChangeListener.h"

#include <vector>

class ConstraintCompositePatch;
class ConstraintLinePatch;
class ConstraintLinePatchHandleView;
class ConstraintLinePatchView;

class ConstraintModeLine : public ConstraintMode, public ConstraintPatchChangeListener
{
    Q_OBJECT

public:
    static const QString NAME;

    explicit ConstraintModeLine(ConstrainedWarpingInterface* interface);
    ~ConstraintModeLine() override;

    bool delete_permitted() const override;
    void reset() override;
    void mode_ended() override;
    void mouse_press(QPointF point, QMouseEvent* event) override;
    void mouse_move(QPointF point, QMouseEvent* event) override;
    void mouse_release(QPointF point, QMouseEvent* event) override;
    using ConstraintMode::mouse_move;
    using ConstraintMode::mouse_press;
    using ConstraintMode::mouse_release;
    void patch_changed(ConstraintPatchBase* patch) override;

    // Starts editing the model's line (nothing when it is already edited).
    void initialise(ConstraintCompositePatch* composite, ConstraintLinePatch* line);
    void finalise();
    void zero_draw_items() override;

    bool is_editing() const { return working_line != nullptr; }
    QPointF restrict_point(QPointF point) const;
    ConstraintLinePatch* inq_working_line() const { return working_line; }
    ConstraintLinePatch* inq_model_line() const { return model_line; }
    ConstraintCompositePatch* inq_composite() const { return composite; }
    ConstraintLinePatchView* inq_working_view() const { return working_view; }
    const std::vector<ConstraintLinePatchHandleView*>& inq_handles() const { return handles; }

signals:
    void linePatchStarted();
    void linePatchPaused();
    void linePatchCreated();

public slots:
    void handle_line_patch_added_to_selection(ConstraintCompositePatch* composite_patch,
                                              ConstraintLinePatch* line_patch);
    void handle_line_patch_removed_from_selection(ConstraintCompositePatch* composite_patch,
                                                  ConstraintLinePatch* line_patch);

private:
    void add_handles();
    void show_working_line();
    // Offers the event to each handle in turn; true when one accepted it.
    bool offer(QPointF point, QMouseEvent* event, int kind);

    ConstraintCompositePatch* composite = nullptr;
    ConstraintLinePatch* model_line = nullptr;
    ConstraintLinePatch* working_line = nullptr;
    ConstraintLinePatchView* working_view = nullptr;
    std::vector<ConstraintLinePatchHandleView*> handles;
};
