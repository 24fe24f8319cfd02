// The side shape model's builder: shapes aligned by generalised Procrustes
// (similarity copies of one shape become one shape), the model tagged
// linear with the external flag, read back through the shape-model factory
// equal, and a hidden pair of points filled back from the others; the
// cheeks' place on astronaut.png's mesh against what the picture shows; and
// the data folder's cr/sm51.bin filling the cheeks of held-out faces.
#include "HLXFaceLib/Landmarks/VFaceSideShapeModelBuilder.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace HLXFaceLib;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VTransform2DSim;

namespace {

// A harvested face's 49 points with two cheeks placed below the eyes
// (halfway from each outer eye corner to its mouth corner).
VPoint2DVec face_of_51(const VPoint2DVec& p49)
{
    VPoint2DVec p = p49;
    p.push_back((p49[0] + p49[23]) * 0.5);
    p.push_back((p49[6] + p49[24]) * 0.5);
    return p;
}

VPoint2DVec moved(const VPoint2DVec& p, double angle, double scale, double dx, double dy)
{
    return VTransform2DSim(angle, scale, dx, dy).apply(p);
}

double eye_distance(const VPoint2DVec& p) { return p[0].inq_dist(p[6]); }

TEST(VFaceSideShapeModelBuilderTest, SimilarCopiesAlignToOneShape)
{
    const faceshapetest::Shapes shapes = faceshapetest::read_shapes();
    ASSERT_FALSE(shapes.seen.empty());
    const VPoint2DVec base = face_of_51(shapes.seen[0]);
    VFaceSideShapeModelBuilder b;
    struct Copy {
        double angle, scale, dx, dy;
    } copies[] = {{0, 1, 0, 0}, {0.3, 2.0, 40, -7}, {-1.2, 0.5, -300, 12}, {3.0, 1.3, 5, 5}};
    for (const Copy& c : copies)
        ASSERT_TRUE(b.add_shape(moved(base, c.angle, c.scale, c.dx, c.dy)));
    const std::vector<VPoint2DVec> aligned = b.inq_aligned_shapes();
    ASSERT_EQ(aligned.size(), 4u);
    // Centroid 0 and unit norm, all four the same.
    const VPoint2D c = aligned[0].inq_mean();
    EXPECT_NEAR(c.x, 0, 1e-12);
    EXPECT_NEAR(c.y, 0, 1e-12);
    double norm = 0;
    for (unsigned i = 0; i < 51; ++i)
        norm += aligned[0][i].x * aligned[0][i].x + aligned[0][i].y * aligned[0][i].y;
    EXPECT_NEAR(norm, 1.0, 1e-9);
    for (size_t k = 1; k < aligned.size(); ++k)
        for (unsigned i = 0; i < 51; ++i)
            EXPECT_LT(aligned[k][i].inq_dist(aligned[0][i]), 1e-9) << k << " " << i;
    // Nothing varies: no mode has variance beyond rounding (a unit-norm
    // face's own coordinates vary by about 2e-2 each).
    const auto model = b.build();
    ASSERT_NE(model, nullptr);
    EXPECT_LT(model->inq_eigenval(0), 1e-14);
}

TEST(VFaceSideShapeModelBuilderTest, ModelReadsBackThroughTheFactory)
{
    const faceshapetest::Shapes shapes = faceshapetest::read_shapes();
    VFaceSideShapeModelBuilder b;
    for (size_t k = 0; k < shapes.seen.size() && k < 40; ++k)
        ASSERT_TRUE(b.add_shape(face_of_51(shapes.seen[k])));
    const auto model = b.build();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->inq_no_points(), 51);
    EXPECT_EQ(model->inq_external_points_flag(), 1);
    EXPECT_EQ(model->inq_shape_model_type(), FACE_SHAPE_MODEL_LINEAR);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/sm51.bin";
    ASSERT_TRUE(model->save(path.c_str(), true));
    const auto read = VFaceShapeModelBase::create_from_file(path.c_str());
    ASSERT_NE(read, nullptr);
    const auto* linear = dynamic_cast<const VFaceShapeModelLinear*>(read.get());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->inq_no_points(), 51);
    EXPECT_EQ(linear->inq_external_points_flag(), 1);
    ASSERT_EQ(linear->inq_no_modes(), model->inq_no_modes());
    for (unsigned i = 0; i < 102; ++i)
        EXPECT_EQ(linear->inq_mean().inq_data_ptr()[i], model->inq_mean().inq_data_ptr()[i]);
    for (int k = 0; k < model->inq_no_modes(); ++k)
        EXPECT_EQ(linear->inq_eigenval(k), model->inq_eigenval(k));
}

TEST(VFaceSideShapeModelBuilderTest, HiddenPointsFilledFromOneModeOfChange)
{
    // Shapes that vary by one change of the whole face (every point moving,
    // the cheeks too), seen under different similarities.
    const faceshapetest::Shapes shapes = faceshapetest::read_shapes();
    const VPoint2DVec base = face_of_51(shapes.seen[0]);
    const VPoint2DVec other = face_of_51(shapes.seen[1]);
    auto shape_at = [&](double t) {
        VPoint2DVec p(51);
        const VTransform2DSim onto(other, base);
        const VPoint2DVec o = onto.apply(other);
        for (unsigned i = 0; i < 51; ++i)
            p.set(i, base[i] * (1 - t) + o[i] * t);
        return p;
    };
    VFaceSideShapeModelBuilder b;
    HLXVisionLib::VSRand(5);
    for (int k = 0; k < 30; ++k)
        ASSERT_TRUE(b.add_shape(moved(shape_at(HLXVisionLib::VRandUniform() * 2 - 0.5), 0.2 * HLXVisionLib::VRandNormal(),
                                      1 + 0.2 * HLXVisionLib::VRandUniform(), 30 * HLXVisionLib::VRandNormal(), 0)));
    const auto model = b.build();
    ASSERT_NE(model, nullptr);
    const VPoint2DVec truth = moved(shape_at(1.3), -0.1, 0.8, 12, 30);
    VPoint2DVec hidden = truth;
    hidden.set(49, VPoint2D());
    hidden.set(50, VPoint2D());
    ASSERT_FALSE(hidden[49].inq_is_set());
    const VPoint2DVec filled = model->inq_fill_missing(hidden, 7);
    ASSERT_EQ(filled.inq_no_points(), 51u);
    for (unsigned i : {49u, 50u})
        EXPECT_LT(filled[i].inq_dist(truth[i]), 0.01 * eye_distance(truth)) << i;
}

TEST(VFaceSideShapeModelBuilderTest, RefusesShapesItCannotUse)
{
    VFaceSideShapeModelBuilder b;
    facepictures::WarningTexts warnings;
    EXPECT_FALSE(b.add_shape(VPoint2DVec()));
    VPoint2DVec p(51);
    for (unsigned i = 0; i < 51; ++i)
        p.set(i, VPoint2D(i, 2.0 * i));
    VPoint2DVec short_one = p;
    short_one.resize(49);
    EXPECT_FALSE(b.add_shape(short_one));
    VPoint2DVec unset = p;
    unset.set(50, VPoint2D());
    EXPECT_FALSE(b.add_shape(unset));
    VPoint2DVec nan = p;
    nan.set(3, VPoint2D(std::numeric_limits<double>::quiet_NaN(), 1.0));
    EXPECT_FALSE(b.add_shape(nan));
    EXPECT_EQ(warnings.count_containing("VFaceSideShapeModelBuilder::add_shape"), 4);
    EXPECT_EQ(b.inq_no_shapes(), 0);
    EXPECT_TRUE(b.add_shape(p));
    // One shape is no model.
    EXPECT_EQ(b.build(), nullptr);
    EXPECT_TRUE(b.inq_aligned_shapes().empty());
    EXPECT_EQ(warnings.count_containing("VFaceSideShapeModelBuilder::build"), 1);
    // Without networks no picture adds anything.
    EXPECT_EQ(b.add_picture(cv::Mat(20, 20, CV_8UC3, cv::Scalar(1, 2, 3)), {VPoint2DVec(49)}), 0);
    // An invalid mesh has no points.
    EXPECT_TRUE(VFaceSideShapeModelBuilder::s_points_of_mesh(FaceMesh()).inq_no_points() == 0);
}

TEST(VFaceSideShapeModelBuilderTest, CheeksOfAstronautsMesh)
{
    const std::string data = kytest::data_dir();
    REQUIRE_FACE_NETWORK(FaceBoxDetector::s_inq_installed(data.c_str()) &&
                             FaceMeshEstimator::s_inq_installed(data.c_str()),
                         "the face networks");
    const cv::Mat bgr = cv::imread(std::string(KY_SKIMAGE_SAMPLES) + "/astronaut.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const HLXVisionLib::VImage picture(bgr, true);
    FaceBoxDetector boxes(data.c_str());
    FaceMeshEstimator meshes(data.c_str());
    const std::vector<FaceBox> found = boxes.detect(picture);
    ASSERT_FALSE(found.empty());
    FaceMesh mesh;
    ASSERT_TRUE(meshes.estimate(picture, found[0], mesh));
    const VPoint2DVec p = VFaceSideShapeModelBuilder::s_points_of_mesh(mesh);
    ASSERT_EQ(p.inq_no_points(), 51u);
    std::printf("[ side model ] astronaut's cheeks: (%.1f, %.1f) and (%.1f, %.1f)\n", p[49].x, p[49].y, p[50].x,
                p[50].y);
    // Looking at the picture: the face is upright and frontal; each cheek
    // lies on its own side of the nose tip (external 22), below its eye's
    // outer corner (0 and 6) and above the lower mouth corner (23 and 24), and
    // inside the face outline, between the outer eye corner's x and the
    // mouth corner's x widened by the eye's width.
    EXPECT_LT(p[49].x, p[22].x);
    EXPECT_GT(p[50].x, p[22].x);
    for (const auto& c : {std::make_pair(49u, 0u), std::make_pair(50u, 6u)}) {
        EXPECT_GT(p[c.first].y, p[c.second].y) << c.first;
        EXPECT_LT(p[c.first].y, std::max(p[23].y, p[24].y)) << c.first;
    }
    EXPECT_GT(p[49].x, p[0].x - 0.5 * p[0].inq_dist(p[3]));
    EXPECT_LT(p[50].x, p[6].x + 0.5 * p[6].inq_dist(p[9]));
}

TEST(VFaceSideShapeModelBuilderTest, InstalledModelFillsHeldOutCheeks)
{
    const std::string data = kytest::data_dir();
    const std::string path = data + "/cr/sm51.bin";
    REQUIRE_FACE_NETWORK(QFile::exists(QString::fromStdString(path)), "the side shape model");
    const auto read = VFaceShapeModelBase::create_from_file(path.c_str());
    ASSERT_NE(read, nullptr);
    const auto* model = dynamic_cast<const VFaceShapeModelLinear*>(read.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->inq_no_points(), 51);
    EXPECT_EQ(model->inq_external_points_flag(), 1);
    EXPECT_GE(model->inq_no_modes(), 7);
    // The held-out faces' meshes: face_swapped.jpg, faceDetection.png and
    // lfw faces 80-99, each also mirrored.
    VFaceLandmarkHarvest::Folders folders;
    folders.skimage_data = KY_SKIMAGE_SAMPLES;
    folders.opencv_html = KY_OPENCV_HTML;
    VFaceSideShapeModelBuilder held(data.c_str());
    for (const auto& entry : VFaceLandmarkHarvest::s_read_targets(std::string(KY_FACE_TEST_SOURCE) +
                                                                  "/data/face_points_turned.txt")) {
        const std::string& name = entry.first;
        if (name.rfind("face_swapped.jpg", 0) == 0 || name.rfind("faceDetection.png", 0) == 0 ||
            (name.rfind("lfw_subset_", 0) == 0 && std::atoi(name.c_str() + 11) >= 80 &&
             std::atoi(name.c_str() + 11) < 90))
            held.add_picture(VFaceLandmarkHarvest::s_picture(name, folders), entry.second);
    }
    ASSERT_GE(held.inq_no_shapes(), 15);
    double sum = 0, worst = 0;
    for (const VPoint2DVec& truth : held.inq_shapes()) {
        VPoint2DVec hidden = truth;
        hidden.set(49, VPoint2D());
        hidden.set(50, VPoint2D());
        const VPoint2DVec filled = model->inq_fill_missing(hidden, 7);
        ASSERT_EQ(filled.inq_no_points(), 51u);
        for (unsigned i : {49u, 50u}) {
            const double e = filled[i].inq_dist(truth[i]) / eye_distance(truth);
            sum += e / 2;
            worst = std::max(worst, e);
        }
    }
    const double mean = sum / held.inq_no_shapes();
    std::printf("[ side model ] %d held-out faces: cheeks filled within %.4f of the eye distance on average, "
                "%.4f at worst\n",
                held.inq_no_shapes(), mean, worst);
    EXPECT_LT(mean, 0.1);
    EXPECT_LT(worst, 0.25);
}

}  // namespace
