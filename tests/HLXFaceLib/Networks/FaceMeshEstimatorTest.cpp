// The face mesh estimator: the four graphs and the sampling between them
// against the original TF.js model's outputs on a committed crop; the
// patch sampling on a map whose values are known everywhere; landmarks
// against dlib's 68-point predictor on the hand-labelled pictures of dlib's
// examples (training.xml); the astronaut turned by quarter and smaller
// turns against the upright result; bad input and missing networks.
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"

#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Landmarks/VDlibFaceLandmarks.h"
#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/WholeFactorShrink.h"
#include "HLXVisionLib/Image/VImage.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>


#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using HLXFaceLib::FaceBox;
using HLXFaceLib::FaceMesh;
using HLXFaceLib::FaceMeshEstimator;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

VString data_folder() { return VString(kytest::data_dir()); }

// Skips (or fails, under CI=true) without the face mesh's graphs.
#define REQUIRE_FACE_MESH() \
    REQUIRE_FACE_NETWORK(FaceMeshEstimator::s_inq_installed(data_folder()), std::string("the face mesh"))

// One estimator for the whole file: loading the graphs is the slow part.
FaceMeshEstimator& estimator()
{
    static FaceMeshEstimator e(data_folder());
    return e;
}

using WarningCount = facepictures::WarningTexts;

// --- The TF.js reference -----------------------------------------------------

std::string reference_folder() { return kytest::source_dir() + "/tests/HLXFaceLib/Networks/data/face_mesh"; }

struct Reference
{
    // Signature node (Identity, Identity_1, ...) -> its values.
    std::map<std::string, std::vector<float>> outputs;
    struct Region
    {
        int from = 0, to = 0;
        std::vector<int> indices;
    };
    // Scope -> its gather indices and corner points.
    std::map<std::string, Region> regions;
};

Reference read_reference()
{
    Reference r;
    std::ifstream in(reference_folder() + "/face-mesh-reference.txt");
    std::string line;
    std::vector<float>* values = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "output") {
            std::string key, node;
            words >> key >> node;
            values = &r.outputs[node];
        } else if (first == "region") {
            std::string scope;
            Reference::Region region;
            words >> scope >> region.from >> region.to;
            for (int i; words >> i;)
                region.indices.push_back(i);
            r.regions[scope] = region;
            values = nullptr;
        } else if (values && !first.empty()) {
            values->push_back(std::stof(first));
        }
    }
    return r;
}

cv::Mat reference_crop()
{
    cv::Mat bgr = cv::imread(reference_folder() + "/face-mesh-input.ppm", cv::IMREAD_COLOR);
    cv::Mat rgb;
    if (!bgr.empty())
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

double max_abs(const std::vector<float>& v)
{
    double m = 0.0;
    for (float x : v)
        m = std::max(m, double(std::abs(x)));
    return m;
}

// The largest difference over the largest reference value.
double relative_difference(const cv::Mat& got, const std::vector<float>& want)
{
    if (int(got.total()) != int(want.size()) || want.empty())
        return HUGE_VAL;
    const cv::Mat flat = got.reshape(1, 1);
    double d = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
        d = std::max(d, std::abs(double(flat.at<float>(0, int(i))) - want[i]));
    return d / std::max(1e-12, max_abs(want));
}

// Each graph's answers, mapped back into the crop, against the original model's outputs.
TEST(FaceMeshEstimatorTest, EveryOutputEqualsTheOriginalModelsOnTheCommittedCrop)
{
    REQUIRE_FACE_MESH();
    const Reference ref = read_reference();
    const cv::Mat crop = reference_crop();
    ASSERT_FALSE(crop.empty());
    ASSERT_EQ(ref.outputs.size(), 7u);
    ASSERT_TRUE(estimator().load());
    FaceMeshEstimator::CropResult result;
    ASSERT_TRUE(estimator().run_crop(crop, &result));
    const cv::Mat flag(1, 1, CV_32F, cv::Scalar(float(result.face_score)));
    const struct {
        const char* node;
        const char* what;
        cv::Mat got;
    } cases[] = {
        {"Identity", "face flag", flag},
        {"Identity_4", "468 mesh points", result.mesh},
        {"Identity_3", "lips", result.regions[FaceMeshEstimator::lips_region]},
        {"Identity_1", "subject's right eye", result.regions[FaceMeshEstimator::right_eye_region]},
        {"Identity_2", "subject's right iris", result.irises[0]},
        {"Identity_5", "subject's left eye", result.regions[FaceMeshEstimator::left_eye_region]},
        {"Identity_6", "subject's left iris", result.irises[1]},
    };
    for (const auto& c : cases) {
        const auto it = ref.outputs.find(c.node);
        ASSERT_NE(it, ref.outputs.end()) << c.node;
        const double d = relative_difference(c.got, it->second);
        EXPECT_LT(d, 1e-3) << c.what << " (" << c.node << ")";
        std::cout << "[ figure   ] " << c.what << ": largest difference " << d << " of the largest value\n";
    }
}

// The index tables of the code are the model's own gather indices and corner points.
TEST(FaceMeshEstimatorTest, RegionTablesAreTheModelsGatherIndices)
{
    const Reference ref = read_reference();
    const struct {
        const char* scope;
        FaceMeshEstimator::Region region;
    } cases[] = {
        {"landmarks_to_transform_matrix_v2", FaceMeshEstimator::lips_region},
        {"landmarks_to_transform_matrix_v2_1", FaceMeshEstimator::right_eye_region},
        {"landmarks_to_transform_matrix_v2_2", FaceMeshEstimator::left_eye_region},
    };
    for (const auto& c : cases) {
        const auto it = ref.regions.find(c.scope);
        ASSERT_NE(it, ref.regions.end()) << c.scope;
        EXPECT_EQ(FaceMeshEstimator::s_region_indices(c.region), it->second.indices) << c.scope;
        const std::array<int, 2> corners = FaceMeshEstimator::s_region_corners(c.region);
        EXPECT_EQ(corners[0], it->second.from) << c.scope;
        EXPECT_EQ(corners[1], it->second.to) << c.scope;
    }
}

// The 478 points: the mesh with its lips and eyes replaced by the region
// networks' points and the irises appended with their eye contour's mean
// depth, built here from the original model's outputs and the refinement
// of MediaPipe's face landmark graph.
TEST(FaceMeshEstimatorTest, AssembledPointsAreTheOriginalOutputsRefined)
{
    REQUIRE_FACE_MESH();
    const Reference ref = read_reference();
    const cv::Mat crop = reference_crop();
    ASSERT_FALSE(crop.empty());
    ASSERT_TRUE(estimator().load());
    FaceMeshEstimator::CropResult result;
    ASSERT_TRUE(estimator().run_crop(crop, &result));
    const cv::Mat got = FaceMeshEstimator::s_assemble(result);
    ASSERT_EQ(got.rows, FaceMesh::no_points);
    ASSERT_EQ(got.cols, 3);

    const std::vector<float>& mesh = ref.outputs.at("Identity_4");
    ASSERT_EQ(mesh.size(), 468u * 3u);
    std::vector<float> want(mesh);
    want.resize(478 * 3);
    auto refine = [&](const std::string& scope, const std::string& node) {
        const std::vector<int>& idx = ref.regions.at(scope).indices;
        const std::vector<float>& xy = ref.outputs.at(node);
        ASSERT_EQ(xy.size(), 2 * idx.size()) << node;
        for (size_t k = 0; k < idx.size(); ++k) {
            want[3 * idx[k]] = xy[2 * k];
            want[3 * idx[k] + 1] = xy[2 * k + 1];
        }
    };
    refine("landmarks_to_transform_matrix_v2", "Identity_3");
    refine("landmarks_to_transform_matrix_v2_1", "Identity_1");
    refine("landmarks_to_transform_matrix_v2_2", "Identity_5");
    auto iris = [&](const std::string& scope, const std::string& node, int first) {
        const std::vector<int>& idx = ref.regions.at(scope).indices;
        double z = 0.0;
        for (int k = 0; k < 16; ++k)  // lower and upper eye contour
            z += mesh[3 * idx[k] + 2];
        const std::vector<float>& xy = ref.outputs.at(node);
        ASSERT_EQ(xy.size(), 10u);
        for (int k = 0; k < 5; ++k) {
            want[3 * (first + k)] = xy[2 * k];
            want[3 * (first + k) + 1] = xy[2 * k + 1];
            want[3 * (first + k) + 2] = float(z / 16);
        }
    };
    iris("landmarks_to_transform_matrix_v2_1", "Identity_2", 468);
    iris("landmarks_to_transform_matrix_v2_2", "Identity_6", 473);
    const double d = relative_difference(got, want);
    EXPECT_LT(d, 1e-3);
    std::cout << "[ figure   ] 478 assembled points: largest difference " << d << " of the largest value\n";
}

// A map whose value is linear in the map position and channel: inside the
// map a bilinear sample is exact; outside it is zero.
TEST(FaceMeshEstimatorTest, PatchSamplesTheMapAtTheTurnedGridAndZeroOutside)
{
    const int n = FaceMeshEstimator::s_map_size, k = FaceMeshEstimator::s_map_channels;
    const int dims[4] = {1, n, n, k};
    cv::Mat map(4, dims, CV_32F);
    auto value = [](double x, double y, int c) { return 0.5 * x + 2.0 * y + 0.25 * c; };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < k; ++c)
                map.ptr<float>()[(y * n + x) * k + c] = float(value(x, y, c));
    const double turn = 0.4, scale = 1.7;
    const struct {
        const char* what;
        double tx, ty;
    } cases[] = {{"inside", 20.0, 10.0}, {"across the right edge", 40.0, 12.0}, {"across the top", 22.0, -8.0}};
    for (const auto& c : cases) {
        cv::Mat t = (cv::Mat_<double>(2, 3) << scale * std::cos(turn), -scale * std::sin(turn), c.tx,
                     scale * std::sin(turn), scale * std::cos(turn), c.ty);
        const cv::Mat patch = FaceMeshEstimator::s_sample_patch(map, t);
        ASSERT_EQ(int(patch.total()), 16 * 16 * k) << c.what;
        int inside = 0, outside = 0;
        for (int v = 0; v < 16; ++v)
            for (int u = 0; u < 16; ++u) {
                const double x = t.at<double>(0, 0) * (u + 0.5) + t.at<double>(0, 1) * (v + 0.5) + t.at<double>(0, 2) - 0.5;
                const double y = t.at<double>(1, 0) * (u + 0.5) + t.at<double>(1, 1) * (v + 0.5) + t.at<double>(1, 2) - 0.5;
                const float* got = patch.ptr<float>() + (v * 16 + u) * k;
                // Half-precision grid and scale move a sample by under 0.02 pixels.
                const double margin = 0.05;
                if (x > margin && x < n - 1 - margin && y > margin && y < n - 1 - margin) {
                    ++inside;
                    for (int ch = 0; ch < k; ch += 7)
                        EXPECT_NEAR(got[ch], value(x, y, ch), 0.05) << c.what << " at " << u << ", " << v;
                } else if (x < -margin || x > n - 1 + margin || y < -margin || y > n - 1 + margin) {
                    ++outside;
                    for (int ch = 0; ch < k; ch += 7)
                        EXPECT_EQ(got[ch], 0.0f) << c.what << " at " << u << ", " << v;
                }
            }
        EXPECT_GT(inside, 0) << c.what;
        if (std::string(c.what) != "inside") {
            EXPECT_GT(outside, 0) << c.what;
        }
    }
}

// --- Real faces ---------------------------------------------------------------

HLXVisionLib::VDlibFaceLandmarks& dlib_models()
{
    static HLXVisionLib::VDlibFaceLandmarks m{HLXVisionLib::VString(kytest::data_dir())};
    return m;
}

struct DlibFace
{
    FaceBox box;                   // from the detector's rectangle, upright
    std::vector<cv::Point2d> marks;  // the 68 predicted points
};

// dlib's faces of a picture, found and marked on the picture enlarged twice
// (the example pictures' faces are small), in the picture's pixels.
std::vector<DlibFace> dlib_faces(const cv::Mat& bgr)
{
    std::vector<DlibFace> faces;
    if (!dlib_models().inq_installed() || bgr.empty())
        return faces;
    cv::Mat grey, big;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
    auto down = [](double v) { return (v + 0.5) / 2.0 - 0.5; };
    for (const HLXVisionLib::VDlibFaceLandmarks::Face& r : dlib_models().find_grey(big)) {
        DlibFace f;
        // The rectangle's inclusive corners are x .. x + width - 1.
        f.box.centre_x = down(r.box.x + 0.5 * (r.box.width - 1));
        f.box.centre_y = down(r.box.y + 0.5 * (r.box.height - 1));
        f.box.width = f.box.height = 0.5 * double(r.box.width);
        f.box.score = 1.0;
        for (const HLXVisionLib::VPoint2D& p : r.points)
            f.marks.emplace_back(down(p.x), down(p.y));
        faces.push_back(f);
    }
    return faces;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return HUGE_VAL;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

cv::Point2d cv_point(const VPoint2D& p) { return cv::Point2d(p.x, p.y); }

// The pictures of dlib's training.xml (its testing.xml is held out).
std::vector<std::string> dlib_training_pictures()
{
    std::vector<std::string> files;
#ifdef KY_DLIB_EXAMPLES
    const std::string folder = KY_DLIB_EXAMPLES;
    std::ifstream in(folder + "/training.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex image("<image file='([^']+)'");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), image); it != std::sregex_iterator(); ++it)
        files.push_back(folder + "/" + (*it)[1].str());
#endif
    return files;
}

// The astronaut (python3-skimage), dlib's one face of it and the upright
// mesh of that face, made once.
struct Astronaut
{
    cv::Mat bgr;
    std::vector<DlibFace> faces;
    FaceMesh mesh;
    bool estimated = false;
};

const Astronaut& astronaut()
{
    static const Astronaut a = [] {
        Astronaut r;
        r.bgr = cv::imread(visiontest::skimage_sample("astronaut.png"), cv::IMREAD_COLOR);
        r.faces = dlib_faces(r.bgr);
        if (r.faces.size() == 1)
            r.estimated = estimator().estimate(VImage(r.bgr, true), r.faces[0].box, r.mesh);
        return r;
    }();
    return a;
}

// Tests on the astronaut picture; skipped without the mesh or the picture.
class FaceMeshAstronautTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_FACE_MESH();
        KYTEST_REQUIRE(!(astronaut().bgr.empty()), "astronaut.png (python3-skimage) is missing");
    }
    const cv::Mat& bgr() const { return astronaut().bgr; }
};

// Tests that also start from dlib's face of the astronaut and its upright mesh.
class FaceMeshAstronautFaceTest : public FaceMeshAstronautTest
{
protected:
    void SetUp() override
    {
        FaceMeshAstronautTest::SetUp();
        if (IsSkipped())
            return;
        KYTEST_REQUIRE(!(!dlib_models().inq_installed()), "dlib's shape predictor (libdlib-data) is missing");
        ASSERT_EQ(astronaut().faces.size(), 1u);
        ASSERT_TRUE(astronaut().estimated);
    }
    const DlibFace& face() const { return astronaut().faces[0]; }
    const FaceMesh& upright() const { return astronaut().mesh; }
};

TEST(FaceMeshEstimatorTest, EyeAndMouthCornersAgreeWithDlibsPredictor)
{
    REQUIRE_FACE_MESH();
    const std::vector<std::string> files = dlib_training_pictures();
    KYTEST_REQUIRE(!(files.empty() || !dlib_models().inq_installed()), "dlib's example faces (libdlib19.1) or its shape predictor (libdlib-data) are missing");
    // Mesh point -> dlib point: the eye corners, then the mouth corners.
    const int eye_pairs[4][2] = {{33, 36}, {133, 39}, {362, 42}, {263, 45}};
    const int mouth_pairs[2][2] = {{61, 48}, {291, 54}};
    std::vector<double> eye_errors, mouth_errors;
    int faces = 0;
    for (const std::string& file : files) {
        const cv::Mat bgr = cv::imread(file, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty()) << file;
        const VImage picture(bgr, true);
        for (const DlibFace& f : dlib_faces(bgr)) {
            FaceMesh mesh;
            ASSERT_TRUE(estimator().estimate(picture, f.box, mesh)) << file;
            ++faces;
            const double unit = cv::norm(f.marks[36] - f.marks[45]);
            for (const auto& p : eye_pairs)
                eye_errors.push_back(cv::norm(cv_point(mesh.inq_point(p[0])) - f.marks[p[1]]) / unit);
            for (const auto& p : mouth_pairs)
                mouth_errors.push_back(cv::norm(cv_point(mesh.inq_point(p[0])) - f.marks[p[1]]) / unit);
            // The 68-point view names the same corners.
            const std::vector<VPoint2D> ibug = mesh.inq_ibug68();
            ASSERT_EQ(ibug.size(), 68u);
            EXPECT_EQ(ibug[36], mesh.inq_point(33));
            EXPECT_EQ(ibug[45], mesh.inq_point(263));
            EXPECT_EQ(ibug[48], mesh.inq_point(61));
            EXPECT_EQ(ibug[54], mesh.inq_point(291));
            EXPECT_GT(mesh.face_score, 0.5) << file;
        }
    }
    ASSERT_GE(faces, 4);
    const double eye = median(eye_errors), mouth = median(mouth_errors);
    std::cout << "[ figure   ] " << faces << " faces: median eye-corner error " << eye << ", mouth-corner error "
              << mouth << " of the outer eye-corner distance\n";
    EXPECT_LT(eye, 0.05);
    EXPECT_LT(mouth, 0.07);
}

// The picture turned clockwise by the angle about its centre on a canvas
// large enough to hold it, and the map from the turned picture back.
struct Turned
{
    cv::Mat bgr;
    cv::Matx23d forward, back;
};

Turned turn_picture(const cv::Mat& bgr, double degrees)
{
    const double a = degrees * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const int side = int(std::ceil(std::hypot(bgr.cols, bgr.rows))) + 2;
    const cv::Point2d from(0.5 * (bgr.cols - 1), 0.5 * (bgr.rows - 1)), to(0.5 * (side - 1), 0.5 * (side - 1));
    // Clockwise on screen (y down): (x, y) -> (c x - s y, s x + c y).
    Turned t;
    t.forward = cv::Matx23d(c, -s, to.x - (c * from.x - s * from.y), s, c, to.y - (s * from.x + c * from.y));
    cv::invertAffineTransform(t.forward, t.back);
    cv::warpAffine(bgr, t.bgr, cv::Mat(t.forward), cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    return t;
}

cv::Point2d apply(const cv::Matx23d& m, const cv::Point2d& p)
{
    return cv::Point2d(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2));
}

TEST_F(FaceMeshAstronautFaceTest, TurnedAstronautGivesTheUprightLandmarks)
{
    const FaceBox upright_box = face().box;
    const FaceMesh& upright = this->upright();
    const double unit = upright.inq_point(33).inq_dist(upright.inq_point(263));
    ASSERT_GT(unit, 10.0);
    for (double degrees : {0.0, 30.0, 60.0, 90.0, 180.0}) {
        const Turned t = turn_picture(bgr(), degrees);
        FaceBox box = upright_box;
        const cv::Point2d centre = apply(t.forward, cv::Point2d(box.centre_x, box.centre_y));
        box.centre_x = centre.x;
        box.centre_y = centre.y;
        box.roll = degrees * CV_PI / 180.0;
        FaceMesh mesh;
        ASSERT_TRUE(estimator().estimate(VImage(t.bgr, true), box, mesh)) << degrees;
        double worst = 0.0, sum = 0.0;
        for (int i = 0; i < FaceMesh::no_points; ++i) {
            const cv::Point2d back = apply(t.back, cv_point(mesh.inq_point(i)));
            const double e = cv::norm(back - cv_point(upright.inq_point(i))) / unit;
            worst = std::max(worst, e);
            sum += e;
        }
        std::cout << "[ figure   ] turned by " << degrees << " degrees: mean point error " << sum / FaceMesh::no_points
                  << ", largest " << worst << " of the outer eye-corner distance\n";
        EXPECT_LT(worst, 0.03) << degrees;
        // The roll follows the turn.
        const double roll_change = std::remainder(mesh.roll - upright.roll - box.roll, 2 * CV_PI);
        EXPECT_LT(std::abs(roll_change), 2.0 * CV_PI / 180.0) << degrees;
    }
}

// A face much larger than the crop is shrunk by area before the crop is
// sampled: the astronaut enlarged four times gives four times the points.
TEST_F(FaceMeshAstronautFaceTest, EnlargedAstronautGivesTheSameLandmarksScaled)
{
    const FaceMesh& upright = this->upright();
    const double unit = upright.inq_point(33).inq_dist(upright.inq_point(263));
    const double k = 4.0;
    cv::Mat big;
    cv::resize(bgr(), big, cv::Size(), k, k, cv::INTER_CUBIC);
    // Pixel centres: p -> (p + 0.5) k - 0.5.
    auto up = [k](double v) { return (v + 0.5) * k - 0.5; };
    FaceBox box = face().box;
    box.centre_x = up(box.centre_x);
    box.centre_y = up(box.centre_y);
    box.width *= k;
    box.height *= k;
    FaceMesh mesh;
    ASSERT_TRUE(estimator().estimate(VImage(big, true), box, mesh));
    double worst = 0.0;
    for (int i = 0; i < FaceMesh::no_points; ++i) {
        const VPoint2D p = mesh.inq_point(i), q = upright.inq_point(i);
        worst = std::max(worst, std::hypot(p.x - up(q.x), p.y - up(q.y)) / (k * unit));
        EXPECT_NEAR(mesh.points[i].z, k * upright.points[i].z, 0.05 * k * unit) << i;
    }
    std::cout << "[ figure   ] enlarged four times: largest point error " << worst
              << " of the outer eye-corner distance\n";
    EXPECT_LT(worst, 0.03);
}

// --- The plain path: the same mesh --------------------------------------------
//
// The estimator shrinks a crop's part of the picture with AreaShrink. The
// plain path, written here from the public steps (run_crop, s_assemble),
// shrinks it with OpenCV's area resampling; both must give the very same
// points, score and roll.

// A square of the picture turned by the roll, 192 pixels a side in the
// network's input.
struct PlainCrop
{
    cv::Point2d centre;
    double side = 0.0, roll = 0.0;

    cv::Point2d to_picture(double x, double y) const
    {
        const double s = side / FaceMeshEstimator::s_crop_size, c = std::cos(roll) * s, n = std::sin(roll) * s;
        const double dx = x - 0.5 * FaceMeshEstimator::s_crop_size, dy = y - 0.5 * FaceMeshEstimator::s_crop_size;
        return cv::Point2d(centre.x + c * dx - n * dy, centre.y + n * dx + c * dy);
    }

    // The part of the picture under the square (and two pixels), each plane
    // shrunk by cv::resize to the crop's scale when larger, interleaved and
    // sampled bilinearly at the crop pixels' centres, black outside.
    cv::Mat cut(const std::vector<cv::Mat>& planes) const
    {
        const int size = FaceMeshEstimator::s_crop_size;
        const int cols = planes[0].cols, rows = planes[0].rows;
        const double s = side / size, c = std::cos(roll) * s, n = std::sin(roll) * s;
        const double half = 0.5 * side * (std::abs(std::cos(roll)) + std::abs(std::sin(roll))) + 2.0;
        const double left = std::max(0.0, std::floor(centre.x - half)), top = std::max(0.0, std::floor(centre.y - half));
        const double right = std::min(double(cols), std::ceil(centre.x + half) + 1.0);
        const double bottom = std::min(double(rows), std::ceil(centre.y + half) + 1.0);
        const cv::Rect area(int(left), int(top), int(right - left), int(bottom - top));
        const cv::Point2d origin = to_picture(0.5, 0.5);
        cv::Matx23d m(c, -n, origin.x - area.x, n, c, origin.y - area.y);
        std::vector<cv::Mat> parts;
        for (const cv::Mat& plane : planes)
            parts.push_back(plane(area).clone());
        if (s > 1.0) {
            const int w = std::max(1, int(std::lround(area.width / s)));
            const int h = std::max(1, int(std::lround(area.height / s)));
            for (cv::Mat& part : parts)
                cv::resize(part, part, cv::Size(w, h), 0, 0, cv::INTER_AREA);
            const double fx = double(area.width) / w, fy = double(area.height) / h;
            m = cv::Matx23d(m(0, 0) / fx, m(0, 1) / fx, (m(0, 2) + 0.5) / fx - 0.5, m(1, 0) / fy, m(1, 1) / fy,
                            (m(1, 2) + 0.5) / fy - 0.5);
        }
        cv::Mat source;
        if (parts.size() == 3)
            cv::merge(parts, source);
        else
            cv::cvtColor(parts[0], source, cv::COLOR_GRAY2RGB);
        cv::Mat crop;
        cv::warpAffine(source, crop, cv::Mat(m), cv::Size(size, size), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return crop;
    }
};

double plain_roll(const std::vector<cv::Point3f>& points)
{
    return std::atan2(points[263].y - points[33].y, points[263].x - points[33].x);
}

// Two passes as the estimator makes them; false when a pass fails.
bool plain_mesh(const cv::Mat& rgb_or_grey, const FaceBox& box, FaceMesh* mesh)
{
    std::vector<cv::Mat> planes;
    cv::split(rgb_or_grey, planes);
    PlainCrop crop;
    crop.centre = cv::Point2d(box.centre_x, box.centre_y);
    crop.side = FaceMeshEstimator::s_crop_scale * std::max(box.width, box.height);
    crop.roll = box.roll;
    std::vector<cv::Point3f> points(FaceMesh::no_points);
    double score = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        FaceMeshEstimator::CropResult result;
        if (!estimator().run_crop(crop.cut(planes), &result))
            return false;
        const cv::Mat crop_points = FaceMeshEstimator::s_assemble(result);
        if (crop_points.empty())
            return false;
        const double scale = crop.side / FaceMeshEstimator::s_crop_size;
        for (int i = 0; i < FaceMesh::no_points; ++i) {
            const cv::Point2d p = crop.to_picture(crop_points.at<float>(i, 0), crop_points.at<float>(i, 1));
            points[size_t(i)] = cv::Point3f(float(p.x), float(p.y), float(crop_points.at<float>(i, 2) * scale));
        }
        score = result.face_score;
        // The next crop: the box of the points in the frame of their roll.
        const double roll = plain_roll(points);
        const double c = std::cos(roll), sn = std::sin(roll);
        double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
        for (const cv::Point3f& p : points) {
            const double x = c * p.x + sn * p.y, y = -sn * p.x + c * p.y;
            lo_x = std::min(lo_x, x);
            hi_x = std::max(hi_x, x);
            lo_y = std::min(lo_y, y);
            hi_y = std::max(hi_y, y);
        }
        const double mx = 0.5 * (lo_x + hi_x), my = 0.5 * (lo_y + hi_y);
        crop.centre = cv::Point2d(c * mx - sn * my, sn * mx + c * my);
        crop.side = FaceMeshEstimator::s_crop_scale * std::max(hi_x - lo_x, hi_y - lo_y);
        crop.roll = roll;
    }
    mesh->points = points;
    mesh->face_score = std::min(1.0, std::max(0.0, score));
    mesh->roll = plain_roll(points);
    return true;
}

// Every point, the face score and the roll bit for bit.
void expect_same_mesh(const FaceMesh& mesh, const FaceMesh& reference)
{
    ASSERT_EQ(mesh.points.size(), reference.points.size());
    int differing = 0;
    for (size_t i = 0; i < mesh.points.size(); ++i)
        differing += mesh.points[i].x != reference.points[i].x || mesh.points[i].y != reference.points[i].y ||
                     mesh.points[i].z != reference.points[i].z;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(mesh.face_score, reference.face_score);
    EXPECT_EQ(mesh.roll, reference.roll);
}

// The astronaut four and six and a half times enlarged (crops of up to
// seven times the network's side, shrunk by area), upright and turned by 25
// degrees, in colour and grey, and as it is.
TEST_F(FaceMeshAstronautFaceTest, TheSameMeshAsThePlainPath)
{
    struct Case {
        const char* what;
        double scale, degrees;
        bool grey;
    };
    const Case cases[] = {{"as it is", 1.0, 0.0, false},
                          {"four times", 4.0, 0.0, false},
                          {"six and a half times, turned", 6.5, 25.0, false},
                          {"four times, grey, turned", 4.0, -25.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat rgb;
        cv::cvtColor(bgr(), rgb, c.grey ? cv::COLOR_BGR2GRAY : cv::COLOR_BGR2RGB);
        FaceBox box = face().box;
        if (c.scale != 1.0) {
            cv::resize(rgb, rgb, cv::Size(), c.scale, c.scale, cv::INTER_LINEAR);
            box.centre_x = (box.centre_x + 0.5) * c.scale - 0.5;
            box.centre_y = (box.centre_y + 0.5) * c.scale - 0.5;
            box.width *= c.scale;
            box.height *= c.scale;
        }
        if (c.degrees != 0.0) {
            const cv::Point2f centre(float(rgb.cols / 2), float(rgb.rows / 2));
            const cv::Mat turn = cv::getRotationMatrix2D(centre, -c.degrees, 1.0);
            cv::warpAffine(rgb, rgb, turn, rgb.size(), cv::INTER_LINEAR);
            const cv::Matx23d t(turn);
            const double x = box.centre_x, y = box.centre_y;
            box.centre_x = t(0, 0) * x + t(0, 1) * y + t(0, 2);
            box.centre_y = t(1, 0) * x + t(1, 1) * y + t(1, 2);
            box.roll = c.degrees * CV_PI / 180.0;
        }
        FaceMesh mesh, plain;
        ASSERT_TRUE(estimator().estimate(VImage(rgb, false), box, mesh));
        ASSERT_TRUE(plain_mesh(rgb, box, &plain));
        expect_same_mesh(mesh, plain);
        EXPECT_GT(mesh.face_score, 0.9);
    }
}

// A region of the picture shrunk by a whole factor gives the mesh of that
// region shrunk by OpenCV's area resampling as a picture of its own, bit
// for bit: factors 1 (the region read in place), 2 (OpenCV's own halving),
// 3 and 5 (the blocks under the crops alone), and 49, whose scale OpenCV's
// whole-factor test refuses (its weighted path, the region shrunk whole).
TEST_F(FaceMeshAstronautFaceTest, ARegionShrunkByAWholeFactorGivesTheMeshOfThatRegionAlone)
{
    const double k4 = 4.0;
    cv::Mat big;
    cv::resize(bgr(), big, cv::Size(), k4, k4, cv::INTER_CUBIC);
    cv::cvtColor(big, big, cv::COLOR_BGR2RGB);
    const VImage picture(big, false);
    FaceBox face_box = face().box;
    face_box.centre_x = (face_box.centre_x + 0.5) * k4 - 0.5;
    face_box.centre_y = (face_box.centre_y + 0.5) * k4 - 0.5;
    face_box.width *= k4;
    face_box.height *= k4;
    // OpenCV's test of the scale in double precision refuses every
    // multiple of 49 (1 / (n / 49 n) is not 49 to the last bit).
    ASSERT_FALSE(HLXFaceLib::WholeFactorShrink::s_inq_resize_whole_path(cv::Size(1470, 1470), 49));
    struct Case {
        const char* what;
        int factor;
        cv::Rect region;
    };
    const Case cases[] = {
        {"in place", 1, cv::Rect(400, 0, 1200, 1100)},
        {"halved", 2, cv::Rect(300, 0, 1400, 1200)},
        {"by 3", 3, cv::Rect(201, 0, 1500, 1203)},
        {"by 5", 5, cv::Rect(100, 0, 1800, 1500)},
        {"by 49, a scale OpenCV weighs", 49, cv::Rect(100, 0, 1470, 1470)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.region.x + c.region.width, big.cols);
        const int k = c.factor;
        FaceBox box = face_box;
        box.centre_x = (face_box.centre_x - c.region.x) / k;
        box.centre_y = (face_box.centre_y - c.region.y) / k;
        box.width /= k;
        box.height /= k;
        cv::Mat part = big(c.region).clone();
        if (k > 1)
            cv::resize(part, part, cv::Size(c.region.width / k, c.region.height / k), 0, 0, cv::INTER_AREA);
        FaceMesh in_region, alone;
        ASSERT_TRUE(estimator().estimate_in_region(picture, c.region, k, box, in_region));
        ASSERT_TRUE(estimator().estimate(VImage(part, false), box, alone));
        expect_same_mesh(in_region, alone);
        if (k <= 5)
            EXPECT_GT(alone.face_score, 0.9);
    }
    // Regions that are not whole blocks inside the picture are refused.
    const cv::Rect bad[] = {cv::Rect(0, 0, 1001, 999), cv::Rect(-3, 0, 300, 300), cv::Rect(1900, 0, 300, 300),
                            cv::Rect(0, 0, 2, 2)};
    for (const cv::Rect& region : bad) {
        FaceMesh mesh;
        facepictures::WarningTexts warnings;
        EXPECT_FALSE(estimator().estimate_in_region(picture, region, 3, face_box, mesh));
        EXPECT_TRUE(mesh.points.empty());
        EXPECT_EQ(warnings.count_containing("the region is not inside the picture in whole blocks"), 1);
    }
    FaceMesh mesh;
    EXPECT_FALSE(estimator().estimate_in_region(picture, cv::Rect(0, 0, 300, 300), 0, face_box, mesh));
}

// An upright face: the subject's right eye, brow and iris lie on the
// picture's left, the chin below the nose, the jaw from the right ear round
// the chin to the left.
TEST_F(FaceMeshAstronautFaceTest, SidesOfAnUprightFaceAreTheSubjects)
{
    const FaceMesh& mesh = upright();
    auto mean_x = [&mesh](const std::vector<int>& group) {
        double x = 0.0;
        for (const VPoint2D& p : mesh.inq_points(group))
            x += p.x;
        return x / double(group.size());
    };
    EXPECT_LT(mean_x(FaceMesh::s_eye_contour(FaceMesh::right_side)), mean_x(FaceMesh::s_eye_contour(FaceMesh::left_side)));
    EXPECT_LT(mean_x(FaceMesh::s_brow(FaceMesh::right_side)), mean_x(FaceMesh::s_brow(FaceMesh::left_side)));
    EXPECT_LT(mesh.inq_iris_centre(FaceMesh::right_side).x, mesh.inq_iris_centre(FaceMesh::left_side).x);
    // Each iris lies inside its eye's corners, dlib's outer and inner.
    const std::vector<cv::Point2d>& d = face().marks;
    EXPECT_GT(mesh.inq_iris_centre(FaceMesh::right_side).x, d[36].x);
    EXPECT_LT(mesh.inq_iris_centre(FaceMesh::right_side).x, d[39].x);
    EXPECT_GT(mesh.inq_iris_centre(FaceMesh::left_side).x, d[42].x);
    EXPECT_LT(mesh.inq_iris_centre(FaceMesh::left_side).x, d[45].x);
    const std::vector<VPoint2D> ibug = mesh.inq_ibug68();
    ASSERT_EQ(ibug.size(), 68u);
    // The jaw runs down the face's right side to the chin and up the left;
    // each point lies left of its mirror point.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_GT(ibug[i].y, ibug[i - 1].y) << "jaw point " << i;
        EXPECT_LT(ibug[16 - i + 1].y, ibug[16 - i].y) << "jaw point " << 16 - i + 1;
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_LT(ibug[i].x, ibug[16 - i].x) << "jaw point " << i;
    EXPECT_GT(ibug[8].y, ibug[30].y);
    EXPECT_LT(std::abs(mesh.roll), 0.2);
    // Depth falls towards the camera: the nose tip is nearer than the
    // cheeks' edges by a good part of the eye distance.
    const double unit = mesh.inq_point(33).inq_dist(mesh.inq_point(263));
    EXPECT_LT(mesh.points[1].z, mesh.points[234].z - 0.3 * unit);
    EXPECT_LT(mesh.points[1].z, mesh.points[454].z - 0.3 * unit);
    // Each iris radius is a small part of its eye's width.
    for (FaceMesh::Side side : {FaceMesh::right_side, FaceMesh::left_side}) {
        const std::vector<int>& eye = FaceMesh::s_eye_contour(side);
        const double width = mesh.inq_point(eye[0]).inq_dist(mesh.inq_point(eye[8]));
        EXPECT_GT(mesh.inq_iris_radius(side), 0.1 * width);
        EXPECT_LT(mesh.inq_iris_radius(side), 0.5 * width);
    }
}

// A grey (one-layer) picture is read as the same grey in three layers.
TEST_F(FaceMeshAstronautTest, GreyPictureGivesWhatItsThreeLayerCopyGives)
{
    cv::Mat grey, grey3;
    cv::cvtColor(bgr(), grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
    FaceBox box;
    box.centre_x = 225.0;
    box.centre_y = 125.0;
    box.width = box.height = 90.0;
    FaceMesh one, three;
    ASSERT_TRUE(estimator().estimate(VImage(grey, false), box, one));
    ASSERT_TRUE(estimator().estimate(VImage(grey3, true), box, three));
    for (int i = 0; i < FaceMesh::no_points; ++i)
        EXPECT_EQ(one.points[i], three.points[i]) << i;
}

// --- The score alone ---------------------------------------------------------------
//
// A candidate's scoring asks for the face score and roll alone; they must
// be the full estimate's to the bit, with the same answer, on faces, turned
// and misplaced boxes, boxes half outside, noise and regions shrunk by a
// whole factor.

void expect_score_of_the_estimate(const VImage& picture, const FaceBox& box, const cv::Rect* region = nullptr,
                                  int factor = 1)
{
    FaceMesh mesh;
    FaceMeshEstimator::Score score;
    score.face_score = score.roll = -7.0;
    const bool full = region ? estimator().estimate_in_region(picture, *region, factor, box, mesh)
                             : estimator().estimate(picture, box, mesh);
    const bool alone = region ? estimator().estimate_score_in_region(picture, *region, factor, box, &score)
                              : estimator().estimate_score(picture, box, &score);
    ASSERT_EQ(alone, full);
    EXPECT_EQ(score.face_score, full ? mesh.face_score : 0.0);
    EXPECT_EQ(score.roll, full ? mesh.roll : 0.0);
}

TEST_F(FaceMeshAstronautFaceTest, TheScoreAloneIsTheEstimatesScoreAndRoll)
{
    const VImage picture(bgr(), true);
    struct Case
    {
        const char* what;
        double dx, dy, scale, turn;
    };
    // Shifts in widths, the side's scale, the turn in degrees.
    const Case cases[] = {
        {"the face", 0, 0, 1, 0},           {"turned 30 degrees", 0, 0, 1, 30}, {"turned -75", 0, 0, 1, -75},
        {"a quarter turn", 0, 0, 1, 90},    {"upside down", 0, 0, 1, 180},      {"half a width right", 0.5, 0, 1, 0},
        {"a width down", 0, 1, 1, 0},       {"twice as large", 0, 0, 2, 0},     {"a third", 0, 0, 0.33, 10},
        {"on the chest", 0.2, 2.5, 1.2, 0}, {"by the left edge", -1.6, 0, 1, 5}, {"mostly outside", -2.3, -1.1, 1.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaceBox box = face().box;
        box.centre_x += c.dx * box.width;
        box.centre_y += c.dy * box.height;
        box.width *= c.scale;
        box.height *= c.scale;
        box.roll = c.turn * M_PI / 180.0;
        expect_score_of_the_estimate(picture, box);
    }
    // Grey, and noise of several grains (meshes of no face).
    cv::Mat grey;
    cv::cvtColor(bgr(), grey, cv::COLOR_BGR2GRAY);
    expect_score_of_the_estimate(VImage(grey, false), face().box);
    for (double grain : {0.0, 1.5, 4.0}) {
        SCOPED_TRACE(grain);
        cv::Mat noise(300, 400, CV_8UC3);
        cv::RNG rng(int(grain * 10) + 3);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        if (grain > 0)
            cv::GaussianBlur(noise, noise, cv::Size(0, 0), grain);
        for (double side : {60.0, 150.0}) {
            FaceBox box;
            box.centre_x = 180.0;
            box.centre_y = 140.0;
            box.width = side;
            box.height = 1.2 * side;
            box.roll = 0.3;
            expect_score_of_the_estimate(VImage(noise, true), box);
        }
    }
    // Refusals: no area, not finite, an empty picture.
    FaceBox flat = face().box;
    flat.width = 0.0;
    expect_score_of_the_estimate(picture, flat);
    FaceBox lost = face().box;
    lost.roll = NAN;
    expect_score_of_the_estimate(picture, lost);
    expect_score_of_the_estimate(VImage(), face().box);
    // Regions of an enlarged copy, in place and shrunk by whole factors.
    const double k4 = 4.0;
    cv::Mat big;
    cv::resize(bgr(), big, cv::Size(), k4, k4, cv::INTER_CUBIC);
    const VImage large(big, true);
    for (const auto& [factor, region] : {std::make_pair(1, cv::Rect(400, 0, 1200, 1100)),
                                         std::make_pair(2, cv::Rect(300, 0, 1400, 1200)),
                                         std::make_pair(3, cv::Rect(201, 0, 1500, 1203)),
                                         std::make_pair(49, cv::Rect(100, 0, 1470, 1470)),
                                         std::make_pair(3, cv::Rect(0, 0, 1001, 999))}) {
        SCOPED_TRACE(factor);
        FaceBox box = face().box;
        box.centre_x = ((box.centre_x + 0.5) * k4 - 0.5 - region.x) / factor;
        box.centre_y = ((box.centre_y + 0.5) * k4 - 0.5 - region.y) / factor;
        box.width *= k4 / factor;
        box.height *= k4 / factor;
        expect_score_of_the_estimate(large, box, &region, factor);
    }
}

// --- Bad input -------------------------------------------------------------------

TEST_F(FaceMeshAstronautTest, BadInputWarnsAndGivesAnEmptyMesh)
{
    const VImage picture(bgr(), true);
    FaceBox good;
    good.centre_x = 225.0;
    good.centre_y = 125.0;
    good.width = good.height = 90.0;
    FaceBox flat = good, nan_centre = good, nan_roll = good, endless = good, huge = good;
    huge.width = huge.height = 20.0 * 512;
    flat.height = flat.width = 0.0;
    nan_centre.centre_x = std::nan("");
    nan_roll.roll = std::nan("");
    endless.width = HUGE_VAL;
    const struct {
        const char* what;
        VImage image;
        FaceBox box;
    } cases[] = {{"empty picture", VImage(), good},      {"two-layer picture", VImage(20, 20, 2), good},
                 {"zero box", picture, flat},           {"box centre not a number", picture, nan_centre},
                 {"roll not a number", picture, nan_roll}, {"endless box", picture, endless},
                 {"box twenty times the picture", picture, huge}};
    for (const auto& c : cases) {
        WarningCount warnings;
        FaceMesh mesh;
        mesh.points.assign(FaceMesh::no_points, cv::Point3f(1, 2, 3));
        EXPECT_FALSE(estimator().estimate(c.image, c.box, mesh)) << c.what;
        EXPECT_TRUE(mesh.points.empty()) << c.what;
        EXPECT_FALSE(mesh.inq_is_valid()) << c.what;
        EXPECT_GE(warnings.count_containing(""), 1) << c.what;
    }
}

// Boxes off the face or off the picture give a mesh of finite points whose
// face score says there is no face.
TEST_F(FaceMeshAstronautTest, BoxesWithoutAFaceScoreLow)
{
    const VImage picture(bgr(), true);
    const VImage grey(cv::Mat(300, 300, CV_8UC3, cv::Scalar::all(128)), true);
    const struct {
        const char* what;
        const VImage* image;
        double x, y, side;
    } cases[] = {{"uniform grey", &grey, 150.0, 150.0, 120.0},
                 {"off the picture", &picture, -400.0, 900.0, 100.0},
                 {"the astronaut's suit", &picture, 250.0, 420.0, 100.0},
                 {"a tiny box", &picture, 225.0, 125.0, 0.5}};
    for (const auto& c : cases) {
        FaceBox box;
        box.centre_x = c.x;
        box.centre_y = c.y;
        box.width = box.height = c.side;
        FaceMesh mesh;
        if (estimator().estimate(*c.image, box, mesh)) {
            EXPECT_TRUE(mesh.inq_is_valid()) << c.what;
            EXPECT_LT(mesh.face_score, 0.5) << c.what;
        } else {
            EXPECT_TRUE(mesh.points.empty()) << c.what;
        }
    }
}

// An estimator that preloads gives what the loaded one gives.
TEST_F(FaceMeshAstronautFaceTest, PreloadedEstimatorGivesTheSameMesh)
{
    FaceMeshEstimator preloaded(data_folder());
    preloaded.preload();
    FaceMesh mesh;
    ASSERT_TRUE(preloaded.estimate(VImage(bgr(), true), face().box, mesh));
    ASSERT_EQ(mesh.points.size(), upright().points.size());
    for (size_t i = 0; i < mesh.points.size(); ++i)
        EXPECT_EQ(mesh.points[i], upright().points[i]) << i;
    EXPECT_EQ(mesh.face_score, upright().face_score);
    EXPECT_TRUE(preloaded.load());
}

// The mesh is the same bits from another thread; on one thread it differs
// from the process team's at most in dnn's last bits.
TEST_F(FaceMeshAstronautFaceTest, TheSameMeshFromAnotherThreadAndNearlyOnOne)
{
    const VImage picture(bgr(), true);
    FaceMesh on_one, elsewhere;
    bool other_ok = false;
    std::thread other([&] { other_ok = estimator().estimate(picture, face().box, elsewhere); });
    other.join();
    ASSERT_TRUE(other_ok);
    expect_same_mesh(elsewhere, upright());
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const bool one = estimator().estimate(picture, face().box, on_one);
    cv::setNumThreads(threads);
    ASSERT_TRUE(one);
    ASSERT_EQ(on_one.points.size(), upright().points.size());
    double worst = 0.0;
    for (size_t i = 0; i < on_one.points.size(); ++i)
        worst = std::max(worst, double(cv::norm(on_one.points[i] - upright().points[i])));
    std::printf("the mesh on one thread: at most %.3g px from the team's\n", worst);
    EXPECT_LT(worst, 0.01);
    EXPECT_NEAR(on_one.face_score, upright().face_score, 1e-4);
}

TEST(FaceMeshEstimatorTest, MissingNetworksAreNotInstalledWithOneWarning)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const VString empty(folder.path().toStdString());
    EXPECT_FALSE(FaceMeshEstimator::s_inq_installed(empty));
    WarningCount warnings;
    FaceMeshEstimator missing(empty);
    missing.preload();
    FaceBox box;
    box.centre_x = box.centre_y = 50.0;
    box.width = box.height = 40.0;
    const VImage picture(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(90)), true);
    FaceMesh mesh;
    EXPECT_FALSE(missing.estimate(picture, box, mesh));
    EXPECT_FALSE(missing.estimate(picture, box, mesh));
    EXPECT_FALSE(missing.load());
    EXPECT_TRUE(mesh.points.empty());
    // The file layer names what it could not read at each try; the face
    // mesh is reported not installed once.
    EXPECT_EQ(warnings.count_containing("not installed"), 1);
    EXPECT_EQ(warnings.count_containing("facemesh-lips.pb"), 0);
}

}  // namespace

// Estimators dropped while their preload reads the graphs (their owner gone
// during the launch) wait for it: no thread of theirs is left afterwards,
// whether dropped at once or part way through the read.
TEST(FaceMeshEstimatorTest, AnEstimatorDroppedDuringItsPreloadLeavesNoThread)
{
    REQUIRE_FACE_MESH();
    auto task_count = [] { return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); };
    // One read on this thread, for its time; the graph objects' own threads
    // (the launch preloads) are not in play.
    const auto t0 = std::chrono::steady_clock::now();
    {
        FaceMeshEstimator loaded(data_folder());
        ASSERT_TRUE(loaded.load());
    }
    const long long reading_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    const int threads_at_start = task_count();
    for (int k = 0; k < 6; ++k) {
        {
            FaceMeshEstimator dropped(data_folder());
            dropped.preload();
            EXPECT_GT(task_count(), threads_at_start);
            std::this_thread::sleep_for(std::chrono::microseconds(k * reading_us / 5));
        }
        EXPECT_EQ(task_count(), threads_at_start) << "dropped after " << k * reading_us / 5 << " us";
    }
    std::printf("one read of the mesh's graphs %lld us here\n", reading_us);
}
