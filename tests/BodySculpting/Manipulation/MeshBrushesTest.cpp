// The mesh brushes: the warp brushes' moves and the revert step against the
// brush formulas in numpy, the rigid step's weighted fit against a weighted
// Kabsch solution in numpy, the speed table of the six classes, the bulge
// step against the proportion rule in numpy, and the edge cases as tables.
#include "BodySculpting/Manipulation/MeshBrushBase.h"
#include "BodySculpting/Manipulation/MeshBrushRevert.h"
#include "BodySculpting/Manipulation/MeshBrushRigidRevert.h"
#include "BodySculpting/Manipulation/MeshBrushWarpContract.h"
#include "BodySculpting/Manipulation/MeshBrushWarpDilate.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMove.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMoveRigid.h"
#include "BodySculpting/Model/BulgeInfo.h"
#include "BodySculpting/Model/Bulges.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DEuc;
using warptest::points_text;
using warptest::python_rows;

namespace {

// The diagonal of 640 x 480 is exactly 800 pixels, and the warp and revert speeds are fractions of
// it: a speed of 0.0001 is a step of 0.08 pixels.
const VRect kImage = VRect::image_rect(640, 480);

// A ring of points around (300, 200) at several distances, the centre
// itself among them.
VPoint2DVec probe_points()
{
    VPoint2DVec p;
    p.push_back(VPoint2D(300, 200));
    // Seven rings of nine points lie 9 to 63 pixels from the centre, 64 points with the centre. A
    // brush of radius 50 holds the five rings up to 45 and must leave those at 54 and 63 alone.
    for (int ring = 1; ring <= 7; ++ring)
        for (int k = 0; k < 9; ++k) {
            // Nine steps of 0.7 end at 5.6 radians, short of a full turn, so no two points of a
            // ring coincide. The term with the ring number turns each ring against the one before.
            const double a = 0.7 * k + 0.3 * ring;
            p.push_back(VPoint2D(300 + 9.0 * ring * std::cos(a), 200 + 9.0 * ring * std::sin(a)));
        }
    return p;
}

// Reference formulas, with speeds already in pixels. A drag falls off as a Gaussian, 1 at the
// centre. Contract and expand subtract a second Gaussian of 0.05 times the width, so their step is
// 0 at the centre and grows before it falls. Drag is capped at the whole drag vector and contract
// at the centre, while expand has no cap. Revert measures the falloff from the current point, not
// from its target, and lands on the target when the step exceeds what remains.
const char* const kBrushes = R"(
import numpy as np
def diag(W, H): return np.hypot(W, H)
def gauss(P, c, sig): return np.exp(-np.sum((P - c)**2, axis=1) / (2 * sig**2))
def dog(P, c, sig):
    d2 = np.sum((P - c)**2, axis=1)
    return np.exp(-d2 / (2 * sig**2)) - np.exp(-d2 / (2 * 0.0025 * sig**2))
def warp(kind, P, c, r, speed_px, sdf, o=None):
    P = np.array(P, float); c = np.array(c, float); out = P.copy()
    d = np.linalg.norm(P - c, axis=1); sel = d < r
    fall = dog(P, c, sdf * r) if kind in ('contract', 'expand') else gauss(P, c, sdf * r)
    s = speed_px * fall
    for i in np.nonzero(sel)[0]:
        if kind == 'drag':
            v = c - np.array(o, float); out[i] = P[i] + min(s[i] / np.linalg.norm(v), 1) * v
        elif kind == 'contract' and d[i] > 0:
            out[i] = P[i] - min(s[i] / d[i], 1) * (P[i] - c)
        elif kind == 'expand' and d[i] > 0:
            out[i] = P[i] + s[i] * (P[i] - c) / d[i]
    return out
def revert(T, Q, c, r, speed_px, sdf):
    T = np.array(T, float); Q = np.array(Q, float); out = Q.copy(); c = np.array(c, float)
    s = speed_px * gauss(Q, c, sdf * r)
    for i in range(len(Q)):
        rem = np.linalg.norm(T[i] - Q[i])
        if rem == 0 or np.linalg.norm(Q[i] - c) >= r: continue
        out[i] = T[i] if s[i] > rem else Q[i] + (T[i] - Q[i]) * s[i] / rem
    return out
)";

std::string p2(const VPoint2D& p)
{
    std::ostringstream s;
    // Seventeen significant digits bring a double back unchanged when Python reads it. With fewer,
    // rounding in the text could use up the tolerance of 1e-9.
    s.precision(17);
    s << "(" << p.x << "," << p.y << ")";
    return s.str();
}

void expect_rows_match(const VPoint2DVec& got, const std::vector<std::vector<double>>& rows, double tol,
                       const std::string& what)
{
    // The sizes are asserted before any indexing. A failed ASSERT leaves only this helper and the
    // calling test goes on, so the label in the message has to tell which case failed.
    ASSERT_EQ(rows.size(), got.inq_no_points()) << what;
    for (unsigned int i = 0; i < got.inq_no_points(); ++i) {
        ASSERT_EQ(rows[i].size(), 2u) << what;
        EXPECT_NEAR(got[i].x, rows[i][0], tol) << what << " point " << i;
        EXPECT_NEAR(got[i].y, rows[i][1], tol) << what << " point " << i;
    }
}

}  // namespace

TEST(MeshBrushesTest, WarpBrushesMoveThePointsAsTheBrushFormulasInNumpy)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    const VPoint2DVec points = probe_points();
    // The drag vector is c - o = (10, -6), about 11.66 pixels long.
    const VPoint2D c(300, 200), o(290, 206);
    struct Case {
        std::string kind;
        double radius, strength;
        // Takes the radius and the strength. The lambdas hold c and o by reference, so these must
        // outlive the table.
        std::function<std::unique_ptr<MeshBrushWarpBase>(double, double)> make;
    };
    const std::vector<Case> cases = {
        {"drag", 50, 0.8, [&](double r, double s) { return std::make_unique<MeshBrushWarpMove>(r, c, o, kImage, s); }},
        {"drag", 30, 0.2, [&](double r, double s) { return std::make_unique<MeshBrushWarpMove>(r, c, o, kImage, s); }},
        {"contract", 50, 1.0,
         [&](double r, double s) { return std::make_unique<MeshBrushWarpContract>(r, c, kImage, s); }},
        {"contract", 25, 0.5,
         [&](double r, double s) { return std::make_unique<MeshBrushWarpContract>(r, c, kImage, s); }},
        {"expand", 50, 1.0, [&](double r, double s) { return std::make_unique<MeshBrushWarpDilate>(r, c, kImage, s); }},
        {"expand", 40, 0.3, [&](double r, double s) { return std::make_unique<MeshBrushWarpDilate>(r, c, kImage, s); }},
    };
    for (const Case& k : cases) {
        const std::unique_ptr<MeshBrushWarpBase> brush = k.make(k.radius, k.strength);
        // A larger step than the class gives, so that the caps matter too.
        const VPoint2DVec moved = brush->apply(points);
        std::ostringstream script;
        script.precision(17);
        // The speed is worked out from the two limits instead of asking the brush for it, so the
        // square law of the strength is tested too. For the drag at strength 0.8, with limits
        // 0.005 and 0.0001, it is 0.0049 * 0.64 + 0.0001 = 0.003236, or about 2.59 pixels on this
        // image.
        const double speed = (brush->inq_largest_speed() - brush->inq_smallest_speed()) * k.strength * k.strength +
                             brush->inq_smallest_speed();
        // The other end o is handed over for every kind, but only the drag formula reads it.
        script << kBrushes << "out = warp('" << k.kind << "', " << points_text(points) << ", " << p2(c) << ", "
               << k.radius << ", " << speed << " * diag(640, 480), " << brush->inq_effect_std_dev() << ", "
               << p2(o) << ")\nfor q in out: print(q[0], q[1])\n";
        expect_rows_match(moved, python_rows(script.str()), 1e-9, k.kind + " r=" + std::to_string(k.radius));
        unsigned int changed = 0;
        for (unsigned int i = 0; i < points.inq_no_points(); ++i)
            changed += moved[i] != points[i];
        // The smallest radius, 25, still holds two rings of nine points, so 18 points can move
        // even where the centre stays. This keeps the comparison from passing on a brush and a
        // script that both do nothing.
        EXPECT_GT(changed, 10u) << k.kind;
    }
}

TEST(MeshBrushesTest, RevertStepsTowardsTheTargetsAsTheRuleInNumpy)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    const VPoint2DVec targets = probe_points();
    VPoint2DVec current;
    // The offsets mix the cases of the rule. Points whose index divides by 15 already sit on their
    // targets, index 3 is off by 0.9 in y alone, and index 1 is off by (0.9, -0.3).
    for (unsigned int i = 0; i < targets.inq_no_points(); ++i)
        current.push_back(targets[i] + VPoint2D(i % 3 == 0 ? 0.0 : 0.5 + 0.4 * (i % 7), -0.3 * (i % 5)));
    // At strength 0 the step is at most 0.08 pixels, so points creep towards their targets. At
    // strength 1 it reaches 2.4 pixels at the brush centre, and points such as index 3, with 0.9
    // left to go, land on the target.
    for (double strength : {0.0, 0.4, 1.0}) {
        // The brush centre is off the centre of the rings, so the points of one ring get different
        // weights.
        const MeshBrushRevert brush(45, VPoint2D(305, 198), kImage, strength);
        const VPoint2DVec out = brush.apply(targets, current);
        std::ostringstream script;
        script.precision(17);
        script << kBrushes << "out = revert(" << points_text(targets) << ", " << points_text(current)
               << ", (305, 198), 45, " << brush.inq_effect_speed() << " * diag(640, 480), 0.5)\n"
               << "for q in out: print(q[0], q[1])\n";
        expect_rows_match(out, python_rows(script.str()), 1e-9, "strength " + std::to_string(strength));
    }
}

TEST(MeshBrushesTest, RigidStepFitsTheWeightedKabschRotationOfNumpy)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    // Targets of a patch; the current points a turned and shifted copy with
    // some scatter, one of them outside the brush.
    VPoint2DVec targets, current;
    const double a = 0.12;
    // A grid of four by three targets, turned by 0.12 radians about (270, 190) and shifted by (3,
    // -2). The scatter of up to 0.6 in x and 0.2 in y rules out an exact fit; with an exact one
    // the weights would not matter and a wrong weighting would go unseen.
    for (int k = 0; k < 12; ++k) {
        const VPoint2D t(260 + 7.0 * (k % 4), 180 + 9.0 * (k / 4));
        targets.push_back(t);
        const VPoint2D d = t - VPoint2D(270, 190);
        current.push_back(VPoint2D(270 + std::cos(a) * d.x - std::sin(a) * d.y + 3.0 + 0.3 * (k % 3),
                                   190 + std::sin(a) * d.x + std::cos(a) * d.y - 2.0 - 0.2 * (k % 2)));
    }
    // This pair differs by 5 pixels, so it is the distance of about 310 from the brush centre, not
    // a zero offset, that keeps it out of the fit.
    targets.push_back(VPoint2D(500, 400));
    current.push_back(VPoint2D(505, 400));
    for (double strength : {0.3, 1.0}) {
        const MeshBrushRigidRevert brush(60, VPoint2D(272, 195), kImage, strength);
        VPoint2DVec moved = current;
        VTransform2DEuc fitted;
        // The points are moved in place, and the optional last argument receives the fitted
        // transform from the targets to the current points.
        brush.rigidify_mesh_points(targets, &moved, &fitted);
        std::ostringstream script;
        script.precision(17);
        // Weighted Kabsch fit: subtract the weighted means, take the singular value decomposition
        // of the weighted covariance, and let D flip the last axis if the result would be a mirror
        // image. The points are then blended towards R T + t by k times their weight. Here k is a
        // plain fraction, not a length, so it is not multiplied by the diagonal: at strength 1 a
        // point at the brush centre goes 0.3 of the way.
        script << R"(
import numpy as np
T = np.array()" << points_text(targets) << R"(, float); Q = np.array()" << points_text(current) << R"(, float)
c = np.array([272, 195.]); r = 60.0; sig = 0.5 * r; k = )" << brush.inq_effect_speed() << R"(
sel = [i for i in range(len(Q)) if np.linalg.norm(Q[i] - c) < r and np.any(Q[i] != T[i])]
w = np.exp(-np.sum((Q[sel] - c)**2, axis=1) / (2 * sig**2))
A = T[sel]; B = Q[sel]
am = w @ A / w.sum(); bm = w @ B / w.sum()
H = ((A - am) * w[:, None]).T @ (B - bm)
U, S, Vt = np.linalg.svd(H)
D = np.diag([1, np.sign(np.linalg.det(Vt.T @ U.T))])
R = Vt.T @ D @ U.T
t = bm - R @ am
print(np.arctan2(R[1, 0], R[0, 0]), t[0], t[1])
out = Q.copy()
for j, i in enumerate(sel):
    out[i] = (1 - k * w[j]) * Q[i] + k * w[j] * (R @ T[i] + t)
for q in out: print(q[0], q[1])
)";
        const std::vector<std::vector<double>> rows = python_rows(script.str());
        // The script prints the angle and translation first, then one row for each point,
        // including those it did not select.
        ASSERT_EQ(rows.size(), 1 + moved.inq_no_points());
        // Subtracting the image of the origin removes the translation, which leaves the turned x
        // axis and so the angle.
        const VPoint2D turned = fitted.apply(VPoint2D(1, 0)) - fitted.apply(VPoint2D(0, 0));
        EXPECT_NEAR(std::atan2(turned.y, turned.x), rows[0][0], 1e-9);
        // A rotation keeps the origin in place, so its image is the translation itself.
        const VPoint2D shift = fitted.apply(VPoint2D(0, 0));
        EXPECT_NEAR(shift.x, rows[0][1], 1e-9);
        EXPECT_NEAR(shift.y, rows[0][2], 1e-9);
        expect_rows_match(moved, std::vector<std::vector<double>>(rows.begin() + 1, rows.end()), 1e-9,
                          "rigid step");
        // The point outside the brush is left alone.
        EXPECT_EQ(moved[12], current[12]);
    }
}

TEST(MeshBrushesTest, SpeedTableOfTheSixBrushes)
{
    const VPoint2D c(100, 100), o(90, 100);
    struct Row {
        std::function<std::unique_ptr<MeshBrushBase>(double)> make;
        bool warp;
        int type;
        double largest, smallest, std_dev;
    };
    // The columns are the factory, whether it is a warp brush, the type number, the largest and
    // smallest speed, and the width of the falloff as a fraction of the radius.
    const std::vector<Row> rows = {
        {[&](double s) { return std::make_unique<MeshBrushWarpMove>(20, c, o, kImage, s); }, true, 0, 0.005, 0.0001, 0.5},
        {[&](double s) { return std::make_unique<MeshBrushWarpContract>(20, c, kImage, s); }, true, 1, 0.0005, 0.00005, 1.0},
        {[&](double s) { return std::make_unique<MeshBrushWarpDilate>(20, c, kImage, s); }, true, 2, 0.0005, 0.00001, 1.0},
        {[&](double s) { return std::make_unique<MeshBrushRevert>(20, c, kImage, s); }, false, 3, 0.003, 0.0001, 0.5},
        {[&](double s) { return std::make_unique<MeshBrushRigidRevert>(20, c, kImage, s); }, false, 4, 0.3, 0.001, 0.5},
    };
    for (const Row& r : rows) {
        for (double s : {0.0, 0.5, 1.0}) {
            const std::unique_ptr<MeshBrushBase> b = r.make(s);
            EXPECT_EQ(b->inq_is_warp_brush(), r.warp) << r.type;
            EXPECT_EQ(b->inq_brush_type(), r.type);
            EXPECT_DOUBLE_EQ(b->inq_effect_std_dev(), r.std_dev) << r.type;
            // The speed grows with the square of the strength. For type 0 at strength 0.5 it is
            // 0.0049 * 0.25 + 0.0001 = 0.001325, or 1.06 pixels.
            EXPECT_DOUBLE_EQ(b->inq_effect_speed(), (r.largest - r.smallest) * s * s + r.smallest) << r.type << " " << s;
            EXPECT_DOUBLE_EQ(b->inq_effect_speed_in_pixels(), b->inq_effect_speed() * 800.0) << r.type;
            // The form with an argument converts the given speed instead of the brush's own: 0.25
            // * 800 = 200.
            EXPECT_DOUBLE_EQ(b->inq_effect_speed_in_pixels(0.25), 200.0);
        }
        // Strength 0 gives the smallest speed, 1 the largest; setting it again follows.
        std::unique_ptr<MeshBrushBase> b = r.make(0.0);
        EXPECT_DOUBLE_EQ(b->inq_effect_speed(), r.smallest);
        // The speed has to follow the setter, so a value computed once in the constructor would
        // fail here.
        b->set_effect_strength(1.0);
        EXPECT_DOUBLE_EQ(b->inq_effect_speed(), r.largest);
    }
    // The rigid drag is a warp brush of type 5 whose speed stays at 0.3.
    for (double s : {0.0, 1.0}) {
        const MeshBrushWarpMoveRigid rigid(20, c, o, kImage, s);
        EXPECT_TRUE(rigid.inq_is_warp_brush());
        EXPECT_EQ(rigid.inq_brush_type(), 5);
        EXPECT_DOUBLE_EQ(rigid.inq_effect_speed(), 0.3);
        // The ends are 10 pixels apart, far enough for the plain drag brush to exist. It is this
        // inner brush that follows the strength, by the same law as type 0.
        ASSERT_NE(rigid.inq_plain_drag_brush(), nullptr);
        EXPECT_DOUBLE_EQ(rigid.inq_plain_drag_brush()->inq_effect_speed(), (0.005 - 0.0001) * s * s + 0.0001);
        EXPECT_EQ(rigid.inq_plain_drag_brush()->inq_other_end(), o);
    }
}

TEST(MeshBrushesTest, EdgeCasesOfTheWarpBrushes)
{
    const VPoint2D c(320, 240);
    // A small picture makes the steps large: the caps and centre rules matter.
    struct Case {
        const char* what;
        std::function<VPoint2DVec(const VPoint2DVec&)> run;
        VPoint2D in;
        std::function<void(const VPoint2D& in, const VPoint2D& out)> check;
    };
    // The diagonal here is about 72111 pixels, so at strength 1 a contract step is about 36 pixels
    // before the falloff and a drag step about 360.
    const VRect big = VRect::image_rect(60000, 40000);
    // The cap cases are chosen so that the raw step overshoots. The contract point is 10 pixels
    // from the centre with a step of about 35, and the drag has a step of hundreds of pixels for a
    // vector of length 5. The point at (30, 40) lies exactly 50 from the centre and must stay,
    // since the radius itself is outside the brush.
    const std::vector<Case> cases = {
        {"contract leaves the centre", [&](const VPoint2DVec& p) { return MeshBrushWarpContract(50, c, big, 1).apply(p); },
         c, [](const VPoint2D& i, const VPoint2D& o) { EXPECT_EQ(o, i); }},
        {"expand leaves the centre", [&](const VPoint2DVec& p) { return MeshBrushWarpDilate(50, c, big, 1).apply(p); }, c,
         [](const VPoint2D& i, const VPoint2D& o) { EXPECT_EQ(o, i); }},
        {"contract never passes the centre",
         [&](const VPoint2DVec& p) { return MeshBrushWarpContract(50, c, big, 1).apply(p); }, c + VPoint2D(6, 8),
         [&](const VPoint2D& i, const VPoint2D& o) {
             EXPECT_NE(o, i);
             // On the segment from the point to the centre, the centre included.
             EXPECT_LE(o.inq_dist(c), i.inq_dist(c));
             // A cross product of 0 puts the result on the line through the centre and the point,
             // and the dot product below, when not negative, keeps it from crossing to the far
             // side.
             EXPECT_NEAR((o - c).x * (i - c).y - (o - c).y * (i - c).x, 0.0, 1e-9);
             EXPECT_GE((o - c).inq_dot_product(i - c), 0.0);
         }},
        {"a drag moves at most the drag vector",
         [&](const VPoint2DVec& p) { return MeshBrushWarpMove(50, c, c - VPoint2D(3, 4), big, 1).apply(p); },
         c + VPoint2D(2, 1), [&](const VPoint2D& i, const VPoint2D& o) { EXPECT_NEAR(o.inq_dist(i), 5.0, 1e-12); }},
        {"a drag of length 0 moves nothing",
         [&](const VPoint2DVec& p) { return MeshBrushWarpMove(50, c, c, big, 1).apply(p); }, c + VPoint2D(2, 1),
         [](const VPoint2D& i, const VPoint2D& o) { EXPECT_EQ(o, i); }},
        {"a point at the radius stays",
         [&](const VPoint2DVec& p) { return MeshBrushWarpMove(50, c, c - VPoint2D(3, 4), big, 1).apply(p); },
         c + VPoint2D(30, 40), [](const VPoint2D& i, const VPoint2D& o) { EXPECT_EQ(o, i); }},
        {"radius 0 moves nothing",
         [&](const VPoint2DVec& p) { return MeshBrushWarpDilate(0, c, big, 1).apply(p); }, c + VPoint2D(1, 0),
         [](const VPoint2D& i, const VPoint2D& o) { EXPECT_EQ(o, i); }},
        {"a radius that is not a number moves nothing",
         [&](const VPoint2DVec& p) { return MeshBrushWarpContract(std::nan(""), c, big, 1).apply(p); },
         c + VPoint2D(1, 0), [](const VPoint2D& i, const VPoint2D& o) { EXPECT_EQ(o, i); }},
        {"a strength that is not finite is the smallest speed",
         [&](const VPoint2DVec& p) { return MeshBrushWarpMove(50, c, c - VPoint2D(1, 0), kImage, INFINITY).apply(p); },
         c, [](const VPoint2D& i, const VPoint2D& o) {
             // The point is at the centre, where the falloff is 1, so it moves the full 0.08
             // pixels. The drag is 1 pixel long, so no cap hides the speed.
             EXPECT_NEAR(o.inq_dist(i), 0.0001 * 800.0, 1e-12);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const VPoint2DVec out = k.run(VPoint2DVec(k.in));
        ASSERT_EQ(out.inq_no_points(), 1u);
        // Catches a division by a zero distance or a zero drag length, which would show up as a
        // value that is not a number.
        EXPECT_TRUE(std::isfinite(out[0].x) && std::isfinite(out[0].y));
        k.check(k.in, out[0]);
    }
}

TEST(MeshBrushesTest, EdgeCasesOfTheRevertBrushes)
{
    const VPoint2D c(320, 240);
    // Revert: a short step moves by the step, a long one lands on the target.
    {
        const MeshBrushRevert brush(50, c, kImage, 0.0);  // 0.0001 * 800 = 0.08 px at the centre
        // The first point has 1 pixel to go, more than the step. The second has 0.05 pixels to go
        // and sits at the centre, where the step is 0.08, so it must land exactly on its target.
        const VPoint2DVec targets(VPoint2D(320, 240), VPoint2D(320.05, 240));
        const VPoint2DVec current(VPoint2D(321, 240), VPoint2D(320, 240));
        const VPoint2DVec out = brush.apply(targets, current);
        // The falloff width is 0.5 * 50 = 25 pixels and the first point is 1 pixel from the
        // centre, which makes the step about 0.07994.
        const double step = 0.08 * std::exp(-1.0 / (2 * 25.0 * 25.0));
        EXPECT_NEAR(out[0].x, 321 - step, 1e-12);
        EXPECT_EQ(out[0].y, 240);
        EXPECT_EQ(out[1], targets[1]);
    }
    // Lists of different lengths change nothing, in both forms.
    {
        const MeshBrushRigidRevert rigid(50, c, kImage, 1.0);
        // One target against two current points. All of them lie within the radius, so only the
        // length check can keep them in place.
        const VPoint2DVec targets(VPoint2D(320, 240));
        const VPoint2DVec current(VPoint2D(322, 240), VPoint2D(330, 240));
        EXPECT_EQ(rigid.apply(targets, current)[1], current[1]);
        EXPECT_EQ(MeshBrushRevert(50, c, kImage, 1.0).apply(targets, current)[0], current[0]);
    }
    // Rigid step: targets on the borders hold their points outside them.
    struct Border {
        VPoint2D target, current;
        std::function<void(const VPoint2D&)> check;
    };
    // The right and lower borders are 640 and 480, not the last pixel. The check allows a point to
    // end beyond its border but not inside it, and the corner has to hold in both directions.
    const std::vector<Border> borders = {
        {VPoint2D(0, 100), VPoint2D(3, 102), [](const VPoint2D& p) { EXPECT_LE(p.x, 0.0); }},
        {VPoint2D(640, 100), VPoint2D(636, 101), [](const VPoint2D& p) { EXPECT_GE(p.x, 640.0); }},
        {VPoint2D(50, 0), VPoint2D(52, 4), [](const VPoint2D& p) { EXPECT_LE(p.y, 0.0); }},
        {VPoint2D(60, 480), VPoint2D(58, 476), [](const VPoint2D& p) { EXPECT_GE(p.y, 480.0); }},
        {VPoint2D(0, 0), VPoint2D(2, 3), [](const VPoint2D& p) { EXPECT_TRUE(p.x <= 0.0 && p.y <= 0.0); }},
    };
    for (const Border& b : borders) {
        // The brush is centred on the first point, whose weight is thus 1, but at strength 0.5 the
        // speed is only 0.299 * 0.25 + 0.001 = 0.07575. So small a blend would not take a point
        // from x = 3 to the border at 0, so the border rule has to do it.
        const MeshBrushRigidRevert rigid(30, b.current, kImage, 0.5);
        const VPoint2DVec targets(b.target, b.target + VPoint2D(10, 10));
        // The second pair is about 15.6 pixels from the brush centre, inside the radius of 30, so
        // the fit rests on two points.
        VPoint2DVec current(b.current, b.current + VPoint2D(10, 12));
        rigid.rigidify_mesh_points(targets, &current);
        SCOPED_TRACE(p2(b.target));
        b.check(current[0]);
    }
    // One selected point: the fit is the translation between its target and it,
    // so the point moves k w of the way towards itself: it stays.
    {
        const MeshBrushRigidRevert rigid(30, c, kImage, 1.0);
        VPoint2DVec current(VPoint2D(325, 240));
        VTransform2DEuc fitted;
        rigid.rigidify_mesh_points(VPoint2DVec(VPoint2D(320, 240)), &current, &fitted);
        // The shift is 325 - 320 = 5, from the target to the current point. It comes out as 5
        // because the fit does not turn: one point says nothing about a rotation.
        EXPECT_NEAR(fitted.apply(VPoint2D(0, 0)).x, 5.0, 1e-12);
        EXPECT_NEAR(current[0].x, 325.0, 1e-12);
    }
    // A rigid drag of 1 pixel or less has no plain drag brush.
    struct Drag {
        VPoint2D other;
        bool plain;
    };
    // The limit applies to the straight distance: (0.6, 0.79) is about 0.99 long and gives no
    // plain brush although its parts add up to more than 1. Exactly 1 gives none either, while
    // 1.01 does.
    for (const Drag& d : std::vector<Drag>{{c, false}, {c + VPoint2D(0.6, 0.79), false}, {c + VPoint2D(1, 0), false},
                                           {c + VPoint2D(1.01, 0), true}, {c + VPoint2D(30, 0), true}}) {
        const MeshBrushWarpMoveRigid rigid(20, c, d.other, kImage, 1.0);
        EXPECT_EQ(rigid.inq_plain_drag_brush() != nullptr, d.plain) << d.other.x << "," << d.other.y;
    }
}

TEST(MeshBrushesTest, BulgeStepLowersTheProportionsNearTheBrushAsTheRuleInNumpy)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    Bulges bulges = bodytest::two_bulges();
    // Rising start values, 0.5, 0.56, 0.62 and so on, let a change at the wrong index show up in
    // the comparison.
    for (HLXVisionLib::VArray& p : bulges.inq_warp_proportions())
        for (unsigned int k = 0; k < p.inq_no_elements(); ++k)
            p.inq_data_ptr()[k] = 0.5 + 0.06 * k;
    const HLXVisionLib::VContourVec estimated = bulges.inq_estimated_contours();
    const VPoint2D c(52, 104);
    const double r = 25;
    // This form takes the bulges by pointer and changes their warp proportions in place. The
    // script starts from the same values, so both make exactly one step.
    MeshBrushRevert(r, c, kImage, 0.5).apply(&bulges);
    for (unsigned int b = 0; b < 2; ++b) {
        const VPoint2DVec e = estimated[b].points;
        std::ostringstream script;
        script.precision(17);
        // The contour point nearest to the brush loses 0.05, provided it is inside the radius.
        // From there the rule walks both ways and lowers each point by 0.05 * exp(-L / (5 r)),
        // with L the length along the contour: at L = 25 that is about 0.041. A walk ends at the
        // first point beyond the radius, so a stretch that comes back into the circle later is not
        // touched. Results are clipped to 0 to 1.
        script << "import numpy as np\nE = np.array(" << points_text(e) << ", float)\nc = np.array([52., 104.]); r = 25.0\n"
               << "v = 0.5 + 0.06 * np.arange(len(E)); d = np.linalg.norm(E - c, axis=1); j = int(np.argmin(d))\n"
               << "if d[j] < r:\n"
               << "    v[j] = np.clip(v[j] - 0.05, 0, 1)\n"
               << "    for step in (1, -1):\n"
               << "        k = j + step; L = 0.0\n"
               << "        while 0 <= k < len(E) and d[k] <= r:\n"
               << "            L += np.linalg.norm(E[k] - E[k - step]); v[k] = np.clip(v[k] - 0.05 * np.exp(-L / (5 * r)), 0, 1); k += step\n"
               << "print(*v)\n";
        const std::vector<std::vector<double>> rows = python_rows(script.str());
        ASSERT_EQ(rows.size(), 1u);
        const HLXVisionLib::VArray& got = bulges.inq_warp_proportions()[b];
        // There is one proportion for each point of the estimated contour, so the single printed
        // row must be as long as the array.
        ASSERT_EQ(rows[0].size(), got.inq_no_elements());
        for (unsigned int k = 0; k < got.inq_no_elements(); ++k)
            EXPECT_NEAR(got.inq_data_ptr()[k], rows[0][k], 1e-12) << b << " " << k;
    }
    // The first bulge lies under the brush, the second far from it.
    EXPECT_LT(bulges.inq_warp_proportions()[0].inq_data_ptr()[3], 0.5 + 0.18);
    // Compared exactly, because a bulge whose nearest point is outside the radius must not be
    // written with a changed value at all.
    EXPECT_EQ(bulges.inq_warp_proportions()[1].inq_data_ptr()[0], 0.5);
    // No record: a warning, nothing else.
    MeshBrushRevert(r, c, kImage, 0.5).apply(nullptr);
}
