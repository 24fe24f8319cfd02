// VBezier1D: the control values x0 .. x3 of one cubic Bezier segment over
// t in [0, 1]. Every evaluation goes through the power form
// (VCubicSpline1D), so both forms give the same values.
#pragma once

namespace HLXVisionLib {

class VArray;
class VCubicSpline1D;
class VXmlDoc;
class VXmlNode;

class VBezier1D
{
public:
    VBezier1D() = default;
    VBezier1D(double v0, double v1, double v2, double v3) : x0(v0), x1(v1), x2(v2), x3(v3) {}
    // A 4 x 1 array of the control values; anything else warns and gives
    // zeros.
    explicit VBezier1D(const VArray& values);
    // x0 = d, x1 = d + c/3, x2 = d + 2c/3 + b/3, x3 = a + b + c + d.
    explicit VBezier1D(const VCubicSpline1D& spline);

    void set(double v0, double v1, double v2, double v3);

    // t outside [0, 1] warns and is clipped.
    double inq_position(double t) const;
    double inq_min() const;
    double inq_max() const;

    // Element "VBezier1D" with the properties "x0" .. "x3".
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    // A missing property keeps its value.
    bool read_from_xml(VXmlNode& node);

    double x0 = 0.0;
    double x1 = 0.0;
    double x2 = 0.0;
    double x3 = 0.0;
};

}  // namespace HLXVisionLib
