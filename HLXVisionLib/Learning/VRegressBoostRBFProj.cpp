/*
 * Fits, applies and stores a regressor that grows one stage at a time. Training whitens the
 * samples, then train_stage appends a stage, registers its values with the optimiser and freezes
 * its basis responses in design, which later stages reuse while refitting the weights. The cost,
 * the gradient and the check methods rely on one shared parameter order (bias, current offset,
 * current projection, weight arrays), and fitted supplies the model output to both cost and
 * gradient. Prediction needs only the statistics, offsets, projections, weights and centres, and
 * these are what the binary file restores.
 */
#include "HLXVisionLib/Learning/VRegressBoostRBFProj.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// The product of rows and cols has to equal the length of v, because a bare pointer carries no
// length that could be checked. Despite the name the shape is free: weight arrays go out as 1 x R
// and projections as stages x D.
VArray column_of(const std::vector<double>& v, unsigned int rows, unsigned int cols)
{
    return VArray(v.data(), rows, cols);
}

// Flattens the array in storage order whatever its shape, so a stages x D array comes back as
// consecutive rows of D, the layout that projections uses.
std::vector<double> values_of(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// The older file form holds these arrays as doubles and the newer one as floats. Both branches
// report failure as false, which stops the chain of reads in read_new.
bool read_array(VFile* f, bool as_double, VArray* a)
{
    return as_double ? f->read(a) : a->read_as_float(f);
}

}  // namespace

VRegressBoostRBFProj::VRegressBoostRBFProj()
{
    compute_centres();
}

// Delegates first so that the centres exist even if the load fails. In that case D stays 0 and
// inq_trained returns false, which is how a caller can tell.
VRegressBoostRBFProj::VRegressBoostRBFProj(const VString& path) : VRegressBoostRBFProj()
{
    load_binary(path);
}

VRegressBoostRBFProj::~VRegressBoostRBFProj() = default;

// Spreads R centres evenly over [-rbf_range, rbf_range], both ends included. With R = 9 and a
// range of 3 the step is 6 / 8 = 0.75, giving -3, -2.25, ..., 3. R must be at least 2, or the step
// divides by zero.
void VRegressBoostRBFProj::compute_centres()
{
    centres.assign(static_cast<size_t>(R), 0.0);
    for (int k = 0; k < R; ++k)
        centres[static_cast<size_t>(k)] = k * (2.0 * rbf_range / (R - 1)) - rbf_range;
}

bool VRegressBoostRBFProj::set_parameter(VRegressBoostRBFProjParam which, double value)
{
    // Clamps before the cast, since converting a double outside the int range is undefined. A NaN
    // fails both comparisons and ends at the lower bound, so it gives K = 0 or one processor and
    // is refused for R.
    auto to_int = [](double v) { return static_cast<int>(std::max(-2147483647.0, std::min(v, 2147483647.0))); };
    switch (which) {
    case VRegressBoostRBFProjParam_phi: phi = value; break;
    case VRegressBoostRBFProjParam_alpha: alpha = value; break;
    // A negative count becomes 0; cast directly to unsigned it would turn into a huge number of
    // stages.
    case VRegressBoostRBFProjParam_K: K = static_cast<unsigned int>(std::max(0, to_int(value))); break;
    case VRegressBoostRBFProjParam_max_iterations: max_iterations = to_int(value); break;
    case VRegressBoostRBFProjParam_R:
        // Counts above 1048576 are refused as well. A refusal leaves R and the centres as they
        // were, so the two still agree.
        if (to_int(value) < 2 || to_int(value) > (1 << 20)) {
            VWarn("VRegressBoostRBFProj::set_parameter -- the number of centres must be at least two\n");
            return false;
        }
        R = to_int(value);
        compute_centres();
        break;
    case VRegressBoostRBFProjParam_rbf_range:
        rbf_range = value;
        compute_centres();
        break;
    case VRegressBoostRBFProjParam_rbf_width: rbf_width = value; break;
    case VRegressBoostRBFProjParam_no_processors: no_processors = std::max(1, to_int(value)); break;
    case VRegressBoostRBFProjParam_show_progress: show_progress_every_n_iter = to_int(value); break;
    default: break;
    }
    return true;
}

double VRegressBoostRBFProj::inq_parameter(VRegressBoostRBFProjParam which) const
{
    switch (which) {
    case VRegressBoostRBFProjParam_phi: return phi;
    case VRegressBoostRBFProjParam_alpha: return alpha;
    case VRegressBoostRBFProjParam_K: return K;
    case VRegressBoostRBFProjParam_max_iterations: return max_iterations;
    case VRegressBoostRBFProjParam_R: return R;
    case VRegressBoostRBFProjParam_rbf_range: return rbf_range;
    case VRegressBoostRBFProjParam_rbf_width: return rbf_width;
    case VRegressBoostRBFProjParam_no_processors: return no_processors;
    case VRegressBoostRBFProjParam_show_progress: return show_progress_every_n_iter;
    default: return 1.0;
    }
}

// The slots are tied to their positions: 0 is phi, 1 is alpha and 2 is K, and
// update_from_opt_parameters reads them back by the same indices. The list is only ever enlarged
// here, so a longer one keeps its extra entries.
bool VRegressBoostRBFProj::register_opt_parameters()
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

// With fewer than three slots nothing has been registered yet, and the current settings stand. A
// slot that yields no value also leaves its setting alone.
bool VRegressBoostRBFProj::update_from_opt_parameters()
{
    if (opt_params.size() < 3)
        return true;
    double v = 0;
    if (opt_params[0].inq_current_val(&v))
        phi = v;
    if (opt_params[1].inq_current_val(&v))
        alpha = v;
    if (opt_params[2].inq_current_val(&v))
        set_parameter(VRegressBoostRBFProjParam_K, v);
    return true;
}

VXmlNode VRegressBoostRBFProj::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "regressor_config");
    node.add_property("regularisation_factor_phi", VString::format("%f", phi));
    node.add_property("regularisation_factor_alpha", VString::format("%f", alpha));
    node.add_property("n_weak_regressor", VString::format("%d", static_cast<int>(K)));
    node.add_property("n_rbf", R);
    node.add_property("rbf_range", rbf_range);
    node.add_property("rbf_width", rbf_width);
    node.add_property("no_processors", no_processors);
    node.add_property("show_progress_every_n_iter", show_progress_every_n_iter);
    node.add_property("max_iterations", max_iterations);
    return node;
}

bool VRegressBoostRBFProj::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("regularisation_factor_phi", &phi);
    node.inq_prop_val("regularisation_factor_alpha", &alpha);
    int v = 0;
    if (node.inq_prop_val("n_weak_regressor", &v))
        set_parameter(VRegressBoostRBFProjParam_K, v);
    // The range has to be read before n_rbf, because setting R recomputes the centres from
    // rbf_range. Without an n_rbf property the centres are recomputed directly, so that a new
    // range still takes effect.
    node.inq_prop_val("rbf_range", &rbf_range);
    node.inq_prop_val("rbf_width", &rbf_width);
    if (node.inq_prop_val("n_rbf", &v))
        set_parameter(VRegressBoostRBFProjParam_R, v);
    else
        compute_centres();
    if (node.inq_prop_val("no_processors", &v))
        set_parameter(VRegressBoostRBFProjParam_no_processors, v);
    node.inq_prop_val("show_progress_every_n_iter", &show_progress_every_n_iter);
    node.inq_prop_val("max_iterations", &max_iterations);
    return true;
}

// The node holds only a summary and the name of the binary file; the model itself goes into that
// file, for example model.bin for model.xml. Without a trained stage the node comes back with no
// properties and no file is written.
VXmlNode VRegressBoostRBFProj::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "regressor_params");
    if (D == 0 || weights.empty()) {
        VWarn("VRegressBoostRBFProj::write_params_to_xml - could not write file\n");
        return node;
    }
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("dimensions", D);
    node.add_property("no_weak_so_far", stages_done);
    node.add_property("src", src);
    save_binary(src);
    return node;
}

bool VRegressBoostRBFProj::read_params_from_xml(const VXmlNode& node)
{
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VPrint("VRegressBoostRBFProj::read_params_from_xml - Cannot read binary filename\n");
        return false;
    }
    return load_binary(src);
}

// The sequence of writes is the file format, and read_new must consume it in exactly this order.
// Once one write fails, the && chains skip all the later ones.
bool VRegressBoostRBFProj::save_binary(const VString& path) const
{
    try {
        VFile f(path, VFile::WRITE);
        // The leading 0 marks the newer form. An older file starts with D, which is never 0 for a
        // usable model, so the first integer alone tells load_binary which layout follows.
        const int head[] = {0, static_cast<int>(D), R};
        const int stages = static_cast<int>(stages_done), count = static_cast<int>(weights.size());
        bool ok = f.write(head, 4, 3) && f.write(&rbf_range, 8, 1) && f.write(&rbf_width, 8, 1)
                  && f.write(column_of(centres, static_cast<unsigned int>(R), 1)) && f.write(&stages, 4, 1)
                  && f.write(&mean_y, 8, 1) && f.write(&std_y, 8, 1)
                  && f.write_as_float(column_of(feature_mean, D, 1)) && f.write_as_float(column_of(feature_std, D, 1))
                  && f.write(&bias, 8, 1) && f.write(&count, 4, 1);
        for (const std::vector<double>& w : weights)
            ok = ok && f.write_as_float(column_of(w, 1, static_cast<unsigned int>(w.size())));
        ok = ok && f.write_as_float(column_of(offsets, 1, static_cast<unsigned int>(offsets.size())))
             && f.write_as_float(column_of(projections, static_cast<unsigned int>(offsets.size()), D))
             && f.write(&residual_variance, 8, 1);
        if (!ok)
            VWarn(VString("VRegressBoostRBFProj::save_binary -- could not write ") + path + VString("\n"));
        return ok;
    } catch (const VException&) {
        VWarn(VString("VRegressBoostRBFProj::save_binary -- could not open ") + path + VString("\n"));
        return false;
    }
}

// Reads only the first integer here and leaves the rest to read_new, with the file positioned just
// after it. A nonzero value means the older form and is itself D.
bool VRegressBoostRBFProj::load_binary(const VString& path)
{
    if (!VFile::exists(path)) {
        VWarn(VString("VRegressBoostRBFProj::load_binary -- ") + path + VString(" does not exist\n"));
        return false;
    }
    try {
        VFile f(path, VFile::READ);
        int first = 0;
        if (!f.read(&first, 4, 1))
            return false;
        return read_new(&f, first != 0, static_cast<unsigned int>(first));
    } catch (const VException&) {
        VWarn(VString("VRegressBoostRBFProj::load_binary -- could not open ") + path + VString("\n"));
        return false;
    }
}

// Reads everything into locals and assigns the members only after all checks have passed, so a
// truncated or inconsistent file leaves the present model untouched.
bool VRegressBoostRBFProj::read_new(VFile* f, bool old_form, unsigned int first)
{
    int d = static_cast<int>(first), r = 0, stages = 0, count = 0;
    double range = 0, width = 0, my = 0, sy = 0, b = 0, rv = 0;
    VArray c, fm, fs, off, proj;
    // In the older form D has already been consumed as the first integer, so the short circuit
    // skips its read; reading it again would shift every later field by four bytes.
    bool ok = (old_form || f->read(&d, 4, 1)) && f->read(&r, 4, 1) && f->read(&range, 8, 1)
              && f->read(&width, 8, 1) && f->read(&c) && f->read(&stages, 4, 1) && f->read(&my, 8, 1)
              && f->read(&sy, 8, 1) && read_array(f, old_form, &fm) && read_array(f, old_form, &fs)
              && f->read(&b, 8, 1) && f->read(&count, 4, 1);
    // Each weight array takes at least its 24-byte header.
    ok = ok && count >= 0 && f->inq_count_fits(count, 24);
    std::vector<std::vector<double>> w;
    // Stops at the first array that cannot be read; the array pushed in that round is discarded
    // with the other locals.
    for (int i = 0; ok && i < count; ++i) {
        VArray a;
        ok = read_array(f, old_form, &a);
        w.push_back(values_of(a));
    }
    ok = ok && read_array(f, old_form, &off) && read_array(f, old_form, &proj) && f->read(&rv, 8, 1);
    if (!ok)
        return false;
    // A negative d becomes 0 here only to make the comparisons below well defined; the test d > 0
    // then rejects it. The product count * du is taken in 64 bits, since 70000 x 70000 would
    // already overflow 32.
    const unsigned int du = static_cast<unsigned int>(std::max(d, 0));
    bool fits = d > 0 && r >= 2 && c.inq_no_elements() == static_cast<unsigned int>(r) && fm.inq_no_elements() == du
                && fs.inq_no_elements() == du && off.inq_no_elements() == static_cast<unsigned int>(count)
                && proj.inq_no_elements() == static_cast<unsigned long long>(count) * du && stages >= 0;
    // predict reads R weights from each stage without a bounds check, so each array must have
    // exactly that length.
    for (const std::vector<double>& a : w)
        fits = fits && a.size() == static_cast<size_t>(r);
    if (!fits) {
        VWarn("VRegressBoostRBFProj::load_binary -- the file's arrays do not fit together\n");
        return false;
    }
    D = du;
    R = r;
    rbf_range = range;
    rbf_width = width;
    centres = values_of(c);
    stages_done = static_cast<unsigned int>(stages);
    mean_y = my;
    std_y = sy;
    feature_mean = values_of(fm);
    feature_std = values_of(fs);
    bias = b;
    weights.swap(w);
    // K follows the number of stages in the file, so a later training run builds as many unless K
    // is set again.
    K = static_cast<unsigned int>(count);
    offsets = values_of(off);
    projections = values_of(proj);
    residual_variance = rv;
    return true;
}

// The response is 1 at the centre and is not normalised. At a distance of one width it is
// exp(-0.5), about 0.607; with the default width of 0.5 that is d = 0.5.
double VRegressBoostRBFProj::rbf(double p, unsigned int k) const
{
    const double d = p - centres[k];
    return std::exp(-d * d / (2.0 * rbf_width * rbf_width));
}

// Whitens the sample with the training statistics, sums the bias and the stages in normalised
// units, and scales the result back at the end. Both early returns leave *variance unwritten.
double VRegressBoostRBFProj::predict(const VArray& x, double* variance) const
{
    if (x.inq_no_cols() != 1) {
        VWarn("VRegressBoostRBFProj::predict_one - expected a single column vector\n");
        return 0.0;
    }
    if (x.inq_no_elements() != D || D == 0) {
        VWarn("VRegressBoostRBFProj::predict one -- the data is not the correct size or the classifier was not "
              "learned\n");
        return 0.0;
    }
    std::vector<double> xw(D);
    for (unsigned int j = 0; j < D; ++j)
        xw[j] = (x.inq_data_ptr()[j] - feature_mean[j]) / feature_std[j];
    double f = bias;
    for (size_t s = 0; s < weights.size(); ++s) {
        // Each stage sees the sample only through this one number, its offset plus the projection
        // of the whitened sample. Row s of projections starts at s * D.
        double p = offsets[s];
        for (unsigned int j = 0; j < D; ++j)
            p += projections[s * D + j] * xw[j];
        for (unsigned int k = 0; k < static_cast<unsigned int>(R); ++k)
            f += weights[s][k] * rbf(p, k);
    }
    // The variance is the same for every x, because it comes from the training residuals. A
    // normalised residual of 0.04 with std_y = 5 gives 25 x 0.04 = 1.
    if (variance)
        *variance = std_y * std_y * residual_variance;
    return f * std_y + mean_y;
}

// Turns a prediction y into value - y. Negating the bias and all weights negates the normalised
// output, and the mean moves to value - mean_y; a prediction of 3 flipped about 10 becomes 7.
// Spread and residual variance are unaffected by a reflection.
void VRegressBoostRBFProj::flip_about(double value)
{
    bias = -bias;
    for (std::vector<double>& w : weights)
        for (double& v : w)
            v = -v;
    mean_y = value - mean_y;
}

// Empty validation arrays do not change the fit, since validation data only feed a printed error.
bool VRegressBoostRBFProj::train_regressor(const VArray& data, const VArray& targets)
{
    return train_regressor(data, targets, VArray(), VArray());
}

bool VRegressBoostRBFProj::train_regressor(const VArray& data, const VArray& targets, const VArray& valid_data,
                                           const VArray& valid_targets)
{
    const unsigned int d = data.inq_no_rows(), n = data.inq_no_cols();
    if (!data.inq_is_finite() || !targets.inq_is_finite() || d == 0 || n == 0 || targets.inq_no_elements() != n) {
        VWarn("VRegressBoostRBFProj::train_internal_partial -- the incoming data contains infinite values\n");
        return false;
    }
    if (R < 2)
        return false;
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
        // Variance is taken as mean square minus squared mean: the values 1 and 3 give 5 - 4 = 1.
        // Rounding can push a nearly constant feature slightly below zero, so the clamp keeps sqrt
        // from returning NaN.
        m /= N;
        const double sd = std::sqrt(std::max(q / N - m * m, 0.0));
        feature_mean[j] = m;
        // A constant feature keeps its deviation at 1 (no division by 0).
        feature_std[j] = sd == 0.0 ? 1.0 : sd;
    }
    double m = 0, q = 0;
    for (unsigned int i = 0; i < N; ++i) {
        m += targets.inq_data_ptr()[i];
        q += targets.inq_data_ptr()[i] * targets.inq_data_ptr()[i];
    }
    // Targets get the same treatment as the features: 2 and 6 have mean 4 and deviation 2 and
    // become -1 and 1. Constant targets keep a deviation of 1.
    mean_y = m / N;
    const double sy = std::sqrt(std::max(q / N - mean_y * mean_y, 0.0));
    std_y = sy == 0.0 ? 1.0 : sy;
    // Also changes the layout. The input has one sample per column, while the output stores sample
    // after sample, so that a projection runs over adjacent values. With D = 3, feature 1 of
    // sample 2 lands at 2 * 3 + 1 = 7.
    auto whiten = [this](const VArray& X, std::vector<double>* out) {
        const unsigned int cols = X.inq_no_cols();
        out->assign(static_cast<size_t>(cols) * D, 0.0);
        for (unsigned int i = 0; i < cols; ++i)
            for (unsigned int j = 0; j < D; ++j)
                (*out)[static_cast<size_t>(i) * D + j] = (X.inq_new(j, i) - feature_mean[j]) / feature_std[j];
    };
    whiten(data, &x_white);
    y_norm.assign(N, 0.0);
    for (unsigned int i = 0; i < N; ++i)
        y_norm[i] = (targets.inq_data_ptr()[i] - mean_y) / std_y;
    // Cleared first so that a validation set from an earlier run cannot be evaluated against this
    // model.
    eval_x.clear();
    eval_y.clear();
    // Validation data of another shape are skipped without failing the training. Those accepted
    // are scaled by the training statistics, which keeps their error in the same units as the fit.
    if (valid_data.inq_no_rows() == D && valid_targets.inq_no_elements() == valid_data.inq_no_cols()) {
        whiten(valid_data, &eval_x);
        for (unsigned int i = 0; i < valid_data.inq_no_cols(); ++i)
            eval_y.push_back((valid_targets.inq_data_ptr()[i] - mean_y) / std_y);
    }
    // Training starts from nothing, whatever was fitted or loaded before. These containers are
    // indexed by stage and must be emptied together, or design would pair old responses with new
    // weights.
    weights.clear();
    weights.reserve(K);
    offsets.clear();
    projections.clear();
    design.clear();
    stages_done = 0;
    bias = 0.0;
    VPrint("Setting no processors to: %d\n", no_processors);
    // train_stage raises stages_done by one, which ends the loop. With K = 0 no stage is built and
    // predict returns the target mean, as the bias is 0.
    while (stages_done < K) {
        if (!train_stage())
            return false;
        VPrint("Regressor trained");
    }
    return stages_done == K;
}

// Hands the optimiser pointers into the member vectors, so none of them may grow until optimise
// returns. The blocks are 0 bias, 1 offset, 2 projection and 3 + s for the weights of stage s; the
// gradient uses the same numbers. With D = 3, R = 9 and two stages that makes 2 + 3 + 18 = 23
// values. Earlier offsets and projections are left out, which is what keeps them fixed.
void VRegressBoostRBFProj::register_stage(unsigned int r)
{
    initialise(max_iterations, -1);
    add_parameter(&bias, 0.0);
    add_parameter(&offsets[r], 0.0);
    add_parameters(&projections[static_cast<size_t>(r) * D], static_cast<int>(D), 0.0);
    for (std::vector<double>& w : weights)
        add_parameters(w.data(), R, 0.0);
}

bool VRegressBoostRBFProj::train_stage()
{
    const unsigned int r = stages_done;
    bias = VRandUniform(-1e-4, 1e-4);
    offsets.push_back(VRandUniform(-0.01, 0.01));
    for (unsigned int j = 0; j < D; ++j)
        projections.push_back(VRandUniform(-0.01, 0.01));
    // Earlier weights are nudged from their fitted values rather than reset, so the refit starts
    // close to the previous solution.
    for (std::vector<double>& w : weights)
        for (double& v : w)
            v += VRandUniform(-0.01, 0.01);
    // The new weights start at zero, so the stage contributes nothing until the optimiser moves
    // them. Their own gradient is not zero, since it depends on the basis responses and not on the
    // weights.
    weights.emplace_back(static_cast<size_t>(R), 0.0);
    // Must come after all the growth above, because appending can move the storage that the
    // registered pointers refer to.
    register_stage(r);
    optimise();
    // The stage's design matrix, fixed from now on.
    std::vector<double> phi_r(static_cast<size_t>(N) * R);
    // Sample n occupies R consecutive values from n * R, the layout that fitted and the gradient
    // read back: with R = 9, centre 4 of sample 2 is at 22.
    for (unsigned int n = 0; n < N; ++n) {
        double p = offsets[r];
        for (unsigned int j = 0; j < D; ++j)
            p += projections[static_cast<size_t>(r) * D + j] * x_white[static_cast<size_t>(n) * D + j];
        for (int k = 0; k < R; ++k)
            phi_r[static_cast<size_t>(n) * R + k] = rbf(p, static_cast<unsigned int>(k));
    }
    // From here design is as long as weights; while a stage is being optimised it is one shorter.
    design.push_back(phi_r);
    stages_done = r + 1;
    const std::vector<double> f = fitted();
    double sq = 0;
    for (unsigned int n = 0; n < N; ++n)
        sq += (f[n] - y_norm[n]) * (f[n] - y_norm[n]);
    // Mean squared residual in normalised units without the penalties, unlike the cost. Each stage
    // overwrites it, so the final value belongs to the complete model.
    residual_variance = sq / N;
    // The value printed is the penalised squared error, so lower is better.
    VPrint("Fitted function %d, log like = %f\n", static_cast<int>(r), compute_cost_function());
    // Validation samples have no entries in design, so every stage is evaluated from its
    // projection. The error stays in normalised units and influences neither the fit nor the
    // number of stages.
    if (!eval_y.empty()) {
        double e = 0;
        for (size_t i = 0; i < eval_y.size(); ++i) {
            double fi = bias;
            for (size_t s = 0; s < weights.size(); ++s) {
                double p = offsets[s];
                for (unsigned int j = 0; j < D; ++j)
                    p += projections[s * D + j] * eval_x[i * D + j];
                for (int k = 0; k < R; ++k)
                    fi += weights[s][static_cast<size_t>(k)] * rbf(p, static_cast<unsigned int>(k));
            }
            e += (fi - eval_y[i]) * (fi - eval_y[i]);
        }
        VPrint("Mean square eval error = %f\n", e / eval_y.size());
    }
    return true;
}

// Needs at least one stage, because the unsigned index of the current one would wrap round on
// empty weights.
std::vector<double> VRegressBoostRBFProj::fitted() const
{
    // The current stage is the last one whose weights exist; its design
    // comes from the current projection, the earlier ones are fixed.
    const unsigned int cur = static_cast<unsigned int>(weights.size()) - 1;
    std::vector<double> f(N, bias);
    for (unsigned int n = 0; n < N; ++n) {
        // Stopping at cur also skips the design of the current stage once that has been stored, so
        // its contribution is not counted twice.
        for (unsigned int s = 0; s < cur && s < design.size(); ++s)
            for (int k = 0; k < R; ++k)
                f[n] += weights[s][static_cast<size_t>(k)] * design[s][static_cast<size_t>(n) * R + k];
        double p = offsets[cur];
        for (unsigned int j = 0; j < D; ++j)
            p += projections[static_cast<size_t>(cur) * D + j] * x_white[static_cast<size_t>(n) * D + j];
        for (int k = 0; k < R; ++k)
            f[n] += weights[cur][static_cast<size_t>(k)] * rbf(p, static_cast<unsigned int>(k));
    }
    return f;
}

double VRegressBoostRBFProj::compute_cost_function()
{
    if (weights.empty())
        return 0.0;
    const std::vector<double> f = fitted();
    // Each thread adds into its own copy of L, and the copies are summed at the end. The last
    // digits can therefore vary with the number of threads.
    double L = 0.0;
#pragma omp parallel for reduction(+ : L) num_threads(std::max(1, no_processors)) schedule(static)
    for (int n = 0; n < static_cast<int>(N); ++n)
        L += (f[static_cast<size_t>(n)] - y_norm[static_cast<size_t>(n)])
             * (f[static_cast<size_t>(n)] - y_norm[static_cast<size_t>(n)]);
    const unsigned int cur = static_cast<unsigned int>(weights.size()) - 1;
    // Only the current projection is penalised, since the earlier ones are constants by now. The
    // weights of all stages are penalised because all of them are being refitted.
    for (unsigned int j = 0; j < D; ++j)
        L += alpha * projections[static_cast<size_t>(cur) * D + j] * projections[static_cast<size_t>(cur) * D + j];
    for (const std::vector<double>& w : weights)
        for (double v : w)
            L += phi * v * v;
    return L;
}

// Applies the chain rule to compute_cost_function, so a change to either has to be made in both.
// It expects the blocks of register_stage to be in place for the current number of stages.
void VRegressBoostRBFProj::compute_cost_function_gradient()
{
    const unsigned int cur = static_cast<unsigned int>(weights.size()) - 1;
    const size_t nw = weights.size() * static_cast<size_t>(R);
    const size_t total = 2 + D + nw;
    const std::vector<double> f = fitted();
    const double w2 = rbf_width * rbf_width;
    const int threads = std::max(1, no_processors);
    // One full gradient per thread lets the samples be added without locks. If fewer threads run
    // than requested, the spare vectors stay zero and do no harm in the sum.
    std::vector<std::vector<double>> parts(static_cast<size_t>(threads), std::vector<double>(total, 0.0));
#pragma omp parallel num_threads(threads)
    {
        std::vector<double>& g = parts[static_cast<size_t>(omp_get_thread_num())];
        std::vector<double> phis(static_cast<size_t>(R));
#pragma omp for schedule(static)
        for (int n = 0; n < static_cast<int>(N); ++n) {
            const size_t nn = static_cast<size_t>(n);
            const double e2 = 2.0 * (f[nn] - y_norm[nn]);
            const double* x = &x_white[nn * D];
            double p = offsets[cur];
            for (unsigned int j = 0; j < D; ++j)
                p += projections[static_cast<size_t>(cur) * D + j] * x[j];
            // dp is the slope of the current stage's output with respect to its projected value p.
            // For one weight of 1, centre 0, p = 0.5 and width 0.5 it is 0.607 x (-0.5 / 0.25),
            // about -1.21.
            double dp = 0.0;
            for (int k = 0; k < R; ++k) {
                phis[static_cast<size_t>(k)] = rbf(p, static_cast<unsigned int>(k));
                dp += weights[cur][static_cast<size_t>(k)] * phis[static_cast<size_t>(k)]
                      * (-(p - centres[static_cast<size_t>(k)]) / w2);
            }
            // Flat layout: 0 is the bias, 1 the offset, 2 to 1 + D the projection, and then R
            // weights per stage. With D = 3 and R = 9, weight 2 of stage 1 sits at 2 + 3 + 9 + 2 =
            // 16.
            g[0] += e2;
            g[1] += e2 * dp;
            for (unsigned int j = 0; j < D; ++j)
                g[2 + j] += e2 * dp * x[j];
            // The output is linear in the weights, so their derivative is simply the basis
            // response, taken from design for the fixed stages.
            for (unsigned int s = 0; s < cur; ++s)
                for (int k = 0; k < R; ++k)
                    g[2 + D + s * R + k] += e2 * design[s][nn * R + k];
            for (int k = 0; k < R; ++k)
                g[2 + D + cur * R + k] += e2 * phis[static_cast<size_t>(k)];
        }
    }
    last_gradient.assign(total, 0.0);
    for (const std::vector<double>& g : parts)
        for (size_t i = 0; i < total; ++i)
            last_gradient[i] += g[i];
    // Penalty terms are added once after the merge; inside the sample loop they would be counted N
    // times. Bias and offset carry no penalty.
    for (unsigned int j = 0; j < D; ++j)
        last_gradient[2 + j] += 2.0 * alpha * projections[static_cast<size_t>(cur) * D + j];
    for (size_t s = 0; s < weights.size(); ++s)
        for (int k = 0; k < R; ++k)
            last_gradient[2 + D + s * R + k] += 2.0 * phi * weights[s][static_cast<size_t>(k)];
    set_gradient(0, last_gradient[0]);
    set_gradient(1, last_gradient[1]);
    set_gradient(2, &last_gradient[2]);
    for (size_t s = 0; s < weights.size(); ++s)
        set_gradient(3 + static_cast<int>(s), &last_gradient[2 + D + s * R]);
}

// Recreates the state that holds during optimise, with design one entry shorter than weights.
// After the pop the sizes differ, so a second call returns without doing anything.
void VRegressBoostRBFProj::prepare_last_stage_for_checks()
{
    if (weights.empty() || design.size() != weights.size() || x_white.empty())
        return;
    design.pop_back();
    register_stage(static_cast<unsigned int>(weights.size()) - 1);
}

// Uses the order of register_stage, so entry i corresponds to entry i of inq_last_gradient. At
// least one stage must exist.
std::vector<double> VRegressBoostRBFProj::inq_stage_params() const
{
    const unsigned int cur = static_cast<unsigned int>(weights.size()) - 1;
    std::vector<double> v{bias, offsets[cur]};
    v.insert(v.end(), projections.begin() + static_cast<long>(cur) * D,
             projections.begin() + static_cast<long>(cur + 1) * D);
    for (const std::vector<double>& w : weights)
        v.insert(v.end(), w.begin(), w.end());
    return v;
}

// A vector of the wrong length gives 0 and changes nothing. Otherwise the values stay in the model
// afterwards, so a caller who perturbs them has to pass the saved inq_stage_params vector to
// restore them. The stored design remains valid, as only the current projection changes.
double VRegressBoostRBFProj::compute_stage_cost(const std::vector<double>& v)
{
    const unsigned int cur = static_cast<unsigned int>(weights.size()) - 1;
    if (v.size() != 2 + D + weights.size() * static_cast<size_t>(R))
        return 0.0;
    bias = v[0];
    offsets[cur] = v[1];
    std::copy(v.begin() + 2, v.begin() + 2 + D, projections.begin() + static_cast<long>(cur) * D);
    size_t at = 2 + D;
    for (std::vector<double>& w : weights)
        for (double& x : w)
            x = v[at++];
    return compute_cost_function();
}

}  // namespace HLXVisionLib
