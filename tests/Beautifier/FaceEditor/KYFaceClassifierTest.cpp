// The face editor's face classifier: found faces classified from their
// outer eye corners by the step of the data folder (model files trained on
// lfw_subset, and a folder without any), the editor face's woman and child
// flags following only with auto-classify on.
#include "Beautifier/FaceEditor/KYFaceClassifier.h"
#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "tests/HLXFaceLib/FaceFinder/FaceClassifierTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <string>

using HLXFaceLib::FaceFinderFace;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

FaceFinderFace face_of(const classifiertest::LfwSample& s)
{
    FaceFinderFace f(ZIntRect(ZIntVector2(0, 0), 200, 200));
    f.set_location(0, ZVector2(s.left_eye.x, 200.0 - s.left_eye.y));
    f.set_location(6, ZVector2(s.right_eye.x, 200.0 - s.right_eye.y));
    f.set_yawID(0);
    return f;
}

TEST(KYFaceClassifier, FlagsFollowTheClassesWithAutoClassifyOn)
{
    const std::string folder = classifiertest::trained_model_folder();
    if (folder.empty())
        GTEST_SKIP() << "scikit-image's lfw_subset.npy or the face points fixture is missing";
    const VString data(QDir(QString::fromStdString(folder)).absoluteFilePath("..").toStdString());
    HLXFaceLib::GenderClassifier gender(VString(folder), classifiertest::gender_files());
    HLXFaceLib::ChildAdultClassifier age(VString(folder), classifiertest::age_files());
    int faces = 0, faces_as_women = 0, others = 0, others_as_men = 0;
    for (const classifiertest::LfwSample& s : classifiertest::lfw_samples()) {
        if (s.index % 10 != 0)
            continue;
        SCOPED_TRACE(s.index);
        const bool woman = gender.classify_gender(s.canvas, 2, s.left_eye, s.right_eye) > 0.5;
        const bool child = age.classify(s.canvas, 2, s.left_eye, s.right_eye) <= 0.5;
        if (s.face)
            ++faces, faces_as_women += woman;
        else
            ++others, others_as_men += !woman;
        FaceFinderFace found = face_of(s);
        KYSimpleFaceEditor::Face face;
        face.is_female = !woman;
        face.is_child = !child;
        ASSERT_TRUE(KYFaceClassifier::s_classify(data, s.canvas, &found, true, &face));
        EXPECT_EQ(found.inq_gender(), woman ? 2 : 1);
        EXPECT_EQ(found.inq_age(), child ? 2 : 1);
        EXPECT_EQ(face.is_female, woman);
        EXPECT_EQ(face.is_child, child);
        // Switched off, the found face is classified and the flags stay.
        FaceFinderFace again = face_of(s);
        KYSimpleFaceEditor::Face kept;
        kept.is_female = !woman;
        kept.is_child = !child;
        ASSERT_TRUE(KYFaceClassifier::s_classify(data, s.canvas, &again, false, &kept));
        EXPECT_EQ(again.inq_gender(), found.inq_gender());
        EXPECT_EQ(kept.is_female, !woman);
        EXPECT_EQ(kept.is_child, !child);
    }
    // Faces (class 1 of the trained files) are mostly "women", the others
    // mostly "men".
    EXPECT_GT(2 * faces_as_women, faces);
    EXPECT_GT(2 * others_as_men, others);
}

TEST(KYFaceClassifier, WithoutClassifiersFacesAreMenAndChildrenAndFacesWithoutEyesAreLeft)
{
    const VString nowhere("/nonexistent-kelvary-data");
    const VImage picture(100, 100, 3);
    FaceFinderFace found(ZIntRect(ZIntVector2(0, 0), 100, 100));
    found.set_location(0, ZVector2(30, 60));
    KYSimpleFaceEditor::Face face;
    face.is_female = true;
    EXPECT_FALSE(KYFaceClassifier::s_classify(nowhere, picture, &found, true, &face));
    EXPECT_TRUE(face.is_female);
    EXPECT_EQ(found.inq_gender(), 0);
    found.set_location(6, ZVector2(70, 60));
    EXPECT_TRUE(KYFaceClassifier::s_classify(nowhere, picture, &found, true, &face));
    EXPECT_FALSE(face.is_female);
    EXPECT_TRUE(face.is_child);
    KYFaceClassifier::s_set_flags(found, nullptr);
}

}  // namespace
