// The rendered part maps read back through the consumers' own peak finder
// (VArray::inq_maxima), their mirror symmetry against the heat-map
// computer's permute_and_flip_skeleton_heatmaps, and the mask layer's logits
// against numpy/scipy's logit.
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VPoint2D;

namespace {

// A standing person, picture pixels, all joints of confidence c.
PersonPose standing(double x0, double y0, double scale, double c)
{
    // Offsets from (x0, y0) in units of scale, with y pointing down, in joint order. Entries 0, 1,
    // 2 and 9 lie on the middle line; the others form the left/right pairs that the mirror test
    // swaps. The two sides differ a little, -8 against 8.3, so the figure is not its own mirror
    // image.
    static const double xy[16][2] = {{0, -10},  {0, 3},    {0, 7},    {-8, 8},  {-11, 20}, {-12, 31},
                                     {8.3, 8.1}, {11, 20}, {12.6, 31}, {0, 27}, {-5, 28},  {-6, 43},
                                     {-6.5, 58}, {5, 28.2}, {6.1, 43}, {6.4, 58}};
    PersonPose p;
    for (int j = 0; j < 16; ++j) {
        p.joints[size_t(j)] = VPoint2D(x0 + scale * xy[j][0], y0 + scale * xy[j][1]);
        p.confidence[size_t(j)] = c;
    }
    p.score = c;
    return p;
}

VPoint2D in_cells(const VPoint2D& q)
{
    // A cell is 8 pixels wide and whole numbers stand for cell centres: pixel 4 gives 0, pixel 12
    // gives 1, and pixel 80 gives 9.5, halfway between two centres.
    return VPoint2D(q.x / 8.0 - 0.5, q.y / 8.0 - 0.5);
}

// The peak of `layer` nearest to `expected` (cells); unset when there is none.
VPoint2D nearest_peak(const VArray& maps, unsigned layer, const VPoint2D& expected, double threshold = -2.0)
{
    // Stays unset if the layer has no peak, so callers must check inq_is_set() before they use the
    // coordinates.
    VPoint2D best;
    double best_d = 1e300;
    // The default threshold of -2 lies above the floor of -4, so the flat background does not
    // count as a peak.
    const HLXVisionLib::VPoint2DVec peaks = maps.inq_layer(layer).inq_maxima(threshold);
    for (unsigned i = 0; i < peaks.inq_no_points(); ++i) {
        const VPoint2D& p = peaks[i];
        const double d = std::hypot(p.x - expected.x, p.y - expected.y);
        if (d < best_d) {
            best_d = d;
            best = p;
        }
    }
    return best;
}

// Where the points of each layer lie, in picture pixels.
std::vector<std::pair<unsigned, VPoint2D>> drawn_points(const PersonPose& p)
{
    std::vector<std::pair<unsigned, VPoint2D>> out;
    for (unsigned j = 0; j < 16; ++j)
        out.push_back({j, p.joints[j]});
    // Layers 0 to 15 are the joints and 16 stays out. Limb midpoints take 17 to 24 and the quarter
    // points take 25 to 40 in pairs, so limb 7 ends at 26 + 14 = 40, the last of the 41 layers.
    for (int limb = 0; limb < 8; ++limb) {
        const VPoint2D& a = p.joints[size_t(PoseHeatmapRenderer::s_limb_first_joint(limb))];
        const VPoint2D& b = p.joints[size_t(PoseHeatmapRenderer::s_limb_second_joint(limb))];
        // Runs from the limb's first joint to its second, so 0.25 is the point nearer the first.
        // Exchanging the joints would exchange the two quarter layers.
        auto at = [&](double t) { return VPoint2D(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)); };
        out.push_back({unsigned(17 + limb), at(0.5)});
        out.push_back({unsigned(25 + 2 * limb), at(0.25)});
        out.push_back({unsigned(26 + 2 * limb), at(0.75)});
    }
    return out;
}

}  // namespace

TEST(PoseHeatmapRenderer, PeaksGiveEveryPointOfEveryPersonBack)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0);
    // Placed so that every point stays inside the 301 by 245 input even after the jitter: the
    // lowest ankle is at most at 170 + 1.2 * 58 + 3 = 242.6. A point outside would not be drawn
    // and would have no peak to find.
    std::vector<PersonPose> people = {standing(80, 60, 3.0, 0.95), standing(230, 50, 2.6, 0.7),
                                      standing(150, 170, 1.2, 0.55)};
    for (PersonPose& p : people)
        for (VPoint2D& q : p.joints)
            q = VPoint2D(q.x + jitter(rng), q.y + jitter(rng));
    // A joint exactly between two cell centres in both directions.
    people[0].joints[PersonPose::chin] = VPoint2D(80.0, 72.0);

    const unsigned W = 301, H = 245;
    const VArray maps = PoseHeatmapRenderer::s_render_parts(people, W, H);
    // A partly covered cell counts as a whole one: 301 / 8 = 37.6 gives 38 columns and 245 / 8 =
    // 30.6 gives 31 rows.
    ASSERT_EQ(maps.inq_no_cols(), 38u);
    ASSERT_EQ(maps.inq_no_rows(), 31u);
    ASSERT_EQ(maps.inq_no_layers(), 41u);

    for (const PersonPose& p : people) {
        // One joint's confidence serves for the whole person because standing() gives all joints
        // the same, so the limb points share that height too.
        const double h = PoseHeatmapRenderer::s_peak_height(p.confidence[0]);
        for (const auto& [layer, q] : drawn_points(p)) {
            const VPoint2D want = in_cells(q);
            const VPoint2D got = nearest_peak(maps, layer, want);
            ASSERT_TRUE(got.inq_is_set()) << "layer " << layer << " at " << q.x << ", " << q.y;
            // The tolerance is in cells: 0.05 is 0.4 pixels, far finer than the grid, so the peak
            // finder has to recover positions between cell centres.
            EXPECT_NEAR(got.x, want.x, 0.05) << "layer " << layer;
            EXPECT_NEAR(got.y, want.y, 0.05) << "layer " << layer;
            // Bilinear reading of a quadratic falls short by up to 1/8 per direction.
            EXPECT_NEAR(maps.inq_bilin_clip(got.y, got.x, int(layer)), h - 0.125, 0.126) << "layer " << layer;
        }
    }
    // No belly button, and nothing but the floor far from everyone.
    EXPECT_DOUBLE_EQ(maps.inq_layer(16).inq_max_val(), PoseHeatmapRenderer::floor_score);
    // With the maximum checked above, this shows that the layer is constant.
    EXPECT_DOUBLE_EQ(maps.inq_layer(16).inq_min_val(), PoseHeatmapRenderer::floor_score);
    EXPECT_DOUBLE_EQ(maps.inq_min_val(), PoseHeatmapRenderer::floor_score);
    // One peak per person in every drawn layer.
    EXPECT_EQ(maps.inq_layer(PersonPose::left_knee).inq_maxima(-2.0).inq_no_points(), 3u);
}

TEST(PoseHeatmapRenderer, ScoresAreTheMaximumOfTheQuadratics)
{
    // Off the half-cell lattice, where the points would be nudged.
    PersonPose a = standing(60.3, 61.1, 2.0, 1.0), b = standing(75.1, 70.3, 2.0, 0.6);
    // The two people stand about 17 pixels apart, close enough for their bumps to overlap, so the
    // larger of the two really has to be chosen.
    const unsigned W = 160, H = 200;
    const VArray maps = PoseHeatmapRenderer::s_render_parts({a, b}, W, H);
    const double ha = PoseHeatmapRenderer::s_peak_height(1.0), hb = PoseHeatmapRenderer::s_peak_height(0.6);
    EXPECT_DOUBLE_EQ(ha, 4.0);
    EXPECT_GT(PoseHeatmapRenderer::s_peak_height(0.9), 3.0);
    EXPECT_NEAR(PoseHeatmapRenderer::s_peak_height(0.5), 0.0, 1e-12);
    // These are joint layers, where the layer number is also the joint index.
    for (unsigned layer : {0u, 5u, 12u}) {
        const VPoint2D qa = in_cells(a.joints[layer]), qb = in_cells(b.joints[layer]);
        for (unsigned r = 0; r < maps.inq_no_rows(); ++r)
            for (unsigned c = 0; c < maps.inq_no_cols(); ++c) {
                // Columns run along x and rows along y. With a height of 4 the bump meets the
                // floor 4 cells, or 32 pixels, from the joint: 4 - 0.5 * 16 = -4.
                const double sa = ha - 0.5 * ((c - qa.x) * (c - qa.x) + (r - qa.y) * (r - qa.y));
                const double sb = hb - 0.5 * ((c - qb.x) * (c - qb.x) + (r - qb.y) * (r - qb.y));
                ASSERT_DOUBLE_EQ(*maps.inq_data_ptr(r, c, layer), std::max({sa, sb, -4.0}))
                    << "layer " << layer << " cell " << r << ", " << c;
            }
    }
}

TEST(PoseHeatmapRenderer, WeakMissingAndOutsideJointsAreNotDrawn)
{
    PersonPose p = standing(100, 60, 2.5, 0.9);
    p.confidence[PersonPose::left_wrist] = 0.29;                      // weak
    p.joints[PersonPose::right_ankle] = VPoint2D(110, 205);           // below the input
    p.joints[PersonPose::left_ankle] = VPoint2D(-0.5, 150);           // left of it
    p.joints[PersonPose::right_wrist] = VPoint2D(std::nan(""), 100);  // no value
    p.joints[PersonPose::chest] = VPoint2D();                         // not set
    // NaN fails every ordered comparison, so a check for "below the limit" alone would let this
    // joint through.
    p.confidence[PersonPose::left_knee] = std::nan("");
    // The input ends at 200 in both directions, so the ankles miss it by 5 pixels and by half a
    // pixel.
    const VArray maps = PoseHeatmapRenderer::s_render_parts({p}, 200, 200);
    ASSERT_EQ(maps.inq_no_layers(), 41u);
    struct Empty
    {
        unsigned layer;
        const char* what;
    };
    // A limb's three points vanish with either of its joints. The weak left wrist ends limb 1 and
    // so empties 17 + 1, 25 + 2 and 26 + 2; the left knee belongs to two limbs and empties both 21
    // and 22.
    for (const Empty& e : {Empty{PersonPose::left_wrist, "weak joint"}, Empty{18, "left lower arm midpoint"},
                           Empty{27, "left lower arm quarter"}, Empty{28, "left lower arm three quarters"},
                           Empty{PersonPose::right_ankle, "joint below"}, Empty{24, "right lower leg midpoint"},
                           Empty{PersonPose::left_ankle, "joint left of the input"},
                           Empty{PersonPose::right_wrist, "NaN joint"}, Empty{PersonPose::chest, "unset joint"},
                           Empty{PersonPose::left_knee, "NaN confidence"}, Empty{21, "left upper leg midpoint"},
                           Empty{22, "left lower leg midpoint"}})
        EXPECT_DOUBLE_EQ(maps.inq_layer(e.layer).inq_max_val(), -4.0) << e.what;
    // Dropping a joint must not reach further than its own limbs: the left upper arm (17, 25, 26)
    // is still drawn although the wrist below it is weak.
    for (unsigned layer : {0u, 3u, 4u, 17u, 25u, 26u, 14u})
        EXPECT_EQ(maps.inq_layer(layer).inq_maxima(-2.0).inq_no_points(), 1u) << layer;
    // A limb point takes the lower of its joints' heights.
    p = standing(100, 60, 2.5, 0.9);
    p.confidence[PersonPose::left_elbow] = 0.6;
    const VArray lower = PoseHeatmapRenderer::s_render_parts({p}, 200, 200);
    // The nearest cell centre can be half a cell off in each direction, which costs up to 0.5 *
    // (0.25 + 0.25) = 0.25 of the height; hence the slack of 0.3.
    EXPECT_NEAR(lower.inq_layer(17).inq_max_val(), PoseHeatmapRenderer::s_peak_height(0.6), 0.3);
    EXPECT_LT(lower.inq_layer(17).inq_max_val(), PoseHeatmapRenderer::s_peak_height(0.6) + 1e-12);
}

TEST(PoseHeatmapRenderer, AMirroredPersonRendersAsTheFlippedMaps)
{
    // x -> W - x with the person's sides swapped: the maps of the mirror are
    // the original's with left and right layers exchanged and every layer
    // mirrored, where W is whole cells.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    std::vector<PersonPose> people = {standing(70, 60, 2.2, 0.93), standing(170, 80, 1.6, 0.62)};
    // A weak joint on one side only, so the gap it leaves has to change sides with the mirroring
    // as well.
    people[1].confidence[PersonPose::right_elbow] = 0.1;
    for (PersonPose& p : people)
        for (VPoint2D& q : p.joints)
            q = VPoint2D(q.x + jitter(rng) + 0.013, q.y + jitter(rng) + 0.017);
    // 256 pixels are exactly 32 cells, so cell centres map onto cell centres: 4 goes to 252, the
    // centre of cell 31.
    const unsigned W = 256, H = 200;
    const int swaps[][2] = {{3, 6}, {4, 7}, {5, 8}, {10, 13}, {11, 14}, {12, 15}};
    std::vector<PersonPose> mirrored = people;
    for (PersonPose& p : mirrored) {
        // Position and confidence must move together, or the weak elbow would stay on the wrong
        // side. Joints on the middle line have no partner and keep their index.
        for (auto [a, b] : swaps) {
            std::swap(p.joints[size_t(a)], p.joints[size_t(b)]);
            std::swap(p.confidence[size_t(a)], p.confidence[size_t(b)]);
        }
        for (VPoint2D& q : p.joints)
            q = VPoint2D(W - q.x, q.y);
    }
    const VArray original = PoseHeatmapRenderer::s_render_parts(people, W, H);
    const VArray expected = HeatMapComputer::permute_and_flip_skeleton_heatmaps(original);
    const VArray got = PoseHeatmapRenderer::s_render_parts(mirrored, W, H);
    // The sizes must agree before the loop below reads both arrays with one index.
    ASSERT_EQ(got.inq_no_elements(), expected.inq_no_elements());
    ASSERT_EQ(got.inq_no_layers(), 41u);
    double worst = 0;
    for (unsigned i = 0; i < got.inq_no_elements(); ++i)
        worst = std::max(worst, std::fabs(got.inq_data_ptr()[i] - expected.inq_data_ptr()[i]));
    EXPECT_LT(worst, 1e-9);
    // And the maps are not symmetric by themselves.
    double asym = 0;
    // Without this check, maps holding nothing but the floor would pass the comparison above.
    for (unsigned i = 0; i < got.inq_no_elements(); ++i)
        asym = std::max(asym, std::fabs(got.inq_data_ptr()[i] - original.inq_data_ptr()[i]));
    EXPECT_GT(asym, 1.0);
}

TEST(PoseHeatmapRenderer, DegenerateInputsWarnAndGiveNothing)
{
    const PersonPose p = standing(10, 10, 1.0, 0.9);
    EXPECT_EQ(PoseHeatmapRenderer::s_render_parts({p}, 0, 50).inq_no_elements(), 0u);
    EXPECT_EQ(PoseHeatmapRenderer::s_render_parts({p}, 50, 0).inq_no_elements(), 0u);
    // Too large a width is refused just as a zero one is, with an empty array.
    EXPECT_EQ(PoseHeatmapRenderer::s_render_parts({p}, 70000, 50).inq_no_elements(), 0u);
    // No people: only the floor; a picture of one pixel: one cell.
    const VArray none = PoseHeatmapRenderer::s_render_parts({}, 17, 9);
    // Rounded up again: 17 pixels need 3 cells and 9 need 2.
    ASSERT_EQ(none.inq_no_cols(), 3u);
    ASSERT_EQ(none.inq_no_rows(), 2u);
    EXPECT_DOUBLE_EQ(none.inq_max_val(), -4.0);
    EXPECT_EQ(PoseHeatmapRenderer::s_render_parts({}, 1, 1).inq_no_elements(), 41u);
    // The mask takes a single layer; three layers or an empty array give an empty result.
    EXPECT_EQ(PoseHeatmapRenderer::s_render_mask(VArrayF(4, 4, 3)).inq_no_elements(), 0u);
    EXPECT_EQ(PoseHeatmapRenderer::s_render_mask(VArrayF()).inq_no_elements(), 0u);
}

TEST(PoseHeatmapRenderer, MaskIsTheClippedLogitAsScipyGivesIt)
{
    // Sixteen values for the 4 by 4 map. The logit of 1e-4 is about -9.2 and gets clipped to -8,
    // while 3.4e-4 gives about -7.99 and just escapes. NaN and values outside 0 to 1 are there on
    // purpose.
    const std::vector<float> probs = {0.0f, 1e-6f, 1e-4f, 3.4e-4f, 0.01f, 0.2f, 0.5f, 0.73f, 0.99f, 0.9996f,
                                      1.0f, std::nanf(""), -0.5f, 1.5f, 0.333f, 0.999f};
    VArrayF prob(4, 4, 1);
    for (size_t i = 0; i < probs.size(); ++i)
        prob.inq_data_ptr()[i] = probs[i];
    const VArray mask = PoseHeatmapRenderer::s_render_mask(prob);
    ASSERT_EQ(mask.inq_no_rows(), 4u);
    ASSERT_EQ(mask.inq_no_cols(), 4u);
    ASSERT_EQ(mask.inq_no_layers(), 1u);

    std::ostringstream values;
    // Nine significant digits bring a float back exactly. NaN needs its own spelling, since a bare
    // nan is not a name in Python.
    for (size_t i = 0; i < probs.size(); ++i)
        values << (i ? "," : "") << (std::isnan(probs[i]) ? std::string("float('nan')") : [&] {
            char b[64];
            std::snprintf(b, sizeof b, "%.9g", double(probs[i]));
            return std::string(b);
        }());
    // Passing through float32 gives Python the same rounded inputs as the renderer. Clipping to
    // 0..1 comes before the logit, so 1.5 ends at 8; unclipped it would give NaN and end at -8
    // like a missing value.
    const std::string script = "import numpy as np; from scipy.special import logit\n"
                               "p = np.array([" + values.str() + "], dtype=np.float32).astype(np.float64)\n"
                               "with np.errstate(all='ignore'): v = logit(np.clip(p, 0, 1))\n"
                               "v = np.where(np.isnan(v), -8.0, np.clip(v, -8, 8))\n"
                               "print(' '.join('%.12g' % x for x in v))\n";
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy was found by the build");
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", QString::fromStdString(script)});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string out = r.out;
    std::istringstream in(out);
    for (unsigned i = 0; i < probs.size(); ++i) {
        double want = 0;
        // Fails if the script printed fewer numbers than there are probabilities, and shows its
        // output.
        ASSERT_TRUE(in >> want) << out;
        EXPECT_NEAR(mask.inq_data_ptr()[i], want, 1e-5) << "probability " << probs[i];
    }
}
