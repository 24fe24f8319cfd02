/*
 * Fits a node's gate as a logistic regression that separates classes softly: with s the clipped
 * logistic of w . x, a sample counts s towards the right side and 1 - s towards the left, and the
 * cost is the negative log likelihood under the two sides' class frequencies plus a penalty on the
 * weights. train registers w with the optimiser; the cost and gradient methods it works with both
 * rest on cost_and_gradient, which runs over the node's samples. left_or_right then turns the
 * fitted weights into a hard decision. The tree is saved in a binary file named after the XML
 * path.
 */
#include "HLXVisionLib/Learning/VTreeDiscreteLogReg.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace HLXVisionLib {

namespace {

const double s_lo = 1e-10, s_hi = 0.9999999999;

}  // namespace

VTreeDiscreteLogReg::VTreeDiscreteLogReg(unsigned int classes, unsigned int to_split)
    : VTreeDiscreteBase(classes, to_split)
{
    // Has to be set before the first sample, as add_data relies on it to prepend the 1 that w[0]
    // multiplies.
    constant_flag = true;
}

VTreeDiscreteLogReg::~VTreeDiscreteLogReg() = default;

std::shared_ptr<VTreeDiscreteBase> VTreeDiscreteLogReg::new_node() const
{
    return std::make_shared<VTreeDiscreteLogReg>(no_classes, no_data_to_split);
}

std::shared_ptr<VClassifyBase> VTreeDiscreteLogReg::clone() const
{
    throw std::logic_error("VTreeDiscreteLogReg::clone. The method or operation is not implemented.");
}

double VTreeDiscreteLogReg::compute_activation(const VArray& x) const
{
    const unsigned int n = w.inq_no_elements();
    const double* wp = w.inq_data_ptr();
    const double* xp = x.inq_data_ptr();
    if (n == 0)
        return 0.0;
    double a = 0;
    // A column without the constant takes w[0] as the offset, and both forms agree: with w = (1,
    // 2, 3), x = (4, 5) and x = (1, 4, 5) both give 24.
    if (x.inq_no_elements() + 1 == n) {
        a = wp[0];
        for (unsigned int i = 0; i + 1 < n; ++i)
            a += wp[i + 1] * xp[i];
        return a;
    }
    const unsigned int m = std::min(n, x.inq_no_elements());
    for (unsigned int i = 0; i < m; ++i)
        a += wp[i] * xp[i];
    return a;
}

bool VTreeDiscreteLogReg::left_or_right(const VArray& x) const
{
    // Right means a logistic value above 0.5; an activation of exactly 0, as from a gate without
    // weights, goes left.
    return compute_activation(x) > 0;
}

double VTreeDiscreteLogReg::cost_and_gradient(std::vector<double>* gradient) const
{
    const size_t n = samples.size();
    const unsigned int d = w.inq_no_elements(), K = no_classes;
    std::vector<double> s(n), g(n), Rk(K, 0.0), Lk(K, 0.0);
    double R = 0, L = 0;
    for (size_t i = 0; i < n; ++i) {
        const double raw = 1.0 / (1.0 + std::exp(-compute_activation(samples[i])));
        s[i] = std::min(std::max(raw, s_lo), s_hi);
        // The derivative of s with respect to the activation, which is 0 where clipping holds s
        // constant.
        g[i] = raw > s_lo && raw < s_hi ? raw * (1 - raw) : 0.0;
        if (labels[i] < K) {
            Rk[labels[i]] += s[i];
            Lk[labels[i]] += 1 - s[i];
        }
        R += s[i];
        L += 1 - s[i];
    }
    std::vector<double> pR(K), pL(K), a(K, 0.0), b(K, 0.0);
    for (unsigned int k = 0; k < K; ++k) {
        // The added count keeps a class that is missing on one side above probability zero. For
        // two classes with labels 0 and 1 and s = 0.9 and 0.2, R is 1.1, pR is 1.9 / 3.1 = 0.61
        // and 1.2 / 3.1 = 0.39, and the first sample's p below is 0.9 * 0.61 + 0.1 * 0.38 = 0.59.
        pR[k] = (Rk[k] + 1) / (R + K);
        pL[k] = (Lk[k] + 1) / (L + K);
    }
    double cost = 0;
    std::vector<double> p(n, 1.0);
    for (size_t i = 0; i < n; ++i) {
        if (labels[i] >= K)
            continue;
        p[i] = s[i] * pR[labels[i]] + (1 - s[i]) * pL[labels[i]];
        cost -= std::log(p[i]);
        a[labels[i]] += s[i] / p[i];
        b[labels[i]] += (1 - s[i]) / p[i];
    }
    double reg = 0;
    // Starts at 1 so that the constant's weight is not penalised; the gradient skips it in the
    // same way.
    for (unsigned int j = 1; j < d; ++j)
        reg += w.inq_data_ptr()[j] * w.inq_data_ptr()[j];
    cost += reg_value * reg;
    if (gradient) {
        double A = 0, B = 0;
        for (unsigned int k = 0; k < K; ++k) {
            A += a[k] * pR[k];
            B += b[k] * pL[k];
        }
        gradient->assign(d, 0.0);
        for (size_t i = 0; i < n; ++i) {
            if (labels[i] >= K)
                continue;
            const unsigned int k = labels[i];
            // The first term is the direct effect of s[i] on the sample's own p. The other two are
            // its effect on the class frequencies of the right and left side, which the other
            // samples share; A and B come from the denominators R + K and L + K. g[i] then carries
            // the sum over to the activation.
            const double c =
                -((pR[k] - pL[k]) / p[i] + (a[k] - A) / (R + K) - (b[k] - B) / (L + K)) * g[i];
            const double* x = samples[i].inq_data_ptr();
            const unsigned int m = std::min(d, samples[i].inq_no_elements());
            for (unsigned int j = 0; j < m; ++j)
                (*gradient)[j] += c * x[j];
        }
        for (unsigned int j = 1; j < d; ++j)
            (*gradient)[j] += 2 * reg_value * w.inq_data_ptr()[j];
    }
    return cost;
}

double VTreeDiscreteLogReg::compute_cost_function()
{
    return cost_and_gradient(nullptr);
}

VArray VTreeDiscreteLogReg::inq_cost_gradient() const
{
    std::vector<double> g;
    cost_and_gradient(&g);
    return g.empty() ? VArray() : VArray(g.data(), 1, static_cast<unsigned int>(g.size()));
}

void VTreeDiscreteLogReg::compute_cost_function_gradient()
{
    std::vector<double> g;
    cost_and_gradient(&g);
    set_gradient(0, g.data());
}

bool VTreeDiscreteLogReg::train()
{
    const unsigned int d = dimensionality + 1;
    const size_t n = samples.size();
    scale = VArray::ones_array(d, 1);
    for (unsigned int j = 1; j < d; ++j) {
        double m = 0, q = 0;
        for (const VArray& x : samples)
            m += x.inq_data_ptr()[j];
        m /= static_cast<double>(n);
        for (const VArray& x : samples)
            q += (x.inq_data_ptr()[j] - m) * (x.inq_data_ptr()[j] - m);
        const double sd = std::sqrt(q / static_cast<double>(n));
        // Features are divided by their standard deviation, without centring, so that one penalty
        // suits features of different size. A constant feature has deviation 0 and keeps the
        // factor 1.
        scale.inq_data_ptr()[j] = sd > 0 && std::isfinite(sd) ? 1.0 / sd : 1.0;
    }
    for (VArray& x : samples)
        for (unsigned int j = 0; j < d && j < x.inq_no_elements(); ++j)
            x.inq_data_ptr()[j] *= scale.inq_data_ptr()[j];
    initialise(max_iterations, 1);
    fd_step = 1e-6;
    // With all weights 0 every s would be 0.5 and both sides would have equal frequencies; the
    // gradient vanishes there, so the fit needs a random start to move at all.
    w = VArray::rand_array(1, d) * 0.004 - VArray::ones_array(1, d) * 0.002;
    add_parameter(&w, 0.0);
    optimise();
    // Converts the weights to unscaled features: values 10 and 30 have deviation 10 and factor
    // 0.1, so a fitted 0.5 becomes 0.05, and 0.05 * 30 equals 0.5 * 3. The samples are then
    // divided back, since split passes them on to the children.
    for (unsigned int j = 0; j < d; ++j)
        w.inq_data_ptr()[j] *= scale.inq_data_ptr()[j];
    for (VArray& x : samples)
        for (unsigned int j = 0; j < d && j < x.inq_no_elements(); ++j)
            x.inq_data_ptr()[j] /= scale.inq_data_ptr()[j];
    return true;
}

VXmlNode VTreeDiscreteLogReg::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VTreeDiscreteLogRegConfig");
    node.add_property("no_data_to_split", no_data_to_split);
    node.add_property("max_prob_threshold", max_prob_threshold);
    node.add_property("reg_value", reg_value);
    node.add_property("max_iterations", max_iterations);
    node.add_property("caching_directory", caching_directory);
    return node;
}

bool VTreeDiscreteLogReg::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("no_data_to_split", &no_data_to_split);
    node.inq_prop_val("max_prob_threshold", &max_prob_threshold);
    node.inq_prop_val("reg_value", &reg_value);
    node.inq_prop_val("max_iterations", &max_iterations);
    node.inq_prop_val("caching_directory", &caching_directory);
    return true;
}

VXmlNode VTreeDiscreteLogReg::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "VTreeDiscreteLogRegParam");
    const std::string p = path.to_std_string();
    const size_t slash = p.find_last_of("/\\");
    // A dot starts an extension only after the last separator: out/model.xml gives
    // out/modelLR.bin, while run.1/model gives run.1/modelLR.bin.
    const size_t dot = p.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(0, dot)
                                                                                                     : p;
    const VString file_name(stem + "LR.bin");
    node.add_property("total_data_in_tree", sample_count);
    node.add_property("data_filename", file_name);
    try {
        VFile f(file_name, VFile::WRITE);
        if (!write_to_file(&f))
            VWarn(VString("VTreeDiscreteLogReg::write_params_to_xml -- could not write ") + file_name
                  + VString("\n"));
        f.close();
    } catch (const VException&) {
    }
    return node;
}

bool VTreeDiscreteLogReg::read_params_from_xml(const VXmlNode& node)
{
    VString file_name;
    if (!node.inq_prop_val("data_filename", &file_name))
        return false;
    // Saved before new_node takes an id, so that a failed read gives that id back as well.
    const unsigned int counter = m_node_counter;
    std::shared_ptr<VTreeDiscreteBase> fresh = new_node();
    try {
        VFile f(file_name, VFile::READ);
        m_node_counter = 0;
        if (!fresh->read_from_file(&f)) {
            VWarn(VString("VTreeDiscreteLogReg::read_params_from_xml -- could not read ") + file_name
                  + VString("\n"));
            m_node_counter = counter;
            return false;
        }
    } catch (const VException&) {
        m_node_counter = counter;
        return false;
    }
    const unsigned int loaded_counter = m_node_counter;
    take_tree(*fresh);
    m_node_counter = loaded_counter;
    return true;
}

bool VTreeDiscreteLogReg::write_gate(VFile* file) const
{
    return file->write(w);
}

bool VTreeDiscreteLogReg::read_gate(VFile* file)
{
    VArray a;
    if (!file->read(&a))
        return false;
    w = std::move(a);
    return true;
}

void VTreeDiscreteLogReg::take_tree(VTreeDiscreteBase& other)
{
    VTreeDiscreteBase::take_tree(other);
    // scale is not part of the file, and only train uses it. reg_value and max_iterations are not
    // taken over and stay as set on this object.
    if (auto* o = dynamic_cast<VTreeDiscreteLogReg*>(&other)) {
        w = o->w;
        scale = o->scale;
    }
}

}  // namespace HLXVisionLib
