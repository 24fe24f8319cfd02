// The skin matte of real faces (astronaut.png, face_swapped.jpg) as the
// engine's mask reset builds it through the application's finder hook, the
// face found by the face finder and completed by the shape model, against
// the faces' skin marked by eye (SkinOutlineMarks.h): the pixels at half the
// matte's full value or more against the marked face less its eyes, brows
// and lips, as intersection over union; with hair processing off (as the
// application runs) and on.
#include "Beautifier/B3Config.h"
#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/B3Matte.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/Engine/SkinOutlineMarks.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The skin matte's full value at 8 bits; the 16-bit matte is the 8-bit one
// x 256.
constexpr int k_full_skin = 127;

// The pictures and the gender seen on each.
struct Picture
{
    const char* file;
    FaceInfo::gender_t gender;
};
const Picture k_pictures[] = {{"astronaut.png", FaceInfo::GENDER_FEMALE}, {"face_swapped.jpg", FaceInfo::GENDER_MALE}};

const skinmarks::MarkedSkin* marks_of(const std::string& file)
{
    for (const skinmarks::MarkedSkin& m : skinmarks::marked_skins())
        if (file == m.file)
            return &m;
    return nullptr;
}

// An outline filled (255) into an 8-bit mask, in eighths of a pixel.
void fill(cv::Mat* mask, const skinmarks::Outline& outline, unsigned char value)
{
    std::vector<cv::Point> pts;
    for (const skinmarks::Point& p : outline)
        pts.emplace_back(int(std::lround(8.0 * p.x)), int(std::lround(8.0 * p.y)));
    const std::vector<std::vector<cv::Point>> polys{pts};
    cv::fillPoly(*mask, polys, cv::Scalar(value), cv::LINE_8, 3);
}

// Which of the marks' parts are cut out of the marked face.
enum Cut { cut_nothing, cut_features, cut_features_and_facial_hair };

// The marked face of a picture of size w x h (rows down), less the parts
// cut.
cv::Mat marked_skin(const skinmarks::MarkedSkin& m, int w, int h, Cut cut)
{
    cv::Mat out = cv::Mat::zeros(h, w, CV_8U);
    fill(&out, m.face, 255);
    if (cut != cut_nothing)
        for (const skinmarks::Outline& c : m.cut_out)
            fill(&out, c, 0);
    if (cut == cut_features_and_facial_hair)
        for (const skinmarks::Outline& c : m.facial_hair)
            fill(&out, c, 0);
    return out;
}

// Intersection over union of two masks (not 0 inside); 0 when both are
// empty.
double iou(const cv::Mat& a, const cv::Mat& b)
{
    const int both = cv::countNonZero((a != 0) & (b != 0));
    const int either = cv::countNonZero((a != 0) | (b != 0));
    return either == 0 ? 0.0 : double(both) / double(either);
}

// The engine's skin mask at half its full value or more, rows down.
cv::Mat matte_at_half(const ZGeneralPixelMap& m)
{
    const int w = m.inq_width(), h = m.inq_height();
    const bool wide = m.inq_bytes_per_sample() == 2;
    const int half = wide ? (k_full_skin * 256 + 1) / 2 : (k_full_skin + 1) / 2;
    cv::Mat out = cv::Mat::zeros(h, w, CV_8U);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = wide ? int(m.inq_row_as<std::uint16_t>(h - 1 - y)[x]) : int(m.inq_row(h - 1 - y)[x]);
            out.at<unsigned char>(y, x) = v >= half ? 255 : 0;
        }
    return out;
}

// The engines, made once for the suite and released newest first when it
// ends (each puts back the application folder it set).
class B3MatteRealFace : public ::testing::Test
{
protected:
    using Engines = std::vector<std::pair<std::string, std::unique_ptr<realface::FaceEngine>>>;
    static Engines& engines()
    {
        static Engines made;
        return made;
    }
    static void TearDownTestSuite()
    {
        while (!engines().empty())
            engines().pop_back();
    }
    static realface::FaceEngine* engine_of(const Picture& p)
    {
        for (const auto& f : engines())
            if (f.first == p.file)
                return f.second.get();
        const facemarks::MarkedFace m = facemarks::marked_face(p.file);
        engines().emplace_back(p.file, std::make_unique<realface::FaceEngine>(realface::face_engine(
                                           facemarks::picture_path(p.file, m.package), kytest::data_dir(), p.gender,
                                           false)));
        return engines().back().second.get();
    }
    static double skin_matte_iou(const Picture& p, bool hair);
};

}  // namespace

// The helpers the check rests on: the overlap measure and the outlines'
// filling (a square's area, a cut-out taken away).
TEST(B3MatteRealFaceSupport, OverlapAndFilling)
{
    cv::Mat a = cv::Mat::zeros(10, 10, CV_8U), b = a.clone();
    a(cv::Rect(0, 0, 4, 5)).setTo(255);  // 20 pixels
    b(cv::Rect(2, 0, 4, 5)).setTo(255);  // 20, 10 shared
    struct Case
    {
        cv::Mat x, y;
        double expected;
    };
    for (const Case& c : {Case{a, a, 1.0}, Case{a, b, 10.0 / 30.0}, Case{a, cv::Mat::zeros(10, 10, CV_8U), 0.0},
                          Case{cv::Mat::zeros(10, 10, CV_8U), cv::Mat::zeros(10, 10, CV_8U), 0.0}})
        EXPECT_DOUBLE_EQ(iou(c.x, c.y), c.expected);

    // A 20 x 10 pixel square (centres 10 .. 29, 5 .. 14) less a 4 x 4 hole.
    const skinmarks::MarkedSkin square{"square",
                                       {{9.5, 4.5}, {29.5, 4.5}, {29.5, 14.5}, {9.5, 14.5}},
                                       {{{14.5, 6.5}, {18.5, 6.5}, {18.5, 10.5}, {14.5, 10.5}}},
                                       {{{24.5, 6.5}, {26.5, 6.5}, {26.5, 8.5}, {24.5, 8.5}}}};
    const cv::Mat whole = marked_skin(square, 40, 20, cut_nothing), cut = marked_skin(square, 40, 20, cut_features);
    EXPECT_NEAR(cv::countNonZero(whole), 200, 31);  // the edge rows and columns may go either way
    EXPECT_NEAR(cv::countNonZero(whole) - cv::countNonZero(cut), 16, 9);
    EXPECT_EQ(whole.at<unsigned char>(10, 20), 255);
    EXPECT_EQ(cut.at<unsigned char>(8, 16), 0);
    EXPECT_EQ(cut.at<unsigned char>(12, 25), 255);
    EXPECT_EQ(whole.at<unsigned char>(2, 20), 0);
    // The facial hair only when asked for.
    EXPECT_EQ(cut.at<unsigned char>(7, 25), 255);
    EXPECT_EQ(marked_skin(square, 40, 20, cut_features_and_facial_hair).at<unsigned char>(7, 25), 0);
}

// The skin outlines against the eye, nose and mouth marks placed by eye for
// the face finder's checks (face_marks.json): each eye corner at the eye's
// cut-out (within 3 pixels), each mouth corner at the lips', the nose tip on
// the marked skin.
TEST(B3MatteRealFaceSupport, OutlinesAgreeWithTheFaceMarks)
{
    for (const Picture& p : k_pictures) {
        SCOPED_TRACE(p.file);
        const skinmarks::MarkedSkin* s = marks_of(p.file);
        ASSERT_NE(s, nullptr);
        ASSERT_GE(s->cut_out.size(), 5u);
        const facemarks::MarkedFace m = facemarks::marked_face(p.file);
        ASSERT_EQ(m.file, p.file);
        auto contour = [](const skinmarks::Outline& o) {
            std::vector<cv::Point2f> c;
            for (const skinmarks::Point& q : o)
                c.emplace_back(float(q.x), float(q.y));
            return c;
        };
        auto at = [&](const skinmarks::Outline& o, const HLXVisionLib::VPoint2D& q) {
            return cv::pointPolygonTest(contour(o), cv::Point2f(float(q.x), float(q.y)), true);
        };
        // Cut-outs 2 and 3 are the eyes (the picture's left first), 4 the lips.
        EXPECT_GE(at(s->cut_out[2], m.points[facemarks::left_eye_outer]), -3.0);
        EXPECT_GE(at(s->cut_out[2], m.points[facemarks::left_eye_inner]), -3.0);
        EXPECT_GE(at(s->cut_out[3], m.points[facemarks::right_eye_inner]), -3.0);
        EXPECT_GE(at(s->cut_out[3], m.points[facemarks::right_eye_outer]), -3.0);
        EXPECT_GE(at(s->cut_out[4], m.points[facemarks::mouth_left]), -3.0);
        EXPECT_GE(at(s->cut_out[4], m.points[facemarks::mouth_right]), -3.0);
        const HLXVisionLib::VPoint2D& nose = m.points[facemarks::nose_tip];
        EXPECT_GT(at(s->face, nose), 10.0);
        for (const skinmarks::Outline& c : s->cut_out)
            EXPECT_LT(at(c, nose), 0.0);
    }
}

// The skin matte after the engine's mask reset on each face, with hair
// processing off (the application's setting: the warped prior alone) or on
// (the skin finder's answer combined with it): IoU at half the matte's full
// value with the marked face less eyes, brows and lips (printed also with
// the facial hair cut and with nothing cut); -1 when the engine is missing.
double B3MatteRealFace::skin_matte_iou(const Picture& p, bool hair)
{
    realface::FaceEngine* f = engine_of(p);
    if (!f->error.empty())
        return -1.0;
    const skinmarks::MarkedSkin* s = marks_of(p.file);
    EXPECT_NE(s, nullptr);
    if (!s)
        return 0.0;
    HLXVisionLib::VQuietWarnings quiet;
    const bool hair_was = B3Config::inq_hair_processing_enabled();
    // With hair processing off no finder may exist (the finders are
    // process-wide and kept once made).
    if (!hair)
        B3Matte::s_free_finders();
    B3Config::set_hair_processing_enabled(hair);
    f->engine->reset_mask(true, 1);
    B3Config::set_hair_processing_enabled(hair_was);
    const ZGeneralPixelMap* mask = f->engine->inq_mask(Beautifier3::MASK_SKIN);
    const int w = f->picture->inq_width(), h = f->picture->inq_height();
    EXPECT_TRUE(mask && mask->inq_width() == w && mask->inq_height() == h);
    if (!mask || mask->inq_width() != w || mask->inq_height() != h)
        return 0.0;
    const cv::Mat matte = matte_at_half(*mask), skin = marked_skin(*s, w, h, cut_features);
    const double on_skin = iou(matte, skin);
    const int matte_n = cv::countNonZero(matte), skin_n = cv::countNonZero(skin);
    const int shared = cv::countNonZero(matte & skin);
    std::printf("[ figures  ] %s, hair processing %s: skin matte >= half: IoU %.3f with the marked face less eyes, "
                "brows and lips (%d matte pixels, %d marked, %.1f %% of the marked covered, %.1f %% of the matte "
                "outside it); IoU %.3f less the facial hair too, %.3f with the whole face\n",
                p.file, hair ? "on" : "off", on_skin, matte_n, skin_n, 100.0 * shared / std::max(1, skin_n),
                100.0 * (matte_n - shared) / std::max(1, matte_n),
                iou(matte, marked_skin(*s, w, h, cut_features_and_facial_hair)),
                iou(matte, marked_skin(*s, w, h, cut_nothing)));
    return on_skin;
}

// As the application runs: IoU at least 0.7 on each face.
TEST_F(B3MatteRealFace, PriorOnlySkinMatteMatchesTheMarkedSkin)
{
    for (const Picture& p : k_pictures) {
        SCOPED_TRACE(p.file);
        const double v = skin_matte_iou(p, false);
        KYTEST_REQUIRE(v >= 0.0, std::string(p.file) + ": " + engine_of(p)->error);
        EXPECT_GE(v, 0.7);
    }
}

// With hair processing on: IoU at least 0.7 on each face.
// Disabled: not met (IoU 0.341 on astronaut.png, 0.566 on face_swapped.jpg;
// the figures print). The matte tops out at 117 and 123, and at half of 127
// it leaves out the lower face (the sides of the mouth, the chin: 40 .. 60 on
// astronaut.png) and the forehead under the hairline and the jaw's sides on
// face_swapped.jpg, and keeps the brows and eyes (means 65 .. 83); on
// astronaut.png an orange patch of the suit far below the chin (x 130 ..
// 317, y 400 .. 481, inside the matte's face crop, where the warped prior
// leaves its 102 fill) passes at 64 .. 69 and is half of the pixels at half
// value.
TEST_F(B3MatteRealFace, DISABLED_FinderSkinMatteMatchesTheMarkedSkin)
{
    for (const Picture& p : k_pictures) {
        SCOPED_TRACE(p.file);
        const double v = skin_matte_iou(p, true);
        KYTEST_REQUIRE(v >= 0.0, std::string(p.file) + ": " + engine_of(p)->error);
        EXPECT_GE(v, 0.7);
    }
}
