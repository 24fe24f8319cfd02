// The keypoint networks behind the heat-map computer: which outputs it has,
// where they land in the computer's slots, the refused outputs and inputs,
// the graphs a run needs, and the maps against the person estimator's
// joints rendered directly from the same 8-bit picture (the means the
// computer subtracts come back exactly).
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include "tests/BodySculpting/Estimation/PosePicturesSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

// messi5.jpg cut to 544 x 336 (whole cells), three layers.
bool messi(VImage* picture)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    if (path.empty() || !QFile::exists(QString::fromStdString(path)))
        return false;
    const VImage full{VString(path)};
    if (full.inq_no_layers() != 3)
        return false;
    *picture = VImage(336, 544, 3);
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < 336; ++r)
            for (unsigned c = 0; c < 544; ++c)
                *picture->inq_data_ptr(r, c, l) = *full.inq_data_ptr(r, c, l);
    return true;
}

}  // namespace

TEST(KeypointHeatmapComputer, MissingNetworksAreRefusedBeforeLoading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VString data(dir.path().toStdString());
    EXPECT_FALSE(KeypointHeatmapComputer::inq_installed(data));
    try {
        KeypointHeatmapComputer computer(data);
        FAIL() << "built without networks";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to load compute graph at"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(dir.path().toStdString()), std::string::npos) << e.what();
    }
}

TEST(KeypointHeatmapComputer, HasOnlyThePartAndMaskMaps)
{
    REQUIRE_POSE_NETWORKS();
    KeypointHeatmapComputer network{VString(kytest::data_dir())};
    EXPECT_TRUE(network.inq_has_output(HeatMapComputer::k_parts_output));
    EXPECT_TRUE(network.inq_has_output(HeatMapComputer::k_mask_output));
    for (const char* name : {HeatMapComputer::k_curves_output, HeatMapComputer::k_polygons_output,
                             HeatMapComputer::k_priority_output, "pose/part_pred/block4", ""})
        EXPECT_FALSE(network.inq_has_output(name)) << name;
}

TEST(KeypointHeatmapComputer, ThroughTheHeatMapComputer)
{
    REQUIRE_POSE_NETWORKS();
    VImage picture;
    KYTEST_REQUIRE(messi(&picture), "messi5.jpg (opencv-doc) is not installed");
    auto owned = std::make_unique<KeypointHeatmapComputer>(VString(kytest::data_dir()));
    KeypointHeatmapComputer* network = owned.get();
    HeatMapComputer computer(std::move(owned));
    EXPECT_TRUE(computer.inq_has_output(HeatMapComputer::k_mask_output));
    EXPECT_FALSE(computer.inq_has_output(HeatMapComputer::k_curves_output));

    // The mask alone: output 0, and no EfficientPose run for it.
    computer.compute_heatmaps(picture, false, false, false, true, false);
    EXPECT_EQ(computer.inq_mask_map().inq_no_rows(), 336u);
    EXPECT_EQ(computer.inq_mask_map().inq_no_cols(), 544u);
    EXPECT_TRUE(network->inq_estimator().inq_multipose().inq_warmed_up());
    EXPECT_TRUE(network->inq_estimator().inq_blazepose().inq_warmed_up());
    EXPECT_FALSE(network->inq_estimator().inq_efficientpose().inq_warmed_up());
    const VArray mask_alone = computer.inq_mask_map();

    // Parts and mask: the mask is output 1.
    computer.compute_heatmaps(picture, false, false, false, true, true);
    EXPECT_EQ(network->inq_output(1).inq_no_cols(), 544u);
    EXPECT_EQ(network->inq_output(0).inq_no_layers(), 41u);
    EXPECT_TRUE(network->inq_estimator().inq_efficientpose().inq_warmed_up());
    const VArray parts = computer.inq_part_maps(), mask = computer.inq_mask_map();
    ASSERT_EQ(parts.inq_no_cols(), 68u);
    ASSERT_EQ(parts.inq_no_rows(), 42u);
    ASSERT_EQ(mask.inq_no_elements(), mask_alone.inq_no_elements());
    double mask_difference = 0;
    for (unsigned i = 0; i < mask.inq_no_elements(); ++i)
        mask_difference = std::max(mask_difference, std::fabs(mask.inq_data_ptr()[i] - mask_alone.inq_data_ptr()[i]));
    EXPECT_LT(mask_difference, 1e-9);
    EXPECT_GT(mask.inq_max_val(), 4.0);
    EXPECT_LT(mask.inq_min_val(), -4.0);
    ASSERT_EQ(network->inq_people().size(), 1u);

    // The same maps as the estimator's people drawn from the picture itself:
    // the heat-map computer's mean subtraction is undone to the same bytes.
    std::vector<PersonPose> people;
    HLXVisionLib::VArrayF probability;
    ASSERT_TRUE(network->inq_estimator().estimate(picture, true, &probability, &people));
    const VArray direct = PoseHeatmapRenderer::s_render_parts(people, 544, 336);
    ASSERT_EQ(direct.inq_no_elements(), parts.inq_no_elements());
    double worst = 0;
    for (unsigned i = 0; i < parts.inq_no_elements(); ++i)
        worst = std::max(worst, std::fabs(direct.inq_data_ptr()[i] - parts.inq_data_ptr()[i]));
    EXPECT_LT(worst, 1e-9);

    // Curves fail naming the output and change no slot.
    try {
        computer.compute_heatmaps(picture, true, false, false, true, true);
        FAIL() << "curve maps were computed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(HeatMapComputer::k_curves_output), std::string::npos) << e.what();
    }
    for (bool polygons : {true, false})
        EXPECT_THROW(computer.compute_heatmaps(picture, false, polygons, !polygons, false, true), std::runtime_error);
    EXPECT_EQ(computer.inq_part_maps().inq_no_elements(), parts.inq_no_elements());
    EXPECT_DOUBLE_EQ(computer.inq_part_maps().inq_max_val(), parts.inq_max_val());
    EXPECT_EQ(network->inq_output(1).inq_no_elements(), mask.inq_no_elements());
}

TEST(KeypointHeatmapComputer, RefusesPicturesItCannotTake)
{
    REQUIRE_POSE_NETWORKS();
    KeypointHeatmapComputer network{VString(kytest::data_dir())};
    const std::vector<std::string> parts = {HeatMapComputer::k_parts_output};
    EXPECT_THROW(network.preprocess_image_and_run(VArrayF(), parts), std::runtime_error);
    EXPECT_THROW(network.preprocess_image_and_run(VArrayF(64, 64, 1), parts), std::runtime_error);
    EXPECT_THROW(network.preprocess_image_and_run(VArrayF(64, 64, 4), parts), std::runtime_error);
    EXPECT_EQ(network.inq_output(0).inq_no_elements(), 0u);
    // A plain grey picture: maps of its size, no people, nothing above the floor.
    network.preprocess_image_and_run(VArrayF(64, 48, 3), parts);
    const VArray maps = network.inq_output(0);
    EXPECT_EQ(maps.inq_no_rows(), 8u);
    EXPECT_EQ(maps.inq_no_cols(), 6u);
    EXPECT_EQ(network.inq_people().size(), 0u);
    EXPECT_DOUBLE_EQ(maps.inq_max_val(), -4.0);
    // The estimator itself refuses an empty picture and one beyond its
    // largest side, finding no one.
    std::vector<PersonPose> people(2);
    EXPECT_FALSE(network.inq_estimator().estimate(VImage(), true, nullptr, &people));
    EXPECT_TRUE(people.empty());
    people.resize(2);
    EXPECT_FALSE(network.inq_estimator().estimate(VImage(2, PersonPoseEstimator::max_side + 1, 3), true, nullptr,
                                                  &people));
    EXPECT_TRUE(people.empty());
    // No outputs asked: no run, nothing kept.
    network.preprocess_image_and_run(VArrayF(64, 48, 3), {});
    EXPECT_EQ(network.inq_output(0).inq_no_elements(), 0u);
}

// People handed in are drawn in place of a network run, once: a grey picture
// gets the given joint's peak at its cell (pixel (100, 60) is cell
// (12, 7) less half a cell), the run after finds no one again; a mask asked
// for with them still comes from the networks; cleared people are not drawn.
TEST(KeypointHeatmapComputer, DrawsGivenPeopleOnce)
{
    REQUIRE_POSE_NETWORKS();
    KeypointHeatmapComputer network{VString(kytest::data_dir())};
    PersonPose given;
    given.joints[PersonPose::left_elbow] = VPoint2D(100, 60);
    given.confidence[PersonPose::left_elbow] = 1.0;
    const std::vector<std::string> parts = {HeatMapComputer::k_parts_output};
    network.set_given_people({given});
    EXPECT_TRUE(network.inq_has_given_people());
    network.preprocess_image_and_run(VArrayF(128, 160, 3), parts);
    EXPECT_FALSE(network.inq_has_given_people());
    ASSERT_EQ(network.inq_people().size(), 1u);
    const VArray drawn = network.inq_output(0);
    ASSERT_EQ(drawn.inq_no_cols(), 20u);
    EXPECT_DOUBLE_EQ(drawn.inq_layer(PersonPose::left_elbow).inq_max_val(), PoseHeatmapRenderer::s_peak_height(1.0));
    const HLXVisionLib::VPoint2DVec peak = drawn.inq_layer(PersonPose::left_elbow).inq_maxima(-2.0);
    ASSERT_EQ(peak.inq_no_points(), 1u);
    EXPECT_NEAR(peak[0].x, 100 / 8.0 - 0.5, 0.05);
    EXPECT_NEAR(peak[0].y, 60 / 8.0 - 0.5, 0.05);
    network.preprocess_image_and_run(VArrayF(128, 160, 3), parts);
    EXPECT_EQ(network.inq_people().size(), 0u);
    EXPECT_DOUBLE_EQ(network.inq_output(0).inq_max_val(), PoseHeatmapRenderer::floor_score);

    network.set_given_people({given});
    network.preprocess_image_and_run(VArrayF(128, 160, 3),
                                     {HeatMapComputer::k_parts_output, HeatMapComputer::k_mask_output});
    EXPECT_DOUBLE_EQ(network.inq_output(0).inq_max_val(), PoseHeatmapRenderer::s_peak_height(1.0));
    EXPECT_EQ(network.inq_output(1).inq_no_rows(), 128u);
    EXPECT_LE(network.inq_output(1).inq_max_val(), 0.0);

    network.set_given_people({given});
    network.clear_given_people();
    network.preprocess_image_and_run(VArrayF(128, 160, 3), parts);
    EXPECT_DOUBLE_EQ(network.inq_output(0).inq_max_val(), PoseHeatmapRenderer::floor_score);
}
