/*
 * Runs small pose graphs through the heat-map computer and compares each output slot with
 * reference maps worked out directly from the same graph description. Pictures come from a seeded
 * generator, are normalised by hand for the reference side, and both results meet in one relative
 * error measure. The fixture writes the graph to disk before a test builds a computer from it.
 * Most checks rest on slots outliving a call: a second run with other flags, a mirrored pass or a
 * failed run must leave the unasked slots as they were. The last test needs no network and checks
 * the mirroring functions on numbered arrays.
 */
#include "BodySculpting/Estimation/HeatMapComputer.h"

#include "BodySculpting/Estimation/BodyHeatmapComputer.h"
#include "tests/BodySculpting/Estimation/ScrambledFileFixtures.h"
#include "tests/BodySculpting/Estimation/TinyGraphs.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

using BodySculpting::HeatMapComputer;
using BodySculpting::HeatMapNetworkInterface;
using BodySculpting::NetworkTensor;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;
using namespace graphtest;

namespace {

// The same seed gives the same picture, since the output sequence of std::mt19937 is fixed by the
// standard, so a failure can be repeated.
VImage random_picture(unsigned rows, unsigned cols, unsigned seed)
{
    std::mt19937 gen(seed);
    VImage image(rows, cols, 3);
    for (unsigned i = 0; i < image.inq_no_elements(); ++i)
        image.set(i, static_cast<unsigned char>(gen() % 256));
    return image;
}

// The picture as the network sees it: channel means subtracted.
NetworkTensor normalised(const VImage& image)
{
    const double means[3] = {123.68, 116.779, 103.939};
    NetworkTensor t(tensorflow::DT_FLOAT, {1, image.inq_no_rows(), image.inq_no_cols(), 3});
    // Runs with the channel fastest, then column, then row, which matches the tensor shape {1,
    // rows, cols, 3}; another loop order would scramble the reference input.
    int64_t i = 0;
    for (unsigned r = 0; r < image.inq_no_rows(); ++r)
        for (unsigned c = 0; c < image.inq_no_cols(); ++c)
            for (unsigned l = 0; l < 3; ++l)
                t.inq_float_data()[i++] = float(image.inq(r, c, l) - means[l]);
    return t;
}

// Largest difference between the maps and the branch's reference, over the
// reference's largest magnitude.
double map_error(const VArray& maps, const NetworkTensor& input, const Branch& b)
{
    // A wrong shape returns a huge error instead of indexing past the maps, so the caller's
    // tolerance check fails. Dimensions 1 and 2 of the input are its rows and columns, so maps are
    // expected at full picture size.
    if (maps.inq_no_layers() != unsigned(b.out_channels) || maps.inq_no_rows() != unsigned(input.inq_dim(1)) ||
        maps.inq_no_cols() != unsigned(input.inq_dim(2)))
        return 1e30;
    double worst = 0, scale = 0;
    for (int o = 0; o < b.out_channels; ++o) {
        const cv::Mat want = reference_channel(input, b, o);
        for (int r = 0; r < want.rows; ++r)
            for (int c = 0; c < want.cols; ++c) {
                // The scale is taken over all channels together, so an error in a weak channel is
                // weighed against the strongest value of the whole branch.
                scale = std::max(scale, std::fabs(want.at<double>(r, c)));
                worst = std::max(worst, std::fabs(*maps.inq_data_ptr(r, c, o) - want.at<double>(r, c)));
            }
    }
    // The lower bound avoids dividing by zero when the reference is all zero; any real difference
    // then still gives an enormous result.
    return worst / std::max(scale, 1e-30);
}

class HeatMapComputerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its graph file.
        ASSERT_TRUE(dir.ok());
        std::string bytes;
        ASSERT_TRUE(pose.graph().SerializeToString(&bytes));
        zsdtest::write_file(dir.file("pose.pb"), bytes);
    }

    // Given without the .pb ending under which SetUp stores the file.
    VString graph_path() { return VString(dir.file("pose")); }

    kytest::ScratchDir dir;
    // Describes the branches twice over: it is serialised as the graph to run, and its members are
    // the reference for map_error.
    PoseGraph pose;
};

// A network that fails every run.
class FailingNetwork : public HeatMapNetworkInterface
{
public:
    void preprocess_image_and_run(const VArrayF&, const std::vector<std::string>&) override
    {
        throw std::runtime_error("no run");
    }
    VArray inq_output(unsigned) const override { return VArray(); }
    // Claims every output, so that a request is not turned down for a missing one and the
    // exception comes from the run itself.
    bool inq_has_output(const std::string&) const override { return true; }
};

}  // namespace

TEST_F(HeatMapComputerTest, EveryFlagCombinationFillsItsSlots)
{
    HeatMapComputer h(graph_path());
    EXPECT_TRUE(h.inq_has_output(HeatMapComputer::k_mask_output));
    EXPECT_FALSE(h.inq_has_output("pose/nothing"));
    const VImage first = random_picture(6, 8, 1);
    h.compute_heatmaps(first, true, true, true, true, true);
    const NetworkTensor first_in = normalised(first);
    EXPECT_LT(map_error(h.inq_part_maps(), first_in, pose.parts), 1e-5);
    EXPECT_LT(map_error(h.inq_polygon_maps(), first_in, pose.polygons), 1e-5);
    EXPECT_LT(map_error(h.inq_priority_maps(), first_in, pose.priority), 1e-5);
    EXPECT_LT(map_error(h.inq_curve_maps(), first_in, pose.curves), 1e-5);
    // The 1 x 1 mask branch passes the first channel less its mean.
    EXPECT_NEAR(*h.inq_mask_map().inq_data_ptr(2, 3, 0), first.inq(2, 3, 0) - 123.68, 1e-4);

    for (int flags = 0; flags < 32; ++flags) {
        SCOPED_TRACE(flags);
        // One bit per slot: flags = 5, for example, asks for curves and priority and leaves
        // polygons, mask and parts alone.
        const bool curves = flags & 1, polygons = flags & 2, priority = flags & 4, mask = flags & 8,
                   parts = flags & 16;
        // A new computer for each combination, filled completely first, so that no slot carries
        // maps from the previous round of the loop.
        HeatMapComputer fresh(graph_path());
        fresh.compute_heatmaps(first, true, true, true, true, true);
        // The size differs from the first picture's 6 x 8, so a slot holding the wrong picture's
        // maps already fails on shape. Seeds 100 to 131 never repeat the first picture's seed 1.
        const VImage second = random_picture(5, 7, 100 + unsigned(flags));
        fresh.compute_heatmaps(second, curves, polygons, priority, mask, parts);
        const NetworkTensor second_in = normalised(second);
        // Enabled slots hold the second picture's maps, disabled ones the first's.
        EXPECT_LT(map_error(fresh.inq_part_maps(), parts ? second_in : first_in, pose.parts), 1e-5);
        EXPECT_LT(map_error(fresh.inq_polygon_maps(), polygons ? second_in : first_in, pose.polygons), 1e-5);
        EXPECT_LT(map_error(fresh.inq_priority_maps(), priority ? second_in : first_in, pose.priority), 1e-5);
        EXPECT_LT(map_error(fresh.inq_curve_maps(), curves ? second_in : first_in, pose.curves), 1e-5);
        EXPECT_LT(map_error(fresh.inq_mask_map(), mask ? second_in : first_in, pose.mask), 1e-5);
    }
}

TEST_F(HeatMapComputerTest, FlippedPassAddsTheMirroredPartMaps)
{
    HeatMapComputer h(graph_path());
    const VImage picture = random_picture(6, 9, 4);
    h.compute_heatmaps(picture, false, false, false, false, true);
    // Taken before the flipped pass is switched on, as the first term of the expected sum.
    const VArray single = h.inq_part_maps();
    h.set_flipped_pass(true);
    h.compute_heatmaps(picture, false, false, false, false, true);
    const VArray both = h.inq_part_maps();

    // The second term comes from a separate computer with the flipped pass off: it sees the
    // mirrored picture, and its maps are then turned back and their side layers swapped to line up
    // with the unmirrored ones.
    HeatMapComputer mirrored_run(graph_path());
    mirrored_run.compute_heatmaps(picture.inq_flip_x(), false, false, false, false, true);
    const VArray mirrored = HeatMapComputer::permute_and_flip_skeleton_heatmaps(mirrored_run.inq_part_maps());
    ASSERT_EQ(both.inq_no_elements(), single.inq_no_elements());
    for (unsigned i = 0; i < both.inq_no_elements(); i += 7)
        EXPECT_NEAR(both.inq_data_ptr()[i], single.inq_data_ptr()[i] + mirrored.inq_data_ptr()[i], 1e-4);
    EXPECT_EQ(h.inq_image().inq(0, 0, 0), picture.inq(0, 0, 0));  // the picture is put back

    // Without the part maps the mirrored pass is skipped.
    h.compute_heatmaps(picture, true, false, false, false, false);
    // The flipped pass is still on here, so an unchanged value shows that nothing was added to the
    // old sum.
    EXPECT_EQ(h.inq_part_maps().inq_data_ptr()[5], both.inq_data_ptr()[5]);
}

TEST_F(HeatMapComputerTest, AFailedRunChangesNoSlot)
{
    HeatMapComputer h(std::make_unique<FailingNetwork>());
    EXPECT_THROW(h.compute_heatmaps(random_picture(4, 4, 2), true, true, true, true, true), std::runtime_error);
    EXPECT_EQ(h.inq_part_maps().inq_no_elements(), 0u);

    HeatMapComputer real(graph_path());
    real.compute_heatmaps(random_picture(4, 4, 3), true, true, true, true, true);
    const VArray before = real.inq_curve_maps();
    // A grey picture has one channel where the network takes three.
    EXPECT_THROW(real.compute_heatmaps(VImage(4, 4, 1), true, true, true, true, true), std::runtime_error);
    // The count is asserted first because the next line reads element 3.
    ASSERT_EQ(real.inq_curve_maps().inq_no_elements(), before.inq_no_elements());
    EXPECT_EQ(real.inq_curve_maps().inq_data_ptr()[3], before.inq_data_ptr()[3]);

    EXPECT_THROW(HeatMapComputer(VString(dir.file("absent"))), std::runtime_error);
}

TEST(HeatMapComputerMaps, MirroringSwapsSidesAndUndoesItself)
{
    for (unsigned layers : {41u, 25u}) {
        VArray maps(3, 4, layers);
        // Every element has its own value, exact in a double, so an equality below identifies the
        // very cell a value came from.
        for (unsigned i = 0; i < maps.inq_no_elements(); ++i)
            maps.inq_data_ptr()[i] = i * 0.5;
        const VArray once = HeatMapComputer::permute_and_flip_skeleton_heatmaps(maps);
        const VArray twice = HeatMapComputer::permute_and_flip_skeleton_heatmaps(once);
        for (unsigned i = 0; i < maps.inq_no_elements(); ++i)
            ASSERT_EQ(twice.inq_data_ptr()[i], maps.inq_data_ptr()[i]) << layers;
        // Left shoulder (3) of the mirror is the right shoulder (6), mirrored.
        EXPECT_EQ(*once.inq_data_ptr(1, 0, 3), *maps.inq_data_ptr(1, 3, 6));
        EXPECT_EQ(*once.inq_data_ptr(2, 1, 0), *maps.inq_data_ptr(2, 2, 0));   // forehead stays
        EXPECT_EQ(*once.inq_data_ptr(0, 0, 16), *maps.inq_data_ptr(0, 3, 16)); // belly button stays
        // With four columns, column 0 takes from column 3, and layer 24 takes from layer 22.
        EXPECT_EQ(*once.inq_data_ptr(0, 0, 24), *maps.inq_data_ptr(0, 3, 22));
    }
    VArray quarter(1, 2, 41);
    for (unsigned i = 0; i < quarter.inq_no_elements(); ++i)
        quarter.inq_data_ptr()[i] = i;
    // Layers 40 and 36 are a pair that only the 41-layer layout has; with two columns, column 0
    // takes from column 1.
    EXPECT_EQ(*HeatMapComputer::permute_and_flip_skeleton_heatmaps(quarter).inq_data_ptr(0, 0, 40),
              *quarter.inq_data_ptr(0, 1, 36));

    VArray polygons(2, 2, 9);
    for (unsigned i = 0; i < polygons.inq_no_elements(); ++i)
        polygons.inq_data_ptr()[i] = i;
    // Polygon layers have their own pairing: here 0 takes from 1 and 8 from 7, while 4 is only
    // mirrored.
    const VArray p = BodySculpting::permute_and_flip_polygons(polygons);
    EXPECT_EQ(*p.inq_data_ptr(0, 0, 0), *polygons.inq_data_ptr(0, 1, 1));
    EXPECT_EQ(*p.inq_data_ptr(1, 1, 4), *polygons.inq_data_ptr(1, 0, 4));  // the spine stays
    EXPECT_EQ(*p.inq_data_ptr(0, 1, 8), *polygons.inq_data_ptr(0, 0, 7));
}
