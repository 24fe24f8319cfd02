#include "HLXVisionLib/Processing/VConnectedComponent.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace HLXVisionLib {

namespace {

const char* const kLayerWarning =
    "VConnectedComponents::compute_ccs_no_bounds -- the array should have no more than one layer.\n";

struct Offset {
    int dr, dc;
};

const Offset kFour[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
const Offset kEight[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};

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

// The four-connected two-pass labelling with an equivalence table. take(i)
// says whether linear pixel i takes part, flag(i, r, c) whether it carries the
// flag. Afterwards labels holds every pixel's provisional label (0
// outside), parent[label] its root and flags[label] the OR of its
// component's pixel flags.
struct TwoPass {
    std::vector<int32_t> labels;
    std::vector<int32_t> parent;
    std::vector<uint8_t> flags;

    template <typename Take, typename Flag>
    void run(unsigned int rows, unsigned int cols, Take take, Flag flag)
    {
        const size_t n = static_cast<size_t>(rows) * cols;
        labels.assign(n, 0);
        parent.assign(1, 0);
        flags.assign(1, 0);
        for (unsigned int r = 0; r < rows; ++r) {
            const size_t row = static_cast<size_t>(r) * cols;
            for (unsigned int c = 0; c < cols; ++c) {
                const size_t i = row + c;
                if (!take(i))
                    continue;
                const uint8_t f = flag(i, r, c) ? 1 : 0;
                const int32_t left = c > 0 ? labels[i - 1] : 0;
                const int32_t up = r > 0 ? labels[i - cols] : 0;
                int32_t mine;
                if (left == 0 && up == 0) {
                    mine = static_cast<int32_t>(parent.size());
                    parent.push_back(mine);
                    flags.push_back(0);
                } else if (left == 0 || up == 0) {
                    mine = left != 0 ? left : up;
                } else {
                    mine = left;
                    if (up != left && labels[i - cols - 1] == 0) {
                        int32_t a = left, b = up;
                        while (parent[static_cast<size_t>(a)] != a)
                            a = parent[static_cast<size_t>(a)];
                        while (parent[static_cast<size_t>(b)] != b)
                            b = parent[static_cast<size_t>(b)];
                        if (a != b)
                            parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
                    }
                    flags[static_cast<size_t>(up)] |= f;
                }
                labels[i] = mine;
                flags[static_cast<size_t>(mine)] |= f;
            }
        }
        // Parents are always smaller than their children, so one pass in
        // increasing order leaves every label pointing at its root.
        for (size_t k = 1; k < parent.size(); ++k)
            parent[k] = parent[static_cast<size_t>(parent[k])];
        for (size_t k = 1; k < parent.size(); ++k)
            flags[static_cast<size_t>(parent[k])] |= flags[k];
        for (size_t k = 1; k < parent.size(); ++k)
            flags[k] = flags[static_cast<size_t>(parent[k])];
    }

    // Roots numbered 1, 2, ... in increasing order (those with their flag
    // set only, when flagged_only), every label mapped to its root's
    // number; 0 for labels left out.
    std::vector<int32_t> numbering(bool flagged_only, int32_t* kept) const
    {
        std::vector<int32_t> number(parent.size(), 0);
        int32_t next = 0;
        for (size_t k = 1; k < parent.size(); ++k) {
            if (parent[k] == static_cast<int32_t>(k))
                number[k] = !flagged_only || flags[k] ? ++next : 0;
            else
                number[k] = number[static_cast<size_t>(parent[k])];
        }
        *kept = next;
        return number;
    }
};

bool on_border(unsigned int r, unsigned int c, unsigned int rows, unsigned int cols)
{
    return r == 0 || c == 0 || r + 1 == rows || c + 1 == cols;
}

// The blobs of the numbered components, each in raster order.
VBlobVec blobs_of(const TwoPass& pass, const std::vector<int32_t>& number, int32_t kept, int width,
                  bool store_background)
{
    VBlobVec out(kept + 1, width);
    for (size_t i = 0; i < pass.labels.size(); ++i) {
        const int32_t l = pass.labels[i];
        if (l == 0) {
            if (store_background)
                out.blobs[0].indices.push_back(static_cast<int>(i));
            continue;
        }
        const int32_t k = number[static_cast<size_t>(l)];
        if (k > 0)
            out.blobs[static_cast<size_t>(k)].indices.push_back(static_cast<int>(i));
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
                                bool four_connected, bool with_bounds, VArrayInt* labels)
{
    VArrayInt scratch;
    VArrayInt& out = labels ? *labels : scratch;
    if (rows > 0 && cols > 0)
        out.zeros(rows, cols, 1);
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
    int32_t* lab = out.inq_data_ptr();
    const Offset* offsets = four_connected ? kFour : kEight;
    const int n_offsets = four_connected ? 4 : 8;
    const int R = static_cast<int>(rows), C = static_cast<int>(cols);
    // Least and greatest row and column: the background's first, then one
    // box per component.
    struct Box {
        int r0, r1, c0, c1;
    };
    const Box none{R, -1, C, -1};
    std::vector<Box> boxes;
    if (with_bounds)
        boxes.push_back(none);
    auto grow = [](Box& b, int r, int c) {
        b.r0 = std::min(b.r0, r);
        b.r1 = std::max(b.r1, r);
        b.c0 = std::min(b.c0, c);
        b.c1 = std::max(b.c1, c);
    };
    // Pixels are labelled as they are pushed, so each is pushed once; the
    // labels are those of a fill that labels on popping, since every pixel
    // reached is given the component's label either way.
    struct Cell {
        int r, c;
    };
    std::vector<Cell> stack;
    stack.reserve(1024);
    int32_t zeros = 0;
    for (int r = 0; r < R; ++r) {
        const T* row = data + static_cast<size_t>(r) * cols;
        const int32_t* lrow = lab + static_cast<size_t>(r) * cols;
        for (int c = 0; c < C; ++c) {
            if (row[c] == 0) {
                ++zeros;
                if (with_bounds)
                    grow(boxes[0], r, c);
                continue;
            }
            if (lrow[c] != 0)
                continue;
            const int32_t k = ++count;
            int32_t size = 0;
            Box box = none;
            lab[static_cast<size_t>(r) * cols + c] = k;
            stack.push_back({r, c});
            while (!stack.empty()) {
                const Cell p = stack.back();
                stack.pop_back();
                ++size;
                if (with_bounds)
                    grow(box, p.r, p.c);
                const bool inner = p.r > 0 && p.r + 1 < R && p.c > 0 && p.c + 1 < C;
                const size_t pi = static_cast<size_t>(p.r) * cols + p.c;
                for (int o = 0; o < n_offsets; ++o) {
                    const int qr = p.r + offsets[o].dr, qc = p.c + offsets[o].dc;
                    if (!inner && (qr < 0 || qr >= R || qc < 0 || qc >= C))
                        continue;
                    const size_t q = pi + static_cast<ptrdiff_t>(offsets[o].dr) * C + offsets[o].dc;
                    if (data[q] != 0 && lab[q] == 0) {
                        lab[q] = k;
                        stack.push_back({qr, qc});
                    }
                }
            }
            sizes.push_back(size);
            if (with_bounds)
                boxes.push_back(box);
        }
    }
    sizes[0] = zeros;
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

VArrayInt VConnectedComponent::compute_image(const VArrayInt& image, bool four_connected, int* n)
{
    VConnectedComponent cc;
    VArrayInt labels = cc.inq_connected_component_image(image, four_connected, false, false);
    if (n)
        *n = cc.count;
    return labels;
}

VArrayInt VConnectedComponent::compute_image(const VImage& image, bool four_connected, int* n)
{
    VConnectedComponent cc;
    VArrayInt labels = cc.inq_connected_component_image(image, four_connected, false, false);
    if (n)
        *n = cc.count;
    return labels;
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
    VConnectedComponent cc;
    const VBlobVec regions = cc.inq_components(image, true);
    const unsigned char* im = image.inq_data_ptr();
    const unsigned char* ma = mask.inq_data_ptr();
    for (const VBlob& b : regions.blobs)
        for (int p : b.indices)
            if (im[p] != 0 && ma[p] != 0) {
                b.set_pixels(1, &out);
                break;
            }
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
    const size_t n = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    unsigned char* res = result.inq_data_ptr();
    if (remove_small) {
        VConnectedComponent cc;
        const VArrayInt labels = cc.inq_connected_component_image(result, true, false, false);
        for (size_t i = 0; i < n; ++i)
            if (cc.sizes[static_cast<size_t>(labels.inq_data_ptr()[i])] < min_size)
                res[i] = 0;
    }
    if (fill_holes) {
        VImage zero = zeros_like(result);
        for (size_t i = 0; i < n; ++i)
            zero.inq_data_ptr()[i] = res[i] == 0 ? 1 : 0;
        VConnectedComponent cc;
        const VArrayInt labels = cc.inq_connected_component_image(zero, true, false, false);
        for (size_t i = 0; i < n; ++i)
            if (cc.sizes[static_cast<size_t>(labels.inq_data_ptr()[i])] < min_size)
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
    TwoPass pass;
    pass.run(
        image.inq_no_rows(), image.inq_no_cols(), [&](size_t i) { return im[i] != 0 || ma[i] != 0; },
        [&](size_t i, unsigned int, unsigned int) { return im[i] != 0; });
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
    TwoPass pass;
    pass.run(
        rows, cols, [&](size_t i) { return im[i] != 0; }, [&](size_t, unsigned int r, unsigned int c) { return on_border(r, c, rows, cols); });
    for (size_t i = 0; i < pass.labels.size(); ++i) {
        const int32_t l = pass.labels[i];
        if (l != 0 && (pass.flags[static_cast<size_t>(l)] != 0) == keep)
            out.inq_data_ptr()[i] = 1;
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
    TwoPass pass;
    pass.run(
        image.inq_no_rows(), image.inq_no_cols(), [&](size_t i) { return im[i] != 0; },
        [](size_t, unsigned int, unsigned int) { return false; });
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
    TwoPass pass;
    pass.run(
        image.inq_no_rows(), image.inq_no_cols(), [&](size_t i) { return im[i] != 0; },
        [&](size_t i, unsigned int, unsigned int) { return se[i] != 0; });
    int32_t kept = 0;
    const std::vector<int32_t> number = pass.numbering(true, &kept);
    return blobs_of(pass, number, kept, width, false);
}

}  // namespace HLXVisionLib
