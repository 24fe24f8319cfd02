// VKeypointBase: the family of keypoint detectors (FAST, good features to
// track, ORB and uniformly scattered random points). Each kind is a
// configurable component with the settings element "keypoint_config" and no
// parameter data; the OpenCV-backed kinds build a fresh OpenCV detector from
// their settings on every detection and keep it until the next one.
//
//   std::shared_ptr<VKeypointBase> d = VKeypointBase::new_instance("VKeypointFAST");
//   std::vector<VKeypoint> keys = d->inq_keypoints(image);
//
// Colour images are converted to grey into the component's working image
// first; a one-layer image is used as it is. OpenCV's errors pass through as
// cv::Exception.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Features/VKeypoint.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRect;

class VKeypointBase : public VPipelineComponentBase
{
public:
    VKeypointBase();
    ~VKeypointBase() override;

    VString inq_component_name() const override { return "VKeypointBase"; }
    virtual std::vector<VKeypoint> inq_keypoints(const VImage& image) = 0;

    // "VKeypointFAST", "VKeypointGFTT", "VKeypointORB", "VKeypointRandom".
    static std::vector<VString> inq_object_types();
    // A default-configured detector of the named kind (exact name); any
    // other name warns and gives an empty pointer.
    static std::shared_ptr<VKeypointBase> new_instance(const VString& type);

    // The image itself when it has one layer, else its grey conversion held
    // in the working image.
    const VImage* check_and_prepare_image(const VImage& image);
    // The positions of inq_keypoints, in order.
    std::vector<VPoint2D> inq_points(const VImage& image);
    // Detection on the cut-out of rect, each position shifted by the
    // rectangle's first corner.
    std::vector<VPoint2D> inq_points(const VImage& image, const VRect& rect);

    // value truncated toward zero, held to the range of int (NaN gives 0):
    // the integer settings taken from doubles.
    static int truncate_to_int(double value);
    static unsigned int truncate_to_unsigned(double value);

    // The grey conversion of the last colour image.
    VImage working_image;
};

}  // namespace HLXVisionLib
