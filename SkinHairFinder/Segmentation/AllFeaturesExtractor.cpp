/*
 * Computes feature vectors for single pixels and for labelled regions of one colour image. init
 * builds the maps once (colour planes, LBP codes and deviations per scale, spectrogram values, an
 * orientation pyramid) and sets the counters from which the vector lengths follow; the const
 * getters then only read them. The LBP maps are padded by lbp_lhist_radius and the pyramid by
 * pyramid_border, so image coordinates have to be shifted before a look-up. Regions can be
 * computed one at a time or as a batch of rows; both routes fill the same layout with sums and
 * leave the averaging to finish_region_vec.
 */
#include "SkinHairFinder/Segmentation/AllFeaturesExtractor.h"

#include "SkinHairFinder/Segmentation/LbpExtractor.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace SkinHair {

namespace {

// The region pixels of box carrying label, in raster order.
template <typename F>
void for_region(const cv::Mat_<int>& labels, int label, const cv::Rect& box, F&& f)
{
    // There is no bounds test here: callers validate the box through check_region first. f
    // receives image coordinates, not offsets within the box.
    for (int y = box.y; y < box.y + box.height; ++y) {
        const int* row = labels[y];
        for (int x = box.x; x < box.x + box.width; ++x)
            if (row[x] == label)
                f(x, y);
    }
}

// Pixel (x, y) of m lies at (x + d, y + d) in the result. The edge pixels are repeated outwards,
// so a window that crosses the image edge still finds values.
cv::Mat enlarge(const cv::Mat& m, int d)
{
    cv::Mat out;
    cv::copyMakeBorder(m, out, d, d, d, d, cv::BORDER_REPLICATE);
    return out;
}

}  // namespace

// regions_only has to be set before init runs, because init reads it to skip the spectrogram and
// the sampling pattern, which only pixel vectors use.
AllFeaturesExtractor::AllFeaturesExtractor(const cv::Mat& image, const FeatureParams& params,
                                           const cv::Point& ref_point_, bool regions_only_)
    : is_initialised(true), regions_only(regions_only_)
{
    init(image, params, ref_point_);
}

// Starts from default members and assigns, so what is cloned and what is shared is decided in one
// place.
AllFeaturesExtractor::AllFeaturesExtractor(const AllFeaturesExtractor& other)
{
    *this = other;
}

// Colour planes are cloned while the LBP maps are shared. Sharing works because
// set_lbp_lhist_radius and init put new matrices in place of the old ones and never write into
// them; code that edited a map in place would change the copies too.
AllFeaturesExtractor& AllFeaturesExtractor::operator=(const AllFeaturesExtractor& other)
{
    if (this == &other)
        return *this;
    is_initialised = other.is_initialised;
    regions_only = other.regions_only;
    image_size = other.image_size;
    im_bgr = other.im_bgr.clone();
    im_hsv = other.im_hsv.clone();
    im_lab = other.im_lab.clone();
    use_lab = other.use_lab;
    color_square_bins = other.color_square_bins;
    ref_point = other.ref_point;
    include_dist = other.include_dist;
    num_color_dist_features = other.num_color_dist_features;
    lbp_code_mats_exp = other.lbp_code_mats_exp;  // shared maps
    var_mats_exp = other.var_mats_exp;
    num_lbp_codes = other.num_lbp_codes;
    var_num_bins = other.var_num_bins;
    var_max_val = other.var_max_val;
    lbp_lhist_radius = other.lbp_lhist_radius;
    num_lbp_var_features = other.num_lbp_var_features;
    spectro_freqs = other.spectro_freqs;
    spectro_neighbourhood = other.spectro_neighbourhood;
    num_spectro_features = other.num_spectro_features;
    // Cloned because init refills a table of the right size in place, which would otherwise alter
    // the other object's table.
    orient_lut = other.orient_lut.clone();
    orient_pyramid = other.orient_pyramid;  // shares the orientations the pattern reads
    orient_pattern = other.orient_pattern;
    orient_levels_copy = other.orient_levels_copy.clone();
    pyramid_border = other.pyramid_border;
    num_multiorient_features = other.num_multiorient_features;
    multiorient_region_level_bins = other.multiorient_region_level_bins;
    return *this;
}

// Each optional group is cleared before its flag is tested, so calling this again with other
// parameters does not keep features of the previous image.
void AllFeaturesExtractor::init(const cv::Mat& image, const FeatureParams& params, const cv::Point& ref_point_)
{
    CV_Assert(image.type() == CV_8UC3);
    CV_Assert(image.rows >= 2 && image.cols >= 2);
    CV_Assert(params.var_num_bins >= 1);
    CV_Assert(params.var_max_val > 0.0 && std::isfinite(params.var_max_val));
    // The chroma values and the bin stored in orient_lut are single bytes, so more than 256 bins
    // could not be told apart.
    CV_Assert(params.color_square_bins >= 1 && params.color_square_bins <= 256);
    CV_Assert(params.multiorient_region_level_bins >= 1 && params.multiorient_region_level_bins <= 256);
    CV_Assert(params.local_hist_radius >= 0);

    ref_point = ref_point_;
    include_dist = params.include_dist;
    color_square_bins = params.color_square_bins;
    var_num_bins = params.var_num_bins;
    var_max_val = float(params.var_max_val);
    lbp_lhist_radius = params.local_hist_radius;
    multiorient_region_level_bins = params.multiorient_region_level_bins;
    image_size = image.size();

    // The distance feature takes two entries, the horizontal and the vertical offset to ref_point.
    num_color_dist_features = 2 * int(include_dist);
    im_bgr.release();
    im_hsv.release();
    if (params.include_color_rgb) {
        im_bgr = image.clone();
        num_color_dist_features += 3;
    }
    if (params.include_color_hsv) {
        cv::cvtColor(image, im_hsv, cv::COLOR_BGR2HSV);
        num_color_dist_features += 3;
    }
    // Converted even when Lab is not among the features, because calc_region_feature_avg_color and
    // calc_region_feature_color_square read it regardless. use_lab governs only the combined
    // vectors.
    cv::cvtColor(image, im_lab, cv::COLOR_BGR2Lab);
    use_lab = params.include_color_lab;
    if (use_lab)
        num_color_dist_features += 3;
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);

    num_lbp_var_features = 0;
    num_lbp_codes = 0;
    lbp_code_mats_exp.clear();
    var_mats_exp.clear();
    if (params.include_lbp) {
        size_t length = 0, ncodes = 0;
        // The array returned is owned here and has to outlive the LBP calls below, which read it
        // through table.get().
        const std::unique_ptr<int[]> table(
            calc_mapping_table(length, ncodes, params.lbp_sample_num, params.lbp_mapping_type));
        num_lbp_codes = int(ncodes);
        // Type 0 makes one map from the grey image, type 1 two maps from the chroma planes, type 2
        // one map per radius. With another type there are no scales, and the LBP part of the
        // vectors has length zero.
        int scales = 0;
        if (params.lbp_features_type == 0)
            scales = 1;
        else if (params.lbp_features_type == 1)
            scales = 2;
        else if (params.lbp_features_type == 2)
            scales = std::max(0, params.lbp_multiscale_rad_num);
        std::vector<cv::Mat> codes(static_cast<size_t>(scales)), deviations(static_cast<size_t>(scales));
        const int R = int(params.lbp_radius);
        const int P = params.lbp_sample_num;
        const float t = params.lbp_sign_threshold;
        if (params.lbp_features_type == 0) {
            if (params.lbp_neighb_rect)
                lbp_rect(codes[0], deviations[0], grey, R, P, t, table.get());
            else
                lbp(codes[0], deviations[0], grey, R, P, t, table.get());
        } else if (params.lbp_features_type == 1) {
            cv::Mat ycrcb;
            cv::cvtColor(image, ycrcb, cv::COLOR_BGR2YCrCb);
            std::vector<cv::Mat> planes;
            cv::split(ycrcb, planes);
            // Plane 0 is luma and is left out; planes 1 and 2 (Cr and Cb) fill slots 0 and 1.
            for (int c = 1; c <= 2; ++c) {
                if (params.lbp_neighb_rect)
                    lbp_rect(codes[size_t(c - 1)], deviations[size_t(c - 1)], planes[size_t(c)], R, P, t, table.get());
                else
                    lbp(codes[size_t(c - 1)], deviations[size_t(c - 1)], planes[size_t(c)], R, P, t, table.get());
            }
        } else if (params.lbp_features_type == 2 && scales > 0) {
            const int R0 = int(params.lbp_multiscale_rad0), D = int(params.lbp_multiscale_rad_mult);
            if (params.lbp_neighb_rect)
                lbp_multiscale_rect(codes, deviations, grey, R0, scales, D, P, t, table.get());
            else
                lbp_multiscale(codes, deviations, grey, R0, scales, D, P, t, table.get());
        }
        // The multi-scale functions receive the whole vectors and could resize them, while the
        // loop below indexes one entry per scale.
        CV_Assert(codes.size() == size_t(scales) && deviations.size() == size_t(scales));
        num_lbp_var_features = scales * (num_lbp_codes + var_num_bins);
        const int R_hist = lbp_lhist_radius;
        for (int s = 0; s < scales; ++s) {
            cv::Mat c;
            // Codes are kept as bytes when they fit and as floats otherwise, so readers must test
            // the depth before they touch a row, as code_at does. The padding of R_hist on each
            // side gives the histogram window of a pixel at the image edge its full size.
            enlarge(codes[size_t(s)], R_hist).convertTo(c, num_lbp_codes <= 254 ? CV_8U : CV_32F);
            lbp_code_mats_exp.push_back(c);
            var_mats_exp.push_back(cv::Mat_<float>(enlarge(deviations[size_t(s)], R_hist)));
        }
    }

    spectro_freqs.clear();
    spectro_neighbourhood.clear();
    num_spectro_features = 0;
    // These values belong to single pixels and region vectors have no place for them, so the work
    // is skipped when only regions are wanted.
    if (params.include_spectro && !regions_only) {
        extract_spectro_features(spectro_freqs, grey, params.spectro_neighbourhood, params.spectro_h_win_len,
                                 float(params.spectro_h_freq_lo), float(params.spectro_h_freq_hi),
                                 params.spectro_v_win_len, float(params.spectro_v_freq_lo),
                                 float(params.spectro_v_freq_hi));
        // The result is indexed by row, then column. The first pixel's length is taken as the
        // length for all pixels.
        CV_Assert(spectro_freqs.size() == size_t(grey.rows) && spectro_freqs.front().size() == size_t(grey.cols));
        spectro_neighbourhood = params.spectro_neighbourhood;
        num_spectro_features = int(spectro_freqs[0][0].size());
    }

    orient_pyramid.reset();
    orient_pattern.reset();
    orient_levels_copy.release();
    pyramid_border = 0;
    num_multiorient_features = 0;
    if (params.include_multiorient) {
        CV_Assert(params.multiorient_num_levels >= 1 && params.multiorient_num_levels <= 16);
        CV_Assert(params.multiorient_first_step >= 1 && params.multiorient_window_rad >= 0);
        // The margin grows with the step and the radius and doubles with each level: a first step
        // of 2, a radius of 3 and 4 levels give 2 * 3 * 8 + 1 = 49. It is worked out in 64 bits
        // and bounded before it is narrowed to int.
        const long long border = (long long)params.multiorient_first_step * params.multiorient_window_rad *
                                     (1LL << (params.multiorient_num_levels - 1)) +
                                 1;
        CV_Assert(border < 1 << 16);
        pyramid_border = int(border);
        OrientationPyramid::Parameters pp;
        pp.channel0_weight = 0.18;
        pp.channel2_weight = 0.31;
        pp.pixel_blur_rad = 0.18;
        pp.level_blur_rad = 0.53;
        pp.orient_blur_mix = 0.51;
        pp.num_levels = params.multiorient_num_levels;
        // Built on the padded image, so samples around a pixel at the edge read repeated pixels
        // instead of leaving the map. Look-ups add pyramid_border to x and y.
        orient_pyramid.emplace(enlarge(image, pyramid_border), pp);
        orient_levels_copy = orient_pyramid->get_orientations().clone();
        // The counter means different things in the two modes: histogram bins over all levels for
        // regions, pattern samples for pixels. Region code therefore uses it only to ask whether
        // orientations exist.
        if (regions_only) {
            num_multiorient_features = orient_pyramid->get_num_levels() * multiorient_region_level_bins;
        } else {
            OrientationPyramid::Pattern::Parameters pat;
            pat.window_rad = params.multiorient_window_rad;
            pat.first_step = params.multiorient_first_step;
            pat.first_level = 0;
            pat.num_levels = params.multiorient_num_levels;
            pat.circular = true;
            pat.response_scale = 4.0;
            pat.response_offset = 1;
            orient_pattern.emplace(*orient_pyramid, pat);
            num_multiorient_features = int(orient_pattern->samples.size());
        }
        // The pyramid's maps are one pixel wider and higher than the padded image. The region code
        // uses get_height() as the distance in rows from one level to the next, so these sizes
        // have to hold.
        CV_Assert(image.cols + 2 * pyramid_border + 1 == orient_pyramid->get_width());
        CV_Assert(image.rows + 2 * pyramid_border + 1 == orient_pyramid->get_height());
        if (orient_lut.rows != 257 || orient_lut.cols != 257 || orient_lut.type() != CV_8UC2)
            orient_lut.create(257, 257, CV_8UC2);
        // The table maps an orientation vector (dx, dy) to its direction bin and its length, so
        // region histograms need no trigonometry per pixel. Entry [dy + 128][dx + 128] belongs to
        // (dx, dy).
        const float bin_width = 360.0f / float(multiorient_region_level_bins);
        for (int dy = -128; dy <= 128; ++dy) {
            cv::Vec2b* row = orient_lut.ptr<cv::Vec2b>(dy + 128);
            for (int dx = -128; dx <= 128; ++dx) {
                const float angle = cv::fastAtan2(float(dy), float(dx));
                // Rounding can produce 360, which the remainder wraps to 0. With 8 bins of 45
                // degrees, (0, 10) points at 90 degrees and gets bin 2 and magnitude 10.
                const int a = int(std::floor(angle + 0.5f)) % 360;
                // The upper limit guards against a float quotient that rounds up to the number of
                // bins.
                const int bin = std::min(int(float(a) / bin_width), multiorient_region_level_bins - 1);
                // The longest vector, (-128, -128), has length 181, so the magnitude fits in a
                // byte.
                const int magnitude = int(std::sqrt(float(dx * dx + dy * dy)));
                row[dx + 128] = cv::Vec2b(uchar(bin), uchar(magnitude));
            }
        }
    }
}

// The sum does not follow the order of storage: get_feature_vec writes LBP, spectrogram,
// orientation, distance and then colours.
int AllFeaturesExtractor::get_features_length() const
{
    return num_lbp_var_features + num_color_dist_features + num_spectro_features + num_multiorient_features;
}

// The lone 1 is the pixel count at the end of the vector. With Lab in 16 bins and the other groups
// off, the length is 16 * 16 + 1 = 257. The orientation part is worked out from the levels, since
// num_multiorient_features counts pattern samples unless regions_only is set.
int AllFeaturesExtractor::get_region_features_length() const
{
    return (use_lab ? color_square_bins * color_square_bins + 1 : 1) + num_lbp_var_features + 2 * int(include_dist) +
           inq_num_orient_levels() * multiorient_region_level_bins + (im_bgr.empty() ? 0 : 3) +
           (im_hsv.empty() ? 0 : 3);
}

// Takes image coordinates and adds the padding itself; the caller has to keep them inside the
// image.
int AllFeaturesExtractor::code_at(size_t scale, int x, int y) const
{
    const cv::Mat& m = lbp_code_mats_exp[scale];
    const int R = lbp_lhist_radius;
    return m.depth() == CV_8U ? int(m.at<uchar>(y + R, x + R)) : int(m.at<float>(y + R, x + R));
}

void AllFeaturesExtractor::get_feature_vec(std::vector<float>& out, int x, int y) const
{
    CV_Assert(is_initialised && !regions_only);
    CV_Assert(x >= 0 && y >= 0 && x < image_size.width && y < image_size.height);
    CV_Assert(lbp_code_mats_exp.size() == var_mats_exp.size());
    // The caller's vector is reused, so a loop over pixels need not allocate for each of them.
    out.resize(size_t(get_features_length()));
    size_t pos = 0;
    const int R = lbp_lhist_radius;
    const int channels[] = {0};
    const float code_range[] = {0.0f, float(num_lbp_codes - 1)};
    const float var_range[] = {0.0f, var_max_val};
    const float* code_ranges[] = {code_range};
    const float* var_ranges[] = {var_range};
    // Each scale writes its code histogram followed by its deviation histogram. Region vectors are
    // laid out differently, with the code histograms of all scales first.
    for (size_t s = 0; s < lbp_code_mats_exp.size(); ++s) {
        // With radius 0 the window would be empty, so its bins are written as zeros and the
        // position still advances to keep the layout.
        if (R == 0) {
            std::fill(out.begin() + long(pos), out.begin() + long(pos) + num_lbp_codes + var_num_bins, 0.0f);
            pos += size_t(num_lbp_codes + var_num_bins);
            continue;
        }
        // In the padded map (x, y) is the image point (x - R, y - R), so the window reaches R
        // pixels left and up and R - 1 right and down. R = 4 gives 8 x 8 = 64 pixels, and it stays
        // inside the map for each pixel of the image.
        const cv::Rect window(x, y, 2 * R, 2 * R);
        cv::Mat local_hist;
        const cv::Mat codes = lbp_code_mats_exp[s](window);
        cv::calcHist(&codes, 1, channels, cv::Mat(), local_hist, 1, &num_lbp_codes, code_ranges, true, false);
        CV_Assert(local_hist.type() == CV_32FC1);
        for (int i = 0; i < num_lbp_codes; ++i)
            out[pos++] = local_hist.at<float>(i);
        const cv::Mat devs = var_mats_exp[s](window);
        // The upper end of the range is exclusive, so deviations of var_max_val or more are not
        // counted. The region histograms apply the same limit.
        cv::calcHist(&devs, 1, channels, cv::Mat(), local_hist, 1, &var_num_bins, var_ranges, true, false);
        for (int i = 0; i < var_num_bins; ++i)
            out[pos++] = local_hist.at<float>(i);
    }
    if (num_spectro_features > 0) {
        const std::vector<float>& v = spectro_freqs[size_t(y)][size_t(x)];
        for (float f : v)
            out[pos++] = f;
    }
    if (orient_pattern) {
        for (size_t k = 0; k < orient_pattern->samples.size(); ++k)
            out[pos++] = float(orient_pattern->sample(k, x + pyramid_border, y + pyramid_border));
    }
    if (include_dist) {
        // Signed offsets from the pixel to the reference point: with ref_point.x = 100 and x = 30
        // the entry is 70.
        out[pos++] = float(ref_point.x - x);
        out[pos++] = float(ref_point.y - y);
    }
    for (const cv::Mat* m : {&im_bgr, &im_hsv}) {
        if (m->empty())
            continue;
        const cv::Vec3b p = m->at<cv::Vec3b>(y, x);
        for (int c = 0; c < 3; ++c)
            out[pos++] = float(p[c]);
    }
    if (use_lab) {
        const cv::Vec3b p = im_lab.at<cv::Vec3b>(y, x);
        for (int c = 0; c < 3; ++c)
            out[pos++] = float(p[c]);
    }
    // A feature written above must also be counted in get_features_length, or this check fails.
    CV_Assert(pos == size_t(get_features_length()));
}

// The caller owns the array and releases it with delete[]; it holds get_features_length() values.
float* AllFeaturesExtractor::get_feature_vec(int x, int y) const
{
    std::vector<float> v;
    get_feature_vec(v, x, y);
    float* out = new float[v.size()];
    std::copy(v.begin(), v.end(), out);
    return out;
}

// Validates the box and the label map and returns the number of pixels found, which is at least 1,
// so callers can divide by it. A label without pixels in its box is printed with the box contents
// and then raised as an exception.
int AllFeaturesExtractor::check_region(const cv::Mat_<int>& labels, int label, const cv::Rect& box) const
{
    CV_Assert(is_initialised);
    CV_Assert(box.x >= 0 && box.y >= 0 && box.width >= 0 && box.height >= 0);
    CV_Assert(box.x + box.width <= labels.cols && box.y + box.height <= labels.rows);
    CV_Assert(labels.cols == image_size.width && labels.rows == image_size.height);
    int n = 0;
    for_region(labels, label, box, [&](int, int) { ++n; });
    if (n == 0) {
        std::cout << label << " (" << box.x << ", " << box.y << ", " << box.width << ", " << box.height << ")\n"
                  << labels(box) << "\n";
        throw std::runtime_error("Error! No pixels in superpixel!");
    }
    return n;
}

void AllFeaturesExtractor::get_region_feature_vec(std::vector<float>& out, const cv::Mat_<int>& labels, int label,
                                                  const cv::Rect& box) const
{
    // Zeros are needed because the loops below only add. The order is code histograms, deviation
    // histograms, orientation histograms per level, the chroma square, the B, G, R and H, S, V
    // sums, the offsets and the pixel count; finish_region_vec writes what follows the square.
    out.assign(size_t(get_region_features_length()), 0.0f);
    const int n = check_region(labels, label, box);
    // The region's pixels listed once (raster order); every histogram below
    // walks the list instead of testing the whole box again.
    std::vector<cv::Point> pixels;
    pixels.reserve(size_t(n));
    for_region(labels, label, box, [&](int x, int y) { pixels.emplace_back(x, y); });
    const size_t scales = lbp_code_mats_exp.size();
    const float var_bin_width = var_max_val / float(var_num_bins);
    const int R = lbp_lhist_radius;
    for (size_t s = 0; s < scales; ++s) {
        float* codes = out.data() + s * size_t(num_lbp_codes);
        // The deviation histograms start after the codes of all scales. With 2 scales, 59 codes
        // and 10 bins, scale 1 has its codes at 59 and its deviations at 118 + 10 = 128.
        float* devs = out.data() + scales * size_t(num_lbp_codes) + s * size_t(var_num_bins);
        const cv::Mat& code_map = lbp_code_mats_exp[s];
        const cv::Mat_<float>& var_map = var_mats_exp[s];
        const bool byte_codes = code_map.depth() == CV_8U;
        for (const cv::Point& p : pixels) {
            const int c = byte_codes ? int(code_map.ptr<uchar>(p.y + R)[p.x + R])
                                     : int(code_map.ptr<float>(p.y + R)[p.x + R]);
            // A code or deviation outside its range is left out, but the pixel still counts in n,
            // so a finished histogram may sum to less than 1.
            if (c >= 0 && c < num_lbp_codes)
                codes[c] += 1.0f;
            const float v = var_map(p.y + R, p.x + R);
            const float bin = v / var_bin_width;
            if (bin >= 0.0f && bin < float(var_num_bins))
                devs[int(bin)] += 1.0f;
        }
    }
    size_t pos = size_t(num_lbp_var_features);
    if (num_multiorient_features > 0) {
        const int levels = orient_pyramid->get_num_levels(), height = orient_pyramid->get_height();
        float* hist = out.data() + pos;
        for (int l = 0; l < levels; ++l) {
            float* level_hist = hist + l * multiorient_region_level_bins;
            for (const cv::Point& p : pixels) {
                // The levels lie one below the other in a single matrix, height rows apart, hence
                // the l * height in the row index.
                const cv::Vec<schar, 2> v =
                    orient_levels_copy.ptr<cv::Vec<schar, 2>>(p.y + pyramid_border + l * height)[p.x + pyramid_border];
                // Adding 128 shifts the signed components from -128..127 to 0..255. Component 1 is
                // dy and picks the table row, component 0 is dx and picks the column.
                const cv::Vec2b e = orient_lut.ptr<cv::Vec2b>(v[1] + 128)[v[0] + 128];
                // A pixel votes with its magnitude, so flat areas with short vectors hardly affect
                // the histogram.
                level_hist[e[0]] += float(e[1]);
            }
        }
        pos += size_t(levels * multiorient_region_level_bins);
    }
    double sums[6] = {0, 0, 0, 0, 0, 0};  // B, G, R, H, S, V
    const float square_width = 256.0f / float(color_square_bins);
    float* square = out.data() + pos;
    for (const cv::Point& px : pixels) {
        const int x = px.x, y = px.y;
        if (use_lab) {
            const cv::Vec3b lab = im_lab.at<cv::Vec3b>(y, x);
            // With 16 bins of width 16, a = 130 and b = 200 fall in bins 8 and 12, that is entry 8
            // + 16 * 12 = 200.
            const int ia = int(float(lab[1]) / square_width), ib = int(float(lab[2]) / square_width);
            square[ia + color_square_bins * ib] += 1.0f;
        }
        if (!im_bgr.empty()) {
            const cv::Vec3b p = im_bgr.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                sums[c] += p[c];
        }
        if (!im_hsv.empty()) {
            const cv::Vec3b q = im_hsv.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                sums[3 + c] += q[c];
        }
    }
    finish_region_vec(out.data(), n, sums, box);
}

// Handles the labels first to last - 1 in one pass over the area their boxes span, instead of one
// walk per box. Row k of out starts at k * L and belongs to label first + k, with the same layout
// as get_region_feature_vec; a change to that layout has to be made in both.
void AllFeaturesExtractor::get_region_feature_rows(std::vector<float>& out, const cv::Mat_<int>& labels,
                                                   const std::vector<cv::Rect>& boxes, int first, int last) const
{
    CV_Assert(first >= 0 && first <= last && size_t(last) <= boxes.size());
    const cv::Rect* box_of = boxes.data() + first;  // box_of[k]: the box of label first + k
    CV_Assert(is_initialised);
    CV_Assert(labels.cols == image_size.width && labels.rows == image_size.height);
    const size_t L = size_t(get_region_features_length()), m = size_t(last - first);
    out.assign(m * L, 0.0f);
    // The rows and columns the boxes span.
    int x0 = labels.cols, x1 = 0, y0 = labels.rows, y1 = 0;
    for (size_t k = 0; k < m; ++k) {
        const cv::Rect& box = box_of[k];
        CV_Assert(box.x >= 0 && box.y >= 0 && box.width >= 0 && box.height >= 0);
        CV_Assert(box.x + box.width <= labels.cols && box.y + box.height <= labels.rows);
        // Empty boxes do not widen the span. If there are no others, x0 and y0 stay above x1 and
        // y1, the raster loop does not run, and such a label ends in the error for regions without
        // pixels.
        if (box.width > 0 && box.height > 0) {
            x0 = std::min(x0, box.x);
            x1 = std::max(x1, box.x + box.width);
            y0 = std::min(y0, box.y);
            y1 = std::max(y1, box.y + box.height);
        }
    }
    std::vector<int> counts(m, 0);
    std::vector<double> colour_sums(m * 6, 0.0);  // B, G, R, H, S, V
    const size_t scales = lbp_code_mats_exp.size();
    const float var_bin_width = var_max_val / float(var_num_bins);
    const int R = lbp_lhist_radius;
    // Zero levels turn the orientation loops and their buffers into nothing, so the pyramid is not
    // touched when it was not built.
    const int levels = num_multiorient_features > 0 ? orient_pyramid->get_num_levels() : 0;
    const int level_height = levels > 0 ? orient_pyramid->get_height() : 0;
    const size_t orient_pos = size_t(num_lbp_var_features);
    const size_t square_pos = orient_pos + size_t(levels * multiorient_region_level_bins);
    const float square_width = 256.0f / float(color_square_bins);
    const bool with_bgr = !im_bgr.empty(), with_hsv = !im_hsv.empty();
    // The chroma square's bin of each 8-bit a or b value.
    int square_bin[256];
    for (int c = 0; c < 256; ++c)
        square_bin[c] = int(float(c) / square_width);
    // Per row first, for every pixel of the span, the entry of the region
    // vector each texture and colour histogram adds to (-1: none) and each
    // orientation's entry and magnitude; then the pixels add them to their
    // regions. The look-ups of a row are independent of one another.
    const size_t width = size_t(std::max(x1 - x0, 0)), no_entries = 2 * scales + (use_lab ? 1 : 0);
    // One strip of width entries per histogram: strips 2s and 2s + 1 hold the codes and deviations
    // of scale s, and the last one the chroma square when Lab is used. The strips are refilled for
    // each image row.
    std::vector<int> entries(no_entries * width);
    std::vector<int> orient_entries(size_t(levels) * width);
    std::vector<float> magnitudes(size_t(levels) * width);
    // One raster pass: every bin of a region receives its pixels in raster
    // order, as a walk over its box alone would give them.
    for (int y = y0; y < y1; ++y) {
        for (size_t s = 0; s < scales; ++s) {
            const cv::Mat& code_map = lbp_code_mats_exp[s];
            int* code_entry = entries.data() + 2 * s * width;
            int* var_entry = code_entry + width;
            // The row is fetched as bytes whichever type the map holds; for float codes the
            // pointer is cast back below before it is indexed, so from counts elements and not
            // bytes.
            const uchar* code_row = code_map.ptr<uchar>(y + R);
            const float* devs = var_mats_exp[s].ptr<float>(y + R) + R + x0;
            const bool bytes = code_map.depth() == CV_8U;
            const size_t from = size_t(R + x0);
            for (size_t i = 0; i < width; ++i) {
                const int c = bytes ? int(code_row[from + i])
                                    : int(reinterpret_cast<const float*>(code_row)[from + i]);
                // Entries are offsets from the start of a region's vector, so one look-up serves
                // whichever region the pixel turns out to belong to.
                code_entry[i] = c >= 0 && c < num_lbp_codes ? int(s) * num_lbp_codes + c : -1;
                const float bin = devs[i] / var_bin_width;
                var_entry[i] = bin >= 0.0f && bin < float(var_num_bins)
                                   ? int(scales) * num_lbp_codes + int(s) * var_num_bins + int(bin)
                                   : -1;
            }
        }
        if (use_lab) {
            const cv::Vec3b* lab = im_lab.ptr<cv::Vec3b>(y) + x0;
            int* lab_entry = entries.data() + 2 * scales * width;
            for (size_t i = 0; i < width; ++i)
                lab_entry[i] = int(square_pos) + square_bin[lab[i][1]] + color_square_bins * square_bin[lab[i][2]];
        }
        for (int l = 0; l < levels; ++l) {
            const cv::Vec<schar, 2>* o =
                orient_levels_copy.ptr<cv::Vec<schar, 2>>(y + pyramid_border + l * level_height) + pyramid_border + x0;
            int* entry = orient_entries.data() + size_t(l) * width;
            float* magnitude = magnitudes.data() + size_t(l) * width;
            for (size_t i = 0; i < width; ++i) {
                const cv::Vec2b e = orient_lut.ptr<cv::Vec2b>(o[i][1] + 128)[o[i][0] + 128];
                entry[i] = int(orient_pos) + l * multiorient_region_level_bins + e[0];
                magnitude[i] = float(e[1]);
            }
        }
        const int* row = labels[y];
        const cv::Vec3b* bgr_row = with_bgr ? im_bgr.ptr<cv::Vec3b>(y) : nullptr;
        const cv::Vec3b* hsv_row = with_hsv ? im_hsv.ptr<cv::Vec3b>(y) : nullptr;
        for (int x = x0; x < x1; ++x) {
            const int label = row[x];
            // The label map may hold regions of other batches within the span; their pixels are
            // skipped.
            if (label < first || label >= last)
                continue;
            const size_t k = size_t(label - first);
            const cv::Rect& box = box_of[k];
            // A pixel that carries the label but lies outside the label's box is ignored, as it is
            // when a region is computed by itself.
            if (x < box.x || x >= box.x + box.width || y < box.y || y >= box.y + box.height)
                continue;
            ++counts[k];
            float* v = out.data() + k * L;
            const size_t i = size_t(x - x0);
            for (size_t e = 0; e < no_entries; ++e) {
                const int at = entries[e * width + i];
                if (at >= 0)
                    v[at] += 1.0f;
            }
            // These entries need no test for -1, since the table gives a valid bin for each
            // possible vector.
            for (int l = 0; l < levels; ++l)
                v[orient_entries[size_t(l) * width + i]] += magnitudes[size_t(l) * width + i];
            double* sums = colour_sums.data() + 6 * k;
            if (with_bgr) {
                const cv::Vec3b p = bgr_row[x];
                for (int c = 0; c < 3; ++c)
                    sums[c] += p[c];
            }
            if (with_hsv) {
                const cv::Vec3b q = hsv_row[x];
                for (int c = 0; c < 3; ++c)
                    sums[3 + c] += q[c];
            }
        }
    }
    for (size_t k = 0; k < m; ++k) {
        const cv::Rect& box = box_of[k];
        const int n = counts[k];
        // A region without pixels shows up only after the pass. It is reported like in
        // check_region, and the exception also prevents a division by zero in finish_region_vec.
        if (n == 0) {
            std::cout << first + int(k) << " (" << box.x << ", " << box.y << ", " << box.width << ", " << box.height
                      << ")\n"
                      << labels(box) << "\n";
            throw std::runtime_error("Error! No pixels in superpixel!");
        }
        finish_region_vec(out.data() + k * L, n, colour_sums.data() + 6 * k, box);
    }
}

// Turns the sums in v into the final vector; both region routes end here. n must be at least 1,
// and v must hold L values with the histograms already added.
void AllFeaturesExtractor::finish_region_vec(float* v, int n, const double* colour_sums, const cv::Rect& box) const
{
    const size_t L = size_t(get_region_features_length());
    // Skips the histograms that the caller has filled, so writing starts at the first colour
    // entry.
    size_t pos = size_t(num_lbp_var_features + inq_num_orient_levels() * multiorient_region_level_bins) +
                 (use_lab ? size_t(color_square_bins * color_square_bins) : 0);
    if (!im_bgr.empty())
        for (int c = 0; c < 3; ++c)
            v[pos++] = float(colour_sums[c]);
    if (!im_hsv.empty())
        for (int c = 0; c < 3; ++c)
            v[pos++] = float(colour_sums[3 + c]);
    // The colour sums have to be in place by now and the offsets and the count must not be: the
    // scaling runs over the whole vector and turns sums into means. For n = 4 a blue sum of 400
    // becomes 100.
    const double inverse = 1.0 / n;
    for (size_t i = 0; i < L; ++i)
        v[i] = float(v[i] * inverse);
    if (include_dist) {
        // Offset from the box centre to the reference point in whole pixels: a box at x = 10 of
        // width 5 has its centre at 12, so ref_point.x = 50 gives 38.
        v[pos++] = float(ref_point.x - box.width / 2 - box.x);
        v[pos++] = float(ref_point.y - box.height / 2 - box.y);
    }
    v[pos++] = float(n);
    CV_Assert(pos == L);
}

void AllFeaturesExtractor::calc_region_feature_lbp_lab(std::vector<float>& lbp_hist, std::vector<float>& lab_mean,
                                                       const cv::Mat_<int>& labels, int label,
                                                       const cv::Rect& box) const
{
    calc_region_feature_lbp_hist(lbp_hist, labels, label, box);
    calc_region_feature_avg_color(lab_mean, labels, label, box);
}

// Mean L, a and b of the region, each divided by 255 so that the results lie between 0 and 1. This
// works without use_lab because init keeps the Lab image in either case.
void AllFeaturesExtractor::calc_region_feature_avg_color(std::vector<float>& out, const cv::Mat_<int>& labels,
                                                         int label, const cv::Rect& box) const
{
    const int n = check_region(labels, label, box);
    double sums[3] = {0, 0, 0};
    for_region(labels, label, box, [&](int x, int y) {
        const cv::Vec3b p = im_lab.at<cv::Vec3b>(y, x);
        for (int c = 0; c < 3; ++c)
            sums[c] += p[c] * (1.0 / 255);
    });
    out.resize(3);
    for (int c = 0; c < 3; ++c)
        out[size_t(c)] = float(sums[c] * (1.0 / n));
}

// Uses the maps of scale 0 only, whatever the number of scales. Without LBP features num_lbp_codes
// is 0 and the result is an empty vector.
void AllFeaturesExtractor::calc_region_feature_lbp_hist(std::vector<float>& out, const cv::Mat_<int>& labels,
                                                        int label, const cv::Rect& box) const
{
    const int n = check_region(labels, label, box);
    out.assign(size_t(num_lbp_codes), 0.0f);
    if (!lbp_code_mats_exp.empty())
        for_region(labels, label, box, [&](int x, int y) {
            const int c = code_at(0, x, y);
            if (c >= 0 && c < num_lbp_codes)
                out[size_t(c)] += 1.0f;
        });
    const double inverse = 1.0 / n;
    for (float& v : out)
        v = float(v * inverse);
}

// The number of bins is the caller's choice here and independent of color_square_bins. The index
// is the a bin plus bins times the b bin, as in the combined region vector, and the entries are
// shares of the region's pixels.
void AllFeaturesExtractor::calc_region_feature_color_square(std::vector<float>& out, const cv::Mat_<int>& labels,
                                                            int label, const cv::Rect& box, int bins) const
{
    CV_Assert(bins >= 1 && bins <= 256);
    const int n = check_region(labels, label, box);
    out.assign(size_t(bins * bins), 0.0f);
    const float width = 256.0f / float(bins);
    for_region(labels, label, box, [&](int x, int y) {
        const cv::Vec3b lab = im_lab.at<cv::Vec3b>(y, x);
        out[size_t(int(float(lab[1]) / width) + bins * int(float(lab[2]) / width))] += 1.0f;
    });
    const double inverse = 1.0 / n;
    for (float& v : out)
        v = float(v * inverse);
}

// Changes the window of the pixel histograms without recomputing the LBP maps. Only the padding is
// adjusted, and the vector lengths stay the same because they depend on the bins and not on the
// radius.
int AllFeaturesExtractor::set_lbp_lhist_radius(int r)
{
    CV_Assert(r >= 0);
    const int d = r - lbp_lhist_radius;
    if (d > 0) {
        // The outermost pixels are already repeats of the image edge, so extending them gives the
        // same map as padding the original by r at once.
        for (cv::Mat& m : lbp_code_mats_exp)
            m = enlarge(m, d);
        for (cv::Mat_<float>& m : var_mats_exp)
            m = cv::Mat_<float>(enlarge(m, d));
    } else if (d < 0 && !lbp_code_mats_exp.empty()) {
        const cv::Size size = lbp_code_mats_exp.front().size();
        // d is negative here. Going from radius 5 to 3 on an image 100 pixels wide cuts 2 columns
        // from each side of the 110, leaving 106.
        const cv::Rect inner(-d, -d, size.width + 2 * d, size.height + 2 * d);
        // The clone gives each map its own smaller buffer, so the large one can be freed once no
        // copy of the extractor still uses it.
        for (cv::Mat& m : lbp_code_mats_exp)
            m = m(inner).clone();
        for (cv::Mat_<float>& m : var_mats_exp)
            m = m(inner).clone();
    }
    // Stored only after the maps have been changed, since readers add this value to their
    // coordinates and it has to match the padding.
    lbp_lhist_radius = r;
    return r;
}

}  // namespace SkinHair
