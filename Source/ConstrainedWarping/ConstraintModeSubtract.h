// ConstraintModeSubtract ("subtract"): the eraser of brush patches. While
// a stroke runs, each move clears a 36-point circle of the eraser radius
// from working copies of the brush patches it overlaps; the canvas shows
// the copies in place of the regions' own brush patches, which stay as
// they are. The release hands the copies' masks, in ascending region
// order, to the interface (one undo step); Escape drops the copies.
#pragma once

#include "Source/ConstrainedWarping/ConstraintModeCursorBase.h"

#include <QHash>

#include <set>

class ConstraintBrushPatch;
class ConstraintBrushPatchView;

class ConstraintModeSubtract : public ConstraintModeCursorBase
{
    Q_OBJECT

public:
    static const QString NAME;
    // Points of the eraser circle's outline.
    static constexpr unsigned int CIRCLE_POINTS = 36;

    explicit ConstraintModeSubtract(ConstrainedWarpingInterface* interface);
    ~ConstraintModeSubtract() override;

    bool delete_permitted() const override { return !erasing; }
    void reset() override;
    void mouse_press(QPointF point, QMouseEvent* event) override;
    void mouse_move(QPointF point, QMouseEvent* event) override;
    void mouse_release(QPointF point, QMouseEvent* event) override;
    using ConstraintMode::mouse_move;
    using ConstraintMode::mouse_press;
    using ConstraintMode::mouse_release;
    double inq_brush_radius() const override;
    void set_brush_radius(double radius) override;
    void handle_brush_radius_changed() override {}
    void zero_draw_items() override;

    bool is_erasing() const { return erasing; }
    const std::set<int>& inq_touched_indices() const { return touched; }
    ConstraintBrushPatch* inq_working_copy(int index) const { return copies.value(index, nullptr); }

private:
    ConstraintBrushPatch* working_copy(int index);

    bool erasing = false;
    std::set<int> touched;
    QHash<int, ConstraintBrushPatch*> copies;
    QHash<int, ConstraintBrushPatchView*> copy_views;
};
