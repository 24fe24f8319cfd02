/*
 * Checks that training yields a centred template of unit size and that shapes align onto it by
 * rotation, scale and shift, with Eigen and a scipy process as outside references. Shapes come in
 * three layouts: point lists that carry a set flag, 2 x N arrays with the x row before the y row,
 * and 2N x K matrices with one shape per column. Small helpers turn point lists into the other two
 * or make moved copies with known answers. Further tests cover the choice of seed, refused input,
 * which must leave an earlier template as it was, and the XML round trip.
 */
#include "HLXVisionLib/Features/VProcrustes.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Features/DigitShapes.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <sstream>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// For n = 4 the xs fill elements 0 to 3 and the ys 4 to 7. The set flag has no place in an array,
// so this form suits fully set shapes.
VArray to_array(const std::vector<VPoint2D>& s)
{
    const unsigned int n = static_cast<unsigned int>(s.size());
    VArray a(2, n);
    for (unsigned int k = 0; k < n; ++k) {
        a.inq_data_ptr()[k] = s[k].x;
        a.inq_data_ptr()[n + k] = s[k].y;
    }
    return a;
}

// K shapes as a 2N x K data matrix, interleaved.
VArray data_matrix(const std::vector<std::vector<VPoint2D>>& shapes)
{
    // The first shape fixes N, so the list must not be empty and no shape may have fewer points
    // than the first.
    const unsigned int K = static_cast<unsigned int>(shapes.size());
    const unsigned int N = static_cast<unsigned int>(shapes[0].size());
    VArray d(2 * N, K);
    for (unsigned int k = 0; k < K; ++k)
        for (unsigned int i = 0; i < N; ++i) {
            // Row 2i holds the x and row 2i + 1 the y of landmark i. With K = 2, the y of landmark
            // 3 in shape 1 goes to (2 * 3 + 1) * 2 + 1 = 15.
            d.inq_data_ptr()[(2 * i) * K + k] = shapes[k][i].x;
            d.inq_data_ptr()[(2 * i + 1) * K + k] = shapes[k][i].y;
        }
    return d;
}

// Rotates and scales about the origin before shifting, so dx and dy are not scaled: (4, 0) turned
// by 90 degrees with scale 3 and shift (5, -2) becomes (5, 10). An unset point is moved too but
// keeps its flag.
std::vector<VPoint2D> moved(const std::vector<VPoint2D>& s, double angle, double scale, double dx, double dy)
{
    std::vector<VPoint2D> out;
    for (const VPoint2D& p : s)
        out.emplace_back(scale * (std::cos(angle) * p.x - std::sin(angle) * p.y) + dx,
                         scale * (std::sin(angle) * p.x + std::cos(angle) * p.y) + dy, p.inq_is_set());
    return out;
}

}  // namespace

// Digit zeros: the template is centred and of unit size; held-out shapes
// align as Eigen's Umeyama similarity maps them, and their disparity to
// the template is scipy.spatial.procrustes's.
TEST(VProcrustesTest, DigitShapesAgainstUmeyamaAndScipy)
{
    const auto train = visiontest::digit_shapes(0, 0, 200);
    const auto held = visiontest::digit_shapes(0, 300, 20);
    KYTEST_REQUIRE(!(train.size() < 150 || held.size() < 10), "opencv-doc's digits.png is not installed");
    VProcrustes p(data_matrix(train));
    const VArray T = p.inq_template_array();
    ASSERT_EQ(T.inq_no_cols(), 16u);
    double cx = 0, cy = 0, ss = 0;
    // Zero coordinate sums put the centroid at the origin. A unit sum of squares over the 32
    // coordinates is the size scipy normalises to as well, which makes the disparities comparable.
    for (unsigned int k = 0; k < 16; ++k) {
        cx += T.inq_data_ptr()[k];
        cy += T.inq_data_ptr()[16 + k];
    }
    for (unsigned int i = 0; i < 32; ++i)
        ss += T.inq_data_ptr()[i] * T.inq_data_ptr()[i];
    EXPECT_NEAR(cx, 0.0, 1e-12);
    EXPECT_NEAR(cy, 0.0, 1e-12);
    EXPECT_NEAR(ss, 1.0, 1e-12);

    Eigen::Matrix<double, 2, Eigen::Dynamic> dst(2, 16);
    for (unsigned int k = 0; k < 16; ++k)
        dst.col(k) << T.inq_data_ptr()[k], T.inq_data_ptr()[16 + k];
    std::ostringstream input;
    input.precision(17);
    // The template goes in first, since the script takes block v[0] as the reference and the later
    // blocks of 16 lines as held-out shapes in loop order.
    for (unsigned int k = 0; k < 16; ++k)
        input << dst(0, k) << " " << dst(1, k) << "\n";
    std::vector<double> ours;
    for (const auto& s : held) {
        const VArray a = to_array(s);
        const VArray aligned = p.align(a);
        Eigen::Matrix<double, 2, Eigen::Dynamic> src(2, 16);
        for (unsigned int k = 0; k < 16; ++k) {
            src.col(k) << a.inq_data_ptr()[k], a.inq_data_ptr()[16 + k];
            input << a.inq_data_ptr()[k] << " " << a.inq_data_ptr()[16 + k] << "\n";
        }
        // With scaling switched on, the top left 2 x 2 block holds scale times rotation and the
        // last column the shift. Umeyama rules out reflections, so a mirrored result from align
        // would fail here.
        const Eigen::Matrix3d M = Eigen::umeyama(src, dst, true);
        for (unsigned int k = 0; k < 16; ++k) {
            const Eigen::Vector2d q = M.topLeftCorner<2, 2>() * src.col(k) + M.topRightCorner<2, 1>();
            EXPECT_NEAR(aligned.inq_data_ptr()[k], q(0), 1e-12);
            EXPECT_NEAR(aligned.inq_data_ptr()[16 + k], q(1), 1e-12);
        }
        // The point form gives the same alignment.
        const std::vector<VPoint2D> pa = p.align(s);
        EXPECT_NEAR(pa[5].x, aligned.inq_data_ptr()[5], 1e-12);
        // Disparity: the normalised shape aligned onto the unit template.
        const VArray n = p.align(p.normalise(a));
        double d = 0;
        for (unsigned int i = 0; i < 32; ++i)
            d += (n.inq_data_ptr()[i] - T.inq_data_ptr()[i]) * (n.inq_data_ptr()[i] - T.inq_data_ptr()[i]);
        ours.push_back(d);
    }
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with scipy");
    const char* script = R"(
import sys, numpy as np
from scipy.spatial import procrustes
v = np.loadtxt(sys.stdin).reshape(-1, 16, 2)
for s in v[1:]:
    print('%.17g' % procrustes(v[0], s)[2])
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (double mine : ours) {
        // If the output runs short, the read fails and -1 stays, which no sum of squares can
        // match.
        double theirs = -1;
        out >> theirs;
        EXPECT_NEAR(mine, theirs, 1e-9);
    }
    ASSERT_FALSE(out.fail());
}

TEST(VProcrustesTest, TrainingSeedsAndIterations)
{
    const std::vector<VPoint2D> a = {{0, 0}, {4, 0}, {4, 2}, {0, 3}};
    const std::vector<VPoint2D> b = {{1, 1}, {2, 5}, VPoint2D(9, 9, false), {3, 1}};
    const std::vector<VPoint2D> c = {{0, 0}, {1, 0}, {1, 1}, {0, 2}};
    VProcrustes p;
    // No iterations: the normalised seed, the shape with the most set
    // points, the earliest on ties.
    p.no_iteration = 0;
    // b has one unset point and drops out; a and c tie at four set points and a comes earlier.
    // Putting b first shows that position alone does not pick the seed.
    p.train(std::vector<std::vector<VPoint2D>>{b, a, c});
    // The centroid of a is (2, 1.25) and the squared distances from it sum to 16 + 6.75 = 22.75,
    // so at unit size the first x is -2 / sqrt(22.75), about -0.419.
    const std::vector<VPoint2D> seed = p.normalise(a);
    ASSERT_EQ(p.inq_template().size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(p.inq_template()[k].x, seed[k].x, 1e-15);
    // A single fully set shape stays its normalised self.
    for (const unsigned int it : {1u, 7u}) {
        VProcrustes q;
        q.no_iteration = it;
        q.train(std::vector<std::vector<VPoint2D>>{a});
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(q.inq_template()[k].x, seed[k].x, 1e-12);
            EXPECT_NEAR(q.inq_template()[k].y, seed[k].y, 1e-12);
        }
        // The same shape turned by 90 degrees, scaled by 3 and shifted
        // aligns exactly onto it.
        const std::vector<VPoint2D> back = q.align(moved(a, M_PI / 2, 3.0, 5.0, -2.0));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(back[k].x, seed[k].x, 1e-12);
            EXPECT_NEAR(back[k].y, seed[k].y, 1e-12);
        }
    }
    // Array form: the first shape seeds; the caller's shapes come back
    // aligned.
    std::vector<VArray> arrays = {to_array(c), to_array(a)};
    VProcrustes r;
    r.no_iteration = 0;
    r.train(arrays);
    EXPECT_NEAR(r.inq_template()[2].x, p.normalise(c)[2].x, 1e-15);
    r.no_iteration = 3;
    r.train(arrays);
    // Aligning absorbs any similarity a shape has already been through, so the array used in
    // training and a fresh copy of a must land on the same eight coordinates.
    const VArray again = r.align(arrays[1]);
    for (unsigned int i = 0; i < 8; ++i)
        EXPECT_NEAR(again.inq_data_ptr()[i], r.align(to_array(a)).inq_data_ptr()[i], 1e-12);
}

TEST(VProcrustesTest, AlignmentForms)
{
    const std::vector<VPoint2D> a = {{0, 0}, {4, 0}, {4, 2}, {0, 3}};
    // Trained on a alone, the template is the normalised a, so an exact moved copy must align onto
    // it point for point.
    VProcrustes p(std::vector<std::vector<VPoint2D>>{a});
    // A data matrix keeps its interleaved columns.
    const std::vector<std::vector<VPoint2D>> shapes = {moved(a, 0.3, 2.0, 1, 1), moved(a, -1.0, 0.5, -4, 2)};
    const VArray D = p.align(data_matrix(shapes));
    ASSERT_EQ(D.inq_no_rows(), 8u);
    ASSERT_EQ(D.inq_no_cols(), 2u);
    const std::vector<VPoint2D> t = p.inq_template();
    for (unsigned int k = 0; k < 2; ++k)
        for (unsigned int i = 0; i < 4; ++i) {
            EXPECT_NEAR(D.inq_data_ptr()[(2 * i) * 2 + k], t[i].x, 1e-12);
            EXPECT_NEAR(D.inq_data_ptr()[(2 * i + 1) * 2 + k], t[i].y, 1e-12);
        }
    // Unset points come back (0, 0) unset; the others still align.
    std::vector<VPoint2D> partial = moved(a, 0.5, 2.0, 3, 3);
    // The other three points are still an exact moved copy of the template's and fix the same map
    // on their own. If (7, 7) counted, it would pull pa[2] off t[2].
    partial[1] = VPoint2D(7, 7, false);
    const std::vector<VPoint2D> pa = p.align(partial);
    EXPECT_FALSE(pa[1].inq_is_set());
    EXPECT_EQ(pa[1].x, 0.0);
    EXPECT_NEAR(pa[2].x, t[2].x, 1e-12);
    {
        Messages m;
        EXPECT_TRUE(p.align(VArray(3, 4)).inq_is_empty());
        EXPECT_TRUE(m.has("VProcrustes::align -- data must be 2xD or 2D x N"));
    }
    // A 2 x 1 array is one shape, also for a one-landmark template.
    VProcrustes one(std::vector<std::vector<VPoint2D>>{{VPoint2D(3, 4)}});
    Messages m;
    const VArray single = one.align(VArray(2, 1));
    EXPECT_EQ(single.inq_no_rows(), 2u);
    EXPECT_EQ(single.inq_no_cols(), 1u);
    EXPECT_TRUE(VProcrustes().inq_template_array().inq_is_empty());
}

// The open cases: a landmark set in no shape stays unset, a shape without
// extent is centred only, odd data matrices and mixed sizes refuse.
TEST(VProcrustesTest, DegenerateTrainingInputs)
{
    const std::vector<VPoint2D> a = {{0, 0}, VPoint2D(1, 1, false), {4, 2}, {0, 3}};
    const std::vector<VPoint2D> b = {{1, 0}, VPoint2D(5, 5, false), {5, 2}, {1, 4}};
    VProcrustes p;
    // Landmark 1 is unset in both shapes, so there is nothing to average. A division by a count of
    // zero would give NaN, which the isfinite loop below would catch.
    p.train(std::vector<std::vector<VPoint2D>>{a, b});
    ASSERT_EQ(p.inq_template().size(), 4u);
    EXPECT_FALSE(p.inq_template()[1].inq_is_set());
    EXPECT_EQ(p.inq_template()[1].x, 0.0);
    for (const VPoint2D& q : p.inq_template())
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    {
        Messages m;
        // Both points sit on their centroid, so the size is 0 and dividing by it would give NaN.
        // The points stay at the origin instead, with one message per call.
        const std::vector<VPoint2D> flat = p.normalise(std::vector<VPoint2D>{{2, 3}, {2, 3}});
        EXPECT_EQ(flat[0].x, 0.0);
        EXPECT_EQ(flat[1].y, 0.0);
        const VArray zero = p.normalise(VArray(2, 3));
        EXPECT_EQ(zero.inq_sum_all(), 0.0);
        EXPECT_EQ(m.count(), 2u);
    }
    const std::vector<VPoint2D> before = p.inq_template();
    const struct {
        VArray data;
    } refused[] = {{VArray(5, 3)}, {VArray()}};
    // Five rows cannot split into x and y pairs, and the default array holds no shapes. A fresh
    // Messages in each round makes the count one per call.
    for (const auto& r : refused) {
        Messages m;
        p.train(r.data);
        EXPECT_EQ(m.count(), 1u);
        EXPECT_EQ(p.inq_template()[0].x, before[0].x);
    }
    Messages m;
    p.train(std::vector<std::vector<VPoint2D>>{a, {VPoint2D(1, 2)}});
    std::vector<VArray> mixed = {VArray(2, 4), VArray(2, 3)};
    p.train(mixed);
    EXPECT_EQ(m.count(), 2u);
    EXPECT_EQ(p.inq_template()[2].x, before[2].x);
}

TEST(VProcrustesTest, ComponentElementsRoundTrip)
{
    const std::vector<VPoint2D> a = {{0, 0}, {4, 0}, {4, 2}, {0, 3}};
    VProcrustes p(std::vector<std::vector<VPoint2D>>{a, moved(a, 0.2, 1.5, 1, 2)});
    VXmlDoc doc;
    const VXmlNode config = VProcrustes().write_config_to_xml(doc);
    VXmlDoc holder;
    holder.set_root(config);
    unsigned int n = 0;
    ASSERT_TRUE(holder.inq_root().inq_prop_val("no_iteration", &n));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(holder.inq_root().inq_name(), "VProcrustes");
    VProcrustes q;
    // A value other than the default 10 shows that a missing attribute leaves the field alone
    // instead of resetting it, and that the read still succeeds.
    q.no_iteration = 4;
    VXmlDoc empty;
    const std::string bare = "<VProcrustes/>";
    ASSERT_TRUE(empty.load_data(bare.data(), bare.size()));
    EXPECT_TRUE(q.read_config_from_xml(empty.inq_root()));
    EXPECT_EQ(q.no_iteration, 4u);

    const std::shared_ptr<VProcrustes> shared = std::make_shared<VProcrustes>(p);
    VXmlDoc whole;
    whole.set_root(shared->write_component_to_xml(doc, "model.xml"));
    Messages m;
    // The factory hands back a base pointer; the cast gives null if the element led to another
    // type, so the check below covers the kind as well as the read.
    const auto read = std::dynamic_pointer_cast<VProcrustes>(
        VPipelineComponentBase::read_component_from_xml(whole.inq_root(), true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(m.count(), 0u);
    ASSERT_EQ(read->inq_template().size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(read->inq_template()[k].x, p.inq_template()[k].x);
        EXPECT_DOUBLE_EQ(read->inq_template()[k].y, p.inq_template()[k].y);
    }
    const std::vector<VPoint2D> probe = moved(a, 1.0, 2.0, 3, 4);
    EXPECT_NEAR(read->align(probe)[3].x, p.align(probe)[3].x, 1e-12);
}
