/*
 * Describes an image in stages: prepared checks and preprocesses it, get_quantised_gradient gives
 * inner pixels a bin and a magnitude, and compute or compute_old sums these per sub-block and
 * normalises per block. The block counts are derived from region size, block size and overlap.
 * compute and inq_descriptor_length read them as they stand, so they must first be derived, for
 * instance by train, or restored by read_params_from_xml. Both poolings write blocks row by row,
 * and within a block the sub-blocks row by row.
 */
#include "HLXVisionLib/Features/VRegionDescriptorSIFT.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace HLXVisionLib {

namespace {

// Both poolings use this as the stride between cells, while inq_descriptor_length multiplies by
// orientation_quantisation. The two must stay equal, or the writes would not fit the result.
constexpr unsigned int kBins = 8;

// Counts the blocks along one axis, where neighbours start block * (1 - overlap) apart. A region
// of 64 with blocks of 16 and overlap 0.5 gives (64 - 8) / 8 = 7; a region of 10 gives 2 / 8, cut
// to 0.
unsigned int block_count(int region, unsigned int block, double overlap)
{
    const float o = static_cast<float>(overlap);
    const float num = static_cast<float>(region) - static_cast<float>(block) * o;
    const float den = static_cast<float>(block) * (1.0f - o);
    // The negated comparisons also catch a NaN overlap. A block size of 0 or an overlap of 1 makes
    // the divisor 0 and ends here too.
    if (!(den > 0.0f) || !(num > 0.0f))
        return 0;
    const float q = std::trunc(num / den);
    return q > 1e6f ? 1000000u : static_cast<unsigned int>(q);
}

}  // namespace

VRegionDescriptorSIFT::VRegionDescriptorSIFT() = default;

VRegionDescriptorSIFT::~VRegionDescriptorSIFT() = default;

VString VRegionDescriptorSIFT::inq_sub_component_name() const
{
    return VString("VRegionDescriptorSIFT");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorSIFT::clone() const
{
    return std::make_shared<VRegionDescriptorSIFT>(*this);
}

unsigned int VRegionDescriptorSIFT::inq_descriptor_length() const
{
    return no_sub_blocks_y * no_sub_blocks_x * no_blocks_x * no_blocks_y * orientation_quantisation;
}

void VRegionDescriptorSIFT::update_block_counts()
{
    no_blocks_x = block_count(region_width, block_x_size, block_overlap_prop_x);
    no_blocks_y = block_count(region_height, block_y_size, block_overlap_prop_y);
}

void VRegionDescriptorSIFT::set_descriptor_parameters(unsigned int block_width, unsigned int block_height,
                                                      double overlap_x, double overlap_y, unsigned int sub_blocks_x,
                                                      unsigned int sub_blocks_y, unsigned int orientations)
{
    if (orientations != kBins || sub_blocks_x == 0 || sub_blocks_y == 0) {
        VWarn("VRegionDescriptorSIFT::set_descriptor_parameters -- the orientation count must be 8 and the sub-block "
              "counts at least 1\n");
        return;
    }
    block_x_size = block_width;
    block_y_size = block_height;
    block_overlap_prop_x = overlap_x;
    block_overlap_prop_y = overlap_y;
    no_sub_blocks_x = sub_blocks_x;
    no_sub_blocks_y = sub_blocks_y;
    orientation_quantisation = orientations;
    // With a size of 0 the counts are left alone; train then takes the block size from the first
    // image and derives them.
    if (block_width != 0 && block_height != 0)
        update_block_counts();
}

void VRegionDescriptorSIFT::set_height_width(int height, int width, bool fixed_size)
{
    VRegionDescriptorBase::set_height_width(height, width, fixed_size);
    update_block_counts();
}

void VRegionDescriptorSIFT::set_block_height_width(int height, int width)
{
    // Negative sizes become 0, which gives a block count of 0 on that axis and lets train choose
    // the block size.
    block_x_size = static_cast<unsigned int>(std::max(width, 0));
    block_y_size = static_cast<unsigned int>(std::max(height, 0));
    update_block_counts();
}

void VRegionDescriptorSIFT::set_no_sub_blocks(int columns, int rows)
{
    if (columns < 1 || rows < 1) {
        VWarn("VRegionDescriptorSIFT::set_no_sub_blocks -- the sub-block counts must be at least 1\n");
        return;
    }
    no_sub_blocks_x = static_cast<unsigned int>(columns);
    no_sub_blocks_y = static_cast<unsigned int>(rows);
}

bool VRegionDescriptorSIFT::train(const std::vector<VArray>& images)
{
    if (!take_region_from(images))
        return false;
    const VArray& first = images.front();
    // If either size is unset, both are replaced by the first image's. For a region of that same
    // size without overlap this gives one block per axis.
    if (block_x_size == 0 || block_y_size == 0) {
        block_x_size = first.inq_no_cols();
        block_y_size = first.inq_no_rows();
    }
    update_block_counts();
    return true;
}

// Filters with the two 3x3 Sobel kernels and maps each angle to the nearest of 8 directions 45
// degrees apart. An image under 3 pixels in either direction has no inner pixels, so the output
// arrays keep what the caller put there.
void VRegionDescriptorSIFT::get_quantised_gradient(unsigned int* bins, double* magnitudes, const double* image,
                                                   unsigned int width, unsigned int height) const
{
    if (width < 3 || height < 3)
        return;
    VArray source(image, height, width), gx(height, width), gy(height, width);
    VPreProcConvolver::convolve_raw_kernel(source, &gx, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
    VPreProcConvolver::convolve_raw_kernel(source, &gy, VPreProcConvolver::FILTER_SOBELY_3x3, 3, 3);
    const double* px = gx.inq_data_ptr();
    const double* py = gy.inq_data_ptr();
    for (unsigned int r = 1; r + 1 < height; ++r)
        for (unsigned int c = 1; c + 1 < width; ++c) {
            const size_t i = static_cast<size_t>(r) * width + c;
            // The shifted angle lies in 0 ... 2 pi, so rounding gives 0 ... 8; 8 is the same
            // direction as 0 and is folded back below. A gradient along positive x gives pi * 8 /
            // (2 pi) = 4. The 1e-10 offsets turn a zero gradient into the angle pi / 4, hence bin
            // 5 with magnitude 0.
            const int bin = VRound((std::atan2(py[i] + 1e-10, px[i] + 1e-10) + M_PI) * kBins / (2.0 * M_PI));
            bins[i] = bin == static_cast<int>(kBins) ? 0u : static_cast<unsigned int>(bin);
            magnitudes[i] = std::sqrt(px[i] * px[i] + py[i] * py[i]);
        }
}

VArray VRegionDescriptorSIFT::prepared(const VArray& image, bool* zero_result) const
{
    *zero_result = false;
    // Only a fixed-size descriptor insists on the region's size here. Callers must test
    // zero_result before using the returned array, which is empty when the check fails.
    if (fixed_size_flag
        && (static_cast<int>(image.inq_no_cols()) != region_width || static_cast<int>(image.inq_no_rows()) != region_height)) {
        VWarn("VRegionDescriptorSIFT -- incoming image is incorrect size\n");
        *zero_result = true;
        return VArray();
    }
    return preprocess(image);
}

VArray VRegionDescriptorSIFT::compute(const VArray& image) const
{
    if (compute_old_flag)
        return compute_old(image);
    bool zero = false;
    const VArray grey = prepared(image, &zero);
    if (zero)
        return VArray(inq_descriptor_length(), 1);
    const unsigned int W = grey.inq_no_cols(), H = grey.inq_no_rows();
    // An image narrower than one block yields an empty array, whereas a refused size yields one of
    // the usual length; callers must allow for both.
    if (W < block_x_size || grey.inq_is_empty())
        return VArray();
    VArray result(inq_descriptor_length(), 1);
    // The zero fill matters: get_quantised_gradient leaves border pixels unwritten, and with
    // magnitude 0 they add nothing to the sums.
    std::vector<unsigned int> bins(static_cast<size_t>(W) * H, 0);
    std::vector<double> mags(static_cast<size_t>(W) * H, 0.0);
    get_quantised_gradient(bins.data(), mags.data(), grey.inq_data_ptr(), W, H);
    const unsigned int nx = no_sub_blocks_x, ny = no_sub_blocks_y;
    const unsigned int L = nx * ny * kBins;
    std::vector<double> h(L);
    bool problems = false;
    for (unsigned int i = 0; i < no_blocks_x; ++i)
        for (unsigned int j = 0; j < no_blocks_y; ++j) {
            const long long x0 = static_cast<long long>((1.0 - block_overlap_prop_x) * (block_x_size * i));
            const long long y0 = static_cast<long long>((1.0 - block_overlap_prop_y) * (block_y_size * j));
            std::fill(h.begin(), h.end(), 0.0);
            for (unsigned int s = 0; s < nx; ++s)
                for (unsigned int t = 0; t < ny; ++t) {
                    // Pixels outside the image add nothing.
                    const long long ca = std::max(0LL, x0 + s * block_x_size / nx);
                    // The end of a sub-block uses the same integer formula as the start of the
                    // next, so cells meet without gap or double count. A block of 10 in 4 parts
                    // splits at 0, 2, 5, 7 and 10.
                    const long long cb = std::min<long long>(W, x0 + (s + 1) * block_x_size / nx);
                    const long long ra = std::max(0LL, y0 + t * block_y_size / ny);
                    const long long rb = std::min<long long>(H, y0 + (t + 1) * block_y_size / ny);
                    double* cell = h.data() + (t * nx + s) * kBins;
                    for (long long r = ra; r < rb; ++r)
                        for (long long c = ca; c < cb; ++c) {
                            const size_t p = static_cast<size_t>(r) * W + static_cast<size_t>(c);
                            if (bins[p] >= kBins) {
                                problems = true;
                                continue;
                            }
                            cell[bins[p]] += mags[p];
                        }
                }
            double ss = 0.0;
            for (double v : h)
                ss += v * v;
            // The 1e-5 keeps the divisor above zero, so a block without gradients stays all zero.
            double norm = std::sqrt(1e-5 + ss);
            // Clipping limits the weight of a few strong orientations. Sums of 3 and 4 become
            // about 0.6 and 0.8, both are cut to 0.2, and the second pass scales them to about
            // 0.71 each.
            for (double& v : h)
                v = std::min(v / norm, 0.2);
            ss = 0.0;
            for (double v : h)
                ss += v * v;
            norm = std::sqrt(1e-5 + ss);
            // Blocks are stored row by row although the loops run column by column: with 3 blocks
            // across, i = 1 and j = 2 is block 7.
            double* out = result.inq_data_ptr() + static_cast<size_t>(j * no_blocks_x + i) * L;
            for (unsigned int k = 0; k < L; ++k)
                out[k] = h[k] / norm;
        }
    if (problems)
        std::printf("Problems\n");
    return result;
}

// Cuts the whole block to the inner pixels first and then divides what is left, so the sub-blocks
// of an edge block shrink together; compute instead cuts each sub-block on its own.
VArray VRegionDescriptorSIFT::compute_old(const VArray& image) const
{
    bool zero = false;
    const VArray grey = prepared(image, &zero);
    if (zero)
        return VArray(inq_descriptor_length(), 1);
    const long long W = grey.inq_no_cols(), H = grey.inq_no_rows();
    if (W < static_cast<long long>(block_x_size) || grey.inq_is_empty())
        return VArray();
    VArray result(inq_descriptor_length(), 1);
    std::vector<unsigned int> bins(static_cast<size_t>(W * H), 0);
    std::vector<double> mags(static_cast<size_t>(W * H), 0.0);
    get_quantised_gradient(bins.data(), mags.data(), grey.inq_data_ptr(), static_cast<unsigned int>(W),
                           static_cast<unsigned int>(H));
    const long long nx = no_sub_blocks_x, ny = no_sub_blocks_y;
    const unsigned int L = static_cast<unsigned int>(nx * ny) * kBins;
    std::vector<double> h(L);
    bool problems = false;
    for (unsigned int i = 0; i < no_blocks_x; ++i)
        for (unsigned int j = 0; j < no_blocks_y; ++j) {
            // The outermost rows and columns carry no gradient and are left out. For W = 64 and
            // blocks of 16 without overlap, the first block covers columns 1 to 16 and the last 48
            // to 62, so A is 16 and then 15.
            const long long x0 = std::max(static_cast<long long>((1.0 - block_overlap_prop_x) * (block_x_size * i)), 1LL);
            const long long x1 = std::min(static_cast<long long>(block_x_size) + x0, W - 1);
            const long long y0 = std::max(static_cast<long long>((1.0 - block_overlap_prop_y) * (block_y_size * j)), 1LL);
            const long long y1 = std::min(static_cast<long long>(block_y_size) + y0, H - 1);
            const long long A = std::max(x1 - x0, 0LL), B = std::max(y1 - y0, 0LL);
            std::fill(h.begin(), h.end(), 0.0);
            // Starts just above zero so that a flat or empty block divides to zeros; the entries
            // of other blocks sum to slightly less than 1.
            double z = 1e-4;
            for (long long s = 0; s < nx; ++s)
                for (long long t = 0; t < ny; ++t) {
                    double* cell = h.data() + (t * nx + s) * kBins;
                    for (long long r = y0 + t * B / ny; r < y0 + (t + 1) * B / ny; ++r)
                        for (long long c = x0 + s * A / nx; c < x0 + (s + 1) * A / nx; ++c) {
                            const size_t p = static_cast<size_t>(r * W + c);
                            if (bins[p] >= kBins) {
                                problems = true;
                                continue;
                            }
                            cell[bins[p]] += mags[p];
                            z += mags[p];
                        }
                }
            double* out = result.inq_data_ptr() + static_cast<size_t>(j * no_blocks_x + i) * L;
            for (unsigned int k = 0; k < L; ++k)
                out[k] = h[k] / z;
        }
    if (problems)
        std::printf("Problems\n");
    return result;
}

// Offers four candidate values for each of six settings. The indices must match those read in
// update_from_opt_parameters.
bool VRegionDescriptorSIFT::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double subs[] = {4, 6, 8, 10};
    const double sizes[] = {20, 40, 60, 80};
    const double overlaps[] = {0, 0.125, 0.25, 0.5};
    opt_params[0].initialise("no_sub_blocks_x", VArray(subs, 4u));
    opt_params[1].initialise("no_sub_blocks_y", VArray(subs, 4u));
    opt_params[2].initialise("block_x_size", VArray(sizes, 4u));
    opt_params[3].initialise("block_y_size", VArray(sizes, 4u));
    opt_params[4].initialise("block_overlap_prop_x", VArray(overlaps, 4u));
    opt_params[5].initialise("block_overlap_prop_y", VArray(overlaps, 4u));
    return true;
}

bool VRegionDescriptorSIFT::update_from_opt_parameters()
{
    if (opt_params.size() < 6)
        return true;
    // Read into copies first, since a zero count would make the descriptor length 0; one zero
    // rejects the pair.
    unsigned int sx = no_sub_blocks_x, sy = no_sub_blocks_y;
    opt_params[0].inq_current_val(&sx);
    opt_params[1].inq_current_val(&sy);
    if (sx >= 1 && sy >= 1) {
        no_sub_blocks_x = sx;
        no_sub_blocks_y = sy;
    }
    opt_params[2].inq_current_val(&block_x_size);
    opt_params[3].inq_current_val(&block_y_size);
    opt_params[4].inq_current_val(&block_overlap_prop_x);
    opt_params[5].inq_current_val(&block_overlap_prop_y);
    return true;
}

VXmlNode VRegionDescriptorSIFT::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorSIFT");
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    node.add_property("block_overlap_prop_x", block_overlap_prop_x);
    node.add_property("block_overlap_prop_y", block_overlap_prop_y);
    node.add_property("no_sub_blocks_x", no_sub_blocks_x);
    node.add_property("no_sub_blocks_y", no_sub_blocks_y);
    node.add_property("orientation_quantisation", orientation_quantisation);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    return node;
}

bool VRegionDescriptorSIFT::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    node.inq_prop_val("block_overlap_prop_x", &block_overlap_prop_x);
    node.inq_prop_val("block_overlap_prop_y", &block_overlap_prop_y);
    // Refused values stay in these copies and never reach the members. The sub-block pair and the
    // orientation count are judged separately, and the method returns true either way.
    unsigned int sx = no_sub_blocks_x, sy = no_sub_blocks_y, o = orientation_quantisation;
    node.inq_prop_val("no_sub_blocks_x", &sx);
    node.inq_prop_val("no_sub_blocks_y", &sy);
    node.inq_prop_val("orientation_quantisation", &o);
    if (sx >= 1 && sy >= 1) {
        no_sub_blocks_x = sx;
        no_sub_blocks_y = sy;
    } else {
        VWarn("VRegionDescriptorSIFT::read_config_from_xml -- the sub-block counts must be at least 1\n");
    }
    if (o == kBins)
        orientation_quantisation = o;
    else
        VWarn("VRegionDescriptorSIFT::read_config_from_xml -- the orientation count must be 8\n");
    node.inq_prop_val("flip_x", &flip_x_flag);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    return true;
}

VXmlNode VRegionDescriptorSIFT::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptionSIFTParams");
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    node.add_property("no_blocks_x", no_blocks_x);
    node.add_property("no_blocks_y", no_blocks_y);
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    return node;
}

// Takes the block counts as stored instead of deriving them, so they need not be recomputed before
// compute.
bool VRegionDescriptorSIFT::read_params_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("no_blocks_x", &no_blocks_x);
    node.inq_prop_val("no_blocks_y", &no_blocks_y);
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    return true;
}

}  // namespace HLXVisionLib
