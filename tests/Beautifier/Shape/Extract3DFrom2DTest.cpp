/*
 * Runs the 2-D to 3-D shape recovery on inputs whose answer is known and checks what comes back.
 * Input matrices are 2P x F, one column per frame, with x and y of a point in rows 2i and 2i + 1;
 * results use 3 rows per point. The rigid tests turn a synthetic cloud into views, convert them,
 * then project the result back or compare it with the true rotations. The rest use random or
 * hand-placed points to pin sizes, caps, fallbacks and aborts. Rotations, bases and weights are
 * read from the state a conversion leaves in the object, so the conversion comes first.
 */
#include "Beautifier/Shape/Extract3DFrom2D.h"

#include "tests/Beautifier/Shape/ShapeTestSupport.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZRunLengthMaskArray.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <iomanip>
#include <random>
#include <sstream>

namespace {

// Rotation about the axis (ax, ay, az) (unit) by angle a, Rodrigues' form.
void rotation(double ax, double ay, double az, double a, double r[9])
{
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    // Stored row by row, so views() takes entries 0-2 as image x and 3-5 as image y. Axis (0, 0,
    // 1) gives rows (c, -s, 0), (s, c, 0), (0, 0, 1).
    const double v[9] = {t * ax * ax + c,      t * ax * ay - s * az, t * ax * az + s * ay,
                         t * ax * ay + s * az, t * ay * ay + c,      t * ay * az - s * ax,
                         t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c};
    for (int k = 0; k < 9; ++k)
        r[k] = v[k];
}

// A rigid 3-D point set of p points whose coordinates have equal second
// moments and no correlation (x, y and z rows orthogonal and of equal
// length), centred: orthographic views of it give rotations directly.
ZMatrix whitened_cloud(int p, unsigned seed)
{
    // The seed makes runs repeatable, but normal_distribution may yield other numbers with another
    // standard library, so tests on this cloud compare relations and not literal coordinates.
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    ZMatrix s(3, p);
    for (int i = 0; i < p; ++i) {
        s(0, i) = 60 * n(rng);
        s(1, i) = 80 * n(rng);
        s(2, i) = 25 * n(rng);
    }
    // Centring has to precede the orthogonalising: subtracting multiples of centred rows keeps a
    // row's mean at zero, while centring afterwards would spoil the zero dot products.
    for (int r = 0; r < 3; ++r) {
        double m = 0;
        for (int i = 0; i < p; ++i)
            m += s(r, i);
        for (int i = 0; i < p; ++i)
            s(r, i) -= m / p;
    }
    // Gram-Schmidt on the rows, then a common length.
    for (int r = 0; r < 3; ++r) {
        // Row q is already orthogonal to the rows before it and scaled; dividing by its squared
        // length qq makes that scale cancel. d is recomputed from the partly reduced row r on each
        // pass.
        for (int q = 0; q < r; ++q) {
            double d = 0, qq = 0;
            for (int i = 0; i < p; ++i) {
                d += s(r, i) * s(q, i);
                qq += s(q, i) * s(q, i);
            }
            for (int i = 0; i < p; ++i)
                s(r, i) -= d / qq * s(q, i);
        }
        // What is left of the row must not vanish, as l is a divisor. Three centred rows can only
        // be independent with at least 4 points; the smallest cloud used here has 12.
        double l = 0;
        for (int i = 0; i < p; ++i)
            l += s(r, i) * s(r, i);
        l = std::sqrt(l);
        // Each row ends with squared length 2500 * p, an rms coordinate of 50. With equal
        // orthogonal rows a rotation keeps that length, so all views have the same spread.
        for (int i = 0; i < p; ++i)
            s(r, i) *= 50.0 * std::sqrt(static_cast<double>(p)) / l;
    }
    return s;
}

// 2P x F: frame j is the cloud turned by rotation j, its first two rows,
// moved by (tx_j, ty_j). The rotations are returned row by row.
ZMatrix views(const ZMatrix& s, int frames, std::vector<std::array<double, 9>>* rotations, bool move)
{
    const int p = s.inq_cols();
    ZMatrix w(2 * p, frames);
    for (int j = 0; j < frames; ++j) {
        std::array<double, 9> r;
        const double ax = std::sin(0.7 * j), ay = std::cos(1.3 * j), az = 0.4;
        // The constant 0.4 in az keeps the length above zero for every j, so the division below is
        // defined.
        const double l = std::sqrt(ax * ax + ay * ay + az * az);
        // Frame 0 has angle 0 and is therefore the unturned cloud; frame 19 is turned by 0.95
        // radians, each frame about a different axis.
        rotation(ax / l, ay / l, az / l, 0.05 * j, r.data());
        // Appended, not assigned by index: the vector must arrive empty for entry j to belong to
        // frame j.
        rotations->push_back(r);
        // As the cloud is centred, (tx, ty) is also the mean of the frame's points. Frame 5 lies
        // at (335, 185), which is (35, -15) from frame 0; the motion checks rely on these
        // differences.
        const double tx = move ? 300 + 7 * j : 0, ty = move ? 200 - 3 * j : 0;
        for (int i = 0; i < p; ++i) {
            w(2 * i, j) = r[0] * s(0, i) + r[1] * s(1, i) + r[2] * s(2, i) + tx;
            w(2 * i + 1, j) = r[3] * s(0, i) + r[4] * s(1, i) + r[5] * s(2, i) + ty;
        }
    }
    return w;
}

// Points without any rigid structure, for tests that look at sizes, limits and finiteness and not
// at a recovered shape.
ZMatrix random_matrix(int rows, int cols, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    ZMatrix m(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m(r, c) = u(rng);
    return m;
}

// With this single part the motions have 12 rows and the origins 3 entries; each further part adds
// as many again.
ZRunLengthMaskArray one_part(int p)
{
    ZRunLengthMaskArray parts(1);
    parts[0].init_inside(p);
    return parts;
}

TEST(Extract3DFrom2D, BasisCountIsCappedAtAThirdOfThePoints)
{
    struct Case {
        int points, requested, expected;
    };
    // The cap is an integer division: 11 points allow 3 bases, so a request for 4 yields 3, while
    // 12 points grant all 4. Requests under the cap, such as 2 for 10 points, pass unchanged.
    for (const Case c : {Case{10, 5, 3}, Case{10, 2, 2}, Case{11, 4, 3}, Case{12, 4, 4}, Case{9, 1, 1}}) {
        Extract3DFrom2D e;
        ZVector tx, ty, scale;
        const ZMatrix r = e.convert_2D_matrix(random_matrix(2 * c.points, 8, 7), c.requested, tx, ty, scale, nullptr);
        EXPECT_EQ(e.inq_basis_number(), c.expected) << c.points << " " << c.requested;
        EXPECT_EQ(e.inq_max_bases(), c.points / 3);
        EXPECT_EQ(r.inq_rows(), 3 * c.points);
        EXPECT_EQ(r.inq_cols(), 8);
        // Scale is relative to frame 0.
        EXPECT_EQ(scale[0], 1.0);
    }
}

TEST(Extract3DFrom2D, CentresAndScalesAreThoseOfTheFrames)
{
    // Frame 1 is frame 0 doubled about (10, 20), then moved by (5, -5).
    ZMatrix m(8, 2);
    const double pts[8] = {0, 0, 4, 0, 4, 2, 0, 2};
    for (int k = 0; k < 8; ++k) {
        m(k, 0) = pts[k];
        // Even k is an x row and odd k a y row, hence the two centres and the opposite shifts. The
        // rectangle's x range 0 to 4 becomes -5 to 3, twice as wide.
        m(k, 1) = (k % 2 == 0 ? 10 + 2 * (pts[k] - 10) + 5 : 20 + 2 * (pts[k] - 20) - 5);
    }
    Extract3DFrom2D e;
    ZVector tx, ty, scale;
    e.convert_2D_matrix(m, 1, tx, ty, scale, nullptr);
    EXPECT_DOUBLE_EQ(tx[0], 2.0);
    EXPECT_DOUBLE_EQ(ty[0], 1.0);
    // The doubled frame's centre is the image of the first centre (2, 1): 10 - 16 + 5 = -1 here
    // and 20 - 38 - 5 = -23 for y.
    EXPECT_DOUBLE_EQ(tx[1], 10 + 2 * (2.0 - 10) + 5);
    EXPECT_DOUBLE_EQ(ty[1], 20 + 2 * (1.0 - 20) - 5);
    EXPECT_EQ(scale[0], 1.0);
    EXPECT_DOUBLE_EQ(scale[1], 2.0);
}

class RigidViews : public ::testing::TestWithParam<int>
{
};

TEST_P(RigidViews, GiveOrthonormalRotationsAndReproject)
{
    // The 40 points cap the bases at 13, the largest parameter. Rigid views have rank 3, which one
    // basis already covers, so 2 and 13 ask for more than the data holds and the same bounds must
    // still be met.
    const int bases = GetParam();
    const int p = 40, f = 20;
    const ZMatrix cloud = whitened_cloud(p, 3);
    std::vector<std::array<double, 9>> truth;
    // Without movement every frame is centred on the origin, so the reprojection below can be
    // compared with w directly, with no tx or ty added.
    const ZMatrix w = views(cloud, f, &truth, false);
    Extract3DFrom2D e;
    ZVector tx, ty, scale;
    const ZMatrix r = e.convert_2D_matrix(w, bases, tx, ty, scale, nullptr);
    ASSERT_TRUE(e.inq_valid());
    double worst_orth = 0.0, worst_reproj = 0.0, worst_relative = 0.0;
    for (int j = 0; j < f; ++j) {
        const ZMatrix rot = e.inq_frame_rotation33(j);
        const ZMatrix rrt = rot * rot.inq_transpose();
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                worst_orth = std::max(worst_orth, std::fabs(rrt(a, b) - (a == b ? 1.0 : 0.0)));
        // x and y of the rebuilt points equal the (centred, scaled) views.
        for (int i = 0; i < p; ++i)
            for (int c = 0; c < 2; ++c)
                worst_reproj = std::max(worst_reproj, std::fabs(r(3 * i + c, j) * scale[j] - w(2 * i + c, j)));
        // Rotations relative to frame 0 are those of the views, up to one
        // turn of the whole recovered frame: R_j R_0^T is invariant.
        const ZMatrix r0 = e.inq_frame_rotation33(0);
        // A common turn G of the recovered frame cancels here: (R_j G)(R_0 G)^T = R_j R_0^T.
        const ZMatrix rel = rot * r0.inq_transpose();
        ZMatrix t0(3, 3, truth[0].data()), tj(3, 3, truth[static_cast<size_t>(j)].data());
        // truth[0] is the identity, so this equals tj. Mirroring depth with D = diag(1, 1, -1)
        // gives D R D, which flips the sign of entries (0, 2), (1, 2), (2, 0) and (2, 1) but
        // leaves the image block as it is.
        const ZMatrix true_rel = tj * t0.inq_transpose();
        // Only the 2 x 2 image block is free of the mirror ambiguity of
        // orthographic views.
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                worst_relative = std::max(worst_relative, std::fabs(rel(a, b) - true_rel(a, b)));
    }
    EXPECT_LT(worst_orth, 1e-9);
    EXPECT_LT(worst_reproj, 1e-6);
    EXPECT_LT(worst_relative, 1e-6);
}

// One basis, and as many as the points allow (the shape model's request).
INSTANTIATE_TEST_SUITE_P(Extract3DFrom2D, RigidViews, ::testing::Values(1, 2, 13));

TEST(Extract3DFrom2D, RankThreeSubspaceMatchesNumpy)
{
    const int p = 30, f = 20;
    std::vector<std::array<double, 9>> truth;
    const ZMatrix w = views(whitened_cloud(p, 11), f, &truth, false);
    Extract3DFrom2D e;
    ZVector tx, ty, scale;
    e.convert_2D_matrix(w, 1, tx, ty, scale, nullptr);
    // The measurement matrix as the recovery builds it: 2F x P.
    std::ostringstream in;
    in << std::setprecision(17) << 2 * f << " " << p << "\n";
    // This transposes the layout: w holds a frame per column, while the reference wants rows 2j
    // and 2j + 1 for x and y of frame j and a column per point. The 17 digits set above carry a
    // double through text unchanged.
    for (int j = 0; j < f; ++j)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < p; ++i)
                in << w(2 * i + c, j) << (i + 1 < p ? " " : "\n");
    // The script reads the two sizes and then the values from stdin, and prints the p x p
    // projector onto the first three right singular vectors, row by row.
    const std::string script =
        "import sys, numpy as np\n"
        "d = sys.stdin.read().split()\n"
        "r, c = int(d[0]), int(d[1])\n"
        "a = np.array(d[2:], dtype=float).reshape(r, c)\n"
        "u, s, vt = np.linalg.svd(a)\n"
        "p = vt[:3].T @ vt[:3]\n"
        "print(' '.join(repr(x) for x in p.ravel()))\n";
    std::string err;
    const std::vector<double> ref = shapetest::run_python(script, in.str(), &err);
    SHAPETEST_REQUIRE(!ref.empty(), err);
    ASSERT_EQ(ref.size(), static_cast<size_t>(p * p));
    const ZMatrix b = e.inq_basis(0);
    ASSERT_EQ(b.inq_rows(), 3);
    // Singular vectors may differ in sign, or be mixed within their subspace, between two solvers.
    // b^T b is the same for any orthonormal basis of that subspace, so the projectors can be
    // compared entry by entry.
    const ZMatrix proj = b.inq_transpose() * b;
    double worst = 0.0;
    for (int a = 0; a < p; ++a)
        for (int c = 0; c < p; ++c)
            worst = std::max(worst, std::fabs(proj(a, c) - ref[static_cast<size_t>(a * p + c)]));
    EXPECT_LT(worst, 1e-9);
}

TEST(Extract3DFrom2D, OffsetsOfOnePartHoldMeanOffsetsAndMotions)
{
    const int p = 24, f = 20;
    std::vector<std::array<double, 9>> truth;
    const ZMatrix w = views(whitened_cloud(p, 5), f, &truth, true);
    ZMatrix shapes(2 * p, f);
    // views() lays the matrix out as convert_2D_matrix_to_offsets wants it.
    shapes = w;
    ZRunLengthMaskArray parts = one_part(p);
    Extract3DFrom2D e;
    ZVector mean, origins;
    ZMatrix offsets, motions;
    e.convert_2D_matrix_to_offsets(shapes, 1, parts, mean, offsets, motions, origins, nullptr);
    ASSERT_EQ(mean.inq_size(), 3 * p);
    ASSERT_EQ(offsets.inq_rows(), 3 * p);
    ASSERT_EQ(offsets.inq_cols(), f);
    // Rows 0-8 hold the rotation row by row, rows 9 and 10 the translation relative to the part's
    // origin, and row 11 the scale.
    ASSERT_EQ(motions.inq_rows(), 12);
    ASSERT_EQ(origins.inq_size(), 3);
    EXPECT_NEAR(origins[0], 300.0, 1e-9);
    EXPECT_NEAR(origins[1], 200.0, 1e-9);
    EXPECT_EQ(origins[2], 1.0);
    // Frame 0: the identity (its rotation is orthonormal), no translation,
    // scale 1.
    for (int c = 0; c < 9; ++c)
        EXPECT_NEAR(motions(c, 0), (c % 4 == 0) ? 1.0 : 0.0, 1e-9) << c;
    EXPECT_EQ(motions(9, 0), 0.0);
    EXPECT_EQ(motions(10, 0), 0.0);
    EXPECT_EQ(motions(11, 0), 1.0);
    EXPECT_NEAR(motions(9, 5), 35.0, 1e-9);
    EXPECT_NEAR(motions(10, 5), -15.0, 1e-9);
    // Mean plus offsets turned by the frame's motion, scaled and moved,
    // give the frame's x and y back.
    double worst = 0.0;
    for (int j = 0; j < f; ++j)
        for (int i = 0; i < p; ++i) {
            double q[3];
            for (int c = 0; c < 3; ++c)
                q[c] = mean[3 * i + c] + offsets(3 * i + c, j);
            // Only x and y are checked, since an orthographic view holds no depth to compare the
            // third row with.
            for (int r = 0; r < 2; ++r) {
                const double turned = motions(3 * r, j) * q[0] + motions(3 * r + 1, j) * q[1] + motions(3 * r + 2, j) * q[2];
                // The order matters: turn, then scale, then move. The translation is not scaled,
                // and it counts from frame 0's centre, so the origin is added: for frame 5, x
                // moves by 35 + 300 = 335.
                const double image = turned * motions(11, j) + motions(9 + r, j) + origins[r];
                worst = std::max(worst, std::fabs(image - shapes(2 * i + r, j)));
            }
        }
    EXPECT_LT(worst, 1e-6);
}

TEST(Extract3DFrom2D, BlendshapesOfARigidSetAndTheirReport)
{
    struct Sink : ZProgramErrorOutput {
        int warnings = 0;
        int warn_impl(const ZUString&, const char* file, int line) override
        {
            // Both the name and the number must match, so other warnings raised during the
            // conversion do not disturb the count.
            if (std::string(file) == "Extract3DFrom2D" && line == 109)
                ++warnings;
            return 0;
        }
    } sink;
    // The sink is a local object, so the output must be reset before the function returns. That
    // happens right after the conversion and ahead of the ASSERTs, which leave the function when
    // they fail.
    ZProgramErrorOutput::set_output(&sink);
    // As many modes as frames less one: the components span every frame.
    const int p = 24, f = 20, modes = f - 1;
    std::vector<std::array<double, 9>> truth;
    const ZMatrix w = views(whitened_cloud(p, 5), f, &truth, true);
    ZRunLengthMaskArray parts = one_part(p);
    Extract3DFrom2D e;
    ZVector mean, origins, omean, oorigins;
    ZMatrix blend, weights, motions, offsets, omotions;
    e.convert_2D_matrix_to_blendshapes(w, 1, parts, modes, mean, blend, weights, motions, origins);
    ZProgramErrorOutput::set_output(nullptr);
    EXPECT_EQ(sink.warnings, 1);
    ASSERT_EQ(blend.inq_rows(), 3 * p);
    ASSERT_EQ(blend.inq_cols(), modes);
    ASSERT_EQ(weights.inq_rows(), modes);
    ASSERT_EQ(weights.inq_cols(), f);
    ASSERT_EQ(motions.inq_rows(), 12);
    // Scale relative to frame 0 less one; translations from frame 0.
    EXPECT_EQ(motions(11, 0), 0.0);
    // Frame 3 has moved by 7 * 3 = 21. Translations agree with the offsets entry, but scales do
    // not: frame 0 has 0.0 in row 11 here and 1.0 there.
    EXPECT_NEAR(motions(9, 3), 21.0, 1e-9);
    // Mean plus blendshapes rebuild each frame turned back, as the offsets
    // entry gives it (frame 0's rotation is orthonormal, so both turn back
    // alike); the mean carries frame 0's centre.
    e.convert_2D_matrix_to_offsets(w, 1, parts, omean, offsets, omotions, oorigins, nullptr);
    double worst = 0.0, size = 0.0;
    for (int j = 0; j < f; ++j)
        for (int r = 0; r < 3 * p; ++r) {
            double v = mean[r];
            for (int k = 0; k < modes; ++k)
                v += blend(r, k) * weights(k, j);
            // Rows cycle through x, y and z. Depth gets 0.0 and not oorigins[2], because that
            // entry is the scale 1.0 and no coordinate.
            const double centre = r % 3 == 0 ? oorigins[0] : (r % 3 == 1 ? oorigins[1] : 0.0);
            const double expect = omean[r] + offsets(r, j) + centre;
            worst = std::max(worst, std::fabs(v - expect));
            size = std::max(size, std::fabs(offsets(r, j)));
        }
    EXPECT_LT(worst, 1e-6);
    // Guards the comparison above against passing on offsets that are all close to zero.
    EXPECT_GT(size, 1.0);
}

TEST(Extract3DFrom2D, TwoPartsEachHaveTheirOriginWithScaleOne)
{
    const int p = 18, f = 6;
    ZMatrix m = random_matrix(2 * p, f, 21);
    ZRunLengthMaskArray parts(2);
    // Run lengths, outside first: points 0-8, then points 9-17.
    ZShortVectorN first(3), second(2);
    // Runs alternate between outside and inside: 0 outside, 9 inside, 9 outside. The leading zero
    // is needed because the list starts with an outside run.
    first[0] = 0;
    first[1] = 9;
    first[2] = 9;
    // Nine points outside, then nine inside, which reaches all 18, so no closing run is needed.
    second[0] = 9;
    second[1] = 9;
    parts[0] = ZRunLengthMask(first);
    parts[1] = ZRunLengthMask(second);
    Extract3DFrom2D e;
    ZVector mean, origins;
    ZMatrix offsets, motions;
    e.convert_2D_matrix_to_offsets(m, 2, parts, mean, offsets, motions, origins, nullptr);
    ASSERT_EQ(motions.inq_rows(), 24);
    EXPECT_EQ(origins[2], 1.0);
    EXPECT_EQ(origins[5], 1.0);
    // Each origin is the mean of the part's first frame.
    double mx = 0;
    for (int i = 9; i < 18; ++i)
        mx += m(2 * i, 0);
    // Entries 3-5 belong to the second part, and entry 3 is its x centre.
    EXPECT_NEAR(origins[3], mx / 9, 1e-9);
    for (int k = 0; k < 3 * p; ++k)
        EXPECT_TRUE(std::isfinite(mean[k]));
}

TEST(Extract3DFrom2D, OrthogonalityStepsKeepOrthonormalRotations)
{
    const int p = 12, f = 5;
    std::vector<std::array<double, 9>> truth;
    Extract3DFrom2D e;
    ZVector tx, ty, scale;
    // This gives the object its five frames; the loop below then replaces every recovered rotation
    // with the true one.
    e.convert_2D_matrix(views(whitened_cloud(p, 8), f, &truth, false), 1, tx, ty, scale, nullptr);
    for (int j = 0; j < f; ++j)
        e.set_frame_rotation(j, ZMatrix(2, 3, truth[static_cast<size_t>(j)].data()));
    e.enforce_orthogonality();
    for (int j = 0; j < f; ++j) {
        const ZMatrix r = e.inq_frame_rotation(j);
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(r.inq_data()[c], truth[static_cast<size_t>(j)][static_cast<size_t>(c)], 1e-15);
    }
    EXPECT_NEAR(e.compute_residual(ZMatrix(3, ZMatrix::ZMatrix_identity)), 0.0, 1e-25);
    e.compute_orthogonality_matrix();
    ASSERT_NE(e.inq_orthogonality(), nullptr);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ((*e.inq_orthogonality())(a, b), a == b ? 1.0 : 0.0);
    EXPECT_EQ(e.inq_orthogonality_step(), 0.00625);

    // Rows scaled by 1.2 are found to want Q near 1 / 1.2.
    for (int j = 0; j < f; ++j) {
        ZMatrix r(2, 3, truth[static_cast<size_t>(j)].data());
        e.set_frame_rotation(j, r * 1.2);
    }
    // The scaled rows have squared length 1.44, so Q = I / 1.2, about 0.833 on the diagonal, would
    // make them unit. The check only asks for a smaller residual than the identity's, not for that
    // exact value.
    e.compute_orthogonality_matrix();
    EXPECT_LT(e.compute_residual(*e.inq_orthogonality()), e.compute_residual(ZMatrix(3, ZMatrix::ZMatrix_identity)));
    // One symmetric step on two unit rows at 60 degrees.
    const double rows[6] = {1, 0, 0, 0.5, std::sqrt(0.75), 0};
    // The rows' dot product is 0.5, and each row gives up half of it, 0.25, times the other row.
    // Both corrections use the old rows; correcting one after the other would give different
    // numbers.
    e.set_frame_rotation(0, ZMatrix(2, 3, rows));
    e.enforce_orthogonality();
    const ZMatrix r = e.inq_frame_rotation(0);
    // r1' = r1 - r2 / 4 and r2' = r2 - r1 / 4, then normalised.
    const double a[3] = {1 - 0.125, -std::sqrt(0.75) / 4, 0};
    // One length serves both rows: 0.875^2 + 0.75 / 16 and 0.25^2 + 0.75 are both 0.8125. The new
    // dot product is 0.03125 / 0.8125, about 0.04, so one step reduces the skew without removing
    // it.
    const double la = std::hypot(a[0], a[1]);
    EXPECT_NEAR(r(0, 0), a[0] / la, 1e-15);
    EXPECT_NEAR(r(0, 1), a[1] / la, 1e-15);
    EXPECT_NEAR(r(1, 0), (0.5 - 0.25) / la, 1e-15);
}

TEST(Extract3DFrom2D, QueriesOutOfRangeAndTheWeightFallback)
{
    Extract3DFrom2D e;
    // Before any conversion the queries answer with empty matrices and a zero weight.
    EXPECT_TRUE(e.inq_frame_rotation33(0).is_empty());
    EXPECT_TRUE(e.inq_basis(0).is_empty());
    EXPECT_EQ(e.inq_weight(0, 0), 0.0);
    ZVector tx, ty, scale;
    e.convert_2D_matrix(random_matrix(18, 4, 2), 2, tx, ty, scale, nullptr);
    EXPECT_TRUE(e.inq_frame_rotation33(4).is_empty());
    EXPECT_TRUE(e.inq_frame_rotation(-1).is_empty());
    EXPECT_EQ(e.inq_frame_rotation33(3).inq_rows(), 3);
    // An out-of-range second index falls back to the value at index 0 and not to zero. The next
    // line shows that the weights do differ, so this equality is not a coincidence.
    EXPECT_EQ(e.inq_weight(1, 7), e.inq_weight(1, 0));
    EXPECT_NE(e.inq_weight(1, 1), e.inq_weight(1, 0));
    EXPECT_EQ(e.inq_muo_3D_points(3).inq_cols(), 9);
    EXPECT_TRUE(e.inq_muo_3D_points(4).is_empty());
    // set_basis writes from row 3k; inq_basis reads from a row.
    const ZMatrix ones(3, 9, std::vector<double>(27, 1.0).data());
    // Basis 1 fills rows 3-5, which inq_basis(3) reads back. inq_basis(2) begins one row earlier,
    // in basis 0, so its first entry keeps its old value.
    e.set_basis(1, ones);
    EXPECT_EQ(e.inq_basis(3)(2, 8), 1.0);
    EXPECT_NE(e.inq_basis(2)(0, 0), 1.0);
    ZMatrix m(2, 3, std::vector<double>(6, 2.0).data());
    // Six entries of 2 have a square sum of 24, and 24 / 6 = 4: the value is a mean square and not
    // a root.
    EXPECT_EQ(get_matrix_len(m), 4.0);
    ZMatrix empty;
    EXPECT_EQ(get_matrix_len(empty), 0.0);
}

TEST(Extract3DFrom2D, DegenerateInputGivesZerosAndIdentityMotion)
{
    HLXVisionLib::VQuietWarnings quiet;
    struct Case {
        const char* what;
        ZMatrix shapes;
        int bases;
    };
    ZMatrix nan = random_matrix(12, 3, 4);
    nan(3, 1) = std::nan("");
    ZMatrix huge = random_matrix(12, 3, 4);
    // Finite itself, but its square exceeds the range of a double, so this case reaches the
    // overflow that a plain check of the input for finite values would let through.
    huge(5, 2) = 1e300;
    ZMatrix collapsed(12, 3);
    // Every point sits at (5, 5), so frame 0 has no spread for the other scales to be relative to.
    collapsed.fill(5.0);
    // Two points allow 2 / 3 = 0 bases, so the first case ends up without a basis although it asks
    // for one.
    const Case cases[] = {{"two points", random_matrix(4, 3, 1), 1}, {"no basis", random_matrix(12, 3, 1), 0},
                          {"not finite", nan, 1},                    {"first frame collapsed", collapsed, 1},
                          {"huge", huge, 1}};
    for (const Case& c : cases) {
        const int p = c.shapes.inq_rows() / 2, f = c.shapes.inq_cols();
        ZRunLengthMaskArray parts = one_part(p);
        Extract3DFrom2D e;
        ZVector mean, origins;
        ZMatrix offsets, motions;
        e.convert_2D_matrix_to_offsets(c.shapes, c.bases, parts, mean, offsets, motions, origins, nullptr);
        ASSERT_EQ(mean.inq_size(), 3 * p) << c.what;
        for (int k = 0; k < mean.inq_size(); ++k)
            EXPECT_TRUE(std::isfinite(mean[k])) << c.what;
        for (int j = 0; j < f; ++j) {
            for (int k = 0; k < 12; ++k)
                EXPECT_TRUE(std::isfinite(motions(k, j))) << c.what;
            for (int k = 0; k < 3 * p; ++k)
                EXPECT_TRUE(std::isfinite(offsets(k, j))) << c.what;
        }
        EXPECT_EQ(origins[2], 1.0) << c.what;
    }
    // The count covers all five cases together, so it shows that something warned, not that each
    // case did.
    EXPECT_GT(quiet.inq_count(), 0u);
}

TEST(Extract3DFrom2D, AbortLeavesTheResultUnfilled)
{
    struct Abort : ZStatusPanel {
        int calls = 0;
        // The first poll lets the work go on and the second stops it. The final count of 2
        // therefore also shows that polling ends once an abort is reported.
        bool inq_abort() override { return ++calls > 1; }
    } panel;
    Extract3DFrom2D e;
    ZVector tx, ty, scale;
    const ZMatrix r = e.convert_2D_matrix(random_matrix(18, 4, 2), 2, tx, ty, scale, &panel);
    // An aborted conversion still returns the full 3 x 9 rows, so a caller cannot detect the abort
    // from the size.
    EXPECT_EQ(r.inq_rows(), 27);
    EXPECT_EQ(r.get_sum_of_elements(), 0.0);
    EXPECT_EQ(panel.calls, 2);
}

}  // namespace
