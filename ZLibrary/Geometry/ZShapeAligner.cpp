/*
 * Fits a similarity transform that maps one point list onto another by least squares, and applies
 * or inverts it. Points are stored as x, y pairs, and a transform is four numbers tx, ty, a, b
 * used about a centre (cx, cy). find_transform yields both the parameters and the centre, and
 * apply_transform needs that same centre; the fit_and_apply methods chain the two and leave the
 * shape unchanged when the fit fails.
 */
#include "ZLibrary/Geometry/ZShapeAligner.h"

#include <cmath>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZShapeAligner", line);
}

// The parameters as four doubles; false after a report when there are fewer.
bool read_params(ZVector const& p, double* t, int line)
{
    if (p.inq_size() < 4) {
        warn("Transform parameters need four elements.", line);
        return false;
    }
    for (int i = 0; i < 4; ++i)
        t[i] = p[i];
    return true;
}

void write_params(ZVector& p, double tx, double ty, double a, double b)
{
    p.set_size(4, true);
    p[0] = tx;
    p[1] = ty;
    p[2] = a;
    p[3] = b;
}

}  // namespace

// The centre is written even when false is returned, but params only on success.
bool ZShapeAligner::find_transform(ZVector const& ref, ZVector const& shape, int mode,
                                   ZVector& params, double& cx, double& cy)
{
    int n = ref.inq_size();
    int m = n / 2;
    int ms = shape.inq_size() / 2;
    // Centre of the shape being aligned.
    cx = cy = 0.0;
    for (int k = 0; k < ms; ++k) {
        cx += shape[2 * k];
        cy += shape[2 * k + 1];
    }
    if (ms > 0) {
        cx /= ms;
        cy /= ms;
    }
    if (m == 0 || shape.inq_size() != n) {
        warn(m == 0 ? "Empty shape cannot be aligned." : "Shapes to align differ in size.", 62);
        return false;
    }

    // Least-squares system: two rows per point.
    ZMatrix a(n, 4);
    ZVector y(n);
    double spread = 0.0;
    for (int k = 0; k < m; ++k) {
        double dx = shape[2 * k] - cx;
        double dy = shape[2 * k + 1] - cy;
        spread += dx * dx + dy * dy;
        // Unknowns are tx, ty, a, b in this column order. The x row states tx + a dx + b dy and
        // the y row ty - b dx + a dy, the same formula that apply_transform uses.
        a(2 * k, 0) = 1.0;
        a(2 * k, 2) = dx;
        a(2 * k, 3) = dy;
        // The target is taken relative to the centre of shape, not of ref, so tx and ty come out
        // as the shift between the two centres.
        y[2 * k] = ref[2 * k] - cx;
        a(2 * k + 1, 1) = 1.0;
        a(2 * k + 1, 2) = dy;
        a(2 * k + 1, 3) = -dx;
        y[2 * k + 1] = ref[2 * k + 1] - cy;
    }
    ZMatrix p;
    // A square system (two points) is inverted directly, which does not
    // detect a singular matrix: coinciding points are refused here instead.
    bool singular_square = n == 4 && spread == 0.0;
    if (singular_square || !a.inq_pseudo_inverse(&p, nullptr)) {
        warn("ZShapeAligner:  Failed to invert matrix", 127);
        return false;
    }
    ZVector sol = p * y;
    double tx = sol[0], ty = sol[1], sa = sol[2], sb = sol[3];

    // The full transform is solved first and unwanted parts are dropped afterwards. This works
    // because dx and dy sum to 0, which makes the shift independent of turn and scale. A solution
    // a = 0, b = 2 has scale 2 and a quarter turn: scale alone gives 2, 0 and rotation alone gives
    // 0, 1.
    double f = std::atan2(sb, sa);
    double s = (mode & align_scale) ? std::sqrt(sa * sa + sb * sb) : 1.0;
    if (!(mode & align_translate))
        tx = ty = 0.0;
    double turn = (mode & align_rotate) ? f : 0.0;
    write_params(params, tx, ty, s * std::cos(turn), s * std::sin(turn));
    return true;
}

bool ZShapeAligner::find_transform(ZRunLengthMask const& mask, ZVector const& ref,
                                   ZVector const& shape, int mode, ZVector& params, double& cx,
                                   double& cy)
{
    // Two elements per position, since each mask position stands for one x, y pair. The centre is
    // that of the selected points only.
    ZVector sel_ref, sel_shape;
    mask.pack(ref, sel_ref, 2);
    mask.pack(shape, sel_shape, 2);
    return find_transform(sel_ref, sel_shape, mode, params, cx, cy);
}

void ZShapeAligner::apply_transform(ZVector& shape, ZVector const& params, double cx, double cy)
{
    double t[4];
    if (!read_params(params, t, 136))
        return;
    for (int k = 0; k < shape.inq_size() / 2; ++k) {
        // Both differences are read before either coordinate is overwritten. With parameters 0, 0,
        // 0, 1 the offset (1, 0) becomes (0, -1).
        double dx = shape[2 * k] - cx;
        double dy = shape[2 * k + 1] - cy;
        shape[2 * k] = t[0] + t[2] * dx + t[3] * dy + cx;
        shape[2 * k + 1] = t[1] - t[3] * dx + t[2] * dy + cy;
    }
}

void ZShapeAligner::fit_and_apply(ZVector const& ref, ZVector& shape, int mode)
{
    // With no part of the transform requested there is nothing to fit, so the shape is not
    // touched.
    if (mode == 0)
        return;
    ZVector params;
    double cx, cy;
    if (find_transform(ref, shape, mode, params, cx, cy))
        apply_transform(shape, params, cx, cy);
}

void ZShapeAligner::fit_and_apply(ZRunLengthMask const& mask, ZVector const& ref, ZVector& shape,
                                  int mode)
{
    if (mode == 0)
        return;
    ZVector params;
    double cx, cy;
    // The fit uses only the masked points, but the transform then moves the whole shape.
    if (find_transform(mask, ref, shape, mode, params, cx, cy))
        apply_transform(shape, params, cx, cy);
}

void ZShapeAligner::invert(ZVector const& params, ZVector& inv)
{
    double t[4];
    if (!read_params(params, t, 170))
        return;
    double r = std::sqrt(t[2] * t[2] + t[3] * t[3]);
    // Written as a negated comparison so that a NaN is caught too. The result is then the
    // identity, not an unset vector.
    if (!(r > 0.0) || !std::isfinite(r)) {
        warn("Transform without scale cannot be inverted.", 174);
        write_params(inv, 0.0, 0.0, 1.0, 0.0);
        return;
    }
    double f = std::atan2(t[3], t[2]);
    // The shift is only negated; it is not turned or scaled back. The input was copied to t, so
    // inv may be the same vector as params.
    write_params(inv, -t[0], -t[1], std::cos(f) / r, -std::sin(f) / r);
}

void ZShapeAligner::invert_about_centre(ZVector const& params, ZVector& inv)
{
    double t[4];
    if (!read_params(params, t, 184))
        return;
    double r2 = t[2] * t[2] + t[3] * t[3];
    if (!(r2 > 0.0) || !std::isfinite(r2)) {
        warn("Transform without scale cannot be inverted.", 188);
        write_params(inv, 0.0, 0.0, 1.0, 0.0);
        return;
    }
    // Dividing by the squared scale inverts the linear part without any angle: a = 0, b = 2 gives
    // 0, -0.5.
    double ia = t[2] / r2;
    double ib = -t[3] / r2;
    // The inverse linear part is [[ia, ib], [-ib, ia]]; its translation
    // turns and scales the forward one back.
    double itx = -(ia * t[0] + ib * t[1]);
    double ity = -(-ib * t[0] + ia * t[1]);
    write_params(inv, itx, ity, ia, ib);
}
