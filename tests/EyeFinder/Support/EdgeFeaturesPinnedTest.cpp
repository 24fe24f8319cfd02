// The edge-feature pyramid against a plain serial implementation kept
// here: every level's image, gradients, edge strength and four scan-line
// maps must be the same bytes, for 8-bit and float gradients, with and
// without the median, on the astronaut's eyes and on odd sizes (2 x 2,
// 3 x 257, 257 x 3, 301 x 149, 149 x 301), with a roi and 1 to 4 channels.
// The pyramid's own code may be rearranged for speed; this one is written
// the direct way and must not follow it.
#include "EyeFinder/Support/EdgeFeatures.h"

#include "EyeFinder/Support/Utils.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace IrisDetector;

namespace plainedge {

using Level = EdgeFeatures::PyrLevel;
using Element = EdgeFeatures::ScanLineElement;

// Steps of the four scan directions: right, down, down-right and up-right. The index is shared
// with the list of maps in single_level and with the masks in `written`, so all three must keep
// this order.
constexpr int kStepX[4] = {1, 0, 1, 1};
constexpr int kStepY[4] = {0, 1, 1, -1};

uchar sat(int v)
{
    return static_cast<uchar>(std::min(std::max(v, 0), 255));
}

// A sigma of 0 means no blur. Level 0 calls this with the same Mat as input and output, where
// equal data pointers make even the copy unnecessary; a new level has no buffer yet and receives a
// real copy.
void blur_or_copy(const cv::Mat& in, cv::Mat& out, double sigma)
{
    if (sigma > 0)
        cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_DEFAULT);
    else if (out.data != in.data)
        in.copyTo(out);
}

// Sobel 3 x 3 with a replicated border, per pixel.
void sobel_at(const cv::Mat& grey, int r, int c, int& gx, int& gy)
{
    // Clamping the row and column indices repeats the edge pixels, so even a picture 2 pixels wide
    // has all its neighbours.
    const int rows = grey.rows, cols = grey.cols;
    const uchar* up = grey.ptr<uchar>(std::max(r - 1, 0));
    const uchar* mid = grey.ptr<uchar>(r);
    const uchar* dn = grey.ptr<uchar>(std::min(r + 1, rows - 1));
    const int l = std::max(c - 1, 0), rr = std::min(c + 1, cols - 1);
    // The weights 1, 2, 1 limit each component to 4 * 255 = 1020 in either direction.
    gx = (up[rr] + 2 * mid[rr] + dn[rr]) - (up[l] + 2 * mid[l] + dn[l]);
    gy = (dn[l] + 2 * dn[c] + dn[rr]) - (up[l] + 2 * up[c] + up[rr]);
}

// Packs each component into a byte as (g + 512) / 4, so no gradient is 128 and one step stands for
// 4 units. Values from 508 upwards saturate at 255: 1020 gives 383 before the clamp. At the other
// end, -1020 gives -127 and becomes 0.
void gradients_uc(const cv::Mat& image, cv::Mat& gradients, double w0, double w2)
{
    cv::Mat grey;
    convertToGrayscale(image, grey, w0, w2, false);
    gradients.create(image.rows, image.cols, CV_8UC2);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            int gx = 0, gy = 0;
            sobel_at(grey, r, c, gx, gy);
            gradients.at<cv::Vec2b>(r, c) = cv::Vec2b(sat((gx + 512) / 4), sat((gy + 512) / 4));
        }
}

// Keeps the unscaled components and adds their length as a third channel. The sum of squares is at
// most 2 * 1020 * 1020 = 2080800, which a float holds exactly, so the square root is the one step
// that rounds.
void gradients_f(const cv::Mat& image, cv::Mat& gradients, double w0, double w2)
{
    cv::Mat grey;
    convertToGrayscale(image, grey, w0, w2, false);
    gradients.create(image.rows, image.cols, CV_32FC3);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            int gx = 0, gy = 0;
            sobel_at(grey, r, c, gx, gy);
            const float fx = static_cast<float>(gx), fy = static_cast<float>(gy);
            gradients.at<cv::Vec3f>(r, c) = cv::Vec3f(fx, fy, std::sqrt(fx * fx + fy * fy));
        }
}

// Measures edge strength from the 2 x 2 blocks between pixels. Each channel's gradient is turned
// to twice its angle with its length kept, so opposite directions add up instead of cancelling:
// (3, 4) and (-3, -4) both give (-7 / 5, 24 / 5) = (-1.4, 4.8), of length 5. The weighted channels
// are summed, smoothed and gathered back onto the pixels.
void edges_of(const cv::Mat& image, cv::Mat& edges, double w0, double w2, double sigma)
{
    const int rows = image.rows, cols = image.cols;
    // One row and column more than the picture, because entries sit on pixel corners. The block
    // starting at pixel (i, j) goes to entry (i + 1, j + 1), which leaves an outer ring with no
    // block of its own. A 2 x 2 picture fills just the centre of a 3 x 3 field.
    cv::Mat field(rows + 1, cols + 1, CV_32FC2);
    const double w[3] = {w0, 1.0 - w0 - w2, w2};
    for (int i = 0; i < rows - 1; ++i)
        for (int j = 0; j < cols - 1; ++j) {
            double u = 0, v = 0;
            for (int c = 0; c < 3; ++c) {
                const int p00 = image.at<cv::Vec3b>(i, j)[c], p01 = image.at<cv::Vec3b>(i, j + 1)[c];
                const int p10 = image.at<cv::Vec3b>(i + 1, j)[c], p11 = image.at<cv::Vec3b>(i + 1, j + 1)[c];
                const int dx = p01 + p11 - p00 - p10;
                const int dy = p10 + p11 - p00 - p01;
                const int q = dx * dx + dy * dy;
                // A block without gradient has no direction; the zero factor makes it contribute
                // nothing and avoids a division by zero.
                const double inv_len = q != 0 ? 1.0 / std::sqrt(static_cast<double>(q)) : 0.0;
                // The sums stay in double over the three channels and are narrowed to float once
                // per entry. Narrowing earlier could change the last bit, and the result is
                // compared bit by bit.
                u += w[c] * ((dx * dx - dy * dy) * inv_len);
                v += w[c] * ((2.0 * dx * dy) * inv_len);
            }
            field.at<cv::Vec2f>(i + 1, j + 1) = cv::Vec2f(static_cast<float>(u), static_cast<float>(v));
        }
    // Fills the outer ring from the interior. This must come before the blur and the gathering,
    // since both read the ring.
    extrapolateBorder<cv::Vec2f>(field, 1);
    if (sigma != 0)
        cv::GaussianBlur(field, field, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    edges.create(rows, cols, CV_32FC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // The four corners of pixel (y, x). The extra row and column of the field keep y + 1
            // and x + 1 in range at the last pixel.
            const cv::Vec2f a = field.at<cv::Vec2f>(y, x), b = field.at<cv::Vec2f>(y, x + 1);
            const cv::Vec2f c = field.at<cv::Vec2f>(y + 1, x), d = field.at<cv::Vec2f>(y + 1, x + 1);
            // The brackets fix the order of the float additions, which decides the last bit. This
            // is a sum, not a mean: four equal corners of length 5 give 20.
            const float U = ((a[0] + b[0]) + c[0]) + d[0];
            const float V = ((a[1] + b[1]) + c[1]) + d[1];
            edges.at<float>(y, x) = std::sqrt(U * U + V * V);
        }
}

// Describes each pixel of a line by three bytes: a grey value, the distance back to the previous
// edge and the distance on to the next. It collects local maxima of the edge strength, removes
// weak ones near stronger ones, then fills the segments between those left.
std::vector<cv::Vec3b> features_1d(const std::vector<Element>& line, float threshold, double decay)
{
    const int n = static_cast<int>(line.size());
    // The positions -1 and n, just outside the line, act as end marks. With them a line without
    // any edge still forms one segment.
    std::vector<int> position{-1};
    std::vector<double> strength{0};
    // A candidate must exceed both neighbours strictly, so a plateau gives none. The first and
    // last pixel lack a neighbour and cannot be candidates; lines shorter than 3 have none.
    for (int k = 1; k + 1 < n; ++k) {
        const float e = line[k].edge;
        if (e > threshold && e > line[k - 1].edge && e > line[k + 1].edge) {
            position.push_back(k);
            strength.push_back(e);
        }
    }
    position.push_back(n);
    strength.push_back(0);
    const int last = static_cast<int>(position.size()) - 1;
    // Candidates are handled from left to right, and one that is already removed, marked by -1,
    // removes no others. The result depends on this order.
    for (int t = 1; t < last; ++t) {
        const double S = strength[t];
        if (S < 0)
            continue;
        // The reach of a candidate falls with distance. With strength 100 and decay 0.15, the
        // limit 4 pixels away is 100 * exp(-0.6) = 54.9: a candidate of 50 goes, one of 60 ends
        // the search on this side. Removed ones hold -1, so the search passes over them. k stops
        // at 1 to leave the end mark alone.
        for (int k = t - 1; k >= 1; --k) {
            if (!(std::exp(-std::abs(position[t] - position[k]) * decay) * S > strength[k]))
                break;
            strength[k] = -1;
        }
        for (int k = t + 1; k < last; ++k) {
            if (!(std::exp(-std::abs(position[t] - position[k]) * decay) * S > strength[k]))
                break;
            strength[k] = -1;
        }
    }
    // The end marks have strength 0 and pass this test, so at least two positions are kept.
    std::vector<int> kept;
    for (int i = 0; i <= last; ++i)
        if (strength[i] >= 0)
            kept.push_back(position[i]);
    std::vector<cv::Vec3b> features(n);
    // J is the index of the last segment; it is 0 when no edge was kept.
    const int J = static_cast<int>(kept.size()) - 2;
    for (int j = 0; j <= J; ++j) {
        const int u = kept[j], w = kept[j + 1];
        const int g = w - u;
        // Pixels strictly between two edges share their mean. For a line of 10 with one edge at 4,
        // kept is {-1, 4, 10}: pixels 0 to 3 get (mean, 255, 4 - k), pixels 5 to 9 get (mean, k -
        // 4, 255). Towards an end of the line there is no edge, which 255 expresses.
        if (g > 1) {
            int sum = 0;
            for (int k = u + 1; k < w; ++k)
                sum += line[k].value;
            // There are g - 1 pixels in between; adding half of that first rounds the mean to
            // nearest, halves upwards.
            const uchar mean = static_cast<uchar>((sum + (g - 1) / 2) / (g - 1));
            for (int k = u + 1; k < w; ++k)
                features[k] = cv::Vec3b(mean, (j == 0) ? 255 : sat(k - u), (j == J) ? 255 : sat(w - k));
        }
        // An edge pixel keeps its own value and takes its two distances from the segments on
        // either side. In the example above, pixel 4 gets 5 from the left segment, counted from
        // the end mark at -1, and 6 from the right one.
        if (j > 0) {
            features[u][0] = line[u].value;
            features[u][2] = sat(g);
        }
        if (j < J) {
            features[w][0] = line[w].value;
            features[w][1] = sat(g);
        }
    }
    return features;
}

// written[d]: the pixels of map d on a line through the roi (the others
// are left as allocated).
void single_level(Level& level, const cv::Rect& roi, double w0, double w2, float threshold, double decay,
                  double edge_sigma, int median_radius, bool float_gradients, cv::Mat* written)
{
    const cv::Mat& image = level.image;
    // The edges come first because the scan lines below read level.edges; the gradients are
    // independent of both.
    edges_of(image, level.edges, w0, w2, edge_sigma);
    if (float_gradients)
        gradients_f(image, level.gradients, w0, w2);
    else
        gradients_uc(image, level.gradients, w0, w2);
    const int rows = image.rows, cols = image.cols;
    cv::Mat* maps[4] = {&level.featuresHorizontal, &level.featuresVertical, &level.featuresDiagonal,
                        &level.featuresAntiDiagonal};
    for (int d = 0; d < 4; ++d) {
        cv::Mat& map = *maps[d];
        map.create(rows, cols, CV_8UC3);
        written[d] = cv::Mat::zeros(rows, cols, CV_8UC1);
        // Every pixel of the image lies on exactly one line of each
        // direction; a line is walked when it meets the roi.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // A line starts where a step backwards leaves the picture. For the up-right
                // direction that is the left column or the bottom row.
                const int px = x - kStepX[d], py = y - kStepY[d];
                if (px >= 0 && py >= 0 && px < cols && py < rows)
                    continue;  // not the first pixel of its line
                std::vector<cv::Point> points;
                bool meets_roi = false;
                // The walk runs from one picture edge to the other, even when the roi covers a
                // single pixel of the line. Edges outside the roi therefore still count in the
                // distances and means inside it.
                for (int sx = x, sy = y; sx >= 0 && sy >= 0 && sx < cols && sy < rows;
                     sx += kStepX[d], sy += kStepY[d]) {
                    points.emplace_back(sx, sy);
                    meets_roi = meets_roi || roi.contains(cv::Point(sx, sy));
                }
                if (!meets_roi)
                    continue;
                // The segment means are taken from channel 1, green in the B, G, R order, and not
                // from the weighted grey level.
                std::vector<Element> line;
                for (const cv::Point& p : points)
                    line.push_back({image.at<cv::Vec3b>(p)[1], level.edges.at<float>(p)});
                const std::vector<cv::Vec3b> f = features_1d(line, threshold, decay);
                for (size_t k = 0; k < points.size(); ++k) {
                    map.at<cv::Vec3b>(points[k]) = f[k];
                    written[d].at<uchar>(points[k]) = 1;
                }
            }
        // Runs after all lines of this direction are written. The clone holds the roi alone, so no
        // pixel outside it can enter the filter, and radius 2 means a 5 x 5 window. Every roi
        // pixel lies on a walked line, so the input has no unwritten pixels.
        if (median_radius != 0) {
            const cv::Mat inside = map(roi).clone();
            cv::Mat filtered;
            cv::medianBlur(inside, filtered, 2 * median_radius + 1);
            filtered.copyTo(map(roi));
        }
    }
}

// The contrast stretch of level 0: the 2 x 2 block sums' histogram (ring
// and contrast weighted) per channel, its clip points, a linear stretch.
void normalize(cv::Mat& image, cv::Rect rect, double clip_black, double clip_white)
{
    if (rect.area() == 0)
        rect = cv::Rect(0, 0, image.cols, image.rows);
    // Three histograms in a row, one per channel. The bin is the sum of four pixels, from 0 to
    // 1020, so positions are in quarter grey levels.
    std::vector<std::int64_t> hist(3 * kHistogramBins, 0);
    // r1 and c1 are the last places where a 2 x 2 block can start. A rectangle one pixel high or
    // wide puts them before r0 or c0, and the histogram stays empty.
    const int r0 = rect.y, r1 = rect.y + rect.height - 2;
    const int c0 = rect.x, c1 = rect.x + rect.width - 2;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            // The weight grows from 1 at the rectangle's rim towards its centre: with 4 block
            // columns and enough rows it runs 1, 2, 2, 1.
            const std::int64_t ring = 1 + std::min(std::min(c - c0, c1 - c), std::min(r - r0, r1 - r));
            for (int k = 0; k < 3; ++k) {
                const int p00 = image.at<cv::Vec3b>(r, c)[k], p01 = image.at<cv::Vec3b>(r, c + 1)[k];
                const int p10 = image.at<cv::Vec3b>(r + 1, c)[k], p11 = image.at<cv::Vec3b>(r + 1, c + 1)[k];
                const int hi = std::max(std::max(p00, p01), std::max(p10, p11));
                const int lo = std::min(std::min(p00, p01), std::min(p10, p11));
                hist[k * kHistogramBins + p00 + p01 + p10 + p11] += ring * (hi - lo);
            }
        }
    for (int k = 0; k < 3; ++k) {
        const std::int64_t* h = hist.data() + k * kHistogramBins;
        std::int64_t total = 0;
        for (int i = 0; i < kHistogramBins; ++i)
            total += h[i];
        // The clips are shares of this channel's total weight, and the points found are in
        // block-sum units, four times a pixel value.
        int b = findBlackPoint(h, 0, static_cast<double>(total) * clip_black);
        int w = findWhitePoint(h, kHistogramBins - 1, static_cast<double>(total) * clip_white);
        // Coinciding or crossed points would make the divisor below zero or negative. Equal points
        // move one bin apart on each side, giving a range of 2; crossed ones end with a range of
        // 1.
        if (b == w) {
            --b;
            ++w;
        }
        if (w <= b)
            w = b + 1;
        const int range = w - b;
        for (int r = 0; r < image.rows; ++r)
            for (int c = 0; c < image.cols; ++c) {
                uchar& v = image.at<cv::Vec3b>(r, c)[k];
                // The pixel is multiplied by 4 to match the block sums. With b = 200 and w = 600,
                // a pixel of 100 becomes (255 * 200 + 200) / 400 = 128, while 50 and below become
                // 0. The whole picture is stretched, not just the rectangle that was measured.
                v = static_cast<uchar>(std::min(std::max((255 * (4 * v - b) + range / 2) / range, 0), 255));
            }
    }
}

struct Pyramid {
    std::vector<Level> levels;
    std::vector<std::vector<cv::Mat>> written;  // per level, per direction
    cv::Mat alpha;
};

Pyramid build(const cv::Mat& image, bool rgb_order, const EdgeFeatures::Parameters& p, cv::Rect roi)
{
    Pyramid out;
    out.levels.resize(p.numLevels);
    out.written.assign(p.numLevels, std::vector<cv::Mat>(4));
    // An empty roi has to be replaced here, since single_level tests lines against it and would
    // otherwise walk none.
    if (roi.area() == 0)
        roi = cv::Rect(0, 0, image.cols, image.rows);
    convertToBGRAlpha(image, rgb_order, out.levels[0].image, &out.alpha, false);
    // The stretch comes before the blur and acts on level 0; the later levels inherit it because
    // each is made from the one before.
    if (p.clipBlack != 0 || p.clipWhite != 0)
        normalize(out.levels[0].image, roi, p.clipBlack, p.clipWhite);
    blur_or_copy(out.levels[0].image, out.levels[0].image, p.sigma0);
    single_level(out.levels[0], roi, p.weight0, p.weight2, static_cast<float>(p.edgeThreshold), p.suppressionDecay,
                 p.sigma0, p.medianRadius, p.floatGradients, out.written[0].data());
    // The threshold falls by the root of 2 per level: 12, then 8.49, then 6. It is carried in
    // double and narrowed at each call, so float rounding does not build up.
    double previous = p.sigma0, threshold = p.edgeThreshold;
    for (int i = 1; i < p.numLevels; ++i) {
        const double sigma = p.sigma1 * std::pow(2.0, i - 1);
        threshold /= 1.4142135623730951;
        // Level i needs just the blur that level i - 1 lacks. With sigma0 and sigma1 both 0.8,
        // level 1 needs 0 and is a copy; level 2 has sigma 1.6 and adds sqrt(2.56 - 0.64) = 1.386.
        // The max covers a sigma1 below sigma0. No level is reduced in size.
        const double step = std::sqrt(std::max(0.0, sigma * sigma - previous * previous));
        blur_or_copy(out.levels[i - 1].image, out.levels[i].image, step);
        single_level(out.levels[i], roi, p.weight0, p.weight2, static_cast<float>(threshold), p.suppressionDecay,
                     sigma, p.medianRadius, p.floatGradients, out.written[i].data());
        previous = sigma;
    }
    return out;
}

}  // namespace plainedge

namespace {

// Equal type, size and every byte (floats compared as their bits), of the
// pixels `written` marks (all without it).
::testing::AssertionResult same_bytes(const cv::Mat& a, const cv::Mat& b, const cv::Mat& written = cv::Mat())
{
    if (a.size() != b.size() || a.type() != b.type())
        return ::testing::AssertionFailure() << "size or type differs";
    // Rows are reached through ptr, so padding between them is not compared. Bytes rather than
    // values are tested: 0.0 and -0.0 count as different.
    const int pixel_bytes = static_cast<int>(a.elemSize());
    long long differing = 0;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c) {
            if (!written.empty() && written.at<uchar>(r, c) == 0)
                continue;
            for (int i = 0; i < pixel_bytes; ++i)
                differing += a.ptr<uchar>(r)[c * pixel_bytes + i] != b.ptr<uchar>(r)[c * pixel_bytes + i];
        }
    if (differing != 0)
        return ::testing::AssertionFailure() << differing << " bytes differ";
    return ::testing::AssertionSuccess();
}

// Builds both pyramids from the same arguments and compares them plane by plane; the traces put
// the case and the level into each failure message.
void expect_same_pyramid(const cv::Mat& image, bool rgb_order, const EdgeFeatures::Parameters& p, cv::Rect roi,
                         const std::string& what)
{
    SCOPED_TRACE(what);
    const plainedge::Pyramid expected = plainedge::build(image, rgb_order, p, roi);
    const EdgeFeatures got(image, rgb_order, p, roi);
    // A fatal check, because the loop indexes both lists by the same number.
    ASSERT_EQ(got.levels.size(), expected.levels.size());
    EXPECT_TRUE(same_bytes(got.alpha, expected.alpha));
    for (size_t l = 0; l < got.levels.size(); ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        const auto& a = got.levels[l];
        const auto& b = expected.levels[l];
        EXPECT_TRUE(same_bytes(a.image, b.image)) << "image";
        EXPECT_TRUE(same_bytes(a.gradients, b.gradients)) << "gradients";
        EXPECT_TRUE(same_bytes(a.edges, b.edges)) << "edges";
        // The masks keep pixels that no walked line reached out of the comparison. Image,
        // gradients and edges cover the whole picture and need none.
        const std::vector<cv::Mat>& w = expected.written[l];
        EXPECT_TRUE(same_bytes(a.featuresHorizontal, b.featuresHorizontal, w[0])) << "horizontal";
        EXPECT_TRUE(same_bytes(a.featuresVertical, b.featuresVertical, w[1])) << "vertical";
        EXPECT_TRUE(same_bytes(a.featuresDiagonal, b.featuresDiagonal, w[2])) << "diagonal";
        EXPECT_TRUE(same_bytes(a.featuresAntiDiagonal, b.featuresAntiDiagonal, w[3])) << "anti-diagonal";
    }
}

// A smooth random picture (blobs and edges, so that lines have several
// candidates), fixed by the seed.
cv::Mat random_picture(int rows, int cols, int channels, unsigned seed)
{
    cv::Mat m(rows, cols, CV_8UC(channels));
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    // Pictures with a side below 3 stay raw noise.
    if (rows >= 3 && cols >= 3)
        cv::GaussianBlur(m, m, cv::Size(0, 0), 1.2);
    return m;
}

}  // namespace

TEST(EyeEdgePinned, EveryMapOfTheEyesEqualsThePlainComputation)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!eyes.empty(), "no astronaut.png (python3-skimage)");
    for (bool float_gradients : {false, true})
        for (int median : {0, 2}) {
            EdgeFeatures::Parameters p = eyetest::eye_parameters(float_gradients);
            p.medianRadius = median;
            expect_same_pyramid(eyes, false, p, cv::Rect(),
                                "float " + std::to_string(float_gradients) + " median " + std::to_string(median));
        }
    // A roi inside the crop (lines through it only) and an unnormalised,
    // unblurred first level in RGB order.
    EdgeFeatures::Parameters p = eyetest::eye_parameters(false);
    p.medianRadius = 1;
    // Both edges of this roi lie inside the crop, which must therefore be at least 168 x 83. The
    // third argument's median radius of 1 applies here and in the case below.
    expect_same_pyramid(eyes, true, p, cv::Rect(97, 38, 71, 45), "roi");
    // With both clips at 0 normalize is skipped, and sigma0 = 0 drops both the first blur and the
    // smoothing of level 0's edge field.
    p.clipBlack = p.clipWhite = 0;
    p.sigma0 = 0;
    p.floatGradients = true;
    expect_same_pyramid(eyes, true, p, cv::Rect(), "no clip, sigma0 0");
}

TEST(EyeEdgePinned, OddSizesAndChannelsEqualThePlainComputation)
{
    struct Case {
        int rows, cols, channels;
    };
    // With 2 rows a vertical line has no inner pixel and so no edge; with 3 rows it has a single
    // possible one. The corners of each picture give diagonal lines of one pixel.
    const Case cases[] = {{2, 2, 3}, {3, 257, 3}, {257, 3, 3}, {301, 149, 3}, {149, 301, 3},
                          {2, 9, 1},  {7, 2, 2},   {40, 33, 4}, {5, 5, 3}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        const cv::Mat image = random_picture(c.rows, c.cols, c.channels, seed++);
        for (bool float_gradients : {false, true})
            for (int median : {0, 1}) {
                EdgeFeatures::Parameters p = eyetest::eye_parameters(float_gradients);
                p.medianRadius = median;
                p.edgeThreshold = 12;
                expect_same_pyramid(image, false, p, cv::Rect(),
                                    std::to_string(c.rows) + " x " + std::to_string(c.cols) + " x " +
                                        std::to_string(c.channels) + " float " + std::to_string(float_gradients) +
                                        " median " + std::to_string(median));
            }
    }
}

TEST(EyeEdgePinned, DecaysThresholdsAndSigmasEqualThePlainComputation)
{
    const cv::Mat image = random_picture(61, 87, 3, 77);
    struct Case {
        double decay, threshold, sigma0, sigma1;
        int levels;
    };
    // Decay 0 lets a candidate remove weaker ones at any distance until an equal or stronger one
    // stops it; at 30 the factor is so small that practically nothing is removed. The second case
    // has both sigmas and the threshold at 0, so its two levels are equal.
    const Case cases[] = {{0.0, 5, 0.8, 1.5, 3}, {0.01, 0, 0, 0, 2}, {0.15, 40, 0.8, 0.8, 3},
                          {1.3, 3, 0.5, 2.0, 4},  {30.0, 1, 1.0, 1.0, 1}};
    for (const Case& c : cases) {
        EdgeFeatures::Parameters p = eyetest::eye_parameters(false);
        p.suppressionDecay = c.decay;
        p.edgeThreshold = c.threshold;
        p.sigma0 = c.sigma0;
        p.sigma1 = c.sigma1;
        p.numLevels = c.levels;
        expect_same_pyramid(image, false, p, cv::Rect(), "decay " + std::to_string(c.decay));
        p.floatGradients = true;
        expect_same_pyramid(image, false, p, cv::Rect(10, 5, 30, 40), "decay, roi " + std::to_string(c.decay));
    }
}

TEST(EyeEdgePinned, PlanesOfLivePyramidsAreTheirOwnAndOutliveThem)
{
    const cv::Mat image = random_picture(45, 70, 3, 9);
    const EdgeFeatures::Parameters p = eyetest::eye_parameters(true);
    const plainedge::Pyramid expected = plainedge::build(image, false, p, cv::Rect());
    // Planes kept from a pyramid that is gone, and pyramids made after it
    // (reusing freed planes) while others are alive.
    std::vector<EdgeFeatures::PyrLevel> kept;
    {
        const EdgeFeatures first(image, false, p);
        // Copying a cv::Mat shares its counted buffer, so these planes must stay valid and
        // unchanged after `first` is destroyed at the end of the block.
        kept = first.levels;
    }
    // These pyramids are made while `kept` still holds the first one's planes. Growing the vector
    // also relocates earlier pyramids, whose planes must survive that.
    std::vector<EdgeFeatures> alive;
    for (int i = 0; i < 3; ++i)
        alive.emplace_back(image, false, p);
    std::vector<const uchar*> seen;
    for (const EdgeFeatures& ef : alive)
        for (const auto& level : ef.levels)
            for (const cv::Mat* m : {&level.image, &level.gradients, &level.edges, &level.featuresHorizontal,
                                     &level.featuresVertical, &level.featuresDiagonal, &level.featuresAntiDiagonal})
                seen.push_back(m->data);
    for (const auto& level : kept)
        for (const cv::Mat* m : {&level.image, &level.gradients, &level.edges, &level.featuresHorizontal,
                                 &level.featuresVertical, &level.featuresDiagonal, &level.featuresAntiDiagonal})
            seen.push_back(m->data);
    // Sorting puts equal start addresses next to each other, so one pass over neighbours finds a
    // buffer used twice, whether between pyramids or within one.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two live planes share a buffer";
    // Distinct buffers could still have been overwritten, so the contents are compared as well.
    // The roi is the whole picture, so each map pixel was written and no mask is needed.
    for (size_t l = 0; l < kept.size(); ++l) {
        EXPECT_TRUE(same_bytes(kept[l].edges, expected.levels[l].edges));
        EXPECT_TRUE(same_bytes(kept[l].featuresVertical, expected.levels[l].featuresVertical));
        EXPECT_TRUE(same_bytes(alive.back().levels[l].featuresDiagonal, expected.levels[l].featuresDiagonal));
        EXPECT_TRUE(same_bytes(alive.front().levels[l].gradients, expected.levels[l].gradients));
    }
}
