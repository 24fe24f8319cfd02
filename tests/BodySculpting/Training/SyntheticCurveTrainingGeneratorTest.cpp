// The synthetic training bodies of the curve statistics: their layout and
// ranges, the female proportions, and the statistics the installed files
// give a person.

#include "BodySculpting/Training/SyntheticCurveTrainingGenerator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "tests/BodySculpting/Curves/TrainingArrayTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

double dist(const VArray& a, unsigned int col, int j, int k)
{
    const unsigned int n = a.inq_no_cols();
    const double* p = a.inq_data_ptr();
    return std::hypot(p[(2 * j) * n + col] - p[(2 * k) * n + col], p[(2 * j + 1) * n + col] - p[(2 * k + 1) * n + col]);
}

// Mean over the bodies of shoulder width over hip width.
double shoulder_to_hip(const VArray& a)
{
    double s = 0.0;
    for (unsigned int c = 0; c < a.inq_no_cols(); ++c)
        s += dist(a, c, 3, 6) / dist(a, c, 10, 13);
    return s / a.inq_no_cols();
}

}  // namespace

TEST(SyntheticCurveTrainingGenerator, BodiesAreShapeVectorsWithinTheStatisticsRanges)
{
    SyntheticCurveTrainingGenerator g(5);
    const VArray a = g.generate(40, false);
    ASSERT_EQ(a.inq_no_rows(), 648u);
    ASSERT_EQ(a.inq_no_cols(), 40u);
    auto m = standing_model();
    BodyModelVectoriser vz;
    const VArray magnitude = vz.inq_curves_magnitude_mask(m.get()), offsets = vz.inq_curve_offsets_mask(m.get());
    for (unsigned int r = 32; r < 648; ++r) {
        double sum = 0.0;
        for (unsigned int c = 0; c < 40; ++c) {
            const double x = a.inq_data_ptr()[r * 40 + c];
            ASSERT_TRUE(std::isfinite(x));
            if (magnitude.inq_data_ptr()[r] != 0.0) {
                ASSERT_GE(x, 0.0);
                ASSERT_LE(x, 10.0);
            } else {
                ASSERT_EQ(offsets.inq_data_ptr()[r], 1.0);
                ASSERT_LT(std::fabs(x), 0.1);
            }
            sum += x;
        }
        // Magnitudes scatter about the curve's mean_dist (0.3 on limbs, 0.7
        // on the spine).
        if (magnitude.inq_data_ptr()[r] != 0.0) {
            const double mean_dist = r >= 288 && r < 340 ? 0.7 : 0.3;
            EXPECT_NEAR(sum / 40, mean_dist, 0.25 * mean_dist) << r;
        }
    }
    // Neighbouring knots of a curve vary together across bodies.
    double same = 0.0, far = 0.0;
    for (unsigned int c = 0; c < 40; ++c) {
        same += std::fabs(a.inq_data_ptr()[300 * 40 + c] - a.inq_data_ptr()[301 * 40 + c]);
        far += std::fabs(a.inq_data_ptr()[300 * 40 + c] - a.inq_data_ptr()[420 * 40 + c] * 0.7 / 0.3);
    }
    EXPECT_LT(same, far);
    // A seed gives the same bodies.
    EXPECT_TRUE(SyntheticCurveTrainingGenerator(5).generate(40, false) == a);
    EXPECT_FALSE(SyntheticCurveTrainingGenerator(6).generate(40, false) == a);
}

TEST(SyntheticCurveTrainingGenerator, WomenHaveNarrowerShouldersAndWiderHips)
{
    const std::vector<VPoint2D> p = standing_points();
    const VPoint2DVec f = SyntheticCurveTrainingGenerator::to_female(VPoint2DVec(p));
    // Shoulders 100 px apart move 8 px each towards the chest.
    EXPECT_NEAR(std::hypot(f[3].x - p[3].x, f[3].y - p[3].y), 8.0, 1e-9);
    EXPECT_LT(std::hypot(f[3].x - f[6].x, f[3].y - f[6].y), 100.0 - 15.0);
    // The pelvis drops 3 % of the torso (180 px); the hips 64 px apart end
    // 12 % of that farther out each.
    EXPECT_NEAR(f[9].y, 380.0 + 5.4, 1e-9);
    EXPECT_NEAR(std::hypot(f[10].x - f[9].x, f[10].y - f[9].y), std::hypot(32.0, 10.0) + 0.12 * 64.0, 1e-9);
    // The rest stays.
    for (int j : {0, 1, 2, 4, 5, 7, 8, 11, 12, 14, 15})
        EXPECT_EQ(f[j].x, p[j].x) << j;
    EXPECT_EQ(SyntheticCurveTrainingGenerator::to_female(VPoint2DVec(3)).inq_no_points(), 3u);

    SyntheticCurveTrainingGenerator men(9), women(9);
    EXPECT_GT(shoulder_to_hip(men.generate(60, false)), shoulder_to_hip(women.generate(60, true)) + 0.1);
}

TEST(SyntheticCurveTrainingGenerator, InstalledFilesGiveFiniteGaussiansOfEachSetsDimension)
{
    auto m = standing_model();
    for (const char* name : {"body_models_male_array.bin", "body_models_female_array.bin"}) {
        const std::string path = kytest::data_dir() + "/" + name;
        BodyCurveSetComputeStats stats(VString(path.c_str()), true);
        ASSERT_TRUE(stats.inq_initialised()) << path;
        EXPECT_EQ(stats.inq_training_vectors().inq_no_rows(), 648u);
        EXPECT_EQ(stats.inq_training_vectors().inq_no_cols(), 2000u);
        for (unsigned int s = 0; s < 5; ++s) {
            const BodyCurveSet* set = m->inq_curve_set(s);
            const VProbModelMVarGauss g = stats.inq_stats(*m->inq_skeleton(), set);
            const unsigned int n = static_cast<unsigned int>(set->inq_no_spline_positions());
            ASSERT_EQ(g.inq_no_dims(), n) << name << " " << s;
            const VArray c = g.inq_full_covariance();
            ASSERT_EQ(c.inq_no_elements(), n * n);
            EXPECT_TRUE(g.inq_mean().inq_is_finite());
            EXPECT_TRUE(c.inq_is_finite());
            // Fitted to the bodies, not the smooth prior: variances well
            // below the smooth prior's, positive, and a positive definite
            // covariance.
            for (unsigned int i = 0; i < n; ++i) {
                EXPECT_GT(c.inq_data_ptr()[i * n + i], 0.0);
                EXPECT_LT(c.inq_data_ptr()[i * n + i], 0.1);
            }
            EXPECT_FALSE(c.inq_cholesky().inq_is_empty()) << name << " " << s;
        }
    }
}
