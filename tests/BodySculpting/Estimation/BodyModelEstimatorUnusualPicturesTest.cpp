// The body fit on photographs a user could open that the fit was not made
// for, run as the program runs it: the picture written to a file (PNG or
// TIFF, grey, 16-bit or with alpha where the case says so), the project
// opened on it, a person added for a face rectangle in the photograph,
// preprocess and find_body on the vision image, the fitted person installed
// and its outline curves fitted to the photograph, the warped persons made,
// the skin maps made and the photograph rendered at full resolution as the
// export renders it, unedited and with an arm widened.
//
// What every case must show: the project opens the picture at its size; the
// fit either refuses with an exception that says what is wrong (the markup
// catches it, warns and keeps the person it had) or returns a person whose
// joints, face rectangle and full body polygon are finite numbers and lie
// near the picture, and whose renders are made at the photograph's size
// (points within half the picture's longer side of it, or a body
// height of eight face lengths where that is more; a fit on flat or noisy
// pictures may place limbs anywhere inside that). Pictures narrower or
// lower than 300 pixels are refused when opened, as too small. The
// pictures with a person in them are judged by the joints marked by eye
// on messi5.jpg and basketball1.png (data/pose_pictures/marks.json): cut by
// every edge, very small in a big frame, turned a quarter and a half turn
// with the face rectangle turned with it, mirrored, stored turned in a JPEG
// whose EXIF orientation turns it upright.
//
// The sample pictures come from opencv-doc, the networks from the build;
// without them the tests skip, saying so (under CI=true they fail).
#include "BodySculpting/Estimation/BodyModelEstimator.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Project/ImageLoader.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"
#include "tests/BodySculpting/Estimation/PosePicturesSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

bool finite(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A face rectangle in photograph pixels from its forehead (top edge's
// centre) and chin (bottom edge's centre), as wide as it is high.
VRect face_between(const VPoint2D& forehead, const VPoint2D& chin)
{
    VRect r;
    r.set_by_top_bottom_centers(forehead, chin, forehead.inq_dist(chin));
    return r;
}

// What one run of the chain gave.
struct Outcome
{
    bool opened = false;
    unsigned status = 1;
    int width = 0, height = 0;
    bool refused = false;
    std::string why;
    std::vector<VPoint2D> joints;
    std::vector<VPoint2D> polygon;
    VRect face;
    // The full-resolution renders, unedited and with the first arm widened:
    // made, and the photograph's size.
    bool rendered = false, rendered_widened = false;
    int render_width = 0, render_height = 0;
};

// The skin maps and the body render as the export runs them: unedited, then
// with the first arm's curves pushed 1.6 times further from their middle.
void render(BodyModelProject* project, Outcome* out)
{
    project->initialise_skin_maps(false);
    warptest::WarpDefaultsGuard guard;
    ImageManipulator manipulator(project);
    ImageWarper* warper = manipulator.inq_image_warper();
    ASSERT_NE(warper, nullptr);
    warper->initialise(false);
    const std::unique_ptr<ZGeneralPixelMap> plain(manipulator.render_full_resolution_image());
    out->rendered = plain != nullptr;
    if (plain) {
        out->render_width = plain->inq_width();
        out->render_height = plain->inq_height();
    }
    BodyCurveSet* arm = project->inq_warped_body_model(0)->inq_curve_set(1);
    ASSERT_NE(arm, nullptr);
    HLXVisionLib::VPoint2DVec p = arm->inq_bezier_curve_points();
    ASSERT_GT(p.inq_no_points(), 0u);
    VPoint2D mean(0, 0);
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        mean += p[i];
    mean /= p.inq_no_points();
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        p[i] = VPoint2D(mean.x + 1.6 * (p[i].x - mean.x), p[i].y);
    if (!arm->set_bezier_curve_points(p))
        return;
    arm->update_curves_from_splines();
    arm->inq_curve_positioner()->update_curve_set();
    warper->set_curves_dirty();
    const std::unique_ptr<ZGeneralPixelMap> widened(manipulator.render_full_resolution_image());
    out->rendered_widened = widened != nullptr && widened->inq_width() == out->width &&
                            widened->inq_height() == out->height;
}

// One estimator for the suite, made on the build's data folder.
BodyModelEstimator& shared_estimator()
{
    static const std::unique_ptr<BodyModelEstimator> estimator = [] {
        bodyfit::BuiltDataFolder data;
        return std::make_unique<BodyModelEstimator>(VString(kytest::data_dir()), VString("pe.zsd"), true, 8, 48.0);
    }();
    return *estimator;
}

// The chain of the program on one picture file, the face rectangle given
// in photograph pixels, up to the body render.
Outcome run_chain(const std::string& path, const VRect& face_in_photograph)
{
    Outcome out;
    bodyfit::BuiltDataFolder data;
    BodyModelProject project{VString(path)};
    out.status = project.inq_image_status();
    out.opened = out.status == 0;
    if (!out.opened)
        return out;
    ImageData* image_data = project.inq_image_data();
    out.width = image_data->inq_original_image_width();
    out.height = image_data->inq_original_image_height();
    HLXFaceLib::VFaceResult face_result;
    face_result.rect = face_in_photograph;
    if (!project.add_new_body(face_result)) {
        out.refused = true;
        out.why = "the project takes no person for this face";
        return out;
    }

    BodyModelEstimator& estimator = shared_estimator();
    const VImage vision = image_data->inq_image_for_vision();
    const int factor = std::max(1, image_data->inq_scale_factor_vision_to_original());
    VRect face = face_in_photograph;
    face.center.x /= factor;
    face.center.y /= factor;
    face.width /= factor;
    face.height /= factor;
    std::shared_ptr<BodyModel> model;
    try {
        estimator.preprocess(vision, face, factor);
        model = estimator.find_body(true, false);
    } catch (const std::exception& e) {
        out.refused = true;
        out.why = e.what();
        return out;
    }
    if (!model) {
        out.refused = true;
        out.why = "no body";
        return out;
    }
    // As the markup installs it: the current person's face kept.
    BodyModel fitted(*model);
    BodyModel* current = project.inq_body_model(0);
    EXPECT_TRUE(current);
    if (!current)
        return out;
    fitted.inq_face()->set_face(current->inq_face());
    fitted.inq_skeleton()->set_vertex_positions_from_face(*fitted.inq_face());
    EXPECT_TRUE(project.initialize_body_model(&fitted));
    try {
        estimator.fit_curves_to_photograph(&project);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the curve fit threw: " << e.what();
    }
    project.initialise_warped_body_models(true);
    const BodyModel* person = project.inq_body_model(0);
    const Skeleton* s = person->inq_skeleton();
    for (unsigned j = 0; j < s->inq_no_vertices(); ++j)
        out.joints.push_back(s->inq_vertex_position(int(j)));
    const HLXVisionLib::VContour body = person->inq_full_body_polygon();
    for (unsigned i = 0; i < body.inq_no_points(); ++i)
        out.polygon.push_back(body.inq_point(i));
    out.face = person->inq_face()->inq_face_rect();
    render(&project, &out);
    return out;
}

// Every point finite and near the picture: within half its longer side of
// it, or within a body height (eight face lengths) where that is more, as
// for a person whom an edge cuts.
void expect_near_the_picture(const Outcome& o, const std::string& what)
{
    ASSERT_TRUE(o.opened) << what;
    if (o.refused) {
        std::printf("%s: the fit refused: %s\n", what.c_str(), o.why.c_str());
        EXPECT_FALSE(o.why.empty()) << what;
        return;
    }
    ASSERT_FALSE(o.joints.empty()) << what;
    const double margin = std::max(0.5 * std::max(o.width, o.height), 8.0 * o.face.height);
    auto near = [&](const VPoint2D& p) {
        return finite(p) && p.x >= -margin && p.x <= o.width + margin && p.y >= -margin && p.y <= o.height + margin;
    };
    for (size_t j = 0; j < o.joints.size(); ++j)
        EXPECT_TRUE(near(o.joints[j])) << what << ": joint " << j << " at " << o.joints[j].x << ", " << o.joints[j].y
                                       << " in a " << o.width << " x " << o.height << " picture";
    size_t far = 0;
    std::string where;
    for (const VPoint2D& p : o.polygon)
        if (!near(p) && ++far <= 4)
            where += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    EXPECT_EQ(far, 0u) << what << ": body polygon points off the picture or not finite, of " << o.polygon.size()
                       << ":" << where;
    EXPECT_TRUE(finite(o.face.center) && std::isfinite(o.face.width) && std::isfinite(o.face.height)) << what;
    EXPECT_TRUE(o.rendered) << what;
    EXPECT_EQ(o.render_width, o.width) << what;
    EXPECT_EQ(o.render_height, o.height) << what;
    EXPECT_TRUE(o.rendered_widened) << what;
}

class UnusualPictures : public ::testing::Test
{
protected:
    void SetUp() override { REQUIRE_POSE_NETWORKS(); }

    std::string write(const std::string& name, const cv::Mat& picture)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(cv::imwrite(path, picture)) << path;
        return path;
    }

    kytest::ScratchDir dir;
};

// A face in the picture's upper middle, a fifth of its shorter side high.
VRect default_face(int w, int h)
{
    const double side = 0.2 * std::min(w, h);
    return VRect(VPoint2D(0.5 * w, 0.25 * h, true), side, side, 0);
}

// Pictures under 300 pixels a side are refused as too small before any
// fit; the program names the least size.
TEST_F(UnusualPictures, TooSmallPicturesAreRefusedWhenOpened)
{
    const struct
    {
        const char* name;
        int rows, cols;
    } cases[] = {{"one_pixel.png", 1, 1},  {"two_pixels.png", 2, 2}, {"three_wide.png", 1000, 3},
                 {"three_high.png", 3, 1000}, {"very_wide.png", 40, 20000}, {"just_under.png", 299, 400}};
    for (const auto& c : cases) {
        const Outcome o = run_chain(write(c.name, cv::Mat(c.rows, c.cols, CV_8UC3, cv::Scalar(40, 90, 200))),
                                    default_face(c.cols, c.rows));
        EXPECT_FALSE(o.opened) << c.name;
        EXPECT_EQ(o.status, unsigned(ImageLoader::status_too_small)) << c.name;
    }
}

TEST_F(UnusualPictures, DegenerateSizesAndContents)
{
    cv::RNG rng(7);
    cv::Mat noise(480, 640, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    const struct
    {
        const char* name;
        cv::Mat picture;
    } cases[] = {
        {"least.png", cv::Mat(300, 300, CV_8UC3, cv::Scalar(40, 90, 200))},
        {"panorama.png", cv::Mat(300, 12000, CV_8UC3, cv::Scalar(20, 200, 20))},
        {"tower.png", cv::Mat(12000, 300, CV_8UC3, cv::Scalar(20, 200, 20))},
        {"black.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0))},
        {"white.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar(255, 255, 255))},
        {"flat.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar(15, 167, 243))},
        {"noise.png", noise},
    };
    for (const auto& c : cases) {
        const Outcome o = run_chain(write(c.name, c.picture), default_face(c.picture.cols, c.picture.rows));
        EXPECT_EQ(o.width, c.picture.cols) << c.name;
        EXPECT_EQ(o.height, c.picture.rows) << c.name;
        expect_near_the_picture(o, c.name);
    }
}

// Files of kinds the readers do not take (a tiled, a 1-bit and a
// grey-and-alpha TIFF, a 1-bit PNG) are refused as unreadable, never as too
// small; a palette PNG, a plain TIFF and a CMYK JPEG (its samples taken
// without colour conversion) open at their size. Written by Pillow and
// libtiff's tiffcp at test time.
TEST_F(UnusualPictures, FilesTheReadersRefuseAreNamedUnreadable)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy for Pillow");
    const std::string folder = dir.path();
    const QString script = QString::fromStdString(
        "import sys\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "im = Image.new('RGB', (640, 480), (200, 120, 90))\n"
        "im.convert('CMYK').save(d + '/cmyk.jpg')\n"
        "im.convert('1').save(d + '/bilevel.png')\n"
        "im.convert('1').save(d + '/bilevel.tif')\n"
        "im.convert('LA').save(d + '/grey_alpha.tif')\n"
        "im.save(d + '/plain.tif')\n"
        "im.convert('P').save(d + '/palette.png')\n");
    const visiontest::ProcessResult made =
        visiontest::run_process(python, {"-c", script, QString::fromStdString(folder)});
    KYTEST_REQUIRE(made.code == 0, "Pillow could not write the files: " << made.err);
    const QString tiffcp = visiontest::find_tool("tiffcp");
    KYTEST_REQUIRE(!tiffcp.isEmpty(), "no tiffcp (libtiff-tools) for the tiled TIFF");
    const QStringList tiling{"-t", "-w", "64", "-l", "64", QString::fromStdString(folder + "/plain.tif"),
                             QString::fromStdString(folder + "/tiled.tif")};
    ASSERT_EQ(visiontest::run_process(tiffcp, tiling).code, 0);
    for (const char* name : {"bilevel.png", "bilevel.tif", "grey_alpha.tif", "tiled.tif"}) {
        const Outcome o = run_chain(folder + "/" + name, default_face(640, 480));
        EXPECT_FALSE(o.opened) << name;
        EXPECT_EQ(o.status, unsigned(ImageLoader::status_read_failed)) << name;
    }
    for (const char* name : {"palette.png", "plain.tif", "cmyk.jpg"}) {
        const Outcome o = run_chain(folder + "/" + name, default_face(640, 480));
        EXPECT_TRUE(o.opened) << name << ": status " << o.status;
        EXPECT_EQ(o.width, 640) << name;
        EXPECT_EQ(o.height, 480) << name;
    }
}

// Files cut short (a download that stopped half-way), empty, misnamed or
// not pictures at all. A JPEG, PNG or TIFF cut in half, an empty file and a
// text file named .jpg are refused as unreadable or unsupported (a
// truncated file is an error, never a picture half filled with grey); a
// JPEG named .png opens by its signature.
TEST_F(UnusualPictures, TruncatedEmptyAndMisnamedFiles)
{
    cv::RNG rng(9);
    cv::Mat picture(480, 640, CV_8UC3);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(picture, picture, cv::Size(9, 9), 3.0);
    auto bytes_of = [&](const char* ext) {
        std::vector<uchar> b;
        EXPECT_TRUE(cv::imencode(ext, picture, b)) << ext;
        return b;
    };
    auto put = [&](const std::string& name, const std::vector<uchar>& b, size_t n) {
        const std::string path = dir.file(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f) << path;
        if (f) {
            if (n > 0)
                std::fwrite(b.data(), 1, std::min(n, b.size()), f);
            std::fclose(f);
        }
        return path;
    };
    const std::vector<uchar> jpg = bytes_of(".jpg"), png = bytes_of(".png"), tif = bytes_of(".tif");
    const std::string text = "this is not a photograph\n";
    const std::vector<uchar> words(text.begin(), text.end());
    const struct
    {
        const char* name;
        std::string path;
        bool opens;
    } cases[] = {
        {"half a JPEG", put("half.jpg", jpg, jpg.size() / 2), false},
        {"a JPEG named .png", put("jpeg.png", jpg, jpg.size()), true},
        {"half a PNG", put("half.png", png, png.size() / 2), false},
        {"half a TIFF", put("half.tif", tif, tif.size() / 2), false},
        {"an empty .jpg", put("empty.jpg", jpg, 0), false},
        {"a text file named .jpg", put("text.jpg", words, words.size()), false},
    };
    for (const auto& c : cases) {
        const Outcome o = run_chain(c.path, default_face(640, 480));
        if (c.opens) {
            EXPECT_TRUE(o.opened) << c.name << ": status " << o.status;
            EXPECT_EQ(o.width, 640) << c.name;
            EXPECT_EQ(o.height, 480) << c.name;
        } else {
            EXPECT_FALSE(o.opened) << c.name;
            EXPECT_TRUE(o.status == unsigned(ImageLoader::status_read_failed) ||
                        o.status == unsigned(ImageLoader::status_unsupported))
                << c.name << ": status " << o.status;
        }
    }
}

// A face rectangle of no size, one not finite and one far off the picture
// are refused with a reason, never fitted.
TEST_F(UnusualPictures, FaceRectanglesThatCannotBeFitted)
{
    const std::string path = write("grey.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)));
    const struct
    {
        const char* name;
        VRect face;
    } cases[] = {
        {"empty", VRect(VPoint2D(320, 100, true), 0, 0, 0)},
        {"not finite", VRect(VPoint2D(std::nan(""), 100, true), 60, 60, 0)},
        {"far off", VRect(VPoint2D(1e6, -1e6, true), 60, 60, 0)},
    };
    for (const auto& c : cases) {
        const Outcome o = run_chain(path, c.face);
        ASSERT_TRUE(o.opened) << c.name;
        EXPECT_TRUE(o.refused) << c.name;
        EXPECT_FALSE(o.why.empty()) << c.name;
    }
}

// Faces at the picture's corners and one larger than the picture are fitted
// or refused with a reason.
TEST_F(UnusualPictures, FacesAtTheCorners)
{
    cv::RNG rng(3);
    cv::Mat noise(480, 640, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    const std::string noise_path = write("noise.png", noise);
    const struct
    {
        const char* name;
        VRect face;
    } faces[] = {
        {"top-left corner", VRect(VPoint2D(5, 5, true), 40, 40, 0)},
        {"bottom-right corner", VRect(VPoint2D(635, 475, true), 40, 40, 0)},
        {"half off the top", VRect(VPoint2D(320, 0, true), 60, 60, 0)},
        {"larger than the picture", VRect(VPoint2D(320, 240, true), 2000, 2000, 0)},
        {"upside down at the bottom", VRect(VPoint2D(320, 470, true), 50, 50, 3.14159265358979)},
    };
    for (const auto& c : faces) {
        const Outcome o = run_chain(noise_path, c.face);
        expect_near_the_picture(o, c.name);
    }
}

// The head search from a click (the face stage's, on the vision image,
// whose longer side is at most 1131 pixels, doubled) at a corner, the
// middle and off the picture of flat, noise and long pictures returns an
// empty rectangle or a finite one.
TEST_F(UnusualPictures, HeadClicksAnywhere)
{
    cv::RNG rng(3);
    cv::Mat noise(480, 640, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    bodyfit::BuiltDataFolder data;
    BodyModelEstimator& estimator = shared_estimator();
    const struct
    {
        const char* name;
        cv::Mat picture;
    } pictures[] = {{"flat", cv::Mat(480, 640, CV_8UC3, cv::Scalar(15, 167, 243))},
                    {"noise", noise},
                    {"panorama", cv::Mat(300, 1130, CV_8UC3, cv::Scalar(20, 200, 20))}};
    for (const auto& p : pictures) {
        const VImage search = VImage(p.picture, true).inq_resize(2.0);
        const double w = search.inq_no_cols(), h = search.inq_no_rows();
        for (const VPoint2D& click :
             {VPoint2D(w - 1, h - 1, true), VPoint2D(w / 2, h / 2, true), VPoint2D(-50, h / 2, true)}) {
            const HLXFaceLib::VFaceResult head = estimator.find_head_from_click(search, click);
            if (head.rect.inq_is_empty())
                continue;
            EXPECT_TRUE(finite(head.rect.center) && std::isfinite(head.rect.width) && std::isfinite(head.rect.height))
                << p.name << " at " << click.x << ", " << click.y;
            std::printf("%s: a head at %.0f, %.0f (%.0f x %.0f) for the click at %.0f, %.0f\n", p.name,
                        head.rect.center.x, head.rect.center.y, head.rect.width, head.rect.height, click.x, click.y);
        }
    }
}

// Grey, 16-bit and alpha pictures open at their size and fit as colour ones.
TEST_F(UnusualPictures, GreySixteenBitAndAlphaFiles)
{
    const QJsonObject marks = posepictures::marks_of("messi5.jpg");
    KYTEST_REQUIRE(posepictures::picture_installed(marks), "messi5.jpg (opencv-doc) is not installed");
    const cv::Mat messi = cv::imread(posepictures::picture_path(marks), cv::IMREAD_COLOR);
    ASSERT_FALSE(messi.empty());
    const QJsonObject person = marks.value("persons").toArray().at(0).toObject();
    const QJsonObject joints = person.value("joints").toObject();
    const VRect face = face_between(posepictures::point_of(joints.value("forehead")),
                                    posepictures::point_of(joints.value("chin")));
    cv::Mat grey, grey16, colour16, alpha;
    cv::cvtColor(messi, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(grey16, CV_16U, 257.0);
    messi.convertTo(colour16, CV_16U, 257.0);
    cv::cvtColor(messi, alpha, cv::COLOR_BGR2BGRA);
    // The alpha a gradient, transparent on the left.
    for (int y = 0; y < alpha.rows; ++y)
        for (int x = 0; x < alpha.cols; ++x)
            alpha.at<cv::Vec4b>(y, x)[3] = cv::saturate_cast<uchar>(255.0 * x / (alpha.cols - 1));
    const struct
    {
        const char* name;
        cv::Mat picture;
    } cases[] = {
        {"grey.png", grey},   {"grey16.png", grey16}, {"colour16.tif", colour16},
        {"alpha.png", alpha}, {"grey.tif", grey}};
    const VPoint2D marked_forehead = posepictures::point_of(joints.value("forehead"));
    const VPoint2D marked_chin = posepictures::point_of(joints.value("chin"));
    const double height = person.value("height").toDouble();
    for (const auto& c : cases) {
        const Outcome o = run_chain(write(c.name, c.picture), face);
        EXPECT_EQ(o.width, messi.cols) << c.name;
        EXPECT_EQ(o.height, messi.rows) << c.name;
        expect_near_the_picture(o, c.name);
        ASSERT_FALSE(o.refused) << c.name << ": " << o.why;
        // The person is where the marks put it: the neck (joint 1, the chin)
        // and the chest below the face.
        EXPECT_LT(o.joints[1].inq_dist(marked_chin), 0.08 * height) << c.name;
        EXPECT_GT(o.joints[2].y, marked_forehead.y) << c.name;
    }
}

// The marked persons of a picture: forehead, chin and the named joints.
struct Marked
{
    double height = 0;
    std::map<std::string, VPoint2D> joints;
};

std::vector<Marked> marked_persons(const QJsonObject& marks)
{
    std::vector<Marked> out;
    for (const QJsonValue& v : marks.value("persons").toArray()) {
        Marked m;
        m.height = v.toObject().value("height").toDouble();
        const QJsonObject j = v.toObject().value("joints").toObject();
        for (auto it = j.begin(); it != j.end(); ++it)
            m.joints[it.key().toStdString()] = posepictures::point_of(it.value());
        out.push_back(m);
    }
    return out;
}

// A picture made from a marked sample and the map of its points into it.
struct Made
{
    const char* name;
    cv::Mat picture;
    std::function<VPoint2D(const VPoint2D&)> map;
};

// The joints the turn and the cut leave in the picture are near their
// marks carried into it: the forehead, chin, shoulders and elbows within
// 0.12 of the person's height (looser than on the plain photograph: the
// resampling of the turn and the cut move the network's evidence).
void check_marked_joints(const Outcome& o, const Marked& m, const std::function<VPoint2D(const VPoint2D&)>& map,
                         const std::string& what)
{
    ASSERT_FALSE(o.refused) << what << ": " << o.why;
    ASSERT_EQ(o.joints.size(), 16u) << what;
    const std::map<std::string, int>& layers = posepictures::joint_layers();
    for (const char* name : {"forehead", "chin", "left_shoulder", "right_shoulder"}) {
        const auto it = m.joints.find(name);
        if (it == m.joints.end())
            continue;
        const VPoint2D want = map(it->second);
        const VPoint2D got = o.joints[size_t(layers.at(name))];
        EXPECT_LT(got.inq_dist(want), 0.12 * m.height)
            << what << ": " << name << " at " << got.x << ", " << got.y << ", marked at " << want.x << ", " << want.y;
    }
}

TEST_F(UnusualPictures, TurnedAndMirroredPerson)
{
    const QJsonObject marks = posepictures::marks_of("messi5.jpg");
    KYTEST_REQUIRE(posepictures::picture_installed(marks), "messi5.jpg (opencv-doc) is not installed");
    const cv::Mat messi = cv::imread(posepictures::picture_path(marks), cv::IMREAD_COLOR);
    ASSERT_FALSE(messi.empty());
    const Marked m = marked_persons(marks).at(0);
    const double W = messi.cols, H = messi.rows;
    cv::Mat ccw, cw, half, mirror;
    cv::rotate(messi, ccw, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::rotate(messi, cw, cv::ROTATE_90_CLOCKWISE);
    cv::rotate(messi, half, cv::ROTATE_180);
    cv::flip(messi, mirror, 1);
    // Pixel centres carried by the same turns.
    const Made cases[] = {
        {"quarter_ccw.png", ccw, [=](const VPoint2D& p) { return VPoint2D(p.y, W - p.x, true); }},
        {"quarter_cw.png", cw, [=](const VPoint2D& p) { return VPoint2D(H - p.y, p.x, true); }},
        {"half.png", half, [=](const VPoint2D& p) { return VPoint2D(W - p.x, H - p.y, true); }},
        {"mirror.png", mirror, [=](const VPoint2D& p) { return VPoint2D(W - p.x, p.y, true); }},
    };
    for (const Made& c : cases) {
        const VRect face = face_between(c.map(m.joints.at("forehead")), c.map(m.joints.at("chin")));
        const Outcome o = run_chain(write(c.name, c.picture), face);
        expect_near_the_picture(o, c.name);
        // The mirror swaps the person's sides.
        Marked carried = m;
        if (std::string(c.name) == "mirror.png")
            std::swap(carried.joints.at("left_shoulder"), carried.joints.at("right_shoulder"));
        check_marked_joints(o, carried, c.map, c.name);
    }
}

// A camera's turned JPEG: the pixels stored a quarter turn counter-clockwise
// with the EXIF orientation 6 (turn clockwise to show) are opened upright
// and fitted where the marks are on the upright photograph.
TEST_F(UnusualPictures, PersonInAJpegTurnedByItsExifOrientation)
{
    const QJsonObject marks = posepictures::marks_of("messi5.jpg");
    KYTEST_REQUIRE(posepictures::picture_installed(marks), "messi5.jpg (opencv-doc) is not installed");
    const QString exiftool = visiontest::find_tool("exiftool");
    KYTEST_REQUIRE(!exiftool.isEmpty(), "no exiftool (libimage-exiftool-perl)");
    const cv::Mat messi = cv::imread(posepictures::picture_path(marks), cv::IMREAD_COLOR);
    ASSERT_FALSE(messi.empty());
    cv::Mat stored;
    cv::rotate(messi, stored, cv::ROTATE_90_COUNTERCLOCKWISE);
    const std::string path = write("turned_by_exif.jpg", stored);
    const visiontest::ProcessResult tagged = visiontest::run_process(
        exiftool, {"-overwrite_original", "-n", "-Orientation=6", QString::fromStdString(path)});
    ASSERT_EQ(tagged.code, 0) << tagged.err;
    const Marked m = marked_persons(marks).at(0);
    const Outcome o = run_chain(path, face_between(m.joints.at("forehead"), m.joints.at("chin")));
    EXPECT_EQ(o.width, messi.cols);
    EXPECT_EQ(o.height, messi.rows);
    expect_near_the_picture(o, "turned by its EXIF orientation");
    check_marked_joints(o, m, [](const VPoint2D& p) { return p; }, "turned by its EXIF orientation");
}

TEST_F(UnusualPictures, PersonCutByEveryEdgeAndSmallInABigFrame)
{
    const QJsonObject marks = posepictures::marks_of("basketball1.png");
    KYTEST_REQUIRE(posepictures::picture_installed(marks), "basketball1.png (opencv-doc) is not installed");
    const cv::Mat ball = cv::imread(posepictures::picture_path(marks), cv::IMREAD_COLOR);
    ASSERT_FALSE(ball.empty());
    const Marked left = marked_persons(marks).at(0);
    // The left man cut by every edge: from just above his forehead to
    // below his hips, inside his outline's sides (x 38 to 150), four times
    // enlarged as a crop the user blew up (the least picture the program
    // opens is 300 pixels a side).
    const VPoint2D fh = left.joints.at("forehead");
    const int x0 = 50, x1 = 130, y0 = int(fh.y) - 6, y1 = 330;
    const double k = 4.0;
    cv::Mat cut;
    cv::resize(ball(cv::Rect(x0, y0, x1 - x0, y1 - y0)), cut, cv::Size(), k, k, cv::INTER_CUBIC);
    // The whole picture placed into a 6000 x 4000 grey frame.
    cv::Mat big(4000, 6000, CV_8UC3, cv::Scalar(110, 110, 110));
    const int bx = 4100, by = 2900;
    ball.copyTo(big(cv::Rect(bx, by, ball.cols, ball.rows)));
    const Made cases[] = {
        {"cut.png", cut,
         [=](const VPoint2D& p) { return VPoint2D(k * (p.x - x0 + 0.5) - 0.5, k * (p.y - y0 + 0.5) - 0.5, true); }},
        {"small_in_big.jpg", big, [=](const VPoint2D& p) { return VPoint2D(p.x + bx, p.y + by, true); }},
    };
    for (const Made& c : cases) {
        const VRect face = face_between(c.map(left.joints.at("forehead")), c.map(left.joints.at("chin")));
        const Outcome o = run_chain(write(c.name, c.picture), face);
        EXPECT_EQ(o.width, c.picture.cols) << c.name;
        EXPECT_EQ(o.height, c.picture.rows) << c.name;
        expect_near_the_picture(o, c.name);
        // The face and both shoulders are inside both pictures.
        check_marked_joints(o, left, c.map, c.name);
    }
}

// Both men of basketball1 laid over each other (the right man's half of
// the picture shifted onto the left man, blended half and half): each
// face fits a person near its own face.
TEST_F(UnusualPictures, TwoOverlappingPersons)
{
    const QJsonObject marks = posepictures::marks_of("basketball1.png");
    KYTEST_REQUIRE(posepictures::picture_installed(marks), "basketball1.png (opencv-doc) is not installed");
    const cv::Mat ball = cv::imread(posepictures::picture_path(marks), cv::IMREAD_COLOR);
    ASSERT_FALSE(ball.empty());
    const std::vector<Marked> men = marked_persons(marks);
    const double shift = 0.5 * (men[1].joints.at("forehead").x - men[0].joints.at("forehead").x);
    cv::Mat moved;
    const cv::Mat t = (cv::Mat_<double>(2, 3) << 1, 0, -shift, 0, 1, 0);
    cv::warpAffine(ball, moved, t, ball.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat both;
    cv::addWeighted(ball, 0.5, moved, 0.5, 0.0, both);
    const std::string path = write("overlap.png", both);
    for (int i = 0; i < 2; ++i) {
        const auto map = [=](const VPoint2D& p) { return VPoint2D(p.x - (i == 1 ? shift : 0.0), p.y, true); };
        const VRect face =
            face_between(map(men[size_t(i)].joints.at("forehead")), map(men[size_t(i)].joints.at("chin")));
        const Outcome o = run_chain(path, face);
        const std::string what = "overlap, person " + std::to_string(i);
        expect_near_the_picture(o, what);
        ASSERT_FALSE(o.refused) << what << ": " << o.why;
        // The neck under its own face.
        EXPECT_LT(o.joints[1].inq_dist(map(men[size_t(i)].joints.at("chin"))), 0.12 * men[size_t(i)].height) << what;
    }
}

}  // namespace
