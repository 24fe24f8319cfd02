// The per-person photometric settings: defaults, reset, the clipped belly
// opacity and the part lookups.
#include "BodySculpting/Estimation/PhotometricParameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BodySculpting;

namespace {

// Exercises the settings object purely in memory, without any stream or XML. The expected defaults
// live in one helper, applied both to a new object and to one that was changed and then reset, so
// the two states cannot drift apart. The other tests feed tables of inputs to the opacity setter
// and to the lookups by part number.
void expect_defaults(const PhotometricParameters& p)
{
    EXPECT_EQ(p.left_leg_angle, 0.0);
    EXPECT_EQ(p.right_leg_angle, 0.0);
    EXPECT_FALSE(p.replace_belly_flag);
    EXPECT_FALSE(p.replace_left_leg_flag);
    EXPECT_FALSE(p.replace_right_leg_flag);
    EXPECT_EQ(p.replace_belly_opacity, 0.0);
    EXPECT_EQ(p.skin_smooth_weight, 0.0);
    EXPECT_TRUE(p.spare_flag);
    EXPECT_EQ(p.belly_button_choice, 0);
}

}  // namespace

TEST(PhotometricParameters, DefaultsAndReset)
{
    PhotometricParameters p;
    expect_defaults(p);
    p.left_leg_angle = 12.5;
    p.right_leg_angle = -3;
    // Each field must leave its default before the reset, or a forgotten one would go unnoticed;
    // the spare flag therefore goes to false.
    p.replace_belly_flag = p.replace_left_leg_flag = p.replace_right_leg_flag = true;
    p.replace_belly_opacity = 0.4;
    p.skin_smooth_weight = 0.7;
    p.spare_flag = false;
    p.belly_button_choice = 4;
    p.reset();
    expect_defaults(p);
}

TEST(PhotometricParameters, BellyOpacityIsClippedToTheUnitRange)
{
    // NaN needs its own case because it fails every ordered comparison, so a plain clamp could let
    // it through.
    const struct {
        double in, stored;
    } cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.35, 0.35}, {0.0, 0.0}, {1.0, 1.0}, {INFINITY, 1.0},
                 {-INFINITY, 0.0}, {NAN, 0.0}};
    for (const auto& c : cases) {
        PhotometricParameters p;
        // 0.5 is no expected result, so a setter that stored nothing would fail.
        p.replace_belly_opacity = 0.5;
        p.set_replace_belly_opacity(c.in);
        EXPECT_EQ(p.replace_belly_opacity, c.stored) << c.in;
    }
}

TEST(PhotometricParameters, PartsPickTheirLegAnglesAndSwitches)
{
    PhotometricParameters p;
    p.left_leg_angle = 30;
    p.right_leg_angle = -15;
    p.replace_belly_flag = true;
    p.replace_left_leg_flag = false;
    p.replace_right_leg_flag = true;
    // Part 2 has a switch but no angle, 3 is the right leg and 4 the left; the other numbers tried
    // give 0 and false.
    const struct {
        int part;
        double angle;
        bool flag;
    } cases[] = {{-1, 0, false}, {0, 0, false}, {1, 0, false}, {2, 0, true},
                 {3, -15, true}, {4, 30, false}, {5, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(p.inq_angle(c.part), c.angle) << c.part;
        EXPECT_EQ(p.inq_flag(c.part), c.flag) << c.part;
    }
    // The left leg's switch is read at part 4.
    p.replace_left_leg_flag = true;
    p.replace_right_leg_flag = false;
    EXPECT_TRUE(p.inq_flag(4));
    EXPECT_FALSE(p.inq_flag(3));
}
