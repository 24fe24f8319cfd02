/*
 * Learns a shift mu and a factor beta for each feature, applies them to rows in place, and stores
 * them in or reads them from an XML element. train, load and set each replace both vectors
 * together, so mu and beta keep one common length, which transform relies on when it checks a row
 * against mu alone. An object that has none of these behind it has zero features and accepts only
 * empty rows.
 */
#include "SkinHairFinder/Learning/FeatureWhitener.h"

#include "SkinHairFinder/Learning/LearningLog.h"
#include "SkinHairFinder/Learning/XmlCodec.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace SkinHair {

namespace {

void warn(const std::string& text)
{
    LearningLog::s_message(LearningLog::WARNING, text, "FeatureWhitener");
}

}  // namespace

bool FeatureWhitener::train(const std::vector<std::vector<double>>& rows)
{
    if (rows.empty()) {
        warn("FeatureWhitener::train -- no rows\n");
        return false;
    }
    const size_t f = rows.front().size();
    for (const std::vector<double>& r : rows)
        if (r.size() != f) {
            warn("FeatureWhitener::train -- rows of different lengths\n");
            return false;
        }
    const double eps = DBL_MIN;
    // Adding the smallest normal double to a count of 1 or more is lost in rounding, so n is in
    // effect the number of rows.
    const double n = double(rows.size()) + eps;
    std::vector<double> sum(f, 0.0), sum2(f, 0.0);
    for (const std::vector<double>& r : rows)
        for (size_t j = 0; j < f; ++j) {
            sum[j] += r[j];
            sum2[j] += r[j] * r[j];
        }
    std::vector<double> new_mu(f), new_beta(f);
    for (size_t j = 0; j < f; ++j) {
        double m = sum[j] / n;
        // Mean of squares less square of the mean: the values 1 and 3 give m = 2 and v = 10 / 2 -
        // 4 = 1. Rounding can leave v slightly below 0 for a nearly constant feature; the test
        // below catches that before the square root.
        const double v = sum2[j] / n - m * m;
        if (v < eps) {
            // A constant feature is scaled to 1 instead of being centred to 0: rows that all hold
            // 4 give beta = 0.25 and mu = 0. A feature that is 0 throughout keeps beta = 1 and
            // stays 0.
            new_beta[j] = std::fabs(m) > eps ? 1.0 / m : 1.0;
            m = 0.0;
        } else {
            new_beta[j] = 1.0 / std::sqrt(v);
        }
        new_mu[j] = m;
    }
    // Both vectors are swapped in only after all rows have been used, so a refused call keeps the
    // earlier parameters.
    mu.swap(new_mu);
    beta.swap(new_beta);
    return true;
}

bool FeatureWhitener::transform(std::vector<double>& row) const
{
    if (row.size() != mu.size()) {
        warn("FeatureWhitener::transform -- a row of " + std::to_string(row.size()) + " features, not " +
             std::to_string(mu.size()) + "\n");
        return false;
    }
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = (row[j] - mu[j]) * beta[j];
    return true;
}

bool FeatureWhitener::transform(std::vector<std::vector<double>>& rows) const
{
    // All lengths are checked before the first row is changed, so a refusal never leaves the list
    // half transformed.
    for (const std::vector<double>& r : rows)
        if (r.size() != mu.size()) {
            warn("FeatureWhitener::transform -- a row of " + std::to_string(r.size()) + " features, not " +
                 std::to_string(mu.size()) + "\n");
            return false;
        }
    for (std::vector<double>& r : rows)
        transform(r);
    return true;
}

bool FeatureWhitener::save(XmlNode& node) const
{
    node.add_attribute("nFeatures", std::to_string(mu.size()));
    XmlNode m = node.add_child("mu");
    XmlCodec::s_write_vector(m, mu);
    XmlNode b = node.add_child("beta");
    XmlCodec::s_write_vector(b, beta);
    return true;
}

bool FeatureWhitener::load(const XmlNode& node)
{
    long long f = 0;
    if (!XmlCodec::s_parse_int(node.inq_attribute("nFeatures"), f) || f < 0) {
        warn("FeatureWhitener::load -- no valid \"nFeatures\"\n");
        return false;
    }
    std::vector<double> new_mu, new_beta;
    if (!XmlCodec::s_read_vector(node.child_node("mu"), new_mu) ||
        !XmlCodec::s_read_vector(node.child_node("beta"), new_beta)) {
        warn("FeatureWhitener::load -- mu or beta missing or malformed\n");
        return false;
    }
    if (static_cast<long long>(new_mu.size()) != f || static_cast<long long>(new_beta.size()) != f) {
        warn("FeatureWhitener::load -- mu or beta does not hold nFeatures values\n");
        return false;
    }
    if (!XmlCodec::s_all_finite(new_mu) || !XmlCodec::s_all_finite(new_beta)) {
        warn("FeatureWhitener::load -- mu or beta holds values that are not finite\n");
        return false;
    }
    // Reached only when both vectors have passed every check, so a failed load leaves the object
    // as it was.
    mu.swap(new_mu);
    beta.swap(new_beta);
    return true;
}

void FeatureWhitener::set(const std::vector<double>& new_mu, const std::vector<double>& new_beta)
{
    // Unequal lengths are refused because transform indexes beta by positions checked against mu's
    // size only.
    if (new_mu.size() != new_beta.size()) {
        warn("FeatureWhitener::set -- mu and beta of different lengths\n");
        return;
    }
    mu = new_mu;
    beta = new_beta;
}

}  // namespace SkinHair
