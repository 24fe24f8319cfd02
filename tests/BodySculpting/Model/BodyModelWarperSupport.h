// The independent reference of the curve warpers' tests: the affine
// moving-least-squares deformation written out with Eigen, with the
// inverse-square weights capped at 100 and raised to alpha, and small
// helpers that read a model's warp mesh the way the warpers lay it out.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <vector>

namespace warptest {

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

// Every mesh point v goes to q* + (sum_j w_j q^_j p^_j^T) M^-1 (v - p*),
// M = sum_j w_j p^_j p^_j^T, w_j = min(1 / |v - p_j|^2, 100)^alpha.
inline std::vector<Eigen::Vector2d> eigen_affine_mls(const std::vector<VPoint2D>& mesh,
                                                     const std::vector<VPoint2D>& from,
                                                     const std::vector<VPoint2D>& to, double alpha)
{
    const size_t n = from.size();
    Eigen::Matrix2Xd p(2, n), q(2, n);
    for (size_t j = 0; j < n; ++j) {
        p.col(static_cast<Eigen::Index>(j)) << from[j].x, from[j].y;
        q.col(static_cast<Eigen::Index>(j)) << to[j].x, to[j].y;
    }
    std::vector<Eigen::Vector2d> out;
    for (const VPoint2D& m : mesh) {
        const Eigen::Vector2d v(m.x, m.y);
        Eigen::VectorXd w(static_cast<Eigen::Index>(n));
        for (Eigen::Index j = 0; j < static_cast<Eigen::Index>(n); ++j)
            w(j) = std::pow(std::min(1.0 / (v - p.col(j)).squaredNorm(), 100.0), alpha);
        const Eigen::Vector2d ps = p * w / w.sum();
        const Eigen::Vector2d qs = q * w / w.sum();
        const Eigen::Matrix2Xd ph = p.colwise() - ps;
        const Eigen::Matrix2Xd qh = q.colwise() - qs;
        const Eigen::Matrix2d M = ph * w.asDiagonal() * ph.transpose();
        const Eigen::Matrix2d B = qh * w.asDiagonal() * ph.transpose();
        out.push_back(qs + B * M.inverse() * (v - ps));
    }
    return out;
}

inline std::vector<VPoint2D> as_points(const std::vector<Eigen::Vector2d>& v)
{
    std::vector<VPoint2D> out;
    for (const Eigen::Vector2d& e : v)
        out.emplace_back(e.x(), e.y());
    return out;
}

inline std::vector<VPoint2D> plain(const VPoint2DVec& v)
{
    return *v.inq_p_points();
}

inline void append(std::vector<VPoint2D>* a, const VPoint2DVec& b)
{
    a->insert(a->end(), b.inq_p_points()->begin(), b.inq_p_points()->end());
}

// The forehead-side and chin-side middles of the face rectangle enlarged
// 1.25 times: centre -+ 0.625 h along the rectangle's turned height axis.
inline std::vector<VPoint2D> face_points(const BodySculpting::BodyModel& m)
{
    const HLXVisionLib::VRect r = m.inq_face()->inq_face_rect();
    const double c = std::cos(r.angle), s = std::sin(r.angle);
    const double h = 0.625 * r.height;
    // R (0, -h) and R (0, h), R the rotation by the angle.
    return {VPoint2D(r.center.x + s * h, r.center.y - c * h), VPoint2D(r.center.x - s * h, r.center.y + c * h)};
}

// Forehead and chin from two moved face points.
inline std::vector<VPoint2D> face_joints(const VPoint2D& p0, const VPoint2D& p1)
{
    const VPoint2D c((p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
    return {VPoint2D(c.x + (p0.x - c.x) / 1.25, c.y + (p0.y - c.y) / 1.25),
            VPoint2D(c.x + (p1.x - c.x) / 1.25, c.y + (p1.y - c.y) / 1.25)};
}

// Each curve's knots as the Bezier form holds them: control points 3 j of
// its block.
inline std::vector<VPoint2D> knots_of_bezier(const BodySculpting::BodyCurveSet& set,
                                             const std::vector<VPoint2D>& bezier)
{
    std::vector<VPoint2D> out;
    size_t at = 0;
    for (const BodySculpting::BodyCurve* c : set.inq_curves()) {
        for (int j = 0; j <= c->inq_no_splines(); ++j)
            out.push_back(bezier[at + 3 * static_cast<size_t>(j)]);
        at += 3 * static_cast<size_t>(c->inq_no_splines()) + 1;
    }
    return out;
}

inline std::vector<VPoint2D> knots(const BodySculpting::BodyCurveSet& set)
{
    std::vector<VPoint2D> out;
    for (const BodySculpting::BodyCurve* c : set.inq_curves())
        for (int j = 0; j <= c->inq_no_splines(); ++j)
            out.push_back(c->inq_curve_posn_in_image(j));
    return out;
}

inline double largest_gap(const std::vector<VPoint2D>& a, const std::vector<VPoint2D>& b)
{
    if (a.size() != b.size())
        return 1e300;
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::max(std::fabs(a[i].x - b[i].x), std::fabs(a[i].y - b[i].y)));
    return d;
}

// Every curve of the model visible where it is valid, as the visibility
// setter leaves a person that nothing covers.
inline void make_visible(BodySculpting::BodyModel* m)
{
    for (BodySculpting::BodyCurve* c : m->inq_curves())
        c->reset_visibility_partition();
}

// A smooth drag of a set's curves: every Bezier control point moves by
// (6 sin(y / 40), 4 cos(x / 30)).
inline void drag_set(BodySculpting::BodyCurveSet* set, double amount = 1.0)
{
    VPoint2DVec b = set->inq_bezier_curve_points();
    for (unsigned int i = 0; i < b.inq_no_points(); ++i) {
        const VPoint2D p = b[i];
        b[i] = VPoint2D(p.x + amount * 6.0 * std::sin(p.y / 40.0), p.y + amount * 4.0 * std::cos(p.x / 30.0));
    }
    set->set_bezier_curve_points(b);
}

}  // namespace warptest
