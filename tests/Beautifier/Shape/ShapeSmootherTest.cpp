#include "Beautifier/Shape/ShapeSmoother.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// A 5 x 5 grid template, 10 apart, each cell cut along its diagonal.
struct Grid {
    ZIntVector templ;
    ZIntVector triangles;
};

Grid grid()
{
    Grid g;
    g.templ = ZIntVector(50);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            g.templ[2 * (5 * r + c)] = 10 * c;
            g.templ[2 * (5 * r + c) + 1] = 10 * r;
        }
    g.triangles = ZIntVector(3 * 32);
    int k = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int a = 5 * r + c, b = a + 1, d = a + 5, e = a + 6;
            for (int i : {a, b, e, a, e, d})
                g.triangles[k++] = i;
        }
    return g;
}

// The template as a shape moved by a similarity: turned by 0.3, scaled by
// 2, moved by (100, 50).
ZVector placed(const ZIntVector& t)
{
    ZVector s(t.inq_size());
    const double c = 2 * std::cos(0.3), n = 2 * std::sin(0.3);
    for (int i = 0; i < t.inq_size(); i += 2) {
        s[i] = 100 + c * t[i] - n * t[i + 1];
        s[i + 1] = 50 + n * t[i] + c * t[i + 1];
    }
    return s;
}

// Crossing edge pairs over all pairs of edges of the triangles that share
// no end point (edges meeting at a point touch there, and rounding may put
// the meeting a hair inside both).
int crossings(const ZVector& s, const ZIntVector& tri)
{
    std::set<std::pair<int, int>> edges;
    for (int k = 0; k < tri.inq_size(); k += 3)
        for (int e = 0; e < 3; ++e) {
            int a = tri[k + e], b = tri[k + (e + 1) % 3];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    int n = 0;
    for (auto i = edges.begin(); i != edges.end(); ++i)
        for (auto j = std::next(i); j != edges.end(); ++j)
            if (i->first != j->first && i->first != j->second && i->second != j->first && i->second != j->second
                && ShapeSmoother::inq_crossed(s.inq_point(i->first), s.inq_point(i->second), s.inq_point(j->first),
                                           s.inq_point(j->second)))
                ++n;
    return n;
}

TEST(ShapeSmoother, SegmentCrossings)
{
    struct Case {
        const char* what;
        ZVector2 a, b, c, d;
        bool crossed;
    };
    const Case cases[] = {
        {"X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"meeting at an end point", {0, 0}, {10, 10}, {10, 10}, {20, 0}, false},
        {"end on the other's middle", {0, 0}, {10, 0}, {5, 0.0}, {5, 10}, false},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
        {"nearly parallel (|den| 5e-5)", {0, 0}, {10, 0}, {0, 1}, {10, 0.999995}, false},
        {"apart", {0, 0}, {1, 1}, {5, 0}, {6, -3}, false},
        {"crossing near an end", {0, 0}, {10, 0}, {9.99, -1}, {9.99, 1}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeSmoother::inq_crossed(c.a, c.b, c.c, c.d), c.crossed) << c.what;
        EXPECT_EQ(ShapeSmoother::inq_crossed(c.c, c.d, c.a, c.b), c.crossed) << c.what << " swapped";
    }
}

TEST(ShapeSmoother, UncrossedShapeComesBackUnchanged)
{
    const Grid g = grid();
    for (bool mirrored : {false, true}) {
        ShapeSmoother sm;
        // A mirrored call brings a mirrored face.
        ZVector in = placed(g.templ);
        if (mirrored)
            for (int i = 0; i < in.inq_size(); i += 2)
                in[i] = -in[i];
        ZVector s(in);
        EXPECT_FALSE(sm.smooth_shape(&s, g.templ, g.triangles, mirrored, 1.0));
        for (int k = 0; k < s.inq_size(); ++k)
            EXPECT_NEAR(s[k], in[k], 1e-9) << k;
    }
}

TEST(ShapeSmoother, FoldBySwappingTwoPointsIsUndone)
{
    const Grid g = grid();
    for (bool mirrored : {false, true}) {
        ShapeSmoother sm;
        ZVector s = placed(g.templ);
        // Swap grid points (1, 1) and (2, 2): their edges cross.
        const ZVector2 p6 = s.inq_point(6), p12 = s.inq_point(12);
        s.set_point(6, p12);
        s.set_point(12, p6);
        if (mirrored)
            for (int i = 0; i < s.inq_size(); i += 2)
                s[i] = -s[i];
        ZVector check(s);
        if (mirrored)
            for (int i = 0; i < check.inq_size(); i += 2)
                check[i] = -check[i];
        ASSERT_GT(crossings(check, g.triangles), 0);
        const ZVector before(s);
        EXPECT_TRUE(sm.smooth_shape(&s, g.templ, g.triangles, mirrored, 1.0));
        ZVector after(s);
        if (mirrored)
            for (int i = 0; i < after.inq_size(); i += 2)
                after[i] = -after[i];
        EXPECT_EQ(crossings(after, g.triangles), 0) << mirrored;

        // A point on no crossing edge (a far corner) keeps its place.
        EXPECT_NEAR(s[2 * 24], before[2 * 24], 1e-9);
        EXPECT_NEAR(s[2 * 24 + 1], before[2 * 24 + 1], 1e-9);
    }
}

TEST(ShapeSmoother, CandidatePairsShareNoEndPointAndAreCachedPerTemplate)
{
    const Grid g = grid();
    ShapeSmoother sm;
    ZVector s = placed(g.templ);
    sm.smooth_shape(&s, g.templ, g.triangles, false, 0.1);
    EXPECT_EQ(sm.inq_no_cache_builds(), 1);
    ASSERT_GT(sm.inq_candidate_pairs().size(), 0u);
    for (const auto& pr : sm.inq_candidate_pairs()) {
        const auto& a = pr.first;
        const auto& b = pr.second;
        EXPECT_TRUE(a.first != b.first && a.first != b.second && a.second != b.first && a.second != b.second);
    }
    // 56 edges: interior grid points have 6, corners 2 or 3.
    EXPECT_EQ(sm.inq_edge_counts()[12], 6);
    EXPECT_EQ(sm.inq_edge_counts()[0], 3);
    EXPECT_EQ(sm.inq_edge_counts()[4], 2);
    sm.smooth_shape(&s, g.templ, g.triangles, false, 0.1);
    EXPECT_EQ(sm.inq_no_cache_builds(), 1);
    const ZIntVector copy(g.templ);
    sm.smooth_shape(&s, copy, g.triangles, false, 0.1);
    EXPECT_EQ(sm.inq_no_cache_builds(), 2);
}

TEST(ShapeSmoother, CandidatePairsComeFromTheFirstShape)
{
    const Grid g = grid();
    ShapeSmoother sm;
    ZVector s = placed(g.templ);
    sm.smooth_shape(&s, g.templ, g.triangles, false, 1.0);
    // Now fold the far corners onto each other: their edges were far apart
    // in the first shape, so the same template finds no crossing...
    ZVector folded = placed(g.templ);
    const ZVector2 c0 = folded.inq_point(0), c24 = folded.inq_point(24);
    folded.set_point(0, c24 + ZVector2(5, -5));
    folded.set_point(24, c0 + ZVector2(-5, 5));
    ZVector check(folded);
    ASSERT_GT(crossings(check, g.triangles), 0);
    ZVector again(folded);
    EXPECT_FALSE(sm.smooth_shape(&again, g.templ, g.triangles, false, 1.0));
    // ...while a copy of the template, a new cache, does.
    const ZIntVector copy(g.templ);
    EXPECT_TRUE(sm.smooth_shape(&folded, copy, g.triangles, false, 1.0));
}

TEST(ShapeSmoother, BadInputChangesNothing)
{
    HLXVisionLib::VQuietWarnings quiet;
    const Grid g = grid();
    ShapeSmoother sm;
    ZVector small{1, 2, 3, 4};
    EXPECT_FALSE(sm.smooth_shape(&small, g.templ, g.triangles, false, 1.0));
    EXPECT_EQ(small, (ZVector{1, 2, 3, 4}));
    EXPECT_FALSE(sm.smooth_shape(nullptr, g.templ, g.triangles, false, 1.0));
    ZVector s = placed(g.templ);
    s[3] = std::nan("");
    EXPECT_FALSE(sm.smooth_shape(&s, g.templ, g.triangles, false, 1.0));
    // All points at one place: nothing crosses, the shape stays.
    ZVector flat(50);
    flat.fill(3.0);
    EXPECT_FALSE(sm.smooth_shape(&flat, g.templ, g.triangles, false, 1.0));
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(flat[k], 3.0);
    // Triangles with corners outside the shape are left out.
    const ZIntVector bad{0, 1, 99, -1, 2, 3};
    ZVector t = placed(g.templ);
    EXPECT_FALSE(sm.smooth_shape(&t, g.templ, bad, false, 1.0));
    EXPECT_GT(quiet.inq_count(), 0u);
}

}  // namespace
