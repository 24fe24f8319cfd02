// The original photograph's decoding and shrinking on a 6000 x 4000 JPEG
// whose EXIF orientation is 6 (a turned camera):
// - PhotoImageCache::load at 8 and 16 bits per sample, beside cv::imread
//   with cv::rotate (and the widening to 16 bits) of the same file;
// - PhotoImage::resize_if_needed to a longest side of 3000 (reduced decode,
//   resampling, the upright uncompressed TIFF written), beside cv::imread,
//   cv::resize INTER_AREA and cv::imwrite of an uncompressed TIFF.
// The picture is a smooth gradient with noise made here, written once to
// the temporary folder.
#include "Beautifier/FaceProject/PhotoImage.h"
#include "Beautifier/FaceProject/PhotoImageCache.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000;

// An APP1 segment with EXIF data holding only the orientation.
std::vector<unsigned char> exif_orientation_segment(unsigned short orientation)
{
    const unsigned char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,                       // header, IFD at 8
                                  0, 1,                                              // one entry
                                  0x01, 0x12, 0, 3, 0, 0, 0, 1,                      // Orientation, SHORT, 1
                                  static_cast<unsigned char>(orientation >> 8),
                                  static_cast<unsigned char>(orientation & 0xff), 0, 0,
                                  0, 0, 0, 0};                                       // no next IFD
    std::vector<unsigned char> seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), std::begin(tiff), std::end(tiff));
    const size_t len = seg.size() - 2;
    seg[2] = static_cast<unsigned char>(len >> 8);
    seg[3] = static_cast<unsigned char>(len & 0xff);
    return seg;
}

const std::string& photo_path()
{
    static const std::string path = [] {
        cv::Mat img(kH, kW, CV_8UC3);
        cv::RNG rng(5);
        for (int y = 0; y < kH; ++y) {
            cv::Vec3b* row = img.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kW; ++x)
                row[x] = cv::Vec3b(static_cast<uchar>((x * 255) / kW), static_cast<uchar>((y * 255) / kH),
                                   static_cast<uchar>(128 + rng.uniform(-20, 20)));
        }
        std::vector<unsigned char> jpeg;
        cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92});
        const std::vector<unsigned char> app1 = exif_orientation_segment(6);
        jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
        const std::string p = QDir::tempPath().toStdString() + "/bench_photo_image_6000x4000.jpg";
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(jpeg.data(), 1, jpeg.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

ZFileLocation photo_location()
{
    return ZFileLocation(QString::fromStdString(photo_path()), false);
}

void BM_CacheLoad(benchmark::State& state)
{
    HLXVisionLib::VQuietWarnings quiet;
    const bitdepth_t depth = state.range(0) == 16 ? bitdepth_16 : bitdepth_8;
    auto photo = std::make_shared<PhotoImage>(photo_location());
    PhotoImageCache cache;
    cache.init(photo);
    for (auto _ : state) {
        cache.unload();
        if (!cache.load(depth, nullptr) || cache.inq_image_width() != kH) {
            state.SkipWithError("the photograph did not load upright");
            break;
        }
        benchmark::DoNotOptimize(cache.inq_image().get());
    }
}
BENCHMARK(BM_CacheLoad)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvReadRotate(benchmark::State& state)
{
    const bool sixteen = state.range(0) == 16;
    for (auto _ : state) {
        cv::Mat m = cv::imread(photo_path(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        cv::rotate(m, m, cv::ROTATE_90_CLOCKWISE);
        if (sixteen)
            m.convertTo(m, CV_16UC3, 257.0);
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_OpenCvReadRotate)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeIfNeeded(benchmark::State& state)
{
    HLXVisionLib::VQuietWarnings quiet;
    for (auto _ : state) {
        PhotoImage photo(photo_location());
        photo.set_maximum_dimension(3000);
        photo.resize_if_needed();
        if (!photo.inq_converted()) {
            state.SkipWithError("nothing resized");
            break;
        }
    }
}
BENCHMARK(BM_ResizeIfNeeded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvResizeArea(benchmark::State& state)
{
    const std::string out = QDir::tempPath().toStdString() + "/bench_photo_image_cv.tiff";
    for (auto _ : state) {
        cv::Mat m = cv::imread(photo_path(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        cv::Mat small;
        cv::resize(m, small, cv::Size(3000, 2000), 0, 0, cv::INTER_AREA);
        cv::rotate(small, small, cv::ROTATE_90_CLOCKWISE);
        cv::imwrite(out, small, {cv::IMWRITE_TIFF_COMPRESSION, 1});
    }
    QFile::remove(QString::fromStdString(out));
}
BENCHMARK(BM_OpenCvResizeArea)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
