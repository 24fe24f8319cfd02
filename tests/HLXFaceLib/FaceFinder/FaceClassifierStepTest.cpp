// The face classifier step: the pose of each yaw class, the classes of the
// scores, and found faces classified from their outer eye corners (the
// trained model files, and the estimator on astronaut.png).
#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"
#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "tests/HLXFaceLib/FaceFinder/FaceClassifierTestSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <string>

using HLXFaceLib::FaceClassifierStep;
using HLXFaceLib::FaceFinderFace;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

TEST(FaceClassifierStep, PosesOfTheYawClasses)
{
    const struct {
        int yaw_class;
        unsigned pose;
    } cases[] = {{-2, 1}, {-1, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 2}, {-3, 2}, {FaceFinderFace::no_yaw_id, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FaceClassifierStep::s_pose_of_yaw_class(c.yaw_class), c.pose) << c.yaw_class;
}

TEST(FaceClassifierStep, AboveOneHalfIsAWomanAndAnAdult)
{
    EXPECT_EQ(FaceClassifierStep::s_gender_of_score(0.5), 1);
    EXPECT_EQ(FaceClassifierStep::s_gender_of_score(0.0), 1);
    EXPECT_EQ(FaceClassifierStep::s_gender_of_score(0.5000001), 2);
    EXPECT_EQ(FaceClassifierStep::s_age_of_score(0.5), 2);
    EXPECT_EQ(FaceClassifierStep::s_age_of_score(0.2), 2);
    EXPECT_EQ(FaceClassifierStep::s_age_of_score(0.5000001), 1);
    EXPECT_EQ(FaceClassifierStep::gender_woman, 2);
    EXPECT_EQ(FaceClassifierStep::age_adult, 1);
    EXPECT_EQ(FaceClassifierStep::s_gender_files().size(), 4u);
    EXPECT_EQ(FaceClassifierStep::s_age_files().size(), 2u);
}

// The faces of the trained folder's canvases, given bottom-up with the yaw
// class of a frontal detector, get the classifiers' classes.
TEST(FaceClassifierStep, FoundFacesGetTheClassesOfTheirScores)
{
    const std::string folder = classifiertest::trained_model_folder();
    KYTEST_REQUIRE(!folder.empty(), "scikit-image's lfw_subset.npy or the face points fixture is missing");
    // The step reads "<data>/c": the trained folder is "<scratch>/c/".
    const std::string data = QDir(QString::fromStdString(folder)).absoluteFilePath("..").toStdString();
    FaceClassifierStep step{VString(data)};
    ASSERT_TRUE(step.inq_gender_classifier().inq_initialised());
    ASSERT_TRUE(step.inq_age_classifier().inq_initialised());
    int checked = 0;
    for (const classifiertest::LfwSample& s : classifiertest::lfw_samples()) {
        if (s.index % 20 != 0)
            continue;
        SCOPED_TRACE(s.index);
        FaceFinderFace face(ZIntRect(ZIntVector2(0, 0), 200, 200));
        face.set_location(0, ZVector2(s.left_eye.x, 200.0 - s.left_eye.y));
        face.set_location(6, ZVector2(s.right_eye.x, 200.0 - s.right_eye.y));
        face.set_yawID(0);
        ASSERT_TRUE(step.classify(s.canvas, &face));
        const double g = step.inq_gender_classifier().classify_gender(s.canvas, 2, s.left_eye, s.right_eye);
        const double a = step.inq_age_classifier().classify(s.canvas, 2, s.left_eye, s.right_eye);
        EXPECT_EQ(step.inq_last_gender_score(), g);
        EXPECT_EQ(step.inq_last_age_score(), a);
        EXPECT_EQ(face.inq_gender(), g > 0.5 ? 2 : 1);
        EXPECT_EQ(face.inq_age(), a > 0.5 ? 1 : 2);
        // A turned detector's class scores the three-quarter model.
        face.set_yawID(-2);
        ASSERT_TRUE(step.classify(s.canvas, &face));
        EXPECT_EQ(step.inq_last_gender_score(),
                  step.inq_gender_classifier().classify_gender(s.canvas, 1, s.left_eye, s.right_eye));
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(FaceClassifierStep, FacesWithoutOuterEyeCornersAreLeftAsTheyWere)
{
    FaceClassifierStep step{VString("/nonexistent-data-folder")};
    EXPECT_FALSE(step.inq_gender_classifier().inq_initialised());
    EXPECT_FALSE(step.inq_age_classifier().inq_initialised());
    const VImage picture(100, 100, 3);
    FaceFinderFace face(ZIntRect(ZIntVector2(0, 0), 100, 100));
    face.set_location(0, ZVector2(30, 60));
    EXPECT_FALSE(step.classify(picture, &face));
    EXPECT_EQ(face.inq_gender(), 0);
    EXPECT_EQ(face.inq_age(), 0);
    EXPECT_FALSE(step.classify(picture, nullptr));
    // Both corners but no classifier: undecided, so a man and a child.
    face.set_location(6, ZVector2(70, 60));
    EXPECT_TRUE(step.classify(picture, &face));
    EXPECT_EQ(step.inq_last_gender_score(), 0.5);
    EXPECT_EQ(step.inq_last_age_score(), 0.5);
    EXPECT_EQ(face.inq_gender(), 1);
    EXPECT_EQ(face.inq_age(), 2);
}

// Without model files, on the build's data folder: the astronaut from her
// marked outer eye corners, bottom-up, gets the class of the estimator's
// score as the gender classifier gives it; no age network is installed,
// so her age stays undecided (a child).
TEST(FaceClassifierStep, WithoutModelFilesTheEstimatorsScoreDecides)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(HLXFaceLib::FaceAttributeEstimator::inq_installed(data), "the gender network");
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
    KYTEST_REQUIRE(!pic.image.inq_is_empty(), "astronaut.png is not installed");
    FaceClassifierStep step(data);
    ASSERT_TRUE(step.inq_gender_classifier().inq_uses_estimator());
    const double H = pic.image.inq_no_rows();
    FaceFinderFace face(ZIntRect(ZIntVector2(150, 300), 150, 150));
    const VPoint2D a = m.points[facemarks::left_eye_outer], b = m.points[facemarks::right_eye_outer];
    face.set_location(0, ZVector2(a.x, H - a.y));
    face.set_location(6, ZVector2(b.x, H - b.y));
    face.set_yawID(2);
    ASSERT_TRUE(step.classify(pic.image, &face));
    HLXFaceLib::GenderClassifier alone(data + VString("/c"), FaceClassifierStep::s_gender_files());
    const double expected = alone.classify_gender(pic.image, 3, a, b);
    EXPECT_NE(expected, 0.5);
    EXPECT_NEAR(step.inq_last_gender_score(), expected, 1e-12);
    EXPECT_EQ(face.inq_gender(), expected > 0.5 ? FaceClassifierStep::gender_woman : FaceClassifierStep::gender_man);
    EXPECT_FALSE(step.inq_age_classifier().inq_initialised());
    EXPECT_EQ(step.inq_last_age_score(), 0.5);
    EXPECT_EQ(face.inq_age(), FaceClassifierStep::age_child);
}

// A face classified again, or asked for by the gender classifier after the
// step, is the estimator's kept answer: its networks run once for it.
TEST(FaceClassifierStep, AFacesSquareRunsTheEstimatorOnce)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(HLXFaceLib::FaceAttributeEstimator::inq_installed(data), "the gender network");
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
    KYTEST_REQUIRE(!pic.image.inq_is_empty(), "astronaut.png is not installed");
    FaceClassifierStep step(data);
    const std::shared_ptr<HLXFaceLib::EyeCropAttributes> attributes = step.inq_gender_classifier().inq_estimator();
    ASSERT_TRUE(attributes);
    const double H = pic.image.inq_no_rows();
    FaceFinderFace face(ZIntRect(ZIntVector2(150, 300), 150, 150));
    const VPoint2D a = m.points[facemarks::left_eye_outer], b = m.points[facemarks::right_eye_outer];
    face.set_location(0, ZVector2(a.x, H - a.y));
    face.set_location(6, ZVector2(b.x, H - b.y));
    face.set_yawID(0);
    ASSERT_TRUE(step.classify(pic.image, &face));
    const double first = step.inq_last_gender_score();
    ASSERT_TRUE(step.classify(pic.image, &face));
    EXPECT_EQ(step.inq_last_gender_score(), first);
    EXPECT_EQ(step.inq_gender_classifier().classify_gender(pic.image, 2, a, b), first);
    EXPECT_EQ(attributes->inq_networks_runs(), 1);
}

}  // namespace
