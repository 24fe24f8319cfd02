// A failed export as the user sees it: the window's export call into a
// place that cannot be written puts up the error box on the screen, naming
// the file and the writer's cause, and leaves no file behind. Read back from
// the X display; runs under Xvfb (the "window" label) and skips on the
// offscreen platform.
#include "Source/Session/KYBodySession.h"

#include "tests/Source/Session/SessionTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace sessiontest;

namespace {

bool on_window_platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define KY_NEEDS_WINDOW()                                                                   \
    if (!on_window_platform())                                                              \
    GTEST_SKIP() << "reads the X display: runs under Xvfb with the window test label"

// The share of the image's pixels within 8 levels of the colour.
double share_near(const QImage& image, QColor colour)
{
    if (image.isNull() || image.width() * image.height() == 0)
        return 0.0;
    long near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            near += std::abs(qRed(p) - colour.red()) <= 8 && std::abs(qGreen(p) - colour.green()) <= 8 &&
                    std::abs(qBlue(p) - colour.blue()) <= 8;
        }
    return double(near) / double(image.width() * image.height());
}

}  // namespace

// Export of the open photograph into a "folder" that is a file: false, one
// box on the screen drawn in its window colour (not black) with dark text
// on it, titled "Error", naming the target and the writer's cause; the
// folder holds what it held.
TEST(KYBodySessionFailedWriteWindow, AFailedExportShowsTheErrorBoxAndWritesNothing)
{
    KY_NEEDS_WINDOW();
    SessionFixture s;
    ScratchHome home;
    write_picture(s.dir, "y.png", 400, 320, false);
    ASSERT_TRUE(s.session()->open(s.url("y.png")));
    {
        QFile blocker(s.path("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    const QStringList before = QDir(s.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString target = s.path("blocker") + "/y.jpg";

    QString title, text;
    double window_colour = -1.0, dark = -1.0;
    int tries = 0;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (++tries > 200) {
            ADD_FAILURE() << "no error box came";
            answer.stop();
            if (box)
                box->close();
            return;
        }
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        answer.stop();
        QTest::qWait(150);
        title = box->windowTitle();
        text = box->text();
        const QImage shot = box->screen()->grabWindow(box->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        window_colour = share_near(shot, box->palette().color(QPalette::Window));
        long dark_pixels = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark_pixels += qGray(shot.pixel(x, y)) < 80;
        dark = double(dark_pixels) / double(std::max(1, shot.width() * shot.height()));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start();
    EXPECT_FALSE(s.session()->export_image_as(QUrl::fromLocalFile(target).toString(), 90, true));
    answer.stop();

    EXPECT_EQ(title, "Error");
    EXPECT_TRUE(text.startsWith("Failed to export image to " + target + "\n")) << text.toStdString();
    // The writer's own report: a file or image-writer error naming the place.
    EXPECT_TRUE(text.contains("ZFileException: ") || text.contains("ZImageRWError: ")) << text.toStdString();
    EXPECT_TRUE(text.mid(text.indexOf('\n')).contains(s.path("blocker"))) << text.toStdString();
    // Drawn: mostly the box's window colour, some dark text, never a
    // black rectangle.
    EXPECT_GT(window_colour, 0.5);
    EXPECT_GT(dark, 0.0);
    EXPECT_LT(dark, 0.3);
    EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QFile blocker(s.path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("not a folder"));
}
