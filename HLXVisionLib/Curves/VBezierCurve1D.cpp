/*
 * Fits a cubic spline through the given values, stores each spline segment as control points, and
 * evaluates, cuts and saves that chain. Fitting and cutting are left to VCubicSplineCurve1D: data
 * goes from values to spline to segments, and for a cut back to a spline and once more to
 * segments. The closed flag travels with the segments without changing how a parameter is looked
 * up, but inq_sub_curve refuses a closed curve.
 */
#include "HLXVisionLib/Curves/VBezierCurve1D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <cmath>

namespace HLXVisionLib {

VBezierCurve1D::VBezierCurve1D(const VArray& values, bool is_closed)
{
    set(values, is_closed);
}

VBezierCurve1D::VBezierCurve1D(const VCubicSplineCurve1D& spline) : closed(spline.inq_closed())
{
    beziers.reserve(spline.inq_no_segments());
    for (unsigned int i = 0; i < spline.inq_no_segments(); ++i)
        beziers.emplace_back(spline.inq_spline(i));
}

void VBezierCurve1D::set(const VArray& values, bool is_closed)
{
    *this = VBezierCurve1D(VCubicSplineCurve1D(values, is_closed));
    // The flag follows the argument, whatever the spline reports.
    closed = is_closed;
}

double VBezierCurve1D::inq_position(double t) const
{
    if (beziers.empty()) {
        VWarn("VBezierCurve1D::inq_position -- curve has no segments\n");
        return 0.0;
    }
    const double n = static_cast<double>(beziers.size());
    // The negated range test also catches a not-a-number t; t > n is false for it, so it becomes
    // 0.
    if (!(t >= 0.0 && t <= n)) {
        VWarn("VBezierCurve1D::inq_position -- the curve parameter is out of range -- clipping\n");
        t = t > n ? n : 0.0;
    }
    const double i = std::floor(t);
    // Only t = n gets here: with three segments, t = 3 is the end of segment 2, while t = 2.25 is
    // segment 2 at 0.25.
    if (i >= n)
        return beziers.back().inq_position(1.0);
    return beziers[static_cast<size_t>(i)].inq_position(t - i);
}

VBezier1D VBezierCurve1D::inq_bezier(unsigned int i) const
{
    if (i >= beziers.size()) {
        VWarn("VBezier1DCurve::inq_bezier -- index is out of range\n");
        return VBezier1D();
    }
    return beziers[i];
}

void VBezierCurve1D::set_bezier(unsigned int i, const VBezier1D& bezier)
{
    if (i >= beziers.size()) {
        VWarn("VBezier1DCurve::set_bezier -- index is out of range\n");
        return;
    }
    beziers[i] = bezier;
}

VBezierCurve1D VBezierCurve1D::inq_sub_curve(double a, double b) const
{
    if (closed) {
        VWarn("VBezierCurve1D::inq_sub_curve -- only works for open curves\n");
        return VBezierCurve1D();
    }
    const double n = static_cast<double>(beziers.size());
    // A curve without segments fails too, since no a < b fits in [0, 0].
    if (!(a >= 0.0 && a < b && b <= n)) {
        VWarn("VBezierCurve1D::inq_sub_curve -- start and end values not valid\n");
        return VBezierCurve1D();
    }
    return VBezierCurve1D(VCubicSplineCurve1D(*this).inq_sub_curve(a, b));
}

VXmlNode VBezierCurve1D::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "BezierCurve1D");
    node.add_property("no_beziers", static_cast<int>(beziers.size()));
    node.add_property("closed", closed);
    for (const VBezier1D& bz : beziers)
        node.add_child(bz.write_to_xml(doc));
    return node;
}

bool VBezierCurve1D::read_from_xml(VXmlNode& node)
{
    // Old segments go first; the new count comes from the children, as no_beziers is not read
    // back.
    beziers.clear();
    node.inq_prop_val("closed", &closed);
    for (VXmlNode child = node.inq_first_child(); !child.is_empty(); child = child.inq_next_sibling()) {
        VBezier1D bz;
        bz.read_from_xml(child);
        beziers.push_back(bz);
    }
    return true;
}

}  // namespace HLXVisionLib
