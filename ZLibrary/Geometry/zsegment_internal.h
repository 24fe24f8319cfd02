// Nearest point on a segment, shared by the 2-D and 3-D real vectors. V
// needs -, +, * by a double, inq_length and inq_dot_product.
#pragma once

namespace zsegment {

// Parameter of the foot of p on the line a-b; false when the segment has no
// length.
template <typename V>
bool segment_parameter(V const& p, V const& a, V const& b, double& t)
{
    V d = b - a;
    double l = d.inq_length();
    double l2 = l * l;
    if (!(l > 0.0) || !(l2 > 0.0))
        return false;
    t = (p - a).inq_dot_product(d) / l2;
    return true;
}

// That parameter, 0 for a segment without length.
template <typename V>
double closest_interpolant(V const& p, V const& a, V const& b)
{
    double t = 0.0;
    if (!segment_parameter(p, a, b, t))
        return 0.0;
    return t;
}

// The point of the segment a-b nearest p; a for a segment without length.
template <typename V>
V closest_point_on_segment(V const& p, V const& a, V const& b)
{
    double t = 0.0;
    if (!segment_parameter(p, a, b, t))
        return a;
    if (t < 0.0)
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    return a + (b - a) * t;
}

}  // namespace zsegment
