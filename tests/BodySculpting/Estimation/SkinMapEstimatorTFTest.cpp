/*
 * Checks the network-based skin estimator by working out the person's box independently and
 * comparing the estimator's mask with one taken straight from the network over that box. The box
 * comes from the face corners and bone polygons, and is enlarged and clipped to the picture. The
 * fixture supplies the directory holding the graph and synthetic pictures whose layer 0 the mask
 * is expected to follow. Other cases cover a directory without a graph, a call without a model, a
 * null model and a person wholly off the picture.
 */
#include "BodySculpting/Estimation/SkinMapEstimatorTF.h"

#include "BodySculpting/Estimation/VBodySkinDetectionTF.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "tests/BodySculpting/Estimation/SkinNetworkFixture.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

using BodySculpting::BodyModel;
using BodySculpting::SkinMapEstimatorTF;
using BodySculpting::VBodySkinDetectionTF;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using namespace graphtest;

namespace {

// The person's box worked out from the points themselves: face corners and
// bone-polygon points, their extremes, half as large again about the
// middle, then cut to [0, cols] x [0, rows].
void expected_box(const BodyModel& model, unsigned rows, unsigned cols, double* x0, double* y0, double* x1,
                  double* y1)
{
    // Extremes start inverted, so the first point taken sets all four. The minimum of double is
    // written as -max, since numeric_limits::min() is the smallest positive value.
    double lo_x = std::numeric_limits<double>::max(), lo_y = lo_x;
    double hi_x = -lo_x, hi_y = -lo_x;
    auto take = [&](const VPoint2D& p) {
        lo_x = std::min(lo_x, p.x);
        hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y);
        hi_y = std::max(hi_y, p.y);
    };
    for (const VPoint2D& p : model.inq_face()->inq_face_rect().inq_corners())
        take(p);
    for (const auto& polygon : model.inq_bone_polygons(false))
        for (unsigned i = 0; i < polygon.inq_no_points(); ++i)
            take(polygon.inq_point(i));
    const double cx = (lo_x + hi_x) / 2, cy = (lo_y + hi_y) / 2;
    // Half of 1.5 times the extent is 0.75 of it: points spanning 100 to 300 have middle 200 and
    // half-width 150, giving 50 to 350 before the cut.
    const double hw = 0.75 * (hi_x - lo_x), hh = 0.75 * (hi_y - lo_y);
    *x0 = std::max(0.0, cx - hw);
    *x1 = std::min(double(cols), cx + hw);
    *y0 = std::max(0.0, cy - hh);
    *y1 = std::min(double(rows), cy + hh);
}

// An empty image also counts 0, so callers check the mask's size first where that matters.
unsigned nonzero(const VImage& m)
{
    unsigned n = 0;
    for (unsigned i = 0; i < m.inq_no_elements(); ++i)
        n += m.inq(i) != 0;
    return n;
}

}  // namespace

TEST(SkinMapEstimatorTF, MissingGraphIsTheLoadersError)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    try {
        SkinMapEstimatorTF estimator{VString(dir.file(""))};
        // FAIL() records the failure and returns from the test, so reaching it is not mistaken for
        // the expected exception.
        FAIL() << "no graph, yet constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to load compute graph at"), std::string::npos) << e.what();
    }
}

TEST_F(SkinNetworkTest, PersonRegionIsTheBoxOfFaceAndBonesHalfAsLargeAgain)
{
    auto model = bodytest::standing_model();
    // Both sources of points must be present, or the box would not test their union.
    ASSERT_FALSE(model->inq_face()->inq_face_rect().inq_is_empty());
    ASSERT_GT(model->inq_bone_polygons(false).size(), 0u);
    const VImage image = picture(900, 600);

    double x0, y0, x1, y1;
    expected_box(*model, 900, 600, &x0, &y0, &x1, &y1);
    // These preconditions make the one pose cover both unclipped and clipped edges.
    ASSERT_GT(x0, 0.0);   // inside on the left and right,
    ASSERT_LT(x1, 600.0);
    ASSERT_EQ(y0, 0.0);   // cut at the top
    const VRect region = SkinMapEstimatorTF::inq_person_region(image, *model);
    // The region is held as centre and size, so its edges are recomputed, with a tolerance for
    // rounding.
    EXPECT_NEAR(region.center.x - region.width / 2, x0, 1e-9);
    EXPECT_NEAR(region.center.x + region.width / 2, x1, 1e-9);
    EXPECT_NEAR(region.center.y - region.height / 2, y0, 1e-9);
    EXPECT_NEAR(region.center.y + region.height / 2, y1, 1e-9);

    SkinMapEstimatorTF estimator{VString(dir.file(""))};
    const VImage mask = estimator.compute_skin_map(image, model.get());
    VBodySkinDetectionTF network{VString(dir.file("sm"))};
    network.allocate_session();
    // Uses the expected corners, not the region returned above, so the two masks agree only if the
    // estimator passes on the right box.
    const VImage direct = network.compute_skin_mask(image, VRect(VPoint2D(x0, y0), VPoint2D(x1, y1)));
    ASSERT_EQ(mask.inq_no_rows(), 900u);
    ASSERT_EQ(mask.inq_no_cols(), 600u);
    // The loop below indexes both masks with the same i.
    ASSERT_EQ(direct.inq_no_elements(), mask.inq_no_elements());
    unsigned differ = 0;
    for (unsigned i = 0; i < mask.inq_no_elements(); ++i)
        differ += mask.inq(i) != direct.inq(i);
    EXPECT_EQ(differ, 0u);
    // Skin inside the person's box only.
    const unsigned mid = static_cast<unsigned>((x0 + x1) / 2);
    // Within the box the mask follows layer 0 of the picture to within 2 levels.
    EXPECT_NEAR(mask.inq(400, mid), image.inq(400, mid, 0), 2);
    EXPECT_EQ(mask.inq(400, static_cast<unsigned>(x0) - 5), 0);
    EXPECT_EQ(mask.inq(400, static_cast<unsigned>(x1) + 5), 0);

    // The whole picture.
    const VImage whole = estimator.compute_skin_map(image);
    // With no model given, columns near both borders carry skin values too.
    EXPECT_NEAR(whole.inq(400, 5), image.inq(400, 5, 0), 2);
    EXPECT_NEAR(whole.inq(400, 595), image.inq(400, 595, 0), 2);
}

TEST_F(SkinNetworkTest, PersonOffThePictureGetsNoSkin)
{
    SkinMapEstimatorTF estimator{VString(dir.file(""))};
    const VImage image = picture(300, 400);
    BodySculpting::Skeleton away = bodytest::standing_skeleton();
    // Shifted 5000 pixels each way, the enlarged box still misses the 400 x 300 picture entirely.
    away.translate(VPoint2D(5000, 5000));
    auto far = bodytest::table_model(away);
    visiontest::Messages m;
    EXPECT_TRUE(SkinMapEstimatorTF::inq_person_region(image, *far).inq_is_empty());
    const VImage mask = estimator.compute_skin_map(image, far.get());
    EXPECT_TRUE(m.has("SkinMapEstimatorTF::compute_skin_map -- the person has no region on the picture\n"));
    // The result is a full-size mask of zeros, not an empty image.
    ASSERT_EQ(mask.inq_no_rows(), 300u);
    ASSERT_EQ(mask.inq_no_cols(), 400u);
    EXPECT_EQ(nonzero(mask), 0u);
    // No person at all.
    EXPECT_EQ(nonzero(estimator.compute_skin_map(image, nullptr)), 0u);
}
