// DrawConstraintRegion: the drawing of one constraint region on the warp
// fixer's canvas, and the handle QML reads for it. The region's brush map is
// filled in its type's colour (a little more transparent while
// highlighted), a white box frames the region while it is selected, and the
// region's outer and inner contours are kept for hit tests and QML. The
// image-border region draws nothing.
//
// The drawings live on the interface's canvas; null_draw_objects() makes
// the object forget them once the canvas has destroyed them. GUI thread
// only.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VContourVec.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ConstrainedWarpingInterface;
class VQContourDraw;
class VQDraw;
class VQPaletteRegionDraw;

namespace HLXVisionLib {
class VCharCompressedArray;
class VConstrainedWarpRegionBase;
}

enum DRAW_CONSTRAINT_STATE
{
    DRAW_CONSTRAINT_UNSELECTED = 0,
    DRAW_CONSTRAINT_HIGHLIGHTED = 1,
    DRAW_CONSTRAINT_SELECTED = 2
};

class DrawConstraintRegion : public QObject
{
    Q_OBJECT

public:
    DrawConstraintRegion(std::shared_ptr<const HLXVisionLib::VConstrainedWarpRegionBase> region,
                         ConstrainedWarpingInterface* interface);
    ~DrawConstraintRegion() override;

    // Recolours and refills; emits draw_objects_updated().
    virtual void update();

    void set_constraint(std::shared_ptr<const HLXVisionLib::VConstrainedWarpRegionBase> region);
    // Retraces the contours and rebuilds the selection box.
    void constrained_region_changed();
    std::shared_ptr<const HLXVisionLib::VConstrainedWarpRegionBase> inq_constraint() const { return region; }

    // The fill, then the box, each only when it exists.
    std::vector<VQDraw*> inq_draw_objects() const;
    void null_draw_objects();

    Q_INVOKABLE QString inq_constraint_type();
    Q_INVOKABLE int inq_external_contour_count();
    Q_INVOKABLE QString inq_constraint_color_string();
    Q_INVOKABLE bool is_rotational();

    bool is_viewable() const;
    HLXVisionLib::VContourVec inq_external_contours() const { return external_contours; }
    std::vector<HLXVisionLib::VContourVec> inq_all_internal_contours() const { return internal_contours; }
    // The region's own type's colour; an override type is not consulted.
    QColor inq_constraint_color() const;

    void set_state(DRAW_CONSTRAINT_STATE value);
    void set_selected();
    void set_unselected();
    void toggle_selected();
    void set_highlighted();
    bool is_selected() const { return state == DRAW_CONSTRAINT_SELECTED; }
    bool is_unselected() const { return state == DRAW_CONSTRAINT_UNSELECTED; }
    DRAW_CONSTRAINT_STATE inq_state() const { return state; }

    void set_visible(bool visible);
    bool inq_visible() const;

    void set_override_transformation_type(const HLXVisionLib::VString& type);
    void clear_override_transformation_type();
    // The caller keeps the mask alive while it is set.
    void set_override_brush_region_pointer(const HLXVisionLib::VCharCompressedArray* mask);
    void clear_override_brush_region_pointer();

    VQPaletteRegionDraw* inq_fill() const { return fill; }
    VQContourDraw* inq_box() const { return box; }

signals:
    void draw_objects_updated();
    void selected();
    void unselected();

private:
    void destroy_box();

    VQPaletteRegionDraw* fill = nullptr;
    HLXVisionLib::VContourVec external_contours;
    std::vector<HLXVisionLib::VContourVec> internal_contours;
    VQContourDraw* box = nullptr;
    std::unique_ptr<HLXVisionLib::VString> override_transformation_type;
    const HLXVisionLib::VCharCompressedArray* override_brush_region = nullptr;
    DRAW_CONSTRAINT_STATE state = DRAW_CONSTRAINT_UNSELECTED;
    std::shared_ptr<const HLXVisionLib::VConstrainedWarpRegionBase> region;
    ConstrainedWarpingInterface* interface;
};
