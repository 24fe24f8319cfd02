// Lip finder engine on synthetic data files: the search weights, init's
// file order and the shapes it refuses, the fixed transition mixture
// name, the inhibition bands, the mixture's 0.001 cut, and the whole
// refinement on a drawn mouth (outlines on the drawn edges, only the mouth
// points changed), with the inputs it leaves alone.
#include "HLXFaceLib/Lips/VLipFinder.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <thread>
#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

VString path_of(const QTemporaryDir& dir)
{
    return VString(dir.path().toStdString());
}

// The canonical mouth carried into a 360 x 300 photograph by a similarity.
struct Photo {
    VImage image;
    VPoint2DVec truth;  // 77 points: the drawn mouth at 59-76, others numbered
};

// Turns and scales about the centre (50, 40) of the 100 x 80 frame and puts that centre on the
// middle of the photograph, (180, 150). With scale 1.6 and angle 0, (60, 40) goes to (196, 150).
// As y points down, a positive angle turns the mouth clockwise on the screen.
VPoint2D carry(const VPoint2D& p, double scale, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return VPoint2D(180 + scale * (c * (p.x - 50) - s * (p.y - 40)), 150 + scale * (s * (p.x - 50) + c * (p.y - 40)));
}

Photo drawn_photo(bool open, double scale, double angle, bool grey)
{
    const VPoint2DVec canonical = liptest::canonical_mouth(open ? 10.0 : 0.0);
    Photo photo;
    photo.truth = VPoint2DVec::zeros_point_vec(77);
    // Each point outside the mouth gets a position of its own, point 10 for instance (32.5, 26),
    // so a refinement that moved or exchanged one of them would be noticed.
    for (unsigned int i = 0; i < 77; ++i)
        photo.truth[i] = (i >= 59 && i <= 76) ? carry(canonical[i], scale, angle) : VPoint2D(3.25 * i, 2.5 * i + 1);
    // fillPoly is called with a shift of 4, which means four fractional bits, so the coordinates
    // go in multiplied by 16. A point at x = 180.3 becomes 2885 and is drawn at 180.3125; whole
    // pixels would move the edges by up to half a pixel.
    auto poly = [&](std::initializer_list<unsigned int> idx) {
        std::vector<cv::Point> out;
        for (const unsigned int i : idx)
            out.push_back(cv::Point(static_cast<int>(std::lround(photo.truth[i].x * 16)),
                                    static_cast<int>(std::lround(photo.truth[i].y * 16))));
        return std::vector<std::vector<cv::Point>>{out};
    };
    // cv::Mat takes rows before columns, so this is 360 wide and 300 high. The grey variant has
    // equal values in all three channels but remains a three-channel image, which the grey test
    // depends on.
    cv::Mat rgb(300, 360, CV_8UC3, grey ? cv::Scalar(160, 160, 160) : cv::Scalar(200, 150, 120));
    // The outline runs along the top from 59 to 65 and returns along the bottom from 72 to 76.
    // Listing the lower points the other way round would make the polygon cross itself.
    cv::fillPoly(rgb, poly({59, 60, 61, 62, 63, 64, 65, 72, 73, 74, 75, 76}),
                 grey ? cv::Scalar(90, 90, 90) : cv::Scalar(170, 60, 70), cv::LINE_AA, 4);
    // The opening is painted over the lips, so it has to come second. A closed mouth gets no dark
    // area and hence no drawn edge along its centre line.
    if (open)
        cv::fillPoly(rgb, poly({59, 68, 67, 66, 65, 71, 70, 69}), cv::Scalar(30, 30, 30), cv::LINE_AA, 4);
    photo.image = VImage(rgb, false);
    return photo;
}

// The truth with the mouth points moved by up to 3 px, fixed pattern.
VPoint2DVec start_points(const VPoint2DVec& truth)
{
    VPoint2DVec p = truth;
    // Each axis moves by a whole number from -3 to 3. For i = 59, 295 % 7 = 1 and 177 % 7 = 2 give
    // (-2, -1). The 3.0 keeps the subtraction in double; with unsigned numbers the negative
    // offsets would wrap round.
    for (unsigned int i = 59; i <= 76; ++i)
        p[i] = p[i] + VPoint2D(((i * 5) % 7) - 3.0, ((i * 3) % 7) - 3.0);
    return p;
}

// Mean distance over the 18 mouth points. The others are left out, since they are not refined and
// would only dilute the figure.
double mean_mouth_error(const VPoint2DVec& a, const VPoint2DVec& b)
{
    double s = 0.0;
    for (unsigned int i = 59; i <= 76; ++i)
        s += std::hypot(a[i].x - b[i].x, a[i].y - b[i].y);
    return s / 18.0;
}

class VLipFinderFilesTest : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for every test, so each one has its own folder and may
    // delete files from it without disturbing the rest. If one of the ASSERTs here fails, the test
    // body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(liptest::write_lip_data(path_of(dir), 100, 80));
    }
    QString file(const VString& name) const { return dir.filePath(QString::fromStdString(name.to_std_string())); }
    QTemporaryDir dir;
};

}  // namespace

TEST(VLipFinderTest, SearchWeightsAndEstimators)
{
    // init is not called on purpose: the weights, chain sizes and estimators have to be in place
    // after construction, without any data files.
    const VLipFinder f(100, 80);
    struct Row {
        bool open;
        int chain;
        VLipFinder::SearchWeights w;
    };
    // A closed mouth has three chains and an open one four, numbered from the top lip down. The
    // comparisons below are exact because the values are plain constants with no arithmetic behind
    // them.
    const Row rows[] = {
        {false, 0, {80, 30, 40, 120, 15}}, {false, 1, {1, 0.4, 1.35, 3, 1.35}}, {false, 2, {3.3, 0.011, 3.5, 0, 3.5}},
        {true, 0, {80, 15, 30, 40, 20}},   {true, 1, {1, 0.2, 1.3, 3.3, 2.25}}, {true, 2, {130, 2, 0.01, 50, 4}},
        {true, 3, {80, 0.6, 3.25, 8.5, 17}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.open ? "open " : "closed ") << r.chain);
        const VLipFinder::SearchWeights& w = f.inq_weights(r.open, r.chain);
        EXPECT_EQ(w.model, r.w.model);
        EXPECT_EQ(w.prior, r.w.prior);
        EXPECT_EQ(w.edge, r.w.edge);
        EXPECT_EQ(w.colour, r.w.colour);
        EXPECT_EQ(w.pairwise_lambda, r.w.pairwise_lambda);
        // A chain has one node per column of the frame and one state per row, so a solution is one
        // row number for each of the 100 columns.
        EXPECT_EQ(f.inq_chain_model(r.open, r.chain).no_nodes, 100);
        EXPECT_EQ(f.inq_chain_model(r.open, r.chain).no_states, 80);
    }
    EXPECT_EQ(f.inq_endpoint_cost(), -10.0);
    EXPECT_EQ(f.inq_end_estimator(false).inq_contour_lambda(), -3.9);
    EXPECT_EQ(f.inq_end_estimator(false).inq_edge_lambda(), 0.001);
    EXPECT_EQ(f.inq_end_estimator(false).inq_model_lambda(), 0.075);
    EXPECT_EQ(f.inq_end_estimator(false).inq_lambda_pairwise(), 0.002);
    EXPECT_EQ(f.inq_end_estimator(true).inq_contour_lambda(), -4.9);
    EXPECT_EQ(f.inq_end_estimator(true).inq_edge_lambda(), 0.004);
    EXPECT_EQ(f.inq_end_estimator(true).inq_model_lambda(), 0.18);
    EXPECT_EQ(f.inq_end_estimator(true).inq_lambda_pairwise(), 0.002);
    EXPECT_FALSE(f.inq_initialised());
}

TEST_F(VLipFinderFilesTest, InitReadsEveryFileAndSetsTheChains)
{
    VLipFinder f(100, 80);
    ASSERT_TRUE(f.init(path_of(dir)));
    EXPECT_TRUE(f.inq_initialised());
    for (const bool open : {false, true})
        for (int c = 0; c < (open ? 4 : 3); ++c) {
            const VContourChainModel& m = f.inq_chain_model(open, c);
            // These are what the transition files contribute. A table for steps of up to four rows
            // has 2 * 4 + 1 = 9 columns, with the middle one for staying on the same row.
            EXPECT_TRUE(m.chain.inq_has_pairwise_table());
            EXPECT_EQ(m.chain.max_state_change, 4);
            EXPECT_EQ(m.lambda_pairwise, f.inq_weights(open, c).pairwise_lambda);
        }
}

// Each step runs only after the earlier ones: without the open transitions
// nothing after the shape models is read.
TEST_F(VLipFinderFilesTest, MissingOpenTransitionsStopInit)
{
    // Entry 0 of the names is the open transition file, which init reads right after the shape
    // models.
    ASSERT_TRUE(QFile::remove(file(VLipFinder::s_transition_file_names(100, 80)[0])));
    VLipFinder f(100, 80);
    EXPECT_FALSE(f.init(path_of(dir)));
    EXPECT_FALSE(f.inq_initialised());
    // The closed transition file is still in the folder, so the missing tables show that init
    // stopped before reading it. The shape models loaded earlier are kept, although the finder
    // does not count as initialised.
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(f.inq_chain_model(false, c).chain.inq_has_pairwise_table()) << c;
    EXPECT_NE(f.inq_feature_models().inq_feature_distribution(true), nullptr);
}

// The transition mixture keeps its 100 x 80 name for every frame size.
TEST(VLipFinderTest, FixedTransitionMixtureName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(liptest::write_lip_data(path_of(dir), 64, 48));
    const std::vector<VString> names = VLipFinder::s_transition_file_names(64, 48);
    EXPECT_EQ(names[0].to_std_string(), "lip_transition_prob_64_48_open.bin");
    EXPECT_EQ(names[1].to_std_string(), "lip_transition_prob_64_48.bin");
    EXPECT_EQ(names[2].to_std_string(), "lip_color_models.bin");
    // The size passed in appears in the first two names only; the colour models carry no size, and
    // the mixture keeps its own.
    EXPECT_EQ(names[3].to_std_string(), "lip_transition_prob_mix_100_80_open.bin");
    EXPECT_TRUE(QFile::exists(dir.filePath("lip_transition_prob_mix_100_80_open.bin")));
    VLipFinder f(64, 48);
    EXPECT_TRUE(f.init(path_of(dir)));
    // Shows that init really needs the file under this name. A second finder is used, so nothing
    // loaded by f can hide the loss.
    ASSERT_TRUE(QFile::remove(dir.filePath("lip_transition_prob_mix_100_80_open.bin")));
    VLipFinder g(64, 48);
    EXPECT_FALSE(g.init(path_of(dir)));
}

// Arrays and mixtures the searches cannot index fail init instead of
// leaving a chain without a table.
TEST(VLipFinderTest, InitRefusesDataOfTheWrongShape)
{
    using namespace liptest;
    // 99 rows, one for each pair of neighbouring columns in a frame 100 wide, and nine columns for
    // steps of -4 to 4.
    const VArray good = quadratic_transitions(100, 4, 0.5);
    const double lab[3] = {50, 10, 10}, four[4] = {50, 10, 10, 10};
    const VProbModelMixGauss colour = random_mixture(VArray(lab, 3), 1, 1, 10, 5, 1);
    // One list per open chain. Lists 2 and 3 hold an array for each of the two open feature
    // components, and the first two lists stay empty. Each case below departs from the accepted
    // form in one place.
    const std::vector<std::vector<VArray>> mixture = {{}, {}, {good, good}, {good, good}};
    struct Case {
        const char* name;
        std::vector<VArray> open, closed;
        std::vector<VProbModelMixGauss> colours;
        std::vector<std::vector<VArray>> mixture;
    };
    // An even number of columns leaves no middle one for the zero step. Steps of up to 3 give
    // seven columns where steps of up to 4 give nine, so the last case mixes two shapes within one
    // list.
    const Case cases[] = {
        {"an even number of columns", {good, good, quadratic_transitions(100, 4, 0.5).inq_concat_right(VArray(99, 1)), good},
         {good, good, good}, {colour, colour, colour}, mixture},
        {"a row short", {good, good, good, good}, {good, quadratic_transitions(99, 4, 0.5), good},
         {colour, colour, colour}, mixture},
        {"three open arrays", {good, good, good}, {good, good, good}, {colour, colour, colour}, mixture},
        {"a colour mixture over four channels", {good, good, good, good}, {good, good, good},
         {colour, random_mixture(VArray(four, 4), 1, 1, 10, 5, 2), colour}, mixture},
        {"two colour mixtures", {good, good, good, good}, {good, good, good}, {colour, colour}, mixture},
        {"one component's array for two components", {good, good, good, good}, {good, good, good},
         {colour, colour, colour}, {{}, {}, {good}, {good, good}}},
        {"three lists", {good, good, good, good}, {good, good, good}, {colour, colour, colour}, {{}, {}, {good, good}}},
        {"arrays of two shapes", {good, good, good, good}, {good, good, good}, {colour, colour, colour},
         {{}, {}, {good, quadratic_transitions(100, 3, 0.5)}, {good, good}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The writer has to accept the faulty data, so that the refusal comes from init. The shape
        // models have two components, which is the number the mixture lists are measured against.
        ASSERT_TRUE(VLipFinder::s_write_data_files(path_of(dir), 100, 80, centred_shape_models(100, 80, 2, 4.0), c.open,
                                                   c.closed, c.colours, c.mixture));
        VLipFinder f(100, 80);
        EXPECT_FALSE(f.init(path_of(dir)));
        EXPECT_FALSE(f.inq_initialised());
    }
}

// W = 100, H = 80, the previous outline at row 40 (and at row 2 near the
// top): the row and five above forbidden in columns 6 to 94, five below in
// columns 21 to 79.
TEST(VLipFinderTest, InhibitionBands)
{
    const VLipFinder f(100, 80);
    // Row 40 leaves room for both bands. Row 2 cuts the upper band off at the top, leaving rows 0
    // to 2, and row 77 cuts the lower one off at the bottom, leaving 78 and 79.
    for (const int row : {40, 2, 77}) {
        SCOPED_TRACE(row);
        VArray O = VArray::zeros_array(80, 100);
        const VArrayInt previous(std::vector<int>(100, row));
        f.inhibit_unary_based_on_previous_contour(previous, &O);
        for (int x = 0; x < 100; ++x)
            for (int r = 0; r < 80; ++r) {
                // The comparison needs signed numbers: for row 2 the limit is -3, which would wrap
                // to a huge value in unsigned arithmetic.
                const bool upper = x >= 6 && x <= 94 && r <= row && r >= row - 5;
                const bool lower = x >= 21 && x <= 79 && r > row && r <= row + 5;
                ASSERT_EQ(*O.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(x)),
                          (upper || lower) ? 1e10 : 0.0)
                    << "row " << r << " column " << x;
            }
    }
    VArray O = VArray::zeros_array(80, 100);
    // An empty previous outline forbids nothing and leaves the costs as they were.
    f.inhibit_unary_based_on_previous_contour(VArrayInt(), &O);
    EXPECT_TRUE(O.inq_is_zeros());
}

// Components at exactly 0.001 responsibility are left out of the inner
// chains' transition costs, those above it are in.
TEST(VLipFinderTest, TransitionMixtureLeavesOutResponsibilitiesOfATenthOfAPercent)
{
    // The cost grows with the square of the step, so a step of two rows costs 4 in a and 12 in b.
    // Weights 0.25 and 0.75 then give 1 + 9 = 10.
    const VArray a = liptest::quadratic_transitions(100, 4, 1.0), b = liptest::quadratic_transitions(100, 4, 3.0);
    struct Weights {
        double w0, w1, step2;  // the cost of a two-row step
    };
    // The second case is barely above the limit, and its component counts. The weights need not
    // add up to one, and what remains after the cut is not scaled up again: 0.999 of b costs 0.999
    // * 12. With both at the limit the result is an array of zeros, not an empty one.
    for (const Weights c : {Weights{0.001, 0.999, 0.999 * 12}, Weights{0.0010000000000000002, 0.5, 0.0040000000000000008 + 6},
                            Weights{0.001, 0.001, 0.0}, Weights{0.25, 0.75, 1 + 9}}) {
        SCOPED_TRACE(testing::Message() << c.w0 << " " << c.w1);
        const double w[2] = {c.w0, c.w1};
        const VArray mixed = VLipFinder::s_mix_transitions({a, b}, VArray(w, 2));
        ASSERT_EQ(mixed.inq_no_rows(), 99u);
        ASSERT_EQ(mixed.inq_no_cols(), 9u);
        // Column 4 is the zero step, so column 6 is a step of two rows. Row 10 is an arbitrary
        // pair of neighbouring columns.
        EXPECT_NEAR(*mixed.inq_data_ptr(10, 6), c.step2, 1e-12);
        EXPECT_EQ(*mixed.inq_data_ptr(10, 4), 0.0);
    }
    const double one[1] = {1.0};
    // The number of weights must match the number of arrays; otherwise the result is empty rather
    // than a partial sum.
    EXPECT_TRUE(VLipFinder::s_mix_transitions({a, b}, VArray(one, 1)).inq_is_empty());
    EXPECT_TRUE(VLipFinder::s_mix_transitions({}, VArray()).inq_is_empty());
}

// The engine mixes its stored arrays by the open feature distribution's
// responsibilities for the current points.
TEST(VLipFinderTest, TransitionMixtureFollowsTheResponsibilities)
{
    QTemporaryDir dir;
    ASSERT_TRUE(liptest::write_lip_data(path_of(dir), 100, 80, 2));
    struct Case {
        double w0;
        bool first_in;
    };
    for (const Case c : {Case{0.0009, false}, Case{0.0011, true}, Case{0.5, true}}) {
        SCOPED_TRACE(c.w0);
        // Two identical open components whose weights are the
        // responsibilities.
        VLipFinderFeatureModels m = liptest::centred_shape_models(100, 80, 2, 4.0);
        VProbModelMixGauss f = *m.inq_feature_distribution(true);
        // With identical components the densities cancel and each responsibility equals its
        // weight, whatever the points are. This lets the test put a responsibility just below or
        // just above the limit, at 0.0009 or 0.0011.
        f.set_gaussian(1, f.inq_gaussian(0));
        const double w[2] = {c.w0, 1 - c.w0};
        VProbModelCat cat;
        cat.set(VArray(w, 2));
        f.set_weights(cat);
        m.set_distributions(true, f, *m.inq_error_distribution(true));
        const VArray t = liptest::quadratic_transitions(100, 4, 0.5);
        const VArray a = liptest::quadratic_transitions(100, 4, 1.0), b = liptest::quadratic_transitions(100, 4, 3.0);
        const double lab[3] = {50, 10, 10};
        const VProbModelMixGauss colour = liptest::random_mixture(VArray(lab, 3), 1, 1, 10, 5, 1);
        // Each pass writes the files again over those of the pass before. List 3 holds the same
        // two arrays in reverse order, so taking the wrong list for chain 2 would change the
        // expected cost.
        ASSERT_TRUE(VLipFinder::s_write_data_files(path_of(dir), 100, 80, m, {t, t, t, t}, {t, t, t},
                                                   {colour, colour, colour}, {{}, {}, {a, b}, {b, a}}));
        VLipFinder finder(100, 80);
        ASSERT_TRUE(finder.init(path_of(dir)));
        const VPoint2DVec P = liptest::canonical_mouth(10.0);
        const VArray r = finder.inq_feature_models().inq_feature_distribution_mixture_weights(P, true);
        ASSERT_EQ(r.inq_no_elements(), 2u);
        ASSERT_NEAR(r.inq_data_ptr()[0], c.w0, 1e-12);
        const VArray mixed = finder.inq_mixed_transitions(P, 2);
        ASSERT_EQ(mixed.inq_no_rows(), 99u);
        // Step of two rows: a costs 4, b 12.
        const double expected = (c.first_in ? r.inq_data_ptr()[0] * 4.0 : 0.0) + r.inq_data_ptr()[1] * 12.0;
        EXPECT_NEAR(*mixed.inq_data_ptr(10, 6), expected, 1e-12);
        // Chain 1 has an empty list, so there is nothing to mix for it.
        EXPECT_TRUE(finder.inq_mixed_transitions(P, 1).inq_is_empty());
    }
}

TEST_F(VLipFinderFilesTest, RefinesADrawnMouth)
{
    VLipFinder f(100, 80);
    ASSERT_TRUE(f.init(path_of(dir)));
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        const Photo photo = drawn_photo(open, 1.6, 0.15, false);
        const VPoint2DVec start = start_points(photo.truth);
        std::vector<VArrayInt> outlines;
        const VPoint2DVec out = f.find_lip_contours(photo.image, start, open, &outlines);
        ASSERT_EQ(out.inq_no_points(), 77u);
        ASSERT_EQ(outlines.size(), open ? 4u : 3u);
        for (unsigned int i = 0; i < 77; ++i)
            if (i < 59 || i > 76) {
                // Compared for exact equality: these points must be handed through, not carried
                // into the canonical frame and back, which could leave rounding errors.
                EXPECT_EQ(out[i], start[i]) << i;
            }
        // The drawn edges in the canonical frame of the start points: the
        // top lip's middle and the bottom lip's middle.
        VPoint2DVec canonical;
        // The outlines are rows in the canonical frame that the start points define, so the true
        // points must go through this same transform before they can be compared. A transform
        // estimated from the truth would describe a slightly different frame.
        const VTransform2DAff A =
            VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(start, &canonical, 100, 80);
        ASSERT_EQ(canonical.inq_no_points(), 77u);
        const VPoint2D top = A.apply(photo.truth[62]), bottom = A.apply(photo.truth[74]);
        const int ct = static_cast<int>(std::lround(top.x)), cb = static_cast<int>(std::lround(bottom.x));
        // The rounded columns index the outlines next, so one outside the frame must stop the test
        // first.
        ASSERT_TRUE(ct >= 0 && ct < 100 && cb >= 0 && cb < 100);
        // Outlines come from top to bottom, the top lip first and the bottom lip last in both
        // states. In the open case the two inner edges lie between them at 1 and 2.
        EXPECT_NEAR(outlines.front().inq_data_ptr()[ct], top.y, 2.0);
        EXPECT_NEAR(outlines.back().inq_data_ptr()[cb], bottom.y, 2.0);
        if (open) {
            const VPoint2D upper = A.apply(photo.truth[67]), lower = A.apply(photo.truth[70]);
            EXPECT_NEAR(outlines[1].inq_data_ptr()[static_cast<int>(std::lround(upper.x))], upper.y, 2.0);
            EXPECT_NEAR(outlines[2].inq_data_ptr()[static_cast<int>(std::lround(lower.x))], lower.y, 2.0);
        }
        // Every outline inside the frame.
        for (const VArrayInt& y : outlines)
            for (unsigned int x = 0; x < y.inq_no_elements(); ++x)
                ASSERT_TRUE(y.inq_data_ptr()[x] >= 0 && y.inq_data_ptr()[x] < 80);
        const double before = mean_mouth_error(start, photo.truth), after = mean_mouth_error(out, photo.truth);
        std::printf("[ figures  ] %s mouth: mean point error %.2f px before, %.2f px after\n", open ? "open" : "closed",
                    before, after);
        // Improvement is all that is asked. The sharper demand is the two-row limit on the
        // outlines above.
        EXPECT_LT(after, before);
    }
}

// A grey photograph stored in three equal layers is traced in one layer.
TEST_F(VLipFinderFilesTest, GreyPhotographInThreeLayers)
{
    VLipFinder f(100, 80);
    ASSERT_TRUE(f.init(path_of(dir)));
    const Photo photo = drawn_photo(false, 1.6, -0.1, true);
    // Confirms the starting point: if the photograph arrived with one layer, the check for a
    // single layer below would prove nothing.
    ASSERT_EQ(photo.image.inq_no_layers(), 3u);
    VPoint2DVec P;
    VTransform2DAff A;
    // preprocess_image also returns the points and the transform for the 100 x 80 frame, which the
    // single searches in later tests take as input.
    const VImage S = f.preprocess_image(photo.image, start_points(photo.truth), &P, &A);
    EXPECT_EQ(S.inq_no_layers(), 1u);
    EXPECT_EQ(S.inq_no_rows(), 80u);
    EXPECT_EQ(S.inq_no_cols(), 100u);
    std::vector<VArrayInt> outlines;
    const VPoint2DVec out = f.find_lip_contours(photo.image, start_points(photo.truth), false, &outlines);
    EXPECT_EQ(outlines.size(), 3u);
    EXPECT_EQ(out.inq_no_points(), 77u);
}

TEST_F(VLipFinderFilesTest, InputsItLeavesAlone)
{
    const Photo photo = drawn_photo(true, 1.6, 0.0, false);
    const VPoint2DVec start = start_points(photo.truth);
    {
        VLipFinder uninitialised(100, 80);
        visiontest::Messages log;
        EXPECT_EQ(uninitialised.find_lip_contours(photo.image, start, true), start);
        EXPECT_EQ(log.count(), 1u);
    }
    VLipFinder f(100, 80);
    ASSERT_TRUE(f.init(path_of(dir)));
    VPoint2DVec flat = start;
    // Point 74, the bottom lip's middle, is put halfway between the corners 59 and 65, so the
    // mouth has no height below the corner line.
    flat[74].y = (flat[59].y + flat[65].y) / 2;
    flat[74].x = (flat[59].x + flat[65].x) / 2;
    struct Case {
        const char* name;
        VImage image;
        VPoint2DVec points;
    };
    for (const Case& c : {Case{"74 on the corner line", photo.image, flat}, Case{"no image", VImage(), start},
                          Case{"76 points", photo.image, start.inq(0, 75)}}) {
        SCOPED_TRACE(c.name);
        visiontest::Messages log;
        // The input comes back unchanged in each case, including the set of 76 points, which is
        // not filled up to 77. At least one message is expected, so the caller can learn that
        // nothing was refined.
        EXPECT_EQ(f.find_lip_contours(c.image, c.points, true), c.points);
        EXPECT_GE(log.count(), 1u);
    }
    // A search given no previous outline finds none.
    VPoint2DVec P;
    VTransform2DAff A;
    const VImage S = f.preprocess_image(photo.image, start, &P, &A);
    const VLipFinderColorModel M = f.create_lip_finder_color_model(S, P, true);
    EXPECT_EQ(f.find_bottom_of_top_lip(S, P, VArrayInt(), M).inq_no_elements(), 0u);
    // A previous outline of 50 entries does not match the 100 columns of the frame and is treated
    // like a missing one.
    EXPECT_EQ(f.find_center_lip(S, P, VArrayInt(1, 50)).inq_no_elements(), 0u);
}

TEST(VLipFinderTest, ContoursFromRows)
{
    // Different lengths show that each contour takes its size from its own row list. The index
    // becomes x and the value y, so the third entry 5 gives (2, 5).
    const VArrayInt a(std::vector<int>{3, 4, 5}), b(std::vector<int>{7, 7});
    const VContourVec c = VLipFinder::calculate_contours_from_y_values({a, b});
    ASSERT_EQ(c.inq_size(), 2u);
    ASSERT_EQ(c[0].inq_no_points(), 3u);
    EXPECT_EQ(c[0].inq_point(2), VPoint2D(2, 5));
    EXPECT_EQ(c[1].inq_point(1), VPoint2D(1, 7));
    EXPECT_FALSE(c[0].inq_closed());
}

// Corner error means far above and below the frame put the top lip's
// endpoint rows outside 0 .. H - 1; they are kept inside, and the search
// still gives an outline within the frame.
TEST(VLipFinderTest, TopLipEndpointRowsOutsideTheFrame)
{
    for (const double shift : {-500.0, 500.0}) {
        SCOPED_TRACE(shift);
        QTemporaryDir dir;
        VLipFinderFeatureModels models = liptest::centred_shape_models(100, 80, 2, 4.0);
        for (const bool open : {true, false}) {
            VProbModelMixGauss e = *models.inq_error_distribution(open);
            const unsigned int D = e.inq_no_dims();
            VArray offset = VArray::zeros_array(D, 1);
            // Points 59 and 65 are the first and seventh of the vector in both states, so their y
            // entries are 1 and 2 * 6 + 1 = 13 whether it has 36 or 30 entries.
            offset.inq_data_ptr()[1] = shift;   // y of 59
            offset.inq_data_ptr()[13] = shift;  // y of 65
            e.add_mean_offset(offset);
            // The feature mixture goes back in unchanged, so the responsibilities stay as they
            // were and the corner errors are all that moves.
            models.set_distributions(open, *models.inq_feature_distribution(open), e);
        }
        const VArray t = liptest::quadratic_transitions(100, 4, 0.5);
        const double lab[3] = {50, 10, 10};
        const VProbModelMixGauss colour = liptest::random_mixture(VArray(lab, 3), 1, 1, 10, 5, 1);
        ASSERT_TRUE(VLipFinder::s_write_data_files(path_of(dir), 100, 80, models, {t, t, t, t}, {t, t, t},
                                                   {colour, colour, colour}, {{}, {}, {t, t}, {t, t}}));
        VLipFinder f(100, 80);
        ASSERT_TRUE(f.init(path_of(dir)));
        const Photo photo = drawn_photo(true, 1.6, 0.0, false);
        VPoint2DVec P;
        VTransform2DAff A;
        const VImage S = f.preprocess_image(photo.image, start_points(photo.truth), &P, &A);
        const VLipFinderColorModel M = f.create_lip_finder_color_model(S, P, true);
        // Both states search the same open photograph. That is enough here, because the rows are
        // checked against the frame and not against the drawn lips.
        for (const bool open : {true, false}) {
            const VArrayInt top = f.find_top_lip(S, P, M, open);
            ASSERT_EQ(top.inq_no_elements(), 100u);
            for (unsigned int x = 0; x < 100; ++x)
                ASSERT_TRUE(top.inq_data_ptr()[x] >= 0 && top.inq_data_ptr()[x] < 80) << x;
        }
        std::vector<VArrayInt> outlines;
        const VPoint2DVec out = f.find_lip_contours(photo.image, start_points(photo.truth), true, &outlines);
        EXPECT_EQ(out.inq_no_points(), 77u);
    }
}

// Calls on one engine from several threads give what one call gives.
TEST_F(VLipFinderFilesTest, ConcurrentCallsAgree)
{
    VLipFinder f(100, 80);
    ASSERT_TRUE(f.init(path_of(dir)));
    const Photo open = drawn_photo(true, 1.6, 0.1, false), closed = drawn_photo(false, 1.5, -0.1, false);
    // The reference results are computed one after the other before any thread starts, on the same
    // engine the threads then share.
    const VPoint2DVec a = f.find_lip_contours(open.image, start_points(open.truth), true);
    const VPoint2DVec b = f.find_lip_contours(closed.image, start_points(closed.truth), false);
    // Sized before the threads start. Each thread writes its own element and the vector never
    // grows, so no lock is needed.
    std::vector<VPoint2DVec> got(4);
    std::vector<std::thread> threads;
    // k is captured by value because the loop goes on changing it while the threads run.
    // Everything else is captured by reference and outlives them, since they are joined below.
    for (unsigned int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            got[k] = k % 2 ? f.find_lip_contours(closed.image, start_points(closed.truth), false)
                           : f.find_lip_contours(open.image, start_points(open.truth), true);
        });
    // Joining makes the results visible to this thread before they are compared. A std::thread
    // destroyed while still joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    // Exact equality, not closeness: any state shared between calls that leaked into a result
    // would show up here. Even k are the open mouth, odd k the closed one.
    for (unsigned int k = 0; k < 4; ++k)
        EXPECT_EQ(got[k], k % 2 ? b : a) << k;
}
