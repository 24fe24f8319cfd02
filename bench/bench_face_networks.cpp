// The face networks through their classes beside bare cv::dnn::Net::forward
// of the same graphs from ready NCHW blobs, with one OpenCV thread and with
// all of them; the any-roll face search of a 12-megapixel photograph with
// one face (astronaut.png cut to 4:3 and enlarged to 4000 x 3000); and the
// whole analysis of such a photograph (any-roll boxes, then each face's mesh
// and both irises) with one face and with five, and that analysis's face
// mesh alone; a face mesh's score alone (as a candidate is scored); and each graph's bare forward on one to all threads. The
// networks come from the build's data folder; without them the benchmarks
// report an error and skip.
#include "bench/bench_face_support.h"

#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

using facebench::astronaut_rgb;
using facebench::data_folder;
using facebench::threads_of;

std::string graph_path(const char* name)
{
    return FaceNetworkFiles::s_folder(data_folder()).to_std_string() + "/" + name;
}

// astronaut.png shrunk to the network's 256 x 256.
cv::Mat astronaut_input()
{
    cv::Mat rgb = astronaut_rgb();
    if (!rgb.empty())
        cv::resize(rgb, rgb, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    return rgb;
}

bool ready(benchmark::State& state, const cv::Mat& picture)
{
    return facebench::ready(state, FaceBoxDetector::s_inq_installed(data_folder()), picture);
}

// The face box network through the detector, upright only, on a 256 x 256
// picture: conversion, input blob, network, decoding and suppression.
void BM_FaceBoxDetector(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_input();
    if (!ready(state, rgb))
        return;
    const VImage picture(rgb, false);
    FaceBoxDetector detector(data_folder());
    detector.set_any_roll(false);
    detector.set_face_scorer(FaceBoxDetector::s_network_scorer());
    detector.detect(picture);
    for (auto _ : state) {
        std::vector<FaceBox> faces = detector.detect(picture);
        benchmark::DoNotOptimize(faces.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
}

// The same graph on the same picture straight through OpenCV.
void BM_FaceBoxDnn(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_input();
    if (!ready(state, rgb))
        return;
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(graph_path(FaceNetworkFiles::face_box_graph));
    cv::Mat values;
    rgb.convertTo(values, CV_32FC3, 1 / 127.5, -1);
    const cv::Mat blob = cv::dnn::blobFromImage(values);
    const std::vector<std::string> names = net.getUnconnectedOutLayersNames();
    std::vector<cv::Mat> outs;
    net.setInput(blob);
    net.forward(outs, names);
    for (auto _ : state) {
        net.setInput(blob);
        net.forward(outs, names);
        benchmark::DoNotOptimize(outs.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
}

// The any-roll search (four quarter turns) of a 12-megapixel photograph with
// one face, without tiles and with them, the clusters scored by the face
// mesh or by the network alone.
void BM_FaceBoxAnyRoll12MP(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_rgb();
    if (!ready(state, rgb))
        return;
    cv::Mat photo;
    cv::resize(rgb(cv::Rect(0, 0, 512, 384)), photo, cv::Size(4000, 3000), 0, 0, cv::INTER_CUBIC);
    const VImage picture(photo, false);
    FaceBoxDetector detector(data_folder());
    detector.set_tiles(state.range(1) != 0);
    if (state.range(2) != 0)
        detector.set_face_scorer(FaceBoxDetector::s_network_scorer());
    size_t faces_found = detector.detect(picture).size();
    for (auto _ : state) {
        std::vector<FaceBox> faces = detector.detect(picture);
        faces_found = faces.size();
        benchmark::DoNotOptimize(faces.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
    state.counters["faces"] = double(faces_found);
}

// The astronaut's face box, found upright on the picture itself.
FaceBox astronaut_box(const VImage& picture)
{
    FaceBoxDetector detector(data_folder());
    detector.set_any_roll(false);
    detector.set_face_scorer(FaceBoxDetector::s_network_scorer());
    const std::vector<FaceBox> faces = detector.detect(picture);
    return faces.empty() ? FaceBox() : faces.front();
}

// One face's mesh on astronaut.png: two passes, each the main network, the
// sampling of the three patches and their networks, and the points mapped
// back to the picture.
void BM_FaceMeshEstimator(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_rgb();
    if (!ready(state, rgb))
        return;
    const VImage picture(rgb, false);
    const FaceBox box = astronaut_box(picture);
    FaceMeshEstimator estimator(data_folder());
    FaceMesh mesh;
    if (!estimator.estimate(picture, box, mesh)) {
        state.SkipWithError("no face mesh on astronaut.png");
        return;
    }
    for (auto _ : state) {
        estimator.estimate(picture, box, mesh);
        benchmark::DoNotOptimize(mesh.points.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
}

// The same face's score and roll alone, as the face box detector scores a
// candidate: the second pass leaves the lips unrefined.
void BM_FaceMeshScore(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_rgb();
    if (!ready(state, rgb))
        return;
    const VImage picture(rgb, false);
    const FaceBox box = astronaut_box(picture);
    FaceMeshEstimator estimator(data_folder());
    FaceMeshEstimator::Score score;
    if (!estimator.estimate_score(picture, box, &score)) {
        state.SkipWithError("no face mesh on astronaut.png");
        return;
    }
    for (auto _ : state) {
        estimator.estimate_score(picture, box, &score);
        benchmark::DoNotOptimize(score);
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
}

// The four face-mesh graphs straight through OpenCV, twice, as the two
// passes run them: the main network on a 192 x 192 blob, the lips and eye
// networks on 16 x 16 x 32 patches.
void BM_FaceMeshDnn(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_rgb();
    if (!ready(state, rgb))
        return;
    const char* const files[4] = {FaceNetworkFiles::face_mesh_graph, FaceNetworkFiles::face_mesh_lips_graph,
                                  FaceNetworkFiles::face_mesh_left_eye_graph,
                                  FaceNetworkFiles::face_mesh_right_eye_graph};
    std::vector<cv::dnn::Net> nets;
    std::vector<std::vector<std::string>> names;
    for (const char* f : files) {
        nets.push_back(cv::dnn::readNetFromTensorflow(graph_path(f)));
        names.push_back(nets.back().getUnconnectedOutLayersNames());
    }
    cv::Mat face, values;
    cv::resize(rgb(cv::Rect(150, 40, 150, 150)), face, cv::Size(192, 192), 0, 0, cv::INTER_AREA);
    face.convertTo(values, CV_32FC3, 1 / 255.0);
    const cv::Mat main_blob = cv::dnn::blobFromImage(values);
    const int patch_dims[4] = {1, 32, 16, 16};
    cv::Mat patch(4, patch_dims, CV_32F);
    cv::randu(patch, 0.0, 1.0);
    std::vector<cv::Mat> outs;
    const auto pass = [&] {
        for (size_t k = 0; k < nets.size(); ++k) {
            nets[k].setInput(k == 0 ? main_blob : patch);
            nets[k].forward(outs, names[k]);
        }
    };
    pass();
    for (auto _ : state) {
        pass();
        pass();
        benchmark::DoNotOptimize(outs.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
}

// A 12-megapixel photograph holding the astronaut's face once (the picture
// enlarged) or five times (her head pasted at five places and sizes on the
// enlarged picture's background).
cv::Mat photograph_with_faces(const cv::Mat& rgb, int faces)
{
    cv::Mat photo;
    cv::resize(rgb(cv::Rect(0, 0, 512, 384)), photo, cv::Size(4000, 3000), 0, 0, cv::INTER_CUBIC);
    if (faces <= 1)
        return photo;
    cv::Mat blank;
    cv::resize(rgb(cv::Rect(0, 0, 60, 45)), blank, photo.size(), 0, 0, cv::INTER_CUBIC);
    const cv::Mat head = rgb(cv::Rect(140, 20, 180, 220));
    const int sides[5] = {1300, 1200, 1100, 1000, 900};
    const cv::Point at[5] = {{100, 100}, {1400, 150}, {2700, 200}, {600, 1600}, {2200, 1900}};
    for (int k = 0; k < faces && k < 5; ++k) {
        cv::Mat scaled;
        cv::resize(head, scaled, cv::Size(sides[k] * 180 / 220, sides[k]), 0, 0, cv::INTER_CUBIC);
        scaled.copyTo(blank(cv::Rect(at[k], scaled.size())));
    }
    return blank;
}

// The whole analysis: any-roll boxes without tiles (clusters scored by the
// face mesh), then every face's mesh and both its irises.
void BM_FaceAnalysis12MP(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_rgb();
    if (!ready(state, rgb))
        return;
    const VImage picture(photograph_with_faces(rgb, int(state.range(1))), false);
    FaceBoxDetector detector(data_folder());
    FaceMeshEstimator meshes(data_folder());
    IrisEstimator irises(data_folder());
    size_t found = 0;
    const auto analyse = [&] {
        const std::vector<FaceBox> faces = detector.detect(picture);
        for (const FaceBox& box : faces) {
            FaceMesh mesh;
            if (!meshes.estimate(picture, box, mesh))
                continue;
            for (FaceMesh::Side side : {FaceMesh::right_side, FaceMesh::left_side}) {
                const IrisEstimator::Eye eye = irises.estimate(picture, mesh, side);
                benchmark::DoNotOptimize(eye.radius);
            }
        }
        found = faces.size();
    };
    analyse();
    for (auto _ : state)
        analyse();
    state.counters["threads"] = threads_of(int(state.range(0)));
    state.counters["faces"] = double(found);
}

// The mesh the analysis computes for the one face of the 12-megapixel
// photograph (the detector's winner box, the full picture), alone: the time
// that handing out the detector's scoring mesh would save. That mesh is not
// the same computation: it comes from the candidate's network roll, not
// the mesh's own, on the region about the box shrunk by the whole factor
// that keeps the box's long side at least 256 (3 here). The counter
// "scoring_off" is its largest point distance from this mesh in outer
// eye-corner distances (a face mesh test holds the upright points within
// 0.03 of that distance of a turned picture's).
void BM_FaceMesh12MP(benchmark::State& state)
{
    const cv::Mat rgb = astronaut_rgb();
    if (!ready(state, rgb))
        return;
    const cv::Mat photo = photograph_with_faces(rgb, 1);
    const VImage picture(photo, false);
    FaceBoxDetector detector(data_folder());
    const std::vector<FaceBox> faces = detector.detect(picture);
    FaceMeshEstimator meshes(data_folder());
    FaceMesh mesh;
    if (faces.empty() || !meshes.estimate(picture, faces.front(), mesh)) {
        state.SkipWithError("no face mesh on the photograph");
        return;
    }
    // The scoring mesh of the winning candidate, as the detector makes it:
    // the network's candidate is the winner box with the network's eye roll.
    FaceBox candidate = faces.front();
    candidate.roll = candidate.inq_eye_roll();
    const double long_side = std::max(candidate.width, candidate.height);
    const int k = std::max(1, int(long_side / FaceBoxDetector::s_input_size));
    const double reach = 2.0 * long_side;
    cv::Rect region(cv::Point(std::max(0, int(std::floor(candidate.centre_x - reach))),
                              std::max(0, int(std::floor(candidate.centre_y - reach)))),
                    cv::Point(std::min(photo.cols, int(std::ceil(candidate.centre_x + reach)) + 1),
                              std::min(photo.rows, int(std::ceil(candidate.centre_y + reach)) + 1)));
    region.width = region.width / k * k;
    region.height = region.height / k * k;
    cv::Mat part;
    cv::resize(photo(region), part, cv::Size(region.width / k, region.height / k), 0, 0, cv::INTER_AREA);
    FaceBox moved = candidate;
    moved.centre_x = (candidate.centre_x - region.x) / k;
    moved.centre_y = (candidate.centre_y - region.y) / k;
    moved.width /= k;
    moved.height /= k;
    FaceMesh scoring;
    double off = -1.0;
    if (meshes.estimate(VImage(part, false), moved, scoring)) {
        const cv::Point3f a = mesh.points[IrisEstimator::right_outer_corner];
        const cv::Point3f b = mesh.points[IrisEstimator::left_outer_corner];
        const double eyes = std::hypot(a.x - b.x, a.y - b.y);
        off = 0.0;
        for (size_t i = 0; i < mesh.points.size(); ++i) {
            // Shrunk pixel q covers picture pixels k q .. k q + k - 1.
            const double x = region.x + k * scoring.points[i].x + 0.5 * (k - 1);
            const double y = region.y + k * scoring.points[i].y + 0.5 * (k - 1);
            off = std::max(off, std::hypot(x - mesh.points[i].x, y - mesh.points[i].y) / eyes);
        }
    }
    for (auto _ : state) {
        meshes.estimate(picture, faces.front(), mesh);
        benchmark::DoNotOptimize(mesh.points.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
    state.counters["scoring_off"] = off;
    state.counters["factor"] = k;
}


// Each installed graph's bare forward on a random input of its size, with
// the second argument's OpenCV threads (0 for all processors). Counters:
// the graph's layers and dnn's count of its multiply-adds per layer, in
// millions.
struct GraphInput
{
    const char* file;
    int channels, side;
};

const GraphInput graph_inputs[] = {
    {FaceNetworkFiles::face_box_graph, 3, 256},          {FaceNetworkFiles::face_mesh_graph, 3, 192},
    {FaceNetworkFiles::face_mesh_lips_graph, 32, 16},    {FaceNetworkFiles::face_mesh_left_eye_graph, 32, 16},
    {FaceNetworkFiles::iris_graph, 3, 64},               {FaceNetworkFiles::gender_graph, 1, 64},
    {FaceNetworkFiles::person_matte_graph, 3, 256},
};

void BM_GraphForwardTeam(benchmark::State& state)
{
    const GraphInput& g = graph_inputs[state.range(0)];
    cv::setNumThreads(threads_of(int(state.range(1))));
    if (!FaceBoxDetector::s_inq_installed(data_folder())) {
        state.SkipWithError("the face networks are not installed");
        return;
    }
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(graph_path(g.file));
    const int dims[4] = {1, g.channels, g.side, g.side};
    cv::Mat blob(4, dims, CV_32F);
    cv::theRNG().state = 7;
    cv::randu(blob, 0.0, 1.0);
    const std::vector<std::string> names = net.getUnconnectedOutLayersNames();
    std::vector<cv::Mat> outs;
    const auto run = [&] {
        net.setInput(blob);
        net.forward(outs, names);
    };
    run();
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(outs.data());
    }
    const std::vector<int> shape(dims, dims + 4);
    const double layers = double(net.getLayerNames().size());
    state.counters["layers"] = layers;
    state.counters["mmacs_per_layer"] = double(net.getFLOPS(shape)) / 2e6 / std::max(1.0, layers);
}
}  // namespace

// First argument: OpenCV threads, 0 for all processors.
BENCHMARK(BM_FaceMeshEstimator)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceMeshScore)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceMeshDnn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Second argument: the faces in the photograph.
// Four threads beside all: on a machine shared with other work, all cores'
// threads wait for the busiest core.
BENCHMARK(BM_FaceAnalysis12MP)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({0, 1})
    ->Args({1, 5})
    ->Args({0, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FaceMesh12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceBoxDetector)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceBoxDnn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Second argument: tiles off or on; third: scored by the face mesh (0) or
// the network (1).
BENCHMARK(BM_FaceBoxAnyRoll12MP)
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Args({0, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// First argument: the graph (face box, mesh, lips, an eye, iris, gender,
// person matte); second: OpenCV's threads.
BENCHMARK(BM_GraphForwardTeam)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 6, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
