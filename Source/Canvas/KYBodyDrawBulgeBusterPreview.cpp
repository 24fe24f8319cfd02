/*
 * Shows the bulge nearest to the pointer in a magnified square and plays its removal while the
 * button is held. A move leads through search_bulge, which trims the two outlines, maps them to
 * the canvas, has render_zoomed_region magnify them with the picture, and starts the looping
 * contour animation. A press builds a mesh and a transform from that state, and the warp time line
 * then redraws the square through update_warped_preview. The amount reached stays in warp_amount,
 * from which inq_warp_prop works out the new proportions. Handlers first call
 * forget_removed_drawables, because the canvas may have dropped the drawables.
 */
#include "Source/Canvas/KYBodyDrawBulgeBusterPreview.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BulgeInfo.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/BulgesEstimator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQCubicSplineCurveDraw.h"
#include "Source/Canvas/VQImageRegionDraw.h"
#include "Source/Canvas/VQSquareCornerCursor.h"
#include "Source/EditModes/KYBodyModeEditTools.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "ZLibrary/Image/ZQImageFuncs.h"

#include <QEasingCurve>
#include <QImage>
#include <QMouseEvent>
#include <QTimeLine>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <vector>

using BodySculpting::BulgeInfo;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VContour;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VLineSegment2DVec;
using HLXVisionLib::VMesh;
using HLXVisionLib::VPartition;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// Half side of the hover frame and of the magnified picture's source square,
// in search radii.
constexpr double k_frame_factor = 1.2;
// The magnification of the contours about the frame's centre: the fixed
// default zoom, whatever zoom_level says.
constexpr double k_contour_magnification = 2.0;

bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// An empty contour passes, so callers check the number of points separately.
bool finite_contour(const VContour& c)
{
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        if (!finite_point(c.inq_point(i)))
            return false;
    return true;
}

// A bulge the preview can show: outlines of one length above 0 with finite
// points, one proportion per point, each in [0, 1].
bool usable_bulge(const BulgeInfo& info)
{
    // Has to come before the outlines and proportions are dereferenced below.
    if (!info.inq_valid())
        return false;
    const VContour& estimated = *info.estimated_contour;
    const VContour& target = *info.warp_target_contour;
    const unsigned int n = estimated.inq_no_points();
    if (n == 0 || target.inq_no_points() != n || info.warp_proportion->inq_no_elements() != n)
        return false;
    const double* w = info.warp_proportion->inq_data_ptr();
    // The test is written as a negation so that a NaN proportion is refused too.
    for (unsigned int i = 0; i < n; ++i)
        if (!(w[i] >= 0.0 && w[i] <= 1.0))
            return false;
    return finite_contour(estimated) && finite_contour(target);
}

}  // namespace

// Divides by the smallest proportion above 0 and below 1, so that one becomes 1 and zeros stay 0:
// {0, 0.2, 0.5, 1} turns into {0, 1, 2.5, 5}. Multiplied by a time from 0 to 1 and capped at 1,
// the positive entries then all reach 1 by the end, here at times 1, 0.4 and 0.2. Without an entry
// between 0 and 1 the divisor stays 1 and nothing changes.
void KYBodyDrawBulgeBusterPreview::normalise_proportions(VArray* p)
{
    double m = 1.0;
    double* d = p->inq_data_ptr();
    for (unsigned int i = 0; i < p->inq_no_elements(); ++i)
        if (d[i] > 0.0 && d[i] < m)
            m = d[i];
    for (unsigned int i = 0; i < p->inq_no_elements(); ++i)
        d[i] /= m;
}

KYBodyDrawBulgeBusterPreview::KYBodyDrawBulgeBusterPreview(KYBodyModeEditTools* m)
    : QObject(nullptr),
      mode(m),
      zoomed_image(std::make_unique<QImage>()),
      old_proportions(std::make_unique<VArray>()),
      new_proportions(std::make_unique<VArray>()),
      kept_points(std::make_unique<VArray>()),
      contour_timeline(std::make_unique<QTimeLine>(1000)),
      warp_timeline(std::make_unique<QTimeLine>(2000)),
      fade_timeline(new QTimeLine(1000, this)),
      preview_centre(0.0, 0.0, false),
      mesh(std::make_unique<VMesh>()),
      constraints(std::make_shared<HLXVisionLib::VWarpConstraintManager>())
{
    // The transform shares the constraint manager, so the two are replaced together in
    // initialise_warp_preview.
    warp_transform = std::make_unique<HLXVisionLib::VTransform2DConstrainedMLSAff>(constraints);

    contour_timeline->setEasingCurve(QEasingCurve::Linear);
    contour_timeline->setUpdateInterval(20);
    // For QTimeLine a loop count of 0 means endless: the contour animation repeats until it is
    // stopped. The warp runs once and rests at its final value while the button stays down.
    contour_timeline->setLoopCount(0);
    warp_timeline->setEasingCurve(QEasingCurve::Linear);
    warp_timeline->setUpdateInterval(20);
    warp_timeline->setLoopCount(1);
    fade_timeline->setEasingCurve(QEasingCurve::InCurve);
    fade_timeline->setUpdateInterval(20);

    connect(contour_timeline.get(), &QTimeLine::valueChanged, this,
            &KYBodyDrawBulgeBusterPreview::draw_animated_contour);
    connect(warp_timeline.get(), &QTimeLine::valueChanged, this,
            &KYBodyDrawBulgeBusterPreview::update_warped_preview);
    connect(fade_timeline, &QTimeLine::valueChanged, this, &KYBodyDrawBulgeBusterPreview::fade_cursor_update);
}

KYBodyDrawBulgeBusterPreview::~KYBodyDrawBulgeBusterPreview()
{
    // The slots use the members below, so the ticks end before those are destroyed.
    contour_timeline->stop();
    warp_timeline->stop();
    fade_timeline->stop();
    // The transform goes before the manager it holds.
    warp_transform.reset();
}

// --- What the mode hands over ---------------------------------------------------------------

double KYBodyDrawBulgeBusterPreview::inq_search_radius() const
{
    // A missing source, a negative value, NaN or infinity all come out as 0, which search_bulge
    // and render_zoomed_region take as nothing to do.
    if (!search_radius_source)
        return 0.0;
    const double r = search_radius_source();
    return std::isfinite(r) && r > 0.0 ? r : 0.0;
}

// --- Display objects ----------------------------------------------------------------------------

void KYBodyDrawBulgeBusterPreview::add_display_objects()
{
    VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
    if (!canvas)
        return;
    // The splines belong to this object and are kept when the overlays are added again; the curve
    // drawables merely point at them, so they have to outlive the drawables.
    if (!animated_spline)
        animated_spline = std::make_unique<VCubicSplineCurve2D>();
    if (!target_spline)
        target_spline = std::make_unique<VCubicSplineCurve2D>();
    if (!current_spline)
        current_spline = std::make_unique<VCubicSplineCurve2D>();
    const int alpha = KYBodyColorDefs().inq_selected_semi_transparent_brush_alpha();

    frame_draw = new VQSquareCornerCursor(HLXVisionLib::VRgb(0, 0, 255), 10.0);
    frame_draw->alpha = 128;
    frame_draw->line_width = 1.0;
    frame_draw->set_layer(10);

    auto curve = [alpha](const QColor& colour, VCubicSplineCurve2D* spline, int layer) {
        auto* draw = new VQCubicSplineCurveDraw(colour, nullptr, nullptr);
        draw->set_spline(spline);
        draw->alpha = alpha;
        draw->set_layer(layer);
        return draw;
    };
    // The present outline is blue and the target red. The animated curve runs the other way, from
    // red on the present outline to blue on the target, so it stands out from the curve it starts
    // or ends on.
    current_curve_draw = curve(QColor(0, 0, 255), current_spline.get(), 9);
    target_curve_draw = curve(QColor(255, 0, 0), target_spline.get(), 8);
    animated_curve_draw = curve(QColor(255, 0, 0), animated_spline.get(), 7);
    animated_curve_draw->set_line_width(6.0);
    animated_curve_draw->outline = false;
    animated_curve_draw->dashed = false;
    animated_curve_draw->m_hit_enabled = false;

    // The drawable keeps the address of zoomed_image. Later pictures are therefore assigned into
    // the same QImage instead of replacing the object.
    region_draw = new VQImageRegionDraw(zoomed_image.get(), QPointF(0.0, 0.0));
    region_draw->set_layer(6);

    canvas->add(frame_draw);
    canvas->add(animated_curve_draw);
    canvas->add(current_curve_draw);
    canvas->add(target_curve_draw);
    canvas->add(region_draw);
    // Nothing is shown until the pointer enters or moves over the picture.
    show_preview(false);
}

// Drops the pointers without deleting the drawables. The splines and the picture stay, ready for
// the next add_display_objects.
void KYBodyDrawBulgeBusterPreview::clear_display_objects()
{
    frame_draw = nullptr;
    region_draw = nullptr;
    animated_curve_draw = nullptr;
    target_curve_draw = nullptr;
    current_curve_draw = nullptr;
}

// True when all five drawables are set and still on the canvas. The pointers may be stale, so they
// are handed to the canvas for the check and not dereferenced here.
bool KYBodyDrawBulgeBusterPreview::drawables_on_canvas() const
{
    const VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
    if (!canvas)
        return false;
    for (VQDraw* d : std::initializer_list<VQDraw*>{frame_draw, region_draw, animated_curve_draw, target_curve_draw,
                                                     current_curve_draw})
        if (!d || !canvas->inq_item_in_canvas(d))
            return false;
    return true;
}

void KYBodyDrawBulgeBusterPreview::forget_removed_drawables()
{
    // One drawable missing from the canvas is enough to forget the other four as well, so later
    // code can test frame_draw alone to learn whether the overlays are there.
    if (frame_draw && !drawables_on_canvas())
        clear_display_objects();
}

void KYBodyDrawBulgeBusterPreview::show_preview(bool show)
{
    visible = show;
    // Stopping the fade and restoring alpha 128 keeps an interrupted fade from leaving the frame
    // faint. The caller asks for the repaint.
    fade_timeline->stop();
    if (frame_draw) {
        frame_draw->m_visible = show;
        frame_draw->alpha = 128;
    }
    for (VQCubicSplineCurveDraw* d : {animated_curve_draw, current_curve_draw, target_curve_draw})
        if (d)
            d->show_curve = show;
    if (region_draw)
        region_draw->m_visible = show;
}

void KYBodyDrawBulgeBusterPreview::set_visible(bool show)
{
    forget_removed_drawables();
    show_preview(show);
}

// The two outlines are mixed point by point elsewhere, so equal counts are part of having a bulge.
// Clearing both contours is how the bulge is forgotten.
bool KYBodyDrawBulgeBusterPreview::inq_has_bulge() const
{
    return current_contour.inq_no_points() >= 3 && target_contour.inq_no_points() == current_contour.inq_no_points();
}

// The side is the full width, whereas the frame's radius is half of it; callers double a radius
// before passing it in.
VRect KYBodyDrawBulgeBusterPreview::square(const VPoint2D& centre, double side)
{
    return VRect(VPoint2D(centre.x, centre.y), side, side, 0.0);
}

VPartition KYBodyDrawBulgeBusterPreview::clip_partition(const VCubicSplineCurve2D& spline) const
{
    // The curves are cut to the magnified frame. With a search radius of 50 and a zoom level of 2
    // the side is 2 * 1.2 * 50 * 2 = 240, or 120 to either side of preview_centre.
    const VRect clip = square(preview_centre, 2.0 * k_frame_factor * inq_search_radius() * zoom_level);
    return spline.inq_visibility_partition(clip.inq_contour()).inq_not();
}

// --- Pointer --------------------------------------------------------------------------------

void KYBodyDrawBulgeBusterPreview::mouse_move(QMouseEvent* event)
{
    forget_removed_drawables();
    // While the button holds a warp, the frame, the picture and the contours must stay together,
    // so moves are ignored.
    if (warping)
        return;
    VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
    if (!canvas || !event)
        return;
    const VPoint2D p(canvas->inq_canvas_position(event));
    if (frame_draw) {
        frame_draw->position = p;
        frame_draw->alpha = 128;
    }
    const BodySculpting::BodyModelProject* project = mode->inq_project();
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    if (!data || !data->inq_original_image_rect().inq_contains_point(p)) {
        show_preview(false);
        mode->draw();
        return;
    }
    show_preview(true);
    // Small moves keep the bulge shown; after a release the bulge has
    // changed and is looked up again.
    if (preview_centre.set_flag && !search_after_release && preview_centre.inq_dist(p) <= 1.0) {
        mode->draw();
        return;
    }
    search_after_release = false;
    const double r = inq_search_radius();
    // This is the plain frame size, 60 for a search radius of 50; search_bulge doubles it when it
    // finds a bulge to magnify.
    if (frame_draw)
        frame_draw->radius = k_frame_factor * r;
    search_bulge(p, r);
    mode->draw();
}

void KYBodyDrawBulgeBusterPreview::forget_bulge()
{
    contour_timeline->stop();
    for (VQCubicSplineCurveDraw* d : {animated_curve_draw, current_curve_draw, target_curve_draw})
        if (d)
            d->show_curve = false;
    // With the flag off, the next move searches again however short it is, and a press is refused.
    preview_centre.set_flag = false;
    if (region_draw)
        region_draw->m_visible = false;
    current_contour.clear();
    target_contour.clear();
}

void KYBodyDrawBulgeBusterPreview::search_bulge(const VPoint2D& p, double r)
{
    BodySculpting::ImageManipulator* manipulator = mode->inq_main() ? mode->inq_main()->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    // The pointer is on the picture as displayed, with its warps applied, while the bulges are
    // looked up in unwarped coordinates, so the point is mapped back first. Without a warper it is
    // used as it is.
    const VPoint2D p0 = warper ? warper->inq_image_meshes().calculate_inverse_transformed_point(p) : p;

    BulgeInfo info;
    // If the search is skipped, info stays as constructed and usable_bulge decides about it below.
    if (bulges_estimator && r > 0.0 && finite_point(p0))
        info = bulges_estimator->inq_nearest_bulge_at_position(p0, r);
    if (!usable_bulge(info)) {
        forget_bulge();
        return;
    }

    // The outline as it stands now: a proportion of 0 leaves a point on the estimated outline and
    // 1 puts it on the target. With 0.25, a point estimated at x = 100 with its target at 80 lies
    // at 95.
    current_contour = VContour::inq_weighted_sum(*info.warp_target_contour, *info.estimated_contour,
                                                 *info.warp_proportion);
    *old_proportions = *info.warp_proportion;
    *new_proportions = BodySculpting::Bulges::inq_modified_point_warp_proportion(p0, r, 1.0, info);
    // Old and new proportions are later read with one index, so differing lengths rule the bulge
    // out.
    if (new_proportions->inq_no_elements() != old_proportions->inq_no_elements()) {
        forget_bulge();
        return;
    }
    normalise_proportions(new_proportions.get());
    target_contour = *info.warp_target_contour;
    // A new bulge starts without any warp, so inq_warp_prop gives its old proportions until a
    // press plays the preview.
    warp_amount = 0.0;
    if (frame_draw)
        frame_draw->radius = 2.0 * k_frame_factor * r;
    // Trimming is done before the contours are mapped because p0 is in unwarped coordinates. The
    // size is a full side, so points within 1.2 r of p0 count, which is what the frame shows after
    // doubling.
    remove_irrelevant_contour_points(p0, 2.0 * k_frame_factor * r);
    if (inq_has_bulge() && warper) {
        current_contour = warper->inq_image_meshes().calculate_transformed_contour(current_contour);
        target_contour = warper->inq_image_meshes().calculate_transformed_contour(target_contour);
    }
    // Trimming can leave fewer than three points, and mapping can give points that are not finite;
    // either way there is nothing to draw.
    if (!inq_has_bulge() || !finite_contour(current_contour) || !finite_contour(target_contour)) {
        forget_bulge();
        return;
    }
    // This also magnifies both contours in place, so the splines have to be filled after it.
    render_zoomed_region();
    if (region_draw)
        region_draw->m_visible = true;

    for (VQCubicSplineCurveDraw* d : {animated_curve_draw, current_curve_draw, target_curve_draw})
        if (d)
            d->show_curve = true;
    current_spline->set(current_contour.inq_points(), false);
    target_spline->set(target_contour.inq_points(), false);
    // clip_partition reads preview_centre, so it is set before the visibilities are worked out. It
    // also marks the bulge as found for later moves and presses.
    preview_centre = p;
    if (current_curve_draw)
        current_curve_draw->set_visibility(clip_partition(*current_spline));
    if (target_curve_draw)
        target_curve_draw->set_visibility(clip_partition(*target_spline));
    // Draws the first step at once, so the animated curve does not show the previous bulge until
    // the first tick.
    draw_animated_contour(0.0);
    contour_timeline->stop();
    contour_timeline->start();
}

void KYBodyDrawBulgeBusterPreview::mouse_press(QMouseEvent*)
{
    forget_removed_drawables();
    // A press counts when a bulge is on show. After an earlier press or release visible is false,
    // and it takes a move or an enter event to set it again.
    if (warping || !visible || !preview_centre.set_flag || !inq_has_bulge())
        return;
    warping = true;
    warp_amount = 0.0;
    if (!initialise_warp_preview()) {
        warping = false;
        return;
    }
    contour_timeline->stop();
    // Hides the curves and clears visible; the magnified picture and the frame are then switched
    // on again because the warp plays inside them.
    show_preview(false);
    if (region_draw)
        region_draw->m_visible = true;
    if (frame_draw)
        frame_draw->m_visible = true;
    warp_timeline->stop();
    warp_timeline->start();
}

void KYBodyDrawBulgeBusterPreview::mouse_release(QMouseEvent*)
{
    forget_removed_drawables();
    // The flag is set just for a release that ends a warp. warp_amount is left alone, so
    // inq_warp_prop can still be read until the next search resets it.
    if (warping)
        search_after_release = true;
    warping = false;
    warp_timeline->stop();
    show_preview(false);
}

void KYBodyDrawBulgeBusterPreview::enter_event()
{
    forget_removed_drawables();
    show_preview(true);
    if (frame_draw)
        frame_draw->radius = inq_search_radius();
}

void KYBodyDrawBulgeBusterPreview::leave_event()
{
    forget_removed_drawables();
    show_preview(false);
}

// --- Size feedback --------------------------------------------------------------------------

void KYBodyDrawBulgeBusterPreview::set_cursor_size(double size)
{
    forget_removed_drawables();
    // The size is stored even without overlays, since inq_preview_rect uses it.
    cursor_size = size;
    VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
    if (!frame_draw || !canvas)
        return;
    // Has to be read before show_preview hides the frame. A frame already on show stays in place
    // at full alpha; a hidden one appears at the canvas centre and fades.
    const bool was_visible = frame_draw->m_visible;
    contour_timeline->stop();
    show_preview(false);
    frame_draw->m_visible = true;
    frame_draw->alpha = 255;
    frame_draw->radius = k_frame_factor * size;
    if (!was_visible) {
        const VPoint2D centre((canvas->width() - 1) / 2, (canvas->height() - 1) / 2);
        frame_draw->position = canvas->inq_canvas_position(centre);
        fade_timeline->stop();
        fade_timeline->start();
    }
}

void KYBodyDrawBulgeBusterPreview::fade_cursor_update(qreal value)
{
    forget_removed_drawables();
    if (!frame_draw) {
        fade_timeline->stop();
        return;
    }
    // A value of 0.25 gives 0.75 * 255, cut down to 191.
    frame_draw->alpha = static_cast<int>((1.0 - value) * 255.0);
    mode->draw();
}

VPoint2D KYBodyDrawBulgeBusterPreview::inq_cursor_position() const
{
    // A const method cannot forget stale pointers, so it checks the canvas before touching the
    // frame. The returned point has its flag off when there is no frame to ask.
    return drawables_on_canvas() ? frame_draw->position : VPoint2D(0.0, 0.0, false);
}

VRect KYBodyDrawBulgeBusterPreview::inq_preview_rect() const
{
    // With cursor_size 50 the side is 120, and 240 when a bulge is shown at a zoom level of 2.
    double side = 2.0 * k_frame_factor * cursor_size;
    if (inq_has_bulge())
        side *= zoom_level;
    const VPoint2D c = drawables_on_canvas() ? frame_draw->position : VPoint2D(0.0, 0.0);
    return square(c, side);
}

// The warp time line is not stopped here; mouse_release does that.
void KYBodyDrawBulgeBusterPreview::stop_animation()
{
    contour_timeline->stop();
    fade_timeline->stop();
}

// --- The curves -----------------------------------------------------------------------------

void KYBodyDrawBulgeBusterPreview::draw_animated_contour(double t)
{
    forget_removed_drawables();
    if (!frame_draw) {
        // Nothing left to animate (the mode's overlays are gone).
        contour_timeline->stop();
        return;
    }
    if (!inq_has_bulge())
        return;
    t = std::clamp(t, 0.0, 1.0);
    std::vector<VPoint2D> mix;
    mix.reserve(current_contour.inq_no_points());
    // Moves each point straight from the present outline to the target: from x = 100 to 80, a time
    // of 0.25 gives 95.
    for (unsigned int i = 0; i < current_contour.inq_no_points(); ++i)
        mix.push_back(current_contour.inq_point(i) * (1.0 - t) + target_contour.inq_point(i) * t);
    animated_spline->set(VPoint2DVec(std::move(mix)), false);
    if (animated_curve_draw) {
        // The curve changes shape with each step, so the part inside the frame is worked out again
        // too.
        animated_curve_draw->set_spline(animated_spline.get(), clip_partition(*animated_spline));
        animated_curve_draw->color =
            QColor(static_cast<int>((1.0 - t) * 255.0), 0, static_cast<int>(t * 255.0));
    }
    if (frame_draw)
        frame_draw->alpha = 255;
    mode->draw();
}

// Keeps one unbroken run of points, from the first to the last that lies in the square on either
// outline, with some extra at the ends. Points in between stay even if they are outside, so both
// outlines remain continuous and paired by index.
void KYBodyDrawBulgeBusterPreview::remove_irrelevant_contour_points(const VPoint2D& p0, double size)
{
    const VRect q = square(p0, size);
    const unsigned int n = std::min(current_contour.inq_no_points(), target_contour.inq_no_points());
    const VArray in_current = q.inq_contains_points(current_contour.inq_points());
    const VArray in_target = q.inq_contains_points(target_contour.inq_points());
    int first = -1, last = -1;
    for (unsigned int i = 0; i < n; ++i) {
        const bool inside = in_current.inq_data_ptr()[i] > 0.0 || in_target.inq_data_ptr()[i] > 0.0;
        if (!inside)
            continue;
        if (first < 0)
            first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    // No point near the pointer: with both contours empty, inq_has_bulge is false and search_bulge
    // forgets the bulge.
    if (first < 0) {
        current_contour.clear();
        target_contour.clear();
        return;
    }
    // With points 5 to 9 inside and 20 in total, from is 2 and to is 12, and the marks cover 2 to
    // 11, ten points. update_warped_preview picks its weights by these marks, so their number has
    // to equal that of the trimmed contours.
    const int from = std::max(first - 3, 0);
    const int to = std::min(last + 3, static_cast<int>(target_contour.inq_no_points()) - 1);
    *kept_points = VArray::zeros_array(target_contour.inq_no_points(), 1, 1);
    for (int i = from; i < to; ++i)
        kept_points->inq_data_ptr()[i] = 1.0;
    current_contour = current_contour.inq(from, to);
    target_contour = target_contour.inq(from, to);
}

// --- The magnified picture ------------------------------------------------------------------

void KYBodyDrawBulgeBusterPreview::set_zoomed_image(const ZGeneralPixelMap& map)
{
    *zoomed_image = ZQImageFuncs::toQImage(map);
    // The assignment above replaces the old ratio, so it is set again for each picture;
    // zoomed_image_ratio must be up to date by then.
    zoomed_image->setDevicePixelRatio(zoomed_image_ratio);
}

void KYBodyDrawBulgeBusterPreview::render_zoomed_region()
{
    VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
    BodySculpting::BodyModelProject* project = mode ? mode->inq_project() : nullptr;
    BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    BodySculpting::ImageManipulator* manipulator = mode && mode->inq_main() ? mode->inq_main()->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    // With a search radius of 50, half is 60 and side is 120. The source square is 120 wide and is
    // drawn 240 wide, from c - side to c + side, which gives the magnification of 2.
    const double half = k_frame_factor * inq_search_radius();
    const double side = 2.0 * half;
    const VPoint2D c = frame_draw ? frame_draw->position : preview_centre;

    // The old picture is dropped before the checks. If they fail, no earlier bulge's picture
    // remains and initialise_warp_preview refuses to start.
    zoomed_side = 0;
    zoomed_pixmap.reset();
    *zoomed_image = QImage();
    if (!canvas || !data || !warper || !data->inq_p_original_mipmap() || !data->inq_p_original_image_z() ||
        !(side > 0.0) || !finite_point(c))
        return;

    // The magnified square spans c +- side on the canvas: its size on
    // screen in device pixels gives the map's side, held between 1 and the
    // canvas's larger device-pixel side (a deep zoom would ask for a map of
    // many times the screen). The image's ratio then makes it cover the
    // frame exactly.
    const QTransform view = canvas->inq_qtransform();
    const QPointF a = view.map(QPointF(c.x - side, c.y));
    const QPointF b = view.map(QPointF(c.x + side, c.y));
    // Measured as the distance between two mapped points, so it also holds for a rotated view.
    const double on_screen = std::hypot(b.x() - a.x(), b.y() - a.y());
    double dpr = data->inq_device_pixel_ratio();
    if (!(dpr > 0.0) || !std::isfinite(dpr))
        dpr = 1.0;
    if (!(on_screen > 0.0) || !std::isfinite(on_screen))
        return;
    const double largest = std::max(1.0, std::ceil(std::max(canvas->width(), canvas->height()) * dpr));
    // A square 480 wide on screen at a device pixel ratio of 2 gives a map of 960 by 960.
    const int n = static_cast<int>(std::clamp(std::round(on_screen * dpr), 1.0, largest));

    zoomed_pixmap = std::make_unique<ZGeneralPixelMap>(n, n, data->inq_p_original_image_z()->inq_pixelformat());
    // The picture goes through the same warper as the contours, so the two line up.
    warper->transform_and_warp_image(data->inq_p_original_mipmap(), zoomed_pixmap.get(), square(c, side), 1.0);
    // These three values describe the picture just made, and to_pixmap_coordinates depends on
    // them. The centre is stored on its own because preview_centre is not yet set for this bulge.
    zoomed_side = n;
    zoomed_centre = c;
    zoomed_half_side = side;
    if (region_draw)
        region_draw->position = QPointF(c.x - side, c.y - side);

    // Doubles the distance from the centre: with c.x = 100, a point at 110 moves to 120. The
    // contours are replaced, so a second call for the same search would magnify them again.
    auto magnify = [&c](const VContour& contour) {
        VContour out(false);
        for (unsigned int i = 0; i < contour.inq_no_points(); ++i)
            out.add_point(c + (contour.inq_point(i) - c) * k_contour_magnification);
        return out;
    };
    current_contour = magnify(current_contour);
    target_contour = magnify(target_contour);

    // Has to be set before set_zoomed_image applies it. A map of 960 over 480 on screen gives 2.
    zoomed_image_ratio = n / on_screen;
    set_zoomed_image(*zoomed_pixmap);
}

// --- The warp preview -----------------------------------------------------------------------

VContour KYBodyDrawBulgeBusterPreview::to_pixmap_coordinates(const VContour& contour) const
{
    VContour out(false);
    if (!(zoomed_half_side > 0.0) || zoomed_side <= 0)
        return out;
    // With a map of 960 and a half side of 120 the scale is 4. For a centre of (500, 400) the
    // origin is (380, 280), and the centre itself lands on (480, 480), the middle of the map.
    const double s = zoomed_side / (2.0 * zoomed_half_side);
    const VPoint2D origin = zoomed_centre - zoomed_half_side;
    for (unsigned int i = 0; i < contour.inq_no_points(); ++i)
        out.add_point((contour.inq_point(i) - origin) * s);
    return out;
}

// Order and number of these points must be the same for input and output, because the transform
// pairs them by index. Between the two calls just the first group differs; the target outline and
// the four corners stay put and hold the picture around the moving outline.
VPoint2DVec KYBodyDrawBulgeBusterPreview::warp_control_points(const VContour& moved, const VContour& target) const
{
    const double n = zoomed_side;
    std::vector<VPoint2D> points = *moved.inq_points().inq_p_points();
    const std::vector<VPoint2D>& t = *target.inq_points().inq_p_points();
    points.insert(points.end(), t.begin(), t.end());
    for (const VPoint2D& corner : VRect(VPoint2D(0.0, 0.0), VPoint2D(n, n)).inq_corners())
        points.push_back(corner);
    return VPoint2DVec(std::move(points));
}

// Fills the square with mesh points but leaves out those crowding the outlines, which have mesh
// points of their own.
VPoint2DVec KYBodyDrawBulgeBusterPreview::create_grid_points_for_warp(VLineSegment2DVec& segments)
{
    const double n = zoomed_side;
    VPoint2DVec grid = VPoint2DVec::grid_points_vector(VRect(VPoint2D(0.0, 0.0), VPoint2D(n, n)), 10);
    const unsigned int count = grid.inq_no_points();
    VArrayInt keep(count, 1);
    for (unsigned int k = 0; k < count; ++k)
        keep.inq_data_ptr()[k] = 1;
    for (unsigned int j = 0; j < segments.inq_size(); ++j) {
        const HLXVisionLib::VLineSegment2D& segment = segments[j];
        for (unsigned int k = 4; k < count; ++k) {
            const VPoint2D& p = grid[k];
            // Points exactly on the square's border are kept, however near an outline runs, so the
            // mesh still reaches the edges.
            if (keep.inq_data_ptr()[k] == 0 || p.x == 0.0 || p.x == n || p.y == 0.0 || p.y == n)
                continue;
            // For a segment from (0, 0) to (10, 0), the point (5, 2) has d2 = 4 and a2 = b2 = 29;
            // 841 is above 232, so it goes. At (5, 6), 3721 is below 4392 and it stays.
            const double d = segment.inq_dist(p, false, false);
            const double d2 = d * d;
            const double a2 = (p - segment.point_1).inq_length_squared();
            const double b2 = (p - segment.point_2).inq_length_squared();
            // 1 / d2 > 1 / a2 + 1 / b2, without dividing by a distance of 0.
            if (a2 * b2 > d2 * (a2 + b2))
                keep.inq_data_ptr()[k] = 0;
        }
    }
    grid.mask(keep);
    return grid;
}

bool KYBodyDrawBulgeBusterPreview::initialise_warp_preview()
{
    // On false nothing has been changed, and mouse_press takes its warping flag back.
    if (!zoomed_pixmap || zoomed_side <= 0 || !inq_has_bulge())
        return false;
    const double n = zoomed_side;
    mesh = std::make_unique<VMesh>();
    mesh->init(VRect(VPoint2D(0.0, 0.0), VPoint2D(n, n)));
    const VContour cur = to_pixmap_coordinates(current_contour);
    const VContour tgt = to_pixmap_coordinates(target_contour);
    mesh->add_contour(cur);
    mesh->add_contour(tgt);

    // Just beyond the present outline, away from the target: holds the
    // picture outside the bulge while the outline moves in.
    offset_contour = VContour(false);
    for (unsigned int i = 0; i < cur.inq_no_points(); ++i) {
        VPoint2D d = cur.inq_point(i) - tgt.inq_point(i);
        const double length = d.inq_length();
        // Where both outlines meet there is no direction to move in; a zero step avoids the
        // division by 0.
        d = length > 0.0 ? d * (1.0 / length) : VPoint2D(0.0, 0.0);
        // At a zoom level of 2 the step is 4 map pixels: a present point (100, 50) with its target
        // at (90, 50) gives (104, 50).
        offset_contour.add_point(cur.inq_point(i) + d * (zoom_level * 2.0));
    }
    mesh->add_contour(offset_contour);

    VLineSegment2DVec segments = cur.inq_line_segments();
    segments += tgt.inq_line_segments();
    segments += offset_contour.inq_line_segments();
    mesh->add_points(create_grid_points_for_warp(segments));

    warp_transform.reset();
    constraints = std::make_shared<HLXVisionLib::VWarpConstraintManager>();
    // The same list feeds the border constraint and the transform's input, so it is taken once the
    // mesh has all its points.
    const VPoint2DVec points = mesh->inq_point_vec(true);
    constraints->add_border_constraint(zoomed_side, zoomed_side, points);
    if (auto borders = constraints->inq_borders_constraint()) {
        borders->set_control_spacing(1000.0);
        borders->set_stickiness_factor(1e-20);
    }
    warp_transform = std::make_unique<HLXVisionLib::VTransform2DConstrainedMLSAff>(constraints);
    warp_transform->set_input_mesh_points(points);
    const VPoint2DVec control = warp_control_points(cur, tgt);
    // Input and output start out equal, so nothing is displaced yet. Preprocessing runs once per
    // press, and the ticks change just the output points.
    warp_transform->set_input_control_points(control);
    warp_transform->set_output_control_points(control);
    warp_transform->preprocess();
    warped_pixmap = std::make_unique<ZGeneralPixelMap>(zoomed_side, zoomed_side, zoomed_pixmap->inq_pixelformat());
    return true;
}

void KYBodyDrawBulgeBusterPreview::update_warped_preview(double t)
{
    forget_removed_drawables();
    // Stored before the checks, so inq_warp_prop follows the time even when no picture can be
    // made.
    warp_amount = t;
    if (!frame_draw) {
        warp_timeline->stop();
        return;
    }
    if (!zoomed_pixmap || !warped_pixmap || !warp_transform || !mesh || !inq_has_bulge() ||
        kept_points->inq_no_elements() != new_proportions->inq_no_elements())
        return;
    const VContour cur = to_pixmap_coordinates(current_contour);
    const VContour tgt = to_pixmap_coordinates(target_contour);
    std::vector<double> w;
    const double* m = new_proportions->inq_data_ptr();
    const double* kept = kept_points->inq_data_ptr();
    // The proportions cover the whole bulge and the contours just the trimmed run, so the marks
    // choose which weights are used. A normalised 2.5 gives 0.75 at time 0.3 and is capped at 1
    // from time 0.4.
    for (unsigned int i = 0; i < new_proportions->inq_no_elements(); ++i)
        if (kept[i] != 0.0)
            w.push_back(std::min(m[i] * t, 1.0));
    if (w.size() != cur.inq_no_points()) {
        VWarn("KYBodyDrawBulgeBusterPreview::update_warped_preview -- %u weights for %u outline points\n",
                            static_cast<unsigned int>(w.size()), cur.inq_no_points());
        return;
    }
    // Weight 0 leaves a point on the present outline and 1 puts it on the target.
    const VContour moved = VContour::inq_weighted_sum(tgt, cur, VArray(w.data(), static_cast<unsigned int>(w.size())));
    warp_transform->set_output_control_points(warp_control_points(moved, tgt));
    const VPoint2DVec& out = warp_transform->inq_output_mesh_points();
    // The warp pairs output point k with mesh point k, so differing counts or a point that is not
    // finite leave the last picture on show.
    if (out.inq_no_points() != mesh->inq_point_vec().inq_no_points())
        return;
    for (unsigned int k = 0; k < out.inq_no_points(); ++k)
        if (!finite_point(out[k]))
            return;
    const double n = zoomed_side;
    // The source is the untouched magnified picture at each tick, so resampling losses do not add
    // up from step to step.
    HLXVisionLib::VWarpImage::warp_image(zoomed_pixmap.get(), warped_pixmap.get(), VRect(VPoint2D(n / 2, n / 2), n, n, 0.0),
                                         *mesh, out);
    set_zoomed_image(*warped_pixmap);
    mode->draw();
}

// Gives one proportion for each point of the whole bulge, including points trimmed from the
// preview. At a warp_amount of 0 the old proportions come back unchanged; without matching arrays
// the result is empty.
VArray KYBodyDrawBulgeBusterPreview::inq_warp_prop() const
{
    const unsigned int n = old_proportions->inq_no_elements();
    if (n == 0 || new_proportions->inq_no_elements() != n)
        return VArray();
    VArray out(*old_proportions);
    const double* p = old_proportions->inq_data_ptr();
    const double* m = new_proportions->inq_data_ptr();
    double* o = out.inq_data_ptr();
    const double t = warp_amount;
    for (unsigned int i = 0; i < n; ++i) {
        double v;
        // A point already on its target stays there. Taking this case first also keeps 1 - p above
        // 0 in the next one.
        if (p[i] >= 1.0)
            v = 1.0;
        else if (p[i] > 0.0)
            v = p[i] + m[i] * t / (1.0 - p[i]);
        else
            v = m[i] * t;
        o[i] = std::min(v, 1.0);
    }
    return out;
}
