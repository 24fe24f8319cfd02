// Connected components on Otsu-thresholded coins.png and horse.png against
// skimage.measure.label (connectivity 1 and 2), regionprops' boxes,
// remove_small_objects + remove_small_holes and numpy recomputations of the
// mask filters from skimage's labels; then the small cases: diagonal pairs,
// raster order, U shapes in the two-pass forms, border rings, holes and
// blobs around the minimum size, empty masks, seeds and layers.
#include "HLXVisionLib/Processing/VConnectedComponent.h"

#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// rows x cols one-layer image from rows of '#' (255) and '.' (0).
VImage drawn(const std::vector<std::string>& rows)
{
    VImage im(static_cast<unsigned int>(rows.size()), static_cast<unsigned int>(rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            im.inq_data_ptr()[r * rows[0].size() + c] = rows[r][c] == '#' ? 255 : 0;
    return im;
}

VImage from_values(const std::vector<double>& v, unsigned int rows, unsigned int cols)
{
    VImage im(rows, cols);
    for (size_t i = 0; i < v.size() && i < static_cast<size_t>(rows) * cols; ++i)
        im.inq_data_ptr()[i] = static_cast<unsigned char>(v[i]);
    return im;
}

std::vector<int> values_of(const VArrayInt& a)
{
    return std::vector<int>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

std::vector<int> values_of(const VImage& a)
{
    return std::vector<int>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

std::vector<int> as_ints(const std::vector<double>& v)
{
    return std::vector<int>(v.begin(), v.end());
}

// The labels as blobs: label k's linear indices in raster order.
std::vector<std::vector<int>> lists_of(const std::vector<int>& labels, int count)
{
    std::vector<std::vector<int>> out(static_cast<size_t>(count) + 1);
    for (size_t i = 0; i < labels.size(); ++i)
        out[static_cast<size_t>(labels[i])].push_back(static_cast<int>(i));
    return out;
}

std::vector<std::vector<int>> lists_of(const VBlobVec& b)
{
    std::vector<std::vector<int>> out;
    for (const VBlob& x : b.blobs)
        out.push_back(x.indices);
    return out;
}

// Labelling of the picture through skimage, and the filters rebuilt from
// skimage's labels in numpy. Rows: shape; mask; labels (connectivity 1, 2);
// boxes (min_col, min_row, width, height per label, connectivity 1);
// remove_small_objects + remove_small_holes; the seed, the components it
// meets renumbered; the border filters; a grown mask and its expansion.
const char* const kScript = R"(
from skimage import io, color, filters, measure, morphology
img = io.imread(PATH)
if img.ndim == 3:
    img = color.rgb2gray(img[..., :3])
m = img > filters.threshold_otsu(img)
if DARK:
    m = ~m
H, W = m.shape
out([H, W])
out(m * 255)
l1 = measure.label(m, connectivity=1)
l2 = measure.label(m, connectivity=2)
out(l1, l2)
boxes = []
for p in measure.regionprops(l1):
    r0, c0, r1, c1 = p.bbox
    boxes += [c0, r0, c1 - c0, r1 - r0]
out(boxes)
f = morphology.remove_small_objects(m, min_size=60, connectivity=1)
f = morphology.remove_small_holes(f, area_threshold=60, connectivity=1)
out(f)
seed = np.zeros_like(m)
seed[::23, ::17] = True
hit = np.unique(l1[seed & m])
hit = hit[hit > 0]
renum = np.zeros(l1.max() + 1, dtype=int)
renum[hit] = np.arange(1, len(hit) + 1)
out(seed * 255, renum[l1])
border = np.unique(np.concatenate([l1[0], l1[-1], l1[:, 0], l1[:, -1]]))
touch = np.isin(l1, border[border > 0])
out(m & ~touch, touch)
inner = morphology.binary_erosion(m, np.ones((5, 5), bool))
grown = morphology.binary_dilation(m, np.ones((3, 3), bool))
lg = measure.label(inner | grown, connectivity=1)
keep = np.isin(lg, np.unique(lg[inner]))
out(inner * 255, grown * 255, inner | (grown & keep))
)";

struct Picture {
    const char* name;
    // The pixels at or below Otsu's threshold make the mask.
    bool dark;
    // Components four-connected at least.
    int least;
};

void PrintTo(const Picture& p, std::ostream* os)
{
    *os << p.name << (p.dark ? " (dark)" : " (bright)");
}

class SkimagePictures : public ::testing::TestWithParam<Picture> {};

TEST_P(SkimagePictures, LabelsAndFiltersAsSkimage)
{
    const std::string path = visiontest::skimage_sample(GetParam().name);
    KYTEST_REQUIRE(!path.empty(), "python3-skimage's pictures are not installed");
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const arraytest::NumpyResult ref =
        arraytest::numpy_run(std::string("PATH = '") + path + "'\nDARK = " + (GetParam().dark ? "True" : "False") +
                             "\n" + kScript);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 13u);
    const unsigned int rows = static_cast<unsigned int>(ref.rows[0][0]);
    const unsigned int cols = static_cast<unsigned int>(ref.rows[0][1]);
    const VImage mask = from_values(ref.rows[1], rows, cols);
    const std::vector<int> l1 = as_ints(ref.rows[2]), l2 = as_ints(ref.rows[3]);
    const int n1 = *std::max_element(l1.begin(), l1.end()), n2 = *std::max_element(l2.begin(), l2.end());
    ASSERT_GE(n1, GetParam().least);
    ASSERT_GE(n1, n2);

    // The stack fill, through the image, the integer array and the object.
    int count = -1;
    EXPECT_EQ(values_of(VConnectedComponent::compute_image(mask, true, &count)), l1);
    EXPECT_EQ(count, n1);
    EXPECT_EQ(values_of(VConnectedComponent::compute_image(mask, false, &count)), l2);
    EXPECT_EQ(count, n2);
    const VArrayInt ints(mask);
    for (int connectivity : {4, 8, 0}) {
        const VArrayInt labels = ints.inq_connected_components(connectivity, &count);
        EXPECT_EQ(values_of(labels), connectivity == 4 ? l1 : l2) << connectivity;
        EXPECT_EQ(count, connectivity == 4 ? n1 : n2);
    }
    VConnectedComponent cc;
    const VArrayInt labels = cc.inq_connected_component_image(mask, true, true, true);
    EXPECT_EQ(values_of(labels), l1);
    const std::vector<std::vector<int>> lists = lists_of(l1, n1);
    EXPECT_EQ(lists_of(cc.inq_blobs()), lists);
    EXPECT_EQ(lists_of(VConnectedComponent::compute(ints, false)), lists_of(l2, n2));
    ASSERT_EQ(cc.inq_sizes().size(), lists.size());
    for (size_t k = 0; k < lists.size(); ++k)
        EXPECT_EQ(cc.inq_sizes()[k], static_cast<int>(lists[k].size())) << k;
    // Boxes: x the least column, y the least row, the extents plus one.
    ASSERT_EQ(cc.inq_bounds().size(), static_cast<size_t>(n1) + 1);
    ASSERT_EQ(ref.rows[4].size(), static_cast<size_t>(n1) * 4);
    for (int k = 1; k <= n1; ++k) {
        const VRect& b = cc.inq_bounds()[static_cast<size_t>(k)];
        const double* e = &ref.rows[4][static_cast<size_t>(k - 1) * 4];
        EXPECT_DOUBLE_EQ(b.inq_min_x(), e[0]) << k;
        EXPECT_DOUBLE_EQ(b.inq_min_y(), e[1]) << k;
        EXPECT_DOUBLE_EQ(b.width, e[2]) << k;
        EXPECT_DOUBLE_EQ(b.height, e[3]) << k;
    }

    // The two-pass forms give the same partition in the same order.
    EXPECT_EQ(lists_of(VConnectedComponent::compute_faster(mask, true)), lists);
    std::vector<std::vector<int>> no_background = lists;
    no_background[0].clear();
    EXPECT_EQ(lists_of(VConnectedComponent::compute_faster(mask, false)), no_background);
    const VImage seed = from_values(ref.rows[6], rows, cols);
    const std::vector<int> hit = as_ints(ref.rows[7]);
    std::vector<std::vector<int>> hit_lists = lists_of(hit, *std::max_element(hit.begin(), hit.end()));
    hit_lists[0].clear();
    EXPECT_EQ(lists_of(VConnectedComponent::compute_connected_to(mask, seed)), hit_lists);
    EXPECT_EQ(values_of(VConnectedComponent::remove_components_connected_to_boundary(mask)), as_ints(ref.rows[8]));
    EXPECT_EQ(values_of(VConnectedComponent::keep_components_connected_to_boundary(mask)), as_ints(ref.rows[9]));
    const VImage inner = from_values(ref.rows[10], rows, cols), grown = from_values(ref.rows[11], rows, cols);
    EXPECT_EQ(values_of(VConnectedComponent::expand_components(inner, grown)), as_ints(ref.rows[12]));

    // Small objects removed, then small holes filled, both four-connected.
    const VImage filtered = VConnectedComponent::filter_regions_by_size(mask, true, true, 60);
    std::vector<int> expected = as_ints(ref.rows[5]);
    std::vector<int> got = values_of(filtered);
    for (size_t i = 0; i < got.size(); ++i)
        got[i] = got[i] != 0;
    EXPECT_EQ(got, expected);
    // Kept foreground keeps its value; filled holes (removed objects
    // among them) become 1.
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] && mask.inq_data_ptr()[i] == 0) {
            ASSERT_EQ(filtered.inq_data_ptr()[i], 1) << i;
        } else if (got[i]) {
            ASSERT_TRUE(filtered.inq_data_ptr()[i] == 1 || filtered.inq_data_ptr()[i] == 255) << i;
        }
    }

    // The largest component: the first of the greatest size.
    size_t best = 1;
    for (size_t k = 2; k < lists.size(); ++k)
        if (lists[k].size() > lists[best].size())
            best = k;
    std::vector<int> largest(l1.size(), 0);
    for (int p : lists[best])
        largest[static_cast<size_t>(p)] = 255;
    EXPECT_EQ(values_of(VConnectedComponent::inq_largest_pos_region(mask)), largest);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SkimagePictures,
                         ::testing::Values(Picture{"coins.png", false, 150}, Picture{"coins.png", true, 500},
                                           Picture{"horse.png", false, 2}, Picture{"horse.png", true, 1}));

TEST(VConnectedComponent, ConnectivityAndRasterOrder)
{
    // A diagonal pair: two components four-connected, one eight-connected.
    const VImage diagonal = drawn({"#.", ".#"});
    int n = 0;
    EXPECT_EQ(values_of(VConnectedComponent::compute_image(diagonal, true, &n)), (std::vector<int>{1, 0, 0, 2}));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(values_of(VConnectedComponent::compute_image(diagonal, false, &n)), (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(n, 1);
    // The right shape's first pixel comes first in the scan though the left
    // one reaches further left lower down.
    const VImage order = drawn({"...#", "#..#", "##.#"});
    EXPECT_EQ(values_of(VConnectedComponent::compute_image(order, true, &n)),
              (std::vector<int>{0, 0, 0, 1, 2, 0, 0, 1, 2, 2, 0, 1}));
    // A component starting lower left of another's first pixel within the
    // same two-row band comes second (block-scan labellers put it first).
    const VImage band = drawn({"....#", "#...."});
    for (bool four : {true, false}) {
        EXPECT_EQ(values_of(VConnectedComponent::compute_image(band, four, &n)),
                  (std::vector<int>{0, 0, 0, 0, 1, 2, 0, 0, 0, 0}))
            << four;
        EXPECT_EQ(n, 2);
    }
    // A U whose arms meet only in the last row is one component in every form.
    const VImage u = drawn({"#..#", "#..#", "####"});
    EXPECT_EQ(values_of(VConnectedComponent::compute_image(u, true, &n)),
              (std::vector<int>{1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
    const VBlobVec faster = VConnectedComponent::compute_faster(u, false);
    ASSERT_EQ(faster.inq_size(), 2);
    EXPECT_EQ(faster.blobs[1].indices, (std::vector<int>{0, 3, 4, 7, 8, 9, 10, 11}));
    EXPECT_EQ(faster.blobs[1].width, 4);
    const VBlobVec touched = VConnectedComponent::compute_connected_to(u, drawn({"...#", "....", "...."}));
    ASSERT_EQ(touched.inq_size(), 2);
    EXPECT_EQ(touched.blobs[1].indices.size(), 8u);
    EXPECT_EQ(values_of(VConnectedComponent::keep_components_connected_to_boundary(u)),
              (std::vector<int>{1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(values_of(VConnectedComponent::expand_components(drawn({"#...", "....", "...."}), u)),
              (std::vector<int>{1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
    // A W of three arms joined below, the later unions reaching older roots.
    const VImage w = drawn({"#.#.#", "#.#.#", "#####", "....."});
    const VBlobVec w_blobs = VConnectedComponent::compute_faster(w, true);
    ASSERT_EQ(w_blobs.inq_size(), 2);
    EXPECT_EQ(w_blobs.blobs[1].indices.size(), 11u);
    EXPECT_EQ(w_blobs.blobs[0].indices.size(), 9u);
}

namespace {

// Blurred noise thresholded into blobs of many sizes, large enough for the
// labelling and the filters to split their work between threads.
VImage blob_mask(int rows, int cols, unsigned seed)
{
    cv::Mat noise(rows, cols, CV_32F);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 3.0);
    VImage im(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            im.inq_data_ptr()[static_cast<size_t>(r) * cols + c] = noise.at<float>(r, c) > 0.5f ? 255 : 0;
    return im;
}

// Every result of the labelling and the filters, in one list.
std::vector<std::vector<int>> everything(const VImage& mask, const VImage& other)
{
    std::vector<std::vector<int>> out;
    for (bool four : {true, false}) {
        VConnectedComponent cc;
        out.push_back(values_of(cc.inq_connected_component_image(mask, four, true, true)));
        out.push_back(cc.inq_sizes());
        for (const VRect& b : cc.inq_bounds())
            out.push_back({int(b.inq_min_x()), int(b.inq_min_y()), int(b.inq_max_x()), int(b.inq_max_y())});
        for (const VBlob& b : cc.inq_blobs().blobs)
            out.push_back(b.indices);
    }
    for (const VBlobVec& v : {VConnectedComponent::compute_faster(mask, true),
                              VConnectedComponent::compute_connected_to(mask, other)})
        for (const VBlob& b : v.blobs)
            out.push_back(b.indices);
    for (const VImage& im : {VConnectedComponent::remove_components_connected_to_boundary(mask),
                             VConnectedComponent::keep_overlapping_components(mask, other),
                             VConnectedComponent::expand_components(mask, other),
                             VConnectedComponent::filter_regions_by_size(mask, true, true, 40),
                             VConnectedComponent::inq_largest_pos_region(mask)})
        out.push_back(values_of(im));
    return out;
}

}  // namespace

TEST(VConnectedComponent, OneThreadAndManyAgree)
{
    // Two million pixels: enough work for the thread policy to split it.
    const VImage mask = blob_mask(1450, 1400, 3), other = blob_mask(1450, 1400, 4);
    std::vector<std::vector<int>> one, many;
    {
        const int threads = omp_get_max_threads(), cv_threads = cv::getNumThreads();
        omp_set_num_threads(1);
        cv::setNumThreads(1);
        one = everything(mask, other);
        omp_set_num_threads(threads);
        cv::setNumThreads(cv_threads);
    }
    {
        const int threads = omp_get_max_threads();
        omp_set_num_threads(std::max(threads, 7));
        many = everything(mask, other);
        omp_set_num_threads(threads);
    }
    ASSERT_EQ(one.size(), many.size());
    for (size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(one[i], many[i]) << "result " << i;
    // Many components: the labels reach well past a handful.
    int n = 0;
    VConnectedComponent::compute_image(mask, true, &n);
    EXPECT_GT(n, 50);
}

TEST(VConnectedComponent, EmptyAndAllZero)
{
    const VImage zero(4, 5);
    int n = -1;
    const VArrayInt labels = VConnectedComponent::compute_image(zero, true, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(values_of(labels), std::vector<int>(20, 0));
    const VBlobVec all = VConnectedComponent::compute_faster(zero, true);
    ASSERT_EQ(all.inq_size(), 1);
    EXPECT_EQ(all.blobs[0].indices.size(), 20u);
    const VBlobVec none = VConnectedComponent::compute_faster(zero, false);
    ASSERT_EQ(none.inq_size(), 1);
    EXPECT_TRUE(none.blobs[0].indices.empty());
    const VImage some = drawn({"##..", "....", "..##"});
    const VBlobVec unseeded = VConnectedComponent::compute_connected_to(some, VImage(3, 4));
    ASSERT_EQ(unseeded.inq_size(), 1);
    EXPECT_TRUE(unseeded.blobs[0].indices.empty());
    EXPECT_EQ(values_of(VConnectedComponent::keep_overlapping_components(some, VImage(3, 4))),
              std::vector<int>(12, 0));
    EXPECT_EQ(values_of(VConnectedComponent::expand_components(VImage(3, 4), some)), std::vector<int>(12, 0));
    EXPECT_EQ(values_of(VConnectedComponent::inq_largest_pos_region(VImage(3, 4))), std::vector<int>(12, 0));

    const VImage empty;
    EXPECT_EQ(VConnectedComponent::compute_image(empty, true, &n).inq_no_elements(), 0u);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(VConnectedComponent::filter_regions_by_size(empty, true, true, 5).inq_no_elements(), 0u);
    EXPECT_EQ(VConnectedComponent::remove_components_connected_to_boundary(empty).inq_no_elements(), 0u);
    EXPECT_EQ(VConnectedComponent::compute_faster(empty, true).inq_size(), 1);
}

TEST(VConnectedComponent, SeveralLayersRefused)
{
    VImage colour(3, 3, 3);
    colour.inq_data_ptr()[4] = 255;
    visiontest::Messages m;
    VConnectedComponent cc;
    const VArrayInt labels = cc.inq_connected_component_image(colour, true, true, true);
    EXPECT_TRUE(m.has("VConnectedComponents::compute_ccs_no_bounds -- the array should have no more than one "
                      "layer.\n"));
    EXPECT_EQ(cc.inq_count(), 0);
    EXPECT_EQ(labels.inq_no_layers(), 1u);
    EXPECT_EQ(values_of(labels), std::vector<int>(9, 0));
    VArrayInt ints(2, 2, 2);
    ints.set(0, 0, 0, 1);
    int n = -1;
    EXPECT_EQ(values_of(ints.inq_connected_components(4, &n)), std::vector<int>(4, 0));
    EXPECT_EQ(n, 0);
    // The filters leave such an image as it is or give zeros.
    EXPECT_EQ(values_of(VConnectedComponent::filter_regions_by_size(colour, true, true, 5)), values_of(colour));
    EXPECT_EQ(values_of(VConnectedComponent::remove_components_connected_to_boundary(colour)),
              std::vector<int>(9, 0));
}

TEST(VConnectedComponent, RegionSizes)
{
    // A 2 x 2 hole and a 2-pixel blob go at minimum 5; the 2 x 3 hole and
    // the ring stay.
    const VImage ring = drawn({"########.", "#..#...#.", "#..#...#.", "########.", ".........", "##......."});
    const VImage f = VConnectedComponent::filter_regions_by_size(ring, true, true, 5);
    std::vector<int> expect = values_of(ring);
    for (int i : {10, 11, 19, 20})  // the 2 x 2 hole filled with 1
        expect[static_cast<size_t>(i)] = 1;
    for (int i : {45, 46})  // the 2-pixel blob removed
        expect[static_cast<size_t>(i)] = 0;
    EXPECT_EQ(values_of(f), expect);
    EXPECT_EQ(values_of(VConnectedComponent::filter_regions_by_size(ring, false, false, 5)), values_of(ring));

    // A 4-pixel blob beside a 22-pixel one.
    const VImage im = drawn({"##.......", "##.......", ".....####", ".....#..#", ".....#..#", "..####..#",
                             "..#.....#", "..#######"});

    VConnectedComponent cc;
    const VArrayInt labels = cc.inq_connected_component_image(im, true, false, false);
    ASSERT_EQ(cc.inq_count(), 2);
    EXPECT_EQ(cc.inq_sizes()[1], 4);
    const VImage small = cc.inq_regions_smaller_than(labels, 5);
    const VImage large = cc.inq_regions_larger_than(labels, 4);
    for (size_t i = 0; i < labels.inq_no_elements(); ++i) {
        const int l = labels.inq_data_ptr()[i];
        EXPECT_EQ(small.inq_data_ptr()[i], l == 1 ? 255 : 0) << i;
        EXPECT_EQ(large.inq_data_ptr()[i], l == 0 || l == 2 ? 255 : 0) << i;
    }
}

TEST(VConnectedComponent, BordersOverlapsAndSeeds)
{
    const VImage framed = drawn({"#######", "#.....#", "#..#..#", "#.....#", "#######"});
    const VImage blob = drawn({".......", ".......", "...#...", ".......", "......."});
    std::vector<int> blob_ones = values_of(blob), ring_ones = values_of(framed);
    for (size_t i = 0; i < blob_ones.size(); ++i) {
        blob_ones[i] = blob_ones[i] != 0;
        ring_ones[i] = ring_ones[i] != 0 && !blob_ones[i];
    }
    EXPECT_EQ(values_of(VConnectedComponent::remove_components_connected_to_boundary(framed)), blob_ones);
    EXPECT_EQ(values_of(VConnectedComponent::keep_components_connected_to_boundary(framed)), ring_ones);
    // Touching only the last row or the last column counts.
    const std::vector<std::pair<std::vector<std::string>, int>> edges{
        {{"....", "....", "...#"}, 11}, {{"....", "...#", "...."}, 7}, {{"....", "....", ".#.."}, 9}};
    for (const auto& e : edges) {
        const VImage im = drawn(e.first);
        std::vector<int> one(12, 0);
        one[static_cast<size_t>(e.second)] = 1;
        EXPECT_EQ(values_of(VConnectedComponent::remove_components_connected_to_boundary(im)),
                  std::vector<int>(12, 0)) << e.second;
        EXPECT_EQ(values_of(VConnectedComponent::keep_components_connected_to_boundary(im)), one) << e.second;
    }

    // Overlaps by mask and by rectangles; the component holding a pixel.
    const VImage two = drawn({"##...", "##...", "...##", "...##"});
    const VImage mask = drawn({".....", ".....", ".....", "....#"});
    const std::vector<int> second{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
    EXPECT_EQ(values_of(VConnectedComponent::keep_overlapping_components(two, mask)), second);
    VRect r;
    r.set_by_top_left(VPoint2D(3.2, 3.0), 0.5, 1.0, 0.0);  // covers pixel (row 3, column 3)
    EXPECT_EQ(values_of(VConnectedComponent::keep_overlapping_components(two, std::vector<VRect>{r})), second);
    r.set_by_top_left(VPoint2D(2.0, 0.0), 1.0, 4.0, 0.0);  // column 2 only: meets nothing
    EXPECT_EQ(values_of(VConnectedComponent::keep_overlapping_components(two, std::vector<VRect>{r})),
              std::vector<int>(20, 0));
    EXPECT_EQ(values_of(VConnectedComponent::retain_only_component_containing(two, 19)), second);
    std::vector<int> background(20, 0);
    for (size_t i = 0; i < 20; ++i)
        background[i] = two.inq_data_ptr()[i] == 0;
    EXPECT_EQ(values_of(VConnectedComponent::retain_only_component_containing(two, 2)), background);
    EXPECT_EQ(values_of(VConnectedComponent::retain_only_component_containing(two, 20)), std::vector<int>(20, 0));

    // The older growth keeps the image's values elsewhere and puts 1 on the
    // grown components; the newer one gives 1 on image pixels too.
    const VImage seeds = drawn({"#....", ".....", ".....", "....."});
    const VImage grow = drawn({"###..", "#....", "...##", "....."});
    const std::vector<int> old = values_of(VConnectedComponent::expand_components_old(seeds, grow));
    EXPECT_EQ(old, (std::vector<int>{1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values_of(VConnectedComponent::expand_components(seeds, grow)), old);
    const VImage other = drawn({".....", ".....", ".....", "....#"});
    const std::vector<int> kept = values_of(VConnectedComponent::expand_components_old(other, grow));
    EXPECT_EQ(kept[19], 1);
    EXPECT_EQ(kept[13], 1);
    EXPECT_EQ(kept[0], 0);
}

TEST(VConnectedComponent, BoundsOfComponentsAndBackground)
{
    VConnectedComponent cc;
    const VImage im = drawn({"#....", "..###", "..#..", "....."});
    VArrayInt labels;
    cc.compute_ccs_with_bounds(im, true, &labels);
    ASSERT_EQ(cc.inq_bounds().size(), 3u);
    const VRect& b = cc.inq_bounds()[2];
    EXPECT_DOUBLE_EQ(b.inq_min_x(), 2.0);
    EXPECT_DOUBLE_EQ(b.inq_min_y(), 1.0);
    EXPECT_DOUBLE_EQ(b.width, 3.0);
    EXPECT_DOUBLE_EQ(b.height, 2.0);
    EXPECT_DOUBLE_EQ(cc.inq_bounds()[1].width, 1.0);
    EXPECT_DOUBLE_EQ(cc.inq_bounds()[0].width, 5.0);
    EXPECT_DOUBLE_EQ(cc.inq_bounds()[0].height, 4.0);
    // The list is rebuilt, and the labelling without bounds leaves none.
    cc.compute_ccs_no_bounds(im, false, &labels);
    EXPECT_TRUE(cc.inq_bounds().empty());
    EXPECT_EQ(cc.inq_count(), 2);
    cc.compute_ccs_with_bounds(VImage(2, 2), true, &labels);
    ASSERT_EQ(cc.inq_bounds().size(), 1u);
    EXPECT_DOUBLE_EQ(cc.inq_bounds()[0].width, 2.0);
}

}  // namespace

namespace {

// The straightforward forms the filters must agree with: a stack fill of the
// pixels taking part, four-connected, labels in raster order of the first
// pixels, and each filter read off those labels as its definition says.
struct StackFill {
    std::vector<int> label;
    std::vector<int> size;  // entry 0 the pixels not taking part
    int count = 0;

    StackFill(const std::vector<uint8_t>& on, int rows, int cols) : label(on.size(), 0), size(1, 0)
    {
        std::vector<int> stack;
        for (int i = 0; i < rows * cols; ++i) {
            if (!on[static_cast<size_t>(i)]) {
                ++size[0];
                continue;
            }
            if (label[static_cast<size_t>(i)])
                continue;
            ++count;
            size.push_back(0);
            stack.push_back(i);
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                if (label[static_cast<size_t>(p)])
                    continue;
                label[static_cast<size_t>(p)] = count;
                ++size.back();
                const int r = p / cols, c = p % cols;
                const int nb[4][2] = {{r, c - 1}, {r, c + 1}, {r - 1, c}, {r + 1, c}};
                for (const auto& q : nb)
                    if (q[0] >= 0 && q[0] < rows && q[1] >= 0 && q[1] < cols) {
                        const int j = q[0] * cols + q[1];
                        if (on[static_cast<size_t>(j)] && !label[static_cast<size_t>(j)])
                            stack.push_back(j);
                    }
            }
        }
    }

    // Components holding a pixel where flag holds.
    std::vector<uint8_t> meeting(const std::vector<uint8_t>& flag) const
    {
        std::vector<uint8_t> hit(static_cast<size_t>(count) + 1, 0);
        for (size_t i = 0; i < label.size(); ++i)
            if (label[i] && flag[i])
                hit[static_cast<size_t>(label[i])] = 1;
        return hit;
    }
};

std::vector<uint8_t> nonzero(const VImage& im)
{
    std::vector<uint8_t> on(im.inq_no_elements());
    for (size_t i = 0; i < on.size(); ++i)
        on[i] = im.inq_data_ptr()[i] != 0;
    return on;
}

// The two-pass results and the hair filters as the stack fill gives them.
std::vector<std::vector<int>> by_stack_fill(const VImage& mask, const VImage& other, int min_size)
{
    const int rows = static_cast<int>(mask.inq_no_rows()), cols = static_cast<int>(mask.inq_no_cols());
    const size_t n = mask.inq_no_elements();
    const std::vector<uint8_t> on = nonzero(mask), other_on = nonzero(other);
    const StackFill fill(on, rows, cols);
    std::vector<std::vector<int>> out;

    std::vector<std::vector<int>> blobs(static_cast<size_t>(fill.count) + 1);
    for (size_t i = 0; i < n; ++i)
        blobs[static_cast<size_t>(fill.label[i])].push_back(static_cast<int>(i));
    out.insert(out.end(), blobs.begin(), blobs.end());

    const std::vector<uint8_t> seeded = fill.meeting(other_on);
    out.emplace_back();
    for (int k = 1; k <= fill.count; ++k)
        if (seeded[static_cast<size_t>(k)])
            out.push_back(blobs[static_cast<size_t>(k)]);

    std::vector<uint8_t> border(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int r = static_cast<int>(i) / cols, c = static_cast<int>(i) % cols;
        border[i] = r == 0 || c == 0 || r == rows - 1 || c == cols - 1;
    }
    const std::vector<uint8_t> touching = fill.meeting(border);
    for (bool keep : {false, true}) {
        std::vector<int> f(n, 0);
        for (size_t i = 0; i < n; ++i)
            f[i] = fill.label[i] && (touching[static_cast<size_t>(fill.label[i])] != 0) == keep;
        out.push_back(f);
    }

    std::vector<int> overlap(n, 0);
    std::vector<uint8_t> both(n);
    for (size_t i = 0; i < n; ++i)
        both[i] = on[i] && other_on[i];
    const std::vector<uint8_t> met = fill.meeting(both);
    for (size_t i = 0; i < n; ++i)
        overlap[i] = met[static_cast<size_t>(fill.label[i])];
    out.push_back(overlap);

    std::vector<uint8_t> either(n);
    for (size_t i = 0; i < n; ++i)
        either[i] = on[i] || other_on[i];
    const StackFill grown(either, rows, cols);
    const std::vector<uint8_t> reached = grown.meeting(on);
    std::vector<int> expanded(n, 0);
    for (size_t i = 0; i < n; ++i)
        expanded[i] = on[i] || (other_on[i] && reached[static_cast<size_t>(grown.label[i])]);
    out.push_back(expanded);

    // Small regions removed, small holes filled, then both.
    for (int flags : {1, 2, 3}) {
        std::vector<int> filtered(mask.inq_data_ptr(), mask.inq_data_ptr() + n);
        if (flags & 1)
            for (size_t i = 0; i < n; ++i)
                if (fill.size[static_cast<size_t>(fill.label[i])] < min_size)
                    filtered[i] = 0;
        if (flags & 2) {
            std::vector<uint8_t> zero(n);
            for (size_t i = 0; i < n; ++i)
                zero[i] = filtered[i] == 0;
            const StackFill holes(zero, rows, cols);
            for (size_t i = 0; i < n; ++i)
                if (holes.size[static_cast<size_t>(holes.label[i])] < min_size)
                    filtered[i] = std::max(filtered[i], 1);
        }
        out.push_back(filtered);
    }
    return out;
}

std::vector<std::vector<int>> by_filters(const VImage& mask, const VImage& other, int min_size)
{
    std::vector<std::vector<int>> out = lists_of(VConnectedComponent::compute_faster(mask, true));
    for (const std::vector<int>& b : lists_of(VConnectedComponent::compute_connected_to(mask, other)))
        out.push_back(b);
    out.push_back(values_of(VConnectedComponent::remove_components_connected_to_boundary(mask)));
    out.push_back(values_of(VConnectedComponent::keep_components_connected_to_boundary(mask)));
    out.push_back(values_of(VConnectedComponent::keep_overlapping_components(mask, other)));
    out.push_back(values_of(VConnectedComponent::expand_components(mask, other)));
    for (int flags : {1, 2, 3})
        out.push_back(values_of(VConnectedComponent::filter_regions_by_size(mask, flags & 1, flags & 2, min_size)));
    return out;
}

// Independent pixels, on with probability p, of values 1 .. 255 (small
// values next to zeros among them).
VImage random_mask(int rows, int cols, double p, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> value(1, 255);
    VImage im(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    for (size_t i = 0; i < im.inq_no_elements(); ++i)
        im.inq_data_ptr()[i] = u(gen) < p ? static_cast<unsigned char>(u(gen) < 0.5 ? 1 : value(gen)) : 0;
    return im;
}

}  // namespace

// The two-pass forms and the hair filters against the stack fill on seeded
// random masks: shapes of one row or column and widths off the multiples of
// eight, densities below, near and above the percolation threshold (one
// component winding across the whole mask), and a mask large enough for the
// work to be split between threads, on one thread and on many.
TEST(VConnectedComponent, FiltersAgreeWithStackFillOnRandomMasks)
{
    struct Case {
        int rows, cols;
        double p;
        int min_size;
    };
    const std::vector<Case> cases{{1, 1, 1.0, 2},     {1, 37, 0.5, 3},    {37, 1, 0.5, 3},    {9, 13, 0.45, 4},
                                  {64, 71, 0.2, 2},   {64, 71, 0.6, 5},   {203, 157, 0.59, 40},
                                  {120, 97, 0.85, 6}, {1500, 1400, 0.58, 30}};
    unsigned seed = 11;
    for (const Case& k : cases) {
        const VImage mask = random_mask(k.rows, k.cols, k.p, seed++);
        const VImage other = random_mask(k.rows, k.cols, 0.01, seed++);
        const std::vector<std::vector<int>> expect = by_stack_fill(mask, other, k.min_size);
        const int threads = omp_get_max_threads();
        for (int team : {1, std::max(threads, 7)}) {
            omp_set_num_threads(team);
            const std::vector<std::vector<int>> got = by_filters(mask, other, k.min_size);
            omp_set_num_threads(threads);
            ASSERT_EQ(got.size(), expect.size()) << k.rows << " x " << k.cols << ", " << team << " threads";
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expect[i]) << k.rows << " x " << k.cols << " p " << k.p << ", result " << i
                                             << ", " << team << " threads";
        }
    }
}
