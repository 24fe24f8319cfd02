// The face detector and the face finder on pictures a user could open that
// they were not made for: 1 x 1, 2 x 2, 3 x 1000, 1000 x 3, 20000 x 40 and
// 40000 x 300 pictures (wider than OpenCV's warps take, doubled or not),
// grey (one layer), all black, all white, one flat colour, pure noise, and
// a face filling the whole frame (astronaut.png cut to the face marked by
// eye in tests/HLXFaceLib/data/face_marks.json); the astronaut as grey and
// 16-bit pixel maps, as the face editor hands its photograph over. The
// detector runs as the face markup runs it (the click search on the vision
// image doubled, then the thorough search), the finder as the face editor
// does (every face, then the landmarks of a detection given by the user's
// rectangle).
//
// Every search must return, and what it returns must be finite and lie on
// the picture (a detection's centre inside it, grown by half the longer
// side; landmarks likewise). On the pictures without a face, no face. On
// the face filling the frame, the landmarks of the detection spanning the
// frame put the eye corners and the mouth corners within 0.25 eye
// distances of their marks.
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXFaceLib/Detection/FaceDetectorTestSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

struct Picture
{
    std::string name;
    VImage image;
    bool has_face = false;
};

VImage from_mat(const cv::Mat& m)
{
    return VImage(m, true);
}

// The degenerate pictures; none shows a face.
std::vector<Picture> degenerate_pictures()
{
    cv::RNG rng(11);
    cv::Mat noise(480, 640, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    VImage grey(300, 400, 1);
    for (unsigned r = 0; r < 300; ++r)
        for (unsigned c = 0; c < 400; ++c)
            grey.inq_data_ptr()[r * 400 + c] = static_cast<unsigned char>((r + c) % 256);
    return {
        {"1 x 1", from_mat(cv::Mat(1, 1, CV_8UC3, cv::Scalar(40, 90, 200)))},
        {"2 x 2", from_mat(cv::Mat(2, 2, CV_8UC3, cv::Scalar(40, 90, 200)))},
        {"3 wide", from_mat(cv::Mat(1000, 3, CV_8UC3, cv::Scalar(128, 128, 128)))},
        {"3 high", from_mat(cv::Mat(3, 1000, CV_8UC3, cv::Scalar(128, 128, 128)))},
        {"20000 x 40", from_mat(cv::Mat(40, 20000, CV_8UC3, cv::Scalar(20, 200, 20)))},
        {"40000 x 300", from_mat(cv::Mat(300, 40000, CV_8UC3, cv::Scalar(20, 200, 20)))},
        {"grey", grey},
        {"black", from_mat(cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0)))},
        {"white", from_mat(cv::Mat(480, 640, CV_8UC3, cv::Scalar(255, 255, 255)))},
        {"flat", from_mat(cv::Mat(480, 640, CV_8UC3, cv::Scalar(15, 167, 243)))},
        {"noise", from_mat(noise)},
    };
}

bool finite(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Finite and within half the longer side of a w x h picture.
bool near_picture(const VPoint2D& p, double w, double h)
{
    const double m = 0.5 * std::max(w, h);
    return finite(p) && p.x >= -m && p.x <= w + m && p.y >= -m && p.y <= h + m;
}

void expect_sound(const VFaceResult& f, double w, double h, const std::string& what)
{
    if (f.inq_is_empty())
        return;
    EXPECT_TRUE(near_picture(f.rect.center, w, h))
        << what << ": a detection at " << f.rect.center.x << ", " << f.rect.center.y;
    EXPECT_TRUE(std::isfinite(f.rect.width) && std::isfinite(f.rect.height) && std::isfinite(f.rect.angle)) << what;
}

VMultiViewFaceDLib& detector()
{
    static VMultiViewFaceDLib d(HLXVisionLib::VString(kytest::data_dir()));
    return d;
}

std::shared_ptr<VFaceFinderBase> engine()
{
    static std::shared_ptr<VFaceFinderBase> e = [] {
        auto made = VFaceFinderBase::create_face_finder(ZUString(kytest::data_dir().c_str()));
        made->init();
        return made;
    }();
    return e;
}

// The face markup's search on the picture (the vision image, whose longer
// side is at most 1131 pixels, doubled; a larger picture is searched as
// it is).
void search_like_the_markup(const Picture& p)
{
    const bool vision_sized = std::max(p.image.inq_no_cols(), p.image.inq_no_rows()) <= 1131;
    const VImage search = vision_sized ? p.image.inq_resize(2.0) : p.image;
    const double w = search.inq_no_cols(), h = search.inq_no_rows();
    const VPoint2D click(0.5 * w, 0.5 * h);
    VRect fallback(click, 0.0, 0.0, 0.0);
    const VFaceResult at_click = detector().find_face_from_click(search, click, 0, &fallback);
    expect_sound(at_click, w, h, p.name + ", click search");
    const std::vector<VFaceResult> all = detector().find_faces_thorough(search, -0.5, -1000.0);
    for (const VFaceResult& f : all)
        expect_sound(f, w, h, p.name + ", thorough search");
    if (!p.has_face) {
        EXPECT_TRUE(at_click.inq_is_empty()) << p.name << ": a face found at the click on a picture without one";
    }
}

// Landmarks of every found face finite and near the picture (bottom-up).
void expect_sound_faces(const FaceFinderResults& results, double w, double h, const std::string& what)
{
    for (int i = 0; i < results.inq_n_faces(); ++i) {
        const FaceFinderFace* face = results.inq_face(i);
        ASSERT_TRUE(face) << what;
        for (int k = 0; k < face->inq_no_locations(); ++k) {
            if (!face->inq_has_location(k))
                continue;
            const ZVector2 p = face->inq_location(k);
            EXPECT_TRUE(near_picture(VPoint2D(p.x, h - p.y), w, h))
                << what << ": landmark " << k << " at " << p.x << ", " << p.y;
        }
        EXPECT_TRUE(std::isfinite(face->inq_yaw())) << what;
    }
}

class UnusualFacePictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string missing = facemarks::missing_face_finder_file(kytest::data_dir());
        KYTEST_REQUIRE(missing.empty(), "the face finder's " << missing << " is not in the data folder");
        REQUIRE_BANK();
    }
};

TEST_F(UnusualFacePictures, DetectorOnDegeneratePictures)
{
    for (const Picture& p : degenerate_pictures())
        search_like_the_markup(p);
}

TEST_F(UnusualFacePictures, FinderOnDegeneratePictures)
{
    ASSERT_EQ(engine()->inq_init_status(), 0);
    for (const Picture& p : degenerate_pictures()) {
        const double w = p.image.inq_no_cols(), h = p.image.inq_no_rows();
        auto session = engine()->new_session(std::make_shared<const VImage>(p.image));
        ASSERT_TRUE(session) << p.name;
        FaceFinderResults all;
        session->find_faces(&all);
        EXPECT_EQ(all.inq_n_faces(), 0) << p.name << ": a face found on a picture without one";
        expect_sound_faces(all, w, h, p.name + ", every face");
        // The user's rectangle over the middle of the picture.
        VFaceResult drawn;
        drawn.rect = VRect(VPoint2D(0.5 * w, 0.5 * h), std::max(1.0, 0.5 * std::min(w, h)),
                           std::max(1.0, 0.5 * std::min(w, h)), 0.0);
        FaceFinderResults one;
        session->find_features(&one, drawn, false);
        expect_sound_faces(one, w, h, p.name + ", the drawn rectangle");
    }
}

// The astronaut's face cut so that it fills the frame: forehead and chin
// off the picture, the cheeks at its sides.
TEST_F(UnusualFacePictures, FaceFillingTheFrame)
{
    const facemarks::MarkedFace marks = facemarks::marked_face("astronaut.png");
    ASSERT_EQ(marks.file, "astronaut.png");
    const std::string path = facemarks::picture_path(marks.file, marks.package);
    KYTEST_REQUIRE(!path.empty() && QFile::exists(QString::fromStdString(path)), "astronaut.png is not installed");
    const cv::Mat astronaut = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(astronaut.empty());
    const double iod = marks.iod();
    const int x0 = int(marks.points[facemarks::left_eye_outer].x - 0.3 * iod);
    const int x1 = int(marks.points[facemarks::right_eye_outer].x + 0.3 * iod);
    const int y0 = int(marks.points[facemarks::left_eye_outer].y - 0.3 * iod);
    const int y1 = int(marks.points[facemarks::mouth_left].y + 0.25 * iod);
    const cv::Mat crop = astronaut(cv::Rect(x0, y0, x1 - x0, y1 - y0)).clone();
    const Picture p{"face filling the frame", from_mat(crop), true};
    search_like_the_markup(p);

    const double w = crop.cols, h = crop.rows;
    auto session = engine()->new_session(std::make_shared<const VImage>(p.image));
    ASSERT_TRUE(session);
    FaceFinderResults all;
    session->find_faces(&all);
    EXPECT_LE(all.inq_n_faces(), 1);
    expect_sound_faces(all, w, h, "face filling the frame, every face");

    // The user's rectangle: the whole frame.
    VFaceResult drawn;
    drawn.rect = VRect(VPoint2D(0.5 * w, 0.5 * h), w, h, 0.0);
    FaceFinderResults one;
    ASSERT_TRUE(session->find_features(&one, drawn, false));
    ASSERT_EQ(one.inq_n_faces(), 1);
    expect_sound_faces(one, w, h, "face filling the frame, the drawn rectangle");
    const FaceFinderFace* face = one.inq_face(0);
    for (int k : {facemarks::left_eye_outer, facemarks::left_eye_inner, facemarks::right_eye_inner,
                  facemarks::right_eye_outer, facemarks::mouth_left, facemarks::mouth_right}) {
        const ZVector2 got = face->inq_location(facemarks::landmark_of_mark[k]);
        const VPoint2D want(marks.points[size_t(k)].x - x0, marks.points[size_t(k)].y - y0);
        const double e = std::hypot(got.x - want.x, (h - got.y) - want.y) / iod;
        EXPECT_LT(e, 0.25) << "mark " << k << " at " << got.x << ", " << h - got.y << ", marked at " << want.x << ", "
                           << want.y;
    }
}

// The face editor hands the finder its photograph as a pixel map of the
// file's format: the astronaut as an 8-bit and a 16-bit grey map and a
// 16-bit colour map gives one face, whose bounds hold the nose tip marked
// by eye.
TEST_F(UnusualFacePictures, FinderOnGreyAndSixteenBitMaps)
{
    const facemarks::MarkedFace marks = facemarks::marked_face("astronaut.png");
    ASSERT_EQ(marks.file, "astronaut.png");
    const std::string path = facemarks::picture_path(marks.file, marks.package);
    KYTEST_REQUIRE(!path.empty() && QFile::exists(QString::fromStdString(path)), "astronaut.png is not installed");
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const int w = bgr.cols, h = bgr.rows;
    for (const zpixelformat_t format : {zpf_y8, zpf_y16, zpf_bgra16}) {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        ZGeneralPixelMap map(w, h, format);
        for (int r = 0; r < h; ++r) {
            unsigned char* row = map.inq_row(h - 1 - r);
            for (int x = 0; x < w; ++x) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(r, x);
                const unsigned g = grey.at<unsigned char>(r, x);
                if (format == zpf_y8) {
                    row[x] = static_cast<unsigned char>(g);
                } else if (format == zpf_y16) {
                    reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(257 * g);
                } else {
                    std::uint16_t* q = reinterpret_cast<std::uint16_t*>(row) + 4 * x;
                    q[0] = static_cast<std::uint16_t>(257 * p[0]);
                    q[1] = static_cast<std::uint16_t>(257 * p[1]);
                    q[2] = static_cast<std::uint16_t>(257 * p[2]);
                    q[3] = 65535;
                }
            }
        }
        auto session = engine()->new_session(std::make_shared<const VImage>(map));
        ASSERT_TRUE(session);
        FaceFinderResults all;
        session->find_faces(&all);
        ASSERT_EQ(all.inq_n_faces(), 1);
        expect_sound_faces(all, w, h, "astronaut");
        const ZIntRect b = all.inq_face(0)->inq_bounds();
        const VPoint2D nose = marks.points[facemarks::nose_tip];
        EXPECT_TRUE(nose.x >= std::min(b.x0, b.x1) && nose.x <= std::max(b.x0, b.x1) &&
                    h - nose.y >= std::min(b.y0, b.y1) && h - nose.y <= std::max(b.y0, b.y1));
    }
}

}  // namespace
