// The bulge-buster preview over the tools section: its time lines and
// drawables, the cut of a bulge to the stretch near the pointer, the hover
// (search, small moves, leaving the picture, frame sizes, clipping), the
// animated curve, the size of the magnified map and the picture it shows,
// presses and releases, the size feedback, and bulges it cannot show.
#include "tests/Source/Canvas/BulgePreviewTestSupport.h"

#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "Source/Canvas/VQCubicSplineCurveDraw.h"
#include "Source/Canvas/VQImageRegionDraw.h"
#include "Source/Canvas/VQSquareCornerCursor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "ZLibrary/Image/ZQImageFuncs.h"

#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QImage>
#include <QMetaMethod>
#include <QPainter>
#include <QTest>
#include <QTimeLine>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

using bulgepreviewtest::PreviewFixture;
using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

VContour line_contour(unsigned int n, const VPoint2D& start, const VPoint2D& step)
{
    VContour c(false);
    for (unsigned int i = 0; i < n; ++i)
        c.add_point(start + step * static_cast<double>(i));
    return c;
}

std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

}  // namespace

TEST(KYBodyDrawBulgeBusterPreviewTest, TimeLinesAndDrawables)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    EXPECT_EQ(p.inq_contour_timeline()->duration(), 1000);
    EXPECT_EQ(p.inq_contour_timeline()->loopCount(), 0);
    EXPECT_EQ(p.inq_contour_timeline()->updateInterval(), 20);
    EXPECT_EQ(p.inq_contour_timeline()->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(p.inq_warp_timeline()->duration(), 2000);
    EXPECT_EQ(p.inq_warp_timeline()->loopCount(), 1);
    EXPECT_EQ(p.inq_warp_timeline()->updateInterval(), 20);
    EXPECT_EQ(p.inq_warp_timeline()->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(p.inq_fade_timeline()->duration(), 1000);
    EXPECT_EQ(p.inq_fade_timeline()->easingCurve().type(), QEasingCurve::InCurve);
    EXPECT_EQ(p.inq_fade_timeline()->parent(), &p);
    EXPECT_EQ(p.inq_contour_timeline()->parent(), nullptr);
    EXPECT_DOUBLE_EQ(p.inq_zoom_level(), 2.0);
    EXPECT_FALSE(p.preview_centre.set_flag);

    // Three slots of its own, in this order, and no signals.
    const QMetaObject& meta = KYBodyDrawBulgeBusterPreview::staticMetaObject;
    std::vector<std::string> own_slots;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        EXPECT_NE(meta.method(i).methodType(), QMetaMethod::Signal);
        if (meta.method(i).methodType() == QMetaMethod::Slot)
            own_slots.push_back(meta.method(i).methodSignature().toStdString());
    }
    // fade_cursor_update takes a qreal, which moc writes as double here.
    const std::vector<std::string> want_slots = {"draw_animated_contour(double)", "fade_cursor_update(double)",
                                                 "update_warped_preview(double)"};
    EXPECT_EQ(own_slots, want_slots);

    // Added in the order frame, animated, current, target, region.
    const std::vector<VQDraw*>& draws = f.canvas->inq_draws();
    auto at = std::find(draws.begin(), draws.end(), static_cast<VQDraw*>(p.frame_draw));
    ASSERT_NE(at, draws.end());
    ASSERT_GE(draws.end() - at, 5);
    EXPECT_EQ(at[1], p.animated_curve_draw);
    EXPECT_EQ(at[2], p.current_curve_draw);
    EXPECT_EQ(at[3], p.target_curve_draw);
    EXPECT_EQ(at[4], p.region_draw);

    EXPECT_EQ(p.frame_draw->inq_layer(), 10);
    EXPECT_EQ(p.frame_draw->color.to_q_color(), QColor(0, 0, 255));
    EXPECT_DOUBLE_EQ(p.frame_draw->radius, 10.0);
    EXPECT_EQ(p.frame_draw->alpha, 128);
    EXPECT_EQ(p.current_curve_draw->inq_layer(), 9);
    EXPECT_EQ(p.current_curve_draw->color, QColor(0, 0, 255));
    EXPECT_EQ(p.target_curve_draw->inq_layer(), 8);
    EXPECT_EQ(p.target_curve_draw->color, QColor(255, 0, 0));
    EXPECT_EQ(p.animated_curve_draw->inq_layer(), 7);
    EXPECT_DOUBLE_EQ(p.animated_curve_draw->line_width, 6.0);
    EXPECT_FALSE(p.animated_curve_draw->outline);
    EXPECT_FALSE(p.animated_curve_draw->dashed);
    EXPECT_FALSE(p.animated_curve_draw->m_hit_enabled);
    EXPECT_TRUE(p.current_curve_draw->outline);
    for (VQCubicSplineCurveDraw* d : {p.animated_curve_draw, p.current_curve_draw, p.target_curve_draw}) {
        EXPECT_EQ(d->alpha, 180);
        EXPECT_FALSE(d->show_handles);
        EXPECT_FALSE(d->show_curve);
    }
    EXPECT_EQ(p.current_curve_draw->spline, p.current_spline.get());
    EXPECT_EQ(p.target_curve_draw->spline, p.target_spline.get());
    EXPECT_EQ(p.animated_curve_draw->spline, p.animated_spline.get());
    EXPECT_EQ(p.region_draw->inq_layer(), 6);
    EXPECT_EQ(p.region_draw->image, p.zoomed_image.get());
    EXPECT_FALSE(p.region_draw->m_visible);
    EXPECT_FALSE(p.frame_draw->m_visible);
    EXPECT_FALSE(p.visible);
}

// The stretch kept runs from three points before the first point of either
// contour in the square to two after the last, never the outline's last.
TEST(KYBodyDrawBulgeBusterPreviewTest, CutKeepsTheStretchNearThePointer)
{
    PreviewFixture f(false);
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    struct Case {
        const char* name;
        unsigned int n;
        unsigned int first_in, last_in;  // indices of the 40 x-steps inside the square
        bool target_only;
        int from, to;  // kept [from, to), -1 for none
    };
    const Case cases[] = {
        {"middle", 40, 10, 20, false, 7, 23},
        {"first point only", 40, 0, 0, false, 0, 3},
        {"last point only", 40, 39, 39, false, 36, 39},
        {"target inside only", 40, 10, 20, true, 7, 23},
        {"whole outline", 12, 0, 11, false, 0, 11},
        {"none", 40, 1, 0, false, -1, -1},
    };
    for (const Case& c : cases) {
        // Points 10 px apart along y = 0; the square covers x in
        // [10 first_in - 4, 10 last_in + 4].
        const VContour outline = line_contour(c.n, VPoint2D(0, 0), VPoint2D(10, 0));
        const VContour away = line_contour(c.n, VPoint2D(0, 500), VPoint2D(10, 0));
        p.current_contour = c.target_only ? away : outline;
        p.target_contour = c.target_only ? outline : outline + VPoint2D(0, 2);
        const double lo = 10.0 * c.first_in - 4, hi = 10.0 * c.last_in + 4;
        const double side = std::max(hi - lo, 8.0);
        const VPoint2D centre(c.last_in >= c.first_in ? (lo + hi) / 2 : -1000.0, 0.0);
        p.remove_irrelevant_contour_points(centre, c.last_in >= c.first_in ? hi - lo : side);
        if (c.from < 0) {
            EXPECT_EQ(p.current_contour.inq_no_points(), 0u) << c.name;
            EXPECT_EQ(p.target_contour.inq_no_points(), 0u) << c.name;
            continue;
        }
        const unsigned int kept = static_cast<unsigned int>(c.to - c.from);
        ASSERT_EQ(p.current_contour.inq_no_points(), kept) << c.name;
        ASSERT_EQ(p.target_contour.inq_no_points(), kept) << c.name;
        EXPECT_FALSE(p.current_contour.inq_closed()) << c.name;
        EXPECT_DOUBLE_EQ(p.target_contour.inq_point(0).x, 10.0 * c.from) << c.name;
        EXPECT_DOUBLE_EQ(p.target_contour.inq_point(kept - 1).x, 10.0 * (c.to - 1)) << c.name;
        ASSERT_EQ(p.kept_points->inq_no_elements(), c.n) << c.name;
        for (unsigned int i = 0; i < c.n; ++i)
            EXPECT_EQ(p.kept_points->inq_data_ptr()[i], (int(i) >= c.from && int(i) < c.to) ? 1.0 : 0.0)
                << c.name << " point " << i;
    }
}

TEST(KYBodyDrawBulgeBusterPreviewTest, HoverFindsTheBulgeAndSizesTheFrame)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const unsigned int j = f.longest_contour();
    const VPoint2D at = f.middle_of(j);

    f.preview->enter_event();
    EXPECT_TRUE(p.visible);
    EXPECT_DOUBLE_EQ(p.frame_draw->radius, 50.0);

    // Far from every outline: hovering, half side 1.2 r.
    f.hover(VPoint2D(900, 80));
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.frame_draw->m_visible);
    EXPECT_FALSE(p.region_draw->m_visible);
    EXPECT_FALSE(p.inq_has_bulge());
    EXPECT_FALSE(p.preview_centre.set_flag);
    EXPECT_DOUBLE_EQ(p.frame_draw->radius, 60.0);

    f.hover(at);
    ASSERT_TRUE(p.inq_has_bulge()) << "contour " << j << " at " << at.x << ", " << at.y;
    EXPECT_DOUBLE_EQ(p.frame_draw->radius, 120.0);
    EXPECT_TRUE(p.preview_centre.set_flag);
    EXPECT_NEAR(p.preview_centre.x, at.x, 0.5);
    EXPECT_NEAR(p.preview_centre.y, at.y, 0.5);
    EXPECT_TRUE(p.region_draw->m_visible);
    EXPECT_TRUE(p.current_curve_draw->show_curve);
    EXPECT_EQ(p.inq_contour_timeline()->state(), QTimeLine::Running);
    EXPECT_EQ(p.inq_preview_rect().width, 2.4 * 1.0 * 2.0) << "cursor size not set yet";

    // The whole bulge's proportions; the new ones normalised: the bump at
    // the pointer reaches 1 or more where it is positive.
    const BodySculpting::Bulges* bulges = f.warped()->inq_bulges();
    const unsigned int n = bulges->inq_estimated_contour(j).inq_no_points();
    EXPECT_EQ(p.old_proportions->inq_no_elements(), n);
    ASSERT_EQ(p.new_proportions->inq_no_elements(), n);
    double smallest_positive = std::numeric_limits<double>::infinity();
    for (double v : values(*p.new_proportions))
        if (v > 0)
            smallest_positive = std::min(smallest_positive, v);
    EXPECT_DOUBLE_EQ(smallest_positive, 1.0);

    // Curves clipped to the square of side 2.4 r zoom_level = 240 around
    // the pointer: the visible stretches of the current spline are exactly
    // the parameters whose points lie inside it.
    const VRect clip(at, 240.0, 240.0, 0.0);
    const HLXVisionLib::VCubicSplineCurve2D& spline = *p.current_spline;
    const HLXVisionLib::VPartition& shown = p.current_curve_draw->visibility;
    const double m = spline.inq_no_segments();
    int inside = 0, outside = 0;
    // The end knots are sampled just inside the curve: from 0.01 to m - 0.01.
    for (int k = 1; k < 200; ++k) {
        const double u = m * k / 200.0;
        const VPoint2D q = spline.inq_position(u);
        const double margin = std::min({std::abs(q.x - clip.inq_min_x()), std::abs(q.x - clip.inq_max_x()),
                                        std::abs(q.y - clip.inq_min_y()), std::abs(q.y - clip.inq_max_y())});
        if (margin < 1.0)
            continue;
        const bool in = clip.inq_contains_point(q);
        (in ? inside : outside)++;
        EXPECT_EQ(shown.inq(u), in) << "u " << u;
    }
    EXPECT_GT(inside, 0);
}

// Moves of 1 picture pixel or less from where the bulge was found only
// redraw; 1.01 searches again (a search replaces the proportions).
TEST(KYBodyDrawBulgeBusterPreviewTest, SmallMovesOnlyRedraw)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const VPoint2D at = f.middle_of(f.longest_contour());
    f.hover(at);
    ASSERT_TRUE(p.inq_has_bulge());
    const VPoint2D pointer = p.preview_centre;
    const VArray marker(std::vector<double>{42.0});
    for (const VPoint2D& offset : {VPoint2D(1.0, 0.0), VPoint2D(0.0, -1.0), VPoint2D(0.5, 0.5)}) {
        *p.old_proportions = marker;
        p.preview_centre = pointer + offset;
        f.move_to(f.widget_centre());
        EXPECT_EQ(values(*p.old_proportions), values(marker)) << offset.x << ", " << offset.y;
        EXPECT_TRUE(p.visible);
    }
    *p.old_proportions = marker;
    p.preview_centre = pointer + VPoint2D(1.01, 0.0);
    f.move_to(f.widget_centre());
    EXPECT_NE(values(*p.old_proportions), values(marker));
    EXPECT_TRUE(p.inq_has_bulge());
    EXPECT_DOUBLE_EQ(p.preview_centre.x, pointer.x);
}

TEST(KYBodyDrawBulgeBusterPreviewTest, OutsideThePictureHidesWhileTheCurveKeepsTicking)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    ASSERT_TRUE(f.show_bulge());
    f.hover(VPoint2D(-40, 300));
    EXPECT_FALSE(p.visible);
    EXPECT_FALSE(p.frame_draw->m_visible);
    EXPECT_FALSE(p.region_draw->m_visible);
    EXPECT_FALSE(p.current_curve_draw->show_curve);
    EXPECT_EQ(p.inq_contour_timeline()->state(), QTimeLine::Running);
    EXPECT_TRUE(p.inq_has_bulge());
    // A tick still animates but shows nothing.
    p.draw_animated_contour(0.25);
    EXPECT_FALSE(p.frame_draw->m_visible);
    EXPECT_EQ(p.animated_curve_draw->color, QColor(191, 0, 63));
    // Back in the picture away from the bulge: hovering again.
    f.hover(VPoint2D(900, 80));
    EXPECT_TRUE(p.visible);
    EXPECT_FALSE(p.inq_has_bulge());
    EXPECT_NE(p.inq_contour_timeline()->state(), QTimeLine::Running);
}

// The animated curve lies between the blue and red curves' places, red at
// t = 0 turning blue; at 0.5 halfway, colour (127, 0, 127).
TEST(KYBodyDrawBulgeBusterPreviewTest, AnimatedCurveRunsFromCurrentToTarget)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    ASSERT_TRUE(f.show_bulge());
    const struct {
        double t;
        QColor colour;
    } cases[] = {{0.0, QColor(255, 0, 0)}, {0.5, QColor(127, 0, 127)}, {1.0, QColor(0, 0, 255)}};
    for (const auto& c : cases) {
        p.frame_draw->alpha = 10;
        p.draw_animated_contour(c.t);
        EXPECT_EQ(p.animated_curve_draw->color, c.colour) << c.t;
        EXPECT_EQ(p.frame_draw->alpha, 255);
        ASSERT_EQ(p.animated_spline->inq_no_segments() + 1, p.current_contour.inq_no_points());
        for (unsigned int i = 0; i < p.current_contour.inq_no_points(); ++i) {
            const VPoint2D knot = p.animated_spline->inq_position(i);
            const VPoint2D want = p.current_contour.inq_point(i) * (1 - c.t) + p.target_contour.inq_point(i) * c.t;
            EXPECT_NEAR(knot.x, want.x, 1e-9);
            EXPECT_NEAR(knot.y, want.y, 1e-9);
        }
    }
}

TEST(KYBodyDrawBulgeBusterPreviewTest, PressWarpsOnlyAShownBulgeAndReleaseEndsIt)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    // No bulge shown: nothing.
    f.hover(VPoint2D(900, 80));
    f.press();
    EXPECT_FALSE(p.warping);
    EXPECT_NE(p.inq_warp_timeline()->state(), QTimeLine::Running);

    const VPoint2D at = f.middle_of(f.longest_contour());
    f.hover(at);
    ASSERT_TRUE(p.inq_has_bulge());
    // A bulge found, then the pointer outside the picture: not shown.
    f.hover(VPoint2D(-40, 300));
    f.press();
    EXPECT_FALSE(p.warping);

    f.hover(at);
    ASSERT_TRUE(p.inq_has_bulge());
    f.press();
    ASSERT_TRUE(p.warping);
    EXPECT_EQ(p.inq_warp_timeline()->state(), QTimeLine::Running);
    EXPECT_NE(p.inq_contour_timeline()->state(), QTimeLine::Running);
    EXPECT_TRUE(p.region_draw->m_visible);
    EXPECT_TRUE(p.frame_draw->m_visible);
    EXPECT_EQ(p.frame_draw->alpha, 128);
    EXPECT_FALSE(p.visible);
    EXPECT_FALSE(p.current_curve_draw->show_curve);
    EXPECT_DOUBLE_EQ(p.warp_amount, 0.0);

    // Moves during the press change nothing.
    const VPoint2D frame = p.frame_draw->position;
    const VArray proportions = *p.old_proportions;
    f.move_to(f.widget_centre() + QPointF(30, 20));
    EXPECT_DOUBLE_EQ(p.frame_draw->position.x, frame.x);
    EXPECT_DOUBLE_EQ(p.frame_draw->position.y, frame.y);
    EXPECT_EQ(values(*p.old_proportions), values(proportions));

    // stop_animation leaves the warp running.
    p.stop_animation();
    EXPECT_EQ(p.inq_warp_timeline()->state(), QTimeLine::Running);

    p.update_warped_preview(0.5);
    f.release();
    EXPECT_FALSE(p.warping);
    EXPECT_NE(p.inq_warp_timeline()->state(), QTimeLine::Running);
    EXPECT_FALSE(p.visible);
    EXPECT_FALSE(p.frame_draw->m_visible);
    EXPECT_FALSE(p.region_draw->m_visible);
    EXPECT_TRUE(p.preview_centre.set_flag);
    EXPECT_EQ(p.inq_warp_prop().inq_no_elements(), proportions.inq_no_elements());

    // After the release the bulge is looked up again even without a move.
    *p.old_proportions = VArray(std::vector<double>{42.0});
    f.move_to(f.widget_centre());
    EXPECT_NE(p.old_proportions->inq_no_elements(), 1u);
}

TEST(KYBodyDrawBulgeBusterPreviewTest, StopAnimationStopsTheCurveAndTheFade)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    f.hover(f.middle_of(f.longest_contour()));
    ASSERT_EQ(p.inq_contour_timeline()->state(), QTimeLine::Running);
    p.leave_event();
    p.set_cursor_size(30.0);
    ASSERT_EQ(p.inq_fade_timeline()->state(), QTimeLine::Running);
    p.stop_animation();
    EXPECT_NE(p.inq_contour_timeline()->state(), QTimeLine::Running);
    EXPECT_NE(p.inq_fade_timeline()->state(), QTimeLine::Running);
}

TEST(KYBodyDrawBulgeBusterPreviewTest, SizeFeedbackShowsTheFrameAndFadesIt)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    f.look_at(VPoint2D(500, 360), 0.5);
    ASSERT_FALSE(p.frame_draw->m_visible);
    p.set_cursor_size(40.0);
    EXPECT_TRUE(p.frame_draw->m_visible);
    EXPECT_EQ(p.frame_draw->alpha, 255);
    EXPECT_DOUBLE_EQ(p.frame_draw->radius, 48.0);
    const VPoint2D centre = f.canvas->inq_canvas_position(
        VPoint2D((f.canvas->width() - 1) / 2, (f.canvas->height() - 1) / 2));
    EXPECT_DOUBLE_EQ(p.frame_draw->position.x, centre.x);
    EXPECT_DOUBLE_EQ(p.frame_draw->position.y, centre.y);
    EXPECT_EQ(p.inq_fade_timeline()->state(), QTimeLine::Running);
    EXPECT_FALSE(p.visible);
    p.fade_cursor_update(0.5);
    EXPECT_EQ(p.frame_draw->alpha, 127);
    p.fade_cursor_update(1.0);
    EXPECT_EQ(p.frame_draw->alpha, 0);
    EXPECT_TRUE(p.frame_draw->m_visible) << "the frame stays, at alpha 0";

    // Visible already: it stays where it is and does not fade.
    p.frame_draw->position = VPoint2D(100, 100);
    p.set_cursor_size(20.0);
    EXPECT_DOUBLE_EQ(p.frame_draw->position.x, 100.0);
    EXPECT_NE(p.inq_fade_timeline()->state(), QTimeLine::Running);
    EXPECT_DOUBLE_EQ(p.inq_preview_rect().width, 48.0);
    EXPECT_DOUBLE_EQ(p.inq_preview_rect().center.x, 100.0);

    // With a bulge held the rectangle is zoom_level times larger.
    p.set_cursor_size(50.0);
    ASSERT_TRUE(f.show_bulge());
    EXPECT_DOUBLE_EQ(p.inq_preview_rect().width, 240.0);
    EXPECT_DOUBLE_EQ(p.inq_cursor_position().x, p.frame_draw->position.x);
}

// The proportions reached: p + m t / (1 - p) for p > 0 (1 from p = 1 on),
// m t otherwise, never above 1.
TEST(KYBodyDrawBulgeBusterPreviewTest, WarpProportionsReached)
{
    PreviewFixture f(false);
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    EXPECT_EQ(p.inq_warp_prop().inq_no_elements(), 0u);
    *p.old_proportions = VArray(std::vector<double>{0.0, 0.5, 1.0, 0.9, 0.0, 0.2});
    *p.new_proportions = VArray(std::vector<double>{2.0, 0.4, 3.0, 3.0, 0.0, 1.0});
    p.warp_amount = 0.5;
    const std::vector<double> got = values(p.inq_warp_prop());
    const std::vector<double> want = {1.0, 0.9, 1.0, 1.0, 0.0, 0.2 + 0.5 / 0.8};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-15) << i;
    // Mismatched arrays give nothing rather than reading past one.
    *p.new_proportions = VArray(std::vector<double>{1.0});
    EXPECT_EQ(p.inq_warp_prop().inq_no_elements(), 0u);
}

// The magnified map's side is the frame's size on screen in device pixels
// (4.8 r x scale x ratio), held between 1 and the canvas's larger device-
// pixel side, and the image's ratio makes it cover the frame exactly: at a
// deep zoom it stays the size of the screen instead of growing without end.
TEST(KYBodyDrawBulgeBusterPreviewTest, MagnifiedMapSizedFromTheFrameOnScreen)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const VPoint2D at = f.middle_of(f.longest_contour());
    BodySculpting::ImageData* data = f.project()->inq_image_data();
    const struct {
        double scale, ratio;
        int n;
    } cases[] = {
        {1.0, 1.0, 240}, {0.5, 2.0, 240}, {1.0, 2.0, 480}, {0.25, 1.0, 60},
        {3.0, 1.0, 320}, {3.0, 2.0, 640}, {50.0, 1.0, 320},
    };
    for (const auto& c : cases) {
        f.look_at(VPoint2D(std::round(at.x), std::round(at.y)), c.scale);
        data->resize_displayed_images(VRect(VPoint2D(0, 0), VPoint2D(320, 240)), c.ratio);
        p.preview_centre.set_flag = false;
        f.move_to(f.widget_centre());
        ASSERT_TRUE(p.inq_has_bulge()) << c.scale;
        ASSERT_NE(p.zoomed_pixmap, nullptr);
        EXPECT_EQ(p.zoomed_pixmap->inq_width(), c.n) << c.scale << " x " << c.ratio;
        EXPECT_EQ(p.zoomed_pixmap->inq_height(), c.n);
        ASSERT_EQ(p.zoomed_image->width(), c.n);
        const double on_screen = 4.8 * f.radius * c.scale;
        EXPECT_NEAR(p.zoomed_image->width() / p.zoomed_image->devicePixelRatio(), on_screen, on_screen * 1e-12);
        EXPECT_NEAR(p.region_draw->position.x(), std::round(at.x) - 2.4 * f.radius, 1e-9);
        EXPECT_NEAR(p.region_draw->position.y(), std::round(at.y) - 2.4 * f.radius, 1e-9);
    }

    // A canvas of no size: one pixel, nothing overflows.
    f.canvas->resize(0, 0);
    f.look_at(VPoint2D(std::round(at.x), std::round(at.y)), 1.0);
    p.preview_centre.set_flag = false;
    f.move_to(QPointF(0, 0));
    ASSERT_NE(p.zoomed_pixmap, nullptr);
    EXPECT_EQ(p.zoomed_pixmap->inq_width(), 1);
    EXPECT_TRUE(std::isfinite(p.inq_zoomed_image_ratio()));
}

// The map shows the square c +- 1.2 r of the (here unwarped) picture
// enlarged to n x n: against OpenCV's bilinear affine warp of the picture.
TEST(KYBodyDrawBulgeBusterPreviewTest, MagnifiedMapShowsThePictureAroundThePointer)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const VPoint2D at = f.middle_of(f.longest_contour());
    const VPoint2D c(std::round(at.x), std::round(at.y));
    f.hover(c, 1.0);
    ASSERT_NE(p.zoomed_pixmap, nullptr);
    const int n = p.zoomed_pixmap->inq_width();
    ASSERT_EQ(n, 240);
    const double half = 1.2 * f.radius, s = n / (2 * half);
    // Pixel centres: target (i + 0.5) shows source x0 + (i + 0.5) / s.
    const double x0 = c.x - half, y0 = c.y - half;
    cv::Mat m = (cv::Mat_<double>(2, 3) << s, 0, s * (0.5 - x0) - 0.5, 0, s, s * (0.5 - y0) - 0.5);
    // The project's own picture, as the preview reads it.
    QImage picture = ZQImageFuncs::toQImage(*f.project()->inq_image_data()->inq_p_original_image_z())
                         .convertToFormat(QImage::Format_RGB888);
    const cv::Mat source(picture.height(), picture.width(), CV_8UC3, picture.bits(), picture.bytesPerLine());
    cv::Mat reference;
    cv::warpAffine(source, reference, m, cv::Size(n, n), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const QImage shown = ZQImageFuncs::toQImage(*p.zoomed_pixmap).convertToFormat(QImage::Format_RGB888);
    double total = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const QRgb q = shown.pixel(x, y);
            const cv::Vec3b r = reference.at<cv::Vec3b>(y, x);
            total += std::abs(qRed(q) - r[0]) + std::abs(qGreen(q) - r[1]) + std::abs(qBlue(q) - r[2]);
        }
    EXPECT_LE(total / (3.0 * n * n), 1.5);
}

// Points of both contours, each c + 2 (q - c) of the bulge's outlines in the
// picture: the current one for the present proportions, the target.
TEST(KYBodyDrawBulgeBusterPreviewTest, ContoursMagnifiedAboutThePointer)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const unsigned int j = f.longest_contour();
    BodySculpting::Bulges* bulges = f.warped()->inq_bulges();
    const unsigned int n = bulges->inq_estimated_contour(j).inq_no_points();
    // A present proportion of 0.25 everywhere: the blue curve a quarter of
    // the way to the target.
    std::vector<double> quarter(n, 0.25);
    ASSERT_TRUE(bulges->set_warp_proportion(j, VArray(quarter.data(), n)));
    const VPoint2D c(std::round(f.middle_of(j).x), std::round(f.middle_of(j).y));
    f.hover(c);
    ASSERT_TRUE(p.inq_has_bulge());
    const BodySculpting::BulgeInfo info = bulges->inq_bulge_info(j);
    int first = -1;
    for (unsigned int i = 0; i < n; ++i)
        if (p.kept_points->inq_data_ptr()[i] != 0.0) {
            if (first < 0)
                first = int(i);
            const unsigned int k = i - first;
            const VPoint2D e = info.estimated_contour->inq_point(i), t = info.warp_target_contour->inq_point(i);
            const VPoint2D cur = c + (t * 0.25 + e * 0.75 - c) * 2.0, tgt = c + (t - c) * 2.0;
            // The warp moves the picture a little where the quarter warp
            // applies: within a pixel of the unwarped positions.
            EXPECT_NEAR(p.current_contour.inq_point(k).x, cur.x, 2.0) << i;
            EXPECT_NEAR(p.current_contour.inq_point(k).y, cur.y, 2.0) << i;
            EXPECT_NEAR(p.target_contour.inq_point(k).x, tgt.x, 2.0) << i;
            EXPECT_NEAR(p.target_contour.inq_point(k).y, tgt.y, 2.0) << i;
        }
    EXPECT_GE(first, 0);
}

namespace {

// The canvas's drawables painted into a picture of the widget's size at the
// ratio, on black, with only the given drawables visible.
QImage paint_only(VQCanvas* canvas, double ratio, const std::vector<VQDraw*>& shown)
{
    std::vector<std::pair<VQDraw*, bool>> saved;
    for (VQDraw* d : canvas->inq_draws()) {
        saved.emplace_back(d, d->m_visible);
        d->m_visible = std::find(shown.begin(), shown.end(), d) != shown.end();
    }
    QImage out(int(std::lround(canvas->width() * ratio)), int(std::lround(canvas->height() * ratio)),
               QImage::Format_RGB32);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::black);
    {
        QPainter painter(&out);
        canvas->paint(&painter);
    }
    for (auto& [d, v] : saved)
        d->m_visible = v;
    return out;
}

// The box of the pixels of one colour (any but black without one).
QRect box_of(const QImage& img, std::optional<QRgb> colour)
{
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (colour ? (img.pixel(x, y) & 0xFFFFFF) == (*colour & 0xFFFFFF) : (img.pixel(x, y) & 0xFFFFFF) != 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

}  // namespace

// Painted at ratios 1 and 2, the magnified picture covers exactly the
// frame's square, and the frame's corner marks sit on it; the blue and red
// curves are painted where the bulge's magnified outlines map.
TEST(KYBodyDrawBulgeBusterPreviewTest, PaintedPictureCoversTheFrameAndCurvesFollowTheOutlines)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const VPoint2D at = f.middle_of(f.longest_contour());
    const VPoint2D c(std::round(at.x), std::round(at.y));
    for (double ratio : {1.0, 2.0}) {
        f.look_at(c, 0.5);
        f.project()->inq_image_data()->resize_displayed_images(VRect(VPoint2D(0, 0), VPoint2D(320, 240)), ratio);
        p.preview_centre.set_flag = false;
        f.move_to(f.widget_centre());
        ASSERT_TRUE(p.inq_has_bulge()) << ratio;
        // The frame spans c +- 2.4 r = c +- 120 canvas units: 60 widget
        // pixels either side of the widget centre (160, 120).
        const QRect want(QPoint(int(100 * ratio), int(60 * ratio)), QPoint(int(220 * ratio) - 1, int(180 * ratio) - 1));
        QImage solid(p.zoomed_image->size(), QImage::Format_RGB32);
        solid.fill(QColor(255, 0, 255));
        solid.setDevicePixelRatio(p.zoomed_image->devicePixelRatio());
        const QImage shown = *p.zoomed_image;
        *p.zoomed_image = solid;
        const QImage region = paint_only(f.canvas, ratio, {p.region_draw});
        *p.zoomed_image = shown;
        EXPECT_EQ(box_of(region, qRgb(255, 0, 255)), want) << "ratio " << ratio;

        const QImage frame = paint_only(f.canvas, ratio, {p.frame_draw});
        const QRect marks = box_of(frame, std::nullopt);
        EXPECT_LE(std::abs(marks.left() - want.left()), 2 * ratio) << ratio;
        EXPECT_LE(std::abs(marks.right() - want.right()), 2 * ratio) << ratio;
        EXPECT_LE(std::abs(marks.top() - want.top()), 2 * ratio) << ratio;

        // Curves: along the spline inside the clip square, the pixel at the
        // mapped point is the curve's colour.
        const QTransform view = f.canvas->inq_qtransform();
        for (auto [draw, spline, blue] : {std::tuple{p.current_curve_draw, p.current_spline.get(), true},
                                          std::tuple{p.target_curve_draw, p.target_spline.get(), false}}) {
            const QImage img = paint_only(f.canvas, ratio, {draw});
            int checked = 0;
            for (int k = 1; k < 40; ++k) {
                const double u = spline->inq_no_segments() * k / 40.0;
                const VPoint2D q = spline->inq_position(u);
                if (!draw->visibility.inq(u))
                    continue;
                const QPointF w = view.map(QPointF(q.x, q.y)) * ratio;
                const QRgb px = img.pixel(std::clamp(int(w.x()), 0, img.width() - 1),
                                          std::clamp(int(w.y()), 0, img.height() - 1));
                if (blue)
                    EXPECT_GT(qBlue(px), qRed(px) + 80) << "ratio " << ratio << " u " << u;
                else
                    EXPECT_GT(qRed(px), qBlue(px) + 80) << "ratio " << ratio << " u " << u;
                ++checked;
            }
            EXPECT_GT(checked, 5) << ratio;
        }
    }
}

// The real tracer's bulges over the fixture picture: the preview finds one
// along the body and shows its estimated outline (no warp applied yet),
// magnified about the pointer.
TEST(KYBodyDrawBulgeBusterPreviewTest, HoverOverTracedBulges)
{
    PreviewFixture f(false);
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    f.estimator->trace_all_contours();
    BodySculpting::Bulges* bulges = f.warped()->inq_bulges();
    ASSERT_GT(bulges->inq_size(), 0u);
    int found = 0;
    for (unsigned int j = 0; j < bulges->inq_size() && found < 3; ++j) {
        const VContour e = bulges->inq_estimated_contour(j);
        if (e.inq_no_points() < 8)
            continue;
        const VPoint2D pick = e.inq_point(e.inq_no_points() / 2);
        const VPoint2D c(std::round(pick.x), std::round(pick.y));
        f.hover(c);
        if (!p.inq_has_bulge())
            continue;
        const BodySculpting::BulgeInfo info = bulges->inq_bulge_info(j);
        // Found through the nearest warp contour: the same outline when it
        // is this one's.
        if (p.old_proportions->inq_no_elements() != e.inq_no_points())
            continue;
        int first = -1;
        for (unsigned int i = 0; i < e.inq_no_points(); ++i)
            if (p.kept_points->inq_data_ptr()[i] != 0.0) {
                if (first < 0)
                    first = int(i);
                const VPoint2D want = c + (info.estimated_contour->inq_point(i) - c) * 2.0;
                EXPECT_NEAR(p.current_contour.inq_point(i - first).x, want.x, 1e-6) << j << " " << i;
                EXPECT_NEAR(p.current_contour.inq_point(i - first).y, want.y, 1e-6) << j << " " << i;
            }
        EXPECT_GE(first, 0);
        ++found;
    }
    EXPECT_GT(found, 0);
}

// The time lines really drive the slots: the curve animates while a bulge
// is shown, and a held press advances the warp.
TEST(KYBodyDrawBulgeBusterPreviewTest, TimeLinesDriveTheCurveAndTheWarp)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    ASSERT_TRUE(f.show_bulge());
    EXPECT_EQ(p.animated_curve_draw->color, QColor(255, 0, 0));
    QTest::qWait(200);
    EXPECT_NE(p.animated_curve_draw->color, QColor(255, 0, 0));
    f.press();
    ASSERT_TRUE(p.warping);
    QTest::qWait(200);
    EXPECT_GT(p.warp_amount, 0.0);
    EXPECT_LT(p.warp_amount, 1.0);
    f.release();
    const double reached = p.warp_amount;
    QTest::qWait(60);
    EXPECT_EQ(p.warp_amount, reached) << "the release stops the warp";
}

// The two steps a press runs, called on their own: the warp preview builds
// nothing without a magnified picture or without a bulge; over a shown
// bulge the magnified square is rendered afresh (picture and map of one
// size, the map in the picture's pixel layout) and the warp preview then
// builds its mesh, transform and a warped map of the magnified map's size
// that starts as the magnified picture itself.
TEST(KYBodyDrawBulgeBusterPreviewTest, ZoomedRegionAndWarpPreviewStepByStep)
{
    PreviewFixture f;
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    auto nothing_built = [&p] { return !p.mesh && !p.warp_transform && !p.warped_pixmap; };
    auto forget_build = [&p] {
        p.mesh.reset();
        p.warp_transform.reset();
        p.warped_pixmap.reset();
    };

    f.hover(VPoint2D(900, 80));
    ASSERT_FALSE(p.inq_has_bulge());
    forget_build();
    EXPECT_FALSE(p.initialise_warp_preview()) << "no bulge";
    EXPECT_TRUE(nothing_built());

    f.hover(f.middle_of(f.longest_contour()));
    ASSERT_TRUE(p.inq_has_bulge());
    // (The preview always holds its picture object; emptied here.)
    p.zoomed_pixmap.reset();
    *p.zoomed_image = QImage();
    forget_build();
    EXPECT_FALSE(p.initialise_warp_preview()) << "no magnified picture";
    EXPECT_TRUE(nothing_built());

    p.render_zoomed_region();
    ASSERT_NE(p.zoomed_pixmap, nullptr);
    ASSERT_FALSE(p.zoomed_image->isNull());
    EXPECT_GT(p.zoomed_pixmap->inq_width(), 10);
    EXPECT_EQ(p.zoomed_image->width(), p.zoomed_pixmap->inq_width());
    EXPECT_EQ(p.zoomed_image->height(), p.zoomed_pixmap->inq_height());

    ASSERT_TRUE(p.initialise_warp_preview());
    ASSERT_NE(p.mesh, nullptr);
    ASSERT_NE(p.warp_transform, nullptr);
    ASSERT_NE(p.warped_pixmap, nullptr);
    EXPECT_GT(p.mesh->inq_no_vertices(), 4u);
    EXPECT_EQ(p.warped_pixmap->inq_width(), p.zoomed_pixmap->inq_width());
    EXPECT_EQ(p.warped_pixmap->inq_height(), p.zoomed_pixmap->inq_height());
    p.update_warped_preview(0.0);
    const QImage start = ZQImageFuncs::toQImage(*p.warped_pixmap);
    const QImage zoomed = ZQImageFuncs::toQImage(*p.zoomed_pixmap);
    ASSERT_EQ(start.size(), zoomed.size());
    long differing = 0;
    for (int y = 0; y < start.height(); ++y)
        for (int x = 0; x < start.width(); ++x)
            differing += std::abs(qGray(start.pixel(x, y)) - qGray(zoomed.pixel(x, y))) > 2;
    EXPECT_LT(differing, start.width() * start.height() / 100) << "the warp starts at the identity";
}
