#include "HLXVisionLib/Models/VInferChain.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <typeinfo>

namespace HLXVisionLib {

namespace {

// Largest pairwise table an engine allocates (elements).
constexpr uint64_t s_max_pairwise_elements = uint64_t(1) << 28;

// The most values one call of OpenCV's exp is given.
constexpr size_t k_exp_piece = size_t(1) << 20;

const char* const s_map_warning = "VInferChain::infer_map - unary and pairwise costs are not set up correctly";

// log sum exp over n values, shifted by their maximum (at least -1e100).
inline double lse(const double* x, size_t n)
{
    double m = -1e100;
    for (size_t i = 0; i < n; ++i)
        if (x[i] > m)
            m = x[i];
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += std::exp(x[i] - m);
    return m + std::log(sum);
}

// The window's potentials of one table are 2w + 1 rows of S + 2w entries:
// row j holds the transitions whose earlier state is j - w away from the
// later one, at w + the later state; entries with either state outside the
// chain are 0. The values x are given padded the same way (x[w + k] for
// state k, w zeros either side).
//
// With into, out[s] = sum over the window of potential(k -> s) x[k] (into
// state s); else out[s] = sum of potential(s -> k) x[k] (out of state s).
// For row j the values start at offset j (into; the row at w) or 2w - j
// (out of; the row there too), and each state's terms are added in the
// order of j, whatever the form.
template <bool into, int W>
inline void band_sums_fixed(const double* __restrict x, const double* __restrict band, unsigned int S,
                            unsigned int s0, unsigned int s1, double* __restrict out)
{
    const size_t P = static_cast<size_t>(S) + 2 * W;
    for (unsigned int s = s0; s < s1; ++s) {
        double sum = 0.0;
        for (int j = 0; j <= 2 * W; ++j) {
            const size_t offset = into ? static_cast<size_t>(j) : static_cast<size_t>(2 * W - j);
            sum += band[j * P + (into ? W : offset) + s] * x[offset + s];
        }
        out[s] = sum;
    }
}

// The sums for the states s0 .. s1 - 1.
template <bool into>
inline void band_sums(const double* x, const double* band, long long w, unsigned int S, unsigned int s0,
                      unsigned int s1, double* out)
{
    switch (w) {
    case 1:
        return band_sums_fixed<into, 1>(x, band, S, s0, s1, out);
    case 2:
        return band_sums_fixed<into, 2>(x, band, S, s0, s1, out);
    case 3:
        return band_sums_fixed<into, 3>(x, band, S, s0, s1, out);
    default:
        break;
    }
    const size_t P = static_cast<size_t>(S) + 2 * static_cast<size_t>(w);
    std::fill(out + s0, out + s1, 0.0);
    for (long long j = 0; j <= 2 * w; ++j) {
        const size_t offset = static_cast<size_t>(into ? j : 2 * w - j);
        const double* row = band + static_cast<size_t>(j) * P + (into ? static_cast<size_t>(w) : offset);
        const double* values = x + offset;
        for (unsigned int s = s0; s < s1; ++s)
            out[s] += row[s] * values[s];
    }
}

// term(0) + ... + term(n - 1) in eight interleaved partial sums, combined
// in a fixed order: additions that the processor can overlap, where one
// running sum would wait on each addition in turn. term may write as it
// goes; it is called once per index, in order.
template <class Term>
inline double lane_sum(unsigned int n, Term term)
{
    double lane[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    unsigned int i = 0;
    for (; i + 8 <= n; i += 8)
        for (unsigned int j = 0; j < 8; ++j)
            lane[j] += term(i + j);
    for (unsigned int j = 0; i < n; ++i, ++j)
        lane[j] += term(i);
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

// The least of x[0 .. n - 1] (n > 0), in interleaved lanes as above, and
// whether any is NaN.
inline double lane_min(const double* x, unsigned int n, bool* nan)
{
    double lane[8];
    bool any = false;
    for (unsigned int j = 0; j < 8; ++j)
        lane[j] = std::numeric_limits<double>::infinity();
    unsigned int i = 0;
    for (; i + 8 <= n; i += 8)
        for (unsigned int j = 0; j < 8; ++j) {
            any |= std::isnan(x[i + j]);
            lane[j] = std::min(lane[j], x[i + j]);
        }
    for (unsigned int j = 0; i < n; ++i, ++j) {
        any |= std::isnan(x[i]);
        lane[j] = std::min(lane[j], x[i]);
    }
    *nan = any;
    double low = lane[0];
    for (unsigned int j = 1; j < 8; ++j)
        low = std::min(low, lane[j]);
    return low;
}

// Whether a step's or a marginal's total can be scaled by: one below this
// would let the states that underflowed (below 1e-308 each) matter, and
// the whole chain is then run in the log domain. Above it, what underflow
// drops is below 1e-17 of the step.
inline bool usable_total(double total)
{
    return total >= 1e-290 && std::isfinite(total);
}

// Of weights a[s] b[s] over the states x[s]: their total z, their mean and
// the spread about it, in one pass of interleaved sums about the shift c
// (the closer c lies to the mean, the less the spread loses to rounding).
inline void weighted_moments(const double* a, const double* b, const double* x, unsigned int S, double c, double* z,
                             double* mean, double* spread)
{
    double t0[4] = {0.0, 0.0, 0.0, 0.0}, t1[4] = {0.0, 0.0, 0.0, 0.0}, t2[4] = {0.0, 0.0, 0.0, 0.0};
    unsigned int s = 0;
    for (; s + 4 <= S; s += 4)
        for (unsigned int j = 0; j < 4; ++j) {
            const double w = a[s + j] * b[s + j];
            const double d = x[s + j] - c;
            t0[j] += w;
            t1[j] += w * d;
            t2[j] += w * d * d;
        }
    for (unsigned int j = 0; s < S; ++s, ++j) {
        const double w = a[s] * b[s];
        const double d = x[s] - c;
        t0[j] += w;
        t1[j] += w * d;
        t2[j] += w * d * d;
    }
    const double total = (t0[0] + t0[1]) + (t0[2] + t0[3]);
    const double first = ((t1[0] + t1[1]) + (t1[2] + t1[3])) / total;
    const double second = ((t2[0] + t2[1]) + (t2[2] + t2[3])) / total;
    *z = total;
    *mean = c + first;
    *spread = std::max(second - first * first, 0.0);
}

// Subnormal results and operands as 0 on this thread while it lives; the
// previous floating-point mode is restored afterwards.
class FlushSubnormals
{
public:
#if defined(__SSE2__)
    FlushSubnormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | k_flush_bits); }
    ~FlushSubnormals() { _mm_setcsr(saved); }

private:
    // Flush to zero (bit 15) and denormals are zero (bit 6).
    static constexpr unsigned int k_flush_bits = 0x8040u;
    unsigned int saved;
#endif
};

// States per block of the log-domain step: each block's window is shifted
// by its own largest value.
constexpr unsigned int k_log_block = 8;

// One log-domain step over the window: out[s] = log sum of exp(values[k] -
// cost(k -> s)) (into) or exp(values[k] - cost(s -> k)) (out of), with
// table the step's S x S costs and band its exponentiated window shifted by
// shift. Each block of states takes one exponential per value of its window
// (shifted into the padded buffer) and one logarithm per state; a state
// whose shifted sum falls below 1e-290 has lost precision in its terms and
// is summed term by term. terms holds 2w + 1 values.
template <bool into>
void log_window_step(const double* values, const double* band, const double* table, double shift, long long w,
                     unsigned int S, double* shifted, double* sums, double* terms, double* out)
{
    const double smallest = 1e-290;
    for (unsigned int b0 = 0; b0 < S; b0 += k_log_block) {
        const unsigned int b1 = std::min(b0 + k_log_block, S);
        const long long lo = std::max<long long>(static_cast<long long>(b0) - w, 0);
        const long long hi = std::min<long long>(static_cast<long long>(b1) - 1 + w, static_cast<long long>(S) - 1);
        double top = -1e100;
        for (long long k = lo; k <= hi; ++k)
            top = std::max(top, values[k]);
        for (long long k = lo; k <= hi; ++k)
            shifted[w + k] = std::exp(values[k] - top);
        band_sums<into>(shifted, band, w, S, b0, b1, sums);
        const double offset = top - shift;
        for (unsigned int s = b0; s < b1; ++s) {
            if (sums[s] >= smallest) {
                out[s] = offset + std::log(sums[s]);
                continue;
            }
            const long long first = std::max<long long>(static_cast<long long>(s) - w, 0);
            const long long last = std::min<long long>(static_cast<long long>(s) + w, static_cast<long long>(S) - 1);
            size_t n = 0;
            for (long long k = first; k <= last; ++k)
                terms[n++] = values[k] - (into ? table[k + static_cast<size_t>(S) * s]
                                               : table[s + static_cast<size_t>(S) * static_cast<size_t>(k)]);
            out[s] = lse(terms, n);
        }
    }
}

}  // namespace

VInferChain::VInferChain(const unsigned int& n, const unsigned int& s)
{
    initialise(n, s);
    max_state_change = static_cast<int>(std::min<unsigned int>(no_states, std::numeric_limits<int>::max()));
}

VInferChain::VInferChain(const VArray& unary)
{
    initialise(unary.inq_no_cols(), unary.inq_no_rows());
    max_state_change = static_cast<int>(std::min<unsigned int>(no_states, std::numeric_limits<int>::max()));
    set_unary_costs(unary);
}

VInferChain::VInferChain(const VInferChain& other)
    : VInferBase(other),
      max_state_change(other.max_state_change),
      pairwise_costs(other.pairwise_costs),
      per_edge_pairwise_flag(other.per_edge_pairwise_flag),
      has_pairwise_table(other.has_pairwise_table)
{
}

VInferChain& VInferChain::operator=(const VInferChain& other)
{
    if (this == &other)
        return *this;
    take_sizes(other);
    max_state_change = other.max_state_change;
    pairwise_costs = other.pairwise_costs;
    per_edge_pairwise_flag = other.per_edge_pairwise_flag;
    has_pairwise_table = other.has_pairwise_table;
    return *this;
}

VInferChain::~VInferChain()
{
    clear();
}

void VInferChain::clear()
{
    pairwise_costs.clear();
    pairwise_costs.shrink_to_fit();
    has_pairwise_table = false;
}

void VInferChain::set_unary_costs(const VArray& unary)
{
    const unsigned int rows = unary.inq_no_rows();
    const unsigned int cols = unary.inq_no_cols();
    const double* p = unary.inq_data_ptr();
    if (rows == no_states && cols == no_variables &&
        unary_costs.size() == static_cast<size_t>(no_states) * no_variables) {
        // The whole table at once: nothing can be out of range.
        for (unsigned int s = 0; s < rows; ++s)
            for (unsigned int v = 0; v < cols; ++v)
                unary_costs[static_cast<size_t>(v) * no_states + s] = p[static_cast<size_t>(s) * cols + v];
        return;
    }
    for (unsigned int s = 0; s < rows; ++s)
        for (unsigned int v = 0; v < cols; ++v)
            set_unary_cost(v, s, p[static_cast<size_t>(s) * cols + v]);
}

void VInferChain::prepare_table(int per_edge)
{
    if (has_pairwise_table && per_edge_pairwise_flag == per_edge)
        return;
    clear();
    per_edge_pairwise_flag = per_edge;
    const uint64_t square = uint64_t(no_states) * no_states;
    const uint64_t elements = per_edge ? square * (no_variables > 0 ? no_variables - 1 : 0) : square;
    if (elements > s_max_pairwise_elements) {
        VWarn("VInferChain::set_pairwise_cost -- the pairwise table would be too large\n");
        return;
    }
    pairwise_costs.assign(static_cast<size_t>(elements), 0.0);
    has_pairwise_table = true;
}

void VInferChain::set_pairwise_costs(const VArray& profile, double default_cost)
{
    clear();
    prepare_table(1);
    if (!has_pairwise_table)
        return;
    const unsigned int S = no_states;
    const unsigned int transitions = no_variables > 0 ? no_variables - 1 : 0;
    const unsigned int W = profile.inq_no_cols();
    const long long h = W >= 1 ? (static_cast<long long>(W) - 1) / 2 : -1;
    const unsigned int rows = profile.inq_no_rows();
    if (rows < transitions)
        VWarn("VInferChain::set_pairwise_costs -- the profile has fewer rows than the chain has transitions\n");
    const double* p = profile.inq_data_ptr();
    for (unsigned int v = 0; v < transitions; ++v) {
        double* table = pairwise_costs.data() + static_cast<size_t>(S) * S * v;
        for (unsigned int s2 = 0; s2 < S; ++s2)
            for (unsigned int s1 = 0; s1 < S; ++s1) {
                const long long lo = std::max<long long>(static_cast<long long>(s2) - h, 0);
                const long long hi = std::min<long long>(static_cast<long long>(s2) + h, S - 1);
                const bool near = s1 >= lo && s1 <= hi;
                table[s1 + static_cast<size_t>(S) * s2] =
                    near && v < rows ? p[static_cast<size_t>(v) * W + static_cast<size_t>(h + s2 - s1)] : default_cost;
            }
    }
}

void VInferChain::set_pairwise_costs(const double& c0, const double& c1, const double& c2, const double& c3)
{
    set_pairwise_costs(c0, c1, c2, c3, c3);
}

void VInferChain::set_pairwise_costs(const double& c0, const double& c1, const double& c2, const double& c3,
                                     const double& c4)
{
    prepare_table(0);
    if (!has_pairwise_table)
        return;
    const unsigned int S = no_states;
    for (unsigned int s2 = 0; s2 < S; ++s2)
        for (unsigned int s1 = 0; s1 < S; ++s1) {
            const unsigned int d = s1 > s2 ? s1 - s2 : s2 - s1;
            const double c = d == 0 ? c0 : d == 1 ? c1 : d == 2 ? c2 : d == 3 ? c3 : c4;
            pairwise_costs[s1 + static_cast<size_t>(S) * s2] = c;
        }
}

void VInferChain::set_pairwise_cost(unsigned int s1, unsigned int s2, double cost)
{
    if (s1 >= no_states || s2 >= no_states) {
        VWarn("VInferChain::set_pairwise_cost -- the state is out of range.  Ensure that base class has been "
              "initialized");
        return;
    }
    prepare_table(0);
    if (has_pairwise_table)
        pairwise_costs[s1 + static_cast<size_t>(no_states) * s2] = cost;
}

void VInferChain::set_pairwise_cost(unsigned int i, unsigned int j, unsigned int s1, unsigned int s2, double cost)
{
    if (i >= no_variables || j >= no_variables) {
        VWarn("VInferChain::set_pairwise_cost -- the variable is out of range.  Ensure that base class has been "
              "initialized");
        return;
    }
    if (s1 >= no_states || s2 >= no_states) {
        VWarn("VInferChain::set_pairwise_cost -- the state is out of range.  Ensure that base class has been "
              "initialized");
        return;
    }
    if (j != i + 1) {
        VWarn("VInferChain::set_pairwise_cost - variable 2 must be adjacent and after variable 1");
        return;
    }
    prepare_table(1);
    if (has_pairwise_table)
        pairwise_costs[s1 + static_cast<size_t>(no_states) * (s2 + static_cast<size_t>(no_states) * i)] = cost;
}

double VInferChain::inq_pairwise(unsigned int i, unsigned int, unsigned int s1, unsigned int s2) const
{
    const size_t S = no_states;
    if (per_edge_pairwise_flag)
        return pairwise_costs[s1 + S * (s2 + S * i)];
    return pairwise_costs[s1 + S * s2];
}

bool VInferChain::tables_ready(const char* warning) const
{
    const uint64_t square = uint64_t(no_states) * no_states;
    const uint64_t expected = per_edge_pairwise_flag ? square * (no_variables > 0 ? no_variables - 1 : 0) : square;
    const bool ready = no_variables > 0 && no_states > 0 && inq_has_unary_table() &&
                       unary_costs.size() == uint64_t(no_variables) * no_states && has_pairwise_table &&
                       pairwise_costs.size() == expected;
    if (!ready)
        VWarn(warning);
    return ready;
}

template <bool direct>
unsigned int* VInferChain::run_map()
{
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    const long long w = std::max(0, max_state_change);
    std::vector<unsigned int> back(static_cast<size_t>(N - 1) * S);
    std::vector<double> previous(unary_costs.begin(), unary_costs.begin() + S);
    std::vector<double> current(S);
    for (unsigned int v = 1; v < N; ++v) {
        const double* table =
            direct ? pairwise_costs.data() + (per_edge_pairwise_flag ? static_cast<size_t>(S) * S * (v - 1) : 0)
                   : nullptr;
        const double* unary = unary_costs.data() + static_cast<size_t>(v) * S;
        unsigned int* pointers = back.data() + static_cast<size_t>(v - 1) * S;
        for (unsigned int s = 0; s < S; ++s) {
            const double* column = direct ? table + static_cast<size_t>(S) * s : nullptr;
            double best = (direct ? column[0] : inq_pairwise(v - 1, v, 0, s)) + previous[0];
            unsigned int arg = 0;
            const long long first = std::max<long long>(s - w, 1);
            const long long last = std::min<long long>(s + w + 1, S) - 1;
            for (long long k = first; k <= last; ++k) {
                const double c = (direct ? column[k] : inq_pairwise(v - 1, v, static_cast<unsigned int>(k), s)) +
                                 previous[static_cast<size_t>(k)];
                if (c < best) {
                    best = c;
                    arg = static_cast<unsigned int>(k);
                }
            }
            current[s] = unary[s] + best;
            pointers[s] = arg;
        }
        previous.swap(current);
    }
    unsigned int label = 0;
    for (unsigned int s = 1; s < S; ++s)
        if (previous[s] < previous[label])
            label = s;
    map_states[N - 1] = label;
    for (unsigned int v = N - 1; v-- > 0;)
        map_states[v] = back[static_cast<size_t>(v) * S + map_states[v + 1]];
    return map_states.data();
}

unsigned int* VInferChain::infer_map()
{
    if (!tables_ready(s_map_warning))
        return nullptr;
    if (typeid(*this) == typeid(VInferChain))
        return run_map<true>();
    return run_map<false>();
}

VArrayInt VInferChain::get_map()
{
    const unsigned int* labels = infer_map();
    if (!labels)
        return VArrayInt();
    VArrayInt out(1, no_variables);
    std::copy(labels, labels + no_variables, out.inq_data_ptr());
    return out;
}

void VInferChain::start_log_recursions(std::vector<double>* alpha, std::vector<double>* beta) const
{
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    alpha->assign(static_cast<size_t>(N) * S, 0.0);
    beta->assign(static_cast<size_t>(N) * S, 0.0);
    const double log_uniform = std::log(1.0 / S);
    for (unsigned int s = 0; s < S; ++s) {
        (*alpha)[s] = log_uniform - unary_costs[s];
        (*beta)[static_cast<size_t>(N - 1) * S + s] = log_uniform;
    }
}

template <bool direct>
void VInferChain::run_marginals(std::vector<double>* alpha_out, std::vector<double>* beta_out) const
{
    // alpha and beta by variable: entry v * S + s.
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    const long long w = std::max(0, max_state_change);
    std::vector<double>& alpha = *alpha_out;
    std::vector<double>& beta = *beta_out;
    start_log_recursions(&alpha, &beta);
    std::vector<double> buffer(static_cast<size_t>(std::min<long long>(2 * w + 1, S)));
    for (unsigned int v = 1; v < N; ++v) {
        const double* table =
            direct ? pairwise_costs.data() + (per_edge_pairwise_flag ? static_cast<size_t>(S) * S * (v - 1) : 0)
                   : nullptr;
        const double* before = alpha.data() + static_cast<size_t>(v - 1) * S;
        double* here = alpha.data() + static_cast<size_t>(v) * S;
        const double* unary = unary_costs.data() + static_cast<size_t>(v) * S;
        for (unsigned int s = 0; s < S; ++s) {
            const long long first = std::max<long long>(s - w, 0);
            const long long last = std::min<long long>(s + w, S - 1);
            size_t n = 0;
            for (long long k = first; k <= last; ++k)
                buffer[n++] = before[k] - (direct ? table[k + static_cast<size_t>(S) * s]
                                                  : inq_pairwise(v - 1, v, static_cast<unsigned int>(k), s));
            here[s] = lse(buffer.data(), n) - unary[s];
        }
    }
    std::vector<double> after(S);
    for (unsigned int v = N - 1; v-- > 0;) {
        const double* table =
            direct ? pairwise_costs.data() + (per_edge_pairwise_flag ? static_cast<size_t>(S) * S * v : 0) : nullptr;
        const double* next = beta.data() + static_cast<size_t>(v + 1) * S;
        const double* unary = unary_costs.data() + static_cast<size_t>(v + 1) * S;
        for (unsigned int k = 0; k < S; ++k)
            after[k] = next[k] - unary[k];
        double* here = beta.data() + static_cast<size_t>(v) * S;
        for (unsigned int s = 0; s < S; ++s) {
            const long long first = std::max<long long>(s - w, 0);
            const long long last = std::min<long long>(s + w, S - 1);
            size_t n = 0;
            for (long long k = first; k <= last; ++k)
                buffer[n++] = after[k] - (direct ? table[s + static_cast<size_t>(S) * k]
                                                 : inq_pairwise(v, v + 1, s, static_cast<unsigned int>(k)));
            here[s] = lse(buffer.data(), n);
        }
    }
}

bool VInferChain::band_usable() const
{
    const long long w = band_half_width();
    return no_variables > 1 && 2 * w + 1 <= static_cast<long long>(no_states) / 2 + 1;
}

void VInferChain::begin_band()
{
    const long long w = band_half_width();
    const size_t B = static_cast<size_t>(2 * w + 1);
    const size_t P = static_cast<size_t>(no_states) + 2 * static_cast<size_t>(w);
    // Every table fills the same entries: the rest stay 0 from here on.
    band_scratch.assign(B * P, 0.0);
}

bool VInferChain::prepare_band(unsigned int t)
{
    const unsigned int S = no_states;
    const long long w = band_half_width();
    const size_t P = static_cast<size_t>(S) + 2 * static_cast<size_t>(w);
    const double* table = pairwise_costs.data() + static_cast<size_t>(S) * S * t;
    double low = std::numeric_limits<double>::infinity();
    for (unsigned int s = 0; s < S; ++s) {
        const long long first = std::max<long long>(s - w, 0);
        const long long last = std::min<long long>(s + w, S - 1);
        for (long long k = first; k <= last; ++k) {
            const double c = table[k + static_cast<size_t>(S) * s];
            if (std::isnan(c))
                return false;
            low = std::min(low, c);
        }
    }
    if (!std::isfinite(low))
        return false;
    band_low = low;
    double* band = band_scratch.data();
    for (unsigned int s = 0; s < S; ++s) {
        const long long first = std::max<long long>(s - w, 0);
        const long long last = std::min<long long>(s + w, S - 1);
        for (long long k = first; k <= last; ++k)
            band[static_cast<size_t>(k - s + w) * P + w + s] = std::exp(low - table[k + static_cast<size_t>(S) * s]);
    }
    return true;
}

long long VInferChain::band_half_width() const
{
    return std::min<long long>(std::max(0, max_state_change), static_cast<long long>(no_states) - 1);
}

template <class Take>
bool VInferChain::run_scaled_marginals(Take take)
{
    // Products that fall below the normal range count as 0, as the
    // underflowing states do: subnormal operands would slow every step
    // down many times over.
    const FlushSubnormals flush;
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    const long long w = band_half_width();
    const size_t cells = static_cast<size_t>(N) * S;
    // Each column's potentials exp(min - cost), so that the likeliest state
    // has 1 and nothing overflows; the column's factor cancels in the
    // normalisation.
    if (!band_usable())
        return false;
    phi_scratch.resize(cells);
    for (unsigned int v = 0; v < N; ++v) {
        const double* u = unary_costs.data() + static_cast<size_t>(v) * S;
        bool nan = false;
        const double low = lane_min(u, S, &nan);
        if (nan || !std::isfinite(low))
            return false;
        double* phi = phi_scratch.data() + static_cast<size_t>(v) * S;
        for (unsigned int s = 0; s < S; ++s)
            phi[s] = low - u[s];
    }
    // The exponentials in one vectorised pass, in pieces that an OpenCV
    // matrix header can hold.
    for (size_t first = 0; first < cells; first += k_exp_piece) {
        const int n = static_cast<int>(std::min(k_exp_piece, cells - first));
        cv::Mat piece(1, n, CV_64F, phi_scratch.data() + first);
        cv::exp(piece, piece);
    }
    begin_band();
    if (!per_edge_pairwise_flag && !prepare_band(0))
        return false;
    // Each step is kept as summed; its total's inverse scales it where the
    // next step reads it, which keeps every step's input summing to 1.
    alpha_scratch.resize(cells);
    beta_scratch.resize(cells);
    std::vector<double>& alpha = alpha_scratch;
    std::vector<double>& beta = beta_scratch;
    std::copy(phi_scratch.begin(), phi_scratch.begin() + S, alpha.begin());
    double scale = 1.0 / lane_sum(S, [&alpha](unsigned int s) { return alpha[s]; });
    const size_t P = static_cast<size_t>(S) + 2 * static_cast<size_t>(w);
    std::vector<double>& padded = after_scratch;
    padded.assign(P, 0.0);
    for (unsigned int v = 1; v < N; ++v) {
        if (per_edge_pairwise_flag && !prepare_band(v - 1))
            return false;
        const double* band = band_scratch.data();
        const double* before = alpha.data() + static_cast<size_t>(v - 1) * S;
        const double* phi = phi_scratch.data() + static_cast<size_t>(v) * S;
        double* here = alpha.data() + static_cast<size_t>(v) * S;
        for (unsigned int k = 0; k < S; ++k)
            padded[w + k] = before[k] * scale;
        band_sums<true>(padded.data(), band, w, S, 0, S, here);
        const double total = lane_sum(S, [here, phi](unsigned int s) { return here[s] *= phi[s]; });
        if (!usable_total(total))
            return false;
        scale = 1.0 / total;
    }
    std::fill(beta.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(N - 1) * S), beta.end(), 1.0 / S);
    scale = 1.0;
    for (unsigned int v = N - 1; v-- > 0;) {
        if (per_edge_pairwise_flag && !prepare_band(v))
            return false;
        const double* band = band_scratch.data();
        const double* next = beta.data() + static_cast<size_t>(v + 1) * S;
        const double* phi = phi_scratch.data() + static_cast<size_t>(v + 1) * S;
        for (unsigned int k = 0; k < S; ++k)
            padded[w + k] = phi[k] * next[k] * scale;
        double* here = beta.data() + static_cast<size_t>(v) * S;
        band_sums<false>(padded.data(), band, w, S, 0, S, here);
        const double total = lane_sum(S, [here](unsigned int s) { return here[s]; });
        if (!usable_total(total))
            return false;
        scale = 1.0 / total;
    }
    // Each variable's marginal is its column of alpha times beta, normalised.
    for (unsigned int v = 0; v < N; ++v)
        if (!take(v, alpha.data() + static_cast<size_t>(v) * S, beta.data() + static_cast<size_t>(v) * S))
            return false;
    return true;
}

bool VInferChain::run_banded_log_marginals(std::vector<double>* alpha_out, std::vector<double>* beta_out)
{
    if (!band_usable())
        return false;
    begin_band();
    if (!per_edge_pairwise_flag && !prepare_band(0))
        return false;
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    const long long w = band_half_width();
    const size_t B = static_cast<size_t>(2 * w + 1);
    std::vector<double>& alpha = *alpha_out;
    std::vector<double>& beta = *beta_out;
    start_log_recursions(&alpha, &beta);
    const size_t P = static_cast<size_t>(S) + 2 * static_cast<size_t>(w);
    std::vector<double>& shifted = after_scratch;
    shifted.assign(P, 0.0);
    std::vector<double>& sums = alpha_scratch;
    sums.resize(S);
    std::vector<double>& values = beta_scratch;
    values.resize(S);
    std::vector<double>& terms = phi_scratch;
    terms.resize(B);
    for (unsigned int v = 1; v < N; ++v) {
        const size_t t = per_edge_pairwise_flag ? v - 1 : 0;
        if (per_edge_pairwise_flag && !prepare_band(v - 1))
            return false;
        double* here = alpha.data() + static_cast<size_t>(v) * S;
        log_window_step<true>(alpha.data() + static_cast<size_t>(v - 1) * S, band_scratch.data(),
                              pairwise_costs.data() + t * S * S, band_low, w, S, shifted.data(), sums.data(),
                              terms.data(), here);
        const double* unary = unary_costs.data() + static_cast<size_t>(v) * S;
        for (unsigned int s = 0; s < S; ++s)
            here[s] -= unary[s];
    }
    for (unsigned int v = N - 1; v-- > 0;) {
        const size_t t = per_edge_pairwise_flag ? v : 0;
        if (per_edge_pairwise_flag && !prepare_band(v))
            return false;
        const double* next = beta.data() + static_cast<size_t>(v + 1) * S;
        const double* unary = unary_costs.data() + static_cast<size_t>(v + 1) * S;
        for (unsigned int k = 0; k < S; ++k)
            values[k] = next[k] - unary[k];
        log_window_step<false>(values.data(), band_scratch.data(), pairwise_costs.data() + t * S * S, band_low, w, S,
                               shifted.data(), sums.data(), terms.data(),
                               beta.data() + static_cast<size_t>(v) * S);
    }
    return true;
}

void VInferChain::log_domain_marginals(double* r)
{
    std::vector<double> alpha;
    std::vector<double> beta;
    if (typeid(*this) != typeid(VInferChain))
        run_marginals<false>(&alpha, &beta);
    else if (!run_banded_log_marginals(&alpha, &beta))
        run_marginals<true>(&alpha, &beta);
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    std::vector<double> column(S);
    for (unsigned int v = 0; v < N; ++v) {
        for (unsigned int s = 0; s < S; ++s)
            column[s] = alpha[static_cast<size_t>(v) * S + s] + beta[static_cast<size_t>(v) * S + s];
        // Each column normalised by its log-sum-exp; a column of impossible
        // states only (all minus infinity) stays as it is rather than
        // turning into NaN.
        const double z = lse(column.data(), S);
        const double shift = std::isfinite(z) ? z : 0.0;
        for (unsigned int s = 0; s < S; ++s)
            r[static_cast<size_t>(s) * N + v] = column[s] - shift;
    }
}

VArray VInferChain::infer_marginals()
{
    if (!tables_ready(s_map_warning))
        return VArray();
    VArray R(no_states, no_variables);
    log_domain_marginals(R.inq_data_ptr());
    return R;
}

VArray VInferChain::infer_marginal_probabilities()
{
    VArray R;
    if (!infer_marginal_probabilities(&R))
        return VArray();
    return R;
}

bool VInferChain::infer_marginal_probabilities(VArray* out)
{
    if (out == nullptr || !tables_ready(s_map_warning))
        return false;
    VArray& R = *out;
    R.create(no_states, no_variables, 1);
    double* r = R.inq_data_ptr();
    // The scaled recursion in linear space serves the table layouts; a
    // derived pairwise rule, costs it cannot scale and chains whose steps
    // underflow go through the log domain.
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    auto scatter = [r, N, S](unsigned int v, const double* a, const double* b) {
        const double z = lane_sum(S, [a, b](unsigned int s) { return a[s] * b[s]; });
        if (!usable_total(z))
            return false;
        const double inverse = 1.0 / z;
        for (unsigned int s = 0; s < S; ++s)
            r[static_cast<size_t>(s) * N + v] = a[s] * b[s] * inverse;
        return true;
    };
    if (typeid(*this) != typeid(VInferChain) || !run_scaled_marginals(scatter)) {
        log_domain_marginals(r);
        const size_t cells = static_cast<size_t>(no_states) * no_variables;
        for (size_t i = 0; i < cells; ++i)
            r[i] = std::exp(r[i]);
    }
    return true;
}

bool VInferChain::infer_marginal_moments(std::vector<double>* means, std::vector<double>* variances)
{
    if (means == nullptr || variances == nullptr || !tables_ready(s_map_warning))
        return false;
    const unsigned int N = no_variables;
    const unsigned int S = no_states;
    means->resize(N);
    variances->resize(N);
    double* mu = means->data();
    double* var = variances->data();
    // The states as numbers and a column of ones, made once per state count.
    std::vector<double>& state = state_scratch;
    std::vector<double>& ones = column_scratch;
    if (state.size() != S) {
        state.resize(S);
        for (unsigned int s = 0; s < S; ++s)
            state[s] = s;
    }
    ones.assign(S, 1.0);
    const double* x = state.data();
    // Each column's moments about the mean before it, the first about the
    // middle state.
    double shift = 0.5 * (S - 1);
    auto moments = [mu, var, S, x, &shift](unsigned int v, const double* a, const double* b) {
        double z = 0.0;
        weighted_moments(a, b, x, S, shift, &z, &mu[v], &var[v]);
        if (!usable_total(z))
            return false;
        shift = mu[v];
        return true;
    };
    if (typeid(*this) == typeid(VInferChain) && run_scaled_marginals(moments))
        return true;
    std::vector<double>& logs = log_scratch;
    logs.resize(static_cast<size_t>(N) * S);
    log_domain_marginals(logs.data());
    std::vector<double> column(S);
    shift = 0.5 * (S - 1);
    for (unsigned int v = 0; v < N; ++v) {
        for (unsigned int s = 0; s < S; ++s)
            column[s] = std::exp(logs[static_cast<size_t>(s) * N + v]);
        double z = 0.0;
        weighted_moments(column.data(), ones.data(), x, S, shift, &z, &mu[v], &var[v]);
        // A column of impossible states only has no mean.
        if (!(z > 0.0)) {
            mu[v] = var[v] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        shift = mu[v];
    }
    return true;
}

double VInferChain::exp_sum_log_fast(double* values, int count)
{
    if (count <= 0)
        return -std::numeric_limits<double>::infinity();
    return lse(values, static_cast<size_t>(count));
}

VArrayInt VInferChain::infer_map(const VArray& unary, double c0, double c1, double c2, double c3)
{
    VInferChain chain(unary);
    chain.set_pairwise_costs(c0, c1, c2, c3);
    return chain.get_map();
}

VArrayInt VInferChain::infer_map(const VArray& unary, double c0, double c1, double c2)
{
    return infer_map(unary, c0, c1, c2, c2);
}

VArrayInt VInferChain::infer_map(const VArray& unary, const VArray& profile, const double& default_cost)
{
    VInferChain chain(unary);
    chain.set_pairwise_costs(profile, default_cost);
    return chain.get_map();
}

}  // namespace HLXVisionLib
