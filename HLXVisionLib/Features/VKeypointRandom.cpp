/*
 * Scatters keypoints at random positions, drawing from a generator that outlives the call. Reading
 * the settings or copying back the searchable parameters passes through reseed, which makes the
 * following draws repeatable when a seed is set; inq_keypoints itself does not reseed, so
 * successive calls continue the same sequence.
 */
#include "HLXVisionLib/Features/VKeypointRandom.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>

namespace HLXVisionLib {

VKeypointRandom::VKeypointRandom() = default;

VKeypointRandom::~VKeypointRandom() = default;

bool VKeypointRandom::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    opt_params.resize(no_opt_params);
    const double points[] = {250, 750, 1250, 1750};
    const double border[] = {10};
    opt_params[0].initialise("no_points", VArray(points, 1, 4));
    opt_params[1].initialise("border_size", VArray(border, 1, 1));
    return true;
}

bool VKeypointRandom::update_from_opt_parameters()
{
    if (opt_params.size() < 2)
        return true;
    opt_params[0].inq_current_val(&no_points);
    opt_params[1].inq_current_val(&border_size);
    reseed();
    return true;
}

VXmlNode VKeypointRandom::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "keypoint_config");
    node.add_property("no_points", no_points);
    node.add_property("border_size", border_size);
    node.add_property("seed", seed);
    return node;
}

bool VKeypointRandom::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("no_points", &no_points);
    node.inq_prop_val("border_size", &border_size);
    node.inq_prop_val("seed", &seed);
    reseed();
    return true;
}

// Const because it alters the generator and no member. Seed 0 leaves the running sequence alone.
void VKeypointRandom::reseed() const
{
    if (seed != 0)
        VSRand(seed);
}

std::vector<VKeypoint> VKeypointRandom::inq_keypoints(const VImage& image)
{
    std::vector<VKeypoint> out;
    // The reservation is capped at 1048576 entries so that a huge no_points does not claim its
    // memory up front; the vector still grows past that.
    out.reserve(std::min(no_points, 1u << 20));
    // The cast comes before the subtraction, so 0 columns give -1 rather than an unsigned wrap.
    // With 640 columns and a border of 10, x runs from 10 to 629.
    const double right = (static_cast<double>(image.inq_no_cols()) - 1) - border_size;
    const double bottom = (static_cast<double>(image.inq_no_rows()) - 1) - border_size;
    for (unsigned int i = 0; i < no_points; ++i) {
        const double x = VRandUniform(border_size, right);
        const double y = VRandUniform(border_size, bottom);
        out.emplace_back(VPoint2D(x, y), 1.0, 0.0, 0.0, 0);
    }
    return out;
}

}  // namespace HLXVisionLib
