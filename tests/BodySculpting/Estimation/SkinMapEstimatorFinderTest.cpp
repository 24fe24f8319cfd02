// The skin-map estimator over the installed skin and hair finder (the data
// folder's shf/): it holds a finder, and its skin map of a photograph is the
// finder's own (joint pipeline, cfg_best2) byte for byte.
#include "BodySculpting/Estimation/SkinMapEstimator.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "SkinHairFinder/SkinHairFinder.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace HLXVisionLib;

TEST(SkinMapEstimatorFinder, SkinMapIsTheFindersByteForByte)
{
    const std::string folder = kytest::data_dir() + "/shf";
    if (!std::filesystem::exists(folder + "/manifest.txt")) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "no skin and hair finder data in " << folder;
        KYTEST_REQUIRE(false, "no skin and hair finder data in " << folder << " (the sample photographs' packages are missing)");
    }
    // The astronaut's head region and her eye centres, marked by eye.
    const cv::Mat bgr = cv::imread(std::string(KY_SKIMAGE_SAMPLES) + "/astronaut.png", cv::IMREAD_COLOR)(cv::Rect(100, 0, 260, 280)).clone();
    ASSERT_FALSE(bgr.empty());
    const double eyes[4] = {103.2, 102.0, 148.8, 104.0};

    BodySculpting::SkinMapEstimator estimator{VString(folder.c_str())};
    ASSERT_TRUE(estimator.inq_has_finder());
    VPoint2DVec points;
    points.push_back(VPoint2D(eyes[0], eyes[1]));
    points.push_back(VPoint2D(eyes[2], eyes[3]));
    const VImage map = estimator.compute_skin_map(VImage(bgr, true), points);

    // The finder itself on the same pixels, its map read back top row first.
    SkinHairFinder finder;
    ASSERT_TRUE(finder.init(folder.c_str(), SkinHairFinderParams::PROCESS_SPX_JOINT, SkinHairFinderParams::CFG_BEST2, false));
    ZGeneralPixelMap input(bgr.cols, bgr.rows, zpf_bgra8);
    for (int r = 0; r < bgr.rows; ++r) {
        unsigned char* row = input.inq_row(bgr.rows - 1 - r);
        for (int x = 0; x < bgr.cols; ++x) {
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = bgr.at<cv::Vec3b>(r, x)[c];
            row[4 * x + 3] = 255;
        }
    }
    const ZVector2 z_eyes[2] = {ZVector2(eyes[0], eyes[1]), ZVector2(eyes[2], eyes[3])};
    ZGeneralPixelMap skin, hair;
    ASSERT_TRUE(finder.process(&input, z_eyes, &skin, &hair));
    ASSERT_EQ(map.inq_no_rows(), unsigned(bgr.rows));
    ASSERT_EQ(map.inq_no_cols(), unsigned(bgr.cols));
    ASSERT_EQ(map.inq_no_layers(), 1u);
    long differing = 0, skin_pixels = 0;
    for (int r = 0; r < bgr.rows; ++r)
        for (int x = 0; x < bgr.cols; ++x) {
            const unsigned char expected = skin.inq_row(bgr.rows - 1 - r)[x];
            differing += map.inq(unsigned(r), unsigned(x)) != expected;
            skin_pixels += expected >= 128;
        }
    EXPECT_EQ(differing, 0);
    // The map is not trivially empty: the face holds skin.
    EXPECT_GT(skin_pixels, 1000);
}

}  // namespace
