// The pupil measure on drawn eyes whose pupil is known: a dark pupil of
// 0.4 of the iris radius inside a mid-grey iris on a light eye white, whole
// or with the upper lid over half of it; no pupil, a faint pupil and a
// pupil outside the searched range give no ratio.
#include "tools/eye_trees/PupilMeasure.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using EyeTrees::EyeLabel;
using EyeTrees::PupilMeasure;

namespace {

// A 120 x 120 eye: white 210, iris radius 24 of grey 110 about (60, 60),
// pupil of `pupil_radius` (0: none) and grey `pupil_grey`.
cv::Mat eye_picture(double pupil_radius, int pupil_grey)
{
    cv::Mat m(120, 120, CV_8UC1, cv::Scalar(210));
    cv::circle(m, cv::Point(60 * 16, 60 * 16), 24 * 16, cv::Scalar(110), cv::FILLED, cv::LINE_AA, 4);
    if (pupil_radius > 0)
        cv::circle(m, cv::Point(60 * 16, 60 * 16), static_cast<int>(pupil_radius * 16), cv::Scalar(pupil_grey),
                   cv::FILLED, cv::LINE_AA, 4);
    return m;
}

EyeLabel label(double top)
{
    EyeLabel e;
    e.iris_centre = cv::Point2d(60, 60);
    e.iris_radius = 24;
    e.outline = {{10, 60}, {60, top}, {110, 60}, {60, 100}};
    return e;
}

}  // namespace

TEST(PupilMeasureTest, DrawnPupils)
{
    const struct {
        const char* what;
        double pupil_radius;
        int pupil_grey;
        double top;       // the outline's top (60: the upper half covered)
        double expected;  // the ratio, -1 for none
    } cases[] = {
        {"whole eye", 9.6, 25, 20, 0.4},
        {"upper half under the lid", 9.6, 25, 60, 0.4},
        {"larger pupil", 14.4, 25, 20, 0.6},
        {"no pupil", 0, 0, 20, -1},
        {"faint pupil (8 grey levels)", 9.6, 102, 20, -1},
        {"pupil below 0.15 of the radius", 2.0, 25, 20, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> profile = PupilMeasure::s_profile(eye_picture(c.pupil_radius, c.pupil_grey), label(c.top));
        ASSERT_EQ(profile.size(), static_cast<std::size_t>(PupilMeasure::s_no_rings + 1));
        // The centre ring samples the pupil (or the iris).
        EXPECT_NEAR(profile[0], c.pupil_radius > 0 ? c.pupil_grey : 110, 1.0);
        const double ratio = PupilMeasure::s_ratio(profile);
        if (c.expected < 0) {
            EXPECT_EQ(ratio, -1);
        } else {
            EXPECT_NEAR(ratio, c.expected, 1.0 / PupilMeasure::s_no_rings + 1e-9);
        }
    }
}

TEST(PupilMeasureTest, DegenerateLabelsGiveNoRatio)
{
    const cv::Mat m = eye_picture(9.6, 25);
    EyeLabel no_radius = label(20);
    no_radius.iris_radius = 0;
    EXPECT_EQ(PupilMeasure::s_ratio(PupilMeasure::s_profile(m, no_radius)), -1);
    EyeLabel no_outline = label(20);
    no_outline.outline.clear();
    EXPECT_EQ(PupilMeasure::s_ratio(PupilMeasure::s_profile(m, no_outline)), -1);
    // An iris partly outside the picture: the rings keep to the picture.
    EyeLabel corner = label(20);
    corner.iris_centre = cv::Point2d(2, 2);
    EXPECT_NO_THROW(PupilMeasure::s_profile(m, corner));
    EXPECT_EQ(PupilMeasure::s_ratio(std::vector<double>(5, 100.0)), -1);
}
