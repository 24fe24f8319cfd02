// PoseNetworkModel: what the three pose-network wrappers share: a graph of
// the data folder's pose networks, checked against the manifest before
// anything of it is parsed, one session, and a run on a square RGB input of
// the graph's fixed size, normalised as value * scale + offset. The first
// run is preceded by a warm-up run on a black input (warm_up), so that
// OpenCV's one-off preparation of the network never falls into a measured
// or interactive run. One caller at a time.
#pragma once

#include "BodySculpting/Estimation/NetworkTensor.h"
#include "BodySculpting/Estimation/VTensorflowModelBase.h"
#include "HLXVisionLib/Base/VString.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace BodySculpting {

class PoseNetworkModel : public VTensorflowModelBase
{
public:
    struct Output
    {
        std::string name;
        // The shape every run must give: [1, rows, columns, channels].
        std::vector<int64_t> shape;
    };

    ~PoseNetworkModel() override;

    int inq_input_size() const { return input_size; }
    const std::string& inq_input_name() const { return input_name; }
    const std::vector<Output>& inq_outputs() const { return outputs; }
    bool inq_warmed_up() const { return warmed_up; }

    // Runs the graph once on a black input; later calls do nothing.
    void warm_up() const;
    // The graph's outputs, in the order of inq_outputs(), for an RGB CV_8UC3
    // input of input_size x input_size. Another input warns and gives false;
    // a failed run, or an output of another shape, prints "Not okay!" and
    // throws std::runtime_error naming it.
    bool run_network(const cv::Mat& rgb, std::vector<NetworkTensor>* answers) const;

protected:
    // Checks folder/graph_name against the manifest (throwing "Failed to load
    // compute graph at" with the path when it does not check) and allocates
    // the session.
    PoseNetworkModel(const HLXVisionLib::VString& folder, const char* graph_name, std::string input_name,
                     int input_size, float scale, float offset, std::vector<Output> outputs);

private:
    void run_checked(const cv::Mat& rgb, std::vector<NetworkTensor>* answers) const;

    std::string input_name;
    int input_size;
    float scale;
    float offset;
    std::vector<Output> outputs;
    mutable bool warmed_up = false;
};

}  // namespace BodySculpting
