// The most used double-array operations beside their peers on the same data
// in the same run: the scalar product, the sum, the element-wise product and
// the copy of a 4000 x 3000 x 3 array against Eigen's array maps and
// OpenCV's cv::multiply / cv::add; the matrix product against Eigen (one
// thread, as our product runs) and cv::gemm; the OpenCV conversions against
// cv::merge and cv::split; 100 MB of array file against fwrite / fread.
// Results that ours allocates, the peers allocate too.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <opencv2/core.hpp>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"

using HLXVisionLib::VArray;

namespace {

const unsigned int k_rows = 3000;
const unsigned int k_cols = 4000;
const unsigned int k_layers = 3;
// 36,000,000 elements, or 288 MB as doubles. The cast comes first so that the product is computed
// as size_t.
const size_t k_n = size_t(k_rows) * k_cols * k_layers;

// The fixed seed makes the values repeat, so two calls with the same shape and seed give ours and
// the peers equal data.
VArray filled(unsigned int rows, unsigned int cols, unsigned int layers, unsigned int seed)
{
    VArray a;
    a.create(rows, cols, layers);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = u(gen);
    return a;
}

// Built on the first call and then shared by the benchmarks until the program ends. They call it
// ahead of their timing loop, so the filling is not timed. The contents must stay as they are: a
// benchmark that works in place takes its own copy.
const VArray& image_a()
{
    static const VArray a = filled(k_rows, k_cols, k_layers, 1);
    return a;
}

// Another seed than image_a, so the two operands differ.
const VArray& image_b()
{
    static const VArray b = filled(k_rows, k_cols, k_layers, 2);
    return b;
}

// A view on the array's buffer, not a copy; the array must outlive it.
Eigen::Map<const Eigen::ArrayXd> eigen_of(const VArray& a)
{
    return Eigen::Map<const Eigen::ArrayXd>(a.inq_data_ptr(), a.inq_no_elements());
}

// The same elements as one OpenCV matrix of doubles (one channel, all
// layers stacked), sharing the buffer.
cv::Mat cv_of(const VArray& a)
{
    // The image becomes a matrix of 9000 x 4000, which suits element-wise work, where layers do
    // not matter; an array of one layer keeps its own shape, as the matrix product needs. cv::Mat
    // takes no pointer to const data, hence the cast, and callers must not write through the
    // result.
    return cv::Mat(static_cast<int>(a.inq_no_rows() * a.inq_no_layers()), static_cast<int>(a.inq_no_cols()), CV_64FC1,
                   const_cast<double*>(a.inq_data_ptr()));
}

// Call it after the timing loop, when the iteration count is final. The benchmarks pass the size
// of one double array, not inputs plus output, and ours and its peers pass the same figure, so
// their rates can be compared.
void bytes(benchmark::State& state, size_t per_iteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(per_iteration));
}

// --- a * s ---------------------------------------------------------------------------

void BM_ScalarProduct_Ours(benchmark::State& state)
{
    const VArray& a = image_a();
    for (auto _ : state) {
        // The result is made inside the loop, so its allocation and release are part of the time.
        // DoNotOptimize keeps the compiler from dropping a result that is never read.
        VArray r = a * 1.5;
        benchmark::DoNotOptimize(r.inq_data_ptr());
    }
    bytes(state, k_n * 8);
}

void BM_ScalarProduct_Eigen(benchmark::State& state)
{
    const auto a = eigen_of(image_a());
    for (auto _ : state) {
        // The type is spelled out because a * 1.5 is a lazy expression in Eigen; with auto nothing
        // would be computed.
        Eigen::ArrayXd r = a * 1.5;
        benchmark::DoNotOptimize(r.data());
    }
    bytes(state, k_n * 8);
}

void BM_ScalarProduct_OpenCV(benchmark::State& state)
{
    const cv::Mat a = cv_of(image_a());
    for (auto _ : state) {
        // An empty matrix on each pass makes OpenCV allocate the result each time.
        cv::Mat r;
        // A Scalar built from one number sets only its first channel, which is enough because
        // cv_of gives a matrix of one channel.
        cv::multiply(a, cv::Scalar(1.5), r);
        benchmark::DoNotOptimize(r.data);
    }
    bytes(state, k_n * 8);
}

// --- a + b ---------------------------------------------------------------------------

void BM_Sum_Ours(benchmark::State& state)
{
    const VArray &a = image_a(), &b = image_b();
    for (auto _ : state) {
        VArray r = a + b;
        benchmark::DoNotOptimize(r.inq_data_ptr());
    }
    bytes(state, k_n * 8);
}

void BM_Sum_Eigen(benchmark::State& state)
{
    const auto a = eigen_of(image_a()), b = eigen_of(image_b());
    for (auto _ : state) {
        // Assigning to an array evaluates the lazy sum.
        Eigen::ArrayXd r = a + b;
        benchmark::DoNotOptimize(r.data());
    }
    bytes(state, k_n * 8);
}

void BM_Sum_OpenCV(benchmark::State& state)
{
    const cv::Mat a = cv_of(image_a()), b = cv_of(image_b());
    for (auto _ : state) {
        cv::Mat r;
        cv::add(a, b, r);
        benchmark::DoNotOptimize(r.data);
    }
    bytes(state, k_n * 8);
}

// --- pointwise_multiply (in place) ------------------------------------------------

void BM_PointwiseMultiply_Ours(benchmark::State& state)
{
    // A private copy, made outside the timing, since the loop writes into it. Results carry over
    // from pass to pass: 0.5 with a factor of 0.5 becomes 0.25, then 0.125.
    VArray a = image_a();
    const VArray& b = image_b();
    for (auto _ : state) {
        a.pointwise_multiply(b);
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    bytes(state, k_n * 8);
}

void BM_PointwiseMultiply_Eigen(benchmark::State& state)
{
    // Naming ArrayXd copies the elements; auto would give a view on the shared image.
    Eigen::ArrayXd a = eigen_of(image_a());
    const auto b = eigen_of(image_b());
    for (auto _ : state) {
        a *= b;
        benchmark::DoNotOptimize(a.data());
    }
    bytes(state, k_n * 8);
}

void BM_PointwiseMultiply_OpenCV(benchmark::State& state)
{
    // Without clone the product would be written into the shared image through the pointer cv_of
    // has cast.
    cv::Mat a = cv_of(image_a()).clone();
    const cv::Mat b = cv_of(image_b());
    for (auto _ : state) {
        // The target already has the right size and type, so OpenCV reuses its buffer and the pass
        // allocates no result.
        cv::multiply(a, b, a);
        benchmark::DoNotOptimize(a.data);
    }
    bytes(state, k_n * 8);
}

// --- copy --------------------------------------------------------------------------

void BM_Copy_Ours(benchmark::State& state)
{
    const VArray& a = image_a();
    for (auto _ : state) {
        VArray c(a);
        benchmark::DoNotOptimize(c.inq_data_ptr());
    }
    bytes(state, k_n * 8);
}

void BM_Copy_Eigen(benchmark::State& state)
{
    const auto a = eigen_of(image_a());
    for (auto _ : state) {
        // With auto this would copy only the view, not the elements.
        Eigen::ArrayXd c = a;
        benchmark::DoNotOptimize(c.data());
    }
    bytes(state, k_n * 8);
}

void BM_Copy_OpenCV(benchmark::State& state)
{
    const cv::Mat a = cv_of(image_a());
    for (auto _ : state) {
        // Copying a cv::Mat by assignment shares the buffer; clone duplicates the elements.
        cv::Mat c = a.clone();
        benchmark::DoNotOptimize(c.data);
    }
    bytes(state, k_n * 8);
}

// --- matrix product ----------------------------------------------------------------

using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

void BM_MatrixProduct_Ours(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    // One layer each, and the same seeds 3 and 4 as in the two peers, so the three multiply equal
    // matrices.
    const VArray a = filled(n, n, 1, 3), b = filled(n, n, 1, 4);
    for (auto _ : state) {
        VArray r = a * b;
        benchmark::DoNotOptimize(r.inq_data_ptr());
    }
    // Each of the n * n results takes n multiplications and n additions: 524288 operations for n =
    // 64. Starting with 2.0 keeps the product in double; for n = 1024 it is 2147483648, one more
    // than an int holds. The flag multiplies by the iterations and divides by the time.
    state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MatrixProduct_Eigen(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // This setting holds for the whole process, so it stays in force for Eigen benchmarks that run
    // later.
    Eigen::setNbThreads(1);
    const VArray va = filled(n, n, 1, 3), vb = filled(n, n, 1, 4);
    // Eigen stores matrices by column unless told otherwise; RowMat makes it read the buffer by
    // row, as cv_of does.
    const Eigen::Map<const RowMat> a(va.inq_data_ptr(), n, n), b(vb.inq_data_ptr(), n, n);
    for (auto _ : state) {
        RowMat r = a * b;
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MatrixProduct_OpenCVGemm(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const VArray va = filled(n, n, 1, 3), vb = filled(n, n, 1, 4);
    // Both matrices only refer to the buffers of va and vb, which must live as long as the loop
    // runs.
    const cv::Mat a = cv_of(va), b = cv_of(vb);
    for (auto _ : state) {
        cv::Mat r;
        // With no third matrix and a factor of 0.0 for it, gemm computes the plain product a * b.
        cv::gemm(a, b, 1.0, cv::noArray(), 0.0, r);
        benchmark::DoNotOptimize(r.data);
    }
    state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

// --- OpenCV conversions --------------------------------------------------------------

void BM_ToCvMatFloat_Ours(benchmark::State& state)
{
    const VArray& a = image_a();
    for (auto _ : state) {
        cv::Mat m = a.to_cv_mat_float();
        benchmark::DoNotOptimize(m.data);
    }
    // Counts the doubles read, not the floats produced; the merge peer does the same.
    bytes(state, k_n * 8);
}

// The peer: three single-precision planes (the layers, blue first) merged
// into one interleaved matrix, the planes converted from double first as
// ours converts.
void BM_ToCvMatFloat_OpenCVMerge(benchmark::State& state)
{
    const VArray& a = image_a();
    const size_t plane = size_t(k_rows) * k_cols;
    for (auto _ : state) {
        std::vector<cv::Mat> planes(3);
        // The layers are taken in reverse, since 2 - l is 2, 1, 0: plane 0 starts at element
        // 24,000,000, plane 1 at 12,000,000 and plane 2 at 0.
        for (int l = 0; l < 3; ++l)
            cv::Mat(k_rows, k_cols, CV_64FC1, const_cast<double*>(a.inq_data_ptr() + (2 - l) * plane))
                .convertTo(planes[l], CV_32F);
        cv::Mat m;
        cv::merge(planes, m);
        benchmark::DoNotOptimize(m.data);
    }
    bytes(state, k_n * 8);
}

void BM_FromCvMat_Ours(benchmark::State& state)
{
    const cv::Mat m = image_a().to_cv_mat_float();
    // Declared outside the loop, so from the second pass on the call meets an array that has been
    // filled before.
    VArray a;
    for (auto _ : state) {
        a.from_cv_mat(m);
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    bytes(state, k_n * 8);
}

// The peer: split into planes, each widened to double into the layer.
void BM_FromCvMat_OpenCVSplit(benchmark::State& state)
{
    const cv::Mat m = image_a().to_cv_mat_float();
    VArray a;
    // The storage is made once, before the timing; the loop only overwrites it.
    a.create(k_rows, k_cols, 3);
    const size_t plane = size_t(k_rows) * k_cols;
    for (auto _ : state) {
        std::vector<cv::Mat> planes;
        cv::split(m, planes);
        for (int l = 0; l < 3; ++l) {
            // layer is a header over the array's own memory. convertTo keeps a target whose size
            // and type already match, so the values land in a; with another size or type it would
            // allocate a new buffer and a would not change. The index 2 - l undoes the reversed
            // channel order.
            cv::Mat layer(k_rows, k_cols, CV_64FC1, a.inq_data_ptr() + (2 - l) * plane);
            planes[l].convertTo(layer, CV_64F);
        }
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    bytes(state, k_n * 8);
}

// --- 100 MB array file ----------------------------------------------------------------

const unsigned int k_file_rows = 2500;
const unsigned int k_file_cols = 5000;  // 12.5 million doubles: 100 MB

// An unset or empty TMPDIR falls back to /tmp. The process number keeps runs at the same time
// apart, and each benchmark passes its own ending: process 123 with "_w.bin" gives
// /tmp/bench_arrays_core_123_w.bin.
std::string scratch_path(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_arrays_core_" + std::to_string(getpid()) + name;
}

const VArray& file_array()
{
    static const VArray a = filled(k_file_rows, k_file_cols, 1, 5);
    return a;
}

void BM_FileWrite_Ours(benchmark::State& state)
{
    const std::string path = scratch_path("_w.bin");
    const HLXVisionLib::VString vpath(path.c_str());
    const VArray& a = file_array();
    // Each pass writes the same path again; the file is removed only after the loop, outside the
    // timing.
    for (auto _ : state)
        benchmark::DoNotOptimize(a.save_binary(vpath, true));
    std::remove(path.c_str());
    bytes(state, file_array().inq_no_elements() * 8);
}

void BM_FileWrite_Fwrite(benchmark::State& state)
{
    const std::string path = scratch_path("_fw.bin");
    const VArray& a = file_array();
    for (auto _ : state) {
        // Mode "wb" empties the file, so each pass writes it in full.
        FILE* f = std::fopen(path.c_str(), "wb");
        // Six 4-byte numbers, 24 bytes ahead of the data, with the columns before the rows;
        // BM_FileRead_Fread reads its two sizes from the same places.
        const int header[6] = {5, static_cast<int>(k_file_cols), static_cast<int>(k_file_rows), 1, 1, 1};
        std::fwrite(header, 4, 6, f);
        std::fwrite(a.inq_data_ptr(), 8, a.inq_no_elements(), f);
        // Closing inside the loop puts the flush of the stdio buffer into the time. It does not
        // wait for the disk, as the system may still hold the data in its cache.
        std::fclose(f);
    }
    std::remove(path.c_str());
    bytes(state, file_array().inq_no_elements() * 8);
}

void BM_FileRead_Ours(benchmark::State& state)
{
    const std::string path = scratch_path("_r.bin");
    const HLXVisionLib::VString vpath(path.c_str());
    // The file is written once before the loop, so only loading is timed, and the data may well
    // come from the system's cache.
    file_array().save_binary(vpath, true);
    VArray a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a.load_binary(vpath));
    std::remove(path.c_str());
    bytes(state, file_array().inq_no_elements() * 8);
}

void BM_FileRead_Fread(benchmark::State& state)
{
    const std::string path = scratch_path("_fr.bin");
    // The input comes from save_binary, so the header read below has to match the layout that
    // function writes.
    file_array().save_binary(HLXVisionLib::VString(path.c_str()), true);
    for (auto _ : state) {
        // A fresh buffer each time, as load_binary replaces the array's.
        FILE* f = std::fopen(path.c_str(), "rb");
        int header[6];
        benchmark::DoNotOptimize(std::fread(header, 4, 6, f));
        // For this file 5000 * 2500 = 12,500,000 doubles.
        const size_t n = size_t(header[1]) * header[2];
        // new double[n] leaves the elements unset, so no time goes into zeroing memory that fread
        // fills anyway.
        std::unique_ptr<double[]> data(new double[n]);
        benchmark::DoNotOptimize(std::fread(data.get(), 8, n, f));
        std::fclose(f);
        benchmark::DoNotOptimize(data.get());
    }
    std::remove(path.c_str());
    bytes(state, file_array().inq_no_elements() * 8);
}

}  // namespace

BENCHMARK(BM_ScalarProduct_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarProduct_Eigen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarProduct_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sum_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sum_Eigen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sum_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointwiseMultiply_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointwiseMultiply_Eigen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointwiseMultiply_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_Eigen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_OpenCV)->Unit(benchmark::kMillisecond);
// Runs for n = 64, 128, 256, 512 and 1024; the function gets each as state.range(0). The two peers
// need the same range for a comparison size by size.
BENCHMARK(BM_MatrixProduct_Ours)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixProduct_Eigen)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixProduct_OpenCVGemm)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCvMatFloat_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCvMatFloat_OpenCVMerge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCvMat_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCvMat_OpenCVSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWrite_Fwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead_Fread)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
