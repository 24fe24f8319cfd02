#include "HLXVisionLib/Features/VRegionDescriptorLBP.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>

namespace HLXVisionLib {

namespace {

const double kPi = 3.14159265358979323846;
const unsigned int kMaxSamples = 24;
const double kMaxRadius = 1024.0;

}  // namespace

VRegionDescriptorLBP::VRegionDescriptorLBP()
{
    set_descriptor_parameters(1.0, 8, 0, 0, 0.0, 0.0, 0.2);
}

VRegionDescriptorLBP::~VRegionDescriptorLBP() = default;

VString VRegionDescriptorLBP::inq_sub_component_name() const
{
    return VString("VRegionDescriptorLBP");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorLBP::clone() const
{
    return std::make_shared<VRegionDescriptorLBP>(*this);
}

bool VRegionDescriptorLBP::set_descriptor_parameters(double r, unsigned int n, unsigned int bx, unsigned int by,
                                                     double ox, double oy, double clip)
{
    if (n < 1 || n > kMaxSamples) {
        VWarn("VRegionDescriptorLBP::set_descriptor_parameters -- the sample count must be 1 to 24\n");
        return false;
    }
    if (!(r >= 0.0 && r <= kMaxRadius)) {
        VWarn("VRegionDescriptorLBP::set_descriptor_parameters -- the radius must be 0 to 1024\n");
        return false;
    }
    radius = r;
    n_sample = n;
    block_x_size = bx;
    block_y_size = by;
    overlap_x = ox;
    overlap_y = oy;
    clip_value = clip;
    compute_block_counts();
    column_offsets.assign(n, 0.0);
    row_offsets.assign(n, 0.0);
    for (unsigned int k = 0; k < n; ++k) {
        column_offsets[k] = -radius * std::sin(2.0 * kPi * k / n);
        row_offsets[k] = radius * std::cos(2.0 * kPi * k / n);
    }
    // Every sample, interpolation neighbours included, stays inside the
    // image.
    border = static_cast<int>(std::ceil(radius));
    compute_mapping(n);
    return true;
}

const std::vector<int>& VRegionDescriptorLBP::compute_mapping(unsigned int n)
{
    n = std::min(std::max(n, 1u), kMaxSamples);
    mapping_size = 1u << n;
    label_count = static_cast<int>(n * (n - 1) + 3);
    mapping.assign(mapping_size, 0);
    const uint32_t low = (1u << (n - 1)) - 1u;
    int next = 0;
    for (uint32_t p = 0; p < mapping_size; ++p) {
        const uint32_t rotated = ((p & low) << 1) | (p >> (n - 1));
        const size_t transitions = std::bitset<32>(p ^ rotated).count();
        mapping[p] = transitions < 3 ? next++ : static_cast<int>(n * (n - 1) + 2);
    }
    return mapping;
}

void VRegionDescriptorLBP::compute_block_counts()
{
    no_blocks_x = overlapped_block_count(region_width, block_x_size, overlap_x);
    no_blocks_y = overlapped_block_count(region_height, block_y_size, overlap_y);
}

void VRegionDescriptorLBP::set_height_width(int height, int width, bool fixed_size)
{
    VRegionDescriptorBase::set_height_width(height, width, fixed_size);
    compute_block_counts();
}

unsigned int VRegionDescriptorLBP::inq_descriptor_length() const
{
    const unsigned long long n =
        static_cast<unsigned long long>(no_blocks_y) * no_blocks_x * static_cast<unsigned long long>(label_count);
    return n <= (1ULL << 24) ? static_cast<unsigned int>(n) : 0u;
}

double VRegionDescriptorLBP::bilinear_sample(const double* image, unsigned int width, unsigned int, double x,
                                             double y) const
{
    const double tx = std::trunc(x), ty = std::trunc(y);
    const double fx = x - tx, fy = y - ty;
    const size_t cx = static_cast<size_t>(tx), cy = static_cast<size_t>(ty);
    const double* p = image + cy * width + cx;
    if (fx == 0.0 && fy == 0.0)
        return p[0];
    if (fx == 0.0)
        return (1.0 - fy) * p[0] + fy * p[width];
    if (fy == 0.0)
        return (1.0 - fx) * p[0] + fx * p[1];
    return (1.0 - fx) * (1.0 - fy) * p[0] + fx * (1.0 - fy) * p[1] + (1.0 - fx) * fy * p[width]
           + fx * fy * p[width + 1];
}

void VRegionDescriptorLBP::compute_lbp_image(const double* image, unsigned int* codes, unsigned int width,
                                             unsigned int height) const
{
    const long long b = border;
    for (long long y = b; y < static_cast<long long>(height) - b; ++y)
        for (long long x = b; x < static_cast<long long>(width) - b; ++x) {
            const double centre = image[y * width + x];
            uint32_t code = 0, bit = 1;
            for (unsigned int k = 0; k < n_sample; ++k, bit <<= 1)
                if (bilinear_sample(image, width, height, x + column_offsets[k], y + row_offsets[k]) > centre)
                    code += bit;
            codes[y * width + x] = static_cast<unsigned int>(mapping[code]);
        }
}

VArray VRegionDescriptorLBP::compute(const VArray& image) const
{
    if ((fixed_size_flag && static_cast<int>(image.inq_no_cols()) != region_width)
        || static_cast<int>(image.inq_no_rows()) != region_height) {
        VWarn("VRegionDescriptor:LBP -- incoming image is incorrect size\n");
        return VArray(inq_descriptor_length(), 1);
    }
    const VArray grey = preprocess(image);
    const unsigned int W = grey.inq_no_cols(), H = grey.inq_no_rows();
    if (grey.inq_is_empty() || W < block_x_size || H < block_y_size)
        return VArray();
    const unsigned int length = inq_descriptor_length();
    if (length == 0 && no_blocks_x > 0 && no_blocks_y > 0) {
        VWarn("VRegionDescriptorLBP::compute -- the block grid is too large\n");
        return VArray();
    }
    std::vector<unsigned int> codes(static_cast<size_t>(W) * H, 0u);
    compute_lbp_image(grey.inq_data_ptr(), codes.data(), W, H);
    VArray column(length, 1);
    if (length == 0)
        return column;
    const std::vector<long long> xs = centred_block_starts(W, block_x_size, overlap_x, no_blocks_x);
    const std::vector<long long> ys = centred_block_starts(H, block_y_size, overlap_y, no_blocks_y);
    const long long lo_x = border, hi_x = static_cast<long long>(W) - border;
    const long long lo_y = border, hi_y = static_cast<long long>(H) - border;
    const unsigned int L = static_cast<unsigned int>(label_count);
    for (unsigned int i = 0; i < no_blocks_x; ++i)
        for (unsigned int j = 0; j < no_blocks_y; ++j) {
            const long long x0 = xs[i], y0 = ys[j];
            double* h = column.inq_data_ptr() + static_cast<size_t>(j * no_blocks_x + i) * L;
            for (long long y = std::max(y0, lo_y); y < std::min(y0 + block_y_size, hi_y); ++y)
                for (long long x = std::max(x0, lo_x); x < std::min(x0 + block_x_size, hi_x); ++x)
                    h[codes[y * W + x]] += 1.0;
            double norm = 0.0;
            for (unsigned int k = 0; k < L; ++k)
                norm += h[k] * h[k];
            norm = std::sqrt(norm);
            if (!(norm > 0.0))
                continue;
            double norm2 = 0.0;
            for (unsigned int k = 0; k < L; ++k) {
                h[k] = std::min(h[k] / norm, clip_value);
                norm2 += h[k] * h[k];
            }
            norm2 = std::sqrt(norm2);
            for (unsigned int k = 0; k < L; ++k)
                h[k] = norm2 > 0.0 ? h[k] / norm2 : 0.0;
        }
    return column;
}

bool VRegionDescriptorLBP::train(const std::vector<VArray>& images)
{
    if (!take_region_and_blocks_from(images, block_x_size, block_y_size))
        return false;
    compute_block_counts();
    return true;
}

VXmlNode VRegionDescriptorLBP::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorLBP");
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    node.add_property("block_overlap_prop_x", overlap_x);
    node.add_property("block_overlap_prop_y", overlap_y);
    node.add_property("radius", radius);
    node.add_property("n_sample", n_sample);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    node.add_property("max_hist_value", clip_value);
    return node;
}

VXmlNode VRegionDescriptorLBP::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptionLBPParams");
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    node.add_property("no_blocks_x", no_blocks_x);
    node.add_property("no_blocks_y", no_blocks_y);
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    return node;
}

bool VRegionDescriptorLBP::read_config_from_xml(const VXmlNode& node)
{
    unsigned int bx = block_x_size, by = block_y_size, n = n_sample;
    double ox = overlap_x, oy = overlap_y, r = radius, clip = clip_value;
    node.inq_prop_val("block_x_size", &bx);
    node.inq_prop_val("block_y_size", &by);
    node.inq_prop_val("block_overlap_prop_x", &ox);
    node.inq_prop_val("block_overlap_prop_y", &oy);
    node.inq_prop_val("radius", &r);
    node.inq_prop_val("n_sample", &n);
    node.inq_prop_val("flip_x", &flip_x_flag);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("max_hist_value", &clip);
    if (n < 1 || n > kMaxSamples) {
        VWarn("VRegionDescriptorLBP::read_config_from_xml -- the sample count must be 1 to 24\n");
        n = n_sample;
    }
    if (!(r >= 0.0 && r <= kMaxRadius)) {
        VWarn("VRegionDescriptorLBP::read_config_from_xml -- the radius must be 0 to 1024\n");
        r = radius;
    }
    set_descriptor_parameters(r, n, bx, by, ox, oy, clip);
    return true;
}

bool VRegionDescriptorLBP::read_params_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("no_blocks_x", &no_blocks_x);
    node.inq_prop_val("no_blocks_y", &no_blocks_y);
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    set_descriptor_parameters(radius, n_sample, block_x_size, block_y_size, overlap_x, overlap_y, clip_value);
    return true;
}

}  // namespace HLXVisionLib
