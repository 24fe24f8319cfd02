/*
 * Creates keypoint detectors by name and gives them shared help: grey conversion, safe narrowing
 * of settings, and point lists built on the detector's own inq_keypoints.
 */
#include "HLXVisionLib/Features/VKeypointBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VKeypointFAST.h"
#include "HLXVisionLib/Features/VKeypointGFTT.h"
#include "HLXVisionLib/Features/VKeypointORB.h"
#include "HLXVisionLib/Features/VKeypointRandom.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <algorithm>
#include <climits>

namespace HLXVisionLib {

VKeypointBase::VKeypointBase() = default;

VKeypointBase::~VKeypointBase() = default;

std::vector<VString> VKeypointBase::inq_object_types()
{
    return {"VKeypointFAST", "VKeypointGFTT", "VKeypointORB", "VKeypointRandom"};
}

// A new detector kind needs a branch here and its name in inq_object_types.
std::shared_ptr<VKeypointBase> VKeypointBase::new_instance(const VString& type)
{
    if (type == "VKeypointFAST")
        return std::make_shared<VKeypointFAST>();
    if (type == "VKeypointGFTT")
        return std::make_shared<VKeypointGFTT>();
    if (type == "VKeypointORB")
        return std::make_shared<VKeypointORB>();
    if (type == "VKeypointRandom")
        return std::make_shared<VKeypointRandom>();
    VWarn("VKeypointBase:: new instance -- proposed type is not valid\n");
    return nullptr;
}

int VKeypointBase::truncate_to_int(double value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // Clamping comes first because casting an out-of-range double is undefined: -2.9 gives -2,
    // 1e12 gives INT_MAX.
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

unsigned int VKeypointBase::truncate_to_unsigned(double value)
{
    // Written so that NaN fails the test too, along with zero and negatives.
    if (!(value > 0))
        return 0;
    return static_cast<unsigned int>(std::min(value, static_cast<double>(UINT_MAX)));
}

// The result points at the caller's image or at working_image, so it must not outlive either, and
// the next colour image overwrites the latter.
const VImage* VKeypointBase::check_and_prepare_image(const VImage& image)
{
    if (image.inq_no_layers() == 1)
        return &image;
    working_image = image.inq_rgb_to_gray();
    return &working_image;
}

std::vector<VPoint2D> VKeypointBase::inq_points(const VImage& image)
{
    return VPoint2D::from_keypoint_vector(inq_keypoints(image));
}

std::vector<VPoint2D> VKeypointBase::inq_points(const VImage& image, const VRect& rect)
{
    const VPoint2D corner = rect.inq_corner1();
    // Positions count from the cut-out's origin: (3, 4) with a corner at (10, 20) becomes (13,
    // 24).
    std::vector<VPoint2D> points = inq_points(image.inq_cut_out_rect(rect));
    for (VPoint2D& p : points)
        p = VPoint2D(p.x + corner.x, p.y + corner.y);
    return points;
}

}  // namespace HLXVisionLib
