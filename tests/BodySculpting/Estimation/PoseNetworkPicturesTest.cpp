// The keypoint heat-map computer on real photographs, through the heat-map
// computer as the body fit runs it (parts and mask on), judged by a table of
// joints, people and coarse person outlines marked by eye
// (data/pose_pictures/marks.json): each marked joint has a peak of its part
// map within 0.06 of the person's height (hips, wrists and ankles 0.1); a
// joint the picture cuts off has no peak on its person; the number of people
// is right (a crowd: at least three, each on a marked person); the mask
// (logit above 0) overlaps the outlines with IoU >= 0.6.
//
// The pictures come from opencv-doc and python3-skimage, the networks from
// the build; without them the tests skip, saying so (under CI=true the
// missing networks fail).
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Estimation/PersonPoseEstimator.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include "tests/BodySculpting/Estimation/PosePicturesSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

using posepictures::joint_layers;
using posepictures::loose_joint;
using posepictures::marks_of;
using posepictures::picture_path;
using posepictures::point_of;
using posepictures::three_layers;

// The peaks above the meaningful floor of one part map, in picture pixels.
std::vector<VPoint2D> peaks_in_pixels(const VArray& parts, int layer)
{
    std::vector<VPoint2D> out;
    const HLXVisionLib::VPoint2DVec peaks = parts.inq_layer(unsigned(layer)).inq_maxima(-2.0);
    for (unsigned i = 0; i < peaks.inq_no_points(); ++i)
        out.push_back(VPoint2D((peaks[i].x + 0.5) * 8.0, (peaks[i].y + 0.5) * 8.0));
    return out;
}

struct Run
{
    VImage picture;
    VArray parts, mask;
    std::vector<PersonPose> people;
};

// Runs the picture through the heat-map computer, parts and mask on.
bool run_picture(const QJsonObject& marks, Run* run, std::string* why)
{
    const std::string path = picture_path(marks);
    if (path.empty() || !QFile::exists(QString::fromStdString(path))) {
        *why = "the sample picture " + marks.value("file").toString().toStdString() + " is not installed";
        return false;
    }
    run->picture = three_layers(VImage(VString(path)));
    auto network = std::make_unique<KeypointHeatmapComputer>(VString(kytest::data_dir()));
    const KeypointHeatmapComputer* keypoints = network.get();
    HeatMapComputer computer(std::move(network));
    computer.compute_heatmaps(run->picture, false, false, false, true, true);
    run->parts = computer.inq_part_maps();
    run->mask = computer.inq_mask_map();
    run->people = keypoints->inq_people();
    return true;
}

// The joints of every marked person are checked unless `joints_of` names
// the persons whose joints are (a person the networks are not yet known to
// see whole is checked apart).
void check_picture(const std::string& file, const std::vector<int>& joints_of = {})
{
    const QJsonObject marks = marks_of(file);
    ASSERT_FALSE(marks.isEmpty()) << "no marks for " << file;
    Run run;
    std::string why;
    KYTEST_REQUIRE(run_picture(marks, &run, &why), why);
    const unsigned W = run.picture.inq_no_cols(), H = run.picture.inq_no_rows();
    ASSERT_EQ(run.parts.inq_no_cols(), (W + 7) / 8);
    ASSERT_EQ(run.parts.inq_no_rows(), (H + 7) / 8);
    ASSERT_EQ(run.parts.inq_no_layers(), 41u);
    ASSERT_EQ(run.mask.inq_no_cols(), W);
    ASSERT_EQ(run.mask.inq_no_rows(), H);

    for (const PersonPose& p : run.people) {
        std::printf("%s: person %.3f box (%.0f, %.0f)-(%.0f, %.0f)\n", file.c_str(), p.score, p.box_min.x,
                    p.box_min.y, p.box_max.x, p.box_max.y);
        for (const auto& [name, layer] : joint_layers())
            if (p.confidence[size_t(layer)] > 0)
                std::printf("  %-15s %6.1f %6.1f  %.2f\n", name.c_str(), p.joints[size_t(layer)].x,
                            p.joints[size_t(layer)].y, p.confidence[size_t(layer)]);
    }

    const QJsonArray persons = marks.value("persons").toArray();
    if (marks.contains("people")) {
        EXPECT_EQ(int(run.people.size()), marks.value("people").toInt()) << file;
    }
    if (marks.contains("min_people")) {
        EXPECT_GE(int(run.people.size()), marks.value("min_people").toInt()) << file;
        const QJsonArray boxes = marks.value("boxes").toArray();
        for (const PersonPose& p : run.people) {
            const double cx = 0.5 * (p.box_min.x + p.box_max.x), cy = 0.5 * (p.box_min.y + p.box_max.y);
            bool on_marked = false;
            for (const QJsonValue& b : boxes) {
                const QJsonArray a = b.toArray();
                const double x0 = a.at(0).toDouble(), y0 = a.at(1).toDouble(), x1 = a.at(2).toDouble(),
                             y1 = a.at(3).toDouble();
                const double mx = 0.2 * (x1 - x0), my = 0.2 * (y1 - y0);
                on_marked = on_marked || (cx >= x0 - mx && cx <= x1 + mx && cy >= y0 - my && cy <= y1 + my);
            }
            EXPECT_TRUE(on_marked) << file << ": a person found at " << cx << ", " << cy << " where none is marked";
        }
    }

    cv::Mat outline_mask = cv::Mat::zeros(int(H), int(W), CV_8U);
    for (int i = 0; i < int(persons.size()); ++i) {
        const QJsonObject person = persons.at(i).toObject();
        const double height = person.value("height").toDouble();
        const bool check_joints =
            joints_of.empty() || std::find(joints_of.begin(), joints_of.end(), i) != joints_of.end();
        const QJsonObject joints = check_joints ? person.value("joints").toObject() : QJsonObject();
        for (auto it = joints.begin(); it != joints.end(); ++it) {
            const std::string name = it.key().toStdString();
            ASSERT_TRUE(joint_layers().count(name)) << name;
            const VPoint2D want = point_of(it.value());
            double best = 1e300;
            for (const VPoint2D& got : peaks_in_pixels(run.parts, joint_layers().at(name)))
                best = std::min(best, std::hypot(got.x - want.x, got.y - want.y));
            const double limit = (loose_joint(name) ? 0.1 : 0.06) * height;
            EXPECT_LE(best, limit) << file << " person " << i << " " << name << " (marked at " << want.x << ", "
                                   << want.y << ")";
        }
        std::vector<cv::Point> polygon;
        double x0 = 1e300, x1 = -1e300;
        for (const QJsonValue& v : person.value("outline").toArray()) {
            const VPoint2D q = point_of(v);
            polygon.emplace_back(int(q.x), int(q.y));
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
        }
        cv::fillPoly(outline_mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255));
        // A joint the picture cuts off has no peak on the person.
        for (const QJsonValue& v : person.value("cut").toArray()) {
            const std::string name = v.toString().toStdString();
            ASSERT_TRUE(joint_layers().count(name)) << name;
            for (const VPoint2D& got : peaks_in_pixels(run.parts, joint_layers().at(name)))
                EXPECT_FALSE(got.x >= x0 && got.x <= x1)
                    << file << " person " << i << ": a peak for the cut-off " << name << " at " << got.x << ", "
                    << got.y;
        }
    }
    if (!persons.isEmpty()) {
        unsigned both = 0, either = 0;
        for (unsigned r = 0; r < H; ++r)
            for (unsigned c = 0; c < W; ++c) {
                const bool a = *run.mask.inq_data_ptr(r, c, 0) > 0.0, b = outline_mask.at<uchar>(int(r), int(c)) != 0;
                both += a && b;
                either += a || b;
            }
        const double iou = either ? double(both) / either : 0.0;
        std::printf("%s: mask IoU %.3f\n", file.c_str(), iou);
        EXPECT_GE(iou, 0.6) << file;
    }
}

}  // namespace

TEST(PoseNetworkPictures, Messi)
{
    REQUIRE_POSE_NETWORKS();
    check_picture("messi5.jpg");
}

TEST(PoseNetworkPictures, Basketball)
{
    REQUIRE_POSE_NETWORKS();
    check_picture("basketball1.png", {0});
}

// The man on the right, seen from behind his left shoulder, blurred and cut
// by the frame. No network alone sees the forearm he holds out clearly
// (BlazePose puts his left elbow on it at visibility 0.56, EfficientPose
// finds elbow and wrist at 0.42 and 0.58 only); the networks' vote gives
// both, and drops BlazePose's lone knees on the arm.
TEST(PoseNetworkPictures, BasketballManSeenFromBehind)
{
    REQUIRE_POSE_NETWORKS();
    check_picture("basketball1.png", {1});
}

TEST(PoseNetworkPictures, Crowd)
{
    REQUIRE_POSE_NETWORKS();
    check_picture("person_multi_det.jpg");
}

TEST(PoseNetworkPictures, Astronaut)
{
    REQUIRE_POSE_NETWORKS();
    check_picture("astronaut.png");
}

// A picture larger than one window: messi5.jpg enlarged twice (OpenCV's
// cubic resize) goes through overlapping 640 windows; the one person is
// found once, with the marked joints twice as far out.
TEST(PoseNetworkPictures, MessiEnlargedThroughWindows)
{
    REQUIRE_POSE_NETWORKS();
    const QJsonObject marks = marks_of("messi5.jpg");
    ASSERT_FALSE(marks.isEmpty());
    const std::string path = picture_path(marks);
    KYTEST_REQUIRE(!(path.empty() || !QFile::exists(QString::fromStdString(path))), "messi5.jpg (opencv-doc) is not installed");
    const VImage small{VString(path)};
    cv::Mat big;
    cv::resize(small.to_cv_mat_uchar(false), big, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
    const VImage picture(big, false);
    ASSERT_EQ(picture.inq_no_cols(), 1096u);
    const PersonPoseEstimator estimator(PoseNetworkFiles::s_folder(VString(kytest::data_dir())));
    std::vector<PersonPose> people;
    ASSERT_TRUE(estimator.estimate(picture, true, nullptr, &people));
    for (const PersonPose& p : people)
        std::printf("person %.3f box (%.0f, %.0f)-(%.0f, %.0f)\n", p.score, p.box_min.x, p.box_min.y, p.box_max.x,
                    p.box_max.y);
    ASSERT_EQ(people.size(), 1u);
    const QJsonObject person = marks.value("persons").toArray().at(0).toObject();
    const double height = 2.0 * person.value("height").toDouble();
    const QJsonObject joints = person.value("joints").toObject();
    for (auto it = joints.begin(); it != joints.end(); ++it) {
        const std::string name = it.key().toStdString();
        const VPoint2D want = point_of(it.value());
        const int j = joint_layers().at(name);
        ASSERT_GT(people[0].confidence[size_t(j)], 0.0) << name;
        const VPoint2D got = people[0].joints[size_t(j)];
        EXPECT_LE(std::hypot(got.x - 2.0 * want.x, got.y - 2.0 * want.y), (loose_joint(name) ? 0.1 : 0.06) * height)
            << name;
    }
}
