#include "HLXVisionLib/Warping/VAutomaticWarpConstraintEstimator.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace HLXVisionLib {

namespace {

// Lines with a coordinate beyond this (pixels) lie far outside any
// photograph and are not sampled.
const double kMaxCoordinate = 1e7;
// Vertices per block of the local transformation; the weight function
// spreads over threads only above 4096 values.
const size_t kVertexBlock = 2048;

bool usable(const VLineSegment2D& s)
{
    const VPoint2D& a = s.point_1;
    const VPoint2D& b = s.point_2;
    return std::fabs(a.x) <= kMaxCoordinate && std::fabs(a.y) <= kMaxCoordinate && std::fabs(b.x) <= kMaxCoordinate &&
           std::fabs(b.y) <= kMaxCoordinate;
}

// The samples p1 + t v (v the unit direction) for t = 0, step, 2 step, ...
// below ceil(L), cut to those that can lie inside [x0, x1] x [y0, y1]:
// first t and count.
struct Samples {
    double x = 0, y = 0, vx = 0, vy = 0;
    long long first = 0, count = 0;
    int step = 1;
    VPoint2D at(long long k) const
    {
        const double t = static_cast<double>((first + k) * step);
        return VPoint2D(x + t * vx, y + t * vy);
    }
};

Samples samples_in_box(const VLineSegment2D& s, int step, double x0, double x1, double y0, double y1)
{
    Samples out;
    out.step = step;
    if (!usable(s))
        return out;
    const double dx = s.point_2.x - s.point_1.x, dy = s.point_2.y - s.point_1.y;
    const double L = std::sqrt(dx * dx + dy * dy);
    if (!(L > 0.0))
        return out;
    out.x = s.point_1.x;
    out.y = s.point_1.y;
    out.vx = dx / L;
    out.vy = dy / L;
    // Integer sample positions 0 .. ceil(L) - 1, then the box's slab.
    double lo = 0.0, hi = std::ceil(L) - 1.0;
    auto slab = [&](double p, double v, double a, double b) {
        if (std::fabs(v) < 1e-12) {
            if (p < a || p > b)
                hi = -1.0;
            return;
        }
        double ta = (a - p) / v, tb = (b - p) / v;
        if (ta > tb)
            std::swap(ta, tb);
        lo = std::max(lo, std::floor(ta) - 1.0);
        hi = std::min(hi, std::ceil(tb) + 1.0);
    };
    slab(out.x, out.vx, x0, x1);
    slab(out.y, out.vy, y0, y1);
    if (hi < lo)
        return out;
    const long long a = static_cast<long long>(std::ceil(std::max(lo, 0.0) / step));
    const long long b = static_cast<long long>(std::floor(hi / step));
    out.first = a;
    out.count = b >= a ? b - a + 1 : 0;
    return out;
}

double segment_length(const VPoint2D& a, const VPoint2D& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

VPoint2D unit_direction(const VLineSegment2D& s)
{
    const double dx = s.point_2.x - s.point_1.x, dy = s.point_2.y - s.point_1.y;
    const double L = std::sqrt(dx * dx + dy * dy);
    return L > 0.0 ? VPoint2D(dx / L, dy / L) : VPoint2D(0.0, 0.0);
}

}  // namespace

// The warp's mesh vertices and their logarithms, read in place, or packed
// side by side (x, y, then the four log elements of each vertex) for the
// passes over many samples.
struct VAutomaticWarpConstraintEstimator::Field {
    const VPoint2D* mesh = nullptr;
    const VArray* logs = nullptr;
    std::vector<double> packed;
    size_t n = 0;
    const VWarpConstraintManager* manager = nullptr;
};

VAutomaticWarpConstraintEstimator::VAutomaticWarpConstraintEstimator() = default;

VAutomaticWarpConstraintEstimator::VAutomaticWarpConstraintEstimator(
    VLineSegment2DVec lines, const VArray& mask, std::shared_ptr<VTransform2DConstrainedMLSBase> t)
    : detected_lines(std::move(lines)), exclusion_mask(mask), transform(std::move(t))
{
}

// --- Exclusion mask ------------------------------------------------------------------------

VArray VAutomaticWarpConstraintEstimator::inq_exclusion_mask() const
{
    if (!exclusion_map)
        return exclusion_mask;
    VArray out(exclusion_map->inq_no_rows(), exclusion_map->inq_no_cols());
    const unsigned char* from = exclusion_map->inq_data_ptr();
    double* to = out.inq_data_ptr();
    const size_t n = out.inq_no_elements();
    if (from && to)
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    return out;
}

unsigned int VAutomaticWarpConstraintEstimator::inq_exclusion_mask_rows() const
{
    return exclusion_map ? exclusion_map->inq_no_rows() : exclusion_mask.inq_no_rows();
}

unsigned int VAutomaticWarpConstraintEstimator::inq_exclusion_mask_cols() const
{
    return exclusion_map ? exclusion_map->inq_no_cols() : exclusion_mask.inq_no_cols();
}

void VAutomaticWarpConstraintEstimator::set_exclusion_mask(const VArray& mask)
{
    exclusion_map.reset();
    exclusion_mask = mask;
}

void VAutomaticWarpConstraintEstimator::set_exclusion_mask(VArray&& mask)
{
    exclusion_map.reset();
    exclusion_mask = std::move(mask);
}

void VAutomaticWarpConstraintEstimator::set_exclusion_map(std::shared_ptr<const VImage> map)
{
    exclusion_mask = VArray();
    exclusion_map.reset();
    if (map && map->inq_no_elements() != 0 && (map->inq_no_layers() != 1 || map->inq_data_ptr() == nullptr)) {
        VWarn("VAutomaticWarpConstraintEstimator::set_exclusion_map -- the map has %u layers, not one; no mask\n",
              map->inq_no_layers());
        return;
    }
    exclusion_map = std::move(map);
}

// --- Lines ------------------------------------------------------------------------------

void VAutomaticWarpConstraintEstimator::set_detected_lines(VLineSegment2DVec lines)
{
    detected_lines = std::move(lines);
    constrained_lines.clear();
}

void VAutomaticWarpConstraintEstimator::add_lines(const VLineSegment2DVec& lines)
{
    for (const VLineSegment2D& s : lines)
        constrained_lines.push_back(VLineSegment2DVec(s));
}

void VAutomaticWarpConstraintEstimator::remove_lines(const VLineSegment2DVec& lines)
{
    for (const VLineSegment2D& line : lines)
        for (VLineSegment2DVec& group : constrained_lines) {
            std::vector<VLineSegment2D>& v = group.inq_vec();
            v.erase(std::remove(v.begin(), v.end(), line), v.end());
        }
    constrained_lines.erase(std::remove_if(constrained_lines.begin(), constrained_lines.end(),
                                           [](const VLineSegment2DVec& g) { return g.inq_size() == 0; }),
                            constrained_lines.end());
}

void VAutomaticWarpConstraintEstimator::reset_constrained_lines()
{
    for (const VLineSegment2DVec& group : constrained_lines)
        if (group.inq_size() > 0)
            detected_lines.add(VLineSegment2D(group[0].point_1, group[group.inq_size() - 1].point_2));
    constrained_lines.clear();
}

// --- The warp's field of local transformations ------------------------------------------

bool VAutomaticWarpConstraintEstimator::field(Field* f, const char* method) const
{
    if (!transform || !transform->inq_constraint_manager()) {
        VWarn("VAutomaticWarpConstraintEstimator::%s -- there is no constrained warp with a constraint manager\n",
              method);
        return false;
    }
    const VPoint2DVec* mesh = transform->inq_p_input_mesh_points();
    const std::vector<VArray>* logs = transform->inq_p_vertex_transformations();
    if (!mesh || mesh->inq_no_points() == 0 || logs->size() != mesh->inq_no_points()) {
        VWarn("VAutomaticWarpConstraintEstimator::%s -- the warp has no per-vertex transformations of its mesh\n",
              method);
        return false;
    }
    for (const VArray& g : *logs)
        if (g.inq_no_elements() != 4) {
            VWarn("VAutomaticWarpConstraintEstimator::%s -- a per-vertex transformation is not 2 x 2\n", method);
            return false;
        }
    f->n = logs->size();
    f->mesh = mesh->inq_p_points()->data();
    f->logs = logs->data();
    f->manager = transform->inq_constraint_manager().get();
    return true;
}

void VAutomaticWarpConstraintEstimator::pack(Field* f)
{
    const size_t n = f->n;
    f->packed.resize(6 * n);
    double* p = f->packed.data();
    for (size_t j = 0; j < n; ++j) {
        p[j] = f->mesh[j].x;
        p[n + j] = f->mesh[j].y;
        for (size_t k = 0; k < 4; ++k)
            p[(2 + k) * n + j] = f->logs[j].inq_data_ptr()[k];
    }
}

void VAutomaticWarpConstraintEstimator::interpolate(const Field& f, double x, double y, double out[4])
{
    // The vertices in blocks small enough that the weight function runs on
    // this thread alone, from a buffer on the stack: no allocation and no
    // thread team per sample (the parallelism is over lines and samples).
    double d[kVertexBlock];
    double total = 0.0, acc[4] = {0.0, 0.0, 0.0, 0.0};
    const size_t n = f.n;
    const double* p = f.packed.empty() ? nullptr : f.packed.data();
    for (size_t j0 = 0; j0 < n; j0 += kVertexBlock) {
        const size_t nb = std::min(kVertexBlock, n - j0);
        if (p) {
            const double* vx = p + j0;
            const double* vy = p + n + j0;
            for (size_t j = 0; j < nb; ++j) {
                const double dx = x - vx[j], dy = y - vy[j];
                d[j] = std::sqrt(dx * dx + dy * dy);
            }
        } else {
            for (size_t j = 0; j < nb; ++j) {
                const double dx = x - f.mesh[j0 + j].x, dy = y - f.mesh[j0 + j].y;
                d[j] = std::sqrt(dx * dx + dy * dy);
            }
        }
        f.manager->calculate_weight(d, static_cast<long long>(nb));
        // The logarithms are finite (the warp writes finite ones or zero),
        // so a zero weight adds nothing.
        // Both layouts sum in the same order: the same bits either way.
        double t = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        if (p) {
            const double* g0 = p + 2 * n + j0;
            const double* g1 = p + 3 * n + j0;
            const double* g2 = p + 4 * n + j0;
            const double* g3 = p + 5 * n + j0;
            for (size_t j = 0; j < nb; ++j) {
                const double w = d[j];
                t += w;
                a0 += w * g0[j];
                a1 += w * g1[j];
                a2 += w * g2[j];
                a3 += w * g3[j];
            }
        } else {
            for (size_t j = 0; j < nb; ++j) {
                const double w = d[j];
                const double* g = f.logs[j0 + j].inq_data_ptr();
                t += w;
                a0 += w * g[0];
                a1 += w * g[1];
                a2 += w * g[2];
                a3 += w * g[3];
            }
        }
        total += t;
        acc[0] += a0;
        acc[1] += a1;
        acc[2] += a2;
        acc[3] += a3;
    }
    // No weight anywhere: the identity's logarithm.
    if (!(total > 0.0) || !std::isfinite(total)) {
        std::fill(out, out + 4, 0.0);
        return;
    }
    for (int k = 0; k < 4; ++k)
        out[k] = acc[k] / total;
    if (!(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3])))
        std::fill(out, out + 4, 0.0);
}

VArray VAutomaticWarpConstraintEstimator::interpolate_transformation_at_point(const VPoint2D& p) const
{
    VArray T(2, 2);
    Field f;
    if (!field(&f, "interpolate_transformation_at_point"))
        return T;
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) {
        VWarn("VAutomaticWarpConstraintEstimator::interpolate_transformation_at_point -- the point is not finite\n");
        return T;
    }
    interpolate(f, p.x, p.y, T.inq_data_ptr());
    return T;
}

VArray VAutomaticWarpConstraintEstimator::interpolate_transformation_across_image() const
{
    Field f;
    if (!field(&f, "interpolate_transformation_across_image"))
        return VArray();
    pack(&f);
    const unsigned int rows = inq_exclusion_mask_rows(), cols = inq_exclusion_mask_cols();
    if (rows == 0 || cols == 0)
        return VArray();
    if (static_cast<unsigned long long>(rows) * cols > MAX_INTERPOLATED_PIXELS) {
        VWarn("VAutomaticWarpConstraintEstimator::interpolate_transformation_across_image -- the mask of %u x %u "
              "pixels is too large\n",
              rows, cols);
        return VArray();
    }
    VArray out(rows, cols, 4);
    double* o = out.inq_data_ptr();
    const long long plane = static_cast<long long>(rows) * cols;
#pragma omp parallel for schedule(dynamic, 64)
    for (long long i = 0; i < plane; ++i) {
        double T[4];
        interpolate(f, static_cast<double>(i % cols), static_cast<double>(i / cols), T);
        for (int k = 0; k < 4; ++k)
            o[k * plane + i] = T[k];
    }
    return out;
}

// --- Distances between transformations ---------------------------------------------------

double VAutomaticWarpConstraintEstimator::transformation_distance(const double T1[4], const double T2[4])
{
    const double A[4] = {T1[0] - T2[0], T1[1] - T2[1], T1[2] - T2[2], T1[3] - T2[3]};
    for (double a : A)
        if (!std::isfinite(a))
            return 0.0;
    double E[4];
    VTransform2DConstrainedMLSBase::matrix_exp_2x2(A, E);
    // The eigenvalues of the general 2 x 2 from its trace and determinant;
    // a complex pair (a relative rotation) has no positive real member.
    const double half = 0.5 * (E[0] + E[3]);
    const double det = E[0] * E[3] - E[1] * E[2];
    const double disc = half * half - det;
    if (!std::isfinite(disc) || disc < -1e-14 * (half * half + std::fabs(det)))
        return 0.0;
    const double r = std::sqrt(std::max(disc, 0.0));
    const double l1 = half + std::copysign(r, half);
    const double l2 = l1 != 0.0 ? det / l1 : half - std::copysign(r, half);
    double sum = 0.0;
    for (double l : {l1, l2})
        if (l > 0.0) {
            const double ln = std::log(l);
            sum += ln * ln;
        }
    return 100.0 * sum;
}

double VAutomaticWarpConstraintEstimator::calculate_transformation_distance(const VArray& T1, const VArray& T2) const
{
    if (T1.inq_no_rows() != 2 || T1.inq_no_cols() != 2 || T1.inq_no_elements() != 4 || T2.inq_no_rows() != 2 ||
        T2.inq_no_cols() != 2 || T2.inq_no_elements() != 4) {
        VWarn("VAutomaticWarpConstraintEstimator::calculate_transformation_distance -- both matrices must be 2 x 2\n");
        return 0.0;
    }
    return transformation_distance(T1.inq_data_ptr(), T2.inq_data_ptr());
}

double VAutomaticWarpConstraintEstimator::deviation(const Field& f, const VLineSegment2D& line) const
{
    const double w = inq_exclusion_mask_cols(), h = inq_exclusion_mask_rows();
    if (!(w > 0 && h > 0))
        return 0.0;
    const Samples s = samples_in_box(line, 5, 0.0, w, 0.0, h);
    std::vector<std::array<double, 4>> T;
    T.reserve(static_cast<size_t>(s.count));
    for (long long k = 0; k < s.count; ++k) {
        const VPoint2D p = s.at(k);
        if (p.x >= 0.0 && p.x <= w && p.y >= 0.0 && p.y <= h)
            T.push_back({p.x, p.y, 0.0, 0.0});
    }
    // Called on its own the line spreads its samples over threads; inside
    // the loop over lines it stays on its thread.
    const long long n = static_cast<long long>(T.size());
#pragma omp parallel for schedule(static) if (!omp_in_parallel() && n > 1)
    for (long long k = 0; k < n; ++k) {
        std::array<double, 4>& t = T[static_cast<size_t>(k)];
        interpolate(f, t[0], t[1], t.data());
    }
    double best = 0.0;
#pragma omp parallel for schedule(dynamic, 8) reduction(max : best) if (!omp_in_parallel() && n > 64)
    for (long long a = 0; a < n; ++a)
        for (long long b = a + 1; b < n; ++b)
            best = std::max(best, transformation_distance(T[static_cast<size_t>(a)].data(),
                                                          T[static_cast<size_t>(b)].data()));
    return best;
}

double VAutomaticWarpConstraintEstimator::calculate_maximum_transformation_deviation_along_line(
    const VLineSegment2D& line) const
{
    Field f;
    if (!field(&f, "calculate_maximum_transformation_deviation_along_line"))
        return 0.0;
    pack(&f);
    return deviation(f, line);
}

// --- Cutting lines into pieces -------------------------------------------------------------

bool VAutomaticWarpConstraintEstimator::mask_allows(double x, double y, bool* inside) const
{
    const unsigned int cols = inq_exclusion_mask_cols(), rows = inq_exclusion_mask_rows();
    // The far edges (x = width, y = height) hold no pixel.
    *inside = x >= 0.0 && y >= 0.0 && x < cols && y < rows;
    if (!*inside)
        return false;
    const size_t i = static_cast<size_t>(static_cast<unsigned int>(y)) * cols + static_cast<unsigned int>(x);
    if (exclusion_map)
        return exclusion_map->inq_data_ptr()[i] == 0;
    return exclusion_mask.inq_data_ptr()[i] == 0.0;
}

VLineSegment2DVec VAutomaticWarpConstraintEstimator::pieces_outside_mask(const VLineSegment2D& line) const
{
    VLineSegment2DVec pieces;
    const double w = inq_exclusion_mask_cols(), h = inq_exclusion_mask_rows();
    if (!(w > 0 && h > 0))
        return pieces;
    const Samples s = samples_in_box(line, 1, 0.0, w, 0.0, h);
    bool have_first = false, have_second = false;
    VPoint2D first, second;
    auto retain = [&] {
        if (have_first && have_second && segment_length(first, second) > MIN_PIECE_LENGTH)
            pieces.add(VLineSegment2D(first, second));
        have_first = have_second = false;
    };
    for (long long k = 0; k < s.count; ++k) {
        const VPoint2D p = s.at(k);
        bool inside = false;
        const bool free = mask_allows(p.x, p.y, &inside);
        if (!inside)
            continue;
        if (!free) {
            retain();
        } else if (!have_first) {
            first = p;
            have_first = true;
        } else {
            second = p;
            have_second = true;
        }
    }
    retain();
    return pieces;
}

// --- Regions for the pieces -------------------------------------------------------------------

double VAutomaticWarpConstraintEstimator::calculate_distance_between_line_segment_vecs(
    const VLineSegment2DVec& a, const VLineSegment2DVec& b) const
{
    double best = NO_METRIC;
    for (const VLineSegment2D& sa : a) {
        const VPoint2D ua = unit_direction(sa);
        for (const VLineSegment2D& sb : b) {
            const double d = sa.inq_dist(sb);
            if (std::isnan(d))
                continue;
            double candidate = 0.0;
            if (d != 0.0) {
                const VPoint2D ub = unit_direction(sb);
                const double turn = 1.0 - std::fabs(ua.x * ub.x + ua.y * ub.y);
                candidate = d + angle_penalty * turn * turn;
            }
            if (candidate < best)
                best = candidate;
        }
    }
    return best;
}

double VAutomaticWarpConstraintEstimator::calculate_metric_between_lines_and_constraint(
    std::shared_ptr<const VConstrainedWarpRegionBase> region, const VLineSegment2DVec& pieces) const
{
    if (!region)
        return NO_METRIC;
    // The brush map is read where the pieces run, without expanding it.
    const VCharCompressedArray& brush = region->inq_char_compressed_brush_constraint_map();
    const double bw = std::floor(brush.inq_original_bounding_box().width);
    const double bh = std::floor(brush.inq_original_bounding_box().height);
    if (bw >= 1.0 && bh >= 1.0 && brush.inq_roi_bounding_box().width > 0 && brush.inq_no_layers() > 0) {
        for (const VLineSegment2D& piece : pieces) {
            const Samples s = samples_in_box(piece, 1, -1.0, bw + 1.0, -1.0, bh + 1.0);
            for (long long k = 0; k < s.count; ++k) {
                const VPoint2D p = s.at(k);
                if (!(p.x > -1.0 && p.y > -1.0))
                    continue;
                const long long x = static_cast<long long>(p.x), y = static_cast<long long>(p.y);
                if (x < 0 || y < 0 || static_cast<double>(x) >= bw || static_cast<double>(y) >= bh)
                    continue;
                if (brush.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0) > 0)
                    return 0.0;
            }
        }
    }
    const VLineSegment2DVec& lines = region->inq_constraint_lines();
    if (lines.inq_size() == 0)
        return NO_METRIC;
    return calculate_distance_between_line_segment_vecs(lines, pieces);
}

void VAutomaticWarpConstraintEstimator::add_constrained_line_segments(const VLineSegment2DVec& pieces)
{
    const std::shared_ptr<VWarpConstraintManager> manager = transform ? transform->inq_constraint_manager() : nullptr;
    if (!manager) {
        VWarn("VAutomaticWarpConstraintEstimator::add_constrained_line_segments -- there is no constraint manager\n");
        return;
    }
    if (pieces.inq_size() == 0) {
        VWarn("VAutomaticWarpConstraintEstimator::add_constrained_line_segments -- there are no line pieces\n");
        return;
    }
    const VWarpConstraintManager::RegionList regions = manager->inq_constraints();
    const long long n = static_cast<long long>(regions.size());
    std::vector<double> metric(regions.size(), NO_METRIC);
#pragma omp parallel for schedule(dynamic)
    for (long long i = 0; i < n; ++i)
        metric[static_cast<size_t>(i)] = calculate_metric_between_lines_and_constraint(regions[static_cast<size_t>(i)],
                                                                                       pieces);
    std::vector<int> close;
    for (long long i = 0; i < n; ++i)
        if (metric[static_cast<size_t>(i)] < line_merge_distance)
            close.push_back(static_cast<int>(i));

    if (close.size() == 1) {
        const std::shared_ptr<VConstrainedWarpRegionBase>& region = regions[static_cast<size_t>(close[0])];
        region->set_constraint_lines(region->inq_constraint_lines() + pieces);
    } else if (close.size() > 1) {
        VArray indices(static_cast<unsigned int>(close.size()), 1);
        for (size_t k = 0; k < close.size(); ++k)
            indices.inq_data_ptr()[k] = close[k];
        const std::shared_ptr<VConstrainedWarpRegionBase> merged = manager->create_merged_constraint(indices);
        if (!merged) {
            VWarn("VAutomaticWarpConstraintEstimator::add_constrained_line_segments -- the near regions could not be "
                  "merged\n");
            return;
        }
        // The merged region holds the lines of every region it replaces,
        // then the pieces.
        VLineSegment2DVec lines = merged->inq_constraint_lines();
        for (size_t k = 1; k < close.size(); ++k)
            for (const VLineSegment2D& s : regions[static_cast<size_t>(close[k])]->inq_constraint_lines())
                if (std::find(lines.begin(), lines.end(), s) == lines.end())
                    lines.add(s);
        lines.add(pieces);
        merged->set_constraint_lines(lines);
        for (auto k = close.rbegin(); k != close.rend(); ++k)
            manager->remove_constraint(*k);
        manager->add_new_constraint(merged);
    } else {
        auto region = std::make_shared<VConstrainedWarpRegionLinear>(static_cast<int>(inq_exclusion_mask_cols()),
                                                                     static_cast<int>(inq_exclusion_mask_rows()),
                                                                     CONSTRAINT_LINEAR_TRANSLATION);
        region->set_constraint_lines(pieces);
        region->set_manual_constraint_flag(false);
        manager->add_new_constraint(region);
    }
    constrained_lines.push_back(pieces);
}

VLineSegment2DVec VAutomaticWarpConstraintEstimator::calculate_connecting_segments(const VLineSegment2DVec& a,
                                                                                  const VLineSegment2DVec& b) const
{
    VLineSegment2DVec out;
    for (const VLineSegment2D& sa : a) {
        const VPoint2D ua = unit_direction(sa);
        for (const VLineSegment2D& sb : b) {
            const VPoint2D ub = unit_direction(sb);
            if (!(sa.inq_dist(sb) < line_merge_distance) || !(ua.x * ub.x + ua.y * ub.y < 0.15))
                continue;
            if (sa.point_1.inq_dist(sb.point_2) > sa.point_1.inq_dist(sb.point_1)) {
                out.add(VLineSegment2D(sa.point_1, sb.point_1));
                out.add(VLineSegment2D(sa.point_2, sb.point_2));
            } else {
                out.add(VLineSegment2D(sa.point_1, sb.point_2));
                out.add(VLineSegment2D(sa.point_2, sb.point_1));
            }
        }
    }
    return out;
}

VArray VAutomaticWarpConstraintEstimator::calculate_weight_points_to_line(const VLineSegment2D& segment,
                                                                         const VPoint2DVec& points) const
{
    const unsigned int n = points.inq_no_points();
    VArray out(n, 1);
    std::vector<double> d(n);
    double largest = 0.0;
    for (unsigned int i = 0; i < n; ++i) {
        d[i] = segment.inq_dist(points.inq(i), false, false);
        if (d[i] > largest)
            largest = d[i];
    }
    for (unsigned int i = 0; i < n; ++i)
        out.inq_data_ptr()[i] = d[i] > 0.7 * largest ? 1.0 : 0.0;
    return out;
}

// --- The rounds ------------------------------------------------------------------------------------

void VAutomaticWarpConstraintEstimator::constrain_distorted_lines()
{
    Field f;
    if (!field(&f, "constrain_distorted_lines"))
        return;
    pack(&f);
    const long long n = static_cast<long long>(detected_lines.inq_size());
    std::vector<double> deviations(static_cast<size_t>(n), 0.0);
#pragma omp parallel for schedule(dynamic)
    for (long long i = 0; i < n; ++i)
        deviations[static_cast<size_t>(i)] = deviation(f, detected_lines[static_cast<unsigned int>(i)]);
    VLineSegment2DVec unbent;
    for (long long i = 0; i < n; ++i) {
        const VLineSegment2D& line = detected_lines[static_cast<unsigned int>(i)];
        if (!(deviations[static_cast<size_t>(i)] > deviation_threshold)) {
            unbent.add(line);
            continue;
        }
        const VLineSegment2DVec pieces = pieces_outside_mask(line);
        double total = 0.0;
        for (const VLineSegment2D& p : pieces)
            total += segment_length(p.point_1, p.point_2);
        if (total > MIN_PIECE_LENGTH)
            add_constrained_line_segments(pieces);
    }
    detected_lines = unbent;
}

VPoint2DVec VAutomaticWarpConstraintEstimator::add_constraints()
{
    if (!transform || !transform->inq_constraint_manager()) {
        VWarn("VAutomaticWarpConstraintEstimator::add_constraints -- there is no constrained warp with a constraint "
              "manager\n");
        return VPoint2DVec();
    }
    const std::shared_ptr<VWarpConstraintManager> manager = transform->inq_constraint_manager();
    bool changed = true;
    for (int round = 0; round < 3; ++round) {
        // A round that gave no pieces left the regions and so the warp as
        // they were: the next one would measure the same deviations and
        // find nothing above the threshold.
        if (changed) {
            transform->inq_output_mesh_points();
            const size_t groups = constrained_lines.size();
            constrain_distorted_lines();
            changed = constrained_lines.size() != groups;
        }
        manager->linear_regions_changed();
        transform->delete_null_output_mesh();
        transform->delete_null_output_cp_weights();
    }
    return transform->inq_output_mesh_points();
}

// --- File form ------------------------------------------------------------------------------------------

bool VAutomaticWarpConstraintEstimator::write(VFile* file) const
{
    if (!file) {
        VWarn("VAutomaticWarpConstraintEstimator::write -- no file\n");
        return false;
    }
    // A byte map is written as the array of its values, as it was set.
    const bool mask_written = exclusion_map ? file->write(inq_exclusion_mask()) : file->write(exclusion_mask);
    return mask_written && file->write(constrained_lines) && file->write(detected_lines) &&
           file->write(deviation_threshold);
}

bool VAutomaticWarpConstraintEstimator::read(VFile* file)
{
    if (!file) {
        VWarn("VAutomaticWarpConstraintEstimator::read -- no file\n");
        return false;
    }
    VArray mask;
    if (!file->read(&mask))
        return false;
    if (mask.inq_no_dims() > 2) {
        VWarn("VAutomaticWarpConstraintEstimator::read -- the exclusion mask has %u dimensions, not two\n",
              mask.inq_no_dims());
        return false;
    }
    set_exclusion_mask(std::move(mask));
    std::vector<VLineSegment2DVec> groups;
    if (!file->read(&groups))
        return false;
    constrained_lines = std::move(groups);
    VLineSegment2DVec lines;
    if (!file->read(&lines))
        return false;
    detected_lines = std::move(lines);
    double threshold = 0.0;
    if (!file->read(&threshold))
        return false;
    deviation_threshold = threshold;
    return true;
}

}  // namespace HLXVisionLib
