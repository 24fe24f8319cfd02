/*
 * Computes Laplacians of array layers and recovers a layer from one. There are two border rules:
 * apply leaves the border to OpenCV, which mirrors the layer, while apply2 and apply2_to_layer
 * count neighbours outside as zero. reconstruct inverts the second rule, building the same stencil
 * as a sparse matrix. apply2 takes each layer's mean away first, so a caller who wants the layer
 * back has to keep that mean and hand it to reconstruct.
 */
#include "HLXVisionLib/Processing/VLaplacianFilter.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace HLXVisionLib {

namespace {

bool stencil_domain(const char* who, const VArray& a)
{
    if (a.inq_no_rows() < 2 || a.inq_no_cols() < 2) {
        VWarn("VLaplacianFilter::%s -- the layers need at least two rows and two columns\n", who);
        return false;
    }
    return true;
}

// Layer l of a as an array of its own.
VArray layer_of(const VArray& a, unsigned int l)
{
    const unsigned int rows = a.inq_no_rows(), cols = a.inq_no_cols();
    VArray out(rows, cols);
    const size_t n = static_cast<size_t>(rows) * cols;
    std::copy(a.inq_data_ptr() + n * l, a.inq_data_ptr() + n * (l + 1), out.inq_data_ptr());
    return out;
}

// The layer must hold at least one full plane of a's size; nothing is checked here.
void put_layer(VArray* a, unsigned int l, const VArray& layer)
{
    const size_t n = static_cast<size_t>(a->inq_no_rows()) * a->inq_no_cols();
    std::copy(layer.inq_data_ptr(), layer.inq_data_ptr() + n, a->inq_data_ptr() + n * l);
}

}  // namespace

void VLaplacianFilter::apply(double* data, int rows, int cols)
{
    if (data == nullptr || rows <= 0 || cols <= 0)
        return;
    cv::Mat m(rows, cols, CV_64FC1, data);
    // Aperture 1 is the plain four-neighbour stencil. m already has the result's size and type, so
    // the values land in data itself.
    cv::Laplacian(m, m, CV_64F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
}

VArray VLaplacianFilter::apply(const VArray& a)
{
    VArray out(a);
    const int rows = static_cast<int>(a.inq_no_rows()), cols = static_cast<int>(a.inq_no_cols());
    if (out.inq_is_empty())
        return out;
    for (unsigned int l = 0; l < a.inq_no_layers(); ++l)
        apply(out.inq_data_ptr() + static_cast<size_t>(rows) * cols * l, rows, cols);
    return out;
}

// Reads only the first layer. The weight -4 stays at the borders although neighbours drop out
// there: a constant layer of 10 gives 0 inside, -10 on an edge and -20 in a corner. The matrix in
// reconstruct has to keep to this same stencil.
VArray VLaplacianFilter::apply2_to_layer(const VArray& layer)
{
    if (!stencil_domain("apply2_to_layer", layer))
        return VArray();
    const int H = static_cast<int>(layer.inq_no_rows()), W = static_cast<int>(layer.inq_no_cols());
    VArray out(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    const double* in = layer.inq_data_ptr();
    double* o = out.inq_data_ptr();
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const int i = r * W + c;
            double v = -4.0 * in[i];
            if (r > 0)
                v += in[i - W];
            if (r + 1 < H)
                v += in[i + W];
            if (c > 0)
                v += in[i - 1];
            if (c + 1 < W)
                v += in[i + 1];
            o[i] = v;
        }
    return out;
}

VArray VLaplacianFilter::apply2(const VArray& a)
{
    if (!stencil_domain("apply2", a))
        return VArray();
    VArray out(a);
    for (unsigned int l = 0; l < a.inq_no_layers(); ++l) {
        VArray layer = layer_of(a, l);
        // With zeros outside, a constant offset would show up as an edge along the border, so the
        // mean goes first.
        const double mean = layer.inq_mean_all();
        for (unsigned int i = 0; i < layer.inq_no_elements(); ++i)
            layer.inq_data_ptr()[i] -= mean;
        put_layer(&out, l, apply2_to_layer(layer));
    }
    return out;
}

VArray VLaplacianFilter::reconstruct(const VArray& laplacian, double mean)
{
    if (!stencil_domain("reconstruct", laplacian))
        return VArray();
    const int H = static_cast<int>(laplacian.inq_no_rows()), W = static_cast<int>(laplacian.inq_no_cols());
    const int N = W * H;
    // The (N + 1) x N system A = [L; 1'] (the stencil row L of every pixel in
    // raster order and a last row of ones) is solved by its normal
    // equations (L'L + 1 1') x = L' b. L'L has thirteen entries a row; the
    // ones add a rank-one term, taken in by Sherman-Morrison, so only the
    // sparse L'L is factorised: the dense solve's least-squares solution in
    // a fraction of its time and memory.
    std::vector<Eigen::Triplet<double>> entries;
    // At most five entries a row, fewer at the borders.
    entries.reserve(static_cast<size_t>(5) * N);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const int k = r * W + c;
            entries.emplace_back(k, k, -4.0);
            if (r > 0)
                entries.emplace_back(k, k - W, 1.0);
            if (r + 1 < H)
                entries.emplace_back(k, k + W, 1.0);
            if (c > 0)
                entries.emplace_back(k, k - 1, 1.0);
            if (c + 1 < W)
                entries.emplace_back(k, k + 1, 1.0);
        }
    Eigen::SparseMatrix<double> L(N, N);
    L.setFromTriplets(entries.begin(), entries.end());
    // Only layer 0 is read, viewed in place without a copy.
    const Eigen::Map<const Eigen::VectorXd> b(laplacian.inq_data_ptr(), N);
    const Eigen::SparseMatrix<double> LtL = L.transpose() * L;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(LtL);
    VArray out(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    if (solver.info() != Eigen::Success) {
        VWarn("VLaplacianFilter::reconstruct -- the system could not be factorised\n");
        return out;
    }
    // The row of ones has 0 on its right-hand side, so it adds nothing to L' b and only pulls the
    // sum of x towards 0; the mean is added back at the end.
    const Eigen::VectorXd y = solver.solve(L.transpose() * b);
    const Eigen::VectorXd z = solver.solve(Eigen::VectorXd::Ones(N));
    // With sums Y of y and Z of z, x sums to Y / (1 + Z): for Y = 6 and Z = 2 the factor is 2 and
    // the sum 6 - 4 = 2. Z is positive because L'L is positive definite, so the divisor stays
    // above 1.
    const Eigen::VectorXd x = y - z * (y.sum() / (1.0 + z.sum()));
    if (solver.info() != Eigen::Success || !x.allFinite()) {
        VWarn("VLaplacianFilter::reconstruct -- the system could not be solved\n");
        return out;
    }
    for (int i = 0; i < N; ++i)
        out.inq_data_ptr()[i] = x[i] + mean;
    return out;
}

VArray VLaplacianFilter::reconstruct(const VArray& laplacian, const VRgb& colour)
{
    // The copy sets the size; layers past the third keep their Laplacian values, and with fewer
    // than three the later colour components go unused.
    VArray out(laplacian);
    const double means[3] = {static_cast<double>(colour.inq_r()), static_cast<double>(colour.inq_g()),
                             static_cast<double>(colour.inq_b())};
    for (unsigned int l = 0; l < 3 && l < laplacian.inq_no_layers(); ++l) {
        const VArray layer = reconstruct(layer_of(laplacian, l), means[l]);
        if (layer.inq_is_empty())
            return VArray();
        put_layer(&out, l, layer);
    }
    return out;
}

}  // namespace HLXVisionLib
