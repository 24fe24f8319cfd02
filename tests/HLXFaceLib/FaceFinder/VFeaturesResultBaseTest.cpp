// The landmark result record: its empty state and deep copies of every
// part, seen through a provider of initial points.
#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"

#include <gtest/gtest.h>

#include <memory>

using namespace HLXFaceLib;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// Answers the rectangle's corners, one attribute and arrays sized by the
// image.
class CornerInitialiser : public VFFInitBase
{
public:
    VFeaturesResultBase init_points(const VImage& image, const VRect& rect) const override
    {
        VFeaturesResultBase r;
        r.features = VPoint2DVec(rect.inq_corners());
        r.attributes["pred_sex"] = VArray(1, 2);
        r.attributes["pred_sex"].inq_data_ptr()[1] = 3.5;
        r.occlusions = VArray(1, image.inq_no_cols());
        r.variances = VArray(1, image.inq_no_rows());
        r.flag = true;
        r.value = 0.25;
        return r;
    }
};

}  // namespace

TEST(VFeaturesResultBase, EmptyAtConstruction)
{
    const VFeaturesResultBase r;
    EXPECT_EQ(r.features.inq_no_points(), 0u);
    EXPECT_TRUE(r.attributes.empty());
    EXPECT_TRUE(r.occlusions.inq_is_empty());
    EXPECT_TRUE(r.variances.inq_is_empty());
    EXPECT_FALSE(r.flag);
    EXPECT_EQ(r.value, -1.0);
}

TEST(VFeaturesResultBase, CopiesAreDeepAndComplete)
{
    std::unique_ptr<VFFInitBase> init = std::make_unique<CornerInitialiser>();
    init->init();  // nothing to prepare
    const VFeaturesResultBase original = init->init_points(VImage(4, 6, 1), VRect(VPoint2D(5, 5), 4, 2, 0.0));
    ASSERT_EQ(original.features.inq_no_points(), 4u);

    VFeaturesResultBase copy = original;
    EXPECT_TRUE(copy.flag);
    EXPECT_EQ(copy.value, 0.25);
    EXPECT_EQ(copy.occlusions.inq_no_cols(), 6u);
    EXPECT_EQ(copy.variances.inq_no_cols(), 4u);
    ASSERT_EQ(copy.attributes.count("pred_sex"), 1u);
    EXPECT_EQ(copy.attributes["pred_sex"].inq_data_ptr()[1], 3.5);
    EXPECT_EQ(copy.features[0].x, 3.0);
    EXPECT_EQ(copy.features[0].y, 4.0);

    // Changing the copy leaves the original alone.
    copy.attributes["pred_sex"].inq_data_ptr()[1] = -1.0;
    copy.occlusions.inq_data_ptr()[0] = 9.0;
    copy.variances.inq_data_ptr()[0] = 9.0;
    copy.features[0] = VPoint2D(0, 0);
    EXPECT_EQ(original.attributes.at("pred_sex").inq_data_ptr()[1], 3.5);
    EXPECT_EQ(original.occlusions.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(original.variances.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(original.features[0].x, 3.0);

    VFeaturesResultBase assigned;
    assigned = original;
    EXPECT_EQ(assigned.attributes.size(), 1u);
    EXPECT_EQ(assigned.features.inq_no_points(), 4u);
}
