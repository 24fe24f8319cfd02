/*
 * Describes a region by four-patch codes: compute first builds an image of codes with
 * compute_lbp_image, then compute_descriptor pools them into block histograms. Patch differences,
 * block counts and pooling come from static members of VRegionDescriptorTPLBP. border_size depends
 * on the radii and the patch width, and both the pixel loop and the block counts depend on it, so
 * it has to be refreshed after those values change. The block counts are set by set_height_width,
 * by train or from the parameters node.
 */
#include "HLXVisionLib/Features/VRegionDescriptorFPLBP.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VRegionDescriptorTPLBP.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

const double kPi = 3.14159265358979323846;
// With radii and patch width held to 1024, the border is at most 1024 + 512 = 1536 pixels, and the
// patch offsets stay small enough for int.
const double kMaxRadius = 1024.0;
const unsigned int kMaxPatchWidth = 1024;

}  // namespace

VRegionDescriptorFPLBP::VRegionDescriptorFPLBP() = default;

VRegionDescriptorFPLBP::~VRegionDescriptorFPLBP() = default;

VString VRegionDescriptorFPLBP::inq_sub_component_name() const
{
    return VString("VRegionDescriptorFPLBP");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorFPLBP::clone() const
{
    return std::make_shared<VRegionDescriptorFPLBP>(*this);
}

unsigned int VRegionDescriptorFPLBP::compute_border_size()
{
    // The defaults give ceil(5) + ceil(1.5) = 5 + 2 = 7. The margin covers the farthest reach of a
    // patch: its centre distance plus the shift to its top-left corner.
    border_size = static_cast<unsigned int>(VCeil(std::max(inner_radius, outer_radius)) + VCeil(patch_width * 0.5));
    return border_size;
}

unsigned int VRegionDescriptorFPLBP::inq_descriptor_length() const
{
    return VRegionDescriptorTPLBP::pooled_length(no_blocks_y, no_blocks_x, no_patches);
}

void VRegionDescriptorFPLBP::set_height_width(int height, int width, bool fixed_size)
{
    // The base call comes first because the block counts below are derived from the region size.
    VRegionDescriptorBase::set_height_width(height, width, fixed_size);
    no_blocks_x = VRegionDescriptorTPLBP::block_count(region_width, border_size, block_x_size);
    no_blocks_y = VRegionDescriptorTPLBP::block_count(region_height, border_size, block_y_size);
}

VArray VRegionDescriptorFPLBP::compute_lbp_image(const VArray& region) const
{
    const unsigned int C = region.inq_no_cols(), R = region.inq_no_rows();
    VArray codes(R, C);
    if (region.inq_is_empty())
        return codes;
    const double* g = region.inq_data_ptr();
    const int w = static_cast<int>(patch_width);
    const int half_up = VCeil(w * 0.5);
    // The threshold grows with the patch area, relative to a 3 by 3 patch. With diff_threshold
    // 0.01 it is 650.25 for width 3 and 2601 for width 6, on a sum of squared differences.
    const double limit = diff_threshold * 255.0 * 255.0 * w * w / 9.0;
    const unsigned int S = no_patches, half = S / 2;
    // Offsets of a patch's top-left corner on a circle at step m.
    auto corner = [&](double r, unsigned int m, int& dx, int& dy) {
        // m may run past S, as in k + half + patch_offset; sine and cosine repeat after a full
        // turn, so no modulo is needed.
        const double phi = 2.0 * kPi * m / S;
        dx = VRound(r * std::cos(phi)) - half_up;
        dy = VRound(r * std::sin(phi)) - half_up;
    };
    // The offsets are the same for every pixel, so they are worked out once: eight ints per step,
    // an x and y for each of four patch corners.
    std::vector<int> off(8 * S);
    for (unsigned int k = 0; k < S; ++k) {
        int* o = off.data() + 8 * k;
        // With the defaults and k = 0, the inner corner lies at (4 - 2, 0 - 2) = (2, -2) and the
        // opposite outer one at (-5 - 2, 0 - 2) = (-7, -2), just within the border of 7.
        corner(inner_radius, k, o[0], o[1]);
        corner(inner_radius, k + patch_offset, o[2], o[3]);
        corner(outer_radius, k + half, o[4], o[5]);
        corner(outer_radius, k + half + patch_offset, o[6], o[7]);
    }
    const unsigned int b = border_size;
    // Written as y + b < R because R - b would wrap around in unsigned arithmetic for an image
    // smaller than the border; here such an image simply has no pixels to code. At 60 columns and
    // border 7, x runs from 7 to 52.
    for (unsigned int y = b; y + b < R; ++y)
        for (unsigned int x = b; x + b < C; ++x) {
            const int xi = static_cast<int>(x), yi = static_cast<int>(y);
            unsigned int code = 0;
            for (unsigned int k = 0; k < S; ++k) {
                const int* o = off.data() + 8 * k;
                const double d13 =
                    VRegionDescriptorTPLBP::patch_ssd(g, C, xi + o[4], yi + o[5], xi + o[0], yi + o[1], patch_width);
                const double d24 =
                    VRegionDescriptorTPLBP::patch_ssd(g, C, xi + o[6], yi + o[7], xi + o[2], yi + o[3], patch_width);
                // The difference is signed: the bit is set only when the first pair differs more
                // than the second by over the limit, so flat areas give code 0. The patch limit
                // keeps the shift within 32 bits.
                if (d13 - d24 > limit)
                    code += 1u << k;
            }
            codes.inq_data_ptr()[static_cast<size_t>(y) * C + x] = code;
        }
    return codes;
}

VArray VRegionDescriptorFPLBP::compute_descriptor(const VArray& codes) const
{
    if (no_blocks_y == 0)
        return VArray(inq_descriptor_length(), 1);
    return VRegionDescriptorTPLBP::pool_blocks(codes, patch_offset, block_x_size, block_y_size, no_blocks_x,
                                               no_blocks_y, no_patches, histogram_threshold);
}

VArray VRegionDescriptorFPLBP::compute(const VArray& region) const
{
    return compute_descriptor(compute_lbp_image(region));
}

bool VRegionDescriptorFPLBP::train(const std::vector<VArray>& images)
{
    // This settles the region, so the block counts can only be worked out afterwards.
    if (!take_region_and_blocks_from(images, block_x_size, block_y_size))
        return false;
    no_blocks_x = VRegionDescriptorTPLBP::block_count(region_width, border_size, block_x_size);
    no_blocks_y = VRegionDescriptorTPLBP::block_count(region_height, border_size, block_y_size);
    return true;
}

VXmlNode VRegionDescriptorFPLBP::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorFPLBP");
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    node.add_property("patch_width", patch_width);
    node.add_property("patch_offset", patch_offset);
    node.add_property("inner_radius", inner_radius);
    node.add_property("outer_radius", outer_radius);
    node.add_property("diff_threshold", diff_threshold);
    node.add_property("no_patches", no_patches);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    return node;
}

VXmlNode VRegionDescriptorFPLBP::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptionFPLBPParams");
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    node.add_property("no_blocks_x", no_blocks_x);
    node.add_property("no_blocks_y", no_blocks_y);
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    return node;
}

bool VRegionDescriptorFPLBP::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    // Patch width, patch count and radii are read into locals so that an out-of-range value leaves
    // the current setting in place.
    unsigned int w = patch_width, s = no_patches;
    double r1 = inner_radius, r2 = outer_radius;
    node.inq_prop_val("patch_width", &w);
    node.inq_prop_val("patch_offset", &patch_offset);
    node.inq_prop_val("inner_radius", &r1);
    node.inq_prop_val("outer_radius", &r2);
    node.inq_prop_val("diff_threshold", &diff_threshold);
    node.inq_prop_val("no_patches", &s);
    node.inq_prop_val("flip_x", &flip_x_flag);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    if (w <= kMaxPatchWidth)
        patch_width = w;
    else
        VWarn("VRegionDescriptorFPLBP -- the patch width must be at most 1024\n");
    // The radii are replaced together or not at all. A NaN fails these comparisons and is refused
    // as well.
    if (r1 >= 0.0 && r1 <= kMaxRadius && r2 >= 0.0 && r2 <= kMaxRadius) {
        inner_radius = r1;
        outer_radius = r2;
    } else {
        VWarn("VRegionDescriptorFPLBP -- the radii must be 0 to 1024\n");
    }
    if (s >= 1 && s <= VRegionDescriptorTPLBP::max_patches)
        no_patches = s;
    else
        VWarn("VRegionDescriptorFPLBP -- the patch count must be 1 to 24\n");
    // This must follow the checks, so that the border reflects the values actually accepted.
    compute_border_size();
    return true;
}

bool VRegionDescriptorFPLBP::read_params_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("no_blocks_x", &no_blocks_x);
    node.inq_prop_val("no_blocks_y", &no_blocks_y);
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    // The node carries the block counts but not the border, which is therefore derived again from
    // the configured radii and patch width.
    compute_border_size();
    return true;
}

}  // namespace HLXVisionLib
