#include "Beautifier/FaceEditor/ZSliderNode.h"

#include <gtest/gtest.h>

#include <climits>

// A value beyond the range is kept (the smile's track reaches three times
// its largest value) up to three times the range's largest magnitude, where
// a damaged project's value stops.
TEST(ZSliderNode, KeepsValuesBeyondItsRangeUpToThreeTimesItsLargestMagnitude)
{
    struct Case
    {
        int min, max, given, kept;
    };
    const Case cases[] = {
        {0, 100, 40, 40},         {0, 100, 300, 300},       {0, 100, 301, 300},
        {0, 100, -250, -250},     {0, 100, INT_MAX, 300},   {0, 100, INT_MIN, -300},
        {-100, 100, -250, -250},  {-100, 100, -301, -300},  {-100, 50, 300, 300},
        {-100, 50, INT_MIN, -300}, {0, 0, 5, 0},            {-40, -10, 100, 100},
        {INT_MIN, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MAX, INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        ZSliderNode node(1801, 0, c.min, c.max);
        node.set_value(c.given, 7);
        EXPECT_EQ(node.inq_value(), c.kept) << c.min << ".." << c.max << " given " << c.given;
        EXPECT_EQ(node.inq_timestamp(), 7u);
        EXPECT_EQ(node.inq_min_value(), c.min);
        EXPECT_EQ(node.inq_max_value(), c.max);
    }
}
