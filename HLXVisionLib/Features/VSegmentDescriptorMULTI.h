// VSegmentDescriptorMULTI: up to four parts in one segment descriptor: the
// power-normalised word histograms of a dense-SIFT and of a texton
// dictionary (each owned, 100 words when created), the mean RGB colour over
// 255 and the region's normalised location. Masks are sampled every grid
// step; the power-normalisation coefficient is the one searched parameter
// (0.5, 0.75, 1.0).
//
// Presets (grid step 1, coefficient 0.5): 0 SIFT + RGB, 1 all four, 2 texton
// + location + RGB, 3 texton alone. With 100-word dictionaries preset 1 has
// 205 values.
//
// Settings element "VSegmentDescriptorMULTI" ("use_sift", "use_texton",
// "use_location", "use_RGB", "grid_step_size", "power_normalization_
// coefficient"; a step below 1 or a coefficient outside (0, 1] is refused
// with a warning) with the dictionaries' settings elements as children.
// Dictionary lists name the SIFT file first and the texton file second; a
// list shorter than the dictionaries switched on needs warns and gives false.
#pragma once

#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"
#include "HLXVisionLib/Features/VWordsDenseSift.h"
#include "HLXVisionLib/Features/VWordsTexton.h"

#include <memory>

namespace HLXVisionLib {

enum VSegmentMultiTypes {
    V_SEGMENT_MULTI_SIFT_RGB = 0,
    V_SEGMENT_MULTI_ALL = 1,
    V_SEGMENT_MULTI_TEXTON_LOCATION_RGB = 2,
    V_SEGMENT_MULTI_TEXTON = 3
};

class VSegmentDescriptorMULTI : public VSegmentDescriptorBase
{
public:
    explicit VSegmentDescriptorMULTI(VSegmentMultiTypes type);
    ~VSegmentDescriptorMULTI() override;

    VString inq_sub_component_name() const override { return "VSegmentDescriptorMULTI"; }
    unsigned int inq_opt_no_params() override { return 1; }
    bool register_opt_parameters() override;
    bool update_from_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    bool precompute(const VArray& image) override;
    VArray inq_descriptor_binary_mask(const VSegmentation& mask) const override;
    VArray compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels) override;
    bool inq_is_trained() const override;
    bool learn_dictionaries(const VStringVector& files) override;
    bool load_precomputed_dictionaries(const VStringVector& files) override;

    void set_descriptor_type(int type);
    int ini_external_descriptors();
    int set_descriptor_length();

    bool use_sift = false;
    bool use_texton = false;
    bool use_location = false;
    bool use_rgb = false;
    std::unique_ptr<VWordsDenseSift> sift_words;
    std::unique_ptr<VWordsTexton> texton_words;

private:
    // Counts over 0 .. K - 1 divided by their sum, power-normalised and
    // divided by their sum again, column by column.
    VArray power_histogram(VArray counts) const;

    VArray sift_map;
    VArray texton_map;
    VArray colours;
};

}  // namespace HLXVisionLib
