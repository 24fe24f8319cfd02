// The child/adult classifier: model files trained here on lfw_subset's
// faces against its non-faces and read through load_pipeline_presets, the
// refusals and their warnings, the frontal template's clip and non-frontal
// messages, and damaged model files.
#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "tests/HLXFaceLib/FaceFinder/FaceClassifierTestSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using HLXFaceLib::ChildAdultClassifier;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

// A grey picture with a gradient and a few bright blocks.
VImage test_picture(unsigned rows, unsigned cols)
{
    // Pixels are written row by row, one byte each, and the sum wraps modulo 256. For r = 20, c =
    // 40: 60 + 200, plus 90 because 20 / 16 + 40 / 16 = 3 is odd, gives 350, stored as 94.
    VImage p(rows, cols, 1);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            p.inq_data_ptr()[r * cols + c] = static_cast<unsigned char>((r * 3 + c * 5 + ((r / 16 + c / 16) % 2) * 90) % 256);
    return p;
}

TEST(ChildAdultClassifier, TrainedFilesTellHeldOutFacesFromNonFaces)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    ChildAdultClassifier c(VString(folder), classifiertest::age_files());
    ASSERT_TRUE(c.inq_initialised());
    // Pins the source of the answers: with both model files loaded, the scores below come from
    // them and not from the attribute estimator.
    EXPECT_FALSE(c.inq_uses_estimator());
    // The lambda hands the pose through unchanged, so the helper can judge each pose's accuracy on
    // the same canvases and eye points.
    classifiertest::expect_held_out_accuracy_per_pose("child/adult", [&](const classifiertest::LfwSample& s, unsigned pose) {
        return c.classify(s.canvas, pose, s.left_eye, s.right_eye);
    });
    // The array form is the same classification.
    const classifiertest::LfwSample s = classifiertest::lfw_samples().front();
    EXPECT_EQ(c.classify(VArray(s.canvas), 2, s.left_eye, s.right_eye), c.classify(s.canvas, 2, s.left_eye, s.right_eye));
}

// Rebuilds the score by hand from the public parts: align one template, score it and its mirror
// image, and take the mean. classify must agree for poses 1, 2 and 3, so the pose decides only
// whether a face is scored, not how.
TEST(ChildAdultClassifier, EveryPoseScoresTheFrontalTemplateAndItsMirror)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    ChildAdultClassifier c(VString(folder), classifiertest::age_files());
    ASSERT_TRUE(c.inq_initialised());
    for (const classifiertest::LfwSample& s : classifiertest::lfw_samples()) {
        // Takes the samples whose index is a multiple of 25, which keeps the run short while still
        // drawing from the whole set.
        if (s.index % 25 != 0)
            continue;
        SCOPED_TRACE(s.index);
        // The third alignment point is the exact midpoint of the eyes, at 0.5 of the way between
        // them, so the non-frontal refusal of align_image cannot trigger here.
        const VPoint2D m(0.5 * (s.left_eye.x + s.right_eye.x), 0.5 * (s.left_eye.y + s.right_eye.y));
        // With the last argument false a clipped template is still returned, so a sample close to
        // the canvas edge yields an expected value too.
        const VImage t = ChildAdultClassifier::align_image(s.canvas, s.left_eye, m, s.right_eye, false);
        VArray mirrored(t);
        // flip_x turns the array in place, so the mirror has its own VArray and the upright score
        // below builds another one from t.
        mirrored.flip_x();
        const double expected =
            0.5 * (c.inq_classification()->classify_one(VArray(t)) + c.inq_classification()->classify_one(mirrored));
        // The tolerance allows for rounding in the order of the additions; a different template or
        // a missing mirror would differ by far more than 1e-12.
        for (unsigned pose : {1u, 2u, 3u})
            EXPECT_NEAR(c.classify(s.canvas, pose, s.left_eye, s.right_eye), expected, 1e-12) << pose;
    }
}

// A refusal is reported as the neutral probability, not as an error code. 0.5 has an exact binary
// form, so EXPECT_EQ is a sound comparison here.
TEST(ChildAdultClassifier, RefusalsAnswerExactlyOneHalf)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    ChildAdultClassifier c(VString(folder), classifiertest::age_files());
    ASSERT_TRUE(c.inq_initialised());
    const VImage picture = test_picture(200, 240);
    const VPoint2D p1(90, 90), p2(140, 92);
    {
        // Each block makes its own WarningTexts, so the count of one belongs to the call in that
        // block and not to an earlier refusal.
        facepictures::WarningTexts w;
        EXPECT_EQ(c.classify(VImage(), 2, p1, p2), 0.5);
        EXPECT_EQ(w.count_containing("ChildAdultClassifier::classify -- input Image is empy"), 1);
    }
    // 0 and 4 lie directly beside the accepted poses 1 to 3, and 100 lies far beyond them. Unlike
    // the empty picture, an unknown pose is refused without a warning from either class.
    for (unsigned pose : {0u, 4u, 100u}) {
        facepictures::WarningTexts w;
        EXPECT_EQ(c.classify(picture, pose, p1, p2), 0.5) << pose;
        EXPECT_EQ(w.count_containing("ChildAdultClassifier"), 0) << pose;
        EXPECT_EQ(w.count_containing("FaceClassification"), 0) << pose;
    }
    ChildAdultClassifier missing(VString(folder + "not_there"), classifiertest::age_files());
    EXPECT_FALSE(missing.inq_initialised());
    // Declared after the failed construction, so that the one message counted is the one from
    // classify.
    facepictures::WarningTexts w;
    EXPECT_EQ(missing.classify(picture, 2, p1, p2), 0.5);
    EXPECT_EQ(w.count_containing("ChildAdultClassifier::classify -- Classifier not initialised properly"), 1);
}

TEST(ChildAdultClassifier, FileListsOfAnotherLengthOrAMissingFolderLeaveItUninitialised)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    // Lists of three, one and no names come first, since the classifier wants exactly two. Then
    // come a folder that does not exist and a pair with either the second or the first file
    // missing, so each file is shown to be required by itself.
    const struct {
        std::string folder;
        std::vector<VString> files;
    } cases[] = {
        {folder, {VString("fc3.bin"), VString("fc3_uchar.bin"), VString("fc3.bin")}},
        {folder, {VString("fc3.bin")}},
        {folder, {}},
        {folder + "nowhere/", classifiertest::age_files()},
        {folder, {VString("fc3.bin"), VString("missing_uchar.bin")}},
        {folder, {VString("missing.bin"), VString("fc3_uchar.bin")}},
    };
    for (const auto& k : cases) {
        ChildAdultClassifier c(VString(k.folder), k.files);
        EXPECT_FALSE(c.inq_initialised()) << k.folder << " " << k.files.size();
        // A second attempt through load_pipeline_presets on the same object must fail as the
        // constructor did; the earlier failure may not leave a state that passes for loaded.
        EXPECT_FALSE(c.load_pipeline_presets(VString(k.folder), k.files));
    }
    // The folder without its slash, and initialise again on a classifier
    // that was not.
    ChildAdultClassifier c(VString(folder + "nowhere"), classifiertest::age_files());
    ASSERT_FALSE(c.inq_initialised());
    std::string bare = folder;
    // Relies on the folder ending in a slash, as the plain concatenations of folder and file name
    // in these tests do too. Without that slash this would cut a letter off the folder's name.
    bare.pop_back();
    EXPECT_TRUE(c.initialise(VString(bare), classifiertest::age_files()));
    EXPECT_TRUE(c.inq_initialised());
}

TEST(ChildAdultClassifier, CutOrFlippedModelFilesAreRefused)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    // One file of the pair is damaged per round and the other stays whole, so a refusal can be
    // traced to the file named in the failure message.
    for (const char* file : {"fc3.bin", "fc3_uchar.bin"}) {
        const QByteArray whole = visiontest::file_bytes(folder + file);
        // Makes sure the cuts leave something to parse: a file of 65 bytes would still give 32 for
        // the half and 62 for the short cut. The empty file is a case of its own.
        ASSERT_GT(whole.size(), 64);
        const QByteArray flipped = classifiertest::counts_byte_swapped(whole);
        // Half a file loses much of its content, while three missing bytes can be noticed only by
        // a loader that checks its reads up to the very end.
        const QByteArray variants[] = {whole.left(whole.size() / 2), whole.left(whole.size() - 3), flipped,
                                       QByteArray()};
        for (const QByteArray& bytes : variants) {
            // A new directory for every variant, so no file from the round before can stand in for
            // one that should be damaged.
            kytest::ScratchDir dir;
            const std::string c_folder = dir.path() + "/";
            for (const char* other : {"fc3.bin", "fc3_uchar.bin"})
                ASSERT_TRUE(visiontest::put_file_bytes(c_folder + other,
                                                       std::string(other) == file ? bytes
                                                                                  : visiontest::file_bytes(folder + other)));
            ChildAdultClassifier c(VString(c_folder), classifiertest::age_files());
            EXPECT_FALSE(c.inq_initialised()) << file << " of " << bytes.size() << " bytes";
        }
    }
}

// The loaders' harness seeds written from this test's files: past their
// prefix (the classifier harness's empty document length, the descriptor
// harness's reader byte) they are model files that load as a classifier
// for the templates.
TEST(ChildAdultClassifier, FuzzSeedsAreModelFilesThatLoad)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/";
    for (const char* model : {"fc1", "fc3"}) {
        SCOPED_TRACE(model);
        const QByteArray classifier =
            visiontest::file_bytes(corpus + "fuzz_classifier_models/face_classifier_" + model + ".bin");
        const QByteArray descriptor =
            visiontest::file_bytes(corpus + "fuzz_cross_corr_files/face_classifier_" + model + "_uchar.bin");
        // The sizes must exceed the prefixes of two bytes and one byte, so that a body remains
        // after mid() and descriptor[0] can be read.
        ASSERT_GT(classifier.size(), 2);
        ASSERT_GT(descriptor.size(), 1);
        EXPECT_EQ(classifier.left(2), QByteArray(2, '\0'));
        EXPECT_EQ(descriptor[0], 1);
        kytest::ScratchDir dir;
        const std::string folder = dir.path() + "/";
        ASSERT_TRUE(visiontest::put_file_bytes(folder + "m.bin", classifier.mid(2)));
        ASSERT_TRUE(visiontest::put_file_bytes(folder + "m_uchar.bin", descriptor.mid(1)));
        // The crop has to be set before load_model, because the descriptor's fit is judged while
        // loading: the same m_uchar.bin that loads here is refused below under the other crop.
        HLXFaceLib::FaceClassification c;
        // The frontal gender model cuts its templates to 85 %.
        c.set_crop_fraction(std::string(model) == "fc1" ? 0.85 : 1.0);
        EXPECT_TRUE(c.load_model(VString(folder), VString("m.bin"), VString(std::string(model) == "fc1" ? "blur" : "blur_uchar"),
                                 VString("m_uchar.bin")));
        // With another crop the descriptor does not fit.
        HLXFaceLib::FaceClassification other;
        other.set_crop_fraction(std::string(model) == "fc1" ? 1.0 : 0.85);
        EXPECT_FALSE(other.load_model(VString(folder), VString("m.bin"), VString("blur_uchar"), VString("m_uchar.bin")));
    }
}

TEST(ChildAdultClassifier, TemplatesHaveNoMinimumEyeDistance)
{
    const VImage picture = test_picture(200, 240);
    // The eyes are only 24 pixels apart, with the middle point halfway at 112.
    const VPoint2D p1(100, 100), p2(124, 100), m(112, 100);
    facepictures::WarningTexts w;
    // Skipping is switched on, so a template of full size also shows that nothing was clipped; a
    // clipped one would come back empty.
    const VImage t = ChildAdultClassifier::align_image(picture, p1, m, p2, true);
    EXPECT_EQ(t.inq_no_cols(), 64u);
    EXPECT_EQ(t.inq_no_rows(), 74u);
    EXPECT_EQ(w.count_containing("ChildAdultClassifier"), 0);
}

TEST(ChildAdultClassifier, NonFrontalMiddlePointsArePrintedAndGiveNoTemplate)
{
    const VImage picture = test_picture(200, 240);
    const VPoint2D p1(90, 100), p2(150, 100);
    // Along the 60 pixels between the eyes these points lie at 5 / 60 = 0.08, 55 / 60 = 0.92 and
    // 0, all outside the accepted range.
    for (const VPoint2D& middle : {VPoint2D(95, 100), VPoint2D(145, 110), VPoint2D(90, 100)}) {
        facepictures::WarningTexts w;
        // The message goes to standard output and not to the warnings, hence the capture.
        // GoogleTest allows one stdout capture at a time, so it has to be fetched before the next
        // round starts another.
        testing::internal::CaptureStdout();
        const VImage t = ChildAdultClassifier::align_image(picture, p1, middle, p2, false);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(t.inq_is_empty());
        EXPECT_NE(out.find("Non-frontal face"), std::string::npos);
        EXPECT_EQ(w.count_containing("ChildAdultClassifier"), 0);
    }
    // Within 0.3 .. 0.7 the template is made and nothing is printed.
    testing::internal::CaptureStdout();
    // (110 - 90) / 60 = 0.33, just inside the lower limit.
    const VImage t = ChildAdultClassifier::align_image(picture, p1, VPoint2D(110, 100), p2, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Non-frontal"), std::string::npos);
    EXPECT_FALSE(t.inq_is_empty());
}

TEST(ChildAdultClassifier, AClippedTemplateWarnsAndIsScoredUnlessSkipped)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    ChildAdultClassifier c(VString(folder), classifiertest::age_files());
    ASSERT_TRUE(c.inq_initialised());
    const classifiertest::LfwSample s = classifiertest::lfw_samples().front();
    // The eyes moved up to the canvas's top edge.
    const VPoint2D p1(s.left_eye.x, 10), p2(s.right_eye.x, 10), m(0.5 * (p1.x + p2.x), 10);
    {
        facepictures::WarningTexts w;
        // The last argument chooses what clipping leads to: true gives an empty image and the
        // "Skipping" warning, false gives the full 64 by 74 template and the "Proceeding" one.
        const VImage t = ChildAdultClassifier::align_image(s.canvas, p1, m, p2, true);
        EXPECT_TRUE(t.inq_is_empty());
        EXPECT_EQ(w.count_containing("ChildAdultClassifier::align_image -- ChildAdult template image clipped. Skipping"),
                  1);
    }
    {
        facepictures::WarningTexts w;
        const VImage t = ChildAdultClassifier::align_image(s.canvas, p1, m, p2, false);
        EXPECT_EQ(t.inq_no_cols(), 64u);
        EXPECT_EQ(t.inq_no_rows(), 74u);
        EXPECT_EQ(w.count_containing("ChildAdultClassifier::align_image -- ChildAdult template image clipped\nProceeding, "
                                     "but results may not be reliable"),
                  1);
    }
    facepictures::WarningTexts w;
    const double p = c.classify(s.canvas, 2, p1, p2);
    EXPECT_TRUE(p >= 0.0 && p <= 1.0);
    // Tells a real score from the neutral answer: classify goes on with the clipped template
    // instead of refusing it.
    EXPECT_NE(p, 0.5);
    // One warning although two images are scored, so the mirror is not aligned, and warned about,
    // a second time.
    EXPECT_EQ(w.count_containing("template image clipped"), 1);
}

TEST(ChildAdultClassifier, EyePointsNotFiniteEqualOrOutsideGiveOneHalfOrAClippedTemplate)
{
    const std::string folder = classifiertest::trained_model_folder();
    REQUIRE_TRAINED_MODELS(folder);
    ChildAdultClassifier c(VString(folder), classifiertest::age_files());
    ASSERT_TRUE(c.inq_initialised());
    const VImage picture = test_picture(200, 240);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // neutral demands exactly 0.5, clipped a probability and one clip warning, and probability
    // just a value from 0 to 1, for eye points so extreme that no particular score is promised.
    enum Expect { neutral, clipped, probability };
    // The clipped pairs are an ordinary 60 pixels apart but lie far outside the 240 by 200
    // picture. The pair at 1e300 is finite, and so is its distance of 2e300, but squaring that
    // distance would overflow a double.
    const struct {
        VPoint2D p1, p2;
        Expect expect;
    } cases[] = {
        {VPoint2D(nan, 100), VPoint2D(150, 100), neutral},
        {VPoint2D(90, 100), VPoint2D(150, inf), neutral},
        {VPoint2D(120, 100), VPoint2D(120, 100), neutral},
        {VPoint2D(-500, -400), VPoint2D(-440, -400), clipped},
        {VPoint2D(5000, 100), VPoint2D(5060, 100), clipped},
        {VPoint2D(1e300, 100), VPoint2D(-1e300, 100), probability},
        {VPoint2D(1e-300, 100), VPoint2D(0, 100), probability},
    };
    for (const auto& k : cases) {
        facepictures::WarningTexts w;
        const double p = c.classify(picture, 2, k.p1, k.p2);
        if (k.expect == neutral) {
            EXPECT_EQ(p, 0.5) << k.p1.x << " " << k.p2.x;
        } else {
            // Also catches a NaN result, for which both comparisons are false.
            EXPECT_TRUE(p >= 0.0 && p <= 1.0) << k.p1.x;
        }
        if (k.expect == clipped) {
            EXPECT_EQ(w.count_containing("template image clipped"), 1) << k.p1.x;
        }
    }
}

// Without model files, on the build's data folder: the estimator answers
// only when it has an age network, and then every marked face (all adults
// by eye) scores above 0.5; this build installs none, so the classifier
// stays uninitialised and every face is undecided.
TEST(ChildAdultClassifier, WithoutModelFilesOnlyAnAgeNetworkCouldAnswer)
{
    const VString data = facepictures::data_folder();
    // The model folder is named as the child "c" of the data folder, while the age network is
    // looked up in the data folder itself.
    ChildAdultClassifier c(data + VString("/c"), classifiertest::age_files());
    const bool age_network = HLXFaceLib::FaceAttributeEstimator::inq_age_installed(data);
    EXPECT_EQ(c.inq_initialised(), age_network);
    EXPECT_EQ(c.inq_uses_estimator(), age_network);
    const auto classes = classifiertest::face_classes();
    int judged = 0;
    for (const facemarks::MarkedFace& m : facemarks::marked_faces()) {
        SCOPED_TRACE(m.file);
        const auto k = classes.find(m.file);
        // Every marked face needs an entry in the class table; a face added to one list alone
        // stops the test here.
        ASSERT_NE(k, classes.end());
        const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
        if (pic.image.inq_is_empty())
            continue;
        const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
        const double score = c.classify(pic.image, 2, p1, p2);
        // Without an age network the answer must be exactly neutral. With one, only faces classed
        // as adult are checked, and others are counted without a demand on their score.
        if (!age_network) {
            EXPECT_EQ(score, 0.5);
        } else if (k->second.adult) {
            EXPECT_GT(score, 0.5);
        }
        ++judged;
    }
    // Pictures that could not be read are passed over above, so this keeps the test from
    // succeeding without having judged a single face.
    EXPECT_GE(judged, 1);
}

}  // namespace
