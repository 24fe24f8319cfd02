/*
 * Checks the queries a confidence map base class answers from its estimates, using a map whose
 * values are a constant floor plus one Gaussian bump per estimate, so that expected confidences
 * can be worked out by hand. Each test initialises its map over a rectangle before adding
 * estimates, except the one for the empty map. Messages objects collect the warnings of failed
 * queries, which return fallback values instead of stopping.
 */
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/Models/GaussianBumpConfidenceMap.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;
using visiontest::GaussianBumpConfidenceMap;
using visiontest::Messages;

TEST(VConfidenceMapBaseTest, EstimateQueries)
{
    GaussianBumpConfidenceMap map(0.01);
    map.initialise(VRect(VPoint2D(50, 40), 100, 80, 0));
    map.add_estimate(10, 20, 3);
    map.add_estimate(30, 25, 1);
    map.add_estimate(70, 60, 2);
    const VPoint2D last = map.inq_estimate_position(2);
    EXPECT_EQ(last.x, 70.0);
    EXPECT_EQ(last.y, 60.0);
    EXPECT_TRUE(last.inq_is_set());
    EXPECT_EQ(map.inq_estimate(1).inq_covariance().inq_data_ptr()[0], 1.0);
    // The confidence at a mean: the floor, its own bump's peak and the
    // others' tails.
    const double tail = std::exp(-0.5 * (20.0 * 20 + 5 * 5) / 9.0) + std::exp(-0.5 * (40.0 * 40 + 35 * 35) / 4.0);
    EXPECT_NEAR(map.inq_estimate_confidence(1), 0.01 + 1.0 + tail, 1e-12);
    {
        // Three estimates make index 3 the first invalid one. The whole list of texts is compared
        // below, so each of the three queries must warn exactly once and in this order.
        Messages m;
        const VPoint2D p = map.inq_estimate_position(3);
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_FALSE(p.inq_is_set());
        EXPECT_TRUE(map.inq_estimate(3).inq_mean().inq_is_empty());
        // The fallback is tiny but positive, so its logarithm stays finite.
        EXPECT_EQ(map.inq_estimate_confidence(7), 1e-20);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VConfidenceMapBase::inq_estimate_position -- index out of range\n",
                                 "VConfidenceMapBase::inq_estimate -- index out of range\n",
                                 "VConfidenceMapBase::inq_estimate_confidence -- index 7 out of range\n"}));
    }
    // The nearest mean, the earliest on ties.
    const struct {
        double x, y, want_x;
    } near[] = {{12, 18, 10}, {20, 22.5, 10}, {69, 59, 70}, {32, 40, 30}};
    // The point (20, 22.5) is 10 and 2.5 away from both of the first two means, squared distance
    // 106.25 each, so the lower index wins and x is 10.
    for (const auto& n : near) {
        const VPoint2D p = map.inq_nearest_estimate(VPoint2D(n.x, n.y));
        EXPECT_EQ(p.x, n.want_x) << n.x << ", " << n.y;
    }
    // (x, y, flag) is the point marked set; the maximum is slot 4 there.
    EXPECT_EQ(map.inq_confidence(33.0, 21.0, false), map.inq_confidence(VPoint2D(33.0, 21.0, true), false));
    EXPECT_EQ(map.inq_max_confidence(), map.inq_confidence(map.inq_max_position(), false));
    // So far out the bumps' exponentials underflow to zero and the floor alone keeps the value
    // positive.
    EXPECT_GT(map.inq_confidence(VPoint2D(-1e4, 1e4)), 0.0);
}

TEST(VConfidenceMapBaseTest, NearestEstimateOfAnEmptyMapWarns)
{
    GaussianBumpConfidenceMap map;
    Messages m;
    const VPoint2D p = map.inq_nearest_estimate(VPoint2D(3, 4));
    EXPECT_FALSE(p.inq_is_set());
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(m.count(), 1u);
}

TEST(VConfidenceMapBaseTest, ReblurReplacesTheValuesByRoundBumpsAtTheEstimates)
{
    GaussianBumpConfidenceMap map(0.001);
    map.initialise(VRect(100, 100));
    map.reblur(2.0);
    // Reblurring clears the values even without estimates. Only one of these two clears is its
    // own, as the next call raises the count by one to 3.
    EXPECT_EQ(map.clear_count, 2);
    EXPECT_TRUE(map.added.empty());

    map.add_estimate(20, 30, 5);
    map.add_estimate(60, 10, 0.5);
    // Forgets the two additions just made, so that added then holds only what reblur puts back.
    map.added.clear();
    map.reblur(2.0);
    EXPECT_EQ(map.clear_count, 3);
    ASSERT_EQ(map.added.size(), 2u);
    const double means[2][2] = {{20, 30}, {60, 10}};
    for (int i = 0; i < 2; ++i) {
        const VArray& c = map.added[i].inq_covariance();
        ASSERT_EQ(c.inq_no_elements(), 4u);
        // The covariance holds variances: sigma 2 gives 4 on the diagonal, whatever the estimate's
        // own spread of 5 or 0.5 was.
        EXPECT_EQ(c.inq_data_ptr()[0], 4.0);
        EXPECT_EQ(c.inq_data_ptr()[1], 0.0);
        EXPECT_EQ(c.inq_data_ptr()[2], 0.0);
        EXPECT_EQ(c.inq_data_ptr()[3], 4.0);
        EXPECT_EQ(map.added[i].inq_mean().inq_data_ptr()[0], means[i][0]);
        EXPECT_EQ(map.added[i].inq_mean().inq_data_ptr()[1], means[i][1]);
    }
    // The estimates keep their own spreads; the values now have sigma 2.
    EXPECT_EQ(map.inq_estimate(0).inq_covariance().inq_data_ptr()[0], 25.0);
    // The point is 2 px from the first mean, so its bump gives exp(-0.5), about 0.61; with the old
    // spread of 5 it would give about 0.92.
    EXPECT_NEAR(map.inq_confidence(VPoint2D(22, 30)), 0.001 + std::exp(-0.5 * 4.0 / 4.0)
                                                           + std::exp(-0.5 * (38.0 * 38 + 20 * 20) / 4.0), 1e-12);
}

TEST(VConfidenceMapBaseTest, RectangleIsPlacedByTheMapTransform)
{
    GaussianBumpConfidenceMap map;
    const VRect rect(VPoint2D(10, 20), 6, 8, 0.0);
    map.initialise(rect);
    EXPECT_TRUE(map.inq_confidence_rect() == rect);
    // Scale 2 and offset (3, 4): centre (23, 44), sizes doubled.
    map.initialise(rect, VTransform2DSim(0.0, 2.0, 3.0, 4.0));
    // A second initialise starts again from the rectangle it is given; transforms do not
    // accumulate.
    const VRect placed = map.inq_confidence_rect();
    EXPECT_NEAR(placed.center.x, 23.0, 1e-12);
    EXPECT_NEAR(placed.center.y, 44.0, 1e-12);
    EXPECT_NEAR(placed.width, 12.0, 1e-12);
    EXPECT_NEAR(placed.height, 16.0, 1e-12);
    // A quarter turn about the origin with scale 1.
    map.initialise(rect, VTransform2DSim(M_PI / 2, 1.0, 0.0, 0.0));
    // The turn takes (x, y) to (-y, x), so the centre (10, 20) lands on (-20, 10), and the turn is
    // added to the rectangle's angle of 0.
    const VRect turned = map.inq_confidence_rect();
    EXPECT_NEAR(turned.center.x, -20.0, 1e-12);
    EXPECT_NEAR(turned.center.y, 10.0, 1e-12);
    EXPECT_NEAR(turned.angle, M_PI / 2, 1e-12);
}
