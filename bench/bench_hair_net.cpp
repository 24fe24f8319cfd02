// The hair network (no trained weights exist: a random-weight network of
// the stack) on the detector's 394 x 352 template crop: one network copy
// beside OpenCV's dnn module running the same stack and weights on the same
// five-channel input, and the detector's banded pass over 2 to 4 copies on
// OpenMP threads. The face-to-template warp of a 6,000 x 4,000 photograph
// (the similarity and MLS bend, then the warp of the photograph into the
// 480 x 640 template).
//
// Hair processing is off in the program: no target but the comparison.
#include "HLXFaceLib/Hair/HairNetInstance.h"
#include "HLXFaceLib/Hair/VHairDetectionDeep.h"
#include "HLXFaceLib/Hair/VMapFaceToTemplate.h"
#include "HLXFaceLib/Hair/input_rgbxy.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelMultiView.h"
#include "tests/HLXFaceLib/Hair/HairNetOpenCV.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <random>

namespace {

using HLXFaceLib::HairNetInstance;
using HLXFaceLib::VHairDetectionDeep;
using HLXFaceLib::VMapFaceToTemplate;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

// A folder of the detector's six files: the random network, masks covering
// the frame, and a three-view model of the mean faces with some noise.
struct Folder {
    QTemporaryDir dir;
    std::string path;
    Folder()
    {
        path = dir.path().toStdString();
        HairNetInstance::s_write_random_network(VString(path + "/hair_class_conv_all.net"), 3, 100.0);
        for (const char* name : {"FrontalMaleStasmHair.png", "FrontalFemaleStasmHair.png",
                                 "ThreeQuartersMaleStasmHair.png", "ThreeQuartersFemaleStasmHair.png"})
            cv::imwrite(path + "/" + name, cv::Mat(640, 480, CV_8U, cv::Scalar(255)));
        std::mt19937 generator(1);
        std::normal_distribution<double> noise(0.0, 0.01);
        HLXFaceLib::VFaceShapeModelMultiView model;
        for (const VPoint2DVec& mean : {VFaceFeatures::inq_mean_face_left_internal(),
                                        VFaceFeatures::inq_mean_face_frontal_internal(),
                                        VFaceFeatures::inq_mean_face_right_internal()}) {
            HLXFaceLib::VFaceShapeModelLinear view;
            for (int k = 0; k < 200; ++k) {
                VPoint2DVec p = mean;
                for (unsigned int i = 0; i < p.inq_no_points(); ++i)
                    p[i] = VPoint2D(p[i].x + noise(generator), p[i].y + noise(generator));
                view.add_sample(p);
            }
            view.finalise_cov();
            model.add_model(view);
        }
        model.save(VString(path + "/MultiViewStasmShapeModel.bin"), true);
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

VImage crop()
{
    VImage c(352, 394, 3);
    for (unsigned int i = 0; i < c.inq_no_elements(); ++i)
        c.set(i, static_cast<unsigned char>((i * 37) % 251));
    return c;
}

void BM_HairNetForward(benchmark::State& state)
{
    HairNetInstance net(VString(folder().path + "/hair_class_conv_all.net"));
    const VImage c = crop();
    for (auto _ : state) {
        const VImage& p = net.run(c, VHairDetectionDeep::inq_crop_rect());
        benchmark::DoNotOptimize(p.inq_data_ptr());
    }
}
BENCHMARK(BM_HairNetForward)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HairNetOpenCV(benchmark::State& state)
{
    HairNetInstance net(VString(folder().path + "/hair_class_conv_all.net"));
    cv::dnn::Net reference = hairtest::opencv_stack(net.inq_convolutions());
    HLXFaceLib::rgbxy record{crop(), VHairDetectionDeep::inq_crop_rect()};
    dlib::resizable_tensor t;
    HLXFaceLib::input_rgbxy().to_tensor(&record, &record + 1, t);
    const cv::Mat blob = hairtest::input_blob(t);
    for (auto _ : state) {
        reference.setInput(blob);
        const cv::Mat out = reference.forward();
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_HairNetOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HairNetBands(benchmark::State& state)
{
    VHairDetectionDeep detector(VString(folder().path), static_cast<int>(state.range(0)));
    VImage c = crop();
    for (auto _ : state) {
        const VImage p = detector.divide_and_process(c);
        benchmark::DoNotOptimize(p.inq_data_ptr());
    }
}
BENCHMARK(BM_HairNetBands)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpImageToTemplate(benchmark::State& state)
{
    VImage photo(4000, 6000, 3);
    for (unsigned int i = 0; i < photo.inq_no_elements(); ++i)
        photo.set(i, static_cast<unsigned char>((i / 7) % 253));
    VMapFaceToTemplate map;
    map.init_frontal_template(0.3, 0.4);
    // The template's face eight times as large in the middle of the photograph.
    VPoint2DVec face = map.inq_all_template_points().inq(0, 76);
    for (unsigned int i = 0; i < face.inq_no_points(); ++i)
        face[i] = VPoint2D(1100 + 8 * face[i].x, -500 + 8 * face[i].y);
    for (auto _ : state) {
        map.compute_warp_to_template(face);
        const VImage t = map.warp_image_to_template(photo);
        benchmark::DoNotOptimize(t.inq_data_ptr());
    }
}
BENCHMARK(BM_WarpImageToTemplate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
