/*
 * Turns an image into a map of bit codes, one per pixel, and pools that map into a grid of block
 * histograms. compute chains the two stages: compute_lbp_image, then compute_descriptor, which
 * hands the members to the static pool_blocks. The stages share border_size, which is derived from
 * radius and patch_width and must be refreshed by compute_border_size whenever either changes. The
 * block counts depend in turn on the border, the region and the block sizes, so the border has to
 * be up to date before they are worked out.
 */
#include "HLXVisionLib/Features/VRegionDescriptorTPLBP.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

const double kPi = 3.14159265358979323846;
// Radii and patch widths beyond these are refused from a configuration.
const double kMaxRadius = 1024.0;
// With radius and patch width both at their limits the border is 1024 + 512 = 1536 pixels.
const unsigned int kMaxPatchWidth = 1024;

}  // namespace

VRegionDescriptorTPLBP::VRegionDescriptorTPLBP() = default;

VRegionDescriptorTPLBP::~VRegionDescriptorTPLBP() = default;

VString VRegionDescriptorTPLBP::inq_sub_component_name() const
{
    return VString("VRegionDescriptorTPLBP");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorTPLBP::clone() const
{
    return std::make_shared<VRegionDescriptorTPLBP>(*this);
}

unsigned int VRegionDescriptorTPLBP::compute_border_size()
{
    // The default radius 2 and width 3 give 2 + ceil(1.5) = 4. This margin is what keeps the
    // patches in compute_lbp_image inside the image, since patch_ssd does no bounds check of its
    // own.
    border_size = static_cast<unsigned int>(VCeil(radius) + VCeil(patch_width * 0.5));
    return border_size;
}

double VRegionDescriptorTPLBP::patch_ssd(const double* image, unsigned int cols, int xa, int ya, int xb, int yb,
                                         unsigned int w)
{
    double sum = 0.0;
    for (unsigned int r = 0; r < w; ++r) {
        // Both corners must be non-negative and both patches must lie inside the image; the caller
        // sees to that through the border.
        const double* a = image + static_cast<size_t>(ya + static_cast<int>(r)) * cols + xa;
        const double* b = image + static_cast<size_t>(yb + static_cast<int>(r)) * cols + xb;
        for (unsigned int c = 0; c < w; ++c) {
            const double d = a[c] - b[c];
            sum += d * d;
        }
    }
    return sum;
}

unsigned int VRegionDescriptorTPLBP::block_count(int region, unsigned int border, unsigned int block)
{
    // Signed 64-bit arithmetic lets a region smaller than its borders come out negative instead of
    // wrapping to a huge count. With border 4 and block 20, a region of 68 leaves 60 and gives 3
    // blocks, while 60 leaves 52 and gives 2; the remainder is dropped.
    const long long inner = static_cast<long long>(region) - 2LL * border;
    if (block == 0 || inner <= 0)
        return 0;
    return static_cast<unsigned int>(inner / block);
}

unsigned int VRegionDescriptorTPLBP::pooled_length(unsigned int rows, unsigned int cols, unsigned int bits)
{
    // Checked before the shift, so the shift count stays small. The default 3 x 3 grid with 8 bits
    // gives 9 * 256 = 2304 values; one block at 24 bits just fits the limit, and two give 0.
    if (bits > max_patches)
        return 0;
    const unsigned long long n = static_cast<unsigned long long>(rows) * cols * (1ULL << bits);
    return n <= (1ULL << 24) ? static_cast<unsigned int>(n) : 0u;
}

VArray VRegionDescriptorTPLBP::pool_blocks(const VArray& codes, unsigned int offset, unsigned int bx,
                                           unsigned int by, unsigned int nbx, unsigned int nby, unsigned int bits,
                                           double keep)
{
    const unsigned int length = pooled_length(nby, nbx, bits);
    VArray result(length, 1);
    if (length == 0)
        return result;
    const unsigned int bins = 1u << bits;
    double* out = result.inq_data_ptr();
    for (unsigned int j = 0; j < nby; ++j)
        for (unsigned int i = 0; i < nbx; ++i) {
            // Block corners are computed in 64 bits so that a large offset or block size fails the
            // bounds test below rather than wrapping round to a valid-looking position.
            const unsigned long long r0 = offset + static_cast<unsigned long long>(by) * j;
            const unsigned long long c0 = offset + static_cast<unsigned long long>(bx) * i;
            VArray block;
            // A block reaching outside the code image counts nothing.
            if (by > 0 && bx > 0 && r0 + by - 1 < codes.inq_no_rows() && c0 + bx - 1 < codes.inq_no_cols())
                block = codes.inq_sub_array(static_cast<unsigned int>(r0), static_cast<unsigned int>(r0 + by - 1),
                                            static_cast<unsigned int>(c0), static_cast<unsigned int>(c0 + bx - 1));
            else
                VWarn("VArray::inq_sub_array - input arguments are invalid\n");
            VArray h = block.inq_histogram_int(0, static_cast<int>(bins - 1));
            double norm = h.inq_frobenius_norm();
            double* hp = h.inq_data_ptr();
            // Bins are scaled to unit norm and the weak ones cleared in one pass. Counts of 10 and
            // 1 become about 0.995 and 0.0995; with a keep threshold of 0.2 the second goes to 0.
            // The negated test also clears a bin exactly at the threshold.
            for (unsigned int k = 0; k < bins; ++k) {
                hp[k] = norm > 0.0 ? hp[k] / norm : 0.0;
                if (!(hp[k] > keep))
                    hp[k] = 0.0;
            }
            // Clearing bins has shortened the vector, so the norm is taken again; in the example
            // above the remaining bin ends at 1.
            norm = h.inq_frobenius_norm();
            // Blocks are laid out row by row: with 3 blocks a row and 256 bins, row 1, column 2 is
            // block 5 and starts at value 1280.
            double* slice = out + static_cast<size_t>(j * nbx + i) * bins;
            for (unsigned int k = 0; k < bins; ++k)
                slice[k] = norm > 0.0 ? hp[k] / norm : 0.0;
        }
    return result;
}

unsigned int VRegionDescriptorTPLBP::inq_descriptor_length() const
{
    return pooled_length(no_blocks_y, no_blocks_x, no_patches);
}

void VRegionDescriptorTPLBP::set_height_width(int height, int width, bool fixed_size)
{
    // The base call comes first because the counts below are worked out from the region members.
    VRegionDescriptorBase::set_height_width(height, width, fixed_size);
    no_blocks_x = block_count(region_width, border_size, block_x_size);
    no_blocks_y = block_count(region_height, border_size, block_y_size);
}

VArray VRegionDescriptorTPLBP::compute_lbp_image(const VArray& image) const
{
    const unsigned int C = image.inq_no_cols(), R = image.inq_no_rows();
    VArray codes(R, C);
    if (image.inq_is_empty())
        return codes;
    const double* g = image.inq_data_ptr();
    const int w = static_cast<int>(patch_width);
    // For an odd width the halves differ: width 3 gives 1 and 2, so the centre patch starts at x -
    // 1 and a circle patch at x + dx - 2. The border is built from the larger half.
    const int half_down = w / 2, half_up = VCeil(w * 0.5);
    // The limit grows with the patch area, so diff_threshold means the same per pixel at any
    // width. The defaults give 0.01 * 65025 * 9 / 9 = 650.25, and width 6 gives 2601.
    const double limit = diff_threshold * 255.0 * 255.0 * w * w / 9.0;
    std::vector<int> dx1(no_patches), dy1(no_patches), dx2(no_patches), dy2(no_patches);
    for (unsigned int k = 0; k < no_patches; ++k) {
        // The second patch of a pair lies patch_offset steps further round the circle. With 8
        // patches, offset 5 and radius 2, pair 0 compares offset (2, 0) with the one at 225
        // degrees, (-1, -1). Angles beyond a full turn need no wrapping, as sine and cosine
        // repeat.
        const double a1 = 2.0 * kPi * k / no_patches, a2 = 2.0 * kPi * (k + patch_offset) / no_patches;
        dx1[k] = VRound(std::cos(a1) * radius);
        dy1[k] = VRound(std::sin(a1) * radius);
        dx2[k] = VRound(std::cos(a2) * radius);
        dy2[k] = VRound(std::sin(a2) * radius);
    }
    const unsigned int b = border_size;
    // Written as y + b < R because R - b would wrap for an image smaller than the border; such an
    // image simply gets no codes computed.
    for (unsigned int y = b; y + b < R; ++y)
        for (unsigned int x = b; x + b < C; ++x) {
            const int cx = static_cast<int>(x) - half_down, cy = static_cast<int>(y) - half_down;
            unsigned int code = 0;
            for (unsigned int k = 0; k < no_patches; ++k) {
                const double d1 = patch_ssd(g, C, cx, cy, static_cast<int>(x) + dx1[k] - half_up,
                                            static_cast<int>(y) + dy1[k] - half_up, patch_width);
                const double d2 = patch_ssd(g, C, cx, cy, static_cast<int>(x) + dx2[k] - half_up,
                                            static_cast<int>(y) + dy2[k] - half_up, patch_width);
                // The difference is signed: a bit is set when the first patch is the worse match
                // by more than the limit. In a flat area both sums are 0, so with a positive
                // threshold the code is 0.
                if (d1 - d2 > limit)
                    code += 1u << k;
            }
            codes.inq_data_ptr()[static_cast<size_t>(y) * C + x] = code;
        }
    return codes;
}

VArray VRegionDescriptorTPLBP::compute_descriptor(const VArray& codes) const
{
    // patch_offset does two jobs: it spaces the patch pairs and places the corner of the block
    // grid, so changing it alters both the codes and the pooling. With the defaults the grid
    // covers pixels 5 to 64 each way.
    return pool_blocks(codes, patch_offset, block_x_size, block_y_size, no_blocks_x, no_blocks_y, no_patches,
                       keep_threshold);
}

VArray VRegionDescriptorTPLBP::compute(const VArray& image) const
{
    return compute_descriptor(compute_lbp_image(image));
}

bool VRegionDescriptorTPLBP::train(const std::vector<VArray>& images)
{
    // On failure the block counts are left as they were. On success they are recomputed from the
    // region and block sizes as they stand after this call.
    if (!take_region_and_blocks_from(images, block_x_size, block_y_size))
        return false;
    no_blocks_x = block_count(region_width, border_size, block_x_size);
    no_blocks_y = block_count(region_height, border_size, block_y_size);
    return true;
}

VXmlNode VRegionDescriptorTPLBP::write_config_to_xml(VXmlDoc& doc)
{
    // The block counts are not part of the configuration; write_params_to_xml stores them.
    VXmlNode node(doc, "VRegionDescriptorTPLBP");
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    node.add_property("patch_width", patch_width);
    node.add_property("patch_offset", patch_offset);
    node.add_property("radius", radius);
    node.add_property("diff_threshold", diff_threshold);
    node.add_property("no_patches", no_patches);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    return node;
}

VXmlNode VRegionDescriptorTPLBP::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptionTPLBPParams");
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    node.add_property("no_blocks_x", no_blocks_x);
    node.add_property("no_blocks_y", no_blocks_y);
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    return node;
}

bool VRegionDescriptorTPLBP::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    // Width, radius and patch count go through locals so that each can be range-checked. A refused
    // value leaves its member unchanged and does not hold back the others.
    unsigned int w = patch_width, s = no_patches;
    double r = radius;
    node.inq_prop_val("patch_width", &w);
    node.inq_prop_val("patch_offset", &patch_offset);
    node.inq_prop_val("radius", &r);
    node.inq_prop_val("diff_threshold", &diff_threshold);
    node.inq_prop_val("no_patches", &s);
    node.inq_prop_val("flip_x", &flip_x_flag);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    if (w <= kMaxPatchWidth)
        patch_width = w;
    else
        VWarn("VRegionDescriptorTPLBP -- the patch width must be at most 1024\n");
    // Both comparisons are false for NaN, so that is refused too.
    if (r >= 0.0 && r <= kMaxRadius)
        radius = r;
    else
        VWarn("VRegionDescriptorTPLBP -- the radius must be 0 to 1024\n");
    if (s >= 1 && s <= max_patches)
        no_patches = s;
    else
        VWarn("VRegionDescriptorTPLBP -- the patch count must be 1 to 24\n");
    // Must follow the checks above, because the border depends on the accepted radius and patch
    // width.
    compute_border_size();
    return true;
}

void VRegionDescriptorTPLBP::read_blocks(const VXmlNode& node)
{
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("no_blocks_x", &no_blocks_x);
    node.inq_prop_val("no_blocks_y", &no_blocks_y);
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
}

bool VRegionDescriptorTPLBP::read_params_from_xml(const VXmlNode& node)
{
    read_blocks(node);
    // The border is stored in neither XML node, so it is derived again from the current radius and
    // patch width. The block counts, by contrast, are taken from the node as written.
    compute_border_size();
    return true;
}

}  // namespace HLXVisionLib
