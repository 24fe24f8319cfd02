// Helpers of the warp tests: point lists as Python literals, Python's
// printed rows, and the moving-least-squares affine map in numpy (weights
// min(1 / |p - v|^2, 100), the engine's cap) that the warpers are checked
// against.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculator.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace warptest {

using HLXVisionLib::VPoint2DVec;

inline std::string points_text(const VPoint2DVec& p)
{
    std::ostringstream s;
    s.precision(17);
    s << "[";
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        s << "(" << p[i].x << "," << p[i].y << "),";
    s << "]";
    return s.str();
}

// Python's answer as numbers, one line per printed row.
inline std::vector<std::vector<double>> python_rows(const std::string& body)
{
    std::vector<std::vector<double>> rows;
    // The script goes in on standard input: point lists of whole meshes are
    // longer than one command-line argument may be.
    const visiontest::ProcessResult r =
        visiontest::run_process(visiontest::python_with_numpy(), {"-"}, QByteArray::fromStdString(body));
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<double> row;
        double v;
        while (words >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// The warp engine's process-wide defaults, which every image warper sets
// from its photograph, put back when a test ends.
class WarpDefaultsGuard
{
public:
    WarpDefaultsGuard()
        : spacing(HLXVisionLib::VConstrainedWarpRegionBase::inq_default_control_spacing()),
          stickiness(HLXVisionLib::VConstrainedWarpRegionBase::inq_default_stickiness_factor()),
          border_spacing(HLXVisionLib::VConstrainedWarpRegionBorders::inq_default_control_spacing()),
          border_stickiness(HLXVisionLib::VConstrainedWarpRegionBorders::inq_default_stickiness_factor()),
          segment(HLXVisionLib::VConstrainedWarpRegionMetricCalculator::inq_max_contour_segment_length())
    {
    }
    ~WarpDefaultsGuard()
    {
        HLXVisionLib::VConstrainedWarpRegionBase::set_default_control_spacing(spacing);
        HLXVisionLib::VConstrainedWarpRegionBase::set_default_stickiness_factor(stickiness);
        HLXVisionLib::VConstrainedWarpRegionBorders::set_default_control_spacing(border_spacing);
        HLXVisionLib::VConstrainedWarpRegionBorders::set_default_stickiness_factor(border_stickiness);
        HLXVisionLib::VConstrainedWarpRegionMetricCalculator::set_max_contour_segment_length(segment);
    }
    WarpDefaultsGuard(const WarpDefaultsGuard&) = delete;
    WarpDefaultsGuard& operator=(const WarpDefaultsGuard&) = delete;

private:
    double spacing, stickiness, border_spacing, border_stickiness, segment;
};

inline const char* const kMls = R"(
import numpy as np
def mls_affine(p, q, v):
    p = np.asarray(p, float); q = np.asarray(q, float); out = []
    for x in np.asarray(v, float):
        w = np.minimum(1.0 / np.sum((p - x) ** 2, axis=1), 100.0)
        ps = w @ p / w.sum(); qs = w @ q / w.sum()
        ph = p - ps; qh = q - qs
        M = (ph * w[:, None]).T @ ph
        B = (ph * w[:, None]).T @ qh
        out.append((x - ps) @ np.linalg.solve(M, B) + qs)
    return np.array(out)
)";

}  // namespace warptest
