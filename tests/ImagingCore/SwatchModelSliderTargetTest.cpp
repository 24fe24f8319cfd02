#include "ImagingCore/SwatchModelSliderTarget.h"

#include "ImagingCore/SwatchModel.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

const ZMatrix identity2(2, ZMatrix::ZMatrix_identity);

TEST(SwatchModelSliderTarget, ValueZeroAndNoTargetsChangeNothing)
{
    SwatchModelSliderTarget s(ZUString(L"Tan"), nullptr);
    EXPECT_EQ(s.inq_type(), 1);
    EXPECT_FALSE(s.inq_after_correction());
    ZVector c{3.0, -4.0};
    s.apply(1.0, c);
    EXPECT_EQ(c[0], 3.0);
    EXPECT_EQ(c[1], -4.0);
    ASSERT_TRUE(s.add_target(ZVector{1.0, 1.0}, identity2, identity2));
    s.apply(0.0, c);
    EXPECT_EQ(c[0], 3.0);
    EXPECT_EQ(c[1], -4.0);
    // Coefficients of another length than the targets.
    ZVector three{1.0, 2.0, 3.0};
    s.apply(1.0, three);
    EXPECT_EQ(three[2], 3.0);
}

TEST(SwatchModelSliderTarget, EqualDistancesTakeTheFirstTarget)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        SwatchModelSliderTarget s(ZUString(L"Tan"), nullptr);
        const ZVector a{1.0, 0.0}, b{-1.0, 0.0};
        ASSERT_TRUE(s.add_target(swapped ? b : a, identity2, identity2));
        ASSERT_TRUE(s.add_target(swapped ? a : b, identity2, identity2));
        ZVector c{0.0, 0.0};
        EXPECT_EQ(s.inq_nearest_target(c), 0);
        // At 1 the coefficients become the target plus its deviation (within
        // the bound 2.5) shrunk by 0.9: +-1 + -+0.9.
        s.apply(1.0, c);
        EXPECT_NEAR(c[0], swapped ? -0.1 : 0.1, 1e-12);
        EXPECT_NEAR(c[1], 0.0, 1e-12);
    }
}

TEST(SwatchModelSliderTarget, DistanceWeighsBySubModelZerosModeLengths)
{
    // Mode 0 has length 1, mode 1 length 6 x 10 = 60. From (0, 0.1), target
    // (5, 0) is 5 + 0.1 x 60 = 11 away and (0, 0.5) 0.4 x 60 = 24; without
    // the lengths they are 5.1 and 0.4 away.
    SwatchModel model;
    ZShortVectorN align(3);
    align.set_zero();
    ZMatrix modes(3, 2);
    modes(0, 0) = 1.0;
    modes(1, 1) = 10.0;
    ASSERT_TRUE(model.add_sub_model(align, ZVector{100.0, 100.0, 100.0}, modes));
    SwatchModelSliderTarget s(ZUString(L"Fair"), &model);
    ASSERT_TRUE(s.add_target(ZVector{5.0, 0.0}, identity2, identity2));
    ASSERT_TRUE(s.add_target(ZVector{0.0, 0.5}, identity2, identity2));
    EXPECT_EQ(s.inq_nearest_target(ZVector{0.0, 0.1}), 0);
    SwatchModelSliderTarget plain(ZUString(L"Fair"), nullptr);
    ASSERT_TRUE(plain.add_target(ZVector{5.0, 0.0}, identity2, identity2));
    ASSERT_TRUE(plain.add_target(ZVector{0.0, 0.5}, identity2, identity2));
    EXPECT_EQ(plain.inq_nearest_target(ZVector{0.0, 0.1}), 1);
}

TEST(SwatchModelSliderTarget, TransformShapesAreChecked)
{
    SwatchModelSliderTarget s(ZUString(L"Tan"), nullptr);
    EXPECT_FALSE(s.add_target(ZVector{1.0, 2.0}, ZMatrix(2, 3), ZMatrix(2, 2)));
    EXPECT_FALSE(s.add_target(ZVector{1.0, 2.0}, ZMatrix(3, 2), ZMatrix(2, 2)));
    EXPECT_FALSE(s.add_target(ZVector{1.0, 2.0}, ZMatrix(2, 2), ZMatrix(2, 3)));
    // An empty target, whatever its transforms' inner size.
    EXPECT_FALSE(s.add_target(ZVector(), ZMatrix(0, 5), ZMatrix(5, 0)));
    EXPECT_FALSE(s.add_target(ZVector(), ZMatrix(0, 0), ZMatrix(0, 0)));
    EXPECT_TRUE(s.add_target(ZVector{1.0, 2.0}, ZMatrix(2, 1), ZMatrix(1, 2)));
    EXPECT_EQ(s.inq_no_targets(), 1);
}

// A stored target whose transforms do not fit it is refused before they are
// converted: an empty target with transforms of 99,999,999 rows and no
// columns (no bytes in the file) is refused at once; the same record with
// a target of one coefficient and 1 x 1 transforms reads.
TEST(SwatchModelSliderTarget, StoredShapesCheckedBeforeConverting)
{
    struct Case {
        int k, back_rows, back_cols, forward_rows, forward_cols;
        bool reads;
    };
    const Case cases[] = {{1, 1, 1, 1, 1, true},
                          {0, 0, 99999999, 99999999, 0, false},
                          {0, 0, 0, 0, 0, false},
                          {1, 1, 2, 1, 1, false},
                          {2, 2, 1, 1, 1, false}};
    for (const Case& c : cases) {
        ZData bytes;
        {
            ZWMemory out(&bytes);
            out.put(1);                                  // one target
            out.put(256);                                // limit 1.0
            out.put(static_cast<unsigned char>(0));      // before correction
            out.put(c.k);
            for (int i = 0; i < c.k; ++i)
                out.put(static_cast<short>(512));
            for (const auto& rc : {std::make_pair(c.back_rows, c.back_cols), std::make_pair(c.forward_rows, c.forward_cols)}) {
                out.put(rc.first);
                out.put(rc.second);
                for (long long e = 0; e < static_cast<long long>(rc.first) * rc.second; ++e)
                    out.put(static_cast<short>(1024));
            }
        }
        SwatchModelSliderTarget s(ZUString(L"Tan"), nullptr);
        ZRMemory in(bytes);
        EXPECT_EQ(s.load(in), c.reads) << c.k << " " << c.back_cols;
        EXPECT_EQ(s.inq_no_targets(), c.reads ? 1 : 0) << c.k << " " << c.back_cols;
    }
}

}  // namespace
