// The overlap stage's two undo commands pushed as the stage pushes them:
// an answer to the current question (CommandOcclusionSingleChooseSide) and
// a preview row's swap (CommandOcclusionSingleToggleOrder). Undo gives back
// the stage's whole order as it was before the command, byte for byte (every
// overlap's decision, the current question, the preview flag and the
// overlaps-changed flag), and redo the order the command made.
#include "Source/Modes/CommandOcclusionSingleChooseSide.h"
#include "Source/Modes/CommandOcclusionSingleToggleOrder.h"

#include "tests/Source/Modes/OcclusionStageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using occlusiontest::Stage;

namespace {

// The stage's order as bytes: the decisions (int32 each), then, unless
// left out, the current question; the preview and overlaps-changed flags.
std::vector<unsigned char> order_bytes(const Stage& s, bool with_current = true)
{
    std::vector<int> values;
    for (int k = 0; k < s.setter()->inq_no_pairwise_intersections(); ++k)
        values.push_back(s.decision(k));
    if (with_current)
        values.push_back(s.current_index());
    values.push_back(s.mode->inq_in_preview() ? 1 : 0);
    values.push_back(s.progress()->inq_occlusions_changed() ? 1 : 0);
    std::vector<unsigned char> bytes(values.size() * sizeof(int));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The same as text, for a failure's message.
std::string describe(const Stage& s)
{
    std::string text;
    for (int k = 0; k < s.setter()->inq_no_pairwise_intersections(); ++k)
        text += std::to_string(s.decision(k)) + " ";
    return text + "| current " + std::to_string(s.current_index()) + " preview " +
           std::to_string(s.mode->inq_in_preview()) + " changed " +
           std::to_string(s.progress()->inq_occlusions_changed());
}

}  // namespace

// Each answer of the crossed arms in turn (left, right, left, right as the
// stage asks them), pushed as a command: undo restores the order before
// it, redo the order after it, over and over; the last answer reaches the
// preview and its undo leaves it.
TEST(CommandOcclusionSingleCommands, ChooseSideUndoAndRedoRestoreTheOrder)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    ASSERT_GE(s.setter()->inq_no_pairwise_intersections(), 8);
    s.progress()->set_occlusions_changed_flag(false);
    const bool answers[] = {true, false, true, false};
    std::vector<std::vector<unsigned char>> before, after;
    for (bool left : answers) {
        if (s.mode->inq_in_preview())
            break;
        before.push_back(order_bytes(s));
        auto* command = new CommandOcclusionSingleChooseSide(s.mode, left);
        EXPECT_EQ(command->id(), CommandOcclusionSingleChooseSide::s_id);
        EXPECT_EQ(command->start_index, s.current_index());
        s.stack()->push(command);
        after.push_back(order_bytes(s));
        EXPECT_NE(after.back(), before.back()) << "the answer changed nothing";
        EXPECT_TRUE(s.progress()->inq_occlusions_changed());
    }
    ASSERT_EQ(before.size(), 4u);
    EXPECT_TRUE(s.mode->inq_in_preview());
    for (int round = 0; round < 2; ++round) {
        for (size_t i = before.size(); i-- > 0;) {
            s.stack()->undo();
            s.settle_views();
            EXPECT_EQ(order_bytes(s), before[i]) << "undo of answer " << i << ", round " << round;
        }
        EXPECT_FALSE(s.mode->inq_in_preview());
        EXPECT_FALSE(s.progress()->inq_occlusions_changed());
        for (size_t i = 0; i < after.size(); ++i) {
            s.stack()->redo();
            s.settle_views();
            EXPECT_EQ(order_bytes(s), after[i]) << "redo of answer " << i << ", round " << round;
        }
        EXPECT_TRUE(s.mode->inq_in_preview());
    }
}

// A swap of a preview row: the row's decision turns, the others stay;
// undo gives back the order before, redo the order after; a second swap
// of the same row undoes to the first one's result. Either way the row
// swapped is the one shown (the stage's current overlap), so the current
// overlap is checked as that rather than as part of the order.
TEST(CommandOcclusionSingleCommands, ToggleOrderUndoAndRedoRestoreTheOrder)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    // The fixture's four intended answers, as the clicks push them.
    for (bool left : {true, false, true, false})
        s.stack()->push(new CommandOcclusionSingleChooseSide(s.mode, left));
    ASSERT_TRUE(s.mode->inq_in_preview());
    s.progress()->set_occlusions_changed_flag(false);
    ASSERT_TRUE(s.setter()->inq_is_intersection_valid(0));
    const int rows = s.setter()->inq_no_pairwise_intersections();
    const std::vector<unsigned char> start = order_bytes(s, false);
    const int decision = s.decision(0);
    auto* first = new CommandOcclusionSingleToggleOrder(s.mode, 0, decision < 0);
    EXPECT_EQ(first->id(), CommandOcclusionSingleToggleOrder::s_id);
    s.stack()->push(first);
    const std::vector<unsigned char> swapped = order_bytes(s, false);
    EXPECT_NE(s.decision(0), decision);
    EXPECT_EQ(s.current_index(), 0);
    for (int k = 1; k < rows; ++k)
        EXPECT_EQ(std::memcmp(&swapped[k * sizeof(int)], &start[k * sizeof(int)], sizeof(int)), 0) << k;
    s.stack()->push(new CommandOcclusionSingleToggleOrder(s.mode, 0, s.decision(0) < 0));
    EXPECT_EQ(s.decision(0), decision);
    for (int round = 0; round < 2; ++round) {
        s.stack()->undo();
        EXPECT_EQ(order_bytes(s, false), swapped) << round << ": " << describe(s);
        s.stack()->undo();
        EXPECT_EQ(order_bytes(s, false), start) << round << ": " << describe(s);
        EXPECT_EQ(s.current_index(), 0);
        EXPECT_TRUE(s.mode->inq_in_preview());
        s.stack()->redo();
        EXPECT_EQ(order_bytes(s, false), swapped) << round << ": " << describe(s);
        s.stack()->redo();
    }
    // A row outside the list decides nothing either way.
    const std::vector<unsigned char> now = order_bytes(s, false);
    s.stack()->push(new CommandOcclusionSingleToggleOrder(s.mode, 1000, true));
    const std::vector<unsigned char> pushed = order_bytes(s, false);
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + rows * sizeof(int), pushed.begin()));
    s.stack()->undo();
    EXPECT_EQ(order_bytes(s, false), now);
}
