// Tiny frozen graphs for the network-runtime tests, written with our part
// of TensorFlow's graph schema: placeholders feeding 3 x 3 convolutions with
// a bias (Conv2D + BiasAdd, as the product's networks are built), and the
// reference result of such a branch by cv::filter2D.
#pragma once

#include "BodySculpting/Estimation/NetworkTensor.h"
#include "BodySculpting/Estimation/network_graph.pb.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>
#include <vector>

namespace graphtest {

// A size x size convolution (3 or 1) with a bias, weights in TensorFlow's
// kernel order (row, column, input channel, output channel).
struct Branch
{
    int size = 3;
    int in_channels = 1;
    int out_channels = 1;
    std::vector<float> weights;  // size * size * in * out
    std::vector<float> bias;     // out

    float w(int dy, int dx, int i, int o) const
    {
        return weights[size_t(((dy * size + dx) * in_channels + i) * out_channels + o)];
    }
};

inline Branch random_branch(int in, int out, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Branch b;
    b.in_channels = in;
    b.out_channels = out;
    for (int k = 0; k < 9 * in * out; ++k)
        b.weights.push_back(u(gen));
    for (int k = 0; k < out; ++k)
        b.bias.push_back(u(gen));
    return b;
}

inline void set_type(tensorflow::NodeDef* n, const char* key, tensorflow::DataType t)
{
    (*n->mutable_attr())[key].set_type(t);
}

inline tensorflow::NodeDef* add_node(tensorflow::GraphDef* g, const std::string& name, const std::string& op,
                                     const std::vector<std::string>& inputs)
{
    tensorflow::NodeDef* n = g->add_node();
    n->set_name(name);
    n->set_op(op);
    for (const std::string& in : inputs)
        n->add_input(in);
    return n;
}

inline void add_placeholder(tensorflow::GraphDef* g, const std::string& name,
                            tensorflow::DataType type = tensorflow::DT_FLOAT)
{
    tensorflow::NodeDef* n = add_node(g, name, "Placeholder", {});
    set_type(n, "dtype", type);
}

inline void add_const(tensorflow::GraphDef* g, const std::string& name, const std::vector<float>& values,
                      const std::vector<int64_t>& shape)
{
    tensorflow::NodeDef* n = add_node(g, name, "Const", {});
    set_type(n, "dtype", tensorflow::DT_FLOAT);
    tensorflow::TensorProto* t = (*n->mutable_attr())["value"].mutable_tensor();
    t->set_dtype(tensorflow::DT_FLOAT);
    for (int64_t d : shape)
        t->mutable_tensor_shape()->add_dim()->set_size(d);
    t->set_tensor_content(std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
}

// input -> Conv2D (prefix + "/Conv2D") -> BiasAdd (output_name).
inline void add_branch(tensorflow::GraphDef* g, const std::string& input, const std::string& prefix,
                       const std::string& output_name, const Branch& b)
{
    add_const(g, prefix + "/weights", b.weights, {b.size, b.size, b.in_channels, b.out_channels});
    tensorflow::NodeDef* conv = add_node(g, prefix + "/Conv2D", "Conv2D", {input, prefix + "/weights"});
    set_type(conv, "T", tensorflow::DT_FLOAT);
    tensorflow::AttrValue::ListValue* strides = (*conv->mutable_attr())["strides"].mutable_list();
    for (int k = 0; k < 4; ++k)
        strides->add_i(1);
    (*conv->mutable_attr())["padding"].set_s("SAME");
    (*conv->mutable_attr())["data_format"].set_s("NHWC");
    (*conv->mutable_attr())["use_cudnn_on_gpu"].set_b(true);
    add_const(g, prefix + "/biases", b.bias, {b.out_channels});
    tensorflow::NodeDef* bias = add_node(g, output_name, "BiasAdd", {prefix + "/Conv2D", prefix + "/biases"});
    set_type(bias, "T", tensorflow::DT_FLOAT);
    (*bias->mutable_attr())["data_format"].set_s("NHWC");
}

// "x" -> one branch -> "conv/BiasAdd" -> Identity "y".
inline tensorflow::GraphDef x_to_y_graph(const Branch& b)
{
    tensorflow::GraphDef g;
    add_placeholder(&g, "x");
    add_branch(&g, "x", "conv", "conv/BiasAdd", b);
    tensorflow::NodeDef* y = add_node(&g, "y", "Identity", {"conv/BiasAdd"});
    set_type(y, "T", tensorflow::DT_FLOAT);
    g.mutable_versions()->set_producer(26);
    return g;
}

// The pose network's five outputs, each a branch from "norm_image_in" under
// the heat-map computer's output names: parts 41 channels, polygons 9,
// priority 9, curves 18, and a 1 x 1 mask branch passing channel 0 through
// (so that the mean subtraction shows).
struct PoseGraph
{
    Branch parts = random_branch(3, 41, 21);
    Branch polygons = random_branch(3, 9, 22);
    Branch priority = random_branch(3, 9, 23);
    Branch curves = random_branch(3, 18, 24);
    Branch mask;

    PoseGraph()
    {
        mask.size = 1;
        mask.in_channels = 3;
        mask.out_channels = 1;
        mask.weights = {1.0f, 0.0f, 0.0f};
        mask.bias = {0.0f};
    }

    tensorflow::GraphDef graph() const
    {
        tensorflow::GraphDef g;
        add_placeholder(&g, "norm_image_in");
        add_branch(&g, "norm_image_in", "pose/part_pred/block4", "pose/part_pred/block4/BiasAdd", parts);
        add_branch(&g, "norm_image_in", "pose/polygon_pred/block4", "pose/polygon_pred/block4/BiasAdd", polygons);
        add_branch(&g, "norm_image_in", "pose/priority_pred/block4", "pose/priority_pred/block4/BiasAdd", priority);
        add_branch(&g, "norm_image_in", "pose/curve_pred/block4", "pose/curve_pred/block4/BiasAdd", curves);
        add_branch(&g, "norm_image_in", "pose/Conv2dmask_pred", "pose/Conv2dmask_pred/BiasAdd", mask);
        return g;
    }
};

// A [1, rows, cols, channels] float tensor of seeded values in [0, 1).
inline BodySculpting::NetworkTensor random_input(int rows, int cols, int channels, unsigned seed)
{
    BodySculpting::NetworkTensor t(tensorflow::DT_FLOAT, {1, rows, cols, channels});
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int64_t i = 0; i < t.inq_no_elements(); ++i)
        t.inq_float_data()[i] = u(gen);
    return t;
}

// The branch's output channel o at every pixel: the sum over input channels
// of cv::filter2D (a correlation, zeros outside the picture, as SAME
// padding) plus the bias.
inline cv::Mat reference_channel(const BodySculpting::NetworkTensor& in, const Branch& b, int o)
{
    const int rows = int(in.inq_dim(1)), cols = int(in.inq_dim(2)), channels = int(in.inq_dim(3));
    cv::Mat sum(rows, cols, CV_64F, cv::Scalar(b.bias[size_t(o)]));
    for (int i = 0; i < channels; ++i) {
        cv::Mat plane(rows, cols, CV_64F);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                plane.at<double>(r, c) = in.inq_value((int64_t(r) * cols + c) * channels + i);
        cv::Mat kernel(b.size, b.size, CV_64F);
        for (int dy = 0; dy < b.size; ++dy)
            for (int dx = 0; dx < b.size; ++dx)
                kernel.at<double>(dy, dx) = b.w(dy, dx, i, o);
        cv::Mat filtered;
        cv::filter2D(plane, filtered, CV_64F, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        sum += filtered;
    }
    return sum;
}

// A size x size branch of seeded weights in [-1, 1).
inline Branch random_branch_sized(int size, int in, int out, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Branch b;
    b.size = size;
    b.in_channels = in;
    b.out_channels = out;
    for (int k = 0; k < size * size * in * out; ++k)
        b.weights.push_back(u(gen));
    for (int k = 0; k < out; ++k)
        b.bias.push_back(u(gen));
    return b;
}

// Sets the padding ("SAME" or "VALID") of the named convolution node.
inline void set_padding(tensorflow::GraphDef* g, const std::string& conv, const std::string& padding)
{
    for (int i = 0; i < g->node_size(); ++i)
        if (g->node(i).name() == conv)
            (*g->mutable_node(i)->mutable_attr())["padding"].set_s(padding);
}

// The face-point network: "ip_image" into one branch per output, the
// BiasAdd named after the output: "pred_pts", "pred_var", "pred_occs", then
// the six attributes. Spatial graphs use 3 x 3 SAME branches, whose outputs
// have the input's rows and columns; vector graphs use one VALID branch as
// large as the input, whose outputs are [1, 1, 1, channels].
struct PointAttrGraph
{
    static const std::vector<std::string>& names()
    {
        static const std::vector<std::string> n = {"pred_pts",        "pred_var", "pred_occs",  "pred_ethnicity",
                                                   "pred_glasses",    "pred_mouth_open", "pred_hat", "pred_fringe",
                                                   "pred_sex"};
        return n;
    }

    // Channels per output: points 2, variances 2, occlusions 1, attributes
    // 4, 2, 2, 2, 2, 2 (the points' 98 values come from the first rows).
    static PointAttrGraph spatial()
    {
        PointAttrGraph p;
        const int channels[] = {2, 2, 1, 4, 2, 2, 2, 2, 2};
        for (int i = 0; i < 9; ++i)
            p.branches.push_back(random_branch(3, channels[i], 40 + unsigned(i)));
        return p;
    }

    // Points 98, variances 98, occlusions 49, attributes 4, 2, 2, 2, 2, 2.
    static PointAttrGraph vectors(int side)
    {
        PointAttrGraph p;
        p.valid = true;
        const int channels[] = {98, 98, 49, 4, 2, 2, 2, 2, 2};
        for (int i = 0; i < 9; ++i)
            p.branches.push_back(random_branch_sized(side, 3, channels[i], 60 + unsigned(i)));
        return p;
    }

    tensorflow::GraphDef graph() const
    {
        tensorflow::GraphDef g;
        add_placeholder(&g, "ip_image");
        for (size_t i = 0; i < branches.size(); ++i) {
            add_branch(&g, "ip_image", "net/" + names()[i], names()[i], branches[i]);
            if (valid)
                set_padding(&g, "net/" + names()[i] + "/Conv2D", "VALID");
        }
        g.mutable_versions()->set_producer(26);
        return g;
    }

    std::vector<Branch> branches;
    bool valid = false;
};

// A VALID branch as large as the input: output channel o is the value
// cv::filter2D gives with its anchor at the kernel's first element, at the
// picture's first pixel, plus the bias.
inline double reference_full_value(const BodySculpting::NetworkTensor& in, const Branch& b, int o)
{
    const int rows = int(in.inq_dim(1)), cols = int(in.inq_dim(2)), channels = int(in.inq_dim(3));
    double sum = b.bias[size_t(o)];
    for (int i = 0; i < channels; ++i) {
        cv::Mat plane(rows, cols, CV_64F);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                plane.at<double>(r, c) = in.inq_value((int64_t(r) * cols + c) * channels + i);
        cv::Mat kernel(b.size, b.size, CV_64F);
        for (int dy = 0; dy < b.size; ++dy)
            for (int dx = 0; dx < b.size; ++dx)
                kernel.at<double>(dy, dx) = b.w(dy, dx, i, o);
        cv::Mat filtered;
        cv::filter2D(plane, filtered, CV_64F, kernel, cv::Point(0, 0), 0, cv::BORDER_CONSTANT);
        sum += filtered.at<double>(0, 0);
    }
    return sum;
}

}  // namespace graphtest
