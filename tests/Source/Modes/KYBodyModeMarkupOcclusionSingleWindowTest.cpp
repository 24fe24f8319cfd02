// The overlap stage in a real Qt Quick window on basketball1.png with two
// people: both readings side by side as the window shows them. Inside the
// people's overlap the left picture is tinted with the first person's
// colour (cyan), the right one with the second's (amber); away from both
// the photograph shows dimmed to grey. Needs OpenGL: runs under Xvfb (the
// "window" label) and skips on the offscreen platform.
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "Source/Modes/CommandOcclusionSingleChooseSide.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Modes/CurveMarkupTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/algorithms/point_on_surface.hpp>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QUndoStack>

#include <memory>
#include <string>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// The standing person at 0.7 of its size, dx to the right.
BodySculpting::Skeleton small_person(double dx)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    for (VPoint2D& q : p)
        q = VPoint2D(dx + 0.7 * q.x, 10.0 + 0.7 * q.y);
    return BodySculpting::SkeletonInitialiser::make_skeleton_from_points(HLXVisionLib::VPoint2DVec(p));
}

// basketball1.png in an 800 x 420 window with two such people, 60 pixels
// apart, and the overlap stage entered.
void open_two_people(QQuickWindow* window, std::unique_ptr<canvasitems::Items>* items,
                     KYBodyModeMarkupOcclusionSingle** mode)
{
    window->setColor(QColor(10, 20, 30));
    window->resize(800, 420);
    *items = std::make_unique<canvasitems::Items>(window->contentItem());
    (*items)->open(HLXVisionLib::VImage(HLXVisionLib::VString(std::string(KY_OPENCV_SAMPLES) + "/basketball1.png")));
    BodySculpting::BodyModelProject* project = (*items)->main->inq_session()->inq_project();
    for (double dx : {100.0, 160.0}) {
        auto person = bodytest::table_model(small_person(dx));
        person->set_project(project);
        project->inq_body_models()->push_back(person.release());
    }
    ASSERT_TRUE((*items)->main->goto_right_mode(QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"), true));
    *mode = qobject_cast<KYBodyModeMarkupOcclusionSingle*>((*items)->main->inq_right_mode());
    ASSERT_NE(*mode, nullptr);
}

// A point inside the two outlines' common area (Boost.Geometry), in
// picture coordinates; false when they do not overlap.
bool point_in_overlap(const VContour& a, const VContour& b, QPointF* out)
{
    namespace bg = boost::geometry;
    std::vector<curvetest::BgPolygon> common;
    bg::intersection(curvetest::to_polygon(a), curvetest::to_polygon(b), common);
    if (common.empty())
        return false;
    curvetest::BgPoint inside;
    bg::point_on_surface(common.front(), inside);
    *out = QPointF(bg::get<0>(inside), bg::get<1>(inside));
    return true;
}

}  // namespace

TEST(KYBodyModeMarkupOcclusionSingleWindow, BothReadingsOfTwoPeople)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    {
        auto window = std::make_unique<QQuickWindow>();
        std::unique_ptr<canvasitems::Items> items;
        KYBodyModeMarkupOcclusionSingle* mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_two_people(window.get(), &items, &mode));
        ASSERT_EQ(mode->inq_priorities_setter()->inq_current_intersection_index(), 0);
        VContour a, b;
        mode->inq_outlines(0, &a, &b);
        // The view on the two people, both canvases at rest.
        items->views()->inq_time_line().stop();
        items->views()->set_view_rect(CHANGED_BY_VIEW_MANAGER,
                                      VRect(std::vector<VContour>{a, b}).inq_rescale_height_width(1.2));
        for (KYBodyCanvas* item : {items->left, items->right})
            item->inq_canvas()->animate_transform_end();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(100);
        const QImage img = window->grabWindow().convertToFormat(QImage::Format_RGB32);

        QPointF inside;
        ASSERT_TRUE(point_in_overlap(a, b, &inside));
        const QPointF on_left = items->left->inq_canvas()->inq_qtransform().map(inside);
        const QPointF on_right =
            items->right->inq_canvas()->inq_qtransform().map(inside);
        const QColor left = QColor::fromRgb(img.pixel(on_left.toPoint()));
        const QColor right = QColor::fromRgb(img.pixel(on_right.toPoint() + QPoint(400, 0)));
        // Cyan over grey on the left, amber over grey on the right.
        EXPECT_GT(left.blue() - left.red(), 30) << left.name().toStdString();
        EXPECT_GT(right.red() - right.blue(), 30) << right.name().toStdString();
        // A corner of the view, away from both people: grey.
        const QColor corner = QColor::fromRgb(img.pixel(400 + 5, 5));
        EXPECT_LE(std::abs(corner.red() - corner.blue()) + std::abs(corner.green() - corner.blue()), 12)
            << corner.name().toStdString();
        items.reset();
        window.reset();
    }
    ZDataPath::set_app_folder_path(saved);
}

// Once every overlap is answered, the list's rows show their overlap on the
// right picture while the pointer is over them (the row calls
// preview_occlusion from QML; the pointer never crosses the canvas, so
// nothing else repaints it). Inside the two people's overlap the picture
// takes the overlay's tint while the row is hovered and loses it when the
// pointer leaves the row.
TEST(KYBodyModeMarkupOcclusionSingleWindow, HoveredRowShowsItsOverlapInThePreview)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    {
        auto window = std::make_unique<QQuickWindow>();
        std::unique_ptr<canvasitems::Items> items;
        KYBodyModeMarkupOcclusionSingle* mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_two_people(window.get(), &items, &mode));
        // The user answers each question on the right picture.
        for (int k = 0; k < 20 && !mode->inq_in_preview(); ++k)
            items->main->inq_undo_stack()->push(new CommandOcclusionSingleChooseSide(mode, false));
        ASSERT_TRUE(mode->inq_in_preview());
        BodySculpting::BodyModelsPrioritiesSetter* setter = mode->inq_priorities_setter();
        ASSERT_NE(setter->inq_intersection_priority(0), 0);

        VContour a, b;
        mode->inq_outlines(0, &a, &b);
        items->views()->end_animation();
        items->views()->inq_time_line().stop();
        items->views()->set_view_rect(CHANGED_BY_VIEW_MANAGER,
                                      VRect(std::vector<VContour>{a, b}).inq_rescale_height_width(1.2));
        items->right->inq_canvas()->animate_transform_end();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(100);

        QPointF inside;
        ASSERT_TRUE(point_in_overlap(a, b, &inside));
        const QPoint at = items->right->inq_canvas()->inq_qtransform()
                              .map(inside)
                              .toPoint() +
                          QPoint(400, 0);
        auto colour_at = [&]() {
            QTest::qWait(50);
            return QColor::fromRgb(window->grabWindow().convertToFormat(QImage::Format_RGB32).pixel(at));
        };
        auto tint = [](const QColor& c) {
            return std::abs(c.red() - c.blue()) + std::abs(c.green() - c.blue()) + std::abs(c.red() - c.green());
        };
        // The preview starts with no overlap drawn: the grey photograph.
        const QColor before = colour_at();
        EXPECT_LE(tint(before), 12) << before.name().toStdString();

        mode->preview_occlusion(0, 1);
        const QColor hovered = colour_at();
        EXPECT_GT(tint(hovered), 40) << "row hovered: " << hovered.name().toStdString() << " before "
                                     << before.name().toStdString();

        mode->preview_occlusion(0, 0);
        const QColor left_row = colour_at();
        EXPECT_LE(tint(left_row), 12) << "row left: " << left_row.name().toStdString();
        items.reset();
        window.reset();
    }
    ZDataPath::set_app_folder_path(saved);
}
