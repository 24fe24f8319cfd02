// The network runtime beside its peers, in one run:
// - a 200 MB payload read from a scrambled file through the zero-copy
//   reader, beside ZLibCompress::uncompress of the same blocks from memory;
// - the pose network wrapper on a 640 x 640 picture through a generated
//   graph of 3 x 3, 64-channel convolutions with five outputs, beside bare
//   cv::dnn::Net::forward from a ready blob.
#include "BodySculpting/Estimation/BodyHeatmapComputer.h"
#include "BodySculpting/Estimation/ScrambledFileReader.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRFile.h"
#include "tests/BodySculpting/Estimation/ScrambledFileFixtures.h"
#include "tests/BodySculpting/Estimation/TinyGraphs.h"

#include <benchmark/benchmark.h>
#include <opencv2/dnn.hpp>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace graphtest;

// 209,715,200 bytes, which still fits an int and is exactly 200 times kBlockBytes.
const int kPayloadBytes = 200 << 20;
const int kBlockBytes = 1 << 20;

// The process id keeps two runs at the same time from overwriting each other's files. An unset or
// empty TMPDIR falls back to /tmp, so process 42 with ".pb" gets /tmp/bench_network_runtime42.pb.
std::string scratch(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_network_runtime" + std::to_string(getpid()) + name;
}

// Text-like bytes: compressible, as serialised float weights are not, but
// the inflation cost per byte is what both sides share.
struct Payload
{
    // Path of the scrambled file, which stays on disk as long as this object lives, because the
    // read benchmark opens it again in each iteration.
    std::string zsd;
    std::vector<zsdtest::DescrambledBlock> blocks;  // ready to inflate

    Payload()
    {
        std::string bytes(size_t(kPayloadBytes), '\0');
        std::mt19937 gen(5);
        // Draws from the 20 letters a to t, about 4.3 bits of information in each byte, so the
        // text can shrink to a little over half its size. The fixed seed repeats the same payload
        // in each run.
        for (char& c : bytes)
            c = char('a' + gen() % 20);
        const std::string pb = scratch(".pb");
        zsd = scratch(".zsd");
        zsdtest::write_file(pb, bytes);
        const std::string problem = zsdtest::run_packer(pb, zsd, kBlockBytes);
        if (!problem.empty())
            std::fprintf(stderr, "bench_network_runtime: %s\n", problem.c_str());
        // Only the packer needs the plain file; the scrambled one is left for the destructor.
        std::remove(pb.c_str());
        ZData file;
        ZRFile::read_file(ZFileLocation(zsd.c_str(), false), &file);
        // Descrambling happens here, ahead of any timing, so the zlib benchmark measures inflation
        // from memory alone.
        blocks = zsdtest::descrambled_blocks(file);
    }
    // The object is a function static, so this runs at normal program exit; an abort would leave
    // the file behind.
    ~Payload() { std::remove(zsd.c_str()); }
};

Payload& payload()
{
    static Payload p;
    return p;
}

void BM_ScrambledFileRead(benchmark::State& state)
{
    Payload& p = payload();
    for (auto _ : state) {
        // File and reader are made anew so that each iteration reads from the beginning; opening
        // the file is part of the time.
        ZRFile file(ZFileLocation(p.zsd.c_str(), false));
        BodySculpting::ScrambledFileReader reader(&file);
        const void* data = nullptr;
        int size = 0;
        long long total = 0;
        // Next returns false at the end. The loop adds up sizes and never touches the bytes, so it
        // measures what handing out the blocks costs.
        while (reader.Next(&data, &size))
            total += size;
        benchmark::DoNotOptimize(total);
    }
    // Counts payload bytes, not the size of the file on disk. The zlib benchmark counts the same
    // number, so the two rates can be compared directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kPayloadBytes));
}
BENCHMARK(BM_ScrambledFileRead)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressBlocks(benchmark::State& state)
{
    Payload& p = payload();
    ZData out;
    for (auto _ : state) {
        long long total = 0;
        for (const zsdtest::DescrambledBlock& b : p.blocks) {
            // The buffer gets the block's raw size before inflating and is reused while that size
            // stays the same, which keeps most allocation out of the timing.
            if (out.inq_nbytes() != b.raw_size)
                out.resize(b.raw_size);
            ZLibCompress::uncompress(b.zlib, &out);
            total += out.inq_nbytes();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kPayloadBytes));
}
BENCHMARK(BM_ZlibUncompressBlocks)->Unit(benchmark::kMillisecond);

// norm_image_in -> two 64-channel 3 x 3 convolutions -> five output branches.
tensorflow::GraphDef pose_bench_graph()
{
    tensorflow::GraphDef g;
    add_placeholder(&g, "norm_image_in");
    // The first number given to random_branch must equal the channels of the layer it reads from:
    // 3 for the picture, then 64 for the second convolution and for the five outputs.
    add_branch(&g, "norm_image_in", "pose/conv1", "pose/conv1/BiasAdd", random_branch(3, 64, 1));
    add_branch(&g, "pose/conv1/BiasAdd", "pose/conv2", "pose/conv2/BiasAdd", random_branch(64, 64, 2));
    const char* outputs[5] = {"pose/part_pred/block4", "pose/polygon_pred/block4", "pose/curve_pred/block4",
                              "pose/priority_pred/block4", "pose/Conv2dmask_pred"};
    // Matched to outputs by index, so the two arrays must keep the same order; together they make
    // 78 channels.
    const int channels[5] = {41, 9, 18, 9, 1};
    for (int k = 0; k < 5; ++k)
        add_branch(&g, "pose/conv2/BiasAdd", outputs[k], std::string(outputs[k]) + "/BiasAdd",
                   random_branch(64, channels[k], unsigned(10 + k)));
    return g;
}

// These must agree with the names built in pose_bench_graph, where each branch ends in its output
// name plus "/BiasAdd".
std::vector<std::string> pose_outputs()
{
    return {"pose/part_pred/block4/BiasAdd", "pose/polygon_pred/block4/BiasAdd", "pose/curve_pred/block4/BiasAdd",
            "pose/priority_pred/block4/BiasAdd", "pose/Conv2dmask_pred/BiasAdd"};
}

void BM_PoseWrapper640(benchmark::State& state)
{
    // The wrapper takes a path, so the graph goes through a temporary file, while the bare network
    // below parses it from memory.
    const std::string pb = scratch("pose.pb");
    std::string bytes;
    pose_bench_graph().SerializeToString(&bytes);
    zsdtest::write_file(pb, bytes);
    BodySculpting::BodyHeatmapComputer net{HLXVisionLib::VString(pb)};
    net.allocate_session();
    HLXVisionLib::VArrayF image(640, 640, 3);
    // Gives values from -120 to 130; the same formula fills the blob of the bare network.
    for (unsigned i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = float(i % 251) - 120.0f;
    const std::vector<std::string> names = pose_outputs();
    for (auto _ : state)
        net.preprocess_image_and_run(image, names);
    std::remove(pb.c_str());
}
BENCHMARK(BM_PoseWrapper640)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DnnForward640(benchmark::State& state)
{
    std::string bytes;
    pose_bench_graph().SerializeToString(&bytes);
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(bytes.data(), bytes.size());
    // Batch, channels, height, width, the order OpenCV's networks take, while the wrapper's
    // picture has its channels last.
    const int dims[4] = {1, 3, 640, 640};
    cv::Mat blob(4, dims, CV_32F);
    for (size_t i = 0; i < blob.total(); ++i)
        blob.ptr<float>()[i] = float(i % 251) - 120.0f;
    // OpenCV's TensorFlow importer merges a BiasAdd into the convolution before it and keeps the
    // convolution's name, so these layers also include the bias.
    const std::vector<cv::String> layers = {"pose/part_pred/block4/Conv2D", "pose/polygon_pred/block4/Conv2D",
                                            "pose/curve_pred/block4/Conv2D", "pose/priority_pred/block4/Conv2D",
                                            "pose/Conv2dmask_pred/Conv2D"};
    std::vector<cv::Mat> out;
    for (auto _ : state) {
        // Kept inside the loop because the wrapper, too, takes its picture anew in each run.
        net.setInput(blob, "norm_image_in");
        net.forward(out, layers);
    }
}
BENCHMARK(BM_DnnForward640)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN so that a QCoreApplication exists before the first
// benchmark starts and until the last one ends.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
