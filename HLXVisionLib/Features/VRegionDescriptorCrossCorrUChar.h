// VRegionDescriptorCrossCorrUChar: the cross-correlation region descriptor
// that keeps each feature's template as its own 8-bit patch (the face
// classifiers' descriptor files are of this kind). It can also be filled
// from a side file of the double kind, its patches rounded to bytes.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrBase.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorCrossCorrUChar : public VRegionDescriptorCrossCorrBase
{
public:
    VRegionDescriptorCrossCorrUChar();
    ~VRegionDescriptorCrossCorrUChar() override;

    VString inq_sub_component_name() const override;
    // Writes the side file (the model file's name with "_CC" before the
    // extension, which becomes "bin") and names it under "filename".
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    // load of the file under "filename"; its result.
    bool read_params_from_xml(const VXmlNode& node) override;
    using VRegionDescriptorBase::compute;
    // One value per feature; the region must have the learned size.
    VArray compute(const VArray& region) const override;
    // no_features random patches cut from the regions, which all have the
    // size of the first and room for the patch limits and the search radius.
    bool train(const std::vector<VArray>& regions) override;
    // Mirrors the patches and the rectangles left to right.
    void flip_x() override;
    // Replaces the learned data with the side file's; a file that cannot be
    // read whole and consistently leaves everything as it was (false).
    bool load(const VString& path) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    // Writes the side file; false when it cannot be written whole.
    bool save(const VString& path) const;
    // Fills the descriptor from a side file of the double kind, its patches
    // rounded to bytes; as load, all or nothing.
    bool load_from_cross_corr(const VString& path);

    const std::vector<VImage>& inq_patches() const { return patches; }

private:
    std::vector<VImage> patches;
};

}  // namespace HLXVisionLib
