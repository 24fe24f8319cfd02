// The scene of the constrained-warp benchmarks: a 6000 x 4000 picture with a
// 150 x 100 mesh (15,000 vertices) and a standing figure drawn as one
// closed, wavy outline of 300 control points.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <cmath>

namespace benchscene {

const int kW = 6000, kH = 4000;

inline HLXVisionLib::VPoint2DVec mesh_points()
{
    HLXVisionLib::VPoint2DVec m;
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 150; ++c)
            m.push_back(HLXVisionLib::VPoint2D(c * (kW - 1.0) / 149.0, r * (kH - 1.0) / 99.0));
    return m;
}

// Head, torso and legs as one closed wavy outline.
inline HLXVisionLib::VPoint2DVec body_outline()
{
    HLXVisionLib::VPoint2DVec p;
    for (int k = 0; k < 300; ++k) {
        const double t = 2.0 * M_PI * k / 300.0;
        const double rx = 700.0 + 180.0 * std::cos(3.0 * t) + 120.0 * std::sin(5.0 * t);
        const double ry = 1700.0 + 100.0 * std::sin(2.0 * t);
        p.push_back(HLXVisionLib::VPoint2D(3000.0 + rx * std::cos(t), 2000.0 + ry * std::sin(t)));
    }
    return p;
}

}  // namespace benchscene
