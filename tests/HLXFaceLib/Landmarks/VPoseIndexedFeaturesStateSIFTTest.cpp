// The per-crop SIFT state: its descriptors on the astronaut's face against
// OpenCV's Sobel and integral images read by numpy (precise and fast
// corners, mirrored maps, masks), its width rules and refused input.
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateSIFT.h"

#include "tests/HLXFaceLib/Landmarks/PoseIndexedSiftReference.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>

using HLXFaceLib::VPoseIndexedFeaturesStateSIFT;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// Absolute and applied value by value, so both sides have to do the same arithmetic; a merely
// similar method would miss it.
const double kTol = 1e-9;

// The state is built from the crop in memory while the reference reads it from a file. PNG is
// lossless, so both see the same pixels.
class PoseIndexedStateSiftTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        crop = siftref::astronaut_face();
        // Has to come before the write, since imwrite does not accept an empty image.
        KYTEST_REQUIRE(!crop.empty(), "astronaut.png (python3-skimage) is not installed");
        png = dir.path() + "/face.png";
        ASSERT_TRUE(cv::imwrite(png, crop));
    }
    std::vector<std::vector<double>> ask(const std::vector<siftref::Query>& q)
    {
        std::string error;
        auto r = siftref::reference(png, q, &error);
        // A function that returns a value cannot use ASSERT, so a reference error is recorded here
        // and the run goes on. Callers check the number of results before they index them.
        EXPECT_TRUE(error.empty()) << error;
        return r;
    }
    cv::Mat crop;
    kytest::ScratchDir dir;
    std::string png;
};

VPoint2DVec points_of(const std::vector<std::pair<double, double>>& p)
{
    VPoint2DVec v;
    for (const auto& q : p)
        v.push_back(VPoint2D(q.first, q.second));
    return v;
}

void expect_column(const VArray& got, const std::vector<double>& want, const char* what)
{
    // The size check guards the reads below. A failed ASSERT leaves only this helper, not the test
    // that called it, so later cases are still compared.
    ASSERT_EQ(got.inq_no_elements(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(got.inq_data_ptr()[i], want[i], kTol) << what << " value " << i;
}

// Eye corners, nose, mouth, a point cut by the edge and one outside.
const std::vector<std::pair<double, double>> kPoints = {
    {52.3, 61.7}, {88.9, 60.2}, {70.5, 85.25}, {71.0, 107.6}, {3.2, 137.9}, {-20.0, 70.0}};

TEST_F(PoseIndexedStateSiftTest, DescriptorsMatchTheOpenCvReference)
{
    VPoseIndexedFeaturesStateSIFT state(siftref::to_vimage(crop), -1);
    EXPECT_EQ(state.inq_image_width(), 140);
    EXPECT_EQ(state.inq_feature_type(), "VPoseIndexedFeaturesSIFT");
    const VPoint2DVec pts = points_of(kPoints);
    std::vector<int> mask(kPoints.size() * 128);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = (i * 7) % 3 != 0;
    struct Case {
        const char* what;
        double size;
        bool mirror;
        bool masked;
    };
    const Case cases[] = {{"plain 16", 16, false, false},
                          {"plain 23", 23, false, false},
                          {"mirrored", 16, true, false},
                          {"masked", 20, false, true},
                          {"masked mirrored", 12, true, true}};
    std::vector<siftref::Query> qs;
    for (const Case& c : cases) {
        siftref::Query q;
        q.points = kPoints;
        q.size = c.size;
        q.mirror = c.mirror;
        if (c.masked)
            q.mask = mask;
        qs.push_back(q);
    }
    // All cases go to the reference in one call, and want[k] belongs to cases[k].
    const auto want = ask(qs);
    ASSERT_EQ(want.size(), qs.size());
    // The same mask as a one-column image of 6 x 128 = 768 rows, with 255 for a kept entry where
    // the reference takes 1.
    VImage m(unsigned(mask.size()), 1);
    for (size_t i = 0; i < mask.size(); ++i)
        m.set(unsigned(i), 0, 0, mask[i] ? 255 : 0);
    for (size_t k = 0; k < qs.size(); ++k) {
        const Case& c = cases[k];
        const VArray got = c.masked ? state.inq_descriptors(pts, int(c.size), m, c.mirror)
                                    : state.inq_descriptors(pts, int(c.size), c.mirror);
        expect_column(got, want[k], c.what);
    }
    // One descriptor alone is the first point's block.
    const VArray one = state.inq_descriptor(kPoints[0].first, kPoints[0].second, 16);
    // Relies on the first case being the plain one of size 16; another first case would need the
    // call above changed too.
    expect_column(one, std::vector<double>(want[0].begin(), want[0].begin() + 128), "single");
}

TEST_F(PoseIndexedStateSiftTest, FastModeReadsTruncatedCorners)
{
    VPoseIndexedFeaturesStateSIFT state(siftref::to_vimage(crop), -1);
    state.set_fast_mode(true);
    siftref::Query q;
    q.points = kPoints;
    q.size = 17;
    // The reference's counterpart of fast mode. Fractional points such as (52.3, 61.7) make
    // truncated and interpolated corners differ.
    q.bilinear = false;
    const auto want = ask({q});
    ASSERT_EQ(want.size(), 1u);
    expect_column(state.inq_descriptors(points_of(kPoints), 17, false), want[0], "fast");
}

TEST_F(PoseIndexedStateSiftTest, ResampledStateMatchesTheShrunkCrop)
{
    // A 70-pixel state of the 140-pixel crop describes OpenCV's half-size
    // crop only as far as the two resizers agree, so the shrunk crop the
    // state used is written out and described by the reference.
    VPoseIndexedFeaturesStateSIFT state(siftref::to_vimage(crop), 70);
    EXPECT_EQ(state.inq_image_width(), 70);
    EXPECT_EQ(state.inq_requested_width(), 70);
    // Starts as the opposite of the expected answer, so the check passes only if the call sets it.
    bool is_new = false;
    const VImage small = state.resample_image(siftref::to_vimage(crop), &is_new);
    EXPECT_TRUE(is_new);
    ASSERT_EQ(small.inq_no_cols(), 70u);
    ASSERT_EQ(small.inq_no_rows(), 70u);
    const std::string small_png = dir.path() + "/small.png";
    ASSERT_TRUE(cv::imwrite(small_png, small.to_cv_mat_uchar(false)));
    siftref::Query q;
    // In the small crop's pixels, near half of the first two points above: 52.3 / 2 = 26.15 and
    // 88.9 / 2 = 44.45.
    q.points = {{26.0, 31.0}, {44.5, 30.1}};
    std::string error;
    // Called directly because the fixture's helper always reads the full-size crop.
    const auto want = siftref::reference(small_png, {q}, &error);
    ASSERT_TRUE(error.empty()) << error;
    expect_column(state.inq_descriptors(points_of(q.points), 16, false), want[0], "resampled");
}

TEST(PoseIndexedStateSift, NarrowCropWarnsAndKeepsItsWidth)
{
    VImage im(40, 40, 1);
    for (unsigned r = 0; r < 40; ++r)
        for (unsigned c = 0; c < 40; ++c)
            im.set(r, c, 0, (r * 3 + c * c) % 256);
    // Declared ahead of the state because the constructor itself gives the warning.
    facepictures::WarningTexts warnings;
    VPoseIndexedFeaturesStateSIFT state(im, 64);
    EXPECT_EQ(warnings.count_containing("new_image_width greater than original image width"), 1);
    // The points are scaled by the width the maps were built on.
    EXPECT_EQ(state.inq_image_width(), 40);
    // The request stays readable as 64 although the maps are 40 wide, so the two widths are not
    // interchangeable.
    EXPECT_EQ(state.inq_requested_width(), 64);
    bool is_new = true;
    const VImage same = state.resample_image(im, &is_new);
    EXPECT_FALSE(is_new);
    EXPECT_EQ(same.inq_no_cols(), 40u);
}

TEST(PoseIndexedStateSift, EmptyImageGivesZeroDescriptors)
{
    facepictures::WarningTexts warnings;
    VPoseIndexedFeaturesStateSIFT state(VImage(), -1);
    EXPECT_EQ(warnings.count_containing("VPoseIndexedFeaturesStateSIFT"), 1);
    VPoint2DVec pts;
    pts.push_back(VPoint2D(1, 1));
    // Without an image the result keeps its shape, 128 values for the one point, unlike the short
    // mask below, which gives an empty column.
    const VArray d = state.inq_descriptors(pts, 16, false);
    ASSERT_EQ(d.inq_no_elements(), 128u);
    for (unsigned i = 0; i < 128; ++i)
        EXPECT_EQ(d.inq_data_ptr()[i], 0.0);
}

TEST(PoseIndexedStateSift, ShortMaskWarnsAndGivesAnEmptyColumn)
{
    VImage im(32, 32, 1);
    VPoseIndexedFeaturesStateSIFT state(im, -1);
    VPoint2DVec pts;
    pts.push_back(VPoint2D(10, 10));
    pts.push_back(VPoint2D(20, 20));
    // 200 rows would cover the first point and 72 entries of the second; the call refuses the
    // whole request instead of describing the first point alone.
    VImage mask(200, 1);  // under 2 x 128
    facepictures::WarningTexts warnings;
    EXPECT_TRUE(state.inq_descriptors(pts, 16, mask, false).inq_is_empty());
    EXPECT_EQ(warnings.count_containing("shorter than"), 1);
}

}  // namespace
