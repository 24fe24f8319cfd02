// Least-squares similarity alignment of point sets (point vectors x0, y0,
// x1, y1, ...; corresponding points at equal positions).
//
// Parameters are (tx, ty, a, b) with a centre (cx, cy), the centroid of the
// shape being aligned; they map a point (x, y) to
//   x' = tx + a (x - cx) + b (y - cy) + cx,
//   y' = ty - b (x - cx) + a (y - cy) + cy,
// so (a, b) = s (cos f, sin f) holds the scale s and the turn f.
//
// Mode flags: 1 allows translation, 2 rotation, 4 scaling; 0 means no
// alignment.
#pragma once

class ZVector;
class ZRunLengthMask;

class ZShapeAligner
{
public:
    enum : int
    {
        align_translate = 1,
        align_rotate = 2,
        align_scale = 4
    };

    // Fits the parameters that carry shape onto ref. The centre is always
    // written (0, 0 for an empty shape). False, with params unchanged, when
    // the system cannot be solved (all shape points coincide), the shapes
    // differ in size or the shape is empty; every failure is reported.
    static bool find_transform(ZVector const& ref, ZVector const& shape, int mode, ZVector& params,
                               double& cx, double& cy);
    // The same fit on the points the mask selects (one mask position per
    // point); the centre is the centroid of the selected shape points.
    static bool find_transform(ZRunLengthMask const& mask, ZVector const& ref, ZVector const& shape,
                               int mode, ZVector& params, double& cx, double& cy);
    // Maps every point of shape in place.
    static void apply_transform(ZVector& shape, ZVector const& params, double cx, double cy);
    // Fits and applies; the shape stays as it is for mode 0 or a failed fit.
    static void fit_and_apply(ZVector const& ref, ZVector& shape, int mode);
    // Fits on the selected points and applies the result to every point.
    static void fit_and_apply(ZRunLengthMask const& mask, ZVector const& ref, ZVector& shape,
                              int mode);

    // inv = (-tx, -ty, a / r^2, -b / r^2), r = sqrt(a^2 + b^2): the linear
    // part inverted, the translation only negated. Applied about the mapped
    // centre (cx + tx, cy + ty) it undoes params exactly; applied about the
    // original centre (cx, cy) only when the translation is zero or the
    // linear part is the identity (see invert_about_centre). Callers that
    // keep the target centroid rely on this form.
    static void invert(ZVector const& params, ZVector& inv);
    // The parameters that undo params when applied about the same centre
    // (cx, cy): (-L^-1 t, a / r^2, -b / r^2).
    static void invert_about_centre(ZVector const& params, ZVector& inv);
};
