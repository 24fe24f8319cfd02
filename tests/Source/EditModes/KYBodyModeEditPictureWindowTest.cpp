// The picture section as a photographer uses it, in a real Qt Quick window:
// scikit-image's astronaut.png opened in lite mode, the QML section loaded
// over the native picture mode, every slider dragged with the mouse past
// both ends of its groove and double-clicked back to its start, and the
// picture exported through the session the way the export dialog does it.
// The exported files are read by OpenCV and exiftool and compared with the
// toning rule (grey = (blue + 6 green + 3 red) / 10, the sepia tones 90,
// 90, 160) worked out by numpy on the photograph as OpenCV reads it; the
// colour profile travels byte for byte (the TIFF tag with its closing zero
// byte), ImageMagick reads the JPEG quality chosen, and a photograph of 16
// bits a sample is toned and written in 16 bits. Needs OpenGL: runs
// under Xvfb (the "window" label) and skips on the offscreen platform.
#include "Source/EditModes/KYBodyModeEditPicture.h"

#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "HLXVisionLib/Base/VMessageBox.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesWindowSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int section_x = 800;  // the section lies right of the canvases

// The twelve sliders down the section, with the value each starts at.
const std::vector<std::pair<const char*, double>> sliders = {
    {"grayscale", 0.0},   {"sepia", 0.0},      {"auto_levels", 0.0},       {"contrast", 0.5},
    {"exposure", 0.5},    {"temperature", 0.5}, {"tint", 0.5},             {"vibrance", 0.5},
    {"saturation", 0.5},  {"exposure_recovery", 0.5}, {"fill_light", 0.5}, {"blacks", 0.5}};

std::string tool_text(const char* tool, const QStringList& args, int* code = nullptr)
{
    const visiontest::ProcessResult r = visiontest::run_process(visiontest::find_tool(tool), args);
    if (code)
        *code = r.code;
    return r.out;
}

// A window with the canvas items (left and right canvases 400 x 300 side by
// side, the navigator below) and the picture section to their right, over
// a lite document of the photograph.
struct PictureWindow
{
    ZFileLocation saved_data = ZDataPath::inq_app_folder_path();
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<canvasitems::Items> items;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QObject* section = nullptr;
    KYBodyModeEditPicture* mode = nullptr;
    QString error;
    QElapsedTimer last_press;

    explicit PictureWindow(const QString& photograph)
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(section_x + 400, 760);
        items = std::make_unique<canvasitems::Items>(window->contentItem());
        KYBodyMain* main = items->main.get();
        if (!main->inq_session()->open_lite(QUrl::fromLocalFile(photograph).toString())) {
            error = "the photograph did not open";
            return;
        }
        main->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
        mode = qobject_cast<KYBodyModeEditPicture*>(main->inq_right_mode());
        if (!mode) {
            error = "the picture section was not entered";
            return;
        }
        items->views()->set_to_picture();
        items->right->inq_canvas()->animate_transform_end();
        root = editmodestest::load_section(engine, main, "picture_mode", mode, 400, 760,
                                           "  SectionPicture { objectName: \"section\"; width: 400; open: true }\n",
                                           &error);
        if (!root)
            return;
        auto* item = qobject_cast<QQuickItem*>(root.get());
        item->setParentItem(window->contentItem());
        item->setX(section_x);
        item->setY(0);
        section = root->findChild<QObject*>(QStringLiteral("section"));
        // What the QML had before the mode was entered: send the positions
        // again, as entering does, now that the section listens.
        mode->set_sliders_to_parameters_values();
        window->show();
    }
    ~PictureWindow()
    {
        root.reset();
        items.reset();
        window.reset();
        ZDataPath::set_app_folder_path(saved_data);
    }

    QQuickItem* slider(const char* name) const
    {
        return section ? section->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    double qml_value(const char* name) const { return slider(name)->property("slider_value").toDouble(); }
    double native_position(const char* name) const
    {
        return items->main->inq_image_manipulator()->inq_image_global_effects()->inq_parameter_slider(
            KYBodyModeEditPicture::inq_adjustment_type(QString::fromLatin1(name)));
    }
    QUndoStack* stack() const { return items->main->inq_undo_stack(); }

    // The centre of the slider's handle, in window coordinates.
    QPoint handle(const char* name) const
    {
        QQuickItem* bar = slider(name)->findChild<QQuickItem*>(QStringLiteral("slider_bar"));
        const double size = slider(name)->height() * 0.4;  // SLIDER_HANDLE_SIZE of SLIDER_HEIGHT
        const double span = bar->property("maximumValue").toDouble() - bar->property("minimumValue").toDouble();
        const double pos = (bar->property("value").toDouble() - bar->property("minimumValue").toDouble()) / span;
        const QPointF local(pos * (bar->width() - size) + size / 2, bar->height() / 2);
        return bar->mapToScene(local).toPoint();
    }
    // The ends of the slider's groove, in window coordinates.
    std::pair<int, int> groove(const char* name) const
    {
        QQuickItem* bar = slider(name)->findChild<QQuickItem*>(QStringLiteral("slider_bar"));
        return {qRound(bar->mapToScene(QPointF(0, 0)).x()), qRound(bar->mapToScene(QPointF(bar->width(), 0)).x())};
    }

    // Pressed on the handle, moved in steps to x, released.
    void drag(const char* name, int to_x)
    {
        const QPoint from = handle(name);
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        last_press.start();
        for (int k = 1; k <= 12; ++k) {
            QTest::mouseMove(window.get(), QPoint(from.x() + (to_x - from.x()) * k / 12, from.y()), 15);
        }
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(to_x, from.y()), 20);
        QTest::qWait(60);
    }
    // Two clicks on the handle, 120 ms apart. The slider takes two releases
    // within 500 ms of a press for a double click, so the user waits that
    // long after a drag first.
    void double_click(const char* name)
    {
        if (last_press.isValid() && last_press.elapsed() < 550)
            QTest::qWait(static_cast<int>(550 - last_press.elapsed()));
        const QPoint at = handle(name);
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, at, 120);
        QTest::qWait(60);
    }

    // The right canvas's part of the window.
    QImage grab_right()
    {
        mode->update_canvas_image();
        QTest::qWait(150);
        return window->grabWindow().convertToFormat(QImage::Format_RGB32).copy(400, 0, 400, 300);
    }
};

// Each slider dragged past the right end of its groove reaches 1 on both
// sides and changes the picture; the drag is one undo step, and redo gives
// it back; a double click brings the slider back to its start and the
// canvas to the photograph; the centred ones dragged past the left end
// reach 0 and come back to the centre the same way. At the end the canvas
// shows the photograph exactly as at the start.
void walk_sliders(const std::vector<std::pair<const char*, double>>& walked)
{
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!astronaut.empty(), "astronaut.png (python3-skimage) is missing");
    ASSERT_TRUE(propertiestest::ensure_properties());
    PictureWindow w(QString::fromStdString(astronaut));
    ASSERT_NE(w.section, nullptr) << w.error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    const QImage first = w.grab_right();

    for (const auto& [name, start] : walked) {
        SCOPED_TRACE(name);
        ASSERT_NE(w.slider(name), nullptr);
        EXPECT_DOUBLE_EQ(w.qml_value(name), start);
        EXPECT_DOUBLE_EQ(w.native_position(name), start);
        const auto [left, right] = w.groove(name);

        w.drag(name, right + 60);
        EXPECT_DOUBLE_EQ(w.qml_value(name), 1.0);
        EXPECT_DOUBLE_EQ(w.native_position(name), 1.0);
        // Auto levels stretches each channel to its full range, which the
        // astronaut's channels already have.
        if (std::string(name) != "auto_levels") {
            EXPECT_GT(editmodestest::changed_pixels(first, w.grab_right(), QRect(0, 0, 400, 300)), 1000);
        }
        // The whole drag is one undo step, and redo gives it back.
        w.stack()->undo();
        QTest::qWait(30);
        EXPECT_DOUBLE_EQ(w.qml_value(name), start) << "undo moves the slider back";
        EXPECT_DOUBLE_EQ(w.native_position(name), start);
        EXPECT_EQ(editmodestest::changed_pixels(first, w.grab_right(), QRect(0, 0, 400, 300)), 0);
        w.stack()->redo();
        QTest::qWait(30);
        EXPECT_DOUBLE_EQ(w.qml_value(name), 1.0);
        EXPECT_DOUBLE_EQ(w.native_position(name), 1.0);

        w.double_click(name);
        EXPECT_DOUBLE_EQ(w.qml_value(name), start);
        EXPECT_DOUBLE_EQ(w.native_position(name), start);
        EXPECT_EQ(editmodestest::changed_pixels(first, w.grab_right(), QRect(0, 0, 400, 300)), 0);

        if (start > 0.0) {
            w.drag(name, left - 60);
            EXPECT_DOUBLE_EQ(w.qml_value(name), 0.0);
            EXPECT_DOUBLE_EQ(w.native_position(name), 0.0);
            EXPECT_GT(editmodestest::changed_pixels(first, w.grab_right(), QRect(0, 0, 400, 300)), 1000);
            w.double_click(name);
            EXPECT_DOUBLE_EQ(w.qml_value(name), start);
            EXPECT_DOUBLE_EQ(w.native_position(name), start);
        }
    }
    EXPECT_TRUE(w.grab_right() == first) << "the photograph as it was";
}

}  // namespace

// The section's sliders in three groups of four, down the section: each
// group in a window of its own, so that each test stays short.
TEST(KYBodyModeEditPictureWindow, BlackAndWhiteSepiaAutoLevelsAndContrastToTheirEndsAndBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    walk_sliders({sliders.begin(), sliders.begin() + 4});
}

TEST(KYBodyModeEditPictureWindow, ExposureTemperatureTintAndVibranceToTheirEndsAndBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    walk_sliders({sliders.begin() + 4, sliders.begin() + 8});
}

TEST(KYBodyModeEditPictureWindow, SaturationRecoveryFillLightAndBlacksToTheirEndsAndBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    walk_sliders({sliders.begin() + 8, sliders.end()});
}

// Sepia dragged to its end in the section, then exported as the export
// dialog asks the session: the lossless files hold the toning of the
// photograph exactly as numpy works it out, the JPEG is written at the
// chosen quality, and the photograph's colour profile goes along.
// Black & white at its end over the sepia gives the grey of the rule.
TEST(KYBodyModeEditPictureWindow, SepiaAndBlackAndWhiteFromTheSectionReachTheExportedFiles)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    const QString profile = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!astronaut.empty() && QFile::exists(profile) && !python.isEmpty() &&
                       !visiontest::find_tool("exiftool").isEmpty() && !visiontest::find_tool("identify").isEmpty(),
                   "astronaut.png (python3-skimage), colord-data, numpy with cv2, exiftool or ImageMagick is missing");
    ASSERT_TRUE(propertiestest::ensure_properties());
    std::vector<std::pair<QString, QString>> boxes;
    VSetTitledMessageWindowHook([&](const QString& title, const QString& text) { boxes.emplace_back(title, text); });

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photograph = dir.filePath("astronaut.png");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(astronaut), photograph));
    int code = -1;
    const std::string tagged =
        tool_text("exiftool", {"-q", "-overwrite_original", "-ICC_Profile<=" + profile, photograph}, &code);
    ASSERT_EQ(code, 0) << tagged;

    {
        PictureWindow w(photograph);
        ASSERT_NE(w.section, nullptr) << w.error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        w.drag("sepia", w.groove("sepia").second + 60);
        ASSERT_DOUBLE_EQ(w.native_position("sepia"), 1.0);
        KYBodySession* session = w.items->main->inq_session();
        for (const char* name : {"sepia.tiff", "sepia.png"})
            EXPECT_TRUE(session->export_image_as(QUrl::fromLocalFile(dir.filePath(name)).toString(), 90, true));
        EXPECT_TRUE(session->export_image_as(QUrl::fromLocalFile(dir.filePath("sepia.jpg")).toString(), 40, true));
        w.drag("grayscale", w.groove("grayscale").second + 60);
        ASSERT_DOUBLE_EQ(w.native_position("grayscale"), 1.0);
        EXPECT_TRUE(session->export_image_as(QUrl::fromLocalFile(dir.filePath("grey.tif")).toString(), 90, false));
    }
    VSetTitledMessageWindowHook(nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.front().second.toStdString();

    // For each file: the largest difference from the rule and how many
    // samples differ at all.
    const char* script = R"(
import sys, cv2, numpy as np
src = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR).astype(np.int64)
b, g, r = src[:, :, 0], src[:, :, 1], src[:, :, 2]
grey = (b + 6 * g + 3 * r) // 10
def tone(k):
    gf = grey.astype(np.float64)
    return np.where(grey < 128, k * gf / 127.0, k + (255 - k) * (gf - 128) / 127.0)
sepia = np.dstack([np.floor(tone(90)), np.floor(tone(90)), np.floor(tone(160))]).astype(np.int64)
expected = {'sepia': sepia, 'grey': np.dstack([grey, grey, grey])}
for f in sys.argv[2:]:
    out = cv2.imread(f, cv2.IMREAD_UNCHANGED)
    key = 'grey' if 'grey' in f else 'sepia'
    if out is None or out.dtype != np.uint8 or out.shape != src.shape:
        print(f, 'unreadable'); continue
    d = np.abs(out.astype(np.int64) - expected[key])
    print(f, int(d.max()), int((d > 0).sum()))
)";
    const QStringList files{dir.filePath("sepia.tiff"), dir.filePath("sepia.png"), dir.filePath("grey.tif")};
    const visiontest::ProcessResult r =
        visiontest::run_process(python, QStringList{"-c", script, photograph} + files);
    ASSERT_EQ(r.code, 0) << r.err;
    const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), files.size()) << r.out;
    for (const QString& line : lines) {
        std::printf("%s\n", line.toUtf8().constData());
        const QStringList words = line.split(' ');
        ASSERT_EQ(words.size(), 3) << line.toStdString();
        EXPECT_EQ(words[1], QStringLiteral("0")) << line.toStdString();
    }

    // The JPEG is written at the chosen quality.
    EXPECT_EQ(tool_text("identify", {"-format", "%Q", dir.filePath("sepia.jpg")}), "40");

    // The profile's bytes: the same in the JPEG and the PNG, and in the TIFF
    // with the one zero byte its tag adds.
    QFile source_profile(profile);
    ASSERT_TRUE(source_profile.open(QIODevice::ReadOnly));
    const QByteArray icc = source_profile.readAll();
    for (const char* name : {"sepia.jpg", "sepia.png", "sepia.tiff", "grey.tif"}) {
        SCOPED_TRACE(name);
        const QByteArray written =
            QByteArray::fromStdString(tool_text("exiftool", {"-b", "-ICC_Profile", dir.filePath(name)}));
        const bool tiff = QString::fromLatin1(name).contains(".tif");
        EXPECT_EQ(written, tiff ? icc + QByteArray(1, '\0') : icc) << written.size() << " bytes against " << icc.size();
    }
    EXPECT_EQ(tool_text("exiftool", {"-s3", "-Compression", dir.filePath("grey.tif")}), "Uncompressed\n");
    EXPECT_EQ(tool_text("exiftool", {"-s3", "-Compression", dir.filePath("sepia.tiff")}), "LZW\n");
}

// A photograph of 16 bits a sample (astronaut.png widened by OpenCV, each
// level times 257): sepia from the section reaches the exported TIFF in 16
// bits, toned by the rule's 16-bit form (tones 23130, 23130, 41120 below
// grey 32768, over 32767).
TEST(KYBodyModeEditPictureWindow, SepiaOfASixteenBitPhotographIsExportedInSixteenBits)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!astronaut.empty() && !python.isEmpty(),
                   "astronaut.png (python3-skimage) or numpy with cv2 is missing");
    ASSERT_TRUE(propertiestest::ensure_properties());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photograph = dir.filePath("deep.tif");
    const visiontest::ProcessResult made = visiontest::run_process(
        python, {"-c",
                 "import sys, cv2, numpy as np\n"
                 "cv2.imwrite(sys.argv[2], cv2.imread(sys.argv[1], cv2.IMREAD_COLOR).astype(np.uint16) * 257)\n",
                 QString::fromStdString(astronaut), photograph});
    ASSERT_EQ(made.code, 0) << made.err;

    {
        PictureWindow w(photograph);
        ASSERT_NE(w.section, nullptr) << w.error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        w.drag("sepia", w.groove("sepia").second + 60);
        ASSERT_DOUBLE_EQ(w.native_position("sepia"), 1.0);
        EXPECT_TRUE(w.items->main->inq_session()->export_image_as(
            QUrl::fromLocalFile(dir.filePath("sepia.tif")).toString(), 90, true));
    }

    const char* script = R"(
import sys, cv2, numpy as np
src = cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED).astype(np.int64)
out = cv2.imread(sys.argv[2], cv2.IMREAD_UNCHANGED)
if out is None or out.dtype != np.uint16 or out.shape != src.shape:
    print('unreadable', None if out is None else out.dtype); sys.exit(0)
b, g, r = src[:, :, 0], src[:, :, 1], src[:, :, 2]
grey = (b + 6 * g + 3 * r) // 10
def tone(k):
    gf = grey.astype(np.float64)
    return np.floor(np.where(grey < 32768, k * gf / 32767.0, k + (65535 - k) * (gf - 32768) / 32767.0))
d = np.abs(out.astype(np.int64) - np.dstack([tone(23130), tone(23130), tone(41120)]).astype(np.int64))
print(int(d.max()), int((d > 0).sum()))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script, photograph, dir.filePath("sepia.tif")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::printf("16-bit sepia against the rule: %s", r.out.c_str());
    EXPECT_EQ(r.out, "0 0\n");
}

// An export or a print from the open section leaves the canvas as it was:
// the picture it redraws afterwards shows sepia once, as before, and not a
// second time over the full render's sepia (the render leaves the
// adjustments in the picture the section draws its own over).
TEST(KYBodyModeEditPictureWindow, TheCanvasAfterAnExportShowsTheAdjustmentsOnce)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!astronaut.empty(), "astronaut.png (python3-skimage) is missing");
    ASSERT_TRUE(propertiestest::ensure_properties());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PictureWindow w(QString::fromStdString(astronaut));
    ASSERT_NE(w.section, nullptr) << w.error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    const QImage plain = w.grab_right();
    w.drag("sepia", w.groove("sepia").second + 60);
    ASSERT_DOUBLE_EQ(w.native_position("sepia"), 1.0);
    const QImage sepia = w.grab_right();
    ASSERT_GT(editmodestest::changed_pixels(plain, sepia, QRect(0, 0, 400, 300)), 1000);

    for (const char* name : {"first.png", "second.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(w.items->main->inq_session()->export_image_as(QUrl::fromLocalFile(dir.filePath(name)).toString(),
                                                                  90, true));
        const QImage after = w.grab_right();
        EXPECT_EQ(editmodestest::changed_pixels(sepia, after, QRect(0, 0, 400, 300)), 0);
        EXPECT_TRUE(after == sepia);
    }
    {
        SCOPED_TRACE("printed");
        QPdfWriter pdf(dir.filePath("printed.pdf"));
        ASSERT_TRUE(w.items->main->inq_session()->print_to(&pdf));
        const QImage after = w.grab_right();
        EXPECT_EQ(editmodestest::changed_pixels(sepia, after, QRect(0, 0, 400, 300)), 0);
        EXPECT_TRUE(after == sepia);
    }
    // The slider still works on the picture: back at 0 it shows the
    // photograph as opened.
    w.double_click("sepia");
    EXPECT_TRUE(w.grab_right() == plain);
}
