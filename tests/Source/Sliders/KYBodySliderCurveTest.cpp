// The curve slider: the widget curve's check values, moves and read-backs
// along the masked axis (against numpy on a full-length shape vector), the
// offset that follows changes elsewhere, disabling, moderation and the
// ranges that leave the widget curve undefined.
#include "Source/Sliders/KYBodySliderCurve.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QByteArray>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using slidertest::column;
using slidertest::values_of;

namespace {

// A four-element shape space: the slider's mask covers rows 0 and 1, its
// target lies one unit vector away along them.
struct Small {
    explicit Small(double lo, double hi) : s(VString("slim"), &control)
    {
        s.set(column({1, 2, 3, 4}), column({2, 4, 3, 10}), column({1, 1, 0, 0}), lo, hi);
        control.tree = &s;
    }
    slidertest::RecordingControl control;
    KYBodySliderCurve s;
};

bool bit_identical(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(KYBodySliderCurve, WidgetCurveMeetsItsCheckValues)
{
    struct Case {
        double lo, hi, gamma, p, n;
    };
    // n = widget_posn_to_no_unit_vectors(p) with offset 0.
    const Case cases[] = {
        {-1, 1, 1.0, 0.5, 0.0}, {-1, 1, 1.0, 1.0, 1.0}, {-1, 1, 1.0, 0.0, -0.998}, {-1, 1, 1.0, -3.0, -0.998},
        {-1, 3, 0.5, 0.5, 0.0}, {-1, 3, 0.5, 1.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " p " << c.p);
        Small t(c.lo, c.hi);
        EXPECT_NEAR(t.s.gamma, c.gamma, 1e-12);
        EXPECT_NEAR(t.s.widget_posn_to_no_unit_vectors(c.p), c.n, 1e-12);
        EXPECT_NEAR(t.s.slider_value_to_unit_vectors(c.p), c.n, 1e-12);
        // Zero unit vectors sits on the centre.
        EXPECT_NEAR(t.s.no_unit_vectors_to_widget_posn(0.0), 0.5, 1e-12);
    }
    Small t(-1, 3);
    EXPECT_NEAR(t.s.no_unit_vectors_to_widget_posn(3.0), 1.0, 1e-12);
    EXPECT_EQ(t.s.no_unit_vectors_to_widget_posn(7.0), 1.0);
    EXPECT_EQ(t.s.no_unit_vectors_to_widget_posn(-7.0), 0.0);
    // The offset shifts both directions but not slider_value_to_unit_vectors.
    t.s.offset = 0.25;
    EXPECT_NEAR(t.s.widget_posn_to_no_unit_vectors(0.5), 0.25, 1e-12);
    EXPECT_NEAR(t.s.slider_value_to_unit_vectors(0.5), 0.0, 1e-12);
    EXPECT_NEAR(t.s.no_unit_vectors_to_widget_posn(0.25), 0.5, 1e-12);
}

TEST(KYBodySliderCurve, SetConfiguresAxisAndLeavesTheValue)
{
    Small t(-1, 1);
    t.s.slider_value = 0.8;
    t.s.set(column({1, 2, 3, 4}), column({2, 4, 3, 10}), column({1, 1, 0, 0}), -2, 2);
    EXPECT_EQ(t.s.slider_value, 0.8);
    EXPECT_EQ(t.s.disabled_flag, 0.0);
    EXPECT_EQ(values_of(t.s.target_axis), (std::vector<double>{1, 2, 0, 6}));
    EXPECT_EQ(values_of(t.s.mean_target_axis), (std::vector<double>{1, 2, 0, 0}));
    EXPECT_NEAR(t.s.mean_target_axis_norm, std::sqrt(5.0), 1e-15);
    EXPECT_EQ(values_of(t.s.inq_direction_vector()), (std::vector<double>{1, 2, 0, 6}));
    EXPECT_EQ(values_of(t.s.inq_measurement_vector()), (std::vector<double>{1, 2, 0, 0}));
    // The target restricted to the mask projects to 1, the origin to 0.
    EXPECT_NEAR(t.s.project_onto_mean_target_axis(column({2, 4, 99, -5})), 1.0, 1e-15);
    EXPECT_NEAR(t.s.project_onto_mean_target_axis(column({1, 2, 0, 0})), 0.0, 1e-15);
    EXPECT_TRUE(t.control.calls.empty());
}

TEST(KYBodySliderCurve, MoveLandsOnTheWidgetsUnitVectorsAndLeavesOtherElementsBitIdentical)
{
    Small t(-1, 3);
    const VArray shape = column({1.1, 2.7, 3.3, 4.9});
    for (double p : {0.0, 0.2, 0.5, 0.77, 1.0}) {
        SCOPED_TRACE(p);
        const VArray moved = t.s.update_shape_vector_from_slider(shape, p);
        EXPECT_EQ(t.s.slider_value, p);
        EXPECT_NEAR(t.s.project_onto_mean_target_axis(moved), t.s.widget_posn_to_no_unit_vectors(p), 1e-12);
        EXPECT_TRUE(bit_identical(moved.inq_data_ptr()[2], shape.inq_data_ptr()[2]));
        EXPECT_TRUE(bit_identical(moved.inq_data_ptr()[3], shape.inq_data_ptr()[3]));
        // The const evaluation gives the same and writes nothing.
        t.s.slider_value = 0.123;
        EXPECT_EQ(t.s.inq_shape_vector_at(shape, p), moved);
        EXPECT_EQ(t.s.slider_value, 0.123);
        // Reading the moved shape back gives the widget position again.
        t.s.update_slider_from_shape_vector(moved);
        EXPECT_NEAR(t.s.slider_value, std::max(p, 0.001), 1e-9);
        EXPECT_NEAR(t.s.inq_slider_value_from_shape_vector(moved), std::max(p, 0.001), 1e-9);
    }
    // The move itself does not tell the control; the read-backs do.
    EXPECT_EQ(t.control.calls.size(), 5u);
}

TEST(KYBodySliderCurve, ChangeOutsideTheMaskMovesTheOffsetNotTheWidget)
{
    Small t(-1, 3);
    t.s.slider_value = 0.5;
    const VArray shape = column({1.5, 3.0, 3, 4});  // 0.5 unit vectors along the axis
    // A change of rows 2 and 3 only: the widget stays, the scale follows.
    t.s.update_slider_from_shape_vector(shape, column({0, 0, 1, 1}));
    EXPECT_EQ(t.s.slider_value, 0.5);
    EXPECT_TRUE(t.control.calls.empty());
    EXPECT_NEAR(t.s.offset, 0.5, 1e-12);
    EXPECT_NEAR(t.s.widget_posn_to_no_unit_vectors(0.5), 0.5, 1e-12);
    // So the shape stays where it is at the widget's position.
    const VArray same = t.s.update_shape_vector_from_slider(shape, 0.5);
    EXPECT_NEAR(same.inq_dist(shape), 0.0, 1e-12);
    // A change that meets the mask re-reads the position, the offset kept.
    t.s.update_slider_from_shape_vector(column({3, 6, 3, 4}), column({1, 0, 0, 0}));
    EXPECT_NEAR(t.s.offset, 0.5, 1e-12);
    EXPECT_NEAR(t.s.slider_value, t.s.no_unit_vectors_to_widget_posn(2.0), 1e-12);
    // An empty mask re-reads too, clipped to [0, 1].
    t.s.update_slider_from_shape_vector(column({100, 200, 3, 4}), VArray());
    EXPECT_EQ(t.s.slider_value, 1.0);
    ASSERT_EQ(t.control.calls.size(), 2u);
    EXPECT_EQ(t.control.calls[1].value, 1.0);
}

TEST(KYBodySliderCurve, ResetTakesTheLinearShareAndModerateKeepsGamma)
{
    Small t(-0.5, 1);
    t.s.reset_slider();
    EXPECT_NEAR(t.s.slider_value, 1.0 / 3.0, 1e-15);
    ASSERT_EQ(t.control.calls.size(), 1u);
    Small m(-1, 1);
    m.s.moderate(0.7);
    EXPECT_NEAR(m.s.min_no_unit_vectors, -0.7, 1e-15);
    EXPECT_NEAR(m.s.max_no_unit_vectors, 0.7, 1e-15);
    EXPECT_NEAR(m.s.gamma, 1.0, 1e-12);
    Small u(-1, 3);
    auto* child = static_cast<KYBodySliderCurve*>(u.s.add_child(new KYBodySliderCurve(VString("c"), nullptr)));
    child->set(column({0, 0, 0, 0}), column({0, 0, 1, 0}), column({0, 0, 1, 0}), -1, 3);
    u.s.moderate(0.7);
    EXPECT_NEAR(u.s.gamma, 0.5, 1e-12);
    EXPECT_NEAR(u.s.max_no_unit_vectors, 2.1, 1e-12);
    // Children are not moderated, but are reset.
    EXPECT_EQ(child->max_no_unit_vectors, 3.0);
    child->slider_value = 0.9;
    u.s.reset_slider();
    EXPECT_NEAR(child->slider_value, 0.25, 1e-15);
}

TEST(KYBodySliderCurve, DisabledNeverMovesAndReportsItsResetPosition)
{
    // By a target equal to the origin, by a short axis (with its message),
    // or by hand.
    slidertest::RecordingControl control;
    KYBodySliderCurve same(VString("same"), &control);
    same.set(column({1, 2, 3}), column({1, 2, 3}), column({1, 1, 1}), -0.5, 1);
    EXPECT_EQ(same.disabled_flag, 1.0);
    KYBodySliderCurve shortish(VString("short"), &control);
    {
        visiontest::Messages messages;
        shortish.set(column({1, 2, 3}), column({1.005, 2, 30}), column({1, 1, 0}), -0.5, 1);
        EXPECT_TRUE(messages.has("short: Slider has very small norm -- disabling\n"));
    }
    EXPECT_EQ(shortish.disabled_flag, 1.0);
    KYBodySliderCurve by_hand(VString("hand"), &control);
    by_hand.set(column({1, 2, 3}), column({2, 2, 3}), column({1, 1, 1}), -0.5, 1);
    by_hand.disabled_flag = 1.0;
    const VArray shape = column({5, 6, 7});
    for (KYBodySliderCurve* s : {&same, &shortish, &by_hand}) {
        SCOPED_TRACE(s->name.to_std_string());
        s->slider_value = 0.9;
        for (double p : {0.0, 0.5, 1.0})
            EXPECT_EQ(s->update_shape_vector_from_slider(shape, p), shape);
        EXPECT_EQ(s->slider_value, 0.9);
        s->update_slider_from_shape_vector(shape);
        EXPECT_NEAR(s->slider_value, 1.0 / 3.0, 1e-15);
        EXPECT_TRUE(control.calls.back().disabled);
    }
}

TEST(KYBodySliderCurve, RangesWithoutZeroDisableWithGammaOneAndReportTheCentre)
{
    struct Case {
        const char* what;
        double lo, hi, factor;  // factor 1: no moderation
    };
    const Case cases[] = {
        {"hi equal to lo", -1, -1, 1}, {"hi below lo", 1, -1, 1},  {"lo zero", 0, 1, 1},
        {"lo positive", 0.5, 2, 1},    {"hi zero", -1, 0, 1},      {"moderated by 0", -1, 1, 0},
        {"moderated by -1", -1, 1, -1}, {"infinite hi", -1, INFINITY, 1}, {"NaN lo", NAN, 1, 1},
    };
    const VArray shape = column({1.5, 3.0, 3, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        visiontest::Messages quiet;
        Small t(c.lo, c.hi);
        if (c.factor != 1)
            t.s.moderate(c.factor);
        EXPECT_EQ(t.s.disabled_flag, 1.0);
        EXPECT_EQ(t.s.gamma, 1.0);
        EXPECT_EQ(t.s.update_shape_vector_from_slider(shape, 0.8), shape);
        t.s.update_slider_from_shape_vector(shape);
        EXPECT_EQ(t.s.slider_value, 0.5);
        t.s.slider_value = 0.1;
        t.s.reset_slider();
        EXPECT_EQ(t.s.slider_value, 0.5);
        EXPECT_EQ(t.s.inq_reset_position(), 0.5);
        EXPECT_EQ(t.s.no_unit_vectors_to_widget_posn(0.3), 0.5);
        for (const slidertest::RecordingControl::Call& call : t.control.calls)
            EXPECT_TRUE(std::isfinite(call.value));
    }
}

TEST(KYBodySliderCurve, ShapesOfAnotherSizeAreLeftAlone)
{
    Small t(-1, 1);
    visiontest::Messages messages;
    const VArray three = column({1, 2, 3});
    EXPECT_EQ(t.s.update_shape_vector_from_slider(three, 0.9), three);
    t.s.update_slider_from_shape_vector(three);
    EXPECT_EQ(t.s.slider_value, 0.5);
    EXPECT_GE(messages.count(), 1u);
    // A slider made by name and never set moves nothing.
    KYBodySliderCurve fresh(VString("fresh"), nullptr);
    EXPECT_EQ(fresh.update_shape_vector_from_slider(three, 0.9), three);
    EXPECT_EQ(fresh.project_onto_mean_target_axis(three), 0.0);
}

// numpy's move on a full 648-element shape vector: t0 = ((s - o) . A) /
// |A|^2, n = (hi - lo) max(0.001, p)^(1/gamma) + lo, s + A (n - t0), and
// gamma = -ln 2 / ln(-lo / (hi - lo)).
TEST(KYBodySliderCurve, MoveMatchesNumpyOnAFullShapeVector)
{
    const char* script = R"(
import numpy as np
rng = np.random.default_rng(72)
L = 648
o = rng.normal(0, 20, L); t = o + rng.normal(0, 3, L); s = o + rng.normal(0, 2, L)
m = (rng.random(L) < 0.3).astype(float)
lo, hi = -0.5, 1.5
A = (t - o) * m
g = -np.log(2) / np.log(-lo / (hi - lo))
print(repr(g))
for v in (o, t, m, s): print(' '.join(repr(x) for x in v))
for p in (0.0, 0.3, 0.5, 0.9, 1.0):
    n = (hi - lo) * max(0.001, p) ** (1 / g) + lo
    t0 = (s - o) @ A / (A @ A)
    print(' '.join(repr(x) for x in s + A * (n - t0)))
)";
    const QList<QByteArray> lines = slidertest::python_lines(script);
    KYTEST_REQUIRE(!lines.isEmpty(), "no Python");
    ASSERT_EQ(lines.size(), 10) << lines[0].toStdString();
    auto parse = [](const QByteArray& line) {
        std::vector<double> v;
        for (const QByteArray& x : line.split(' '))
            v.push_back(x.toDouble());
        return VArray(v);
    };
    KYBodySliderCurve s(VString("slim"), nullptr);
    s.set(parse(lines[1]), parse(lines[2]), parse(lines[3]), -0.5, 1.5);
    EXPECT_NEAR(s.gamma, lines[0].toDouble(), 1e-14);
    const VArray shape = parse(lines[4]);
    const double ps[5] = {0.0, 0.3, 0.5, 0.9, 1.0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(ps[i]);
        const VArray expected = parse(lines[5 + i]);
        const VArray moved = s.update_shape_vector_from_slider(shape, ps[i]);
        ASSERT_EQ(moved.inq_no_elements(), 648u);
        EXPECT_LT(moved.inq_dist(expected), 1e-9 * expected.inq_frobenius_norm());
    }
}
