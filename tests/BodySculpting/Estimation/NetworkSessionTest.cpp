#include "BodySculpting/Estimation/NetworkSession.h"

#include "tests/BodySculpting/Estimation/TinyGraphs.h"

#include <gtest/gtest.h>

#include <cmath>

using BodySculpting::NetworkSession;
using BodySculpting::NetworkStatus;
using BodySculpting::NetworkTensor;
using namespace graphtest;

namespace {

// Largest relative difference between the tensor's channel o and the
// reference, relative to the reference's largest magnitude.
double relative_error(const NetworkTensor& out, const cv::Mat& want, int o)
{
    const int rows = want.rows, cols = want.cols, channels = int(out.inq_dim(3));
    double scale = 0, worst = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            scale = std::max(scale, std::fabs(want.at<double>(r, c)));
            worst = std::max(worst, std::fabs(out.inq_value((int64_t(r) * cols + c) * channels + o) - want.at<double>(r, c)));
        }
    return worst / std::max(scale, 1e-30);
}

}  // namespace

TEST(NetworkSession, ConvolutionBranchMatchesFilter2D)
{
    const Branch b = random_branch(3, 2, 1);
    NetworkSession s;
    const NetworkStatus created = s.create(x_to_y_graph(b));
    ASSERT_TRUE(created.ok()) << created.error_message();
    EXPECT_TRUE(s.inq_has_output("y"));
    EXPECT_TRUE(s.inq_has_output("conv/BiasAdd"));  // merged into the convolution's layer
    EXPECT_FALSE(s.inq_has_output("nothing"));
    const int sizes[][2] = {{5, 7}, {16, 16}, {3, 9}, {1, 1}};
    for (const auto& size : sizes) {
        const NetworkTensor in = random_input(size[0], size[1], 3, unsigned(size[0] * 31 + size[1]));
        std::vector<NetworkTensor> out;
        const NetworkStatus ran = s.run({{"x", in}}, {"y", "conv/BiasAdd"}, {}, &out);
        ASSERT_TRUE(ran.ok()) << ran.error_message();
        ASSERT_EQ(out.size(), 2u);
        for (const NetworkTensor& t : out) {
            ASSERT_EQ(t.inq_rank(), 4);
            EXPECT_EQ(t.inq_dim(0), 1);
            EXPECT_EQ(t.inq_dim(1), size[0]);
            EXPECT_EQ(t.inq_dim(2), size[1]);
            ASSERT_EQ(t.inq_dim(3), 2);
            for (int o = 0; o < 2; ++o)
                EXPECT_LT(relative_error(t, reference_channel(in, b, o), o), 1e-5) << size[0] << "x" << size[1];
        }
    }
}

TEST(NetworkSession, ByteInputsEnterAsTheirValues)
{
    const Branch b = random_branch(1, 1, 2);
    tensorflow::GraphDef g;
    add_placeholder(&g, "x", tensorflow::DT_UINT8);
    add_branch(&g, "x", "conv", "y", b);
    NetworkSession s;
    const NetworkStatus created = s.create(g);
    ASSERT_TRUE(created.ok()) << created.error_message();
    NetworkTensor bytes(tensorflow::DT_UINT8, {1, 4, 5, 1});
    NetworkTensor floats(tensorflow::DT_FLOAT, {1, 4, 5, 1});
    for (int i = 0; i < 20; ++i) {
        bytes.inq_byte_data()[i] = uint8_t(i * 13);
        floats.inq_float_data()[i] = float(i * 13);
    }
    std::vector<NetworkTensor> out;
    const NetworkStatus ran = s.run({{"x", bytes}}, {"y"}, {}, &out);
    ASSERT_TRUE(ran.ok()) << ran.error_message();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_LT(relative_error(out[0], reference_channel(floats, b, 0), 0), 1e-5);
}

TEST(NetworkSession, FailuresLeaveTheOutputsAlone)
{
    NetworkSession s;
    std::vector<NetworkTensor> out(1, NetworkTensor(tensorflow::DT_FLOAT, {1, 3}));
    EXPECT_FALSE(s.run({}, {"y"}, {}, &out).ok());  // not created

    const Branch b = random_branch(2, 1, 3);
    ASSERT_TRUE(s.create(x_to_y_graph(b)).ok());
    const NetworkTensor in = random_input(4, 4, 2, 5);
    const NetworkStatus unknown = s.run({{"x", in}}, {"y", "missing"}, {}, &out);
    EXPECT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error_message().find("missing"), std::string::npos);
    EXPECT_FALSE(s.run({{"x", in}}, {"y"}, {"y"}, &out).ok());        // target nodes
    EXPECT_FALSE(s.run({{"x", random_input(4, 4, 5, 6)}}, {"y"}, {}, &out).ok());  // wrong channel count
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].inq_rank(), 2);
    EXPECT_EQ(out[0].inq_dim(1), 3);

    // A graph dnn cannot import: a convolution without its weights.
    tensorflow::GraphDef broken;
    add_placeholder(&broken, "x");
    add_node(&broken, "conv", "Conv2D", {"x", "nowhere"});
    const NetworkStatus refused = s.create(broken);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error_message().empty());
    EXPECT_FALSE(s.inq_is_created());
}

TEST(NetworkTensor, ShapesAndRefusals)
{
    const NetworkTensor t(tensorflow::DT_UINT8, {1, 2, 3, 4});
    EXPECT_EQ(t.inq_no_elements(), 24);
    EXPECT_EQ(t.inq_dim(3), 4);
    EXPECT_EQ(t.inq_dim(4), 0);
    EXPECT_NE(t.inq_byte_data(), nullptr);
    EXPECT_EQ(t.inq_float_data(), nullptr);
    EXPECT_TRUE(NetworkTensor(tensorflow::DT_DOUBLE, {2}).inq_is_empty());
    EXPECT_TRUE(NetworkTensor(tensorflow::DT_FLOAT, {1, 1, 1, 1, 1}).inq_is_empty());
    EXPECT_TRUE(NetworkTensor(tensorflow::DT_FLOAT, {2, -1}).inq_is_empty());
    EXPECT_TRUE(NetworkTensor(tensorflow::DT_FLOAT, {1 << 20, 1 << 20, 1 << 20}).inq_is_empty());
    EXPECT_EQ(NetworkTensor(tensorflow::DT_FLOAT, {}).inq_no_elements(), 1);
}

TEST(NetworkSession, ChannelsBeyondOpenCVsChannelLimit)
{
    // More than 512 channels in and out: the layout changes cannot go
    // through cv::split and cv::merge.
    Branch b;
    b.size = 1;
    b.in_channels = 600;
    b.out_channels = 520;
    std::mt19937 gen(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int k = 0; k < 600 * 520; ++k)
        b.weights.push_back(u(gen));
    for (int k = 0; k < 520; ++k)
        b.bias.push_back(u(gen));
    NetworkSession s;
    ASSERT_TRUE(s.create(x_to_y_graph(b)).ok());
    const NetworkTensor in = random_input(2, 3, 600, 9);
    std::vector<NetworkTensor> out;
    const NetworkStatus ran = s.run({{"x", in}}, {"y"}, {}, &out);
    ASSERT_TRUE(ran.ok()) << ran.error_message();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].inq_dim(3), 520);
    for (int o : {0, 1, 300, 519})
        EXPECT_LT(relative_error(out[0], reference_channel(in, b, o), o), 1e-5) << o;
}
