/*
 * Checks the element-by-element operations of VArray against the standard library and small worked
 * examples. Query methods return a new array, and their mutating counterparts are compared with
 * those results on a copy. Inputs that have to be refused run while a Messages object is alive,
 * which collects the warnings so that their text and number can be checked. Much of the data is
 * picked for its edge cases: NaN, negative zero, values outside a range, empty arrays, and shapes
 * that agree in element count only.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

namespace {
// NaN compares unequal to itself, so an expected NaN is tested with std::isnan; EXPECT_EQ on two
// NaNs would fail.
const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();
}  // namespace

TEST(VArrayElementwise, UnaryFunctionsKeepTheShapeAndMatchTheStandardLibrary)
{
    // The values reach the edges of the functions: -1 gives NaN for sqrt and log, 0 gives minus
    // infinity for log and plus infinity for the reciprocal. Two layers make 8 elements, so code
    // that stopped after the first layer would show up.
    const VArray a = make(2, 2, {0.25, 4, -1, 0}, 2);
    ASSERT_EQ(a.inq_no_layers(), 2u);
    struct Case {
        VArray got;
        // A lambda without captures converts to a plain function pointer, which lets one table
        // hold all the reference functions.
        double (*f)(double);
    } cases[] = {
        {a.inq_sqrt_pointwise(), [](double x) { return std::sqrt(x); }},
        {a.inq_square_pointwise(), [](double x) { return x * x; }},
        {a.inq_power_pointwise(3), [](double x) { return std::pow(x, 3); }},
        {a.inq_fabs(), [](double x) { return std::fabs(x); }},
        {a.inq_atan(), [](double x) { return std::atan(x); }},
        {a.inq_exp(), [](double x) { return std::exp(x); }},
        {a.inq_log(), [](double x) { return std::log(x); }},
        {a.inq_reciprocal(), [](double x) { return 1 / x; }},
    };
    for (const Case& c : cases) {
        // A shape mismatch ends the test here, before the loop below could index past the end of a
        // smaller result.
        ASSERT_EQ(shape(c.got), shape(a));
        for (unsigned int i = 0; i < a.inq_no_elements(); ++i) {
            // Both sides are compared exactly, without a tolerance. Infinities pass through
            // EXPECT_EQ, as they equal themselves; NaN needs the separate branch.
            const double want = c.f(a.inq_data_ptr()[i]);
            const double got = c.got.inq_data_ptr()[i];
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(got, want);
        }
    }
    // The mutators give what the queries give.
    VArray b = a;
    b.exp();
    EXPECT_EQ(values(b), values(a.inq_exp()));
    b = a;
    b.power_pointwise(0.5);
    // The square root of -1 leaves a NaN in b, so comparing whole vectors would fail even for a
    // right result. The size alone is checked: 2 * 2 * 2 = 8.
    EXPECT_EQ(values(b.inq_log()).size(), 8u);
    // 0.0 and -0.0 compare equal, so the cleared sign shows only through signbit. The reciprocal
    // below makes the sign visible in another way: 1 / -0.0 is minus infinity.
    EXPECT_EQ(std::signbit(make(1, 1, {-0.0}).inq_fabs().inq_data_ptr()[0]), false);
    EXPECT_EQ(make(1, 1, {-0.0}).inq_reciprocal().inq_data_ptr()[0], -inf_v);
}

TEST(VArrayElementwise, SafeLogPowerNormalisationRounding)
{
    const VArray a = make(1, 3, {0, 1, -2});
    // The argument stands in for the logarithm of zero and of negative values: 0 and -2 both give
    // -30, while log(1) stays 0.
    EXPECT_EQ(values(a.inq_log_safe(-30)), (std::vector<double>{-30, 0, -30}));
    VArray b = a;
    b.log_safe(-30);
    EXPECT_EQ(values(b), values(a.inq_log_safe(-30)));
    // A NaN input is not replaced by the substitute value, it passes through.
    EXPECT_TRUE(std::isnan(make(1, 1, {nan_v}).inq_log_safe(-1).inq_data_ptr()[0]));

    // The power applies to the magnitude and the sign is put back: -4 becomes -(4^0.5) = -2, and 9
    // becomes 3.
    EXPECT_EQ(values(make(1, 3, {-4, 0, 9}).inq_power_normalization_pointwise(0.5)), (std::vector<double>{-2, 0, 3}));
    EXPECT_EQ(values(make(1, 2, {-4, 2}).inq_power_normalization_pointwise(1)), (std::vector<double>{-4, 2}));
    {
        visiontest::Messages m;
        // Zero is refused while 1 was accepted above, so the valid powers are above 0 and up to
        // and including 1. NaN has to be refused as well, although it is neither below nor above a
        // bound.
        EXPECT_TRUE(a.inq_power_normalization_pointwise(0).inq_is_empty());
        EXPECT_TRUE(a.inq_power_normalization_pointwise(1.5).inq_is_empty());
        EXPECT_TRUE(a.inq_power_normalization_pointwise(nan_v).inq_is_empty());
        EXPECT_EQ(m.count(), 3u);
        EXPECT_TRUE(m.has("VArray::inq_power_normalization_pointwise -- power should be between 0 and 1"));
    }
    // Halves go away from zero, as with std::round: 2.5 gives 3 and -2.5 gives -3. Rounding halves
    // to even would give 2 and -2.
    EXPECT_EQ(values(make(1, 3, {2.5, -2.5, 0.49}).inq_round()), (std::vector<double>{3, -3, 0}));
    const VArray c = make(1, 4, {-3, 0.4, 254.6, 300});
    EXPECT_EQ(values(c.inq_clip_above(1)), (std::vector<double>{-3, 0.4, 1, 1}));
    EXPECT_EQ(values(c.inq_clip_below(0)), (std::vector<double>{0, 0.4, 254.6, 300}));
    EXPECT_EQ(values(c.inq_clip(0, 10)), (std::vector<double>{0, 0.4, 10, 10}));
    // Clipping to the byte range keeps fractions, so 254.6 stays. Forcing to uchar also rounds:
    // 254.6 becomes 255, where truncation would give 254.
    EXPECT_EQ(values(c.inq_clip_to_byte_range()), (std::vector<double>{0, 0.4, 254.6, 255}));
    EXPECT_EQ(values(c.inq_force_to_uchar()), (std::vector<double>{0, 0, 255, 255}));
}

TEST(VArrayElementwise, Rescaling)
{
    const VArray a = make(1, 4, {2, 4, 6, 10});
    // The smallest value maps to the first bound and the largest to the second: 4 gives (4 - 2) /
    // (10 - 2) = 0.25.
    EXPECT_EQ(values(a.inq_rescale(0, 1)), (std::vector<double>{0, 0.25, 0.5, 1}));
    VArray b = a;
    b.rescale(-1, 1);
    EXPECT_EQ(values(b), (std::vector<double>{-1, -0.5, 0, 1}));
    // A constant array has no range to divide by, so the result is NaN in each element and not one
    // of the bounds.
    for (double v : values(make(1, 3, {5, 5, 5}).inq_rescale(0, 1)))
        EXPECT_TRUE(std::isnan(v));
    for (double v : values(make(1, 3, {5, 5, 5}).inq_rescale_to_byte_range()))
        EXPECT_TRUE(std::isnan(v));
    // With explicit limits the input range is 10 to 20 instead of the array's own, and results are
    // held within 0 and 255: 5 would map to -127.5 and becomes 0.
    EXPECT_EQ(values(make(1, 3, {5, 15, 25}).inq_rescale_to_byte_range(10, 20)), (std::vector<double>{0, 127.5, 255}));
    EXPECT_EQ(values(a.inq_rescale_to_byte_range()), (std::vector<double>{0, 63.75, 127.5, 255}));
    b = a;
    b.rescale_to_byte_range();
    EXPECT_EQ(values(b), values(a.inq_rescale_to_byte_range()));
    EXPECT_TRUE(VArray().inq_rescale(0, 1).inq_is_empty());
    EXPECT_TRUE(VArray().inq_rescale_to_byte_range().inq_is_empty());
}

TEST(VArrayElementwise, ComparisonsAndLogic)
{
    const VArray a = make(1, 2, {1, nan_v});
    EXPECT_EQ(values(a.inq_pointwise_compare(a)), (std::vector<double>{1, 0}));
    EXPECT_EQ(values(a.inq_pointwise_diff(a)), (std::vector<double>{0, 1}));
    // Truth means "not equal to 0". Negative zero equals 0 and is false; NaN does not equal 0 and
    // is true, so its negation is 0.
    EXPECT_EQ(values(make(1, 4, {0, -0.0, 2, nan_v}).inq_logical_not()), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(values(make(1, 2, {nan_v, 0}).inq_logical_and(make(1, 2, {1, 1}))), (std::vector<double>{1, 0}));
    EXPECT_EQ(values(make(1, 3, {nan_v, 0, 0}).inq_logical_or(make(1, 3, {0, 0, 3}))), (std::vector<double>{1, 0, 1}));
    VArray x = make(1, 3, {1, 2, nan_v});
    // A 1 x 3 array is accepted against a 3 x 1 array, with elements paired by position. NaN
    // against NaN counts as different.
    EXPECT_EQ(values(x.inq_logical_diff(make(3, 1, {1, 3, nan_v}))), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(values(x.inq_logical_same(make(3, 1, {1, 3, nan_v}))), (std::vector<double>{1, 0, 0}));

    const VArray p = make(1, 4, {1, 5, nan_v, 3});
    const VArray q = make(1, 4, {2, 4, 7, nan_v});
    // p's value gives way only to a greater one from q. Comparisons with NaN are false, so a NaN
    // in p stays and a NaN in q is passed over: 3 against NaN gives 3.
    const std::vector<double> mx = values(p.inq_pointwise_maximum(q));
    EXPECT_EQ(mx[0], 2);
    EXPECT_EQ(mx[1], 5);
    EXPECT_TRUE(std::isnan(mx[2]));  // self's NaN stays
    EXPECT_EQ(mx[3], 3);
    const std::vector<double> mn = values(p.inq_pointwise_minimum(q));
    EXPECT_EQ(mn[0], 1);
    EXPECT_EQ(mn[1], 4);
    EXPECT_EQ(mn[3], 3);
    VArray pm = p;
    pm.pointwise_maximum(q);
    EXPECT_EQ(values(pm)[0], 2);
    EXPECT_EQ(values(make(1, 3, {1, 5, -2}).inq_pointwise_maximum(2.0)), (std::vector<double>{2, 5, 2}));
    EXPECT_EQ(values(make(1, 3, {1, 5, -2}).inq_pointwise_minimum(2.0)), (std::vector<double>{1, 2, -2}));
    EXPECT_EQ(values(make(1, 2, {3, 4}).inq_pointwise_multiply(make(2, 1, {2, 0.5}))), (std::vector<double>{6, 2}));
    EXPECT_EQ(values(make(1, 2, {3, 4}).inq_pointwise_divide(make(1, 2, {2, 8}))), (std::vector<double>{1.5, 0.5}));
}

TEST(VArrayElementwise, MismatchedSizesWarnAndRefuse)
{
    // Both arrays hold 6 elements, so a check of the element count alone would let them through;
    // the refusals below depend on rows and columns.
    const VArray a23 = make(2, 3, {1, 2, 3, 4, 5, 6});
    const VArray b32 = make(3, 2, {6, 5, 4, 3, 2, 1});
    visiontest::Messages m;
    VArray a = a23;
    a.pointwise_maximum(b32);
    // The maximum and minimum mutators leave the array as it was on a mismatch, whereas the
    // compare and diff mutators below empty it. That is why a is assigned again between those two.
    EXPECT_EQ(values(a), values(a23));
    EXPECT_TRUE(m.has("VArray:: pointwise_maximum-- dimensions are not compatible\n"));
    a.pointwise_minimum(b32);
    EXPECT_EQ(values(a), values(a23));
    EXPECT_TRUE(m.has("VArray:: pointwise_minimum-- dimensions are not compatible\n"));
    a.pointwise_compare(b32);
    EXPECT_TRUE(a.inq_is_empty());
    EXPECT_TRUE(m.has("VArray:: inq_pointwise_compare -- dimensions are not compatible\n"));
    a = a23;
    a.pointwise_diff(b32);
    EXPECT_TRUE(a.inq_is_empty());
    EXPECT_TRUE(m.has("VArray:: inq_pointwise_difference-- dimensions are not compatible\n"));
    EXPECT_TRUE(a23.inq_pointwise_maximum(b32).inq_is_empty());
    EXPECT_TRUE(m.has("VArray:: inq_pointwise_maximum-- dimensions are not compatible\n"));
    EXPECT_TRUE(a23.inq_pointwise_minimum(b32).inq_is_empty());
    EXPECT_TRUE(m.has("VArray:: inq_pointwise_minimum-- dimensions are not compatible\n"));
    EXPECT_TRUE(a23.inq_logical_and(b32).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_logical_and -- arrays not the same size\n"));
    EXPECT_TRUE(a23.inq_logical_or(b32).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_logical_or -- arrays not the same size\n"));
    VArray s = a23;
    EXPECT_TRUE(s.inq_logical_diff(make(1, 2, {1, 2})).inq_is_empty());
    EXPECT_TRUE(s.inq_logical_same(make(1, 2, {1, 2})).inq_is_empty());
    // Ten refused calls give exactly one warning each. The last two calls have no check of their
    // text, so this count is what covers them.
    EXPECT_EQ(m.count(), 10u);
}

TEST(VArrayElementwise, WeightsAndDiagonal)
{
    const VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(values(a.inq_weight_rows(make(2, 1, {10, -1}))), (std::vector<double>{10, 20, 30, -4, -5, -6}));
    EXPECT_EQ(values(a.inq_weight_columns(make(1, 3, {1, 0, 2}))), (std::vector<double>{1, 0, 6, 4, 0, 12}));
    visiontest::Messages m;
    VArray b = a;
    // The weights have the right number of elements, two for two rows, but lie in a row instead of
    // a column; orientation matters here.
    b.weight_rows(make(1, 2, {1, 1}));
    EXPECT_TRUE(b.inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_weight_rows -- operates on 2D matrix with column vector of same no of columns\n"));
    b = a;
    b.weight_columns(make(3, 1, {1, 1, 1}));
    EXPECT_TRUE(b.inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_weight_columns -- operates on 2D matrix with row vector of same no of rows\n"));
    EXPECT_TRUE(make(2, 3, {}, 2).inq_weight_rows(make(2, 1, {1, 1})).inq_is_empty());
    b = a;
    b.add_to_diagonal(1);
    // The matrix is not square, so the diagonal ends with the shorter side: only 1 at (0,0) and 5
    // at (1,1) grow, to 2 and 6.
    EXPECT_EQ(values(b), (std::vector<double>{2, 2, 3, 4, 6, 6}));
}

TEST(VArrayElementwise, EmptyArraysGiveEmptyResults)
{
    const VArray e;
    // The braced list holds copies of the results that live as long as the loop, so binding by
    // reference is valid.
    for (const VArray& r : {e.inq_sqrt_pointwise(), e.inq_exp(), e.inq_log(), e.inq_log_safe(0), e.inq_round(),
                            e.inq_clip(0, 1), e.inq_force_to_uchar(), e.inq_rescale_to_byte_range(0, 1),
                            e.inq_pointwise_compare(e), e.inq_logical_not(), e.inq_pointwise_maximum(e)})
        EXPECT_TRUE(r.inq_is_empty());
}
