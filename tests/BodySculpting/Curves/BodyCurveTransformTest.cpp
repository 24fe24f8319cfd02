#include "BodySculpting/Curves/BodyCurveTransform.h"

#include "tests/BodySculpting/Curves/BodyCurveTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

VArray column(const std::vector<double>& v)
{
    return VArray(v);
}

std::vector<double> values_of(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

BodyCurveTransform table(const std::vector<double>& positions)
{
    BodyCurveTransform t;
    t.set(column(positions));
    return t;
}

// An increasing table of n entries: i plus a smooth random offset.
std::vector<double> random_increasing(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> step(0.2, 1.8);
    std::vector<double> p(n);
    p[0] = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    for (int i = 1; i < n; ++i)
        p[i] = p[i - 1] + step(rng);
    return p;
}

}  // namespace

TEST(BodyCurveTransform, IdentityMapsEveryRealToItself)
{
    BodyCurveTransform t;
    t.reset(16);
    ASSERT_EQ(t.inq_no_entries(), 16u);
    for (double u : {-7.25, -1.0, -0.001, 0.0, 0.5, 3.0, 7.75, 14.999, 15.0, 15.5, 22.0}) {
        EXPECT_DOUBLE_EQ(t.apply_function(u), u);
        EXPECT_DOUBLE_EQ(t.apply_inverse_function(u), u);
    }
    const VArray o = t.inq_offsets();
    EXPECT_TRUE(o.inq_is_column_vector());
    EXPECT_EQ(o.inq_sum_all(), 0.0);
}

TEST(BodyCurveTransform, SixteenEntryTableWithTheLastKnotMovedOut)
{
    std::vector<double> p(16);
    for (int i = 0; i < 16; ++i)
        p[i] = i;
    p[15] = 16;
    const BodyCurveTransform t = table(p);
    EXPECT_DOUBLE_EQ(t.apply_function(14.5), 15.0);
    EXPECT_DOUBLE_EQ(t.apply_function(16), 18.0);
    EXPECT_DOUBLE_EQ(t.apply_inverse_function(15.0), 14.5);
    EXPECT_DOUBLE_EQ(t.apply_inverse_function(18.0), 16.0);
    EXPECT_DOUBLE_EQ(t.apply_function(-2), -2.0);
    EXPECT_DOUBLE_EQ(t.apply_inverse_function(-2), -2.0);
    // Beyond the table both maps continue the end pieces.
    EXPECT_EQ(t.find_index_for_inversion(100.0), 14);
    EXPECT_EQ(t.find_index_for_inversion(-100.0), 0);
}

TEST(BodyCurveTransform, InteriorEntriesInvertExactlyIntoThePieceEndingThere)
{
    std::mt19937 rng(29);
    for (int trial = 0; trial < 20; ++trial) {
        const int n = 2 + trial % 30;
        const std::vector<double> p = random_increasing(rng, n);
        const BodyCurveTransform t = table(p);
        for (int k = 1; k + 1 < n; ++k) {
            EXPECT_EQ(t.apply_inverse_function(p[k]), static_cast<double>(k)) << n << " " << k;
            EXPECT_EQ(t.find_index_for_inversion(p[k]), k - 1);
        }
        // The ends: the first entry is in piece 0, the last in piece n - 2.
        EXPECT_EQ(t.apply_inverse_function(p[0]), 0.0);
        EXPECT_DOUBLE_EQ(t.apply_inverse_function(p[n - 1]), n - 1.0);
        // Forward then back is the identity, inside and outside the table.
        for (double u = -3.0; u <= n + 2.0; u += 0.37)
            EXPECT_NEAR(t.apply_inverse_function(t.apply_function(u)), u, 1e-12);
    }
}

TEST(BodyCurveTransform, MapsMatchScipyLinearInterpolationWithExtrapolation)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    std::mt19937 rng(7);
    const std::vector<double> p = random_increasing(rng, 16);
    std::vector<double> us, xs;
    std::uniform_real_distribution<double> d(-4.0, 20.0);
    for (int i = 0; i < 200; ++i) {
        us.push_back(d(rng));
        xs.push_back(d(rng));
    }
    auto list = [](const std::vector<double>& v) {
        std::ostringstream s;
        s.precision(17);
        s << "[";
        for (double x : v)
            s << x << ",";
        s << "]";
        return s.str();
    };
    const std::string script = "import numpy as np\nfrom scipy.interpolate import interp1d\n"
                               "p = np.array(" + list(p) + ")\nk = np.arange(len(p), dtype=float)\n"
                               "f = interp1d(k, p, fill_value='extrapolate')\n"
                               "g = interp1d(p, k, fill_value='extrapolate')\n"
                               "print(' '.join(repr(float(v)) for v in f(np.array(" + list(us) + "))))\n"
                               "print(' '.join(repr(float(v)) for v in g(np.array(" + list(xs) + "))))\n";
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", QString::fromStdString(script)});
    KYTEST_REQUIRE(!(r.code != 0 && r.err.find("scipy") != std::string::npos), "no scipy");
    ASSERT_EQ(r.code, 0) << r.err;
    const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QList<QByteArray> fwd = lines[0].trimmed().split(' ');
    const QList<QByteArray> inv = lines[1].trimmed().split(' ');
    ASSERT_EQ(fwd.size(), 200);
    ASSERT_EQ(inv.size(), 200);
    const BodyCurveTransform t = table(p);
    for (int i = 0; i < 200; ++i) {
        EXPECT_NEAR(t.apply_function(us[i]), fwd[i].toDouble(), 1e-12) << us[i];
        EXPECT_NEAR(t.apply_inverse_function(xs[i]), inv[i].toDouble(), 1e-12) << xs[i];
    }
}

TEST(BodyCurveTransform, TablesThatFallBackKeepTheBisectionsPiece)
{
    // Not increasing: the bisection's answer, not the piece that holds x
    // nearest to its own place.
    BodyCurveTransform t = table({0, 4, 1, 5});
    EXPECT_EQ(t.find_index_for_inversion(2.0), 0);
    EXPECT_DOUBLE_EQ(t.apply_inverse_function(2.0), 0.5);
    // Made increasing by one offset, then falling back again.
    t.set_offset(2, 0.0);
    EXPECT_EQ(t.find_index_for_inversion(2.0), 0);
    t.set_offset(1, 1.5);  // 0, 2.5, 2, 5
    EXPECT_EQ(t.find_index_for_inversion(2.0), 0);
    EXPECT_DOUBLE_EQ(t.apply_inverse_function(2.0), 0.8);
    t.set_offset(1, 0.5);  // 0, 1.5, 2, 5: increasing
    EXPECT_EQ(t.find_index_for_inversion(2.0), 1);
    EXPECT_EQ(t.apply_inverse_function(2.0), 2.0);
    EXPECT_EQ(t.find_index_for_inversion(4.0), 2);
    t.set_offset(2, -1.5);  // 0, 1.5, 0.5, 5
    EXPECT_EQ(t.find_index_for_inversion(1.0), 0);
    // Runs of equal entries: the first piece whose end is not below x.
    const BodyCurveTransform flat = table({0, 1, 1, 1, 3});
    EXPECT_EQ(flat.find_index_for_inversion(1.0), 0);
    EXPECT_EQ(flat.find_index_for_inversion(1.5), 3);
    EXPECT_DOUBLE_EQ(flat.apply_inverse_function(2.0), 3.5);
}

TEST(BodyCurveTransform, ModerateClampsOffsetsToThree)
{
    BodyCurveTransform t;
    t.set_offsets(column({0, 5, -4, 2}));
    t.moderate();
    EXPECT_EQ(values_of(t.inq_offsets()), (std::vector<double>{0, 3, -3, 2}));
    EXPECT_EQ(values_of(t.inq_positions()), (std::vector<double>{0, 4, -1, 5}));
    t.set_offset(2, -3.5);
    EXPECT_EQ(t.inq_positions().inq_data_ptr()[2], -1.5);
    t.reset();
    EXPECT_EQ(values_of(t.inq_positions()), (std::vector<double>{0, 1, 2, 3}));
}

TEST(BodyCurveTransform, RowVectorsPrintProblemAndAreStoredMatricesAreRefused)
{
    BodyCurveTransform t;
    VArray row(1, 4);
    for (int i = 0; i < 4; ++i)
        row.inq_data_ptr()[i] = 2.0 * i;
    testing::internal::CaptureStdout();
    t.set(row);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "problem\n");
    EXPECT_DOUBLE_EQ(t.apply_function(1.5), 3.0);
    EXPECT_TRUE(t.inq_offsets().inq_is_column_vector());

    testing::internal::CaptureStdout();
    t.set_offsets(row);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "problem\n");
    EXPECT_EQ(values_of(t.inq_positions()), (std::vector<double>{0, 3, 6, 9}));

    visiontest::Messages m;
    t.set(VArray(3, 3));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(values_of(t.inq_positions()), (std::vector<double>{0, 3, 6, 9}));
    t.set_offset(4, 1.0);
    t.set_offset(-1, 1.0);
    EXPECT_EQ(m.count(), 3u);
    EXPECT_EQ(values_of(t.inq_positions()), (std::vector<double>{0, 3, 6, 9}));
}

TEST(BodyCurveTransform, DegenerateTablesGiveFiniteNeutralResults)
{
    visiontest::Messages m;
    BodyCurveTransform empty;
    EXPECT_EQ(empty.apply_function(2.5), 2.5);
    EXPECT_EQ(empty.apply_inverse_function(-1.5), -1.5);
    const BodyCurveTransform one = table({4.0});
    EXPECT_EQ(one.apply_function(0.5), 0.5);
    EXPECT_EQ(m.count(), 3u);
    // A piece of length zero inverts to its start instead of 0/0.
    const BodyCurveTransform flat = table({0.0, 1.0, 1.0, 3.0});
    EXPECT_EQ(flat.apply_inverse_function(1.0), 1.0);
    EXPECT_TRUE(std::isfinite(flat.apply_inverse_function(1.0)));
    EXPECT_DOUBLE_EQ(flat.apply_inverse_function(2.0), 2.5);
}

TEST(BodyCurveTransform, StreamRoundTripInFloatsAndBadStreams)
{
    const BodyCurveTransform t = table({0.1, 1.3, 2.2, 3.0, 4.7});
    const QByteArray bytes = bodytest::stream_bytes_of(t);
    BodyCurveTransform back;
    ASSERT_TRUE(bodytest::read_stream_bytes(bytes, [&back](ZRStream& s) { return back.read_from_stream(s); }));
    ASSERT_EQ(back.inq_no_entries(), 5u);
    const std::vector<double> want = {0.1, 1.3, 2.2, 3.0, 4.7};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back.inq_positions().inq_data_ptr()[i], static_cast<double>(static_cast<float>(want[i])));

    // Every cut fails and keeps the table.
    for (int n = 0; n < bytes.size(); ++n) {
        BodyCurveTransform c = table({0, 1, 2});
        EXPECT_FALSE(bodytest::read_stream_bytes(bytes.left(n), [&c](ZRStream& s) { return c.read_from_stream(s); }))
            << n;
        EXPECT_EQ(values_of(c.inq_positions()), (std::vector<double>{0, 1, 2}));
    }
    // A matrix is no table.
    VArray square(2, 2);
    const QByteArray matrix = bodytest::stream_bytes_of(square);
    BodyCurveTransform c = table({0, 1, 2});
    visiontest::Messages m;
    bool good = true;
    EXPECT_FALSE(bodytest::read_stream_bytes(matrix, [&c](ZRStream& s) { return c.read_from_stream(s); }, &good));
    EXPECT_FALSE(good);
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(c.inq_no_entries(), 3u);
}

TEST(BodyCurveTransform, SelfTestPrintsTenConsistentLines)
{
    testing::internal::CaptureStdout();
    BodyCurveTransform().test();
    const std::string out = testing::internal::GetCapturedStdout();
    std::istringstream in(out);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        double x = 0, y = 0, back = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf, %lf, %lf", &x, &y, &back), 3) << line;
        EXPECT_GE(x, -2.0);
        EXPECT_LT(x, 12.0);
        EXPECT_NEAR(back, x, 0.0015) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 10);
}

namespace {

// The piece by its definition: the number of interior entries below x.
int counted_piece(const std::vector<double>& p, double x)
{
    const int n = static_cast<int>(p.size());
    int lo = 0;
    for (int k = 1; k + 1 < n; ++k)
        lo += p[k] < x ? 1 : 0;
    return lo;
}

// The inverse by its definition, with the piece's length divided.
double defined_inverse(const std::vector<double>& p, double x)
{
    const int lo = counted_piece(p, x);
    const double step = p[lo + 1] - p[lo];
    return step == 0.0 ? lo : lo + (x - p[lo]) / step;
}

}  // namespace

// The grid lookup against the definition on tables that exercise each of its
// branches: even and uneven pieces, a few far shorter pieces than the rest
// (cells that hold several entries), runs of equal entries, two-entry
// tables, one value throughout; at the entries, between them, just beside
// them and beyond both ends.
TEST(BodyCurveTransform, GridLookupFindsTheDefinedPieceOnEveryKindOfTable)
{
    std::mt19937 rng(8412);
    std::vector<std::vector<double>> tables = {{0, 1}, {-2, 5}, {3, 3}, {1, 1, 1, 1}, {0, 1, 1, 1, 3}, {0, 0, 2, 2},
                                               {0, 1e-9, 1, 2, 2 + 1e-12, 3}};
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<double> p = random_increasing(rng, 2 + trial % 30);
        if (trial % 4 == 1 && p.size() > 3)
            p[2] = p[1] + 1e-6;  // one piece far shorter than the rest
        if (trial % 4 == 2)
            for (size_t k = 1; k + 1 < p.size(); k += 3)
                p[k] = p[k - 1];  // pieces of length zero
        if (trial % 4 == 3)
            for (size_t k = 1; k < p.size(); ++k)
                p[k] = p[k - 1] + (k % 5 == 0 ? 1e-7 : 2.0);  // crowded cells past the cap
        tables.push_back(p);
    }
    int checked = 0;
    for (const std::vector<double>& p : tables) {
        const BodyCurveTransform t = table(p);
        std::vector<double> xs = {p.front() - 7.5, p.back() + 7.5, -1e200, 1e200};
        std::uniform_real_distribution<double> inside(p.front() - 1.0, p.back() + 1.0);
        for (int i = 0; i < 50; ++i)
            xs.push_back(inside(rng));
        for (double e : p) {
            xs.push_back(e);
            xs.push_back(std::nextafter(e, -1e308));
            xs.push_back(std::nextafter(e, 1e308));
        }
        for (double x : xs) {
            SCOPED_TRACE(::testing::Message() << p.size() << " entries, x = " << x);
            ASSERT_EQ(t.find_index_for_inversion(x), counted_piece(p, x));
            const double want = defined_inverse(p, x);
            EXPECT_NEAR(t.apply_inverse_function(x), want, 1e-12 * (1.0 + std::fabs(want)));
            EXPECT_NEAR(t.apply_inverse_by_reciprocal(x), want, 1e-12 * (1.0 + std::fabs(want)));
            ++checked;
        }
        // Interior entries come back as their index from both forms, the
        // first as 0 and the last as n - 1 (where no piece of length zero
        // ends there).
        for (size_t k = 0; k < p.size(); ++k) {
            const int lo = counted_piece(p, p[k]);
            if (p[lo + 1] == p[lo])
                continue;
            const double want = k == 0 ? 0.0 : static_cast<double>(lo + (p[k] == p[lo + 1] ? 1 : 0));
            EXPECT_EQ(t.apply_inverse_by_reciprocal(p[k]), want) << k;
            EXPECT_EQ(t.apply_inverse_function(p[k]), want) << k;
        }
    }
    EXPECT_GT(checked, 4000);
    // NaN is searched as before and stays NaN in both forms.
    const BodyCurveTransform t = table({0, 2, 3});
    EXPECT_EQ(t.find_index_for_inversion(std::nan("")), 1);
    EXPECT_TRUE(std::isnan(t.apply_inverse_function(std::nan(""))));
    EXPECT_TRUE(std::isnan(t.apply_inverse_by_reciprocal(std::nan(""))));
}

// The lookup follows the table through every way it changes, and a table
// that stops being non-decreasing is searched by bisection again.
TEST(BodyCurveTransform, GridIsRebuiltWithEveryChangeOfTheTable)
{
    BodyCurveTransform t = table({0, 1, 2, 3, 4});
    EXPECT_EQ(t.find_index_for_inversion(2.5), 2);
    t.set_offset(2, 1.0);  // 0, 1, 3, 3, 4
    EXPECT_EQ(t.find_index_for_inversion(2.5), 1);
    EXPECT_DOUBLE_EQ(t.apply_inverse_by_reciprocal(2.5), 1.75);
    t.set_offsets(column({0, 0, 0, 0, 0}));
    EXPECT_EQ(t.find_index_for_inversion(2.5), 2);
    t.set(column({0, 10, 20}));
    EXPECT_EQ(t.find_index_for_inversion(15.0), 1);
    EXPECT_DOUBLE_EQ(t.apply_inverse_by_reciprocal(15.0), 1.5);
    t.reset(7);
    EXPECT_EQ(t.find_index_for_inversion(5.5), 5);
    t.set(column({0, 4, 1, 5}));  // falls back: the bisection's piece
    EXPECT_EQ(t.find_index_for_inversion(2.0), 0);
    EXPECT_DOUBLE_EQ(t.apply_inverse_by_reciprocal(2.0), 0.5);
    t.set(column({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    t.set_offset(9, 20.0);
    t.moderate();  // the last entry back to 12
    EXPECT_EQ(t.find_index_for_inversion(11.0), 8);
    EXPECT_DOUBLE_EQ(t.apply_inverse_by_reciprocal(11.0), 8.75);
    const BodyCurveTransform copy = t;
    EXPECT_DOUBLE_EQ(copy.apply_inverse_by_reciprocal(11.0), 8.75);
}
