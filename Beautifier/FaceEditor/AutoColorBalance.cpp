#include "Beautifier/FaceEditor/AutoColorBalance.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

void AutoColorBalance::update(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b)) {
        VWarn("AutoColorBalance::update -- the slider values are not finite; taken as 0\n");
        if (!std::isfinite(a))
            a = 0.0;
        if (!std::isfinite(b))
            b = 0.0;
    }
    // Far beyond any slider (they end at +-100), and small enough that no
    // ratio overflows or becomes inf / inf.
    a = std::fmax(-1000.0, std::fmin(1000.0, a));
    b = std::fmax(-1000.0, std::fmin(1000.0, b));
    const double g = std::exp2(a / 4.0), f = std::exp2(b / 4.0);
    ratios[0] = 1.0 / (f * g);
    ratios[1] = f;
    ratios[2] = g / f;
}

double AutoColorBalance::inq_value(int i, int j) const
{
    if (i < 0 || i > 2 || j != 0) {
        VWarn("AutoColorBalance::inq_value -- there is no ratio %d of set %d\n", i, j);
        return 1.0;
    }
    return ratios[i];
}
