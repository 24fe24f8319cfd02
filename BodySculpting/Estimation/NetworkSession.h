// NetworkSession: runs a frozen graph. The graph is handed to OpenCV's dnn
// importer; inputs and outputs travel as NetworkTensors in batch, rows,
// columns, channels order (dnn computes in batch, channels, rows, columns,
// so four-dimensional blobs are permuted on the way in and out).
//
// dnn merges a BiasAdd into the convolution before it and names the merged
// layer after the Conv2D node, and passes Identity nodes through: a
// requested output is found by following the graph's first data inputs from
// the named node to the first node dnn has a layer for.
#pragma once

#include "BodySculpting/Estimation/NetworkStatus.h"
#include "BodySculpting/Estimation/NetworkTensor.h"
#include "BodySculpting/Estimation/network_graph.pb.h"

#include <opencv2/dnn.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace BodySculpting {

class NetworkSession
{
public:
    NetworkSession();
    ~NetworkSession();

    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    // Builds the network from the graph; a graph dnn cannot import fails
    // with dnn's message. A second create replaces the first network.
    NetworkStatus create(const tensorflow::GraphDef& graph);
    // Feeds each input to the graph's input node of its name, computes and
    // returns the named outputs in order, as float tensors. Target nodes are
    // not supported: a non-empty list fails. On failure *outputs is left
    // unchanged.
    NetworkStatus run(const std::vector<std::pair<std::string, NetworkTensor>>& inputs,
                      const std::vector<std::string>& output_names, const std::vector<std::string>& target_nodes,
                      std::vector<NetworkTensor>* outputs);
    // Drops the network.
    NetworkStatus close();

    bool inq_is_created() const { return created; }
    // Whether the graph has a node of that name that reaches a layer.
    bool inq_has_output(const std::string& name) const;

private:
    // The layer computing the node's value, or "" when there is none.
    std::string resolve_layer(const std::string& node) const;

    cv::dnn::Net net;
    // Each node's first data input (the port suffix and control inputs
    // dropped), or "" for nodes without one.
    std::map<std::string, std::string> first_input;
    bool created = false;
};

}  // namespace BodySculpting
