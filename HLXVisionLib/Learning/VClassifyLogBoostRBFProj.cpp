/*
 * Trains and applies a two-class classifier whose activation is a bias plus K stages, each a
 * weighted sum of R Gaussians placed along one learned linear projection of the features. Training
 * copies the samples into rows, takes means and scales, then fits one stage at a time. The
 * optimiser moves the bias and the stage's parts of W and P, while the cost and gradient add that
 * stage to the sums A of the stages before it; E holds such sums for validation samples. Settings
 * travel through XML, and fitted values through a binary side file.
 */
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VRoc.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <Eigen/Dense>

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// More centres than any model could use (their array is sized from R).
const int s_max_centres = 1 << 20;

VArray two_rows(double q)
{
    const double v[] = {1.0 - q, q};
    return VArray(v, 2, 1);
}

double fit_cost_probability(double q)
{
    if (q == 1.0)
        return 0.99999999999999;
    if (q == 0.0)
        return 1e-14;
    return q;
}

VArray label_row(const std::vector<unsigned char>& labels)
{
    VArray out(1, static_cast<unsigned int>(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i)
        out.inq_data_ptr()[i] = labels[i];
    return out;
}

VArray as_row(const std::vector<double>& v)
{
    return VArray(v.data(), 1, static_cast<unsigned int>(v.size()));
}

}  // namespace

VClassifyLogBoostRBFProj::VClassifyLogBoostRBFProj()
{
    // Nine centres 0.75 apart, the same as compute_rbf_means gives for R = 9 and a range of 3, so
    // there are centres to use before any setting is made.
    centres = {-3, -2.25, -1.5, -0.75, 0, 0.75, 1.5, 2.25, 3};
}

VClassifyLogBoostRBFProj::~VClassifyLogBoostRBFProj() = default;

// Spreads R centres evenly from -rbf_range to rbf_range, both ends included: R = 7 with a range of
// 3 has a step of 1 and gives -3, -2 and so on up to 3. R = 1 would divide by zero, so below two
// the old centres stay.
void VClassifyLogBoostRBFProj::compute_rbf_means()
{
    if (R < 2) {
        VWarn("VClassifyLogBoostRBFProj::compute_rbf_means -- at least two centres are needed\n");
        return;
    }
    centres.assign(static_cast<size_t>(R), 0.0);
    for (int k = 0; k < R; ++k)
        centres[static_cast<size_t>(k)] = k * (2.0 * rbf_range / (R - 1)) - rbf_range;
}

// Only the centre count can be refused; an unknown parameter number changes nothing and still
// returns true.
bool VClassifyLogBoostRBFProj::set_parameter(VClassifyLogBoostRBFProjParam which, double value)
{
    // Converting a double outside the range of int is undefined, so the value is clamped first;
    // the cast then cuts the fraction, so 2.9 becomes 2.
    auto to_int = [](double v) { return static_cast<int>(std::max(-2147483647.0, std::min(v, 2147483647.0))); };
    switch (which) {
    case VClassifyLogBoostRBFProjParam_phi: phi = value; break;
    case VClassifyLogBoostRBFProjParam_alpha: alpha = value; break;
    case VClassifyLogBoostRBFProjParam_K: K = static_cast<unsigned int>(std::max(0, to_int(value))); break;
    case VClassifyLogBoostRBFProjParam_max_opt_iterations: max_opt_iterations = to_int(value); break;
    case VClassifyLogBoostRBFProjParam_R:
        if (to_int(value) < 2 || to_int(value) > s_max_centres) {
            VWarn("VClassifyLogBoostRBFProj::set_parameter -- the number of centres must be at least two and at "
                  "most 2^20\n");
            return false;
        }
        R = to_int(value);
        if (static_cast<size_t>(R) > centres.size())
            compute_rbf_means();
        break;
    case VClassifyLogBoostRBFProjParam_rbf_range: rbf_range = value; break;
    case VClassifyLogBoostRBFProjParam_rbf_width: rbf_width = value; break;
    default: break;
    }
    return true;
}

double VClassifyLogBoostRBFProj::inq_parameter(VClassifyLogBoostRBFProjParam which) const
{
    switch (which) {
    case VClassifyLogBoostRBFProjParam_phi: return phi;
    case VClassifyLogBoostRBFProjParam_alpha: return alpha;
    case VClassifyLogBoostRBFProjParam_K: return K;
    case VClassifyLogBoostRBFProjParam_max_opt_iterations: return max_opt_iterations;
    case VClassifyLogBoostRBFProjParam_R: return R;
    case VClassifyLogBoostRBFProjParam_rbf_range: return rbf_range;
    case VClassifyLogBoostRBFProjParam_rbf_width: return rbf_width;
    default: return 1.0;
    }
}

// update_from_opt_parameters reads these entries by position, so the order 0 to 6 must match
// there. Only phi and alpha pass their current values; the other five pass constants.
bool VClassifyLogBoostRBFProj::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double reg[] = {1e-5, 0.001, 0.01, 0.1, 1.0};
    const double k[] = {100}, its[] = {300}, r[] = {7}, range[] = {3.0}, width[] = {0.8};
    opt_params[0].initialise("regularisation_value_phi", VArray(reg, 1, 5), phi);
    opt_params[1].initialise("regularisation_value_alpha", VArray(reg, 1, 5), alpha);
    opt_params[2].initialise("n_weak_classifiers", VArray(k, 1, 1), 100);
    opt_params[3].initialise("max_opt_iterations", VArray(its, 1, 1), 300);
    opt_params[4].initialise("n_rbf", VArray(r, 1, 1), 7);
    opt_params[5].initialise("rbf_range", VArray(range, 1, 1), 3.0);
    opt_params[6].initialise("rbf_width", VArray(width, 1, 1), 0.8);
    return true;
}

bool VClassifyLogBoostRBFProj::update_from_opt_parameters()
{
    if (opt_params.size() < 7)
        return true;
    double v = 0;
    if (opt_params[0].inq_current_val(&v))
        phi = v;
    if (opt_params[1].inq_current_val(&v))
        alpha = v;
    if (opt_params[2].inq_current_val(&v))
        set_parameter(VClassifyLogBoostRBFProjParam_K, v);
    if (opt_params[3].inq_current_val(&v))
        set_parameter(VClassifyLogBoostRBFProjParam_max_opt_iterations, v);
    if (opt_params[4].inq_current_val(&v) && v >= 2)
        R = static_cast<int>(v);
    if (opt_params[5].inq_current_val(&v))
        rbf_range = v;
    if (opt_params[6].inq_current_val(&v))
        rbf_width = v;
    // The centres depend on both R and rbf_range, so they are rebuilt once both are stored, even
    // when R has not grown.
    compute_rbf_means();
    return true;
}

VXmlNode VClassifyLogBoostRBFProj::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    node.add_property("regularisation_factor_phi", phi);
    node.add_property("regularisation_factor_alpha", alpha);
    node.add_property("max_opt_iterations", static_cast<unsigned int>(std::max(max_opt_iterations, 0)));
    node.add_property("n_weak_classifier", K);
    node.add_property("n_rbf", R);
    node.add_property("rbf_range", rbf_range);
    node.add_property("rbf_width", rbf_width);
    node.add_property("display_opt_every_n", static_cast<unsigned int>(std::max(display_opt_every_n, 0)));
    return node;
}

bool VClassifyLogBoostRBFProj::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("regularisation_factor_phi", &phi);
    node.inq_prop_val("regularisation_factor_alpha", &alpha);
    unsigned int u = 0;
    if (node.inq_prop_val("max_opt_iterations", &u))
        max_opt_iterations = static_cast<int>(std::min(u, 0x7fffffffu));
    node.inq_prop_val("n_weak_classifier", &K);
    node.inq_prop_val("rbf_range", &rbf_range);
    node.inq_prop_val("rbf_width", &rbf_width);
    int r = R;
    // Read after rbf_range because set_parameter may rebuild the centres, which takes the range. A
    // refused count leaves R as it was.
    if (node.inq_prop_val("n_rbf", &r))
        set_parameter(VClassifyLogBoostRBFProjParam_R, r);
    if (node.inq_prop_val("display_opt_every_n", &u))
        display_opt_every_n = static_cast<int>(std::min(u, 0x7fffffffu));
    return true;
}

VXmlNode VClassifyLogBoostRBFProj::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "classifier_params");
    if (D == 0 || W.empty() || P.empty())
        return node;
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("dimensions", D);
    node.add_property("weak_classifiers", K);
    node.add_property("src", src);
    try {
        VFile f(src, VFile::WRITE);
        // The order here is the file format that load reads back: three int32 counts D, K and R,
        // the bias, K rows of R weights, K rows of D + 1 projection values, then D scales and D
        // means. A failed write only warns; the node is still returned.
        const int head[] = {static_cast<int>(D), static_cast<int>(K), R};
        const bool ok = f.write(head, 4, 3) && f.write(&bias, 8, 1)
                        && f.write(W.data(), 8, static_cast<unsigned int>(W.size()))
                        && f.write(P.data(), 8, static_cast<unsigned int>(P.size())) && f.write(scales.data(), 8, D)
                        && f.write(means.data(), 8, D);
        if (!ok)
            VWarn(VString("VClassifyLogBoostRBFProj::write_params_to_xml -- could not write ") + src + VString("\n"));
    } catch (const VException&) {
        VWarn(VString("VClassifyLogBoostRBFProj::write_params_to_xml -- could not open ") + src + VString("\n"));
    }
    return node;
}

bool VClassifyLogBoostRBFProj::read_params_from_xml(const VXmlNode& node)
{
    // Both counts in the XML are read and dropped; load takes the counts from the side file's own
    // header.
    unsigned int u = 0;
    node.inq_prop_val("dimensions", &u);
    node.inq_prop_val("weak_classifiers", &u);
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VWarn("VClassifyLogBoostRBFProj::DeserialiseParams - Cannot read binary filename\n");
        return false;
    }
    return load(src);
}

// Reads into temporaries and swaps them in only after the last read has succeeded, so a false
// return leaves the classifier unchanged.
bool VClassifyLogBoostRBFProj::load(const VString& path)
{
    if (!VFile::exists(path)) {
        VWarn(VString("VClassifyLogBoostRBFProj::load -- file does not exist: ") + path + VString("\n"));
        return false;
    }
    VFile f;
    try {
        f.open(path, VFile::READ);
    } catch (const VException&) {
        VWarn(VString("VClassifyLogBoostRBFProj::load -- could not open file: ") + path + VString("\n"));
        return false;
    }
    int head[3] = {0, 0, 0};
    double b = 0.0;
    bool ok = f.read(head, 4, 3) && f.read(&b, 8, 1);
    // For D = 2, K = 3 and R = 7 the test below asks for 8 * (21 + 9 + 4) = 272 bytes, compared
    // with what is left after the header and bias. It comes before the resizes so that a damaged
    // header cannot ask for huge arrays.
    const long long d = head[0], k = head[1], r = head[2];
    // In doubles: the counts' products can pass any integer width.
    if (ok && (d < 0 || k < 0 || r < 0
               || 8.0 * (static_cast<double>(r) * k + (d + 1.0) * k + 2.0 * d)
                      > static_cast<double>(f.inq_nbytes_left())))
        ok = false;
    if (ok && (r < 2 || r > s_max_centres)) {
        VWarn("VClassifyLogBoostRBFProj::load -- the file holds fewer than two centres or more than 2^20\n");
        return false;
    }
    std::vector<double> w, p, s, m;
    if (ok) {
        w.resize(static_cast<size_t>(r * k));
        p.resize(static_cast<size_t>((d + 1) * k));
        s.resize(static_cast<size_t>(d));
        m.resize(static_cast<size_t>(d));
        ok = f.read(w.data(), 8, static_cast<unsigned int>(w.size()))
             && f.read(p.data(), 8, static_cast<unsigned int>(p.size()))
             && f.read(s.data(), 8, static_cast<unsigned int>(d)) && f.read(m.data(), 8, static_cast<unsigned int>(d));
    }
    f.close();
    if (!ok) {
        VWarn(VString("VClassifyLogBoostRBFProj::load -- unknown problem in reading file: ") + path + VString("\n"));
        return false;
    }
    D = static_cast<unsigned int>(d);
    K = static_cast<unsigned int>(k);
    R = static_cast<int>(r);
    bias = b;
    W.swap(w);
    P.swap(p);
    scales.swap(s);
    means.swap(m);
    if (static_cast<size_t>(R) > centres.size())
        compute_rbf_means();
    return true;
}

// Gaussian of the distance from p to centre k: with a width of 0.8, a distance of 0.8 gives
// exp(-0.5), about 0.607. The caller must keep k below centres.size().
double VClassifyLogBoostRBFProj::eval_rbf(double p, unsigned int k) const
{
    const double d = p - centres[k];
    return std::exp(-d * d / (2.0 * rbf_width * rbf_width));
}

// p holds one stage's D + 1 values, the offset first and then one coefficient per feature; x must
// hold at least D values. compute_activation and compute_cost_function_gradient repeat this
// feature transform, so the three must change together.
double VClassifyLogBoostRBFProj::projection(const double* x, const double* p) const
{
    double v = p[0];
    for (unsigned int j = 0; j < D; ++j)
        v += p[1 + j] * (x[j] - means[j]) / scales[j];
    return v;
}

double VClassifyLogBoostRBFProj::compute_activation(const double* x) const
{
    if (x == nullptr) {
        VWarn("VClassifyLogBoostRBFProj::compute_activation - data pointer is not set\n");
        return 0.0;
    }
    const unsigned int r = static_cast<unsigned int>(std::min<size_t>(static_cast<size_t>(std::max(R, 0)), centres.size()));
    // The centred, divided features once, then every stage's projection as
    // one matrix-vector product.
    Eigen::VectorXd z(D);
    for (unsigned int j = 0; j < D; ++j)
        z[j] = (x[j] - means[j]) / scales[j];
    // K and R are settings that can change after a fit, so the stage count is cut to what P and W
    // hold. With K = 500 and empty arrays it is 0, and the bias alone is returned.
    unsigned int k_held = static_cast<unsigned int>(std::min<size_t>(K, P.size() / (D + 1)));
    if (R > 0)
        k_held = std::min<unsigned int>(k_held, static_cast<unsigned int>(W.size() / static_cast<size_t>(R)));
    double a = bias;
    // A model of no stages holds no projections: its activation is the
    // bias (and the empty projections have no data to take columns of).
    if (k_held == 0)
        return a;
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // Row i is stage i's block of P: column 0 is the offset, the other D columns are the
    // coefficients.
    const Eigen::Map<const RowMatrix> Pm(P.data(), k_held, D + 1);
    const Eigen::VectorXd proj = Pm.col(0) + Pm.rightCols(D) * z;
    for (unsigned int i = 0; i < k_held; ++i)
        for (unsigned int k = 0; k < r; ++k)
            a += W[static_cast<size_t>(i) * R + k] * eval_rbf(proj[i], k);
    return a;
}

// Logistic function of the activation, as a column [1 - q, q]. An empty or too short sample warns
// and gives the undecided [0.5, 0.5]; values past the first D are ignored.
VArray VClassifyLogBoostRBFProj::classify_one(const VArray& x)
{
    if (x.inq_is_empty()) {
        VWarn("VClassifyLogBoostRBFProj::compute_activation - data pointer is not set\n");
        return two_rows(0.5);
    }
    if (x.inq_no_elements() < D) {
        VWarn("VClassifyLogBoostRBFProj::classify_one -- the sample holds fewer values than the features\n");
        return two_rows(0.5);
    }
    return two_rows(1.0 / (1.0 + std::exp(-compute_activation(x.inq_data_ptr()))));
}

// Samples arrive as columns; the transposed copy lays each one out as consecutive values, and rows
// point into that copy. The copy must therefore live as long as the rows are used. Labels above 0
// become 1 and the rest 0, so 0/1 and -1/1 labels both work.
bool VClassifyLogBoostRBFProj::prepare(const VArray& data, const VArray& labels, std::shared_ptr<const VArray>* copy,
                                       std::vector<const double*>* rows, std::vector<unsigned char>* bytes)
{
    const unsigned int n = data.inq_no_cols();
    if (labels.inq_no_elements() != n || data.inq_no_dims() > 2) {
        VWarn("VClassifyLogBoostRBFProj::train_classifier -- the labels must hold one value per sample\n");
        return false;
    }
    *copy = std::make_shared<const VArray>(data.inq_transpose());
    rows->assign(n, nullptr);
    bytes->assign(n, 0);
    for (unsigned int i = 0; i < n; ++i) {
        (*rows)[i] = (*copy)->inq_data_ptr() + static_cast<size_t>(i) * data.inq_no_rows();
        (*bytes)[i] = labels.inq_data_ptr()[i] > 0 ? 1 : 0;
    }
    return true;
}

bool VClassifyLogBoostRBFProj::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    if (no_labels != 2) {
        VWarn("VClassifyLogBoostRBFProj::train_classifier - can only train with two classes - use one against all "
              "version for more classes\n");
        return false;
    }
    if (data.inq_no_cols() == 0 || data.inq_no_rows() == 0
        || !prepare(data, labels, &train_copy, &train_rows, &train_labels))
        return false;
    D = data.inq_no_rows();
    N = data.inq_no_cols();
    // Validation data from an earlier call is dropped, so train neither sums nor reports it.
    N_eval = 0;
    eval_rows.clear();
    eval_labels.clear();
    eval_copy.reset();
    return train();
}

bool VClassifyLogBoostRBFProj::train_classifier(const VArray& data, const VArray& labels, const VArray& valid_data,
                                                const VArray& valid_labels, unsigned int no_labels)
{
    if (no_labels != 2) {
        VWarn("VClassifyLogBoostRBFProj::train_classifier - can only train with two classes - use one against all "
              "version for more classes\n");
        return false;
    }
    if (data.inq_no_cols() == 0 || data.inq_no_rows() == 0 || valid_data.inq_no_rows() != data.inq_no_rows()
        || !prepare(data, labels, &train_copy, &train_rows, &train_labels)
        || !prepare(valid_data, valid_labels, &eval_copy, &eval_rows, &eval_labels))
        return false;
    D = data.inq_no_rows();
    N = data.inq_no_cols();
    N_eval = valid_data.inq_no_cols();
    return train();
}

bool VClassifyLogBoostRBFProj::train()
{
    if (R < 2 || static_cast<size_t>(R) > centres.size())
        compute_rbf_means();
    means.assign(D, 0.0);
    scales.assign(D, 1.0);
    for (unsigned int j = 0; j < D; ++j) {
        double m = 0, q = 0;
        for (unsigned int n = 0; n < N; ++n) {
            m += train_rows[n][j];
            q += train_rows[n][j] * train_rows[n][j];
        }
        m /= N;
        q /= N;
        // Rounding can take q - m * m slightly below zero for a constant feature; the clamp keeps
        // the root from becoming NaN.
        const double sd = std::sqrt(std::max(q - m * m, 0.0));
        means[j] = m;
        scales[j] = sd == 0.0 ? 1.0 : 1.0 / sd;
    }
    W.assign(static_cast<size_t>(K) * R, 0.0);
    P.assign(static_cast<size_t>(K) * (D + 1), 0.0);
    A.assign(N, 0.0);
    E.assign(N_eval, 0.0);
    bias = 0.0;
    for (unsigned int i = 0; i < K; ++i) {
        current_stage = i;
        initialise(max_opt_iterations, display_opt_every_n);
        double* w = &W[static_cast<size_t>(i) * R];
        double* p = &P[static_cast<size_t>(i) * (D + 1)];
        // The bias is shared by the stages and drawn anew at each one; it is not part of A or E,
        // and the value fitted in the last stage is the model's.
        bias = 0.25 * VRandNormal();
        // The order of registration (bias, weights, projection) fixes the gradient groups 0, 1 and
        // 2 in compute_cost_function_gradient.
        add_parameter(&bias, 0.0);
        // With zero weights the projection's gradient would be zero too, so the start is random.
        for (int k = 0; k < R; ++k)
            w[k] = 0.25 * VRandNormal();
        add_parameters(w, R, 0.0);
        for (unsigned int j = 0; j <= D; ++j)
            p[j] = 0.005 * VRandNormal();
        add_parameters(p, static_cast<int>(D) + 1, 0.0);
        optimise();
        const double L = compute_cost_function();
        if (N_eval > 0)
            VPrint("Iter %d, Train: L = %2.2f, PC = %2.2f/%2.2f/%2.2f, PC = %2.2f/%2.2f/%2.2f\n", i, L,
                   calc_percent_correct(), calc_equal_error_percent(), calc_best_error_percent(),
                   calc_percent_correct_eval(), calc_equal_error_percent_eval(), calc_best_error_percent_eval());
        else
            VPrint("Fitted function %d, train log like = %f, train percent correct = %4.4f\n", i, L,
                   calc_percent_correct());
        // Runs after the report because the percentages add the current stage to A and E
        // themselves; folding it in earlier would count it twice. The bias is left out since the
        // next stage refits it.
        auto add_stage = [&](const std::vector<const double*>& rows, std::vector<double>* sums) {
            for (size_t n = 0; n < rows.size(); ++n) {
                const double pn = projection(rows[n], p);
                for (int k = 0; k < R; ++k)
                    (*sums)[n] += w[k] * eval_rbf(pn, static_cast<unsigned int>(k));
            }
        };
        add_stage(train_rows, &A);
        add_stage(eval_rows, &E);
    }
    return true;
}

// The sums must hold the stages before the given one, without the bias; the stage and the bias are
// added here. A null row warns and keeps probability 0.
std::vector<double> VClassifyLogBoostRBFProj::stage_probabilities(const std::vector<const double*>& rows,
                                                                  const std::vector<double>& sums,
                                                                  unsigned int stage) const
{
    std::vector<double> q(rows.size(), 0.0);
    const double* w = &W[static_cast<size_t>(stage) * R];
    const double* p = &P[static_cast<size_t>(stage) * (D + 1)];
    for (size_t n = 0; n < rows.size(); ++n) {
        if (rows[n] == nullptr) {
            VWarn("VClassifyLogBoostRBFProj::apply_classifier_from_params - data pointer is not set\n");
            continue;
        }
        const double pn = projection(rows[n], p);
        double a = sums[n] + bias;
        for (int k = 0; k < R; ++k)
            a += w[k] * eval_rbf(pn, static_cast<unsigned int>(k));
        q[n] = 1.0 / (1.0 + std::exp(-a));
    }
    return q;
}

// Negative log-likelihood plus squared penalties, alpha on the projection and phi on the weights.
// A positive sample with q = 0.8 adds about 0.223, a negative one about 1.609.
double VClassifyLogBoostRBFProj::stage_cost(const std::vector<const double*>& rows,
                                            const std::vector<unsigned char>& labels,
                                            const std::vector<double>& sums) const
{
    const std::vector<double> q = stage_probabilities(rows, sums, current_stage);
    double L = 0.0;
    for (size_t n = 0; n < q.size(); ++n) {
        const double qn = fit_cost_probability(q[n]);
        L -= labels[n] ? std::log(qn) : std::log(1.0 - qn);
    }
    const double* w = &W[static_cast<size_t>(current_stage) * R];
    const double* p = &P[static_cast<size_t>(current_stage) * (D + 1)];
    // Starts at 1: the offset p[0] carries no penalty, nor does the bias.
    for (unsigned int j = 1; j <= D; ++j)
        L += alpha * p[j] * p[j];
    for (int k = 0; k < R; ++k)
        L += phi * w[k] * w[k];
    return L;
}

double VClassifyLogBoostRBFProj::compute_cost_function()
{
    return stage_cost(train_rows, train_labels, A);
}

double VClassifyLogBoostRBFProj::compute_cost_function_eval()
{
    return stage_cost(eval_rows, eval_labels, E);
}

// Derivative of the training cost by the chain rule. The layout of g is the bias, R weights, the
// offset, then D coefficients; for R = 7 and D = 2 the offset sits at index 8 and the coefficients
// at 9 and 10.
void VClassifyLogBoostRBFProj::compute_cost_function_gradient()
{
    const unsigned int nr = static_cast<unsigned int>(R), np = D + 1;
    const double* w = &W[static_cast<size_t>(current_stage) * R];
    const double* p = &P[static_cast<size_t>(current_stage) * np];
    const double w2 = rbf_width * rbf_width;
    const int threads = std::max(1, omp_get_max_threads());
    // One sum per thread lets the loop add without locks; they are joined after the parallel
    // block.
    std::vector<std::vector<double>> parts(static_cast<size_t>(threads), std::vector<double>(1 + nr + np, 0.0));
    const int n_samples = static_cast<int>(N);
#pragma omp parallel num_threads(threads)
    {
        std::vector<double>& g = parts[static_cast<size_t>(omp_get_thread_num())];
        std::vector<double> phis(nr);
#pragma omp for schedule(static)
        for (int n = 0; n < n_samples; ++n) {
            const double* x = train_rows[static_cast<size_t>(n)];
            if (x == nullptr)
                continue;
            const double pn = projection(x, p);
            double a = A[static_cast<size_t>(n)] + bias;
            for (unsigned int k = 0; k < nr; ++k) {
                phis[k] = eval_rbf(pn, k);
                a += w[k] * phis[k];
            }
            const double q = 1.0 / (1.0 + std::exp(-a));
            // The cost's derivative with respect to the activation is q minus the label: q = 0.8
            // for a positive sample gives -0.2.
            const double r = std::min(std::max(q, 1e-15), 0.999999999999999) - train_labels[static_cast<size_t>(n)];
            g[0] += r;
            double gp = 0.0;
            for (unsigned int k = 0; k < nr; ++k) {
                g[1 + k] += r * phis[k];
                // A Gaussian's slope along the projection is minus its value times the distance
                // over the squared width. With r = -0.2, a weight of 2, a Gaussian of 0.607, and
                // distance and width both 0.8, this adds about 0.3.
                gp += -r * w[k] * phis[k] * (pn - centres[k]) / w2;
            }
            // gp is the derivative with respect to the projection, so the offset takes it whole
            // and each coefficient takes it times its transformed feature.
            g[1 + nr] += gp;
            for (unsigned int j = 0; j < D; ++j)
                g[2 + nr + j] += gp * (x[j] - means[j]) / scales[j];
        }
    }
    last_gradient.assign(1 + nr + np, 0.0);
    for (const std::vector<double>& g : parts)
        for (size_t i = 0; i < g.size(); ++i)
            last_gradient[i] += g[i];
    // The penalties do not depend on the samples, so they are added once, after the threads' sums;
    // the offset is skipped as in stage_cost.
    for (unsigned int k = 0; k < nr; ++k)
        last_gradient[1 + k] += 2.0 * phi * w[k];
    for (unsigned int j = 1; j < np; ++j)
        last_gradient[1 + nr + j] += 2.0 * alpha * p[j];
    set_gradient(0, last_gradient[0]);
    set_gradient(1, &last_gradient[1]);
    set_gradient(2, &last_gradient[1 + nr]);
}

// After training, A holds the sums of all stages, so it is rebuilt here from stages 0 to i - 1,
// and the parameters of stage i are registered in the same order as in train. E is not rebuilt. An
// index of K or more, or a W too small for K stages, returns without any change.
void VClassifyLogBoostRBFProj::prepare_stage_for_checks(unsigned int i)
{
    if (i >= K || W.size() < static_cast<size_t>(K) * R)
        return;
    current_stage = i;
    A.assign(N, 0.0);
    for (unsigned int s = 0; s < i; ++s)
        for (unsigned int n = 0; n < N; ++n) {
            const double pn = projection(train_rows[n], &P[static_cast<size_t>(s) * (D + 1)]);
            for (int k = 0; k < R; ++k)
                A[n] += W[static_cast<size_t>(s) * R + k] * eval_rbf(pn, static_cast<unsigned int>(k));
        }
    initialise(max_opt_iterations, -1);
    add_parameter(&bias, 0.0);
    add_parameters(&W[static_cast<size_t>(i) * R], R, 0.0);
    add_parameters(&P[static_cast<size_t>(i) * (D + 1)], static_cast<int>(D) + 1, 0.0);
}

// Same order as last_gradient, so an entry here and the entry at the same index there belong to
// one parameter.
std::vector<double> VClassifyLogBoostRBFProj::inq_stage_params() const
{
    std::vector<double> v{bias};
    v.insert(v.end(), W.begin() + static_cast<long>(current_stage) * R,
             W.begin() + static_cast<long>(current_stage + 1) * R);
    v.insert(v.end(), P.begin() + static_cast<long>(current_stage) * (D + 1),
             P.begin() + static_cast<long>(current_stage + 1) * (D + 1));
    return v;
}

// Writes v into the model and leaves it there, so a caller that shifts one value for a difference
// quotient must put the original back. A vector of the wrong length gives 0.0 and changes nothing;
// for R = 7 and D = 2 the length is 11.
double VClassifyLogBoostRBFProj::compute_stage_cost(const std::vector<double>& v)
{
    if (v.size() != static_cast<size_t>(1 + R + D + 1))
        return 0.0;
    bias = v[0];
    std::copy(v.begin() + 1, v.begin() + 1 + R, W.begin() + static_cast<long>(current_stage) * R);
    std::copy(v.begin() + 1 + R, v.end(), P.begin() + static_cast<long>(current_stage) * (D + 1));
    return compute_cost_function();
}

// Meaningful only while A lacks the current stage, as in train's report or after
// prepare_stage_for_checks.
double VClassifyLogBoostRBFProj::calc_percent_correct()
{
    return VRoc::compute_percent_correct(as_row(stage_probabilities(train_rows, A, current_stage)),
                                         label_row(train_labels), 0.5);
}

double VClassifyLogBoostRBFProj::calc_equal_error_percent()
{
    return VRoc::compute_equal_error_percent(as_row(stage_probabilities(train_rows, A, current_stage)),
                                             label_row(train_labels));
}

double VClassifyLogBoostRBFProj::calc_best_error_percent()
{
    return VRoc::compute_best_error_percent(as_row(stage_probabilities(train_rows, A, current_stage)),
                                            label_row(train_labels));
}

// Uses E in place of A; train asks for the validation figures only when N_eval is above 0.
double VClassifyLogBoostRBFProj::calc_percent_correct_eval()
{
    return VRoc::compute_percent_correct(as_row(stage_probabilities(eval_rows, E, current_stage)),
                                         label_row(eval_labels), 0.5);
}

double VClassifyLogBoostRBFProj::calc_equal_error_percent_eval()
{
    return VRoc::compute_equal_error_percent(as_row(stage_probabilities(eval_rows, E, current_stage)),
                                             label_row(eval_labels));
}

double VClassifyLogBoostRBFProj::calc_best_error_percent_eval()
{
    return VRoc::compute_best_error_percent(as_row(stage_probabilities(eval_rows, E, current_stage)),
                                            label_row(eval_labels));
}

std::shared_ptr<VClassifyBase> VClassifyLogBoostRBFProj::clone() const
{
    auto c = std::make_shared<VClassifyLogBoostRBFProj>();
    c->n_labels = n_labels;
    c->results = results;
    c->roc = roc;
    c->phi = phi;
    c->alpha = alpha;
    c->K = K;
    c->D = D;
    c->bias = bias;
    c->scales = scales;
    c->means = means;
    // The optimiser's registration is not copied here, since its addresses lead into the
    // original's bias, W and P; train or prepare_stage_for_checks registers the clone's own.
    c->W = W;
    c->P = P;
    c->N = N;
    c->N_eval = N_eval;
    // These pointers lead into the transposed copies, not into the original object. The clone
    // shares ownership of those copies below, so its rows stay valid when the original is
    // destroyed or trained again.
    c->train_rows = train_rows;
    c->eval_rows = eval_rows;
    c->train_labels = train_labels;
    c->eval_labels = eval_labels;
    c->A = A;
    c->E = E;
    c->max_opt_iterations = max_opt_iterations;
    c->R = R;
    c->rbf_range = rbf_range;
    c->rbf_width = rbf_width;
    c->centres = centres;
    c->display_opt_every_n = display_opt_every_n;
    c->current_stage = current_stage;
    c->train_copy = train_copy;
    c->eval_copy = eval_copy;
    return c;
}

}  // namespace HLXVisionLib
