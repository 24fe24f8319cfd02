// The skeleton markup stage over the controller and its canvases: joint
// drags recorded as merged CommandSkeletonMoveVertex steps, small moves
// ignored, the positioner re-placing unpinned joints, the belly button
// moving alone, undo restoring the progress flag, and the joint discs
// painted where the canvas's view maps the model's joints.
#include "Source/Modes/KYBodyModeMarkupSkeleton.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawSkeleton.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/CommandMarkupFaceNew.h"
#include "Source/Modes/CommandSkeletonMoveVertex.h"
#include "Source/Modes/KYBodyModeMarkupFace.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QUndoStack>

#include <opencv2/imgcodecs.hpp>

#include <cmath>

using BodySculpting::Skeleton;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

struct DataFolder {
    ZFileLocation saved = ZDataPath::inq_app_folder_path();
    DataFolder() { ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true)); }
    ~DataFolder() { ZDataPath::set_app_folder_path(saved); }
};

// A subject from a face box on the picture, then the skeleton stage.
struct SkeletonStage {
    DataFolder data;
    modetest::MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeMarkupSkeleton* mode = nullptr;

    bool open(const cv::Mat& bgr, const VRect& face)
    {
        f.main->inq_session()->set_project(
            std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(bgr, true)));
        if (!f.main->goto_right_mode(QStringLiteral("MARKUP_FACE"), true))
            return false;
        auto* face_mode = qobject_cast<KYBodyModeMarkupFace*>(f.main->inq_right_mode());
        HLXFaceLib::VFaceResult r;
        r.rect = face;
        f.main->inq_undo_stack()->push(new CommandMarkupFaceNew(face_mode, face_mode->inq_project(), r));
        if (!f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true))
            return false;
        mode = qobject_cast<KYBodyModeMarkupSkeleton*>(f.main->inq_right_mode());
        return mode && mode->skeleton_overlay;
    }
    BodySculpting::BodyModel* body() const { return f.main->inq_session()->inq_current_body_model(); }
    QUndoStack* stack() const { return f.main->inq_undo_stack(); }
    bool skeleton_changed() const { return f.main->inq_session()->inq_mode_progress()->inq_skeleton_changed(); }

    // A press on the joint, moves by the steps, a release, as the canvas
    // controller orders them: the mode's handler, then the overlay's step.
    void drag_joint(int joint, const std::vector<VPoint2D>& steps)
    {
        KYBodyDrawSkeleton* o = mode->skeleton_overlay;
        const VPoint2D at = o->inq_vertex_position(joint);
        o->inq_distance(at.to_qpointf());
        ASSERT_EQ(o->hit_vertex, joint);
        o->hit(QTransform());
        mode->update_skeleton(true);
        o->start_drag(QTransform());
        for (const VPoint2D& s : steps) {
            mode->update_skeleton(false);
            o->drag(QTransform(), (at + s).to_qpointf(), true);
        }
        mode->update_skeleton(false);
        o->end_drag(QTransform());
    }
};

cv::Mat grey_picture()
{
    return cv::Mat(600, 400, CV_8UC3, cv::Scalar(100, 110, 120));
}

const VRect face_box(VPoint2D(200, 80), 50, 50, 0.0);

double dist(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The w x h picture lies wholly inside the (unturned) view v, to a pixel.
::testing::AssertionResult shows_picture(const VRect& v, double w, double h)
{
    const double left = v.center.x - 0.5 * v.width, right = v.center.x + 0.5 * v.width;
    const double top = v.center.y - 0.5 * v.height, bottom = v.center.y + 0.5 * v.height;
    if (left <= 1.0 && top <= 1.0 && right >= w - 1.0 && bottom >= h - 1.0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "view x " << left << " to " << right << ", y " << top << " to " << bottom
                                         << " for a " << w << " x " << h << " picture";
}

}  // namespace

TEST(KYBodyModeMarkupSkeletonTest, JointDragIsOneMergedStep)
{
    SkeletonStage s;
    ASSERT_TRUE(s.open(grey_picture(), face_box));
    s.stack()->clear();
    EXPECT_FALSE(s.skeleton_changed());
    const Skeleton before = *s.body()->inq_skeleton();
    const VPoint2D elbow = before.inq_vertex_position(4);
    s.drag_joint(4, {VPoint2D(3, 2), VPoint2D(6, 4), VPoint2D(10, 8)});
    ASSERT_EQ(s.stack()->count(), 1);
    const Skeleton after = *s.body()->inq_skeleton();
    EXPECT_NEAR(dist(after.inq_vertex_position(4), elbow + VPoint2D(10, 8)), 0.0, 1e-9);
    EXPECT_TRUE(after.inq_vertex(4)->pinned_flag);
    EXPECT_TRUE(s.skeleton_changed());
    // The positioner re-placed some unpinned joint.
    double moved = 0.0;
    for (int j : {5, 7, 8, 10, 11, 12, 13, 14, 15})
        moved = std::max(moved, dist(after.inq_vertex_position(j), before.inq_vertex_position(j)));
    EXPECT_GT(moved, 0.01);
    // Another joint's drag is a separate step; undo goes back step by step
    // and restores the flag.
    s.drag_joint(7, {VPoint2D(-5, 5)});
    EXPECT_EQ(s.stack()->count(), 2);
    s.stack()->undo();
    s.stack()->undo();
    EXPECT_FALSE(s.skeleton_changed());
    for (int j = 0; j < 16; ++j)
        EXPECT_NEAR(dist(s.body()->inq_skeleton()->inq_vertex_position(j), before.inq_vertex_position(j)), 0.0, 1e-9)
            << j;
}

TEST(KYBodyModeMarkupSkeletonTest, SmallMovesAndTheBellyButton)
{
    SkeletonStage s;
    ASSERT_TRUE(s.open(grey_picture(), face_box));
    s.stack()->clear();
    // One picture pixel or less: nothing.
    s.drag_joint(5, {VPoint2D(0.6, 0.6), VPoint2D(1.0, 0.0)});
    EXPECT_EQ(s.stack()->count(), 0);
    // The belly button alone: the skeleton stays.
    s.body()->set_belly_button(VPoint2D(200, 260), true);
    s.mode->draw();
    const Skeleton before = *s.body()->inq_skeleton();
    s.drag_joint(16, {VPoint2D(5, 5), VPoint2D(12, 3)});
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_NEAR(dist(s.body()->inq_belly_button(), VPoint2D(212, 263)), 0.0, 1e-9);
    const auto* cmd = static_cast<const CommandSkeletonMoveVertex*>(s.stack()->command(0));
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(cmd->old_skeleton->inq_vertex_position(j).x, cmd->new_skeleton->inq_vertex_position(j).x) << j;
        EXPECT_NEAR(dist(s.body()->inq_skeleton()->inq_vertex_position(j), before.inq_vertex_position(j)), 0.0, 1e-9);
    }
    s.stack()->undo();
    EXPECT_NEAR(dist(s.body()->inq_belly_button(), VPoint2D(200, 260)), 0.0, 1e-9);
    // The fixed joints (forehead, chin, chest, pelvis) are not moved by a
    // command.
    CommandSkeletonMoveVertex chest(s.mode, 2, VPoint2D(10, 10), false);
    EXPECT_EQ(chest.new_skeleton->inq_vertex_position(2).x, chest.old_skeleton->inq_vertex_position(2).x);
}

TEST(KYBodyModeMarkupSkeletonTest, JointDiscsWhereTheViewMapsTheJoints)
{
    ASSERT_TRUE(propertiestest::ensure_properties());
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!path.empty(), "no opencv-doc");
    SkeletonStage s;
    // The face box of messi5's marks (forehead (246, 95), chin (245, 129)).
    ASSERT_TRUE(s.open(cv::imread(path), VRect(VPoint2D(245.5, 112), 34, 34, 0.0)));
    VQCanvas* canvas = s.mode->inq_drawing_canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->resize(640, 480);
    canvas->fit_bounds_to_view();
    canvas->animate_transform_end();
    s.mode->draw();
    const QImage img = canvastest::paint_canvas(*canvas);
    const QTransform t = canvas->inq_qtransform();
    const KYBodyColorDefs colours;
    int checked = 0;
    for (int j : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}) {
        const QPointF p = t.map(s.body()->inq_skeleton()->inq_vertex_position(j).to_qpointf());
        const int x = int(std::lround(p.x())), y = int(std::lround(p.y()));
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
            continue;
        // A later disc may lie over this one where joints crowd together.
        bool covered = false;
        for (int k : {3, 4, 5, 6, 7, 8, 16, 10, 11, 12, 13, 14, 15}) {
            if (k == j)
                continue;
            const QPointF q = t.map(s.mode->skeleton_overlay->inq_vertex_position(k).to_qpointf());
            covered |= std::hypot(q.x() - p.x(), q.y() - p.y()) < s.mode->skeleton_overlay->inq_radius(true, k) + 4;
        }
        if (covered)
            continue;
        EXPECT_TRUE(canvastest::looks(canvastest::pixel(img, x, y), colours.inq_vertex_color(j))) << j;
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

// Back in the stage from a view zoomed on the face (as the edit sections
// leave it) while the canvas layout stays as it was: no layout transition
// will come to start a held-back zoom, so the stage must start it itself
// and the whole picture comes into view. With a layout change the zoom
// waits for the transition's end.
TEST(KYBodyModeMarkupSkeletonTest, ReenteredStageBringsTheWholePictureIntoView)
{
    ASSERT_TRUE(propertiestest::ensure_properties());
    SkeletonStage s;
    ASSERT_TRUE(s.open(grey_picture(), face_box));
    KYBodyCanvasViewManager* views = s.f.main->inq_view_manager();
    ASSERT_NE(views, nullptr);
    const VRect zoomed(VPoint2D(200, 80), 80, 60, 0.0);

    for (bool layout_change : {false, true}) {
        SCOPED_TRACE(layout_change ? "layout changes" : "layout unchanged");
        ASSERT_TRUE(s.f.main->goto_right_mode(QStringLiteral("MARKUP_FACE"), true));
        // Whatever the face stage asked for is over.
        views->trigger_animation();
        views->end_animation();
        views->set_view_rect(CHANGED_BY_VIEW_MANAGER, zoomed);
        ASSERT_FALSE(shows_picture(views->inq_view_bounds(), 400, 600));
        if (layout_change)
            views->change_canvas_visibility(HLXVisionLib::VString("BOTH_CANVASES"));
        ASSERT_EQ(views->inq_canvas_visibility_changed(), layout_change);

        ASSERT_TRUE(s.f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true));
        ASSERT_NE(qobject_cast<KYBodyModeMarkupSkeleton*>(s.f.main->inq_right_mode()), nullptr);
        if (layout_change) {
            // Held back: the view stays until the transition has ended.
            EXPECT_TRUE(views->inq_animation_pending());
            views->end_animation();
            EXPECT_FALSE(shows_picture(views->inq_view_bounds(), 400, 600));
            views->trigger_animation();
        }
        EXPECT_FALSE(views->inq_animation_pending());
        views->end_animation();
        EXPECT_TRUE(shows_picture(views->inq_view_bounds(), 400, 600));
    }
}
