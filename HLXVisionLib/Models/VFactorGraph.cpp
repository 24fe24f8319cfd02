/*
 * Turns a discrete model into variables and functions and runs belief propagation over them. The
 * constructors and the add methods build the graph, and the order in which a function gets its
 * edges decides which table dimension belongs to which neighbour. The four schedules first pass
 * inq_tables_match, whose exact type checks are what permit the static_casts after it. A tree then
 * goes through run_tree and a graph with a cycle through run_loopy; both leave their messages on
 * the edges, from which the results are read per variable. Each run overwrites the messages and
 * visited flags of the one before.
 */
#include "HLXVisionLib/Models/VFactorGraph.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VDirModelDiscrete.h"
#include "HLXVisionLib/Models/VDirModelDiscreteVertex.h"
#include "HLXVisionLib/Models/VFactorGraphEdge.h"
#include "HLXVisionLib/Models/VFactorGraphVertex.h"
#include "HLXVisionLib/Models/VUndirModelDiscrete.h"
#include "HLXVisionLib/Models/VUndirModelDiscreteEdge.h"
#include "HLXVisionLib/Models/VUndirModelDiscreteVertex.h"

#include <cmath>
#include <functional>
#include <queue>
#include <typeinfo>

namespace HLXVisionLib {

VFactorGraph::VFactorGraph() = default;

VFactorGraph::VFactorGraph(const VUndirModelDiscrete& model)
{
    reserve_vertices(static_cast<int>(model.inq_no_vertices() + model.inq_no_edges()));
    reserve_edges(static_cast<int>(2 * model.inq_no_edges()));
    for (VGraphVertex* g : model.vertices) {
        const VUndirModelDiscreteVertex* v = dynamic_cast<const VUndirModelDiscreteVertex*>(g);
        // A vertex of another type still gets a variable, of 0 states, so that indices here stay
        // equal to those in the model; the edges below rely on that.
        add_variable_vertex(v == nullptr ? 0u : v->no_states);
    }
    for (VGraphEdge* g : model.edges) {
        const VUndirModelDiscreteEdge* e = dynamic_cast<const VUndirModelDiscreteEdge*>(g);
        // A low cost has to become a high log potential, hence the change of sign. The function is
        // joined to vertex1 first, which makes the table's rows the states of vertex1 and its
        // columns those of vertex2.
        const unsigned int f = add_function_vertex(e == nullptr ? VArray() : e->costs * -1.0);
        add_edge(f, g->vertex1->index);
        add_edge(f, g->vertex2->index);
    }
}

VFactorGraph::VFactorGraph(const VDirModelDiscrete& model)
{
    for (VGraphVertex* g : model.vertices) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(g);
        add_variable_vertex(v == nullptr ? 0u : v->no_states);
    }
    // A second pass is needed because a function may refer to a parent that comes later in the
    // model, and because variables must keep the model's indices. Three variables with tables take
    // indices 0 to 2 and their functions 3 to 5.
    for (VGraphVertex* g : model.vertices) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(g);
        if (v == nullptr || v->log_prob_table.inq_is_empty())
            continue;
        const unsigned int f = add_function_vertex(v->log_prob_table);
        // The variable itself goes first since its states are the rows of the table; the parents
        // follow as columns, layers and fourth dimension.
        add_edge(f, v->index);
        for (VGraphEdge* e : v->inq_edges_from_parents())
            add_edge(f, e->vertex1->index);
    }
}

unsigned int VFactorGraph::add_variable_vertex(unsigned int no_states)
{
    VGraph::add_vertex(new VFactorGraphVertex(no_states));
    return inq_no_vertices() - 1;
}

unsigned int VFactorGraph::add_function_vertex(const VArray& table)
{
    VGraph::add_vertex(new VFactorGraphVertex(table));
    return inq_no_vertices() - 1;
}

// For a function vertex, the n-th call that joins it fixes the neighbour of the table's n-th
// dimension, so calls must follow the table's layout. Whether the edge joins a variable to a
// function is not tested here but by inq_tables_match when a schedule starts.
bool VFactorGraph::add_edge(unsigned int i, unsigned int j)
{
    if (i >= vertices.size() || j >= vertices.size()) {
        VWarn("VFactorGraph::add_edge -- vertex indices are out of range\n");
        return false;
    }
    if (i == j) {
        VWarn("VFactorGraph::add_edge -- vertex indices are the same \n");
        return false;
    }
    VFactorGraphEdge* e = new VFactorGraphEdge(vertices[i], vertices[j]);
    VGraph::add_edge(e);
    vertices[i]->edges.push_back(e);
    vertices[j]->edges.push_back(e);
    return true;
}

VFactorGraphVertex* VFactorGraph::inq_vertex(unsigned int i) const
{
    return dynamic_cast<VFactorGraphVertex*>(VGraph::inq_vertex(i));
}

VFactorGraphEdge* VFactorGraph::inq_edge(unsigned int i) const
{
    return dynamic_cast<VFactorGraphEdge*>(VGraph::inq_edge(i));
}

void VFactorGraph::initialise_messages_to_empty()
{
    for (VGraphEdge* g : edges) {
        VFactorGraphEdge* e = dynamic_cast<VFactorGraphEdge*>(g);
        if (e == nullptr)
            continue;
        e->message_to_vertex1.clear();
        e->message_to_vertex2.clear();
    }
}

void VFactorGraph::initialise_messages_to_uniform()
{
    for (VGraphEdge* g : edges) {
        VFactorGraphEdge* e = dynamic_cast<VFactorGraphEdge*>(g);
        if (e == nullptr)
            continue;
        const VFactorGraphVertex* v1 = dynamic_cast<const VFactorGraphVertex*>(e->vertex1);
        const VFactorGraphVertex* v2 = dynamic_cast<const VFactorGraphVertex*>(e->vertex2);
        if (v1 == nullptr || v2 == nullptr)
            continue;
        // A message has one entry per state of the variable, whichever end that is. For 4 states
        // each entry is log(1/4), about -1.386; for 0 states the loop does not run and nothing is
        // divided by zero.
        const unsigned int n = v1->variable_flag ? v1->no_states : v2->no_states;
        VArray u(n, 1);
        for (unsigned int s = 0; s < n; ++s)
            u.inq_data_ptr()[s] = std::log(1.0 / n);
        e->message_to_vertex1 = u;
        e->message_to_vertex2 = u;
    }
}

// Removes leaves one by one and notes the order. With variables 0 and 1 joined by function 2, the
// counts start at 1, 1 and 2: vertex 0 goes first and lowers the count of 2 to 1, which makes it
// ready, then 1 goes, then 2. Vertices on a cycle never fall to one unvisited neighbour and are
// left out, so the result can be shorter than the vertex list. The listed vertices are left with
// their visited flags set.
std::vector<unsigned int> VFactorGraph::compute_node_order()
{
    reset_node_visited_flags();
    const size_t V = vertices.size();
    // Unvisited neighbours per vertex, one per incident edge. A pending
    // vertex with at most one of them is ready and stays ready, so the
    // lowest ready pending vertex is the top of a min-heap of them.
    std::vector<size_t> unvisited(V);
    std::vector<bool> pending(V, false);
    std::priority_queue<unsigned int, std::vector<unsigned int>, std::greater<unsigned int>> ready;
    for (size_t v = 0; v < V; ++v) {
        unvisited[v] = vertices[v]->edges.size();
        if (unvisited[v] < 2) {
            pending[v] = true;
            ready.push(static_cast<unsigned int>(v));
        }
    }
    std::vector<unsigned int> order;
    order.reserve(V);
    while (!ready.empty()) {
        const unsigned int v = ready.top();
        ready.pop();
        VGraphVertex* pv = vertices[v];
        for (VGraphEdge* e : pv->edges) {
            VGraphVertex* n = e->vertex1 == pv ? e->vertex2 : e->vertex1;
            if (n->visited_flag)
                continue;
            // The index is used as a position in the two vectors, so it must equal the vertex's
            // place in the graph; inq_tables_match tests this before a schedule runs.
            const unsigned int ni = n->index;
            // Read before the count is lowered, so that a vertex already in the heap is not pushed
            // again. In the example above, function 2 is pushed when vertex 0 goes and not a
            // second time when vertex 1 does.
            const bool was_ready = pending[ni] && unvisited[ni] <= 1;
            --unvisited[ni];
            pending[ni] = true;
            if (!was_ready && unvisited[ni] <= 1)
                ready.push(ni);
        }
        order.push_back(v);
        pv->visited_flag = true;
    }
    return order;
}

bool VFactorGraph::inq_tables_match(const char* schedule) const
{
    bool ok = true;
    // Exact types are demanded, so even a derived class is refused. The loops after this one stop
    // as soon as a mismatch is found, which keeps the static_casts below from reaching a vertex of
    // another type.
    for (VGraphEdge* g : edges)
        if (typeid(*g) != typeid(VFactorGraphEdge))
            ok = false;
    for (size_t v = 0; v < vertices.size() && ok; ++v)
        if (typeid(*vertices[v]) != typeid(VFactorGraphVertex) || vertices[v]->index != v)
            ok = false;
    for (size_t v = 0; v < vertices.size() && ok; ++v) {
        const VFactorGraphVertex* fv = static_cast<const VFactorGraphVertex*>(vertices[v]);
        for (VGraphEdge* g : fv->edges) {
            if (typeid(*g) != typeid(VFactorGraphEdge) || (g->vertex1 != fv && g->vertex2 != fv)) {
                ok = false;
                break;
            }
            const VGraphVertex* n = g->vertex1 == fv ? g->vertex2 : g->vertex1;
            if (typeid(*n) != typeid(VFactorGraphVertex)
                || static_cast<const VFactorGraphVertex*>(n)->variable_flag == fv->variable_flag) {
                ok = false;
                break;
            }
        }
        if (!ok || fv->variable_flag || fv->edges.empty())
            continue;
        // Neighbours of 2 and 3 states need a 2 x 3 table with the other dimensions 1, and 2 * 3 =
        // 6 elements. A neighbour of 0 states makes the product 0 and is refused as well.
        const VArray& t = fv->factor_table;
        unsigned long long product = 1;
        for (size_t i = 0; i < fv->edges.size(); ++i) {
            const VGraphEdge* g = fv->edges[i];
            const unsigned int states =
                static_cast<const VFactorGraphVertex*>(g->vertex1 == fv ? g->vertex2 : g->vertex1)->no_states;
            if (t.inq_dims_matrix_order(static_cast<unsigned int>(i)) != states)
                ok = false;
            product *= states;
        }
        for (size_t i = fv->edges.size(); i < 5; ++i)
            if (t.inq_dims_matrix_order(static_cast<unsigned int>(i)) != 1)
                ok = false;
        if (product == 0 || product != t.inq_no_elements())
            ok = false;
    }
    if (!ok)
        VWarn(VString("VFactorGraph::") + VString(schedule)
              + VString(" -- the function tables do not match their variables\n"));
    return ok;
}

// Passes messages inward along the elimination order and then outward against it. When a vertex
// sends inward, its other neighbours have already sent to it; when it sends outward, the neighbour
// it sent to earlier has answered, being later in the order and so earlier in the way back. The
// graph must have passed inq_tables_match and be free of cycles. The order is handed back because
// the callers list their results by it.
bool VFactorGraph::run_tree(bool max_product, std::vector<unsigned int>* order)
{
    if (vertices.empty())
        return false;
    // Every message is computed once in each direction; the flags say which
    // are done, and each message's storage is reused.
    for (VGraphEdge* g : edges) {
        VFactorGraphEdge* e = static_cast<VFactorGraphEdge*>(g);
        e->sent_to_vertex1 = false;
        e->sent_to_vertex2 = false;
    }
    *order = compute_node_order();
    // compute_node_order leaves its flags set, and the inward pass needs them clear to find the
    // neighbour that has not yet sent.
    reset_node_visited_flags();
    if (order->empty())
        return false;
    std::vector<const VArray*> scratch;
    for (size_t p = 0; p + 1 < order->size(); ++p) {
        VFactorGraphVertex* v = static_cast<VFactorGraphVertex*>(vertices[(*order)[p]]);
        const unsigned int k = v->inq_no_edges();
        if (k > 0) {
            // Position 0 stays the target when all neighbours have been visited, as for the last
            // vertex of one tree in a forest. All its incoming messages are then present, so this
            // is an outward message sent early.
            unsigned int target = 0;
            for (unsigned int i = 0; i < k; ++i) {
                const VGraphEdge* e = v->edges[i];
                const VGraphVertex* n = e->vertex1 == v ? e->vertex2 : e->vertex1;
                if (!n->visited_flag) {
                    target = i;
                    break;
                }
            }
            v->send_to_position(target, max_product, &scratch);
        }
        v->visited_flag = true;
    }
    vertices[order->back()]->visited_flag = true;
    // The first vertex is left out: it had at most one neighbour and sent its only message inward.
    // Stopping at 1 also keeps the unsigned counter from wrapping below zero.
    for (size_t p = order->size() - 1; p >= 1; --p)
        static_cast<VFactorGraphVertex*>(vertices[(*order)[p]])->send_unsent(max_product, &scratch);
    return true;
}

std::vector<VArray> VFactorGraph::sum_product()
{
    if (!inq_tables_match("sum_product"))
        return {};
    if (!inq_is_tree()) {
        VWarn("VFactorGraph::sum_product-- the graph is not a tree\n");
        return sum_product_loopy();
    }
    std::vector<unsigned int> order;
    std::vector<VArray> out;
    if (!run_tree(false, &order))
        return out;
    for (unsigned int i : order) {
        const VFactorGraphVertex* v = static_cast<const VFactorGraphVertex*>(vertices[i]);
        if (v->variable_flag && v->no_states > 1)
            out.push_back(v->inq_marginal());
    }
    return out;
}

VArray VFactorGraph::max_product()
{
    if (!inq_tables_match("max_product"))
        return VArray();
    if (!inq_is_tree()) {
        VWarn("VFactorGraph::max_product-- the graph is not a tree\n");
        return max_product_loopy();
    }
    std::vector<unsigned int> order;
    if (!run_tree(true, &order))
        return VArray();
    const unsigned int n = inq_no_unobserved_variables();
    if (n == 0)
        return VArray();
    // One entry per variable that passes the test in the loop below, which must stay the same as
    // the one in inq_no_unobserved_variables. The states are stored as doubles.
    VArray out(n, 1);
    unsigned int next = 0;
    for (unsigned int i : order) {
        const VFactorGraphVertex* v = static_cast<const VFactorGraphVertex*>(vertices[i]);
        // A variable without edges has received no messages to take the maximum of, so its state
        // is found separately.
        if (v->variable_flag && v->no_states > 1 && next < n)
            out.inq_data_ptr()[next++] = v->inq_no_edges() == 0 ? v->inq_map_state() : v->arg_max_of_incoming();
    }
    return out;
}

std::vector<unsigned int> VFactorGraph::max_product_states()
{
    std::vector<unsigned int> out;
    // max_product gives an empty array here, just as it does on a failure, so this case is
    // answered first with a 0 for each vertex.
    if (inq_no_unobserved_variables() == 0)
        return std::vector<unsigned int>(vertices.size(), 0u);
    const bool tree = inq_is_tree();
    const VArray states = max_product();
    if (states.inq_is_empty())
        return out;
    // The tree schedule lists its states in elimination order, the loopy
    // one in vertex order.
    std::vector<unsigned int> listed;
    if (tree) {
        // The graph has not changed since max_product ran, so this gives the same order again. If
        // variables 0, 1 and 2 are joined by functions 3 (0 and 1) and 4 (0 and 2), the order is
        // 1, 2, 3, 0, 4; states 1, 0, 2 then become 2, 1, 0, 0, 0 by vertex.
        listed = compute_node_order();
    } else {
        for (unsigned int i = 0; i < vertices.size(); ++i)
            listed.push_back(i);
    }
    out.assign(vertices.size(), 0u);
    unsigned int next = 0;
    for (const unsigned int i : listed) {
        const VFactorGraphVertex* v = static_cast<const VFactorGraphVertex*>(vertices[i]);
        if (v->variable_flag && v->no_states > 1 && next < states.inq_no_elements())
            out[i] = static_cast<unsigned int>(states.inq_data_ptr()[next++]);
    }
    return out;
}

namespace {

// exp after subtracting the maximum, divided by the sum, log: a column of
// log-probabilities; every state alike when no entry is finite.
void normalise_log(VArray* m)
{
    const unsigned int n = m->inq_no_elements();
    double* p = m->inq_data_ptr();
    // Subtracting the maximum keeps exp from vanishing: for entries -1000 and -1000 the sum is 1 +
    // 1 = 2, the shift is -1000 + 0.693 and both entries end at -0.693, which is log(1/2). Taken
    // directly, exp(-1000) would be 0 and the log of the sum -infinity.
    double top = -INFINITY;
    for (unsigned int s = 0; s < n; ++s)
        if (p[s] > top)
            top = p[s];
    if (!std::isfinite(top)) {
        for (unsigned int s = 0; s < n; ++s)
            p[s] = std::log(1.0 / n);
        return;
    }
    double sum = 0.0;
    for (unsigned int s = 0; s < n; ++s)
        sum += std::exp(p[s] - top);
    const double shift = top + std::log(sum);
    for (unsigned int s = 0; s < n; ++s)
        p[s] -= shift;
}

double summed_change(const VArray& a, const VArray& b)
{
    // A change of size counts as an unbounded change, so the sweeps go on.
    if (a.inq_no_elements() != b.inq_no_elements())
        return INFINITY;
    double d = 0.0;
    const double* p = a.inq_data_ptr();
    const double* q = b.inq_data_ptr();
    // Equal entries are skipped because two of -infinity would give NaN when subtracted. An
    // infinite entry against a finite one still adds infinity.
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (p[i] != q[i])
            d += std::fabs(p[i] - q[i]);
    return d;
}

}  // namespace

void VFactorGraph::run_loopy(bool max_product, const char* warning)
{
    // The first vertex of the first sweep already reads a message on each of its edges, so both
    // directions need a value beforehand.
    initialise_messages_to_uniform();
    for (VGraphVertex* v : vertices)
        v->visited_flag = true;
    bool changed = true;
    std::vector<const VArray*> incoming;
    // Messages are replaced in place, so vertices later in a sweep already use what earlier ones
    // sent. Settling takes a full sweep without a notable change, so at least two sweeps are
    // needed if the first one changes anything.
    for (int sweep = 0; sweep < max_iterations && changed; ++sweep) {
        changed = false;
        for (VGraphVertex* g : vertices) {
            VFactorGraphVertex* v = static_cast<VFactorGraphVertex*>(g);
            const unsigned int k = v->inq_no_edges();
            // The incoming messages as they stand before this vertex sends:
            // its own messages go the other way along each edge.
            incoming.assign(k, nullptr);
            for (unsigned int i = 0; i < k; ++i)
                incoming[i] = &v->message_in(i);
            for (unsigned int d = 0; d < k; ++d) {
                VArray m = v->message_to_position(incoming, d, max_product);
                normalise_log(&m);
                const VFactorGraphEdge* e = v->factor_edge(d);
                // The old message in the direction about to be sent; the comparison has to come
                // before store_message_out, which takes over m and replaces it.
                const VArray& old = e->vertex1 == v ? e->message_to_vertex2 : e->message_to_vertex1;
                if (summed_change(m, old) > 1e-4)
                    changed = true;
                v->store_message_out(d, std::move(m));
            }
        }
    }
    // With a limit of 0 or less no sweep runs and changed keeps its starting value; that case
    // gives no warning and leaves the uniform messages.
    if (changed && max_iterations > 0)
        VWarn(warning);
}

std::vector<VArray> VFactorGraph::sum_product_loopy()
{
    if (!inq_tables_match("sum_product_loopy"))
        return {};
    run_loopy(false, "VFactorGraph::sum_product_loopy -- did not converge\n");
    std::vector<VArray> out;
    for (VGraphVertex* g : vertices) {
        const VFactorGraphVertex* v = static_cast<const VFactorGraphVertex*>(g);
        if (v->variable_flag && v->no_states > 1)
            out.push_back(v->inq_marginal());
    }
    return out;
}

VArray VFactorGraph::max_product_loopy()
{
    if (!inq_tables_match("max_product_loopy"))
        return VArray();
    run_loopy(true, "VFactorGraph::max_product_loopy -- did not converge\n");
    const unsigned int n = inq_no_unobserved_variables();
    if (n == 0)
        return VArray();
    VArray out(n, 1);
    unsigned int next = 0;
    for (VGraphVertex* g : vertices) {
        const VFactorGraphVertex* v = static_cast<const VFactorGraphVertex*>(g);
        if (v->variable_flag && v->no_states > 1 && next < n) {
            const VArray m = v->inq_marginal();
            // The position of the largest entry is the state number; an empty column yields state
            // 0, so that the entries after it keep their places.
            out.inq_data_ptr()[next++] = m.inq_is_empty() ? 0.0 : m.inq_arg_max_index();
        }
    }
    return out;
}

unsigned int VFactorGraph::inq_no_variables() const
{
    unsigned int n = 0;
    for (VGraphVertex* g : vertices) {
        const VFactorGraphVertex* v = dynamic_cast<const VFactorGraphVertex*>(g);
        if (v != nullptr && v->variable_flag)
            ++n;
    }
    return n;
}

unsigned int VFactorGraph::inq_no_factors() const
{
    // Whatever does not count as a variable is included, also a vertex of another type.
    return inq_no_vertices() - inq_no_variables();
}

unsigned int VFactorGraph::inq_no_unobserved_variables() const
{
    unsigned int n = 0;
    for (VGraphVertex* g : vertices) {
        const VFactorGraphVertex* v = dynamic_cast<const VFactorGraphVertex*>(g);
        // A variable of one state is taken as observed, and one of 0 states is left out too. The
        // results of max_product and max_product_loopy are sized by this count.
        if (v != nullptr && v->variable_flag && v->no_states > 1)
            ++n;
    }
    return n;
}

VArray VFactorGraph::inq_posterior_distribution(unsigned int)
{
    return VArray();
}

}  // namespace HLXVisionLib
