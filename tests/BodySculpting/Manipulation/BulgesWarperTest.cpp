// The bulges warper: the flattened mesh against a numpy and shapely
// reference (region widened along the joint normals, winding test, shapely's
// distance to the outline for the margin, moving-
// least-squares affine map with the fixed pairs), the cases that leave the
// mesh alone, and the markup points inserted into the warp contours against
// a numpy projection onto the segments.
#include "BodySculpting/Manipulation/BulgesWarper.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace warptest;
using BodySculpting::BodyModels;
using BodySculpting::Bulges;
using BodySculpting::BulgesWarper;

namespace {

// Bulge 0 flattened fully from its second to its seventh point, bulge 1
// half way over three points.
Bulges flattening_bulges()
{
    // A column holds one proportion for each markup point of its bulge, eight for the first and
    // five for the second. The zeros at both ends keep the outermost points out of the flattening.
    Bulges b = bodytest::two_bulges();
    b.set_warp_proportion(0, bodytest::column({0, 1, 1, 1, 1, 1, 1, 0}));
    b.set_warp_proportion(1, bodytest::column({0, 0.5, 0.5, 0.5, 0}));
    return b;
}

// Points every 2 px, off the half-pixel lattice so that none lies on a
// region edge, over both bulges.
VPoint2DVec mesh_over_bulges()
{
    // The first grid has 35 rows of 65 points and the second 30 rows of 40, so 3475 points in all.
    // Steps of 2 from a quarter pixel are exact in binary, which lets other points be placed
    // exactly on the grid, such as (30.25, 100.25).
    VPoint2DVec m;
    for (double y = 60.25; y < 130.0; y += 2.0)
        for (double x = 0.25; x < 130.0; x += 2.0)
            m.push_back(VPoint2D(x, y));
    for (double y = 30.25; y < 90.0; y += 2.0)
        for (double x = 280.25; x < 360.0; x += 2.0)
            m.push_back(VPoint2D(x, y));
    return m;
}

// Gives a Python list of point lists. The comma left after the last contour is legal there, so no
// special case is needed.
std::string contours_text(const VContourVec& c)
{
    std::string s = "[";
    for (unsigned int i = 0; i < c.inq_size(); ++i)
        s += points_text(c[i].points) + ",";
    return s + "]";
}

}  // namespace

TEST(BulgesWarperTest, FlattenedMeshMatchesTheReference)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    BodyModels persons;
    persons.push_back(bodytest::standing_model().release());
    *persons.inq_body_model(0)->inq_bulges() = flattening_bulges();
    // A reference to the record inside the model, so the contours read below are those of the very
    // bulges that warp_bulges will use.
    const Bulges& b = *persons.inq_body_model(0)->inq_bulges();
    // The two lists run in parallel: point k of est[j] is to be moved to point k of tgt[j]. Each
    // of the two bulges has one run of active points, hence two contours.
    const VContourVec est = b.inq_active_estimated_contours();
    const VContourVec tgt = b.inq_active_warp_target_contours();
    ASSERT_EQ(est.inq_size(), 2u);

    // Control points: the straight body contour under bulge 0 (points inside
    // its region, off the estimated outline) and one far away.
    VPoint2DVec controls;
    for (double x = 30.25; x <= 80.25; x += 10.0)
        controls.push_back(VPoint2D(x, 100.25));
    // Lies far outside both regions; as it also joins the mesh, it shows that a point no region
    // selects comes back untouched.
    controls.push_back(VPoint2D(500, 500));
    // The order is grid, control points, estimated points. The last check of this test finds the
    // control points by counting back from the end, so anything appended later must be counted
    // there as well.
    VPoint2DVec mesh = mesh_over_bulges();
    // The six contour points are grid points already, so each is now in the mesh twice. A fixed
    // one therefore counts twice: the two at the ends of the bump give the four fixed points
    // expected below.
    for (unsigned int i = 0; i < controls.inq_no_points(); ++i)
        mesh.push_back(controls[i]);
    // A mesh point on each estimated point of the runs.
    for (unsigned int j = 0; j < est.inq_size(); ++j)
        for (unsigned int k = 0; k < est[j].inq_no_points(); ++k)
            mesh.push_back(est[j].points[k]);

    const VPoint2DVec out = BulgesWarper::warp_bulges(controls, mesh, &persons);
    ASSERT_EQ(out.inq_no_points(), mesh.inq_no_points());

    // The reference works bulge by bulge. The estimated run and the reversed target run close a
    // polygon, whose corners are moved 3 px along the sum of the adjoining outward normals. At a
    // right angle this shifts the sides by only 3 / sqrt(2), about 2.1 px, so points within 3 px
    // of the original outline are selected as well. A selected point within 1 px of a control
    // point, but of no estimated point, is fixed: it enters the map as a pair onto itself. One map
    // over the pairs of both bulges then moves the remaining selected points.
    std::string script = std::string(kMls) +
                         "est=" + contours_text(est) + "\ntgt=" + contours_text(tgt) +
                         "\nmesh=np.array(" + points_text(mesh) + ")\nctrl=np.array(" + points_text(controls) + ")\n" +
                         R"(
from shapely.geometry import LineString, Point
def winding(P, x):
    # Nonzero winding number of the closed polygon P about x.
    w = 0
    for a, b in zip(P, np.roll(P, -1, axis=0)):
        side = (b[0] - a[0]) * (x[1] - a[1]) - (x[0] - a[0]) * (b[1] - a[1])
        if a[1] <= x[1] < b[1] and side > 0: w += 1
        elif b[1] <= x[1] < a[1] and side < 0: w -= 1
    return w
def widened(poly, d):
    P = np.array(poly, float); n = len(P); normals = []
    for i in range(n):
        a = P[i]; b = P[(i + 1) % n]; v = b - a; v = v / np.linalg.norm(v)
        left = np.array([v[1], -v[0]])
        normals.append(-left if winding(P, (a + b) / 2 + left) != 0 else left)
    out = []
    for i in range(n):
        j = normals[i - 1] + normals[i]
        out.append(P[i] + d * j / np.linalg.norm(j))
    return np.array(out)
sel = np.zeros(len(mesh), bool); src = []; dst = []
for e, t in zip(est, tgt):
    src += e; dst += t
    region = widened(e + t[::-1], 3.0)
    ring = LineString(e + t[::-1] + [e[0]])
    sel |= np.array([winding(region, p) != 0 or ring.distance(Point(p)) <= 3.0 for p in mesh])
src = np.array(src); dst = np.array(dst)
def near(p, q, d): return np.min(np.hypot(*(q - p).T)) <= d
fixed = [i for i in np.nonzero(sel)[0] if not near(mesh[i], src, 1.0) and near(mesh[i], ctrl, 1.0)]
moving = [i for i in np.nonzero(sel)[0] if i not in fixed]
res = mesh.copy()
F = mesh[fixed].reshape(-1, 2)
res[moving] = mls_affine(np.vstack([src, F]), np.vstack([dst, F]), mesh[moving])
print(len(moving), len(fixed))
for p in res: print('%.17g %.17g' % tuple(p))
)";
    // Row 0 holds the numbers of moving and fixed points; mesh point i is in row i + 1. The script
    // prints 17 significant digits, enough to carry a double through text without loss, so the
    // tolerance of 1e-9 covers only differences in the arithmetic.
    const std::vector<std::vector<double>> rows = python_rows(script);
    ASSERT_EQ(rows.size(), mesh.inq_no_points() + 1);
    EXPECT_GT(rows[0][0], 20);
    // Fixed: the body contour points at both ends of the bump, each also a
    // grid point; the contour under the middle lies outside the region.
    EXPECT_EQ(rows[0][1], 4);
    unsigned int moved = 0;
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        EXPECT_NEAR(out[i].x, rows[i + 1][0], 1e-9) << i;
        EXPECT_NEAR(out[i].y, rows[i + 1][1], 1e-9) << i;
        moved += out[i].inq_dist(mesh[i]) > 1e-6;
    }
    // Agreement with the reference alone would also hold if both left the mesh as it was; this
    // asks for a real movement.
    EXPECT_GT(moved, 20u);
    // The body contour under the bulge stays exactly where it is.
    for (unsigned int i = 0; i < controls.inq_no_points(); ++i)
        EXPECT_TRUE(out[mesh.inq_no_points() - est[0].inq_no_points() - est[1].inq_no_points() -
                        controls.inq_no_points() + i] == controls[i]);
}

// The moving-least-squares map interpolates its pairs, so a mesh point lying on an estimated point
// must land on the matching target. No control points are passed, hence no fixed pairs compete
// with the bulges' own.
TEST(BulgesWarperTest, AnEstimatedPointGoesToItsTarget)
{
    BodyModels persons;
    persons.push_back(bodytest::standing_model().release());
    *persons.inq_body_model(0)->inq_bulges() = flattening_bulges();
    const Bulges& b = *persons.inq_body_model(0)->inq_bulges();
    const VContourVec est = b.inq_active_estimated_contours();
    const VContourVec tgt = b.inq_active_warp_target_contours();
    const VPoint2DVec mesh = est[0].points;
    const VPoint2DVec out = BulgesWarper::warp_bulges(VPoint2DVec(), mesh, &persons);
    ASSERT_EQ(out.inq_no_points(), mesh.inq_no_points());
    // Counts the points that start more than 1 px from their target. At least three are needed, or
    // the distance bound would be met by points that hardly had to move.
    unsigned int far = 0;
    for (unsigned int k = 0; k < mesh.inq_no_points(); ++k) {
        const double before = mesh[k].inq_dist(tgt[0].points[k]);
        far += before > 1.0;
        // A point that starts 3 px away must end within 0.5 px, and one that starts 0.2 px away
        // must not end farther off than it began. The 1e-12 is for points already on their target,
        // where a strict comparison with 0 could never hold.
        EXPECT_LT(out[k].inq_dist(tgt[0].points[k]), std::min(0.5, before + 1e-12)) << k;
    }
    EXPECT_GE(far, 3u);
}

TEST(BulgesWarperTest, CasesThatLeaveTheMeshAlone)
{
    const VPoint2DVec mesh = mesh_over_bulges();
    struct Case {
        const char* name;
        int persons;      // -1: no persons at all
        bool bulges;      // a bulge record
        bool active;      // some positive proportion
    };
    const Case cases[] = {
        {"no persons", -1, false, false},
        {"no person", 0, false, false},
        {"a person without bulges", 1, false, false},
        {"bulges without any proportion", 1, true, false},
    };
    // For -1 and 0 persons the filling loop doesn't run at all; the two differ only in the call,
    // which gets a null pointer for -1 and an empty list for 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyModels persons;
        for (int p = 0; p < c.persons; ++p)
            persons.push_back(bodytest::standing_model().release());
        // The record is asked for only when the case wants one, so that the check at the end of
        // the loop sees what warp_bulges did and not what this setup did.
        if (c.bulges)
            *persons.inq_body_model(0)->inq_bulges() = bodytest::two_bulges();
        // The comparison is exact: with nothing to flatten the points must be passed through, not
        // recomputed to nearly the same place.
        const VPoint2DVec out = BulgesWarper::warp_bulges(VPoint2DVec(), mesh, c.persons < 0 ? nullptr : &persons);
        EXPECT_TRUE(out == mesh);
        if (c.persons > 0 && !c.bulges) {
            EXPECT_FALSE(persons.inq_body_model(0)->inq_has_bulges()) << "no record is created";
        }
    }
}

TEST(BulgesWarperTest, TheSameMeshAtOneThreadAndMany)
{
    BodyModels persons;
    persons.push_back(bodytest::standing_model().release());
    *persons.inq_body_model(0)->inq_bulges() = flattening_bulges();
    const VPoint2DVec mesh = mesh_over_bulges();
    // The thread number outlives this test, so it is saved here and put back before the
    // expectations are checked.
    const int before = VInqMaxThreads();
    VSetThreadNumber(1);
    const VPoint2DVec one = BulgesWarper::warp_bulges(VPoint2DVec(), mesh, &persons);
    VSetThreadNumber(4);
    const VPoint2DVec many = BulgesWarper::warp_bulges(VPoint2DVec(), mesh, &persons);
    VSetThreadNumber(static_cast<unsigned int>(before));
    // Compared without a tolerance: a point's result may not depend on how the mesh is shared out
    // among the threads.
    EXPECT_TRUE(one == many);
    // Two untouched copies would be equal as well, so the mesh must also have changed.
    EXPECT_FALSE(one == mesh);
}

// Two persons, bulges on the second: markup points at vertex 2 (nothing
// inserted), 3.5 and 5.25 along its first warp contour.
struct MarkupScene {
    BodyModels original, edited;
    VContour contour;  // the second person's first original warp contour
    MarkupScene()
    {
        bodytest::fill_persons(&original, 2);
        for (unsigned int i = 0; i < 2; ++i)
            edited.push_back(bodytest::standing_model_at(300.0 * i, 1.02).release());
        for (BodyModels* m : {&original, &edited})
            for (unsigned int i = 0; i < 2; ++i)
                for (BodySculpting::BodyCurve* c : m->inq_body_model(i)->inq_curves())
                    c->reset_visibility_partition();
        const VContourVec own = original.inq_body_model(1)->inq_body_contours_for_warp(original.inq_body_model(1)->inq_skeleton());
        // Position 5.25 needs the segment from vertex 5 to vertex 6, so a shorter contour can't
        // carry the markup. A constructor can't use the ASSERT macros, so the failure is recorded
        // and the scene left with an empty contour and no bulges.
        if (own.inq_size() == 0 || own[0].inq_no_points() < 8) {
            ADD_FAILURE() << "the standing person has no warp contour";
            return;
        }
        contour = own[0];
        VContour markup(false), estimated(false);
        // The whole part is the vertex and the fraction the way to the next one: 3.5 is midway
        // between vertices 3 and 4, 5.25 a quarter of the way from 5 to 6.
        const double pos[] = {2.0, 3.5, 5.25};
        for (double p : pos) {
            const VPoint2D q = contour.inq_point_at_pos_along_contour(p);
            markup.add_point(q);
            estimated.add_point(q + VPoint2D(0, 4));
        }
        // The fours repeat the 4 px between each markup point and its estimated point, and the
        // last column repeats the positions. The record goes to the edited person, though its
        // positions are measured along the original person's contour.
        Bulges b;
        EXPECT_TRUE(b.set_bulge_data(VContourVec(markup), VContourVec(estimated),
                                     {bodytest::column({4, 4, 4})}, {bodytest::column({2.0, 3.5, 5.25})}));
        // Only the last two are active.
        EXPECT_TRUE(b.set_warp_proportion(0, bodytest::column({0, 1, 1})));
        *edited.inq_body_model(1)->inq_bulges() = b;
    }
};

// A markup point is inserted at the same place in the original and the edited contour, so that the
// two lists still pair up point by point. Everything else must equal the plain contours.
TEST(BulgesWarperTest, MarkupPointsJoinBothContourLists)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    struct Case {
        bool buster;
        std::vector<double> positions;  // the markup points taken
    };
    // With the buster flag set all markup points are taken, without it only those of positive
    // proportion. Vertex 2 adds no point in either case, so both must end with two more points
    // than the contour had.
    const Case cases[] = {{true, {2.0, 3.5, 5.25}}, {false, {3.5, 5.25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buster ? "bulge buster" : "active markup");
        MarkupScene s;
        // Both plain lists are asked for with the original persons as argument, the edited ones
        // too.
        const VContourVec plain_o = s.original.inq_body_contours_for_warp(&s.original);
        const VContourVec plain_e = s.edited.inq_body_contours_for_warp(&s.original);
        // The first argument chooses the side: false gives the original persons' contours, true
        // the edited persons'.
        const VContourVec o = BulgesWarper::inq_bulge_corrected_body_points(false, &s.original, &s.edited, c.buster);
        const VContourVec e = BulgesWarper::inq_bulge_corrected_body_points(true, &s.original, &s.edited, c.buster);
        ASSERT_EQ(o.inq_size(), plain_o.inq_size());
        ASSERT_EQ(e.inq_size(), o.inq_size());
        // The second person's first contour: the index after the first
        // person's contours.
        const unsigned int first_person = plain_o.inq_size() / 2;
        ASSERT_TRUE(plain_o[first_person] == s.contour);
        // Equal point counts are required of every pair, including the one that was extended; only
        // that pair may differ from the plain contours.
        for (unsigned int i = 0; i < o.inq_size(); ++i) {
            EXPECT_EQ(e[i].inq_no_points(), o[i].inq_no_points()) << i;
            if (i != first_person) {
                EXPECT_TRUE(o[i] == plain_o[i]) << i;
                EXPECT_TRUE(e[i] == plain_e[i]) << i;
            }
        }
        VPoint2DVec markup;
        for (double p : c.positions)
            markup.push_back(s.contour.inq_point_at_pos_along_contour(p));
        // numpy: each markup point projected onto the nearest segment of the
        // original contour; off a vertex, the point at that proportion is
        // inserted into both contours.
        const std::string script = std::string("import numpy as np\no=") + points_text(plain_o[first_person].points) +
                                   "\ne=" + points_text(plain_e[first_person].points) + "\nm=" + points_text(markup) +
                                   R"(
o = [np.array(p, float) for p in o]; e = [np.array(p, float) for p in e]
for q in np.array(m, float):
    best = None
    for k in range(len(o) - 1):
        v = o[k + 1] - o[k]; t = np.dot(q - o[k], v) / np.dot(v, v)
        d = np.linalg.norm(o[k] + np.clip(t, 0, 1) * v - q)
        if best is None or d < best[0] - 1e-12: best = (d, k, t)
    d, k, t = best
    if abs(k + t - round(k + t)) > 0.01:
        o.insert(k + 1, o[k] + t * (o[k + 1] - o[k])); e.insert(k + 1, e[k] + t * (e[k + 1] - e[k]))
for p in o: print('%.17g %.17g' % tuple(p))
print()
for p in e: print('%.17g %.17g' % tuple(p))
)";
        // The projection onto the original contour gives segment k and proportion t, and the
        // edited contour is split at the same k and t. For 3.5 these are 3 and 0.5, and the new
        // point becomes index 4. The search then runs over the longer list, so 5.25 is found at
        // 6.25 and goes in at index 7. Position 2.0 is within 0.01 of a vertex and is skipped.
        const std::vector<std::vector<double>> rows = python_rows(script);
        const unsigned int n = o[first_person].inq_no_points();
        ASSERT_EQ(n, s.contour.inq_no_points() + 2) << "two points off the vertices";
        // The script prints the n original points, an empty line and the n edited points; the
        // empty line counts as a row, so the edited points start at row n + 1.
        ASSERT_EQ(rows.size(), 2 * n + 1);
        for (unsigned int k = 0; k < n; ++k) {
            EXPECT_NEAR(o[first_person].points[k].x, rows[k][0], 1e-9) << k;
            EXPECT_NEAR(o[first_person].points[k].y, rows[k][1], 1e-9) << k;
            EXPECT_NEAR(e[first_person].points[k].x, rows[n + 1 + k][0], 1e-9) << k;
            EXPECT_NEAR(e[first_person].points[k].y, rows[n + 1 + k][1], 1e-9) << k;
        }
    }
}

// Either list may be null, which gives an empty result. The original list may be longer than the
// edited one but not shorter: one original for two edited persons gives nothing, two originals for
// one edited person give contours.
TEST(BulgesWarperTest, MissingOrTooFewOriginalPersonsGiveNoContours)
{
    BodyModels one, two;
    bodytest::fill_persons(&one, 1);
    bodytest::fill_persons(&two, 2);
    EXPECT_EQ(BulgesWarper::inq_bulge_corrected_body_points(true, nullptr, &two, false).inq_size(), 0u);
    EXPECT_EQ(BulgesWarper::inq_bulge_corrected_body_points(true, &one, nullptr, false).inq_size(), 0u);
    EXPECT_EQ(BulgesWarper::inq_bulge_corrected_body_points(true, &one, &two, false).inq_size(), 0u);
    EXPECT_GT(BulgesWarper::inq_bulge_corrected_body_points(true, &two, &one, false).inq_size(), 0u);
}
