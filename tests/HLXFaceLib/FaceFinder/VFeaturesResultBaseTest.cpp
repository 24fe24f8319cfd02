// The landmark result record: its empty state, deep copies of every part,
// its points in the internal scheme, and a provider of initial points
// asked with points.
#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceRectFromPoints.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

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
    using VFFInitBase::init_points;
    // The column counts carry the image's size out: the 4 x 6 image of the copy test gives 6
    // occlusion columns and 4 variance columns, so swapped rows and columns would show. The using
    // line above is needed because this override would otherwise hide the base's other overloads
    // by name, and the last test calls the one taking a shared image and points.
    VFeaturesResultBase init_points(const VImage& image, const VRect& rect) const override
    {
        VFeaturesResultBase r;
        r.features = VPoint2DVec(rect.inq_corners());
        r.attributes["pred_sex"] = VArray(1, 2);
        // Only the second of the two elements is set, so a copy that took just the first value
        // would lose the 3.5.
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
    // The image has 4 rows and 6 columns. The rectangle is centred at (5, 5), 4 wide, 2 high and
    // not turned, so its first corner is (5 - 2, 5 - 1) = (3, 4), the point expected of the copy
    // below.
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
    // The initialiser sets no element of the occlusions or variances, which are expected to start
    // at zero; a 9 here would mean that the copy shares its storage with the original.
    EXPECT_EQ(original.occlusions.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(original.variances.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(original.features[0].x, 3.0);

    // Assigning to a record that already exists runs other code than the copy construction above,
    // so it is checked separately.
    VFeaturesResultBase assigned;
    assigned = original;
    EXPECT_EQ(assigned.attributes.size(), 1u);
    EXPECT_EQ(assigned.features.inq_no_points(), 4u);
}

TEST(VFeaturesResultBase, FeaturesInTheInternalScheme)
{
    struct Case
    {
        unsigned points;
        bool converted;
    };
    // Of these four counts 49 and 51 are converted; 48, one short, and 0 must give an empty set
    // and not a partly filled one.
    for (const Case c : {Case{49, true}, Case{51, true}, Case{48, false}, Case{0, false}}) {
        VFeaturesResultBase r;
        // Both coordinates encode the index, point 7 being (17, 186), so a point that lands in the
        // wrong place fails on x and on y.
        for (unsigned i = 0; i < c.points; ++i)
            r.features.push_back(VPoint2D(10.0 + i, 200.0 - 2.0 * i));
        const VPoint2DVec all = r.inq_features_all();
        if (!c.converted) {
            EXPECT_EQ(all.inq_no_points(), 0u) << c.points;
            continue;
        }
        ASSERT_EQ(all.inq_no_points(), 77u) << c.points;
        // Every external point lands on its internal index (the scheme's
        // table read from the internal side), 49 in all.
        int landed = 0;
        for (int i = 0; i < 77; ++i) {
            const int e = HLXVisionLib::VFaceFeatures::stasm_external_to_internal_feature_index(i);
            // A negative index marks an internal point without an external counterpart; 77 - 49 =
            // 28 of them are passed over.
            if (e < 0)
                continue;
            ++landed;
            EXPECT_EQ(all[unsigned(i)].x, 10.0 + e) << i;
            EXPECT_EQ(all[unsigned(i)].y, 200.0 - 2.0 * e) << i;
        }
        // The count depends on the table alone, so it is 49 for the 51-point case too.
        EXPECT_EQ(landed, 49);
    }
}

TEST(VFFInitBase, PointsGiveTheFaceRectangleOfTheirScheme)
{
    const CornerInitialiser init;
    auto image = std::make_shared<const VImage>(100, 120, 3);
    const VPoint2DVec mean49 = HLXVisionLib::VFaceFeatures::stasm_internal_to_external_features(
        HLXVisionLib::VFaceFeatures::inq_mean_stasm_internal_posns(0));
    ASSERT_EQ(mean49.inq_no_points(), 49u);
    VPoint2DVec face49;
    for (unsigned i = 0; i < 49; ++i)
        face49.push_back(VPoint2D(60 + 40 * mean49[i].x, 50 + 40 * mean49[i].y));
    const VPoint2DVec face77 = HLXVisionLib::VFaceFeatures::stasm_external_to_internal_features(face49);
    struct Case
    {
        const char* what;
        VPoint2DVec points;
        bool large_scheme;
    };
    for (const Case& c : {Case{"49 external points", face49, false}, Case{"77 internal points", face77, true}}) {
        // This overload belongs to the base: it turns the points into a rectangle and hands that
        // to the override above, which answers the corners. The features therefore show which
        // rectangle the base chose.
        const VFeaturesResultBase r = init.init_points(image, c.points);
        const VRect expected = HLXVisionLib::VFaceRectFromPoints::face_rect_from_points(c.points, c.large_scheme, false);
        // Without this check two empty rectangles could agree and the comparison would prove
        // nothing.
        ASSERT_FALSE(expected.inq_is_empty()) << c.what;
        const std::vector<VPoint2D> corners = expected.inq_corners();
        ASSERT_EQ(r.features.inq_no_points(), corners.size()) << c.what;
        for (unsigned i = 0; i < corners.size(); ++i) {
            EXPECT_NEAR(r.features[i].x, corners[i].x, 1e-9) << c.what;
            EXPECT_NEAR(r.features[i].y, corners[i].y, 1e-9) << c.what;
        }
    }
    // The 77-point set seen as 77 points, not as an external one: its
    // rectangle is the same face's.
    const VRect a = HLXVisionLib::VFaceRectFromPoints::face_rect_from_points(face49, false, false);
    const VRect b = HLXVisionLib::VFaceRectFromPoints::face_rect_from_points(face77, true, false);
    EXPECT_NEAR(a.center.x, b.center.x, 1e-6);
    EXPECT_NEAR(a.width, b.width, 1e-6);
    // No image: a warning and no points.
    facepictures::WarningTexts warnings;
    // The override takes its image by reference, so a null pointer has to be caught before the
    // override is called.
    EXPECT_EQ(init.init_points(std::shared_ptr<const VImage>(), face49).features.inq_no_points(), 0u);
    EXPECT_EQ(warnings.count_containing("VFFInitBase::init_points -- "), 1);
}
