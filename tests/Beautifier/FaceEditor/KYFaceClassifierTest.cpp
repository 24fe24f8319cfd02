// The face editor's face classifier: found faces classified from their
// outer eye corners by the step of the data folder (model files trained on
// lfw_subset, and a folder without any), the editor face's woman and child
// flags following only with auto-classify on.
#include "Beautifier/FaceEditor/AutoMarkupDlgNoUi.h"
#include "Beautifier/FaceEditor/KYFaceClassifier.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "tests/HLXFaceLib/FaceFinder/FaceClassifierTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <thread>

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
        KYTEST_REQUIRE(false, "scikit-image's lfw_subset.npy or the face points fixture is missing");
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

// The finder's step is made on the engine's loader thread: classifying on
// this thread (as the GUI does) with the engine's folder, by default or by
// name, makes no step here and uses the loader's.
TEST(KYFaceClassifier, TheEnginesStepIsMadeOnItsLoaderThread)
{
    kytest::ScratchDir folder;
    KYFaceFinderEngine::start(VString(folder.path()));
    const int made_here = KYFaceClassifier::inq_no_steps_made();
    const VImage picture(100, 100, 3);
    FaceFinderFace found(ZIntRect(ZIntVector2(0, 0), 100, 100));
    found.set_location(0, ZVector2(30, 60));
    found.set_location(6, ZVector2(70, 60));
    KYSimpleFaceEditor::Face face;
    face.is_female = true;
    EXPECT_TRUE(KYFaceClassifier::s_classify(picture, &found, true, &face));
    EXPECT_TRUE(KYFaceClassifier::s_classify(VString(folder.path()), picture, &found, true, &face));
    EXPECT_EQ(KYFaceClassifier::inq_no_steps_made(), made_here);
    ASSERT_TRUE(KYFaceFinderEngine::inq_classifier_step());
    EXPECT_NE(KYFaceFinderEngine::inq_classifier_thread(), std::thread::id());
    EXPECT_NE(KYFaceFinderEngine::inq_classifier_thread(), std::this_thread::get_id());
    // Without classifiers in the folder: undecided, a man and a child.
    EXPECT_EQ(found.inq_gender(), 1);
    EXPECT_FALSE(face.is_female);
    EXPECT_TRUE(face.is_child);
    // Another folder gets a step of its own, made here once.
    const VString other("/nonexistent-kelvary-data-2");
    EXPECT_TRUE(KYFaceClassifier::s_classify(other, picture, &found, true, &face));
    EXPECT_TRUE(KYFaceClassifier::s_classify(other, picture, &found, true, &face));
    EXPECT_EQ(KYFaceClassifier::inq_no_steps_made(), made_here + 1);
    KYFaceFinderEngine::start(VString(kytest::data_dir()));
}

// Through the face editor's finder on astronaut.png (the build's data
// folder, no model files): the face it adds has the woman flag of the
// gender classifier's score at the face's outer eye corners and, no age
// network being installed, the child flag of an undecided age; with
// auto-classify off both flags keep their defaults.
TEST(KYFaceClassifier, TheFinderClassifiesTheFacesItAdds)
{
    REQUIRE_FACE_FINDER();
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const QImage picture(QString::fromStdString(facemarks::picture_path(m.file, m.package)));
    ASSERT_FALSE(picture.isNull());
    KYFaceFinderEngine::start(VString(kytest::data_dir()));
    ASSERT_EQ(KYFaceFinderEngine::inq_engine()->inq_init_status(), 0);
    auto map = std::make_shared<ZGeneralPixelMap>(picture.convertToFormat(QImage::Format_RGB888));
    const VImage image(*map);
    HLXFaceLib::VMultiViewFaceDLib detector{VString(kytest::data_dir())};
    const std::vector<HLXFaceLib::VFaceResult> faces = detector.find_faces_mview_verify(image, -0.25, 0.0, true);
    ASSERT_EQ(faces.size(), 1u);
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        KYSimpleFaceEditor editor(beautyculture_western);
        editor.load_image(map);
        KYSimpleFaceFinder finder(&editor);
        finder.set_auto_classify_faces(automatic);
        AutoMarkupDlgNoUi reporter;
        ASSERT_TRUE(finder.find_features(reporter, faces[0], true)) << reporter.inq_last_error().toStdString();
        ASSERT_EQ(editor.inq_no_faces(), 1);
        const KYSimpleFaceEditor::Face* face = editor.inq_face(0);
        const double H = picture.height();
        const ZVector2 a = face->points[KYSimpleFaceEditor::outer_corner_right_eye];
        const ZVector2 b = face->points[KYSimpleFaceEditor::outer_corner_left_eye];
        HLXFaceLib::GenderClassifier gender(VString(kytest::data_dir() + "/c"), classifiertest::gender_files());
        const double score = gender.classify_gender(image, 2, HLXVisionLib::VPoint2D(a.x, H - a.y),
                                                    HLXVisionLib::VPoint2D(b.x, H - b.y));
        std::printf("[ figures  ] astronaut.png through the finder: woman with probability %.3f\n", score);
        EXPECT_EQ(face->is_female, automatic && score > 0.5);
        EXPECT_EQ(face->is_child, automatic);
    }
}

}  // namespace
