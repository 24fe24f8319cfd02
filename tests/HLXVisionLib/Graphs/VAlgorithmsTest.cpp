// Graph relaxations against numpy's broadcast minimum, and the contour
// tracer against OpenCV's findContours on scikit-image's masks, random
// blobs and rings: the same numbers of outer borders and holes, the same
// border pixels, and every contour in image coordinates on the cropped form.
#include "HLXVisionLib/Graphs/VAlgorithms.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/SampleMasks.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>

using namespace HLXVisionLib;

namespace {

// The list is read row by row and must hold rows * cols numbers, as the array constructor sees
// only a pointer and the two sizes.
VArray table(unsigned int rows, unsigned int cols, const std::vector<double>& v)
{
    return VArray(v.data(), rows, cols);
}

std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// Random filled circles, some with a hole punched in them.
cv::Mat random_blobs(unsigned int seed, int rows, int cols)
{
    std::mt19937 rng(seed);
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_8UC1);
    std::uniform_int_distribution<int> px(0, cols - 1), py(0, rows - 1), pr(2, 14);
    for (int k = 0; k < 12; ++k) {
        const cv::Point c(px(rng), py(rng));
        const int r = pr(rng);
        // Centres may lie anywhere in the image, so circles get clipped at the frame and parts
        // that touch the border are covered as well.
        cv::circle(m, c, r, 255, cv::FILLED);
        // Radii 7 to 14 give holes of radius 2 to 4. Later circles can cover a hole again or run
        // into it, so the number of holes is not known beforehand and has to come from a
        // reference.
        if (r > 6 && (k % 2) == 0)
            cv::circle(m, c, r / 3, 0, cv::FILLED);
    }
    return m;
}

VImage image_of(const cv::Mat& m)
{
    // Only the data pointer and the sizes are passed, no row step, so the matrix must be
    // single-channel bytes with its rows stored back to back. A view into a larger matrix would be
    // read wrongly.
    return VImage(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
}

// Drops the order and any repeats: a contour passes twice over a line one pixel wide, and two
// tracers may start or turn differently around the same border.
std::set<std::pair<int, int>> pixel_set(const VContour& c)
{
    std::set<std::pair<int, int>> s;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        s.insert({static_cast<int>(c.inq_point(i).x), static_cast<int>(c.inq_point(i).y)});
    return s;
}

struct CvBorders {
    int outer = 0;
    int holes = 0;
    std::vector<std::set<std::pair<int, int>>> outer_pixels;
};

CvBorders cv_borders(const cv::Mat& mask)
{
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // Older OpenCV releases write into the image given to findContours, so the caller's mask is
    // kept out of reach.
    cv::Mat copy = mask.clone();
    // RETR_CCOMP yields two levels: outer borders, whose parent entry hierarchy[i][3] is negative,
    // and holes, whose entry is the index of their outer border. A part lying inside a hole is
    // again an outer border. CHAIN_APPROX_NONE keeps each border pixel instead of just the
    // corners, which the pixel sets need.
    cv::findContours(copy, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    CvBorders b;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] < 0) {
            ++b.outer;
            std::set<std::pair<int, int>> s;
            for (const cv::Point& p : contours[i])
                s.insert({p.x, p.y});
            b.outer_pixels.push_back(s);
        } else {
            ++b.holes;
        }
    }
    return b;
}

// Our borders of the mask against OpenCV's: counts of outer borders and
// holes, and every outer border the same pixel set as one of OpenCV's.
void expect_borders_like_opencv(const cv::Mat& mask, const std::string& what)
{
    SCOPED_TRACE(what);
    VContourVec outer;
    std::vector<VContourVec> holes;
    VArray labels;
    // The return value holds outer borders and holes together; the three pointers receive the same
    // borders split up, and the labels.
    const VContourVec all = VAlgorithms::trace_contour(image_of(mask), &outer, &holes, &labels);
    const CvBorders ref = cv_borders(mask);
    ASSERT_EQ(static_cast<int>(outer.size()), ref.outer);
    size_t hole_count = 0;
    for (const VContourVec& h : holes)
        hole_count += h.size();
    EXPECT_EQ(static_cast<int>(hole_count), ref.holes);
    EXPECT_EQ(all.size(), outer.size() + hole_count);
    // holes runs parallel to outer, with an empty entry for a part without holes, so holes[i]
    // always belongs to outer[i].
    ASSERT_EQ(holes.size(), outer.size());
    // A matched border is erased below, so each of OpenCV's borders can be used once only. With
    // the equal counts checked above, that makes the match one to one.
    std::multiset<std::set<std::pair<int, int>>> theirs(ref.outer_pixels.begin(), ref.outer_pixels.end());
    for (unsigned int i = 0; i < outer.size(); ++i) {
        EXPECT_TRUE(outer[i].inq_closed());
        auto it = theirs.find(pixel_set(outer[i]));
        EXPECT_NE(it, theirs.end()) << "outer border " << i << " of " << outer[i].inq_no_points() << " points";
        if (it != theirs.end())
            theirs.erase(it);
    }
    EXPECT_EQ(labels.inq_no_rows(), static_cast<unsigned int>(mask.rows));
    EXPECT_EQ(labels.inq_no_cols(), static_cast<unsigned int>(mask.cols));
}

}  // namespace

TEST(VAlgorithms, FloydWarshallTakesOneIntermediateOnly)
{
    // A chain 0 - 1 - 2 - 3 with steps of 1 and 100 for every other pair. Node 0 reaches 2 through
    // 1 for 1 + 1 = 2, but reaching 3 needs two nodes in between.
    const VArray W = table(4, 4, {0, 1, 100, 100, 1, 0, 1, 100, 100, 1, 0, 1, 100, 100, 1, 0});
    std::unique_ptr<VArray> D(VAlgorithms::floyd_warshall(W));
    ASSERT_EQ(D->inq_no_rows(), 4u);
    EXPECT_EQ(*D->inq_data_ptr(0, 2), 2.0);
    EXPECT_EQ(*D->inq_data_ptr(2, 0), 2.0);
    EXPECT_EQ(*D->inq_data_ptr(1, 3), 2.0);
    // With one intermediate the best detour costs 1 + 100 = 101, so the direct 100 stays. A
    // complete shortest-path run would give 3 here.
    EXPECT_EQ(*D->inq_data_ptr(0, 3), 100.0);
    EXPECT_EQ(*D->inq_data_ptr(3, 3), 0.0);
    // The result is a new array owned by the caller, and the input keeps its values.
    EXPECT_EQ(*W.inq_data_ptr(0, 2), 100.0);
}

TEST(VAlgorithms, FloydWarshallFormsMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 50.0);
    const unsigned int n = 9, m = 13;
    VArray W(n, n), A(n, m), B(n, n);
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i; j < n; ++j) {
            // W is symmetric with a small diagonal that is not zero, while B is filled differently
            // on its two sides, so reading B with row and column swapped would give other minima.
            const double w = i == j ? u(rng) * 0.01 : u(rng);
            *W.inq_data_ptr(i, j) = *W.inq_data_ptr(j, i) = w;
            *B.inq_data_ptr(i, j) = u(rng);
            *B.inq_data_ptr(j, i) = u(rng);
        }
    for (unsigned int i = 0; i < n * m; ++i)
        A.inq_data_ptr()[i] = u(rng);
    // Both forms take their sums from the input values, not from entries already lowered. The
    // first updates the pairs above the diagonal, mirrors them and leaves the diagonal alone. The
    // second is R(i, j) = min(A(i, j), min over k of B(k, i) + A(k, j)), so B is read down its
    // column i.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
W, Aa, B = A
n = W.shape[0]
D = W.copy()
two = (W[:, :, None] + W[:, None, :]).min(axis=0)
iu = np.triu_indices(n, 1)
D[iu] = np.minimum(W[iu], two[iu])
D.T[iu] = D[iu]
R = np.minimum(Aa, (B[:, :, None] + Aa[:, None, :]).min(axis=0))
out(D, R)
)",
                                                            {W, A, B});
    ASSERT_TRUE(ref.ok) << ref.error;
    std::unique_ptr<VArray> D(VAlgorithms::floyd_warshall(W));
    std::unique_ptr<VArray> R(VAlgorithms::floyd_warshall(A, B));
    ASSERT_EQ(ref.rows.size(), 2u);
    // Exact equality is fair here: each entry is either an input value or one sum of two doubles,
    // so there is no order of additions that could round differently.
    EXPECT_EQ(values(*D), ref.rows[0]);
    ASSERT_EQ(R->inq_no_rows(), n);
    ASSERT_EQ(R->inq_no_cols(), m);
    EXPECT_EQ(values(*R), ref.rows[1]);
}

TEST(VAlgorithms, FloydWarshallRefusesMismatchedTables)
{
    visiontest::Messages messages;
    // A table that is not square gives an empty array, whereas in the two-table form a B that does
    // not fit A's two rows gives A back unchanged. Each reports one message.
    std::unique_ptr<VArray> D(VAlgorithms::floyd_warshall(VArray(3, 4)));
    EXPECT_TRUE(D->inq_is_empty());
    const VArray A = table(2, 3, {1, 2, 3, 4, 5, 6});
    std::unique_ptr<VArray> R(VAlgorithms::floyd_warshall(A, VArray(3, 3)));
    EXPECT_EQ(values(*R), values(A));
    EXPECT_EQ(messages.count(), 2u);
    // An empty table gives an empty result. The messages were counted before this call, so the
    // test does not settle whether it reports one.
    std::unique_ptr<VArray> E(VAlgorithms::floyd_warshall(VArray()));
    EXPECT_TRUE(E->inq_is_empty());
}

TEST(VAlgorithms, TraceContourSquareRingAndSinglePixel)
{
    cv::Mat square = cv::Mat::zeros(20, 20, CV_8UC1);
    // The rectangle covers columns 4 to 11 and rows 5 to 10.
    cv::rectangle(square, cv::Rect(4, 5, 8, 6), 255, cv::FILLED);
    VContourVec outer;
    std::vector<VContourVec> holes;
    VContourVec all = VAlgorithms::trace_contour(image_of(square), &outer, &holes, nullptr);
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0].size(), 0u);
    EXPECT_EQ(all.size(), 1u);
    // The border pixels of an 8 x 6 rectangle: both pairs of sides, less the four corners counted
    // twice, which is 24. The trace starts at the top left pixel, and points are given as x, y.
    EXPECT_EQ(outer[0].inq_no_points(), 2u * (8 + 6) - 4);
    EXPECT_EQ(outer[0].inq_point(0), VPoint2D(4, 5));

    cv::Mat ring = square.clone();
    cv::rectangle(ring, cv::Rect(6, 7, 4, 2), 0, cv::FILLED);
    // outer and holes still hold the square's borders, so the size checks below also show that a
    // call replaces their contents and does not append.
    all = VAlgorithms::trace_contour(image_of(ring), &outer, &holes, nullptr);
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(holes[0].size(), 1u);
    ASSERT_EQ(all.size(), 2u);
    // Outer borders come first in the full list and holes after them.
    EXPECT_EQ(all[1], holes[0][0]);
    // A hole's border is made of the foreground pixels around it: the hole begins at (6, 7), and
    // the pixel above that, (6, 6), belongs to the border.
    EXPECT_EQ(pixel_set(all[1]).count({6, 6}), 1u);

    cv::Mat dot = cv::Mat::zeros(5, 5, CV_8UC1);
    // A value of 1 is foreground just like 255. Row 2, column 3 comes back as the point (3, 2).
    dot.at<unsigned char>(2, 3) = 1;
    all = VAlgorithms::trace_contour(image_of(dot), nullptr, nullptr, nullptr);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].inq_no_points(), 1u);
    EXPECT_EQ(all[0].inq_point(0), VPoint2D(3, 2));

    EXPECT_EQ(VAlgorithms::trace_contour(nullptr, 0, 0, nullptr, nullptr, nullptr).size(), 0u);
    visiontest::Messages messages;
    // outer still holds the ring's border from the earlier call, so the check below shows that a
    // refused size also empties the output list.
    EXPECT_EQ(VAlgorithms::trace_contour(dot.data, -3, 5, &outer, &holes, nullptr).size(), 0u);
    EXPECT_EQ(outer.size(), 0u);
    EXPECT_EQ(messages.count(), 1u);
}

TEST(VAlgorithms, TraceContourMatchesFindContoursOnRandomBlobs)
{
    for (unsigned int seed = 1; seed <= 25; ++seed)
        expect_borders_like_opencv(random_blobs(seed, 60 + seed, 90), "seed " + std::to_string(seed));
}

TEST(VAlgorithms, TraceContourMatchesFindContoursOnSampleMasks)
{
    const cv::Mat horse = visiontest::skimage_mask("horse.png", 128, true);
    const cv::Mat coins = visiontest::skimage_mask("coins.png", 110, false);
    KYTEST_REQUIRE(!(horse.empty() || coins.empty()), "scikit-image's data folder is not installed");
    expect_borders_like_opencv(horse, "horse");
    expect_borders_like_opencv(coins, "coins");
}

TEST(VAlgorithms, TraceContourOnMaskShiftsToImageCoordinates)
{
    cv::Mat crop = cv::Mat::zeros(30, 40, CV_8UC1);
    cv::circle(crop, cv::Point(15, 14), 9, 255, cv::FILLED);
    cv::circle(crop, cv::Point(15, 14), 3, 0, cv::FILLED);
    cv::rectangle(crop, cv::Rect(30, 2, 5, 5), 255, cv::FILLED);
    // The box is 40 wide and 30 high, exactly the size of the crop, with its corner at x = 120, y
    // = 45.
    const VRect roi(VPoint2D(120, 45), VPoint2D(160, 75));
    const VCharCompressedArray mask(image_of(crop), roi, VRect::image_rect(300, 200));
    ASSERT_EQ(mask.inq_roi_bounding_box().inq_min_x(), 120.0);

    // The crop traced on its own is the reference; the masked form must give the same borders
    // moved by the corner of the box.
    VContourVec local_outer;
    std::vector<VContourVec> local_holes;
    VArray local_labels;
    const VContourVec local = VAlgorithms::trace_contour(image_of(crop), &local_outer, &local_holes, &local_labels);
    VContourVec outer;
    std::vector<VContourVec> holes;
    VCharCompressedArray labels;
    const VContourVec all = VAlgorithms::trace_contour(mask, &outer, &holes, &labels);
    ASSERT_EQ(all.size(), local.size());
    ASSERT_EQ(outer.size(), 2u);
    ASSERT_EQ(holes.size(), 2u);
    const VPoint2D shift(120, 45);
    for (unsigned int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], local[i] + shift);
    for (unsigned int i = 0; i < outer.size(); ++i)
        EXPECT_EQ(outer[i], local_outer[i] + shift);
    // The square starts in an earlier row, so the disc's hole is listed second.
    EXPECT_EQ(holes[0].size(), 0u);
    ASSERT_EQ(holes[1].size(), 1u);
    EXPECT_EQ(holes[1][0], local_holes[1][0] + shift);

    EXPECT_EQ(labels.inq_roi_bounding_box(), mask.inq_roi_bounding_box());
    EXPECT_EQ(labels.inq_original_bounding_box(), mask.inq_original_bounding_box());
    // The compressed labels are read at image row and column and hold the local label plus one.
    // The square's first pixel, at row 2 and column 30 of the crop, has label 1 and reads 2 at row
    // 47, column 150.
    for (int r = 0; r < crop.rows; ++r)
        for (int c = 0; c < crop.cols; ++c)
            ASSERT_EQ(labels.inq(r + 45, c + 120, 0), *local_labels.inq_data_ptr(r, c) + 1.0) << r << " " << c;
}

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Same element type and order as pixel_set(), which the lookup by pixel set and std::includes
// further down depend on.
PixelSet pixel_set_of(const std::vector<cv::Point>& c)
{
    PixelSet s;
    for (const cv::Point& p : c)
        s.insert({p.x, p.y});
    return s;
}

// Our outer borders and holes against findContours' two-level hierarchy:
// every outer border the pixel set of one of OpenCV's outer borders, every
// hole filed under the outer border OpenCV gives as that hole's parent.
// Border pixels are labelled per part, so a hole lists only the pixels that
// no earlier border of its part listed (a pinhole next to the outline shares
// pixels with it): each of our holes is OpenCV's hole less pixels that the
// part's outer border or an earlier hole of the part holds. Returns the
// number of holes filed under another part than OpenCV's; *shortened counts
// the holes that left shared pixels out.
int misfiled_holes(const cv::Mat& mask, const std::string& what, int* shortened = nullptr)
{
    SCOPED_TRACE(what);
    VContourVec outer;
    std::vector<VContourVec> holes;
    VAlgorithms::trace_contour(image_of(mask), &outer, &holes, nullptr);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(mask.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    // Keyed by pixels, because the two tracers number their borders differently. The value is a
    // list so that borders with equal pixel sets would all be accepted as the parent.
    std::map<PixelSet, std::vector<int>> cv_outer;
    std::vector<std::pair<PixelSet, int>> cv_hole;  // pixels, parent
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] < 0)
            cv_outer[pixel_set_of(contours[i])].push_back(static_cast<int>(i));
        else
            cv_hole.emplace_back(pixel_set_of(contours[i]), hierarchy[i][3]);
    }
    // The function returns a count, so it cannot use the ASSERT forms, which need a void function.
    // Checks go on after a failure, and the loop below is bounded by both list sizes for that
    // reason.
    EXPECT_EQ(holes.size(), outer.size());
    size_t hole_count = 0;
    for (const VContourVec& h : holes)
        hole_count += h.size();
    EXPECT_EQ(hole_count, cv_hole.size());
    int misfiled = 0;
    // Keeps one of OpenCV's holes from being matched by two of ours.
    std::vector<bool> used(cv_hole.size(), false);
    for (size_t i = 0; i < outer.size() && i < holes.size(); ++i) {
        auto o = cv_outer.find(pixel_set(outer[i]));
        EXPECT_NE(o, cv_outer.end()) << "outer border " << i;
        if (o == cv_outer.end())
            continue;
        // Starts with the part's outline and grows by each hole in the order listed, so the holes
        // have to be visited in that order.
        PixelSet earlier = pixel_set(outer[i]);
        for (const VContour& h : holes[i]) {
            const PixelSet ours = pixel_set(h);
            int match = -1;
            for (size_t c = 0; c < cv_hole.size() && match < 0; ++c) {
                if (used[c])
                    continue;
                const PixelSet& theirs = cv_hole[c].first;
                // Two conditions: all our pixels are in OpenCV's hole, and each pixel of OpenCV's
                // hole that we lack is in earlier. If theirs is {a, b, c} and ours {a, b}, the
                // match holds only when c was listed before.
                bool fits = std::includes(theirs.begin(), theirs.end(), ours.begin(), ours.end());
                for (auto q = theirs.begin(); fits && q != theirs.end(); ++q)
                    fits = ours.count(*q) || earlier.count(*q);
                if (fits)
                    match = static_cast<int>(c);
            }
            EXPECT_GE(match, 0) << "a hole of outer border " << i << " starting at " << h.inq_point(0).x << ", "
                                << h.inq_point(0).y;
            // Done before the check for a missing match, so that one unmatched hole does not make
            // the later holes of the part fail too.
            earlier.insert(ours.begin(), ours.end());
            if (match < 0)
                continue;
            used[static_cast<size_t>(match)] = true;
            // Our set is contained in the matched one, so different sizes mean exactly that shared
            // pixels were left out.
            if (shortened && cv_hole[static_cast<size_t>(match)].first.size() != ours.size())
                ++*shortened;
            bool under = false;
            for (int oi : o->second)
                under = under || cv_hole[static_cast<size_t>(match)].second == oi;
            misfiled += !under;
        }
    }
    return misfiled;
}

// Side by side ringed parts whose holes share rows: the scan meets the left
// ring's top, then the right ring's top, then the left ring's hole, which
// must not go to the part started last.
cv::Mat side_by_side_rings()
{
    // The left ring starts in row 2 and the right one in row 8. The right hole is met from row 11
    // and the left one from row 15, when the right part is already the newest.
    cv::Mat m = cv::Mat::zeros(40, 60, CV_8UC1);
    cv::rectangle(m, cv::Rect(2, 2, 20, 30), 255, cv::FILLED);
    cv::rectangle(m, cv::Rect(6, 16, 8, 10), 0, cv::FILLED);
    cv::rectangle(m, cv::Rect(30, 8, 20, 24), 255, cv::FILLED);
    cv::rectangle(m, cv::Rect(34, 12, 8, 14), 0, cv::FILLED);
    return m;
}

}  // namespace

TEST(VAlgorithms, TraceContourFilesEveryHoleUnderThePartThatBoundsIt)
{
    const cv::Mat rings = side_by_side_rings();
    EXPECT_EQ(misfiled_holes(rings, "side by side rings"), 0);
    VContourVec outer;
    std::vector<VContourVec> holes;
    VAlgorithms::trace_contour(image_of(rings), &outer, &holes, nullptr);
    ASSERT_EQ(outer.size(), 2u);
    ASSERT_EQ(holes[0].size(), 1u);
    ASSERT_EQ(holes[1].size(), 1u);
    // The left ring is met first; its hole's top border runs at row 15.
    EXPECT_EQ(outer[0].inq_point(0), VPoint2D(2, 2));
    EXPECT_EQ(pixel_set(holes[0][0]).count({6, 15}), 1u);
    EXPECT_EQ(pixel_set(holes[1][0]).count({34, 11}), 1u);

    for (unsigned int seed = 1; seed <= 25; ++seed)
        EXPECT_EQ(misfiled_holes(random_blobs(seed, 60 + seed, 90), "seed " + std::to_string(seed)), 0);
}

TEST(VAlgorithms, TraceContourMatchesFindContoursOnTextAndHorse)
{
    const cv::Mat text = visiontest::skimage_mask("bw_text.png", 128, true);
    const cv::Mat horse = visiontest::skimage_mask("horse.png", 128, true);
    KYTEST_REQUIRE(!(text.empty() || horse.empty()), "scikit-image's data folder is not installed");
    expect_borders_like_opencv(text, "text");
    // Summed over both masks and only written to the test report; no particular number is
    // required.
    int shortened = 0;
    EXPECT_EQ(misfiled_holes(text, "text", &shortened), 0);
    EXPECT_EQ(misfiled_holes(horse, "horse", &shortened), 0);
    RecordProperty("holes_sharing_pixels_with_an_earlier_border", shortened);
}

TEST(VAlgorithms, TraceContourHoleAtTheLeftEdgeLabelsOnlyItsOwnPixel)
{
    // A hole whose border starts in column 0 must not label the last pixel
    // of the row above.
    for (unsigned int seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        // Small masks with 60 percent foreground bring many holes of one or two pixels, and
        // borders that run along the frame.
        std::bernoulli_distribution on(0.6);
        cv::Mat m(12, 9, CV_8UC1);
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c)
                m.at<unsigned char>(r, c) = on(rng) ? 255 : 0;
        VArray labels;
        VAlgorithms::trace_contour(image_of(m), nullptr, nullptr, &labels);
        // Speckle full of pinholes and parts touching the frame: still
        // OpenCV's borders, each hole under its own part.
        expect_borders_like_opencv(m, "speckle " + std::to_string(seed));
        EXPECT_EQ(misfiled_holes(m, "speckle " + std::to_string(seed)), 0);
        // Positive labels are part numbers and belong to foreground pixels only. Background may
        // hold 0 or a negative mark, so a label that slipped into the row above shows up as a
        // positive value on background.
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c)
                if (m.at<unsigned char>(r, c) == 0) {
                    ASSERT_LE(*labels.inq_data_ptr(r, c), 0.0) << "background pixel " << c << ", " << r << " seed " << seed;
                }
    }
}

namespace {

// The raster scan written plainly, pixel by pixel, over a double label array
// and the public border follower: the tracer must give the same borders, in
// the same order and with the same points, and the same labels.
VContourVec plain_scan(const cv::Mat& mask, VContourVec* outer, std::vector<VContourVec>* holes, VArray* labels)
{
    const int rows = mask.rows, cols = mask.cols;
    const unsigned char* m = mask.data;
    // A label of 0 means not yet visited, and the scan and the border follower share this array:
    // what the follower marks decides which later pixels still start a border.
    VArray lab(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    double* l = lab.inq_data_ptr();
    VContourVec all, outers;
    std::vector<VContourVec> lists;
    int counter = 0;
    for (int y = 0; y < rows; ++y) {
        // Number of the part last seen in the current horizontal run of foreground. It starts over
        // on each row and at each background pixel, so it cannot carry over to a neighbouring
        // part.
        double run_part = 0.0;
        for (int x = 0; x < cols; ++x) {
            const size_t p = static_cast<size_t>(y) * cols + x;
            if (m[p] == 0) {
                run_part = 0.0;
                continue;
            }
            if (l[p] > 0.0)
                run_part = l[p];
            // An unlabelled foreground pixel with background or the frame above it starts a new
            // part. It gets its number before the border is followed.
            if (l[p] == 0.0 && (y == 0 || m[p - cols] == 0)) {
                l[p] = ++counter;
                run_part = counter;
                const VContour border = trace_border(m, rows, cols, &lab, x, y, true);
                all.push_back(border);
                outers.push_back(border);
                lists.emplace_back();
            }
            // A hole starts where the pixel below is background without a mark. This relies on the
            // follower marking the background beside the borders it walks; otherwise the lower
            // edge of an outline would be taken for a hole, and a hole would be traced again from
            // its next column.
            if (y < rows - 1 && m[p + cols] == 0 && l[p + cols] == 0.0 && counter > 0) {
                // The pixel above a hole may lie inside the part and have no label yet, so it
                // takes that of its run. In the side-by-side rings, pixel (6, 15) gets 1 from the
                // left edge at column 2, although counter is already 2.
                if (l[p] == 0.0) {
                    const double part = run_part > 0.0 ? run_part : counter;
                    l[p] = part;
                    if (x > 0)
                        l[p - 1] = part;
                    run_part = part;
                }
                // Labels count from 1 and lists from 0. A number outside the list falls back to
                // the part started last.
                const size_t part = static_cast<size_t>(l[p]);
                lists[part >= 1 && part <= lists.size() ? part - 1 : lists.size() - 1].push_back(
                    trace_border(m, rows, cols, &lab, x, y, false));
            }
        }
    }
    // Holes are appended part by part, not in the order found: for the two rings the result is
    // left outline, right outline, left hole, right hole, although the right hole is met first.
    for (const VContourVec& h : lists)
        all += h;
    *outer = outers;
    *holes = lists;
    *labels = lab;
    return all;
}

void expect_same_as_plain_scan(const cv::Mat& mask, const std::string& what)
{
    SCOPED_TRACE(what);
    VContourVec ref_outer;
    std::vector<VContourVec> ref_holes;
    VArray ref_labels;
    const VContourVec ref = plain_scan(mask, &ref_outer, &ref_holes, &ref_labels);

    VContourVec outer;
    std::vector<VContourVec> holes;
    VArray labels;
    const VContourVec all = VAlgorithms::trace_contour(mask.data, mask.rows, mask.cols, &outer, &holes, &labels);
    EXPECT_TRUE(all == ref);
    EXPECT_TRUE(outer == ref_outer);
    EXPECT_TRUE(holes == ref_holes);
    ASSERT_EQ(labels.inq_no_rows(), ref_labels.inq_no_rows());
    ASSERT_EQ(labels.inq_no_cols(), ref_labels.inq_no_cols());
    // The labels must agree exactly, marks on background pixels included.
    EXPECT_EQ(values(labels), values(ref_labels));
    // Without a label array the borders are the same.
    EXPECT_TRUE(VAlgorithms::trace_contour(mask.data, mask.rows, mask.cols, nullptr, nullptr, nullptr) == ref);
    VContourVec only_outer;
    EXPECT_TRUE(VAlgorithms::trace_contour(mask.data, mask.rows, mask.cols, &only_outer, nullptr, nullptr) == ref);
    EXPECT_TRUE(only_outer == ref_outer);
}

}  // namespace

TEST(VAlgorithms, TraceContourEqualsThePlainScan)
{
    // Speckle of several densities and shapes (widths around the eight-pixel
    // steps of the scan, single rows and columns), blobs with holes, the
    // side-by-side rings, and the sample masks; all compared with OpenCV's
    // borders as well, so the plain scan is not the only reference.
    std::mt19937 rng(77);
    // Rows, then columns. Nine shapes, three densities and four repeats make 108 masks.
    const int shapes[][2] = {{1, 1}, {1, 17}, {23, 1}, {2, 8}, {7, 9}, {16, 16}, {13, 31}, {40, 33}, {64, 70}};
    for (const auto& shape : shapes)
        for (double density : {0.2, 0.5, 0.8}) {
            std::bernoulli_distribution on(density);
            for (int rep = 0; rep < 4; ++rep) {
                cv::Mat m(shape[0], shape[1], CV_8UC1);
                // Foreground pixels get random values from 1 to 255, so a tracer that tested for
                // one value or one bit would fail.
                for (int r = 0; r < m.rows; ++r)
                    for (int c = 0; c < m.cols; ++c)
                        m.at<unsigned char>(r, c) = on(rng) ? static_cast<unsigned char>(1 + rng() % 255) : 0;
                const std::string what = "speckle " + std::to_string(shape[0]) + " x " + std::to_string(shape[1])
                                         + " density " + std::to_string(density) + " rep " + std::to_string(rep);
                expect_same_as_plain_scan(m, what);
                expect_borders_like_opencv(m, what);
            }
        }
    for (unsigned int seed = 1; seed <= 25; ++seed)
        expect_same_as_plain_scan(random_blobs(seed, 60 + seed, 90), "blobs " + std::to_string(seed));
    expect_same_as_plain_scan(side_by_side_rings(), "rings");
    // With no background at all there is one part and no hole; the mask without foreground that
    // follows must give no border.
    cv::Mat full(9, 11, CV_8UC1, cv::Scalar(255));
    expect_same_as_plain_scan(full, "full");
    expect_same_as_plain_scan(cv::Mat::zeros(9, 11, CV_8UC1), "empty");
    const cv::Mat text = visiontest::skimage_mask("bw_text.png", 128, true);
    const cv::Mat horse = visiontest::skimage_mask("horse.png", 128, true);
    // A sample mask that is not installed is left out here, since the generated masks above have
    // already run.
    if (!text.empty())
        expect_same_as_plain_scan(text, "text");
    if (!horse.empty())
        expect_same_as_plain_scan(horse, "horse");
}

TEST(VAlgorithms, TraceContourOnSeveralThreadsAtOnce)
{
    // Threads tracing their own masks over and over, without label arrays,
    // each get the borders of the plain scan.
    std::vector<cv::Mat> masks;
    std::vector<VContourVec> expected;
    for (unsigned int seed = 1; seed <= 4; ++seed) {
        // The sizes run from 79 x 93 to 106 x 132, so working storage kept from one mask would not
        // fit the next.
        masks.push_back(random_blobs(seed * 11, 70 + 9 * seed, 80 + 13 * seed));
        VContourVec o;
        std::vector<VContourVec> h;
        VArray l;
        // The expected borders are finished before any thread starts and are only read afterwards.
        expected.push_back(plain_scan(masks.back(), &o, &h, &l));
    }
    // Each thread writes its own element, so no lock is needed, and the totals are read after all
    // threads have joined.
    std::vector<int> mismatches(masks.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < masks.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // Thread t starts at mask t and moves on by one each round, so every thread meets
                // all four sizes and repeats them.
                const cv::Mat& m = masks[(t + round) % masks.size()];
                const VContourVec all = VAlgorithms::trace_contour(m.data, m.rows, m.cols, nullptr, nullptr, nullptr);
                mismatches[t] += !(all == expected[(t + round) % masks.size()]);
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (size_t t = 0; t < masks.size(); ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(VAlgorithms, InfiniteFeatureSelectionMatchesNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 rng(5);
    std::normal_distribution<double> g(0.0, 1.0);
    const unsigned int n = 7, N = 60;
    VArray X(n, N);
    // Features are rows and samples are columns. The first three rows share a base signal scaled
    // by 1, 2 and 3 and are therefore correlated; the others are noise of growing spread.
    for (unsigned int j = 0; j < N; ++j) {
        const double base = g(rng);
        for (unsigned int i = 0; i < n; ++i)
            *X.inq_data_ptr(i, j) = (i < 3 ? base * (i + 1) : 0.0) + g(rng) * (0.5 + 0.4 * i);
    }
    // Float elements, as the ranking reads them.
    const VArrayF Xf(X);
    const VArray Xd(Xf);
    // The spread divides by N and the covariance by N - 1, so a feature's correlation with itself
    // is 60 / 59, not 1; a change to either divisor shifts the scores. Dividing 0.9 by the largest
    // eigenvalue leaves the matrix to be inverted with eigenvalues of at least 0.1.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X = A[0].astype(np.float32)
for alpha in (0.5, 0.2):
    mu = X.mean(axis=1, dtype=np.float64)
    sd = np.sqrt(((X.astype(np.float64) - mu[:, None]) ** 2).mean(axis=1)).astype(np.float32)
    sd = np.maximum(sd, np.float32(1e-6))
    C = X - mu.astype(np.float32)[:, None]
    rho = (C @ C.T) / (np.outer(sd, sd) * np.float32(X.shape[1] - 1))
    sd = sd / sd.max()
    a = alpha * np.maximum(sd[:, None], sd[None, :]) + (1 - alpha) * (1 - np.abs(rho))
    lam = np.linalg.eigvalsh(a.astype(np.float64)).max()
    r = 0.9 / lam
    S = np.linalg.inv(np.eye(len(sd)) - r * a.astype(np.float64)) - np.eye(len(sd))
    out(S.sum(axis=1))
)",
                                                            {Xd});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 2u);
    int k = 0;
    for (double alpha : {0.5, 0.2}) {
        const VArray scores = VAlgorithms::infinite_feature_selection(Xf, alpha);
        ASSERT_EQ(scores.inq_no_rows(), n);
        ASSERT_EQ(scores.inq_no_cols(), 1u);
        // The bound is relative, because the ranking works on float elements while the script's
        // final steps are in double.
        for (unsigned int i = 0; i < n; ++i)
            EXPECT_NEAR(scores.inq_data_ptr()[i], ref.rows[k][i], 1e-4 * std::fabs(ref.rows[k][i])) << alpha << " " << i;
        ++k;
    }

    visiontest::Messages m;
    EXPECT_TRUE(VAlgorithms::infinite_feature_selection(VArrayF(), 0.5).inq_is_empty());
    // A single sample is refused with a message like an empty table; the covariance would divide
    // by N - 1 = 0.
    EXPECT_TRUE(VAlgorithms::infinite_feature_selection(VArrayF(VArray(3, 1)), 0.5).inq_is_empty());
    EXPECT_EQ(m.count(), 2u);
    // Constant features: every spread floored to the same value, every
    // correlation 0; the scores are equal and finite.
    const VArray flat = VAlgorithms::infinite_feature_selection(VArrayF(VArray::ones_array(3, 5)), 0.5);
    // By the script's formula each entry of the 3 x 3 matrix is 0.5 + 0.5 = 1, its largest
    // eigenvalue is 3 and r is 0.3, so each score comes to 1 / (1 - 0.9) - 1 = 9.
    ASSERT_EQ(flat.inq_no_rows(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(flat.inq_data_ptr()[i]));
        EXPECT_NEAR(flat.inq_data_ptr()[i], flat.inq_data_ptr()[0], 1e-9);
    }
}
