// The leave-one-person-out summary of the radius tree sizes: each person
// weighs the same however many eyes it has, a variant without reads of a
// person does not count that person, reads of no listed variant are
// ignored, and the lowest mean wins (the earlier variant on a tie), by the
// radius errors and by the centre errors.
// Expected figures computed with numpy 1.24 (np.mean of each person's
// errors, then np.mean of those means).
#include "tools/eye_trees/IrisCrossValidation.h"

#include <gtest/gtest.h>

namespace {

using EyeTrees::IrisCrossValidation;

TEST(IrisCrossValidationTest, PersonsWeighEquallyAndTheLowestMeanWins)
{
    const std::vector<IrisCrossValidation::Read> reads = {
        {"p", 0, 0.1, 0.2}, {"p", 0, 0.3, 0.4},  {"q", 0, 0.5, 1.0},  {"p", 1, 0.2, 0.1}, {"q", 1, 0.05, 0.3},
        {"q", 1, 0.15, 0.5}, {"r", 2, 0.4, 0.0}, {"p", 2, 0.0, 0.0}, {"q", 2, 0.0, 0.0}, {"p", 3, 9.0, 9.0},
        {"q", -1, 9.0, 9.0}};
    const IrisCrossValidation::Summary s = IrisCrossValidation::s_summarise(reads, 3);
    ASSERT_EQ(s.persons.size(), 3u);
    struct Row {
        const char* person;
        int reads[3];
        double mean[3], centre[3];
    };
    const Row rows[] = {{"p", {2, 1, 1}, {0.2, 0.2, 0.0}, {0.30000000000000004, 0.1, 0.0}},
                        {"q", {1, 2, 1}, {0.5, 0.1, 0.0}, {1.0, 0.4, 0.0}},
                        {"r", {0, 0, 1}, {0.0, 0.0, 0.4}, {0.0, 0.0, 0.0}}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(rows[k].person);
        EXPECT_EQ(s.persons[k].person, rows[k].person);
        for (std::size_t v = 0; v < 3; ++v) {
            EXPECT_EQ(s.persons[k].no_reads[v], rows[k].reads[v]) << v;
            EXPECT_NEAR(s.persons[k].mean[v], rows[k].mean[v], 1e-12) << v;
            EXPECT_NEAR(s.persons[k].centre[v], rows[k].centre[v], 1e-12) << v;
        }
    }
    // Pooled over eyes the variants would give 0.3, 0.1333 and 0.1333.
    ASSERT_EQ(s.mean.size(), 3u);
    EXPECT_NEAR(s.mean[0], 0.35, 1e-12);
    EXPECT_NEAR(s.mean[1], 0.15000000000000002, 1e-12);
    EXPECT_NEAR(s.mean[2], 0.13333333333333333, 1e-12);
    EXPECT_EQ(s.winner, 2);
    // Centre errors: persons' means 0.3 and 1.0, 0.1 and 0.4, 0, 0 and 0.
    ASSERT_EQ(s.centre_mean.size(), 3u);
    EXPECT_NEAR(s.centre_mean[0], 0.65, 1e-12);
    EXPECT_NEAR(s.centre_mean[1], 0.25, 1e-12);
    EXPECT_NEAR(s.centre_mean[2], 0.0, 1e-12);
    EXPECT_EQ(s.centre_winner, 2);
    const IrisCrossValidation::Summary by_centre =
        IrisCrossValidation::s_summarise({{"p", 0, 0.1, 0.5}, {"p", 1, 0.2, 0.4}}, 2);
    EXPECT_EQ(by_centre.winner, 0);
    EXPECT_EQ(by_centre.centre_winner, 1);

    EXPECT_EQ(IrisCrossValidation::s_summarise({{"p", 0, 0.2, 0}, {"p", 1, 0.2, 0}}, 2).winner, 0);  // a tie
    EXPECT_EQ(IrisCrossValidation::s_summarise({{"p", 1, 0.3, 0}}, 3).winner, 1);  // the others unread
    const IrisCrossValidation::Summary empty = IrisCrossValidation::s_summarise({}, 3);
    EXPECT_TRUE(empty.persons.empty());
    EXPECT_EQ(empty.winner, -1);
    EXPECT_EQ(empty.mean.size(), 3u);
    EXPECT_EQ(empty.centre_winner, -1);
}

}  // namespace
