/*
 * Describes an image region by running one SIFT descriptor over the whole image and a second over
 * a cut-out of half its extent, then stacking the results. The region size, flags and sub-block
 * counts held here are the master copy, and configure_scales pushes them into the two inner
 * descriptors. Construction, set_parameters and read_config_from_xml take that path, while
 * set_height_width passes on the size alone. compute reads the inner descriptors, so a changed
 * setting has no effect on it until it has been pushed.
 */
#include "HLXVisionLib/Features/VRegionDescriptorSIFT2Scale.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <cmath>

namespace HLXVisionLib {

VRegionDescriptorSIFT2Scale::VRegionDescriptorSIFT2Scale()
{
    set_parameters(60, 60, false, 4, 4, false);
    // This flag is set once, here: configure_scales does not touch it, so it outlasts later calls
    // to set_parameters, and clone carries it over by copying both scales.
    full_scale.set_compute_old_flag(true);
    half_scale.set_compute_old_flag(true);
}

VRegionDescriptorSIFT2Scale::~VRegionDescriptorSIFT2Scale() = default;

VString VRegionDescriptorSIFT2Scale::inq_sub_component_name() const
{
    return VString("VRegionDescriptorSIFT2Scale");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorSIFT2Scale::clone() const
{
    return std::make_shared<VRegionDescriptorSIFT2Scale>(*this);
}

unsigned int VRegionDescriptorSIFT2Scale::inq_descriptor_length() const
{
    return full_scale.inq_descriptor_length() + half_scale.inq_descriptor_length();
}

// Copies the stored settings into both scales, with one block covering the whole region of each.
// The half scale uses integer division, so a 61 x 61 region gives it 30 x 30.
void VRegionDescriptorSIFT2Scale::configure_scales()
{
    const int h = region_height, w = region_width;
    full_scale.set_height_width(h, w, fixed_size_flag);
    full_scale.set_block_height_width(h, w);
    full_scale.set_no_sub_blocks(no_sub_blocks_x, no_sub_blocks_y);
    // The flip is called only when the scale's flag differs from the wanted one, so configuring
    // twice with the same settings does not flip twice. The qualified name calls the base version
    // directly, bypassing any override.
    if (full_scale.inq_flip_x_flag() != flip_x_flag)
        full_scale.VRegionDescriptorBase::flip_x();
    half_scale.set_height_width(h / 2, w / 2, fixed_size_flag);
    half_scale.set_block_height_width(h / 2, w / 2);
    if (half_scale.inq_flip_x_flag() != flip_x_flag)
        half_scale.VRegionDescriptorBase::flip_x();
    half_scale.set_no_sub_blocks(no_sub_blocks_x, no_sub_blocks_y);
}

void VRegionDescriptorSIFT2Scale::set_parameters(int height, int width, bool fixed_size, int sub_blocks_x,
                                                 int sub_blocks_y, bool flip)
{
    region_height = height;
    region_width = width;
    fixed_size_flag = fixed_size;
    // The two counts are taken as a pair: 0 and 6 leaves both old counts in place. The size and
    // flags are stored either way, and the scales are still configured below.
    if (sub_blocks_x >= 1 && sub_blocks_y >= 1) {
        no_sub_blocks_x = sub_blocks_x;
        no_sub_blocks_y = sub_blocks_y;
    } else {
        VWarn("VRegionDescriptorSIFT2Scale::set_parameters -- the sub-block counts must be at least 1\n");
    }
    flip_x_flag = flip;
    configure_scales();
}

void VRegionDescriptorSIFT2Scale::set_no_sub_blocks(int columns, int rows)
{
    if (columns < 1 || rows < 1) {
        VWarn("VRegionDescriptorSIFT2Scale::set_no_sub_blocks -- the sub-block counts must be at least 1\n");
        return;
    }
    no_sub_blocks_x = columns;
    no_sub_blocks_y = rows;
}

void VRegionDescriptorSIFT2Scale::set_height_width(int height, int width, bool fixed_size)
{
    VRegionDescriptorBase::set_height_width(height, width, fixed_size);
    full_scale.set_height_width(height, width, fixed_size);
    half_scale.set_height_width(height / 2, width / 2, fixed_size);
}

VArray VRegionDescriptorSIFT2Scale::central_half(const VArray& image)
{
    // Only the extent is changed; the rest of the rectangle stays as built from the image. Halving
    // comes after the truncation, so an odd width of 61 becomes 30.5 here.
    VRect rect(image);
    rect.width = std::trunc(rect.width) * 0.5;
    rect.height = std::trunc(rect.height) * 0.5;
    return image.inq_cut_out_rect(rect);
}

VArray VRegionDescriptorSIFT2Scale::compute(const VArray& image) const
{
    const VArray d1 = full_scale.compute(image);
    const VArray d2 = half_scale.compute(central_half(image));
    // The order fixes the layout: the half-scale values start at row
    // full_scale.inq_descriptor_length(). Swapping the two would invalidate anything fitted to
    // stored descriptors.
    return d1.inq_concat_below(d2);
}

bool VRegionDescriptorSIFT2Scale::train(const std::vector<VArray>& images)
{
    if (images.empty()) {
        VWarn("VRegionDescriptorSIFTTwoScales::train -- training data is empty\n");
        return false;
    }
    // A region that already has a size needs nothing from the images, and this holds from
    // construction on, with 60 x 60. If either side is 0, both are taken from the first image.
    if (region_width != 0 && region_height != 0)
        return true;
    region_width = static_cast<int>(images.front().inq_no_cols());
    region_height = static_cast<int>(images.front().inq_no_rows());
    full_scale.train(images);
    half_scale.train({central_half(images.front())});
    return true;
}

bool VRegionDescriptorSIFT2Scale::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    // The list grows but does not shrink, and must hold two entries before they are initialised
    // below. Index 0 is the column count and index 1 the row count, as update_from_opt_parameters
    // expects.
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double subs[] = {4, 6, 8, 10};
    opt_params[0].initialise("no_sub_blocks_x", VArray(subs, 4u));
    opt_params[1].initialise("no_sub_blocks_y", VArray(subs, 4u));
    return true;
}

bool VRegionDescriptorSIFT2Scale::update_from_opt_parameters()
{
    if (opt_params.size() < 2)
        return true;
    int sx = no_sub_blocks_x, sy = no_sub_blocks_y;
    opt_params[0].inq_current_val(&sx);
    opt_params[1].inq_current_val(&sy);
    set_no_sub_blocks(sx, sy);
    return true;
}

VXmlNode VRegionDescriptorSIFT2Scale::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorSIFT2Scale");
    node.add_property("flip_x", flip_x_flag);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    node.add_property("no_sub_blocks_x", no_sub_blocks_x);
    node.add_property("no_sub_blocks_y", no_sub_blocks_y);
    return node;
}

bool VRegionDescriptorSIFT2Scale::read_config_from_xml(const VXmlNode& node)
{
    // The locals start from the current settings and are handed over together, so the sub-block
    // counts get checked and both scales are configured in one step.
    bool flip = flip_x_flag, fixed = fixed_size_flag;
    int w = region_width, h = region_height, sx = no_sub_blocks_x, sy = no_sub_blocks_y;
    node.inq_prop_val("flip_x", &flip);
    node.inq_prop_val("fixed_size", &fixed);
    node.inq_prop_val("region_width", &w);
    node.inq_prop_val("region_height", &h);
    node.inq_prop_val("no_sub_blocks_x", &sx);
    node.inq_prop_val("no_sub_blocks_y", &sy);
    set_parameters(h, w, fixed, sx, sy, flip);
    return true;
}

VXmlNode VRegionDescriptorSIFT2Scale::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptionSIFT2ScaleParams");
    node.add_property("region_width", region_width);
    node.add_property("region_height", region_height);
    return node;
}

bool VRegionDescriptorSIFT2Scale::read_params_from_xml(const VXmlNode& node)
{
    int w = region_width, h = region_height;
    node.inq_prop_val("region_width", &w);
    node.inq_prop_val("region_height", &h);
    // Going through set_height_width passes the new size on to both scales; the fixed-size flag
    // belongs to the configuration and keeps its value.
    set_height_width(h, w, fixed_size_flag);
    return true;
}

}  // namespace HLXVisionLib
