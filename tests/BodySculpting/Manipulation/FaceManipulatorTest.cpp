// The face manipulator over the face editor: set-up and stored state,
// sliders and check boxes, points and mesh points in image coordinates,
// the skin mask kept to the face, rendering into the retextured image, and
// face calls from two threads with slots that call back.
#include "BodySculpting/Manipulation/FaceManipulator.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr int kWidth = 420, kHeight = 720;

// A picture with a colour ramp, one standing person whose face rectangle is
// 80 x 100 about (200, 100), and the skin map's face ellipse around it.
std::unique_ptr<BodyModelProject> one_person_project(int width = kWidth, int height = kHeight)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x % 256), static_cast<uchar>(y % 256), 90);
    auto project = std::make_unique<BodyModelProject>(VImage(picture, true));
    auto person = bodytest::standing_model_at(0.0);
    EXPECT_TRUE(project->add_new_body(person.get()));
    BodyModel* model = project->inq_body_model(0);
    model->inq_face()->set_face_rect(VRect(VPoint2D(200, 100), 80, 100, 0.0));
    model->inq_skin_map()->set_extended_face_ellipse(VEllipse(VPoint2D(200, 100), 96, 130, 0.0));
    return project;
}

// The face of that person in the face editor's coordinates (rows from the
// bottom): six mesh points, two of them rigid, and named points on the
// face rectangle's inside.
KYSimpleFaceEditor::Face editor_face(int height = kHeight)
{
    KYSimpleFaceEditor::Face f;
    f.rect = ZIntRect(ZIntVector2(160, height - 150), ZIntVector2(240, height - 50));
    f.mesh_points = {ZVector2(180, height - 80), ZVector2(0, 0),           ZVector2(190, height - 120),
                     ZVector2(210, height - 120), ZVector2(5, 5),          ZVector2(200, height - 130)};
    f.nonrigid = {true, false, true, true, false, true};
    f.inner_mouth = {2, 3};
    f.outer_mouth = {5};
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
        f.points[p] = ZVector2(185 + p, height - 90 - p);
    return f;
}

struct Counts
{
    int warped = 0;
    int original = 0;
};

void count_signals(FaceManipulator* m, Counts* c)
{
    QObject::connect(m, &FaceManipulator::warped_ky_points_changed, [c] { ++c->warped; });
    QObject::connect(m, &FaceManipulator::original_ky_points_changed, [c] { ++c->original; });
}

// rho of a point in the frame where the ellipse of full axes a, b is the
// circle of radius 0.5.
double ellipse_radius(const VEllipse& e, double x, double y)
{
    const double c = std::cos(e.angle), s = std::sin(e.angle);
    const double dx = x - e.centre.x, dy = y - e.centre.y;
    const double u = (c * dx + s * dy) / e.axis_a, v = (-s * dx + c * dy) / e.axis_b;
    return std::sqrt(u * u + v * v);
}

}  // namespace

TEST(FaceManipulator, InitMakesAFaceEditorOverACopyOfThePicture)
{
    auto project = one_person_project();
    FaceManipulator m(project.get());
    EXPECT_EQ(m.inq_face_editor(), nullptr);
    EXPECT_TRUE(m.inq_render_flag());
    EXPECT_FALSE(m.get_ky_face_editor_data(nullptr));
    ZData nothing;
    EXPECT_FALSE(m.get_ky_face_editor_data(&nothing));
    ASSERT_TRUE(m.init());
    KYSimpleFaceEditor* editor = m.inq_face_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->inq_culture(), 1);
    EXPECT_TRUE(editor->inq_no_warp_render_mode());
    const ZGeneralPixelMap* original = project->inq_image_data()->inq_p_original_image_z();
    ASSERT_NE(editor->inq_original_image(), nullptr);
    EXPECT_NE(editor->inq_original_image().get(), original);
    EXPECT_EQ(std::memcmp(editor->inq_original_image()->inq_data(), original->inq_data(),
                          static_cast<size_t>(original->inq_bytes_per_row()) * kHeight),
              0);
    EXPECT_FALSE(m.inq_ky_face_editor_initialised());
    ASSERT_TRUE(editor->add_face(editor_face()));
    EXPECT_TRUE(m.inq_ky_face_editor_initialised());
}

TEST(FaceManipulator, SliderIdentifiersAndRanges)
{
    for (int id : {1000, 1254, 1280, 1282, 1284, 1286, 1961})
        EXPECT_TRUE(FaceManipulator::inq_slider_shape_only(id)) << id;
    for (int id : {0, 999, 1001, 1255, 1281, 1960, 5000})
        EXPECT_FALSE(FaceManipulator::inq_slider_shape_only(id)) << id;

    auto project = one_person_project();
    FaceManipulator m(project.get());
    // Before init and for identifiers naming no node: neutral answers.
    EXPECT_EQ(m.inq_default_slider_value(1254), 0);
    EXPECT_EQ(m.inq_slider_max(1254), 100);
    m.init();
    m.inq_face_editor()->inq_session().inq_beauty_sliders()->add_node(ZSliderNode(1254, 10, -50, 60));
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    struct Row
    {
        int id, value, def, max, min;
    };
    for (const Row& r : {Row{1254, 10, 10, 60, -50}, Row{4321, 0, 0, 100, 0}}) {
        EXPECT_EQ(m.inq_slider_value(r.id), r.value) << r.id;
        EXPECT_EQ(m.inq_default_slider_value(r.id), r.def) << r.id;
        EXPECT_EQ(m.inq_slider_max(r.id), r.max) << r.id;
        EXPECT_EQ(m.inq_slider_min(r.id), r.min) << r.id;
    }
}

TEST(FaceManipulator, SlidersSetTheRenderFlagUnlessShapeOnly)
{
    auto project = one_person_project();
    FaceManipulator m(project.get());
    m.init();
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    Counts c;
    count_signals(&m, &c);
    m.render(VRect(), 0);
    EXPECT_FALSE(m.inq_render_flag());

    m.set_slider_value(0, 1254, 30);
    EXPECT_EQ(m.inq_slider_value(1254), 30);
    EXPECT_FALSE(m.inq_render_flag());
    EXPECT_EQ(c.warped, 1);
    // The current value again: nothing.
    m.set_slider_value(0, 1254, 30);
    EXPECT_EQ(c.warped, 1);
    m.set_slider_value(0, 1300, 5);
    EXPECT_TRUE(m.inq_render_flag());
    EXPECT_EQ(c.warped, 2);
    // Once set, a shape-only slider leaves it set.
    m.set_slider_value(0, 1961, 4);
    EXPECT_TRUE(m.inq_render_flag());
    EXPECT_EQ(c.original, 0);
}

// A new source picture (the retextured image made again from the
// original, as entering the face section does) asks the next render for
// the effects, which the image no longer holds; a shape-only slider after
// it leaves that so.
TEST(FaceManipulator, ANewSourcePictureSetsTheRenderFlag)
{
    auto project = one_person_project();
    FaceManipulator m(project.get());
    m.init();
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    m.render(VRect(), 0);
    ASSERT_FALSE(m.inq_render_flag());
    const ZGeneralPixelMap* picture = project->inq_image_data()->inq_p_original_image_z();
    m.set_source_image(picture);
    EXPECT_TRUE(m.inq_render_flag());
    m.set_slider_value(0, 1254, 30);
    EXPECT_TRUE(m.inq_render_flag());
    m.render(VRect(), 0);
    EXPECT_FALSE(m.inq_render_flag());
    // No picture: nothing changes.
    m.set_source_image(nullptr);
    EXPECT_FALSE(m.inq_render_flag());
}

TEST(FaceManipulator, OnlyTheFixGlassesBox)
{
    auto project = one_person_project();
    FaceManipulator m(project.get());
    m.init();
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    m.set_checkbox_value(0, 5001, true);
    EXPECT_FALSE(m.inq_checkbox_value(5001));
    EXPECT_FALSE(m.inq_checkbox_value(5000));
    EXPECT_FALSE(m.inq_face_editor()->inq_session().inq_fix_glasses());
    m.set_checkbox_value(0, 5000, true);
    EXPECT_TRUE(m.inq_checkbox_value(5000));
    EXPECT_FALSE(m.inq_checkbox_value(5001));
    m.set_checkbox_value(0, 5000, false);
    EXPECT_FALSE(m.inq_checkbox_value(5000));
}

TEST(FaceManipulator, PointsMeshPointsAndMouthIndicesInImageCoordinates)
{
    auto project = one_person_project();
    FaceManipulator m(project.get());
    EXPECT_TRUE(m.inq_original_ky_mesh_points().inq_no_points() == 0);
    m.init();
    EXPECT_TRUE(m.inq_original_ky_mesh_points().inq_no_points() == 0);
    EXPECT_TRUE(m.inq_inner_mouth_indices().empty());
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));

    const VPoint2DVec mesh = m.inq_original_ky_mesh_points();
    const double expected[][2] = {{180, 80}, {190, 120}, {210, 120}, {200, 130}};
    ASSERT_EQ(mesh.inq_no_points(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(mesh[i].x, expected[i][0]);
        EXPECT_DOUBLE_EQ(mesh[i].y, expected[i][1]);
    }
    EXPECT_EQ(m.inq_warped_ky_mesh_points().inq_no_points(), 4u);
    EXPECT_EQ(m.inq_inner_mouth_indices(), (std::vector<int>{1, 2}));
    EXPECT_EQ(m.inq_outer_mouth_indices(), (std::vector<int>{3}));

    const VPoint2D nose = m.inq_point_position(KYSimpleFaceEditor::nose_tip);
    EXPECT_DOUBLE_EQ(nose.x, 193);
    EXPECT_DOUBLE_EQ(nose.y, 98);
    const VPoint2DVec markup = m.inq_markup_points();
    ASSERT_EQ(markup.inq_no_points(), static_cast<unsigned>(KYSimpleFaceEditor::no_points));
    EXPECT_DOUBLE_EQ(markup[8].y, 98);

    Counts c;
    count_signals(&m, &c);
    m.render(VRect(), 0);
    m.set_point_position(KYSimpleFaceEditor::chin, VPoint2D(201, 149), true);
    EXPECT_EQ(c.original, 1);
    EXPECT_EQ(c.warped, 1);
    EXPECT_TRUE(m.inq_render_flag());
    EXPECT_TRUE(m.inq_final_points_flag());
    const ZVector2 stored = m.inq_face_editor()->inq_point_position(KYSimpleFaceEditor::chin);
    EXPECT_DOUBLE_EQ(stored.x, 201);
    EXPECT_DOUBLE_EQ(stored.y, kHeight - 149);
    EXPECT_DOUBLE_EQ(m.inq_point_position(KYSimpleFaceEditor::chin).y, 149);
}

TEST(FaceManipulator, StoredStateRestoresAndADamagedBlockGivesAFreshEditor)
{
    auto project = one_person_project();
    ZData block;
    {
        FaceManipulator m(project.get());
        m.init();
        ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
        m.set_slider_value(0, 1300, 17);
        ASSERT_TRUE(m.get_ky_face_editor_data(&block));
    }
    FaceManipulator restored(project.get());
    Counts c;
    count_signals(&restored, &c);
    ASSERT_TRUE(restored.set_ky_face_editor_data(&block));
    EXPECT_EQ(c.original, 1);
    EXPECT_EQ(c.warped, 1);
    EXPECT_EQ(restored.inq_face_editor()->inq_no_faces(), 1);
    EXPECT_EQ(restored.inq_slider_value(1300), 17);
    EXPECT_EQ(restored.inq_original_ky_mesh_points().inq_no_points(), 4u);
    ASSERT_NE(restored.inq_face_editor()->inq_original_image(), nullptr);

    // Cut short, and with a changed first byte: false, no signal, a fresh
    // editor with the picture and no faces.
    for (int variant = 0; variant < 3; ++variant) {
        ZData bad = variant == 0 ? ZData(block, 0, block.inq_nbytes() / 2) : ZData(block);
        if (variant == 1)
            bad.inq_data()[0] ^= 0x5a;
        FaceManipulator m(project.get());
        Counts d;
        count_signals(&m, &d);
        m.init();
        ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
        visiontest::Messages messages;
        EXPECT_FALSE(m.set_ky_face_editor_data(variant == 2 ? nullptr : &bad)) << variant;
        EXPECT_GE(messages.count(), 1u);
        EXPECT_EQ(d.original + d.warped, 0);
        ASSERT_NE(m.inq_face_editor(), nullptr);
        EXPECT_EQ(m.inq_face_editor()->inq_no_faces(), 0);
        EXPECT_TRUE(m.inq_face_editor()->inq_no_warp_render_mode());
        EXPECT_NE(m.inq_face_editor()->inq_original_image(), nullptr);
    }
}

TEST(FaceManipulator, SubjectsAndFaceDeletion)
{
    auto project = one_person_project();
    auto second = bodytest::standing_model_at(0.0);
    ASSERT_TRUE(project->add_new_body(second.get()));
    project->inq_body_model(1)->inq_face()->set_face_rect(VRect(VPoint2D(330, 100), 60, 80, 0.0));
    FaceManipulator m(project.get());
    m.init();
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    Counts c;
    count_signals(&m, &c);
    {
        // A known face: nothing, not even the finder.
        visiontest::Messages messages;
        m.set_current_subject(0, false);
        EXPECT_EQ(messages.count(), 0u);
        EXPECT_EQ(c.original + c.warped, 0);
    }
    {
        // Person 1 is not known, and the finder has no landmark model here.
        visiontest::Messages messages;
        m.set_current_subject(1, false);
        EXPECT_TRUE(messages.has("Feature finder failed\n"));
        EXPECT_EQ(c.original + c.warped, 0);
    }
    EXPECT_TRUE(m.set_current_face(0));
    EXPECT_FALSE(m.set_current_face(1));
    EXPECT_FALSE(m.set_current_face(2));
    EXPECT_FALSE(m.set_current_face(-1));
    // Deleting person 1, who has no face, keeps person 0's.
    m.delete_face(1);
    EXPECT_EQ(m.inq_face_editor()->inq_no_faces(), 1);
    m.delete_face(0);
    EXPECT_EQ(m.inq_face_editor()->inq_no_faces(), 0);
    EXPECT_TRUE(m.inq_original_ky_mesh_points().inq_no_points() == 0);
}

TEST(FaceManipulator, SkinMaskKeptToTheFaceEllipse)
{
    struct Case
    {
        const char* what;
        bool far_ear;
    };
    double plain_area = 0.0;
    for (const Case& k : {Case{"points inside", false}, Case{"an ear far out", true}}) {
        SCOPED_TRACE(k.what);
        auto project = one_person_project();
        FaceManipulator m(project.get());
        m.init();
        KYSimpleFaceEditor::Face face = editor_face();
        if (k.far_ear)
            face.points[KYSimpleFaceEditor::left_ear] = ZVector2(300, kHeight - 100);
        ASSERT_TRUE(m.inq_face_editor()->add_face(face));
        m.restrict_skin_mask_to_face(0);
        const VEllipse stored = project->inq_body_model(0)->inq_skin_map()->inq_extended_face_ellipse();
        // The fade ellipse is the stored one shrunk by 1.2.
        const VEllipse fade(stored.centre, stored.axis_a / 1.2, stored.axis_b / 1.2, stored.angle);
        EXPECT_NEAR(stored.centre.x, 200, 1e-9);
        EXPECT_NEAR(stored.centre.y, 100, 1e-9);
        const std::shared_ptr<ZGeneralPixelMap> mask = m.inq_skin_mask();
        ASSERT_NE(mask, nullptr);
        int mismatches = 0, half_checked = 0;
        double area = 0.0;
        for (int ym = 0; ym < kHeight; ++ym)
            for (int x = 0; x < kWidth; ++x) {
                const double rho = ellipse_radius(fade, x + 0.5, kHeight - ym - 0.5);
                const int v = mask->inq_row(ym)[x];
                area += v > 0;
                int expected = 255;
                if (rho > 0.6)
                    expected = 0;
                else if (rho > 0.5)
                    expected = static_cast<int>(255 * (1.0 - 10.0 * (rho - 0.5)));
                if (std::abs(expected - v) > 1)
                    ++mismatches;
                if (std::fabs(rho - 0.55) < 0.0005) {
                    ++half_checked;
                    EXPECT_NEAR(v, 127, 2);
                }
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(half_checked, 0);
        if (!k.far_ear) {
            // Every face point was inside 0.75 x the face rectangle: 60 x 100
            // grown by 1.2 twice.
            EXPECT_NEAR(stored.axis_a, 60 * 1.44, 1e-9);
            EXPECT_NEAR(stored.axis_b, 100 * 1.44, 1e-9);
            plain_area = area;
        } else {
            // The ear at x = 300 lies 100 from the centre: the rectangle
            // grows to hold it, k = 200 / 60.
            EXPECT_NEAR(stored.axis_a, 200 * 1.44, 1e-6);
            EXPECT_LE(ellipse_radius(fade, 300, 100), 0.5 / 1.2 + 1e-9);
            EXPECT_GT(area, plain_area * 5);
        }
    }
}

// A face that came with stored state (an opened project) is known to the
// editor and selected, not found again; its skin map came without a face
// ellipse. Finding all faces gives it the ellipse, face region and skin
// mask a find gave it, so it renders; a second pass leaves the mask as it
// is. A skin map that holds an ellipse keeps it, and its mask is kept to
// the face all the same.
TEST(FaceManipulator, KnownFaceOfAnOpenedProjectGetsTheFaceRegionOfAFind)
{
    auto live_project = one_person_project();
    ZData block;
    std::vector<unsigned char> live_mask;
    VRect live_region;
    {
        FaceManipulator live(live_project.get());
        live.init();
        ASSERT_TRUE(live.inq_face_editor()->add_face(editor_face()));
        live.restrict_skin_mask_to_face(0);
        live_region = live.inq_face_region(0);
        const std::shared_ptr<ZGeneralPixelMap> mask = live.inq_skin_mask();
        ASSERT_NE(mask, nullptr);
        live_mask.assign(mask->inq_data(), mask->inq_data() + mask->inq_bytes_per_row() * mask->inq_height());
        ASSERT_TRUE(live.get_ky_face_editor_data(&block));
    }
    // Every face point lies inside 0.75 x the 80 x 100 face rectangle: the
    // ellipse is 60 x 100 grown by 1.2 twice about (200, 100), its box on
    // the pixel grid.
    ASSERT_NEAR(live_region.center.x, 200, 1.0);
    ASSERT_NEAR(live_region.center.y, 100, 1.0);
    ASSERT_NEAR(live_region.width, 60 * 1.44, 2.0);
    ASSERT_NEAR(live_region.height, 100 * 1.44, 2.0);

    auto project = one_person_project();
    project->inq_body_model(0)->inq_skin_map()->set_extended_face_ellipse(VEllipse());
    FaceManipulator m(project.get());
    ASSERT_TRUE(m.set_ky_face_editor_data(&block));
    ASSERT_TRUE(m.inq_face_region(0).inq_is_empty());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        m.find_all_face_points();
        const VRect region = m.inq_face_region(0);
        EXPECT_NEAR(region.center.x, live_region.center.x, 1e-9);
        EXPECT_NEAR(region.center.y, live_region.center.y, 1e-9);
        EXPECT_NEAR(region.width, live_region.width, 1e-9);
        EXPECT_NEAR(region.height, live_region.height, 1e-9);
        const std::shared_ptr<ZGeneralPixelMap> mask = m.inq_skin_mask();
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(static_cast<size_t>(mask->inq_bytes_per_row() * mask->inq_height()), live_mask.size());
        EXPECT_EQ(std::memcmp(mask->inq_data(), live_mask.data(), live_mask.size()), 0);
    }

    // An ellipse already held stays, and the opened face's mask is still
    // kept to the face, once, as it was before the save.
    auto kept = one_person_project();
    FaceManipulator k(kept.get());
    ASSERT_TRUE(k.set_ky_face_editor_data(&block));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        k.find_all_face_points();
        const VEllipse e = kept->inq_body_model(0)->inq_skin_map()->inq_extended_face_ellipse();
        EXPECT_NEAR(e.axis_a, 96, 1e-9);
        EXPECT_NEAR(e.axis_b, 130, 1e-9);
        const std::shared_ptr<ZGeneralPixelMap> mask = k.inq_skin_mask();
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(static_cast<size_t>(mask->inq_bytes_per_row() * mask->inq_height()), live_mask.size());
        EXPECT_EQ(std::memcmp(mask->inq_data(), live_mask.data(), live_mask.size()), 0);
    }
}

TEST(FaceManipulator, RenderPastesTheFaceRegionOpaque)
{
    for (int size : {kHeight, 50}) {
        SCOPED_TRACE(size);
        const int w = size == kHeight ? kWidth : 50;
        auto project = one_person_project(w, size);
        if (size == 50)
            project->inq_body_model(0)->inq_skin_map()->set_extended_face_ellipse(
                VEllipse(VPoint2D(25, 25), 20, 20, 0.0));
        FaceManipulator m(project.get());
        m.init();
        ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face(size)));
        // The editor's own picture is marked, translucent, so its pixels
        // show where they land.
        ZGeneralPixelMap* editor_image = m.inq_face_editor()->inq_original_image().get();
        for (int y = 0; y < editor_image->inq_height(); ++y)
            for (int x = 0; x < editor_image->inq_width(); ++x) {
                unsigned char* p = editor_image->inq_pixel(x, y);
                p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 40;
            }
        ImageData* data = project->inq_image_data();
        ASSERT_EQ(data->inq_p_retextured_mipmap(), nullptr);
        const VRect region = m.render(VRect(), 0);
        EXPECT_FALSE(m.inq_render_flag());
        ASSERT_NE(data->inq_p_retextured_mipmap(), nullptr);
        const ZGeneralPixelMap* level0 = data->inq_p_retextured_mipmap()->inq_pixmap(0);
        const ZGeneralPixelMap* original = data->inq_p_original_image_z();
        if (size == 50) {
            EXPECT_NEAR(region.width, 20, 1e-9);
            EXPECT_EQ(std::memcmp(level0->inq_data(), original->inq_data(),
                                  static_cast<size_t>(original->inq_bytes_per_row()) * 50),
                      0);
            continue;
        }
        // The ellipse's box 96 x 130 about (200, 100), on the pixel grid.
        EXPECT_NEAR(region.width, 96, 1e-9);
        EXPECT_NEAR(region.height, 130, 1e-9);
        const int x0 = 152, x1 = 248, top = 35, bottom = 165;
        int wrong = 0;
        for (int ym = 0; ym < size; ++ym)
            for (int x = 0; x < w; ++x) {
                const int y = size - 1 - ym;
                const bool inside = x >= x0 && x < x1 && y >= top && y < bottom;
                const unsigned char* p = level0->inq_pixel(x, ym);
                const unsigned char marked[4] = {1, 2, 3, 255};
                if (inside ? std::memcmp(p, marked, 4) != 0 : std::memcmp(p, original->inq_pixel(x, ym), 4) != 0)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(FaceManipulator, FaceCallsFromTwoThreadsWithCallingBackSlotsEnd)
{
    auto project = one_person_project();
    FaceManipulator m(project.get());
    m.init();
    m.inq_face_editor()->inq_session().inq_beauty_sliders()->add_node(ZSliderNode(1300, 0, 0, 100));
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    std::atomic<int> callbacks{0};
    // The slots run on the emitting thread and call back in, as the image
    // manipulator's do.
    QObject::connect(&m, &FaceManipulator::warped_ky_points_changed, &m, [&] {
        (void)m.inq_warped_ky_mesh_points();
        (void)m.inq_inner_mouth_indices();
        ++callbacks;
    }, Qt::DirectConnection);
    QObject::connect(&m, &FaceManipulator::original_ky_points_changed, &m, [&] {
        (void)m.inq_original_ky_mesh_points();
        (void)m.inq_slider_value(1300);
        ++callbacks;
    }, Qt::DirectConnection);

    auto worker = std::async(std::launch::async, [&] {
        for (int i = 0; i < 150; ++i) {
            m.find_all_face_points();
            m.set_point_position(KYSimpleFaceEditor::chin, VPoint2D(200, 140 + i % 7), i % 2 == 0);
            (void)m.inq_ky_face_editor_initialised();
        }
    });
    for (int i = 0; i < 150; ++i) {
        m.set_slider_value(0, 1300, 1 + i % 50);
        m.render(VRect(), 0);
        (void)m.inq_markup_points();
        m.restrict_skin_mask_to_face(0);
    }
    if (worker.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "FaceManipulator: the worker thread never ended (deadlock)\n");
        std::_Exit(1);
    }
    worker.get();
    // Every emission ran its slot: 150 x (2 + 2) from the worker, and one
    // per slider change on this thread.
    EXPECT_GE(callbacks.load(), 600 + 49);
    EXPECT_EQ(m.inq_face_editor()->inq_no_faces(), 1);
}

namespace {

// Looks, each time the skin mask has been written, whether a call from
// another thread has to wait for the manipulator's mutex meanwhile.
class MaskWatchingManipulator : public FaceManipulator
{
public:
    using FaceManipulator::FaceManipulator;
    ~MaskWatchingManipulator() override { join(); }

    void join()
    {
        for (std::thread& t : others)
            t.join();
        others.clear();
    }

    int writes = 0;
    int writes_seen_by_others = 0;

protected:
    void skin_mask_written() override
    {
        ++writes;
        auto done = std::make_shared<std::atomic<bool>>(false);
        others.emplace_back([this, done] {
            (void)inq_render_flag();
            *done = true;
        });
        // The other call ends at once unless the mutex is held here.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (*done)
            ++writes_seen_by_others;
    }

private:
    std::vector<std::thread> others;
};

}  // namespace

// The skin mask is the retouch engine's for a found face, which a render on
// another thread reads: it is written with the manipulator's mutex held, so
// another thread's call waits for the write to end.
TEST(FaceManipulator, SkinMaskIsWrittenUnderTheMutex)
{
    auto project = one_person_project();
    MaskWatchingManipulator m(project.get());
    m.init();
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    m.restrict_skin_mask_to_face(0);
    m.join();
    EXPECT_EQ(m.writes, 1);
    EXPECT_EQ(m.writes_seen_by_others, 0);
}

// inq_skin_mask hands out a copy taken under the mutex: changing it leaves
// the editor's mask as it was.
TEST(FaceManipulator, SkinMaskIsHandedOutAsACopy)
{
    auto project = one_person_project();
    FaceManipulator m(project.get());
    EXPECT_EQ(m.inq_skin_mask(), nullptr);
    m.init();
    ASSERT_TRUE(m.inq_face_editor()->add_face(editor_face()));
    m.restrict_skin_mask_to_face(0);
    const std::shared_ptr<ZGeneralPixelMap> copy = m.inq_skin_mask();
    ASSERT_NE(copy, nullptr);
    const std::shared_ptr<ZGeneralPixelMap> held = m.inq_face_editor()->inq_skin_mask();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(copy.get(), held.get());
    ASSERT_EQ(copy->inq_width(), held->inq_width());
    ASSERT_EQ(copy->inq_height(), held->inq_height());
    const size_t bytes = static_cast<size_t>(held->inq_bytes_per_row() * held->inq_height());
    const std::vector<unsigned char> before(held->inq_data(), held->inq_data() + bytes);
    // The centre of the face is skin.
    ASSERT_GT(before[static_cast<size_t>((kHeight - 100) * held->inq_bytes_per_row() + 200)], 0);
    std::memset(copy->inq_data(), 0, bytes);
    EXPECT_EQ(std::memcmp(held->inq_data(), before.data(), bytes), 0);
}
