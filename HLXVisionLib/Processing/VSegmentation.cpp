/*
 * Answers per-segment questions about a label map and edits that map in place. The constructors
 * repair the labels and fix the segment count; queries then walk the map in raster order and use
 * in_range to pass over pixels whose value is not below that count. Colour queries first go
 * through colour_view, which checks the size and gives one channel-major layout for both image
 * forms, so the loops share the index channel * pixels + pixel. Per-segment results are laid out
 * as row * segments + label. Edits write new labels into segment_map, adjust no_segments, and then
 * refill the box cache if it was filled, because its columns are indexed by label.
 */
#include "HLXVisionLib/Processing/VSegmentation.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace HLXVisionLib {

namespace {

// The most elements a result array may hold (2 GiB of doubles); larger
// requests warn and give an empty result.
constexpr std::uint64_t max_result_elements = std::uint64_t(1) << 28;

// The product is taken in 64 bits, where the 32-bit sizes passed in cannot overflow it. The limit
// itself is allowed: 16384 x 16384 segments is exactly 2^28 elements and passes, 16385 x 16385
// does not.
bool result_fits(std::uint64_t rows, std::uint64_t cols, const char* caller)
{
    if (rows * cols <= max_result_elements)
        return true;
    VWarn("%s -- result of %llu x %llu elements is too large\n", caller, static_cast<unsigned long long>(rows),
          static_cast<unsigned long long>(cols));
    return false;
}

}  // namespace

VSegmentation::VSegmentation() = default;

VSegmentation::VSegmentation(VArrayInt seg)
{
    repair(&seg, "VSegmentation::VSegmentation(seg) -- constructor from VArrayInt, negative values found, cliping\n",
           "VSegmentation::VSegmentation(seg) -- constructor from VArrayInt, more than one layer found, taking first "
           "layer\n");
    // Widened before adding 1, since a largest label of 2147483647 would overflow an int. A
    // largest label of 1048575 gives a count of 1048576, the highest one accepted.
    const std::int64_t count = static_cast<std::int64_t>(seg.inq_max_val()) + 1;
    if (count > max_no_segments) {
        VWarn("VSegmentation::VSegmentation(seg) -- labels above the largest segment count, segmentation left "
              "empty\n");
        // Returning before the assignments below leaves the members at their defaults, which is
        // the empty segmentation.
        return;
    }
    segment_map = std::move(seg);
    no_segments = static_cast<int>(count);
}

VSegmentation::VSegmentation(VArrayInt seg, int count)
{
    repair(&seg, "VSegmentation::VSegmentation(seg) -- constructor from VArray, negative values found, cliping\n",
           "VSegmentation::VSegmentation(seg) -- constructor from VArray, more than one layer found, taking first "
           "layer\n");
    if (count > max_no_segments) {
        VWarn("VSegmentation::VSegmentation(seg) -- labels above the largest segment count, segmentation left "
              "empty\n");
        return;
    }
    // A mismatch is only warned about, so the given count wins. With count 3 and labels up to 5,
    // pixels labelled 3, 4 and 5 stay in the map but fail in_range; this is why the loops below
    // test it before indexing by label.
    if (static_cast<std::int64_t>(count) != static_cast<std::int64_t>(seg.inq_max_val()) + 1)
        VWarn("VSegmentation::VSegmentation(seg) -- constructor from VArrayInt, no_segments different from maximum "
              "value\n");
    segment_map = std::move(seg);
    no_segments = std::max(0, count);
}

// Goes through the labelling constructor, so the count comes from the values present: a mask with
// no set pixel gives one segment, not two.
VSegmentation VSegmentation::from_mask(const VImage& mask)
{
    VArrayInt l(mask.inq_no_rows(), mask.inq_no_cols());
    if (mask.inq_no_layers() > 0) {
        const size_t n = static_cast<size_t>(mask.inq_no_rows()) * mask.inq_no_cols();
        const unsigned char* m = mask.inq_data_ptr();
        int* d = l.inq_data_ptr();
        for (size_t i = 0; i < n; ++i)
            d[i] = m[i] != 0 ? 1 : 0;
    }
    return VSegmentation(l);
}

int VSegmentation::inq_max_label() const
{
    return segment_map.inq_max_val();
}

// Works on the constructor's own copy before it is moved into segment_map. The warning texts are
// passed in because the two constructors word them differently. The empty test comes first so that
// no minimum is asked of an array without elements.
void VSegmentation::repair(VArrayInt* seg, const char* negative_text, const char* layers_text)
{
    if (!seg->inq_is_empty() && seg->inq_min_val() < 0) {
        VWarn(negative_text);
        *seg = seg->inq_clip_below(0);
    }
    if (seg->inq_no_layers() > 1) {
        VWarn(layers_text);
        *seg = seg->inq_layer(0);
    }
}

// --- Queries ----------------------------------------------------------------

int VSegmentation::inq(const VPoint2D& p) const
{
    // Truncation toward zero: -0.5 is row 0.
    if (!(p.x > -1.0) || !(p.y > -1.0) || !(p.x < inq_width()) || !(p.y < inq_height()))
        return -1;
    // The negated comparisons above also turn away NaN, so the casts only see values that truncate
    // to a valid index.
    return segment_map.inq(static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.x));
}

// Reads the cache when it covers the label and otherwise scans the whole map, so calling it for
// many labels is much cheaper after precompute_bounding_boxes.
VRect VSegmentation::inq_bounding_box(int label) const
{
    if (!in_range(label))
        return VRect();
    int x0, y0, x1, y1;
    // The cache can have fewer columns than there are labels, which update_bb_after_splitting also
    // allows for; a label beyond its columns is found by the scan instead of being read out of
    // bounds.
    if (inq_has_bounding_boxes() && static_cast<unsigned int>(label) < box_min.inq_no_cols()) {
        x0 = box_min.inq(0, label);
        y0 = box_min.inq(1, label);
        x1 = box_max.inq(0, label);
        y1 = box_max.inq(1, label);
    } else {
        const unsigned int W = inq_width(), H = inq_height();
        // The minima start at the last column and row and the maxima at 0, so the first matching
        // pixel sets all four sides.
        x0 = static_cast<int>(W) - 1;
        y0 = static_cast<int>(H) - 1;
        x1 = 0;
        y1 = 0;
        const int* l = labels();
        for (unsigned int r = 0; r < H; ++r)
            for (unsigned int c = 0; c < W; ++c)
                if (l[static_cast<size_t>(r) * W + c] == label) {
                    x0 = std::min(x0, static_cast<int>(c));
                    y0 = std::min(y0, static_cast<int>(r));
                    x1 = std::max(x1, static_cast<int>(c));
                    y1 = std::max(y1, static_cast<int>(r));
                }
    }
    VRect rect;
    // Both ends are inclusive, hence the + 1: columns 3 to 7 give a width of 5.
    rect.set_by_top_left(VPoint2D(x0, y0), double(x1) - x0 + 1, double(y1) - y0 + 1, 0);
    return rect;
}

VImage VSegmentation::inq_pseudocolour(const VImage& label_image)
{
    // Built on the first call and shared by later ones.
    static const VPalette palette = VPalette::distinguishable_256();
    const unsigned int R = label_image.inq_no_rows(), C = label_image.inq_no_cols();
    VImage out(R, C, 3);
    if (label_image.inq_no_layers() == 0)
        return out;
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int c = 0; c < C; ++c) {
            const VRgb colour = palette.inq(label_image.inq(r, c));
            for (int k = 0; k < 3; ++k)
                out.set(r, c, k, colour.inq_by_channel(k));
        }
    return out;
}

VArray VSegmentation::inq_pseudocolour() const
{
    // The draws of a 3 x segments uniform array (storage order, row by row)
    // from the library's generator seeded with 1, but from a generator of
    // this call: the thread's own stream stays where it is.
    const size_t n = static_cast<size_t>(no_segments);
    // Drawn channel by channel: label k takes draws k, n + k and 2n + k. The second and third
    // channels of a label therefore depend on the number of segments, and merging segments can
    // change the colours of labels that kept their number.
    std::vector<double> colours(3 * n);
    random_detail::MinStdEngine engine(1);
    for (double& v : colours) {
        const double u = engine() / 2147483647.0;
        // Maps the fraction u to the brighter part of the range, so that no segment comes out near
        // black: u = 0.5 gives 255 * 0.6 = 153.
        v = 255 * (0.2 + 0.8 * u);
    }
    const unsigned int H = inq_height(), W = inq_width();
    VArray out(H, W, 3);
    const size_t P = pixel_count();
    double* o = out.inq_data_ptr();
    const int* l = labels();
    for (size_t j = 0; j < P; ++j) {
        if (!in_range(l[j]))
            continue;
        for (size_t k = 0; k < 3; ++k)
            o[k * P + j] = colours[k * n + static_cast<size_t>(l[j])];
    }
    return out;
}

// One raster pass that gathers the boxes of all segments together. The cache and the corner and
// middle queries are built on it.
VSegmentation::Extents VSegmentation::inq_extents() const
{
    const unsigned int W = inq_width(), H = inq_height();
    // Larger than any row or column index, so the first pixel of a segment lowers both minima. For
    // a segment without pixels the minimum stays above the maximum of 0, which marks it as empty.
    const int start = static_cast<int>(std::max(W, H));
    const size_t n = static_cast<size_t>(no_segments);
    Extents e{std::vector<int>(n, start), std::vector<int>(n, start), std::vector<int>(n, 0), std::vector<int>(n, 0)};
    const int* l = labels();
    for (unsigned int r = 0; r < H; ++r)
        for (unsigned int c = 0; c < W; ++c) {
            const int k = l[static_cast<size_t>(r) * W + c];
            if (!in_range(k))
                continue;
            e.min_x[k] = std::min(e.min_x[k], static_cast<int>(c));
            e.min_y[k] = std::min(e.min_y[k], static_cast<int>(r));
            e.max_x[k] = std::max(e.max_x[k], static_cast<int>(c));
            e.max_y[k] = std::max(e.max_y[k], static_cast<int>(r));
        }
    return e;
}

VArray VSegmentation::inq_top_left_corner() const
{
    const Extents e = inq_extents();
    VArray out(2, static_cast<unsigned int>(no_segments));
    for (int k = 0; k < no_segments; ++k) {
        *out.inq_data_ptr(0, k) = e.min_x[k];
        *out.inq_data_ptr(1, k) = e.min_y[k];
    }
    return out;
}

// The middle lies between the first and last pixel index, so it can fall on a half: columns 2 to 5
// give 3.5. The sum is made in double to keep that half. An empty segment gets max(width, height)
// / 2 in both rows.
VArray VSegmentation::inq_middle_point() const
{
    const Extents e = inq_extents();
    VArray out(2, static_cast<unsigned int>(no_segments));
    for (int k = 0; k < no_segments; ++k) {
        *out.inq_data_ptr(0, k) = (double(e.min_x[k]) + e.max_x[k]) / 2;
        *out.inq_data_ptr(1, k) = (double(e.min_y[k]) + e.max_y[k]) / 2;
    }
    return out;
}

VArray VSegmentation::inq_middle_point_normalized() const
{
    // Divides the middle points in place; the tests on W and H avoid dividing by zero for a map
    // without pixels.
    VArray out = inq_middle_point();
    const double W = inq_width(), H = inq_height();
    for (int k = 0; k < no_segments; ++k) {
        *out.inq_data_ptr(0, k) = W > 0 ? *out.inq_data_ptr(0, k) / W : 0.0;
        *out.inq_data_ptr(1, k) = H > 0 ? *out.inq_data_ptr(1, k) / H : 0.0;
    }
    return out;
}

// The gate for colour input: it checks the image against the map and fills the view, or warns and
// returns false, in which case the view must not be read. The view borrows the image's data, so
// the image has to outlive it.
bool VSegmentation::colour_view(const VArray& image, Form form, const char* caller, ColourView* view) const
{
    const size_t P = pixel_count();
    bool ok = false;
    if (image.inq_no_dims() <= 3 && !image.inq_is_empty()) {
        // More than one layer always means planes. A single layer is one channel of the map's size
        // under Form::planes, but a channels x pixels table under Form::either.
        if (form == Form::planes || image.inq_no_layers() > 1) {
            ok = image.inq_no_rows() == inq_height() && image.inq_no_cols() == inq_width();
            view->channels = image.inq_no_layers();
        } else {
            // For a 4 x 6 map this form needs 24 columns, and 3 rows then mean 3 channels. A plain
            // 4 x 6 single-layer image is refused here because 6 is not 24.
            ok = image.inq_no_cols() == P;
            view->channels = image.inq_no_rows();
        }
    }
    if (!ok) {
        VWarn("%s -- image does not match the segment map\n", caller);
        return false;
    }
    // Both forms keep a channel's pixels together in raster order.
    view->data = image.inq_data_ptr();
    view->pixels = P;
    return true;
}

// Sums per channel and label, then divides by the pixel counts. The sums count on a new VArray
// starting at zero. An empty array comes back when the result would be too large, and callers must
// check for that before indexing.
VArray VSegmentation::mean_of(const ColourView& v) const
{
    if (!result_fits(v.channels, static_cast<std::uint64_t>(no_segments), "VSegmentation::inq_mean_color"))
        return VArray();
    const size_t n = static_cast<size_t>(no_segments);
    VArray mean(v.channels, static_cast<unsigned int>(n));
    const std::vector<int> counts = label_histogram();
    double* m = mean.inq_data_ptr();
    const int* l = labels();
    for (size_t c = 0; c < v.channels; ++c)
        for (size_t j = 0; j < v.pixels; ++j)
            if (in_range(l[j]))
                m[c * n + static_cast<size_t>(l[j])] += v.data[c * v.pixels + j];
    // A second pass over segments, because the divisor is the final pixel count. Empty segments
    // are skipped, which avoids 0 / 0 and leaves their mean at 0.
    for (size_t c = 0; c < v.channels; ++c)
        for (size_t k = 0; k < n; ++k)
            if (counts[k] > 0)
                m[c * n + k] /= counts[k];
    return mean;
}

VArray VSegmentation::inq_mean_color(const VArray& image) const
{
    ColourView v;
    if (!colour_view(image, Form::either, "VSegmentation::inq_mean_color", &v))
        return VArray();
    return mean_of(v);
}

VArray VSegmentation::inq_visualise_mean_color(const VArray& image) const
{
    ColourView v;
    if (!colour_view(image, Form::planes, "VSegmentation::inq_visualise_mean_color", &v))
        return VArray();
    const VArray mean = mean_of(v);
    const size_t n = static_cast<size_t>(no_segments);
    // Catches the empty array mean_of returns for an oversized result, which the loop below would
    // otherwise read past. With no segments both sides are 0 and the work goes on.
    if (mean.inq_no_elements() != v.channels * n)
        return VArray();
    VArray out(inq_height(), inq_width(), v.channels);
    double* o = out.inq_data_ptr();
    const int* l = labels();
    for (size_t c = 0; c < v.channels; ++c)
        for (size_t j = 0; j < v.pixels; ++j)
            if (in_range(l[j]))
                o[c * v.pixels + j] = mean.inq_data_ptr()[c * n + static_cast<size_t>(l[j])];
    return out;
}

// The mean's column count is checked first; its row count has to wait until colour_view has found
// the number of channels. With no segments the mean is empty, so that case warns as well.
VArray VSegmentation::inq_std_color(const VArray& image, const VArray& mean) const
{
    const char* const format_text = "VSegmentation::inq_std_color -- input mean has wrong format\n";
    if (mean.inq_is_empty() || mean.inq_no_cols() != static_cast<unsigned int>(no_segments)) {
        VWarn(format_text);
        return VArray();
    }
    ColourView v;
    if (!colour_view(image, Form::either, "VSegmentation::inq_std_color", &v))
        return VArray();
    if (mean.inq_no_rows() != v.channels || mean.inq_no_layers() != 1) {
        VWarn(format_text);
        return VArray();
    }
    const size_t n = static_cast<size_t>(no_segments);
    VArray out(v.channels, static_cast<unsigned int>(n));
    double* o = out.inq_data_ptr();
    const double* m = mean.inq_data_ptr();
    const std::vector<int> counts = label_histogram();
    const int* l = labels();
    for (size_t c = 0; c < v.channels; ++c)
        for (size_t j = 0; j < v.pixels; ++j) {
            if (!in_range(l[j]))
                continue;
            const size_t e = c * n + static_cast<size_t>(l[j]);
            const double d = v.data[c * v.pixels + j] - m[e];
            // Squared differences build up in the output array itself and become deviations below.
            // Values 1 and 3 around a mean of 2 sum to 2, divided by 2 pixels gives 1, and the
            // root is 1.
            o[e] += d * d;
        }
    for (size_t c = 0; c < v.channels; ++c)
        for (size_t k = 0; k < n; ++k) {
            double& s = o[c * n + k];
            if (counts[k] > 0)
                s /= counts[k];
            s = std::sqrt(s);
        }
    return out;
}

// For each pixel only the right and lower neighbours are looked at, so a neighbouring pair is
// counted once. S holds the summed squared steps and K the number of steps, both indexed by (label
// of the pixel, label of its neighbour).
VArray VSegmentation::inq_average_squared_distance(const VArray& image) const
{
    const char* const caller = "VSegmentation::inq_average_squared_distance";
    ColourView v;
    if (!colour_view(image, Form::planes, caller, &v))
        return VArray();
    const size_t n = static_cast<size_t>(no_segments);
    // The cost is quadratic in segments: besides the result, S and K are two more tables of n * n
    // doubles, so the size is checked before they are allocated.
    if (!result_fits(n, n, caller))
        return VArray();
    std::vector<double> S(n * n, 0.0), K(n * n, 0.0);
    const unsigned int W = inq_width(), H = inq_height();
    const int* l = labels();
    auto step = [&](size_t j, size_t i) {
        double d = 0;
        for (size_t c = 0; c < v.channels; ++c) {
            const double t = v.data[c * v.pixels + j] - v.data[c * v.pixels + i];
            d += t * t;
        }
        return d;
    };
    for (unsigned int r = 0; r < H; ++r)
        for (unsigned int c = 0; c < W; ++c) {
            const size_t j = static_cast<size_t>(r) * W + c;
            const int a = l[j];
            if (!in_range(a))
                continue;
            if (c + 1 < W && l[j + 1] != a && in_range(l[j + 1])) {
                const size_t e = static_cast<size_t>(a) * n + static_cast<size_t>(l[j + 1]);
                S[e] += step(j, j + 1);
                K[e] += 1;
            }
            if (r + 1 < H && l[j + W] != a && in_range(l[j + W])) {
                const size_t e = static_cast<size_t>(a) * n + static_cast<size_t>(l[j + W]);
                S[e] += step(j, j + W);
                K[e] += 1;
            }
        }
    VArray out(static_cast<unsigned int>(n), static_cast<unsigned int>(n));
    double* o = out.inq_data_ptr();
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            // A border is filed under (a, b) or (b, a) depending on which segment lies left or
            // above, so both halves are added. One step of 4 under (a, b) and one of 10 under (b,
            // a) give 14 / 2 = 7 in both places.
            const double s = S[a * n + b] + S[b * n + a];
            const double k = K[a * n + b] + K[b * n + a];
            // A true border step is never negative, so -1 cannot be mistaken for a distance of 0
            // between segments of equal colour.
            o[a * n + b] = k != 0 ? s / k : -1.0;
        }
    return out;
}

// Direct neighbours are found from the map, then the sets are widened one adjacency step at a
// time. As the label itself is inserted first, no set is ever empty, and
// merge_superpixels_min_size relies on that.
std::vector<std::set<int>> VSegmentation::inq_superpixel_neighbors(unsigned int order) const
{
    std::vector<std::set<int>> sets(static_cast<size_t>(no_segments));
    for (int k = 0; k < no_segments; ++k)
        sets[k].insert(k);
    if (order == 0)
        return sets;
    const unsigned int W = inq_width(), H = inq_height();
    const int* l = labels();
    auto pair = [&](int a, int b) {
        if (a != b && in_range(a) && in_range(b)) {
            sets[a].insert(b);
            sets[b].insert(a);
        }
    };
    for (unsigned int r = 0; r + 1 < H; ++r)
        for (unsigned int c = 0; c + 1 < W; ++c) {
            const size_t j = static_cast<size_t>(r) * W + c;
            pair(l[j], l[j + 1]);
            pair(l[j], l[j + W]);
        }
    // Keeps the direct neighbours apart, because sets grows while it is being processed and a
    // widened set would reach further than one step.
    const std::vector<std::set<int>> first = sets;
    for (unsigned int step = 1; step < order; ++step) {
        bool grew = false;
        for (size_t k = 0; k < sets.size(); ++k) {
            // A copy, so labels added in this step are not themselves expanded in it. In a chain
            // 0-1-2-3 with order 2, label 0 goes from {0, 1} to {0, 1, 2} and does not reach 3.
            const std::set<int> members = sets[k];
            const size_t before = sets[k].size();
            for (int m : members)
                sets[k].insert(first[m].begin(), first[m].end());
            grew = grew || sets[k].size() != before;
        }
        // Further steps would add nothing either.
        if (!grew)
            break;
    }
    return sets;
}

VArray VSegmentation::inq_mask_neighbors(const std::set<int>& wanted) const
{
    VArray out(inq_height(), inq_width());
    double* o = out.inq_data_ptr();
    const int* l = labels();
    // Compares raw map values, without in_range, so a value at or above the segment count also
    // matches if it is in the set.
    for (size_t j = 0; j < pixel_count(); ++j)
        o[j] = wanted.count(l[j]) ? 1.0 : 0.0;
    return out;
}

VArray VSegmentation::inq_histogram_color(const VArray& image, int channel)
{
    const char* const caller = "VSegmentation::inq_histogram_color";
    // The channel is checked before it is used as an offset into the image data below.
    if (channel < 0 || image.inq_no_dims() > 3 || static_cast<unsigned int>(channel) >= image.inq_no_layers()) {
        VWarn("VSegmentation::inq_histogram_color -- chosen channel is outside range");
        return VArray();
    }
    ColourView v;
    if (!colour_view(image, Form::planes, caller, &v))
        return VArray();
    const size_t n = static_cast<size_t>(no_segments);
    if (!result_fits(256, n, caller))
        return VArray();
    VArray out(256, static_cast<unsigned int>(n));
    double* o = out.inq_data_ptr();
    const double* values = v.data + static_cast<size_t>(channel) * v.pixels;
    const int* l = labels();
    for (size_t j = 0; j < v.pixels; ++j) {
        const double x = values[j];
        // The range test is written so that NaN fails it too; it has to come before the cast,
        // which turns a value such as 17.9 into row 17.
        if (!in_range(l[j]) || !(x >= 0.0 && x < 256.0))
            continue;
        o[static_cast<size_t>(x) * n + static_cast<size_t>(l[j])] += 1;
    }
    return out;
}

// Builds the class x segment table behind both label assignment queries. Requiring as many
// elements as pixels also rules out a class map with several layers.
bool VSegmentation::class_counts(const VArray& class_map, const char* size_text, const char* caller,
                                 VArray* counts) const
{
    if (class_map.inq_no_rows() != inq_height() || class_map.inq_no_cols() != inq_width() ||
        class_map.inq_no_elements() != pixel_count()) {
        VWarn(size_text);
        return false;
    }
    const double* m = class_map.inq_data_ptr();
    const size_t P = pixel_count();
    int largest = 0;
    for (size_t j = 0; j < P; ++j) {
        // Checked for all pixels, those outside any segment included, before a value is cast or
        // used as a row. NaN fails the test too.
        if (!(m[j] >= 0.0 && m[j] < 65536.0)) {
            VWarn("%s -- class labels must lie in [0, 65536)\n", caller);
            return false;
        }
        largest = std::max(largest, static_cast<int>(m[j]));
    }
    const size_t n = static_cast<size_t>(no_segments);
    // Rows run up to the largest class present, so classes 0 and 3 alone still give 4 rows. With a
    // class of 65535 there are 65536 rows, and the size limit then allows at most 4096 segments.
    const size_t L = static_cast<size_t>(largest) + 1;
    if (!result_fits(L, n, caller))
        return false;
    *counts = VArray(static_cast<unsigned int>(L), static_cast<unsigned int>(n));
    double* N = counts->inq_data_ptr();
    const int* l = labels();
    for (size_t j = 0; j < P; ++j)
        if (in_range(l[j]))
            N[static_cast<size_t>(m[j]) * n + static_cast<size_t>(l[j])] += 1;
    return true;
}

VArray VSegmentation::inq_label_assignment(const VArray& class_map) const
{
    VArray counts;
    if (!class_counts(class_map,
                      "VSegmentBase::inq_label_assignment - segment map and label map have different sizes.\n",
                      "VSegmentation::inq_label_assignment", &counts) ||
        no_segments == 0)
        return VArray();
    // Rows are classes, so the row index of a column's largest count is that segment's majority
    // class. The test above returns early without segments, so there is at least one column here.
    return counts.inq_arg_max(0);
}

VArray VSegmentation::inq_label_assignment_percentage(const VArray& class_map) const
{
    VArray counts;
    if (!class_counts(
            class_map,
            "VSegmentBase::inq_label_assignment_percentage - segment map and label map have different sizes.\n",
            "VSegmentation::inq_label_assignment_percentage", &counts) ||
        no_segments == 0)
        return VArray();
    return counts.inq_normalise_columns();
}

// --- Edits --------------------------------------------------------------------

std::vector<int> VSegmentation::label_histogram() const
{
    std::vector<int> h(static_cast<size_t>(no_segments), 0);
    const int* l = labels();
    for (size_t j = 0; j < pixel_count(); ++j)
        if (in_range(l[j]))
            ++h[static_cast<size_t>(l[j])];
    return h;
}

// Needed after an edit that renumbers or moves labels, since the cached columns would otherwise
// describe the old ones. An empty cache stays empty, so callers who never asked for boxes don't
// pay for them.
void VSegmentation::refill_boxes_if_cached()
{
    if (inq_has_bounding_boxes())
        precompute_bounding_boxes();
}

// Each pass measures the borders on the current map, picks merges and relabels the pixels. Labels
// are not renumbered between passes, so the columns of M, computed once at the start, keep
// matching them.
void VSegmentation::merge_superpixels(const VArray& image)
{
    ColourView v;
    if (!colour_view(image, Form::planes, "VSegmentation::merge_superpixels", &v))
        return;
    const VArray M = mean_of(v);
    const size_t n = static_cast<size_t>(no_segments);
    if (M.inq_no_elements() != v.channels * n)
        return;
    int* l = segment_map.inq_data_ptr();
    while (true) {
        const VArray D = inq_average_squared_distance(image);
        if (D.inq_no_rows() == 0)
            break;
        std::vector<int> parent(n, -1);
        bool merged = false;
        for (size_t k = 0; k < n; ++k)
            for (size_t m = k + 1; m < n; ++m) {
                const double d = D.inq_data_ptr()[k * n + m];
                // Also drops the -1 of segments that do not touch, which includes labels emptied
                // by an earlier pass.
                if (!(d >= 0 && d <= 50))
                    continue;
                double colour = 0;
                for (size_t c = 0; c < v.channels; ++c) {
                    const double t = M.inq_data_ptr()[c * n + k] - M.inq_data_ptr()[c * n + m];
                    colour += t * t;
                }
                // The sum of squares is compared, without a root: channel differences of 5, 4 and
                // 3 give 25 + 16 + 9 = 50 and still merge.
                if (!(colour <= 50))
                    continue;
                // Parents always point to smaller labels, so this ends.
                size_t root = k;
                while (parent[root] != -1)
                    root = static_cast<size_t>(parent[root]);
                // Links m to the root of k's chain. If 1 already points to 0, the pair (1, 2)
                // sends 2 straight to 0. A later k that also matches m overwrites the link.
                parent[m] = static_cast<int>(root);
                merged = true;
            }
        if (!merged)
            break;
        // Pixels follow one link per pass. Since links lead to smaller labels and a merged label
        // has pixels to move, labels keep falling and the passes come to an end.
        for (size_t j = 0; j < pixel_count(); ++j)
            if (in_range(l[j]) && parent[l[j]] != -1)
                l[j] = parent[l[j]];
    }
    // Renumbering comes first, because the boxes must be gathered under the final labels.
    remove_empty_superpixels();
    refill_boxes_if_cached();
}

// Builds a table from old to new labels and applies it in one pass: counts {4, 0, 7} give {0, -1,
// 1} and two segments. The -1 is never written to the map, as no pixel carries an empty label.
bool VSegmentation::remove_empty_superpixels()
{
    const std::vector<int> h = label_histogram();
    std::vector<int> renumber(h.size(), -1);
    int next = 0;
    for (size_t k = 0; k < h.size(); ++k)
        if (h[k] > 0)
            renumber[k] = next++;
    if (next == no_segments)
        return false;
    int* l = segment_map.inq_data_ptr();
    for (size_t j = 0; j < pixel_count(); ++j)
        if (in_range(l[j]))
            l[j] = renumber[static_cast<size_t>(l[j])];
    // Set after the relabelling, since in_range must still use the old count there. Values at or
    // above the old count stay out of range under the smaller one.
    no_segments = next;
    return true;
}

void VSegmentation::precompute_bounding_boxes()
{
    const Extents e = inq_extents();
    box_min = VArrayInt(2, static_cast<unsigned int>(no_segments));
    box_max = VArrayInt(2, static_cast<unsigned int>(no_segments));
    for (int k = 0; k < no_segments; ++k) {
        box_min.set(0, k, e.min_x[k]);
        box_min.set(1, k, e.min_y[k]);
        box_max.set(0, k, e.max_x[k]);
        box_max.set(1, k, e.max_y[k]);
    }
}

// Each pass picks a target for every segment, follows the targets to their end, relabels the
// pixels and drops emptied labels. Counts and adjacency are then taken afresh, because both the
// sizes and the numbering may have changed.
void VSegmentation::merge_superpixels_min_size(int min_size)
{
    std::vector<int> h = label_histogram();
    int* l = segment_map.inq_data_ptr();
    while (!h.empty() && *std::min_element(h.begin(), h.end()) < min_size) {
        const std::vector<std::set<int>> sets = inq_superpixel_neighbors(1);
        const size_t n = h.size();
        std::vector<int> target(n);
        for (size_t k = 0; k < n; ++k) {
            // A segment of exactly min_size pixels does not start a pass, as the loop tests for
            // smaller ones, but it may move once a pass runs.
            if (h[k] > min_size) {
                target[k] = static_cast<int>(k);
                continue;
            }
            // Sets are ordered, so the search starts at the smallest label and only a strictly
            // larger count replaces it. Touching segments 3 and 4 with 5 pixels each both choose
            // 3; without this tie rule they could swap labels forever.
            int best = *sets[k].begin();
            for (int m : sets[k])
                if (h[m] > h[best])
                    best = m;
            target[k] = best;
        }
        // Along a chain counts grow, or stay and the label falls, so every
        // chain ends within n steps.
        std::vector<int> end(n);
        // Resolves chains so that pixels go straight to the final segment. With min_size 10 and
        // counts 3, 8 and 40 in a row, 0 targets 1 and 1 targets 2, so both end at 2.
        for (size_t k = 0; k < n; ++k) {
            int t = static_cast<int>(k);
            for (size_t s = 0; s < n && target[t] != t; ++s)
                t = target[t];
            end[k] = t;
        }
        bool changed = false;
        for (size_t j = 0; j < pixel_count(); ++j)
            if (in_range(l[j]) && end[l[j]] != l[j]) {
                l[j] = end[l[j]];
                changed = true;
            }
        // The call stands on the left of the || so that it runs even when changed is already true.
        changed = remove_empty_superpixels() || changed;
        refill_boxes_if_cached();
        // Nothing could merge: another pass would repeat this one.
        if (!changed)
            break;
        h = label_histogram();
    }
}

// Flood-fills from the first unnumbered pixel in raster order, so a row 0 0 1 0 becomes 0 0 1 2.
// Pixels with a value at or above the segment count are split and numbered as well, after which
// every value is in range.
void VSegmentation::enforce_connected_superpixels()
{
    const unsigned int W = inq_width(), H = inq_height();
    const size_t P = pixel_count();
    const int* old = labels();
    // The new numbers go to a separate buffer, with -1 for not yet visited, because the old labels
    // are still compared until the last piece is filled.
    std::vector<int> fresh(P, -1);
    // An explicit stack instead of recursion, whose depth could reach the number of pixels in a
    // large piece.
    std::vector<std::pair<unsigned int, unsigned int>> stack;
    int pieces = 0;
    for (unsigned int r = 0; r < H; ++r)
        for (unsigned int c = 0; c < W; ++c) {
            const size_t start = static_cast<size_t>(r) * W + c;
            if (fresh[start] != -1)
                continue;
            const int label = old[start];
            const int piece = pieces++;
            fresh[start] = piece;
            stack.assign(1, {r, c});
            while (!stack.empty()) {
                const auto [y, x] = stack.back();
                stack.pop_back();
                auto visit = [&](unsigned int yy, unsigned int xx) {
                    const size_t j = static_cast<size_t>(yy) * W + xx;
                    if (fresh[j] == -1 && old[j] == label) {
                        // Marked when pushed, not when popped, so a pixel reached from two sides
                        // enters the stack once.
                        fresh[j] = piece;
                        stack.emplace_back(yy, xx);
                    }
                };
                if (y > 0)
                    visit(y - 1, x);
                if (x > 0)
                    visit(y, x - 1);
                if (x + 1 < W)
                    visit(y, x + 1);
                if (y + 1 < H)
                    visit(y + 1, x);
            }
        }
    if (P > 0)
        segment_map.set_data(fresh.data());
    no_segments = pieces;
    refill_boxes_if_cached();
}

// Avoids a scan of the whole map: pixels of both labels are looked for only inside the old label's
// cached box. The map must already hold the split, and the cache must still hold the box from
// before it.
void VSegmentation::update_bb_after_splitting(int old_label, int new_label)
{
    if (!inq_has_bounding_boxes() || !in_range(old_label) || !in_range(new_label) ||
        static_cast<unsigned int>(old_label) >= box_min.inq_no_cols()) {
        VWarn("VSegmentation::update_bb_after_splitting -- needs the box cache and two labels in range\n");
        return;
    }
    const int x0 = box_min.inq(0, old_label), y0 = box_min.inq(1, old_label);
    const int x1 = box_max.inq(0, old_label), y1 = box_max.inq(1, old_label);
    // min x, min y, max x, max y of the old and the new label.
    int box[2][4] = {{x1, y1, x0, y0}, {x1, y1, x0, y0}};
    if (y1 >= y0) {
        const int W = static_cast<int>(inq_width()), H = static_cast<int>(inq_height());
        const int* l = labels();
        for (int r = std::max(y0, 0); r <= std::min(y1, H - 1); ++r)
            for (int c = std::max(x0, 0); c <= std::min(x1, W - 1); ++c) {
                const int k = l[static_cast<size_t>(r) * W + c];
                int* b = k == old_label ? box[0] : k == new_label ? box[1] : nullptr;
                if (b == nullptr)
                    continue;
                b[0] = std::min(b[0], c);
                b[1] = std::min(b[1], r);
                b[2] = std::max(b[2], c);
                b[3] = std::max(b[3], r);
            }
    }
    auto store = [&](int label, const int* b) {
        box_min.set(0, label, b[0]);
        box_min.set(1, label, b[1]);
        box_max.set(0, label, b[2]);
        box_max.set(1, label, b[3]);
    };
    store(old_label, box[0]);
    const unsigned int have = std::min(box_min.inq_no_cols(), box_max.inq_no_cols());
    // A cache filled before the split has no column for the new label, so both arrays are widened
    // to the current segment count, keeping their columns. This has to happen before the new
    // label's box is stored.
    if (have < static_cast<unsigned int>(no_segments)) {
        const VArrayInt extra(2, static_cast<unsigned int>(no_segments) - have);
        box_min = box_min.inq_cols(0, static_cast<int>(have) - 1).inq_concat_right(extra);
        box_max = box_max.inq_cols(0, static_cast<int>(have) - 1).inq_concat_right(extra);
    }
    store(new_label, box[1]);
}

}  // namespace HLXVisionLib
