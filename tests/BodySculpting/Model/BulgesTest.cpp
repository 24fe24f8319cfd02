// The bulge record: warp targets from the smoothed signed distances (against
// a numpy reference), runs of positive proportion and their partially
// applied targets, the closed and pushed-out outlines, the proportion brush,
// equality, the setters' refusals, and the stream and XML forms with their
// refusals of damaged records.
#include "BodySculpting/Model/Bulges.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using bodytest::column;

namespace {

ZData stream_of(const Bulges& b)
{
    ZData data;
    ZWMemory out(&data);
    b.write_to_stream(out);
    return data;
}

// Reads the first n bytes (all when n is -1) into target; true when both
// the reader and the stream say so.
bool read_stream(const ZData& data, Bulges* target, int n = -1)
{
    const ZData part(data.inq_data(), n < 0 ? data.inq_nbytes() : n);
    ZRMemory in(part);
    const bool ok = target->read_from_stream(in);
    // Every caller thereby checks that the return value and the stream state agree, on refusals as
    // well as on successes.
    EXPECT_EQ(ok, in.is_good());
    return ok;
}

bool read_xml(VXmlNode node, Bulges* target)
{
    VXmlDoc doc;
    // The node becomes the root of a second document, so the reader is handed a root just as it is
    // after loading a file, but without a trip through text.
    doc.set_root(node);
    return target->read_from_xml(doc.inq_root());
}

void expect_empty(Bulges& b)
{
    EXPECT_EQ(b.inq_size(), 0u);
    EXPECT_EQ(b.inq_markup_contours().inq_size(), 0u);
    EXPECT_TRUE(b.inq_warp_proportions().empty());
    EXPECT_EQ(b.inq_closed_bulge_contours().inq_size(), 0u);
}

VPoint2D at(const VContour& c, unsigned int k)
{
    // The index is not checked, so callers must first assert the number of points.
    return c.points[k];
}

void expect_point(const VPoint2D& p, double x, double y, const std::string& what)
{
    // The tolerance leaves room for rounding where a test computes the same point by its own
    // formula; points that must be copied unchanged are compared with EXPECT_EQ instead.
    EXPECT_NEAR(p.x, x, 1e-12) << what;
    EXPECT_NEAR(p.y, y, 1e-12) << what;
}

std::string join(const VArray& a)
{
    std::ostringstream s;
    // Seventeen significant digits are enough to bring any double back exactly, so numpy works on
    // the same numbers as the code under test.
    s.precision(17);
    for (unsigned int k = 0; k < a.inq_no_elements(); ++k)
        s << a.inq_data_ptr()[k] << " ";
    return s.str();
}

// An independent numpy version of the smoothed signed distances: the
// weighted mean of all distances after 10 % of the normalised weight mass is
// cut from each end of their ascending order, kept where its sign agrees
// with the point's own distance.
const char* numpy_smoothing = R"(
import sys
import numpy as np
lines = sys.stdin.read().strip().split("\n")
d = np.array([float(x) for x in lines[0].split()])
p = np.array([float(x) for x in lines[1].split()])
def trim(w, order, mass):
    for k in order:
        if mass <= 0:
            break
        take = min(w[k], mass)
        w[k] -= take
        mass -= take
out = []
for i in range(len(d)):
    w = np.exp(-0.5 * np.abs(p[i] - p))
    w = w / w.sum()
    order = np.argsort(d, kind="stable")
    trim(w, order, 0.1)
    trim(w, order[::-1], 0.1)
    m = float((w * d).sum() / w.sum())
    out.append(m if (m >= 0) == (d[i] >= 0) else 0.0)
print(" ".join(repr(v) for v in out))
)";

}  // namespace

TEST(Bulges, DistanceWeightingAndBulgeInfo)
{
    // The three checks fit exp(-x / 4): 0 gives 1, 4 gives exp(-1) and 10 gives exp(-2.5).
    EXPECT_EQ(distance_weighting(0), 1.0);
    EXPECT_NEAR(distance_weighting(4), std::exp(-1.0), 1e-15);
    EXPECT_NEAR(distance_weighting(10), std::exp(-2.5), 1e-15);

    const BulgeInfo none;
    EXPECT_FALSE(none.inq_valid());
    EXPECT_EQ(none.body_model_index, -1);
    EXPECT_EQ(none.bulge_index, -1);
    EXPECT_EQ(none.estimated_contour, nullptr);

    Bulges b = bodytest::two_bulges();
    const BulgeInfo info = b.inq_bulge_info(1);
    // Body model index unknown, so not valid until the collection sets it.
    EXPECT_EQ(info.body_model_index, -1);
    EXPECT_FALSE(info.inq_valid());
    EXPECT_EQ(info.bulge_index, 1);
    EXPECT_EQ(info.warp_proportion, b.inq_wap_proportion(1));
    EXPECT_EQ(info.estimated_contour->inq_no_points(), b.inq_estimated_contour(1).inq_no_points());
    // The checks work on a copy, so the record keeps its own state. Validity needs both a body
    // model index that is set and a target pointer that is not null: with index 0 the copy is
    // valid, and it stops being so once the target is taken away.
    BulgeInfo set = info;
    set.body_model_index = 0;
    EXPECT_TRUE(set.inq_valid());
    set.warp_target_contour = nullptr;
    EXPECT_FALSE(set.inq_valid());
    const std::vector<BulgeInfo> all = b.inq_bulges_info();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].bulge_index, 0);
    // The pointers are equal, not just the points: a BulgeInfo refers to the contour it describes
    // and carries no copy of its own, so it must not be used after the record is gone.
    EXPECT_EQ(all[1].estimated_contour, info.estimated_contour);
    {
        // Index 2 is one past the last bulge. Both lookups must answer with an invalid info or a
        // null pointer and a message, not with an access beyond the list.
        visiontest::Messages m;
        EXPECT_FALSE(b.inq_bulge_info(2).inq_valid());
        EXPECT_EQ(b.inq_wap_proportion(2), nullptr);
        EXPECT_TRUE(m.has("Bulges::inq_wap_proportion -- bulge 2 is out of range (2 bulges)\n"));
    }
}

TEST(Bulges, SetBulgeDataStoresZeroProportionsAndWarpTargets)
{
    Bulges b = bodytest::two_bulges();
    ASSERT_EQ(b.inq_size(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        const VArray* p = b.inq_wap_proportion(i);
        EXPECT_EQ(p->inq_no_rows(), b.inq_estimated_contour(i).inq_no_points());
        EXPECT_EQ(p->inq_no_cols(), 1u);
        // The sum of squares is 0 only when every element is 0, so one comparison covers the whole
        // column.
        EXPECT_EQ(p->inq_norm_squared(), 0.0);
        EXPECT_EQ(b.inq_bulge_info(i).warp_target_contour->inq_no_points(),
                  b.inq_estimated_contour(i).inq_no_points());
        EXPECT_FALSE(b.inq_bulge_info(i).warp_target_contour->closed);
    }
    // Zero proportions: nothing is active.
    EXPECT_EQ(b.inq_active_estimated_contours().inq_size(), 0u);
    EXPECT_EQ(b.inq_active_warp_target_contours().inq_size(), 0u);
    EXPECT_EQ(b.inq_active_estimated_external_contours(3.0).inq_size(), 0u);

    // A uniform offset is no bulge: the smoothed distance equals every
    // point's own, so the warp target is the estimated point itself.
    Bulges uniform;
    const VContour markup = bodytest::straight_contour(6);
    // A shift of -7 in y goes with a distance of +7; the other tests build their contours with the
    // same sign. Any weighted mean of equal distances is again 7, so the ratio 7 / 7 = 1 leads the
    // whole way to the estimated point.
    VContour estimated = markup + VPoint2D(0, -7);
    ASSERT_TRUE(uniform.set_bulge_data(VContourVec(markup), VContourVec(estimated),
                                       {column({7, 7, 7, 7, 7, 7})}, {column({0, 1, 2, 3, 4, 5})}));
    for (unsigned int k = 0; k < 6; ++k)
        expect_point(at(*uniform.inq_bulge_info(0).warp_target_contour, k), at(estimated, k).x, at(estimated, k).y,
                     "uniform");
}

TEST(Bulges, WarpTargetsFollowTheSmoothedDistancesOfNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    // The fixed seed repeats the same trials on every run with one standard library. The output of
    // normal_distribution is not laid down by the C++ standard, so another library may draw other
    // distances, and the expected values therefore come from numpy at run time and are not stored.
    std::mt19937 rng(170);
    std::normal_distribution<double> spread(0.0, 6.0);
    for (int trial = 0; trial < 4; ++trial) {
        // The four trials have 12, 21, 30 and 39 points.
        const unsigned int n = 12 + 9 * trial;
        std::vector<double> d(n), p(n);
        for (unsigned int k = 0; k < n; ++k) {
            // A bump over a quiet stretch, with noise of both signs.
            d[k] = spread(rng) + (k > n / 3 && k < n / 2 ? 15.0 : 0.0);
            // The reference uses only differences of positions, so the offset of 0.25 in the odd
            // trials must not change the result beyond rounding.
            p[k] = k * 0.7 + (trial % 2 ? 0.25 : 0.0);
        }
        // An exact zero will hardly ever be drawn, so the last trial plants one to reach the case
        // where S_k / D_k cannot be formed.
        if (trial == 3)
            d[2] = 0.0;
        const VArray dist = column(d), pos = column(p);
        // The script reads the distances from the first line and the positions from the second. It
        // prints with repr, which gives enough digits to read the same doubles back.
        const visiontest::ProcessResult r = visiontest::run_process(
            python, {"-c", numpy_smoothing}, QByteArray::fromStdString(join(dist) + "\n" + join(pos) + "\n"));
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream in(r.out);
        std::vector<double> reference(n);
        // Reading exactly n numbers also catches a script that printed too few; the process output
        // is shown on failure.
        for (double& v : reference)
            ASSERT_TRUE(in >> v) << r.out;

        const VContour markup = bodytest::straight_contour(n);
        VContour estimated(false);
        for (unsigned int k = 0; k < n; ++k)
            estimated.add_point(at(markup, k) + VPoint2D(0.3 * d[k], -d[k]));
        Bulges b;
        ASSERT_TRUE(b.set_bulge_data(VContourVec(markup), VContourVec(estimated), {dist}, {pos}));
        const VArray smoothed = b.calculate_warp_target_signed_distances(dist, pos);
        ASSERT_EQ(smoothed.inq_no_elements(), n);
        const VContour& target = *b.inq_bulge_info(0).warp_target_contour;
        int other_sign = 0;
        for (unsigned int k = 0; k < n; ++k) {
            // The allowed error grows with the size of the value, and the added 1 keeps it from
            // vanishing near 0.
            EXPECT_NEAR(smoothed.inq_data_ptr()[k], reference[k], 1e-12 * (1 + std::fabs(reference[k]))) << k;
            // S_k / D_k of the way from the markup to the estimated point;
            // the markup point where the signs differ or D_k is 0.
            const double t = d[k] == 0 ? 0.0 : reference[k] / d[k];
            const VPoint2D want = at(markup, k) + (at(estimated, k) - at(markup, k)) * t;
            EXPECT_NEAR(at(target, k).x, want.x, 1e-9) << k;
            EXPECT_NEAR(at(target, k).y, want.y, 1e-9) << k;
            // Comparing with exactly 0 works because the script writes a literal 0.0 when the
            // signs differ. The target must then be the markup point itself, without rounding,
            // hence EXPECT_EQ in place of a tolerance.
            if (reference[k] == 0.0) {
                ++other_sign;
                EXPECT_EQ(at(target, k), at(markup, k)) << k;
            }
        }
        EXPECT_GT(other_sign, 0) << "the trial should hold points whose smoothed distance has the other sign";
    }
}

TEST(Bulges, SignRuleAndZeroDistanceGiveTheMarkupPoint)
{
    // Three points out by 5 and one in by 1: the smoothed value at the last
    // point is positive (worked by hand: about 2.33), so its target is the
    // markup point; a zero distance also gives the markup point.
    const VContour markup = bodytest::straight_contour(5);
    VContour estimated(false);
    const std::vector<double> d = {5, 5, 5, -1, 0};
    for (unsigned int k = 0; k < 5; ++k)
        estimated.add_point(at(markup, k) + VPoint2D(0, -d[k]));
    Bulges b;
    ASSERT_TRUE(b.set_bulge_data(VContourVec(markup), VContourVec(estimated), {column(d)}, {column({0, 1, 2, 3, 4})}));
    const VContour& target = *b.inq_bulge_info(0).warp_target_contour;
    EXPECT_EQ(at(target, 3), at(markup, 3));
    // The distance here is 0 while the smoothed value is not, so a plain division would give
    // infinity. The loop at the end checks that no such value reaches a coordinate.
    EXPECT_EQ(at(target, 4), at(markup, 4));
    const VArray s = b.calculate_warp_target_signed_distances(column(d), column({0, 1, 2, 3, 4}));
    // By the steps of the numpy script, point 3 has normalised weights of about 0.427 on the three
    // fives, 0.357 on -1 and 0.216 on 0. Trimming takes 0.1 from the fives and 0.1 from the -1,
    // which leaves (5 * 0.327 - 0.257) / 0.8, about 1.72. That is positive where the point's own
    // distance is negative, so the stored value is 0.
    EXPECT_EQ(s.inq_data_ptr()[3], 0.0);
    // Zero counts as not negative in the sign rule, so the positive mean is kept here. It is the
    // zero distance, not the sign, that puts target 4 on the markup.
    EXPECT_GT(s.inq_data_ptr()[4], 0.0);
    for (unsigned int k = 0; k < 5; ++k)
        EXPECT_TRUE(std::isfinite(at(target, k).x) && std::isfinite(at(target, k).y));
}

TEST(Bulges, RunsOfPositiveProportion)
{
    struct Case {
        std::vector<double> proportion;
        std::vector<std::pair<unsigned int, unsigned int>> runs;
    };
    // Both ends of a run are inclusive. The cases cover no run, a run of one point at either end,
    // a run over the whole contour, several runs parted by single zeros, and runs that reach the
    // last point, which have to be closed although no zero follows them.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {{0, 0, 0, 0, 0, 0, 0, 0.4}, {{7, 7}}},
        {{0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2}, {{0, 7}}},
        {{0, 0.5, 0.5, 0, 1, 0, 0.25, 0}, {{1, 2}, {4, 4}, {6, 6}}},
        {{1, 0, 0, 0.3, 0.6, 0.9, 0.6, 0.3}, {{0, 0}, {3, 7}}},
    };
    for (const Case& c : cases) {
        Bulges b = bodytest::two_bulges();
        ASSERT_TRUE(b.set_warp_proportion(0, column(c.proportion)));
        const VContour e = b.inq_estimated_contour(0);
        const VContour m = b.inq_markup_contour(0);
        // The target is copied out of the record, so the expected points below come from the full
        // target and not from the partly applied one.
        const VContour t = *b.inq_bulge_info(0).warp_target_contour;
        const VContourVec active = b.inq_active_estimated_contours();
        const VContourVec markup = b.inq_active_markup_contours(0);
        const VContourVec targets = b.inq_active_warp_target_contours();
        // Bulge 1 stays all zero and adds nothing.
        ASSERT_EQ(active.inq_size(), c.runs.size());
        ASSERT_EQ(markup.inq_size(), c.runs.size());
        ASSERT_EQ(targets.inq_size(), c.runs.size());
        // Called without an index, the method collects from both bulges; the count stays the same
        // because bulge 1 adds nothing.
        EXPECT_EQ(b.inq_active_markup_contours().inq_size(), c.runs.size());
        EXPECT_EQ(b.inq_active_warp_target_contour(0).inq_size(), c.runs.size());
        EXPECT_EQ(b.inq_active_warp_target_contour(1).inq_size(), 0u);
        for (size_t r = 0; r < c.runs.size(); ++r) {
            const unsigned int first = c.runs[r].first, last = c.runs[r].second;
            ASSERT_EQ(active[r].inq_no_points(), last - first + 1);
            ASSERT_EQ(targets[r].inq_no_points(), last - first + 1);
            EXPECT_FALSE(active[r].closed);
            const VContour sub = b.calculate_warp_target_subcontour(0, first, last);
            // Asking for a run by its two ends must give exactly the contour found by the search
            // for runs, so no tolerance is allowed.
            EXPECT_EQ(sub, targets[r]);
            for (unsigned int k = first; k <= last; ++k) {
                const double p = c.proportion[k];
                EXPECT_EQ(at(active[r], k - first), at(e, k));
                EXPECT_EQ(at(markup[r], k - first), at(m, k));
                // The partial target slides from the estimated point at p = 0 to the full target
                // at p = 1. With p = 0.25 it is three quarters of the estimated point plus one
                // quarter of the target. The active estimated contour above is not blended,
                // whatever the proportion.
                const VPoint2D want = at(e, k) * (1 - p) + at(t, k) * p;
                expect_point(at(targets[r], k - first), want.x, want.y, "partial target");
            }
        }
    }
    // The static forms on their own contours.
    Bulges b = bodytest::two_bulges();
    const VContour e = b.inq_estimated_contour(1);
    const VContour t = *b.inq_bulge_info(1).warp_target_contour;
    // These proportions are only passed as an argument; the record keeps its zeros. The single run
    // covers points 1 and 2, and as p is 1 the result there is the target itself.
    const VArray p = column({0, 1, 1, 0, 0});
    EXPECT_EQ(Bulges::calculate_warp_target_contour(t, e, p).inq_size(), 1u);
    expect_point(at(Bulges::calculate_warp_target_subcontour(t, e, p, 1, 2), 0), at(t, 1).x, at(t, 1).y, "p = 1");
    visiontest::Messages messages;
    // The contour has five points, so the end 9 lies outside it, and the next call has its ends in
    // reverse order. Each gives an empty contour and one message, which makes the count of 2
    // below.
    EXPECT_EQ(Bulges::calculate_warp_target_subcontour(t, e, p, 3, 9).inq_no_points(), 0u);
    EXPECT_EQ(Bulges::calculate_warp_target_subcontour(t, e, p, 3, 2).inq_no_points(), 0u);
    EXPECT_EQ(messages.count(), 2u);
}

TEST(Bulges, ClosedAndPushedOutOutlines)
{
    Bulges b = bodytest::two_bulges();
    const VContour e = b.inq_estimated_contour(0);
    const VContour t = *b.inq_bulge_info(0).warp_target_contour;
    const unsigned int n = e.inq_no_points();
    const VContour closed = b.inq_closed_bulge_contour(0);
    // The outline goes forward along the estimated contour and back along the target. With n = 8,
    // entry 8 is target point 7 and entry 15 is target point 0, which lies across from the start.
    // Without the reversal the two halves would be joined from end to start.
    ASSERT_EQ(closed.inq_no_points(), 2 * n);
    EXPECT_TRUE(closed.closed);
    for (unsigned int k = 0; k < n; ++k) {
        EXPECT_EQ(at(closed, k), at(e, k));
        EXPECT_EQ(at(closed, n + k), at(t, n - 1 - k));
    }
    // Both bulges have a closed outline although all proportions are still 0; unlike the active
    // lists, this one does not depend on them.
    EXPECT_EQ(b.inq_closed_bulge_contours().inq_size(), 2u);

    // Only bulges with some proportion, cut into their runs; each point
    // pushed d away from its target (not at all where they coincide).
    ASSERT_TRUE(b.set_warp_proportion(0, column({0, 0, 0.5, 1, 1, 0.5, 0, 0})));
    const VContourVec out = b.inq_active_estimated_external_contours(4.0);
    ASSERT_EQ(out.inq_size(), 1u);
    // The run covers points 2 to 5, so entry k - 2 of the result belongs to point k of the bulge.
    ASSERT_EQ(out[0].inq_no_points(), 4u);
    for (unsigned int k = 2; k < 6; ++k) {
        const VPoint2D away = at(e, k) - at(t, k);
        // The direction is scaled to length 1 before it is multiplied by 4, so the push does not
        // depend on the size of the bulge or on its proportion. The length is tested first because
        // coinciding points have no direction and would lead to a division by 0.
        const VPoint2D want = away.inq_length() > 0 ? at(e, k) + away / away.inq_length() * 4.0 : at(e, k);
        expect_point(at(out[0], k - 2), want.x, want.y, "pushed out");
    }
}

TEST(Bulges, ModifiedPointWarpProportion)
{
    // Points every 10 px along y = 0; the click is at (30, 0).
    Bulges b;
    const VContour markup = bodytest::straight_contour(9);
    // The estimated contour lies exactly on the markup, so only distances along this one line
    // matter. The setter accepts the distances of 1 all the same; it does not compare them with
    // the points.
    VContour estimated = markup + VPoint2D(0, 0);
    ASSERT_TRUE(b.set_bulge_data(VContourVec(markup), VContourVec(estimated), {column(std::vector<double>(9, 1.0))},
                                 {column({0, 1, 2, 3, 4, 5, 6, 7, 8})}));
    BulgeInfo info = b.inq_bulge_info(0);
    // The info from the record has a body model index of -1 and would be refused as invalid, so
    // the test sets one.
    info.body_model_index = 0;
    const double r = 20.0;
    {
        // The change is the amount times exp(-walked length / (5 * radius)). With a radius of 20
        // the divisor is 100, so a step of 10 gives about 0.905 and a step of 20 about 0.819. The
        // radius itself is measured straight from the click, while the fall-off uses the length
        // walked along the contour.
        const VArray q = Bulges::inq_modified_point_warp_proportion(VPoint2D(30, 0), r, 1.0, info);
        // Nearest point 3 to 1; points 1, 2, 4, 5 lie within 20 (1 and 5 at
        // exactly 20, still changed) at walked lengths 10 and 20.
        const std::vector<double> want = {0,
                                          std::exp(-20.0 / 100.0),
                                          std::exp(-10.0 / 100.0),
                                          1,
                                          std::exp(-10.0 / 100.0),
                                          std::exp(-20.0 / 100.0),
                                          0,
                                          0,
                                          0};
        for (unsigned int k = 0; k < 9; ++k)
            EXPECT_NEAR(q.inq_data_ptr()[k], want[k], 1e-15) << k;
        // The record itself is not changed.
        EXPECT_EQ(b.inq_wap_proportion(0)->inq_norm_squared(), 0.0);
        // An amount of -1 on all ones lowers them symmetrically, not below 0.
        ASSERT_TRUE(b.set_warp_proportion(0, column(std::vector<double>(9, 1.0))));
        // The info was taken before the proportions were set to 1, yet the call must see the new
        // values. This relies on the setter keeping the array that the info points to.
        const VArray lower = Bulges::inq_modified_point_warp_proportion(VPoint2D(30, 0), r, -1.0, info);
        for (unsigned int k = 0; k < 9; ++k)
            EXPECT_NEAR(lower.inq_data_ptr()[k], 1 - want[k], 1e-15) << k;
        // At point 3 the sum would be 1 - 3 = -2, so the result has to be held at 0.
        const VArray twice = Bulges::inq_modified_point_warp_proportion(VPoint2D(30, 0), r, -3.0, info);
        for (unsigned int k = 0; k < 9; ++k)
            EXPECT_GE(twice.inq_data_ptr()[k], 0.0);
        EXPECT_EQ(twice.inq_data_ptr()[3], 0.0);
    }
    ASSERT_TRUE(b.set_warp_proportion(0, VArray(9, 1)));
    {
        // The nearest point exactly at r: unchanged.
        const VArray q = Bulges::inq_modified_point_warp_proportion(VPoint2D(30, 20), r, 1.0, info);
        // The click is 20 above point 3, which equals the radius. The nearest point must lie
        // strictly within the radius, whereas its neighbours are still changed at exactly that
        // distance.
        EXPECT_EQ(q.inq_norm_squared(), 0.0);
        // A tie goes to the first point: the walk runs on from point 3.
        const VArray tie = Bulges::inq_modified_point_warp_proportion(VPoint2D(35, 0), 6.0, 0.5, info);
        EXPECT_NEAR(tie.inq_data_ptr()[3], 0.5, 1e-15);
        // Points 3 and 4 are both 5 away from the click. Point 3 gets the full 0.5; point 4 is a
        // walk of 10 further on and gets 0.5 * exp(-10 / 30), about 0.358. Point 2 is 15 away,
        // beyond the radius of 6.
        EXPECT_NEAR(tie.inq_data_ptr()[4], 0.5 * std::exp(-10.0 / 30.0), 1e-15);
        EXPECT_EQ(tie.inq_data_ptr()[2], 0.0);
    }
    {
        // The walk stops at the first point beyond r even when later ones
        // come back within it.
        Bulges hook;
        // From the click at (10, 0), point 2 is 30 away, while points 3 and 4 are only about 3.6
        // and 1.4 away. They come after the point that ends the walk, so their proportions must
        // stay 0.
        const VContour line(std::vector<VPoint2D>{{0, 0}, {10, 0}, {40, 0}, {12, 3}, {11, 1}}, false);
        ASSERT_TRUE(hook.set_bulge_data(VContourVec(line), VContourVec(line), {column({1, 1, 1, 1, 1})},
                                        {column({0, 1, 2, 3, 4})}));
        BulgeInfo h = hook.inq_bulge_info(0);
        h.body_model_index = 2;
        const VArray q = Bulges::inq_modified_point_warp_proportion(VPoint2D(10, 0), 5.0, 1.0, h);
        EXPECT_EQ(q.inq_data_ptr()[1], 1.0);
        EXPECT_EQ(q.inq_data_ptr()[2], 0.0);
        EXPECT_EQ(q.inq_data_ptr()[3], 0.0);
        EXPECT_EQ(q.inq_data_ptr()[4], 0.0);
    }
    {
        visiontest::Messages m;
        const VArray q = Bulges::inq_modified_point_warp_proportion(VPoint2D(30, 0), r, 1.0, BulgeInfo());
        EXPECT_TRUE(q.inq_is_empty());
        EXPECT_TRUE(m.has("Bulges::inq_modified_point_warp_proportion -- the bulge info does not describe a bulge\n"));
        // A proportion that does not fit its contour is given back as it is.
        VArray short_one(4, 1);
        BulgeInfo bad = info;
        // The info holds a plain pointer, so the local array has to live until the call is done.
        // Its four values do not fit the nine points.
        bad.warp_proportion = &short_one;
        EXPECT_EQ(Bulges::inq_modified_point_warp_proportion(VPoint2D(30, 0), r, 1.0, bad).inq_no_elements(), 4u);
        // One message came from the empty info and one from the proportion of the wrong length.
        EXPECT_EQ(m.count(), 2u);
    }
}

TEST(Bulges, EqualityIgnoresWarpTargets)
{
    const Bulges a = bodytest::two_bulges();
    Bulges b = a;
    EXPECT_TRUE(a == b);
    // Other targets from positions spread wider (weaker smoothing): still
    // equal.
    std::vector<VArray> p = bodytest::two_bulge_positions();
    p[0] = p[0] * 3.0;
    // This call renews the targets alone; contours and proportions stay as they were, which the
    // comparison after it depends on.
    ASSERT_TRUE(b.calculate_warp_target_contours(bodytest::two_bulge_distances(), p));
    // The targets must really differ here, or the equality that follows would prove nothing about
    // ignoring them.
    EXPECT_NE(b.inq_bulge_info(0).warp_target_contour->points, Bulges(a).inq_bulge_info(0).warp_target_contour->points);
    EXPECT_TRUE(a == b);
    // A proportion value, a markup point or an estimated point differs.
    Bulges c = a;
    // The value is written through the pointer, straight into the record. If copies shared their
    // arrays, a would change along with c and the two would still compare equal.
    c.inq_wap_proportion(1)->inq_data_ptr()[2] = 0.5;
    EXPECT_FALSE(a == c);
    Bulges e;
    EXPECT_FALSE(a == e);
    EXPECT_TRUE(e == Bulges());
    VContourVec markup = a.inq_markup_contours();
    markup[1].points[0] = markup[1].points[0] + VPoint2D(0.5, 0);
    Bulges f;
    // The distances and positions are those of a, and set_bulge_data starts with zero proportions
    // just as a has them, so the moved markup point is the only compared difference.
    ASSERT_TRUE(f.set_bulge_data(markup, a.inq_estimated_contours(), bodytest::two_bulge_distances(),
                                 bodytest::two_bulge_positions()));
    EXPECT_FALSE(a == f);
    VContourVec estimated = a.inq_estimated_contours();
    // The shift of 0.25 is small but far above rounding, so a comparison with a loose tolerance
    // would be caught.
    estimated[0].points[3] = estimated[0].points[3] + VPoint2D(0, 0.25);
    Bulges g;
    ASSERT_TRUE(g.set_bulge_data(a.inq_markup_contours(), estimated, bodytest::two_bulge_distances(),
                                 bodytest::two_bulge_positions()));
    EXPECT_FALSE(a == g);
}

TEST(Bulges, SettersRefuseDataThatBreakTheRecord)
{
    const Bulges good = bodytest::two_bulges();
    const VContourVec m = good.inq_markup_contours(), e = good.inq_estimated_contours();
    const std::vector<VArray> d = bodytest::two_bulge_distances(), p = bodytest::two_bulge_positions();
    struct Case {
        const char* what;
        std::function<bool(Bulges&)> change;
    };
    VContourVec shorter = m;
    shorter[1] = shorter[1].inq(0, 3);
    VContourVec not_finite = e;
    not_finite[0].points[1] = VPoint2D(NAN, 3);
    std::vector<VArray> nan_d = d;
    // Infinity is not NaN and passes a test made only for NaN, so the setter has to ask for finite
    // values.
    nan_d[1].inq_data_ptr()[0] = INFINITY;
    // Each case breaks one rule and leaves the other arguments fitting. In the last one the first
    // array fits and only the second does not, so a setter that stores as it checks would leave
    // the record half changed.
    const std::vector<Case> cases = {
        {"fewer markup contours", [&](Bulges& b) { return b.set_bulge_data(m.inq_contours(0, 1), e, d, p); }},
        {"shorter markup contour", [&](Bulges& b) { return b.set_bulge_data(shorter, e, d, p); }},
        {"one distance array", [&](Bulges& b) { return b.set_bulge_data(m, e, {d[0]}, p); }},
        {"short positions", [&](Bulges& b) { return b.set_bulge_data(m, e, d, {p[0], column({0, 1})}); }},
        {"infinite distance", [&](Bulges& b) { return b.set_bulge_data(m, e, nan_d, p); }},
        {"NaN point", [&](Bulges& b) { return b.set_bulge_data(m, not_finite, d, p); }},
        {"targets from short distances",
         [&](Bulges& b) { return b.calculate_warp_target_contours({d[0], column({1})}, p); }},
        {"proportion of another length", [&](Bulges& b) { return b.set_warp_proportion(0, VArray(3, 1)); }},
        {"proportion beyond the bulges", [&](Bulges& b) { return b.set_warp_proportion(2, VArray(5, 1)); }},
        {"too few proportions", [&](Bulges& b) { return b.set_warp_proportions({VArray(8, 1)}); }},
        {"proportions of other lengths",
         [&](Bulges& b) { return b.set_warp_proportions({VArray(8, 1), VArray(6, 1)}); }},
    };
    for (const Case& c : cases) {
        Bulges b = good;
        // Proportions other than 0 are needed here: set_bulge_data resets them to 0 when it
        // succeeds, so a refusal that came after the reset would show in the comparison with
        // before.
        ASSERT_TRUE(b.set_warp_proportion(1, column({0.1, 0.2, 0.3, 0.4, 0.5})));
        const Bulges before = b;
        const VContour targets = *b.inq_bulge_info(0).warp_target_contour;
        visiontest::Messages messages;
        EXPECT_FALSE(c.change(b)) << c.what;
        EXPECT_EQ(messages.count(), 1u) << c.what;
        EXPECT_TRUE(b == before) << c.what;
        // Equality does not look at the warp targets, so they have to be compared separately.
        EXPECT_EQ(b.inq_bulge_info(0).warp_target_contour->points, targets.points) << c.what;
    }
    // The record's own vector changes nothing; a fitting one replaces all.
    Bulges b = good;
    EXPECT_TRUE(b.set_warp_proportions(b.inq_warp_proportions()));
    EXPECT_TRUE(b == good);
    EXPECT_TRUE(b.set_warp_proportions({VArray(8, 1) + 0.5, VArray(5, 1)}));
    // The first array is 0.5 throughout and forms one run over all eight points; the second is all
    // 0 and adds none.
    EXPECT_EQ(b.inq_active_estimated_contours().inq_size(), 1u);
    b.clear();
    expect_empty(b);
}

TEST(Bulges, StreamRoundTripInSinglePrecision)
{
    Bulges b = bodytest::two_bulges();
    // Values such as 0.1 and 1 / 3 have no exact form in either precision and change when narrowed
    // to float, so a round trip in double precision would fail the comparisons below.
    ASSERT_TRUE(b.set_warp_proportion(0, column({0, 0.1, 0.2, 0.3, 1.0 / 3.0, 0.5, 1, 0})));
    const ZData bytes = stream_of(b);
    Bulges back = bodytest::two_bulges();
    ASSERT_TRUE(read_stream(bytes, &back));
    ASSERT_EQ(back.inq_size(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        const VContour e = b.inq_estimated_contour(i), f = back.inq_estimated_contour(i);
        const VContour t = *b.inq_bulge_info(i).warp_target_contour, u = *back.inq_bulge_info(i).warp_target_contour;
        ASSERT_EQ(f.inq_no_points(), e.inq_no_points());
        for (unsigned int k = 0; k < e.inq_no_points(); ++k) {
            // The expected value is narrowed to float and widened again, which is what storing it
            // in single precision does to it.
            EXPECT_EQ(at(f, k).x, static_cast<double>(static_cast<float>(at(e, k).x)));
            EXPECT_EQ(at(f, k).y, static_cast<double>(static_cast<float>(at(e, k).y)));
            EXPECT_EQ(at(u, k).y, static_cast<double>(static_cast<float>(at(t, k).y)));
            EXPECT_EQ(at(back.inq_markup_contour(i), k).x,
                      static_cast<double>(static_cast<float>(at(b.inq_markup_contour(i), k).x)));
            EXPECT_EQ(back.inq_wap_proportion(i)->inq_data_ptr()[k],
                      static_cast<double>(static_cast<float>(b.inq_wap_proportion(i)->inq_data_ptr()[k])));
        }
    }
    // Written again, the same bytes.
    const ZData again = stream_of(back);
    ASSERT_EQ(again.inq_nbytes(), bytes.inq_nbytes());
    // After the first reading, every value is one that a float can hold, so writing it again loses
    // nothing and even the bytes must match.
    EXPECT_EQ(std::memcmp(again.inq_data(), bytes.inq_data(), bytes.inq_nbytes()), 0);
    // An empty record, and a bulge of no points.
    Bulges empty, target = bodytest::two_bulges();
    // The target starts with two bulges, so reading an empty record has to succeed and also remove
    // what was there.
    ASSERT_TRUE(read_stream(stream_of(empty), &target));
    expect_empty(target);
    Bulges none;
    // A bulge without points is still a bulge: its arrays have no rows but one column, and it must
    // come back as a list of size 1, not as an empty record.
    ASSERT_TRUE(none.set_bulge_data(VContourVec(VContour(false)), VContourVec(VContour(false)), {VArray(0u, 1u)},
                                    {VArray(0u, 1u)}));
    Bulges none_back;
    ASSERT_TRUE(read_stream(stream_of(none), &none_back));
    EXPECT_EQ(none_back.inq_size(), 1u);
    EXPECT_EQ(none_back.inq_estimated_contour(0).inq_no_points(), 0u);
}

TEST(Bulges, StreamRefusesDamagedRecords)
{
    Bulges b = bodytest::two_bulges();
    ASSERT_TRUE(b.set_warp_proportion(1, column({0, 1, 1, 0.5, 0})));
    const ZData bytes = stream_of(b);
    // Every cut fails and leaves the record empty.
    for (int n = 0; n < bytes.inq_nbytes(); ++n) {
        // A fresh, filled target is used for every cut, so each refusal has something to clear,
        // wherever in the record the data end.
        Bulges target = bodytest::two_bulges();
        visiontest::Messages quiet;
        EXPECT_FALSE(read_stream(bytes, &target, n)) << n;
        expect_empty(target);
    }
    // Records put together piece by piece.
    auto record = [](const VContourVec& e, const VContourVec& m, const VContourVec& t, unsigned int count,
                     const std::vector<VArray>& props) {
        ZData data;
        ZWMemory out(&data);
        e.write_to_stream(out);
        m.write_to_stream(out);
        t.write_to_stream(out);
        // The count is written as given and need not match the arrays that follow. Its type is
        // unsigned int so that 0xFFFFFFFF can be stored.
        out.put(count);
        for (const VArray& p : props)
            p.write_to_stream(out);
        return data;
    };
    const VContourVec e = b.inq_estimated_contours(), m = b.inq_markup_contours();
    const VContourVec t(*b.inq_bulge_info(0).warp_target_contour, *b.inq_bulge_info(1).warp_target_contour);
    const std::vector<VArray> props = b.inq_warp_proportions();
    // The pieces in this order must first be accepted unchanged; only then do the refusals below
    // come from the damage and not from the way the record is put together.
    ASSERT_TRUE(read_stream(record(e, m, t, 2, props), &b));
    VContourVec short_markup = m;
    // Four of the five points remain, so the lists still agree in the number of contours and only
    // the comparison of their lengths can find the damage.
    short_markup[1] = short_markup[1].inq(0, 4);
    VContourVec nan_target = t;
    // The value that is not finite sits in the target list, which shows that the coordinate check
    // goes beyond the estimated contours.
    nan_target[0].points[2] = VPoint2D(NAN, 1);
    struct Case {
        const char* what;
        ZData data;
        const char* warning;
    };
    // The exact warning tells which check refused the record. The count of 3 comes with three
    // arrays, so the data do not run out and only the comparison with the bulges can fail. The 1
    // by 5 array has the right number of values but the wrong shape. NaN fails every comparison,
    // so the range check must count it as outside and not merely look for values below 0 or above
    // 1.
    const std::vector<Case> cases = {
        {"huge count", record(e, m, t, 0xFFFFFFFFu, props),
         "Bulges::read_from_stream -- 4294967295 proportions are stored for 2 bulges\n"},
        {"count above the bulges", record(e, m, t, 3, {props[0], props[1], props[1]}),
         "Bulges::read_from_stream -- 3 proportions are stored for 2 bulges\n"},
        {"count below the bulges", record(e, m, t, 1, {props[0]}),
         "Bulges::read_from_stream -- 1 proportions are stored for 2 bulges\n"},
        {"fewer markup contours", record(e, m.inq_contours(0, 1), t, 2, props),
         "Bulges::read_from_stream -- the lists hold 2 estimated, 1 markup and 2 target contours and 2 proportions\n"},
        {"shorter markup contour", record(e, short_markup, t, 2, props),
         "Bulges::read_from_stream -- the contours of bulge 1 differ in length\n"},
        {"proportion rows", record(e, m, t, 2, {props[0], VArray(4, 1)}),
         "Bulges::read_from_stream -- the proportion of bulge 1 is not a column of its 5 points\n"},
        {"proportion row vector", record(e, m, t, 2, {props[0], VArray(1, 5)}),
         "Bulges::read_from_stream -- the proportion of bulge 1 is not a column of its 5 points\n"},
        {"proportion above 1", record(e, m, t, 2, {props[0], column({0, 1.5, 0, 0, 0})}),
         "Bulges::read_from_stream -- the proportion of bulge 1 holds a value outside [0, 1]\n"},
        {"NaN proportion", record(e, m, t, 2, {column({0, 0, 0, 0, 0, NAN, 0, 0}), props[1]}),
         "Bulges::read_from_stream -- the proportion of bulge 0 holds a value outside [0, 1]\n"},
        {"NaN coordinate", record(e, m, nan_target, 2, props),
         "Bulges::read_from_stream -- the contours hold coordinates that are not finite\n"},
    };
    for (const Case& c : cases) {
        Bulges target = bodytest::two_bulges();
        visiontest::Messages messages;
        EXPECT_FALSE(read_stream(c.data, &target)) << c.what;
        EXPECT_TRUE(messages.has(c.warning)) << c.what;
        expect_empty(target);
    }
}

TEST(Bulges, XmlRoundTripIsExact)
{
    kytest::ScratchDir dir;
    Bulges b = bodytest::two_bulges();
    ASSERT_TRUE(b.set_warp_proportion(0, column({0, 0.1, 0.2, 0.3, 1.0 / 3.0, 0.5, 1, 0})));
    const std::string path = dir.file("bulges.xml");
    {
        VXmlDoc doc;
        doc.set_root(b.write_to_xml(doc));
        ASSERT_TRUE(doc.save(VString(path.c_str())));
    }
    const std::string text = visiontest::file_bytes(path).toStdString();
    // The names are searched without a closing bracket, since attributes may follow them in the
    // text.
    for (const char* key : {"<bulges", "<estimated_contours", "<markup_contours", "<warp_target_contours",
                            "no_contours=\"2\"", "<warp_proportions0", "<warp_proportions1"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    VXmlDoc in(VString(path.c_str()));
    Bulges back = bodytest::two_bulges();
    ASSERT_TRUE(back.read_from_xml(in.inq_root()));
    // The equality holds with 1 / 3 among the proportions, so the text must carry enough digits to
    // restore every double, unlike the stream form.
    EXPECT_TRUE(back == b);
    // The targets are compared on their own because equality leaves them out.
    for (unsigned int i = 0; i < 2; ++i)
        EXPECT_EQ(back.inq_bulge_info(i).warp_target_contour->points, b.inq_bulge_info(i).warp_target_contour->points);
    EXPECT_EQ(back.inq_active_estimated_contours(), b.inq_active_estimated_contours());
    // No bulges.
    Bulges empty, target = bodytest::two_bulges();
    VXmlDoc doc;
    // Success with an empty result tells a record of no bulges from a refusal, which would also
    // leave the target empty.
    ASSERT_TRUE(read_xml(empty.write_to_xml(doc), &target));
    expect_empty(target);
}

TEST(Bulges, XmlRefusesMissingPropertiesAndBrokenRecords)
{
    const Bulges b = bodytest::two_bulges();
    VContourVec e = b.inq_estimated_contours(), m = b.inq_markup_contours();
    // The temporary copies last until the end of the statement, so the pointers in their infos are
    // still valid while the list is built.
    VContourVec t(*Bulges(b).inq_bulge_info(0).warp_target_contour, *Bulges(b).inq_bulge_info(1).warp_target_contour);
    const std::vector<VArray> props = Bulges(b).inq_warp_proportions();
    VContourVec short_estimated = e;
    short_estimated[0] = short_estimated[0].inq(0, 7);
    // The writer's node with pieces left out or changed.
    auto node = [&](VXmlDoc& doc, const char* skip, int count, const VContourVec& est,
                    const std::vector<VArray>& arrays) {
        VXmlNode n(doc, "bulges");
        VContourVec est_copy = est, m_copy = m, t_copy = t;
        // The names are compared as strings; comparing the two character pointers would test
        // addresses and not text.
        if (std::string(skip) != "estimated_contours")
            n.add_property("estimated_contours", est_copy, doc);
        if (std::string(skip) != "markup_contours")
            n.add_property("markup_contours", m_copy, doc);
        if (std::string(skip) != "warp_target_contours")
            n.add_property("warp_target_contours", t_copy, doc);
        if (std::string(skip) != "no_contours")
            n.add_property("no_contours", count);
        // The arrays are numbered by position and do not depend on the count. With one array and a
        // count of 2, the property warp_proportions1 is simply not there.
        for (size_t i = 0; i < arrays.size(); ++i)
            n.add_property(VString::format("warp_proportions%d", static_cast<int>(i)), arrays[i], doc);
        return n;
    };
    {
        VXmlDoc doc;
        Bulges target;
        // With nothing left out, the node must be read in full, so that each refusal below is due
        // to its one change.
        ASSERT_TRUE(read_xml(node(doc, "", 2, e, props), &target));
        EXPECT_TRUE(target == b);
    }
    struct Case {
        const char* what;
        const char* skip;
        int count;
        VContourVec estimated;
        std::vector<VArray> arrays;
    };
    // Cases with a name in the second field leave out that property; the others keep all names and
    // change a value. The count of 2000000000 still fits a 32-bit int, so it arrives as a large
    // but proper number, and -1 would become huge if it were taken as unsigned. Neither may be
    // used as a size before it is compared with the bulges.
    const std::vector<Case> cases = {
        {"no estimated contours", "estimated_contours", 2, e, props},
        {"no markup contours", "markup_contours", 2, e, props},
        {"no warp targets", "warp_target_contours", 2, e, props},
        {"no count", "no_contours", 2, e, props},
        {"second proportion missing", "", 2, e, {props[0]}},
        {"huge count", "", 2000000000, e, props},
        {"negative count", "", -1, e, props},
        {"short estimated contour", "", 2, short_estimated, props},
        {"proportion of other length", "", 2, e, {props[0], VArray(6, 1)}},
        {"proportion below 0", "", 2, e, {props[0], column({0, -0.5, 0, 0, 0})}},
    };
    for (const Case& c : cases) {
        VXmlDoc doc;
        Bulges target = bodytest::two_bulges();
        visiontest::Messages messages;
        EXPECT_FALSE(read_xml(node(doc, c.skip, c.count, c.estimated, c.arrays), &target)) << c.what;
        // Only at least one message is asked for, because the wording and number of messages are
        // not fixed here as they are for the stream form.
        EXPECT_GE(messages.count(), 1u) << c.what;
        expect_empty(target);
    }
}
