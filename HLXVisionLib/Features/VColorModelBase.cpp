/*
 * Turns the pixels of an image region into a colour matrix, passes it to the derived model's
 * training or update, and evaluates whole images or matrices under the result. Image overloads
 * check the mask, pick linear pixel indices at random or in full, gather those colours and call
 * the data overload. Evaluation runs the other way: inq_log_probability recognises the input's
 * shape and passes a matrix to inq_log_prob_columns, which by default asks inq_one_log_prob for
 * each column. Derived classes supply the distribution and set no_dims, without which evaluation
 * is refused.
 */
#include "HLXVisionLib/Features/VColorModelBase.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

size_t pixel_count(const VArray& image)
{
    // Widening one factor first makes the product size_t, so it does not wrap at 32 bits where
    // size_t is wider.
    return static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
}

// The data matrix of the listed pixels (indices known to be in range).
VArray gather(const VArray& image, const std::vector<size_t>& pixels)
{
    const unsigned int L = image.inq_is_empty() ? 0 : image.inq_no_layers();
    const size_t plane = pixel_count(image);
    const unsigned int n = static_cast<unsigned int>(pixels.size());
    if (L == 0 || n == 0)
        return VArray();
    VArray data(L, n);
    const double* src = image.inq_data_ptr();
    double* dst = data.inq_data_ptr();
    // Each layer is one plane of rows x columns values, and each becomes one row of the result. In
    // a 2 x 3 image the plane is 6, so pixel 4 in layer 1 is read from src[10].
    for (unsigned int l = 0; l < L; ++l)
        for (unsigned int k = 0; k < n; ++k)
            dst[static_cast<size_t>(l) * n + k] = src[pixels[k] + plane * l];
    return data;
}

// Indices travel between methods as doubles and are cast back here without a range check, so
// callers must pass valid pixel numbers.
std::vector<size_t> pixels_of(const VArray& indices)
{
    std::vector<size_t> out(indices.inq_no_elements());
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<size_t>(indices.inq_data_ptr()[k]);
    return out;
}

}  // namespace

VColorModelBase::~VColorModelBase() = default;

bool VColorModelBase::mask_fits(const VArray& image, const VArray& mask, const char* who) const
{
    // An empty mask passes, but the two selectors treat it differently: random_indices_in_mask
    // draws from the whole image, while all_indices_in_mask selects nothing.
    if (mask.inq_is_empty())
        return true;
    if (mask.inq_no_rows() != image.inq_no_rows() || mask.inq_no_cols() != image.inq_no_cols()) {
        VWarn("%s -- the mask must have the image's rows and columns\n", who);
        return false;
    }
    if (mask.inq_no_dims() > 2)
        VWarn("VColorModelBase::train_model -- mask should only have 2 dimensions");
    return true;
}

VArray VColorModelBase::random_indices_in_mask(const VArray& image, int count, const VArray& mask,
                                               bool background) const
{
    if (!mask_fits(image, mask, "VColorModelBase::random_indices_in_mask"))
        return VArray();
    const size_t P = pixel_count(image);
    const VRandPerm perm(static_cast<unsigned int>(P));
    if (mask.inq_is_empty())
        return perm.inq(0, static_cast<unsigned int>(count - 1));
    // Values are matched exactly, so a mask element of 0.5 or 255 belongs to neither side.
    const double wanted = background ? 0.0 : 1.0;
    const double* m = mask.inq_data_ptr();
    std::vector<double> kept;
    // Taking the first matches along a permutation gives a random subset without repeats, and
    // fewer than count when the mask runs out. The signed comparison makes a negative count select
    // nothing, where an unsigned one would turn it into a huge limit.
    for (unsigned int i = 0; i < perm.inq_size() && static_cast<long long>(kept.size()) < count; ++i) {
        const unsigned int h = perm.inq(i);
        if (m[h] == wanted)
            kept.push_back(h);
    }
    if (kept.empty())
        return VArray();
    return VArray(kept.data(), 1, static_cast<unsigned int>(kept.size()));
}

VArray VColorModelBase::all_indices_in_mask(const VArray& mask, bool background) const
{
    const double wanted = background ? 0.0 : 1.0;
    // Only the first layer is scanned. The ascending order is relied on by weighted training,
    // which pairs the k-th weight with the k-th index.
    const size_t n = pixel_count(mask);
    const double* m = mask.inq_data_ptr();
    std::vector<double> kept;
    for (size_t h = 0; h < n && !mask.inq_is_empty(); ++h)
        if (m[h] == wanted)
            kept.push_back(static_cast<double>(h));
    if (kept.empty())
        return VArray();
    return VArray(kept.data(), 1, static_cast<unsigned int>(kept.size()));
}

VArray VColorModelBase::data_from_image(const VArray& image, VArray indices) const
{
    const size_t P = pixel_count(image);
    for (unsigned int k = 0; k < indices.inq_no_elements(); ++k) {
        const double h = indices.inq_data_ptr()[k];
        // Writing !(h >= 0.0) also catches NaN, which h < 0.0 would let through. For a 4 x 5 image
        // 19 is accepted, while 20 and 2.5 are refused, and one bad index rejects the whole
        // request.
        if (!(h >= 0.0) || h >= static_cast<double>(P) || h != std::floor(h)) {
            VWarn("VColorModelBase::data_from_image -- index %g is not a pixel of the image\n", h);
            return VArray();
        }
    }
    return gather(image, pixels_of(indices));
}

void VColorModelBase::train_model(const VArray& image, int count, const VArray& mask, bool background)
{
    // The selector checks the mask again, but stopping here keeps its empty answer for a bad mask
    // from reaching train_model as data.
    if (!mask_fits(image, mask, "VColorModelBase::train_model"))
        return;
    train_model(gather(image, pixels_of(random_indices_in_mask(image, count, mask, background))));
}

void VColorModelBase::train_model(const VArray& image, const VArray& mask, bool background)
{
    if (!mask_fits(image, mask, "VColorModelBase::train_model"))
        return;
    train_model(gather(image, pixels_of(all_indices_in_mask(mask, background))));
}

void VColorModelBase::train_model(const VArray& image, const VArray& mask, const VArray& weights)
{
    if (!mask_fits(image, mask, "VColorModelBase::train_model"))
        return;
    const VArray indices = all_indices_in_mask(mask, false);
    if (weights.inq_no_elements() != indices.inq_no_elements()) {
        VWarn("VColorModelBase::train_model -- there must be one weight per pixel of the mask\n");
        return;
    }
    train_weighted_model(gather(image, pixels_of(indices)), weights);
}

void VColorModelBase::update_model(const VArray& image, int count, const VArray& mask, bool background)
{
    if (!mask_fits(image, mask, "VColorModelBase::update_model"))
        return;
    update_model(gather(image, pixels_of(random_indices_in_mask(image, count, mask, background))));
}

void VColorModelBase::update_model(const VArray& image, const VArray& mask, bool background)
{
    if (!mask_fits(image, mask, "VColorModelBase::update_model"))
        return;
    update_model(gather(image, pixels_of(all_indices_in_mask(mask, background))));
}

VArray VColorModelBase::inq_log_prob_columns(const VArray& data) const
{
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols();
    VArray out(1, N);
    double* o = out.inq_data_ptr();
#pragma omp parallel for schedule(static) if (N >= 4096)
    for (long long j = 0; j < static_cast<long long>(N); ++j) {
        // The vector is local to the iteration and each iteration writes its own o[j], so threads
        // share no output. An override of inq_one_log_prob must therefore tolerate concurrent
        // calls.
        VArray x(D, 1);
        for (unsigned int d = 0; d < D; ++d)
            x.inq_data_ptr()[d] = data.inq_data_ptr()[static_cast<size_t>(d) * N + j];
        o[j] = inq_one_log_prob(x);
    }
    return out;
}

bool VColorModelBase::gaussian_log_densities(const VProbModelMVarGauss& g, const VArray& data, double* out)
{
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const unsigned int D = g.inq_no_dims();
    const unsigned int N = data.inq_no_cols();
    // These checks come before the Eigen maps, which read D * D and D * N raw values without
    // knowing the arrays' real sizes.
    if (D == 0 || g.inq_type() != V_GAUSS_FULL || data.inq_no_rows() != D || data.inq_no_dims() > 2 ||
        g.inq_information().inq_no_elements() != D * D)
        return false;
    const Eigen::Map<const RowMatrix> info(g.inq_information().inq_data_ptr(), D, D);
    const Eigen::LLT<Eigen::MatrixXd> llt(info);
    if (llt.info() != Eigen::Success)
        return false;
    // information = R^T R with R upper triangular.
    const Eigen::MatrixXd R = llt.matrixU();
    const Eigen::VectorXd mu = Eigen::Map<const Eigen::VectorXd>(g.inq_mean().inq_data_ptr(), D);
    // At the mean the quadratic term is zero, so this is the constant part of the log density. In
    // one dimension with information 4, R is 2; a column 3 from the mean gives Y = 6 and loses 18,
    // the same as half of 4 * 9.
    const double at_mean = g.inq_one_log_prob(g.inq_mean());
    const Eigen::Map<const RowMatrix> X(data.inq_data_ptr(), D, N);
    constexpr long long chunk = 4096;
    // Rounds up so that a partial chunk is counted: 10000 columns make 3 chunks, the last holding
    // 1808.
    const long long chunks = (static_cast<long long>(N) + chunk - 1) / chunk;
#pragma omp parallel for schedule(static) if (chunks > 1)
    for (long long c = 0; c < chunks; ++c) {
        const Eigen::Index first = static_cast<Eigen::Index>(c * chunk);
        const Eigen::Index len = std::min<Eigen::Index>(chunk, static_cast<Eigen::Index>(N) - first);
        // Chunks bound the temporary to D x 4096 values, and each fills a separate slice of out,
        // so no locking is needed.
        const Eigen::MatrixXd Y = R.triangularView<Eigen::Upper>() * (X.middleCols(first, len).colwise() - mu);
        Eigen::Map<Eigen::RowVectorXd>(out + first, len) =
            (at_mean - 0.5 * Y.colwise().squaredNorm().array()).matrix();
    }
    return true;
}

VArray VColorModelBase::inq_log_probability(const VArray& input) const
{
    // The image reading is tried first, so with no_dims 3 a three-layer array that also has 3 rows
    // is treated as an image.
    if (!input.inq_is_empty() && no_dims > 0 && input.inq_no_layers() == static_cast<unsigned int>(no_dims)) {
        // The first no_dims layers of a layer-planar image are the rows of
        // a no_dims x pixels matrix, pixels in row-major order.
        const unsigned int rows = input.inq_no_rows(), cols = input.inq_no_cols();
        VArray out = inq_log_prob_columns(VArray(input.inq_data_ptr(), static_cast<unsigned int>(no_dims), rows * cols));
        // The single row of results is in row-major pixel order, so reshaping alone puts each
        // value back at its pixel.
        out.reshape(rows, cols, 1, 1, 1);
        return out;
    }
    if (!input.inq_is_empty() && no_dims > 0 && input.inq_no_dims() <= 2 &&
        input.inq_no_rows() == static_cast<unsigned int>(no_dims))
        return inq_log_prob_columns(input);
    VWarn("VColorModelBase::inq_log_probability -- input array (test_data) has wrong number of dimensions");
    return VArray();
}

}  // namespace HLXVisionLib
