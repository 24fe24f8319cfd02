/*
 * Describes a region by its visual words: precompute stores one word per pixel, and the mask and
 * superpixel methods count those words and normalise the counts. A concrete kind supplies
 * new_dictionary, and ini_external_descriptors has to run before the other methods, which follow
 * the dictionary pointer without testing it.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorBoWBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

// The dictionary is still null here. new_dictionary is pure virtual while this base is being
// built, so the derived constructors call ini_external_descriptors themselves.
VSegmentDescriptorBoWBase::VSegmentDescriptorBoWBase() = default;

VSegmentDescriptorBoWBase::~VSegmentDescriptorBoWBase() = default;

int VSegmentDescriptorBoWBase::ini_external_descriptors()
{
    dictionary = new_dictionary();
    descriptor_length = static_cast<int>(dictionary->no_clusters);
    return descriptor_length;
}

bool VSegmentDescriptorBoWBase::learn_dictionaries(const VStringVector& files)
{
    std::vector<VString> list;
    for (unsigned int i = 0; i < files.inq_no_strings(); ++i)
        list.push_back(files.inq(i));
    return dictionary->learn_dictionary(list);
}

bool VSegmentDescriptorBoWBase::load_precomputed_dictionaries(const VStringVector& files)
{
    if (files.inq_no_strings() < 1) {
        VWarn(VString(inq_sub_component_name())
              + "::load_precomputed_dictionaries -- the list names no dictionary file\n");
        return false;
    }
    return dictionary->load_dictionary_from_file(files.inq(0));
}

bool VSegmentDescriptorBoWBase::inq_is_trained() const
{
    return dictionary->inq_is_trained();
}

VXmlNode VSegmentDescriptorBoWBase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, inq_sub_component_name());
    node.add_property("grid_step_size", grid_step_size);
    node.add_child(dictionary->write_config_to_xml(doc));
    return node;
}

bool VSegmentDescriptorBoWBase::read_config_from_xml(const VXmlNode& node)
{
    ini_external_descriptors();
    int step = grid_step_size;
    if (node.inq_prop_val("grid_step_size", &step))
        set_grid_step_size(step);
    const bool ok = dictionary->read_config_from_xml(node.inq_first_child());
    // The settings just read may change the number of words, and the histograms take their row
    // count from this length.
    descriptor_length = static_cast<int>(dictionary->no_clusters);
    return ok;
}

VXmlNode VSegmentDescriptorBoWBase::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, inq_sub_component_name() + "_params");
    node.add_child(dictionary->write_params_to_xml(doc, path));
    return node;
}

bool VSegmentDescriptorBoWBase::read_params_from_xml(const VXmlNode& node)
{
    return dictionary->read_params_from_xml(node.inq_first_child());
}

bool VSegmentDescriptorBoWBase::precompute(const VArray& image)
{
    set_image_dimensions(image);
    word_map = dictionary->assign_to_words(image);
    // One row in pixel order lets a flattened mask line up with the words position by position.
    word_map.reshape_to_row_vector();
    return true;
}

VArray VSegmentDescriptorBoWBase::inq_descriptor_binary_mask(const VSegmentation& mask) const
{
    const VString name = inq_sub_component_name();
    if (word_map.inq_is_empty()) {
        VWarn(name + "::inq_descriptor_binary_mask -- descriptor not initialized. Call " + name
              + "::precompute(image) first to initialize the descriptor\n");
        return VArray();
    }
    if (!is_valid_mask(mask) || mask.inq_label_map().inq_no_elements() != word_map.inq_no_elements()) {
        VWarn(name + "::inq_descriptor_binary_mask -- mask not valid\n");
        return VArray();
    }
    // Works on a copy, since the mask is const, and gives it the same single-row shape as the word
    // map; the pixels labelled 1 then pick their words.
    VArrayInt flat = mask.inq_label_map();
    flat.reshape(1, flat.inq_no_elements(), 1);
    const VArray words = word_map.inq_cols(flat);
    // One bin per word, both ends included: a length of 100 gives bins 0 to 99.
    VArray histogram(words.inq_histogram_int(0, descriptor_length - 1));
    histogram.normalise_columns();
    return histogram;
}

VArray VSegmentDescriptorBoWBase::compute_descriptor_superpixel_map(const VArray& image,
                                                                   const VSegmentation& superpixels)
{
    precompute(image);
    // histogram_over_BoW accepts a label map smaller than the image, so the exact size is enforced
    // here.
    if (superpixels.inq_width() != image_width || superpixels.inq_height() != image_height) {
        VWarn(inq_sub_component_name()
              + "::compute_descriptor_superpixel_map -- superpixel map size different from the image\n");
        return VArray();
    }
    if (word_map.inq_is_empty())
        return VArray();
    // Counts at grid steps, whereas the binary-mask descriptor uses every pixel of the region;
    // with a step above 1 the two can differ for the same region.
    VArray counts = histogram_over_BoW(superpixels, word_map, descriptor_length);
    counts.normalise_columns();
    return counts;
}

}  // namespace HLXVisionLib
