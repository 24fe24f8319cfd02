/*
 * Finds the detected lines that a constrained warp bends and hands them to the warp's constraint
 * manager as line constraints. add_constraints runs up to three rounds: the warp's per-vertex
 * logarithms are interpolated along each line, a line whose samples differ by more than
 * deviation_threshold is cut where the exclusion mask is set, and its pieces join a near region,
 * merge several or start a new one. A bent line leaves detected_lines, and its pieces are recorded
 * as one group in constrained_lines. The exclusion mask also supplies the picture size, so without
 * one no line yields samples or pieces. Work is spread over lines, while the regions are changed
 * on one thread afterwards.
 */
#include "HLXVisionLib/Warping/VAutomaticWarpConstraintEstimator.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <omp.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace HLXVisionLib {

namespace {

// Lines with a coordinate beyond this (pixels) lie far outside any
// photograph and are not sampled.
const double kMaxCoordinate = 1e7;
// Vertices per block of the local transformation; the weight function
// spreads over threads only above 4096 values.
const size_t kVertexBlock = 2048;
// Vertices whose logarithms changed above which a round measures its
// lines afresh.
const size_t kMaxChangedVertices = 512;
// Samples interpolated side by side.
const size_t kLanes = 4;
// Thresholds from which a line's samples are first compared through a
// bound of their distance.
const double kBoundFloor = 1e-6;

// A NaN coordinate fails its comparison as well, so lines with NaN or infinite ends are refused
// along with the far ones.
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
    // With the default count of 0 the struct stands for a line without samples, which is what
    // samples_in_box returns for lines it refuses.
    double x = 0, y = 0, vx = 0, vy = 0;
    long long first = 0, count = 0;
    int step = 1;
    // k counts from the first kept sample. The position comes from the integer (first + k) * step
    // and not from adding steps up, so clipping a line does not move its samples: first = 3, step
    // = 5, k = 2 gives t = 25.
    VPoint2D at(long long k) const
    {
        const double t = static_cast<double>((first + k) * step);
        return VPoint2D(x + t * vx, y + t * vy);
    }
};

// Clips by the slab method: each axis narrows the range lo .. hi of t, then the multiples of step
// inside it are counted. For (-20, 10) to (80, 10), step 5 and the box 0 .. 50 on both axes, t is
// cut to 19 .. 71, which gives first = 4 and count = 11, that is x = 0, 5, ... 50.
Samples samples_in_box(const VLineSegment2D& s, int step, double x0, double x1, double y0, double y1)
{
    Samples out;
    out.step = step;
    if (!usable(s))
        return out;
    const double dx = s.point_2.x - s.point_1.x, dy = s.point_2.y - s.point_1.y;
    const double L = std::sqrt(dx * dx + dy * dy);
    // A line of no length has no direction; going on would divide by zero below.
    if (!(L > 0.0))
        return out;
    out.x = s.point_1.x;
    out.y = s.point_1.y;
    out.vx = dx / L;
    out.vy = dy / L;
    // Integer sample positions 0 .. ceil(L) - 1, then the box's slab.
    double lo = 0.0, hi = std::ceil(L) - 1.0;
    auto slab = [&](double p, double v, double a, double b) {
        // The line runs along this slab, so the divisions by v would blow up. It is then inside
        // for all t or for none.
        if (std::fabs(v) < 1e-12) {
            // lo never falls below 0, so hi = -1 makes the range empty whatever the other axis
            // gives.
            if (p < a || p > b)
                hi = -1.0;
            return;
        }
        double ta = (a - p) / v, tb = (b - p) / v;
        // A negative direction component meets the far side of the slab first.
        if (ta > tb)
            std::swap(ta, tb);
        // The range is widened by one position at both ends so that rounding in ta and tb cannot
        // lose a sample on the border. Samples just outside the box can therefore come back, and
        // callers have to test each point themselves.
        lo = std::max(lo, std::floor(ta) - 1.0);
        hi = std::min(hi, std::ceil(tb) + 1.0);
    };
    slab(out.x, out.vx, x0, x1);
    slab(out.y, out.vy, y0, y1);
    if (hi < lo)
        return out;
    // The first and last multiples of step within lo .. hi, counted in steps.
    const long long a = static_cast<long long>(std::ceil(std::max(lo, 0.0) / step));
    const long long b = static_cast<long long>(std::floor(hi / step));
    out.first = a;
    // A short range may hold no multiple of step: lo = 6, hi = 9, step = 5 gives a = 2 and b = 1,
    // hence no samples.
    out.count = b >= a ? b - a + 1 : 0;
    return out;
}

double segment_length(const VPoint2D& a, const VPoint2D& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// The length of the lines, each clipped to the diagonal of a w x h picture.
double sampled_length(const VLineSegment2DVec& lines, double w, double h)
{
    // No part of a line inside the picture is longer than the diagonal, so the cap keeps long
    // lines that mostly run outside from inflating the total. The result only feeds the estimate
    // of work that sizes the thread team.
    const double diagonal = std::sqrt(w * w + h * h);
    double total = 0.0;
    for (const VLineSegment2D& s : lines)
        if (usable(s))
            total += std::min(segment_length(s.point_1, s.point_2), diagonal);
    return total;
}

// A segment of no length gets the zero vector. Its dot product with any direction is 0, so callers
// treat it like a perpendicular line.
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
    // mesh, logs and manager are borrowed from the transform and not owned. A Field must not
    // outlive a change of the warp's mesh or logarithms.
    const VPoint2D* mesh = nullptr;
    const VArray* logs = nullptr;
    // Holds 6 n values once pack has run and is empty before that; interpolate picks its memory
    // layout by this.
    std::vector<double> packed;
    // The number of vertices, the same for mesh and logs; field() refuses a warp with none.
    size_t n = 0;
    const VWarpConstraintManager* manager = nullptr;
    // The manager's weight is the plain inverse square 1 / d^2 (power 1,
    // scale 1), capped at max_weight and zero from cut_off on: the lanes
    // compute it in line.
    bool inverse_square = false;
    double cut_off = 0.0, max_weight = 0.0;
};

// What the rounds of one add_constraints call keep of each other. Only the
// per-vertex logarithms change between rounds (the mesh, the weights and
// the samples stay), and only at the vertices the new regions hold. A
// line measured in an earlier round keeps its samples' transformations
// and total weights there; in a later round each sample's transformation
// differs from the kept one by the changed vertices' share,
//   |T_new - T_old| <= sum_changed w_j |G_new,j - G_old,j| / sum_all w_j
// per element (plus the rounding of both sums), and a line whose samples
// stay within half the threshold under that bound is not measured again.
struct VAutomaticWarpConstraintEstimator::RoundsLine {
    // One entry per sample in the order of line_samples. The samples depend on the line and the
    // mask size alone, so entry k belongs to the same point in later rounds.
    std::vector<std::array<double, 4>> T;
    // The sum of all vertex weights at each sample, by which within_kept_bound divides the share
    // of the changed vertices.
    std::vector<double> weights;
    // The round of T in Rounds::fields; -1 when nothing is kept.
    int field = -1;
};

// Lives for one add_constraints call. remember_round fills fields, changed, allowance and current
// on one thread before the lines are measured; during the measuring the threads read those and
// write only the RoundsLine of their own line.
struct VAutomaticWarpConstraintEstimator::Rounds {
    // The field of each round that measured lines.
    std::vector<std::vector<double>> fields;
    // Beside the detected lines.
    std::vector<RoundsLine> lines;
    // For each kept field, during a round: the vertices whose logarithms
    // differ from the current ones, and the rounding allowance of a
    // sample's difference.
    std::vector<std::vector<unsigned int>> changed;
    // Like changed, this has one entry for each field of an earlier round, so both are one shorter
    // than fields once the current field is added.
    std::vector<double> allowance;
    // The index in fields of the round being measured. bends_beyond stamps it on the samples it
    // keeps.
    int current = -1;
    // The weight the kept fields were measured with.
    std::array<double, 5> weighting{};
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
    // At most one form of the mask is set, since the setters drop the other one; where the byte
    // map exists it is the one that counts.
    if (!exclusion_map)
        return exclusion_mask;
    // Widens each byte to a double, so callers that expect a matrix see the same values whichever
    // form was set.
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
    // The byte map would otherwise still take precedence and hide the new matrix.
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
    // Both forms are dropped before the new map is checked. A null or refused map therefore leaves
    // no mask at all, and with it no picture size, instead of the previous mask.
    exclusion_mask = VArray();
    exclusion_map.reset();
    // An empty map passes without a warning, as it has a size of zero pixels. A map with pixels
    // needs exactly one layer and readable data, because mask_allows indexes the bytes directly.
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
    // The old groups came from the old lines, so they are cleared with them. Regions already given
    // to the constraint manager are not touched here.
    detected_lines = std::move(lines);
    constrained_lines.clear();
}

void VAutomaticWarpConstraintEstimator::add_lines(const VLineSegment2DVec& lines)
{
    // Every line becomes a group of its own among the constrained lines. No region is made for it,
    // and the rounds do not measure it, as they look at detected_lines alone.
    for (const VLineSegment2D& s : lines)
        constrained_lines.push_back(VLineSegment2DVec(s));
}

void VAutomaticWarpConstraintEstimator::remove_lines(const VLineSegment2DVec& lines)
{
    // All equal copies of a line go, in every group. Only this record changes; the regions of the
    // constraint manager keep their lines.
    for (const VLineSegment2D& line : lines)
        for (VLineSegment2DVec& group : constrained_lines) {
            std::vector<VLineSegment2D>& v = group.inq_vec();
            v.erase(std::remove(v.begin(), v.end(), line), v.end());
        }
    // Groups that lost their last piece are removed too, so an empty group does not count as a
    // constrained line.
    constrained_lines.erase(std::remove_if(constrained_lines.begin(), constrained_lines.end(),
                                           [](const VLineSegment2DVec& g) { return g.inq_size() == 0; }),
                            constrained_lines.end());
}

void VAutomaticWarpConstraintEstimator::reset_constrained_lines()
{
    // Each group turns back into one line from the start of its first piece to the end of its
    // last, which closes the gaps the mask had cut. Pieces (0, 0)-(40, 0) and (60, 0)-(100, 0)
    // give (0, 0)-(100, 0). This relies on the pieces being stored in order along the line, as
    // pieces_outside_mask adds them.
    for (const VLineSegment2DVec& group : constrained_lines)
        if (group.inq_size() > 0)
            detected_lines.add(VLineSegment2D(group[0].point_1, group[group.inq_size() - 1].point_2));
    constrained_lines.clear();
}

// --- The warp's field of local transformations ------------------------------------------

bool VAutomaticWarpConstraintEstimator::field(Field* f, const char* method) const
{
    // f is filled only after all checks have passed; on false the caller must not use it. The
    // method name is passed in so that the warning names the public call that failed.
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
    // The interpolation reads four values of every logarithm without looking at its size again, so
    // one short matrix anywhere rules out the whole field.
    for (const VArray& g : *logs)
        if (g.inq_no_elements() != 4) {
            VWarn("VAutomaticWarpConstraintEstimator::%s -- a per-vertex transformation is not 2 x 2\n", method);
            return false;
        }
    // From here on f only points into the transform. Copying the values is left to pack, which
    // callers run when many samples follow.
    f->n = logs->size();
    f->mesh = mesh->inq_p_points()->data();
    f->logs = logs->data();
    f->manager = transform->inq_constraint_manager().get();
    // The comparison with 1.0 is exact on purpose: only then does the general weight reduce to 1 /
    // d^2. Any other setting goes through the manager's calculate_weight instead.
    f->inverse_square = f->manager->inq_weight_function() == CONSTRAINED_MLS_INVERSE_POWER &&
                        f->manager->inq_weight_function_parameter() == 1.0 &&
                        f->manager->inq_weight_function_scale() == 1.0;
    f->cut_off = f->manager->inq_weight_cut_off_distance();
    f->max_weight = f->manager->inq_max_cp_to_constraint_weight();
    return true;
}

void VAutomaticWarpConstraintEstimator::pack(Field* f)
{
    const size_t n = f->n;
    // Six runs of n values. With n = 1000, the y of vertex 7 sits at 1007 and the third element of
    // its logarithm at 4007. Because these are copies, remember_round can keep them after the warp
    // has changed.
    f->packed.resize(6 * n);
    double* p = f->packed.data();
    for (size_t j = 0; j < n; ++j) {
        p[j] = f->mesh[j].x;
        p[n + j] = f->mesh[j].y;
        for (size_t k = 0; k < 4; ++k)
            p[(2 + k) * n + j] = f->logs[j].inq_data_ptr()[k];
    }
}

// The result is the mean of the vertex logarithms, weighted by the distance from (x, y). x and y
// are passed by value, which lets callers pass the first two elements of the same array that out
// then overwrites.
void VAutomaticWarpConstraintEstimator::interpolate(const Field& f, double x, double y, double out[4], double* weight)
{
    // The vertices in blocks small enough that the weight function runs on
    // this thread alone, from a buffer on the stack: no allocation and no
    // thread team per sample (the parallelism is over lines and samples).
    double d[kVertexBlock];
    double total = 0.0, acc[4] = {0.0, 0.0, 0.0, 0.0};
    const size_t n = f.n;
    // Without a packed copy the vertices are read in place, which suits a single point where
    // packing would cost as much as the pass itself.
    const double* p = f.packed.empty() ? nullptr : f.packed.data();
    // For n = 5000 the blocks hold 2048, 2048 and 904 vertices.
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
        // The weights replace the distances in the buffer, so d holds weights from here to the end
        // of the block.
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
        // Each block is summed on its own and then added. This grouping decides the last bits of
        // the result, and interpolate_samples uses the same blocks, so kVertexBlock has to stay
        // common to both.
        total += t;
        acc[0] += a0;
        acc[1] += a1;
        acc[2] += a2;
        acc[3] += a3;
    }
    // NaN marks a sample whose transformation is a stand-by and not a real mean. It is replaced
    // only when the division below gives finite values, and bends_beyond keeps no samples that
    // carry it.
    if (weight)
        *weight = std::numeric_limits<double>::quiet_NaN();
    // No weight anywhere: the identity's logarithm.
    if (!(total > 0.0) || !std::isfinite(total)) {
        std::fill(out, out + 4, 0.0);
        return;
    }
    // With inverse-square weights, neither capped nor cut off, vertices at distances 1 and 2 weigh
    // 1 and 0.25; logarithm elements 0.5 and 0 then give 0.5 / 1.25 = 0.4.
    for (int k = 0; k < 4; ++k)
        out[k] = acc[k] / total;
    // Sums that overflowed fall back to the zero matrix, and the weight stays NaN.
    if (!(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3])))
        std::fill(out, out + 4, 0.0);
    else if (weight)
        *weight = total;
}

namespace {

// The weighted sums of one block of vertices for kLanes samples at once:
// per lane the operations and the order of interpolate's loop with the
// solver's inverse-square weight (d = |p - v|, w = 0 from the cut-off on,
// the cap at d = 0, else min(1 / d^2, cap)), so every lane ends with the
// bits the lone sample gets. The vector forms compute the same correctly
// rounded operations on several lanes.
struct LaneSums {
    // Element l belongs to sample l. The sums cover one block, and the caller adds the blocks up.
    double t[kLanes], a0[kLanes], a1[kLanes], a2[kLanes], a3[kLanes];
};

#if defined(__x86_64__) && defined(__GNUC__)
static_assert(kLanes == 4, "the vector forms hold four lanes");

// SSE2 registers hold two doubles, so the four lanes are split over r = 0 (lanes 0 and 1) and r =
// 1 (lanes 2 and 3). All lanes see the same vertex j at the same time, which keeps the order of
// additions that of a lone sample.
void block_sums_sse2(const double* x, const double* y, const double* vx, const double* vy, const double* const g[4],
                     size_t nb, double c, double cap, LaneSums* s)
{
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const __m128d cv = _mm_set1_pd(c), capv = _mm_set1_pd(cap);
    __m128d px[2] = {_mm_loadu_pd(x), _mm_loadu_pd(x + 2)}, py[2] = {_mm_loadu_pd(y), _mm_loadu_pd(y + 2)};
    __m128d t[2] = {zero, zero}, a0[2] = {zero, zero}, a1[2] = {zero, zero}, a2[2] = {zero, zero},
            a3[2] = {zero, zero};
    for (size_t j = 0; j < nb; ++j) {
        const __m128d ux = _mm_set1_pd(vx[j]), uy = _mm_set1_pd(vy[j]);
        const __m128d h0 = _mm_set1_pd(g[0][j]), h1 = _mm_set1_pd(g[1][j]), h2 = _mm_set1_pd(g[2][j]),
                      h3 = _mm_set1_pd(g[3][j]);
        for (int r = 0; r < 2; ++r) {
            const __m128d dx = _mm_sub_pd(px[r], ux), dy = _mm_sub_pd(py[r], uy);
            const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
            // Both comparisons give lanes of all ones or all zeros, to be used as bit masks. A NaN
            // distance fails both and ends with weight 0.
            const __m128d near = _mm_cmplt_pd(d, cv), positive = _mm_cmpgt_pd(d, zero);
            // At d = 0 this is infinite; the positive mask below puts the cap in its place.
            const __m128d inverse = _mm_div_pd(one, _mm_mul_pd(d, d));
            // std::min(inverse, cap) is cap < inverse ? cap : inverse.
            const __m128d capped = _mm_min_pd(capv, inverse);
            // SSE2 has no blend instruction, so and, andnot and or choose between the capped
            // inverse and the cap, and near then clears what lies beyond the cut-off. With a cap
            // of 100 and a cut-off of 50, d = 2 weighs 0.25, d = 0.05 and d = 0 weigh 100, and d =
            // 60 weighs 0.
            const __m128d w =
                _mm_and_pd(near, _mm_or_pd(_mm_and_pd(positive, capped), _mm_andnot_pd(positive, capv)));
            t[r] = _mm_add_pd(t[r], w);
            a0[r] = _mm_add_pd(a0[r], _mm_mul_pd(w, h0));
            a1[r] = _mm_add_pd(a1[r], _mm_mul_pd(w, h1));
            a2[r] = _mm_add_pd(a2[r], _mm_mul_pd(w, h2));
            a3[r] = _mm_add_pd(a3[r], _mm_mul_pd(w, h3));
        }
    }
    for (int r = 0; r < 2; ++r) {
        _mm_storeu_pd(s->t + 2 * r, t[r]);
        _mm_storeu_pd(s->a0 + 2 * r, a0[r]);
        _mm_storeu_pd(s->a1 + 2 * r, a1[r]);
        _mm_storeu_pd(s->a2 + 2 * r, a2[r]);
        _mm_storeu_pd(s->a3 + 2 * r, a3[r]);
    }
}

// The target attribute allows AVX instructions in this function alone, so the rest still runs on
// processors without them. It may be called only after pick_block_sums has found AVX.
__attribute__((target("avx"))) void block_sums_avx(const double* x, const double* y, const double* vx,
                                                   const double* vy, const double* const g[4], size_t nb, double c,
                                                   double cap, LaneSums* s)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d cv = _mm256_set1_pd(c), capv = _mm256_set1_pd(cap);
    const __m256d px = _mm256_loadu_pd(x), py = _mm256_loadu_pd(y);
    __m256d t = zero, a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (size_t j = 0; j < nb; ++j) {
        const __m256d dx = _mm256_sub_pd(px, _mm256_set1_pd(vx[j])), dy = _mm256_sub_pd(py, _mm256_set1_pd(vy[j]));
        const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
        const __m256d near = _mm256_cmp_pd(d, cv, _CMP_LT_OQ), positive = _mm256_cmp_pd(d, zero, _CMP_GT_OQ);
        const __m256d inverse = _mm256_div_pd(one, _mm256_mul_pd(d, d));
        const __m256d capped = _mm256_min_pd(capv, inverse);
        // Takes capped where the distance is positive and the cap where it is 0, then clears the
        // lanes at or beyond the cut-off.
        const __m256d w = _mm256_and_pd(near, _mm256_blendv_pd(capv, capped, positive));
        t = _mm256_add_pd(t, w);
        // Multiplication and addition stay two separately rounded operations. A fused multiply-add
        // would round once and could change the last bits against the other forms.
        a0 = _mm256_add_pd(a0, _mm256_mul_pd(w, _mm256_set1_pd(g[0][j])));
        a1 = _mm256_add_pd(a1, _mm256_mul_pd(w, _mm256_set1_pd(g[1][j])));
        a2 = _mm256_add_pd(a2, _mm256_mul_pd(w, _mm256_set1_pd(g[2][j])));
        a3 = _mm256_add_pd(a3, _mm256_mul_pd(w, _mm256_set1_pd(g[3][j])));
    }
    _mm256_storeu_pd(s->t, t);
    _mm256_storeu_pd(s->a0, a0);
    _mm256_storeu_pd(s->a1, a1);
    _mm256_storeu_pd(s->a2, a2);
    _mm256_storeu_pd(s->a3, a3);
}
#else
// Goes lane by lane over the vertices, which gives each lane the same sequence of operations as
// the vector forms.
void block_sums_scalar(const double* x, const double* y, const double* vx, const double* vy, const double* const g[4],
                       size_t nb, double c, double cap, LaneSums* s)
{
    for (size_t l = 0; l < kLanes; ++l) {
        double t = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        for (size_t j = 0; j < nb; ++j) {
            const double dx = x[l] - vx[j], dy = y[l] - vy[j];
            const double d = std::sqrt(dx * dx + dy * dy);
            // Written as !(d < c) so that a NaN distance gets weight 0, as with the vector masks.
            // The cut-off is tested before d = 0, so a cut-off of 0 gives no weight even on a
            // vertex.
            const double w = !(d < c) ? 0.0 : !(d > 0.0) ? cap : std::min(1.0 / (d * d), cap);
            t += w;
            a0 += w * g[0][j];
            a1 += w * g[1][j];
            a2 += w * g[2][j];
            a3 += w * g[3][j];
        }
        s->t[l] = t;
        s->a0[l] = a0;
        s->a1[l] = a1;
        s->a2[l] = a2;
        s->a3[l] = a3;
    }
}
#endif

using BlockSums = void (*)(const double*, const double*, const double*, const double*, const double* const[4], size_t,
                           double, double, LaneSums*);

// The choice is made at run time, since a program built for plain x86-64 may meet processors with
// and without AVX. Both forms give the same sums, so it affects speed only.
BlockSums pick_block_sums()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? block_sums_avx : block_sums_sse2;
#else
    return block_sums_scalar;
#endif
}

}  // namespace

// T is input and output: on entry the first two elements of an entry hold x and y, on return all
// four hold the interpolated logarithm. weights may be null; otherwise it needs count entries and
// receives the totals, NaN where there is no usable mean.
void VAutomaticWarpConstraintEstimator::interpolate_samples(const Field& f, std::array<double, 4>* T, size_t count,
                                                             double* weights)
{
    // The lanes know only the inverse-square weight and the packed layout. Anything else is done
    // one sample at a time with the manager's own weight function.
    if (!f.inverse_square || f.packed.empty()) {
        for (size_t k = 0; k < count; ++k)
            interpolate(f, T[k][0], T[k][1], T[k].data(), weights ? weights + k : nullptr);
        return;
    }
    // Chosen once, on the first call that gets here; C++ makes this initialisation atomic when
    // several threads arrive together.
    static const BlockSums block_sums = pick_block_sums();
    const size_t n = f.n;
    const double* p = f.packed.data();
    for (size_t k0 = 0; k0 < count; k0 += kLanes) {
        // With count = 6 the second group has used = 2: lanes 0 and 1 hold samples 4 and 5, and
        // lanes 2 and 3 repeat sample 5.
        const size_t used = std::min(kLanes, count - k0);
        double x[kLanes], y[kLanes];
        for (size_t l = 0; l < kLanes; ++l) {
            // Spare lanes repeat the last sample and are not written.
            const std::array<double, 4>& t = T[k0 + std::min(l, used - 1)];
            // The coordinates are copied out before any result is written, because the results go
            // into the same entries of T.
            x[l] = t[0];
            y[l] = t[1];
        }
        double total[kLanes] = {}, acc[4][kLanes] = {};
        for (size_t j0 = 0; j0 < n; j0 += kVertexBlock) {
            const size_t nb = std::min(kVertexBlock, n - j0);
            const double* const g[4] = {p + 2 * n + j0, p + 3 * n + j0, p + 4 * n + j0, p + 5 * n + j0};
            LaneSums s;
            block_sums(x, y, p + j0, p + n + j0, g, nb, f.cut_off, f.max_weight, &s);
            for (size_t l = 0; l < kLanes; ++l) {
                total[l] += s.t[l];
                acc[0][l] += s.a0[l];
                acc[1][l] += s.a1[l];
                acc[2][l] += s.a2[l];
                acc[3][l] += s.a3[l];
            }
        }
        for (size_t l = 0; l < used; ++l) {
            double* out = T[k0 + l].data();
            // The zero matrix is put in first, which also clears the coordinates, so that the
            // continue below leaves a valid result behind.
            std::fill(out, out + 4, 0.0);
            if (weights)
                weights[k0 + l] = std::numeric_limits<double>::quiet_NaN();
            // No weight anywhere: the identity's logarithm.
            if (!(total[l] > 0.0) || !std::isfinite(total[l]))
                continue;
            for (int k = 0; k < 4; ++k)
                out[k] = acc[k][l] / total[l];
            if (!(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3])))
                std::fill(out, out + 4, 0.0);
            else if (weights)
                weights[k0 + l] = total[l];
        }
    }
}

VArray VAutomaticWarpConstraintEstimator::interpolate_transformation_at_point(const VPoint2D& p) const
{
    VArray T(2, 2);
    // The field is not packed for this one point; interpolate reads the warp's own arrays.
    Field f;
    if (!field(&f, "interpolate_transformation_at_point"))
        return T;
    // A point that is not finite has no meaningful distances, so the matrix goes back as it was
    // constructed.
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) {
        VWarn("VAutomaticWarpConstraintEstimator::interpolate_transformation_at_point -- the point is not finite\n");
        return T;
    }
    interpolate(f, p.x, p.y, T.inq_data_ptr());
    return T;
}

VArray VAutomaticWarpConstraintEstimator::interpolate_transformation_at_points(const VPoint2DVec& points) const
{
    const unsigned int n = points.inq_no_points();
    VArray out(n, 4);
    Field f;
    if (n == 0 || !field(&f, "interpolate_transformation_at_points"))
        return out;
    // One copy of the field serves all points and opens the way to the four-lane sums, which need
    // the packed layout.
    pack(&f);
    std::vector<std::array<double, 4>> T(n);
    for (unsigned int k = 0; k < n; ++k) {
        const VPoint2D& p = points.inq(k);
        T[k] = {p.x, p.y, 0.0, 0.0};
    }
    interpolate_samples(f, T.data(), T.size());
    for (unsigned int k = 0; k < n; ++k) {
        const VPoint2D& p = points.inq(k);
        // Points that are not finite keep the identity's logarithm.
        if (std::isfinite(p.x) && std::isfinite(p.y))
            std::copy(T[k].begin(), T[k].end(), out.inq_data_ptr(k, 0));
    }
    return out;
}

VArray VAutomaticWarpConstraintEstimator::interpolate_transformation_across_image() const
{
    Field f;
    if (!field(&f, "interpolate_transformation_across_image"))
        return VArray();
    pack(&f);
    // The picture has the size of the exclusion mask, in either form; without a mask the result is
    // empty.
    const unsigned int rows = inq_exclusion_mask_rows(), cols = inq_exclusion_mask_cols();
    if (rows == 0 || cols == 0)
        return VArray();
    // The product is formed in 64 bits: 70000 x 70000 is 4.9e9 and would wrap in 32 bits and pass
    // the limit.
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
        // i runs over the pixels row by row. With 640 columns, i = 1300 is the sample at x = 20, y
        // = 2.
        interpolate(f, static_cast<double>(i % cols), static_cast<double>(i / cols), T);
        // The four elements go into four planes one behind the other. Every i writes its own four
        // places, so the threads need no lock.
        for (int k = 0; k < 4; ++k)
            o[k * plane + i] = T[k];
    }
    return out;
}

// --- Distances between transformations ---------------------------------------------------

double VAutomaticWarpConstraintEstimator::transformation_distance(const double T1[4], const double T2[4])
{
    // The difference of the logarithms is exponentiated, and the squared logarithms of the
    // positive real eigenvalues are added and scaled by 100. For T1 = diag(0.1, 0) and T2 = 0 the
    // eigenvalues are e^0.1 and 1, so the distance is 100 * 0.01 = 1.
    const double A[4] = {T1[0] - T2[0], T1[1] - T2[1], T1[2] - T2[2], T1[3] - T2[3]};
    // A difference that is not finite counts as no distance, so it cannot become the maximum along
    // a line.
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
    // A small negative disc within the tolerance above comes from rounding at a double eigenvalue.
    // It is taken as 0 so that the root stays real.
    const double r = std::sqrt(std::max(disc, 0.0));
    // The eigenvalue of larger magnitude comes first, by adding r with the sign of half, and the
    // other follows from the determinant. For diag(1000, 0.001) that gives 1000 and then 1 / 1000,
    // where half - r would subtract two nearly equal numbers and lose digits.
    const double l1 = half + std::copysign(r, half);
    const double l2 = l1 != 0.0 ? det / l1 : half - std::copysign(r, half);
    double sum = 0.0;
    // An eigenvalue that is zero or negative has no real logarithm and adds nothing to the sum.
    for (double l : {l1, l2})
        if (l > 0.0) {
            const double ln = std::log(l);
            sum += ln * ln;
        }
    return 100.0 * sum;
}

double VAutomaticWarpConstraintEstimator::calculate_transformation_distance(const VArray& T1, const VArray& T2) const
{
    // The element count is tested besides rows and columns because a 2 x 2 array with several
    // layers would pass those two alone.
    if (T1.inq_no_rows() != 2 || T1.inq_no_cols() != 2 || T1.inq_no_elements() != 4 || T2.inq_no_rows() != 2 ||
        T2.inq_no_cols() != 2 || T2.inq_no_elements() != 4) {
        VWarn("VAutomaticWarpConstraintEstimator::calculate_transformation_distance -- both matrices must be 2 x 2\n");
        return 0.0;
    }
    return transformation_distance(T1.inq_data_ptr(), T2.inq_data_ptr());
}

// Puts the points in the form interpolate_samples expects, x and y first and room for the result.
// The list is empty without a mask or when the line misses the picture.
std::vector<std::array<double, 4>> VAutomaticWarpConstraintEstimator::line_samples(const VLineSegment2D& line) const
{
    std::vector<std::array<double, 4>> T;
    const double w = inq_exclusion_mask_cols(), h = inq_exclusion_mask_rows();
    if (!(w > 0 && h > 0))
        return T;
    // One sample every 5 pixels. The box can let points just outside through, so they are tested
    // again below; here the far edges x = w and y = h still count as inside, unlike in
    // mask_allows.
    const Samples s = samples_in_box(line, 5, 0.0, w, 0.0, h);
    T.reserve(static_cast<size_t>(s.count));
    for (long long k = 0; k < s.count; ++k) {
        const VPoint2D p = s.at(k);
        if (p.x >= 0.0 && p.x <= w && p.y >= 0.0 && p.y <= h)
            T.push_back({p.x, p.y, 0.0, 0.0});
    }
    return T;
}

// Gives the exact largest distance between any two samples, where bends_beyond only answers
// whether a limit is passed. Both have to use the same samples and the same distance.
double VAutomaticWarpConstraintEstimator::deviation(const Field& f, const VLineSegment2D& line) const
{
    std::vector<std::array<double, 4>> T = line_samples(line);
    // Called on its own the line spreads its samples over threads; inside
    // the loop over lines it stays on its thread.
    const long long n = static_cast<long long>(T.size());
    // The work estimate is samples times vertices times a cost factor. A team of one switches the
    // parallel region off.
    const int team = VParallelTeam(n * static_cast<long long>(f.n) * 6);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long k = 0; k < n; ++k) {
        std::array<double, 4>& t = T[static_cast<size_t>(k)];
        interpolate(f, t[0], t[1], t.data());
    }
    // Stays 0 for a line with no samples or one, as there is no pair to compare.
    double best = 0.0;
    const int pairs_team = VParallelTeam(n * n * 50);
#pragma omp parallel for schedule(dynamic, 8) reduction(max : best) num_threads(pairs_team) if (pairs_team > 1)
    // Pairs with b > a are enough, since swapping two transformations inverts the eigenvalues and
    // leaves the squared logarithms alone. Small a have the longest inner loops, hence the dynamic
    // schedule.
    for (long long a = 0; a < n; ++a)
        for (long long b = a + 1; b < n; ++b)
            best = std::max(best, transformation_distance(T[static_cast<size_t>(a)].data(),
                                                          T[static_cast<size_t>(b)].data()));
    return best;
}

// True proves that no two samples can be more than limit apart; false only means that this could
// not be shown and the line has to be measured. Each kept element is widened to an interval of T -
// delta .. T + delta, and the box around all the intervals is compared with the limit.
bool VAutomaticWarpConstraintEstimator::within_kept_bound(const Field& f, const Rounds& rounds,
                                                          const RoundsLine& kept,
                                                          const std::vector<std::array<double, 4>>& samples,
                                                          double limit)
{
    // Nothing kept, or another number of samples, gives nothing to build the bound on.
    if (kept.field < 0 || kept.T.size() != samples.size() || kept.T.empty())
        return false;
    const std::vector<unsigned int>& changed = rounds.changed[static_cast<size_t>(kept.field)];
    // remember_round stops a list at one entry above kMaxChangedVertices, so a longer list means
    // too many changes. The test also keeps the buffer d below from overflowing.
    if (changed.size() > kMaxChangedVertices)
        return false;
    const std::vector<double>& old = rounds.fields[static_cast<size_t>(kept.field)];
    const size_t n = f.n;
    const double* now = f.packed.data();
    const double allowance = rounds.allowance[static_cast<size_t>(kept.field)];
    double d[kMaxChangedVertices];
    double lo[4], hi[4];
    for (size_t k = 0; k < samples.size(); ++k) {
        const double x = samples[k][0], y = samples[k][1];
        for (size_t m = 0; m < changed.size(); ++m) {
            const size_t j = changed[m];
            const double dx = x - now[j], dy = y - now[n + j];
            d[m] = std::sqrt(dx * dx + dy * dy);
        }
        // If no vertex changed, the shares stay 0 and only the rounding allowance widens the kept
        // values.
        if (!changed.empty())
            f.manager->calculate_weight(d, static_cast<long long>(changed.size()));
        double share[4] = {0.0, 0.0, 0.0, 0.0};
        for (size_t m = 0; m < changed.size(); ++m) {
            const size_t j = changed[m];
            for (size_t c = 0; c < 4; ++c)
                share[c] += d[m] * std::fabs(now[(2 + c) * n + j] - old[(2 + c) * n + j]);
        }
        // The old total still holds now: mesh and weight settings are the same as then, or
        // remember_round would have thrown the kept samples away.
        const double weight = kept.weights[k];
        for (size_t c = 0; c < 4; ++c) {
            // The factor 1 + 1e-8 covers the rounding of the share itself. A share of 0.002 and a
            // weight of 0.5 give a delta of about 0.004, so a kept 0.1 becomes 0.096 .. 0.104.
            const double delta = share[c] / weight * (1.0 + 1e-8) + allowance;
            const double t = kept.T[k][c];
            if (!std::isfinite(delta))
                return false;
            // The first sample sets lo and hi, which hold no value before; the others widen them.
            lo[c] = k == 0 ? t - delta : std::min(lo[c], t - delta);
            hi[c] = k == 0 ? t + delta : std::max(hi[c], t + delta);
        }
    }
    // The squared diagonal of the box bounds the squared difference of any two samples. With a
    // limit of 1 the line passes if spread is at most 0.005.
    double spread = 0.0;
    for (int c = 0; c < 4; ++c)
        spread += (hi[c] - lo[c]) * (hi[c] - lo[c]);
    return 100.0 * spread <= 0.5 * limit;
}

// Answers deviation(f, line) > limit, but goes from cheap tests to dear ones: the samples kept
// from an earlier round, the box of all samples, a bound for each pair, and last the distance
// itself. rounds and kept may be null, and then nothing is reused or stored.
bool VAutomaticWarpConstraintEstimator::bends_beyond(const Field& f, const VLineSegment2D& line, double limit,
                                                     const Rounds* rounds, RoundsLine* kept) const
{
    // deviation(f, line) starts from 0 and takes the largest distance of a
    // pair, so it exceeds a negative limit whatever the samples.
    if (0.0 > limit)
        return true;
    std::vector<std::array<double, 4>> T = line_samples(line);
    const long long n = static_cast<long long>(T.size());
    const bool bounded = limit >= kBoundFloor;
    // The line stays within the threshold of its kept samples.
    if (bounded && rounds && kept && within_kept_bound(f, *rounds, *kept, T, limit))
        return false;
    std::vector<double> weights(T.size());
    interpolate_samples(f, T.data(), T.size(), weights.data());
    // Stored before the line is judged. If it turns out bent, constrain_distorted_lines drops the
    // entry together with the line.
    if (rounds && kept) {
        kept->field = rounds->current;
        // A sample without a proper total weight holds the fallback zero matrix, to which the
        // bound of later rounds does not apply. One such sample makes the whole line be measured
        // again.
        for (double w : weights)
            if (!(w > 0.0) || !std::isfinite(w))
                kept->field = -1;
        // T is copied because the comparisons below still read it; the weights are not needed
        // again and are moved.
        kept->T = T;
        kept->weights = std::move(weights);
    }
    // The distance of two samples is at most 100 |T1 - T2|^2 (Frobenius):
    // its logarithms of positive real eigenvalues are real parts of the
    // eigenvalues of T1 - T2, whose squared moduli sum to at most that
    // norm (Schur). Pairs that bound below half the limit cannot exceed it
    // even with the closed form's rounding, which stays far below half of
    // any limit above kBoundFloor; tinier limits measure every pair.
    if (bounded && n > 1) {
        double lo[4], hi[4];
        for (int c = 0; c < 4; ++c)
            lo[c] = hi[c] = T[0][static_cast<size_t>(c)];
        for (const std::array<double, 4>& t : T)
            for (int c = 0; c < 4; ++c) {
                lo[c] = std::min(lo[c], t[static_cast<size_t>(c)]);
                hi[c] = std::max(hi[c], t[static_cast<size_t>(c)]);
            }
        // Element spans of 0.02, 0.01, 0 and 0.02 give a spread of 0.0009, hence a bound of 0.09.
        // With a limit of 1 the whole line is settled without looking at a pair.
        double spread = 0.0;
        for (int c = 0; c < 4; ++c)
            spread += (hi[c] - lo[c]) * (hi[c] - lo[c]);
        if (100.0 * spread <= 0.5 * limit)
            return false;
    }
    // Stops at the first pair above the limit, so bent lines are often settled early, while a
    // straight one has to get through all its pairs.
    for (long long a = 0; a < n; ++a) {
        const double* ta = T[static_cast<size_t>(a)].data();
        for (long long b = a + 1; b < n; ++b) {
            const double* tb = T[static_cast<size_t>(b)].data();
            if (bounded) {
                double norm = 0.0;
                for (int c = 0; c < 4; ++c)
                    norm += (ta[c] - tb[c]) * (ta[c] - tb[c]);
                if (100.0 * norm <= 0.5 * limit)
                    continue;
            }
            if (transformation_distance(ta, tb) > limit)
                return true;
        }
    }
    return false;
}

double VAutomaticWarpConstraintEstimator::calculate_maximum_transformation_deviation_along_line(
    const VLineSegment2D& line) const
{
    Field f;
    if (!field(&f, "calculate_maximum_transformation_deviation_along_line"))
        return 0.0;
    // The packed copy holds the same numbers and is summed in the same order, so it changes the
    // speed and not the result.
    pack(&f);
    return deviation(f, line);
}

// --- Cutting lines into pieces -------------------------------------------------------------

bool VAutomaticWarpConstraintEstimator::mask_allows(double x, double y, bool* inside) const
{
    // Answers two questions: *inside tells whether the point lies on a pixel at all, the return
    // value whether that pixel is free. Comparisons with NaN fail, so such a point is outside.
    const unsigned int cols = inq_exclusion_mask_cols(), rows = inq_exclusion_mask_rows();
    // The far edges (x = width, y = height) hold no pixel.
    *inside = x >= 0.0 && y >= 0.0 && x < cols && y < rows;
    if (!*inside)
        return false;
    // The coordinates are not negative here, so truncation gives the pixel: with 640 columns,
    // (3.7, 2.2) is element 2 * 640 + 3 = 1283. The row is widened to size_t before the product so
    // that large masks do not wrap.
    const size_t i = static_cast<size_t>(static_cast<unsigned int>(y)) * cols + static_cast<unsigned int>(x);
    if (exclusion_map)
        return exclusion_map->inq_data_ptr()[i] == 0;
    return exclusion_mask.inq_data_ptr()[i] == 0.0;
}

// Walks the line pixel by pixel and returns its free runs in order. In a picture at least 100
// wide, a line from (0, 10) to (100, 10) with columns 40 .. 59 masked gives 0 .. 39 and 60 .. 99,
// each 39 long and kept if that exceeds MIN_PIECE_LENGTH.
VLineSegment2DVec VAutomaticWarpConstraintEstimator::pieces_outside_mask(const VLineSegment2D& line) const
{
    VLineSegment2DVec pieces;
    const double w = inq_exclusion_mask_cols(), h = inq_exclusion_mask_rows();
    if (!(w > 0 && h > 0))
        return pieces;
    const Samples s = samples_in_box(line, 1, 0.0, w, 0.0, h);
    bool have_first = false, have_second = false;
    VPoint2D first, second;
    // Ends the current run: it is stored if it has two ends far enough apart, and forgotten in
    // either case so that the next free pixel starts afresh.
    auto retain = [&] {
        if (have_first && have_second && segment_length(first, second) > MIN_PIECE_LENGTH)
            pieces.add(VLineSegment2D(first, second));
        have_first = have_second = false;
    };
    for (long long k = 0; k < s.count; ++k) {
        const VPoint2D p = s.at(k);
        bool inside = false;
        const bool free = mask_allows(p.x, p.y, &inside);
        // Points outside do not end a run. The picture is convex, so they come only before the
        // line enters it or after it has left.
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
    // The last run has no masked pixel behind it to close it.
    retain();
    return pieces;
}

// --- Regions for the pieces -------------------------------------------------------------------

double VAutomaticWarpConstraintEstimator::calculate_distance_between_line_segment_vecs(
    const VLineSegment2DVec& a, const VLineSegment2DVec& b) const
{
    // If either list is empty, or all distances are NaN, NO_METRIC goes back unchanged.
    double best = NO_METRIC;
    for (const VLineSegment2D& sa : a) {
        const VPoint2D ua = unit_direction(sa);
        for (const VLineSegment2D& sb : b) {
            // Lines that touch or cross have a distance of 0 and get the metric 0 whatever their
            // angle. The penalty is for lines that are apart.
            const double d = sa.inq_dist(sb);
            if (std::isnan(d))
                continue;
            double candidate = 0.0;
            if (d != 0.0) {
                const VPoint2D ub = unit_direction(sb);
                // 0 for parallel lines, whichever way they point, and 1 for perpendicular ones. At
                // 60 degrees and d = 4 the candidate is 4 + 0.25 * angle_penalty.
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
    // NO_METRIC stands for nothing to compare with, here and below for a region that has no lines.
    if (!region)
        return NO_METRIC;
    // The brush map is read where the pieces run, without expanding it.
    const VCharCompressedArray& brush = region->inq_char_compressed_brush_constraint_map();
    const double bw = std::floor(brush.inq_original_bounding_box().width);
    const double bh = std::floor(brush.inq_original_bounding_box().height);
    if (bw >= 1.0 && bh >= 1.0 && brush.inq_roi_bounding_box().width > 0 && brush.inq_no_layers() > 0) {
        for (const VLineSegment2D& piece : pieces) {
            // The box reaches one pixel beyond the map so that points just outside its border are
            // still offered to the tests below.
            const Samples s = samples_in_box(piece, 1, -1.0, bw + 1.0, -1.0, bh + 1.0);
            for (long long k = 0; k < s.count; ++k) {
                const VPoint2D p = s.at(k);
                if (!(p.x > -1.0 && p.y > -1.0))
                    continue;
                // The conversion truncates toward zero, so x = -0.4 reads column 0. Points at -1
                // or less are dropped before this, and those at or beyond the far edge just after.
                const long long x = static_cast<long long>(p.x), y = static_cast<long long>(p.y);
                if (x < 0 || y < 0 || static_cast<double>(x) >= bw || static_cast<double>(y) >= bh)
                    continue;
                // One painted pixel under a piece settles it with the smallest metric, and the
                // constraint lines need no comparison.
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
    // A copy of the manager's list. The indices in close refer to this order, and the copy keeps
    // the old regions alive while the manager drops them below.
    const VWarpConstraintManager::RegionList regions = manager->inq_constraints();
    const long long n = static_cast<long long>(regions.size());
    std::vector<double> metric(regions.size(), NO_METRIC);
    // A region reads its brush along the pieces and compares its lines
    // with them (about ten units a pixel of piece and a pair of lines).
    double length = 0.0;
    for (const VLineSegment2D& p : pieces)
        length += segment_length(p.point_1, p.point_2);
    // The estimate is capped at 1e9 before the conversion, so very long pieces cannot push it out
    // of the integer range.
    const int team = VParallelTeam(n * static_cast<long long>(std::min(length + 64.0 * pieces.inq_size(), 1e9)) * 10);
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    // The regions are only read here, and each thread writes its own element of metric. The
    // regions are changed further down, after the loop has ended.
    for (long long i = 0; i < n; ++i)
        metric[static_cast<size_t>(i)] = calculate_metric_between_lines_and_constraint(regions[static_cast<size_t>(i)],
                                                                                       pieces);
    std::vector<int> close;
    // Indices are collected in ascending order, and the removal below depends on that.
    for (long long i = 0; i < n; ++i)
        if (metric[static_cast<size_t>(i)] < line_merge_distance)
            close.push_back(static_cast<int>(i));

    if (close.size() == 1) {
        // A single near region takes the pieces behind its own lines and stays where it is in the
        // manager.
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
        // Starts at 1, taking the lines of the first near region as already present in the merged
        // one. Lines equal to one already in the list are not added twice.
        for (size_t k = 1; k < close.size(); ++k)
            for (const VLineSegment2D& s : regions[static_cast<size_t>(close[k])]->inq_constraint_lines())
                if (std::find(lines.begin(), lines.end(), s) == lines.end())
                    lines.add(s);
        lines.add(pieces);
        merged->set_constraint_lines(lines);
        // Goes from the highest index to the lowest. With regions 2 and 5, removing 2 first would
        // move the other down to 4 and the index 5 would no longer fit it.
        for (auto k = close.rbegin(); k != close.rend(); ++k)
            manager->remove_constraint(*k);
        // Added after the removals, so the indices used there still refer to the list they were
        // taken from.
        manager->add_new_constraint(merged);
    } else {
        auto region = std::make_shared<VConstrainedWarpRegionLinear>(static_cast<int>(inq_exclusion_mask_cols()),
                                                                     static_cast<int>(inq_exclusion_mask_rows()),
                                                                     CONSTRAINT_LINEAR_TRANSLATION);
        region->set_constraint_lines(pieces);
        region->set_manual_constraint_flag(false);
        manager->add_new_constraint(region);
    }
    // Reached once a region has taken the pieces, in all three cases. add_constraints watches the
    // number of groups to learn whether a round changed anything.
    constrained_lines.push_back(pieces);
}

// Joins the ends of close lines that point in clearly different directions, giving two connecting
// segments for each such pair.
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
            // Pairs the ends by which end of sb lies nearer to the start of sa. For (0, 0)-(10, 0)
            // and (0, 5)-(0, 15) the distances are 15 and 5, so the starts are joined and then the
            // ends. A tie takes the crosswise branch.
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

// Returns one row per point: 1 for the points farthest from the line, 0 for the rest.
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
    // The threshold is relative to the farthest point: distances 2, 7.5 and 10 give a limit of 7
    // and weights 0, 1, 1. If all points lie on the line, 0 > 0 fails and all weights are 0.
    for (unsigned int i = 0; i < n; ++i)
        out.inq_data_ptr()[i] = d[i] > 0.7 * largest ? 1.0 : 0.0;
    return out;
}

// --- The rounds ------------------------------------------------------------------------------------

void VAutomaticWarpConstraintEstimator::constrain_distorted_lines()
{
    // Without Rounds nothing is remembered, so every line is measured anew.
    constrain_distorted_lines(nullptr);
}

// Adds the current field to the kept ones and works out how it differs from each of them. It has
// to run before the parallel loop, whose threads read changed, allowance and current.
void VAutomaticWarpConstraintEstimator::remember_round(const Field& f, Rounds* rounds) const
{
    const size_t n = f.n;
    // The entries run beside the detected lines by index. A different count, as in the first
    // round, means they belong to no line here.
    if (rounds->lines.size() != detected_lines.inq_size())
        rounds->lines.assign(detected_lines.inq_size(), RoundsLine());
    // Kept fields of another mesh, size or weight are of no use.
    const VWarpConstraintManager& m = *f.manager;
    const std::array<double, 5> weighting = {static_cast<double>(m.inq_weight_function()),
                                             m.inq_weight_function_parameter(), m.inq_weight_function_scale(),
                                             m.inq_weight_cut_off_distance(), m.inq_max_cp_to_constraint_weight()};
    bool same = weighting == rounds->weighting;
    // The first 2 n values are the vertex positions. The logarithms may differ, but the positions
    // must match exactly, since the kept weights were computed from them.
    for (const std::vector<double>& old : rounds->fields)
        same = same && old.size() == f.packed.size() && std::equal(f.packed.begin(), f.packed.begin() + 2 * n, old.begin());
    // The lines refer to fields by index, so clearing the fields means resetting the lines as
    // well.
    if (!same) {
        rounds->fields.clear();
        rounds->lines.assign(detected_lines.inq_size(), RoundsLine());
        rounds->weighting = weighting;
    }
    const double* now = f.packed.data();
    double largest_now = 0.0;
    for (size_t i = 2 * n; i < 6 * n; ++i)
        largest_now = std::max(largest_now, std::fabs(now[i]));
    // Sized before the current field is added, as it needs no comparison with itself.
    rounds->changed.assign(rounds->fields.size(), std::vector<unsigned int>());
    rounds->allowance.assign(rounds->fields.size(), 0.0);
    for (size_t q = 0; q < rounds->fields.size(); ++q) {
        const double* old = rounds->fields[q].data();
        double largest_old = 0.0;
        for (size_t j = 0; j < n; ++j) {
            bool differs = false;
            for (size_t c = 2; c < 6; ++c) {
                differs = differs || old[c * n + j] != now[c * n + j];
                largest_old = std::max(largest_old, std::fabs(old[c * n + j]));
            }
            // The list stops growing at 513 entries, one more than within_kept_bound accepts. That
            // is enough to say there are too many changes.
            if (differs && rounds->changed[q].size() <= kMaxChangedVertices)
                rounds->changed[q].push_back(static_cast<unsigned int>(j));
        }
        // Each of the two transformations lies within 4 (n + 4) u of the
        // largest logarithm of its exact weighted mean (u the unit
        // roundoff).
        rounds->allowance[q] = 4.0 * (static_cast<double>(n) + 4.0) * std::numeric_limits<double>::epsilon() *
                               (largest_now + largest_old);
    }
    // The index the field gets from the push_back that follows.
    rounds->current = static_cast<int>(rounds->fields.size());
    rounds->fields.push_back(f.packed);
}

// Works in two phases. All lines are first judged against the same field in parallel, then the
// bent ones change the regions one after another. f is not read in the second phase, so a changed
// region cannot affect the verdict on another line of the same round.
void VAutomaticWarpConstraintEstimator::constrain_distorted_lines(Rounds* rounds)
{
    Field f;
    if (!field(&f, "constrain_distorted_lines"))
        return;
    pack(&f);
    const long long n = static_cast<long long>(detected_lines.inq_size());
    if (rounds)
        remember_round(f, rounds);
    // Only whether a line bends beyond the threshold counts. A sample
    // weighs every vertex (about two units each).
    std::vector<char> bent(static_cast<size_t>(n), 0);
    const int team = VParallelTeam(static_cast<long long>(std::min(sampled_length(detected_lines, inq_exclusion_mask_cols(),
                                                                                    inq_exclusion_mask_rows()) /
                                                                       5.0,
                                                                   1e9)) *
                                   static_cast<long long>(f.n) * 2);
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    // bent holds char and not bool: std::vector<bool> packs several flags into one byte, and
    // threads writing neighbouring flags would race.
    for (long long i = 0; i < n; ++i)
        bent[static_cast<size_t>(i)] =
            bends_beyond(f, detected_lines[static_cast<unsigned int>(i)], deviation_threshold, rounds,
                         rounds ? &rounds->lines[static_cast<size_t>(i)] : nullptr);
    // unbent and kept grow together, so entry i of one still belongs to line i of the other in the
    // next round.
    VLineSegment2DVec unbent;
    std::vector<RoundsLine> kept;
    for (long long i = 0; i < n; ++i) {
        const VLineSegment2D& line = detected_lines[static_cast<unsigned int>(i)];
        if (!bent[static_cast<size_t>(i)]) {
            unbent.add(line);
            if (rounds)
                kept.push_back(std::move(rounds->lines[static_cast<size_t>(i)]));
            continue;
        }
        // Only the parts off the mask are constrained. A bent line lying wholly on the mask gives
        // no pieces; it still leaves the detected lines, but no region is made for it.
        const VLineSegment2DVec pieces = pieces_outside_mask(line);
        double total = 0.0;
        for (const VLineSegment2D& p : pieces)
            total += segment_length(p.point_1, p.point_2);
        // Each piece is already longer than MIN_PIECE_LENGTH, so one piece is enough to pass,
        // while an empty list has a total of 0.
        if (total > MIN_PIECE_LENGTH)
            add_constrained_line_segments(pieces);
    }
    // Bent lines are gone from here on and are not measured in later rounds.
    detected_lines = unbent;
    if (rounds)
        rounds->lines = std::move(kept);
}

// Each round measures the lines under the warp as the regions of the earlier rounds have shaped
// it, since new regions can bend lines that were straight before. The return value is the output
// mesh after the last round.
VPoint2DVec VAutomaticWarpConstraintEstimator::add_constraints()
{
    if (!transform || !transform->inq_constraint_manager()) {
        VWarn("VAutomaticWarpConstraintEstimator::add_constraints -- there is no constrained warp with a constraint "
              "manager\n");
        return VPoint2DVec();
    }
    const std::shared_ptr<VWarpConstraintManager> manager = transform->inq_constraint_manager();
    bool changed = true;
    Rounds rounds;
    for (int round = 0; round < 3; ++round) {
        // A round that gave no pieces left the regions and so the warp as
        // they were: the next one would measure the same deviations and
        // find nothing above the threshold.
        if (changed) {
            // Called for its effect, not its result: the previous round deleted the output mesh,
            // so the warp is asked for it again before its per-vertex logarithms are read.
            transform->inq_output_mesh_points();
            // Each set of pieces that reaches a region adds one group, so an unchanged count means
            // the regions were left alone.
            const size_t groups = constrained_lines.size();
            constrain_distorted_lines(&rounds);
            changed = constrained_lines.size() != groups;
        }
        // Runs in every round, with or without new regions. Deleting the output mesh and its
        // weights afterwards keeps results of the old regions from being used again.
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
    // The order is mask, groups, detected lines, threshold, and read depends on it. Writing stops
    // at the first failure. line_merge_distance and angle_penalty are not part of the file form.
    return mask_written && file->write(constrained_lines) && file->write(detected_lines) &&
           file->write(deviation_threshold);
}

bool VAutomaticWarpConstraintEstimator::read(VFile* file)
{
    if (!file) {
        VWarn("VAutomaticWarpConstraintEstimator::read -- no file\n");
        return false;
    }
    // Each value is read into a local and taken over only once its own read has succeeded. When a
    // later read fails, the earlier members already hold the new values and the remaining ones
    // keep the old.
    VArray mask;
    if (!file->read(&mask))
        return false;
    if (mask.inq_no_dims() > 2) {
        VWarn("VAutomaticWarpConstraintEstimator::read -- the exclusion mask has %u dimensions, not two\n",
              mask.inq_no_dims());
        return false;
    }
    // A mask of no pixels is no mask, whatever dimensions the file gives it
    // (a zero beyond the rows and columns would give a mask size with no
    // pixels behind it).
    if (mask.inq_is_empty())
        mask = VArray();
    // Goes through the setter, which also drops a byte map that would otherwise take precedence
    // over the mask just read.
    set_exclusion_mask(std::move(mask));
    std::vector<VLineSegment2DVec> groups;
    if (!file->read(&groups))
        return false;
    constrained_lines = std::move(groups);
    VLineSegment2DVec lines;
    if (!file->read(&lines))
        return false;
    // Assigned directly, because set_detected_lines would clear the groups read just before.
    detected_lines = std::move(lines);
    double threshold = 0.0;
    if (!file->read(&threshold))
        return false;
    deviation_threshold = threshold;
    return true;
}

}  // namespace HLXVisionLib
