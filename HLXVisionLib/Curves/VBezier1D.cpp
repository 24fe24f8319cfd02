/*
 * Holds four control values and converts them to and from the power form and XML. Position,
 * minimum and maximum each build a temporary VCubicSpline1D, so changed control values take effect
 * at the next call.
 */
#include "HLXVisionLib/Curves/VBezier1D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSpline1D.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>

namespace HLXVisionLib {

VBezier1D::VBezier1D(const VArray& values)
{
    if (values.inq_no_dims() > 2 || values.inq_no_rows() != 4 || values.inq_no_cols() != 1) {
        VWarn("VBezier1D::VBezier1D(VArray) -- array must be 4 x 1");
        // The members keep their default zeros.
        return;
    }
    const double* v = values.inq_data_ptr();
    set(v[0], v[1], v[2], v[3]);
}

// For example a = b = 0, c = 3, d = 1 gives the evenly spaced values 1, 2, 3, 4.
VBezier1D::VBezier1D(const VCubicSpline1D& s)
    : x0(s.d), x1(s.d + s.c / 3), x2(s.d + 2 * s.c / 3 + s.b / 3), x3(s.a + s.b + s.c + s.d)
{
}

void VBezier1D::set(double v0, double v1, double v2, double v3)
{
    x0 = v0;
    x1 = v1;
    x2 = v2;
    x3 = v3;
}

double VBezier1D::inq_position(double t) const
{
    if (t < 0.0 || t > 1.0) {
        VWarn("VBezier1D::inq_position -- parameter must be in region [0,1] -- clipping\n");
        // A t of 1.2 becomes 1 and gives the end value x3.
        t = std::min(1.0, std::max(0.0, t));
    }
    return VCubicSpline1D(*this).inq_position(t);
}

double VBezier1D::inq_min() const
{
    return VCubicSpline1D(*this).inq_min();
}

double VBezier1D::inq_max() const
{
    return VCubicSpline1D(*this).inq_max();
}

VXmlNode VBezier1D::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "VBezier1D");
    node.add_property("x0", x0);
    node.add_property("x1", x1);
    node.add_property("x2", x2);
    node.add_property("x3", x3);
    return node;
}

bool VBezier1D::read_from_xml(VXmlNode& node)
{
    // The lookups' results are not used, so the returned true does not tell whether all four
    // properties were present.
    node.inq_prop_val("x0", &x0);
    node.inq_prop_val("x1", &x1);
    node.inq_prop_val("x2", &x2);
    node.inq_prop_val("x3", &x3);
    return true;
}

}  // namespace HLXVisionLib
