// Line detection with the application's settings on a 1500 x 1000 grey
// picture (opencv-doc's building.jpg resized): detect_lines with and
// without segment geometry, and join_similar_detected_lines of its
// segments; beside them OpenCV's Gaussian blur, Canny and 8-connected
// labelling with statistics of the same picture (the work detect_lines is
// built from) and OpenCV's line-segment detector. Without opencv-doc the
// picture is a drawn grid of lines.
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Processing/VLineDetection.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// The lambda runs once, on the first call, and the reference stays valid until the program ends,
// so the benchmarks that ask for the picture all measure the same pixels and none of them repeats
// the decoding.
const cv::Mat& picture()
{
    static const cv::Mat m = [] {
        cv::Mat grey;
#ifdef KY_OPENCV_SAMPLES
        const std::string folder = KY_OPENCV_SAMPLES;
        if (!folder.empty())
            grey = cv::imread(folder + "/building.jpg", cv::IMREAD_GRAYSCALE);
#endif
        // imread returns an empty matrix when the file cannot be read, so a bad folder ends up
        // here just like a build without the samples.
        if (grey.empty()) {
            grey = cv::Mat(1000, 1500, CV_8U, cv::Scalar(200));
            // The lines slant 200 pixels to the right over the height. The last one, k = 39, runs
            // from x = 1443 to x = 1643 and is clipped at the right border.
            for (int k = 0; k < 40; ++k)
                cv::line(grey, cv::Point(37 * k, 0), cv::Point(37 * k + 200, 999), cv::Scalar(40), 2);
        }
        cv::Mat out;
        // The drawn grid already has this size and keeps its pixels; a decoded picture is
        // stretched to 1500 x 1000 whatever its own proportions.
        cv::resize(grey, out, cv::Size(1500, 1000), 0, 0, cv::INTER_AREA);
        return out;
    }();
    return m;
}

const VArray& picture_array()
{
    static const VArray a = [] {
        VArray v;
        v.from_cv_mat(picture());
        return v;
    }();
    return a;
}

void BM_detect_lines(benchmark::State& state)
{
    const VArray& image = picture_array();
    // With argument 0 the segments are not asked for: detect_lines gets a null pointer, lines
    // stays empty and the counter reports 0.
    const bool geometry = state.range(0) != 0;
    VLineSegment2DVec lines;
    for (auto _ : state) {
        // The detector is built and configured inside the loop, so its set-up is part of the
        // measured time.
        VLineDetection d;
        d.set_application_settings();
        VArrayInt labels = d.detect_lines(image, geometry ? &lines : nullptr, nullptr);
        benchmark::DoNotOptimize(labels.inq_data_ptr());
    }
    state.counters["lines"] = lines.inq_size();
}
BENCHMARK(BM_detect_lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_join_similar_detected_lines(benchmark::State& state)
{
    VLineDetection d;
    d.set_application_settings();
    VLineSegment2DVec lines;
    // Detection runs once before the loop, so the timing covers the join alone, on the same input
    // each time.
    d.detect_lines(picture_array(), &lines, nullptr);
    for (auto _ : state) {
        VLineSegment2DVec joined = VLineDetection::join_similar_detected_lines(lines, 40.0, 0.17452);
        benchmark::DoNotOptimize(joined.inq_vec().data());
    }
    // This is the number of segments going into the join, not the number left after it.
    state.counters["lines"] = lines.inq_size();
}
BENCHMARK(BM_join_similar_detected_lines)->Unit(benchmark::kMillisecond);

void BM_opencv_blur_canny_components(benchmark::State& state)
{
    const cv::Mat& grey = picture();
    for (auto _ : state) {
        cv::Mat f, blurred, edges, labels, stats, centroids;
        grey.convertTo(f, CV_64F);
        cv::GaussianBlur(f, f, cv::Size(7, 7), 0.75, 0.75, cv::BORDER_REPLICATE);
        // The blur is computed in double and then rounded and saturated back to bytes, because
        // Canny takes 8-bit input.
        f.convertTo(blurred, CV_8U);
        cv::Canny(blurred, edges, 3, 6, 3, false);
        // The returned count includes the background, which is label 0.
        const int n = cv::connectedComponentsWithStats(edges, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_opencv_blur_canny_components)->Unit(benchmark::kMillisecond);

void BM_opencv_line_segment_detector(benchmark::State& state)
{
    const cv::Mat& grey = picture();
    // The detector and the output vector are made once and reused, so their construction is not
    // timed.
    cv::Ptr<cv::LineSegmentDetector> lsd = cv::createLineSegmentDetector();
    std::vector<cv::Vec4f> lines;
    for (auto _ : state) {
        lsd->detect(grey, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_opencv_line_segment_detector)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
