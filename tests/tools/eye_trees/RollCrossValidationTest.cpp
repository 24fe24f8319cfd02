// The leave-one-person-out summary: each person weighs the same however
// many reads it has, a person without reads of a set does not count for
// it, and the lower mean wins. Expected figures computed with numpy 1.24
// (np.mean of each person's errors, then np.mean of those means).
#include "tools/eye_trees/RollCrossValidation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using EyeTrees::RollCrossValidation;

constexpr double kPi = 3.14159265358979323846;

TEST(RollCrossValidationTest, PersonsWeighEquallyAndTheLowerMeanWins)
{
    const std::vector<RollCrossValidation::Read> reads = {
        {"p", 0, 1.0}, {"p", 0, 2.0}, {"p", 0, 6.0}, {"q", 0, 10.0}, {"p", 1, 4.0},
        {"q", 1, 3.0}, {"q", 1, 5.0}, {"q", 1, 0.5}, {"r", 1, 7.0},  {"p", 2, 99.0}};
    const RollCrossValidation::Summary s = RollCrossValidation::s_summarise(reads);
    ASSERT_EQ(s.persons.size(), 3u);
    struct Row {
        const char* person;
        int reads0, reads1;
        double mean0, mean1;
    };
    const Row rows[] = {{"p", 3, 1, 3.0, 4.0}, {"q", 1, 3, 10.0, 2.8333333333333335}, {"r", 0, 1, 0.0, 7.0}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(rows[k].person);
        EXPECT_EQ(s.persons[k].person, rows[k].person);
        EXPECT_EQ(s.persons[k].no_reads[0], rows[k].reads0);
        EXPECT_EQ(s.persons[k].no_reads[1], rows[k].reads1);
        EXPECT_NEAR(s.persons[k].mean[0], rows[k].mean0, 1e-12);
        EXPECT_NEAR(s.persons[k].mean[1], rows[k].mean1, 1e-12);
    }
    // Pooled over reads the sets would give 4.75 and 3.9.
    EXPECT_NEAR(s.mean[0], 6.5, 1e-12);
    EXPECT_NEAR(s.mean[1], 4.611111111111112, 1e-12);
    EXPECT_EQ(s.winner, 1);

    EXPECT_EQ(RollCrossValidation::s_summarise({{"p", 0, 1.0}, {"p", 1, 2.0}}).winner, 0);
    EXPECT_EQ(RollCrossValidation::s_summarise({{"p", 0, 2.0}, {"q", 1, 2.0}}).winner, -1);  // a tie
    EXPECT_EQ(RollCrossValidation::s_summarise({{"p", 0, 2.0}}).winner, -1);                 // one set unread
    const RollCrossValidation::Summary empty = RollCrossValidation::s_summarise({});
    EXPECT_TRUE(empty.persons.empty());
    EXPECT_EQ(empty.winner, -1);
    EXPECT_EQ(empty.mean[0], 0);
}

TEST(RollCrossValidationTest, RollDifferencesWrapToTheHalfTurn)
{
    // Expected: numpy's -((-d + 90) % 180) + 90, which maps into (-90, 90].
    const struct {
        double degrees, wrapped;
    } cases[] = {{179, -1}, {181, 1}, {-179, 1}, {45, 45}, {390, 30}, {-90, 90}, {90, 90}, {-450, 90}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(RollCrossValidation::s_wrapped_degrees(c.degrees * kPi / 180), c.wrapped, 1e-9) << c.degrees;
    EXPECT_EQ(RollCrossValidation::s_wrapped_degrees(std::numeric_limits<double>::quiet_NaN()), 90);
}

}  // namespace
