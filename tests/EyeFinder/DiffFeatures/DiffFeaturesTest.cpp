// The difference features: disc sizes and pair counts, the border and the
// stack, uniform pictures, the mirror identity, indices past the feature
// space, the preconditions, the contrast-stretched colour picture and grey
// level against the support layer's stretch and grey conversion, and the planes, the offset order and single
// features against a numpy / cv2 recomputation (cv2.GaussianBlur with
// replicated borders on each level, numpy edge padding, a Python
// enumeration of the disc and its pairs, numpy gathers).
#include "EyeFinder/DiffFeatures/DiffFeatures.h"

#include "EyeFinder/Support/Utils.h"
#include "EyeFinder/Trees/ParametersAll.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

using namespace IrisDetector;

namespace {

DiffFeatures::Parameters parameters(int windowRad, int numLevels, int step, double blur0, double blur1)
{
    DiffFeatures::Parameters p;
    p.blueWeight = 0.2;
    p.redWeight = 0.5;
    p.firstLevelBlur = blur0;
    p.secondLevelBlur = blur1;
    p.firstLevelStep = step;
    p.windowRad = windowRad;
    p.numLevels = numLevels;
    return p;
}

// The upper bound of the uniform fill is exclusive, so 256 gives bytes from 0 to 255. The seed
// fixes the pixels, so a failing case can be repeated exactly.
cv::Mat noise(const cv::Size& size, int type, uint64 seed)
{
    cv::Mat m(size, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

}  // namespace

// Compares the sizes the constructor derives with numbers worked out by hand. A disc holds the
// points with dx * dx + dy * dy <= rad * (rad + 1), and n points give n * (n - 1) / 2 unordered
// pairs per level. At radius 2 the limit is 6: (2, 1) with 5 is in, (2, 2) with 8 is out.
TEST(DiffFeatures, DiscSizesBorderAndStack)
{
    struct Case {
        int windowRad, numLevels, step;
        double blur1;
        // The border is the farthest reach of the disc at the widest spacing, windowRad * step *
        // 2^(numLevels - 1): 2 * 2 * 8 = 32 in the first case, 1 * 3 * 4 = 12 in the third.
        // levelsStacked equals numLevels with a second blur and is 1 without it.
        int pairsPerLevel, border, levelsStacked;
    };
    const std::vector<Case> cases = {
        // 21 points (the corners (+-2, +-2) left out), 210 pairs.
        {2, 4, 2, 1.8, 210, 32, 4},
        // All 9 points of the 3 x 3 square, 36 pairs.
        {1, 1, 1, 0.0, 36, 1, 1},
        {1, 3, 3, 1.0, 36, 12, 3},
        // One point, no pairs.
        {0, 2, 1, 1.0, 0, 0, 2},
        // No second blur: one level sampled at spacings 1, 2, 4.
        {2, 3, 1, 0.0, 210, 8, 1},
    };
    // Width and height differ, so an exchange of rows and columns would change the sizes expected
    // below.
    const cv::Mat img = noise(cv::Size(37, 23), CV_8UC3, 1);
    for (const Case& c : cases) {
        const DiffFeatures d(img, false, parameters(c.windowRad, c.numLevels, c.step, 0.0, c.blur1), cv::Rect(),
                             cv::Mat());
        EXPECT_EQ(d.numPairFeatures(), c.pairsPerLevel * c.numLevels) << c.windowRad << " " << c.numLevels;
        EXPECT_EQ(d.border, c.border);
        // Each stacked level brings its own border above and below: 4 * (23 + 2 * 32) = 348 rows
        // in the first case. The levels lie under one another, so the side borders count once.
        EXPECT_EQ(d.pyramidDiff.rows, c.levelsStacked * (23 + 2 * c.border));
        EXPECT_EQ(d.pyramidDiff.cols, 37 + 2 * c.border);
        // The origin is the offset of pixel (0, 0) of the first level: border rows down, then
        // border columns in. The first case is 37 + 64 = 101 wide, so with a row step of 101 bytes
        // it is 32 * 101 + 32 = 3264.
        EXPECT_EQ(d.origin, c.border * static_cast<int>(d.pyramidDiff.step[0]) + c.border);
        // The empty auxiliary picture switches the value features off, and no plane is built for
        // them.
        EXPECT_EQ(d.numValueFeatures(), 0);
        EXPECT_TRUE(d.pyramidValue.empty());
    }
    // The built-in orientation settings: 840 pair features, border 32.
    const DiffFeatures::Parameters& o = defaultParameters.orientation.diffFeatures;
    const DiffFeatures d(img, false, o, cv::Rect(), cv::Mat());
    EXPECT_EQ(d.numPairFeatures(), 840);
    EXPECT_EQ(d.border, 32);
    EXPECT_EQ(d.pyramidDiff.rows, 4 * (23 + 64));
    // With an auxiliary plane: 21 values per level.
    const DiffFeatures a(img, false, o, cv::Rect(), noise(img.size(), CV_8UC1, 2));
    // A value feature reads one disc point instead of a pair, so the count follows the points: 21
    // * 4 levels = 84.
    EXPECT_EQ(a.numValueFeatures(), 84);
    EXPECT_EQ(a.pyramidValue.size(), a.pyramidDiff.size());
}

// Walks the whole index layout on pictures where each answer is known. With P pair and V value
// features, indices run 0 to P - 1 for pairs, then V values, three colour channels minus grey, the
// grey level, and last the caller's extra bytes. Differences are shifted by 127, so equal pixels
// read 127.
TEST(DiffFeatures, UniformPicturesAndIndicesPastTheSpace)
{
    const std::vector<unsigned char> extra{9, 250};
    struct Case {
        const char* what;
        cv::Mat image;
        bool aux;
    };
    // The three equal channels must come back as grey 83, which needs colour weights that sum to
    // 1. The 17 in the second channel of the last case is alpha and must not reach the grey level.
    const std::vector<Case> cases = {
        {"grey", cv::Mat(30, 41, CV_8UC1, cv::Scalar(83)), false},
        {"grey colour", cv::Mat(30, 41, CV_8UC3, cv::Scalar(83, 83, 83)), true},
        {"grey with alpha", cv::Mat(30, 41, CV_8UC2, cv::Scalar(83, 17)), false},
    };
    for (const Case& c : cases) {
        const cv::Mat aux = c.aux ? cv::Mat(30, 41, CV_8UC1, cv::Scalar(201)) : cv::Mat();
        const DiffFeatures d(c.image, false, defaultParameters.orientation.diffFeatures, cv::Rect(), aux);
        const int P = d.numPairFeatures(), V = d.numValueFeatures();
        // The first two points are opposite corners of the 41 x 30 picture, where the disc reaches
        // into the border. They read 127 just if the border repeats the edge pixels.
        for (const cv::Point p : {cv::Point(0, 0), cv::Point(40, 29), cv::Point(17, 11)})
            for (int variant = 0; variant < 2; ++variant) {
                // Steps through 120 of the 840 pair features; a stride of 7 touches each of the
                // four levels of 210.
                for (int f = 0; f < P; f += 7)
                    ASSERT_EQ(d.featureValue(p.x, p.y, f, variant, extra), 127) << c.what << " " << f;
                // V is 0 without an auxiliary plane, so this loop then runs no iteration and the
                // later groups start directly at P.
                for (int f = P; f < P + V; ++f)
                    ASSERT_EQ(d.featureValue(p.x, p.y, f, variant, extra), 201) << c.what << " " << f;
                // Each channel minus the grey level at the pixel itself: 83 - 83 + 127 = 127.
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(d.featureValue(p.x, p.y, P + V + k, variant, extra), 127) << c.what << " " << k;
                EXPECT_EQ(d.featureValue(p.x, p.y, P + V + 3, variant, extra), 83) << c.what;
                EXPECT_EQ(d.featureValue(p.x, p.y, P + V + 4, variant, extra), 9) << c.what;
                EXPECT_EQ(d.featureValue(p.x, p.y, P + V + 5, variant, extra), 250) << c.what;
                // Past the extra bytes (and anything a 16-bit tree may name): 0.
                for (const int f : {P + V + 6, P + V + 7, 65534})
                    EXPECT_EQ(d.featureValue(p.x, p.y, f, variant, extra), 0) << c.what << " " << f;
                // The index that gave 9 above reads 0 once the extra vector is empty: the end of
                // the feature space depends on the vector passed with the call, not on the object.
                EXPECT_EQ(d.featureValue(p.x, p.y, P + V + 4, variant, {}), 0) << c.what;
            }
        // Pixels outside the picture and negative indices read 0 too.
        EXPECT_EQ(d.featureValue(-1, 0, P + V + 3, 0, extra), 0);
        // x = 41 and y = 30 are the first positions outside. The padded plane has pixels there
        // that repeat the edge's 83, so the limit has to be the picture's size and not the
        // plane's.
        EXPECT_EQ(d.featureValue(41, 0, P + V + 3, 0, extra), 0);
        EXPECT_EQ(d.featureValue(0, 30, P + V + 3, 0, extra), 0);
        EXPECT_EQ(d.featureValue(3, 3, -1, 0, extra), 0);
    }
}

// Variant 1 negates the horizontal offset of each disc point. Reading it at the mirrored pixel of
// the flipped picture must therefore give what variant 0 gives on the original. The auxiliary
// plane is flipped as well, since the value features read it.
TEST(DiffFeatures, MirroredVariantOnTheMirrorImage)
{
    const cv::Mat img = noise(cv::Size(45, 28), CV_8UC3, 3);
    cv::Mat flipped, aux = noise(img.size(), CV_8UC1, 4), aux_flipped;
    cv::flip(img, flipped, 1);
    cv::flip(aux, aux_flipped, 1);
    DiffFeatures::Parameters p = defaultParameters.orientation.diffFeatures;
    // With both clips at 0 the identity is tested on the blur, the grey conversion and the offsets
    // alone.
    p.clipBlack = p.clipWhite = 0;
    const DiffFeatures a(img, true, p, cv::Rect(), aux), b(flipped, true, p, cv::Rect(), aux_flipped);
    // The 4 covers the three colour differences and the grey level. Extra bytes are left out
    // because the calls below pass an empty vector.
    const int n = a.numPairFeatures() + a.numValueFeatures() + 4;
    cv::RNG rng(7);
    for (int t = 0; t < 3000; ++t) {
        // The upper bounds are exclusive: x stays within 0 to 44, so 44 - x is its mirrored column
        // and stays inside too.
        const int x = rng.uniform(0, 45), y = rng.uniform(0, 28), f = rng.uniform(0, n);
        ASSERT_EQ(b.featureValue(44 - x, y, f, 1, {}), a.featureValue(x, y, f, 0, {})) << x << " " << y << " " << f;
        // The opposite direction: the plain variant on the flipped picture equals the mirrored one
        // on the original.
        ASSERT_EQ(b.featureValue(44 - x, y, f, 0, {}), a.featureValue(x, y, f, 1, {})) << x << " " << y << " " << f;
    }
}

TEST(DiffFeatures, Preconditions)
{
    const cv::Mat img = noise(cv::Size(20, 20), CV_8UC3, 5);
    // Each of the first four cases copies this set and spoils one field, so the exception can be
    // traced to that field.
    const DiffFeatures::Parameters good = parameters(2, 2, 1, 0.5, 1.0);
    struct Case {
        const char* what;
        DiffFeatures::Parameters p;
    };
    std::vector<Case> cases;
    DiffFeatures::Parameters p = good;
    p.firstLevelBlur = -1;
    cases.push_back({"negative first blur", p});
    p = good;
    p.numLevels = 0;
    cases.push_back({"no levels", p});
    p = good;
    // Levels are blurred from one another by the root of the difference of squares. Going from 0.5
    // to 0.2 would need the root of 0.04 - 0.25, which is negative.
    p.secondLevelBlur = 0.2;
    cases.push_back({"second blur below the first", p});
    p = good;
    p.windowRad = -1;
    cases.push_back({"negative radius", p});
    // Radius 0 leaves the centre point alone, and a single level offers nothing to pair it with.
    p = parameters(0, 1, 1, 0, 0);
    cases.push_back({"one point at one level", p});
    // Without a second blur both levels read the same plane, so a lone centre point would give the
    // same pixel twice. The first test accepts radius 0 with two blurred levels, so having no
    // pairs is not by itself the reason to refuse.
    p = parameters(0, 2, 1, 0, 0);
    cases.push_back({"one point at one unblurred level", p});
    for (const Case& c : cases)
        EXPECT_THROW(DiffFeatures(img, false, c.p, cv::Rect(), cv::Mat()), cv::Exception) << c.what;
    EXPECT_THROW(DiffFeatures(cv::Mat(), false, good, cv::Rect(), cv::Mat()), cv::Exception);
    EXPECT_THROW(DiffFeatures(cv::Mat(5, 5, CV_16UC1, cv::Scalar(0)), false, good, cv::Rect(), cv::Mat()),
                 cv::Exception);
    EXPECT_THROW(DiffFeatures(img, false, good, cv::Rect(), cv::Mat(20, 20, CV_8UC3, cv::Scalar(0))), cv::Exception);
    // The auxiliary plane must match the picture's size; here it is one row short, while the line
    // above gives it three channels.
    EXPECT_THROW(DiffFeatures(img, false, good, cv::Rect(), cv::Mat(19, 20, CV_8UC1, cv::Scalar(0))), cv::Exception);
    // extrapolateBorder needs an interior.
    cv::Mat block(8, 9, CV_8UC1, cv::Scalar(0));
    // A border of 4 on each side uses up all 8 rows and leaves no interior to extrapolate from. A
    // border of 3 leaves 2 x 3 pixels.
    EXPECT_THROW(extrapolateBorder(block, 4), cv::Exception);
    EXPECT_NO_THROW(extrapolateBorder(block, 3));
}

// Recomputes planes, offsets and feature values in Python and asks for exact equality. The planes
// come first: if the stack or the offsets differ, the feature mismatches that follow have their
// cause there.
TEST(DiffFeatures, AgainstNumpyAndCv2)
{
    struct Case {
        const char* what;
        int type;
        bool isRGB;
        DiffFeatures::Parameters p;
    };
    DiffFeatures::Parameters built_in = defaultParameters.orientation.diffFeatures;
    built_in.clipBlack = built_in.clipWhite = 0;  // the stretch has its own reference test
    const std::vector<Case> cases = {
        {"built-in settings, colour", CV_8UC3, false, built_in},
        {"R, G, B order, three levels of step 3", CV_8UC3, true, parameters(1, 3, 3, 0.7, 1.3)},
        {"grey, no first blur", CV_8UC1, false, parameters(2, 2, 1, 0.0, 2.5)},
        {"one unblurred level sampled at 1, 2, 4", CV_8UC3, false, parameters(2, 3, 1, 0.0, 0.0)},
    };
    const std::vector<unsigned char> extra{7, 200};
    for (const Case& c : cases) {
        const cv::Mat img = noise(cv::Size(40, 30), c.type, 11);
        const cv::Mat aux = noise(img.size(), CV_8UC1, 12);
        const DiffFeatures d(img, c.isRGB, c.p, cv::Rect(), aux);
        // The 4 stands for the colour differences and the grey level, the 3 for the two extra
        // bytes and one index beyond them, so the queries also draw the case that reads 0.
        const int n = d.numPairFeatures() + d.numValueFeatures() + 4 + 3;
        cv::Mat queries(400, 4, CV_32SC1);
        cv::RNG rng(13);
        for (int i = 0; i < queries.rows; ++i) {
            queries.at<int>(i, 0) = rng.uniform(0, 40);
            queries.at<int>(i, 1) = rng.uniform(0, 30);
            queries.at<int>(i, 2) = rng.uniform(0, n);
            queries.at<int>(i, 3) = rng.uniform(0, 2);
        }
        // Everything travels as one row of doubles. The order is a contract with the unpacking at
        // the top of the script: a value inserted here shifts every later s[i].
        const cv::Mat settings = (cv::Mat_<double>(1, 9) << c.p.blueWeight, c.p.redWeight, c.p.firstLevelBlur,
                                  c.p.secondLevelBlur, c.p.firstLevelStep, c.p.windowRad, c.p.numLevels,
                                  c.isRGB ? 1 : 0, static_cast<double>(d.pyramidDiff.step[0]));
        // Each level is blurred from the one before by the sigma still missing. With blurs 0.7 and
        // 1.3, level 1 adds sqrt(1.69 - 0.49) = 1.095 and level 2, at sigma 2.6, adds sqrt(6.76 -
        // 1.69) = 2.252. The disc is listed by rows, then columns, and each point is paired with
        // the later ones; this order fixes the feature numbers. The planes are widened to int64
        // before subtraction, because unsigned bytes would wrap.
        const eyetest::PythonResult ref = eyetest::run_python(R"(
import cv2
img, aux, s, q = A[0], A[1], A[2].ravel(), A[3]
bw, rw, b0, b1 = s[0], s[1], s[2], s[3]
step, rad, L, rgb, stride = int(s[4]), int(s[5]), int(s[6]), int(s[7]), int(s[8])
if img.ndim == 2:
    col = np.stack([img] * 3, axis=2)
else:
    col = img[:, :, ::-1].copy() if rgb else img.copy()
def blur(x, sigma):
    return cv2.GaussianBlur(x, (0, 0), sigma, sigmaY=sigma, borderType=cv2.BORDER_REPLICATE)
if b0 > 0:
    col = blur(col, b0)
c = col.astype(np.float64)
grey = np.clip(np.rint((c[:, :, 0] * bw + c[:, :, 1] * ((1 - bw) - rw)) + c[:, :, 2] * rw), 0, 255).astype(np.uint8)
border = rad * step * 2 ** (L - 1)
nl = L if b1 > 0 else 1
levels, vlevels = [grey], [blur(aux, b0) if b0 > 0 else aux]
prev = b0
for i in range(1, nl):
    sigma = 2 ** (i - 1) * b1
    k = np.sqrt(sigma * sigma - prev * prev)
    levels.append(blur(levels[-1], k))
    vlevels.append(blur(vlevels[-1], k))
    prev = sigma
stack = np.vstack([np.pad(l, border, mode='edge') for l in levels])
vstack = np.vstack([np.pad(l, border, mode='edge') for l in vlevels])
out('stack', stack)
out('vstack', vstack)
out('colour', col)
disc = [(dx, dy) for dy in range(-rad, rad + 1) for dx in range(-rad, rad + 1) if dx * dx + dy * dy <= rad * (rad + 1)]
H, W = stack.shape
level_stride = (H // nl) * W
pairs, values = [], []
for m in range(L):
    sm = step * 2 ** m
    b = m * level_stride if b1 > 0 else 0
    for i, (dx, dy) in enumerate(disc):
        values.append((b + sm * (dy * W + dx), b + sm * (dy * W - dx)))
        for (ex, ey) in disc[i + 1:]:
            pairs.append((b + sm * (dy * W + dx), b + sm * (ey * W + ex), b + sm * (dy * W - dx), b + sm * (ey * W - ex)))
out('pairs', np.array(pairs, dtype=np.float64).reshape(-1, 4))
flat, vflat = stack.ravel().astype(np.int64), vstack.ravel().astype(np.int64)
extra = [7, 200]
res = []
for x, y, f, v in q:
    p = border * W + border + x + y * W
    if f < len(pairs):
        a = pairs[f]
        res.append(min(255, max(0, flat[p + a[2 * v]] - flat[p + a[2 * v + 1]] + 127)))
        continue
    f -= len(pairs)
    if f < len(values):
        res.append(vflat[p + values[f][v]])
        continue
    f -= len(values)
    g = flat[p]
    if f < 3:
        res.append(min(255, max(0, int(col[y, x, f]) - g + 127)))
    elif f == 3:
        res.append(g)
    elif f - 4 < len(extra):
        res.append(extra[f - 4])
    else:
        res.append(0)
out('features', np.array(res, dtype=np.float64))
)",
                                                              {img, aux, settings, queries});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat stack, vstack, colour;
        // cv::norm needs both operands in one type, and the planes held bytes in the script, so
        // the conversion loses nothing.
        ref["stack"].convertTo(stack, CV_8U);
        ref["vstack"].convertTo(vstack, CV_8U);
        ref["colour"].convertTo(colour, CV_8U);
        ASSERT_EQ(stack.size(), d.pyramidDiff.size()) << c.what;
        EXPECT_EQ(cv::norm(stack, d.pyramidDiff, cv::NORM_INF), 0) << c.what;
        EXPECT_EQ(cv::norm(vstack, d.pyramidValue, cv::NORM_INF), 0) << c.what;
        // The colour picture has no border. reshape(3, 30) lays the returned values out as 30 rows
        // of three-channel pixels, as colorImage has them.
        EXPECT_EQ(cv::norm(colour.reshape(3, 30), d.colorImage, cv::NORM_INF), 0) << c.what;
        // The offsets (the reference's stride is the padded width).
        ASSERT_EQ(static_cast<int>(d.pyramidDiff.step[0]), d.pyramidDiff.cols);
        const cv::Mat& pairs = ref["pairs"];
        ASSERT_EQ(pairs.rows, d.numPairFeatures()) << c.what;
        bool same = true;
        // Feature i owns two entries, the plain pair at 2 * i and the mirrored one at 2 * i + 1.
        // With radius 1, step 3 and padded width 40 + 24 = 64, the first pair joins (-1, -1) and
        // (0, -1): offsets -195 and -192, mirrored -189 and -192.
        for (int i = 0; i < pairs.rows && same; ++i)
            same = d.diffPairs[2 * i].first == pairs.at<double>(i, 0) &&
                   d.diffPairs[2 * i].second == pairs.at<double>(i, 1) &&
                   d.diffPairs[2 * i + 1].first == pairs.at<double>(i, 2) &&
                   d.diffPairs[2 * i + 1].second == pairs.at<double>(i, 3);
        EXPECT_TRUE(same) << c.what;
        const cv::Mat& features = ref["features"];
        ASSERT_EQ(features.total(), static_cast<std::size_t>(queries.rows));
        for (int i = 0; i < queries.rows; ++i) {
            const int* q = queries.ptr<int>(i);
            ASSERT_EQ(d.featureValue(q[0], q[1], q[2], q[3], extra), features.at<double>(i))
                << c.what << " pixel " << q[0] << " " << q[1] << " feature " << q[2] << " variant " << q[3];
        }
    }
}

// The constructor's picture (the contrast stretch, then its own grey level)
// gives the bytes of normalizeImage (with contrast weighting) followed by
// convertToGrayscale, on pictures and rectangles of every shape the stretch
// treats apart: rows of blocks shorter
// and longer than a vector, odd widths, rectangles at the picture's edges,
// one pixel wide or high (no block), flat (no weight), negative and
// one-sided clips, every channel count, and a photograph; grey values
// clamped at both ends.
TEST(DiffFeatures, StretchedPictureAsTheSupportStretch)
{
    struct Case {
        const char* what;
        cv::Mat image;
        bool isRGB;
        cv::Rect roi;
        // The clips go unchanged to both the constructor and normalizeImage; an empty roi selects
        // the whole picture.
        double black, white;
    };
    // Blocks inside this one-colour rectangle have no contrast and add no weight to the histogram.
    // The comparison still covers the noise around it.
    cv::Mat flat = noise(cv::Size(37, 23), CV_8UC3, 21);
    flat(cv::Rect(4, 5, 20, 12)).setTo(cv::Scalar(90, 140, 20));
    cv::Mat photo = eyetest::astronaut();
    if (photo.empty()) {
        photo = noise(cv::Size(512, 512), CV_8UC3, 22);
        cv::GaussianBlur(photo, photo, cv::Size(0, 0), 3.0);
    }
    const std::vector<Case> cases = {
        {"noise, whole", noise(cv::Size(40, 30), CV_8UC3, 23), false, cv::Rect(), 0.05, 0.1},
        {"noise, R, G, B order", noise(cv::Size(40, 30), CV_8UC3, 24), true, cv::Rect(), 0.02, 0.3},
        {"odd width, inner rectangle", noise(cv::Size(61, 17), CV_8UC3, 25), false, cv::Rect(3, 2, 51, 13), 0.1,
         0.05},
        {"rectangle at the right and bottom edges", noise(cv::Size(33, 19), CV_8UC3, 26), false,
         cv::Rect(14, 6, 19, 13), 0.2, 0.2},
        {"two by two", noise(cv::Size(2, 2), CV_8UC3, 27), false, cv::Rect(), 0.1, 0.1},
        {"two blocks in a row", noise(cv::Size(3, 9), CV_8UC3, 28), false, cv::Rect(), 0.1, 0.1},
        {"one pixel wide", noise(cv::Size(30, 20), CV_8UC3, 29), false, cv::Rect(7, 2, 1, 15), 0.1, 0.1},
        {"one pixel high", noise(cv::Size(30, 20), CV_8UC3, 30), false, cv::Rect(2, 7, 25, 1), 0.1, 0.1},
        {"flat rectangle", flat, false, cv::Rect(4, 5, 20, 12), 0.1, 0.1},
        {"negative black clip", noise(cv::Size(25, 25), CV_8UC3, 31), false, cv::Rect(), -0.2, 0.1},
        {"white clip only", noise(cv::Size(25, 25), CV_8UC3, 32), false, cv::Rect(), 0.0, 0.25},
        {"grey", noise(cv::Size(29, 21), CV_8UC1, 33), false, cv::Rect(), 0.1, 0.1},
        {"grey and alpha", noise(cv::Size(29, 21), CV_8UC2, 34), false, cv::Rect(), 0.1, 0.1},
        {"colour and alpha, R, G, B order", noise(cv::Size(29, 21), CV_8UC4, 35), true, cv::Rect(1, 1, 27, 19),
         0.1, 0.1},
        {"photograph", photo, false, cv::Rect(), 0.018, 0.027},
        {"photograph, built-in blur", photo(cv::Rect(150, 80, 300, 150)), false, cv::Rect(), 0.018, 0.027},
    };
    // The built-in weights, and weights that take the grey value past both
    // ends of the byte range.
    const std::vector<std::pair<double, double>> weights = {{0.01, 0.96}, {0.9, 0.7}};
    // The second weights leave 1 - 0.9 - 0.7 = -0.6 for green. Full blue and red without green
    // give 408, clamped to 255; pure green gives -153, clamped to 0.
    for (const Case& c : cases)
        for (const std::pair<double, double>& w : weights) {
            // The first blur is off, so level 0 is the grey level of the stretched picture itself.
            // The second blur touches level 1 and is not compared here.
            DiffFeatures::Parameters p = parameters(1, 2, 1, 0.0, 1.5);
            p.blueWeight = w.first;
            p.redWeight = w.second;
            p.clipBlack = c.black;
            p.clipWhite = c.white;
            // The case's name selects the blur: the last case is the one containing "blur", so
            // renaming cases can change what is tested.
            if (std::string(c.what).find("blur") != std::string::npos)
                p.firstLevelBlur = 0.86;
            const DiffFeatures d(c.image, c.isRGB, p, c.roi, cv::Mat());
            cv::Mat colour, grey;
            // The expected picture is built in the constructor's order: channels, stretch, first
            // blur, grey. Another order would round at other places and change bytes.
            convertToBGRAlpha(c.image, c.isRGB, colour, nullptr, false);
            normalizeImage(colour, c.roi, true, c.black, c.white);
            // An empty kernel size makes GaussianBlur derive it from sigma, which is impossible at
            // 0, so the call is skipped.
            if (p.firstLevelBlur > 0)
                cv::GaussianBlur(colour, colour, cv::Size(0, 0), p.firstLevelBlur, p.firstLevelBlur,
                                 cv::BORDER_REPLICATE);
            convertToGrayscale(colour, grey, p.blueWeight, p.redWeight, true);
            ASSERT_EQ(d.colorImage.size(), colour.size()) << c.what;
            EXPECT_EQ(cv::norm(d.colorImage, colour, cv::NORM_INF), 0) << c.what;
            // Cuts level 0 out of the top of the stack, past its border: radius 1, step 1 and two
            // levels give a border of 2.
            const cv::Mat level0 = d.pyramidDiff(cv::Rect(d.border, d.border, grey.cols, grey.rows));
            EXPECT_EQ(cv::norm(level0, grey, cv::NORM_INF), 0)
                << c.what << " weights " << w.first << " " << w.second;
        }
}
