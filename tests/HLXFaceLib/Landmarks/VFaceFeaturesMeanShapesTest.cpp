// The mean face tables and the crop alignment: the pose shapes' frame
// (centroid, norm, telling rows, mirrored categories, eye spacing), the
// mean faces' frame and telling rows, the 3-D tables, and the alignment
// transform against numpy's closed-form least-squares similarities of the
// same points, the crop it makes, and a set of the wrong count.
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

using namespace HLXVisionLib;

namespace {

// One expected table entry: an index into the 77 points and the coordinates it must hold. The
// tests compare these with EXPECT_EQ, so a literal here has to carry the same digits as the table.
struct TellingRow {
    int i;
    double x, y;
};

// The first index is the pose category minus 2, so the blocks stand for categories 2, 3 and 4.
// Categories 0 and 1 need no rows, as PoseShapes derives them by mirroring 4 and 3. Positive y
// points down the face: point 6 lies at about 0.19 and point 14 at about -0.21.
const TellingRow pose_rows[3][6] = {
    {{6, 0.010334, 0.186464}, {14, -0.011505, -0.207599}, {34, -0.094949, -0.046038},
     {44, 0.08928, -0.056248}, {52, 0.001397, 0.025214}, {62, 0.004359, 0.078654}},
    {{6, -0.005065, 0.183741}, {14, 0.013882, -0.211193}, {34, -0.082789, -0.054464},
     {44, 0.076829, -0.050281}, {52, 0.047262, 0.026904}, {62, 0.018854, 0.079623}},
    {{6, -0.061609, 0.191029}, {14, 0.045817, -0.218404}, {34, -0.038254, -0.070106},
     {44, 0.065659, -0.030455}, {52, 0.061036, 0.032713}, {62, 0.016982, 0.081926}},
};

// Block 0 is the frontal face and block 1 the right one, the same order as the faces array in
// MeanFaces; the two must be changed together.
const TellingRow face_rows[2][7] = {
    {{6, -0.0019, 0.4526}, {14, 0.002, -0.5039}, {34, -0.2249, -0.1244}, {44, 0.2224, -0.1238},
     {52, -0.0037, 0.0612}, {59, -0.1401, 0.2104}, {65, 0.1361, 0.2103}},
    {{6, 0.0099, 0.4475}, {14, 0.0081, -0.5153}, {34, -0.208, -0.1224}, {44, 0.1807, -0.1316},
     {52, 0.1182, 0.0597}, {59, -0.1187, 0.2254}, {65, 0.1107, 0.2177}},
};

// Averages all points whether set or not, and has no guard for an empty set, where 0 / 0 would
// give NaN. The callers therefore assert the count of 77 first.
VPoint2D centroid(const VPoint2DVec& p)
{
    double x = 0, y = 0;
    for (unsigned int i = 0; i < p.inq_no_points(); ++i) {
        x += p[i].x;
        y += p[i].y;
    }
    return VPoint2D(x / p.inq_no_points(), y / p.inq_no_points());
}

// Squares are taken about the origin, not the centroid. This measures the size of the shape only
// because the tests also hold the centroid at zero.
double summed_squares(const VPoint2DVec& p)
{
    double s = 0;
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        s += p[i].x * p[i].x + p[i].y * p[i].y;
    return s;
}

}  // namespace

TEST(VFaceFeaturesMeanShapesTest, PoseShapes)
{
    for (unsigned int c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        const VPoint2DVec p = VFaceFeatures::inq_mean_stasm_internal_posns(c);
        // An assertion that ends the test here, since the checks below index points up to 76.
        ASSERT_EQ(p.inq_no_points(), 77u);
        EXPECT_EQ(p.inq_no_valid_points(), 77u);
        const VPoint2D m = centroid(p);
        // Rounding each coordinate at the sixth decimal moves it by at most 5e-7, and so moves the
        // mean by no more than that.
        EXPECT_LT(std::fabs(m.x), 5e-7);
        EXPECT_LT(std::fabs(m.y), 5e-7);
        // The two limits agree: near 1 a square root halves the deviation, so a sum of squares of
        // 1 + 1e-6 gives a norm of about 1 + 5e-7.
        EXPECT_NEAR(summed_squares(p), 1.0, 1e-6);
        EXPECT_NEAR(std::sqrt(summed_squares(p)), 1.0, 5e-7);
    }
    for (int c = 2; c <= 4; ++c) {
        const VPoint2DVec p = VFaceFeatures::inq_mean_stasm_internal_posns(c);
        for (const TellingRow& r : pose_rows[c - 2]) {
            EXPECT_EQ(p[r.i].x, r.x) << c << " " << r.i;
            EXPECT_EQ(p[r.i].y, r.y) << c << " " << r.i;
        }
    }
    // Categories 1 and 0 mirror 3 and 4: each point takes its partner's with x negated.
    for (int c : {0, 1}) {
        const VPoint2DVec p = VFaceFeatures::inq_mean_stasm_internal_posns(c);
        // 4 - c pairs category 1 with 3 and category 0 with 4.
        const VPoint2DVec q = VFaceFeatures::inq_mean_stasm_internal_posns(4 - c);
        for (int i = 0; i < 77; ++i) {
            // Negating x alone would put point 34, which lies at negative x, on the positive side.
            // Taking the partner's coordinates as well keeps each index on its own side of the
            // face. Negation is exact in floating point, so the comparison can be exact too.
            const int m = VFaceFeatures::inq_stasm_internal_index_flipped(i);
            EXPECT_EQ(p[i].x, -q[m].x) << c << " " << i;
            EXPECT_EQ(p[i].y, q[m].y) << c << " " << i;
        }
    }
    const VPoint2DVec one = VFaceFeatures::inq_mean_stasm_internal_posns(1);
    // A worked case of the mirror: category 3 holds point 44 at (0.076829, -0.050281), so category
    // 1 holds its partner 34 at (-0.076829, -0.050281).
    EXPECT_EQ(one[34].x, -0.076829);
    EXPECT_EQ(one[34].y, -0.050281);
    // The frontal eye-contour centres.
    const VPoint2DVec frontal = VFaceFeatures::inq_mean_stasm_internal_posns(2);
    // The centres lie closer together than the corner points 34 and 44, which are 0.08928 +
    // 0.094949, or about 0.184, apart in x.
    const double eyes = VFaceFeatures::inq_intereye_distance_internal(frontal);
    std::printf("frontal pose shape: eye centres %.4f apart\n", eyes);
    EXPECT_NEAR(eyes, 0.136, 0.005);
    // The turned shapes' noses lie towards +x of their eyes' middle, category 4 more.
    double last = -1;
    for (int c = 2; c <= 4; ++c) {
        const VPoint2DVec p = VFaceFeatures::inq_mean_stasm_internal_posns(c);
        // The nose's offset is divided by the horizontal distance between points 34 and 44, giving
        // about 0.02, 0.31 and 0.46 for categories 2, 3 and 4. The division matters: the raw
        // offsets of categories 3 and 4 are about 0.050 and 0.047, which would put them in the
        // wrong order.
        const double off = (p[52].x - 0.5 * (p[34].x + p[44].x)) / (p[44].x - p[34].x);
        EXPECT_GT(off, last) << c;
        last = off;
    }
    visiontest::Messages messages;
    // Category 5 is the first one past the valid range 0 to 4. It must yield an empty set as well
    // as the message.
    EXPECT_EQ(VFaceFeatures::inq_mean_stasm_internal_posns(5).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VFaceFeatures::inq_mean_stasm_internal_posns -- pose category out of range\n"));
}

TEST(VFaceFeaturesMeanShapesTest, MeanFaces)
{
    const VPoint2DVec faces[2] = {VFaceFeatures::inq_mean_face_frontal_internal(),
                                  VFaceFeatures::inq_mean_face_right_internal()};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const VPoint2DVec& p = faces[k];
        ASSERT_EQ(p.inq_no_points(), 77u);
        EXPECT_EQ(p.inq_no_valid_points(), 77u);
        const VPoint2D m = centroid(p);
        // The limit is a hundred times looser than for the pose shapes because these tables carry
        // four decimals, so rounding can shift a mean by up to 5e-5.
        EXPECT_LT(std::fabs(m.x), 5e-5);
        EXPECT_LT(std::fabs(m.y), 5e-5);
        for (const TellingRow& r : face_rows[k]) {
            EXPECT_EQ(p[r.i].x, r.x) << r.i;
            EXPECT_EQ(p[r.i].y, r.y) << r.i;
        }
        // Height from point 14 to point 6: 0.4526 + 0.5039 = 0.9565 for the frontal face and
        // 0.4475 + 0.5153 = 0.9628 for the right one.
        EXPECT_NEAR(p[6].y - p[14].y, 0.96, 0.03);
        // Every point on four decimals.
        for (int i = 0; i < 77; ++i) {
            // A value with four decimals becomes a whole number when multiplied by 1e4, apart from
            // floating-point error, which the 1e-6 allows for.
            EXPECT_NEAR(p[i].x * 1e4, std::round(p[i].x * 1e4), 1e-6) << i;
            EXPECT_NEAR(p[i].y * 1e4, std::round(p[i].y * 1e4), 1e-6) << i;
        }
    }
    const double eyes = VFaceFeatures::inq_intereye_distance_internal(faces[0]);
    std::printf("frontal mean face: eye centres %.4f apart\n", eyes);
    EXPECT_NEAR(eyes, 0.331, 0.015);
    const VPoint2DVec left = VFaceFeatures::inq_mean_face_left_internal();
    ASSERT_EQ(left.inq_no_points(), 77u);
    // The right face has point 52 at (0.1182, 0.0597); the mirrored face keeps it at index 52 with
    // x negated.
    EXPECT_EQ(left[52].x, -0.1182);
    EXPECT_EQ(left[52].y, 0.0597);
    for (int i = 0; i < 77; ++i) {
        const int m = VFaceFeatures::inq_stasm_internal_index_flipped(i);
        EXPECT_EQ(left[i].x, -faces[1][m].x) << i;
        EXPECT_EQ(left[i].y, faces[1][m].y) << i;
        EXPECT_TRUE(left[i].inq_is_set());
    }
    const VPoint2DVec right_ext = VFaceFeatures::inq_mean_face_right_external();
    ASSERT_EQ(right_ext.inq_no_points(), 49u);
    // External index 22 carries the coordinates of internal point 52, so a shifted index mapping
    // would show up here.
    EXPECT_EQ(right_ext[22].x, 0.1182);
    EXPECT_EQ(right_ext[22].y, 0.0597);
    const VPoint2DVec frontal_ext = VFaceFeatures::inq_mean_face_frontal_external();
    const VPoint2DVec left_ext = VFaceFeatures::inq_mean_face_left_external();
    ASSERT_EQ(frontal_ext.inq_no_points(), 49u);
    ASSERT_EQ(left_ext.inq_no_points(), 49u);
    for (int e = 0; e < 49; ++e) {
        // The 49-point sets must be picks from the 77-point ones through the index mapping, with
        // no change to the values. The frontal set is checked in x and the left one in y.
        EXPECT_EQ(frontal_ext[e].x, faces[0][VFaceFeatures::ky_to_stasm_feature_index(e)].x);
        EXPECT_EQ(left_ext[e].y, left[VFaceFeatures::ky_to_stasm_feature_index(e)].y);
    }
    // The right face's nose towards +x of its eyes' middle.
    EXPECT_GT(faces[1][52].x, 0.5 * (faces[1][34].x + faces[1][44].x) + 0.05);
}

TEST(VFaceFeaturesMeanShapesTest, FullMeanFaceInThreeDimensions)
{
    struct Row {
        int i;
        double x, y, z;
    };
    const Row rows[] = {{0, -194.217, -68.397, 77.457}, {6, 5.008, 246.016, -11.364},   {12, 191.273, -76.244, 83.853},
                        {14, -5.575, -273.901, -11.501}, {30, -57.879, -61.936, 15.273}, {34, -122.907, -65.003, 22.397},
                        {40, 55.31, -64.24, 16.551},     {44, 120.16, -69.951, 22.67},   {52, 0.677, 33.267, -87.192},
                        {59, -72.719, 115.862, -9.337},  {65, 77.374, 112.807, -6.552}};
    const std::vector<VPoint3D> m = VFaceFeatures::inq_3d_stasm_feature_posns_mean_dovrane();
    ASSERT_EQ(m.size(), 77u);
    for (const Row& r : rows) {
        EXPECT_EQ(m[r.i].x, r.x) << r.i;
        EXPECT_EQ(m[r.i].y, r.y) << r.i;
        EXPECT_EQ(m[r.i].z, r.z) << r.i;
    }
    // Searches for the point with the smallest z, which has to be the nose tip, 52. This fixes the
    // direction of the axis: z falls towards the front of the face.
    int least_z = 0;
    for (int i = 0; i < 77; ++i) {
        EXPECT_TRUE(m[i].inq_is_set()) << i;
        if (m[i].z < m[least_z].z)
            least_z = i;
    }
    EXPECT_EQ(least_z, 52);
    const double temples = std::sqrt(std::pow(m[0].x - m[12].x, 2) + std::pow(m[0].y - m[12].y, 2) +
                                     std::pow(m[0].z - m[12].z, 2));
    // Points 0 and 12 differ by about 385.5, 7.8 and 6.4 along the axes, which gives a distance of
    // about 385.6.
    EXPECT_NEAR(temples, 386, 10);
    // The forehead above the eyes above the nose tip above the mouth above the chin.
    EXPECT_LT(m[14].y, m[30].y);
    EXPECT_LT(m[30].y, m[52].y);
    EXPECT_LT(m[52].y, m[62].y);
    EXPECT_LT(m[62].y, m[6].y);
}

namespace {

// A face: the frontal mean shape moved by a similarity, with noise, some
// points unset (they take part all the same).
std::vector<VPoint2D> sample_face(unsigned int seed)
{
    // The generator is seeded afresh on each call, so equal seeds give the same face and a failure
    // can be repeated.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    const VPoint2DVec mean = VFaceFeatures::inq_mean_stasm_internal_posns(2);
    // Scale 640, a turn of 0.35 radians (about 20 degrees) and a shift of (310, 280) bring the
    // unit-norm shape to picture size. The noise is in pixels, so the fit is never exact.
    const double s = 640, a = 0.35, c = std::cos(a), n = std::sin(a);
    std::vector<VPoint2D> out;
    for (int i = 0; i < 77; ++i) {
        const VPoint2D& p = mean[i];
        // The third argument leaves points 3, 14, 25, 36, 47, 58 and 69 unset. The template's
        // points 34, 44 and 62 stay set.
        out.emplace_back(s * (c * p.x - n * p.y) + 310 + noise(rng), s * (n * p.x + c * p.y) + 280 + noise(rng),
                         i % 11 != 3);
    }
    return out;
}

}  // namespace

// Both sides get the same face, category mean, size and scale, and must map the same probe points
// to the same places. The script fits the face to the mean, then the mean's points 34, 44 and 62
// to the template, and finally scales about the crop centre.
TEST(VFaceFeaturesMeanShapesTest, AlignmentAgainstNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    // numpy: the closed-form least-squares similarities (complex form), composed.
    const char* script = R"(
import sys, numpy as np
v = [float(t) for t in sys.stdin.read().split()]
pose, size, scale = int(v[0]), v[1], v[2]
n = 77
pts = np.array(v[3:3 + 2 * n]).reshape(n, 2)
mean = np.array(v[3 + 2 * n:3 + 4 * n]).reshape(n, 2)
probe = np.array(v[3 + 4 * n:]).reshape(-1, 2)
def fit(a, b):
    za = a[:, 0] + 1j * a[:, 1]; zb = b[:, 0] + 1j * b[:, 1]
    ma, mb = za.mean(), zb.mean()
    k = np.vdot(za - ma, zb - mb) / np.vdot(za - ma, za - ma)
    return k, mb - k * ma
s = size / 250.0
lip = 126.0 if pose <= 1 else 124.0
tmpl = np.array([[88 * s, 101 * s], [162 * s, 101 * s], [lip * s, 153 * s]])
k1, t1 = fit(pts, mean)
k2, t2 = fit(mean[[34, 44, 62]], tmpl)
c = size / 2.0
z = probe[:, 0] + 1j * probe[:, 1]
w = (c + c * 1j) + max(scale, 0.0) * ((k2 * (k1 * z + t1) + t2) - (c + c * 1j))
for q in w: print('%.15f %.15f' % (q.real, q.imag))
)";
    struct Case {
        int pose, size;
        double scale;
    };
    // The cases take in each of the five categories, scales below, at and above 1, and both lip
    // positions in the script: 126 for categories 0 and 1, 124 for the others.
    for (const Case& c : {Case{2, 250, 1.0}, Case{0, 128, 1.3}, Case{3, 400, 0.8}, Case{1, 96, 0.5}, Case{4, 250, 1.0}}) {
        SCOPED_TRACE(c.pose);
        const std::vector<VPoint2D> face = sample_face(97 + c.pose);
        const VPoint2DVec mean = VFaceFeatures::inq_mean_stasm_internal_posns(c.pose);
        std::ostringstream in;
        // Seventeen significant digits bring a double back unchanged from text, so both sides
        // compute from identical input. The script cuts this stream by position: three settings,
        // 154 face numbers, 154 mean numbers, then the probes up to the end. The order of the
        // writes must match that.
        in.precision(17);
        in << c.pose << " " << c.size << " " << c.scale;
        for (const VPoint2D& p : face)
            in << " " << p.x << " " << p.y;
        for (unsigned int i = 0; i < 77; ++i)
            in << " " << mean[i].x << " " << mean[i].y;
        // The origin and (900, -40) lie away from the face, where a small error in angle or scale
        // grows with distance and becomes visible.
        const std::vector<VPoint2D> probes = {face[34], face[44], face[62], face[6], VPoint2D(0, 0), VPoint2D(900, -40)};
        for (const VPoint2D& p : probes)
            in << " " << p.x << " " << p.y;
        const visiontest::ProcessResult r =
            visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(in.str()));
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream out(r.out);
        const VTransform2DSim t = VFaceFeatures::inq_alignment_transform_sim(face, c.pose, c.size, c.scale);
        for (const VPoint2D& p : probes) {
            double x, y;
            // The script prints one line per probe in the order they were sent; a missing line
            // ends the test instead of comparing stale values.
            ASSERT_TRUE(out >> x >> y);
            const VPoint2D q = t.apply(p);
            EXPECT_NEAR(q.x, x, 1e-9);
            EXPECT_NEAR(q.y, y, 1e-9);
        }
    }
}

// With the mean shape itself as input the first fit changes nothing, which leaves the three-point
// template fit to be tested alone.
TEST(VFaceFeaturesMeanShapesTest, MeanShapeLandsOnTheTemplate)
{
    const VPoint2DVec mean = VFaceFeatures::inq_mean_stasm_internal_posns(2);
    const std::vector<VPoint2D> pts = *mean.inq_p_points();
    const VTransform2DSim t = VFaceFeatures::inq_alignment_transform_sim(pts, 2, 250, 1.0);
    const VPoint2D targets[3] = {{88, 101}, {162, 101}, {124, 153}};
    const int idx[3] = {34, 44, 62};
    for (int k = 0; k < 3; ++k) {
        // A similarity has four parameters and three point pairs give six equations, so the
        // corners land near their targets and not exactly on them.
        EXPECT_LT(t.apply(pts[idx[k]]).inq_dist(targets[k]), 1.0) << idx[k];
    }
    const VTransform2DSim half = VFaceFeatures::inq_alignment_transform_sim(pts, 2, 250, 0.5);
    for (int k = 0; k < 3; ++k) {
        // Scale 0.5 pulls a target halfway to the crop centre (125, 125): (88, 101) becomes
        // (106.5, 113). The remaining fit error is halved with it, hence the tighter limit of 0.5.
        const VPoint2D mid(0.5 * (targets[k].x + 125), 0.5 * (targets[k].y + 125));
        EXPECT_LT(half.apply(pts[idx[k]]).inq_dist(mid), 0.5) << idx[k];
    }
}

TEST(VFaceFeaturesMeanShapesTest, AlignedCrop)
{
    // A dark picture with bright squares at a face's outer eye corners and
    // upper lip top: in the crop they sit at the template positions.
    const std::vector<VPoint2D> face = sample_face(7);
    // Rows come first, so this is 600 high and 700 wide, and the pixel access below takes y before
    // x.
    VArray image(600, 700);
    for (unsigned int k = 0; k < 600 * 700; ++k)
        image.inq_data_ptr()[k] = 0.0;
    // Each square is 5 by 5 pixels around the rounded point. The points must stay at least two
    // pixels inside the picture, because a negative index would wrap round when cast to unsigned.
    for (int i : {34, 44, 62})
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                *image.inq_data_ptr(static_cast<unsigned int>(std::lround(face[i].y) + dy),
                                    static_cast<unsigned int>(std::lround(face[i].x) + dx)) = 1.0;
    const VArray crop = VFaceFeatures::align_sim(image, face, 2, 250, 1.0);
    ASSERT_EQ(crop.inq_no_rows(), 250u);
    ASSERT_EQ(crop.inq_no_cols(), 250u);
    const VTransform2DSim t = VFaceFeatures::inq_alignment_transform_sim(face, 2, 250, 1.0);
    for (int i : {34, 44, 62}) {
        // The bright square's centre of mass near the mapped point.
        const VPoint2D q = t.apply(VPoint2D(std::lround(face[i].x), std::lround(face[i].y)));
        // Brightness-weighted sums over a 21 by 21 window give the square's centre. The crop
        // shrinks the face to roughly 0.63 of its size (74 pixels between the eye corners instead
        // of about 118), so a square covers some three pixels. The template points lie over 60
        // pixels apart, which keeps the other squares out of the window.
        double sx = 0, sy = 0, sw = 0;
        for (int y = static_cast<int>(q.y) - 10; y <= static_cast<int>(q.y) + 10; ++y)
            for (int x = static_cast<int>(q.x) - 10; x <= static_cast<int>(q.x) + 10; ++x) {
                // Pixels beyond the crop are skipped before the coordinates are cast to unsigned.
                if (x < 0 || y < 0 || x >= 250 || y >= 250)
                    continue;
                const double w = crop.inq_new(static_cast<unsigned int>(y), static_cast<unsigned int>(x));
                sx += w * x;
                sy += w * y;
                sw += w;
            }
        // Shows that the square reached the crop at all, and keeps the divisions below from
        // dividing by zero.
        ASSERT_GT(sw, 1.0) << i;
        EXPECT_NEAR(sx / sw, q.x, 0.5) << i;
        EXPECT_NEAR(sy / sw, q.y, 0.5) << i;
    }
}

TEST(VFaceFeaturesMeanShapesTest, WrongCountFallsBackToTheIdentityShape)
{
    std::vector<VPoint2D> face = sample_face(3);
    // Leaves 76 points against the 77 of the mean shape, so the first fit cannot pair them.
    face.pop_back();
    visiontest::Messages messages;
    const VTransform2DSim t = VFaceFeatures::inq_alignment_transform_sim(face, 2, 250, 1.0);
    EXPECT_TRUE(messages.has("VTransform2DSim::compute -- the data must be in matching 2 x N arrays\n"));
    // The picture goes through the template step alone: the mean shape's
    // corners land on the template.
    const VPoint2DVec mean = VFaceFeatures::inq_mean_stasm_internal_posns(2);
    // The mean's own points serve as probes because the face no longer affects the result.
    EXPECT_LT(t.apply(mean[34]).inq_dist(VPoint2D(88, 101)), 1.0);
    EXPECT_LT(t.apply(mean[44]).inq_dist(VPoint2D(162, 101)), 1.0);

    // A category out of range reads no table: a warning and the identity.
    visiontest::Messages out_of_range;
    // 7 and -1 lie on either side of the valid range 0 to 4, and the face has its full count here,
    // so the category alone causes the fallback.
    EXPECT_TRUE(VFaceFeatures::inq_alignment_transform_sim(sample_face(3), 7, 250, 1.0).inq_is_identity());
    EXPECT_TRUE(VFaceFeatures::inq_alignment_transform_sim(sample_face(3), -1, 250, 1.0).inq_is_identity());
    // One message for each of the two calls, with none from a later fitting step.
    EXPECT_EQ(out_of_range.count(), 2u);
}
