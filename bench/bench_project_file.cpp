// Saving and loading a 24-megapixel 16-bit project (6000 x 4000, one
// person with a skin map, a brush edit of the retexturer and brush offsets)
// through the session's project file, beside pigz at level 9 (zlib form,
// all cores) compressing and inflating the same planes' bytes in the same
// run. The save writes the whole file through its temporary; the load
// reads it into a fresh project and image manipulator with the session:
// the file carries the retexturer's smoothing record, and the older form
// without it smooths the layer again (beside pigz inflating the planes and
// the record's level in one zlib stream).
// The autosave of the same project: the GUI thread's copy alone, and the
// longest gap of a 10 ms GUI-thread timer while the whole autosave runs
// (target: 50 ms).
// Loads and pigz's inflates run on one thread and on all cores (threads 0;
// pigz -p).
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Session/KYBodySessionStreamRead.h"
#include "Source/Session/KYBodySessionWrite.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/BodySculpting/Manipulation/RetexturerTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <opencv2/imgcodecs.hpp>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

struct Scene {
    QTemporaryDir dir;
    retexturetest::ExemplarFolder exemplars;
    std::unique_ptr<KYBodyMain> main;
    QString project_path;
    QString older_path;
    QString planes_path;
    QString packed_path;
    QString level_path;
    QString packed_level_path;

    Scene()
    {
        ZDataPath::set_app_folder_path(ZFileLocation(exemplars.path().to_q_string(), true));
        main = std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
        const int w = 6000, h = 4000;
        cv::Mat picture(h, w, CV_16UC3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.at<cv::Vec3w>(y, x) = cv::Vec3w(static_cast<unsigned short>((x * 11 + y * 3) % 65536),
                                                         static_cast<unsigned short>((x * 5 + y * 13) % 65536),
                                                         static_cast<unsigned short>((x ^ y) * 17 % 65536));
        const std::string tiff = dir.filePath("big.tiff").toStdString();
        cv::imwrite(tiff, picture);
        auto project = std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VString(tiff));
        auto person = bodytest::standing_model_at(300.0, 6.0);
        project->add_new_body(person.get());
        project->initialise_warped_body_models(false);
        HLXVisionLib::VImage probability(static_cast<unsigned int>(h), static_cast<unsigned int>(w), 1);
        for (int i = 0; i < w * h; ++i)
            probability.inq_data_ptr()[i] = static_cast<unsigned char>((i % w) / 24);
        BodySculpting::SkinMap skin;
        skin.set_skin_probability(probability);
        project->inq_body_model(0)->set_skin_map(&skin);
        KYBodySession* session = main->inq_session();
        session->set_project(std::move(project));
        BodySculpting::ImageManipulator* m = session->inq_image_manipulator();
        m->init_image_retexturer(0, true);
        BodySculpting::ImageRetexturer* r = m->inq_image_retexturer();
        r->initialise_brushed_image();
        ZGeneralPixelMap patch(800, 600, r->inq_p_brushed_image()->inq_pixelformat());
        for (int y = 0; y < patch.inq_height(); ++y)
            for (int b = 0; b < patch.inq_row_bytes(); ++b)
                patch.inq_row(y)[b] = static_cast<unsigned char>((y * 7 + b) % 253);
        r->set_brushed_rect(&patch, ZIntRect(ZIntVector2(2000, 1500), 800, 600));
        // Before the first smoothing there is no record: the older form.
        older_path = dir.filePath("older.kyw");
        session->save_project(QUrl::fromLocalFile(older_path).toString());
        r->initialise_smoothed_image(true);
        project_path = dir.filePath("big.kyw");
        session->save_project(QUrl::fromLocalFile(project_path).toString());

        // The planes the save compresses: the retexturer's two difference
        // planes, as raw bytes.
        const ZGeneralPixelMap* o = session->inq_project()->inq_image_data()->inq_p_original_image_z();
        const int bytes = o->inq_row_bytes() * o->inq_height();
        QFile planes(dir.filePath("planes.raw"));
        planes.open(QIODevice::WriteOnly);
        QByteArray plus(bytes, 0), minus(bytes, 0);
        const ZGeneralPixelMap* brushed = r->inq_p_brushed_image();
        for (int y = 0; y < o->inq_height(); ++y) {
            const unsigned char* a = o->inq_row(y);
            const unsigned char* b = brushed->inq_row(y);
            for (int k = 0; k < o->inq_row_bytes(); ++k) {
                const int i = y * o->inq_row_bytes() + k;
                plus[i] = static_cast<char>(b[k] > a[k] ? b[k] - a[k] : 0);
                minus[i] = static_cast<char>(a[k] > b[k] ? a[k] - b[k] : 0);
            }
        }
        planes.write(plus);
        planes.write(minus);
        planes_path = planes.fileName();
        packed_path = dir.filePath("planes.zz");
        run_pigz({"-9", "-z", "-k", "-c", planes_path}, packed_path);
        // The same planes and then the record's half-size level.
        QFile level(dir.filePath("planes_level.raw"));
        level.open(QIODevice::WriteOnly);
        level.write(plus);
        level.write(minus);
        const auto record = r->inq_smoothing_record();
        if (record && record->blurred)
            for (int y = 0; y < record->blurred->inq_height(); ++y)
                level.write(reinterpret_cast<const char*>(record->blurred->inq_row(y)),
                            record->blurred->inq_row_bytes());
        level.close();
        level_path = level.fileName();
        packed_level_path = dir.filePath("planes_level.zz");
        run_pigz({"-9", "-z", "-k", "-c", level_path}, packed_level_path);
    }

    static double run_pigz(const QStringList& arguments, const QString& out)
    {
        QProcess p;
        p.setStandardOutputFile(out);
        QElapsedTimer t;
        t.start();
        p.start("pigz", arguments);
        p.waitForFinished(-1);
        return t.nsecsElapsed() / 1e9;
    }
};

Scene& scene()
{
    std::unique_ptr<Scene>& s = benchqt::scene_holder<Scene>();
    if (!s)
        s = std::make_unique<Scene>();
    return *s;
}

void BM_SaveProject(benchmark::State& state)
{
    Scene& s = scene();
    const QString url = QUrl::fromLocalFile(s.project_path).toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.main->inq_session()->save_project(url));
    state.counters["MB"] = QFile(s.project_path).size() / 1e6;
}

int use_threads(int threads)
{
    const int n = threads > 0 ? threads : omp_get_num_procs();
    omp_set_num_threads(n);
    cv::setNumThreads(n);
    return n;
}

void load_project(benchmark::State& state, const QString& path)
{
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(0)));
    KYBodySession* session = s.main->inq_session();
    for (auto _ : state) {
        session->set_project(std::make_unique<BodySculpting::BodyModelProject>());
        KYBodySessionStreamRead reader(session->inq_project(), session->inq_image_manipulator(), session);
        ZRFile file(ZFileLocation(path, false));
        benchmark::DoNotOptimize(reader.read_stream(&file, true));
    }
    state.counters["MB"] = QFile(path).size() / 1e6;
    use_threads(0);
}

void BM_LoadProject(benchmark::State& state)
{
    load_project(state, scene().project_path);
}

// The file as written before the smoothing record: the layer is smoothed
// again.
void BM_LoadProjectWithoutSmoothingRecord(benchmark::State& state)
{
    load_project(state, scene().older_path);
}

void BM_PigzCompressPlanes(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        state.SetIterationTime(Scene::run_pigz({"-9", "-z", "-k", "-c", s.planes_path}, s.packed_path));
}

QString pigz_threads(benchmark::State& state)
{
    return QString::number(state.range(0) > 0 ? state.range(0) : omp_get_num_procs());
}

void BM_PigzInflatePlanes(benchmark::State& state)
{
    Scene& s = scene();
    const QString p = pigz_threads(state);
    for (auto _ : state)
        state.SetIterationTime(Scene::run_pigz({"-p", p, "-d", "-z", "-k", "-c", s.packed_path}, "/dev/null"));
}

void BM_PigzInflatePlanesAndLevel(benchmark::State& state)
{
    Scene& s = scene();
    const QString p = pigz_threads(state);
    for (auto _ : state)
        state.SetIterationTime(Scene::run_pigz({"-p", p, "-d", "-z", "-k", "-c", s.packed_level_path}, "/dev/null"));
}

// The usage packet of the same 24-megapixel project, written into memory
// and framed (zlib level 9) as it is before it is sent.
void BM_WriteSessionDataPacket(benchmark::State& state)
{
    Scene& s = scene();
    KYBodySessionInfo* info = s.main->inq_session_info();
    info->set_write_type(state.range(0) ? KYBodySessionInfoWriteRestrictedEdit
                                        : KYBodySessionInfoWriteRestrictedMarkup);
    for (auto _ : state) {
        const ZData packet = info->write_packet();
        const QByteArray framed = KYBodySessionInfo::frame_packet(packet);
        benchmark::DoNotOptimize(framed.size());
        state.counters["packet_bytes"] = packet.inq_nbytes();
        state.counters["framed_bytes"] = framed.size();
    }
}

// The GUI thread's part of an autosave: the stream with the skin maps and
// the retexturer's planes copied out for the worker.
void BM_AutosaveCopyPart(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        auto prepared = KYBodySessionWrite::prepare(s.main->inq_session(), true);
        benchmark::DoNotOptimize(prepared->written.inq_nbytes());
    }
}

// A whole autosave from the event loop; the counter is the longest gap
// between the ticks of a 10 ms timer meanwhile.
void BM_AutosaveTimerGap(benchmark::State& state)
{
    Scene& s = scene();
    KYBodySession* session = s.main->inq_session();
    double worst = 0.0;
    for (auto _ : state) {
        session->delete_autosave_file();
        QEventLoop loop;
        QElapsedTimer since;
        double longest = 0.0;
        bool started = false;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, since.nsecsElapsed() / 1e6);
            since.restart();
            if (started && !session->inq_autosave_running())
                loop.quit();
        });
        QTimer::singleShot(30, [&] {
            since.restart();
            session->autosave_project_if_necessary();
            started = true;
        });
        since.start();
        tick.start();
        loop.exec();
        session->wait_for_autosave();
        worst = std::max(worst, longest);
    }
    state.counters["longest_gap_ms"] = worst;
}

}  // namespace

BENCHMARK(BM_AutosaveCopyPart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AutosaveTimerGap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteSessionDataPacket)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadProject)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadProjectWithoutSmoothingRecord)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PigzCompressPlanes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PigzInflatePlanes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PigzInflatePlanesAndLevel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    // The autosave goes to the test folders, not the user's.
    return benchqt::run(
        argc, argv, [] { benchqt::scene_holder<Scene>().reset(); }, [] { QStandardPaths::setTestModeEnabled(true); });
}
