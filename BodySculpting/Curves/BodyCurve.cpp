/*
 * Converts points between the image and a bone's own frame, where U runs along the bone from 0 to
 * the number of splines and V runs from the bone (0) to the offset line beside it (1). Joints and
 * normals give a quad, the quad gives two homographies, and these are flattened into coefficient
 * lists that the conversions read together with the transform table. Changing the bone or its
 * offset distance marks that frame stale, and refresh_transforms rebuilds it when a non-const
 * conversion next needs it. The rest handles the spline, its validity and its visible parts.
 */
#include "BodySculpting/Curves/BodyCurve.h"

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"
#include "HLXVisionLib/Graphs/VPartitionSegment.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

const double degrees_per_radian = 180.0 / 3.141592653589793;

// The first bone at the joint other than own, in the joint's own order.
const SkeletonEdge* first_other_bone(const SkeletonVertex* joint, const SkeletonEdge* own)
{
    if (joint == nullptr)
        return nullptr;
    for (const SkeletonEdge* e : joint->inq_skeleton_edges())
        if (e != own)
            return e;
    return nullptr;
}

// Gives 0.0 for an empty list, which update_curve_validity would take for a very sharp angle, so
// it tests for an empty list first. A NaN entry is passed over, because std::max keeps m when the
// comparison fails.
double largest_abs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double a : v)
        m = std::max(m, std::fabs(a));
    return m;
}

VPoint2D unset_point()
{
    return VPoint2D(0.0, 0.0, false);
}

// (U, V) of the m points in into o, point by point.
void bone_coords_one_by_one(const double* forms, const BodyCurveTransform::InverseGrid& grid, const VPoint2D* in,
                            VPoint2D* o, size_t m)
{
    for (size_t i = 0; i < m; ++i) {
        double s = 0.0, v = 0.0;
        BodyCurve::unit_s_and_v(forms, in[i].x, in[i].y, &s, &v);
        // The finite test comes before the lookup because apply_finite takes finite values only. A
        // point that the projection sends to infinity becomes the unset (0, 0). A grid without
        // cells falls back to the table's own inverse function.
        if (!BodyCurve::both_finite(s, v))
            o[i] = unset_point();
        else
            o[i] = VPoint2D(grid.cells != nullptr ? grid.apply_finite(s) : grid.table->apply_inverse_function(s), v);
    }
}

// The image points of the m points (U, V) in into o, point by point.
void image_coords_one_by_one(const double* forms, const BodyCurveTransform& table, double n, const VPoint2D* in,
                             VPoint2D* o, size_t m)
{
    // U is clipped before the lookup, so a point beyond either end slides to that end: with n = 4,
    // U = 5.5 is treated as 4. V is not clipped.
    for (size_t i = 0; i < m; ++i) {
        double x = 0.0, y = 0.0;
        BodyCurve::image_point(forms, table.apply_function_from_zero(BodyCurve::clip(in[i].x, 0.0, n)), in[i].y, &x,
                               &y);
        o[i] = BodyCurve::both_finite(x, y) ? VPoint2D(x, y) : unset_point();
    }
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// Defined for GCC on x86-64 only. Elsewhere the name is undefined, #if reads it as 0, and the
// single-point loops do all the work.
#define KY_CURVE_AVX2 1
#endif

#if KY_CURVE_AVX2
// The list forms four points at a time in AVX2, where the processor has it.
// Every value goes through the same operations in the same order as in the
// single-point forms (no contraction: the target has no FMA), lane by lane,
// so the bits are the same.
#define KY_AVX2 __attribute__((target("avx2")))

// The x and y coordinates of points i .. i + 3.
KY_AVX2 inline void load_four(const VPoint2D* p, __m256d* x, __m256d* y)
{
    // Relies on x and y being adjacent doubles in VPoint2D. Unpacking works within each 128-bit
    // half, so a takes points 0 and 2 and b takes 1 and 3 to give lanes in the order 0, 1, 2, 3;
    // pairing 0 with 1 would give 0, 2, 1, 3.
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&p[0].x)), _mm_loadu_pd(&p[2].x), 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&p[1].x)), _mm_loadu_pd(&p[3].x), 1);
    *x = _mm256_unpacklo_pd(a, b);
    *y = _mm256_unpackhi_pd(a, b);
}

// Points i .. i + 3 become (x, y) where the lane's bit of set is, else the
// unset (0, 0); keep is set's lanes as a mask.
KY_AVX2 inline void store_xy(VPoint2D* p, __m256d x, __m256d y)
{
    const __m256d a = _mm256_unpacklo_pd(x, y), b = _mm256_unpackhi_pd(x, y);
    _mm_storeu_pd(&p[0].x, _mm256_castpd256_pd128(a));
    _mm_storeu_pd(&p[1].x, _mm256_castpd256_pd128(b));
    _mm_storeu_pd(&p[2].x, _mm256_extractf128_pd(a, 1));
    _mm_storeu_pd(&p[3].x, _mm256_extractf128_pd(b, 1));
}

KY_AVX2 inline void store_four(VPoint2D* p, __m256d x, __m256d y, __m256d keep, int set)
{
    // When all lanes are finite no masking is needed. Otherwise the AND with keep turns failed
    // lanes into exact zeros, as unset_point has them: with set = 5 (binary 0101) points 0 and 2
    // are set, and 1 and 3 become (0, 0).
    if (set == 15) {
        store_xy(p, x, y);
        p[0].set_flag = p[1].set_flag = p[2].set_flag = p[3].set_flag = true;
        return;
    }
    store_xy(p, _mm256_and_pd(x, keep), _mm256_and_pd(y, keep));
    for (int k = 0; k < 4; ++k)
        p[k].set_flag = (set >> k) & 1;
}

KY_AVX2 inline __m256d broadcast(double a)
{
    return _mm256_set1_pd(a);
}

// The form of unit_s_and_v whose px coefficient is f[0]: f[0] px + f[2] py
// + f[4].
KY_AVX2 inline __m256d linear_form(const double* f, __m256d px, __m256d py)
{
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(broadcast(f[0]), px), _mm256_mul_pd(broadcast(f[2]), py)),
                         broadcast(f[4]));
}

// The lanes where neither a nor b is infinite or NaN (both_finite).
KY_AVX2 inline __m256d finite_lanes(__m256d a, __m256d b)
{
    // a - a is 0 for a finite value and NaN for an infinity or NaN, and a NaN survives the
    // addition. The ordered comparison is false for NaN, so such a lane's mask is all zeros.
    const __m256d z = _mm256_add_pd(_mm256_sub_pd(a, a), _mm256_sub_pd(b, b));
    return _mm256_cmp_pd(z, _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// Does the work of unit_s_and_v and the inverse lookup for four points per pass. grid.cells must
// not be null, and the two buffers must not overlap, as __restrict promises the compiler.
KY_AVX2 void bone_coords_avx2(const double* f, const BodyCurveTransform::InverseGrid& grid,
                              const VPoint2D* __restrict in, VPoint2D* __restrict o, size_t m)
{
    const __m256d zero = _mm256_setzero_pd(), one = broadcast(1.0);
    const __m256d first = broadcast(grid.first_entry), scale = broadcast(grid.scale), top = broadcast(grid.top);
    size_t i = 0;
    for (; i + 4 <= m; i += 4) {
        __m256d px, py;
        load_four(in + i, &px, &py);
        const __m256d Xn = linear_form(f, px, py), Y = linear_form(f + 1, px, py);
        const __m256d k = linear_form(f + 6, px, py), a1 = linear_form(f + 7, px, py);
        const __m256d W = linear_form(f + 12, px, py), a0 = linear_form(f + 13, px, py);
        // A lane whose a0 * a1 is zero gets a divisor of zero, so r becomes infinite and s and v
        // come out infinite or NaN. The case then fails the same finite test as other bad points,
        // without a branch.
        const __m256d at_infinity = _mm256_cmp_pd(_mm256_mul_pd(a0, a1), zero, _CMP_EQ_OQ);
        const __m256d r = _mm256_div_pd(one, _mm256_andnot_pd(at_infinity, _mm256_mul_pd(W, k)));
        // r is 1 / (W k), so k cancels here and leaves Xn / W, while v becomes Y a1 / (W k). One
        // division thus serves both results.
        const __m256d s = _mm256_mul_pd(_mm256_mul_pd(Xn, k), r);
        const __m256d v = _mm256_mul_pd(_mm256_mul_pd(Y, a1), r);
        const __m256d keep = finite_lanes(s, v);
        const int finite = _mm256_movemask_pd(keep);
        // Each lane's cell (NaN and infinite lanes land in a cell too), its
        // piece by the entry and the piece's four values, turned into
        // vectors of starts, reciprocals, ends and indices.
        const __m128i j = _mm256_cvttpd_epi32(
            _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(s, first), scale), zero), top));
        // Where s is NaN, _mm256_max_pd returns its second operand, here zero, so the lane gets
        // cell 0; plus infinity is cut to top. The indices therefore stay within 0 .. top before
        // any cell is read, and keep discards these lanes later.
        alignas(16) int jv[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(jv), j);
        const BodyCurveTransform::Cell* c[4] = {grid.cells + jv[0], grid.cells + jv[1], grid.cells + jv[2],
                                                grid.cells + jv[3]};
        const __m256d entry = _mm256_set_pd(c[3]->entry(), c[2]->entry(), c[1]->entry(), c[0]->entry());
        // The strict comparison picks piece 1 only above the entry, so a value equal to it stays
        // with piece 0.
        const int above = _mm256_movemask_pd(_mm256_cmp_pd(s, entry, _CMP_GT_OQ));
        __m256d q[4];
        for (int l = 0; l < 4; ++l)
            q[l] = _mm256_load_pd(&c[l]->piece[(above >> l) & 1].start);
        // Transposes four records of (start, reciprocal, end, index) into one vector per field.
        // The load above is an aligned one, so a piece must begin on a 32-byte boundary and hold
        // these four doubles in this order.
        const __m256d t0 = _mm256_unpacklo_pd(q[0], q[1]), t1 = _mm256_unpackhi_pd(q[0], q[1]);
        const __m256d t2 = _mm256_unpacklo_pd(q[2], q[3]), t3 = _mm256_unpackhi_pd(q[2], q[3]);
        const __m256d start = _mm256_permute2f128_pd(t0, t2, 0x20), end = _mm256_permute2f128_pd(t0, t2, 0x31);
        const __m256d inverse = _mm256_permute2f128_pd(t1, t3, 0x20), index = _mm256_permute2f128_pd(t1, t3, 0x31);
        __m256d u = _mm256_add_pd(index, _mm256_mul_pd(_mm256_sub_pd(s, start), inverse));
        // At a piece's exact end the result is set to index + 1 instead of computed, since (end -
        // start) * reciprocal can round to just off 1. A knot thus maps to a whole U.
        u = _mm256_blendv_pd(u, _mm256_add_pd(index, one), _mm256_cmp_pd(s, end, _CMP_EQ_OQ));
        store_four(o + i, u, v, keep, finite);
        // Crowded cells are searched, lane by lane.
        const int crowded = _mm256_movemask_pd(_mm256_cmp_pd(index, zero, _CMP_LT_OQ)) & finite;
        // A negative index marks a crowded cell, for which the interpolated u has no meaning. Its
        // x is overwritten after store_four, which has already written V and the flag; lanes that
        // are not finite are left at zero.
        if (crowded != 0) {
            alignas(32) double sv[4];
            _mm256_store_pd(sv, s);
            for (int l = 0; l < 4; ++l)
                if ((crowded >> l) & 1)
                    o[i + l].x = grid.apply_finite(sv[l]);
        }
    }
    // The loop leaves zero to three points: for m = 10 it handles 8, and this call does the last
    // 2.
    bone_coords_one_by_one(f, grid, in + i, o + i, m - i);
}

// The numerator of image_point whose first coefficient is f[0]:
// (f[0] s + f[2]) t + f[4] u.
KY_AVX2 inline __m256d image_numerator(const double* f, __m256d s, __m256d t, __m256d u)
{
    return _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(broadcast(f[0]), s), broadcast(f[2])), t),
                         _mm256_mul_pd(broadcast(f[4]), u));
}

KY_AVX2 void image_coords_avx2(const double* f, const BodyCurveTransform& table, double n,
                               const VPoint2D* __restrict in, VPoint2D* __restrict o, size_t m)
{
    const double* p = table.inq_positions().inq_data_ptr();
    const __m256d zero = _mm256_setzero_pd(), nn = broadcast(n);
    // The index of the last piece. Five entries make pieces 0 to 3, so U = 4 uses piece 3 with
    // fraction 1 instead of reading past the last entry.
    const __m256d top = broadcast(static_cast<double>(table.inq_no_entries() - 2));
    size_t i = 0;
    for (; i + 4 <= m; i += 4) {
        __m256d U, v;
        load_four(in + i, &U, &v);
        // BodyCurve::clip(U, 0, n), then the forward table
        // (BodyCurveTransform::apply_function_from_zero).
        U = _mm256_max_pd(zero, _mm256_min_pd(nn, U));
        // After the clip U is not negative, so truncation rounds down. A NaN passes through the
        // clip, but _mm256_min_pd then returns top, so the index stays valid and the NaN reappears
        // in along, which makes the point unset. With entries 1 and 2 at 1.2 and 2.0, U = 1.5
        // gives 1.2 + 0.5 * 0.8 = 1.6.
        const __m128i piece = _mm256_cvttpd_epi32(_mm256_min_pd(U, top));
        alignas(16) int pv[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(pv), piece);
        const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + pv[0])), _mm_loadu_pd(p + pv[2]), 1);
        const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + pv[1])), _mm_loadu_pd(p + pv[3]), 1);
        const __m256d lo = _mm256_unpacklo_pd(a, b), hi = _mm256_unpackhi_pd(a, b);
        const __m256d along =
            _mm256_add_pd(lo, _mm256_mul_pd(_mm256_sub_pd(U, _mm256_cvtepi32_pd(piece)), _mm256_sub_pd(hi, lo)));
        const __m256d s = along;
        // BodyCurve::image_point.
        const __m256d w0 = _mm256_add_pd(_mm256_mul_pd(broadcast(f[6]), s), broadcast(f[8]));
        const __m256d w1 = _mm256_add_pd(_mm256_mul_pd(broadcast(f[7]), s), broadcast(f[9]));
        // w0 and w1 are the homography's divisors at this s on the bone (V = 0) and on the offset
        // line (V = 1). If either is zero, d is infinite and the point fails the finite test
        // below.
        const __m256d d = _mm256_div_pd(broadcast(1.0), _mm256_mul_pd(w0, w1));
        const __m256d t = _mm256_sub_pd(w1, _mm256_mul_pd(broadcast(f[10]), v)), u = _mm256_mul_pd(w0, v);
        const __m256d x = _mm256_mul_pd(image_numerator(f, s, t, u), d);
        const __m256d y = _mm256_mul_pd(image_numerator(f + 1, s, t, u), d);
        const __m256d keep = finite_lanes(x, y);
        store_four(o + i, x, y, keep, _mm256_movemask_pd(keep));
    }
    image_coords_one_by_one(f, table, n, in + i, o + i, m - i);
}

bool has_avx2()
{
    // A function-local static, so the processor is asked once and the answer kept. The test is
    // needed at run time: without AVX2 the functions marked KY_AVX2 would stop on an illegal
    // instruction.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

void bone_coords_of_list(const double* forms, const BodyCurveTransform::InverseGrid& grid, const VPoint2D* in,
                         VPoint2D* o, size_t m)
{
#if KY_CURVE_AVX2
    if (grid.cells != nullptr && has_avx2()) {
        bone_coords_avx2(forms, grid, in, o, m);
        return;
    }
#endif
    bone_coords_one_by_one(forms, grid, in, o, m);
}

void image_coords_of_list(const double* forms, const BodyCurveTransform& table, double n, const VPoint2D* in,
                          VPoint2D* o, size_t m)
{
#if KY_CURVE_AVX2
    // With fewer than two entries there is no piece to interpolate in, and the vector lookup,
    // which reads an entry and its successor, must not run.
    if (table.inq_no_entries() >= 2 && has_avx2()) {
        image_coords_avx2(forms, table, n, in, o, m);
        return;
    }
#endif
    image_coords_one_by_one(forms, table, n, in, o, m);
}

}  // namespace

BodyCurve::BodyCurve(BodyCurveSet* set) : visibility(false), curve_set(set) {}

// The read comes last, so whatever it assigns replaces the defaults set before it.
BodyCurve::BodyCurve(const VXmlNode& node, BodyCurveSet* set) : BodyCurve(set)
{
    curve_valid = true;
    read_from_xml(node);
}

// Copies the curve for use in another set. The bone pointer is shared, not cloned. The cached
// joints, matrices, forms and their flags travel together, so a frame that was current stays
// usable; copying only some of them would pair the flags with the wrong numbers.
BodyCurve::BodyCurve(const BodyCurve& other, BodyCurveSet* set)
    : constrained_points(other.constrained_points),
      spline(other.spline),
      params(other.params),
      curve_valid(other.curve_valid),
      visibility(other.visibility),
      transform(other.transform),
      curve_set(set),
      bone(other.bone),
      unit_distance_from_bone(other.unit_distance_from_bone),
      to_unit_square(other.to_unit_square),
      to_unit_square_valid(other.to_unit_square_valid),
      from_unit_square(other.from_unit_square),
      from_unit_square_valid(other.from_unit_square_valid),
      layout_fixed(other.layout_fixed)
{
    std::copy(other.cached_joints, other.cached_joints + 4, cached_joints);
    std::copy(other.image_forms, other.image_forms + no_image_forms, image_forms);
    std::copy(other.unit_forms, other.unit_forms + no_unit_forms, unit_forms);
    forms_no_splines = other.forms_no_splines;
}

BodyCurve::~BodyCurve() = default;

// A spline count out of range is refused before anything is written, so the curve stays as it was.
// Otherwise the table gets one entry per knot (4 splines, 5 entries), and the bone must be in
// place before update_curve_validity reads it.
void BodyCurve::initialise(SkeletonEdge* b, const BodyCurveParams& p)
{
    if (p.no_splines < 1 || p.no_splines > BodyCurveParams::max_no_splines) {
        VWarn("BodyCurve::initialise -- the number of splines %d is out of range\n", p.no_splines);
        return;
    }
    bone = b;
    params = p;
    transform.reset(static_cast<unsigned int>(params.no_splines) + 1);
    layout_fixed = true;
    mark_stale();
    update_curve_validity();
}

// Marks only the frame as stale; curve_valid still speaks for the previous bone until
// update_curve_validity runs.
void BodyCurve::set_bone(SkeletonEdge* b)
{
    bone = b;
    mark_stale();
}

bool BodyCurve::inq_bone_used(const VString& name) const
{
    return bone != nullptr && bone->name == name;
}

// --- Frame ------------------------------------------------------------------------

VPoint2D BodyCurve::combine_normals(const SkeletonEdge* a, const SkeletonEdge* b, bool angle_flag) const
{
    // Finds the vector from the joint to the corner where the offset lines of a and b meet, each
    // unit_distance_from_bone away from its bone. The two are not interchangeable: b's normal is
    // the one used when they cannot be combined.
    const double u = unit_distance_from_bone;
    const bool left = params.left_of_bone;
    const VPoint2D na = a->inq_unit_normal(left);
    const VPoint2D nb = b->inq_unit_normal(left);
    if (angle_flag) {
        const double theta = b->inq_angle(const_cast<SkeletonEdge*>(a), left) * degrees_per_radian;
        const VPoint2D ub = b->inq_unit_vector_along_edge();
        const bool b_before_a = b->inq_is_before(const_cast<SkeletonEdge*>(a));
        // Past 270 or below 45 degrees the corner is squared off. w is a unit vector along b, at
        // right angles to nb, so the sum points at 45 degrees and the root of 2 makes both
        // components u: with u = 10, w = (1, 0) and nb = (0, 1) the result is (10, 10). The length
        // stays at 1.41 u, whereas u / c below grows without limit as c nears 0.
        if (theta > 270.0) {
            const VPoint2D w = b_before_a ? ub : -ub;
            return (w + nb).inq_normalise() * (u * std::sqrt(2.0));
        }
        if (theta < 45.0) {
            const VPoint2D w = b_before_a ? -ub : ub;
            return (w + nb).inq_normalise() * (u * std::sqrt(2.0));
        }
    }
    const VPoint2D sum = na + nb;
    const VPoint2D m = sum.inq_normalise();
    // The cosine of half the angle between the normals. Dividing by it lengthens the bisector
    // until it reaches both offset lines: normals 90 degrees apart give c = 0.707, so u = 10
    // becomes 14.1, while equal normals give c = 1 and keep 10.
    const double c = m.inq_dot_product(na);
    // Opposite normals cancel and leave no bisector to scale. The tests catch a vanishing sum, a
    // cosine that is not finite and one too small to divide by.
    if (sum.inq_length() < 1e-12 || !std::isfinite(c) || c < 1e-12) {
        VWarn("BodyCurve::combine_normals -- the bones fold back onto each other; using the normal of the curve's "
              "bone\n");
        return nb * u;
    }
    return m * (u / c);
}

// Zero or less means the start joint, anything else the end joint. A joined end takes the corner
// it forms with the first other bone there; a free end, or a joint without a second bone, is
// offset straight along the bone's own normal.
VPoint2D BodyCurve::inq_vec_from_bone_at_joint(int j) const
{
    if (bone == nullptr)
        return VPoint2D(0.0, 0.0);
    const bool at_start = j <= 0;
    if (at_start ? params.inq_start_joined() : params.inq_end_joined()) {
        const SkeletonVertex* joint = at_start ? bone->inq_skeleton_vertex1() : bone->inq_skeleton_vertex2();
        if (const SkeletonEdge* other = first_other_bone(joint, bone))
            return combine_normals(other, bone, true);
    }
    return bone->inq_unit_normal(params.left_of_bone) * unit_distance_from_bone;
}

VQuad BodyCurve::inq_bone_quad() const
{
    if (bone == nullptr)
        return VQuad();
    const VPoint2D p0 = bone->inq_vertex1_position(), p1 = bone->inq_vertex2_position();
    const VPoint2D q0 = p0 + inq_vec_from_bone_at_joint(0), q1 = p1 + inq_vec_from_bone_at_joint(1);
    // The start and end parameters cut the same fractions out of the bone and the offset line. For
    // a bone from (0, 0) to (100, 0) with the offset (0, 10) at both joints, 0.25 and 0.75 give
    // the corners (25, 0), (25, 10), (75, 0) and (75, 10).
    const double s = params.start_parameter, e = params.end_parameter;
    return VQuad(p0 + (p1 - p0) * s, q0 + (q1 - q0) * s, p0 + (p1 - p0) * e, q0 + (q1 - q0) * e);
}

// Touches only the flags and the recorded spline count; the matrices, forms and cached joints keep
// their old values until a refresh overwrites them.
void BodyCurve::mark_stale()
{
    to_unit_square_valid = false;
    from_unit_square_valid = false;
    forms_no_splines = stale_forms;
}

// Returns at once for a current frame, remakes just the forms while the matrices still fit, and
// otherwise rebuilds everything from the bone. After false the point conversions answer with unset
// points.
bool BodyCurve::refresh_transforms()
{
    if (frame_current())
        return true;
    if (joints_current()) {
        // Only the number of splines changed: the forms follow it.
        make_forms();
        return true;
    }
    if (bone == nullptr) {
        VWarn("BodyCurve::refresh_transforms -- the curve has no bone\n");
        mark_stale();
        return false;
    }
    const VPoint2D p0 = bone->inq_vertex1_position(), p1 = bone->inq_vertex2_position();
    cached_joints[0] = p0.x;
    cached_joints[1] = p0.y;
    cached_joints[2] = p1.x;
    cached_joints[3] = p1.y;
    // Marked stale before the work starts, so the early return for a degenerate quad leaves both
    // flags false. They are raised only once the matrices and forms are complete.
    mark_stale();
    const VQuad q = inq_bone_quad();
    VArray corners(2, 4);
    const std::vector<VPoint2D> c = q.inq_corners();
    for (unsigned int k = 0; k < 4; ++k) {
        *corners.inq_data_ptr(0, k) = c[k].x;
        *corners.inq_data_ptr(1, k) = c[k].y;
    }
    bool finite = true;
    for (const VPoint2D& p : c)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    // The order matters: corners that are not finite do not reach the solvers, and the second
    // matrix is computed only if the first succeeded.
    if (!finite || !from_unit_square.compute_from_unit_square(corners) ||
        !to_unit_square.compute_to_unit_square(corners)) {
        VWarn("BodyCurve::refresh_transforms -- the bone frame is degenerate\n");
        return false;
    }
    make_forms();
    from_unit_square_valid = true;
    to_unit_square_valid = true;
    return true;
}

void BodyCurve::precalculate_transforms()
{
    // The cached joints hold just this bone's two ends. A neighbouring bone that moves changes the
    // joined corners without changing those four numbers, so the stale mark is what forces a full
    // rebuild here.
    mark_stale();
    refresh_transforms();
}

const VTransform2DProj& BodyCurve::inq_transform_to_unit_square()
{
    refresh_transforms();
    return to_unit_square;
}

const VTransform2DProj& BodyCurve::inq_transform_from_unit_square()
{
    refresh_transforms();
    return from_unit_square;
}

// g maps the image to the unit square and h maps back. With X, Y and W the rows of g applied to a
// point, the six linear forms are n X, Y, k = h6 X + h7 Y + h8 W, a1 = h6 X + (h7 + h8) W, W and
// a0 = h6 X + h8 W. They are interleaved in pairs, so the coefficients of one form lie two apart,
// as linear_form expects.
void BodyCurve::make_unit_forms(const double* g, const double* h, int n, double* forms)
{
    for (int c = 0; c < 3; ++c) {
        // These forms exist because V is not the unit-square y but the fraction of the image
        // distance from the bone to the offset line: V = Y a1 / (W k). If h's divisor is 1 on the
        // bone and 2 on the offset line, y = 0.5 has divisor 1.5, and V = 0.5 * 2 / 1.5 = 0.667.
        const double a0 = h[6] * g[c] + h[8] * g[6 + c];
        forms[2 * c] = n * g[c];
        forms[2 * c + 1] = g[3 + c];
        forms[6 + 2 * c] = a0 + h[7] * g[3 + c];
        forms[7 + 2 * c] = a0 + h[7] * g[6 + c];
        forms[12 + 2 * c] = g[6 + c];
        forms[13 + 2 * c] = a0;
    }
}

void BodyCurve::make_image_forms(const double* h, int n, double* forms)
{
    // Dividing the coefficients of s by n lets s run over 0 .. n directly, so n must not be 0. In
    // the numerators even slots serve x and odd ones y. h[6] / n appears twice because the
    // divisors on the bone and on the offset line differ only in their constants, h[8] and h[7] +
    // h[8].
    const double values[no_image_forms] = {h[0] / n, h[3] / n, h[2], h[5], h[1], h[4], h[6] / n, h[6] / n,
                                           h[8], h[7] + h[8], h[7], static_cast<double>(n)};
    std::copy(values, values + no_image_forms, forms);
}

void BodyCurve::make_forms()
{
    make_unit_forms(to_unit_square.homography_matrix.inq_data_ptr(), from_unit_square.homography_matrix.inq_data_ptr(),
                    params.no_splines, unit_forms);
    make_image_forms(from_unit_square.homography_matrix.inq_data_ptr(), params.no_splines, image_forms);
    // Both lists have the number of splines worked into them, so it is recorded to show which
    // count they were made for.
    forms_no_splines = params.no_splines;
}

// The plain homography: x is neither scaled by the number of splines nor passed through the table,
// so update_offsets_from_spline can use it to build that table.
VPoint2D BodyCurve::apply_to_unit(const VPoint2D& p) const
{
    const double* h = to_unit_square.homography_matrix.inq_data_ptr();
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    if (w == 0.0)
        return unset_point();
    return VPoint2D((h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w);
}

void BodyCurve::inq_bone_coords(const std::vector<VPoint2D>& points, std::vector<VPoint2D>* out)
{
    const size_t m = points.size();
    out->resize(m);
    if (m == 0)
        return;
    // The frame is checked once for the whole list. On failure out still has one entry per input
    // point, all unset, so the indices keep matching.
    if (!frame_current() && !refresh_transforms()) {
        std::fill(out->begin(), out->end(), unset_point());
        return;
    }
    bone_coords_of_list(unit_forms, transform.inq_inverse_grid(), points.data(), out->data(), m);
}

VPoint2D BodyCurve::bone_coords_after_refresh(const VPoint2D& p)
{
    return refresh_transforms() ? bone_coords_from_cache(p) : unset_point();
}

VPoint2D BodyCurve::image_coords_after_refresh(const VPoint2D& uv)
{
    return refresh_transforms() ? image_coords_from_cache(uv) : unset_point();
}

VPoint2D BodyCurve::inq_bone_coords_const_skel(const VPoint2D& p) const
{
    // Being const, this cannot refresh and tests the two flags only. If the joints have moved
    // since the last refresh, the answer belongs to the old frame.
    if (!to_unit_square_valid || !from_unit_square_valid) {
        VWarn("BodyCurve::inq_bone_coords_const_skel -- the bone frame has not been computed\n");
        return unset_point();
    }
    return bone_coords_from_cache(p);
}

void BodyCurve::inq_image_coords(const std::vector<VPoint2D>& uv, std::vector<VPoint2D>* out)
{
    const size_t m = uv.size();
    out->resize(m);
    if (m == 0)
        return;
    if (!frame_current() && !refresh_transforms()) {
        std::fill(out->begin(), out->end(), unset_point());
        return;
    }
    image_coords_of_list(image_forms, transform, params.no_splines, uv.data(), out->data(), m);
}

VPoint2D BodyCurve::inq_vec_from_bone(double U)
{
    if (!refresh_transforms())
        return unset_point();
    // The refresh above covers both lookups. The difference is the full width from the bone to the
    // offset line at U, in image units.
    return image_coords_from_cache(VPoint2D(U, 1.0)) - image_coords_from_cache(VPoint2D(U, 0.0));
}

VPoint2D BodyCurve::inq_bone_posn_in_image(double U) const
{
    if (bone == nullptr || params.no_splines < 1)
        return unset_point();
    const double n = params.no_splines;
    const VPoint2D p0 = bone->inq_vertex1_position(), p1 = bone->inq_vertex2_position();
    // Interpolates over the whole bone, using neither the table nor the start and end parameters,
    // so it can differ from the V = 0 image point at the same U. With n = 4, U = 1 is a quarter of
    // the way and U = 5 is held at the second joint.
    return p0 + (p1 - p0) * (VClipDouble(U, 0.0, n) / n);
}

VPoint2D BodyCurve::inq_curve_posn_in_image(double t) const
{
    return spline.inq_position(t);
}

double BodyCurve::inq_bone_y(double t)
{
    return inq_bone_coords(spline.inq_position(t)).y;
}

VArray BodyCurve::inq_bone_y_array_from_spline()
{
    const int n = params.no_splines;
    // One value is taken per knot, n + 1 in all, so the spline must have exactly n segments. An
    // empty array reports failure, which inq_mean_bone_y turns into 0.0.
    if (n < 1 || static_cast<int>(spline.inq_no_segments()) != n) {
        VWarn("BodyCurve::inq_bone_y_array_from_spline -- the spline does not have %d segments\n", n);
        return VArray();
    }
    if (!refresh_transforms())
        return VArray();
    VArray out(static_cast<unsigned int>(n) + 1, 1);
    double* d = out.inq_data_ptr();
    for (int i = 0; i <= n; ++i)
        d[i] = bone_coords_from_cache(spline.inq_position(static_cast<unsigned int>(i))).y;
    return out;
}

double BodyCurve::inq_mean_bone_y()
{
    const VArray v = inq_bone_y_array_from_spline();
    return v.inq_is_empty() ? 0.0 : v.inq_mean_all();
}

void BodyCurve::update_offsets_from_spline()
{
    // Forces a rebuild, so that the knots are measured against the bone as it is now.
    mark_stale();
    if (!refresh_transforms())
        return;
    const int n = params.no_splines;
    if (n < 1 || static_cast<int>(spline.inq_no_segments()) != n) {
        VWarn("BodyCurve::update_offsets_from_spline -- the spline does not have %d segments\n", n);
        return;
    }
    VArray positions(static_cast<unsigned int>(n) + 1, 1);
    double* d = positions.inq_data_ptr();
    // Entry i is how far along the bone knot i lies on the 0 .. n scale, so afterwards U = i means
    // knot i. With n = 4 and knot 1 at unit x = 0.3, entry 1 is 1.2.
    for (int i = 0; i <= n; ++i)
        d[i] = n * apply_to_unit(spline.inq_position(static_cast<unsigned int>(i))).x;
    transform.set(positions);
}

// No stale mark is needed: the matrices and forms do not depend on the table.
void BodyCurve::set_offsets(const VArray& positions)
{
    transform.set(positions);
}

void BodyCurve::set_unit_distance_from_bone(double u)
{
    unit_distance_from_bone = u;
    mark_stale();
}

void BodyCurve::set_unit_distance_from_bone_by_bone_length(double length)
{
    unit_distance_from_bone = length * params.mean_dist;
    precalculate_transforms();
}

double BodyCurve::inq_mean_distance_param_in_pixels() const
{
    return bone == nullptr ? 0.0 : bone->inq_length() * params.mean_dist;
}

double BodyCurve::inq_max_distance_param_in_pixels() const
{
    return bone == nullptr ? 0.0 : bone->inq_length() * params.max_dist;
}

// --- Shape and points -------------------------------------------------------------

VContour BodyCurve::inq_contour() const
{
    if (!curve_valid)
        return VContour();
    return VContour(spline.inq_control_points(), false);
}

VPoint2DVec BodyCurve::inq_bezier_curve_points() const
{
    if (spline.inq_no_segments() == 0)
        return VPoint2DVec();
    return VBezierCurve2D(spline).inq_bezier_points();
}

bool BodyCurve::set_bezier_curve_points(const VPoint2DVec& points)
{
    const unsigned int count = points.inq_no_points();
    // A chain of k cubic pieces has 3 k + 1 points, because neighbours share an end: 7 points make
    // 2 pieces and 8 are refused. A spline that already has segments also fixes k.
    if (count < 4 || (count - 1) % 3 != 0 ||
        (spline.inq_no_segments() != 0 && count != 3 * spline.inq_no_segments() + 1)) {
        VWarn("BodyCurve::set_bezier_curve_points -- %u points do not fit a curve of %u segments\n", count,
              spline.inq_no_segments());
        return false;
    }
    VBezierCurve2D bezier;
    // An existing spline supplies the structure to overwrite; an empty one gets a new curve whose
    // knots are every third point (0, 3 and 6 out of 7). The given points then go in before the
    // conversion back to a spline.
    if (spline.inq_no_segments() != 0) {
        bezier = VBezierCurve2D(spline);
    } else {
        std::vector<VPoint2D> knots;
        for (unsigned int i = 0; i < count; i += 3)
            knots.push_back(points[i]);
        bezier = VBezierCurve2D(knots, false);
    }
    bezier.set_bezier_points(points);
    spline = VCubicSplineCurve2D(bezier);
    return true;
}

// --- Validity and visibility ------------------------------------------------------

void BodyCurve::update_curve_validity()
{
    if (bone == nullptr) {
        curve_valid = false;
        return;
    }
    // Starts from the bone's own flag; the two angle tests below can only lower it.
    curve_valid = bone->valid;
    if (bone->inq_acute_child()) {
        const std::vector<double> a = bone->inq_angles_to_prev_vertices(params.left_of_bone);
        // The largest angle decides, so the curve fails only when all of them are under 50
        // degrees: 0.5 and 0.7 radians (28.6 and 40.1 degrees) fail it, 0.5 and 1.0 (57.3 degrees)
        // do not.
        if (!a.empty() && largest_abs(a) * degrees_per_radian < 50.0)
            curve_valid = false;
    }
    if (bone->inq_acute_parent()) {
        const std::vector<double> a = bone->inq_angles_to_next_vertices(params.left_of_bone);
        if (!a.empty() && largest_abs(a) * degrees_per_radian < 50.0)
            curve_valid = false;
    }
}

// Starts the partition again from curve_valid, so after a change of bone update_curve_validity has
// to run first.
void BodyCurve::reset_visibility_partition()
{
    visibility.init(curve_valid);
}

bool BodyCurve::inq_visible(double t) const
{
    // A query at or past the last knot is pulled just inside the last piece: with 4 splines, t = 4
    // is read at 3.99. The low end has no such limit.
    return visibility.inq(std::min(t, params.no_splines - 0.01));
}

bool BodyCurve::inq_start_visible() const
{
    return visibility.inq(0.001);
}

bool BodyCurve::inq_end_visible() const
{
    return visibility.inq(params.no_splines - 0.001);
}

void BodyCurve::set_smallest_visible_curve_size(double length)
{
    visibility.remove_positive_segments_smaller_than(length);
}

double BodyCurve::inq_visibility_percentage(double a, double b) const
{
    // The negated test catches NaN limits as well as empty and reversed ranges. The result is a
    // fraction: 1.5 visible within 1 to 4 gives 0.5, not 50.
    if (!(b > a))
        return 0.0;
    return visibility.inq_total_positive(a, b) / (b - a);
}

VContourVec BodyCurve::inq_visible_contours() const
{
    VContourVec out;
    const double n = params.no_splines;
    if (spline.inq_no_segments() == 0)
        return out;
    for (const VPartitionSegment& s : visibility.inq_positive_segments(0.0, n)) {
        if (!(s.inq_end() > s.inq_start()))
            continue;
        // The whole curve is its own sub-curve: its knots need no copy of it.
        if (s.inq_start() == 0.0 && s.inq_end() == spline.inq_no_segments()) {
            out.push_back(VContour(spline.inq_control_points(), false));
            continue;
        }
        // Separate visible stretches give separate contours: with 4 splines, 0 to 1.5 and 3 to 4
        // come out as two.
        const VCubicSplineCurve2D piece = spline.inq_sub_curve(s.inq_start(), s.inq_end());
        out.push_back(VContour(piece.inq_control_points(), false));
    }
    return out;
}

VArray BodyCurve::inq_visibility_vector() const
{
    const int n = params.no_splines;
    if (n < 0)
        return VArray();
    VArray out(static_cast<unsigned int>(n) + 1, 1);
    // Without a valid bone every entry is 0.0, whatever the partition says. Otherwise each knot
    // gives 1.0 or 0.0, the last one being read at n - 0.01 as in inq_visible.
    const bool bone_valid = bone != nullptr && bone->valid;
    double* d = out.inq_data_ptr();
    for (int i = 0; i <= n; ++i)
        d[i] = (bone_valid && visibility.inq(std::min(static_cast<double>(i), n - 0.01))) ? 1.0 : 0.0;
    return out;
}

}  // namespace BodySculpting
