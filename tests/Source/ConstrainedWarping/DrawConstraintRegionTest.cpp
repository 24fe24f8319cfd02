// The drawing of one constraint region: contours against OpenCV's border
// following, the selection states and their signals, visibility, the fill's
// colour and overrides, the image-border region, and the drawings' life on
// the interface's canvas.
#include "Source/Canvas/VQContourDraw.h"
#include "Source/Canvas/VQPaletteRegionDraw.h"
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

using namespace warpfixertest;
using HLXVisionLib::VConstrainedWarpRegionBase;
using HLXVisionLib::VContourVec;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Reduces a contour to the set of whole pixels it visits. The set forgets the start point,
// direction and repeated points, so two tracings of one border compare equal even if they begin at
// different pixels or run opposite ways.
PixelSet pixels_of(const HLXVisionLib::VContour& c)
{
    PixelSet s;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        s.insert({static_cast<int>(std::lround(c.inq_point(i).x)), static_cast<int>(std::lround(c.inq_point(i).y))});
    return s;
}

// The outer borders and holes findContours gives in its two-level hierarchy.
void cv_borders(const cv::Mat& mask, std::vector<PixelSet>* outer, std::vector<PixelSet>* holes)
{
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // Older OpenCV releases write into the image given to findContours, so it works on a copy and
    // the caller's mask stays as painted.
    cv::Mat copy = mask.clone();
    // CHAIN_APPROX_NONE keeps every border pixel. An approximated contour would hold only the end
    // points of straight runs and could not equal a full pixel set.
    cv::findContours(copy, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    for (size_t i = 0; i < contours.size(); ++i) {
        PixelSet s;
        for (const cv::Point& p : contours[i])
            s.insert({p.x, p.y});
        (hierarchy[i][3] < 0 ? outer : holes)->push_back(s);
    }
}

std::shared_ptr<VConstrainedWarpRegionBase> region_of(const cv::Mat& m, const char* type = "Translation")
{
    return VConstrainedWarpRegionBase::create_constraint(warptest::mask_of(m), type);
}

struct Scene
{
    Scene()
    {
        manager = make_manager();
        interface.set_warp_constraint_manager_interface(manager.get());
        interface.set_canvas(canvas.get());
    }
    // Objects a test declares after the scene are destroyed before this runs, so a local
    // DrawConstraintRegion is gone by the time the canvas is cleared.
    ~Scene() { canvas->remove_all(); }
    // Compares addresses only and never reads through the pointer, so it can also be asked about a
    // drawing that has been deleted.
    bool on_canvas(VQDraw* d) const
    {
        const auto& draws = canvas->inq_draws();
        return std::find(draws.begin(), draws.end(), d) != draws.end();
    }
    std::unique_ptr<warptest::RecordingConstraintInterface> manager;
    std::unique_ptr<VQCanvas> canvas = make_canvas();
    TestInterface interface;
};

}  // namespace

TEST(DrawConstraintRegion, ContoursMatchOpenCvOnPaintedMasks)
{
    struct Case
    {
        const char* what;
        // The counts are worked out by hand from the painting and check OpenCV's result as well as
        // the region's.
        int outer;
        int holes;
        void (*paint)(cv::Mat&);
    };
    const Case cases[] = {
        {"two separate areas", 2, 0,
         [](cv::Mat& m) {
             // The box ends at x 39 and the circle begins near x 95, so the two areas cannot
             // touch.
             cv::rectangle(m, cv::Rect(10, 10, 30, 20), 255, cv::FILLED);
             cv::circle(m, cv::Point(120, 80), 25, 255, cv::FILLED);
         }},
        {"a ring", 1, 1, [](cv::Mat& m) { cv::circle(m, cv::Point(100, 75), 40, 255, 12); }},
        {"a box with two holes", 1, 2,
         [](cv::Mat& m) {
             // The box spans x 20 to 169 and y 20 to 119. Both cuts lie wholly inside it and apart
             // from each other, at x 40 to 69 and about x 115 to 145, so neither opens to the
             // outside or joins the other.
             cv::rectangle(m, cv::Rect(20, 20, 150, 100), 255, cv::FILLED);
             cv::rectangle(m, cv::Rect(40, 40, 30, 30), 0, cv::FILLED);
             cv::circle(m, cv::Point(130, 70), 15, 0, cv::FILLED);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat m = cv::Mat::zeros(kH, kW, CV_8UC1);
        c.paint(m);
        Scene s;
        DrawConstraintRegion d(region_of(m), &s.interface);
        std::vector<PixelSet> ref_outer, ref_holes;
        cv_borders(m, &ref_outer, &ref_holes);
        // The reference is checked first. If the painting did not give the intended shapes, the
        // test stops here instead of comparing contours that say nothing.
        ASSERT_EQ(static_cast<int>(ref_outer.size()), c.outer);
        ASSERT_EQ(static_cast<int>(ref_holes.size()), c.holes);
        EXPECT_EQ(d.inq_external_contour_count(), c.outer);

        const VContourVec outer = d.inq_external_contours();
        // The search goes through the whole reference list because the two sides need not give
        // their contours in the same order.
        for (unsigned int i = 0; i < outer.size(); ++i)
            EXPECT_NE(std::find(ref_outer.begin(), ref_outer.end(), pixels_of(outer[i])), ref_outer.end())
                << "outer contour " << i << " is none of OpenCV's";
        size_t holes = 0;
        // Holes come in groups of contours, so they are counted across all groups and the total is
        // compared after the loop.
        for (const VContourVec& group : d.inq_all_internal_contours())
            for (unsigned int i = 0; i < group.size(); ++i) {
                ++holes;
                EXPECT_NE(std::find(ref_holes.begin(), ref_holes.end(), pixels_of(group[i])), ref_holes.end())
                    << "a hole is none of OpenCV's";
            }
        EXPECT_EQ(holes, ref_holes.size());
    }
}

TEST(DrawConstraintRegion, SelectionStatesSignalOnlyOnTheirChanges)
{
    Scene s;
    DrawConstraintRegion d(brush_region(cv::Rect(20, 20, 40, 30)), &s.interface);
    // The spies are connected after construction, so they count only what the calls below emit.
    QSignalSpy sel(&d, &DrawConstraintRegion::selected);
    QSignalSpy unsel(&d, &DrawConstraintRegion::unselected);
    ASSERT_TRUE(d.inq_box());
    EXPECT_TRUE(d.is_unselected());
    EXPECT_FALSE(d.inq_box()->m_visible);

    // The second call finds the state already set, so the count has to stay at 1.
    d.set_selected();
    d.set_selected();
    EXPECT_EQ(sel.count(), 1);
    EXPECT_TRUE(d.inq_box()->m_visible);

    d.set_unselected();
    d.set_unselected();
    EXPECT_EQ(unsel.count(), 1);
    EXPECT_FALSE(d.inq_box()->m_visible);

    // Highlighting signals nothing; leaving it signals unselected.
    d.set_highlighted();
    EXPECT_EQ(d.inq_state(), DRAW_CONSTRAINT_HIGHLIGHTED);
    EXPECT_EQ(sel.count(), 1);
    // Unselected is signalled although no selected state came in between: the count goes from 1 to
    // 2 while that of selected stays at 1.
    d.set_unselected();
    EXPECT_EQ(unsel.count(), 2);

    // Toggling from highlighted selects.
    d.set_highlighted();
    d.toggle_selected();
    EXPECT_TRUE(d.is_selected());
    EXPECT_EQ(sel.count(), 2);
    d.toggle_selected();
    EXPECT_TRUE(d.is_unselected());
    EXPECT_EQ(unsel.count(), 3);
}

TEST(DrawConstraintRegion, VisibilityHidesFillAndBoxAndSignalsOncePerChange)
{
    Scene s;
    DrawConstraintRegion d(brush_region(cv::Rect(20, 20, 40, 30)), &s.interface);
    // The box shows only while the region is selected, so without this call its being hidden below
    // would prove nothing.
    d.set_selected();
    QSignalSpy updated(&d, &DrawConstraintRegion::draw_objects_updated);
    d.set_visible(false);
    EXPECT_FALSE(d.inq_visible());
    EXPECT_FALSE(d.inq_fill()->m_visible);
    EXPECT_FALSE(d.inq_box()->m_visible);
    // Two drawings were hidden, yet the change is announced once.
    EXPECT_EQ(updated.count(), 1);
    updated.clear();
    d.set_visible(true);
    d.set_visible(true);
    EXPECT_TRUE(d.inq_fill()->m_visible);
    // The box returns without a new selection, so hiding the region must leave its selected state
    // in place.
    EXPECT_TRUE(d.inq_box()->m_visible);
    EXPECT_EQ(updated.count(), 1);
}

TEST(DrawConstraintRegion, TheBoxFramesTheMaskGrownByHalfItsOutline)
{
    Scene s;
    const cv::Rect painted(30, 40, 50, 20);
    auto region = brush_region(painted);
    DrawConstraintRegion d(region, &s.interface);
    ASSERT_TRUE(d.inq_box());
    const HLXVisionLib::VRect roi = region->inq_char_compressed_brush_constraint_map().inq_roi_bounding_box();
    // With an outline of 4 and an ROI starting at x 28, for example, the frame's left edge has to
    // be at 28 - 2 = 26.
    const double grow = d.inq_box()->inq_outline_width() / 2.0;
    const HLXVisionLib::VContour frame = d.inq_box()->inq_contour();
    // The limits start far outside any canvas position, so the first point replaces all four.
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (unsigned int i = 0; i < frame.inq_no_points(); ++i) {
        min_x = std::min(min_x, frame.inq_point(i).x);
        max_x = std::max(max_x, frame.inq_point(i).x);
        min_y = std::min(min_y, frame.inq_point(i).y);
        max_y = std::max(max_y, frame.inq_point(i).y);
    }
    const HLXVisionLib::VContour roi_frame = roi.inq_contour();
    double rx0 = 1e9, rx1 = -1e9;
    for (unsigned int i = 0; i < roi_frame.inq_no_points(); ++i) {
        rx0 = std::min(rx0, roi_frame.inq_point(i).x);
        rx1 = std::max(rx1, roi_frame.inq_point(i).x);
    }
    EXPECT_NEAR(min_x, rx0 - grow, 1e-9);
    EXPECT_NEAR(max_x, rx1 + grow, 1e-9);
    // The ROI holds the painted box, so the frame surrounds it.
    EXPECT_LT(min_x, painted.x);
    // The last painted column is 30 + 50 - 1 = 79 and the last row 40 + 20 - 1 = 59; the frame has
    // to lie beyond both.
    EXPECT_GT(max_x, painted.x + painted.width - 1);
    EXPECT_LT(min_y, painted.y);
    EXPECT_GT(max_y, painted.y + painted.height - 1);
}

TEST(DrawConstraintRegion, ColoursFollowTheTypeAndTheOverride)
{
    Scene s;
    const cv::Rect painted(20, 20, 40, 30);
    DrawConstraintRegion d(brush_region(painted), &s.interface);
    EXPECT_EQ(d.inq_constraint_type(), QStringLiteral("Translation"));
    EXPECT_EQ(d.inq_constraint_color_string(), QStringLiteral("#153dbc"));
    EXPECT_FALSE(d.is_rotational());
    EXPECT_TRUE(d.is_viewable());

    // Samples the fill at canvas point (40, 35), well inside the painted box. The pixmap starts at
    // the fill's offset, so that is subtracted first: an offset of (20, 20) would give pixmap
    // pixel (20, 15). The fill is read anew on each call, so every use sees the current drawing.
    auto pixel = [&]() {
        const QImage image = d.inq_fill()->pixmap.toImage();
        const QPoint at = QPoint(40, 35) - d.inq_fill()->offset.toPoint();
        return QColor::fromRgba(image.pixel(at));
    };
    const QColor own = pixel();
    // In #153dbc blue is 188 and red 21; in #ff7f00, the colour of Vector, red is 255 and blue 0.
    // Comparing the two channels is enough to tell the types apart.
    EXPECT_GT(own.blue(), own.red());
    EXPECT_EQ(own.alpha(), 180);

    d.set_override_transformation_type("Vector");
    const QColor over = pixel();
    EXPECT_GT(over.red(), over.blue());
    // The override changes the fill only; the colour string still names the region's own type.
    EXPECT_EQ(d.inq_constraint_color_string(), QStringLiteral("#153dbc"));
    d.clear_override_transformation_type();
    EXPECT_GT(pixel().blue(), pixel().red());

    d.set_highlighted();
    EXPECT_EQ(pixel().alpha(), 150);

    // An override mask replaces the fill's region while it is set.
    const HLXVisionLib::VCharCompressedArray other = rect_mask(cv::Rect(120, 90, 20, 20));
    // The region is handed a pointer to a local mask that is destroyed before d, so the override
    // has to be cleared before the test ends.
    d.set_override_brush_region_pointer(&other);
    EXPECT_NEAR(d.inq_fill()->offset.x(), other.inq_roi_bounding_box().inq_corner1().x, 1.0);
    d.clear_override_brush_region_pointer();
    // The painted box starts at x 20 and the override mask at x 120, so an offset below 30 means
    // the region's own mask is drawn again.
    EXPECT_LT(d.inq_fill()->offset.x(), 30.0);

    DrawConstraintRegion vector(brush_region(painted), &s.interface);
    auto vector_region = VConstrainedWarpRegionBase::create_constraint(rect_mask(painted), "Vector");
    // The drawing was built for a Translation region, so its type and colour have to follow the
    // constraint it is given later.
    vector.set_constraint(vector_region);
    EXPECT_TRUE(vector.is_rotational());
    EXPECT_EQ(vector.inq_constraint_color_string(), QStringLiteral("#ff7f00"));
}

TEST(DrawConstraintRegion, TheImageBorderRegionDrawsNothing)
{
    Scene s;
    add_border(s.manager.get());
    ASSERT_TRUE(s.manager->inq_border_constraint());
    std::shared_ptr<const VConstrainedWarpRegionBase> border;
    for (int i = 0; i < s.manager->inq_no_constraints(); ++i)
        if (s.manager->inq_constraint(i)->inq_warp_constraint_type() == 2)
            border = s.manager->inq_constraint(i);
    ASSERT_TRUE(border);
    // Counted after the border was added to the manager but before its drawing exists, so the
    // difference is what the drawing puts on the canvas.
    const size_t before = s.canvas->inq_draws().size();
    DrawConstraintRegion d(border, &s.interface);
    EXPECT_FALSE(d.is_viewable());
    EXPECT_EQ(d.inq_fill(), nullptr);
    for (VQDraw* draw : d.inq_draw_objects())
        EXPECT_NE(draw, static_cast<VQDraw*>(d.inq_fill()));
    // Selecting is the step that could bring drawings into view, so the missing fill is checked
    // again after it.
    d.set_selected();
    EXPECT_EQ(d.inq_fill(), nullptr);
    EXPECT_FALSE(d.inq_visible());
    // Only the selection box may have been added.
    EXPECT_LE(s.canvas->inq_draws().size(), before + 1);
}

TEST(DrawConstraintRegion, InterfaceCreatesChildrenWhoseDrawingsLeaveTheCanvasWithThem)
{
    Scene s;
    s.manager->add_constraint(brush_region(cv::Rect(10, 10, 30, 30)));
    // Both ends of the range are tried: one below the first index, and the count itself, which is
    // one past the last.
    EXPECT_EQ(s.interface.create_draw_region(-1), nullptr);
    EXPECT_EQ(s.interface.create_draw_region(s.manager->inq_no_constraints()), nullptr);

    DrawConstraintRegion* d = s.interface.create_draw_region(0);
    ASSERT_TRUE(d);
    // A Qt parent deletes its children, so a drawing nobody deletes goes with the interface.
    EXPECT_EQ(d->parent(), &s.interface);
    EXPECT_EQ(d->inq_constraint(), s.manager->inq_constraint(0));
    // The list is copied, so the addresses can still be looked up on the canvas after d is
    // deleted.
    const std::vector<VQDraw*> draws = d->inq_draw_objects();
    // The order matters to the next two checks: the fill comes first and the box second.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], static_cast<VQDraw*>(d->inq_fill()));
    EXPECT_EQ(draws[1], static_cast<VQDraw*>(d->inq_box()));
    for (VQDraw* draw : draws) {
        EXPECT_TRUE(s.on_canvas(draw));
        EXPECT_EQ(draw->inq_layer(), 1);
    }
    delete d;
    for (VQDraw* draw : draws)
        EXPECT_FALSE(s.on_canvas(draw));

    // After the canvas destroyed everything, forgetting the drawings makes
    // the destructor leave them alone.
    DrawConstraintRegion* e = s.interface.create_draw_region(0);
    s.canvas->remove_all();
    e->null_draw_objects();
    EXPECT_TRUE(e->inq_draw_objects().empty());
    delete e;
}
