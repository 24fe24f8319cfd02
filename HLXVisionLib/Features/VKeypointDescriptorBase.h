// VKeypointDescriptorBase: the family of keypoint descriptor extractors
// (BRIEF, FREAK, ORB). Each takes an image and keypoints and gives one bit
// string per keypoint it can describe, as a byte column with the Hamming
// flag set; keypoints whose sampling pattern leaves the image are dropped,
// and the result carries the keypoints it describes (position, size, angle
// as the extractor left them), not indices into the input.
//
// Settings element "descriptor_config"; no parameter data. Colour images are
// described on their grey conversion, held in the working image.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Features/VKeypoint.h"
#include "HLXVisionLib/Features/VKeypointDescriptor.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace HLXVisionLib {

class VKeypointBase;

class VKeypointDescriptorBase : public VPipelineComponentBase
{
public:
    VKeypointDescriptorBase();
    ~VKeypointDescriptorBase() override;

    VString inq_component_name() const override { return "VKeypointDescriptorBase"; }
    virtual std::vector<VKeypointDescriptor> inq_descriptors(const VImage& image,
                                                             const std::vector<VKeypoint>& keypoints,
                                                             VKeypointBase* detector) = 0;

    // "VKeypointDescriptorBRIEF", "VKeypointDescriptorFREAK",
    // "VKeypointDescriptorORB".
    static std::vector<VString> inq_object_types();
    // A default-configured extractor of the named kind (exact name); any other
    // name warns and gives an empty pointer.
    static std::shared_ptr<VKeypointDescriptorBase> new_instance(const VString& type);

    // The image itself when it has one layer, else its grey conversion held
    // in the working image.
    const VImage* check_and_prepare_image(const VImage& image);

    VImage working_image;

protected:
    // The grey 8-bit matrix of the image and the keypoints in OpenCV's form.
    cv::Mat prepare(const VImage& image, const std::vector<VKeypoint>& keypoints, std::vector<cv::KeyPoint>* cv_keys);
    // The keypoint descriptors that compute (grey picture, keypoints it may
    // thin out) gives for the image.
    std::vector<VKeypointDescriptor> describe(
        const VImage& image, const std::vector<VKeypoint>& keypoints,
        const std::function<cv::Mat(const cv::Mat& grey, std::vector<cv::KeyPoint>* keys)>& compute);
    // One keypoint descriptor per row of descriptors (bytes), paired with the
    // kept keypoint of the same index, Hamming flag set.
    static std::vector<VKeypointDescriptor> wrap(const std::vector<cv::KeyPoint>& kept, const cv::Mat& descriptors);
};

}  // namespace HLXVisionLib
