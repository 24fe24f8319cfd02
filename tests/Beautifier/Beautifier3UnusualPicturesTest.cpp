// The retouch engine's render on faces it was not made for, set up as the
// face editor sets it up (hair processing off): the face's 51 feature
// points from the face finder on the rectangle the user would draw (the
// face marked by eye in tests/HLXFaceLib/data/face_marks.json), the irises
// from the iris network (or, where it finds none, the marked eye centres
// with a radius of 0.18 eye distances). The faces, all astronaut.png's:
// - cut to fill the frame and enlarged five times (a close-up);
// - cut by the picture's left edge through the nose;
// - in grey;
// - small (the picture shrunk to 0.3) in a 2000 x 1500 grey frame.
// Every render is the picture's size; at the neutral vector it is the
// photograph itself (within one level); with skin smoothing every pixel
// outside the skin mask is as the neutral render has it, and some pixel of
// the skin changes.
#include "Beautifier/Beautifier3.h"

#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using HLXVisionLib::VPoint2D;

// The picture (BGR, rows down) as the engine's 8-bit map (rows up).
std::shared_ptr<ZGeneralPixelMap> to_map(const cv::Mat& bgr)
{
    auto m = std::make_shared<ZGeneralPixelMap>(bgr.cols, bgr.rows, zpf_bgra8);
    for (int r = 0; r < bgr.rows; ++r) {
        unsigned char* row = m->inq_row(bgr.rows - 1 - r);
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(r, x);
            row[4 * x] = p[0], row[4 * x + 1] = p[1], row[4 * x + 2] = p[2], row[4 * x + 3] = 255;
        }
    }
    return m;
}

// The face of the drawn rectangle (picture pixels, rows down): its feature
// points, irises and class.
realface::FoundFace find_in_rectangle(const ZGeneralPixelMap& picture, const HLXVisionLib::VRect& drawn,
                                      const std::array<VPoint2D, 2>& marked_eyes, double iod)
{
    realface::FoundFace out;
    const std::string data = kytest::data_dir();
    const std::shared_ptr<HLXFaceLib::VFaceFinderBase> finder = realface::started_finder(data, &out.error);
    if (!finder)
        return out;
    const HLXVisionLib::VString folder(data);
    auto image = std::make_shared<const HLXVisionLib::VImage>(picture);
    const std::shared_ptr<HLXFaceLib::VFaceFinderSessionBase> session = finder->new_session(image);
    HLXFaceLib::VFaceResult detection;
    detection.rect = drawn;
    HLXFaceLib::FaceFinderResults results;
    if (!session || !session->find_features(&results, detection, false) || results.inq_n_faces() != 1) {
        out.error = "the face finder found no features in the drawn rectangle";
        return out;
    }
    out.features = realface::features_rows_down(*results.inq_face(0), picture.inq_height());
    out.info = FaceInfo(FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_FRONT);
    HLXFaceLib::IrisEstimator irises(folder);
    const int corners[2][2] = {{0, 1}, {6, 7}};
    for (int e = 0; e < 2; ++e) {
        const HLXFaceLib::IrisEstimator::Eye eye =
            irises.estimate(*image, out.features[unsigned(corners[e][0])], out.features[unsigned(corners[e][1])],
                            e == 0 ? HLXFaceLib::FaceMesh::right_side : HLXFaceLib::FaceMesh::left_side);
        const bool found_iris = !eye.inq_is_empty() && eye.radius > 0.0 && std::isfinite(eye.radius);
        out.iris_centre[std::size_t(e)] = found_iris ? eye.centre : marked_eyes[std::size_t(e)];
        out.iris_radius[std::size_t(e)] = found_iris ? eye.radius : 0.18 * iod;
    }
    return out;
}

struct Made
{
    const char* name;
    cv::Mat picture;
    std::function<VPoint2D(const VPoint2D&)> map;  // astronaut pixels to the picture's
    double scale;                                   // of lengths
    bool skin_changes;
};

class Beautifier3UnusualPictures : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { hair_off = std::make_unique<realface::HairOff>(); }
    static void TearDownTestSuite() { hair_off.reset(); }
    static std::unique_ptr<realface::HairOff> hair_off;
};
std::unique_ptr<realface::HairOff> Beautifier3UnusualPictures::hair_off;

TEST_F(Beautifier3UnusualPictures, CloseUpCutGreyAndSmallFaces)
{
    const facemarks::MarkedFace marks = facemarks::marked_face("astronaut.png");
    ASSERT_EQ(marks.file, "astronaut.png");
    const std::string path = facemarks::picture_path(marks.file, marks.package);
    KYTEST_REQUIRE(!path.empty() && QFile::exists(QString::fromStdString(path)), "astronaut.png is not installed");
    const std::string missing = realface::missing_data(kytest::data_dir());
    KYTEST_REQUIRE(missing.empty(), missing);
    const cv::Mat astronaut = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(astronaut.empty());
    const double iod = marks.iod();

    // The close-up: the face from the outer eye corners' sides and above
    // the eyes to below the mouth, five times enlarged.
    const int x0 = int(marks.points[facemarks::left_eye_outer].x - 0.3 * iod);
    const int x1 = int(marks.points[facemarks::right_eye_outer].x + 0.3 * iod);
    const int y0 = int(marks.points[facemarks::left_eye_outer].y - 0.3 * iod);
    const int y1 = int(marks.points[facemarks::mouth_left].y + 0.25 * iod);
    cv::Mat close_up;
    cv::resize(astronaut(cv::Rect(x0, y0, x1 - x0, y1 - y0)), close_up, cv::Size(), 5.0, 5.0, cv::INTER_CUBIC);
    // Cut through the nose by the left edge.
    const int cx = int(marks.points[facemarks::nose_tip].x);
    const cv::Mat cut = astronaut(cv::Rect(cx, 0, astronaut.cols - cx, astronaut.rows)).clone();
    cv::Mat grey, grey3;
    cv::cvtColor(astronaut, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
    cv::Mat small;
    cv::resize(astronaut, small, cv::Size(), 0.3, 0.3, cv::INTER_AREA);
    cv::Mat frame(1500, 2000, CV_8UC3, cv::Scalar(120, 120, 120));
    small.copyTo(frame(cv::Rect(1400, 900, small.cols, small.rows)));
    const Made cases[] = {
        {"close-up", close_up,
         [=](const VPoint2D& p) { return VPoint2D(5.0 * (p.x - x0 + 0.5) - 0.5, 5.0 * (p.y - y0 + 0.5) - 0.5); }, 5.0,
         true},
        {"cut by the left edge", cut, [=](const VPoint2D& p) { return VPoint2D(p.x - cx, p.y); }, 1.0, true},
        {"grey", grey3, [](const VPoint2D& p) { return p; }, 1.0, true},
        {"small in a big frame", frame,
         [](const VPoint2D& p) { return VPoint2D(0.3 * (p.x + 0.5) - 0.5 + 1400, 0.3 * (p.y + 0.5) - 0.5 + 900); }, 0.3,
         true},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.picture.cols, h = c.picture.rows;
        realface::FaceEngine f;
        f.picture = to_map(c.picture);
        // The rectangle the user draws: centred between the eyes and the
        // mouth, 2.2 eye distances a side.
        const VPoint2D eyes_mid = (marks.left_eye_centre() + marks.right_eye_centre()) * 0.5;
        const VPoint2D mouth_mid = (marks.points[facemarks::mouth_left] + marks.points[facemarks::mouth_right]) * 0.5;
        const VPoint2D centre = c.map((eyes_mid + mouth_mid) * 0.5);
        const double side = 2.2 * iod * c.scale;
        f.face = find_in_rectangle(*f.picture, HLXVisionLib::VRect(centre, side, side, 0.0),
                                   {c.map(marks.left_eye_centre()), c.map(marks.right_eye_centre())}, iod * c.scale);
        ASSERT_TRUE(f.face.error.empty()) << f.face.error;
        for (unsigned i = 0; i < f.face.features.inq_no_points(); ++i) {
            const VPoint2D& p = f.face.features[i];
            if (p.inq_is_set()) {
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "feature point " << i << " is not finite";
            }
        }
        f.engine = std::make_unique<Beautifier3>(false);
        realface::set_up(&f, kytest::data_dir());

        const ZGeneralPixelMap neutral = realface::render_first_sections(*f.engine, realface::neutral_params(), w, h);
        ASSERT_EQ(neutral.inq_width(), w);
        ASSERT_EQ(neutral.inq_height(), h);
        int off = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 4 * w; ++x)
                if (x % 4 != 3)
                    off += std::abs(int(neutral.inq_row(y)[x]) - int(f.picture->inq_row(y)[x])) > 1;
        EXPECT_EQ(off, 0) << "samples of the neutral render off the photograph";

        std::array<double, Beautifier3::no_params> smoothing = realface::neutral_params();
        smoothing[25] = smoothing[32] = 1.0;
        const ZGeneralPixelMap smooth = realface::render_first_sections(*f.engine, smoothing, w, h);
        ASSERT_EQ(smooth.inq_width(), w);
        const ZGeneralPixelMap* skin = f.engine->inq_mask(Beautifier3::MASK_SKIN);
        ASSERT_NE(skin, nullptr);
        ASSERT_EQ(skin->inq_width(), w);
        ASSERT_EQ(skin->inq_height(), h);
        int outside_changed = 0, inside_changed = 0;
        for (int y = 0; y < h; ++y) {
            const bool deep = skin->inq_bytes_per_sample() == 2;
            for (int x = 0; x < w; ++x) {
                const int m = deep ? skin->inq_row_as<std::uint16_t>(y)[x] : skin->inq_row(y)[x];
                bool changed = false;
                for (int k = 0; k < 3; ++k)
                    changed = changed || smooth.inq_row(y)[4 * x + k] != neutral.inq_row(y)[4 * x + k];
                if (m == 0)
                    outside_changed += changed;
                else
                    inside_changed += changed;
            }
        }
        EXPECT_EQ(outside_changed, 0) << "pixels outside the skin mask changed by smoothing";
        if (c.skin_changes) {
            EXPECT_GT(inside_changed, 0) << "smoothing changed no pixel of the skin";
        }
        std::printf("%s: %d skin pixels changed by smoothing\n", c.name, inside_changed);
    }
}

}  // namespace
