// Bulge records for the tests: two bulges along straight body contours, the
// signed distances and positions they were made from.
#pragma once

#include "BodySculpting/Model/Bulges.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"

#include <cmath>
#include <vector>

namespace bodytest {

inline HLXVisionLib::VArray column(const std::vector<double>& values)
{
    return HLXVisionLib::VArray(values);
}

// n points 10 px apart along the x axis from the origin.
inline HLXVisionLib::VContour straight_contour(unsigned int n)
{
    HLXVisionLib::VContour c(false);
    for (unsigned int k = 0; k < n; ++k)
        c.add_point(HLXVisionLib::VPoint2D(10.0 * k, 0.0));
    return c;
}

// Bulge 0: eight points along y = 100 with a bump of up to 9 px; bulge 1:
// five points along a diagonal, pulled in by up to 4 px.
inline std::vector<HLXVisionLib::VArray> two_bulge_distances()
{
    return {column({0.5, 1, 6, 9, 9, 5, 1, -0.5}), column({-1, -3, -4, -3, -1})};
}

inline std::vector<HLXVisionLib::VArray> two_bulge_positions()
{
    return {column({0, 1, 2, 3, 4, 5, 6, 7}), column({0.5, 1.5, 2.5, 3.5, 4.5})};
}

inline HLXVisionLib::VContourVec two_bulge_markup()
{
    using HLXVisionLib::VPoint2D;
    HLXVisionLib::VContour diagonal(false);
    for (unsigned int k = 0; k < 5; ++k)
        diagonal.add_point(VPoint2D(300.0 + 8.0 * k, 50.0 + 6.0 * k));
    return HLXVisionLib::VContourVec(straight_contour(8) + VPoint2D(20, 100), diagonal);
}

// Each estimated point is its markup point moved by its signed distance
// along the left normal of the contour's direction.
inline HLXVisionLib::VContourVec two_bulge_estimated()
{
    using HLXVisionLib::VPoint2D;
    const HLXVisionLib::VContourVec markup = two_bulge_markup();
    const std::vector<HLXVisionLib::VArray> d = two_bulge_distances();
    HLXVisionLib::VContourVec out;
    for (unsigned int i = 0; i < markup.inq_size(); ++i) {
        const VPoint2D along = markup[i].points[1] - markup[i].points[0];
        const VPoint2D left = along.inq_left_unit_normal();
        HLXVisionLib::VContour c(false);
        for (unsigned int k = 0; k < markup[i].inq_no_points(); ++k)
            c.add_point(markup[i].points[k] + left * d[i].inq_data_ptr()[k]);
        out.push_back(c);
    }
    return out;
}

inline BodySculpting::Bulges two_bulges()
{
    BodySculpting::Bulges b;
    b.set_bulge_data(two_bulge_markup(), two_bulge_estimated(), two_bulge_distances(), two_bulge_positions());
    return b;
}

}  // namespace bodytest
