// The pose networks' variants measured on the photographs of people marked
// by eye (tests/BodySculpting/Estimation/data/pose_pictures/marks.json):
// each row is one photograph through one way of finding its people's joints
// at full resolution, timed, with counters
//   worst   the largest distance of a found joint from its mark, as a share
//           of the person's height, over the marked people;
//   missed  marked joints the variant does not give;
//   inside  joints the picture cuts off that the variant puts inside it;
//   thunder people Thunder ran for (variant 7 only);
// and a label naming each person's worst joint. The variants:
//   0 base          BlazePose full and EfficientPose fused, then the three
//                   networks' vote (PersonPoseEstimator without Thunder);
//   1 heavy         BlazePose heavy in place of full;
//   2 heavy_low     heavy in place of full for a person whose full limb
//                   visibilities average under min_visibility;
//   3 mirror        base on the picture and on its mirror image, the mirror's
//                   joints mapped back and averaged with the first where both
//                   give a joint;
//   4 thunder_vote  MoveNet Thunder on the person's box square in place of
//                   MultiPose's keypoints in the vote;
//   5 thunder_fill  base, the limb joints it leaves out filled with Thunder's
//                   where Thunder scores them vote_floor or more;
//   6 thunder_chain as 5, a lower limb joint filled only where the joint
//                   above it is (the vote's own rule), from the top down;
//   7 thunder_votes Thunder run where the three networks leave some limb
//                   joint unsettled, voting beside them, then filling as 6,
//                   unless its nose shows another person: what
//                   PersonPoseEstimator gives with Thunder installed.
// Every variant votes as PersonPoseEstimator::s_vote does (a firm joint
// no other network shares giving way to a group that contradicts it, and
// going without one); 0 to 6 without Thunder among the voters.
// Held-out photographs are measured in rows of their own (held_out in the
// label) and are not for choosing.
//
// BlazePose heavy is not installed by the build: give a folder holding it
// converted under the full network's name with a manifest, with the other
// graphs, as KY_HEAVY_POSE_NETWORKS (its rows are skipped without it).
// The data folder is $KY_DATA_DIR, else the build's next to this source.
//
//   KY_HEAVY_POSE_NETWORKS=/tmp/heavy ./bench_body_fit_variants
#include "BodySculpting/Estimation/BlazePoseFull.h"
#include "BodySculpting/Estimation/EfficientPose.h"
#include "BodySculpting/Estimation/MoveNetMultiPose.h"
#include "BodySculpting/Estimation/MoveNetThunder.h"
#include "BodySculpting/Estimation/PersonPose.h"
#include "BodySculpting/Estimation/PersonPoseEstimator.h"
#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Image/VImage.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

using MP = MoveNetMultiPose;
using BP = BlazePoseFull;
using EP = EfficientPose;
using TH = MoveNetThunder;

// $KY_SOURCE_DIR, else this source's folder's parent (the compiler may name
// it relative to the build folder, which sits in the source tree).
std::string source_root()
{
    if (const char* env = std::getenv("KY_SOURCE_DIR"))
        return env;
    const std::string here = __FILE__;
    const size_t cut = here.rfind("/bench/");
    const std::string root = cut == std::string::npos ? std::string(".") : here.substr(0, cut);
    if (!root.empty() && root[0] == '/')
        return root;
    for (const std::string& base : {std::string("."), std::string("..")})
        if (QFile::exists(QString::fromStdString(base + "/tests/BodySculpting/Estimation/data/pose_pictures/marks.json")))
            return base;
    return root;
}

std::string data_folder()
{
    const char* env = std::getenv("KY_DATA_DIR");
    return env ? env : source_root() + "/build/data";
}

std::string picture_path(const QJsonObject& marks)
{
    const std::string file = marks.value("file").toString().toStdString();
    const std::string package = marks.value("package").toString().toStdString();
    if (package == "opencv")
        return "/usr/share/doc/opencv-doc/examples/data/" + file;
    if (package == "opencv-html")
        return "/usr/share/doc/opencv-doc/opencv4/html/" + file;
    if (package == "skimage")
        return "/usr/lib/python3/dist-packages/skimage/data/" + file;
    return std::string();
}

// The marked photographs with people.
std::vector<QJsonObject> marked_pictures()
{
    QFile f(QString::fromStdString(source_root() + "/tests/BodySculpting/Estimation/data/pose_pictures/marks.json"));
    std::vector<QJsonObject> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QJsonValue& p : QJsonDocument::fromJson(f.readAll()).object().value("pictures").toArray())
        if (!p.toObject().value("persons").toArray().isEmpty())
            out.push_back(p.toObject());
    return out;
}

const std::map<std::string, int>& joint_index()
{
    static const std::map<std::string, int> m = {
        {"forehead", PersonPose::forehead},         {"chin", PersonPose::chin},
        {"left_shoulder", PersonPose::left_shoulder}, {"left_elbow", PersonPose::left_elbow},
        {"left_wrist", PersonPose::left_wrist},     {"right_shoulder", PersonPose::right_shoulder},
        {"right_elbow", PersonPose::right_elbow},   {"right_wrist", PersonPose::right_wrist},
        {"left_hip", PersonPose::left_hip},         {"left_knee", PersonPose::left_knee},
        {"left_ankle", PersonPose::left_ankle},     {"right_hip", PersonPose::right_hip},
        {"right_knee", PersonPose::right_knee},     {"right_ankle", PersonPose::right_ankle}};
    return m;
}

VImage three_layers(const VImage& picture)
{
    if (picture.inq_no_layers() == 3)
        return picture;
    VImage out(picture.inq_no_rows(), picture.inq_no_cols(), 3);
    const size_t plane = size_t(picture.inq_no_rows()) * picture.inq_no_cols();
    for (unsigned l = 0; l < 3; ++l)
        for (size_t i = 0; i < plane; ++i)
            out.inq_data_ptr()[l * plane + i] = picture.inq_data_ptr()[std::min(l, picture.inq_no_layers() - 1) * plane + i];
    return out;
}

// The people Thunder ran for in the last run of variant 7.
int thunder_runs = 0;

struct Networks
{
    std::unique_ptr<PersonPoseEstimator> full, heavy;
    std::unique_ptr<MoveNetThunder> thunder;
};

Networks& networks()
{
    static Networks n = [] {
        Networks m;
        const VString folder = PoseNetworkFiles::s_folder(VString(data_folder().c_str()));
        m.full = std::make_unique<PersonPoseEstimator>(folder);
        std::shared_ptr<HLXFaceLib::FaceMeshEstimator> mesh;
        if (HLXFaceLib::FaceMeshEstimator::s_inq_installed(VString(data_folder().c_str()))) {
            mesh = std::make_shared<HLXFaceLib::FaceMeshEstimator>(VString(data_folder().c_str()));
            if (!mesh->load())
                mesh.reset();
        }
        m.full->set_face_mesh(mesh);
        m.full->warm_up();
        const char* heavy = std::getenv("KY_HEAVY_POSE_NETWORKS");
        if (heavy && PersonPoseEstimator::inq_installed(VString(heavy))) {
            m.heavy = std::make_unique<PersonPoseEstimator>(VString(heavy));
            m.heavy->set_face_mesh(mesh);
            m.heavy->warm_up();
        }
        if (MoveNetThunder::inq_installed(folder)) {
            m.thunder = std::make_unique<MoveNetThunder>(folder);
            m.thunder->warm_up();
        }
        return m;
    }();
    return n;
}

double mean_limb_visibility(const BP::Pose& pose)
{
    const int limbs[] = {BP::left_shoulder, BP::right_shoulder, BP::left_elbow, BP::right_elbow,
                         BP::left_wrist,    BP::right_wrist,    BP::left_hip,   BP::right_hip,
                         BP::left_knee,     BP::right_knee,     BP::left_ankle, BP::right_ankle};
    double sum = 0;
    for (int l : limbs)
        sum += pose.landmarks[size_t(l)].visibility;
    return sum / 12.0;
}

// Thunder's keypoints as a MoveNet person for the vote.
MP::Person as_multipose(const TH::Pose& pose, const MP::Person& found)
{
    MP::Person p = found;
    for (int k = 0; k < MP::no_keypoints; ++k) {
        p.keypoints[size_t(k)].position = pose.keypoints[size_t(k)].position;
        p.keypoints[size_t(k)].score = pose.keypoints[size_t(k)].score;
    }
    return p;
}

// The joints of one found person, as estimate() makes them, with the
// variant's change.
PersonPose joints_of(const VImage& picture, const MP::Person& found, int variant)
{
    const Networks& n = networks();
    const PersonPoseEstimator& est = (variant == 1 && n.heavy) ? *n.heavy : *n.full;
    BP::Pose pose;
    bool have_pose = est.inq_blazepose().estimate(picture, PersonPoseEstimator::s_blazepose_crop(found), false, &pose);
    if (variant == 2 && n.heavy && (!have_pose || mean_limb_visibility(pose) < PersonPoseEstimator::min_visibility))
        have_pose = n.heavy->inq_blazepose().estimate(picture, PersonPoseEstimator::s_blazepose_crop(found), false, &pose);
    std::array<EP::Joint2D, EP::no_joints> ep;
    const bool have_ep = est.inq_efficientpose().estimate(picture, PersonPoseEstimator::s_efficientpose_crop(found), &ep);
    const double height = std::max(found.box_max.x - found.box_min.x, found.box_max.y - found.box_min.y);
    PersonPose person = PersonPoseEstimator::s_fuse(have_pose ? &pose : nullptr, have_ep ? &ep : nullptr, height);
    TH::Pose thunder;
    if (variant == 7) {
        // Thunder votes where the three networks leave a joint unsettled,
        // then fills what the vote leaves out: PersonPoseEstimator's way.
        const bool ran = n.thunder &&
                         !PersonPoseEstimator::s_settled(have_pose ? &pose : nullptr, have_ep ? &ep : nullptr, &found,
                                                         height, person) &&
                         n.thunder->estimate(picture, PersonPoseEstimator::s_efficientpose_crop(found), &thunder);
        thunder_runs += ran ? 1 : 0;
        // Thunder's pose counts only where it is this person's.
        const bool have = ran && PersonPoseEstimator::s_thunder_sees_person(found, thunder, height);
        PersonPoseEstimator::s_vote(have_pose ? &pose : nullptr, have_ep ? &ep : nullptr, &found,
                                    have ? &thunder : nullptr, height, &person);
        if (have && PersonPoseEstimator::s_lacks_limb_joint(person))
            PersonPoseEstimator::s_fill_from_thunder(thunder, &person);
        est.place_head_by_face_mesh(picture, &person);
        person.score = found.score;
        person.box_min = found.box_min;
        person.box_max = found.box_max;
        return person;
    }
    const bool have_thunder = (variant == 4 || variant == 5 || variant == 6) && n.thunder &&
                              n.thunder->estimate(picture, PersonPoseEstimator::s_efficientpose_crop(found), &thunder);
    const MP::Person voter = have_thunder && variant == 4 ? as_multipose(thunder, found) : found;
    PersonPoseEstimator::s_vote(have_pose ? &pose : nullptr, have_ep ? &ep : nullptr, &voter, nullptr, height, &person);
    if (have_thunder && (variant == 5 || variant == 6)) {
        const std::pair<int, int> limbs[] = {
            {PersonPose::left_shoulder, TH::left_shoulder}, {PersonPose::right_shoulder, TH::right_shoulder},
            {PersonPose::left_elbow, TH::left_elbow},       {PersonPose::right_elbow, TH::right_elbow},
            {PersonPose::left_wrist, TH::left_wrist},       {PersonPose::right_wrist, TH::right_wrist},
            {PersonPose::left_hip, TH::left_hip},           {PersonPose::right_hip, TH::right_hip},
            {PersonPose::left_knee, TH::left_knee},         {PersonPose::right_knee, TH::right_knee},
            {PersonPose::left_ankle, TH::left_ankle},       {PersonPose::right_ankle, TH::right_ankle}};
        // Variant 6 keeps the vote's rule: a limb's lower joint only where
        // the joint above it is (the list runs from the top down).
        const auto parent_present = [&](int j) {
            switch (j) {
            case PersonPose::left_elbow: return person.confidence[PersonPose::left_shoulder] > 0;
            case PersonPose::right_elbow: return person.confidence[PersonPose::right_shoulder] > 0;
            case PersonPose::left_wrist: return person.confidence[PersonPose::left_elbow] > 0;
            case PersonPose::right_wrist: return person.confidence[PersonPose::right_elbow] > 0;
            case PersonPose::left_knee: return person.confidence[PersonPose::left_hip] > 0;
            case PersonPose::right_knee: return person.confidence[PersonPose::right_hip] > 0;
            case PersonPose::left_ankle: return person.confidence[PersonPose::left_knee] > 0;
            case PersonPose::right_ankle: return person.confidence[PersonPose::right_knee] > 0;
            default: return true;
            }
        };
        for (const auto& [j, k] : limbs)
            if (!(person.confidence[size_t(j)] > 0) && (variant == 5 || parent_present(j)) &&
                thunder.keypoints[size_t(k)].score >= PersonPoseEstimator::vote_floor) {
                person.joints[size_t(j)] = thunder.keypoints[size_t(k)].position;
                person.confidence[size_t(j)] = thunder.keypoints[size_t(k)].score;
            }
    }
    if (variant == 6 && std::getenv("KY_VARIANTS_DETAIL")) {
        // Each network's finding of each limb joint: "N joint network x y confidence".
        static const char* const names[] = {"left_shoulder", "right_shoulder", "left_elbow", "right_elbow",
                                            "left_wrist",    "right_wrist",    "left_hip",   "right_hip",
                                            "left_knee",     "right_knee",     "left_ankle", "right_ankle"};
        static const int bp_index[] = {BP::left_shoulder, BP::right_shoulder, BP::left_elbow, BP::right_elbow,
                                       BP::left_wrist,    BP::right_wrist,    BP::left_hip,   BP::right_hip,
                                       BP::left_knee,     BP::right_knee,     BP::left_ankle, BP::right_ankle};
        static const int ep_index[] = {EP::left_shoulder, EP::right_shoulder, EP::left_elbow, EP::right_elbow,
                                       EP::left_wrist,    EP::right_wrist,    EP::left_hip,   EP::right_hip,
                                       EP::left_knee,     EP::right_knee,     EP::left_ankle, EP::right_ankle};
        static const int mp_index[] = {MP::left_shoulder, MP::right_shoulder, MP::left_elbow, MP::right_elbow,
                                       MP::left_wrist,    MP::right_wrist,    MP::left_hip,   MP::right_hip,
                                       MP::left_knee,     MP::right_knee,     MP::left_ankle, MP::right_ankle};
        for (int i = 0; i < 12; ++i) {
            std::fprintf(stderr, "N box %.0f %.0f %s", found.box_min.x, found.box_min.y, names[i]);
            if (have_pose)
                std::fprintf(stderr, " blazepose %.1f %.1f %.2f", pose.landmarks[size_t(bp_index[i])].position.x,
                             pose.landmarks[size_t(bp_index[i])].position.y, pose.landmarks[size_t(bp_index[i])].visibility);
            if (have_ep)
                std::fprintf(stderr, " efficientpose %.1f %.1f %.2f", ep[size_t(ep_index[i])].position.x,
                             ep[size_t(ep_index[i])].position.y, ep[size_t(ep_index[i])].confidence);
            std::fprintf(stderr, " multipose %.1f %.1f %.2f", found.keypoints[size_t(mp_index[i])].position.x,
                         found.keypoints[size_t(mp_index[i])].position.y, found.keypoints[size_t(mp_index[i])].score);
            if (have_thunder)
                std::fprintf(stderr, " thunder %.1f %.1f %.2f", thunder.keypoints[size_t(mp_index[i])].position.x,
                             thunder.keypoints[size_t(mp_index[i])].position.y, thunder.keypoints[size_t(mp_index[i])].score);
            std::fprintf(stderr, "\n");
        }
    }
    est.place_head_by_face_mesh(picture, &person);
    person.score = found.score;
    person.box_min = found.box_min;
    person.box_max = found.box_max;
    return person;
}

std::vector<PersonPose> people_of(const VImage& picture, int variant)
{
    std::vector<PersonPose> out;
    for (const MP::Person& found : networks().full->find_people(picture))
        out.push_back(joints_of(picture, found, variant));
    return out;
}

// The person's own left and right swapped, x mirrored across the width.
PersonPose mirrored_back(const PersonPose& p, double width)
{
    static const int swap[PersonPose::no_joints] = {
        PersonPose::forehead,       PersonPose::chin,        PersonPose::chest,      PersonPose::right_shoulder,
        PersonPose::right_elbow,    PersonPose::right_wrist, PersonPose::left_shoulder, PersonPose::left_elbow,
        PersonPose::left_wrist,     PersonPose::pelvis,      PersonPose::right_hip,  PersonPose::right_knee,
        PersonPose::right_ankle,    PersonPose::left_hip,    PersonPose::left_knee,  PersonPose::left_ankle};
    PersonPose q = p;
    for (int j = 0; j < PersonPose::no_joints; ++j) {
        const int from = swap[j];
        q.confidence[size_t(j)] = p.confidence[size_t(from)];
        q.joints[size_t(j)] = p.confidence[size_t(from)] > 0
                                  ? VPoint2D(width - p.joints[size_t(from)].x, p.joints[size_t(from)].y)
                                  : VPoint2D();
    }
    q.box_min = VPoint2D(width - p.box_max.x, p.box_min.y);
    q.box_max = VPoint2D(width - p.box_min.x, p.box_max.y);
    return q;
}

double overlap(const PersonPose& a, const PersonPose& b)
{
    const double w = std::min(a.box_max.x, b.box_max.x) - std::max(a.box_min.x, b.box_min.x);
    const double h = std::min(a.box_max.y, b.box_max.y) - std::max(a.box_min.y, b.box_min.y);
    const double aa = (a.box_max.x - a.box_min.x) * (a.box_max.y - a.box_min.y);
    const double ab = (b.box_max.x - b.box_min.x) * (b.box_max.y - b.box_min.y);
    return (w <= 0 || h <= 0) ? 0.0 : w * h / std::max(1e-9, std::min(aa, ab));
}

std::vector<PersonPose> mirror_averaged(const VImage& picture)
{
    std::vector<PersonPose> first = people_of(picture, 0);
    cv::Mat flipped;
    cv::flip(picture.to_cv_mat_uchar(false), flipped, 1);
    const VImage mirror(flipped, false);
    const double width = picture.inq_no_cols();
    for (const PersonPose& m : people_of(mirror, 0)) {
        const PersonPose back = mirrored_back(m, width);
        PersonPose* best = nullptr;
        double best_overlap = 0.5;
        for (PersonPose& p : first)
            if (overlap(p, back) > best_overlap) {
                best_overlap = overlap(p, back);
                best = &p;
            }
        if (!best)
            continue;
        for (int j = 0; j < PersonPose::no_joints; ++j) {
            const size_t i = size_t(j);
            if (best->confidence[i] > 0 && back.confidence[i] > 0) {
                best->joints[i] = VPoint2D(0.5 * (best->joints[i].x + back.joints[i].x),
                                           0.5 * (best->joints[i].y + back.joints[i].y));
            } else if (back.confidence[i] > 0) {
                best->joints[i] = back.joints[i];
                best->confidence[i] = back.confidence[i];
            }
        }
    }
    return first;
}

std::vector<PersonPose> run_variant(const VImage& picture, int variant)
{
    return variant == 3 ? mirror_averaged(picture) : people_of(picture, variant);
}

const char* const variant_names[] = {"base",         "heavy",         "heavy_low",   "mirror",
                                     "thunder_vote", "thunder_fill", "thunder_chain", "thunder_votes"};

struct Judged
{
    double worst = 0;
    int missed = 0, inside = 0;
    std::string label;
};

// With KY_VARIANTS_DETAIL set, each marked joint's line goes to stderr:
// "J file variant person joint error-share found-x found-y confidence"
// (error -1 where the variant gives no joint), and "I ..." for a cut-off
// joint placed inside the picture.
Judged judge(const QJsonObject& marks, const std::vector<PersonPose>& people, unsigned width, unsigned height,
             const char* variant)
{
    Judged j;
    const bool detail = std::getenv("KY_VARIANTS_DETAIL") != nullptr;
    const std::string file = marks.value("file").toString().toStdString();
    const QJsonArray persons = marks.value("persons").toArray();
    for (int i = 0; i < persons.size(); ++i) {
        const QJsonObject person = persons.at(i).toObject();
        const QJsonObject joints = person.value("joints").toObject();
        const double tall = person.value("height").toDouble();
        // The found person nearest the marks (mean over the joints it has).
        const PersonPose* match = nullptr;
        double match_mean = 1e300;
        for (const PersonPose& p : people) {
            double sum = 0;
            int n = 0;
            for (auto it = joints.begin(); it != joints.end(); ++it) {
                const int k = joint_index().at(it.key().toStdString());
                if (!(p.confidence[size_t(k)] > 0))
                    continue;
                const QJsonArray a = it.value().toArray();
                sum += std::hypot(p.joints[size_t(k)].x - a.at(0).toDouble(), p.joints[size_t(k)].y - a.at(1).toDouble());
                ++n;
            }
            // Nearer than half the person's height on average: else the
            // variant did not find this person.
            if (n > 0 && sum / n < match_mean && sum / n < 0.5 * tall) {
                match_mean = sum / n;
                match = &p;
            }
        }
        char buf[256];
        if (!match) {
            j.missed += int(joints.size());
            std::snprintf(buf, sizeof buf, "p%d none; ", i);
            j.label += buf;
            continue;
        }
        double worst = 0;
        std::string worst_name = "-";
        for (auto it = joints.begin(); it != joints.end(); ++it) {
            const int k = joint_index().at(it.key().toStdString());
            if (!(match->confidence[size_t(k)] > 0)) {
                ++j.missed;
                if (detail)
                    std::fprintf(stderr, "J %s %s %d %s -1\n", file.c_str(), variant, i, it.key().toStdString().c_str());
                continue;
            }
            const QJsonArray a = it.value().toArray();
            const double e = std::hypot(match->joints[size_t(k)].x - a.at(0).toDouble(),
                                        match->joints[size_t(k)].y - a.at(1).toDouble()) / tall;
            if (detail)
                std::fprintf(stderr, "J %s %s %d %s %.4f %.1f %.1f %.2f\n", file.c_str(), variant, i,
                             it.key().toStdString().c_str(), e, match->joints[size_t(k)].x, match->joints[size_t(k)].y,
                             match->confidence[size_t(k)]);
            if (e > worst) {
                worst = e;
                worst_name = it.key().toStdString();
            }
        }
        for (const QJsonValue& c : person.value("cut").toArray()) {
            const int k = joint_index().at(c.toString().toStdString());
            const VPoint2D& q = match->joints[size_t(k)];
            if (match->confidence[size_t(k)] > 0 && q.x >= 0 && q.y >= 0 && q.x < width && q.y < height) {
                ++j.inside;
                if (detail)
                    std::fprintf(stderr, "I %s %s %d %s %.1f %.1f %.2f\n", file.c_str(), variant, i,
                                 c.toString().toStdString().c_str(), q.x, q.y, match->confidence[size_t(k)]);
            }
        }
        j.worst = std::max(j.worst, worst);
        std::snprintf(buf, sizeof buf, "p%d %s %.3f; ", i, worst_name.c_str(), worst);
        j.label += buf;
    }
    return j;
}

void BM_Variant(benchmark::State& state)
{
    const std::vector<QJsonObject> pictures = marked_pictures();
    const size_t which = size_t(state.range(0));
    const int variant = int(state.range(1));
    if (which >= pictures.size()) {
        state.SkipWithError("no such marked picture");
        return;
    }
    const QJsonObject& marks = pictures[which];
    const std::string path = picture_path(marks);
    if (!QFile::exists(QString::fromStdString(path))) {
        state.SkipWithError((path + " is not installed").c_str());
        return;
    }
    const Networks& n = networks();
    if ((variant == 1 || variant == 2) && !n.heavy) {
        state.SkipWithError("no BlazePose heavy (KY_HEAVY_POSE_NETWORKS)");
        return;
    }
    if (variant >= 4 && !n.thunder) {
        state.SkipWithError("MoveNet Thunder is not installed");
        return;
    }
    const VImage picture = three_layers(VImage(VString(path.c_str())));
    std::vector<PersonPose> people;
    for (auto _ : state) {
        thunder_runs = 0;
        people = run_variant(picture, variant);
    }
    if (std::getenv("KY_VARIANTS_DETAIL"))
        for (const PersonPose& p : people)
            std::fprintf(stderr, "P %s %s box %.0f %.0f %.0f %.0f score %.3f\n",
                         marks.value("file").toString().toStdString().c_str(), variant_names[variant], p.box_min.x,
                         p.box_min.y, p.box_max.x, p.box_max.y, p.score);
    const Judged j = judge(marks, people, picture.inq_no_cols(), picture.inq_no_rows(), variant_names[variant]);
    state.counters["worst"] = j.worst;
    state.counters["missed"] = j.missed;
    state.counters["inside"] = j.inside;
    if (variant == 7)
        state.counters["thunder"] = thunder_runs;
    state.SetLabel(marks.value("file").toString().toStdString() + " " + variant_names[variant] +
                   (marks.value("held_out").toBool(false) ? " held_out " : " ") + j.label);
}
BENCHMARK(BM_Variant)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
