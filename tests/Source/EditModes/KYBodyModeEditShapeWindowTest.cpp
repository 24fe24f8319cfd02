// The shape section in a real Qt Quick window on the edit sections' fixture
// picture (messi5 enlarged, one person): "slim" driven to 0.8 changes the
// right canvas's pixels over the body and not in the corners far from it,
// and undo gives back the first screenshot exactly; the QML section itself,
// loaded over the native shape mode and signal hub, shows "built" for a man
// and "curvy" for a woman, and the sliders and the header state the mode
// sets push no command. Needs OpenGL: runs under Xvfb (the "window" label) and skips on
// the offscreen platform.
#include "Source/EditModes/KYBodyModeEditShape.h"

#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/Source/EditModes/EditModesWindowSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using HLXVisionLib::VRect;

namespace {

// The fixture's project on the window's canvas items, its person current,
// the shape section entered on the right canvas, which shows the whole
// picture. The data folder is the build's while it lives.
struct WindowScene
{
    ZFileLocation saved_data = ZDataPath::inq_app_folder_path();
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<canvasitems::Items> items;
    KYBodyModeEditShape* shape = nullptr;

    explicit WindowScene(bool female)
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(800, 420);
        items = std::make_unique<canvasitems::Items>(window->contentItem());
        EXPECT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(),
                                                            editmodestest::fixture_picture(), female));
        items->main->goto_navigator_mode("NAVIGATOR");
    }
    ~WindowScene()
    {
        items.reset();
        window.reset();
        ZDataPath::set_app_folder_path(saved_data);
    }

    bool enter_shape()
    {
        items->main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        shape = qobject_cast<KYBodyModeEditShape*>(items->main->inq_right_mode());
        if (!shape)
            return false;
        items->views()->set_to_picture();
        items->right->inq_canvas()->animate_transform_end();
        shape->update_canvas_image();
        shape->draw();
        return true;
    }

    // The right canvas's part of the window.
    QImage grab_right()
    {
        QTest::qWait(150);
        const QImage all = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        return all.copy(400, 0, 400, 300);
    }
};

}  // namespace

TEST(KYBodyModeEditShapeWindow, SlimChangesTheBodyNotTheCornersAndUndoGivesTheFirstPictureBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    WindowScene scene(false);
    ASSERT_TRUE(scene.enter_shape());
    ASSERT_TRUE(scene.shape->inq_slider_control()->inq_initialised());
    // The outlines and joints off: only the picture is compared.
    QEvent leave(QEvent::Leave);
    scene.shape->leave_event(&leave);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    const QImage first = scene.grab_right();

    for (double v : {0.6, 0.7, 0.8})
        scene.shape->slider_changed(QStringLiteral("slim"), v);
    ASSERT_EQ(scene.items->main->inq_undo_stack()->count(), 1);
    const QImage slim = scene.grab_right();

    // The body's bounds on the canvas (the person's joints span x 125..275,
    // y 100..630 of the 1000 x 720 picture), through the canvas's view.
    const QTransform t = scene.items->right->inq_canvas()->inq_qtransform();
    const QRect body = t.mapRect(QRectF(QPointF(95, 40), QPointF(305, 680))).toAlignedRect();
    // The canvas shows the photograph: the picture's area is not the
    // window's background.
    const QRect picture = t.mapRect(QRectF(0, 0, 1000, 720)).toAlignedRect();
    int background = 0;
    for (int y = picture.top() + 1; y < picture.bottom(); ++y)
        for (int x = picture.left() + 1; x < picture.right(); ++x)
            background += first.pixel(x, y) == qRgb(10, 20, 30);
    EXPECT_LT(background, picture.width() * picture.height() / 100);
    const int inside = editmodestest::changed_pixels(first, slim, body);
    std::printf("%d pixels changed over the body\n", inside);
    EXPECT_GT(inside, 100) << "over the body " << body.x() << "," << body.y() << " " << body.width() << "x"
                           << body.height();
    // The corners on the far side of the picture from the body.
    for (const QRect corner : {QRect(picture.right() - 40, picture.top() + 2, 38, 30),
                               QRect(picture.right() - 40, picture.bottom() - 32, 38, 30)})
        EXPECT_EQ(editmodestest::changed_pixels(first, slim, corner), 0) << corner.x() << "," << corner.y();

    scene.items->main->inq_undo_stack()->undo();
    const QImage undone = scene.grab_right();
    EXPECT_TRUE(undone == first) << editmodestest::changed_pixels(first, undone, QRect(0, 0, 400, 300))
                                 << " pixels differ after undo";
}

TEST(KYBodyModeEditShapeWindow, TheSectionShowsTheGendersTopSliderAndItsEchoesPushNothing)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    WindowScene scene(false);
    QQmlEngine engine;
    KYBodyMain* main = scene.items->main.get();
    QString error;
    std::unique_ptr<QObject> root = editmodestest::load_section(
        engine, main, "shape_mode", main->inq_mode(QStringLiteral("EDIT_SHAPE")), 400, 900,
                       "  SectionShape { objectName: \"section\"; width: 400; open: true }\n",
        &error);
    ASSERT_NE(root, nullptr) << error.toStdString();
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(scene.window->contentItem());
    item->setX(0);
    item->setY(300);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    QObject* section = root->findChild<QObject*>("section");
    ASSERT_NE(section, nullptr);
    auto shown = [&](const char* name) {
        QObject* o = section->findChild<QObject*>(QString::fromLatin1(name));
        return o && o->property("visible").toBool();
    };

    // A man: "built", not "curvy"; the mode sets every slider on entry and
    // their echoes arrive while it is busy.
    ASSERT_TRUE(scene.enter_shape());
    QTest::qWait(50);
    EXPECT_TRUE(shown("built"));
    EXPECT_FALSE(shown("curvy"));
    EXPECT_TRUE(shown("slim"));
    EXPECT_EQ(main->inq_undo_stack()->count(), 0);

    // The same person as a woman, the section entered again.
    main->inq_session()->inq_project()->inq_body_model(0)->inq_face()->set_female(true);
    main->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
    ASSERT_TRUE(scene.enter_shape());
    QTest::qWait(50);
    EXPECT_TRUE(shown("curvy"));
    EXPECT_FALSE(shown("built"));
    EXPECT_EQ(main->inq_undo_stack()->count(), 0);

    // A value the user sets in the section is one command.
    QObject* slim = section->findChild<QObject*>(QStringLiteral("slim"));
    ASSERT_NE(slim, nullptr);
    slim->setProperty("slider_value", 0.7);
    QTest::qWait(50);
    EXPECT_EQ(main->inq_undo_stack()->count(), 1);

    // The header's on/off button switches both warping sections in one
    // command; undo puts the header back on through the hub, and that
    // echo pushes nothing.
    ASSERT_TRUE(section->property("section_on").toBool());
    section->setProperty("section_on", false);
    QTest::qWait(50);
    EXPECT_EQ(main->inq_undo_stack()->count(), 2);
    EXPECT_FALSE(scene.shape->inq_section_on());
    main->inq_undo_stack()->undo();
    QTest::qWait(50);
    EXPECT_TRUE(section->property("section_on").toBool());
    EXPECT_TRUE(scene.shape->inq_section_on());
    EXPECT_EQ(main->inq_undo_stack()->count(), 2);
    EXPECT_EQ(main->inq_undo_stack()->index(), 1);
    root.reset();
}
