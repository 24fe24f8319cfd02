#include "HLXVisionLib/Graphs/VAlgorithms.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace HLXVisionLib {

namespace {

// The eight neighbours, clockwise on the screen from the right.
const int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

bool sound_mask_size(int rows, int cols, const char* where)
{
    if (rows < 0 || cols < 0) {
        VWarn("%s -- mask size %d x %d is not valid\n", where, rows, cols);
        return false;
    }
    return true;
}

}  // namespace

VContour trace_border(const unsigned char* mask, int rows, int cols, VArray* labels, int x, int y, bool outer)
{
    VContour contour(true);
    if (!mask || !labels || rows <= 0 || cols <= 0 || labels->inq_no_rows() != static_cast<unsigned int>(rows)
        || labels->inq_no_cols() != static_cast<unsigned int>(cols) || x < 0 || y < 0 || x >= cols || y >= rows) {
        VWarn("VAlgorithms::trace_border -- mask, labels or start pixel not valid\n");
        return contour;
    }
    double* lab = labels->inq_data_ptr();
    contour.add_point(VPoint2D(x, y));
    const double start_label = lab[static_cast<size_t>(y) * cols + x];
    const double L = std::isfinite(start_label) ? std::trunc(start_label) : 0.0;
    const int d_start = outer ? 7 : 3;
    int d = d_start;
    int cx = x;
    int cy = y;
    // A walk returns to its start state; the bound only keeps a mask changed
    // under the walk from holding it forever.
    const uint64_t max_steps = 8ull * static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) + 16;
    for (uint64_t step = 0; step < max_steps; ++step) {
        const int nx = cx + kStepX[d];
        const int ny = cy + kStepY[d];
        const bool inside = nx >= 0 && ny >= 0 && nx < cols && ny < rows;
        const size_t n = inside ? static_cast<size_t>(ny) * cols + nx : 0;
        if (!inside || mask[n] == 0) {
            if (inside)
                lab[n] = -1.0;
            d = (d + 1) & 7;
        } else {
            cx = nx;
            cy = ny;
            if (!(lab[n] == L))
                contour.add_point(VPoint2D(cx, cy));
            lab[n] = L;
            d = (d + 6) & 7;
        }
        if (cx == x && cy == y && d == d_start)
            break;
    }
    return contour;
}

VArray* VAlgorithms::floyd_warshall(const VArray& W)
{
    const unsigned int n = W.inq_no_rows();
    if (W.inq_no_dims() > 2 || W.inq_no_cols() != n) {
        VWarn("VAlgorithms::floyd_warshall -- cost table is not square\n");
        return new VArray();
    }
    VArray* D = new VArray(W);
    if (n == 0)
        return D;
    const double* w = W.inq_data_ptr();
    double* d = D->inq_data_ptr();
    for (unsigned int k = 0; k < n; ++k) {
        const double* wk = w + static_cast<size_t>(k) * n;
        for (unsigned int i = 0; i < n; ++i) {
            const double wki = wk[i];
            double* di = d + static_cast<size_t>(i) * n;
            for (unsigned int j = i + 1; j < n; ++j)
                di[j] = std::min(di[j], wki + wk[j]);
        }
    }
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i + 1; j < n; ++j)
            d[static_cast<size_t>(j) * n + i] = d[static_cast<size_t>(i) * n + j];
    return D;
}

VArray* VAlgorithms::floyd_warshall(const VArray& A, const VArray& B)
{
    const unsigned int n = A.inq_no_rows();
    const unsigned int m = A.inq_no_cols();
    VArray* R = new VArray(A);
    if (A.inq_no_dims() > 2 || B.inq_no_dims() > 2 || (n > 0 && (B.inq_no_rows() != n || B.inq_no_cols() != n))) {
        VWarn("VAlgorithms::floyd_warshall -- node table does not match the distance table\n");
        return R;
    }
    if (n == 0 || m == 0)
        return R;
    const double* a = A.inq_data_ptr();
    const double* b = B.inq_data_ptr();
    double* r = R->inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        const double* ai = a + static_cast<size_t>(i) * m;
        const double* bi = b + static_cast<size_t>(i) * n;
        for (unsigned int j = 0; j < n; ++j) {
            const double bij = bi[j];
            double* rj = r + static_cast<size_t>(j) * m;
            for (unsigned int l = 0; l < m; ++l)
                rj[l] = std::min(rj[l], bij + ai[l]);
        }
    }
    return R;
}

VContourVec VAlgorithms::trace_contour(const unsigned char* mask, int rows, int cols, VContourVec* outer,
                                       std::vector<VContourVec>* holes, VArray* labels)
{
    VContourVec all;
    VContourVec outers;
    std::vector<VContourVec> hole_lists;
    VArray lab;
    if (sound_mask_size(rows, cols, "VAlgorithms::trace_contour") && rows > 0 && cols > 0 && mask) {
        lab = VArray(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
        double* l = lab.inq_data_ptr();
        int counter = 0;
        for (int y = 0; y < rows; ++y) {
            const size_t row = static_cast<size_t>(y) * cols;
            // The part of the run of foreground pixels the scan is in: every
            // run starts on a border already walked, whose label names the
            // part; pixels inside the run that no walk reached belong to it.
            double run_part = 0.0;
            for (int x = 0; x < cols; ++x) {
                const size_t p = row + x;
                if (mask[p] == 0) {
                    run_part = 0.0;
                    continue;
                }
                if (l[p] > 0.0)
                    run_part = l[p];
                const bool upper_background = y == 0 || mask[p - cols] == 0;
                if (l[p] == 0.0 && upper_background) {
                    ++counter;
                    l[p] = counter;
                    run_part = counter;
                    VContour border = trace_border(mask, rows, cols, &lab, x, y, true);
                    all.push_back(border);
                    outers.push_back(border);
                    hole_lists.emplace_back();
                }
                // A pixel that starts an outer border may also sit on top of
                // a hole (the outer walk never enters a hole): with no other
                // pixel above it, that hole would be lost if only one of the
                // two borders could start here.
                if (y < rows - 1 && mask[p + cols] == 0 && l[p + cols] == 0.0 && counter > 0) {
                    if (l[p] == 0.0) {
                        const double part = run_part > 0.0 ? run_part : counter;
                        l[p] = part;
                        // The pixel before is in the same run, except in the
                        // first column, where it ends the row above.
                        if (x > 0)
                            l[p - 1] = part;
                        run_part = part;
                    }
                    // The hole belongs to the part whose pixel bounds it.
                    const size_t part = static_cast<size_t>(l[p]);
                    const size_t list = part >= 1 && part <= hole_lists.size() ? part - 1 : hole_lists.size() - 1;
                    hole_lists[list].push_back(trace_border(mask, rows, cols, &lab, x, y, false));
                }
            }
        }
    }
    if (outer)
        *outer = outers;
    if (holes)
        *holes = hole_lists;
    if (labels)
        *labels = lab;
    for (const VContourVec& h : hole_lists)
        all += h;
    return all;
}

VContourVec VAlgorithms::trace_contour(const VImage& image, VContourVec* outer, std::vector<VContourVec>* holes,
                                       VArray* labels)
{
    return trace_contour(image.inq_data_ptr(), static_cast<int>(image.inq_no_rows()),
                         static_cast<int>(image.inq_no_cols()), outer, holes, labels);
}

VContourVec VAlgorithms::trace_contour(const VCharCompressedArray& mask, VContourVec* outer,
                                       std::vector<VContourVec>* holes, VCharCompressedArray* labels)
{
    const VImage& crop = mask.inq_image_roi();
    VArray lab;
    VContourVec all = trace_contour(crop, outer, holes, labels ? &lab : nullptr);
    const VRect& roi = mask.inq_roi_bounding_box();
    const VPoint2D shift(roi.inq_min_x(), roi.inq_min_y());
    for (VContour& c : all)
        c += shift;
    if (outer)
        for (VContour& c : *outer)
            c += shift;
    if (holes)
        for (VContourVec& list : *holes)
            for (VContour& c : list)
                c += shift;
    if (labels) {
        VImage shifted(crop.inq_no_rows(), crop.inq_no_cols());
        const double* l = lab.inq_data_ptr();
        const size_t n = static_cast<size_t>(crop.inq_no_rows()) * crop.inq_no_cols();
        if (lab.inq_no_elements() == n)
            for (size_t i = 0; i < n; ++i)
                shifted.set(static_cast<unsigned int>(i),
                            static_cast<unsigned char>(std::min(255.0, std::max(0.0, l[i] + 1.0))));
        *labels = VCharCompressedArray(shifted, roi, mask.inq_original_bounding_box());
    }
    return all;
}

VArray VAlgorithms::infinite_feature_selection(const VArrayF& X, double alpha)
{
    const unsigned int n = X.inq_no_rows();
    if (X.inq_is_empty() || X.inq_no_dims() > 2 || X.inq_no_cols() < 2) {
        VWarn("VAlgorithms::infinite_feature_selection -- at least one feature and two samples are needed\n");
        return VArray();
    }
    // Mean and spread of every feature, the spreads floored; the
    // correlations divide by the spreads themselves (scaled ones would give
    // "correlations" beyond 1 and a meaningless adjacency), the adjacency
    // weighs the spreads scaled so that the largest is 1.
    const VArrayF mean = X.inq_mean(1);
    VArrayF sigma = X.inq_std(1, mean).inq_clip_below(1e-6f);
    VArrayF A = X.inq_correlation_matrix(mean, sigma);
    const float top = sigma.inq_max_all();
    float* s = sigma.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        s[i] /= top;
    if (A.inq_no_rows() != n || A.inq_no_cols() != n) {
        VWarn("VAlgorithms::infinite_feature_selection -- the correlation matrix could not be formed\n");
        return VArray();
    }
    // The adjacency of the features, written over the correlations.
    const float a = static_cast<float>(alpha);
    float* m = A.inq_data_ptr();
    const int rows = static_cast<int>(n);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < rows; ++i)
        for (int j = i; j < rows; ++j) {
            const float rho = m[static_cast<size_t>(i) * n + j];
            const float v = a * std::max(s[i], s[j]) + (1.0f - a) * (1.0f - std::fabs(rho));
            m[static_cast<size_t>(i) * n + j] = v;
            m[static_cast<size_t>(j) * n + i] = v;
        }
    const VArrayF eigen = A.inq_eigenvalues(2);
    if (eigen.inq_is_empty()) {
        VWarn("VAlgorithms::infinite_feature_selection -- the eigenvalues could not be computed\n");
        return VArray();
    }
    const double lambda = eigen.inq_max_all();
    if (!(lambda > 0.0) || !std::isfinite(lambda)) {
        VWarn("VAlgorithms::infinite_feature_selection -- the adjacency has no positive eigenvalue\n");
        return VArray();
    }
    // All paths of length one or more: (I - r A)^-1 - I with r = 0.9 / lambda.
    const double r = 0.9 / lambda;
    VArray M(n, n);
    double* d = M.inq_data_ptr();
    for (size_t k = 0; k < static_cast<size_t>(n) * n; ++k)
        d[k] = -r * m[k];
    for (unsigned int i = 0; i < n; ++i)
        d[static_cast<size_t>(i) * n + i] += 1.0;
    VArray S = M.inq_inverse();
    if (S.inq_no_rows() != n || S.inq_no_cols() != n) {
        VWarn("VAlgorithms::infinite_feature_selection -- the path sum could not be formed\n");
        return VArray();
    }
    VArray scores(n, 1);
    for (unsigned int i = 0; i < n; ++i) {
        double sum = -1.0;
        const double* row = S.inq_data_ptr() + static_cast<size_t>(i) * n;
        for (unsigned int j = 0; j < n; ++j)
            sum += row[j];
        scores.inq_data_ptr()[i] = sum;
    }
    return scores;
}

}  // namespace HLXVisionLib
