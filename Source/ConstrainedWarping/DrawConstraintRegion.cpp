/*
 * Turns a constraint region into two canvas drawings, a coloured fill and a selection frame, and
 * keeps them in step with the region, the state and the two overrides. A new region goes through
 * constrained_region_changed(), which retraces the contours and rebuilds the frame, and then
 * through update(), which creates the fill once and afterwards refreshes it. State and override
 * setters need update() alone. Listeners learn of changed drawings through draw_objects_updated().
 */
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"

#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQContourDraw.h"
#include "Source/Canvas/VQPaletteRegionDraw.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Graphs/VAlgorithms.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

using HLXVisionLib::VAlgorithms;
using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VConstrainedWarpRegionBase;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The image-border region keeps the photograph's frame and is never drawn.
constexpr int kImageBorderConstraint = 2;

QString to_qstring(const VString& s)
{
    return QString::fromStdString(s.to_std_string());
}

// Takes the drawing off its canvas and destroys it, unless the canvas keeps
// it.
template <typename T>
void destroy_draw(T*& draw)
{
    // The pointer is cleared even when the canvas keeps the drawing, so a second call does
    // nothing.
    if (draw && draw->release_from_canvas())
        delete draw;
    draw = nullptr;
}

}  // namespace

DrawConstraintRegion::DrawConstraintRegion(std::shared_ptr<const VConstrainedWarpRegionBase> r,
                                           ConstrainedWarpingInterface* i)
    : QObject(i), region(std::move(r)), interface(i)
{
    constrained_region_changed();
    // During construction this virtual call reaches this class's update(), not a subclass's
    // override.
    update();
}

DrawConstraintRegion::~DrawConstraintRegion()
{
    destroy_draw(fill);
    destroy_draw(box);
}

void DrawConstraintRegion::set_constraint(std::shared_ptr<const VConstrainedWarpRegionBase> r)
{
    region = std::move(r);
    constrained_region_changed();
    update();
}

void DrawConstraintRegion::destroy_box()
{
    destroy_draw(box);
}

void DrawConstraintRegion::constrained_region_changed()
{
    // Old contours and frame go first, so a null region leaves none of them behind.
    external_contours.clear();
    internal_contours.clear();
    destroy_box();
    if (!region)
        return;
    const VCharCompressedArray& mask = region->inq_char_compressed_brush_constraint_map();
    VAlgorithms::trace_contour(mask, &external_contours, &internal_contours, nullptr);

    box = new VQContourDraw(QColor(255, 255, 255, 255));
    box->m_hit_enabled = false;
    VRect frame = mask.inq_roi_bounding_box();
    // The frame grows by half the outline width, 1.5 for a width of 3; the floating-point divisor
    // keeps the half.
    frame.dilate(box->inq_outline_width() / 2.0);
    box->set_contour(frame.inq_contour());
    box->m_visible = is_selected();
    box->set_layer(1);
    if (interface && interface->inq_canvas())
        interface->inq_canvas()->add(box);
}

void DrawConstraintRegion::update()
{
    // With no region, or for the image border, the return comes before the signal, so listeners
    // hear nothing.
    if (!region || region->inq_warp_constraint_type() == kImageBorderConstraint)
        return;
    const VString type = override_transformation_type ? *override_transformation_type
                                                      : region->inq_transformation_type();
    const QColor colour = interface ? interface->inq_constraint_color(to_qstring(type)) : QColor(Qt::white);
    const VCharCompressedArray& mask =
        override_brush_region ? *override_brush_region : region->inq_char_compressed_brush_constraint_map();
    // Selected and unselected regions share alpha 180, so the frame alone tells them apart;
    // highlighting lowers it to 150.
    const unsigned char alpha = state == DRAW_CONSTRAINT_HIGHLIGHTED ? 150 : 180;
    // An existing fill is refilled rather than replaced, so a pointer obtained from inq_fill()
    // survives an update. The frame is different: constrained_region_changed() replaces it.
    if (fill) {
        fill->set_palette_region(mask, colour, alpha);
    } else {
        fill = new VQPaletteRegionDraw(mask, colour, alpha);
        fill->m_hit_enabled = false;
        if (interface && interface->inq_canvas())
            interface->inq_canvas()->add(fill);
    }
    fill->set_layer(1);
    if (box) {
        box->m_visible = is_selected();
        box->set_layer(1);
    }
    emit draw_objects_updated();
}

std::vector<VQDraw*> DrawConstraintRegion::inq_draw_objects() const
{
    std::vector<VQDraw*> out;
    if (fill)
        out.push_back(fill);
    if (box)
        out.push_back(box);
    return out;
}

void DrawConstraintRegion::null_draw_objects()
{
    // Forgets without deleting, so the destructor later finds null pointers and leaves alone what
    // the canvas has destroyed.
    fill = nullptr;
    box = nullptr;
}

QString DrawConstraintRegion::inq_constraint_type()
{
    return region ? to_qstring(region->inq_transformation_type()) : QString();
}

int DrawConstraintRegion::inq_external_contour_count()
{
    return static_cast<int>(external_contours.size());
}

QString DrawConstraintRegion::inq_constraint_color_string()
{
    return inq_constraint_color().name();
}

bool DrawConstraintRegion::is_rotational()
{
    return region && VConstrainedWarpRegionBase::inq_vector_transformation_type(region->inq_transformation_type());
}

bool DrawConstraintRegion::is_viewable() const
{
    return region && region->inq_warp_constraint_type() != kImageBorderConstraint;
}

QColor DrawConstraintRegion::inq_constraint_color() const
{
    if (!interface || !region)
        return QColor(Qt::white);
    const QColor c = interface->inq_constraint_color(to_qstring(region->inq_transformation_type()));
    // Rebuilding from the three channels drops any alpha, so the result is opaque.
    return QColor(c.red(), c.green(), c.blue());
}

// Emits neither selected() nor unselected(), which come only from set_selected() and
// set_unselected(). Repeating the current state does nothing.
void DrawConstraintRegion::set_state(DRAW_CONSTRAINT_STATE value)
{
    if (state == value)
        return;
    state = value;
    update();
}

void DrawConstraintRegion::set_selected()
{
    if (state == DRAW_CONSTRAINT_SELECTED)
        return;
    state = DRAW_CONSTRAINT_SELECTED;
    // The drawings are refreshed before selected() goes out, so its listeners find the new state
    // in place.
    update();
    emit selected();
}

void DrawConstraintRegion::set_unselected()
{
    if (state == DRAW_CONSTRAINT_UNSELECTED)
        return;
    state = DRAW_CONSTRAINT_UNSELECTED;
    update();
    emit unselected();
}

void DrawConstraintRegion::toggle_selected()
{
    // A highlighted region counts as not selected, so toggling selects it.
    if (state == DRAW_CONSTRAINT_SELECTED)
        set_unselected();
    else
        set_selected();
}

void DrawConstraintRegion::set_highlighted()
{
    set_state(DRAW_CONSTRAINT_HIGHLIGHTED);
}

void DrawConstraintRegion::set_visible(bool visible)
{
    if (!fill)
        return;
    // Only a real change of the fill's flag is announced; the frame shows when the region is both
    // visible and selected.
    const bool changed = fill->m_visible != visible;
    fill->m_visible = visible;
    if (box)
        box->m_visible = visible && is_selected();
    if (changed)
        emit draw_objects_updated();
}

bool DrawConstraintRegion::inq_visible() const
{
    return fill && fill->m_visible;
}

void DrawConstraintRegion::set_override_transformation_type(const VString& type)
{
    // The type is copied, so the caller's string need not outlive the call; the brush override
    // keeps only a pointer.
    override_transformation_type = std::make_unique<VString>(type);
    update();
}

void DrawConstraintRegion::clear_override_transformation_type()
{
    override_transformation_type.reset();
    update();
}

void DrawConstraintRegion::set_override_brush_region_pointer(const VCharCompressedArray* mask)
{
    override_brush_region = mask;
    update();
}

void DrawConstraintRegion::clear_override_brush_region_pointer()
{
    override_brush_region = nullptr;
    update();
}
