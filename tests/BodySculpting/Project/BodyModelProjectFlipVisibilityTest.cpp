// The project's curve visibility (the original persons under the global
// order in the photograph, the warped curves taking the partitions of the
// original ones) and its mirror (bone order, both lists with the picture's
// width, then the picture).
#include "BodySculpting/Project/BodyModelProject.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/BodyModelsCurveVisibilitySetter.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// A picture whose every pixel differs from its mirror image.
VImage ramp(unsigned int width, unsigned int height)
{
    VImage image(height, width, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < height; ++r)
            for (unsigned int c = 0; c < width; ++c)
                image.inq_data_ptr()[(l * height + r) * width + c] = static_cast<unsigned char>((3 * c + r + 50 * l) % 251);
    return image;
}

// A project on a 520 x 600 picture with three overlapping persons (one of
// them reaching out of the picture) and its warped copies.
std::unique_ptr<BodyModelProject> three_persons(bool with_warped = true)
{
    auto p = std::make_unique<BodyModelProject>(VImage());
    p->inq_image_data()->set_original_image(ramp(520, 600));
    for (double dx : {0.0, 110.0, 240.0}) {
        auto m = standing_model_at(dx);
        p->add_new_body(m.get());
    }
    // Adding keeps an order there is: the whole order anew.
    p->inq_bone_priorities()->initialise_spines_to_back(true);
    if (with_warped)
        p->initialise_warped_body_models(true);
    return p;
}

std::vector<std::list<double>> partitions(const BodyModels* models)
{
    std::vector<std::list<double>> out;
    for (const BodyCurve* c : models->inq_curves())
        out.push_back(c->visibility.inq_change_points());
    return out;
}

}  // namespace

TEST(BodyModelProjectFlipVisibility, VisibilityOfTheOriginalsUnderTheGlobalOrderReachesTheWarpedCurves)
{
    auto p = three_persons();
    ASSERT_TRUE(p->inq_bone_priorities()->inq_is_initialised());
    // An order of our own: persons in front of each other in turn.
    VPriority order = p->inq_bone_priorities()->inq();
    for (int b = 0; b < 15; ++b)
        order.send_to_front(15 + b);
    p->inq_bone_priorities()->set(order, true);

    // The same persons, order and picture through the setter itself.
    BodyModels expected(*p->inq_body_models());
    BodyModelsCurveVisibilitySetter::update_curve_visibility(&expected, p->inq_bone_priorities()->inq(),
                                                             VRect(VPoint2D(260, 300), 520, 600, 0), 0.3, 0.0);
    // Each person's visibility was set as it was added, under its own bones
    // only: the warped copies do not hold the global order's yet.
    EXPECT_NE(partitions(p->inq_warped_body_models()), partitions(&expected));

    p->update_curve_visibility(0.3, 0.0);
    const auto original = partitions(p->inq_body_models());
    EXPECT_EQ(original, partitions(&expected));
    EXPECT_EQ(partitions(p->inq_warped_body_models()), original);
    // Something is hidden: the persons overlap and the last leaves the
    // picture.
    int narrowed = 0;
    for (const auto& cp : original)
        narrowed += cp.empty() ? 0 : 1;
    EXPECT_GT(narrowed, 20);
}

TEST(BodyModelProjectFlipVisibility, VisibilityWaitsForTheOrderAndCopesWithPersonsFromFaces)
{
    // Persons set without the order: nothing happens.
    auto p = std::make_unique<BodyModelProject>(VImage());
    p->inq_image_data()->set_original_image(ramp(300, 300));
    BodyModels models;
    fill_persons(&models, 2);
    p->set_body_models(models);
    ASSERT_FALSE(p->inq_bone_priorities()->inq_is_initialised());
    for (BodyCurve* c : p->inq_body_models()->inq_curves())
        c->visibility = VPartition(false);
    p->update_curve_visibility(0.3, 0.0);
    for (const BodyCurve* c : p->inq_body_models()->inq_curves())
        EXPECT_FALSE(c->visibility.inq(1.0));

    // A person just added from a face (no curve sets) among the others, no
    // warped list yet.
    auto q = three_persons(false);
    const BodyModel bare(*standing_model_at(60.0)->inq_skeleton(), nullptr);
    q->add_new_body(&bare);
    ASSERT_EQ(q->inq_body_model(3)->inq_no_curve_sets(), 0u);
    q->inq_bone_priorities()->initialise_spines_to_back(true);
    q->update_curve_visibility(0.3, 0.0);
    int narrowed = 0;
    for (const BodyCurve* c : q->inq_body_models()->inq_curves())
        narrowed += c->visibility.inq_change_points().empty() ? 0 : 1;
    EXPECT_GT(narrowed, 20);
}

TEST(BodyModelProjectFlipVisibility, MirrorTakesOrderPersonsAndPictureAndTwiceGivesThemBack)
{
    auto p = three_persons();
    VPriority order = p->inq_bone_priorities()->inq();
    order.send_to_front(15 + 4);  // the second person's left upper arm in front
    p->inq_bone_priorities()->set(order, false);
    const std::vector<int> items = p->inq_bone_priorities()->inq().inq_order();
    const VImage before = p->inq_image_data()->inq_original_image();
    std::vector<VPoint2D> joints, warped_joints;
    for (const SkeletonVertex* v : p->inq_body_models()->inq_skeleton_vertices())
        joints.push_back(v->position);
    for (const SkeletonVertex* v : p->inq_warped_body_models()->inq_skeleton_vertices())
        warped_joints.push_back(v->position);

    p->flip_x();
    // The order: every item renamed to its mirror bone in place.
    const std::vector<int> flipped = {0, 1, 3, 2, 5, 4, 7, 6, 8, 10, 9, 12, 11, 14, 13};
    const std::vector<int> now = p->inq_bone_priorities()->inq().inq_order();
    ASSERT_EQ(now.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(now[i], items[i] / 15 * 15 + flipped[static_cast<size_t>(items[i] % 15)]) << i;
    // Each person's own order is the person's part of the mirrored order.
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(p->inq_body_model(i)->inq_bone_priorities().inq_order(),
                  p->inq_bone_priorities()->inq(static_cast<int>(i)).inq_order()) << i;
        EXPECT_EQ(p->inq_warped_body_model(i)->inq_bone_priorities().inq_order(),
                  p->inq_bone_priorities()->inq(static_cast<int>(i)).inq_order()) << i;
    }
    // Persons with the picture's width: the left shoulder of person 0 (250)
    // is its right shoulder at 520 - 250.
    EXPECT_EQ(p->inq_body_model(0)->inq_skeleton()->inq_vertex_position("right_shoulder").x, 270.0);
    EXPECT_EQ(p->inq_warped_body_model(2)->inq_skeleton()->inq_vertex_position("right_shoulder").x, 30.0);
    // The picture, column by column.
    const VImage mirrored = p->inq_image_data()->inq_original_image();
    ASSERT_EQ(mirrored.inq_width(), 520u);
    for (unsigned int r = 0; r < 600; r += 37)
        for (unsigned int c = 0; c < 520; c += 13)
            EXPECT_EQ(*mirrored.inq_data_ptr(r, c), *before.inq_data_ptr(r, 519 - c)) << r << " " << c;

    p->flip_x();
    EXPECT_EQ(p->inq_bone_priorities()->inq().inq_order(), items);
    size_t k = 0;
    for (const SkeletonVertex* v : p->inq_body_models()->inq_skeleton_vertices()) {
        EXPECT_NEAR(v->position.x, joints[k].x, 1e-9);
        EXPECT_EQ(v->position.y, joints[k].y);
        ++k;
    }
    k = 0;
    for (const SkeletonVertex* v : p->inq_warped_body_models()->inq_skeleton_vertices())
        EXPECT_NEAR(v->position.x, warped_joints[k++].x, 1e-9);
    const VImage back = p->inq_image_data()->inq_original_image();
    for (unsigned int r = 0; r < 600; r += 37)
        for (unsigned int c = 0; c < 520; c += 13)
            EXPECT_EQ(*back.inq_data_ptr(r, c), *before.inq_data_ptr(r, c)) << r << " " << c;
}

TEST(BodyModelProjectFlipVisibility, MirrorWithoutAPictureWarnsAndChangesNothing)
{
    auto p = std::make_unique<BodyModelProject>(VImage());
    auto m = standing_model_at(0.0);
    p->add_new_body(m.get());
    const std::vector<int> items = p->inq_bone_priorities()->inq().inq_order();
    visiontest::Messages msg;
    p->flip_x();
    EXPECT_EQ(msg.count(), 1u);
    EXPECT_EQ(p->inq_bone_priorities()->inq().inq_order(), items);
    EXPECT_EQ(p->inq_body_model(0)->inq_skeleton()->inq_vertex_position("left_shoulder").x, 250.0);
}
