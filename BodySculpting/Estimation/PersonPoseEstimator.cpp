#include "BodySculpting/Estimation/PersonPoseEstimator.h"

#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace BodySculpting {

using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

using MP = MoveNetMultiPose;
using BP = BlazePoseFull;
using EP = EfficientPose;

// The limb joints of the design order with their BlazePose landmark and
// EfficientPose joint.
struct JointSource
{
    PersonPose::Joint joint;
    BP::Landmark landmark;
    EP::Joint efficient;
};
constexpr JointSource limb_sources[] = {
    {PersonPose::left_shoulder, BP::left_shoulder, EP::left_shoulder},
    {PersonPose::left_elbow, BP::left_elbow, EP::left_elbow},
    {PersonPose::left_wrist, BP::left_wrist, EP::left_wrist},
    {PersonPose::right_shoulder, BP::right_shoulder, EP::right_shoulder},
    {PersonPose::right_elbow, BP::right_elbow, EP::right_elbow},
    {PersonPose::right_wrist, BP::right_wrist, EP::right_wrist},
    {PersonPose::left_hip, BP::left_hip, EP::left_hip},
    {PersonPose::left_knee, BP::left_knee, EP::left_knee},
    {PersonPose::left_ankle, BP::left_ankle, EP::left_ankle},
    {PersonPose::right_hip, BP::right_hip, EP::right_hip},
    {PersonPose::right_knee, BP::right_knee, EP::right_knee},
    {PersonPose::right_ankle, BP::right_ankle, EP::right_ankle}};

VPoint2D midpoint(const VPoint2D& a, const VPoint2D& b)
{
    return VPoint2D(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
}

// The limb joints with all three networks' names, joints above before the
// joints below them.
struct VoteSource
{
    PersonPose::Joint joint;
    BP::Landmark landmark;
    EP::Joint efficient;
    MP::Keypoint movenet;
};
constexpr VoteSource vote_order[] = {
    {PersonPose::left_shoulder, BP::left_shoulder, EP::left_shoulder, MP::left_shoulder},
    {PersonPose::right_shoulder, BP::right_shoulder, EP::right_shoulder, MP::right_shoulder},
    {PersonPose::left_elbow, BP::left_elbow, EP::left_elbow, MP::left_elbow},
    {PersonPose::right_elbow, BP::right_elbow, EP::right_elbow, MP::right_elbow},
    {PersonPose::left_wrist, BP::left_wrist, EP::left_wrist, MP::left_wrist},
    {PersonPose::right_wrist, BP::right_wrist, EP::right_wrist, MP::right_wrist},
    {PersonPose::left_hip, BP::left_hip, EP::left_hip, MP::left_hip},
    {PersonPose::right_hip, BP::right_hip, EP::right_hip, MP::right_hip},
    {PersonPose::left_knee, BP::left_knee, EP::left_knee, MP::left_knee},
    {PersonPose::right_knee, BP::right_knee, EP::right_knee, MP::right_knee},
    {PersonPose::left_ankle, BP::left_ankle, EP::left_ankle, MP::left_ankle},
    {PersonPose::right_ankle, BP::right_ankle, EP::right_ankle, MP::right_ankle}};

// The joint above a limb joint; -1 for shoulders and hips.
int parent_of(PersonPose::Joint j)
{
    switch (j) {
    case PersonPose::left_elbow: return PersonPose::left_shoulder;
    case PersonPose::left_wrist: return PersonPose::left_elbow;
    case PersonPose::right_elbow: return PersonPose::right_shoulder;
    case PersonPose::right_wrist: return PersonPose::right_elbow;
    case PersonPose::left_knee: return PersonPose::left_hip;
    case PersonPose::left_ankle: return PersonPose::left_knee;
    case PersonPose::right_knee: return PersonPose::right_hip;
    case PersonPose::right_ankle: return PersonPose::right_knee;
    default: return -1;
    }
}

// Chest and pelvis on the line from the shoulders' midpoint to the hips';
// every joint of no confidence unset.
void set_torso_points(PersonPose* out)
{
    const double torso = std::min({out->confidence[PersonPose::left_shoulder], out->confidence[PersonPose::right_shoulder],
                                   out->confidence[PersonPose::left_hip], out->confidence[PersonPose::right_hip]});
    if (torso > 0) {
        const VPoint2D s = midpoint(out->joints[PersonPose::left_shoulder], out->joints[PersonPose::right_shoulder]);
        const VPoint2D p = midpoint(out->joints[PersonPose::left_hip], out->joints[PersonPose::right_hip]);
        out->joints[PersonPose::chest] = VPoint2D(s.x + 0.1 * (p.x - s.x), s.y + 0.1 * (p.y - s.y));
        out->joints[PersonPose::pelvis] = VPoint2D(s.x + 0.9 * (p.x - s.x), s.y + 0.9 * (p.y - s.y));
        out->confidence[PersonPose::chest] = out->confidence[PersonPose::pelvis] = torso;
    } else {
        out->confidence[PersonPose::chest] = out->confidence[PersonPose::pelvis] = 0;
    }
    for (int j = 0; j < PersonPose::no_joints; ++j)
        if (out->confidence[size_t(j)] <= 0)
            out->joints[size_t(j)] = VPoint2D();
}

bool finite(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

double box_area(const MP::Person& p)
{
    return std::max(0.0, p.box_max.x - p.box_min.x) * std::max(0.0, p.box_max.y - p.box_min.y);
}

// The share of the smaller box that the two boxes have in common.
double box_overlap(const MP::Person& a, const MP::Person& b)
{
    const double w = std::min(a.box_max.x, b.box_max.x) - std::max(a.box_min.x, b.box_min.x);
    const double h = std::min(a.box_max.y, b.box_max.y) - std::max(a.box_min.y, b.box_min.y);
    const double smaller = std::min(box_area(a), box_area(b));
    if (w <= 0 || h <= 0 || smaller <= 0)
        return 0.0;
    return w * h / smaller;
}

// The same person found in two windows: boxes sharing this much of the
// smaller one.
constexpr double same_person_overlap = 0.6;

double distance(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// One network's finding of a joint in the vote.
struct Vote
{
    VPoint2D position;
    double confidence;
};

// The networks' findings of a limb joint that take part in the vote:
// BlazePose's, EfficientPose's and Thunder's from vote_floor, MultiPose's
// above its keypoint threshold.
std::vector<Vote> votes_for(const VoteSource& s, const BP::Pose* bp, const std::array<EP::Joint2D, EP::no_joints>* ep,
                            const MP::Person* mp, const MoveNetThunder::Pose* th)
{
    std::vector<Vote> votes;
    if (bp) {
        const BP::Landmark3D& b = bp->landmarks[size_t(s.landmark)];
        if (b.visibility >= PersonPoseEstimator::vote_floor && finite(b.position))
            votes.push_back({b.position, std::min(1.0, b.visibility)});
    }
    if (ep) {
        const EP::Joint2D& e = (*ep)[size_t(s.efficient)];
        if (e.confidence >= PersonPoseEstimator::vote_floor && finite(e.position))
            votes.push_back({e.position, std::min(1.0, e.confidence)});
    }
    if (mp) {
        const MP::Keypoint2D& k = mp->keypoints[size_t(s.movenet)];
        if (k.score > MP::keypoint_threshold && finite(k.position))
            votes.push_back({k.position, std::min(1.0, k.score)});
    }
    if (th) {
        const MoveNetThunder::Keypoint2D& k = th->keypoints[size_t(s.movenet)];
        if (k.score >= PersonPoseEstimator::vote_floor && finite(k.position))
            votes.push_back({k.position, std::min(1.0, k.score)});
    }
    return votes;
}

// How many findings lie within `near` of the joint (its own network's
// among them).
int support_of(const std::vector<Vote>& votes, const VPoint2D& joint, double near)
{
    int n = 0;
    for (const Vote& v : votes)
        n += distance(v.position, joint) <= near ? 1 : 0;
    return n;
}

}  // namespace

PersonPoseEstimator::PersonPoseEstimator(const VString& folder)
    : multipose(std::make_unique<MoveNetMultiPose>(folder)), blazepose(std::make_unique<BlazePoseFull>(folder)),
      efficientpose(std::make_unique<EfficientPose>(folder))
{
    if (MoveNetThunder::inq_installed(folder))
        thunder = std::make_unique<MoveNetThunder>(folder);
}

PersonPoseEstimator::~PersonPoseEstimator() = default;

void PersonPoseEstimator::warm_up() const
{
    multipose->warm_up();
    blazepose->warm_up();
    efficientpose->warm_up();
    if (thunder)
        thunder->warm_up();
}

bool PersonPoseEstimator::inq_installed(const VString& folder)
{
    return PoseNetworkFiles::s_inq_installed(folder);
}

std::vector<int> PersonPoseEstimator::s_window_starts(int length)
{
    if (length <= window)
        return {0};
    const int step = window - window_overlap;
    const int n = (length - window + step - 1) / step + 1;
    std::vector<int> starts;
    for (int i = 0; i < n; ++i)
        starts.push_back(int(std::lround(double(i) * (length - window) / (n - 1))));
    return starts;
}

PoseNetworkCrop PersonPoseEstimator::s_blazepose_crop(const MP::Person& person)
{
    const double w = person.box_max.x - person.box_min.x, h = person.box_max.y - person.box_min.y;
    const double box_side = 1.25 * std::max(w, h);
    auto seen = [&](int k) {
        return person.keypoints[size_t(k)].score > MP::keypoint_threshold && finite(person.keypoints[size_t(k)].position);
    };
    if (!(seen(MP::left_shoulder) && seen(MP::right_shoulder)))
        return PoseNetworkCrop(midpoint(person.box_min, person.box_max), box_side, 0.0);
    const VPoint2D shoulders =
        midpoint(person.keypoints[MP::left_shoulder].position, person.keypoints[MP::right_shoulder].position);
    VPoint2D hips;
    if (seen(MP::left_hip) && seen(MP::right_hip)) {
        hips = midpoint(person.keypoints[MP::left_hip].position, person.keypoints[MP::right_hip].position);
    } else if (seen(MP::nose)) {
        // A person the picture cuts off above the hips: the hips where a
        // body of these proportions has them, below the picture, so that the
        // network sees the whole body's square with the missing part black.
        const VPoint2D& nose = person.keypoints[MP::nose].position;
        hips = VPoint2D(shoulders.x - hips_below_shoulders * (nose.x - shoulders.x),
                        shoulders.y - hips_below_shoulders * (nose.y - shoulders.y));
    } else {
        return PoseNetworkCrop(midpoint(person.box_min, person.box_max), box_side, 0.0);
    }
    double reach = 0;
    for (int k = 0; k < MP::no_keypoints; ++k)
        if (seen(k))
            reach = std::max(reach, std::hypot(person.keypoints[size_t(k)].position.x - hips.x,
                                               person.keypoints[size_t(k)].position.y - hips.y));
    // The square's upward direction (-sin a, -cos a) runs from the hips to
    // the shoulders.
    const double ux = shoulders.x - hips.x, uy = shoulders.y - hips.y;
    const double angle = (ux == 0 && uy == 0) ? 0.0 : std::atan2(-ux, -uy);
    return PoseNetworkCrop(hips, std::max(blazepose_side * reach, box_side), angle);
}

PoseNetworkCrop PersonPoseEstimator::s_efficientpose_crop(const MP::Person& person)
{
    const double w = person.box_max.x - person.box_min.x, h = person.box_max.y - person.box_min.y;
    return PoseNetworkCrop(midpoint(person.box_min, person.box_max), efficientpose_enlargement * std::max(w, h), 0.0);
}

PersonPose PersonPoseEstimator::s_fuse(const BP::Pose* bp, const std::array<EP::Joint2D, EP::no_joints>* ep,
                                       double height)
{
    PersonPose out;
    for (const JointSource& s : limb_sources) {
        const size_t j = size_t(s.joint);
        const BP::Landmark3D* b = bp ? &bp->landmarks[size_t(s.landmark)] : nullptr;
        const EP::Joint2D* e = ep ? &(*ep)[size_t(s.efficient)] : nullptr;
        const bool b_seen = b && b->visibility >= min_visibility && finite(b->position);
        const bool e_seen = e && e->confidence >= min_confidence && finite(e->position);
        if (b_seen && e_seen &&
            std::hypot(b->position.x - e->position.x, b->position.y - e->position.y) <= agreement * height) {
            out.joints[j] = midpoint(b->position, e->position);
            out.confidence[j] = std::min(1.0, std::max(b->visibility, e->confidence));
        } else if (b_seen) {
            out.joints[j] = b->position;
            out.confidence[j] = std::min(1.0, b->visibility);
        } else if (e_seen) {
            out.joints[j] = e->position;
            out.confidence[j] = std::min(1.0, e->confidence);
        }
    }
    // The face box from the eyes and the mouth.
    if (bp) {
        const auto& l = bp->landmarks;
        const double seen = std::min({l[BP::left_eye].visibility, l[BP::right_eye].visibility,
                                      l[BP::mouth_left].visibility, l[BP::mouth_right].visibility});
        const VPoint2D eyes = midpoint(l[BP::left_eye].position, l[BP::right_eye].position);
        const VPoint2D mouth = midpoint(l[BP::mouth_left].position, l[BP::mouth_right].position);
        const double dx = mouth.x - eyes.x, dy = mouth.y - eyes.y;
        if (seen >= min_visibility && finite(eyes) && finite(mouth) && (dx != 0 || dy != 0)) {
            out.joints[PersonPose::forehead] = VPoint2D(eyes.x - forehead_above_eyes * dx, eyes.y - forehead_above_eyes * dy);
            const double below = face_box_height - forehead_above_eyes;
            out.joints[PersonPose::chin] = VPoint2D(eyes.x + below * dx, eyes.y + below * dy);
            out.confidence[PersonPose::forehead] = out.confidence[PersonPose::chin] = std::min(1.0, seen);
        }
    }
    set_torso_points(&out);
    return out;
}

void PersonPoseEstimator::s_vote(const BP::Pose* bp, const std::array<EP::Joint2D, EP::no_joints>* ep,
                                 const MP::Person* mp, const MoveNetThunder::Pose* th, double height,
                                 PersonPose* person)
{
    if (!person)
        return;
    const double near = agreement * height;
    for (const VoteSource& s : vote_order) {
        const size_t j = size_t(s.joint);
        double& c = person->confidence[j];
        const bool firm = c >= lone_trust;
        const int above = parent_of(s.joint);
        if (!firm && above >= 0 && !(person->confidence[size_t(above)] > 0)) {
            c = 0;
            person->joints[j] = VPoint2D();
            continue;
        }
        const std::vector<Vote> votes = votes_for(s, bp, ep, mp, th);
        const int support = firm ? support_of(votes, person->joints[j], near) : 0;
        if (firm && support >= 2)
            continue;
        // The agreeing group of the largest confidence sum.
        double best_sum = 0, best_miss = 1;
        VPoint2D best_mean;
        for (size_t a = 0; a < votes.size(); ++a)
            for (size_t b = a + 1; b < votes.size(); ++b) {
                if (distance(votes[a].position, votes[b].position) > near)
                    continue;
                VPoint2D mean = midpoint(votes[a].position, votes[b].position);
                double sum = votes[a].confidence + votes[b].confidence;
                double miss = (1 - votes[a].confidence) * (1 - votes[b].confidence);
                int members = 2;
                for (size_t t = 0; t < votes.size(); ++t)
                    if (t != a && t != b && distance(votes[t].position, mean) <= near) {
                        mean = VPoint2D((members * mean.x + votes[t].position.x) / (members + 1),
                                        (members * mean.y + votes[t].position.y) / (members + 1));
                        ++members;
                        sum += votes[t].confidence;
                        miss *= 1 - votes[t].confidence;
                    }
                if (sum > best_sum) {
                    best_sum = sum;
                    best_mean = mean;
                    best_miss = miss;
                }
            }
        const bool group = best_sum > 0;
        // A joint its group confirms stays; any other gives way to the
        // group, or, without one, goes (a lone joint, weak, or firm where
        // Thunder votes too). A firm joint none of whose findings the vote
        // was given stays.
        if ((c > 0 && group && distance(person->joints[j], best_mean) <= near) ||
            (firm && !group && (support == 0 || !th)))
            continue;
        if (group) {
            person->joints[j] = best_mean;
            c = std::max(min_visibility, std::min(1.0, 1 - best_miss));
        } else {
            person->joints[j] = VPoint2D();
            c = 0;
        }
    }
    set_torso_points(person);
}

bool PersonPoseEstimator::s_settled(const BP::Pose* bp, const std::array<EP::Joint2D, EP::no_joints>* ep,
                                    const MP::Person* mp, double height, const PersonPose& person)
{
    const double near = agreement * height;
    for (const VoteSource& s : vote_order) {
        const size_t j = size_t(s.joint);
        if (!(person.confidence[j] >= lone_trust) ||
            support_of(votes_for(s, bp, ep, mp, nullptr), person.joints[j], near) < 2)
            return false;
    }
    return true;
}

bool PersonPoseEstimator::s_lacks_limb_joint(const PersonPose& person)
{
    for (const VoteSource& s : vote_order)
        if (!(person.confidence[size_t(s.joint)] > 0))
            return true;
    return false;
}

bool PersonPoseEstimator::s_thunder_sees_person(const MP::Person& person, const MoveNetThunder::Pose& thunder,
                                                double height)
{
    static_assert(int(MoveNetThunder::nose) == int(MP::nose), "MoveNet's two networks name their keypoints alike");
    const MP::Keypoint2D& seen = person.keypoints[MP::nose];
    if (!(seen.score > MP::keypoint_threshold) || !finite(seen.position))
        return true;
    const VPoint2D& nose = thunder.keypoints[MoveNetThunder::nose].position;
    return finite(nose) && distance(nose, seen.position) <= agreement * height;
}

void PersonPoseEstimator::s_fill_from_thunder(const MoveNetThunder::Pose& thunder, PersonPose* person)
{
    if (!person)
        return;
    // Thunder's keypoints are in MultiPose's (COCO) order.
    static_assert(int(MoveNetThunder::left_shoulder) == int(MP::left_shoulder) &&
                      int(MoveNetThunder::right_ankle) == int(MP::right_ankle),
                  "MoveNet's two networks name their keypoints alike");
    for (const VoteSource& s : vote_order) {
        const size_t j = size_t(s.joint);
        if (person->confidence[j] > 0)
            continue;
        const int above = parent_of(s.joint);
        if (above >= 0 && !(person->confidence[size_t(above)] > 0))
            continue;
        const MoveNetThunder::Keypoint2D& k = thunder.keypoints[size_t(s.movenet)];
        if (k.score >= vote_floor && finite(k.position)) {
            person->joints[j] = k.position;
            person->confidence[j] = std::min(1.0, k.score);
        }
    }
    set_torso_points(person);
}

bool PersonPoseEstimator::s_mesh_forehead_and_chin(const HLXFaceLib::FaceMesh& mesh, VPoint2D* forehead,
                                                   VPoint2D* chin)
{
    if (!mesh.inq_is_valid() || !(mesh.face_score >= min_face_score))
        return false;
    const VPoint2D f = mesh.inq_point(mesh_forehead), c = mesh.inq_point(mesh_chin);
    if (!finite(f) || !finite(c) || (f.x == c.x && f.y == c.y))
        return false;
    *forehead = VPoint2D(f.x, f.y);
    *chin = VPoint2D(c.x, c.y);
    return true;
}

std::vector<MP::Person> PersonPoseEstimator::find_people(const VImage& picture) const
{
    const int W = int(picture.inq_no_cols()), H = int(picture.inq_no_rows());
    struct Candidate
    {
        MP::Person person;
        // Whether the box reaches an edge of its window inside the picture:
        // the window may have cut the person.
        bool cut = false;
    };
    std::vector<Candidate> found;
    for (const MP::Person& p : multipose->detect(picture))
        found.push_back({p, false});
    if (W > window || H > window) {
        // The whole picture (above) finds the people too large for a window;
        // the windows find the small ones.
        const double margin = 0.02 * window;
        for (int y0 : s_window_starts(H))
            for (int x0 : s_window_starts(W)) {
                const int x1 = x0 + std::min(window, W), y1 = y0 + std::min(window, H);
                const VPoint2D centre(0.5 * (x0 + x1), 0.5 * (y0 + y1));
                for (const MP::Person& p : multipose->detect(picture, PoseNetworkCrop(centre, window))) {
                    const bool cut = (x0 > 0 && p.box_min.x <= x0 + margin) || (x1 < W && p.box_max.x >= x1 - margin) ||
                                     (y0 > 0 && p.box_min.y <= y0 + margin) || (y1 < H && p.box_max.y >= y1 - margin);
                    found.push_back({p, cut});
                }
            }
    }
    // Whole people before cut ones, then the stronger first; a person
    // sharing most of its box with one kept is the same person again.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.cut != b.cut ? !a.cut : a.person.score > b.person.score;
    });
    std::vector<MP::Person> people;
    for (const Candidate& c : found) {
        const MP::Person& p = c.person;
        if (!(p.score >= person_threshold) || box_area(p) <= 0)
            continue;
        bool repeated = false;
        for (const MP::Person& kept : people)
            repeated = repeated || box_overlap(kept, p) >= same_person_overlap;
        if (!repeated)
            people.push_back(p);
    }
    std::stable_sort(people.begin(), people.end(),
                     [](const MP::Person& a, const MP::Person& b) { return a.score > b.score; });
    return people;
}

void PersonPoseEstimator::place_head_by_face_mesh(const VImage& picture, PersonPose* person) const
{
    if (!face_mesh || !person || !(person->confidence[PersonPose::forehead] > 0) ||
        !(person->confidence[PersonPose::chin] > 0))
        return;
    const VPoint2D& top = person->joints[PersonPose::forehead];
    const VPoint2D& bottom = person->joints[PersonPose::chin];
    HLXFaceLib::FaceBox box;
    box.centre_x = 0.5 * (top.x + bottom.x);
    box.centre_y = 0.5 * (top.y + bottom.y);
    box.width = box.height = std::hypot(bottom.x - top.x, bottom.y - top.y);
    box.roll = std::atan2(bottom.y - top.y, bottom.x - top.x) - 0.5 * M_PI;
    HLXFaceLib::FaceMesh mesh;
    VPoint2D forehead, chin;
    if (face_mesh->estimate(picture, box, mesh) && s_mesh_forehead_and_chin(mesh, &forehead, &chin)) {
        person->joints[PersonPose::forehead] = forehead;
        person->joints[PersonPose::chin] = chin;
    }
}

PersonPose PersonPoseEstimator::pose_of(const VImage& picture, const MP::Person& found, bool joints,
                                        VArrayF* mask) const
{
    PersonPose person;
    if (joints || mask) {
        BP::Pose pose;
        const bool have_pose = blazepose->estimate(picture, s_blazepose_crop(found), mask != nullptr, &pose);
        if (have_pose && mask && pose.mask.inq_no_elements() == mask->inq_no_elements()) {
            float* m = mask->inq_data_ptr();
            const float* add = pose.mask.inq_data_ptr();
            for (unsigned i = 0; i < mask->inq_no_elements(); ++i)
                m[i] = std::max(m[i], add[i]);
        }
        if (joints) {
            std::array<EP::Joint2D, EP::no_joints> ep_joints;
            const bool have_ep = efficientpose->estimate(picture, s_efficientpose_crop(found), &ep_joints);
            const double height = std::max(found.box_max.x - found.box_min.x, found.box_max.y - found.box_min.y);
            const BP::Pose* bp = have_pose ? &pose : nullptr;
            const std::array<EP::Joint2D, EP::no_joints>* ep = have_ep ? &ep_joints : nullptr;
            person = s_fuse(bp, ep, height);
            // Thunder votes where the three networks leave a joint
            // unsettled, and fills what the vote leaves out.
            MoveNetThunder::Pose thunder_pose;
            const bool have_thunder = thunder && !s_settled(bp, ep, &found, height, person) &&
                                      thunder->estimate(picture, s_efficientpose_crop(found), &thunder_pose) &&
                                      s_thunder_sees_person(found, thunder_pose, height);
            s_vote(bp, ep, &found, have_thunder ? &thunder_pose : nullptr, height, &person);
            if (have_thunder && s_lacks_limb_joint(person))
                s_fill_from_thunder(thunder_pose, &person);
            place_head_by_face_mesh(picture, &person);
        }
    }
    person.score = found.score;
    person.box_min = found.box_min;
    person.box_max = found.box_max;
    person.nose = found.keypoints[MP::nose].position;
    person.nose_score = found.keypoints[MP::nose].score;
    return person;
}

bool PersonPoseEstimator::estimate_person_near(const VImage& picture, const PoseNetworkCrop& square,
                                               const VPoint2D& head, double radius, PersonPose* person) const
{
    if (!person || picture.inq_no_rows() == 0 || picture.inq_no_cols() == 0 || !square.inq_is_valid() ||
        !finite(head) || !(radius > 0))
        return false;
    const MP::Person* best = nullptr;
    const std::vector<MP::Person> found = multipose->detect(picture, square);
    for (const MP::Person& p : found) {
        const MP::Keypoint2D& nose = p.keypoints[MP::nose];
        if (p.score >= person_threshold && box_area(p) > 0 && nose.score > MP::keypoint_threshold &&
            finite(nose.position) && distance(nose.position, head) <= radius && (!best || p.score > best->score))
            best = &p;
    }
    if (!best)
        return false;
    *person = pose_of(picture, *best, true, nullptr);
    return true;
}

bool PersonPoseEstimator::estimate(const VImage& picture, bool joints, VArrayF* mask,
                                   std::vector<PersonPose>* people) const
{
    if (!people)
        return false;
    people->clear();
    if (picture.inq_no_rows() == 0 || picture.inq_no_cols() == 0) {
        VWarn("PersonPoseEstimator::estimate -- the picture is empty\n");
        return false;
    }
    if (picture.inq_no_rows() > unsigned(max_side) || picture.inq_no_cols() > unsigned(max_side)) {
        VWarn("PersonPoseEstimator::estimate -- a picture of %u x %u pixels is larger than the %d pixels a side "
              "searched\n",
              picture.inq_no_cols(), picture.inq_no_rows(), max_side);
        return false;
    }
    const unsigned rows = picture.inq_no_rows(), cols = picture.inq_no_cols();
    if (mask)
        *mask = VArrayF(rows, cols, 1);
    for (const MP::Person& found : find_people(picture))
        people->push_back(pose_of(picture, found, joints, mask));
    return true;
}

}  // namespace BodySculpting
