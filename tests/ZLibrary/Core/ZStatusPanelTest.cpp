#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Core/ZStatusPanelSubRange.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingPanel : public ZStatusPanel
{
public:
    bool inq_abort() override { return abort; }
    void show_progress(double f) override { shown.push_back(f); }
    bool abort = false;
    std::vector<double> shown;
};

}  // namespace

TEST(ZStatusPanel, BaseNeverAbortsAndIgnoresProgress)
{
    ZStatusPanel p;
    p.show_progress(0.5);
    EXPECT_FALSE(p.inq_abort());
}

TEST(ZStatusPanelSubRange, MapsIntoRangeAndForwardsAbort)
{
    RecordingPanel target;
    ZStatusPanelSubRange sub(&target, 0.8, 0.9);
    sub.show_progress(0.0);
    sub.show_progress(0.5);
    sub.show_progress(1.0);
    ASSERT_EQ(target.shown.size(), 3u);
    EXPECT_DOUBLE_EQ(target.shown[0], 0.8);
    EXPECT_DOUBLE_EQ(target.shown[1], 0.85);
    EXPECT_DOUBLE_EQ(target.shown[2], 0.9);
    EXPECT_FALSE(sub.inq_abort());
    target.abort = true;
    EXPECT_TRUE(sub.inq_abort());
}

TEST(ZStatusPanelSubRange, NoClamping)
{
    RecordingPanel target;
    ZStatusPanelSubRange sub(&target, 0.2, 0.4);
    sub.show_progress(2.0);
    sub.show_progress(-1.0);
    ASSERT_EQ(target.shown.size(), 2u);
    EXPECT_DOUBLE_EQ(target.shown[0], 0.6);
    EXPECT_DOUBLE_EQ(target.shown[1], 0.0);
}

TEST(ZStatusPanelSubRange, WithoutPanelNoAbortNoProgress)
{
    ZStatusPanelSubRange sub(nullptr, 0.0, 1.0);
    EXPECT_FALSE(sub.inq_abort());
    sub.show_progress(0.5);  // must not crash
    SUCCEED();
}

TEST(ZStatusPanelSubRange, RangeEditing)
{
    RecordingPanel target;
    ZStatusPanelSubRange sub(&target, 0.0, 0.25);
    sub.move_range(0.5);
    EXPECT_DOUBLE_EQ(sub.inq_minval(), 0.25);
    EXPECT_DOUBLE_EQ(sub.inq_maxval(), 0.5);
    sub.show_progress(0.5);
    EXPECT_DOUBLE_EQ(target.shown.back(), 0.375);
    sub.set_range(0.1, 0.3);
    sub.show_progress(0.5);
    EXPECT_DOUBLE_EQ(target.shown.back(), 0.2);
    sub.set_minval(0.5);
    sub.set_maxval(1.0);
    sub.show_progress(0.5);
    EXPECT_DOUBLE_EQ(target.shown.back(), 0.75);
}

TEST(ZStatusPanelSubRange, NestedSubRanges)
{
    RecordingPanel target;
    ZStatusPanelSubRange outer(&target, 0.5, 1.0);
    ZStatusPanelSubRange inner(&outer, 0.0, 0.5);
    inner.show_progress(1.0);
    EXPECT_DOUBLE_EQ(target.shown.back(), 0.75);
    target.abort = true;
    EXPECT_TRUE(inner.inq_abort());
}
