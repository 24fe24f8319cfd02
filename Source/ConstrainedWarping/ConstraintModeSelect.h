// ConstraintModeSelect ("select"): clicks select a region, then within a
// selected region its brush patch or the line patch under the pointer (a
// selected line patch is edited with the line tool's handles at once); a
// press on empty canvas drags a rubber band that selects exactly the
// regions it overlaps, and Escape during the drag restores the selection
// from before it. While the line tool edits a line every event goes to it.
#pragma once

#include "Source/ConstrainedWarping/ConstraintMode.h"

#include <vector>

class ConstraintModeLine;
class VQPolygonDraw;

class ConstraintModeSelect : public ConstraintMode
{
    Q_OBJECT

public:
    static const QString NAME;

    ConstraintModeSelect(ConstrainedWarpingInterface* interface, ConstraintModeLine* line_tool);
    ~ConstraintModeSelect() override;

    void mode_started() override;
    void mode_ended() override;
    bool delete_permitted() const override;
    void reset() override;
    void mouse_press(QPointF point, QMouseEvent* event) override;
    void mouse_move(QPointF point, QMouseEvent* event) override;
    void mouse_release(QPointF point, QMouseEvent* event) override;
    using ConstraintMode::mouse_move;
    using ConstraintMode::mouse_press;
    using ConstraintMode::mouse_release;
    void zero_draw_items() override;

    bool is_rubber_banding() const { return rubber_band; }
    VQPolygonDraw* inq_band_draw() const { return band; }

private:
    void create_band();
    void select_in_band(QPointF corner);

    bool rubber_band = false;
    VQPolygonDraw* band = nullptr;
    bool band_on_canvas = false;
    QPointF anchor;
    std::vector<int> selection_before;
    ConstraintModeLine* line_tool;
};
