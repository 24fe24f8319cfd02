// The face section's scene on a found face, shared by its window test and
// its offscreen test: astronaut.png as the open document (a file of its own,
// which a save refers to) with one woman whose face the face detector found,
// in a window with the build's data folder as the program's; the face
// section entered with the whole picture on both canvases and the built-in
// presets in its list. Saved and opened again, the section is entered the
// same way.
#pragma once

#include "Source/EditModes/KYBodyModeEditFace.h"

#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace facescenetest {

// The largest difference of one colour channel between two images over the
// rectangle.
inline int max_channel_difference(const QImage& a, const QImage& b, const QRect& r)
{
    int d = 0;
    for (int y = std::max(0, r.top()); y <= std::min(a.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(a.width() - 1, r.right()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            d = std::max({d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
        }
    return d;
}

struct RetouchScene
{
    struct DataFolder
    {
        ZFileLocation saved = ZDataPath::inq_app_folder_path();
        DataFolder() { ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true)); }
        ~DataFolder() { ZDataPath::set_app_folder_path(saved); }
    } data_folder;
    QTemporaryDir dir;
    QTemporaryDir user_presets;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<canvasitems::Items> items;
    KYBodyModeEditFace* face = nullptr;
    // The right canvas in window pixels, the detector's face box on it and
    // the face region the manipulator renders (the box of the extended
    // face ellipse) on it.
    const QRect canvas{400, 0, 400, 300};
    QRect box;
    QRect region;

    ~RetouchScene()
    {
        items.reset();
        window.reset();
    }

    KYBodyMain* main() const { return items->main.get(); }
    QUndoStack* stack() const { return main()->inq_undo_stack(); }
    BodySculpting::FaceManipulator* manipulator() const
    {
        return main()->inq_image_manipulator()->inq_face_manipulator();
    }

    // The scene; with show the window is shown (a platform that paints).
    void open(bool show)
    {
        const facemarks::MarkedFace marks = facemarks::marked_face("astronaut.png");
        const cv::Mat astronaut = cv::imread(facemarks::picture_path(marks.file, marks.package), cv::IMREAD_COLOR);
        ASSERT_FALSE(astronaut.empty());
        ASSERT_TRUE(dir.isValid());
        const std::string picture = dir.filePath("astronaut.png").toStdString();
        ASSERT_TRUE(cv::imwrite(picture, astronaut));
        KYFaceFinderEngine::start(HLXVisionLib::VString(kytest::data_dir()));
        ASSERT_EQ(KYFaceFinderEngine::inq_engine()->inq_init_status(), 0);

        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(800, 560);
        items = std::make_unique<canvasitems::Items>(window->contentItem());
        auto project = std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VString(picture.c_str()));
        ASSERT_EQ(project->inq_image_status(), 0u);
        auto person = editmodestest::fixture_person(true);
        ASSERT_TRUE(project->add_new_body(person.get()));
        project->initialise_warped_body_models(false);
        main()->inq_session()->set_project(std::move(project));
        main()->inq_session()->set_current_body_index(0);
        HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
        const auto faces = detector.find_faces_mview_verify(HLXVisionLib::VImage(astronaut, true), -0.25, 0.0, true);
        ASSERT_EQ(faces.size(), 1u);
        main()->inq_session()->inq_project()->inq_body_model(0)->inq_face()->set_face(faces[0]);
        main()->goto_navigator_mode("NAVIGATOR");
        enter();
        if (::testing::Test::HasFatalFailure())
            return;
        KYSimpleFaceEditor* editor = manipulator()->inq_face_editor();
        ASSERT_NE(editor, nullptr);
        const QString builtin = QString::fromStdString(kytest::data_dir()) + "/Presets";
        editor->set_presets_folders(ZFileLocation(builtin, true), ZFileLocation(user_presets.path(), true));
        ASSERT_TRUE(editor->init(nullptr));

        if (show) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        const HLXVisionLib::VRect r = main()->inq_session()->inq_project()->inq_body_model(0)->inq_face()->inq_face_rect();
        box = on_right_canvas(r);
        ASSERT_TRUE(canvas.contains(box)) << box.x() << ", " << box.y() << " " << box.width() << " x " << box.height();
        const HLXVisionLib::VRect f = manipulator()->inq_face_region(0);
        ASSERT_FALSE(f.inq_is_empty());
        region = on_right_canvas(f);
        ASSERT_TRUE(region.contains(box)) << region.x() << ", " << region.y() << " " << region.width() << " x "
                                          << region.height();
    }

    // An axis-aligned picture rectangle in window pixels of the right
    // canvas, every pixel it touches.
    QRect on_right_canvas(const HLXVisionLib::VRect& r) const
    {
        const QTransform t = items->right->inq_canvas()->inq_qtransform();
        return t.mapRect(QRectF(r.center.x - r.width / 2, r.center.y - r.height / 2, r.width, r.height))
            .toAlignedRect()
            .translated(canvas.topLeft());
    }

    // The face section entered on the open document, its face found.
    void enter()
    {
        face = qobject_cast<KYBodyModeEditFace*>(main()->inq_mode(QStringLiteral("EDIT_FACE")));
        ASSERT_NE(face, nullptr);
        ASSERT_TRUE(face->init());
        ASSERT_NE(manipulator(), nullptr);
        ASSERT_TRUE(manipulator()->inq_ky_face_editor_initialised());
        main()->goto_right_mode(QStringLiteral("EDIT_FACE"), true);
        ASSERT_EQ(main()->inq_right_mode(), face);
        // An opened project zooms to its saved view in an animation of the
        // view manager's: it ends before the whole picture is shown.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !items->views()->inq_view_rect_changing(); }, 5000));
        items->views()->set_to_picture();
        items->left->inq_canvas()->animate_transform_end();
        items->right->inq_canvas()->animate_transform_end();
        stack()->clear();
    }

    // The project saved as astronaut.kyw beside the picture, opened again
    // and the face section entered.
    void save_and_reopen()
    {
        const QString saved = QUrl::fromLocalFile(dir.filePath("astronaut.kyw")).toString();
        ASSERT_TRUE(main()->inq_session()->save_project(saved));
        main()->goto_navigator_mode("NAVIGATOR");
        ASSERT_TRUE(main()->inq_session()->open(saved));
        main()->goto_navigator_mode("NAVIGATOR");
        enter();
    }

    // The scene opened, then "smooth skin" to its end; first and smooth
    // are what shows before and after (the window's screenshot when it is
    // shown, else the right canvas's picture).
    void open_and_smooth_skin(bool show, QImage* first, QImage* smooth)
    {
        open(show);
        if (::testing::Test::HasFatalFailure())
            return;
        *first = show ? grab() : right_canvas_image();
        face->slider_changed(QStringLiteral("smooth skin"), 1.0);
        ASSERT_EQ(stack()->count(), 1);
        *smooth = show ? grab() : right_canvas_image();
    }

    QImage grab()
    {
        QTest::qWait(150);
        return window->grabWindow().convertToFormat(QImage::Format_RGB32);
    }

    // What the right canvas shows, placed where it is in the window.
    QImage right_canvas_image()
    {
        QTest::qWait(150);
        QImage whole(window->size(), QImage::Format_RGB32);
        whole.fill(Qt::black);
        const QImage shown = items->right->inq_image_canvas()->inq_pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height() && canvas.top() + y < whole.height(); ++y)
            for (int x = 0; x < shown.width() && canvas.left() + x < whole.width(); ++x)
                whole.setPixel(canvas.left() + x, canvas.top() + y, shown.pixel(x, y));
        return whole;
    }
};

}  // namespace facescenetest

// Skips (fails under CI=true) without the face finder's files, the face
// classes' shape model data or the built-in presets; sets the properties
// up.
#define REQUIRE_FACE_SCENE()                                                                                     \
    do {                                                                                                         \
        REQUIRE_FACE_CLASS_MODELS();                                                                             \
        KYTEST_REQUIRE(QFile::exists(QString::fromStdString(kytest::data_dir()) + "/Presets/index.txt"),         \
                       "the built-in presets are not built (target face_presets_data)");                         \
        ASSERT_TRUE(propertiestest::ensure_properties());                                                        \
    } while (0)
