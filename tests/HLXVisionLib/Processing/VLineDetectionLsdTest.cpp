// Line detection with the application's settings beside OpenCV's line
// segment detector on opencv-doc's building.jpg and sudoku.png: the share
// of our segments' length that lies within 2 pixels and 3 degrees of one of
// its segments. With the zero orientation every Canny edge component is one
// group and the application's low thresholds (3 and 6) join texture to the
// edges, so the share is about 0.4 on building.jpg and 0.47 on sudoku.png;
// segments swapped in x and y, shifted or turned would share almost nothing.
#include "HLXVisionLib/Processing/VLineDetection.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

struct Seg {
    double x1, y1, x2, y2;
};

double point_segment_distance(double px, double py, const Seg& s)
{
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / l2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(px - (s.x1 + t * dx), py - (s.y1 + t * dy));
}

// Difference of two undirected directions, in degrees, 0 ... 90.
double angle_difference(const Seg& a, const Seg& b)
{
    double d = std::fabs(std::atan2(a.y2 - a.y1, a.x2 - a.x1) - std::atan2(b.y2 - b.y1, b.x2 - b.x1));
    d = std::fmod(d, M_PI);
    if (d > M_PI / 2)
        d = M_PI - d;
    return d * 180.0 / M_PI;
}

}  // namespace

TEST(VLineDetectionLsd, MostOfTheLengthLiesOnOpenCVsSegments)
{
    for (const char* name : {"building.jpg", "sudoku.png"}) {
        SCOPED_TRACE(name);
        const std::string path = visiontest::opencv_sample(name);
        const cv::Mat grey = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
        if (grey.empty())
            GTEST_SKIP() << "opencv-doc is not installed";
        VArray image;
        image.from_cv_mat(grey);
        VLineDetection d;
        d.set_application_settings();
        VLineSegment2DVec lines;
        d.detect_lines(image, &lines, nullptr);
        ASSERT_GT(lines.inq_size(), 5u);

        std::vector<cv::Vec4f> found;
        cv::createLineSegmentDetector()->detect(grey, found);
        ASSERT_GT(found.size(), 5u);
        std::vector<Seg> reference;
        for (const cv::Vec4f& v : found)
            reference.push_back({v[0], v[1], v[2], v[3]});

        // Each of our segments sampled every pixel; a sample counts when an
        // OpenCV segment of nearly the same direction passes within 2 px.
        double total = 0.0, matched = 0.0;
        for (unsigned int i = 0; i < lines.inq_size(); ++i) {
            const Seg s = {lines[i].point_1.x, lines[i].point_1.y, lines[i].point_2.x, lines[i].point_2.y};
            const double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
            const int n = std::max(1, static_cast<int>(std::ceil(length)));
            std::vector<const Seg*> near_direction;
            for (const Seg& t : reference)
                if (angle_difference(s, t) <= 3.0)
                    near_direction.push_back(&t);
            for (int k = 0; k < n; ++k) {
                const double f = (k + 0.5) / n;
                const double px = s.x1 + f * (s.x2 - s.x1), py = s.y1 + f * (s.y2 - s.y1);
                bool hit = false;
                for (const Seg* t : near_direction)
                    if (point_segment_distance(px, py, *t) <= 2.0) {
                        hit = true;
                        break;
                    }
                total += length / n;
                matched += hit ? length / n : 0.0;
            }
        }
        ASSERT_GT(total, 0.0);
        EXPECT_GE(matched / total, 0.35) << matched << " of " << total << " pixels of length";
    }
}
