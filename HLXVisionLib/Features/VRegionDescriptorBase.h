// VRegionDescriptorBase: a model component that turns one image region of a
// fixed size (a VArray of grey values, region width columns by region height
// rows) into one column of inq_descriptor_length() numbers. A kind supplies
// its descriptor, its settings and a deep copy; the base holds what every
// kind shares: the mirror flag (the region is mirrored left to right before
// it is described), the fixed-size flag (the kind insists on regions of
// exactly the region's size) and the region's width and height, and it
// describes an 8-bit image through its grey values (0 ... 255).
//
// The kinds are owned by shared pointers made with std::make_shared (the
// component framework finds its own pointer through them). compute reads
// the descriptor only, so one configured descriptor may serve several
// threads; configuring and training must not overlap anything else.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VImage;
class VXmlDoc;
class VXmlNode;

class VRegionDescriptorBase : public VPipelineComponentBase
{
public:
    // Both flags false, a 0 x 0 region.
    VRegionDescriptorBase();
    ~VRegionDescriptorBase() override;

    unsigned int inq_opt_no_params() override { return 0; }
    bool update_from_opt_parameters() override { return true; }
    bool register_opt_parameters() override { return true; }
    // "VRegionDescriptorBase" for every kind.
    VString inq_component_name() const override;
    // A new empty element named by the given string.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) override;
    // Nothing to read: true.
    bool read_params_from_xml(const VXmlNode& node) override;

    // The rows of every descriptor compute returns.
    virtual unsigned int inq_descriptor_length() const = 0;
    // The descriptor of one grey region, a column of inq_descriptor_length()
    // rows.
    virtual VArray compute(const VArray& region) const = 0;
    // The image's values (0 ... 255, same columns, rows and layers) through
    // compute.
    virtual VArray compute(const VImage& region) const;
    // Nothing to learn here: false.
    virtual bool train(const std::vector<VArray>& regions);
    // train with a list of the one region.
    virtual bool train_one(const VArray& region);
    // Toggles the mirror flag.
    virtual void flip_x();
    // Nothing to load here: true.
    virtual bool load(const VString& path);
    virtual void set_height_width(int height, int width, bool fixed_size);
    virtual std::shared_ptr<VRegionDescriptorBase> clone() const = 0;
    // Warns and gives an empty array unless a kind summarises its settings.
    virtual VArray inq_descriptor_parameters_summary() const;

    // Both flags false, a 0 x 0 region.
    void reset_parameters();

    // A new default-configured descriptor of the named kind (the exact,
    // case-sensitive class name), or an empty pointer with a warning.
    static std::shared_ptr<VRegionDescriptorBase> new_instance(const VString& type);
    // The thirteen kind names, "VRegionDescriptorPixels" first.
    static std::vector<VString> inq_object_types();
    // The region the kinds describe: a copy of the image, brought to grey
    // when it has layers, resampled onto the region's width and height when
    // its size differs (a 0 x 0 region keeps the image's size) and mirrored
    // when the mirror flag is set.
    VArray preprocess(const VArray& image) const;

    bool inq_flip_x_flag() const { return flip_x_flag; }
    bool inq_fixed_size_flag() const { return fixed_size_flag; }
    int inq_region_width() const { return region_width; }
    int inq_region_height() const { return region_height; }

    // The block count of the overlapping block grids along one side:
    // trunc((region - block * o) / (block * (1 - o))) with o the overlap in
    // single precision and the numerator in single precision; 0 for an
    // empty block, a count below 0 or a grid that is not finite.
    static unsigned int overlapped_block_count(int region, unsigned int block, double overlap);
    // The first pixel of each of count blocks of the overlapping grid
    // centred on a side of the given length: start + trunc((1 - overlap)
    // block i), start = (length - block - trunc((1 - overlap) block (count -
    // 1))) >> 1 in 32-bit unsigned arithmetic (a grid wider than the side
    // starts far beyond it).
    static std::vector<long long> centred_block_starts(unsigned int length, unsigned int block, double overlap,
                                                       unsigned int count);

protected:
    // The training step of the kinds that learn only their region: an empty
    // list warns ("<kind>::train -- training data is empty") and gives
    // false; an unset region is taken from the first image.
    bool take_region_from(const std::vector<VArray>& images);
    // take_region_from, then block sizes of 0 taken from the first image
    // (its columns and rows); *blocks_taken tells whether they were.
    bool take_region_and_blocks_from(const std::vector<VArray>& images, unsigned int& block_x,
                                     unsigned int& block_y, bool* blocks_taken = nullptr);

    bool flip_x_flag = false;
    bool fixed_size_flag = false;
    int region_width = 0;
    int region_height = 0;
};

}  // namespace HLXVisionLib
