// The shape tools section in a real Qt Quick window on the edit sections'
// fixture project: a "drag" stroke changes the right canvas's picture only
// within reach of the stroke, and undoing it gives the picture back
// exactly; "edit body", chosen before the section is entered (as the
// interface does when it loads), shows its outlines and joints on entry.
// Needs OpenGL: runs under Xvfb (the "window" label) and skips on the
// offscreen platform.
#include "Source/EditModes/KYBodyModeEditTools.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawCircleCursor.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <memory>

using HLXVisionLib::VPoint2D;

namespace {

// The distance from p to the segment ab.
double segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double l2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = l2 > 0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / l2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    const QPointF q = a + t * ab;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

int grey(QRgb c)
{
    return qGray(c);
}

int largest_channel_difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

TEST(KYBodyModeEditToolsWindow, DragStrokeChangesOnlyItsReachAndUndoGivesThePictureBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    {
        auto window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(800, 420);
        auto items = std::make_unique<canvasitems::Items>(window->contentItem());
        ASSERT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(),
            editmodestest::fixture_picture()));
        items->main->goto_navigator_mode("NAVIGATOR");
        ASSERT_TRUE(items->main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true));
        auto* tools = qobject_cast<KYBodyModeEditTools*>(items->main->inq_right_mode());
        ASSERT_NE(tools, nullptr);
        items->views()->set_to_picture();
        VQCanvas* canvas = items->right->inq_canvas();
        canvas->animate_transform_end();
        tools->set_drag_tool();
        tools->set_brush_size_from_qml(std::log10(0.4));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto grab = [&]() {
            // The outline follows the pointer: hidden for the pictures.
            if (tools->inq_circle_cursor()->cursor_draw)
                tools->inq_circle_cursor()->set_visible(false);
            tools->update_canvas_image();
            tools->draw();
            QTest::qWait(150);
            return window->grabWindow().convertToFormat(QImage::Format_RGB32);
        };
        const QImage before = grab();

        const QTransform t = canvas->inq_qtransform();
        const std::vector<VPoint2D> path = {VPoint2D(150, 330), VPoint2D(165, 330), VPoint2D(180, 331),
                                            VPoint2D(195, 332)};
        auto event = [&](QEvent::Type type, const VPoint2D& p, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, t.map(p.to_qpointf()), button, buttons, Qt::NoModifier);
            if (type == QEvent::MouseButtonPress)
                tools->mouse_press(&e);
            else if (type == QEvent::MouseMove)
                tools->mouse_move(&e);
            else
                tools->mouse_release(&e);
        };
        event(QEvent::MouseMove, path.front(), Qt::NoButton, Qt::NoButton);
        event(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
        for (size_t i = 1; i < path.size(); ++i)
            event(QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
        event(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
        const QImage after = grab();

        // Reach on screen: the brush radius plus the drag's length plus one
        // mesh cell (the triangles with a moved corner), at the view's scale.
        const double scale = std::hypot(t.m11(), t.m12());
        const double radius = tools->inq_brush_radius_in_pixels();
        const double cell = 720.0 / BodySculpting::ImageMeshes::inq_no_mesh_points_smallest_side();
        const double drag = std::hypot(path.back().x - path.front().x, path.back().y - path.front().y);
        const double reach = (radius + drag + 2.0 * cell) * scale + 2.0;
        const QPointF origin = items->right->mapToScene(QPointF(0, 0));
        int changed = 0, outside = 0;
        for (int y = 0; y < static_cast<int>(items->right->height()); ++y)
            for (int x = 0; x < static_cast<int>(items->right->width()); ++x) {
                const int wx = static_cast<int>(origin.x()) + x, wy = static_cast<int>(origin.y()) + y;
                if (std::abs(grey(before.pixel(wx, wy)) - grey(after.pixel(wx, wy))) <= 2)
                    continue;
                ++changed;
                double d = 1e9;
                for (size_t i = 1; i < path.size(); ++i)
                    d = std::min(d, segment_distance(QPointF(x, y), t.map(path[i - 1].to_qpointf()),
                                                     t.map(path[i].to_qpointf())));
                if (d > reach)
                    ++outside;
            }
        EXPECT_GT(changed, 20);
        EXPECT_EQ(outside, 0) << "of " << changed << " changed pixels, reach " << reach;

        items->main->inq_undo_stack()->undo();
        const QImage undone = grab();
        int differ = 0;
        for (int y = 0; y < static_cast<int>(items->right->height()); ++y)
            for (int x = 0; x < static_cast<int>(items->right->width()); ++x) {
                const int wx = static_cast<int>(origin.x()) + x, wy = static_cast<int>(origin.y()) + y;
                differ += before.pixel(wx, wy) != undone.pixel(wx, wy);
            }
        EXPECT_EQ(differ, 0);
    }
    ZDataPath::set_app_folder_path(saved);
}

// The section picks its first tool, "edit body", when the interface loads,
// before any picture is open; entering the tools mode afterwards must show
// what that tool drags. Where the warped person's outlines and joints lie
// (from the body model, mapped through the canvas's view), the window
// shows something other than the bare picture that a brush tool leaves,
// and the entry looks exactly as choosing "edit body" again does.
TEST(KYBodyModeEditToolsWindow, CurveToolChosenBeforeEntryShowsOutlinesAndJoints)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    {
        auto window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(800, 420);
        auto items = std::make_unique<canvasitems::Items>(window->contentItem());
        auto* tools = qobject_cast<KYBodyModeEditTools*>(items->main->inq_mode(QStringLiteral("EDIT_TOOLS")));
        ASSERT_NE(tools, nullptr);
        tools->set_curves_tool();
        ASSERT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(),
            editmodestest::fixture_picture()));
        items->main->goto_navigator_mode("NAVIGATOR");
        ASSERT_TRUE(items->main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true));
        ASSERT_EQ(items->main->inq_right_mode(), tools);
        ASSERT_EQ(tools->inq_current_tool(), KYBodyModeEditTools::TOOL_CURVES);
        items->views()->set_to_picture();
        VQCanvas* canvas = items->right->inq_canvas();
        canvas->animate_transform_end();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto grab = [&]() {
            tools->draw();
            QTest::qWait(150);
            return window->grabWindow().convertToFormat(QImage::Format_RGB32);
        };
        const QImage entered = grab();
        tools->set_drag_tool();
        if (tools->inq_circle_cursor()->cursor_draw)
            tools->inq_circle_cursor()->set_visible(false);
        const QImage bare = grab();
        tools->set_curves_tool();
        const QImage chosen = grab();

        const QTransform t = canvas->inq_qtransform();
        const QPointF origin = items->right->mapToScene(QPointF(0, 0));
        const QRectF inside(origin, QSizeF(items->right->width(), items->right->height()));
        // Marked where a point of the picture lands in the window, or not
        // when it falls outside the right canvas.
        auto differs_at = [&](const VPoint2D& p, const QImage& a, const QImage& b, bool* in) {
            const QPointF q = t.map(p.to_qpointf()) + origin;
            *in = inside.adjusted(2, 2, -2, -2).contains(q);
            if (!*in)
                return false;
            // The outline is several pixels wide: any pixel of the 3 x 3
            // around the point will do.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = static_cast<int>(std::lround(q.x())) + dx;
                    const int y = static_cast<int>(std::lround(q.y())) + dy;
                    if (largest_channel_difference(a.pixel(x, y), b.pixel(x, y)) > 24)
                        return true;
                }
            return false;
        };
        const BodySculpting::BodyModel* person = items->main->inq_session()->inq_current_body_model_warped();
        ASSERT_NE(person, nullptr);
        int on_canvas = 0, drawn = 0;
        for (const BodySculpting::BodyCurve* curve : person->inq_curves()) {
            const double n = curve->spline.inq_no_segments();
            for (int k = 0; k <= 40; ++k) {
                bool in = false;
                drawn += differs_at(curve->spline.inq_position(n * k / 40.0), entered, bare, &in);
                on_canvas += in;
            }
        }
        ASSERT_GT(on_canvas, 100);
        EXPECT_GT(drawn, on_canvas * 3 / 4) << "outline points drawn on entry, of " << on_canvas;

        const BodySculpting::Skeleton* skeleton = person->inq_skeleton();
        ASSERT_NE(skeleton, nullptr);
        int joints = 0, joints_drawn = 0;
        for (unsigned int j = 0; j < skeleton->inq_no_vertices(); ++j) {
            bool in = false;
            joints_drawn += differs_at(skeleton->inq_vertex_position(j), entered, bare, &in);
            joints += in;
        }
        ASSERT_GT(joints, 8);
        EXPECT_GT(joints_drawn, joints / 2) << "joints drawn on entry, of " << joints;

        int unlike = 0;
        for (int y = 0; y < static_cast<int>(inside.height()); ++y)
            for (int x = 0; x < static_cast<int>(inside.width()); ++x) {
                const int wx = static_cast<int>(origin.x()) + x, wy = static_cast<int>(origin.y()) + y;
                unlike += entered.pixel(wx, wy) != chosen.pixel(wx, wy);
            }
        EXPECT_EQ(unlike, 0) << "pixels of the entry unlike choosing edit body again";
    }
    ZDataPath::set_app_folder_path(saved);
}
