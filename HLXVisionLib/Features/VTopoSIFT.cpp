/*
 * Reduces a picture to a gradient magnitude and a quantised direction per pixel, and builds a SIFT
 * descriptor from them only when a pixel is asked for. A query lays a square grid of blocks around
 * the pixel and adds each magnitude to the direction bin of its block. Block size and block count
 * take effect at query time, but directions are quantised with the orientation count in force
 * during compute, so a new orientation count calls for another compute.
 */
#include "HLXVisionLib/Features/VTopoSIFT.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace HLXVisionLib {

namespace {

constexpr std::int64_t kMaxLength = 1 << 20;

}  // namespace

VTopoSIFT::VTopoSIFT() = default;

VTopoSIFT::~VTopoSIFT() = default;

VString VTopoSIFT::inq_sub_component_name() const
{
    return VString("VTopoSIFT");
}

// Checks the three counts together, since the descriptor length depends on two of them. At most
// 255 orientations keeps each bin number within the unsigned char of the bin image. The length
// limit allows at most 1024 blocks a side, so with 2^20 pixels per block half_extent reaches 512 *
// 2^20 = 2^29, which still fits an int.
bool VTopoSIFT::usable(int pixels, int sub_blocks, int orientations)
{
    if (pixels < 1 || sub_blocks < 1 || orientations < 1 || orientations > 255 || pixels > (1 << 20))
        return false;
    const std::int64_t s = sub_blocks;
    return s * s * orientations <= kMaxLength;
}

// Has to follow a change of any of the counts, because queries use these two values directly.
// Blocks of 4 pixels, 4 a side, with 8 orientations give a half extent of 8 and a length of 4 * 4
// * 8 = 128. The halving is an integer division: 3 blocks of 4 pixels give 4.
void VTopoSIFT::update_derived()
{
    half_extent = (sub_blocks / 2) * pixels_per_sub_block;
    descriptor_length = sub_blocks * sub_blocks * orientations;
}

void VTopoSIFT::set_parameter(VTopoSiftParam p, int value)
{
    // The new value is tried in copies, so a refused one leaves the members as they were.
    int pixels = pixels_per_sub_block, blocks = sub_blocks, bins_per_block = orientations;
    switch (p) {
    case V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK:
        pixels = value;
        break;
    case V_TOPO_SIFT_SUB_BLOCKS:
        blocks = value;
        break;
    case V_TOPO_SIFT_ORIENTATIONS:
        bins_per_block = value;
        break;
    default:
        update_derived();
        return;
    }
    if (!usable(pixels, blocks, bins_per_block)) {
        VWarn("VTopoSIFT::set_parameter -- the value %d cannot be used: counts must be at least 1, orientations at "
              "most 255 and the descriptor at most 1048576 values\n",
              value);
        return;
    }
    pixels_per_sub_block = pixels;
    sub_blocks = blocks;
    orientations = bins_per_block;
    update_derived();
}

int VTopoSIFT::inq_parameter(VTopoSiftParam p) const
{
    switch (p) {
    case V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK:
        return pixels_per_sub_block;
    case V_TOPO_SIFT_SUB_BLOCKS:
        return sub_blocks;
    case V_TOPO_SIFT_ORIENTATIONS:
        return orientations;
    }
    return -1;
}

VXmlNode VTopoSIFT::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptionSIFTParams");
    node.add_property("no_pixels_per_sub_block", pixels_per_sub_block);
    node.add_property("no_orientations", orientations);
    node.add_property("no_sub_blocks", sub_blocks);
    return node;
}

bool VTopoSIFT::read_config_from_xml(const VXmlNode& node)
{
    // Each property goes through set_parameter and is checked against the other counts as they
    // stand at that moment. A refused value warns and keeps the old count, and the result is still
    // true.
    int value = 0;
    if (node.inq_prop_val("no_pixels_per_sub_block", &value))
        set_parameter(V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK, value);
    if (node.inq_prop_val("no_orientations", &value))
        set_parameter(V_TOPO_SIFT_ORIENTATIONS, value);
    if (node.inq_prop_val("no_sub_blocks", &value))
        set_parameter(V_TOPO_SIFT_SUB_BLOCKS, value);
    update_derived();
    return true;
}

void VTopoSIFT::get_quantised_gradient(const VArray& grey, VArray* magnitude_out, VImage* bins_out) const
{
    const unsigned int H = grey.inq_no_rows(), W = grey.inq_no_cols();
    *magnitude_out = VArray(H, W);
    *bins_out = VImage(H, W);
    // The 3x3 kernels have no full neighbourhood in so small a picture, so both outputs stay as
    // just created.
    if (H < 3 || W < 3)
        return;
    VArray gx(H, W), gy(H, W);
    VPreProcConvolver::convolve_raw_kernel(grey, &gx, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
    VPreProcConvolver::convolve_raw_kernel(grey, &gy, VPreProcConvolver::FILTER_SOBELY_3x3, 3, 3);
    const double* px = gx.inq_data_ptr();
    const double* py = gy.inq_data_ptr();
    double* m = magnitude_out->inq_data_ptr();
    unsigned char* b = bins_out->inq_data_ptr();
    // The outer ring is skipped for want of neighbours and keeps its initial values. Writing r + 1
    // < H avoids H - 1 on an unsigned number.
    for (unsigned int r = 1; r + 1 < H; ++r)
        for (unsigned int c = 1; c + 1 < W; ++c) {
            const size_t i = static_cast<size_t>(r) * W + c;
            // The angle is shifted to 0..2 pi, scaled to 0..orientations and rounded to the
            // nearest bin. With 8 orientations a gradient along positive x has angle 0 and gives
            // pi * 8 / (2 pi) = 4. A full turn gives 8, the same direction as 0, and is folded
            // back below. The small offsets give a flat pixel a definite direction, while its
            // magnitude stays 0.
            int bin = VRound((std::atan2(py[i] + 1e-10, px[i] + 1e-10) + M_PI) * orientations / (2.0 * M_PI));
            if ((bin & 0xff) == orientations)
                bin = 0;
            // A value that is not a number has no direction.
            if (bin < 0 || bin >= orientations)
                continue;
            b[i] = static_cast<unsigned char>(bin);
            m[i] = std::sqrt(px[i] * px[i] + py[i] * py[i]);
        }
}

bool VTopoSIFT::compute(const VArray& image)
{
    const VArray grey = image.inq_rgb_to_gray();
    magnitude = VArray();
    bins = VImage();
    get_quantised_gradient(grey, &magnitude, &bins);
    width = static_cast<int>(grey.inq_no_cols());
    height = static_cast<int>(grey.inq_no_rows());
    return true;
}

VArray VTopoSIFT::inq_descriptor(int x, int y) const
{
    return inq_descriptor(x, y, true);
}

// Accumulates straight into a new VArray, which therefore has to start out as zeros. Blocks that
// contribute nothing keep their places in the descriptor, so its length does not depend on the
// position.
VArray VTopoSIFT::inq_descriptor(int x, int y, bool normalise) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) {
        VWarn("VTopoSIFT::inq_descriptor -- (x,y) outside image range\n");
        return VArray();
    }
    VArray d(static_cast<unsigned int>(descriptor_length), 1);
    double* out = d.inq_data_ptr();
    const double* m = magnitude.inq_data_ptr();
    const unsigned char* b = bins.inq_data_ptr();
    const std::int64_t W = width, H = height, p = pixels_per_sub_block;
    for (int f = 0; f < sub_blocks; ++f) {
        // With x = 20, a half extent of 8 and 4 blocks of 4 pixels, the blocks start at 12, 16, 20
        // and 24 and cover columns 12 to 27. A block that starts left of the image is left out
        // whole, while one that crosses the right edge is cut there; rows are treated alike.
        const std::int64_t c0 = x - half_extent + f * p;
        if (c0 < 0 || c0 >= W)
            continue;
        const std::int64_t c1 = std::min(c0 + p, W);
        for (int o = 0; o < sub_blocks; ++o) {
            const std::int64_t r0 = y - half_extent + o * p;
            if (r0 < 0 || r0 >= H)
                continue;
            const std::int64_t r1 = std::min(r0 + p, H);
            // Blocks are stored row by row, each with its orientations side by side: o = 1, f = 2
            // with 4 blocks a side and 8 orientations starts at (4 + 2) * 8 = 48.
            double* block = out + static_cast<std::int64_t>(o * sub_blocks + f) * orientations;
            // Bins of a computation with more orientations are left out.
            for (std::int64_t r = r0; r < r1; ++r)
                for (std::int64_t c = c0; c < c1; ++c)
                    if (b[r * W + c] < orientations)
                        block[b[r * W + c]] += m[r * W + c];
        }
    }
    if (normalise) {
        // A descriptor without magnitude has no direction to scale to.
        if (d.inq_norm_squared() > 0.0)
            d.normalise_columns_euclidean();
        // Clipping limits the weight of a few strong gradients. It shortens the vector, hence the
        // second scaling, after which values may again exceed 0.2.
        d.clip_above(0.2);
        if (d.inq_norm_squared() > 0.0)
            d.normalise_columns_euclidean();
    }
    return d;
}

VArray VTopoSIFT::inq_descriptor_full() const
{
    const unsigned int L = static_cast<unsigned int>(descriptor_length);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    VArray full(L, static_cast<unsigned int>(n));
    double* out = full.inq_data_ptr();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const VArray d = inq_descriptor(x, y);
            const size_t col = static_cast<size_t>(x) + static_cast<size_t>(y) * width;
            // The matrix lies row by row in memory, so value k of a pixel is n entries after value
            // k - 1. In a 100 by 50 picture n is 5000, and value 1 of pixel (3, 2) goes to 5000 +
            // 203 = 5203.
            for (unsigned int k = 0; k < L && k < d.inq_no_rows(); ++k)
                out[static_cast<size_t>(k) * n + col] = d.inq_data_ptr()[k];
        }
    return full;
}

}  // namespace HLXVisionLib
