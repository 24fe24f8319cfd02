/*
 * Performs Gaussian process regression on whitened inputs and normalised targets, with the kernel
 * supplied through compute_kernel_element. Training stores the statistics, optionally tunes
 * sigma_squared by the marginal likelihood, and then keeps the inverse covariance and its product
 * with the targets. predict combines these with the kernel values between the sample and the
 * stored inputs, so the training samples are part of the model. Settings and scalars go to XML,
 * while the arrays go to a side file whose read and write order must match.
 */
#include "HLXVisionLib/Learning/VRegressGPBase.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <Eigen/Dense>

#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Wraps the array's memory without copying, so the array must outlive the view and must not be
// resized meanwhile.
Eigen::Map<const RowMatrix> view(const VArray& a)
{
    return Eigen::Map<const RowMatrix>(a.inq_data_ptr(), a.inq_no_rows(), a.inq_no_cols());
}

// Taking a RowMatrix means that an Eigen expression such as a product is evaluated into row-major
// storage before its pointer is read.
VArray from_eigen(const RowMatrix& m)
{
    return VArray(m.data(), static_cast<unsigned int>(m.rows()), static_cast<unsigned int>(m.cols()));
}

bool is_shape(const VArray& a, unsigned int rows, unsigned int cols)
{
    return a.inq_no_dims() <= 2 && a.inq_no_rows() == rows && a.inq_no_cols() == cols
           && a.inq_no_elements() == rows * cols;
}

// Population mean and deviation of n values; a deviation of 0 becomes 1 so
// that constant data scale by 1 instead of dividing by zero.
void mean_and_deviation(const double* p, size_t n, size_t stride, double* mean, double* deviation)
{
    double m = 0;
    for (size_t i = 0; i < n; ++i)
        m += p[i * stride];
    m /= static_cast<double>(n);
    // The second pass sums squares about the finished mean, so it cannot go negative and the root
    // needs no clamp.
    double v = 0;
    for (size_t i = 0; i < n; ++i)
        v += (p[i * stride] - m) * (p[i * stride] - m);
    // A deviation that is not finite also falls back to 1. The count n has to be above 0.
    const double s = std::sqrt(v / static_cast<double>(n));
    *mean = m;
    *deviation = s > 0 && std::isfinite(s) ? s : 1.0;
}

}  // namespace

VRegressGPBase::VRegressGPBase(bool bias) : bias_flag(bias)
{
    no_outputs = 1;
}

VRegressGPBase::~VRegressGPBase() = default;

// Only a dot after the last slash counts as the start of an extension. So models/gp.xml gives
// models/gp_gp_base.bin, while run.1/model keeps its directory and gives run.1/model_gp_base.bin.
VString VRegressGPBase::side_file_name(const VString& path)
{
    const std::string p = path.to_std_string();
    const size_t slash = p.find_last_of("/\\");
    const size_t dot = p.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(0, dot)
                                                                                                     : p;
    return VString(stem + "_gp_base.bin");
}

// sigma_squared is not written here but with the parameters, because training can change it.
VXmlNode VRegressGPBase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegressGPBase_config");
    node.add_property("sigma_p_squared", sigma_p_squared);
    return node;
}

bool VRegressGPBase::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("sigma_p_squared", &sigma_p_squared);
    return true;
}

VXmlNode VRegressGPBase::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "VRegressGPBase_params");
    const VString file_name = side_file_name(path);
    node.add_property("sigma_squared", sigma_squared);
    node.add_property("data_file", file_name);
    write_kernel_params(node);
    try {
        VFile f(file_name, VFile::WRITE);
        const bool ok = f.write(targets) && f.write(inputs) && f.write(scaled_kernel) && f.write(inverse)
                        && f.write(alpha) && f.write(target_mean) && f.write(target_deviation)
                        && f.write(input_means) && f.write(input_deviations);
        if (!ok)
            VWarn(VString("VRegressGPBase::write_params_to_xml -- could not write ") + file_name + VString("\n"));
        f.close();
    } catch (const VException&) {
        VWarn(VString("VRegressGPBase::write_params_to_xml -- could not open ") + file_name + VString("\n"));
    }
    return node;
}

// Loads into locals and assigns members only at the end, so a failed read leaves the regressor as
// it was.
bool VRegressGPBase::read_params_from_xml(const VXmlNode& node)
{
    // Starts from the present value, so a node without the property keeps it.
    double s2 = sigma_squared;
    node.inq_prop_val("sigma_squared", &s2);
    VString file_name;
    if (!node.inq_prop_val("data_file", &file_name)) {
        VWarn("VRegressGPBase::read_params_from_xml -- no data file\n");
        return false;
    }
    VArray t, x, k, inv, a, m, d;
    double tm = 0, td = 0;
    try {
        VFile f(file_name, VFile::READ);
        if (!(f.read(&t) && f.read(&x) && f.read(&k) && f.read(&inv) && f.read(&a) && f.read(&tm) && f.read(&td)
              && f.read(&m) && f.read(&d))) {
            VWarn(VString("VRegressGPBase::read_params_from_xml -- could not read ") + file_name + VString("\n"));
            return false;
        }
    } catch (const VException&) {
        VWarn(VString("VRegressGPBase::read_params_from_xml -- could not open ") + file_name + VString("\n"));
        return false;
    }
    // A file in which every array is empty describes an untrained regressor and is accepted with
    // trained set to false. If only some are empty, the shape checks below reject it.
    const bool empty = t.inq_is_empty() && x.inq_is_empty() && k.inq_is_empty() && inv.inq_is_empty()
                       && a.inq_is_empty() && m.inq_is_empty() && d.inq_is_empty();
    if (!empty) {
        const unsigned int n = t.inq_no_rows(), dims = m.inq_no_rows();
        // The stored inputs are already whitened and include the row of ones when bias_flag is
        // set. With 3 features they have 4 rows, so a file written under the other flag setting is
        // refused.
        const bool fits = n > 0 && dims > 0 && is_shape(t, n, 1) && is_shape(x, dims + (bias_flag ? 1 : 0), n)
                          && is_shape(k, n, n) && is_shape(inv, n, n) && is_shape(a, n, 1) && is_shape(m, dims, 1)
                          && is_shape(d, dims, 1) && std::isfinite(tm) && std::isfinite(td);
        if (!fits) {
            VWarn(VString("VRegressGPBase::read_params_from_xml -- the arrays of ") + file_name
                  + VString(" do not fit together\n"));
            return false;
        }
    }
    sigma_squared = s2;
    targets = std::move(t);
    inputs = std::move(x);
    scaled_kernel = std::move(k);
    inverse = std::move(inv);
    alpha = std::move(a);
    target_mean = tm;
    target_deviation = td;
    input_means = std::move(m);
    input_deviations = std::move(d);
    read_kernel_params(node);
    trained = !empty;
    return true;
}

// Uses the stored training statistics, which must therefore be set first. With the bias flag, row
// 0 is a constant 1 and the features move down by one row; a value of 7 with mean 5 and deviation
// 2 becomes 1.
VArray VRegressGPBase::whiten(const VArray& x) const
{
    const unsigned int dims = input_means.inq_no_elements();
    const unsigned int b = bias_flag ? 1 : 0;
    VArray out(dims + b, x.inq_no_cols());
    for (unsigned int j = 0; j < x.inq_no_cols(); ++j) {
        if (b)
            *out.inq_data_ptr(0, j) = 1.0;
        for (unsigned int r = 0; r < dims; ++r)
            *out.inq_data_ptr(r + b, j) =
                (x.inq_new(r, j) - input_means.inq_data_ptr()[r]) / input_deviations.inq_data_ptr()[r];
    }
    return out;
}

bool VRegressGPBase::train_regressor(const VArray& data, const VArray& y)
{
    const unsigned int n = data.inq_no_cols(), dims = data.inq_no_rows();
    if (data.inq_no_dims() > 2 || n == 0 || dims == 0 || y.inq_no_elements() != n) {
        VWarn("VRegressGPBase::train_regressor -- the targets must hold one value per sample\n");
        return false;
    }
    input_means = VArray(dims, 1);
    input_deviations = VArray(dims, 1);
    // Samples are columns in row-major storage, so feature r is the contiguous run of n values
    // starting at r * n.
    for (unsigned int r = 0; r < dims; ++r)
        mean_and_deviation(data.inq_data_ptr() + static_cast<size_t>(r) * n, n, 1, input_means.inq_data_ptr() + r,
                           input_deviations.inq_data_ptr() + r);
    mean_and_deviation(y.inq_data_ptr(), n, 1, &target_mean, &target_deviation);
    targets = VArray(n, 1);
    for (unsigned int i = 0; i < n; ++i)
        targets.inq_data_ptr()[i] = (y.inq_data_ptr()[i] - target_mean) / target_deviation;
    inputs = whiten(data);

    // Kernel parameters need their starting values before the optimiser evaluates the cost for the
    // first time.
    initialise_kernel_parameters();
    if (optimise_flag)
        optimise_parameters();

    // Recomputed even after optimisation, because compute_marginal_gaussian leaves the kernel in
    // scaled_kernel without the sigma_p_squared factor.
    const VArray K = compute_kernel(inputs, inputs);
    scaled_kernel = K * sigma_p_squared;
    // The noise variance goes on the diagonal only. The inverse is kept explicitly because predict
    // needs it for the variance, whereas the mean needs only alpha.
    const RowMatrix C = view(scaled_kernel) + sigma_squared * RowMatrix::Identity(n, n);
    const Eigen::LDLT<RowMatrix> ldlt(C);
    const RowMatrix inv = ldlt.solve(RowMatrix::Identity(n, n));
    inverse = from_eigen(inv);
    alpha = from_eigen(inv * view(targets));
    trained = true;
    return true;
}

// Element (i, j) compares column i of A with column j of B. The columns are extracted once up
// front, which takes na + nb extractions instead of two for each pair.
VArray VRegressGPBase::compute_kernel(const VArray& A, const VArray& B) const
{
    const unsigned int na = A.inq_no_cols(), nb = B.inq_no_cols();
    std::vector<VArray> a(na), b(nb);
    for (unsigned int i = 0; i < na; ++i)
        a[i] = A.inq_col(i);
    for (unsigned int j = 0; j < nb; ++j)
        b[j] = B.inq_col(j);
    VArray K(na, nb);
    for (unsigned int i = 0; i < na; ++i)
        for (unsigned int j = 0; j < nb; ++j)
            *K.inq_data_ptr(i, j) = compute_kernel_element(a[i], b[j]);
    return K;
}

// The mean is zero because the targets were normalised. The scale factor is applied to cov only,
// so scaled_kernel holds the plain kernel until train_regressor replaces it.
void VRegressGPBase::compute_marginal_gaussian()
{
    const unsigned int n = inputs.inq_no_cols();
    scaled_kernel = compute_kernel(inputs, inputs);
    const VArray cov = scaled_kernel * sigma_p_squared + VArray::eye_array(n, n) * sigma_squared;
    marginal.set(VArray::zeros_array(n, 1), cov);
}

double VRegressGPBase::compute_marginal_log_like() const
{
    return marginal.inq_one_log_prob(targets);
}

// The marginal has to be rebuilt on each evaluation, since the parameters may have moved. The sign
// is flipped so that a lower cost means a higher likelihood.
double VRegressGPBase::compute_cost_function()
{
    compute_marginal_gaussian();
    return -compute_marginal_log_like();
}

void VRegressGPBase::optimise_parameters()
{
    initialise(max_iterations, 1);
    fd_step = 1e-7;
    add_parameter_positive(&sigma_squared);
    optimise();
    // Index 0 is the only parameter registered here; its optimised value is copied back before
    // training builds the final covariance.
    inq_opt_param(0, &sigma_squared);
}

double VRegressGPBase::predict(const VArray&, double*) const
{
    VPrint("VRegressGPBase::predict const method not implemented\n");
    return 0.0;
}

// Sets *second to zero before any check, so the caller gets a defined value on the failure paths
// too.
double VRegressGPBase::predict(const VArray& x, double* second)
{
    if (second)
        *second = 0.0;
    if (!trained || inputs.inq_is_empty()) {
        VWarn("VRegressGPBase::predict -- the regressor is not trained\n");
        return 0.0;
    }
    if (x.inq_no_dims() > 2 || x.inq_no_cols() != 1 || x.inq_no_rows() != input_means.inq_no_elements()) {
        VWarn("VRegressGPBase::predict -- the sample is not a column of the training dimension\n");
        return 0.0;
    }
    const VArray xw = whiten(x);
    const VArray ks = compute_kernel(xw, inputs);
    const double kss = compute_kernel_element(xw, xw);
    const auto k = view(ks);
    // ks holds unscaled kernel values while alpha comes from the scaled covariance, hence the
    // factor here.
    const double mu = sigma_p_squared * (k * view(alpha))(0, 0);
    // Prior variance, less what the training samples explain, plus the noise. With sigma_p_squared
    // = 1, kss = 1, an explained part of 0.7 and noise of 0.1 this is 0.4; a target deviation of 5
    // turns it into 10.
    const double v = sigma_p_squared * (kss - sigma_p_squared * (k * view(inverse) * k.transpose())(0, 0)) + sigma_squared;
    if (second)
        *second = v * target_deviation * target_deviation;
    return mu * target_deviation + target_mean;
}

}  // namespace HLXVisionLib
