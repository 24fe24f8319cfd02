/*
 * Describes a region by Gabor filter responses sampled on grids whose spacing grows with each
 * filter's sd. compute checks the size, reduces the region to one layer, runs the filter bank and
 * hands the responses to sample_filter_responses. inq_positions alone defines the grid, and both
 * the length count and the sampling loop use it, which keeps the column's size and its contents in
 * agreement. Entry j of sd and of orientation together describe filter j, so both must have the
 * same number of elements.
 */
#include "HLXVisionLib/Features/VRegionDescriptorGabor.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcGabor.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

const double kPi = 3.14159265358979323846;
// More positions than this along one side of one filter are not sampled.
const size_t kMaxPositions = 1u << 16;
// Descriptors longer than this are refused.
const unsigned long long kMaxLength = 1ULL << 24;

}  // namespace

// The default bank has 32 filters. Whoever replaces one column must replace the other to match:
// with unequal lengths the descriptor length is 0 and sampling is refused.
VRegionDescriptorGabor::VRegionDescriptorGabor() : orientation(32, 1), sd(32, 1)
{
    const double sds[4] = {3.0, 6.0, 12.0, 18.0};
    const double thetas[4] = {0.0, kPi / 8.0, kPi / 4.0, 3.0 * kPi / 8.0};
    for (unsigned int j = 0; j < 32; ++j) {
        sd.inq_data_ptr()[j] = sds[j / 8];
        orientation.inq_data_ptr()[j] = thetas[j / 8];
    }
}

VRegionDescriptorGabor::~VRegionDescriptorGabor() = default;

VString VRegionDescriptorGabor::inq_sub_component_name() const
{
    return VString("VRegionDescriptorGabor");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorGabor::clone() const
{
    return std::make_shared<VRegionDescriptorGabor>(*this);
}

std::vector<double> VRegionDescriptorGabor::inq_positions(double stddev, int length) const
{
    std::vector<double> positions;
    const double step = sampling_factor * stddev;
    // The negated comparisons also catch NaN, which a plain test for <= 0 would let through. No
    // positions means that the filter adds no values.
    if (!(stddev > 0.0) || !(step > 0.0) || !std::isfinite(step))
        return positions;
    // The grid starts one sd in from the edge and stops before length, so a position cut down to
    // an integer is a valid index. With sd 3, step 6 and length 20 the positions are 3, 9 and 15.
    for (double p = stddev; p < length; p += step) {
        positions.push_back(p);
        // A step too small to move on in double precision, or a grid too
        // fine to sample, ends here.
        if (p + step <= p || positions.size() >= kMaxPositions)
            break;
    }
    return positions;
}

unsigned long long VRegionDescriptorGabor::count_samples() const
{
    unsigned long long n = 0;
    // Each filter has two response layers, so 3 x positions and 2 y positions give 12 values. The
    // sum is 64-bit because a single filter at the position limit on both sides already reaches
    // 2^33.
    for (unsigned int j = 0; j < sd.inq_no_elements(); ++j)
        n += 2ULL * inq_positions(sd.inq_data_ptr()[j], region_width).size()
             * inq_positions(sd.inq_data_ptr()[j], region_height).size();
    return n;
}

unsigned int VRegionDescriptorGabor::inq_descriptor_length() const
{
    if (sd.inq_no_elements() != orientation.inq_no_elements())
        return 0;
    const unsigned long long n = count_samples();
    // 0 stands for an oversized grid as well as for an empty one; sample_filter_responses tells
    // them apart by asking count_samples itself.
    return n <= kMaxLength ? static_cast<unsigned int>(n) : 0u;
}

VArray VRegionDescriptorGabor::sample_filter_responses(const VArray& responses) const
{
    const unsigned int n = sd.inq_no_elements();
    // Layers 2j and 2j + 1 belong to filter j, hence the need for at least 2 * n layers; further
    // ones are ignored.
    if (n != orientation.inq_no_elements() || static_cast<int>(responses.inq_no_cols()) != region_width
        || static_cast<int>(responses.inq_no_rows()) != region_height || responses.inq_no_layers() < 2 * n) {
        VWarn("VRegionDescriptorGabor::sample_filter_responses -- the responses do not match the region and the "
              "filter bank\n");
        return VArray();
    }
    // This check has to come before the allocation: for such a grid inq_descriptor_length returns
    // 0, and the loop would write past the end of an empty column.
    if (count_samples() > kMaxLength) {
        VWarn("VRegionDescriptorGabor::sample_filter_responses -- the sampling grid is too fine\n");
        return VArray();
    }
    VArray column(inq_descriptor_length(), 1);
    double* out = column.inq_data_ptr();
    size_t next = 0;
    for (unsigned int j = 0; j < n; ++j) {
        const std::vector<double> xs = inq_positions(sd.inq_data_ptr()[j], region_width);
        const std::vector<double> ys = inq_positions(sd.inq_data_ptr()[j], region_height);
        // The order of values is filter, layer, x, then y fastest. With 3 x and 2 y positions, the
        // second layer of a filter starts 6 values after the first. Changing this nesting would
        // change the meaning of every descriptor element. Fractional positions are truncated, so
        // 4.5 reads pixel 4.
        for (unsigned int l = 2 * j; l <= 2 * j + 1; ++l)
            for (double x : xs)
                for (double y : ys)
                    out[next++] = *responses.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x), l);
    }
    return column;
}

VArray VRegionDescriptorGabor::compute(const VArray& region) const
{
    // Both dimensions must match whatever fixed_size_flag says, since the sampling grid is laid
    // out for the stored region size.
    if (static_cast<int>(region.inq_no_cols()) != region_width
        || static_cast<int>(region.inq_no_rows()) != region_height) {
        VWarn("VRegionDescriptorGabor::compute -- the input image does not match the stored size\n");
        return VArray();
    }
    const VArray grey = region.inq_no_layers() > 1 ? region.inq_rgb_to_gray() : region;
    VPreProcGabor bank;
    const VArray responses = bank.compute(grey, sd, orientation, no_wavelength_per_sd);
    // The bank has warned why it refused.
    if (responses.inq_is_empty())
        return VArray();
    return sample_filter_responses(responses);
}

bool VRegionDescriptorGabor::train(const std::vector<VArray>& images)
{
    if (images.empty() || images.front().inq_is_empty()) {
        VWarn("VRegionDescriptorGabor::train -- no data present\n");
        return false;
    }
    // Only the first image sets the region; the others are not looked at, and nothing else is
    // learned.
    region_width = static_cast<int>(images.front().inq_no_cols());
    region_height = static_cast<int>(images.front().inq_no_rows());
    return true;
}

VXmlNode VRegionDescriptorGabor::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorGabor");
    node.add_property("sampling_factor", sampling_factor);
    node.add_property("no_wavelength_per_sd", no_wavelength_per_sd);
    node.add_property("orientation", orientation, doc);
    node.add_property("sd", sd, doc);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    return node;
}

VXmlNode VRegionDescriptorGabor::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptorGaborParams");
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    return node;
}

bool VRegionDescriptorGabor::read_config_from_xml(const VXmlNode& node)
{
    // These values go straight into the members. Columns of unequal length, or a sampling factor
    // that is not positive, show up later as a descriptor length of 0.
    node.inq_prop_val("sampling_factor", &sampling_factor);
    node.inq_prop_val("no_wavelength_per_sd", &no_wavelength_per_sd);
    node.inq_prop_val("orientation", &orientation);
    node.inq_prop_val("sd", &sd);
    node.inq_prop_val("flip_x", &flip_x_flag);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    return true;
}

bool VRegionDescriptorGabor::read_params_from_xml(const VXmlNode& node)
{
    // Only the region is kept as a parameter; the filter bank and the sampling factor have to come
    // from the configuration node.
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    return true;
}

}  // namespace HLXVisionLib
