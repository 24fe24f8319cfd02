#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::grey;
using imgtest::matches;

TEST(ZGeneralPixelMap, NullMapHasNoDataAndFlagsOne)
{
    ZGeneralPixelMap m;
    EXPECT_EQ(0, m.width);
    EXPECT_EQ(0, m.height);
    EXPECT_EQ(zpf_y8, m.pixelformat);
    EXPECT_EQ(0, m.bytes_per_pixel);
    EXPECT_EQ(0, m.bytes_per_row);
    EXPECT_EQ(nullptr, m.data);
    EXPECT_FALSE(m.owns_data);
    EXPECT_EQ(1, m.flags);
}

TEST(ZGeneralPixelMap, PictureRoundTripPutsTopRowLast)
{
    ZGeneralPixelMap m = imgtest::make_map(zpf_y8, grey({{1, 2}, {3, 4}}));
    EXPECT_EQ(3, m.inq_row(0)[0]);
    EXPECT_EQ(1, m.inq_row(1)[0]);
    EXPECT_TRUE(matches(m, grey({{1, 2}, {3, 4}})));
}
