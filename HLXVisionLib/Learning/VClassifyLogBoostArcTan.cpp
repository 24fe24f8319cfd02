/*
 * Fits and evaluates a boosted two-label model: the logistic function of a bias plus a weighted
 * sum of arctangents, each taken of a linear function of the standardised features. Training
 * copies the samples, standardises them and fits one stage after another, with earlier stages
 * frozen. The fields A and E carry the frozen stages' sums for the training and validation
 * samples, without the bias. The optimiser works on parameters registered by address, and the cost
 * and gradient methods read those same fields for current_stage. The trained model is kept in a
 * binary side file named by the XML element.
 */
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VRoc.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace HLXVisionLib {

namespace {

VArray two_rows(double q)
{
    const double v[] = {1.0 - q, q};
    return VArray(v, 2, 1);
}

// The remainder runs from 0 to 254, so a scale of 1 and an offset of -0.5 give -0.5 up to about
// 0.496. The draws come from std::rand, so a trained model depends on its state.
double start_value(double lo_scale, double offset)
{
    return (std::rand() % 255) * lo_scale / 255 + offset;
}

}  // namespace

VClassifyLogBoostArcTan::VClassifyLogBoostArcTan() = default;

VClassifyLogBoostArcTan::~VClassifyLogBoostArcTan() = default;

bool VClassifyLogBoostArcTan::set_parameter(VClassifyLogBoostArcTanParam which, double value)
{
    // Limits the value before the cast, because converting a double outside the int range is
    // undefined. A NaN fails both comparisons and ends at the lower limit.
    auto to_int = [](double v) { return static_cast<int>(std::max(-2147483647.0, std::min(v, 2147483647.0))); };
    switch (which) {
    case VClassifyLogBoostArcTanParam_phi: phi = value; break;
    case VClassifyLogBoostArcTanParam_alpha: alpha = value; break;
    case VClassifyLogBoostArcTanParam_K: K = static_cast<unsigned int>(std::max(0, to_int(value))); break;
    case VClassifyLogBoostArcTanParam_max_opt_iterations: max_opt_iterations = to_int(value); break;
    default: break;
    }
    return true;
}

double VClassifyLogBoostArcTan::inq_parameter(VClassifyLogBoostArcTanParam which) const
{
    switch (which) {
    case VClassifyLogBoostArcTanParam_phi: return phi;
    case VClassifyLogBoostArcTanParam_alpha: return alpha;
    case VClassifyLogBoostArcTanParam_K: return K;
    case VClassifyLogBoostArcTanParam_max_opt_iterations: return max_opt_iterations;
    default: return 0.0;
    }
}

bool VClassifyLogBoostArcTan::register_opt_parameters()
{
    // The positions used here are the ones update_from_opt_parameters reads back, so both must
    // change together.
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double reg[] = {1e-4, 1e-4, 0.001, 0.01, 0.1};
    opt_params[0].initialise("regularisation_value_phi", VArray(reg, 1, 5), phi);
    opt_params[1].initialise("regularisation_value_alpha", VArray(reg, 1, 5), alpha);
    opt_params[2].initialise("maxOptIterations", 300, 300, 1, 300);
    opt_params[3].initialise("no_weak_classifiers", 10, 10, 1, 10);
    return true;
}

bool VClassifyLogBoostArcTan::update_from_opt_parameters()
{
    // Before registration there is nothing to take over, which counts as success.
    if (opt_params.size() < 4)
        return true;
    double v = 0;
    if (opt_params[0].inq_current_val(&v))
        phi = v;
    if (opt_params[1].inq_current_val(&v))
        alpha = v;
    // The two counts go through set_parameter for its conversion and limits.
    if (opt_params[2].inq_current_val(&v))
        set_parameter(VClassifyLogBoostArcTanParam_max_opt_iterations, v);
    if (opt_params[3].inq_current_val(&v))
        set_parameter(VClassifyLogBoostArcTanParam_K, v);
    return true;
}

VXmlNode VClassifyLogBoostArcTan::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    node.add_property("regularization_factor_phi", phi);
    node.add_property("regularization_factor_alpha", alpha);
    node.add_property("max_opt_iterations", max_opt_iterations);
    node.add_property("no_weak_classifiers", K);
    node.add_property("display_opt_every_n", display_opt_every_n);
    return node;
}

bool VClassifyLogBoostArcTan::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("regularization_factor_phi", &phi);
    node.inq_prop_val("regularization_factor_alpha", &alpha);
    node.inq_prop_val("max_opt_iterations", &max_opt_iterations);
    node.inq_prop_val("no_weak_classifiers", &K);
    node.inq_prop_val("display_opt_every_n", &display_opt_every_n);
    // A property that is not found is no error; the result does not depend on the lookups.
    return true;
}

VXmlNode VClassifyLogBoostArcTan::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "classifier_params");
    // Without a trained model the element carries no "src" and no file is written; reading such an
    // element back fails.
    if (D == 0 || weights.empty() || P.empty())
        return node;
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("dimensions", D);
    node.add_property("src", src);
    try {
        VFile f(src, VFile::WRITE);
        // The order is D and K as 4-byte integers, then as doubles the bias, K weights, K groups
        // of D + 1 parameters, D scales and D means. With D = 2 and K = 3 that is 8 + 8 + 24 + 72
        // + 16 + 16 = 144 bytes. read_side_file relies on this order.
        const int head[] = {static_cast<int>(D), static_cast<int>(K)};
        const bool ok = f.write(head, 4, 2) && f.write(&bias, 8, 1)
                        && f.write(weights.data(), 8, static_cast<unsigned int>(weights.size()))
                        && f.write(P.data(), 8, static_cast<unsigned int>(P.size())) && f.write(scales.data(), 8, D)
                        && f.write(means.data(), 8, D);
        if (!ok)
            VWarn(VString("VClassifyLogBoostArcTan::write_params_to_xml -- could not write ") + src + VString("\n"));
    } catch (const VException&) {
        VWarn(VString("VClassifyLogBoostArcTan::write_params_to_xml -- could not open ") + src + VString("\n"));
    }
    return node;
}

bool VClassifyLogBoostArcTan::read_params_from_xml(const VXmlNode& node)
{
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VWarn("VClassifyLogBoostArcTan::read_params_from_xml - Cannot read binary filename\n");
        return false;
    }
    return read_side_file(src);
}

bool VClassifyLogBoostArcTan::read_side_file(const VString& path)
{
    // Everything is read into locals first and swapped in at the end, so a failed read leaves the
    // present model as it was. A VException also becomes false.
    try {
        VFile f(path, VFile::READ);
        int head[2] = {0, 0};
        double b = 0;
        if (!f.read(head, 4, 2) || !f.read(&b, 8, 1))
            return false;
        // The check below bounds the allocations by the bytes left after the bias: D = 2 and K = 3
        // need 8 * (3 + 9 + 4) = 128. The 64-bit type keeps (d + 1) * k from overflowing int.
        // Surplus bytes are accepted.
        const long long d = head[0], k = head[1];
        // In doubles: the counts' products can pass any integer width.
        if (d < 0 || k < 0
            || 8.0 * (static_cast<double>(k) + (d + 1.0) * k + 2.0 * d) > static_cast<double>(f.inq_nbytes_left())) {
            VWarn("VClassifyLogBoostArcTan::read_params_from_xml -- the counts exceed the file\n");
            return false;
        }
        std::vector<double> w(static_cast<size_t>(k)), p(static_cast<size_t>((d + 1) * k)), s(static_cast<size_t>(d)),
            m(static_cast<size_t>(d));
        if (!f.read(w.data(), 8, static_cast<unsigned int>(w.size()))
            || !f.read(p.data(), 8, static_cast<unsigned int>(p.size()))
            || !f.read(s.data(), 8, static_cast<unsigned int>(d)) || !f.read(m.data(), 8, static_cast<unsigned int>(d)))
            return false;
        D = static_cast<unsigned int>(d);
        K = static_cast<unsigned int>(k);
        bias = b;
        weights.swap(w);
        P.swap(p);
        scales.swap(s);
        means.swap(m);
        return true;
    } catch (const VException&) {
        return false;
    }
}

// p[0] is the offset and p[j + 1] belongs to feature j. The arctangent stays within half of pi
// either way, so one stage shifts the activation by less than 1.58 times its weight's size.
double VClassifyLogBoostArcTan::compute_weak_classifier(const double* x, const double* p) const
{
    double v = p[0];
    for (unsigned int j = 0; j < D; ++j)
        v += p[j + 1] * (x[j] - means[j]) * scales[j];
    return std::atan(v);
}

double VClassifyLogBoostArcTan::compute_activation(const double* x) const
{
    double a = bias;
    // Uses only stages that have both a weight and a full parameter group; with none, the
    // activation is the bias alone.
    const size_t k = std::min<size_t>(weights.size(), P.size() / (D + 1));
    for (size_t i = 0; i < k; ++i)
        a += weights[i] * compute_weak_classifier(x, &P[i * (D + 1)]);
    return a;
}

VArray VClassifyLogBoostArcTan::classify_one(const VArray& x)
{
    if (x.inq_is_empty()) {
        VWarn("VClassifyLogBoostArcTan::classify_one - data is empty\n");
        return VArray();
    }
    // A longer sample is accepted and only its first D values are used.
    if (x.inq_no_elements() < D) {
        VWarn("VClassifyLogBoostArcTan::classify_one -- the sample holds fewer values than the features\n");
        return two_rows(0.5);
    }
    // An activation of 0 gives 0.5, and 2 gives about 0.88.
    return two_rows(1.0 / (1.0 + std::exp(-compute_activation(x.inq_data_ptr()))));
}

// The transposed copy puts each sample's features side by side: with 3 features, sample 1 starts
// at element 3. The row pointers point into that copy, so it must live as long as they do. On
// false the outputs are left untouched.
bool VClassifyLogBoostArcTan::prepare(const VArray& data, const VArray& labels, std::shared_ptr<const VArray>* copy,
                                      std::vector<const double*>* rows, std::vector<unsigned char>* bytes) const
{
    const unsigned int n = data.inq_no_cols();
    if (labels.inq_no_elements() != n || data.inq_no_dims() > 2)
        return false;
    *copy = std::make_shared<const VArray>(data.inq_transpose());
    rows->assign(n, nullptr);
    bytes->assign(n, 0);
    for (unsigned int i = 0; i < n; ++i) {
        (*rows)[i] = (*copy)->inq_data_ptr() + static_cast<size_t>(i) * data.inq_no_rows();
        (*bytes)[i] = labels.inq_data_ptr()[i] > 0 ? 1 : 0;
    }
    return true;
}

bool VClassifyLogBoostArcTan::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    return train_classifier(data, labels, VArray(), VArray(), no_labels);
}

bool VClassifyLogBoostArcTan::train_classifier(const VArray& data, const VArray& labels, const VArray& valid_data,
                                               const VArray& valid_labels, unsigned int no_labels)
{
    if (no_labels != 2) {
        VWarn("VClassifyLogBoostArcTan::train_classifier -- number of classes must be two\n");
        return false;
    }
    if (data.inq_is_empty() || labels.inq_is_empty() || !prepare(data, labels, &train_copy, &train_rows, &train_labels)) {
        VWarn("VClassifyLogBoostArcTan::train_classifier - memory pointer not set\n");
        return false;
    }
    // Cleared first so that no validation samples of an earlier training remain when the new ones
    // are absent or refused.
    eval_rows.clear();
    eval_labels.clear();
    eval_copy.reset();
    // Unusable validation data does not fail the training. It affects only the printed figures and
    // E, not the fit.
    if (valid_data.inq_no_rows() == data.inq_no_rows() && !valid_data.inq_is_empty())
        prepare(valid_data, valid_labels, &eval_copy, &eval_rows, &eval_labels);
    D = data.inq_no_rows();
    return train();
}

bool VClassifyLogBoostArcTan::train()
{
    const size_t N = train_rows.size();
    means.assign(D, 0.0);
    scales.assign(D, 0.0);
    for (unsigned int j = 0; j < D; ++j) {
        double m = 0, q = 0;
        for (size_t n = 0; n < N; ++n) {
            m += train_rows[n][j];
            q += train_rows[n][j] * train_rows[n][j];
        }
        m /= N;
        // Rounding can push the variance of a nearly constant feature slightly below zero, and the
        // root would then be NaN. For the values 2 and 4, m is 3, q / N is 10 and the deviation is
        // 1.
        const double sd = std::sqrt(std::max(q / N - m * m, 0.0));
        means[j] = m;
        // A constant feature gets scale 0 and so drops out of every stage, instead of dividing by
        // zero.
        scales[j] = sd == 0.0 ? 0.0 : 1.0 / sd;
    }
    // Sized for all stages before the loop, because the optimiser is given addresses inside these
    // vectors and a later resize could move them.
    weights.assign(K, 0.0);
    P.assign(static_cast<size_t>(K) * (D + 1), 0.0);
    A.assign(N, 0.0);
    E.assign(eval_rows.size(), 0.0);
    for (unsigned int i = 0; i < K; ++i) {
        current_stage = i;
        initialise(max_opt_iterations, display_opt_every_n);
        double* p = &P[static_cast<size_t>(i) * (D + 1)];
        // The bias is drawn and fitted anew in each stage, so the last stage decides its final
        // value; this is why A and E leave it out. The starts are random because with a weight and
        // parameters of zero the arctangent and its derivative term vanish, and only the bias
        // would receive a gradient.
        bias = start_value(1.0, -0.5);
        weights[i] = start_value(1.0, -0.5);
        for (unsigned int j = 0; j <= D; ++j)
            p[j] = start_value(0.02, -0.01);
        // Bias, weight, then the parameter group: compute_cost_function_gradient sets its
        // gradients by these positions.
        add_parameter(&bias, 0.0);
        add_parameter(&weights[i], 0.0);
        add_parameters(p, static_cast<int>(D) + 1, 0.0);
        optimise();
        const double L = compute_cost_function();
        if (!eval_rows.empty())
            VPrint("Iter %d, Train: L = %2.2f, PC = %2.2f, Eval: L = %2.2f, PC = %2.2f\n", i, L, calc_percent_correct(),
                   compute_cost_function_eval(), calc_percent_correct_eval());
        else
            VPrint("Fitted function %d, train log like = %f, train percent correct = %4.4f\n", i, L,
                   calc_percent_correct());
        // Adds the finished stage to the sums, so later stages see it as a constant. This has to
        // follow the cost and percentage calls above, which add the current stage themselves and
        // would count it twice.
        for (size_t n = 0; n < N; ++n)
            A[n] += weights[i] * compute_weak_classifier(train_rows[n], p);
        for (size_t n = 0; n < eval_rows.size(); ++n)
            E[n] += weights[i] * compute_weak_classifier(eval_rows[n], p);
    }
    return true;
}

// The sums must come from the same samples as the rows and cover only the stages before
// current_stage.
std::vector<double> VClassifyLogBoostArcTan::stage_probabilities(const std::vector<const double*>& rows,
                                                                 const std::vector<double>& sums) const
{
    const double* p = &P[static_cast<size_t>(current_stage) * (D + 1)];
    std::vector<double> q(rows.size());
    for (size_t n = 0; n < rows.size(); ++n)
        q[n] = 1.0 / (1.0 + std::exp(-(sums[n] + bias + weights[current_stage] * compute_weak_classifier(rows[n], p))));
    return q;
}

double VClassifyLogBoostArcTan::stage_cost(const std::vector<const double*>& rows,
                                           const std::vector<unsigned char>& labels,
                                           const std::vector<double>& sums) const
{
    const std::vector<double> q = stage_probabilities(rows, sums);
    double L = 0;
    for (size_t n = 0; n < q.size(); ++n) {
        double qn = q[n];
        // A probability rounded to exactly 0 or 1 would make a logarithm infinite. With label 0
        // and a probability of 1 the sample costs about 13.8 instead.
        if (qn == 1.0)
            qn = 0.999999;
        if (qn == 0.0)
            qn = 1e-6;
        L -= labels[n] ? std::log(qn) : std::log(1.0 - qn);
    }
    const double* p = &P[static_cast<size_t>(current_stage) * (D + 1)];
    L += phi * weights[current_stage] * weights[current_stage];
    // Starts at 1 because the stage's offset p[0], like the bias, is not penalised.
    for (unsigned int j = 1; j <= D; ++j)
        L += alpha * p[j] * p[j];
    return L;
}

double VClassifyLogBoostArcTan::compute_cost_function()
{
    return stage_cost(train_rows, train_labels, A);
}

double VClassifyLogBoostArcTan::compute_cost_function_eval()
{
    // The penalties are part of this figure too, so it is not the bare negative log-likelihood of
    // the validation samples.
    return stage_cost(eval_rows, eval_labels, E);
}

void VClassifyLogBoostArcTan::compute_cost_function_gradient()
{
    const double* p = &P[static_cast<size_t>(current_stage) * (D + 1)];
    const double w = weights[current_stage];
    // Slot 0 is the bias, 1 the stage weight, 2 the offset, and 3 onwards the D feature
    // coefficients.
    last_gradient.assign(3 + D, 0.0);
    for (size_t n = 0; n < train_rows.size(); ++n) {
        const double* x = train_rows[n];
        double v = p[0];
        for (unsigned int j = 0; j < D; ++j)
            v += p[j + 1] * (x[j] - means[j]) * scales[j];
        const double t = std::atan(v);
        const double q = 1.0 / (1.0 + std::exp(-(A[n] + bias + w * t)));
        // Derivative of the sample's cost by its activation: label 1 at a probability of 0.8 gives
        // -0.2.
        const double r = q - train_labels[n];
        last_gradient[0] += r;
        last_gradient[1] += r * t;
        // Chain rule through the arctangent, whose derivative is 1 / (1 + v * v): r = -0.2, w =
        // 0.5 and v = 1 give -0.05.
        const double dv = r * w / (1.0 + v * v);
        last_gradient[2] += dv;
        for (unsigned int j = 0; j < D; ++j)
            last_gradient[3 + j] += dv * (x[j] - means[j]) * scales[j];
    }
    // The penalty terms must match those in stage_cost; slots 0 and 2 have none.
    last_gradient[1] += 2.0 * phi * w;
    for (unsigned int j = 0; j < D; ++j)
        last_gradient[3 + j] += 2.0 * alpha * p[j + 1];
    set_gradient(0, last_gradient[0]);
    set_gradient(1, last_gradient[1]);
    // Hands over D + 1 values in one call, matching the group registered by add_parameters.
    set_gradient(2, &last_gradient[2]);
}

double VClassifyLogBoostArcTan::calc_percent_correct()
{
    VArray l(1, static_cast<unsigned int>(train_labels.size()));
    for (size_t i = 0; i < train_labels.size(); ++i)
        l.inq_data_ptr()[i] = train_labels[i];
    // Valid only while A excludes the current stage, so train() calls it before updating the sums.
    const std::vector<double> q = stage_probabilities(train_rows, A);
    return VRoc::compute_percent_correct(VArray(q.data(), 1, static_cast<unsigned int>(q.size())), l, 0.5);
}

double VClassifyLogBoostArcTan::calc_percent_correct_eval()
{
    VArray l(1, static_cast<unsigned int>(eval_labels.size()));
    for (size_t i = 0; i < eval_labels.size(); ++i)
        l.inq_data_ptr()[i] = eval_labels[i];
    const std::vector<double> q = stage_probabilities(eval_rows, E);
    return VRoc::compute_percent_correct(VArray(q.data(), 1, static_cast<unsigned int>(q.size())), l, 0.5);
}

// Sets up stage i as training would, but with its present parameters instead of random ones, so
// that cost and gradient can be evaluated there. An index out of range or an untrained model
// changes nothing.
void VClassifyLogBoostArcTan::prepare_stage_for_checks(unsigned int i)
{
    if (i >= K || weights.size() < K)
        return;
    current_stage = i;
    // After training A holds all stages, so it is rebuilt here from those before i.
    A.assign(train_rows.size(), 0.0);
    for (unsigned int s = 0; s < i; ++s)
        for (size_t n = 0; n < train_rows.size(); ++n)
            A[n] += weights[s] * compute_weak_classifier(train_rows[n], &P[static_cast<size_t>(s) * (D + 1)]);
    initialise(max_opt_iterations, -1);
    add_parameter(&bias, 0.0);
    add_parameter(&weights[i], 0.0);
    add_parameters(&P[static_cast<size_t>(i) * (D + 1)], static_cast<int>(D) + 1, 0.0);
}

// Gives 3 + D values in the order of last_gradient, which lets the two be compared element by
// element.
std::vector<double> VClassifyLogBoostArcTan::inq_stage_params() const
{
    std::vector<double> v{bias, weights[current_stage]};
    v.insert(v.end(), P.begin() + static_cast<long>(current_stage) * (D + 1),
             P.begin() + static_cast<long>(current_stage + 1) * (D + 1));
    return v;
}

// The values stay in the model afterwards; passing back an earlier inq_stage_params vector
// restores them. A vector of the wrong length gives 0 and changes nothing.
double VClassifyLogBoostArcTan::compute_stage_cost(const std::vector<double>& v)
{
    if (v.size() != 3 + D)
        return 0.0;
    bias = v[0];
    weights[current_stage] = v[1];
    std::copy(v.begin() + 2, v.end(), P.begin() + static_cast<long>(current_stage) * (D + 1));
    return compute_cost_function();
}

std::shared_ptr<VClassifyBase> VClassifyLogBoostArcTan::clone() const
{
    auto c = std::make_shared<VClassifyLogBoostArcTan>();
    c->n_labels = n_labels;
    c->results = results;
    c->roc = roc;
    c->phi = phi;
    c->alpha = alpha;
    c->K = K;
    c->D = D;
    c->bias = bias;
    c->weights = weights;
    c->P = P;
    c->scales = scales;
    c->means = means;
    // The row pointers point into train_copy and eval_copy, so the clone has to share those below
    // to keep the samples alive. The optimiser's registered parameters are not carried over;
    // training or prepare_stage_for_checks registers the clone's own.
    c->train_rows = train_rows;
    c->eval_rows = eval_rows;
    c->train_labels = train_labels;
    c->eval_labels = eval_labels;
    c->A = A;
    c->E = E;
    c->max_opt_iterations = max_opt_iterations;
    c->display_opt_every_n = display_opt_every_n;
    c->current_stage = current_stage;
    c->train_copy = train_copy;
    c->eval_copy = eval_copy;
    return c;
}

}  // namespace HLXVisionLib
