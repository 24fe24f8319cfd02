// VKeypointRandom: points scattered uniformly over the image, away from a
// border, drawn from the calling thread's generator (x, then y, per point),
// each with response 1 and size, angle and octave 0.
//
// Settings element "keypoint_config": "no_points" (1000), "border_size"
// (10), "seed" (0). Reading the settings or copying back the searchable
// parameters ("no_points" {250, 750, 1250, 1750}, "border_size" {10})
// restarts the thread's generator with a seed other than 0.
#pragma once

#include "HLXVisionLib/Features/VKeypointBase.h"

namespace HLXVisionLib {

class VKeypointRandom : public VKeypointBase
{
public:
    VKeypointRandom();
    ~VKeypointRandom() override;

    VString inq_sub_component_name() const override { return "VKeypointRandom"; }
    unsigned int inq_opt_no_params() override { return 2; }
    bool register_opt_parameters() override;
    bool update_from_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    // Works on the image as given (no grey conversion).
    std::vector<VKeypoint> inq_keypoints(const VImage& image) override;

    unsigned int no_points = 1000;
    double border_size = 10.0;
    int seed = 0;

private:
    void reseed() const;
};

}  // namespace HLXVisionLib
