/*
 * Computes and stores belief propagation messages for one vertex, in the log domain. The messages
 * live on the incident edges, so each method first tests whether this vertex is vertex1 to pick
 * the direction. Message computations end in message_into, which adds up messages for a variable
 * and reduces the table for a function, passing two-neighbour functions on to pairwise_into. The
 * back methods fill in messages that are still empty, while send_to_position and send_unsent go by
 * the sent flags on the edges. Once messages have arrived, the marginal and the best state are
 * read from their sum.
 */
#include "HLXVisionLib/Models/VFactorGraphVertex.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VFactorGraphEdge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

// The neighbour that storage dimension p (columns, rows, layers, ...)
// belongs to.
constexpr unsigned int s_storage_to_neighbour[5] = {1, 0, 2, 3, 4};

}  // namespace

VFactorGraphVertex::VFactorGraphVertex() = default;

// Setting variable_flag makes message_into add messages and ignore factor_table, which stays empty
// here.
VFactorGraphVertex::VFactorGraphVertex(unsigned int n) : variable_flag(true), no_states(n) {}

// variable_flag stays false and no_states 0; the state counts of the neighbours come from the
// table's dimensions instead.
VFactorGraphVertex::VFactorGraphVertex(const VArray& table) : factor_table(table) {}

VFactorGraphVertex::~VFactorGraphVertex() = default;

// The downcast is unchecked: each edge attached to this vertex must be a VFactorGraphEdge, and k
// must be below edges.size().
VFactorGraphEdge* VFactorGraphVertex::factor_edge(unsigned int k) const
{
    return static_cast<VFactorGraphEdge*>(edges[k]);
}

// Returns a reference into the edge, so it shows later changes to that message and must not
// outlive the edge.
const VArray& VFactorGraphVertex::message_in(unsigned int k) const
{
    const VFactorGraphEdge* e = factor_edge(k);
    // A message towards this vertex runs to vertex1 when this vertex is
    // vertex1; an edge joining the vertex to itself is never made.
    return e->vertex1 == this ? e->message_to_vertex1 : e->message_to_vertex2;
}

// Takes over the storage of a temporary, which spares send_back a copy. Neither overload touches
// the sent flags, so a message stored this way still counts as unsent for send_unsent.
void VFactorGraphVertex::store_message_out(unsigned int k, VArray&& message)
{
    VFactorGraphEdge* e = factor_edge(k);
    if (e->vertex1 == this)
        e->message_to_vertex2 = std::move(message);
    else
        e->message_to_vertex1 = std::move(message);
}

void VFactorGraphVertex::store_message_out(unsigned int k, const VArray& message)
{
    VFactorGraphEdge* e = factor_edge(k);
    if (e->vertex1 == this)
        e->message_to_vertex2 = message;
    else
        e->message_to_vertex1 = message;
}

// Entry k is the far end of edges[k], the same position that message_in and message_to_position
// use. A neighbour joined by two edges appears twice.
std::vector<VFactorGraphVertex*> VFactorGraphVertex::inq_neighbours() const
{
    std::vector<VFactorGraphVertex*> out;
    out.reserve(edges.size());
    for (VGraphEdge* e : edges)
        out.push_back(static_cast<VFactorGraphVertex*>(e->vertex1 == this ? e->vertex2 : e->vertex1));
    return out;
}

std::vector<VArray> VFactorGraphVertex::inq_incoming_messages() const
{
    std::vector<VArray> out;
    out.reserve(edges.size());
    for (unsigned int k = 0; k < edges.size(); ++k) {
        const VGraphVertex* n = edges[k]->vertex1 == this ? edges[k]->vertex2 : edges[k]->vertex1;
        // The visited flag is read from the neighbour, not from this vertex, so a message already
        // on the edge is withheld until that neighbour is marked. The empty placeholder keeps
        // entry k aligned with edge k, as compute_outgoing_message_sum_product expects.
        out.push_back(n->visited_flag ? message_in(k) : VArray());
    }
    return out;
}

VFactorGraphEdge* VFactorGraphVertex::inq_edge_to_neighbour(const VGraphVertex* n) const
{
    if (n == nullptr)
        return nullptr;
    for (unsigned int k = 0; k < edges.size(); ++k) {
        const VGraphEdge* e = edges[k];
        // Either end may be this vertex, since the edge is undirected and its orientation depends
        // on the order used when it was made.
        if ((e->vertex1 == this && e->vertex2 == n) || (e->vertex2 == this && e->vertex1 == n))
            return factor_edge(k);
    }
    return nullptr;
}

VArray VFactorGraphVertex::inq_message_out_to(const VGraphVertex* n) const
{
    const VFactorGraphEdge* e = inq_edge_to_neighbour(n);
    if (e == nullptr)
        return VArray();
    return e->vertex1 == this ? e->message_to_vertex2 : e->message_to_vertex1;
}

VArray VFactorGraphVertex::inq_message_in_from(const VGraphVertex* n) const
{
    const VFactorGraphEdge* e = inq_edge_to_neighbour(n);
    if (e == nullptr)
        return VArray();
    return e->vertex1 == this ? e->message_to_vertex1 : e->message_to_vertex2;
}

bool VFactorGraphVertex::set_message_out_to(const VGraphVertex* n, const VArray& message)
{
    VFactorGraphEdge* e = inq_edge_to_neighbour(n);
    if (e == nullptr) {
        VWarn("VFactorGraphVertex::set_message_out_to -- outgoing edge does not exist\n");
        return false;
    }
    // Writes the direction leaving this vertex; an earlier message there is replaced and the sent
    // flags stay as they were.
    if (e->vertex1 == this)
        e->message_to_vertex2 = message;
    else
        e->message_to_vertex1 = message;
    return true;
}

// Reduces an R x C table to one entry per state of neighbour d, after adding the other neighbour's
// message. The caller must pass d as 0 or 1, which message_into ensures by checking d against the
// edge count.
void VFactorGraphVertex::pairwise_into(const std::vector<const VArray*>& incoming, unsigned int d, bool max_product,
                                       VArray* result) const
{
    // Rows belong to neighbour 0, columns to neighbour 1.
    const unsigned int R = factor_table.inq_no_rows();
    const unsigned int C = factor_table.inq_no_cols();
    // A table with further dimensions has more than R * C elements and is refused, because the
    // loops below address it as plain rows and columns.
    if (factor_table.inq_no_elements() == 0 || factor_table.inq_no_elements() != R * C) {
        result->clear();
        return;
    }
    const unsigned int other = 1 - d;
    const unsigned int n_other = other == 0 ? R : C;
    const double* m = nullptr;
    // A missing, empty or too short message leaves m null and counts as all zeros, which is a
    // factor of 1 outside the log domain. The length test keeps m[c] and m[r] within the array.
    if (other < incoming.size() && incoming[other] != nullptr && incoming[other]->inq_no_elements() >= n_other
        && !incoming[other]->inq_is_empty())
        m = incoming[other]->inq_data_ptr();
    const double* t = factor_table.inq_data_ptr();
    const unsigned int n = d == 0 ? R : C;
    result->create(n, 1, 1);
    double* o = result->inq_data_ptr();
    if (max_product) {
        // Branch-free maxima: the data's order decides no branch.
        if (d == 0) {
            for (unsigned int r = 0; r < R; ++r) {
                const double* row = t + static_cast<size_t>(r) * C;
                // Two running maxima cover the even and the odd columns. For the row 1, 3, 2 with
                // message 0, 0, 5, the paired step gives b0 = 1 and b1 = 3, the leftover column
                // raises b0 to 7, and the result is 7. The start value -1e30 is also a floor: a
                // row of minus infinities yields -1e30, a finite number.
                double b0 = -1e30, b1 = -1e30;
                unsigned int c = 0;
                if (m != nullptr) {
                    for (; c + 1 < C; c += 2) {
                        b0 = std::max(b0, row[c] + m[c]);
                        b1 = std::max(b1, row[c + 1] + m[c + 1]);
                    }
                    // Picks up the last column when C is odd; with C = 1 it is the sole step and
                    // b1 keeps its start value.
                    for (; c < C; ++c)
                        b0 = std::max(b0, row[c] + m[c]);
                } else {
                    for (; c < C; ++c)
                        b0 = std::max(b0, row[c]);
                }
                o[r] = std::max(b0, b1);
            }
        } else {
            for (unsigned int c = 0; c < C; ++c)
                o[c] = -1e30;
            // The target is the column here, yet the table is still walked row by row in storage
            // order. The other neighbour's message is constant along a row, so it is fetched once
            // as add.
            for (unsigned int r = 0; r < R; ++r) {
                const double* row = t + static_cast<size_t>(r) * C;
                const double add = m != nullptr ? m[r] : 0.0;
                for (unsigned int c = 0; c < C; ++c)
                    o[c] = std::max(o[c], row[c] + add);
            }
        }
        return;
    }
    // Sum-product: the maximum over the other subscript first, then the
    // shifted exponentials.
    std::vector<double> best(n, -std::numeric_limits<double>::infinity());
    for (unsigned int s = 0; s < n; ++s)
        o[s] = 0.0;
    // First pass: best[s] becomes the largest exponent for target state s. Subtracting it before
    // exp keeps the largest term at 1. Two terms of -1000 would both underflow to 0 if taken
    // directly; shifted, they add up to 2 and give log 2 - 1000, about -999.31.
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int c = 0; c < C; ++c) {
            const double x = t[static_cast<size_t>(r) * C + c] + (m != nullptr ? m[d == 0 ? c : r] : 0.0);
            double& b = best[d == 0 ? r : c];
            if (x > b)
                b = x;
        }
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int c = 0; c < C; ++c) {
            const unsigned int s = d == 0 ? r : c;
            // The exponent must be formed exactly as in the first pass, or best[s] would no longer
            // be its maximum. States without a finite best are skipped, since minus infinity minus
            // minus infinity is not a number and would spoil the sum.
            if (std::isfinite(best[s]))
                o[s] += std::exp(t[static_cast<size_t>(r) * C + c] + (m != nullptr ? m[d == 0 ? c : r] : 0.0) - best[s]);
        }
    double top = -std::numeric_limits<double>::infinity();
    for (unsigned int s = 0; s < n; ++s) {
        // Adding best[s] back undoes the shift. A state without support stays at minus infinity
        // instead of going through log(0).
        o[s] = std::isfinite(best[s]) ? std::log(o[s]) + best[s] : -std::numeric_limits<double>::infinity();
        top = std::max(top, o[s]);
    }
    // Shifts the largest entry to 0, so results -3 and -1 become -2 and 0, which stops values
    // drifting as messages are passed on. If no state has a finite value, the message is all zeros
    // and favours none.
    for (unsigned int s = 0; s < n; ++s)
        o[s] = std::isfinite(top) ? o[s] - top : 0.0;
}

VArray VFactorGraphVertex::message_to_position(const std::vector<const VArray*>& incoming, unsigned int d,
                                               bool max_product) const
{
    VArray out;
    message_into(incoming, d, max_product, &out);
    return out;
}

// Writes the message for position d into *result, which must not be one of the incoming arrays
// used: it is resized and overwritten while they are still being read. The entry at d itself is
// ignored, so a neighbour's own message is not echoed back to it.
void VFactorGraphVertex::message_into(const std::vector<const VArray*>& incoming, unsigned int d, bool max_product,
                                      VArray* result) const
{
    const unsigned int k = static_cast<unsigned int>(edges.size());
    if (d >= k) {
        result->clear();
        return;
    }
    // The usable message of neighbour i (none for the target, for missing
    // entries and for messages shorter than the neighbour's state count).
    auto usable = [&](unsigned int i, unsigned int states) -> const double* {
        if (i == d || i >= incoming.size() || incoming[i] == nullptr)
            return nullptr;
        if (incoming[i]->inq_no_elements() < states || incoming[i]->inq_is_empty())
            return nullptr;
        return incoming[i]->inq_data_ptr();
    };
    if (variable_flag) {
        result->create(no_states, 1, 1);
        double* o = result->inq_data_ptr();
        // Zeros are the neutral start: a variable whose other neighbours have sent nothing passes
        // on a message that prefers no state.
        for (unsigned int s = 0; s < no_states; ++s)
            o[s] = 0.0;
        for (unsigned int i = 0; i < k; ++i) {
            const double* m = usable(i, no_states);
            // usable accepts longer messages, so the exact length is tested here; a message of any
            // other length is skipped without a warning.
            if (m == nullptr || incoming[i]->inq_no_elements() != no_states)
                continue;
            for (unsigned int s = 0; s < no_states; ++s)
                o[s] += m[s];
        }
        return;
    }
    // With one neighbour there is nothing to sum or maximise over. The table is copied in its own
    // shape and without normalisation, even for sum-product, so a row table gives a row message.
    if (k == 1) {
        *result = factor_table;
        return;
    }
    if (k == 2) {
        pairwise_into(incoming, d, max_product, result);
        return;
    }

    // Sizes per neighbour, and per storage dimension.
    std::vector<unsigned int> size(k, 1);
    unsigned long long product = 1;
    for (unsigned int i = 0; i < k; ++i) {
        size[i] = factor_table.inq_dims_matrix_order(i);
        product *= size[i];
    }
    const unsigned int count = factor_table.inq_no_elements();
    // Each neighbour needs its own table dimension and the sizes must account for every element,
    // or the subscripts would drift away from the storage order. The product is kept in a wider
    // type than count so that it is less prone to wrap into a false match.
    if (count == 0 || product != count) {
        result->clear();
        return;
    }
    std::vector<const double*> msg(k, nullptr);
    for (unsigned int i = 0; i < k; ++i)
        msg[i] = usable(i, size[i]);
    unsigned int storage_size[5] = {1, 1, 1, 1, 1};
    for (unsigned int p = 0; p < 5; ++p)
        if (s_storage_to_neighbour[p] < k)
            storage_size[p] = size[s_storage_to_neighbour[p]];
    // Holds the subscripts of the current element, one per neighbour; they must move in step with
    // the element index e, so each loop calls advance once per element.
    std::vector<unsigned int> sub(k, 0);  // by neighbour
    const double* table = factor_table.inq_data_ptr();
    const unsigned int nd = size[d];
    result->create(nd, 1, 1);
    double* o = result->inq_data_ptr();

    // Steps the subscripts to the next element in storage order.
    auto advance = [&]() {
        // Works like an odometer with columns running fastest. With 2 rows, 3 columns and 4
        // layers, elements 0 to 2 take sub[1] through 0, 1, 2; element 3 sets it back to 0 and
        // makes sub[0] 1; element 6 is the first of layer 1.
        for (unsigned int p = 0; p < 5; ++p) {
            const unsigned int i = s_storage_to_neighbour[p];
            if (i >= k)
                continue;
            if (++sub[i] < storage_size[p])
                return;
            sub[i] = 0;
        }
    };
    // The table value plus the matching entry of each usable message. msg[d] is null, because
    // usable refuses the target, so its message stays out.
    auto entry = [&](unsigned int e) {
        double x = table[e];
        for (unsigned int i = 0; i < k; ++i)
            if (msg[i] != nullptr)
                x += msg[i][sub[i]];
        return x;
    };

    if (max_product) {
        // Uses the same finite floor as pairwise_into, so both paths return -1e30 for a state
        // whose entries are all minus infinity.
        std::fill(o, o + nd, -1e30);
        for (unsigned int e = 0; e < count; ++e) {
            const double x = entry(e);
            double& slot = o[sub[d]];
            if (x > slot)
                slot = x;
            advance();
        }
        return;
    }

    // The exponents are kept so that the second pass need not add up the messages again.
    std::vector<double> values(count);
    std::vector<double> best(nd, -std::numeric_limits<double>::infinity());
    for (unsigned int e = 0; e < count; ++e) {
        const double x = entry(e);
        values[e] = x;
        if (x > best[sub[d]])
            best[sub[d]] = x;
        advance();
    }
    std::vector<double> sums(nd, 0.0);
    // The second walk has to begin at subscripts zero to match values[0].
    std::fill(sub.begin(), sub.end(), 0u);
    for (unsigned int e = 0; e < count; ++e) {
        const unsigned int s = sub[d];
        if (std::isfinite(best[s]))
            sums[s] += std::exp(values[e] - best[s]);
        advance();
    }
    double top = -std::numeric_limits<double>::infinity();
    for (unsigned int s = 0; s < nd; ++s) {
        // Log of the shifted sum plus the shift, then normalised to a top of 0, by the same rules
        // as in pairwise_into.
        o[s] = std::isfinite(best[s]) ? std::log(sums[s]) + best[s] : -std::numeric_limits<double>::infinity();
        top = std::max(top, o[s]);
    }
    for (unsigned int s = 0; s < nd; ++s)
        o[s] = std::isfinite(top) ? o[s] - top : 0.0;
}

namespace {

// Translates a vertex index into a position in the incident list; if several neighbours share the
// index, the first wins. The fallback 0 looks the same as a real match at 0, and it is a valid
// position only when v has an edge, which the callers check beforehand.
unsigned int position_of_index(const VGraphVertex& v, unsigned int target_index)
{
    for (unsigned int k = 0; k < v.edges.size(); ++k) {
        const VGraphEdge* e = v.edges[k];
        const VGraphVertex* n = e->vertex1 == &v ? e->vertex2 : e->vertex1;
        if (n->index == target_index)
            return k;
    }
    return 0;
}

// The pointers refer to the caller's elements and hold while that vector is neither resized nor
// destroyed.
std::vector<const VArray*> pointers_to(const std::vector<VArray>& incoming)
{
    std::vector<const VArray*> out;
    out.reserve(incoming.size());
    for (const VArray& m : incoming)
        out.push_back(&m);
    return out;
}

}  // namespace

VArray VFactorGraphVertex::compute_outgoing_message_sum_product(const std::vector<VArray>& incoming,
                                                                unsigned int target_index) const
{
    if (edges.empty())
        return VArray();
    return message_to_position(pointers_to(incoming), position_of_index(*this, target_index), false);
}

VArray VFactorGraphVertex::compute_outgoing_message_max_product(const std::vector<VArray>& incoming,
                                                                unsigned int target_index) const
{
    if (edges.empty())
        return VArray();
    return message_to_position(pointers_to(incoming), position_of_index(*this, target_index), true);
}

void VFactorGraphVertex::send_back(bool max_product)
{
    const unsigned int k = static_cast<unsigned int>(edges.size());
    std::vector<const VArray*> incoming(k, nullptr);
    // These pointers stay good through the loop below, which writes the opposite direction of each
    // edge and so leaves the incoming messages alone. Empty ones are skipped later by
    // message_into.
    for (unsigned int i = 0; i < k; ++i)
        incoming[i] = &message_in(i);
    for (unsigned int d = 0; d < k; ++d) {
        const VFactorGraphEdge* e = factor_edge(d);
        const VArray& out = e->vertex1 == this ? e->message_to_vertex2 : e->message_to_vertex1;
        // Emptiness decides here, not the sent flags, so a message left from an earlier run is
        // kept.
        if (!out.inq_is_empty())
            continue;
        store_message_out(d, message_to_position(incoming, d, max_product));
    }
}

void VFactorGraphVertex::compute_outgoing_messages_sum_product_back()
{
    send_back(false);
}

void VFactorGraphVertex::compute_outgoing_messages_max_product_back()
{
    send_back(true);
}

// Computes straight into the edge's own array. That is sound because message_into ignores position
// d and the array written is the outgoing one, which is not among the inputs. The scratch vector
// is refilled on each call and passed in so that its storage can be reused.
void VFactorGraphVertex::send_to_position(unsigned int d, bool max_product, std::vector<const VArray*>* scratch)
{
    const unsigned int k = static_cast<unsigned int>(edges.size());
    scratch->assign(k, nullptr);
    for (unsigned int i = 0; i < k; ++i) {
        const VFactorGraphEdge* e = factor_edge(i);
        // Arrival is judged by the flag: an array that holds values but is not marked sent counts
        // as missing, so leftovers of an earlier run do not leak in.
        const bool arrived = e->vertex1 == this ? e->sent_to_vertex1 : e->sent_to_vertex2;
        (*scratch)[i] = arrived ? &message_in(i) : nullptr;
    }
    VFactorGraphEdge* e = factor_edge(d);
    if (e->vertex1 == this) {
        message_into(*scratch, d, max_product, &e->message_to_vertex2);
        e->sent_to_vertex2 = true;
    } else {
        message_into(*scratch, d, max_product, &e->message_to_vertex1);
        e->sent_to_vertex1 = true;
    }
}

void VFactorGraphVertex::send_unsent(bool max_product, std::vector<const VArray*>* scratch)
{
    const unsigned int k = static_cast<unsigned int>(edges.size());
    for (unsigned int d = 0; d < k; ++d) {
        const VFactorGraphEdge* e = factor_edge(d);
        // Sending changes outgoing messages and their flags, not incoming ones, so the order of d
        // does not affect the results.
        if (!(e->vertex1 == this ? e->sent_to_vertex2 : e->sent_to_vertex1))
            send_to_position(d, max_product, scratch);
    }
}

unsigned int VFactorGraphVertex::arg_max_of_incoming() const
{
    // Up to 64 states are summed on the stack without a heap allocation. The buffer starts
    // uninitialised; the first usable message is copied in, and the return on !any comes before
    // any read.
    double small[64];
    std::vector<double> large;
    double* sum = small;
    if (no_states > 64) {
        large.resize(no_states);
        sum = large.data();
    }
    bool any = false;
    for (unsigned int k = 0; k < edges.size(); ++k) {
        const VArray& m = message_in(k);
        if (m.inq_is_empty() || m.inq_no_elements() != no_states)
            continue;
        const double* p = m.inq_data_ptr();
        if (!any)
            std::copy(p, p + no_states, sum);
        else
            for (unsigned int s = 0; s < no_states; ++s)
                sum[s] += p[s];
        any = true;
    }
    if (!any)
        return 0;
    unsigned int best = 0;
    // The strict comparison keeps the lowest state on ties: sums 2, 5, 5 give state 1. The sums
    // need no normalising, since a constant shift leaves the order unchanged.
    for (unsigned int s = 1; s < no_states; ++s)
        if (sum[s] > sum[best])
            best = s;
    return best;
}

// Looks at the messages leaving this vertex, so it lists the neighbours that have nothing from
// here, even if others have sent to them.
std::vector<VFactorGraphVertex*> VFactorGraphVertex::inq_neighbours_with_no_incoming_messages() const
{
    std::vector<VFactorGraphVertex*> out;
    for (unsigned int k = 0; k < edges.size(); ++k) {
        const VFactorGraphEdge* e = factor_edge(k);
        const bool first = e->vertex1 == this;
        const VArray& sent = first ? e->message_to_vertex2 : e->message_to_vertex1;
        if (sent.inq_is_empty())
            out.push_back(static_cast<VFactorGraphVertex*>(first ? e->vertex2 : e->vertex1));
    }
    return out;
}

bool VFactorGraphVertex::sum_incoming(VArray* sum) const
{
    bool any = false;
    for (unsigned int k = 0; k < edges.size(); ++k) {
        const VArray& m = message_in(k);
        if (m.inq_is_empty() || m.inq_no_elements() != no_states)
            continue;
        // The first usable message is copied whole and later ones are added to it. Without one,
        // *sum is left untouched and the result is false.
        if (!any) {
            *sum = m;
            any = true;
        } else {
            double* s = sum->inq_data_ptr();
            const double* p = m.inq_data_ptr();
            for (unsigned int i = 0; i < no_states; ++i)
                s[i] += p[i];
        }
    }
    // A one-neighbour function sends its table in its original shape, possibly a row, so the sum
    // is turned into a column for the column-wise normalisation in inq_marginal.
    if (any)
        sum->reshape(no_states, 1, 1, 1, 1);
    return any;
}

VArray VFactorGraphVertex::inq_marginal() const
{
    if (!variable_flag) {
        VWarn("VFactorGraphVertex::inq_marginal -- this is not a variable node\n ");
        return VArray();
    }
    VArray sum;
    if (!sum_incoming(&sum)) {
        VWarn("VFactorGraphVertex::inq_marginal -- this variable has no incoming messages\n");
        return VArray();
    }
    const double top = sum.inq_max_val();
    // With a maximum of minus infinity there is nothing to normalise by; with 4 states each then
    // gets 0.25.
    if (!std::isfinite(top)) {
        // No state has any support: every state alike.
        VArray uniform(no_states, 1);
        for (unsigned int s = 0; s < no_states; ++s)
            uniform.inq_data_ptr()[s] = 1.0 / no_states;
        return uniform;
    }
    return sum.inq_exp_sum_norm_col();
}

// Gives the same kind of answer as arg_max_of_incoming, but builds the sum in a VArray and warns
// when there is nothing to decide on. A result of 0 may therefore be a real state or a failure.
unsigned int VFactorGraphVertex::inq_map_state() const
{
    if (!variable_flag) {
        VWarn("VFactorGraphVertex::inq_map_state -- this is not a variable node\n ");
        return 0;
    }
    VArray sum;
    if (!sum_incoming(&sum)) {
        VWarn("VFactorGraphVertex::inq_map_state -- this variable has no incoming messages\n");
        return 0;
    }
    return sum.inq_arg_max_index();
}

}  // namespace HLXVisionLib
