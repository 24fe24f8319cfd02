/*
 * Checks a 3 x 3 homography class against answers reached another way: points worked by hand,
 * OpenCV's solvers and perspective warp, and a minimisation run directly through the L-BFGS
 * library. The helpers carry matrices between the transform's nine row-major doubles and cv::Mat,
 * and report absent sample data by an empty path or matrix, which a test has to look at before it
 * uses the data. Fits are compared with OpenCV's after the free scale is divided out, whereas
 * warps are compared value by value. The refusal cases look at the collected messages as well as
 * at the matrix a failed call leaves behind.
 */
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Transforms/TransformTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QFileInfo>
#include <lbfgs.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

using namespace HLXVisionLib;
using namespace transformtest;

namespace {

// Divides by the ninth entry so that two homographies differing by a factor compare entry by
// entry; OpenCV's solvers also return h33 = 1. Twice the identity comes out as the identity. The
// ninth entry must not be 0.
cv::Mat scaled_h(const VTransform2DProj& t)
{
    cv::Mat m(3, 3, CV_64F);
    const VArray h = t.inq_homography_matrix();
    // Row-major index to row and column: i = 5 lands in row 1, column 2.
    for (int i = 0; i < 9; ++i)
        m.at<double>(i / 3, i % 3) = h.inq_data_ptr()[i] / h.inq_data_ptr()[8];
    return m;
}

VArray from_cv(const cv::Mat& m)
{
    // convertTo allocates d afresh, so its rows lie end to end and one pointer reaches rows * cols
    // doubles, even where m is a view into a larger matrix.
    cv::Mat d;
    m.convertTo(d, CV_64F);
    return VArray(d.ptr<double>(), static_cast<unsigned int>(d.rows), static_cast<unsigned int>(d.cols));
}

std::string sample(const char* name)
{
    // An empty result stands for "not installed". The test for an empty folder is needed because
    // the path would otherwise be looked up in the root directory.
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/" + name;
    if (std::string(KY_OPENCV_SAMPLES).empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return std::string();
    return path;
}

cv::Mat h1to3p()
{
    const std::string path = sample("H1to3p.xml");
    if (path.empty())
        return cv::Mat();
    // The first top-level node is read whatever its name, so the file's own label for the matrix
    // doesn't matter.
    cv::FileStorage fs(path, cv::FileStorage::READ);
    cv::Mat h;
    fs.getFirstTopLevelNode() >> h;
    cv::Mat d;
    // Doubles are required by the callers: they multiply this matrix with CV_64F ones, and OpenCV
    // refuses a product of mixed types.
    h.convertTo(d, CV_64F);
    return d;
}

// The cost of the refinement, as the transform forms it: x residuals of
// every point, then the y residuals.
struct DirectCost {
    // Borrowed pointers: both lists must outlive the minimisation. out is indexed by the length of
    // in, so it must be at least as long.
    const std::vector<VPoint2D>* in;
    const std::vector<VPoint2D>* out;

    double cost(const double* h) const
    {
        const size_t n = in->size();
        std::vector<double> mx(n), my(n);
        for (size_t i = 0; i < n; ++i) {
            const VPoint2D& p = (*in)[i];
            // A point with w = 0 is given the position (0, 0) instead of a division by zero, which
            // matches the coordinates the transform returns for such a point.
            const double w = h[6] * p.x + h[7] * p.y + h[8];
            mx[i] = w == 0 ? 0 : (h[0] * p.x + h[1] * p.y + h[2]) / w;
            my[i] = w == 0 ? 0 : (h[3] * p.x + h[4] * p.y + h[5]) / w;
        }
        // The x and y residuals are summed in two passes on purpose. Floating-point addition
        // depends on order, and a single pass could change the last digits, which the differences
        // in evaluate divide by 1e-7 and so magnify.
        double c = 0;
        for (size_t i = 0; i < n; ++i)
            c += (mx[i] - (*out)[i].x) * (mx[i] - (*out)[i].x);
        for (size_t i = 0; i < n; ++i)
            c += (my[i] - (*out)[i].y) * (my[i] - (*out)[i].y);
        return c;
    }

    // The callback handed to lbfgs: returns the cost at x and fills g by forward differences,
    // which takes n + 1 cost evaluations, 10 for a homography. For a cost of x * x at x = 3 the
    // quotient would be 6 + 1e-7, so the gradient carries a small bias that also affects where the
    // minimiser stops.
    static lbfgsfloatval_t evaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, int n,
                                    lbfgsfloatval_t)
    {
        const DirectCost& self = *static_cast<DirectCost*>(instance);
        const double total = self.cost(x);
        double probe[9];
        std::memcpy(probe, x, sizeof probe);
        for (int d = 0; d < n; ++d) {
            probe[d] = x[d] + 1e-7;
            g[d] = (self.cost(probe) - total) / 1e-7;
            // Restored from x, not by subtracting the step, so no rounding is left over for the
            // next entry's difference.
            probe[d] = x[d];
        }
        return total;
    }
};

}  // namespace

TEST(VTransform2DProj, ConstructionAndSimpleMaps)
{
    const VTransform2DProj nine(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const VArray h = nine.inq_homography_matrix();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(h.inq_data_ptr()[i], i + 1);
    EXPECT_TRUE(VTransform2DProj().inq_is_identity());
    // Six values can't fill the matrix; the constructor falls back to the identity.
    EXPECT_TRUE(VTransform2DProj(VArray(2, 3)).inq_is_identity());
    // Built from a similarity with angle 0, scale 2 and offset (1, 1), so (1, 0) goes to (2 * 1 +
    // 1, 2 * 0 + 1) = (3, 1).
    const VTransform2DProj p(VTransform2DSim(0, 2, 1, 1));
    const VPoint2D q = p * VPoint2D(1, 0);
    EXPECT_EQ(q, VPoint2D(3, 1));
    EXPECT_TRUE(q.inq_is_set());
    // On the line at infinity (w = 0): an unset point.
    const VTransform2DProj at_infinity(1, 0, 0, 0, 1, 0, 1, 0, -2);
    // Here w = 1 * 2 + 0 * 5 - 2 = 0.
    const VPoint2D gone = at_infinity * VPoint2D(2, 5);
    EXPECT_FALSE(gone.inq_is_set());
    EXPECT_EQ(gone, VPoint2D(0, 0));
    EXPECT_FALSE((at_infinity * VPoint2D(2, 5, false)).inq_is_set());
}

// H, 2H and -H all map points alike, since the factor cancels in the division by w. Equality
// nevertheless accepts just the positive multiples, and this test pins that down for both the
// operator and the tolerance form.
TEST(VTransform2DProj, ComparisonIsUpToPositiveScale)
{
    const VTransform2DProj a(1, 0.5, 3, 0.25, 2, -1, 0.001, 0, 1);
    VArray h2 = a.inq_homography_matrix() * 2.0;
    const VTransform2DProj b(h2);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.inq_is_close(b, 1e-12));
    const VTransform2DProj c(a.inq_homography_matrix() * -1.0);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a.inq_is_close(c, 1e-3));
    // Starts from 2H, so the unit sum of squares below comes from normalise and not from the
    // input. The comparison with a, which is not of unit norm, holds because inq_is_close takes
    // scale out itself.
    VTransform2DProj n = b;
    n.normalise();
    double norm = 0;
    for (int i = 0; i < 9; ++i)
        norm += std::pow(n.inq_homography_matrix().inq_data_ptr()[i], 2);
    EXPECT_NEAR(norm, 1.0, 1e-15);
    EXPECT_TRUE(n.inq_is_close(a, 1e-15));
}

// Four pairs give eight equations for the eight free values of a homography, so the fit must pass
// through the targets and agree with OpenCV's solution up to rounding.
TEST(VTransform2DProj, FourPairsAreExactAndMatchGetPerspectiveTransform)
{
    const std::vector<VPoint2D> p{{10, 12}, {300, 25}, {280, 200}, {20, 240}};
    const std::vector<VPoint2D> q{{0, 0}, {400, 10}, {390, 310}, {-5, 300}};
    VTransform2DProj t;
    ASSERT_TRUE(t.compute(VArray(p), VArray(q)));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t.apply(p[i]).x, q[i].x, 1e-9);
        EXPECT_NEAR(t.apply(p[i]).y, q[i].y, 1e-9);
    }
    // getPerspectiveTransform takes single-precision points. The coordinates are small integers,
    // so nothing is lost in the conversion.
    const cv::Mat m = cv::getPerspectiveTransform(to_cv_float(p).data(), to_cv_float(q).data());
    const cv::Mat ours = scaled_h(t);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(ours.at<double>(i / 3, i % 3), m.at<double>(i / 3, i % 3), 1e-9) << i;

    // A fifth point consistent with the four keeps the homography.
    std::vector<VPoint2D> p5 = p, q5 = q;
    p5.push_back(VPoint2D(150, 120));
    // The target is t's own image of the point, so the overdetermined fit still has a solution
    // with zero residual.
    q5.push_back(t.apply(VPoint2D(150, 120)));
    VTransform2DProj t5;
    ASSERT_TRUE(t5.compute(VArray(p5), VArray(q5)));
    // The tolerance below is relative for entries above 1 in size and absolute for smaller ones.
    const cv::Mat h4 = scaled_h(t), h5 = scaled_h(t5);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(h5.at<double>(i / 3, i % 3), h4.at<double>(i / 3, i % 3),
                    1e-6 * std::max(1.0, std::fabs(h4.at<double>(i / 3, i % 3))))
            << i;
}

TEST(VTransform2DProj, UnitSquareForms)
{
    // Starts at twice the identity, which operator== would already take for the identity.
    // Comparing the raw arrays shows that the entries were really rewritten.
    VTransform2DProj t(2, 0, 0, 0, 2, 0, 0, 0, 2);
    ASSERT_TRUE(t.compute_from_unit_square(VArray(std::vector<VPoint2D>{{0, 0}, {0, 1}, {1, 0}, {1, 1}})));
    EXPECT_TRUE(t.inq_homography_matrix().inq_is_equal(VArray::eye_array(3)));

    const VArray quad(std::vector<VPoint2D>{{1, 1}, {0, 5}, {6, 2}, {7, 8}});
    ASSERT_TRUE(t.compute_from_unit_square(quad));
    // The corner order is (0,0), (0,1), (1,0), (1,1), not a walk around the square; the columns of
    // quad must follow the same order, with x in row 0 and y in row 1.
    const VPoint2D corners[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    VTransform2DProj back;
    ASSERT_TRUE(back.compute_to_unit_square(quad));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t.apply(corners[i]).x, quad.inq_new(0, i), 1e-12);
        EXPECT_NEAR(t.apply(corners[i]).y, quad.inq_new(1, i), 1e-12);
        EXPECT_NEAR(back.apply(VPoint2D(quad.inq_new(0, i), quad.inq_new(1, i))).x, corners[i].x, 1e-12);
    }

    // Wrong size and a degenerate quad: a warning, false, H kept.
    const VTransform2DProj before = t;
    visiontest::Messages messages;
    EXPECT_FALSE(t.compute_from_unit_square(VArray(2, 3)));
    EXPECT_TRUE(messages.has("VTransform2DProj::compute_from_unit_square -- input array not correct size"));
    // All four points lie on y = x, so no invertible homography takes the square's corners to
    // them.
    const VArray flat(std::vector<VPoint2D>{{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    EXPECT_FALSE(t.compute_from_unit_square(flat));
    EXPECT_TRUE(t.inq_homography_matrix().inq_is_equal(before.inq_homography_matrix()));
    EXPECT_FALSE(t.compute_exact(quad, flat));
    // Through the array estimator a degenerate quad leaves the identity.
    EXPECT_FALSE(t.compute(quad, flat));
    EXPECT_TRUE(t.inq_is_identity());
}

TEST(VTransform2DProj, EstimatorRefusals)
{
    // Starts away from the identity, and is set so again before the second call, so that finding
    // the identity afterwards proves the failed fit reset it.
    VTransform2DProj t(1, 2, 3, 4, 5, 6, 7, 8, 9);
    visiontest::Messages messages;
    EXPECT_FALSE(t.compute(VArray(3, 5), VArray(3, 5)));
    EXPECT_TRUE(messages.has("VTransform2DProb::compute -- the data must be in matching 2 x N arrays\n"));
    EXPECT_TRUE(t.inq_is_identity());
    t.set(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Three pairs give six equations, too few for eight unknowns.
    EXPECT_FALSE(t.compute(VArray(2, 3), VArray(2, 3)));
    EXPECT_TRUE(messages.has("VTransform2DProj::compute - need at least 4 data points"));
    EXPECT_TRUE(t.inq_is_identity());
    // The second row is twice the first, so the determinant is 0 and there is no inverse; the
    // result is the identity.
    EXPECT_TRUE(VTransform2DProj(1, 2, 3, 2, 4, 6, 0, 0, 1).inq_inverse().inq_is_identity());
    // Counts the messages of every call above together, so an additional one from any of them
    // fails here.
    EXPECT_EQ(messages.count(), 3u);
}

TEST(VTransform2DProj, RefinedFitMatchesFindHomographyAndADirectLbfgsRun)
{
    cv::Mat truth = h1to3p();
    KYTEST_REQUIRE(!truth.empty(), "opencv-doc's sample data are not installed");
    VSRand(17);
    const VTransform2DProj h{from_cv(truth)};
    const std::vector<VPoint2D> p = random_points(200, 0, 600);
    const std::vector<VPoint2D> q = with_noise(mapped(h, p), 0.5);

    VTransform2DProj fit;
    ASSERT_TRUE(fit.compute(VArray(p), VArray(q)));
    // Method 0 is the plain least-squares fit over all pairs, without outlier rejection, so both
    // sides minimise the same error.
    cv::Mat cvh = cv::findHomography(to_cv(p), to_cv(q), 0);
    const VTransform2DProj cv_fit{from_cv(cvh)};
    auto squared_error = [&](const VTransform2DProj& t) {
        double e = 0;
        for (size_t i = 0; i < p.size(); ++i)
            e += t.apply(p[i]).inq_square_dist(q[i]);
        return e;
    };
    // OpenCV's Levenberg-Marquardt reaches the least squared error; the
    // forward differences of 1e-7 on the entries of a unit-norm H stop the
    // minimiser a little short of it (h31 and h32 are of order 1e-6 there).
    const double ours = squared_error(fit), theirs = squared_error(cv_fit);
    EXPECT_GE(ours, theirs * (1 - 1e-9));
    EXPECT_LE(ours, theirs * (1 + 1e-3));
    const cv::Mat scaled = scaled_h(fit);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(scaled.at<double>(i / 3, i % 3), cvh.at<double>(i / 3, i % 3),
                    1e-3 * std::max(1.0, std::fabs(cvh.at<double>(i / 3, i % 3))))
            << i;

    // The same minimisation called directly from the same linear start.
    Eigen::MatrixXd a(2 * p.size(), 9);
    // Each pair gives two rows of a * h = 0, from multiplying the mapping by w. For (2, 3) going
    // to (5, 7) they are 0 0 0 -2 -3 -1 14 21 7 and 2 3 1 0 0 0 -10 -15 -5.
    for (size_t i = 0; i < p.size(); ++i) {
        const double x = p[i].x, y = p[i].y, xp = q[i].x, yp = q[i].y;
        a.row(2 * i) << 0, 0, 0, -x, -y, -1, x * yp, y * yp, yp;
        a.row(2 * i + 1) << x, y, 1, 0, 0, 0, -x * xp, -y * xp, -xp;
    }
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullV);
    lbfgsfloatval_t* x = lbfgs_malloc(9);
    // Eigen sorts singular values in decreasing order, so the last column of V is the unit vector
    // with the smallest |a * h|.
    for (int i = 0; i < 9; ++i)
        x[i] = svd.matrixV()(i, 8);
    lbfgs_parameter_t settings;
    lbfgs_parameter_init(&settings);
    settings.max_iterations = 200;
    DirectCost direct{&p, &q};
    lbfgsfloatval_t fx = 0;
    lbfgs(9, x, &fx, &DirectCost::evaluate, nullptr, &direct, &settings);
    const VArray hf = fit.inq_homography_matrix();
    // The entries are compared without dividing out the scale: sign and norm must agree too, which
    // needs the same start, cost and settings in both runs.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(hf.inq_data_ptr()[i], x[i], 1e-12) << i;
    lbfgs_free(x);
}

TEST(VTransform2DProj, ArrayWarpMatchesWarpPerspective)
{
    cv::Mat truth = h1to3p();
    const std::string path = sample("graf1.png");
    KYTEST_REQUIRE(!(truth.empty() || path.empty()), "opencv-doc's sample data are not installed");
    cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    cv::Mat f;
    grey.convertTo(f, CV_32F);
    const VArray image(f);
    const VTransform2DProj h{from_cv(truth)};
    VRect box;
    box.set_by_top_left(VPoint2D(-20.5, 10), 700, 500.5, 0);
    const VArray warped = h.apply_to_image(image, box);
    ASSERT_EQ(warped.inq_no_cols(), 700u);
    // A height of 500.5 is rounded up to 501 rows.
    ASSERT_EQ(warped.inq_no_rows(), 501u);

    // Moves the box's corner (-20.5, 10) to pixel (0, 0), so the expected picture has the box's
    // own coordinates.
    const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 20.5, 0, 1, -10, 0, 0, 1);
    cv::Mat m = shift * truth;
    // The matrix is rounded to single precision before the warp. Keeping doubles here could shift
    // sampling positions slightly and break the exact match below.
    m.convertTo(m, CV_32F);
    cv::Mat expect;
    cv::warpPerspective(f, expect, m, cv::Size(700, 501), 9, cv::BORDER_CONSTANT, 0);
    int differ = 0;
    for (int r = 0; r < expect.rows; ++r)
        for (int c = 0; c < expect.cols; ++c)
            differ += warped.inq_new(r, c) != expect.at<float>(r, c);
    EXPECT_EQ(differ, 0);

    visiontest::Messages messages;
    VRect rotated = box;
    rotated.angle = 0.2;
    EXPECT_TRUE(h.apply_to_image(image, rotated).inq_is_empty());
    EXPECT_TRUE(messages.has("VTransform2DProj::apply -- bounding box must be aligned to axes"));
    EXPECT_TRUE(h.apply_to_image(VArray(), box).inq_is_empty());
    EXPECT_TRUE(messages.has("VTransform2DProj::apply -- size of the image is not appropriate"));
    EXPECT_TRUE(h.apply_to_image(image, VRect()).inq_is_empty());
    EXPECT_TRUE(h.apply_to_image(cv::Mat(), box).empty());
}

TEST(VTransform2DProj, XmlRoundTripKeepsMissingEntries)
{
    VXmlDoc doc;
    const VTransform2DProj t(1.5, -2, 3e-7, 4, 5.25, -6, 0.001, -0.002, 0.99);
    ASSERT_TRUE(doc.set_root(t.write_params_to_xml(doc, "")));
    EXPECT_EQ(doc.inq_root().inq_name(), VString("VTransform2DProj"));
    VTransform2DProj back;
    EXPECT_TRUE(back.read_params_from_xml(doc.inq_root()));
    EXPECT_TRUE(back.inq_homography_matrix().inq_is_equal(t.inq_homography_matrix()));

    VXmlDoc partial;
    // h13 is given, h31 is present but empty, and the others are missing. Reading succeeds and
    // changes h13 alone, leaving the rest of the identity in place.
    const char* text = "<VTransform2DProj h13=\"5\" h31=\"\"/>";
    ASSERT_TRUE(partial.load_data(text, std::strlen(text)));
    VTransform2DProj kept;
    EXPECT_TRUE(kept.read_params_from_xml(partial.inq_root()));
    const VTransform2DProj expect(1, 0, 5, 0, 1, 0, 0, 0, 1);
    EXPECT_TRUE(kept.inq_homography_matrix().inq_is_equal(expect.inq_homography_matrix()));
}

TEST(VTransform2DProj, QuadsAndListsThroughTheProduct)
{
    const VTransform2DProj t(1, 0.2, 3, -0.1, 1.2, 4, 0.001, 0.0005, 1);
    const VQuad q(VRect(10, 20));
    const VQuad m = t * q;
    EXPECT_EQ(m.inq_corner3(), t.apply(q.inq_corner3()));
    // The second point is unset and must pass through unmapped; t would otherwise move (2, 2) to
    // about (5.38, 6.18).
    const VPoint2DVec list = t * VPoint2DVec(std::vector<VPoint2D>{{1, 1}, {2, 2, false}});
    EXPECT_EQ(list[0], t.apply(VPoint2D(1, 1)));
    EXPECT_EQ(list[1], VPoint2D(2, 2));
    EXPECT_FALSE(list[1].inq_is_set());
}

TEST(VTransform2DProj, ImageWarpTruncatesTheFloatWarp)
{
    const VTransform2DProj h(1.1, 0.1, -3, -0.05, 0.9, 2, 0.001, -0.0005, 1);
    VRect box;
    box.set_by_top_left(VPoint2D(-5, -5), 60, 45, 0);
    VImage image;
    for (unsigned int layers : {1u, 3u}) {
        image = VImage(40, 50, layers);
        // The values climb by 7 and wrap, 252 being followed by 3, so neighbours differ and
        // interpolation yields fractions for the truncation to act on.
        for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
            image.inq_data_ptr()[i] = static_cast<unsigned char>((i * 7) % 256);
        const VImage warped = h.apply_to_image(image, box);
        const VArray as_array = h.apply_to_image(VArray(image), box);
        ASSERT_EQ(warped.inq_no_layers(), layers);
        ASSERT_EQ(warped.inq_no_elements(), as_array.inq_no_elements());
        // The cast drops the fraction: 200.9 becomes 200, where rounding would give 201.
        for (unsigned int i = 0; i < warped.inq_no_elements(); ++i)
            ASSERT_EQ(warped.inq_data_ptr()[i], static_cast<unsigned char>(as_array.inq_data_ptr()[i])) << i;
    }
    visiontest::Messages messages;
    EXPECT_TRUE(h.apply_to_image(VImage(4, 4, 2), box).inq_is_empty());
    EXPECT_TRUE(messages.has("VTransform2DProj::apply -- size of the image is not appropriate"));
}

// A colour photograph through homographies into boxes that reach past the
// picture (graf's, scaled to it; a strong tilt; boxes narrower than 64
// columns and shorter than 16 rows, which change OpenCV's blocks): every
// byte of every layer is the truncation of OpenCV's float warp of the
// interleaved picture, on one thread and on several.
TEST(VTransform2DProj, PhotographWarpIsTheTruncatedFloatWarpOfEveryLayer)
{
    cv::Mat truth = h1to3p();
    const std::string path = sample("messi5.jpg");
    KYTEST_REQUIRE(!truth.empty() && !path.empty(), "opencv-doc's sample data are not installed");
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const VImage photo(bgr, true);
    cv::Mat rgb_float;
    // The warped image reports RGB layers, so the reference must have its channels in that order
    // before layer l can be compared with channel l.
    cv::cvtColor(bgr, rgb_float, cv::COLOR_BGR2RGB);
    rgb_float.convertTo(rgb_float, CV_32F);
    // graf is 800 x 640: its homography shrunk to the photograph's scale.
    const cv::Mat scale = (cv::Mat_<double>(3, 3) << 0.6, 0, 0, 0, 0.6, 0, 0, 0, 1);
    // Read from the right: a photograph point is enlarged to graf's scale, mapped, and shrunk
    // back. (60, 0) enters truth as (100, 0).
    const cv::Mat graf = scale * truth * scale.inv();
    const cv::Mat tilt = (cv::Mat_<double>(3, 3) << 1.2, 0.3, -40, 0.1, 0.9, 20, 0.0015, -0.001, 1);
    const struct {
        // A reference, so graf and tilt must outlive the table.
        const cv::Mat& h;
        double x, y, w, h_;
    } cases[] = {{graf, -31.5, 17.25, 577, 351.5}, {tilt, -10, 5.5, 600, 330}, {graf, 100.25, 60, 50, 10},
                 {tilt, 20, 40.5, 700, 5}};
    for (const auto& c : cases) {
        const VTransform2DProj t{from_cv(c.h)};
        VRect box;
        box.set_by_top_left(VPoint2D(c.x, c.y), c.w, c.h_, 0);
        const int cols = static_cast<int>(std::ceil(c.w)), rows = static_cast<int>(std::ceil(c.h_));
        const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, -c.x, 0, 1, -c.y, 0, 0, 1);
        cv::Mat m = shift * c.h;
        m.convertTo(m, CV_32F);
        cv::Mat expect;
        cv::warpPerspective(rgb_float, expect, m, cv::Size(cols, rows), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << cols << " x " << rows << ", " << threads << " threads");
            // The thread count is OpenCV's global setting. It is put back before the assertions,
            // because a failing ASSERT returns from the test at once.
            const int before = cv::getNumThreads();
            cv::setNumThreads(threads);
            const VImage warped = t.apply_to_image(photo, box);
            cv::setNumThreads(before);
            ASSERT_EQ(warped.inq_no_cols(), static_cast<unsigned>(cols));
            ASSERT_EQ(warped.inq_no_rows(), static_cast<unsigned>(rows));
            ASSERT_EQ(warped.inq_no_layers(), 3u);
            EXPECT_EQ(warped.inq_color_type(), VImage::COLOR_RGB);
            int differ = 0, drawn = 0;
            for (int r = 0; r < expect.rows; ++r)
                for (int x = 0; x < expect.cols; ++x)
                    for (int l = 0; l < 3; ++l) {
                        const float v = expect.at<cv::Vec3f>(r, x)[l];
                        differ += warped.inq(static_cast<unsigned>(r), static_cast<unsigned>(x),
                                             static_cast<unsigned>(l)) != static_cast<unsigned char>(static_cast<int>(v));
                        drawn += v > 0;
                    }
            EXPECT_EQ(differ, 0);
            // A good part of the box shows the picture, and the first box
            // also part of the zero border.
            EXPECT_GT(drawn, cols * rows * 3 / 4);
            // Comparing addresses works because the loop variable is a reference into cases, not a
            // copy.
            if (&c == &cases[0]) {
                EXPECT_LT(drawn, cols * rows * 3);
            }
        }
    }
}
