// MultiClassLogistic: multi-class logistic regression with a bias feature.
//
// F features, K classes and (F + 1)(K - 1) parameters theta grouped by
// class: class k < K - 1 has the weights theta[k(F+1) + j], j < F, then the
// bias theta[k(F+1) + F]; the last class has none and scores 0. Scores
// s_k = theta_k . x + bias_k; probabilities p_k = exp(s_k - m) / sum exp(s - m)
// with m the largest score.
//
// train minimises, from the current theta,
//   (1/n) sum_i w_i (-ln p_{t_i}(x_i)) + (reg_strength / 2) |theta|^2
// over the rows whose target is not negative (n counts those; a negative
// target is an unknown class), w_i the row's weight (1 without weights),
// with L-BFGS (liblbfgs) on the analytic gradient: at most max_iterations
// iterations, stopping when |g| / max(1, |theta|) < tolerance. The optimiser
// sees the parameters of the features standardised over the training rows
// (the same objective, better conditioned), so the stopping test is taken
// in those coordinates.
//
// Stored in an element with "nFeatures", "nClasses", one <property name=
// value=> child for "regularizer" and one for "regStrength", and theta as an
// XmlCodec vector on the element itself.
#pragma once

#include "SkinHairFinder/Learning/XmlNode.h"

#include <vector>

namespace SkinHair {

class MultiClassLogistic
{
public:
    // Sets F and K (F >= 0, K >= 1) and theta to zeros; false otherwise.
    bool initialize(int no_features, int no_classes);

    // False (warning, theta unchanged) when not initialised, for rows of
    // another length than F, a target of K or more, weights not one per row
    // (when given) or negative or not finite, no row of known class, or a
    // regularizer other than 0.
    bool train(const std::vector<std::vector<double>>& features, const std::vector<int>& targets,
               const std::vector<double>& weights = {});

    // The objective above at the current theta (gradient into grad when not
    // null); not a number for data train would refuse.
    double objective(const std::vector<std::vector<double>>& features, const std::vector<int>& targets,
                     const std::vector<double>& weights, std::vector<double>* grad = nullptr) const;

    // False (output untouched) when not initialised or for a row of another
    // length than F.
    bool class_marginals(const std::vector<double>& row, std::vector<double>& probabilities) const;
    bool scores(const std::vector<double>& row, std::vector<double>& out) const;
    // Per row the class of highest score, the lowest index on ties; -1 for a
    // row that cannot be scored.
    std::vector<int> classifications(const std::vector<std::vector<double>>& rows) const;

    bool save(XmlNode& node) const;
    // Checks everything before changing anything: false (warning) for a
    // missing or bad "nFeatures" or "nClasses", a property without name or
    // with a value that does not convert, a theta of another length than
    // (F + 1)(K - 1), or values that are not finite.
    bool load(const XmlNode& node);

    bool inq_initialised() const { return k >= 1; }
    int no_features() const { return f; }
    int no_classes() const { return k; }
    const std::vector<double>& inq_theta() const { return theta; }
    // False unless theta holds (F + 1)(K - 1) finite values.
    bool set_theta(const std::vector<double>& values);

    int regularizer = 0;
    double reg_strength = 1e-9;
    int max_iterations = 1000;
    double tolerance = 1e-3;

private:
    int f = 0, k = 0;
    std::vector<double> theta;
};

}  // namespace SkinHair
