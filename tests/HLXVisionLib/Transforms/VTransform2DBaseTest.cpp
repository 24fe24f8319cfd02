/*
 * Checks what the concrete 2D transforms share through their base class: lookup by name, creation
 * by the factory, mapping of points, arrays and images, and fitting to pairs of points or
 * rectangles. The fitting tests start from a known transform or known target corners, produce
 * matching pairs, and require the estimator to reproduce them. Tests that use random points seed
 * the generator first. Failing input is judged by the result, by whether the transform kept its
 * old values, and by the warning text held in a Messages object created before the call.
 */
#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/Transforms/TransformTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <memory>

using namespace HLXVisionLib;
using namespace transformtest;

TEST(VTransform2DBase, NamesAndKinds)
{
    EXPECT_EQ(VTransform2DBase::inq_transform_type("Similarity"), V_TRANSFORM_SIMILARITY);
    EXPECT_EQ(VTransform2DBase::inq_transform_type("similarity"), V_TRANSFORM_SIMILARITY);
    EXPECT_EQ(VTransform2DBase::inq_transform_type("MLS_affine"), V_TRANSFORM_MLS_AFFINE);
    // A name that matches no kind falls back to Euclidean instead of reporting an error, and the
    // empty name does the same.
    EXPECT_EQ(VTransform2DBase::inq_transform_type("shear"), V_TRANSFORM_EUCLIDEAN);
    EXPECT_EQ(VTransform2DBase::inq_transform_type(""), V_TRANSFORM_EUCLIDEAN);
    EXPECT_EQ(VTransform2DBase::inq_transform_name(V_TRANSFORM_MLS_SIMILARITY), VString("MLS_Similarity"));
    // Going from kind to name has no such fallback: 7 is one past the last named kind and gives
    // "Unknown". The round trip below therefore covers 0 to 6 only.
    EXPECT_EQ(VTransform2DBase::inq_transform_name(static_cast<VTransformType>(7)), VString("Unknown"));
    for (int k = 0; k <= 6; ++k) {
        const VTransformType type = static_cast<VTransformType>(k);
        EXPECT_EQ(VTransform2DBase::inq_transform_type(VTransform2DBase::inq_transform_name(type)), type);
    }
}

TEST(VTransform2DBase, FactoryMakesIdentitiesOfEachKind)
{
    // Kinds 0 to 3 are the ones the factory is asked to build here; each must report its own
    // number and start as the identity.
    for (int k = 0; k <= 3; ++k) {
        std::unique_ptr<VTransform2DBase> t(VTransform2DBase::new_instance(static_cast<VTransformType>(k)));
        ASSERT_TRUE(t) << k;
        EXPECT_EQ(t->inq_type(), k);
        EXPECT_TRUE(t->inq_is_identity()) << k;
    }
    // The two factory overloads treat bad input differently: an unknown number gives null, while
    // an unknown name gives a Euclidean transform, so only callers of the numeric form need a null
    // check.
    EXPECT_EQ(VTransform2DBase::new_instance(static_cast<VTransformType>(9)), nullptr);
    std::unique_ptr<VTransform2DBase> p(VTransform2DBase::new_instance("projective"));
    ASSERT_TRUE(p);
    EXPECT_NE(dynamic_cast<VTransform2DProj*>(p.get()), nullptr);
    EXPECT_TRUE(p->inq_is_identity());
    std::unique_ptr<VTransform2DBase> unknown(VTransform2DBase::new_instance("nothing"));
    EXPECT_NE(dynamic_cast<VTransform2DEuc*>(unknown.get()), nullptr);

    // The caller owns both levels: each transform is deleted singly, then the block of pointers
    // with delete[].
    VTransform2DBase** array = VTransform2DBase::new_array(V_TRANSFORM_AFFINE, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(array[i], nullptr);
        EXPECT_EQ(array[i]->inq_type(), V_TRANSFORM_AFFINE);
        delete array[i];
    }
    delete[] array;
    // An unknown kind still allocates the block, filled with null pointers, so it has to be
    // released even though it holds no transforms.
    VTransform2DBase** none = VTransform2DBase::new_array(static_cast<VTransformType>(12), 2);
    EXPECT_EQ(none[0], nullptr);
    EXPECT_EQ(none[1], nullptr);
    delete[] none;
}

TEST(VTransform2DBase, ListsAndArraysPassUnsetPoints)
{
    // No rotation and a shift of (1, 1), so (1, 2) must land on (2, 3).
    const VTransform2DEuc t(0, 1, 1);
    const std::vector<VPoint2D> v = t.apply_to_vec({VPoint2D(1, 2), VPoint2D(5, 5, false)});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], VPoint2D(2, 3));
    EXPECT_TRUE(v[0].inq_is_set());
    // The unset point keeps its place in the list, so indices still match the input, but it comes
    // out as (0, 0) and unset; its old coordinates (5, 5) are neither shifted nor kept.
    EXPECT_EQ(v[1], VPoint2D(0, 0));
    EXPECT_FALSE(v[1].inq_is_set());
    EXPECT_EQ(t.apply_to_point_vec(VPoint2DVec()).inq_no_points(), 0u);

    // Points are stored as columns, x in row 0 and y in row 1. The last one, (5, 6), becomes (6,
    // 7), read back below from column 2.
    const VArray a(std::vector<VPoint2D>{{1, 2}, {3, 4}, {5, 6}});
    const VArray m = t.apply_to_array(a);
    ASSERT_EQ(m.inq_no_cols(), 3u);
    EXPECT_EQ(m.inq_new(0, 2), 6);
    EXPECT_EQ(m.inq_new(1, 2), 7);
    {
        visiontest::Messages messages;
        // Three rows cannot be read as x and y, so the result is empty and a warning is given.
        EXPECT_TRUE(t.apply_to_array(VArray(3, 4)).inq_is_empty());
        EXPECT_TRUE(messages.has("VTransform2DBase::apply -- data must be 2xN"));
    }
    const VArray one = t * VArray(VPoint2D(4, 5));
    EXPECT_EQ(VPoint2D(one), VPoint2D(5, 6));
}

TEST(VTransform2DBase, ListEstimatorSkipsPairsWithAnUnsetPoint)
{
    const VTransform2DSim truth(0.7, 1.5, 3, -2);
    std::vector<VPoint2D> p{{0, 0}, {4, 1}, {100, 100, false}, {2, 5}, {-3, 2}};
    std::vector<VPoint2D> q = mapped(truth, p);
    // The source point at index 2 is unset, and its target is now a set point far from the true
    // image. If the estimator used this pair, the fit would miss the truth by much more than 1e-9.
    q[2] = VPoint2D(-50, 7);
    // The opposite case: the source is set and the target is not. Four usable pairs remain, at
    // indices 0, 1, 3 and 4.
    p.push_back(VPoint2D(9, 9));
    q.push_back(VPoint2D(0, 0, false));
    VTransform2DSim s;
    EXPECT_TRUE(s.compute(p, q));
    EXPECT_TRUE(s.inq_is_close(truth, 1e-9));

    VTransform2DSim kept(0.1, 2, 3, 4);
    visiontest::Messages messages;
    // Six points against one: the call fails before touching the transform, which must still equal
    // its starting values.
    EXPECT_FALSE(kept.compute(p, std::vector<VPoint2D>{{1, 1}}));
    EXPECT_TRUE(messages.has("VTransform2DBase::compute -- the two points vectors must be the same size\n"));
    EXPECT_TRUE(kept == VTransform2DSim(0.1, 2, 3, 4));
}

TEST(VTransform2DBase, RectangleEstimatorMapsCorners)
{
    const VRect a(VPoint2D(5, 5), 4, 2, 0);
    // Both rectangles are 4 by 2, so a rotation and a shift suffice. With different sizes the
    // Euclidean kind could not reach the corners, and the loop over all four kinds would fail.
    const VRect b(VPoint2D(20, 10), 4, 2, 0.5);
    for (int k = 0; k <= 3; ++k) {
        std::unique_ptr<VTransform2DBase> t(VTransform2DBase::new_instance(static_cast<VTransformType>(k)));
        ASSERT_TRUE(t->compute(a, b)) << k;
        const std::vector<VPoint2D> from = a.inq_corners(), to = b.inq_corners();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(t->apply(from[i]).x, to[i].x, 1e-9) << k;
            EXPECT_NEAR(t->apply(from[i]).y, to[i].y, 1e-9) << k;
        }
    }
}

TEST(VTransform2DBase, RobustComputationEdgeCases)
{
    VSRand(3);
    const std::vector<VPoint2D> p = random_points(20, 0, 100);
    const VTransform2DSim truth(0.3, 1.2, 10, -5);
    const std::vector<VPoint2D> q = mapped(truth, p);

    // Starts away from the identity so that a reset can be seen: with zero iterations the result
    // is 0.0 and the transform becomes the identity, not its former value.
    VTransform2DSim s(0.5, 2, 1, 1);
    EXPECT_EQ(s.compute_robust(p, q, 1.0, 0, 0, nullptr), 0.0);
    EXPECT_TRUE(s.inq_is_identity());

    // The pairs are exact, so ten iterations are enough for every pair to agree, and the returned
    // fraction of inliers is 1.0.
    EXPECT_EQ(s.compute_robust(p, q, 1.0, 10, 0, nullptr), 1.0);
    EXPECT_TRUE(s.inq_is_close(truth, 1e-9));

    // Only two points agree with any fit: the identity, even for a kind that
    // two points determine.
    const std::vector<VPoint2D> few_in{{0, 0}, {10, 0}, {50, 50}, {-40, 30}};
    const std::vector<VPoint2D> few_out{{0, 0}, {10, 0}, {-900, 400}, {700, -300}};
    VTransform2DEuc e(1, 2, 3);
    // At most two of the four pairs can agree, hence the bound 2 / 4 = 0.5. It is a bound and not
    // an equality because only one iteration is run.
    EXPECT_LE(e.compute_robust(few_in, few_out, 0.5, 1, 0, nullptr), 0.5);
    EXPECT_TRUE(e.inq_is_identity());

    VTransform2DAff a(2, 0, 0, 2, 0, 0);
    {
        visiontest::Messages messages;
        // The fifth argument asks for 5 while only four pairs exist. The call warns once, returns
        // 0.0 and leaves a11 at 2, unlike the cases above, which reset to the identity.
        EXPECT_EQ(a.compute_robust(few_in, few_out, 1.0, 10, 5, nullptr), 0.0);
        EXPECT_EQ(messages.count(), 1u);
        EXPECT_EQ(a.a11, 2);
    }
    {
        visiontest::Messages messages;
        // Twenty points against four, then arrays with three rows: both are refused with their own
        // message, and a11 is still 2 after the two calls.
        EXPECT_EQ(a.compute_robust(p, few_out, 1.0, 10, 0, nullptr), 0.0);
        EXPECT_TRUE(messages.has("VTransform2DBase::compute_robust -- the two points vectors must be the same size\n"));
        EXPECT_EQ(a.compute_robust(VArray(3, 5), VArray(3, 5), 1.0, 10, 0, nullptr), 0.0);
        EXPECT_TRUE(messages.has("VTransform2DBase:: compute robust -- needs two 2 x I arrays of same size"));
        EXPECT_EQ(a.a11, 2);
    }
}

TEST(VTransform2DBase, RobustFitsFindOpenCVsInliers)
{
    VSRand(21);
    const unsigned int n = 100;
    // OpenCV estimates from single-precision copies of the points: keep
    // them on a grid of 1/64 that floats hold exactly.
    auto on_grid = [](std::vector<VPoint2D> v) {
        // The list is taken by value, so the caller's points stay as they were and the rounded
        // copy is returned.
        for (VPoint2D& x : v)
            x = VPoint2D(std::round(x.x * 64) / 64, std::round(x.y * 64) / 64);
        return v;
    };
    const std::vector<VPoint2D> p = on_grid(random_points(n, 0, 500));
    struct Case {
        const char* name;
        std::unique_ptr<VTransform2DLinearBase> truth;
        std::unique_ptr<VTransform2DLinearBase> fit;
    };
    Case cases[2];
    cases[0] = {"affine", std::make_unique<VTransform2DAff>(1.1, 0.2, -0.15, 0.9, 20, -10),
                std::make_unique<VTransform2DAff>()};
    cases[1] = {"similarity", std::make_unique<VTransform2DSim>(0.4, 1.3, -15, 30),
                std::make_unique<VTransform2DSim>()};
    for (Case& c : cases) {
        std::vector<VPoint2D> q = with_noise(mapped(*c.truth, p), 0.2);
        std::vector<bool> outlier(n, false);
        // Offsets 0, 3 and 7 in each block of ten mark 30 of the 100 pairs as outliers, which is
        // where the expected fraction 0.7 comes from.
        for (unsigned int i = 0; i < n; i += 10)
            for (unsigned int k : {0u, 3u, 7u}) {
                outlier[i + k] = true;
                // Each coordinate moves by at least 40, so an outlier lies some 56 pixels or more
                // from its true place, far outside the threshold of 3.
                q[i + k] = VPoint2D(q[i + k].x + VRandUniform(40, 200), q[i + k].y - VRandUniform(40, 200));
            }
        // Mapping, noise and outlier shifts all leave the grid, so the targets are rounded once
        // more, after the last change to them.
        q = on_grid(q);
        const double threshold = 3.0;
        const double fraction = c.fit->compute_robust(p, q, threshold, 200, 0, nullptr);
        EXPECT_NEAR(fraction, 0.7, 1e-12) << c.name;

        cv::Mat inliers;
        // estimateAffine2D fits all six parameters, while estimateAffinePartial2D allows only
        // rotation, one scale and a shift, which matches the similarity kind.
        const cv::Mat m = std::string(c.name) == "affine"
                              ? cv::estimateAffine2D(to_cv(p), to_cv(q), inliers, cv::RANSAC, threshold, 2000, 0.99, 1000)
                              : cv::estimateAffinePartial2D(to_cv(p), to_cv(q), inliers, cv::RANSAC, threshold, 2000, 0.99, 1000);
        ASSERT_FALSE(m.empty());
        const VPoint2DVec mapped_points = c.fit->apply_to_point_vec(VPoint2DVec(p));
        for (unsigned int i = 0; i < n; ++i) {
            // The inlier test is repeated with the final transform, as a distance among the target
            // points, and compared with both OpenCV's mask and the outliers planted above.
            const bool ours = mapped_points[i].inq_dist(q[i]) < threshold;
            EXPECT_EQ(ours, inliers.at<uchar>(static_cast<int>(i)) != 0) << c.name << " " << i;
            EXPECT_EQ(ours, !outlier[i]) << c.name << " " << i;
        }
        const VArray a = c.fit->inq_2x3_linear_matrix(VPoint2D(0, 0));
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(a.inq_new(r, col), m.at<double>(r, col), 1e-6) << c.name << " " << r << col;
    }
}

TEST(VTransform2DBase, RobustWithPerCoordinateTolerances)
{
    VSRand(8);
    const std::vector<VPoint2D> p = random_points(30, 0, 100);
    const VTransform2DAff truth(0.9, 0.1, 0.05, 1.1, 3, 4);
    std::vector<VPoint2D> q = mapped(truth, p);
    // Every fifth pair is 50 off in x only, far beyond its tolerance of 0.5. That spoils 6 of 30
    // pairs and leaves the fraction 24 / 30.
    for (unsigned int i = 0; i < 30; i += 5)
        q[i].x += 50;
    // One tolerance for each coordinate of each point, in the same 2xN shape as the points, hence
    // 60 values.
    VArray tol(2, 30);
    for (unsigned int i = 0; i < 60; ++i)
        tol.inq_data_ptr()[i] = 0.5;
    VTransform2DAff a;
    EXPECT_NEAR(a.compute_robust(VArray(p), VArray(q), tol, 100, 0), 24.0 / 30, 1e-12);
    EXPECT_TRUE(a.inq_is_close(truth, 1e-9));
    // All inliers: the first iteration that finds them ends the search.
    VTransform2DAff b;
    // Maps the points afresh, because q still carries the shifted pairs.
    EXPECT_EQ(b.compute_robust(p, mapped(truth, p), tol, 1000, 0), 1.0);
}

TEST(VTransform2DBase, ClippedImagesAndTheWholeTransformedImage)
{
    VArray image(6, 8);
    for (unsigned int i = 0; i < 48; ++i)
        image.inq_data_ptr()[i] = i;
    const VTransform2DSim s(0, 2, 1, 1);
    const VArray whole = s.apply_to_image(image);
    EXPECT_EQ(whole.inq_no_cols(), 16u);
    EXPECT_EQ(whole.inq_no_rows(), 12u);
    // The whole image is framed from its own mapped corner, so the shift (1, 1) does not show:
    // output row 4, column 6 halves to source row 2, column 3.
    EXPECT_EQ(whole.inq_new(4, 6), image.inq_new(2, 3));
    // Without clipping the output keeps the source's 6 by 8 frame; external clipping grows it to
    // hold the whole mapped image.
    const VArray framed = s.apply_to_image_clip(image, V_CLIP_NONE);
    EXPECT_EQ(framed.inq_no_cols(), 8u);
    EXPECT_EQ(framed.inq_no_rows(), 6u);
    EXPECT_TRUE(s.apply_to_image_clip(image, V_CLIP_EXTERNAL).inq_is_equal(whole));
    visiontest::Messages messages;
    EXPECT_TRUE(s.apply_to_image_clip(image, V_CLIP_INTERNAL).inq_is_empty());
    EXPECT_TRUE(messages.has("VTrannsform2DAff::apply to image - internal clipping not yet implemented"));
}
