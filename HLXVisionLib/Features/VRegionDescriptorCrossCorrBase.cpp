/*
 * Holds the settings of the template patches, carries them to and from the option list and XML,
 * and provides the checks and random draws that a kind's training and describing are built from. A
 * kind's train calls begin_training, draws its rectangles with draw_rect and then calls
 * end_training. The region size fixed by begin_training is what region_acceptable later compares
 * incoming regions with. Rectangles may hold fractions; box_of turns them into whole pixels for
 * checking, storing and correlating alike, so all three agree on the box.
 */
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrBase.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cstdio>

namespace HLXVisionLib {

VRegionDescriptorCrossCorrBase::VRegionDescriptorCrossCorrBase()
{
    // Templates are compared pixel by pixel at learned positions, so a region of another size
    // cannot be described.
    fixed_size_flag = true;
}

VRegionDescriptorCrossCorrBase::~VRegionDescriptorCrossCorrBase() = default;

bool VRegionDescriptorCrossCorrBase::register_opt_parameters()
{
    // The list only grows here, and it must have six entries before the indexing below. Each
    // position is tied to the same position in update_from_opt_parameters.
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    opt_params[0].initialise("no_features", 500, 5000, 500);
    opt_params[1].initialise("min_width", 3, 7, 2);
    opt_params[2].initialise("min_height", 3, 7, 2);
    opt_params[3].initialise("max_width", 9, 25, 4);
    opt_params[4].initialise("max_height", 9, 25, 4);
    opt_params[5].initialise("maximise_radius", 0, 5, 1);
    return true;
}

bool VRegionDescriptorCrossCorrBase::update_from_opt_parameters()
{
    // Without a registered list the current settings stay in force, and that counts as success.
    if (opt_params.size() < 6)
        return true;
    opt_params[0].inq_current_val(&no_features);
    opt_params[1].inq_current_val(&min_width);
    opt_params[2].inq_current_val(&min_height);
    opt_params[3].inq_current_val(&max_width);
    opt_params[4].inq_current_val(&max_height);
    opt_params[5].inq_current_val(&maximise_radius);
    return true;
}

VXmlNode VRegionDescriptorCrossCorrBase::write_config_to_xml(VXmlDoc& doc)
{
    // Only settings go here, not the learned patches. read_config_from_xml looks properties up by
    // these names, so a renaming has to be made in both.
    VXmlNode node(doc, inq_sub_component_name());
    node.add_property("min_width", min_width);
    node.add_property("max_width", max_width);
    node.add_property("min_height", min_height);
    node.add_property("max_height", max_height);
    node.add_property("no_features", no_features);
    node.add_property("maximise_radius", maximise_radius);
    node.add_property("random_seed", random_seed);
    node.add_property("half_rectify_flag", half_rectify_flag);
    return node;
}

bool VRegionDescriptorCrossCorrBase::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("min_width", &min_width);
    node.inq_prop_val("max_width", &max_width);
    node.inq_prop_val("min_height", &min_height);
    node.inq_prop_val("max_height", &max_height);
    node.inq_prop_val("no_features", &no_features);
    node.inq_prop_val("maximise_radius", &maximise_radius);
    node.inq_prop_val("half_rectify_flag", &half_rectify_flag);
    return true;
}

VArray VRegionDescriptorCrossCorrBase::inq_descriptor_parameters_summary() const
{
    VArray out(6, 1);
    double* p = out.inq_data_ptr();
    // The order differs from the option list: here each minimum is followed by its maximum, width
    // before height.
    p[0] = no_features;
    p[1] = min_width;
    p[2] = max_width;
    p[3] = min_height;
    p[4] = max_height;
    p[5] = maximise_radius;
    return out;
}

// The casts cut towards zero, so a corner at 2.9 gives pixel 2 and a width of 0.9 gives 0. Values
// outside the range of int must be kept out beforehand, as rect_inside does.
VRegionDescriptorCrossCorrBase::PatchBox VRegionDescriptorCrossCorrBase::box_of(const VRect& rect)
{
    const VPoint2D corner = rect.inq_corner1();
    PatchBox b;
    b.x0 = static_cast<int>(corner.x);
    b.y0 = static_cast<int>(corner.y);
    b.w = static_cast<int>(rect.width);
    b.h = static_cast<int>(rect.height);
    return b;
}

bool VRegionDescriptorCrossCorrBase::rect_inside(const VRect& rect, int width, int height)
{
    const VPoint2D corner = rect.inq_corner1();
    // The bound makes the casts in box_of well defined and keeps x0 + w at or below 2e8, within a
    // 32-bit int.
    const double limit = 1e8;
    const double values[4] = {corner.x, corner.y, rect.width, rect.height};
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > limit)
            return false;
    // box_of ignores the angle, so a turned rectangle would be read as if it were upright.
    if (rect.angle != 0.0)
        return false;
    const PatchBox b = box_of(rect);
    return b.w >= 1 && b.h >= 1 && b.x0 >= 0 && b.y0 >= 0 && b.x0 + b.w <= width && b.y0 + b.h <= height;
}

bool VRegionDescriptorCrossCorrBase::region_fits_training(int width, int height, const char* method) const
{
    // The 64-bit type keeps 2 * R from overflowing for a very large radius.
    const long long R = maximise_radius;
    if (R < 0) {
        VWarn(VString(method) + VString(" -- the search radius must not be negative\n"));
        return false;
    }
    if (min_width == 0 || min_height == 0) {
        VWarn(VString(method) + VString(" -- the least patch size must be at least one pixel\n"));
        return false;
    }
    // The smallest patch needs R free pixels on both sides: with a radius of 2 and a least width
    // of 3, regions of 7 columns pass and 6 are refused.
    if (width < 2 * R + static_cast<long long>(min_width) || height < 2 * R + static_cast<long long>(min_height)) {
        VWarn(VString(method) + VString(" -- the regions are too small for the patch sizes and the search radius\n"));
        return false;
    }
    return true;
}

bool VRegionDescriptorCrossCorrBase::all_finite(const VArray& a)
{
    const double* p = a.inq_data_ptr();
    return std::all_of(p, p + a.inq_no_elements(), [](double v) { return std::isfinite(v); });
}

bool VRegionDescriptorCrossCorrBase::region_acceptable(const VArray& region) const
{
    if (region.inq_is_empty()) {
        VWarn(inq_sub_component_name() + VString("::compute -- the input image is empty\n"));
        return false;
    }
    // Layers are not compared, because correlate reads only the first one.
    if (static_cast<int>(region.inq_no_cols()) != region_width || static_cast<int>(region.inq_no_rows()) != region_height) {
        VWarn(inq_sub_component_name() + VString("::compute -- input image does not match learned image region size\n"));
        return false;
    }
    return true;
}

bool VRegionDescriptorCrossCorrBase::begin_training(const std::vector<VArray>& regions)
{
    const VString method = inq_sub_component_name() + VString("::train");
    if (regions.empty() || regions.front().inq_is_empty()) {
        VWarn(method + VString(" -- no data supplied\n"));
        return false;
    }
    const VArray& first = regions.front();
    for (const VArray& r : regions)
        if (r.inq_no_cols() != first.inq_no_cols() || r.inq_no_rows() != first.inq_no_rows()
            || r.inq_no_layers() != first.inq_no_layers()) {
            VWarn(method + VString(" -- the training regions differ in size\n"));
            return false;
        }
    const int W = static_cast<int>(first.inq_no_cols()), H = static_cast<int>(first.inq_no_rows());
    if (!region_fits_training(W, H, method.to_std_string().c_str()))
        return false;
    // Seeding waits until all checks have passed, so a refused training, which never reaches
    // end_training, does not leave the generator in a seeded state.
    if (random_seed != 0)
        VSRand(static_cast<int>(random_seed));
    rects.clear();
    region_width = W;
    region_height = H;
    return true;
}

void VRegionDescriptorCrossCorrBase::end_training() const
{
    // The same condition as in begin_training: with seed 0 the generator simply runs on.
    if (random_seed != 0)
        VSRandReset();
}

VString VRegionDescriptorCrossCorrBase::side_file_name(VString model_file)
{
    // For example, model.xml becomes model_CC.xml and then model_CC.bin.
    model_file.insert_before_extension("_CC");
    model_file.replace_extension("bin");
    return model_file;
}

VRect VRegionDescriptorCrossCorrBase::draw_rect(int W, int H) const
{
    const int R = maximise_radius;
    // The cap keeps the cast and the sum y0 + mxh within int: a maximum set to -1 is stored as
    // 4294967295 and counts as 1048576 here.
    const int mnh = static_cast<int>(min_height), mxh = static_cast<int>(std::min<unsigned int>(max_height, 1u << 20));
    const int mnw = static_cast<int>(min_width), mxw = static_cast<int>(std::min<unsigned int>(max_width, 1u << 20));
    // Each draw has its own statement, which fixes their order and so the result for a given seed.
    // With W = 20, R = 1 and widths 3 to 7, x0 comes from 1 to 16; at 16 the right edge can only
    // be min(19, 23) = 19, so a shift by one pixel still stays inside.
    const int y0 = VRandInt(R, H - R - mnh);
    const int x0 = VRandInt(R, W - R - mnw);
    const int y1 = VRandInt(y0 + mnh, std::min(H - R, y0 + mxh));
    const int x1 = VRandInt(x0 + mnw, std::min(W - R, x0 + mxw));
    VRect rect;
    // x1 and y1 lie one past the last pixel, so the plain differences are the width and height.
    rect.set_by_top_left(VPoint2D(x0, y0), x1 - x0, y1 - y0, 0.0);
    if (x0 < 0 || x1 < 0 || x0 > W || y0 < 0 || x1 > W || y1 > H || y1 < 0 || y0 > H)
        std::printf("%d %d %d %d\n", x0, x1, y0, y1);
    return rect;
}

}  // namespace HLXVisionLib
