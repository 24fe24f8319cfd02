/*
 * Finds the connected regions of non-zero pixels in an image and selects, filters or grows them.
 * Labelling goes through label, which has OpenCV number the components and fills count, sizes and
 * bounds; store_pixel_indices then turns the label image into blobs using that count and those
 * sizes. The region queries by size read the same members, so they need labels from this object's
 * latest labelling. Several of the static filters work on runs of pixels through VRunComponents
 * instead and paint the chosen components into a new image. Label 0 stands for the zero pixels in
 * both routes, and components are numbered from 1.
 */
#include "HLXVisionLib/Processing/VConnectedComponent.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VRunComponents.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

namespace {

const char* const kLayerWarning =
    "VConnectedComponents::compute_ccs_no_bounds -- the array should have no more than one layer.\n";

// Layers are not compared; a caller that depends on them has to test them itself.
bool same_shape(const VImage& a, const VImage& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols();
}

// An image without layers passes too. The name in who goes into the warning, so that it points to
// the public method called.
bool one_layer(const VImage& image, const char* who)
{
    if (image.inq_no_layers() > 1) {
        VWarn("VConnectedComponents::%s -- the array should have no more than one layer.\n", who);
        return false;
    }
    return true;
}

// A component's least and greatest row and column.
struct Box {
    int r0, r1, c0, c1;
};

// What one stripe of rows holds of each label: its pixel count and box.
struct Tally {
    std::vector<int32_t> size;
    std::vector<Box> box;
};

// Rows r0 .. r1 - 1 run by run: a run of equal labels counts at once.
template <bool with_boxes>
void tally_rows(const int32_t* lab, int cols, int r0, int r1, int n, int rows, Tally* t)
{
    t->size.assign(static_cast<size_t>(n), 0);
    // The box starts inside out, so the first run of a label sets all four bounds through min and
    // max. A label without pixels keeps r1 = -1 below r0, which is how label recognises it.
    if (with_boxes)
        t->box.assign(static_cast<size_t>(n), Box{rows, -1, cols, -1});
    int32_t* size = t->size.data();
    // Without boxes the vector is empty and this pointer is not dereferenced.
    Box* box = t->box.data();
    for (int r = r0; r < r1; ++r) {
        const int32_t* row = lab + static_cast<size_t>(r) * cols;
        for (int c = 0; c < cols;) {
            const int32_t l = row[c];
            int e = c + 1;
            while (e < cols && row[e] == l)
                ++e;
            // In a row 0 0 3 3 3 the run from c = 2 ends at e = 5: label 3 gains 3 pixels and its
            // columns become 2 to 4. The labels index the tables directly and have to lie in 0 to
            // n - 1.
            size[l] += e - c;
            if (with_boxes) {
                Box& b = box[l];
                b.r0 = std::min(b.r0, r);
                b.r1 = std::max(b.r1, r);
                b.c0 = std::min(b.c0, c);
                b.c1 = std::max(b.c1, e - 1);
            }
            c = e;
        }
    }
}

// The labels of the non-zero pixels of an 8-bit plane (rows x cols, row
// major) written to lab: label k (1 .. count) the k-th component met in
// raster order, 0 the zero pixels. OpenCV labels the plane on its threads
// with its pixel-scan algorithm (SAUF, for both connectivities), which
// numbers components by their first pixel in raster order, stripes of rows
// in order; its block-based default for eight neighbours does not. sizes gets
// count + 1 entries (entry 0 the zero pixels; none asked, nothing is
// counted and no boxes are filled), boxes (when given) the bounds, r1 < r0
// for no pixels.
int32_t raster_labels(const cv::Mat& plane, bool four_connected, int32_t* lab, std::vector<int32_t>* sizes,
                      std::vector<Box>* boxes)
{
    const int rows = plane.rows, cols = plane.cols;
    // The matrix is only a header over the caller's memory, so OpenCV writes the labels straight
    // into lab.
    cv::Mat labels(rows, cols, CV_32S, lab);
    const int n = cv::connectedComponents(plane, labels, four_connected ? 4 : 8, CV_32S, cv::CCL_SAUF);
    // If OpenCV allocated a buffer of its own instead, the labels are copied back, since the
    // caller reads lab.
    if (labels.data != reinterpret_cast<uchar*>(lab))
        labels.copyTo(cv::Mat(rows, cols, CV_32S, lab));
    // OpenCV counts the label of the zero pixels too, even when there are none: two components
    // give n = 3 and a count of 2.
    const int32_t count = static_cast<int32_t>(n - 1);
    if (!sizes)
        return count;

    // One tally per stripe of rows, as many stripes as threads while their
    // tables stay small beside the picture.
    int stripes = std::min(VParallelTeam(static_cast<long long>(rows) * cols), rows);
    // Each stripe has a table of n entries, so many small components make the tables costly to
    // fill and merge. A million labels on 8 stripes would exceed the 4194304 entries allowed and
    // are counted in one stripe.
    if (static_cast<int64_t>(n) * stripes > (int64_t(1) << 22))
        stripes = 1;
    // At least one tally is made, because tallies[0] is read below whatever the number of stripes.
    std::vector<Tally> tallies(static_cast<size_t>(std::max(stripes, 1)));
    // The first row of stripe s (s = stripes: one past the last row).
    auto first_row = [rows, stripes](int s) { return static_cast<int>(static_cast<int64_t>(rows) * s / stripes); };
#pragma omp parallel for schedule(static, 1) num_threads(stripes) if (stripes > 1)
    for (int s = 0; s < stripes; ++s) {
        // A stripe ends where the next begins, so no row is missed or counted twice. Ten rows in
        // four stripes start at rows 0, 2, 5 and 7. Each stripe writes only its own tally, so the
        // threads need no lock.
        const int r0 = first_row(s), r1 = first_row(s + 1);
        if (boxes)
            tally_rows<true>(lab, cols, r0, r1, n, rows, &tallies[static_cast<size_t>(s)]);
        else
            tally_rows<false>(lab, cols, r0, r1, n, rows, &tallies[static_cast<size_t>(s)]);
    }
    // The first stripe's tables serve as the totals, and the others are added to them. A label
    // absent from a stripe has an inside-out box there, which leaves the min and max of the merge
    // unchanged.
    Tally all = std::move(tallies[0]);
    for (size_t s = 1; s < tallies.size(); ++s) {
        const Tally& t = tallies[s];
        for (int l = 0; l < n; ++l) {
            all.size[static_cast<size_t>(l)] += t.size[static_cast<size_t>(l)];
            if (boxes) {
                Box& b = all.box[static_cast<size_t>(l)];
                const Box& o = t.box[static_cast<size_t>(l)];
                b = Box{std::min(b.r0, o.r0), std::max(b.r1, o.r1), std::min(b.c0, o.c0), std::max(b.c1, o.c1)};
            }
        }
    }

    sizes->swap(all.size);
    if (boxes)
        boxes->swap(all.box);
    return count;
}

// 1 where take(i) holds, else 0, over n pixels.
template <typename Take>
cv::Mat plane_of(unsigned int rows, unsigned int cols, Take take)
{
    cv::Mat plane(static_cast<int>(rows), static_cast<int>(cols), CV_8U);
    // A newly allocated matrix is continuous, so one pointer reaches the whole plane by flat
    // index.
    uchar* p = plane.ptr<uchar>(0);
    const int64_t n = static_cast<int64_t>(rows) * cols;
    const int team = VParallelTeam(n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    // take is called from several threads at once, so it may only read shared data.
    for (int64_t i = 0; i < n; ++i)
        p[i] = take(static_cast<size_t>(i)) ? 1 : 0;
    return plane;
}

// OpenCV labels the non-zero pixels of an 8-bit plane: bytes are taken as
// they are, other types through a plane of their non-zero elements.
cv::Mat plane_for(const unsigned char* data, unsigned int rows, unsigned int cols)
{
    // No pixels are copied: the matrix refers to the caller's bytes, which have to outlive it and
    // must not be written through it.
    return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), CV_8U, const_cast<unsigned char*>(data));
}

// Overload resolution prefers the plain function above for bytes, so this one serves the wider
// types. The comparison comes before the narrowing: a value of 256 counts as non-zero, where a
// cast to a byte would turn it into 0.
template <typename T>
cv::Mat plane_for(const T* data, unsigned int rows, unsigned int cols)
{
    return plane_of(rows, cols, [data](size_t i) { return data[i] != 0; });
}

// The callers write only the pixels they select and count on the rest being zero.
VImage zeros_like(const VImage& image)
{
    return VImage(image.inq_no_rows(), image.inq_no_cols());
}

}  // namespace

// The common labelling step behind the public methods. labels may be null when only the counts are
// wanted. Bounds can be had only together with sizes, since raster_labels returns before filling
// any boxes when no sizes are asked.
template <typename T>
void VConnectedComponent::label(const T* data, unsigned int rows, unsigned int cols, unsigned int layers,
                                bool four_connected, bool with_bounds, VArrayInt* labels, bool with_sizes)
{
    VArrayInt scratch;
    VArrayInt& out = labels ? *labels : scratch;
    // The labeller writes every label; an image it refuses gets zeros.
    if (rows > 0 && cols > 0 && layers > 1)
        out.zeros(rows, cols, 1);
    else if (rows > 0 && cols > 0)
        out.create(rows, cols, 1);
    else
        out.clear();
    // The results are reset before the early returns, so an image that is refused or empty does
    // not leave those of an earlier call standing.
    count = 0;
    sizes.assign(1, 0);
    bounds.clear();
    if (with_bounds)
        bounds.emplace_back();
    if (layers > 1) {
        VWarn(kLayerWarning);
        // All pixels of one layer's area count as zero pixels: a 4 x 5 image of three layers gives
        // a size of 20 for label 0 and a count of 0.
        sizes[0] = static_cast<int32_t>(static_cast<size_t>(rows) * cols);
        return;
    }
    if (out.inq_is_empty())
        return;
    std::vector<Box> boxes;
    const cv::Mat plane = plane_for(data, rows, cols);
    count = raster_labels(plane, four_connected, out.inq_data_ptr(), with_sizes ? &sizes : nullptr,
                          with_bounds ? &boxes : nullptr);
    if (with_bounds) {
        bounds.assign(boxes.size(), VRect());
        for (size_t k = 0; k < boxes.size(); ++k) {
            const Box& b = boxes[k];
            // This happens for label 0 when the image has no zero pixels; its rectangle stays as
            // constructed.
            if (b.r1 < b.r0)
                continue;
            // The point takes x, the column, before y, the row. The box includes both ends, hence
            // the + 1: columns 2 to 4 make a width of 3.
            bounds[k].set_by_top_left(VPoint2D(b.c0, b.r0), b.c1 - b.c0 + 1, b.r1 - b.r0 + 1, 0.0);
        }
    }
}

VArrayInt VConnectedComponent::inq_connected_component_image(const VArrayInt& image, bool four_connected,
                                                            bool with_bounds, bool store_pixels)
{
    VArrayInt labels;
    label(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(), four_connected,
          with_bounds, &labels);
    // Without store_pixels the member blobs keeps what an earlier call stored.
    if (store_pixels)
        store_pixel_indices(labels);
    return labels;
}

VArrayInt VConnectedComponent::inq_connected_component_image(const VImage& image, bool four_connected,
                                                            bool with_bounds, bool store_pixels)
{
    VArrayInt labels;
    if (with_bounds)
        compute_ccs_with_bounds(image, four_connected, &labels);
    else
        compute_ccs_no_bounds(image, four_connected, &labels);
    if (store_pixels)
        store_pixel_indices(labels);
    return labels;
}

// The label image is dropped; the result is a copy of the member blobs, whose entry 0 holds the
// zero pixels and entry k component k.
VBlobVec VConnectedComponent::inq_components(const VArrayInt& image, bool four_connected)
{
    inq_connected_component_image(image, four_connected, false, true);
    return blobs;
}

VBlobVec VConnectedComponent::inq_components(const VImage& image, bool four_connected)
{
    inq_connected_component_image(image, four_connected, false, true);
    return blobs;
}

void VConnectedComponent::compute_ccs_no_bounds(const VImage& image, bool four_connected, VArrayInt* labels)
{
    label(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(), four_connected,
          false, labels);
}

void VConnectedComponent::compute_ccs_with_bounds(const VImage& image, bool four_connected, VArrayInt* labels)
{
    label(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(), four_connected,
          true, labels);
}

// Sorts each pixel's flat index into the blob of its label. It relies on count and sizes from the
// labelling that produced labels. The raster scan leaves every blob's indices ascending; in an
// image 5 wide, row 2, column 3 is index 13.
void VConnectedComponent::store_pixel_indices(const VArrayInt& labels)
{
    const int width = static_cast<int>(labels.inq_no_cols());
    blobs = VBlobVec(count + 1, width);
    // Reserving the known sizes spares reallocations while the indices are appended. The second
    // test covers a sizes vector shorter than count + 1.
    for (int32_t k = 0; k <= count && static_cast<size_t>(k) < sizes.size(); ++k)
        blobs.blobs[static_cast<size_t>(k)].indices.reserve(static_cast<size_t>(std::max(sizes[k], 0)));
    const size_t n = static_cast<size_t>(labels.inq_no_rows()) * labels.inq_no_cols();
    const int32_t* lab = labels.inq_data_ptr();
    for (size_t i = 0; i < n; ++i) {
        const int32_t l = lab[i];
        if (l >= 0 && l <= count)
            blobs.blobs[static_cast<size_t>(l)].indices.push_back(static_cast<int>(i));
    }
}

// Works on a temporary object and skips the size count, which neither result needs. n may be null;
// for an image refused or empty it receives 0.
template <typename T>
VArrayInt VConnectedComponent::labels_and_count(const T* data, unsigned int rows, unsigned int cols,
                                                unsigned int layers, bool four_connected, int* n)
{
    VConnectedComponent cc;
    VArrayInt labels;
    cc.label(data, rows, cols, layers, four_connected, false, &labels, false);
    if (n)
        *n = cc.count;
    return labels;
}

VArrayInt VConnectedComponent::compute_image(const VArrayInt& image, bool four_connected, int* n)
{
    return labels_and_count(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(),
                            four_connected, n);
}

VArrayInt VConnectedComponent::compute_image(const VImage& image, bool four_connected, int* n)
{
    return labels_and_count(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(),
                            four_connected, n);
}

VBlobVec VConnectedComponent::compute(const VArrayInt& image, bool four_connected)
{
    VConnectedComponent cc;
    return cc.inq_components(image, four_connected);
}

VBlobVec VConnectedComponent::compute(const VImage& image, bool four_connected)
{
    VConnectedComponent cc;
    return cc.inq_components(image, four_connected);
}

// Marks with 255 the pixels whose label has fewer than n pixels in this object's sizes. The limit
// itself is not included: for n = 10 a region of 9 is marked and one of 10 is not. The zero pixels
// count as region 0 and are marked too when there are fewer than n of them. Labels without a size
// stay 0.
VImage VConnectedComponent::inq_regions_smaller_than(const VArrayInt& labels, int n) const
{
    VImage out(labels.inq_no_rows(), labels.inq_no_cols());
    const size_t m = static_cast<size_t>(labels.inq_no_rows()) * labels.inq_no_cols();
    for (size_t i = 0; i < m; ++i) {
        const int32_t l = labels.inq_data_ptr()[i];
        if (l >= 0 && static_cast<size_t>(l) < sizes.size() && sizes[static_cast<size_t>(l)] < n)
            out.inq_data_ptr()[i] = 255;
    }
    return out;
}

// The counterpart for more than n pixels, so a region of exactly n appears in neither result.
// Region 0, the zero pixels, takes part here as well.
VImage VConnectedComponent::inq_regions_larger_than(const VArrayInt& labels, int n) const
{
    VImage out(labels.inq_no_rows(), labels.inq_no_cols());
    const size_t m = static_cast<size_t>(labels.inq_no_rows()) * labels.inq_no_cols();
    for (size_t i = 0; i < m; ++i) {
        const int32_t l = labels.inq_data_ptr()[i];
        if (l >= 0 && static_cast<size_t>(l) < sizes.size() && sizes[static_cast<size_t>(l)] > n)
            out.inq_data_ptr()[i] = 255;
    }
    return out;
}

// index is a flat raster position; outside the image the result is all zero. If it falls on a zero
// pixel, the target is label 0 and the result marks all the zero pixels, connected or not.
VImage VConnectedComponent::retain_only_component_containing(const VImage& image, int index)
{
    VImage out = zeros_like(image);
    VConnectedComponent cc;
    const VArrayInt labels = cc.inq_connected_component_image(image, true, false, false);
    const size_t n = labels.inq_no_elements();
    if (index < 0 || static_cast<size_t>(index) >= n)
        return out;
    const int32_t target = labels.inq_data_ptr()[index];
    for (size_t i = 0; i < n; ++i)
        if (labels.inq_data_ptr()[i] == target)
            out.inq_data_ptr()[i] = 1;
    return out;
}

VImage VConnectedComponent::expand_components_old(const VImage& image, const VImage& mask)
{
    VImage out(image);
    if (!one_layer(image, "expand_components_old"))
        return out;
    if (!same_shape(image, mask)) {
        VWarn("VConnectedComponents::expand_components_old -- the mask differs in size from the image\n");
        return out;
    }
    const size_t n = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    // Image and mask are merged before labelling, so that a region can reach from image pixels
    // through mask pixels.
    VImage either = zeros_like(image);
    for (size_t i = 0; i < n; ++i)
        either.inq_data_ptr()[i] = (image.inq_data_ptr()[i] != 0 || mask.inq_data_ptr()[i] != 0) ? 255 : 0;
    VConnectedComponent cc;
    const VBlobVec regions = cc.inq_components(either, true);
    // Entry 0, the pixels zero in both inputs, is visited too but holds no image pixel and is
    // therefore not painted.
    for (const VBlob& b : regions.blobs)
        for (int p : b.indices)
            if (image.inq_data_ptr()[p] != 0) {
                b.set_pixels(1, &out);
                // One image pixel settles the whole region, so the rest need no look.
                break;
            }
    return out;
}

VImage VConnectedComponent::keep_overlapping_components(const VImage& image, const VImage& mask)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, "keep_overlapping_components"))
        return out;
    if (!same_shape(image, mask)) {
        VWarn("VConnectedComponents::keep_overlapping_components -- the mask differs in size from the image\n");
        return out;
    }
    VRunComponents parts;
    parts.build(image.inq_data_ptr(), static_cast<int>(image.inq_no_rows()), static_cast<int>(image.inq_no_cols()),
                VRunComponents::NonZero, false);
    // meeting flags the components that share a pixel with the mask, and paint writes those whole
    // as 1, including their parts outside the mask.
    parts.paint(parts.meeting(mask.inq_data_ptr()), 1, out.inq_data_ptr());
    return out;
}

VImage VConnectedComponent::keep_overlapping_components(const VImage& image, const std::vector<VRect>& rects)
{
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    VImage mask = zeros_like(image);
    for (const VRect& r : rects) {
        // Rounding outwards takes in pixels that a rectangle covers only partly: x from 1.2 to 3.5
        // gives 1 and 4, which are columns 1, 2 and 3, as the upper end is excluded below.
        const double x0 = std::floor(r.inq_min_x()), x1 = std::ceil(r.inq_max_x());
        const double y0 = std::floor(r.inq_min_y()), y1 = std::ceil(r.inq_max_y());
        // Converting a NaN or an infinity to int is undefined, so such a rectangle is passed over.
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
            continue;
        const int c0 = static_cast<int>(std::max(0.0, x0)), c1 = static_cast<int>(std::min<double>(cols, x1));
        const int r0 = static_cast<int>(std::max(0.0, y0)), r1 = static_cast<int>(std::min<double>(rows, y1));
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x)
                mask.inq_data_ptr()[static_cast<size_t>(y) * cols + x] = 255;
    }
    return keep_overlapping_components(image, mask);
}

VImage VConnectedComponent::inq_largest_pos_region(const VImage& image)
{
    VImage out = zeros_like(image);
    VConnectedComponent cc;
    const VArrayInt labels = cc.inq_connected_component_image(image, true, false, false);
    // Only the entry of the zero pixels is there, so no component exists.
    if (cc.sizes.size() < 2)
        return out;
    // Label 0 is zeroed in a copy so that the zero pixels cannot win. max_element returns the
    // first maximum, so of equal components the one met first in raster order is taken: sizes 50,
    // 7, 9, 9 give label 2.
    std::vector<int32_t> s = cc.sizes;
    s[0] = 0;
    const int32_t best = static_cast<int32_t>(std::max_element(s.begin(), s.end()) - s.begin());
    if (best <= 0)
        return out;
    const size_t n = labels.inq_no_elements();
    for (size_t i = 0; i < n; ++i)
        if (labels.inq_data_ptr()[i] == best)
            out.inq_data_ptr()[i] = 255;
    return out;
}

// Erases small components first and fills small zero regions second, both in the copy that is
// returned. The order matters: with both asked for, the pixels of an erased component belong to
// the zero regions measured afterwards. For a min_size of 5, regions of 4 pixels change and those
// of 5 stay. Surviving pixels keep their values, and filled ones become 1.
VImage VConnectedComponent::filter_regions_by_size(const VImage& image, bool remove_small, bool fill_holes,
                                                   int min_size)
{
    VImage result(image);
    if (!one_layer(image, "filter_regions_by_size"))
        return result;
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    unsigned char* res = result.inq_data_ptr();
    // The components (then the zero regions) of fewer than min_size pixels.
    auto small_of = [min_size](const VRunComponents& parts) {
        const std::vector<int32_t> size = parts.sizes();
        // Entry 0 stands for no component and stays 0, so it is not selected for painting.
        std::vector<uint8_t> small(size.size(), 0);
        for (size_t k = 1; k < size.size(); ++k)
            small[k] = size[k] < min_size ? 1 : 0;
        return small;
    };
    VRunComponents parts, holes;
    if (remove_small) {
        parts.build(res, rows, cols, VRunComponents::NonZero, false);
        std::vector<uint8_t> small = small_of(parts);
        parts.paint(small, 0, res);
        // What is left zero lies outside the components kept.
        if (fill_holes) {
            // The flags turn from components to erase into components kept, which is what
            // build_outside is given. Entry 0 stays out of the flip.
            for (size_t k = 1; k < small.size(); ++k)
                small[k] = small[k] ? 0 : 1;
            holes.build_outside(parts, small, false);
        }
    } else if (fill_holes) {
        // Nothing was erased, so the zero regions are taken from the unchanged pixels.
        holes.build(res, rows, cols, VRunComponents::Zero, false);
    }
    if (fill_holes)
        holes.paint(small_of(holes), 1, res);
    return result;
}

// Grows the image's components into the mask pixels connected to them and returns a plane of 0 and
// 1. A mask that does not fit gives the image itself in that form, so the value range is the same
// on both paths.
VImage VConnectedComponent::expand_components(const VImage& image, const VImage& mask)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, "expand_components"))
        return out;
    const size_t n = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    const unsigned char* im = image.inq_data_ptr();
    // The mask's layers are tested separately because same_shape compares only rows and columns.
    if (!same_shape(image, mask) || mask.inq_no_layers() > 1) {
        VWarn("VConnectedComponents::expand_components -- the mask differs in size from the image\n");
        for (size_t i = 0; i < n; ++i)
            out.inq_data_ptr()[i] = im[i] != 0 ? 1 : 0;
        return out;
    }
    // Every run of a component holding an image pixel comes back whole;
    // the runs of the others hold mask pixels alone.
    VRunComponents parts;
    // The runs are built from both planes together, so no merged image is needed.
    parts.build_either(im, mask.inq_data_ptr(), static_cast<int>(image.inq_no_rows()),
                       static_cast<int>(image.inq_no_cols()), false);
    parts.paint(parts.meeting(im), 1, out.inq_data_ptr());
    return out;
}

namespace {

// Finds the components touching the image border, then paints either those (keep) or all the
// others as 1. It looks at runs and not at single border pixels.
VImage boundary_filter(const VImage& image, bool keep, const char* who)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, who))
        return out;
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    VRunComponents parts;
    parts.build(image.inq_data_ptr(), rows, cols, VRunComponents::NonZero, false);
    // The components touching the border: every run of the first and last
    // rows, and the runs that start in the first column or end in the last.
    const std::vector<VRunComponents::Run>& runs = parts.inq_runs();
    const std::vector<int32_t>& first = parts.inq_row_first();
    const std::vector<int32_t>& comp = parts.inq_components();
    // Indexed by component number, which starts at 1; hence the extra entry.
    std::vector<uint8_t> touches(static_cast<size_t>(parts.inq_count()) + 1, 0);
    auto touch = [&](int32_t i) { touches[static_cast<size_t>(comp[static_cast<size_t>(i)])] = 1; };
    for (int r = 0; r < rows; ++r) {
        // The runs of row r are those from first[r] up to, but not including, first[r + 1].
        const int32_t i0 = first[static_cast<size_t>(r)], i1 = first[static_cast<size_t>(r) + 1];
        // In a row without runs i0 would name a run of a later row or lie past the end, so the
        // tests below must not see it.
        if (i0 == i1)
            continue;
        if (r == 0 || r == rows - 1) {
            for (int32_t i = i0; i < i1; ++i)
                touch(i);
            continue;
        }
        // The runs of a row go from left to right, so only the first can start in column 0 and
        // only the last can reach the right edge. c1 is one past the run's last column, hence the
        // comparison with cols.
        if (runs[static_cast<size_t>(i0)].c0 == 0)
            touch(i0);
        if (runs[static_cast<size_t>(i1) - 1].c1 == cols)
            touch(i1 - 1);
    }
    std::vector<uint8_t> take(touches.size(), 0);
    // With keep set the touching components are taken, otherwise those that do not touch. Entry 0
    // is left at 0.
    for (size_t k = 1; k < take.size(); ++k)
        take[k] = (touches[k] != 0) == keep ? 1 : 0;
    parts.paint(take, 1, out.inq_data_ptr());
    return out;
}

}  // namespace

VImage VConnectedComponent::remove_components_connected_to_boundary(const VImage& image)
{
    return boundary_filter(image, false, "remove_components_connected_to_boundary");
}

VImage VConnectedComponent::keep_components_connected_to_boundary(const VImage& image)
{
    return boundary_filter(image, true, "keep_components_connected_to_boundary");
}

// Builds the blobs straight from the runs without a label image. An image of several layers gives
// a result made for entry 0 alone.
VBlobVec VConnectedComponent::compute_faster(const VImage& image, bool store_background)
{
    const int width = static_cast<int>(image.inq_no_cols());
    if (!one_layer(image, "compute_faster"))
        return VBlobVec(1, width);
    VRunComponents parts;
    parts.build(image.inq_data_ptr(), static_cast<int>(image.inq_no_rows()), width, VRunComponents::NonZero,
                false);
    // Each component is mapped to its own number, so all are kept in the order the runs gave them.
    std::vector<int32_t> number(static_cast<size_t>(parts.inq_count()) + 1, 0);
    for (int32_t k = 1; k <= parts.inq_count(); ++k)
        number[static_cast<size_t>(k)] = k;
    return parts.blobs(number, parts.inq_count(), width, store_background);
}

// Returns only the components of the image that share a pixel with the seed, numbered without
// gaps. A refused input gives the same one-entry result as in compute_faster.
VBlobVec VConnectedComponent::compute_connected_to(const VImage& image, const VImage& seed)
{
    const int width = static_cast<int>(image.inq_no_cols());
    if (!one_layer(image, "compute_connected_to"))
        return VBlobVec(1, width);
    if (!same_shape(image, seed)) {
        VWarn("VConnectedComponents::compute_connected_to -- the seed differs in size from the image\n");
        return VBlobVec(1, width);
    }
    VRunComponents parts;
    parts.build(image.inq_data_ptr(), static_cast<int>(image.inq_no_rows()), width, VRunComponents::NonZero,
                false);
    const std::vector<uint8_t> hit = parts.meeting(seed.inq_data_ptr());
    std::vector<int32_t> number(static_cast<size_t>(parts.inq_count()) + 1, 0);
    int32_t kept = 0;
    // Components hit get the next free number and the others keep 0. With components 1 and 3 of
    // three hit, 1 stays 1, 3 becomes 2, 2 maps to 0, and kept ends at 2.
    for (int32_t k = 1; k <= parts.inq_count(); ++k)
        if (hit[static_cast<size_t>(k)])
            number[static_cast<size_t>(k)] = ++kept;
    return parts.blobs(number, kept, width, false);
}

}  // namespace HLXVisionLib
