// The shape section's six commands against the project stream (without
// the image), one table: from a state P0 a push gives P1, undo gives back
// P0's stream byte for byte and redo P1's, and the shape vector and the
// section flags follow likewise. The drags are driven as the canvas drives
// them: the mode sees the press, then the overlay starts its drag; each
// move reaches the mode before the overlay; the release reaches the mode
// while the overlay still drags.
#include "Source/EditModes/KYBodyModeEditShape.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/EditModes/CommandShapeConstrainCurve.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTransform>
#include <QUndoStack>

#include <QStringList>

#include <functional>
#include <random>
#include <string>
#include <vector>

using editmodestest::EditModesFixture;
using editmodestest::drag_joint;
using editmodestest::drag_outline;
using editmodestest::joint_position;
using editmodestest::pick_outline;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;

namespace {

using Bytes = std::vector<unsigned char>;

// Where two streams first differ, by object; empty when they are equal.
std::string stream_difference(const Bytes& a, const Bytes& b)
{
    if (a == b)
        return std::string();
    const auto oa = sessiontest::objects_of(a), ob = sessiontest::objects_of(b);
    if (oa.size() != ob.size())
        return "object counts " + std::to_string(oa.size()) + " and " + std::to_string(ob.size());
    std::string out;
    for (size_t i = 0; i < oa.size(); ++i)
        if (oa[i] != ob[i]) {
            char head[64];
            std::snprintf(head, sizeof head, "object 0x%04x (%zu, %zu bytes) ", oa[i].first, oa[i].second.size(),
                          ob[i].second.size());
            out += head;
        }
    return out.empty() ? std::string("the container") : out;
}

bool same_vector(const VArray& a, const VArray& b)
{
    if (a.inq_no_elements() != b.inq_no_elements())
        return false;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (a.inq_data_ptr()[i] != b.inq_data_ptr()[i])
            return false;
    return true;
}

struct CommandCase
{
    const char* name;
    int id;
    // Brings the document to P0 (may push commands of its own).
    std::function<void(KYBodyModeEditShape*)> prepare;
    // Pushes the one command under test.
    std::function<void(KYBodyModeEditShape*)> push;
};

std::vector<CommandCase> command_cases()
{
    return {
        {"MoveSlider", kCommandShapeMoveSlider, [](KYBodyModeEditShape*) {},
         [](KYBodyModeEditShape* s) {
             for (double v : {0.6, 0.7, 0.8})
                 s->slider_changed(QStringLiteral("slim"), v);
         }},
        {"ResetMaskSliders", kCommandShapeResetMaskSliders,
         [](KYBodyModeEditShape* s) { s->slider_changed(QStringLiteral("left upper arm"), 0.8); },
         [](KYBodyModeEditShape* s) { s->reset_slider(QStringLiteral("left arm")); }},
        {"SectionOff", kCommandWarpingModesSectionOnOff,
         [](KYBodyModeEditShape* s) { s->slider_changed(QStringLiteral("tall"), 0.7); },
         [](KYBodyModeEditShape* s) { s->set_section_on_from_qml(false); }},
        {"MoveSkeleton", kCommandShapeMoveSkeleton, [](KYBodyModeEditShape*) {},
         [](KYBodyModeEditShape* s) {
             const VPoint2D w = joint_position(s, 5);
             drag_joint(s, 5, {VPoint2D(w.x + 8, w.y + 4), VPoint2D(w.x + 20, w.y + 10)});
         }},
        {"MoveCurve", kCommandShapeMoveCurve, [](KYBodyModeEditShape*) {},
         [](KYBodyModeEditShape* s) {
             VPoint2D p;
             const int i = pick_outline(s, &p);
             ASSERT_GE(i, 0);
             drag_outline(s, i, {VPoint2D(p.x - 4, p.y), p});
         }},
        {"ConstrainCurve", kCommandShapeConstrainCurve, [](KYBodyModeEditShape*) {},
         [](KYBodyModeEditShape* s) {
             VPoint2D p;
             const int i = pick_outline(s, &p);
             ASSERT_GE(i, 0);
             s->inq_main()->inq_undo_stack()->push(new CommandShapeConstrainCurve(s, p, i));
         }},
    };
}

class KYBodyShapeCommandsStream : public ::testing::TestWithParam<CommandCase>
{
};

}  // namespace

TEST_P(KYBodyShapeCommandsStream, UndoGivesBackTheStreamAndRedoTheEdit)
{
    const CommandCase& c = GetParam();
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(shape->inq_slider_control()->inq_initialised());
    c.prepare(shape);
    const int before = s.stack()->count();
    const Bytes p0 = s.stream(false);
    const VArray shape0 = shape->inq_current_shape_vector();
    const bool on0 = shape->inq_section_on();
    c.push(shape);
    ASSERT_EQ(s.stack()->count(), before + 1);
    EXPECT_EQ(s.stack()->command(before)->id(), c.id);
    EXPECT_FALSE(shape->inq_busy());
    const Bytes p1 = s.stream(false);
    const VArray shape1 = shape->inq_current_shape_vector();
    const bool on1 = shape->inq_section_on();
    EXPECT_FALSE(stream_difference(p0, p1).empty()) << "the command changed nothing";

    s.stack()->undo();
    EXPECT_EQ(stream_difference(s.stream(false), p0), "");
    EXPECT_TRUE(same_vector(shape->inq_current_shape_vector(), shape0));
    EXPECT_EQ(shape->inq_section_on(), on0);
    s.stack()->redo();
    EXPECT_EQ(stream_difference(s.stream(false), p1), "");
    EXPECT_TRUE(same_vector(shape->inq_current_shape_vector(), shape1));
    EXPECT_EQ(shape->inq_section_on(), on1);
    // And once more, from the other end.
    s.stack()->undo();
    EXPECT_EQ(stream_difference(s.stream(false), p0), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, KYBodyShapeCommandsStream, ::testing::ValuesIn(command_cases()),
                         [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

TEST(KYBodyShapeSectionStream, OffAndOnAgainGivesBackTheStreamFromBeforeTheOff)
{
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    shape->slider_changed(QStringLiteral("slim"), 0.8);
    const VPoint2D w = joint_position(shape, 8);
    drag_joint(shape, 8, {VPoint2D(w.x - 15, w.y + 5)});
    const Bytes before_off = s.stream(false);
    const int count = s.stack()->count();
    shape->set_section_on_from_qml(false);
    EXPECT_FALSE(stream_difference(s.stream(false), before_off).empty());
    shape->set_section_on_from_qml(true);
    ASSERT_EQ(s.stack()->count(), count + 2);
    EXPECT_EQ(stream_difference(s.stream(false), before_off), "");
    EXPECT_TRUE(shape->inq_section_on());
}

// Entering the section builds the slider tree, which tries sliders on the
// warped body; with nothing moved the warped persons stay as they were,
// byte for byte, however often the section is entered and its tree built.
TEST(KYBodyShapeSectionStream, EnteringLeavesTheWarpedPersonsAsTheyWere)
{
    EditModesFixture s;
    const Bytes before = sessiontest::payload_of(s.stream(false), 0x1300);
    ASSERT_FALSE(before.empty());
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(shape->inq_slider_control()->inq_initialised());
    EXPECT_TRUE(sessiontest::payload_of(s.stream(false), 0x1300) == before);
    for (int round = 0; round < 2; ++round) {
        ASSERT_NE(s.enter("EDIT_PICTURE"), nullptr);
        shape->reset();
        ASSERT_EQ(s.enter_shape(), shape);
        EXPECT_TRUE(shape->inq_slider_control()->inq_initialised());
        EXPECT_TRUE(sessiontest::payload_of(s.stream(false), 0x1300) == before) << "round " << round;
    }
    // A pinned outline is folded into its curve set on leaving: the
    // persons change then, and only then.
    VPoint2D p;
    const int i = pick_outline(shape, &p);
    ASSERT_GE(i, 0);
    drag_outline(shape, i, {p});
    const Bytes dragged = sessiontest::payload_of(s.stream(false), 0x1300);
    EXPECT_FALSE(dragged == before);
    ASSERT_NE(s.enter("EDIT_PICTURE"), nullptr);
    const Bytes folded = sessiontest::payload_of(s.stream(false), 0x1300);
    ASSERT_EQ(s.enter_shape(), shape);
    EXPECT_TRUE(sessiontest::payload_of(s.stream(false), 0x1300) == folded);
}

// A seeded random run of what the interface and the canvas send (tree
// names and "default", resets, previews, section switches, outline and
// joint drags) mixed with undo and redo, ten commands at most: nothing
// breaks, and undoing everything gives the first stream byte for byte.
TEST(KYBodyShapeSectionStream, RandomRunUndoneGivesTheFirstStream)
{
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    s.stack()->clear();
    const Bytes p0 = s.stream(false);
    const QStringList names = {"slim", "tall", "built", "left arm", "waist", "master legs", "stretch neck",
                               "default", "left upper leg", "tilt hips"};
    std::mt19937 rng(7401);
    for (int step = 0; step < 30 && s.stack()->count() < 10; ++step) {
        const QString name = names[static_cast<int>(rng() % names.size())];
        switch (rng() % 8) {
        case 0:
        case 1: shape->slider_changed(name, (rng() % 1000) / 1000.0); break;
        case 2: shape->reset_slider(name); break;
        case 3:
            shape->preview_slider(name);
            shape->preview_slider(QStringLiteral("exited"));
            break;
        case 4: shape->set_section_on_from_qml(rng() % 2 == 0); break;
        case 5: {
            VPoint2D p;
            const int i = pick_outline(shape, &p);
            if (i >= 0)
                drag_outline(shape, i, {VPoint2D(p.x + (rng() % 9) - 4.0, p.y)},
                             rng() % 2 ? Qt::RightButton : Qt::LeftButton);
            break;
        }
        case 6: {
            const int joint = 3 + static_cast<int>(rng() % 13);
            const VPoint2D w = joint_position(shape, joint);
            drag_joint(shape, joint, {VPoint2D(w.x + (rng() % 21) - 10.0, w.y + (rng() % 21) - 10.0)});
            break;
        }
        default:
            if (rng() % 2)
                s.stack()->undo();
            else
                s.stack()->redo();
        }
        EXPECT_FALSE(shape->inq_busy());
    }
    while (s.stack()->canUndo())
        s.stack()->undo();
    EXPECT_EQ(stream_difference(s.stream(false), p0), "");
    EXPECT_TRUE(shape->inq_section_on());
}
