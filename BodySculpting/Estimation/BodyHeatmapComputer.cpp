#include "BodySculpting/Estimation/BodyHeatmapComputer.h"

#include "HLXVisionLib/Base/VTimer.h"

#include <cstdio>
#include <stdexcept>

namespace BodySculpting {

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;

BodyHeatmapComputer::BodyHeatmapComputer(const HLXVisionLib::VString& graph_path) : VTensorflowModelBase(graph_path) {}

BodyHeatmapComputer::~BodyHeatmapComputer() = default;

void BodyHeatmapComputer::preprocess_image_and_run(const VArrayF& image, const std::vector<std::string>& output_names)
{
    check_session();
    const NetworkTensor input = s_varrayf_to_tensor_3d(image);
    HLXVisionLib::VTimer timer;
    timer.start();
    const NetworkStatus status = session->run({{"norm_image_in", input}}, output_names, {}, &outputs);
    timer.print_time("Running");
    if (!status.error_message().empty())
        std::printf("%s\n", status.error_message().c_str());
    if (!status.ok()) {
        std::printf("Not okay!\n");
        throw std::runtime_error(status.error_message());
    }
}

VArray BodyHeatmapComputer::inq_output(unsigned index) const
{
    return index < outputs.size() ? s_tensor_to_varray(outputs[index]) : VArray();
}

bool BodyHeatmapComputer::inq_has_output(const std::string& name) const
{
    return session && inq_session_allocated() && session->inq_has_output(name);
}

}  // namespace BodySculpting
