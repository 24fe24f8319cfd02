// VContourColorModelBase: an image cut into regions by one or more roughly
// horizontal contours (region 0 above the first contour, region k between
// contours k-1 and k, the last region below the last contour), with a soft
// probability map, a 0/1 mask (map > 0) and a classification band per
// region, the image in a colour feature space, and the cost maps for
// tracing each contour with the contour chain model from the regions'
// colour log-likelihoods. The colour model of a region, its fitting and
// its per-pixel log-likelihood come from a subclass
// (VContourColorModelGlobal).
//
// Soft maps from the signed vertical distance d (positive above a contour)
// and the transition width w:
//   above(d) = 0 for d <= 0, 1 for d >= w, exp((d - w) / (0.5 w)) between;
//   below(d) = above(-d);
//   between(du, dl) = 0 unless du < 0 < dl; else with m = min(-du, dl)
//                     1 for m >= w, exp((m - w) / (0.5 w)) below.
// Bands: -m < d < m with m = max(4 int(w), 20); one image with one contour
// uses -10 w < d < 10 w. A region between two contours takes the union of
// both contours' bands.
//
// The cost of the contour between regions a and b is low where their
// log-likelihood ratio changes fastest: the gradient magnitude G of the
// banded ratio (through VPreProcGradient), K = 10 |G|, or in the weighted
// form 100000 |G| (exp(la) + exp(lb)), and max(K) - K. In this system that
// gradient is zero, so every cost map is all zeros and the gradient's
// warning is logged on each call with both models valid (without them the
// cost is the zero map at once); cost_from_gradient holds the steps after
// the gradient for any gradient magnitude.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Image/VImage.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace HLXVisionLib {

class VContour;
class VContourVec;

class VContourColorModelBase
{
public:
    virtual ~VContourColorModelBase();

    // Fits region i's colour model (valid when fitted).
    virtual void estimate_color_model(int i) = 0;
    virtual std::unique_ptr<VContourColorModelBase> clone() const = 0;
    // The region model's parameters.
    virtual VArray inq_color_features(int i) const = 0;
    // Writes region i's log-likelihood at every pixel where mask > 0.
    virtual void calculate_log_likelihood(int i, const VArray& mask, VArray* out) = 0;

    // Every region, data-parallel.
    void estimate_color_models();
    // Each region's log-likelihoods over its band, data-parallel; the form
    // with a region does regions first and first + 1 only.
    void calculate_log_likelihoods_for_contour_tracing();
    void calculate_log_likelihoods_for_contour_tracing(int first);

    // The cost of the contour between regions a and b; all zeros of the
    // image's size while either model is invalid. Regions out of range
    // warn and give an empty array.
    VArray inq_cost_function(const unsigned& a, const unsigned& b, bool weighted) const;
    // The steps after the gradient: G x B, K (10 |G|, or weighted
    // 100000 |G| (exp(la) + exp(lb))) and max(K) - K. Arrays of another
    // size than the gradient warn and give an empty array.
    static VArray cost_from_gradient(const VArray& gradient_magnitude, const VArray& band,
                                     const VArray& log_likelihood_a, const VArray& log_likelihood_b, bool weighted);

    // Contour k moved: its distance image, the maps, bands and masks of
    // regions k and k + 1, and both their models made invalid.
    void update_contour(int k, const VContour& contour);
    // Both regions get min(map_a + map_b, 1) as map and its support as mask.
    void link_regions(int a, int b);
    // How much better region i's own model explains its pixels than its
    // neighbours' models: the map-weighted mean over its mask of own minus
    // the best neighbour's log-likelihood; 0 for an empty map or a region
    // without a valid model or neighbour.
    double compare_region_models(int i);
    // Replaces the colour features by the two-channel representation that
    // separates the pixels of the first regions from those of the second
    // (region indices stored as doubles). False, features unchanged, when
    // nothing could be learned.
    bool convert_to_discriminative_colorspace(const VArray& first, const VArray& second);

    int inq_no_regions() const { return static_cast<int>(region_masks.size()); }
    bool inq_model_valid(int i) const;
    // A copy of the region's mask; empty, with a warning, out of range.
    VArray inq_region_mask(int i) const;
    // The region's feature vectors, one column per mask pixel.
    VArray inq_pixels_in_region(int i) const;
    const VImage& inq_original_image() const { return original_image; }
    const std::vector<VArray>& inq_region_probability_maps() const { return region_probability_maps; }
    const std::vector<VArray>& inq_log_likelihoods() const { return log_likelihoods; }
    const std::vector<VArray>& inq_classification_regions() const { return classification_regions; }
    const std::vector<VArray>& inq_distance_images() const { return distance_images; }
    // The image in the colour feature space; made on the first call that
    // needs it (a fit, a log-likelihood, this query), so that a model asked
    // only for costs while no region model is valid never converts.
    const VArray& inq_color_features() const { return features(); }
    double inq_transition_width() const { return transition_width; }

    VArray estimate_region_probability_map(const VArray& distance, bool above) const;
    VArray estimate_region_probability_map(const VArray& upper, const VArray& lower) const;
    // The band of a contour with half-width max(4 int(w), 20).
    VArray create_classification_region_map(const VArray& distance) const;
    void create_region_masks();
    // The features converted from the image now.
    void convert_image_colorspace(const VColorConvertType& conversion);

    // Smallest mask pixel count for which a region's model is fitted.
    int min_region_pixels = 80;

protected:
    // Two regions.
    VContourColorModelBase(const VImage& image, const VContour& contour, const double& transition_width,
                           VColorConvertType conversion);
    // Three regions.
    VContourColorModelBase(const VImage& image, const VContour& upper, const VContour& lower,
                           const double& transition_width, VColorConvertType conversion);
    // n contours top to bottom, n + 1 regions; one contour builds as the
    // one-contour constructor, none warns and makes no regions.
    VContourColorModelBase(const VImage& image, const VContourVec& contours, const double& transition_width,
                           VColorConvertType conversion);
    // One contour per image, the images side by side: two regions. Lists of
    // different lengths, images of different heights or no images warn and
    // make no regions.
    VContourColorModelBase(const std::vector<VImage>& images, const std::vector<VContour>& contours,
                           const double& transition_width, VColorConvertType conversion);
    VContourColorModelBase(const VContourColorModelBase& other) = default;
    VContourColorModelBase& operator=(const VContourColorModelBase& other) = default;

    void copy_base_members(const VContourColorModelBase& other);
    bool region_ok(int i, const char* who) const;
    // The thread policy's work of `regions` regions at `units_per_pixel`
    // units for each pixel of the image: a region's fit counts s_fit_units,
    // its log-likelihoods s_density_units.
    long long inq_region_work(int regions, int units_per_pixel) const;
    // The log-likelihoods of regions first .. first + n - 1 (in range),
    // with the fits of those whose model is not valid.
    long long inq_density_work(int first, int n) const;
    // The units a pixel of region i's log-likelihoods takes (s_density_units
    // unless the subclass knows its model to be slower).
    virtual int inq_density_units(int i) const;
    static constexpr int s_fit_units = 3;
    static constexpr int s_density_units = 2;
    // The band of a distance image with the given half-width.
    static VArray band_of(const VArray& distance, double half_width);

    std::vector<VArray> log_likelihoods;
    std::vector<VArray> classification_regions;
    std::vector<VArray> region_probability_maps;
    std::vector<VArray> region_masks;
    std::vector<VArray> distance_images;
    double transition_width = 0.0;
    std::vector<char> model_valid;
    VImage original_image;

    // The colour features, converted on first use.
    const VArray& features() const;

private:
    // Features that may still wait for their conversion; copies carry
    // either the made array or the conversion still to do. Any thread may
    // read them: the first reader converts under the lock, and readers on
    // other threads (the regions' fits of one team) wait for it.
    class PendingFeatures
    {
    public:
        PendingFeatures() = default;
        PendingFeatures(const PendingFeatures& other);
        PendingFeatures& operator=(const PendingFeatures& other);

        void set(VArray made);
        // Empty until the first get, which makes them with the conversion.
        void defer(VColorConvertType conversion);
        const VArray& get(const std::function<VArray(VColorConvertType)>& make) const;

    private:
        mutable std::mutex lock;
        mutable VArray features;
        VColorConvertType conversion = V_COLOR_CONVERT_NONE;
        mutable bool pending = false;
    };

    // The image's features in the given colour space.
    VArray converted_features(VColorConvertType conversion) const;

    PendingFeatures color_features;

    // Regions, maps, bands and features from the contours' distance images.
    void build(std::vector<VArray> distances, double single_band_half_width, VColorConvertType conversion);
    // The maps, masks and bands of the regions either side of one contour,
    // both regions sharing the band of the given half-width.
    void build_one_contour(double half_width);
    // Those of two or more contours.
    void build_contours();
    bool width_ok() const;
    double band_half_width() const;
};

}  // namespace HLXVisionLib
