/*
 * Joins word histograms, mean colour and location into one column per region. The flags decide
 * which parts exist and ini_external_descriptors creates the dictionaries they need; these must be
 * trained or loaded before precompute can assign words to pixels. precompute keeps a word index
 * per pixel and the colours as row-shaped maps, from which mask queries pick columns. The
 * superpixel path uses the same word maps but builds all segments' columns together. Both paths
 * stack the parts in the order SIFT, texton, RGB, location.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorMULTI.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <vector>

namespace HLXVisionLib {

VSegmentDescriptorMULTI::VSegmentDescriptorMULTI(VSegmentMultiTypes type)
{
    init_base();
    set_descriptor_type(type);
}

VSegmentDescriptorMULTI::~VSegmentDescriptorMULTI() = default;

// A value outside the presets keeps the flags and the coefficient, but the grid step still goes
// back to 1 and the dictionaries and length are still brought up to date.
void VSegmentDescriptorMULTI::set_descriptor_type(int type)
{
    grid_step_size = 1;
    if (type >= 0 && type <= 3) {
        use_sift = type == 0 || type == 1;
        use_texton = type != 0;
        use_location = type == 1 || type == 2;
        use_rgb = type != 3;
        power_normalization_coefficient = 0.5;
    }
    ini_external_descriptors();
}

// The histogram lengths follow the dictionaries' current word counts, so this has to run again
// whenever a settings read may have changed them. A dictionary not yet created counts as 0.
int VSegmentDescriptorMULTI::set_descriptor_length()
{
    descriptor_length = (use_sift && sift_words ? static_cast<int>(sift_words->no_clusters) : 0)
                        + (use_texton && texton_words ? static_cast<int>(texton_words->no_clusters) : 0)
                        + (use_rgb ? 3 : 0) + (use_location ? 2 : 0);
    return descriptor_length;
}

// Creates only what is switched on and absent. An existing dictionary is kept, even when its flag
// is off, so changing presets back and forth does not lose learned words.
int VSegmentDescriptorMULTI::ini_external_descriptors()
{
    if (use_sift && !sift_words)
        sift_words = std::make_unique<VWordsDenseSift>(100);
    if (use_texton && !texton_words)
        texton_words = std::make_unique<VWordsTexton>(100);
    return set_descriptor_length();
}

// Registers the coefficient at index 0, where update_from_opt_parameters looks for it.
bool VSegmentDescriptorMULTI::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    opt_params.resize(no_opt_params);
    const double coefficients[] = {0.5, 0.75, 1.0};
    opt_params[0].initialise("power_normalization_coefficient", VArray(coefficients, 1, 3));
    return true;
}

bool VSegmentDescriptorMULTI::update_from_opt_parameters()
{
    // Starting from the present coefficient, and going through the setter, keeps the range check
    // in force for searched values too.
    double p = power_normalization_coefficient;
    if (!opt_params.empty() && opt_params[0].inq_current_val(&p))
        set_power_normalization_coefficient(p);
    return true;
}

VXmlNode VSegmentDescriptorMULTI::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VSegmentDescriptorMULTI");
    node.add_property("use_sift", use_sift);
    node.add_property("use_texton", use_texton);
    node.add_property("use_location", use_location);
    node.add_property("use_RGB", use_rgb);
    node.add_property("grid_step_size", grid_step_size);
    node.add_property("power_normalization_coefficient", power_normalization_coefficient);
    // SIFT goes before texton because read_config_from_xml looks for the children in that order.
    if (use_sift && sift_words)
        node.add_child(sift_words->write_config_to_xml(doc));
    if (use_texton && texton_words)
        node.add_child(texton_words->write_config_to_xml(doc));
    return node;
}

bool VSegmentDescriptorMULTI::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("use_sift", &use_sift);
    node.inq_prop_val("use_texton", &use_texton);
    node.inq_prop_val("use_location", &use_location);
    node.inq_prop_val("use_RGB", &use_rgb);
    int step = grid_step_size;
    if (node.inq_prop_val("grid_step_size", &step))
        set_grid_step_size(step);
    double p = power_normalization_coefficient;
    if (node.inq_prop_val("power_normalization_coefficient", &p))
        set_power_normalization_coefficient(p);
    // Creates the dictionaries for the flags just read, since the child elements below are read
    // into them.
    ini_external_descriptors();
    bool ok = true;
    VXmlNode child = node.inq_first_child();
    // A SIFT element is stepped over even when SIFT is off, so that the texton element behind it
    // is still found.
    if (child.inq_name() == VString("VWordsDenseSift_config")) {
        if (use_sift)
            ok = sift_words->read_config_from_xml(child);
        child = child.inq_next_sibling();
    }
    if (child.inq_name() == VString("VWordsTexton_config") && use_texton)
        ok = ok && texton_words->read_config_from_xml(child);
    // The child settings can change the number of words, so the length from
    // ini_external_descriptors may be out of date by now.
    set_descriptor_length();
    return ok;
}

VXmlNode VSegmentDescriptorMULTI::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "VSegmentDescriptorMULTI_params");
    if (use_sift && sift_words)
        node.add_child(sift_words->write_params_to_xml(doc, path));
    if (use_texton && texton_words)
        node.add_child(texton_words->write_params_to_xml(doc, path));
    return node;
}

// Children are matched by position, not by name: with SIFT on, the first is taken as SIFT and the
// next as texton. The flags must therefore agree with those in force when the parameters were
// written, and the dictionaries must already exist, so the settings are read first.
bool VSegmentDescriptorMULTI::read_params_from_xml(const VXmlNode& node)
{
    bool ok = true;
    VXmlNode child = node.inq_first_child();
    if (use_sift) {
        ok = sift_words->read_params_from_xml(child);
        child = child.inq_next_sibling();
    }
    if (use_texton)
        ok = ok && texton_words->read_params_from_xml(child);
    return ok;
}

// A part that is switched off needs no training; with both dictionaries off the answer is true.
bool VSegmentDescriptorMULTI::inq_is_trained() const
{
    if (use_sift && !(sift_words && sift_words->inq_is_trained()))
        return false;
    return !use_texton || (texton_words && texton_words->inq_is_trained());
}

bool VSegmentDescriptorMULTI::learn_dictionaries(const VStringVector& files)
{
    std::vector<VString> list;
    for (unsigned int i = 0; i < files.inq_no_strings(); ++i)
        list.push_back(files.inq(i));
    bool ok = true;
    if (use_sift)
        ok = sift_words->learn_dictionary(list);
    // The texton dictionary is learned only after SIFT has succeeded, so one failure ends the run.
    if (use_texton && ok)
        ok = texton_words->learn_dictionary(list);
    return ok;
}

bool VSegmentDescriptorMULTI::load_precomputed_dictionaries(const VStringVector& files)
{
    // Positions in the list are fixed, so texton needs two entries even when SIFT is off: its file
    // is at index 1 and entry 0 is then ignored.
    const unsigned int needed = use_texton ? 2 : (use_sift ? 1 : 0);
    if (files.inq_no_strings() < needed) {
        VWarn("VSegmentDescriptorMULTI::load_precomputed_dictionaries -- the list names fewer dictionary files "
              "than needed\n");
        return false;
    }
    bool ok = true;
    if (use_sift)
        ok = sift_words->load_dictionary_from_file(files.inq(0));
    if (use_texton && ok)
        ok = texton_words->load_dictionary_from_file(files.inq(1));
    return ok;
}

bool VSegmentDescriptorMULTI::precompute(const VArray& image)
{
    set_image_dimensions(image);
    // All maps are emptied first, so that a part switched off since the last call leaves no data
    // of an earlier image behind.
    sift_map = VArray();
    texton_map = VArray();
    colours = VArray();
    if (use_sift) {
        sift_map = sift_words->assign_to_words(image);
        // One row with a column per pixel lets inq_cols pick the words of a region with a mask of
        // the same shape.
        sift_map.reshape_to_row_vector();
    }
    if (use_texton) {
        texton_map = texton_words->assign_to_words(image);
        texton_map.reshape_to_row_vector();
    }
    if (use_rgb) {
        colours = image;
        // Each layer becomes a row and each pixel a column, the layout the mask query averages
        // over.
        colours.reshape(image.inq_no_layers(), image_width * image_height, 1, 1, 1);
    }
    return true;
}

// A coefficient below 1 lifts rare words against frequent ones. Counts 16 and 9 become 0.64 and
// 0.36, with coefficient 0.5 then 0.8 and 0.6, and after the second division about 0.571 and
// 0.429. A coefficient of 1 leaves plain frequencies.
VArray VSegmentDescriptorMULTI::power_histogram(VArray counts) const
{
    counts.normalise_columns();
    counts = counts.inq_power_normalization_pointwise(power_normalization_coefficient);
    counts.normalise_columns();
    return counts;
}

VArray VSegmentDescriptorMULTI::inq_descriptor_binary_mask(const VSegmentation& mask) const
{
    if ((use_sift && sift_map.inq_is_empty()) || (use_texton && texton_map.inq_is_empty())) {
        VWarn("VSegmentDescriptorMULTI::inq_descriptor_binary_mask -- descriptor not initialized. Call "
              "VSegmentDescriptorMULTI::precompute(image) first to initialize the descriptor\n");
        return VArray();
    }
    if (!is_valid_mask(mask)) {
        VWarn("VSegmentDescriptorMULTI::inq_descriptor_binary_mask -- mask not valid\n");
        return VArray();
    }
    const unsigned int pixels = image_width * image_height;
    const unsigned int step = static_cast<unsigned int>(grid_step_size);
    const int* m = mask.inq_label_map().inq_data_ptr();
    // Marks the pixels that lie both in the region and on the sampling grid. With step 2 a 4 x 4
    // image offers only the pixels with x and y in {0, 2}; a thin region can miss them all, which
    // leaves count at 0.
    VArray sampled = VArray::zeros_array(1, pixels);
    unsigned int count = 0;
    for (unsigned int y = 0; y < image_height; y += step)
        for (unsigned int x = 0; x < image_width; x += step)
            if (m[static_cast<size_t>(y) * image_width + x] == 1) {
                sampled.inq_data_ptr()[static_cast<size_t>(y) * image_width + x] = 1;
                ++count;
            }
    VArray out;
    // The first part replaces the empty array; later parts go below it.
    auto append = [&out](const VArray& part) { out = out.inq_is_empty() ? part : out.inq_concat_below(part); };
    if (use_sift) {
        // Without a sampled pixel there is nothing to select or count, so a zero column of the
        // same height stands in and the later parts keep their row positions.
        const VArray w = count ? sift_map.inq_cols(sampled) : VArray();
        append(power_histogram(count ? w.inq_histogram_int(0, static_cast<int>(sift_words->no_clusters) - 1)
                                     : VArray::zeros_array(sift_words->no_clusters, 1)));
    }
    if (use_texton) {
        const VArray w = count ? texton_map.inq_cols(sampled) : VArray();
        append(power_histogram(count ? w.inq_histogram_int(0, static_cast<int>(texton_words->no_clusters) - 1)
                                     : VArray::zeros_array(texton_words->no_clusters, 1)));
    }
    if (use_rgb) {
        VArray mean = VArray::zeros_array(3, 1);
        // With no sampled pixel, or an image of fewer than three layers, the three means stay 0.
        if (count > 0 && colours.inq_no_rows() >= 3) {
            const VArray c = colours.inq_cols(sampled);
            for (unsigned int l = 0; l < 3; ++l) {
                double sum = 0;
                for (unsigned int k = 0; k < c.inq_no_cols(); ++k)
                    sum += *c.inq_data_ptr(l, k);
                mean.inq_data_ptr()[l] = sum / c.inq_no_cols() / 255.0;
            }
        }
        append(mean);
    }
    if (use_location) {
        // The box is taken from the whole mask, not from the grid samples, so the location does
        // not depend on the grid step.
        const VRect box = mask.inq_bounding_box(1);
        VArray centre = VArray::zeros_array(2, 1);
        centre.inq_data_ptr()[0] = box.center.x / image_width;
        centre.inq_data_ptr()[1] = box.center.y / image_height;
        append(centre);
    }
    return out;
}

VArray VSegmentDescriptorMULTI::compute_descriptor_superpixel_map(const VArray& image,
                                                                 const VSegmentation& superpixels)
{
    // Must come before the size test, because it sets the image dimensions that the test compares
    // with.
    precompute(image);
    if (superpixels.inq_width() != image_width || superpixels.inq_height() != image_height) {
        VWarn("VSegmentDescriptorMULTI::inq_descriptor_superpixel_map -- mask size different from the image used "
              "to initialize the descriptor\n");
        return VArray();
    }
    VArray out;
    auto append = [&out](const VArray& part) { out = out.inq_is_empty() ? part : out.inq_concat_below(part); };
    if (use_sift) {
        if (sift_map.inq_is_empty())
            return VArray();
        // Gives a histogram column per segment, and power_histogram normalises each column on its
        // own. The grid step is not used on this path, so with a step above 1 its histograms can
        // differ from those of a mask query.
        append(power_histogram(histogram_over_BoW(superpixels, sift_map, static_cast<int>(sift_words->no_clusters))));
    }
    if (use_texton) {
        if (texton_map.inq_is_empty())
            return VArray();
        append(power_histogram(
            histogram_over_BoW(superpixels, texton_map, static_cast<int>(texton_words->no_clusters))));
    }
    if (use_rgb) {
        // Averages the image itself, whose values are not yet scaled, hence the factor 1/255
        // afterwards.
        VArray mean = superpixels.inq_mean_color(image);
        append(mean * (1.0 / 255.0));
    }
    if (use_location) {
        // Row 0 holds x and row 1 holds y, each divided by its own image dimension so that
        // location is independent of image size.
        VArray middle = superpixels.inq_middle_point();
        for (unsigned int s = 0; s < middle.inq_no_cols(); ++s) {
            *middle.inq_data_ptr(0, s) /= image_width;
            *middle.inq_data_ptr(1, s) /= image_height;
        }
        append(middle);
    }
    return out;
}

}  // namespace HLXVisionLib
