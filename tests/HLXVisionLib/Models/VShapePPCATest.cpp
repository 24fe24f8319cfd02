#include "HLXVisionLib/Models/VShapePPCA.h"

#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Models/ShapePriorTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

// The analyser is probabilistic PCA of the aligned shapes: its covariance
// Phi Phi^T + diag(sigma^2) and mean equal numpy's closed form (top three
// eigenvectors, the noise the mean of the other eigenvalues) over the
// scatter matrix, which VProbModelPPCA takes in place of the sample
// covariance (so the covariance is N times sklearn's), and its mean
// log-likelihood scipy's multivariate normal log density under it.
TEST(VShapePPCATest, TrainingIsProbabilisticPCAOfTheAlignedShapes)
{
    const std::vector<VPoint2DVec> shapes = visiontest::scaled_digit_shapes(0, 0, 200);
    KYTEST_REQUIRE(!(shapes.size() < 150u), "digits.png (opencv-doc) is not installed");
    const VArray X = visiontest::shape_matrix(shapes);
    VShapePPCA prior;
    prior.no_factor_analyser_iterations = 0;
    ASSERT_TRUE(prior.train(X));
    EXPECT_EQ(prior.no_points, 16);
    VProcrustes p;
    p.train(X);
    const VArray A = p.align(X);
    const VProbModelFactorAnalyser& fa = prior.inq_factor_analyser();
    ASSERT_EQ(fa.inq_phi().inq_no_rows(), 32u);
    ASSERT_EQ(fa.inq_phi().inq_no_cols(), 3u);
    const double ours = fa.inq_total_log_prob(A) / A.inq_no_cols();

    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with sklearn");
    std::ostringstream input;
    input << std::setprecision(17);
    for (unsigned int c = 0; c < A.inq_no_cols(); ++c)
        for (unsigned int r = 0; r < 32; ++r)
            input << A.inq_data_ptr()[r * A.inq_no_cols() + c] << (r == 31 ? "\n" : " ");
    const char* script = R"(
import sys, numpy as np
from scipy.stats import multivariate_normal
a = np.loadtxt(sys.stdin)
mu = a.mean(0)
C = (a - mu).T @ (a - mu)
w, V = np.linalg.eigh(C)
w, V = w[::-1], V[:, ::-1]
s2 = w[3:].mean()
W = V[:, :3] * np.sqrt(w[:3] - s2)
model = W @ W.T + s2 * np.eye(32)
print(' '.join('%.17g' % v for v in mu))
print(' '.join('%.17g' % v for v in model.reshape(-1)))
print('%.17g' % multivariate_normal(mu, model).logpdf(a).mean())
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (unsigned int i = 0; i < 32; ++i) {
        double m = 0;
        out >> m;
        EXPECT_NEAR(fa.inq_mean().inq_data_ptr()[i], m, 1e-12) << i;
    }
    const double* phi = fa.inq_phi().inq_data_ptr();
    const double* s2 = fa.inq_sigma_sq().inq_data_ptr();
    const bool spherical = fa.inq_sigma_sq().inq_no_elements() == 1;
    double top = 0;
    std::vector<double> theirs(32 * 32);
    for (double& v : theirs) {
        out >> v;
        top = std::max(top, std::fabs(v));
    }
    for (unsigned int i = 0; i < 32; ++i)
        for (unsigned int j = 0; j < 32; ++j) {
            double c = 0;
            for (unsigned int k = 0; k < 3; ++k)
                c += phi[i * 3 + k] * phi[j * 3 + k];
            if (i == j)
                c += spherical ? s2[0] : s2[i];
            EXPECT_NEAR(c, theirs[i * 32 + j], 1e-9 * top) << i << ", " << j;
        }
    double score = 0;
    out >> score;
    ASSERT_FALSE(out.fail());
    EXPECT_NEAR(ours, score, 1e-8 * std::fabs(score));
}

// 2N-row data accept at most 2N - 2 factors; more warn with the
// factor prior's text and keep the model.
TEST(VShapePPCATest, FactorCountLimitAndRefusals)
{
    const std::vector<VPoint2DVec> shapes = visiontest::scaled_digit_shapes(0, 0, 60, 5);
    KYTEST_REQUIRE(!(shapes.size() < 20u), "digits.png (opencv-doc) is not installed");
    const VArray X = visiontest::shape_matrix(shapes);
    const std::string too_many =
        "VShapeFacor::train -- the number of factors is too large compared to the data dimensions\n";
    // 1 trains; 7 and 8 pass the limit, but the aligned five-point shapes
    // have rank 6 (the similarity takes four dimensions), leaving PPCA no
    // noise: refused by PPCA itself; 9 and 12 hit the limit.
    const struct {
        int factors;
        bool trains, limit;
    } cases[] = {{1, true, false}, {5, true, false}, {7, false, false}, {8, false, false}, {9, false, true},
                 {12, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factors);
        VShapePPCA prior;
        prior.no_factors = c.factors;
        Messages m;
        EXPECT_EQ(prior.train(X), c.trains);
        EXPECT_EQ(m.has(too_many), c.limit);
        EXPECT_EQ(prior.no_points, c.trains ? 5 : 0);
        if (c.trains)
            EXPECT_EQ(prior.inq_factor_analyser().inq_phi().inq_no_cols(), static_cast<unsigned int>(c.factors));
        else
            EXPECT_EQ(prior.inq_factor_analyser().inq_mean().inq_no_elements(), 0u);
    }
    VShapePPCA prior;
    EXPECT_FALSE(prior.train(VArray()));
    Messages m;
    EXPECT_FALSE(prior.train(VArray(11, 30)));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(prior.no_points, 0);
}

// Observed-mode fits of held-out shapes with decoys and two empty maps, as
// the factor prior's: the points with evidence land within 1.5 px of the
// truth, and the two without most of the way to where the model's own
// completion of the others puts them; the maxima are far off. The scatter-matrix covariance
// is N times the sample covariance, so the shape term is weighted by N to
// carry the weight it has in the factor prior.
TEST(VShapePPCATest, FitsHeldOutShapes)
{
    const std::vector<VPoint2DVec> train = visiontest::scaled_digit_shapes(0, 0, 300);
    KYTEST_REQUIRE(!(train.size() < 150u), "digits.png (opencv-doc) is not installed");
    VShapePPCA prior;
    ASSERT_TRUE(prior.train(train));
    prior.shape_data_ratio = static_cast<double>(train.size());
    const std::vector<VPoint2DVec> held = visiontest::scaled_digit_shapes(0, 400, 3);
    ASSERT_EQ(held.size(), 3u);
    VPseudoRandGen gen(17);
    double with_evidence = 0, maxima = 0, gaps = 0, gaps_at_maxima = 0;
    for (const VPoint2DVec& truth : held) {
        const visiontest::BumpMaps maps = visiontest::held_out_maps_with_gaps(truth, &gen);
        VSRand(21);
        const VPoint2DVec fitted = prior.fit(visiontest::raw_maps(maps));
        ASSERT_EQ(fitted.inq_no_points(), 16u);
        VPoint2DVec partial = truth;
        partial[3].set_flag = partial[11].set_flag = false;
        const VPoint2DVec completed = prior.predict(partial);
        ASSERT_EQ(completed.inq_no_points(), 16u);
        double e = 0;
        for (unsigned int i = 0; i < 16; ++i) {
            if (i % 8 == 3)
                gaps += std::hypot(fitted[i].x - completed[i].x, fitted[i].y - completed[i].y) / 6;
            else
                e += std::hypot(fitted[i].x - truth[i].x, fitted[i].y - truth[i].y);
        }
        with_evidence += e / 14;
        VPoint2DVec top;
        for (const auto& m : maps)
            top.push_back(m->inq_max_position());
        maxima += visiontest::mean_point_error(top, truth);
        for (const unsigned int i : {3u, 11u})
            gaps_at_maxima += std::hypot(top[i].x - completed[i].x, top[i].y - completed[i].y) / 6;
    }
    EXPECT_LT(with_evidence / held.size(), 1.5);
    EXPECT_GT(maxima / held.size(), 3.0);
    // The unsupported points move most of the way from the maxima towards
    // the completion.
    EXPECT_LT(gaps, 0.35 * gaps_at_maxima);
}

// The settings element is the factor prior's "VShapeFactor" under the
// sub-type "VShapePPCA"; the read prior predicts and fits as the written.
TEST(VShapePPCATest, ComponentElementRoundTrips)
{
    const std::vector<VPoint2DVec> train = visiontest::scaled_digit_shapes(0, 0, 100);
    KYTEST_REQUIRE(!(train.size() < 50u), "digits.png (opencv-doc) is not installed");
    VShapePPCA prior;
    prior.no_factors = 4;
    prior.max_rand_starts = 2;
    ASSERT_TRUE(prior.train(train));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Messages m;
    const std::shared_ptr<VShapeBase> read = visiontest::component_round_trip(prior, dir.path(), "prior.xml");
    const auto back = std::dynamic_pointer_cast<VShapePPCA>(read);
    ASSERT_NE(back, nullptr);
    VXmlDoc saved(VString(QDir(dir.path()).filePath("prior.xml")));
    ASSERT_TRUE(saved.is_ok());
    EXPECT_EQ(saved.inq_root().inq_first_child().inq_name().to_std_string(), "VShapeFactor");
    EXPECT_EQ(back->no_factors, 4);
    EXPECT_EQ(back->max_rand_starts, 2);
    EXPECT_EQ(back->no_points, 16);
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 410, 1)[0];
    VPoint2DVec partial = truth;
    for (unsigned int i = 0; i < 16; i += 3)
        partial[i].set_flag = false;
    const VPoint2DVec p1 = prior.predict(partial), p2 = back->predict(partial);
    VPseudoRandGen gen(2);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 3.0, false, 0, &gen);
    VSRand(5);
    const VPoint2DVec f1 = prior.fit(visiontest::raw_maps(maps));
    VSRand(5);
    const VPoint2DVec f2 = back->fit(visiontest::raw_maps(maps));
    visiontest::expect_same_results(p1, p2, f1, f2, 16);
    // copy_config takes a PPCA prior's settings.
    VShapePPCA to;
    to.copy_config(&prior);
    EXPECT_EQ(to.no_factors, 4);
}
