// ConstraintModeBrush ("brush"): paints a brush patch. A press starts a
// stroke drawing of the default constraint type; every handled point
// paints one dab (when the dab reaches the image) and selects the region
// under it; a held keyboard modifier pauses painting. The release pushes
// one CommandAddBrushPatch with the touched regions in ascending order.
// Escape drops the stroke; the regions it selected stay selected.
#pragma once

#include "Source/ConstrainedWarping/ConstraintModeCursorBase.h"

#include "HLXVisionLib/Base/VString.h"

#include <set>

class VQBrushDraw;

class ConstraintModeBrush : public ConstraintModeCursorBase
{
    Q_OBJECT

public:
    static const QString NAME;

    explicit ConstraintModeBrush(ConstrainedWarpingInterface* interface);
    ~ConstraintModeBrush() override;

    bool delete_permitted() const override { return !painting; }
    void reset() override;
    void mouse_press(QPointF point, QMouseEvent* event) override;
    void mouse_move(QPointF point, QMouseEvent* event) override;
    void mouse_release(QPointF point, QMouseEvent* event) override;
    using ConstraintMode::mouse_move;
    using ConstraintMode::mouse_press;
    using ConstraintMode::mouse_release;
    double inq_brush_radius() const override;
    void set_brush_radius(double radius) override;
    void handle_brush_radius_changed() override;
    void zero_draw_items() override;

    bool is_painting() const { return painting; }
    VQBrushDraw* inq_stroke_draw() const { return stroke; }
    const std::set<int>& inq_touched_indices() const { return touched; }

signals:
    void brushPatchCreated();

private:
    void handle_point(QPointF point);
    void drop_stroke();

    HLXVisionLib::VString stroke_type;
    VQBrushDraw* stroke = nullptr;
    bool stroke_on_canvas = false;
    std::set<int> touched;
    bool busy = false;
    bool painting = false;
};
