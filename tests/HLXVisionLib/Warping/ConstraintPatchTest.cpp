// Brush and line patches: the gap invariants through add_gap, end moves and
// width changes (a table of cases), the band rectangles and masks, the
// pieces of split, selection and listener order, and the hit and overlap
// tests, the overlaps checked against boost::geometry::intersects.
#include "HLXVisionLib/Warping/ConstraintBrushPatch.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "HLXVisionLib/Warping/ConstraintPatchChangeListener.h"

#include "HLXVisionLib/Image/VImage.h"

#include <boost/geometry/algorithms/intersects.hpp>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace HLXVisionLib;

namespace {

using Gaps = std::vector<std::pair<double, double>>;

// Copies the gaps, given as distances from the line's start, into one list so that a test can
// compare them all at once.
Gaps gaps_of(const ConstraintLinePatch& line)
{
    Gaps g;
    for (int i = 0; i < line.inq_gap_count(); ++i)
        g.push_back(line.inq_gap(i));
    return g;
}

// Every gap inside [0, L], non-empty, ascending and apart.
void expect_gap_invariants(const ConstraintLinePatch& line)
{
    const double L = line.inq_length();
    // Lies below 0 so that a first gap starting exactly at 0 passes the strict comparison.
    double previous_end = -1.0;
    for (int i = 0; i < line.inq_gap_count(); ++i) {
        const auto g = line.inq_gap(i);
        EXPECT_LE(0.0, g.first);
        EXPECT_LT(g.first, g.second);
        EXPECT_LE(g.second, L);
        // Strict, because two gaps that touch must have been merged into one; equality here would
        // leave an empty solid piece between them.
        EXPECT_LT(previous_end, g.first);
        previous_end = g.second;
    }
}

// Several recorders write into one shared log, each under its own name, so the order between
// listeners shows. The log is held by pointer and must outlive them.
struct Recorder : ConstraintPatchChangeListener {
    std::vector<std::string>* log;
    std::string name;
    ConstraintPatchBase* watched = nullptr;
    // Makes the listener take itself off the patch from inside its own callback, while the patch
    // is still going through its listeners.
    bool leave_on_change = false;
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void patch_changed(ConstraintPatchBase* patch) override
    {
        log->push_back(name + ":changed");
        if (leave_on_change)
            patch->remove_patch_change_listener(this);
    }
    void patch_selected_changed(ConstraintPatchBase*) override { log->push_back(name + ":selected"); }
};

// Passes no row stride, so the matrix must hold its rows without padding. The rectangle takes
// width before height and covers the whole picture.
VCharCompressedArray mask_of(const cv::Mat& m)
{
    const VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    return VCharCompressedArray(image, VRect::image_rect(m.cols, m.rows));
}

// Counts every non-zero pixel once, whatever its value.
int count_set(const VCharCompressedArray& mask, int rows, int cols)
{
    int n = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            n += mask.inq(r, c, 0) != 0;
    return n;
}

}  // namespace

TEST(ConstraintLinePatch, BandRectangleAndMask)
{
    ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {});
    ASSERT_EQ(line.inq_line_segment_contour_count(), 1);
    const VContour band = line.inq_line_segment_contour(0);
    ASSERT_EQ(band.inq_no_points(), 4u);
    EXPECT_TRUE(band.inq_closed());
    // The corners lie half the width, 5, to either side of the line. Each is looked for at any
    // index, so neither the first corner nor the direction of the outline is fixed by this test.
    for (const VPoint2D& corner : {VPoint2D(0, -5), VPoint2D(100, -5), VPoint2D(100, 5), VPoint2D(0, 5)}) {
        bool found = false;
        for (unsigned int i = 0; i < 4; ++i)
            found |= std::abs(band.inq_point(i).x - corner.x) < 1e-9 && std::abs(band.inq_point(i).y - corner.y) < 1e-9;
        EXPECT_TRUE(found) << corner.x << " " << corner.y;
    }
    EXPECT_EQ(line.inq_region().inq(2, 50, 0), 255);
    EXPECT_EQ(line.inq_region().inq(0, 0, 0), 255);
    EXPECT_EQ(line.inq_region().inq(4, 99, 0), 255);
    // The band ends at y = 5, so row 4 is set and row 7 is not. Its upper half has negative y and
    // no rows in the mask.
    EXPECT_EQ(line.inq_region().inq(7, 50, 0), 0);

    line.add_gap(40, 60, true);
    const Gaps pieces = line.inq_segment_specs();
    // The solid pieces are what the gaps leave over: the gap 40 to 60 in a length of 100 gives 0
    // to 40 and 60 to 100.
    ASSERT_EQ(pieces, (Gaps{{0, 40}, {60, 100}}));
    EXPECT_EQ(line.inq_line_segment_contour_count(), 2);
    EXPECT_EQ(line.inq_region().inq(2, 50, 0), 0);
    // Columns 41, 39 and 61 lie one pixel from the gap's ends, so a gap drawn too narrow or too
    // wide would show.
    EXPECT_EQ(line.inq_region().inq(2, 41, 0), 0);
    EXPECT_EQ(line.inq_region().inq(2, 39, 0), 255);
    EXPECT_EQ(line.inq_region().inq(2, 61, 0), 255);
    // The box covers all pieces together, so a gap in the middle doesn't shrink it, and it isn't
    // cut to the picture: its top is at -5.
    const VRect box = line.inq_bounding_box();
    EXPECT_NEAR(box.inq_min_x(), 0.0, 1e-9);
    EXPECT_NEAR(box.inq_max_x(), 100.0, 1e-9);
    EXPECT_NEAR(box.inq_min_y(), -5.0, 1e-9);
}

TEST(ConstraintLinePatch, GapEditsKeepInvariants)
{
    // One row of the table: a line of length 100 with the gaps in before gets add_gap(a, b,
    // at_end) and must end with after. at_end says whether the new gap goes behind the last gap or
    // ahead of the first.
    struct Case {
        const char* what;
        Gaps before;
        double a, b;
        bool at_end;
        Gaps after;
    };
    // A gap that touches its neighbour merges, so 60 to 80 behind 40 to 60 gives 40 to 80. One
    // that overlaps it is dropped whole, not trimmed. The ends are first cut to 0 and 100, and a
    // gap left empty or given as NaN adds nothing.
    const std::vector<Case> cases = {
        {"merge at the end", {{40, 60}}, 60, 80, true, {{40, 80}}},
        {"overlap at the end ignored", {{40, 60}}, 50, 70, true, {{40, 60}}},
        {"append at the end", {{40, 60}}, 70, 90, true, {{40, 60}, {70, 90}}},
        {"merge at the front", {{40, 60}}, 10, 40, false, {{10, 60}}},
        {"overlap at the front ignored", {{40, 60}}, 30, 50, false, {{40, 60}}},
        {"insert at the front", {{40, 60}}, 10, 20, false, {{10, 20}, {40, 60}}},
        {"clamped below 0", {}, -5, 10, true, {{0, 10}}},
        {"beyond the end", {}, 120, 130, true, {}},
        {"clamped at the end", {}, 90, 130, true, {{90, 100}}},
        {"empty", {{40, 60}}, 70, 70, true, {{40, 60}}},
        {"not a number", {}, std::nan(""), 10, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, c.before);
        line.add_gap(c.a, c.b, c.at_end);
        EXPECT_EQ(gaps_of(line), c.after);
        expect_gap_invariants(line);
        // Every solid piece has exactly one outline, so the outlines must be rebuilt along with
        // the gaps.
        EXPECT_EQ(line.inq_line_segment_contour_count(), static_cast<int>(line.inq_segment_specs().size()));
    }

    // 10 to 20 and 35 to 50 both start before 40, the end of the gap kept first, and are dropped;
    // 50 to 70 starts after it and stays.
    ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {{30, 40}, {10, 20}, {35, 50}, {50, 70}});
    // Gaps starting before the last one's end are ignored on the way in.
    EXPECT_EQ(gaps_of(line), (Gaps{{30, 40}, {50, 70}}));
    // 40 to 45 starts before the last gap's end at 70 and is dropped, 70 to 75 touches that end
    // and extends the gap to 75, and 90 to 200 is cut to 90 to 100.
    line.add_gaps({{40, 45}, {70, 75}, {90, 200}});
    EXPECT_EQ(gaps_of(line), (Gaps{{30, 40}, {50, 75}, {90, 100}}));
    // The last gap reaches the end of the line, so no empty piece from 100 to 100 follows it.
    EXPECT_EQ(line.inq_segment_specs(), (Gaps{{0, 30}, {40, 50}, {75, 90}}));
}

TEST(ConstraintLinePatch, EndMovesCarryGaps)
{
    {
        ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {{40, 60}});
        // Gaps keep their place in the picture. Moving the start back by 20 makes the line longer
        // in front of them, so 40 to 60 becomes 60 to 80.
        line.set_start(VPoint2D(-20, 0), false);
        EXPECT_EQ(gaps_of(line), (Gaps{{60, 80}}));
    }
    {
        ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {{0, 10}});
        // With true, a gap that touches the start stays attached to it: instead of shifting to 20
        // to 30 it stretches to 0 to 30.
        line.set_start(VPoint2D(-20, 0), true);
        EXPECT_EQ(gaps_of(line), (Gaps{{0, 30}}));
    }
    {
        ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {{0, 10}, {85, 95}});
        // The start moves forward by 30, so 0 to 10 falls at -30 to -20 and disappears, while 85
        // to 95 becomes 55 to 65 on the remaining length of 70.
        line.set_start(VPoint2D(30, 0), false);
        EXPECT_EQ(gaps_of(line), (Gaps{{55, 65}}));
        expect_gap_invariants(line);
    }
    {
        ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {{40, 60}});
        // Moving the end leaves distances from the start alone, so the gap is just cut at the new
        // length of 50.
        line.set_end(VPoint2D(50, 0), true);
        EXPECT_EQ(gaps_of(line), (Gaps{{40, 50}}));
        // The gap now starts at 40, past the new length of 30, so it is removed and one solid
        // piece is left.
        line.set_end(VPoint2D(30, 0), false);
        EXPECT_EQ(gaps_of(line), Gaps{});
        EXPECT_EQ(line.inq_line_segment_contour_count(), 1);
    }
    // The gap touches the end at 100. When anchored it follows the end to 120; otherwise it stays
    // 90 to 100 and a solid piece from 100 to 120 appears.
    for (bool anchored : {true, false}) {
        ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 10.0, {{90, 100}});
        line.set_end(VPoint2D(120, 0), anchored);
        EXPECT_EQ(gaps_of(line), anchored ? (Gaps{{90, 120}}) : (Gaps{{90, 100}}));
    }
    {
        // A line whose ends coincide has length 0, so there is no room for a gap, a solid piece or
        // an outline.
        ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(0, 0), 4.0, {{1, 2}});
        EXPECT_EQ(line.inq_gap_count(), 0);
        EXPECT_EQ(line.inq_line_segment_contour_count(), 0);
        EXPECT_TRUE(line.inq_segment_specs().empty());
    }
}

TEST(ConstraintLinePatch, ChangesNotifyAfterRebuild)
{
    std::vector<std::string> log;
    ConstraintLinePatch line(VPoint2D(10, 10), VPoint2D(60, 10), 6.0, {});
    // Reads one mask pixel during the callback. Row 17 is outside the first band, y 7 to 13, and
    // inside the band of width 16, y 2 to 18, so 255 means the mask was rebuilt before the notice.
    struct MaskReader : ConstraintPatchChangeListener {
        std::vector<unsigned char> seen;
        void patch_changed(ConstraintPatchBase* p) override { seen.push_back(p->inq_region().inq(17, 30, 0)); }
    } reader;
    Recorder a(&log, "a"), b(&log, "b");
    line.add_patch_change_listener(&reader);
    line.add_patch_change_listener(&a);
    line.add_patch_change_listener(&b);

    // Setting the width or an end to the value it already has must tell nobody, so the log is
    // still empty after all three calls.
    line.set_width(6.0);
    line.set_start(VPoint2D(10, 10), true);
    line.set_end(VPoint2D(60, 10), true);
    EXPECT_TRUE(log.empty());
    line.set_width(16.0);
    ASSERT_EQ(reader.seen.size(), 1u);
    EXPECT_EQ(reader.seen[0], 255);
    EXPECT_EQ(log, (std::vector<std::string>{"a:changed", "b:changed"}));
    // A NaN width is still announced: the two recorders add one entry each and the log grows from
    // 2 to 4.
    line.set_width(std::nan(""));
    EXPECT_EQ(log.size(), 4u);
    // add_gap sends no notice, so code that edits gaps this way has to tell the listeners itself
    // if they need to know.
    line.add_gap(5, 10, true);
    EXPECT_EQ(log.size(), 4u);

    ConstraintLinePatch other(VPoint2D(0, 0), VPoint2D(30, 40), 2.0, {{50, 40}});
    // Updating a line from itself is no change and stays silent.
    line.update(&line);
    EXPECT_EQ(log.size(), 4u);
    // Taking over both ends, the width and the gaps gives one notice per listener, not one for
    // each value: 4 + 2 = 6.
    line.update(&other);
    EXPECT_EQ(log.size(), 6u);
    EXPECT_TRUE(line == other);
    EXPECT_FALSE(line != other);
    std::unique_ptr<ConstraintLinePatch> copy(line.create_copy());
    EXPECT_TRUE(*copy == line);
    // The copy equals the line but starts without listeners, so editing it disturbs nobody who
    // watches the original.
    EXPECT_TRUE(copy->inq_patch_change_listeners().empty());
    copy->add_gap(1, 2, true);
    // Gaps take part in the comparison: one added gap is enough to make the lines differ.
    EXPECT_TRUE(*copy != line);
}

TEST(ConstraintLinePatch, SplitGivesGapFreePieces)
{
    ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(100, 0), 4.0, {{10, 20}, {30, 40}});
    line.set_selected(true);
    std::vector<ConstraintLinePatch*> pieces = line.split();
    ASSERT_EQ(pieces.size(), 3u);
    // Start and end x of the pieces that the gaps 10 to 20 and 30 to 40 leave, in order along the
    // line.
    const double ends[3][2] = {{0, 10}, {20, 30}, {40, 100}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pieces[i]->inq_start().x, ends[i][0], 1e-9);
        EXPECT_NEAR(pieces[i]->inq_end().x, ends[i][1], 1e-9);
        EXPECT_EQ(pieces[i]->inq_gap_count(), 0);
        EXPECT_EQ(pieces[i]->inq_width(), 4.0);
        // split doesn't carry the selection over, unlike create_copy, which is checked below.
        EXPECT_FALSE(pieces[i]->is_selected());
        // split hands the pieces over to the caller.
        delete pieces[i];
    }
    std::unique_ptr<ConstraintLinePatch> copy(line.create_copy());
    EXPECT_TRUE(copy->is_selected());
}

TEST(ConstraintBrushPatch, SplitGivesOnePatchPerPart)
{
    cv::Mat m = cv::Mat::zeros(60, 80, CV_8UC1);
    cv::circle(m, cv::Point(20, 20), 12, 255, cv::FILLED);
    cv::circle(m, cv::Point(20, 20), 5, 0, cv::FILLED);
    cv::rectangle(m, cv::Rect(50, 30, 20, 15), 255, cv::FILLED);
    m.at<unsigned char>(55, 5) = 255;
    ConstraintBrushPatch brush(mask_of(m));
    // The ring, the rectangle and the lone pixel give one outline each; the hole in the ring gives
    // none.
    ASSERT_EQ(brush.inq_contours().size(), 3u);
    std::vector<ConstraintBrushPatch*> pieces = brush.split();
    ASSERT_EQ(pieces.size(), 3u);
    cv::Mat disc = cv::Mat::zeros(60, 80, CV_8UC1);
    cv::circle(disc, cv::Point(20, 20), 12, 255, cv::FILLED);
    // The ring's piece is the filled disc, the rectangle keeps every pixel,
    // the lone pixel survives.
    EXPECT_EQ(count_set(pieces[0]->inq_region(), 60, 80), cv::countNonZero(disc));
    // Equal counts could hide a shifted shape, so the piece is also compared with the disc pixel
    // by pixel.
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 80; ++c)
            ASSERT_EQ(pieces[0]->inq_region().inq(r, c, 0) != 0, disc.at<unsigned char>(r, c) != 0) << r << " " << c;
    EXPECT_EQ(count_set(pieces[1]->inq_region(), 60, 80), 20 * 15);
    // The rectangle covers rows 30 to 44 and columns 50 to 69, so this is its last corner, the
    // first to go missing if the fill left out its far edges.
    EXPECT_EQ(pieces[1]->inq_region().inq(44, 69, 0), 255);
    EXPECT_EQ(count_set(pieces[2]->inq_region(), 60, 80), 1);
    for (ConstraintBrushPatch* p : pieces) {
        EXPECT_EQ(p->inq_contours().size(), 1u);
        delete p;
    }
}

TEST(ConstraintBrushPatch, RegionEditsRetraceThenNotify)
{
    cv::Mat a = cv::Mat::zeros(40, 40, CV_8UC1);
    cv::rectangle(a, cv::Rect(5, 5, 10, 10), 255, cv::FILLED);
    cv::Mat b = cv::Mat::zeros(40, 40, CV_8UC1);
    cv::rectangle(b, cv::Rect(25, 25, 8, 8), 255, cv::FILLED);
    ConstraintBrushPatch brush(mask_of(a));
    // Notes the number of outlines at the time of each notice, so an outline traced after the call
    // would show as a stale number.
    struct Counter : ConstraintPatchChangeListener {
        std::vector<size_t> outlines;
        void patch_changed(ConstraintPatchBase* p) override { outlines.push_back(p->inq_contours().size()); }
    } counter;
    brush.add_patch_change_listener(&counter);
    // The squares lie apart: adding the second gives 2 outlines, clearing the first leaves 1, and
    // setting both gives 2 again. Each edit sends one notice.
    brush.add_region(mask_of(b));
    brush.clear_region(mask_of(a));
    brush.set_region(mask_of(a + b));
    EXPECT_EQ(counter.outlines, (std::vector<size_t>{2, 1, 2}));
    // The square covers columns 5 to 14, so x = 10.7 falls in it and 15.2 in the first column
    // after it.
    EXPECT_TRUE(brush.region_contains(QPointF(10.7, 7.2)));
    EXPECT_FALSE(brush.region_contains(QPointF(15.2, 7.2)));
    EXPECT_FALSE(brush.region_contains(QPointF(-0.5, 7.2)));
    // NaN and 1e12 don't fit an int, and converting such a value is undefined in C++, so it must
    // be refused before it becomes a pixel index.
    EXPECT_FALSE(brush.region_contains(QPointF(std::nan(""), 7.2)));
    EXPECT_FALSE(brush.region_contains(QPointF(1e12, 7.2)));
    brush.set_selected(true);
    std::unique_ptr<ConstraintBrushPatch> copy(brush.create_copy());
    EXPECT_TRUE(copy->is_selected());
    EXPECT_EQ(copy->inq_region(), brush.inq_region());
    // The brush's box is that of the set pixels, not of the whole picture.
    EXPECT_EQ(copy->inq_bounding_box(), brush.inq_region().inq_roi_bounding_box());
}

TEST(ConstraintPatchBase, SelectionAndListenerOrder)
{
    std::vector<std::string> log;
    ConstraintLinePatch line(VPoint2D(0, 0), VPoint2D(10, 0), 2.0, {});
    Recorder a(&log, "a"), b(&log, "b"), c(&log, "c");
    line.add_patch_change_listener(&a);
    line.add_patch_change_listener(&b);
    // A listener may be registered twice, making the list a, b, a, c. Removing a once takes out
    // the first entry only and leaves b, a, c.
    line.add_patch_change_listener(&a);
    line.add_patch_change_listener(&c);
    line.remove_patch_change_listener(&a);
    line.remove_patch_change_listener(nullptr);
    line.set_selected(false);
    EXPECT_TRUE(log.empty());
    line.set_selected(true);
    // The second call changes nothing and is silent, so each listener appears once.
    line.set_selected(true);
    EXPECT_EQ(log, (std::vector<std::string>{"b:selected", "a:selected", "c:selected"}));
    log.clear();
    line.toggle_selected();
    line.toggle_selected();
    // Two toggles with three listeners make 6 entries and bring the selection back to where it
    // was.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_TRUE(line.is_selected());

    log.clear();
    // b removes itself during the first round, yet a and c behind it are still called: the list
    // may shrink while it is being walked without a listener being skipped. The second round goes
    // without b.
    b.leave_on_change = true;
    line.notify_patch_changed();
    line.notify_patch_changed();
    EXPECT_EQ(log, (std::vector<std::string>{"b:changed", "a:changed", "c:changed", "a:changed", "c:changed"}));
}

TEST(ConstraintPatchBase, OverlapsAgreeWithBoostIntersects)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0.0, 100.0), w(1.0, 12.0);
    int overlapping = 0, apart = 0;
    for (int k = 0; k < 300; ++k) {
        ConstraintLinePatch p(VPoint2D(pos(rng), pos(rng)), VPoint2D(pos(rng), pos(rng)), w(rng), {});
        ConstraintLinePatch q(VPoint2D(pos(rng), pos(rng)), VPoint2D(pos(rng), pos(rng)), w(rng), {});
        bool expected = false;
        // Two patches overlap as soon as any outline of one meets any outline of the other.
        for (const VContour& a : p.inq_contours())
            for (const VContour& b : q.inq_contours())
                expected |= boost::geometry::intersects(a.to_boost_polygon(), b.to_boost_polygon());
        EXPECT_EQ(p.overlaps(&q), expected) << k;
        // Asked the other way round as well, since the answer must not depend on which patch is
        // asked.
        EXPECT_EQ(q.overlaps(&p), expected) << k;
        (expected ? overlapping : apart)++;
    }
    // Makes sure the random lines gave a fair number of both outcomes; otherwise an overlaps with
    // a constant answer could nearly pass.
    EXPECT_GT(overlapping, 20);
    EXPECT_GT(apart, 20);

    // Covers y 20 to 80 and holds the inner band, y 48 to 52, completely. Their edges don't cross,
    // so a test for crossing edges alone would miss this overlap.
    ConstraintLinePatch big(VPoint2D(0, 50), VPoint2D(100, 50), 60.0, {});
    ConstraintLinePatch inner(VPoint2D(40, 50), VPoint2D(60, 50), 4.0, {});
    EXPECT_TRUE(big.overlaps(&inner));
    EXPECT_TRUE(inner.overlaps(&big));
    // Has length 0 and therefore no outline, so it overlaps nothing, not even itself.
    ConstraintLinePatch none(VPoint2D(5, 5), VPoint2D(5, 5), 4.0, {});
    EXPECT_FALSE(none.overlaps(&none));
    EXPECT_FALSE(big.overlaps(&none));
    // A null patch is allowed and counts as no overlap.
    EXPECT_FALSE(big.overlaps(static_cast<const ConstraintPatchBase*>(nullptr)));
}
