#include "ZLibrary/Geometry/ZSize.h"

#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZIntVector2.h"

TEST(ZSize, ConstructionAndQtConversion)
{
    ZSize const d;
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);

    ZSize const s(3, -4);
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, -4);

    ZSize const v(ZIntVector2(7, 8));
    EXPECT_EQ(v.width, 7);
    EXPECT_EQ(v.height, 8);

    QSize const q = s;
    EXPECT_EQ(q.width(), 3);
    EXPECT_EQ(q.height(), -4);

    // A default size is 0 by 0, which Qt counts as valid (its own default
    // is -1 by -1).
    QSize const z = d;
    EXPECT_EQ(z, QSize(0, 0));
    EXPECT_TRUE(z.isValid());

    ZSize const back(QSize(11, 12));
    EXPECT_EQ(back, ZSize(11, 12));
    EXPECT_NE(back, ZSize(11, 13));
}
