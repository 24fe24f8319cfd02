/*
 * Holds a categorical distribution as a probability vector with a matching vector of logarithms,
 * and fits it to labels by counting. Both vectors and K have to change together: set, read and
 * fit_map see to this, and the other fits only prepare a prior or convert the labels and end in
 * fit_map. Array labels go through category_of for fitting as for scoring, so both agree on the
 * category a label belongs to.
 */
#include "HLXVisionLib/Models/VProbModelCat.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

// The category of a label among K: the label truncated toward zero, for
// labels from 0 up to (not including) K. Negative labels and labels that
// are not numbers (every comparison with them fails) belong to none.
bool category_of(double label, unsigned int K, unsigned int* index)
{
    // The test comes before the cast because converting a double outside the unsigned range is
    // undefined. With K = 3, 2.7 gives 2 and 3.0 is refused.
    if (!(label >= 0.0 && label < static_cast<double>(K)))
        return false;
    *index = static_cast<unsigned int>(label);
    return true;
}

const char* const s_exceeds = "VProbModelCat::inq_log_prob - data exceeds number of categories\n";

}  // namespace

VProbModelCat::VProbModelCat()
    : probabilities(VArray::zeros_array(1, 1)), log_probabilities(VArray::zeros_array(1, 1))
{
}

bool VProbModelCat::label_index(double label, unsigned int* index) const
{
    return category_of(label, K, index) && *index < probabilities.inq_no_elements();
}

void VProbModelCat::recompute_logs()
{
    log_probabilities = probabilities.inq_log();
}

bool VProbModelCat::set(const VArray& p)
{
    if (!p.inq_is_vector()) {
        VWarn("VProbModelCat::set -- must initialise with vector");
        return false;
    }
    probabilities = p;
    recompute_logs();
    K = p.inq_no_elements();
    return true;
}

double VProbModelCat::inq_prob(unsigned int i) const
{
    if (i >= K || i >= probabilities.inq_no_elements()) {
        VWarn("VProbModelCat::inq_prob - data exceeds number of categories\n");
        return -1.0;
    }
    return probabilities.inq_data_ptr()[i];
}

double VProbModelCat::inq_log_prob(unsigned int i) const
{
    if (i >= K || i >= log_probabilities.inq_no_elements()) {
        VWarn(s_exceeds);
        return -1.0;
    }
    return log_probabilities.inq_data_ptr()[i];
}

VArray VProbModelCat::inq_log_prob(const VArray& data) const
{
    const unsigned int N = data.inq_no_elements();
    VArray out(1, N);
    for (unsigned int n = 0; n < N; ++n) {
        unsigned int k = 0;
        if (label_index(data.inq_data_ptr()[n], &k)) {
            out.inq_data_ptr()[n] = log_probabilities.inq_data_ptr()[k];
        } else {
            VWarn(s_exceeds);
            out.inq_data_ptr()[n] = -1.0;
        }
    }
    return out;
}

double VProbModelCat::inq_total_log_prob(const VArray& data) const
{
    const VArray l = inq_log_prob(data);
    double sum = 0.0;
    for (unsigned int n = 0; n < l.inq_no_elements(); ++n)
        sum += l.inq_data_ptr()[n];
    return sum;
}

double VProbModelCat::inq_max_prob() const
{
    return probabilities.inq_max_val();
}

unsigned int VProbModelCat::inq_max_prob_index() const
{
    // The logarithm is increasing, so the largest log marks the largest probability.
    return log_probabilities.inq_arg_max_index();
}

unsigned int VProbModelCat::inq_sample() const
{
    // Inverts the cumulative sum: with probabilities 0.2, 0.5, 0.3 and u = 0.6 the sums are 0.2
    // and then 0.7, which gives category 1. Rounding can leave the full sum just under u, and the
    // last category is then taken.
    const double u = VRandUniform();
    const unsigned int n = std::min(K, probabilities.inq_no_elements());
    double sum = 0.0;
    for (unsigned int k = 0; k < n; ++k) {
        sum += probabilities.inq_data_ptr()[k];
        if (u < sum)
            return k;
    }
    // K - 1, which wraps to the largest unsigned value when K is 0.
    return K - 1;
}

VArrayInt VProbModelCat::inq_samples(int n) const
{
    if (n < 0) {
        VWarn("VProbModelCat::inq_samples - the number of samples must not be negative\n");
        return VArrayInt();
    }
    VArrayInt out(1, static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i)
        out.set(static_cast<unsigned int>(i), static_cast<int>(inq_sample()));
    return out;
}

// Gives the mode of the Dirichlet posterior, (count + prior - 1) / (prior sum + N - k_fit). With
// counts 3 and 1 and prior 2, 2 the denominator is 4 + 4 - 2 = 6 and the probabilities are 4/6 and
// 2/6. Returns the log likelihood of the counted labels.
double VProbModelCat::fit_map(const VArray& data, unsigned int k_fit, VProbModelDir prior)
{
    const unsigned int n_data = data.inq_no_elements();
    std::vector<double> counts(k_fit, 0.0);
    unsigned int N = 0, outside = 0;
    for (unsigned int n = 0; n < n_data; ++n) {
        unsigned int k = 0;
        if (category_of(data.inq_data_ptr()[n], k_fit, &k)) {
            counts[k] += 1.0;
            ++N;
        } else {
            ++outside;
        }
    }
    if (outside > 0)
        VWarn("VProbModelCat::fit_map - %u labels exceed the number of categories and are left out\n", outside);
    const double denominator = prior.inq_sum() + static_cast<double>(N) - static_cast<double>(k_fit);
    // Nothing has been assigned yet, so the old model survives. An all-ones prior without counted
    // labels ends here: k_fit + 0 - k_fit = 0.
    if (denominator == 0.0 || !std::isfinite(denominator)) {
        VWarn("VProbModelCat::fit_map - the labels and the prior give no estimate\n");
        return 0.0;
    }
    K = k_fit;
    probabilities = VArray::zeros_array(K, 1);
    log_probabilities = VArray::zeros_array(K, 1);
    for (unsigned int k = 0; k < K; ++k) {
        const double p = (counts[k] + prior.inq(k) - 1.0) / denominator;
        probabilities.inq_data_ptr()[k] = p;
        // An uncounted category with prior 1 gets probability 0 and log minus infinity; the sum
        // below never touches it, since only counted labels are added.
        log_probabilities.inq_data_ptr()[k] = std::log(p);
    }
    // The counted labels in order, scored under the result.
    double total = 0.0;
    for (unsigned int n = 0; n < n_data; ++n) {
        unsigned int k = 0;
        if (category_of(data.inq_data_ptr()[n], K, &k))
            total += log_probabilities.inq_data_ptr()[k];
    }
    return total;
}

double VProbModelCat::fit_ml(const VArray& data, unsigned int k_fit)
{
    // With every prior parameter 1 the corrections in fit_map cancel and leave count / N, so
    // counts 3 and 1 give 0.75 and 0.25.
    VProbModelDir prior;
    prior.set_uniform(k_fit, 1.0);
    return fit_map(data, k_fit, prior);
}

double VProbModelCat::fit_bayes(const VArray& data, unsigned int k_fit, VProbModelDir prior)
{
    // One more on each parameter cancels the - 1 in fit_map, which turns the mode into the
    // posterior mean, (count + prior) / (N + prior sum).
    for (unsigned int k = 0; k < k_fit; ++k)
        prior.set(k, prior.inq(k) + 1.0);
    return fit_map(data, k_fit, prior);
}

double VProbModelCat::fit_bayes_uniform_prior(const VArray& data, unsigned int k_fit)
{
    // In effect adds one to every count: without data each category gets 1 / k_fit, where fit_ml
    // finds no estimate.
    VProbModelDir prior;
    prior.set_uniform(k_fit, 1.0);
    return fit_bayes(data, k_fit, prior);
}

double VProbModelCat::fit_ml(const std::vector<unsigned int>& data, unsigned int k_fit)
{
    return fit_ml(VArray(data), k_fit);
}

double VProbModelCat::fit_map(const std::vector<unsigned int>& data, unsigned int k_fit, VProbModelDir prior)
{
    return fit_map(VArray(data), k_fit, prior);
}

double VProbModelCat::fit_bayes(const std::vector<unsigned int>& data, unsigned int k_fit, VProbModelDir prior)
{
    return fit_bayes(VArray(data), k_fit, prior);
}

double VProbModelCat::fit_bayes_uniform_prior(const std::vector<unsigned int>& data, unsigned int k_fit)
{
    return fit_bayes_uniform_prior(VArray(data), k_fit);
}

bool VProbModelCat::write(VFile* file) const
{
    // K goes first because read expects it first; the logs are left out since read recomputes
    // them.
    if (!file->write(K))
        return false;
    return probabilities.write(file);
}

bool VProbModelCat::read(VFile* file)
{
    bool ok = file->read(&K);
    if (ok)
        ok = probabilities.read(file);
    // Done even after a failed read, which may have altered probabilities, so that the two vectors
    // still match.
    recompute_logs();
    // Every label query trusts K to count the probabilities; a model of no
    // categories keeps at most the default's single zero.
    const unsigned int n = probabilities.inq_no_elements();
    const bool shape_ok = (n == 0 || probabilities.inq_is_vector()) && (n == K || (K == 0 && n <= 1));
    if (!shape_ok) {
        VWarn("VProbModelCat::read - the number of categories does not match the probabilities read\n");
        *this = VProbModelCat();
        return false;
    }
    return ok;
}

VProbModelCat VProbModelCat::create_single_var_instance()
{
    VProbModelCat m;
    // A single certain category: its log probability is 0, so it adds nothing to a sum of logs.
    m.set(VArray::ones_array(1, 1));
    return m;
}

}  // namespace HLXVisionLib
