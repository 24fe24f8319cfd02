// Skeleton matching: the weighted, similarity-aligned joint distance,
// checked against a reference built here from Eigen's closed-form Umeyama
// fit and a breadth-first walk over the standard bone table.
#include "BodySculpting/Skeleton/SkeletonMatcher.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using BodySculpting::Skeleton;
using BodySculpting::SkeletonMatcher;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VTransform2DSim;

namespace {

// The standard bones as (from, to) joint indices, in bone order.
const int kBones[15][2] = {{0, 1},  {1, 2},  {2, 3},   {2, 6},   {3, 4},   {6, 7},   {4, 5},  {7, 8},
                           {2, 9},  {9, 10}, {9, 13}, {10, 11}, {13, 14}, {11, 12}, {14, 15}};

std::vector<std::vector<int>> bone_hops()
{
    std::vector<std::vector<int>> adj(16);
    for (const auto& b : kBones) {
        adj[b[0]].push_back(b[1]);
        adj[b[1]].push_back(b[0]);
    }
    std::vector<std::vector<int>> hops(16, std::vector<int>(16, -1));
    for (int s = 0; s < 16; ++s) {
        std::deque<int> q{s};
        hops[s][s] = 0;
        while (!q.empty()) {
            const int v = q.front();
            q.pop_front();
            for (int n : adj[v])
                if (hops[s][n] < 0) {
                    hops[s][n] = hops[s][v] + 1;
                    q.push_back(n);
                }
        }
    }
    return hops;
}

Eigen::Matrix2Xd points_of(const Skeleton& s)
{
    Eigen::Matrix2Xd m(2, s.inq_no_vertices());
    for (unsigned int i = 0; i < s.inq_no_vertices(); ++i)
        m.col(i) << s.inq_vertex(i)->position.x, s.inq_vertex(i)->position.y;
    return m;
}

// Valid flags per joint from the bones' valid flags.
std::vector<bool> joint_has_valid_bone(const Skeleton& s)
{
    std::vector<bool> v(16, false);
    for (int b = 0; b < 15; ++b)
        if (s.inq_edge(b)->valid)
            v[kBones[b][0]] = v[kBones[b][1]] = true;
    return v;
}

// True when the best rotation onto the chosen joints fits better than the
// best reflection (det of the cross-covariance above 0). The library's
// Euclidean fit answers the other case with its own angle, which the
// closed form here does not reproduce.
bool rotation_fits_better(const Skeleton& query, const Skeleton& other, const std::vector<int>& joints)
{
    if (joints.size() < 3)
        return true;
    const Eigen::Matrix2Xd q = points_of(query), o = points_of(other);
    Eigen::Matrix2Xd src(2, joints.size()), dst(2, joints.size());
    for (size_t k = 0; k < joints.size(); ++k) {
        src.col(k) = o.col(joints[k]);
        dst.col(k) = q.col(joints[k]);
    }
    const Eigen::Matrix2Xd a = src.colwise() - src.rowwise().mean();
    const Eigen::Matrix2Xd b = dst.colwise() - dst.rowwise().mean();
    return (b * a.transpose()).determinant() > 0;
}

// The asymmetric distance, computed independently.
double reference_distance(const Skeleton& query, const Skeleton& other, const std::vector<int>& joints)
{
    int last_valid = -1, no_valid = 0;
    for (int b = 0; b < 15; ++b)
        if (query.inq_edge(b)->valid) {
            last_valid = b;
            ++no_valid;
        }
    const Eigen::Matrix2Xd q = points_of(query);
    const double unit = (q.col(kBones[last_valid][1]) - q.col(kBones[last_valid][0])).norm() / no_valid;
    const Eigen::Matrix2Xd work = q / unit;
    const Eigen::Matrix2Xd o = points_of(other);
    Eigen::Matrix2Xd src(2, joints.size()), dst(2, joints.size());
    for (size_t k = 0; k < joints.size(); ++k) {
        src.col(k) = o.col(joints[k]);
        dst.col(k) = work.col(joints[k]);
    }
    const Eigen::Matrix3d t = Eigen::umeyama(src, dst, true);
    const Eigen::Matrix2Xd moved = (t.topLeftCorner<2, 2>() * o).colwise() + t.topRightCorner<2, 1>();
    const auto hops = bone_hops();
    const std::vector<bool> vq = joint_has_valid_bone(query), vo = joint_has_valid_bone(other);
    double sum = 0, wsum = 0;
    for (int j = 0; j < 16; ++j) {
        if (!vq[j] || !vo[j])
            continue;
        int d = std::numeric_limits<int>::max();
        for (int k : joints)
            d = std::min(d, hops[k][j]);
        const double w = std::exp(-1.25 * d);
        wsum += w;
        sum += w * (work.col(j) - moved.col(j)).norm();
    }
    return sum / wsum;
}

Skeleton transformed(const Skeleton& s, double angle, double scale, double tx, double ty)
{
    Skeleton t(s);
    t.transform(VTransform2DSim(angle, scale, tx, ty));
    return t;
}

Skeleton with_joint_moved(const Skeleton& s, int j, double dx, double dy)
{
    Skeleton t(s);
    const VPoint2D p = t.inq_vertex(j)->position;
    t.set_vertex_position(j, VPoint2D(p.x + dx, p.y + dy));
    return t;
}

bool has_text(const visiontest::Messages& m, const std::string& part)
{
    for (const std::string& t : m.texts())
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

const std::vector<int> kLeftArm = {2, 3, 4, 5};  // chest, shoulder, elbow, wrist
const std::vector<int> kSpine = {1, 2, 9};

}  // namespace

TEST(SkeletonMatcher, AgreesWithAnUmeyamaReferenceOverRandomPoses)
{
    std::mt19937 rng(31);
    const std::vector<std::vector<int>> lists = {kLeftArm, kSpine, {0, 1}, {10, 11, 12, 13, 14, 15}};
    int compared = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const Skeleton a = bodytest::jittered_skeleton(rng, 25);
        const Skeleton b = transformed(bodytest::jittered_skeleton(rng, 25), 0.3 * trial, 0.5 + 0.05 * trial,
                                       17.0 * trial, -9.0 * trial);
        for (const std::vector<int>& joints : lists) {
            if (!rotation_fits_better(a, b, joints) || !rotation_fits_better(b, a, joints))
                continue;
            ++compared;
            SkeletonMatcher m;
            const double d = m.inq_distance_asymmetric(&a, &b, joints);
            EXPECT_NEAR(d, reference_distance(a, b, joints), 1e-9) << trial;
            EXPECT_GT(d, 0.0);
            SkeletonMatcher m2;
            EXPECT_NEAR(m2.inq_distance(&a, &b, joints),
                        0.5 * (reference_distance(a, b, joints) + reference_distance(b, a, joints)), 1e-9);
        }
    }
    EXPECT_GT(compared, 100);
}

TEST(SkeletonMatcher, AlignSimilarityAndEuclideanMatchEigen)
{
    std::mt19937 rng(7);
    SkeletonMatcher m;
    for (int trial = 0; trial < 10; ++trial) {
        const Skeleton target = bodytest::jittered_skeleton(rng, 30);
        const Skeleton other = transformed(bodytest::jittered_skeleton(rng, 30), -0.4 + 0.1 * trial, 1.7, 40, 3);
        Eigen::Matrix2Xd src(2, kLeftArm.size()), dst(2, kLeftArm.size());
        const Eigen::Matrix2Xd o = points_of(other), t = points_of(target);
        for (size_t k = 0; k < kLeftArm.size(); ++k) {
            src.col(k) = o.col(kLeftArm[k]);
            dst.col(k) = t.col(kLeftArm[k]);
        }
        for (bool scaling : {true, false}) {
            const Eigen::Matrix3d e = Eigen::umeyama(src, dst, scaling);
            const Eigen::Matrix2Xd expect = (e.topLeftCorner<2, 2>() * o).colwise() + e.topRightCorner<2, 1>();
            const Skeleton got = scaling ? m.align_similarity(&target, &other, kLeftArm)
                                         : m.align_euclidean(&target, &other, kLeftArm);
            for (int j = 0; j < 16; ++j) {
                EXPECT_NEAR(got.inq_vertex(j)->position.x, expect(0, j), 1e-8) << trial << " " << j;
                EXPECT_NEAR(got.inq_vertex(j)->position.y, expect(1, j), 1e-8) << trial << " " << j;
            }
            // The bones of the copy are the other's.
            EXPECT_EQ(got.inq_no_edges(), other.inq_no_edges());
        }
        // align() over the bones takes the same joints.
        std::vector<BodySculpting::SkeletonEdge*> bones = {other.inq_edge(2), other.inq_edge(4), other.inq_edge(6)};
        const Skeleton by_bones = m.align(&target, &other, bones, true);
        const Skeleton by_joints = m.align_similarity(&target, &other, kLeftArm);
        for (int j = 0; j < 16; ++j)
            EXPECT_NEAR(by_bones.inq_vertex(j)->position.x, by_joints.inq_vertex(j)->position.x, 1e-12);
    }
}

TEST(SkeletonMatcher, SelfDistanceIsZeroAndWholeMovesDoNotChangeIt)
{
    std::mt19937 rng(3);
    const Skeleton a = bodytest::jittered_skeleton(rng, 20);
    const Skeleton b = bodytest::jittered_skeleton(rng, 20);
    SkeletonMatcher m;
    EXPECT_NEAR(m.inq_distance_asymmetric(&a, &a, kLeftArm), 0.0, 1e-12);
    EXPECT_NEAR(m.inq_distance(&a, &a, kSpine), 0.0, 1e-12);
    const double base = m.inq_distance_asymmetric(&a, &b, kLeftArm);
    ASSERT_GT(base, 0.01);
    struct Move { double angle, scale, tx, ty; };
    for (const Move& mv : {Move{0, 1, 100, -50}, Move{0.8, 1, 0, 0}, Move{0, 3.5, 0, 0}, Move{-2.0, 0.25, 7, 9}}) {
        const Skeleton b2 = transformed(b, mv.angle, mv.scale, mv.tx, mv.ty);
        const Skeleton a2 = transformed(a, mv.angle, mv.scale, mv.tx, mv.ty);
        EXPECT_NEAR(m.inq_distance_asymmetric(&a, &b2, kLeftArm), base, 1e-9);
        EXPECT_NEAR(m.inq_distance_asymmetric(&a2, &b, kLeftArm), base, 1e-9);
    }
}

TEST(SkeletonMatcher, JointsWeighByTheirBoneCountFromTheChosenOnes)
{
    // With the chosen joints identical the fit is exact, so one joint moved
    // off by 10 px adds w 10 / unit over the weight sum of the sixteen joints.
    const Skeleton a = bodytest::standing_skeleton();
    const double unit = a.inq_average_bone_length();
    const auto hops = bone_hops();
    double wsum = 0;
    for (int j = 0; j < 16; ++j) {
        int d = 99;
        for (int k : kLeftArm)
            d = std::min(d, hops[k][j]);
        wsum += std::exp(-1.25 * d);
    }
    struct Case { int joint; double weight; };
    const Case cases[] = {
        {5, 1.0},                 // left wrist, chosen
        {6, std::exp(-1.25)},     // right shoulder: one bone from the chest
        {1, std::exp(-1.25)},     // chin
        {7, std::exp(-2.5)},      // right elbow
        {0, std::exp(-2.5)},      // forehead
        {10, std::exp(-2.5)},     // left hip: chest - pelvis - hip
        {11, std::exp(-3.75)},    // left knee
        {12, std::exp(-5.0)},     // left ankle
    };
    EXPECT_NEAR(std::exp(-1.25), 0.2865, 1e-4);
    EXPECT_NEAR(std::exp(-2.5), 0.0821, 1e-4);
    EXPECT_NEAR(std::exp(-3.75), 0.0235, 1e-4);
    for (const Case& c : cases) {
        if (c.joint == 5)
            continue;  // a chosen joint moves the fit itself
        SkeletonMatcher m;
        const Skeleton b = with_joint_moved(a, c.joint, 6, 8);
        EXPECT_NEAR(m.inq_distance_asymmetric(&a, &b, kLeftArm), c.weight * 10.0 / unit / wsum, 1e-12) << c.joint;
    }
    // The table is the bone-count table of the first query.
    SkeletonMatcher m;
    m.inq_distance_asymmetric(&a, &a, kLeftArm);
    ASSERT_EQ(m.inq_graph_distances().size(), 16u);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(m.inq_graph_distances()[i].inq_new(0, j), hops[i][j]);
    EXPECT_DOUBLE_EQ(m.inq_graph_distance_decay(), 1.25);
}

TEST(SkeletonMatcher, JointsWithoutValidBonesCountForNothing)
{
    const Skeleton a = bodytest::standing_skeleton();
    Skeleton b = with_joint_moved(a, 8, 30, 0);  // right wrist
    SkeletonMatcher m0;
    EXPECT_GT(m0.inq_distance_asymmetric(&a, &b, kLeftArm), 0.0);
    // The right wrist hangs on the right lower arm only: invalid in the other
    // skeleton, the wrist drops out.
    b.inq_edge(7)->valid = false;
    SkeletonMatcher m1;
    EXPECT_NEAR(m1.inq_distance_asymmetric(&a, &b, kLeftArm), 0.0, 1e-12);
    EXPECT_NEAR(m1.inq_distance_asymmetric(&a, &b, kLeftArm), reference_distance(a, b, kLeftArm), 1e-12);
}

TEST(SkeletonMatcher, AnUnmeasurableDistanceWarnsAndIsZeroNotNaN)
{
    const Skeleton a = bodytest::standing_skeleton();
    Skeleton none(a);
    for (unsigned int i = 0; i < none.inq_no_edges(); ++i)
        none.inq_edge(i)->valid = false;
    {
        // No joint with a valid bone in the other skeleton.
        visiontest::Messages msg;
        SkeletonMatcher m;
        const double d = m.inq_distance_asymmetric(&a, &none, kLeftArm);
        EXPECT_EQ(d, 0.0);
        EXPECT_FALSE(std::isnan(d));
        EXPECT_TRUE(has_text(msg, "SkeletonMatcher::inq_distance_asymmetric -- no joint has a valid bone"));
    }
    {
        // A query without a valid bone has no length unit.
        visiontest::Messages msg;
        SkeletonMatcher m;
        EXPECT_EQ(m.inq_distance_asymmetric(&none, &a, kLeftArm), 0.0);
        EXPECT_TRUE(has_text(msg, "no valid bone of non-zero length"));
    }
    {
        // A NaN joint position in the other skeleton.
        visiontest::Messages msg;
        SkeletonMatcher m;
        const Skeleton bad = with_joint_moved(a, 12, std::nan(""), 0);
        const double d = m.inq_distance_asymmetric(&a, &bad, kLeftArm);
        EXPECT_FALSE(std::isnan(d));
        EXPECT_GT(msg.count(), 0u);
    }
    for (const std::vector<int>& joints : {std::vector<int>{}, std::vector<int>{3}, std::vector<int>{2, 16},
                                           std::vector<int>{-1, 2}}) {
        visiontest::Messages msg;
        SkeletonMatcher m;
        EXPECT_EQ(m.inq_distance_asymmetric(&a, &a, joints), 0.0) << joints.size();
        EXPECT_GT(msg.count(), 0u);
    }
    {
        // A skeleton of another joint count than the table's.
        Skeleton small;
        small.add_vertex("a", VPoint2D(0, 0), true);
        small.add_vertex("b", VPoint2D(1, 0), true);
        small.add_edge("ab", "a", "b");
        visiontest::Messages msg;
        SkeletonMatcher m;
        const Skeleton moved = with_joint_moved(a, 4, 5, 5);
        EXPECT_GT(m.inq_distance_asymmetric(&a, &moved, kLeftArm), 0.0);
        EXPECT_EQ(m.inq_distance_asymmetric(&a, &small, {0, 1}), 0.0);
        EXPECT_TRUE(has_text(msg, "joints of the first one matched"));
    }
}

TEST(SkeletonMatcher, TheWorkSkeletonTakesOnlyPositionsFromLaterQueries)
{
    const Skeleton a = bodytest::standing_skeleton();
    Skeleton first(a);
    first.inq_edge(7)->valid = false;  // the right wrist counts for nothing
    const Skeleton b = with_joint_moved(a, 8, 30, 0);

    SkeletonMatcher fresh;
    const double with_wrist = fresh.inq_distance_asymmetric(&a, &b, kLeftArm);
    ASSERT_GT(with_wrist, 0.0);

    SkeletonMatcher m;
    m.inq_distance_asymmetric(&first, &a, kLeftArm);
    // The query a has every bone valid, but the work skeleton keeps the
    // first query's bones: the moved wrist is not counted.
    EXPECT_NEAR(m.inq_distance_asymmetric(&a, &b, kLeftArm), 0.0, 1e-12);
    // Positions do follow the query: a moved elbow in the query counts, the
    // unmoved query after it gives 0 again, and a shifted query the same.
    const Skeleton elbow = with_joint_moved(a, 4, 10, 0);
    const double d_elbow = m.inq_distance_asymmetric(&elbow, &a, kLeftArm);
    EXPECT_GT(d_elbow, 0.01);
    EXPECT_NEAR(m.inq_distance_asymmetric(&a, &a, kLeftArm), 0.0, 1e-12);
    const Skeleton shifted = transformed(elbow, 0, 1, 55, -20);
    EXPECT_NEAR(m.inq_distance_asymmetric(&shifted, &a, kLeftArm), d_elbow, 1e-9);
    // A copy carries its table and work skeleton.
    SkeletonMatcher copy(m);
    ASSERT_NE(copy.inq_work_skeleton(), nullptr);
    EXPECT_NE(copy.inq_work_skeleton(), m.inq_work_skeleton());
    EXPECT_NEAR(copy.inq_distance_asymmetric(&a, &b, kLeftArm), 0.0, 1e-12);
}

TEST(SkeletonMatcher, DistancesAndClosestOverACurveSet)
{
    auto scene = bodytest::right_arm_scene(false);
    const Skeleton& a = scene->skeleton;
    std::mt19937 rng(11);
    const Skeleton near = with_joint_moved(a, 8, 3, 2);
    const Skeleton far = with_joint_moved(a, 8, 40, -30);
    const Skeleton other = bodytest::jittered_skeleton(rng, 30);
    const std::vector<int> joints = BodySculpting::SkeletonEdge::inq_vertex_indices(scene->set->inq_bones());
    ASSERT_GE(joints.size(), 2u);

    SkeletonMatcher m;
    const HLXVisionLib::VArray d = m.inq_distances(&a, {&far, &near, &other}, scene->set.get());
    ASSERT_EQ(d.inq_no_rows(), 1u);
    ASSERT_EQ(d.inq_no_cols(), 3u);
    EXPECT_NEAR(d.inq_new(0, 1), 0.5 * (reference_distance(a, near, joints) + reference_distance(near, a, joints)),
                1e-9);
    EXPECT_NEAR(d.inq_new(0, 2), 0.5 * (reference_distance(a, other, joints) + reference_distance(other, a, joints)),
                1e-9);
    EXPECT_EQ(m.inq_closest(&a, {&far, &near, &other}, scene->set.get()), 1u);
    EXPECT_EQ(m.inq_closest(&a, {&near, &near}, scene->set.get()), 0u);

    // A candidate that cannot be measured is passed over, not taken as 0.
    Skeleton none(a);
    for (unsigned int i = 0; i < none.inq_no_edges(); ++i)
        none.inq_edge(i)->valid = false;
    visiontest::Messages msg;
    EXPECT_EQ(m.inq_closest(&a, {&none, &far, &near}, scene->set.get()), 2u);
    EXPECT_EQ(m.inq_closest(&a, {&none}, scene->set.get()), 0u);
    EXPECT_TRUE(has_text(msg, "SkeletonMatcher::inq_closest -- no candidate"));
}

// Skeletons that no thread changes are only read: matchers on two threads
// measuring the same query and candidates (each matcher's first walk over
// the query's joints builds its table) and one matcher aligning on both
// threads through its const path give the answers of one thread.
TEST(SkeletonMatcher, TwoThreadsOnSharedSkeletonsGiveOneThreadsAnswers)
{
    std::mt19937 rng(43);
    const Skeleton query = bodytest::jittered_skeleton(rng, 25);
    std::vector<Skeleton> pool;
    for (int k = 0; k < 6; ++k)
        pool.push_back(transformed(bodytest::jittered_skeleton(rng, 25), 0.4 * k, 0.8 + 0.1 * k, 5.0 * k, -3.0 * k));
    std::vector<const Skeleton*> others;
    for (const Skeleton& s : pool)
        others.push_back(&s);
    const std::vector<std::vector<int>> lists = {kLeftArm, kSpine, {10, 11, 12, 13, 14, 15}};
    const SkeletonMatcher aligner;

    // Per round: every list's distances, then the aligned joints.
    auto answers = [&](const SkeletonMatcher& shared) {
        std::vector<double> out;
        for (const std::vector<int>& joints : lists) {
            SkeletonMatcher fresh;
            for (const Skeleton* o : others)
                out.push_back(fresh.inq_distance(&query, o, joints));
            const Skeleton moved = shared.align_similarity(&query, others[1], joints);
            for (unsigned int j = 0; j < moved.inq_no_vertices(); ++j) {
                out.push_back(moved.inq_vertex(j)->position.x);
                out.push_back(moved.inq_vertex(j)->position.y);
            }
        }
        return out;
    };
    const std::vector<double> expected = answers(aligner);
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < lists.size() * others.size(); i += others.size())
        ASSERT_GT(expected[i], 0.0);

    constexpr int rounds = 300;
    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
                if (answers(aligner) != expected)
                    ++mismatches[static_cast<size_t>(t)];
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}
