/*
 * Checks the statistical side of VArray: reductions along one dimension, variance and order
 * statistics, running sums, integral images and text summaries. Small arrays with results worked
 * out by hand fix the conventions, and larger ones are compared with numpy, OpenCV or a full sort.
 * Arrays are written row by row, layer after layer, and read back flat through values. A Messages
 * collector gathers the warnings raised while it is in scope, so a refused call can be checked by
 * what it returns and by what it reports.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VString.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

// Dimension 0 runs down the rows, 1 across the columns and 2 through the layers; the reduced
// dimension shrinks to length one. For the 2 by 3 array the mean over 0 averages 1 and 4 to 2.5,
// and the sum over 1 gives 1+2+3 = 6 and 4+5+6 = 15.
TEST(VArrayStatistics, PerDimensionReductions)
{
    const VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(values(a.inq_mean(0)), (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_EQ(a.inq_sum(0).inq_no_rows(), 1u);
    EXPECT_EQ(values(a.inq_sum(1)), (std::vector<double>{6, 15}));
    EXPECT_EQ(a.inq_sum(1).inq_no_cols(), 1u);
    EXPECT_EQ(values(a.inq_sum(2)), values(a));
    EXPECT_EQ(values(a.inq_max(0)), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(values(a.inq_min(1)), (std::vector<double>{1, 4}));
    // All entries are negative, so a search for the maximum that started from zero would give 0
    // instead of -2.
    EXPECT_EQ(values(make(3, 1, {-5, -2, -9}).inq_max(0)), (std::vector<double>{-2}));
    {
        visiontest::Messages m;
        // A dimension past the layers gives an empty array without a message, whereas inq_arg_max
        // and inq_cumulative_sum do report a dimension they don't support.
        EXPECT_TRUE(a.inq_sum(3).inq_is_empty());
        EXPECT_TRUE(a.inq_max(3).inq_is_empty());
        EXPECT_TRUE(a.inq_var(3).inq_is_empty());
        EXPECT_EQ(m.count(), 0u);
    }
    // Layers.
    const VArray c = make(1, 2, {1, 2, 10, 20}, 2);
    // Layer 0 holds 1, 2 and layer 1 holds 10, 20, so adding through the layers gives 11, 22.
    EXPECT_EQ(values(c.inq_sum(2)), (std::vector<double>{11, 22}));
    // The shape lists columns before rows and layers: two columns, one row, two layers.
    EXPECT_EQ(shape(c.inq_sum(0)), (std::vector<unsigned int>{2, 1, 2, 1, 1}));
    EXPECT_EQ(values(c.inq_max(2)), (std::vector<double>{10, 20}));
    VArray s = a;
    // The in-place forms replace the array by its reduction, so s is loaded from a again before
    // each one.
    s.sum0();
    EXPECT_EQ(values(s), (std::vector<double>{5, 7, 9}));
    s = a;
    s.max1();
    EXPECT_EQ(values(s), (std::vector<double>{3, 6}));
    s = a;
    s.min2();
    EXPECT_EQ(values(s), values(a));
    VArray four;
    four.create(2, 2, 2);
    // The eight elements are kept but the fourth dimension becomes 2. The in-place sum then
    // empties the array, so a caller can't mistake the old data for a result.
    four.reshape(1, 2, 2, 2, 1);
    visiontest::Messages m;
    four.sum1();
    EXPECT_TRUE(four.inq_is_empty());
    EXPECT_TRUE(m.has("VArray::sum1 - not implemented for more than three dimensions\n"));
}

TEST(VArrayStatistics, ArgMaxVarianceStd)
{
    // Ties go to the first position: row 0 is 1, 3, 3 and gives 1, row 1 is 5, 0, 5 and gives 0.
    EXPECT_EQ(values(make(2, 3, {1, 3, 3, 5, 0, 5}).inq_arg_max(1)), (std::vector<double>{1, 0}));
    EXPECT_EQ(values(make(2, 3, {1, 3, 3, 5, 0, 5}).inq_arg_max(0)), (std::vector<double>{1, 0, 1}));
    {
        visiontest::Messages m;
        EXPECT_TRUE(VArray().inq_arg_max(0).inq_is_empty());
        EXPECT_TRUE(make(2, 2, {}).inq_arg_max(2).inq_is_empty());
        EXPECT_TRUE(make(2, 2, {}, 2).inq_arg_max(0).inq_is_empty());
        EXPECT_TRUE(m.has("VArray::inq_arg_max - array is empty"));
        EXPECT_TRUE(m.has("VArray::inq_arg_max --  not implemented for dimensions greater than two\n"));
        EXPECT_TRUE(m.has("VArray::inq_arg_max -- not implemented for a VArray with more than two dimensions\n"));
    }
    // Variance divides by the count, not by the count less one: the squared deviations from 2.5
    // add up to 5, and 5 / 4 = 1.25.
    EXPECT_EQ(make(1, 4, {1, 2, 3, 4}).inq_var_all(), 1.25);
    EXPECT_EQ(make(1, 4, {1, 2, 3, 4}).inq_std_all(), std::sqrt(1.25));
    EXPECT_EQ(values(make(2, 1, {1, 3}).inq_std(0)), (std::vector<double>{1}));
    const VArray a = make(2, 3, {1, 2, 3, 4, 5, 9});
    // The second argument replaces the mean. With zeros the result is the mean square of each row:
    // (1+4+9) / 3 and (16+25+81) / 3.
    const VArray v = a.inq_var(1, make(2, 1, {0, 0}));
    ASSERT_EQ(v.inq_no_elements(), 2u);
    EXPECT_NEAR(v.inq_data_ptr()[0], 14.0 / 3, 1e-14);
    EXPECT_NEAR(v.inq_data_ptr()[1], 122.0 / 3, 1e-13);
    EXPECT_EQ(values(a.inq_std(0, a.inq_mean(0))), values(a.inq_std(0)));
    visiontest::Messages m;
    // Reducing over dimension 1 needs one mean per row as a 2 by 1 column. The 1 by 2 row has the
    // right count but the wrong shape, so it is refused with one message.
    EXPECT_TRUE(a.inq_var(1, make(1, 2, {0, 0})).inq_is_empty());
    EXPECT_EQ(m.count(), 1u);
}

TEST(VArrayStatistics, OrderStatistics)
{
    EXPECT_EQ(make(1, 4, {4, 1, 3, 2}).inq_median_all(), 2.5);
    // For an even count the exact median doesn't average the middle pair but takes the sorted
    // entry at index count / 2, here index 2, which holds 3.
    EXPECT_EQ(make(1, 4, {4, 1, 3, 2}).inq_median_all_exact(), 3);
    EXPECT_EQ(make(1, 3, {3, 1, 2}).inq_median_all(), 2);
    EXPECT_EQ(make(1, 3, {3, 1, 2}).inq_median_all_exact(), 2);
    EXPECT_EQ(make(1, 9, {9, 1, 8, 2, 7, 3, 6, 4, 5}).inq_mean_trimmed_all(0.5), 5);
    // Trimming nothing leaves the plain mean, 16 / 4 = 4, with the outlier 10 still counted.
    EXPECT_EQ(make(1, 4, {1, 2, 3, 10}).inq_mean_trimmed_all(0), 4);
    EXPECT_EQ(VArray().inq_median_all(), 0);
    EXPECT_EQ(VArray().inq_median_all_exact(), 0);
    EXPECT_EQ(VArray().inq_mean_trimmed_all(0.2), 0);
    {
        visiontest::Messages m;
        // A trim fraction above one is refused with a message and the value 0, the same value an
        // empty array gives.
        EXPECT_EQ(make(1, 3, {1, 2, 3}).inq_mean_trimmed_all(1.5), 0);
        EXPECT_EQ(m.count(), 1u);
    }
    VArray eleven = VArray::indexed_row_vector(11);
    const VArray p = eleven.inq_percentiles(1);
    ASSERT_EQ(p.inq_no_cols(), 101u);
    EXPECT_EQ(p.inq_data_ptr()[50], 5);
    // Entry q is the sorted value at the truncated index q * (count - 1) / 100. For eleven values,
    // entry 99 is at 990 / 100 = 9, and only entry 100 reaches the maximum.
    EXPECT_EQ(p.inq_data_ptr()[99], 9);
    EXPECT_EQ(p.inq_data_ptr()[100], 10);
    // A single element gives 101 zeros, not 101 copies of the element.
    EXPECT_EQ(values(make(1, 1, {7}).inq_percentiles(1)), std::vector<double>(101, 0.0));
    // A NaN among the values keeps every index inside the array.
    const double nan_v = std::nan("");
    // The result matches an order with the NaNs last, 1, 2, 3, NaN, NaN, whose middle entry is 3.
    EXPECT_EQ(make(1, 5, {nan_v, 3, 1, nan_v, 2}).inq_median_all(), 3);
    // Covariance also divides by the count: the deviation products 2, 0 and 2 add up to 4, over 3
    // elements.
    EXPECT_EQ(make(1, 3, {1, 2, 3}).inq_covariance(make(1, 3, {2, 4, 6})), 4.0 / 3);
    visiontest::Messages m;
    EXPECT_EQ(make(1, 3, {1, 2, 3}).inq_covariance(make(1, 2, {2, 4})), 0);
    EXPECT_EQ(m.count(), 1u);
}

TEST(VArrayStatistics, MediansPercentilesAndCovarianceAgreeWithNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(11);
    // 37 * 23 = 851 is odd, so both medians are an actual entry of the array and can be compared
    // exactly.
    const VArray a = VArray::randn_array(37, 23);
    const VArray b = VArray::randn_array(37, 23);
    // Each argument given to out comes back as one row: five single numbers, then the list of 101
    // percentiles, six rows in all. bias=True makes numpy divide by the count, as VArray does.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
x = A[0].ravel(); y = A[1].ravel()
s = np.sort(x); m = len(s)
out(np.median(x), s[m // 2], np.var(x), np.cov(x, y, bias=True)[0, 1], np.prod(x[:20]))
out([s[(p * (m - 1)) // 100] for p in range(101)])
)",
                                                          {a, b});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 6u);
    EXPECT_EQ(a.inq_median_all(), r.rows[0][0]);
    EXPECT_EQ(a.inq_median_all_exact(), r.rows[1][0]);
    EXPECT_NEAR(a.inq_var_all(), r.rows[2][0], 1e-12);
    EXPECT_NEAR(a.inq_covariance(b), r.rows[3][0], 1e-12);
    // The first 20 flattened values are columns 0 to 19 of row 0, since a row has 23. The
    // tolerance scales with the product, whose size isn't known beforehand.
    EXPECT_NEAR(a.inq_cols(0, 19).inq_row(0).inq_prod_all(), r.rows[4][0], 1e-12 * std::fabs(r.rows[4][0]));
    EXPECT_EQ(values(a.inq_percentiles(1)), r.rows[5]);
}

// The percentiles found by order statistics are exactly the entries a full
// ascending sort gives, with ties, infinities and not-a-numbers among the
// values, for every count around the points where the truncated index steps.
TEST(VArrayStatistics, PercentilesEqualTheFullSort)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan_v = std::nan("");
    std::mt19937 gen(16);
    std::uniform_int_distribution<int> pick(0, 19);
    // The counts start at 2 because a single element gives zeros, which wouldn't match the sort.
    for (unsigned int m : {2u, 3u, 7u, 99u, 100u, 101u, 102u, 257u, 1000u, 4099u}) {
        for (int kind = 0; kind < 4; ++kind) {
            VArray a;
            a.create(1, m, 1);
            for (unsigned int i = 0; i < m; ++i) {
                // Kind 0 has five distinct values, kind 1 is finite, kind 2 mixes in NaN and both
                // infinities at about one in twenty each, and kind 3 is about half NaN.
                const int k = pick(gen);
                double v = kind == 0 ? static_cast<double>(k % 5)  // many ties
                                     : std::ldexp(static_cast<double>(gen() % 100000) - 50000, -7);
                if ((kind == 2 && k == 0) || (kind == 3 && k < 10))
                    v = nan_v;
                else if (kind == 2 && k == 1)
                    v = inf;
                else if (kind == 2 && k == 2)
                    v = -inf;
                a.inq_data_ptr()[i] = v;
            }
            std::vector<double> s = values(a);
            // NaNs are placed last explicitly. A plain less-than would treat NaN as equivalent to
            // every number, which breaks the ordering std::sort relies on.
            std::sort(s.begin(), s.end(), [](double x, double y) {
                return x < y || (!std::isnan(x) && std::isnan(y));
            });
            const VArray p = a.inq_percentiles(1);
            ASSERT_EQ(p.inq_no_cols(), 101u);
            for (size_t q = 0; q <= 100; ++q) {
                // The division truncates: with m = 7, entry 16 uses 96 / 100 = 0 and entry 17 uses
                // 102 / 100 = 1.
                const double want = s[q * (m - 1) / 100];
                const double got = p.inq_data_ptr()[q];
                // NaN compares unequal to itself, so it needs a test of its own.
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(got)) << "m " << m << " entry " << q;
                else
                    EXPECT_EQ(got, want) << "m " << m << " kind " << kind << " entry " << q;
            }
        }
    }
    // With a step the percentiles are those of the decimated array.
    VArray b;
    // The residues modulo 613 come out unsorted and start repeating after 613 of the 1200 entries,
    // so the data holds ties.
    b.create(40, 30, 1);
    for (unsigned int i = 0; i < b.inq_no_elements(); ++i)
        b.inq_data_ptr()[i] = static_cast<double>((i * 7919u) % 613u);
    EXPECT_EQ(values(b.inq_percentiles(2.5)), values(b.inq_decimate(2.5).inq_percentiles(1)));
    std::vector<double> d = values(b.inq_decimate(2.5));
    std::sort(d.begin(), d.end());
    EXPECT_EQ(b.inq_percentiles(2.5).inq_data_ptr()[37], d[37 * (d.size() - 1) / 100]);
}

TEST(VArrayStatistics, RunningSumsAndIntegralImage)
{
    VArray a = make(1, 3, {1, 2, 3});
    a.cumulative_sum();
    EXPECT_EQ(values(a), (std::vector<double>{1, 3, 6}));
    EXPECT_EQ(values(make(1, 3, {2, 3, 4}).inq_cumulative_product()), (std::vector<double>{2, 6, 24}));
    const VArray b = make(2, 2, {1, 2, 3, 4});
    // Down the columns 1, 2 stays and the second row becomes 1+3 and 2+4; along the rows each row
    // starts its own sum.
    EXPECT_EQ(values(b.inq_cumulative_sum(0)), (std::vector<double>{1, 2, 4, 6}));
    EXPECT_EQ(values(b.inq_cumulative_sum(1)), (std::vector<double>{1, 3, 3, 7}));
    EXPECT_EQ(values(make(1, 1, {1, 2, 3}, 3).inq_cumulative_sum(2)), (std::vector<double>{1, 3, 6}));
    {
        visiontest::Messages m;
        // An unsupported dimension returns the input unchanged with a warning, not an empty array.
        EXPECT_EQ(values(b.inq_cumulative_sum(3)), values(b));
        EXPECT_TRUE(m.has("VArray::inq_cumulative_sum -- not implemented for dimensions greater than two\n"));
    }
    // Each entry sums the rectangle from the top left corner up to and including itself, so the
    // last one is 1+2+3+4 = 10.
    EXPECT_EQ(values(b.inq_integral_image()), (std::vector<double>{1, 3, 4, 10}));
    VArray three = make(2, 2, {1, 2, 3, 4, 9, 9, 9, 9, 7, 7, 7, 7}, 3);
    visiontest::Messages m;
    three.integral_image();
    EXPECT_TRUE(m.has("VArray::integral_image -- only integrating first layer\n"));
    EXPECT_EQ(values(three), (std::vector<double>{1, 3, 4, 10, 9, 9, 9, 9, 7, 7, 7, 7}));
}

TEST(VArrayStatistics, IntegralImageEqualsOpenCv)
{
    VSRand(5);
    const VArray a = VArray::rand_array(61, 47) * 100.0;
    // The matrix header points at the array's own row-major buffer without copying, so a must
    // outlive src. The cast is there because cv::Mat takes a non-const pointer; cv::integral only
    // reads it.
    cv::Mat src(61, 47, CV_64F, const_cast<double*>(a.inq_data_ptr()));
    cv::Mat sum;
    cv::integral(src, sum, CV_64F);
    const VArray ii = a.inq_integral_image();
    for (int r = 0; r < 61; ++r)
        for (int c = 0; c < 47; ++c)
            ASSERT_NEAR(ii.inq_new(r, c), sum.at<double>(r + 1, c + 1), 1e-9) << r << " " << c;
}

TEST(VArrayStatistics, TextSummaries)
{
    const VArray a = VArray::indexed_row_vector(11);
    const VString msg = a.inq_stats_message("ramp");
    const std::string s = msg.to_std_string();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The prefix stops before the value of Std.
    EXPECT_EQ(s.rfind("=====================================\nramp\nNo data = 11\nMean = 5.000000, Std = ", 0), 0u);
    EXPECT_NE(s.find("Min = 0.000000, Max = 10.000000\n"), std::string::npos);
    EXPECT_NE(s.find("Percentile 50 = 5.000000\n"), std::string::npos);
    EXPECT_NE(s.find("Percentile 99 = 9.000000\n\n"), std::string::npos);
    EXPECT_EQ(a.inq_stats_message("").to_std_string().find("No data"), 38u);

    visiontest::Messages m;
    make(2, 3, {}).print_size();
    make(1, 2, {1, 3}).print_stats();
    // The title contains a format specifier and must come out literally, so it can't be used as a
    // format string itself.
    make(1, 2, {1, 3}, 2).print(VString("title %d"));
    EXPECT_TRUE(m.has("Rows: 2, Cols: 3, Layers: 1\n"));
    EXPECT_TRUE(m.has("Min: 1.000000, Max: 3.000000, Mean: 2.000000\n"));
    EXPECT_TRUE(m.has("title %d\n"));
    EXPECT_TRUE(m.has("Array Size: 2 1 2\n"));
    EXPECT_TRUE(m.has("Layer 1 \n"));
}
