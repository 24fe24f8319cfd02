// SkeletonScaleEstimator: fits a skeleton's scale estimate. The nine class
// logits are moved by L-BFGS (forward-difference gradient) to maximise their
// Gaussian prior plus, per measured bone, the Beta(5, 0.5) density of its
// foreshortening; the bone that is longest relative to its proportion
// fixes the scale. Every fit reseeds the vision library's shared generator
// with 1, so fits repeat exactly. An estimator is made for one fit. The
// line searches backtrack under the Wolfe conditions for at most a dozen
// trials; every run and restart starts from, and the fit ends at, the
// lowest cost any evaluation of the fit reached. Restarts continue while
// one gains 0.01, up to a limit, and a fit evaluates the cost a limited
// number of times: it ends in bounded time whatever prior it was given.
//
// The foreshortening of bone j is len_j exp(-z_j) / max_k len_k exp(-z_k)
// (z the bone logits): the softmax normaliser drops out, and a step in one
// class logit changes only the bones of that class and, where it moves the
// bone that fixes the scale, the shift every foreshortening shares. The
// forward differences are taken term by term that way: the same quotients
// as differencing the whole cost, kinks included, without re-evaluating
// it per logit.
#pragma once

#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Models/VProbModelBeta.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace BodySculpting {

class Skeleton;

class SkeletonScaleEstimator : public HLXVisionLib::VOptNonLin
{
public:
    // The built-in prior over the class logits (diagonal), Beta(5, 0.5).
    SkeletonScaleEstimator();
    // The same with the prior's mean and standard deviations read from a
    // vision file, as two arrays in that order (the file layer throws when
    // the file cannot be opened). Arrays that cannot be read, or that are
    // not nine finite means and nine deviations whose variances and their
    // inverses are positive and finite, warn and keep the built-in prior.
    explicit SkeletonScaleEstimator(const HLXVisionLib::VString& path);
    ~SkeletonScaleEstimator() override;

    // A new estimate for the skeleton. A skeleton without a bone of
    // positive length, or with a bone count other than the standard one,
    // gets the empty estimate: scale 0, zero foreshortening, proportions
    // from the prior mean. A fit stopped by one of its limits warns and
    // keeps the lowest point it reached.
    SkeletonScaleEstimate fit_scale(const Skeleton& skeleton);
    // The limits of a fit: the restarts, and the cost evaluations, the one
    // at the prior mean included. A run is given only as many iterations as
    // the evaluations left could pay for at a full line search each, so a
    // fit near its evaluation limit stops early. The fits of the body-fit
    // photographs restart at most 14 times, those of the test people at
    // most 20 times with at most some 1300 evaluations, well inside the
    // defaults.
    static constexpr int default_max_restarts = 40;
    static constexpr long default_max_evaluations = 5000;
    void set_max_restarts(int n) { max_restarts = std::max(0, n); }
    void set_max_evaluations(long n) { max_evaluations = std::max(1L, n); }
    int inq_max_restarts() const { return max_restarts; }
    long inq_max_evaluations() const { return max_evaluations; }
    // The perturbed restarts of the last fit, and the cost evaluations
    // since it began.
    int inq_no_restarts() const { return restarts; }
    long inq_no_evaluations() const { return evaluations; }

    // The largest length / proportion over the bones of positive length;
    // the most negative double when there is none.
    static double compute_scale(const HLXVisionLib::VArray& lengths, const HLXVisionLib::VArray& proportions);
    // -1 unless a fit runs; then minus the log probability of the current
    // logits for the measured lengths.
    double compute_cost_function() override;
    // While a fit runs: hands the optimiser the forward differences of the
    // cost at the current logits (step fd_step).
    void compute_cost_function_gradient() override;
    // Log prior of the estimate's logits plus the foreshortening log
    // densities of the bones of positive length.
    double compute_log_probability(const SkeletonScaleEstimate& estimate, const HLXVisionLib::VArray& lengths) const;

    // (cost(l + step e_c) - cost(l)) / step for every class c, the cost
    // being minus compute_log_probability for the lengths; empty when the
    // logits are not one per class or the step is not positive and finite.
    HLXVisionLib::VArray inq_cost_differences(const HLXVisionLib::VArray& l, const HLXVisionLib::VArray& lengths,
                                              double step) const;

    // softmax(symmetry matrix x logits).
    HLXVisionLib::VArray inq_proportions(const HLXVisionLib::VArray& logits) const;
    const HLXVisionLib::VProbModelMVarGauss& inq_logit_prior() const { return logit_prior; }
    const HLXVisionLib::VProbModelBeta& inq_foreshortening_prior() const { return foreshortening_prior; }

    // Prior of the built-in model, class order face, neck, collar, upper
    // arm, lower arm, spine, pelvis side, upper leg, lower leg.
    static HLXVisionLib::VArray inq_builtin_prior_mean();
    static HLXVisionLib::VArray inq_builtin_prior_std();

private:
    static constexpr unsigned int max_bones = 15;

    // The terms of one evaluation, per bone: whether it is measured, the
    // log of its foreshortening (0 for the bone that fixes the scale), the
    // foreshortening, its odds f / (1 - f) and whether it is held at the
    // largest foreshortening.
    struct Evaluation {
        unsigned int bones = 0;
        // The first bone of largest foreshortening, -1 when none is measured.
        int scale_bone = -1;
        bool measured[max_bones];
        double log_f[max_bones];
        double f[max_bones];
        double odds[max_bones];
        bool held[max_bones];
        double log_probability = 0.0;
    };

    // The log probability of class logits l for the lengths.
    double log_probability(const HLXVisionLib::VArray& l, const HLXVisionLib::VArray& lengths) const;
    // Fills e for the logits (one per class) and lengths, whose logs are
    // taken unless given.
    void evaluate_terms(const double* l, const HLXVisionLib::VArray& lengths, const double* log_lengths,
                        Evaluation* e) const;
    // Beta log density of a foreshortening given by its log, less the
    // normaliser, held at the largest foreshortening.
    double bone_log_density(double log_f) const;
    // Its change when the log of the evaluation's bone j moves by u
    // (expm1_u = e^u - 1).
    double bone_log_density_change(const Evaluation& e, unsigned int j, double u, double expm1_u) const;
    void cost_differences(const double* l, const Evaluation& e, double step, double* out) const;
    void set_prior(const HLXVisionLib::VArray& mean, const HLXVisionLib::VArray& std_dev);
    // One optimiser run from the current logits, which then hold the lowest
    // point of the fit so far; returns its cost. Its iterations are limited
    // to what the fit's evaluations leave; *limited tells whether that
    // limit ended it.
    double run_from_lowest(bool* limited);
    // The iterations a run may take within the evaluations left.
    int inq_run_iterations_left() const;

    HLXVisionLib::VArray symmetry_matrix;
    HLXVisionLib::VProbModelMVarGauss logit_prior;
    HLXVisionLib::VProbModelBeta foreshortening_prior;
    HLXVisionLib::VArray bone_lengths;
    bool fitting = false;
    HLXVisionLib::VArray logits;
    // The prior's mean, inverse variances and log normaliser, unpacked.
    std::vector<double> prior_mean;
    std::vector<double> prior_inverse_variance;
    double prior_log_normaliser = 0.0;
    // The Beta log density, less its normaliser, of the largest
    // foreshortening.
    double held_log_density = 0.0;
    // Per class, the bones its logit enters and the symmetry matrix's
    // weight there; per bone, the classes and weights.
    std::vector<std::vector<std::pair<unsigned int, double>>> class_bones;
    std::vector<std::vector<std::pair<unsigned int, double>>> bone_classes;
    // The evaluation of the last cost, for the differences at the same
    // logits.
    Evaluation last;
    std::vector<double> last_logits;
    std::vector<double> log_bone_lengths;
    std::vector<double> differences;
    // The lowest cost any evaluation of the fit reached, and its logits.
    double lowest_cost = 0.0;
    std::vector<double> lowest_logits;
    int max_restarts = default_max_restarts;
    long max_evaluations = default_max_evaluations;
    // The cost evaluations and restarts of the fit.
    long evaluations = 0;
    int restarts = 0;
};

}  // namespace BodySculpting
