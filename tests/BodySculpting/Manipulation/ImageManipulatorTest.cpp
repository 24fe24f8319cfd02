// The image manipulator: its parts made on first use, the photometric
// pipeline, the full-resolution render of astronaut.png at 8 and 16 bits,
// the renders without a warper, the animation frames, dim_image against
// OpenCV, the face-point slots and the animation's frame size.
#include "BodySculpting/Manipulation/ImageManipulator.h"

#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageAnimation.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/ImageWarperFace.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonPositionerTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// The BGRA samples of a map as an OpenCV matrix, top row first.
cv::Mat to_mat(const ZGeneralPixelMap& map)
{
    const bool deep = map.inq_pixelformat() == zpf_bgra16;
    cv::Mat m(map.inq_height(), map.inq_width(), deep ? CV_16UC4 : CV_8UC4);
    for (int y = 0; y < map.inq_height(); ++y)
        std::memcpy(m.ptr(y), map.inq_row(map.inq_height() - 1 - y), static_cast<size_t>(map.inq_row_bytes()));
    return m;
}

double largest_colour_difference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    std::vector<cv::Mat> layers;
    cv::split(d, layers);
    double worst = 0.0;
    for (int c = 0; c < 3; ++c) {
        double m = 0.0;
        cv::minMaxLoc(layers[c], nullptr, &m);
        worst = std::max(worst, m);
    }
    return worst;
}

double mean_colour(const cv::Mat& m)
{
    const cv::Scalar s = cv::mean(m);
    return (s[0] + s[1] + s[2]) / 3.0;
}

// A retextured picture that differs from the original everywhere: the
// original inverted, opaque.
void install_inverted_retextured(ImageData* data)
{
    ZGeneralPixelMap inverted(*data->inq_p_original_image_z());
    inverted.invert();
    inverted.fill_alpha(255);
    data->set_retextured_image(&inverted);
}

// astronaut.png as a project, at 8 bits or (x 257, through a 16-bit PNG) at
// 16, with one standing person scaled into it when with_person is set.
std::unique_ptr<BodyModelProject> astronaut_project(bool deep, bool with_person, QTemporaryDir* dir)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
    if (picture.empty())
        return nullptr;
    std::unique_ptr<BodyModelProject> project;
    if (deep) {
        cv::Mat wide;
        picture.convertTo(wide, CV_16UC3, 257.0);
        const std::string file = dir->filePath("astronaut16.png").toStdString();
        cv::imwrite(file, wide);
        project = std::make_unique<BodyModelProject>(VString(file.c_str()));
    } else {
        project = std::make_unique<BodyModelProject>(VImage(picture, true));
    }
    if (with_person) {
        auto person = bodytest::standing_model_at(60.0, 0.6);
        // Every curve visible and every bone valid, so that every limb warps.
        for (BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
            person->inq_skeleton()->inq_edge(e)->valid = true;
        EXPECT_TRUE(project->add_new_body(person.get()));
        project->initialise_warped_body_models(false);
    }
    return project;
}

// The build's data folder, with its exemplar files, as the application's
// data folder while the object lives.
class BuiltDataFolder
{
public:
    BuiltDataFolder() : saved(ZDataPath::inq_app_folder_path())
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    }
    ~BuiltDataFolder() { ZDataPath::set_app_folder_path(saved); }
    BuiltDataFolder(const BuiltDataFolder&) = delete;
    BuiltDataFolder& operator=(const BuiltDataFolder&) = delete;

private:
    ZFileLocation saved;
};

}  // namespace

TEST(ImageManipulator, PartsAreMadeOnFirstUse)
{
    QTemporaryDir dir;
    auto project = astronaut_project(false, false, &dir);
    ASSERT_NE(project, nullptr) << "astronaut.png (python3-skimage) is missing";
    ImageManipulator m(project.get());
    EXPECT_FALSE(m.inq_has_image_warper());
    EXPECT_FALSE(m.inq_has_face_manipulator());
    EXPECT_FALSE(m.inq_has_image_global_effects());
    {
        // Without a person: no warper and no warning.
        visiontest::Messages messages;
        EXPECT_EQ(m.inq_image_warper(), nullptr);
        EXPECT_EQ(messages.count(), 0u);
    }
    ASSERT_NE(m.inq_face_manipulator(), nullptr);
    EXPECT_NE(m.inq_face_manipulator()->inq_face_editor(), nullptr);
    ASSERT_NE(m.inq_image_global_effects(), nullptr);
    EXPECT_EQ(m.inq_image_global_effects(), m.inq_image_global_effects());
    m.reset_face_manipulator();
    EXPECT_FALSE(m.inq_has_face_manipulator());

    // A project without a photograph makes nothing that needs one.
    BodyModelProject empty;
    ImageManipulator none(&empty);
    visiontest::Messages messages;
    EXPECT_EQ(none.inq_image_global_effects(), nullptr);
    EXPECT_TRUE(messages.has("ImageManipulator::inq_image_global_effects(): Image global effects initialisation failed\n"));
    EXPECT_EQ(none.render_full_resolution_image(), nullptr);
}

TEST(ImageManipulator, PipelineWithoutPartsCopiesTheOriginal)
{
    QTemporaryDir dir;
    auto project = astronaut_project(false, false, &dir);
    ASSERT_NE(project, nullptr);
    ImageManipulator m(project.get());
    ImageData* data = project->inq_image_data();
    m.inq_image_global_effects()->set_parameter_slider(adjustment_grayscale, 1.0);
    // The flags off: an exact copy, also over an earlier retextured picture.
    for (int round = 0; round < 2; ++round) {
        m.apply_photometric_pipeline_to_original_image(false, false, false, 0);
        ASSERT_NE(data->inq_p_retextured_image(), nullptr);
        EXPECT_EQ(largest_colour_difference(to_mat(*data->inq_p_retextured_image()),
                                            to_mat(*data->inq_p_original_image_z())),
                  0.0);
        ASSERT_NE(data->inq_p_retextured_mipmap(), nullptr);
        data->inq_p_retextured_image()->fill(static_cast<unsigned char>(7));
    }
}

TEST(ImageManipulator, FullResolutionOfAstronautAt8And16Bits)
{
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "16 bit" : "8 bit");
        warptest::WarpDefaultsGuard guard;
        QTemporaryDir dir;
        auto project = astronaut_project(deep, true, &dir);
        ASSERT_NE(project, nullptr);
        const ZGeneralPixelMap* original = project->inq_image_data()->inq_p_original_image_z();
        ASSERT_EQ(original->inq_pixelformat(), deep ? zpf_bgra16 : zpf_bgra8);
        ImageManipulator m(project.get());
        ASSERT_NE(m.inq_image_warper(), nullptr);
        m.inq_image_warper()->initialise(false);

        // No edits: the original within one level (257 at 16 bits).
        std::unique_ptr<ZGeneralPixelMap> plain(m.render_full_resolution_image());
        ASSERT_NE(plain, nullptr);
        ASSERT_EQ(plain->inq_width(), 512);
        EXPECT_LE(largest_colour_difference(to_mat(*plain), to_mat(*original)), deep ? 257.0 : 1.0);

        // Exposure +1 brightens.
        m.inq_image_global_effects()->inq_parameters().set_parameter_value(adjustment_exposure, 1.0);
        std::unique_ptr<ZGeneralPixelMap> bright(m.render_full_resolution_image());
        ASSERT_NE(bright, nullptr);
        EXPECT_GT(mean_colour(to_mat(*bright)), mean_colour(to_mat(*original)) * 1.15);

        // A widened arm: pixels near the arm move, the picture far from the
        // person stays.
        m.inq_image_global_effects()->inq_parameters().set_parameter_value(adjustment_exposure, 0.0);
        BodyCurveSet* arm = project->inq_warped_body_model(0)->inq_curve_set(1);
        VPoint2DVec p = arm->inq_bezier_curve_points();
        VPoint2D mean(0, 0);
        for (unsigned int i = 0; i < p.inq_no_points(); ++i)
            mean += p[i];
        mean /= p.inq_no_points();
        for (unsigned int i = 0; i < p.inq_no_points(); ++i)
            p[i] = VPoint2D(mean.x + 1.6 * (p[i].x - mean.x), p[i].y);
        ASSERT_TRUE(arm->set_bezier_curve_points(p));
        arm->update_curves_from_splines();
        arm->inq_curve_positioner()->update_curve_set();
        m.inq_image_warper()->set_curves_dirty();
        std::unique_ptr<ZGeneralPixelMap> warped(m.render_full_resolution_image());
        ASSERT_NE(warped, nullptr);
        cv::Mat d;
        cv::absdiff(to_mat(*warped), to_mat(*original), d);
        cv::Mat blue;
        cv::extractChannel(d, blue, 0);
        const double level = deep ? 257.0 : 1.0;
        const int moved = cv::countNonZero(blue > 8 * level);
        EXPECT_GT(moved, 200);
        EXPECT_LT(moved, 512 * 512 / 4);
        // The top left corner lies far from the person: at most a resampling
        // of a few levels.
        EXPECT_LE(largest_colour_difference(to_mat(*warped)(cv::Rect(0, 0, 20, 20)),
                                            to_mat(*original)(cv::Rect(0, 0, 20, 20))),
                  3 * level);
    }
}

TEST(ImageManipulator, WithoutAWarperDisplayRendersWarnAndFullResolutionIsUnwarped)
{
    QTemporaryDir dir;
    auto project = astronaut_project(false, false, &dir);
    ASSERT_NE(project, nullptr);
    ImageManipulator m(project.get());
    ImageData* data = project->inq_image_data();
    const VRect display(VPoint2D(128, 128), 256, 256, 0.0);
    const VRect view = data->inq_original_image_rect();
    for (int which = 0; which < 3; ++which) {
        visiontest::Messages messages;
        if (which == 0)
            m.render_warped_image_for_display(display, 1.0, view, false);
        else if (which == 1)
            m.render_image_for_animation(display, 1.0, view, 0.5);
        else
            m.apply_ky_effects_for_display(view, 0);
        EXPECT_EQ(messages.count(), 1u) << which;
        EXPECT_EQ(data->inq_p_warped_image(), nullptr) << which;
        EXPECT_EQ(m.inq_animation_frame(), nullptr);
    }
    m.inq_image_global_effects()->set_parameter_slider(adjustment_sepia, 1.0);
    std::unique_ptr<ZGeneralPixelMap> result(m.render_full_resolution_image());
    ASSERT_NE(result, nullptr);
    // The toned picture itself.
    ZGeneralPixelMap toned(*data->inq_p_original_image_z());
    ImageGlobalEffects::tone(&toned, toned.inq_irect(), 0.0, 1.0);
    EXPECT_EQ(largest_colour_difference(to_mat(*result), to_mat(toned)), 0.0);

    // The unwarped display render needs no warper: grey 45 around the
    // photograph when the view reaches past it.
    const VRect wide_view(VPoint2D(256, 256), 1024, 1024, 0.0);
    m.render_unwarped_image_for_display(display, 1.0, wide_view, false);
    ASSERT_NE(data->inq_p_unwarped_image(), nullptr);
    const cv::Mat shown = to_mat(*data->inq_p_unwarped_image());
    EXPECT_EQ(shown.at<cv::Vec4b>(2, 2), cv::Vec4b(45, 45, 45, 255));
    EXPECT_NE(shown.at<cv::Vec4b>(128, 128), cv::Vec4b(45, 45, 45, 255));
}

TEST(ImageManipulator, AnimationFramesAtBothEnds)
{
    warptest::WarpDefaultsGuard guard;
    QTemporaryDir dir;
    auto project = astronaut_project(false, true, &dir);
    ASSERT_NE(project, nullptr);
    ImageManipulator m(project.get());
    ASSERT_NE(m.inq_image_warper(), nullptr);
    m.inq_image_warper()->initialise(false);
    // The frames reuse the mesh of the last display render.
    m.inq_image_warper()->apply_curve_transformation();
    ImageData* data = project->inq_image_data();
    install_inverted_retextured(data);
    const VRect view = data->inq_original_image_rect();
    const VRect display(VPoint2D(128, 128), 256, 256, 0.0);

    m.render_image_for_animation(display, 1.0, view, 1.0);
    ASSERT_NE(data->inq_p_warped_image(), nullptr);
    const cv::Mat after = to_mat(*data->inq_p_warped_image());
    ASSERT_NE(m.inq_animation_frame(), nullptr);
    const cv::Mat original_frame = to_mat(*m.inq_animation_frame());
    m.render_image_for_animation(display, 1.0, view, 0.0);
    const cv::Mat before = to_mat(*data->inq_p_warped_image());
    // t = 1 shows the retextured frame, t = 0 the original one; both opaque.
    // Inside the frame (the rim holds the grey around the photograph).
    const cv::Rect inner(3, 3, after.cols - 6, after.rows - 6);
    cv::Mat inverted_frame;
    cv::bitwise_not(original_frame(inner), inverted_frame);
    EXPECT_LE(largest_colour_difference(after(inner), inverted_frame), 2.0);
    EXPECT_LE(largest_colour_difference(before, to_mat(*m.inq_animation_frame())), 1.0);
    EXPECT_GT(largest_colour_difference(before, after), 100.0);
    std::vector<cv::Mat> layers;
    cv::split(before, layers);
    double low = 0;
    cv::minMaxLoc(layers[3], &low);
    EXPECT_EQ(low, 255.0);

    // A new display size makes a new frame buffer of that size.
    m.render_image_for_animation(VRect(VPoint2D(64, 64), 128, 128, 0.0), 1.0, view, 0.5);
    EXPECT_EQ(m.inq_animation_frame()->inq_width(), data->inq_p_warped_image()->inq_width());
    EXPECT_EQ(m.inq_animation_frame()->inq_width(), 128);
}

TEST(ImageManipulator, AnimationFrameBetweenTheEndsBlendsBothWarps)
{
    warptest::WarpDefaultsGuard guard;
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "16 bit" : "8 bit");
        QTemporaryDir dir;
        auto project = astronaut_project(deep, true, &dir);
        ASSERT_NE(project, nullptr);
        ImageManipulator m(project.get());
        ImageWarper* warper = m.inq_image_warper();
        ASSERT_NE(warper, nullptr);
        warper->initialise(false);
        warper->apply_curve_transformation();
        ImageData* data = project->inq_image_data();
        install_inverted_retextured(data);
        const VRect view = data->inq_original_image_rect();
        const VRect display(VPoint2D(100, 90), 200, 180, 0.0);
        for (double t : {0.21, 0.5, 0.83}) {
            SCOPED_TRACE(t);
            m.render_image_for_animation(display, 1.0, view, t);
            ASSERT_NE(data->inq_p_warped_image(), nullptr);
            // Each picture warped by t, the alpha of the edited one 255 t,
            // the original composited over it at 1 - t, then opaque.
            ZGeneralPixelMap edited(*data->inq_p_warped_image()), original(*data->inq_p_warped_image());
            warper->warp_image(data->inq_p_retextured_mipmap(), &edited, view, t);
            warper->warp_image(data->inq_p_original_mipmap(), &original, view, t);
            edited.fill_alpha(static_cast<unsigned char>(255.0 * t));
            edited.composite(&original, 1.0 - t);
            edited.fill_alpha(255);
            EXPECT_EQ(largest_colour_difference(to_mat(*data->inq_p_warped_image()), to_mat(edited)), 0.0);
            cv::Mat difference;
            cv::absdiff(to_mat(*data->inq_p_warped_image()), to_mat(edited), difference);
            EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0);
        }
        // A value outside 0 to 1 warns once and is held to the nearer end.
        const double outside[] = {1.6, std::nan("")};
        const double ends[] = {1.0, 0.0};
        for (int i = 0; i < 2; ++i) {
            visiontest::Messages messages;
            m.render_image_for_animation(display, 1.0, view, outside[i]);
            EXPECT_EQ(messages.count(), 1u);
            const cv::Mat held = to_mat(*data->inq_p_warped_image());
            m.render_image_for_animation(display, 1.0, view, ends[i]);
            EXPECT_EQ(largest_colour_difference(held, to_mat(*data->inq_p_warped_image())), 0.0);
        }
    }
}

TEST(ImageManipulator, WarpedDisplayFallsBackToTheOriginal)
{
    warptest::WarpDefaultsGuard guard;
    QTemporaryDir dir;
    auto project = astronaut_project(false, true, &dir);
    ASSERT_NE(project, nullptr);
    ImageManipulator m(project.get());
    ASSERT_NE(m.inq_image_warper(), nullptr);
    m.inq_image_warper()->initialise(false);
    ImageData* data = project->inq_image_data();
    const VRect view = data->inq_original_image_rect();
    const VRect display(VPoint2D(128, 128), 256, 256, 0.0);
    // Asked for the retextured picture before there is one: the original.
    ASSERT_EQ(data->inq_p_retextured_mipmap(), nullptr);
    m.render_warped_image_for_display(display, 1.0, view, true);
    ASSERT_NE(data->inq_p_warped_image(), nullptr);
    const cv::Mat from_retextured_flag = to_mat(*data->inq_p_warped_image()).clone();
    m.render_warped_image_for_display(display, 1.0, view, false);
    EXPECT_EQ(largest_colour_difference(from_retextured_flag, to_mat(*data->inq_p_warped_image())), 0.0);
    EXPECT_GT(mean_colour(from_retextured_flag), 20.0);
    // Once there is one, the flag picks it.
    install_inverted_retextured(data);
    m.render_warped_image_for_display(display, 1.0, view, true);
    EXPECT_GT(largest_colour_difference(from_retextured_flag, to_mat(*data->inq_p_warped_image())), 100.0);
}

TEST(ImageManipulator, DimImageMatchesOpenCV)
{
    for (zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        ZGeneralPixelMap map(37, 21, format);
        cv::Mat m(21, 37, format == zpf_bgra8 ? CV_8UC4 : CV_16UC4);
        cv::RNG rng(12345);
        rng.fill(m, cv::RNG::UNIFORM, 0, format == zpf_bgra8 ? 256 : 65536);
        for (int y = 0; y < 21; ++y)
            std::memcpy(map.inq_row(20 - y), m.ptr(y), static_cast<size_t>(map.inq_row_bytes()));
        ImageManipulator::dim_image(&map, 0.37);
        // Truncation, as OpenCV's convertTo rounds: floor by hand.
        cv::Mat wide;
        m.convertTo(wide, CV_64FC4);
        std::vector<cv::Mat> layers;
        cv::split(wide, layers);
        for (int c = 0; c < 3; ++c) {
            layers[c] *= 0.37;
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 37; ++x)
                    layers[c].at<double>(y, x) = std::floor(layers[c].at<double>(y, x));
        }
        cv::Mat expected_wide, expected;
        cv::merge(layers, expected_wide);
        expected_wide.convertTo(expected, m.type());
        cv::Mat d;
        cv::absdiff(to_mat(map), expected, d);
        EXPECT_EQ(cv::countNonZero(d.reshape(1)), 0) << format;
    }
    // Other formats stay.
    ZGeneralPixelMap grey(5, 5, zpf_y8);
    grey.fill(static_cast<unsigned char>(200));
    ImageManipulator::dim_image(&grey, 0.5);
    EXPECT_EQ(grey.inq_row(2)[2], 200);
}

TEST(ImageManipulator, FacePointSlotsFeedTheFaceWarper)
{
    warptest::WarpDefaultsGuard guard;
    QTemporaryDir dir;
    auto project = astronaut_project(false, true, &dir);
    ASSERT_NE(project, nullptr);
    ImageManipulator m(project.get());
    ImageWarper* warper = m.inq_image_warper();
    ASSERT_NE(warper, nullptr);
    warper->initialise(false);
    warper->apply_curve_transformation();
    ASSERT_FALSE(warper->inq_curves_mesh_dirty());
    FaceManipulator* faces = m.inq_face_manipulator();
    ASSERT_NE(faces, nullptr);
    ImageWarperFace* face_warper = warper->inq_image_meshes().inq_face_warper();
    ASSERT_NE(face_warper, nullptr);

    // No face: nothing changes.
    m.original_ky_points_changed();
    EXPECT_FALSE(warper->inq_curves_mesh_dirty());

    const VRect rect = project->inq_body_model(0)->inq_face()->inq_face_rect();
    const int h = 512;
    KYSimpleFaceEditor::Face f;
    f.rect = ZIntRect(ZIntVector2(int(rect.inq_min_x()), h - int(rect.inq_max_y())),
                      ZIntVector2(int(rect.inq_max_x()) + 1, h - int(rect.inq_min_y()) + 1));
    const VPoint2D c = rect.center;
    f.mesh_points = {ZVector2(c.x - 5, h - c.y), ZVector2(c.x + 5, h - c.y), ZVector2(c.x, h - c.y - 6)};
    f.nonrigid = {true, true, true};
    f.inner_mouth = {2};
    ASSERT_TRUE(faces->inq_face_editor()->add_face(f));
    // Moving a point emits both signals, which reach the slots.
    faces->set_point_position(KYSimpleFaceEditor::chin, VPoint2D(c.x, c.y + 10), true);
    EXPECT_EQ(face_warper->inq_original_ky_mesh_points().inq_no_points(), 3u);
    EXPECT_DOUBLE_EQ(face_warper->inq_original_ky_mesh_points()[0].x, c.x - 5);
    EXPECT_DOUBLE_EQ(face_warper->inq_original_ky_mesh_points()[0].y, c.y);
    EXPECT_EQ(face_warper->inq_warped_ky_mesh_points().inq_no_points(), 3u);
    // Equal points again: the mesh is not marked.
    warper->apply_curve_transformation();
    ASSERT_FALSE(warper->inq_curves_mesh_dirty());
    m.original_ky_points_changed();
    EXPECT_FALSE(warper->inq_curves_mesh_dirty());
}

TEST(ImageManipulator, RetexturerWithoutExemplarFilesIsMadeWithoutTheirFeatures)
{
    QTemporaryDir dir;
    auto project = astronaut_project(false, true, &dir);
    ASSERT_NE(project, nullptr);
    {
        // An empty data folder: the exemplar files are missing. Nothing is
        // thrown; the retexturer is made, with the belly tuck off and a
        // warning for each missing file.
        ImageManipulator m(project.get());
        bodytest::ScratchDataFolder empty;
        visiontest::Messages messages;
        ASSERT_NE(m.inq_image_retexturer(), nullptr);
        EXPECT_TRUE(m.inq_has_image_retexturer());
        EXPECT_FALSE(m.inq_image_retexturer()->inq_has_torso_exemplars());
        EXPECT_FALSE(messages.has("ImageManipulator::inq_image_retexturer(): Image retexturer initialisation failed\n"));
        EXPECT_GE(messages.count(), 2u);
    }
    // With the installed files it is made with the tuck.
    ImageManipulator m(project.get());
    BuiltDataFolder installed;
    ASSERT_NE(m.inq_image_retexturer(), nullptr);
    EXPECT_TRUE(m.inq_has_image_retexturer());
    EXPECT_TRUE(m.inq_image_retexturer()->inq_has_torso_exemplars());
}

TEST(ImageManipulator, PipelineRetexturesOnlyWhereThereIsSkin)
{
    QTemporaryDir dir;
    auto project = astronaut_project(false, true, &dir);
    ASSERT_NE(project, nullptr);
    // Skin in one square of the picture only.
    cv::Mat skin(512, 512, CV_8UC1, cv::Scalar(0));
    skin(cv::Rect(150, 100, 120, 140)).setTo(cv::Scalar(255));
    BodyModel* model = project->inq_body_model(0);
    ASSERT_TRUE(model->inq_skin_map()->set_skin_probability(VImage(skin, false)));
    model->inq_photometric_parameters()->skin_smooth_weight = 0.8;
    ImageManipulator m(project.get());
    BuiltDataFolder installed;
    ImageRetexturer* retexturer = m.inq_image_retexturer();
    ASSERT_NE(retexturer, nullptr);
    retexturer->init(false);

    m.apply_photometric_pipeline_to_original_image(true, false, false, 0);
    const ImageData* data = project->inq_image_data();
    const cv::Mat result = to_mat(*data->inq_p_retextured_image());
    const cv::Mat original = to_mat(*data->inq_p_original_image_z());
    cv::Mat outside = cv::Mat::ones(512, 512, CV_8UC1) * 255;
    outside(cv::Rect(140, 90, 140, 160)).setTo(cv::Scalar(0));
    cv::Mat d;
    cv::absdiff(result, original, d);
    cv::Mat colour;
    cv::cvtColor(d, colour, cv::COLOR_BGRA2GRAY);
    EXPECT_EQ(cv::countNonZero(colour & outside), 0);
    EXPECT_GT(cv::countNonZero(colour(cv::Rect(150, 100, 120, 140))), 1000);
    // Without the flag the retexturer is left out.
    m.apply_photometric_pipeline_to_original_image(false, false, false, 0);
    EXPECT_EQ(largest_colour_difference(to_mat(*data->inq_p_retextured_image()), original), 0.0);
}

TEST(ImageAnimation, FrameSize)
{
    struct Case
    {
        int w, h, largest;
        double scale;
    };
    for (const Case& c : {Case{3000, 2000, 1000, 1.0 / 3.0}, Case{800, 600, 1000, 1.0}, Case{1000, 400, 1000, 1.0}}) {
        cv::Mat picture(c.h, c.w, CV_8UC3, cv::Scalar(10, 20, 30));
        BodyModelProject project{VImage(picture, true)};
        const VRect frame = ImageAnimation::save_animation(project.inq_image_data(), nullptr, VString("x.mp4"), 5000,
                                                           c.largest);
        EXPECT_NEAR(frame.width, c.w * c.scale, 1e-9) << c.w;
        EXPECT_NEAR(frame.height, c.h * c.scale, 1e-9) << c.w;
    }
    EXPECT_TRUE(ImageAnimation::save_animation(nullptr, nullptr, VString(""), 0, 10).inq_is_empty());
}

// Face points found after the warper was set up (the face finder's points
// reach the person's face and then the slot): the person's face region
// follows them at once, as a warper set up with the points in place has
// it, and not only after the next markup move. The same points again leave
// the regions alone; moved points move the region.
TEST(ImageManipulator, FacePointsFoundLateProtectTheFaceAtOnce)
{
    warptest::WarpDefaultsGuard guard;
    QTemporaryDir dir;
    auto project = astronaut_project(false, true, &dir);
    ASSERT_NE(project, nullptr) << "astronaut.png (python3-skimage) is missing";
    ImageManipulator m(project.get());
    ImageWarper* warper = m.inq_image_warper();
    ASSERT_NE(warper, nullptr);
    warper->initialise(false);
    warper->apply_curve_transformation();
    ASSERT_NE(m.inq_face_manipulator(), nullptr);
    BodyModelFace* face = project->inq_body_model(0)->inq_face();
    ASSERT_NE(face, nullptr);
    ImageWarpConstraintManagerInterface* constraints = warper->inq_warp_constraint_manager_interface();
    ASSERT_NE(constraints, nullptr);

    // The region of person 0, as an image; empty without one.
    auto region_map = [](const ImageWarpConstraintManagerInterface* c) {
        const double slot = c->inq_limb_constraint_indices().inq_new(0, 0);
        if (slot < 0 || slot >= c->inq_no_constraints())
            return VImage();
        const auto region = c->inq_constraint(static_cast<int>(slot));
        return region ? region->inq_char_compressed_brush_constraint_map().reconstruct_image() : VImage();
    };
    const VImage before = region_map(constraints);

    // A face around the face rectangle's centre, as found by eye-sized
    // steps: a hexagon of a third of the rectangle's width.
    auto hexagon = [face](double dx) {
        const VRect r = face->inq_face_rect();
        VPoint2DVec p;
        for (int k = 0; k < 6; ++k)
            p.push_back(VPoint2D(r.center.x + dx + r.width / 3 * std::cos(k * M_PI / 3),
                                 r.center.y + r.width / 3 * std::sin(k * M_PI / 3)));
        return p;
    };
    for (const double dx : {0.0, 6.0}) {
        SCOPED_TRACE(dx);
        project->inq_body_model(0)->set_face_feature_points(hexagon(dx));
        m.original_ky_points_changed();
        const VImage now = region_map(constraints);
        ASSERT_GT(now.inq_no_elements(), 0u) << "the face has no region";

        // The reference: a warper set up with the points already there.
        ImageManipulator reference(project.get());
        ImageWarper* fresh = reference.inq_image_warper();
        ASSERT_NE(fresh, nullptr);
        fresh->initialise(false);
        const VImage expected = region_map(fresh->inq_warp_constraint_manager_interface());
        ASSERT_GT(expected.inq_no_elements(), 0u);
        EXPECT_TRUE(now == expected);
        EXPECT_FALSE(now == before);
    }
    // The same points again: no region is made or replaced.
    const int count = constraints->inq_no_constraints();
    const VImage kept = region_map(constraints);
    m.original_ky_points_changed();
    EXPECT_EQ(constraints->inq_no_constraints(), count);
    EXPECT_TRUE(region_map(constraints) == kept);
}
