// The skin and hair finder's state: the parsed configuration and the two
// tree forests of a data folder, and the dispatch of a portrait to the
// forest pipelines.
//
// init fails (false, one warning, source "SkinHairFinderImp") with:
//   line 77  "SkinHairFinderImp::init(): Error while parsing features options"
//            when the "features" section cannot be read, or holds values the
//            pipelines cannot take: normalization_eyes_dist not a positive
//            number; lbp_mapping_type outside 0 .. 3; lbp_sample_num outside
//            1 .. 16; lbp_radius, lbp_multiscale_rad0 below 0 or
//            lbp_multiscale_rad_mult below 0; lbp_multiscale_rad_num below 1
//            for the multi-scale coder; var_num_bins below 1; var_max_val not
//            above 0; color_square_bins or multiorient_region_level_bins
//            outside 1 .. 256; with the pyramid on, multiorient_num_levels
//            outside 1 .. 16, multiorient_first_step below 1 or
//            multiorient_window_rad outside 0 .. 64; local_hist_radius outside
//            0 .. 64; spx_cluster_count below 1 or spx_iters below 0; a
//            median size that is even or outside 0 .. 255, a closing size
//            outside 0 .. 1001 or a negative closing count; with spectra on,
//            window lengths outside 2 .. 4096;
//   line 85  "SkinHairFinderImp::init(): Error while parsing CRF options!"
//            when the random field is chosen (type 2 and any other value
//            but 0 and 1) and its section cannot be read, or its model file
//            (read once here, not per picture) does not load or holds no
//            unary model of three classes;
//   line 105 "SkinHairFinderImp::init(): Failed to load dtree" for a tree of
//            "tree_models" that cannot be read or splits on an index the
//            region vector does not have;
//   line 116 the same text for a tree of "tree_models_joint" (read for every
//            type but 0), whose vectors are 7 responses longer.
//
// process is const and reads only the members: two threads may process
// with one finder at once.
#pragma once

#include "SkinHairFinder/Segmentation/CompressedTree.h"
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"
#include "SkinHairFinder/Segmentation/SegmentationConfig.h"
#include "SkinHairFinder/SkinHairFinderParams.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

class ZGeneralPixelMap;
class ZVector2;

class SkinHairFinderImp
{
public:
    bool init(const char* data_folder, SkinHairFinderParams::processtype_t type,
              SkinHairFinderParams::processcfg_t cfg, bool filtering);
    // False (maps untouched) unless the last init succeeded, for null
    // arguments, formats other than 0, 1, 3 and 4, eyes that are not finite
    // numbers, and whatever the pipelines refuse.
    bool process(const ZGeneralPixelMap* image, const ZVector2* eyes, ZGeneralPixelMap* skin,
                 ZGeneralPixelMap* hair) const;

    // Whether the settings are inside the bounds listed above.
    static bool s_feature_params_usable(const SkinHair::FeatureParams& params);
    // The region vector's length for the settings.
    static long s_region_features_length(const SkinHair::FeatureParams& params);
    // The picture of a map, top row first: CV_8UC3 for colour, grey
    // expanded to three channels; empty for other formats.
    static cv::Mat s_picture(const ZGeneralPixelMap& image);

    SkinHairFinderParams::processtype_t processtype = SkinHairFinderParams::PROCESS_SPX_CRF;
    SkinHairFinderParams::processcfg_t processcfg = SkinHairFinderParams::CFG_FAST;
    bool region_filtering = true;
    bool initialised = false;
    SkinHair::FeatureParams feature_params;
    SkinHair::CrfParams crf_params;
    SkinHair::forest forest;
    SkinHair::forest joint_forest;
    // The random field's model with both forests, for type 2 (inference
    // only reads it).
    std::shared_ptr<const SkinHair::CrfSegmentator> crf_segmentator;
};
