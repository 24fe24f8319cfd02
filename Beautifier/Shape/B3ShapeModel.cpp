/*
 * Turns a face's markup points into a shape, bends it by a list of parameters and gives matching
 * points and triangles for warping the image. load_shape_data1 and load_meshdata fill the example
 * shapes and index tables the rest relies on, and regularise completes partly set markup.
 * set_params aligns the shape to the mean, predicts a target from similar training shapes and
 * blends it with delta shapes into current_shape, which calc_warp_points reads. Results are
 * cached: rebuild_3d, warp_points_dirty and an empty target_shape mark what must be made again.
 */
#include "Beautifier/Shape/B3ShapeModel.h"

#include "Beautifier/Makeup/FindPointName.h"
#include "Beautifier/Makeup/MeshData.h"
#include "Beautifier/MarkupData.h"
#include "Beautifier/ModelData/ZbData.h"
#include "Beautifier/Shape/Extract3DFrom2D.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZStringArray.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZRunLengthMaskArray.h"
#include "ZLibrary/Geometry/ZShapeAligner.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// One flag for the process, not one per model: set_constrain_markup changes what regularise does
// in every B3ShapeModel.
bool s_constrain_markup = false;

// "##00" and the three digits.
ZString point_name(int digits)
{
    // Digits 387 give "##00387", seven characters and a zero; snprintf would cut a longer result
    // to fit the buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "##00%03d", digits);
    return ZString(buf);
}

bool finite(const ZVector& v)
{
    for (int k = 0; k < v.inq_size(); ++k)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

bool finite(const ZMatrix& m)
{
    const double* d = m.inq_data();
    for (int k = 0; k < m.inq_no_elements(); ++k)
        if (!std::isfinite(d[k]))
            return false;
    return true;
}

// Every entry of a (nested) index table to -1: absent.
void clear_table(int& i)
{
    i = -1;
}

// Goes down through nested arrays until the int overload takes over, so one call clears a table of
// any depth.
template <class T, size_t N>
void clear_table(std::array<T, N>& a)
{
    for (T& e : a)
        clear_table(e);
}

// Gives each absent entry the index before it. Working upwards lets a value run through a whole
// gap: {5, -1, -1, 8} becomes {5, 5, 5, 8}. Absent entries at the start stay -1 for fill_backward.
// The flags are set when something is copied and never cleared here.
template <size_t N>
void fill_forward(std::array<int, N>& a, bool* incomplete, bool* forward)
{
    for (size_t k = 1; k < N; ++k)
        if (a[k] < 0 && a[k - 1] >= 0) {
            a[k] = a[k - 1];
            if (incomplete)
                *incomplete = true;
            if (forward)
                *forward = true;
        }
}

template <size_t N>
void fill_backward(std::array<int, N>& a, bool* incomplete)
{
    // k is unsigned, so the test comes before the decrement and the loop ends at 0 without
    // wrapping round. Going downwards fills a whole leading gap: {-1, -1, 7} becomes {7, 7, 7}.
    for (size_t k = N - 1; k-- > 0;)
        if (a[k] < 0 && a[k + 1] >= 0) {
            a[k] = a[k + 1];
            if (incomplete)
                *incomplete = true;
        }
}

// The 3 x 3 inverse by cofactors; the identity when it is singular or not
// finite.
ZMatrix33 safe_inverse(const ZMatrix33& a)
{
    const double* m = a.m;
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    // Written as a negated comparison so that a determinant that is not a number also ends in the
    // identity.
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det))
        return ZMatrix33(ZMatrix33::ZMatrix33_identity);
    ZMatrix33 r(c0 / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det, c1 / det,
                (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det, c2 / det,
                (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det);
    return r;
}

ZMatrix33 mul33(const ZMatrix33& a, const ZMatrix33& b)
{
    ZMatrix33 r(ZMatrix33::ZMatrix33_zero);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += a.m[3 * i + k] * b.m[3 * k + j];
            r.m[3 * i + j] = s;
        }
    return r;
}

// Moore-Penrose pseudo-inverse by Eigen's complete orthogonal
// decomposition (rank-revealing QR): the normal equations would square the
// training shapes' condition.
bool pseudo_inverse(const ZMatrix& a, ZMatrix* out)
{
    const int m = a.inq_rows(), n = a.inq_cols();
    if (m == 0 || n == 0 || !finite(a))
        return false;
    Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> e(a.inq_data(), m, n);
    const Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(e);
    // The result is asked for in row-major order because its raw data is handed to a ZMatrix,
    // whose elements are read row by row above; Eigen's default order would transpose the values.
    const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> p = cod.pseudoInverse();
    ZMatrix z(n, m, p.data());
    if (!finite(z))
        return false;
    *out = z;
    return true;
}

// Applies a fit's inverse so that it undoes params exactly: the inverse
// turns about the mapped centre.
void apply_inverse(ZVector& v, const ZVector& t, double cx, double cy)
{
    ZVector inv;
    ZShapeAligner::invert(t, inv);
    // The forward transform carries its centre along: centre (100, 50) with a shift of (10, -5)
    // ends at (110, 45), and that is where the inverse has to turn and scale.
    ZShapeAligner::apply_transform(v, inv, cx + t[0], cy + t[1]);
}

}  // namespace

// Multiplies the lip gap below which find_if_mouth_shut calls a mouth shut; a larger value makes
// more mouths count as shut.
double B3ShapeModel::s_mouth_shut_scale = 1.0;

// t = 0 gives a and t = 1 gives b, with no clamping in between. The shorter vector is read as
// zeros past its end: {2, 4} and {6} at t = 0.25 give {3, 3}.
ZVector zvector_lerp(const ZVector& a, const ZVector& b, double t)
{
    const int n = std::max(a.inq_size(), b.inq_size());
    ZVector out(n);
    for (int k = 0; k < n; ++k) {
        const double x = k < a.inq_size() ? a[k] : 0.0;
        const double y = k < b.inq_size() ? b[k] : 0.0;
        out[k] = x * (1.0 - t) + y * t;
    }
    return out;
}

B3ShapeModel::B3ShapeModel() : hair(std::make_unique<HairShape>())
{
    delete_point_indexes();
}

B3ShapeModel::~B3ShapeModel()
{
    delete_point_indexes();
}

// --- Loading ------------------------------------------------------------------

void B3ShapeModel::load_shape_data1(const ZbData& data)
{
    point_set = data.point_set;
    for (int r = 0; r < no_regions; ++r)
        region_flags[r] = data.region_flags[r];
    visible_points = data.visible_points;
    aux_shape_a = data.aux_shape_a;
    aux_shape_b = data.aux_shape_b;
    aux_shape_c = data.aux_shape_c;
    aux_shape_d = data.aux_shape_d;
    aux_shape_e = data.aux_shape_e;
    template_triangles = data.template_triangles;
    mirror_map = data.mirror_map;
    excluded_points = data.excluded_points;
    training_shapes = data.training_shapes;
    for (int e = 0; e < no_example_shapes; ++e)
        example_shapes[e] = data.example_shapes[e];
    hold_flags = data.hold_flags;
    column_flags_open = data.column_flags_open;
    column_flags_shut = data.column_flags_shut;

    // Slot 14 is the mean shape that the alignments are made against. The spread of its y values
    // is kept because compute_prediction derives the width of its smoothing from it.
    const ZVector& mean = example_shapes[14];
    ZVector ys(mean.inq_size() / 2);
    for (int i = 0; i < ys.inq_size(); ++i)
        ys[i] = mean[2 * i + 1];
    double m = 0.0;
    mean_shape_y_sd = 0.0;
    if (ys.inq_size() > 0)
        ys.calc_mean_and_sd(m, mean_shape_y_sd);

    // Each direction vector gives a point a local frame: the first axis is the vector at its own
    // length, the second the unit perpendicular. For (3, 4) the rows are (3, 0.8) and (4, -0.6),
    // the determinant is -5 and the inverse rows are (0.12, 0.16) and (0.8, -0.6), so (3, 4)
    // itself measures 1 along and 0 across.
    const ZVector& dv = data.direction_vectors;
    const int n = dv.inq_size() / 2;
    frame_row0 = ZVector(2 * n);
    frame_row1 = ZVector(2 * n);
    frame_inverse_row0 = ZVector(2 * n);
    frame_inverse_row1 = ZVector(2 * n);
    for (int i = 0; i < n; ++i) {
        const double x = dv[2 * i], y = dv[2 * i + 1];
        const double l = std::sqrt(x * x + y * y);
        // A point without a usable direction keeps the identity. Its first inverse entry is then
        // exactly 1, which makes compute_prediction leave the point out of the damping.
        double a = 1, b = 0, c = 0, d = 1;
        if (l > 0.0 && std::isfinite(l)) {
            a = x;
            b = y / l;
            c = y;
            d = -x / l;
        }
        const double det = a * d - b * c;
        frame_row0[2 * i] = a;
        frame_row0[2 * i + 1] = b;
        frame_row1[2 * i] = c;
        frame_row1[2 * i + 1] = d;
        if (det != 0.0 && std::isfinite(det)) {
            frame_inverse_row0[2 * i] = d / det;
            frame_inverse_row0[2 * i + 1] = -b / det;
            frame_inverse_row1[2 * i] = -c / det;
            frame_inverse_row1[2 * i + 1] = a / det;
        } else {
            frame_inverse_row0[2 * i] = 1.0;
            frame_inverse_row1[2 * i + 1] = 1.0;
        }
    }
    // Results made from earlier shape data must not outlive it: the next set_params has to select
    // training shapes and predict again.
    rebuild_3d = true;
    projected_shapes = ZMatrix();
    shapes_3d = ZMatrix();
    poses_3d = ZMatrix();
    point_warp_index = ZShortVectorN();
    current_shape = ZVector();
    target_shape = ZVector();
    selected_columns.clear();
}

void B3ShapeModel::load_meshdata(const ZbData& data)
{
    // The model gets its own mesh and markup objects, empty ones when data has none, so reset and
    // later point changes work on this model's markup. The mouth and set states are cleared after
    // the swap because reset acts on the new markup.
    mesh = data.mesh ? std::make_shared<MeshData>(*data.mesh) : std::make_shared<MeshData>();
    markup = data.markup ? std::make_shared<MarkupData>(*data.markup) : std::make_shared<MarkupData>();
    reset();
    delete_point_indexes();
    // fill_tables only ever raises these two flags, so they have to be lowered before it runs.
    lips_incomplete = false;
    lips_forward_filled = false;
    fill_tables();
}

void B3ShapeModel::delete_point_indexes()
{
    // A table entry of -1 means the point is absent; the shape lookups test for it, so a model
    // without mesh data finds no points instead of reading wrong ones.
    indexes_loaded = false;
    clear_table(temple_lines);
    clear_table(nose_lines);
    clear_table(inner_lips);
    clear_table(mouth_middle);
    clear_table(eyes);
    clear_table(eye_region_lines);
    clear_table(brows);
    clear_table(lips);
    clear_table(under_eye_quads);
    clear_table(outer_eye_quads);
    clear_table(cheeks);
    clear_table(nose_bridge_lines);
    clear_table(cheek_points);
    clear_table(head_loop);
    nose_tip_index = -1;
    nose_base_index = -1;
}

void B3ShapeModel::fill_tables()
{
    auto idx = [&](int digits) { return markup ? markup->get_point_index(point_name(digits)) : -1; };
    // Writes indexes slot by slot. The list must not have more names than the table has slots, and
    // slots beyond a shorter list keep what they held.
    auto fill = [&](auto& a, std::initializer_list<int> names) {
        size_t k = 0;
        for (int d : names)
            a[k++] = idx(d);
    };
    // Point set 1 needs other names in a few lines, for example 405 where the usual set has 414.
    const bool turned = point_set == 1;

    // Both inner lips run from corner 356 to corner 359 in seven slots, with facing points in the
    // same slot. set_mouth_shut and ensure_mouth_shrinks pair the lips by slot number, so the
    // order must be kept.
    fill(inner_lips[0], {356, 389, 388, 387, 390, 391, 359});
    fill(inner_lips[1], {356, 357, 362, 360, 361, 358, 359});
    for (auto& l : inner_lips) {
        // The direction of the filling tells which side of the mouth is missing. With corner 359
        // absent the last slot copies its neighbour and both flags rise; with only corner 356
        // absent the backward pass fills it and lips_forward_filled stays false.
        // inq_head_positions and inq_center_point choose their points by this.
        fill_forward(l, &lips_incomplete, &lips_forward_filled);
        fill_backward(l, &lips_incomplete);
    }
    fill(mouth_middle, {382, 383, 384, 385, 386});
    if (turned)
        fill(nose_lines[0], {412, 398, 397, 402, 413});
    else
        fill(nose_lines[0], {412, 401, 397, 402, 413});
    fill(nose_lines[1], {412, 400, 397, 399, 413});
    for (auto& l : nose_lines) {
        // Here the backward pass comes first, so a gap in the middle takes the point after it, not
        // the one before. No flags are raised: only the lips decide about incomplete markup.
        fill_backward(l, nullptr);
        fill_forward(l, nullptr, nullptr);
    }
    fill(lips[0][0], {356, 396, 395, 394, 393, 392, 359});
    // Copied after the filling loop so that the lip tables share the filled slots of the inner
    // lips.
    lips[0][1] = inner_lips[0];
    lips[1][0] = inner_lips[1];
    fill(lips[1][1], {356, 367, 363, 364, 365, 366, 359});
    for (auto* l : {&lips[0][0], &lips[1][1]}) {
        fill_forward(*l, nullptr, nullptr);
        fill_backward(*l, nullptr);
    }
    fill(temple_lines[0], {478, 477, 476});
    fill(temple_lines[1], {475, 474, 473});
    fill(eyes[0][0], {426, 429, 427, 430, 423});
    fill(eyes[0][1], {426, 428, 425, 431, 423});
    fill(eyes[1][0], {424, 433, 434, 437, 438});
    fill(eyes[1][1], {424, 432, 435, 436, 438});
    const int e = turned ? 405 : 414;
    fill(eye_region_lines[0][0][0], {476, 465, 448, 447, 446, 464, e});
    fill(eye_region_lines[0][0][1], {476, 426, 429, 427, 430, 423, e});
    fill(eye_region_lines[0][1][0], {476, 426, 428, 425, 431, 423, e});
    // Lines with fewer points repeat a name to fill their seven slots, so neighbouring entries can
    // be the same point.
    if (turned)
        fill(eye_region_lines[0][1][1], {476, 471, 470, 403, 403, 403, 405});
    else
        fill(eye_region_lines[0][1][1], {476, 471, 470, 403, 414, 414, 414});
    fill(eye_region_lines[1][0][0], {411, 459, 458, 457, 456, 455, 473});
    fill(eye_region_lines[1][0][1], {411, 424, 433, 434, 437, 438, 473});
    fill(eye_region_lines[1][1][0], {411, 424, 432, 435, 436, 438, 473});
    fill(eye_region_lines[1][1][1], {411, 408, 467, 468, 473, 473, 473});
    fill(brows[0][0], {465, 466, 449, 450, 451, 464});
    fill(brows[0][1], {465, 448, 447, 446, 464, 464});
    fill(brows[1][0], {459, 460, 461, 462, 463, 455});
    fill(brows[1][1], {459, 458, 457, 456, 455, 455});
    fill(under_eye_quads[0], {476, 423, 403, 471});
    fill(under_eye_quads[1], {424, 473, 468, 408});
    fill(outer_eye_quads[0], {477, 429, 470, 472});
    fill(outer_eye_quads[1], {437, 474, 469, 467});
    fill(cheeks[0], {416, 476, 405, 363, 372, 343});
    fill(cheeks[1], {422, 473, 405, 365, 371, 347});
    fill(nose_bridge_lines[0], {453, 444, 414});
    fill(nose_bridge_lines[1], {411, 440, 442});
    fill(cheek_points, {372, 371, 348, 351});
    // 496 stands at both ends, so that walking the table goes round the head and back to the
    // start.
    fill(head_loop, {496, 486, 416, 343, 345, 347, 422, 492, 496});
    nose_tip_index = idx(398);
    nose_base_index = idx(397);
    indexes_loaded = true;
}

void B3ShapeModel::set_face_places_size(int width, int height)
{
    face_places_width = width;
    face_places_height = height;
}

// --- Markup and shape input ---------------------------------------------------

void B3ShapeModel::set_markup_shape(const ZVector& points, bool keep_mouth_state)
{
    if (!markup)
        return;
    markup->set_points(points);
    markup_shape_changed(keep_mouth_state);
}

// To be called after the markup's points were changed. Unless the mouth state is to be kept, it is
// found again with the strict test. A shut mouth then has its lower lip drawn onto the upper one.
// The points go back through the markup itself, since set_markup_shape would call this method
// again.
void B3ShapeModel::markup_shape_changed(bool keep_mouth_state)
{
    if (!markup)
        return;
    mouth_state_kept = keep_mouth_state;
    if (!keep_mouth_state)
        mouth_shut = find_if_mouth_shut(false);
    if (mouth_shut) {
        ZVector p = inq_markup_shape();
        set_mouth_shut(p);
        markup->set_points(p);
    }
}

void B3ShapeModel::set_shape_data(const ZVector& shape, bool flag)
{
    shape_data = shape;
    bool bad = false;
    for (int k = 0; k < shape_data.inq_size(); ++k)
        if (!std::isfinite(shape_data[k])) {
            shape_data[k] = 0.0;
            bad = true;
        }
    if (bad)
        VWarn("B3ShapeModel::set_shape_data -- coordinates that are not finite read as 0\n");
    // An empty target_shape makes the next set_params predict anew, and rebuild_3d makes it choose
    // its training shapes again.
    target_shape = ZVector();
    rebuild_3d = true;
    // Without the flag calc_warp_points goes on using the source points and triangles of the
    // earlier shape and only renews the destination.
    if (flag)
        warp_points_dirty = true;
}

// Copies detected feature points into the markup, lets regularise fill in the others and returns
// the box of the points taken from the input, not of those filled in. The box is default-made when
// none was usable.
ZIntRect B3ShapeModel::set_shape_from_vpoints(const HLXVisionLib::VPoint2DVec& points, int width, int height)
{
    ZIntRect rect;
    if (!markup)
        return rect;
    bool first = true;
    for (unsigned i = 0; i < points.inq_no_points() && static_cast<int>(i) < no_feature_ids; ++i) {
        const char* name = find_point_name(static_cast<int>(i), 15);
        if (name == nullptr || !points[i].inq_is_set())
            continue;
        MarkupPoint* mp = markup->find_point(ZString(name));
        if (mp == nullptr)
            continue;
        // The feature points count y from the opposite edge: y = 100 in an image 480 high becomes
        // 380.
        const double x = points[i].x, y = height - points[i].y;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        mp->set_position(ZVector2(x, y));
        mp->set_is_set(2);
        // Converting a double beyond the int range is undefined, so the value is held within a
        // thousand million before rounding.
        const ZIntVector2 r(zroundoff(std::max(-1e9, std::min(1e9, x))), zroundoff(std::max(-1e9, std::min(1e9, y))));
        if (first) {
            rect = ZIntRect(r, r);
            first = false;
        } else {
            rect.x0 = std::min(rect.x0, r.x);
            rect.y0 = std::min(rect.y0, r.y);
            rect.x1 = std::max(rect.x1, r.x);
            rect.y1 = std::max(rect.y1, r.y);
        }
    }
    // Comes after the loop because it works from the points marked as set there.
    regularise(width, height);
    return rect;
}

void B3ShapeModel::reset()
{
    if (markup)
        markup->set_all_points_set(0);
    // An empty flag list no longer matches the number of points, so the next regularise makes a
    // new pseudo-inverse instead of using the cached one.
    regularise_set_flags = ZIntVector();
    regularise_last_points = ZVector();
    mouth_shut = false;
}

void B3ShapeModel::set_constrain_markup(bool on)
{
    s_constrain_markup = on;
}

bool B3ShapeModel::inq_constrain_markup()
{
    return s_constrain_markup;
}

void B3ShapeModel::set_hair_mask(ZGeneralPixelMap* mask)
{
    // A null mask keeps the hair mesh of the last call.
    if (mask == nullptr)
        return;
    ZVector pts;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    // Excluded points count neither for the mesh nor for the box, which would otherwise stretch to
    // positions with no meaning for this face. shape_data must have been set before.
    for (int i = 0; i < no_points(); ++i) {
        if (excluded(i))
            continue;
        const double x = shape_data[2 * i], y = shape_data[2 * i + 1];
        pts.insert_element_at_end(x);
        pts.insert_element_at_end(y);
        if (first) {
            x0 = x1 = x;
            y0 = y1 = y;
            first = false;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    auto clampi = [](double v) { return static_cast<int>(std::max(-1e9, std::min(1e9, v))); };
    // Rounds outwards so that the box holds every point used: 10.3 to 20.2 becomes 10 to 21.
    const ZIntRect rect(ZIntVector2(clampi(std::floor(x0)), clampi(std::floor(y0))),
                        ZIntVector2(clampi(std::ceil(x1)), clampi(std::ceil(y1))));
    hair->calc_hair_mesh(mask, rect, pts, false, false, false, 12);
    // The hair's points stand at the end of the warp points and take part in the triangulation, so
    // both have to be made again.
    warp_points_dirty = true;
}

// Only stored: the border points follow when the warp points are next remade, the face-height
// factor when calc_aligned_shapes next runs.
void B3ShapeModel::set_image_size(int width, int height)
{
    image_width = width;
    image_height = height;
}

// --- Queries ------------------------------------------------------------------

bool B3ShapeModel::excluded(int i) const
{
    // An index outside the table counts as not excluded, so with an empty table every point takes
    // part. in_region answers the other way: outside its table a point belongs to no region.
    return i >= 0 && i < excluded_points.inq_size() && excluded_points[i] != 0;
}

bool B3ShapeModel::in_region(int r, int i) const
{
    return i >= 0 && i < region_flags[r].inq_size() && region_flags[r][i] != 0;
}

ZVector2 B3ShapeModel::markup_position(const char* name) const
{
    if (!markup)
        return ZVector2();
    const MarkupPoint* p = markup->find_point(ZString(name));
    return p ? p->position : ZVector2();
}

ZVector2 B3ShapeModel::shape_point(const ZVector& s, int i) const
{
    // Lets callers pass a table entry without testing it: -1 or an index beyond the shape gives a
    // default point.
    if (i < 0 || 2 * i + 1 >= s.inq_size())
        return ZVector2();
    return s.inq_point(i);
}

ZVector B3ShapeModel::markup_points() const
{
    ZVector p;
    if (markup)
        markup->get_points(&p);
    return p;
}

ZVector B3ShapeModel::inq_markup_shape() const
{
    return markup_points();
}

int B3ShapeModel::inq_point_index(const char* name) const
{
    return markup ? markup->get_point_index(ZString(name)) : -1;
}

ZIntRect B3ShapeModel::inq_markup_bounding_box() const
{
    if (!markup)
        return ZIntRect();
    return ZIntRect::roundout(markup->inq_bounds_visible_pts());
}

double B3ShapeModel::inq_one_cm_in_pixels() const
{
    // The distance between the two points is taken as 25 cm, so 500 pixels give 20 pixels per cm.
    // The result is never below 1, also when the points are missing or not finite, because it
    // serves as a divisor.
    const double d = markup_position("##00489").inq_distance(markup_position("##00345")) / 25.0;
    return std::isfinite(d) && d > 1.0 ? d : 1.0;
}

double B3ShapeModel::inq_mouth_open_dist_cm() const
{
    return markup_position("##00387").inq_distance(markup_position("##00360")) / inq_one_cm_in_pixels();
}

ZVector2 B3ShapeModel::eye_center_of(const ZVector& s, int eye) const
{
    ZVector2 c;
    if (eye < 0 || eye > 1)
        return c;
    for (int lid = 0; lid < 2; ++lid)
        for (int k = 0; k < 5; ++k)
            c += shape_point(s, eyes[eye][lid][k]);
    // Ten slots are summed, five for each lid. Both lids begin and end with the same corner names,
    // so the corners weigh twice.
    return c / 10.0;
}

ZVector2 B3ShapeModel::mouth_center_of(const ZVector& s) const
{
    return (shape_point(s, inner_lips[0][3]) + shape_point(s, inner_lips[1][3])) / 2.0;
}

ZVector2 B3ShapeModel::inq_eye_center(int eye) const
{
    // Before the first set_params there is no bent shape yet, so the input shape answers.
    return eye_center_of(current_shape.is_empty() ? shape_data : current_shape, eye);
}

ZVector2 B3ShapeModel::inq_markup_eye_center(int eye) const
{
    return eye_center_of(markup_points(), eye);
}

ZVector2 B3ShapeModel::inq_mouth_center() const
{
    return mouth_center_of(current_shape.is_empty() ? shape_data : current_shape);
}

ZVector2 B3ShapeModel::inq_markup_mouth_center() const
{
    return mouth_center_of(markup_points());
}

ZVector2 B3ShapeModel::inq_chin_center() const
{
    return shape_point(current_shape, inq_point_index("##00345"));
}

ZVector2 B3ShapeModel::inq_forehead_center() const
{
    return shape_point(current_shape, inq_point_index("##00496"));
}

ZVector2 B3ShapeModel::inq_original_chin_center() const
{
    return markup_position("##00345");
}

ZVector2 B3ShapeModel::inq_original_forehead_center() const
{
    return markup_position("##00496");
}

ZVector2 B3ShapeModel::inq_original_nose_tip() const
{
    return markup_position("##00398");
}

ZVector2 B3ShapeModel::inq_center_point() const
{
    // Point 404 serves for a face with complete lips; otherwise the side that had to be filled in
    // decides between 418 and 420.
    if (!lips_incomplete)
        return markup_position("##00404");
    return markup_position(lips_forward_filled ? "##00418" : "##00420");
}

ZVector B3ShapeModel::inq_head_positions() const
{
    static const int frontal[] = {496, 497, 498, 492, 475, 474, 473, 469, 422, 371, 347, 346,
                                  345, 344, 343, 372, 416, 472, 476, 477, 478, 486, 494, 495};
    static const int profile[] = {496, 497, 498, 492, 475, 474, 473, 469, 422, 371, 347, 346, 345, 348,
                                  369, 344, 364, 360, 387, 394, 397, 523, 398, 404, 405, 479, 493, 489};
    static const int profile_forward[] = {496, 495, 494, 486, 478, 477, 476, 472, 416, 372,
                                          343, 344, 345, 352, 369, 346, 364, 360, 387, 394,
                                          397, 523, 398, 404, 405, 479, 493, 489};
    // The count must match the chosen table. The order matters as well: initialise_triangles joins
    // neighbours, and the last point to the first, as edges.
    const int* names = frontal;
    int count = 24;
    if (lips_incomplete) {
        names = lips_forward_filled ? profile_forward : profile;
        count = 28;
    }
    ZVector out;
    for (int k = 0; k < count; ++k) {
        const int i = inq_point_index(point_name(names[k]));
        // A point the markup or the shape lacks is left out, so the outline can be shorter than
        // its table and the points on either side become neighbours.
        if (i < 0 || 2 * i + 1 >= shape_data.inq_size())
            continue;
        out.insert_element_at_end(shape_data[2 * i]);
        out.insert_element_at_end(shape_data[2 * i + 1]);
    }
    return out;
}

ZIntRect B3ShapeModel::inq_special_copy_rect() const
{
    if (mouth_shut)
        return ZIntRect();
    const ZVector& s = current_shape.is_empty() ? shape_data : current_shape;
    bool first = true;
    ZIntRect r;
    for (int lid = 0; lid < 2; ++lid)
        for (int k = 0; k < 7; ++k) {
            const int i = inner_lips[lid][k];
            if (i < 0 || 2 * i + 1 >= s.inq_size())
                continue;
            const ZVector2 p = s.inq_point(i);
            // Written so that a coordinate that is not a number fails too; what passes fits an
            // int.
            if (!(std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9))
                continue;
            const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            if (first) {
                r = ZIntRect(ZIntVector2(x, y), ZIntVector2(x, y));
                first = false;
            } else {
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x);
                r.y1 = std::max(r.y1, y);
            }
        }
    if (first)
        return ZIntRect();
    // Gives the place the mouth interior is taken from, before its displacement: with an offset of
    // (5, -3) a box from x = 100 to 140 moves back to 95 to 135 before the border is added.
    r.translate(ZIntVector2(-special_copy_offset.x, -special_copy_offset.y));
    r.add_border(2);
    return r;
}

// Compares the eye distance with the nose's distance from the line through the eyes: 0 is
// plausible, 1 means the nose is too far off or the eyes coincide, 2 that it lies almost on the
// line. With eyes 100 apart, a nose 50 away has ratio 2 and passes, 80 away gives 1.25 and so 1, 1
// away gives 100 and so 2. A nose exactly on the line divides by zero, which is infinite and also
// gives 2.
int B3ShapeModel::check_eyes_and_nose(const ZVector2& eye1, const ZVector2& eye2, const ZVector2& nose)
{
    const double eyes_apart = eye1.inq_distance(eye2);
    if (!(eyes_apart > 0.0))
        return 1;
    const double to_line = std::fabs((eye2 - eye1).inq_cross_product(nose - eye1)) / eyes_apart;
    const double r = eyes_apart / to_line;
    if (r < 1.6)
        return 1;
    if (r > 60.0)
        return 2;
    return 0;
}

bool B3ShapeModel::find_if_mouth_shut(bool lenient) const
{
    const int ti = inq_point_index("##00387"), bi = inq_point_index("##00360");
    // A mouth whose middle lip points are unknown counts as open.
    if (ti < 0 || bi < 0)
        return false;
    const ZVector2 t = markup_position("##00387"), b = markup_position("##00360");
    if (inq_point_index("##00356") >= 0 && inq_point_index("##00359") >= 0) {
        const ZVector2 l = markup_position("##00356"), r = markup_position("##00359");
        const ZVector2 c = (l + r) / 2.0;
        // Turns the line between the corners by a right angle about its middle: corners (0, 0) and
        // (10, 0) give an axis from (5, 0) to (5, 10). Measured along it, the upper lip must lie
        // beyond the lower one; otherwise the lips touch or cross and the mouth is shut however
        // large the gap is.
        const ZVector2 e = c + ZVector2(-(r.y - l.y), r.x - l.x);
        if (t.inq_closest_interpolant(c, e) <= b.inq_closest_interpolant(c, e))
            return true;
    }
    // With 20 pixels per cm and a scale of 1, the strict limit is a gap of 6 pixels and the
    // lenient one 9.
    const double k = lenient ? 0.44999999999999996 : 0.3;
    return inq_mouth_open_dist_cm() < k * s_mouth_shut_scale;
}

// --- Mouth ----------------------------------------------------------------------

void B3ShapeModel::set_mouth_shut(ZVector& shape) const
{
    auto ok = [&](int i) { return i >= 0 && 2 * i + 1 < shape.inq_size(); };
    // Slots 0 and 6 are the corners, which both lips share, so only 1 to 5 need closing. The upper
    // lip stays where it is; the lower lip and the middle point, whose table starts one slot
    // later, are moved onto it. A slot without an upper point is left alone.
    for (int k = 1; k <= 5; ++k) {
        const int u = inner_lips[0][k];
        if (!ok(u))
            continue;
        const ZVector2 p = shape.inq_point(u);
        if (ok(inner_lips[1][k]))
            shape.set_point(inner_lips[1][k], p);
        if (ok(mouth_middle[k - 1]))
            shape.set_point(mouth_middle[k - 1], p);
    }
}

// Keeps the opening from growing beyond that of shape_data. A lip point farther from its pair's
// original middle than it was at first goes back to its original place; one that was 4 away may
// come to 2 but not to 6. Distances are taken after shifting by special_copy_offset, so that has
// to be set first.
void B3ShapeModel::ensure_mouth_shrinks(ZVector& shape) const
{
    const ZVector& ref = shape_data;
    auto ok = [&](int i) { return i >= 0 && 2 * i + 1 < shape.inq_size() && 2 * i + 1 < ref.inq_size(); };
    const ZVector2 o(special_copy_offset.x, special_copy_offset.y);
    auto limit = [&](int p, const ZVector2& m) {
        if (!ok(p))
            return;
        if (shape.inq_point(p).inq_distance(m + o) > ref.inq_point(p).inq_distance(m))
            shape.set_point(p, ref.inq_point(p) + o);
    };
    for (int k = 1; k <= 5; ++k) {
        const int u = inner_lips[0][k], l = inner_lips[1][k];
        if (!ok(u) || !ok(l))
            continue;
        const ZVector2 m = (ref.inq_point(u) + ref.inq_point(l)) / 2.0;
        limit(u, m);
        limit(l, m);
    }
    const ZVector2 c = inq_mouth_center();
    for (int p : {inner_lips[0][0], inner_lips[1][0], inner_lips[0][6], inner_lips[1][6]})
        limit(p, c);
}

// --- Helpers --------------------------------------------------------------------

ZMatrix33 B3ShapeModel::to_matrix33(ZVector v)
{
    // Reads the first nine values row by row; with fewer than nine the rest stays as in the
    // identity.
    ZMatrix33 m(ZMatrix33::ZMatrix33_identity);
    for (int k = 0; k < 9 && k < v.inq_size(); ++k)
        m.m[k] = v[k];
    return m;
}

// Replaces the first nine values and keeps those after them, so a pose keeps its offsets in places
// 9 and 10 when its 3 x 3 part changes.
ZVector B3ShapeModel::to_vector(ZMatrix33 m, ZVector v)
{
    if (v.inq_size() < 9)
        v.set_size(9, false);
    for (int k = 0; k < 9; ++k)
        v[k] = m.m[k];
    return v;
}

// Counts and reports only; putting the base shape into target_shape is left to the caller.
void B3ShapeModel::fallback(const char* why)
{
    ++no_fallbacks;
    VWarn("B3ShapeModel::set_params -- %s: the prediction is the base shape\n", why);
}

// Finds the shift, turn and scale t about (cx, cy) that carry b onto a, using the points marked in
// use. The order of the arguments matters: the caller applies t to the second shape. On false, t
// and the centre are not to be used.
bool B3ShapeModel::fit(const ZVector& a, const ZVector& b, const std::vector<char>& use, ZVector& t, double& cx,
                       double& cy) const
{
    const int n = std::min(a.inq_size(), b.inq_size()) / 2;
    ZVector ra, rb;
    for (int i = 0; i < n; ++i)
        if (i < static_cast<int>(use.size()) && use[static_cast<size_t>(i)]) {
            ra.insert_element_at_end(a[2 * i]);
            ra.insert_element_at_end(a[2 * i + 1]);
            rb.insert_element_at_end(b[2 * i]);
            rb.insert_element_at_end(b[2 * i + 1]);
        }
    // Fewer than two points cannot settle a shift, a turn and a scale together.
    if (ra.inq_size() < 4)
        return false;
    t = ZVector{0.0, 0.0, 1.0, 0.0};
    cx = cy = 0.0;
    bool ok;
    {
        // Coinciding points are the caller's fallback; the aligner's own
        // report would repeat it.
        ok = ZShapeAligner::find_transform(ra, rb, 7, t, cx, cy);
    }
    if (!ok || !finite(t) || !std::isfinite(cx) || !std::isfinite(cy))
        return false;
    // t[2] and t[3] hold turn and scale; both zero would shrink the shape to one point, and
    // apply_inverse could not undo it.
    return t[2] * t[2] + t[3] * t[3] > 0.0;
}

// --- Shape update -----------------------------------------------------------------

void B3ShapeModel::set_params(bool fast, const double* params, bool& changed, bool enabled, bool hold, bool pose_only)
{
    bool any = false;
    for (int k = 0; params != nullptr && k < no_params; ++k)
        if (params[k] != 0.0)
            any = true;
    // Nothing to do means the base shape and no displacement. target_shape is not touched, so
    // turning the parameters on again can reuse the cached prediction.
    if (!any || !enabled) {
        current_shape = shape_data;
        hair_amount = 0.0;
        changed = false;
        special_copy_offset = ZIntVector2(0, 0);
        return;
    }
    const double* p = params;
    hair_amount = p[24];
    changed = true;
    const int n = no_points();
    const ZVector& mean = example_shapes[14];

    // The prediction is the costly step and is kept from call to call; it is made again after a
    // change of shape, not whenever a blend weight moves.
    if (rebuild_3d || target_shape.is_empty()) {
        ZVector t;
        double cx = 0, cy = 0;
        std::vector<char> use(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            use[static_cast<size_t>(i)] = !excluded(i);
        if (mean.inq_size() != shape_data.inq_size() || !fit(mean, shape_data, use, t, cx, cy)) {
            fallback(mean.inq_size() != shape_data.inq_size() ? "no mean shape of the shape's size"
                                                              : "the shape cannot be aligned to the mean shape");
            // The flag is cleared on failure too, so that the next call does not repeat the failed
            // alignment. The deltas are still asked for, since the parameters that use them do not
            // need the prediction.
            rebuild_3d = false;
            target_shape = shape_data;
            calc_aligned_shapes();
        } else {
            ZVector a(shape_data);
            ZShapeAligner::apply_transform(a, t, cx, cy);
            // A rebuild empties the prediction, which is then made again.
            if (rebuild_3d)
                select_and_rebuild(a, fast, pose_only);
            if (target_shape.is_empty())
                compute_prediction(a, t, cx, cy, p);
        }
    }

    // Region blends, each reading the base shape.
    current_shape = shape_data;
    if (target_shape.inq_size() == shape_data.inq_size())
        for (int i = 0; i < n; ++i) {
            // Held points ignore the region blends but still follow the delta shapes added below.
            if (hold && i < hold_flags.inq_size() && hold_flags[i] != 0)
                continue;
            // Every region writes from the base shape, so blends do not add up and the
            // highest-numbered region of a point decides. With base 100 and target 110, weight 0.5
            // in region 2 gives 105, but a weight of 0 in region 5 puts the same point back to
            // 100.
            for (int r = 0; r < no_regions; ++r)
                if (in_region(r, i))
                    for (int c = 0; c < 2; ++c) {
                        const int u = 2 * i + c;
                        current_shape[u] = (1.0 - p[r]) * shape_data[u] + p[r] * target_shape[u];
                    }
        }

    // Delta shapes: D10-D20 are slots 0-10, D22 slot 11, D23 slot 12.
    auto add = [&](int slot, double w) {
        // A delta of another size, as before calc_aligned_shapes has run for this shape, is passed
        // over instead of being read beyond its end.
        const ZVector& d = param_deltas[slot];
        if (d.inq_size() != current_shape.inq_size() || w == 0.0)
            return;
        current_shape.add_scaled(w, d);
    };
    add(1, p[11]);
    add(2, p[12]);
    add(6, p[16]);
    add(7, -2.0 * p[17]);
    add(8, p[18]);
    add(9, p[19]);
    add(10, p[20]);
    add(0, p[10]);
    add(3, p[13]);
    add(4, p[14]);
    add(5, p[15]);
    add(11, p[22]);
    add(12, p[23]);

    // The mouth interior's displacement, each product truncated (and held
    // within the int range).
    auto trunc = [](double v) { return static_cast<int>(std::isfinite(v) ? std::max(-1e9, std::min(1e9, v)) : 0.0); };
    int ox = 0, oy = 0;
    const ZVector& d10 = param_deltas[0];
    if (d10.inq_size() >= 2) {
        ox += trunc(d10[0] * p[10]);
        oy += trunc(p[10] * d10[1]);
    }
    const int mid = inner_lips[0][3];
    // The interior follows the delta at the middle of the upper inner lip. Each product loses its
    // fraction before the sum: 1.85 and 0.9 add up to 1, not 2.
    for (int slot : {11, 12}) {
        const ZVector& d = param_deltas[slot];
        const double w = slot == 11 ? p[22] : p[23];
        if (!d.is_empty() && mid >= 0 && 2 * mid + 1 < d.inq_size()) {
            ox += trunc(d[2 * mid] * w);
            oy += trunc(w * d[2 * mid + 1]);
        }
    }
    // Has to stand before ensure_mouth_shrinks, which measures against the displaced opening.
    special_copy_offset = ZIntVector2(ox, oy);

    update_triangulate_teeth(p);

    // The blends and deltas move the lips separately, so a shut mouth must be closed again here.
    // An open one is only kept from widening, unless mouth_free allows it.
    if (mouth_shut)
        set_mouth_shut(current_shape);
    else if (!mouth_free)
        ensure_mouth_shrinks(current_shape);
}

void B3ShapeModel::update_triangulate_teeth(const double* params)
{
    const bool t = !teeth_blocked && params != nullptr && params[15] != 0.0;
    // The triangles depend on whether the mouth has a hole, so they are remade when the answer
    // switches and not on each call.
    if (t != triangulate_teeth) {
        triangulate_teeth = t;
        warp_points_dirty = true;
        calc_warp_points();
    }
}

// Picks the training shapes nearest to the aligned face, puts the face itself behind them as the
// last column and has build_3d_matrix project them in the face's pose. When the training data does
// not fit the shape, projected_shapes stays empty and compute_prediction falls back.
void B3ShapeModel::select_and_rebuild(const ZVector& aligned, bool fast, bool pose_only)
{
    const int n = no_points();
    const int s = training_shapes.inq_cols();
    projected_shapes = ZMatrix();
    selected_columns.clear();
    rebuild_3d = false;
    target_shape = ZVector();
    if (s == 0 || training_shapes.inq_rows() != 2 * n)
        return;
    const int k = fast ? 32 : 4;
    // Takes a quarter of the shapes, or a 32nd when fast, but at least 64 and no more than there
    // are: 1000 shapes give 250 or 64, and 40 shapes give 40.
    const int l = std::min(s, std::max(64, s / k));
    std::vector<double> err(static_cast<size_t>(s), 0.0);
    for (int j = 0; j < s; ++j) {
        double e = 0.0;
        for (int i = 0; i < n; ++i) {
            if (excluded(i))
                continue;
            const double dx = training_shapes(2 * i, j) - aligned[2 * i];
            const double dy = training_shapes(2 * i + 1, j) - aligned[2 * i + 1];
            double a = dx, b = dy;
            // Errors are measured in the point's local frame, where the part along the direction
            // counts in lengths of that direction. Points without a frame use plain pixel
            // differences.
            if (2 * i + 1 < frame_inverse_row0.inq_size()) {
                a = frame_inverse_row0[2 * i] * dx + frame_inverse_row0[2 * i + 1] * dy;
                b = frame_inverse_row1[2 * i] * dx + frame_inverse_row1[2 * i + 1] * dy;
            }
            e += a * a + b * b;
        }
        // A value that is not a number would break the ordering the sort needs; as infinity it
        // goes to the end.
        err[static_cast<size_t>(j)] = std::isfinite(e) ? e : HUGE_VAL;
    }
    std::vector<int> order(static_cast<size_t>(s));
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal errors in training order, so the same face gets the same columns
    // each time.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return err[static_cast<size_t>(a)] < err[static_cast<size_t>(b)]; });
    selected_columns.assign(order.begin(), order.begin() + l);
    ZMatrix m(2 * n, l + 1);
    for (int c = 0; c < l; ++c)
        for (int r = 0; r < 2 * n; ++r)
            m(r, c) = training_shapes(r, selected_columns[static_cast<size_t>(c)]);
    // The face has to be the last column: build_3d_matrix takes the pose from there and leaves
    // that column out of the projection.
    m.set_col(l, aligned);
    build_3d_matrix(m, projected_shapes, !pose_only);
    rebuild_3d = false;
    target_shape = ZVector();
}

void B3ShapeModel::build_3d_matrix(ZMatrix& shapes, ZMatrix& projected, bool full)
{
    const int n = shapes.inq_rows() / 2;
    ZMatrix m(shapes);
    // From the last point down, because removing rows shifts the ones after them; upwards, the
    // later indexes would point at the wrong rows.
    for (int i = n - 1; i >= 0; --i)
        if (excluded(i))
            m.remove_rows(2 * i, 2);
    const int kept = m.inq_rows() / 2;
    ZRunLengthMaskArray parts(1);
    ZShortVectorN runs(2);
    runs[0] = 0;
    runs[1] = static_cast<short>(std::min(kept, 32767));
    parts[0] = ZRunLengthMask(runs);
    const int columns = shapes.inq_cols();
    projected = ZMatrix();
    if (columns < 1 || kept < 1)
        return;

    Extract3DFrom2D e;
    ZVector mean3, o;
    ZVector pose;
    const int k = columns / 10;
    // The short way keeps the 3-D shapes of an earlier full run and only looks for the new pose,
    // from a tenth of the columns and the face: 251 columns give 25 + 1. It needs at least three
    // columns and stored poses that match the shapes; otherwise the full rebuild below runs.
    if (!full && !poses_3d.is_empty() && k + 1 >= 3 && poses_3d.inq_cols() == shapes_3d.inq_cols()) {
        ZMatrix mk(m.inq_rows(), k + 1);
        for (int c = 0; c < k; ++c)
            mk.set_col(c, m.inq_col(c));
        mk.set_col(k, m.inq_col(columns - 1));
        ZMatrix off, b;
        e.convert_2D_matrix_to_offsets(mk, mk.inq_cols(), parts, mean3, off, b, o, nullptr);
        const ZVector target = poses_3d.inq_col(poses_3d.inq_cols() - 1);
        const ZVector last = b.inq_col(b.inq_cols() - 1);
        double best = 1e10;
        for (int c = 0; c <= b.inq_cols() - 3 && c < poses_3d.inq_cols(); ++c) {
            // The new poses may be expressed in other axes than the kept 3-D shapes. Undoing
            // column c's new pose and applying its old one carries the face's new pose over into
            // the old axes. Each column gives one estimate, and the one nearest to the stored pose
            // is preferred.
            const ZMatrix33 x = mul33(mul33(to_matrix33(last), safe_inverse(to_matrix33(b.inq_col(c)))),
                                      to_matrix33(poses_3d.inq_col(c)));
            const ZVector v = to_vector(x, last);
            const double d = (v - target).length_sqd();
            if (d < best) {
                pose = v;
                best = d;
            }
            if (pose.is_empty())
                pose = target;
            // Moves the estimate to three tenths of the way from the stored pose: 10 and 20 give
            // 13. This damps jumps of the pose between calls.
            pose = zvector_lerp(target, pose, 0.3);
        }
        if (pose.is_empty())
            pose = target;
    } else {
        e.convert_2D_matrix_to_offsets(m, columns, parts, mean3, shapes_3d, poses_3d, o, nullptr);
        // The converter returns offsets from the mean 3-D shape; adding it gives whole shapes that
        // can be projected.
        for (int c = 0; c < shapes_3d.inq_cols(); ++c)
            for (int r = 0; r < shapes_3d.inq_rows(); ++r)
                shapes_3d(r, c) += mean3[r];
        // Puts zero rows back where excluded points were taken out, in rising order so that 3 * j
        // is right at each insertion. From here on the point numbers agree with the full shape
        // again.
        const ZVector zero(shapes_3d.inq_cols());
        for (int j = 0; j < n; ++j)
            if (excluded(j))
                for (int r = 0; r < 3; ++r)
                    shapes_3d.insert_row(3 * j, zero);
        pose = poses_3d.inq_col(poses_3d.inq_cols() - 1);
    }
    origin_3d = o;
    // The projection reads nine matrix values, two offsets at 9 and 10 and a two-part origin.
    // Anything less, or a wrong row count, gives an empty result, which compute_prediction takes
    // as no shapes.
    if (pose.inq_size() < 11 || o.inq_size() < 2 || shapes_3d.inq_rows() != 3 * n || !finite(pose)) {
        projected = ZMatrix();
        return;
    }
    const int cols = shapes_3d.inq_cols() - 1;
    projected = ZMatrix(2 * n, std::max(cols, 0));
    for (int c = 0; c < cols; ++c)
        for (int q = 0; q < n; ++q) {
            const double x = shapes_3d(3 * q, c), y = shapes_3d(3 * q + 1, c), z = shapes_3d(3 * q + 2, c);
            // All columns go through the face's own pose, so the training faces appear turned the
            // way this face is and can be compared with it point by point.
            projected(2 * q, c) = pose[0] * x + pose[1] * y + pose[2] * z + pose[9] + o[0];
            projected(2 * q + 1, c) = pose[3] * x + pose[4] * y + pose[5] * z + pose[10] + o[1];
        }
    if (!finite(projected))
        projected = ZMatrix();
}

// Works in the frame of the mean shape, where a is the face. It averages similar training shapes
// by region group, damps and smooths the departure from a, and at the end uses t and the centre to
// carry the result back to image coordinates.
void B3ShapeModel::compute_prediction(const ZVector& a, const ZVector& t, double cx, double cy, const double* p)
{
    const int n = no_points();
    target_shape = a;
    const int l = projected_shapes.inq_cols();
    const bool have = l > 0 && projected_shapes.inq_rows() == 2 * n;
    // Not an early return: target_shape stays equal to a, the steps below change nothing in it,
    // and the deltas are still made.
    if (!have)
        fallback("no training shapes rebuilt in 3-D");
    const ZShortVectorN& flags = mouth_shut ? column_flags_shut : column_flags_open;
    double best = 1e10;
    std::vector<char> fit_use(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bool r26 = false;
        for (int r = 2; r <= 6; ++r)
            r26 = r26 || in_region(r, i);
        fit_use[static_cast<size_t>(i)] = r26 && !excluded(i);
    }
    // Regions 7 and 9 are averaged with weights from their own error, so a training face may suit
    // them without suiting the rest. A point in both groups ends with the second pass's value.
    const std::vector<int> passes[2] = {{0, 1, 2, 3, 4, 5, 6, 8}, {7, 9}};
    std::vector<ZVector> fitted(static_cast<size_t>(have ? l : 0));
    for (int pass = 0; pass < 2 && have; ++pass) {
        std::vector<char> in_pass(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            for (int r : passes[pass])
                if (in_region(r, i))
                    in_pass[static_cast<size_t>(i)] = 1;
        std::vector<double> w(static_cast<size_t>(l), 0.0);
        for (int c = 0; c < l; ++c) {
            if (c >= flags.inq_size() || flags[c] == 0)
                continue;
            ZVector pc = projected_shapes.inq_col(c);
            ZVector tc;
            double fx = 0, fy = 0;
            if (!fit(a, pc, fit_use, tc, fx, fy))
                continue;
            ZShapeAligner::apply_transform(pc, tc, fx, fy);
            double e = 0.0;
            for (int i = 0; i < n; ++i)
                if (in_pass[static_cast<size_t>(i)] && !excluded(i))
                    e += a.inq_point(i).inq_distance2(pc.inq_point(i));
            if (!std::isfinite(e))
                continue;
            w[static_cast<size_t>(c)] = e;
            best = std::min(best, e);
            fitted[static_cast<size_t>(c)] = pc;
        }
        // Weights fall off with the error relative to the best one: an error equal to best becomes
        // 1.5 and weighs e^-1.5, about 0.22, twice best weighs e^-3, about 0.05. A best of zero is
        // replaced by 1 to avoid dividing by it.
        const double b = best == 0.0 ? 1.0 : best;
        double sum = 0.0;
        for (double& x : w) {
            x = x / (b / 1.500000001);
            // Columns passed over above still hold 0. They must skip the exponential, which would
            // turn 0 into 1, the largest weight.
            if (x != 0.0)
                x = std::exp(-x);
            sum += x;
        }
        // With no usable column the points of this pass keep the aligned face's positions.
        if (!(sum > 0.0) || !std::isfinite(sum))
            continue;
        ZVector r(2 * n);
        for (int c = 0; c < l; ++c)
            if (w[static_cast<size_t>(c)] != 0.0)
                r.add_scaled(w[static_cast<size_t>(c)] / sum, fitted[static_cast<size_t>(c)]);
        for (int i = 0; i < n; ++i)
            if (in_pass[static_cast<size_t>(i)])
                target_shape.set_point(i, r.inq_point(i));
    }

    // Along-direction damping in each point's local frame.
    for (int i = 0; i < n && 2 * i + 1 < frame_inverse_row0.inq_size(); ++i) {
        if (frame_inverse_row0[2 * i] == 1.0)
            continue;
        const ZVector2 d = target_shape.inq_point(i) - a.inq_point(i);
        double u = frame_inverse_row0[2 * i] * d.x + frame_inverse_row0[2 * i + 1] * d.y;
        const double v = frame_inverse_row1[2 * i] * d.x + frame_inverse_row1[2 * i + 1] * d.y;
        // Movement along the direction is cut to 60 percent, movement across it is kept. For
        // direction (3, 4), a departure of (3, 4) has u = 1 and v = 0 and comes back as (1.8,
        // 2.4).
        u *= 0.6;
        const ZVector2 back(frame_row0[2 * i] * u + frame_row0[2 * i + 1] * v,
                            frame_row1[2 * i] * u + frame_row1[2 * i + 1] * v);
        target_shape.set_point(i, a.inq_point(i) + back);
    }

    // Gaussian smoothing of the departure over the non-excluded points.
    const ZVector dep = target_shape - a;
    // Squared distances are divided by s, so a spread of 10 gives about 34, and a neighbour 5.8
    // pixels away weighs about e^-1 = 0.37. The small addend keeps the divisor from being zero.
    const double s = 3.4 * mean_shape_y_sd + 0.0001;
    ZVector smooth(2 * n);
    for (int u = 0; u < n; ++u) {
        double gs = 0.0, sx = 0.0, sy = 0.0;
        const ZVector2 au = a.inq_point(u);
        for (int e = 0; e < n; ++e) {
            if (excluded(e))
                continue;
            const double g = std::exp(-au.inq_distance2(a.inq_point(e)) / s);
            gs += g;
            sx += g * dep[2 * e];
            sy += g * dep[2 * e + 1];
        }
        // The sums read dep and write to a separate vector, so points already smoothed do not
        // influence later ones. Excluded points get a value as well, but are put back to the base
        // shape below.
        if (gs > 0.0) {
            smooth[2 * u] = sx / gs;
            smooth[2 * u + 1] = sy / gs;
        }
    }
    target_shape = a + smooth;

    calc_aligned_shapes();

    apply_inverse(target_shape, t, cx, cy);
    // Carries the departure further by the share p[21]: base 100 and target 110 with 0.5 give 115.
    // It has to come after the inverse, because shape_data is in image coordinates.
    target_shape.add_scaled(p[21], target_shape - shape_data);
    for (int i = 0; i < n; ++i)
        if (excluded(i))
            target_shape.set_point(i, shape_data.inq_point(i));
    if (!finite(target_shape)) {
        fallback("the prediction is not finite");
        target_shape = shape_data;
    }
}

// Makes the thirteen delta shapes in the face's own size and tilt: how far each example shape
// departs from the mean after both were fitted to the face. It reads shape_data and the markup,
// not the prediction.
void B3ShapeModel::calc_aligned_shapes()
{
    const int n = no_points();
    // Zeros of the right size come first, so that every early return leaves deltas that can be
    // added without effect.
    for (auto& d : param_deltas)
        d = ZVector(2 * n);
    const ZVector& mean = example_shapes[14];
    if (mean.inq_size() != 2 * n || n == 0)
        return;
    std::vector<char> use(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        use[static_cast<size_t>(i)] = !excluded(i);
    ZVector t;
    double cx = 0, cy = 0;
    if (!fit(shape_data, mean, use, t, cx, cy)) {
        VWarn("B3ShapeModel::calc_aligned_shapes -- the mean shape cannot be aligned to the face: no deltas\n");
        return;
    }
    ZVector tm(mean);
    // The centre and the shift do not matter here: the mean and the examples go through the same
    // transform and only their difference is kept, so both cancel and (0, 0) will do.
    ZShapeAligner::apply_transform(tm, t, 0.0, 0.0);
    auto delta = [&](int e) {
        if (example_shapes[e].inq_size() != 2 * n)
            return ZVector(2 * n);
        ZVector v(example_shapes[e]);
        ZShapeAligner::apply_transform(v, t, 0.0, 0.0);
        v -= tm;
        return finite(v) ? v : ZVector(2 * n);
    };
    // D10 to D20 from E11, E0, E1, E2, E3, E4, E5, E6, E9, E12, E13.
    const int sources[11] = {11, 0, 1, 2, 3, 4, 5, 6, 9, 12, 13};
    for (int s = 0; s < 11; ++s)
        param_deltas[s] = delta(sources[s]);
    const ZVector d7 = delta(7), d8 = delta(8);
    param_deltas[12] = delta(10);

    // Eye opening: D11 and D12 fade out as the eye opens.
    const double cm = inq_one_cm_in_pixels();
    for (int e = 0; e < 2; ++e) {
        const int a = eyes[e][0][2], b = eyes[e][1][2];
        if (a < 0 || b < 0 || 2 * std::max(a, b) + 1 >= shape_data.inq_size())
            continue;
        const double open = shape_data.inq_point(a).inq_distance(shape_data.inq_point(b)) / cm;
        // Openings up to 1.5 cm keep the full delta, 1.8 cm leaves 0.7 and 2.4 cm or more leaves
        // 0.1. Each eye scales only its own slot.
        const double f = std::max(0.1, std::min(1.0, 2.5 - open));
        param_deltas[1 + e] *= std::isfinite(f) ? f : 1.0;
    }

    // Face height: D16 by the face's share of the image height.
    double y0 = 0, y1 = 0;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        if (excluded(i))
            continue;
        const double y = std::max(-1e9, std::min(1e9, shape_data[2 * i + 1]));
        const double yi = static_cast<double>(static_cast<long long>(y));
        if (first) {
            y0 = y1 = yi;
            first = false;
        }
        y0 = std::min(y0, yi);
        y1 = std::max(y1, yi);
    }
    const double share = image_height > 0 ? (y1 - y0) / image_height : 0.75;
    // A face filling 600 of 1000 pixels gives a factor of -1.2. The share is capped at 0.75, which
    // makes -1.5 the largest, also used when the image height is unknown.
    param_deltas[6] *= -2.0 * std::min(share, 0.75);

    // Head pitch: the nose tip's place between chin and forehead.
    const double s = inq_original_nose_tip().inq_closest_interpolant(inq_original_chin_center(),
                                                                      inq_original_forehead_center());
    // s is 0 at the chin and 1 at the forehead. Up to 0.3 the result is d7 alone, 0.35 gives an
    // even mix with d8, and from 0.4 it is nearly all d8.
    double q = (s - 0.4) * 10.0 + 1.0;
    q = std::isfinite(q) ? std::max(0.0, std::min(0.999, q)) : 0.0;
    param_deltas[11] = zvector_lerp(d7, d8, q);
    for (auto& d : param_deltas)
        if (!finite(d))
            d = ZVector(2 * n);
}

// --- Regularisation ------------------------------------------------------------------

void B3ShapeModel::regularise(int width, int height)
{
    // Fills in the markup points that are not set with the combination of training shapes that
    // best matches the set ones; the set points themselves stay.
    image_width = width;
    image_height = height;
    if (!markup)
        return;
    ZIntVector set;
    markup->get_are_set(&set);
    ZVector p;
    markup->get_points(&p);
    ZStringArray names;
    markup->get_point_names(names);
    const int n = p.inq_size() / 2;
    regularise_last_points.set_size(p.inq_size(), false);

    ZVector2 m;
    for (int i = 0; i < n; ++i)
        m += p.inq_point(i);
    if (n > 0)
        m /= n;

    static const int outline[16] = {496, 497, 498, 492, 475, 474, 473, 469, 422, 472, 476, 477, 478, 486, 494, 495};
    // The pseudo-inverse is costly and depends on which points are set, not on where they are. It
    // is reused while the number of points, the number of training shapes and the set flags stay
    // the same.
    const bool cache_valid = regularise_set_flags.inq_size() == n
                             && shape_pseudo_inverse.inq_rows() == training_shapes.inq_cols()
                             && !shape_pseudo_inverse.is_empty();
    bool flags_changed = !cache_valid;
    if (cache_valid)
        for (int k = 0; k < n; ++k) {
            if ((set[k] != 0) != (regularise_set_flags[k] != 0))
                flags_changed = true;
            if (set[k] == 0 || !s_constrain_markup || p.inq_point(k) == regularise_last_points.inq_point(k))
                continue;
            bool on_outline = false;
            for (int d : outline)
                if (names[k] == point_name(d))
                    on_outline = true;
            if (!on_outline)
                continue;
            // An outline point that was moved is put back on the line from the middle through its
            // last place, so it can only move outwards or inwards: middle (0, 0), last place (10,
            // 0) and new place (12, 5) give (12, 0). The absolute value keeps it on its side of
            // the middle.
            ZVector2 u = regularise_last_points.inq_point(k) - m;
            const double len = u.inq_length();
            if (!(len > 0.0) || !std::isfinite(len))
                continue;
            u /= len;
            const double along = std::fabs((p.inq_point(k) - m).inq_dot_product(u));
            p.set_point(k, m + along * u);
        }

    auto usable = [&](int k) { return set[k] != 0 && !excluded(k); };
    if (flags_changed) {
        // Drops the rows of points that are not usable, last first so that the indexes stay right.
        // The remaining rows are in the same order as the coordinates collected in q below, which
        // the product needs.
        ZMatrix reduced(training_shapes);
        if (reduced.inq_rows() == 2 * n)
            for (int k = n - 1; k >= 0; --k)
                if (!usable(k))
                    reduced.remove_rows(2 * k, 2);
        shape_basis_reduced = reduced;
        // Emptied first, so that a failed decomposition leaves nothing to use; the fill-in is then
        // skipped and the next call tries again.
        shape_pseudo_inverse = ZMatrix();
        if (reduced.inq_rows() > 0 && reduced.inq_cols() > 0 && training_shapes.inq_rows() == 2 * n) {
            ZMatrix pinv;
            if (pseudo_inverse(reduced, &pinv))
                shape_pseudo_inverse = pinv;
        }
        regularise_set_flags = set;
    }

    if (shape_pseudo_inverse.inq_cols() > 2 && shape_pseudo_inverse.inq_rows() == training_shapes.inq_cols()
        && example_shapes[14].inq_size() == 2 * n) {
        ZVector q, z;
        std::vector<char> all;
        for (int k = 0; k < n; ++k)
            if (usable(k)) {
                q.insert_element_at_end(p[2 * k]);
                q.insert_element_at_end(p[2 * k + 1]);
                z.insert_element_at_end(example_shapes[14][2 * k]);
                z.insert_element_at_end(example_shapes[14][2 * k + 1]);
                all.push_back(1);
            }
        ZVector t;
        double cx = 0, cy = 0;
        // The face is first fitted to the mean of the same points, because the training shapes are
        // in the mean's frame. The size test guards the product with the cached pseudo-inverse.
        if (q.inq_size() == shape_pseudo_inverse.inq_cols() && fit(z, q, all, t, cx, cy)) {
            ZShapeAligner::apply_transform(q, t, cx, cy);
            // The coefficients come from the usable points alone, but multiplying the whole
            // training matrix by them gives every point, and so the missing ones too.
            const ZVector coeff = shape_pseudo_inverse * q;
            ZVector rebuilt = training_shapes * coeff;
            apply_inverse(rebuilt, t, cx, cy);
            if (finite(rebuilt)) {
                ZVector result(p);
                for (int k = 0; k < n; ++k)
                    if (set[k] == 0)
                        result.set_point(k, rebuilt.inq_point(k));
                markup->set_points(result);
                // A mouth known to be shut stays shut; an open one is tested again with the
                // filled-in points.
                markup_shape_changed(mouth_shut);
                // Kept for the next call, which compares against it to see which outline points
                // were moved.
                regularise_last_points = result;
                rebuild_3d = true;
            } else {
                VWarn("B3ShapeModel::regularise -- the rebuilt markup is not finite: left as it is\n");
            }
        }
    }
}

// --- Warp points -------------------------------------------------------------------------

void B3ShapeModel::calc_warp_points()
{
    const int n = no_points();
    // Source points, places points and triangles are remade only when dirty; the destination
    // points below follow current_shape on every call.
    if (warp_points_dirty) {
        if (mouth_shut)
            set_mouth_shut(shape_data);
        const int w = image_width, h = image_height;
        const int wp = face_places_width, hp = face_places_height;
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (!excluded(i))
                ++kept;
        source_warp_points = ZVector(2 * (no_border_points + kept));
        places_warp_points = ZVector(2 * (no_border_points + kept));
        // Ten rounds lay one point on each side of the rectangle. Round 0 gives the four corners,
        // which initialise_triangles relies on finding first. Round 3 of a 1000 x 500 image gives
        // (300, 0), (1000, 150), (700, 500) and (0, 350).
        for (int f = 0; f < 10; ++f) {
            const double src[8] = {double(f * w / 10), 0.0, double(w), double(f * h / 10),
                                   double(w - f * w / 10), double(h), 0.0, double(h - f * h / 10)};
            const double plc[8] = {double(f * wp / 10), 0.0, double(wp), double(f * hp / 10),
                                   double(wp - f * wp / 10), double(hp), 0.0, double(hp - f * hp / 10)};
            for (int c = 0; c < 8; ++c) {
                source_warp_points[8 * f + c] = src[c];
                places_warp_points[8 * f + c] = plc[c];
            }
        }
        // Maps a shape point to its place among the warp points, -1 when excluded. Kept points
        // close the gaps, so the two numberings differ by more than the border.
        point_warp_index = ZShortVectorN(n);
        const ZVector& places = example_shapes[14];
        int next = no_border_points;
        for (int i = 0; i < n; ++i) {
            if (excluded(i)) {
                point_warp_index[i] = -1;
                continue;
            }
            point_warp_index[i] = static_cast<short>(next);
            source_warp_points.set_point(next, shape_data.inq_point(i));
            places_warp_points.set_point(next, 2 * i + 1 < places.inq_size() ? places.inq_point(i) : ZVector2());
            ++next;
        }
        // Border, kept points, hair: the destination is put together in the same order, since one
        // list of triangle indexes serves all the arrays.
        source_warp_points.append(hair->inq_points());
        places_warp_points.append(hair->inq_points());

        initialise_triangles();
        // triangles keeps the hole between the lips; warp_triangles also gets triangles that span
        // it from the upper to the lower inner lip.
        warp_triangles = triangles;
        if (mouth_hole_made) {
            auto wi = [&](int i) { return i >= 0 && i < point_warp_index.inq_size() ? point_warp_index[i] : -1; };
            int u[7], l[7];
            for (int k = 0; k < 7; ++k) {
                u[k] = wi(inner_lips[0][k]);
                l[k] = wi(inner_lips[1][k]);
            }
            std::vector<int> extra = {u[0], u[1], l[1]};
            for (int j = 0; j <= 4; ++j) {
                extra.insert(extra.end(), {u[j + 1], u[j + 2], l[j + 2]});
                extra.insert(extra.end(), {u[j + 1], l[j + 1], l[j + 2]});
            }
            extra.insert(extra.end(), {u[5], l[5], l[6]});
            const int base = warp_triangles.inq_size();
            warp_triangles.set_size(base + static_cast<int>(extra.size()));
            for (size_t k = 0; k < extra.size(); ++k)
                warp_triangles[base + static_cast<int>(k)] = extra[k];
        }
        warp_points_dirty = false;
    }
    const ZVector& cur = current_shape.inq_size() == shape_data.inq_size() ? current_shape : shape_data;
    // The border is copied from the source, so the edges of the image stay in place while the face
    // moves.
    dest_warp_points = ZVector(source_warp_points, 0, 2 * no_border_points);
    for (int i = 0; i < n; ++i)
        if (!excluded(i)) {
            dest_warp_points.insert_element_at_end(cur[2 * i]);
            dest_warp_points.insert_element_at_end(cur[2 * i + 1]);
        }
    dest_warp_points.append(hair->calc_transformed_hair(inq_one_cm_in_pixels() * hair_amount));
}

// --- Triangulation ----------------------------------------------------------------------------

bool B3ShapeModel::initialise_triangles()
{
    // A hole with a contour is tried first, then one made of points alone. When both fail, the
    // triangles of the last success remain.
    if (!points_only_hole && initialise_triangles(false))
        return true;
    return initialise_triangles(true);
}

bool B3ShapeModel::initialise_triangles(bool points_only)
{
    using HLXVisionLib::VPoint2D;
    const int n = source_warp_points.inq_size() / 2;
    if (n < 4)
        return false;
    auto vp = [&](int k) { return VPoint2D(source_warp_points[2 * k], source_warp_points[2 * k + 1]); };
    // The first four points form the outer rectangle, so they go to the constructor and the loop
    // starts at 4.
    HLXVisionLib::VConstrainedDelaunay cd(vp(0), vp(1), vp(2), vp(3));
    for (int k = 4; k < n; ++k)
        cd.add_point(vp(k));
    const ZVector head = inq_head_positions();
    const int m = head.inq_size() / 2;
    for (int i = 0; i < m && m > 1; ++i) {
        // Wraps round so that the last outline point is joined to the first. The edges keep
        // triangles from crossing the outline of the head.
        const int j = (i + 1) % m;
        cd.add_edge(HLXVisionLib::VLineSegment2D(VPoint2D(head[2 * i], head[2 * i + 1]),
                                                 VPoint2D(head[2 * j], head[2 * j + 1])));
    }
    // add_triangulator_hole sets the member itself. The old value is put back until the new
    // triangles are accepted, so that the flag keeps matching the stored triangles if this attempt
    // fails.
    const bool saved = mouth_hole_made;
    mouth_hole_made = false;
    if (triangulate_teeth && !mouth_shut)
        add_triangulator_hole(cd, points_only);
    const bool hole = mouth_hole_made;
    mouth_hole_made = saved;
    const HLXVisionLib::VPoint2DVec pts = cd.inq_points();
    const int count = static_cast<int>(pts.inq_no_points());
    // More points than were given means that some have no counterpart in the warp arrays, so their
    // triangles could not be used.
    if (count > n)
        return false;
    std::vector<int> map(static_cast<size_t>(count));
    // Equal counts mean the numbering is unchanged. With fewer points the numbers have shifted,
    // and each is matched back to its warp point by position.
    if (count == n)
        std::iota(map.begin(), map.end(), 0);
    else
        map = HairShape::s_match_points(pts, source_warp_points);
    const ZIntVector out = HairShape::s_mapped_triangles(cd.inq_triangles(), map);
    triangles = out;
    mouth_hole_made = hole;
    return true;
}

void B3ShapeModel::add_triangulator_hole(HLXVisionLib::VTriangulator& triangulator, bool points_only)
{
    using HLXVisionLib::VPoint2D;
    const HLXVisionLib::VPoint2DVec pts = triangulator.inq_points();
    (void)pts;
    auto warp = [&](int i) -> int {
        if (i < 0 || i >= point_warp_index.inq_size())
            return -1;
        const int w = point_warp_index[i];
        return (w >= 0 && 2 * w + 1 < source_warp_points.inq_size()) ? w : -1;
    };
    std::vector<VPoint2D> contour;
    // Walks once round the opening: the upper lip from corner to corner, then the lower lip back.
    // The lower lip's own corners are left out because they are the same points as the upper ones.
    const int order[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6},
                              {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}};
    for (const auto& o : order) {
        const int w = warp(inner_lips[o[0]][o[1]]);
        // A gap in the contour means no hole at all; mouth_hole_made then stays false and the
        // mouth is triangulated like the rest.
        if (w < 0)
            return;
        contour.emplace_back(source_warp_points[2 * w], source_warp_points[2 * w + 1]);
    }
    // Filled-in lip slots repeat a point, and touching lips share a place. Such a contour would
    // pinch itself, so no hole is made.
    for (size_t a = 0; a < contour.size(); ++a)
        for (size_t b = a + 1; b < contour.size(); ++b)
            if (contour[a].inq_is_close(contour[b], 1e-10))
                return;
    std::vector<VPoint2D> inner;
    for (int i : mouth_middle) {
        const int w = warp(i);
        // The points between the lips are optional, unlike those of the contour.
        if (w >= 0)
            inner.emplace_back(source_warp_points[2 * w], source_warp_points[2 * w + 1]);
    }
    // The second attempt passes no contour, only all the points together, so no contour edges are
    // asked for.
    if (points_only) {
        std::vector<VPoint2D> all(inner);
        all.insert(all.end(), contour.begin(), contour.end());
        triangulator.add_hole(std::vector<VPoint2D>(), all);
    } else {
        triangulator.add_hole(contour, inner);
    }
    mouth_hole_made = true;
}
