/*
 * Turns given keypoints into ORB descriptors by borrowing the OpenCV object of the detector passed
 * in. inq_descriptors checks that detector, has the base class prepare a grey picture and OpenCV
 * keypoints, and wraps the resulting rows.
 */
#include "HLXVisionLib/Features/VKeypointDescriptorORB.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VKeypointORB.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VKeypointDescriptorORB::VKeypointDescriptorORB() = default;

VKeypointDescriptorORB::~VKeypointDescriptorORB() = default;

VXmlNode VKeypointDescriptorORB::write_config_to_xml(VXmlDoc& doc)
{
    return VXmlNode(doc, "descriptor_config");
}

bool VKeypointDescriptorORB::read_config_from_xml(const VXmlNode&)
{
    return true;
}

std::vector<VKeypointDescriptor> VKeypointDescriptorORB::inq_descriptors(const VImage& image,
                                                                         const std::vector<VKeypoint>& keypoints,
                                                                         VKeypointBase* d)
{
    if (keypoints.empty())
        return {};
    // Stored before the type check, so a null or non-ORB pointer replaces the earlier one too; an
    // empty keypoint list returns above and leaves the member untouched.
    detector = d;
    VKeypointORB* orb = dynamic_cast<VKeypointORB*>(d);
    if (!orb) {
        if (!d)
            VWarn("VKeyPointDescriptorORB::inq_descriptors -- pointer is NULL\n");
        else
            VWarn("VKeyPointDescriptorORB::inq_descriptors -- the detector is not an ORB detector\n");
        return {};
    }
    std::vector<cv::KeyPoint> keys;
    const cv::Mat grey = prepare(image, keypoints, &keys);
    if (grey.empty())
        return {};
    cv::Mat descriptors;
    // The final true skips detection and describes the given keys. OpenCV may drop keys near the
    // border, so wrap must get keys as they stand after this call.
    orb->inq_cv_orb()->detectAndCompute(grey, cv::noArray(), keys, descriptors, true);
    return wrap(keys, descriptors);
}

}  // namespace HLXVisionLib
