// ConstraintLinePatchHandleView: a draggable green point of a line patch.
// A press closer than sqrt(200) image pixels to the point grabs it; while
// grabbed, moves and the release set the model point and accept the event
// (the line tool offers each event to its handles in turn and stops at the
// first that accepts). The point follows every change of the line.
#pragma once

#include "Source/ConstrainedWarping/ConstraintPatchListeningView.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"

class VQCircleDraw;

class ConstraintLinePatchHandleView : public ConstraintPatchListeningView<ConstraintLinePatch>
{
    Q_OBJECT

public:
    ConstraintLinePatchHandleView(ConstrainedWarpingInterface* interface, ConstraintLinePatch* line);
    ~ConstraintLinePatchHandleView() override;

    virtual HLXVisionLib::VPoint2D inq_model_point() const = 0;
    virtual void set_model_point(const HLXVisionLib::VPoint2D& point) = 0;

    void mouse_press(QPointF point, QMouseEvent* event) override;
    void mouse_move(QPointF point, QMouseEvent* event) override;
    void mouse_release(QPointF point, QMouseEvent* event) override;
    void add_patch_draw_items(VQCanvas* canvas) override;
    void remove_patch_draw_items() override;
    void zero_patch_draw_items() override;
    void patch_changed(ConstraintPatchBase* patch) override;

    bool is_dragging() const { return dragging; }
    void reset() { dragging = false; }
    VQCircleDraw* inq_handle_draw() const { return handle; }

    // A press this close (squared, image pixels) grabs the handle.
    static constexpr double GRAB_DISTANCE_SQUARED = 200.0;

private:
    void create_handle();
    void place_handle();

    VQCircleDraw* handle = nullptr;
    bool dragging = false;
};
