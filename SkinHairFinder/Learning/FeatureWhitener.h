// FeatureWhitener: per-feature standardisation, x[j] -> (x[j] - mu[j]) beta[j].
//
// train over n rows: mu = sum x / (n + m), v = sum x^2 / (n + m) - mu^2 with
// m the smallest normal double; beta = 1 / sqrt(v), except for a feature of
// variance below m, which gets mu = 0 and beta = 1 / mu (its former mean)
// when that mean is not below m in size, else 1.
//
// Stored in an element with "nFeatures" and the children "mu" and "beta"
// (XmlCodec vectors).
#pragma once

#include "SkinHairFinder/Learning/XmlNode.h"

#include <vector>

namespace SkinHair {

class FeatureWhitener
{
public:
    // False (warning, nothing changed) without rows or with rows of
    // different lengths.
    bool train(const std::vector<std::vector<double>>& rows);
    // False (warning, row untouched) for a row of another length than F.
    bool transform(std::vector<double>& row) const;
    bool transform(std::vector<std::vector<double>>& rows) const;

    bool save(XmlNode& node) const;
    // False (warning, nothing changed) for a missing or bad "nFeatures",
    // mu or beta, vectors of another length than F, or values that are not
    // finite numbers.
    bool load(const XmlNode& node);

    int no_features() const { return static_cast<int>(mu.size()); }
    const std::vector<double>& inq_mu() const { return mu; }
    const std::vector<double>& inq_beta() const { return beta; }
    void set(const std::vector<double>& new_mu, const std::vector<double>& new_beta);

private:
    std::vector<double> mu, beta;
};

}  // namespace SkinHair
