// The next-joint search of the skeleton positioner: the joint it places, the
// cases that only apply the prediction, the directions and candidates it
// scores, the choice among them (blend, ties), its preconditions, and
// repeatable searches of the mixture positioner when the generator is
// seeded, on one thread or several.
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/BodySculpting/Skeleton/SkeletonNextJointTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonPositionerTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using bodytest::ScriptedImageCost;
using bodytest::ScriptedPositioner;
using visiontest::Messages;

namespace {

enum : unsigned int {
    forehead, chin, chest, left_shoulder, left_elbow, left_wrist, right_shoulder, right_elbow, right_wrist, pelvis,
    left_hip, left_knee, left_ankle, right_hip, right_knee, right_ankle
};

constexpr unsigned int W = 400, H = 700;

double dist(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The standing person (test support) with the listed joints pinned and the
// others not; the right wrist stands at (110, 380).
Skeleton partly_placed(const std::vector<unsigned int>& pinned)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    p[right_wrist] = VPoint2D(110, 380);
    Skeleton s = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
    s.set_vertex_pinned_flag_all(false);
    for (unsigned int j : pinned)
        s.set_vertex_pinned_flag(static_cast<int>(j), true);
    return s;
}

// What the prior predicts: the standing person with the wrist at (140, 360).
Skeleton prediction()
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    p[right_wrist] = VPoint2D(140, 360);
    return SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
}

const VPoint2D p_old(110, 380), p_pred(140, 360);
const VPoint2D elbow(135, 290), shoulder(150, 205);

// 60 pixels from the elbow straight down, and 60 pixels back towards the
// shoulder (the way to the grandparent).
VPoint2D down_mode()
{
    return VPoint2D(elbow.x, elbow.y + 60.0);
}

VPoint2D back_mode()
{
    const double l = dist(shoulder, elbow);
    return VPoint2D(elbow.x + 60.0 * (shoulder.x - elbow.x) / l, elbow.y + 60.0 * (shoulder.y - elbow.y) / l);
}

class NextJointSearch : public ::testing::Test
{
protected:
    NextJointSearch() : image(H, W, 3), positioner(W, H, prediction())
    {
        // A noisy picture, so that the colour model has something to fit.
        std::mt19937 rng(9);
        std::uniform_int_distribution<int> grey(0, 255);
        for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
            image.set(i, static_cast<unsigned char>(grey(rng)));
        cost = std::make_shared<ScriptedImageCost>(image);
        positioner.set_image_cost(cost);
        // Twice as many samples straight down as back along the bone.
        positioner.samples = {down_mode(), back_mode(), down_mode()};
        VSRand(3);
        // A few threads are enough to run the scoring loops in parallel; a
        // team of every processor spins at the end of each region of the
        // scoring loops and of the colour fit, which costs seconds on a busy
        // machine.
        omp_set_num_threads(4);
    }
    ~NextJointSearch() override { omp_set_num_threads(threads); }

    const int threads = omp_get_max_threads();

    VImage image;
    ScriptedPositioner positioner;
    std::shared_ptr<ScriptedImageCost> cost;
};

}  // namespace

TEST_F(NextJointSearch, PlacesTheNextJointOfTheAddOrderFromTheBestCandidate)
{
    Skeleton s = partly_placed({forehead, chin, right_shoulder, right_elbow});
    cost->confidence = [](const VPoint2D&) { return 0.9; };
    cost->colour = [](const VPoint2D& p) { return -dist(p, down_mode()); };
    Skeleton thorough = s;
    ASSERT_TRUE(positioner.update_next_skeleton_point(s, image, false));
    EXPECT_EQ(positioner.last_sample_count, 750u);

    // The cost is asked about the wrist (joint number 8 - 2) of the skeleton
    // as predicted.
    ASSERT_FALSE(cost->confidence_calls.empty());
    for (const ScriptedImageCost::Call& c : cost->confidence_calls) {
        EXPECT_EQ(c.joint, static_cast<int>(right_wrist) - 2);
        EXPECT_NEAR(dist(c.joint_position, p_pred), 0.0, 1e-9);
    }
    // The best candidate is the mode straight down; not thorough, the wrist
    // goes 70 % of the way there from where it stood.
    const VPoint2D best = down_mode();
    const VPoint2D w = s.inq_vertex_position(static_cast<int>(right_wrist));
    EXPECT_NEAR(w.x, 0.7 * best.x + 0.3 * p_old.x, 1e-6);
    EXPECT_NEAR(w.y, 0.7 * best.y + 0.3 * p_old.y, 1e-6);
    // The other joints follow the prediction; the pinned ones stay.
    EXPECT_NEAR(dist(s.inq_vertex_position(static_cast<int>(right_elbow)), elbow), 0.0, 1e-9);
    EXPECT_FALSE(s.inq_vertex(right_wrist)->pinned_flag);

    cost->confidence_calls.clear();
    ASSERT_TRUE(positioner.update_next_skeleton_point(thorough, image, true));
    EXPECT_EQ(positioner.last_sample_count, 4500u);
    EXPECT_NEAR(dist(thorough.inq_vertex_position(static_cast<int>(right_wrist)), best), 0.0, 1e-6);
}

TEST_F(NextJointSearch, DirectionsBackAlongTheParentBoneAreNeverScored)
{
    Skeleton s = partly_placed({forehead, chin, right_shoulder, right_elbow});
    cost->confidence = [](const VPoint2D&) { return 0.9; };
    ASSERT_TRUE(positioner.update_next_skeleton_point(s, image, true));
    const double l = dist(shoulder, elbow);
    const VPoint2D u((shoulder.x - elbow.x) / l, (shoulder.y - elbow.y) / l);
    bool down_asked = false;
    for (const ScriptedImageCost::Call& c : cost->confidence_calls) {
        const double r = dist(c.point, elbow);
        const double cosine = ((c.point.x - elbow.x) * u.x + (c.point.y - elbow.y) * u.y) / r;
        EXPECT_LT(cosine, 0.9848077786116991) << c.point.x << ", " << c.point.y;
        down_asked = down_asked || dist(c.point, down_mode()) < 1e-6;
    }
    EXPECT_TRUE(down_asked);
    // Every candidate more than 20 pixels from the elbow: the two modes less
    // the excluded one, the old and the predicted position and the hundred
    // random points around the old one.
    EXPECT_EQ(cost->confidence_calls.size(), 1u + 2u + 100u);
    EXPECT_EQ(cost->scored.size(), cost->confidence_calls.size());
}

TEST_F(NextJointSearch, WithoutAConfidentCandidateTheJointKeepsThePrediction)
{
    Skeleton s = partly_placed({forehead, chin, right_shoulder, right_elbow});
    cost->confidence = [](const VPoint2D&) { return 0.35; };
    ASSERT_TRUE(positioner.update_next_skeleton_point(s, image, true));
    EXPECT_FALSE(cost->confidence_calls.empty());
    EXPECT_TRUE(cost->scored.empty());
    EXPECT_NEAR(dist(s.inq_vertex_position(static_cast<int>(right_wrist)), p_pred), 0.0, 1e-9);
}

TEST_F(NextJointSearch, EqualScoresGoToTheLowestSlot)
{
    // Mode combinations come before the point candidates: everything scores
    // the same and the mode straight down wins.
    {
        Skeleton s = partly_placed({forehead, chin, right_shoulder, right_elbow});
        cost->confidence = [](const VPoint2D&) { return 0.9; };
        ASSERT_TRUE(positioner.update_next_skeleton_point(s, image, true));
        EXPECT_NEAR(dist(s.inq_vertex_position(static_cast<int>(right_wrist)), down_mode()), 0.0, 1e-6);
    }
    // Among the point candidates the later one wins: only the old and the
    // predicted position pass, with equal scores, and the prediction (the
    // second candidate, in the slot before the first one's) is taken.
    positioner.samples.clear();
    cost->confidence = [](const VPoint2D& p) { return dist(p, p_old) < 1e-9 || dist(p, p_pred) < 1e-9 ? 0.9 : 0.1; };
    for (const double old_bonus : {0.0, 1e-3}) {
        SCOPED_TRACE(old_bonus);
        cost->colour = [old_bonus](const VPoint2D& p) { return dist(p, p_old) < 1e-9 ? old_bonus : 0.0; };
        cost->scored.clear();
        Skeleton s = partly_placed({forehead, chin, right_shoulder, right_elbow});
        ASSERT_TRUE(positioner.update_next_skeleton_point(s, image, true));
        ASSERT_EQ(cost->scored.size(), 2u);
        const VPoint2D expected = old_bonus > 0.0 ? p_old : p_pred;
        EXPECT_NEAR(dist(s.inq_vertex_position(static_cast<int>(right_wrist)), expected), 0.0, 1e-9);
    }
}

TEST_F(NextJointSearch, PriorScoresTheCandidates)
{
    // The prior's density of the candidate decides when the image says the
    // same everywhere.
    Skeleton s = partly_placed({forehead, chin, right_shoulder, right_elbow});
    cost->confidence = [](const VPoint2D&) { return 0.9; };
    const VPoint2D liked(112, 383);
    positioner.prior = [liked](const VPoint2D& p) { return -dist(p, liked); };
    ASSERT_TRUE(positioner.update_next_skeleton_point(s, image, true));
    // The scored candidate nearest to the liked point wins.
    double nearest = 1e30;
    for (const VPoint2D& p : cost->scored)
        nearest = std::min(nearest, dist(p, liked));
    EXPECT_NEAR(dist(s.inq_vertex_position(static_cast<int>(right_wrist)), liked), nearest, 1e-6);
}

TEST_F(NextJointSearch, CasesThatOnlyApplyThePrediction)
{
    cost->confidence = [](const VPoint2D&) { return 0.9; };
    const Skeleton predicted = prediction();
    struct Case {
        const char* what;
        std::vector<unsigned int> pinned;
        VPoint2D elbow_at;
    };
    std::vector<unsigned int> all_but_trunk;
    for (unsigned int j = 0; j < 16; ++j)
        if (j != chest && j != pelvis)
            all_but_trunk.push_back(j);
    const Case cases[] = {
        // The next joint is the chest.
        {"chest next", all_but_trunk, elbow},
        // The wrist's parent, the elbow, lies left of the image.
        {"parent outside", {forehead, chin, right_shoulder, right_elbow}, VPoint2D(-5, 290)},
        // The joint the order names next (the elbow) is pinned already.
        {"next pinned", {forehead, chin, right_elbow}, elbow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Skeleton s = partly_placed(c.pinned);
        s.set_vertex_position(static_cast<int>(right_elbow), c.elbow_at);
        positioner.sample_calls = 0;
        cost->confidence_calls.clear();
        ASSERT_TRUE(positioner.update_next_skeleton_point(s, image, true));
        EXPECT_EQ(positioner.sample_calls, 0);
        EXPECT_TRUE(cost->confidence_calls.empty());
        for (unsigned int j = 0; j < 16; ++j) {
            const bool pinned = s.inq_vertex(j)->pinned_flag;
            const VPoint2D expected = pinned ? (j == right_elbow ? c.elbow_at : partly_placed({}).inq_vertex_position(
                                                                                    static_cast<int>(j)))
                                             : predicted.inq_vertex_position(static_cast<int>(j));
            EXPECT_NEAR(dist(s.inq_vertex_position(static_cast<int>(j)), expected), 0.0, 1e-9) << j;
        }
    }
}

TEST_F(NextJointSearch, RefusesWhatItCannotSearch)
{
    struct Case {
        const char* what;
        std::vector<unsigned int> pinned;
        bool with_cost;
        unsigned int mode;
        bool empty_image;
    };
    std::vector<unsigned int> everything;
    for (unsigned int j = 0; j < 16; ++j)
        everything.push_back(j);
    const Case cases[] = {
        {"no image cost", {forehead, chin}, false, 0, false},
        {"chin not placed", {forehead, right_shoulder}, true, 0, false},
        {"every joint pinned", everything, true, 0, false},
        {"no add order", {forehead, chin}, true, 3, false},
        {"no image", {forehead, chin}, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPositioner p(W, H, prediction());
        if (c.with_cost)
            p.set_image_cost(cost);
        p.set_add_order_mode(c.mode);
        Skeleton s = partly_placed(c.pinned);
        const Skeleton before = s;
        Messages m;
        EXPECT_FALSE(p.update_next_skeleton_point(s, c.empty_image ? VImage() : image, true));
        EXPECT_EQ(m.count(), 1u);
        for (unsigned int j = 0; j < 16; ++j)
            EXPECT_EQ(s.inq_vertex_position(static_cast<int>(j)), before.inq_vertex_position(static_cast<int>(j)));
    }
}

// The mixture positioner over generated people: the seeded search repeats
// itself, whatever the number of threads scoring the candidates.
TEST(NextJointSearchMoG, SeededSearchRepeatsOnAnyNumberOfThreads)
{
    std::unique_ptr<SkeletonPositionerMoG> positioner;
    {
        bodytest::ScratchDataFolder data;
        ASSERT_TRUE(data.write_training_file(600, 5));
        VSRand(1);
        positioner.reset(new SkeletonPositionerMoG("x_y", 2));
    }
    ASSERT_EQ(positioner->inq_model_no_dims(), 33u);
    SyntheticPoseGenerator g(77);
    const SyntheticPose pose = g.next();
    const VImage image(pose.height, pose.width, 3);
    auto cost = std::make_shared<ScriptedImageCost>(image);
    const VPoint2D truth = pose.points.inq(right_wrist);
    const double face = dist(pose.points.inq(forehead), pose.points.inq(chin));
    cost->confidence = [truth, face](const VPoint2D& p) {
        const double d = dist(p, truth) / face;
        return 0.3 + 0.6 * std::exp(-d * d);
    };
    positioner->set_image_cost(cost);

    const int threads = omp_get_max_threads();
    std::vector<VPoint2D> found;
    for (const int n : {1, 4, 1}) {
        omp_set_num_threads(n);
        Skeleton s = bodytest::skeleton_with_free_joints(
            pose, {chest, left_shoulder, left_elbow, left_wrist, right_wrist, pelvis, left_hip, left_knee, left_ankle,
                   right_hip, right_knee, right_ankle});
        VSRand(19);
        ASSERT_TRUE(positioner->update_next_skeleton_point(s, image, true));
        found.push_back(s.inq_vertex_position(static_cast<int>(right_wrist)));
    }
    omp_set_num_threads(threads);
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(found[0], found[2]);
    EXPECT_FALSE(cost->scored.empty());
    // The image points it to a candidate the image trusts.
    EXPECT_LT(dist(found[0], truth), 3.0 * face);
}
