// The curve markup stage in a real Qt Quick window: over the zoomed right
// arm each visible grip's white ring, read back from the window, lies where
// the right canvas's view maps the handle's or joint's position, the joint
// dots show their joint colours inside their grips, and each bone line has
// its lower joint's colour at its middle. Needs OpenGL: runs under Xvfb
// (the "window" label) and skips on the offscreen platform.
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawCurveHandle.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/Source/Application/PropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <memory>

using HLXVisionLib::VPoint2D;

namespace {

int colour_distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

TEST(KYBodyModeMarkupAdjustCurveWindow, GripsAndBonesWhereTheViewMapsThem)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(QColor(10, 20, 30));
    window->resize(1000, 900);
    auto items = std::make_unique<canvasitems::Items>(window->contentItem(), QSizeF(500, 700));
    items->open(HLXVisionLib::VImage(cv::Mat(720, 400, CV_8UC3, cv::Scalar(60, 60, 60)), false), "MARKUP_FACE");
    BodySculpting::BodyModelProject* project = items->main->inq_session()->inq_project();
    auto model = bodytest::table_model(bodytest::standing_skeleton());
    model->set_project(project);
    project->inq_body_models()->push_back(model.release());
    items->main->inq_session()->set_current_body_index(0);
    ASSERT_TRUE(items->main->goto_right_mode(QStringLiteral("MARKUP_ADJUST_CURVE"), true));
    auto* mode = qobject_cast<KYBodyModeMarkupAdjustCurve*>(items->main->inq_right_mode());
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(mode->bone_overlay, nullptr);
    VQCanvas* canvas = items->right->inq_canvas();
    canvas->animate_transform_end();
    mode->draw();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(100);
    const QImage img = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QTransform t = canvas->inq_qtransform();
    const double s = canvas->m_logical_dpi / 100.0;
    auto at = [&](const QPointF& p) { return QColor::fromRgb(img.pixel(500 + int(std::lround(p.x())), int(std::lround(p.y())))); };
    auto inside = [&](const QPointF& p) { return p.x() >= 20 && p.y() >= 20 && p.x() < 480 && p.y() < 680; };
    // Every visible grip's ring, four points of it.
    std::vector<QPointF> centres;
    int rings = 0;
    for (const auto* list : {&mode->curve_handle_overlays, &mode->joint_handles})
        for (const KYBodyDrawCurveHandle* g : *list)
            if (g->m_visible)
                centres.push_back(t.map(g->position.to_qpointf()));
    for (int i = 0; i < 12; ++i) {
        const KYBodyDrawCurveHandle* g = mode->curve_handle_overlays[i];
        if (!g->m_visible)
            continue;
        // The grip sits where the handle's position on its curve maps.
        const VPoint2D want = mode->curve_handles[i].inq_canvas_position();
        EXPECT_NEAR(g->position.x, want.x, 1e-9);
        EXPECT_NEAR(g->position.y, want.y, 1e-9);
    }
    for (const QPointF& c : centres) {
        const double r = s * 16.0;
        for (const QPointF d : {QPointF(r, 0), QPointF(-r, 0), QPointF(0, r), QPointF(0, -r)}) {
            if (!inside(c + d))
                continue;
            EXPECT_LE(colour_distance(at(c + d), Qt::white), 30) << c.x() << "," << c.y();
            ++rings;
        }
    }
    EXPECT_GE(rings, 20);
    // Joint dots inside the joint grips, and the bone lines at their middles.
    const KYBodyColorDefs colours;
    const BodySculpting::Skeleton* skeleton = items->main->inq_session()->inq_current_skeleton();
    int joints = 0;
    for (int j : {6, 7, 8}) {
        const QPointF p = t.map(skeleton->inq_vertex_position(j).to_qpointf());
        if (!inside(p))
            continue;
        EXPECT_LE(colour_distance(at(p), colours.inq_vertex_color(j)), 24) << "joint " << j;
        ++joints;
    }
    EXPECT_GE(joints, 2);
    int bones = 0;
    for (const auto& bone : {std::pair<int, int>{6, 7}, std::pair<int, int>{7, 8}}) {
        const QPointF m = (t.map(skeleton->inq_vertex_position(bone.first).to_qpointf()) +
                           t.map(skeleton->inq_vertex_position(bone.second).to_qpointf())) / 2.0;
        bool ring_near = false;
        for (const QPointF& c : centres)
            ring_near |= std::fabs(std::hypot(m.x() - c.x(), m.y() - c.y()) - s * 16.0) < s * 6.0;
        if (!inside(m) || ring_near)
            continue;
        EXPECT_LE(colour_distance(at(m), colours.inq_vertex_color(bone.second)), 24) << bone.first;
        ++bones;
    }
    EXPECT_GE(bones, 1);
    items.reset();
    window.reset();
}
