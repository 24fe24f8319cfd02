// VRegionDescriptorCrossCorr: the cross-correlation region descriptor that
// keeps its templates in double precision, as region-sized template images
// (the training regions) and, per feature, the index of the image holding
// its patch. Its side file stores only the patches: a loaded descriptor's
// template images are zero outside them, and images no feature uses are
// not kept.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorCrossCorr : public VRegionDescriptorCrossCorrBase
{
public:
    VRegionDescriptorCrossCorr();
    ~VRegionDescriptorCrossCorr() override;

    VString inq_sub_component_name() const override;
    // Writes the side file (the model file's name with "_CC" before the
    // extension, which becomes "bin") and names it under "filename".
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    // load of the file under "filename"; its result.
    bool read_params_from_xml(const VXmlNode& node) override;
    using VRegionDescriptorBase::compute;
    // One value per feature; the region must have the learned size.
    VArray compute(const VArray& region) const override;
    // no_features random patches of the regions, which all have the size of
    // the first and room for the patch limits and the search radius. The
    // width limits follow the height limits in this kind.
    bool train(const std::vector<VArray>& regions) override;
    // Mirrors the template images and the rectangles left to right.
    void flip_x() override;
    // Replaces the learned data with the side file's; a file that cannot
    // be read whole and consistently leaves everything as it was (false).
    bool load(const VString& path) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    // Writes the side file; false when it cannot be written whole.
    bool save(const VString& path) const;

    const std::vector<unsigned int>& inq_image_index() const { return image_index; }
    const std::vector<VArray>& inq_images() const { return images; }

private:
    std::vector<unsigned int> image_index;
    std::vector<VArray> images;
};

}  // namespace HLXVisionLib
