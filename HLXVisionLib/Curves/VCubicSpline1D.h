// VCubicSpline1D: one cubic segment a t^3 + b t^2 + c t + d over the local
// parameter t in [0, 1]; d is the value at 0, a + b + c + d the value at 1.
// A plain value of four doubles, the zero segment by default.
#pragma once

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VBezier1D;
class VFile;
class VXmlDoc;
class VXmlNode;

class VCubicSpline1D
{
public:
    VCubicSpline1D() = default;
    VCubicSpline1D(double pa, double pb, double pc, double pd) : a(pa), b(pb), c(pc), d(pd) {}
    // A 4 x 1 array holding a, b, c, d; anything else warns and gives the
    // zero segment.
    explicit VCubicSpline1D(const VArray& coefficients);
    // The power form of the Bezier control values x0 .. x3.
    explicit VCubicSpline1D(const VBezier1D& bezier);

    void set(double pa, double pb, double pc, double pd);

    // Value and derivative at t; t outside [0, 1] warns and is clipped.
    double inq_position(double t) const;
    double inq_deriv(double t) const;
    // The extremes over [0, 1]: the end values and the turning points that
    // lie strictly inside.
    double inq_min() const;
    double inq_max() const;
    // The part over [t0, t1] reparameterised to [0, 1]; t0 < 0, t1 > 1 or
    // t0 > t1 warns and gives the zero segment.
    VCubicSpline1D inq_sub_curve(double t0, double t1) const;

    // Element "cubic_spline_1d" with the properties "a", "b", "c", "d".
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    // A missing property keeps its value.
    bool read_from_xml(VXmlNode& node);
    // a, b, c, d as doubles.
    bool write(VFile* file) const;
    // False, with the segment unchanged, when a value cannot be read.
    bool read(VFile* file);
    // a, b, c, d narrowed to floats.
    void write_to_stream(ZWStream& stream) const;
    // False, with the segment unchanged, when a value cannot be read.
    bool read_from_stream(ZRStream& stream);

    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;

private:
    // The turning points strictly inside (0, 1), at most two.
    int interior_turning_points(double* t) const;
};

}  // namespace HLXVisionLib
