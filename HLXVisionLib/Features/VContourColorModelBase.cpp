/*
 * Splits an image along n contours into n + 1 stacked regions and scores how well neighbouring
 * regions' colours separate. The constructors make one signed distance image per contour and
 * build() turns these into the per-region lists, which share one index: soft weight map, mask,
 * classification band, log-likelihoods and a model-valid flag. Colour features are converted on
 * first use, under a lock. Models are fitted per region, log-likelihoods are then filled inside
 * the bands, and inq_cost_function combines two regions into a cost image that is lowest where the
 * colours change most. update_contour rebuilds just the two regions touching the moved contour and
 * marks their models invalid.
 */
#include "HLXVisionLib/Features/VContourColorModelBase.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VColorRepresentation.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// The element count stands in for the layer count: with equal rows and columns, it differs when
// the number of layers does.
bool same_size(const VArray& a, const VArray& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
           a.inq_no_elements() == b.inq_no_elements();
}

// Element-wise OR of two 0/1 bands.
VArray band_union(const VArray& a, const VArray& b)
{
    // The sum of two 0/1 bands is 0, 1 or 2; the comparison brings it back to 0/1, so a cell lying
    // in both bands does not count twice.
    return (a + b) > 0.0;
}

// The soft map of a signed distance x (positive inside the region) for the
// transition width w.
inline double soft_map(double x, double w)
{
    // Written as a negated comparison so that a NaN distance also gives 0.
    if (!(x > 0.0))
        return 0.0;
    // For w = 0 every positive x ends here, which makes the map a hard step and keeps the division
    // below from meeting a zero width.
    if (x >= w)
        return 1.0;
    // Rises from about exp(-2) = 0.135 just inside the contour to 1 at x = w. With w = 4, x = 2
    // gives exp(-2 / 2) = 0.37. The jump from 0 to 0.135 at the contour is what lets the masks be
    // taken as map > 0.
    return std::exp((x - w) / (0.5 * w));
}

// An array of the shape whose values are all written before they are read.
VArray uninitialised(unsigned int rows, unsigned int cols, unsigned int layers = 1)
{
    VArray a;
    a.create(rows, cols, layers);
    return a;
}

}  // namespace

// Goes through the assignment so that the source is read under its lock; the new object has a
// mutex of its own, since a mutex cannot be copied.
VContourColorModelBase::PendingFeatures::PendingFeatures(const PendingFeatures& other)
{
    *this = other;
}

VContourColorModelBase::PendingFeatures& VContourColorModelBase::PendingFeatures::operator=(
    const PendingFeatures& other)
{
    if (this == &other)
        return *this;
    VArray copied;
    VColorConvertType conversion = V_COLOR_CONVERT_NONE;
    bool waiting = false;
    {
        // The source's lock is released before this object's lock is taken. Holding both at once
        // could deadlock when two threads assign two objects to each other.
        std::lock_guard<std::mutex> hold(other.lock);
        copied = other.features;
        conversion = other.conversion;
        waiting = other.pending;
    }
    std::lock_guard<std::mutex> hold(lock);
    features = std::move(copied);
    this->conversion = conversion;
    pending = waiting;
    return *this;
}

// Stores finished features and cancels a conversion that is still waiting, so a later get()
// returns this array and does not overwrite it.
void VContourColorModelBase::PendingFeatures::set(VArray made)
{
    std::lock_guard<std::mutex> hold(lock);
    features = std::move(made);
    pending = false;
}

// Drops the stored array and only notes the conversion; the work is done by the next get(), or not
// at all if nobody asks for the features.
void VContourColorModelBase::PendingFeatures::defer(VColorConvertType c)
{
    std::lock_guard<std::mutex> hold(lock);
    features = VArray();
    conversion = c;
    pending = true;
}

// Runs a waiting conversion while holding the lock, so threads arriving together wait for one
// result instead of each converting. The mutex is not recursive: make must not call get, set or
// defer on the same object. The returned reference is used after the lock is released, so set,
// defer and assignment must not run while a caller still reads it.
const VArray& VContourColorModelBase::PendingFeatures::get(
    const std::function<VArray(VColorConvertType)>& make) const
{
    std::lock_guard<std::mutex> hold(lock);
    if (pending) {
        features = make(conversion);
        // Cleared only after make has returned; if make throws, the conversion stays waiting and
        // the next call tries again.
        pending = false;
    }
    return features;
}

VContourColorModelBase::~VContourColorModelBase() = default;

// Rejects NaN, infinite and negative widths with a warning. Zero is accepted and gives hard region
// borders. The constructors return on false before build(), which leaves a model with no regions.
bool VContourColorModelBase::width_ok() const
{
    if (std::isfinite(transition_width) && transition_width >= 0.0)
        return true;
    VWarn("VContourColorModelBase::VContourColorModelBase -- the transition width is not usable\n");
    return false;
}

// The width is cut to a whole number before the multiplication and the result is at least 20: a
// width of 7.9 gives 4 * 7 = 28, a width of 3 gives 12 and so 20. The cap of 1.0e8 keeps the
// conversion to int in range.
double VContourColorModelBase::band_half_width() const
{
    return std::max(4.0 * static_cast<int>(std::min(transition_width, 1.0e8)), 20.0);
}

// One contour, two regions. The band reaches 10 widths to either side, so a width of 3 takes in
// distances between -30 and 30.
VContourColorModelBase::VContourColorModelBase(const VImage& image, const VContour& contour, const double& width,
                                               VColorConvertType conversion)
    : transition_width(width), original_image(image)
{
    if (image.inq_is_empty()) {
        VWarn("VContourColorModelBase::VContourColorModelBase -- the image is empty\n");
        return;
    }
    if (!width_ok())
        return;
    build({contour.inq_signed_vertical_distance_image(image.inq_no_cols(), image.inq_no_rows())},
          10.0 * width, conversion);
}

VContourColorModelBase::VContourColorModelBase(const VImage& image, const VContour& upper, const VContour& lower,
                                               const double& width, VColorConvertType conversion)
    : transition_width(width), original_image(image)
{
    if (image.inq_is_empty()) {
        VWarn("VContourColorModelBase::VContourColorModelBase -- the image is empty\n");
        return;
    }
    if (!width_ok())
        return;
    const unsigned int c = image.inq_no_cols(), r = image.inq_no_rows();
    // The half-width of 0.0 is not used: build() reads it only for a single distance image, and
    // with two contours the bands come from band_half_width().
    build({upper.inq_signed_vertical_distance_image(c, r), lower.inq_signed_vertical_distance_image(c, r)}, 0.0,
          conversion);
}

// The order of the contours matters. Region k takes the cells with a negative distance to contour
// k - 1 and a positive one to contour k, so where no cell meets both conditions the region is
// empty.
VContourColorModelBase::VContourColorModelBase(const VImage& image, const VContourVec& contours,
                                               const double& width, VColorConvertType conversion)
    : transition_width(width), original_image(image)
{
    if (image.inq_is_empty() || contours.inq_size() == 0) {
        VWarn("VContourColorModelBase::VContourColorModelBase -- the image is empty or there is no contour\n");
        return;
    }
    if (!width_ok())
        return;
    const unsigned int c = image.inq_no_cols(), r = image.inq_no_rows();
    std::vector<VArray> distances;
    for (unsigned int k = 0; k < contours.inq_size(); ++k)
        distances.push_back(contours[k].inq_signed_vertical_distance_image(c, r));
    // A single contour is the one-contour case, with its band.
    build(std::move(distances), 10.0 * width, conversion);
}

// Treats several images, each with its own contour, as one wide image with a single contour, so
// that all of them feed the same two regions. The widths may differ; heights and layer counts must
// agree.
VContourColorModelBase::VContourColorModelBase(const std::vector<VImage>& images,
                                               const std::vector<VContour>& contours, const double& width,
                                               VColorConvertType conversion)
    : transition_width(width)
{
    bool usable = !images.empty() && images.size() == contours.size();
    // The loop condition tests usable first, so contours and images are known to be equal in
    // number, and the check stops at the first image that does not fit.
    for (size_t i = 0; usable && i < images.size(); ++i)
        usable = !images[i].inq_is_empty() && images[i].inq_no_rows() == images[0].inq_no_rows() &&
                 images[i].inq_no_layers() == images[0].inq_no_layers();
    if (!usable) {
        VWarn("VContourColorModelBase::VContourColorModelBase -- one contour per image is needed, the images of "
              "one height and layer count\n");
        return;
    }
    if (!width_ok())
        return;
    // The images' distance images side by side, written into one array.
    const unsigned int rows = images[0].inq_no_rows();
    unsigned int total = 0;
    for (const VImage& im : images)
        total += im.inq_no_cols();
    std::vector<VArray> distance;
    distance.push_back(uninitialised(rows, total));
    unsigned int first = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        // Images are appended in the same order as their distances are written below, which keeps
        // each column of the joined image matched to its column of distances.
        original_image.concat_right(images[i]);
        const unsigned int cols = images[i].inq_no_cols();
        // Each contour fills its own block of columns, with total as the row step. For widths 100
        // and 60 the second block starts at column 100 of rows 160 long. The array starts
        // uninitialised, so a contour that fails ends the construction before build() could read
        // its block.
        if (!contours[i].write_signed_vertical_distances(cols, rows, distance[0].inq_data_ptr() + first, total)) {
            VWarn("VContourColorModelBase::VContourColorModelBase -- contour %u gives no distance image\n",
                  static_cast<unsigned int>(i));
            return;
        }
        first += cols;
    }
    build(std::move(distance), band_half_width(), conversion);
}

// Fills the per-region lists, and does so by appending, so it is meant to run once per object.
// Needs at least one distance image.
void VContourColorModelBase::build(std::vector<VArray> distances_in, double single_band_half_width,
                                   VColorConvertType conversion)
{
    // All sizes are checked before anything is stored; on a mismatch the model keeps no distance
    // images and no regions.
    for (const VArray& d : distances_in) {
        if (d.inq_no_rows() != original_image.inq_no_rows() || d.inq_no_cols() != original_image.inq_no_cols()) {
            VWarn("VContourColorModelBase::build -- a contour's distance image does not fit the image\n");
            return;
        }
    }
    distance_images = std::move(distances_in);
    const size_t n = distance_images.size();
    const unsigned int rows = original_image.inq_no_rows(), cols = original_image.inq_no_cols();
    if (n == 1)
        build_one_contour(single_band_half_width);
    else
        build_contours();
    // Each region starts with zero log-likelihoods and an invalid model, so every list has one
    // entry per region before the first fit.
    for (size_t i = 0; i < region_probability_maps.size(); ++i) {
        VArray zeros = uninitialised(rows, cols);
        std::fill(zeros.inq_data_ptr(), zeros.inq_data_ptr() + zeros.inq_no_elements(), 0.0);
        log_likelihoods.push_back(std::move(zeros));
        model_valid.push_back(0);
    }
    // No conversion happens during construction; the first features() call does it.
    color_features.defer(conversion);
    min_region_pixels = 80;
}

void VContourColorModelBase::build_one_contour(double half_width)
{
    // Both soft maps, their masks and the shared band in one pass over the
    // distance image, each value as the separate map functions give it.
    const VArray& distance = distance_images[0];
    const unsigned int rows = distance.inq_no_rows(), cols = distance.inq_no_cols();
    VArray above = uninitialised(rows, cols), below = uninitialised(rows, cols);
    VArray above_mask = uninitialised(rows, cols), below_mask = uninitialised(rows, cols);
    VArray band = uninitialised(rows, cols), band_copy = uninitialised(rows, cols);
    const double w = transition_width, m = half_width;
    const double* d = distance.inq_data_ptr();
    double* pa = above.inq_data_ptr();
    double* pb = below.inq_data_ptr();
    double* ma = above_mask.inq_data_ptr();
    double* mb = below_mask.inq_data_ptr();
    double* b = band.inq_data_ptr();
    double* bc = band_copy.inq_data_ptr();
    const size_t count = distance.inq_no_elements();
    for (size_t i = 0; i < count; ++i) {
        const double x = d[i];
        // The two regions are mirror images: the first takes positive distances, the second
        // negative ones. A cell at distance exactly 0 has weight 0 in both and is in neither mask,
        // yet it lies inside the band when m is above 0.
        pa[i] = soft_map(x, w);
        pb[i] = soft_map(-x, w);
        ma[i] = pa[i] > 0.0 ? 1.0 : 0.0;
        mb[i] = pb[i] > 0.0 ? 1.0 : 0.0;
        b[i] = (-m < x && x < m) ? 1.0 : 0.0;
        bc[i] = b[i];
    }
    region_probability_maps.push_back(std::move(above));
    region_probability_maps.push_back(std::move(below));
    region_masks.push_back(std::move(above_mask));
    region_masks.push_back(std::move(below_mask));
    // Each region gets its own copy of the band because the list is indexed by region and its
    // entries can be replaced one at a time.
    classification_regions.push_back(std::move(band));
    classification_regions.push_back(std::move(band_copy));
}

void VContourColorModelBase::build_contours()
{
    const std::vector<VArray>& distances = distance_images;
    const size_t n = distances.size();
    // The order of the appends fixes the numbering: region 0 on the positive side of the first
    // contour, region k between contours k - 1 and k, region n on the negative side of the last.
    region_probability_maps.push_back(estimate_region_probability_map(distances[0], true));
    for (size_t k = 1; k < n; ++k)
        region_probability_maps.push_back(estimate_region_probability_map(distances[k - 1], distances[k]));
    region_probability_maps.push_back(estimate_region_probability_map(distances[n - 1], false));
    std::vector<VArray> bands;
    for (const VArray& d : distances)
        bands.push_back(create_classification_region_map(d));
    // The outer regions are bounded by one contour and take its band; an inner region takes the
    // bands of both its contours. Two neighbours therefore always share the band of the contour
    // between them.
    classification_regions.push_back(bands[0]);
    for (size_t k = 1; k < n; ++k)
        classification_regions.push_back(band_union(bands[k - 1], bands[k]));
    classification_regions.push_back(bands[n - 1]);
    create_region_masks();
}

// Weight map of an outer region, bounded by one contour. The flag picks the side by flipping the
// sign, since soft_map gives weight to positive distances only.
VArray VContourColorModelBase::estimate_region_probability_map(const VArray& distance, bool above) const
{
    const double w = transition_width;
    VArray map(distance.inq_no_rows(), distance.inq_no_cols());
    const double* d = distance.inq_data_ptr();
    double* p = map.inq_data_ptr();
    for (unsigned int i = 0; i < map.inq_no_elements(); ++i)
        p[i] = soft_map(above ? d[i] : -d[i], w);
    return map;
}

VArray VContourColorModelBase::estimate_region_probability_map(const VArray& upper, const VArray& lower) const
{
    const double w = transition_width;
    VArray map(upper.inq_no_rows(), upper.inq_no_cols());
    if (!same_size(upper, lower)) {
        VWarn("VContourColorModelBase::estimate_region_probability_map -- the distance images differ in size\n");
        return map;
    }
    const double* du = upper.inq_data_ptr();
    const double* dl = lower.inq_data_ptr();
    double* p = map.inq_data_ptr();
    for (unsigned int i = 0; i < map.inq_no_elements(); ++i) {
        // A cell must lie strictly between the two contours; a NaN in either distance fails the
        // test and gives 0.
        if (!(du[i] < 0.0 && dl[i] > 0.0)) {
            p[i] = 0.0;
            continue;
        }
        // The nearer contour sets the weight. A thin region may never reach 1: with w = 4 and
        // contours 4 apart, the middle cell has distances -2 and 2 and gets exp(-1) = 0.37.
        p[i] = soft_map(std::min(-du[i], dl[i]), w);
    }
    return map;
}

// A 0/1 band of the distances strictly between -m and m; both ends and NaN are left out.
VArray VContourColorModelBase::band_of(const VArray& distance, double m)
{
    VArray band(distance.inq_no_rows(), distance.inq_no_cols());
    const double* d = distance.inq_data_ptr();
    double* b = band.inq_data_ptr();
    for (unsigned int i = 0; i < band.inq_no_elements(); ++i)
        b[i] = (-m < d[i] && d[i] < m) ? 1.0 : 0.0;
    return band;
}

VArray VContourColorModelBase::create_classification_region_map(const VArray& distance) const
{
    return band_of(distance, band_half_width());
}

void VContourColorModelBase::create_region_masks()
{
    // Starts after the masks already present, so existing ones are kept and only the missing ones
    // are added.
    for (size_t i = region_masks.size(); i < region_probability_maps.size(); ++i)
        region_masks.push_back(region_probability_maps[i] > 0.0);
}

// Converts at once and replaces both the stored features and any conversion still waiting.
void VContourColorModelBase::convert_image_colorspace(const VColorConvertType& conversion)
{
    color_features.set(converted_features(conversion));
}

const VArray& VContourColorModelBase::features() const
{
    return color_features.get([this](VColorConvertType conversion) { return converted_features(conversion); });
}

VArray VContourColorModelBase::converted_features(VColorConvertType conversion) const
{
    VArray out;
    const unsigned int rows = original_image.inq_no_rows(), cols = original_image.inq_no_cols();
    // Colour conversion needs exactly three layers; everything else goes into the features without
    // one.
    if (conversion == V_COLOR_CONVERT_NONE || original_image.inq_is_empty() || original_image.inq_no_layers() != 3 ||
        original_image.inq_no_dims() != 3) {
        out.from_vimage(original_image, 1.0);
        return out;
    }
    // The converter builds OpenCV's conversion tables once, under its lock,
    // on its first conversion; after that OpenCV may convert on any thread.
    static const bool tables_built = [] {
        // The tiny image serves only to trigger the conversion. A function-local static is
        // initialised once, and other threads reaching it meanwhile wait until it is done.
        VColourConvert().convert(VImage(1, 1, 3), V_COLOR_CONVERT_RGB2LAB);
        return true;
    }();
    (void)tables_built;
    // The byte planes interleaved, converted as bytes as the converter does,
    // and widened straight into the feature planes.
    const int r = static_cast<int>(rows), c = static_cast<int>(cols);
    // Widened before multiplying, so that the plane offsets are not computed in 32 bits.
    const size_t plane = static_cast<size_t>(rows) * cols;
    unsigned char* bytes = original_image.inq_data_ptr(0u);
    // These headers point into the image's own bytes without copying; the layers lie one after
    // another, each plane bytes long.
    const std::vector<cv::Mat> planes = {cv::Mat(r, c, CV_8U, bytes), cv::Mat(r, c, CV_8U, bytes + plane),
                                         cv::Mat(r, c, CV_8U, bytes + 2 * plane)};
    // Kept per thread up to a few megabytes: the same strips' sizes come
    // back on every fit.
    thread_local cv::Mat interleaved, converted;
    // Runs on every way out of the function. Above 2^20 pixels, about 3 MB per three-channel
    // buffer, both buffers are freed instead of staying with the thread.
    struct Release {
        ~Release()
        {
            if (interleaved.total() > (size_t(1) << 20)) {
                interleaved.release();
                converted.release();
            }
        }
    } release;
    (void)release;
    cv::merge(planes, interleaved);
    cv::cvtColor(interleaved, converted, inq_cv_format(conversion));
    // A conversion whose result is not three byte channels of the same size cannot be unpacked by
    // the loop below and goes through the general converter instead.
    if (converted.type() != CV_8UC3 || converted.rows != r || converted.cols != c) {
        out.from_vimage(VColourConvert().convert(original_image, conversion), 1.0);
        return out;
    }
    VArray features = uninitialised(rows, cols, 3);
    for (int k = 0; k < 3; ++k) {
        double* out = features.inq_data_ptr() + k * plane;
        for (int y = 0; y < r; ++y) {
            // Points at channel k of the row's first pixel; each step of 3 moves on one pixel. For
            // k = 1, x = 2 reads byte 7 of the row. Rows are fetched one by one through ptr, which
            // respects the matrix's row step.
            const unsigned char* in = converted.ptr<unsigned char>(y) + k;
            double* row = out + static_cast<size_t>(y) * cols;
            for (int x = 0; x < c; ++x)
                row[x] = in[3 * x];
        }
    }
    return features;
}

// Learns a two-plane colour representation that separates two groups of regions and makes it the
// feature set. The lists hold region numbers. On a false return the features stay as they were.
bool VContourColorModelBase::convert_to_discriminative_colorspace(const VArray& first, const VArray& second)
{
    if (original_image.inq_no_layers() != 3 || region_masks.empty()) {
        VWarn("VContourColorModelBase::convert_to_discriminative_colorspace -- a three-layer image with regions "
              "is needed\n");
        return false;
    }
    const unsigned int rows = original_image.inq_no_rows(), cols = original_image.inq_no_cols();
    // Every pixel starts with label 2. The first group's masks take off 2 and give 0, the second
    // group's take off 1 and give 1, and the rest stay at 2. This holds only if no pixel is
    // subtracted twice, so the lists must not repeat or share a region, nor name regions whose
    // masks overlap.
    VArray labels = VArray::ones_array(rows, cols) * 2.0;
    auto subtract = [&](const VArray& list, double weight) {
        for (unsigned int j = 0; j < list.inq_no_elements(); ++j) {
            const double r = list.inq_data_ptr()[j];
            // Also turns away NaN. A bad entry is skipped with a warning and the remaining ones
            // still count.
            if (!(r >= 0.0 && r < inq_no_regions())) {
                VWarn("VContourColorModelBase::convert_to_discriminative_colorspace -- region %g is out of range\n",
                      r);
                continue;
            }
            labels -= region_masks[static_cast<int>(r)] * weight;
        }
    };
    subtract(first, 2.0);
    subtract(second, 1.0);
    VColorRepresentation representation;
    if (!representation.learn_segmentation_maximising_representation(original_image, labels))
        return false;
    const VArray reduced = representation.convert_rgb_to_representation(original_image);
    const size_t plane = static_cast<size_t>(rows) * cols;
    if (reduced.inq_no_rows() != 2 || reduced.inq_no_cols() != plane)
        return false;
    // Two rows, one column per pixel in row-major order, to layer planes.
    VArray features(rows, cols, 2);
    // Pixel (r, c) is column r * cols + c of the reduced array: with 100 columns, pixel (2, 5)
    // comes from column 205.
    for (unsigned int ch = 0; ch < 2; ++ch)
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c)
                *features.inq_data_ptr(r, c, ch) = *reduced.inq_data_ptr(ch, r * cols + c);
    color_features.set(std::move(features));
    return true;
}

bool VContourColorModelBase::region_ok(int i, const char* who) const
{
    if (i >= 0 && i < inq_no_regions())
        return true;
    VWarn("VContourColorModelBase::%s -- region %d is out of range\n", who, i);
    return false;
}

// The quiet counterpart of region_ok: an index out of range is simply not valid and gives no
// warning.
bool VContourColorModelBase::inq_model_valid(int i) const
{
    return i >= 0 && i < inq_no_regions() && model_valid[i] != 0;
}

// The work of `regions` regions at `units_per_pixel` thread-policy units per
// pixel of the image. Measured on one core for three feature planes: a
// weighted Gaussian fit (gathering the region, its moments) about 2.5 ns a
// pixel, its log densities over a band about 1.1 ns.
long long VContourColorModelBase::inq_region_work(int regions, int units_per_pixel) const
{
    // The cast comes first so that the whole product is formed in 64 bits; negative counts are
    // taken as 0.
    return static_cast<long long>(std::max(regions, 0)) * original_image.inq_no_rows() *
           original_image.inq_no_cols() * std::max(units_per_pixel, 0);
}

int VContourColorModelBase::inq_density_units(int /*i*/) const
{
    return s_density_units;
}

// The log-likelihoods of regions first .. first + n - 1, with the fits of
// those whose model is not valid yet.
long long VContourColorModelBase::inq_density_work(int first, int n) const
{
    long long work = 0;
    for (int i = first; i < first + n; ++i)
        work += inq_region_work(1, inq_density_units(i)) + (model_valid[i] == 0 ? inq_region_work(1, s_fit_units) : 0);
    return work;
}

// Regions are fitted in parallel, so the work for region i must write nothing that another region
// reads or writes. A first features() call made inside the loop is serialised by the lock in
// PendingFeatures. A team of 1 runs the loop serially.
void VContourColorModelBase::estimate_color_models()
{
    const int n = inq_no_regions();
    const int team = VParallelTeam(inq_region_work(n, s_fit_units));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i)
        estimate_color_model(i);
}

// Each region's densities are evaluated only over its own classification band, the area where the
// contour search needs them.
void VContourColorModelBase::calculate_log_likelihoods_for_contour_tracing()
{
    const int n = inq_no_regions();
    const int team = VParallelTeam(inq_density_work(0, n));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i)
        calculate_log_likelihood(i, classification_regions[i], &log_likelihoods[i]);
}

// The same for regions first and first + 1 only, the two on either side of contour first; enough
// after that one contour has moved.
void VContourColorModelBase::calculate_log_likelihoods_for_contour_tracing(int first)
{
    if (!region_ok(first, "calculate_log_likelihoods_for_contour_tracing") ||
        !region_ok(first + 1, "calculate_log_likelihoods_for_contour_tracing"))
        return;
    const int team = VParallelTeam(inq_density_work(first, 2));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = first; i < first + 2; ++i)
        calculate_log_likelihood(i, classification_regions[i], &log_likelihoods[i]);
}

// Turns a gradient into a cost by subtracting it from its maximum, so the strongest step inside
// the band costs 0 and cells outside the band normally get the highest cost. Steps of 0, 30 and 50
// become costs of 50, 20 and 0. The arrays la and lb are read only when weighted is set.
VArray VContourColorModelBase::cost_from_gradient(const VArray& gradient, const VArray& band, const VArray& la,
                                                  const VArray& lb, bool weighted)
{
    if (!same_size(gradient, band) || (weighted && (!same_size(gradient, la) || !same_size(gradient, lb)))) {
        VWarn("VContourColorModelBase::cost_from_gradient -- the arrays differ in size\n");
        return VArray();
    }
    VArray k;
    k.create(gradient);
    if (k.inq_is_empty())
        return k;
    const size_t n = k.inq_no_elements();
    const double* g = gradient.inq_data_ptr();
    const double* b = band.inq_data_ptr();
    double* pk = k.inq_data_ptr();
    if (weighted) {
        const double* pa = la.inq_data_ptr();
        const double* pb = lb.inq_data_ptr();
        for (size_t i = 0; i < n; ++i) {
            const double e = std::fabs(g[i] * b[i]) * 100000.0;
            // A zero step stays zero whatever finite weight it gets; the
            // exponentials are needed only where they could be infinite.
            if (e == 0.0 && pa[i] < 700.0 && pb[i] < 700.0)
                pk[i] = e;
            else
                pk[i] = e * (std::exp(pa[i]) + std::exp(pb[i]));
        }
    } else {
        for (size_t i = 0; i < n; ++i)
            pk[i] = std::fabs(g[i] * b[i]) * 10.0;
    }
    // The maximum must be taken before the loop starts to overwrite the values.
    const double top = k.inq_max_val();
    for (size_t i = 0; i < n; ++i)
        pk[i] = pk[i] * -1.0 + top;
    return k;
}

// Cost image for the contour between regions a and b. A region out of range or arrays of different
// sizes give an empty array, while a region without a valid model gives an array of image size, so
// callers must check the models rather than the shape.
VArray VContourColorModelBase::inq_cost_function(const unsigned& a, const unsigned& b, bool weighted) const
{
    // The limit of 2^30 keeps the conversion to int in range for very large unsigned values; they
    // then fail the region check.
    if (!region_ok(static_cast<int>(std::min<unsigned>(a, 1u << 30)), "inq_cost_function") ||
        !region_ok(static_cast<int>(std::min<unsigned>(b, 1u << 30)), "inq_cost_function"))
        return VArray();
    const unsigned int rows = original_image.inq_no_rows(), cols = original_image.inq_no_cols();
    if (!model_valid[a] || !model_valid[b])
        return VArray(rows, cols);
    // The shared band and the banded log-likelihood ratio in one pass.
    const VArray& ca = classification_regions[a];
    const VArray& cb = classification_regions[b];
    const VArray& la = log_likelihoods[a];
    const VArray& lb = log_likelihoods[b];
    if (!same_size(ca, cb) || !same_size(ca, la) || !same_size(ca, lb)) {
        VWarn("VContourColorModelBase::inq_cost_function -- the regions' arrays differ in size\n");
        return VArray();
    }
    VArray band = uninitialised(ca.inq_no_rows(), ca.inq_no_cols(), ca.inq_no_layers());
    VArray ratio = uninitialised(ca.inq_no_rows(), ca.inq_no_cols(), ca.inq_no_layers());
    const size_t n = band.inq_no_elements();
    double* pband = band.inq_data_ptr();
    double* pratio = ratio.inq_data_ptr();
    for (size_t i = 0; i < n; ++i) {
        // The product of two 0/1 bands is their intersection. For neighbouring regions it contains
        // the band of the contour they share.
        pband[i] = ca.inq_data_ptr()[i] * cb.inq_data_ptr()[i];
        // Positive where the colour fits region a better, negative where it fits b better. The
        // gradient of this ratio is large where the colours change from one to the other, and that
        // is where the contour should lie.
        pratio[i] = (la.inq_data_ptr()[i] - lb.inq_data_ptr()[i]) * pband[i];
    }
    const VArray gradient = VPreProcGradient::inq_gradient_mag_or(ratio, nullptr, false);
    VArray cost = cost_from_gradient(gradient, band, la, lb, weighted);
    return cost;
}

// Contour k bounds regions k and k + 1 only, so just these two are rebuilt. Their maps come from
// the distances alone, which undoes an earlier link_regions on either of them; it has to be called
// again.
void VContourColorModelBase::update_contour(int k, const VContour& contour)
{
    const int n = static_cast<int>(distance_images.size());
    if (k < 0 || k >= n) {
        VWarn("VContourColorModelBase::update_contour -- contour %d is out of range\n", k);
        return;
    }
    const unsigned int rows = original_image.inq_no_rows(), cols = original_image.inq_no_cols();
    std::vector<VArray>& D = distance_images;
    D[k] = contour.inq_signed_vertical_distance_image(cols, rows);
    auto band = [&](int j) { return create_classification_region_map(D[j]); };
    if (k == 0) {
        region_probability_maps[0] = estimate_region_probability_map(D[0], true);
        classification_regions[0] = band(0);
    } else {
        region_probability_maps[k] = estimate_region_probability_map(D[k - 1], D[k]);
        classification_regions[k] = band_union(band(k - 1), band(k));
    }
    if (k < n - 1) {
        region_probability_maps[k + 1] = estimate_region_probability_map(D[k], D[k + 1]);
        classification_regions[k + 1] = band_union(band(k), band(k + 1));
    } else {
        region_probability_maps[k + 1] = estimate_region_probability_map(D[k], false);
        classification_regions[k + 1] = band(k);
    }
    region_masks[k] = region_probability_maps[k] > 0.0;
    region_masks[k + 1] = region_probability_maps[k + 1] > 0.0;
    // The pixels behind both models have changed. Until they are fitted again, inq_cost_function
    // gives no real cost for a pair that includes either region.
    model_valid[k] = 0;
    model_valid[k + 1] = 0;
}

// Makes two regions share one weight map so that both models learn from the same pixels. The sum
// is clipped, as weights of 0.8 and 0.6 must give 1 and not 1.4. The valid flags are not changed,
// so link before fitting.
void VContourColorModelBase::link_regions(int a, int b)
{
    if (!region_ok(a, "link_regions") || !region_ok(b, "link_regions"))
        return;
    const VArray s = (region_probability_maps[a] + region_probability_maps[b]).inq_clip_above(1.0);
    region_probability_maps[a] = s;
    region_probability_maps[b] = s;
    region_masks[a] = s > 0.0;
    region_masks[b] = s > 0.0;
}

// Weighted mean, over region i, of its own log-likelihood minus that of the better neighbour;
// above 0 means its own model explains the region better. A result of 0 also stands for a bad
// index, an empty region, a missing model or a value that is not finite.
double VContourColorModelBase::compare_region_models(int i)
{
    if (!region_ok(i, "compare_region_models"))
        return 0.0;
    const VArray& map = region_probability_maps[i];
    const double total = map.inq_sum_all();
    if (!(total > 0.0))
        return 0.0;
    const VArray& mask = region_masks[i];
    const unsigned int rows = mask.inq_no_rows(), cols = mask.inq_no_cols();
    auto under = [&](int j, VArray* out) {
        *out = VArray(rows, cols);
        // Evaluates region j's model on region i's pixels. Validity is asked afterwards because
        // the call may fit a model that was not valid yet.
        calculate_log_likelihood(j, mask, out);
        return inq_model_valid(j);
    };
    VArray best, other, own;
    bool have_best = false;
    if (i > 0)
        have_best = under(i - 1, &best);
    if (i + 1 < inq_no_regions() && under(i + 1, &other)) {
        if (have_best) {
            double* p = best.inq_data_ptr();
            const double* q = other.inq_data_ptr();
            // The better neighbour is chosen pixel by pixel, so region i competes with both at
            // once. The first and the last region have one neighbour only.
            for (unsigned int e = 0; e < best.inq_no_elements(); ++e)
                p[e] = std::max(p[e], q[e]);
        } else {
            best = other;
            have_best = true;
        }
    }
    if (!have_best || !under(i, &own)) {
        VWarn("VContourColorModelBase::compare_region_models -- region %d or its neighbours have no colour model\n",
              i);
        return 0.0;
    }
    // With weights 1 and 0.5 and differences 2 and -1 the value is (2 - 0.5) / 1.5 = 1.
    const double value = (own - best).inq_pointwise_multiply(map).inq_sum_all() / total;
    return std::isfinite(value) ? value : 0.0;
}

VArray VContourColorModelBase::inq_region_mask(int i) const
{
    if (!region_ok(i, "inq_region_mask"))
        return VArray();
    return region_masks[i];
}

VArray VContourColorModelBase::inq_pixels_in_region(int i) const
{
    if (!region_ok(i, "inq_pixels_in_region"))
        return VArray();
    // May run the waiting colour conversion, as this goes through features().
    return features().inq_stacks(region_masks[i]);
}

// Copies the members one by one, so a new member of the base must be added here as well.
void VContourColorModelBase::copy_base_members(const VContourColorModelBase& other)
{
    log_likelihoods = other.log_likelihoods;
    classification_regions = other.classification_regions;
    region_probability_maps = other.region_probability_maps;
    region_masks = other.region_masks;
    distance_images = other.distance_images;
    transition_width = other.transition_width;
    model_valid = other.model_valid;
    original_image = other.original_image;
    // Uses the locking assignment of PendingFeatures. A conversion still waiting is copied as
    // waiting, and each object then does its own on first use.
    color_features = other.color_features;
    min_region_pixels = other.min_region_pixels;
}

}  // namespace HLXVisionLib
