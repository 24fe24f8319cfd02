/*
 * Fits a pinhole camera with two radial terms by alternating linear solves, then refines all
 * values together. A pose starts from a singular value decomposition, general or planar, and is
 * polished by refine_extrinsic; the intrinsics come from linear least squares with the pose held.
 * Both estimate overloads run ten such rounds before minimise_projection_error. The refinements
 * share state: view_points_3d and view_points_2d hold the data, extrinsic_only_flag picks the
 * cost, and registration tells the cost functions which optimiser parameters they may read. Data,
 * flag, parameters and registration must therefore be in place before optimise runs.
 */
#include "HLXVisionLib/Transforms/VCameraPinhole.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

const char* const not_same_size = "VCameraPinhole::estimate_extrinsic -- point vectors are not the same size\n";
const char* const not_enough = "VCameraPinhole::estimate_extrinsic -- not enough points to estimate pose\n";

// The pairs whose points are both set, in their order; the positions kept
// go to kept when it is given.
void set_pairs(const std::vector<VPoint3D>& points, const VPoint2DVec& image_points, std::vector<VPoint3D>* p3,
               VPoint2DVec* p2, std::vector<unsigned int>* kept = nullptr)
{
    // The shorter list sets the bound, so surplus entries in the other are ignored.
    const size_t n = std::min(points.size(), static_cast<size_t>(image_points.inq_no_points()));
    for (size_t i = 0; i < n; ++i) {
        const VPoint2D& q = image_points[static_cast<unsigned int>(i)];
        if (points[i].inq_is_set() && q.inq_is_set()) {
            // The outputs are appended to, not cleared, so callers pass empty lists; entry j of
            // both comes from the same input pair.
            p3->push_back(points[i]);
            p2->push_back(q);
            if (kept)
                kept->push_back(static_cast<unsigned int>(i));
        }
    }
}

double squared_distance_sum(const VPoint2DVec& a, const VPoint2DVec& b)
{
    return a.inq_squared_dist(b).inq_sum_all();
}

}  // namespace

// The width serves as both focal lengths and the centre as principal point: 640 by 480 gives focal
// lengths of 640 and the point (320, 240), without skew.
VCameraPinhole::VCameraPinhole(double w, double h) : intrinsic(w, w, w / 2, h / 2, 0) {}

VCameraPinhole::VCameraPinhole(const VRect& r) : VCameraPinhole(r.width, r.height) {}

VCameraPinhole::VCameraPinhole(std::vector<VPoint3D> points, const VPoint2DVec& image_points)
{
    estimate(std::move(points), image_points);
}

VCameraPinhole::VCameraPinhole(const VIntrinsic& k, const VTransform3DEuc& pose, double k1_, double k2_)
    : extrinsic(pose), intrinsic(k), k1(k1_), k2(k2_)
{
}

// Moves X into the camera frame, divides by depth, stretches the result radially and applies the
// intrinsics. The depth's sign is not tested, so a point behind the camera gets an image point
// too; the pose estimates have to settle the sign themselves.
VPoint2D VCameraPinhole::project(const VPoint3D& X) const
{
    const VPoint3D c = extrinsic.apply(X);
    const double x = c.x / c.z, y = c.y / c.z;
    const double r2 = x * x + y * y;
    // With k1 = 0.1 and k2 = 0, the normalised point (0.6, 0.8) has r2 = 1 and f = 1.1, and moves
    // out to (0.66, 0.88).
    const double f = 1.0 + k1 * r2 + k2 * r2 * r2;
    return intrinsic.apply(VPoint2D(x * f, y * f));
}

// Filters the pairs, packs the weights to match and hands over to estimate_extrinsic_internal.
// Seven set pairs are demanded here, one more than the linear solve there asks for.
double VCameraPinhole::estimate_extrinsic(std::vector<VPoint3D> points, const VPoint2DVec& image_points,
                                          VArray weights)
{
    if (points.size() != image_points.inq_no_points()) {
        VWarn(not_same_size);
        return -1.0;
    }
    std::vector<VPoint3D> p3;
    VPoint2DVec p2;
    std::vector<unsigned int> kept;
    set_pairs(points, image_points, &p3, &p2, &kept);
    if (weights.inq_no_elements() == image_points.inq_no_points() && !kept.empty()) {
        // Weights arrive indexed like the unfiltered lists. If pair 1 of four is unset, kept is
        // {0, 2, 3} and those three weights are packed, in step with p3 and p2.
        VArray w(static_cast<unsigned int>(kept.size()), 1);
        for (size_t i = 0; i < kept.size(); ++i)
            w.inq_data_ptr()[i] = weights.inq_data_ptr()[kept[i]];
        point_weights = w;
    }
    if (p3.size() < 7) {
        VWarn(not_enough);
        return -1.0;
    }
    return estimate_extrinsic_internal(p3, p2);
}

// Solves for the 3 by 4 matrix of rotation and translation up to scale, then restores a true
// rotation, the scale and the sign, and refines. Six points give 12 rows for 12 entries, of which
// 11 are free.
double VCameraPinhole::estimate_extrinsic_internal(std::vector<VPoint3D> points, const VPoint2DVec& image_points)
{
    const unsigned int N = static_cast<unsigned int>(points.size());
    if (N != image_points.inq_no_points()) {
        VWarn(not_same_size);
        return -1.0;
    }
    if (N < 6) {
        VWarn(not_enough);
        return -1.0;
    }
    const bool weighted = point_weights.inq_no_elements() == N;
    VArray M(2 * N, 12);
    for (unsigned int i = 0; i < N; ++i) {
        // The inverse intrinsics leave only the pose unknown. The radial terms are not undone
        // here; they enter through project during the refinement.
        const VPoint2D n = intrinsic.apply_inverse(image_points[i]);
        const double X = points[i].x, Y = points[i].y, Z = points[i].z;
        const double w = weighted ? point_weights.inq_data_ptr()[i] : 1.0;
        // With P0 and P2 the first and last rows of P, n.x = (P0 . X) / (P2 . X) is multiplied out
        // to P0 . X - n.x (P2 . X) = 0, which is linear in P. The second row does the same for n.y
        // and the middle row of P.
        const double r0[12] = {X, Y, Z, 1, 0, 0, 0, 0, -n.x * X, -n.x * Y, -n.x * Z, -n.x};
        const double r1[12] = {0, 0, 0, 0, X, Y, Z, 1, -n.y * X, -n.y * Y, -n.y * Z, -n.y};
        for (unsigned int j = 0; j < 12; ++j) {
            *M.inq_data_ptr(2 * i, j) = w * r0[j];
            *M.inq_data_ptr(2 * i + 1, j) = w * r1[j];
        }
    }
    if (!M.inq_is_finite()) {
        VWarn("VCameraPinhole::estimate_extrinsic -- the points are not finite\n");
        return -1.0;
    }
    VArray U, S, V;
    M.inq_svd(U, S, V);
    if (V.inq_no_rows() != 12 || V.inq_no_cols() != 12)
        return -1.0;
    // The last row of V belongs to the smallest singular value, so it minimises the length of M p
    // over unit vectors p. It fills P row by row: entries 3, 7 and 11 form the translation column.
    VArray P(3, 4);
    for (unsigned int k = 0; k < 12; ++k)
        P.inq_data_ptr()[k] = V.inq_new(11, k);
    const VArray A = P.inq_sub_array(0, 2, 0, 2);
    const VArray b = P.inq_sub_array(0, 2, 3, 3);
    VArray Ua, Sa, Va;
    A.inq_svd(Ua, Sa, Va);
    // Leaving out the singular values gives the orthogonal matrix nearest to A, which itself
    // carries the free scale and any noise.
    VArray R = Ua * Va;
    // The scale is read at R's largest element, to keep the division away from entries near zero.
    // If A is -2 times the true rotation, R is the negated rotation, the ratio is 0.5 and t comes
    // out negated too.
    const unsigned int k = R.inq_fabs().inq_arg_max_index();
    VArray t = b * (R.inq_data_ptr()[k] / A.inq_data_ptr()[k]);
    extrinsic.set(R, t);
    // Negating R and t together leaves the projections unchanged, so the linear solution cannot
    // tell the two apart. The depths can: with fewer than half the points at positive z, both are
    // flipped.
    unsigned int in_front = 0;
    for (const VPoint3D& X : points)
        if (extrinsic.apply(X).z > 0)
            ++in_front;
    if (in_front < 0.5 * N)
        extrinsic.set(R * -1.0, t * -1.0);
    return refine_extrinsic(points, image_points);
}

// Polishes the current extrinsic, so a usable start must already be set. The stored views are
// replaced by this single one, because the pose-only cost looks at view 0 alone.
double VCameraPinhole::refine_extrinsic(const std::vector<VPoint3D>& points, const VPoint2DVec& image_points)
{
    view_points_3d.assign(1, points);
    view_points_2d.assign(1, image_points);
    extrinsic_only_flag = true;
    initialise(10000, -1);
    add_parameter(&extrinsic);
    // Set before optimise, since the pose-only cost fetches the optimiser's pose only under this
    // value.
    registration = Registration::pose;
    optimise();
    return compute_cost_function_extrinsic_only();
}

// Takes a pixel and returns a pixel with the radial stretch removed; p comes back as it is when
// there is no distortion or the iteration breaks down.
VPoint2D VCameraPinhole::undistorted(const VPoint2D& p) const
{
    if (k1 == 0.0 && k2 == 0.0)
        return p;
    // The radial model's inverse by fixed-point iteration on the normalised
    // point: x = x_d / (1 + k1 r^2 + k2 r^4), r taken at the current x.
    const VPoint2D d = intrinsic.apply_inverse(p);
    // The distorted point is the first guess. For k1 = 0.1, k2 = 0 and d = (1.1, 0), x runs 1.1,
    // 0.981, 1.003 and closes in on 1, as 1 * (1 + 0.1) = 1.1.
    double x = d.x, y = d.y;
    for (int i = 0; i < 20; ++i) {
        const double r2 = x * x + y * y;
        const double f = 1.0 + k1 * r2 + k2 * r2 * r2;
        // The negated comparison also catches a NaN factor, which a plain "less than" test would
        // let through.
        if (!(std::fabs(f) > 1e-6) || !std::isfinite(f))
            return p;
        x = d.x / f;
        y = d.y / f;
    }
    if (!std::isfinite(x) || !std::isfinite(y))
        return p;
    return intrinsic.apply(VPoint2D(x, y));
}

// Finds the pose of a flat target. The start uses only x and y, taking the target as the plane z =
// 0, while the refinement uses all three coordinates. Pairs are not filtered here; the multi-view
// estimate drops unset ones first.
double VCameraPinhole::estimate_extrinsic_planar(std::vector<VPoint3D> points, const VPoint2DVec& image_points)
{
    const unsigned int N = static_cast<unsigned int>(points.size());
    if (N != image_points.inq_no_points()) {
        VWarn(not_same_size);
        return -1.0;
    }
    VArray target(2, N), image(2, N);
    for (unsigned int i = 0; i < N; ++i) {
        // The plane transform is a model of the undistorted projection: with
        // a strong radial term, a homography of the distorted points can
        // start the refinement in another valley than the true pose's.
        const VPoint2D u = undistorted(image_points[i]);
        *target.inq_data_ptr(0, i) = points[i].x;
        *target.inq_data_ptr(1, i) = points[i].y;
        *image.inq_data_ptr(0, i) = u.x;
        *image.inq_data_ptr(1, i) = u.y;
    }
    const VArray H(VTransform2DProj(target, image));
    // Removing the intrinsics leaves B proportional to the first two rotation columns and the
    // translation; the third rotation column drops out because z is 0 on the plane.
    VArray B = VArray(intrinsic).inq_inverse() * H;
    if (B.inq_no_rows() != 3 || B.inq_no_cols() != 3 || !B.inq_is_finite()) {
        VWarn("VCameraPinhole::estimate_extrinsic_planar -- no plane transform of the target\n");
        return -1.0;
    }
    // A homography is fixed only up to its sign: the one that puts the
    // target in front of the camera (a positive depth of its origin).
    if (B.inq_new(2, 2) < 0)
        B = B * -1.0;
    VArray U, S, V;
    B.inq_cols(0, 1).inq_svd(U, S, V);
    // This is the nearest 3 by 2 matrix with orthonormal columns; their cross product then
    // supplies the axis that the plane transform does not contain.
    VArray R = U.inq_cols(0, 1) * V;
    R.concat_right(R.inq_col(0).inq_cross_product(R.inq_col(1)));
    if (R.inq_det() < 0)
        for (unsigned int i = 0; i < 3; ++i)
            *R.inq_data_ptr(i, 2) = -R.inq_new(i, 2);
    // The scale: the mean of the element-wise ratios of the rotation's
    // first two columns to B's. The third column of B is the translation,
    // whose ratios to the rotation's third column are no scale at all (and
    // unbounded for a target near the optical axis); elements of B that are
    // 0 have no ratio.
    double sum = 0;
    unsigned int count = 0;
    for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 2; ++j)
            if (B.inq_new(i, j) != 0.0) {
                sum += R.inq_new(i, j) / B.inq_new(i, j);
                ++count;
            }
    // If B is 4 times the true columns, each ratio is 0.25, and B's last column times 0.25 is the
    // translation in the target's units.
    const double m = count > 0 ? sum / count : 1.0;
    extrinsic.set(R, B.inq_col(2) * m);
    return refine_extrinsic(points, image_points);
}

// Fits the five intrinsic values with the current extrinsic held fixed. The radial terms are left
// out of the model and unchanged, which suits the rounds in estimate, where both are 0.
void VCameraPinhole::estimate_intrinsic(const std::vector<VPoint3D>& points, const VPoint2DVec& image_points)
{
    if (points.size() != image_points.inq_no_points()) {
        VWarn("VCameraPinhole::estimate_intrinsic -- point vectors are not the same size\n");
        return;
    }
    std::vector<VPoint3D> p3;
    VPoint2DVec p2;
    set_pairs(points, image_points, &p3, &p2);
    const unsigned int N = static_cast<unsigned int>(p3.size());
    VArray A(2 * N, 5), b(2 * N, 1);
    for (unsigned int i = 0; i < N; ++i) {
        const VPoint3D c = extrinsic.apply(p3[i]);
        const double x = c.x / c.z, y = c.y / c.z;
        // The model is u = fx x + s y + cx and v = fy y + cy, with the unknowns in the order fx,
        // s, cx, fy, cy.
        const double r0[5] = {x, y, 1, 0, 0};
        const double r1[5] = {0, 0, 0, y, 1};
        for (unsigned int j = 0; j < 5; ++j) {
            *A.inq_data_ptr(2 * i, j) = r0[j];
            *A.inq_data_ptr(2 * i + 1, j) = r1[j];
        }
        b.inq_data_ptr()[2 * i] = p2[i].x;
        b.inq_data_ptr()[2 * i + 1] = p2[i].y;
    }
    // Three points give six equations for the five unknowns; two would give only four.
    if (N < 3) {
        VWarn("VArray::solve_least squares - not enough equations for unique solution\n");
        return;
    }
    const VArray s = VArray::solve_least_squares(A, b);
    if (s.inq_no_elements() != 5 || !s.inq_is_finite())
        return;
    const double* v = s.inq_data_ptr();
    // The solution's order differs from that of set, which takes the skew last.
    intrinsic.set(v[0], v[3], v[2], v[4], v[1]);
}

void VCameraPinhole::estimate_intrinsic(std::vector<std::vector<VPoint3D>> views,
                                        const std::vector<VPoint2DVec>& image_points)
{
    if (views.size() != image_points.size()) {
        VWarn("VCameraPinhole::estimate_intrinsic -- point vectors are not the same size\n");
        return;
    }
    std::vector<VPoint3D> all3;
    VPoint2DVec all2;
    for (size_t v = 0; v < views.size(); ++v) {
        if (views[v].size() != image_points[v].inq_no_points()) {
            VWarn("VCameraPinhole::estimate_intrinsic -- point vectors are not the same size\n");
            return;
        }
        for (size_t i = 0; i < views[v].size(); ++i) {
            VPoint3D p = views[v][i];
            // Marked as set so that set_pairs keeps the point; from here on only the image point's
            // flag can drop a pair.
            p.set_flag = true;
            all3.push_back(p);
            all2.push_back(image_points[v][static_cast<unsigned int>(i)]);
        }
    }
    // These points are already in their cameras' frames, so the single-list overload must see an
    // identity pose. The caller's pose is put back afterwards, even if that fit gave up.
    const VTransform3DEuc pose = extrinsic;
    extrinsic.set_identity();
    estimate_intrinsic(all3, all2);
    extrinsic = pose;
}

double VCameraPinhole::estimate(std::vector<VPoint3D> points, const VPoint2DVec& image_points)
{
    if (points.size() != image_points.inq_no_points()) {
        VWarn("VCameraPinhole::estimate -- point vectors are not the same size\n");
        return -1.0;
    }
    std::vector<VPoint3D> p3;
    VPoint2DVec p2;
    set_pairs(points, image_points, &p3, &p2);
    if (p3.empty()) {
        VWarn("VCameraPinhole::estimate -- no pair of set points\n");
        return -1.0;
    }
    k1 = k2 = 0.0;
    double mx = 0, my = 0;
    for (unsigned int i = 0; i < p2.inq_no_points(); ++i) {
        mx = std::max(mx, std::fabs(p2[i].x));
        my = std::max(my, std::fabs(p2[i].y));
    }
    // A rough start from the largest coordinates: 1000 and 800 give focal lengths of 1200 and the
    // principal point (500, 400).
    intrinsic.set(1.2 * mx, 1.2 * mx, mx / 2, my / 2, 0);
    // Each solve uses the other's latest result, so the pose must come first: the intrinsic fit
    // reads extrinsic.
    for (int round = 0; round < 10; ++round) {
        estimate_extrinsic(p3, p2, VArray());
        estimate_intrinsic(p3, p2);
    }
    view_points_3d.assign(1, p3);
    view_points_2d.assign(1, p2);
    extrinsic_only_flag = false;
    std::vector<VTransform3DEuc> poses{extrinsic};
    const double cost = minimise_projection_error(poses);
    extrinsic = poses[0];
    // The poses were registered from this call's own list.
    clear_parameters();
    registration = Registration::none;
    return cost;
}

double VCameraPinhole::estimate(std::vector<std::vector<VPoint3D>> views,
                                const std::vector<VPoint2DVec>& image_points)
{
    if (views.empty() || views.size() != image_points.size()) {
        VWarn("VCameraPinhole::estimate -- point vectors are not the same size\n");
        return -1.0;
    }
    std::vector<std::vector<VPoint3D>> world(views.size());
    std::vector<VPoint2DVec> image(views.size());
    for (size_t v = 0; v < views.size(); ++v) {
        if (views[v].size() != image_points[v].inq_no_points()) {
            VWarn("VCameraPinhole::estimate -- point vectors are not the same size\n");
            return -1.0;
        }
        set_pairs(views[v], image_points[v], &world[v], &image[v]);
        if (world[v].empty()) {
            VWarn("VCameraPinhole::estimate -- no pair of set points\n");
            return -1.0;
        }
    }
    // One pose per view, in view order; the joint refinement relies on poses[v] matching world[v]
    // and image[v].
    std::vector<VTransform3DEuc> poses(views.size());
    k1 = k2 = 0.0;
    const VRect box = VPoint2DVec::inq_rect(image);
    intrinsic.set(1.2 * box.height, 1.2 * box.height, box.height / 2, box.width / 2, 0);
    std::vector<std::vector<VPoint3D>> camera_frame(views.size());
    for (int round = 0; round < 10; ++round) {
        for (size_t v = 0; v < views.size(); ++v) {
            estimate_extrinsic_planar(world[v], image[v]);
            // Each view has its own pose but all share the intrinsics, so the points are moved
            // into the camera frame before the views are pooled.
            camera_frame[v] = extrinsic.apply_to_vec(world[v]);
            poses[v] = extrinsic;
        }
        estimate_intrinsic(camera_frame, image);
    }
    view_points_3d = world;
    view_points_2d = image;
    extrinsic_only_flag = false;
    const double cost = minimise_projection_error(poses);
    // Evaluating the joint cost leaves extrinsic at whichever view was handled last, so the first
    // view's pose is chosen explicitly.
    extrinsic = poses[0];
    // The poses were registered from this call's own list.
    clear_parameters();
    registration = Registration::none;
    return cost;
}

namespace {

// A positive finite scale, or 1.
double usable_scale(double s)
{
    // Guards the divisions by the scale: a zero mean distance or a NaN focal length turns into 1,
    // meaning no rescaling.
    return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

}  // namespace

double VCameraPinhole::minimise_projection_error(std::vector<VTransform3DEuc>& views)
{
    // The minimiser runs in units where the variables are of one size:
    // pixels divided by the focal length (so the intrinsics are near 1) and
    // the world divided by the mean distance of the views (so are their
    // translations). Both rescalings leave the projections' geometry, and
    // so the minimum, as they were; the cost only shrinks by the image
    // scale. Unscaled, a focal length of hundreds of pixels beside unit
    // quaternions leaves the minimiser crawling along the valley in which
    // the principal point trades against the views' rotations.
    const double image_scale = usable_scale(0.5 * (std::fabs(intrinsic.fx) + std::fabs(intrinsic.fy)));
    double distance = 0.0;
    for (const VTransform3DEuc& v : views)
        distance += v.inq_translation_vector().inq_frobenius_norm();
    const double world_scale = usable_scale(views.empty() ? 1.0 : distance / static_cast<double>(views.size()));
    // Copies are kept so that the points return exactly, without the rounding of a division and a
    // multiplication.
    const std::vector<std::vector<VPoint3D>> world = view_points_3d;
    const std::vector<VPoint2DVec> image = view_points_2d;
    for (std::vector<VPoint3D>& view : view_points_3d)
        for (VPoint3D& p : view) {
            p.x /= world_scale;
            p.y /= world_scale;
            p.z /= world_scale;
        }
    for (VPoint2DVec& view : view_points_2d)
        for (unsigned int i = 0; i < view.inq_no_points(); ++i) {
            view[i].x /= image_scale;
            view[i].y /= image_scale;
        }
    // All five values are in pixels and scale alike: at an image scale of 800, a focal length of
    // 800 becomes 1 and a cx of 400 becomes 0.5. The radial terms act on normalised points and
    // need no scaling.
    const auto scale_intrinsic = [this](double a) {
        intrinsic.set(intrinsic.fx * a, intrinsic.fy * a, intrinsic.cx * a, intrinsic.cy * a, intrinsic.s * a);
    };
    const auto scale_views = [&views](double a) {
        for (VTransform3DEuc& v : views)
            v.set(v.inq_rotation_matrix(), v.inq_translation_vector() * a);
    };
    scale_intrinsic(1.0 / image_scale);
    scale_views(1.0 / world_scale);

    // The order of registration is a contract with compute_cost_function, which reads the
    // intrinsics at index 0, k1 at 1, k2 at 2 and view i's pose at 3 + i.
    initialise(1000, -1);
    add_parameter(&intrinsic);
    add_parameter(&k1, 0);
    add_parameter(&k2, 0);
    for (VTransform3DEuc& v : views)
        add_parameter(&v);
    registration = Registration::joint;
    optimise();

    view_points_3d = world;
    view_points_2d = image;
    scale_intrinsic(image_scale);
    scale_views(world_scale);
    return compute_cost_function();
}

// Refines the pose against the views already stored, of which only the first counts, starting from
// the current extrinsic.
double VCameraPinhole::minimise_projection_error_extrinsic()
{
    // The pose is the only parameter: the cost must be the pose-only one.
    extrinsic_only_flag = true;
    initialise(10000, -1);
    add_parameter(&extrinsic);
    registration = Registration::pose;
    optimise();
    return compute_cost_function_extrinsic_only();
}

double VCameraPinhole::compute_cost_function()
{
    if (extrinsic_only_flag)
        return compute_cost_function_extrinsic_only();
    // The optimiser's values are read only while the joint refinement's
    // parameters are the registered ones: five intrinsic values, two
    // scalars, then a pose per view.
    size_t views = 0;
    if (registration == Registration::joint) {
        inq_opt_param(0, &intrinsic);
        inq_opt_param(1, &k1);
        inq_opt_param(2, &k2);
        // Seven values precede the poses and each pose takes seven: 28 variables mean (28 - 7) / 7
        // = 3 views.
        views = (inq_no_variables() - 7) / 7;
    }
    double cost = 0;
    for (size_t i = 0; i < views && i < view_points_3d.size() && i < view_points_2d.size(); ++i) {
        VTransform3DEuc pose;
        inq_opt_param(static_cast<int>(3 + i), &pose);
        // project_set works through the member extrinsic, so each view's pose has to be put there
        // before projecting.
        extrinsic = pose;
        const VPoint2DVec projected = project_set(view_points_3d[i]);
        // The root is taken per view and then summed: squared sums of 9 and 16 cost 3 + 4 = 7, not
        // 5.
        if (projected.inq_no_points() == view_points_2d[i].inq_no_points())
            cost += std::sqrt(squared_distance_sum(projected, view_points_2d[i]));
    }
    return cost;
}

// The root of the summed, optionally weighted, squared distances of view 0, plus a penalty for
// rotating away from the identity. Missing data or lists of unequal length cost 0.
double VCameraPinhole::compute_cost_function_extrinsic_only()
{
    if (registration == Registration::pose)
        inq_opt_param(0, &extrinsic);
    if (view_points_3d.empty() || view_points_2d.empty())
        return 0.0;
    const VPoint2DVec projected = project_set(view_points_3d[0]);
    if (projected.inq_no_points() != view_points_2d[0].inq_no_points())
        return 0.0;
    VArray d = projected.inq_squared_dist(view_points_2d[0]);
    // Weights apply only when there is one per point; otherwise the points count equally.
    if (point_weights.inq_no_elements() == d.inq_no_elements())
        d = d.inq_pointwise_multiply(point_weights);
    const VArray R = extrinsic.inq_rotation_matrix();
    // The penalty is 0 at the identity and grows with the rotation; a rotation_prior_weight of 0
    // leaves the image error alone.
    return std::sqrt(d.inq_sum_all()) + rotation_prior_weight * (R - VArray::eye_array(3)).inq_frobenius_norm();
}

}  // namespace HLXVisionLib
