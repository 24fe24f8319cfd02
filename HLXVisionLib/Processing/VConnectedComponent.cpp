#include "HLXVisionLib/Processing/VConnectedComponent.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include <omp.h>
#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

namespace {

const char* const kLayerWarning =
    "VConnectedComponents::compute_ccs_no_bounds -- the array should have no more than one layer.\n";

bool same_shape(const VImage& a, const VImage& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols();
}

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
    if (with_boxes)
        t->box.assign(static_cast<size_t>(n), Box{rows, -1, cols, -1});
    int32_t* size = t->size.data();
    Box* box = t->box.data();
    for (int r = r0; r < r1; ++r) {
        const int32_t* row = lab + static_cast<size_t>(r) * cols;
        for (int c = 0; c < cols;) {
            const int32_t l = row[c];
            int e = c + 1;
            while (e < cols && row[e] == l)
                ++e;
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

// Rows r0 .. r1 - 1 and their pixel count per label.
struct Stripe {
    int r0 = 0, r1 = 0;
    std::vector<int32_t> size;
};

// The labels of the non-zero pixels of an 8-bit plane (rows x cols, row
// major) written to lab: label k (1 .. count) the k-th component met in
// raster order, 0 the zero pixels. OpenCV labels the plane on its threads
// with its pixel-scan algorithm (SAUF, for both connectivities), which
// numbers components by their first pixel in raster order, stripes of rows
// in order; its block-based default for eight neighbours does not. sizes gets
// count + 1 entries (entry 0 the zero pixels; none asked, nothing is
// counted and neither boxes nor stripes are filled), boxes (when given) the
// bounds, r1 < r0 for no pixels, stripes (when given) the rows the tally
// split the plane into with their counts.
int32_t raster_labels(const cv::Mat& plane, bool four_connected, int32_t* lab, std::vector<int32_t>* sizes,
                      std::vector<Box>* boxes, std::vector<Stripe>* stripe_counts = nullptr)
{
    const int rows = plane.rows, cols = plane.cols;
    cv::Mat labels(rows, cols, CV_32S, lab);
    const int n = cv::connectedComponents(plane, labels, four_connected ? 4 : 8, CV_32S, cv::CCL_SAUF);
    if (labels.data != reinterpret_cast<uchar*>(lab))
        labels.copyTo(cv::Mat(rows, cols, CV_32S, lab));
    const int32_t count = static_cast<int32_t>(n - 1);
    if (!sizes)
        return count;

    // One tally per stripe of rows, as many stripes as threads while their
    // tables stay small beside the picture.
    int stripes = std::min(omp_get_max_threads(), rows);
    if (static_cast<int64_t>(rows) * cols < 65536 || static_cast<int64_t>(n) * stripes > (int64_t(1) << 22))
        stripes = 1;
    std::vector<Tally> tallies(static_cast<size_t>(std::max(stripes, 1)));
    // The first row of stripe s (s = stripes: one past the last row).
    auto first_row = [rows, stripes](int s) { return static_cast<int>(static_cast<int64_t>(rows) * s / stripes); };
#pragma omp parallel for schedule(static, 1) num_threads(stripes) if (stripes > 1)
    for (int s = 0; s < stripes; ++s) {
        const int r0 = first_row(s), r1 = first_row(s + 1);
        if (boxes)
            tally_rows<true>(lab, cols, r0, r1, n, rows, &tallies[static_cast<size_t>(s)]);
        else
            tally_rows<false>(lab, cols, r0, r1, n, rows, &tallies[static_cast<size_t>(s)]);
    }
    if (stripe_counts) {
        stripe_counts->assign(tallies.size(), Stripe());
        for (int s = 0; s < static_cast<int>(tallies.size()); ++s) {
            Stripe& st = (*stripe_counts)[static_cast<size_t>(s)];
            st.r0 = first_row(s);
            st.r1 = first_row(s + 1);
            st.size = tallies[static_cast<size_t>(s)].size;
        }
    }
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
    uchar* p = plane.ptr<uchar>(0);
    const int64_t n = static_cast<int64_t>(rows) * cols;
#pragma omp parallel for schedule(static) if (n > 65536)
    for (int64_t i = 0; i < n; ++i)
        p[i] = take(static_cast<size_t>(i)) ? 1 : 0;
    return plane;
}

// OpenCV labels the non-zero pixels of an 8-bit plane: bytes are taken as
// they are, other types through a plane of their non-zero elements.
cv::Mat plane_for(const unsigned char* data, unsigned int rows, unsigned int cols)
{
    return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), CV_8U, const_cast<unsigned char*>(data));
}

template <typename T>
cv::Mat plane_for(const T* data, unsigned int rows, unsigned int cols)
{
    return plane_of(rows, cols, [data](size_t i) { return data[i] != 0; });
}

// The four-connected components of the pixels where take(i) holds, in
// raster order (labels 0 outside), and a flag per component: whether any
// of its pixels carries flag(i).
struct FourConnected {
    std::unique_ptr<int32_t[]> labels;
    size_t n = 0;
    int32_t count = 0;
    // Filled only when run with counts: sizes and the stripes' counts.
    std::vector<int32_t> sizes;
    std::vector<Stripe> stripes;
    std::vector<uint8_t> flags;

    template <typename Take>
    void run(unsigned int rows, unsigned int cols, Take take)
    {
        if (rows > 0 && cols > 0)
            run(plane_of(rows, cols, take), false);
        else
            run(cv::Mat(), false);
    }

    // The non-zero pixels of an 8-bit plane.
    void run(const cv::Mat& plane, bool with_counts)
    {
        n = plane.total();
        labels.reset(n ? new int32_t[n] : nullptr);
        count = 0;
        sizes.assign(1, 0);
        stripes.clear();
        if (n == 0)
            return;
        count = with_counts ? raster_labels(plane, true, labels.get(), &sizes, nullptr, &stripes)
                            : raster_labels(plane, true, labels.get(), nullptr, nullptr, nullptr);
    }

    template <typename Flag>
    void flag(Flag carries)
    {
        flags.assign(static_cast<size_t>(count) + 1, 0);
        uint8_t* f = flags.data();
        const int32_t* lab = labels.get();
        const int64_t m = static_cast<int64_t>(n);
        // Threads may mark one component together: relaxed atomic stores.
#pragma omp parallel for schedule(static) if (m > 65536)
        for (int64_t i = 0; i < m; ++i)
            if (lab[i] != 0 && carries(static_cast<size_t>(i)))
                __atomic_store_n(f + lab[i], uint8_t(1), __ATOMIC_RELAXED);
    }

    // Components numbered 1, 2, ... in label order (those flagged only,
    // when flagged_only); 0 for those left out.
    std::vector<int32_t> numbering(bool flagged_only, int32_t* kept) const
    {
        std::vector<int32_t> number(static_cast<size_t>(count) + 1, 0);
        int32_t next = 0;
        for (int32_t k = 1; k <= count; ++k)
            if (!flagged_only || flags[static_cast<size_t>(k)])
                number[static_cast<size_t>(k)] = ++next;
        *kept = next;
        return number;
    }
};

// The blobs of the numbered components, each in raster order: every
// stripe of rows writes its pixels at its own offsets into each blob.
VBlobVec blobs_of(const FourConnected& pass, const std::vector<int32_t>& number, int32_t kept, int width,
                  bool store_background)
{
    VBlobVec out(kept + 1, width);
    const size_t labels = static_cast<size_t>(pass.count) + 1;
    std::vector<int32_t> target(labels, -1);
    if (store_background)
        target[0] = 0;
    for (size_t k = 1; k < labels; ++k)
        if (number[k] > 0)
            target[k] = number[k];
    const int S = static_cast<int>(pass.stripes.size());
    std::vector<std::vector<int32_t>> offset(static_cast<size_t>(S), std::vector<int32_t>(labels, 0));
    std::vector<int32_t> total(labels, 0);
    for (size_t k = 0; k < labels; ++k) {
        if (target[k] < 0)
            continue;
        int32_t running = 0;
        for (int s = 0; s < S; ++s) {
            offset[static_cast<size_t>(s)][k] = running;
            running += pass.stripes[static_cast<size_t>(s)].size[k];
        }
        total[k] = running;
    }
    // The lists' storage is cleared and touched on all threads.
    const int64_t n_labels = static_cast<int64_t>(labels);
#pragma omp parallel for schedule(dynamic, 16) if (pass.n > 65536)
    for (int64_t k = 0; k < n_labels; ++k)
        if (target[static_cast<size_t>(k)] >= 0)
            out.blobs[static_cast<size_t>(target[static_cast<size_t>(k)])].indices.resize(
                static_cast<size_t>(total[static_cast<size_t>(k)]));
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
    for (int s = 0; s < S; ++s) {
        const Stripe& st = pass.stripes[static_cast<size_t>(s)];
        std::vector<int32_t>& at = offset[static_cast<size_t>(s)];
        const size_t i0 = static_cast<size_t>(st.r0) * static_cast<size_t>(width);
        const size_t i1 = static_cast<size_t>(st.r1) * static_cast<size_t>(width);
        for (size_t i = i0; i < i1; ++i) {
            const int32_t l = pass.labels[i];
            const int32_t t = target[static_cast<size_t>(l)];
            if (t >= 0)
                out.blobs[static_cast<size_t>(t)].indices[static_cast<size_t>(at[static_cast<size_t>(l)]++)] =
                    static_cast<int>(i);
        }
    }
    return out;
}

VImage zeros_like(const VImage& image)
{
    return VImage(image.inq_no_rows(), image.inq_no_cols());
}

}  // namespace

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
    count = 0;
    sizes.assign(1, 0);
    bounds.clear();
    if (with_bounds)
        bounds.emplace_back();
    if (layers > 1) {
        VWarn(kLayerWarning);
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
            if (b.r1 < b.r0)
                continue;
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

void VConnectedComponent::store_pixel_indices(const VArrayInt& labels)
{
    const int width = static_cast<int>(labels.inq_no_cols());
    blobs = VBlobVec(count + 1, width);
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
    VImage either = zeros_like(image);
    for (size_t i = 0; i < n; ++i)
        either.inq_data_ptr()[i] = (image.inq_data_ptr()[i] != 0 || mask.inq_data_ptr()[i] != 0) ? 255 : 0;
    VConnectedComponent cc;
    const VBlobVec regions = cc.inq_components(either, true);
    for (const VBlob& b : regions.blobs)
        for (int p : b.indices)
            if (image.inq_data_ptr()[p] != 0) {
                b.set_pixels(1, &out);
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
    const unsigned char* im = image.inq_data_ptr();
    const unsigned char* ma = mask.inq_data_ptr();
    FourConnected pass;
    pass.run(plane_for(im, image.inq_no_rows(), image.inq_no_cols()), false);
    pass.flag([&](size_t i) { return ma[i] != 0; });
    const int64_t n = static_cast<int64_t>(pass.n);
    unsigned char* o = out.inq_data_ptr();
#pragma omp parallel for schedule(static) if (n > 65536)
    for (int64_t i = 0; i < n; ++i)
        if (pass.flags[static_cast<size_t>(pass.labels[static_cast<size_t>(i)])])
            o[i] = 1;
    return out;
}

VImage VConnectedComponent::keep_overlapping_components(const VImage& image, const std::vector<VRect>& rects)
{
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    VImage mask = zeros_like(image);
    for (const VRect& r : rects) {
        const double x0 = std::floor(r.inq_min_x()), x1 = std::ceil(r.inq_max_x());
        const double y0 = std::floor(r.inq_min_y()), y1 = std::ceil(r.inq_max_y());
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
    if (cc.sizes.size() < 2)
        return out;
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

VImage VConnectedComponent::filter_regions_by_size(const VImage& image, bool remove_small, bool fill_holes,
                                                   int min_size)
{
    VImage result(image);
    if (!one_layer(image, "filter_regions_by_size"))
        return result;
    const int64_t n = static_cast<int64_t>(image.inq_no_rows()) * image.inq_no_cols();
    unsigned char* res = result.inq_data_ptr();
    if (remove_small) {
        VConnectedComponent cc;
        const VArrayInt labels = cc.inq_connected_component_image(result, true, false, false);
        const int32_t* lab = labels.inq_data_ptr();
        const int32_t* size = cc.sizes.data();
#pragma omp parallel for schedule(static) if (n > 65536)
        for (int64_t i = 0; i < n; ++i)
            if (size[lab[i]] < min_size)
                res[i] = 0;
    }
    if (fill_holes) {
        VImage zero = zeros_like(result);
        unsigned char* z = zero.inq_data_ptr();
#pragma omp parallel for schedule(static) if (n > 65536)
        for (int64_t i = 0; i < n; ++i)
            z[i] = res[i] == 0 ? 1 : 0;
        VConnectedComponent cc;
        const VArrayInt labels = cc.inq_connected_component_image(zero, true, false, false);
        const int32_t* lab = labels.inq_data_ptr();
        const int32_t* size = cc.sizes.data();
#pragma omp parallel for schedule(static) if (n > 65536)
        for (int64_t i = 0; i < n; ++i)
            if (size[lab[i]] < min_size)
                res[i] = std::max<unsigned char>(res[i], 1);
    }
    return result;
}

VImage VConnectedComponent::expand_components(const VImage& image, const VImage& mask)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, "expand_components"))
        return out;
    const size_t n = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    const unsigned char* im = image.inq_data_ptr();
    if (!same_shape(image, mask) || mask.inq_no_layers() > 1) {
        VWarn("VConnectedComponents::expand_components -- the mask differs in size from the image\n");
        for (size_t i = 0; i < n; ++i)
            out.inq_data_ptr()[i] = im[i] != 0 ? 1 : 0;
        return out;
    }
    const unsigned char* ma = mask.inq_data_ptr();
    FourConnected pass;
    pass.run(image.inq_no_rows(), image.inq_no_cols(), [&](size_t i) { return im[i] != 0 || ma[i] != 0; });
    pass.flag([&](size_t i) { return im[i] != 0; });
    for (size_t i = 0; i < n; ++i)
        if (im[i] != 0 || (ma[i] != 0 && pass.flags[static_cast<size_t>(pass.labels[i])]))
            out.inq_data_ptr()[i] = 1;
    return out;
}

namespace {

VImage boundary_filter(const VImage& image, bool keep, const char* who)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, who))
        return out;
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    const unsigned char* im = image.inq_data_ptr();
    FourConnected pass;
    pass.run(plane_for(im, rows, cols), false);
    // The components touching the border: the labels of the border pixels.
    std::vector<uint8_t> touches(static_cast<size_t>(pass.count) + 1, 0);
    if (pass.n > 0) {
        const int32_t* lab = pass.labels.get();
        for (unsigned int c = 0; c < cols; ++c) {
            touches[static_cast<size_t>(lab[c])] = 1;
            touches[static_cast<size_t>(lab[static_cast<size_t>(rows - 1) * cols + c])] = 1;
        }
        for (unsigned int r = 0; r < rows; ++r) {
            touches[static_cast<size_t>(lab[static_cast<size_t>(r) * cols])] = 1;
            touches[static_cast<size_t>(lab[static_cast<size_t>(r) * cols + cols - 1])] = 1;
        }
    }
    const int64_t n = static_cast<int64_t>(pass.n);
    unsigned char* o = out.inq_data_ptr();
#pragma omp parallel for schedule(static) if (n > 65536)
    for (int64_t i = 0; i < n; ++i) {
        const int32_t l = pass.labels[static_cast<size_t>(i)];
        if (l != 0 && (touches[static_cast<size_t>(l)] != 0) == keep)
            o[i] = 1;
    }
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

VBlobVec VConnectedComponent::compute_faster(const VImage& image, bool store_background)
{
    const int width = static_cast<int>(image.inq_no_cols());
    if (!one_layer(image, "compute_faster"))
        return VBlobVec(1, width);
    const unsigned char* im = image.inq_data_ptr();
    FourConnected pass;
    pass.run(plane_for(im, image.inq_no_rows(), image.inq_no_cols()), true);
    int32_t kept = 0;
    const std::vector<int32_t> number = pass.numbering(false, &kept);
    return blobs_of(pass, number, kept, width, store_background);
}

VBlobVec VConnectedComponent::compute_connected_to(const VImage& image, const VImage& seed)
{
    const int width = static_cast<int>(image.inq_no_cols());
    if (!one_layer(image, "compute_connected_to"))
        return VBlobVec(1, width);
    if (!same_shape(image, seed)) {
        VWarn("VConnectedComponents::compute_connected_to -- the seed differs in size from the image\n");
        return VBlobVec(1, width);
    }
    const unsigned char* im = image.inq_data_ptr();
    const unsigned char* se = seed.inq_data_ptr();
    FourConnected pass;
    pass.run(plane_for(im, image.inq_no_rows(), image.inq_no_cols()), true);
    pass.flag([&](size_t i) { return se[i] != 0; });
    int32_t kept = 0;
    const std::vector<int32_t> number = pass.numbering(true, &kept);
    return blobs_of(pass, number, kept, width, false);
}

}  // namespace HLXVisionLib
