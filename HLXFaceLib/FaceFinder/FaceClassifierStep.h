// FaceClassifierStep: the gender and child/adult classification of found
// faces. Both classifiers are made once from the data folder's "c" model
// folder (falling back to the face attribute estimator, see
// GenderClassifier and ChildAdultClassifier); each face is classified from
// its outer eye corners (landmark ids 0 and 6, the picture's left one
// first) with the pose of its detector's yaw class.
// When both fall back on the estimator they share it, and with it its last
// answer: a face's square runs the networks once.
//
// Classes: a gender score above 0.5 (the second gender class) is a woman,
// gender 2, otherwise a man, gender 1; an age score above 0.5 (the second
// age class) is an adult, age value 1, otherwise a child, age value 2. The
// face editor's woman and child flags follow these values.
//
// No locks: one thread per instance (construct it on the loader thread,
// before any face is classified).
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class ChildAdultClassifier;
class FaceFinderFace;
class GenderClassifier;

class FaceClassifierStep
{
public:
    static constexpr int gender_man = 1;
    static constexpr int gender_woman = 2;
    static constexpr int age_adult = 1;
    static constexpr int age_child = 2;

    // Both classifiers from data_folder + "/c".
    explicit FaceClassifierStep(const HLXVisionLib::VString& data_folder);
    ~FaceClassifierStep();

    // The model files of each classifier, in the order they are handed over.
    static const std::vector<HLXVisionLib::VString>& s_gender_files();
    static const std::vector<HLXVisionLib::VString>& s_age_files();
    // {1, 1, 2, 3, 3}[c + 2] for a yaw class c in -2 .. 2, 2 for any other.
    static unsigned s_pose_of_yaw_class(int yaw_class);
    static int s_gender_of_score(double score) { return score > 0.5 ? gender_woman : gender_man; }
    static int s_age_of_score(double score) { return score > 0.5 ? age_adult : age_child; }

    // Classifies the face (bottom-up coordinates, y = H - row, of the
    // picture of height H) and sets its gender and age; false, leaving the
    // face as it was, when it lacks either outer eye corner.
    bool classify(const HLXVisionLib::VImage& picture, FaceFinderFace* face);

    // The scores of the last classify.
    double inq_last_gender_score() const { return last_gender; }
    double inq_last_age_score() const { return last_age; }
    GenderClassifier& inq_gender_classifier() { return *gender; }
    ChildAdultClassifier& inq_age_classifier() { return *age; }

private:
    std::unique_ptr<GenderClassifier> gender;
    std::unique_ptr<ChildAdultClassifier> age;
    double last_gender = 0.5;
    double last_age = 0.5;
};

}  // namespace HLXFaceLib
