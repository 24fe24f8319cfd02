// PersonPoseEstimator: the people of a picture and their 16 joints in the
// skeleton's design order, from the three pose networks of the data folder:
// MoveNet MultiPose finds people (in a picture larger than 640 pixels, in
// the whole picture and in overlapping 640-pixel windows, a person the
// windows cut giving way to the same person seen whole); each person above
// person_threshold gets
// BlazePose on a square about its hips turned torso-up, and EfficientPose
// on its box squared and enlarged 1.2 times. Joints:
// - forehead and chin: the top and bottom centres of a face box laid on
//   BlazePose's eyes and mouth; with a face mesh given (set_face_mesh) the
//   mesh's forehead and chin points (10 and 152) where it finds the face in
//   that box;
// - shoulders to ankles: BlazePose's where it sees them, EfficientPose's
//   filling the gaps, the two averaged where both see a joint and agree;
//   then the vote of the networks (MoveNet's keypoints too, s_vote) on the
//   joints neither sees clearly and on a confident joint only one sees;
// - where MoveNet Thunder is installed and the three networks leave some
//   limb joint unsettled (s_settled), Thunder on the person's EfficientPose
//   square votes too, and fills the limb joints the vote leaves out
//   (s_fill_from_thunder), unless its nose shows that it followed another
//   person of the square (s_thunder_sees_person);
// - chest and pelvis at a tenth and nine tenths of the way from the
//   shoulders' midpoint to the hips' midpoint.
// No belly button. One caller at a time.
#pragma once

#include "BodySculpting/Estimation/BlazePoseFull.h"
#include "BodySculpting/Estimation/EfficientPose.h"
#include "BodySculpting/Estimation/MoveNetMultiPose.h"
#include "BodySculpting/Estimation/MoveNetThunder.h"
#include "BodySculpting/Estimation/PersonPose.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {
class FaceMesh;
class FaceMeshEstimator;
}  // namespace HLXFaceLib

namespace BodySculpting {

class PersonPoseEstimator
{
public:
    // A MoveNet person scores at least this (the five largest people of a
    // crowded street scene score 0.17-0.29 at its 256-pixel input).
    static constexpr double person_threshold = 0.15;
    // A BlazePose landmark counts from this visibility, an EfficientPose
    // joint from this confidence.
    static constexpr double min_visibility = 0.5;
    static constexpr double min_confidence = 0.6;
    // The two networks' joints are averaged when they lie within this share
    // of the person's height of each other; otherwise BlazePose's is kept.
    static constexpr double agreement = 0.1;
    // The face box: its height is face_box_height eye-to-mouth distances,
    // its top forehead_above_eyes of them above the eyes' midpoint (the
    // hairline), its bottom the rest below (the chin's tip).
    static constexpr double face_box_height = 2.5;
    static constexpr double forehead_above_eyes = 0.95;
    // BlazePose's square: centred on the hips, its side this many times the
    // farthest MoveNet keypoint's distance from them.
    static constexpr double blazepose_side = 2.5;
    // Without the hips, they are taken this many nose-to-shoulders lengths
    // below the shoulders' midpoint (the torso is about three times as long).
    static constexpr double hips_below_shoulders = 3.0;
    static constexpr double efficientpose_enlargement = 1.2;
    // Windows of larger pictures, and their least overlap.
    static constexpr int window = 640;
    static constexpr int window_overlap = 160;
    // The largest picture side searched (its windows and mask stay bounded).
    static constexpr int max_side = 16384;

    // Loads the three networks of the folder (PoseNetworkFiles::s_folder of
    // the data folder), and MoveNet Thunder where the folder holds it;
    // throws std::runtime_error "Failed to load compute graph at" with the
    // path when one of the three does not check.
    explicit PersonPoseEstimator(const HLXVisionLib::VString& networks_folder);
    ~PersonPoseEstimator();

    static bool inq_installed(const HLXVisionLib::VString& networks_folder);

    // The people of the picture, strongest first. With joints off only the
    // people's boxes and scores are found, and the joints are left at 0
    // confidence (EfficientPose is not run); with mask set, *mask becomes
    // the largest person probability of each pixel (rows x columns x 1).
    // An empty picture, or one wider or higher than max_side, warns and
    // gives false; a failed run throws.
    bool estimate(const HLXVisionLib::VImage& picture, bool joints, HLXVisionLib::VArrayF* mask,
                  std::vector<PersonPose>* people) const;

    // The person of one square of the picture whose nose MultiPose sees
    // within `radius` of `head` (the strongest such above person_threshold),
    // its joints found as estimate() finds them; false when the square holds
    // no such person. For a person the whole picture's search missed or took
    // together with another: a smaller or larger square shows people at
    // another scale.
    bool estimate_person_near(const HLXVisionLib::VImage& picture, const PoseNetworkCrop& square,
                              const HLXVisionLib::VPoint2D& head, double radius, PersonPose* person) const;

    // The squares the networks see of a MoveNet person.
    static PoseNetworkCrop s_blazepose_crop(const MoveNetMultiPose::Person& person);
    static PoseNetworkCrop s_efficientpose_crop(const MoveNetMultiPose::Person& person);
    // The windows' left or top edges along a side of `length` pixels.
    static std::vector<int> s_window_starts(int length);
    // The joints of the two networks' findings for a person `height` pixels
    // tall.
    static PersonPose s_fuse(const BlazePoseFull::Pose* blazepose,
                             const std::array<EfficientPose::Joint2D, EfficientPose::no_joints>* efficientpose,
                             double height);

    // The networks' vote on the limb joints of a fused person, in the order
    // shoulders, elbows, wrists, hips, knees, ankles. The candidates are
    // BlazePose's landmark, EfficientPose's joint and Thunder's keypoint
    // (where given) from vote_floor and MultiPose's keypoint above its
    // keypoint threshold; two or more of them within `agreement` of the
    // person's height of each other (of their running mean, for the later
    // ones) agree, and of such groups the one of the largest confidence
    // sum counts.
    // - A joint the fusion holds at lone_trust or more (firm) stays where
    //   another candidate than its own network's lies within the
    //   agreement. A lone firm one gives way to the mean of a group that
    //   contradicts it, however confident its own network is; without a
    //   group it goes where Thunder votes too (four networks, none sharing
    //   it) and stays where Thunder does not. One that no candidate lies
    //   near at all (the vote was not given its findings) stays unless a
    //   group contradicts it.
    // - A weak fused joint stays when it lies within the agreement of the
    //   group's mean; else the group's mean takes its place, or, without a
    //   group, it goes (a lone weak joint). A missing joint takes the
    //   group's mean.
    // An agreed joint's confidence is that of independent evidence,
    // 1 - prod(1 - c), and at least min_visibility. Weak and missing
    // elbows, wrists, knees and ankles are only voted in where the joint
    // above them is. Chest and pelvis are then set again from the
    // shoulders and hips.
    static constexpr double lone_trust = 0.7;
    static constexpr double vote_floor = 0.3;
    static void s_vote(const BlazePoseFull::Pose* blazepose,
                       const std::array<EfficientPose::Joint2D, EfficientPose::no_joints>* efficientpose,
                       const MoveNetMultiPose::Person* multipose, const MoveNetThunder::Pose* thunder, double height,
                       PersonPose* person);
    // Whether the vote would leave the person as it is whatever a fourth
    // network found: every limb joint firm, and shared by a second of the
    // three networks' candidates.
    static bool s_settled(const BlazePoseFull::Pose* blazepose,
                          const std::array<EfficientPose::Joint2D, EfficientPose::no_joints>* efficientpose,
                          const MoveNetMultiPose::Person* multipose, double height, const PersonPose& person);

    // Whether Thunder's pose, found on the person's square, is that person's:
    // a square may hold a second person too (one standing behind another),
    // and Thunder, which sees one person, may follow the other. It is taken
    // for someone else where MultiPose sees the person's nose (above its
    // keypoint threshold) and Thunder's nose lies farther than `agreement`
    // of the person's height from it.
    static bool s_thunder_sees_person(const MoveNetMultiPose::Person& person, const MoveNetThunder::Pose& thunder,
                                      double height);

    // Thunder's keypoints fill the limb joints the person lacks, from the
    // top down (shoulders, elbows, wrists, hips, knees, ankles): a keypoint
    // scored vote_floor or more, for an elbow, wrist, knee or ankle only
    // where the joint above it is (found or filled), its score the joint's
    // confidence. Joints the person has stay; chest and pelvis are set
    // again from the shoulders and hips.
    static void s_fill_from_thunder(const MoveNetThunder::Pose& thunder, PersonPose* person);
    // Whether some limb joint of the person has no confidence.
    static bool s_lacks_limb_joint(const PersonPose& person);

    // The face mesh that places forehead and chin (none: the face box's).
    void set_face_mesh(std::shared_ptr<HLXFaceLib::FaceMeshEstimator> mesh) { face_mesh = std::move(mesh); }
    bool inq_has_face_mesh() const { return face_mesh != nullptr; }
    // The mesh's forehead and chin points, and whether the mesh is a face
    // (valid, its face score at least min_face_score).
    static constexpr double min_face_score = 0.5;
    static constexpr int mesh_forehead = 10;
    static constexpr int mesh_chin = 152;
    static bool s_mesh_forehead_and_chin(const HLXFaceLib::FaceMesh& mesh, HLXVisionLib::VPoint2D* forehead,
                                         HLXVisionLib::VPoint2D* chin);

    // Each network does its first run now (on a black input).
    void warm_up() const;

    const MoveNetMultiPose& inq_multipose() const { return *multipose; }
    const BlazePoseFull& inq_blazepose() const { return *blazepose; }
    const EfficientPose& inq_efficientpose() const { return *efficientpose; }
    // Null where the folder holds no MoveNet Thunder.
    const MoveNetThunder* inq_thunder() const { return thunder.get(); }

    // The MoveNet people estimate() keeps: those of the whole picture and
    // of its windows, a person a window cuts giving way to the same person
    // seen whole, above person_threshold, strongest first.
    std::vector<MoveNetMultiPose::Person> find_people(const HLXVisionLib::VImage& picture) const;
    // With a face mesh set, forehead and chin become the mesh's where it
    // finds a face in the face box of the person's forehead and chin;
    // otherwise (and without both) the person is left as it is.
    void place_head_by_face_mesh(const HLXVisionLib::VImage& picture, PersonPose* person) const;

private:
    // The joints of one MultiPose person (with joints off, none), its mask
    // added into *mask where given.
    PersonPose pose_of(const HLXVisionLib::VImage& picture, const MoveNetMultiPose::Person& found, bool joints,
                       HLXVisionLib::VArrayF* mask) const;

    std::unique_ptr<MoveNetMultiPose> multipose;
    std::unique_ptr<BlazePoseFull> blazepose;
    std::unique_ptr<EfficientPose> efficientpose;
    std::unique_ptr<MoveNetThunder> thunder;
    std::shared_ptr<HLXFaceLib::FaceMeshEstimator> face_mesh;
};

}  // namespace BodySculpting
