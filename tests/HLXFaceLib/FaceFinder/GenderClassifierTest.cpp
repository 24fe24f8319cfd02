// The gender classifier: model files trained here on lfw_subset's faces
// against its non-faces (standing in for the second class) and read
// through load_pipeline_presets, the poses, the refusals and their
// warnings, eyes closer than 25 pixels (no template, not classified), the
// clipped templates, damaged files; and, without model files, the face
// attribute estimator on the marked faces against woman or man given by
// eye.
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "tests/HLXFaceLib/FaceFinder/FaceClassifierTestSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using HLXFaceLib::GenderClassifier;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

// Gives the middle point the alignments take between the two eyes. For (90, 90) and (114, 90) it
// is (102, 90), and a middle exactly halfway has the frontal measure 0.5.
VPoint2D midpoint(const VPoint2D& a, const VPoint2D& b) { return VPoint2D(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)); }

TEST(GenderClassifier, TrainedFilesTellHeldOutFacesFromNonFacesInEveryPose)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    GenderClassifier g(VString(folder), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_initialised());
    // An initialised classifier may also be one that answers through the estimator, as the tests
    // without model files show. This line makes sure the accuracy below is that of the trained
    // files.
    EXPECT_FALSE(g.inq_uses_estimator());
    classifiertest::expect_held_out_accuracy_per_pose("gender", [&](const classifiertest::LfwSample& s, unsigned pose) {
        return g.classify_gender(s.canvas, pose, s.left_eye, s.right_eye);
    });
}

// Pose 1 scores the three-quarter template, pose 2 the frontal one and its
// mirror, pose 3 the three-quarter template of the mirrored photograph with
// the eyes exchanged.
TEST(GenderClassifier, PosesScoreTheirTemplates)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    GenderClassifier g(VString(folder), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_initialised());
    for (const classifiertest::LfwSample& s : classifiertest::lfw_samples()) {
        if (s.index % 25 != 0)
            continue;
        SCOPED_TRACE(s.index);
        const VPoint2D p1 = s.left_eye, p2 = s.right_eye, m = midpoint(p1, p2);
        // The last argument false keeps a clipped template instead of returning an empty image.
        // classify_gender also goes on with clipped templates, so the expected scores have to be
        // built the same way.
        const VImage t = GenderClassifier::align_image(s.canvas, p1, m, p2, false);
        VArray mirrored(t);
        // flip_x changes the array in place, so the unmirrored score below is taken from a new
        // VArray of t and not from this one.
        mirrored.flip_x();
        // Pose 2 is the plain mean of two scores: 0.9 for the template and 0.7 for its mirror
        // would give 0.8.
        EXPECT_NEAR(g.classify_gender(s.canvas, 2, p1, p2),
                    0.5 * (g.inq_frontal()->classify_one(VArray(t)) + g.inq_frontal()->classify_one(mirrored)), 1e-12);
        EXPECT_NEAR(g.classify_gender(s.canvas, 1, p1, p2),
                    g.inq_three_quarters()->classify_one(
                        VArray(GenderClassifier::align_image_three_quarters(s.canvas, p1, m, p2, false))),
                    1e-12);
        // The mirrored canvas's own three-quarter template, from its eye
        // points placed by hand (x becomes 200 - x).
        const VImage flipped = s.canvas.inq_flip_x();
        // Mirroring exchanges the eyes, so q1 comes from p2 and the first point stays the one
        // further left. With p1 = (70, 90) and p2 = (120, 95) the result is q1 = (80, 95) and q2 =
        // (130, 90). A picture n columns wide takes column x to n - 1 - x, so 200 goes with 201
        // columns.
        const VPoint2D q1(200.0 - p2.x, p2.y), q2(200.0 - p1.x, p1.y);
        EXPECT_NEAR(g.classify_gender(s.canvas, 3, p1, p2),
                    g.inq_three_quarters()->classify_one(VArray(
                        GenderClassifier::align_image_three_quarters(flipped, q1, midpoint(q1, q2), q2, false))),
                    1e-12);
        // The VArray and VImage overloads must agree to the last bit, hence no tolerance here.
        EXPECT_EQ(g.classify_gender(VArray(s.canvas), 3, p1, p2), g.classify_gender(s.canvas, 3, p1, p2));
    }
}

TEST(GenderClassifier, RefusalsAnswerExactlyOneHalf)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    GenderClassifier g(VString(folder), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_initialised());
    // The sample is held by value, so it does not depend on how long the list returned by
    // lfw_samples lives.
    const classifiertest::LfwSample s = classifiertest::lfw_samples().front();
    {
        facepictures::WarningTexts w;
        EXPECT_EQ(g.classify_gender(VImage(), 2, s.left_eye, s.right_eye), 0.5);
        // The search text has to match the spelling of the message itself, so a change of wording
        // in the classifier must be repeated here.
        EXPECT_EQ(w.count_containing("GenderClassifier::classify_gender -- input Image is empy"), 1);
    }
    // The accepted poses are 1 to 3. 0 and 4 lie directly outside that range and 7 further off.
    // Unlike an empty picture, such a pose is refused without a warning.
    for (unsigned pose : {0u, 4u, 7u}) {
        facepictures::WarningTexts w;
        EXPECT_EQ(g.classify_gender(s.canvas, pose, s.left_eye, s.right_eye), 0.5) << pose;
        EXPECT_EQ(w.count_containing("Classifier"), 0) << pose;
        EXPECT_EQ(w.count_containing("FaceClassification"), 0) << pose;
    }
    GenderClassifier missing(VString(folder + "not_there"), classifiertest::gender_files());
    EXPECT_FALSE(missing.inq_initialised());
    // The collector starts after the constructor has run, so the count below concerns the
    // classification call and not the failed loading.
    facepictures::WarningTexts w;
    EXPECT_EQ(missing.classify_gender(s.canvas, 2, s.left_eye, s.right_eye), 0.5);
    EXPECT_EQ(w.count_containing("GenderClassifier::classify_gender -- Gender classifier not initialised properly"), 1);
}

// Eyes 24 pixels apart give no template, and the classifier answers 0.5
// without handing an empty template on to the features.
TEST(GenderClassifier, EyesUnderTwentyFivePixelsApartAreNotClassified)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    GenderClassifier g(VString(folder), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_initialised());
    const classifiertest::LfwSample s = classifiertest::lfw_samples().front();
    // The distance is 114 - 90 = 24, one pixel under the limit; the last check of this test moves
    // the second eye to 115 and so reaches 25 exactly.
    const VPoint2D p1(90, 90), p2(114, 90), m(102, 90);
    facepictures::WarningTexts w;
    EXPECT_TRUE(GenderClassifier::align_image(s.canvas, p1, m, p2, false).inq_is_empty());
    EXPECT_TRUE(GenderClassifier::align_image_three_quarters(s.canvas, p1, m, p2, false).inq_is_empty());
    for (unsigned pose : {1u, 2u, 3u})
        EXPECT_EQ(g.classify_gender(s.canvas, pose, p1, p2), 0.5) << pose;
    // The refusal is silent: 0.5 is the only sign a caller gets that the eyes were too close.
    EXPECT_EQ(w.count_containing("GenderClassifier"), 0);
    EXPECT_EQ(w.count_containing("FaceClassification"), 0);
    // 25 pixels make a template.
    EXPECT_FALSE(GenderClassifier::align_image(s.canvas, p1, VPoint2D(102.5, 90), VPoint2D(115, 90), false).inq_is_empty());
}

TEST(GenderClassifier, ClippedTemplatesWarnInTheFrontalAlignmentOnly)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    GenderClassifier g(VString(folder), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_initialised());
    const classifiertest::LfwSample s = classifiertest::lfw_samples().front();
    // Row 8 clips the template at any accepted eye distance. The frontal template reaches 33.5 /
    // 33.6 of the eye distance above the eyes, about 25 pixels at the smallest distance of 25, and
    // the three-quarter one reaches further, 33.5 / 26.88 of it.
    const VPoint2D p1(s.left_eye.x, 8), p2(s.right_eye.x, 8), m = midpoint(p1, p2);
    {
        facepictures::WarningTexts w;
        EXPECT_TRUE(GenderClassifier::align_image(s.canvas, p1, m, p2, true).inq_is_empty());
        EXPECT_EQ(w.count_containing("GenderClassifier::align_image -- gender template image clipped. Skipping"), 1);
        EXPECT_TRUE(GenderClassifier::align_image_three_quarters(s.canvas, p1, m, p2, true).inq_is_empty());
        EXPECT_EQ(w.count_containing(
                      "GenderClassifier::align_image_three_quarters -- gender template image clipped -- rejecting"),
                  1);
    }
    {
        facepictures::WarningTexts w;
        const double p = g.classify_gender(s.canvas, 2, p1, p2);
        EXPECT_TRUE(p >= 0.0 && p <= 1.0);
        // 0.5 is the answer of a refusal, so a different value shows that the clipped template was
        // really scored.
        EXPECT_NE(p, 0.5);
        // One warning is expected although pose 2 averages two scores, because the second score
        // belongs to the same template mirrored.
        EXPECT_EQ(w.count_containing("GenderClassifier::align_image -- gender template image clipped\nProceeding, but "
                                     "results may not be reliable"),
                  1);
    }
    for (unsigned pose : {1u, 3u}) {
        facepictures::WarningTexts w;
        const VImage t = GenderClassifier::align_image_three_quarters(s.canvas, p1, m, p2, false);
        // A clipped template keeps its full size of 64 x 74.
        EXPECT_EQ(t.inq_no_cols(), 64u);
        EXPECT_EQ(t.inq_no_rows(), 74u);
        const double p = g.classify_gender(s.canvas, pose, p1, p2);
        EXPECT_TRUE(p >= 0.0 && p <= 1.0);
        EXPECT_NE(p, 0.5);
        EXPECT_EQ(w.count_containing("clipped"), 0) << pose;
    }
}

TEST(GenderClassifier, FileListsOfAnotherLengthOrDamagedFilesLeaveItUninitialised)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    const std::vector<VString> three = {VString("fc1.bin"), VString("fc1_uchar.bin"), VString("fc2.bin")};
    EXPECT_FALSE(GenderClassifier(VString(folder), three).inq_initialised());
    EXPECT_FALSE(GenderClassifier(VString(folder), {}).inq_initialised());
    // Each file is damaged in turn while the others stay whole, so one bad file must be enough to
    // leave the classifier uninitialised.
    for (const char* file : {"fc1.bin", "fc1_uchar.bin", "fc2.bin", "fc2_uchar.bin"}) {
        const QByteArray whole = visiontest::file_bytes(folder + file);
        // With more than 64 bytes, the first half below still holds at least 32, which keeps the
        // truncated case distinct from the empty one.
        ASSERT_GT(whole.size(), 64);
        const QByteArray flipped = classifiertest::counts_byte_swapped(whole);
        for (const QByteArray& bytes : {whole.left(whole.size() / 2), flipped, QByteArray()}) {
            // A new folder for each case keeps files of the previous case out of this one.
            kytest::ScratchDir dir;
            // The closing slash is needed because file names are appended to the folder directly.
            const std::string c_folder = dir.path() + "/";
            for (const VString& other : classifiertest::gender_files()) {
                const std::string name = other.to_std_string();
                ASSERT_TRUE(visiontest::put_file_bytes(c_folder + name,
                                                       name == file ? bytes : visiontest::file_bytes(folder + name)));
            }
            GenderClassifier g(VString(c_folder), classifiertest::gender_files());
            EXPECT_FALSE(g.inq_initialised()) << file << " of " << bytes.size() << " bytes";
        }
    }
}

TEST(GenderClassifier, EyePointsNotFiniteOrEqualGiveOneHalf)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    GenderClassifier g(VString(folder), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_initialised());
    const classifiertest::LfwSample s = classifiertest::lfw_samples().front();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The first two pairs cannot be caught by a distance limit alone: a distance of NaN or
    // infinity does not compare as less than 25. The equal points have distance 0, for which no
    // similarity between the eyes and the template exists.
    const VPoint2D pairs[][2] = {{VPoint2D(nan, 90), VPoint2D(140, 90)},
                                 {VPoint2D(90, 90), VPoint2D(inf, 90)},
                                 {VPoint2D(100, 90), VPoint2D(100, 90)}};
    for (const auto& p : pairs)
        for (unsigned pose : {1u, 2u, 3u})
            EXPECT_EQ(g.classify_gender(s.canvas, pose, p[0], p[1]), 0.5) << pose;
    // Far outside the picture: a clipped template, scored.
    for (unsigned pose : {1u, 2u, 3u}) {
        // These eyes are finite and 60 pixels apart, so neither the distance nor the coordinates
        // give cause for refusal.
        const double p = g.classify_gender(s.canvas, pose, VPoint2D(-900, 4000), VPoint2D(-840, 4000));
        EXPECT_TRUE(p >= 0.0 && p <= 1.0) << pose;
    }
}

// Without model files: the estimator's answers on the marked faces. Eyes
// closer than 25 pixels stay refused (messi5.jpg, basketball1.png); the
// others answer the same on the mirrored picture, and each man (by eye)
// scores at most 0.5.
TEST(GenderClassifier, WithoutModelFilesTheAttributeEstimatorAnswersAlikeOnMirroredPictures)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(HLXFaceLib::FaceAttributeEstimator::inq_installed(data), "the gender network");
    GenderClassifier g(data + VString("/c"), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_initialised());
    // Stops the test if the folder holds usable model files, since the scores below would then not
    // be the estimator's.
    ASSERT_TRUE(g.inq_uses_estimator());
    const auto classes = classifiertest::face_classes();
    int judged = 0, refused = 0;
    for (const facemarks::MarkedFace& m : facemarks::marked_faces()) {
        SCOPED_TRACE(m.file);
        const auto k = classes.find(m.file);
        // Every marked picture needs an entry in face_classes, even one that is not installed. The
        // assertion also protects the use of k further down, so a face added to the marks must be
        // added there too.
        ASSERT_NE(k, classes.end());
        const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
        if (pic.image.inq_is_empty())
            continue;
        const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
        // The last column index, not the width: in a picture 640 columns wide, x = 100 mirrors to
        // 539.
        const double w = pic.image.inq_no_cols() - 1.0;
        const VPoint2D q1(w - p2.x, p2.y), q2(w - p1.x, p1.y);
        const VImage mirrored = pic.image.inq_flip_x();
        for (unsigned pose : {1u, 2u, 3u}) {
            SCOPED_TRACE(pose);
            const double score = g.classify_gender(pic.image, pose, p1, p2);
            // The mirrored picture is asked with the same pose number; 1 and 3 are not exchanged.
            const double mirror = g.classify_gender(mirrored, pose, q1, q2);
            // The comparison is strict, so eyes exactly at the limit are judged.
            if (facemarks::distance(p1, p2) < GenderClassifier::min_eye_distance) {
                EXPECT_EQ(score, 0.5);
                EXPECT_EQ(mirror, 0.5);
                ++refused;
                continue;
            }
            EXPECT_GT(score, 0.0);
            EXPECT_LT(score, 1.0);
            // Only men are bounded here. The women's scores are left to the disabled test below,
            // which not all of them pass.
            if (!k->second.woman) {
                EXPECT_LE(score, 0.5);
            }
            // The estimator's score is the mean over the square and its mirror, as in (0.210 +
            // 0.735) / 2 = 0.473 for astronaut.png, so mirroring the picture should hardly move
            // it.
            EXPECT_NEAR(mirror, score, 0.05);
            ++judged;
        }
    }
    // Both counters go up once per pose, so a single picture of each kind gives the 3 required.
    // With no picture installed both stay 0 and the test fails instead of passing without a check.
    EXPECT_GE(judged, 3);
    EXPECT_GE(refused, 3);
}

// Each woman (by eye) above 0.5. Reached: faceDetection.png 0.986,
// astronaut.png 0.473 (the square 0.210, its mirror 0.735),
// julia_facedetect_sample.jpg 0.263: two of three women; the one man
// judged, face_swapped.jpg, 0.015. An outside crop of the same square
// (OpenCV area shrink, then cv2.warpAffine, grey from RGB, x / 127.5 - 1,
// the graph through cv2.dnn) answers alike: astronaut.png 0.150 and 0.741
// (mean 0.446), julia 0.114 and 0.095; grey from BGR moves them by under
// 0.04. The two are the network's answers on this framing, not a fault of
// the cut.
TEST(GenderClassifier, DISABLED_WithoutModelFilesTheAttributeEstimatorFindsEveryWoman)
{
    // GoogleTest leaves out tests whose name starts with DISABLED_ unless it is told to run them
    // as well.
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(HLXFaceLib::FaceAttributeEstimator::inq_installed(data), "the gender network");
    GenderClassifier g(data + VString("/c"), classifiertest::gender_files());
    ASSERT_TRUE(g.inq_uses_estimator());
    const auto classes = classifiertest::face_classes();
    for (const facemarks::MarkedFace& m : facemarks::marked_faces()) {
        SCOPED_TRACE(m.file);
        const auto k = classes.find(m.file);
        ASSERT_NE(k, classes.end());
        const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
        const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
        // Men and pictures that are not installed are passed over, and nothing counts the women
        // judged.
        if (pic.image.inq_is_empty() || !k->second.woman)
            continue;
        EXPECT_GT(g.classify_gender(pic.image, 2, p1, p2), 0.5);
    }
}

}  // namespace
