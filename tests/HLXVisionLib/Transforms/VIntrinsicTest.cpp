/*
 * Checks the five camera intrinsics: how they are built from a size, a rectangle or plain numbers,
 * how they become a 3 x 3 matrix, and how they map points forwards and back. Random points are
 * compared with Eigen's product and inverse, while lists and arrays are checked against
 * hand-worked values and against each other.
 */
#include "HLXVisionLib/Transforms/VIntrinsic.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

using namespace HLXVisionLib;

namespace {

// Compares exactly, which suits values that are stored or halved without rounding.
void expect_values(const VIntrinsic& k, double fx, double fy, double cx, double cy, double s)
{
    EXPECT_EQ(k.fx, fx);
    EXPECT_EQ(k.fy, fy);
    EXPECT_EQ(k.cx, cx);
    EXPECT_EQ(k.cy, cy);
    EXPECT_EQ(k.s, s);
}

// Built from the fields and not through the conversion to VArray, so it is an independent
// reference for the mapping.
Eigen::Matrix3d matrix(const VIntrinsic& k)
{
    Eigen::Matrix3d K;
    K << k.fx, k.s, k.cx, 0, k.fy, k.cy, 0, 0, 1;
    return K;
}

}  // namespace

TEST(VIntrinsic, Constructors)
{
    expect_values(VIntrinsic(), 640, 640, 320, 240, 0);
    expect_values(VIntrinsic(640u, 480u), 640, 640, 320, 240, 0);
    // For an upright size the larger side is the height, so both focal lengths are 640 while the
    // centre is (240, 320).
    expect_values(VIntrinsic(480u, 640u), 640, 640, 240, 320, 0);
    VRect r;
    r.set_by_center(VPoint2D(1000, -50), 200, 100, 0.7);
    // Only the size counts, not the centre or the angle.
    expect_values(VIntrinsic(r), 200, 200, 100, 50, 0);
    expect_values(VIntrinsic(1, 2, 3, 4, 5), 1, 2, 3, 4, 5);
    VIntrinsic k;
    k.set(9, 8, 7, 6, 5);
    expect_values(k, 9, 8, 7, 6, 5);
}

TEST(VIntrinsic, CameraMatrix)
{
    const VArray K(VIntrinsic(800, 780, 310, 250, 2.5));
    ASSERT_EQ(K.inq_no_rows(), 3u);
    ASSERT_EQ(K.inq_no_cols(), 3u);
    // Row by row, with the skew at index 1, beside fx.
    const double expected[9] = {800, 2.5, 310, 0, 780, 250, 0, 0, 1};
    for (unsigned int i = 0; i < 9; ++i)
        EXPECT_EQ(K.inq_data_ptr()[i], expected[i]) << i;
}

TEST(VIntrinsic, ApplyMatchesTheCameraMatrix)
{
    VSRand(11);
    const VIntrinsic k(812.5, 790.25, 321.0, 233.5, -3.75);
    const Eigen::Matrix3d K = matrix(k);
    const Eigen::Matrix3d Kinv = K.inverse();
    for (int i = 0; i < 20; ++i) {
        const double x = VRandNormal(), y = VRandNormal(), w = VRandUniform(0.2, 3.0);
        // Homogeneous points are multiplied by K, and K's inverse undoes it.
        const Eigen::Vector3d ref = K * Eigen::Vector3d(x, y, w);
        const VProjPoint2D h = k.apply(VProjPoint2D(x, y, w));
        EXPECT_NEAR(h.x, ref.x(), 1e-9);
        EXPECT_NEAR(h.y, ref.y(), 1e-9);
        // The last row of the matrix is 0, 0, 1, so w passes through unchanged and can be compared
        // exactly.
        EXPECT_EQ(h.w, w);
        const Eigen::Vector3d inv = Kinv * Eigen::Vector3d(h.x, h.y, h.w);
        const VProjPoint2D b = k.apply_inverse(h);
        EXPECT_NEAR(b.x, inv.x(), 1e-12);
        EXPECT_NEAR(b.y, inv.y(), 1e-12);
        EXPECT_NEAR(b.x, x, 1e-12);
        EXPECT_NEAR(b.y, y, 1e-12);

        // A plane point is the homogeneous point with w = 1.
        const VPoint2D p = k.apply(VPoint2D(x, y, false));
        // The input was made unset, so the mapping does not carry the flag over.
        EXPECT_TRUE(p.inq_is_set());
        const Eigen::Vector3d ref1 = K * Eigen::Vector3d(x, y, 1);
        EXPECT_NEAR(p.x, ref1.x(), 1e-9);
        EXPECT_NEAR(p.y, ref1.y(), 1e-9);
        const VPoint2D q = k.apply_inverse(p);
        EXPECT_TRUE(q.inq_is_set());
        EXPECT_NEAR(q.x, x, 1e-12);
        EXPECT_NEAR(q.y, y, 1e-12);
    }
}

TEST(VIntrinsic, ListsAndArrays)
{
    const VIntrinsic k(500, 400, 100, 50, 1);
    const std::vector<VPoint2D> pts{VPoint2D(0, 0), VPoint2D(1, -1, false), VPoint2D(0.5, 2)};
    const std::vector<VPoint2D> mapped = k.apply(pts);
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[0], VPoint2D(100, 50));
    // The skew of 1 multiplies y = -1, so x becomes 500 - 1 + 100 = 599 and y becomes -400 + 50 =
    // -350.
    EXPECT_EQ(mapped[1], VPoint2D(500 - 1 + 100, -400 + 50));
    // Every result is set, whatever the input said.
    EXPECT_TRUE(mapped[1].inq_is_set());
    const std::vector<VPoint2D> back = k.apply_inverse(mapped);
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(back[i].x, pts[i].x, 1e-12);
        EXPECT_NEAR(back[i].y, pts[i].y, 1e-12);
    }
    const VArray a = k.apply(VArray(pts));
    // The array form must agree with the list form to the last bit, whereas the way back is
    // allowed rounding.
    EXPECT_EQ(a, VArray(mapped));
    EXPECT_TRUE(k.apply_inverse(a).inq_is_close(VArray(pts), 1e-12));
    EXPECT_TRUE(k.apply(std::vector<VPoint2D>()).empty());
}
