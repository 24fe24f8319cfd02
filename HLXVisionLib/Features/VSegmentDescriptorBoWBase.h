// VSegmentDescriptorBoWBase: what the two bag-of-words segment descriptors
// share: a region is described by the normalised histogram of the visual
// words of its pixels, the words coming from an owned dictionary
// (VWordsBase) of the kind the descriptor makes. The descriptor length is the
// dictionary's number of words (100 by default); the grid step sets the
// sampling of the superpixel histograms.
//
// Settings element named after the kind with "grid_step_size" (a step below
// 1 is refused, with a warning) and the dictionary's settings element as its
// child; reading it replaces the dictionary by an untrained one first, so
// parameters are read after the settings. Parameters element
// "<kind>_params" with the dictionary's parameters element as its child.
#pragma once

#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"
#include "HLXVisionLib/Features/VWordsBase.h"

#include <memory>

namespace HLXVisionLib {

class VSegmentDescriptorBoWBase : public VSegmentDescriptorBase
{
public:
    VSegmentDescriptorBoWBase();
    ~VSegmentDescriptorBoWBase() override;

    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    bool precompute(const VArray& image) override;
    VArray inq_descriptor_binary_mask(const VSegmentation& mask) const override;
    VArray compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels) override;
    bool inq_is_trained() const override;
    bool learn_dictionaries(const VStringVector& files) override;
    // The first file of the list; an empty list warns and gives false.
    bool load_precomputed_dictionaries(const VStringVector& files) override;

    // A new untrained dictionary in place of the held one; the length from
    // it.
    int ini_external_descriptors();
    VWordsBase* inq_dictionary() const { return dictionary.get(); }
    // The word of every pixel of the last image, one row.
    const VArray& inq_word_map() const { return word_map; }

protected:
    // A default dictionary of the kind's sort.
    virtual std::unique_ptr<VWordsBase> new_dictionary() const = 0;

    std::unique_ptr<VWordsBase> dictionary;
    VArray word_map;
};

}  // namespace HLXVisionLib
