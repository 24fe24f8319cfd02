// Skeleton measures: bone lengths and their odd average, the stored scale
// estimate, and joint distances between skeletons.
#include "BodySculpting/Skeleton/Skeleton.h"

#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// A standard skeleton whose bone b is b + 1 pixels long.
Skeleton counting_bones()
{
    Skeleton s = bodytest::standing_skeleton();
    std::vector<VPoint2D> v;
    for (unsigned int b = 0; b < 15; ++b) {
        // Cosine and sine fix only the direction, so the length stays b + 1 whatever the angle:
        // bone 4 is (5 cos 1.6, 5 sin 1.6), five pixels long.
        const double a = 0.4 * b;
        v.push_back(VPoint2D((b + 1) * std::cos(a), (b + 1) * std::sin(a)));
    }
    s.set_edge_vectors(VPoint2DVec(v), 0);
    return s;
}

}  // namespace

TEST(SkeletonMeasures, BoneLengths)
{
    Skeleton s = counting_bones();
    const VArray lengths = s.inq_bone_length_array();
    ASSERT_EQ(lengths.inq_no_rows(), 15u);
    ASSERT_EQ(lengths.inq_no_cols(), 1u);
    for (unsigned int b = 0; b < 15; ++b)
        EXPECT_NEAR(lengths.inq_data_ptr()[b], b + 1.0, 1e-9);
    // The last valid bone over the number of valid bones: 15 / 15, not 8.
    EXPECT_NEAR(s.inq_average_bone_length(), 1.0, 1e-12);
    // Dropping bone 14 makes bone 13, 14 pixels long, the last valid one. Dropping bone 3 only
    // lowers the count, so the average is 14 over 15 - 2 = 13.
    s.inq_edge(14u)->valid = false;
    s.inq_edge(3u)->valid = false;
    EXPECT_NEAR(s.inq_average_bone_length(), 14.0 / 13.0, 1e-12);
    // An invalid bone keeps its row and reads 0, so the row index is still the bone index.
    EXPECT_EQ(s.inq_bone_length_array().inq_data_ptr()[14], 0.0);
    EXPECT_EQ(s.inq_bone_length_array().inq_data_ptr()[3], 0.0);
    // The longest bone counts whether valid or not.
    EXPECT_NEAR(s.inq_max_bone_length(), 15.0, 1e-9);
    for (SkeletonEdge* e : s.inq_edges())
        e->valid = false;
    // With no valid bone the average is NaN, not 0, so a caller dividing by it has to test for
    // that first. The two queries on an empty skeleton below give 0 and an empty array instead.
    EXPECT_TRUE(std::isnan(s.inq_average_bone_length()));
    EXPECT_EQ(Skeleton().inq_max_bone_length(), 0.0);
    EXPECT_EQ(Skeleton().inq_bone_length_array().inq_no_elements(), 0u);
}

TEST(SkeletonMeasures, StoredEstimateIsFittedOnDemand)
{
    Skeleton s = bodytest::standing_skeleton();
    ASSERT_TRUE(s.scale_estimate.inq_is_empty());
    // This separate fit of the same pose supplies the expected values. They are compared exactly
    // further down, so fitting one pose twice must give identical numbers.
    const SkeletonScaleEstimate fitted = SkeletonScaleEstimator().fit_scale(s);
    SkeletonScaleEstimate& first = s.inq_scale_estimate(false);
    // The query hands out a reference to the member itself, so a later refit or clear shows
    // through any reference a caller has kept.
    EXPECT_EQ(&first, &s.scale_estimate);
    EXPECT_TRUE(first == fitted);
    // A stored estimate is returned as it is unless a refit is asked for.
    s.scale_estimate.scale = 1234.0;
    // The planted 1234 survives only if no fit runs here; passing true on the next line overwrites
    // it with the fitted scale.
    EXPECT_EQ(s.inq_scale_estimate(false).scale, 1234.0);
    EXPECT_EQ(s.inq_scale_estimate(true).scale, fitted.scale);
    // Clearing empties it; the next query fits again.
    s.scale_estimate.clear();
    EXPECT_TRUE(s.scale_estimate.inq_is_empty());
    EXPECT_EQ(s.scale_estimate.props.inq_no_elements(), 0u);
    // Emptiness does not depend on the logits: nine of them remain while inq_is_empty() is already
    // true.
    EXPECT_EQ(s.scale_estimate.length_logits.inq_no_elements(), 9u) << "clear keeps the logits";
    {
        visiontest::Messages m;
        // The cleared estimate has no proportions to look up, so the length comes back as 0
        // together with a message.
        EXPECT_EQ(s.scale_estimate.inq_bone_length(0), 0.0);
        EXPECT_TRUE(m.has("SkeletonScaleEstimate::inq_bone_length -- bone 0 has no proportion\n"));
    }
    EXPECT_EQ(s.inq_scale_estimate(false).scale, fitted.scale);
}

TEST(SkeletonMeasures, UpdatingOneBonesForeshortening)
{
    Skeleton s = bodytest::standing_skeleton();
    // An empty estimate takes the whole fit.
    const SkeletonScaleEstimate whole = s.udpate_scale_estimate(4);
    EXPECT_TRUE(whole == SkeletonScaleEstimator().fit_scale(s));
    // Otherwise only the one bone's foreshortening follows the new pose.
    const SkeletonScaleEstimate before = s.scale_estimate;
    // The left elbow is joint 4, shared by bone 4 (from the shoulder) and bone 6 (to the wrist).
    // Both may look different in a full refit, yet the update for bone 4 must leave entry 6 at its
    // old value.
    s.set_vertex_position("left_elbow", VPoint2D(255, 225));
    const SkeletonScaleEstimate refit = SkeletonScaleEstimator().fit_scale(s);
    s.udpate_scale_estimate(4);
    EXPECT_EQ(s.scale_estimate.scale, before.scale);
    EXPECT_TRUE(s.scale_estimate.props == before.props);
    for (unsigned int j = 0; j < 15; ++j) {
        const double expected = j == 4 ? refit.foreshortening.inq_data_ptr()[j] : before.foreshortening.inq_data_ptr()[j];
        EXPECT_EQ(s.scale_estimate.foreshortening.inq_data_ptr()[j], expected) << j;
    }
    // Guards the loop above: had the move left bone 4's foreshortening unchanged, the old and new
    // values would agree and the loop would prove nothing.
    EXPECT_NE(refit.foreshortening.inq_data_ptr()[4], before.foreshortening.inq_data_ptr()[4]);
    visiontest::Messages m;
    const SkeletonScaleEstimate kept = s.scale_estimate;
    // Bones run from 0 to 14, so 15 is the first index out of range; the estimate must stay
    // exactly as it was.
    s.udpate_scale_estimate(15);
    EXPECT_TRUE(s.scale_estimate == kept);
    EXPECT_TRUE(m.has("Skeleton::udpate_scale_estimate -- bone 15 has no foreshortening\n"));
}

TEST(SkeletonMeasures, DistancesBetweenSkeletons)
{
    const Skeleton a = bodytest::standing_skeleton();
    Skeleton b(a);
    b.translate(VPoint2D(3, 4));
    // These distances are squared: a shift of (3, 4) gives 9 + 16 = 25. The two normalised
    // variants below work from the plain distance, 5.
    const VArray sq = a.inq_vertex_dist(b);
    ASSERT_EQ(sq.inq_no_elements(), 16u);
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_NEAR(sq.inq_data_ptr()[i], 25.0, 1e-9);

    // Body length: forehead-chin, chin-chest, chest-pelvis, pelvis-left hip,
    // left hip-knee, knee-ankle.
    const std::vector<VPoint2D> p = bodytest::standing_points();
    // Joint indices along the left side, seven joints for six bones; the arms and the right leg do
    // not count.
    const int chain[7] = {0, 1, 2, 9, 10, 11, 12};
    double body = 0.0;
    for (int k = 0; k < 6; ++k)
        body += p[chain[k]].inq_dist(p[chain[k + 1]]);
    const VArray self = a.inq_body_length_normalised_vertex_dist(a);
    const VArray moved = a.inq_body_length_normalised_vertex_dist(b);
    ASSERT_EQ(moved.inq_no_elements(), 16u);
    for (unsigned int i = 0; i < 16; ++i) {
        EXPECT_EQ(self.inq_data_ptr()[i], 0.0);
        // The distance is scaled by 170 over the body length, so a body 340 pixels long would give
        // 5 * 170 / 340 = 2.5. Shifting b left its body length equal to a's.
        EXPECT_NEAR(moved.inq_data_ptr()[i], 5.0 * 170.0 / body, 1e-9);
    }

    // Normalised by the image: the longer side becomes 1.
    const VArray n = a.inq_normalised_vertex_dist(b, 800, 600);
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_NEAR(n.inq_data_ptr()[i], 5.0 / 800.0, 1e-12);

    // Fewer joints on the other side, or a missing body joint, give nothing.
    Skeleton few;
    few.add_vertex("forehead", VPoint2D(0, 0), false);
    visiontest::Messages m;
    EXPECT_TRUE(a.inq_vertex_dist(few).inq_is_empty());
    EXPECT_TRUE(a.inq_normalised_vertex_dist(few, 10, 10).inq_is_empty());
    EXPECT_TRUE(a.inq_body_length_normalised_vertex_dist(few).inq_is_empty());
    EXPECT_TRUE(m.has("Skeleton::inq_vertex_dist -- the other skeleton has fewer joints\n"));
    Skeleton renamed(a);
    // The joint count is still 16, so the size check passes; it is the lookup of body joints by
    // name that fails, on the skeleton the method is called on.
    renamed.inq_vertex(11u)->name = "knee";
    EXPECT_TRUE(renamed.inq_body_length_normalised_vertex_dist(a).inq_is_empty());
    EXPECT_TRUE(m.has("Skeleton::inq_body_length_normalised_vertex_dist -- the skeleton lacks a joint of the body "
                      "length\n"));
}

TEST(SkeletonMeasures, NormalisingPointsFitsTheImageIntoTheUnitSquare)
{
    struct Case {
        double w, h;
    };
    std::mt19937 rng(5);
    for (const Case c : {Case{200, 100}, Case{100, 200}, Case{640, 480}, Case{300, 300}}) {
        SCOPED_TRACE(c.w);
        std::uniform_real_distribution<double> dx(0, c.w), dy(0, c.h);
        std::vector<VPoint2D> in;
        for (int k = 0; k < 10; ++k)
            in.push_back(VPoint2D(dx(rng), dy(rng)));
        in.push_back(VPoint2D(0, 0));
        in.push_back(VPoint2D(c.w / 2, c.h / 2));
        VPoint2DVec points(in);
        // The points are rewritten in place while the vector they were built from keeps the
        // originals. The returned transform must map those originals onto the same results.
        const VTransform2DSim sim = Skeleton::normalise_point_vector(points, c.w, c.h);
        const double m = std::max(c.w, c.h);
        for (size_t k = 0; k < in.size(); ++k) {
            // (p - centre) / longer side + (0.5, 0.5)
            EXPECT_NEAR(points.inq(static_cast<unsigned int>(k)).x, (in[k].x - c.w / 2) / m + 0.5, 1e-12);
            EXPECT_NEAR(points.inq(static_cast<unsigned int>(k)).y, (in[k].y - c.h / 2) / m + 0.5, 1e-12);
            EXPECT_NEAR(sim.apply(in[k]).inq_dist(points.inq(static_cast<unsigned int>(k))), 0.0, 1e-12);
        }
    }
    VPoint2DVec corner(std::vector<VPoint2D>{{0, 0}, {100, 50}});
    Skeleton::normalise_point_vector(corner, 200, 100);
    EXPECT_NEAR(corner.inq(0).x, 0.0, 1e-12);
    // The shorter side is centred, not stretched: y = 0 in a 200 by 100 image gives (0 - 50) / 200
    // + 0.5 = 0.25, so y spans 0.25 to 0.75.
    EXPECT_NEAR(corner.inq(0).y, 0.25, 1e-12);
    EXPECT_NEAR(corner.inq(1).x, 0.5, 1e-12);
    EXPECT_NEAR(corner.inq(1).y, 0.5, 1e-12);
    visiontest::Messages m;
    VPoint2DVec keep(std::vector<VPoint2D>{{3, 4}});
    // One zero side is enough to be refused, even with a height of 100, and the points stay
    // untouched.
    Skeleton::normalise_point_vector(keep, 0, 100);
    EXPECT_EQ(keep.inq(0), VPoint2D(3, 4));
    EXPECT_TRUE(m.has("Skeleton::normalise_point_vector -- the image size must be positive\n"));
}
