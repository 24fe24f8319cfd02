/*
 * Moves image feature points between OpenCV's form and the library's own, and picks those lying in
 * a rectangle. Constructors with arguments and the assignment hand over to a matching set
 * overload, so the field copying lives in one place per source form.
 */
#include "HLXVisionLib/Features/VKeypoint.h"

#include "HLXVisionLib/Geometry/VRect.h"

namespace HLXVisionLib {

VKeypoint::VKeypoint(const cv::KeyPoint& k)
{
    set(k);
}

// The base is default-constructed, not copied from k; set then fills in the position and every
// other field.
VKeypoint::VKeypoint(const VKeypoint& k) : VPoint2D()
{
    set(k);
}

VKeypoint::VKeypoint(const VPoint2D& point, double r, double s, double a, int o)
{
    set(point, r, s, a, o);
}

VKeypoint& VKeypoint::operator=(const VKeypoint& k)
{
    set(k);
    return *this;
}

VKeypoint::~VKeypoint() = default;

void VKeypoint::set(const cv::KeyPoint& k)
{
    x = k.pt.x;
    y = k.pt.y;
    set_flag = true;
    size = k.size;
    angle = k.angle;
    response = k.response;
    octave = k.octave;
}

void VKeypoint::set(const VKeypoint& k)
{
    x = k.x;
    y = k.y;
    set_flag = true;
    size = k.size;
    angle = k.angle;
    response = k.response;
    octave = k.octave;
}

// The strength r comes before the size s here, while cv::KeyPoint takes size, angle, response;
// swapped doubles would compile unnoticed.
void VKeypoint::set(const VPoint2D& point, double r, double s, double a, int o)
{
    x = point.x;
    y = point.y;
    set_flag = true;
    response = r;
    size = s;
    angle = a;
    octave = o;
}

cv::KeyPoint VKeypoint::to_cv_keypoint() const
{
    return cv::KeyPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(size),
                        static_cast<float>(angle), static_cast<float>(response), octave, -1);
}

bool VKeypoint::inq_in_rect(const VRect& rect) const
{
    return rect.inq_contains_point(*this);
}

std::vector<VKeypoint> VKeypoint::inq_keypoints_in_rect(const std::vector<VKeypoint>& keypoints, const VRect& rect)
{
    std::vector<VKeypoint> out;
    for (const VKeypoint& k : keypoints)
        if (k.inq_in_rect(rect))
            out.push_back(k);
    return out;
}

}  // namespace HLXVisionLib
