#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

// Per-feature statistics of a data set (features x samples) for the models
// that whiten their inputs: each row's mean and population standard
// deviation (divisor N). A row whose deviation is zero (or not finite)
// gets deviation 1, so whitening leaves it centred instead of dividing by
// zero.
class VLearningRowStats {
public:
    // mean and dev become rows x 1.
    static void compute(const VArray& data, VArray* mean, VArray* dev);
    // (data - mean) / dev row by row.
    static VArray whiten(const VArray& data, const VArray& mean, const VArray& dev);
};

}  // namespace HLXVisionLib
