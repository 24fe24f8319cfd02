/*
 * Checks the Euclidean, similarity, affine and projective transforms against independent
 * references: Eigen's Umeyama fit, OpenCV's estimators and warps, Qt's mapping and values worked
 * out by hand. The fitting and warping tests run the library and the reference on the same points
 * or picture, then compare parameters, mapped points or pixels. Two helpers turn point lists into
 * Eigen matrices and compare single points. Tests of refused fits start from transforms that are
 * not the identity, so that finding the identity afterwards proves a reset. A Messages object has
 * to be opened before the calls whose warnings it is asked about.
 */
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Transforms/TransformTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QFileInfo>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <memory>

using namespace HLXVisionLib;
using namespace transformtest;

namespace {

// Puts one point in each column, the layout Eigen::umeyama reads; a matrix with points in rows
// would be taken as N-dimensional data.
Eigen::Matrix2Xd eigen_points(const std::vector<VPoint2D>& p)
{
    Eigen::Matrix2Xd m(2, p.size());
    for (size_t i = 0; i < p.size(); ++i)
        m.col(static_cast<Eigen::Index>(i)) << p[i].x, p[i].y;
    return m;
}

// Compares coordinates only, not the set flag. Both checks are EXPECT, so a miss in x still
// reports y and the calling test goes on.
void expect_point_near(const VPoint2D& a, const VPoint2D& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

}  // namespace

TEST(VTransform2DEuc, EstimatesFromTwoPairsAndMapsPoints)
{
    VTransform2DEuc e;
    // The input direction (1, 0) becomes (1, 2) - (1, 1) = (0, 1), a turn of pi/2, and the offset
    // is the image of the origin, (1, 1).
    ASSERT_TRUE(e.compute(std::vector<VPoint2D>{{0, 0}, {1, 0}}, std::vector<VPoint2D>{{1, 1}, {1, 2}}));
    EXPECT_NEAR(e.angle, M_PI / 2, 1e-12);
    EXPECT_NEAR(e.x_offset, 1, 1e-12);
    EXPECT_NEAR(e.y_offset, 1, 1e-12);

    // Rotation comes before the offset: (1, 0) turns to (0, 1) and then moves by (1, 0) to (1, 1).
    // The inverse has to take the offset off first, or it would not return to (1, 0).
    const VTransform2DEuc t(M_PI / 2, 1, 0);
    expect_point_near(t * VPoint2D(1, 0), VPoint2D(1, 1), 1e-12);
    expect_point_near(t.inq_inverse() * VPoint2D(1, 1), VPoint2D(1, 0), 1e-12);
    // An unset point passes through with its coordinates and flag untouched; mapped like a set
    // one, (3, 4) would become (-4, 3) + (1, 0) = (-3, 3).
    const VPoint2D unset(3, 4, false);
    const VPoint2D same = t.apply(unset);
    EXPECT_FALSE(same.inq_is_set());
    EXPECT_EQ(same, unset);
}

// Sets that a reflection fits better than any rotation (the centred
// cross-covariance has a determinant of 0 or below): the Euclidean fit is
// the proper rotation of least squared error and the similarity its scaled
// form. References: Eigen's Umeyama fit (sign-corrected SVD) with and
// without scaling, and OpenCV's partial affine fit (every point an inlier
// under its huge threshold, refined by Levenberg-Marquardt over all of
// them), whose angle is that of the best similarity.
TEST(VTransform2DLinear, MirroredSetsTakeTheRotationOfLeastSquaredError)
{
    VSRand(23);
    std::vector<std::vector<VPoint2D>> ps, qs;
    // A set and its mirror image in the x axis, as given.
    ps.push_back({{0, 0}, {2, 0}, {0, 1}, {3, 2}});
    // Centred on the mean (1.25, 0.75), the input has spreads 6.75 in x and 2.75 in y and a mixed
    // sum of 2.25. Flipping y makes the determinant of the cross-covariance -(6.75 * 2.75 - 2.25 *
    // 2.25) = -13.5, so this pair qualifies for the test.
    qs.push_back({{0, 0}, {2, 0}, {0, -1}, {3, -2}});
    // Mirrored in either axis, then turned, scaled, moved and disturbed.
    for (int trial = 0; trial < 8; ++trial) {
        // The sets grow from 3 points to 17, so both the smallest sets and well overdetermined
        // ones are fitted.
        const std::vector<VPoint2D> p = random_points(3 + 2 * trial, -40, 40);
        std::vector<VPoint2D> mirrored;
        for (const VPoint2D& x : p)
            mirrored.emplace_back(trial % 2 ? -x.x : x.x, trial % 2 ? x.y : -x.y);
        // The scale stays positive, so this pose keeps the handedness that the mirroring gave: its
        // matrix has determinant scale squared, and the cross-covariance keeps its negative sign
        // until noise is added.
        const VTransform2DSim pose(VRandUniform(-3.1, 3.1), VRandUniform(0.5, 2.0), VRandUniform(-20, 20),
                                   VRandUniform(-20, 20));
        ps.push_back(p);
        // Noise rises from 0 in the first trial to 1.4 in the last, small beside coordinates that
        // span 80.
        qs.push_back(with_noise(mapped(pose, mirrored), 0.2 * trial));
    }

    for (size_t k = 0; k < ps.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<VPoint2D>& p = ps[k];
        const std::vector<VPoint2D>& q = qs[k];
        const Eigen::Matrix2Xd ep = eigen_points(p), eq = eigen_points(q);
        // Both sets are centred before the product, because the sign test below concerns the turn
        // alone; with the means left in, the offset between the sets would enter the determinant.
        const Eigen::Matrix2Xd a = ep.colwise() - ep.rowwise().mean(), b = eq.colwise() - eq.rowwise().mean();
        // Guards the premise of the test. With a positive determinant a plain rotation would
        // already be the best orthogonal fit, and the checks below would pass without touching the
        // mirrored case.
        ASSERT_LT((b * a.transpose()).determinant(), 0.0);

        VTransform2DEuc e;
        ASSERT_TRUE(e.compute(p, q));
        const Eigen::Matrix3d u = Eigen::umeyama(ep, eq, false);
        // The reference has to be a proper rotation itself before its angle means anything. The
        // extra parentheses keep the comma in <2, 2> from splitting the macro's arguments.
        ASSERT_GT((u.topLeftCorner<2, 2>().determinant()), 0.0);
        // Angles are compared modulo a full turn: remainder brings the difference into [-pi, pi],
        // so results of pi and -pi count as equal instead of 2 pi apart.
        EXPECT_NEAR(std::remainder(e.angle - std::atan2(u(1, 0), u(0, 0)), 2 * M_PI), 0.0, 1e-9);
        // The best offset is the output mean minus the turned input mean, so a tiny error in the
        // angle reaches it multiplied by the distance of the input mean from the origin.
        EXPECT_NEAR(e.x_offset, u(0, 2), 1e-8);
        EXPECT_NEAR(e.y_offset, u(1, 2), 1e-8);

        const VTransform2DSim sim(p, q);
        const Eigen::Matrix3d us = Eigen::umeyama(ep, eq, true);
        const VArray sa = sim.inq_a();
        // The matrix entries below cannot show a negative scale: -s with the angle moved by pi
        // gives the same four numbers as s. Only this check pins the sign.
        EXPECT_GT(sim.scale, 0.0);
        // Comparing the entries of the linear part tests scale and angle together, and needs no
        // wrapping of the angle.
        EXPECT_NEAR(sa.inq_new(0, 0), us(0, 0), 1e-9);
        EXPECT_NEAR(sa.inq_new(0, 1), us(0, 1), 1e-9);
        EXPECT_NEAR(sa.inq_new(1, 0), us(1, 0), 1e-9);
        EXPECT_NEAR(sa.inq_new(1, 1), us(1, 1), 1e-9);
        EXPECT_NEAR(sim.x_offset, us(0, 2), 1e-8);
        EXPECT_NEAR(sim.y_offset, us(1, 2), 1e-8);

        // OpenCV refines its answer by iteration, so the angles taken from it are held to 1e-6,
        // while Eigen's closed form is held to 1e-9.
        const cv::Mat m = cv::estimateAffinePartial2D(to_cv(p), to_cv(q), cv::noArray(), cv::RANSAC, 1e9, 2000,
                                                      0.99, 200);
        ASSERT_FALSE(m.empty());
        // The first column of the matrix is scale * (cos, sin), so atan2 gives the angle whatever
        // the positive scale is. That lets one value serve for the Euclidean and the similarity
        // fit alike.
        const double cv_angle = std::atan2(m.at<double>(1, 0), m.at<double>(0, 0));
        EXPECT_NEAR(std::remainder(e.angle - cv_angle, 2 * M_PI), 0.0, 1e-6);
        EXPECT_NEAR(std::remainder(sim.angle - cv_angle, 2 * M_PI), 0.0, 1e-6);
    }
}

// Points on the line y = x mirrored onto y = -x: the rotation and
// reflection parts of the cross-covariance have equal magnitudes, and the
// turn by -pi/2 lays every point exactly on its image (the squared error
// over turns t is a constant plus 4 S sin t, S the points' spread).
TEST(VTransform2DEuc, TiedReflectionTakesTheRotationThatFitsExactly)
{
    // With the means removed, each point (d, d) goes to (d, -d). The dot products cancel to 0 and
    // the cross products add up to -2 * 14/3 = -28/3, so the best angle is atan2(-28/3, 0) =
    // -pi/2.
    const std::vector<VPoint2D> p{{0, 0}, {1, 1}, {3, 3}};
    const std::vector<VPoint2D> q{{0, 0}, {1, -1}, {3, -3}};
    VTransform2DEuc e;
    ASSERT_TRUE(e.compute(p, q));
    EXPECT_NEAR(e.angle, -M_PI / 2, 1e-12);
    // The turn by -pi/2 takes (x, y) to (y, -x), so (3, 3) lands on (3, -3) and no offset is left
    // over.
    for (size_t i = 0; i < p.size(); ++i)
        expect_point_near(e.apply(p[i]), q[i], 1e-9);
}

// Three joints of a nearly straight limb (shoulder, elbow, wrist) fitted
// onto the same limb turned, moved and bent the other way: the bend makes
// a reflection fit better than any rotation, yet the fit is the turn. The
// angle of least squared error comes from Eigen's Umeyama fit; every joint
// then lands within the bend of its image, where a flipped fit would swap
// the shoulder and the wrist.
TEST(VTransform2DLinear, NearlyStraightLimbsTakeTheirTurnWhenTheBendIsMirrored)
{
    // The elbow lies 0.3 off the line between the ends. That is enough to give the set a
    // handedness and small enough that the length of the limb settles the angle.
    const std::vector<VPoint2D> limb{{0, 0}, {10, 0.3}, {20, 0}};
    const std::vector<VPoint2D> bent_back{{0, 0}, {10, -0.3}, {20, 0}};
    // The turns 3.0 and -2.6 lie close to the ends of the angle range, where a fit that is off by
    // half a turn or wraps differently would show.
    for (const double turn : {0.0, 0.5, 2.0, -1.2, 3.0, -2.6}) {
        SCOPED_TRACE(turn);
        const VTransform2DSim pose(turn, 1.3, 40.0, -15.0);
        const std::vector<VPoint2D> q = mapped(pose, bent_back);
        const Eigen::Matrix2Xd ep = eigen_points(limb), eq = eigen_points(q);
        const Eigen::Matrix2Xd a = ep.colwise() - ep.rowwise().mean(), b = eq.colwise() - eq.rowwise().mean();
        // Centred, the limb has spreads 200 along and 0.06 across with no mixed term. The mirrored
        // bend gives -200 * 0.06 = -12, and the pose multiplies that by 1.3 squared, to about
        // -20.3.
        ASSERT_LT((b * a.transpose()).determinant(), 0.0);
        const Eigen::Matrix3d u = Eigen::umeyama(ep, eq, false);

        VTransform2DEuc e;
        ASSERT_TRUE(e.compute(limb, q));
        EXPECT_NEAR(std::remainder(e.angle - std::atan2(u(1, 0), u(0, 0)), 2 * M_PI), 0.0, 1e-9);
        EXPECT_NEAR(std::remainder(e.angle - turn, 2 * M_PI), 0.0, 1e-3);

        const VTransform2DSim sim(limb, q);
        EXPECT_NEAR(std::remainder(sim.angle - turn, 2 * M_PI), 0.0, 1e-3);
        // The mirrored bend costs a little scale: the least-squares value is 1.3 * (200 - 0.06) /
        // (200 + 0.06), about 1.2992, which is still within 1e-3 of 1.3.
        EXPECT_NEAR(sim.scale, 1.3, 1e-3);
        // The bound is 0.78. The elbow misses by about 0.52 and the ends by about 0.26, whereas a
        // fit turned by a further pi would put the shoulder 26 units away, at the wrist.
        for (size_t i = 0; i < limb.size(); ++i)
            EXPECT_LT(std::hypot(sim.apply(limb[i]).x - q[i].x, sim.apply(limb[i]).y - q[i].y), 2 * 1.3 * 0.3)
                << "joint " << i;
    }
}

TEST(VTransform2DSim, EstimatesScaleAndAngle)
{
    // The two input points come first, then their two images. The segment of length 1 along x
    // becomes one of length 2 along y, hence scale 2 and angle pi/2, and the origin stays put.
    const VTransform2DSim s(VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(0, 0), VPoint2D(0, 2));
    EXPECT_NEAR(s.scale, 2, 1e-12);
    EXPECT_NEAR(s.angle, M_PI / 2, 1e-12);
    EXPECT_NEAR(s.x_offset, 0, 1e-12);
    EXPECT_NEAR(s.y_offset, 0, 1e-12);
}

TEST(VTransform2DLinear, EuclideanAndSimilarityFitsMatchEigenUmeyama)
{
    VSRand(11);
    for (int trial = 0; trial < 5; ++trial) {
        const std::vector<VPoint2D> p = random_points(12 + trial, -50, 50);
        const VTransform2DSim truth(VRandUniform(-3, 3), VRandUniform(0.5, 2), VRandUniform(-20, 20),
                                    VRandUniform(-20, 20));
        // The noise leaves residuals, so the fits have to agree on the least-squares answer and
        // not merely recover an exact pose.
        const std::vector<VPoint2D> q = with_noise(mapped(truth, p), 0.3);
        // One flag picks both the reference and the kind under test, so scaling has to be on or
        // off in both at once.
        for (bool with_scaling : {false, true}) {
            const Eigen::Matrix3d u = Eigen::umeyama(eigen_points(p), eigen_points(q), with_scaling);
            // The casts give both arms of the conditional one pointer type. The similarity is
            // built from std::vector lists and the Euclidean from VPoint2DVec, so two forms of
            // constructor are used as well.
            const std::unique_ptr<VTransform2DLinearBase> t(
                with_scaling ? static_cast<VTransform2DLinearBase*>(new VTransform2DSim(p, q))
                             : static_cast<VTransform2DLinearBase*>(new VTransform2DEuc(VPoint2DVec(p), VPoint2DVec(q))));
            const VArray a = t->inq_a();
            EXPECT_NEAR(a.inq_new(0, 0), u(0, 0), 1e-9);
            EXPECT_NEAR(a.inq_new(0, 1), u(0, 1), 1e-9);
            EXPECT_NEAR(a.inq_new(1, 0), u(1, 0), 1e-9);
            EXPECT_NEAR(a.inq_new(1, 1), u(1, 1), 1e-9);
            EXPECT_NEAR(t->x_offset, u(0, 2), 1e-9);
            EXPECT_NEAR(t->y_offset, u(1, 2), 1e-9);
        }
    }
}

TEST(VTransform2DLinear, WeightedFitsWithIntegerWeightsEqualDuplicatedPoints)
{
    VSRand(5);
    const std::vector<VPoint2D> p = random_points(8, -10, 10);
    // The images come from an affine map with shear, which no Euclidean or similarity transform
    // can match. The residuals make the weights matter; with an exact fit any positive weights
    // would give the same answer.
    const VTransform2DAff truth(1.2, 0.3, -0.2, 0.9, 4, -2);
    const std::vector<VPoint2D> q = with_noise(mapped(truth, p), 0.2);
    // A weight of 3 adds the same squared error as three copies of the pair, so the weighted fit
    // on 8 pairs has to equal the plain fit on 1 + 3 + 2 + 1 + 4 + 1 + 2 + 5 = 19.
    const int counts[8] = {1, 3, 2, 1, 4, 1, 2, 5};
    VArray w(8, 1);
    std::vector<VPoint2D> dp, dq;
    for (unsigned int i = 0; i < 8; ++i) {
        w.inq_data_ptr()[i] = counts[i];
        for (int k = 0; k < counts[i]; ++k) {
            dp.push_back(p[i]);
            dq.push_back(q[i]);
        }
    }
    const VPoint2DVec pv(p), qv(q), dpv(dp), dqv(dq);
    const VTransform2DEuc ew(pv, qv, w), ed(dpv, dqv);
    EXPECT_TRUE(ew.inq_is_close(ed, 1e-9));
    const VTransform2DSim sw(pv, qv, w), sd(dpv, dqv);
    EXPECT_TRUE(sw.inq_is_close(sd, 1e-9));
    const VTransform2DAff aw(pv, qv, w), ad(dpv, dqv);
    EXPECT_TRUE(aw.inq_is_close(ad, 1e-9));
}

TEST(VTransform2DLinear, WeightedFitsRefuseShortOrDegenerateInput)
{
    // The points are collinear, which leaves a rotation or similarity determined but not an affine
    // map. The length checks in the loop therefore have to be what refuses the first two kinds.
    const VPoint2DVec p(std::vector<VPoint2D>{{0, 0}, {1, 0}, {2, 0}});
    const VPoint2DVec q(std::vector<VPoint2D>{{1, 1}, {2, 1}, {3, 1}});
    const VPoint2DVec q_short(std::vector<VPoint2D>{{1, 1}, {2, 1}});
    VArray w(3, 1);
    w.ones(3, 1, 1);
    VArray w_short(2, 1);
    w_short.ones(2, 1, 1);

    // Holds pointers to the locals above, so those have to outlive the table. In each case one
    // argument is short and the other has its full three entries.
    struct Case {
        const char* name;
        const VPoint2DVec* out;
        const VArray* weights;
    };
    const Case cases[] = {{"short weights", &q, &w_short}, {"short output", &q_short, &w}};
    for (const Case& c : cases) {
        // Built afresh with parameters other than the identity for each case, so a call that
        // returned false but kept the old values would be caught.
        VTransform2DEuc e(0.5, 1, 1);
        VTransform2DSim s(0.5, 2, 1, 1);
        VTransform2DAff a(2, 0, 0, 2, 1, 1);
        visiontest::Messages messages;
        EXPECT_FALSE(e.compute_weighted(p, *c.out, *c.weights)) << c.name;
        EXPECT_FALSE(s.compute_weighted(p, *c.out, *c.weights)) << c.name;
        EXPECT_FALSE(a.compute_weighted(p, *c.out, *c.weights)) << c.name;
        EXPECT_TRUE(e.inq_is_identity() && s.inq_is_identity() && a.inq_is_identity()) << c.name;
        // Exactly one message for each of the three refused calls; a second warning for the same
        // refusal would fail here.
        EXPECT_EQ(messages.count(), 3u) << c.name;
    }
    // Collinear input: K is singular.
    VTransform2DAff a(2, 0, 0, 2, 1, 1);
    visiontest::Messages messages;
    // With equal weights the centred x values are -1, 0 and 1 and every y is 0, so the second
    // moments are 2, 0, 0 and 0 with determinant 0. The lengths match this time, so only the
    // geometry can refuse.
    EXPECT_FALSE(a.compute_weighted(p, q, w));
    EXPECT_TRUE(a.inq_is_identity());
    EXPECT_TRUE(messages.has("VTransform2DAff::compute_weighted -- the weighted points do not span the plane\n"));
}

TEST(VTransform2DAff, ThreePairsMatchOpenCVGetAffineTransform)
{
    // Three pairs give six equations for the six parameters, so the map is exact and each point
    // has to land on its image.
    const std::vector<VPoint2D> p{{3, 7}, {120, 15}, {40, 98}};
    const std::vector<VPoint2D> q{{10, 20}, {130, -5}, {70, 140}};
    const VTransform2DAff a(p[0], p[1], p[2], q[0], q[1], q[2]);
    // getAffineTransform reads single-precision points. These coordinates are small whole numbers,
    // so the conversion loses nothing, and the temporary lists live until the call returns.
    const cv::Mat m = cv::getAffineTransform(to_cv_float(p).data(), to_cv_float(q).data());
    // Ties the field names to OpenCV's 2 x 3 layout: each row holds two linear terms and then the
    // offset.
    EXPECT_NEAR(a.a11, m.at<double>(0, 0), 1e-9);
    EXPECT_NEAR(a.a12, m.at<double>(0, 1), 1e-9);
    EXPECT_NEAR(a.x_offset, m.at<double>(0, 2), 1e-9);
    EXPECT_NEAR(a.a21, m.at<double>(1, 0), 1e-9);
    EXPECT_NEAR(a.a22, m.at<double>(1, 1), 1e-9);
    EXPECT_NEAR(a.y_offset, m.at<double>(1, 2), 1e-9);
    for (int i = 0; i < 3; ++i)
        expect_point_near(a * p[i], q[i], 1e-9);
}

TEST(VTransform2DLinear, EstimatorsRefuseBadInputWithTheIdentity)
{
    struct Case {
        const char* message;
        VArray in;
        VArray out;
    };
    const VArray two = VArray(std::vector<VPoint2D>{{0, 0}, {1, 0}});
    const VArray one = VArray(std::vector<VPoint2D>{{0, 0}});
    const VArray three_rows(3, 4);
    // The order has to match the names below, and the affine kind has to stay at index 2, because
    // the second block chooses its input and message by that index.
    std::unique_ptr<VTransform2DLinearBase> kinds[] = {
        std::make_unique<VTransform2DEuc>(1, 2, 3), std::make_unique<VTransform2DSim>(1, 2, 3, 4),
        std::make_unique<VTransform2DAff>(1, 2, 3, 4, 5, 6)};
    const char* names[] = {"VTransform2DEuc", "VTransform2DSim", "VTransform2DAff"};
    for (int k = 0; k < 3; ++k) {
        VTransform2DLinearBase& t = *kinds[k];
        const std::string name = names[k];
        {
            visiontest::Messages messages;
            EXPECT_FALSE(t.compute(three_rows, three_rows));
            EXPECT_TRUE(t.inq_is_identity());
            EXPECT_TRUE(messages.has(name + "::compute -- the data must be in matching 2 x N arrays\n"));
        }
        {
            visiontest::Messages messages;
            // Each kind gets one pair fewer than it needs: two for the affine map, one for the
            // others.
            EXPECT_FALSE(t.compute(k == 2 ? two : one, k == 2 ? two : one));
            EXPECT_TRUE(messages.has(name + (k == 2 ? "::compute - need at least 3 data points"
                                                   : "::compute - need at least 2 data points")));
        }
    }
}

TEST(VTransform2DLinear, ProductsMapAsTheirFactorsInTurn)
{
    const VTransform2DEuc e(0.3, 2, -1);
    const VTransform2DSim s(-1.1, 1.7, -4, 3);
    const VTransform2DAff a(1.2, 0.4, -0.3, 0.8, 5, 6);
    const VTransform2DProj pr(1, 0.1, 3, -0.2, 1.1, 2, 0.001, 0.002, 1);
    const VPoint2D p(3.5, -2.25);
    // The left factor of a product acts last, so the expected point goes through second and then
    // first. Only mapped points are compared, which lets products of different kinds share one
    // check.
    auto check = [&](const VTransform2DBase& product, const VTransform2DBase& first, const VTransform2DBase& second,
                     const char* what) {
        const VPoint2D expect = first.apply(second.apply(p));
        const VPoint2D got = product.apply(p);
        EXPECT_NEAR(got.x, expect.x, 1e-10) << what;
        EXPECT_NEAR(got.y, expect.y, 1e-10) << what;
    };
    // All sixteen ordered pairs of the four kinds follow, as each order may have its own operator
    // and result type.
    check(e * e, e, e, "euc euc");
    check(e * s, e, s, "euc sim");
    check(e * a, e, a, "euc aff");
    check(e * pr, e, pr, "euc proj");
    check(s * e, s, e, "sim euc");
    check(s * s, s, s, "sim sim");
    check(s * a, s, a, "sim aff");
    check(s * pr, s, pr, "sim proj");
    check(a * e, a, e, "aff euc");
    check(a * s, a, s, "aff sim");
    check(a * a, a, a, "aff aff");
    check(a * pr, a, pr, "aff proj");
    check(pr * e, pr, e, "proj euc");
    check(pr * s, pr, s, "proj sim");
    check(pr * a, pr, a, "proj aff");
    check(pr * pr, pr, pr, "proj proj");
    // Inverses undo.
    check(e * e.inq_inverse(), VTransform2DEuc(), VTransform2DEuc(), "euc inverse");
    // Passing two default transforms, which are identities, makes the expected point p itself, so
    // the product has to undo its own factor.
    check(s * s.inq_inverse(), VTransform2DEuc(), VTransform2DEuc(), "sim inverse");
    check(a * a.inq_inverse(), VTransform2DEuc(), VTransform2DEuc(), "aff inverse");
    check(pr * pr.inq_inverse(), VTransform2DEuc(), VTransform2DEuc(), "proj inverse");
}

TEST(VTransform2DLinear, SingularInversesWarnAndGiveTheIdentity)
{
    visiontest::Messages messages;
    // The rows (1, 2) and (2, 4) are proportional: 1 * 4 - 2 * 2 = 0.
    EXPECT_TRUE(VTransform2DAff(1, 2, 2, 4, 1, 1).inq_inverse().inq_is_identity());
    EXPECT_TRUE(messages.has("VTransform2DAff::invert_new -- determinant is zero, cannot inver the trannsformation"));
    // A scale of 0 sends every point to the offset, so there is nothing to invert. The count below
    // shows that this refusal warns once too.
    EXPECT_TRUE(VTransform2DSim(0.2, 0, 1, 1).inq_inverse().inq_is_identity());
    EXPECT_EQ(messages.count(), 2u);
}

TEST(VTransform2DSim, ComparisonWrapsAnglesAndClosenessDoesNot)
{
    // The two differ by one full turn and map every point alike. Equality sees that, while
    // closeness compares the raw angles, about 6.28 apart.
    const VTransform2DSim a(0, 1.5, 2, 3), b(2 * M_PI, 1.5, 2, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(a.inq_is_close(b, 1e-6));
    const VTransform2DSim product = a * a.inq_inverse();
    EXPECT_TRUE(product.inq_is_close(VTransform2DSim(), 1e-12));
    // A fraction multiplies all four parameters, the scale included: 2 becomes 1, not the square
    // root of 2 and not the 1.5 halfway to the identity.
    const VTransform2DSim half = VTransform2DSim(1, 2, 4, 6).inq_fractional_transform(0.5);
    EXPECT_TRUE(half == VTransform2DSim(0.5, 1, 2, 3));
}

TEST(VTransform2DLinear, RectanglesAndQtTransforms)
{
    const VRect r(VPoint2D(1, 1), 4, 2, 0.1);
    const VRect er = VTransform2DEuc(0.2, 1, 0) * r;
    // The centre moves like any point, the sizes stay and the angles add: 0.2 + 0.1 = 0.3. Under
    // the similarity the sizes also take its scale, 4 * 3 = 12 and 2 * 3 = 6.
    expect_point_near(er.center, VTransform2DEuc(0.2, 1, 0) * VPoint2D(1, 1), 1e-12);
    EXPECT_DOUBLE_EQ(er.width, 4);
    EXPECT_NEAR(er.angle, 0.3, 1e-12);
    const VRect sr = VTransform2DSim(0.2, 3, 1, 0) * r;
    EXPECT_DOUBLE_EQ(sr.width, 12);
    EXPECT_DOUBLE_EQ(sr.height, 6);

    const VTransform2DAff t(QTransform::fromTranslate(3, 4));
    EXPECT_EQ(t.a11, 1);
    EXPECT_EQ(t.a22, 1);
    EXPECT_EQ(t.inq_offset(), VPoint2D(3, 4));
    QTransform q;
    // Qt computes x' as m11 * x + m21 * y + dx, so its off-diagonal terms sit transposed to a11
    // ... a22. Rotation and shear make them unequal, and mapping a point shows a wrong order.
    q.rotate(30).scale(2, 0.5).shear(0.1, 0.2).translate(5, -7);
    const VTransform2DAff tq(q);
    const QPointF qp = q.map(QPointF(3, 9));
    expect_point_near(tq * VPoint2D(3, 9), VPoint2D(qp.x(), qp.y()), 1e-9);
    visiontest::Messages messages;
    // The third argument is Qt's m13, a projective term; at 0.01 no affine map can hold it, so the
    // result is the identity.
    const VTransform2DAff refused(QTransform(1, 0, 0.01, 0, 1, 0, 0, 0, 1));
    EXPECT_TRUE(refused.inq_is_identity());
    EXPECT_TRUE(messages.has("VTransform2DAff::VTransform2DAff -- incoming transformation is not affine\n"));
    const VTransform2DAff wrong_size{VArray(3, 3)};
    EXPECT_TRUE(messages.has("VTransform2DAff(VArray) -- array not the correct size\n"));
    EXPECT_TRUE(wrong_size.inq_is_identity());
}

TEST(VTransform2DLinear, XmlRoundTripAndMissingProperties)
{
    VXmlDoc doc;
    // The long fraction and the 1e-300 come back equal only if the stored text keeps enough digits
    // and the exponent.
    const VTransform2DEuc e(0.1234567890123, -5.5, 1e-300);
    const VTransform2DSim s(-2.5, 0.333333333333333, 7, 8);
    const VTransform2DAff a(1.1, -2.2, 3.3, -4.4, 5.5, -6.6);
    VTransform2DEuc e2;
    VTransform2DSim s2;
    VTransform2DAff a2;
    ASSERT_TRUE(doc.set_root(e.write_params_to_xml(doc, "ignored")));
    // The root element is named after the class, not after the name passed to the writer.
    EXPECT_EQ(doc.inq_root().inq_name(), VString("VTransform2DEuc"));
    EXPECT_TRUE(e2.read_params_from_xml(doc.inq_root()));
    EXPECT_TRUE(e2 == e);
    VXmlDoc doc_s;
    ASSERT_TRUE(doc_s.set_root(s.write_params_to_xml(doc_s, "")));
    EXPECT_TRUE(s2.read_params_from_xml(doc_s.inq_root()));
    EXPECT_TRUE(s2 == s);
    EXPECT_EQ(s2.scale, s.scale);
    VXmlDoc doc_a;
    ASSERT_TRUE(doc_a.set_root(a.write_params_to_xml(doc_a, "")));
    EXPECT_TRUE(a2.read_params_from_xml(doc_a.inq_root()));
    // Confirms which argument goes where: the third is a21 and the last is y_offset.
    EXPECT_EQ(a2.a21, 3.3);
    EXPECT_EQ(a2.y_offset, -6.6);

    // A missing or unreadable property keeps its field.
    VXmlDoc partial;
    // The scale can be read, the angle is not a number and the offsets are absent, so each way a
    // property can turn out is covered by one element.
    const char* text = "<VTransform2DSim scale=\"2\" angle=\"x\"/>";
    ASSERT_TRUE(partial.load_data(text, std::strlen(text)));
    VTransform2DSim s3(0.5, 1, 3, 4);
    // Reading still returns true: only the scale changes, from 1 to 2, while the angle stays 0.5
    // and the x offset 3.
    EXPECT_TRUE(s3.read_params_from_xml(partial.inq_root()));
    EXPECT_EQ(s3.scale, 2);
    EXPECT_EQ(s3.angle, 0.5);
    EXPECT_EQ(s3.x_offset, 3);
}

TEST(VTransform2DLinear, CloneKeepsKindAndParameters)
{
    const VTransform2DSim s(0.4, 2, 1, -1);
    // The caller owns what clone returns, hence the smart pointer. The type is checked before the
    // cast to the concrete kind.
    std::unique_ptr<VTransform2DLinearBase> c(s.clone());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->inq_type(), V_TRANSFORM_SIMILARITY);
    EXPECT_TRUE(static_cast<VTransform2DSim&>(*c) == s);
    const VTransform2DAff a(1, 2, 3, 4, 5, 6);
    std::unique_ptr<VTransform2DLinearBase> ca(a.clone());
    // A tolerance of 1e-300 amounts to equality here, as neighbouring doubles near 1 are about
    // 2e-16 apart.
    EXPECT_TRUE(static_cast<VTransform2DAff&>(*ca).inq_is_close(a, 1e-300));
}

TEST(VTransform2DLinear, ArrayImageWarpMatchesOpenCVAndRefusesBadBoxes)
{
    VArray image(10, 10);
    // Since 251 is prime and larger than 100, all hundred pixels differ, so a shifted or
    // transposed read cannot go unnoticed.
    for (unsigned int i = 0; i < 100; ++i)
        image.inq_data_ptr()[i] = (i * 37) % 251;
    const VArray same = VTransform2DEuc().apply_to_image(image, VRect(10, 10));
    EXPECT_TRUE(same.inq_is_equal(image));

    const VTransform2DAff a(0.9, 0.2, -0.1, 1.1, 1.5, -0.5);
    VRect box;
    // Fractional sizes round up: 13.5 by 9.2 gives 14 columns and 10 rows.
    box.set_by_top_left(VPoint2D(-2, 1), 13.5, 9.2, 0);
    const VArray warped = a.apply_to_image(image, box);
    ASSERT_EQ(warped.inq_no_cols(), 14u);
    ASSERT_EQ(warped.inq_no_rows(), 10u);
    // The output starts at the box's corner, so the corner comes off the offsets: 1.5 - (-2) = 3.5
    // and -0.5 - 1 = -1.5. The flags of the warp below leave out WARP_INVERSE_MAP, so the matrix
    // runs from source to output.
    cv::Mat m = (cv::Mat_<float>(2, 3) << 0.9f, 0.2f, 3.5f, -0.1f, 1.1f, -1.5f);
    cv::Mat expect;
    cv::warpAffine(image.to_cv_mat_float(), expect, m, cv::Size(14, 10), 9, cv::BORDER_CONSTANT, 0);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 14; ++c)
            ASSERT_EQ(warped.inq_new(r, c), expect.at<float>(r, c)) << r << " " << c;

    const double nan = std::nan("");
    struct Case {
        const char* name;
        VRect box;
    };
    VRect rotated(10, 10);
    rotated.angle = 0.1;
    VRect zero;
    VRect negative(5, 5);
    negative.width = -3;
    VRect not_a_number(5, 5);
    not_a_number.height = nan;
    VRect huge(5, 5);
    huge.width = 1e10;
    // Each side fits an int on its own, but the product is 4.9e9, beyond 32 bits, so checking the
    // sides alone would not be enough.
    VRect too_many(5, 5);
    too_many.width = 70000;
    too_many.height = 70000;
    const Case cases[] = {{"rotated", rotated},   {"zero", zero}, {"negative", negative},
                          {"nan", not_a_number}, {"huge", huge}, {"too many pixels", too_many}};
    for (const Case& c : cases) {
        visiontest::Messages messages;
        // Each unusable box gives an empty array and one message, not a cropped or clamped
        // picture.
        EXPECT_TRUE(a.apply_to_image(image, c.box).inq_is_empty()) << c.name;
        EXPECT_EQ(messages.count(), 1u) << c.name;
    }
    visiontest::Messages messages;
    EXPECT_TRUE(a.apply_to_image(VArray(), VRect(5, 5)).inq_is_empty());
    EXPECT_TRUE(messages.has("VTransform2DAff::apply -- size of the image is not appropriate"));
}

TEST(VTransform2DLinear, PhotographWarpEqualsOneWarpAffineOfTheColourPicture)
{
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    KYTEST_REQUIRE(!(std::string(KY_OPENCV_SAMPLES).empty() || !QFileInfo::exists(QString::fromStdString(path))), "opencv-doc's sample pictures are not installed");
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const VImage photo(bgr, true);
    ASSERT_EQ(photo.inq_no_layers(), 3u);
    const VTransform2DAff shear(0.95, 0.3, -0.12, 1.05, 14.25, -20.5);
    VRect box;
    box.set_by_top_left(VPoint2D(-30.5, 12.25), 640.3, 420.7, 0);
    const VImage warped = shear.apply_to_image(photo, box);
    // 640.3 by 420.7 rounds up to 641 by 421, the size the reference warp has to be given as well.
    ASSERT_EQ(warped.inq_no_cols(), 641u);
    ASSERT_EQ(warped.inq_no_rows(), 421u);
    ASSERT_EQ(warped.inq_no_layers(), 3u);

    // The matrix is taken relative to the box's corner, as the output's first pixel lies there;
    // the same matrix narrowed to float drives the reference, so that both round alike.
    const VArray m = shear.inq_2x3_linear_matrix(box.inq_corner1());
    cv::Mat m32(2, 3, CV_32F);
    for (int i = 0; i < 6; ++i)
        m32.at<float>(i / 3, i % 3) = static_cast<float>(m.inq_data_ptr()[i]);
    cv::Mat expect;
    cv::warpAffine(bgr, expect, m32, cv::Size(641, 421), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const cv::Mat ours = warped.to_cv_mat_uchar(true);
    // The largest difference over all pixels and channels has to be 0, which also requires the
    // channel order to survive the way through VImage and back.
    EXPECT_EQ(cv::norm(ours, expect, cv::NORM_INF), 0.0);

    // The OpenCV-matrix form gives the same picture as an array.
    const VArray as_array = shear.apply_to_cv_image(bgr, box);
    EXPECT_TRUE(as_array.inq_is_equal(VArray(warped)));

    visiontest::Messages messages;
    VRect rotated = box;
    rotated.angle = 0.1;
    EXPECT_TRUE(shear.apply_to_image(photo, rotated).inq_is_empty());
    EXPECT_TRUE(shear.apply_to_image(VImage(), box).inq_is_empty());
    VRect nan_box = box;
    nan_box.width = std::nan("");
    EXPECT_TRUE(shear.apply_to_image(photo, nan_box).inq_is_empty());
    // One message each for the turned box, the empty picture and the box of NaN width.
    EXPECT_EQ(messages.count(), 3u);
}

// Every layer count and border comes out as OpenCV's warp of that layer on
// its own, into a zero picture: one, two and four layers, the constant, the
// replicated and the transparent border, nearest and bilinear sampling; an
// output larger than the source (one warp of the interleaved layers) and
// one much smaller (layer by layer).
TEST(VTransform2DLinear, LayersWarpAsEachOnItsOwn)
{
    const VTransform2DSim turn(0.3, 1.2, 4.5, -3.25);
    VRect large, small;
    large.set_by_top_left(VPoint2D(-2, 1.5), 37.5, 29, 0);
    small.set_by_top_left(VPoint2D(3, -1), 11.5, 9, 0);
    for (const VRect& box : {large, small}) {
        // The loop runs over copies, so the box is recognised by value. 37.5 by 29 gives 38 x 29 =
        // 1102 pixels against the source's 837, and 11.5 by 9 gives 12 x 9 = 108.
        const int out_cols = box == large ? 38 : 12, out_rows = box == large ? 29 : 9;
        SCOPED_TRACE(testing::Message() << "output " << out_cols << " x " << out_rows);
        const cv::Mat m = [&] {
            const VArray a = turn.inq_2x3_linear_matrix(box.inq_corner1());
            cv::Mat out(2, 3, CV_32F);
            for (int i = 0; i < 6; ++i)
                out.at<float>(i / 3, i % 3) = static_cast<float>(a.inq_data_ptr()[i]);
            return out;
        }();
        for (unsigned int layers : {1u, 2u, 3u, 4u})
            for (int border : {cv::BORDER_CONSTANT, cv::BORDER_REPLICATE, cv::BORDER_TRANSPARENT})
                for (int flags : {0, 9}) {
                    SCOPED_TRACE(testing::Message() << layers << " layers, border " << border << ", flags " << flags);
                    VImage image(31, 27, layers);
                    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
                        image.inq_data_ptr()[i] = static_cast<unsigned char>((i * 37 + i / 27) % 251);
                    const VImage warped = turn.apply_to_image_cv_opts(image, box, flags, border);
                    ASSERT_EQ(warped.inq_no_layers(), layers);
                    ASSERT_EQ(warped.inq_no_cols(), static_cast<unsigned int>(out_cols));
                    ASSERT_EQ(warped.inq_no_rows(), static_cast<unsigned int>(out_rows));
                    const std::vector<cv::Mat> in = image.to_cv_mat_uchar_vec();
                    const std::vector<cv::Mat> out = warped.to_cv_mat_uchar_vec();
                    for (unsigned int l = 0; l < layers; ++l) {
                        // The zeros are needed for the transparent border: OpenCV leaves pixels
                        // that fall outside the source as they were. The size and type already
                        // match, so warpAffine writes into this buffer instead of allocating
                        // another.
                        cv::Mat expect = cv::Mat::zeros(out_rows, out_cols, CV_8U);
                        cv::warpAffine(in[l], expect, m, cv::Size(out_cols, out_rows), flags, border, cv::Scalar::all(0));
                        EXPECT_EQ(cv::norm(out[l], expect, cv::NORM_INF), 0.0) << "layer " << l;
                    }
                }
    }
}

// Downscales of a photograph (the layer-by-layer route, its sample
// positions found once for all layers in bands of rows) come out as
// OpenCV's warp of each layer on its own: a plain resize, a turned and
// sheared one reaching past the picture, each border, on one thread and
// several.
TEST(VTransform2DLinear, PhotographDownscalesWarpEachLayerAsOpenCVDoes)
{
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    KYTEST_REQUIRE(!std::string(KY_OPENCV_SAMPLES).empty() && QFileInfo::exists(QString::fromStdString(path)),
                   "opencv-doc's sample pictures are not installed");
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const VImage photo(bgr, true);
    const std::vector<cv::Mat> in = photo.to_cv_mat_uchar_vec();

    VTransform2DAff resize;
    resize.compute(VRect(photo), VRect(193.7, 121.3));
    const VTransform2DAff turn(0.31, -0.12, 0.09, 0.27, 11.75, -8.5);
    VRect resize_box(193.7, 121.3), turn_box;
    turn_box.set_by_top_left(VPoint2D(-20.25, 7.5), 230.5, 171, 0);
    // The cases refer to the locals above instead of copying them, so those must stay alive and
    // unchanged during the loop.
    const struct {
        const VTransform2DAff& t;
        const VRect& box;
    } cases[] = {{resize, resize_box}, {turn, turn_box}};
    for (const auto& c : cases) {
        const VArray a = c.t.inq_2x3_linear_matrix(c.box.inq_corner1());
        cv::Mat m(2, 3, CV_32F);
        for (int i = 0; i < 6; ++i)
            m.at<float>(i / 3, i % 3) = static_cast<float>(a.inq_data_ptr()[i]);
        for (int border : {cv::BORDER_CONSTANT, cv::BORDER_REPLICATE, cv::BORDER_TRANSPARENT})
            for (int threads : {1, 4}) {
                SCOPED_TRACE(testing::Message() << "border " << border << ", " << threads << " threads");
                // The thread count is global to the tests that follow, so it is put back right
                // after the warp, before an ASSERT could leave the function.
                const int before = omp_get_max_threads();
                omp_set_num_threads(threads);
                const VImage warped = c.t.apply_to_image_cv_opts(photo, c.box, 9, border);
                omp_set_num_threads(before);
                ASSERT_EQ(warped.inq_no_layers(), 3u);
                // Keeps the cases on the downscaling route: the output has to hold less than half
                // the source's pixels. The boxes give 194 x 122 and 231 x 171.
                ASSERT_LT(2 * warped.inq_no_rows() * warped.inq_no_cols(), photo.inq_no_rows() * photo.inq_no_cols());
                const std::vector<cv::Mat> out = warped.to_cv_mat_uchar_vec();
                for (unsigned int l = 0; l < 3; ++l) {
                    cv::Mat expect = cv::Mat::zeros(out[l].rows, out[l].cols, CV_8U);
                    cv::warpAffine(in[l], expect, m, expect.size(), 9, border, cv::Scalar::all(0));
                    EXPECT_EQ(cv::norm(out[l], expect, cv::NORM_INF), 0.0) << "layer " << l;
                    // Two black pictures would also be equal, so more than a quarter of each
                    // expected layer has to be non-zero.
                    EXPECT_GT(cv::countNonZero(expect), expect.rows * expect.cols / 4) << "layer " << l;
                }
            }
    }
}
