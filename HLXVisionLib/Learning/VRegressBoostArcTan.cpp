#include "HLXVisionLib/Learning/VRegressBoostArcTan.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VRegressBoostArcTan::VRegressBoostArcTan() = default;

VRegressBoostArcTan::~VRegressBoostArcTan() = default;

bool VRegressBoostArcTan::set_parameter(VRegressBoostArcTanParam which, double value)
{
    auto to_int = [](double v) { return static_cast<int>(std::max(-2147483647.0, std::min(v, 2147483647.0))); };
    switch (which) {
    case VRegressBoostArcTanParam_phi: phi = value; break;
    case VRegressBoostArcTanParam_alpha: alpha = value; break;
    case VRegressBoostArcTanParam_K: K = static_cast<unsigned int>(std::max(0, to_int(value))); break;
    case VRegressBoostArcTanParam_max_iterations: max_iterations = to_int(value); break;
    default: break;
    }
    return true;
}

double VRegressBoostArcTan::inq_parameter(VRegressBoostArcTanParam which) const
{
    switch (which) {
    case VRegressBoostArcTanParam_phi: return phi;
    case VRegressBoostArcTanParam_alpha: return alpha;
    case VRegressBoostArcTanParam_K: return K;
    case VRegressBoostArcTanParam_max_iterations: return max_iterations;
    default: return 1.0;
    }
}

bool VRegressBoostArcTan::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double reg[] = {1e-5, 0.001, 0.01, 0.1, 1.0};
    opt_params[0].initialise("regularisation_value_phi", VArray(reg, 1, 5), phi);
    opt_params[1].initialise("regularisation_value_alpha", VArray(reg, 1, 5), alpha);
    opt_params[2].initialise("n_weak_regressors", 0, 10, 1, K);
    return true;
}

bool VRegressBoostArcTan::update_from_opt_parameters()
{
    if (opt_params.size() < 3)
        return true;
    double v = 0;
    if (opt_params[0].inq_current_val(&v))
        phi = v;
    if (opt_params[1].inq_current_val(&v))
        alpha = v;
    if (opt_params[2].inq_current_val(&v))
        set_parameter(VRegressBoostArcTanParam_K, v);
    return true;
}

VXmlNode VRegressBoostArcTan::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "regressor_config");
    node.add_property("regularisation_factor_phi", phi);
    node.add_property("regularisation_factor_alpha", alpha);
    node.add_property("n_weak_regressor", K);
    node.add_property("max_iterations", max_iterations);
    return node;
}

bool VRegressBoostArcTan::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("regularisation_factor_phi", &phi);
    node.inq_prop_val("regularisation_factor_alpha", &alpha);
    node.inq_prop_val("n_weak_regressor", &K);
    node.inq_prop_val("max_iterations", &max_iterations);
    return true;
}

VXmlNode VRegressBoostArcTan::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "regressor_params");
    if (D == 0 || weights.empty()) {
        VWarn("VRegressBoostArcTan::write_params_to_xml - could not write file\n");
        return node;
    }
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("dimensions", D);
    node.add_property("src", src);
    try {
        VFile f(src, VFile::WRITE);
        const int head[] = {static_cast<int>(D), static_cast<int>(weights.size())};
        const unsigned int k = static_cast<unsigned int>(weights.size());
        const bool ok = f.write(head, 4, 2) && f.write(&mean_y, 8, 1) && f.write(&std_y, 8, 1)
                        && f.write(VArray(feature_mean.data(), D, 1)) && f.write(VArray(feature_std.data(), D, 1))
                        && f.write(&bias, 8, 1) && f.write(VArray(weights.data(), 1, k))
                        && f.write(VArray(offsets.data(), 1, k)) && f.write(VArray(projections.data(), D, k))
                        && f.write(&mean_sq_residual, 8, 1);
        if (!ok)
            VWarn("VRegressBoostArcTan::write_params_to_xml - could not write file\n");
    } catch (const VException&) {
        VWarn("VRegressBoostArcTan::write_params_to_xml - could not write file\n");
    }
    return node;
}

bool VRegressBoostArcTan::read_params_from_xml(const VXmlNode& node)
{
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VWarn("VRegressBoostArcTan::read_params_from_xml - Cannot read binary filename\n");
        return false;
    }
    try {
        VFile f(src, VFile::READ);
        int head[2] = {0, 0};
        double my = 0, sy = 0, b = 0, msr = 0;
        VArray fm, fs, w, off, proj;
        if (!(f.read(head, 4, 2) && f.read(&my, 8, 1) && f.read(&sy, 8, 1) && f.read(&fm) && f.read(&fs)
              && f.read(&b, 8, 1) && f.read(&w) && f.read(&off) && f.read(&proj) && f.read(&msr, 8, 1)))
            return false;
        const int d = head[0], k = head[1];
        if (d <= 0 || k < 0 || fm.inq_no_elements() != static_cast<unsigned int>(d)
            || fs.inq_no_elements() != static_cast<unsigned int>(d) || w.inq_no_elements() != static_cast<unsigned int>(k)
            || off.inq_no_elements() != static_cast<unsigned int>(k)
            || proj.inq_no_elements() != static_cast<unsigned long long>(d) * k) {
            VWarn("VRegressBoostArcTan::read_params_from_xml -- the file's arrays do not fit together\n");
            return false;
        }
        auto values = [](const VArray& a) {
            return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
        };
        D = static_cast<unsigned int>(d);
        K = static_cast<unsigned int>(k);
        stages = K;
        mean_y = my;
        std_y = sy;
        feature_mean = values(fm);
        feature_std = values(fs);
        bias = b;
        weights = values(w);
        offsets = values(off);
        projections = values(proj);
        mean_sq_residual = msr;
        return true;
    } catch (const VException&) {
        return false;
    }
}

double VRegressBoostArcTan::predict(const VArray& x, double* variance) const
{
    if (x.inq_no_cols() != 1) {
        VWarn("VRegressBoostArcTan::predict_one - expected a single column vector\n");
        return 0.0;
    }
    if (x.inq_no_elements() != D || D == 0) {
        VWarn("VRegressBoostArcTan::predict_one -- the data is not the correct size or the regressor was not "
              "learned\n");
        return 0.0;
    }
    const unsigned int k = static_cast<unsigned int>(weights.size());
    double f = bias;
    for (unsigned int r = 0; r < k; ++r) {
        double p = offsets[r];
        for (unsigned int j = 0; j < D; ++j)
            p += projections[static_cast<size_t>(j) * k + r] * (x.inq_data_ptr()[j] - feature_mean[j]) / feature_std[j];
        f += weights[r] * std::atan(p);
    }
    if (variance)
        *variance = mean_sq_residual;
    return f * std_y + mean_y;
}

void VRegressBoostArcTan::flip_about(double value)
{
    bias = -bias;
    for (double& w : weights)
        w = -w;
    mean_y = value - mean_y;
}

bool VRegressBoostArcTan::train_regressor(const VArray& data, const VArray& targets)
{
    const unsigned int d = data.inq_no_rows(), n = data.inq_no_cols();
    if (d == 0 || n == 0 || targets.inq_no_elements() != n || !data.inq_is_finite() || !targets.inq_is_finite()) {
        VWarn("VRegressBoostArcTan::train_regressor -- the data must be finite, one target per sample\n");
        return false;
    }
    D = d;
    N = n;
    feature_mean.assign(D, 0.0);
    feature_std.assign(D, 1.0);
    for (unsigned int j = 0; j < D; ++j) {
        double m = 0, q = 0;
        for (unsigned int i = 0; i < N; ++i) {
            m += data.inq_new(j, i);
            q += data.inq_new(j, i) * data.inq_new(j, i);
        }
        m /= N;
        const double sd = std::sqrt(std::max(q / N - m * m, 0.0));
        feature_mean[j] = m;
        feature_std[j] = sd == 0.0 ? 1.0 : sd;
    }
    double m = 0, q = 0;
    for (unsigned int i = 0; i < N; ++i) {
        m += targets.inq_data_ptr()[i];
        q += targets.inq_data_ptr()[i] * targets.inq_data_ptr()[i];
    }
    mean_y = m / N;
    const double sy = std::sqrt(std::max(q / N - mean_y * mean_y, 0.0));
    std_y = sy == 0.0 ? 1.0 : sy;
    x_white.assign(static_cast<size_t>(N) * D, 0.0);
    for (unsigned int i = 0; i < N; ++i)
        for (unsigned int j = 0; j < D; ++j)
            x_white[static_cast<size_t>(i) * D + j] = (data.inq_new(j, i) - feature_mean[j]) / feature_std[j];
    y_norm.assign(N, 0.0);
    for (unsigned int i = 0; i < N; ++i)
        y_norm[i] = (targets.inq_data_ptr()[i] - mean_y) / std_y;
    weights.assign(K, 0.0);
    offsets.assign(K, 0.0);
    projections.assign(static_cast<size_t>(D) * K, 0.0);
    outputs.assign(static_cast<size_t>(K) * N, 0.0);
    std::vector<double> proj(D);
    for (unsigned int r = 0; r < K; ++r) {
        stages = r;
        initialise(max_iterations, -1);
        bias = VRandUniform(-2, 2);
        offsets[r] = VRandUniform(-0.01, 0.01);
        for (unsigned int j = 0; j < D; ++j)
            projections[static_cast<size_t>(j) * K + r] = VRandUniform(-0.01, 0.01);
        for (unsigned int s = 0; s < r; ++s)
            weights[s] += VRandUniform(-0.01, 0.01);
        weights[r] = VRandUniform(-0.01, 0.01);
        // The projection as one block of its own while it is fitted.
        for (unsigned int j = 0; j < D; ++j)
            proj[j] = projections[static_cast<size_t>(j) * K + r];
        last_gradient.clear();
        add_parameter(&bias, 0.0);
        add_parameter(&offsets[r], 0.0);
        add_parameters(proj.data(), static_cast<int>(D), 0.0);
        add_parameters(weights.data(), static_cast<int>(r) + 1, 0.0);
        current_projection = proj.data();
        optimise();
        for (unsigned int j = 0; j < D; ++j)
            projections[static_cast<size_t>(j) * K + r] = proj[j];
        current_projection = nullptr;
        VPrint("Fitted function %d, log like = %f\n", static_cast<int>(r), compute_cost_function());
        for (unsigned int i = 0; i < N; ++i) {
            double p = offsets[r];
            for (unsigned int j = 0; j < D; ++j)
                p += projections[static_cast<size_t>(j) * K + r] * x_white[static_cast<size_t>(i) * D + j];
            outputs[static_cast<size_t>(r) * N + i] = std::atan(p);
        }
    }
    stages = K;
    const std::vector<double> f = fitted();
    double sq = 0;
    for (unsigned int i = 0; i < N; ++i)
        sq += (f[i] - y_norm[i]) * (f[i] - y_norm[i]);
    mean_sq_residual = sq / N;
    VPrint("Mean square error = %f\n", mean_sq_residual);
    if (N > 0)
        VPrint("First pred = %f\n", f[0] * std_y + mean_y);
    return true;
}

std::vector<double> VRegressBoostArcTan::fitted() const
{
    // Stages before the current one from their stored outputs; the current
    // one (when fitting) from its live projection.
    std::vector<double> f(N, bias);
    const unsigned int done = stages;
    for (unsigned int s = 0; s < done && s < weights.size(); ++s)
        for (unsigned int i = 0; i < N; ++i)
            f[i] += weights[s] * outputs[static_cast<size_t>(s) * N + i];
    if (done < weights.size() && current_projection != nullptr)
        for (unsigned int i = 0; i < N; ++i) {
            double p = offsets[done];
            for (unsigned int j = 0; j < D; ++j)
                p += current_projection[j] * x_white[static_cast<size_t>(i) * D + j];
            f[i] += weights[done] * std::atan(p);
        }
    return f;
}

double VRegressBoostArcTan::compute_cost_function()
{
    const std::vector<double> f = fitted();
    double L = 0;
    for (unsigned int i = 0; i < N; ++i)
        L += (f[i] - y_norm[i]) * (f[i] - y_norm[i]);
    if (current_projection != nullptr)
        for (unsigned int j = 0; j < D; ++j)
            L += alpha * current_projection[j] * current_projection[j];
    const unsigned int used = std::min<unsigned int>(stages + 1, static_cast<unsigned int>(weights.size()));
    for (unsigned int s = 0; s < used; ++s)
        L += phi * weights[s] * weights[s];
    return L;
}

void VRegressBoostArcTan::compute_cost_function_gradient()
{
    if (current_projection == nullptr)
        return;
    const unsigned int r = stages;
    const std::vector<double> f = fitted();
    last_gradient.assign(2 + D + r + 1, 0.0);
    for (unsigned int i = 0; i < N; ++i) {
        const double e2 = 2.0 * (f[i] - y_norm[i]);
        const double* x = &x_white[static_cast<size_t>(i) * D];
        double p = offsets[r];
        for (unsigned int j = 0; j < D; ++j)
            p += current_projection[j] * x[j];
        const double dp = e2 * weights[r] / (1.0 + p * p);
        last_gradient[0] += e2;
        last_gradient[1] += dp;
        for (unsigned int j = 0; j < D; ++j)
            last_gradient[2 + j] += dp * x[j];
        for (unsigned int s = 0; s < r; ++s)
            last_gradient[2 + D + s] += e2 * outputs[static_cast<size_t>(s) * N + i];
        last_gradient[2 + D + r] += e2 * std::atan(p);
    }
    for (unsigned int j = 0; j < D; ++j)
        last_gradient[2 + j] += 2.0 * alpha * current_projection[j];
    for (unsigned int s = 0; s <= r; ++s)
        last_gradient[2 + D + s] += 2.0 * phi * weights[s];
    set_gradient(0, last_gradient[0]);
    set_gradient(1, last_gradient[1]);
    set_gradient(2, &last_gradient[2]);
    set_gradient(3, &last_gradient[2 + D]);
}

void VRegressBoostArcTan::prepare_last_stage_for_checks()
{
    if (weights.empty() || x_white.empty())
        return;
    stages = static_cast<unsigned int>(weights.size()) - 1;
    check_projection.assign(D, 0.0);
    for (unsigned int j = 0; j < D; ++j)
        check_projection[j] = projections[static_cast<size_t>(j) * K + stages];
    current_projection = check_projection.data();
}

std::vector<double> VRegressBoostArcTan::inq_stage_params() const
{
    std::vector<double> v{bias};
    if (current_projection == nullptr || stages >= weights.size())
        return v;
    v.push_back(offsets[stages]);
    v.insert(v.end(), current_projection, current_projection + D);
    v.insert(v.end(), weights.begin(), weights.begin() + stages + 1);
    return v;
}

double VRegressBoostArcTan::compute_stage_cost(const std::vector<double>& v)
{
    if (current_projection == nullptr || v.size() != 2 + D + stages + 1)
        return 0.0;
    bias = v[0];
    offsets[stages] = v[1];
    std::copy(v.begin() + 2, v.begin() + 2 + D, current_projection);
    std::copy(v.begin() + 2 + D, v.end(), weights.begin());
    return compute_cost_function();
}

}  // namespace HLXVisionLib
