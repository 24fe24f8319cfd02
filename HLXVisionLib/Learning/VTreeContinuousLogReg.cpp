/*
 * Fits a logistic gate that sends each sample to one of two children, and stores the resulting
 * tree. train rescales the samples, has the optimiser lower the cost over w, then returns weights
 * and samples to their original units; afterwards left_or_right needs just the sign of the
 * activation. The cost treats the targets as a mixture of two Gaussians, one per side, weighted by
 * the gate's output. For storage the XML node names a binary side file, and loading fills a
 * separate tree that replaces this one only once it is read whole.
 */
#include "HLXVisionLib/Learning/VTreeContinuousLogReg.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace HLXVisionLib {

namespace {

// Clipping the gate output to these bounds keeps log(s), log(1 - s) and the divisions by NR and NL
// finite for large activations.
const double s_lo = 1e-10, s_hi = 0.9999999999;

double log_normal(double y, double mu, double v)
{
    return -(y - mu) * (y - mu) / (2 * v) - 0.5 * std::log(2 * M_PI * v);
}

// Factoring out the larger term avoids underflow: for a = b = -1000 both plain exponentials would
// be 0, while this gives -1000 + log(2).
double log_add(double a, double b)
{
    const double m = std::max(a, b);
    return m + std::log(std::exp(a - m) + std::exp(b - m));
}

}  // namespace

VTreeContinuousLogReg::VTreeContinuousLogReg(double min_var, unsigned int to_split)
    : VTreeContinuousBase(min_var, to_split)
{
    constant_flag = true;
}

VTreeContinuousLogReg::~VTreeContinuousLogReg() = default;

std::shared_ptr<VTreeContinuousBase> VTreeContinuousLogReg::new_node() const
{
    return std::make_shared<VTreeContinuousLogReg>(min_variance, no_data_to_split);
}

// Accepts columns with or without the constant row. With w = (0.5, 2), both (3) and (1, 3) give
// 0.5 + 6 = 6.5. Without weights the result is 0, which left_or_right sends left.
double VTreeContinuousLogReg::compute_activation(const VArray& x) const
{
    const unsigned int n = w.inq_no_elements();
    const double* wp = w.inq_data_ptr();
    const double* xp = x.inq_data_ptr();
    if (n == 0)
        return 0.0;
    double a = 0;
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

bool VTreeContinuousLogReg::left_or_right(const VArray& x) const
{
    return compute_activation(x) > 0;
}

// s[i] is the soft share of sample i that goes right, and each side's mean and variance are
// moments weighted by these shares. Targets 1 and 3 with shares of 0.5 give NR = 1, SR1 = 2 and
// SR2 = 5, so muR = 2 and vR = 5 - 4 = 1. With fixed_variance both variances stay 1.
double VTreeContinuousLogReg::cost_and_gradient(std::vector<double>* gradient) const
{
    const size_t n = samples.size();
    const unsigned int d = w.inq_no_elements();
    std::vector<double> s(n), g(n);
    double NR = 0, NL = 0, SR1 = 0, SL1 = 0, SR2 = 0, SL2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a = compute_activation(samples[i]);
        const double raw = 1.0 / (1.0 + std::exp(-a));
        s[i] = std::min(std::max(raw, s_lo), s_hi);
        // The clip's derivative is 0 outside its bounds.
        g[i] = raw > s_lo && raw < s_hi ? raw * (1 - raw) : 0.0;
        const double y = targets[i];
        NR += s[i];
        NL += 1 - s[i];
        SR1 += s[i] * y;
        SL1 += (1 - s[i]) * y;
        SR2 += s[i] * y * y;
        SL2 += (1 - s[i]) * y * y;
    }
    double cost = 0;
    double muR = 0, muL = 0, vR = 1, vL = 1;
    std::vector<double> c(n, 0.0);
    if (n > 0) {
        muR = SR1 / NR;
        muL = SL1 / NL;
        if (!fixed_variance()) {
            // Equal targets or rounding can bring this difference to 0 or below; the floor keeps
            // log_normal from taking the log of 0.
            vR = std::max(SR2 / NR - muR * muR, 1e-300);
            vL = std::max(SL2 / NL - muL * muL, 1e-300);
        }
        // Per sample: the log mixture and the responsibilities of each side.
        double AR = 0, AL = 0, BR = 0, BL = 0;
        std::vector<double> rR(n), rL(n), lnR(n), lnL(n), lp(n);
        for (size_t i = 0; i < n; ++i) {
            lnR[i] = log_normal(targets[i], muR, vR);
            lnL[i] = log_normal(targets[i], muL, vL);
            lp[i] = log_add(std::log(s[i]) + lnR[i], std::log(1 - s[i]) + lnL[i]);
            cost -= lp[i];
            // Dividing by the mixture in log space works even where the densities themselves would
            // underflow. The two responsibilities of a sample add up to 1.
            rR[i] = s[i] * std::exp(lnR[i] - lp[i]);
            rL[i] = (1 - s[i]) * std::exp(lnL[i] - lp[i]);
            const double eR = targets[i] - muR, eL = targets[i] - muL;
            // AR and AL sum the derivatives of the log likelihood by the side means, BR and BL
            // those by the side variances.
            AR += rR[i] * eR / vR;
            AL += rL[i] * eL / vL;
            BR += rR[i] * (eR * eR / (2 * vR * vR) - 1 / (2 * vR));
            BL += rL[i] * (eL * eL / (2 * vL * vL) - 1 / (2 * vL));
        }
        if (gradient) {
            for (size_t k = 0; k < n; ++k) {
                const double eR = targets[k] - muR, eL = targets[k] - muL;
                // d(-log p_k)/ds_k directly, then through the side moments.
                double ck = -(std::exp(lnR[k] - lp[k]) - std::exp(lnL[k] - lp[k]));
                // The means and variances depend on s_k too. Raising it moves muR by eR / NR but
                // muL by -eL / NL, hence the opposite signs for the two sides.
                ck -= AR * eR / NR;
                ck += AL * eL / NL;
                if (!fixed_variance()) {
                    ck -= BR * (eR * eR - vR) / NR;
                    ck += BL * (eL * eL - vL) / NL;
                }
                c[k] = ck * g[k];
            }
        }
    }
    double reg = 0;
    // Starts at 1 so that the constant's weight goes unpenalised and the gate's threshold can move
    // freely.
    for (unsigned int j = 1; j < d; ++j)
        reg += w.inq_data_ptr()[j] * w.inq_data_ptr()[j];
    cost += reg_value * reg;
    if (gradient) {
        gradient->assign(d, 0.0);
        for (size_t k = 0; k < n; ++k) {
            const double* x = samples[k].inq_data_ptr();
            const unsigned int m = std::min(d, samples[k].inq_no_elements());
            for (unsigned int j = 0; j < m; ++j)
                (*gradient)[j] += c[k] * x[j];
        }
        for (unsigned int j = 1; j < d; ++j)
            (*gradient)[j] += 2 * reg_value * w.inq_data_ptr()[j];
    }
    return cost;
}

double VTreeContinuousLogReg::compute_cost_function()
{
    return cost_and_gradient(nullptr);
}

VArray VTreeContinuousLogReg::inq_cost_gradient() const
{
    std::vector<double> g;
    cost_and_gradient(&g);
    return g.empty() ? VArray() : VArray(g.data(), static_cast<unsigned int>(g.size()), 1);
}

void VTreeContinuousLogReg::compute_cost_function_gradient()
{
    std::vector<double> g;
    cost_and_gradient(&g);
    set_gradient(0, g.data());
}

bool VTreeContinuousLogReg::train()
{
    const unsigned int d = dimensionality + 1;
    const size_t n = samples.size();
    scale = VArray::ones_array(d, 1);
    // Brings each feature to unit spread: values 2 and 6 have a deviation of 2, so their factor is
    // 0.5. A constant feature keeps factor 1. Means are not removed, as the weight of the constant
    // row can absorb them.
    for (unsigned int j = 1; j < d; ++j) {
        double m = 0, q = 0;
        for (const VArray& x : samples)
            m += x.inq_data_ptr()[j];
        m /= static_cast<double>(n);
        for (const VArray& x : samples)
            q += (x.inq_data_ptr()[j] - m) * (x.inq_data_ptr()[j] - m);
        const double sd = std::sqrt(q / static_cast<double>(n));
        scale.inq_data_ptr()[j] = sd > 0 && std::isfinite(sd) ? 1.0 / sd : 1.0;
    }
    for (VArray& x : samples)
        for (unsigned int j = 0; j < d && j < x.inq_no_elements(); ++j)
            x.inq_data_ptr()[j] *= scale.inq_data_ptr()[j];
    initialise(max_iterations, -1);
    if (fixed_variance())
        fd_step = 1e-6;
    VArray u = fixed_variance() ? VArray::rand_array(1, d) : VArray::rand_array(d, 1);
    w = u * 0.4 - (fixed_variance() ? VArray::ones_array(1, d) : VArray::ones_array(d, 1)) * 0.2;
    add_parameter(&w, 0.0);
    const double c0 = compute_cost_function();
    optimise();
    const double c1 = compute_cost_function();
    if (fixed_variance()) {
        std::printf("Log like before optimisation = %f\n", -c0);
        std::printf("Log like after optimisation = %f\n", -c1);
    }
    // Moves the scale from the samples into the weights without changing the activation: weight 3
    // on a value scaled from 6 to 3 gives 9, as does weight 1.5 on 6.
    for (unsigned int j = 0; j < d; ++j)
        w.inq_data_ptr()[j] *= scale.inq_data_ptr()[j];
    // The samples were scaled in place and are still needed by split or a later attempt, so they
    // are scaled back.
    for (VArray& x : samples)
        for (unsigned int j = 0; j < d && j < x.inq_no_elements(); ++j)
            x.inq_data_ptr()[j] /= scale.inq_data_ptr()[j];
    // The gain needed is relative: a starting cost of 200 must fall by more than 0.02. A NaN cost
    // compares false, so the leaf stays whole.
    return c0 - c1 > 1e-4 * c0;
}

// A dot before the last slash is not an extension: model.xml gives modelLR.bin, and runs.v2/model
// gives runs.v2/modelLR.bin.
VString VTreeContinuousLogReg::data_file_name(const VString& path)
{
    const std::string p = path.to_std_string();
    const size_t slash = p.find_last_of("/\\");
    const size_t dot = p.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(0, dot)
                                                                                                     : p;
    return VString(stem + "LR.bin");
}

VXmlNode VTreeContinuousLogReg::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, (std::string(element_prefix()) + "Config").c_str());
    node.add_property("reg_value", reg_value);
    node.add_property("max_iterations", max_iterations);
    node.add_property("min_variance", min_variance);
    node.add_property("no_data_to_split", no_data_to_split);
    node.add_property("caching_directory", caching_directory);
    node.add_property("verbose_flag", verbose_flag);
    node.add_property("min_prop_data_one_way", min_prop_data_one_way);
    node.add_property("delete_data_after_split_flag", delete_data_after_split_flag);
    return node;
}

bool VTreeContinuousLogReg::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("reg_value", &reg_value);
    node.inq_prop_val("max_iterations", &max_iterations);
    node.inq_prop_val("caching_directory", &caching_directory);
    node.inq_prop_val("verbose_flag", &verbose_flag);
    node.inq_prop_val("min_prop_data_one_way", &min_prop_data_one_way);
    node.inq_prop_val("no_data_to_split", &no_data_to_split);
    node.inq_prop_val("min_variance", &min_variance);
    node.inq_prop_val("delete_data_after_split_flag", &delete_data_after_split_flag);
    return true;
}

VXmlNode VTreeContinuousLogReg::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, (std::string(element_prefix()) + "Param").c_str());
    const VString file_name = data_file_name(path);
    node.add_property("total_data_in_tree", sample_count);
    node.add_property("data_filename", file_name);
    try {
        VFile f(file_name, VFile::WRITE);
        if (!write_to_file(&f))
            VWarn(VString("VTreeContinuousLogReg::write_params_to_xml -- could not write ") + file_name
                  + VString("\n"));
        f.close();
    } catch (const VException&) {
    }
    return node;
}

bool VTreeContinuousLogReg::read_params_from_xml(const VXmlNode& node)
{
    VString file_name;
    if (!node.inq_prop_val("data_filename", &file_name))
        return false;
    // Saved before new_node takes an id, so a failed load can put the counter back as it was.
    const unsigned int counter = m_node_counter;
    std::shared_ptr<VTreeContinuousBase> fresh = new_node();
    try {
        VFile f(file_name, VFile::READ);
        // Restarting from 0 makes the counter follow the loaded ids: after loading ids 0 to 4 it
        // stands above 4.
        m_node_counter = 0;
        if (!fresh->read_from_file(&f)) {
            VWarn(VString("VTreeContinuousLogReg::read_params_from_xml -- could not read ") + file_name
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

// Written for leaves as well, even when w is empty, since read_record reads a gate before it knows
// the leaf flag.
bool VTreeContinuousLogReg::write_gate(VFile* file) const
{
    return file->write(w);
}

bool VTreeContinuousLogReg::read_gate(VFile* file)
{
    VArray a;
    if (!file->read(&a))
        return false;
    w = std::move(a);
    return true;
}

void VTreeContinuousLogReg::take_tree(VTreeContinuousBase& other)
{
    VTreeContinuousBase::take_tree(other);
    // A tree of another kind has no w or scale to give, so only the base fields are taken from it.
    if (auto* o = dynamic_cast<VTreeContinuousLogReg*>(&other)) {
        w = o->w;
        scale = o->scale;
    }
}

}  // namespace HLXVisionLib
