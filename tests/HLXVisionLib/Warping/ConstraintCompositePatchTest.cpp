// The composite patch: the union mask without the image's outer frame, the
// order of listener calls (composite listeners, then change listeners, the
// mask already rebuilt), ownership on removal, copies, and split into
// touching groups checked against boost::geometry::intersects of the
// pieces' outlines.
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatchListener.h"

#include <boost/geometry/algorithms/intersects.hpp>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

using namespace HLXVisionLib;

namespace {

// No row stride is passed on, so m must hold its rows without padding, as the freshly made and
// cloned matrices in these tests do. Rows go in before columns, the reverse of VRect's width and
// height.
VCharCompressedArray mask_of(const cv::Mat& m)
{
    const VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    return VCharCompressedArray(image);
}

// Hears both listener interfaces and writes into one events list, so the order between composite
// calls and change calls can be compared as a single sequence. The other fields keep what was true
// during a callback, which can't be read back once the edit has returned.
struct Log : ConstraintCompositePatchListener, ConstraintPatchChangeListener {
    std::vector<std::string> events;
    ConstraintCompositePatch* composite = nullptr;
    // Starts at -1 so that a removal that was not heard can't pass for a removal that left 0
    // lines.
    int line_count_when_removed = -1;
    bool line_alive_when_removed = false;
    unsigned char mask_when_changed = 0;
    // Row and column of the mask pixel that patch_changed reads. A test sets them before the edit
    // whose effect it wants to see.
    int probe_r = 0, probe_c = 0;
    void line_patch_added(ConstraintCompositePatch*, ConstraintLinePatch*) override { events.push_back("line+"); }
    void line_patch_removed(ConstraintCompositePatch* c, ConstraintLinePatch* line) override
    {
        events.push_back("line-");
        line_count_when_removed = c->inq_line_patch_count();
        // Reads through the pointer during the call, so the removed line must still exist here;
        // every line the tests remove has a positive width.
        line_alive_when_removed = line->inq_width() > 0;
    }
    void brush_patch_added(ConstraintCompositePatch*, ConstraintBrushPatch*) override { events.push_back("brush+"); }
    void brush_patch_removed(ConstraintCompositePatch*, ConstraintBrushPatch*) override { events.push_back("brush-"); }
    // Shares its name with the overload below, which has one parameter: this one reports a line or
    // brush inside the composite, the other the patch itself. Different event texts keep the two
    // apart.
    void patch_selected_changed(ConstraintCompositePatch*, ConstraintPatchBase*) override
    {
        events.push_back("sub-selected");
    }
    void patch_changed(ConstraintPatchBase* p) override
    {
        // The composite must pass itself as the sender. If a line's own notice were passed on with
        // the line as sender, the event would read "changed-other" and the comparisons would fail.
        events.push_back(p == composite ? "changed" : "changed-other");
        // Reads the mask from inside the callback, which shows whether it was rebuilt before the
        // listeners were told rather than some time later.
        mask_when_changed = p->inq_region().inq(probe_r, probe_c, 0);
    }
    void patch_selected_changed(ConstraintPatchBase*) override { events.push_back("selected"); }
};

// The same ends (to rounding) and width.
bool same_line(const ConstraintLinePatch& a, const ConstraintLinePatch& b)
{
    // The ends get a tolerance because the compared line may come from split, while the width must
    // match exactly. Gaps are not compared, so this fits lines without gaps.
    return a.inq_start().inq_is_close(b.inq_start(), 1e-9) && a.inq_end().inq_is_close(b.inq_end(), 1e-9)
           && a.inq_width() == b.inq_width();
}

// Counts pixels that are not 0, whatever their value. The comparison adds 1 or 0 for each pixel,
// so a mask value of 255 still counts once.
int count_set(const VCharCompressedArray& mask, int rows, int cols)
{
    int n = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            n += mask.inq(r, c, 0) != 0;
    return n;
}

}  // namespace

TEST(ConstraintCompositePatch, NewCompositeIsEmpty)
{
    // VRect takes width then height, while count_set and inq take row then column, hence 80, 100
    // further down.
    ConstraintCompositePatch composite(VRect(100, 80));
    EXPECT_TRUE(composite.is_empty());
    EXPECT_FALSE(composite.has_brush_patch());
    EXPECT_EQ(composite.inq_brush_patch(), nullptr);
    EXPECT_TRUE(composite.inq_contours().empty());
    EXPECT_EQ(count_set(composite.inq_region(), 80, 100), 0);
    // The mask spans the whole image even with nothing in it, while the patch's own bounding box
    // below is empty.
    EXPECT_EQ(composite.inq_region().inq_original_bounding_box(), VRect(100, 80));
    EXPECT_TRUE(composite.inq_bounding_box().inq_is_empty());
    EXPECT_TRUE(composite.split().empty());
    // With no lines even index 0 is past the end, so both this and the negative index must throw
    // instead of returning null.
    EXPECT_THROW(composite.inq_line_patch(0), std::out_of_range);
    EXPECT_THROW(composite.inq_line_patch(-1), std::out_of_range);
    // Lives on the stack and is not handed to the composite, so looking it up must give -1 and
    // leave its ownership alone.
    ConstraintLinePatch stranger(VPoint2D(0, 0), VPoint2D(1, 1), 1.0, {});
    EXPECT_EQ(composite.inq_line_patch_index(&stranger), -1);
    // Removing a brush that isn't there must do nothing.
    composite.remove_brush_patch();
    EXPECT_TRUE(composite.is_empty());
}

TEST(ConstraintCompositePatch, MaskNeverCoversTheOuterFrame)
{
    ConstraintCompositePatch composite(VRect(100, 80));
    composite.add_brushed_region(mask_of(cv::Mat(80, 100, CV_8UC1, cv::Scalar(255))));
    const VCharCompressedArray& m = composite.inq_region();
    // A frame one pixel wide is cleared on all four sides: 100 x 80 = 8000 pixels less 2 x 100 + 2
    // x 78 = 356 leaves 7644 = 98 x 78.
    EXPECT_EQ(count_set(m, 80, 100), 98 * 78);
    for (int c = 0; c < 100; ++c) {
        EXPECT_EQ(m.inq(0, c, 0), 0);
        EXPECT_EQ(m.inq(79, c, 0), 0);
    }
    for (int r = 0; r < 80; ++r) {
        EXPECT_EQ(m.inq(r, 0, 0), 0);
        EXPECT_EQ(m.inq(r, 99, 0), 0);
    }
    // The first pixel inside the frame stays set, so the cleared border is no wider than one
    // pixel.
    EXPECT_EQ(m.inq(1, 1, 0), 255);

    // A line running off the image is cut to it, its frame pixels cleared.
    composite.add_line_patch(new ConstraintLinePatch(VPoint2D(-20, 40), VPoint2D(130, 40), 6.0, {}));
    EXPECT_EQ(composite.inq_region().inq(40, 0, 0), 0);
    EXPECT_EQ(composite.inq_region().inq(40, 99, 0), 0);
    EXPECT_EQ(composite.inq_region().inq_original_bounding_box(), VRect(100, 80));
    // The line's band covers y 37 to 43, which the brush had already filled, so the count can
    // change only if the frame is filled or the interior damaged.
    EXPECT_EQ(count_set(composite.inq_region(), 80, 100), 98 * 78);
}

TEST(ConstraintCompositePatch, UnionOfBrushAndLines)
{
    cv::Mat blob = cv::Mat::zeros(60, 90, CV_8UC1);
    cv::circle(blob, cv::Point(20, 20), 8, 255, cv::FILLED);
    ConstraintCompositePatch composite(VRect(90, 60));
    composite.initialise_brush_patch(mask_of(blob));
    // The gap is given as distances from the start: 10 to 20 on a line starting at x = 50 is x 60
    // to 70. The composite takes the line over, and the test keeps the pointer just to look at it.
    auto* line = new ConstraintLinePatch(VPoint2D(50, 40), VPoint2D(80, 40), 4.0, {{10, 20}});
    composite.add_line_patch(line);
    EXPECT_FALSE(composite.is_empty());
    EXPECT_EQ(composite.inq_region().inq(20, 20, 0), 255);
    EXPECT_EQ(composite.inq_region().inq(40, 55, 0), 255);
    // x = 65 lies in the gap and x = 55 above in the first solid piece, so the gap must survive
    // into the union.
    EXPECT_EQ(composite.inq_region().inq(40, 65, 0), 0);
    EXPECT_EQ(composite.inq_region().inq(5, 60, 0), 0);
    // Brush outline first, then the line's two solid pieces.
    ASSERT_EQ(composite.inq_contours().size(), 3u);
    EXPECT_EQ(composite.inq_contours()[1], line->inq_line_segment_contour(0));
    const VRect box = composite.inq_bounding_box();
    // Each side of the box comes from whichever patch reaches furthest: the left from the brush,
    // the right from the line's end at 80, the bottom from 40 plus half the width of 4.
    EXPECT_DOUBLE_EQ(box.inq_min_x(), composite.inq_brush_patch()->inq_bounding_box().inq_min_x());
    EXPECT_NEAR(box.inq_max_x(), 80.0, 1e-6);
    EXPECT_NEAR(box.inq_max_y(), 42.0, 1e-6);
    EXPECT_EQ(composite.inq_line_patch_index(line), 0);

    auto* front = new ConstraintLinePatch(VPoint2D(5, 50), VPoint2D(30, 50), 2.0, {});
    // Inserting at 0 pushes the earlier line to index 1. The contours follow the line order, but
    // the brush outline stays ahead of them at index 0.
    composite.insert_line_patch(front, 0);
    EXPECT_EQ(composite.inq_line_patch(0), front);
    EXPECT_EQ(composite.inq_line_patch_index(line), 1);
    EXPECT_EQ(composite.inq_contours()[1], front->inq_line_segment_contour(0));
}

TEST(ConstraintCompositePatch, ListenersHearInOrderAfterRebuild)
{
    ConstraintCompositePatch composite(VRect(100, 80));
    Log log;
    log.composite = &composite;
    log.probe_r = 30;
    log.probe_c = 50;
    composite.add_composite_patch_listener(&log);
    composite.add_patch_change_listener(&log);

    // Width 2 covers y 29 to 31, so the probe at row 30, column 50 is set as soon as the mask
    // holds the line.
    auto* line = new ConstraintLinePatch(VPoint2D(10, 30), VPoint2D(90, 30), 2.0, {});
    composite.add_line_patch(line);
    EXPECT_EQ(log.events, (std::vector<std::string>{"line+", "changed"}));
    EXPECT_EQ(log.mask_when_changed, 255);

    log.events.clear();
    // Row 36 is outside the band of width 2 but inside that of width 14, which covers y 23 to 37.
    // It reads 255 only if the mask was rebuilt before the call.
    log.probe_r = 36;
    line->set_width(14.0);
    // Editing a line directly gives one "changed" from the composite and no add or remove event.
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(log.mask_when_changed, 255);

    log.events.clear();
    line->set_selected(true);
    // A line's selection reaches the composite listeners alone; the composite's own selection
    // stays off and its change listeners hear nothing.
    EXPECT_EQ(log.events, (std::vector<std::string>{"sub-selected"}));
    EXPECT_FALSE(composite.is_selected());
    composite.deselect_subpatches();
    EXPECT_FALSE(line->is_selected());

    log.events.clear();
    cv::Mat blob = cv::Mat::zeros(80, 100, CV_8UC1);
    cv::circle(blob, cv::Point(20, 60), 6, 255, cv::FILLED);
    // The first call creates the brush and so gives "brush+" and "changed". The next two find it
    // there and give just "changed", even though the same blob alters no pixel.
    composite.add_brushed_region(mask_of(blob));
    composite.add_brushed_region(mask_of(blob));
    composite.set_brushed_region(mask_of(blob));
    EXPECT_EQ(log.events, (std::vector<std::string>{"brush+", "changed", "changed", "changed"}));

    log.events.clear();
    composite.remove_line_patch(0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"line-", "changed"}));
    // During line_patch_removed the line had already left the list but had not been destroyed.
    // After remove_line_patch returns, the test no longer touches the pointer.
    EXPECT_EQ(log.line_count_when_removed, 0);
    EXPECT_TRUE(log.line_alive_when_removed);
    EXPECT_EQ(composite.inq_line_patch_count(), 0);
    // The blob around (20, 60) has radius 6 and does not reach this pixel, so only the removed
    // line could have kept it set.
    EXPECT_EQ(composite.inq_region().inq(30, 50, 0), 0);

    log.events.clear();
    composite.remove_brush_patch();
    EXPECT_EQ(log.events, (std::vector<std::string>{"brush-", "changed"}));
    EXPECT_TRUE(composite.is_empty());

    composite.remove_composite_patch_listener(&log);
    // A second removal of the same listener must be harmless.
    composite.remove_composite_patch_listener(&log);
    log.events.clear();
    composite.add_line_patch(new ConstraintLinePatch(VPoint2D(10, 30), VPoint2D(90, 30), 2.0, {}));
    // The log is still registered as a change listener, so "line+" is missing but "changed"
    // arrives: the two registrations are separate.
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed"}));
}

TEST(ConstraintCompositePatch, CopyKeepsPatchesNotListeners)
{
    ConstraintCompositePatch composite(VRect(100, 80));
    cv::Mat blob = cv::Mat::zeros(80, 100, CV_8UC1);
    cv::circle(blob, cv::Point(30, 30), 9, 255, cv::FILLED);
    composite.initialise_brush_patch(mask_of(blob));
    auto* line = new ConstraintLinePatch(VPoint2D(10, 60), VPoint2D(90, 60), 3.0, {{20, 30}});
    composite.add_line_patch(line);
    line->set_selected(true);
    composite.set_selected(true);
    Log log;
    // Registered on the original before copying, so a copy that took listeners along or notified
    // them would leave events in the log.
    composite.add_composite_patch_listener(&log);
    composite.add_patch_change_listener(&log);

    std::unique_ptr<ConstraintCompositePatch> copy(composite.create_copy());
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(copy->is_selected());
    EXPECT_EQ(copy->inq_region(), composite.inq_region());
    ASSERT_EQ(copy->inq_line_patch_count(), 1);
    // The copy must own a line of its own, a different object with an equal value, or both
    // composites would hold the same pointer.
    EXPECT_NE(copy->inq_line_patch(0), line);
    EXPECT_TRUE(*copy->inq_line_patch(0) == *line);
    EXPECT_TRUE(copy->inq_line_patch(0)->is_selected());
    EXPECT_NE(copy->inq_brush_patch(), composite.inq_brush_patch());
    // Widening the copied line must reach neither the original's listeners nor the original line,
    // whose width stays 3.
    copy->inq_line_patch(0)->set_width(9.0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(line->inq_width(), 3.0);
}

TEST(ConstraintCompositePatch, SplitIntoTouchingGroups)
{
    const VRect image(200, 120);
    cv::Mat blob = cv::Mat::zeros(120, 200, CV_8UC1);
    cv::circle(blob, cv::Point(40, 40), 15, 255, cv::FILLED);
    {
        ConstraintCompositePatch composite(image);
        composite.initialise_brush_patch(mask_of(blob));
        // The blob spans x 25 to 55 around y = 40 and the line runs through it, so brush and line
        // form one group.
        composite.add_line_patch(new ConstraintLinePatch(VPoint2D(20, 40), VPoint2D(150, 40), 4.0, {}));
        std::vector<ConstraintCompositePatch*> parts = composite.split();
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_TRUE(parts[0]->has_brush_patch());
        EXPECT_EQ(parts[0]->inq_line_patch_count(), 1);
        // The caller owns the composites that split returns, and deleting one frees the patches
        // inside it.
        delete parts[0];
    }
    {
        ConstraintCompositePatch composite(image);
        composite.initialise_brush_patch(mask_of(blob));
        // At y = 100 the line is far below the blob, which ends at y = 55, so there are two
        // groups, the one with the brush first.
        composite.add_line_patch(new ConstraintLinePatch(VPoint2D(100, 100), VPoint2D(150, 100), 4.0, {}));
        composite.inq_line_patch(0)->set_selected(true);
        std::vector<ConstraintCompositePatch*> parts = composite.split();
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_TRUE(parts[0]->has_brush_patch());
        EXPECT_EQ(parts[0]->inq_line_patch_count(), 0);
        EXPECT_FALSE(parts[1]->has_brush_patch());
        ASSERT_EQ(parts[1]->inq_line_patch_count(), 1);
        // The line was selected before the split, but selection isn't carried into the parts. The
        // original composite keeps its line, as the count below shows.
        EXPECT_FALSE(parts[1]->inq_line_patch(0)->is_selected());
        EXPECT_EQ(composite.inq_line_patch_count(), 1);
        for (auto* p : parts)
            delete p;
    }
    {
        // A gap separates two blobs, each crossed by one solid part.
        cv::Mat two = blob.clone();
        cv::circle(two, cv::Point(140, 40), 15, 255, cv::FILLED);
        ConstraintCompositePatch composite(image);
        composite.initialise_brush_patch(mask_of(two));
        // The gap from 45 to 95 is x 65 to 115. The solid pieces 20 to 65 and 115 to 160 each
        // cross one blob, at x 25 to 55 and 125 to 155.
        composite.add_line_patch(new ConstraintLinePatch(VPoint2D(20, 40), VPoint2D(160, 40), 4.0, {{45, 95}}));
        std::vector<ConstraintCompositePatch*> parts = composite.split();
        ASSERT_EQ(parts.size(), 2u);
        for (auto* p : parts) {
            EXPECT_TRUE(p->has_brush_patch());
            ASSERT_EQ(p->inq_line_patch_count(), 1);
            // Each solid piece becomes a line of its own, so the gap turns into the space between
            // two lines and neither part records one.
            EXPECT_EQ(p->inq_line_patch(0)->inq_gap_count(), 0);
            EXPECT_EQ(p->inq_brush_patch()->inq_contours().size(), 1u);
        }
        EXPECT_NEAR(parts[0]->inq_line_patch(0)->inq_end().x, 65.0, 1e-9);
        EXPECT_NEAR(parts[1]->inq_line_patch(0)->inq_start().x, 115.0, 1e-9);
        for (auto* p : parts)
            delete p;
    }
    {
        // Three lines that all touch: one composite, each line once.
        ConstraintCompositePatch composite(image);
        // All three lines pass through (55, 55), so every pair touches and a grouping that walks
        // the pairs could easily add a line twice.
        composite.add_line_patch(new ConstraintLinePatch(VPoint2D(10, 10), VPoint2D(100, 100), 4.0, {}));
        composite.add_line_patch(new ConstraintLinePatch(VPoint2D(10, 100), VPoint2D(100, 10), 4.0, {}));
        composite.add_line_patch(new ConstraintLinePatch(VPoint2D(10, 55), VPoint2D(100, 55), 4.0, {}));
        std::vector<ConstraintCompositePatch*> parts = composite.split();
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0]->inq_line_patch_count(), 3);
        std::set<double> starts;
        for (int i = 0; i < 3; ++i)
            starts.insert(parts[0]->inq_line_patch(i)->inq_start().y);
        // The starts have y 10, 100 and 55. Three different values among three lines mean that
        // none was repeated or lost.
        EXPECT_EQ(starts.size(), 3u);
        delete parts[0];
    }
}

TEST(ConstraintCompositePatch, SplitGroupsAreComponentsOfBoostIntersects)
{
    // A fixed seed makes a failing trial come back on the next run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0.0, 190.0), w(2.0, 8.0);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        ConstraintCompositePatch composite(VRect(200, 200));
        const int n = 6;
        for (int k = 0; k < n; ++k) {
            const VPoint2D a(pos(rng), pos(rng));
            // pos / 5 - 19 lies between -19 and 19, which keeps the lines short so that groups can
            // stay apart.
            const VPoint2D b(a.x + pos(rng) / 5 - 19, a.y + pos(rng) / 5 - 19);
            // Without gaps each line has a single outline, so contour 0 further down stands for
            // the whole line.
            composite.add_line_patch(new ConstraintLinePatch(a, b, w(rng), {}));
        }
        // Components of the graph of intersecting outlines, by union-find.
        std::vector<int> parent(n);
        for (int i = 0; i < n; ++i)
            parent[i] = i;
        // Follows parents up to the root and stores the root on the way back, which shortens later
        // lookups. It is a std::function because a lambda held in an auto variable can't name
        // itself.
        std::function<int(int)> find = [&](int i) { return parent[i] == i ? i : parent[i] = find(parent[i]); };
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (boost::geometry::intersects(composite.inq_line_patch(i)->inq_line_segment_contour(0).to_boost_polygon(),
                                                composite.inq_line_patch(j)->inq_line_segment_contour(0).to_boost_polygon()))
                    parent[find(i)] = find(j);
        // One root for each expected group. If only 0 and 2, and 2 and 5, touch, then parent[0] =
        // 2 and parent[2] = 5, the roots are 1, 3, 4 and 5, and split must give four parts.
        std::set<int> roots;
        for (int i = 0; i < n; ++i)
            roots.insert(find(i));
        std::vector<ConstraintCompositePatch*> parts = composite.split();
        ASSERT_EQ(parts.size(), roots.size());
        int total = 0;
        int previous_first = -1;
        for (ConstraintCompositePatch* part : parts) {
            // split returns new line objects, so each one is traced back to its index in the
            // original by geometry, not by pointer.
            std::set<int> members;
            for (int i = 0; i < part->inq_line_patch_count(); ++i)
                for (int k = 0; k < n; ++k)
                    if (same_line(*part->inq_line_patch(i), *composite.inq_line_patch(k)))
                        members.insert(k);
            // Equal sizes mean that every line of the part matched an original and no original
            // appears twice.
            ASSERT_EQ(static_cast<int>(members.size()), part->inq_line_patch_count());
            std::set<int> member_roots;
            for (int k : members)
                member_roots.insert(find(k));
            EXPECT_EQ(member_roots.size(), 1u);
            int component_size = 0;
            for (int k = 0; k < n; ++k)
                component_size += find(k) == *member_roots.begin();
            // One root among the members shows that the part mixes no groups; this count shows
            // that it holds its whole group.
            EXPECT_EQ(component_size, static_cast<int>(members.size()));
            // Parts come in the order of their lowest original index, which is the first element
            // of the sorted set. With the groups {0, 2, 5}, {1}, {3} and {4} the sequence is 0, 1,
            // 3, 4.
            EXPECT_LT(previous_first, *members.begin());
            previous_first = *members.begin();
            total += part->inq_line_patch_count();
            delete part;
        }
        EXPECT_EQ(total, n);
    }
}
