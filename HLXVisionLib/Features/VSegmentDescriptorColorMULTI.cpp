/*
 * Builds a region's mean-colour descriptor, with optional deviations and location, out of a
 * per-pixel feature matrix. precompute fills that matrix for one image, and mask queries then read
 * it without changing it, so many masks can share one precompute. The superpixel path runs
 * precompute itself and drops the matrix at the end. The flags fix both the row layout and
 * descriptor_length, so a change of flags calls for set_descriptor_length and a new precompute.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorColorMULTI.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cstring>

namespace HLXVisionLib {

VSegmentDescriptorColorMULTI::VSegmentDescriptorColorMULTI(VSegmentColorTypes type)
{
    init_base();
    set_descriptor_type(type);
}

VString VSegmentDescriptorColorMULTI::inq_sub_component_name() const
{
    return VString("VSegmentDescriptorColorMULTI");
}

// The presets are cumulative, so each comparison switches its part on from that preset upwards.
// Preset 2, for example, has three colour spaces and the deviations but no location.
void VSegmentDescriptorColorMULTI::set_descriptor_type(int type)
{
    if (type >= V_SEGMENT_COLOR_RGB && type <= V_SEGMENT_COLOR_RGB_LAB_HSV_STD_LOCATION) {
        use_rgb = true;
        use_lab = type >= V_SEGMENT_COLOR_RGB_LAB_HSV;
        use_hsv = type >= V_SEGMENT_COLOR_RGB_LAB_HSV;
        use_std = type >= V_SEGMENT_COLOR_RGB_LAB_HSV_STD;
        use_location = type >= V_SEGMENT_COLOR_RGB_LAB_HSV_STD_LOCATION;
    } else {
        VWarn("VSegmentDescriptorColorMULTI::set_descriptor_type -- unknown preset, the flags are kept\n");
    }
    set_descriptor_length();
}

// With all three spaces, deviations and location this gives 3 * 3 * 2 + 2 = 20; RGB alone gives 3.
void VSegmentDescriptorColorMULTI::set_descriptor_length()
{
    const int spaces = int(use_rgb) + int(use_lab) + int(use_hsv);
    descriptor_length = 3 * spaces * (use_std ? 2 : 1) + (use_location ? 2 : 0);
}

VXmlNode VSegmentDescriptorColorMULTI::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VSegmentDescriptorColorMULTI");
    node.add_property("use_rgb", use_rgb);
    node.add_property("use_hsv", use_hsv);
    node.add_property("use_lab", use_lab);
    node.add_property("use_std", use_std);
    node.add_property("use_location", use_location);
    return node;
}

bool VSegmentDescriptorColorMULTI::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("use_rgb", &use_rgb);
    node.inq_prop_val("use_hsv", &use_hsv);
    node.inq_prop_val("use_lab", &use_lab);
    node.inq_prop_val("use_std", &use_std);
    node.inq_prop_val("use_location", &use_location);
    set_descriptor_length();
    return true;
}

bool VSegmentDescriptorColorMULTI::precompute(const VArray& image)
{
    // Cleared before the checks, so after a refused image the mask query finds no features instead
    // of those of the previous image.
    features = VArray();
    set_image_dimensions(image);
    if (image.inq_no_layers() != 3) {
        VWarn("VSegmentDescriptorColorMULTI::precompute -- input image should have 3 layers\n");
        return false;
    }
    const unsigned int spaces = unsigned(use_rgb) + unsigned(use_lab) + unsigned(use_hsv);
    const size_t n = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    if (spaces == 0 || n == 0) {
        VWarn("VSegmentDescriptorColorMULTI::precompute -- no colour space selected or no pixels\n");
        return false;
    }
    VArray f = VArray::zeros_array(3 * spaces, static_cast<unsigned int>(n));
    double* out = f.inq_data_ptr();
    // Each colour space's three layers become three feature rows.
    auto append = [&](const VArray& planes) {
        // Copies three whole planes at once, which relies on the layers lying one after the other
        // in memory; layer l then becomes one row with a column per pixel.
        std::memcpy(out, planes.inq_data_ptr(), 3 * n * sizeof(double));
        out += 3 * n;
    };
    const VColourConvert convert;
    // The order RGB, HSV, Lab decides which descriptor row holds which channel; changing it would
    // silently break models trained on stored descriptors.
    if (use_rgb)
        append(image);
    if (use_hsv)
        append(convert.convert(image, V_COLOR_CONVERT_RGB2HSV));
    if (use_lab)
        append(convert.convert(image, V_COLOR_CONVERT_RGB2LAB));
    for (size_t i = 0; i < f.inq_no_elements(); ++i)
        f.inq_data_ptr()[i] /= 255.0;
    features = f;
    return true;
}

VArray VSegmentDescriptorColorMULTI::inq_descriptor_binary_mask(const VSegmentation& mask) const
{
    if (!is_valid_mask(mask)) {
        VWarn("VSegmentDescriptorColorMULTI::inq_descriptor_binary_mask -- mask not valid\n");
        return VArray();
    }
    const unsigned int n = features.inq_no_cols();
    if (features.inq_is_empty() || n != image_width * image_height) {
        VWarn("VSegmentDescriptorColorMULTI::inq_descriptor_binary_mask -- descriptor not initialized. Call "
              "precompute first\n");
        return VArray();
    }
    // The label map is laid out as a single row, so that entry i lines up with feature column i.
    const VArray selection(mask.inq_label_map().inq_data_ptr(), 1, n);
    const VArray chosen = features.inq_cols(selection);
    VArray descriptor = chosen.inq_mean(1);
    // The deviations are taken about the means, so they are computed while descriptor still holds
    // nothing but the means.
    if (use_std)
        descriptor.concat_below(chosen.inq_std(1, descriptor));
    if (use_location) {
        const VRect box = mask.inq_bounding_box(1);
        VArray where(2, 1);
        where.inq_data_ptr()[0] = box.center.x / image_width;
        where.inq_data_ptr()[1] = box.center.y / image_height;
        descriptor.concat_below(where);
    }
    return descriptor;
}

VArray VSegmentDescriptorColorMULTI::compute_descriptor_superpixel_map(const VArray& image,
                                                                     const VSegmentation& superpixels)
{
    // Set before the comparison, which must test the segmentation against this image and not
    // against the one precomputed last.
    set_image_dimensions(image);
    if (superpixels.inq_width() != image_width || superpixels.inq_height() != image_height) {
        VWarn("VSegmentDescriptorColorMULTI::inq_descriptor_superpixel_map -- mask size different from the image "
              "used to initialize the descriptor\n");
        return VArray();
    }
    if (!precompute(image) || superpixels.inq_no_segments() <= 0)
        return VArray();
    VArray result = superpixels.inq_mean_color(features);
    if (use_std)
        result.concat_below(superpixels.inq_std_color(features, result));
    // These points arrive already normalised, so no division by the image size follows.
    if (use_location)
        result.concat_below(superpixels.inq_middle_point_normalized());
    // Frees the large per-pixel matrix; a later mask query warns and returns an empty array until
    // precompute runs again.
    features = VArray();
    return result;
}

}  // namespace HLXVisionLib
