/*
 * Writes small TensorFlow graphs to a scratch directory, plain or packed into the scrambled
 * format, and checks how the loader resolves names, reads content and reports damage. The fixture
 * makes the files and loads them back; a graph's first node name serves as a label that tells
 * which file was really read. Load and session failures are compared as text, through a helper
 * that turns a thrown std::runtime_error into its message. The session test depends on its call
 * order, since each step starts from the state the previous one left. The conversion test needs no
 * files and calls static functions only.
 */
#include "BodySculpting/Estimation/VTensorflowModelBase.h"

#include "BodySculpting/Estimation/TFGraphLoader.h"
#include "tests/BodySculpting/Estimation/ScrambledFileFixtures.h"
#include "tests/BodySculpting/Estimation/TinyGraphs.h"
#include "tests/TestSupport.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>

using BodySculpting::NetworkTensor;
using BodySculpting::TFGraphLoader;
using BodySculpting::VTensorflowModelBase;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;
using namespace graphtest;
using namespace zsdtest;

namespace {

// Serialised with the attribute maps in key order, so that equal graphs
// give equal bytes.
std::string canonical_bytes(const google::protobuf::MessageLite& m)
{
    std::string out;
    {
        // The inner scope destroys both streams before out is returned. StringOutputStream grows
        // the string ahead of the data, and only when the coded stream is destroyed is the unused
        // tail given back.
        google::protobuf::io::StringOutputStream raw(&out);
        google::protobuf::io::CodedOutputStream coded(&raw);
        coded.SetSerializationDeterministic(true);
        m.SerializeToCodedStream(&coded);
    }
    return out;
}

// Only std::runtime_error is turned into text; an exception of another type escapes and fails the
// test. The "<no error>" marker lets one string comparison cover both outcomes.
std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

class GraphFilesTest : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // The graph as a plain file at `name`.
    std::string plain(const std::string& name, const tensorflow::GraphDef& g)
    {
        std::string bytes;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function returning a string.
        EXPECT_TRUE(g.SerializeToString(&bytes));
        write_file(dir.file(name), bytes);
        return dir.file(name);
    }

    // Packs by way of a plain copy, which stays in the directory as name + ".source". An empty
    // string from run_packer counts as success.
    std::string scrambled(const std::string& name, const tensorflow::GraphDef& g, int block)
    {
        const std::string pb = plain(name + ".source", g);
        EXPECT_EQ(run_packer(pb, dir.file(name), block), "");
        return dir.file(name);
    }

    static tensorflow::GraphDef named_graph(const std::string& node)
    {
        tensorflow::GraphDef g;
        add_placeholder(&g, node);
        return g;
    }

    // A failed load leaves as an exception, which callers catch with error_of; "<empty>" means the
    // load returned but gave no nodes.
    static std::string first_node(const std::string& path)
    {
        tensorflow::GraphDef g;
        TFGraphLoader::read_binary_proto(VString(path), &g);
        return g.node_size() > 0 ? g.node(0).name() : "<empty>";
    }

    // googletest builds a new fixture for each test, so each has its own ScratchDir object.
    kytest::ScratchDir dir;
};

}  // namespace

TEST_F(GraphFilesTest, PackedGraphsReadBackToThePlainBytes)
{
    const tensorflow::GraphDef g = x_to_y_graph(random_branch(3, 4, 7));
    const std::string want = canonical_bytes(g);
    for (int block : {1, 7, 4096}) {
        tensorflow::GraphDef back;
        ASSERT_TRUE(TFGraphLoader::read_binary_proto(VString(scrambled("g" + std::to_string(block) + ".zsd", g, block)), &back));
        // Compared inside EXPECT_TRUE so that a failure prints the block value and not two binary
        // strings.
        EXPECT_TRUE(canonical_bytes(back) == want) << block;
    }
}

TEST_F(GraphFilesTest, FieldsOutsideOurSchemaSurvive)
{
    // A node with an "experimental_debug_info" (field 6 of TensorFlow's
    // NodeDef), which our part of the schema leaves out.
    tensorflow::GraphDef g = named_graph("x");
    std::string bytes;
    ASSERT_TRUE(g.SerializeToString(&bytes));
    tensorflow::NodeDef node = g.node(0);
    std::string node_bytes;
    ASSERT_TRUE(node.SerializeToString(&node_bytes));
    // 0x32 is 6 * 8 + 2, field 6 with a length in front; the payload is 0x0a, 0x03 and "abc", 5
    // bytes, so 7 in all. The literal is split because a, b and c are hex digits and would be
    // taken into the \x03 escape.
    const std::string extra = std::string("\x32\x05\x0a\x03" "abc", 7);  // field 6, length 5: {field 1: "abc"}
    node_bytes += extra;
    // Wraps the node by hand as field 1 of the graph. The length is written as a single byte,
    // which is a valid varint only while the node stays below 128 bytes.
    std::string graph_bytes = std::string(1, '\x0a') + char(node_bytes.size()) + node_bytes;
    write_file(dir.file("extra.pb"), graph_bytes);
    tensorflow::GraphDef back;
    ASSERT_TRUE(TFGraphLoader::read_binary_proto(VString(dir.file("extra.pb")), &back));
    EXPECT_EQ(back.node(0).name(), "x");
    std::string again;
    ASSERT_TRUE(back.SerializeToString(&again));
    // Protobuf writes unknown fields after the known ones, so byte equality relies on extra having
    // been appended at the node's end.
    EXPECT_EQ(again, graph_bytes);
}

TEST_F(GraphFilesTest, ExtensionRules)
{
    const std::string base = dir.file("net");
    EXPECT_FALSE(TFGraphLoader::graph_file_exists(VString(base)));
    // A missing file named without extension names the scrambled path.
    EXPECT_EQ(error_of([&] { first_node(base); }), "Failed to load compute graph at\n\"" + base + ".zsd\"");

    // The scrambled file has to be tested alone first; once net.pb exists too, the bare name no
    // longer reaches it.
    scrambled("net.zsd", named_graph("from_zsd"), 64);
    EXPECT_TRUE(TFGraphLoader::graph_file_exists(VString(base)));
    EXPECT_EQ(first_node(base), "from_zsd");
    plain("net.pb", named_graph("from_pb"));
    EXPECT_TRUE(TFGraphLoader::graph_file_exists(VString(base)));
    EXPECT_EQ(first_node(base), "from_pb");  // the reader prefers the plain file
    EXPECT_EQ(first_node(base + ".zsd"), "from_zsd");

    // Only ".zsd" exactly is scrambled: an upper-case one is read plain.
    plain("upper.ZSD", named_graph("plain_upper"));
    EXPECT_EQ(first_node(dir.file("upper.ZSD")), "plain_upper");
    const std::string packed_upper = scrambled("packed.ZSD", named_graph("packed"), 64);
    EXPECT_EQ(error_of([&] { first_node(packed_upper); }),
              "Failed to load compute graph at\n\"" + packed_upper + "\"");
    // Existence says nothing about content: this file has just failed to load.
    EXPECT_TRUE(TFGraphLoader::graph_file_exists(VString(packed_upper)));
    // net.pb and net.zsd both exist by now, so a name with another extension is not resolved to
    // them.
    EXPECT_FALSE(TFGraphLoader::graph_file_exists(VString(dir.file("net.txt"))));
}

TEST_F(GraphFilesTest, DamagedFilesAreLoadErrors)
{
    const std::string zsd = scrambled("bad.zsd", x_to_y_graph(random_branch(1, 1, 3)), 16);
    std::string bytes;
    {
        // The scope closes the reader before the loop below rewrites the same path.
        std::ifstream in(zsd, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Damage at three depths: the first 7 bytes replaced by 7 others, so the length is unchanged;
    // the last 3 bytes cut off; and a well-formed container whose payload does not parse. All must
    // give the same message.
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        {"bad magic", "#!ZSD \n" + bytes.substr(7)},
        {"cut block", bytes.substr(0, bytes.size() - 3)},
        {"not a graph", std::string(kMagic, 8) + block_record("\xff\xff\xff\xff not protobuf")},
    };
    for (const auto& c : cases) {
        write_file(zsd, c.content);
        EXPECT_EQ(error_of([&] { first_node(zsd); }), "Failed to load compute graph at\n\"" + zsd + "\"") << c.what;
    }
}

TEST_F(GraphFilesTest, SessionLifecycle)
{
    const Branch b = random_branch(2, 3, 9);
    const std::string pb = plain("model.pb", x_to_y_graph(b));
    VTensorflowModelBase m{VString(dir.file("model"))};
    EXPECT_EQ(error_of([&] { m.check_session(); }),
              "Must call allocate_session() before calling reconstruct or sample");
    m.allocate_session();
    EXPECT_TRUE(m.inq_session_allocated());
    EXPECT_EQ(error_of([&] { m.check_session(); }), "<no error>");
    m.set_graph_file_name(VString(dir.file("model")));  // the same name keeps the session
    EXPECT_TRUE(m.inq_session_allocated());
    // This is the file the bare name already resolved to, yet the session is dropped: names are
    // compared, not the files behind them.
    m.set_graph_file_name(VString(pb));
    EXPECT_FALSE(m.inq_session_allocated());
    EXPECT_NE(error_of([&] { m.check_session(); }), "<no error>");
    m.allocate_session();
    m.allocate_session();  // again: re-read and replaced
    EXPECT_TRUE(m.inq_session_allocated());
    m.free_session();
    EXPECT_FALSE(m.inq_session_allocated());

    VTensorflowModelBase missing{VString(dir.file("absent"))};
    EXPECT_EQ(error_of([&] { missing.allocate_session(); }),
              "Failed to load compute graph at\n\"" + dir.file("absent") + ".zsd\"");
    EXPECT_FALSE(missing.inq_session_allocated());

    // A graph dnn refuses: the session's message is thrown.
    tensorflow::GraphDef broken;
    add_placeholder(&broken, "x");
    // No node is called "nowhere", but the graph still serialises, so the failure comes when the
    // session is built.
    add_node(&broken, "conv", "Conv2D", {"x", "nowhere"});
    VTensorflowModelBase refused{VString(plain("broken.pb", broken))};
    EXPECT_NE(error_of([&] { refused.allocate_session(); }), "<no error>");
    EXPECT_FALSE(refused.inq_session_allocated());
}

TEST(VTensorflowModelBaseConversions, ImagesAndArraysBothWays)
{
    // Each value encodes its position, so a swapped axis shows up; the largest is 100 + 10 + 2 =
    // 112, within a byte.
    VImage image(2, 3, 2);
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned c = 0; c < 3; ++c)
            for (unsigned l = 0; l < 2; ++l)
                image.set(r, c, l, static_cast<unsigned char>(100 * l + 10 * r + c));
    const NetworkTensor t = VTensorflowModelBase::s_vimage_to_tensor(image);
    ASSERT_EQ(t.inq_shape(), (std::vector<int64_t>{1, 2, 3, 2}));
    EXPECT_EQ(t.inq_dtype(), tensorflow::DT_UINT8);
    // Layers vary fastest, then columns, then rows: index 11 is the last of the 12 values.
    EXPECT_EQ(t.inq_value((1 * 3 + 2) * 2 + 1), 112.0f);  // (r 1, c 2, l 1)
    const VImage back = VTensorflowModelBase::s_tensor_to_vimage(t);
    ASSERT_EQ(back.inq_no_layers(), 2u);
    EXPECT_EQ(back.inq(1, 2, 1), 112);
    EXPECT_EQ(back.inq(0, 1, 0), 1);

    // One layer: [1, rows, columns, 1].
    EXPECT_EQ(VTensorflowModelBase::s_vimage_to_tensor(VImage(4, 5)).inq_shape(), (std::vector<int64_t>{1, 4, 5, 1}));

    // Floats into an image by value, rounded and saturated.
    NetworkTensor f(tensorflow::DT_FLOAT, {1, 1, 4, 1});
    // 254.5 must give 255, so halves round up here; rounding halves to even would give 254.
    const float values[4] = {-3.0f, 12.6f, 254.5f, 1000.0f};
    std::copy(values, values + 4, f.inq_float_data());
    const VImage bytes = VTensorflowModelBase::s_tensor_to_vimage(f);
    ASSERT_EQ(bytes.inq_no_cols(), 4u);
    EXPECT_EQ(bytes.inq(0, 0, 0), 0);
    EXPECT_EQ(bytes.inq(0, 1, 0), 13);
    EXPECT_EQ(bytes.inq(0, 2, 0), 255);
    EXPECT_EQ(bytes.inq(0, 3, 0), 255);

    VArrayF a(2, 3, 2);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        *a.inq_data_ptr(i) = float(i) + 0.5f;
    const NetworkTensor v = VTensorflowModelBase::s_varrayf_to_tensor(a);
    // The flat conversion takes only 3 of the 12 elements, as a single row.
    ASSERT_EQ(v.inq_shape(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(v.inq_value(2), 2.5f);
    const NetworkTensor a3 = VTensorflowModelBase::s_varrayf_to_tensor_3d(a);
    ASSERT_EQ(a3.inq_shape(), (std::vector<int64_t>{1, 2, 3, 2}));
    EXPECT_EQ(a3.inq_value((1 * 3 + 0) * 2 + 1), *a.inq_data_ptr(1, 0, 1));
    const VArrayF a_back = VTensorflowModelBase::s_tensor_to_varrayf(a3);
    EXPECT_TRUE(a_back == a);

    VArray d(2, 2, 1);
    *d.inq_data_ptr(1, 0) = 0.1;
    const NetworkTensor d3 = VTensorflowModelBase::s_varray_to_tensor_3d(d);
    EXPECT_EQ(d3.inq_value(2), 0.1f);  // narrowed to float
    const VArray d_back = VTensorflowModelBase::s_tensor_to_varray(d3);
    // Widening does not bring 0.1 back; the double holds the float's rounded value.
    EXPECT_EQ(*d_back.inq_data_ptr(1, 0), double(0.1f));

    // Shapes the array conversions do not take.
    EXPECT_EQ(VTensorflowModelBase::s_tensor_to_varrayf(NetworkTensor(tensorflow::DT_FLOAT, {1, 2, 3})).inq_no_elements(), 0u);
    // Unsupported shapes give an empty array, not an exception. Here the leading dimension is 2,
    // where the accepted four-dimensional shape above has 1.
    EXPECT_EQ(VTensorflowModelBase::s_tensor_to_varrayf(NetworkTensor(tensorflow::DT_FLOAT, {2, 2, 3, 1})).inq_no_elements(), 0u);
    EXPECT_EQ(VTensorflowModelBase::s_tensor_to_varrayf(NetworkTensor(tensorflow::DT_FLOAT, {1, 5})).inq_no_cols(), 5u);
    const VArray wide = VTensorflowModelBase::s_tensor_to_varray(NetworkTensor(tensorflow::DT_FLOAT, {2, 6}));
    EXPECT_EQ(wide.inq_no_rows(), 2u);
    EXPECT_EQ(wide.inq_no_cols(), 6u);
    EXPECT_EQ(VTensorflowModelBase::s_tensor_to_varray(NetworkTensor(tensorflow::DT_FLOAT, {2, 1, 1, 1})).inq_no_elements(), 0u);
    // The double conversion takes three dimensions as rows, columns and layers, unlike the float
    // one, which refused {1, 2, 3} above.
    const VArray three = VTensorflowModelBase::s_tensor_to_varray(NetworkTensor(tensorflow::DT_UINT8, {2, 3, 4}));
    EXPECT_EQ(three.inq_no_layers(), 4u);
    EXPECT_EQ(VTensorflowModelBase::s_tensor_to_vimage(NetworkTensor(tensorflow::DT_FLOAT, {1, 3})).inq_no_elements(), 0u);
}
