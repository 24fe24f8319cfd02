#include "HLXVisionLib/Optimisation/VSparseMatrix.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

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
