// swatch_model: writes the colour swatch model of skin, "col.zd", from the
// faces of a few sample photographs: SwatchSkinSampler finds each face
// (dlib's frontal detector and 68-point predictor) and samples 32 swatches
// from each of its cheek, forehead and chin regions, and SwatchModelBuilder
// makes one sub-model with its sliders ("Even tone", "Fair", "Tan"). The
// file is written under a temporary name and then renamed over OUTPUT.
//
//   swatch_model DATA_FOLDER OUTPUT PICTURE...
//
// A picture that cannot be read fails before anything else is done;
// without the shape predictor in DATA_FOLDER nothing is written (a message
// says so); fewer than two regions in all fail. A failure leaves OUTPUT as
// it was.
#include "ImagingCore/SwatchModel.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tools/swatch_model/SwatchModelBuilder.h"
#include "tools/swatch_model/SwatchSkinSampler.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: swatch_model DATA_FOLDER OUTPUT PICTURE...\n");
        return 2;
    }
    std::vector<cv::Mat> pictures;
    for (int a = 3; a < argc; ++a) {
        pictures.push_back(cv::imread(argv[a], cv::IMREAD_COLOR));
        if (pictures.back().empty()) {
            std::fprintf(stderr, "swatch_model: cannot read %s\n", argv[a]);
            return 1;
        }
    }
    const HLXVisionLib::VString data_folder(argv[1]);
    SwatchModelTool::SwatchSkinSampler sampler(data_folder);
    if (!sampler.inq_installed()) {
        std::printf("swatch_model: dlib's shape predictor is not installed; no colour model written\n");
        return 0;
    }
    SwatchModelTool::SwatchModelBuilder builder;
    for (size_t k = 0; k < pictures.size(); ++k) {
        int faces = 0, used = 0;
        for (const ZShortVectorN& swatches : sampler.sample_regions(pictures[k], &faces))
            used += builder.add_region(swatches) ? 1 : 0;
        std::printf("swatch_model: %s: %d faces, %d regions\n", argv[k + 3], faces, used);
    }
    SwatchModel model;
    if (!builder.build(&model)) {
        std::fprintf(stderr, "swatch_model: %d regions do not make a model\n", builder.inq_no_regions());
        return 1;
    }
    const std::string output = argv[2], temporary = output + ".tmp";
    if (!model.save_zd(ZFileLocation(temporary.c_str(), false), false) ||
        std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "swatch_model: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("swatch_model: %d regions, %d modes, written to %s\n", builder.inq_no_regions(), model.inq_n_modes(0),
                output.c_str());
    return 0;
}
