// The preprocessing chain: descriptions loaded and refused (wrong counts,
// unknown steps, an eleventh step), every kernel step against filter2D of
// the same table on camera.png (flipped kernel, zero border), the uchar
// forms rounded and clipped, append and copy (also at the first step),
// zero steps, the configuration written, read and re-applied to the same
// result, the component factory, and the searchable parameters.
#include "HLXVisionLib/Processing/VPreProcChain.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Optimisation/VOptParam.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"
#include "HLXVisionLib/Processing/VPreProcImProc.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

VArray constant(unsigned int rows, unsigned int cols, double v)
{
    VArray a(rows, cols);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = v;
    return a;
}

// Cuts 40 rows by 56 columns from row 150, column 220. An empty array means the picture could not
// be read; callers must test for it, and they either skip or fall back on a constant picture.
VArray camera_cut()
{
    const std::string path = visiontest::skimage_sample("camera.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (full.empty())
        return VArray();
    VArray a(40, 56);
    for (unsigned int r = 0; r < 40; ++r)
        for (unsigned int c = 0; c < 56; ++c)
            *a.inq_data_ptr(r, c) = full.at<unsigned char>(static_cast<int>(150 + r), static_cast<int>(220 + c));
    return a;
}

std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// filter2D of a with the table flipped both ways, zero border.
std::vector<double> filtered(const VArray& a, const double* table, int size)
{
    cv::Mat m(static_cast<int>(a.inq_no_rows()), static_cast<int>(a.inq_no_cols()), CV_64F);
    // The flat index runs along the rows: with 56 columns i = 57 is row 1, column 1.
    for (int i = 0; i < m.rows * m.cols; ++i)
        m.at<double>(i / m.cols, i % m.cols) = a.inq_data_ptr()[i];
    cv::Mat k(size, size, CV_64F);
    for (int i = 0; i < size * size; ++i)
        k.at<double>(i / size, i % size) = table[i];
    // filter2D slides the kernel without turning it, so the table is turned by 180 degrees first
    // (-1 flips both axes). Without this an unsymmetrical table such as sobelx would come out with
    // the wrong sign.
    cv::flip(k, k, -1);
    cv::Mat out;
    cv::filter2D(m, out, CV_64F, k, cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
    return std::vector<double>(out.begin<double>(), out.end<double>());
}

double max_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    // Vectors of different length give a difference no tolerance here admits, so a result of the
    // wrong size fails like a wrong value and is not indexed past its end.
    if (a.size() != b.size())
        return 1e300;
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

}  // namespace

TEST(VPreProcChain, DescriptionsLoadAndFail)
{
    VPreProcChain chain;
    // A chain made without a description already holds one step; the configuration tests below
    // count on that when nothing is loaded.
    EXPECT_EQ(chain.inq_no_steps(), 1);
    EXPECT_EQ(chain.inq_step_name(0), VString("histogram"));
    EXPECT_EQ(chain.inq_technique_names().size(), 45u);
    EXPECT_EQ(chain.inq_component_name(), VString("VPreProcChain"));
    EXPECT_EQ(chain.inq_sub_component_name(), VString("VPreProcChain"));

    // The piece between the two neighbouring commas is passed over: four pieces, three steps.
    EXPECT_TRUE(chain.initialise("crop;0.1;0.9;0.2;0.5,histogram,,blur_uchar"));
    EXPECT_EQ(chain.inq_no_steps(), 3);
    EXPECT_EQ(chain.inq_step_name(0), VString("crop"));
    EXPECT_EQ(chain.inq_step_params(0), (std::vector<double>{0.1, 0.9, 0.2, 0.5}));

    // steps_kept is the number of steps in front of the one that fails: those stay in the chain
    // although initialise returns false.
    struct Bad {
        const char* description;
        int steps_kept;
        std::vector<std::string> messages;
    };
    const Bad bad[] = {
        {"histogram,crop;0.1;0.9", 1,
         {"PreprocessingCore::load - Technique crop;0.1;0.9 takes 4 parameters but only 2 supplied",
          "crop;0.1;0.9 is an invalid pre-processing step"}},
        {"blur;3", 0, {"blur;3 is an invalid pre-processing step"}},
        {"Blur", 0, {"Blur is an invalid pre-processing step"}},
        {"", 0, {"revert is an invalid pre-processing step"}},
        {"null,null,null,null,null,null,null,null,null,null,blur", 10,
         {"VPreProcChain::load -- the chain holds at most 10 steps\n", "blur is an invalid pre-processing step"}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.description);
        visiontest::Messages messages;
        EXPECT_FALSE(chain.initialise(b.description));
        EXPECT_EQ(chain.inq_no_steps(), b.steps_kept);
        for (const std::string& m : b.messages)
            EXPECT_TRUE(messages.has(m)) << m;
        // The exact count shows that no message beyond the listed ones is written.
        EXPECT_EQ(messages.count(), b.messages.size());
    }
    // Without steps apply returns its input.
    EXPECT_FALSE(chain.initialise(""));
    const VArray in = constant(3, 4, 2.5);
    EXPECT_EQ(values(chain.apply(in)), values(in));
    unsigned int w = 0, h = 0;
    EXPECT_TRUE(chain.inq_output_dimensions(7, 5, &w, &h));
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(h, 5u);
    // Ten steps load; load refuses the eleventh.
    EXPECT_TRUE(chain.initialise("null,null,null,null,null,null,null,null,null,blur"));
    EXPECT_EQ(chain.inq_no_steps(), 10);
    EXPECT_FALSE(chain.load("blur"));
    EXPECT_EQ(chain.inq_no_steps(), 10);
}

TEST(VPreProcChain, KernelStepsOnCameraMatchFilter2D)
{
    const VArray in = camera_cut();
    KYTEST_REQUIRE(!in.inq_is_empty(), "python3-skimage's camera.png is not installed");
    struct KernelStep {
        const char* step;
        const double* table;
        int size;
    };
    const KernelStep steps[] = {
        {"smooth", VPreProcConvolver::FILTER_SMOOTH_3x3, 3},
        {"blur", VPreProcConvolver::FILTER_BLUR_3x3, 3},
        {"defocus", VPreProcConvolver::FILTER_DEFOCUS_3x3, 3},
        {"impulse", VPreProcConvolver::FILTER_IMPULSE_3x3, 3},
        {"sobelx", VPreProcConvolver::FILTER_SOBELX_3x3, 3},
        {"sobely", VPreProcConvolver::FILTER_SOBELY_3x3, 3},
        {"edge_enhance", VPreProcConvolver::FILTER_EDGE_ENHANCE_3x3, 3},
        {"sharpen", VPreProcConvolver::FILTER_SHARPEN_3x3, 3},
        {"smooth_more", VPreProcConvolver::FILTER_SMOOTH_5x5, 5},
        {"blur_more", VPreProcConvolver::FILTER_BLUR_5x5, 5},
        {"defocus_more", VPreProcConvolver::FILTER_DEFOCUS_5x5, 5},
        {"gaussian", VPreProcConvolver::FILTER_GAUSSIAN_5x5, 5},
    };
    VPreProcChain chain;
    for (const KernelStep& s : steps) {
        SCOPED_TRACE(s.step);
        ASSERT_TRUE(chain.initialise(s.step));
        // The reference may sum its terms in another order, so the last bits can differ and a
        // small tolerance is left.
        EXPECT_LE(max_difference(values(chain.apply(in)), filtered(in, s.table, s.size)), 1e-9);
    }
    // The uchar forms round and clip the same sums.
    for (const char* step : {"smooth_uchar", "blur_uchar", "defocus_uchar"}) {
        SCOPED_TRACE(step);
        // Cutting the six characters of _uchar gives the step with unrounded output: smooth_uchar
        // becomes smooth.
        const std::string base = std::string(step).substr(0, std::string(step).size() - 6);
        ASSERT_TRUE(chain.initialise(VString(base.c_str())));
        std::vector<double> expected = values(chain.apply(in));
        // Rounding comes first, clipping second: 254.6 becomes 255, and 300.2 becomes 300, then
        // 255. As both forms start from the same sums, the results are compared for equality.
        for (double& v : expected)
            v = std::min(255.0, std::max(0.0, std::round(v)));
        ASSERT_TRUE(chain.initialise(step));
        EXPECT_EQ(values(chain.apply(in)), expected);
    }
    // Explicit kernels: the 9 or 25 values, row by row.
    std::vector<double> k9 = {0.5, -1, 0.25, 2, 1, -0.5, 0.125, 0, -2};
    VString d9 = "kernel3x3";
    for (double v : k9)
        d9 += VString::format(";%g", v);
    ASSERT_TRUE(chain.initialise(d9));
    EXPECT_LE(max_difference(values(chain.apply(in)), filtered(in, k9.data(), 3)), 1e-9);
    std::vector<double> k25;
    VString d25 = "kernel5x5";
    for (int i = 0; i < 25; ++i) {
        // The weights run from -1.25 to 1.25 in steps of 0.25: i = 3 gives 21 % 11 = 10, then 5 *
        // 0.25 = 1.25.
        k25.push_back((i * 7 % 11 - 5) * 0.25);
        d25 += VString::format(";%g", k25.back());
    }
    ASSERT_TRUE(chain.initialise(d25));
    EXPECT_LE(max_difference(values(chain.apply(in)), filtered(in, k25.data(), 5)), 1e-9);

    // A longer chain is the steps one after the other.
    ASSERT_TRUE(chain.initialise("crop;0.1;0.9;0.2;0.5,local_histogram,blur"));
    VArray cut, equalised;
    // crop takes a pointer to a source that is not const, hence the cast. The chain is rebuilt
    // here by hand: cut, equalise with the arguments 5 and 5, then blur through filter2D.
    ASSERT_TRUE(VPreProcImProc::crop(&cut, const_cast<VArray*>(&in), 0.1, 0.9, 0.2, 0.5));
    VPreProcImProc::local_histogram_equalise(&equalised, &cut, 5, 5);
    EXPECT_LE(max_difference(values(chain.apply(in)), filtered(equalised, VPreProcConvolver::FILTER_BLUR_3x3, 3)),
              1e-9);
    // The dimensions are asked for without a picture, and must agree with what the crop really cut
    // out of 56 by 40.
    unsigned int w = 0, h = 0;
    chain.inq_output_dimensions(56, 40, &w, &h);
    EXPECT_EQ(w, cut.inq_no_cols());
    EXPECT_EQ(h, cut.inq_no_rows());
}

TEST(VPreProcChain, ConstantPicturesAndTheOtherSteps)
{
    VPreProcChain chain;
    const VArray v = constant(6, 7, 90.0);
    ASSERT_TRUE(chain.initialise("blur"));
    VArray out = chain.apply(v);
    // Pixels outside the picture count as zero, so of the nine terms of 90 / 9 = 10 all are there
    // in the middle, six on the upper edge and four in the corner: 90, 60 and 40.
    EXPECT_NEAR(*out.inq_data_ptr(3, 3), 90.0, 1e-12);
    EXPECT_NEAR(*out.inq_data_ptr(0, 3), 60.0, 1e-12);
    EXPECT_NEAR(*out.inq_data_ptr(0, 0), 40.0, 1e-12);
    ASSERT_TRUE(chain.initialise("blur_uchar"));
    EXPECT_EQ(*chain.apply(constant(6, 7, 400.0)).inq_data_ptr(3, 3), 255.0);
    ASSERT_TRUE(chain.initialise("blur_more"));
    // The tables of blur_more and gaussian are not divided by their sum, so a picture of ones
    // gives the sum itself, 25 and 273. The point (4, 4) of a 9 by 9 picture keeps the whole 5 by
    // 5 window inside.
    EXPECT_NEAR(*chain.apply(constant(9, 9, 1.0)).inq_data_ptr(4, 4), 25.0, 1e-12);
    ASSERT_TRUE(chain.initialise("gaussian"));
    EXPECT_NEAR(*chain.apply(constant(9, 9, 1.0)).inq_data_ptr(4, 4), 273.0, 1e-12);
    // These steps answer with zeros in the size of the input, 6 * 7 = 42 elements.
    for (const char* zero : {"mask", "sum", "sum_original", "sum_saved"}) {
        ASSERT_TRUE(chain.initialise(zero));
        out = chain.apply(v);
        EXPECT_EQ(values(out), std::vector<double>(42, 0.0)) << zero;
    }
    ASSERT_TRUE(chain.initialise("log_one_plus_x"));
    EXPECT_DOUBLE_EQ(chain.apply(v).inq_data_ptr()[5], std::log(91.0));
    ASSERT_TRUE(chain.initialise("log"));
    // log does not take the logarithm of 0 itself: the result is the finite log(1e-305), about
    // -702.3.
    EXPECT_DOUBLE_EQ(chain.apply(constant(2, 2, 0.0)).inq_data_ptr()[0], std::log(1e-305));
    ASSERT_TRUE(chain.initialise("variance"));
    // Zeros at the border too: this step does not mix in zeros from outside as the kernel steps
    // do, or the edges would show a variance.
    EXPECT_EQ(values(chain.apply(v)), std::vector<double>(42, 0.0));
    ASSERT_TRUE(chain.initialise("null,null"));
    EXPECT_EQ(values(chain.apply(v)), values(v));
    // "cropEyes" is not a registered step.
    EXPECT_FALSE(chain.initialise("cropEyes"));
}

TEST(VPreProcChain, AppendAndCopy)
{
    VArray in(2, 3);
    for (unsigned int i = 0; i < 6; ++i)
        in.inq_data_ptr()[i] = i + 1.0;
    VPreProcChain chain;
    // append0 at index 2 joins the output of step 0 to what reaches it, here twice the same six
    // values, and lays them out as a single column of 12.
    ASSERT_TRUE(chain.initialise("null,null,append0"));
    VArray out = chain.apply(in);
    EXPECT_EQ(out.inq_no_rows(), 12u);
    EXPECT_EQ(out.inq_no_cols(), 1u);
    EXPECT_EQ(values(out), (std::vector<double>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
    // N = 1 is first accepted at index 3.
    ASSERT_TRUE(chain.initialise("null,variance,mask,copy1"));
    VPreProcChain reference;
    ASSERT_TRUE(reference.initialise("variance"));
    EXPECT_EQ(values(chain.apply(in)), values(reference.apply(in)));

    struct Refused {
        const char* description;
        const char* message;
    };
    // Step N must lie at least two before the step that names it: 0 is accepted at index 2 and
    // refused at index 1, and 1 is refused at index 2.
    const Refused refused[] = {
        {"null,append0", "VPreProcChain::Append -- can only append steps that have already been processed\n"},
        {"null,copy0", "VPreProcChain::Copy -- can only copy steps that have already been processed\n"},
        {"null,null,copy1", "VPreProcChain::Copy -- can only copy steps that have already been processed\n"},
        // At the first step there is no earlier one: the chain's input goes on.
        {"append0", "VPreProcChain::Append -- can only append steps that have already been processed\n"},
        {"copy3", "VPreProcChain::Copy -- can only copy steps that have already been processed\n"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.description);
        // The description loads; the refusal comes in apply, which warns and passes the data on
        // unchanged.
        ASSERT_TRUE(chain.initialise(r.description));
        visiontest::Messages messages;
        EXPECT_EQ(values(chain.apply(in)), values(in));
        EXPECT_TRUE(messages.has(r.message));
    }
    // Called directly, index 0 has no earlier step and 99 lies beyond the chain, which holds one
    // step here.
    EXPECT_FALSE(chain.copy("copy0", 0));
    EXPECT_FALSE(chain.append("append0", 99));

    std::vector<VArray> many = {in, constant(4, 4, 1.0)};
    ASSERT_TRUE(chain.initialise("blur_more"));
    chain.apply(&many);
    // The 5 by 5 window of ones covers the whole 4 by 4 picture, 16 ones, and the whole 2 by 3
    // picture, 1 + 2 + 3 + 4 + 5 + 6 = 21.
    EXPECT_NEAR(*many[1].inq_data_ptr(2, 2), 16.0, 1e-12);
    EXPECT_NEAR(*many[0].inq_data_ptr(1, 1), 21.0, 1e-12);
}

TEST(VPreProcChain, ConfigurationWritesReadsAndReapplies)
{
    const VArray in = camera_cut().inq_is_empty() ? constant(20, 30, 7.0) : camera_cut();
    VPreProcChain chain;
    // 0.1234567 and -1.0000001 have more decimals than the file keeps, so the rounding on writing
    // can be seen.
    ASSERT_TRUE(chain.initialise("crop;0.1234567;0.9;0.2;0.5,histogram,kernel3x3;1;0;-1;2;0;-2;1;0;-1.0000001,null"));
    const VArray before = chain.apply(in);
    VXmlDoc doc;
    const VXmlNode node = chain.write_config_to_xml(doc);
    doc.set_root(node);
    const VXmlNode root = doc.inq_root();
    EXPECT_EQ(root.inq_name(), VString("preprocessor_config"));
    unsigned int length = 0;
    ASSERT_TRUE(root.inq_prop_val("chain_length", &length));
    EXPECT_EQ(length, 4u);
    VString arguments;
    ASSERT_TRUE(root.inq_first_child().inq_prop_val("arguments", &arguments));
    // Arguments are written with six decimals, and the histogram step, having none, gets no such
    // property.
    EXPECT_EQ(arguments, VString("0.123457;0.900000;0.200000;0.500000"));
    EXPECT_EQ(root.inq_first_child().inq_name(), VString("element_0"));
    EXPECT_FALSE(root.inq_first_child().inq_next_sibling().inq_field_exists("arguments"));

    VPreProcChain read;
    ASSERT_TRUE(read.read_config_from_xml(root));
    ASSERT_EQ(read.inq_no_steps(), 4);
    EXPECT_EQ(read.inq_step_params(0), (std::vector<double>{0.123457, 0.9, 0.2, 0.5}));
    EXPECT_EQ(read.inq_step_params(2).back(), -1.0);
    // Re-applied: the same result as the chain of the rounded values.
    VPreProcChain rounded;
    ASSERT_TRUE(rounded.initialise("crop;0.123457;0.9;0.2;0.5,histogram,kernel3x3;1;0;-1;2;0;-2;1;0;-1,null"));
    EXPECT_EQ(values(read.apply(in)), values(rounded.apply(in)));
    // Only the size is compared with the first result, because that chain ran with the unrounded
    // numbers.
    EXPECT_EQ(values(read.apply(in)).size(), values(before).size());
    // A copy keeps the steps.
    VPreProcChain copied(read);
    EXPECT_EQ(values(copied.apply(in)), values(rounded.apply(in)));

    // Through the component factory.
    VXmlDoc full;
    full.set_root(chain.write_component_to_xml(full, "chain.xml"));
    const auto made = VPipelineComponentBase::read_component_from_xml(full.inq_root(), true);
    // The factory returns the base class; the cast gives null if it built another component.
    const auto as_chain = std::dynamic_pointer_cast<VPreProcChain>(made);
    ASSERT_NE(as_chain, nullptr);
    EXPECT_EQ(as_chain->inq_no_steps(), 4);
    EXPECT_EQ(values(as_chain->apply(in)), values(rounded.apply(in)));
}

TEST(VPreProcChain, ConfigurationsThatDoNotRead)
{
    struct Case {
        const char* xml;
        const char* message;
        int steps;
    };
    // Where reading stops before loading, the chain keeps the one step it was made with. In the
    // last case loading has begun and its only step fails, so none is left; its child is called x
    // and is read all the same.
    const Case cases[] = {
        {"<other chain_length=\"1\"/>", "VPreProcChain::read_from_xml - Cannot find preprocessor tag\n", 1},
        {"<preprocessor_config/>", "VPreProcChain::read_from_xml - Could not read chain length\n", 1},
        {"<preprocessor_config chain_length=\"2\"><element_0 technique=\"blur\"/></preprocessor_config>",
         "VPreProcChain::read_from_xml - Could not find all preprocessing steps\n", 1},
        {"<preprocessor_config chain_length=\"1\"><element_0 tech=\"blur\"/></preprocessor_config>",
         "VPreProcChain::read_from_xml - Could not preprocessing technique\n", 1},
        // Read, but the chain does not load: the result says so.
        {"<preprocessor_config chain_length=\"1\"><x technique=\"crop\" arguments=\"1;2\"/></preprocessor_config>",
         "crop;1;2 is an invalid pre-processing step", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(c.xml, std::strlen(c.xml)));
        VPreProcChain chain;
        visiontest::Messages messages;
        EXPECT_FALSE(chain.read_config_from_xml(doc.inq_root()));
        EXPECT_TRUE(messages.has(c.message));
        EXPECT_EQ(chain.inq_no_steps(), c.steps);
    }
}

TEST(VPreProcChain, SearchableSteps)
{
    auto chain = std::make_shared<VPreProcChain>();
    EXPECT_EQ(chain->inq_opt_no_params(), 10u);
    ASSERT_TRUE(chain->register_opt_parameters());
    ASSERT_EQ(chain->opt_params.size(), 10u);
    EXPECT_EQ(chain->opt_params[3].inq_name(), VString("chain_element_3"));
    VString current;
    ASSERT_TRUE(chain->opt_params[0].inq_current_val(&current));
    EXPECT_EQ(current, VString("null"));
    // Ten "null" steps copy their input.
    EXPECT_TRUE(chain->update_from_opt_parameters());
    // null counts as a step, so the ten fill the chain to its limit.
    EXPECT_EQ(chain->inq_no_steps(), 10);
    const VArray in = constant(3, 3, 4.0);
    EXPECT_EQ(values(chain->apply(in)), values(in));
    // A value that names no technique warns and makes the result false.
    chain->opt_params[4].initialise("chain_element_4", std::vector<VString>{"revert"}, VString("revert"));
    visiontest::Messages messages;
    EXPECT_FALSE(chain->update_from_opt_parameters());
    EXPECT_TRUE(messages.has("VPreProcChain::update_fom_opt_parameters - Could not parse parameter: chain_element_4\n"));
    // The nine other parameters are still loaded; the bad one is left out and does not end the
    // update.
    EXPECT_EQ(chain->inq_no_steps(), 9);
}
