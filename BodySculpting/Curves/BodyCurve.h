// BodyCurve: one outline curve of a person's body, a cubic spline in image
// coordinates along one side of one skeleton bone, with a frame built on that
// bone in which a point is (U, V): U the place along the curve in spline-index
// units (knot i of a curve whose table matches its spline has U = i), V the
// distance from the bone in units of the curve's unit distance. Statistics,
// the curve-set positioner, estimation and warping work in that frame; drawing
// and overlap tests use the spline. The curve also keeps the image points the
// user constrained it to, a validity flag and a visibility partition over the
// curve parameter [0, n] (true = visible).
//
// The frame. P0, P1 are the bone's joints, u the unit distance, N the bone's
// left unit normal (y, -x) of P1 - P0 when the curve is left of the bone (image
// y downwards), else the right one. The joint vectors a0, a1 are N u at a
// perpendicular end, or the combined normal of the curve's bone and the first
// other bone at that joint at a joined end. The bone quad has the corners
// A = P0 + (P1 - P0) s, B = Q0 + (Q1 - Q0) s, C = P0 + (P1 - P0) e,
// D = Q0 + (Q1 - Q0) e (Qk = Pk + ak, s and e the start and end parameters);
// the projective map H takes the unit square's (0, 0), (0, 1), (1, 0), (1, 1)
// onto A, B, C, D.
//
// Decisions:
// - A joined end with no other bone at its joint uses the perpendicular end
//   N u.
// - H and its inverse are cached and reused while both were computed for the
//   bone's current joint positions (exact equality). Neighbouring bones, which
//   move the joined joint vectors, and the parameters are seen only after
//   precalculate_transforms, update_offsets_from_spline or a unit-distance
//   setter. Both caches are refreshed together, so one never outlives the
//   joint positions the other was computed for.
// - inq_bone_coords_const_skel uses the caches as they are, stale or not
//   (with the number of splines they were made for); with no cache computed
//   yet it warns and gives an unset (0, 0). The other conversions follow a
//   change of the number of splines at once.
// - A frame that cannot be built (no bone, a bone of zero length, a unit
//   distance of 0) warns; the conversions then give an unset (0, 0).
//
// Records read into a curve must match its layout once it has one (after
// initialise or a first successful read): the same bone name, side and
// segment count, a spline of that many segments (or none), a partition inside
// [0, n] and a knot table of n + 1 entries (or none). Anything else fails the
// read with a warning and leaves the curve as it was.
//
// One thread at a time; coordinate queries may refresh the caches, so even
// they modify the curve.
#pragma once

#include "BodySculpting/Curves/BodyCurveParams.h"
#include "BodySculpting/Curves/BodyCurveTransform.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyCurveSet;
class BodyModel;
class BodyModelProject;
class SkeletonEdge;

class BodyCurve
{
public:
    // An empty spline, default parameters, all hidden, an empty table, unit
    // distance 0, no bone, invalid, both caches stale.
    explicit BodyCurve(BodyCurveSet* set);
    // As above, valid, then read_from_xml(node).
    BodyCurve(const HLXVisionLib::VXmlNode& node, BodyCurveSet* set);
    // Every field of other (bone pointer, constraints, spline, parameters,
    // validity, unit distance, visibility, table, caches), belonging to set.
    BodyCurve(const BodyCurve& other, BodyCurveSet* set);
    BodyCurve(const BodyCurve&) = delete;
    BodyCurve& operator=(const BodyCurve&) = delete;
    ~BodyCurve();

    // Stores the bone and the parameters, makes the table the identity of
    // n + 1 entries, then update_curve_validity(). A segment count outside
    // 1 .. BodyCurveParams::max_no_splines warns and changes nothing.
    void initialise(SkeletonEdge* bone, const BodyCurveParams& params);

    // --- Owner and identity -------------------------------------------------
    BodyCurveSet* inq_curve_set() const { return curve_set; }
    void set_curve_set(BodyCurveSet* set) { curve_set = set; }
    // Through the curve set; null without one.
    BodyModel* inq_body_model() const;
    BodyModelProject* inq_body_model_project() const;
    // This curve's position in its set, -1 without a set or when absent.
    int inq_curve_index_in_set() const;
    SkeletonEdge* inq_bone() const { return bone; }
    // Points the curve at a bone (after a copy of the skeleton); both caches
    // become stale.
    void set_bone(SkeletonEdge* b);
    // The bone's name equals name; false without a bone.
    bool inq_bone_used(const HLXVisionLib::VString& name) const;
    bool inq_bone_used(const SkeletonEdge* b) const { return b != nullptr && b == bone; }
    int inq_no_splines() const { return params.no_splines; }

    // --- Frame --------------------------------------------------------------
    // The joint vector at the first (j <= 0) or second (j >= 1) joint.
    HLXVisionLib::VPoint2D inq_vec_from_bone_at_joint(int j) const;
    // The corner vector at the joint of a (the neighbouring bone) and b (the
    // curve's bone), of length u times the mitre factor, or u sqrt(2) at a
    // joint bent beyond 270 or below 45 degrees when angle_flag is set.
    HLXVisionLib::VPoint2D combine_normals(const SkeletonEdge* a, const SkeletonEdge* b, bool angle_flag) const;
    // A, B, C, D as corners 1 to 4; the unit square without a bone.
    HLXVisionLib::VQuad inq_bone_quad() const;
    // The cached maps, refreshed when stale.
    const HLXVisionLib::VTransform2DProj& inq_transform_to_unit_square();
    const HLXVisionLib::VTransform2DProj& inq_transform_from_unit_square();
    // (U, V) of an image point.
    HLXVisionLib::VPoint2D inq_bone_coords(const HLXVisionLib::VPoint2D& p);
    // The same for many points at once into out (resized, its storage
    // reused), the frame refreshed once; equal to the point-by-point results.
    void inq_bone_coords(const std::vector<HLXVisionLib::VPoint2D>& points, std::vector<HLXVisionLib::VPoint2D>* out);
    HLXVisionLib::VPoint2D inq_bone_coords_const_skel(const HLXVisionLib::VPoint2D& p) const;
    // The image point of (U, V); U is clipped to [0, n].
    HLXVisionLib::VPoint2D inq_image_coords(const HLXVisionLib::VPoint2D& uv);
    void inq_image_coords(const std::vector<HLXVisionLib::VPoint2D>& uv, std::vector<HLXVisionLib::VPoint2D>* out);
    // Image point of (U, 1) minus image point of (U, 0).
    HLXVisionLib::VPoint2D inq_vec_from_bone(double U);
    // The bone point at clip(U, 0, n) / n between the joints.
    HLXVisionLib::VPoint2D inq_bone_posn_in_image(double U) const;
    // The spline at parameter t.
    HLXVisionLib::VPoint2D inq_curve_posn_in_image(double t) const;
    // V of the spline at t; the mean V over the knots; the knots' V as a
    // column of n + 1 (empty, with a warning, unless the spline has n
    // segments).
    double inq_bone_y(double t);
    double inq_mean_bone_y();
    HLXVisionLib::VArray inq_bone_y_array_from_spline();
    // Refreshes both maps, then sets the table so that knot i has U = i.
    void update_offsets_from_spline();
    // The table's absolute positions (BodyCurveTransform::set).
    void set_offsets(const HLXVisionLib::VArray& positions);
    // Marks both maps stale and recomputes them.
    void precalculate_transforms();
    void set_unit_distance_from_bone(double u);
    // u = length x mean_dist, then the maps are recomputed.
    void set_unit_distance_from_bone_by_bone_length(double length);
    double inq_unit_distance_from_bone() const { return unit_distance_from_bone; }
    // Bone length x mean_dist and x max_dist; 0 without a bone.
    double inq_mean_distance_param_in_pixels() const;
    double inq_max_distance_param_in_pixels() const;

    // --- Shape and points ---------------------------------------------------
    // The n + 1 knots as an open contour when valid, else empty.
    HLXVisionLib::VContour inq_contour() const;
    // The spline's Bezier control points, 3n + 1; none for an empty spline.
    HLXVisionLib::VPoint2DVec inq_bezier_curve_points() const;
    // The spline rebuilt from 3n + 1 Bezier control points; another count
    // warns and changes nothing (false).
    bool set_bezier_curve_points(const HLXVisionLib::VPoint2DVec& points);
    void reset_constraints() { constrained_points = HLXVisionLib::VPoint2DVec(); }

    // --- Validity and visibility --------------------------------------------
    // Valid when the bone is, except on the inner side of a joint folded
    // below 50 degrees.
    void update_curve_validity();
    // All visible when valid, else all hidden.
    void reset_visibility_partition();
    // The partition at min(t, n - 0.01), at 0.001 and at n - 0.001.
    bool inq_visible(double t) const;
    bool inq_start_visible() const;
    bool inq_end_visible() const;
    // Visible pieces of at most that length become hidden.
    void set_smallest_visible_curve_size(double length);
    // The visible length within [a, b] over b - a, in [0, 1]; 0 when b <= a.
    double inq_visibility_percentage(double a, double b) const;
    // One open contour per visible piece of [0, n], in order.
    HLXVisionLib::VContourVec inq_visible_contours() const;
    // n + 1 rows: 1 where visible and the bone is valid, else 0.
    HLXVisionLib::VArray inq_visibility_vector() const;

    // --- Encodings ----------------------------------------------------------
    // Element "body_curve": "constrained_points", "unit_distance_from_bone",
    // "curve_valid", the spline's and the parameters' elements, "offsets_1D"
    // (the table's absolute positions). No visibility.
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Without "offsets_1D" the table becomes the identity.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);
    // Constrained points, unit distance (double), validity, spline,
    // visibility, parameters. The table is not stored and stays as it is.
    bool write_binary(HLXVisionLib::VFile& file) const;
    bool read_binary(HLXVisionLib::VFile& file);
    // Constrained points, unit distance (float), validity, spline,
    // visibility, table, parameters. A refused record also puts the stream
    // into a failed state.
    void write_to_stream(ZWStream& stream) const;
    bool read_from_stream(ZRStream& stream);

    // --- The frame's arithmetic ---------------------------------------------
    // On one point, shared by the single-point and list forms so that both
    // give the same bits. With g the inverse of H and h = H, row-major, and
    // (X, Y, W) = g (px, py, 1), the unit forms are six linear forms in
    // (px, py, 1), in pairs (n X, Y), (k, a1), (W, a0) with n the number of
    // splines, a0 = h31 X + h33 W, a1 = a0 + h32 W and k = a0 + h32 Y; each
    // pair as its px, py and constant coefficients. The image forms are h's
    // entries in pairs: (h11, h21) / n, (h13, h23), (h12, h22),
    // (h31, h31) / n, (h33, h32 + h33), then h32 and n.
    static const int no_unit_forms = 18;
    static const int no_image_forms = 12;
    static void make_unit_forms(const double* g, const double* h, int n, double* forms);
    static void make_image_forms(const double* h, int n, double* forms);
    // s = n x (x the first unit-square coordinate) and V of (px, py); the
    // image point of unit-square x = s / n and V = v.
    static void unit_s_and_v(const double* forms, double px, double py, double* s_out, double* v_out);
    static void image_point(const double* forms, double s, double v, double* x_out, double* y_out);
    // VClipDouble(x, lo, hi), in the form of a SIMD min and max.
    static double clip(double x, double lo, double hi)
    {
        return BodyCurveTransform::at_least(lo, BodyCurveTransform::at_most(hi, x));
    }
    // Neither a nor b is infinite or NaN, in one comparison.
    static bool both_finite(double a, double b) { return (a - a) + (b - b) == 0.0; }
#if defined(__SSE2__)
    // The same three on SSE2 pairs: (s, v), (x, y), both lanes finite.
    static __m128d unit_pair(const double* forms, double px, double py);
    static __m128d image_pair(const double* forms, double s, double v);
    static bool both_finite(__m128d ab);
#endif

    // The points the curve has been constrained through (image pixels).
    HLXVisionLib::VPoint2DVec constrained_points;
    HLXVisionLib::VCubicSplineCurve2D spline;
    // Changes of the parameters reach the frame at the next refresh (see
    // precalculate_transforms).
    BodyCurveParams params;
    bool curve_valid = false;
    HLXVisionLib::VPartition visibility;
    BodyCurveTransform transform;

private:
    // Everything a record carries, read before anything is changed.
    struct Record;
    // Checks a record against this curve's layout; warns with where.
    bool accept_record(const Record& r, const char* where) const;
    void take_record(Record& r);

    // Recomputes both maps when either is stale or the joints moved; false
    // when no frame can be built.
    bool refresh_transforms();
    // The unit and image forms of the maps for the current number of splines.
    void make_forms();
    // The maps are valid and were computed for the bone's joints where they
    // are now; frame_current also wants the forms made for the current
    // number of splines.
    bool joints_current() const;
    bool same_joints(const HLXVisionLib::VGraph2DVertex* a, const HLXVisionLib::VGraph2DVertex* b) const;
    bool frame_current() const;
    void mark_stale();
    // The cached inverse of H applied to p.
    HLXVisionLib::VPoint2D apply_to_unit(const HLXVisionLib::VPoint2D& p) const;
    // (U, V) of p from the caches as they are.
    HLXVisionLib::VPoint2D bone_coords_from_cache(const HLXVisionLib::VPoint2D& p) const;
    HLXVisionLib::VPoint2D image_coords_from_cache(const HLXVisionLib::VPoint2D& uv) const;
    // The conversions when the frame is not current: refreshed first, an
    // unset (0, 0) when it cannot be built.
    __attribute__((cold, noinline)) HLXVisionLib::VPoint2D bone_coords_after_refresh(const HLXVisionLib::VPoint2D& p);
    __attribute__((cold, noinline)) HLXVisionLib::VPoint2D image_coords_after_refresh(
        const HLXVisionLib::VPoint2D& uv);

    BodyCurveSet* curve_set = nullptr;
    SkeletonEdge* bone = nullptr;
    double unit_distance_from_bone = 0.0;
    HLXVisionLib::VTransform2DProj to_unit_square;
    bool to_unit_square_valid = false;
    HLXVisionLib::VTransform2DProj from_unit_square;
    bool from_unit_square_valid = false;
    // The bone's joints (x0, y0, x1, y1) the maps were computed for.
    double cached_joints[4] = {0, 0, 0, 0};
    // The conversions' forms of H and its inverse (make_image_forms,
    // make_unit_forms), both made for forms_no_splines splines.
    alignas(16) double image_forms[no_image_forms] = {};
    alignas(16) double unit_forms[no_unit_forms] = {};
    // stale_forms (INT_MIN) while the maps are stale.
    int forms_no_splines = stale_forms;
    static constexpr int stale_forms = -2147483647 - 1;
    // The layout (bone name, side, segment count) is fixed once the curve
    // has been initialised or read.
    bool layout_fixed = false;
};

// --- Per-point paths -----------------------------------------------------------
// Inline, so that a caller's loop over points makes no call per point.

// x, the first unit-square coordinate of (px, py), and V, its place along the
// cross segment from H(x, 0) to H(x, 1). With (X, Y, W) = g (px, py, 1),
// x = X / W and y = Y / W; along the image of the line x the map is
// projective in y, with denominators w0, w1 and wy = w0 + h32 y at y = 0, 1
// and y, and the point at y lies y w1 / wy of the way along the segment.
// Scaled by W these are a0, a1 and k, so x and V share one division; all six
// are linear in the point, which keeps the chain to the division short:
// s = n X k / (W k), V = Y a1 / (W k). A point the frame cannot place (on the
// line at infinity, or with an end of its cross segment at infinity) gives
// values that are not finite. Each pair of forms is one SSE2 vector, lane by
// lane the same operations as the scalar statement beside it.
#if defined(__SSE2__)
inline __m128d BodyCurve::unit_pair(const double* f, double px, double py)
{
    const __m128d P = _mm_set1_pd(px), Q = _mm_set1_pd(py);
    const auto form = [&](const double* c) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(c), P), _mm_mul_pd(_mm_load_pd(c + 2), Q)),
                          _mm_load_pd(c + 4));
    };
    const __m128d A = form(f), B = form(f + 6), C = form(f + 12);  // (n X, Y), (k, a1), (W, a0)
    const __m128d AB = _mm_mul_pd(A, B), CB = _mm_mul_pd(C, B);     // (n X k, Y a1), (W k, a0 a1)
    const __m128d at_infinity = _mm_cmpeq_sd(_mm_unpackhi_pd(CB, CB), _mm_setzero_pd());
    const __m128d r = _mm_div_sd(_mm_set_sd(1.0), _mm_andnot_pd(at_infinity, CB));
    return _mm_mul_pd(AB, _mm_unpacklo_pd(r, r));
}

inline bool BodyCurve::both_finite(__m128d ab)
{
    return _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(ab, ab), _mm_setzero_pd())) == 3;
}
#endif

inline void BodyCurve::unit_s_and_v(const double* f, double px, double py, double* s_out, double* v_out)
{
#if defined(__SSE2__)
    const __m128d sv = unit_pair(f, px, py);
    *s_out = _mm_cvtsd_f64(sv);
    *v_out = _mm_cvtsd_f64(_mm_unpackhi_pd(sv, sv));
#else
    const double Xn = f[0] * px + f[2] * py + f[4], Y = f[1] * px + f[3] * py + f[5];
    const double k = f[6] * px + f[8] * py + f[10], a1 = f[7] * px + f[9] * py + f[11];
    const double W = f[12] * px + f[14] * py + f[16], a0 = f[13] * px + f[15] * py + f[17];
    const double r = 1.0 / (a0 * a1 == 0.0 ? 0.0 : W * k);
    *s_out = Xn * k * r;
    *v_out = Y * a1 * r;
#endif
}

// H(x, 0) + (H(x, 1) - H(x, 0)) v over the common denominator w0 w1, x = s / n:
// (A (w1 - h32 v) + B w0 v) / (w0 w1), A being H's numerators at (x, 0) and
// B its second column; the numerators are formed beside the division.
#if defined(__SSE2__)
inline __m128d BodyCurve::image_pair(const double* f, double s, double v)
{
    const __m128d S = _mm_set1_pd(s);
    const __m128d w = _mm_add_pd(_mm_mul_pd(_mm_load_pd(f + 6), S), _mm_load_pd(f + 8));  // (w0, w1)
    const __m128d w1 = _mm_unpackhi_pd(w, w);
    const __m128d d = _mm_div_sd(_mm_set_sd(1.0), _mm_mul_sd(w, w1));
    const __m128d V = _mm_set_sd(v);
    const __m128d t = _mm_sub_sd(w1, _mm_mul_sd(_mm_load_sd(f + 10), V)), u = _mm_mul_sd(w, V);
    const __m128d xy = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(f), S), _mm_load_pd(f + 2)),
                                             _mm_unpacklo_pd(t, t)),
                                  _mm_mul_pd(_mm_load_pd(f + 4), _mm_unpacklo_pd(u, u)));
    return _mm_mul_pd(xy, _mm_unpacklo_pd(d, d));
}
#endif

inline void BodyCurve::image_point(const double* f, double s, double v, double* x_out, double* y_out)
{
#if defined(__SSE2__)
    const __m128d p = image_pair(f, s, v);
    *x_out = _mm_cvtsd_f64(p);
    *y_out = _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
#else
    const double w0 = f[6] * s + f[8], w1 = f[7] * s + f[9];
    const double d = 1.0 / (w0 * w1);
    const double t = w1 - f[10] * v, u = w0 * v;
    *x_out = ((f[0] * s + f[2]) * t + f[4] * u) * d;
    *y_out = ((f[1] * s + f[3]) * t + f[5] * u) * d;
#endif
}

inline bool BodyCurve::joints_current() const
{
    if (!(to_unit_square_valid & from_unit_square_valid) || bone == nullptr)
        return false;
    const auto* a = static_cast<const HLXVisionLib::VGraph2DVertex*>(bone->inq_vertex1());
    const auto* b = static_cast<const HLXVisionLib::VGraph2DVertex*>(bone->inq_vertex2());
    if (a == nullptr || b == nullptr)
        return false;
    return same_joints(a, b);
}

// Equal bits: a joint that moved, or a zero that changed its sign, makes the
// maps stale; a NaN joint never gave a frame.
inline bool BodyCurve::same_joints(const HLXVisionLib::VGraph2DVertex* a, const HLXVisionLib::VGraph2DVertex* b) const
{
#if defined(__SSE2__)
    const __m128i same = _mm_and_si128(
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&a->position.x)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cached_joints[0]))),
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&b->position.x)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cached_joints[2]))));
    return _mm_movemask_epi8(same) == 0xffff;
#else
    return std::memcmp(&a->position.x, &cached_joints[0], sizeof(double)) == 0 &&
           std::memcmp(&a->position.y, &cached_joints[1], sizeof(double)) == 0 &&
           std::memcmp(&b->position.x, &cached_joints[2], sizeof(double)) == 0 &&
           std::memcmp(&b->position.y, &cached_joints[3], sizeof(double)) == 0;
#endif
}

// The forms are made only with both maps and a bone, and go stale with them.
inline bool BodyCurve::frame_current() const
{
    if (forms_no_splines != params.no_splines)
        return false;
    const auto* a = static_cast<const HLXVisionLib::VGraph2DVertex*>(bone->inq_vertex1());
    const auto* b = static_cast<const HLXVisionLib::VGraph2DVertex*>(bone->inq_vertex2());
    return a != nullptr && b != nullptr && same_joints(a, b);
}

inline HLXVisionLib::VPoint2D BodyCurve::bone_coords_from_cache(const HLXVisionLib::VPoint2D& p) const
{
#if defined(__SSE2__)
    const __m128d sv = unit_pair(unit_forms, p.x, p.y);
    if (!both_finite(sv))
        return HLXVisionLib::VPoint2D(0.0, 0.0, false);
    const double s = _mm_cvtsd_f64(sv), v = _mm_cvtsd_f64(_mm_unpackhi_pd(sv, sv));
#else
    double s = 0.0, v = 0.0;
    unit_s_and_v(unit_forms, p.x, p.y, &s, &v);
    if (!both_finite(s, v))
        return HLXVisionLib::VPoint2D(0.0, 0.0, false);
#endif
    const BodyCurveTransform::InverseGrid grid = transform.inq_inverse_grid();
    return HLXVisionLib::VPoint2D(grid.cells != nullptr ? grid.apply_finite(s) : transform.apply_inverse_function(s),
                                  v);
}

inline HLXVisionLib::VPoint2D BodyCurve::image_coords_from_cache(const HLXVisionLib::VPoint2D& uv) const
{
    const double s = transform.apply_function_from_zero(clip(uv.x, 0.0, image_forms[11]));
#if defined(__SSE2__)
    const __m128d p = image_pair(image_forms, s, uv.y);
    if (!both_finite(p))
        return HLXVisionLib::VPoint2D(0.0, 0.0, false);
    return HLXVisionLib::VPoint2D(_mm_cvtsd_f64(p), _mm_cvtsd_f64(_mm_unpackhi_pd(p, p)));
#else
    double x = 0.0, y = 0.0;
    image_point(image_forms, s, uv.y, &x, &y);
    if (!both_finite(x, y))
        return HLXVisionLib::VPoint2D(0.0, 0.0, false);
    return HLXVisionLib::VPoint2D(x, y);
#endif
}

// The frame is almost always current: the refresh is a call of its own,
// out of the callers' loops.
inline HLXVisionLib::VPoint2D BodyCurve::inq_bone_coords(const HLXVisionLib::VPoint2D& p)
{
    if (__builtin_expect(frame_current(), 1))
        return bone_coords_from_cache(p);
    return bone_coords_after_refresh(p);
}

inline HLXVisionLib::VPoint2D BodyCurve::inq_image_coords(const HLXVisionLib::VPoint2D& uv)
{
    if (__builtin_expect(frame_current(), 1))
        return image_coords_from_cache(uv);
    return image_coords_after_refresh(uv);
}

}  // namespace BodySculpting
