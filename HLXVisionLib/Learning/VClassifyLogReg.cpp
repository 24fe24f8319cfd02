/*
 * Fits a two-label logistic model and evaluates it. train_classifier lays the samples out
 * contiguously and hands over to train, which derives the scales, registers the bias and weights
 * by address with the optimiser and starts it. The cost and gradient methods read those same
 * members, so weights must not be resized during a fit. Classification needs just dimensions,
 * bias, weights and scales, which is why load can restore a usable model without any training
 * data.
 */
#include "HLXVisionLib/Learning/VClassifyLogReg.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace HLXVisionLib {

namespace {

// For a very negative a the exponential becomes infinite and the result is 0; for a above about 37
// it rounds to exactly 1. Code that takes a logarithm of the result has to allow for both.
double logistic(double a)
{
    return 1.0 / (1.0 + std::exp(-a));
}

VArray two_rows(double p)
{
    const double v[] = {1.0 - p, p};
    return VArray(v, 2, 1);
}

}  // namespace

VClassifyLogReg::VClassifyLogReg() = default;

VClassifyLogReg::~VClassifyLogReg() = default;

bool VClassifyLogReg::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    // The list only grows here. Positions 0 and 1 must match those update_from_opt_parameters
    // reads.
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double reg[] = {1e-5, 0.001, 0.01, 0.1, 1.0};
    opt_params[0].initialise("regularisation_value", VArray(reg, 1, 5), regularisation_factor);
    const double its[] = {300};
    opt_params[1].initialise("max_opt_iterations", VArray(its, 1, 1), 300);
    return true;
}

bool VClassifyLogReg::update_from_opt_parameters()
{
    // Before registration there is nothing to take over, so the settings stay as they are and the
    // call still succeeds.
    if (opt_params.size() < 2)
        return true;
    double r = regularisation_factor;
    if (opt_params[0].inq_current_val(&r))
        regularisation_factor = r;
    int it = max_opt_iterations;
    if (opt_params[1].inq_current_val(&it))
        max_opt_iterations = it;
    return true;
}

bool VClassifyLogReg::set_parameter(VClassifyLogRegParam which, double value)
{
    // The limit is clamped before the cast because converting a double outside the int range is
    // undefined; 1e12 becomes 2147483647. Unknown numbers change nothing.
    if (which == VClassifyLogRegParam_regularisation)
        regularisation_factor = value;
    else if (which == VClassifyLogRegParam_max_opt_iterations)
        max_opt_iterations = static_cast<int>(std::max(-2147483647.0, std::min(value, 2147483647.0)));
    return true;
}

double VClassifyLogReg::inq_parameter(VClassifyLogRegParam which) const
{
    if (which == VClassifyLogRegParam_regularisation)
        return regularisation_factor;
    if (which == VClassifyLogRegParam_max_opt_iterations)
        return max_opt_iterations;
    return 0.0;
}

VXmlNode VClassifyLogReg::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    node.add_property("regularisation_factor", regularisation_factor);
    // The property is unsigned, so a negative limit is stored as 0 and reads back as 0.
    node.add_property("max_opt_iterations", static_cast<unsigned int>(std::max(max_opt_iterations, 0)));
    return node;
}

bool VClassifyLogReg::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("regularisation_factor", &regularisation_factor);
    unsigned int it = 0;
    // Capped first, so that a stored value above the int range does not turn negative in the cast.
    if (node.inq_prop_val("max_opt_iterations", &it))
        max_opt_iterations = static_cast<int>(std::min(it, 0x7fffffffu));
    return true;
}

VXmlNode VClassifyLogReg::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "classifier_params");
    if (dimensions == 0 || weights.size() != dimensions || scales.size() != dimensions)
        return node;
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("dimensions", dimensions);
    node.add_property("src", src);
    try {
        VFile file(src, VFile::WRITE);
        // The order and sizes must match load. Three features give 4 + 8 + 24 + 24 = 60 bytes.
        const bool ok = file.write(&dimensions, 4, 1) && file.write(&bias, 8, 1)
                        && file.write(weights.data(), 8, dimensions) && file.write(scales.data(), 8, dimensions);
        if (!ok)
            VWarn(VString("VClassifyLogReg::write_params_to_xml -- could not write ") + src + VString("\n"));
        file.close();
    } catch (const VException&) {
        VWarn(VString("VClassifyLogReg::write_params_to_xml -- could not open ") + src + VString("\n"));
    }
    return node;
}

bool VClassifyLogReg::read_params_from_xml(const VXmlNode& node)
{
    unsigned int d = 0;
    node.inq_prop_val("dimensions", &d);
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VWarn("VClassifyLogReg::read_params_from_xml - Cannot read binary filename");
        return false;
    }
    return load(src);
}

bool VClassifyLogReg::load(const VString& path)
{
    try {
        VFile file(path, VFile::READ);
        unsigned int d = 0;
        double b = 0.0;
        // The count is checked against the remaining bytes before anything is allocated, so a
        // damaged file cannot demand a huge buffer. For d = 3 at least 56 bytes must follow. The
        // 64-bit product matters: in 32 bits, d = 0x10000000 times 16 would wrap to 0 and pass.
        if (!file.read(&d, 4, 1) || static_cast<long long>(d) * 16 + 8 > file.inq_nbytes_left())
            return false;
        // Everything is read into locals and moved into the members after the last read succeeds;
        // this keeps the old model intact on failure.
        std::vector<double> w(d), s(d);
        if (!file.read(&b, 8, 1) || !file.read(w.data(), 8, d) || !file.read(s.data(), 8, d))
            return false;
        dimensions = d;
        bias = b;
        weights.swap(w);
        scales.swap(s);
        return true;
    } catch (const VException&) {
        return false;
    }
}

bool VClassifyLogReg::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    if (no_labels != 2) {
        VWarn("VClassifyLogReg::train_classifier - can only train with binary data\n");
        return false;
    }
    const unsigned int n = data.inq_no_cols();
    if (labels.inq_no_elements() != n || data.inq_no_dims() > 2) {
        VWarn("VClassifyLogReg::train_classifier -- the labels must hold one value per sample\n");
        return false;
    }
    n_samples = n;
    // Rows are features and columns are samples.
    dimensions = data.inq_no_rows();
    sample_labels.assign(n, 0);
    // Any positive label counts as 1, so both 0/1 and -1/+1 labelling work.
    for (unsigned int i = 0; i < n; ++i)
        sample_labels[i] = labels.inq_data_ptr()[i] > 0 ? 1 : 0;
    // After transposing, the values of one sample lie next to each other; with 3 features, sample
    // 2 starts at element 6. The pointers below refer into this copy, so the two must be replaced
    // together.
    training_copy = std::make_shared<const VArray>(data.inq_transpose());
    sample_ptrs.assign(n, nullptr);
    for (unsigned int i = 0; i < n; ++i)
        sample_ptrs[i] = training_copy->inq_data_ptr() + static_cast<size_t>(i) * dimensions;
    return train();
}

bool VClassifyLogReg::train()
{
    scales.assign(dimensions, 1.0);
    for (unsigned int i = 0; i < dimensions; ++i) {
        double m = 0, q = 0;
        for (unsigned int j = 0; j < n_samples; ++j) {
            const double x = sample_ptrs[j] ? sample_ptrs[j][i] : 0.0;
            m += x;
            q += x * x;
        }
        if (n_samples > 0) {
            m /= n_samples;
            q /= n_samples;
        }
        // Rounding can push the variance slightly below zero for a nearly constant feature, and
        // the square root would then be NaN. Values 2 and 6 give m = 4, q = 20, s = 2 and a scale
        // of 0.5. The mean is not subtracted from the features; the bias absorbs the offset.
        const double s = std::sqrt(std::max(q - m * m, 0.0));
        scales[i] = s == 0.0 ? 1.0 : 1.0 / s;
    }
    initialise(max_opt_iterations, -1);
    bias = 0.0;
    weights.assign(dimensions, 0.0);
    // The bias is registered first, as parameter 0, and weight i as i + 1, the numbering
    // compute_cost_function_gradient writes to. The weights already have their final size, so the
    // addresses stay valid.
    add_parameter(&bias, 0.0);
    for (unsigned int i = 0; i < dimensions; ++i) {
        // The remainder runs from 0 to 254, giving start weights from -0.001 to about 0.00099.
        weights[i] = (std::rand() % 255) * 0.002 / 255 - 0.001;
        add_parameter(&weights[i], 0.0);
    }
    optimise();
    return true;
}

double VClassifyLogReg::compute_activation(double start, const double* w, const double* x) const
{
    // An activation of 0 makes the classify_one overloads that go through here answer 0.5 for a
    // null sample.
    if (x == nullptr) {
        VWarn("VClassifyLogReg::compute_activation - data pointer is not set");
        return 0.0;
    }
    double a = start;
    for (unsigned int i = 0; i < dimensions; ++i)
        a += w[i] * scales[i] * x[i];
    return a;
}

double VClassifyLogReg::classify_one(double start, double* w, const VArray& x) const
{
    return classify_one(start, w, x.inq_data_ptr());
}

double VClassifyLogReg::classify_one(double start, double* w, const double* x) const
{
    return logistic(compute_activation(start, w, x));
}

double VClassifyLogReg::classify_one_from_params(const double* x) const
{
    if (x == nullptr) {
        VPrint("VClassifyLogReg::classify_one_from_params - data pointer is not set");
        return 0.0;
    }
    return logistic(compute_activation(bias, weights.data(), x));
}

VArray VClassifyLogReg::classify_one(const VArray& x)
{
    return two_rows(inq_probability(x));
}

double VClassifyLogReg::inq_probability(const VArray& x)
{
    // A model without features accepts an empty input and answers the logistic of its bias. Values
    // beyond the model's features are ignored.
    if (x.inq_is_empty() && dimensions > 0) {
        VWarn("VClassifyLogReg::compute_activation - data pointer is not set");
        return 0.5;
    }
    if (x.inq_no_elements() < dimensions) {
        VWarn("VClassifyLogReg::classify_one -- the sample holds fewer values than the classifier's features\n");
        return 0.5;
    }
    // Four running sums, so that the additions do not wait on one another
    // (training keeps the one sum in feature order).
    const double* w = weights.data();
    const double* s = scales.data();
    const double* v = x.inq_data_ptr();
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    unsigned int i = 0;
    // Ten features take two passes for 0 to 7, and the loop below adds 8 and 9 to a0. The
    // different order of additions can change the last bits compared with compute_activation.
    for (; i + 4 <= dimensions; i += 4) {
        a0 += w[i] * s[i] * v[i];
        a1 += w[i + 1] * s[i + 1] * v[i + 1];
        a2 += w[i + 2] * s[i + 2] * v[i + 2];
        a3 += w[i + 3] * s[i + 3] * v[i + 3];
    }
    for (; i < dimensions; ++i)
        a0 += w[i] * s[i] * v[i];
    return logistic(bias + ((a0 + a1) + (a2 + a3)));
}

double VClassifyLogReg::compute_cost_function()
{
    double cost = 0.0;
    for (unsigned int j = 0; j < n_samples; ++j) {
        const double a = compute_activation(bias, weights.data(), sample_ptrs[j]);
        // The clip keeps the logarithm finite when the logistic rounds to 0 or 1; one sample costs
        // at most about 13.8.
        const double p = VClipDouble(logistic(a), 1e-6, 0.999999);
        cost -= sample_labels[j] ? std::log(p) : std::log(1.0 - p);
    }
    double reg = 0.0;
    for (double w : weights)
        reg += w * w;
    return cost + regularisation_factor * reg;
}

double VClassifyLogReg::compute_unclipped_cost() const
{
    double cost = 0.0;
    for (unsigned int j = 0; j < n_samples; ++j) {
        const double a = compute_activation(bias, weights.data(), sample_ptrs[j]);
        // log(1 + e^-a) and log(1 + e^a) without overflow.
        cost += sample_labels[j] ? std::log1p(std::exp(-std::fabs(a))) + std::max(-a, 0.0)
                                 : std::log1p(std::exp(-std::fabs(a))) + std::max(a, 0.0);
    }
    double reg = 0.0;
    for (double w : weights)
        reg += w * w;
    return cost + regularisation_factor * reg;
}

void VClassifyLogReg::compute_cost_function_gradient()
{
    double gb = 0.0;
    std::vector<double> gw(dimensions, 0.0);
    for (unsigned int j = 0; j < n_samples; ++j) {
        const double* x = sample_ptrs[j];
        // The derivative of a sample's cost by its activation is probability minus label: 0.8 for
        // label 1 gives -0.2. Each weight receives it times its scaled feature.
        const double e = logistic(compute_activation(bias, weights.data(), x)) - sample_labels[j];
        gb += e;
        if (x == nullptr)
            continue;
        for (unsigned int i = 0; i < dimensions; ++i)
            gw[i] += x[i] * scales[i] * e;
    }
    set_gradient(0, gb);
    // The penalty's derivative is added once per weight, after the sum over samples; the bias has
    // none.
    for (unsigned int i = 0; i < dimensions; ++i)
        set_gradient(static_cast<int>(i) + 1, gw[i] + 2.0 * regularisation_factor * weights[i]);
}

std::shared_ptr<VClassifyBase> VClassifyLogReg::clone() const
{
    auto c = std::make_shared<VClassifyLogReg>();
    c->n_labels = n_labels;
    c->results = results;
    c->roc = roc;
    c->regularisation_factor = regularisation_factor;
    c->max_opt_iterations = max_opt_iterations;
    c->dimensions = dimensions;
    c->bias = bias;
    c->weights = weights;
    c->scales = scales;
    c->n_samples = n_samples;
    // The copied pointers still refer to this object's transposed data; sharing training_copy
    // keeps that data alive for the clone. Parameter addresses registered with the optimiser are
    // not carried over, and train registers the clone's own.
    c->sample_ptrs = sample_ptrs;
    c->sample_labels = sample_labels;
    c->training_copy = training_copy;
    return c;
}

}  // namespace HLXVisionLib
