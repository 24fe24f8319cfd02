// Rescaling and similarities of whole persons: every moving part moves by
// the factor (or by the similarity, checked against Eigen), scaling by s
// then 1 / s gives the person back, the parts that stay do stay, and scales
// that are not finite positive numbers change nothing.
#include "BodySculpting/Model/BodyModelsTransform.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// Every point of a person that a transform moves, in a fixed order: joints,
// each curve's spline knots and constrained points, the belly button, the
// face's rectangle centre and feature points.
std::vector<VPoint2D> moving_points(const BodyModel& m)
{
    // Callers compare two of these lists index by index, so the order and the number of entries
    // must depend on the person's structure alone. The belly button is appended whether or not its
    // flag is set, which keeps later entries at the same index.
    std::vector<VPoint2D> out;
    for (const SkeletonVertex* v : m.inq_skeleton()->inq_vertices())
        out.push_back(v->position);
    for (const BodyCurve* c : m.inq_curves()) {
        for (const VPoint2D& p : c->spline.inq_points())
            out.push_back(p);
        for (unsigned int k = 0; k < c->constrained_points.inq_no_points(); ++k)
            out.push_back(c->constrained_points[k]);
    }
    out.push_back(m.inq_belly_button());
    out.push_back(m.inq_face()->inq_face_rect().center);
    const VPoint2DVec f = m.inq_face()->inq_feature_points();
    for (unsigned int k = 0; k < f.inq_no_points(); ++k)
        out.push_back(f[k]);
    return out;
}

// Lengths that scale: unit distances, face width and height.
std::vector<double> lengths(const BodyModel& m)
{
    // Unit distances come first, one per curve, then width and height. A rotation or shift leaves
    // these alone, so the tests expect them to follow the scale factor and nothing else.
    std::vector<double> out;
    for (const BodyCurve* c : m.inq_curves())
        out.push_back(c->inq_unit_distance_from_bone());
    out.push_back(m.inq_face()->inq_face_rect().width);
    out.push_back(m.inq_face()->inq_face_rect().height);
    return out;
}

// What the transforms leave: knot tables, parameters, validity, bone order,
// bulges.
struct Kept {
    // Takes a snapshot to compare before and after a transform. Build it before the call under
    // test, then build a second one from the same person and compare with ==.
    explicit Kept(BodyModel& m)
    {
        for (const BodyCurve* c : m.inq_curves()) {
            tables.push_back(c->transform.inq_positions());
            names.push_back(c->params.bone_name.to_char());
            valid.push_back(c->curve_valid);
        }
        order = m.inq_bone_priorities().inq_no_items();
        bulges = *m.inq_bulges();
    }
    bool operator==(const Kept& o) const
    {
        // The sizes are compared first because the loop indexes both table lists. Names and
        // validity need no such guard, since vector equality checks the length itself.
        if (tables.size() != o.tables.size())
            return false;
        for (size_t i = 0; i < tables.size(); ++i)
            if (!(tables[i] == o.tables[i]))
                return false;
        return names == o.names && valid == o.valid && order == o.order && bulges == o.bulges;
    }
    std::vector<VArray> tables;
    std::vector<std::string> names;
    std::vector<bool> valid;
    int order = 0;
    Bulges bulges;
};

// The standing person with a belly button, constraints on some curves,
// face feature points, a bone order and bulges.
std::unique_ptr<BodyModel> dressed_model()
{
    auto m = standing_model_at(40.0);
    m->set_belly_button(VPoint2D(212.5, 330.25), true);
    const std::vector<BodyCurve*> c = m->inq_curves();
    // One curve gets a single constrained point and another gets two, so both cases go through the
    // transforms. The indices need a standing person with at least six curves.
    c[0]->constrained_points.push_back(VPoint2D(101.5, 222.0));
    c[5]->constrained_points.push_back(VPoint2D(150.0, 260.5));
    c[5]->constrained_points.push_back(VPoint2D(152.0, 270.5));
    // The face's own points are stored back as its feature points, so moving_points has face
    // entries to check.
    m->set_face_feature_points(m->inq_face_points());
    m->init_bone_priorities();
    *m->inq_bulges() = two_bulges();
    return m;
}

// A failed ASSERT_EQ leaves this helper, not the calling test, and keeps the loop from indexing
// past the shorter list. EXPECT_NEAR accepts a difference equal to tol, so a tol of 0.0 demands
// exactly equal coordinates.
void expect_points_near(const std::vector<VPoint2D>& a, const std::vector<VPoint2D>& b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, tol) << i;
        EXPECT_NEAR(a[i].y, b[i].y, tol) << i;
    }
}

}  // namespace

TEST(BodyModelsTransform, RescaleMovesEveryPartAndTheInverseGivesThePersonBack)
{
    // One factor is exact in binary, one shrinks and is inexact, one enlarges. Each starts from a
    // newly built person, so no rounding carries over from the previous factor.
    for (double s : {2.0, 0.37, 3.25}) {
        SCOPED_TRACE(s);
        auto m = dressed_model();
        const std::vector<VPoint2D> p0 = moving_points(*m);
        const std::vector<double> l0 = lengths(*m);
        const Kept kept(*m);
        // Without feature points the face part of the comparison would pass with nothing checked.
        ASSERT_GT(m->inq_face()->inq_feature_points().inq_no_points(), 0u);

        BodyModelsTransform::rescale(m.get(), s);
        const std::vector<VPoint2D> p1 = moving_points(*m);
        ASSERT_EQ(p1.size(), p0.size());
        for (size_t i = 0; i < p0.size(); ++i) {
            // The tolerance grows with the expected value, and the added 1e-9 keeps it above zero
            // for a coordinate of 0. For the belly button x of 212.5 and s = 3.25 the expected
            // value is 690.625, with a tolerance of about 6.9e-7.
            EXPECT_NEAR(p1[i].x, s * p0[i].x, 1e-9 * s * std::fabs(p0[i].x) + 1e-9) << i;
            EXPECT_NEAR(p1[i].y, s * p0[i].y, 1e-9 * s * std::fabs(p0[i].y) + 1e-9) << i;
        }
        const std::vector<double> l1 = lengths(*m);
        for (size_t i = 0; i < l0.size(); ++i)
            EXPECT_NEAR(l1[i], s * l0[i], 1e-9 * l1[i]) << i;
        EXPECT_TRUE(m->inq_belly_button().set_flag);
        EXPECT_TRUE(Kept(*m) == kept);
        // Curves keep their shape relative to their bones.
        for (BodyCurve* c : m->inq_curves())
            EXPECT_EQ(c->inq_bone(), m->inq_skeleton()->inq_edge(c->params.bone_name));

        // For a factor such as 0.37, both s and 1.0 / s are rounded, so the way back is compared
        // with a small tolerance instead of exactly.
        BodyModelsTransform::rescale(m.get(), 1.0 / s);
        expect_points_near(moving_points(*m), p0, 1e-9);
        const std::vector<double> l2 = lengths(*m);
        for (size_t i = 0; i < l0.size(); ++i)
            EXPECT_NEAR(l2[i], l0[i], 1e-9) << i;
        EXPECT_TRUE(Kept(*m) == kept);
    }
}

TEST(BodyModelsTransform, UnsetBellyButtonStaysUnsetAndUnmoved)
{
    auto m = standing_model();
    // The coordinates are given real values although the flag is false, so a move would show:
    // rescaling alone would turn 50, 60 into 100, 120. The comparisons below are exact for the
    // same reason.
    m->set_belly_button(VPoint2D(50.0, 60.0), false);
    BodyModelsTransform::rescale(m.get(), 2.0);
    BodyModelsTransform::transform(m.get(), VTransform2DSim(0.3, 1.5, 10.0, -4.0));
    EXPECT_FALSE(m->inq_belly_button().set_flag);
    EXPECT_EQ(m->inq_belly_button().x, 50.0);
    EXPECT_EQ(m->inq_belly_button().y, 60.0);
}

TEST(BodyModelsTransform, SimilarityAgreesWithEigen)
{
    const double angle = 0.4, scale = 1.7, dx = 35.0, dy = -12.5;
    auto m = dressed_model();
    const std::vector<VPoint2D> p0 = moving_points(*m);
    const std::vector<double> l0 = lengths(*m);
    const Kept kept(*m);
    BodyModelsTransform::transform(m.get(), VTransform2DSim(angle, scale, dx, dy));

    // Eigen applies the rightmost factor first: scale, then rotate about the origin, then shift.
    // The point (10, 0) becomes (17, 0), then about (15.658, 6.620), then about (50.658, -5.880).
    // Another order would also scale or turn the shift.
    const Eigen::Affine2d t = Eigen::Translation2d(dx, dy) * Eigen::Rotation2Dd(angle) * Eigen::Scaling(scale);
    std::vector<VPoint2D> expected;
    for (const VPoint2D& p : p0) {
        const Eigen::Vector2d q = t * Eigen::Vector2d(p.x, p.y);
        expected.push_back(VPoint2D(q.x(), q.y()));
    }
    expect_points_near(moving_points(*m), expected, 1e-9);
    const std::vector<double> l1 = lengths(*m);
    // Lengths take the scale only; the angle and the shift must not enter.
    for (size_t i = 0; i < l0.size(); ++i)
        EXPECT_NEAR(l1[i], scale * l0[i], 1e-9 * l1[i]) << i;
    EXPECT_TRUE(Kept(*m) == kept);
    EXPECT_NEAR(m->inq_face()->inq_face_rect().angle - angle, 0.0, 1e-9);  // standing face is upright
}

TEST(BodyModelsTransform, CopiesAndCollections)
{
    auto m = dressed_model();
    VImage probability(8u, 8u);
    // Fills the map with 0 to 63, a different value for each pixel, all within an unsigned char.
    for (unsigned int r = 0; r < 8; ++r)
        for (unsigned int c = 0; c < 8; ++c)
            *probability.inq_data_ptr(r, c) = static_cast<unsigned char>(r * 8 + c);
    m->inq_skin_map()->set_skin_probability(probability);
    const std::vector<VPoint2D> p0 = moving_points(*m);

    // The returned person belongs to the caller, so the unique_ptr takes it over and frees it.
    std::unique_ptr<BodyModel> copy(BodyModelsTransform::inq_rescale(m.get(), 0.5));
    ASSERT_TRUE(copy != nullptr);
    // The source must be untouched to the last bit, hence the zero tolerance; the copy alone
    // carries the new size.
    expect_points_near(moving_points(*m), p0, 0.0);
    ASSERT_TRUE(copy->inq_has_skin_map());
    EXPECT_TRUE(copy->inq_skin_map()->inq_initialised_flag());
    const std::vector<VPoint2D> half = moving_points(*copy);
    ASSERT_EQ(half.size(), p0.size());
    for (size_t i = 0; i < p0.size(); ++i)
        EXPECT_NEAR(half[i].x, 0.5 * p0[i].x, 1e-9) << i;

    // Every person of a collection.
    BodyModels models;
    fill_persons(&models, 3);
    // The points are recorded per person before the call, because the collection is rescaled in
    // place.
    std::vector<std::vector<VPoint2D>> before;
    for (unsigned int i = 0; i < 3; ++i)
        before.push_back(moving_points(*models[i]));
    BodyModelsTransform::rescale(&models, 4.0);
    for (unsigned int i = 0; i < 3; ++i) {
        const std::vector<VPoint2D> after = moving_points(*models[i]);
        ASSERT_EQ(after.size(), before[i].size());
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_NEAR(after[k].y, 4.0 * before[i][k].y, 1e-9) << i << " " << k;
    }
}

TEST(BodyModelsTransform, ScalesThatAreNotPositiveChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto m = dressed_model();
    const std::vector<VPoint2D> p0 = moving_points(*m);
    const std::vector<double> l0 = lengths(*m);
    // Zero, negative, NaN and infinite scales stand for the ways a factor can fail to be finite
    // and positive.
    for (double s : {0.0, -2.0, nan, inf}) {
        visiontest::Messages msg;
        BodyModelsTransform::rescale(m.get(), s);
        // Angle and shift are valid here, so the scale is the one reason to refuse the call.
        BodyModelsTransform::transform(m.get(), VTransform2DSim(0.1, s, 1.0, 1.0));
        rescale_curve(m->inq_curves()[0], s);
        rescale_curve_set(m->inq_curve_set(1u), s);
        // Each of the four calls must report exactly one message. The counter is created inside
        // the loop, so the count covers a single scale.
        EXPECT_EQ(msg.count(), 4u) << s;
    }
    EXPECT_EQ(BodyModelsTransform::inq_rescale(nullptr, 2.0), nullptr);
    {
        visiontest::Messages msg;
        // The scale is valid in these two calls; a NaN angle and an infinite shift must each be
        // refused too.
        BodyModelsTransform::transform(m.get(), VTransform2DSim(nan, 1.0, 1.0, 1.0));
        transform_curve(m->inq_curves()[0], VTransform2DSim(0.0, 1.0, inf, 1.0));
        EXPECT_EQ(msg.count(), 2u);
    }
    // Checked once after all the refused calls, with zero tolerance, so a change made by any one
    // of them to these points or lengths would show.
    expect_points_near(moving_points(*m), p0, 0.0);
    EXPECT_EQ(lengths(*m), l0);
}

TEST(BodyModelsTransform, CurveAndSetFunctionsMoveOnlyTheirCurves)
{
    auto m = dressed_model();
    BodyCurveSet* set = m->inq_curve_set(3u);
    // These pointers are compared with the set's own below, so the test relies on both lists
    // handing out the same curve objects.
    const std::vector<BodyCurve*> all = m->inq_curves();
    std::vector<std::vector<VPoint2D>> knots;
    for (const BodyCurve* c : all)
        knots.push_back(c->spline.inq_points());
    // With angle 0 and scale 1 this is a pure shift of 5 along x.
    transform_curve_set(set, VTransform2DSim(0.0, 1.0, 5.0, 0.0));
    rescale_curve(all[0], 2.0);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::vector<BodyCurve*> own = set->inq_curves();
        const bool in_set = std::find(own.begin(), own.end(), all[i]) != own.end();
        const std::vector<VPoint2D> now = all[i]->spline.inq_points();
        for (size_t k = 0; k < now.size(); ++k) {
            // A knot at x = 100 is expected at 105 in the set, at 200 on the first curve, and at
            // 100 elsewhere. Set membership is tested first, so the first curve must lie outside
            // set 3; otherwise it would be both shifted and doubled.
            const double ex = in_set ? knots[i][k].x + 5.0 : (i == 0 ? 2.0 * knots[i][k].x : knots[i][k].x);
            EXPECT_NEAR(now[k].x, ex, 1e-9) << i << " " << k;
        }
    }
}
