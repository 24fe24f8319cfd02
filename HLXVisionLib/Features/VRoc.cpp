/*
 * Measures how well a set of scores separates two classes, with higher scores meaning positive.
 * initialise reorders the samples so that the negatives fill the front of scores and the positives
 * the rest, with no_negatives marking the boundary. The queries sort each block in place and then
 * merge-walk the two, which amounts to raising a threshold: each negative passed lowers the false
 * acceptances, each positive passed adds a false rejection. The static functions work on their
 * arguments alone and leave the object's samples untouched.
 */
#include "HLXVisionLib/Features/VRoc.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

namespace HLXVisionLib {

namespace {

int compare_doubles(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    // Compares rather than subtracts, since a difference such as 0.3 would be cut to 0 in the int
    // result and make unequal scores look equal.
    return x < y ? -1 : (x > y ? 1 : 0);
}

void sort_ascending(double* v, unsigned int n)
{
    if (n > 1)
        std::qsort(v, n, sizeof(double), compare_doubles);
}

// A count over a class size; a class without samples gives NaN.
double rate(unsigned int count, unsigned int total)
{
    // NaN makes every comparison with a rate false, so the walks that compare rates turn away a
    // missing class first; inq_roc_string just prints it.
    if (total == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(count) / static_cast<double>(total);
}

bool static_inputs_ok(const VArray& scores, const VArray& labels)
{
    // Rejecting empty input keeps the later divisions by the sample count defined, and the binary
    // labels match the exact tests for 0 and 1 in compute_percent_correct.
    return labels.inq_is_binary() && scores.inq_is_vector() && labels.inq_is_vector() && !scores.inq_is_empty()
           && scores.inq_length() == labels.inq_length() && scores.inq_no_elements() == labels.inq_no_elements();
}

// The scores split by label (not 0: positive), each block sorted.
void split_sorted(const VArray& scores, const VArray& labels, std::vector<double>* neg, std::vector<double>* pos)
{
    const unsigned int n = scores.inq_no_elements();
    for (unsigned int i = 0; i < n; ++i)
        (labels.inq_data_ptr()[i] != 0.0 ? pos : neg)->push_back(scores.inq_data_ptr()[i]);
    sort_ascending(neg->data(), static_cast<unsigned int>(neg->size()));
    sort_ascending(pos->data(), static_cast<unsigned int>(pos->size()));
}

}  // namespace

VRoc::VRoc() = default;

VRoc::VRoc(const VArray& s, const VArray& l)
{
    initialise(s, l);
}

bool VRoc::initialise(const VArray& s, const VArray& l)
{
    // The counts are cleared before the check, so after refused input has_state is false even
    // though the earlier scores are still stored.
    no_samples = 0;
    no_negatives = 0;
    if (!s.inq_is_vector() || !l.inq_is_vector() || s.inq_no_elements() != l.inq_no_elements()) {
        VWarn("VRoc::VRoc -- incoming arrays must be vectors of matching size");
        return false;
    }
    const unsigned int n = s.inq_no_elements();
    std::vector<unsigned int> order(n);
    std::iota(order.begin(), order.end(), 0u);
    const double* lp = l.inq_data_ptr();
    // An index is sorted instead of the labels, so each score can follow its label. Labels 1, 0,
    // 1, 0 give the order 1, 3, 0, 2; their sum is 2, so no_negatives becomes 4 - 2 = 2. A stable
    // sort keeps the input order within a class.
    std::stable_sort(order.begin(), order.end(), [lp](unsigned int a, unsigned int b) { return lp[a] < lp[b]; });
    VArray new_scores(1, n);
    VArray new_labels(1, n);
    double label_sum = 0.0;
    for (unsigned int i = 0; i < n; ++i) {
        new_scores.inq_data_ptr()[i] = s.inq_data_ptr()[order[i]];
        new_labels.inq_data_ptr()[i] = lp[order[i]];
        label_sum += lp[order[i]];
    }
    scores = new_scores;
    labels = new_labels;
    no_samples = n;
    // Labels other than 0 and 1 would put the block boundary outside the
    // samples: it stays within them.
    const double negatives = static_cast<double>(n) - std::trunc(label_sum);
    no_negatives = negatives <= 0.0 ? 0u : (negatives >= n ? n : static_cast<unsigned int>(negatives));
    return true;
}

bool VRoc::has_state() const
{
    return !scores.inq_is_empty() && !labels.inq_is_empty() && no_samples != 0
           && scores.inq_no_elements() >= no_samples;
}

void VRoc::sort_blocks()
{
    // Each block is sorted on its own so that no score crosses the class boundary. With 0/1 labels
    // every label within a block is equal, so the labels array still matches without being moved.
    sort_ascending(scores.inq_data_ptr(), no_negatives);
    sort_ascending(scores.inq_data_ptr() + no_negatives, no_samples - no_negatives);
}

VString VRoc::inq_roc_string(unsigned int no_rows)
{
    VString out("Threshold\tfrr\t\tfar\n");
    if (!has_state()) {
        VWarn("VRoc:inq_roc_string -- must call classify_many before can retrieve stats");
        return out;
    }
    const unsigned int nn = no_negatives;
    const unsigned int np = no_samples - no_negatives;
    // Zero rows asks for one line per sample, with each score in turn as the threshold. Negatives
    // 0.1, 0.4 and positives 0.3, 0.9 give frr/far pairs of 0/0.5, 0.5/0.5, 0.5/0 and 1/0.
    if (no_rows == 0) {
        sort_blocks();
        const double* neg = scores.inq_data_ptr();
        const double* pos = neg + nn;
        unsigned int i = 0, j = 0, fa = nn, fr = 0;
        while (i < nn || j < np) {
            double s;
            // On a tie the positive goes first, so its rejection is counted before the equal
            // negative is dropped.
            if (j >= np || (i < nn && neg[i] < pos[j])) {
                s = neg[i++];
                --fa;
            } else {
                s = pos[j++];
                ++fr;
            }
            out += VString::format("%f\t%f\t%f\n", s, rate(fr, np), rate(fa, nn));
        }
        return out;
    }
    const double* v = scores.inq_data_ptr();
    double lo = 1e300, hi = 1e-300;
    for (unsigned int k = 0; k < no_samples; ++k) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
    }
    // Two rows are set aside because the lines include both ends of the score range and one step
    // beyond. Six rows over scores 0 to 1 give a step of 0.25 and thresholds 0, 0.25 and so on to
    // 1.25; at the last one every sample is rejected.
    const int divisions = static_cast<int>(no_rows) - 2;
    const double step = (hi - lo) / divisions;
    const double end = hi + step;
    if (end < lo)
        return out;
    auto line = [&](double t) {
        unsigned int fr = 0, fa = 0;
        // Both tests are strict, so a score equal to the threshold counts as an error for neither
        // class.
        for (unsigned int k = 0; k < nn; ++k)
            fa += v[k] > t ? 1u : 0u;
        for (unsigned int k = nn; k < no_samples; ++k)
            fr += v[k] < t ? 1u : 0u;
        out += VString::format("%f\t%.12f\t%.12f\n", t, rate(fr, np), rate(fa, nn));
    };
    // A step that is not a positive number (one or two rows, or all scores
    // equal) would never reach the end: the smallest score's line alone.
    if (!(step > 0.0) || !std::isfinite(step)) {
        line(lo);
        return out;
    }
    for (double t = lo; t <= end; t += step)
        line(t);
    return out;
}

double VRoc::inq_frr(double far)
{
    // The negated form also turns away NaN. Failures return -1, which cannot be mistaken for a
    // rate.
    if (!(far > 0.0 && far < 1.0)) {
        VWarn("VRoc::inq_frr -- desired false acceptance rate is not within the range (0,1)");
        return -1.0;
    }
    if (!has_state()) {
        VWarn("VRoc:inq_frr -- must call ApplyClassifierToSet before can retrieve stats");
        return -1.0;
    }
    const unsigned int nn = no_negatives;
    const unsigned int np = no_samples - no_negatives;
    if (nn == 0 || np == 0) {
        VWarn("VRoc::inq_frr -- the labels hold one class only");
        return -1.0;
    }
    sort_blocks();
    const double* neg = scores.inq_data_ptr();
    const double* pos = neg + nn;
    unsigned int i = 0, j = 0, fa = nn, fr = 0;
    while (i < nn || j < np) {
        if (j >= np || (i < nn && neg[i] < pos[j])) {
            ++i;
            --fa;
            // The acceptance rate falls only when a negative is passed, so it is tested here
            // alone. With negatives 0.1, 0.2, 0.3, 0.6 and positives 0.25, 0.7, a target of 0.5 is
            // met after 0.2 with frr 0, while 0.25 is met after 0.3, by which time one of the two
            // positives is lost: 0.5.
            if (rate(fa, nn) <= far)
                return rate(fr, np);
        } else {
            ++j;
            ++fr;
        }
    }
    return rate(fr, np);
}

bool VRoc::eer_walk(const double* neg, unsigned int nn, const double* pos, unsigned int np, double* far,
                    double* frr, unsigned int* passed_negatives)
{
    if (nn == 0 || np == 0)
        return false;
    unsigned int i = 0, j = 0, fa = nn, fr = 0;
    auto stop = [&]() { return rate(fa, nn) <= rate(fr, np); };
    while (i < nn || j < np) {
        // One turn can pass a negative and then a positive, so the stop test runs after each half;
        // testing once a turn could overshoot the crossing. The second half looks at the updated
        // i, and checks i >= nn before reading neg[i].
        if (i < nn) {
            if (j >= np || neg[i] < pos[j]) {
                ++i;
                --fa;
            }
            if (stop())
                break;
        }
        if (j < np && (i >= nn || pos[j] <= neg[i]))
            ++j, ++fr;
        if (stop())
            break;
    }
    *far = rate(fa, nn);
    *frr = rate(fr, np);
    *passed_negatives = i;
    return true;
}

double VRoc::inq_eer()
{
    if (!has_state()) {
        VWarn("VRoc:GetERR -- must call ApplyClassifierToSet before can retrieve stats");
        return -1.0;
    }
    sort_blocks();
    double far = 0, frr = 0;
    unsigned int i = 0;
    if (!eer_walk(scores.inq_data_ptr(), no_negatives, scores.inq_data_ptr() + no_negatives,
                  no_samples - no_negatives, &far, &frr, &i)) {
        VWarn("VRoc::inq_eer -- the labels hold one class only");
        return -1.0;
    }
    // i is the number of negatives passed, so it points at the first one still above the
    // threshold, or at the lowest positive once all are passed, as the positives follow in the
    // same array. Both classes being present keeps it in range.
    VPrint("Threshold = %f\n", scores.inq_data_ptr()[i]);
    VPrint("False alarm rate = %f\n", far);
    VPrint("False reject rate = %f\n", frr);
    // The rates move in steps of one sample and may not meet exactly, so their mean is returned:
    // 0.25 and 0.5 give 0.375.
    return (far + frr) * 0.5;
}

double VRoc::inq_eer_threshold()
{
    if (!has_state()) {
        VWarn("VRoc:GetERR -- must call ApplyClassifierToSet before can retrieve stats");
        return -1.0;
    }
    // The walk and the lookup by i both rely on sorted blocks, so this sort is needed whichever
    // query is called first.
    sort_blocks();
    double far = 0, frr = 0;
    unsigned int i = 0;
    if (!eer_walk(scores.inq_data_ptr(), no_negatives, scores.inq_data_ptr() + no_negatives,
                  no_samples - no_negatives, &far, &frr, &i)) {
        VWarn("VRoc::inq_eer_threshold -- the labels hold one class only");
        return -1.0;
    }
    VPrint("Threshold = %f\n", scores.inq_data_ptr()[i]);
    return scores.inq_data_ptr()[i];
}

double VRoc::compute_percent_correct(const VArray& s, const VArray& l, double threshold)
{
    if (!static_inputs_ok(s, l)) {
        VWarn("VRoc::compute_percent_correct -- problem with input arguments");
        return 0.0;
    }
    const unsigned int n = s.inq_no_elements();
    unsigned int correct = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const double x = s.inq_data_ptr()[i];
        const double y = l.inq_data_ptr()[i];
        // A score exactly at the threshold is treated as negative: right for label 0, wrong for
        // label 1.
        if ((y == 0.0 && x <= threshold) || (y == 1.0 && x > threshold))
            ++correct;
    }
    return correct * 100.0 / n;
}

double VRoc::compute_equal_error_percent(const VArray& s, const VArray& l)
{
    if (!static_inputs_ok(s, l)) {
        VWarn("VRoc::compute_equal_error_percent -- problem with input arguments");
        return 0.0;
    }
    std::vector<double> neg, pos;
    split_sorted(s, l, &neg, &pos);
    double far = 0, frr = 0;
    unsigned int i = 0;
    if (!eer_walk(neg.data(), static_cast<unsigned int>(neg.size()), pos.data(), static_cast<unsigned int>(pos.size()),
                  &far, &frr, &i)) {
        VWarn("VRoc::compute_equal_error_percent -- the labels hold one class only");
        return 0.0;
    }
    // The result is the percentage correct at the equal-error point, so higher is better: rates of
    // 0.1 and 0.2 give 85, and perfect separation gives 100.
    return ((far + frr) * -0.5 + 1.0) * 100.0;
}

double VRoc::compute_best_error_percent(const VArray& s, const VArray& l)
{
    if (!static_inputs_ok(s, l)) {
        VWarn("VRoc::compute_best_error_percent -- problem with input arguments");
        return 0.0;
    }
    std::vector<double> neg, pos;
    split_sorted(s, l, &neg, &pos);
    const unsigned int nn = static_cast<unsigned int>(neg.size());
    const unsigned int np = static_cast<unsigned int>(pos.size());
    const unsigned int count = nn + np;
    // Starts at the worst possible error count and is lowered after each step of the walk. This
    // compares counts rather than rates, so a single class needs no special case.
    unsigned int best = count;
    unsigned int i = 0, j = 0, fa = nn, fr = 0;
    while (i < nn || j < np) {
        if (i < nn && (j >= np || neg[i] < pos[j])) {
            ++i;
            --fa;
        }
        best = std::min(best, fa + fr);
        if (i >= nn && j >= np)
            break;
        if (j < np && (i >= nn || pos[j] <= neg[i])) {
            ++j;
            ++fr;
        }
        best = std::min(best, fa + fr);
    }
    // Gives the percentage correct at the best threshold. Negatives 0.1, 0.4 and positives 0.3,
    // 0.9 leave at least one error, so the result is (4 - 1) * 100 / 4 = 75.
    return (count - best) * 100.0 / count;
}

}  // namespace HLXVisionLib
