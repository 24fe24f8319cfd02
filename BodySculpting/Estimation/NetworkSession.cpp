/*
 * Runs a frozen graph through OpenCV's dnn module and converts tensors to and from its
 * channel-first blobs. create must succeed before run: it imports the graph and records each
 * node's first data input. run uses that record to turn the requested node names into layers,
 * feeds the inputs, computes and converts the blobs back. Exceptions of OpenCV's type raised
 * during import or running become failed statuses. The network and the record of inputs belong
 * together, and close clears both.
 */
#include "BodySculpting/Estimation/NetworkSession.h"

#include "HLXVisionLib/Base/VDnnImportLock.h"

#include <algorithm>
#include <cmath>

namespace BodySculpting {

namespace {

// "name:1" -> "name"; control inputs ("^name") are not data inputs.
std::string node_of_input(const std::string& input)
{
    // An empty result tells create to look at the node's next input.
    if (input.empty() || input[0] == '^')
        return std::string();
    const size_t colon = input.rfind(':');
    // Only a suffix made wholly of digits is a port: "a:1" gives "a", while "a:b" and "a:" stay
    // whole.
    if (colon != std::string::npos && colon + 1 < input.size() &&
        std::all_of(input.begin() + long(colon) + 1, input.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return input.substr(0, colon);
    return input;
}

// Interleaved rows x columns x channels floats <-> channel planes, through
// OpenCV's split and merge (a plain loop beyond its channel limit).
void hwc_to_planes(const float* hwc, int h, int w, int c, float* planes)
{
    // The planes lie one after another, channel k starting at k * h * w. OpenCV holds at most
    // CV_CN_MAX channels in one matrix, so wider maps take the loop.
    if (c <= CV_CN_MAX) {
        const cv::Mat src(h, w, CV_32FC(c), const_cast<float*>(hwc));
        std::vector<cv::Mat> out;
        // Each header points into the caller's memory. As size and type already match, split
        // writes there and allocates nothing; a mismatch would send the values to new matrices and
        // leave planes unfilled.
        for (int k = 0; k < c; ++k)
            out.emplace_back(h, w, CV_32F, planes + int64_t(k) * h * w);
        cv::split(src, out);
        return;
    }
    for (int64_t i = 0; i < int64_t(h) * w; ++i)
        for (int k = 0; k < c; ++k)
            planes[int64_t(k) * h * w + i] = hwc[i * c + k];
}

void planes_to_hwc(const float* planes, int h, int w, int c, float* hwc)
{
    if (c <= CV_CN_MAX) {
        std::vector<cv::Mat> in;
        for (int k = 0; k < c; ++k)
            in.emplace_back(h, w, CV_32F, const_cast<float*>(planes) + int64_t(k) * h * w);
        // A header over hwc, of the exact size and type merge produces, so the result lands in the
        // caller's memory.
        cv::Mat dst(h, w, CV_32FC(c), hwc);
        cv::merge(in, dst);
        return;
    }
    for (int64_t i = 0; i < int64_t(h) * w; ++i)
        for (int k = 0; k < c; ++k)
            hwc[i * c + k] = planes[int64_t(k) * h * w + i];
}

// A tensor of rank 4 (NHWC) as a dnn blob (NCHW); other ranks keep their
// dimensions. Bytes enter as their values.
bool tensor_to_blob(const NetworkTensor& t, cv::Mat* blob)
{
    if (t.inq_is_empty())
        return false;
    // Has to outlive the branch below, since values may point into it until the copy is done.
    std::vector<float> widened;
    const float* values = t.inq_float_data();
    if (!values) {
        const uint8_t* bytes = t.inq_byte_data();
        widened.assign(bytes, bytes + t.inq_no_elements());
        values = widened.data();
    }
    std::vector<int> dims;
    for (int64_t d : t.inq_shape())
        dims.push_back(int(d));
    if (t.inq_rank() == 4) {
        const int n = dims[0], h = dims[1], w = dims[2], c = dims[3];
        // A {1, 256, 256, 3} tensor becomes a {1, 3, 256, 256} blob. Each image of the batch is
        // converted on its own, h * w * c floats apart in both layouts.
        const int nchw[4] = {n, c, h, w};
        cv::Mat m(4, nchw, CV_32F);
        for (int b = 0; b < n; ++b)
            hwc_to_planes(values + int64_t(b) * h * w * c, h, w, c, m.ptr<float>() + int64_t(b) * c * h * w);
        *blob = m;
        return true;
    }
    // A scalar becomes 1 x 1 and a list of five values 1 x 5, so the blob has at least two
    // dimensions.
    if (dims.empty())
        dims.push_back(1);
    if (dims.size() == 1)
        dims.insert(dims.begin(), 1);
    cv::Mat m(int(dims.size()), dims.data(), CV_32F);
    std::copy(values, values + t.inq_no_elements(), m.ptr<float>());
    *blob = m;
    return true;
}

// A dnn blob back as a float tensor: NCHW to NHWC for four dimensions.
NetworkTensor blob_to_tensor(const cv::Mat& blob)
{
    // Shares the blob's data; the steps below give m its own memory only when the type or the
    // layout demands it.
    cv::Mat m = blob;
    if (m.type() != CV_32F)
        m.convertTo(m, CV_32F);
    // The copies below treat the data as one unbroken block, which a matrix with gaps between its
    // rows is not.
    if (!m.isContinuous())
        m = m.clone();
    std::vector<int64_t> shape;
    for (int i = 0; i < m.dims; ++i)
        shape.push_back(m.size[i]);
    if (m.dims == 4) {
        const int n = m.size[0], c = m.size[1], h = m.size[2], w = m.size[3];
        NetworkTensor t(tensorflow::DT_FLOAT, {n, h, w, c});
        float* out = t.inq_float_data();
        // The tensor's constructor can refuse a shape, which leaves no room for the values; an
        // empty tensor is returned then.
        if (!out || t.inq_no_elements() != int64_t(m.total()))
            return NetworkTensor();
        for (int b = 0; b < n; ++b)
            planes_to_hwc(m.ptr<float>() + int64_t(b) * c * h * w, h, w, c, out + int64_t(b) * h * w * c);
        return t;
    }
    NetworkTensor t(tensorflow::DT_FLOAT, shape);
    if (t.inq_float_data() && t.inq_no_elements() == int64_t(m.total()))
        std::copy(m.ptr<float>(), m.ptr<float>() + t.inq_no_elements(), t.inq_float_data());
    return t;
}

}  // namespace

NetworkSession::NetworkSession() = default;
NetworkSession::~NetworkSession() = default;

NetworkStatus NetworkSession::create(const tensorflow::GraphDef& graph)
{
    // Closing first means a failed create leaves no network, not the earlier one.
    close();
    std::string bytes;
    // The importer reads the graph from a buffer, so the message is turned back into bytes.
    if (!graph.SerializeToString(&bytes))
        return NetworkStatus::failure("The graph could not be serialised");
    try {
        // One graph at a time with every other import of the process (the
        // face networks' launch preload reads on threads of its own).
        HLXVisionLib::VDnnImportLock import_lock;
        net = cv::dnn::readNetFromTensorflow(bytes.data(), bytes.size());
    } catch (const cv::Exception& e) {
        // Drops whatever the failed import left; created is still false, so run and resolve_layer
        // refuse to work.
        net = cv::dnn::Net();
        return NetworkStatus::failure(e.what());
    }
    if (net.empty())
        return NetworkStatus::failure("The graph holds no network");
    for (const tensorflow::NodeDef& node : graph.node()) {
        std::string input;
        for (const std::string& in : node.input()) {
            input = node_of_input(in);
            if (!input.empty())
                break;
        }
        // Inputs of "^init" and "conv:0" record "conv". A node without data inputs records "",
        // which ends the walk in resolve_layer.
        first_input[node.name()] = input;
    }
    // Set last, once both the network and the record of inputs are complete.
    created = true;
    return NetworkStatus();
}

NetworkStatus NetworkSession::close()
{
    net = cv::dnn::Net();
    first_input.clear();
    created = false;
    return NetworkStatus();
}

std::string NetworkSession::resolve_layer(const std::string& node) const
{
    if (!created)
        return std::string();
    std::string name = node;
    // Each step moves to an input; a cycle cannot be longer than the graph.
    for (size_t step = 0; step <= first_input.size() && !name.empty(); ++step) {
        // A name that is not a node of the graph ends the search, even if dnn has a layer so
        // called.
        const auto it = first_input.find(name);
        if (it == first_input.end())
            return std::string();
        // Asked for a BiasAdd that dnn merged away, the first step finds no layer and moves to its
        // first input, the Conv2D, whose layer gives the value with the bias added.
        if (net.getLayerId(name) >= 0)
            return name;
        name = it->second;
    }
    return std::string();
}

bool NetworkSession::inq_has_output(const std::string& name) const
{
    return !resolve_layer(name).empty();
}

NetworkStatus NetworkSession::run(const std::vector<std::pair<std::string, NetworkTensor>>& inputs,
                                  const std::vector<std::string>& output_names,
                                  const std::vector<std::string>& target_nodes, std::vector<NetworkTensor>* outputs)
{
    if (!created)
        return NetworkStatus::failure("Session was not created with a graph");
    if (!target_nodes.empty())
        return NetworkStatus::failure("Target nodes are not supported");
    if (!outputs)
        return NetworkStatus::failure("No place for the outputs");
    // The names are resolved before an input is set, so an unknown output fails without touching
    // the network. Two names may lead to the same layer.
    std::vector<cv::String> layers;
    for (const std::string& name : output_names) {
        const std::string layer = resolve_layer(name);
        if (layer.empty())
            return NetworkStatus::failure("Output \"" + name + "\" is not computed by the graph");
        layers.push_back(layer);
    }
    try {
        for (const auto& input : inputs) {
            cv::Mat blob;
            if (!tensor_to_blob(input.second, &blob))
                return NetworkStatus::failure("Input " + input.first + " is empty");
            net.setInput(blob, input.first);
        }
        std::vector<cv::Mat> blobs;
        // With no outputs requested nothing is computed, and *outputs becomes an empty list.
        if (!layers.empty())
            net.forward(blobs, layers);
        if (blobs.size() != layers.size())
            return NetworkStatus::failure("The network gave " + std::to_string(blobs.size()) + " outputs for " +
                                          std::to_string(layers.size()) + " names");
        // Collected apart and moved over at the end, so an exception while converting cannot leave
        // *outputs half filled.
        std::vector<NetworkTensor> result;
        for (const cv::Mat& blob : blobs)
            result.push_back(blob_to_tensor(blob));
        *outputs = std::move(result);
    } catch (const cv::Exception& e) {
        return NetworkStatus::failure(e.what());
    }
    return NetworkStatus();
}

}  // namespace BodySculpting
