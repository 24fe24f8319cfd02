// The face section in a real Qt Quick window on the edit sections' fixture
// picture with one face in the face editor: the face markup's points show
// on the left canvas, switching the section off hides them and undo gives
// back the first screenshot exactly; the QML section and its "Face not
// frontal" box, loaded over the native face mode and signal hub, take the
// values the mode announces without pushing a command, and a click on the
// box switches the section off in one step that undo reverses. Needs
// OpenGL: runs under Xvfb (the "window" label) and skips on the offscreen
// platform.
#include "Source/EditModes/KYBodyModeEditFace.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyDrawFaceFeatures.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"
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
#include <memory>

using HLXVisionLib::VRect;

namespace {

// The fixture's project on the window's canvas items with one face about
// the person's face rectangle, the face section entered with both
// canvases showing the whole picture.
struct WindowScene
{
    ZFileLocation saved_data = ZDataPath::inq_app_folder_path();
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<canvasitems::Items> items;
    KYBodyModeEditFace* face = nullptr;
    KYBodyModeEditFaceMarkup* markup = nullptr;

    WindowScene()
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(800, 560);
        items = std::make_unique<canvasitems::Items>(window->contentItem());
        EXPECT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(),
            editmodestest::fixture_picture()));
        items->main->goto_navigator_mode("NAVIGATOR");
    }
    ~WindowScene()
    {
        items.reset();
        window.reset();
        ZDataPath::set_app_folder_path(saved_data);
    }

    KYBodyMain* main() const { return items->main.get(); }

    // The face in the face editor's coordinates (rows from the bottom),
    // its named points spread over the face rectangle.
    bool add_face()
    {
        BodySculpting::FaceManipulator* m = main()->inq_image_manipulator()->inq_face_manipulator();
        if (!m || !m->inq_face_editor())
            return false;
        const VRect r = main()->inq_session()->inq_project()->inq_body_model(0)->inq_face()->inq_face_rect();
        const double h = editmodestest::picture_height;
        KYSimpleFaceEditor::Face f;
        f.rect = ZIntRect(ZIntVector2(int(r.center.x - r.width / 2), int(h - r.center.y - r.height / 2)),
                          ZIntVector2(int(r.center.x + r.width / 2), int(h - r.center.y + r.height / 2)));
        for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
            f.points[p] = ZVector2(r.center.x - 0.3 * r.width + (p % 7) * 0.1 * r.width,
                                   h - (r.center.y - 0.25 * r.height + (p / 7) * 0.2 * r.height));
        f.mesh_points = {ZVector2(r.center.x - 5, h - r.center.y), ZVector2(r.center.x + 5, h - r.center.y),
                         ZVector2(r.center.x, h - r.center.y - 8), ZVector2(r.center.x, h - r.center.y + 8)};
        f.nonrigid = {true, true, true, true};
        f.inner_mouth = {0, 1};
        f.outer_mouth = {2};
        return m->inq_face_editor()->add_face(f);
    }

    bool enter_face()
    {
        face = qobject_cast<KYBodyModeEditFace*>(main()->inq_mode(QStringLiteral("EDIT_FACE")));
        if (!face || !face->init())
            return false;
        main()->goto_right_mode(QStringLiteral("EDIT_FACE"), true);
        if (main()->inq_right_mode() != face)
            return false;
        markup = qobject_cast<KYBodyModeEditFaceMarkup*>(main()->inq_left_mode());
        items->views()->set_to_picture();
        items->left->inq_canvas()->animate_transform_end();
        items->right->inq_canvas()->animate_transform_end();
        main()->inq_undo_stack()->clear();
        return markup != nullptr;
    }

    // The left canvas's part of the window.
    QImage grab_left()
    {
        QTest::qWait(150);
        const QImage all = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        return all.copy(0, 0, 400, 300);
    }
};

}  // namespace

TEST(KYBodyModeEditFaceWindow, SectionOffHidesTheMarkupPointsAndUndoShowsThemAgain)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    WindowScene scene;
    ASSERT_TRUE(scene.add_face());
    ASSERT_TRUE(scene.enter_face());
    ASSERT_NE(scene.markup->inq_face_features(), nullptr);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    const QImage first = scene.grab_left();

    // The points' area on the left canvas, and a corner far from it.
    const VRect r = scene.main()->inq_session()->inq_project()->inq_body_model(0)->inq_face()->inq_face_rect();
    const QTransform t = scene.items->left->inq_canvas()->inq_qtransform();
    const QRect face = t.mapRect(QRectF(r.center.x - r.width, r.center.y - r.height, 2 * r.width, 2 * r.height))
                           .toAlignedRect();
    const QRect corner = t.mapRect(QRectF(900, 620, 90, 90)).toAlignedRect();

    scene.face->set_section_on_from_qml(false);
    ASSERT_EQ(scene.main()->inq_undo_stack()->count(), 1);
    EXPECT_FALSE(scene.markup->inq_face_features()->m_visible);
    const QImage off = scene.grab_left();
    EXPECT_GT(editmodestest::changed_pixels(first, off, face), 10) << "the points did not go";
    EXPECT_EQ(editmodestest::changed_pixels(first, off, corner), 0);

    scene.main()->inq_undo_stack()->undo();
    EXPECT_TRUE(scene.markup->inq_face_features()->m_visible);
    const QImage undone = scene.grab_left();
    EXPECT_TRUE(undone == first) << editmodestest::changed_pixels(first, undone, QRect(0, 0, 400, 300))
                                 << " pixels differ after undo";
}

TEST(KYBodyModeEditFaceWindow, TheSectionFollowsTheModeAndTheBoxSwitchesItOff)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    WindowScene scene;
    ASSERT_TRUE(scene.add_face());
    QQmlEngine engine;
    KYBodyMain* main = scene.main();
    auto* mode = main->inq_mode(QStringLiteral("EDIT_FACE"));
    QString error;
    std::unique_ptr<QObject> root = editmodestest::load_section(
        engine, main, "face_mode", mode, 800, 260,
                       "  SectionFace { objectName: \"section\"; width: 400; open: true }\n"
                       "  Item { x: 400; width: 400; height: 260\n"
                       "    SectionFaceNotFrontalCheckbox { objectName: \"box\";\n"
                       "      anchors.horizontalCenter: parent.horizontalCenter; y: 20 } }\n",
        &error);
    ASSERT_NE(root, nullptr) << error.toStdString();
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(scene.window->contentItem());
    item->setY(300);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    QObject* section = root->findChild<QObject*>("section");
    auto* box = root->findChild<QQuickItem*>("box");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(box, nullptr);

    // Entering: the mode announces every value; the sliders take them and
    // their echoes push nothing. The box shows.
    ASSERT_TRUE(scene.enter_face());
    scene.face->set_ky_slider_value(1001, 37);
    QTest::qWait(50);
    QObject* smooth = section->findChild<QObject*>(QStringLiteral("smooth skin"));
    ASSERT_NE(smooth, nullptr);
    EXPECT_NEAR(smooth->property("slider_value").toDouble(), scene.face->inq_normalised_slider_value(1001), 1e-9);
    EXPECT_EQ(main->inq_undo_stack()->count(), 0);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->property("checked").toBool());

    // A click on the box: one switch off; the box stays checked, the
    // header shows the section off.
    auto* mark = box->findChild<QQuickItem*>(QStringLiteral("checkbox_box"));
    ASSERT_NE(mark, nullptr);
    const QPointF centre = mark->mapToScene(QPointF(mark->width() / 2, mark->height() / 2));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(50);
    ASSERT_EQ(main->inq_undo_stack()->count(), 1);
    EXPECT_EQ(main->inq_undo_stack()->command(0)->id(), kCommandFaceSectionOnOff);
    EXPECT_FALSE(scene.face->inq_section_on());
    EXPECT_TRUE(box->property("checked").toBool());
    EXPECT_FALSE(section->property("section_on").toBool());

    main->inq_undo_stack()->undo();
    QTest::qWait(50);
    EXPECT_TRUE(scene.face->inq_section_on());
    EXPECT_FALSE(box->property("checked").toBool());
    EXPECT_TRUE(section->property("section_on").toBool());
    EXPECT_EQ(main->inq_undo_stack()->count(), 1);
    root.reset();
}
