// Every map the segmentation's classifiers read, made once per normalised
// face picture: local binary patterns with their deviation, spectral
// texture, the orientation pyramid, colour in BGR, HSV and Lab, and the
// position relative to a reference point. It then answers the feature
// vector of one pixel (per-pixel mode) and of one superpixel of a label
// image (both modes).
//
// Region vector layout, `n` the region's pixel count:
//   code histograms of every LBP scale, then deviation histograms of every
//   scale (frequencies); orientation magnitude histograms per pyramid level;
//   the Lab chroma square (frequencies; only with include_color_lab); mean
//   B, G, R; mean H, S, V; then, unnormalised, the reference point minus the
//   box centre (x, y) and n. With include_color_lab off the chroma square is
//   left out and the colour means kept. A deviation at or above var_max_val
//   has no bin and is dropped, as in the per-pixel histogram.
//
// Settings the extractor cannot honour (var_num_bins < 1, var_max_val <= 0,
// color_square_bins outside 1 .. 256, multiorient_region_level_bins outside
// 1 .. 256, multiorient_num_levels < 1 or multiorient_first_step < 1 or
// multiorient_window_rad < 0 with the pyramid on, local_hist_radius < 0, a
// picture that is not CV_8UC3 or smaller than 2 x 2) throw cv::Exception
// from init; callers check them first. A region without pixels throws
// std::runtime_error ("Error! No pixels in superpixel!") after writing the
// label, its box and the box's labels to standard output.
//
// Queries are const and may run on many threads at once;
// set_lbp_lhist_radius, assignment and destruction must not overlap them.
#pragma once

#include "SkinHairFinder/Segmentation/FourierRoutines.h"
#include "SkinHairFinder/Segmentation/OrientationPyramid.h"
#include "SkinHairFinder/Segmentation/SegmentationConfig.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace SkinHair {

class AllFeaturesExtractor {
public:
    AllFeaturesExtractor() = default;
    AllFeaturesExtractor(const cv::Mat& image, const FeatureParams& params, const cv::Point& ref_point,
                         bool regions_only);
    AllFeaturesExtractor(const AllFeaturesExtractor& other);
    AllFeaturesExtractor& operator=(const AllFeaturesExtractor& other);
    ~AllFeaturesExtractor() = default;

    void init(const cv::Mat& image, const FeatureParams& params, const cv::Point& ref_point);

    int get_features_length() const;
    int get_region_features_length() const;
    cv::Size get_image_size() const { return image_size; }
    bool inq_initialised() const { return is_initialised; }
    bool inq_regions_only() const { return regions_only; }
    int inq_num_lbp_codes() const { return num_lbp_codes; }
    int inq_num_lbp_scales() const { return int(lbp_code_mats_exp.size()); }
    int inq_num_spectro_features() const { return num_spectro_features; }
    int inq_num_multiorient_features() const { return num_multiorient_features; }
    int inq_num_orient_levels() const { return orient_pyramid ? orient_pyramid->get_num_levels() : 0; }
    int inq_pyramid_border() const { return pyramid_border; }
    int inq_lbp_lhist_radius() const { return lbp_lhist_radius; }
    // The enlarged code maps (CV_8U up to 254 codes, else CV_32F).
    const std::vector<cv::Mat>& inq_lbp_code_maps() const { return lbp_code_mats_exp; }
    const cv::Mat& inq_orient_lut() const { return orient_lut; }

    // Per-pixel mode only; (x, y) inside the picture.
    void get_feature_vec(std::vector<float>& out, int x, int y) const;
    // The same in a new[] array of get_features_length() floats, the caller's to delete[].
    float* get_feature_vec(int x, int y) const;

    // box: the bounding box of `label` in `labels`, inside the label image.
    void get_region_feature_vec(std::vector<float>& out, const cv::Mat_<int>& labels, int label,
                                const cv::Rect& box) const;
    // The region vectors of labels first .. last - 1 (label i in boxes[i]),
    // the same values as get_region_feature_vec gives one by one, made in
    // one raster pass over the rows their boxes span: out holds last - first
    // vectors of get_region_features_length() values one after another.
    // Throws as get_region_feature_vec does (a box outside the label image,
    // a region without pixels) and for 0 <= first <= last <= boxes.size()
    // not holding.
    void get_region_feature_rows(std::vector<float>& out, const cv::Mat_<int>& labels,
                                 const std::vector<cv::Rect>& boxes, int first, int last) const;
    // Scale-0 code frequencies and the mean L, a, b (each / 255) of a region.
    void calc_region_feature_lbp_lab(std::vector<float>& lbp_hist, std::vector<float>& lab_mean,
                                     const cv::Mat_<int>& labels, int label, const cv::Rect& box) const;
    void calc_region_feature_avg_color(std::vector<float>& out, const cv::Mat_<int>& labels, int label,
                                       const cv::Rect& box) const;
    void calc_region_feature_lbp_hist(std::vector<float>& out, const cv::Mat_<int>& labels, int label,
                                      const cv::Rect& box) const;
    void calc_region_feature_color_square(std::vector<float>& out, const cv::Mat_<int>& labels, int label,
                                          const cv::Rect& box, int bins) const;

    // Re-borders the texture maps for a new per-pixel window half size r >= 0.
    int set_lbp_lhist_radius(int r);

private:
    // The region's pixel count; throws for an empty region.
    int check_region(const cv::Mat_<int>& labels, int label, const cv::Rect& box) const;
    // The last entries of a region vector v whose histograms hold the sums
    // of the region's n pixels: the colour sums (B, G, R, H, S, V) placed,
    // everything divided by n, then the position and n.
    void finish_region_vec(float* v, int n, const double* colour_sums, const cv::Rect& box) const;
    int code_at(size_t scale, int x, int y) const;

    bool is_initialised = false;
    bool regions_only = false;
    cv::Size image_size;
    cv::Mat im_bgr;
    cv::Mat im_hsv;
    cv::Mat im_lab;
    bool use_lab = false;
    int color_square_bins = 0;
    cv::Point ref_point;
    bool include_dist = false;
    int num_color_dist_features = 0;
    std::vector<cv::Mat> lbp_code_mats_exp;
    std::vector<cv::Mat_<float>> var_mats_exp;
    int num_lbp_codes = 0;
    int var_num_bins = 0;
    float var_max_val = 0.0f;
    int lbp_lhist_radius = 0;
    int num_lbp_var_features = 0;
    SpectroFeatures spectro_freqs;
    std::vector<cv::Point> spectro_neighbourhood;
    int num_spectro_features = 0;
    cv::Mat orient_lut;  // 257 x 257 CV_8UC2: (bin, magnitude) at (dy + 128, dx + 128)
    std::optional<OrientationPyramid> orient_pyramid;
    std::optional<OrientationPyramid::Pattern> orient_pattern;
    cv::Mat orient_levels_copy;
    int pyramid_border = 0;
    int num_multiorient_features = 0;
    int multiorient_region_level_bins = 0;
};

}  // namespace SkinHair
