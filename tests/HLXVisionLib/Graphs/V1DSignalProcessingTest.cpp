// The 1-D filters against numpy.correlate over the interior ('valid')
// outputs, with the untouched ends, the hand-worked derivatives of a
// parabola and the Gaussian's kernel sums.
#include "HLXVisionLib/Graphs/V1DSignalProcessing.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

// The samples become the columns of a one-row array, which is the layout the filters read: the
// constructor takes rows before columns, so swapping the two would make a column vector.
VArray row(const std::vector<double>& v)
{
    return VArray(v.data(), 1u, static_cast<unsigned int>(v.size()));
}

// Flattens all elements in storage order, which is row after row, so a result with two rows can be
// compared with a single list.
std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

}  // namespace

TEST(V1DSignalProcessing, ParabolaDerivativesAndRefusedAccuracy)
{
    const VArray s = row({0, 1, 4, 9, 16});
    // Accuracy 2 is the central difference: index 1 gives (4 - 0) / 2 = 2 and index 3 gives (16 -
    // 4) / 2 = 6. Indices 0 and 4 lack a neighbour on one side and stay 0.
    EXPECT_EQ(values(V1DSignalProcessing::calculate_first_derivative(s, 1.0, 2)),
              (std::vector<double>{0, 2, 4, 6, 0}));
    EXPECT_EQ(values(V1DSignalProcessing::calculate_second_derivative(s, 1.0, 2)),
              (std::vector<double>{0, 2, 2, 2, 0}));
    // The spacing divides the second derivative once.
    EXPECT_EQ(values(V1DSignalProcessing::calculate_second_derivative(s, 2.0, 2)),
              (std::vector<double>{0, 1, 1, 1, 0}));
    // Halving the spacing doubles the first derivative: index 1 is (4 - 0) / 2 / 0.5 = 4.
    EXPECT_EQ(values(V1DSignalProcessing::calculate_first_derivative(s, 0.5, 2)),
              (std::vector<double>{0, 4, 8, 12, 0}));
    // Higher accuracies are exact on a parabola in the interior.
    std::vector<double> p(12);
    for (int i = 0; i < 12; ++i)
        p[i] = 0.5 * i * i - 3 * i + 1;
    // Accuracy 6 takes seven samples and accuracy 4 takes five, so three and two outputs stay 0 at
    // each end. In between, the parabola's derivatives are i - 3 and 1.
    const VArray first6 = V1DSignalProcessing::calculate_first_derivative(row(p), 1.0, 6);
    const VArray second4 = V1DSignalProcessing::calculate_second_derivative(row(p), 1.0, 4);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(first6.inq_data_ptr()[i], i >= 3 && i < 9 ? i - 3.0 : 0.0, 1e-12) << i;
        EXPECT_NEAR(second4.inq_data_ptr()[i], i >= 2 && i < 10 ? 1.0 : 0.0, 1e-12) << i;
    }

    // The collector must exist before the refused calls, since it is asked for their messages
    // afterwards. A refused accuracy still returns zeros in the signal's shape.
    visiontest::Messages m;
    EXPECT_EQ(values(V1DSignalProcessing::calculate_first_derivative(s, 1.0, 3)), std::vector<double>(5, 0.0));
    EXPECT_EQ(values(V1DSignalProcessing::calculate_second_derivative(s, 1.0, 5)), std::vector<double>(5, 0.0));
    EXPECT_TRUE(m.has("V1DSignalProcessing::calculate_first_derivative: incorrect choice of accuracy"));
    EXPECT_TRUE(m.has("V1DSignalProcessing::calculate_second_derivative: incorrect choice of accuracy"));
}

TEST(V1DSignalProcessing, GaussianAndHighPassOfAConstant)
{
    const VArray c = row(std::vector<double>(20, 5.0));
    struct Case {
        double sigma;
        double sum;  // the seven densities' sum
    };
    // The kernel is not scaled to sum to 1, so a constant loses some height. With sigma 2 the
    // seven densities cover only 0.923, which turns 5 into about 4.615 and leaves about 0.385 for
    // the high pass.
    for (const Case& k : {Case{1.0, 0.9997293592899715}, Case{2.0, 0.923024787150051}}) {
        SCOPED_TRACE(k.sigma);
        const VArray low = V1DSignalProcessing::apply_gaussian(c, k.sigma);
        const VArray high = V1DSignalProcessing::apply_high_pass(c, k.sigma);
        for (int i = 0; i < 20; ++i) {
            const bool inside = i >= 3 && i < 17;
            EXPECT_NEAR(low.inq_data_ptr()[i], inside ? 5.0 * k.sum : 0.0, 1e-11) << i;
            EXPECT_NEAR(high.inq_data_ptr()[i], inside ? 5.0 - 5.0 * k.sum : 0.0, 1e-11) << i;
        }
    }
    visiontest::Messages m;
    // NaN compares false with everything, so a plain "sigma <= 0" test would let it through; it
    // has to be refused like 0 and -1. Three values through two filters make the six messages
    // counted below.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        const VArray z = V1DSignalProcessing::apply_gaussian(c, bad);
        EXPECT_EQ(values(z), std::vector<double>(20, 0.0));
        EXPECT_EQ(values(V1DSignalProcessing::apply_high_pass(c, bad)), std::vector<double>(20, 0.0));
    }
    EXPECT_EQ(m.count(), 6u);
}

TEST(V1DSignalProcessing, FiltersMatchNumpyCorrelate)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 rng(11);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> sig(41), odd(5), even(4);
    for (double& v : sig)
        v = g(rng);
    for (double& v : odd)
        v = g(rng);
    for (double& v : even)
        v = g(rng);
    const VArray S = row(sig);
    // numpy's correlate does not flip the kernel, so this fixes convolve_filter as a correlation.
    // The helper puts the valid outputs at (length - 1) / 2: five taps on 41 samples give 37
    // values, at indices 2 to 38.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import norm
s, k5, k4 = A[0].ravel(), A[1].ravel(), A[2].ravel()
def padded(k):
    h = (len(k) - 1) // 2
    v = np.correlate(s, k, 'valid')
    r = np.zeros_like(s)
    r[h:h + len(v)] = v
    return r
d1 = {2: [-1/2, 0, 1/2], 4: [1/12, -2/3, 0, 2/3, -1/12], 6: [-1/60, 3/20, -3/4, 0, 3/4, -3/20, 1/60]}
d2 = {2: [1, -2, 1], 4: [-1/12, 4/3, -5/2, 4/3, -1/12], 6: [1/90, -3/20, 3/2, -49/18, 3/2, -3/20, 1/90]}
out(padded(k5), padded(k4))
for a in (2, 4, 6):
    out(padded(np.array(d1[a])) / 0.25, padded(np.array(d2[a])) / 0.25)
for sigma in (0.7, 1.5):
    gk = norm.pdf(np.arange(7), 3, sigma)
    d = np.zeros(7); d[3] = 1
    out(padded(gk), padded(d - gk))
)",
                                                            {S, row(odd), row(even)});
    ASSERT_TRUE(ref.ok) << ref.error;
    // Two kernel rows come first, then first and second derivative for three accuracies, then low
    // and high pass for two sigmas: 2 + 6 + 4 = 12.
    ASSERT_EQ(ref.rows.size(), 12u);
    // A failed size check leaves only this lambda, before the loop could read past the shorter
    // result; the remaining comparisons still run.
    auto expect_close = [](const VArray& ours, const std::vector<double>& theirs, const char* what) {
        ASSERT_EQ(ours.inq_no_elements(), theirs.size()) << what;
        for (size_t i = 0; i < theirs.size(); ++i)
            EXPECT_NEAR(ours.inq_data_ptr()[i], theirs[i], 1e-12) << what << " " << i;
    };
    expect_close(V1DSignalProcessing::convolve_filter(S, row(odd)), ref.rows[0], "odd kernel");
    // An even kernel: numpy's 'valid' outputs land from h = 1 on; the last
    // output, which would need one sample past the end, is left to the
    // filter's own rule.
    const VArray ev = V1DSignalProcessing::convolve_filter(S, row(even));
    // Compares indices 0 to 38. With four taps output i reads samples i - 1 to i + 2, so 38 is the
    // last one that fits into 41 samples.
    for (size_t i = 0; i + 2 < sig.size(); ++i)
        EXPECT_NEAR(ev.inq_data_ptr()[i], ref.rows[1][i], 1e-12) << i;
    // Starts behind the two kernel rows. Each r++ below takes the next reference row, so the calls
    // must keep the order in which the script writes its results.
    int r = 2;
    for (unsigned int a : {2u, 4u, 6u}) {
        SCOPED_TRACE(a);
        expect_close(V1DSignalProcessing::calculate_first_derivative(S, 0.25, a), ref.rows[r++], "first");
        expect_close(V1DSignalProcessing::calculate_second_derivative(S, 0.25, a), ref.rows[r++], "second");
    }
    for (double sigma : {0.7, 1.5}) {
        SCOPED_TRACE(sigma);
        expect_close(V1DSignalProcessing::apply_gaussian(S, sigma), ref.rows[r++], "gaussian");
        expect_close(V1DSignalProcessing::apply_high_pass(S, sigma), ref.rows[r++], "high pass");
    }
}

TEST(V1DSignalProcessing, ShortAndEmptySignals)
{
    // Shorter than the kernel: nothing in the interior, all zeros.
    EXPECT_EQ(values(V1DSignalProcessing::apply_gaussian(row({1, 2, 3}), 1.0)), std::vector<double>(3, 0.0));
    EXPECT_TRUE(V1DSignalProcessing::convolve_filter(VArray(), row({1, 2, 3})).inq_is_empty());
    // An empty kernel leaves zeros of the signal's shape.
    EXPECT_EQ(values(V1DSignalProcessing::convolve_filter(row({1, 2}), VArray())), std::vector<double>(2, 0.0));
    // Only the first row is filtered.
    VArray two(2, 5);
    for (unsigned int i = 0; i < 10; ++i)
        two.inq_data_ptr()[i] = i * i;
    // The result keeps the 2 x 5 shape. The first row holds 0, 1, 4, 9, 16 and gives 2 in its
    // interior; the second row, 25 to 81, is not filtered and its outputs stay 0.
    const VArray d = V1DSignalProcessing::calculate_second_derivative(two, 1.0, 2);
    EXPECT_EQ(values(d), (std::vector<double>{0, 2, 2, 2, 0, 0, 0, 0, 0, 0}));
}
