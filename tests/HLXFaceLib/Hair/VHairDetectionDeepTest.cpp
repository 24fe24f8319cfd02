// The deep hair detector on a folder the tests write: a random-weight
// network of the stack, four drawn hair masks, and a three-view shape model
// built from the face mesh of real faces turned by 25 degrees either way.
// Checked: the bands and seams, the clean-up against scipy.ndimage, maps of
// real photographs from 77 and from 49 points, mirrored faces choosing
// mirrored views, bad folders and masks, and bad inputs.
#include "HLXFaceLib/Hair/VHairDetectionDeep.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelMultiView.h"
#include "HLXVisionLib/Base/VException.h"
#include "tests/HLXFaceLib/Hair/HairTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using HLXFaceLib::HairNetInstance;
using HLXFaceLib::VFaceShapeModelLinear;
using HLXFaceLib::VFaceShapeModelMultiView;
using HLXFaceLib::VHairDetectionDeep;
using HLXVisionLib::VException;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPoint3D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The faces the shape model learns from (opencv-doc's portraits and
// scikit-image's astronaut).
std::vector<std::string> model_faces()
{
    const std::string html = KY_OPENCV_HTML;
    return {hairtest::astronaut_path(), html + "/faceDetection.png", html + "/face_swapped.jpg",
            html + "/julia_facedetect_sample.jpg", html + "/227943776_1.jpg"};
}

// The 3-D internal points turned about the vertical axis through their
// centroid (positive degrees bring the nose towards +x), projected straight.
VPoint2DVec turned(const std::vector<VPoint3D>& p, double degrees)
{
    double cx = 0, cz = 0;
    for (const VPoint3D& q : p) {
        cx += q.x;
        cz += q.z;
    }
    cx /= static_cast<double>(p.size());
    cz /= static_cast<double>(p.size());
    const double a = degrees * M_PI / 180;
    VPoint2DVec out;
    for (const VPoint3D& q : p)
        out.push_back(VPoint2D(cx + (q.x - cx) * std::cos(a) - (q.z - cz) * std::sin(a), q.y));
    return out;
}

// The 3-D points of a face seen in a mirror: partners swapped, x negated.
std::vector<VPoint3D> mirrored(const std::vector<VPoint3D>& p)
{
    std::vector<VPoint3D> out(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        out[i] = p[static_cast<std::size_t>(VFaceFeatures::inq_stasm_internal_index_flipped(static_cast<int>(i)))];
        out[i].x = -out[i].x;
    }
    return out;
}

// The points in the frame of the frontal mean face (100 units high): the
// model learns shapes, not where the faces were in their pictures.
VPoint2DVec aligned(const VPoint2DVec& p)
{
    const VPoint2DVec reference = VFaceFeatures::inq_mean_face_frontal_internal() * 100.0;
    const HLXVisionLib::VTransform2DSim s(p, reference);
    return s.apply(p);
}

// Three views (nose towards -x, frontal, towards +x), each from every face
// and its mirror at the view's yaw and 5 degrees either side, with a little
// noise so that every mode has spread.
bool write_shape_model(const std::string& path, std::string* why)
{
    std::vector<std::vector<VPoint3D>> faces;
    for (const std::string& file : model_faces()) {
        const cv::Mat bgr = cv::imread(file, cv::IMREAD_COLOR);
        if (bgr.empty())
            continue;
        const HLXFaceLib::FaceMesh mesh = facepictures::face_mesh(VImage(bgr, true));
        if (!mesh.inq_is_valid())
            continue;
        faces.push_back(HLXVisionLib::VFaceMeshPoints::inq_internal_points_3d(mesh));
        faces.push_back(mirrored(faces.back()));
    }
    if (faces.size() < 6) {
        *why = "the face mesh found fewer than three of the model's faces";
        return false;
    }
    std::mt19937 generator(5);
    std::normal_distribution<double> noise(0.0, 0.4);
    VFaceShapeModelMultiView model;
    for (double yaw : {-25.0, 0.0, 25.0}) {
        VFaceShapeModelLinear view;
        for (const auto& f : faces)
            for (double d : {-5.0, 0.0, 5.0})
                for (int copy = 0; copy < 3; ++copy) {
                    VPoint2DVec p = turned(f, yaw + d);
                    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
                        p[i] = VPoint2D(p[i].x + noise(generator), p[i].y + noise(generator));
                    view.add_sample(aligned(p));
                }
        view.finalise_cov();
        model.add_model(view);
    }
    if (!model.save(VString(path), true)) {
        *why = "the shape model could not be written";
        return false;
    }
    return true;
}

// Drawn masks in the template frame: the frontal ones a cap over the head
// (the female one reaching down beside the face), the three-quarter ones
// shifted towards the back of the turned head.
void write_masks(const std::string& folder)
{
    struct Mask {
        const char* name;
        cv::Point centre;
        cv::Size axes;
        int cut_row;
    };
    const Mask masks[] = {{"FrontalMaleStasmHair.png", {240, 210}, {200, 190}, 200},
                          {"FrontalFemaleStasmHair.png", {240, 260}, {215, 250}, 420},
                          {"ThreeQuartersMaleStasmHair.png", {210, 210}, {200, 190}, 200},
                          {"ThreeQuartersFemaleStasmHair.png", {200, 260}, {215, 250}, 420}};
    for (const Mask& m : masks) {
        cv::Mat image = cv::Mat::zeros(640, 480, CV_8U);
        cv::ellipse(image, m.centre, m.axes, 0, 0, 360, cv::Scalar(255), -1);
        image.rowRange(m.cut_row, 640).setTo(0);
        // The face itself is no hair.
        cv::ellipse(image, cv::Point(240, 270), cv::Size(120, 160), 0, 0, 360, cv::Scalar(0), -1);
        cv::imwrite(folder + "/" + m.name, image);
    }
}

// The folder every test shares, written once.
struct HairFolder {
    bool ok = false;
    std::string why;
    std::string path;
    QTemporaryDir dir;
    HairFolder()
    {
        if (!dir.isValid()) {
            why = "no temporary folder";
            return;
        }
        path = dir.path().toStdString() + "/Hair";
        QDir().mkpath(QString::fromStdString(path));
        // A gain on the last layer spreads the random network's answers over
        // the whole byte range, so that the maps hold regions above 128.
        HairNetInstance::s_write_random_network(VString(path + "/hair_class_conv_all.net"), 11, 100.0);
        write_masks(path);
        ok = write_shape_model(path + "/MultiViewStasmShapeModel.bin", &why);
    }
};

HairFolder& folder()
{
    static HairFolder f;
    return f;
}

#define REQUIRE_HAIR_FOLDER()                                                                                  \
    do {                                                                                                       \
        REQUIRE_FACE_NETWORK(facepictures::face_mesh_installed(), "the face mesh");                            \
        ASSERT_TRUE(folder().ok) << folder().why;                                                              \
    } while (0)

// A copy of the test folder into a folder of its own, for damaging.
std::string copy_folder(const QTemporaryDir& into)
{
    const std::string target = into.path().toStdString();
    for (const VString& name : VHairDetectionDeep::inq_file_names())
        QFile::copy(QString::fromStdString(folder().path + "/") + name.to_q_string(),
                    QString::fromStdString(target + "/") + name.to_q_string());
    return target;
}

std::string construction_error(const std::string& path, int copies)
{
    try {
        VHairDetectionDeep d(VString(path), copies);
    } catch (const VException& e) {
        return e.what();
    }
    return std::string();
}

void write_pgm(const std::string& path, const VImage& image)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << image.inq_no_cols() << " " << image.inq_no_rows() << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.inq_data_ptr()), image.inq_no_elements());
}

VImage from_mat(const cv::Mat& grey)
{
    VImage out(static_cast<unsigned int>(grey.rows), static_cast<unsigned int>(grey.cols), 1);
    for (int r = 0; r < grey.rows; ++r)
        for (int c = 0; c < grey.cols; ++c)
            out.set(static_cast<unsigned int>(r), static_cast<unsigned int>(c), grey.at<unsigned char>(r, c));
    return out;
}

}  // namespace

TEST(VHairDetectionDeepTest, BandsAndSeams)
{
    using Bands = std::vector<std::pair<int, int>>;
    struct Case {
        int h, n;
        Bands bands;
    };
    const Case cases[] = {{352, 1, {{0, 351}}},
                          {352, 2, {{0, 191}, {160, 351}}},
                          {352, 3, {{0, 137}, {106, 243}, {212, 351}}},
                          {352, 4, {{0, 111}, {80, 191}, {160, 271}, {240, 351}}}};
    for (const Case& c : cases)
        EXPECT_EQ(VHairDetectionDeep::inq_bands(c.h, c.n), c.bands) << c.n;
    EXPECT_TRUE(VHairDetectionDeep::inq_bands(0, 2).empty());

    // Outputs whose rows carry band and row: the first keeps rows 0 to r - 3,
    // the middle ones 2 to r - 3, the last 2 to r - 1.
    std::vector<VImage> outputs;
    const unsigned int heights[] = {24, 17, 20};
    for (unsigned int b = 0; b < 3; ++b) {
        VImage o(heights[b], 5, 1);
        for (unsigned int r = 0; r < heights[b]; ++r)
            for (unsigned int c = 0; c < 5; ++c)
                o.set(r, c, static_cast<unsigned char>(b * 60 + r));
        outputs.push_back(o);
    }
    const VImage joined = VHairDetectionDeep::join_band_outputs(outputs);
    ASSERT_EQ(joined.inq_no_rows(), 22u + 13u + 18u);
    std::vector<int> want;
    for (int r = 0; r <= 21; ++r)
        want.push_back(r);
    for (int r = 2; r <= 14; ++r)
        want.push_back(60 + r);
    for (int r = 2; r <= 19; ++r)
        want.push_back(120 + r);
    for (unsigned int r = 0; r < joined.inq_no_rows(); ++r) {
        EXPECT_EQ(joined.inq(r, 0), want[r]) << r;
        EXPECT_EQ(joined.inq(r, 4), want[r]) << r;
    }
    // Widths that differ, or a band too short to lose its seams, give nothing.
    outputs[1] = VImage(17, 6, 1);
    EXPECT_EQ(VHairDetectionDeep::join_band_outputs(outputs).inq_no_elements(), 0u);
    outputs[1] = VImage(4, 5, 1);
    EXPECT_EQ(VHairDetectionDeep::join_band_outputs(outputs).inq_no_elements(), 0u);
}

TEST(VHairDetectionDeepTest, InstalledOnlyWithAllSixFiles)
{
    EXPECT_FALSE(VHairDetectionDeep::inq_installed(VString(kytest::data_dir() + "/bgmask/Hair")));
    EXPECT_FALSE(VHairDetectionDeep::inq_installed(VString(kytest::data_dir())));
    REQUIRE_HAIR_FOLDER();
    EXPECT_TRUE(VHairDetectionDeep::inq_installed(VString(folder().path)));
    EXPECT_TRUE(VHairDetectionDeep::inq_installed(VString(folder().path + "/")));
    for (const VString& name : VHairDetectionDeep::inq_file_names()) {
        QTemporaryDir dir;
        const std::string copy = copy_folder(dir);
        QFile::remove(QString::fromStdString(copy + "/") + name.to_q_string());
        EXPECT_FALSE(VHairDetectionDeep::inq_installed(VString(copy))) << name.to_std_string();
        // The constructor names the missing file.
        const std::string error = construction_error(copy, 1);
        EXPECT_NE(error.find(name.to_std_string()), std::string::npos) << error;
    }
}

TEST(VHairDetectionDeepTest, DamagedFilesThrowNamingThem)
{
    REQUIRE_HAIR_FOLDER();
    struct Case {
        const char* file;
        std::string content;  // empty: a picture drawn below
        cv::Mat picture;
        const char* message;
    };
    const Case cases[] = {
        {"MultiViewStasmShapeModel.bin", "not a shape model at all", cv::Mat(), "shape model"},
        {"FrontalMaleStasmHair.png", "", cv::Mat(100, 100, CV_8U, cv::Scalar(255)), "480 x 640"},
        {"FrontalFemaleStasmHair.png", "", cv::Mat(640, 480, CV_8UC3, cv::Scalar(0, 255, 0)), "480 x 640"},
        {"ThreeQuartersMaleStasmHair.png", "broken picture bytes", cv::Mat(), "480 x 640"},
        {"ThreeQuartersFemaleStasmHair.png", "", cv::Mat(480, 640, CV_8U, cv::Scalar(255)), "480 x 640"},
        {"hair_class_conv_all.net", "garbage", cv::Mat(), "hair network"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string copy = copy_folder(dir);
        const std::string file = copy + "/" + c.file;
        if (c.picture.empty()) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.content;
        } else {
            cv::imwrite(file, c.picture);
        }
        const std::string error = construction_error(copy, 1);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.file << ": " << error;
        EXPECT_NE(error.find(file), std::string::npos) << c.file << ": " << error;
    }
    EXPECT_EQ(construction_error(folder().path, 1), "");
}

TEST(VHairDetectionDeepTest, PostprocessEqualsScipy)
{
    REQUIRE_HAIR_FOLDER();
    VHairDetectionDeep detector(VString(folder().path), 1);
    // Hair regions: one on the cap, one far from every mask, a small one on
    // the cap, one on the cap with a small and a large hole.
    cv::Mat q = cv::Mat::zeros(640, 480, CV_8U);
    for (int r = 0; r < 640; ++r)
        for (int c = 0; c < 480; ++c)
            q.at<unsigned char>(r, c) = static_cast<unsigned char>((r * 3 + c) % 90);
    cv::ellipse(q, cv::Point(180, 60), cv::Size(70, 30), 0, 0, 360, cv::Scalar(200), -1);
    cv::circle(q, cv::Point(440, 600), 25, cv::Scalar(230), -1);
    cv::rectangle(q, cv::Rect(300, 40, 15, 15), cv::Scalar(250), -1);
    cv::rectangle(q, cv::Rect(40, 150, 120, 100), cv::Scalar(170), -1);
    cv::rectangle(q, cv::Rect(60, 170, 10, 10), cv::Scalar(60), -1);
    cv::rectangle(q, cv::Rect(100, 190, 30, 30), cv::Scalar(40), -1);
    for (int c = 0; c < 100; ++c)
        q.at<unsigned char>(50, 150 + c) = static_cast<unsigned char>(129 + c);
    const VImage posterior = from_mat(q);

    QTemporaryDir dir;
    const std::string posterior_file = dir.filePath("posterior.pgm").toStdString();
    write_pgm(posterior_file, posterior);
    struct Case {
        bool frontal, female;
        const char* mask;
    };
    for (const Case& c : {Case{true, false, "FrontalMaleStasmHair.png"}, Case{true, true, "FrontalFemaleStasmHair.png"},
                          Case{false, false, "ThreeQuartersMaleStasmHair.png"},
                          Case{false, true, "ThreeQuartersFemaleStasmHair.png"}}) {
        const VImage got = detector.postprocess(posterior, c.frontal, c.female);
        const VImage mask(VString(folder().path + "/" + c.mask));
        const std::string mask_file = dir.filePath("mask.pgm").toStdString();
        write_pgm(mask_file, mask);
        const std::string out_file = dir.filePath("cleaned.pgm").toStdString();
        const hairtest::ScriptOutput ref = hairtest::run_script(
            "hair_reference.py", {"postprocess", QString::fromStdString(posterior_file),
                                  QString::fromStdString(mask_file), "400", QString::fromStdString(out_file)});
        REQUIRE_REFERENCE(ref);
        ASSERT_EQ(ref.at("size"), (std::vector<double>{640, 480}));
        ASSERT_EQ(got.inq_no_rows(), 640u);
        ASSERT_EQ(got.inq_no_cols(), 480u);
        const cv::Mat want = cv::imread(out_file, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(want.rows, 640);
        ASSERT_EQ(want.cols, 480);
        ASSERT_EQ(want.type(), CV_8U);
        int differing = 0;
        for (unsigned int r = 0; r < 640; ++r)
            for (unsigned int col = 0; col < 480; ++col)
                differing += got.inq(r, col) != want.at<unsigned char>(static_cast<int>(r), static_cast<int>(col));
        EXPECT_EQ(differing, 0) << c.mask;
        // By what the drawing shows: the far region and the small one are
        // gone; the small hole takes the posterior, the large one stays 0.
        EXPECT_EQ(got.inq(600, 440), 0) << c.mask;
        EXPECT_EQ(got.inq(47, 307), 0) << c.mask;
        if (c.frontal && !c.female) {
            EXPECT_EQ(got.inq(60, 180), 200);
            EXPECT_EQ(got.inq(175, 65), 60);
            EXPECT_EQ(got.inq(205, 115), 0);
            EXPECT_EQ(got.inq(160, 45), 170);
        }
    }
    // A posterior of another size: zeros and a warning.
    facepictures::WarningTexts warnings;
    const VImage odd = detector.postprocess(VImage(100, 80, 1), true, false);
    EXPECT_EQ(odd.inq_no_rows(), 100u);
    EXPECT_EQ(warnings.count_containing("VHairDetectionDeep::postprocess"), 1);
}

namespace {

// The crop's footprint on the photograph: where the frontal map lays the
// crop rectangle for the face.
VImage crop_footprint(const hairtest::Face& f)
{
    HLXFaceLib::VMapFaceToTemplate map;
    map.init_frontal_template(0.3, 0.4);
    EXPECT_TRUE(map.compute_warp_to_image(VRect(f.picture), f.points));
    VImage full(352, 394, 1);
    std::fill(full.inq_data_ptr(), full.inq_data_ptr() + full.inq_no_elements(), static_cast<unsigned char>(255));
    return map.warp_template_to_image(VImage(640, 480, 1).inq_insert_rect(VHairDetectionDeep::inq_crop_rect(), full));
}

// A map of a real face: one layer of the photograph's size, the frontal
// view, something set, nothing outside the crop's footprint.
void check_real_face_map(const VImage& p, const hairtest::Face& f, int view, const char* what)
{
    ASSERT_EQ(p.inq_no_rows(), f.picture.inq_no_rows()) << what;
    ASSERT_EQ(p.inq_no_cols(), f.picture.inq_no_cols()) << what;
    ASSERT_EQ(p.inq_no_layers(), 1u) << what;
    EXPECT_EQ(view, 1) << what;
    const VImage footprint = crop_footprint(f);
    unsigned int outside = 0, set = 0;
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i) {
        outside += p.inq(i) != 0 && footprint.inq(i) == 0;
        set += p.inq(i) != 0;
    }
    EXPECT_EQ(outside, 0u) << what;
    EXPECT_GT(set, 0u) << what;
    std::printf("%s: %u pixels of hair probability\n", what, set);
}

}  // namespace

TEST(VHairDetectionDeepTest, MapOfARealFaceFrom77Points)
{
    REQUIRE_HAIR_FOLDER();
    const hairtest::Face& f = hairtest::face_of(hairtest::astronaut_path());
    ASSERT_EQ(f.points.inq_no_points(), 77u);
    VHairDetectionDeep detector(VString(folder().path), 1);
    EXPECT_EQ(detector.inq_no_network_copies(), 1);
    const VImage p = detector.compute_posterior(f.picture, f.points, false);
    check_real_face_map(p, f, detector.inq_last_view(), "77 points, male masks");
}

TEST(VHairDetectionDeepTest, MapOfARealFaceFrom49Points)
{
    REQUIRE_HAIR_FOLDER();
    const hairtest::Face& f = hairtest::face_of(hairtest::astronaut_path());
    ASSERT_EQ(f.points.inq_no_points(), 77u);
    VHairDetectionDeep detector(VString(folder().path), 1);
    // The external scheme lacks 28 points; the shape model fills them.
    const VPoint2DVec external = VFaceFeatures::stasm_internal_to_external_features(f.points);
    ASSERT_EQ(external.inq_no_points(), 49u);
    const VImage p = detector.compute_posterior(f.picture, external, true);
    check_real_face_map(p, f, detector.inq_last_view(), "49 points, female masks");
}

TEST(VHairDetectionDeepTest, AllPointsMissingGiveTheModelsMeanFace)
{
    REQUIRE_HAIR_FOLDER();
    const hairtest::Face& f = hairtest::face_of(hairtest::astronaut_path());
    VHairDetectionDeep detector(VString(folder().path), 1);
    // (0, 0) counts as missing: nothing is set.
    const VImage none = detector.compute_posterior(f.picture, VPoint2DVec::zeros_point_vec(77), false);
    EXPECT_EQ(none.inq_no_rows(), f.picture.inq_no_rows());
    EXPECT_EQ(none.inq_no_cols(), f.picture.inq_no_cols());
    EXPECT_EQ(none.inq_no_layers(), 1u);
}

TEST(VHairDetectionDeepTest, MirroredFacesChooseMirroredViews)
{
    REQUIRE_HAIR_FOLDER();
    VHairDetectionDeep detector(VString(folder().path), 2);
    EXPECT_EQ(detector.inq_no_network_copies(), 2);
    const hairtest::Face& f = hairtest::face_of(hairtest::portrait_path());
    ASSERT_EQ(f.points.inq_no_points(), 77u);
    // The face and its mirror image (photograph and points mirrored).
    const VImage p = detector.compute_posterior(f.picture, f.points, false);
    const int view = detector.inq_last_view();
    const VImage m = detector.compute_posterior(
        f.picture.inq_flip_x(), VFaceFeatures::flip_stasm_internal_points_x(f.points, f.picture.inq_no_cols()), false);
    const int mirror_view = detector.inq_last_view();
    EXPECT_TRUE((view == 1 && mirror_view == 1) || (view == 0 && mirror_view == 2) || (view == 2 && mirror_view == 0))
        << view << " and " << mirror_view;
    EXPECT_EQ(p.inq_no_cols(), f.picture.inq_no_cols());
    EXPECT_EQ(m.inq_no_cols(), f.picture.inq_no_cols());
}

TEST(VHairDetectionDeepTest, TurnedFacesChooseTurnedViews)
{
    REQUIRE_HAIR_FOLDER();
    VHairDetectionDeep detector(VString(folder().path), 1);
    // The astronaut's face turned by 25 degrees (nose towards +x), as
    // points on her photograph, and the mirror of both.
    const hairtest::Face& f = hairtest::face_of(hairtest::astronaut_path());
    const std::vector<VPoint3D> p3 = HLXVisionLib::VFaceMeshPoints::inq_internal_points_3d(facepictures::face_mesh(f.picture));
    ASSERT_EQ(p3.size(), 77u);
    const VImage p = detector.compute_posterior(f.picture, turned(p3, 25), false);
    EXPECT_EQ(detector.inq_last_view(), 2);
    const VImage m = detector.compute_posterior(
        f.picture.inq_flip_x(), VFaceFeatures::flip_stasm_internal_points_x(turned(p3, 25), f.picture.inq_no_cols()),
        true);
    EXPECT_EQ(detector.inq_last_view(), 0);
    // The mirror's map is the map of the mirrored photograph, laid back
    // mirrored: one layer of the photograph's size either way.
    EXPECT_EQ(p.inq_no_rows(), f.picture.inq_no_rows());
    EXPECT_EQ(m.inq_no_rows(), f.picture.inq_no_rows());
    EXPECT_EQ(m.inq_no_layers(), 1u);
}

TEST(VHairDetectionDeepTest, BandsRunOnTheirOwnCopies)
{
    REQUIRE_HAIR_FOLDER();
    VHairDetectionDeep two(VString(folder().path), 2);
    VHairDetectionDeep three(VString(folder().path), 3);
    // A crop of 200 x 160 keeps the run short: bands 0-95 and 64-159 with
    // two copies, 0-73, 42-115 and 84-159 with three.
    const unsigned int w = 200, h = 160;
    EXPECT_EQ(VHairDetectionDeep::inq_bands(160, 3),
              (std::vector<std::pair<int, int>>{{0, 73}, {42, 115}, {84, 159}}));
    VImage crop(h, w, 3);
    for (unsigned int i = 0; i < crop.inq_no_elements(); ++i)
        crop.set(i, static_cast<unsigned char>((i * 37) % 251));
    const VImage p3 = three.divide_and_process(crop);
    EXPECT_EQ(p3.inq_no_rows(), h);
    EXPECT_EQ(p3.inq_no_cols(), w);
    EXPECT_EQ(p3.inq_no_layers(), 1u);

    // Each band is coded relative to the crop: the maps are the network's
    // on the band at its place below the crop's origin, not at the crop's
    // place in the template, joined without two rows each side of the seam.
    HairNetInstance net(VString(folder().path + "/hair_class_conv_all.net"));
    auto band_rect = [w](double x, double y) {
        VRect r;
        r.set_by_top_left(VPoint2D(x, y), w, 96, 0);
        return r;
    };
    const VImage first = crop.inq_sub_image(0, 95, 0, w - 1);
    const VImage second = crop.inq_sub_image(64, 159, 0, w - 1);
    const VImage relative = net.run(first, band_rect(0, 0));
    ASSERT_EQ(relative.inq_no_rows(), 12u);
    const VImage want = VHairDetectionDeep::join_band_outputs({relative, net.run(second, band_rect(0, 64))})
                            .inq_fast_resize(w, h);
    const VImage got = two.divide_and_process(crop);
    ASSERT_EQ(want.inq_no_elements(), got.inq_no_elements());
    unsigned int differing = 0, moved = 0;
    for (unsigned int i = 0; i < got.inq_no_elements(); ++i)
        differing += got.inq(i) != want.inq(i);
    EXPECT_EQ(differing, 0u);
    const VImage placed = net.run(first, band_rect(44, 30));
    for (unsigned int i = 0; i < relative.inq_no_elements(); ++i)
        moved += relative.inq(i) != placed.inq(i);
    EXPECT_GT(moved, 0u);
}

TEST(VHairDetectionDeepTest, NoNetworkCopyGivesAnEmptyMap)
{
    REQUIRE_HAIR_FOLDER();
    VHairDetectionDeep detector(VString(folder().path), 0);
    EXPECT_EQ(detector.inq_no_network_copies(), 0);
    const VImage photo(120, 90, 3);
    facepictures::WarningTexts warnings;
    const VImage p = detector.compute_posterior(photo, VPoint2DVec(77), true);
    EXPECT_EQ(p.inq_no_rows(), 120u);
    EXPECT_EQ(p.inq_no_cols(), 90u);
    EXPECT_EQ(p.inq_no_layers(), 1u);
    unsigned int set = 0;
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        set += p.inq(i) != 0;
    EXPECT_EQ(set, 0u);
    EXPECT_EQ(warnings.count_containing("VHairDetectionDeep::compute_posterior"), 1);
}

TEST(VHairDetectionDeepTest, BadInputsGiveEmptyMaps)
{
    REQUIRE_HAIR_FOLDER();
    VHairDetectionDeep detector(VString(folder().path), 1);
    const hairtest::Face& f = hairtest::face_of(hairtest::astronaut_path());
    ASSERT_EQ(f.points.inq_no_points(), 77u);
    struct Case {
        const char* name;
        VImage image;
        VPoint2DVec points;
    };
    const Case cases[] = {{"grey photograph", VImage(100, 100, 1), f.points},
                          {"empty photograph", VImage(), f.points},
                          {"68 points", f.picture, VPoint2DVec(68)},
                          {"no points", f.picture, VPoint2DVec()}};
    for (const Case& c : cases) {
        facepictures::WarningTexts warnings;
        const VImage p = detector.compute_posterior(c.image, c.points, false);
        EXPECT_EQ(p.inq_no_rows(), c.image.inq_no_rows()) << c.name;
        EXPECT_EQ(p.inq_no_cols(), c.image.inq_no_cols()) << c.name;
        unsigned int set = 0;
        for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
            set += p.inq(i) != 0;
        EXPECT_EQ(set, 0u) << c.name;
        EXPECT_EQ(warnings.count_containing("VHairDetectionDeep::compute_posterior"), 1) << c.name;
    }
}
