// BodyHeatmapComputer: the body pose network. Input "norm_image_in", the
// mean-subtracted picture; outputs chosen by the caller, kept until the next
// run.
#pragma once

#include "BodySculpting/Estimation/HeatMapNetworkInterface.h"
#include "BodySculpting/Estimation/NetworkTensor.h"
#include "BodySculpting/Estimation/VTensorflowModelBase.h"

#include <vector>

namespace BodySculpting {

class BodyHeatmapComputer : public VTensorflowModelBase, public HeatMapNetworkInterface
{
public:
    // No session yet: the owner calls allocate_session().
    explicit BodyHeatmapComputer(const HLXVisionLib::VString& graph_path);
    ~BodyHeatmapComputer() override;

    void preprocess_image_and_run(const HLXVisionLib::VArrayF& image,
                                  const std::vector<std::string>& output_names) override;
    HLXVisionLib::VArray inq_output(unsigned index) const override;
    bool inq_has_output(const std::string& name) const override;

private:
    std::vector<NetworkTensor> outputs;
};

}  // namespace BodySculpting
