/*
 * Stores a graph as two lists of heap objects, vertices and edges, and builds, edits, copies,
 * reorders and queries it. An edge made by index is entered in three lists, the graph's and those
 * of its two ends, and removal has to undo all three. Adding and permuting keep a vertex's index
 * equal to its position, and the queries compare and address vertices through that index.
 */
#include "HLXVisionLib/Graphs/VGraph.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_set>

namespace HLXVisionLib {

VGraph::~VGraph()
{
    clear();
}

VGraph* VGraph::clone() const
{
    VGraph* g = new VGraph();
    clone_data(g);
    return g;
}

void VGraph::reset_edge_processed_flags()
{
    for (VGraphEdge* e : edges)
        e->set_processed_flag(false);
}

// One edge object is entered by pointer in the graph's list, which owns it, and in the lists of
// both ends, whatever the direction. A second edge between the same pair is accepted, so parallel
// edges can occur.
bool VGraph::add_edge(unsigned int i, unsigned int j, bool directed)
{
    if (i >= vertices.size() || j >= vertices.size()) {
        VWarn("VGraph::add_undirected_edge -- vertex indices are out of range\n");
        return false;
    }
    if (i == j) {
        VWarn("VGraph::add_undirected_edge -- vertex indices are the same \n");
        return false;
    }
    VGraphEdge* e = new VGraphEdge(vertices[i], vertices[j], directed);
    edges.push_back(e);
    vertices[i]->edges.push_back(e);
    vertices[j]->edges.push_back(e);
    return true;
}

// Goes through the virtual three-argument add_edge, so a derived graph that overrides that one
// gets its own edge type here too.
bool VGraph::add_undirected_edge(unsigned int i, unsigned int j)
{
    return add_edge(i, j, false);
}

bool VGraph::add_directed_edge(unsigned int i, unsigned int j)
{
    return add_edge(i, j, true);
}

bool VGraph::add_vertex()
{
    return add_vertex(new VGraphVertex());
}

bool VGraph::add_vertex(VGraphVertex* v)
{
    v->index = static_cast<unsigned int>(vertices.size());
    vertices.push_back(v);
    return true;
}

bool VGraph::add_vertices(unsigned int n)
{
    for (unsigned int k = 0; k < n; ++k)
        add_vertex();
    return true;
}

bool VGraph::add_edge(VGraphEdge* e)
{
    edges.push_back(e);
    return true;
}

void VGraph::erase_edge(unsigned int i, unsigned int j)
{
    if (i >= vertices.size() || j >= vertices.size()) {
        VWarn("VGraph::erase_edge -- vertex indices are out of range\n");
        return;
    }
    if (i == j) {
        VWarn("VGraph::erase_edge -- vertex indices are the same \n");
        return;
    }
    VGraphVertex* vi = vertices[i];
    VGraphEdge* found = nullptr;
    for (VGraphEdge* e : vi->edges) {
        const unsigned int a = e->vertex1->index;
        const unsigned int b = e->vertex2->index;
        // Both orders are tried, so a directed edge from j to i is found as well. Further parallel
        // edges stay.
        if ((a == i && b == j) || (a == j && b == i)) {
            found = e;
            break;
        }
    }
    if (found == nullptr)
        return;
    // An edge in a vertex's list must also be in the graph's, as erasing at end() is undefined.
    // All three lists drop the pointer before the delete.
    edges.erase(std::find(edges.begin(), edges.end(), found));
    vi->erase_edge(found);
    vertices[j]->erase_edge(found);
    delete found;
}

VGraphVertex* VGraph::inq_vertex(unsigned int i) const
{
    if (i >= vertices.size()) {
        VWarn("VGraph::inq_vertex -- index is out of range\n");
        return nullptr;
    }
    return vertices[i];
}

VGraphEdge* VGraph::inq_edge(unsigned int i) const
{
    if (i >= edges.size()) {
        VWarn("VGraph::inq_edge -- index is out of range\n");
        return nullptr;
    }
    return edges[i];
}

unsigned int VGraph::inq_index(VGraphEdge* e) const
{
    const auto it = std::find(edges.begin(), edges.end(), e);
    return it == edges.end() ? 0u : static_cast<unsigned int>(it - edges.begin());
}

std::vector<VGraphVertex*> VGraph::inq_neighbours(VGraphVertex* v) const
{
    std::vector<VGraphVertex*> out;
    for (VGraphEdge* e : edges) {
        if (e->vertex1->index == v->index)
            out.push_back(e->vertex2);
        else if (e->vertex2->index == v->index)
            out.push_back(e->vertex1);
    }
    return out;
}

std::vector<VGraphVertex*> VGraph::inq_neighbours(unsigned int i) const
{
    VGraphVertex* v = inq_vertex(i);
    if (v == nullptr)
        return {};
    return inq_neighbours(v);
}

void VGraph::reset_node_processed_flags()
{
    for (VGraphVertex* v : vertices)
        v->processed_flag = false;
}

void VGraph::reset_node_visited_flags()
{
    for (VGraphVertex* v : vertices)
        v->visited_flag = false;
}

void VGraph::reserve_vertices(int n)
{
    // A negative n cast to size_t would ask for an enormous block, so only positive counts get
    // through.
    if (n > 0)
        vertices.reserve(static_cast<size_t>(n));
}

void VGraph::reserve_edges(int n)
{
    if (n > 0)
        edges.reserve(static_cast<size_t>(n));
}

void VGraph::clear()
{
    for (VGraphEdge* e : edges)
        delete e;
    edges.clear();
    for (VGraphVertex* v : vertices)
        delete v;
    vertices.clear();
}

void VGraph::clone_data(VGraph* target) const
{
    // Clearing the target first would destroy the source when both are the same graph.
    if (target == this)
        return;
    target->clear();
    unsigned int largest = 0;
    for (VGraphVertex* v : vertices) {
        target->vertices.push_back(v->clone());
        largest = std::max(largest, v->index);
    }
    // Maps a vertex's index to its position, so the copy also works when the two differ: indices
    // 0, 5, 2 give six entries with map[5] = 1 and map[2] = 2.
    std::vector<unsigned int> map(vertices.empty() ? 1 : static_cast<size_t>(largest) + 1, 0);
    for (size_t p = 0; p < vertices.size(); ++p)
        map[vertices[p]->index] = static_cast<unsigned int>(p);
    for (VGraphEdge* e : edges) {
        VGraphEdge* c = e->clone();
        c->vertex1 = target->vertices[map[e->vertex1->index]];
        c->vertex2 = target->vertices[map[e->vertex2->index]];
        target->edges.push_back(c);
        // The copied edge takes the slot its original holds in the end's list, which keeps each
        // vertex's edge order; it is written only where the cloned vertex's list has that slot.
        const int p1 = e->vertex1->inq_edge_index(e);
        if (p1 >= 0 && static_cast<size_t>(p1) < c->vertex1->edges.size())
            c->vertex1->edges[static_cast<size_t>(p1)] = c;
        const int p2 = e->vertex2->inq_edge_index(e);
        if (p2 >= 0 && static_cast<size_t>(p2) < c->vertex2->edges.size())
            c->vertex2->edges[static_cast<size_t>(p2)] = c;
    }
}

bool VGraph::inq_is_tree() const
{
    // The walk's marks are its own, never the vertices' flags: a const
    // query may run on one graph from several threads at once.
    std::unordered_set<const VGraphVertex*> visited;
    visited.reserve(vertices.size());
    size_t next_root = 0;
    std::deque<VGraphEdge*> queue;
    // Each pass walks from the first unmarked vertex. Marks are never taken back, so next_root
    // only moves forward and finding roots stays linear in total.
    while (visited.size() < vertices.size()) {
        while (visited.count(vertices[next_root]) != 0)
            ++next_root;
        VGraphVertex* root = vertices[next_root];
        visited.insert(root);
        for (VGraphEdge* e : root->inq_outgoing_edges())
            queue.push_back(e);
        while (!queue.empty()) {
            VGraphEdge* e = queue.front();
            queue.pop_front();
            VGraphVertex* next = nullptr;
            if (visited.count(e->vertex1) == 0)
                next = e->vertex1;
            else if (visited.count(e->vertex2) == 0)
                next = e->vertex2;
            else
                return false;
            visited.insert(next);
            // The edge just followed is skipped, as it would otherwise come up again with both
            // ends marked and give false.
            for (VGraphEdge* f : next->inq_outgoing_edges())
                if (f != e)
                    queue.push_back(f);
        }
    }
    return true;
}

VArray VGraph::inq_distance_array(unsigned int start) const
{
    if (start >= vertices.size()) {
        VWarn("VGraph::inq_distance_array -- index out of range\n");
        return VArray();
    }
    VArray out(1, static_cast<unsigned int>(vertices.size()));
    double* d = out.inq_data_ptr();
    std::fill(d, d + vertices.size(), -1.0);
    // Marks of its own, as in inq_is_tree.
    std::unordered_set<const VGraphVertex*> visited{vertices[start]};
    std::vector<VGraphVertex*> level{vertices[start]};
    double number = 0.0;
    // Each round handles the vertices at one distance. A vertex is marked when first put in the
    // next level, so it gets its shortest count: on a path 0-1-2 with a lone vertex 3, start 1
    // gives 1, 0, 1, -1.
    while (!level.empty()) {
        std::vector<VGraphVertex*> next;
        for (VGraphVertex* v : level) {
            if (v->index < vertices.size())
                d[v->index] = number;
            for (VGraphVertex* n : v->inq_neighbours())
                if (visited.insert(n).second)
                    next.push_back(n);
        }
        level.swap(next);
        number += 1.0;
    }
    return out;
}

// Checks range and repeats only: n distinct values from 0 to n - 1 must cover them all. Elements
// are truncated, so 1.9 counts as 1. On false, out may be partly filled.
bool VGraph::read_permutation(const VArray& order, std::vector<unsigned int>* out) const
{
    const size_t n = vertices.size();
    std::vector<char> seen(n, 0);
    out->assign(n, 0);
    const double* o = order.inq_data_ptr();
    for (size_t p = 0; p < n; ++p) {
        const double v = o[p];
        // Written as a negated test so that NaN, which fails both comparisons, is rejected too.
        if (!(v >= 0.0 && v < static_cast<double>(n)))
            return false;
        const size_t k = static_cast<size_t>(v);
        if (seen[k])
            return false;
        seen[k] = 1;
        (*out)[p] = static_cast<unsigned int>(k);
    }
    return true;
}

bool VGraph::permute(const VArray& order)
{
    if (!order.inq_is_vector() || order.inq_no_elements() != vertices.size()) {
        VWarn("VGraph::permute -- input must be vector with length of #vertices\n");
        return false;
    }
    std::vector<unsigned int> p;
    if (!read_permutation(order, &p)) {
        VWarn("VGraph::permute -- input is not a permutation of the vertex positions\n");
        return false;
    }
    // With order 2, 0, 1 the old vertex 2 moves to position 0, old 0 to 1 and old 1 to 2. Edges
    // hold their ends by pointer, so they stay attached while the indices are renewed.
    std::vector<VGraphVertex*> reordered(vertices.size());
    for (size_t k = 0; k < p.size(); ++k) {
        reordered[k] = vertices[p[k]];
        reordered[k]->index = static_cast<unsigned int>(k);
    }
    vertices.swap(reordered);
    for (VGraphEdge* e : edges)
        e->processed_flag = false;
    return true;
}

bool VGraph::permute_inverse(const VArray& order)
{
    if (!order.inq_is_vector() || order.inq_no_elements() != vertices.size()) {
        VWarn("VGraph::permute inverse-- input must be vector with length of #vertices\n");
        return false;
    }
    std::vector<unsigned int> p;
    if (!read_permutation(order, &p)) {
        VWarn("VGraph::permute inverse-- input is not a permutation of the vertex positions\n");
        return false;
    }
    // q is the inverse order, so old vertex k ends at position p[k]: order 2, 0, 1 gives q = 1, 2,
    // 0, and old vertex 0 lands at position 2. The check above must come first, because p's
    // elements index d.
    VArray q(order.inq_no_rows(), order.inq_no_cols());
    double* d = q.inq_data_ptr();
    for (size_t k = 0; k < p.size(); ++k)
        d[p[k]] = static_cast<double>(k);
    return permute(q);
}

}  // namespace HLXVisionLib
