/*
 * Decides gender and age of a found face and writes both into it. The constructor builds two
 * classifiers around one shared estimator; classify then converts the face's eye corners to
 * picture rows, maps its yaw class to a pose and asks gender first, then age.
 */
#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"

#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace HLXFaceLib {

namespace {

// The outer eye corners among the face's landmark ids.
constexpr int left_eye_outer = 0;
constexpr int right_eye_outer = 6;

}  // namespace

FaceClassifierStep::FaceClassifierStep(const VString& data_folder)
{
    // The slash is added only when absent, so "data" and "data/" both give "data/c".
    const VString folder = FaceClassification::s_with_slash(data_folder) + VString("c");
    // One estimator for both, so that a face's square runs the networks
    // once whichever classifier asks first.
    const auto attributes = std::make_shared<EyeCropAttributes>(EyeCropAttributes::s_data_folder_of(folder));
    gender = std::make_unique<GenderClassifier>(folder, s_gender_files(), attributes);
    age = std::make_unique<ChildAdultClassifier>(folder, s_age_files(), attributes);
}

FaceClassifierStep::~FaceClassifierStep() = default;

const std::vector<VString>& FaceClassifierStep::s_gender_files()
{
    static const std::vector<VString> files = {VString("fc1.bin"), VString("fc1_uchar.bin"), VString("fc2.bin"),
                                               VString("fc2_uchar.bin")};
    return files;
}

const std::vector<VString>& FaceClassifierStep::s_age_files()
{
    static const std::vector<VString> files = {VString("fc3.bin"), VString("fc3_uchar.bin")};
    return files;
}

unsigned FaceClassifierStep::s_pose_of_yaw_class(int c)
{
    static const unsigned poses[5] = {1, 1, 2, 3, 3};
    // Adding 2 shifts the class to an index from 0: class -2 reads poses[0], which is 1. A face
    // still at no_yaw_id (9999) falls outside the range and gets pose 2.
    return (c >= -2 && c <= 2) ? poses[c + 2] : 2u;
}

bool FaceClassifierStep::classify(const HLXVisionLib::VImage& picture, FaceFinderFace* face)
{
    // The null test must come first, as the others read through the pointer. Returning here also
    // leaves the last scores at those of an earlier face.
    if (!face || !face->inq_has_location(left_eye_outer) || !face->inq_has_location(right_eye_outer))
        return false;
    const double H = picture.inq_no_rows();
    const ZVector2 a = face->inq_location(left_eye_outer), b = face->inq_location(right_eye_outer);
    // Flips y from bottom-up to top-down: with H = 480, y = 400 becomes 80.
    const VPoint2D p1(a.x, H - a.y), p2(b.x, H - b.y);
    const unsigned pose = s_pose_of_yaw_class(face->inq_yawID());
    last_gender = gender->classify_gender(picture, pose, p1, p2);
    last_age = age->classify(picture, pose, p1, p2);
    face->set_gender(s_gender_of_score(last_gender));
    face->set_age(s_age_of_score(last_age));
    return true;
}

}  // namespace HLXFaceLib
