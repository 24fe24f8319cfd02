// The cascade's result record: its constructors keep what they are given
// and set the yaw to 0, and the attributes join to the right in key order.
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"

#include <gtest/gtest.h>

using HLXFaceLib::VCascadedRegressionResult;
using HLXFaceLib::VFeaturesResultBase;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// One row with a column for each value, the layout in which attributes are joined. An attribute of
// n values adds n columns.
VArray row(std::initializer_list<double> v)
{
    VArray a(1, unsigned(v.size()));
    unsigned i = 0;
    for (double x : v)
        a.inq_data_ptr()[i++] = x;
    return a;
}

TEST(CascadeResult, ConstructorsKeepTheirParts)
{
    const VCascadedRegressionResult empty;
    EXPECT_EQ(empty.features.inq_no_points(), 0u);
    EXPECT_EQ(empty.yaw, 0.0);
    // An unset value is -1, not 0.
    EXPECT_EQ(empty.value, -1.0);

    VPoint2DVec p;
    p.push_back(VPoint2D(3, 4));
    const VCascadedRegressionResult from_points(p);
    EXPECT_EQ(from_points.features, p);
    EXPECT_TRUE(from_points.attributes.empty());

    VFeaturesResultBase base;
    base.features = p;
    base.attributes["pred_mouth_open"] = row({0.2, 0.8});
    base.flag = true;
    base.value = 2.5;
    base.variances = row({1, 2});
    // `base` has been moved from and is not read again; the checks below compare with `p` and with
    // the literals. The base record has no yaw to hand over, so the yaw starts at 0.
    const VCascadedRegressionResult moved(std::move(base));
    EXPECT_EQ(moved.features, p);
    EXPECT_EQ(moved.attributes.at("pred_mouth_open").inq_data_ptr()[1], 0.8);
    EXPECT_TRUE(moved.flag);
    EXPECT_EQ(moved.value, 2.5);
    EXPECT_EQ(moved.variances.inq_no_elements(), 2u);
    EXPECT_EQ(moved.yaw, 0.0);
}

TEST(CascadeResult, AttributesJoinInKeyOrder)
{
    VCascadedRegressionResult r;
    // Without attributes the result is an empty array.
    EXPECT_TRUE(r.inq_concatenated_attributes().inq_is_empty());
    // Put in out of order on purpose. The values number the places after sorting by key: a gives 1
    // and 2, b gives 3, c gives 4 to 6. Joining in order of insertion would start with 3.
    r.attributes["b_second"] = row({3});
    r.attributes["a_first"] = row({1, 2});
    r.attributes["c_third"] = row({4, 5, 6});
    const VArray all = r.inq_concatenated_attributes();
    ASSERT_EQ(all.inq_no_rows(), 1u);
    // 2 + 1 + 3 columns, still in one row.
    ASSERT_EQ(all.inq_no_cols(), 6u);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(all.inq_data_ptr()[i], double(i + 1));
}

}  // namespace
