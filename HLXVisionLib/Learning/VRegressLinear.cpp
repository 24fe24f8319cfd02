/*
 * Fits and applies a single-output ridge regressor whose weights are kept in the units of the raw
 * input. train_regressor checks the samples and copies them into storage sized by create_memory,
 * train solves for the weights, and predict and predict_one evaluate them. A non-zero d marks the
 * regressor as trained, so d and the length of w must change together. Values from the option
 * parameters and from the XML configuration both go through set_parameter, and the learned values
 * travel in a binary file named by the XML node.
 */
#include "HLXVisionLib/Learning/VRegressLinear.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VLearningRowStats.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VRegressLinear::VRegressLinear() = default;

VRegressLinear::~VRegressLinear() = default;

bool VRegressLinear::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    // The list only grows, so entries 0 and 1 exist before they are initialised below.
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double reg[] = {0.0001, 0.001, 0.01, 0.1, 1.0};
    opt_params[0].initialise("regularisation_value", VArray(reg, 1, 5), regularisation);
    const double dual[] = {0};
    opt_params[1].initialise("dual_flag", VArray(dual, 1, 1), 0);
    return true;
}

bool VRegressLinear::update_from_opt_parameters()
{
    // Entries are matched by name, so their order does not matter here; an unknown name is
    // reported and the loop goes on.
    for (VOptParam& p : opt_params) {
        double v = 0;
        if (p.inq_name() == VString("regularisation_value")) {
            if (p.inq_current_val(&v))
                set_parameter(VRegressLinearParam_regularisation, v);
        } else if (p.inq_name() == VString("dual_flag")) {
            if (p.inq_current_val(&v))
                set_parameter(VRegressLinearParam_dual_flag, v);
        } else {
            VWarn("VRegressLinear::SetOptParameters - Could not parse parameter: %s", p.inq_name().to_char());
        }
    }
    return true;
}

bool VRegressLinear::set_parameter(VRegressLinearParam which, double value)
{
    // The flag is clamped before the cast because converting a double outside the range of int is
    // undefined: 1e12 becomes 2147483647, while 0.9 is cut to 0.
    if (which == VRegressLinearParam_regularisation)
        regularisation = value;
    else if (which == VRegressLinearParam_dual_flag)
        dual_flag = static_cast<int>(std::max(-2147483647.0, std::min(value, 2147483647.0)));
    return true;
}

double VRegressLinear::inq_parameter(VRegressLinearParam which) const
{
    if (which == VRegressLinearParam_regularisation)
        return regularisation;
    if (which == VRegressLinearParam_dual_flag)
        return dual_flag;
    return -1.0;
}

VXmlNode VRegressLinear::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "regressor_config");
    node.add_property("regularisation_factor", VString::format("%f", regularisation));
    node.add_property("dual_flag", VString::format("%d", dual_flag));
    return node;
}

bool VRegressLinear::read_config_from_xml(const VXmlNode& node)
{
    double v = 0;
    if (node.inq_prop_val("regularisation_factor", &v))
        set_parameter(VRegressLinearParam_regularisation, v);
    if (node.inq_prop_val("dual_flag", &v))
        set_parameter(VRegressLinearParam_dual_flag, v);
    return true;
}

VXmlNode VRegressLinear::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "regressor_params");
    if (d == 0 || w.size() != d)
        return node;
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("dimensions", VString::format("%d", static_cast<int>(d)));
    node.add_property("src", src);
    try {
        VFile file(src, VFile::WRITE);
        // The order must match read_params_from_xml, and && stops at the first write that fails.
        const bool ok = file.write(&d, 4, 1) && file.write(&c, 8, 1) && file.write(w.data(), 8, d)
                        && file.write(&mean_sq_residual, 8, 1);
        if (!ok)
            VWarn(VString("VRegressLinear::write_params_to_xml -- could not write ") + src + VString("\n"));
        file.close();
    } catch (const VException&) {
        VWarn(VString("VRegressLinear::write_params_to_xml -- could not open ") + src + VString("\n"));
    }
    return node;
}

bool VRegressLinear::read_params_from_xml(const VXmlNode& node)
{
    // Stays -1 when the property is absent, and the count in the file is then accepted without a
    // comparison.
    int dims = -1;
    node.inq_prop_val("dimensions", &dims);
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VWarn("VRegressLinear::read_params_from_xml - Cannot read binary filename");
        return false;
    }
    try {
        VFile file(src, VFile::READ);
        unsigned int n = 0;
        // After the count, n weights and two more doubles must remain, so n = 3 needs 40 bytes.
        // Testing this before the vector is allocated keeps a damaged count from asking for a huge
        // block, and the 64-bit product cannot wrap.
        if (!file.read(&n, 4, 1) || n == 0 || static_cast<long long>(n) * 8 + 16 > file.inq_nbytes_left()
            || (dims >= 0 && static_cast<unsigned int>(dims) != n)) {
            VWarn(VString("VRegressLinear::read_params_from_xml -- ") + src
                  + VString(" does not hold a regressor of the stated dimension\n"));
            return false;
        }
        // Everything is read into locals first, so a short file leaves the current model as it
        // was.
        double constant = 0, residual = 0;
        std::vector<double> weights(n);
        if (!file.read(&constant, 8, 1) || !file.read(weights.data(), 8, n) || !file.read(&residual, 8, 1)) {
            VWarn(VString("VRegressLinear::read_params_from_xml -- ") + src + VString(" is cut short\n"));
            return false;
        }
        d = n;
        c = constant;
        w.swap(weights);
        mean_sq_residual = residual;
        return true;
    } catch (const VException&) {
        VWarn(VString("VRegressLinear::read_params_from_xml -- could not open ") + src + VString("\n"));
        return false;
    }
}

void VRegressLinear::create_memory(unsigned int n_samples, unsigned int dims)
{
    N = n_samples;
    d = dims;
    // One row per feature: the samples of feature k lie together from offset k * N, which is how
    // train walks them.
    X = VArray(dims, n_samples);
    y = VArray(n_samples, 1);
    w.assign(dims, 0.0);
    scales.assign(dims, 1.0);
    c = 0.0;
    mean_sq_residual = 0.0;
}

bool VRegressLinear::train_regressor(const VArray& data, const VArray& targets)
{
    const unsigned int n = data.inq_no_cols();
    // Only the number of targets is checked, so a row and a column of targets are both accepted.
    if (data.inq_is_empty() || data.inq_no_dims() > 2 || targets.inq_no_elements() != n) {
        VWarn("VRegressLinear::train_regressor -- the data must be features x samples with one target per sample\n");
        return false;
    }
    // This wipes the previous model before the outcome of the new fit is known.
    create_memory(n, data.inq_no_rows());
    std::copy(data.inq_data_ptr(), data.inq_data_ptr() + static_cast<size_t>(d) * N, X.inq_data_ptr());
    std::copy(targets.inq_data_ptr(), targets.inq_data_ptr() + N, y.inq_data_ptr());
    if (!train()) {
        // create_memory has already set d, so it must go back to 0 or inq_trained would report a
        // model after a failed fit.
        d = 0;
        return false;
    }
    return true;
}

bool VRegressLinear::train()
{
    using Eigen::Index;
    using Eigen::MatrixXd;
    using Eigen::VectorXd;
    if (d == 0 || N == 0)
        return false;
    // X' = [1; X / s]: rows scaled by their deviation, not centred (a
    // constant row keeps scale 1: dividing by a zero deviation would leave
    // no model).
    VArray mean, dev;
    VLearningRowStats::compute(X, &mean, &dev);
    MatrixXd Xp(d + 1, N);
    Xp.row(0).setOnes();
    for (unsigned int k = 0; k < d; ++k) {
        const double* row = X.inq_data_ptr() + static_cast<size_t>(k) * N;
        // Remembered because the solved weights have to be divided by the same scale afterwards.
        scales[k] = dev.inq_data_ptr()[k];
        for (unsigned int i = 0; i < N; ++i)
            Xp(k + 1, i) = row[i] / scales[k];
    }
    const VectorXd yv = Eigen::Map<const VectorXd>(y.inq_data_ptr(), N);

    // Flag 1 forces the primal form, 0 picks the smaller system and any other value forces the
    // dual form. With 50 samples of 200 features, flag 0 solves a 50 x 50 system instead of a 201
    // x 201 one.
    used_dual = dual_flag == 1 ? false : (dual_flag == 0 ? N <= d : true);
    VectorXd u;
    if (!used_dual) {
        MatrixXd A = Xp * Xp.transpose();
        // Starts at 1 because row 0 belongs to the constant, which carries no penalty here.
        for (Index k = 1; k <= static_cast<Index>(d); ++k)
            A(k, k) += regularisation;
        const Eigen::FullPivLU<MatrixXd> lu(A);
        if (!lu.isInvertible()) {
            VWarn("VRegressLinear::train -- the normal equations are singular\n");
            return false;
        }
        u = lu.inverse() * (Xp * yv);
    } else {
        MatrixXd G = Xp.transpose() * Xp;
        // The whole diagonal is raised, which penalises the constant as well, so the two forms can
        // differ slightly for the same regularisation.
        G.diagonal().array() += regularisation;
        const Eigen::FullPivLU<MatrixXd> lu(G);
        if (!lu.isInvertible()) {
            VWarn("VRegressLinear::train -- the Gram system is singular\n");
            return false;
        }
        // The solution has one coefficient per sample; multiplying by Xp turns it into the
        // constant and the d weights.
        u = Xp * (lu.inverse() * yv);
    }
    // Tested before c and w are assigned, so infinities or NaNs in the solution do not reach the
    // model.
    if (!u.allFinite()) {
        VWarn("VRegressLinear::train -- the fit did not give finite weights\n");
        return false;
    }
    // Dividing by the scale lets prediction use raw inputs: a weight of 6 on a row scaled by 2
    // becomes 3. The constant needs no correction since the rows were not centred.
    c = u(0);
    for (unsigned int k = 0; k < d; ++k)
        w[k] = u(k + 1) / scales[k];
    // Scaled rows with scaled weights give the same predictions as raw rows with w, so this is the
    // error on the original samples.
    const VectorXd r = Xp.transpose() * u - yv;
    mean_sq_residual = r.squaredNorm() / N;
    return true;
}

double VRegressLinear::predict_one(const double* x, double* second) const
{
    // second is left untouched on this path, so a caller should not read it after a null input.
    if (x == nullptr) {
        VWarn("VRegressLinear::ApplyClassifier - data pointer is not set");
        return 0.0;
    }
    double f = c;
    for (unsigned int k = 0; k < d; ++k)
        f += w[k] * x[k];
    if (second)
        *second = mean_sq_residual;
    return f;
}

double VRegressLinear::predict(const VArray& x, double* second) const
{
    if (x.inq_data_ptr() == nullptr) {
        VWarn("VRegressLinear::ApplyClassifier - data pointer is not set");
        return 0.0;
    }
    // A longer input is accepted, and the values after the first d are ignored.
    if (x.inq_no_elements() < d) {
        VWarn("VRegressLinear::predict -- the input is shorter than the regressor's dimension\n");
        return 0.0;
    }
    return predict_one(x.inq_data_ptr(), second);
}

void VRegressLinear::flip_about(double value)
{
    // Negating the weights and moving the constant gives value - f(x): with value 1, c = 0.1 and w
    // . x = 0.2, the result goes from 0.3 to 0.9 - 0.2 = 0.7.
    c = value - c;
    for (double& v : w)
        v = -v;
}

}  // namespace HLXVisionLib
