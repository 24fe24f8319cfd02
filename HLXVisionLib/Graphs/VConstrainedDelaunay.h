// VConstrainedDelaunay: incremental constrained Delaunay triangulation
// inside a quadrilateral of four corners, on a quad-edge structure. Points
// go in one at a time and the Delaunay property is restored by edge flips;
// segments are then forced in as constrained edges, which no flip removes
// and which are split where two constraints cross (the crossing points are
// the extra points). After every insertion the triangles tile the quad.
//
// Corners, points and constraints that are not finite, points outside the
// quad and points within 1e-6 of a vertex add nothing.
#pragma once

#include "HLXVisionLib/Geometry/VTriangulator.h"
#include "HLXVisionLib/Graphs/VCDEdge.h"
#include "HLXVisionLib/Graphs/VCDEdgeStruc.h"

#include <list>
#include <vector>

namespace HLXVisionLib {

class VConstrainedDelaunay : public VTriangulator
{
public:
    // The corners counter-clockwise with y up (a rectangle's corners 1, 3,
    // 4, 2); corners given the other way round are accepted too. They get
    // the indices 0 to 3. A quad of no area, or of corners that are not
    // finite, warns and takes no points.
    VConstrainedDelaunay(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d);
    ~VConstrainedDelaunay() override;

    void add_point(const VPoint2D& p) override;
    void add_edge(const VLineSegment2D& s) override;
    void triangulate() override {}
    std::vector<std::pair<int32_t, int32_t>> inq_edges() override;
    // Point i; out of range warns and gives an unset (0, 0).
    VPoint2D inq_point(int i) override;
    VPoint2DVec inq_points() override;
    const VPoint2DVec& inq_extra_points() const override { return extra_points; }
    std::vector<VMeshTriangle> inq_all_triangles() override;

    int inq_no_edges() const { return static_cast<int>(edge_structs.size()); }
    int inq_no_points() const { return point_count; }

    // An edge leaving the point's vertex; null when the point is not added
    // (outside the quad, not finite, or no place found).
    VCDEdge* insert_point(const VPoint2D& p);
    // The segment as a chain of constrained edges through every vertex it
    // meets, split where it crosses other constraints.
    void insert_edge(const VPoint2D& a, const VPoint2D& b);

    // An edge whose origin is p, or whose left triangle holds p (on its
    // boundary included); null when none does.
    VCDEdge* inq_edge(const VPoint2D& p, bool brute_force);
    VCDEdge* inq_edge_brute_force(const VPoint2D& p);

    // One line per record: its counter, then per edge "(vertex index,
    // Onext's vertex index, Onext's num)".
    void print();

private:
    VCDEdge* new_edge(bool constrained);
    VCDEdge* new_edge(VCDPoint2D* a, VCDPoint2D* b, bool constrained);
    VCDPoint2D* new_vertex(const VPoint2D& p);
    // An edge from destination(a) to origin(b) sharing their left face.
    VCDEdge* connect(VCDEdge* a, VCDEdge* b);
    void delete_edge(VCDEdge* e);
    // Cuts e at a new vertex at p (on e's line when e is constrained) and
    // joins it to the apex of each triangle beside e; the edge from the new
    // vertex to e's old destination is returned.
    VCDEdge* split(VCDEdge* e, const VPoint2D& p);
    // Fills the polygon left of first with triangles by cutting ears.
    void triangulate(VCDEdge* first, std::vector<VCDEdge*>* touched);
    // Flips unconstrained edges that are not locally Delaunay until none is
    // left, starting from the given edges.
    void legalise(std::vector<VCDEdge*> stack);
    bool inq_locally_delaunay(VCDEdge* e) const;
    // The edges opposite v in the triangles about it.
    std::vector<VCDEdge*> inq_link(VCDPoint2D* v);
    bool inq_in_closed_left_triangle(VCDEdge* e, const VPoint2D& p) const;
    // The edge at vertex v whose left face holds the direction towards p
    // (strictly between it and its Onext); null when there is none.
    VCDEdge* inq_edge_towards(VCDPoint2D* v, const VPoint2D& p) const;
    bool inq_inside_quad(const VPoint2D& p) const;

    int32_t point_count = 0;
    VCDEdge* starting_edge = nullptr;
    std::list<VCDEdgeStruc*> edge_structs;
    std::vector<VCDPoint2D*> vertices;
    std::vector<VPoint2D> points;
    VPoint2DVec extra_points;
    // Live records sampled as they are made: starting points of the walk.
    static const size_t hint_count = 48;
    std::vector<VCDEdgeStruc*> hints;
    size_t records_made = 0;
    VPoint2D corners[4];
    bool valid = false;
};

}  // namespace HLXVisionLib
