// The three moving-least-squares kinds against an Eigen rendering of the
// published formulas (Schaefer, McPhail and Warren, "Image deformation using
// moving least squares", 2006), written here independently of the library:
// weights w_j = min(1/|p_j - v|^2, 100)^alpha, weighted means p*, q*, centred
// pairs p^_j = p_j - p*, q^_j = q_j - q*, and
//   affine:      f(v) = (v - p*) (sum w p^T p^)^-1 sum w p^T q^ + q*
//   similarity:  f(v) = sum q^_j A_j / mu + q*
//   rigid:       f(v) = |v - p*| F / |F| + q*,   F = sum q^_j A_j
// with A_j = w_j (p^_j; -p^_j_perp) (v - p*; -(v - p*)_perp)^T and
// mu = sum w |p^|^2.
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSSim.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

// make, name and reference each test affine, then similarity, and take whatever is left as rigid,
// so a new enumerator would run as rigid until all three are extended.
enum class Kind { affine, similarity, rigid };

std::unique_ptr<VTransform2DMLSBase> make(Kind k)
{
    switch (k) {
    case Kind::affine:
        return std::make_unique<VTransform2DMLSAff>();
    case Kind::similarity:
        return std::make_unique<VTransform2DMLSSim>();
    default:
        return std::make_unique<VTransform2DMLSEuc>();
    }
}

const char* name(Kind k)
{
    return k == Kind::affine ? "affine" : k == Kind::similarity ? "similarity" : "rigid";
}

using Points = Eigen::Matrix<double, Eigen::Dynamic, 2>;

// One point per row, in order, so row j of p and q stays a pair and the row-vector formulas can be
// written down directly.
Points to_eigen(const std::vector<VPoint2D>& p)
{
    Points m(p.size(), 2);
    for (size_t j = 0; j < p.size(); ++j)
        m.row(j) << p[j].x, p[j].y;
    return m;
}

// A quarter turn: (3, 4) becomes (-4, 3).
Eigen::RowVector2d perp(const Eigen::RowVector2d& a)
{
    return Eigen::RowVector2d(-a(1), a(0));
}

// The defaults switch both thresholds off. The values must mirror what was set on the transform
// under test, since reference sees nothing else of its settings.
struct Options {
    double alpha = 1.0;
    // Fraction of the largest weight a pair must exceed to enter the means.
    double weight_threshold = 0.0;
    // Fraction of the largest |A_j| a pair must exceed to enter the affine
    // sum.
    double coefficient_threshold = 0.0;
};

// The published deformation of one point.
Eigen::RowVector2d reference(Kind kind, const Eigen::RowVector2d& v, const Points& p, const Points& q,
                             const Options& o)
{
    const Eigen::Index n = p.rows();
    Eigen::VectorXd w(n);
    // The cap comes before the power. A handle exactly on v gives 1/0 = infinity, which min turns
    // into 100; any handle within 0.1 of v weighs the same. With alpha 2 the ceiling is therefore
    // 10000.
    for (Eigen::Index j = 0; j < n; ++j)
        w(j) = std::pow(std::min(1.0 / (p.row(j) - v).squaredNorm(), 100.0), o.alpha);
    // The threshold affects p* and q* only; the sums further down still run over the full w. The
    // comparison is strict and relative: at 0.02 with a largest weight of 1 and alpha 1, handles
    // about 7.07 or more away from v drop out. Below a threshold of 1 the largest weight stays, so
    // the division by the sum holds.
    Eigen::VectorXd mean_w = w;
    if (o.weight_threshold > 0)
        mean_w = (w.array() > o.weight_threshold * w.maxCoeff()).select(w, 0.0);
    const Eigen::RowVector2d p_star = (mean_w.transpose() * p) / mean_w.sum();
    const Eigen::RowVector2d q_star = (mean_w.transpose() * q) / mean_w.sum();
    const Points ph = p.rowwise() - p_star;
    const Points qh = q.rowwise() - q_star;
    const Eigen::RowVector2d d = v - p_star;

    if (kind == Kind::affine) {
        Eigen::Matrix2d m = Eigen::Matrix2d::Zero();
        for (Eigen::Index j = 0; j < n; ++j)
            m += w(j) * ph.row(j).transpose() * ph.row(j);
        // m is symmetric, so solving m x = d^T and transposing gives d m^-1 without forming the
        // inverse. This needs handles that are not all on one line, otherwise m is singular.
        const Eigen::RowVector2d r = m.ldlt().solve(d.transpose()).transpose();
        Eigen::VectorXd a(n);
        // In the affine case A_j is a plain number, a(j), which depends on v and the input handles
        // but not on q. The output point is then q* plus the sum of a(j) q^_j.
        for (Eigen::Index j = 0; j < n; ++j)
            a(j) = w(j) * r.dot(ph.row(j));
        const double limit = o.coefficient_threshold * a.cwiseAbs().maxCoeff();
        Eigen::RowVector2d f = q_star;
        // A threshold of zero takes every pair, including those with a zero coefficient, while a
        // tiny positive one leaves out exactly the zeros. The limit scales with the largest |a(j)|
        // at this v, so it differs from point to point.
        for (Eigen::Index j = 0; j < n; ++j)
            if (o.coefficient_threshold == 0 || std::fabs(a(j)) > limit)
                f += a(j) * qh.row(j);
        return f;
    }
    Eigen::Matrix2d right;
    // The initialiser stacks d over -perp(d) as two rows, and left is built the same way. For p^_j
    // = d = (3, 4) both are (3, 4; 4, -3), and left * right^T is 25 times the identity: a handle
    // in the direction of d passes its q^_j on unturned.
    right << d, -perp(d);
    double mu = 0;
    Eigen::RowVector2d f = Eigen::RowVector2d::Zero();
    for (Eigen::Index j = 0; j < n; ++j) {
        Eigen::Matrix2d left;
        left << ph.row(j), -perp(ph.row(j));
        const Eigen::Matrix2d a = w(j) * left * right.transpose();
        f += qh.row(j) * a;
        // mu is needed by the similarity alone, where it takes out the scale of the p^_j. It is
        // zero when all handles coincide, so such scenes cannot be checked through this function.
        mu += w(j) * ph.row(j).squaredNorm();
    }
    if (kind == Kind::similarity)
        return f / mu + q_star;
    // Only the direction of f counts; the length comes from d, which keeps distances to the mean.
    // With |d| = 2 and f = (30, 40) the offset from q* is (1.2, 1.6).
    return d.norm() * f / f.norm() + q_star;
}

struct Scene {
    std::vector<VPoint2D> in, out;
};

// n handles over the 100 x 100 scene, the first five on mesh points, moved
// by a smooth field plus noise.
Scene random_scene(unsigned int n, unsigned int seed)
{
    // A fixed seed repeats the same scene on every run of one build. The distributions may yield
    // other numbers with another standard library, so the checks must not depend on particular
    // positions.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, 99);
    std::normal_distribution<double> noise(0, 2);
    Scene s;
    for (unsigned int j = 0; j < n; ++j) {
        VPoint2D p(pos(rng), pos(rng));
        // These are (12, 80), (28, 68) and so on to (76, 32), all multiples of 4, and put v
        // exactly on a handle where the weight cap takes over. The random position is drawn first
        // and then overwritten.
        if (j < 5)
            p = VPoint2D(4.0 * (3 + 4 * j), 4.0 * (20 - 3 * j));
        s.in.push_back(p);
        // The sine field and the noise are no affine, similar or rigid motion, so q* and the
        // weights matter and the kinds give different results.
        s.out.emplace_back(p.x + 3 * std::sin(p.y / 17) + noise(rng), p.y + 2 * std::cos(p.x / 13) + noise(rng));
    }
    return s;
}

// Largest difference in one coordinate over the mesh. The size check is an EXPECT because ASSERT
// needs a function returning void; the loop is bounded by both sizes so that a mismatch is
// reported without reading past the end.
double largest_error(Kind kind, VTransform2DMLSBase& t, const Scene& s, const Options& o)
{
    const std::vector<VPoint2D> mesh = t.inq_input_mesh_points();
    const std::vector<VPoint2D> moved = t.inq_output_mesh_points();
    EXPECT_EQ(moved.size(), mesh.size());
    const Points p = to_eigen(s.in), q = to_eigen(s.out);
    double worst = 0;
    for (size_t i = 0; i < mesh.size() && i < moved.size(); ++i) {
        const Eigen::RowVector2d f = reference(kind, Eigen::RowVector2d(mesh[i].x, mesh[i].y), p, q, o);
        const double e = std::max(std::fabs(f(0) - moved[i].x), std::fabs(f(1) - moved[i].y));
        // std::max would drop a NaN e, as comparisons with NaN are false. Infinity instead stays
        // the maximum for the rest of the loop and fails the caller's bound.
        worst = std::isnan(e) ? INFINITY : std::max(worst, e);
    }
    return worst;
}

const Kind kinds[] = {Kind::affine, Kind::similarity, Kind::rigid};

}  // namespace

TEST(VTransform2DMLSVariants, AgreeWithThePublishedFormulas)
{
    struct Case {
        unsigned int handles;
        double alpha;
    };
    // Whole and fractional exponents on both sides of 1, each with its own seed and handle count.
    // The three kinds share the scene of a case.
    const Case cases[] = {{50, 1.0}, {120, 1.5}, {300, 1.0}, {200, 2.0}, {80, 0.7}};
    unsigned int seed = 11;
    for (const Case& c : cases) {
        const Scene s = random_scene(c.handles, seed++);
        for (Kind k : kinds) {
            std::unique_ptr<VTransform2DMLSBase> t = make(k);
            t->set_input_mesh_grid(100, 100, 4);
            t->set_input_control_points(s.in);
            t->set_output_control_points(s.out);
            t->set_alpha(c.alpha);
            Options o;
            o.alpha = c.alpha;
            EXPECT_LT(largest_error(k, *t, s, o), 1e-9) << name(k) << " " << c.handles << " " << c.alpha;
            // A second drag over the same tables.
            Scene moved = s;
            // Both arguments are evaluated before the assignment, so y uses the old x: (50, 20)
            // becomes (50, 21).
            for (VPoint2D& q : moved.out)
                q = VPoint2D(q.x * 1.01 - 0.5, q.y + 0.02 * q.x);
            t->set_output_control_points(moved.out);
            // Weights and coefficients depend on the input handles, the mesh and alpha, not on the
            // outputs. Moving only the outputs must therefore keep the tables valid, and this is
            // asked before the mesh is read again.
            EXPECT_TRUE(t->inq_preprocessed());
            EXPECT_LT(largest_error(k, *t, moved, o), 1e-9) << name(k) << " " << c.handles << " second drag";
        }
    }
}

TEST(VTransform2DMLSVariants, ThresholdedSumsAgreeWithThePublishedFormulas)
{
    const Scene s = random_scene(150, 5);
    struct Case {
        Kind kind;
        double weight_threshold, coefficient_threshold;
    };
    // The coefficient threshold is varied for the affine kind alone, as reference applies it only
    // there. The cases cover each threshold by itself and both together.
    const Case cases[] = {{Kind::affine, 0.0, 1e-300}, {Kind::affine, 0.0, 0.05},  {Kind::affine, 0.02, 0.0},
                          {Kind::affine, 0.01, 0.1},   {Kind::similarity, 0.02, 0}, {Kind::rigid, 0.05, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<VTransform2DMLSBase> t = make(c.kind);
        t->set_input_mesh_grid(100, 100, 7);
        t->set_input_control_points(s.in);
        t->set_output_control_points(s.out);
        t->set_weight_threshold(c.weight_threshold);
        t->set_coefficient_threshold(c.coefficient_threshold);
        Options o;
        o.weight_threshold = c.weight_threshold;
        o.coefficient_threshold = c.coefficient_threshold;
        EXPECT_LT(largest_error(c.kind, *t, s, o), 1e-9)
            << name(c.kind) << " " << c.weight_threshold << " " << c.coefficient_threshold;
        if (c.weight_threshold > 0) {
            const std::vector<std::vector<int32_t>> lists = t->inq_weight_indices();
            ASSERT_EQ(lists.size(), t->inq_input_mesh_points().size());
            // Far mesh points leave handles out.
            size_t shortest = s.in.size();
            for (const std::vector<int32_t>& l : lists)
                shortest = std::min(shortest, l.size());
            // At least one mesh point must have dropped a handle, which shows that the threshold
            // really shortened the lists.
            EXPECT_LT(shortest, s.in.size());
        }
    }
    // The smallest coefficient threshold selects every pair with a
    // coefficient: the same places as the single folded table.
    VTransform2DMLSAff folded, selected;
    for (VTransform2DMLSAff* t : {&folded, &selected}) {
        t->set_input_mesh_grid(100, 100, 9);
        t->set_input_control_points(s.in);
        t->set_output_control_points(s.out);
    }
    selected.set_coefficient_threshold(1e-300);
    const std::vector<VPoint2D> a = folded.inq_output_mesh_points(), b = selected.inq_output_mesh_points();
    // The flags show that the two objects took different routes, so the agreement below compares
    // two computations and not one with itself.
    EXPECT_TRUE(folded.inq_coefficients_folded());
    EXPECT_FALSE(selected.inq_coefficients_folded());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-9);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-9);
    }
}

// If q = M p + t for every handle, then q* = M p* + t and q^_j = M p^_j, so the fit returns M
// whatever the weights are. The expected mesh follows from the motion directly, without reference.
TEST(VTransform2DMLSVariants, EachKindReproducesAMotionOfItsOwnKind)
{
    const Scene s = random_scene(60, 3);
    // q = M p + t with M affine, similar (scaled rotation) or rotation.
    struct Motion {
        // m acts on column vectors here, unlike the row vectors in reference.
        Kind kind;
        Eigen::Matrix2d m;
        Eigen::Vector2d t;
    };
    const double c = std::cos(0.4), sn = std::sin(0.4);
    Eigen::Matrix2d affine, similar, rotation, identity = Eigen::Matrix2d::Identity();
    affine << 1.2, 0.3, -0.25, 0.8;
    similar << 1.3 * c, -1.3 * sn, 1.3 * sn, 1.3 * c;
    rotation << c, -sn, sn, c;
    // Each kind gets a motion of its own and a pure translation. The last two rows give a kind a
    // narrower motion: a similarity is also affine, and a rotation is also a similarity of scale
    // 1. The rigid kind gets no scaled motion, as it could not reproduce one.
    const Motion motions[] = {
        {Kind::affine, affine, {4, -7}},         {Kind::affine, identity, {12.5, -3.25}},
        {Kind::similarity, similar, {-6, 2}},    {Kind::similarity, identity, {12.5, -3.25}},
        {Kind::rigid, rotation, {3, 9}},         {Kind::rigid, identity, {12.5, -3.25}},
        {Kind::affine, similar, {1, 1}},         {Kind::similarity, rotation, {0, 5}},
    };
    for (const Motion& mo : motions) {
        std::unique_ptr<VTransform2DMLSBase> t = make(mo.kind);
        t->set_input_mesh_grid(100, 100, 5);
        std::vector<VPoint2D> out;
        for (const VPoint2D& p : s.in) {
            const Eigen::Vector2d q = mo.m * Eigen::Vector2d(p.x, p.y) + mo.t;
            out.emplace_back(q(0), q(1));
        }
        t->compute(s.in, out);
        // Changing alpha after compute alters the weights but must not alter the result, since an
        // exact motion fits under any weighting.
        t->set_alpha(1.5);
        const std::vector<VPoint2D> mesh = t->inq_input_mesh_points();
        const std::vector<VPoint2D> moved = t->inq_output_mesh_points();
        ASSERT_EQ(moved.size(), mesh.size());
        double worst = 0;
        for (size_t i = 0; i < mesh.size(); ++i) {
            const Eigen::Vector2d q = mo.m * Eigen::Vector2d(mesh[i].x, mesh[i].y) + mo.t;
            worst = std::max({worst, std::fabs(q(0) - moved[i].x), std::fabs(q(1) - moved[i].y)});
        }
        EXPECT_LT(worst, 1e-9) << name(mo.kind);
    }
}

TEST(VTransform2DMLSVariants, DegenerateHandlesTranslateByTheMeans)
{
    // Collinear handles leave the affine fit open; coincident ones every
    // fit. The mesh then moves by q* - p* of its own weights.
    std::vector<VPoint2D> line_in, line_out, spot_in, spot_out;
    // The line runs from (5, 11) to (82, 49.5) and its outputs leave it unevenly. The spot has
    // twelve handles at (30, 40) with outputs averaging (37.75, 38); their weights are equal at
    // any mesh point, so the whole mesh shifts by (7.75, -2).
    for (int j = 0; j < 12; ++j) {
        line_in.emplace_back(5 + 7 * j, 11 + 3.5 * j);
        line_out.emplace_back(5 + 7 * j + std::sin(j), 11 + 3.5 * j + 0.3 * j);
        spot_in.emplace_back(30, 40);
        spot_out.emplace_back(35 + 0.5 * j, 38);
    }
    struct Case {
        Kind kind;
        const std::vector<VPoint2D>* in;
        const std::vector<VPoint2D>* out;
    };
    // The line appears only for the affine kind: its spread along one direction is enough to fix a
    // scale and a rotation, so the other two kinds still have a proper fit there.
    const Case cases[] = {{Kind::affine, &line_in, &line_out},
                          {Kind::affine, &spot_in, &spot_out},
                          {Kind::similarity, &spot_in, &spot_out},
                          {Kind::rigid, &spot_in, &spot_out}};
    for (const Case& c : cases) {
        std::unique_ptr<VTransform2DMLSBase> t = make(c.kind);
        t->set_input_mesh_grid(100, 100, 6);
        t->compute(*c.in, *c.out);
        const std::vector<VPoint2D> mesh = t->inq_input_mesh_points();
        const std::vector<VPoint2D> moved = t->inq_output_mesh_points();
        ASSERT_EQ(moved.size(), mesh.size());
        const Points p = to_eigen(*c.in), q = to_eigen(*c.out);
        // reference would divide by zero or solve a singular system here, so the expected shift is
        // computed directly. No power is taken of the weights, which fits alpha 1.
        for (size_t i = 0; i < mesh.size(); ++i) {
            const Eigen::RowVector2d v(mesh[i].x, mesh[i].y);
            Eigen::VectorXd w(p.rows());
            for (Eigen::Index j = 0; j < p.rows(); ++j)
                w(j) = std::min(1.0 / (p.row(j) - v).squaredNorm(), 100.0);
            // The weighted mean of q - p equals q* - p*, as both means use the same weights.
            const Eigen::RowVector2d shift = (w.transpose() * (q - p)) / w.sum();
            ASSERT_TRUE(std::isfinite(moved[i].x) && std::isfinite(moved[i].y)) << name(c.kind) << " " << i;
            EXPECT_NEAR(moved[i].x, mesh[i].x + shift(0), 1e-9) << name(c.kind);
            EXPECT_NEAR(moved[i].y, mesh[i].y + shift(1), 1e-9) << name(c.kind);
        }
    }
    // After set_identity every handle is at the origin, in and out: the
    // mesh stays where it is.
    for (Kind k : kinds) {
        std::unique_ptr<VTransform2DMLSBase> t = make(k);
        t->set_identity();
        // No mesh grid is set; the points go straight to apply_to_vec. The first lies on the
        // handles, at distance zero, and the last is outside the 100 x 100 area used elsewhere.
        const std::vector<VPoint2D> mesh{VPoint2D(0, 0), VPoint2D(3, 4), VPoint2D(-20, 55.5)};
        const std::vector<VPoint2D> moved = t->apply_to_vec(mesh);
        ASSERT_EQ(moved.size(), mesh.size()) << name(k);
        for (size_t i = 0; i < mesh.size(); ++i) {
            EXPECT_NEAR(moved[i].x, mesh[i].x, 1e-12) << name(k);
            EXPECT_NEAR(moved[i].y, mesh[i].y, 1e-12) << name(k);
        }
    }
}

TEST(VTransform2DMLSVariants, OneAndEightThreadsGiveTheSameBits)
{
    const Scene s = random_scene(300, 21);
    // The thread count outlives this test, so the previous value is kept and put back.
    const int before = omp_get_max_threads();
    for (Kind k : kinds) {
        std::vector<VPoint2D> results[2];
        VArray weights[2];
        const int threads[2] = {1, 8};
        for (int r = 0; r < 2; ++r) {
            omp_set_num_threads(threads[r]);
            std::unique_ptr<VTransform2DMLSBase> t = make(k);
            // A step of 1 gives 100 * 100 = 10000 mesh points, plenty to divide among eight
            // threads.
            t->set_input_mesh_grid(100, 100, 1);
            t->set_input_control_points(s.in);
            t->set_output_control_points(s.out);
            t->set_alpha(1.5);
            results[r] = t->inq_output_mesh_points();
            weights[r] = t->inq_weights();
        }
        // Restored before the assertions, because a failing ASSERT returns from the test at once.
        omp_set_num_threads(before);
        ASSERT_EQ(results[0].size(), 10000u) << name(k);
        ASSERT_EQ(results[1].size(), results[0].size()) << name(k);
        // Compared without tolerance, so a sum added up in a thread-dependent order would show.
        // Counting gives one message per kind instead of one per point, and a NaN counts as
        // differing.
        size_t differing = 0;
        for (size_t i = 0; i < results[0].size(); ++i)
            differing += results[0][i].x != results[1][i].x || results[0][i].y != results[1][i].y;
        EXPECT_EQ(differing, 0u) << name(k);
        // Equal sizes must be established first, since std::equal takes its length from the first
        // array only.
        ASSERT_EQ(weights[0].inq_no_elements(), weights[1].inq_no_elements());
        EXPECT_TRUE(std::equal(weights[0].inq_data_ptr(), weights[0].inq_data_ptr() + weights[0].inq_no_elements(),
                               weights[1].inq_data_ptr()))
            << name(k);
    }
}
