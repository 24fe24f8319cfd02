// The gradient magnitude and orientation of this system: zeros of the
// image's rows and columns, one layer, and the warning on every call.
#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

const char* const kWarning = "VPreProcGradient::inq_gradient_mag_or -- is not defined";

VArray ramp(unsigned rows, unsigned cols, unsigned layers)
{
    VArray a(rows, cols, layers);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = 3.0 * i + 1.0;
    return a;
}

void expect_zeros(const VArray& a, unsigned rows, unsigned cols)
{
    EXPECT_EQ(a.inq_no_rows(), rows);
    EXPECT_EQ(a.inq_no_cols(), cols);
    EXPECT_EQ(a.inq_no_layers(), 1u);
    EXPECT_EQ(a.inq_no_elements(), rows * cols);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        ASSERT_EQ(a.inq_data_ptr()[i], 0.0) << i;
}

}  // namespace

TEST(VPreProcGradientTest, ZerosOfTheImageRowsAndColumnsWithTheWarning)
{
    struct Case {
        unsigned rows, cols, layers;
    };
    for (const Case& c : {Case{5, 7, 1}, Case{4, 6, 3}, Case{1, 9, 1}, Case{12, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << " x " << c.layers);
        // The orientation starts with another shape and non-zero values.
        VArray orientation = ramp(2, 3, 2);
        Messages log;
        const VArray mag = VPreProcGradient::inq_gradient_mag_or(ramp(c.rows, c.cols, c.layers), &orientation, true);
        expect_zeros(mag, c.rows, c.cols);
        expect_zeros(orientation, c.rows, c.cols);
        ASSERT_EQ(log.count(), 1u);
        EXPECT_TRUE(log.has(kWarning));
    }
}

TEST(VPreProcGradientTest, WithoutOrientationAndOnAnEmptyImage)
{
    Messages log;
    expect_zeros(VPreProcGradient::inq_gradient_mag_or(ramp(3, 4, 1), nullptr, false), 3, 4);
    VArray orientation = ramp(2, 2, 1);
    const VArray mag = VPreProcGradient::inq_gradient_mag_or(VArray(), &orientation, false);
    EXPECT_TRUE(mag.inq_is_empty());
    EXPECT_TRUE(orientation.inq_is_empty());
    EXPECT_EQ(log.count(), 2u);
    // The orientation may be the image itself.
    VArray image = ramp(3, 5, 1);
    expect_zeros(VPreProcGradient().inq_gradient_mag_or(image, &image, false), 3, 5);
    expect_zeros(image, 3, 5);
}
