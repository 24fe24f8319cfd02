/*
 * Runs a fixed-size pose network on an RGB image and hands back its outputs once their shapes are
 * verified. run_network checks the image, lets warm_up make its single black run and then calls
 * run_checked, which does the conversion and the session call for both.
 */
#include "BodySculpting/Estimation/PoseNetworkModel.h"

#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace BodySculpting {

PoseNetworkModel::PoseNetworkModel(const HLXVisionLib::VString& folder, const char* graph_name, std::string input,
                                   int size, float s, float o, std::vector<Output> outs)
    : input_name(std::move(input)), input_size(size), scale(s), offset(o), outputs(std::move(outs))
{
    // The check throws before a session is allocated, so a refused graph never gets one.
    set_graph_file_name(PoseNetworkFiles::s_checked_graph_path(folder, graph_name));
    allocate_session();
}

PoseNetworkModel::~PoseNetworkModel() = default;

void PoseNetworkModel::run_checked(const cv::Mat& rgb, std::vector<NetworkTensor>* answers) const
{
    check_session();
    NetworkTensor input(tensorflow::DT_FLOAT, {1, input_size, input_size, 3});
    // A header over the tensor's own memory: size and type already match, so convertTo writes
    // straight into the tensor and does not reallocate.
    cv::Mat values(input_size, input_size, CV_32FC3, input.inq_float_data());
    rgb.convertTo(values, CV_32FC3, scale, offset);
    std::vector<std::string> names;
    for (const Output& o : outputs)
        names.push_back(o.name);
    std::vector<NetworkTensor> got;
    const NetworkStatus status = session->run({{input_name, input}}, names, {}, &got);
    if (!status.ok()) {
        std::printf("Not okay!\n");
        throw std::runtime_error(status.error_message());
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (i >= got.size() || got[i].inq_shape() != outputs[i].shape) {
            std::printf("Not okay!\n");
            throw std::runtime_error("The network's output \"" + outputs[i].name + "\" does not have its shape");
        }
    }
    *answers = std::move(got);
}

void PoseNetworkModel::warm_up() const
{
    if (warmed_up)
        return;
    std::vector<NetworkTensor> ignored;
    run_checked(cv::Mat::zeros(input_size, input_size, CV_8UC3), &ignored);
    // Set only after the run succeeds; if it throws, the next call warms up again.
    warmed_up = true;
}

bool PoseNetworkModel::run_network(const cv::Mat& rgb, std::vector<NetworkTensor>* answers) const
{
    if (rgb.rows != input_size || rgb.cols != input_size || rgb.type() != CV_8UC3 || !answers) {
        VWarn("PoseNetworkModel::run_network -- the input is not a %d x %d RGB image\n", input_size, input_size);
        return false;
    }
    // Comes after the input check, so a rejected image does not start the network.
    warm_up();
    run_checked(rgb.isContinuous() ? rgb : rgb.clone(), answers);
    return true;
}

}  // namespace BodySculpting
