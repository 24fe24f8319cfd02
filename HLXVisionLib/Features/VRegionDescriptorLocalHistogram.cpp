#include "HLXVisionLib/Features/VRegionDescriptorLocalHistogram.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace HLXVisionLib {

namespace {

const int kMaxBins = 65536;
const char* const kRangeWarning =
    "VRegionDescriptorLocalHistogram::set_descriptor_parameters -- max must be greater than min\n";

}  // namespace

VRegionDescriptorLocalHistogram::VRegionDescriptorLocalHistogram() = default;

VRegionDescriptorLocalHistogram::~VRegionDescriptorLocalHistogram() = default;

VString VRegionDescriptorLocalHistogram::inq_sub_component_name() const
{
    return VString("VRegionDescriptorLocalHistogram");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorLocalHistogram::clone() const
{
    return std::make_shared<VRegionDescriptorLocalHistogram>(*this);
}

bool VRegionDescriptorLocalHistogram::set_descriptor_parameters(double lo, double hi, unsigned int bins,
                                                                unsigned int bx, unsigned int by, double ox,
                                                                double oy)
{
    if (!(lo < hi)) {
        VWarn(kRangeWarning);
        return false;
    }
    if (bins < 1 || bins > static_cast<unsigned int>(kMaxBins)) {
        VWarn("VRegionDescriptorLocalHistogram::set_descriptor_parameters -- the bin count must be 1 to 65536\n");
        return false;
    }
    histogram_min = lo;
    histogram_max = hi;
    histogram_bins = static_cast<int>(bins);
    block_x_size = bx;
    block_y_size = by;
    overlap_x = ox;
    overlap_y = oy;
    compute_block_counts();
    return true;
}

void VRegionDescriptorLocalHistogram::compute_block_counts()
{
    no_blocks_x = overlapped_block_count(region_width, block_x_size, overlap_x);
    no_blocks_y = overlapped_block_count(region_height, block_y_size, overlap_y);
}

void VRegionDescriptorLocalHistogram::set_height_width(int height, int width, bool fixed_size)
{
    VRegionDescriptorBase::set_height_width(height, width, fixed_size);
    compute_block_counts();
}

unsigned int VRegionDescriptorLocalHistogram::inq_descriptor_length() const
{
    if (histogram_bins < 1)
        return 0;
    const unsigned long long n = static_cast<unsigned long long>(no_blocks_y) * no_blocks_x
                                 * static_cast<unsigned long long>(histogram_bins);
    return n <= (1ULL << 24) ? static_cast<unsigned int>(n) : 0u;
}

int VRegionDescriptorLocalHistogram::inq_bin(double v) const
{
    const int n = histogram_bins;
    const double a = (histogram_max - histogram_min) * 0.5 / n;
    const double lower = histogram_min - a;
    const double width = (histogram_max + a - lower) / n;
    const double q = std::trunc((v - lower) / width);
    // Clipped in double first, so that NaN and far values cast safely.
    if (!(q > 0.0))
        return 0;
    return q >= n - 1 ? n - 1 : static_cast<int>(q);
}

VArray VRegionDescriptorLocalHistogram::compute(const VArray& image) const
{
    if ((fixed_size_flag && static_cast<int>(image.inq_no_cols()) != region_width)
        || static_cast<int>(image.inq_no_rows()) != region_height) {
        VWarn("VRegionDescriptorLocalHistogram::compute -- incoming image is incorrect size\n");
        return VArray(inq_descriptor_length(), 1);
    }
    const VArray grey = preprocess(image);
    const unsigned int W = grey.inq_no_cols(), H = grey.inq_no_rows();
    if (grey.inq_is_empty() || W < block_x_size || H < block_y_size)
        return VArray();
    const unsigned int length = inq_descriptor_length();
    VArray column(length, 1);
    if (length == 0 || block_x_size == 0 || block_y_size == 0 || !(histogram_min < histogram_max))
        return column;
    const std::vector<long long> xs = centred_block_starts(W, block_x_size, overlap_x, no_blocks_x);
    const std::vector<long long> ys = centred_block_starts(H, block_y_size, overlap_y, no_blocks_y);
    const double* g = grey.inq_data_ptr();
    double* out = column.inq_data_ptr();
    const size_t n = static_cast<size_t>(histogram_bins);
    for (unsigned int i = 0; i < no_blocks_x; ++i)
        for (unsigned int j = 0; j < no_blocks_y; ++j) {
            const long long x0 = xs[i], y0 = ys[j];
            double* h = out + (static_cast<size_t>(i) * no_blocks_y + j) * n;
            for (long long y = std::max(y0, 0LL); y < std::min<long long>(y0 + block_y_size, H); ++y)
                for (long long x = std::max(x0, 0LL); x < std::min<long long>(x0 + block_x_size, W); ++x)
                    h[inq_bin(g[y * W + x])] += 1.0;
        }
    const double area = static_cast<double>(block_x_size) * block_y_size;
    for (unsigned int k = 0; k < length; ++k)
        out[k] /= area;
    return column;
}

bool VRegionDescriptorLocalHistogram::train(const std::vector<VArray>& images)
{
    bool taken = false;
    if (!take_region_and_blocks_from(images, block_x_size, block_y_size, &taken))
        return false;
    if (taken)
        compute_block_counts();
    return true;
}

VXmlNode VRegionDescriptorLocalHistogram::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorLocalHistogram");
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    node.add_property("block_overlap_prop_x", overlap_x);
    node.add_property("block_overlap_prop_y", overlap_y);
    node.add_property("histogram_min", histogram_min);
    node.add_property("histogram_max", histogram_max);
    node.add_property("histogram_bins", histogram_bins);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    return node;
}

VXmlNode VRegionDescriptorLocalHistogram::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptionLocalHistogramParams");
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    node.add_property("no_blocks_x", no_blocks_x);
    node.add_property("no_blocks_y", no_blocks_y);
    node.add_property("block_x_size", block_x_size);
    node.add_property("block_y_size", block_y_size);
    return node;
}

bool VRegionDescriptorLocalHistogram::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    node.inq_prop_val("block_overlap_prop_x", &overlap_x);
    node.inq_prop_val("block_overlap_prop_y", &overlap_y);
    node.inq_prop_val("histogram_min", &histogram_min);
    node.inq_prop_val("histogram_max", &histogram_max);
    int bins = histogram_bins;
    node.inq_prop_val("histogram_bins", &bins);
    if (bins >= 1 && bins <= kMaxBins)
        histogram_bins = bins;
    else
        VWarn("VRegionDescriptorLocalHistogram::read_config_from_xml -- the bin count must be 1 to 65536\n");
    node.inq_prop_val("flip_x", &flip_x_flag);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    return true;
}

bool VRegionDescriptorLocalHistogram::read_params_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("no_blocks_x", &no_blocks_x);
    node.inq_prop_val("no_blocks_y", &no_blocks_y);
    node.inq_prop_val("block_x_size", &block_x_size);
    node.inq_prop_val("block_y_size", &block_y_size);
    if (histogram_min < histogram_max)
        compute_block_counts();
    else
        VWarn(kRangeWarning);
    return true;
}

}  // namespace HLXVisionLib
