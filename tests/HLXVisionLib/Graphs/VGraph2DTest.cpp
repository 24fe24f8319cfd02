// The planar graph: planar factories, edge geometry, and the angles at
// joints in their chain order.
#include "HLXVisionLib/Graphs/VGraph2D.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VGraph2DEdge.h"
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;

namespace {

// The cast gives null when edge k is not planar. Only the factory test checks for that; the
// geometry and angle tests use the result directly, so k must name an edge that was really added.
VGraph2DEdge* edge2d(VGraph& g, unsigned int k)
{
    return dynamic_cast<VGraph2DEdge*>(g.inq_edge(k));
}

}  // namespace

TEST(VGraph2D, FactoriesBuildPlanarTypesAndWarnInTheirOwnWords)
{
    VGraph2D g;
    g.add_vertices(3);
    for (VGraphVertex* v : g.vertices) {
        auto* p = dynamic_cast<VGraph2DVertex*>(v);
        ASSERT_NE(p, nullptr);
        // A new vertex reads as (0, 0) although its position is not set, so comparing coordinates
        // cannot tell it from a vertex placed at the origin.
        EXPECT_FALSE(p->position.inq_is_set());
        EXPECT_EQ(p->position, VPoint2D(0, 0));
    }
    EXPECT_TRUE(g.add_vertex(VPoint2D(3, 4)));
    EXPECT_EQ(dynamic_cast<VGraph2DVertex*>(g.inq_vertex(3))->position, VPoint2D(3, 4));
    EXPECT_TRUE(g.add_directed_edge(0, 3));
    EXPECT_NE(edge2d(g, 0), nullptr);
    EXPECT_TRUE(edge2d(g, 0)->directed_flag);
    visiontest::Messages m;
    EXPECT_FALSE(g.add_undirected_edge(1, 1));
    EXPECT_TRUE(m.has("VGraph2D::add_edge -- vertex indices are the same \n"));
    // Four vertices exist by now, so 4 is the first index out of range.
    EXPECT_FALSE(g.add_edge(0, 4, false));
    EXPECT_TRUE(m.has("VGraph2D::add_edge -- vertex indices are out of range\n"));
    EXPECT_EQ(g.inq_no_edges(), 1u);
}

TEST(VGraph2D, EdgeGeometry)
{
    VGraph2D g;
    g.add_vertex(VPoint2D(0, 0));
    g.add_vertex(VPoint2D(10, 0));
    // The same place as vertex 1 but another index, so the edge between them is accepted and has
    // length 0.
    g.add_vertex(VPoint2D(10, 0));
    g.add_undirected_edge(0, 1);
    g.add_undirected_edge(1, 2);
    VGraph2DEdge* e = edge2d(g, 0);
    EXPECT_DOUBLE_EQ(e->inq_length(), 10.0);
    EXPECT_EQ(e->inq_posn_along_edge(0.25), VPoint2D(2.5, 0));
    // The fraction is not clamped to the edge: 1.5 of a length of 10 lands at x = 15.
    EXPECT_EQ(e->inq_posn_along_edge(1.5), VPoint2D(15, 0));
    EXPECT_EQ(e->inq_unit_vector_along_edge(), VPoint2D(1, 0));
    EXPECT_EQ(e->inq_unit_normal(true), VPoint2D(1, 0).inq_left_unit_normal());
    EXPECT_EQ(e->inq_unit_normal(false), VPoint2D(1, 0).inq_right_unit_normal());
    EXPECT_EQ(edge2d(g, 1)->inq_length(), 0.0);
    // Box spans x from -1 to 11 and holds edge 0 whole. Part spans x from 1 to 3, so the edge
    // passes through it with both ends outside, which a test of the end points alone would miss.
    // Away starts at y = 4, above the edge.
    const VRect box(VPoint2D(5, 0), 12, 2, 0);
    const VRect part(VPoint2D(2, 0), 2, 2, 0);
    const VRect away(VPoint2D(5, 5), 2, 2, 0);
    EXPECT_TRUE(e->inq_in_rect(box));
    EXPECT_FALSE(e->inq_in_rect(part));
    EXPECT_TRUE(e->inq_overlaps_rect(part));
    EXPECT_TRUE(e->inq_overlaps_rect(box));
    EXPECT_FALSE(e->inq_overlaps_rect(away));
    EXPECT_TRUE(dynamic_cast<VGraph2DVertex*>(g.inq_vertex(0))->inq_in_rect(box));
    EXPECT_FALSE(dynamic_cast<VGraph2DVertex*>(g.inq_vertex(0))->inq_in_rect(part));
    EXPECT_TRUE(e->inq_is_before(edge2d(g, 1)));
    EXPECT_FALSE(e->inq_is_after(edge2d(g, 1)));
    EXPECT_TRUE(edge2d(g, 1)->inq_is_after(e));
}

TEST(VGraph2D, AnglesAtJoints)
{
    VGraph2D g;
    g.add_vertex(VPoint2D(0, 0));  // U
    g.add_vertex(VPoint2D(1, 0));  // V
    g.add_vertex(VPoint2D(1, 1));  // W
    g.add_vertex(VPoint2D(2, 0));
    g.add_vertex(VPoint2D(5, 5));
    g.add_vertex(VPoint2D(6, 5));
    g.add_directed_edge(0, 1);
    g.add_directed_edge(1, 2);
    g.add_directed_edge(1, 3);
    g.add_directed_edge(4, 5);
    VGraph2DEdge* e1 = edge2d(g, 0);
    VGraph2DEdge* e2 = edge2d(g, 1);
    VGraph2DEdge* e3 = edge2d(g, 2);
    // U to V to W turns by a right angle at V. The flag picks the side on which the angle is
    // taken, so the two answers add up to a full turn: 270 and 90 degrees.
    EXPECT_NEAR(VGraph2DEdge::inq_angle_in_radians(e1, e2, true), 3 * M_PI / 2, 1e-12);
    EXPECT_NEAR(VGraph2DEdge::inq_angle_in_radians(e1, e2, false), M_PI / 2, 1e-12);
    EXPECT_NEAR(e1->inq_angle(e2, true), 3 * M_PI / 2, 1e-12);
    // The member form puts the two edges in chain order itself, so swapping them gives the same
    // angle. The static form takes them as given and refuses the swapped pair below.
    EXPECT_NEAR(e2->inq_angle(e1, true), 3 * M_PI / 2, 1e-12);  // e1 is the earlier edge
    // U, V and (2, 0) lie on one line, so both sides measure half a turn.
    EXPECT_NEAR(e1->inq_angle(e3, true), M_PI, 1e-12);
    EXPECT_NEAR(e1->inq_angle(e3, false), M_PI, 1e-12);
    {
        visiontest::Messages m;
        EXPECT_EQ(VGraph2DEdge::inq_angle_in_radians(e2, e1, true), 0.0);
        EXPECT_TRUE(m.has("VGraph2DEdge::inq_angle -- vertices do not connect in correct order"));
        EXPECT_EQ(e1->inq_angle(edge2d(g, 3), true), 0.0);
        EXPECT_TRUE(m.has("VGraph2DEdge:: inq_angle -- the two edges are not adjacent\n"));
    }
    // The angles follow the order in which the edges were attached at V: first to W, then to (2,
    // 0).
    const std::vector<double> next = e1->inq_angles_to_next_vertices(true);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_NEAR(next[0], 3 * M_PI / 2, 1e-12);
    EXPECT_NEAR(next[1], M_PI, 1e-12);
    // The edge from V to (2, 0) starts at V just as e2 does, yet its far end counts as a previous
    // vertex too, so there are two angles.
    const std::vector<double> prev = e2->inq_angles_to_prev_vertices(true);
    ASSERT_EQ(prev.size(), 2u);
    EXPECT_NEAR(prev[0], 3 * M_PI / 2, 1e-12);  // from U about V to W
    EXPECT_NEAR(prev[1], VAngle(VPoint2D(1, 0), VPoint2D(0, 1)), 1e-12);
    // No other edge meets U, so there is nothing before e1.
    EXPECT_TRUE(e1->inq_angles_to_prev_vertices(true).empty());
}
