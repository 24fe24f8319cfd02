// VInferChain: exact inference on a chain of N variables with S states, in
// which variable v is joined only to variable v + 1. infer_map finds the
// least-cost labelling by min-sum dynamic programming; infer_marginals gives
// every variable's log posterior marginals by forward-backward recursions.
// The probability of a labelling is proportional to
// exp(-(unary costs + pairwise costs)).
//
// The log marginals of the table layouts, where the window is narrow
// (2w + 1 <= S / 2 + 1), exponentiate each transition cost of the window
// once per table and call (per-transition tables step by step, so no copy of
// the whole table is made) and each step's values once per block of eight
// states, shifted by the block window's largest value, and take one
// logarithm per state and step; a state whose shifted sum still falls below
// 1e-290 is summed term by term, so nothing is lost to underflow.
// infer_marginal_probabilities and infer_marginal_moments run the scaled
// forward-backward recursion in linear space instead (the costs
// exponentiated once, all of them in one vectorised pass of OpenCV's exp,
// each column shifted by its least cost, each step scaled to sum 1 where
// the next one reads it, subnormal values flushed to 0 while it runs):
// states that underflow there count as 0, which changes no probability by
// more than 1e-17 of its column, and the vectorised exponential is within
// 1e-12 relative of the exact one. Wide windows, costs with NaN or without
// a finite least cost in a column or in a table's window, a step whose
// total falls below 1e-290, and a derived class's pairwise rule take the
// term-by-term log-domain recursions.

// Pairwise costs live in one of two layouts: one S x S matrix shared by all
// transitions (entry s1 + S * s2 for state s1 at the earlier and s2 at the
// later variable), or one matrix per transition (entry s1 + S * (s2 + S * v)
// for the transition from v to v + 1). Each setter switches to the layout it
// writes. Both recursions combine states k and s of neighbours only where
// |k - s| <= max_state_change (S by default, which cuts nothing off; a
// negative value acts as 0); infer_map always keeps state 0 as a candidate.
// Ties go to the lowest state.
//
// Arrays exchanged with callers: unary costs S x N (row s, column v);
// difference profiles with a row per transition and W columns, column
// h + d holding the cost of the change d = s2 - s1 for |d| <= h =
// floor((W - 1) / 2); labels 1 x N; marginals S x N natural-log
// probabilities.
#pragma once

#include "HLXVisionLib/Models/VInferBase.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VArrayInt;

class VInferChain : public VInferBase
{
public:
    // initialise(N, S), no pairwise table, shared layout, window S.
    VInferChain(const unsigned int& no_variables, const unsigned int& no_states);
    // N = columns, S = rows of the unary array, whose costs are taken.
    explicit VInferChain(const VArray& unary);
    // N, S, window, layout and pairwise table are copied; unary costs and
    // labels are not: the copy's tables are zero until its user sets them.
    VInferChain(const VInferChain& other);
    VInferChain& operator=(const VInferChain& other);
    ~VInferChain() override;

    // Every element (row s, column v) through set_unary_cost, so elements
    // beyond N or S are refused one by one.
    void set_unary_costs(const VArray& unary);
    // The unary table itself, for callers that form the costs in place:
    // N * S values, entry v * S + s; null when the chain has none.
    double* inq_unary_table() { return unary_costs.empty() ? nullptr : unary_costs.data(); }
    // Per-transition costs from a difference profile; pairs farther apart
    // than the profile reaches cost default_cost. Transitions beyond the
    // profile's rows warn and take default_cost throughout.
    void set_pairwise_costs(const VArray& profile, double default_cost);
    // Shared costs by |s1 - s2|: c0 for 0, c1 for 1, c2 for 2, c3 for 3 or
    // more.
    void set_pairwise_costs(const double& c0, const double& c1, const double& c2, const double& c3);
    // As above with c3 for exactly 3 and c4 for 4 or more.
    void set_pairwise_costs(const double& c0, const double& c1, const double& c2, const double& c3,
                            const double& c4);
    // One entry of the shared matrix (new tables start at zero).
    void set_pairwise_cost(unsigned int s1, unsigned int s2, double cost);
    // One entry of the per-transition table; j must be i + 1.
    virtual void set_pairwise_cost(unsigned int i, unsigned int j, unsigned int s1, unsigned int s2, double cost);
    using VInferBase::set_pairwise_cost;
    // Not range-checked; j is not used.
    virtual double inq_pairwise(unsigned int i, unsigned int j, unsigned int s1, unsigned int s2) const;

    // Without a unary or pairwise table it warns and gives null.
    unsigned int* infer_map() override;
    // The labels as 1 x N; empty when infer_map gives none.
    VArrayInt get_map();
    // S x N log marginals, each column's exponentials summing to 1; empty,
    // with infer_map's warning, when a table is missing.
    VArray infer_marginals();
    // The same marginals as probabilities, each column summing to 1.
    VArray infer_marginal_probabilities();
    // The same into out, whose storage is kept when it already holds S x N
    // values; false, out left as it was, when a table is missing.
    bool infer_marginal_probabilities(VArray* out);
    // The mean state and the variance about it of every variable's
    // marginal (N values each; NaN for a variable without a possible
    // state), from the same
    // recursions; false, with infer_map's warning, when a table is missing.
    bool infer_marginal_moments(std::vector<double>* means, std::vector<double>* variances);

    // log sum exp(values[i]) as m + log sum exp(values[i] - m), m the
    // largest value and at least -1e100; minus infinity for count <= 0.
    static double exp_sum_log_fast(double* values, int count);

    // A chain from the unary array with the shared four-value costs (three
    // values: c3 = c2) or profile costs, full window; the labels as 1 x N.
    static VArrayInt infer_map(const VArray& unary, double c0, double c1, double c2, double c3);
    static VArrayInt infer_map(const VArray& unary, double c0, double c1, double c2);
    static VArrayInt infer_map(const VArray& unary, const VArray& profile, const double& default_cost);

    // Frees the pairwise table only; the layout flag stays.
    void clear();

    bool inq_per_edge_pairwise() const { return per_edge_pairwise_flag != 0; }
    bool inq_has_pairwise_table() const { return has_pairwise_table; }

    // The window half-width; assigned directly by users.
    int max_state_change = 0;

protected:
    std::vector<double> pairwise_costs;
    int per_edge_pairwise_flag = 0;

private:
    // Allocates a zero table of the layout when the layout changes or no
    // table exists yet.
    void prepare_table(int per_edge);
    bool tables_ready(const char* warning) const;
    // The pairwise cost through the virtual query, or straight from the
    // table when the dynamic type cannot have overridden it.
    template <bool direct>
    unsigned int* run_map();
    // The first variable's log forward values and the last one's log
    // backward values (a uniform start), every other entry 0.
    void start_log_recursions(std::vector<double>* alpha, std::vector<double>* beta) const;
    template <bool direct>
    void run_marginals(std::vector<double>* alpha, std::vector<double>* beta) const;
    // The window half-width the recursions use (0 .. S - 1).
    long long band_half_width() const;
    // Whether the window is narrow enough for the exponentiated window
    // tables (2w + 1 <= S / 2 + 1, so that one takes no more room than a
    // cost table) and the chain has a transition.
    bool band_usable() const;
    // The exponentiated window of one table: begin_band clears it, and
    // prepare_band(t) writes exp(least cost - cost) of every transition of
    // table t inside the window (entry (to - from + w, w + to) of 2w + 1
    // rows of S + 2w) and keeps the least cost; false when the window holds
    // NaN or has no finite least cost.
    void begin_band();
    bool prepare_band(unsigned int t);
    // The scaled linear recursion, each variable's marginal handed to
    // take(v, alpha, beta) in order (S values each: the marginal is their
    // product normalised), which gives false when the product's total is
    // too small to scale by; false, part of them handed over, when the chain
    // needs the log domain.
    template <class Take>
    bool run_scaled_marginals(Take take);
    // The log-domain recursions over the table layouts with one exponential
    // and one logarithm per state and step: the previous step's values are
    // shifted by their largest, weighted with the window's exponentials and
    // summed; a state whose sum falls below 1e-290 is summed term by term.
    // False when the band cannot be prepared.
    bool run_banded_log_marginals(std::vector<double>* alpha, std::vector<double>* beta);
    // The log-domain recursions and the column normalisation into the S x N
    // array r.
    void log_domain_marginals(double* r);

    // Working storage of the recursions, kept between calls.
    std::vector<double> phi_scratch;
    std::vector<double> band_scratch;
    double band_low = 0.0;
    std::vector<double> alpha_scratch;
    std::vector<double> beta_scratch;
    std::vector<double> after_scratch;
    std::vector<double> column_scratch;
    std::vector<double> log_scratch;
    std::vector<double> state_scratch;

    bool has_pairwise_table = false;
};

}  // namespace HLXVisionLib
