#include "SkinHairFinder/SkinHairFinderImp.h"

#include "SkinHairFinder/Segmentation/LbpExtractor.h"
#include "SkinHairFinder/Segmentation/SegmentationPipelines.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
#include <memory>

namespace {

bool warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(text, "SkinHairFinderImp", line);
    return false;
}

bool in_range(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

// Every tree of one class read, each within `length` features.
bool load_class(std::vector<SkinHair::SpxTree>& trees, const std::string& folder,
                const std::vector<std::string>& names, long length, int line)
{
    trees.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SkinHair::load_compressed_tree(trees[i], SkinHair::data_path(folder, names[i]));
        if (trees[i].empty() || trees[i].inq_max_feature() >= length)
            return warn("SkinHairFinderImp::init(): Failed to load dtree", line);
    }
    return true;
}

}  // namespace

bool SkinHairFinderImp::s_feature_params_usable(const SkinHair::FeatureParams& p)
{
    if (!(p.normalization_eyes_dist > 0.0) || !std::isfinite(p.normalization_eyes_dist))
        return false;
    if (p.include_lbp) {
        if (!in_range(p.lbp_mapping_type, 0, 3) || !in_range(p.lbp_sample_num, 1, 16))
            return false;
        if (!in_range(p.lbp_radius, 0, 64) || !in_range(p.lbp_multiscale_rad0, 0, 64) ||
            !in_range(p.lbp_multiscale_rad_mult, 0, 64) || !std::isfinite(p.lbp_sign_threshold))
            return false;
        if (p.lbp_features_type == 2 && !in_range(p.lbp_multiscale_rad_num, 1, 16))
            return false;
    }
    if (p.var_num_bins < 1 || p.var_num_bins > 4096 || !(p.var_max_val > 0.0) || !std::isfinite(p.var_max_val))
        return false;
    if (!in_range(p.color_square_bins, 1, 256) || !in_range(p.multiorient_region_level_bins, 1, 256))
        return false;
    if (p.include_multiorient &&
        (!in_range(p.multiorient_num_levels, 1, 16) || p.multiorient_first_step < 1 ||
         p.multiorient_first_step > 64 || !in_range(p.multiorient_window_rad, 0, 64)))
        return false;
    if (!in_range(p.local_hist_radius, 0, 64) || p.spx_cluster_count < 1 || p.spx_iters < 0 ||
        !std::isfinite(p.spx_compactness))
        return false;
    const int m = p.postprocess_median_radius;
    if (!in_range(m, 0, 255) || (m > 0 && m % 2 == 0) || !in_range(p.postprocess_close_ksize, 0, 1001) ||
        p.postprocess_hair_close_iters < 0 || p.postprocess_skin_close_iters < 0)
        return false;
    if (p.include_spectro && (!in_range(p.spectro_h_win_len, 2, 4096) || !in_range(p.spectro_v_win_len, 2, 4096)))
        return false;
    return true;
}

long SkinHairFinderImp::s_region_features_length(const SkinHair::FeatureParams& p)
{
    long codes = 0, scales = 0;
    if (p.include_lbp) {
        size_t length = 0, ncodes = 0;
        const std::unique_ptr<int[]> table(SkinHair::calc_mapping_table(length, ncodes, p.lbp_sample_num,
                                                                        p.lbp_mapping_type));
        codes = long(ncodes);
        scales = p.lbp_features_type == 0 ? 1
                 : p.lbp_features_type == 1 ? 2
                 : p.lbp_features_type == 2 ? std::max(0, p.lbp_multiscale_rad_num)
                                            : 0;
    }
    long n = p.include_color_lab ? long(p.color_square_bins) * p.color_square_bins + 1 : 1;
    n += scales * (codes + p.var_num_bins);
    n += p.include_dist ? 2 : 0;
    n += p.include_multiorient ? long(p.multiorient_num_levels) * p.multiorient_region_level_bins : 0;
    n += p.include_color_rgb ? 3 : 0;
    n += p.include_color_hsv ? 3 : 0;
    return n;
}

bool SkinHairFinderImp::init(const char* data_folder, SkinHairFinderParams::processtype_t type,
                             SkinHairFinderParams::processcfg_t cfg, bool filtering)
{
    processtype = type;
    processcfg = cfg;
    region_filtering = filtering;
    initialised = false;
    crf_segmentator.reset();
    std::shared_ptr<SkinHair::CrfSegmentator> crf_model;
    const std::string folder = data_folder ? data_folder : "";
    const std::string path = SkinHair::data_path(folder, SkinHairFinderParams::inq_config_file_name(cfg));
    int rc = -1;
    try {
        feature_params = SkinHair::FeatureParams();
        rc = SkinHair::parse_feature_params(feature_params, path);
    } catch (...) {
        rc = -1;
    }
    if (rc < 0 || !s_feature_params_usable(feature_params))
        return warn("SkinHairFinderImp::init(): Error while parsing features options", 77);
    const bool uses_random_field = type != SkinHairFinderParams::PROCESS_SPX && type != SkinHairFinderParams::PROCESS_SPX_JOINT;
    if (uses_random_field) {
        try {
            crf_params = SkinHair::CrfParams();
            rc = SkinHair::parse_crf_params(crf_params, path);
        } catch (...) {
            rc = -1;
        }
        if (rc < 0)
            return warn("SkinHairFinderImp::init(): Error while parsing CRF options!", 85);
        crf_params.model_file = SkinHair::data_path(folder, crf_params.model_file);
        auto model = std::make_shared<SkinHair::CrfSegmentator>(feature_params, crf_params, SkinHair::forest(2),
                                                                SkinHair::forest(2));
        if (!model->read(crf_params.model_file) || !model->inq_loaded())
            return warn("SkinHairFinderImp::init(): Error while parsing CRF options!", 85);
        crf_model = model;
    }
    forest.resize(2);
    joint_forest.resize(2);
    std::vector<std::string> names[2], joint_names[2];
    int lists = -1, joint_lists = -1;
    try {
        lists = SkinHair::parse_tree_models(names[0], names[1], path);
        joint_lists = SkinHair::parse_tree_models_joint(joint_names[0], joint_names[1], path);
    } catch (...) {
        lists = -1;
    }
    if (lists < 0)
        return warn("SkinHairFinderImp::init(): Failed to load dtree", 105);
    if (joint_lists < 0 && type != SkinHairFinderParams::PROCESS_SPX)
        return warn("SkinHairFinderImp::init(): Failed to load dtree", 116);
    const long length = s_region_features_length(feature_params);
    for (size_t c = 0; c < 2; ++c) {
        if (!load_class(forest[c], folder, names[c], length, 105))
            return false;
        if (type != SkinHairFinderParams::PROCESS_SPX && !load_class(joint_forest[c], folder, joint_names[c], 7 + length, 116))
            return false;
    }
    if (crf_model) {
        crf_model->spx_forest = forest;
        crf_model->joint_forest = joint_forest;
        crf_segmentator = crf_model;
    }
    initialised = true;
    return true;
}

cv::Mat SkinHairFinderImp::s_picture(const ZGeneralPixelMap& image)
{
    const zpixelformat_t format = image.inq_pixelformat();
    if (image.inq_is_empty())
        return cv::Mat();
    if (format != zpf_y8 && format != zpf_y16 && format != zpf_bgra8 && format != zpf_bgra16)
        return cv::Mat();
    const int rows = image.inq_height(), cols = image.inq_width();
    const int wide = (format == zpf_y16 || format == zpf_bgra16) ? 2 : 1;
    const int step = image.inq_samples_per_pixel() * wide;
    // The high byte of a little-endian 16-bit sample is its second.
    const int high = wide - 1;
    cv::Mat img(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* in = image.inq_row(rows - 1 - r);
        cv::Vec3b* out = img.ptr<cv::Vec3b>(r);
        for (int x = 0; x < cols; ++x) {
            const unsigned char* px = in + std::ptrdiff_t(x) * step;
            if (format == zpf_y8 || format == zpf_y16) {
                const unsigned char v = px[high];
                out[x] = cv::Vec3b(v, v, v);
            } else {
                out[x] = cv::Vec3b(px[high], px[wide + high], px[2 * wide + high]);
            }
        }
    }
    return img;
}

namespace {

void copy_map(const cv::Mat& m, ZGeneralPixelMap* map)
{
    if (m.type() != CV_8UC1)
        return;
    map->quick_reformat(m.cols, m.rows, zpf_y8, false);
    for (int y = 0; y < m.rows; ++y)
        std::copy(m.ptr<uchar>(m.rows - 1 - y), m.ptr<uchar>(m.rows - 1 - y) + m.cols, map->inq_row(y));
}

}  // namespace

bool SkinHairFinderImp::process(const ZGeneralPixelMap* image, const ZVector2* eyes, ZGeneralPixelMap* skin,
                                ZGeneralPixelMap* hair) const
{
    if (!initialised || !image || !eyes || !skin || !hair)
        return false;
    const cv::Mat img = s_picture(*image);
    if (img.empty()) {
        ZProgramErrorOutput::do_warn("SkinHairFinderImp::process -- the picture's format is not taken\n",
                                     "SkinHairFinderImp", __LINE__);
        return false;
    }
    for (int i = 0; i < 2; ++i)
        if (!std::isfinite(eyes[i].x) || !std::isfinite(eyes[i].y) || std::abs(eyes[i].x) > 1e9 ||
            std::abs(eyes[i].y) > 1e9) {
            ZProgramErrorOutput::do_warn("SkinHairFinderImp::process -- the eye positions are not finite\n",
                                         "SkinHairFinderImp", __LINE__);
            return false;
        }
    const cv::Point e1(int(eyes[0].x), int(eyes[0].y)), e2(int(eyes[1].x), int(eyes[1].y));
    cv::Mat s, h;
    bool ok = false;
    if (processtype == SkinHairFinderParams::PROCESS_SPX)
        ok = SkinHair::segment_image_forest_spx(s, h, img, e1, e2, feature_params, forest, int(region_filtering));
    else if (processtype == SkinHairFinderParams::PROCESS_SPX_JOINT)
        ok = SkinHair::segment_image_forest_spx_joint(s, h, img, e1, e2, feature_params, forest, joint_forest,
                                                      feature_params.joint_num_iters, int(region_filtering));
    else if (crf_segmentator)
        ok = SkinHair::segment_image_forest_spx_crf(s, h, img, e1, e2, feature_params, *crf_segmentator,
                                                    int(region_filtering));
    if (!ok)
        return false;
    copy_map(s, skin);
    copy_map(h, hair);
    return true;
}
