// Curve visibility: one curve behind one occluder (invalid bones, the
// bisected crossings, the dilation that spares right-angle crossings), the
// trial partitions, the image bounds, the short remnants, and whole scenes
// of overlapping persons (a person without curve sets among them) checked
// against Shapely: every curve sampled at parameter steps of 0.005 and each
// sample tested against the occluders its bones have, the visible length
// per curve within 0.02 n.
#include "BodySculpting/Model/BodyModelsCurveVisibilitySetter.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

constexpr int kBones = 15;

// A curve of the standing person turned into the straight line
// (x0 + 10 t, y) for t in [0, 15]; its bone stays valid.
BodyCurve* straight_curve(BodyModel* m, double x0, double y)
{
    BodyCurve* c = m->inq_curve_set(0)->inq_curve(0);
    std::vector<VPoint2D> knots;
    for (int j = 0; j <= c->params.no_splines; ++j)
        knots.push_back(VPoint2D(x0 + 10.0 * j, y));
    c->spline = VCubicSplineCurve2D(knots, false);
    c->reset_visibility_partition();
    return c;
}

VContour box(double x0, double y0, double x1, double y1)
{
    return VContour(VPoint2D(x0, y0), VPoint2D(x1, y0), VPoint2D(x1, y1), VPoint2D(x0, y1), true);
}

// The visible stretches inside [0, n].
std::vector<VPartitionSegment> visible(const BodyCurve* c)
{
    return c->visibility.inq_positive_segments(0.0, c->params.no_splines);
}

double visible_length(const BodyCurve* c)
{
    return c->visibility.inq_total_positive(0.0, c->params.no_splines);
}

// --- Scenes of persons -----------------------------------------------------------

// Standing persons 110 pixels apart, each in a pose of its own (raised,
// crossed and spread limbs, hands in front of the hips), with face feature points; the order is a
// seeded random permutation.
struct Scene {
    BodyModels models;
    VPriority order;
    VRect image;
};

std::vector<VPoint2D> pose(int k)
{
    std::vector<VPoint2D> p = standing_points();
    switch (k % 4) {
    case 0:  // left arm raised sideways
        p[4] = VPoint2D(315, 190);
        p[5] = VPoint2D(370, 140);
        break;
    case 1:  // right forearm across the chest
        p[7] = VPoint2D(150, 290);
        p[8] = VPoint2D(235, 255);
        break;
    case 2:  // legs spread, left forearm forward
        p[11] = VPoint2D(270, 500);
        p[12] = VPoint2D(300, 610);
        p[6] = VPoint2D(240, 215);
        p[8] = VPoint2D(105, 360);
        break;
    default:  // hands down in front of the hips, below the spine's end
        p[4] = VPoint2D(262, 330);
        p[5] = VPoint2D(250, 520);
        p[7] = VPoint2D(138, 330);
        p[8] = VPoint2D(150, 520);
        break;
    }
    return p;
}

void add_face(BodyModel* m)
{
    const VPoint2D chin = m->inq_skeleton()->inq_vertex_position(1);
    const VPoint2D forehead = m->inq_skeleton()->inq_vertex_position(0);
    const VPoint2D c = (chin + forehead) * 0.5;
    VPoint2DVec f;
    for (int i = 0; i < 7; ++i) {
        const double a = 2.0 * M_PI * i / 7.0;
        f.push_back(VPoint2D(c.x + 17.0 * std::cos(a), c.y + 24.0 * std::sin(a)));
    }
    m->set_face_feature_points(f);
}

std::unique_ptr<Scene> make_scene(int persons, unsigned int seed, bool bare_person)
{
    auto s = std::make_unique<Scene>();
    for (int k = 0; k < persons; ++k) {
        std::vector<VPoint2D> p = pose(k);
        for (VPoint2D& q : p)
            q = VPoint2D(q.x + 110.0 * k, q.y + 8.0 * k);
        auto m = table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)));
        add_face(m.get());
        s->models.push_back(m.release());
    }
    if (bare_person) {
        // Just added from a face: a skeleton, no curve sets.
        std::vector<VPoint2D> p = standing_points();
        for (VPoint2D& q : p)
            q = VPoint2D(q.x + 110.0 * persons - 40.0, q.y + 20.0);
        s->models.push_back(new BodyModel(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)), nullptr));
    }
    const int n = static_cast<int>(s->models.inq_no_body_models()) * kBones;
    std::vector<double> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        items[static_cast<size_t>(i)] = i;
    std::mt19937 rng(seed);
    std::shuffle(items.begin(), items.end(), rng);
    s->order = VPriority(VArray(items));
    // The last person reaches past the right edge, every ankle past the
    // bottom.
    const double w = 110.0 * (persons - 1) + 240.0, h = 600.0;
    s->image = VRect(VPoint2D(w / 2, h / 2), w, h, 0.0);
    return s;
}

// --- The Shapely reference -------------------------------------------------------

void points_json(std::ostream& out, const VContour& c)
{
    out << "[";
    char buf[80];
    for (unsigned int i = 0; i < c.inq_no_points(); ++i) {
        std::snprintf(buf, sizeof buf, "%s[%.17g,%.17g]", i ? "," : "", c.inq_point(i).x, c.inq_point(i).y);
        out << buf;
    }
    out << "]";
}

// Writes what the reference needs: the bone polygons, their positions, the
// torsos, middle-joint polygons and faces, and every curve with the bones
// whose hiding reaches it and its samples at the middles of the steps of
// 0.005.
std::string reference_input(const std::vector<BodyModel*>& persons, const std::vector<int>& positions,
                            const VRect& image, double fraction, std::vector<BodyCurve*>* curves)
{
    std::ostringstream out;
    char buf[160];
    std::snprintf(buf, sizeof buf, "{\"image\":{\"cx\":%.17g,\"cy\":%.17g,\"w\":%.17g,\"h\":%.17g},\"fraction\":%.17g,",
                  image.center.x, image.center.y, image.width, image.height, fraction);
    out << buf << "\"polygons\":[";
    std::vector<std::vector<int>> items;
    for (size_t p = 0; p < persons.size(); ++p) {
        const VContourVec polys = persons[p]->inq_bone_polygons(false);
        for (int b = 0; b < kBones; ++b) {
            out << (p || b ? "," : "");
            points_json(out, b < static_cast<int>(polys.inq_size()) ? polys[static_cast<unsigned int>(b)] : VContour());
        }
    }
    out << "],\"positions\":[";
    for (size_t i = 0; i < positions.size(); ++i)
        out << (i ? "," : "") << positions[i];
    out << "],\"torso\":[";
    for (size_t p = 0; p < persons.size(); ++p) {
        out << (p ? "," : "");
        if (persons[p]->inq_no_curve_sets() == 5)
            points_json(out, persons[p]->inq_curve_set(2)->inq_bone_polygons_extended(0.0, 0.1)[0]);
        else
            out << "null";
    }
    out << "],\"sets\":[";
    bool first = true;
    for (size_t p = 0; p < persons.size(); ++p)
        for (const BodyCurveSet* set : persons[p]->inq_curve_sets()) {
            out << (first ? "" : ",") << "{\"items\":[";
            first = false;
            bool f2 = true;
            for (const SkeletonEdge* e : set->inq_bones()) {
                out << (f2 ? "" : ",") << p * kBones + persons[p]->inq_skeleton()->inq_edge_index(e->name);
                f2 = false;
            }
            out << "],\"polygon\":";
            points_json(out, set->inq_intervening_polygon());
            out << "}";
        }
    out << "],\"faces\":[";
    for (size_t p = 0; p < persons.size(); ++p) {
        out << (p ? "," : "");
        points_json(out, persons[p]->inq_face()->inq_face_boundary());
    }
    out << "],\"curves\":[";
    curves->clear();
    for (size_t p = 0; p < persons.size(); ++p)
        for (BodyCurve* c : persons[p]->inq_curves()) {
            std::vector<int> reach;
            for (int b = 0; b < kBones; ++b) {
                const std::vector<BodyCurve*> of = persons[p]->inq_curves(static_cast<unsigned int>(b), false);
                if (std::find(of.begin(), of.end(), c) != of.end())
                    reach.push_back(static_cast<int>(p) * kBones + b);
            }
            out << (curves->empty() ? "" : ",") << "{\"items\":[";
            for (size_t i = 0; i < reach.size(); ++i)
                out << (i ? "," : "") << reach[i];
            out << "],\"spine\":" << (c->inq_bone_used("spine") ? "true" : "false")
                << ",\"n\":" << c->params.no_splines << ",\"knots\":[";
            for (int j = 0; j <= c->params.no_splines; ++j) {
                const double t = std::min(std::max(static_cast<double>(j), 0.01), c->params.no_splines - 0.01);
                const VPoint2D q = c->spline.inq_position(t);
                std::snprintf(buf, sizeof buf, "%s[%.17g,%.17g]", j ? "," : "", q.x, q.y);
                out << buf;
            }
            out << "],\"samples\":[";
            const int steps = c->params.no_splines * 200;
            for (int i = 0; i < steps; ++i) {
                const VPoint2D q = c->spline.inq_position((i + 0.5) * 0.005);
                std::snprintf(buf, sizeof buf, "%s[%.17g,%.17g]", i ? "," : "", q.x, q.y);
                out << buf;
            }
            out << "]}";
            curves->push_back(c);
        }
    out << "]}";
    return out.str();
}

// The reference lengths, two per curve (they differ where a remnant lies
// at the length limit); empty when the script fails.
std::vector<std::pair<double, double>> reference_lengths(const std::string& input)
{
    const QString python = visiontest::python_with_numpy();
    kytest::ScratchDir dir;
    const std::string path = dir.path() + "/visibility.json";
    {
        std::ofstream f(path);
        f << input;
    }
    const std::string script = kytest::source_dir() + "/tests/BodySculpting/Model/curve_visibility_shapely.py";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {QString::fromStdString(script), QString::fromStdString(path)});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::pair<double, double>> out;
    std::istringstream in(r.out);
    double a, b;
    while (in >> a >> b)
        out.push_back({a, b});
    return out;
}

bool shapely_available()
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        return false;
    return visiontest::run_process(python, {"-c", "import shapely"}).code == 0;
}

struct Tally {
    int hidden = 0, partial = 0, whole = 0;
};

// Every curve's visible length against the reference, within 0.02 n.
Tally expect_matches_reference(const std::vector<BodyModel*>& persons, const std::vector<int>& positions,
                               const VRect& image)
{
    std::vector<BodyCurve*> curves;
    const std::vector<std::pair<double, double>> refs =
        reference_lengths(reference_input(persons, positions, image, 0.3, &curves));
    Tally t;
    EXPECT_EQ(refs.size(), curves.size());
    for (size_t i = 0; i < curves.size() && i < refs.size(); ++i) {
        const double n = curves[i]->params.no_splines;
        const double mine = visible_length(curves[i]);
        const double ref = std::fabs(mine - refs[i].first) <= std::fabs(mine - refs[i].second) ? refs[i].first
                                                                                                : refs[i].second;
        EXPECT_NEAR(mine, ref, 0.02 * n) << "curve " << i << " on " << curves[i]->params.bone_name.to_char();
        if (ref < 1e-9)
            ++t.hidden;
        else if (ref > n - 1e-9)
            ++t.whole;
        else
            ++t.partial;
    }
    return t;
}

std::vector<int> positions_of(const VPriority& order, int count)
{
    std::vector<int> pos(static_cast<size_t>(count), -1);
    const std::vector<int>& items = order.inq_order();
    for (size_t p = 0; p < items.size(); ++p)
        if (items[p] >= 0 && items[p] < count)
            pos[static_cast<size_t>(items[p])] = static_cast<int>(p);
    return pos;
}

std::vector<BodyModel*> persons_of(BodyModels& models)
{
    std::vector<BodyModel*> out;
    for (unsigned int i = 0; i < models.inq_no_body_models(); ++i)
        out.push_back(models[i]);
    return out;
}

}  // namespace

// --- One curve, one occluder ---------------------------------------------------------

TEST(BodyModelsCurveVisibilitySetter, InvalidBoneHidesTheWholeCurveWhateverTheOccluder)
{
    auto m = standing_model();
    BodyCurve* c = m->inq_curve_set(0)->inq_curve(0);
    c->reset_visibility_partition();
    ASSERT_NEAR(visible_length(c), 15.0, 1e-12);
    c->inq_bone()->valid = false;
    update_curve_visibility_one(c, box(5000, 5000, 5010, 5010), 0.0);
    EXPECT_EQ(visible_length(c), 0.0);
    EXPECT_FALSE(c->visibility.inq(-100.0));
    EXPECT_FALSE(c->visibility.inq(100.0));
    // Every curve of the bone, in all sets.
    auto n = standing_model();
    n->inq_skeleton()->inq_edge(7u)->valid = false;
    for (BodyCurve* k : n->inq_curves())
        k->reset_visibility_partition();
    update_model_curve_visibility(n.get(), 7, VContour(), 0.0);
    for (BodyCurve* k : n->inq_curves())
        EXPECT_EQ(visible_length(k) == 0.0, k->inq_bone_used("right_lower_arm")) << k->params.bone_name.to_char();
}

TEST(BodyModelsCurveVisibilitySetter, CrossingsAreBisectedToAHundredthAndOnlyNarrow)
{
    auto m = standing_model();
    BodyCurve* c = straight_curve(m.get(), 0.0, 500.0);
    // Hides x in [42, 87]: t in [4.2, 8.7].
    update_curve_visibility_one(c, box(42.0, 480.0, 87.0, 520.0), 0.0);
    std::vector<VPartitionSegment> v = visible(c);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0].inq_start(), 0.0, 1e-12);
    EXPECT_NEAR(v[0].inq_end(), 4.2, 0.01);
    EXPECT_NEAR(v[1].inq_start(), 8.7, 0.01);
    EXPECT_NEAR(v[1].inq_end(), 15.0, 1e-12);
    // A second occluder narrows further; one that misses changes nothing
    // within the curve.
    update_curve_visibility_one(c, box(119.0, 499.0, 300.0, 501.0), 0.0);
    update_curve_visibility_one(c, box(0.0, 0.0, 10.0, 10.0), 0.0);
    v = visible(c);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[1].inq_end(), 11.9, 0.01);
    EXPECT_NEAR(visible_length(c), 4.2 + (11.9 - 8.7), 0.03);
    // The knot mask: a curve whose knots all lie inside is hidden between
    // them.
    update_curve_visibility_one(c, box(-5.0, 400.0, 200.0, 600.0), 0.0);
    EXPECT_EQ(visible_length(c), 0.0);
}

TEST(BodyModelsCurveVisibilitySetter, DilationSparesRightAngleCrossingsAndHidesStretchesAlongTheEdge)
{
    auto m = standing_model();
    // Crossing the left edge of the box at a right angle: the dilation adds
    // nothing.
    BodyCurve* c = straight_curve(m.get(), 0.0, 500.0);
    update_curve_visibility_one(c, box(42.0, 480.0, 87.0, 520.0), 6.0);
    std::vector<VPartitionSegment> v = visible(c);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0].inq_end(), 4.2, 0.01);
    EXPECT_NEAR(v[1].inq_start(), 8.7, 0.01);
    // The same crossing without the dilation gives the same partition.
    BodyCurve* d = m->inq_curve_set(0)->inq_curve(1);
    d->spline = c->spline;
    d->reset_visibility_partition();
    update_curve_visibility_one(d, box(42.0, 480.0, 87.0, 520.0), 0.0);
    EXPECT_NEAR(visible_length(d), visible_length(c), 1e-12);

    // Running 3 pixels above the top edge from x = 42 to 87: visible
    // without dilation, hidden along the edge with a dilation of 6 (the
    // dilated box reaches to x = 36 and 93).
    c = straight_curve(m.get(), 0.0, 477.0);
    update_curve_visibility_one(c, box(42.0, 480.0, 87.0, 520.0), 0.0);
    EXPECT_NEAR(visible_length(c), 15.0, 1e-12);
    update_curve_visibility_one(c, box(42.0, 480.0, 87.0, 520.0), 6.0);
    v = visible(c);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_GT(v[0].inq_end(), 3.5);
    EXPECT_LT(v[0].inq_end(), 4.3);
    EXPECT_GT(v[1].inq_start(), 8.6);
    EXPECT_LT(v[1].inq_start(), 9.4);
}

TEST(BodyModelsCurveVisibilitySetter, TrialPartitionsLeaveTheCurveAsItWas)
{
    auto m = standing_model();
    BodyCurve* c = straight_curve(m.get(), 0.0, 500.0);
    update_curve_visibility_one(c, box(119.0, 490.0, 300.0, 510.0), 0.0);
    const VPartition before = c->visibility;

    const VPartition rect = BodyModelsCurveVisibilitySetter::set_invisible_in_rect(
        c, VRect(VPoint2D(50.0, 500.0), 20.0, 40.0, 0.0));
    EXPECT_EQ(c->visibility.inq_change_points(), before.inq_change_points());
    EXPECT_EQ(c->visibility.inq_start_state(), before.inq_start_state());
    const std::vector<VPartitionSegment> r = rect.inq_positive_segments(0.0, 15.0);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0].inq_end(), 4.0, 0.01);
    EXPECT_NEAR(r[1].inq_start(), 6.0, 0.01);
    EXPECT_NEAR(r[1].inq_end(), 11.9, 0.01);

    // The circle's 36-gon lies at half the radius, with vertices on the
    // line through its centre: x in [62.5, 77.5] is hidden.
    const VPartition circle = BodyModelsCurveVisibilitySetter::set_invisible_in_circle(c, VPoint2D(70.0, 500.0), 15.0);
    EXPECT_EQ(c->visibility.inq_change_points(), before.inq_change_points());
    const std::vector<VPartitionSegment> s = circle.inq_positive_segments(0.0, 15.0);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].inq_end(), 6.25, 0.01);
    EXPECT_NEAR(s[1].inq_start(), 7.75, 0.01);
    EXPECT_NEAR(s[1].inq_end(), 11.9, 0.01);

    visiontest::Messages msg;
    for (double radius : {0.0, -3.0, std::nan("")}) {
        const VPartition p = BodyModelsCurveVisibilitySetter::set_invisible_in_circle(c, VPoint2D(70, 500), radius);
        EXPECT_EQ(p.inq_change_points(), before.inq_change_points());
    }
    EXPECT_EQ(msg.count(), 3u);
}

TEST(BodyModelsCurveVisibilitySetter, InputThatCannotBeTestedWarnsAndStays)
{
    auto m = standing_model();
    BodyCurve* c = straight_curve(m.get(), 0.0, 500.0);
    update_curve_visibility_one(c, box(42.0, 480.0, 87.0, 520.0), 0.0);
    const VPartition before = c->visibility;
    {
        visiontest::Messages msg;
        add_occlusions(c, VArray::ones_array(1, 15), box(0, 0, 1000, 1000));
        EXPECT_EQ(msg.count(), 1u);
    }
    EXPECT_EQ(c->visibility.inq_change_points(), before.inq_change_points());
    {
        // A spline of another segment count.
        c->spline = VCubicSplineCurve2D(VPoint2D(0, 500), VPoint2D(50, 500), VPoint2D(100, 500), false);
        visiontest::Messages msg;
        update_curve_visibility_one(c, box(0, 0, 1000, 1000), 0.0);
        EXPECT_EQ(msg.count(), 1u);
        EXPECT_EQ(c->visibility.inq_change_points(), before.inq_change_points());
    }
    add_occlusions(nullptr, VArray(), VContour());
    update_curve_visibility_one(nullptr, VContour(), 1.0);
    update_model_curve_visibility(nullptr, 3, VContour(), 0.0);
    BodyModelsCurveVisibilitySetter::update_curve_visibility(static_cast<BodyModel*>(nullptr), VRect(), 0.3, 0.0);
    BodyModelsCurveVisibilitySetter::update_curve_visibility(static_cast<BodyModels*>(nullptr), VPriority(), VRect(),
                                                             0.3, 0.0);
    BodyModelsCurveVisibilitySetter::update_curve_visibility(static_cast<BodyModels*>(nullptr), VRect());
    BodyModelsCurveVisibilitySetter::update_curve_visibility(static_cast<BodyCurveSet*>(nullptr), VRect());
    EXPECT_EQ(BodyModelsCurveVisibilitySetter::set_invisible_in_rect(nullptr, VRect()).inq_change_points().size(), 0u);
}

// --- Image bounds ----------------------------------------------------------------------

TEST(BodyModelsCurveVisibilitySetter, ImageBoundsCutWhatLeavesTheImageAndNothingElse)
{
    BodyModels models;
    models.push_back(standing_model().release());
    // The ankles (y = 630) lie below an image 560 high.
    const VRect image(VPoint2D(200.0, 280.0), 400.0, 560.0, 0.0);
    BodyModelsCurveVisibilitySetter::update_curve_visibility(&models, image);
    int cut = 0;
    for (BodyCurve* c : models[0]->inq_curves()) {
        const double n = c->params.no_splines;
        const VPoint2D end = c->spline.inq_position(n);
        if (end.y <= 560.0) {
            // Its polygon may still reach out (the lower legs'); a curve
            // wholly inside keeps everything.
            EXPECT_NEAR(visible_length(c), n, 1e-12) << c->params.bone_name.to_char();
            continue;
        }
        ++cut;
        for (int i = 0; i < 200 * n; ++i) {
            const double t = (i + 0.5) * 0.005;
            const double y = c->spline.inq_position(t).y;
            if (std::fabs(y - 560.0) > 1.0) {
                EXPECT_EQ(c->visibility.inq(t), y < 560.0) << c->params.bone_name.to_char() << " " << t;
            }
        }
    }
    EXPECT_EQ(cut, 4);
    // Arms, far inside, are not touched at all: the reset partition stays.
    const BodyCurve* arm = models[0]->inq_curve_set(0)->inq_curve(0);
    EXPECT_TRUE(arm->visibility.inq_start_state());
    EXPECT_TRUE(arm->visibility.inq_change_points().empty());

    // One curve set alone gives its curves the same partitions.
    auto single = standing_model();
    BodyModelsCurveVisibilitySetter::update_curve_visibility(single->inq_curve_set(3), image);
    const std::vector<BodyCurve*> a = single->inq_curve_set(3)->inq_curves();
    const std::vector<BodyCurve*> b = models[0]->inq_curve_set(3)->inq_curves();
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i]->visibility.inq_change_points(), b[i]->visibility.inq_change_points()) << i;
}

// --- Whole updates -------------------------------------------------------------------

TEST(BodyModelsCurveVisibilitySetter, ScenesAgreeWithShapely)
{
    KYTEST_REQUIRE(shapely_available(), "no Python with Shapely");
    Tally all;
    for (unsigned int seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        auto s = make_scene(4, seed, seed == 7u);
        // The fourth person's hands hang in front of the hips and of its
        // legs, behind its torso.
        s->order.send_to_front(3 * kBones + 8);
        for (int b = 11; b <= 14; ++b)
            s->order.send_to_back(3 * kBones + b);
        const int count = static_cast<int>(s->models.inq_no_body_models()) * kBones;
        BodyModelsCurveVisibilitySetter::update_curve_visibility(&s->models, s->order, s->image, 0.3, 0.0);
        const Tally t = expect_matches_reference(persons_of(s->models), positions_of(s->order, count), s->image);
        all.hidden += t.hidden;
        all.partial += t.partial;
        all.whole += t.whole;
    }
    // The scenes hold every kind of curve.
    EXPECT_GT(all.hidden, 10);
    EXPECT_GT(all.partial, 30);
    EXPECT_GT(all.whole, 10);
}

TEST(BodyModelsCurveVisibilitySetter, OneModelUnderItsOwnOrderAgreesWithShapely)
{
    KYTEST_REQUIRE(shapely_available(), "no Python with Shapely");
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        auto m = table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(pose(k))));
        add_face(m.get());
        std::vector<double> items(kBones);
        for (int i = 0; i < kBones; ++i)
            items[static_cast<size_t>(i)] = i;
        std::mt19937 rng(31u + k);
        std::shuffle(items.begin(), items.end(), rng);
        m->set_bone_priorities(VPriority(VArray(items)));
        const VRect image(VPoint2D(190.0, 300.0), 380.0, 600.0, 0.0);
        BodyModelsCurveVisibilitySetter::update_curve_visibility(m.get(), image, 0.3, 0.0);
        expect_matches_reference({m.get()}, positions_of(m->inq_bone_priorities(), kBones), image);
    }
}

TEST(BodyModelsCurveVisibilitySetter, OnlyTheArmFurtherBackLosesTheCrossing)
{
    // Both forearms swung in front of the body cross each other.
    std::vector<VPoint2D> p = standing_points();
    p[5] = VPoint2D(160, 330);  // left wrist across the body
    p[8] = VPoint2D(240, 330);  // right wrist across the body
    for (bool left_in_front : {true, false}) {
        SCOPED_TRACE(left_in_front);
        auto m = table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)));
        const VContour left = m->inq_bone_polygon(6, false, false), right = m->inq_bone_polygon(7, false, false);
        ASSERT_TRUE(left.inq_polygons_overlap(right));
        // Spine at the back, then the bones in index order with the two
        // forearms in front.
        std::vector<double> items = {8, 0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14};
        items.push_back(left_in_front ? 7 : 6);
        items.push_back(left_in_front ? 6 : 7);
        m->set_bone_priorities(VPriority(VArray(items)));
        BodyModelsCurveVisibilitySetter::update_curve_visibility(m.get(), VRect(VPoint2D(200, 300), 1000, 1000, 0),
                                                                 0.3, 0.0);
        const VContour& front = left_in_front ? left : right;
        const VContour& back = left_in_front ? right : left;
        const char* back_bone = left_in_front ? "right_lower_arm" : "left_lower_arm";
        const char* front_bone = left_in_front ? "left_lower_arm" : "right_lower_arm";
        int hidden_inside = 0, shown_inside = 0;
        for (const BodyCurve* c : m->inq_curves()) {
            const bool is_back = c->inq_bone_used(back_bone), is_front = c->inq_bone_used(front_bone);
            if (!is_back && !is_front)
                continue;
            for (int i = 0; i < 200 * c->params.no_splines; ++i) {
                const double t = (i + 0.5) * 0.005;
                const VPoint2D q = c->spline.inq_position(t);
                const VContour& other = is_back ? front : back;
                // Well inside the other forearm's polygon.
                if (!other.inq_contains_point(q) || other.inq_dist(q, false) > -2.0)
                    continue;
                if (is_back) {
                    EXPECT_FALSE(c->visibility.inq(t)) << c->params.bone_name.to_char() << " " << t;
                    ++hidden_inside;
                } else if (c->visibility.inq(t)) {
                    ++shown_inside;
                }
            }
        }
        EXPECT_GT(hidden_inside, 100);
        EXPECT_GT(shown_inside, 100);
    }
}

TEST(BodyModelsCurveVisibilitySetter, ShortRemnantsVanishAQuarterOfTheLimitOnTheSpine)
{
    // A face boundary laid along a curve from its start to knot a hides
    // that stretch; what is left beyond it survives only when it is longer
    // than 0.3 n (0.075 n on the spine). The curve's bone is front-most and
    // the image large, so that nothing else hides it.
    struct Case {
        unsigned int set, curve;
        int bone, a;
        bool survives;
    };
    const Case cases[] = {
        {0, 0, 7, 10, false},  // right forearm, 15 segments: about 3.9 left, limit 4.5
        {0, 0, 7, 7, true},    // about 6.9 left
        {2, 0, 8, 23, false},  // spine, 25 segments: about 1.2 left, limit 1.875
        {2, 0, 8, 22, true},   // about 2.2 left: kept, where a limb's limit would drop it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.a);
        auto m = standing_model();
        BodyCurve* c = m->inq_curve_set(k.set)->inq_curve(k.curve);
        VPoint2DVec band;
        const VPoint2D before = c->spline.inq_position(0u) * 2.0 - c->spline.inq_position(1u);
        for (int j = -1; j <= k.a; ++j) {
            const VPoint2D q = j < 0 ? before : c->spline.inq_position(static_cast<unsigned int>(j));
            const VPoint2D v = c->spline.inq_vector_perp(std::max(j, 0));
            band.push_back(q + v * 8.0);
            band.push_back(q - v * 8.0);
        }
        m->set_face_feature_points(band);
        std::vector<double> items;
        for (int i = 0; i < kBones; ++i)
            if (i != k.bone)
                items.push_back(i);
        items.push_back(k.bone);
        m->set_bone_priorities(VPriority(VArray(items)));
        BodyModelsCurveVisibilitySetter::update_curve_visibility(m.get(), VRect(VPoint2D(200, 300), 2000, 2000, 0),
                                                                 0.3, 0.0);
        const double n = c->params.no_splines;
        if (k.survives) {
            EXPECT_GT(visible_length(c), 0.075 * n);
            EXPECT_LT(visible_length(c), n - k.a);
            EXPECT_TRUE(c->visibility.inq(n - 0.01));
        } else {
            EXPECT_EQ(visible_length(c), 0.0);
        }
        EXPECT_FALSE(c->visibility.inq(0.5));
    }
}

TEST(BodyModelsCurveVisibilitySetter, PersonsWithoutCurveSetsAreSkippedAndOrdersMayLackItems)
{
    auto s = make_scene(2, 5u, true);
    ASSERT_EQ(s->models.inq_no_body_models(), 3u);
    // Put the bare person's spine in front of everything.
    VPriority order = s->order;
    order.send_to_front(2 * kBones + 8);
    BodyModelsCurveVisibilitySetter::update_curve_visibility(&s->models, order, s->image, 0.3, 0.0);
    // Without it the persons with curves get the same partitions.
    auto t = make_scene(2, 5u, false);
    VPriority shorter = order.inq_subset(0, 2 * kBones - 1);
    BodyModelsCurveVisibilitySetter::update_curve_visibility(&t->models, shorter, t->image, 0.3, 0.0);
    const std::vector<BodyCurve*> a = s->models.inq_curves(), b = t->models.inq_curves();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i]->visibility.inq_change_points(), b[i]->visibility.inq_change_points()) << i;

    // An order without the second person: its bones count as back-most,
    // with one warning.
    auto u = make_scene(2, 5u, false);
    visiontest::Messages msg;
    BodyModelsCurveVisibilitySetter::update_curve_visibility(&u->models, VPriority(kBones), u->image, 0.3, 0.0);
    EXPECT_EQ(msg.count(), 1u);
}

TEST(BodyModelsCurveVisibilitySetter, JointsThatAreNotNumbersDoNotStopTheOthers)
{
    auto s = make_scene(3, 11u, false);
    auto t = make_scene(3, 11u, false);
    // The second person's left elbow becomes not-a-number, and the curves
    // of its left arm lose their splines to a knot that is not a number.
    const double nan = std::nan("");
    auto spoil = [nan](BodyModel* m) {
        m->inq_skeleton()->set_vertex_position(4, VPoint2D(nan, nan));
        for (BodyCurve* c : m->inq_curve_set(1)->inq_curves()) {
            std::vector<VPoint2D> k = c->spline.inq_points();
            k[3] = VPoint2D(nan, k[3].y);
            c->spline = VCubicSplineCurve2D(k, false);
        }
    };
    BodyModel* m = s->models[1u];
    spoil(m);
    const int lost = 4;
    m->init_bone_priorities();
    {
        visiontest::Messages msg;
        BodyModelsCurveVisibilitySetter::update_curve_visibility(m, s->image, 0.3, 0.0);
        EXPECT_EQ(msg.count(), 1u);
    }
    visiontest::Messages msg;
    BodyModelsCurveVisibilitySetter::update_curve_visibility(&s->models, s->order, s->image, 0.3, 0.0);
    EXPECT_EQ(msg.count(), 1u);
    for (const BodyCurve* c : s->models.inq_curves()) {
        const double v = visible_length(c);
        EXPECT_TRUE(v >= 0.0 && v <= c->params.no_splines) << c->params.bone_name.to_char();
    }
    int hidden = 0;
    for (const BodyCurve* c : m->inq_curves())
        hidden += visible_length(c) == 0.0 ? 1 : 0;
    EXPECT_GE(hidden, lost);
    // The first person, away from the second, is hidden as before.
    spoil(t->models[1u]);
    BodyModelsCurveVisibilitySetter::update_curve_visibility(&t->models, t->order, t->image, 0.3, 0.0);
    const std::vector<BodyCurve*> a = s->models[0u]->inq_curves(), b = t->models[0u]->inq_curves();
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i]->visibility.inq_change_points(), b[i]->visibility.inq_change_points());
}
