// Cross-correlation region descriptors: features against OpenCV's
// normalised template matching (TM_CCOEFF_NORMED) on scikit-image's lfw
// crops and OpenCV's messi5.jpg, the side files against bytes packed with
// Python's struct from the same crops, the save, load, byte conversion and
// mirror relations, and the refusals of bad files and unfit regions.
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorr.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrUChar.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// The first n crops of lfw_subset.npy as 25 x 25 regions of 0 ... 255.
std::vector<VArray> lfw_crops(unsigned int n)
{
    // The result stays empty when numpy or the sample file is missing or the script fails. Callers
    // test just for emptiness, so each of these causes looks the same to them.
    std::vector<VArray> out;
    const std::string lfw = visiontest::skimage_sample("lfw_subset.npy");
    if (!arraytest::have_numpy() || lfw.empty())
        return out;
    // The script prints one row with the height and width of a crop, then one flattened row per
    // crop, so n = 30 must give 31 rows. A sample with fewer than n crops yields a shorter slice
    // and fails the row count check below.
    const arraytest::NumpyResult r = arraytest::numpy_run("F = np.load('" + lfw + "')[:" + std::to_string(n)
                                                          + "] * 255.0\nout([F.shape[1], F.shape[2]])\nfor f in F: out(f)\n");
    if (!r.ok || r.rows.size() != n + 1)
        return out;
    // Row 0 holds the shape, height first, and this is also the argument order of VArray. Crop i
    // is therefore found in row i + 1.
    const unsigned int rows = static_cast<unsigned int>(r.rows[0][0]), cols = static_cast<unsigned int>(r.rows[0][1]);
    for (unsigned int i = 0; i < n; ++i)
        out.emplace_back(r.rows[i + 1].data(), rows, cols);
    return out;
}

// Copies the w x h window with top left pixel (x0, y0) into single precision, a depth that
// cv::matchTemplate accepts. The window is not checked against the array, so callers must pass one
// that lies inside it. The array is addressed row first, hence y before x.
cv::Mat to_mat32(const VArray& a, int x0, int y0, int w, int h)
{
    cv::Mat m(h, w, CV_32F);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            m.at<float>(j, i) = static_cast<float>(*a.inq_data_ptr(static_cast<unsigned int>(y0 + j), static_cast<unsigned int>(x0 + i)));
    return m;
}

// OpenCV's best normalised correlation of the template over the shifts by
// up to R that keep it inside the region; nan when the template is flat.
double opencv_feature(const VArray& region, const cv::Mat& templ, const VRect& rect, int R)
{
    // The search area is the template's own place grown by R on each side and clipped to the
    // region. With x0 = 2, w = 5, R = 3 and W = 25 it runs from ax = 0 to bx = 10, which leaves 10
    // - 5 + 1 = 6 horizontal positions instead of 7.
    const int x0 = static_cast<int>(rect.inq_corner1().x), y0 = static_cast<int>(rect.inq_corner1().y);
    const int w = templ.cols, h = templ.rows;
    const int W = static_cast<int>(region.inq_no_cols()), H = static_cast<int>(region.inq_no_rows());
    const int ax = std::max(0, x0 - R), ay = std::max(0, y0 - R);
    const int bx = std::min(W, x0 + w + R), by = std::min(H, y0 + h + R);
    cv::Mat result;
    // The result holds one score per position of the template in the search area. At R = 0 the
    // area is exactly as large as the template and there is a single score.
    cv::matchTemplate(to_mat32(region, ax, ay, bx - ax, by - ay), templ, result, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    // The largest signed score is taken, not the largest magnitude, so a descriptor must have half
    // rectification off to be compared with this value.
    cv::minMaxLoc(result, nullptr, &best);
    return best;
}

// Standard deviation of the grey values of a template. The normalised score divides by it, so the
// comparisons leave out templates where it is below one grey level and rounding would dominate the
// quotient.
double template_std(const cv::Mat& t)
{
    cv::Scalar mean, sd;
    cv::meanStdDev(t, mean, sd);
    return sd[0];
}

// flip_x works in place, so the flip is applied to a second array and the caller can go on using
// the unflipped region.
VArray mirrored(const VArray& a)
{
    VArray m(a);
    m.flip_x();
    return m;
}

// A scratch folder that QTemporaryDir deletes with its contents when the object goes out of scope,
// so paths from path() are of use just while the object lives.
struct TempFolder {
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

}  // namespace

// Every feature against cv::matchTemplate on the template's own pixels,
// at R = 0 (the one window) and at R = 3 (the window maximum).
TEST(VRegionDescriptorCrossCorr, FeaturesEqualOpenCvNormalisedMatching)
{
    // Crops 0 to 19 are for training and crops 20 to 29 are queries the descriptor has not seen,
    // so the scores cover more than the trivial value 1 of a template on its own image.
    const std::vector<VArray> crops = lfw_crops(30);
    KYTEST_REQUIRE(!crops.empty(), "no scikit-image data");
    const std::vector<VArray> train(crops.begin(), crops.begin() + 20);
    for (int R : {0, 3}) {
        SCOPED_TRACE(R);
        VRegionDescriptorCrossCorr d;
        // Negative correlations must survive, because the OpenCV reference is signed.
        d.set_half_rectify_flag(false);
        // The radius has to be set before train, since the rectangles are drawn with a margin of R
        // pixels so that every shift fits.
        d.set_maximise_radius(R);
        d.set_no_features(60);
        d.set_min_height(3);
        d.set_max_height(9);
        // A fixed seed keeps the drawn templates the same from run to run, and with them the
        // number of comparisons that the check at the end counts.
        d.set_random_seed(11);
        ASSERT_TRUE(d.train(train));
        // The loops below index 60 rectangles directly, so a wrong count has to end the test here.
        ASSERT_EQ(d.inq_rects().size(), 60u);
        int compared = 0;
        for (size_t q = 20; q < crops.size(); ++q) {
            const VArray v = d.compute(crops[q]);
            ASSERT_EQ(v.inq_no_rows(), 60u);
            for (unsigned int k = 0; k < 60; ++k) {
                const VRect& rect = d.inq_rects()[k];
                // The double kind refers to its training images: rectangle k is cut from the image
                // whose number is stored at position k of the image index. Pairing a rectangle
                // with another image would give a different template.
                const cv::Mat t = to_mat32(d.inq_images()[d.inq_image_index()[k]], static_cast<int>(rect.inq_corner1().x),
                                           static_cast<int>(rect.inq_corner1().y), static_cast<int>(rect.width),
                                           static_cast<int>(rect.height));
                if (template_std(t) < 1.0)
                    continue;
                // OpenCV scores in single precision, which is why the tolerance is far wider than
                // for the comparisons between descriptors in the other tests.
                EXPECT_NEAR(v.inq_data_ptr()[k], opencv_feature(crops[q], t, rect, R), 1e-5) << "feature " << k;
                ++compared;
            }
        }
        // Ten queries with 60 features give at most 600 comparisons. The lower bound keeps the
        // test from passing merely because the flatness check skipped nearly everything.
        EXPECT_GT(compared, 400);
    }
}

// The byte kind on grey crops of messi5.jpg: templates are bytes of the
// training crop.
TEST(VRegionDescriptorCrossCorrUChar, FeaturesEqualOpenCvNormalisedMatchingOnMessi)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!path.empty(), "no OpenCV samples");
    cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    std::vector<VArray> crops;
    // The four crops start at columns 100, 170, 240 and 310 and share rows 80 to 143. A step of 70
    // with a width of 64 keeps them from overlapping, and the picture must be at least 374 pixels
    // wide and 144 high.
    for (int c = 0; c < 4; ++c) {
        VArray a(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                *a.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) = grey.at<unsigned char>(80 + y, 100 + 70 * c + x);
        crops.push_back(a);
    }
    for (int R : {0, 3}) {
        SCOPED_TRACE(R);
        VRegionDescriptorCrossCorrUChar d;
        d.set_half_rectify_flag(false);
        d.set_maximise_radius(R);
        d.set_no_features(80);
        d.set_min_width(3);
        d.set_max_width(25);
        d.set_min_height(3);
        d.set_max_height(25);
        d.set_random_seed(5);
        // Two crops train and the other two are the queries, so no template is matched against the
        // crop it was cut from.
        ASSERT_TRUE(d.train({crops[0], crops[1]}));
        for (size_t q = 2; q < crops.size(); ++q) {
            const VArray v = d.compute(crops[q]);
            ASSERT_EQ(v.inq_no_rows(), 80u);
            for (unsigned int k = 0; k < 80; ++k) {
                // Unlike the double kind, this one hands out each patch itself, so no image index
                // is needed. The bytes are widened to float to go through the same OpenCV path as
                // the region.
                const VImage& p = d.inq_patches()[k];
                cv::Mat t(static_cast<int>(p.inq_no_rows()), static_cast<int>(p.inq_no_cols()), CV_32F);
                for (int j = 0; j < t.rows; ++j)
                    for (int i = 0; i < t.cols; ++i)
                        t.at<float>(j, i) = p.inq(static_cast<unsigned int>(j), static_cast<unsigned int>(i));
                if (template_std(t) < 1.0)
                    continue;
                EXPECT_NEAR(v.inq_data_ptr()[k], opencv_feature(crops[q], t, d.inq_rects()[k], R), 1e-5) << k;
            }
        }
    }
}

TEST(VRegionDescriptorCrossCorr, OwnRegionGivesOneFlatRegionZeroAndRectificationOfTheNegative)
{
    const std::vector<VArray> crops = lfw_crops(1);
    KYTEST_REQUIRE(!crops.empty(), "no scikit-image data");
    // Taking each value from 255 reverses its deviation from the mean and keeps the size of it,
    // which turns a correlation of 1 into -1.
    VArray negative(crops[0]);
    for (unsigned int i = 0; i < negative.inq_no_elements(); ++i)
        negative.inq_data_ptr()[i] = 255.0 - negative.inq_data_ptr()[i];
    // A constant region has no variance, so a plain normalised correlation would divide zero by
    // zero. The features must come out as finite values near 0 instead.
    VArray flat(25, 25);
    for (unsigned int i = 0; i < flat.inq_no_elements(); ++i)
        flat.inq_data_ptr()[i] = 128.0;
    for (bool bytes : {false, true}) {
        SCOPED_TRACE(bytes);
        // Both kinds run through the common base class, so the checks below are written once and
        // hold for each.
        std::shared_ptr<VRegionDescriptorCrossCorrBase> d;
        if (bytes)
            d = std::make_shared<VRegionDescriptorCrossCorrUChar>();
        else
            d = std::make_shared<VRegionDescriptorCrossCorr>();
        d->set_random_seed(3);
        d->set_no_features(40);
        // For the byte kind the region first passes through VImage and so holds whole grey levels.
        // With the fractional crop, the byte patches would differ slightly from the region and the
        // score of 1 within 1e-9 could not be expected.
        ASSERT_TRUE(d->train({bytes ? VArray(VImage(crops[0])) : crops[0]}));
        const VArray own = d->compute(bytes ? VArray(VImage(crops[0])) : crops[0]);
        const VArray on_flat = d->compute(flat);
        ASSERT_EQ(own.inq_no_rows(), 40u);
        ASSERT_EQ(on_flat.inq_no_rows(), 40u);
        for (unsigned int k = 0; k < 40; ++k) {
            EXPECT_NEAR(own.inq_data_ptr()[k], 1.0, 1e-9);
            EXPECT_TRUE(std::isfinite(on_flat.inq_data_ptr()[k]));
            EXPECT_NEAR(on_flat.inq_data_ptr()[k], 0.0, 1e-6);
        }
        // The rectify flag has not been touched yet, so this call relies on rectification being on
        // by default. It then gets switched off and the same templates are used again without
        // training, which shows that the flag acts in compute.
        const VArray rectified = d->compute(bytes ? VArray(VImage(negative)) : negative);
        d->set_half_rectify_flag(false);
        const VArray signed_values = d->compute(bytes ? VArray(VImage(negative)) : negative);
        for (unsigned int k = 0; k < 40; ++k) {
            // A rectified negative becomes a tiny positive number rather than exactly 0, so the
            // lower bound is strict.
            EXPECT_GT(rectified.inq_data_ptr()[k], 0.0);
            EXPECT_LT(rectified.inq_data_ptr()[k], 1e-9);
            // The radius is left at its default. A value of -1 needs the single unshifted window,
            // because a maximum over several shifts would pick a higher score.
            EXPECT_NEAR(signed_values.inq_data_ptr()[k], -1.0, 1e-9);
        }
    }
}

TEST(VRegionDescriptorCrossCorr, RegionOfAnotherSizeOrEmptyIsRefused)
{
    // The array has 49 rows and 64 columns. The modulo pattern makes neighbouring pixels differ,
    // for example 222 at i = 6 and 8 at i = 7, so the drawn templates are not flat.
    VArray region(49, 64);
    for (unsigned int i = 0; i < region.inq_no_elements(); ++i)
        region.inq_data_ptr()[i] = (i * 37) % 251;
    VRegionDescriptorCrossCorr d;
    VRegionDescriptorCrossCorrUChar u;
    d.set_no_features(10);
    u.set_no_features(10);
    ASSERT_TRUE(d.train({region}));
    ASSERT_TRUE(u.train({region}));
    Messages m;
    // One row too few is enough for a refusal, which compute reports by returning an empty array.
    // An array without elements is refused as well, but with a message of its own, as the checks
    // below show.
    EXPECT_TRUE(d.compute(VArray(48, 64)).inq_is_empty());
    EXPECT_TRUE(u.compute(VArray(48, 64)).inq_is_empty());
    EXPECT_TRUE(d.compute(VArray()).inq_is_empty());
    EXPECT_TRUE(u.compute(VArray()).inq_is_empty());
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorr::compute -- input image does not match learned image region size\n"));
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorrUChar::compute -- input image does not match learned image region size\n"));
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorr::compute -- the input image is empty\n"));
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorrUChar::compute -- the input image is empty\n"));
}

// Regions smaller than twice the radius plus the least patch, regions of
// mixed sizes and no regions: false, nothing learned changes. Rectangles
// drawn on fitting regions stay inside them under every shift.
TEST(VRegionDescriptorCrossCorr, TrainingRefusesUnfitRegionsAndKeepsShiftsInside)
{
    // One training attempt: region width and height, search radius, and whether train must accept
    // it.
    struct Case {
        unsigned int w, h;
        int R;
        bool ok;
    };
    // Each side must be at least 2 * R + 3 pixels. With R = 5 that is 13, so 13 x 13 passes and a
    // side of 12 fails in either direction; with R = 0 a side of 3 passes and a side of 2 fails. A
    // negative radius is refused although 9 x 9 would be large enough.
    const Case cases[] = {{25, 25, 5, true}, {13, 13, 5, true}, {12, 25, 5, false}, {25, 12, 5, false},
                          {3, 3, 0, true},   {2, 9, 0, false},  {9, 9, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " R " << c.R);
        VArray region(c.h, c.w);
        for (unsigned int i = 0; i < region.inq_no_elements(); ++i)
            region.inq_data_ptr()[i] = (i * 53) % 199;
        VRegionDescriptorCrossCorr d;
        VRegionDescriptorCrossCorrUChar u;
        // The casts give both list entries the same pointer type, without which the braced list
        // could not be deduced.
        for (VRegionDescriptorCrossCorrBase* b : {static_cast<VRegionDescriptorCrossCorrBase*>(&d),
                                                  static_cast<VRegionDescriptorCrossCorrBase*>(&u)}) {
            b->set_maximise_radius(c.R);
            b->set_no_features(200);
            // The upper limits are larger than the room in most of these regions, so train itself
            // has to cut them down. In the 13 x 13 region with R = 5 just the 3 x 3 patch at (5,
            // 5) fits, and all 200 features are still expected, so duplicates must be allowed.
            b->set_max_width(25);
            b->set_max_height(25);
            EXPECT_EQ(b->train({region}), c.ok);
            if (!c.ok) {
                EXPECT_TRUE(b->inq_rects().empty());
                continue;
            }
            for (const VRect& r : b->inq_rects()) {
                // The patch and its margin of R pixels must lie inside the region on all four
                // sides, so that compute can try every shift without reading outside.
                const int x0 = static_cast<int>(r.inq_corner1().x), y0 = static_cast<int>(r.inq_corner1().y);
                EXPECT_GE(x0, c.R);
                EXPECT_GE(y0, c.R);
                EXPECT_LE(x0 + static_cast<int>(r.width) + c.R, static_cast<int>(c.w));
                EXPECT_LE(y0 + static_cast<int>(r.height) + c.R, static_cast<int>(c.h));
            }
            // The shift of zero is among those tried and a correlation cannot exceed 1, so the
            // maximum on the training region is 1 whatever the radius.
            const VArray v = b->compute(region);
            ASSERT_EQ(v.inq_no_rows(), 200u);
            for (unsigned int k = 0; k < 200; ++k)
                EXPECT_NEAR(v.inq_data_ptr()[k], 1.0, 1e-9);
        }
    }
    VRegionDescriptorCrossCorr d;
    // The two regions differ by one row, and one such difference in the list is enough to refuse
    // all of it.
    VArray a(25, 25), b(24, 25);
    Messages m;
    EXPECT_FALSE(d.train({a, b}));
    EXPECT_FALSE(d.train({}));
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorr::train -- no data supplied\n"));
}

// Saving and loading keep compute's results (the double kind up to the
// single precision of its stored patches), the byte kind filled from a
// double-kind file gives the double kind's results up to the byte rounding,
// and a mirrored descriptor on a mirrored region gives the original values.
TEST(VRegionDescriptorCrossCorr, SaveLoadConversionAndMirrorKeepTheirRelations)
{
    const std::vector<VArray> crops = lfw_crops(12);
    KYTEST_REQUIRE(!crops.empty(), "no scikit-image data");
    TempFolder tmp;
    // Crops 0 to 7 train and crops 8 to 11 are the queries in the loop below.
    const std::vector<VArray> train(crops.begin(), crops.begin() + 8);
    VRegionDescriptorCrossCorr d;
    d.set_no_features(120);
    d.set_maximise_radius(2);
    d.set_random_seed(21);
    ASSERT_TRUE(d.train(train));
    VRegionDescriptorCrossCorrUChar u;
    u.set_no_features(120);
    u.set_maximise_radius(2);
    u.set_random_seed(22);
    ASSERT_TRUE(u.train(train));
    ASSERT_TRUE(d.save(VString(tmp.path("d.bin"))));
    ASSERT_TRUE(u.save(VString(tmp.path("u.bin"))));
    VRegionDescriptorCrossCorr d2;
    // The feature count is not set on these three; the checks after loading show that d2 takes its
    // count from the file.
    VRegionDescriptorCrossCorrUChar u2, from_double;
    // The search radius is configuration, not learned data.
    d2.set_maximise_radius(2);
    u2.set_maximise_radius(2);
    from_double.set_maximise_radius(2);
    ASSERT_TRUE(d2.load(VString(tmp.path("d.bin"))));
    ASSERT_TRUE(u2.load(VString(tmp.path("u.bin"))));
    ASSERT_TRUE(from_double.load_from_cross_corr(VString(tmp.path("d.bin"))));
    EXPECT_EQ(d2.inq_no_features(), 120);
    EXPECT_EQ(d2.inq_region_width(), 25);
    EXPECT_EQ(u2.inq_region_height(), 25);
    // flip_x changes a descriptor in place, so clones are flipped and d and u stay available as
    // the reference.
    std::shared_ptr<VRegionDescriptorBase> df = d.clone(), uf = u.clone();
    df->flip_x();
    uf->flip_x();
    for (size_t q = 8; q < crops.size(); ++q) {
        // For the double kind, a is the original, b the reloaded one and c the byte kind filled
        // from the double file. For the byte kind, e is the original and f the reloaded one. The
        // mirrored clones give g and h on mirrored crops.
        const VArray a = d.compute(crops[q]), b = d2.compute(crops[q]), c = from_double.compute(crops[q]);
        const VArray e = u.compute(crops[q]), f = u2.compute(crops[q]);
        const VArray g = df->compute(mirrored(crops[q])), h = uf->compute(mirrored(crops[q]));
        ASSERT_EQ(b.inq_no_rows(), 120u);
        ASSERT_EQ(c.inq_no_rows(), 120u);
        ASSERT_EQ(g.inq_no_rows(), 120u);
        for (unsigned int k = 0; k < 120; ++k) {
            EXPECT_NEAR(a.inq_data_ptr()[k], b.inq_data_ptr()[k], 1e-6);
            // Rounding the patches to whole grey levels changes a correlation most where a patch
            // has little contrast, hence the wide tolerance.
            EXPECT_NEAR(a.inq_data_ptr()[k], c.inq_data_ptr()[k], 0.05);
            // Byte patches are stored without loss, so reloading must give identical results and
            // not just close ones.
            EXPECT_EQ(e.inq_data_ptr()[k], f.inq_data_ptr()[k]);
            // The search range of up to R pixels is the same to the left and to the right, so
            // mirroring both template and region keeps the maximum. The small tolerance leaves
            // room for rounding when the same pixels are summed in another order.
            EXPECT_NEAR(a.inq_data_ptr()[k], g.inq_data_ptr()[k], 1e-12);
            EXPECT_NEAR(e.inq_data_ptr()[k], h.inq_data_ptr()[k], 1e-12);
        }
    }
    // Mirroring twice gives the original templates back.
    df->flip_x();
    // Flipping just moves pixels and rectangles, so two flips must restore exact equality, without
    // any tolerance.
    const VArray back = df->compute(crops[9]), orig = d.compute(crops[9]);
    for (unsigned int k = 0; k < 120; ++k)
        EXPECT_EQ(back.inq_data_ptr()[k], orig.inq_data_ptr()[k]);
}

// Both side files equal the bytes Python's struct packs from the lfw crops
// under the stored rectangles.
TEST(VRegionDescriptorCrossCorr, SideFilesEqualStructPackedBytes)
{
    const std::string lfw = visiontest::skimage_sample("lfw_subset.npy");
    const std::vector<VArray> crops = lfw_crops(6);
    KYTEST_REQUIRE(!crops.empty(), "no scikit-image data");
    TempFolder tmp;
    VRegionDescriptorCrossCorr d;
    d.set_no_features(25);
    // The kinds get different seeds and are described to Python by separate rectangle lists.
    d.set_random_seed(4);
    ASSERT_TRUE(d.train(crops));
    VRegionDescriptorCrossCorrUChar u;
    u.set_no_features(25);
    u.set_random_seed(9);
    ASSERT_TRUE(u.train(crops));
    ASSERT_TRUE(d.save(VString(tmp.path("d.bin"))));
    ASSERT_TRUE(u.save(VString(tmp.path("u.bin"))));
    // Text of two Python lists with one tuple per feature. The double kind's tuples end with the
    // image number, which its file stores; the byte kind's tuples hold just the rectangle.
    std::string rects_d, rects_u;
    // Five 32-bit numbers of at most 11 characters each, with brackets and commas, need fewer than
    // 70 characters, so no tuple is cut short.
    char buf[160];
    for (size_t k = 0; k < 25; ++k) {
        const VRect& r = d.inq_rects()[k];
        std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d,%u),", static_cast<int>(r.inq_corner1().x), static_cast<int>(r.inq_corner1().y),
                      static_cast<int>(r.width), static_cast<int>(r.height), d.inq_image_index()[k]);
        rects_d += buf;
        const VRect& s = u.inq_rects()[k];
        std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d),", static_cast<int>(s.inq_corner1().x), static_cast<int>(s.inq_corner1().y),
                      static_cast<int>(s.width), static_cast<int>(s.height));
        rects_u += buf;
    }
    // Only the corner, size and image of each rectangle come from the
    // descriptor; Python packs everything else from the crops.
    const std::string script = "import struct\nF = np.load('" + lfw + "')[:6] * 255.0\nRD = [" + rects_d + "]\nRU = ["
                               + rects_u + "]\nout_d, out_u = '" + tmp.path("d_ref.bin") + "', '" + tmp.path("u_ref.bin") + R"('
def rect(x, y, w, h):
    return struct.pack('<5d', x + w / 2.0, y + h / 2.0, w, h, 0.0)
b = struct.pack('<4I', 25, 25, 1, 6) + struct.pack('<I', len(RD))
b += b''.join(rect(x, y, w, h) for x, y, w, h, i in RD)
b += struct.pack('<I', len(RD)) + b''.join(struct.pack('<I', i) for x, y, w, h, i in RD)
for x, y, w, h, i in RD:
    p = F[i][y:y + h, x:x + w].astype(np.float32)
    b += struct.pack('<6i', 5, w, h, 1, 1, 1) + p.tobytes()
open(out_d, 'wb').write(b)
b = struct.pack('<2i2I', 25, 25, 1, len(RU)) + struct.pack('<I', len(RU))
b += b''.join(rect(x, y, w, h) for x, y, w, h in RU)
b += struct.pack('<I', len(RU))
)";
    // The byte kind's patches come from crops its own draws picked: find
    // each among the crops by its bytes.
    std::string tail = "PU = [";
    // Writes each stored patch as a Python bytes literal built from decimal numbers, row by row,
    // the same order in which tobytes lays out the crop.
    for (size_t k = 0; k < 25; ++k) {
        tail += "bytes([";
        const VImage& p = u.inq_patches()[k];
        for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
            tail += std::to_string(p.inq_data_ptr()[i]) + ",";
        tail += "]),";
    }
    // The candidates are all crops rounded half away from zero and limited to 0 ... 255, so 100.5
    // becomes 101, then cut to the rectangle. A patch that matches none of them trips the assert,
    // which makes the script fail and r.ok false.
    tail += R"(]
for (x, y, w, h), pb in zip(RU, PU):
    cands = [np.clip(np.where(f >= 0, np.floor(f + 0.5), np.ceil(f - 0.5)), 0, 255).astype(np.uint8)[y:y + h, x:x + w].tobytes() for f in F]
    assert pb in cands
    b += struct.pack('<3i', w, h, 1) + pb + struct.pack('<I', 1)
open(out_u, 'wb').write(b)
out([1])
)";
    // The two texts form one script, because the tail uses the rectangles, the crops and the
    // partly built byte string b that the first part leaves behind.
    const arraytest::NumpyResult r = arraytest::numpy_run(script + tail);
    ASSERT_TRUE(r.ok) << r.error;
    // Whole files are compared, so a changed field order, an extra field or a different byte order
    // shows up even where save and load still agree with each other.
    EXPECT_EQ(visiontest::file_bytes(tmp.path("d.bin")), visiontest::file_bytes(tmp.path("d_ref.bin")));
    EXPECT_EQ(visiontest::file_bytes(tmp.path("u.bin")), visiontest::file_bytes(tmp.path("u_ref.bin")));
}

// Damaged files: false, the loaded descriptor and its region unchanged.
TEST(VRegionDescriptorCrossCorr, DamagedFilesAreRefusedAndTheOldDataKept)
{
    // The sides differ, 20 rows and 24 columns, so exchanging width and height would show in the
    // checks below.
    VArray region(20, 24);
    for (unsigned int i = 0; i < region.inq_no_elements(); ++i)
        region.inq_data_ptr()[i] = (i * 29) % 233;
    TempFolder tmp;
    VRegionDescriptorCrossCorr d;
    d.set_no_features(6);
    ASSERT_TRUE(d.train({region}));
    VRegionDescriptorCrossCorrUChar u;
    u.set_no_features(6);
    ASSERT_TRUE(u.train({region}));
    ASSERT_TRUE(d.save(VString(tmp.path("d.bin"))));
    ASSERT_TRUE(u.save(VString(tmp.path("u.bin"))));
    // These undamaged bytes are the source of every case; each case changes a fresh copy, so the
    // damages do not add up.
    const QByteArray db = visiontest::file_bytes(tmp.path("d.bin")), ub = visiontest::file_bytes(tmp.path("u.bin"));
    const VArray before_d = d.compute(region), before_u = u.compute(region);
    // Field offsets: 16-byte header (double) and 16-byte header (byte
    // kind), then the rectangle count and 40 bytes per rectangle.
    const int rects_end = 16 + 4 + 6 * 40;
    // One way to spoil a file. With offset -1 the file is cut to size bytes. A size of 8 writes
    // the double -1000.0 at the offset and ignores value; a size of 4 writes value there.
    struct Damage {
        const char* what;
        bool double_kind;
        int offset;  // -1: cut the file to size instead
        int size;
        unsigned int value;
    };
    // With six rectangles rects_end is 16 + 4 + 240 = 260. In the double file the index count
    // stands at 260, the first index at 264 and the first patch at 288, with its width at 292 and
    // its first pixel at 312. In the byte file the patch count stands at 260 and the first patch
    // width at 264. Training used one region, so index 0 is the only valid one. A change of the
    // file layout has to be carried over to these offsets.
    const Damage cases[] = {
        {"cut in the header", true, -1, 10, 0},
        {"cut in the rectangles", true, -1, 100, 0},
        {"cut in the last patch", true, -1, static_cast<int>(db.size()) - 3, 0},
        {"huge rectangle count", true, 16, 4, 0x7fffffffu},
        {"index beyond the images", true, rects_end + 4, 4, 7},
        {"no template image", true, 12, 4, 0},
        {"rectangle outside", true, 20, 8, 0},
        {"huge rows", true, 0, 4, 0x40000000u},
        {"patch of another size", true, rects_end + 4 + 24 + 4, 4, 99},
        {"patch value not a number", true, rects_end + 4 + 24 + 24, 4, 0x7fc00000u},
        {"byte cut in the header", false, -1, 6, 0},
        {"byte cut in the patches", false, -1, static_cast<int>(ub.size()) - 1, 0},
        {"byte huge patch count", false, rects_end, 4, 0x7fffffffu},
        {"byte rectangle outside", false, 20, 8, 0},
        {"byte region too small", false, 0, 4, 2},
        {"byte patch of another size", false, rects_end + 4, 4, 2},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.double_kind ? db : ub;
        if (c.offset < 0) {
            bytes.truncate(c.size);
        } else if (c.size == 8) {
            // Offset 20 is the centre x of the first rectangle, so this value places it far to the
            // left of the region.
            const double v = -1000.0;
            bytes.replace(c.offset, 8, reinterpret_cast<const char*>(&v), 8);
        } else {
            bytes.replace(c.offset, 4, reinterpret_cast<const char*>(&c.value), 4);
        }
        ASSERT_TRUE(visiontest::put_file_bytes(tmp.path("bad.bin"), bytes));
        const VString bad(tmp.path("bad.bin"));
        Messages m;
        if (c.double_kind) {
            EXPECT_FALSE(d.load(bad));
            // The double file has two readers, and both must refuse it. The conversion runs on a
            // copy of u, which must still give its six features afterwards.
            VRegionDescriptorCrossCorrUChar probe(u);
            EXPECT_FALSE(probe.load_from_cross_corr(bad));
            EXPECT_EQ(probe.compute(region).inq_no_rows(), 6u);
        } else {
            EXPECT_FALSE(u.load(bad));
        }
        EXPECT_GE(m.count(), 1u);
        // Both descriptors are checked after each case, also the one that did not read the bad
        // file.
        EXPECT_EQ(d.inq_region_width(), 24);
        EXPECT_EQ(u.inq_region_height(), 20);
        const VArray after_d = d.compute(region), after_u = u.compute(region);
        ASSERT_EQ(after_d.inq_no_rows(), 6u);
        ASSERT_EQ(after_u.inq_no_rows(), 6u);
        for (unsigned int k = 0; k < 6; ++k) {
            // The comparison is exact: a reader that replaced even part of the learned data before
            // it found the damage would fail here.
            EXPECT_EQ(after_d.inq_data_ptr()[k], before_d.inq_data_ptr()[k]);
            EXPECT_EQ(after_u.inq_data_ptr()[k], before_u.inq_data_ptr()[k]);
        }
    }
    // A first rectangle's centre x or width that is no number or beyond
    // any pixel index: refused by every reader before it is taken to whole
    // pixels (found by the side file harness on the byte kind's reader).
    for (const double v : {std::nan(""), 1e300, -1e300}) {
        for (const int field : {0, 2}) {
            for (const bool double_kind : {true, false}) {
                SCOPED_TRACE(std::to_string(v) + " in field " + std::to_string(field) + (double_kind ? " double" : " byte"));
                QByteArray bytes = double_kind ? db : ub;
                // A rectangle is stored as five doubles from offset 20 on, so field 0, the centre
                // x, is at 20 and field 2, the width, is at 36.
                bytes.replace(20 + 8 * field, 8, reinterpret_cast<const char*>(&v), 8);
                ASSERT_TRUE(visiontest::put_file_bytes(tmp.path("bad.bin"), bytes));
                const VString bad(tmp.path("bad.bin"));
                Messages m;
                if (double_kind) {
                    EXPECT_FALSE(d.load(bad));
                    VRegionDescriptorCrossCorrUChar probe(u);
                    EXPECT_FALSE(probe.load_from_cross_corr(bad));
                    EXPECT_EQ(probe.compute(region).inq_no_rows(), 6u);
                } else {
                    EXPECT_FALSE(u.load(bad));
                }
                EXPECT_GE(m.count(), 1u);
                const VArray after_d = d.compute(region), after_u = u.compute(region);
                ASSERT_EQ(after_u.inq_no_rows(), 6u);
                for (unsigned int k = 0; k < 6; ++k) {
                    EXPECT_EQ(after_d.inq_data_ptr()[k], before_d.inq_data_ptr()[k]);
                    EXPECT_EQ(after_u.inq_data_ptr()[k], before_u.inq_data_ptr()[k]);
                }
            }
        }
    }
    Messages m;
    // A path without a file gives its own message, and the data loaded earlier survives this
    // failure too.
    EXPECT_FALSE(d.load(VString(tmp.path("missing.bin"))));
    EXPECT_FALSE(u.load(VString(tmp.path("missing.bin"))));
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorr::load -- file does not exist\n"));
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorrUChar::load -- file does not exist\n"));
    EXPECT_EQ(d.inq_region_width(), 24);
}

// A descriptor without patches writes its region size and no patches; the
// file loads as an empty descriptor (the byte kind keeps the size).
TEST(VRegionDescriptorCrossCorr, EmptyDescriptorWritesAndLoadsEmpty)
{
    TempFolder tmp;
    VRegionDescriptorCrossCorr d;
    VRegionDescriptorCrossCorrUChar u;
    // Just the byte kind is given a region size; d stays as constructed, so its reloaded width is
    // expected to be 0.
    u.set_height_width(48, 64, true);
    ASSERT_TRUE(d.save(VString(tmp.path("d.bin"))));
    ASSERT_TRUE(u.save(VString(tmp.path("u.bin"))));
    const QByteArray ub = visiontest::file_bytes(tmp.path("u.bin"));
    // 24 bytes are the 16-byte header, a rectangle count and a patch count of four bytes each. The
    // header starts with the rows and then the columns as little-endian numbers.
    ASSERT_EQ(ub.size(), 24);
    EXPECT_EQ(ub.left(8), visiontest::bytes({48, 0, 0, 0, 64, 0, 0, 0}));
    VRegionDescriptorCrossCorr d2;
    VRegionDescriptorCrossCorrUChar u2;
    ASSERT_TRUE(d2.load(VString(tmp.path("d.bin"))));
    ASSERT_TRUE(u2.load(VString(tmp.path("u.bin"))));
    EXPECT_EQ(d2.inq_no_features(), 0);
    EXPECT_EQ(d2.inq_region_width(), 0);
    EXPECT_EQ(u2.inq_no_features(), 0);
    EXPECT_EQ(u2.inq_region_width(), 64);
    EXPECT_EQ(u2.inq_region_height(), 48);
    // Without rectangles the stored template size is never used, whatever
    // it is: 2^32 - 1 rows, columns and layers load as the empty descriptor
    // (their product once passed 64 bits).
    QByteArray huge = visiontest::file_bytes(tmp.path("d.bin"));
    // The replacement below covers the first three 32-bit fields, so the file must hold at least
    // these 12 bytes. The counts behind them stay as they were.
    ASSERT_GE(huge.size(), 12);
    huge.replace(0, 12, QByteArray(12, '\xff'));
    ASSERT_TRUE(visiontest::put_file_bytes(tmp.path("huge.bin"), huge));
    VRegionDescriptorCrossCorr d3;
    ASSERT_TRUE(d3.load(VString(tmp.path("huge.bin"))));
    EXPECT_EQ(d3.inq_no_features(), 0);
    EXPECT_EQ(d3.inq_region_width(), 0);
    EXPECT_EQ(d3.inq_region_height(), 0);
    Messages m;
    // Flipping without patches is not a crash but a message, in each kind under its own class
    // name.
    d2.flip_x();
    u2.flip_x();
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorr::flip_x -- cannot be flipped as no images present\n"));
    EXPECT_TRUE(m.has("VRegionDescriptorCrossCorrUChar::flip_x -- cannot be flipped as no images present\n"));
}

// Through the component factory: the configuration keys, the side file
// named after the model file, and the parameter grid.
TEST(VRegionDescriptorCrossCorr, ComponentXmlAndParameterGrid)
{
    VArray region(20, 24);
    for (unsigned int i = 0; i < region.inq_no_elements(); ++i)
        region.inq_data_ptr()[i] = (i * 31) % 241;
    TempFolder tmp;
    for (const char* kind : {"VRegionDescriptorCrossCorr", "VRegionDescriptorCrossCorrUChar"}) {
        SCOPED_TRACE(kind);
        std::shared_ptr<VRegionDescriptorBase> base = VRegionDescriptorBase::new_instance(kind);
        // The cast gives a null pointer if the factory made another type, and the assert after it
        // ends the test before d is used.
        auto d = std::dynamic_pointer_cast<VRegionDescriptorCrossCorrBase>(base);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->inq_fixed_size_flag());
        d->set_no_features(7);
        d->set_maximise_radius(1);
        d->set_half_rectify_flag(false);
        ASSERT_TRUE(d->train({region}));
        VXmlDoc doc;
        // The path of the model file is passed in because the side file's name is derived from it:
        // model.xml gives model_CC.bin in the same folder. Writing the XML also writes that file,
        // as the checks below confirm.
        ASSERT_TRUE(doc.set_root(d->write_component_to_xml(doc, VString(tmp.path("model.xml")))));
        const VXmlNode root = doc.inq_root();
        VString file;
        // The side file's name is a property of the root's second child, so the order of the child
        // nodes matters to this lookup.
        ASSERT_TRUE(root.inq_first_child().inq_next_sibling().inq_prop_val("filename", &file));
        EXPECT_EQ(file.to_std_string(), tmp.path("model_CC.bin"));
        EXPECT_TRUE(QFile::exists(QString::fromStdString(tmp.path("model_CC.bin"))));
        // With true the learned data is read from the side file as well, so that file must already
        // exist. The settings come from the XML.
        auto made = std::dynamic_pointer_cast<VRegionDescriptorCrossCorrBase>(
            VPipelineComponentBase::read_component_from_xml(root, true));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->inq_sub_component_name().to_std_string(), kind);
        EXPECT_EQ(made->inq_no_features(), 7);
        EXPECT_EQ(made->inq_maximise_radius(), 1);
        EXPECT_FALSE(made->inq_half_rectify_flag());
        const VArray a = d->compute(region), b = made->compute(region);
        ASSERT_EQ(b.inq_no_rows(), 7u);
        for (unsigned int k = 0; k < 7; ++k)
            EXPECT_NEAR(a.inq_data_ptr()[k], b.inq_data_ptr()[k], 1e-6);
        const VArray s = made->inq_descriptor_parameters_summary();
        ASSERT_EQ(s.inq_no_rows(), 6u);
        // The first entry is the feature count set above, and the last one matches the radius of
        // 1.
        EXPECT_EQ(s.inq_data_ptr()[0], 7.0);
        EXPECT_EQ(s.inq_data_ptr()[5], 1.0);
        ASSERT_TRUE(made->register_opt_parameters());
        ASSERT_EQ(made->opt_params.size(), 6u);
        // The first search parameter has ten values, 500 to 5000 in steps of 500. The count of 7
        // set on the descriptor does not appear among them. Whole numbers of this size are exact
        // in a double, so the vectors can be compared for equality.
        const std::vector<double> grid = made->opt_params[0].inq_values();
        std::vector<double> expected;
        for (int v = 500; v <= 5000; v += 500)
            expected.push_back(v);
        EXPECT_EQ(grid, expected);
    }
}
