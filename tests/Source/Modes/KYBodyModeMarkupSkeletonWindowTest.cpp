// The skeleton markup stage in a real Qt Quick window on messi5: each joint
// disc's centre pixel, read back from the window, has its joint colour
// where the right canvas's view maps the body model's joint. Needs OpenGL:
// runs under Xvfb (the "window" label) and skips on the offscreen platform.
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"

#include "BodySculpting/Model/BodyModel.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawSkeleton.h"
#include "Source/Modes/CommandMarkupFaceNew.h"
#include "Source/Modes/KYBodyModeMarkupFace.h"
#include "Source/Modes/KYBodyModeMarkupSkeleton.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <memory>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

TEST(KYBodyModeMarkupSkeletonWindow, JointDiscsOverMessi)
{
    // Asked first, so that a skipped run returns before the application folder is changed or a
    // window is made.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    {
        auto window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        // The sampling below takes the right canvas to begin at x = 400 of these 800 pixels, and
        // reads only a 400 x 300 part of it.
        window->resize(800, 420);
        auto items = std::make_unique<canvasitems::Items>(window->contentItem());
        items->open(HLXVisionLib::VImage(HLXVisionLib::VString(path)), "MARKUP_FACE");
        auto* face_mode = qobject_cast<KYBodyModeMarkupFace*>(items->main->inq_right_mode());
        ASSERT_NE(face_mode, nullptr);
        // The face box of messi5's marks: forehead (246, 95), chin (245, 129).
        HLXFaceLib::VFaceResult face;
        // The centre is the midpoint of the two marks, ((246 + 245) / 2, (95 + 129) / 2) = (245.5,
        // 112), and the side is their height difference, 129 - 95 = 34.
        face.rect = VRect(VPoint2D(245.5, 112), 34, 34, 0.0);
        // Pushing runs the command's redo at once and hands it to the stack, so the face command
        // has run before the skeleton stage is entered.
        items->main->inq_undo_stack()->push(new CommandMarkupFaceNew(face_mode, face_mode->inq_project(), face));
        ASSERT_TRUE(items->main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true));
        auto* mode = qobject_cast<KYBodyModeMarkupSkeleton*>(items->main->inq_right_mode());
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(mode->skeleton_overlay, nullptr);
        items->views()->set_to_picture();
        VQCanvas* canvas = items->right->inq_canvas();
        // Ends a running view animation, so that the transform read after the grab is the one the
        // discs were painted with.
        canvas->animate_transform_end();
        mode->draw();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // An exposed window may not have shown its newest frame yet; the wait serves events before
        // the grab.
        QTest::qWait(100);
        const QImage img = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        const QTransform t = canvas->inq_qtransform();
        const KYBodyDrawSkeleton* o = mode->skeleton_overlay;
        const KYBodyColorDefs colours;
        int checked = 0;
        for (int j : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}) {
            const VPoint2D joint = items->main->inq_session()->inq_current_skeleton()->inq_vertex_position(j);
            const QPointF p = t.map(joint.to_qpointf());
            bool covered = false;
            for (int k : {3, 4, 5, 6, 7, 8, 16, 10, 11, 12, 13, 14, 15})
                if (k != j) {
                    const QPointF q = t.map(o->inq_vertex_position(k).to_qpointf());
                    // A joint is left out when another disc, grown by 4 pixels, reaches its
                    // centre: a disc of radius 6 rules out joints nearer than 10 pixels.
                    covered |= std::hypot(q.x() - p.x(), q.y() - p.y()) < o->inq_radius(true, k) + 4;
                }
            const int x = 400 + int(std::lround(p.x())), y = int(std::lround(p.y()));
            if (covered || p.x() < 0 || p.y() < 0 || p.x() >= 400 || p.y() >= 300)
                continue;
            const QColor got = QColor::fromRgb(img.pixel(x, y)), want = colours.inq_vertex_color(j);
            // The three channel differences are summed: 8 in each channel still passes, and so
            // does 24 in a single one.
            EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                          std::abs(got.blue() - want.blue()),
                      24)
                << "joint " << j << " at " << x << "," << y;
            ++checked;
        }
        // Without a minimum, a view that put every joint outside the canvas would pass with
        // nothing compared.
        EXPECT_GE(checked, 4);
        // The items hang from the window's content item, so they go first, and both go before the
        // folder path is put back.
        items.reset();
        window.reset();
    }
    ZDataPath::set_app_folder_path(saved);
}
