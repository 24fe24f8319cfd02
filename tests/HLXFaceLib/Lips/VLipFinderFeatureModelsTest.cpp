// Lip shape models: the four files and the order init reads them in, the
// layout init insists on, the per-outline conditional and error mixtures
// and the responsibilities against numpy's Gaussian formulas, and queries
// without models.
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

// The mean comes from s_feature_vector itself, so the mixture's length follows the layout the
// queries use; errors() below writes its lengths out as numbers instead. K is the number of
// components, and callers pass a different seed for each mixture.
VProbModelMixGauss features(bool open, unsigned int K, unsigned int seed)
{
    const VPoint2DVec mouth = liptest::canonical_mouth(open ? 6.0 : 0.0);
    return liptest::random_mixture(VLipFinderFeatureModels::s_feature_vector(mouth, open), K, 2.0, 4.0, 1.0, seed);
}

VProbModelMixGauss errors(bool open, unsigned int K, unsigned int seed)
{
    // An open mouth has 18 points with two coordinates each, 36 entries. A closed one has 15
    // points, 30 entries, because the three inner points of the upper and lower lip fall together
    // and are stored once.
    const unsigned int D = open ? 36 : 30;
    return liptest::random_mixture(VArray::zeros_array(D, 1), K, 0.5, 1.0, 0.5, seed);
}

// Within one state the feature and the error mixture must have the same number of components,
// since the error queries take the feature mixture's responsibilities as their weights. The two
// states are independent of each other, and callers give them different counts so that a mix-up
// shows. The frame size 100 x 80 also enters the file names that save uses.
VLipFinderFeatureModels both_states(unsigned int K_open, unsigned int K_closed)
{
    VLipFinderFeatureModels m(100, 80);
    m.set_distributions(true, features(true, K_open, 11), errors(true, K_open, 12));
    m.set_distributions(false, features(false, K_closed, 13), errors(false, K_closed, 14));
    return m;
}

// A mouth a little off the canonical one, so that every entry is known.
VPoint2DVec current_points(bool open)
{
    VPoint2DVec p = liptest::canonical_mouth(open ? 6.0 : 0.0);
    // The offsets follow from the index, so each run sees the same points. They span -1.4 to 1.4
    // in x and -0.75 to 0.75 in y. For i = 59, 413 % 5 = 3 gives 0.7 and 177 % 4 = 1 gives -0.25.
    for (unsigned int i = 59; i <= 76; ++i)
        p[i] = p[i] + VPoint2D(0.7 * ((i * 7) % 5) - 1.4, 0.5 * ((i * 3) % 4) - 0.75);
    return p;
}

// Both ends are included: R(2, 11) has ten entries, the coordinates of five points. With a above b
// the list is empty.
std::vector<unsigned int> R(unsigned int a, unsigned int b)
{
    std::vector<unsigned int> v;
    for (unsigned int i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

// The order of the joined list matters, because means and covariances are compared position by
// position: J({0, 1}, R(12, 19)) is 0, 1, 12, ..., 19, and the script picks its rows and columns
// in that same order.
std::vector<unsigned int> J(std::vector<unsigned int> a, const std::vector<unsigned int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The indices travel to the script as doubles and are cast back to int there. The script flattens
// the array first, so a single row will do.
VArray as_array(const std::vector<unsigned int>& v)
{
    VArray a(1, static_cast<unsigned int>(v.size()));
    for (unsigned int i = 0; i < v.size(); ++i)
        a.inq_data_ptr()[i] = v[i];
    return a;
}

// The mixture's weights, component means and covariances appended to the
// arrays for the script.
void push_mixture(const VProbModelMixGauss& g, std::vector<VArray>* arrays)
{
    // The script's mixture() reads weights first and then mean and covariance by turns, so a
    // mixture takes 1 + 2K arrays, five for K = 2. Weight 0 is looked at before anything else, so
    // the mixture must have at least one component.
    arrays->push_back(g.inq_weights().inq_prob(0) >= 0 ? [&] {
        VArray w(g.inq_no_gaussians(), 1);
        for (unsigned int k = 0; k < g.inq_no_gaussians(); ++k)
            w.inq_data_ptr()[k] = g.inq_weights().inq_prob(k);
        return w;
    }()
                                                         : VArray());
    for (unsigned int k = 0; k < g.inq_no_gaussians(); ++k) {
        arrays->push_back(g.inq_gaussian(k).inq_mean());
        arrays->push_back(g.inq_gaussian(k).inq_full_covariance());
    }
}

// Compares a mixture with the script's rows from *row on: weights, then
// per component mean and covariance.
void expect_mixture(const VProbModelMixGauss& got, const std::vector<std::vector<double>>& rows, size_t* row,
                    unsigned int K, double tol)
{
    // A failed ASSERT leaves just this function, not the test. *row then stays short of the end of
    // this mixture's rows, and later comparisons in the same test may be out of step, so the first
    // failure reported is the one to trust.
    ASSERT_EQ(got.inq_no_gaussians(), K);
    // Taking a row advances the caller's counter. A complete comparison uses 1 + 2K rows, seven
    // for K = 3, which leaves *row on the next mixture's weights.
    const std::vector<double>& w = rows[(*row)++];
    ASSERT_EQ(w.size(), K);
    for (unsigned int k = 0; k < K; ++k)
        EXPECT_NEAR(got.inq_weights().inq_prob(k), w[k], tol) << "weight " << k;
    for (unsigned int k = 0; k < K; ++k) {
        const VProbModelMVarGauss g = got.inq_gaussian(k);
        const std::vector<double>& mean = rows[(*row)++];
        const std::vector<double>& cov = rows[(*row)++];
        ASSERT_EQ(mean.size(), g.inq_no_dims());
        const VArray c = g.inq_full_covariance();
        // The script prints the covariance flattened into one row of n * n numbers. A covariance
        // is symmetric, so it makes no difference whether the flat order goes by rows or by
        // columns.
        ASSERT_EQ(cov.size(), c.inq_no_elements());
        // The tolerance is absolute for small values and grows with large ones: at tol = 1e-9 a
        // mean of 50 may be off by 5.1e-8. The weights above lie between 0 and 1 and get the plain
        // tolerance.
        for (unsigned int i = 0; i < mean.size(); ++i)
            EXPECT_NEAR(g.inq_mean().inq_data_ptr()[i], mean[i], tol * (1 + std::fabs(mean[i]))) << k << " " << i;
        for (unsigned int i = 0; i < cov.size(); ++i)
            EXPECT_NEAR(c.inq_data_ptr()[i], cov[i], tol * (1 + std::fabs(cov[i]))) << k << " " << i;
    }
}

// numpy: A[0] x, A[1] = [K, number of conditional lists, number of error
// lists], the feature mixture (weights, then mean and covariance per
// component), the error mixture likewise, then the conditional lists, then
// per error list the list and its shift flag.
const char* const kReference = R"(
from math import log, pi
def logn(x, m, S):
    d = x - m
    sign, ld = np.linalg.slogdet(S)
    return -0.5 * (len(x) * log(2 * pi) + ld + d @ np.linalg.solve(S, d))
x = A[0].ravel()
K, nc, ne = (int(v) for v in A[1].ravel())
p = 2
def mixture():
    global p
    w = A[p].ravel(); p += 1
    comps = []
    for k in range(K):
        comps.append((A[p].ravel(), A[p + 1])); p += 2
    return w, comps
fw, fc = mixture()
ew, ec = mixture()
lw = np.log(fw) + np.array([logn(x, m, S) for m, S in fc])
# the mixture library's E-step raises every responsibility to 1e-6 at least
resp = np.maximum(np.exp(lw - np.logaddexp.reduce(lw)), 1e-6)
out(resp)
for i in range(nc):
    U = A[p].ravel().astype(int); p += 1
    Kn = np.array([d for d in range(len(x)) if d not in set(U)])
    c, means, covs = [], [], []
    for (m, S), w in zip(fc, fw):
        G = S[np.ix_(U, Kn)] @ np.linalg.inv(S[np.ix_(Kn, Kn)])
        mc = m[U] + G @ (x[Kn] - m[Kn])
        Sc = S[np.ix_(U, U)] - G @ S[np.ix_(Kn, U)]
        means.append(mc); covs.append(Sc)
        # the weight as the mixture library defines it: the full density at
        # the whole vector over the conditional's density at its own mean
        c.append(log(w) + logn(x, m, S) - logn(mc, mc, Sc))
    c = np.array(c)
    out(np.exp(c - np.logaddexp.reduce(c)))
    for mc, Sc in zip(means, covs):
        out(mc, Sc)
for i in range(ne):
    U = A[p].ravel().astype(int); shift = A[p + 1].ravel()[0] != 0; p += 2
    out(resp)
    for m, S in ec:
        out(m[U] + (x[U] if shift else 0), S[np.ix_(U, U)])
)";

// out(mc, Sc) prints two rows.
struct Query {
    const char* name;
    std::function<VProbModelMixGauss(const VLipFinderFeatureModels&, const VPoint2DVec&)> run;
    // For a conditional these are the unknown entries, and the script conditions on all the
    // others. For an error query they are the entries picked out of the error mixture's means and
    // covariances.
    std::vector<unsigned int> entries;
    // Read for error queries alone. When set, the script adds the current coordinates to the error
    // mean, so the result describes positions; when clear, the mean stays an offset. Conditionals
    // carry false, which nothing looks at.
    bool shifted;
};

void check_against_numpy(bool open, const std::vector<Query>& conditionals, const std::vector<Query>& errs)
{
    // These counts must agree with both_states(2, 3) on the next line: two open components, three
    // closed. As they differ, a query that used the wrong state's mixture would already fail on
    // the number of components.
    const unsigned int K = open ? 2 : 3;
    const VLipFinderFeatureModels models = both_states(2, 3);
    const VPoint2DVec P = current_points(open);
    const VArray x = VLipFinderFeatureModels::s_feature_vector(P, open);
    // The script walks through the arrays with one running index, so what is pushed here must keep
    // its order: features, counts, feature mixture, error mixture, conditional lists, then two
    // arrays per error query. The open case comes to 2 + 5 + 5 + 4 + 12 = 28 arrays.
    std::vector<VArray> arrays{x, as_array({K, static_cast<unsigned int>(conditionals.size()),
                                            static_cast<unsigned int>(errs.size())})};
    push_mixture(*models.inq_feature_distribution(open), &arrays);
    push_mixture(*models.inq_error_distribution(open), &arrays);
    for (const Query& q : conditionals)
        arrays.push_back(as_array(q.entries));
    for (const Query& q : errs) {
        arrays.push_back(as_array(q.entries));
        arrays.push_back(as_array({q.shifted ? 1u : 0u}));
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(kReference, arrays);
    // Without this stop the row accesses below would index an empty or incomplete result.
    ASSERT_TRUE(ref.ok) << ref.error;
    size_t row = 0;
    const VArray resp = models.inq_feature_distribution_mixture_weights(P, open);
    ASSERT_EQ(resp.inq_no_elements(), K);
    double sum = 0.0;
    for (unsigned int k = 0; k < K; ++k) {
        // The script raises its responsibilities to at least 1e-6, as the library does, so even a
        // component of practically no weight can be compared this closely.
        EXPECT_NEAR(resp.inq_data_ptr()[k], ref.rows[row][k], 1e-9);
        sum += resp.inq_data_ptr()[k];
    }
    // One minus the raised ones' shortfall: at most K 1e-6 over one.
    EXPECT_NEAR(sum, 1.0, K * 1e-6);
    ++row;
    // The queries must run in the order in which their lists were pushed, conditionals before
    // errors, since the rows carry no names and row is the sole link between a query and its
    // reference.
    for (const Query& q : conditionals) {
        SCOPED_TRACE(q.name);
        expect_mixture(q.run(models, P), ref.rows, &row, K, 1e-9);
    }
    for (const Query& q : errs) {
        SCOPED_TRACE(q.name);
        expect_mixture(q.run(models, P), ref.rows, &row, K, 1e-9);
    }
    // Catches rows that no query compared. The open case uses 1 + 10 * 5 = 51 rows, the closed one
    // 1 + 8 * 7 = 57.
    EXPECT_EQ(row, ref.rows.size());
}

}  // namespace

TEST(VLipFinderFeatureModelsTest, OpenMouthDistributionsAgainstNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    using M = VLipFinderFeatureModels;
    // Entries 2j and 2j + 1 are x and y of the j-th point in the vector's order, so R(2, 11)
    // stands for points 60 to 64. The bottom of the top lip also treats both corners, entries 0,
    // 1, 12 and 13, as unknown, while the other three outlines are conditioned on them.
    const std::vector<Query> conditionals = {
        {"top lip", [](const M& m, const VPoint2DVec& p) { return m.inq_top_lip_conditional_distribution(p, true); },
         R(2, 11), false},
        {"bottom of top lip",
         [](const M& m, const VPoint2DVec& p) { return m.inq_bottom_of_top_lip_conditional_distribution(p); },
         J({0, 1}, R(12, 19)), false},
        {"top of bottom lip",
         [](const M& m, const VPoint2DVec& p) { return m.inq_top_of_bottom_lip_conditional_distribution(p); },
         R(20, 25), false},
        {"bottom lip",
         [](const M& m, const VPoint2DVec& p) { return m.inq_bottom_lip_conditional_distribution(p, true); },
         R(26, 35), false},
    };
    // Each outline's error list includes both corners, even where its conditional leaves them out.
    // The four outlines are shifted onto the current points; the two corner queries are not and
    // return the bare error.
    const std::vector<Query> errs = {
        {"top lip", [](const M& m, const VPoint2DVec& p) { return m.inq_top_lip_error_distribution(p, true); },
         R(0, 13), true},
        {"bottom of top lip",
         [](const M& m, const VPoint2DVec& p) { return m.inq_bottom_of_top_lip_error_distribution(p); },
         J({0, 1}, R(12, 19)), true},
        {"top of bottom lip",
         [](const M& m, const VPoint2DVec& p) { return m.inq_top_of_bottom_lip_error_distribution(p); },
         J({0, 1, 12, 13}, R(20, 25)), true},
        {"bottom lip", [](const M& m, const VPoint2DVec& p) { return m.inq_bottom_lip_error_distribution(p, true); },
         J({0, 1, 12, 13}, R(26, 35)), true},
        {"left corner",
         [](const M& m, const VPoint2DVec& p) { return m.inq_left_corner_error_distribution(p, true); }, {0, 1},
         false},
        {"right corner",
         [](const M& m, const VPoint2DVec& p) { return m.inq_right_corner_error_distribution(p, true); }, {12, 13},
         false},
    };
    check_against_numpy(true, conditionals, errs);
}

// The closed vector has no separate inner outlines: its centre entries are
// 14 to 19 and its bottom lip the last ten of 30.
TEST(VLipFinderFeatureModelsTest, ClosedMouthDistributionsAgainstNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    using M = VLipFinderFeatureModels;
    // The three centre points 68, 67 and 66 are stored once here, so the bottom lip begins at
    // entry 20 instead of 26. The corners count as known for all three conditionals, the centre
    // line included.
    const std::vector<Query> conditionals = {
        {"top lip", [](const M& m, const VPoint2DVec& p) { return m.inq_top_lip_conditional_distribution(p, false); },
         R(2, 11), false},
        {"centre line", [](const M& m, const VPoint2DVec& p) { return m.inq_center_lip_conditional_distribution(p); },
         R(14, 19), false},
        {"bottom lip",
         [](const M& m, const VPoint2DVec& p) { return m.inq_bottom_lip_conditional_distribution(p, false); },
         R(20, 29), false},
    };
    // The centre line uses the same ten entries as the bottom of the top lip does in the open
    // layout, because entries 0 to 19 cover the same points in both states.
    const std::vector<Query> errs = {
        {"top lip", [](const M& m, const VPoint2DVec& p) { return m.inq_top_lip_error_distribution(p, false); },
         R(0, 13), true},
        {"centre line", [](const M& m, const VPoint2DVec& p) { return m.inq_center_lip_error_distribution(p); },
         J({0, 1}, R(12, 19)), true},
        {"bottom lip", [](const M& m, const VPoint2DVec& p) { return m.inq_bottom_lip_error_distribution(p, false); },
         J({0, 1, 12, 13}, R(20, 29)), true},
        {"left corner",
         [](const M& m, const VPoint2DVec& p) { return m.inq_left_corner_error_distribution(p, false); }, {0, 1},
         false},
        {"right corner",
         [](const M& m, const VPoint2DVec& p) { return m.inq_right_corner_error_distribution(p, false); }, {12, 13},
         false},
    };
    check_against_numpy(false, conditionals, errs);
}

// Responsibilities follow the points given: moving the points onto one
// component's mean makes that component dominate.
TEST(VLipFinderFeatureModelsTest, ResponsibilitiesFollowTheCurrentShape)
{
    const VLipFinderFeatureModels models = both_states(2, 3);
    for (const bool open : {true, false}) {
        const VProbModelMixGauss& f = *models.inq_feature_distribution(open);
        for (unsigned int k = 0; k < f.inq_no_gaussians(); ++k) {
            // This supplies the points outside the mouth. All of 59 to 76 are overwritten below:
            // the open order names all 18, and the closed order names 15 and copies three of them
            // onto 69, 70 and 71.
            VPoint2DVec p = current_points(open);
            const VPoint2DVec on = VPoint2DVec(f.inq_mean(k));
            // Write the component's mean back into the 77 points.
            const std::vector<int> order = open ? std::vector<int>{59, 60, 61, 62, 63, 64, 65, 68, 67, 66, 69, 70,
                                                                   71, 76, 75, 74, 73, 72}
                                                : std::vector<int>{59, 60, 61, 62, 63, 64, 65, 68, 67,
                                                                   66, 76, 75, 74, 73, 72};
            for (unsigned int j = 0; j < order.size(); ++j) {
                p[static_cast<unsigned int>(order[j])] = on[j];
                // In a closed mouth the lower inner points lie on the upper ones, and the vector
                // holds the pair once. Places 7 to 9 are 68, 67 and 66, so the same position also
                // goes to 69, 70 and 71: for j = 8, point 67 is copied to 70.
                if (!open && j >= 7 && j <= 9)
                    p[static_cast<unsigned int>(order[j] == 68 ? 69 : order[j] == 67 ? 70 : 71)] = on[j];
            }
            const VArray w = models.inq_feature_distribution_mixture_weights(p, open);
            ASSERT_EQ(w.inq_no_elements(), f.inq_no_gaussians());
            EXPECT_GT(w.inq_data_ptr()[k], 0.99) << (open ? "open " : "closed ") << k;
            // The error distributions carry the same weights.
            const VProbModelMixGauss e = models.inq_top_lip_error_distribution(p, open);
            EXPECT_NEAR(e.inq_weights().inq_prob(k), w.inq_data_ptr()[k], 1e-15);
            // The top lip's error covers seven points, 59 to 65, hence 14 entries in either state.
            EXPECT_EQ(VLipFinderFeatureModels::s_most_likely_component(e).inq_mean().inq_no_elements(), 14u);
        }
    }
}

TEST(VLipFinderFeatureModelsTest, FilesReadInTheirOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VString folder(dir.path().toStdString());
    // Two open components and one closed let the counts checked after loading tell whether a file
    // ended up in the wrong state's slot.
    const VLipFinderFeatureModels source = both_states(2, 1);
    ASSERT_TRUE(source.save(folder));
    const std::vector<VString> names = VLipFinderFeatureModels::s_file_names(100, 80);
    const std::vector<std::string> expected = {"lip_error_dist_ky_100_80.bin", "lip_error_dist_ky_100_80_open.bin",
                                               "lip_dist_100_80.bin", "lip_dist_100_80_open.bin"};
    ASSERT_EQ(names.size(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_EQ(names[i].to_std_string(), expected[i]);
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromStdString(expected[i]))));
    }
    // All four: loaded, with the folder given with and without its slash.
    for (const VString& f : {folder, VString(folder.to_std_string() + "/")}) {
        // A new object for each spelling of the folder, so the second pass cannot succeed on what
        // the first one loaded.
        VLipFinderFeatureModels m(100, 80);
        ASSERT_TRUE(m.init(f));
        EXPECT_TRUE(m.inq_layout_ok(true));
        EXPECT_TRUE(m.inq_layout_ok(false));
        EXPECT_EQ(m.inq_feature_distribution(true)->inq_no_gaussians(), 2u);
        EXPECT_EQ(m.inq_error_distribution(false)->inq_no_gaussians(), 1u);
        const VPoint2DVec p = current_points(true);
        // The tolerance of 0.0 asks for means that come back from the file unchanged, not merely
        // close. The query adds the same points on both sides, so a difference could come only
        // from the stored mixtures.
        EXPECT_TRUE(m.inq_top_lip_error_distribution(p, true)
                        .inq_mean(0)
                        .inq_is_close(source.inq_top_lip_error_distribution(p, true).inq_mean(0), 0.0));
    }
    // Another frame size looks for other names.
    EXPECT_FALSE(VLipFinderFeatureModels(64, 48).init(folder));
    // Only the first file present: false, and the open error file is not
    // read: with it missing and the feature files present, the feature
    // distributions stay absent.
    ASSERT_TRUE(QFile::remove(dir.filePath(QString::fromStdString(expected[1]))));
    // Reading stops at the first file that fails, but what was read before it stays in place: the
    // closed error distribution is there although init returned false. A caller therefore has to
    // go by the return value and not by a single slot.
    VLipFinderFeatureModels partial(100, 80);
    EXPECT_FALSE(partial.init(folder));
    EXPECT_NE(partial.inq_error_distribution(false), nullptr);
    EXPECT_EQ(partial.inq_error_distribution(true), nullptr);
    EXPECT_EQ(partial.inq_feature_distribution(false), nullptr);
    EXPECT_EQ(partial.inq_feature_distribution(true), nullptr);
    // A damaged file: a slot left empty and false.
    QFile damaged(dir.filePath(QString::fromStdString(expected[1])));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is passed because the text contains zero bytes: taken as a C string it would end
    // after the first byte. Four bytes and the seven letters make 11.
    damaged.write("\x02\x00\x00\x00garbage", 11);
    // Closing writes the buffered bytes out, so that the init below finds the damaged contents on
    // disk.
    damaged.close();
    VLipFinderFeatureModels broken(100, 80);
    EXPECT_FALSE(broken.init(folder));
    EXPECT_EQ(broken.inq_error_distribution(true), nullptr);
}

// The queries index by the layout: mixtures over other lengths, or error
// and feature distributions of different component counts, fail init.
TEST(VLipFinderFeatureModelsTest, InitRefusesMixturesOfAnotherLayout)
{
    struct Case {
        const char* name;
        VProbModelMixGauss open_features, open_errors, closed_features, closed_errors;
    };
    const VArray z35 = VArray::zeros_array(35, 1), z36 = VArray::zeros_array(36, 1);
    // The mixtures stand in the order open features, open errors, closed features, closed errors.
    // In the swapped case every mixture is sound and the counts agree within each state, so the
    // vector lengths alone, 30 against 36, give it away.
    const Case cases[] = {
        {"open features of 35 entries", liptest::random_mixture(z35, 2, 1, 1, 1, 1), errors(true, 2, 2),
         features(false, 1, 3), errors(false, 1, 4)},
        {"closed errors of 36 entries", features(true, 2, 1), errors(true, 2, 2), features(false, 1, 3),
         liptest::random_mixture(z36, 1, 1, 1, 1, 4)},
        {"open errors of three components", features(true, 2, 1), errors(true, 3, 2), features(false, 1, 3),
         errors(false, 1, 4)},
        {"open features swapped with closed", features(false, 1, 3), errors(false, 1, 4), features(true, 2, 1),
         errors(true, 2, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        VLipFinderFeatureModels source(100, 80);
        // Neither set_distributions nor save is expected to refuse these mixtures: the ASSERT on
        // save requires the files to be written. The layout check under test is the one init makes
        // after reading.
        source.set_distributions(true, c.open_features, c.open_errors);
        source.set_distributions(false, c.closed_features, c.closed_errors);
        ASSERT_TRUE(source.save(VString(dir.path().toStdString())));
        VLipFinderFeatureModels m(100, 80);
        visiontest::Messages log;
        EXPECT_FALSE(m.init(VString(dir.path().toStdString())));
        // One message per failed init, even in the swapped case, where both states have the wrong
        // layout.
        EXPECT_EQ(log.count(), 1u);
    }
}

TEST(VLipFinderFeatureModelsTest, QueriesWithoutModelsAreEmpty)
{
    const VLipFinderFeatureModels empty(100, 80);
    const VPoint2DVec p = current_points(true);
    visiontest::Messages log;
    EXPECT_TRUE(empty.inq_feature_distribution_mixture_weights(p, true).inq_is_empty());
    EXPECT_EQ(empty.inq_top_lip_conditional_distribution(p, false).inq_no_gaussians(), 0u);
    EXPECT_EQ(empty.inq_bottom_lip_error_distribution(p, true).inq_no_gaussians(), 0u);
    EXPECT_EQ(empty.inq_left_corner_error_distribution(p, false).inq_no_gaussians(), 0u);
    // Each of the four queries above reports once, and the text checked next names the query and
    // the state that was missing.
    EXPECT_EQ(log.count(), 4u);
    EXPECT_TRUE(log.has("VLipFinderFeatureModels::inq_bottom_lip_error_distribution -- the open-mouth distributions "
                        "are not loaded\n"));
    // Loaded models and too few points: empty, with the point sets' warning.
    const VLipFinderFeatureModels models = both_states(2, 1);
    visiontest::Messages more;
    // inq includes both ends, so this keeps points 0 to 70 and drops 71 to 76, which the open
    // feature vector needs.
    EXPECT_EQ(models.inq_top_lip_error_distribution(p.inq(0, 70), true).inq_no_gaussians(), 0u);
    EXPECT_TRUE(models.inq_feature_distribution_mixture_weights(VPoint2DVec(), false).inq_is_empty());
    EXPECT_EQ(more.count(), 2u);
    EXPECT_EQ(VLipFinderFeatureModels::s_most_likely_component(VProbModelMixGauss()).inq_no_dims(), 0u);
}

TEST(VLipFinderFeatureModelsTest, CopiesAreDeep)
{
    VLipFinderFeatureModels a = both_states(2, 1);
    const VLipFinderFeatureModels b(a);
    // Starts with another frame size, so that the last two checks can show that assignment
    // replaces the size along with the distributions.
    VLipFinderFeatureModels c(10, 10);
    c = a;
    const VArray before = b.inq_feature_distribution(true)->inq_mean(0);
    a.set_distributions(true, features(true, 2, 99), errors(true, 2, 98));
    EXPECT_TRUE(b.inq_feature_distribution(true)->inq_mean(0).inq_is_close(before, 0.0));
    EXPECT_TRUE(c.inq_feature_distribution(true)->inq_mean(0).inq_is_close(before, 0.0));
    // Shows that the new distributions really differ from the old ones. Without this, the two
    // checks above would pass even if set_distributions had changed nothing.
    EXPECT_FALSE(a.inq_feature_distribution(true)->inq_mean(0).inq_is_close(before, 1e-6));
    EXPECT_EQ(c.inq_width(), 100);
    EXPECT_EQ(c.inq_height(), 80);
}
