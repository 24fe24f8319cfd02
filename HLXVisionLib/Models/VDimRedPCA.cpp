/*
 * Fits a principal component model in one of four ways and applies it to column samples. When
 * training succeeds, the model holds a mean, components with one direction per row and the two
 * dimension counts, which reduce_dim and reconstruct then use. The arrays sit behind base pointers
 * and take their precision from single_precision, so the flag and the arrays' real type have to
 * change together. An output dimension of 0 turns both projections into plain copies.
 */
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace HLXVisionLib {

namespace {

// Smallest deviation a standardised row is divided by.
constexpr double s_min_deviation = 1e-6;

// Takes the precision as an argument, not from the model, so that read can build arrays in the
// file's precision while the members still hold the old one.
std::unique_ptr<VArrayMatrixBase> array_of_precision(bool single)
{
    if (single)
        return std::make_unique<VArrayF>();
    return std::make_unique<VArray>();
}

}  // namespace

VDimRedPCA::VDimRedPCA()
{
    initialise_variables();
}

VDimRedPCA::VDimRedPCA(const VString& path) : VDimRedPCA()
{
    load(path);
}

VDimRedPCA::~VDimRedPCA() = default;

std::unique_ptr<VArrayMatrixBase> VDimRedPCA::new_array() const
{
    return array_of_precision(single_precision);
}

// new_array reads single_precision, so set_single_precision sets the flag before calling this. The
// work array is dropped under the lock that reduce_dim holds while using it, and is made again
// when next needed.
void VDimRedPCA::initialise_variables()
{
    mean = new_array();
    std = new_array();
    components = new_array();
    std::lock_guard<std::mutex> guard(lock);
    work.reset();
}

void VDimRedPCA::set_single_precision(bool s)
{
    single_precision = s;
    initialise_variables();
}

VArray VDimRedPCA::inq_mean() const
{
    return VArray(*mean);
}

VArray VDimRedPCA::inq_std() const
{
    return VArray(*std);
}

VArray VDimRedPCA::inq_components() const
{
    return VArray(*components);
}

void VDimRedPCA::set_components(const VArray& c)
{
    components = new_array();
    components->copy(c);
}

bool VDimRedPCA::update_from_opt_parameters()
{
    VDimRedBase::update_from_opt_parameters();
    bool s = standardise;
    if (opt_params.size() > 1 && opt_params[1].inq_current_val(&s))
        standardise = s;
    return true;
}

bool VDimRedPCA::register_opt_parameters()
{
    VDimRedBase::register_opt_parameters();
    opt_params[1].initialise("standardise_data", 0, 1, 1, 1);
    return true;
}

bool VDimRedPCA::inq_trained()
{
    return !components->inq_is_empty();
}

VXmlNode VDimRedPCA::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "dim_red_config");
    node.add_property("output_dimensions", VString::format("%d", output_dimensions));
    node.add_property("standardise_data", VString::format("%d", standardise ? 1 : 0));
    return node;
}

// Both settings are parsed into locals and stored together, so a bad field leaves the model as it
// was. An absent field keeps the current value.
bool VDimRedPCA::read_config_from_xml(const VXmlNode& node)
{
    long long out = output_dimensions;
    bool s = standardise;
    bool ok = true;
    if (node.inq_field_exists("output_dimensions") &&
        (!VDimRedFunctions::read_int(node, "output_dimensions", &out) || out < 0 || out > INT_MAX))
        ok = false;
    if (node.inq_field_exists("standardise_data") && !VDimRedFunctions::read_flag(node, "standardise_data", &s))
        ok = false;
    if (!ok) {
        VWarn("VDimRedPCA::read_config_from_xml -- the settings cannot be read\n");
        return false;
    }
    output_dimensions = static_cast<int>(out);
    standardise = s;
    return true;
}

// For a path of "model.xml" and component index 2 the arrays go to "model_dr_2.bin", the name
// read_params_from_xml later loads. An untrained model gives a bare element of another name and no
// file.
VXmlNode VDimRedPCA::write_params_to_xml(VXmlDoc& doc, VString path)
{
    if (components->inq_is_empty() || mean->inq_is_empty())
        return VXmlNode(doc, "VDimRedPCAParams");
    VXmlNode node(doc, "dim_red_params");
    const VString src = path.inq_replace(".xml", VString::format("_dr_%d.bin", static_cast<int>(component_index)));
    node.add_property("input_dimensions", VString::format("%d", input_dimensions));
    node.add_property("src", src);
    if (!save(src))
        VWarn("VDimRedPCA::write_params_to_xml -- the parameter file could not be written\n");
    return node;
}

bool VDimRedPCA::read_params_from_xml(const VXmlNode& node)
{
    if (output_dimensions == 0)
        return true;
    VString src;
    if (!node.inq_field_exists("src") || !node.inq_prop_val("src", &src)) {
        VWarn("VDimRedPCA::write_params_to_xml - Cannot read binary filename");
        return false;
    }
    return load(src);
}

double VDimRedPCA::train(const VArray& X)
{
    if (output_dimensions == 0)
        return 0.0;
    if (X.inq_is_empty() || X.inq_no_dims() > 2) {
        VWarn("VDimRedPCA::train -- the data must be a non-empty two-dimensional array\n");
        return 0.0;
    }
    const unsigned int D = X.inq_no_rows();
    const unsigned int N = X.inq_no_cols();
    // Centred data has no more than min(D, N) singular directions. With D = 100 and N = 20, a
    // request for 50 is lowered to 20, and a negative request becomes 20 too.
    const int rank_bound = static_cast<int>(std::min(D, N));
    if (output_dimensions < 0 || output_dimensions > rank_bound) {
        VWarn("VDimRedPCA::train -- more output dimensions than min(dimensions, samples); lowered to %d\n",
              rank_bound);
        output_dimensions = rank_bound;
    }
    const VArray m = X.inq_mean(1);
    input_dimensions = static_cast<int>(D);
    if (single_precision)
        VWarn("PCA for VArrayF not implemented except for MKL\n");
    VTimer timer;
    timer.start();
    VArray Z;
    VArray s;
    if (standardise) {
        // A constant row has deviation 0 and would be divided by it, so clipping must come before
        // whitening. The centred zeros of such a row then stay 0.
        s = X.inq_std(1);
        s.clip_below(s_min_deviation);
        Z = X.inq_whiten_rows(m, s);
    } else {
        Z = X.inq_subtract_from_columns(m);
    }
    VArray U, W, V;
    Z.inq_svd(U, W, V);
    std::printf("SVD time %f\n", timer.inq_time());
    std::fflush(stdout);
    const unsigned int K = static_cast<unsigned int>(output_dimensions);
    // The directions are the columns of U and the model stores them as rows, so the first K
    // columns are copied transposed. Taking the first K relies on inq_svd ordering them by falling
    // singular value.
    VArray C(K, D);
    for (unsigned int k = 0; k < K; ++k)
        for (unsigned int d = 0; d < D; ++d)
            *C.inq_data_ptr(k, d) = *U.inq_data_ptr(d, k);
    mean = new_array();
    mean->copy(m);
    std = new_array();
    if (standardise)
        std->copy(s);
    components = new_array();
    components->copy(C);
    return 0.0;
}

void VDimRedPCA::prepare(const VArray& X, VArrayMatrixBase* w) const
{
    w->copy(X);
    if (standardise)
        w->whiten_rows(*mean, *std);
    else
        w->subtract_from_columns(*mean);
}

VArray VDimRedPCA::reduce_dim(const VArray& X) const
{
    if (output_dimensions == 0)
        return X;
    if (components->inq_is_empty() || X.inq_no_rows() != static_cast<unsigned int>(input_dimensions) ||
        X.inq_no_dims() > 2 || (standardise && std->inq_no_elements() != mean->inq_no_elements())) {
        VWarn("VDimRedPCA::reduce_dim -- the model is not trained for data of this size\n");
        return VArray();
    }
    // try_to_lock does not wait: a thread that finds the lock taken uses its own array. The guard
    // lives until the function returns, so the shared array stays reserved while the product reads
    // it.
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    std::unique_ptr<VArrayMatrixBase> own;
    VArrayMatrixBase* w = nullptr;
    if (guard.owns_lock()) {
        if (!work || work->inq_type() != components->inq_type())
            work = new_array();
        w = work.get();
    } else {
        own = new_array();
        w = own.get();
    }
    prepare(X, w);
    // The casts are unchecked and rely on the flag matching the arrays' real type. Changing
    // single_precision without rebuilding the arrays would break them.
    if (single_precision)
        return VArray(static_cast<const VArrayF&>(*components) * *w);
    return static_cast<const VArray&>(*components) * *w;
}

VArray VDimRedPCA::reconstruct(const VArray& Y) const
{
    if (output_dimensions == 0)
        return Y;
    if (components->inq_is_empty() || Y.inq_no_rows() != components->inq_no_rows() || Y.inq_no_dims() > 2) {
        VWarn("VDimRedPCA::reconstruct -- the model is not trained for data of this size\n");
        return VArray();
    }
    const VArray C(*components);
    // Undoes prepare in reverse order, scaling before shifting. A value 7 with mean 5 and
    // deviation 2 is standardised to 1 and comes back as 1 * 2 + 5 = 7.
    VArray R = Y.inq_premultiply_by_transpose_of(C);
    if (standardise)
        R.pointwise_multiply_columns(VArray(*std));
    R.add_to_columns(VArray(*mean));
    return R;
}

// The precision flag goes ahead of the arrays because read needs it to choose their type. A failed
// step stops the ones after it. The order must stay in step with read.
bool VDimRedPCA::write(VFile& file)
{
    bool ok = VDimRedBase::write(file);
    ok = ok && file.write(single_precision ? 1 : 0);
    ok = ok && mean->write(&file) && components->write(&file);
    ok = ok && file.write(standardise ? 1 : 0);
    if (ok && standardise)
        ok = std->write(&file);
    return ok;
}

// For 10 inputs and 3 outputs the components must be 3 x 10 and the mean 10 long. Empty components
// are accepted, so an untrained model can be read back. Negative counts are refused first, as the
// casts to unsigned would turn them into huge sizes.
bool VDimRedPCA::shapes_consistent(int in, int out, const VArrayMatrixBase& m, const VArrayMatrixBase& c,
                                   bool standardised, const VArrayMatrixBase& s) const
{
    if (in < 0 || out < 0)
        return false;
    if (m.inq_no_dims() > 2 || c.inq_no_dims() > 2 || s.inq_no_dims() > 2)
        return false;
    if (c.inq_is_empty())
        return m.inq_is_empty() || m.inq_no_elements() == static_cast<unsigned int>(in);
    if (c.inq_no_rows() != static_cast<unsigned int>(out) || c.inq_no_cols() != static_cast<unsigned int>(in))
        return false;
    if (m.inq_no_elements() != static_cast<unsigned int>(in))
        return false;
    return !standardised || s.inq_no_elements() == static_cast<unsigned int>(in);
}

// Members are touched after the last check, so a short or inconsistent file returns false with the
// model unchanged. The work array is dropped because its precision may no longer fit.
bool VDimRedPCA::read(VFile& file)
{
    int in = 0, out = 0, flag = 0, s_flag = 0;
    if (!file.read(&in) || !file.read(&out) || !file.read(&flag))
        return false;
    const bool single = flag != 0;
    std::unique_ptr<VArrayMatrixBase> m = array_of_precision(single);
    std::unique_ptr<VArrayMatrixBase> c = array_of_precision(single);
    std::unique_ptr<VArrayMatrixBase> s = array_of_precision(single);
    if (!m->read(&file) || !c->read(&file) || !file.read(&s_flag))
        return false;
    const bool standardised = s_flag != 0;
    if (standardised && !s->read(&file))
        return false;
    if (!shapes_consistent(in, out, *m, *c, standardised, *s)) {
        VWarn("VDimRedPCA::read -- the sizes of the stored arrays do not agree\n");
        return false;
    }
    input_dimensions = in;
    output_dimensions = out;
    single_precision = single;
    standardise = standardised;
    mean = std::move(m);
    components = std::move(c);
    std = std::move(s);
    std::lock_guard<std::mutex> guard(lock);
    work.reset();
    return true;
}

// Starts a fresh sum, discarding an earlier one. N has to be known here because
// train_incremental_add scales each sample by 1 / N.
bool VDimRedPCA::train_incremental_init(unsigned int D, unsigned int N, unsigned int no_components)
{
    if (D == 0 || N == 0 || D > 65536u) {
        VWarn("VDimRedPCA::train_incremental_init -- the dimensions and the number of samples must be positive\n");
        return false;
    }
    incremental_D = D;
    incremental_N = N;
    incremental_components = no_components;
    second_moment_sum = VArray::zeros_array(D, D);
    mean_sum = VArray::zeros_array(D, 1);
    return true;
}

// The sums are true averages once exactly N samples are in. Samples 1 and 3 with N = 2 give a mean
// of 0.5 + 1.5 = 2 and a second moment of 0.5 + 4.5 = 5.
bool VDimRedPCA::train_incremental_add(VArray& x)
{
    if (incremental_D == 0 || x.inq_no_elements() != incremental_D || x.inq_no_cols() != 1) {
        VWarn("VDimRedPCA::train_incremental_add -- the sample does not have the initialised dimensions\n");
        return false;
    }
    const unsigned int D = incremental_D;
    const double inv_n = 1.0 / incremental_N;
    const double* px = x.inq_data_ptr();
    double* ms = mean_sum.inq_data_ptr();
    double* S = second_moment_sum.inq_data_ptr();
    for (unsigned int i = 0; i < D; ++i) {
        const double xs = px[i] * inv_n;
        ms[i] += xs;
        for (unsigned int j = 0; j < D; ++j)
            S[static_cast<size_t>(i) * D + j] += xs * px[j];
    }
    return true;
}

bool VDimRedPCA::train_incremental_compute()
{
    const unsigned int D = incremental_D;
    if (D == 0 || second_moment_sum.inq_no_elements() != static_cast<unsigned int>(D) * D) {
        VWarn("VDimRedPCA::train_incremental_compute -- incremental training was not initialised\n");
        return false;
    }
    unsigned int K = incremental_components;
    if (K > D) {
        VWarn("VDimRedPCA::train_incremental_compute -- more components than dimensions; lowered to %d\n",
              static_cast<int>(D));
        K = D;
    }
    // Covariance is the second moment less the product of the means: 5 - 2 * 2 = 1 for the samples
    // 1 and 3. Working on a copy leaves the sums intact, so this can be called again.
    VArray cov(second_moment_sum);
    const double* ms = mean_sum.inq_data_ptr();
    for (unsigned int i = 0; i < D; ++i)
        for (unsigned int j = 0; j < D; ++j)
            *cov.inq_data_ptr(i, j) -= ms[i] * ms[j];
    // K of 0 is valid and leaves the components empty. An empty result for a larger K is a
    // failure, returned before a member changes.
    const VArray eig = K > 0 ? cov.inq_eigenvectors(K) : VArray();
    if (K > 0 && eig.inq_is_empty())
        return false;
    components = new_array();
    components->copy(eig);
    mean = new_array();
    mean->copy(mean_sum);
    input_dimensions = static_cast<int>(D);
    output_dimensions = static_cast<int>(K);
    return true;
}

void VDimRedPCA::train_opencv_pca(const VArray& X)
{
    if (X.inq_is_empty() || X.inq_no_dims() > 2) {
        VWarn("VDimRedPCA::train_opencv_pca -- the data must be a non-empty two-dimensional array\n");
        return;
    }
    input_dimensions = static_cast<int>(X.inq_no_rows());
    const cv::Mat data = X.to_cv_mat_float();
    // OpenCV reads 0 as keeping all components, so an output dimension of 0 or less asks for the
    // full set here. It can also return fewer than requested, which is why the count is read back
    // from the result.
    cv::PCA pca(data, cv::noArray(), cv::PCA::DATA_AS_COL, std::max(output_dimensions, 0));
    cv::Mat m = pca.mean.clone();
    cv::Mat e = pca.eigenvectors.clone();
    VArray vm(m), ve(e);
    vm.reshape_to_column_vector();
    mean = new_array();
    mean->copy(vm);
    components = new_array();
    components->copy(ve);
    output_dimensions = static_cast<int>(ve.inq_no_rows());
}

// The components change form here: D x at least K singular vectors on entry, set through
// set_components, and the usual K x D rows on exit. They have to be set again before another call.
void VDimRedPCA::train_and_reduce_dim(VArrayF* X)
{
    if (output_dimensions == 0)
        return;
    const unsigned int D = X->inq_no_rows();
    if (X->inq_is_empty() || components->inq_no_rows() != D ||
        components->inq_no_cols() < static_cast<unsigned int>(std::max(output_dimensions, 1))) {
        VWarn("VDimRedPCA::train_and_reduce_dim -- the components must hold the data's left singular vectors\n");
        return;
    }
    VArrayF m;
    m.set_data_mean(*X, 1);
    input_dimensions = static_cast<int>(D);
    if (standardise) {
        VArrayF s;
        s.set_data_std(*X, 1);
        s.clip_below(s_min_deviation);
        X->whiten_rows(m, s);
        std = new_array();
        std->copy(s);
    } else {
        X->subtract_from_columns(m);
    }
    mean = new_array();
    mean->copy(m);
    // With 5 outputs this keeps columns 0 to 4 and then turns them into rows. Transposing first
    // would make cols pick dimensions instead of directions.
    components->cols(0, static_cast<unsigned int>(output_dimensions) - 1);
    components->transpose();
    const VArrayF C(*components);
    *X = C * *X;
}

}  // namespace HLXVisionLib
