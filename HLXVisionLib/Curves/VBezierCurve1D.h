// VBezierCurve1D: a chain of cubic Bezier segments over the parameter
// t in [0, n] (segment i covers [i, i + 1]); the control-point form of
// VCubicSplineCurve1D. A closed curve is not wrapped: its parameter is
// clipped like that of an open one.
#pragma once

#include "HLXVisionLib/Curves/VBezier1D.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VCubicSplineCurve1D;
class VXmlDoc;
class VXmlNode;

class VBezierCurve1D
{
public:
    VBezierCurve1D() = default;
    // The interpolating spline through the values, converted.
    VBezierCurve1D(const VArray& values, bool closed);
    explicit VBezierCurve1D(const VCubicSplineCurve1D& spline);

    void set(const VArray& values, bool closed);

    unsigned int inq_no_segments() const { return static_cast<unsigned int>(beziers.size()); }
    bool inq_closed() const { return closed; }
    // t outside [0, n] warns and is clipped; a curve without segments warns
    // and gives 0.
    double inq_position(double t) const;
    // Segment i; out of range a warning and zeros.
    VBezier1D inq_bezier(unsigned int i) const;
    // Out of range a warning and no change.
    void set_bezier(unsigned int i, const VBezier1D& bezier);
    // The open piece between a and b, cut in the spline form.
    VBezierCurve1D inq_sub_curve(double a, double b) const;

    // Element "BezierCurve1D" with "no_beziers", "closed" and one
    // "VBezier1D" child per segment.
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    bool read_from_xml(VXmlNode& node);

private:
    bool closed = false;
    std::vector<VBezier1D> beziers;
};

}  // namespace HLXVisionLib
