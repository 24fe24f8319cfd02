// The lip finder's refinement of one face (open and closed mouth) and the
// mouth-closed classifier's answer per face, on a mouth drawn into a
// 640 x 480 photograph, with shape, transition and colour files and
// classifier members made here (seeded): the work per face does not depend
// on what the files were trained on.
#include "HLXFaceLib/Lips/MouthClosedClassifier.h"
#include "HLXFaceLib/Lips/VLipFinder.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

// Members are destroyed in reverse order, so the temporary folder, declared first, is removed
// after the finder and the classifier that were initialised from it.
struct Scene {
    QTemporaryDir dir;
    VImage photo;
    VPoint2DVec open_points, closed_points;
    std::unique_ptr<VLipFinder> finder;
    std::unique_ptr<MouthClosedClassifier> classifier;

    Scene()
    {
        const VString folder(dir.path().toStdString());
        liptest::write_lip_data(folder, 100, 80);
        // Twenty classifier files are written, differing just in the bias, which runs from 0 to
        // 1.9. The layout is a 4-byte count n, an 8-byte bias, then two arrays of n doubles, which
        // makes 12 + 16n bytes; this order has to match what the classifier's init reads.
        for (int m = 0; m < 20; ++m) {
            VFile file(VString(dir.filePath(QString("mcc_trained_%1.bin").arg(m)).toStdString()), VFile::WRITE);
            const unsigned int n = MouthClosedClassifier::s_no_features;
            const double bias = 0.1 * m;
            const std::vector<double> w(n, 0.01), s(n, 1.0);
            file.write(&n, 4, 1);
            file.write(&bias, 8, 1);
            file.write(w.data(), 8, n);
            file.write(s.data(), 8, n);
        }
        // Both init calls read from the folder, so they have to come after the files above have
        // been written.
        finder = std::make_unique<VLipFinder>(100, 80);
        finder->init(folder);
        classifier = std::make_unique<MouthClosedClassifier>();
        classifier->init(folder);
        cv::Mat rgb(480, 640, CV_8UC3, cv::Scalar(200, 150, 120));
        const VPoint2DVec open = liptest::canonical_mouth(10.0), closed = liptest::canonical_mouth(0.0);
        // There are 77 points, but just indices 59 to 76 are filled below; the others stay zero.
        open_points = VPoint2DVec::zeros_point_vec(77);
        closed_points = VPoint2DVec::zeros_point_vec(77);
        std::vector<cv::Point> outer, inner;
        for (unsigned int i = 59; i <= 76; ++i) {
            // Canonical coordinates are scaled by 1.8 about (50, 40), which lands on the
            // photograph's centre (320, 240). The extra (1.5, -1.0) moves the start points off the
            // mouth as drawn: canonical (60, 40) is drawn at (338, 240) but handed over as (339.5,
            // 239).
            open_points[i] = VPoint2D(320 + 1.8 * (open[i].x - 50) + 1.5, 240 + 1.8 * (open[i].y - 40) - 1.0);
            closed_points[i] = VPoint2D(320 + 1.8 * (closed[i].x - 50), 240 + 1.8 * (closed[i].y - 40));
        }
        // The indices are listed in walking order around the outline, since fillPoly joins
        // neighbours in the list. Points 59 and 65 belong to both the outer and the inner ring.
        for (const unsigned int i : {59u, 60u, 61u, 62u, 63u, 64u, 65u, 72u, 73u, 74u, 75u, 76u})
            outer.push_back(cv::Point(static_cast<int>(320 + 1.8 * (open[i].x - 50)),
                                      static_cast<int>(240 + 1.8 * (open[i].y - 40))));
        for (const unsigned int i : {59u, 68u, 67u, 66u, 65u, 71u, 70u, 69u})
            inner.push_back(cv::Point(static_cast<int>(320 + 1.8 * (open[i].x - 50)),
                                      static_cast<int>(240 + 1.8 * (open[i].y - 40))));
        cv::fillPoly(rgb, std::vector<std::vector<cv::Point>>{outer}, cv::Scalar(170, 60, 70), cv::LINE_AA);
        // The inner ring has to be filled second, because it paints over the middle of the outer
        // one.
        cv::fillPoly(rgb, std::vector<std::vector<cv::Point>>{inner}, cv::Scalar(35, 20, 25), cv::LINE_AA);
        photo = VImage(rgb, false);
    }
};

// The scene is built on the first call, which the benchmarks make before their timed loops, so the
// file writing and loading are not measured. The photograph shows the open mouth in all three
// benchmarks.
Scene& scene()
{
    static Scene s;
    return s;
}

void BM_FindLipContoursOpen(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.finder->find_lip_contours(s.photo, s.open_points, true));
}
BENCHMARK(BM_FindLipContoursOpen)->Unit(benchmark::kMillisecond);

void BM_FindLipContoursClosed(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.finder->find_lip_contours(s.photo, s.closed_points, false));
}
BENCHMARK(BM_FindLipContoursClosed)->Unit(benchmark::kMillisecond);

void BM_InqMouthClosed(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.classifier->inq_mouth_closed(s.open_points, s.photo));
}
BENCHMARK(BM_InqMouthClosed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
