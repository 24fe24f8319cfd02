// Line detection: the settings, the derived smallest component, the
// gradient-threshold form on arrays whose every pixel is an edge, the Canny
// form on real pictures (opencv-doc's building.jpg and sudoku.png) against
// the same orientation bins, grouping and principal axes computed by scipy
// and numpy, and on messi5.jpg and basketball1.png the whole chain from the
// grey picture with OpenCV's blur and Canny edges in Python;
// joining by a table of hand-drawn segments.
#include "HLXVisionLib/Processing/VLineDetection.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"
#include "HLXVisionLib/Processing/VPreProcCanny.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VArray to_array(const cv::Mat& m)
{
    VArray a;
    a.from_cv_mat(m);
    return a;
}

cv::Mat grey_sample(const char* name)
{
    const std::string path = visiontest::opencv_sample(name);
    if (path.empty())
        return cv::Mat();
    return cv::imread(path, cv::IMREAD_GRAYSCALE);
}

bool same_labels(const VArrayInt& a, const VArrayInt& b)
{
    if (a.inq_no_rows() != b.inq_no_rows() || a.inq_no_cols() != b.inq_no_cols())
        return false;
    return std::equal(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements(), b.inq_data_ptr());
}

// The reference's label image (first row) and segments (second row, four
// numbers each) against the detector's.
void expect_same_detection(const VArrayInt& labels, const VLineSegment2DVec& lines, const arraytest::NumpyResult& r,
                           const char* name)
{
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    ASSERT_EQ(r.rows[0].size(), labels.inq_no_elements());
    int differing = 0;
    for (unsigned i = 0; i < labels.inq_no_elements(); ++i)
        differing += labels.inq_data_ptr()[i] != int(r.rows[0][i]);
    EXPECT_EQ(differing, 0) << name;
    // Each segment: the principal axis through the mean, as long as the
    // bounding box's diagonal; the eigenvector's sign may differ.
    ASSERT_EQ(r.rows[1].size(), 4u * lines.inq_size()) << name;
    for (unsigned i = 0; i < lines.inq_size(); ++i) {
        const double* e = &r.rows[1][4 * i];
        const VLineSegment2D& s = lines[i];
        const double same = std::hypot(s.point_1.x - e[0], s.point_1.y - e[1]) +
                            std::hypot(s.point_2.x - e[2], s.point_2.y - e[3]);
        const double swapped = std::hypot(s.point_1.x - e[2], s.point_1.y - e[3]) +
                               std::hypot(s.point_2.x - e[0], s.point_2.y - e[1]);
        EXPECT_LT(std::min(same, swapped), 1e-3) << name << " segment " << i;
    }
}

}  // namespace

TEST(VLineDetectionTest, DefaultAndApplicationSettings)
{
    VLineDetection d;
    EXPECT_EQ(d.inq_n_orientation_bins(), 8);
    EXPECT_EQ(d.inq_min_line_pixels(), -1);
    EXPECT_EQ(d.inq_min_elongation(), 400.0);
    EXPECT_EQ(d.inq_blur_sigma(), 1.5);
    EXPECT_EQ(d.inq_blur_kernel_size(), 7);
    EXPECT_EQ(d.inq_canny_low_threshold(), 30);
    EXPECT_EQ(d.inq_canny_ratio(), 3);
    EXPECT_EQ(d.inq_gradient_threshold(), 0.0);
    d.set_application_settings();
    EXPECT_EQ(d.inq_n_orientation_bins(), 8);
    EXPECT_EQ(d.inq_min_line_pixels(), 40);
    EXPECT_EQ(d.inq_min_elongation(), 70.0);
    EXPECT_EQ(d.inq_blur_sigma(), 0.75);
    EXPECT_EQ(d.inq_blur_kernel_size(), 7);
    EXPECT_EQ(d.inq_canny_low_threshold(), 3);
    EXPECT_EQ(d.inq_canny_ratio(), 2);
}

TEST(VLineDetectionTest, SmallestComponentDerivedOnceFromTheFirstImage)
{
    struct Case {
        unsigned rows, cols;
        int expected;
    };
    // truncation of 0.02 sqrt(W^2 + H^2); 65536^2 + 1 wraps to 1 in 32 bits.
    const Case cases[] = {{300, 400, 10}, {400, 300, 10}, {1, 1, 0}, {49, 50, 1}, {1, 65536, 0}};
    for (const Case& c : cases) {
        VLineDetection d;
        d.set_gradient_threshold(1.0);  // no edges: only the derivation is looked at
        d.detect_lines(VArray(c.rows, c.cols), nullptr, nullptr);
        EXPECT_EQ(d.inq_min_line_pixels(), c.expected) << c.rows << " x " << c.cols;
    }
    VLineDetection d;
    d.set_gradient_threshold(1.0);
    d.detect_lines(VArray(300, 400), nullptr, nullptr);
    d.detect_lines(VArray(3000, 4000), nullptr, nullptr);
    EXPECT_EQ(d.inq_min_line_pixels(), 10);
}

// The gradient form on a flat array: zero magnitude and orientation, so a
// negative threshold makes every pixel an edge of one bin and the whole
// array is one component.
TEST(VLineDetectionTest, WholeArrayAsOneComponent)
{
    struct Case {
        unsigned rows, cols;
        int min_pixels;
        bool accepted;
        double x1, y1, x2, y2;  // the segment, in either order
    };
    // A filled block has no cross term: its axis is the longer side, its
    // centre the block's centre and its length the block's diagonal.
    const double half = std::sqrt(299.0 * 299.0 + 4.0) / 2;
    const Case cases[] = {
        {1, 40, 40, true, 0, 0, 39, 0},                          // exactly min_line_pixels, lambda2 = 0
        {1, 40, 41, false, 0, 0, 0, 0},                          // one pixel fewer than asked
        {40, 1, 40, true, 0, 0, 0, 39},                          // vertical run
        {3, 300, 40, true, 149.5 - half, 1, 149.5 + half, 1},    // elongated block
        {30, 30, 40, false, 0, 0, 0, 0},                         // square: ratio 1
        {20, 100, 40, false, 0, 0, 0, 0},                        // ratio about 25, below 70
    };
    for (const Case& c : cases) {
        VLineDetection d;
        d.set_application_settings();
        d.set_min_line_pixels(c.min_pixels);
        d.set_gradient_threshold(-1.0);
        VLineSegment2DVec lines;
        std::vector<VProjLineSegment2D> proj;
        Messages m;
        const VArrayInt labels = d.detect_lines(VArray(c.rows, c.cols), &lines, &proj);
        EXPECT_EQ(m.count(), 0u);
        ASSERT_EQ(labels.inq_no_rows(), c.rows);
        ASSERT_EQ(labels.inq_no_cols(), c.cols);
        const int expected_label = c.accepted ? 1 : 0;
        EXPECT_EQ(labels.inq_min_val(), expected_label) << c.rows << " x " << c.cols;
        EXPECT_EQ(labels.inq_max_val(), expected_label) << c.rows << " x " << c.cols;
        ASSERT_EQ(lines.inq_size(), c.accepted ? 1u : 0u);
        ASSERT_EQ(proj.size(), lines.inq_size());
        if (!c.accepted)
            continue;
        VPoint2D p = lines[0].point_1, q = lines[0].point_2;
        if (std::hypot(p.x - c.x1, p.y - c.y1) > std::hypot(q.x - c.x1, q.y - c.y1))
            std::swap(p, q);
        EXPECT_NEAR(p.x, c.x1, 1e-6) << c.rows << " x " << c.cols;
        EXPECT_NEAR(p.y, c.y1, 1e-6) << c.rows << " x " << c.cols;
        EXPECT_NEAR(q.x, c.x2, 1e-6) << c.rows << " x " << c.cols;
        EXPECT_NEAR(q.y, c.y2, 1e-6) << c.rows << " x " << c.cols;
        EXPECT_TRUE(lines[0].point_1.inq_is_set() && lines[0].point_2.inq_is_set());
        const VProjPoint2D a = proj[0].inq_point_1(), b = proj[0].inq_point_2();
        EXPECT_EQ(a.w, 1.0);
        EXPECT_EQ(b.w, 1.0);
        EXPECT_NEAR(a.x, lines[0].point_1.x, 1e-12);
        EXPECT_NEAR(a.y, lines[0].point_1.y, 1e-12);
        EXPECT_NEAR(b.x, lines[0].point_2.x, 1e-12);
        EXPECT_NEAR(b.y, lines[0].point_2.y, 1e-12);
    }
}

// The Canny thresholds are the low one and the low one times the ratio: with
// the defaults (30 and 90) the outline of a long bar of contrast 180 is found
// as horizontal lines, every labelled pixel one of Canny's at those
// thresholds. The bar's top and bottom outlines (drawn between rows 97 and
// 98 and between 104 and 105) have opposite gradients: from four bins on,
// where opposite bins are no neighbours, they are two lines.
TEST(VLineDetectionTest, DefaultThresholdsFindAStrongEdge)
{
    cv::Mat grey(200, 300, CV_8U, cv::Scalar(200));
    cv::rectangle(grey, cv::Point(20, 98), cv::Point(279, 104), cv::Scalar(20), cv::FILLED);
    const VArray image = to_array(grey);
    const VArray edges = VPreProcCanny::run_canny(VGaussianBlur(1.5, 7).apply(image), 30, 3, 3);
    ASSERT_EQ(edges.inq_no_elements(), image.inq_no_elements());
    for (int bins : {8, 1, 2, 3, 4, 13}) {
        SCOPED_TRACE(testing::Message() << bins << " bins");
        VLineDetection d;
        d.set_n_orientation_bins(bins);
        VLineSegment2DVec lines;
        const VArrayInt labels = d.detect_lines(image, &lines, nullptr);
        ASSERT_GE(lines.inq_size(), 1u);
        EXPECT_EQ(lines.inq_size(), unsigned(labels.inq_max_val()));
        for (size_t i = 0; i < labels.inq_no_elements(); ++i)
            if (labels.inq_data_ptr()[i] != 0) {
                ASSERT_GT(edges.inq_data_ptr()[i], 0.0) << "pixel " << i;
            }
        bool top = false, bottom = false;
        for (const VLineSegment2D& l : lines.inq_vec()) {
            EXPECT_NEAR(l.point_1.y, l.point_2.y, 0.5);
            const double y = 0.5 * (l.point_1.y + l.point_2.y);
            top = top || (std::fabs(y - 97.5) <= 1.0 && l.inq_length() > 200.0);
            bottom = bottom || (std::fabs(y - 104.5) <= 1.0 && l.inq_length() > 200.0);
        }
        if (bins >= 4) {
            EXPECT_TRUE(top && bottom);
        }
    }
}

TEST(VLineDetectionTest, PositiveThresholdFindsNoEdges)
{
    VLineDetection d;
    d.set_gradient_threshold(0.5);
    VLineSegment2DVec lines;
    const VArrayInt labels = d.detect_lines(VArray::ones_array(50, 60, 1), &lines, nullptr);
    EXPECT_EQ(labels.inq_no_rows(), 50u);
    EXPECT_EQ(labels.inq_no_cols(), 60u);
    EXPECT_EQ(labels.inq_max_val(), 0);
    EXPECT_EQ(lines.inq_size(), 0u);
}

TEST(VLineDetectionTest, FilledOutputVectorsAreEmptiedWithAMessage)
{
    VLineDetection d;
    d.set_gradient_threshold(-1.0);
    d.set_min_line_pixels(10);
    VLineSegment2DVec lines;
    lines.add(VLineSegment2D(VPoint2D(5, 5), VPoint2D(6, 6)));
    lines.add(VLineSegment2D(VPoint2D(7, 5), VPoint2D(6, 6)));
    std::vector<VProjLineSegment2D> proj(3, VProjLineSegment2D(VPoint2D(1, 1), VPoint2D(2, 3)));
    Messages m;
    d.detect_lines(VArray(1, 20), &lines, &proj);
    EXPECT_TRUE(m.has("VLineDetection::detect_lines -- lines vector is not empty. Emptying it...\n"));
    EXPECT_TRUE(m.has("VLineDetection::detect_lines -- projective_lines vector is not empty. Emptying it...\n"));
    EXPECT_EQ(lines.inq_size(), 1u);
    EXPECT_EQ(proj.size(), 1u);
    EXPECT_NEAR(lines[0].inq_length(), 19.0, 1e-9);
}

TEST(VLineDetectionTest, NoOrientationBinsWarnsAndFindsNothing)
{
    for (int bins : {0, -3}) {
        VLineDetection d;
        d.set_gradient_threshold(-1.0);
        d.set_n_orientation_bins(bins);
        VLineSegment2DVec lines;
        Messages m;
        const VArrayInt labels = d.detect_lines(VArray(1, 80), &lines, nullptr);
        EXPECT_TRUE(m.has("VLineDetection::detect_lines -- the number of orientation bins must be at least 1\n"));
        EXPECT_EQ(labels.inq_no_cols(), 80u);
        EXPECT_EQ(labels.inq_max_val(), 0);
        EXPECT_EQ(lines.inq_size(), 0u);
    }
}

// The labels are the elongated 8-connected components of the Canny edges of
// each orientation bin with its two neighbours, bin by bin, each numbered in
// raster order of its first pixel within its pass: scipy labels the same
// edge map, numpy bins scipy's Sobel orientation of the same blurred image
// over the full circle, and numpy's eigenvalues decide elongation.
TEST(VLineDetectionTest, ElongatedEdgeComponentsOfEachOrientationBin)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    for (const char* name : {"sudoku.png", "building.jpg"}) {
        cv::Mat grey = grey_sample(name);
        KYTEST_REQUIRE(!grey.empty(), "opencv-doc is not installed");
        cv::resize(grey, grey, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
        const VArray image = to_array(grey);
        VLineDetection d;
        d.set_application_settings();
        VLineSegment2DVec lines;
        const VArrayInt labels = d.detect_lines(image, &lines, nullptr);
        ASSERT_GT(labels.inq_max_val(), 3) << name;
        EXPECT_EQ(lines.inq_size(), unsigned(labels.inq_max_val()));

        // The same edge map and blurred image the detector starts from.
        const VArray blurred = VGaussianBlur(0.75, 7).apply(image);
        const VArray edges = VPreProcCanny::run_canny(blurred, 3, 2, 3);
        const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import scipy.ndimage as ndi
e = A[0] > 0
g = A[1]
gx = ndi.sobel(g, axis=1, mode='nearest')
gy = ndi.sobel(g, axis=0, mode='nearest')
theta = np.mod(np.arctan2(gy, gx), 2 * np.pi)
theta[np.hypot(gx, gy) == 0] = 0.0
n = 8
bins = np.mod(np.ceil(n * theta / (2 * np.pi) + 0.5).astype(int), n)
rows, cols = e.shape
out_lab = np.zeros(rows * cols, dtype=int)
segs = []
k = 0
for b in range(n):
    sel = e & np.isin(bins, [(b - 1) % n, b, (b + 1) % n]) & (out_lab.reshape(rows, cols) == 0)
    lab, m = ndi.label(sel, structure=np.ones((3, 3)))
    flat = lab.ravel()
    for l in range(1, m + 1):
        idx = np.nonzero(flat == l)[0]
        if idx.size < 40:
            continue
        x = (idx % cols).astype(float); y = (idx // cols).astype(float)
        x -= x.mean(); y -= y.mean()
        S = np.array([[np.sum(x * x), np.sum(x * y)], [np.sum(x * y), np.sum(y * y)]])
        w = np.sort(np.linalg.eigvalsh(S))[::-1]
        ratio = 1000000.0 if w[1] == 0 else w[0] / w[1]
        if ratio < 70.0:
            continue
        k += 1
        out_lab[idx] = k
        w, v = np.linalg.eigh(S)
        dv = v[:, 1]
        length = np.hypot(np.ptp(idx % cols), np.ptp(idx // cols))
        c = np.array([np.mean(idx % cols), np.mean(idx // cols)])
        segs.extend(list(c - dv * length / 2) + list(c + dv * length / 2))
out(out_lab)
out(segs)
)",
                                                              {edges, blurred});
        expect_same_detection(labels, lines, r, name);
    }
}

// The whole chain from the grey photograph, on the two photographs whose
// long straight edges the detector covers least (messi5.jpg's out-of-focus
// boards and pitch lines, basketball1.png's court), at full size: OpenCV
// (cv2) blurs the doubles, truncates them to bytes and finds Canny's edges
// (L1 norm), scipy gives the Sobel orientation and the components, numpy
// the eigenvalues and axes.
TEST(VLineDetectionTest, WholeChainFromTheGreyPhotograph)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    for (const char* name : {"messi5.jpg", "basketball1.png"}) {
        const cv::Mat grey = grey_sample(name);
        KYTEST_REQUIRE(!grey.empty(), "opencv-doc is not installed");
        const VArray image = to_array(grey);
        VLineDetection d;
        d.set_application_settings();
        VLineSegment2DVec lines;
        const VArrayInt labels = d.detect_lines(image, &lines, nullptr);
        ASSERT_GT(labels.inq_max_val(), 20) << name;
        EXPECT_EQ(lines.inq_size(), unsigned(labels.inq_max_val()));
        const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import cv2
import scipy.ndimage as ndi
g = cv2.GaussianBlur(A[0], (7, 7), 0.75, sigmaY=0.75, borderType=cv2.BORDER_REPLICATE)
u = (np.trunc(g).astype(np.int64) & 255).astype(np.uint8)
e = cv2.Canny(u, 3, 6, apertureSize=3, L2gradient=False) > 0
gx = ndi.sobel(g, axis=1, mode='nearest')
gy = ndi.sobel(g, axis=0, mode='nearest')
theta = np.mod(np.arctan2(gy, gx), 2 * np.pi)
theta[np.hypot(gx, gy) == 0] = 0.0
n = 8
bins = np.mod(np.ceil(n * theta / (2 * np.pi) + 0.5).astype(int), n)
rows, cols = e.shape
out_lab = np.zeros(rows * cols, dtype=int)
segs = []
k = 0
for b in range(n):
    sel = e & np.isin(bins, [(b - 1) % n, b, (b + 1) % n]) & (out_lab.reshape(rows, cols) == 0)
    lab, m = ndi.label(sel, structure=np.ones((3, 3)))
    flat = lab.ravel()
    order = np.argsort(flat, kind='stable')
    starts = np.searchsorted(flat[order], np.arange(m + 2))
    for l in range(1, m + 1):
        idx = order[starts[l]:starts[l + 1]]
        if idx.size < 40:
            continue
        x = (idx % cols).astype(float); y = (idx // cols).astype(float)
        x -= x.mean(); y -= y.mean()
        S = np.array([[np.sum(x * x), np.sum(x * y)], [np.sum(x * y), np.sum(y * y)]])
        w = np.sort(np.linalg.eigvalsh(S))[::-1]
        ratio = 1000000.0 if w[1] == 0 else w[0] / w[1]
        if ratio < 70.0:
            continue
        k += 1
        out_lab[idx] = k
        w, v = np.linalg.eigh(S)
        dv = v[:, 1]
        length = np.hypot(np.ptp(idx % cols), np.ptp(idx // cols))
        c = np.array([np.mean(idx % cols), np.mean(idx // cols)])
        segs.extend(list(c - dv * length / 2) + list(c + dv * length / 2))
out(out_lab)
out(segs)
)",
                                                              {image});
        expect_same_detection(labels, lines, r, name);
    }
}

// At the size the application works at, the edge list, the bins and the
// components are split between threads.
TEST(VLineDetectionTest, SameResultOnOneThreadAndMany)
{
    cv::Mat grey = grey_sample("building.jpg");
    KYTEST_REQUIRE(!grey.empty(), "opencv-doc is not installed");
    cv::resize(grey, grey, cv::Size(1500, 1000), 0, 0, cv::INTER_LINEAR);
    const VArray image = to_array(grey);
    const int saved = omp_get_max_threads();
    VLineSegment2DVec one_lines, many_lines;
    VLineDetection d1, d2;
    d1.set_application_settings();
    d2.set_application_settings();
    omp_set_num_threads(1);
    const VArrayInt one = d1.detect_lines(image, &one_lines, nullptr);
    omp_set_num_threads(std::max(4, saved));
    const VArrayInt many = d2.detect_lines(image, &many_lines, nullptr);
    omp_set_num_threads(saved);
    EXPECT_TRUE(same_labels(one, many));
    ASSERT_EQ(one_lines.inq_size(), many_lines.inq_size());
    for (unsigned i = 0; i < one_lines.inq_size(); ++i)
        EXPECT_TRUE(one_lines[i] == many_lines[i]) << i;
}

TEST(VLineDetectionTest, JoiningTable)
{
    using S = VLineSegment2D;
    struct Case {
        const char* what;
        std::vector<S> in;
        double distance, angle;
        std::vector<S> out;
    };
    const double a = 0.17452;
    const Case cases[] = {
        {"identical segments: zero differences give collinearity 0",
         {S({0, 0}, {10, 0}), S({0, 0}, {10, 0})}, 40, a,
         {S({0, 0}, {10, 0}), S({0, 0}, {10, 0})}},
        {"end to end within the distance: one segment over both",
         {S({0, 0}, {10, 0}), S({12, 0}, {20, 0})}, 40, a, {S({0, 0}, {20, 0})}},
        {"reversed neighbour on the other side extends the first point",
         {S({0, 0}, {10, 0}), S({-3, 0}, {-20, 0})}, 40, a, {S({-20, 0}, {10, 0})}},
        {"gap too wide", {S({0, 0}, {10, 0}), S({60, 0}, {70, 0})}, 40, a,
         {S({0, 0}, {10, 0}), S({60, 0}, {70, 0})}},
        {"parallel but offset: not collinear", {S({0, 0}, {10, 0}), S({12, 5}, {20, 5})}, 40, a,
         {S({0, 0}, {10, 0}), S({12, 5}, {20, 5})}},
        {"short segment inside a longer overhanging one: both ends move to its projections",
         {S({0, 0}, {10, 0}), S({-5, 0.1}, {15, -0.1})}, 40, a, {S({-5, 0}, {15, 0})}},
        {"later segments are measured against the first one's ends as they were",
         {S({0, 0}, {10, 0}), S({15, 0.2}, {25, 0.2}), S({28, 0.4}, {40, 0.4})}, 6, a, {S({0, 0}, {25, 0}), S({28, 0.4}, {40, 0.4})}},
        {"a zero-length segment joins nothing", {S({5, 0}, {5, 0}), S({6, 0}, {9, 0})}, 40, 2.0,
         {S({5, 0}, {5, 0}), S({6, 0}, {9, 0})}},
        {"empty", {}, 40, a, {}},
    };
    for (const Case& c : cases) {
        const VLineSegment2DVec got = VLineDetection::join_similar_detected_lines(VLineSegment2DVec(c.in), c.distance, c.angle);
        ASSERT_EQ(got.inq_size(), c.out.size()) << c.what;
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_NEAR(got[i].point_1.x, c.out[i].point_1.x, 1e-9) << c.what;
            EXPECT_NEAR(got[i].point_1.y, c.out[i].point_1.y, 1e-9) << c.what;
            EXPECT_NEAR(got[i].point_2.x, c.out[i].point_2.x, 1e-9) << c.what;
            EXPECT_NEAR(got[i].point_2.y, c.out[i].point_2.y, 1e-9) << c.what;
            EXPECT_NEAR(got[i].inq_length(), std::hypot(c.out[i].point_2.x - c.out[i].point_1.x,
                                                        c.out[i].point_2.y - c.out[i].point_1.y), 1e-9);
        }
    }
}
