// The face point and attribute network on generated graphs: every output
// against the sum of cv::filter2D over the normalised patch plus the bias,
// at the tracking and landmark input sizes and as vector outputs; the face
// patch mapped back into the image with variances in squared image pixels;
// the model files of a folder, packed as scrambled files; and the refused
// cases (no session, missing files, short point outputs, missing outputs,
// rectangles that miss the picture or have no pixels).
#include "BodySculpting/Estimation/VPointAttrPredictionTF.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"
#include "tests/BodySculpting/Estimation/ScrambledFileFixtures.h"
#include "tests/BodySculpting/Estimation/TinyGraphs.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

using BodySculpting::NetworkTensor;
using BodySculpting::VPointAttrPredictionTF;
using HLXFaceLib::VFeaturesResultBase;
using HLXFaceLib::VFFInitBase;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using namespace graphtest;

namespace {

// A wave plus seeded noise, its phase shifted by the layer number so that mixed-up layers would
// change the result. The values stay within 128 +- 120, that is 8 to 248, so the clamp to a byte
// does not flatten the texture.
VImage textured_image(unsigned rows, unsigned cols, unsigned layers, unsigned seed)
{
    VImage im(rows, cols, layers);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c) {
                const double v = 128 + 80 * std::sin(0.15 * c + l) * std::cos(0.12 * r) + noise(gen);
                im.set(r, c, l, static_cast<unsigned char>(std::min(255.0, std::max(0.0, v))));
            }
    return im;
}

// The network's input for a patch, built from its bytes: [1, rows, cols, 3]
// of byte / 127.5 - 1, a grey layer repeated.
NetworkTensor normalised_input(const VImage& patch)
{
    const int rows = int(patch.inq_no_rows()), cols = int(patch.inq_no_cols());
    NetworkTensor t(tensorflow::DT_FLOAT, {1, rows, cols, 3});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int l = 0; l < 3; ++l) {
                // One layer is read three times, which is what makes a grey patch comparable with
                // its three-layer copy. Byte 0 becomes -1 and byte 255 becomes 1.
                const unsigned layer = patch.inq_no_layers() == 1 ? 0u : unsigned(l);
                t.inq_float_data()[(int64_t(r) * cols + c) * 3 + l] =
                    float(patch.inq(unsigned(r), unsigned(c), layer) / 127.5 - 1.0);
            }
    return t;
}

// An output's reference values in the order of the vision arrays (column,
// then row, then layer), from cv::filter2D.
std::vector<double> reference_values(const NetworkTensor& in, const PointAttrGraph& g, size_t output)
{
    const Branch& b = g.branches[output];
    std::vector<double> out;
    // A VALID kernel as large as the patch fits in one place only, so each channel gives a single
    // value and the channel order is the whole order.
    if (g.valid) {
        for (int o = 0; o < b.out_channels; ++o)
            out.push_back(reference_full_value(in, b, o));
        return out;
    }
    // Whole planes follow one another, unlike the network's own tensor, where the channels of one
    // pixel lie side by side. The tests index the result as the vision arrays are laid out, so
    // this loop order must stay.
    for (int o = 0; o < b.out_channels; ++o) {
        const cv::Mat m = reference_channel(in, b, o);
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c)
                out.push_back(m.at<double>(r, c));
    }
    return out;
}

// Largest difference relative to the reference's largest magnitude.
double relative_error(const double* got, const std::vector<double>& want)
{
    // Dividing by the largest reference value, not by each value in turn, keeps entries near zero
    // from blowing up the error. The function reads as many values from got as want holds, so
    // callers check the sizes first. The floor of 1e-30 avoids dividing by zero when the whole
    // reference is zero.
    double scale = 0, worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        scale = std::max(scale, std::fabs(want[i]));
        worst = std::max(worst, std::fabs(got[i] - want[i]));
    }
    return worst / std::max(scale, 1e-30);
}

// Turns a throw into text that can be compared. Only std::runtime_error and its subclasses are
// caught; another exception type passes through and fails the test. The marker "<no error>" keeps
// a call that returned apart from one that threw an empty message.
std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// The answer given when nothing could be run: still 49 points, so callers may index them, but each
// one unset and at the origin, with no attributes and no variances.
bool is_zero_result(const VFeaturesResultBase& r)
{
    if (r.features.inq_no_points() != 49 || !r.attributes.empty() || !r.variances.inq_is_empty())
        return false;
    for (unsigned i = 0; i < 49; ++i)
        if (r.features[i].inq_is_set() || r.features[i].x != 0 || r.features[i].y != 0)
            return false;
    return true;
}

// Gives each test its own scratch folder for model files. A test writes a graph with plain(),
// loads it into a network, and hands the result to expect_outputs() together with the same graph,
// whose branches supply the reference.
class PointNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // Writes the graph as an unscrambled file and returns its full path. The check on serialising
    // is an EXPECT because googletest's ASSERT macros need a function returning void.
    std::string plain(const std::string& name, const tensorflow::GraphDef& g)
    {
        std::string bytes;
        EXPECT_TRUE(g.SerializeToString(&bytes));
        // Names may hold a folder, as "src/ff.pb" does; dropping the last piece of the path leaves
        // the folder to create before the file is written.
        QDir().mkpath(QString::fromStdString(dir.file(name)).section('/', 0, -2));
        zsdtest::write_file(dir.file(name), bytes);
        return dir.file(name);
    }

    // The network's outputs for the patch checked against the graph's
    // branches; points scaled by the input size.
    static void expect_outputs(const VFeaturesResultBase& r, const VImage& patch, const PointAttrGraph& g,
                               unsigned size)
    {
        // The reference starts from the patch bytes and shares only the graph's weights with the
        // network, so wrong normalising, layer order or output order shows up as a difference.
        const NetworkTensor in = normalised_input(patch);
        const std::vector<double> pts = reference_values(in, g, 0);
        ASSERT_EQ(r.features.inq_no_points(), 49u);
        std::vector<double> got_pts, want_pts;
        // Point i takes values 2i and 2i + 1 of the flat output. In a spatial graph of size 48 the
        // 98 values are the first channel's top two rows (96) and two pixels of the third, so x
        // and y are neighbouring columns there, not two channels.
        for (unsigned i = 0; i < 49; ++i) {
            EXPECT_TRUE(r.features[i].inq_is_set());
            got_pts.push_back(r.features[i].x);
            got_pts.push_back(r.features[i].y);
            // The network answers in fractions of the patch side, so 0.5 at size 48 is patch pixel
            // 24.
            want_pts.push_back(pts[2 * i] * size);
            want_pts.push_back(pts[2 * i + 1] * size);
        }
        EXPECT_LT(relative_error(got_pts.data(), want_pts), 1e-5) << "points";

        const std::vector<double> var = reference_values(in, g, 1), occ = reference_values(in, g, 2);
        // The counts are asserted first because relative_error() reads by the reference's length.
        // These are the raw outputs: inference() leaves the variances as the network gave them,
        // and only init_points() converts them.
        ASSERT_EQ(r.variances.inq_no_elements(), var.size());
        ASSERT_EQ(r.occlusions.inq_no_elements(), occ.size());
        EXPECT_LT(relative_error(r.variances.inq_data_ptr(), var), 1e-5) << "variances";
        EXPECT_LT(relative_error(r.occlusions.inq_data_ptr(), occ), 1e-5) << "occlusions";

        ASSERT_EQ(r.attributes.size(), 6u);
        // Outputs 0 to 2 are points, variances and occlusions; 3 to 8 are the attributes, found in
        // the result under their output names.
        for (size_t k = 3; k < 9; ++k) {
            const std::string& name = PointAttrGraph::names()[k];
            ASSERT_EQ(r.attributes.count(name), 1u) << name;
            const VArray& a = r.attributes.at(name);
            const std::vector<double> want = reference_values(in, g, k);
            ASSERT_EQ(a.inq_no_elements(), want.size()) << name;
            // The layer count separates channels from pixels: "pred_ethnicity" has 4 layers
            // whether each layer is a single value or a full plane.
            EXPECT_EQ(a.inq_no_layers(), unsigned(g.branches[k].out_channels)) << name;
            EXPECT_LT(relative_error(a.inq_data_ptr(), want), 1e-5) << name;
        }
    }

    kytest::ScratchDir dir;
};

}  // namespace

TEST(VPointAttrPredictionTFNames, ModelFilesAndLayers)
{
    // A trailing slash is not doubled, and an empty folder still gets a leading slash, so its path
    // starts at the root.
    const struct {
        const char* folder;
        bool tracking;
        const char* path;
    } cases[] = {{"data", true, "data/track/tf_track.zsd"},
                 {"data/", false, "data/cr/ff.zsd"},
                 {"/opt/ky/models/", true, "/opt/ky/models/track/tf_track.zsd"},
                 {"", true, "/track/tf_track.zsd"},
                 {"", false, "/cr/ff.zsd"}};
    for (const auto& c : cases)
        EXPECT_EQ(VPointAttrPredictionTF::inq_model_filename(VString(c.folder), c.tracking).to_std_string(), c.path)
            << c.folder;

    // Constructing only fixes the names and sizes. No file is opened until init(), so the folder
    // need not exist here.
    const VPointAttrPredictionTF tracking(VString("models"), true), landmarks(VString("models"), false);
    EXPECT_EQ(tracking.inq_input_size(), 48u);
    EXPECT_EQ(landmarks.inq_input_size(), 80u);
    EXPECT_EQ(tracking.inq_rect_scale(), 1.4);
    EXPECT_EQ(tracking.inq_graph_file_name().to_std_string(), "models/track/tf_track.zsd");
    EXPECT_EQ(landmarks.inq_graph_file_name().to_std_string(), "models/cr/ff.zsd");
    EXPECT_FALSE(tracking.inq_session_allocated());

    // The other constructor takes the graph file itself, the rectangle scale and the input size.
    // The path is used as it stands, with no folder rule applied.
    const VPointAttrPredictionTF given(VString("a/b.pb"), 1.25, 64);
    EXPECT_EQ(given.inq_graph_file_name().to_std_string(), "a/b.pb");
    EXPECT_EQ(given.inq_input_size(), 64u);
    EXPECT_EQ(given.inq_rect_scale(), 1.25);
    EXPECT_EQ(given.inq_input_layer(), "ip_image");
    EXPECT_EQ(given.inq_output_layers(), PointAttrGraph::names());
}

TEST_F(PointNetworkTest, OutputsAreTheConvolutionsOfTheNormalisedPatch)
{
    // 48 is the tracking input size and 80 the landmark one. The SAME branches accept either, so
    // one kind of graph serves both.
    for (unsigned size : {48u, 80u}) {
        const PointAttrGraph g = PointAttrGraph::spatial();
        const std::string path = plain("spatial" + std::to_string(size) + ".pb", g.graph());
        VPointAttrPredictionTF net(VString(path), 1.4, size);
        net.init();
        const VImage patch = textured_image(size, size, 3, size);
        expect_outputs(net.inference(patch), patch, g, size);

        // A grey patch runs as its three-layer copy.
        const VImage grey = textured_image(size, size, 1, size + 1);
        const VFeaturesResultBase from_grey = net.inference(grey);
        expect_outputs(from_grey, grey, g, size);
        // Compared exactly, not within a tolerance: both calls feed the network the same numbers,
        // so any difference means that the grey layer was handled in another way.
        const VFeaturesResultBase from_rgb = net.inference(grey.inq_gray_to_rgb());
        for (unsigned i = 0; i < 49; ++i)
            EXPECT_EQ(from_grey.features[i].x, from_rgb.features[i].x);
    }
    // Vector outputs, as the installed networks answer them.
    const PointAttrGraph v = PointAttrGraph::vectors(8);
    // The kernel side, the input size and the patch side must all be 8, or the VALID convolution
    // would not end in a single position. The points' 98 values are then 98 channels.
    VPointAttrPredictionTF small(VString(plain("vectors.pb", v.graph())), 1.4, 8);
    small.init();
    const VImage patch = textured_image(8, 8, 3, 3);
    const VFeaturesResultBase r = small.inference(patch);
    expect_outputs(r, patch, v, 8);
    // Two variances for each of the 49 points, and one occlusion.
    EXPECT_EQ(r.variances.inq_no_elements(), 98u);
    EXPECT_EQ(r.occlusions.inq_no_elements(), 49u);
}

TEST_F(PointNetworkTest, InitialPointsInImageCoordinates)
{
    // Both models of a folder, scrambled as installed.
    const PointAttrGraph landmark = PointAttrGraph::spatial(), track = PointAttrGraph::spatial();
    // The packed files go where inq_model_filename() looks for them, and the packer's output
    // folders are created first.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("cr"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("track"))));
    ASSERT_EQ(zsdtest::run_packer(plain("src/ff.pb", landmark.graph()), dir.file("cr/ff.zsd"), 4096), "");
    ASSERT_EQ(zsdtest::run_packer(plain("src/track.pb", track.graph()), dir.file("track/tf_track.zsd"), 7), "");

    const VImage image = textured_image(300, 400, 3, 12);
    // Off-centre, turned by 0.25 radians and with a fractional centre, so that a swapped axis, a
    // wrong turning sense or a rounded centre moves the points.
    const VRect rect(VPoint2D(210.5, 150.25), 100, 100, 0.25);
    for (bool tracking : {true, false}) {
        // Held through the base class, so init() and init_points() are reached the way a caller of
        // the general interface reaches them.
        std::shared_ptr<VFFInitBase> init = std::make_shared<VPointAttrPredictionTF>(VString(dir.path()), tracking);
        init->init();
        const VFeaturesResultBase r = init->init_points(image, rect);

        // The patch over the rectangle widened by 1.4, and the network's
        // own answer for it.
        const unsigned size = tracking ? 48 : 80;
        // The rectangle's 100 pixels times the scale of 1.4.
        const double side = 140;
        const VRect face(rect.center, side, side, rect.angle);
        // The reference patch has to come from the same resampler with the same arguments: the
        // points are compared to 1e-6, and a slightly different patch would change the network's
        // answer.
        const VImage patch = HLXFaceLib::VCascadedRegressionModelBase::resample_image_for_ff(image, face, int(size), 2.355);
        const VFeaturesResultBase raw = static_cast<VPointAttrPredictionTF&>(*init).inference(patch);
        // First proves the raw answer against the convolutions, then uses it below as the
        // reference for the mapping into the image.
        expect_outputs(raw, patch, tracking ? track : landmark, size);

        // Patch point q lies at centre + R(angle) (q - size / 2) side / size.
        const double c = std::cos(rect.angle), s = std::sin(rect.angle), k = side / size;
        ASSERT_EQ(r.features.inq_no_points(), 49u);
        for (unsigned i = 0; i < 49; ++i) {
            // For tracking, k is 140 / 48, about 2.917. Patch point (36, 24) gives u = 35 and v =
            // 0, and lands at about (244.41, 158.91); the patch centre (24, 24) lands on the
            // rectangle's centre.
            const double u = (raw.features[i].x - size / 2.0) * k, v = (raw.features[i].y - size / 2.0) * k;
            EXPECT_TRUE(r.features[i].inq_is_set());
            EXPECT_NEAR(r.features[i].x, rect.center.x + c * u - s * v, 1e-6) << i;
            EXPECT_NEAR(r.features[i].y, rect.center.y + s * u + c * v, 1e-6) << i;
        }
        // Variances: e^v of the patch side's units, times the side squared.
        ASSERT_EQ(r.variances.inq_no_elements(), raw.variances.inq_no_elements());
        for (unsigned i = 0; i < r.variances.inq_no_elements(); ++i) {
            // The network gives the logarithm of a variance, so the result is always positive. A
            // raw 0 becomes 140 * 140 = 19600 squared pixels and a raw -4 about 359. The tolerance
            // is relative because the exponential spreads the values widely.
            const double want = std::exp(raw.variances.inq_data_ptr()[i]) * side * side;
            ASSERT_NEAR(r.variances.inq_data_ptr()[i], want, 1e-9 * want) << i;
        }
        // Occlusions and attributes as the network gave them.
        for (unsigned i = 0; i < r.occlusions.inq_no_elements(); ++i)
            ASSERT_EQ(r.occlusions.inq_data_ptr()[i], raw.occlusions.inq_data_ptr()[i]);
        // One element stands for each attribute. Index 5 exists because these graphs are spatial,
        // with a whole plane per channel; a vector output of 2 or 4 values would be too short.
        for (const auto& a : raw.attributes)
            EXPECT_EQ(r.attributes.at(a.first).inq_data_ptr()[5], a.second.inq_data_ptr()[5]) << a.first;
    }

    // A grey photograph gives a grey patch, accepted as such.
    std::shared_ptr<VFFInitBase> grey_net = std::make_shared<VPointAttrPredictionTF>(VString(dir.path()), true);
    grey_net->init();
    const VFeaturesResultBase grey = grey_net->init_points(textured_image(200, 200, 1, 4), VRect(VPoint2D(100, 100), 60, 60, 0.0));
    EXPECT_TRUE(grey.features[0].inq_is_set());
}

TEST_F(PointNetworkTest, RectanglesWithoutPixelsGiveTheZeroResultWithoutARun)
{
    // No session: any run would throw, so a quiet zero result ran nothing.
    const VPointAttrPredictionTF net(VString(dir.file("none.pb")), 1.4, 48);
    const VImage image = textured_image(100, 120, 3, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In turn: beyond the lower right corner, left of the picture even after widening to 56
    // pixels, no width, 0.42 of a pixel after widening, a default rectangle, and a centre that is
    // not a number.
    for (const VRect& r : {VRect(VPoint2D(500, 500), 40, 40, 0.0), VRect(VPoint2D(-60, 50), 40, 40, 0.0),
                           VRect(VPoint2D(60, 50), 0, 40, 0.0), VRect(VPoint2D(60, 50), 0.3, 0.3, 0.0),
                           VRect(), VRect(VPoint2D(nan, 50), 40, 40, 0.0)}) {
        // A new collector for each rectangle, so the count of one belongs to that rectangle alone.
        visiontest::Messages messages;
        const VFeaturesResultBase out = net.init_points(image, r);
        EXPECT_TRUE(is_zero_result(out)) << r.center.x << " " << r.width;
        EXPECT_EQ(messages.count(), 1u) << r.center.x << " " << r.width;
    }
    visiontest::Messages messages;
    EXPECT_TRUE(is_zero_result(net.init_points(VImage(), VRect(VPoint2D(5, 5), 4, 4, 0.0))));
    // An input size of 0 leaves no patch to sample, although the rectangle itself is good.
    const VPointAttrPredictionTF no_input(VString(dir.file("none.pb")), 1.4, 0);
    EXPECT_TRUE(is_zero_result(no_input.init_points(image, VRect(VPoint2D(60, 50), 40, 40, 0.0))));
    // One message for the empty image and one for the zero input size.
    EXPECT_EQ(messages.count(), 2u);
    // With a rectangle on the picture the run is tried, and refused.
    EXPECT_EQ(error_of([&] { net.init_points(image, VRect(VPoint2D(60, 50), 40, 40, 0.0)); }),
              "Must call allocate_session() before calling reconstruct or sample");
}

TEST_F(PointNetworkTest, BadPatchesAndShortOrMissingOutputs)
{
    VPointAttrPredictionTF net(VString(plain("ok.pb", PointAttrGraph::spatial().graph())), 1.4, 8);
    // A good patch without a session throws, whereas the bad patches further down only report a
    // message and give the zero result.
    EXPECT_EQ(error_of([&] { net.inference(textured_image(8, 8, 3, 1)); }),
              "Must call allocate_session() before calling reconstruct or sample");
    net.init();
    {
        visiontest::Messages messages;
        EXPECT_TRUE(is_zero_result(net.inference(VImage())));
        // Two layers are neither grey nor colour, so the patch is refused like an empty one.
        EXPECT_TRUE(is_zero_result(net.inference(textured_image(8, 8, 2, 1))));
        EXPECT_EQ(messages.count(), 2u);
    }

    // One point channel on an 8 x 8 patch: 64 values where 98 are read.
    PointAttrGraph short_points = PointAttrGraph::spatial();
    // Only the point branch is replaced; the other eight outputs stay valid, so the failure can
    // come from the points alone.
    short_points.branches[0] = random_branch(3, 1, 5);
    VPointAttrPredictionTF shorter(VString(plain("short.pb", short_points.graph())), 1.4, 8);
    shorter.init();
    // The failed run also prints to standard output, so the text is captured and compared.
    // error_of() swallows the exception, which ensures that the capture is ended before the next
    // one starts.
    testing::internal::CaptureStdout();
    const std::string e = error_of([&] { shorter.inference(textured_image(8, 8, 3, 2)); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not okay!\n");
    // The message has to name the output and the count found, which tells a short output from one
    // that is absent.
    EXPECT_NE(e.find("\"pred_pts\""), std::string::npos) << e;
    EXPECT_NE(e.find("64 values"), std::string::npos) << e;
    // At 10 x 10 the same graph gives 100 values, enough.
    VPointAttrPredictionTF ten(VString(dir.file("short.pb")), 1.4, 10);
    ten.init();
    EXPECT_EQ(ten.inference(textured_image(10, 10, 3, 2)).features.inq_no_points(), 49u);

    // A graph without one of the attribute outputs: a failed run.
    tensorflow::GraphDef no_hat;
    // The eight remaining branches are added by hand, because PointAttrGraph::graph() pairs
    // branches with names by position and cannot leave out one in the middle.
    add_placeholder(&no_hat, "ip_image");
    const PointAttrGraph full = PointAttrGraph::spatial();
    for (size_t i = 0; i < 9; ++i)
        if (PointAttrGraph::names()[i] != "pred_hat")
            add_branch(&no_hat, "ip_image", "net/" + PointAttrGraph::names()[i], PointAttrGraph::names()[i],
                       full.branches[i]);
    VPointAttrPredictionTF hatless(VString(plain("no_hat.pb", no_hat)), 1.4, 8);
    hatless.init();
    testing::internal::CaptureStdout();
    // Only the fact of an error is checked here, not its wording.
    EXPECT_NE(error_of([&] { hatless.inference(textured_image(8, 8, 3, 2)); }), "<no error>");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not okay!\n");
}

TEST_F(PointNetworkTest, MissingModelFilesFailToLoad)
{
    for (bool tracking : {true, false}) {
        VPointAttrPredictionTF net(VString(dir.path()), tracking);
        // The message carries the full path on a second line in quotes, so it also shows which of
        // the two models was looked for.
        const std::string want = "Failed to load compute graph at\n\"" + dir.path() +
            (tracking ? "/track/tf_track.zsd\"" : "/cr/ff.zsd\"");
        EXPECT_EQ(error_of([&] { net.init(); }), want);
        // A failed init() leaves the network without a session, as it was before the call.
        EXPECT_FALSE(net.inq_session_allocated());
    }
    VPointAttrPredictionTF rootless(VString(""), true);
    // With an empty folder the path starts at the root, so this expects no such file there.
    EXPECT_EQ(error_of([&] { rootless.init(); }), "Failed to load compute graph at\n\"/track/tf_track.zsd\"");
    // A damaged scrambled file fails the same way.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("cr"))));
    zsdtest::write_file(dir.file("cr/ff.zsd"), "!#ZSD \n\0garbage");
    VPointAttrPredictionTF damaged(VString(dir.path()), false);
    // The message is the same as for a missing file, so the text alone does not tell a caller
    // which of the two happened.
    EXPECT_EQ(error_of([&] { damaged.init(); }), "Failed to load compute graph at\n\"" + dir.path() + "/cr/ff.zsd\"");
}
