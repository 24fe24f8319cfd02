// The regressor interface: set predictions and their statistics, the
// factories' name lists, the file frame's failures, and the single-to-multi
// base over a small regressor of the test's own.
#include "HLXVisionLib/Learning/VRegressBase.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "HLXVisionLib/Learning/VRegressSingleToMultiBase.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace HLXVisionLib;

namespace {

// Predicts gain times the first feature; second value 0.25. Its parameter
// element holds the gain and writes it to its own side file.
class GainRegressor : public VRegressSinglePredBase
{
public:
    VString inq_sub_component_name() const override { return VString("GainRegressor"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override { return VXmlNode(doc, "regressor_config"); }
    bool read_config_from_xml(const VXmlNode&) override { return true; }
    // The side file takes the path it is handed with ".xml" replaced by ".bin", so multi_0.xml
    // gives multi_0.bin. The element keeps that name in "src", and read_params_from_xml needs
    // nothing else to find the gain again.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override
    {
        VXmlNode n(doc, "regressor_params");
        const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
        n.add_property("src", src);
        VFile f(src, VFile::WRITE);
        // The file is the bare double with no header, which is why the round trip test expects
        // exactly 8 bytes for each output.
        f.write(gain);
        return n;
    }
    bool read_params_from_xml(const VXmlNode& n) override
    {
        VString src;
        if (!n.inq_prop_val("src", &src))
            return false;
        VFile f(src, VFile::READ);
        return f.read(&gain);
    }
    // Only the first target and the first data value are used: data (1, 2) with targets (3, 6)
    // gives gain 3 / 1 = 3, and later samples have no effect. The first data value must not be
    // zero.
    bool train_regressor(const VArray& data, const VArray& targets) override
    {
        gain = targets.inq_data_ptr()[0] / data.inq_data_ptr()[0];
        return true;
    }
    // A gain of zero stands for untrained, so a first target of 0 trains without error yet still
    // reads as untrained.
    bool inq_trained() const override { return gain != 0.0; }
    double predict(const VArray& x, double* second) const override
    {
        if (second)
            *second = 0.25;
        return gain * x.inq_data_ptr()[0];
    }
    using VRegressSinglePredBase::predict;
    void flip_about(double v) override { gain = v - gain; }
    double gain = 0.0;
};

class GainMulti : public VRegressSingleToMultiBase
{
public:
    // A virtual call inside a constructor reaches the version of the class being built, so this
    // runs GainMulti's own initialise and the template is in place before training.
    GainMulti() { initialise(); }
    VString inq_sub_component_name() const override { return VString("GainMulti"); }
    bool initialise() override
    {
        template_regressor = std::make_shared<GainRegressor>();
        return true;
    }
    // The old regressors are cleared first, so training again with another number of outputs
    // leaves exactly n, all starting with gain 0.
    bool create_regressors(unsigned int n) override
    {
        regressors.clear();
        for (unsigned int i = 0; i < n; ++i)
            regressors.push_back(std::make_shared<GainRegressor>());
        return true;
    }
};

// Gives one row with a column per value, that is, one feature or one target over several samples.
VArray row(std::vector<double> v)
{
    return VArray(v.data(), 1, static_cast<unsigned int>(v.size()));
}

}  // namespace

TEST(VRegressBase, SingleOutputStatisticsOverSortedErrors)
{
    GainRegressor r;
    r.gain = 2.0;
    // The capture is opened before the queries, because the warnings checked below come from
    // asking for statistics before there are predictions.
    visiontest::Messages m;
    EXPECT_EQ(r.inq_mean_error(), -1.0);
    EXPECT_EQ(r.inq_percentile_error(50), -1.0);
    EXPECT_EQ(r.inq_percent_better_than(1), -1.0);
    EXPECT_TRUE(r.inq_stats_string().to_std_string().empty());
    EXPECT_TRUE(m.has("VRegressSinglePredBase::inq_mean_error - must call predict_many before can compute mean error"));
    EXPECT_TRUE(m.has("VRegressSinglePredBase::inq_percentile_error - must call predict_many before can compute mean "
                      "error"));
    EXPECT_TRUE(m.has("VRegressSinglePredBase::inq_percent_better_than_this - must call predict_many before can "
                      "compute mean error"));

    // Predictions 2, 4, 6, 8 against targets 2, 5, 3, 8: errors 0, 1, 3, 0.
    VArray second;
    const VArray p = r.predict_set(row({1, 2, 3, 4}), row({2, 5, 3, 8}), &second);
    EXPECT_EQ(p, row({2, 4, 6, 8}));
    EXPECT_EQ(second, row({0.25, 0.25, 0.25, 0.25}));
    EXPECT_DOUBLE_EQ(r.inq_mean_error(), 1.0);
    // Squares of the same errors: (0 + 1 + 9 + 0) / 4 = 2.5.
    EXPECT_DOUBLE_EQ(r.inq_mean_sq_error(), 2.5);
    EXPECT_EQ(r.inq_percentile_error(0), 0.0);
    EXPECT_EQ(r.inq_percentile_error(100), 3.0);
    // Sorted, the errors are 0, 0, 1, 3. The 60th percentile is one of the errors themselves, 1,
    // and not a value interpolated between 0 and 1.
    EXPECT_EQ(r.inq_percentile_error(60), 1.0);
    // Outside 0 .. 100 the ends.
    EXPECT_EQ(r.inq_percentile_error(-50), 0.0);
    EXPECT_EQ(r.inq_percentile_error(1e9), 3.0);
    // An error equal to the limit counts as better: the largest error is 3.0 and the answer is
    // still 100 percent.
    EXPECT_EQ(r.inq_percent_better_than(3.0), 100.0);
    EXPECT_EQ(r.inq_percent_better_than(-1.0), 0.0);
    EXPECT_EQ(r.inq_percent_better_than(0.5), 50.0);
    const std::string stats = r.inq_stats_string().to_std_string();
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with these lines.
    EXPECT_EQ(stats.rfind("Mean error 1.000000\n\nPercent of error below \tError\n0.000\t\t0.000\n", 0), 0u);
    // Two line ends after the mean, one after the column heading, then one for each percentage
    // from 0 to 100.
    EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), 2 + 1 + 101);
    EXPECT_NE(stats.find("100.000\t\t3.000\n"), std::string::npos);

    // Errors |1 - 4| = 3 and |1 - 0| = 1 give mean 2. The mismatched call after it is refused, so
    // the mean must still be 2.
    r.set_results(row({1, 1}), row({4, 0}));
    EXPECT_DOUBLE_EQ(r.inq_mean_error(), 2.0);
    r.set_results(row({1, 1}), row({4}));
    EXPECT_TRUE(m.has("VRegressSinglePredBase::set_results -- the incoming arrays must be the same size\n"));
    EXPECT_DOUBLE_EQ(r.inq_mean_error(), 2.0);
}

TEST(VRegressBase, MultiOutputSampleErrorsSumAndSetResultsTakesLengths)
{
    GainMulti g;
    const double d[] = {1, 2};
    const double t[] = {1, 2, 1, 2};
    // Arrays are filled row by row, so the first column of t is (1, 1): one sample with two
    // targets, and each output learns gain 1 / 1 = 1.
    ASSERT_TRUE(g.train_regressor(VArray(d, 1, 2).inq_cols(0, 0), VArray(t, 2, 2).inq_cols(0, 0)));
    // Gains 1 and 1... the second from its own target.
    EXPECT_EQ(g.inq_no_outputs(), 2u);
    // Errors 3 and 4 for one sample: 7 from predict_set, 5 from set_results.
    const double x[] = {1};
    const double y[] = {4, 5};
    g.predict_set(VArray(x, 1, 1), VArray(y, 2, 1), nullptr);
    EXPECT_DOUBLE_EQ(g.inq_mean_error(), 7.0);
    EXPECT_DOUBLE_EQ(g.inq_mean_error(0), 3.0);
    // Output 1 predicts 1 against 5, so its squared error is 4 * 4 = 16.
    EXPECT_DOUBLE_EQ(g.inq_mean_sq_error(1), 16.0);
    const double py[] = {1, 1};
    // The differences are again 3 and 4, but here a sample's error is the length of the
    // difference, sqrt(9 + 16) = 5, where predict_set added them to 7.
    g.set_results(VArray(y, 2, 1), VArray(py, 2, 1));
    EXPECT_DOUBLE_EQ(g.inq_mean_error(), 5.0);
    visiontest::Messages m;
    // There are two outputs, so index 5 names none and gives -1, the same answer as when there are
    // no statistics.
    EXPECT_EQ(g.inq_mean_error(5), -1.0);
    const std::string stats = g.inq_stats_string().to_std_string();
    EXPECT_NE(stats.find("\n\nDimension 1\nOverall Mean error 4.000000\n\n"), std::string::npos);
    g.flip_about(7, 1.0);
    EXPECT_TRUE(m.has("VRegressSingleToMultiBase::flip_about -- regressor index out of range\n"));
}

TEST(VRegressBase, SingleToMultiWritesOneSideFilePerOutput)
{
    kytest::ScratchDir dir;
    GainMulti g;
    const double x[] = {1, 2};
    const double y[] = {2, 4, 3, 6, -1, -2};
    // The rows of y are (2, 4), (3, 6) and (-1, -2), so the three gains are 2, 3 and -1. Being all
    // different, they would show up outputs read back in the wrong order, though the probe below
    // compares whatever predict returns.
    ASSERT_TRUE(g.train_regressor(VArray(x, 1, 2), VArray(y, 3, 2)));
    const std::string path = dir.file("multi.xml");
    ASSERT_TRUE(g.save(VString(path.c_str())));
    for (const char* f : {"multi_0.bin", "multi_1.bin", "multi_2.bin"})
        EXPECT_EQ(visiontest::file_bytes(dir.file(f)).size(), 8) << f;
    // The parameters element is named by the kind: read it as the second
    // child, as load_regressor does for the multi-output kinds.
    GainMulti back;
    VXmlDoc saved;
    ASSERT_TRUE(saved.load(VString(path.c_str())));
    const VXmlNode second = saved.inq_root().inq_first_child().inq_next_sibling();
    EXPECT_EQ(second.inq_name().to_std_string(), "GainMulti");
    ASSERT_TRUE(back.read_params_from_xml(second));
    const double probe[] = {5};
    // Exact equality holds because each gain is stored as a full double.
    EXPECT_EQ(back.predict(VArray(probe, 1, 1), nullptr), g.predict(VArray(probe, 1, 1), nullptr));
    EXPECT_EQ(back.inq_no_outputs(), 3u);
    // A count above the children is refused.
    VXmlDoc doc;
    VXmlNode params(doc, "GainMulti");
    // The node has no children at all, so the huge count has to be checked against them before it
    // is used to create regressors. The three outputs read earlier must survive the refusal.
    params.add_property("no_predicted_dimensions", 1000000000u);
    visiontest::Messages m;
    EXPECT_FALSE(back.read_params_from_xml(params));
    EXPECT_EQ(back.inq_no_outputs(), 3u);
}

TEST(VRegressBase, FactoriesKnowTheirNames)
{
    visiontest::Messages m;
    EXPECT_EQ(VRegressBase::inq_object_types().size(), 8u);
    EXPECT_EQ(VRegressMultiPredBase::inq_object_types().size(), 5u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VRegressMultiLinearLeastSquares>(
        VRegressBase::new_instance("Linear_Least_Squares_Multi")));
    EXPECT_TRUE(std::dynamic_pointer_cast<VRegressMultiLinearLeastSquares>(
        VRegressMultiPredBase::new_instance("Linear_Least_Squares_Multi")));
    // This factory matches names with their case; the capitalised spelling just above is accepted.
    EXPECT_FALSE(VRegressMultiPredBase::new_instance("linear_least_squares_multi"));
    EXPECT_TRUE(m.has("VRegressMultiPredBase:: new instance -- proposed type is not valid\n"));
    // The general factory returns null for an unknown name without a message, unlike the
    // multi-output one, so the message count must not move.
    const size_t before = m.count();
    EXPECT_FALSE(VRegressBase::new_instance("NoSuchRegressor"));
    EXPECT_EQ(m.count(), before);
}

TEST(VRegressBase, LoadReportsEveryFault)
{
    kytest::ScratchDir dir;
    struct Case {
        const char* xml;
        const char* warning;
    };
    // The cases break the frame at successive points: wrong root tag, no type, another type, no
    // config, no parameters, and last a text that is not XML at all.
    const Case cases[] = {
        {"<classifier type=\"Linear_Least_Squares_Multi\"/>",
         "VRegressBase::Load - Cannot find classifier tag in Xml file"},
        {"<regressor/>", "VRegressBase::load - Could not read regressor type"},
        {"<regressor type=\"Other\"/>", "VRegressBase::load - regressor type is not Linear_Least_Squares_Multi"},
        {"<regressor type=\"Linear_Least_Squares_Multi\"><x/></regressor>",
         "VRegressBase::load - Cannot find regressor config field"},
        {"<regressor type=\"Linear_Least_Squares_Multi\"><regressor_config/><y/></regressor>",
         "VRegressBase::load - Cannot find classifier parameter field"},
        {"not xml <", "VRegressBase::Load - Could not load Xml document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("r.xml"), QByteArray(c.xml)));
        // A fresh regressor and a fresh capture for each case, so a warning from an earlier case
        // cannot satisfy a later check.
        VRegressMultiLinearLeastSquares r;
        visiontest::Messages m;
        EXPECT_FALSE(r.load(VString(dir.file("r.xml").c_str())));
        EXPECT_TRUE(m.has(c.warning));
    }
    visiontest::Messages m;
    // load_regressor is static and finds the type from the file, so it reports its faults under
    // its own wording, separate from that of load.
    EXPECT_FALSE(VRegressBase::load_regressor(VString(dir.file("none.xml").c_str())));
    EXPECT_TRUE(m.has("VRegressBase::LoadVRegressBase - Could not load xml document"));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("c.xml"), QByteArray("<classifier type=\"x\"/>")));
    EXPECT_FALSE(VRegressBase::load_regressor(VString(dir.file("c.xml").c_str())));
    EXPECT_TRUE(m.has("VRegressBase::LoadVRegressBase -- expecting regressor node"));
}
