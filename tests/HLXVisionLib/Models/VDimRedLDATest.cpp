// Linear discriminant reduction against numpy, scipy's generalised
// symmetric eigensolver and scikit-learn's discriminant analysis on the
// wine and digits sets bundled with python3-sklearn; the principal-component
// step, truncation, persistence and refused input.
#include "HLXVisionLib/Models/VDimRedLDA.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Numpy results arrive as flat rows of doubles and are copied here in storage order, so the
// element order of the source must be that of VArray. A length that differs from rows * cols fails
// the test without stopping it, since gtest's ASSERT macros cannot be used in a function that
// returns a value. The loop therefore stops at the shorter of the two lengths.
VArray matrix(const std::vector<double>& values, unsigned int rows, unsigned int cols)
{
    EXPECT_EQ(values.size(), static_cast<size_t>(rows) * cols);
    VArray a(rows, cols);
    for (size_t i = 0; i < values.size() && i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = values[i];
    return a;
}

// |cos| of column c of a against column c of b (both D rows).
double abs_cosine(const VArray& a, const VArray& b, unsigned int c)
{
    // An eigenvector is fixed just up to sign and length, so directions are compared by angle
    // alone. For (1, 2) against (-2, -4), ab = -10, aa = 5 and bb = 20, which gives 10 / sqrt(100)
    // = 1. A zero column gives 0 / 0, a NaN that fails the comparisons made by the callers.
    double ab = 0, aa = 0, bb = 0;
    for (unsigned int r = 0; r < a.inq_no_rows(); ++r) {
        const double x = *a.inq_data_ptr(r, c), y = *b.inq_data_ptr(r, c);
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return std::fabs(ab) / std::sqrt(aa * bb);
}

// Largest absolute difference over the largest magnitude in b, so b must be the reference. With a
// = {1, 2} and b = {1, 4} the result is 2 / 4 = 0.5. The error is relative to the whole array, not
// to each element, so tiny entries next to large ones do not dominate.
double max_rel_diff(const VArray& a, const VArray& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.inq_no_elements());
    double scale = 0, m = 0;
    for (unsigned int i = 0; i < b.inq_no_elements(); ++i)
        scale = std::max(scale, std::fabs(b.inq_data_ptr()[i]));
    for (unsigned int i = 0; i < a.inq_no_elements() && i < b.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b.inq_data_ptr()[i]));
    return m / scale;
}

// The columns have unit length and a positive largest-magnitude entry.
void expect_canonical_columns(const VArray& P)
{
    // Eigenvectors come with arbitrary sign and length, and this pins the convention that makes
    // the projection reproducible. The column (0.6, -0.8) has length 1 but fails, because its
    // largest entry is negative.
    for (unsigned int c = 0; c < P.inq_no_cols(); ++c) {
        double n = 0, big = 0;
        for (unsigned int r = 0; r < P.inq_no_rows(); ++r) {
            const double v = *P.inq_data_ptr(r, c);
            n += v * v;
            // big keeps its sign while the comparison uses magnitudes. It starts at 0, so an
            // all-zero column leaves it there and fails the check for a positive value.
            if (std::fabs(v) > std::fabs(big))
                big = v;
        }
        EXPECT_NEAR(n, 1.0, 1e-12) << c;
        EXPECT_GT(big, 0.0) << c;
    }
}

// K identities of n samples each in D dimensions, drawn around separated
// means, and their identities (a row).
void grouped_data(unsigned int D, unsigned int K, unsigned int n, unsigned seed, VArray* X, VArray* ids)
{
    // A fixed seed makes runs repeat with the same standard library. The expected numbers are
    // computed from the drawn data, not stored, so another library's normal_distribution does no
    // harm.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    *X = VArray(D, K * n);
    *ids = VArray(1, K * n);
    for (unsigned int k = 0; k < K; ++k)
        for (unsigned int j = 0; j < n; ++j) {
            // The samples of one identity sit in consecutive columns: with n = 10, sample 3 of
            // identity 2 is column 23.
            const unsigned int col = k * n + j;
            ids->inq_data_ptr()[col] = k;
            // The noise widens by a tenth per row, and identity k is shifted by 3k in the rows
            // divisible by k + 2. Identity 0 stays at the origin, identity 1 moves by 3 in rows 0,
            // 3, 6 and so on, and identity 2 moves by 6 in rows 0, 4, 8. The three means are thus
            // not on one line when D is at least 4, which leaves two real discriminant directions.
            for (unsigned int d = 0; d < D; ++d)
                *X->inq_data_ptr(d, col) = g(gen) * (1.0 + 0.1 * d) + (d % (k + 2) == 0 ? 3.0 * k : 0.0);
        }
}

// Makes a built element the root of its own document and takes the node back from there. doc is
// declared before node, so the node is destroyed first and does not outlive its document.
struct Readable {
    VXmlDoc doc;
    VXmlNode node;
    explicit Readable(const VXmlNode& built)
    {
        doc.set_root(built);
        node = doc.inq_root();
    }
};

}  // namespace

// Scatters from the Part's formulas in numpy; directions against
// scipy.linalg.eigh(Sb, Sw), and on a class-balanced subset against
// scikit-learn's eigen solver. The 13 wine features need no reduction
// step (20 principal components of 13 dimensions are a rotation).
TEST(VDimRedLDATest, WineMatchesScipyAndScikitLearn)
{
    // Sw and Sb are plain sums, not divided by a sample count, and Sb is taken about the mean of
    // the class means, so class sizes carry no weight in it. scikit-learn does weight classes by
    // their size, hence the second fit on equally large classes. eigh sorts its eigenvalues in
    // ascending order, so the columns are reversed to put the strongest discriminant first.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import scipy.linalg
from sklearn.datasets import load_wine
from sklearn.discriminant_analysis import LinearDiscriminantAnalysis
X, y = load_wine(return_X_y=True)
def scatters(X, y):
    groups = [X[y == k] for k in np.unique(y)]
    means = [g.mean(axis=0) for g in groups]
    Sw = sum((g - m).T @ (g - m) for g, m in zip(groups, means))
    mm = sum(means) / len(means)
    Sb = sum(np.outer(m - mm, m - mm) for m in means)
    return Sw, Sb
Sw, Sb = scatters(X, y)
w, V = scipy.linalg.eigh(Sb, Sw)
V = V[:, ::-1][:, :2]
V = V / np.linalg.norm(V, axis=0)
Xc = X - X.mean(axis=0)
err = np.sum((Xc @ V @ V.T - Xc) ** 2)
out(X.shape, X.T, y, Sw, Sb, V, err)
n = min(np.bincount(y))
keep = np.concatenate([np.where(y == k)[0][:n] for k in np.unique(y)])
lda = LinearDiscriminantAnalysis(solver='eigen').fit(X[keep], y[keep])
out(keep, lda.scalings_[:, :2])
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    // Each argument of out becomes one row: seven from the first call and two from the second.
    // Adding an argument in the script shifts the indices used below.
    ASSERT_EQ(ref.rows.size(), 9u);
    // scikit-learn keeps one sample per row while the library keeps one per column, so the shape
    // reads (N, D) and the script writes X.T.
    const unsigned int N = static_cast<unsigned int>(ref.rows[0][0]), D = static_cast<unsigned int>(ref.rows[0][1]);
    const VArray X = matrix(ref.rows[1], D, N);
    const VArray ids = matrix(ref.rows[2], 1, N);

    EXPECT_LT(max_rel_diff(VDimRedLDA::compute_within_individual_matrix(X, ids), matrix(ref.rows[3], D, D)), 1e-9);
    EXPECT_LT(max_rel_diff(VDimRedLDA::compute_between_individual_covariance(X, ids), matrix(ref.rows[4], D, D)),
              1e-9);

    VDimRedLDA lda(20);
    lda.set_output_dimensions(2);
    const double err = lda.train(X, ids);
    ASSERT_EQ(lda.inq_output_dimensions(), 2);
    EXPECT_EQ(lda.inq_input_dimensions(), int(D));
    const VArray& P = lda.inq_projection();
    ASSERT_EQ(P.inq_no_rows(), D);
    ASSERT_EQ(P.inq_no_cols(), 2u);
    const VArray V = matrix(ref.rows[5], D, 2);
    // The cosine ignores sign and length; expect_canonical_columns then fixes both, so together
    // they determine each column.
    for (unsigned int c = 0; c < 2; ++c)
        EXPECT_GE(abs_cosine(P, V, c), 1 - 1e-9) << c;
    expect_canonical_columns(P);
    // The value train returns is the summed squared error of the centred data after projecting
    // with V and back with its transpose. The columns of V are orthogonal with respect to Sw but
    // not in general to each other, so this is not the error of an orthogonal projection. The
    // tolerance scales with the reference because the error depends on the units of the features.
    EXPECT_NEAR(err, ref.rows[6][0], 1e-9 * ref.rows[6][0]);

    // The balanced subset against scikit-learn's scalings.
    const VArray keep = matrix(ref.rows[7], 1, static_cast<unsigned int>(ref.rows[7].size()));
    // keep holds column numbers stored as doubles. The labels must be gathered in the same order
    // as the columns, or samples would be trained under another class.
    const VArray Xs = X.inq_cols_by_index(keep);
    VArray ids_s(1, keep.inq_no_elements());
    for (unsigned int i = 0; i < keep.inq_no_elements(); ++i)
        ids_s.inq_data_ptr()[i] = ids.inq_data_ptr()[static_cast<unsigned int>(keep.inq_data_ptr()[i])];
    VDimRedLDA balanced(20);
    balanced.set_output_dimensions(2);
    // The identities go in as a column here and as a row above; train has to accept both.
    balanced.train(Xs, ids_s.inq_transpose());
    const VArray S = matrix(ref.rows[8], D, 2);
    ASSERT_EQ(balanced.inq_projection().inq_no_cols(), 2u);
    for (unsigned int c = 0; c < 2; ++c)
        EXPECT_GE(abs_cosine(balanced.inq_projection(), S, c), 1 - 1e-9) << c;
}

// Digits have constant pixels: Sw is singular until the principal-component
// step of 20 dimensions has run (numpy's SVD, then the same discriminant).
TEST(VDimRedLDATest, DigitsNeedThePrincipalComponentStep)
{
    // The discriminant is solved in the 20-dimensional space of Z and its directions are mapped
    // back to pixels with B.T, so P has one row per pixel like the learned projection. Ten digit
    // classes leave at most nine directions with a nonzero between-class scatter, hence the nine
    // columns.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import scipy.linalg
from sklearn.datasets import load_digits
X, y = load_digits(return_X_y=True)
Xc = (X - X.mean(axis=0)).T
U, s, Vt = np.linalg.svd(Xc, full_matrices=False)
B = U[:, :20].T
Z = B @ Xc
groups = [Z[:, y == k] for k in np.unique(y)]
means = [g.mean(axis=1) for g in groups]
Sw = sum((g - m[:, None]) @ (g - m[:, None]).T for g, m in zip(groups, means))
mm = sum(means) / len(means)
Sb = sum(np.outer(m - mm, m - mm) for m in means)
w, V = scipy.linalg.eigh(Sb, Sw)
P = B.T @ V[:, ::-1][:, :9]
out(X.shape, X.T, y, P)
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 4u);
    const unsigned int N = static_cast<unsigned int>(ref.rows[0][0]), D = static_cast<unsigned int>(ref.rows[0][1]);
    const VArray X = matrix(ref.rows[1], D, N);
    const VArray ids = matrix(ref.rows[2], 1, N);

    VDimRedLDA lda(20);
    lda.set_output_dimensions(9);
    lda.train(X, ids);
    const VArray P = matrix(ref.rows[3], D, 9);
    ASSERT_EQ(lda.inq_projection().inq_no_rows(), D);
    ASSERT_EQ(lda.inq_projection().inq_no_cols(), 9u);
    // The script does not normalise P, which is fine for a comparison by angle; the lengths are
    // checked on the learned columns afterwards.
    for (unsigned int c = 0; c < 9; ++c)
        EXPECT_GE(abs_cosine(lda.inq_projection(), P, c), 1 - 1e-9) << c;
    expect_canonical_columns(lda.inq_projection());

    // Without the step (2000 is not below N - K - 1) the scatter of the
    // raw pixels is singular: a warning, nothing learned, 0.
    VDimRedLDA raw(2000);
    raw.set_output_dimensions(9);
    // Declared just before the refused call, and counted before lda is trained again below, which
    // is refused in its turn.
    Messages m;
    EXPECT_EQ(raw.train(X, ids), 0.0);
    EXPECT_TRUE(raw.inq_projection().inq_is_empty());
    EXPECT_TRUE(raw.inq_mean().inq_is_empty());
    // The requested output dimensions are a setting and survive a failed training, although no
    // projection exists.
    EXPECT_EQ(raw.inq_output_dimensions(), 9);
    EXPECT_EQ(m.count(), 1u);
    // A trained model keeps what it had.
    const VArray before = lda.inq_projection();
    // Changing the setting must not touch the learned projection, and neither must the refused
    // training that follows.
    lda.set_no_dim_pca(2000);
    EXPECT_EQ(lda.train(X, ids), 0.0);
    EXPECT_TRUE(lda.inq_projection() == before);
}

// Three identities of ten samples in 25 dimensions: the step runs for 20
// (20 < 30 - 3 - 1), whose projection then lies in the span of the 20
// leading principal directions (numpy's SVD), and does not for 26.
// Output dimensions above the identity count are truncated to K - 1.
TEST(VDimRedLDATest, PrincipalStepRuleAndTruncation)
{
    VArray X, ids;
    grouped_data(25, 3, 10, 5, &X, &ids);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X = A[0]
U, s, Vt = np.linalg.svd(X - X.mean(axis=1)[:, None], full_matrices=False)
out(U[:, 20:].T)
)",
                                                            {X});
    ASSERT_TRUE(ref.ok) << ref.error;
    // With 25 rows and 30 samples U has 25 columns, so U[:, 20:] holds the five directions left
    // out by a 20-dimensional step: 125 values, hence 5 rows of 25.
    const VArray trailing = matrix(ref.rows[0], static_cast<unsigned int>(ref.rows[0].size() / 25), 25);

    // There are 30 samples and 3 identities, so the step runs while no_dim_pca is below 26; 26
    // itself is the first value that skips it. Asking for 5 or 4 dimensions exceeds the identity
    // count and is cut to 2 with one warning. Asking for 3 equals the count, so it is kept as 3
    // without a warning.
    const struct {
        unsigned int no_dim_pca;
        int asked;
        int kept;
        size_t warnings;
        bool in_leading_span;
    } cases[] = {
        {20, 2, 2, 0, true}, {26, 2, 2, 0, false}, {20, 5, 2, 1, true}, {20, 3, 3, 0, true}, {26, 4, 2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.no_dim_pca << " " << c.asked);
        VDimRedLDA lda(c.no_dim_pca);
        lda.set_output_dimensions(c.asked);
        Messages m;
        lda.train(X, ids);
        EXPECT_EQ(m.count(), c.warnings);
        ASSERT_EQ(lda.inq_output_dimensions(), c.kept);
        ASSERT_EQ(lda.inq_projection().inq_no_cols(), unsigned(c.kept));
        // Each entry is the inner product of a trailing principal direction with a learned column.
        // All are zero, up to rounding, exactly when the columns lie in the span of the 20 leading
        // directions. The largest magnitude is the greater of the maximum and the negated minimum,
        // for example 0.4 for a range from -0.4 to 0.1.
        const VArray leak = trailing * lda.inq_projection();
        const double largest = std::max(leak.inq_max_val(), -leak.inq_min_val());
        if (c.in_leading_span)
            EXPECT_LT(largest, 1e-9);
        else
            EXPECT_GT(largest, 1e-3);
        expect_canonical_columns(lda.inq_projection());
        // The mean reduces to an exact zero column.
        const VArray zero = lda.reduce_dim(lda.inq_mean());
        ASSERT_EQ(zero.inq_no_rows(), unsigned(c.kept));
        EXPECT_EQ(zero.inq_no_cols(), 1u);
        for (unsigned int k = 0; k < zero.inq_no_elements(); ++k)
            EXPECT_EQ(zero.inq_data_ptr()[k], 0.0);
    }
}

// The statics on two small groups: scatters and the Gram form against
// numpy; no data warn and give empty arrays.
TEST(VDimRedLDATest, ScatterStatics)
{
    const VArray a = matrix({1, 2, 4, 0, 1, 5}, 2, 3);
    const VArray b = matrix({7, 9, 3, 2}, 2, 2);
    // A group of one sample equals its own mean and adds nothing to the within scatter, yet its
    // mean counts as much as the others in the between scatter.
    const VArray e = matrix({-2, 4}, 2, 1);
    const std::vector<VArray> groups{a, b, e};
    // The dual form is the K x K Gram matrix of the centred means, here 3 x 3 beside the 2 x 2
    // between scatter. The two share their nonzero eigenvalues, which is what makes the smaller
    // one usable when there are fewer identities than dimensions.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
gs = A
means = [g.mean(axis=1) for g in gs]
Sw = sum((g - m[:, None]) @ (g - m[:, None]).T for g, m in zip(gs, means))
mm = sum(means) / len(means)
Sb = sum(np.outer(m - mm, m - mm) for m in means)
G = np.stack(means, axis=1)
Gc = G - G.mean(axis=1)[:, None]
out(Sw, Sb, G, Gc.T @ Gc)
)",
                                                            groups);
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_LT(max_rel_diff(VDimRedLDA::compute_within_individual_covariance(groups), matrix(ref.rows[0], 2, 2)), 1e-14);
    EXPECT_LT(max_rel_diff(VDimRedLDA::compute_between_individual_covariance(groups), matrix(ref.rows[1], 2, 2)), 1e-14);
    EXPECT_LT(max_rel_diff(VDimRedLDA::inq_mean_array(groups), matrix(ref.rows[2], 2, 3)), 1e-14);
    EXPECT_LT(max_rel_diff(VDimRedLDA::compute_between_individual_covariance_dual(groups), matrix(ref.rows[3], 3, 3)),
              1e-14);

    // No groups at all, an empty group among filled ones, and groups of 2 and 3 rows that cannot
    // share a mean: the functions treat all three as having no data.
    const struct {
        std::vector<VArray> groups;
    } empty_cases[] = {{{}}, {{VArray(), a}}, {{a, VArray(3, 2)}}};
    for (const auto& c : empty_cases) {
        Messages m;
        EXPECT_TRUE(VDimRedLDA::compute_within_individual_covariance(c.groups).inq_is_empty());
        EXPECT_TRUE(VDimRedLDA::compute_between_individual_covariance(c.groups).inq_is_empty());
        EXPECT_TRUE(VDimRedLDA::compute_between_individual_covariance_dual(c.groups).inq_is_empty());
        EXPECT_TRUE(m.has("VDimRedLDA::compute_within_individual_covariance -- no data present\n"));
        EXPECT_TRUE(m.has("VDimRedLDA::compute_between_individual_covariance -- no data present\n"));
        EXPECT_TRUE(m.has("VDimRedLDA::compute_between_individual_covariance_dual -- no data present\n"));
        // One warning from each of the three calls and no more.
        EXPECT_EQ(m.count(), 3u);
    }
}

// Refused training leaves the model as it was and gives 0.
TEST(VDimRedLDATest, RefusedTraining)
{
    VArray X, ids;
    grouped_data(4, 3, 8, 9, &X, &ids);
    VDimRedLDA lda(20);
    lda.set_output_dimensions(2);
    // A positive error from the good training makes the 0 of the refused calls below
    // distinguishable from success.
    ASSERT_GT(lda.train(X, ids), 0.0);
    const VArray P = lda.inq_projection();
    const VArray mu = lda.inq_mean();

    VArray nan_data = X;
    // A single NaN among the 96 values has to be enough for refusal.
    nan_data.inq_data_ptr()[5] = std::nan("");
    // 2 x 12 holds 24 elements, as many as there are data columns, so a check of the element count
    // alone would let it pass; the shape has to be looked at.
    VArray block_ids(2, 12);
    // One sample per identity, no step: Sw is zero.
    VArray singles(4, 5), single_ids(1, 5);
    // The values are finite and the sizes agree, so this case gets past the input checks and fails
    // in the solver: each sample is its own class mean and leaves no scatter.
    for (unsigned int i = 0; i < 20; ++i)
        singles.inq_data_ptr()[i] = (i * 7) % 5 + 0.5 * i;
    for (unsigned int i = 0; i < 5; ++i)
        single_ids.inq_data_ptr()[i] = i;
    const struct {
        const char* what;
        VArray data;
        VArray ids;
        const char* warning;
    } cases[] = {
        {"too few ids", X, ids.inq_cols(0, 10), "VDimRedLDA::train -- data matrix must be full and have same number of columns as identities\n"},
        {"empty data", VArray(), VArray(), "VDimRedLDA::train -- data matrix must be full and have same number of columns as identities\n"},
        {"ids not a vector", X, block_ids, "VDimRedLDA::train -- data matrix must be full and have same number of columns as identities\n"},
        {"not finite", nan_data, ids, "VDimRedLDA::train -- the data and identities must be finite numbers\n"},
        {"singular scatter", singles, single_ids,
         "VDimRedLDA::train -- the within-identity scatter is singular or not positive definite; the model is "
         "unchanged\n"},
    };
    // One model goes through all the cases, so a change made by an earlier refusal would also show
    // in the later ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Messages m;
        EXPECT_EQ(lda.train(c.data, c.ids), 0.0);
        EXPECT_TRUE(m.has(c.warning));
        EXPECT_TRUE(lda.inq_projection() == P);
        EXPECT_TRUE(lda.inq_mean() == mu);
        EXPECT_EQ(lda.inq_output_dimensions(), 2);
        EXPECT_EQ(lda.inq_input_dimensions(), 4);
    }
    Messages m;
    // Without identities there are no classes to separate, so the one-argument form refuses even
    // good data.
    EXPECT_EQ(lda.train(X), 0.0);
    EXPECT_TRUE(m.has("VDimRedLDA::train -- must supply data identities to train\n"));
    EXPECT_TRUE(lda.inq_projection() == P);
    // Reduction of the wrong size, or by an untrained model, is refused.
    EXPECT_TRUE(lda.reduce_dim(VArray(3, 2)).inq_is_empty());
    EXPECT_TRUE(lda.reconstruct(VArray(3, 2)).inq_is_empty());
    EXPECT_TRUE(VDimRedLDA(20).reduce_dim(X).inq_is_empty());
}

// Settings, parameters with their side file, the model stream and the
// component element all read back to bit-identical reductions.
TEST(VDimRedLDATest, PersistenceIsExact)
{
    kytest::ScratchDir dir;
    VArray X, ids;
    grouped_data(6, 3, 12, 21, &X, &ids);
    VXmlDoc doc;

    // Untrained: an empty node and no side file.
    {
        VDimRedLDA untrained(20);
        // The returned element is empty and the side file must not appear either, or a later load
        // could pick up a file with no model in it.
        EXPECT_TRUE(untrained.write_params_to_xml(doc, VString(dir.file("model.xml").c_str())).is_empty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("model_dr_lda.bin"))));
    }

    VDimRedLDA lda(20);
    lda.set_output_dimensions(2);
    lda.train(X, ids);
    // The reference for the read-back checks below; each of them reduces the same X with a
    // restored model.
    const VArray Y = lda.reduce_dim(X);
    ASSERT_EQ(Y.inq_no_rows(), 2u);

    // Settings.
    {
        Readable config(lda.write_config_to_xml(doc));
        EXPECT_EQ(config.node.inq_name(), "VDimRedLDA");
        // Starts from 7 so that finding 20 afterwards proves the value was read and not left over
        // from construction.
        VDimRedLDA other(7);
        ASSERT_TRUE(other.read_config_from_xml(config.node));
        EXPECT_EQ(other.inq_no_dim_pca(), 20u);
        EXPECT_EQ(other.inq_output_dimensions(), 2);
    }
    // Parameters: model.xml gives model_dr_lda.bin.
    {
        Readable params(lda.write_params_to_xml(doc, VString(dir.file("model.xml").c_str())));
        EXPECT_EQ(params.node.inq_name(), "VDimRedLDA_params");
        VString src, in;
        ASSERT_TRUE(params.node.inq_prop_val("src", &src));
        EXPECT_EQ(src.to_std_string(), dir.file("model_dr_lda.bin"));
        ASSERT_TRUE(params.node.inq_prop_val("input_dimensions", &in));
        EXPECT_EQ(in, "6");
        EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("model_dr_lda.bin"))));
        VDimRedLDA back(20);
        ASSERT_TRUE(back.read_params_from_xml(params.node));
        EXPECT_EQ(back.inq_output_dimensions(), 2);
        const VArray Yb = back.reduce_dim(X);
        ASSERT_EQ(Yb.inq_no_elements(), Y.inq_no_elements());
        // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. It holds because
        // the doubles are stored in binary and not as decimal text.
        EXPECT_EQ(std::memcmp(Yb.inq_data_ptr(), Y.inq_data_ptr(), sizeof(double) * Y.inq_no_elements()), 0);
    }
    // The model stream: counts, mean, projection.
    {
        const std::string path = dir.file("stream.bin");
        ASSERT_TRUE(lda.save(VString(path.c_str())));
        const QByteArray bytes = visiontest::file_bytes(path);
        ASSERT_GE(bytes.size(), 8);
        int counts[2];
        // The stream opens with two 4-byte integers, input dimensions and then output dimensions.
        // memcpy reads them without any demand on the alignment of the buffer.
        std::memcpy(counts, bytes.constData(), 8);
        EXPECT_EQ(counts[0], 6);
        EXPECT_EQ(counts[1], 2);
        VDimRedLDA back(20);
        ASSERT_TRUE(back.load(VString(path.c_str())));
        const VArray Yb = back.reduce_dim(X);
        ASSERT_EQ(Yb.inq_no_elements(), Y.inq_no_elements());
        EXPECT_EQ(std::memcmp(Yb.inq_data_ptr(), Y.inq_data_ptr(), sizeof(double) * Y.inq_no_elements()), 0);
        // Reconstruction uses the stored model in the opposite direction, so it is compared as
        // well.
        EXPECT_TRUE(back.reconstruct(Yb) == lda.reconstruct(Y));
    }
    // Through the component element and the factory.
    {
        Readable element(lda.write_component_to_xml(doc, VString(dir.file("pipe.xml").c_str())));
        const std::shared_ptr<VPipelineComponentBase> c =
            VPipelineComponentBase::read_component_from_xml(element.node, true);
        // The factory returns the base type; the cast gives null if the element was turned into
        // another kind of component.
        const std::shared_ptr<VDimRedLDA> back = std::dynamic_pointer_cast<VDimRedLDA>(c);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->reduce_dim(X) == Y);
    }
}

// Side files and streams that disagree with themselves are refused and
// change nothing.
TEST(VDimRedLDATest, DamagedFilesAreRefused)
{
    kytest::ScratchDir dir;
    VArray X, ids;
    grouped_data(5, 3, 10, 4, &X, &ids);
    VDimRedLDA lda(20);
    lda.set_output_dimensions(2);
    lda.train(X, ids);
    const VArray Y = lda.reduce_dim(X);
    const std::string good = dir.file("good.bin");
    ASSERT_TRUE(lda.save(VString(good.c_str())));
    const QByteArray bytes = visiontest::file_bytes(good);

    // Replaces just the two leading counts and leaves the arrays as they were, so the header
    // contradicts them. b shares its data with bytes until data() detaches it, so the good copy
    // stays intact for the next case.
    auto with_counts = [&](int in, int out) {
        QByteArray b = bytes;
        std::memcpy(b.data(), &in, 4);
        std::memcpy(b.data() + 4, &out, 4);
        return b;
    };
    // The cases share one file name, so the file is truncated on opening. It is closed before the
    // path is returned, which flushes the bytes before load reads them.
    auto write = [&](const QByteArray& b) {
        const std::string path = dir.file("bad.bin");
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
        f.close();
        return path;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"truncated", bytes.left(bytes.size() - 3)},
        {"counts only", bytes.left(8)},
        {"input dimensions disagree", with_counts(4, 2)},
        {"output dimensions disagree", with_counts(5, 3)},
        {"negative counts", with_counts(-5, 2)},
        {"huge array size", [&] {
             QByteArray b = bytes;
             const int huge = 0x7fffffff;
             // The counts fill bytes 0 to 7 and the mean begins at byte 8 with its number of
             // dimensions. The first dimension size therefore starts at byte 12, and a reader that
             // allocates before checking it would ask for an enormous array.
             std::memcpy(b.data() + 8 + 4, &huge, 4);
             return b;
         }()},
    };
    // Trained on the same data with the same settings as lda, so its output must equal Y exactly,
    // and still do so after each refusal.
    VDimRedLDA target(20);
    target.set_output_dimensions(2);
    target.train(X, ids);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Messages m;
        const std::string path = write(c.bytes);
        EXPECT_FALSE(target.load(VString(path.c_str())));
        EXPECT_GE(m.count(), 1u);
        EXPECT_TRUE(target.reduce_dim(X) == Y);
        EXPECT_EQ(target.inq_output_dimensions(), 2);

        VXmlDoc doc;
        // The same damaged file again, this time through the parameters element. The stated input
        // dimensions are the right ones, so the refusal has to come from the content of the file.
        VXmlNode p(doc, "VDimRedLDA_params");
        p.add_property("input_dimensions", "5");
        p.add_property("src", VString(path.c_str()));
        Readable params(p);
        EXPECT_FALSE(target.read_params_from_xml(params.node));
        EXPECT_TRUE(target.reduce_dim(X) == Y);
    }
    // A parameters element without a file name, or whose dimensions
    // disagree with the file.
    VXmlDoc doc;
    Messages m;
    VXmlNode nameless(doc, "VDimRedLDA_params");
    nameless.add_property("input_dimensions", "5");
    Readable n(nameless);
    EXPECT_FALSE(target.read_params_from_xml(n.node));
    EXPECT_TRUE(m.has("VDimRedLDA::read_params_from_xml -- cannot read the name of the parameter file\n"));
    // The reverse case: the file is intact with 5 input dimensions and the element claims 7. An
    // untrained model is used, so a projection left behind by a half-finished read would show.
    VXmlNode wrong(doc, "VDimRedLDA_params");
    wrong.add_property("input_dimensions", "7");
    wrong.add_property("src", VString(good.c_str()));
    Readable w(wrong);
    VDimRedLDA fresh(20);
    EXPECT_FALSE(fresh.read_params_from_xml(w.node));
    EXPECT_TRUE(fresh.inq_projection().inq_is_empty());
    // Settings that are not unsigned numbers.
    VXmlNode bad_config(doc, "VDimRedLDA");
    // A negative number must not wrap round to a huge unsigned setting; the 20 from construction
    // stays.
    bad_config.add_property("no_dim_pca", "-3");
    Readable bc(bad_config);
    EXPECT_FALSE(fresh.read_config_from_xml(bc.node));
    EXPECT_EQ(fresh.inq_no_dim_pca(), 20u);
}
