// The warp fixer's background analysis on a real photograph: OpenCV's
// building.jpg (opencv-doc) with a person in front. The straight lines the
// analysis finds in the photograph's coordinates, from which the automatic
// constraints are made, lie along segments that OpenCV's fast line
// detector (ximgproc) also finds.
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/ConstrainedWarping/WarpFixerMainSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>

using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

// Segments of 40 pixels or more from OpenCV's fast line detector.
std::vector<cv::Vec4f> fast_lines(const cv::Mat& grey)
{
    std::vector<cv::Vec4f> found;
    cv::ximgproc::createFastLineDetector()->detect(grey, found);
    std::vector<cv::Vec4f> long_ones;
    for (const cv::Vec4f& l : found)
        if (std::hypot(l[2] - l[0], l[3] - l[1]) >= 40.0)
            long_ones.push_back(l);
    return long_ones;
}

// The share of the segment's points, one every 2 pixels, that lie within
// 2.5 pixels of a segment of the detector.
double share_on_fast_lines(const VLineSegment2D& s, const std::vector<cv::Vec4f>& lines)
{
    const int n = std::max(2, static_cast<int>(s.inq_length() / 2.0));
    int on = 0;
    for (int k = 0; k <= n; ++k) {
        const VPoint2D p = s.inq_point_at_prop_along(static_cast<double>(k) / n);
        for (const cv::Vec4f& l : lines) {
            const VLineSegment2D f(VPoint2D(l[0], l[1]), VPoint2D(l[2], l[3]));
            if (f.inq_distance_to_point(p, false, false) <= 2.5) {
                ++on;
                break;
            }
        }
    }
    return static_cast<double>(on) / (n + 1);
}

bool along_a_fast_line(const VLineSegment2D& s, const std::vector<cv::Vec4f>& lines)
{
    return share_on_fast_lines(s, lines) >= 0.5;
}

}  // namespace

TEST(WarpFixerBuildingLines, AnalysedLinesFollowTheFastLineDetector)
{
    const std::string path = visiontest::opencv_sample("building.jpg");
    KYTEST_REQUIRE(!path.empty(), "opencv-doc's building.jpg is not installed");
    const cv::Mat photo = cv::imread(path);
    ASSERT_FALSE(photo.empty());
    cv::Mat grey;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    const std::vector<cv::Vec4f> reference = fast_lines(grey);
    ASSERT_GT(reference.size(), 20u);

    sessiontest::SessionFixture s;
    auto project = std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(photo, false));
    warpfixertest::add_marked_up_person(project.get(), 250.0, 0.8);
    s.session()->set_project(std::move(project));
    s.session()->set_current_body_index(0);

    auto* mode = qobject_cast<KYBodyModeEditConstraints*>(s.main()->inq_mode(QStringLiteral("EDIT_CONSTRAINTS")));
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(mode->init());
    BodySculpting::ImageWarpConstraintManagerInterface* constraints =
        s.main()->inq_image_manipulator()->inq_image_warper()->inq_warp_constraint_manager_interface();
    // The analysis finds the lines on a thread of its own.
    constraints->inq_automatic_worker().wait_for_lines();
    const HLXVisionLib::VLineSegment2DVec& lines = constraints->inq_detected_lines();
    int long_lines = 0;
    int matched = 0;
    for (unsigned int i = 0; i < lines.inq_size(); ++i) {
        if (lines[i].inq_length() < 40.0)
            continue;
        ++long_lines;
        matched += along_a_fast_line(lines[i], reference);
    }
    // Measured: 41 of the 65 analysed lines have half their points or more
    // on a fast-line segment; lines scaled wrongly from the vision image
    // to the photograph would match next to none.
    EXPECT_GE(long_lines, 10);
    EXPECT_GE(matched, 0.5 * long_lines) << matched << " of " << long_lines;
}
