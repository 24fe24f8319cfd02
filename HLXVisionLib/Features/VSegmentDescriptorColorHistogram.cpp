/*
 * Describes a region by how its colours spread over bins. precompute turns each pixel into bin
 * indices, one layer for a joint histogram or three for separate channels, and both descriptor
 * methods count these indices under the labels and divide by the total. The stored map depends on
 * the bin count and the mode, so these are settled before precompute runs.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorColorHistogram.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// The bin of a channel value: v / w truncated, kept inside the bins for
// values beyond 0 .. 255.
inline int bin_of(double v, double w, int bins)
{
    // The negated test sends NaN to bin 0 along with zero and negative values.
    if (!(v > 0.0))
        return 0;
    const double b = std::trunc(v / w);
    // Compared as a double before the cast, because a huge value would not fit an int. With 16
    // bins of width 16, 255 gives 15, and 256 gives 16, which is brought back to 15.
    return b >= bins ? bins - 1 : static_cast<int>(b);
}

}  // namespace

VSegmentDescriptorColorHistogram::VSegmentDescriptorColorHistogram(VSegmentColorHistogramTypes type)
{
    init_base();
    no_bins_per_channel = 16;
    use_joint_histogram = type == V_COLOR_HISTOGRAM_JOINT;
    // Comes last because the length is worked out from the two fields set above.
    set_descriptor_length();
}

VString VSegmentDescriptorColorHistogram::inq_sub_component_name() const
{
    return VString("VSegmentDescriptorColorHistogram");
}

VXmlNode VSegmentDescriptorColorHistogram::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VSegmentDescriptorColorHistogram");
    node.add_property("no_bins_per_channel", no_bins_per_channel);
    node.add_property("use_joint_histogram", use_joint_histogram);
    return node;
}

bool VSegmentDescriptorColorHistogram::read_config_from_xml(const VXmlNode& node)
{
    // Starts from the held value and is copied back only after the range check, so a refused
    // number leaves the old bin count in place.
    int bins = no_bins_per_channel;
    if (node.inq_prop_val("no_bins_per_channel", &bins)) {
        if (bins >= 1 && bins <= 256)
            no_bins_per_channel = bins;
        else
            VWarn("VSegmentDescriptorColorHistogram::read_config_from_xml -- bins per channel should be 1 to 256\n");
    }
    node.inq_prop_val("use_joint_histogram", &use_joint_histogram);
    // Done once after both properties, since the length depends on each of them.
    set_descriptor_length();
    return true;
}

void VSegmentDescriptorColorHistogram::set_descriptor_type(VSegmentColorHistogramTypes type)
{
    use_joint_histogram = type == V_COLOR_HISTOGRAM_JOINT;
}

void VSegmentDescriptorColorHistogram::set_descriptor_length()
{
    const int b = no_bins_per_channel;
    // 16 bins give 4096 values jointly or 48 for separate channels; the limit of 256 bins gives
    // 16777216, which still fits an int.
    descriptor_length = use_joint_histogram ? b * b * b : b * 3;
}

void VSegmentDescriptorColorHistogram::set_no_bins(int n)
{
    // 256 bins already give one bin a value; more would overflow the joint
    // length's int.
    if (n < 1 || n > 256) {
        VWarn("VSegmentDescriptorColorHistogram::set_no_bins -- bins per channel should be 1 to 256\n");
        return;
    }
    no_bins_per_channel = n;
    set_descriptor_length();
}

bool VSegmentDescriptorColorHistogram::precompute(const VArray& image)
{
    set_image_dimensions(image);
    if (image.inq_no_layers() != 3) {
        // The map of an earlier picture does not fit the stored size.
        bin_index_map = VArrayInt();
        VWarn("VSegmentDescriptorColorHistogram::precompute -- input image should have 3 layers\n");
        return false;
    }
    const int bins = no_bins_per_channel;
    // Bin width over the 256 possible 8-bit values; it need not be whole, for example 25.6 for 10
    // bins.
    const double w = 256.0 / bins;
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    const size_t n = static_cast<size_t>(rows) * cols;
    // The layers lie one after the other, n values each, so the colour planes are found by offset;
    // the check for 3 layers above makes this valid.
    const double* red = image.inq_data_ptr();
    const double* green = red + n;
    const double* blue = green + n;
    if (use_joint_histogram) {
        bin_index_map = VArrayInt::zeros_array(rows, cols, 1);
        int* d = bin_index_map.inq_data_ptr();
        // Red varies fastest, blue slowest. With 16 bins, red 200, green 100 and blue 50 fall into
        // bins 12, 6 and 3, giving 12 + 16 * 6 + 256 * 3 = 876.
        for (size_t i = 0; i < n; ++i)
            d[i] = bin_of(red[i], w, bins) + bins * bin_of(green[i], w, bins) +
                   bins * bins * bin_of(blue[i], w, bins);
    } else {
        bin_index_map = VArrayInt::zeros_array(rows, cols, 3);
        int* d = bin_index_map.inq_data_ptr();
        const double* planes[3] = {red, green, blue};
        // Each channel gets its own stretch of the column: the same pixel gives 12 for red, 16 + 6
        // = 22 for green and 32 + 3 = 35 for blue.
        for (int k = 0; k < 3; ++k)
            for (size_t i = 0; i < n; ++i)
                d[static_cast<size_t>(k) * n + i] = bins * k + bin_of(planes[k][i], w, bins);
    }
    return true;
}

VArray VSegmentDescriptorColorHistogram::inq_descriptor_binary_mask(const VSegmentation& mask) const
{
    if (!is_valid_mask(mask)) {
        VWarn("VSegmentDescriptorColorHistogram::inq_descriptor_binary_mask -- mask not valid\n");
        return VArray();
    }
    // Also the state after a precompute that refused its image, since that empties the map.
    if (bin_index_map.inq_no_elements() == 0) {
        VWarn("VSegmentDescriptorColorHistogram::inq_descriptor_binary_mask -- descriptor not initialized. Call "
              "precompute first\n");
        return VArray();
    }
    const unsigned int length = static_cast<unsigned int>(descriptor_length);
    VArray column = VArray::zeros_array(length, 1, 1);
    const size_t n = static_cast<size_t>(bin_index_map.inq_no_rows()) * bin_index_map.inq_no_cols();
    const int* labels = mask.inq_label_map().inq_data_ptr();
    double count = 0.0;
    // One loop serves both modes: the mask is read again for every layer, and the bin offsets keep
    // the channels apart.
    for (unsigned int l = 0; l < bin_index_map.inq_no_layers(); ++l) {
        const int* bins = bin_index_map.inq_data_ptr() + static_cast<size_t>(l) * n;
        for (size_t i = 0; i < n; ++i)
            if (labels[i] == 1 && bins[i] >= 0 && static_cast<unsigned int>(bins[i]) < length) {
                column.inq_data_ptr()[bins[i]] += 1.0;
                // Counts entries, not pixels: with separate channels a pixel adds 3, so the whole
                // column sums to 1 and each channel to a third.
                count += 1.0;
            }
    }
    if (count > 0.0)
        for (unsigned int k = 0; k < length; ++k)
            column.inq_data_ptr()[k] /= count;
    return column;
}

// Replaces the base's mask per segment by one pass over the pixels of each layer, adding every
// pixel straight to its segment's column.
VArray VSegmentDescriptorColorHistogram::compute_descriptor_superpixel_map(const VArray& image,
                                                                         const VSegmentation& superpixels)
{
    if (!precompute(image))
        return VArray();
    // The loops below take their pixel count from the image, so a smaller label map would be read
    // past its end.
    if (superpixels.inq_width() != image_width || superpixels.inq_height() != image_height) {
        VWarn("VSegmentDescriptorColorHistogram::inq_descriptor_superpixel_map -- mask size different from the image "
              "used to initialize the descriptor\n");
        return VArray();
    }
    const int count = superpixels.inq_no_segments();
    if (count <= 0)
        return VArray();
    const unsigned int length = static_cast<unsigned int>(descriptor_length);
    VArray result = VArray::zeros_array(length, static_cast<unsigned int>(count), 1);
    const size_t n = static_cast<size_t>(image_width) * image_height;
    // Pixels labelled at or beyond the segment count belong to no segment.
    const int* labels = superpixels.inq_label_map().inq_data_ptr();
    for (unsigned int l = 0; l < bin_index_map.inq_no_layers(); ++l) {
        const int* bins = bin_index_map.inq_data_ptr() + static_cast<size_t>(l) * n;
        for (size_t i = 0; i < n; ++i)
            if (labels[i] >= 0 && labels[i] < count && bins[i] >= 0 && static_cast<unsigned int>(bins[i]) < length)
                *result.inq_data_ptr(static_cast<unsigned int>(bins[i]), static_cast<unsigned int>(labels[i])) += 1.0;
    }
    // Every column by its sum; an empty column stays 0.
    for (int s = 0; s < count; ++s) {
        // Segments differ in size, so each column needs its own sum. With separate channels a
        // segment of 4 pixels sums to 12, and a bin holding 4 becomes 0.333.
        double sum = 0.0;
        for (unsigned int k = 0; k < length; ++k)
            sum += *result.inq_data_ptr(k, static_cast<unsigned int>(s));
        if (sum > 0.0)
            for (unsigned int k = 0; k < length; ++k)
                *result.inq_data_ptr(k, static_cast<unsigned int>(s)) /= sum;
    }
    return result;
}

}  // namespace HLXVisionLib
