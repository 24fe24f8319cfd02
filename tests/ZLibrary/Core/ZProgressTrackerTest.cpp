/*
 * Checks progress trackers that nest per thread and map their own 0 to 1 range into the current
 * step of their parent. A tracker holds a step from start to milestone: relative progress is
 * interpolated inside it, and updating the milestone reports the finished step and opens the next.
 * Reports travel from the innermost tracker outwards, reaching listeners by a throwing or a
 * nothrow path, and destructors use the latter. Trackers must be destroyed in reverse order of
 * construction, since each thread keeps a stack of them. The stepper builds on this with equal
 * steps.
 */
#include "ZLibrary/Core/ZProgressTracker.h"
#include "ZLibrary/Core/ZProgressTrackerStepper.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "tests/ZLibrary/Core/WarnSinkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class RecordingListener : public ZProgressTracker::IProgressListener
{
public:
    void on_progress(double p) override
    {
        // Stored before the throw, so the report that throws is counted too: with throw_at = 2 the
        // vector holds two values when the exception leaves.
        values.push_back(p);
        if (throw_at >= 0 && static_cast<int>(values.size()) == throw_at)
            throw std::runtime_error("stop");
    }
    void on_progress_nothrow(double p) noexcept override { nothrow_values.push_back(p); }

    // All reports in order, whichever path they took.
    std::vector<double> values;
    // Reports from the nothrow path are kept apart from values, so a test can tell which path was
    // used.
    std::vector<double> nothrow_values;
    // Counts reports from 1; a negative value turns throwing off.
    int throw_at = -1;
};

using kycoretest::SinkGuard;
using kycoretest::WarnSink;

}  // namespace

TEST(ZProgressTracker, OutermostReportsZeroThenLastMilestoneThenOne)
{
    RecordingListener l;
    {
        // Construction reports 0.0 by the throwing path. Destruction reports the open milestone
        // 0.5 and then 1.0 by the nothrow path.
        ZProgressTracker t(0.5, &l);
        EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 1);
        EXPECT_EQ(t.inq_parent(), nullptr);
    }
    ASSERT_EQ(l.values.size(), 1u);
    EXPECT_DOUBLE_EQ(l.values[0], 0.0);
    ASSERT_EQ(l.nothrow_values.size(), 2u);
    EXPECT_DOUBLE_EQ(l.nothrow_values[0], 0.5);
    EXPECT_DOUBLE_EQ(l.nothrow_values[1], 1.0);
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 0);
}

TEST(ZProgressTracker, OutermostAtOneReportsOnlyCompletion)
{
    RecordingListener l;
    {
        // The last milestone is already 1.0, so the destructor must not report completion twice.
        ZProgressTracker t(1.0, &l);
    }
    ASSERT_EQ(l.nothrow_values.size(), 1u);
    EXPECT_DOUBLE_EQ(l.nothrow_values[0], 1.0);
}

TEST(ZProgressTracker, MilestonesAndRelativeProgress)
{
    RecordingListener l;
    ZProgressTracker t(0.25, &l);
    // The first step runs from 0 to 0.25, so half of it is 0.125.
    t.emitRelativeProgress(0.5);
    // Reports the milestone just reached, 0.25, not the new one. The step then runs from 0.25 to
    // 0.75, and half of it is 0.25 + 0.5 * 0.5 = 0.5.
    t.update_milestone_internal(0.75);
    t.emitRelativeProgress(0.5);
    t.emitRelativeProgress_nothrow(1.0);
    const std::vector<double> expected = {0.0, 0.125, 0.25, 0.5};
    ASSERT_EQ(l.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(l.values[i], expected[i]) << i;
    ASSERT_EQ(l.nothrow_values.size(), 1u);
    EXPECT_DOUBLE_EQ(l.nothrow_values[0], 0.75);
    EXPECT_DOUBLE_EQ(t.inq_start(), 0.25);
    EXPECT_DOUBLE_EQ(t.inq_milestone(), 0.75);
}

TEST(ZProgressTracker, CalculateRelativeProgressRules)
{
    ZProgressTracker t(0.8);
    EXPECT_DOUBLE_EQ(t.calculate_relative_progress(0.5), 0.4);
    EXPECT_DOUBLE_EQ(t.calculate_relative_progress(0.0), 0.0);
    // Backwards: every report of the step equals the milestone.
    t.update_milestone_internal(0.3);
    // The step now starts at 0.8 and ends at 0.3. Interpolating would give falling values, so the
    // fraction is ignored.
    EXPECT_DOUBLE_EQ(t.calculate_relative_progress(0.0), 0.3);
    EXPECT_DOUBLE_EQ(t.calculate_relative_progress(0.9), 0.3);
    // Not a number: the milestone.
    t.alter_current_milestone(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(t.calculate_relative_progress(0.5)));
    t.alter_current_milestone(0.9);
    // Altering the milestone moves the end of the step and leaves its start alone: 0.8 + 0.5 * 0.1
    // = 0.85.
    EXPECT_DOUBLE_EQ(t.calculate_relative_progress(0.5), 0.85);  // start is still 0.8
}

TEST(ZProgressTracker, BackwardsMilestoneReportsMilestone)
{
    RecordingListener l;
    ZProgressTracker t(0.6, &l);
    // A forward update would report the old milestone 0.6. Going backwards it reports the new,
    // lower one, so later reports do not fall below it.
    t.update_milestone_internal(0.4);
    t.emitRelativeProgress(0.5);
    ASSERT_EQ(l.values.size(), 3u);
    EXPECT_DOUBLE_EQ(l.values[1], 0.4);
    EXPECT_DOUBLE_EQ(l.values[2], 0.4);
}

TEST(ZProgressTracker, AlterMilestoneDoesNotReport)
{
    RecordingListener l;
    ZProgressTracker t(0.5, &l);
    t.alter_current_milestone(0.9);
    EXPECT_EQ(l.values.size(), 1u);
    EXPECT_DOUBLE_EQ(t.inq_milestone(), 0.9);
    // The start is still 0, so half of the altered step is 0.5 * 0.9 = 0.45.
    t.emitRelativeProgress(0.5);
    EXPECT_DOUBLE_EQ(l.values.back(), 0.45);
}

TEST(ZProgressTracker, NestedTrackerMapsIntoParentStep)
{
    RecordingListener outer;
    RecordingListener inner;
    ZProgressTracker parent(0.2, &outer);
    parent.update_milestone_internal(0.6);  // step 0.2 .. 0.6
    outer.values.clear();
    {
        ZProgressTracker child(0.5, &inner);
        EXPECT_EQ(child.inq_parent(), &parent);
        EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 2);
        // Nothing goes to the parent at construction.
        EXPECT_TRUE(outer.values.empty());
        ASSERT_EQ(inner.values.size(), 1u);
        // The child finishes its step at 0.5, which lies halfway through the parent's step: 0.2 +
        // 0.5 * 0.4 = 0.4.
        child.update_milestone_internal(1.0);
        ASSERT_EQ(outer.values.size(), 1u);
        EXPECT_DOUBLE_EQ(outer.values[0], 0.4);
        // The child's listener hears its own terms.
        EXPECT_DOUBLE_EQ(inner.values.back(), 0.5);
        // In the child's terms this is 0.5 + 0.5 * 0.5 = 0.75; in the parent's it is 0.2 + 0.75 *
        // 0.4 = 0.5.
        child.emitRelativeProgress(0.5);
        EXPECT_DOUBLE_EQ(inner.values.back(), 0.75);
        EXPECT_DOUBLE_EQ(outer.values.back(), 0.5);
    }
    // The nested tracker ended at 1.0 and reports nothing more.
    EXPECT_EQ(outer.values.size(), 2u);
    EXPECT_TRUE(outer.nothrow_values.empty());
    EXPECT_TRUE(inner.nothrow_values.empty());
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 1);
}

TEST(ZProgressTracker, NestedTrackerEndingEarlyReportsLastMilestoneOnly)
{
    RecordingListener outer;
    ZProgressTracker parent(1.0, &outer);
    {
        // Completion at 1.0 is added by the outermost tracker alone. A nested one that ends early
        // reports its last milestone and leaves the rest to its parent.
        ZProgressTracker child(0.5);
    }
    // Child at 0.5: one nothrow report of 0.5 mapped into 0 .. 1, no 1.0.
    ASSERT_EQ(outer.nothrow_values.size(), 1u);
    EXPECT_DOUBLE_EQ(outer.nothrow_values[0], 0.5);
}

TEST(ZProgressTracker, ThreeLevelsChainToOutermost)
{
    RecordingListener top;
    ZProgressTracker a(0.5, &top);  // step 0 .. 0.5
    ZProgressTracker b(0.5);        // step 0 .. 0.5 of a's step
    ZProgressTracker c(1.0);
    // Each level scales the value on its way out: 0.5 in c, 0.25 in b, 0.125 in a.
    c.emitRelativeProgress(0.5);
    EXPECT_DOUBLE_EQ(top.values.back(), 0.125);
}

TEST(ZProgressTracker, ThrowingListenerPassesThroughUpdate)
{
    RecordingListener l;
    // The first report is the 0.0 from construction, so the second one, made by the milestone
    // update, throws.
    l.throw_at = 2;
    bool caught = false;
    try {
        ZProgressTracker t(0.5, &l);
        // The new milestone must be stored even though the listener throws, because the destructor
        // then reports 0.7 and not 0.5.
        t.update_milestone_internal(0.7);
        FAIL() << "expected the listener's exception";
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 0);
    // The unwinding destructor used the nothrow path: 0.7, then 1.0.
    ASSERT_EQ(l.nothrow_values.size(), 2u);
    EXPECT_DOUBLE_EQ(l.nothrow_values[0], 0.7);
    EXPECT_DOUBLE_EQ(l.nothrow_values[1], 1.0);
}

TEST(ZProgressTracker, ThrowingListenerAtConstructionLeavesNoStack)
{
    RecordingListener l;
    l.throw_at = 1;
    // C++ does not run the destructor of an object whose constructor threw, so the constructor
    // itself has to take the tracker off the thread's stack.
    EXPECT_THROW({ ZProgressTracker t(0.5, &l); }, std::runtime_error);
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 0);
    // A later tracker is outermost again.
    ZProgressTracker t2(0.5);
    EXPECT_EQ(t2.inq_parent(), nullptr);
}

TEST(ZProgressTracker, ThrowingNestedListenerAtConstructionKeepsParent)
{
    RecordingListener l;
    l.throw_at = 1;
    ZProgressTracker parent(0.5);
    // The failed tracker was nested, so cleaning up must remove that entry alone and leave parent
    // on top for the next child.
    EXPECT_THROW({ ZProgressTracker t(0.5, &l); }, std::runtime_error);
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 1);
    ZProgressTracker child(0.5);
    EXPECT_EQ(child.inq_parent(), &parent);
}

TEST(ZProgressTracker, TrackersArePerThread)
{
    RecordingListener main_listener;
    ZProgressTracker outer(0.5, &main_listener);
    RecordingListener worker_listener;
    // Starts out non-null, so the null seen later must have been written by the worker.
    ZProgressTracker* seen_parent = &outer;
    int depth_inside = -1;
    int depth_after = -1;
    std::thread worker([&] {
        {
            ZProgressTracker t(0.5, &worker_listener);
            seen_parent = t.inq_parent();
            depth_inside = ZProgressTracker::inq_thread_depth();
            t.update_milestone_internal(1.0);
        }
        depth_after = ZProgressTracker::inq_thread_depth();
    });
    // The captured variables are read after the join, when the worker can no longer write to them.
    worker.join();
    EXPECT_EQ(seen_parent, nullptr);
    EXPECT_EQ(depth_inside, 1);
    EXPECT_EQ(depth_after, 0);
    // The main thread's tracker heard nothing of the worker.
    EXPECT_EQ(main_listener.values.size(), 1u);
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 1);
    ASSERT_FALSE(worker_listener.nothrow_values.empty());
    EXPECT_DOUBLE_EQ(worker_listener.nothrow_values.back(), 1.0);
}

TEST(ZProgressTracker, OutOfOrderDestructionIsReportedAndLeavesNoDanglingEntry)
{
    WarnSink sink;
    SinkGuard guard(&sink);
    // Raw storage with placement new lets the test choose the order of destruction; plain locals
    // would be destroyed in reverse order.
    alignas(ZProgressTracker) unsigned char a_mem[sizeof(ZProgressTracker)];
    alignas(ZProgressTracker) unsigned char b_mem[sizeof(ZProgressTracker)];
    auto* a = ::new (a_mem) ZProgressTracker(0.5);
    auto* b = ::new (b_mem) ZProgressTracker(0.5);
    EXPECT_EQ(b->inq_parent(), a);
    // b still has a as its parent. The destructor has to warn, take a out of the middle of the
    // stack and link b to a's own parent.
    a->~ZProgressTracker();  // wrong order
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(sink.last_file, "ZProgressTracker");
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 1);
    // b now reports to a's parent (none) instead of the dead a.
    EXPECT_EQ(b->inq_parent(), nullptr);
    {
        // A new tracker must still find b on top of the stack after the repair.
        ZProgressTracker c(0.5);
        EXPECT_EQ(c.inq_parent(), b);
    }
    // The byte arrays do not destroy the tracker placed in them, so this call is needed to empty
    // the stack.
    b->~ZProgressTracker();
    EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 0);
}

TEST(ZProgressTrackerStepper, FourStepsReportQuartersToParent)
{
    RecordingListener outer;
    ZProgressTracker parent(1.0, &outer);
    // Drops the 0.0 reported at the parent's construction, leaving just what the stepper causes.
    outer.values.clear();
    {
        // The first step() starts the first quarter; the next three each finish one, giving 0.25,
        // 0.5 and 0.75. By then the milestone is 1.0, so destruction reports nothing more.
        ZProgressTrackerStepper s(4);
        EXPECT_DOUBLE_EQ(s.inq_milestone(), 0.25);
        for (int i = 0; i < 4; ++i)
            s.step();
        EXPECT_EQ(s.inq_steps_taken(), 4);
        s.step();  // beyond the last step: nothing
        EXPECT_EQ(s.inq_steps_taken(), 4);
    }
    const std::vector<double> expected = {0.25, 0.5, 0.75};
    ASSERT_EQ(outer.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(outer.values[i], expected[i]);
    EXPECT_TRUE(outer.nothrow_values.empty());
}

TEST(ZProgressTrackerStepper, FirstStepOnlyStarts)
{
    RecordingListener outer;
    ZProgressTracker parent(1.0, &outer);
    outer.values.clear();
    ZProgressTrackerStepper s(3);
    s.step();
    EXPECT_TRUE(outer.values.empty());
    // The second call finishes the first of three steps and is the first to report, at one third.
    s.step();
    ASSERT_EQ(outer.values.size(), 1u);
    EXPECT_NEAR(outer.values[0], 1.0 / 3.0, 1e-15);
}

TEST(ZProgressTrackerStepper, StepperInsideParentStep)
{
    RecordingListener outer;
    ZProgressTracker parent(0.5, &outer);
    parent.update_milestone_internal(1.0);  // step 0.5 .. 1
    outer.values.clear();
    ZProgressTrackerStepper s(2);
    s.step();
    // Finishes the first half of the stepper, which the parent maps to 0.5 + 0.5 * 0.5 = 0.75.
    s.step();
    ASSERT_EQ(outer.values.size(), 1u);
    EXPECT_DOUBLE_EQ(outer.values[0], 0.75);
}

TEST(ZProgressTrackerStepper, NoStepsIsReportedAndNeutral)
{
    for (int n : {0, -3}) {
        WarnSink sink;
        SinkGuard guard(&sink);
        RecordingListener outer;
        {
            ZProgressTracker parent(1.0, &outer);
            outer.values.clear();
            {
                // A count of zero or less gives no usable step width. The stepper warns once,
                // takes 1.0 as its milestone and ignores step(), so the parent hears nothing from
                // it.
                ZProgressTrackerStepper s(n);
                EXPECT_EQ(sink.count, 1) << n;
                EXPECT_EQ(sink.last_file, "ZProgressTrackerStepper");
                EXPECT_DOUBLE_EQ(s.inq_milestone(), 1.0);
                s.step();
                s.step();
                EXPECT_EQ(s.inq_steps_taken(), 0);
            }
            EXPECT_TRUE(outer.values.empty());
        }
        // By now the parent has been destroyed and has sent its closing report; a division by the
        // step count would show up here as infinity or NaN.
        for (double v : outer.nothrow_values)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(ZProgressTracker, NothrowMilestoneUsesNothrowPath)
{
    RecordingListener outer;
    RecordingListener inner;
    ZProgressTracker parent(0.5, &outer);
    {
        ZProgressTracker child(0.4, &inner);
        // The nothrow choice carries on up the chain: the child's finished 0.4 reaches the
        // parent's listener as 0.4 * 0.5 = 0.2 on the same path.
        child.update_milestone_nothrow(1.0);
        ASSERT_EQ(inner.nothrow_values.size(), 1u);
        EXPECT_DOUBLE_EQ(inner.nothrow_values[0], 0.4);
        ASSERT_EQ(outer.nothrow_values.size(), 1u);
        EXPECT_DOUBLE_EQ(outer.nothrow_values[0], 0.2);
        // Only the construction report took the throwing path.
        EXPECT_EQ(inner.values.size(), 1u);
        EXPECT_EQ(outer.values.size(), 1u);
    }
}
