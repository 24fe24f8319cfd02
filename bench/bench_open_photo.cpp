// Opening a 24-megapixel JPEG (6000 x 4000, quality 90) through the
// session, as the open dialog does, until its first canvas image is made
// (the right image canvas, connected as the window connects it, holds the
// new picture and has painted it), beside OpenCV's cv::imread of the same
// file in the same run (target: at most twice imread's time). The ratio is
// the "vs_imread" counter of the open, measured against the imread run
// before it; the program's first open, which also makes the face detector
// from the models read since the start, is the "first_open_ms" counter.
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Session/KYBodySession.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Scene
{
    QTemporaryDir dir;
    QTemporaryDir data;
    std::unique_ptr<KYBodyMain> main;
    std::unique_ptr<modetest::CanvasItems> items;
    std::string jpeg;
    double imread_seconds = 0.0;

    Scene()
    {
        // The data folder holds the face landmark model and the face detector
        // bank the program installs, and their reading starts as the program
        // starts it.
        QFile::link(QStringLiteral(KY_DATA_DIR "/") + QString::fromLatin1(HLXFaceLib::VMultiViewFaceDLib::s_predictor_name),
                    data.filePath(QString::fromLatin1(HLXFaceLib::VMultiViewFaceDLib::s_predictor_name)));
        QFile::link(QStringLiteral(KY_DATA_DIR "/data"), data.filePath(QStringLiteral("data")));
        ZDataPath::set_app_folder_path(ZFileLocation(data.path(), true));
        HLXFaceLib::VMultiViewFaceDLib::preload(HLXVisionLib::VString(data.path()));
        main = std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
        items = std::make_unique<modetest::CanvasItems>();
        main->init_qml_connections(&items->root);
        // A picture with detail everywhere, so the JPEG is of a photograph's
        // size rather than a flat field's.
        const int w = 6000, h = 4000;
        cv::Mat picture(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>((x * 7 + y * 3) % 256),
                                                        static_cast<unsigned char>((x ^ y) % 256),
                                                        static_cast<unsigned char>((x * y / 97) % 256));
        jpeg = dir.filePath("big.jpg").toStdString();
        cv::imwrite(jpeg, picture, std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 90});
    }
};

Scene& scene()
{
    std::unique_ptr<Scene>& s = benchqt::scene_holder<Scene>();
    if (!s)
        s = std::make_unique<Scene>();
    return *s;
}

void BM_CvImread(benchmark::State& state)
{
    Scene& s = scene();
    QElapsedTimer t;
    double total = 0.0;
    for (auto _ : state) {
        t.start();
        cv::Mat m = cv::imread(s.jpeg);
        total += t.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(m.data);
    }
    s.imread_seconds = total / static_cast<double>(state.iterations());
}

void BM_SessionOpenPhoto(benchmark::State& state)
{
    Scene& s = scene();
    KYBodySession* session = s.main->inq_session();
    const QString url = QUrl::fromLocalFile(QString::fromStdString(s.jpeg)).toString();
    QElapsedTimer t;
    double total = 0.0, open_total = 0.0;
    KYBodyImageCanvas* canvas = s.items->right_image;
    QImage painted(canvas->width(), canvas->height(), QImage::Format_ARGB32_Premultiplied);
    // One open until the canvas shows the picture; false when either fails.
    auto open_once = [&](double* open_seconds) {
        session->close();
        QCoreApplication::processEvents();
        const qint64 before = canvas->inq_pixmap().cacheKey();
        t.start();
        const bool opened = session->open(url) && session->inq_project();
        *open_seconds = t.nsecsElapsed() / 1e9;
        // The first canvas image: the canvas has the new picture and paints it.
        QElapsedTimer waited;
        waited.start();
        while (opened && (canvas->inq_pixmap().isNull() || canvas->inq_pixmap().cacheKey() == before) &&
               waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const bool shown = !canvas->inq_pixmap().isNull() && canvas->inq_pixmap().cacheKey() != before;
        if (shown) {
            QPainter painter(&painted);
            canvas->paint(&painter);
        }
        return opened && shown;
    };
    // The program's first open also makes the face detector the markup
    // keeps from then on: it is reported apart ("first_open_ms"), and the
    // timed opens are those of a photographer going from one picture to
    // the next.
    double first_open = 0.0;
    if (!open_once(&first_open)) {
        state.SkipWithError("the photograph did not open or no canvas image came within 10 s");
        return;
    }
    const double first_shown = t.nsecsElapsed() / 1e9;
    for (auto _ : state) {
        double open_seconds = 0.0;
        const bool ok = open_once(&open_seconds);
        open_total += open_seconds;
        total += t.nsecsElapsed() / 1e9;
        if (!ok) {
            state.SkipWithError("the photograph did not open or no canvas image came within 10 s");
            break;
        }
    }
    state.counters["first_open_ms"] = 1e3 * first_shown;
    if (state.iterations() > 0 && s.imread_seconds > 0.0)
        state.counters["vs_imread"] = total / static_cast<double>(state.iterations()) / s.imread_seconds;
    if (state.iterations() > 0)
        state.counters["open_returns_ms"] = 1e3 * open_total / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_CvImread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SessionOpenPhoto)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Settings and data go to the test folders, not the user's.
    return benchqt::run(
        argc, argv, [] { benchqt::scene_holder<Scene>().reset(); }, [] { QStandardPaths::setTestModeEnabled(true); });
}
