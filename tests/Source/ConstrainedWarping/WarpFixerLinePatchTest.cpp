// The warp fixer end to end on a photograph with a straight dark line
// beside the person: slimming the person ("slim" at 0.2) bends the line in
// the warped picture; a line patch over it holds it, so that its largest
// deviation from straight is at most half of what it was without.
#include "Source/ConstrainedWarping/CommandAddLinePatch.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "tests/Source/ConstrainedWarping/LinePictureTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

using linepicturetest::line_bottom;
using linepicturetest::line_top;
using linepicturetest::line_x;

// The fixture's person on a light picture crossed by a dark vertical line
// (x 298..302) close to its right side.
struct LineScene : sessiontest::SessionFixture
{
    LineScene()
    {
        cv::Mat picture = linepicturetest::line_picture();
        original = picture.clone();
        EXPECT_TRUE(editmodestest::open_with_fixture_person(session(), picture));
    }

    template <typename Mode>
    Mode* enter(const char* handle)
    {
        main()->goto_right_mode(QString::fromLatin1(handle), true);
        main()->new_canvas_image(items->right, HLXVisionLib::VRect());
        main()->new_canvas_image(items->left, HLXVisionLib::VRect());
        return qobject_cast<Mode*>(main()->inq_right_mode());
    }

    // The largest distance of the line's centre, row by row (the dark
    // pixels' mean column), from the straight line through its centres,
    // fitted by cv::fitLine over the rows away from its ends.
    double deviation_from_straight()
    {
        BodySculpting::ImageWarper* warper = main()->inq_image_manipulator()->inq_image_warper();
        const HLXVisionLib::VImage warped = warper->transform_and_warp_image(HLXVisionLib::VImage(original, false));
        const cv::Mat picture = warped.to_cv_mat_uchar(false);
        cv::Mat grey;
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
        std::vector<cv::Point2f> centres;
        for (int y = line_top + 20; y < line_bottom - 20; ++y) {
            double sum = 0.0;
            int n = 0;
            for (int x = line_x - 60; x <= line_x + 60; ++x)
                if (grey.at<unsigned char>(y, x) < 100) {
                    sum += x;
                    ++n;
                }
            if (n > 0)
                centres.emplace_back(static_cast<float>(sum / n), static_cast<float>(y));
        }
        EXPECT_GT(centres.size(), 500u);
        cv::Vec4f fit;
        cv::fitLine(centres, fit, cv::DIST_L2, 0, 0.01, 0.01);
        double worst = 0.0;
        for (const cv::Point2f& p : centres) {
            const double d = std::fabs((p.x - fit[2]) * fit[1] - (p.y - fit[3]) * fit[0]);
            worst = std::max(worst, d);
        }
        return worst;
    }

    cv::Mat original;
};

}  // namespace

TEST(WarpFixerLinePatch, ALinePatchHoldsALineTheSlimmedBodyBends)
{
    LineScene s;
    auto* shape = s.enter<KYBodyModeEditShape>("EDIT_SHAPE");
    ASSERT_NE(shape, nullptr);
    const double before = s.deviation_from_straight();
    EXPECT_LT(before, 0.5);
    shape->slider_changed(QStringLiteral("slim"), 0.2);
    const double bent = s.deviation_from_straight();
    EXPECT_GT(bent, 1.5) << "the slimmed body does not reach the line";

    auto* fixer = s.enter<KYBodyModeEditConstraints>("EDIT_CONSTRAINTS");
    ASSERT_NE(fixer, nullptr);
    KYBodyConstrainedWarpingInterface* interface = fixer->inq_constrained_warping_interface();
    auto* line = new ConstraintLinePatch(VPoint2D(line_x, line_top), VPoint2D(line_x, line_bottom), 20.0, {});
    interface->push_wrapped_command(new CommandAddLinePatch(interface, {}, line));
    const double held = s.deviation_from_straight();
    EXPECT_LE(held, bent / 2.0) << "bent " << bent << ", with the patch " << held;
    fixer->end_mode(VString("EDIT_SHAPE"));
}
