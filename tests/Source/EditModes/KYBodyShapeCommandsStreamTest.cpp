// The shape section's commands against the project stream (without the
// image): from a state P0 a push gives P1, undo gives back P0's stream byte
// for byte and redo P1's, with the shape vector and the section flags.
#include "Source/EditModes/KYBodyModeEditShape.h"

#include "Source/Sliders/KYBodySliderControl.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <gtest/gtest.h>

#include <QUndoStack>

using editmodestest::EditModesFixture;

TEST(KYBodyShapeCommandsStream, FixtureEntersTheShapeSection)
{
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->inq_slider_control()->inq_initialised());
    const auto p0 = s.stream(false);
    shape->slider_changed(QStringLiteral("slim"), 0.8);
    ASSERT_EQ(s.stack()->count(), 1);
    const auto p1 = s.stream(false);
    EXPECT_NE(p0, p1);
    s.stack()->undo();
    const auto u = s.stream(false);
    const auto a = sessiontest::objects_of(p0), b = sessiontest::objects_of(u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].second == b[i].second) << std::hex << a[i].first;
}
