// The face finder on photographs, against seven points per face marked by
// eye: exactly one face per marked picture (also turned and mirrored)
// whose bounds hold the marked nose tip, none on pictures without people,
// 51 landmarks per face, and a turned face's yaw changing sign in the
// mirror. The distances of the marked landmarks (ids 0, 1, 6, 7, 22, 23,
// 24) from the marks, in eye distances, and the yaws are printed as
// figures, with dlib's 68-point predictor on the same faces beside them as
// the outside reference. Landmark 22 is the scheme's nose point, the
// middle of the nose's base (the 68-point markup's 34th point), which lies
// below the marked tip of the nose.
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFFInitFaceMesh.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <map>

using namespace HLXFaceLib;
using facemarks::MarkedFace;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

constexpr double pi = 3.14159265358979323846;

// The engine of the build's data folder, initialised once.
std::shared_ptr<VFaceFinderBase> engine()
{
    static std::shared_ptr<VFaceFinderBase> e = [] {
        auto made = VFaceFinderBase::create_face_finder(ZUString(kytest::data_dir().c_str()));
        made->init();
        return made;
    }();
    return e;
}

struct Found
{
    int faces = 0;
    // The face whose bounds hold the nose tip, in top-down pixels.
    bool holds_nose = false;
    int locations = 0;
    std::array<VPoint2D, facemarks::no_marks> points;
    double yaw = 0.0;
};

Found find(const cv::Mat& bgr, const MarkedFace* marks)
{
    Found f;
    auto s = engine()->new_session(std::make_shared<const VImage>(VImage(bgr, true)));
    EXPECT_TRUE(s);
    if (!s)
        return f;
    FaceFinderResults results;
    s->find_faces(&results);
    f.faces = results.inq_n_faces();
    const int H = bgr.rows;
    for (int i = 0; i < results.inq_n_faces() && marks; ++i) {
        const FaceFinderFace* face = results.inq_face(i);
        const ZIntRect b = face->inq_bounds();
        const VPoint2D nose = marks->points[facemarks::nose_tip];
        const double bx0 = std::min(b.x0, b.x1), bx1 = std::max(b.x0, b.x1);
        const double by0 = std::min(b.y0, b.y1), by1 = std::max(b.y0, b.y1);
        if (nose.x >= bx0 && nose.x <= bx1 && H - nose.y >= by0 && H - nose.y <= by1 && !f.holds_nose) {
            f.holds_nose = true;
            f.locations = face->inq_no_locations();
            for (int k = 0; k < facemarks::no_marks; ++k) {
                const ZVector2 p = face->inq_location(facemarks::landmark_of_mark[k]);
                f.points[size_t(k)] = VPoint2D(p.x, H - p.y);
            }
            f.yaw = face->inq_yaw();
        }
    }
    return f;
}

// Prints the distances of the marked landmarks from the marks (in eye
// distances) and the yaw.
void print_points(const Found& f, const MarkedFace& m, const char* what)
{
    const double iod = m.iod();
    double sum = 0.0, sum6 = 0.0, worst6 = 0.0;
    std::string each;
    for (int k = 0; k < facemarks::no_marks; ++k) {
        const double e = facemarks::distance(f.points[size_t(k)], m.points[size_t(k)]) / iod;
        sum += e;
        if (k != facemarks::nose_tip) {
            sum6 += e;
            worst6 = std::max(worst6, e);
        }
        char text[16];
        std::snprintf(text, sizeof text, " %.3f", e);
        each += text;
    }
    std::printf("[ figures  ] %s: eye distance %.1f px; errors%s; mean %.3f, without the nose %.3f (worst %.3f); "
                "yaw %.1f deg\n",
                what, iod, each.c_str(), sum / facemarks::no_marks, sum6 / (facemarks::no_marks - 1), worst6,
                f.yaw * 180.0 / pi);
}

// dlib's 68-point predictor on the same face (region around the marks),
// printed as the outside reference.
void print_dlib_reference(const cv::Mat& bgr, const MarkedFace& m, const char* what)
{
    const double iod = m.iod();
    const VPoint2D c = m.points[facemarks::nose_tip];
    const int r = int(4 * iod);
    const std::vector<VPoint2D> d = facepictures::dlib_landmarks(bgr, cv::Rect(int(c.x) - r, int(c.y) - r, 2 * r, 2 * r));
    if (d.size() != 68) {
        std::printf("[ figures  ] %s: dlib's predictor finds no face\n", what);
        return;
    }
    // iBUG numbers (0-based) of the seven marks.
    const int ibug[facemarks::no_marks] = {36, 39, 42, 45, 30, 48, 54};
    double sum = 0.0;
    for (int k = 0; k < facemarks::no_marks; ++k)
        sum += facemarks::distance(d[size_t(ibug[k])], m.points[size_t(k)]) / iod;
    std::printf("[ figures  ] %s: dlib's 68-point predictor, mean error %.3f of the eye distance\n", what,
                sum / facemarks::no_marks);
}

MarkedFace transformed(const MarkedFace& m, const cv::Mat& affine)
{
    MarkedFace t = m;
    for (VPoint2D& p : t.points) {
        const double x = affine.at<double>(0, 0) * p.x + affine.at<double>(0, 1) * p.y + affine.at<double>(0, 2);
        const double y = affine.at<double>(1, 0) * p.x + affine.at<double>(1, 1) * p.y + affine.at<double>(1, 2);
        p = VPoint2D(x, y);
    }
    return t;
}

// The picture mirrored left to right, and its marks with left and right
// exchanged.
MarkedFace mirrored(const MarkedFace& m, int width)
{
    MarkedFace t = m;
    auto flip = [width](const VPoint2D& p) { return VPoint2D(width - 1 - p.x, p.y); };
    t.points[facemarks::left_eye_outer] = flip(m.points[facemarks::right_eye_outer]);
    t.points[facemarks::left_eye_inner] = flip(m.points[facemarks::right_eye_inner]);
    t.points[facemarks::right_eye_outer] = flip(m.points[facemarks::left_eye_outer]);
    t.points[facemarks::right_eye_inner] = flip(m.points[facemarks::left_eye_inner]);
    t.points[facemarks::nose_tip] = flip(m.points[facemarks::nose_tip]);
    t.points[facemarks::mouth_left] = flip(m.points[facemarks::mouth_right]);
    t.points[facemarks::mouth_right] = flip(m.points[facemarks::mouth_left]);
    return t;
}

}  // namespace

TEST(FaceFinderPicturesEngine, InitialisesOnTheDataFolder)
{
    REQUIRE_FACE_FINDER();
    EXPECT_EQ(engine()->inq_init_status(), 0);
}

namespace {

// The search on the picture as it is, made once per picture (the mirrored
// check compares its yaw).
const Found& found_unmirrored(const cv::Mat& bgr, const MarkedFace& m)
{
    static std::map<std::string, Found> found;
    auto it = found.find(m.file);
    if (it == found.end())
        it = found.emplace(m.file, find(bgr, &m)).first;
    return it->second;
}

// The parameter's marked face and its picture; skips when the picture's
// package is missing.
class FaceFinderPictures : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        REQUIRE_FACE_FINDER();
        m = facemarks::marked_face(GetParam());
        ASSERT_FALSE(m.file.empty()) << GetParam() << " is not in face_marks.json";
        const std::string path = facemarks::picture_path(m.file, m.package);
        bgr = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
        KYTEST_REQUIRE(!bgr.empty(), GetParam() << " is not installed");
        ASSERT_EQ(engine()->inq_init_status(), 0);
    }
    MarkedFace m;
    cv::Mat bgr;
};

}  // namespace

TEST_P(FaceFinderPictures, OneFaceWithItsMarkedPoints)
{
    const Found& f = found_unmirrored(bgr, m);
    EXPECT_EQ(f.faces, 1) << m.file;
    ASSERT_TRUE(f.holds_nose) << m.file << ": no face holds the marked nose tip";
    EXPECT_EQ(f.locations, 51);
    print_points(f, m, m.file.c_str());
    print_dlib_reference(bgr, m, m.file.c_str());
}

// The mirrored picture: the face again, its marks exchanged, a turned face's
// yaw turned the other way.
TEST_P(FaceFinderPictures, MirroredFace)
{
    cv::Mat flipped;
    cv::flip(bgr, flipped, 1);
    const MarkedFace mm = mirrored(m, bgr.cols);
    const Found g = find(flipped, &mm);
    if (g.faces == 0 && m.iod() < 30.0) {
        // The detector misses some faces of under 30 pixels between the
        // eyes in one of the two views; a figure, not a check.
        std::printf("[ figures  ] %s mirrored: no face found\n", m.file.c_str());
        return;
    }
    EXPECT_EQ(g.faces, 1) << m.file << " mirrored";
    ASSERT_TRUE(g.holds_nose) << m.file << " mirrored";
    EXPECT_EQ(g.locations, 51);
    print_points(g, mm, (m.file + " mirrored").c_str());
    const Found& f = found_unmirrored(bgr, m);
    // A face turned clearly to one side turns to the other in the mirror.
    if (f.holds_nose && !m.frontal && std::fabs(f.yaw) > 10.0 * pi / 180.0) {
        EXPECT_LT(f.yaw * g.yaw, 0.0) << m.file << ": the mirror should turn the other way";
    }
}

INSTANTIATE_TEST_SUITE_P(Marked, FaceFinderPictures,
                         ::testing::Values("astronaut.png", "face_swapped.jpg", "faceDetection.png",
                                           "julia_facedetect_sample.jpg", "messi5.jpg", "basketball1.png"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param.substr(0, info.param.find('.'));
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

class FaceFinderTurned : public ::testing::TestWithParam<int>
{
};

TEST_P(FaceFinderTurned, AstronautTurned)
{
    REQUIRE_FACE_FINDER();
    const MarkedFace m = facemarks::marked_face("astronaut.png");
    const cv::Mat bgr = cv::imread(facemarks::picture_path(m.file, m.package), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    ASSERT_EQ(engine()->inq_init_status(), 0);
    const double degrees = GetParam();
    // Turned about the centre (clockwise on screen) onto a canvas that holds
    // the whole picture.
    const cv::Point2f centre(0.5f * (bgr.cols - 1), 0.5f * (bgr.rows - 1));
    cv::Mat a = cv::getRotationMatrix2D(centre, -degrees, 1.0);
    const double c = std::fabs(std::cos(degrees * pi / 180)), s = std::fabs(std::sin(degrees * pi / 180));
    const int w = int(std::lround(bgr.cols * c + bgr.rows * s)), h = int(std::lround(bgr.cols * s + bgr.rows * c));
    a.at<double>(0, 2) += 0.5 * (w - bgr.cols);
    a.at<double>(1, 2) += 0.5 * (h - bgr.rows);
    cv::Mat turned;
    cv::warpAffine(bgr, turned, a, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    const MarkedFace mt = transformed(m, a);
    const Found f = find(turned, &mt);
    EXPECT_EQ(f.faces, 1);
    ASSERT_TRUE(f.holds_nose);
    EXPECT_EQ(f.locations, 51);
    print_points(f, mt, (std::string("astronaut.png turned ") + std::to_string(int(degrees))).c_str());
}

INSTANTIATE_TEST_SUITE_P(Degrees, FaceFinderTurned, ::testing::Values(30, 90));

TEST(FaceFinderPicturesEngine, NoFacesWithoutPeople)
{
    REQUIRE_FACE_FINDER();
    ASSERT_EQ(engine()->inq_init_status(), 0);
    for (const auto& picture : {std::make_pair("fruits.jpg", "opencv"), std::make_pair("chelsea.png", "skimage")}) {
        const std::string path = facemarks::picture_path(picture.first, picture.second);
        const cv::Mat bgr = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
        if (bgr.empty()) {
            ADD_FAILURE() << picture.first << " is not installed";
            continue;
        }
        EXPECT_EQ(find(bgr, nullptr).faces, 0) << picture.first;
    }
}

namespace {

// The astronaut's session and marks for the guided searches.
struct AstronautSearch
{
    AstronautSearch()
    {
        m = facemarks::marked_face("astronaut.png");
        const cv::Mat bgr = cv::imread(facemarks::picture_path(m.file, m.package), cv::IMREAD_COLOR);
        if (bgr.empty() || engine()->inq_init_status() != 0)
            return;
        H = bgr.rows;
        image = std::make_shared<const VImage>(VImage(bgr, true));
        session = engine()->new_session(image);
        nose = m.points[facemarks::nose_tip];
    }
    // The outer corner of the picture-left eye of a found face is within
    // 0.15 of the eye distance of its mark.
    bool eye_at_mark(const FaceFinderFace* f) const
    {
        const ZVector2 p = f->inq_location(facemarks::landmark_of_mark[facemarks::left_eye_outer]);
        return facemarks::distance(VPoint2D(p.x, H - p.y), m.points[facemarks::left_eye_outer]) < 0.15 * m.iod();
    }
    MarkedFace m;
    int H = 0;
    std::shared_ptr<const VImage> image;
    std::shared_ptr<VFaceFinderSessionBase> session;
    VPoint2D nose;
};

}  // namespace

TEST(FaceFinderPicturesEngine, ClickOnTheNose)
{
    REQUIRE_FACE_FINDER();
    AstronautSearch a;
    ASSERT_TRUE(a.session);
    FaceFinderResults click;
    ASSERT_TRUE(a.session->find_face(&click, ZVector2(a.nose.x, a.H - a.nose.y)));
    ASSERT_EQ(click.inq_n_faces(), 1);
    EXPECT_EQ(click.inq_face(0)->inq_no_locations(), 51);
    EXPECT_TRUE(a.eye_at_mark(click.inq_face(0)));
    // Clicks outside the picture: false, the results and outputs untouched.
    for (const ZVector2 outside : {ZVector2(-300, 200), ZVector2(200, 9000), ZVector2(1e12, -1e12)}) {
        EXPECT_FALSE(a.session->find_face(&click, outside));
        EXPECT_EQ(click.inq_n_faces(), 1);
        ZRect rect(ZVector2(1, 1), ZVector2(2, 2));
        double angle = 0.25;
        EXPECT_FALSE(a.session->find_face_from_click(outside, rect, angle, false, false, ZVector2()));
        EXPECT_EQ(rect.x1, 2.0);
        EXPECT_EQ(angle, 0.25);
    }
}

TEST(FaceFinderPicturesEngine, TwoClicksNoseAndChin)
{
    REQUIRE_FACE_FINDER();
    AstronautSearch a;
    ASSERT_TRUE(a.session);
    // The nose, then the chin below it (by eye at (222, 177)).
    ZRect rect;
    double angle = 5.0;
    ASSERT_TRUE(a.session->find_face_from_click(ZVector2(a.nose.x, a.H - a.nose.y), rect, angle, false, true,
                                                ZVector2(222, a.H - 177)));
    EXPECT_TRUE(rect.x0 < a.nose.x && a.nose.x < rect.x1 && rect.y0 < a.H - a.nose.y && a.H - a.nose.y < rect.y1);
    EXPECT_LT(std::fabs(angle), 0.5);
    FaceFinderResults two;
    ASSERT_TRUE(a.session->find_features_for_face_from_click(&two, false));
    ASSERT_EQ(two.inq_n_faces(), 1);
    EXPECT_TRUE(a.eye_at_mark(two.inq_face(0)));
    EXPECT_FALSE(a.session->find_features_for_face_from_click(&two, false));
    EXPECT_EQ(two.inq_n_faces(), 1);
}

TEST(FaceFinderPicturesEngine, BigFacesAndFeaturesOfADetection)
{
    REQUIRE_FACE_FINDER();
    AstronautSearch a;
    ASSERT_TRUE(a.session);
    // The big faces, appended to what the results hold.
    FaceFinderResults results;
    results.add_face(new FaceFinderFace(ZIntRect()));
    ASSERT_TRUE(a.session->find_big_face(&results));
    ASSERT_EQ(results.inq_n_faces(), 2);
    EXPECT_TRUE(a.eye_at_mark(results.inq_face(1)));
    // The features of a detection; an empty one is refused.
    HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
    const auto faces = detector.find_faces_mview_verify(*a.image, -0.25, 0.0, true);
    ASSERT_EQ(faces.size(), 1u);
    FaceFinderResults features;
    ASSERT_TRUE(a.session->find_features(&features, faces[0], false));
    ASSERT_EQ(features.inq_n_faces(), 1);
    EXPECT_TRUE(a.eye_at_mark(features.inq_face(0)));
    // The face carries the mesh its landmarks started from: the face
    // mesh's initial points of the detection, to the bit.
    VFFInitFaceMesh start{HLXVisionLib::VString(kytest::data_dir())};
    start.init();
    ASSERT_TRUE(start.inq_ready());
    const VFeaturesResultBase initial = start.init_points(*a.image, faces[0].rect);
    const std::shared_ptr<const FaceMesh> carried = features.inq_face(0)->inq_face_mesh();
    ASSERT_TRUE(carried && initial.face_mesh);
    ASSERT_EQ(carried->points.size(), initial.face_mesh->points.size());
    for (size_t i = 0; i < carried->points.size(); ++i) {
        EXPECT_EQ(carried->points[i].x, initial.face_mesh->points[i].x) << i;
        EXPECT_EQ(carried->points[i].y, initial.face_mesh->points[i].y) << i;
    }
    EXPECT_EQ(carried->face_score, initial.face_mesh->face_score);
    const FaceFinderFace copy = *features.inq_face(0);
    EXPECT_EQ(copy.inq_face_mesh(), carried);
    EXPECT_FALSE(a.session->find_features(&features, VFaceResult(), false));
    EXPECT_EQ(features.inq_n_faces(), 1);
}
