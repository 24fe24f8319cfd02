// Helpers of the transform tests: point sets and an OpenCV view of them.
#pragma once

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include <opencv2/core.hpp>

#include <vector>

namespace transformtest {

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

// n points spread uniformly over [lo, hi] x [lo, hi] from the thread's
// generator.
inline std::vector<VPoint2D> random_points(unsigned int n, double lo, double hi)
{
    std::vector<VPoint2D> p;
    for (unsigned int i = 0; i < n; ++i)
        p.emplace_back(HLXVisionLib::VRandUniform(lo, hi), HLXVisionLib::VRandUniform(lo, hi));
    return p;
}

inline std::vector<VPoint2D> mapped(const HLXVisionLib::VTransform2DBase& t, const std::vector<VPoint2D>& p)
{
    std::vector<VPoint2D> q;
    for (const VPoint2D& x : p)
        q.push_back(t.apply(x));
    return q;
}

inline std::vector<VPoint2D> with_noise(std::vector<VPoint2D> p, double sigma)
{
    for (VPoint2D& x : p) {
        x.x += sigma * HLXVisionLib::VRandNormal();
        x.y += sigma * HLXVisionLib::VRandNormal();
    }
    return p;
}

inline std::vector<cv::Point2d> to_cv(const std::vector<VPoint2D>& p)
{
    std::vector<cv::Point2d> out;
    for (const VPoint2D& x : p)
        out.emplace_back(x.x, x.y);
    return out;
}

inline std::vector<cv::Point2f> to_cv_float(const std::vector<VPoint2D>& p)
{
    std::vector<cv::Point2f> out;
    for (const VPoint2D& x : p)
        out.emplace_back(static_cast<float>(x.x), static_cast<float>(x.y));
    return out;
}

}  // namespace transformtest
