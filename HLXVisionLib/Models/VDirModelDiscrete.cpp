/*
 * Builds a discrete network one vertex at a time on the base graph and answers queries in three
 * ways: exactly, through a VFactorGraph; approximately, by counting samples; and directly, by
 * adding up table entries for given states. Parents are named by index and must already exist,
 * which keeps the adders from forming cycles. Ancestral sampling and scoring follow
 * compute_node_order, which marks progress in the vertices themselves, so even these const queries
 * write to the model and must not overlap on it.
 */
#include "HLXVisionLib/Models/VDirModelDiscrete.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VDirModelDiscreteEdge.h"
#include "HLXVisionLib/Models/VDirModelDiscreteVertex.h"
#include "HLXVisionLib/Models/VFactorGraph.h"
#include "HLXVisionLib/Models/VProbModelCat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

// A state read from an assignment; values that are no state number become
// an index outside every table.
unsigned int state_of(double x)
{
    // Written as a negated test so that NaN is caught along with negative values. Fractions are
    // cut, 2.7 giving 2, and the limit is the largest unsigned value, which itself serves as the
    // marker.
    if (!(x >= 0.0) || x >= 4294967295.0)
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(x);
}

// A draw from the log-probabilities shifted by their maximum; every state
// alike when none is finite. A variable without states gets 0.
unsigned int draw(const VArray& log_probs)
{
    const unsigned int n = log_probs.inq_no_elements();
    if (n == 0)
        return 0;
    const double* lp = log_probs.inq_data_ptr();
    // Without the shift, log values of -1000 and -1001 would both become 0 under exp, and so would
    // the sum. Shifted by the maximum they give 1 and 0.368, or 0.731 and 0.269 after dividing.
    double top = -INFINITY;
    for (unsigned int s = 0; s < n; ++s)
        top = std::max(top, lp[s]);
    VArray p(n, 1);
    double sum = 0.0;
    for (unsigned int s = 0; s < n; ++s) {
        p.inq_data_ptr()[s] = std::isfinite(top) ? std::exp(lp[s] - top) : 1.0;
        sum += p.inq_data_ptr()[s];
    }
    for (unsigned int s = 0; s < n; ++s)
        p.inq_data_ptr()[s] /= sum;
    VProbModelCat cat;
    cat.set(p);
    const unsigned int s = cat.inq_sample();
    return s < n ? s : n - 1;
}

}  // namespace

VDirModelDiscrete::VDirModelDiscrete() = default;

VDirModelDiscrete::~VDirModelDiscrete()
{
    clear();
}

bool VDirModelDiscrete::add_variable(unsigned int n)
{
    VDirModelDiscreteVertex* v = new VDirModelDiscreteVertex(n);
    v->observed_flag = n < 2;
    VGraph::add_vertex(v);
    return true;
}

bool VDirModelDiscrete::add_child(const std::vector<unsigned int>& parents, const VArray& table)
{
    std::vector<VDirModelDiscreteVertex*> p;
    // Parents are looked up before the child is created, so a bad index leaves the graph unchanged
    // and nothing allocated.
    for (unsigned int i : parents) {
        VDirModelDiscreteVertex* v = dynamic_cast<VDirModelDiscreteVertex*>(VGraph::inq_vertex(i));
        if (v == nullptr)
            return false;
        p.push_back(v);
    }
    // The last branch reads p[2], so callers must pass one to three parents; the public adders see
    // to that.
    VDirModelDiscreteVertex* child = nullptr;
    if (p.size() == 1)
        child = new VDirModelDiscreteVertex(p[0], table);
    else if (p.size() == 2)
        child = new VDirModelDiscreteVertex(p[0], p[1], table);
    else
        child = new VDirModelDiscreteVertex(p[0], p[1], p[2], table);
    VGraph::add_vertex(child);
    // Edges are added in the order in which the vertex received its parents, since parent_states
    // lists the states by edge and the table lookup takes them by position.
    for (VDirModelDiscreteVertex* parent : p)
        VGraph::add_edge(new VDirModelDiscreteEdge(parent, child));
    return true;
}

bool VDirModelDiscrete::add_variable(unsigned int parent, const VArray& table)
{
    return add_child({parent}, table);
}

bool VDirModelDiscrete::add_variable(unsigned int parent1, unsigned int parent2, const VArray& table)
{
    return add_child({parent1, parent2}, table);
}

bool VDirModelDiscrete::add_variable(unsigned int parent1, unsigned int parent2, unsigned int parent3,
                                     const VArray& table)
{
    return add_child({parent1, parent2, parent3}, table);
}

bool VDirModelDiscrete::add_variable(const std::vector<unsigned int>& parents, const VArray& table)
{
    if (parents.empty())
        return true;
    if (parents.size() > 3) {
        VWarn("VDirModelDiscrete::add_variable -- only implemented for up to three parents at the moment\n");
        return false;
    }
    return add_child(parents, table);
}

VDirModelDiscreteVertex* VDirModelDiscrete::inq_vertex(unsigned int i) const
{
    return dynamic_cast<VDirModelDiscreteVertex*>(VGraph::inq_vertex(i));
}

VDirModelDiscreteEdge* VDirModelDiscrete::inq_edge(unsigned int i) const
{
    return dynamic_cast<VDirModelDiscreteEdge*>(VGraph::inq_edge(i));
}

unsigned int VDirModelDiscrete::inq_no_unobserved_vertices() const
{
    unsigned int n = 0;
    for (VGraphVertex* g : vertices) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(g);
        if (v != nullptr && !v->observed_flag)
            ++n;
    }
    return n;
}

// Decides the sampler in inq_empirical_marginals_soln: drawing from parents to children cannot
// take account of evidence below a variable, whereas an observed root has no parent to inform.
bool VDirModelDiscrete::inq_is_discriminative() const
{
    for (VGraphVertex* g : vertices) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(g);
        if (v != nullptr && v->observed_flag && !v->inq_edges_from_parents().empty())
            return false;
    }
    return true;
}

VArray VDirModelDiscrete::inq_map_soln() const
{
    return VFactorGraph(*this).max_product();
}

std::vector<VArray> VDirModelDiscrete::inq_marginals_soln() const
{
    return VFactorGraph(*this).sum_product();
}

// Entry k belongs to the k-th marginal as the factor graph lists them, which need not be vertex k.
// A marginal of 0.1, 0.7, 0.2 gives state 1; an empty one gives 0.
VArray VDirModelDiscrete::inq_max_marginals_soln() const
{
    const std::vector<VArray> marginals = inq_marginals_soln();
    VArray out(1, static_cast<unsigned int>(marginals.size()));
    for (size_t k = 0; k < marginals.size(); ++k)
        out.inq_data_ptr()[k] = marginals[k].inq_is_empty() ? 0.0 : marginals[k].inq_arg_max_index();
    return out;
}

// Works from a pending list that starts with the roots. A round takes the lowest index whose
// parents are visited, queues its children and marks it. With roots 0 and 1 and their common child
// 2, pending goes {0, 1}, {1, 2}, {2}. The indices double as positions in vertices.
std::vector<unsigned int> VDirModelDiscrete::compute_node_order() const
{
    // Clears marks left by an earlier call; stale ones would keep children off the pending list.
    for (VGraphVertex* v : vertices)
        v->visited_flag = false;
    std::vector<unsigned int> pending;
    for (VGraphVertex* g : vertices) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(g);
        if (v != nullptr && v->inq_edges_from_parents().empty())
            pending.push_back(v->index);
    }
    std::vector<unsigned int> order;
    while (!pending.empty()) {
        std::sort(pending.begin(), pending.end());
        size_t pick = pending.size();
        for (size_t k = 0; k < pending.size() && pick == pending.size(); ++k) {
            bool ready = true;
            for (VGraphEdge* e : static_cast<VDirModelDiscreteVertex*>(vertices[pending[k]])->inq_edges_from_parents())
                if (!e->vertex1->visited_flag)
                    ready = false;
            if (ready)
                pick = k;
        }
        if (pick == pending.size())
            break;  // only when edges were added around the model's adders
        VDirModelDiscreteVertex* v = static_cast<VDirModelDiscreteVertex*>(vertices[pending[pick]]);
        for (VGraphEdge* e : v->inq_edges_to_children()) {
            const unsigned int c = e->vertex2->index;
            if (dynamic_cast<VDirModelDiscreteVertex*>(e->vertex2) == nullptr)
                continue;
            // A child of two parents is reached from both; without the search it could be queued
            // twice and then listed twice.
            if (!e->vertex2->visited_flag && std::find(pending.begin(), pending.end(), c) == pending.end())
                pending.push_back(c);
        }
        // Observed vertices are not listed but are still marked visited, or their children would
        // never become ready.
        if (!v->observed_flag)
            order.push_back(v->index);
        v->visited_flag = true;
        pending.erase(pending.begin() + static_cast<long>(pick));
    }
    return order;
}

std::vector<unsigned int> VDirModelDiscrete::parent_states(const VDirModelDiscreteVertex* v,
                                                           const VArray& assignment) const
{
    std::vector<unsigned int> out;
    for (VGraphEdge* e : v->inq_edges_from_parents()) {
        const unsigned int p = e->vertex1->index;
        out.push_back(p < assignment.inq_no_elements() ? state_of(assignment.inq_data_ptr()[p])
                                                       : std::numeric_limits<unsigned int>::max());
    }
    return out;
}

// The node order ensures that unobserved parents are drawn before parent_states reads their
// entries. Observed variables are not drawn and keep the 0 the array starts with.
VArray VDirModelDiscrete::inq_sample_ancestral() const
{
    VArray sample(1, inq_no_vertices());
    for (unsigned int i : compute_node_order()) {
        const VDirModelDiscreteVertex* v = static_cast<const VDirModelDiscreteVertex*>(vertices[i]);
        sample.inq_data_ptr()[i] = draw(v->inq_conditional_log_probabilities(parent_states(v, sample)));
    }
    return sample;
}

VArray VDirModelDiscrete::inq_sample_gibbs(VArray assignment) const
{
    const unsigned int N = inq_no_vertices();
    if (!assignment.inq_is_empty() && assignment.inq_no_elements() != N) {
        VWarn("VDirModelDiscrete::inq_sample_gibbs -- the assignment does not match the model\n");
        assignment.clear();
    }
    if (assignment.inq_is_empty()) {
        assignment = VArray(1, N);
        for (unsigned int i = 0; i < N; ++i) {
            const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(vertices[i]);
            const unsigned int n = v == nullptr ? 0 : v->no_states;
            assignment.inq_data_ptr()[i] = n > 0 ? VRandInt(n - 1) : 0u;
        }
    }
    const VRandPerm perm(N);
    for (unsigned int k = 0; k < N; ++k) {
        const unsigned int i = perm.inq(k);
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(vertices[i]);
        if (v == nullptr || v->observed_flag)
            continue;
        if (v->no_states == 0) {
            assignment.inq_data_ptr()[i] = 0;
            continue;
        }
        // A state's score is its log-probability given the parents plus that of the children's
        // current states given it. With 0.5 for both states and child entries 0.2 and 0.8 the
        // products are 0.1 and 0.4, so draw uses 0.2 and 0.8.
        VArray score = v->inq_conditional_log_probabilities(parent_states(v, assignment));
        // A child that names v twice as a parent is reached by two edges, yet its table entry must
        // count once.
        std::vector<const VDirModelDiscreteVertex*> children;
        for (VGraphEdge* e : v->inq_edges_to_children()) {
            const VDirModelDiscreteVertex* c = static_cast<const VDirModelDiscreteVertex*>(e->vertex2);
            if (std::find(children.begin(), children.end(), c) == children.end())
                children.push_back(c);
        }
        for (const VDirModelDiscreteVertex* c : children) {
            std::vector<unsigned int> ps = parent_states(c, assignment);
            const std::vector<VGraphEdge*> from = c->inq_edges_from_parents();
            const unsigned int cs = state_of(assignment.inq_data_ptr()[c->index]);
            for (unsigned int j = 0; j < v->no_states; ++j) {
                // Each parent slot held by v takes the trial state, while the other slots keep the
                // current assignment.
                for (size_t p = 0; p < from.size(); ++p)
                    if (from[p]->vertex1 == v)
                        ps[p] = j;
                score.inq_data_ptr()[j] += c->inq_log_probability(cs, ps);
            }
        }
        // Stored at once, so variables later in the sweep are conditioned on the new state.
        assignment.inq_data_ptr()[i] = draw(score);
    }
    return assignment;
}

std::vector<VArray> VDirModelDiscrete::inq_empirical_marginals_soln(unsigned int n) const
{
    if (n == 0) {
        VWarn("VDirModelDiscrete::inq_empirical_marginals_soln -- no samples asked for\n");
        return {};
    }
    const bool gibbs = !inq_is_discriminative();
    const unsigned int burn_in = gibbs ? 100 : 0;
    const unsigned int thinning = gibbs ? 10 : 1;
    const unsigned int N = inq_no_vertices();
    std::vector<VArray> histograms(N);
    for (unsigned int i = 0; i < N; ++i) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(vertices[i]);
        histograms[i] = VArray(v == nullptr ? 0u : v->no_states, 1);
    }
    VArray sample;
    // For n = 50 with Gibbs this is 50 * 10 + 100 = 600 sweeps, of which 100, 110 and so on up to
    // 590 are kept, exactly 50. The 1ULL makes the product 64-bit, since n * 10 can pass the
    // unsigned range.
    const unsigned long long steps = 1ULL * n * thinning + burn_in;
    for (unsigned long long step = 0; step < steps; ++step) {
        // Feeding the last sample back continues the Markov chain; the empty first one makes
        // inq_sample_gibbs choose a random start.
        sample = gibbs ? inq_sample_gibbs(sample) : inq_sample_ancestral();
        if (step < burn_in || (step - burn_in) % thinning != 0)
            continue;
        for (unsigned int i = 0; i < N; ++i) {
            const unsigned int s = state_of(sample.inq_data_ptr()[i]);
            if (s < histograms[i].inq_no_elements())
                histograms[i].inq_data_ptr()[s] += 1.0;
        }
    }
    // Counts are held by vertex index but returned without the observed variables, so with vertex
    // 1 alone observed the second column belongs to vertex 2. Exactly n samples were kept, so
    // dividing by n gives fractions.
    std::vector<VArray> out;
    for (unsigned int i = 0; i < N; ++i) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(vertices[i]);
        if (v == nullptr || v->observed_flag)
            continue;
        out.push_back(histograms[i] / static_cast<double>(n));
    }
    return out;
}

// Entry k is the k-th unobserved variable in index order, unlike inq_max_marginals_soln, which
// follows the factor graph.
VArray VDirModelDiscrete::inq_empirical_max_marginals_soln(unsigned int n) const
{
    const std::vector<VArray> marginals = inq_empirical_marginals_soln(n);
    VArray out(1, static_cast<unsigned int>(marginals.size()));
    for (size_t k = 0; k < marginals.size(); ++k)
        out.inq_data_ptr()[k] = marginals[k].inq_is_empty() ? 0.0 : marginals[k].inq_arg_max_index();
    return out;
}

double VDirModelDiscrete::inq_log_prob(const VArray& states) const
{
    const unsigned int n = inq_no_unobserved_vertices();
    if (states.inq_no_elements() != n || (n > 0 && !states.inq_is_vector())) {
        VWarn("VDirModelDiscrete::inq_log_prob -- solution size does not match the number of unobserved variables\n");
        return -1e30;
    }
    const unsigned int N = inq_no_vertices();
    // Spreads the short list over the full index range: states 2, 1 with vertex 1 observed become
    // 2, 0, 1. parent_states looks parents up by vertex index and so needs the full row.
    VArray full(1, N);
    unsigned int next = 0;
    for (unsigned int i = 0; i < N; ++i) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(vertices[i]);
        if (v != nullptr && !v->observed_flag)
            full.inq_data_ptr()[i] = states.inq_data_ptr()[next++];
    }
    double total = 0.0;
    for (unsigned int i : compute_node_order()) {
        const VDirModelDiscreteVertex* v = static_cast<const VDirModelDiscreteVertex*>(vertices[i]);
        total += v->inq_log_probability(state_of(full.inq_data_ptr()[i]), parent_states(v, full));
    }
    // The node order omits observed vertices, so their likelihoods are added here, at state 0.
    // Observed roots are skipped and contribute nothing.
    for (VGraphVertex* g : vertices) {
        const VDirModelDiscreteVertex* v = dynamic_cast<const VDirModelDiscreteVertex*>(g);
        if (v == nullptr || !v->observed_flag || v->inq_edges_from_parents().empty())
            continue;
        total += v->inq_log_probability(0, parent_states(v, full));
    }
    return total;
}

}  // namespace HLXVisionLib
