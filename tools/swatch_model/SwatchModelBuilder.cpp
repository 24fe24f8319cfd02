/*
 * Gathers skin regions one at a time and turns them into a swatch model with three sliders.
 * add_region stores each region in the swatch order of the first, so that a column of the matrix
 * built from them compares matching swatches. build hands that matrix to s_analyse, gives the mean
 * and modes to the model as its sub-model, then ranks the regions with s_luminance and averages
 * their coefficients to aim two of the sliders. The builder itself is not changed by build, so
 * more regions can be added and the model built again.
 */
#include "tools/swatch_model/SwatchModelBuilder.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/SwatchModel.h"
#include "ImagingCore/SwatchModelSliderAverage.h"
#include "ImagingCore/SwatchModelSliderTarget.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace SwatchModelTool {

bool SwatchModelBuilder::add_region(const ZShortVectorN& swatches)
{
    const int n = swatches.inq_size();
    // The first region accepted fixes the length for the rest, which lets build read every region
    // with the first one's size.
    if (n <= 0 || n % 3 != 0 || (!regions.empty() && n != regions.front().inq_size())) {
        VWarn("SwatchModelBuilder::add_region -- %d values where %d swatch levels are needed\n", n,
              regions.empty() ? 3 * ((n + 2) / 3) : regions.front().inq_size());
        return false;
    }
    // The first region is stored as given and is the reference for the others, so the order in
    // which regions are added affects the model.
    ZShortVectorN aligned(swatches);
    if (!regions.empty())
        SwatchModel::align(aligned, regions.front(), 3, 3);
    regions.push_back(aligned);
    return true;
}

double SwatchModelBuilder::s_luminance(const ZShortVectorN& swatches)
{
    const int n = swatches.inq_size() / 3;
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    // Values lie as b, g, r triples. A single swatch (100, 150, 200) gives (100 + 900 + 600) / 10
    // = 160.
    for (int k = 0; k < n; ++k)
        sum += (swatches[3 * k] + 6.0 * swatches[3 * k + 1] + 3.0 * swatches[3 * k + 2]) / 10.0;
    return sum / n;
}

SwatchModelBuilder::Analysis SwatchModelBuilder::s_analyse(const Eigen::MatrixXd& rows, int most_modes)
{
    Analysis out;
    const Eigen::Index r = rows.rows();
    if (r < 2 || rows.cols() < 1)
        return out;
    out.mean = rows.colwise().mean().transpose();
    const Eigen::MatrixXd centred = rows.rowwise() - out.mean.transpose();
    // The singular value decomposition of the centred rows gives the principal directions
    // directly, without forming the 3N x 3N covariance matrix.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(centred, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    int k = 0;
    // Taking the mean away leaves at most r - 1 independent directions, so three regions give two
    // modes at most. Singular values come largest first, so the count can stop at the first
    // negligible one.
    while (k < most_modes && k < s.size() && k < r - 1 && s[k] > 1e-9 * s[0] && s[k] > 0.0)
        ++k;
    // Dividing the mode by this factor and multiplying the coefficients by it leaves their
    // product, the centred rows, unchanged. One-column rows 10 and 14 centre to -2 and 2: the mode
    // is 2.83 and the coefficients are -0.71 and 0.71, whose variance with divisor 1 is 1.
    const double scale = std::sqrt(static_cast<double>(r - 1));
    out.modes.resize(rows.cols(), k);
    out.coefficients.resize(r, k);
    for (int j = 0; j < k; ++j) {
        Eigen::VectorXd v = svd.matrixV().col(j);
        Eigen::VectorXd u = svd.matrixU().col(j);
        Eigen::Index biggest = 0;
        for (Eigen::Index i = 1; i < v.size(); ++i)
            if (std::fabs(v[i]) > std::fabs(v[biggest]))
                biggest = i;
        // A decomposition leaves the sign of each direction open. Both vectors are turned
        // together, as turning one alone would mirror the regions about the mean.
        if (v[biggest] < 0.0) {
            v = -v;
            u = -u;
        }
        out.modes.col(j) = v * (s[j] / scale);
        out.coefficients.col(j) = u * scale;
    }
    return out;
}

bool SwatchModelBuilder::build(SwatchModel* model) const
{
    // Emptied before the checks, so a refusal below does not leave the caller with the previous
    // contents.
    model->unload_zd();
    const int r = inq_no_regions();
    if (r < 2) {
        VWarn("SwatchModelBuilder::build -- %d regions: two at least are needed\n", r);
        return false;
    }
    const int n = regions.front().inq_size();
    Eigen::MatrixXd rows(r, n);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < n; ++j)
            rows(i, j) = regions[static_cast<size_t>(i)][j];
    const Analysis a = s_analyse(rows, max_modes);
    const int k = static_cast<int>(a.modes.cols());
    if (k == 0) {
        VWarn("SwatchModelBuilder::build -- the regions are all alike: no modes\n");
        return false;
    }
    ZVector mean(n);
    for (int j = 0; j < n; ++j)
        mean[j] = a.mean[j];
    // The file holds modes in 16 bits with 9 fraction bits: a larger entry
    // would be clipped and the columns would no longer be orthogonal.
    const double widest = a.modes.cwiseAbs().maxCoeff();
    // The limit is on the scaled value: with 9 fraction bits an entry of 63.9 becomes 32716.8 and
    // passes, while 64 becomes 32768 and is refused.
    if (widest * (1 << SwatchModel::mode_bits) > 32767.0) {
        VWarn("SwatchModelBuilder::build -- a mode entry of %g does not fit the file's fixed point\n", widest);
        return false;
    }
    ZMatrix modes(n, k);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < k; ++j)
            modes(i, j) = a.modes(i, j);
    if (!model->add_sub_model(regions.front(), mean, modes))
        return false;

    // The lighter and the darker half of the regions, brightest first.
    std::vector<int> order(static_cast<size_t>(r));
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> lum(static_cast<size_t>(r));
    for (int i = 0; i < r; ++i)
        lum[static_cast<size_t>(i)] = s_luminance(regions[static_cast<size_t>(i)]);
    // Stable, so regions of equal luminance stay in the order they were added and the halves are
    // repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&lum](int a1, int b1) { return lum[static_cast<size_t>(a1)] > lum[static_cast<size_t>(b1)]; });
    // At least 1, since r is 2 or more here, so half_mean never divides by zero. With r = 5 the
    // halves are ranks 0-1 and 3-4, and rank 2 is left out.
    const int half = r / 2;
    auto half_mean = [&](int first) {
        ZVector t(k);
        for (int j = 0; j < k; ++j) {
            double sum = 0.0;
            for (int q = first; q < first + half; ++q)
                sum += a.coefficients(order[static_cast<size_t>(q)], j);
            t[j] = sum / half;
        }
        return t;
    };

    model->add_slider(std::make_unique<SwatchModelSliderAverage>(ZUString(L"Even tone"), model));
    const ZMatrix identity(k, ZMatrix::ZMatrix_identity);
    const wchar_t* names[2] = {L"Fair", L"Tan"};
    const int firsts[2] = {0, r - half};
    for (int t = 0; t < 2; ++t) {
        auto slider = std::make_unique<SwatchModelSliderTarget>(ZUString(names[t]), model);
        slider->set_after_correction(true);
        slider->add_target(half_mean(firsts[t]), identity, identity);
        model->add_slider(std::move(slider));
    }
    return true;
}

}  // namespace SwatchModelTool
