/*
 * Fits and applies a softmax classifier in which the last class has a fixed score of 0 and each
 * other class owns f weights followed by an offset in theta. train checks its input, standardises
 * the features inside the optimiser only, runs L-BFGS through the callbacks below, and maps the
 * result back to the original features. Scores, probabilities and classifications therefore work
 * on rows on the same scale as those given to train. initialize or load must give the model its
 * shape before it can be used, and load replaces that shape together with the parameters.
 */
#include "SkinHairFinder/Learning/MultiClassLogistic.h"

#include "SkinHairFinder/Learning/LearningLog.h"
#include "SkinHairFinder/Learning/XmlCodec.h"

#include <lbfgs.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace SkinHair {

namespace {

void warn(const std::string& text)
{
    LearningLog::s_message(LearningLog::WARNING, text, "MultiClassLogistic");
}

// All that one evaluation needs, passed through L-BFGS as its instance pointer. The pointers are
// borrowed from the caller's arguments, so a Problem must not outlive the call that builds it.
struct Problem {
    const MultiClassLogistic* model;
    const std::vector<std::vector<double>>* features;
    const std::vector<int>* targets;
    const std::vector<double>* weights;
    int f, k;
    double reg;
    double n;
    // The optimiser runs on standardised features (x - shift) / scale: the
    // same objective in better-conditioned coordinates. theta of the
    // original features = the map below of the optimiser's variables.
    std::vector<double> shift, scale;
    // Scratch space for the callback, mutable because the callback sees the Problem as const. Two
    // evaluations must not share one Problem at the same time.
    mutable std::vector<double> theta, grad;
};

// Optimiser variables -> theta: w_j = w'_j / s_j, b = b' - sum w'_j m_j / s_j.
void to_theta(const Problem& p, const double* x, double* theta)
{
    // Class blocks of f + 1 values follow one another, with the offset last. For one feature of
    // shift 5 and scale 2, w' = 6 and b' = 1 become w = 3 and b = 1 - 15 = -14; at x = 7 both
    // forms score 7.
    for (int c = 0; c < p.k - 1; ++c) {
        const double* xc = x + static_cast<size_t>(c) * static_cast<size_t>(p.f + 1);
        double* tc = theta + static_cast<size_t>(c) * static_cast<size_t>(p.f + 1);
        double b = xc[p.f];
        for (int j = 0; j < p.f; ++j) {
            tc[j] = xc[j] / p.scale[static_cast<size_t>(j)];
            b -= tc[j] * p.shift[static_cast<size_t>(j)];
        }
        tc[p.f] = b;
    }
}

// theta -> optimiser variables: w'_j = w_j s_j, b' = b + sum w_j m_j.
void from_theta(const Problem& p, const double* theta, double* x)
{
    // The exact inverse of to_theta: w = 3 and b = -14 with shift 5 and scale 2 go back to w' = 6
    // and b' = 1.
    for (int c = 0; c < p.k - 1; ++c) {
        const double* tc = theta + static_cast<size_t>(c) * static_cast<size_t>(p.f + 1);
        double* xc = x + static_cast<size_t>(c) * static_cast<size_t>(p.f + 1);
        double b = tc[p.f];
        for (int j = 0; j < p.f; ++j) {
            xc[j] = tc[j] * p.scale[static_cast<size_t>(j)];
            b += tc[j] * p.shift[static_cast<size_t>(j)];
        }
        xc[p.f] = b;
    }
}

// The gradient in theta -> the gradient in the optimiser's variables (the
// transpose of to_theta's map).
void gradient_to_variables(const Problem& p, const double* g_theta, double* g)
{
    // By the chain rule a change of w'_j moves w_j by 1 / s_j and the offset by -m_j / s_j, so
    // both gradients enter. With g_w = 4, g_b = 1, shift 5 and scale 2 the result is (4 - 5) / 2 =
    // -0.5.
    for (int c = 0; c < p.k - 1; ++c) {
        const double* gt = g_theta + static_cast<size_t>(c) * static_cast<size_t>(p.f + 1);
        double* gc = g + static_cast<size_t>(c) * static_cast<size_t>(p.f + 1);
        for (int j = 0; j < p.f; ++j)
            gc[j] = (gt[j] - gt[p.f] * p.shift[static_cast<size_t>(j)]) / p.scale[static_cast<size_t>(j)];
        gc[p.f] = gt[p.f];
    }
}

// Objective and gradient at x (length (f + 1)(k - 1)).
double evaluate_at(const Problem& p, const double* x, double* g)
{
    const int f = p.f, k = p.k;
    const size_t dim = static_cast<size_t>(f + 1) * static_cast<size_t>(k - 1);
    // A null g asks for the value only. Otherwise g is cleared first, because the rows add to it.
    if (g)
        std::fill(g, g + dim, 0.0);
    std::vector<double> s(static_cast<size_t>(k));
    double loss = 0.0;
    const std::vector<std::vector<double>>& rows = *p.features;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int t = (*p.targets)[i];
        // Rows with a negative target add nothing to the loss, and p.n does not count them either,
        // so they do not dilute the mean.
        if (t < 0)
            continue;
        const double w = p.weights->empty() ? 1.0 : (*p.weights)[i];
        const std::vector<double>& row = rows[i];
        // Starting from 0 makes m the largest of all k scores, the fixed one included. Subtracting
        // it keeps the exponentials at or below 1: scores 800 and 0 give exp(0) + exp(-800), about
        // 1, and log_z = 800, where exp(800) would overflow.
        double m = 0.0;  // the last class scores 0
        for (int c = 0; c < k - 1; ++c) {
            const double* th = x + static_cast<size_t>(c) * static_cast<size_t>(f + 1);
            double v = th[f];
            for (int j = 0; j < f; ++j)
                v += th[j] * row[static_cast<size_t>(j)];
            s[static_cast<size_t>(c)] = v;
            m = std::max(m, v);
        }
        s[static_cast<size_t>(k - 1)] = 0.0;
        double z = 0.0;
        for (int c = 0; c < k; ++c)
            z += std::exp(s[static_cast<size_t>(c)] - m);
        const double log_z = m + std::log(z);
        loss += w * (log_z - s[static_cast<size_t>(t)]);
        if (g) {
            for (int c = 0; c < k - 1; ++c) {
                const double pc = std::exp(s[static_cast<size_t>(c)] - log_z);
                // The derivative of this row's loss by the score of class c is probability less
                // indicator. With two classes, all scores 0, weight 1 and target 0, it is (0.5 -
                // 1) / n. The last class has no parameters and so no gradient block.
                const double d = w * (pc - (c == t ? 1.0 : 0.0)) / p.n;
                double* gc = g + static_cast<size_t>(c) * static_cast<size_t>(f + 1);
                for (int j = 0; j < f; ++j)
                    gc[j] += d * row[static_cast<size_t>(j)];
                gc[f] += d;
            }
        }
    }
    // The penalty covers every parameter, offsets included, and is taken on the x passed in.
    // Training passes theta of the original features, so standardising does not alter what is
    // penalised.
    double norm2 = 0.0;
    for (size_t j = 0; j < dim; ++j) {
        norm2 += x[j] * x[j];
        if (g)
            g[j] += p.reg * x[j];
    }
    return loss / p.n + 0.5 * p.reg * norm2;
}

lbfgsfloatval_t lbfgs_evaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, const int,
                               const lbfgsfloatval_t)
{
    const Problem& p = *static_cast<const Problem*>(instance);
    // The order matters: evaluate_at reads the theta filled here, and its gradient must be mapped
    // back before L-BFGS sees it, or value and gradient would belong to different coordinates.
    to_theta(p, x, p.theta.data());
    const double fx = evaluate_at(p, p.theta.data(), p.grad.data());
    gradient_to_variables(p, p.grad.data(), g);
    return fx;
}

int lbfgs_progress(void*, const lbfgsfloatval_t*, const lbfgsfloatval_t*, const lbfgsfloatval_t fx,
                   const lbfgsfloatval_t xnorm, const lbfgsfloatval_t gnorm, const lbfgsfloatval_t,
                   int, int k, int)
{
    // The level is tested first so that the text is not built at each iteration when progress is
    // hidden.
    if (LearningLog::s_inq_shown(LearningLog::PROGRESS))
        LearningLog::s_message(LearningLog::PROGRESS, "L-BFGS iteration " + std::to_string(k) + ": f = " +
                                                          std::to_string(fx) + ", |x| = " + std::to_string(xnorm) +
                                                          ", |g| = " + std::to_string(gnorm));
    // Any other value would make L-BFGS stop.
    return 0;
}

}  // namespace

bool MultiClassLogistic::initialize(int no_features, int no_classes)
{
    // The number of parameters is worked out in double so that a large product is compared with
    // the limit instead of wrapping. The limit is that of int because L-BFGS takes its dimension
    // as one.
    if (no_features < 0 || no_classes < 1 ||
        (double(no_features) + 1.0) * double(no_classes - 1) > double(std::numeric_limits<int>::max())) {
        warn("MultiClassLogistic::initialize -- " + std::to_string(no_features) + " features and " +
             std::to_string(no_classes) + " classes cannot be taken\n");
        return false;
    }
    f = no_features;
    k = no_classes;
    // Earlier parameters are discarded. 4 features and 3 classes need 5 * 2 = 10 values; a single
    // class needs none. All zeros gives every class the same probability.
    theta.assign(static_cast<size_t>(f + 1) * static_cast<size_t>(k - 1), 0.0);
    return true;
}

double MultiClassLogistic::objective(const std::vector<std::vector<double>>& features,
                                     const std::vector<int>& targets, const std::vector<double>& weights,
                                     std::vector<double>* grad) const
{
    // NaN is the answer to any input that cannot be evaluated, and grad is then left untouched.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!inq_initialised() || features.size() != targets.size() ||
        (!weights.empty() && weights.size() != features.size()))
        return nan;
    double n = 0.0;
    for (size_t i = 0; i < features.size(); ++i) {
        if (targets[i] >= k || features[i].size() != static_cast<size_t>(f))
            return nan;
        // n counts the rows of known class, not their weights, so doubling all weights doubles the
        // data term against the penalty.
        if (targets[i] >= 0)
            n += 1.0;
    }
    if (n == 0.0)
        return nan;
    const Problem p{this, &features, &targets, &weights, f, k, reg_strength, n, {}, {}, {}, {}};
    if (grad)
        grad->assign(theta.size(), 0.0);
    return evaluate_at(p, theta.data(), grad ? grad->data() : nullptr);
}

bool MultiClassLogistic::train(const std::vector<std::vector<double>>& features, const std::vector<int>& targets,
                               const std::vector<double>& weights)
{
    if (!inq_initialised()) {
        warn("MultiClassLogistic::train -- the model is not initialised\n");
        return false;
    }
    // Any integer can be loaded or saved as regularizer, but only 0 can be trained with.
    if (regularizer != 0) {
        warn("MultiClassLogistic::train -- regularizer " + std::to_string(regularizer) +
             " is not known (0: squared norm)\n");
        return false;
    }
    if (features.size() != targets.size() || (!weights.empty() && weights.size() != features.size())) {
        warn("MultiClassLogistic::train -- features, targets and weights of different counts\n");
        return false;
    }
    double n = 0.0;
    // Every row is checked, also those with a negative target that training later skips; one bad
    // row refuses the whole call before theta is touched.
    for (size_t i = 0; i < features.size(); ++i) {
        if (features[i].size() != static_cast<size_t>(f)) {
            warn("MultiClassLogistic::train -- a row of " + std::to_string(features[i].size()) +
                 " features, not " + std::to_string(f) + "\n");
            return false;
        }
        if (targets[i] >= k) {
            warn("MultiClassLogistic::train -- target " + std::to_string(targets[i]) + " of " +
                 std::to_string(k) + " classes\n");
            return false;
        }
        if (!XmlCodec::s_all_finite(features[i]) || (!weights.empty() && (!std::isfinite(weights[i]) || weights[i] < 0.0))) {
            warn("MultiClassLogistic::train -- a feature or weight that is not a finite number, or a negative weight\n");
            return false;
        }
        if (targets[i] >= 0)
            n += 1.0;
    }
    if (n == 0.0) {
        warn("MultiClassLogistic::train -- no row of a known class\n");
        return false;
    }
    if (!std::isfinite(reg_strength) || reg_strength < 0.0) {
        warn("MultiClassLogistic::train -- the regularisation strength is negative or not finite\n");
        return false;
    }
    if (theta.empty())
        return true;  // one class: nothing to learn
    // The empty members are shift, scale and the two scratch vectors, which are filled below
    // before the first evaluation.
    Problem p{this, &features, &targets, &weights, f, k, reg_strength, n, {}, {}, {}, {}};
    p.shift.assign(static_cast<size_t>(f), 0.0);
    p.scale.assign(static_cast<size_t>(f), 1.0);
    {
        std::vector<double> sum(static_cast<size_t>(f), 0.0), sum2(static_cast<size_t>(f), 0.0);
        for (size_t i = 0; i < features.size(); ++i) {
            if (targets[i] < 0)
                continue;
            // Only rows of known class count here, without their weights. Shift and scale just
            // choose the optimiser's coordinates and are undone afterwards, so they affect its
            // path and stopping point but not the objective.
            for (size_t j = 0; j < static_cast<size_t>(f); ++j) {
                sum[j] += features[i][j];
                sum2[j] += features[i][j] * features[i][j];
            }
        }
        for (size_t j = 0; j < static_cast<size_t>(f); ++j) {
            const double m = sum[j] / n, v = sum2[j] / n - m * m;
            p.shift[j] = m;
            // A feature that hardly varies keeps scale 1, since dividing by a spread near 0 would
            // blow up the maps. A column that holds 3 throughout gets shift 3 and scale 1.
            if (v > 1e-24 && std::isfinite(v))
                p.scale[j] = std::sqrt(v);
        }
    }
    const int dim = static_cast<int>(theta.size());
    p.theta.assign(theta.size(), 0.0);
    p.grad.assign(theta.size(), 0.0);
    // x belongs to this function and must be released with lbfgs_free, which comes before both
    // later returns.
    lbfgsfloatval_t* x = lbfgs_malloc(dim);
    if (!x) {
        warn("MultiClassLogistic::train -- no memory for the optimiser\n");
        return false;
    }
    // The search starts from the current theta, so a second train continues from the first; call
    // initialize to begin again from zeros.
    from_theta(p, theta.data(), x);
    lbfgs_parameter_t param;
    lbfgs_parameter_init(&param);
    // L-BFGS takes 0 to mean no limit, so at least 1 is passed to keep the run bounded.
    param.max_iterations = std::max(max_iterations, 1);
    // The tolerance is compared with the gradient norm relative to the size of x, both in the
    // standardised variables.
    param.epsilon = tolerance;
    lbfgsfloatval_t fx = 0.0;
    // The return code is only logged. A run that stops at the iteration limit reports a nonzero
    // code but still leaves a usable x, so the finiteness test below decides whether the result is
    // accepted.
    const int rc = lbfgs(dim, x, &fx, lbfgs_evaluate, lbfgs_progress, const_cast<Problem*>(&p), &param);
    LearningLog::s_message(LearningLog::VERBOSE,
                           "MultiClassLogistic::train -- L-BFGS ended with code " + std::to_string(rc) +
                               ", objective " + std::to_string(fx));
    std::vector<double> result(theta.size());
    to_theta(p, x, result.data());
    lbfgs_free(x);
    if (!XmlCodec::s_all_finite(result)) {
        warn("MultiClassLogistic::train -- the optimiser left values that are not finite; theta kept\n");
        return false;
    }
    theta.swap(result);
    return true;
}

bool MultiClassLogistic::scores(const std::vector<double>& row, std::vector<double>& out) const
{
    if (!inq_initialised() || row.size() != static_cast<size_t>(f))
        return false;
    // The last class keeps the 0 set here, as the loop stops before it. evaluate_at fixes the same
    // class at 0, and the two must agree.
    out.assign(static_cast<size_t>(k), 0.0);
    for (int c = 0; c < k - 1; ++c) {
        const double* th = theta.data() + static_cast<size_t>(c) * static_cast<size_t>(f + 1);
        double v = th[f];
        for (int j = 0; j < f; ++j)
            v += th[j] * row[static_cast<size_t>(j)];
        out[static_cast<size_t>(c)] = v;
    }
    return true;
}

bool MultiClassLogistic::class_marginals(const std::vector<double>& row, std::vector<double>& probabilities) const
{
    std::vector<double> s;
    if (!scores(row, s))
        return false;
    // Subtracting the largest score leaves the ratios unchanged and makes the largest exponential
    // 1, so z is at least 1 and cannot overflow. Scores ln 3 and 0 become 1 and 1/3, and dividing
    // by 4/3 gives 0.75 and 0.25.
    const double m = *std::max_element(s.begin(), s.end());
    double z = 0.0;
    for (double& v : s) {
        v = std::exp(v - m);
        z += v;
    }
    for (double& v : s)
        v /= z;
    // The caller's vector changes only on success; a refused row leaves it as it was.
    probabilities.swap(s);
    return true;
}

std::vector<int> MultiClassLogistic::classifications(const std::vector<std::vector<double>>& rows) const
{
    // Rows that scores refuses keep -1, which ConfusionMatrix leaves out of its counts.
    std::vector<int> out(rows.size(), -1);
    std::vector<double> s;
    for (size_t i = 0; i < rows.size(); ++i)
        if (scores(rows[i], s))
            out[i] = static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
    // On equal scores max_element picks the first, so the lowest class index wins; with theta all
    // zeros each accepted row goes to class 0.
    return out;
}

bool MultiClassLogistic::set_theta(const std::vector<double>& values)
{
    // The length must match the present shape, so initialize or load has to come first.
    if (!inq_initialised() || values.size() != theta.size() || !XmlCodec::s_all_finite(values))
        return false;
    theta = values;
    return true;
}

bool MultiClassLogistic::save(XmlNode& node) const
{
    node.add_attribute("nFeatures", std::to_string(f));
    node.add_attribute("nClasses", std::to_string(k));
    XmlNode r = node.add_child("property");
    r.add_attribute("name", "regularizer");
    r.add_attribute("value", std::to_string(regularizer));
    XmlNode s = node.add_child("property");
    s.add_attribute("name", "regStrength");
    // std::to_string writes six decimals and would turn a strength of 1e-7 into 0.000000, hence
    // the separate formatter.
    s.add_attribute("value", XmlCodec::s_format_double(reg_strength));
    // The parameters are written to the node itself, beside the property children, and load reads
    // them from the same place.
    XmlCodec::s_write_vector(node, theta);
    return true;
}

bool MultiClassLogistic::load(const XmlNode& node)
{
    long long new_f = 0, new_k = 0;
    if (!XmlCodec::s_parse_int(node.inq_attribute("nFeatures"), new_f) ||
        !XmlCodec::s_parse_int(node.inq_attribute("nClasses"), new_k) || new_f < 0 || new_k < 1 ||
        (double(new_f) + 1.0) * double(new_k - 1) > double(std::numeric_limits<int>::max())) {
        warn("MultiClassLogistic::load -- no valid \"nFeatures\" or \"nClasses\"\n");
        return false;
    }
    // A property that is absent keeps the object's present value, so an element without them still
    // loads.
    int new_regularizer = regularizer;
    double new_strength = reg_strength;
    for (pugi::xml_node c = node.inq_pugi().child("property"); c; c = c.next_sibling("property")) {
        const pugi::xml_attribute name = c.attribute("name"), value = c.attribute("value");
        if (!name || !value) {
            warn("MultiClassLogistic::load -- a property without name or value\n");
            return false;
        }
        // Properties with other names are passed over; when a name occurs twice, the later one
        // wins.
        if (std::strcmp(name.value(), "regularizer") == 0) {
            long long v = 0;
            if (!XmlCodec::s_parse_int(value.value(), v) || v < std::numeric_limits<int>::min() ||
                v > std::numeric_limits<int>::max()) {
                warn("MultiClassLogistic::load -- regularizer \"" + std::string(value.value()) + "\" is not an integer\n");
                return false;
            }
            new_regularizer = static_cast<int>(v);
        } else if (std::strcmp(name.value(), "regStrength") == 0) {
            double v = 0.0;
            if (!XmlCodec::s_parse_double(value.value(), v) || !std::isfinite(v)) {
                warn("MultiClassLogistic::load -- regStrength \"" + std::string(value.value()) + "\" is not a number\n");
                return false;
            }
            new_strength = v;
        }
    }
    std::vector<double> values;
    if (!XmlCodec::s_read_vector(node, values)) {
        warn("MultiClassLogistic::load -- the parameters are missing or malformed\n");
        return false;
    }
    // The count must fit the shape just read, not the old one: 2 features and 3 classes need 3 * 2
    // = 6 values.
    if (values.size() != static_cast<size_t>(new_f + 1) * static_cast<size_t>(new_k - 1) || !XmlCodec::s_all_finite(values)) {
        warn("MultiClassLogistic::load -- the parameters are not (nFeatures + 1)(nClasses - 1) finite values\n");
        return false;
    }
    // From here nothing can fail, so shape, parameters and settings change together or, after an
    // earlier return, not at all.
    f = static_cast<int>(new_f);
    k = static_cast<int>(new_k);
    theta.swap(values);
    regularizer = new_regularizer;
    reg_strength = new_strength;
    return true;
}

}  // namespace SkinHair
