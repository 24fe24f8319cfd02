/*
 * Pins down the colours that VRgb makes from letter codes, packed integers, QColor and arrays, and
 * the results of its table, blending, brightness, distance and ordering functions. A small helper
 * turns a colour into a red, green, blue vector, so one comparison covers the three channels and a
 * failure prints them together. The tests share no state and can run in any order.
 */
#include "HLXVisionLib/Image/VRgb.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace HLXVisionLib;

namespace {

std::vector<int> rgb(const VRgb& c)
{
    return {c.inq_r(), c.inq_g(), c.inq_b()};
}

}  // namespace

TEST(VRgb, LetterCodes)
{
    // Codes are case-sensitive: "w" is white, "W" is red. In longer text one letter wins, so "my"
    // is yellow although "m" alone is magenta.
    const struct {
        const char* text;
        std::vector<int> colour;
    } cases[] = {{"w", {255, 255, 255}}, {"", {255, 0, 0}},      {"W", {255, 0, 0}},  {"black", {0, 0, 255}},
                 {"cyan", {0, 255, 255}}, {"green", {255, 0, 0}}, {"k", {0, 0, 0}},    {"my", {255, 255, 0}},
                 {"m", {255, 0, 255}}};
    for (const auto& c : cases)
        EXPECT_EQ(rgb(VRgb(VString(c.text))), c.colour) << c.text;
}

TEST(VRgb, PackedQtAndArrayForms)
{
    EXPECT_EQ(rgb(VRgb(0x123456)), (std::vector<int>{0x12, 0x34, 0x56}));
    EXPECT_EQ(rgb(VRgb(256)), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(rgb(VRgb(QColor(10, 20, 30, 40))), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(VRgb(10, 20, 30).to_q_color(), QColor(10, 20, 30, 255));

    EXPECT_EQ(rgb(VRgb(arraytest::make(3, 1, {1.9, 2.5, 255.7}))), (std::vector<int>{1, 2, 255}));
    // Values are cut to whole numbers and then wrap at 256: 300.7 gives 300 - 256 = 44, and -5
    // gives 251.
    EXPECT_EQ(rgb(VRgb(arraytest::make(1, 3, {300.7, -5, -1}))), (std::vector<int>{44, 251, 255}));
    EXPECT_EQ(rgb(VRgb(arraytest::make(4, 1, {1, 2, 3, 4}))), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(VRgb(VArray())), (std::vector<int>{0, 0, 0}));
}

TEST(VRgb, TableInterpolationAndBrightness)
{
    EXPECT_EQ(rgb(VRgb::inq_color(3)), (std::vector<int>{128, 128, 255}));
    EXPECT_EQ(VRgb::inq_color(19), VRgb::inq_color(3));
    EXPECT_EQ(VRgb::inq_color(16), VRgb::inq_color(0));
    EXPECT_EQ(rgb(VRgb::inq_color(-1)), (std::vector<int>{102, 255, 102}));

    const VRgb white(255, 255, 255), black;
    // The weight belongs to the first colour, and the result is truncated: 0.25 * 255 = 63.75
    // gives 63. Weights outside 0 to 1 are clamped.
    EXPECT_EQ(rgb(VRgb::interpolate(white, black, 0.25)), (std::vector<int>{63, 63, 63}));
    EXPECT_EQ(VRgb::interpolate(white, black, -3), black);
    EXPECT_EQ(VRgb::interpolate(white, black, 7), white);

    EXPECT_EQ(rgb(VRgb(100, 50, 20).inq_brighten(1.0)), (std::vector<int>{200, 100, 40}));
    // Doubling would take red to 400, so all channels are scaled by 255 / 200 instead, which keeps
    // their ratio: 100 becomes 127.5, cut to 127.
    EXPECT_EQ(rgb(VRgb(200, 100, 40).inq_brighten(1.0)), (std::vector<int>{255, 127, 51}));
    EXPECT_EQ(black.inq_brighten(1.0), black);
    VRgb d(250, 100, 10);
    d.darken(1.2);
    EXPECT_EQ(rgb(d), (std::vector<int>{44, 120, 12}));
    VRgb same(1, 2, 3);
    (void)same.inq_darken(0.0);
    EXPECT_EQ(rgb(same), (std::vector<int>{1, 2, 3}));
}

TEST(VRgb, DistancesChannelsAndOrder)
{
    const VRgb white(255, 255, 255), black;
    EXPECT_EQ(black.inq_normalised_dist(white), 1.0);
    EXPECT_EQ(black.inq_L1_distance(white), 765);
    EXPECT_EQ(black.inq_squared_dist(white), 195075.0);
    EXPECT_EQ(VRgb(1, 2, 3).inq_by_channel(3), 0);
    EXPECT_EQ(VRgb(1, 2, 3).inq_by_channel(-1), 0);
    EXPECT_EQ(VRgb(1, 2, 3).inq_by_channel(2), 3);
    // The order compares red first, then green, then blue.
    const std::set<VRgb> ordered{VRgb(1, 0, 0), VRgb(0, 200, 0), VRgb(0, 0, 255), VRgb(0, 200, 1)};
    std::vector<std::vector<int>> seq;
    for (const VRgb& c : ordered)
        seq.push_back(rgb(c));
    EXPECT_EQ(seq, (std::vector<std::vector<int>>{{0, 0, 255}, {0, 200, 0}, {0, 200, 1}, {1, 0, 0}}));
    EXPECT_NE(VRgb(1, 2, 3), VRgb(1, 2, 4));
}
