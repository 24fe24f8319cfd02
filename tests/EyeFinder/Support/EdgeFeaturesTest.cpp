// The edge-feature pyramid: scan-line features of hand-made lines, the
// gradients against cv::Sobel, the edge field, the scan-line maps and the
// feature-vector layout against numpy recomputations, the mirror table
// byte for byte and on the astronaut's mirrored eyes, blur levels with zero
// sigmas, and the same bytes on one thread and all cores.
#include "EyeFinder/Support/EdgeFeatures.h"

#include "EyeFinder/Support/Utils.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace IrisDetector;
using Line = std::vector<EdgeFeatures::ScanLineElement>;

namespace {

// Both vectors need the same length: the loop runs over values and reads edges[i] unchecked, so a
// shorter edges would be read past its end. Values are narrowed to a byte and must lie in 0 ..
// 255.
Line make_line(const std::vector<int>& values, const std::vector<float>& edges)
{
    Line line;
    for (size_t i = 0; i < values.size(); ++i)
        line.push_back({static_cast<uchar>(values[i]), edges[i]});
    return line;
}

// In the features returned, element 0 is the sample's own value on an edge and the rounded segment
// mean elsewhere, element 1 the distance back to the previous edge, and element 2 the distance on
// to the next one.
std::vector<cv::Vec3b> features_of(const Line& line, float threshold, double decay)
{
    std::vector<cv::Vec3b> f;
    EdgeFeatures::calcFeatures1d(line, f, threshold, decay);
    return f;
}

// Size and type are tested first because cv::norm throws on matrices that do not match; the &&
// keeps it from being reached. The maximum norm covers all channels, so 0 means no element
// differs. In float planes this compares values, so 0 and -0 count as equal.
bool same_bytes(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(EyeEdgeScanLine, DocumentedCases)
{
    // No sample above the threshold: 255 both ways, the rounded mean.
    {
        // The 5 at index 1 is a strict local maximum, so the threshold of 10 alone rejects it and
        // the line stays one segment.
        const Line line = make_line({10, 20, 31, 40}, {1, 5, 2, 1});
        for (const cv::Vec3b& f : features_of(line, 10.0f, 0.1))
            EXPECT_EQ(f, cv::Vec3b(25, 255, 255));  // (101 + 2) / 4 = 25
    }
    // One edge at e = 4 of n = 10.
    {
        // Sample 4 stands out from a level background of 1. The value 99 sits on the edge itself,
        // so it must show up in neither segment mean.
        std::vector<float> e(10, 1.0f);
        e[4] = 50;
        const std::vector<int> v = {1, 2, 3, 4, 99, 6, 6, 6, 7, 7};
        const auto f = features_of(make_line(v, e), 10.0f, 0.1);
        ASSERT_EQ(f.size(), 10u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(f[k], cv::Vec3b(3, 255, static_cast<uchar>(4 - k))) << k;  // (10 + 2) / 4 = 3
        // An edge sample measures to virtual ends at -1 and n when it has no neighbour: 4 - (-1) =
        // 5 back and 10 - 4 = 6 forward. The samples between edges get 255 on such a side instead.
        EXPECT_EQ(f[4], cv::Vec3b(99, 5, 6));
        for (int k = 5; k < 10; ++k)
            EXPECT_EQ(f[k], cv::Vec3b(6, static_cast<uchar>(k - 4), 255)) << k;  // (32 + 2) / 5 = 6
    }
    // Two equal neighbouring maxima: neither is an edge.
    {
        // An edge must be strictly greater than both neighbours. Each 30 has an equal one beside
        // it, so both fail although they are well above the threshold, and the mean is (30 + 3) /
        // 6 = 5.
        const auto f = features_of(make_line({5, 5, 5, 5, 5, 5}, {0, 1, 30, 30, 1, 0}), 10.0f, 0.0);
        for (const cv::Vec3b& x : f)
            EXPECT_EQ(x, cv::Vec3b(5, 255, 255));
    }
    // Strengths 10 and 9 whose decayed gap is one step of 0.1: 10 e^-0.1 =
    // 9.05 > 9 removes the weaker (in either order); two steps, 10 e^-0.2 =
    // 8.19 < 9, keep both. (Strict maxima are at least two pixels apart, so
    // the decay per pixel is half the step.)
    {
        for (const std::vector<float>& e : {std::vector<float>{0, 10, 0, 9, 0}, std::vector<float>{0, 9, 0, 10, 0}}) {
            // The strengths sit at 1 and 3, two pixels apart, so a decay of 0.05 per pixel gives
            // the exponent 0.1.
            const auto one_step = features_of(make_line({0, 0, 0, 0, 0}, e), 1.0f, 0.05);
            const int kept = e[1] > e[3] ? 1 : 3;
            const int removed = 4 - kept;
            // With its rival gone, the kept edge measures to the virtual ends -1 and 5: kept at 1
            // gives 2 and 4, kept at 3 gives 4 and 2.
            EXPECT_EQ(one_step[kept], cv::Vec3b(0, static_cast<uchar>(kept + 1), static_cast<uchar>(5 - kept)));
            EXPECT_EQ(one_step[removed][0], 0);
            // The index follows the side on which the kept edge lies: kept at 1 is behind sample
            // 3, so element 1 holds the 2; kept at 3 is ahead of sample 1, so element 2 does.
            EXPECT_EQ(one_step[removed][kept == 1 ? 1 : 2], 2);   // measured from the kept edge
            EXPECT_EQ(one_step[removed][kept == 1 ? 2 : 1], 255);  // no edge on the other side
            const auto two_steps = features_of(make_line({0, 0, 0, 0, 0}, e), 1.0f, 0.1);
            // With both edges alive, sample 1 has 1 - (-1) = 2 back and 3 - 1 = 2 forward, and
            // sample 3 has 2 back and 5 - 3 = 2 forward, hence the same triple twice.
            EXPECT_EQ(two_steps[1], cv::Vec3b(0, 2, 2));
            EXPECT_EQ(two_steps[3], cv::Vec3b(0, 2, 2));
        }
    }
    // A segment of 300 between two edges: distances saturate at 255.
    {
        // The edges at 5 and 306 are 301 apart. Without saturation a cast to a byte would wrap 301
        // to 45 and a far edge would look near.
        std::vector<float> e(320, 0.0f);
        e[5] = 20;
        e[306] = 20;
        const auto f = features_of(make_line(std::vector<int>(320, 9), e), 1.0f, 0.0);
        EXPECT_EQ(f[5][2], 255);    // 301 to the next edge
        EXPECT_EQ(f[306][1], 255);  // 301 back
        EXPECT_EQ(f[10][1], 5);
        EXPECT_EQ(f[10][2], 255);  // 296
        EXPECT_EQ(f[300][1], 255);
        EXPECT_EQ(f[300][2], 6);
        // The last sample lies 319 - 306 = 13 behind the second edge and has no edge ahead.
        EXPECT_EQ(f[319], cv::Vec3b(9, 13, 255));
    }
    // A candidate removed by a stronger one does not stop the walk: 20 at 2
    // removes 15 at 4 and, through it, 12 at 6.
    {
        // With a decay of 0.01 the 20 is still 20 e^-0.02 = 19.6 at sample 4 and 20 e^-0.04 = 19.2
        // at sample 6, more than 15 and 12. If the walk ended at the first removal, sample 6 would
        // remain an edge.
        const auto f = features_of(make_line(std::vector<int>(9, 0), {0, 0, 20, 0, 15, 0, 12, 0, 0}), 1.0f, 0.01);
        // The one edge left measures 2 - (-1) = 3 back and 9 - 2 = 7 forward; sample 6 is an
        // ordinary sample 4 behind it.
        EXPECT_EQ(f[2], cv::Vec3b(0, 3, 7));
        EXPECT_EQ(f[6], cv::Vec3b(0, 4, 255));
    }
}

TEST(EyeEdgeGradients, EqualCvSobelOnTheAstronautsEyes)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!eyes.empty(), "no astronaut.png (python3-skimage)");
    cv::Mat grey;
    // The reference grey image uses the same two weights, 0.2 and 0.4, that are handed to the
    // gradient functions below; other weights would make the comparison meaningless.
    convertToGrayscale(eyes, grey, 0.2, 0.4, true);
    cv::Mat sx, sy;
    // Replicated borders matter because the norms below run over the whole picture: another border
    // rule would show up in the outermost rows and columns.
    cv::Sobel(grey, sx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(grey, sy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Mat gf, gu;
    EdgeFeatures::calculateGradientsF(eyes, gf, 0.2, 0.4);
    EdgeFeatures::calculateGradientsUC(eyes, gu, 0.2, 0.4);
    // The types are asserted before the split because cv::split writes one matrix per channel into
    // f and u, which hold exactly three and two. The float form carries x, y and the magnitude,
    // the 8-bit form x and y alone.
    ASSERT_EQ(gf.type(), CV_32FC3);
    ASSERT_EQ(gu.type(), CV_8UC2);
    cv::Mat f[3], u[2];
    cv::split(gf, f);
    cv::split(gu, u);
    EXPECT_EQ(cv::norm(f[0], sx, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(f[1], sy, cv::NORM_INF), 0);
    cv::Mat mag;
    cv::magnitude(sx, sy, mag);
    // The x and y planes must match exactly, while the magnitude passes through a square root and
    // is allowed a small rounding difference.
    EXPECT_LE(cv::norm(f[2], mag, cv::NORM_INF), 1e-3);
    // The 8-bit form: saturate((g + 512) / 4), truncating.
    int worst = 0;
    for (int r = 0; r < eyes.rows; ++r)
        for (int c = 0; c < eyes.cols; ++c) {
            // The gradient 0 maps to 512 / 4 = 128, -512 to 0 and 508 to 255. Steeper gradients
            // clamp: 1020 would give 383 and becomes 255.
            const int ex = std::min(255, std::max(0, (static_cast<int>(sx.at<float>(r, c)) + 512) / 4));
            const int ey = std::min(255, std::max(0, (static_cast<int>(sy.at<float>(r, c)) + 512) / 4));
            worst = std::max({worst, std::abs(ex - u[0].at<uchar>(r, c)), std::abs(ey - u[1].at<uchar>(r, c))});
        }
    EXPECT_EQ(worst, 0);
    EXPECT_GT(cv::norm(sx, cv::NORM_INF), 200);  // a picture with real edges
}

TEST(EyeEdgeField, EqualsNumpyOnTheEyes)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!(eyes.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    // Sigma 0 compares the raw field with no blur step, 1.5 the same field after a Gaussian blur,
    // so a mismatch shows which of the two stages is off.
    for (double sigma : {0.0, 1.5}) {
        cv::Mat edges;
        EdgeFeatures::calculateEdges(eyes, edges, 0.2, 0.4, sigma);
        // Gradients are taken at pixel corners and stored with doubled angle and unchanged length:
        // dx = 3, dy = 4 gives u = -7 / 5 = -1.4 and v = 24 / 5 = 4.8, of length 5. The opposite
        // gradient (-3, -4) gives the same pair, so the two sides of a thin line add up instead of
        // cancelling. The channels are then weighted, the border corners replicated, the field
        // blurred, and the edge strength is the length of the sum over a pixel's four corners.
        const eyetest::PythonResult ref = eyetest::run_python(R"(
import cv2
img = A[0].astype(np.int64)
sigma = float(A[1].ravel()[0])
rows, cols = img.shape[:2]
w = [0.2, 1 - 0.2 - 0.4, 0.4]
p00 = img[:-1, :-1]; p01 = img[:-1, 1:]; p10 = img[1:, :-1]; p11 = img[1:, 1:]
dx = p01 + p11 - p00 - p10
dy = p10 + p11 - p00 - p01
q = dx * dx + dy * dy
root = np.sqrt(np.where(q == 0, 1, q).astype(np.float64))
u = np.where(q == 0, 0.0, (dx * dx - dy * dy) / root)
v = np.where(q == 0, 0.0, 2.0 * dx * dy / root)
U = sum(w[c] * u[:, :, c] for c in range(3)); V = sum(w[c] * v[:, :, c] for c in range(3))
F = np.zeros((rows + 1, cols + 1, 2), np.float32)
F[1:rows, 1:cols, 0] = U; F[1:rows, 1:cols, 1] = V
F = np.pad(F[1:rows, 1:cols], ((1, 1), (1, 1), (0, 0)), mode='edge')
if sigma != 0:
    F = cv2.GaussianBlur(F, (0, 0), sigma, sigmaY=sigma, borderType=cv2.BORDER_REPLICATE)
F = F.astype(np.float64)
S = F[:-1, :-1] + F[:-1, 1:] + F[1:, :-1] + F[1:, 1:]
out('edges', np.sqrt(S[:, :, 0] ** 2 + S[:, :, 1] ** 2))
)",
                                                              {eyes, (cv::Mat_<double>(1, 1) << sigma)});
        // The result is checked before it is indexed, so a failed script reports its own error
        // text.
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected;
        ref["edges"].convertTo(expected, CV_32F);
        // The error is relative where the expected strength exceeds 1 and absolute below that,
        // which avoids dividing by values near zero.
        double worst = 0;
        for (int r = 0; r < eyes.rows; ++r)
            for (int c = 0; c < eyes.cols; ++c)
                worst = std::max(worst, static_cast<double>(std::fabs(edges.at<float>(r, c) - expected.at<float>(r, c))) /
                                            std::max(1.0f, expected.at<float>(r, c)));
        EXPECT_LT(worst, 1e-5) << sigma;
        // Strengths above 100 must occur; two flat fields would otherwise agree trivially.
        EXPECT_GT(cv::norm(expected, cv::NORM_INF), 100);
    }
}

TEST(EyeEdgeMaps, ScanLinesAndFeatureVectorsEqualNumpy)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!(eyes.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    // A small window keeps the Python loops short; the roi inside it leaves
    // lines that do not cross it unprocessed.
    const cv::Mat window = eyes(cv::Rect(90, 40, 70, 46)).clone();
    const cv::Rect roi(12, 9, 40, 25);
    for (bool float_gradients : {false, true}) {
        SCOPED_TRACE(float_gradients);
        // Both gradient forms go through the same checks, since they differ in how gradients enter
        // the feature vector but share the scan-line maps.
        EdgeFeatures::Parameters p = eyetest::eye_parameters(float_gradients);
        p.edgeThreshold = 25;
        const EdgeFeatures ef(window, false, p, roi);
        ASSERT_EQ(ef.levels.size(), 3u);
        for (int l = 0; l < 3; ++l) {
            SCOPED_TRACE(l);
            const EdgeFeatures::PyrLevel& level = ef.levels[l];
            // Every feature vector of roi, as the stages read them.
            cv::Mat vectors(roi.height * roi.width, EdgeFeatures::kBytesPerLevel, CV_8UC1);
            // Row i holds the vector of the i-th pixel of roi in row-major order, the order in
            // which the script appends its vectors. This matrix is filled for 8-bit gradients
            // alone.
            cv::Mat scaled(roi.height * roi.width, EdgeFeatures::kBytesPerLevel, CV_8UC1);
            for (int y = roi.y; y < roi.y + roi.height; ++y)
                for (int x = roi.x; x < roi.x + roi.width; ++x) {
                    const int i = (y - roi.y) * roi.width + (x - roi.x);
                    if (float_gradients) {
                        // This form divides gradients by k = max(1, M / 25), M being the mean
                        // magnitude over the pixel and its 16 edge points, then adds 127.5 and
                        // rounds. M = 50 gives k = 2, so a gradient of 100 becomes 50 + 127.5,
                        // rounded to 178. M itself goes into byte 50, which is 0 in the absolute
                        // form.
                        EdgeFeatures::getFeatureVectorSingleLevelNormalized(level, x, y, vectors.ptr(i));
                    } else {
                        // Each of the four directions takes 12 bytes: the distances to the
                        // previous and next edge, the distances from those on to the second ones,
                        // then the x, y gradient pairs at these four points. Bytes 48 .. 50 belong
                        // to the pixel's own gradient and 51 .. 54 to its colour.
                        EdgeFeatures::getFeatureVectorSingleLevelAbsolute(level, x, y, vectors.ptr(i));
                        // The factor touches the four distance bytes of each direction and nothing
                        // else; they are rounded and saturated, so 100 becomes 137 and 200 becomes
                        // 255.
                        EdgeFeatures::getFeatureVectorSingleLevelAbsoluteScaled(level, x, y, scaled.ptr(i), 1.37);
                    }
                }
            // The threshold falls by the square root of 2 per level: 25, about 17.7, then 12.5. It
            // is narrowed to float here and in the script, so both sides compare the edge
            // strengths with the same number.
            const float thr = static_cast<float>(p.edgeThreshold / std::pow(1.4142135623730951, l));
            const cv::Mat settings = (cv::Mat_<double>(1, 7) << roi.x, roi.y, roi.width, roi.height, thr,
                                      p.suppressionDecay, float_gradients ? 1 : 0);
            // The script gets the level's own image, edges and gradients, so it tests the scan
            // lines and the vector layout independently of the earlier stages. It walks the whole
            // length of each line that crosses roi, because edges outside roi still set distances
            // inside it. Points reached by following a distance are clamped to the picture, which
            // matters when a 255 stands for no edge.
            const eyetest::PythonResult ref = eyetest::run_python(R"(
import math
img, edges, grad, s = A[0], A[1], A[2], A[3].ravel()
rx, ry, rw, rh = int(s[0]), int(s[1]), int(s[2]), int(s[3])
thr = np.float32(s[4]); decay = float(s[5]); fl = bool(s[6])
rows, cols = edges.shape
def f1d(vals, es):
    n = len(vals)
    cand = [k for k in range(1, n - 1) if es[k] > thr and es[k] > es[k - 1] and es[k] > es[k + 1]]
    pos = [-1] + cand + [n]
    st = [0.0] + [float(es[k]) for k in cand] + [0.0]
    for t in range(1, len(pos) - 1):
        S = st[t]
        if S < 0: continue
        k = t - 1
        while k >= 1 and math.exp(-abs(pos[t] - pos[k]) * decay) * S > st[k]:
            st[k] = -1; k -= 1
        k = t + 1
        while k < len(pos) - 1 and math.exp(-abs(pos[t] - pos[k]) * decay) * S > st[k]:
            st[k] = -1; k += 1
    pos = [pos[i] for i in range(len(pos)) if st[i] >= 0]
    res = [[0, 0, 0] for _ in range(n)]
    J = len(pos) - 2
    sat = lambda v: min(max(v, 0), 255)
    for j in range(J + 1):
        u, w = pos[j], pos[j + 1]; g = w - u
        if g > 1:
            tot = int(sum(int(vals[k]) for k in range(u + 1, w)))
            mean = (tot + (g - 1) // 2) // (g - 1)
            for k in range(u + 1, w):
                res[k] = [mean, 255 if j == 0 else sat(k - u), 255 if j == J else sat(w - k)]
        if j > 0:
            res[u][0] = int(vals[u]); res[u][2] = sat(g)
        if j < J:
            res[w][0] = int(vals[w]); res[w][1] = sat(g)
    return res
maps = np.zeros((4, rows, cols, 3), np.int64)
x0, x1, y0, y1 = rx, rx + rw - 1, ry, ry + rh - 1
def walk(d, sx, sy):
    step = [(1, 0), (0, 1), (1, 1), (1, -1)][d]
    pts = []
    x, y = sx, sy
    while 0 <= x < cols and 0 <= y < rows:
        pts.append((x, y)); x += step[0]; y += step[1]
    return pts
lines = [[walk(0, 0, y) for y in range(y0, y1 + 1)], [walk(1, x, 0) for x in range(x0, x1 + 1)],
         [walk(2, max(d, 0), max(-d, 0)) for d in range(x0 - y1, x1 - y0 + 1)],
         [walk(3, max(0, t - (rows - 1)), t - max(0, t - (rows - 1))) for t in range(x0 + y0, x1 + y1 + 1)]]
for d in range(4):
    for pts in lines[d]:
        vals = [img[y, x, 1] for x, y in pts]; es = [edges[y, x] for x, y in pts]
        for (x, y), f in zip(pts, f1d(vals, es)):
            maps[d, y, x] = f
step = [(1, 0), (0, 1), (1, 1), (1, -1)]
cl = lambda x, y: (min(max(x, 0), cols - 1), min(max(y, 0), rows - 1))
vec, vec_scaled = [], []
for y in range(y0, y1 + 1):
    for x in range(x0, x1 + 1):
        b = [0] * 55; dist = []; where = []
        for d in range(4):
            m = maps[d]; ux, uy = step[d]
            p, n = int(m[y, x, 1]), int(m[y, x, 2])
            P1 = cl(x - p * ux, y - p * uy); N1 = cl(x + n * ux, y + n * uy)
            q = int(m[P1[1], P1[0], 1]); s_ = int(m[N1[1], N1[0], 2])
            P2 = cl(P1[0] - q * ux, P1[1] - q * uy); N2 = cl(N1[0] + s_ * ux, N1[1] + s_ * uy)
            b[12 * d:12 * d + 4] = [p, n, q, s_]
            where += [P1, N1, P2, N2]
        where.append((x, y))
        if fl:
            M = np.float32(0)
            for (px, py) in where:
                M = np.float32(M + grad[py, px, 2])
            M = np.float32(M / np.float32(17))
            k = max(1.0, float(M) / 25.0)
            enc = lambda g: min(max(int(np.rint(float(g) / k + 127.5)), 0), 255)
        else:
            enc = lambda g: int(g)
        for i, (px, py) in enumerate(where[:16]):
            o = 12 * (i // 4) + [4, 6, 8, 10][i % 4]
            b[o] = enc(grad[py, px, 0]); b[o + 1] = enc(grad[py, px, 1])
        b[48] = enc(grad[y, x, 0]); b[49] = enc(grad[y, x, 1])
        b[50] = min(max(int(np.rint(float(M))), 0), 255) if fl else 0
        B, G, R = [int(v) for v in img[y, x]]
        mm = (B + G + R + 1) // 3
        b[51] = mm; b[52:55] = [min(max(c - mm + 127, 0), 255) for c in (B, G, R)]
        vec.append(b)
        sc = list(b)
        for d in range(4):
            for i in range(4):
                sc[12 * d + i] = min(max(int(np.rint(b[12 * d + i] * 1.37)), 0), 255)
        vec_scaled.append(sc)
out('maps', maps[:, y0:y1 + 1, x0:x1 + 1].reshape(4 * rh, rw * 3))
out('vectors', vec)
out('scaled', vec_scaled)
)",
                                                                  {level.image, level.edges, level.gradients, settings});
            ASSERT_TRUE(ref.ok) << ref.error;
            // The maps inside roi.
            const cv::Mat* maps[4] = {&level.featuresHorizontal, &level.featuresVertical, &level.featuresDiagonal,
                                      &level.featuresAntiDiagonal};
            for (int d = 0; d < 4; ++d) {
                cv::Mat expected;
                // The script stacks the four maps vertically, 25 rows each, with the three
                // elements of a pixel side by side; reshaping to one channel gives the C++ map the
                // same form. The order of the pointers above must match the script's directions.
                ref["maps"].rowRange(d * roi.height, (d + 1) * roi.height).convertTo(expected, CV_8U);
                EXPECT_TRUE(same_bytes((*maps[d])(roi).clone().reshape(1, roi.height), expected)) << "direction " << d;
            }
            cv::Mat expected;
            ref["vectors"].convertTo(expected, CV_8U);
            EXPECT_TRUE(same_bytes(vectors, expected));
            // With float gradients the scaled vectors were not written, so there is nothing to
            // compare.
            if (!float_gradients) {
                ref["scaled"].convertTo(expected, CV_8U);
                EXPECT_TRUE(same_bytes(scaled, expected));
            }
            // The lines found edges at all.
            cv::Mat distances = vectors.colRange(0, 1).clone();
            // Byte 0 is the distance to the previous edge along the row. More than 250 of the 1000
            // pixels must have one, or the comparisons above would say little.
            EXPECT_GT(cv::countNonZero(distances != 255), roi.area() / 4);
        }
    }
}

TEST(EyeEdgeMirror, TableByteForByteAndTwiceTheIdentity)
{
    // The mirror rule as a table: new byte i = old byte from[i], complemented
    // where marked.
    const int from[55] = {1,  0,  3,  2,  6,  7,  4,  5,  10, 11, 8,  9,  12, 13, 14, 15, 16, 17, 18,
                          19, 20, 21, 22, 23, 37, 36, 39, 38, 42, 43, 40, 41, 46, 47, 44, 45, 25, 24,
                          27, 26, 30, 31, 28, 29, 34, 35, 32, 33, 48, 49, 50, 51, 52, 53, 54};
    // The marked bytes are the x gradients, whose sign turns under a left-right flip. Distances
    // and y gradients just move: previous and next swap along rows, columns keep their places, and
    // the two diagonal blocks trade places with their direction reversed, which is why byte 24
    // comes from 37 and not from 36.
    std::vector<int> inverted = {4, 6, 8, 10, 16, 18, 20, 22, 28, 42, 30, 40, 32, 46, 34, 44, 48};
    cv::Mat image(12, 12, CV_8UC3, cv::Scalar(90, 100, 110));
    EdgeFeatures::Parameters p;
    // The level count given here tells the object how many 55-byte blocks to rearrange; the bytes
    // under test are random and do not come from the flat picture.
    p.numLevels = 2;
    const EdgeFeatures ef(image, false, p);
    cv::RNG rng(5);
    for (int trial = 0; trial < 20; ++trial) {
        // Seven bytes follow the two level blocks, to show whether the call writes beyond 2 * 55 =
        // 110.
        uchar v[2 * 55 + 7], original[2 * 55 + 7];
        for (uchar& b : v)
            b = static_cast<uchar>(rng.uniform(0, 256));
        std::copy(v, v + sizeof v, original);
        ef.mirrorFeatures(v);
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < 55; ++i) {
                const bool inv = std::find(inverted.begin(), inverted.end(), i) != inverted.end();
                const uchar want = inv ? 255 - original[55 * l + from[i]] : original[55 * l + from[i]];
                ASSERT_EQ(v[55 * l + i], want) << "level " << l << " byte " << i;
            }
        for (int i = 110; i < 117; ++i)
            ASSERT_EQ(v[i], original[i]);  // behind the level bytes: untouched
        // Mirroring works in place and undoes itself: byte 4 takes the complement of 6 and byte 6
        // that of 4, and 255 - (255 - x) = x.
        ef.mirrorFeatures(v);
        for (size_t i = 0; i < sizeof v; ++i)
            ASSERT_EQ(v[i], original[i]);
    }
}

TEST(EyeEdgeMirror, AgreesWithTheMirroredEyes)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!eyes.empty(), "no astronaut.png (python3-skimage)");
    cv::Mat flipped;
    cv::flip(eyes, flipped, 1);
    for (bool float_gradients : {false, true}) {
        const EdgeFeatures::Parameters p = eyetest::eye_parameters(float_gradients);
        const cv::Rect roi(40, 20, 220, 110);
        // Column x lands on cols - 1 - x, so the rectangle's right end becomes its left. In a
        // picture 320 wide, columns 40 .. 259 turn into 60 .. 279, which starts at 320 - 40 - 220
        // = 60.
        const cv::Rect roi_flipped(eyes.cols - roi.x - roi.width, roi.y, roi.width, roi.height);
        const EdgeFeatures a(eyes, false, p, roi), b(flipped, false, p, roi_flipped);
        const int n = EdgeFeatures::kBytesPerLevel * p.numLevels;
        std::vector<uchar> va(n), vb(n);
        long long close = 0, exact = 0, unmirrored_close = 0, total = 0;
        for (int y = roi.y; y < roi.y + roi.height; y += 3)
            for (int x = roi.x; x < roi.x + roi.width; x += 3) {
                // The levels are written one behind another at 55 * l, the layout mirrorFeatures
                // rearranges.
                for (int l = 0; l < p.numLevels; ++l) {
                    if (float_gradients) {
                        EdgeFeatures::getFeatureVectorSingleLevelNormalized(a.levels[l], x, y, &va[55 * l]);
                        EdgeFeatures::getFeatureVectorSingleLevelNormalized(b.levels[l], eyes.cols - 1 - x, y,
                                                                            &vb[55 * l]);
                    } else {
                        EdgeFeatures::getFeatureVectorSingleLevelAbsolute(a.levels[l], x, y, &va[55 * l]);
                        EdgeFeatures::getFeatureVectorSingleLevelAbsolute(b.levels[l], eyes.cols - 1 - x, y,
                                                                          &vb[55 * l]);
                    }
                }
                // This count has to come before mirrorFeatures, which overwrites va.
                for (int i = 0; i < n; ++i)
                    unmirrored_close += std::abs(va[i] - vb[i]) <= 1;
                a.mirrorFeatures(va.data());
                for (int i = 0; i < n; ++i) {
                    // One step of difference is allowed because the complement does not hit the
                    // encoding of the negated gradient exactly: in the 8-bit form a gradient of 8
                    // is stored as 130 and complemented to 125, while -8 is stored as 126.
                    close += std::abs(va[i] - vb[i]) <= 1;
                    exact += va[i] == vb[i];
                    ++total;
                }
            }
        const double share = static_cast<double>(close) / total;
        std::printf("mirror (%s gradients): %.3f %% of the bytes within 1, %.3f %% equal; unmirrored %.1f %%\n",
                    float_gradients ? "float" : "8-bit", 100 * share, 100.0 * exact / total,
                    100.0 * unmirrored_close / total);
        EXPECT_GE(share, 0.90);
        // Without the mirror the vectors disagree: the comparison has teeth.
        EXPECT_LT(static_cast<double>(unmirrored_close) / total, 0.8);
    }
}

TEST(EyeEdgePyramid, LevelsZeroSigmasGreyPixelsAndRoi)
{
    cv::Mat image(40, 50, CV_8UC3);
    cv::RNG rng(9);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    // The noise is smoothed with a sigma of 2 and, thanks to the fixed seed, is the same picture
    // in each run.
    cv::GaussianBlur(image, image, cv::Size(0, 0), 2.0);
    // sigma0 = 0 and sigma1 = sigma0: no blur at all, no exception.
    EdgeFeatures::Parameters p;
    p.numLevels = 3;
    p.sigma0 = 0;
    p.sigma1 = 0;
    p.edgeThreshold = 5;
    // With both sigmas 0 no level may be blurred, the third included, so the three level images
    // must equal the input byte for byte.
    const EdgeFeatures flat(image, false, p);
    for (const auto& level : flat.levels)
        EXPECT_TRUE(same_bytes(level.image, image));
    p.sigma0 = 1.0;
    p.sigma1 = 1.0;
    const EdgeFeatures equal(image, false, p);
    cv::Mat level0;
    cv::GaussianBlur(image, level0, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_DEFAULT);
    EXPECT_TRUE(same_bytes(equal.levels[0].image, level0));
    // Level 1 needs no further blur when sigma1 equals sigma0, so it must repeat level 0.
    EXPECT_TRUE(same_bytes(equal.levels[1].image, level0));
    cv::Mat level2;
    // Variances of Gaussian blurs add up: level 0 has 1 and the further blur adds 3, giving 4 and
    // thus a total sigma of 2. The blur starts from the rounded level 0 image; blurring the input
    // directly with 2 could round differently.
    cv::GaussianBlur(level0, level2, cv::Size(0, 0), std::sqrt(3.0), std::sqrt(3.0), cv::BORDER_DEFAULT);
    EXPECT_TRUE(same_bytes(equal.levels[2].image, level2));

    // A grey pixel: byte 51 is its value, 52 .. 54 are 127.
    const cv::Mat grey(20, 20, CV_8UC1, cv::Scalar(77));
    // A one-channel source is accepted: the vector's mean is (3 * 77 + 1) / 3 = 77, and each
    // colour difference of 0 is stored as 127. Without an alpha plane in the source, alpha is 255
    // throughout.
    const EdgeFeatures g(grey, false, EdgeFeatures::Parameters());
    uchar v[55];
    EdgeFeatures::getFeatureVectorSingleLevelAbsolute(g.levels[0], 10, 10, v);
    EXPECT_EQ(v[51], 77);
    EXPECT_EQ(v[52], 127);
    EXPECT_EQ(v[53], 127);
    EXPECT_EQ(v[54], 127);
    EXPECT_EQ(cv::countNonZero(g.alpha != 255), 0);

    // roi of area 0: the whole image, the same as the explicit rectangle.
    p.sigma1 = 2.0;
    p.medianRadius = 1;
    // A width of 0 is enough to select the whole picture; the offset 3, 3 and the height 9 are
    // then disregarded.
    const EdgeFeatures whole(image, false, p, cv::Rect(3, 3, 0, 9));
    const EdgeFeatures explicit_roi(image, false, p, cv::Rect(0, 0, 50, 40));
    for (int l = 0; l < 3; ++l) {
        EXPECT_TRUE(same_bytes(whole.levels[l].featuresHorizontal, explicit_roi.levels[l].featuresHorizontal));
        EXPECT_TRUE(same_bytes(whole.levels[l].featuresAntiDiagonal, explicit_roi.levels[l].featuresAntiDiagonal));
    }
    // The alpha plane of a 4-channel source.
    cv::Mat bgra(10, 10, CV_8UC4, cv::Scalar(1, 2, 3, 60));
    EXPECT_EQ(EdgeFeatures(bgra, false, EdgeFeatures::Parameters()).alpha.at<uchar>(4, 4), 60);

    // Preconditions.
    EdgeFeatures::Parameters bad;
    // In the parameter cases bad is reset to the defaults before the next fault is set, so each
    // exception comes from a single condition.
    bad.numLevels = 0;
    EXPECT_THROW(EdgeFeatures(image, false, bad), cv::Exception);
    bad = EdgeFeatures::Parameters();
    // Going from sigma 2 down to 1 would need an added variance of 1 - 4 = -3, which no blur can
    // supply.
    bad.sigma0 = 2;
    bad.sigma1 = 1;
    EXPECT_THROW(EdgeFeatures(image, false, bad), cv::Exception);
    bad = EdgeFeatures::Parameters();
    bad.medianRadius = -1;
    EXPECT_THROW(EdgeFeatures(image, false, bad), cv::Exception);
    // The picture is 50 wide and the rectangle ends at 40 + 20 = 60; a roi that sticks out is
    // refused, not clipped.
    EXPECT_THROW(EdgeFeatures(image, false, EdgeFeatures::Parameters(), cv::Rect(40, 0, 20, 5)), cv::Exception);
    EXPECT_THROW(EdgeFeatures(cv::Mat(10, 10, CV_16UC3), false, EdgeFeatures::Parameters()), cv::Exception);
    // One row has no vertical neighbour to form corner differences with, so the smallest picture
    // needs more than that.
    EXPECT_THROW(EdgeFeatures(cv::Mat(1, 10, CV_8UC3), false, EdgeFeatures::Parameters()), cv::Exception);
}

TEST(EyeEdgePyramid, MedianOfTheMapsInsideRoiEqualsCvMedianBlur)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!eyes.empty(), "no astronaut.png (python3-skimage)");
    const cv::Rect roi(30, 20, 150, 90);
    for (int radius : {1, 2}) {
        EdgeFeatures::Parameters p = eyetest::eye_parameters(false);
        // The unfiltered maps are built first with radius 0; the same parameters then differ in
        // the radius alone, so the median is the only thing that separates the two objects.
        p.medianRadius = 0;
        const EdgeFeatures plain(eyes, false, p, roi);
        p.medianRadius = radius;
        const EdgeFeatures filtered(eyes, false, p, roi);
        for (int l = 0; l < p.numLevels; ++l) {
            const cv::Mat* a[4] = {&plain.levels[l].featuresHorizontal, &plain.levels[l].featuresVertical,
                                   &plain.levels[l].featuresDiagonal, &plain.levels[l].featuresAntiDiagonal};
            const cv::Mat* b[4] = {&filtered.levels[l].featuresHorizontal, &filtered.levels[l].featuresVertical,
                                   &filtered.levels[l].featuresDiagonal, &filtered.levels[l].featuresAntiDiagonal};
            for (int d = 0; d < 4; ++d) {
                cv::Mat expected;
                // A radius r means a window of 2r + 1, here 3 and 5. The clone cuts the map at
                // roi, so the reference filter replicates roi's own border and sees nothing
                // outside it, and the filtered maps have to do the same.
                cv::medianBlur((*a[d])(roi).clone(), expected, 2 * radius + 1);
                EXPECT_TRUE(same_bytes((*b[d])(roi).clone(), expected)) << radius << " " << l << " " << d;
                // The filter must also change something in each map, otherwise an ignored radius
                // could go unnoticed.
                EXPECT_FALSE(same_bytes((*b[d])(roi).clone(), (*a[d])(roi).clone()));
            }
        }
    }
}

TEST(EyeEdgePyramid, SameBytesOnOneThreadAndAllCores)
{
    cv::Mat eyes = eyetest::astronaut_eyes();
    // This test compares the code with itself, so noise serves as well when the astronaut picture
    // is absent.
    if (eyes.empty()) {
        eyes.create(150, 300, CV_8UC3);
        cv::randu(eyes, 0, 256);
    }
    cv::Mat large;
    cv::resize(eyes, large, cv::Size(), 3, 3, cv::INTER_LINEAR);
    for (bool float_gradients : {false, true}) {
        const EdgeFeatures::Parameters p = eyetest::eye_parameters(float_gradients);
        // The thread count is saved first and restored right after the single-threaded build.
        // Otherwise the second object would run on one thread too, and so would the tests that
        // follow in this process.
        const int before = omp_get_max_threads();
        omp_set_num_threads(1);
        const EdgeFeatures one(large, false, p);
        omp_set_num_threads(before);
        const EdgeFeatures all(large, false, p);
        // Each stage's planes are compared separately, so the first one that differs points to the
        // stage whose result depends on how the work is split.
        for (int l = 0; l < p.numLevels; ++l) {
            const auto& a = one.levels[l];
            const auto& b = all.levels[l];
            EXPECT_TRUE(same_bytes(a.image, b.image));
            EXPECT_TRUE(same_bytes(a.gradients, b.gradients));
            EXPECT_TRUE(same_bytes(a.edges, b.edges));
            EXPECT_TRUE(same_bytes(a.featuresHorizontal, b.featuresHorizontal));
            EXPECT_TRUE(same_bytes(a.featuresVertical, b.featuresVertical));
            EXPECT_TRUE(same_bytes(a.featuresDiagonal, b.featuresDiagonal));
            EXPECT_TRUE(same_bytes(a.featuresAntiDiagonal, b.featuresAntiDiagonal));
        }
    }
}
