// The linear face shape model on the harvested real shapes, against numpy
// (covariance and eigh, the closed-form least-squares similarity and the
// projection onto the modes, the Mahalanobis distance and log-probability).
#include "HLXFaceLib/Landmarks/VFaceShapeModelLinear.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceRectFromPoints.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using namespace faceshapetest;
using HLXFaceLib::VFaceShapeModelLinear;
using HLXVisionLib::VArray;
using HLXVisionLib::VTransform2DSim;

class FaceShapeModelLinearTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        shapes = new Shapes(read_shapes());
        model = new VFaceShapeModelLinear(build_model(shapes->seen));
        dir = new QTemporaryDir();
        reference = new Reference(run_reference(*dir));
    }
    static void TearDownTestSuite()
    {
        delete shapes;
        delete model;
        delete reference;
        delete dir;
    }
    void SetUp() override
    {
        ASSERT_GE(shapes->seen.size(), 100u);
        ASSERT_EQ(model->inq_no_points(), 49);
    }
    void need_reference()
    {
        KYTEST_REQUIRE(reference->ok, reference->error);
    }

    static Shapes* shapes;
    static VFaceShapeModelLinear* model;
    static QTemporaryDir* dir;
    static Reference* reference;
};

Shapes* FaceShapeModelLinearTest::shapes = nullptr;
VFaceShapeModelLinear* FaceShapeModelLinearTest::model = nullptr;
QTemporaryDir* FaceShapeModelLinearTest::dir = nullptr;
Reference* FaceShapeModelLinearTest::reference = nullptr;

double eye_distance(const VPoint2DVec& p)
{
    auto centre = [&](bool left) {
        const HLXVisionLib::VArrayInt idx = HLXVisionLib::VFaceFeatures::inq_eye_indices(left, false);
        double x = 0, y = 0;
        for (unsigned int i = 0; i < idx.inq_no_elements(); ++i) {
            x += p[static_cast<unsigned int>(idx.inq(i))].x;
            y += p[static_cast<unsigned int>(idx.inq(i))].y;
        }
        return VPoint2D(x / idx.inq_no_elements(), y / idx.inq_no_elements());
    };
    return (centre(true) - centre(false)).inq_length();
}

TEST_F(FaceShapeModelLinearTest, ModesMatchNumpyEigh)
{
    need_reference();
    const std::vector<double>& w = reference->at("evals");
    ASSERT_EQ(w.size(), 98u);
    ASSERT_EQ(model->inq_no_modes(), 98);
    for (int k = 0; k < 98; ++k)
        EXPECT_NEAR(model->inq_eigenval(k), w[k], 1e-9 * std::fabs(w[0])) << "mode " << k;
    // The leading modes and the last, smallest one, whose eigenvalue is 2e9
    // times below the first: its vector needs the covariance's sums kept in
    // extended precision (double sums leave it 1.8e-7 from numpy's).
    for (int k : {0, 1, 2, 3, 4, 5, 97}) {
        const std::vector<double>& v = reference->at("evec " + std::to_string(k));
        ASSERT_EQ(v.size(), 98u);
        const double* e = model->inq_eigenvectors().inq_data_ptr() + 98 * k;
        double dot = 0;
        for (int i = 0; i < 98; ++i)
            dot += e[i] * v[i];
        const double sign = dot < 0 ? -1.0 : 1.0;
        double worst = 0;
        for (int i = 0; i < 98; ++i)
            worst = std::max(worst, std::fabs(sign * e[i] - v[i]));
        EXPECT_LT(worst, 1e-7) << "mode " << k;
    }
}

TEST_F(FaceShapeModelLinearTest, MeanAndCovarianceMatchNumpy)
{
    need_reference();
    const std::vector<double>& mean = reference->at("mean");
    const std::vector<double>& diag = reference->at("cov_diag");
    const std::vector<double>& row0 = reference->at("cov_row0");
    ASSERT_EQ(mean.size(), 98u);
    ASSERT_EQ(diag.size(), 98u);
    ASSERT_EQ(row0.size(), 98u);
    for (unsigned int i = 0; i < 98; ++i) {
        EXPECT_NEAR(model->inq_mean().inq_data_ptr()[i], mean[i], 1e-9 * std::fabs(mean[i]));
        EXPECT_NEAR(model->inq_covariance().inq_new(i, i), diag[i], 1e-9 * diag[i]);
        EXPECT_NEAR(model->inq_covariance().inq_new(0, i), row0[i], 1e-9 * diag[0]);
    }
}

TEST_F(FaceShapeModelLinearTest, EigenvaluesRelativeToNumpy)
{
    // Each eigenvalue against its own size, for the well separated leading modes.
    need_reference();
    const std::vector<double>& w = reference->at("evals");
    ASSERT_EQ(w.size(), 98u);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(model->inq_eigenval(k), w[k], 1e-9 * w[k]) << "mode " << k;
}

TEST_F(FaceShapeModelLinearTest, FitMatchesNumpyProjection)
{
    need_reference();
    // Modes are defined up to sign: compare with numpy's signs.
    std::vector<double> sign(10, 1.0);
    for (int k = 0; k < 6; ++k) {
        const std::vector<double>& v = reference->at("evec " + std::to_string(k));
        ASSERT_EQ(v.size(), 98u);
        double dot = 0;
        for (int i = 0; i < 98; ++i)
            dot += model->inq_eigenvectors().inq_data_ptr()[98 * k + i] * v[i];
        sign[k] = dot < 0 ? -1.0 : 1.0;
    }
    for (int i = 0; i < 5; ++i) {
        const std::vector<double>& f = reference->at("fit " + std::to_string(i));
        ASSERT_EQ(f.size(), 14u);
        VTransform2DSim sim;
        const VArray c = model->fit_model(shapes->seen[i], &sim, 10, nullptr, HLXFaceLib::SIM_TRANSFORM_LEAST_SQUARES);
        ASSERT_EQ(c.inq_no_elements(), 10u);
        EXPECT_NEAR(sim.scale, f[0], 1e-9 * f[0]);
        EXPECT_NEAR(sim.angle, f[1], 1e-9);
        EXPECT_NEAR(sim.x_offset, f[2], 1e-9 * 1000);
        EXPECT_NEAR(sim.y_offset, f[3], 1e-9 * 1000);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(sign[k] * c.inq_data_ptr()[k], f[4 + k], 1e-9 * std::max(1.0, std::fabs(f[4 + k])))
                << "shape " << i << " mode " << k;
    }
}

TEST_F(FaceShapeModelLinearTest, PlausibilityMatchesNumpy)
{
    need_reference();
    for (int i = 0; i < 5; ++i) {
        const std::vector<double>& m = reference->at("maha " + std::to_string(i));
        ASSERT_EQ(m.size(), 2u);
        EXPECT_NEAR(model->inq_squared_mahalanobis_distance(shapes->seen[i], 10, 1.5), m[0], 1e-9 * m[0]);
        EXPECT_NEAR(model->inq_log_prob(shapes->seen[i], 10, 1.5), m[1], 1e-9 * std::fabs(m[1]));
    }
}

TEST_F(FaceShapeModelLinearTest, RobustFitIgnoresTheMovedPoint)
{
    need_reference();
    const std::vector<double>& in = reference->at("robust_in");
    const std::vector<double>& want = reference->at("robust");
    ASSERT_EQ(in.size(), 98u);
    ASSERT_EQ(want.size(), 4u);
    VPoint2DVec p(in.data(), 49);
    ASSERT_EQ(p.inq_no_points(), 49u);
    HLXVisionLib::VSRand(7);
    VTransform2DSim sim;
    model->estimate_similarity_transform(p, HLXFaceLib::SIM_TRANSFORM_ROBUST, &sim);
    EXPECT_NEAR(sim.scale, want[0], 1e-9 * want[0]);
    EXPECT_NEAR(sim.angle, want[1], 1e-9);
    EXPECT_NEAR(sim.x_offset, want[2], 1e-7);
    EXPECT_NEAR(sim.y_offset, want[3], 1e-7);
}

TEST_F(FaceShapeModelLinearTest, AllModesReproduceEveryShape)
{
    double worst = 0;
    for (const VPoint2DVec& p : shapes->seen)
        for (int n_modes : {98, 0}) {
            VTransform2DSim sim;
            const VArray c = model->fit_model(p, &sim, n_modes);
            ASSERT_EQ(c.inq_no_elements(), 98u);
            const VPoint2DVec back = VFaceShapeModelLinear::s_to_points(model->generate_points(sim, c));
            ASSERT_EQ(back.inq_no_points(), 49u);
            for (unsigned int i = 0; i < 49; ++i)
                worst = std::max(worst, (back[i] - p[i]).inq_length());
        }
    EXPECT_LT(worst, 1e-9);
}

TEST_F(FaceShapeModelLinearTest, FillMissingRestoresHeldOutPoints)
{
    double sum = 0;
    int count = 0;
    for (size_t f = 0; f < shapes->seen.size(); ++f) {
        const VPoint2DVec& p = shapes->seen[f];
        VPoint2DVec holed = p;
        const unsigned int a = static_cast<unsigned int>(f % 49), b = static_cast<unsigned int>((f * 7 + 20) % 49);
        holed[a].set_flag = false;
        holed[b].set_flag = false;
        const VPoint2DVec filled = model->inq_fill_missing(holed, 7);
        ASSERT_EQ(filled.inq_no_points(), 49u);
        ASSERT_TRUE(filled.inq_all_points_set());
        for (unsigned int i = 0; i < 49; ++i)
            if (i != a && i != b) {
                ASSERT_EQ(filled[i].x, p[i].x);
                ASSERT_EQ(filled[i].y, p[i].y);
            }
        const double eyes = eye_distance(p);
        for (unsigned int i : {a, b}) {
            sum += (filled[i] - p[i]).inq_length() / eyes;
            ++count;
        }
    }
    const double mean_error = sum / count;
    EXPECT_LT(mean_error, 0.1);
    RecordProperty("mean_error_eye_distance", std::to_string(mean_error));
}

TEST_F(FaceShapeModelLinearTest, FillingAFullSetChangesNothing)
{
    VPoint2DVec p = shapes->seen[3];
    model->generate_missing_points(&p, 7);
    EXPECT_EQ(p, shapes->seen[3]);
}

TEST_F(FaceShapeModelLinearTest, ProjectionClipsAndStaysNearThePoints)
{
    const VPoint2DVec& p = shapes->seen[5];
    const VPoint2DVec y = model->inq_project_to_model(p, 98, 1e9);
    for (unsigned int i = 0; i < 49; ++i)
        EXPECT_LT((y[i] - p[i]).inq_length(), 1e-9);
    // Limit 0: every coefficient 0, the mean placed by the similarity.
    const VPoint2DVec m = model->inq_project_to_model(p, 98, 0.0);
    VTransform2DSim sim;
    model->estimate_similarity_transform(p, HLXFaceLib::SIM_TRANSFORM_LEAST_SQUARES, &sim);
    const VPoint2DVec placed = sim.apply(model->inq_mean_point_vector());
    for (unsigned int i = 0; i < 49; ++i)
        EXPECT_LT((m[i] - placed[i]).inq_length(), 1e-9);
}

TEST_F(FaceShapeModelLinearTest, ModeCountAboveTheModelsUsesItsModes)
{
    VFaceShapeModelLinear small = *model;
    small.set_no_modes(5);
    ASSERT_EQ(small.inq_no_modes(), 5);
    VTransform2DSim sim;
    const VArray c = small.fit_model(shapes->seen[0], &sim, 40);
    EXPECT_EQ(c.inq_no_elements(), 5u);
    // The perturbation needs 16 modes; a 5-mode model perturbs its 5.
    const VPoint2DVec q = small.generate_perturbed_sample(shapes->seen[0], 16, 0.0, 0.0, 0.0, 0.0);
    const VPoint2DVec y = small.inq_project_to_model(shapes->seen[0], 16, 2.0);
    ASSERT_EQ(q.inq_no_points(), 49u);
    for (unsigned int i = 0; i < 49; ++i)
        EXPECT_LT((q[i] - y[i]).inq_length(), 1e-9);
}

TEST_F(FaceShapeModelLinearTest, PerturbationWithoutNoiseIsTheClippedFit)
{
    // With n_modes other than 16 the sample keeps max(16, n_modes) modes:
    // the fitted coefficients of the first n_modes, within 2 deviations.
    for (int n_modes : {5, 16, 30}) {
        const VPoint2DVec q = model->generate_perturbed_sample(shapes->seen[8], n_modes, 0.0, 0.0, 0.0, 0.0);
        const VPoint2DVec y = model->inq_project_to_model(shapes->seen[8], n_modes, 2.0);
        for (unsigned int i = 0; i < 49; ++i)
            EXPECT_LT((q[i] - y[i]).inq_length(), 1e-9) << n_modes << " modes, point " << i;
    }
}

TEST_F(FaceShapeModelLinearTest, PerturbationDrawsFromTheSeededGenerator)
{
    HLXVisionLib::VSRand(11);
    const VPoint2DVec a = model->generate_perturbed_sample(shapes->seen[2], 16, 0.5, 0.05, 0.2, 0.05);
    HLXVisionLib::VSRand(11);
    const VPoint2DVec b = model->generate_perturbed_sample(shapes->seen[2], 16, 0.5, 0.05, 0.2, 0.05);
    const VPoint2DVec c = model->generate_perturbed_sample(shapes->seen[2], 16, 0.5, 0.05, 0.2, 0.05);
    EXPECT_EQ(a, b);
    EXPECT_NE(b, c);
    ASSERT_EQ(a.inq_no_points(), 49u);
    EXPECT_TRUE(a.inq_all_points_set());
    EXPECT_FALSE(a.inq_nan());
}

TEST_F(FaceShapeModelLinearTest, ParameterFormsOfGeneration)
{
    const double c[3] = {30.0, -12.0, 4.0};
    const VArray want = model->generate_points(VPoint2D(100.0, 50.0), 2.5, 0.4, c, 3);
    const double with_angle[7] = {100.0, 50.0, 2.5, 0.4, 30.0, -12.0, 4.0};
    const double with_pair[8] = {100.0, 50.0, 2.5, std::cos(0.4) * 3.0, std::sin(0.4) * 3.0, 30.0, -12.0, 4.0};
    const VArray a = model->generate_points(with_angle, 7, true);
    const VArray b = model->generate_points(VArray(with_pair, 8), 8, false);
    ASSERT_EQ(a.inq_no_elements(), 98u);
    ASSERT_EQ(b.inq_no_elements(), 98u);
    for (unsigned int i = 0; i < 98; ++i) {
        EXPECT_NEAR(a.inq_data_ptr()[i], want.inq_data_ptr()[i], 1e-9);
        EXPECT_NEAR(b.inq_data_ptr()[i], want.inq_data_ptr()[i], 1e-9);
    }
    // The explicit sum: offset + s R (mean + sum c_k e_k).
    const VArray mean = model->inq_mean();
    const double* e = model->inq_eigenvectors().inq_data_ptr();
    for (unsigned int i = 0; i < 49; ++i) {
        double x = mean.inq_data_ptr()[2 * i], y = mean.inq_data_ptr()[2 * i + 1];
        for (int k = 0; k < 3; ++k) {
            x += c[k] * e[98 * k + 2 * i];
            y += c[k] * e[98 * k + 2 * i + 1];
        }
        EXPECT_NEAR(want.inq_data_ptr()[2 * i], 100.0 + 2.5 * (std::cos(0.4) * x - std::sin(0.4) * y), 1e-9);
        EXPECT_NEAR(want.inq_data_ptr()[2 * i + 1], 50.0 + 2.5 * (std::sin(0.4) * x + std::cos(0.4) * y), 1e-9);
    }
}

TEST_F(FaceShapeModelLinearTest, NormalisedPointsHaveTheUnitFaceRectangle)
{
    VPoint2DVec p = shapes->seen[4];
    model->normalise_points(&p);
    const HLXVisionLib::VRect r = HLXVisionLib::VFaceRectFromPoints::face_rect_from_points(p, false, false);
    EXPECT_NEAR(r.width, 1.0, 1e-9);
    EXPECT_NEAR(r.height, 1.0, 1e-9);
    EXPECT_NEAR(r.center.x, 0.5, 1e-9);
    EXPECT_NEAR(r.center.y, 0.5, 1e-9);
    // The error of a set against itself moved by (3, 0): the shift in the
    // unit frame of the first set's rectangle.
    const VPoint2DVec& q = shapes->seen[4];
    const HLXVisionLib::VRect rq = HLXVisionLib::VFaceRectFromPoints::face_rect_from_points(q, false, false);
    const VPoint2DVec err = model->normalise_points_error(q, q + VPoint2D(3.0, 0.0));
    ASSERT_EQ(err.inq_no_points(), 49u);
    EXPECT_NEAR(err[0].inq_length(), 3.0 / rq.width, 1e-9);
}

TEST_F(FaceShapeModelLinearTest, ResidualsAreTheUnexplainedPartInModelUnits)
{
    // The generated shape differs from the points by s R (r - E^T c), so the
    // per-point residual is the distance to the generated point over s.
    VPoint2DVec p = shapes->seen[12];
    p[7].set_flag = false;
    VTransform2DSim sim;
    VArray residuals;
    const VArray c = model->fit_model(p, &sim, 3, &residuals);
    ASSERT_EQ(residuals.inq_no_elements(), 49u);
    const VPoint2DVec g = VFaceShapeModelLinear::s_to_points(model->generate_points(sim, c));
    for (unsigned int i = 0; i < 49; ++i) {
        const double want = i == 7 ? 0.0 : (p[i] - g[i]).inq_length() / sim.scale;
        EXPECT_NEAR(residuals.inq_data_ptr()[i], want, 1e-9) << "point " << i;
    }
}

TEST_F(FaceShapeModelLinearTest, MissingPointsLeaveTheirColumnsOut)
{
    VPoint2DVec p = shapes->seen[14];
    p[3].set_flag = false;
    p[40].set_flag = false;
    VTransform2DSim sim;
    const VArray c = model->fit_model(p, &sim, 4);
    // The projection over the set points alone, from the placed mean and the
    // modes turned by the fitted angle.
    const VArray placed = model->inq_transformed_mean(VPoint2D(sim.x_offset, sim.y_offset), sim.angle, sim.scale);
    const VArray e = model->inq_transformed_eigenvectors(sim.angle, 1.0, 0, 3);
    ASSERT_EQ(e.inq_no_rows(), 4u);
    for (unsigned int k = 0; k < 4; ++k) {
        double sum = 0;
        for (unsigned int i = 0; i < 49; ++i) {
            if (!p[i].inq_is_set())
                continue;
            sum += e.inq_new(k, 2 * i) * (p[i].x - placed.inq_data_ptr()[2 * i]) / sim.scale;
            sum += e.inq_new(k, 2 * i + 1) * (p[i].y - placed.inq_data_ptr()[2 * i + 1]) / sim.scale;
        }
        EXPECT_NEAR(c.inq_data_ptr()[k], sum, 1e-9) << "mode " << k;
    }
}

TEST_F(FaceShapeModelLinearTest, ConstQueriesRunOnSeveralThreads)
{
    std::vector<VPoint2DVec> holed(shapes->seen.begin(), shapes->seen.begin() + 40);
    std::vector<VPoint2DVec> want;
    for (VPoint2DVec& p : holed) {
        p[10].set_flag = false;
        want.push_back(model->inq_fill_missing(p, 7));
    }
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < 5; ++r)
                for (size_t i = 0; i < holed.size(); ++i)
                    wrong[t] += model->inq_fill_missing(holed[i], 7) != want[i];
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[t], 0);
}

TEST(FaceShapeModelLinear, ClipCoefficientsAtTheLimit)
{
    // Four one-point shapes with variance 4 in x and 1 in y.
    VFaceShapeModelLinear m;
    for (const VPoint2D& p : {VPoint2D(2, 1), VPoint2D(-2, -1), VPoint2D(2, -1), VPoint2D(-2, 1)})
        m.add_sample(VPoint2DVec(p));
    m.finalise_cov();
    ASSERT_EQ(m.inq_no_modes(), 2);
    EXPECT_NEAR(m.inq_eigenval(0), 4.0, 1e-12);
    EXPECT_NEAR(m.inq_eigenval(1), 1.0, 1e-12);
    double values[2] = {5.0, -3.0};
    VArray c(values, 2);
    m.clip_coefficients(&c, 2.0);
    EXPECT_DOUBLE_EQ(c.inq_data_ptr()[0], 4.0);
    EXPECT_DOUBLE_EQ(c.inq_data_ptr()[1], -2.0);
}

TEST(FaceShapeModelLinear, ModesWithoutVarianceScoreNothing)
{
    // One shape: every mode has variance 0. The shape itself scores 0 and a
    // distorted one a finite value.
    VFaceShapeModelLinear m;
    const VPoint2DVec p(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(2, 3)});
    m.add_sample(p);
    m.finalise_cov();
    VPoint2DVec q = p;
    q[2] = VPoint2D(2.5, 3.5);
    for (const VPoint2DVec* s : {&p, static_cast<const VPoint2DVec*>(&q)}) {
        EXPECT_TRUE(std::isfinite(m.inq_squared_mahalanobis_distance(*s, 0, 1.0)));
        EXPECT_TRUE(std::isfinite(m.inq_log_prob(*s, 0, 1.0)));
    }
    EXPECT_EQ(m.inq_log_prob(p, 0, 1.0), 0.0);
}

TEST(FaceShapeModelLinear, UnsetPointsAreNotCounted)
{
    // Point 1 is missing from one of three shapes: its mean is over two.
    VFaceShapeModelLinear m;
    VPoint2DVec a(VPoint2D(0, 0), VPoint2D(10, 0)), b(VPoint2D(2, 0), VPoint2D(14, 2)),
        c(VPoint2D(4, 0), VPoint2D(99, 99, false));
    m.add_sample(a);
    m.add_sample(b);
    m.add_sample(c);
    m.finalise_cov();
    const double* mean = m.inq_mean().inq_data_ptr();
    EXPECT_DOUBLE_EQ(mean[0], 2.0);
    EXPECT_DOUBLE_EQ(mean[2], 12.0);
    EXPECT_DOUBLE_EQ(mean[3], 1.0);
    // Variance of x1 over the two shapes that set it: (4 + 4) / 2.
    EXPECT_NEAR(m.inq_covariance().inq_new(2, 2), 4.0, 1e-12);
    // x0 with x1: sum over the shapes x0 x1 / sqrt(3 * 2) - 2 * 12.
    EXPECT_NEAR(m.inq_covariance().inq_new(0, 2), 28.0 / std::sqrt(6.0) - 24.0, 1e-12);
}

struct SparseCase {
    int set_points;
    bool weighted;
};

class FaceShapeModelSparseFit : public FaceShapeModelLinearTest, public ::testing::WithParamInterface<SparseCase>
{
};

TEST_P(FaceShapeModelSparseFit, ChinWeightBelowElevenPoints)
{
    const SparseCase k = GetParam();
    // A real shape distorted so that fits of different weights differ.
    VPoint2DVec p = shapes->seen[6];
    for (unsigned int i = 0; i < 49; ++i)
        p[i] = p[i] + VPoint2D(0.3 * std::sin(3.0 * i), 0.2 * std::cos(5.0 * i)) * 10.0;
    VPoint2DVec sparse = VPoint2DVec::unset_point_vec(49);
    std::vector<unsigned int> chosen = {37};
    for (unsigned int i = 0; chosen.size() < static_cast<size_t>(k.set_points); i += 4)
        if (i != 37)
            chosen.push_back(i);
    for (unsigned int i : chosen)
        sparse[i] = p[i];
    VTransform2DSim fit;
    model->estimate_similarity_transform(sparse, HLXFaceLib::SIM_TRANSFORM_WEIGHTED_WHEN_SPARSE, &fit);
    // The reference: least squares with the chin repeated five times (or once).
    VPoint2DVec from, to;
    const VPoint2DVec mean = model->inq_mean_point_vector();
    for (unsigned int i : chosen)
        for (int r = 0; r < (i == 37 && k.weighted ? 5 : 1); ++r) {
            from.push_back(mean[i]);
            to.push_back(p[i]);
        }
    VTransform2DSim want;
    want.compute_from_point_vector(from, to);
    EXPECT_NEAR(fit.scale, want.scale, 1e-9 * want.scale);
    EXPECT_NEAR(fit.angle, want.angle, 1e-9);
    EXPECT_NEAR(fit.x_offset, want.x_offset, 1e-7);
    EXPECT_NEAR(fit.y_offset, want.y_offset, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Counts, FaceShapeModelSparseFit,
                         ::testing::Values(SparseCase{10, true}, SparseCase{11, false}, SparseCase{5, true}));

TEST_F(FaceShapeModelLinearTest, DefaultTypeThreeMeansLeastSquares)
{
    VFaceShapeModelLinear m = *model;
    m.set_trans_est_type(HLXFaceLib::SIM_TRANSFORM_MODEL_DEFAULT);
    VPoint2DVec p = shapes->seen[9];
    p[20] = p[20] + VPoint2D(80.0, 0.0);
    VTransform2DSim a, b;
    m.estimate_similarity_transform(p, HLXFaceLib::SIM_TRANSFORM_MODEL_DEFAULT, &a);
    m.estimate_similarity_transform(p, HLXFaceLib::SIM_TRANSFORM_LEAST_SQUARES, &b);
    EXPECT_EQ(a, b);
    // An unknown type leaves the similarity as it was.
    VTransform2DSim c(0.5, 3.0, 1.0, 2.0);
    m.estimate_similarity_transform(p, 7, &c);
    EXPECT_EQ(c, VTransform2DSim(0.5, 3.0, 1.0, 2.0));
}

TEST_F(FaceShapeModelLinearTest, WrongPointCountWarnsAndLeavesThePoints)
{
    const VPoint2DVec p = shapes->seen[0].inq(0, 47);
    ASSERT_EQ(p.inq_no_points(), 48u);
    visiontest::Messages messages;
    VTransform2DSim sim;
    EXPECT_EQ(model->fit_model(p, &sim, 7).inq_no_elements(), 0u);
    EXPECT_EQ(model->inq_fill_missing(p, 7), p);
    EXPECT_EQ(model->inq_project_to_model(p, 7, 2.0), p);
    EXPECT_EQ(model->generate_perturbed_sample(p, 16, 0.1, 0.1, 0.1, 0.1), p);
    EXPECT_GE(messages.count(), 4u);
    // An empty model warns alike.
    VFaceShapeModelLinear empty;
    EXPECT_EQ(empty.inq_project_to_model(p, 7, 2.0), p);
}

}  // namespace
