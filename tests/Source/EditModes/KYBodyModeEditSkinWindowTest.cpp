// The skin section in a real Qt Quick window on the edit sections' fixture
// picture: an "add skin" stroke on the left canvas turns it redder along the
// stroke only, a "burn" stroke on the right canvas darkens it under the
// stroke only, and undoing both gives back both first screenshots exactly.
// The QML section over the native mode: entering sends every value
// and their echoes push nothing; a brush chosen in the section reaches the
// controller, a slider moved there is one command. Needs OpenGL: runs under Xvfb (the "window" label) and skips on the
// offscreen platform.
#include "Source/EditModes/KYBodyModeEditSkin.h"

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"
#include "Source/EditModes/SkinBrushController.h"
#include "tests/BodySculpting/Manipulation/RetexturerTestSupport.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/Source/EditModes/EditModesWindowSupport.h"
#include "tests/Source/EditModes/SkinEditTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdlib>
#include <memory>

using HLXVisionLib::VPoint2D;

namespace {

// The fixture's project on the window's canvas items with a data folder
// the retexturer can be made from; the skin section entered on both
// canvases, each showing the whole picture.
struct SkinWindowScene
{
    retexturetest::ExemplarFolder exemplars;
    sessiontest::DataFolder data{exemplars.path()};
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<canvasitems::Items> items;
    KYBodyModeEditSkin* skin = nullptr;
    KYBodyModeEditSkinMarkup* left = nullptr;

    SkinWindowScene()
    {
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(800, 420);
        items = std::make_unique<canvasitems::Items>(window->contentItem());
        EXPECT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(),
                                                            editmodestest::fixture_picture(), true));
        items->main->goto_navigator_mode("NAVIGATOR");
    }
    ~SkinWindowScene()
    {
        items.reset();
        window.reset();
    }

    bool enter()
    {
        items->main->goto_right_mode(QStringLiteral("EDIT_SKIN"), true);
        skin = qobject_cast<KYBodyModeEditSkin*>(items->main->inq_right_mode());
        left = skin ? skin->inq_skin_markup_mode() : nullptr;
        if (!skin || !left)
            return false;
        items->views()->set_to_picture();
        items->right->inq_canvas()->animate_transform_end();
        items->left->inq_canvas()->animate_transform_end();
        refresh();
        return true;
    }

    // The pictures without the brush cursors (the pointer has left).
    void refresh()
    {
        QEvent leave(QEvent::Leave);
        skin->leave_event(&leave);
        left->leave_event(&leave);
        skin->update_canvas_image();
        skin->draw();
        left->update_canvas_image();
        left->draw();
    }

    QImage grab(bool right)
    {
        QTest::qWait(150);
        const QImage all = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        return all.copy(right ? 400 : 0, 0, 400, 300);
    }

    // The canvas rectangle of a picture rectangle.
    QRect on_canvas(bool right, const QRectF& r) const
    {
        const QTransform t = (right ? items->right : items->left)->inq_canvas()->inq_qtransform();
        return t.mapRect(r).toAlignedRect();
    }
};

// Pixels of the rectangle where test(a, b) holds, and those outside it
// whose grey levels differ by more than 2 (the software renderer's
// resampling may move a far pixel by a level).
struct Change
{
    int inside = 0;
    int outside = 0;
    QPoint first_outside;
};

template <class Test> Change count_change(const QImage& a, const QImage& b, const QRect& r, Test test)
{
    Change c;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (r.contains(x, y))
                c.inside += test(p, q);
            else if (std::abs(qGray(p) - qGray(q)) > 2 && c.outside++ == 0)
                c.first_outside = QPoint(x, y);
        }
    return c;
}

}  // namespace

TEST(KYBodyModeEditSkinWindow, StrokesChangeTheCanvasesUnderThemOnlyAndUndoGivesBothPicturesBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    SkinWindowScene scene;
    ASSERT_TRUE(scene.enter());
    ASSERT_NE(scene.skin->inq_skin_brush_controller(), nullptr);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    scene.refresh();
    const QImage left_first = scene.grab(false);
    const QImage right_first = scene.grab(true);

    // "add skin" across the background left of the body, away from the face.
    scene.skin->set_tool("add skin");
    scene.skin->set_tool_radius("add skin", -0.6);
    const double r = scene.skin->inq_skin_brush_controller()->inq_current_radius();
    skintest::SkinFixture::stroke(scene.left, {VPoint2D(500, 560), VPoint2D(560, 560), VPoint2D(620, 560)});
    ASSERT_EQ(scene.items->main->inq_undo_stack()->count(), 1);
    scene.refresh();
    const QImage left_added = scene.grab(false);
    const QRect along = scene.on_canvas(false, QRectF(QPointF(500 - 1.6 * r, 560 - 1.6 * r),
                                                      QPointF(620 + 1.6 * r, 560 + 1.6 * r)));
    const Change redder = count_change(left_first, left_added, along, [](QRgb before, QRgb after) {
        return qRed(after) - qGreen(after) > qRed(before) - qGreen(before) + 2;
    });
    EXPECT_GT(redder.inside, 20);
    EXPECT_EQ(redder.outside, 0);

    // "burn" on the right canvas over the lower body.
    scene.skin->set_tool("burn");
    scene.skin->set_tool_strength("burn", 1.0);
    scene.skin->set_tool_radius("burn", -0.6);
    const double rb = scene.skin->inq_skin_brush_controller()->inq_current_radius();
    skintest::SkinFixture::stroke(scene.skin, {VPoint2D(700, 300), VPoint2D(730, 300)});
    ASSERT_EQ(scene.items->main->inq_undo_stack()->count(), 2);
    scene.refresh();
    const QImage right_burnt = scene.grab(true);
    // The dab's reach, and the few pixels the smaller mip levels the view
    // samples spread it by.
    const double m = 1.6 * rb + 8.0;
    const QRect under = scene.on_canvas(true, QRectF(QPointF(700 - m, 300 - m), QPointF(730 + m, 300 + m)));
    const Change darker = count_change(right_first, right_burnt, under, [](QRgb before, QRgb after) {
        return qGray(after) + 1 < qGray(before);
    });
    EXPECT_GT(darker.inside, 10);
    EXPECT_EQ(darker.outside, 0) << darker.first_outside.x() << ", " << darker.first_outside.y() << " of "
                                 << under.x() << ", " << under.y() << ", " << under.width() << " x "
                                 << under.height();

    scene.items->main->inq_undo_stack()->undo();
    scene.items->main->inq_undo_stack()->undo();
    scene.refresh();
    EXPECT_EQ(scene.grab(false), left_first);
    EXPECT_EQ(scene.grab(true), right_first);
}

// Holding the flip tab (the main controller's drawEditModeWarpedImage(false),
// as the tab and the Return key ask) shows the photograph without the skin
// work: a "burn" stroke that darkened the right canvas is not there while
// held (no pixel under it darker than before the stroke by more than a
// level, most of the burnt ones back), and letting go shows the burnt
// picture again exactly.
TEST(KYBodyModeEditSkinWindow, HoldingForTheOriginalShowsThePictureWithoutTheStrokes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    SkinWindowScene scene;
    ASSERT_TRUE(scene.enter());
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    scene.refresh();
    const QImage first = scene.grab(true);

    scene.skin->set_tool("burn");
    scene.skin->set_tool_strength("burn", 1.0);
    scene.skin->set_tool_radius("burn", -0.6);
    const double rb = scene.skin->inq_skin_brush_controller()->inq_current_radius();
    skintest::SkinFixture::stroke(scene.skin, {VPoint2D(700, 300), VPoint2D(730, 300)});
    ASSERT_EQ(scene.items->main->inq_undo_stack()->count(), 1);
    scene.refresh();
    const QImage burnt = scene.grab(true);
    const double m = 1.6 * rb + 8.0;
    const QRect under = scene.on_canvas(true, QRectF(QPointF(700 - m, 300 - m), QPointF(730 + m, 300 + m)));
    auto darker = [](QRgb before, QRgb after) { return qGray(after) + 1 < qGray(before); };
    const int burnt_pixels = count_change(first, burnt, under, darker).inside;
    ASSERT_GT(burnt_pixels, 10);

    scene.items->main->drawEditModeWarpedImage(false);
    const QImage held = scene.grab(true);
    EXPECT_EQ(count_change(first, held, under, darker).inside, 0) << "the stroke shows while held";
    EXPECT_GT(count_change(held, burnt, under, darker).inside, burnt_pixels / 2);

    scene.items->main->drawEditModeWarpedImage(true);
    EXPECT_EQ(scene.grab(true), burnt);
}

TEST(KYBodyModeEditSkinWindow, TheSectionOverTheNativeModeEchoesNothingAndDrivesTheBrushes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    SkinWindowScene scene;
    KYBodyMain* main = scene.items->main.get();
    QQmlEngine engine;
    QString error;
    std::unique_ptr<QObject> root = editmodestest::load_section(
        engine, main, "skin_mode", main->inq_mode(QStringLiteral("EDIT_SKIN")), 400, 900,
                       "  SectionSkin { objectName: \"section\"; width: 400; open: true }\n",
        &error);
    ASSERT_NE(root, nullptr) << error.toStdString();
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(scene.window->contentItem());
    item->setY(300);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    QObject* section = root->findChild<QObject*>("section");
    ASSERT_NE(section, nullptr);

    // A person whose threshold and smoothing are not the defaults: entering
    // sets the sliders, and nothing is pushed.
    main->inq_session()->inq_current_body_model()->inq_photometric_parameters()->skin_smooth_weight = 0.4;
    ASSERT_TRUE(scene.enter());
    QTest::qWait(50);
    QObject* smooth = section->findChild<QObject*>(QStringLiteral("smooth_skin"));
    ASSERT_NE(smooth, nullptr);
    EXPECT_NEAR(smooth->property("slider_value").toDouble(), 0.4, 1e-9);
    EXPECT_EQ(main->inq_undo_stack()->count(), 0);

    // A brush chosen in the section: the native tool, its radius and its
    // strength follow.
    QObject* brushes = section->findChild<QObject*>(QStringLiteral("skin_brushes"));
    ASSERT_NE(brushes, nullptr);
    QMetaObject::invokeMethod(brushes, "set_selected_brush_from_outside", Q_ARG(QVariant, QVariant(QStringLiteral("burn"))));
    QTest::qWait(50);
    ASSERT_NE(scene.skin->inq_skin_brush_controller(), nullptr);
    EXPECT_EQ(scene.skin->inq_skin_brush_controller()->inq_current_tool(), SKIN_TOOL_BURN);
    EXPECT_NEAR(scene.skin->inq_skin_brush_controller()->inq_current_strength(), 0.5, 1e-9);
    EXPECT_EQ(main->inq_undo_stack()->count(), 0);

    // A slider moved by the user is one command; undo sets it back through
    // the mode and that echo pushes nothing.
    smooth->setProperty("slider_value", 0.7);
    QTest::qWait(50);
    EXPECT_EQ(main->inq_undo_stack()->count(), 1);
    main->inq_undo_stack()->undo();
    QTest::qWait(50);
    EXPECT_NEAR(smooth->property("slider_value").toDouble(), 0.4, 1e-9);
    EXPECT_EQ(main->inq_undo_stack()->count(), 1);
    EXPECT_EQ(main->inq_undo_stack()->index(), 0);
    root.reset();
}

namespace {

// The share of an image's pixels within 40 grey levels, channel by channel,
// of a colour.
double share_near(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return 0.0;
    long near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            near += std::abs(qRed(p) - colour.red()) <= 40 && std::abs(qGreen(p) - colour.green()) <= 40 &&
                    std::abs(qBlue(p) - colour.blue()) <= 40;
        }
    return static_cast<double>(near) / (static_cast<double>(image.width()) * image.height());
}

// The item of that name among an item's visual descendants (rows made by a
// Repeater are not its QObject children).
QQuickItem* descendant(QQuickItem* item, const QString& name)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = descendant(child, name))
            return found;
    }
    return nullptr;
}

QRect scene_rect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

}  // namespace

// The belly-button list as a user opens it with the mouse: drawn over the
// section in the list's own colour (hardly any black), each of its six rows
// showing its belly-button picture (skin tones: red above blue) and its
// text; a click on "larger" closes the list, shows "larger" in the box and
// is one command that gives the person that choice.
TEST(KYBodyModeEditSkinWindow, TheBellyButtonListIsDrawnAndTakesAPick)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    SkinWindowScene scene;
    scene.window->resize(800, 1000);
    KYBodyMain* main = scene.items->main.get();
    QQmlEngine engine;
    QString error;
    std::unique_ptr<QObject> root = editmodestest::load_section(
        engine, main, "skin_mode", main->inq_mode(QStringLiteral("EDIT_SKIN")), 400, 700,
        "  SectionSkin { objectName: \"section\"; width: 400; open: true }\n", &error);
    ASSERT_NE(root, nullptr) << error.toStdString();
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(scene.window->contentItem());
    item->setY(300);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    ASSERT_TRUE(scene.enter());
    QTest::qWait(100);

    auto* belly = root->findChild<QQuickItem*>(QStringLiteral("belly_button"));
    ASSERT_NE(belly, nullptr);
    auto* box = belly->findChild<QQuickItem*>(QStringLiteral("combo_box"));
    auto* list = belly->findChild<QQuickItem*>(QStringLiteral("combo_list"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(list, nullptr);
    const QRect box_rect = scene_rect(box);
    ASSERT_TRUE(QRect(QPoint(0, 0), scene.window->size()).contains(box_rect)) << "the box lies outside the window";
    ASSERT_FALSE(list->isVisible());

    QTest::mouseClick(scene.window.get(), Qt::LeftButton, Qt::NoModifier, box_rect.center());
    QTest::qWait(200);
    ASSERT_TRUE(list->isVisible()) << "a click on the box does not open the list";
    const QRect list_rect = scene_rect(list);
    const QImage all = scene.window->grabWindow().convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIsSet("KY_SAVE_SCREENS"))
        all.save(QString::fromLocal8Bit(qgetenv("KY_SAVE_SCREENS")) + "/belly_button_list.png");
    ASSERT_TRUE(all.rect().contains(list_rect)) << "the open list lies outside the window";
    const QImage shown = all.copy(list_rect);
    const QColor base = list->property("color").value<QColor>();
    EXPECT_GT(share_near(shown, base), 0.5) << "the open list is not drawn in its colour";
    EXPECT_LT(share_near(shown, QColor(0, 0, 0)), 0.1) << "the open list is black";

    const char* texts[] = {"no change", "smaller", "larger", "belly button 1", "belly button 2", "belly button 3"};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(texts[k]);
        QQuickItem* row = descendant(list, QStringLiteral("combo_row_%1").arg(k));
        ASSERT_NE(row, nullptr);
        const QRect r = scene_rect(row);
        // The picture: a square of 0.7 row heights at the row's left.
        const int side = static_cast<int>(r.height() * 0.7);
        const QImage picture = all.copy(QRect(r.left() + 2, r.top() + (r.height() - side) / 2, side, side));
        int skin = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                skin += qRed(picture.pixel(x, y)) > qBlue(picture.pixel(x, y)) + 20;
        EXPECT_GT(skin, picture.width() * picture.height() / 4) << "no picture in the row";
        // The text: pixels of the text colour right of the picture.
        const QImage text = all.copy(QRect(r.left() + side + 4, r.top(), r.width() / 2, r.height()));
        const QColor ink = belly->property("_text_color").value<QColor>();
        int inked = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x)
                inked += std::abs(qGray(text.pixel(x, y)) - qGray(ink.rgb())) < 60 &&
                         std::abs(qGray(text.pixel(x, y)) - qGray(base.rgb())) > 60;
        EXPECT_GT(inked, 5) << "no text in the row";
        // The row's text, whole inside the list's border.
        QQuickItem* label = descendant(row, QStringLiteral("combo_row_text"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), QString::fromLatin1(texts[k]));
        const QRectF at = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        EXPECT_LE(at.right(), list_rect.right()) << "the text runs past the list's border";
    }

    const int before = main->inq_undo_stack()->count();
    QQuickItem* larger = descendant(list, QStringLiteral("combo_row_2"));
    ASSERT_NE(larger, nullptr);
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, Qt::NoModifier, scene_rect(larger).center());
    QTest::qWait(200);
    EXPECT_FALSE(list->isVisible());
    auto* current = box->findChild<QQuickItem*>(QStringLiteral("combo_current_text"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->property("text").toString(), QStringLiteral("larger"));
    EXPECT_EQ(main->inq_undo_stack()->count(), before + 1);
    EXPECT_EQ(main->inq_session()->inq_current_body_model()->inq_photometric_parameters()->belly_button_choice, 2);
    root.reset();
}
