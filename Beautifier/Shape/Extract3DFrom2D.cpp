/*
 * Recovers 3-D shapes from 2-D points seen over several frames by factoring their centred,
 * size-normalised coordinates into per-frame motion and basis shapes shared by the frames.
 * convert_2D_matrix is the core: it builds the matrix, gives it to init, then runs the SVD, the
 * weights and rotations, the 3-D motion, the tracking matrix and the orthogonalising, all of which
 * work on shared members. The part-wise conversions call it once per mask, so the members then
 * describe the last part handled, and a part's rotations must be read before the next part starts.
 * A failed recovery leaves neutral rotations and a zero shape.
 */
#include "Beautifier/Shape/Extract3DFrom2D.h"

#include "HLXVisionLib/Arrays/VSvd.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Geometry/ZOrthonormalize.h"
#include "ZLibrary/Geometry/ZPCA.h"
#include "ZLibrary/Geometry/ZRunLengthMaskArray.h"

#include <algorithm>
#include <cmath>

namespace {

// An empty matrix counts as finite, so callers that need a certain size must test that separately.
bool all_finite(const ZMatrix& m)
{
    const double* d = m.inq_data();
    for (int k = 0; k < m.inq_no_elements(); ++k)
        if (!std::isfinite(d[k]))
            return false;
    return true;
}

// Without a panel the answer is always false and the calculation runs to its end. An abort is
// tested before progress is shown, so an aborted run reports no further step.
bool stop(ZStatusPanel* panel, double progress)
{
    if (panel == nullptr)
        return false;
    if (panel->inq_abort())
        return true;
    panel->show_progress(progress);
    return false;
}

// A vector of zero length, or one whose length is not finite, is left as it was, so that the
// division cannot spread NaN through a rotation.
void normalise3(double* v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0 && std::isfinite(l))
        for (int k = 0; k < 3; ++k)
            v[k] /= l;
}

// r^T Q Q^T s for two 3-vectors.
double qq_form(const ZMatrix& q, const double* r, const double* s)
{
    // Q Q^T is never formed: the form equals the dot product of Q^T r and Q^T s, so a and b are
    // the two vectors after correction by Q.
    double a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = r[0] * q(0, c) + r[1] * q(1, c) + r[2] * q(2, c);
        b[c] = s[0] * q(0, c) + s[1] * q(1, c) + s[2] * q(2, c);
    }
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The 3 x 3 inverse, the identity when it is not finite.
ZMatrix inverse33(const ZMatrix& m)
{
    // The size is tested as well as the values because all_finite would accept an empty matrix.
    ZMatrix inv;
    m.inq_inverse(&inv);
    if (inv.inq_rows() != 3 || inv.inq_cols() != 3 || !all_finite(inv))
        return ZMatrix(3, ZMatrix::ZMatrix_identity);
    return inv;
}

}  // namespace

// The mean of the squared elements, with no root taken: a matrix holding 3 and 4 gives (9 + 16) /
// 2 = 12.5.
double get_matrix_len(ZMatrix& m)
{
    const int n = m.inq_no_elements();
    if (n == 0)
        return 0.0;
    double s = 0.0;
    const double* d = m.inq_data();
    for (int k = 0; k < n; ++k)
        s += d[k] * d[k];
    return s / n;
}

Extract3DFrom2D::Extract3DFrom2D() = default;
Extract3DFrom2D::~Extract3DFrom2D() = default;

// Drops what was derived from the previous input matrix. The weights, rotations and 3-D matrices
// are not reset here; they are replaced when the steps that make them run.
void Extract3DFrom2D::delete_zmatrices()
{
    svd_u.reset();
    svd_w.reset();
    svd_v.reset();
    bases.reset();
}

// Takes ownership of w, whose rows are x and y in pairs, one pair per frame, and whose columns are
// points. A basis shape takes three rows of the factor (x, y, z), so the division rounds down: 10
// points allow 3 bases. A null w sets the counts to zero.
void Extract3DFrom2D::init(ZMatrix* w)
{
    shape_matrix.reset(w);
    row_total = w != nullptr ? w->inq_rows() : 0;
    point_total = w != nullptr ? w->inq_cols() : 0;
    frame_total = row_total / 2;
    max_bases = point_total / 3;
    delete_zmatrices();
}

// The three factors are allocated before the test for input, so later steps can dereference them
// even when nothing was decomposed.
void Extract3DFrom2D::compute_UWV()
{
    svd_u = std::make_unique<ZMatrix>(row_total, point_total);
    svd_w = std::make_unique<ZMatrix>(point_total, point_total);
    svd_v = std::make_unique<ZMatrix>(point_total, point_total);
    if (shape_matrix && row_total > 0 && point_total > 0)
        HLXVisionLib::compute_svd(shape_matrix.get(), svd_u.get(), svd_w.get(), svd_v.get());
}

// Takes ownership of w as init does. The bases are the transposed V factor, with basis k in rows
// 3k to 3k + 2. The reference returned points into this object and ends with the next init or
// delete_zmatrices.
const ZMatrix& Extract3DFrom2D::compute(ZMatrix* w)
{
    init(w);
    compute_UWV();
    bases = std::make_unique<ZMatrix>(svd_v->inq_transpose());
    return *bases;
}

// Decomposes one frame's block as u w v^T, with the bases along u and the six motion values (x
// row, then y row) along v. Row 0 of u is read for the sign, so basis_total must be at least 1;
// both callers return early otherwise.
void Extract3DFrom2D::block_svd(const ZMatrix& g, int frame, ZMatrix* u, ZMatrix* w, ZMatrix* v) const
{
    ZMatrix b = frame_blocks(g, frame);
    *u = ZMatrix(basis_total, 6);
    *w = ZMatrix(6, 6);
    *v = ZMatrix(6, 6);
    HLXVisionLib::compute_svd(&b, u, w, v);
    // A singular pair's sign is free; basis 0's weight is made non-negative
    // so that every frame's rotation and depth keep one orientation.
    for (int c = 0; c < 6; ++c)
        if ((*u)(0, c) < 0.0) {
            // Column c of u and of v are negated together, which leaves the product u w v^T
            // unchanged. With weights (-3, 4) the pair becomes (3, -4) and the motion row changes
            // sign to match.
            for (int k = 0; k < basis_total; ++k)
                (*u)(k, c) = -(*u)(k, c);
            for (int r = 0; r < 6; ++r)
                (*v)(r, c) = -(*v)(r, c);
        }
}

// Regroups frame data so that each row is one basis: three values from the frame's x row, then
// three from its y row. For frame 1 and basis 2 these come from rows 2 and 3 of g, columns 6 to 8.
// The highest column read is 3 * basis_total - 1, which is why basis_total must not exceed
// max_bases.
ZMatrix Extract3DFrom2D::frame_blocks(const ZMatrix& g, int frame) const
{
    ZMatrix b(basis_total, 6);
    for (int k = 0; k < basis_total; ++k)
        for (int c = 0; c < 3; ++c) {
            b(k, c) = g(2 * frame, 3 * k + c);
            b(k, 3 + c) = g(2 * frame + 1, 3 * k + c);
        }
    return b;
}

// For a rigid combination of bases, row k of a frame's block is weight k times the same six motion
// values, so the block has rank one. Its strongest singular triple therefore gives both the
// weights and the rotation rows; what the other triples hold is ignored here, though compute_3D_Q
// uses it.
void Extract3DFrom2D::extract_weights_and_rotations()
{
    const ZMatrix g = *svd_u * *svd_w;
    frame_total = row_total / 2;
    basis_weights = std::make_unique<ZMatrix>(frame_total, basis_total);
    frame_rotations = std::make_unique<ZMatrix>(frame_total, 6);
    if (basis_total < 1)
        return;
    for (int j = 0; j < frame_total; ++j) {
        ZMatrix u, w, v;
        block_svd(g, j, &u, &w, &v);
        // The block's dominant singular triple: compute_svd does not sort,
        // and for a block of rank one (a rigid frame) it may leave the one
        // non-zero value in any column, its first column then spanning the
        // null space.
        int top = 0;
        for (int c = 1; c < 6; ++c)
            if (w(c, c) > w(top, top))
                top = c;
        // The singular value goes wholly into the weights, so the rotation row stays a unit vector
        // of six. A block with rows 3q and 4q, q of unit length, has u = (0.6, 0.8) and w = 5,
        // which gives back the weights 3 and 4.
        for (int k = 0; k < basis_total; ++k)
            (*basis_weights)(j, k) = u(k, top) * w(top, top);
        for (int c = 0; c < 6; ++c)
            (*frame_rotations)(j, c) = v(c, top);
    }
}

// Builds the matrix that turns the bases into 3-D points, three rows per frame. It decomposes the
// blocks again instead of using frame_rotations, so it does not depend on the orthogonalised rows.
// Columns from 3 * basis_total on stay zero, so the bases beyond the chosen number add nothing.
void Extract3DFrom2D::compute_3D_Q()
{
    motion_3d = std::make_unique<ZMatrix>(3 * frame_total, point_total);
    if (basis_total < 1)
        return;
    const ZMatrix g = *svd_u * *svd_w;
    for (int j = 0; j < frame_total; ++j) {
        ZMatrix u, w, v;
        block_svd(g, j, &u, &w, &v);
        // Each singular direction gets a third motion row, the cross product of its x and y rows.
        // That product does not change sign when v is negated, while u does, so the sign chosen in
        // block_svd decides whether depth points forwards or backwards.
        ZMatrix ext(9, 6);
        for (int c = 0; c < 6; ++c) {
            for (int r = 0; r < 6; ++r)
                ext(r, c) = v(r, c);
            const double a0 = v(0, c), a1 = v(1, c), a2 = v(2, c);
            const double b0 = v(3, c), b1 = v(4, c), b2 = v(5, c);
            ext(6, c) = a1 * b2 - a2 * b1;
            ext(7, c) = a2 * b0 - a0 * b2;
            ext(8, c) = a0 * b1 - a1 * b0;
        }
        // All six triples are summed, not just the dominant one, so the first two rows for each
        // basis reproduce the frame's block; only the depth row is new.
        const ZMatrix h = u * w * ext.inq_transpose();
        for (int k = 0; k < basis_total; ++k)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    (*motion_3d)(3 * j + r, 3 * k + c) = h(k, 3 * r + c);
    }
}

// Existing bases are kept, so a basis replaced through set_basis takes effect when this runs
// again. The result has rows x, y, z per frame and one column per point, in the frame's own
// orientation.
void Extract3DFrom2D::compute_3D_tracking_matrix()
{
    if (!bases)
        bases = std::make_unique<ZMatrix>(svd_v->inq_transpose());
    tracking_3d = std::make_unique<ZMatrix>(*motion_3d * *bases);
}

// Makes the two rows of each rotation unit length and nearly perpendicular, sharing the correction
// equally so that neither row is favoured. Only frame_rotations changes.
void Extract3DFrom2D::enforce_orthogonality()
{
    if (!frame_rotations)
        return;
    for (int j = 0; j < frame_rotations->inq_rows(); ++j) {
        double* row = frame_rotations->inq_row_ptr(j);
        double r1[3] = {row[0], row[1], row[2]};
        double r2[3] = {row[3], row[4], row[5]};
        normalise3(r1);
        normalise3(r2);
        const double d = r1[0] * r2[0] + r1[1] * r2[1] + r1[2] * r2[2];
        double a[3], b[3];
        for (int c = 0; c < 3; ++c) {
            // Half the overlap is taken from each row, both from the uncorrected values. The
            // remaining dot product before the last scaling is d^3 / 4: an overlap of 0.2 falls to
            // 0.002. It is an approximation, exact only for d = 0.
            a[c] = r1[c] - 0.5 * d * r2[c];
            b[c] = r2[c] - 0.5 * d * r1[c];
        }
        normalise3(a);
        normalise3(b);
        for (int c = 0; c < 3; ++c) {
            row[c] = a[c];
            row[3 + c] = b[c];
        }
    }
}

// Sums, over the frames, the squared errors from unit length and from perpendicularity of the
// rotation rows after correction by q. It is zero when every frame's pair is orthonormal, and also
// when there are no rotations or q is not 3 x 3.
double Extract3DFrom2D::compute_residual(const ZMatrix& q) const
{
    if (!frame_rotations || q.inq_rows() != 3 || q.inq_cols() != 3)
        return 0.0;
    double s = 0.0;
    for (int j = 0; j < frame_rotations->inq_rows(); ++j) {
        const double* row = frame_rotations->inq_row_ptr(j);
        const double a = qq_form(q, row, row) - 1.0;
        const double b = qq_form(q, row + 3, row + 3) - 1.0;
        const double c = qq_form(q, row, row + 3);
        s += a * a + b * b + c * c;
    }
    return s;
}

// Searches for the correction matrix by coordinate descent from the identity, moving one element
// at a time by the step s. It reads frame_rotations but does not alter them; the result is kept in
// orthogonality.
void Extract3DFrom2D::compute_orthogonality_matrix()
{
    ZMatrix q(3, ZMatrix::ZMatrix_identity);
    double s = 0.1;
    // Each change lowers the residual; the bound only guards the search
    // against values that never settle.
    for (int sweep = 0; sweep < 100000; ++sweep) {
        bool changed = false;
        for (int e = 0; e < 9; ++e) {
            // x refers to the element inside q, so each trial value is seen by compute_residual at
            // once, and every branch below must write x again to end the trial.
            double& x = q.inq_data()[e];
            const double old = x;
            const double r0 = compute_residual(q);
            x = old + s;
            const double rp = compute_residual(q);
            x = old - s;
            const double rm = compute_residual(q);
            // Only a strict improvement is accepted, with the upward step tried first; equal
            // residuals count as no change, so a flat region cannot keep the search going.
            if (r0 > rp) {
                x = old + s;
                changed = true;
            } else if (r0 > rm) {
                x = old - s;
                changed = true;
            } else {
                x = old;
            }
        }
        if (changed)
            continue;
        // The step is halved only after a sweep without change: 0.1, 0.05, 0.025, 0.0125, 0.00625.
        // A sweep without change at 0.00625 ends the search, as that is no longer above 0.01.
        if (s > 0.01)
            s *= 0.5;
        else
            break;
    }
    orthogonality_step = s;
    orthogonality = std::make_unique<ZMatrix>(q);
}

// Expects the SVD factors and basis_total to be set already. An abort returns between steps, so
// the later matrices may then be absent or belong to an earlier run.
void Extract3DFrom2D::compute_weights_and_rotations(ZStatusPanel* panel)
{
    extract_weights_and_rotations();
    if (stop(panel, 0.125))
        return;
    compute_3D_Q();
    if (stop(panel, 0.15))
        return;
    compute_3D_tracking_matrix();
    if (stop(panel, 0.175))
        return;
    enforce_orthogonality();
}

// Gives the getters usable values when no shape was recovered: the rotation rows (1, 0, 0) and (0,
// 1, 0), whose cross product completes the identity, no weights and zero points.
void Extract3DFrom2D::set_neutral()
{
    basis_total = 0;
    frame_total = row_total / 2;
    basis_weights = std::make_unique<ZMatrix>(frame_total, 0);
    frame_rotations = std::make_unique<ZMatrix>(frame_total, 6);
    for (int j = 0; j < frame_total; ++j) {
        (*frame_rotations)(j, 0) = 1.0;
        (*frame_rotations)(j, 4) = 1.0;
    }
    motion_3d = std::make_unique<ZMatrix>(3 * frame_total, point_total);
    tracking_3d = std::make_unique<ZMatrix>(3 * frame_total, point_total);
    if (!bases)
        bases = std::make_unique<ZMatrix>(point_total, point_total);
}

// Each column of shapes is a frame of x, y pairs; the result has x, y, z triples in the same
// layout. The points come back centred and in the size of frame 0: tx, ty and scale hold what was
// removed and are not put back here. An abort returns a zero result.
ZMatrix Extract3DFrom2D::convert_2D_matrix(const ZMatrix& shapes, int no_bases, ZVector& tx, ZVector& ty,
                                           ZVector& scale, ZStatusPanel* panel)
{
    const int p = shapes.inq_rows() / 2;
    const int f = shapes.inq_cols();
    tx = ZVector(f);
    ty = ZVector(f);
    scale = ZVector(f);
    ZMatrix result(3 * p, f);
    // Finite input is not enough, since sums and squares can still overflow; the flag is therefore
    // tested again on the centres and scales before they are used.
    bool finite = all_finite(shapes);
    auto w = std::make_unique<ZMatrix>(2 * f, p);
    if (finite) {
        for (int j = 0; j < f; ++j) {
            for (int i = 0; i < p; ++i) {
                tx[j] += shapes(2 * i, j);
                ty[j] += shapes(2 * i + 1, j);
            }
            if (p > 0) {
                tx[j] /= p;
                ty[j] /= p;
            }
            double ss = 0.0;
            for (int i = 0; i < p; ++i) {
                const double x = shapes(2 * i, j) - tx[j];
                const double y = shapes(2 * i + 1, j) - ty[j];
                (*w)(2 * j, i) = x;
                (*w)(2 * j + 1, i) = y;
                ss += x * x + y * y;
            }
            // The size of a frame is the root mean square distance of its points from their
            // centre.
            scale[j] = p > 0 ? std::sqrt(ss / p) : 0.0;
        }
    }
    for (int j = 0; j < f && finite; ++j)
        finite = std::isfinite(tx[j]) && std::isfinite(ty[j]) && std::isfinite(scale[j]);
    if (!finite) {
        // Values whose squares overflow, or not finite at all: no centre,
        // unit scale.
        tx = ZVector(f);
        ty = ZVector(f);
        scale = ZVector(f);
        scale.fill(1.0);
        w = std::make_unique<ZMatrix>(2 * f, p);
    }
    // A first frame of zero size (all points at one place) keeps the sizes
    // absolute; a frame of zero size is not divided.
    const double s0 = f > 0 && scale[0] > 0.0 && std::isfinite(scale[0]) ? scale[0] : 1.0;
    for (int j = 0; j < f; ++j) {
        // Sizes become ratios to frame 0, which s0 keeps because scale[0] is overwritten in the
        // first pass. Sizes of 50 and 60 give scales 1 and 1.2, so frame 0 keeps its coordinates
        // and those of frame 1 are divided by 1.2.
        scale[j] /= s0;
        if (f > 0 && j == 0)
            scale[0] = 1.0;
        if (scale[j] > 0.0 && std::isfinite(scale[j]))
            for (int i = 0; i < p; ++i) {
                (*w)(2 * j, i) /= scale[j];
                (*w)(2 * j + 1, i) /= scale[j];
            }
    }
    // init takes over the matrix, so w must not be used after this line.
    init(w.release());
    // More bases than the points can carry are cut down: 7 points with 4 bases asked for use 2.
    const int k = std::min(no_bases, max_bases);
    if (!finite || k < 1 || f < 1) {
        VWarn("Extract3DFrom2D::convert_2D_matrix -- %s: no 3-D shape recovered\n",
              !finite ? "values that are not finite"
                      : (f < 1 ? "no frames" : (max_bases < 1 ? "fewer than three points" : "no basis asked for")));
        set_neutral();
        valid = false;
        return result;
    }
    compute_UWV();
    bases = std::make_unique<ZMatrix>(svd_v->inq_transpose());
    if (stop(panel, 0.1))
        return result;
    basis_total = k;
    extract_weights_and_rotations();
    if (stop(panel, 0.125))
        return result;
    compute_3D_Q();
    if (stop(panel, 0.15))
        return result;
    compute_3D_tracking_matrix();
    if (stop(panel, 0.175))
        return result;
    enforce_orthogonality();
    valid = all_finite(*tracking_3d) && all_finite(*frame_rotations);
    if (!valid) {
        VWarn("Extract3DFrom2D::convert_2D_matrix -- the decomposition overflowed: no 3-D shape recovered\n");
        set_neutral();
        return result;
    }
    // Turns the layout round, from frames down the rows to one column per frame, as in the input.
    for (int j = 0; j < f; ++j)
        for (int i = 0; i < p; ++i)
            for (int c = 0; c < 3; ++c)
                result(3 * i + c, j) = (*tracking_3d)(3 * j + c, i);
    return result;
}

// Recovers the points inside one mask as a shape of their own, then removes each frame's rotation
// so that what differs between the columns is deformation. It returns false only on an abort,
// before the alignment is done.
bool Extract3DFrom2D::recover_part(const ZMatrix& shapes, int no_bases, const ZRunLengthMask& mask, bool orthonormal,
                                   ZStatusPanel* panel, PartRecovery& out)
{
    const int p = shapes.inq_rows() / 2;
    const int f = shapes.inq_cols();
    out.points = mask.inq_inside_length();
    const int pi = out.points;
    ZMatrix s(2 * pi, f);
    for (int j = 0; j < f; ++j) {
        ZVector packed;
        // The stride of 2 keeps the x and y of a point together while the points inside the mask
        // are gathered.
        mask.pack(shapes.inq_col(j), packed, 2);
        s.set_col(j, packed);
    }
    (void)p;
    out.shape = convert_2D_matrix(s, no_bases, out.tx, out.ty, out.scale, panel);
    if (panel != nullptr && panel->inq_abort())
        return false;
    out.first_inverse = inverse33(inq_frame_rotation33(0));
    if (orthonormal)
        out.first_inverse = ZOrthonormalize::compute(out.first_inverse);
    if (!all_finite(out.first_inverse))
        out.first_inverse = ZMatrix(3, ZMatrix::ZMatrix_identity);
    // Every frame turned into frame 0's orientation; the mean over frames.
    out.mean = ZVector(3 * pi);
    for (int j = 0; j < f; ++j) {
        // Rj R0^-1 leads from frame 0's orientation to frame j's, so its inverse brings the points
        // back. For frame 0 itself this is the identity.
        const ZMatrix mj = inverse33(inq_frame_rotation33(j) * out.first_inverse);
        for (int i = 0; i < pi; ++i) {
            const double x = out.shape(3 * i, j), y = out.shape(3 * i + 1, j), z = out.shape(3 * i + 2, j);
            for (int c = 0; c < 3; ++c) {
                out.shape(3 * i + c, j) = mj(c, 0) * x + mj(c, 1) * y + mj(c, 2) * z;
                out.mean[3 * i + c] += out.shape(3 * i + c, j);
            }
        }
    }
    if (f > 0)
        out.mean /= f;
    return true;
}

// A mask made for another number of points would not match the columns. Such a part is skipped
// with a warning, and its entries in the output stay zero.
bool Extract3DFrom2D::part_fits(const ZRunLengthMask& mask, int part, int p, const char* where)
{
    if (mask.inq_total_length() == p)
        return true;
    VWarn("Extract3DFrom2D::%s -- part %d covers %d of %d points\n", where, part, mask.inq_total_length(), p);
    return false;
}

// Writes 12 rows per part: nine for the rotation relative to frame 0, row by row, then the shift
// in x and y and the scale. Part 2 uses rows 24 to 35 of motions and entries 6 to 8 of origins.
// Frame 0 must exist, since its translation and scale are read first.
void Extract3DFrom2D::write_motions(const PartRecovery& r, int part, bool scale_offset, ZMatrix& motions,
                                    ZVector& origins) const
{
    origins[3 * part] = r.tx[0];
    origins[3 * part + 1] = r.ty[0];
    origins[3 * part + 2] = r.scale[0];
    for (int j = 0; j < motions.inq_cols(); ++j) {
        const ZMatrix t = inq_frame_rotation33(j) * r.first_inverse;
        for (int c = 0; c < 9; ++c)
            motions(12 * part + c, j) = t.inq_rows() == 3 ? t.inq_data()[c] : (c % 4 == 0 ? 1.0 : 0.0);
        motions(12 * part + 9, j) = r.tx[j] - r.tx[0];
        motions(12 * part + 10, j) = r.ty[j] - r.ty[0];
        // A scale of 1.2 is stored as 1.2, or as 0.2 when offsets are asked for; frame 0
        // accordingly gives 1 or 0.
        motions(12 * part + 11, j) = scale_offset ? r.scale[j] - r.scale[0] : r.scale[j];
    }
}

// Splits each part into a mean shape, per-frame offsets from it and rigid motions. Adding a column
// of offsets to mean gives that frame in frame 0's orientation, still centred on each part, as the
// translation is kept in origins and motions. An abort leaves the current and later parts at zero.
void Extract3DFrom2D::convert_2D_matrix_to_offsets(const ZMatrix& shapes, int no_bases, ZRunLengthMaskArray& parts,
                                                   ZVector& mean, ZMatrix& offsets, ZMatrix& motions,
                                                   ZVector& origins, ZStatusPanel* panel)
{
    const int p = shapes.inq_rows() / 2;
    const int f = shapes.inq_cols();
    const int e = parts.inq_size();
    mean = ZVector(3 * p);
    offsets = ZMatrix(3 * p, f);
    motions = ZMatrix(12 * e, f);
    origins = ZVector(3 * e);
    for (int part = 0; part < e; ++part) {
        const ZRunLengthMask& mask = parts[part];
        if (!part_fits(mask, part, p, "convert_2D_matrix_to_offsets"))
            continue;
        PartRecovery r;
        if (!recover_part(shapes, no_bases, mask, true, panel, r))
            return;
        if (f < 1)
            continue;
        mask.unpack(r.mean, mean, 3);
        for (int j = 0; j < f; ++j) {
            // The column is read back before unpacking so that the rows written by earlier parts
            // are kept.
            ZVector col = offsets.inq_col(j);
            mask.unpack(r.shape.inq_col(j) - r.mean, col, 3);
            offsets.set_col(j, col);
        }
        write_motions(r, part, false, motions, origins);
    }
}

// Describes each part's deformation by at most no_modes principal directions and a weight per
// frame, instead of by full offsets. Each part has its own block of columns: with 4 modes, part 2
// uses columns 8 to 11 of blendshapes and the same rows of weights. Modes that are not found stay
// zero.
void Extract3DFrom2D::convert_2D_matrix_to_blendshapes(const ZMatrix& shapes, int no_bases,
                                                       ZRunLengthMaskArray& parts, int no_modes, ZVector& mean,
                                                       ZMatrix& blendshapes, ZMatrix& weights, ZMatrix& motions,
                                                       ZVector& origins)
{
    ZProgramErrorOutput::do_warn("Doesn't have all the functionality of convert to offsets", "Extract3DFrom2D", 109);
    const int p = shapes.inq_rows() / 2;
    const int f = shapes.inq_cols();
    const int e = parts.inq_size();
    const int m = std::max(0, no_modes);
    mean = ZVector(3 * p);
    blendshapes = ZMatrix(3 * p, e * m);
    weights = ZMatrix(e * m, f);
    motions = ZMatrix(12 * e, f);
    origins = ZVector(3 * e);
    for (int part = 0; part < e; ++part) {
        const ZRunLengthMask& mask = parts[part];
        if (!part_fits(mask, part, p, "convert_2D_matrix_to_blendshapes"))
            continue;
        PartRecovery r;
        if (!recover_part(shapes, no_bases, mask, false, nullptr, r) || f < 1)
            continue;
        // Principal directions of the aligned shapes about their mean.
        ZVector pca_mean(r.mean);
        ZMatrix modes, scores, inverse;
        // A single frame has no variation about its mean, so modes and weights are left at zero
        // and only the mean and motions are written.
        if (m > 0 && f > 1) {
            ZPCA::do_PCA(r.shape, &pca_mean, &modes, &scores, nullptr, nullptr, true);
            const int k = std::min(m, modes.inq_cols());
            ZPCA::cut_down_and_invert(modes, k, &inverse);
            for (int c = 0; c < k; ++c) {
                ZVector col = blendshapes.inq_col(part * m + c);
                mask.unpack(modes.inq_col(c), col, 3);
                blendshapes.set_col(part * m + c, col);
            }
            for (int j = 0; j < f && inverse.inq_cols() == r.shape.inq_rows(); ++j) {
                // The weights are the coordinates of the frame's deviation from the mean in the
                // directions that were kept.
                const ZVector coeff = inverse * (r.shape.inq_col(j) - r.mean);
                for (int c = 0; c < k && c < coeff.inq_size(); ++c)
                    weights(part * m + c, j) = coeff[c];
            }
        }
        ZVector part_mean(r.mean);
        for (int i = 0; i < r.points; ++i) {
            // Frame 0's centre is put back here, so this mean lies at the part's place in the
            // picture, unlike the centred mean of the offsets version.
            part_mean[3 * i] += r.tx[0];
            part_mean[3 * i + 1] += r.ty[0];
        }
        mask.unpack(part_mean, mean, 3);
        write_motions(r, part, true, motions, origins);
    }
}

ZMatrix Extract3DFrom2D::convert_2D_matrix(const ZMatrix& shapes, int no_bases, ZRunLengthMaskArray& parts)
{
    const int p = shapes.inq_rows() / 2;
    const int f = shapes.inq_cols();
    ZMatrix result(3 * p, f);
    for (int part = 0; part < parts.inq_size(); ++part) {
        const ZRunLengthMask& mask = parts[part];
        if (!part_fits(mask, part, p, "convert_2D_matrix"))
            continue;
        const int pi = mask.inq_inside_length();
        ZMatrix s(2 * pi, f);
        for (int j = 0; j < f; ++j) {
            ZVector packed;
            mask.pack(shapes.inq_col(j), packed, 2);
            s.set_col(j, packed);
        }
        ZVector tx, ty, sc;
        ZMatrix r = convert_2D_matrix(s, no_bases, tx, ty, sc, nullptr);
        for (int j = 0; j < f; ++j) {
            for (int i = 0; i < pi; ++i) {
                r(3 * i, j) += tx[j];
                r(3 * i + 1, j) += ty[j];
                r(3 * i + 2, j) += sc[j];
            }
            ZVector col = result.inq_col(j);
            mask.unpack(r.inq_col(j), col, 3);
            result.set_col(j, col);
        }
    }
    return result;
}

// r is a row and not a basis number: basis 1 is read with r = 3, whereas set_basis takes the
// number 1 itself.
ZMatrix Extract3DFrom2D::inq_basis(int r) const
{
    if (!bases || r < 0 || r + 2 >= bases->inq_rows())
        return ZMatrix();
    ZMatrix out(3, bases->inq_cols());
    for (int k = 0; k < 3; ++k)
        out.set_row(k, bases->inq_row(r + k));
    return out;
}

ZMatrix Extract3DFrom2D::inq_frame_rotation(int frame) const
{
    if (!frame_rotations || frame < 0 || frame >= frame_rotations->inq_rows())
        return ZMatrix();
    return ZMatrix(2, 3, frame_rotations->inq_row_ptr(frame));
}

// Completes the two stored rows with their cross product, which makes a right-handed rotation when
// they are orthonormal. An unknown frame gives an empty matrix.
ZMatrix Extract3DFrom2D::inq_frame_rotation33(int frame) const
{
    if (!frame_rotations || frame < 0 || frame >= frame_rotations->inq_rows())
        return ZMatrix();
    const double* r = frame_rotations->inq_row_ptr(frame);
    const double v[9] = {r[0], r[1], r[2], r[3], r[4], r[5],
                         r[1] * r[5] - r[2] * r[4], r[2] * r[3] - r[0] * r[5], r[0] * r[4] - r[1] * r[3]};
    return ZMatrix(3, 3, v);
}

// An unknown frame has weight 0, but an unknown basis is replaced by fallback_basis. The column is
// tested after that, because the weights have no columns at all after set_neutral.
double Extract3DFrom2D::inq_weight(int frame, int basis) const
{
    if (!basis_weights || frame < 0 || frame >= basis_weights->inq_rows())
        return 0.0;
    if (basis < 0 || basis >= basis_total)
        basis = fallback_basis;
    if (basis >= basis_weights->inq_cols())
        return 0.0;
    return (*basis_weights)(frame, basis);
}

ZMatrix Extract3DFrom2D::inq_muo_3D_points(int frame) const
{
    if (!tracking_3d || frame < 0 || 3 * frame + 2 >= tracking_3d->inq_rows())
        return ZMatrix();
    ZMatrix out(3, tracking_3d->inq_cols());
    for (int k = 0; k < 3; ++k)
        out.set_row(k, tracking_3d->inq_row(3 * frame + k));
    return out;
}

void Extract3DFrom2D::set_basis(int basis, const ZMatrix& m)
{
    if (!bases || basis < 0)
        return;
    bases->set_sub_matrix(m, 3 * basis, 0);
}

// Copies the first two rows of m; the third is always derived from them in inq_frame_rotation33.
// The 3-D points already computed do not follow the change.
void Extract3DFrom2D::set_frame_rotation(int frame, const ZMatrix& m)
{
    if (!frame_rotations || frame < 0 || frame >= frame_rotations->inq_rows() || m.inq_rows() < 2
        || m.inq_cols() < 3)
        return;
    for (int c = 0; c < 3; ++c) {
        (*frame_rotations)(frame, c) = m(0, c);
        (*frame_rotations)(frame, 3 + c) = m(1, c);
    }
}

void Extract3DFrom2D::extend_bases()
{
    if (!bases)
        return;
    const int extra = bases->inq_rows() % 3;
    if (extra > 0)
        bases->append_matrix_rows(ZMatrix(extra, bases->inq_cols()));
}
