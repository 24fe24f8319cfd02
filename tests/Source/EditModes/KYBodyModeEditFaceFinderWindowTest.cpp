// The face section in a real Qt Quick window on astronaut.png with one
// person whose face the face detector found: entering the section finds the
// face's points with the face finder, switches the section on, and the
// markup overlay holds and draws the named points where the finder put
// them (pixels there change when the section goes off); on the right
// canvas "smooth skin" at its end changes the face box and undo gives the
// first screenshot back exactly, a preset of the section's list changes the
// face box only and undo takes it back; saved and opened again, the right
// canvas shows the retouched face as before. Needs OpenGL: runs under Xvfb (the
// "window" label) and skips on the offscreen platform.
#include "Source/EditModes/KYBodyModeEditFace.h"

#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyDrawFaceFeatures.h"
#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/Source/EditModes/EditModesWindowSupport.h"
#include "tests/Source/EditModes/FaceFinderSceneSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <memory>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using facescenetest::max_channel_difference;
using facescenetest::RetouchScene;

TEST(KYBodyModeEditFaceFinderWindow, FoundFaceEnablesTheSectionAndIsDrawnWhereFound)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    REQUIRE_FACE_CLASS_MODELS();
    ASSERT_TRUE(propertiestest::ensure_properties());
    const facemarks::MarkedFace marks = facemarks::marked_face("astronaut.png");
    const cv::Mat astronaut = cv::imread(facemarks::picture_path(marks.file, marks.package), cv::IMREAD_COLOR);
    ASSERT_FALSE(astronaut.empty());

    const ZFileLocation saved_data = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    KYFaceFinderEngine::start(HLXVisionLib::VString(kytest::data_dir()));
    ASSERT_EQ(KYFaceFinderEngine::inq_engine()->inq_init_status(), 0);
    {
        QQuickWindow window;
        window.setColor(QColor(10, 20, 30));
        window.resize(800, 560);
        canvasitems::Items items(window.contentItem());
        KYBodyMain* main = items.main.get();
        ASSERT_TRUE(editmodestest::open_with_fixture_person(main->inq_session(), astronaut, true));
        // The person's face: the detector's on the picture.
        HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
        const auto faces = detector.find_faces_mview_verify(HLXVisionLib::VImage(astronaut, true), -0.25, 0.0, true);
        ASSERT_EQ(faces.size(), 1u);
        main->inq_session()->inq_project()->inq_body_model(0)->inq_face()->set_face(faces[0]);
        main->goto_navigator_mode("NAVIGATOR");

        auto on = modetest::spy(main->inq_signals(), &KYBodySignals::setSectionOn);
        auto enabled = modetest::spy(main->inq_signals(), &KYBodySignals::setSectionEnabled);
        auto* face = qobject_cast<KYBodyModeEditFace*>(main->inq_mode(QStringLiteral("EDIT_FACE")));
        ASSERT_NE(face, nullptr);
        ASSERT_TRUE(face->init());
        // The section is switched on, never disabled.
        ASSERT_GE(on->count(), 1);
        EXPECT_EQ(std::get<0>(on->calls.back()), QStringLiteral("face"));
        EXPECT_TRUE(std::get<1>(on->calls.back()));
        for (const auto& call : enabled->calls)
            EXPECT_TRUE(std::get<1>(call));
        BodySculpting::FaceManipulator* m = main->inq_image_manipulator()->inq_face_manipulator();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->inq_ky_face_editor_initialised());

        main->goto_right_mode(QStringLiteral("EDIT_FACE"), true);
        ASSERT_EQ(main->inq_right_mode(), face);
        auto* markup = qobject_cast<KYBodyModeEditFaceMarkup*>(main->inq_left_mode());
        ASSERT_NE(markup, nullptr);
        ASSERT_NE(markup->inq_face_features(), nullptr);
        items.views()->set_to_picture();
        items.left->inq_canvas()->animate_transform_end();
        items.right->inq_canvas()->animate_transform_end();
        main->inq_undo_stack()->clear();

        // The overlay's points are the found ones, near the marks.
        for (const auto p : {KYSimpleFaceEditor::outer_corner_right_eye, KYSimpleFaceEditor::outer_corner_left_eye,
                             KYSimpleFaceEditor::nose_tip, KYSimpleFaceEditor::chin}) {
            const VPoint2D drawn = markup->inq_face_features()->inq_point_position(p);
            const VPoint2D found = m->inq_point_position(p);
            EXPECT_NEAR(drawn.x, found.x, 1e-6) << p;
            EXPECT_NEAR(drawn.y, found.y, 1e-6) << p;
        }
        EXPECT_LT(facemarks::distance(markup->inq_face_features()->inq_point_position(KYSimpleFaceEditor::outer_corner_right_eye),
                                      marks.points[facemarks::left_eye_outer]),
                  0.1 * marks.iod());

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(150);
        const QImage first = window.grabWindow().convertToFormat(QImage::Format_RGB32).copy(0, 0, 400, 300);
        face->set_section_on_from_qml(false);
        QTest::qWait(150);
        const QImage off = window.grabWindow().convertToFormat(QImage::Format_RGB32).copy(0, 0, 400, 300);
        // Pixels change around each drawn point (its disc of 7 logical
        // pixels), not in a corner far from the face.
        const QTransform t = items.left->inq_canvas()->inq_qtransform();
        for (const auto p : {KYSimpleFaceEditor::outer_corner_right_eye, KYSimpleFaceEditor::outer_corner_left_eye,
                             KYSimpleFaceEditor::nose_tip, KYSimpleFaceEditor::chin}) {
            const VPoint2D at = m->inq_point_position(p);
            const QPointF s = t.map(QPointF(at.x, at.y));
            const QRect around(int(s.x()) - 4, int(s.y()) - 4, 9, 9);
            EXPECT_GT(editmodestest::changed_pixels(first, off, around), 0) << "point " << p << " at " << s.x() << ", " << s.y();
        }
        const QRect corner = t.mapRect(QRectF(0, 0, 40, 40)).toAlignedRect();
        EXPECT_EQ(editmodestest::changed_pixels(first, off, corner), 0);
    }
    ZDataPath::set_app_folder_path(saved_data);
}

namespace {

// Pixels of the rectangle outside the box whose grey levels differ by
// more than 2.
int changed_pixels_outside(const QImage& a, const QImage& b, const QRect& r, const QRect& box)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(a.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(a.width() - 1, r.right()); ++x)
            n += !box.contains(x, y) && std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 2;
    return n;
}

#define REQUIRE_RETOUCH_SCENE()                                                                                  \
    do {                                                                                                         \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))                                             \
            GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";                 \
        REQUIRE_FACE_SCENE();                                                                                    \
    } while (0)

}  // namespace

// The right canvas as the user sees it while retouching the found face:
// "smooth skin" at its end changes the face box (the detector's rectangle)
// and undo gives the first screenshot back exactly; a preset of the
// subject's list changes the face box and nothing outside the face region
// (its retouch, like smooth skin's, reaches past the detector's rectangle to
// the forehead and chin), and its undo
// gives the first screenshot back exactly.
TEST(KYBodyModeEditFaceFinderWindow, RetouchesChangeTheFaceBoxAndUndoGivesTheScreenshotBack)
{
    REQUIRE_RETOUCH_SCENE();
    RetouchScene s;
    s.open(true);
    if (HasFatalFailure())
        return;
    const QStringList presets = s.face->inq_preset_names();
    ASSERT_GE(presets.size(), 2) << presets.join(", ").toStdString();
    EXPECT_EQ(presets.front(), QStringLiteral("Reset to Original"));
    const QString preset = presets[1];
    const QImage first = s.grab();

    s.face->slider_changed(QStringLiteral("smooth skin"), 1.0);
    ASSERT_EQ(s.stack()->count(), 1);
    const QImage smooth = s.grab();
    EXPECT_GT(editmodestest::changed_pixels(first, smooth, s.box), s.box.width() * s.box.height() / 20)
        << "smooth skin left the face box as it was";
    s.stack()->undo();
    const QImage undone = s.grab();
    EXPECT_TRUE(undone.copy(s.canvas) == first.copy(s.canvas))
        << max_channel_difference(first, undone, s.canvas) << " levels at most after undo";

    // The preset takes the undone slider's place on the stack.
    s.face->preset_chosen(preset);
    ASSERT_EQ(s.stack()->count(), 1) << preset.toStdString();
    ASSERT_EQ(s.stack()->index(), 1);
    const QImage preset_shown = s.grab();
    EXPECT_GT(editmodestest::changed_pixels(first, preset_shown, s.box), 0) << preset.toStdString() << " changed nothing";
    EXPECT_EQ(changed_pixels_outside(first, preset_shown, s.canvas, s.region), 0);
    s.stack()->undo();
    const QImage preset_undone = s.grab();
    EXPECT_TRUE(preset_undone.copy(s.canvas) == first.copy(s.canvas))
        << max_channel_difference(first, preset_undone, s.canvas) << " levels at most after the preset's undo";
}

// "Smooth skin" at its end changes the face and nothing of the right canvas
// outside the face region, the box of the extended face ellipse the face
// is rendered in (it reaches past the detector's rectangle to the forehead
// and the chin).
TEST(KYBodyModeEditFaceFinderWindow, SmoothSkinStaysInTheFaceRegion)
{
    REQUIRE_RETOUCH_SCENE();
    RetouchScene s;
    QImage first, smooth;
    s.open_and_smooth_skin(true, &first, &smooth);
    if (HasFatalFailure())
        return;
    EXPECT_GT(editmodestest::changed_pixels(first, smooth, s.box), 0);
    EXPECT_EQ(changed_pixels_outside(first, smooth, s.canvas, s.region), 0)
        << "face region " << s.region.x() << ", " << s.region.y() << " " << s.region.width() << " x "
        << s.region.height();
}

// The project saved with "smooth skin" at its end and opened again: the
// right canvas shows the retouched face as it did before the save, within
// a level, and not the photograph as it was.
TEST(KYBodyModeEditFaceFinderWindow, ReopenShowsTheSame)
{
    REQUIRE_RETOUCH_SCENE();
    RetouchScene s;
    QImage first, smooth;
    s.open_and_smooth_skin(true, &first, &smooth);
    if (HasFatalFailure())
        return;
    ASSERT_GT(editmodestest::changed_pixels(first, smooth, s.box), s.box.width() * s.box.height() / 20);

    s.save_and_reopen();
    if (HasFatalFailure())
        return;
    const QImage reopened = s.grab();
    EXPECT_LE(max_channel_difference(smooth, reopened, s.canvas), 1);
    EXPECT_GT(editmodestest::changed_pixels(first, reopened, s.box), s.box.width() * s.box.height() / 20)
        << "the reopened face is not retouched";
}
