#include "HLXVisionLib/Curves/VCubicSpline1D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezier1D.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VCubicSpline1D::VCubicSpline1D(const VArray& coefficients)
{
    if (coefficients.inq_no_dims() > 2 || coefficients.inq_no_rows() != 4 || coefficients.inq_no_cols() != 1) {
        VWarn("VCubicSpline1D::VCubicSPline1D(VArray) -- array must be 4 x 1");
        return;
    }
    const double* v = coefficients.inq_data_ptr();
    set(v[0], v[1], v[2], v[3]);
}

VCubicSpline1D::VCubicSpline1D(const VBezier1D& bz)
    : a(bz.x3 - 3 * bz.x2 + 3 * bz.x1 - bz.x0),
      b(3 * bz.x0 - 6 * bz.x1 + 3 * bz.x2),
      c(3 * bz.x1 - 3 * bz.x0),
      d(bz.x0)
{
}

void VCubicSpline1D::set(double pa, double pb, double pc, double pd)
{
    a = pa;
    b = pb;
    c = pc;
    d = pd;
}

double VCubicSpline1D::inq_position(double t) const
{
    if (t < 0.0 || t > 1.0) {
        VWarn("VCubicSpline1D::inq_position -- parameter must be in region [0,1] -- clipping\n");
        t = std::min(1.0, std::max(0.0, t));
    }
    return ((a * t + b) * t + c) * t + d;
}

double VCubicSpline1D::inq_deriv(double t) const
{
    if (t < 0.0 || t > 1.0) {
        VWarn("VCubicSpline1D::inq_deriv -- parameter must be in region [0,1] -- clipping\n");
        t = std::min(1.0, std::max(0.0, t));
    }
    return (3 * a * t + 2 * b) * t + c;
}

int VCubicSpline1D::interior_turning_points(double* t) const
{
    // Roots of 3a t^2 + 2b t + c in the cancellation-free form: the root of
    // larger size is q / A, the other C / q. A segment without a cubic term
    // (A = 0) keeps its vertex -c / (2b) through C / q, and a tiny A only
    // pushes q / A far outside the interval, never divides the vertex.
    const double A = 3 * a, B = 2 * b, C = c;
    const double disc = B * B - 4 * A * C;
    if (!(disc >= 0.0))
        return 0;
    const double q = -0.5 * (B + (B < 0 ? -std::sqrt(disc) : std::sqrt(disc)));
    if (q == 0.0)
        return 0;
    int n = 0;
    const double roots[2] = {A != 0.0 ? q / A : -1.0, C / q};
    for (double r : roots)
        if (r > 0.0 && r < 1.0)
            t[n++] = r;
    return n;
}

double VCubicSpline1D::inq_min() const
{
    double m = std::min(d, a + b + c + d);
    double t[2];
    const int n = interior_turning_points(t);
    for (int i = 0; i < n; ++i)
        m = std::min(m, ((a * t[i] + b) * t[i] + c) * t[i] + d);
    return m;
}

double VCubicSpline1D::inq_max() const
{
    double m = std::max(d, a + b + c + d);
    double t[2];
    const int n = interior_turning_points(t);
    for (int i = 0; i < n; ++i)
        m = std::max(m, ((a * t[i] + b) * t[i] + c) * t[i] + d);
    return m;
}

VCubicSpline1D VCubicSpline1D::inq_sub_curve(double t0, double t1) const
{
    if (!(t1 <= 1.0 && t0 >= 0.0 && t0 <= t1)) {
        VWarn("VCubicSpline1D::inq_sub_curve -- curve parameters not valid\n");
        return VCubicSpline1D();
    }
    if (t0 == 0.0 && t1 == 1.0)
        return *this;
    const double h = t1 - t0;
    return VCubicSpline1D(a * h * h * h, h * h * (3 * a * t0 + b), h * ((3 * a * t0 + 2 * b) * t0 + c),
                          ((a * t0 + b) * t0 + c) * t0 + d);
}

VXmlNode VCubicSpline1D::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "cubic_spline_1d");
    node.add_property("a", a);
    node.add_property("b", b);
    node.add_property("c", c);
    node.add_property("d", d);
    return node;
}

bool VCubicSpline1D::read_from_xml(VXmlNode& node)
{
    node.inq_prop_val("a", &a);
    node.inq_prop_val("b", &b);
    node.inq_prop_val("c", &c);
    node.inq_prop_val("d", &d);
    return true;
}

bool VCubicSpline1D::write(VFile* file) const
{
    return file->write(a) && file->write(b) && file->write(c) && file->write(d);
}

bool VCubicSpline1D::read(VFile* file)
{
    double v[4];
    for (double& x : v)
        if (!file->read(&x))
            return false;
    set(v[0], v[1], v[2], v[3]);
    return true;
}

void VCubicSpline1D::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<float>(a));
    stream.put(static_cast<float>(b));
    stream.put(static_cast<float>(c));
    stream.put(static_cast<float>(d));
}

bool VCubicSpline1D::read_from_stream(ZRStream& stream)
{
    float v[4];
    for (float& x : v)
        if (!stream.get(&x))
            return false;
    set(v[0], v[1], v[2], v[3]);
    return true;
}

}  // namespace HLXVisionLib
