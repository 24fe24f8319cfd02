/*
 * Tests SwatchSkinSampler from the picture to the swatches: turning OpenCV matrices into pixel
 * maps, finding the face points, and sampling one vector of swatch levels for each region kept.
 * Points are held against marks placed by hand, and swatch levels against the pixels under the
 * masks of SwatchSkinRegions. The tests on faces share one sampler, so the shape predictor is read
 * once; the case of a missing predictor makes its own sampler over an empty folder.
 */
#include "tools/swatch_model/SwatchSkinSampler.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/tools/swatch_model/SwatchModelToolTestSupport.h"
#include "tools/swatch_model/SwatchSkinRegions.h"

#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

using HLXVisionLib::VPoint2D;
using SwatchModelTool::SwatchSkinRegions;
using SwatchModelTool::SwatchSkinSampler;

namespace {

// Both ends count, hence the + 1: points 36 to 41 are six points, and the sums are divided by 6.
// last must not be below first.
VPoint2D mean_of(const std::vector<VPoint2D>& p, int first, int last)
{
    double x = 0.0, y = 0.0;
    for (int i = first; i <= last; ++i) {
        x += p[static_cast<size_t>(i)].x;
        y += p[static_cast<size_t>(i)].y;
    }
    return VPoint2D(x / (last - first + 1), y / (last - first + 1));
}

TEST(SwatchSkinSampler, PixelMapsOfColourAndGreyPictures)
{
    cv::Mat bgr(2, 3, CV_8UC3);
    cv::Mat grey(2, 3, CV_8UC1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The levels differ by channel and by place, so swapped channels, rows or columns
            // would show. At x = 2, y = 1 the colour picture has b 21, g 102, r 201 and the grey
            // one 64.
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(10 * x + y), static_cast<uchar>(100 + x),
                                                static_cast<uchar>(200 + y));
            grey.at<uchar>(y, x) = static_cast<uchar>(7 * x + 50 * y);
        }
    const ZGeneralPixelMap colour = SwatchSkinSampler::s_pixel_map(bgr);
    ASSERT_EQ(colour.inq_pixelformat(), zpf_bgra8);
    ASSERT_EQ(colour.inq_width(), 3);
    ASSERT_EQ(colour.inq_height(), 2);
    const ZGeneralPixelMap plain = SwatchSkinSampler::s_pixel_map(grey);
    ASSERT_EQ(plain.inq_pixelformat(), zpf_y8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const unsigned char* p = colour.inq_row(y) + 4 * x;
            EXPECT_EQ(p[0], 10 * x + y);
            EXPECT_EQ(p[1], 100 + x);
            EXPECT_EQ(p[2], 200 + y);
            // The source has no alpha; the pixel map must come out opaque.
            EXPECT_EQ(p[3], 255);
            EXPECT_EQ(plain.inq_row(y)[x], 7 * x + 50 * y);
        }
    const cv::Mat floats(2, 3, CV_32FC1, cv::Scalar(0.5f));
    // Two inputs that cannot be turned into a pixel map: a picture of floats, and an empty matrix,
    // for which the null pointer stands in the list.
    for (const cv::Mat* m : {&floats, static_cast<const cv::Mat*>(nullptr)}) {
        // Made anew in each round, so the count belongs to a single call.
        visiontest::Messages messages;
        const ZGeneralPixelMap none = SwatchSkinSampler::s_pixel_map(m ? *m : cv::Mat());
        EXPECT_EQ(none.inq_width(), 0);
        EXPECT_EQ(messages.count(), 1u);
    }
}

TEST(SwatchSkinSampler, FindsAstronautsFaceWhereMarked)
{
    const cv::Mat picture = swatchtooltest::astronaut();
    const std::vector<VPoint2D> points = swatchtooltest::astronaut_points(picture);
    REQUIRE_SWATCH_INPUT(points.size() == 68, "astronaut.png or dlib's shape predictor");
    // Marks placed on the picture, enlarged four times with a 10-pixel grid.
    struct Mark {
        // found is where the sampler's points put the feature, marked where it was seen on the
        // picture, and within the largest distance in pixels allowed between them.
        const char* what;
        VPoint2D found, marked;
        double within;
    };
    // In dlib's 68 points, 36 to 41 and 42 to 47 go round the two eyes, 30 is the tip of the nose
    // and 60 to 67 follow the inner lips. The mean of such an outline stands for the pupil or the
    // teeth in its middle.
    const Mark marks[] = {
        {"left pupil", mean_of(points, 36, 41), VPoint2D(202, 100), 4.0},
        {"right pupil", mean_of(points, 42, 47), VPoint2D(246, 104), 4.0},
        {"nose tip", points[30], VPoint2D(224, 126), 5.0},
        {"teeth", mean_of(points, 60, 67), VPoint2D(222, 144), 5.0},
    };
    for (const Mark& m : marks)
        EXPECT_LE(m.found.inq_dist(m.marked), m.within) << m.what << " at " << m.found.x << " " << m.found.y;
}

TEST(SwatchSkinSampler, SamplesSkinColouredSwatches)
{
    const cv::Mat picture = swatchtooltest::astronaut();
    SwatchSkinSampler& sampler = swatchtooltest::sampler();
    REQUIRE_SWATCH_INPUT(!picture.empty() && sampler.inq_installed(), "astronaut.png or dlib's shape predictor");
    int faces = 0;
    const std::vector<ZShortVectorN> regions = sampler.sample_regions(picture, &faces);
    EXPECT_EQ(faces, 1);
    // The cheeks and the chin; the forehead between brows and eyes is
    // smaller than the sampler takes.
    ASSERT_EQ(regions.size(), 2u);
    const std::vector<cv::Mat> masks =
        SwatchSkinRegions::s_region_masks(swatchtooltest::astronaut_points(picture), picture.cols, picture.rows);
    // sample_regions gives the regions it kept without gaps, so position r has to be matched to a
    // mask by this list: 0 is the cheeks, 1 the chin.
    const int kept[2] = {SwatchSkinRegions::cheek, SwatchSkinRegions::chin};
    for (size_t r = 0; r < regions.size(); ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(regions[r].inq_size(), 3 * SwatchSkinSampler::swatches_per_region);
        // Every swatch level lies inside the range of its region's pixels.
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        const cv::Mat& mask = masks[static_cast<size_t>(kept[r])];
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x)
                if (mask.at<uchar>(y, x))
                    for (int h = 0; h < 3; ++h) {
                        low[h] = std::min(low[h], int(picture.at<cv::Vec3b>(y, x)[h]));
                        high[h] = std::max(high[h], int(picture.at<cv::Vec3b>(y, x)[h]));
                    }
        // Levels run b, g, r swatch by swatch, so i % 3 is the channel: i = 4 is the green of the
        // second swatch. A mean of the region's pixels cannot leave their range, while swapped
        // channels or pixels from outside the mask may.
        for (int i = 0; i < regions[r].inq_size(); ++i) {
            EXPECT_GE(regions[r][i], low[i % 3]) << i;
            EXPECT_LE(regions[r][i], high[i % 3]) << i;
        }
    }
}

TEST(SwatchSkinSampler, PicturesWithoutFacesGiveNothing)
{
    SwatchSkinSampler& sampler = swatchtooltest::sampler();
    REQUIRE_SWATCH_INPUT(sampler.inq_installed(), "dlib's shape predictor");
    const cv::Mat flat(120, 160, CV_8UC3, cv::Scalar(90, 120, 160)), grey(120, 160, CV_8UC1, cv::Scalar(100));
    for (const cv::Mat* m : {&flat, &grey}) {
        // Starts at -1, so the 0 expected below must have been written by the call.
        int faces = -1;
        EXPECT_TRUE(sampler.sample_regions(*m, &faces).empty());
        EXPECT_EQ(faces, 0);
    }
    QTemporaryDir empty_folder;
    // Set up before the sampler is made, because the one message expected comes while it is being
    // constructed.
    visiontest::Messages messages;
    SwatchSkinSampler missing(HLXVisionLib::VString(empty_folder.path().toStdString().c_str()));
    EXPECT_FALSE(missing.inq_installed());
    EXPECT_EQ(messages.count(), 1u);
    const cv::Mat picture = swatchtooltest::astronaut();
    if (!picture.empty()) {
        // A sampler without its predictor can still be called; it finds no faces.
        EXPECT_TRUE(missing.find_faces(picture).empty());
    }
}

}  // namespace
