#include "HLXFaceLib/Landmarks/VFaceShapeModelLinear.h"

#include "HLXFaceLib/Landmarks/VFaceRectFromPoints.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace HLXFaceLib {

using HLXVisionLib::VRandNormal;
using HLXVisionLib::VRect;
using HLXVisionLib::VFaceRectFromPoints;

namespace {

// The number of modes the perturbation draws noise for.
const int noise_modes = 16;

double clip(double v, double bound)
{
    return std::max(-bound, std::min(bound, v));
}

double root(double lambda)
{
    return std::sqrt(std::max(0.0, lambda));
}

bool is_column(const VArray& a, unsigned int n)
{
    return a.inq_no_elements() == n && (n == 0 || a.inq_no_cols() == 1 || a.inq_no_rows() == 1);
}

}  // namespace

VArray VFaceShapeModelLinear::s_to_column(const VPoint2DVec& points)
{
    const unsigned int n = points.inq_no_points();
    VArray x(2 * n, 1);
    double* d = x.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        d[2 * i] = points[i].x;
        d[2 * i + 1] = points[i].y;
    }
    return x;
}

VPoint2DVec VFaceShapeModelLinear::s_to_points(const VArray& column)
{
    const unsigned int n = column.inq_no_elements() / 2;
    VPoint2DVec points(static_cast<int>(n));
    const double* d = column.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        points[i] = VPoint2D(d[2 * i], d[2 * i + 1]);
    return points;
}

bool VFaceShapeModelLinear::check_count(const VPoint2DVec& points, const char* method) const
{
    if (inq_no_points() > 0 && static_cast<int>(points.inq_no_points()) == inq_no_points())
        return true;
    VWarn("VFaceShapeModelLinear::%s -- %d points given to a model of %d points\n", method,
          static_cast<int>(points.inq_no_points()), inq_no_points());
    return false;
}

int VFaceShapeModelLinear::modes_used(int n_modes) const
{
    // The eigenvectors may hold fewer rows than the eigenvalues after a damaged
    // read; both are checked in read, so the count of eigenvalues is the count.
    const int k = inq_no_modes();
    return n_modes <= 0 ? k : std::min(n_modes, k);
}

void VFaceShapeModelLinear::clear_model()
{
    covariance.clear();
    mean.clear();
    eigenvectors.clear();
    eigenvalues.clear();
    sample_counts.clear();
    exact_sums.clear();
    exact_products.clear();
}

void VFaceShapeModelLinear::set_no_modes(int k)
{
    if (k < 0 || k >= inq_no_modes())
        return;
    if (k == 0) {
        eigenvectors.clear();
        eigenvalues.clear();
        return;
    }
    eigenvectors = eigenvectors.inq_rows(0, static_cast<unsigned int>(k - 1));
    VArray values(static_cast<unsigned int>(k), 1);
    std::copy(eigenvalues.inq_data_ptr(), eigenvalues.inq_data_ptr() + k, values.inq_data_ptr());
    eigenvalues = values;
}

// --- Files ----------------------------------------------------------------------------

bool VFaceShapeModelLinear::write(VFile* file) const
{
    return file->write(mean) && file->write(covariance) && file->write(eigenvectors) && file->write(eigenvalues) &&
           file->write(extra_value) && file->write(external_points_flag);
}

bool VFaceShapeModelLinear::read(VFile* file)
{
    sample_counts.clear();
    exact_sums.clear();
    exact_products.clear();
    const bool ok = file->read(&mean) && file->read(&covariance) && file->read(&eigenvectors) &&
                    file->read(&eigenvalues) && file->read(&extra_value) && file->read(&external_points_flag);
    if (!ok) {
        clear_model();
        return false;
    }
    const unsigned int m = mean.inq_no_elements();
    const unsigned int k = eigenvalues.inq_no_elements();
    const bool sizes = m % 2 == 0 && is_column(mean, m) && (m == 0 || mean.inq_no_cols() == 1) &&
                       covariance.inq_no_rows() * covariance.inq_no_cols() == covariance.inq_no_elements() &&
                       ((m == 0 && covariance.inq_no_elements() == 0) ||
                        (covariance.inq_no_rows() == m && covariance.inq_no_cols() == m)) &&
                       is_column(eigenvalues, k) &&
                       eigenvectors.inq_no_elements() == static_cast<unsigned long long>(k) * m &&
                       (k == 0 || (eigenvectors.inq_no_rows() == k && eigenvectors.inq_no_cols() == m));
    if (!sizes) {
        VWarn("VFaceShapeModelLinear::read -- the sizes of mean, covariance, eigenvectors and eigenvalues disagree\n");
        clear_model();
        return false;
    }
    for (const VArray* a : {&mean, &covariance, &eigenvectors, &eigenvalues})
        if (a->inq_no_elements() > 0 && !a->inq_is_finite()) {
            VWarn("VFaceShapeModelLinear::read -- the model holds values that are not finite\n");
            clear_model();
            return false;
        }
    return true;
}

// --- Building -------------------------------------------------------------------------

void VFaceShapeModelLinear::add_sample(const VPoint2DVec& points)
{
    const unsigned int n = points.inq_no_points();
    if (n == 0) {
        VWarn("VFaceShapeModelLinear::add_sample -- no points\n");
        return;
    }
    if (mean.inq_no_elements() == 0) {
        mean = VArray(2 * n, 1);
        covariance = VArray(2 * n, 2 * n);
        sample_counts = VArray(2 * n, 1);
        exact_sums.assign(2 * n, 0.0L);
        exact_products.assign(static_cast<size_t>(2 * n) * (2 * n), 0.0L);
    } else if (mean.inq_no_elements() != 2 * n || sample_counts.inq_no_elements() != 2 * n) {
        VWarn("VFaceShapeModelLinear::add_sample -- %d points given to a model of %d points\n", static_cast<int>(n),
              inq_no_points());
        return;
    }
    VArray x = s_to_column(points);
    double* xd = x.inq_data_ptr();
    double* counts = sample_counts.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        if (points[i].inq_is_set()) {
            counts[2 * i] += 1.0;
            counts[2 * i + 1] += 1.0;
        } else {
            xd[2 * i] = 0.0;
            xd[2 * i + 1] = 0.0;
        }
    }
    const unsigned int m = 2 * n;
    double* md = mean.inq_data_ptr();
    double* cd = covariance.inq_data_ptr();
    const bool exact = exact_sums.size() == m && exact_products.size() == static_cast<size_t>(m) * m;
    for (unsigned int r = 0; r < m; ++r) {
        md[r] += xd[r];
        if (exact)
            exact_sums[r] += xd[r];
        if (xd[r] == 0.0)
            continue;
        for (unsigned int c = 0; c < m; ++c) {
            cd[static_cast<size_t>(r) * m + c] += xd[r] * xd[c];
            if (exact)
                exact_products[static_cast<size_t>(r) * m + c] +=
                    static_cast<long double>(xd[r]) * static_cast<long double>(xd[c]);
        }
    }
}

void VFaceShapeModelLinear::finalise_cov()
{
    const unsigned int m = mean.inq_no_elements();
    if (m == 0 || sample_counts.inq_no_elements() != m) {
        VWarn("VFaceShapeModelLinear::finalise_cov -- no samples added\n");
        return;
    }
    double* md = mean.inq_data_ptr();
    double* q = sample_counts.inq_data_ptr();
    double* cd = covariance.inq_data_ptr();
    const bool exact = exact_sums.size() == m && exact_products.size() == static_cast<size_t>(m) * m;
    // A coordinate no shape sets keeps a mean and covariance of 0.
    std::vector<long double> means(m), roots(m);
    for (unsigned int r = 0; r < m; ++r) {
        const double count = q[r] > 0.0 ? q[r] : 1.0;
        means[r] = (exact ? exact_sums[r] : static_cast<long double>(md[r])) / count;
        roots[r] = std::sqrt(static_cast<long double>(count));
        md[r] = static_cast<double>(means[r]);
        q[r] = std::sqrt(count);
    }
    for (unsigned int r = 0; r < m; ++r)
        for (unsigned int c = 0; c < m; ++c) {
            const size_t i = static_cast<size_t>(r) * m + c;
            const long double sum = exact ? exact_products[i] : static_cast<long double>(cd[i]);
            cd[i] = static_cast<double>(sum / (roots[r] * roots[c]) - means[r] * means[c]);
        }
    exact_sums.clear();
    exact_products.clear();
    // The decomposition in double precision: the modes must reproduce the
    // shapes to rounding.
    cv::Mat cov(static_cast<int>(m), static_cast<int>(m), CV_64F, cd);
    cv::Mat values, vectors;
    if (!cv::eigen(cov, values, vectors)) {
        VWarn("VFaceShapeModelLinear::finalise_cov -- the eigen decomposition failed\n");
        eigenvectors.clear();
        eigenvalues.clear();
        return;
    }
    eigenvalues = VArray(values.ptr<double>(), m);
    eigenvectors = VArray(vectors.ptr<double>(), m, m);
}

// --- Similarity and fitting -----------------------------------------------------------

void VFaceShapeModelLinear::estimate_similarity_transform(const VPoint2DVec& points, int est_type,
                                                          VTransform2DSim* sim) const
{
    if (!check_count(points, "estimate_similarity_transform"))
        return;
    if (est_type == SIM_TRANSFORM_MODEL_DEFAULT)
        est_type = trans_est_type == SIM_TRANSFORM_MODEL_DEFAULT ? SIM_TRANSFORM_LEAST_SQUARES : trans_est_type;
    const VPoint2DVec mean_points = inq_mean_point_vector();
    const unsigned int n = points.inq_no_points();
    switch (est_type) {
    case SIM_TRANSFORM_LEAST_SQUARES: sim->compute_from_point_vector(mean_points, points); break;
    case SIM_TRANSFORM_ROBUST: {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (unsigned int i = 0; i < n; ++i)
            if (points[i].inq_is_set()) {
                lo = std::min(lo, points[i].x);
                hi = std::max(hi, points[i].x);
            }
        const double width = hi >= lo ? hi - lo : 0.0;
        sim->compute_robust(mean_points, points, 0.05 * width, 500, 40, nullptr);
        break;
    }
    case SIM_TRANSFORM_WEIGHTED_WHEN_SPARSE: {
        if (points.inq_no_valid_points() >= 11) {
            sim->compute_from_point_vector(mean_points, points);
            break;
        }
        VArray weights(n, 1);
        double* w = weights.inq_data_ptr();
        const int chin = n == 49 ? 37 : (n == 77 ? 6 : -1);
        for (unsigned int i = 0; i < n; ++i)
            w[i] = points[i].inq_is_set() ? (static_cast<int>(i) == chin ? 5.0 : 1.0) : 0.0;
        sim->compute_weighted(mean_points, points, weights);
        break;
    }
    default: break;
    }
}

VArray VFaceShapeModelLinear::fit_model(const VPoint2DVec& points, VTransform2DSim* sim, int n_modes,
                                        VArray* residuals, int est_type) const
{
    if (!check_count(points, "fit_model"))
        return VArray();
    estimate_similarity_transform(points, est_type, sim);
    const int k = modes_used(n_modes);
    const unsigned int n = points.inq_no_points();
    const double s = sim->scale;
    const double ca = std::cos(sim->angle), sa = std::sin(sim->angle);
    const double tx = sim->x_offset, ty = sim->y_offset;
    const double* md = mean.inq_data_ptr();
    // The residual in model units, rotated back into the model's frame: the
    // same products as rotating the modes onto the face.
    std::vector<double> r(2 * n, 0.0);
    for (unsigned int i = 0; i < n; ++i) {
        if (!points[i].inq_is_set() || s == 0.0)
            continue;
        const double mx = md[2 * i], my = md[2 * i + 1];
        const double dx = (points[i].x - (s * (ca * mx - sa * my) + tx)) / s;
        const double dy = (points[i].y - (s * (sa * mx + ca * my) + ty)) / s;
        r[2 * i] = dx;
        r[2 * i + 1] = dy;
    }
    VArray c(static_cast<unsigned int>(k), 1);
    double* cd = c.inq_data_ptr();
    const unsigned int m = 2 * n;
    for (int j = 0; j < k; ++j) {
        const double* e = eigenvectors.inq_data_ptr() + static_cast<size_t>(j) * m;
        double sum = 0.0;
        for (unsigned int i = 0; i < n; ++i) {
            // Row j with the point pair rotated by the angle.
            const double ex = ca * e[2 * i] - sa * e[2 * i + 1];
            const double ey = sa * e[2 * i] + ca * e[2 * i + 1];
            sum += ex * r[2 * i] + ey * r[2 * i + 1];
        }
        cd[j] = sum;
    }
    if (residuals != nullptr) {
        *residuals = VArray(n, 1);
        double* rd = residuals->inq_data_ptr();
        for (unsigned int i = 0; i < n; ++i) {
            if (!points[i].inq_is_set())
                continue;
            double gx = 0.0, gy = 0.0;
            for (int j = 0; j < k; ++j) {
                const double* e = eigenvectors.inq_data_ptr() + static_cast<size_t>(j) * m;
                gx += cd[j] * (ca * e[2 * i] - sa * e[2 * i + 1]);
                gy += cd[j] * (sa * e[2 * i] + ca * e[2 * i + 1]);
            }
            rd[i] = std::hypot(r[2 * i] - gx, r[2 * i + 1] - gy);
        }
    }
    return c;
}

// --- Generation -----------------------------------------------------------------------

VArray VFaceShapeModelLinear::inq_transformed_mean(const VPoint2D& offset, double angle, double scale) const
{
    const unsigned int m = mean.inq_no_elements();
    VArray out(m, 1);
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double* md = mean.inq_data_ptr();
    double* od = out.inq_data_ptr();
    for (unsigned int i = 0; i + 1 < m; i += 2) {
        od[i] = scale * (ca * md[i] - sa * md[i + 1]) + offset.x;
        od[i + 1] = scale * (sa * md[i] + ca * md[i + 1]) + offset.y;
    }
    return out;
}

VArray VFaceShapeModelLinear::inq_transformed_eigenvectors(double angle, double scale, int first, int last) const
{
    const int k = static_cast<int>(eigenvectors.inq_no_rows());
    if (last < 0)
        last = k - 1;
    if (first < 0 || first > last || last >= k || eigenvectors.inq_no_elements() == 0)
        return VArray();
    const unsigned int m = eigenvectors.inq_no_cols();
    VArray out(static_cast<unsigned int>(last - first + 1), m);
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (int j = first; j <= last; ++j) {
        const double* e = eigenvectors.inq_data_ptr() + static_cast<size_t>(j) * m;
        double* o = out.inq_data_ptr() + static_cast<size_t>(j - first) * m;
        for (unsigned int i = 0; i + 1 < m; i += 2) {
            o[i] = scale * (ca * e[i] - sa * e[i + 1]);
            o[i + 1] = scale * (sa * e[i] + ca * e[i + 1]);
        }
    }
    return out;
}

VArray VFaceShapeModelLinear::generate_points(const VPoint2D& offset, double scale, double angle,
                                              const double* coefficients, int count) const
{
    const unsigned int m = mean.inq_no_elements();
    const int k = std::min(std::max(count, 0), static_cast<int>(eigenvectors.inq_no_rows()));
    std::vector<double> shape(mean.inq_data_ptr(), mean.inq_data_ptr() + m);
    for (int j = 0; j < k && coefficients != nullptr; ++j) {
        const double* e = eigenvectors.inq_data_ptr() + static_cast<size_t>(j) * m;
        for (unsigned int i = 0; i < m; ++i)
            shape[i] += coefficients[j] * e[i];
    }
    VArray out(m, 1);
    const double ca = std::cos(angle), sa = std::sin(angle);
    double* od = out.inq_data_ptr();
    for (unsigned int i = 0; i + 1 < m; i += 2) {
        od[i] = scale * (ca * shape[i] - sa * shape[i + 1]) + offset.x;
        od[i + 1] = scale * (sa * shape[i] + ca * shape[i + 1]) + offset.y;
    }
    return out;
}

VArray VFaceShapeModelLinear::generate_points(const VTransform2DSim& sim, const VArray& coefficients) const
{
    return generate_points(VPoint2D(sim.x_offset, sim.y_offset), sim.scale, sim.angle, coefficients.inq_data_ptr(),
                           static_cast<int>(coefficients.inq_no_elements()));
}

VArray VFaceShapeModelLinear::generate_points(const VArray& params, int count, bool angle_flag) const
{
    return generate_points(params.inq_data_ptr(), std::min(count, static_cast<int>(params.inq_no_elements())),
                           angle_flag);
}

VArray VFaceShapeModelLinear::generate_points(const double* params, int count, bool angle_flag) const
{
    const int first = angle_flag ? 4 : 5;
    if (params == nullptr || count < first) {
        VWarn("VFaceShapeModelLinear::generate_points -- %d parameters, at least %d needed\n", count, first);
        return VArray();
    }
    const double angle = angle_flag ? params[3] : std::atan2(params[4], params[3]);
    return generate_points(VPoint2D(params[0], params[1]), params[2], angle, params + first, count - first);
}

// --- Completion and projection --------------------------------------------------------

void VFaceShapeModelLinear::clip_coefficients(VArray* coefficients, double limit) const
{
    const int k = std::min(static_cast<int>(coefficients->inq_no_elements()), inq_no_modes());
    double* c = coefficients->inq_data_ptr();
    const double* lambda = eigenvalues.inq_data_ptr();
    for (int j = 0; j < k; ++j) {
        const double bound = limit * root(lambda[j]);
        if (std::fabs(c[j]) > bound)
            c[j] = c[j] < 0 ? -bound : bound;
    }
}

VPoint2DVec VFaceShapeModelLinear::inq_project_to_model(const VPoint2DVec& points, int n_modes, double limit) const
{
    if (!check_count(points, "inq_project_to_model"))
        return points;
    VTransform2DSim sim;
    VArray c = fit_model(points, &sim, n_modes, nullptr, SIM_TRANSFORM_MODEL_DEFAULT);
    clip_coefficients(&c, limit);
    return s_to_points(generate_points(sim, c));
}

void VFaceShapeModelLinear::generate_missing_points(VPoint2DVec* points, int n_modes) const
{
    if (!check_count(*points, "generate_missing_points") || points->inq_all_points_set())
        return;
    VTransform2DSim sim;
    const VArray c = fit_model(*points, &sim, n_modes, nullptr, SIM_TRANSFORM_MODEL_DEFAULT);
    const VPoint2DVec shape = s_to_points(generate_points(sim, c));
    for (unsigned int i = 0; i < points->inq_no_points(); ++i)
        if (!(*points)[i].inq_is_set())
            (*points)[i] = shape[i];
}

VPoint2DVec VFaceShapeModelLinear::inq_fill_missing(const VPoint2DVec& points, int n_modes) const
{
    VPoint2DVec filled = points;
    generate_missing_points(&filled, n_modes);
    return filled;
}

VPoint2DVec VFaceShapeModelLinear::generate_perturbed_sample(const VPoint2DVec& points, int n_modes, double a,
                                                             double b, double c, double d) const
{
    if (!check_count(points, "generate_perturbed_sample"))
        return points;
    VTransform2DSim sim;
    const VArray fitted = fit_model(points, &sim, n_modes, nullptr, SIM_TRANSFORM_MODEL_DEFAULT);
    // max(16, n_modes) modes, capped at the model's: noise on the first 16,
    // the fitted coefficients on the first n_modes, 0 elsewhere.
    const int k = std::min(std::max(noise_modes, modes_used(n_modes)), inq_no_modes());
    const VArray noise = VArray::randn_array(static_cast<unsigned int>(noise_modes));
    const double* lambda = eigenvalues.inq_data_ptr();
    std::vector<double> delta(static_cast<size_t>(k), 0.0);
    for (int j = 0; j < k; ++j) {
        const double sd = root(lambda[j]);
        if (j < noise_modes)
            delta[j] = clip(a * noise.inq_data_ptr()[j] * sd, 0.5 * sd);
        if (j < static_cast<int>(fitted.inq_no_elements()))
            delta[j] = clip(delta[j] + fitted.inq_data_ptr()[j], 2.0 * sd);
    }
    double tx = sim.x_offset, ty = sim.y_offset, s = sim.scale, theta = sim.angle;
    tx += VRandNormal() * b * s;
    ty += b * s * VRandNormal();
    theta += VRandNormal() * d;
    s *= std::exp(VRandNormal() * c);
    return s_to_points(generate_points(VPoint2D(tx, ty), s, theta, delta.data(), k));
}

// --- Plausibility ---------------------------------------------------------------------

double VFaceShapeModelLinear::inq_squared_mahalanobis_distance(const VPoint2DVec& points, int n_modes,
                                                               double variance_scale) const
{
    if (!check_count(points, "inq_squared_mahalanobis_distance"))
        return std::numeric_limits<double>::infinity();
    VTransform2DSim sim;
    const VArray c = fit_model(points, &sim, n_modes, nullptr, SIM_TRANSFORM_MODEL_DEFAULT);
    double d2 = 0.0;
    for (unsigned int j = 0; j < c.inq_no_elements(); ++j)
        if (eigenvalues.inq_data_ptr()[j] > 0.0)
            d2 += c.inq_data_ptr()[j] * c.inq_data_ptr()[j] / (variance_scale * eigenvalues.inq_data_ptr()[j]);
    return d2;
}

double VFaceShapeModelLinear::inq_log_prob(const VPoint2DVec& points, int n_modes, double variance_scale) const
{
    if (!check_count(points, "inq_log_prob"))
        return -std::numeric_limits<double>::infinity();
    const int k = modes_used(n_modes);
    double log_det = 0.0;
    for (int j = 0; j < k; ++j)
        if (eigenvalues.inq_data_ptr()[j] > 0.0)
            log_det += std::log(variance_scale * eigenvalues.inq_data_ptr()[j]);
    return -0.5 * (log_det + inq_squared_mahalanobis_distance(points, n_modes, variance_scale));
}

// --- Normalisation --------------------------------------------------------------------

void VFaceShapeModelLinear::normalise_points(VPoint2DVec* points) const
{
    const VRect rect = VFaceRectFromPoints::face_rect_from_points(*points, external_points_flag == 0, false);
    if (!(rect.width > 0.0) || !(rect.height > 0.0))
        return;
    *points = VTransform2DSim(rect, VRect(1.0, 1.0)).apply(*points);
}

VPoint2DVec VFaceShapeModelLinear::normalise_points_error(const VPoint2DVec& points,
                                                          const VPoint2DVec& reference) const
{
    const VRect rect = VFaceRectFromPoints::face_rect_from_points(points, false, false);
    if (!(rect.width > 0.0) || !(rect.height > 0.0))
        return points - reference;
    const VTransform2DSim sim(rect, VRect(1.0, 1.0));
    return sim.apply(points) - sim.apply(reference);
}

// --- Queries --------------------------------------------------------------------------

double VFaceShapeModelLinear::inq_eigenval(int k) const
{
    if (k < 0 || k >= inq_no_modes()) {
        VWarn("VFaceShapeModelLinear::inq_eigenval -- mode %d of %d\n", k, inq_no_modes());
        return 0.0;
    }
    return eigenvalues.inq_data_ptr()[k];
}

VPoint2DVec VFaceShapeModelLinear::inq_eigenvector(int k) const
{
    if (k < 0 || k >= inq_no_modes()) {
        VWarn("VFaceShapeModelLinear::inq_eigenvector -- mode %d of %d\n", k, inq_no_modes());
        return VPoint2DVec();
    }
    return s_to_points(eigenvectors.inq_rows(static_cast<unsigned int>(k), static_cast<unsigned int>(k)));
}

VPoint2DVec VFaceShapeModelLinear::inq_mean_point_vector() const
{
    return s_to_points(mean);
}

}  // namespace HLXFaceLib
