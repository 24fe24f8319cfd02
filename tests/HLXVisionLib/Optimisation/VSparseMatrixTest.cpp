#include "HLXVisionLib/Optimisation/VSparseMatrix.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

struct Entry {
    int row, col;
    double value;
};

std::vector<Entry> entries_of(const VSparseMatrix& m)
{
    std::vector<Entry> out;
    for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
        out.push_back({m.inq_row_index(k), m.inq_col_index(k), m.inq_val(k)});
    return out;
}

VArray column(const std::vector<double>& v)
{
    VArray a(static_cast<unsigned int>(v.size()), 1);
    for (size_t i = 0; i < v.size(); ++i)
        a.inq_data_ptr()[i] = v[i];
    return a;
}

// A random, diagonally dominant sparse system of n unknowns in the shape of
// a spline fit: a band of three, a few scattered entries near the band,
// corner entries as a closed curve's system has them, some entries stored
// twice, all appended in shuffled order. The direct solver sums
// duplicates, so its diagonals may come in two parts; the relaxation reads
// only one diagonal entry per row.
VSparseMatrix random_system(int n, std::mt19937& gen, bool split_diagonal = true)
{
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> near(-12, 12);
    std::vector<Entry> list;
    for (int i = 0; i < n; ++i) {
        double off = 0.0;
        auto put = [&](int c, double v) {
            list.push_back({i, c, v});
            off += std::fabs(v);
        };
        if (i > 0)
            put(i - 1, value(gen));
        if (i + 1 < n)
            put(i + 1, value(gen));
        for (int e = 0; e < 3; ++e) {
            const int c = i + near(gen);
            if (c != i && c >= 0 && c < n)
                put(c, value(gen));
        }
        if (i < 3)
            put(n - 1 - i, value(gen));
        if (i >= n - 3)
            put(n - 1 - i, value(gen));
        if (i % 7 == 0 && i + 1 < n)
            put(i + 1, value(gen));  // a second entry at the same position
        const double diag = off + 0.5 + std::fabs(value(gen));
        if (split_diagonal) {
            list.push_back({i, i, 0.75 * diag});
            list.push_back({i, i, 0.25 * diag});
        } else {
            list.push_back({i, i, diag});
        }
    }
    std::shuffle(list.begin(), list.end(), gen);
    VSparseMatrix m(static_cast<unsigned int>(n));
    for (const Entry& e : list)
        m.set(e.row, e.col, e.value);
    return m;
}

}  // namespace

TEST(VSparseMatrixTest, EntriesFollowTheStorageRules)
{
    VSparseMatrix m(2, 3);
    m.set(0, 1, 0.0);
    EXPECT_EQ(m.inq_no_entries(), 0u);
    m.set(1, 2, std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(m.inq_no_entries(), 1u);
    EXPECT_TRUE(std::isnan(m.inq(1, 2)));

    // Two entries at one position: inq reads the first, the dense form the last.
    m.set(0, 0, 2.0);
    m.set(0, 0, 5.0);
    EXPECT_EQ(m.inq_no_entries(), 3u);
    EXPECT_EQ(m.inq(0, 0), 2.0);
    EXPECT_EQ(m.to_full_matrix().inq_data_ptr()[0], 5.0);

    // add works on the first entry and erases it when it sums to zero.
    m.add(0, 0, -2.0);
    const std::vector<Entry> left = entries_of(m);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].row, 1);
    EXPECT_EQ(left[0].col, 2);
    EXPECT_EQ(left[1].value, 5.0);
    m.add(0, 2, 0.0);
    EXPECT_EQ(m.inq_no_entries(), 2u);
    m.add(0, 2, 1.5);
    EXPECT_EQ(m.inq(0, 2), 1.5);
    m.add(0, 2, 1.0);
    EXPECT_EQ(m.inq(0, 2), 2.5);
    EXPECT_EQ(m.inq_no_entries(), 3u);
    EXPECT_EQ(m.inq(1, 1), 0.0);

    // Flat indices are row-major.
    m.set(4u, 7.0);
    EXPECT_EQ(m.inq(1, 1), 7.0);
    EXPECT_EQ(m.inq(4u), 7.0);
    EXPECT_EQ(m.inq(2u), 2.5);

    // Past the end of the entries: -1 silently.
    visiontest::Messages messages;
    EXPECT_EQ(m.inq_row_index(m.inq_no_entries()), -1);
    EXPECT_EQ(m.inq_col_index(99), -1);
    EXPECT_EQ(m.inq_val(99), -1.0);
    EXPECT_EQ(messages.count(), 0u);
}

TEST(VSparseMatrixTest, OutOfRangeIndicesWarnAndStoreNothing)
{
    struct Case {
        int row, col;
    };
    const Case cases[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 3}};
    for (const Case& c : cases) {
        VSparseMatrix m(2, 3);
        visiontest::Messages messages;
        m.set(c.row, c.col, 1.0);
        m.add(c.row, c.col, 1.0);
        EXPECT_EQ(m.inq(c.row, c.col), -1.0);
        EXPECT_EQ(m.inq_no_entries(), 0u);
        EXPECT_TRUE(messages.has("VSparseMatrix::set -- index out of range\n"));
        EXPECT_TRUE(messages.has("VSparseMatrix::add -- index out of range\n"));
        EXPECT_TRUE(messages.has("VSparseMatrix::inq -- index out of range\n"));
    }
    VSparseMatrix m(2, 3);
    visiontest::Messages messages;
    m.set(6u, 1.0);
    EXPECT_EQ(m.inq(6u), -1.0);
    EXPECT_EQ(m.inq_no_entries(), 0u);
    EXPECT_EQ(messages.count(), 2u);
}

TEST(VSparseMatrixTest, FlatIndicesWithoutColumnsWarn)
{
    for (unsigned int rows : {0u, 4u}) {
        VSparseMatrix m(rows, 0);
        visiontest::Messages messages;
        m.set(0u, 1.0);
        m.set(5u, 1.0);
        EXPECT_EQ(m.inq(0u), -1.0);
        EXPECT_EQ(m.inq_no_entries(), 0u);
        EXPECT_TRUE(messages.has("VSparseMatrix::set -- index out of range\n"));
        EXPECT_TRUE(messages.has("VSparseMatrix::inq -- index out of range\n"));
    }
}

TEST(VSparseMatrixTest, InitEmptiesAndResizes)
{
    VSparseMatrix m(3);
    m.set(2, 2, 1.0);
    m.init(1, 5);
    EXPECT_EQ(m.inq_no_rows(), 1);
    EXPECT_EQ(m.inq_no_cols(), 5);
    EXPECT_EQ(m.inq_no_entries(), 0u);
    m.set(0, 4, 3.0);
    EXPECT_EQ(m.inq(0, 4), 3.0);
    VSparseMatrix d;
    EXPECT_EQ(d.inq_no_rows(), 0);
    EXPECT_TRUE(d.to_full_matrix().inq_is_empty());
}

TEST(VSparseMatrixTest, DenseArraysConvertBothWays)
{
    const double values[] = {0, 1.5, 0, -2, std::numeric_limits<double>::quiet_NaN(), 0, 0, 3};
    const VArray dense(values, 2, 4);
    const VSparseMatrix m(dense);
    EXPECT_EQ(m.inq_no_rows(), 2);
    EXPECT_EQ(m.inq_no_cols(), 4);
    const std::vector<Entry> e = entries_of(m);
    ASSERT_EQ(e.size(), 4u);
    const int expected[4][2] = {{0, 1}, {0, 3}, {1, 0}, {1, 3}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(e[k].row, expected[k][0]);
        EXPECT_EQ(e[k].col, expected[k][1]);
    }
    const VArray back = m.to_full_matrix();
    ASSERT_EQ(back.inq_no_rows(), 2u);
    ASSERT_EQ(back.inq_no_cols(), 4u);
    for (int i = 0; i < 8; ++i) {
        if (std::isnan(values[i]))
            EXPECT_TRUE(std::isnan(back.inq_data_ptr()[i]));
        else
            EXPECT_EQ(back.inq_data_ptr()[i], values[i]);
    }
}

TEST(VSparseMatrixTest, SortsReorderAllThreeArrays)
{
    VSparseMatrix m(2, 3);
    m.set(1, 0, 10.0);
    m.set(0, 2, 2.0);
    m.set(0, 1, 1.0);
    VSparseMatrix single(2, 3);
    single.set(1, 2, 4.0);
    single.sort_row_major();
    EXPECT_EQ(single.inq_row_index(0), 1);

    VSparseMatrix c = m;
    m.sort_row_major();
    std::vector<Entry> e = entries_of(m);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].col, 1);
    EXPECT_EQ(e[0].value, 1.0);
    EXPECT_EQ(e[1].col, 2);
    EXPECT_EQ(e[1].value, 2.0);
    EXPECT_EQ(e[2].row, 1);
    EXPECT_EQ(e[2].value, 10.0);

    c.sort_column_major();
    e = entries_of(c);
    EXPECT_EQ(e[0].value, 10.0);
    EXPECT_EQ(e[1].value, 1.0);
    EXPECT_EQ(e[2].value, 2.0);
}

// The direct solver against Eigen: the same triplets through SparseLU with
// COLAMD ordering give the same bits, and dense partial-pivot LU agrees to
// rounding.
TEST(VSparseMatrixTest, DirectSolveMatchesEigen)
{
    std::mt19937 gen(2101);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    for (int n : {10, 37, 200, 1000, 3000}) {
        SCOPED_TRACE(n);
        const VSparseMatrix m = random_system(n, gen);
        std::vector<double> b(static_cast<size_t>(n));
        for (double& v : b)
            v = value(gen);
        const VArray x = m.solve_equations(column(b), true);
        ASSERT_EQ(x.inq_no_rows(), static_cast<unsigned int>(n));
        ASSERT_EQ(x.inq_no_cols(), 1u);

        std::vector<Eigen::Triplet<double>> triplets;
        for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
            triplets.emplace_back(m.inq_row_index(k), m.inq_col_index(k), m.inq_val(k));
        Eigen::SparseMatrix<double> a(n, n);
        a.setFromTriplets(triplets.begin(), triplets.end());
        const Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(b.data(), n);
        Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
        lu.compute(a);
        ASSERT_EQ(lu.info(), Eigen::Success);
        const Eigen::VectorXd reference = lu.solve(rhs);
        EXPECT_EQ(std::memcmp(reference.data(), x.inq_data_ptr(), sizeof(double) * static_cast<size_t>(n)), 0);

        const Eigen::VectorXd ours = Eigen::Map<const Eigen::VectorXd>(x.inq_data_ptr(), n);
        if (n <= 1000) {
            const Eigen::MatrixXd dense = Eigen::MatrixXd(a);
            const Eigen::VectorXd pivoted = dense.partialPivLu().solve(rhs);
            EXPECT_LE((ours - pivoted).norm(), 1e-12 * pivoted.norm());
            EXPECT_LE((dense * ours - rhs).norm(), 1e-10 * rhs.norm());
        } else if (arraytest::have_numpy()) {
            // Dense partial-pivot LU of this size is slow in an instrumented
            // build: LAPACK's (numpy.linalg.solve) stands in for Eigen's.
            VArray t(m.inq_no_entries(), 3);
            for (unsigned int k = 0; k < m.inq_no_entries(); ++k) {
                t.inq_data_ptr()[3 * k] = m.inq_row_index(k);
                t.inq_data_ptr()[3 * k + 1] = m.inq_col_index(k);
                t.inq_data_ptr()[3 * k + 2] = m.inq_val(k);
            }
            const arraytest::NumpyResult r = arraytest::numpy_run(R"(
T = A[0]
n = A[1].shape[0]
M = np.zeros((n, n))
np.add.at(M, (T[:, 0].astype(int), T[:, 1].astype(int)), T[:, 2])
out(np.linalg.solve(M, A[1][:, 0]))
)",
                                                                  {t, column(b)});
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_EQ(r.rows.size(), 1u);
            ASSERT_EQ(r.rows[0].size(), static_cast<size_t>(n));
            const Eigen::VectorXd pivoted = Eigen::Map<const Eigen::VectorXd>(r.rows[0].data(), n);
            EXPECT_LE((ours - pivoted).norm(), 1e-12 * pivoted.norm());
        }
    }
}

TEST(VSparseMatrixTest, DirectSolveSumsDuplicatesAndKeepsTheMatrix)
{
    VSparseMatrix m(2);
    m.set(0, 0, 1.0);
    m.set(0, 0, 3.0);
    m.set(0, 1, 1.0);
    m.set(1, 1, 2.0);
    const std::vector<Entry> before = entries_of(m);
    const VArray x = m.solve_equations(column({6.0, 4.0}), false);
    ASSERT_EQ(x.inq_no_rows(), 2u);
    // [[4, 1], [0, 2]] x = [6, 4]
    EXPECT_NEAR(x.inq_data_ptr()[1], 2.0, 1e-15);
    EXPECT_NEAR(x.inq_data_ptr()[0], 1.0, 1e-15);
    const std::vector<Entry> after = entries_of(m);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k].value, before[k].value);
}

TEST(VSparseMatrixTest, DirectSolveRefusesWhatDoesNotFit)
{
    const char* mismatch = "VSparseMatrix::solve_equations -- the right hand side does not match the number of equations";
    VSparseMatrix m(3);
    m.set(0, 0, 1.0);
    m.set(1, 1, 1.0);
    m.set(2, 2, 1.0);
    {
        visiontest::Messages messages;
        EXPECT_TRUE(m.solve_equations(column({1, 2}), true).inq_is_empty());
        VArray row(1, 3);
        EXPECT_TRUE(m.solve_equations(row, true).inq_is_empty());
        EXPECT_TRUE(m.solve_equations(VArray(), true).inq_is_empty());
        EXPECT_EQ(messages.count(), 3u);
        EXPECT_TRUE(messages.has(mismatch));
    }
    {
        // Singular: no warning, an empty result.
        VSparseMatrix s(3);
        s.set(0, 0, 1.0);
        s.set(1, 0, 2.0);
        s.set(2, 2, 1.0);
        visiontest::Messages messages;
        EXPECT_TRUE(s.solve_equations(column({1, 2, 3}), true).inq_is_empty());
        EXPECT_EQ(messages.count(), 0u);
    }
    {
        VSparseMatrix r(3, 2);
        r.set(0, 0, 1.0);
        r.set(1, 1, 1.0);
        visiontest::Messages messages;
        EXPECT_TRUE(r.solve_equations(column({1, 2, 3}), true).inq_is_empty());
        EXPECT_TRUE(messages.has("VSparseMatrix::solve_equations -- matrix should be square\n"));
    }
    {
        VSparseMatrix nan(2);
        nan.set(0, 0, std::numeric_limits<double>::quiet_NaN());
        nan.set(1, 1, 1.0);
        const VArray x = nan.solve_equations(column({1, 1}), true);
        for (unsigned int i = 0; i < x.inq_no_elements(); ++i)
            EXPECT_TRUE(std::isfinite(x.inq_data_ptr()[i]));
    }
}

// Relaxation against a dense reference written in matrix form:
// (D + wL) x' = w b - (wU + (w - 1) D) x, stopping when the squared
// Gauss-Seidel step |x' - x|^2 / w^2 of a sweep falls below 1.
TEST(VSparseMatrixTest, RelaxationMatchesTheMatrixFormAndStopsOnTheAbsoluteBound)
{
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    for (double omega : {1.0, 1.3, 0.7}) {
        SCOPED_TRACE(omega);
        const int n = 60;
        VSparseMatrix m = random_system(n, gen, false);
        std::vector<double> b(n);
        for (double& v : b)
            v = value(gen);
        std::vector<double> x0(n);
        for (double& v : x0)
            v = value(gen);
        const VArray x = m.solve_equations_sor(column(b), column(x0), omega);
        ASSERT_EQ(x.inq_no_rows(), static_cast<unsigned int>(n));

        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
        for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
            a(m.inq_row_index(k), m.inq_col_index(k)) += m.inq_val(k);
        const Eigen::MatrixXd D = a.diagonal().asDiagonal();
        const Eigen::MatrixXd L = a.triangularView<Eigen::StrictlyLower>();
        const Eigen::MatrixXd U = a.triangularView<Eigen::StrictlyUpper>();
        const Eigen::MatrixXd left = D + omega * L;
        const Eigen::MatrixXd right = omega * U + (omega - 1.0) * D;
        const Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(b.data(), n);
        Eigen::VectorXd r = Eigen::Map<const Eigen::VectorXd>(x0.data(), n);
        int sweeps = 0;
        for (;;) {
            const Eigen::VectorXd next =
                left.triangularView<Eigen::Lower>().solve(omega * rhs - right * r);
            const double step = (next - r).squaredNorm() / (omega * omega);
            r = next;
            ++sweeps;
            if (step < 1.0)
                break;
        }
        EXPECT_GT(sweeps, 1);
        const Eigen::VectorXd ours = Eigen::Map<const Eigen::VectorXd>(x.inq_data_ptr(), n);
        EXPECT_LE((ours - r).norm(), 1e-9 * (1.0 + r.norm()));
        // The bound is absolute: with a large right-hand side the stop
        // comes while the error is still well above it.
        if (omega == 1.0) {
            const Eigen::VectorXd exact = a.partialPivLu().solve(rhs);
            EXPECT_GT((ours - exact).norm(), 1e-6);
        }
    }
}

TEST(VSparseMatrixTest, RelaxationStartsFromZerosAndSortsRowMajor)
{
    VSparseMatrix m(2);
    m.set(1, 1, 4.0);
    m.set(0, 1, 1.0);
    m.set(0, 0, 4.0);
    // From zeros: x0 = 5/4, x1 = (4 - 0)/4 = 1 ... the first sweep changes
    // by more than 1, the second by less.
    const VArray x = m.solve_equations_sor(column({5.0, 4.0}), VArray(), 1.0);
    ASSERT_EQ(x.inq_no_rows(), 2u);
    // Sweep 1: x0 = 5/4, x1 = 1; sweep 2: x0 = (5 - 1)/4 = 1, x1 = 1.
    EXPECT_DOUBLE_EQ(x.inq_data_ptr()[0], 1.0);
    EXPECT_DOUBLE_EQ(x.inq_data_ptr()[1], 1.0);
    const std::vector<Entry> e = entries_of(m);
    EXPECT_EQ(e[0].row * 2 + e[0].col, 0);
    EXPECT_EQ(e[1].row * 2 + e[1].col, 1);
    EXPECT_EQ(e[2].row * 2 + e[2].col, 3);
}

TEST(VSparseMatrixTest, RelaxationRefusesWhatWouldNotConverge)
{
    const std::string prefix = "VSparseMatrix::solve_equations_GaussSeidel -- ";
    {
        VSparseMatrix m(3, 4);
        visiontest::Messages messages;
        EXPECT_TRUE(m.solve_equations_sor(column({1, 2, 3}), VArray(), 1.0).inq_is_empty());
        EXPECT_TRUE(messages.has(prefix + "matrix should be square"));
    }
    VSparseMatrix m(3);
    m.set(0, 0, 2.0);
    m.set(1, 1, 2.0);
    m.set(2, 2, 2.0);
    m.set(0, 2, 1.0);
    {
        visiontest::Messages messages;
        EXPECT_TRUE(m.solve_equations_sor(column({1, 2}), VArray(), 1.0).inq_is_empty());
        EXPECT_TRUE(messages.has(prefix + "the right hand side does not match the number of equations"));
    }
    {
        // A start vector of the wrong length.
        visiontest::Messages messages;
        EXPECT_TRUE(m.solve_equations_sor(column({1, 2, 3}), column({0, 0}), 1.0).inq_is_empty());
        EXPECT_EQ(messages.count(), 1u);
    }
    {
        // Row 1 without a diagonal entry, and one whose diagonal sums to
        // zero through add: both are refused at once.
        VSparseMatrix missing(3);
        missing.set(0, 0, 2.0);
        missing.set(1, 0, 1.0);
        missing.set(2, 2, 2.0);
        VSparseMatrix zero = m;
        zero.add(1, 1, -2.0);
        zero.set(1, 0, 1.0);
        for (VSparseMatrix* s : {&missing, &zero}) {
            visiontest::Messages messages;
            EXPECT_TRUE(s->solve_equations_sor(column({1, 2, 3}), VArray(), 1.0).inq_is_empty());
            EXPECT_TRUE(messages.has(prefix + "row 1 has no non-zero diagonal entry\n"));
        }
    }
    {
        // Over-relaxation beyond 2 diverges: refused once it overflows.
        visiontest::Messages messages;
        const VArray x = m.solve_equations_sor(column({1, 2, 3}), VArray(), 3.5);
        EXPECT_TRUE(x.inq_is_empty());
        EXPECT_TRUE(messages.has(prefix + "the relaxation diverged\n"));
    }
}

namespace {

// Eigen's SparseLU with COLAMD ordering on the stored entries: the reference
// of every direct solve, empty when it fails or gives anything not finite.
VArray sparse_lu_reference(const VSparseMatrix& m, const std::vector<double>& b, bool* failed)
{
    const int n = m.inq_no_rows();
    std::vector<Eigen::Triplet<double>> triplets;
    for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
        triplets.emplace_back(m.inq_row_index(k), m.inq_col_index(k), m.inq_val(k));
    Eigen::SparseMatrix<double> a(n, n);
    a.setFromTriplets(triplets.begin(), triplets.end());
    a.makeCompressed();
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
    lu.analyzePattern(a);
    lu.factorize(a);
    *failed = lu.info() != Eigen::Success;
    if (*failed)
        return VArray();
    const Eigen::VectorXd x = lu.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), n));
    if (!x.allFinite()) {
        *failed = true;
        return VArray();
    }
    return column(std::vector<double>(x.data(), x.data() + n));
}

double relative_difference(const VArray& x, const VArray& y)
{
    double d = 0.0, s = 0.0;
    for (unsigned int i = 0; i < x.inq_no_elements(); ++i) {
        d = std::max(d, std::fabs(x.inq_data_ptr()[i] - y.inq_data_ptr()[i]));
        s = std::max(s, std::fabs(y.inq_data_ptr()[i]));
    }
    return d / s;
}

// The interpolation system of a natural spline through m + 1 values in the
// layout of the open plane-spline fit (unknowns a0, c0, then a, b, c per
// segment; rows: values, slopes, curvatures), with an optional regularising
// diagonal, optional dense columns coupling far rows (a conditioning prior)
// and the rows appended in the given order.
VSparseMatrix spline_system(int m, double diagonal, int dense_columns, std::mt19937& gen)
{
    std::uniform_real_distribution<double> value(-0.8, 0.8);
    auto ia = [](int k) { return k == 0 ? 0 : 3 * k - 1; };
    auto ib = [](int k) { return 3 * k; };
    auto ic = [](int k) { return k == 0 ? 1 : 3 * k + 1; };
    const int n = 3 * m - 1;
    std::vector<std::vector<Entry>> rows(static_cast<size_t>(n));
    for (int k = 0; k < m; ++k) {
        rows[static_cast<size_t>(k)] = {{k, ia(k), 1.0}, {k, ic(k), 1.0}};
        if (k > 0)
            rows[static_cast<size_t>(k)].push_back({k, ib(k), 1.0});
    }
    for (int k = 0; k + 1 < m; ++k) {
        const int r1 = m + k, r2 = 2 * m - 1 + k;
        rows[static_cast<size_t>(r1)] = {{r1, ia(k), 3.0}, {r1, ic(k), 1.0}, {r1, ic(k + 1), -1.0}};
        rows[static_cast<size_t>(r2)] = {{r2, ia(k), 6.0}, {r2, ib(k + 1), -2.0}};
        if (k > 0) {
            rows[static_cast<size_t>(r1)].push_back({r1, ib(k), 2.0});
            rows[static_cast<size_t>(r2)].push_back({r2, ib(k), 2.0});
        }
    }
    rows[static_cast<size_t>(n - 1)] = {{n - 1, ia(m - 1), 6.0}};
    if (m > 1)
        rows[static_cast<size_t>(n - 1)].push_back({n - 1, ib(m - 1), 2.0});
    // Dense columns: the value rows of every other segment also depend on a
    // few far unknowns, as the free knots of a conditioned spline set do.
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int d = 0; d < dense_columns; ++d) {
        const int c = pick(gen);
        for (int k = d % 2; k < m; k += 2)
            rows[static_cast<size_t>(k)].push_back({k, c, 0.05 * value(gen)});
    }
    VSparseMatrix s(static_cast<unsigned int>(n));
    for (const std::vector<Entry>& row : rows)
        for (const Entry& e : row)
            s.set(e.row, e.col, e.value);
    for (int i = 0; i < n; ++i)
        s.set(i, i, diagonal);
    return s;
}

}  // namespace

// Systems of the spline fits' shapes, and shapes far from them, each solved
// twice by the direct solver (the second time over the analysis of its
// pattern kept from the first) and once by a fresh SparseLU: the same
// answer bit for bit.
TEST(VSparseMatrixTest, DirectSolveOfSplineShapedSystemsMatchesSparseLU)
{
    std::mt19937 gen(7717);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    struct Case {
        int segments;
        double diagonal;
        int dense_columns;
    };
    for (const Case& c : {Case{1, 0.0, 0}, Case{2, 0.0, 0}, Case{19, 1e-10, 0}, Case{199, 1e-10, 0},
                          Case{60, 0.0, 0}, Case{60, 0.0, 3}, Case{300, 0.0, 40}, Case{300, 1e-10, 40},
                          Case{500, 0.0, 200}, Case{80, 0.25, 0}, Case{150, 5e-8, 0}, Case{150, 5e-8, 10}}) {
        SCOPED_TRACE(testing::Message() << c.segments << " segments, diagonal " << c.diagonal << ", "
                                        << c.dense_columns << " dense columns");
        const VSparseMatrix m = spline_system(c.segments, c.diagonal, c.dense_columns, gen);
        std::vector<double> b(static_cast<size_t>(m.inq_no_rows()));
        for (double& v : b)
            v = value(gen);
        bool failed = false;
        const VArray reference = sparse_lu_reference(m, b, &failed);
        ASSERT_FALSE(failed);
        for (int round = 0; round < 2; ++round) {
            visiontest::Messages messages;
            const VArray x = m.solve_equations(column(b), true);
            EXPECT_EQ(messages.count(), 0u);
            ASSERT_EQ(x.inq_no_rows(), static_cast<unsigned int>(m.inq_no_rows()));
            ASSERT_EQ(x.inq_no_cols(), 1u);
            EXPECT_EQ(std::memcmp(x.inq_data_ptr(), reference.inq_data_ptr(), sizeof(double) * x.inq_no_elements()),
                      0);
        }
    }
}

TEST(VSparseMatrixTest, DirectSolveOfUnstructuredSystemsMatchesSparseLU)
{
    std::mt19937 gen(3203);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> coin(0, 9);
    for (int n : {3, 25, 120, 400}) {
        SCOPED_TRACE(n);
        // Random fill of about a tenth, the diagonal made dominant, rows
        // appended from the last to the first.
        VSparseMatrix m(static_cast<unsigned int>(n));
        for (int i = n - 1; i >= 0; --i) {
            double off = 0.0;
            for (int j = 0; j < n; ++j)
                if (j != i && coin(gen) == 0) {
                    const double v = value(gen);
                    m.set(i, j, v);
                    off += std::fabs(v);
                }
            m.set(i, i, off + 1.0);
        }
        std::vector<double> b(static_cast<size_t>(n));
        for (double& v : b)
            v = 10.0 * value(gen);
        bool failed = false;
        const VArray reference = sparse_lu_reference(m, b, &failed);
        ASSERT_FALSE(failed);
        const VArray x = m.solve_equations(column(b), true);
        ASSERT_EQ(x.inq_no_rows(), static_cast<unsigned int>(n));
        EXPECT_EQ(std::memcmp(x.inq_data_ptr(), reference.inq_data_ptr(), sizeof(double) * x.inq_no_elements()), 0);
    }
}

// Singular and nearly singular systems, banded ones included, solved twice
// (the second time over the kept analysis), keep the sparse LU's answer: empty without a warning when its factorisation fails,
// empty with the warning when its solution is not finite, else its solution.
TEST(VSparseMatrixTest, SingularBandedSystemsKeepTheSparseLUAnswer)
{
    std::mt19937 gen(99);
    std::vector<VSparseMatrix> systems;
    {
        // A row repeated: exactly singular.
        VSparseMatrix m = spline_system(40, 0.0, 0, gen);
        VSparseMatrix s(static_cast<unsigned int>(m.inq_no_rows()));
        for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
            if (m.inq_row_index(k) != 5)
                s.set(m.inq_row_index(k), m.inq_col_index(k), m.inq_val(k));
        for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
            if (m.inq_row_index(k) == 4)
                s.set(5, m.inq_col_index(k), m.inq_val(k));
        systems.push_back(s);
    }
    {
        // The same with a regularising diagonal: regular, but of condition
        // near 1e10.
        VSparseMatrix m = spline_system(40, 1e-10, 0, gen);
        VSparseMatrix s(static_cast<unsigned int>(m.inq_no_rows()));
        for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
            if (m.inq_row_index(k) != 5 || m.inq_col_index(k) == 5)
                s.set(m.inq_row_index(k), m.inq_col_index(k), m.inq_val(k));
        for (unsigned int k = 0; k < m.inq_no_entries(); ++k)
            if (m.inq_row_index(k) == 4 && m.inq_col_index(k) != 4)
                s.set(5, m.inq_col_index(k), m.inq_val(k));
        systems.push_back(s);
    }
    {
        // A row the sum of two neighbours in values that do not add up
        // exactly in binary.
        VSparseMatrix s(30);
        for (int i = 0; i < 30; ++i) {
            if (i == 12)
                continue;
            s.set(i, i, 0.1 * (i + 1));
            if (i + 1 < 30)
                s.set(i, i + 1, 0.3);
            if (i > 0)
                s.set(i, i - 1, 0.7);
        }
        for (int j = 10; j <= 13; ++j)
            s.set(12, j, (j == 10 ? 0.7 : 0.0) + (j == 11 ? 0.1 * 12 + 0.7 : 0.0) + (j == 12 ? 0.3 + 0.1 * 14 : 0.0) +
                             (j == 13 ? 0.3 : 0.0));
        systems.push_back(s);
    }
    {
        // An empty row and a zero band.
        VSparseMatrix s(6);
        for (int i = 0; i < 6; ++i)
            if (i != 3)
                s.set(i, i, 2.0);
        systems.push_back(s);
    }
    {
        // A band of rank one.
        VSparseMatrix s(8);
        for (int i = 0; i < 8; ++i)
            for (int j = std::max(0, i - 1); j <= std::min(7, i + 1); ++j)
                s.set(i, j, 1.0);
        systems.push_back(s);
    }
    for (size_t c = 0; c < systems.size(); ++c) {
        SCOPED_TRACE(c);
        const VSparseMatrix& s = systems[c];
        std::vector<double> b(static_cast<size_t>(s.inq_no_rows()), 1.0);
        bool failed = false;
        const VArray reference = sparse_lu_reference(s, b, &failed);
        s.solve_equations(column(b), true);
        visiontest::Messages messages;
        const VArray x = s.solve_equations(column(b), true);
        if (failed) {
            EXPECT_TRUE(x.inq_is_empty());
        } else {
            // Of poor condition: the sparse LU's own answer, bit for bit.
            ASSERT_EQ(x.inq_no_elements(), reference.inq_no_elements());
            EXPECT_EQ(std::memcmp(x.inq_data_ptr(), reference.inq_data_ptr(), sizeof(double) * x.inq_no_elements()),
                      0);
        }
        // The only warning a failed solve can give is the one about a
        // solution that is not finite, and only when Eigen's is not.
        for (size_t k = 0; k < messages.count(); ++k)
            EXPECT_TRUE(messages.has("VSparseMatrix::solve_equations -- the solution is not finite\n"));
    }
}

// One matrix solved, changed in value, in pattern and in size, and solved
// again: every answer is that of the matrix as it stands.
TEST(VSparseMatrixTest, RepeatedSolvesFollowEveryChange)
{
    std::mt19937 gen(4242);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    VSparseMatrix m = spline_system(50, 0.0, 0, gen);
    const int n = m.inq_no_rows();
    std::vector<double> b(static_cast<size_t>(n));
    for (double& v : b)
        v = value(gen);
    // The analysis of a pattern seen before is reused: still the answer of a
    // fresh sparse LU bit for bit.
    auto check = [&](const char* what) -> VArray {
        SCOPED_TRACE(what);
        bool failed = false;
        const VArray reference = sparse_lu_reference(m, b, &failed);
        EXPECT_FALSE(failed);
        const VArray x = m.solve_equations(column(b), true);
        if (failed || x.inq_no_elements() != reference.inq_no_elements()) {
            ADD_FAILURE() << "the solution has " << x.inq_no_elements() << " elements";
            return x;
        }
        EXPECT_EQ(std::memcmp(x.inq_data_ptr(), reference.inq_data_ptr(), sizeof(double) * x.inq_no_elements()), 0);
        return x;
    };
    const VArray first = check("banded");
    m.add(3, 4, 0.5);  // the same pattern, another value
    const VArray second = check("one value changed");
    EXPECT_GT(relative_difference(first, second), 1e-6);
    m.set(2, n - 3, 0.4);  // a far entry: another pattern
    m.set(n - 2, 1, -0.3);
    const VArray third = check("far entries");
    EXPECT_GT(relative_difference(second, third), 1e-6);
    for (int i = 0; i < n; ++i)
        m.set(i, i, 1e-10);  // a regularising diagonal
    check("regularised");
    m.init(static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i) {
        m.set(i, (i + 7) % n, 3.0);  // a permutation with a weak band
        m.set(i, i, 0.5);
    }
    check("a new matrix of the same size");
    // Random patterns of one size and one count of entries.
    std::uniform_int_distribution<int> column_of(0, n - 1);
    for (int pattern = 0; pattern < 3; ++pattern) {
        m.init(static_cast<unsigned int>(n));
        for (int i = 0; i < n; ++i) {
            std::vector<int> used = {i};
            while (used.size() < 5) {
                const int c = column_of(gen);
                if (std::find(used.begin(), used.end(), c) == used.end())
                    used.push_back(c);
            }
            m.set(i, i, 6.0);
            for (size_t u = 1; u < used.size(); ++u)
                m.set(i, used[u], value(gen));
        }
        check("the same size and count, another pattern");
    }
    m = spline_system(20, 0.0, 2, gen);
    b.assign(static_cast<size_t>(m.inq_no_rows()), 1.0);
    check("a smaller matrix");
}

// The estimators solve from several threads at once.
TEST(VSparseMatrixTest, ConcurrentSolvesAgreeWithSerialOnes)
{
    std::mt19937 gen(515);
    std::vector<VSparseMatrix> systems;
    std::vector<std::vector<double>> rhs;
    for (int s = 0; s < 12; ++s) {
        systems.push_back(spline_system(40 + 10 * s, s % 3 == 0 ? 1e-10 : 0.0, s % 4, gen));
        rhs.emplace_back(static_cast<size_t>(systems.back().inq_no_rows()), 1.0 + s);
    }
    std::vector<VArray> serial, parallel(systems.size());
    for (size_t s = 0; s < systems.size(); ++s)
        serial.push_back(systems[s].solve_equations(column(rhs[s]), true));
#pragma omp parallel for schedule(dynamic)
    for (int s = 0; s < static_cast<int>(systems.size()); ++s)
        for (int r = 0; r < 5; ++r)
            parallel[static_cast<size_t>(s)] =
                systems[static_cast<size_t>(s)].solve_equations(column(rhs[static_cast<size_t>(s)]), true);
    for (size_t s = 0; s < systems.size(); ++s) {
        ASSERT_EQ(parallel[s].inq_no_elements(), serial[s].inq_no_elements());
        EXPECT_EQ(std::memcmp(parallel[s].inq_data_ptr(), serial[s].inq_data_ptr(),
                              sizeof(double) * serial[s].inq_no_elements()),
                  0);
    }
}
