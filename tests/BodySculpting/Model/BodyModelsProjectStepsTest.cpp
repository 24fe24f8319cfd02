// The steps of the body models that work on the project's photograph:
// occlusions, hands and feet, and skin maps from the colour model or the
// skin network.
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Estimation/SkinMapEstimator.h"
#include "BodySculpting/Estimation/SkinMapEstimatorTF.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Model/HandsFeetEstimator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Estimation/SkinNetworkFixture.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonPositionerTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::BodyModels;
using BodySculpting::SkeletonEdge;
using BodySculpting::SkinMapEstimatorTF;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

// The skin network's scratch folder, and its picture for every project here.
class ProjectSkinNetworkTest : public graphtest::SkinNetworkTest
{
public:
    static VImage red_picture(unsigned int rows, unsigned int cols) { return picture(rows, cols); }
};

// A project on a picture of that size (red rising to the right) with the
// data files of the current data folder.
std::unique_ptr<BodyModelProject> project_on(unsigned int width, unsigned int height)
{
    visiontest::Messages quiet;
    return std::make_unique<BodyModelProject>(ProjectSkinNetworkTest::red_picture(height, width));
}

void set_persons(BodyModelProject* project, const std::vector<double>& offsets)
{
    BodyModels persons;
    for (double dx : offsets)
        persons.push_back(bodytest::standing_model_at(dx).release());
    project->set_body_models(persons);
}

// The slots of a record, one contour each, as one list.
VContourVec slots_of(const BodySculpting::HandsFeet& record)
{
    VContourVec out;
    for (unsigned int i = 0; i < BodySculpting::HandsFeet::no_limbs; ++i)
        for (const HLXVisionLib::VContour& c : record.inq_limb(i))
            out.push_back(c);
    return out;
}

double largest_difference(const VContourVec& a, const VContourVec& b)
{
    if (a.size() != b.size())
        return 1e30;
    double worst = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].inq_no_points() != b[k].inq_no_points())
            return 1e30;
        for (unsigned int i = 0; i < a[k].inq_no_points(); ++i)
            worst = std::max(worst, a[k].inq_point(i).inq_dist(b[k].inq_point(i)));
    }
    return worst;
}

// The probability map of a person's skin map as a picture.
VImage probability_of(BodyModel* person)
{
    const ZGeneralPixelMap* map = person->inq_skin_map()->inq_p_skin_probability_map();
    return map == nullptr ? VImage() : VImage(*map);
}

}  // namespace

TEST(BodyModelsProjectSteps, WithoutAPhotographNothingIsDone)
{
    BodyModels alone;
    bodytest::fill_persons(&alone, 1);
    BodyModelProject empty{VImage()};
    BodyModels in_empty(&empty);
    bodytest::fill_persons(&in_empty, 1);
    std::unique_ptr<SkinMapEstimatorTF> none;
    for (BodyModels* models : {&alone, &in_empty}) {
        visiontest::Messages m;
        EXPECT_FALSE(models->inq_occlusions_exist());
        EXPECT_FALSE(models->calculate_hand_and_feet_contours());
        EXPECT_FALSE(models->calculate_skin_map_gauss());
        EXPECT_FALSE(models->calculate_skin_map(none, true));
        EXPECT_EQ(m.count(), 4u);
        EXPECT_FALSE(models->inq_body_model(0)->inq_hands_feet()->inq_initialised());
        EXPECT_FALSE(models->inq_body_model(0)->inq_skin_map()->inq_initialised_flag());
    }
}

TEST(BodyModelsProjectSteps, OcclusionsNeedAValidBoneInThePhotograph)
{
    bodytest::ScratchDataFolder data;
    auto project = project_on(1000, 800);
    BodyModels* models = nullptr;
    struct Case {
        const char* name;
        std::vector<double> offsets;
        bool invalidate_first;  // every bone of the first person but the spine
        bool expected;
    };
    const Case cases[] = {
        {"two persons crossing", {0, 30}, false, true},
        {"one of them with only its spine", {0, 30}, true, true},
        {"a lone spine", {0}, true, false},
        {"a lone spine and a person outside the picture", {0, 3000}, true, false},
    };
    for (const Case& c : cases) {
        set_persons(project.get(), c.offsets);
        models = project->inq_body_models();
        if (c.invalidate_first)
            for (SkeletonEdge* b : models->inq_body_model(0)->inq_skeleton()->inq_edges())
                b->valid = b->inq_name() == VString("spine");
        EXPECT_EQ(models->inq_occlusions_exist(), c.expected) << c.name;
    }
}

TEST(BodyModelsProjectSteps, HandsAndFeetInThePhotographsCoordinates)
{
    bodytest::ScratchDataFolder data;
    // 2400 x 1800: the image for vision is level 2, a quarter of the size.
    auto project = project_on(2400, 1800);
    ASSERT_EQ(project->inq_image_data()->inq_scale_factor_vision_to_original(), 4);
    set_persons(project.get(), {0, 600, 1200});
    BodyModels* models = project->inq_body_models();
    models->inq_body_model(1)->delete_curve_sets();
    HLXVisionLib::VContourVec marked;
    for (int i = 0; i < 4; ++i)
        marked.push_back(HLXVisionLib::VContour(HLXVisionLib::VPoint2D(1 + i, 1), HLXVisionLib::VPoint2D(5 + i, 1),
                                                HLXVisionLib::VPoint2D(1 + i, 5), true));
    *models->inq_body_model(2)->inq_hands_feet() = BodySculpting::HandsFeet(marked);

    ASSERT_TRUE(models->calculate_hand_and_feet_contours());
    // Worked out on the quarter-size copy and scaled back, the outlines are
    // those of the person itself.
    BodyModel* first = models->inq_body_model(0);
    ASSERT_TRUE(first->inq_hands_feet()->inq_initialised());
    // Each band reaches 15 vision pixels, 60 photograph pixels, beyond the
    // wrist or ankle: the band of the full-size person with its far side
    // four times as far out.
    const VContourVec full = BodySculpting::HandsFeetEstimator::estimate_hands_and_feet(first->inq_curve_sets());
    ASSERT_EQ(full.size(), 4u);
    VContourVec expected;
    for (const HLXVisionLib::VContour& band : full) {
        ASSERT_EQ(band.inq_no_points(), 4u);
        const HLXVisionLib::VPoint2D a = band.inq_point(0), b = band.inq_point(1), c = band.inq_point(2),
                                     d = band.inq_point(3);
        expected.push_back(HLXVisionLib::VContour(a, a + (b - a) * 4.0, d + (c - d) * 4.0, d, true));
    }
    EXPECT_LT(largest_difference(slots_of(*first->inq_hands_feet()), expected), 1e-6);
    // Without curve sets: nothing; already there: kept.
    EXPECT_FALSE(models->inq_body_model(1)->inq_hands_feet()->inq_initialised());
    EXPECT_EQ(largest_difference(slots_of(*models->inq_body_model(2)->inq_hands_feet()), marked), 0.0);
}

TEST(BodyModelsProjectSteps, SkinMapsFromTheColourModel)
{
    bodytest::ScratchDataFolder data;
    auto project = project_on(1000, 800);
    ASSERT_EQ(project->inq_skin_map_estimator(), nullptr);
    set_persons(project.get(), {0, 400});
    BodyModels* models = project->inq_body_models();
    models->inq_body_model(1)->delete_curve_sets();

    ASSERT_TRUE(project->initialise_skin_maps(false));
    BodyModel* first = models->inq_body_model(0);
    ASSERT_TRUE(first->inq_skin_map()->inq_initialised_flag());
    EXPECT_FALSE(models->inq_body_model(1)->inq_skin_map()->inq_initialised_flag());
    // At vision level 0 the map is the colour model's answer itself.
    const VImage expected = BodySculpting::SkinMapEstimator::compute_skin_map_gaussian(
        project->inq_image_data()->inq_image_for_vision(), first, true, nullptr);
    const VImage map = probability_of(first);
    ASSERT_EQ(map.inq_no_rows(), 800u);
    ASSERT_EQ(map.inq_no_cols(), 1000u);
    ASSERT_EQ(map.inq_no_elements(), expected.inq_no_elements());
    ASSERT_GT(expected.inq_max_val(), 0);
    // The person is rescaled by 1 first: the cut around its polygons may
    // move by a pixel here and there, and with it, a little, the colour
    // model refitted on the probability inside them.
    unsigned int differ = 0;
    for (unsigned int i = 0; i < map.inq_no_elements(); ++i)
        differ += std::abs(static_cast<int>(map.inq(i)) - static_cast<int>(expected.inq(i))) > 2;
    EXPECT_LT(differ, map.inq_no_elements() / 1000);
    // A map that is there is not computed again.
    const VImage blank(800, 1000, 1);
    ASSERT_TRUE(first->inq_skin_map()->set_skin_probability(blank));
    ASSERT_TRUE(models->calculate_skin_map_gauss());
    EXPECT_EQ(probability_of(first).inq_max_val(), 0.0);
}

TEST_F(ProjectSkinNetworkTest, ProjectSkinMapsFromTheNetwork)
{
    // The data folder holds the network: its answer is the picture's red.
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(dir.path()), true));
    auto project = project_on(1000, 800);
    ZDataPath::set_app_folder_path(saved);
    ASSERT_NE(project->inq_skin_map_estimator(), nullptr);
    set_persons(project.get(), {0, 400});
    ASSERT_TRUE(project->initialise_skin_maps(true));
    const VImage vision = project->inq_image_data()->inq_image_for_vision();
    for (unsigned int p = 0; p < 2; ++p) {
        const VImage map = probability_of(project->inq_body_model(p));
        ASSERT_EQ(map.inq_no_rows(), 800u) << p;
        ASSERT_EQ(map.inq_no_cols(), 1000u) << p;
        // Over the whole picture, whatever the person.
        for (unsigned int r = 0; r < 800; r += 97)
            for (unsigned int c = 0; c < 1000; c += 89)
                EXPECT_NEAR(map.inq(r, c), vision.inq(r, c, 0), 2) << p << " " << r << " " << c;
    }

    // Guided by the person: skin only in its region.
    set_persons(project.get(), {0});
    ASSERT_TRUE(project->initialise_skin_maps(false));
    const VImage guided = probability_of(project->inq_body_model(0));
    ASSERT_EQ(guided.inq_no_cols(), 1000u);
    EXPECT_EQ(guided.inq(400, 990), 0);
    EXPECT_NEAR(guided.inq(400, 200), vision.inq(400, 200, 0), 2);
}
