// VFactorGraphVertex: a vertex of a factor graph, either a variable with a
// number of states or a function (factor) with a table of log potentials
// over its neighbours. The table's dimensions in matrix order (rows,
// columns, layers, the fourth and fifth dimension) belong to the
// neighbours in the order their edges were attached. A variable of one
// state is treated as observed: it passes messages but reports no result.
//
// Message rules (log domain; m_i is the message from neighbour i):
//   variable -> d: zeros + sum of m_i over i != d (not normalised)
//   function of one neighbour: its table
//   function, sum-product: log sum over the other subscripts of
//     table + sum m_i, shifted so that its largest entry is 0
//   function, max-product: max over the other subscripts (not normalised)
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"

#include <vector>

namespace HLXVisionLib {

class VFactorGraphEdge;

class VFactorGraphVertex : public VGraphVertex
{
public:
    // A function without a table.
    VFactorGraphVertex();
    // A variable with n states.
    explicit VFactorGraphVertex(unsigned int no_states);
    // A function with the table.
    explicit VFactorGraphVertex(const VArray& table);
    ~VFactorGraphVertex() override;

    std::vector<VFactorGraphVertex*> inq_neighbours() const;
    // One entry per neighbour in incident-edge order: the message from that
    // neighbour to this vertex, empty while the neighbour is unvisited or
    // has sent nothing.
    std::vector<VArray> inq_incoming_messages() const;
    // The first incident edge whose far end is n; null when none.
    VFactorGraphEdge* inq_edge_to_neighbour(const VGraphVertex* n) const;
    // Copies; empty when there is no edge or no message yet.
    VArray inq_message_out_to(const VGraphVertex* n) const;
    VArray inq_message_in_from(const VGraphVertex* n) const;
    // False, with a warning, when n is not joined to this vertex.
    bool set_message_out_to(const VGraphVertex* n, const VArray& message);

    // The message to the neighbour whose vertex index is target_index (the
    // first neighbour when none has it), from one incoming message per
    // neighbour. A vertex without neighbours gives an empty array.
    VArray compute_outgoing_message_sum_product(const std::vector<VArray>& incoming,
                                                unsigned int target_index) const;
    VArray compute_outgoing_message_max_product(const std::vector<VArray>& incoming,
                                                unsigned int target_index) const;
    // Sends to every neighbour that has no message from this vertex yet,
    // from the messages of all its other neighbours.
    void compute_outgoing_messages_sum_product_back();
    void compute_outgoing_messages_max_product_back();
    std::vector<VFactorGraphVertex*> inq_neighbours_with_no_incoming_messages() const;

    // The normalised product of the incoming messages as a column of
    // probabilities. Warns and gives an empty array for a function or for a
    // variable without incoming messages.
    VArray inq_marginal() const;
    // The largest entry of the summed incoming messages, the lowest state on
    // ties. Warns and gives 0 for a function or a variable without incoming
    // messages.
    unsigned int inq_map_state() const;

    // The edge at position k of the incident list as a factor-graph edge.
    VFactorGraphEdge* factor_edge(unsigned int k) const;
    // The message arriving over (leaving by) the incident edge at position k;
    // may be empty.
    const VArray& message_in(unsigned int k) const;
    void store_message_out(unsigned int k, const VArray& message);
    void store_message_out(unsigned int k, VArray&& message);
    // The message to the neighbour at position d from messages given by
    // pointer, one per incident edge (null or empty entries are skipped).
    VArray message_to_position(const std::vector<const VArray*>& incoming, unsigned int d, bool max_product) const;
    // The same into *out, whose storage is reused when its size fits.
    void message_into(const std::vector<const VArray*>& incoming, unsigned int d, bool max_product, VArray* out) const;
    // The tree schedule's steps: the message to position d computed onto
    // its edge and marked sent; every message not yet marked sent.
    void send_to_position(unsigned int d, bool max_product, std::vector<const VArray*>* scratch);
    void send_unsent(bool max_product, std::vector<const VArray*>* scratch);
    // The lowest state of the largest summed incoming message (0 without
    // messages), without a warning.
    unsigned int arg_max_of_incoming() const;

    VArray factor_table;
    bool variable_flag = false;
    unsigned int no_states = 0;

private:
    // message_to_position for a function of two neighbours.
    void pairwise_into(const std::vector<const VArray*>& incoming, unsigned int d, bool max_product, VArray* out) const;
    // The summed incoming messages; false when there are none.
    bool sum_incoming(VArray* sum) const;
    void send_back(bool max_product);
};

}  // namespace HLXVisionLib
