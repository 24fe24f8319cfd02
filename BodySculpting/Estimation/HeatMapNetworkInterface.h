// HeatMapNetworkInterface: what the heat-map computer needs of the pose
// network: a run on a normalised image for a list of output names, the
// outputs of the last run by position in that list, and whether the network
// computes an output at all.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"

#include <string>
#include <vector>

namespace BodySculpting {

class HeatMapNetworkInterface
{
public:
    virtual ~HeatMapNetworkInterface() = default;

    // Runs the network on rows x columns x 3 floats; throws
    // std::runtime_error when the run fails, keeping the previous outputs.
    virtual void preprocess_image_and_run(const HLXVisionLib::VArrayF& image,
                                          const std::vector<std::string>& output_names) = 0;
    // Output `index` of the last run (the index-th name given to it); an
    // empty array for an index the last run did not produce.
    virtual HLXVisionLib::VArray inq_output(unsigned index) const = 0;
    virtual bool inq_has_output(const std::string& name) const = 0;
    // Makes every graph of the network do its one-off first run, so that no
    // later run pays for it. A network whose every run goes through all its
    // graphs is warmed by any run and has nothing more to do.
    virtual void warm_up() {}
};

}  // namespace BodySculpting
