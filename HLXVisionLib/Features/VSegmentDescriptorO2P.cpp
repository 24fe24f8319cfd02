/*
 * Describes a region by second-order pooling of its per-pixel features, which captures how feature
 * dimensions vary together. precompute stacks dense SIFT and colour rows into one column per pixel
 * and keeps absolute positions apart, because positions relative to a region are known only once
 * its mask is. The mask query gathers the region's columns, adds the relative positions, pools
 * them and may append the box centre. The superpixel path precomputes once and then runs that
 * query for each segment in parallel.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorO2P.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <vector>

namespace HLXVisionLib {

VSegmentDescriptorO2P::VSegmentDescriptorO2P(VSegmentO2PTypes type)
{
    init_base();
    set_descriptor_type(type);
}

VSegmentDescriptorO2P::~VSegmentDescriptorO2P() = default;

// An unknown value keeps all settings and only refreshes the SIFT object and the length. The
// pooling kind and the grid step are not part of a preset.
void VSegmentDescriptorO2P::set_descriptor_type(int type)
{
    if (type == V_SEGMENT_O2P_SIFT || type == V_SEGMENT_O2P_ALL) {
        const bool all = type == V_SEGMENT_O2P_ALL;
        use_sift = true;
        use_pixel_location = use_location = use_rgb = use_hsv = use_lab = all;
        power_normalization_coefficient = 0.75;
        use_log_mapping = false;
    }
    ini_external_descriptors();
}

// The height of a pixel's column as pooling sees it. Pixel location counts 4 here although
// precompute stores only two position rows; the mask query turns these into four. Before the SIFT
// object exists 128 stands in for its length.
int VSegmentDescriptorO2P::length_before_pooling() const
{
    int n = 0;
    if (use_sift)
        n += dense_sift ? dense_sift->inq_descriptor_length() : 128;
    n += 3 * (int(use_rgb) + int(use_hsv) + int(use_lab));
    if (use_pixel_location)
        n += 4;
    return n;
}

// A symmetric n x n matrix has n (n + 1) / 2 distinct entries: 128 SIFT values give 8256, and with
// nine colour and four position values n is 141, giving 10011, plus 2 for the location. The return
// value is n, not the descriptor length.
int VSegmentDescriptorO2P::set_descriptor_length()
{
    const int n = length_before_pooling();
    descriptor_length = n * (n + 1) / 2 + (use_location ? 2 : 0);
    return n;
}

int VSegmentDescriptorO2P::ini_external_descriptors()
{
    if (use_sift && !dense_sift)
        dense_sift = std::make_unique<VTopoSIFT>();
    return set_descriptor_length();
}

VXmlNode VSegmentDescriptorO2P::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VSegmentDescriptorO2P");
    node.add_property("use_sift", use_sift);
    node.add_property("use_location", use_location);
    node.add_property("use_pixel_location", use_pixel_location);
    node.add_property("use_RGB", use_rgb);
    node.add_property("use_HSV", use_hsv);
    node.add_property("use_LAB", use_lab);
    node.add_property("use_average_pooling", use_average_pooling);
    node.add_property("power_normalization_coefficient", power_normalization_coefficient);
    node.add_property("use_log_mapping", use_log_mapping);
    node.add_property("grid_step_size", grid_step_size);
    if (use_sift && dense_sift)
        node.add_child(dense_sift->write_config_to_xml(doc));
    return node;
}

bool VSegmentDescriptorO2P::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("use_sift", &use_sift);
    node.inq_prop_val("use_pixel_location", &use_pixel_location);
    node.inq_prop_val("use_location", &use_location);
    node.inq_prop_val("use_RGB", &use_rgb);
    node.inq_prop_val("use_HSV", &use_hsv);
    node.inq_prop_val("use_LAB", &use_lab);
    node.inq_prop_val("use_average_pooling", &use_average_pooling);
    double p = power_normalization_coefficient;
    if (node.inq_prop_val("power_normalization_coefficient", &p))
        set_power_normalization_coefficient(p);
    node.inq_prop_val("use_log_mapping", &use_log_mapping);
    int step = grid_step_size;
    if (node.inq_prop_val("grid_step_size", &step))
        set_grid_step_size(step);
    ini_external_descriptors();
    if (!use_sift)
        return true;
    const bool ok = dense_sift->read_config_from_xml(node.inq_first_child());
    // Reading the SIFT settings may change its length, which enters the pooled length
    // quadratically.
    set_descriptor_length();
    return ok;
}

// An empty result means either that no colour space is on or that the input could not be used;
// precompute tells the two apart by looking at the flags.
VArray VSegmentDescriptorO2P::colour_features(const VArray& image) const
{
    const unsigned int pixels = image.inq_no_rows() * image.inq_no_cols();
    VArray out;
    if (!use_rgb && !use_hsv && !use_lab)
        return out;
    if (image.inq_no_layers() != 3) {
        VWarn("VSegmentDescriptorO2P::precompute -- the colour features need a picture of three layers\n");
        return out;
    }
    const VColourConvert convert;
    std::vector<VArray> blocks;
    if (use_rgb)
        blocks.push_back(image);
    if (use_hsv)
        blocks.push_back(convert.convert(image, V_COLOR_CONVERT_RGB2HSV));
    if (use_lab)
        blocks.push_back(convert.convert(image, V_COLOR_CONVERT_RGB2LAB));
    out = VArray::zeros_array(3 * static_cast<unsigned int>(blocks.size()), pixels);
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The copy below reads three full planes, so a conversion that gave any other number of
        // values is refused before it is read.
        if (blocks[b].inq_no_elements() != 3 * pixels)
            return VArray();
        const double* in = blocks[b].inq_data_ptr();
        // Plane l starts at l * pixels, and the rows of block b start at 3 * b, so the blocks keep
        // the order RGB, HSV, Lab whichever are on.
        for (unsigned int l = 0; l < 3; ++l)
            for (unsigned int n = 0; n < pixels; ++n)
                *out.inq_data_ptr(static_cast<unsigned int>(3 * b) + l, n) = in[static_cast<size_t>(l) * pixels + n] / 255.0;
    }
    return out;
}

bool VSegmentDescriptorO2P::precompute(const VArray& image)
{
    set_image_dimensions(image);
    const unsigned int pixels = image_width * image_height;
    // Emptied before anything can fail, so after a false return the mask query refuses to answer
    // instead of using an earlier image.
    features = VArray();
    positions = VArray();
    VArray sift;
    if (use_sift) {
        ini_external_descriptors();
        if (!dense_sift->compute(image))
            return false;
        sift = dense_sift->inq_descriptor_full();
    }
    const VArray colour = colour_features(image);
    if ((use_rgb || use_hsv || use_lab) && colour.inq_is_empty())
        return false;
    const unsigned int sift_rows = sift.inq_is_empty() ? 0 : sift.inq_no_rows();
    const unsigned int colour_rows = colour.inq_is_empty() ? 0 : colour.inq_no_rows();
    // Pixel location alone is not enough, since at least one SIFT or colour row is needed. SIFT
    // must also supply a column for every pixel, or its columns would not line up with the colours
    // and the mask.
    if (sift_rows + colour_rows == 0 || pixels == 0 || (sift_rows > 0 && sift.inq_no_cols() != pixels))
        return false;
    features = VArray::zeros_array(sift_rows + colour_rows, pixels);
    for (unsigned int r = 0; r < sift_rows; ++r)
        std::copy(sift.inq_data_ptr(r, 0), sift.inq_data_ptr(r, 0) + pixels, features.inq_data_ptr(r, 0));
    for (unsigned int r = 0; r < colour_rows; ++r)
        std::copy(colour.inq_data_ptr(r, 0), colour.inq_data_ptr(r, 0) + pixels,
                  features.inq_data_ptr(sift_rows + r, 0));
    if (use_pixel_location) {
        positions = VArray::zeros_array(2, pixels);
        // Raster index back to coordinates: at width 5, pixel 7 is x = 2, y = 1.
        for (unsigned int n = 0; n < pixels; ++n) {
            *positions.inq_data_ptr(0, n) = n % image_width;
            *positions.inq_data_ptr(1, n) = n / image_width;
        }
    }
    return true;
}

VArray VSegmentDescriptorO2P::pool(const VArray& f) const
{
    return use_average_pooling ? second_order_average_pooling(f) : second_order_max_pooling(f);
}

VArray VSegmentDescriptorO2P::inq_descriptor_binary_mask(const VSegmentation& mask) const
{
    if (features.inq_is_empty()) {
        VWarn("VSegmentDescriptorO2P::inq_descriptor_binary_mask -- descriptor not initialized. Call "
              "VSegmentDescriptorO2P::precompute(image) first to initialize the descriptor\n");
        return VArray();
    }
    if (!is_valid_mask(mask)) {
        VWarn("VSegmentDescriptorO2P::inq_descriptor_binary_mask -- mask not valid\n");
        return VArray();
    }
    const int* m = mask.inq_label_map().inq_data_ptr();
    std::vector<unsigned int> chosen;
    // Every pixel of the mask is used here; the grid step has no effect on this query, and the
    // superpixel path thins its masks before calling it.
    for (unsigned int n = 0; n < features.inq_no_cols(); ++n)
        if (m[n] != 0)
            chosen.push_back(n);
    // An empty region gives a zero column of full length, whereas the failures above give an empty
    // array, so callers can tell them apart.
    if (chosen.empty())
        return VArray::zeros_array(static_cast<unsigned int>(descriptor_length), 1);
    const VRect box = mask.inq_bounding_box(1);
    const unsigned int d = features.inq_no_rows() + (use_pixel_location ? 4 : 0);
    VArray f = VArray::zeros_array(d, static_cast<unsigned int>(chosen.size()));
    for (size_t k = 0; k < chosen.size(); ++k) {
        const unsigned int n = chosen[k];
        for (unsigned int r = 0; r < features.inq_no_rows(); ++r)
            *f.inq_data_ptr(r, static_cast<unsigned int>(k)) = *features.inq_data_ptr(r, n);
        if (use_pixel_location) {
            // Offsets from the box corner, each divided by both the width and the height, so the
            // features carry the box's proportions as well as the place in it. In a box 10 wide
            // and 20 high the offset (5, 10) gives 0.5, 1, 0.25 and 0.5.
            const double dx = *positions.inq_data_ptr(0, n) - box.inq_min_x();
            const double dy = *positions.inq_data_ptr(1, n) - box.inq_min_y();
            // A box without extent would cause a division by zero, so 1 is used instead.
            const double w = box.width > 0 ? box.width : 1.0;
            const double h = box.height > 0 ? box.height : 1.0;
            const unsigned int r0 = features.inq_no_rows();
            *f.inq_data_ptr(r0, static_cast<unsigned int>(k)) = dx / w;
            *f.inq_data_ptr(r0 + 1, static_cast<unsigned int>(k)) = dy / w;
            *f.inq_data_ptr(r0 + 2, static_cast<unsigned int>(k)) = dx / h;
            *f.inq_data_ptr(r0 + 3, static_cast<unsigned int>(k)) = dy / h;
        }
    }
    VArray out = pool(f);
    if (use_location && !out.inq_is_empty()) {
        VArray centre = VArray::zeros_array(2, 1);
        centre.inq_data_ptr()[0] = box.center.x / image_width;
        centre.inq_data_ptr()[1] = box.center.y / image_height;
        // Made a single column first, so that the two location values can go below it.
        out = out.inq_reshape_to_column_vector();
        out.concat_below(centre);
    }
    return out;
}

VArray VSegmentDescriptorO2P::compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels)
{
    set_image_dimensions(image);
    if (superpixels.inq_width() != image_width || superpixels.inq_height() != image_height) {
        VWarn("VSegmentDescriptorO2P::compute_descriptor_superpixel_map -- superpixel map has the wrong format.\n");
        return VArray();
    }
    const int segments = superpixels.inq_no_segments();
    // The segment count is tested first, which spares the costly precompute when there is nothing
    // to describe.
    if (segments <= 0 || !precompute(image))
        return VArray();
    // Starts at zero, so a segment skipped below keeps a zero column and column s still belongs to
    // label s.
    VArray out = VArray::zeros_array(static_cast<unsigned int>(descriptor_length), static_cast<unsigned int>(segments));
    const int* labels = superpixels.inq_label_map().inq_data_ptr();
    const unsigned int step = static_cast<unsigned int>(grid_step_size);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < segments; ++s) {
        // Each iteration builds its own mask and writes only column s, while the features are only
        // read; that is what lets the loop run in parallel. Each one scans the whole image, so the
        // cost grows with segments times pixels.
        VArrayInt one(image_height, image_width);
        int* o = one.inq_data_ptr();
        bool any = false;
        for (unsigned int y = 0; y < image_height; ++y)
            for (unsigned int x = 0; x < image_width; ++x) {
                const size_t n = static_cast<size_t>(y) * image_width + x;
                // Only pixels on the grid enter the mask, so the bounding box, and with it the
                // relative positions and the location, come from the samples and not from the full
                // segment.
                const bool sampled = y % step == 0 && x % step == 0 && labels[n] == s;
                o[n] = sampled ? 1 : 0;
                any = any || sampled;
            }
        if (!any)
            continue;
        // Two labels: 0 for the background and 1 for the sampled pixels.
        const VArray column = inq_descriptor_binary_mask(VSegmentation(one, 2));
        // The length is checked before copying because a failed query returns an empty array; the
        // column then stays zero.
        if (column.inq_no_elements() == static_cast<unsigned int>(descriptor_length))
            for (int r = 0; r < descriptor_length; ++r)
                *out.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(s)) = column.inq_data_ptr()[r];
    }
    return out;
}

}  // namespace HLXVisionLib
