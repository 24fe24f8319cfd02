/*
 * Supplies the default behaviour region descriptors share, a factory that builds one from its type
 * name, and helpers for image preparation and block layout. The region size is either set directly
 * or taken from the first training image; preprocess then brings images to that size, after
 * turning them grey and before any mirroring. The block helpers work in two steps: one finds how
 * many overlapping blocks fit along a side, the other centres that many on it. A region width or
 * height of 0 means not yet chosen, and reset_parameters returns to that state.
 */
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorr.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrUChar.h"
#include "HLXVisionLib/Features/VRegionDescriptorFHOG.h"
#include "HLXVisionLib/Features/VRegionDescriptorFPLBP.h"
#include "HLXVisionLib/Features/VRegionDescriptorGabor.h"
#include "HLXVisionLib/Features/VRegionDescriptorGradHist.h"
#include "HLXVisionLib/Features/VRegionDescriptorHOG.h"
#include "HLXVisionLib/Features/VRegionDescriptorLBP.h"
#include "HLXVisionLib/Features/VRegionDescriptorLocalHistogram.h"
#include "HLXVisionLib/Features/VRegionDescriptorPixels.h"
#include "HLXVisionLib/Features/VRegionDescriptorSIFT.h"
#include "HLXVisionLib/Features/VRegionDescriptorSIFT2Scale.h"
#include "HLXVisionLib/Features/VRegionDescriptorTPLBP.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace HLXVisionLib {

VRegionDescriptorBase::VRegionDescriptorBase() = default;

VRegionDescriptorBase::~VRegionDescriptorBase() = default;

VString VRegionDescriptorBase::inq_component_name() const
{
    return VString("VRegionDescriptorBase");
}

// The default node carries the given name and no properties, which matches read_params_from_xml
// accepting any node without reading it.
VXmlNode VRegionDescriptorBase::write_params_to_xml(VXmlDoc& doc, VString name)
{
    return VXmlNode(doc, name);
}

bool VRegionDescriptorBase::read_params_from_xml(const VXmlNode&)
{
    return true;
}

VArray VRegionDescriptorBase::compute(const VImage& region) const
{
    return compute(VArray(region));
}

// The default learns nothing and reports false, and train_one passes that answer on.
bool VRegionDescriptorBase::train(const std::vector<VArray>&)
{
    return false;
}

bool VRegionDescriptorBase::train_one(const VArray& region)
{
    return train(std::vector<VArray>{region});
}

// Toggles, so a second call cancels the first.
void VRegionDescriptorBase::flip_x()
{
    flip_x_flag = !flip_x_flag;
}

bool VRegionDescriptorBase::load(const VString&)
{
    return true;
}

// Height comes before width here, while the warp target and the block helpers take width first.
void VRegionDescriptorBase::set_height_width(int height, int width, bool fixed_size)
{
    region_height = height;
    region_width = width;
    fixed_size_flag = fixed_size;
}

VArray VRegionDescriptorBase::inq_descriptor_parameters_summary() const
{
    VWarn("VRegionDescriptorBase::inq_descriptor_parameters_summary - using default returing empty array\n");
    return VArray();
}

// new_instance accepts only names in this list. A new type needs an entry here and a branch there:
// with the entry alone it would fall through to the last return and come out as a
// VRegionDescriptorFPLBP.
std::vector<VString> VRegionDescriptorBase::inq_object_types()
{
    return {VString("VRegionDescriptorPixels"),        VString("VRegionDescriptorSIFT"),
            VString("VRegionDescriptorCrossCorr"),     VString("VRegionDescriptorCrossCorrUChar"),
            VString("VRegionDescriptorLBP"),           VString("VRegionDescriptorSIFT2Scale"),
            VString("VRegionDescriptorGabor"),         VString("VRegionDescriptorLocalHistogram"),
            VString("VRegionDescriptorHOG"),           VString("VRegionDescriptorFHOG"),
            VString("VRegionDescriptorGradHist"),      VString("VRegionDescriptorTPLBP"),
            VString("VRegionDescriptorFPLBP")};
}

// An unknown name warns and gives a null pointer, so callers must test the result.
std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorBase::new_instance(const VString& type)
{
    const std::vector<VString> types = inq_object_types();
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        VWarn("VRegiponDescriptorBase:: new instance -- proposed type is not valid\n");
        return nullptr;
    }
    if (type == "VRegionDescriptorCrossCorr")
        return std::make_shared<VRegionDescriptorCrossCorr>();
    if (type == "VRegionDescriptorCrossCorrUChar")
        return std::make_shared<VRegionDescriptorCrossCorrUChar>();
    if (type == "VRegionDescriptorSIFT")
        return std::make_shared<VRegionDescriptorSIFT>();
    if (type == "VRegionDescriptorSIFT2Scale")
        return std::make_shared<VRegionDescriptorSIFT2Scale>();
    if (type == "VRegionDescriptorHOG")
        return std::make_shared<VRegionDescriptorHOG>(8);
    if (type == "VRegionDescriptorGradHist")
        return std::make_shared<VRegionDescriptorGradHist>();
    if (type == "VRegionDescriptorPixels")
        return std::make_shared<VRegionDescriptorPixels>();
    if (type == "VRegionDescriptorLBP")
        return std::make_shared<VRegionDescriptorLBP>();
    if (type == "VRegionDescriptorGabor")
        return std::make_shared<VRegionDescriptorGabor>();
    if (type == "VRegionDescriptorLocalHistogram")
        return std::make_shared<VRegionDescriptorLocalHistogram>();
    if (type == "VRegionDescriptorFHOG")
        return std::make_shared<VRegionDescriptorFHOG>();
    if (type == "VRegionDescriptorTPLBP")
        return std::make_shared<VRegionDescriptorTPLBP>();
    // Reached only for VRegionDescriptorFPLBP, as the list check above has refused unknown names
    // and the other listed names have returned.
    return std::make_shared<VRegionDescriptorFPLBP>();
}

VArray VRegionDescriptorBase::preprocess(const VArray& image) const
{
    VArray copy(image);
    if (copy.inq_no_dims() > 2)
        copy.rgb_to_gray();
    const bool sized = region_width > 0 && region_height > 0;
    // Both sizes are known to be positive before the casts to unsigned. An image already of the
    // right size skips the warp and so is not resampled.
    if (sized && !copy.inq_is_empty()
        && (static_cast<unsigned int>(region_width) != copy.inq_no_cols()
            || static_cast<unsigned int>(region_height) != copy.inq_no_rows())) {
        const VRect source(copy);
        VRect target;
        target.set_by_top_left(VPoint2D(0.0, 0.0), region_width, region_height, 0.0);
        // The warp takes the source rectangle onto the target one, so each axis gets its own scale
        // and the aspect ratio may change: 40 x 20 pixels into a 20 x 20 region halves the width
        // only.
        const VTransform2DAff warp(source, target);
        copy = warp.apply_to_image(copy, target);
    }
    if (flip_x_flag)
        copy.flip_x();
    return copy;
}

// Solves block + (n - 1) * step <= region for n, with step = block * (1 - overlap), and rounds
// down. Region 32, block 8 and overlap 0.5 give (32 - 4) / 4 = 7 blocks.
unsigned int VRegionDescriptorBase::overlapped_block_count(int region, unsigned int block, double overlap)
{
    if (block == 0)
        return 0;
    const float o = static_cast<float>(overlap);
    // The overlap is rounded to float and the numerator is worked out in float. Other types could
    // change the truncated count where the ratio lies close to a whole number.
    const float numerator = static_cast<float>(region) - static_cast<float>(block) * o;
    const double q = std::trunc(numerator / (block * (1.0 - static_cast<double>(o))));
    // An overlap of 1 makes the divisor 0 and the ratio infinite or NaN. Both fail these tests, as
    // does anything too large for the cast to a 32-bit unsigned.
    if (!(q >= 0.0) || !(q < 4294967296.0))
        return 0;
    return static_cast<unsigned int>(q);
}

// Length 34, block 8, overlap 0.5 and count 7 give span 24 and start (34 - 8 - 24) / 2 = 1, so the
// blocks begin at 1, 5, ... 25 and the last ends at 33.
std::vector<long long> VRegionDescriptorBase::centred_block_starts(unsigned int length, unsigned int block,
                                                                   double overlap, unsigned int count)
{
    std::vector<long long> starts;
    if (count == 0)
        return starts;
    const uint32_t span = static_cast<uint32_t>(std::trunc((1.0 - overlap) * block * (count - 1.0)));
    // Block plus span must not exceed length, because the subtraction is unsigned. An odd
    // remainder leaves its extra pixel at the far end.
    const uint32_t start = (length - block - span) >> 1;
    starts.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
        starts.push_back(start + static_cast<long long>(std::trunc((1.0 - overlap) * block * i)));
    return starts;
}

bool VRegionDescriptorBase::take_region_and_blocks_from(const std::vector<VArray>& images, unsigned int& block_x,
                                                        unsigned int& block_y, bool* blocks_taken)
{
    // Cleared first, so a refused call also reports false. The pointer may be null.
    if (blocks_taken)
        *blocks_taken = false;
    if (!take_region_from(images))
        return false;
    // One zero replaces both sizes: blocks of 0 x 8 with a first image 24 wide and 16 high become
    // 24 x 16. The call above has made sure that a first image exists.
    if (block_x == 0 || block_y == 0) {
        block_x = images.front().inq_no_cols();
        block_y = images.front().inq_no_rows();
        if (blocks_taken)
            *blocks_taken = true;
    }
    return true;
}

bool VRegionDescriptorBase::take_region_from(const std::vector<VArray>& images)
{
    if (images.empty()) {
        VWarn(inq_sub_component_name() + VString("::train -- training data is empty\n"));
        return false;
    }
    // A size set earlier is kept. If either side is 0, both come from the first image, and the
    // other images are not looked at.
    if (region_width == 0 || region_height == 0) {
        region_width = static_cast<int>(images.front().inq_no_cols());
        region_height = static_cast<int>(images.front().inq_no_rows());
    }
    return true;
}

// With the size back at 0, preprocess stops resizing and the next take_region_from adopts the size
// of its first image.
void VRegionDescriptorBase::reset_parameters()
{
    flip_x_flag = false;
    fixed_size_flag = false;
    region_width = 0;
    region_height = 0;
}

}  // namespace HLXVisionLib
