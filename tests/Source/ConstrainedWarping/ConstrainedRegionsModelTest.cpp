// The regions model over a recording manager: the signal sequences of
// install and uninstall, hit tests by point, the border region, the
// selection signals, and the overlap answers against Boost.Geometry.
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsView.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include "HLXVisionLib/Geometry/VCircle.h"

#include <boost/geometry.hpp>

#include <gtest/gtest.h>

#include <random>

using namespace warpfixertest;
using HLXVisionLib::VContour;

namespace {

// Every signal of the model as a line: "added 0", "selection", "line+ 0 2"
// (region 0, line 2), "line- ...", "removed 0".
struct SignalLog
{
    // The connections use the member context as receiver, so they end when the log is destroyed;
    // the lambdas capture this and must not run after that. A log records from its construction
    // on, which is why a test can create it before or after installing a manager, depending on
    // whether it wants the "added" lines.
    explicit SignalLog(ConstrainedRegionsModel* m) : model(m)
    {
        QObject::connect(m, &ConstrainedRegionsModel::composite_patch_added, &context,
                         [this](ConstraintCompositePatch* c) { lines.push_back("added " + name(c)); });
        QObject::connect(m, &ConstrainedRegionsModel::composite_patch_removed, &context,
                         [this](ConstraintCompositePatch* c) { lines.push_back("removed " + name(c)); });
        QObject::connect(m, &ConstrainedRegionsModel::region_selection_changed, &context,
                         [this]() { lines.push_back("selection"); });
        QObject::connect(m, &ConstrainedRegionsModel::line_patch_added_to_selection, &context,
                         [this](ConstraintCompositePatch* c, ConstraintLinePatch* l) {
                             // The line's index is looked up while the signal is being delivered,
                             // not remembered from earlier. A line that has already left its patch
                             // by then is logged as -1.
                             lines.push_back("line+ " + name(c) + " " + std::to_string(c->inq_line_patch_index(l)));
                         });
        QObject::connect(m, &ConstrainedRegionsModel::line_patch_removed_from_selection, &context,
                         [this](ConstraintCompositePatch* c, ConstraintLinePatch* l) {
                             lines.push_back("line- " + name(c) + " " + std::to_string(c->inq_line_patch_index(l)));
                         });
    }
    // Names come from the position in known, not from the model's current index, so a region keeps
    // its name while others are removed around it. A patch that is not listed is logged as "?".
    std::string name(ConstraintCompositePatch* c) const
    {
        for (size_t i = 0; i < known.size(); ++i)
            if (known[i] == c)
                return std::to_string(i);
        return "?";
    }
    QObject context;
    ConstrainedRegionsModel* model;
    // Filled by the test itself, and before the signals it wants to read, because the name is
    // worked out as each signal arrives.
    std::vector<ConstraintCompositePatch*> known;
    std::vector<std::string> lines;
};

}  // namespace

TEST(ConstrainedRegionsModel, InstallAndUninstallEmitTheirSequencesInLineOrder)
{
    auto manager = make_manager();
    manager->add_constraint(brush_region(cv::Rect(10, 10, 30, 30)));
    manager->add_constraint(line_region({{VPoint2D(60, 20), VPoint2D(150, 20), 10, {}},
                                         {VPoint2D(60, 60), VPoint2D(150, 60), 10, {}},
                                         {VPoint2D(60, 100), VPoint2D(150, 100), 10, {}}}));
    ConstraintCompositePatch* c1 = manager->inq_constraint(1)->inq_composite_patch();
    c1->set_selected(true);
    c1->inq_line_patch(2)->set_selected(true);
    c1->inq_line_patch(0)->set_selected(true);

    ConstrainedRegionsModel model;
    SignalLog log(&model);
    log.known = {manager->inq_constraint(0)->inq_composite_patch(), c1};
    model.set_warp_constraint_manager_interface(manager.get());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"added 0", "added 1", "selection", "line+ 1 0", "line+ 1 2"}));

    log.lines.clear();
    model.set_warp_constraint_manager_interface(manager.get());
    EXPECT_TRUE(log.lines.empty()) << "the same interface twice";

    model.set_warp_constraint_manager_interface(nullptr);
    // For the selected region the order is turned round: the selection and the lines are withdrawn
    // before "removed 1". The lines still report 0 and 2 instead of -1, so they are in their patch
    // when the signal arrives.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"removed 0", "selection", "line- 1 0", "line- 1 2", "removed 1"}));
    EXPECT_EQ(model.inq_region_count(), 0);

    // Uninstalled, patch events no longer reach the model.
    log.lines.clear();
    c1->set_selected(false);
    EXPECT_TRUE(log.lines.empty());
}

TEST(ConstrainedRegionsModel, QueriesAnswerNothingWithoutAnInterface)
{
    ConstrainedRegionsModel model;
    EXPECT_EQ(model.inq_region_count(), 0);
    EXPECT_EQ(model.inq_selected_composite_patch_count(), 0);
    EXPECT_EQ(model.inq_composite_patch(0), nullptr);
    EXPECT_EQ(model.inq_composite_patch_index(QPointF(5, 5)), -1);
    EXPECT_EQ(model.inq_composite_patch(QPointF(5, 5)), nullptr);
    EXPECT_TRUE(model.inq_indices(VContour(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), true)).empty());
    EXPECT_TRUE(model.inq_selected_indices().empty());
    // With no manager to act on, these three calls must simply return: the index 0 names no
    // region, and the region handed to add_region is not kept, as the count of 0 afterwards shows.
    model.set_selected_indices({0});
    model.add_region(brush_region(cv::Rect(1, 1, 5, 5)));
    model.remove_region(0);
    EXPECT_EQ(model.inq_region_count(), 0);
}

TEST(ConstrainedRegionsModel, HitsBorderRegionAndSelectionSignals)
{
    auto manager = make_manager();
    // The border is added first and therefore takes index 0; the two brushed regions follow as 1
    // and 2. They cover 20 to 79 and 50 to 109 in both directions, so they share the square from
    // 50 to 79.
    add_border(manager.get());
    manager->add_constraint(brush_region(cv::Rect(20, 20, 60, 60)));
    manager->add_constraint(brush_region(cv::Rect(50, 50, 60, 60)));
    ConstrainedRegionsModel model;
    model.set_warp_constraint_manager_interface(manager.get());

    ASSERT_EQ(model.inq_region_count(), 3);
    EXPECT_FALSE(model.is_viewable(0));
    EXPECT_TRUE(model.is_viewable(1));
    EXPECT_TRUE(model.is_viewable(2));
    // (60, 60) lies in both brushed regions: the lower index answers.
    EXPECT_EQ(model.inq_composite_patch_index(QPointF(60, 60)), 1);
    // (100, 100) is past the first square, which ends at 79, and inside the second. The next
    // point, (190, 10), is outside both, and the border region does not answer for it either.
    EXPECT_EQ(model.inq_composite_patch_index(QPointF(100, 100)), 2);
    EXPECT_EQ(model.inq_composite_patch_index(QPointF(190, 10)), -1);
    EXPECT_EQ(model.inq_composite_patch(QPointF(60, 60)), model.inq_composite_patch(1));
    EXPECT_EQ(model.inq_composite_patch_index(model.inq_composite_patch(2)), 2);

    SignalLog log(&model);
    log.known = {model.inq_composite_patch(0), model.inq_composite_patch(1), model.inq_composite_patch(2)};
    // Selecting the brush patch inside a region is not the same as selecting the region: the
    // composite's own flag is what raises region_selection_changed.
    model.inq_composite_patch(1)->inq_brush_patch()->set_selected(true);
    EXPECT_TRUE(log.lines.empty()) << "a brush patch's selection";
    // The indices are passed in descending order but read back ascending, and each region whose
    // flag changes raises one signal, hence two entries.
    model.set_selected_indices({2, 1});
    EXPECT_EQ(log.lines, (std::vector<std::string>{"selection", "selection"}));
    EXPECT_EQ(model.inq_selected_indices(), (std::vector<int>{1, 2}));
    EXPECT_EQ(model.inq_selected_composite_patch_count(), 2);
    log.lines.clear();
    // Everything is unselected first (two changes), then 2 is selected again.
    model.set_selected_indices({2});
    // Region 2 ends as it began, selected, yet it signals twice: 1 off, 2 off, 2 on. A listener
    // can therefore see an empty selection in between and should not take one signal for the final
    // state.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"selection", "selection", "selection"}));
    model.deselect_all();
    EXPECT_EQ(model.inq_selected_composite_patch_count(), 0);

    // A line added already selected, and one removed while selected.
    log.lines.clear();
    ConstraintCompositePatch* c2 = model.inq_composite_patch(2);
    auto* line = new ConstraintLinePatch(VPoint2D(5, 130), VPoint2D(150, 130), 10, {});
    // The flag is set before the line joins the patch, so no selection change follows the adding;
    // the "line+" entry has to come from the adding itself.
    line->set_selected(true);
    c2->add_line_patch(line);
    c2->remove_line_patch(0);
    // On removal the signal arrives after the line has left the patch, so its index is already -1.
    // This differs from uninstalling a manager, where the lines stay in their patches and keep
    // their indices. Listeners should identify the line by its pointer here.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"line+ 2 0", "line- 2 -1"}));
}

TEST(ConstrainedRegionsModel, ViewSkipsBorderAndEmptyPatchesUntilOneArrives)
{
    auto manager = make_manager();
    add_border(manager.get());
    manager->add_constraint(brush_region(cv::Rect(20, 20, 60, 60)));
    manager->add_constraint(
        HLXVisionLib::VConstrainedWarpRegionBase::create_constraint(HLXVisionLib::VRect(kW, kH), "Translation"));
    TestInterface interface;
    interface.set_warp_constraint_manager_interface(manager.get());
    interface.initialise_interface();
    ConstrainedRegionsModel* model = interface.inq_regions_model();
    ASSERT_EQ(model->inq_region_count(), 3);
    ConstrainedRegionsView view(&interface, model);
    // Three regions give one view: region 0 is the border and region 2 was created without any
    // patch. Both answer nullptr when asked for their view.
    EXPECT_EQ(view.inq_view_count(), 1);
    EXPECT_EQ(view.inq_composite_patch_view(model->inq_composite_patch(0)), nullptr);
    EXPECT_NE(view.inq_composite_patch_view(model->inq_composite_patch(1)), nullptr);
    EXPECT_EQ(view.inq_composite_patch_view(model->inq_composite_patch(2)), nullptr);

    auto empty = HLXVisionLib::VConstrainedWarpRegionBase::create_constraint(HLXVisionLib::VRect(kW, kH), "Translation");
    // An empty region is treated differently when it arrives through the model while the view
    // exists: it gets a view at once, whereas the empty region present at construction got none.
    model->add_region(empty);
    EXPECT_NE(view.inq_composite_patch_view(empty->inq_composite_patch()), nullptr) << "an arriving empty patch";
    EXPECT_EQ(view.inq_view_count(), 2);
    model->remove_region(2);  // no view: nothing changes
    EXPECT_EQ(view.inq_view_count(), 2);
    // Removing region 2 moved the added region from index 3 down to 2, so the last index is
    // computed afresh. This one does have a view, and the count drops back to 1.
    model->remove_region(model->inq_region_count() - 1);
    EXPECT_EQ(view.inq_view_count(), 1);
    // The interface is finalised while the view and the manager still exist. The locals then go in
    // reverse order of declaration: the view before the interface whose model it was given, and
    // the manager last.
    interface.finalise_interface();
}

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;

BPolygon to_polygon(const VContour& c)
{
    BPolygon p;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        bg::append(p.outer(), BPoint(c.inq_point(i).x, c.inq_point(i).y));
    // Boost's default polygon expects a closed, clockwise ring. The contour's points are appended
    // as they come, without repeating the first, so correct() closes the ring and reverses it if
    // needed; without it the area predicates could answer wrongly.
    bg::correct(p);
    return p;
}

VContour random_rect(std::mt19937& rng)
{
    std::uniform_real_distribution<double> x(0, kW - 10), y(0, kH - 10), s(4, 60);
    const double x0 = x(rng), y0 = y(rng);
    // The far corner is held at kW - 1 and kH - 1. As x0 stays below kW - 10 and the drawn size is
    // at least 4, the clamped rectangle is still at least 4 wide, and likewise in height, so it
    // cannot collapse to a line.
    const double x1 = std::min<double>(kW - 1, x0 + s(rng)), y1 = std::min<double>(kH - 1, y0 + s(rng));
    return VContour(VPoint2D(x0, y0), VPoint2D(x1, y0), VPoint2D(x1, y1), VPoint2D(x0, y1), true);
}

}  // namespace

TEST(ConstrainedRegionsModel, OverlapIndicesAgreeWithBoostGeometry)
{
    // A fixed seed makes the generator yield the same raw numbers on each run, so the round, query
    // and region printed with a failure can be found again.
    std::mt19937 rng(78);
    std::uniform_real_distribution<double> px(5, kW - 5), py(5, kH - 5), width(5, 50), radius(3, 30);
    int compared = 0;
    for (int round = 0; round < 6; ++round) {
        auto manager = make_manager();
        for (int k = 0; k < 3; ++k) {
            const VContour r = random_rect(rng);
            const HLXVisionLib::VRect box(r);
            // The corner is cut to whole pixels and the size rounded down plus one: a box from
            // 12.7 with width 20.4 becomes 12 with width 21. The small shift does no harm, because
            // the expected answers are computed from the model's own contours and not from r.
            manager->add_constraint(brush_region(cv::Rect(static_cast<int>(box.inq_min_x()), static_cast<int>(box.inq_min_y()),
                                                          static_cast<int>(box.width) + 1, static_cast<int>(box.height) + 1)));
        }
        for (int k = 0; k < 2; ++k) {
            const VPoint2D a(px(rng), py(rng)), b(px(rng), py(rng));
            const double len = a.inq_dist(b);
            // The range is scaled to the line's length so that it fits a line of any length: for a
            // length of 100 it is 30 to 50.
            manager->add_constraint(line_region({{a, b, width(rng), {{len * 0.3, len * 0.5}}}}));
        }
        ConstrainedRegionsModel model;
        model.set_warp_constraint_manager_interface(manager.get());
        for (int q = 0; q < 12; ++q) {
            VContour query;
            // The remainder picks the query's shape: rectangle, circle outline from 36 points, or
            // the outline of a line patch. With 12 queries each shape comes up four times a round.
            if (q % 3 == 0)
                query = random_rect(rng);
            else if (q % 3 == 1)
                query = HLXVisionLib::VCircle(VPoint2D(px(rng), py(rng)), radius(rng)).inq_contour(36);
            else {
                ConstraintLinePatch l(VPoint2D(px(rng), py(rng)), VPoint2D(px(rng), py(rng)), width(rng), {});
                query = l.inq_overall_contour();
            }
            const BPolygon qp = to_polygon(query);
            std::vector<int> expected;
            std::vector<bool> contact(static_cast<size_t>(model.inq_region_count()), false);
            for (int i = 0; i < model.inq_region_count(); ++i) {
                bool hit = false;
                for (const VContour& c : model.inq_composite_patch(i)->inq_contours()) {
                    const BPolygon cp = to_polygon(c);
                    // A region may have several contours, and one that meets the query is enough.
                    // Boost's intersects also counts a polygon lying wholly inside the other, so
                    // the crossing of edges is not required.
                    hit = hit || bg::intersects(cp, qp);
                    if (bg::distance(cp.outer(), qp.outer()) < 1e-9)
                        contact[static_cast<size_t>(i)] = true;
                }
                if (hit)
                    expected.push_back(i);
            }
            const std::vector<int> got = model.inq_indices(query);
            for (int i = 0; i < model.inq_region_count(); ++i) {
                const bool e = std::count(expected.begin(), expected.end(), i) > 0;
                const bool g = std::count(got.begin(), got.end(), i) > 0;
                if (!contact[static_cast<size_t>(i)]) {
                    EXPECT_EQ(e, g) << "round " << round << " query " << q << " region " << i;
                }
            }
            // The counting above ignores order, so the ascending order of the returned indices
            // needs its own check.
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
            ++compared;
        }
        model.set_warp_constraint_manager_interface(nullptr);
    }
    // Six rounds of twelve queries make 72; the total guards against the loops being cut short
    // unnoticed.
    EXPECT_EQ(compared, 72);
}
