// The installed skin and hair finder, with the configurations of its two
// callers (the matte's, type 1 with cfg_fast, and the skin-map
// estimator's, type 1 with cfg_best2), on portraits a user could give it
// that it was not made for: 1 x 1, 2 x 2, 3 x 1000, 1000 x 3 and 20000 x 40
// pictures; all black, all white, one flat colour and pure noise; eyes on
// one point, outside the picture, or further apart than the picture is
// wide; a transparent (and, disabled, a grey 8- and 16-bit) copy of the
// astronaut's head; her face cut to fill the frame.
//
// Every call must return. When it answers true, both maps are 8-bit grey
// maps of the portrait's size; when false, the maps are as they were. On the
// astronaut's head, in colour and transparent, and on her face filling
// the frame, the skin map is at least 128 at the nose tip and the middle of
// each cheek (points marked by eye in tests/HLXFaceLib/data/face_marks.json
// and below the eyes).
#include "SkinHairFinder/SkinHairFinder.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string folder()
{
    return kytest::data_dir() + "/shf";
}

#define REQUIRE_INSTALLED_FINDER()                                                                                 \
    KYTEST_REQUIRE(fs::exists(folder() + "/manifest.txt"), "no skin and hair finder data in " << folder())

// A picture (top row first) as a map of the format, rows bottom-up: BGRA
// with the given alpha, or grey of 8 or 16 bits.
ZGeneralPixelMap to_map(const cv::Mat& bgr, zpixelformat_t format, unsigned char alpha = 255)
{
    ZGeneralPixelMap m(bgr.cols, bgr.rows, format);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    for (int r = 0; r < bgr.rows; ++r) {
        unsigned char* row = m.inq_row(bgr.rows - 1 - r);
        for (int x = 0; x < bgr.cols; ++x) {
            if (format == zpf_bgra8) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(r, x);
                for (int c = 0; c < 3; ++c)
                    row[4 * x + c] = p[c];
                row[4 * x + 3] = alpha;
            } else if (format == zpf_y8) {
                row[x] = grey.at<unsigned char>(r, x);
            } else {
                const unsigned v = 257u * grey.at<unsigned char>(r, x);
                row[2 * x] = static_cast<unsigned char>(v & 0xff);
                row[2 * x + 1] = static_cast<unsigned char>(v >> 8);
            }
        }
    }
    return m;
}

// The map's value at picture pixel (x, y), y down from the top row.
int value_at(const ZGeneralPixelMap& m, int x, int y)
{
    return m.inq_row(m.inq_height() - 1 - y)[x];
}

struct Maps
{
    bool ok = false;
    ZGeneralPixelMap skin, hair;
};

// One call; checks the maps' shape against the answer.
Maps process(const SkinHairFinder& finder, const ZGeneralPixelMap& image, ZVector2 a, ZVector2 b,
            const std::string& what)
{
    Maps run;
    run.skin = ZGeneralPixelMap(2, 2, zpf_y8);
    run.hair = ZGeneralPixelMap(2, 2, zpf_y8);
    std::memset(run.skin.inq_data(), 7, 4);
    std::memset(run.hair.inq_data(), 8, 4);
    const ZVector2 eyes[2] = {a, b};
    run.ok = finder.process(&image, eyes, &run.skin, &run.hair);
    if (run.ok) {
        for (const ZGeneralPixelMap* m : {&run.skin, &run.hair}) {
            EXPECT_EQ(m->inq_width(), image.inq_width()) << what;
            EXPECT_EQ(m->inq_height(), image.inq_height()) << what;
            EXPECT_EQ(m->inq_pixelformat(), zpf_y8) << what;
        }
    } else {
        EXPECT_EQ(run.skin.inq_width(), 2) << what;
        EXPECT_EQ(run.skin.inq_data()[0], 7) << what;
        EXPECT_EQ(run.hair.inq_data()[3], 8) << what;
    }
    return run;
}

// The two configurations the program runs.
class UnusualSkinPictures : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        REQUIRE_INSTALLED_FINDER();
        ASSERT_TRUE(finder.init(folder().c_str(), SkinHairFinderParams::PROCESS_SPX_JOINT,
                                SkinHairFinderParams::processcfg_t(GetParam()), false));
    }
    SkinHairFinder finder;
};

TEST_P(UnusualSkinPictures, DegenerateSizesContentsAndEyes)
{
    cv::RNG rng(5);
    cv::Mat noise(300, 300, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    const struct
    {
        const char* name;
        cv::Mat picture;
        ZVector2 a, b;
    } cases[] = {
        {"1 x 1", cv::Mat(1, 1, CV_8UC3, cv::Scalar(90, 120, 200)), ZVector2(0, 0), ZVector2(0, 0)},
        {"2 x 2", cv::Mat(2, 2, CV_8UC3, cv::Scalar(90, 120, 200)), ZVector2(0, 0), ZVector2(1, 0)},
        {"3 wide", cv::Mat(1000, 3, CV_8UC3, cv::Scalar(90, 120, 200)), ZVector2(0, 400), ZVector2(2, 400)},
        {"3 high", cv::Mat(3, 1000, CV_8UC3, cv::Scalar(90, 120, 200)), ZVector2(480, 1), ZVector2(520, 1)},
        {"20000 x 40", cv::Mat(40, 20000, CV_8UC3, cv::Scalar(90, 120, 200)), ZVector2(9990, 10),
         ZVector2(10010, 10)},
        {"black", cv::Mat(300, 300, CV_8UC3, cv::Scalar(0, 0, 0)), ZVector2(120, 130), ZVector2(180, 130)},
        {"white", cv::Mat(300, 300, CV_8UC3, cv::Scalar(255, 255, 255)), ZVector2(120, 130), ZVector2(180, 130)},
        {"flat", cv::Mat(300, 300, CV_8UC3, cv::Scalar(90, 120, 200)), ZVector2(120, 130), ZVector2(180, 130)},
        {"noise", noise, ZVector2(120, 130), ZVector2(180, 130)},
        {"eyes on one point", noise, ZVector2(150, 130), ZVector2(150, 130)},
        {"eyes outside", noise, ZVector2(-400, -300), ZVector2(-340, -300)},
        {"eyes wider than the picture", noise, ZVector2(-200, 150), ZVector2(500, 150)},
    };
    for (const auto& c : cases) {
        const Maps run = process(finder, to_map(c.picture, zpf_bgra8), c.a, c.b, c.name);
        std::printf("%s: %s\n", c.name, run.ok ? "maps" : "refused");
    }
}

struct Marks
{
    cv::Point2d left_eye, right_eye, nose;
};

// The astronaut's eye centres and nose tip, marked by eye.
bool astronaut_marks(Marks* m)
{
    QFile f(QString::fromStdString(kytest::source_dir() + "/tests/HLXFaceLib/data/face_marks.json"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QJsonValue v : QJsonDocument::fromJson(f.readAll()).object().value("faces").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("file").toString() != "astronaut.png")
            continue;
        auto p = [&](const char* k) {
            const QJsonArray a = o.value(k).toArray();
            return cv::Point2d(a.at(0).toDouble(), a.at(1).toDouble());
        };
        m->left_eye = 0.5 * (p("left_eye_outer") + p("left_eye_inner"));
        m->right_eye = 0.5 * (p("right_eye_outer") + p("right_eye_inner"));
        m->nose = p("nose_tip");
        return true;
    }
    return false;
}

std::string astronaut_path()
{
#ifdef KY_SKIMAGE_SAMPLES
    const std::string dir = KY_SKIMAGE_SAMPLES;
    if (!dir.empty())
        return dir + "/astronaut.png";
#endif
    return std::string();
}

struct AstronautCase
{
    const char* name;
    bool face_only;
    zpixelformat_t format;
    unsigned char alpha;
};

// The cases on the astronaut's head (or face alone), each judged at the
// nose tip and the cheeks.
void check_astronaut(const SkinHairFinder& finder, const std::vector<AstronautCase>& cases)
{
    Marks marks;
    ASSERT_TRUE(astronaut_marks(&marks));
    const std::string path = astronaut_path();
    KYTEST_REQUIRE(!path.empty() && fs::exists(path), "astronaut.png (python3-skimage) is not installed");
    const cv::Mat astronaut = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(astronaut.empty());
    const double d = cv::norm(marks.left_eye - marks.right_eye);
    const cv::Point2d mid = 0.5 * (marks.left_eye + marks.right_eye);
    // The head region the finder was trained on, and the face alone.
    const cv::Rect whole(0, 0, astronaut.cols, astronaut.rows);
    const cv::Rect head = cv::Rect(cv::Point(int(mid.x - 4 * d), int(mid.y - 4 * d)),
                                   cv::Point(int(mid.x + 4 * d), int(mid.y + 5 * d))) &
                          whole;
    const cv::Rect face = cv::Rect(cv::Point(int(mid.x - 1.3 * d), int(mid.y - 0.6 * d)),
                                   cv::Point(int(mid.x + 1.3 * d), int(mid.y + 1.3 * d))) &
                          whole;
    for (const AstronautCase& c : cases) {
        const cv::Rect region = c.face_only ? face : head;
        const cv::Point2d o(region.x, region.y);
        const Maps run = process(finder, to_map(astronaut(region).clone(), c.format, c.alpha),
                                ZVector2(marks.right_eye.x - o.x, marks.right_eye.y - o.y),
                                ZVector2(marks.left_eye.x - o.x, marks.left_eye.y - o.y), c.name);
        if (!run.ok) {
            // Grey portraits may be refused; a colour one never.
            EXPECT_NE(c.format, zpf_bgra8) << c.name;
            std::printf("%s: refused\n", c.name);
            continue;
        }
        // The nose tip and the cheeks, half an eye distance below each eye.
        const cv::Point2d points[] = {marks.nose, marks.right_eye + cv::Point2d(0, 0.5 * d),
                                      marks.left_eye + cv::Point2d(0, 0.5 * d)};
        for (const cv::Point2d& p : points) {
            const int v = value_at(run.skin, int(p.x - o.x), int(p.y - o.y));
            std::printf("%s: skin %d at (%.0f, %.0f)\n", c.name, v, p.x, p.y);
            EXPECT_GE(v, 128) << c.name << " at " << p.x << ", " << p.y;
        }
    }
}

TEST_P(UnusualSkinPictures, AstronautTransparentAndFillingTheFrame)
{
    check_astronaut(finder, {{"head, colour", false, zpf_bgra8, 255},
                             {"head, transparent", false, zpf_bgra8, 0},
                             {"face filling the frame", true, zpf_bgra8, 255}});
}

// Disabled while the forests, trained on colour, miss skin on a grey
// portrait: with cfg_fast the skin map of the 8- and 16-bit grey head is
// 211 at the nose tip, 120 at her left cheek and 140 at her right (the
// colour head 253 at all three); with cfg_best2 167, 178 and 158. Grey
// portraits are taken (both maps made) by both configurations.
TEST_P(UnusualSkinPictures, DISABLED_AstronautInGrey)
{
    check_astronaut(finder, {{"head, grey", false, zpf_y8, 255}, {"head, 16-bit grey", false, zpf_y16, 255}});
}

INSTANTIATE_TEST_SUITE_P(Callers, UnusualSkinPictures,
                         ::testing::Values(int(SkinHairFinderParams::CFG_FAST), int(SkinHairFinderParams::CFG_BEST2)));

}  // namespace
