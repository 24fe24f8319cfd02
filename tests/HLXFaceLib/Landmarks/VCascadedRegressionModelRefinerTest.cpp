// The refiner kind: its regions, its rectangles by hand from the point
// rules, an update that moves its region alone, the eyebrow types that
// leave the points, and no initial shape.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace HLXFaceLib;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// The modulo terms keep the points off one straight line, so that each region gets its own side
// and angle. Point 0 is (100, 120), point 1 is (100 + 3 + 1, 120 + 2 - 1.5) = (104, 120.5).
VPoint2DVec face49()
{
    VPoint2DVec p;
    for (unsigned i = 0; i < 49; ++i)
        p.push_back(VPoint2D(100 + 3.0 * i + (i % 5), 120 + 2.0 * i - (i % 7) * 1.5));
    return p;
}

// Drops order and repeats, so comparisons through it say only which indices belong to a region. A
// test that needs the count has to check it apart.
std::set<int> as_set(const VArrayInt& a)
{
    std::set<int> s;
    for (unsigned k = 0; k < a.inq_no_elements(); ++k)
        s.insert(a.inq_data_ptr()[k]);
    return s;
}

TEST(CascadeModelRefiner, RegionsByType)
{
    VCascadedRegressionModelRefiner r;
    // The mouth is the type of a new refiner, before a type is set.
    EXPECT_EQ(r.inq_refiner_type(), 2);
    struct Case {
        int type;
        VArrayInt want;
    };
    // Types 0 to 6 have a region; 9 and -1 stand for values outside that range on both sides and
    // must give no indices.
    const Case cases[] = {{0, VFaceFeatures::inq_eye_indices(true, false)},
                          {1, VFaceFeatures::inq_eye_indices(false, false)},
                          {2, VFaceFeatures::inq_mouth_indices(false)},
                          {3, VFaceFeatures::inq_eyebrow_indices(true)},
                          {4, VFaceFeatures::inq_eyebrow_indices(false)},
                          {5, VFaceFeatures::inq_jaw_indices(false)},
                          {6, VFaceFeatures::inq_nose_indices(false)},
                          {9, VArrayInt()},
                          {-1, VArrayInt()}};
    for (const Case& c : cases) {
        r.set_refiner_type(c.type);
        EXPECT_EQ(as_set(r.inq_feature_indices()), as_set(c.want)) << c.type;
    }
    r.set_refiner_type(2);
    // The set comparison above would accept a repeated index, so the count is checked here. The
    // mouth refiner test sizes its regressors by the same 18 points.
    EXPECT_EQ(r.inq_feature_indices().inq_no_elements(), 18u);
}

TEST(CascadeModelRefiner, RectanglesFollowTheRegionRules)
{
    const VPoint2DVec p = face49();
    const VCascadedRegressionResult result(p);
    VCascadedRegressionModelRefiner r;
    auto dist = [](const VPoint2D& a, const VPoint2D& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    // The angle runs from a to b, so the order of the arguments matters: swapping them turns the
    // result by half a circle. That is why type 1 is asked with point 7 before point 6.
    auto ang = [](const VPoint2D& a, const VPoint2D& b) { return std::atan2(b.y - a.y, b.x - a.x); };
    struct Want {
        int type;
        double cx, cy, side, angle;
    };
    const VPoint2D c2((p[26].x + p[27].x) / 2, (p[26].y + p[27].y) / 2);
    // Point 37 weighs as much as points 41 and 42 together, so this centre is not the plain mean
    // of the three.
    const VPoint2D c5(0.25 * p[41].x + 0.25 * p[42].x + 0.5 * p[37].x, 0.25 * p[41].y + 0.25 * p[42].y + 0.5 * p[37].y);
    const VPoint2D c6((p[20].x + p[21].x + p[22].x) / 3, (p[20].y + p[21].y + p[22].y) / 3);
    // An eye's square is 1.2 times the distance of its two corners; the other regions take twice
    // the largest distance from the centre to their listed points. For type 0 the corners (100,
    // 120) and (104, 120.5) give the centre (102, 120.25), a side of 1.2 * 4.031 = 4.837 and an
    // angle of atan2(0.5, 4) = 0.124. Types 3 and 4 have no entry because they have no rectangle.
    const Want wants[] = {
        {0, (p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2, 1.2 * dist(p[0], p[1]), ang(p[0], p[1])},
        {1, (p[6].x + p[7].x) / 2, (p[6].y + p[7].y) / 2, 1.2 * dist(p[7], p[6]), ang(p[7], p[6])},
        {2, c2.x, c2.y,
         2 * std::max({dist(c2, p[23]), dist(c2, p[24]), dist(c2, p[25]), dist(c2, p[28])}), ang(p[23], p[24])},
        {5, c5.x, c5.y, 2 * std::max({dist(c5, p[41]), dist(c5, p[42]), dist(c5, p[37])}), ang(p[41], p[42])},
        {6, c6.x, c6.y, 2 * std::max({dist(c6, p[20]), dist(c6, p[21]), dist(c6, p[22])}), ang(p[20], p[21])}};
    for (const Want& w : wants) {
        r.set_refiner_type(w.type);
        const VRect got = r.inq_rect_from_features(result);
        EXPECT_NEAR(got.center.x, w.cx, 1e-9) << w.type;
        EXPECT_NEAR(got.center.y, w.cy, 1e-9) << w.type;
        EXPECT_NEAR(got.width, w.side, 1e-9) << w.type;
        EXPECT_NEAR(got.height, w.side, 1e-9) << w.type;
        EXPECT_NEAR(got.angle, w.angle, 1e-9) << w.type;
        EXPECT_TRUE(got.center.inq_is_set()) << w.type;
    }
    // Has to exist before the calls it counts. Types 3, 4 and 9 and the short set below warn once
    // each, which makes the 4 at the end.
    facepictures::WarningTexts warnings;
    for (int t : {3, 4, 9}) {
        r.set_refiner_type(t);
        EXPECT_EQ(r.inq_rect_from_features(result).width, 0.0) << t;
    }
    r.set_refiner_type(0);
    // The rectangle of type 0 is built from points 0 and 1, at the very front of the set, yet a
    // shortened set is refused: the refiner does not settle for the points that its rule reads.
    EXPECT_EQ(r.inq_rect_from_features(VCascadedRegressionResult(p.inq(0, 20))).width, 0.0);
    EXPECT_EQ(warnings.count_containing("no rectangle"), 4);
}

TEST(CascadeModelRefiner, MouthRefinerMovesTheMouthAlone)
{
    auto r = std::make_shared<VCascadedRegressionModelRefiner>();
    r->set_refiner_type(2);
    r->set_crop_size(48);
    // Three steps of (0.01, 0.02) add up to the (0.03, 0.06) checked below. The input and the
    // shifts are sized for the 18 mouth points, not for all 49, since the refiner runs on its
    // region alone.
    for (int i = 0; i < 3; ++i) {
        r->feature_sets.push_back(cascadetest::sift());
        r->regressors.push_back(cascadetest::constant_regressor(18 * 128, cascadetest::shifts(18, 0.01, 0.02)));
    }
    VPoint2DVec unit;
    // The points run from (0.2, 0.3) to (0.776, 0.78), all different and inside the unit crop, so
    // a step written to the wrong index would show.
    for (unsigned i = 0; i < 49; ++i)
        unit.push_back(VPoint2D(0.2 + 0.012 * i, 0.3 + 0.01 * i));
    auto result = std::make_shared<VCascadedRegressionResult>(unit);
    r->update_face_result(result, cascadetest::textured(48, 48), 999, nullptr);
    const std::set<int> mouth = as_set(VFaceFeatures::inq_mouth_indices(false));
    int moved = 0;
    for (unsigned i = 0; i < 49; ++i) {
        // Both sides are checked: a point of the region has to move by the full sum, and a point
        // outside it has to stay where it was.
        const bool in = mouth.count(int(i)) > 0;
        EXPECT_NEAR(result->features[i].x, unit[i].x + (in ? 0.03 : 0.0), 1e-6) << i;
        EXPECT_NEAR(result->features[i].y, unit[i].y + (in ? 0.06 : 0.0), 1e-6) << i;
        moved += in;
    }
    // Makes sure the loop met the whole region. With an empty index set the checks above would ask
    // only that nothing moves.
    EXPECT_EQ(moved, 18);
}

TEST(CascadeModelRefiner, EyebrowTypesAndShortSetsLeaveThePoints)
{
    auto r = std::make_shared<VCascadedRegressionModelRefiner>();
    r->set_crop_size(32);
    r->feature_sets.push_back(cascadetest::sift());
    // A shift of 0.1 is large enough to be seen if the step were applied by mistake, and the
    // regressor is sized for five points.
    r->regressors.push_back(cascadetest::constant_regressor(5 * 128, cascadetest::shifts(5, 0.1, 0.1)));
    VPoint2DVec unit;
    for (unsigned i = 0; i < 49; ++i)
        unit.push_back(VPoint2D(0.5, 0.5));
    facepictures::WarningTexts warnings;
    for (int t : {3, 4}) {
        r->set_refiner_type(t);
        auto result = std::make_shared<VCascadedRegressionResult>(unit);
        r->update_face_result(result, cascadetest::textured(32, 32), 999, nullptr);
        // Compared exactly, without a tolerance: the points must be left alone, not mapped to a
        // crop and back.
        EXPECT_EQ(result->features, unit) << t;
    }
    // One warning for each of the two types. It has to be read before the jaw case, which adds a
    // warning with another text.
    EXPECT_EQ(warnings.count_containing("has no rectangle"), 2);
    // A jaw refiner on a set too short for the jaw's indices.
    r->set_refiner_type(5);
    auto short_result = std::make_shared<VCascadedRegressionResult>(unit.inq(0, 9));
    r->update_face_result(short_result, cascadetest::textured(32, 32), 999, nullptr);
    // Type 5 does have a rectangle rule, so what stops the update here is the length of the set,
    // and the points again come back untouched.
    EXPECT_EQ(short_result->features, unit.inq(0, 9));
    EXPECT_EQ(warnings.count_containing("do not hold the region"), 1);
}

TEST(CascadeModelRefiner, NoInitialShapeAndOverwrite)
{
    VCascadedRegressionModelRefiner r;
    facepictures::WarningTexts warnings;
    // A refiner starts from points that another model found, so a detection alone gives null and
    // one warning.
    EXPECT_FALSE(r.init_average_face_points_from_face_detection(VFaceResult()));
    EXPECT_EQ(warnings.count_containing("function not implemented for this model"), 1);
    r.set_refiner_type(0);
    VPoint2DVec points = face49();
    const VArrayInt idx = r.inq_feature_indices();
    VPoint2DVec refined;
    // Negative coordinates cannot be mistaken for the positive ones of the face, and x differs for
    // each k, so the order of writing is tested too.
    for (unsigned k = 0; k < idx.inq_no_elements(); ++k)
        refined.push_back(VPoint2D(-1.0 - k, -2.0));
    r.overwite_refined_indices(&points, refined);
    // The k-th refined point belongs at the k-th index of the region, not at position k of the
    // face.
    for (unsigned k = 0; k < idx.inq_no_elements(); ++k)
        EXPECT_EQ(points[unsigned(idx.inq_data_ptr()[k])].x, -1.0 - k);
    // Point 30 lies outside the region and keeps its x of 100 + 90 + 0 = 190.
    EXPECT_EQ(points[30].x, face49()[30].x);
}

}  // namespace
