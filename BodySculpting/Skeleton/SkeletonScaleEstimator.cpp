#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

const double builtin_mean[9] = {-2.4710840265957428, -2.884818437723266, -2.63933395586446,
                                -2.018965341545349,  -2.1744261553884585, -1.7915721991962053,
                                -2.986958396246552,  -1.7556583411234723, -1.8849613435160224};
const double builtin_std[9] = {0.139255976916981,   0.301506534177556,  0.29968443294169944,
                               0.14394723131919196, 0.1631198055191021, 0.10811767132633021,
                               0.2233605629697777,  0.13844174328699654, 0.1614469300654343};

// A foreshortening is kept below 1 so that ln(1 - f) stays finite.
constexpr double largest_foreshortening = 0.999;
// Refits continue while a perturbed restart still gains this much, up to
// the estimator's restart limit.
constexpr double restart_gain = 0.01;
constexpr double restart_spread = 0.001;
// The cost's minima lie on kinks (where the bone fixing the scale changes,
// and where a foreshortening reaches the held 0.999), at which no step
// meets a curvature condition. A backtracking search that gives up after a
// dozen trials ends such a run early, where More-Thuente's narrowing of its
// bracket took some forty evaluations; the restart then continues from the
// lowest point any trial reached.
constexpr int line_search_trials = 12;
const double log_largest_foreshortening = std::log(largest_foreshortening);

// ln(1 + v). The differences' steps move foreshortenings by parts in a
// million, so v is mostly tiny: there the series to v^6, whose first
// omitted term is below 2e-19 of the sum for |v| < 1e-3.
inline double log_one_plus(double v)
{
    if (std::fabs(v) >= 1e-3)
        return std::log1p(v);
    return v * (1.0 - v * (1.0 / 2.0 - v * (1.0 / 3.0 - v * (1.0 / 4.0 - v * (1.0 / 5.0 - v * (1.0 / 6.0))))));
}

// e^u - 1, likewise by its series to u^4 for |u| < 1e-5 (omitted part
// below 1e-21 of the sum).
inline double exp_minus_one(double u)
{
    if (std::fabs(u) >= 1e-5)
        return std::expm1(u);
    return u * (1.0 + u * (1.0 / 2.0 + u * (1.0 / 6.0 + u * (1.0 / 24.0))));
}

bool all_finite(const VArray& a)
{
    const double* d = a.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(d[i]))
            return false;
    return true;
}

// Deviations whose variances, and the variances' inverses, are positive
// and finite: a square that overflows or underflows would leave the prior
// density infinite everywhere.
bool usable_deviations(const VArray& std_dev)
{
    const double* d = std_dev.inq_data_ptr();
    for (unsigned int i = 0; i < std_dev.inq_no_elements(); ++i) {
        const double var = d[i] * d[i];
        if (!(d[i] > 0.0) || !std::isfinite(var) || !(var > 0.0) || !std::isfinite(1.0 / var))
            return false;
    }
    return true;
}

}  // namespace

SkeletonScaleEstimator::SkeletonScaleEstimator()
    : symmetry_matrix(SkeletonInitialiser::inq_length_symmetry_matrix()), foreshortening_prior(1.0, 1.0)
{
    set_prior(inq_builtin_prior_mean(), inq_builtin_prior_std());
    foreshortening_prior.set_params(5.0, 0.5);
    held_log_density = (foreshortening_prior.inq_a() - 1.0) * log_largest_foreshortening +
                       (foreshortening_prior.inq_b() - 1.0) * std::log(1.0 - largest_foreshortening);
    const unsigned int bones = symmetry_matrix.inq_no_rows(), classes = symmetry_matrix.inq_no_cols();
    class_bones.resize(classes);
    bone_classes.resize(bones);
    for (unsigned int j = 0; j < bones; ++j)
        for (unsigned int c = 0; c < classes; ++c) {
            const double w = symmetry_matrix.inq_data_ptr()[j * classes + c];
            if (w != 0.0) {
                class_bones[c].emplace_back(j, w);
                bone_classes[j].emplace_back(c, w);
            }
        }
}

SkeletonScaleEstimator::SkeletonScaleEstimator(const VString& path) : SkeletonScaleEstimator()
{
    VFile file(path, VFile::READ);
    VArray mean, std_dev;
    if (!file.read(&mean) || !file.read(&std_dev) || mean.inq_no_elements() != 9 ||
        std_dev.inq_no_elements() != 9 || !all_finite(mean) || !usable_deviations(std_dev)) {
        VWarn(VString("SkeletonScaleEstimator -- could not read the logit prior from ") + path +
              VString(", keeping the built-in prior\n"));
        return;
    }
    mean.reshape_to_column_vector();
    std_dev.reshape_to_column_vector();
    set_prior(mean, std_dev);
}

SkeletonScaleEstimator::~SkeletonScaleEstimator() = default;

VArray SkeletonScaleEstimator::inq_builtin_prior_mean()
{
    return VArray(builtin_mean, 9u);
}

VArray SkeletonScaleEstimator::inq_builtin_prior_std()
{
    return VArray(builtin_std, 9u);
}

void SkeletonScaleEstimator::set_prior(const VArray& mean, const VArray& std_dev)
{
    logit_prior.set(mean, std_dev.inq_square_pointwise());
    // The diagonal density in closed form for the optimiser's loop:
    // -0.5 (D ln 2 pi + sum ln var + sum (x - mean)^2 / var).
    prior_mean.assign(mean.inq_data_ptr(), mean.inq_data_ptr() + mean.inq_no_elements());
    prior_inverse_variance.clear();
    prior_log_normaliser = 0.0;
    for (unsigned int c = 0; c < std_dev.inq_no_elements(); ++c) {
        const double var = std_dev.inq_data_ptr()[c] * std_dev.inq_data_ptr()[c];
        prior_inverse_variance.push_back(1.0 / var);
        prior_log_normaliser -= 0.5 * (std::log(2.0 * M_PI) + std::log(var));
    }
}

VArray SkeletonScaleEstimator::inq_proportions(const VArray& l) const
{
    return VSoftMax(symmetry_matrix * l);
}

double SkeletonScaleEstimator::compute_scale(const VArray& lengths, const VArray& proportions)
{
    double scale = -DBL_MAX;
    const unsigned int n = std::min(lengths.inq_no_elements(), proportions.inq_no_elements());
    for (unsigned int j = 0; j < n; ++j) {
        const double length = lengths.inq_data_ptr()[j];
        if (length > 0.0)
            scale = std::max(scale, length / proportions.inq_data_ptr()[j]);
    }
    return scale;
}

double SkeletonScaleEstimator::log_probability(const VArray& l, const VArray& lengths) const
{
    const unsigned int classes = symmetry_matrix.inq_no_cols();
    if (l.inq_no_elements() < classes || prior_mean.size() < classes)
        return logit_prior.inq_one_log_prob(l);
    Evaluation e;
    evaluate_terms(l.inq_data_ptr(), lengths, nullptr, &e);
    return e.log_probability;
}

void SkeletonScaleEstimator::evaluate_terms(const double* l, const VArray& lengths, const double* log_lengths,
                                            Evaluation* e) const
{
    // The optimiser evaluates this some thousand times a fit: plain loops,
    // no temporary arrays. ln f_j = (ln len_j - z_j) - max_k (ln len_k - z_k)
    // over the measured bones.
    const unsigned int classes = symmetry_matrix.inq_no_cols();
    double lp = prior_log_normaliser;
    for (unsigned int c = 0; c < classes; ++c) {
        const double d = l[c] - prior_mean[c];
        lp -= 0.5 * d * d * prior_inverse_variance[c];
    }
    const unsigned int n = std::min({symmetry_matrix.inq_no_rows(), lengths.inq_no_elements(), max_bones});
    const double* len = lengths.inq_data_ptr();
    e->bones = n;
    e->scale_bone = -1;
    double top = -HUGE_VAL;
    for (unsigned int j = 0; j < n; ++j) {
        e->measured[j] = len[j] > 0.0;
        if (!e->measured[j])
            continue;
        double z = 0.0;
        for (const auto& cw : bone_classes[j])
            z += cw.second * l[cw.first];
        e->log_f[j] = (log_lengths ? log_lengths[j] : std::log(len[j])) - z;
        if (e->log_f[j] > top) {
            top = e->log_f[j];
            e->scale_bone = static_cast<int>(j);
        }
    }
    const double a1 = foreshortening_prior.inq_a() - 1.0, b1 = foreshortening_prior.inq_b() - 1.0;
    const double norm = foreshortening_prior.inq_log_normaliser();
    for (unsigned int j = 0; j < n; ++j) {
        if (!e->measured[j])
            continue;
        const double lf = e->log_f[j] -= top;
        const double f = e->f[j] = std::exp(lf);
        e->held[j] = lf >= log_largest_foreshortening;
        e->odds[j] = e->held[j] ? 0.0 : f / (1.0 - f);
        lp += norm + (e->held[j] ? held_log_density : a1 * lf + b1 * std::log(1.0 - f));
    }
    e->log_probability = lp;
}

double SkeletonScaleEstimator::bone_log_density(double log_f) const
{
    if (log_f >= log_largest_foreshortening)
        return held_log_density;
    return (foreshortening_prior.inq_a() - 1.0) * log_f +
           (foreshortening_prior.inq_b() - 1.0) * std::log(1.0 - std::exp(log_f));
}

double SkeletonScaleEstimator::bone_log_density_change(const Evaluation& e, unsigned int j, double u,
                                                       double expm1_u) const
{
    const double moved = e.log_f[j] + u;
    const bool held = moved >= log_largest_foreshortening;
    if (held && e.held[j])
        return 0.0;
    if (held || e.held[j])
        return bone_log_density(moved) - bone_log_density(e.log_f[j]);
    // ln(1 - f e^u) - ln(1 - f) = ln(1 - odds (e^u - 1)), without the
    // cancellation of subtracting two nearly equal logs.
    return (foreshortening_prior.inq_a() - 1.0) * u +
           (foreshortening_prior.inq_b() - 1.0) * log_one_plus(-e.odds[j] * expm1_u);
}

void SkeletonScaleEstimator::cost_differences(const double* l, const Evaluation& e, double step, double* out) const
{
    const unsigned int classes = symmetry_matrix.inq_no_cols();
    const double per_step = 1.0 / step;
    double moved_by[max_bones];
    for (unsigned int c = 0; c < classes; ++c) {
        // The step as the stepped logit holds it.
        const double delta = (l[c] + step) - l[c];
        const double d = l[c] - prior_mean[c];
        double change = -0.5 * delta * (2.0 * d + delta) * prior_inverse_variance[c];
        // While the bone fixing the scale is outside the class and the
        // class's bones stay below it, only they change.
        bool only_class = e.scale_bone >= 0;
        double class_change = 0.0, u0 = 0.0, e0 = 0.0;
        for (const auto& bw : class_bones[c]) {
            const unsigned int j = bw.first;
            if (j >= e.bones || !e.measured[j])
                continue;
            const double u = -bw.second * delta;
            if (static_cast<int>(j) == e.scale_bone || e.log_f[j] + u > 0.0) {
                only_class = false;
                break;
            }
            if (u == 0.0)
                continue;
            if (u != u0)
                u0 = u, e0 = exp_minus_one(u);
            class_change += bone_log_density_change(e, j, u, e0);
        }
        if (only_class) {
            out[c] = -(change + class_change) * per_step;
            continue;
        }
        std::fill(moved_by, moved_by + e.bones, 0.0);
        for (const auto& bw : class_bones[c])
            if (bw.first < e.bones)
                moved_by[bw.first] -= bw.second * delta;
        // The new scale bone's log foreshortening before the shift; the old
        // one's is exactly 0, so this is the shift every bone takes.
        double shift = -HUGE_VAL;
        for (unsigned int j = 0; j < e.bones; ++j)
            if (e.measured[j])
                shift = std::max(shift, e.log_f[j] + moved_by[j]);
        // Two moves recur: the bones of the class, and the others by the
        // shift alone.
        u0 = 0.0, e0 = 0.0;
        double u1 = 0.0, e1 = 0.0;
        for (unsigned int j = 0; j < e.bones; ++j) {
            if (!e.measured[j])
                continue;
            const double u = moved_by[j] - shift;
            if (u == 0.0)
                continue;
            if (u != u0 && u != u1) {
                u1 = u0, e1 = e0;
                u0 = u, e0 = exp_minus_one(u);
            }
            change += bone_log_density_change(e, j, u, u == u0 ? e0 : e1);
        }
        out[c] = -change * per_step;
    }
}

VArray SkeletonScaleEstimator::inq_cost_differences(const VArray& l, const VArray& lengths, double step) const
{
    const unsigned int classes = symmetry_matrix.inq_no_cols();
    if (l.inq_no_elements() != classes || prior_mean.size() < classes || !(step > 0.0) || !std::isfinite(step))
        return VArray();
    Evaluation e;
    evaluate_terms(l.inq_data_ptr(), lengths, nullptr, &e);
    VArray out(classes, 1);
    cost_differences(l.inq_data_ptr(), e, step, out.inq_data_ptr());
    return out;
}

double SkeletonScaleEstimator::compute_log_probability(const SkeletonScaleEstimate& estimate,
                                                       const VArray& lengths) const
{
    return log_probability(estimate.length_logits, lengths);
}

double SkeletonScaleEstimator::compute_cost_function()
{
    if (!fitting)
        return -1.0;
    ++evaluations;
    const unsigned int classes = symmetry_matrix.inq_no_cols();
    if (logits.inq_no_elements() < classes || prior_mean.size() < classes)
        return -logit_prior.inq_one_log_prob(logits);
    evaluate_terms(logits.inq_data_ptr(), bone_lengths,
                   log_bone_lengths.size() == bone_lengths.inq_no_elements() ? log_bone_lengths.data() : nullptr,
                   &last);
    last_logits.assign(logits.inq_data_ptr(), logits.inq_data_ptr() + classes);
    const double cost = -last.log_probability;
    if (cost < lowest_cost) {
        lowest_cost = cost;
        lowest_logits = last_logits;
    }
    return cost;
}

void SkeletonScaleEstimator::compute_cost_function_gradient()
{
    const unsigned int classes = symmetry_matrix.inq_no_cols();
    // Anything else is left to the optimiser's own differencing.
    if (!fitting || logits.inq_no_elements() != classes || prior_mean.size() < classes)
        return;
    if (last_logits.size() != classes || !std::equal(last_logits.begin(), last_logits.end(), logits.inq_data_ptr()))
        compute_cost_function();
    differences.resize(classes);
    cost_differences(logits.inq_data_ptr(), last, fd_step, differences.data());
    set_gradient(0, differences.data());
}

int SkeletonScaleEstimator::inq_run_iterations_left() const
{
    // The minimiser evaluates the cost once at its start and at most once
    // per line-search trial, and a run ends with one more evaluation.
    const long left = (max_evaluations - evaluations - 2) / line_search_trials;
    return static_cast<int>(std::max(0L, std::min<long>(left, INT_MAX)));
}

double SkeletonScaleEstimator::run_from_lowest(bool* limited)
{
    initialise(inq_run_iterations_left(), -1);
    add_parameter(&logits, 0.0);
    set_show_progress_every_n_iter(-1);
    set_line_search(LBFGS_LINESEARCH_BACKTRACKING_WOLFE, line_search_trials);
    *limited = optimise() == 2;
    // A failed line search leaves the point it started from; a trial may
    // have gone lower, and a restart that ends higher than an earlier run
    // keeps the earlier point.
    const double current = compute_cost_function();
    if (lowest_cost < current && lowest_logits.size() == logits.inq_no_elements()) {
        std::copy(lowest_logits.begin(), lowest_logits.end(), logits.inq_data_ptr());
        return lowest_cost;
    }
    return current;
}

SkeletonScaleEstimate SkeletonScaleEstimator::fit_scale(const Skeleton& skeleton)
{
    VSRand(1);
    bone_lengths = skeleton.inq_bone_length_array();
    logits = logit_prior.inq_mean();
    SkeletonScaleEstimate result;
    result.length_logits = logits;
    result.props = inq_proportions(logits);
    result.foreshortening = VArray(SkeletonInitialiser::inq_no_bones(), 1);

    // Without a measured bone there is nothing to explain: the scale stays 0
    // (the empty estimate) rather than the most negative double that no
    // length would give, which would pass for a fitted estimate.
    if (bone_lengths.inq_no_elements() != SkeletonInitialiser::inq_no_bones()) {
        VWarn("SkeletonScaleEstimator::fit_scale -- the skeleton does not have the standard bones\n");
        return result;
    }
    if (!all_finite(bone_lengths)) {
        VWarn("SkeletonScaleEstimator::fit_scale -- a bone length is not finite\n");
        return result;
    }
    if (compute_scale(bone_lengths, result.props) <= 0.0) {
        VWarn("SkeletonScaleEstimator::fit_scale -- no bone has a length to fit\n");
        return result;
    }

    fitting = true;
    last_logits.clear();
    log_bone_lengths.clear();
    for (unsigned int j = 0; j < bone_lengths.inq_no_elements(); ++j) {
        const double length = bone_lengths.inq_data_ptr()[j];
        log_bone_lengths.push_back(length > 0.0 ? std::log(length) : 0.0);
    }
    fd_step = 1e-6;
    lowest_cost = HUGE_VAL;
    lowest_logits.clear();
    evaluations = 0;
    restarts = 0;
    // A prior of extreme values can make every restart gain, or keep a run
    // from converging: the restarts, and the evaluations the runs may take,
    // are limited.
    double previous = compute_cost_function();
    bool limited = inq_run_iterations_left() < 1;
    if (!limited) {
        double current = run_from_lowest(&limited);
        while (!limited && previous - current >= restart_gain) {
            if (restarts == max_restarts) {
                VWarn("SkeletonScaleEstimator::fit_scale -- the fit still gains after %d restarts, keeping its "
                      "lowest point\n",
                      restarts);
                break;
            }
            limited = inq_run_iterations_left() < 1;
            if (limited)
                break;
            previous = current;
            double* l = logits.inq_data_ptr();
            for (unsigned int k = 0; k < logits.inq_no_elements(); ++k)
                l[k] += restart_spread * VRandNormal();
            current = run_from_lowest(&limited);
            ++restarts;
        }
    }
    if (limited)
        VWarn("SkeletonScaleEstimator::fit_scale -- the fit has used its %ld cost evaluations, keeping its lowest "
              "point\n",
              max_evaluations);

    result.length_logits = logits;
    result.props = inq_proportions(logits);
    result.scale = compute_scale(bone_lengths, result.props);
    double* f = result.foreshortening.inq_data_ptr();
    for (unsigned int j = 0; j < bone_lengths.inq_no_elements(); ++j)
        f[j] = bone_lengths.inq_data_ptr()[j] / (result.props.inq_data_ptr()[j] * result.scale);
    return result;
}

}  // namespace BodySculpting
