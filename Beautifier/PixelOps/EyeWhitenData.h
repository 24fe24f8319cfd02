// EyeWhitenData: what B3PixelOps::calc_eye_data measures of one eye, read by
// the eye whitening. The engine holds one per eye (eye 0 first) and clears
// them (every field 0) when it wants them measured again; white_count other
// than 0 marks a measured record.
//
// While the measure runs the fields are sums; afterwards value_sum holds the
// white's value mean and value_sq_sum its spread (both pulled a fifth of the
// way to 200 and 20, times 257 in 16 bits), the colour fields the weighted
// mean colours of the white and of the iris ring, iris_value the weighted
// mean value of the iris on the 8-bit scale. The sums are 64-bit: in 16-bit
// maps the weighted colour sums of an eye of ordinary size pass 2^31.
#pragma once

#include <cstdint>

struct EyeWhitenData
{
    std::int64_t value_sq_sum = 0;
    std::int64_t value_sum = 0;
    std::int64_t white_count = 0;
    std::int64_t white_b = 0, white_g = 0, white_r = 0;
    std::int64_t iris_b = 0, iris_g = 0, iris_r = 0;
    std::int64_t white_weight = 0;
    std::int64_t iris_weight = 0;
    std::int64_t iris_value = 0;
    std::int64_t iris_value_weight = 0;
};
