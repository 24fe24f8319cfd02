// Segment statistics: the superpixels of skimage's SLIC on astronaut.png
// against numpy and scipy.ndimage (means, deviations, boxes, histograms,
// border steps, neighbours, class majorities, connected pieces against
// skimage.measure.label), the random colours against the minimal standard
// generator written in numpy, and small maps for the cases worked by hand:
// empty labels, repaired maps, the neighbour rule's last row and column,
// the merges and their ends.
#include "HLXVisionLib/Processing/VSegmentation.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VPalette.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// rows x cols label map from row-major values.
VArrayInt label_map(unsigned int rows, unsigned int cols, std::initializer_list<int> values)
{
    std::vector<int> v(values);
    return VArrayInt(v.data(), rows, cols);
}

// rows x cols x C image with channel c of pixel j given by f(c, j).
template <typename F>
VArray planes(unsigned int rows, unsigned int cols, unsigned int channels, F f)
{
    VArray a(rows, cols, channels);
    for (unsigned int c = 0; c < channels; ++c)
        for (unsigned int j = 0; j < rows * cols; ++j)
            a.inq_data_ptr()[c * rows * cols + j] = f(c, j);
    return a;
}

double at(const VArray& a, unsigned int r, unsigned int c)
{
    return *a.inq_data_ptr(r, c);
}

// The picture as rows x columns x 3 (red, green, blue).
VArray rgb_array(const cv::Mat& bgr)
{
    VArray a(bgr.rows, bgr.cols, 3);
    const size_t P = static_cast<size_t>(bgr.rows) * bgr.cols;
    for (int r = 0; r < bgr.rows; ++r)
        for (int c = 0; c < bgr.cols; ++c) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(r, c);
            for (int k = 0; k < 3; ++k)
                a.inq_data_ptr()[k * P + static_cast<size_t>(r) * bgr.cols + c] = p[2 - k];
        }
    return a;
}

// SLIC of astronaut.png and the statistics numpy and scipy give for it.
// Rows: the labels; means (3 x n), deviations (3 x n); boxes (x0, y0, x1,
// y1 per label); histograms of channels 0 and 2 (256 x n each); the border
// steps (n x n); the neighbour pairs (a, b) at order 1; the class map and
// its counts (L x n); the labels modulo 13 and, per value, the number of
// its four-connected pieces; the split map as skimage numbers it.
const char* const kSlicReference = R"(
from skimage import io, segmentation, measure
from scipy import ndimage
img = io.imread(PATH)[:, :, :3].astype(float)
lab = segmentation.slic(img.astype(np.uint8), n_segments=200, start_label=0)
H, W = lab.shape
n = lab.max() + 1
idx = np.arange(n)
out(lab)
out(np.array([ndimage.mean(img[:, :, c], lab, idx) for c in range(3)]))
out(np.array([ndimage.standard_deviation(img[:, :, c], lab, idx) for c in range(3)]))
b = []
for sl in ndimage.find_objects(lab + 1):
    b += [sl[1].start, sl[0].start, sl[1].stop - 1, sl[0].stop - 1]
out(np.array(b))
for c in (0, 2):
    h = np.zeros((256, n))
    np.add.at(h, (img[:, :, c].astype(int), lab), 1)
    out(h)
S = np.zeros((n, n)); K = np.zeros((n, n))
for a, bb, d in ((lab[:, :-1], lab[:, 1:], ((img[:, :-1] - img[:, 1:]) ** 2).sum(2)),
                 (lab[:-1, :], lab[1:, :], ((img[:-1, :] - img[1:, :]) ** 2).sum(2))):
    m = a != bb
    np.add.at(S, (a[m], bb[m]), d[m])
    np.add.at(K, (a[m], bb[m]), 1)
S = S + S.T; K = K + K.T
out(np.where(K > 0, S / np.where(K > 0, K, 1), -1.0))
core = lab[:-1, :-1]
pairs = set()
for other in (lab[:-1, 1:], lab[1:, :-1]):
    m = core != other
    pairs |= set(zip(core[m].tolist(), other[m].tolist()))
out(np.array(sorted(pairs)))
grey = img.mean(2)
cls = (grey > 60).astype(int) + (grey > 150).astype(int) + 2 * (img[:, :, 2] > 180)
out(cls)
N = np.zeros((cls.max() + 1, n))
np.add.at(N, (cls, lab), 1)
out(N)
mod = lab % 13
out(mod)
out(np.array([measure.label(mod == v, connectivity=1, background=0).max() for v in range(13)]))
out(measure.label(mod, connectivity=1, background=-1))
)";

struct SlicReference {
    VArrayInt labels;
    int n = 0;
    std::vector<std::vector<double>> rows;
};

class SegmentationOnAstronaut : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string path = visiontest::skimage_sample("astronaut.png");
        if (path.empty() || !arraytest::have_numpy())
            return;
        image = new VArray(rgb_array(cv::imread(path, cv::IMREAD_COLOR)));
        const std::string body = "PATH = '" + path + "'\n" + kSlicReference;
        const arraytest::NumpyResult r = arraytest::numpy_run(body);
        if (!r.ok || r.rows.size() != 13) {
            error = r.ok ? "the reference printed " + std::to_string(r.rows.size()) + " rows" : r.error;
            return;
        }
        ref = new SlicReference;
        ref->rows = r.rows;
        std::vector<int> l(r.rows[0].begin(), r.rows[0].end());
        ref->labels = VArrayInt(l.data(), image->inq_no_rows(), image->inq_no_cols());
        ref->n = static_cast<int>(r.rows[1].size() / 3);
    }
    static void TearDownTestSuite()
    {
        delete image;
        delete ref;
        image = nullptr;
        ref = nullptr;
    }
    void SetUp() override
    {
        KYTEST_REQUIRE(!(visiontest::skimage_sample("astronaut.png").empty() || !arraytest::have_numpy()), "astronaut.png or numpy missing");
        ASSERT_NE(ref, nullptr) << error;
        ASSERT_EQ(image->inq_no_rows() * image->inq_no_cols(), ref->rows[0].size());
    }
    const std::vector<double>& row(size_t i) const { return ref->rows[i]; }

    static VArray* image;
    static SlicReference* ref;
    static std::string error;
};

VArray* SegmentationOnAstronaut::image = nullptr;
SlicReference* SegmentationOnAstronaut::ref = nullptr;
std::string SegmentationOnAstronaut::error;

void expect_rows_near(const VArray& mine, const std::vector<double>& theirs, double tolerance, const char* what)
{
    ASSERT_EQ(mine.inq_no_elements(), theirs.size()) << what;
    for (size_t i = 0; i < theirs.size(); ++i)
        ASSERT_NEAR(mine.inq_data_ptr()[i], theirs[i], tolerance) << what << " element " << i;
}

TEST_F(SegmentationOnAstronaut, MeansDeviationsAndBoxesAgreeWithScipyNdimage)
{
    VSegmentation seg(ref->labels);
    ASSERT_EQ(seg.inq_no_segments(), ref->n);
    const VArray mean = seg.inq_mean_color(*image);
    expect_rows_near(mean, row(1), 1e-9, "mean");
    expect_rows_near(seg.inq_std_color(*image, mean), row(2), 1e-9, "deviation");

    // The matrix form of the same pixels gives the same statistics.
    const VArray matrix = image->inq_reshape(3, image->inq_no_rows() * image->inq_no_cols(), 1, 1, 1);
    expect_rows_near(seg.inq_mean_color(matrix), row(1), 1e-9, "mean, matrix form");
    expect_rows_near(seg.inq_std_color(matrix, mean), row(2), 1e-9, "deviation, matrix form");

    const std::vector<double>& boxes = row(3);
    const VArray corner = seg.inq_top_left_corner();
    const VArray middle = seg.inq_middle_point();
    const VArray middle_n = seg.inq_middle_point_normalized();
    const double W = image->inq_no_cols(), H = image->inq_no_rows();
    for (int k = 0; k < ref->n; ++k) {
        const double x0 = boxes[4 * k], y0 = boxes[4 * k + 1], x1 = boxes[4 * k + 2], y1 = boxes[4 * k + 3];
        for (int cached = 0; cached < 2; ++cached) {
            VSegmentation s = seg;
            if (cached)
                s.precompute_bounding_boxes();
            const VRect box = s.inq_bounding_box(k);
            EXPECT_DOUBLE_EQ(box.inq_min_x(), x0) << k;
            EXPECT_DOUBLE_EQ(box.inq_min_y(), y0) << k;
            EXPECT_DOUBLE_EQ(box.inq_max_x(), x1 + 1) << k;
            EXPECT_DOUBLE_EQ(box.inq_max_y(), y1 + 1) << k;
        }
        EXPECT_EQ(at(corner, 0, k), x0);
        EXPECT_EQ(at(corner, 1, k), y0);
        EXPECT_DOUBLE_EQ(at(middle, 0, k), (x0 + x1) / 2);
        EXPECT_DOUBLE_EQ(at(middle, 1, k), (y0 + y1) / 2);
        EXPECT_NEAR(at(middle_n, 0, k), (x0 + x1) / (2 * W), 1e-15);
        EXPECT_NEAR(at(middle_n, 1, k), (y0 + y1) / (2 * H), 1e-15);
    }
}

TEST_F(SegmentationOnAstronaut, HistogramsBorderStepsAndNeighboursAgreeWithNumpy)
{
    VSegmentation seg(ref->labels);
    expect_rows_near(seg.inq_histogram_color(*image, 0), row(4), 0, "red histogram");
    expect_rows_near(seg.inq_histogram_color(*image, 2), row(5), 0, "blue histogram");
    expect_rows_near(seg.inq_average_squared_distance(*image), row(6), 1e-9, "border steps");

    std::set<std::pair<int, int>> pairs;
    const std::vector<double>& p = row(7);
    for (size_t i = 0; i + 1 < p.size(); i += 2)
        pairs.insert({static_cast<int>(p[i]), static_cast<int>(p[i + 1])});
    const std::vector<std::set<int>> first = seg.inq_superpixel_neighbors(1);
    ASSERT_EQ(first.size(), static_cast<size_t>(ref->n));
    for (int k = 0; k < ref->n; ++k) {
        std::set<int> expected{k};
        for (const auto& ab : pairs) {
            if (ab.first == k)
                expected.insert(ab.second);
            if (ab.second == k)
                expected.insert(ab.first);
        }
        EXPECT_EQ(first[k], expected) << k;
    }
    // Order two: every neighbour's neighbours, nothing else.
    const std::vector<std::set<int>> second = seg.inq_superpixel_neighbors(2);
    for (int k = 0; k < ref->n; ++k) {
        std::set<int> expected;
        for (int m : first[k])
            expected.insert(first[m].begin(), first[m].end());
        EXPECT_EQ(second[k], expected) << k;
    }
    // A picture of every label's mean colour holds the means numpy gives.
    const VArray shown = seg.inq_visualise_mean_color(*image);
    ASSERT_EQ(shown.inq_no_layers(), 3u);
    const size_t P = ref->labels.inq_no_elements();
    const int n = ref->n;
    for (size_t j = 0; j < P; j += 97)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(shown.inq_data_ptr()[c * P + j], row(1)[c * n + ref->labels.inq_data_ptr()[j]], 1e-9);
}

TEST_F(SegmentationOnAstronaut, ClassMajoritiesAndSharesAgreeWithNumpyCounts)
{
    VSegmentation seg(ref->labels);
    std::vector<double> cls = row(8);
    const VArray class_map(cls.data(), image->inq_no_rows(), image->inq_no_cols());
    const std::vector<double>& counts = row(9);
    const int n = ref->n;
    const int L = static_cast<int>(counts.size() / n);
    const VArray major = seg.inq_label_assignment(class_map);
    const VArray share = seg.inq_label_assignment_percentage(class_map);
    ASSERT_EQ(major.inq_no_elements(), static_cast<unsigned int>(n));
    ASSERT_EQ(share.inq_no_rows(), static_cast<unsigned int>(L));
    for (int k = 0; k < n; ++k) {
        int best = 0;
        double total = 0;
        for (int c = 0; c < L; ++c) {
            total += counts[c * n + k];
            if (counts[c * n + k] > counts[best * n + k])
                best = c;
        }
        EXPECT_EQ(major.inq_data_ptr()[k], best) << k;
        for (int c = 0; c < L; ++c)
            EXPECT_NEAR(at(share, c, k), counts[c * n + k] / total, 1e-12);
    }
}

TEST_F(SegmentationOnAstronaut, ConnectedPiecesAreThoseOfSkimageLabel)
{
    std::vector<int> mod(row(10).begin(), row(10).end());
    VSegmentation seg(VArrayInt(mod.data(), image->inq_no_rows(), image->inq_no_cols()));
    ASSERT_EQ(seg.inq_no_segments(), 13);
    seg.precompute_bounding_boxes();
    seg.enforce_connected_superpixels();
    double pieces = 0;
    for (double v : row(11))
        pieces += v;
    ASSERT_EQ(seg.inq_no_segments(), static_cast<int>(pieces));
    // The same partition, numbered in the raster order of first pixels, as
    // skimage numbers it (from 1).
    const std::vector<double>& theirs = row(12);
    const int* mine = seg.inq_segment_map().inq_data_ptr();
    for (size_t j = 0; j < theirs.size(); ++j)
        ASSERT_EQ(mine[j] + 1, static_cast<int>(theirs[j])) << j;
    // The box cache was refilled for the new pieces.
    ASSERT_TRUE(seg.inq_has_bounding_boxes());
    VSegmentation scanned(seg.inq_segment_map());
    for (int k = 0; k < seg.inq_no_segments(); k += 7) {
        const VRect a = seg.inq_bounding_box(k), b = scanned.inq_bounding_box(k);
        EXPECT_DOUBLE_EQ(a.inq_min_x(), b.inq_min_x());
        EXPECT_DOUBLE_EQ(a.inq_max_y(), b.inq_max_y());
    }
}

// --- Small maps worked by hand -------------------------------------------------

TEST(VSegmentation, AnEmptyLabelHasZeroStatisticsAndIsRenumberedAway)
{
    // 3 x 4, values {0, 2}: segment 1 sits on no pixel.
    VSegmentation seg(label_map(3, 4, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 0, 2}));
    ASSERT_EQ(seg.inq_no_segments(), 3);
    const VArray image = planes(3, 4, 2, [](unsigned c, unsigned j) { return 10.0 * c + j; });
    const VArray mean = seg.inq_mean_color(image);
    const VArray dev = seg.inq_std_color(image, mean);
    ASSERT_EQ(mean.inq_no_cols(), 3u);
    EXPECT_EQ(at(mean, 0, 1), 0.0);
    EXPECT_EQ(at(mean, 1, 1), 0.0);
    EXPECT_EQ(at(dev, 0, 1), 0.0);
    EXPECT_EQ(at(dev, 1, 1), 0.0);
    // Segment 2: pixels 2, 3, 6, 7, 11.
    EXPECT_DOUBLE_EQ(at(mean, 0, 2), (2 + 3 + 6 + 7 + 11) / 5.0);
    const VArray corner = seg.inq_top_left_corner();
    EXPECT_EQ(at(corner, 0, 1), 4.0);
    EXPECT_EQ(at(corner, 1, 1), 4.0);
    const VArray middle = seg.inq_middle_point();
    EXPECT_EQ(at(middle, 0, 1), 2.0);
    EXPECT_EQ(at(middle, 1, 1), 2.0);
    // The empty box: by scan at (width - 1, height - 1), from the cache at
    // (max, max), both of no size.
    const VRect scanned = seg.inq_bounding_box(1);
    EXPECT_DOUBLE_EQ(scanned.inq_min_x(), 3);
    EXPECT_DOUBLE_EQ(scanned.inq_min_y(), 2);
    EXPECT_TRUE(scanned.inq_is_empty());
    VSegmentation cached = seg;
    cached.precompute_bounding_boxes();
    const VRect from_cache = cached.inq_bounding_box(1);
    EXPECT_DOUBLE_EQ(from_cache.inq_min_x(), 4);
    EXPECT_DOUBLE_EQ(from_cache.inq_min_y(), 4);
    EXPECT_TRUE(from_cache.inq_is_empty());

    EXPECT_TRUE(seg.remove_empty_superpixels());
    EXPECT_EQ(seg.inq_no_segments(), 2);
    EXPECT_EQ(seg.inq_segment_map().inq(0, 2), 1);
    EXPECT_EQ(seg.inq_segment_map().inq(2, 3), 1);
    EXPECT_FALSE(seg.remove_empty_superpixels());
}

TEST(VSegmentation, ConstructorsRepairTheMapWithTheirWarnings)
{
    {
        Messages m;
        VSegmentation seg(label_map(2, 2, {-3, 1, 2, 1}));
        EXPECT_TRUE(m.has("VSegmentation::VSegmentation(seg) -- constructor from VArrayInt, negative values found, "
                          "cliping\n"));
        EXPECT_EQ(seg.inq_segment_map().inq(0, 0), 0);
        EXPECT_EQ(seg.inq_no_segments(), 3);
    }
    {
        Messages m;
        VArrayInt two(2, 3, 2);
        for (unsigned int i = 0; i < 6; ++i) {
            two.set(i, static_cast<int>(i % 2));
            two.set(i + 6, 9);
        }
        VSegmentation seg(two);
        EXPECT_TRUE(m.has("VSegmentation::VSegmentation(seg) -- constructor from VArrayInt, more than one layer "
                          "found, taking first layer\n"));
        EXPECT_EQ(seg.inq_no_segments(), 2);
        EXPECT_EQ(seg.inq_segment_map().inq_no_layers(), 1u);
    }
    {
        Messages m;
        VSegmentation seg(label_map(1, 3, {0, -1, 1}), 5);
        EXPECT_TRUE(
            m.has("VSegmentation::VSegmentation(seg) -- constructor from VArray, negative values found, cliping\n"));
        EXPECT_TRUE(m.has("VSegmentation::VSegmentation(seg) -- constructor from VArrayInt, no_segments different "
                          "from maximum value\n"));
        EXPECT_EQ(seg.inq_no_segments(), 5);
    }
    {
        Messages m;
        VSegmentation seg(label_map(1, 3, {0, 2, 1}), 3);
        EXPECT_EQ(m.count(), 0u);
    }
    EXPECT_EQ(VSegmentation(VArrayInt()).inq_no_segments(), 1);
    EXPECT_EQ(VSegmentation().inq_no_segments(), 0);
}

TEST(VSegmentation, LabelsAboveTheGivenCountBelongToNoSegment)
{
    // Labels 3 and 7 with a count of 2: every query stays in bounds and
    // passes those pixels over.
    VSegmentation seg(label_map(2, 3, {0, 1, 3, 7, 1, 0}), 2);
    const VArray image = planes(2, 3, 3, [](unsigned c, unsigned j) { return 1.0 + c + j; });
    const VArray mean = seg.inq_mean_color(image);
    ASSERT_EQ(mean.inq_no_cols(), 2u);
    EXPECT_DOUBLE_EQ(at(mean, 0, 0), (1 + 6) / 2.0);
    EXPECT_DOUBLE_EQ(at(mean, 0, 1), (2 + 5) / 2.0);
    EXPECT_EQ(seg.inq_std_color(image, mean).inq_no_cols(), 2u);
    EXPECT_EQ(seg.inq_average_squared_distance(image).inq_no_rows(), 2u);
    EXPECT_EQ(seg.inq_histogram_color(image, 1).inq_sum_all(), 4.0);
    EXPECT_EQ(seg.inq_superpixel_neighbors(3).size(), 2u);
    EXPECT_EQ(seg.inq_pseudocolour().inq_no_layers(), 3u);
    EXPECT_EQ(seg.inq_top_left_corner().inq_no_cols(), 2u);
    EXPECT_EQ(seg.inq_label_assignment(planes(2, 3, 1, [](unsigned, unsigned) { return 1.0; })).inq_sum_all(),
              2.0);
    seg.precompute_bounding_boxes();
    seg.merge_superpixels(image);
    seg.merge_superpixels_min_size(3);
    // The merge joined 0 and 1 (step 3, equal means); the split gives the
    // joined piece and one piece each for the pixels of 3 and 7.
    seg.enforce_connected_superpixels();
    EXPECT_EQ(seg.inq_no_segments(), 3);
}

TEST(VSegmentation, PointLookupAndBoxesOfOnePixel)
{
    // A 1 x 1 segment (label 1) at x 2, y 1 of a 3 x 4 map.
    VSegmentation seg(label_map(3, 4, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seg.inq(VPoint2D(2.9, 1.2)), 1);
    EXPECT_EQ(seg.inq(VPoint2D(-0.5, 0.0)), 0);
    EXPECT_EQ(seg.inq(VPoint2D(4.0, 0.0)), -1);
    EXPECT_EQ(seg.inq(VPoint2D(0.0, -1.0)), -1);
    EXPECT_EQ(seg.inq(VPoint2D(0.0, std::nan(""))), -1);
    for (int cached = 0; cached < 2; ++cached) {
        if (cached)
            seg.precompute_bounding_boxes();
        const VRect box = seg.inq_bounding_box(1);
        EXPECT_DOUBLE_EQ(box.inq_min_x(), 2);
        EXPECT_DOUBLE_EQ(box.inq_min_y(), 1);
        EXPECT_DOUBLE_EQ(box.width, 1);
        EXPECT_DOUBLE_EQ(box.height, 1);
        for (int label : {-1, 2}) {
            const VRect none = seg.inq_bounding_box(label);
            EXPECT_TRUE(none.inq_is_empty());
            EXPECT_DOUBLE_EQ(none.width, 0);
        }
    }
    const VArray middle = seg.inq_middle_point();
    EXPECT_EQ(at(middle, 0, 1), 2.0);
    EXPECT_EQ(at(middle, 1, 1), 1.0);
    const VArray normed = seg.inq_middle_point_normalized();
    EXPECT_DOUBLE_EQ(at(normed, 0, 1), 2.0 / 4);
    EXPECT_DOUBLE_EQ(at(normed, 1, 1), 1.0 / 3);
    const VArray mask = seg.inq_mask_neighbors({1});
    EXPECT_EQ(mask.inq_sum_all(), 1.0);
    EXPECT_EQ(at(mask, 1, 2), 1.0);
}

TEST(VSegmentation, BorderStepsAndNeighbourRules)
{
    EXPECT_EQ(VSegmentation(label_map(2, 2, {0, 0, 0, 0}))
                  .inq_average_squared_distance(planes(2, 2, 1, [](unsigned, unsigned j) { return j; }))
                  .inq_data_ptr()[0],
              -1.0);
    // 3 x 3: label 1 only in the last column, label 2 only in the last row
    // and label 3 at the bottom right: the pairs that lie in the last row or
    // column are not compared.
    VSegmentation seg(label_map(3, 3, {0, 0, 1, 0, 0, 1, 2, 2, 3}));
    const std::vector<std::set<int>> zero = seg.inq_superpixel_neighbors(0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(zero[k], std::set<int>{k});
    const std::vector<std::set<int>> one = seg.inq_superpixel_neighbors(1);
    EXPECT_EQ(one[0], (std::set<int>{0, 1, 2}));
    EXPECT_EQ(one[1], (std::set<int>{0, 1}));
    EXPECT_EQ(one[2], (std::set<int>{0, 2}));
    EXPECT_EQ(one[3], std::set<int>{3});
    // 1 and 2 meet through 0 in two steps; a huge order ends as soon as
    // nothing grows.
    EXPECT_EQ(seg.inq_superpixel_neighbors(2)[1], (std::set<int>{0, 1, 2}));
    EXPECT_EQ(seg.inq_superpixel_neighbors(4000000000u)[1], (std::set<int>{0, 1, 2}));
    // The border steps do look at the last row and column (1-3 and 2-3).
    const VArray D = seg.inq_average_squared_distance(planes(3, 3, 2, [](unsigned c, unsigned j) {
        return c == 0 ? double(j) : 2.0 * j;
    }));
    EXPECT_DOUBLE_EQ(at(D, 1, 3), 9 + 36);  // (5 -> 8): 3 and 6
    EXPECT_DOUBLE_EQ(at(D, 3, 2), 1 + 4);   // (7 -> 8): 1 and 2
    EXPECT_DOUBLE_EQ(at(D, 0, 3), -1);
    EXPECT_DOUBLE_EQ(at(D, 0, 1), 1 + 4);   // 1 -> 2 and 4 -> 5
    EXPECT_DOUBLE_EQ(at(D, 0, 2), 9 + 36);  // 3 -> 6 and 4 -> 7
}

TEST(VSegmentation, HistogramChannelAndValueRanges)
{
    VSegmentation seg(label_map(1, 4, {0, 1, 1, 0}));
    const VArray image = planes(1, 4, 2, [](unsigned c, unsigned j) {
        const double v[] = {-1.0, 255.9, 256.0, 3.7};
        return c == 0 ? v[j] : 7.0;
    });
    {
        Messages m;
        EXPECT_TRUE(seg.inq_histogram_color(image, 2).inq_is_empty());
        EXPECT_TRUE(seg.inq_histogram_color(image, -1).inq_is_empty());
        EXPECT_TRUE(m.has("VSegmentation::inq_histogram_color -- chosen channel is outside range"));
    }
    const VArray h = seg.inq_histogram_color(image, 0);
    ASSERT_EQ(h.inq_no_rows(), 256u);
    EXPECT_EQ(h.inq_sum_all(), 2.0);
    EXPECT_EQ(at(h, 3, 0), 1.0);
    EXPECT_EQ(at(h, 255, 1), 1.0);
    EXPECT_EQ(at(seg.inq_histogram_color(image, 1), 7, 1), 2.0);
}

TEST(VSegmentation, MismatchedInputsWarnAndGiveEmptyResults)
{
    VSegmentation seg(label_map(2, 3, {0, 1, 1, 0, 2, 2}));
    const VArray good = planes(2, 3, 3, [](unsigned c, unsigned j) { return c + j; });
    const VArray wrong = planes(3, 2, 3, [](unsigned c, unsigned j) { return c + j; });
    const VArray mean = seg.inq_mean_color(good);
    {
        Messages m;
        EXPECT_TRUE(seg.inq_mean_color(wrong).inq_is_empty());
        EXPECT_TRUE(seg.inq_visualise_mean_color(wrong).inq_is_empty());
        EXPECT_TRUE(seg.inq_average_squared_distance(wrong).inq_is_empty());
        EXPECT_TRUE(seg.inq_histogram_color(wrong, 0).inq_is_empty());
        EXPECT_TRUE(seg.inq_mean_color(VArray()).inq_is_empty());
        EXPECT_TRUE(m.has("VSegmentation::inq_mean_color -- image does not match the segment map\n"));
        EXPECT_TRUE(m.has("VSegmentation::inq_average_squared_distance -- image does not match the segment map\n"));
    }
    {
        Messages m;
        EXPECT_TRUE(seg.inq_std_color(good, VArray()).inq_is_empty());
        EXPECT_TRUE(seg.inq_std_color(good, mean.inq_cols(0, 1)).inq_is_empty());
        EXPECT_TRUE(seg.inq_std_color(good, mean.inq_rows(0, 1)).inq_is_empty());
        EXPECT_EQ(m.count(), 3u);
        EXPECT_TRUE(m.has("VSegmentation::inq_std_color -- input mean has wrong format\n"));
    }
    {
        Messages m;
        EXPECT_TRUE(seg.inq_label_assignment(VArray(3, 2)).inq_is_empty());
        EXPECT_TRUE(seg.inq_label_assignment_percentage(VArray(3, 2)).inq_is_empty());
        EXPECT_TRUE(m.has("VSegmentBase::inq_label_assignment - segment map and label map have different sizes.\n"));
        EXPECT_TRUE(m.has("VSegmentBase::inq_label_assignment_percentage - segment map and label map have "
                          "different sizes.\n"));
        VArray bad(2, 3);
        *bad.inq_data_ptr(1, 1) = -1;
        EXPECT_TRUE(seg.inq_label_assignment(bad).inq_is_empty());
        *bad.inq_data_ptr(1, 1) = std::nan("");
        EXPECT_TRUE(seg.inq_label_assignment_percentage(bad).inq_is_empty());
        *bad.inq_data_ptr(1, 1) = 1e12;
        EXPECT_TRUE(seg.inq_label_assignment(bad).inq_is_empty());
    }
    // The map stays as it was after a refused merge.
    Messages quiet;
    seg.merge_superpixels(wrong);
    EXPECT_EQ(seg.inq_no_segments(), 3);
}

TEST(VSegmentation, ClassTiesGoToTheSmallerClass)
{
    VSegmentation seg(label_map(2, 3, {0, 0, 1, 1, 2, 2}), 4);
    // Class values are truncated: 1.7 is class 1, 2.2 class 2.
    std::vector<double> cls{3, 1.7, 2, 2.2, 0, 0};
    const VArray class_map(cls.data(), 2u, 3u);
    const VArray major = seg.inq_label_assignment(class_map);
    ASSERT_EQ(major.inq_no_cols(), 4u);
    EXPECT_EQ(major.inq_data_ptr()[0], 1.0);  // 3 and 1 tie
    EXPECT_EQ(major.inq_data_ptr()[1], 2.0);
    EXPECT_EQ(major.inq_data_ptr()[2], 0.0);
    EXPECT_EQ(major.inq_data_ptr()[3], 0.0);  // empty
    const VArray share = seg.inq_label_assignment_percentage(class_map);
    ASSERT_EQ(share.inq_no_rows(), 4u);
    EXPECT_DOUBLE_EQ(at(share, 3, 0), 0.5);
    EXPECT_DOUBLE_EQ(at(share, 2, 1), 1.0);
    EXPECT_EQ(share.inq_col(3).inq_sum_all(), 0.0);
}

TEST(VSegmentation, RandomColoursFollowTheMinimalStandardGeneratorSeededWithOne)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "numpy missing");
    VSegmentation seg(label_map(2, 3, {0, 1, 2, 3, 4, 0}));
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
s = 1
u = []
for i in range(15):
    s = s * 48271 % 2147483647
    u.append(s / 2147483647.0)
out(255 * (0.2 + 0.8 * np.array(u).reshape(3, 5)))
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    // The thread's stream goes on where it was.
    VSRand(7);
    const double a1 = VRandUniform(), a2 = VRandUniform();
    VSRand(7);
    const double b1 = VRandUniform();
    const VArray colours = seg.inq_pseudocolour();
    EXPECT_EQ(VRandUniform(), a2);
    EXPECT_EQ(b1, a1);

    ASSERT_EQ(colours.inq_no_layers(), 3u);
    const int* l = seg.inq_segment_map().inq_data_ptr();
    for (unsigned int j = 0; j < 6; ++j)
        for (unsigned int c = 0; c < 3; ++c) {
            const double v = colours.inq_data_ptr()[c * 6 + j];
            EXPECT_NEAR(v, ref.rows[0][c * 5 + l[j]], 1e-9);
            EXPECT_GE(v, 51.0);
            EXPECT_LT(v, 255.0);
        }
    EXPECT_TRUE(seg.inq_pseudocolour() == colours);
    // The same colours as the thread's generator reseeded with 1 draws them
    // into a uniform array.
    VSRand(1);
    const VArray u = VArray::rand_array(3, 5);
    for (unsigned int j = 0; j < 6; ++j)
        for (unsigned int c = 0; c < 3; ++c)
            EXPECT_EQ(colours.inq_data_ptr()[c * 6 + j], 255 * (0.2 + 0.8 * at(u, c, l[j])));
}

TEST(VSegmentation, LabelImagesTakeThePaletteColours)
{
    VImage labels(2, 2, 1);
    labels.set(0, 0, 0, 0);
    labels.set(0, 1, 0, 1);
    labels.set(1, 0, 0, 2);
    labels.set(1, 1, 0, 255);
    const VImage shown = VSegmentation::inq_pseudocolour(labels);
    ASSERT_EQ(shown.inq_no_layers(), 3u);
    const VPalette palette = VPalette::distinguishable_256();
    for (unsigned int r = 0; r < 2; ++r)
        for (unsigned int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(shown.inq(r, c, k), palette.inq(labels.inq(r, c)).inq_by_channel(k));
    // Label 0 black, 1 yellow.
    EXPECT_EQ(shown.inq_rgb(0, 0), VRgb(0, 0, 0));
    EXPECT_EQ(shown.inq_rgb(0, 1).inq_b(), 0);
    EXPECT_GT(shown.inq_rgb(0, 1).inq_r(), 200);
}

TEST(VSegmentation, SmallSegmentsMoveIntoTheirLargestNeighbour)
{
    // 4 x 5: label 0 (8 pixels), 1 (6), 2 (4), 3 (one pixel inside 2's
    // block), 4 (one pixel at the bottom right corner, whose only
    // neighbour pairs lie in the last row and column).
    const VArrayInt map = label_map(4, 5, {0, 0, 0, 0, 1,  //
                                           0, 0, 0, 0, 1,  //
                                           2, 3, 2, 1, 1,  //
                                           2, 2, 1, 1, 4});
    {
        VSegmentation seg(map);
        seg.merge_superpixels_min_size(1);
        EXPECT_TRUE(seg.inq_segment_map() == map);
        EXPECT_EQ(seg.inq_no_segments(), 5);
    }
    VSegmentation seg(map);
    seg.precompute_bounding_boxes();
    seg.merge_superpixels_min_size(2);
    // 3 touches 0 (8 pixels) and 2 (4) and joins 0; 4 has no compared
    // neighbour and stays alone; the pass after that changes nothing and
    // the loop ends.
    const VArrayInt& out = seg.inq_segment_map();
    EXPECT_EQ(seg.inq_no_segments(), 4);
    EXPECT_EQ(out.inq(2, 1), out.inq(0, 0));
    EXPECT_EQ(out.inq(3, 4), 3);
    // The cache follows the new labels.
    EXPECT_DOUBLE_EQ(seg.inq_bounding_box(0).inq_max_y(), 3);

    // A single segment smaller than the minimum cannot merge: it ends.
    VSegmentation one(label_map(1, 2, {0, 0}));
    one.merge_superpixels_min_size(10);
    EXPECT_EQ(one.inq_no_segments(), 1);
}

TEST(VSegmentation, SegmentsOfExactlyTheMinimumMoveInARunningPass)
{
    // Sizes 2, 3 and 5 with a minimum of 3: the pass runs because of the
    // two-pixel segment, and the three-pixel one moves too, into 2.
    const VArrayInt map = label_map(2, 5, {0, 0, 1, 1, 1, 2, 2, 2, 2, 2});
    VSegmentation seg(map);
    seg.merge_superpixels_min_size(3);
    EXPECT_EQ(seg.inq_no_segments(), 1);
    // With a minimum of 2 nothing is smaller: no pass runs.
    VSegmentation kept(map);
    kept.merge_superpixels_min_size(2);
    EXPECT_EQ(kept.inq_no_segments(), 3);
    // 1 below 0 only across the last row: 1 reaches 2 through 0's target.
    VSegmentation chained(label_map(2, 5, {0, 0, 2, 2, 2, 1, 1, 2, 2, 2}));
    chained.merge_superpixels_min_size(3);
    EXPECT_EQ(chained.inq_no_segments(), 1);
}

TEST(VSegmentation, ConnectedSplitNumbersPiecesInRasterOrder)
{
    // Label 0 on both sides of a column of label 1: three pieces.
    VSegmentation seg(label_map(3, 3, {0, 1, 0, 0, 1, 0, 0, 1, 0}));
    seg.enforce_connected_superpixels();
    EXPECT_EQ(seg.inq_no_segments(), 3);
    EXPECT_TRUE(seg.inq_segment_map() == label_map(3, 3, {0, 1, 2, 0, 1, 2, 0, 1, 2}));
    // A diagonal touch is not a connection.
    VSegmentation diag(label_map(2, 2, {5, 0, 0, 5}));
    diag.enforce_connected_superpixels();
    EXPECT_EQ(diag.inq_no_segments(), 4);
}

TEST(VSegmentation, SimilarTouchingSegmentsMerge)
{
    // Three columns of two pixels: 0 and 1 differ by 5 per channel (step
    // 25 + 25 <= 50), 2 by 40 from 1.
    VSegmentation seg(label_map(2, 3, {0, 1, 2, 0, 1, 2}));
    const VArray image = planes(2, 3, 2, [](unsigned, unsigned j) {
        const double v[] = {10, 15, 55};
        return v[j % 3];
    });
    seg.precompute_bounding_boxes();
    seg.merge_superpixels(image);
    EXPECT_EQ(seg.inq_no_segments(), 2);
    EXPECT_TRUE(seg.inq_segment_map() == label_map(2, 3, {0, 0, 1, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(seg.inq_bounding_box(0).width, 2);

    // A chain merges into its first label through the roots, although its
    // ends differ by far more than 50.
    VSegmentation chain(label_map(1, 4, {0, 1, 2, 3}));
    chain.merge_superpixels(planes(1, 4, 1, [](unsigned, unsigned j) { return 6.0 * j; }));
    EXPECT_EQ(chain.inq_no_segments(), 1);
    // Colours too far apart stay.
    VSegmentation apart(label_map(1, 2, {0, 1}));
    apart.merge_superpixels(planes(1, 2, 1, [](unsigned, unsigned j) { return 8.0 * j; }));
    EXPECT_EQ(apart.inq_no_segments(), 2);
}

TEST(VSegmentation, BoxesAfterASplitComeFromTheOldBox)
{
    // Label 1 inside label 0's box, label 2 partly outside it.
    VSegmentation seg(label_map(3, 5, {0, 0, 0, 2, 2,  //
                                       0, 1, 0, 2, 2,  //
                                       0, 1, 2, 2, 2}));
    {
        Messages m;
        seg.update_bb_after_splitting(0, 1);
        EXPECT_TRUE(m.has("VSegmentation::update_bb_after_splitting -- needs the box cache and two labels in range\n"));
    }
    seg.precompute_bounding_boxes();
    const VRect before = seg.inq_bounding_box(1);
    seg.update_bb_after_splitting(0, 1);
    const VRect one = seg.inq_bounding_box(1);
    EXPECT_DOUBLE_EQ(one.inq_min_x(), before.inq_min_x());
    EXPECT_DOUBLE_EQ(one.inq_max_y(), before.inq_max_y());
    EXPECT_DOUBLE_EQ(seg.inq_bounding_box(0).width, 3);
    // Only the pixels inside 0's box (columns 0-2) count for 2: one pixel.
    seg.update_bb_after_splitting(0, 2);
    const VRect two = seg.inq_bounding_box(2);
    EXPECT_DOUBLE_EQ(two.inq_min_x(), 2);
    EXPECT_DOUBLE_EQ(two.inq_min_y(), 2);
    EXPECT_DOUBLE_EQ(two.width, 1);
    EXPECT_DOUBLE_EQ(two.height, 1);
}

}  // namespace
