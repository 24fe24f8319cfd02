#include "BodySculpting/Estimation/SkinMapEstimator.h"

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Processing/VDistanceTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

VArray grey_features(const VImage& blurred)
{
    const unsigned int n = blurred.inq_no_rows() * blurred.inq_no_cols();
    VArray f(1, n);
    double* p = f.inq_data_ptr();
    const unsigned char* g = blurred.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        p[i] = g[i];
    return f;
}

VArray chromaticity_features(const VImage& blurred)
{
    const unsigned int n = blurred.inq_no_rows() * blurred.inq_no_cols();
    VArray f(2, n);
    double* r = f.inq_data_ptr();
    double* g = r + n;
    const unsigned char* a = blurred.inq_data_ptr();
    const unsigned char* b = a + n;
    const unsigned char* c = b + n;
    for (unsigned int i = 0; i < n; ++i) {
        const double s = static_cast<double>(a[i]) + b[i] + c[i];
        r[i] = s > 0.0 ? a[i] / s : a[i];
        g[i] = s > 0.0 ? b[i] / s : b[i];
    }
    return f;
}

VArray columns(const VArray& data, const std::vector<unsigned int>& cols)
{
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols();
    VArray out(D, static_cast<unsigned int>(cols.size()));
    for (unsigned int d = 0; d < D; ++d) {
        const double* src = data.inq_data_ptr() + static_cast<size_t>(d) * N;
        double* dst = out.inq_data_ptr() + static_cast<size_t>(d) * cols.size();
        for (size_t j = 0; j < cols.size(); ++j)
            dst[j] = src[cols[j]];
    }
    return out;
}

bool all_finite(const VArray& a)
{
    const double* p = a.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// The fitted covariance is unusable: its entries sum (in absolute value)
// below 1e-5, or the inverse or the log determinant is not finite.
bool degenerate(const VProbModelMVarGauss& g)
{
    const VArray& cov = g.inq_covariance();
    const VArray& info = g.inq_information();
    if (cov.inq_is_empty() || info.inq_is_empty())
        return true;
    double s = 0.0;
    for (unsigned int i = 0; i < cov.inq_no_elements(); ++i)
        s += std::fabs(cov.inq_data_ptr()[i]);
    return !(s >= 0.00001) || !all_finite(info) || !std::isfinite(g.inq_log_det());
}

// exp(log density) of every column, rescaled so that the smallest becomes
// 0 and the largest 255, as a rows x cols image. The densities are taken
// relative to the largest, which leaves the rescaled map as it is and keeps
// exp from overflowing. False when the densities are not usable.
bool probability_image(const VProbModelMVarGauss& g, const VArray& features, unsigned int rows, unsigned int cols,
                       VImage* out)
{
    const VArray ll = g.inq_log_prob(features);
    const unsigned int n = rows * cols;
    if (ll.inq_no_elements() != n)
        return false;
    const double* l = ll.inq_data_ptr();
    double top = -HUGE_VAL;
    for (unsigned int i = 0; i < n; ++i) {
        if (std::isnan(l[i]))
            return false;
        top = std::max(top, l[i]);
    }
    if (!std::isfinite(top))
        return false;
    std::vector<double> p(n);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (unsigned int i = 0; i < n; ++i) {
        p[i] = std::exp(l[i] - top);
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    out->zeros(rows, cols, 1);
    if (!(hi > lo))
        return true;
    unsigned char* d = out->inq_data_ptr();
    const double f = 255.0 / (hi - lo);
    for (unsigned int i = 0; i < n; ++i)
        d[i] = static_cast<unsigned char>(std::clamp(std::lround((p[i] - lo) * f), 0l, 255l));
    return true;
}

}  // namespace

VPoint2DVec SkinMapEstimator::eye_points_from_face(const VRect& face)
{
    const VPoint2D a = (face.inq_corner1() + face.inq_corner3()) * 0.5;
    const VPoint2D b = (face.inq_corner2() + face.inq_corner4()) * 0.5;
    const double d = a.inq_dist(b);
    const VPoint2D c = a * 0.65 + b * 0.35;
    const VPoint2D along = VPoint2D(std::cos(face.angle), std::sin(face.angle)) * (0.15 * d);
    return VPoint2DVec(c - along, c + along);
}

VImage SkinMapEstimator::compute_skin_map_gaussian(const VImage& image, BodyModel* model, bool restrict_to_body,
                                                   VProbModelMVarGauss* model_out)
{
    if (!model) {
        VWarn("SkinMapEstimator::compute_skin_map_gaussian -- no body model\n");
        return VImage();
    }
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    const unsigned int n = rows * cols;
    VImage zero;
    zero.zeros(rows, cols, 1);

    // The inner face: the face rectangle at three quarters of its size.
    const VRect face = model->inq_face() ? model->inq_face()->inq_face_rect() : VRect();
    const bool usable_face = std::isfinite(face.center.x) && std::isfinite(face.center.y) &&
                             std::isfinite(face.width) && std::isfinite(face.height) && std::isfinite(face.angle);
    if (n == 0 || !usable_face || face.inq_is_empty())
        return zero;
    VImage mask = face.inq_rescale_height_width(0.75).inq_contour().inq_inside_map_image(
        static_cast<int>(rows), static_cast<int>(cols), 1);
    std::vector<unsigned int> inner;
    for (unsigned int i = 0; i < n; ++i)
        if (mask.inq(i))
            inner.push_back(i);
    if (inner.size() < 10)
        return zero;

    const unsigned int layers = image.inq_no_layers();
    if (layers != 1 && layers != 3) {
        VWarn("SkinMapEstimator::compute_skin_map_gaussian -- input image should have either 1 or 3 layers\n");
        return VImage();
    }
    const VImage blurred = PhotometricManipulator::blur_filter(image, 1.0);
    VArray features = layers == 1 ? grey_features(blurred) : chromaticity_features(blurred);

    VProbModelMVarGauss gauss;
    gauss.fit_ml(columns(features, inner), V_GAUSS_FULL, 0.0);
    if (degenerate(gauss)) {
        features = grey_features(blurred);
        gauss = VProbModelMVarGauss();
        gauss.fit_ml(columns(features, inner), V_GAUSS_FULL, 0.0);
        if (degenerate(gauss)) {
            VWarn("SkinMapEstimator::compute_skin_map_gaussian -- the colours of the face give no colour model\n");
            return zero;
        }
    }
    VImage prob;
    if (!probability_image(gauss, features, rows, cols, &prob)) {
        VWarn("SkinMapEstimator::compute_skin_map_gaussian -- the colour model gives no probability\n");
        return zero;
    }

    // The body: the body polygons and the whole face rectangle.
    for (const VContour& polygon : model->inq_body_polygons())
        if (polygon.inq_no_points() > 2)
            polygon.update_inside_map(&mask, 1);
    face.inq_contour().update_inside_map(&mask, 1);
    const int r = static_cast<int>(5.0 * BodyModelInfo::inq_cm_to_pixels(model));

    if (restrict_to_body) {
        VArray outside(rows, cols);
        double* o = outside.inq_data_ptr();
        for (unsigned int i = 0; i < n; ++i)
            o[i] = mask.inq(i) ? 0.0 : 1.0;
        VDistanceTransform dt;
        dt.calculate_distance_transform(outside);
        const VArray dist = dt.inq_distance_transform();
        unsigned char* p = prob.inq_data_ptr();
        if (dist.inq_no_elements() == n) {
            const double* dd = dist.inq_data_ptr();
            for (unsigned int i = 0; i < n; ++i)
                if (dd[i] > 2.0 * r)
                    p[i] = 0;
        }
        const double top = face.inq_min_y(), bottom = face.inq_max_y();
        const double left = face.inq_min_x(), right = face.inq_max_x();
        const int r0 = static_cast<int>(std::max(0.0, top));
        const int r1 = static_cast<int>(std::min(bottom, static_cast<double>(rows)));
        const int c0 = static_cast<int>(std::max(0.0, left));
        const int c1 = static_cast<int>(std::min(right, static_cast<double>(cols)));
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x)
                p[static_cast<size_t>(y) * cols + x] = 0;
    }

    if (model_out)
        *model_out = gauss;
    return prob;
}

}  // namespace BodySculpting
