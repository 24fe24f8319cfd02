// Helpers of the curve drawable tests: open splines through points, a
// partition on one stretch, pixel counts of painted pictures and numbers
// printed by a Python reference script.
#pragma once

#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace curvetest {

inline HLXVisionLib::VCubicSplineCurve2D open_spline(std::initializer_list<HLXVisionLib::VPoint2D> points)
{
    return HLXVisionLib::VCubicSplineCurve2D(HLXVisionLib::VPoint2DVec(std::vector<HLXVisionLib::VPoint2D>(points)),
                                             false);
}

// On exactly [a, b).
inline HLXVisionLib::VPartition on_between(double a, double b)
{
    HLXVisionLib::VPartition p(false);
    p.set_positive_region(a, b);
    return p;
}

inline int count_opaque_pixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

// Pixels of column x that look like c.
inline int column_run(const QImage& img, int x, QColor c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        n += canvastest::looks(canvastest::pixel(img, x, y), c);
    return n;
}

// Runs the script with the input on standard input; the numbers it prints.
inline std::vector<double> python_numbers(const std::string& script, const std::string& input)
{
    const QString py = visiontest::python_with_numpy();
    if (py.isEmpty())
        return {};
    const auto r =
        visiontest::run_process(py, {"-c", QString::fromStdString(script)}, QByteArray::fromStdString(input));
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<double> out;
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

}  // namespace curvetest
