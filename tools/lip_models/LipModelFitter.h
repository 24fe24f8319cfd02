// LipModelFitter: the fits behind the lip finder's and the mouth-closed
// classifier's files, on samples the lip tool gathered from real mouths.
//
// - Shape mixtures: expectation-maximisation (full covariances) on one
//   sample per column, every component's covariance then raised by a floor
//   times the identity, so that a few mouths in many dimensions still give
//   invertible, not over-confident Gaussians.
// - Components from weights: per component the weighted mean and the
//   weighted (population) covariance of the samples plus the floor; the
//   mixing weights are the weights' shares. The error mixtures are made so,
//   on the feature mixture's responsibilities.
// - Transition costs: for every step from column i to i + 1 the weighted
//   counts of the row steps d = y[i + 1] - y[i] (-K .. K; larger steps are
//   counted at +-K) over the outlines, pooled over the columns i - window ..
//   i + window, plus prior counts (`prior` in all) shaped as a Gaussian of
//   d of `sigma` rows; the cost is -log of the smoothed frequency.
//   (W - 1) x (2K + 1), column K + d the cost of d.
// - Bagged members: a VClassifyLogRegBagging of `count` members trained on
//   the columns with labels 0 (open) / 1 (closed) after seeding the
//   generators, each member written as the logistic regression's side file
//   (uint32 n, float64 bias, n weights, n scales) as prefix_<k>.bin.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <vector>

namespace LipModels {

class LipModelFitter
{
public:
    // EM on data (D x N) with K components, each covariance + floor I,
    // the k-means start drawn after seeding the thread's generator.
    // False (a warning from the fit) when the fit refuses the data.
    static bool s_fit_mixture(const HLXVisionLib::VArray& data, unsigned int K, double floor, int seed,
                              HLXVisionLib::VProbModelMixGauss* out);
    // Component k from the samples weighted by row k of weights (K x N);
    // a component whose weights sum to almost nothing takes all samples
    // equally. Empty for sizes that do not match.
    static HLXVisionLib::VProbModelMixGauss s_weighted_components(const HLXVisionLib::VArray& data,
                                                                  const HLXVisionLib::VArray& weights, double floor);
    // The transition costs of outlines (each `width` rows) weighted by
    // sample; empty for no outline or lengths other than width.
    static HLXVisionLib::VArray s_transition_costs(const std::vector<std::vector<int>>& outlines,
                                                   const std::vector<double>& weights, int width, int K, int window,
                                                   double prior, double sigma);
    // Trains and writes the members; false when training or a write fails.
    static bool s_train_members(const HLXVisionLib::VArray& features, const std::vector<int>& labels, int count,
                                int seed, const HLXVisionLib::VString& folder_with_slash,
                                const HLXVisionLib::VString& prefix);
};

}  // namespace LipModels
