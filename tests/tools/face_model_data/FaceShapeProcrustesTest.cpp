// The face shapes' generalised Procrustes alignment: on the harvested faces
// (each also mirrored) against an independent numpy alignment (rotations by
// SVD with the reflection removed), on turned, scaled and shifted copies of
// one face, and on input it must refuse.
#include "tools/face_model_data/FaceShapeProcrustes.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "tests/Beautifier/Shape/ShapeTestSupport.h"
#include "tests/tools/face_model_data/FaceModelDataTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using FaceModelData::FaceShapeProcrustes;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using facemodeltest::harvested_faces;

namespace {

// The largest coordinate gap between two shapes of one length.
double max_gap(const VPoint2DVec& a, const VPoint2DVec& b)
{
    // The length is taken from a, so b needs at least as many points; two empty shapes give a gap
    // of 0.
    double gap = 0.0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        gap = std::max({gap, std::fabs(a[i].x - b[i].x), std::fabs(a[i].y - b[i].y)});
    return gap;
}

// Turns the shape about the origin, scales it and then shifts it, so dx and dy are not scaled
// themselves. The point (1, 0) turned by pi/2, scaled by 2 and shifted by (3, 4) lands on (3, 6).
// A positive scale never mirrors the shape.
VPoint2DVec moved(const VPoint2DVec& s, double angle, double scale, double dx, double dy)
{
    VPoint2DVec out;
    const double c = std::cos(angle), n = std::sin(angle);
    for (unsigned int i = 0; i < s.inq_no_points(); ++i)
        out.push_back(VPoint2D(scale * (c * s[i].x - n * s[i].y) + dx, scale * (n * s[i].x + c * s[i].y) + dy));
    return out;
}

}  // namespace

TEST(FaceShapeProcrustes, HarvestedFacesMatchNumpy)
{
    const std::vector<VPoint2DVec> faces = harvested_faces();
    ASSERT_GE(faces.size(), 100u) << "the harvested faces' table is missing or short";
    const FaceShapeProcrustes::Frame frame;
    FaceShapeProcrustes gpa;
    ASSERT_TRUE(gpa.align(faces, frame));
    EXPECT_LT(gpa.inq_no_passes(), 200);

    std::ostringstream in;
    // Seventeen significant digits let a double survive the trip through text unchanged. The
    // stream's default of six would write 384.12345 as 384.123, an error far above the 1e-6
    // allowed below.
    in.precision(17);
    in << frame.width << ' ' << frame.height << ' ' << frame.fill << ' ' << faces.size() << ' ' << 49 << '\n';
    for (const VPoint2DVec& f : faces)
        for (unsigned int i = 0; i < f.inq_no_points(); ++i)
            in << f[i].x << ' ' << f[i].y << '\n';
    std::string err;
    const std::vector<double> ref = shapetest::run_python(facemodeltest::kNumpyProcrustes, in.str(), &err);
    SHAPETEST_REQUIRE(!ref.empty(), err);
    ASSERT_EQ(ref.size(), (faces.size() + 1) * 98u);

    // The reference is a row of blocks of 98 numbers, 49 x and y pairs each. Block 0 is the mean
    // and block k + 1 is face k, so the y of point 3 in face 2 is at 3 * 98 + 2 * 3 + 1 = 301.
    auto gap_to_ref = [&](const VPoint2DVec& s, std::size_t block) {
        double gap = 0.0;
        for (unsigned int i = 0; i < 49; ++i)
            gap = std::max({gap, std::fabs(s[i].x - ref[block * 98 + 2 * i]),
                            std::fabs(s[i].y - ref[block * 98 + 2 * i + 1])});
        return gap;
    };
    EXPECT_LT(gap_to_ref(gpa.inq_mean(), 0), 1e-6) << "mean shape";
    double worst = 0.0;
    for (std::size_t k = 0; k < faces.size(); ++k)
        worst = std::max(worst, gap_to_ref(gpa.inq_aligned()[k], k + 1));
    EXPECT_LT(worst, 1e-6) << "aligned faces";
}

// Applied to the untouched input points, a stored transform must hold the turn, the scale, the
// shift and the fit into the frame together, or it misses the aligned shape.
TEST(FaceShapeProcrustes, TransformsTakeEachFaceOntoItsAlignedShape)
{
    const std::vector<VPoint2DVec> faces = harvested_faces();
    ASSERT_GE(faces.size(), 10u);
    FaceShapeProcrustes gpa;
    ASSERT_TRUE(gpa.align(faces, FaceShapeProcrustes::Frame()));
    ASSERT_EQ(gpa.inq_transforms().size(), faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const FaceShapeProcrustes::Similarity& t = gpa.inq_transforms()[k];
        // A rotation and uniform scale with y flipped: determinant -s^2.
        EXPECT_NEAR(t.a, -t.d, 1e-12) << k;
        EXPECT_NEAR(t.b, t.c, 1e-12) << k;
        // With d = -a and c = b the determinant is -(a * a + b * b): a = 2 and b = 1 give -5, a
        // scale of sqrt(5). The strict comparison also rejects a transform with zero scale.
        EXPECT_LT(t.a * t.d - t.b * t.c, 0.0) << k;
        VPoint2DVec mapped;
        for (unsigned int i = 0; i < faces[k].inq_no_points(); ++i)
            mapped.push_back(t.apply(faces[k][i]));
        EXPECT_LT(max_gap(mapped, gpa.inq_aligned()[k]), 1e-9) << "face " << k;
    }
}

TEST(FaceShapeProcrustes, MeanFillsTheFrameBottomUp)
{
    const std::vector<VPoint2DVec> faces = harvested_faces();
    ASSERT_FALSE(faces.empty());
    FaceShapeProcrustes::Frame frame;
    frame.fill = 0.5;
    FaceShapeProcrustes gpa;
    ASSERT_TRUE(gpa.align(faces, frame));
    const VPoint2DVec& m = gpa.inq_mean();
    const facemodeltest::Box box = facemodeltest::bounds(m);
    const double x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    EXPECT_NEAR(0.5 * (x0 + x1), 384.0, 1e-9);
    EXPECT_NEAR(0.5 * (y0 + y1), 480.0, 1e-9);
    // One side fills half the frame, the other at most half.
    const double fw = (x1 - x0) / 768.0, fh = (y1 - y0) / 960.0;
    // The scale is the same both ways, so the side that is larger relative to the frame sets it. A
    // face box twice as high as wide becomes 240 by 480: 480 / 960 is 0.5 and 240 / 768 is 0.3125.
    EXPECT_NEAR(std::max(fw, fh), 0.5, 1e-9);
    EXPECT_LE(std::min(fw, fh), 0.5 + 1e-9);
    // Bottom-up: the first face's picture heights run against the mean's
    // (the faces are upright, so the turn onto the first is small).
    const VPoint2DVec& first = faces[0];
    double my = 0.0, fy = 0.0;
    for (unsigned int i = 0; i < 49; ++i) {
        my += m[i].y / 49.0;
        fy += first[i].y / 49.0;
    }
    // Just the sign matters, so the sum is not divided by the number of points. Picture heights
    // 100 and 200 against mean heights 600 and 300 give 150 * -50 + -150 * 50 = -15000, negative
    // because picture y grows downwards.
    double cov = 0.0;
    for (unsigned int i = 0; i < 49; ++i)
        cov += (m[i].y - my) * (first[i].y - fy);
    EXPECT_LT(cov, 0.0);
}

// Copies that differ by a similarity alone have no shape difference left once aligned, so each
// aligned copy must equal the mean, not merely come near it.
TEST(FaceShapeProcrustes, SimilarCopiesAlignOntoOneShape)
{
    const std::vector<VPoint2DVec> faces = harvested_faces();
    ASSERT_FALSE(faces.empty());
    std::mt19937 rng(107);
    std::uniform_real_distribution<double> angle(-1.2, 1.2), scale(0.3, 4.0), shift(-500.0, 500.0);
    std::vector<VPoint2DVec> copies{faces[0]};
    for (int k = 0; k < 12; ++k)
        copies.push_back(moved(faces[0], angle(rng), scale(rng), shift(rng), shift(rng)));
    FaceShapeProcrustes gpa;
    ASSERT_TRUE(gpa.align(copies, FaceShapeProcrustes::Frame()));
    for (const VPoint2DVec& a : gpa.inq_aligned())
        EXPECT_LT(max_gap(a, gpa.inq_mean()), 1e-9);
    // The first copy alone gives the same frame shape.
    FaceShapeProcrustes one;
    ASSERT_TRUE(one.align({faces[0]}, FaceShapeProcrustes::Frame()));
    EXPECT_LT(max_gap(one.inq_mean(), gpa.inq_mean()), 1e-9);
}

TEST(FaceShapeProcrustes, OtherFacesMovedLeaveTheMean)
{
    const std::vector<VPoint2DVec> faces = harvested_faces();
    ASSERT_GE(faces.size(), 20u);
    std::vector<VPoint2DVec> some(faces.begin(), faces.begin() + 20);
    FaceShapeProcrustes gpa;
    ASSERT_TRUE(gpa.align(some, FaceShapeProcrustes::Frame()));
    // Faces after the first turned, scaled and shifted, and in another order.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(-0.8, 0.8), scale(0.5, 2.0), shift(-100.0, 100.0);
    // The first face stays unmoved and in front because the alignment's orientation follows it;
    // moving it could turn the whole result.
    std::vector<VPoint2DVec> changed{some[0]};
    // Faces 19 down to 1 are appended after face 0, so face k ends up at index 20 - k. Face 5,
    // compared below, is therefore at index 15.
    for (std::size_t k = some.size() - 1; k >= 1; --k)
        changed.push_back(moved(some[k], angle(rng), scale(rng), shift(rng), shift(rng)));
    FaceShapeProcrustes again;
    ASSERT_TRUE(again.align(changed, FaceShapeProcrustes::Frame()));
    EXPECT_LT(max_gap(gpa.inq_mean(), again.inq_mean()), 1e-7);
    EXPECT_LT(max_gap(gpa.inq_aligned()[5], again.inq_aligned()[some.size() - 5]), 1e-7);
    // A face mirrored without reordering its points is not turned back onto
    // itself: alignment never reflects.
    VPoint2DVec mirrored;
    // Negating x swaps the sides of the face while the point numbers stay, which no rotation,
    // scale and shift can undo.
    for (unsigned int i = 0; i < some[1].inq_no_points(); ++i)
        mirrored.push_back(VPoint2D(-some[1][i].x, some[1][i].y));
    FaceShapeProcrustes pair;
    ASSERT_TRUE(pair.align({some[1], mirrored}, FaceShapeProcrustes::Frame()));
    EXPECT_GT(max_gap(pair.inq_aligned()[0], pair.inq_aligned()[1]), 5.0);
}

TEST(FaceShapeProcrustes, RefusesBadInput)
{
    const VPoint2DVec tri(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(0, 10)});
    const VPoint2DVec pair(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(10, 0)});
    const VPoint2DVec single(std::vector<VPoint2D>{VPoint2D(3, 4)});
    const VPoint2DVec same(std::vector<VPoint2D>{VPoint2D(5, 5), VPoint2D(5, 5), VPoint2D(5, 5)});
    const VPoint2DVec unset(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(10, 0, false), VPoint2D(0, 10)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VPoint2DVec with_nan(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(nan, 0), VPoint2D(0, 10)});
    FaceShapeProcrustes::Frame zero_fill;
    zero_fill.fill = 0.0;
    FaceShapeProcrustes::Frame flat;
    flat.height = 0.0;
    struct Case {
        const char* what;
        std::vector<VPoint2DVec> shapes;
        FaceShapeProcrustes::Frame frame;
    };
    // Where one of two shapes is at fault, the good triangle comes first, so looking at the first
    // shape alone would not be enough to refuse.
    const std::vector<Case> cases = {
        {"no shapes", {}, {}},
        {"one point", {single}, {}},
        {"lengths differ", {tri, pair}, {}},
        {"coinciding points", {tri, same}, {}},
        {"unset point", {tri, unset}, {}},
        {"non-finite point", {tri, with_nan}, {}},
        {"no fill", {tri}, zero_fill},
        {"flat frame", {tri}, flat},
    };
    for (const Case& c : cases) {
        FaceShapeProcrustes gpa;
        // A successful run first fills the results, so the checks for empty ones prove that a
        // refused call clears them and does not leave old values behind.
        ASSERT_TRUE(gpa.align({tri, tri}, FaceShapeProcrustes::Frame())) << c.what;
        // Made after the good run, so the count covers the refused call alone, which has to give
        // exactly one warning.
        HLXVisionLib::VQuietWarnings quiet;
        EXPECT_FALSE(gpa.align(c.shapes, c.frame)) << c.what;
        EXPECT_EQ(quiet.inq_count(), 1u) << c.what;
        EXPECT_EQ(gpa.inq_mean().inq_no_points(), 0u) << c.what;
        EXPECT_TRUE(gpa.inq_aligned().empty()) << c.what;
        EXPECT_TRUE(gpa.inq_transforms().empty()) << c.what;
    }
}
